// The Explorer's context menus: on the selected files, the folder shown, the panes' files and files
// dropped on it; each is enabled by what the files are, and its file commands are carried out here.
#include "mediapool/explorer_wnd.h"
#include "mediapool/explorer_internal.h"
#include "mediapool/mediapool.h"
#include "mediapool/mediapool_wnd.h"
#include "mediapool/pool_commands.h"

#include <wchar.h>

#include <string>

#include "editing/event_menu.h"
#include "framework/keymap.h"
#include "framework/shell_open.h"
#include "include/prefs.h"
#include "media/media.h"
#include "media/open_list.h"
#include "model/app_state.h"
#include "model/project_lock.h"
#include "nkfileprops.h"
#include "nklist.h"
#include "preview/trimmer.h"
#include "resources/command_ids.h"
#include "resources/explorer_res.h"
#include "timeline/window_hooks.h"

namespace {

// Bit (kind - 1) stands for a kind, so 0x1E is bits 1 to 4, kinds 2 to 5. The masks below are cut
// from it: 0x1C keeps kinds 3 to 5, 0x18 kinds 4 and 5, and 0x14 kinds 3 and 5.
constexpr uint32_t kAnyMedia = 0x1E;    // kinds 2-5
constexpr uint32_t kAudioOrVideo = 0x1C;
constexpr uint32_t kVideo = 0x18;
constexpr uint32_t kAudio = 0x14;
constexpr uint32_t kCdTrack = 0x10000;
constexpr int32_t kEditAddToPool = 599;

// Also guards the shift by (kind - 1) in MediaPaths, which a kind of 0 would make negative.
bool IsMediaKind(int32_t kind) { return kind >= OPENKIND_MEDIA && kind <= OPENKIND_AUDIOVIDEO; }

// The files among the items as an open list, each sniffed; kinds gets bit (kind - 1) of each.
tNKLIST* OpenListOf(const std::vector<tNKEXPITEM>& items, uint32_t* kinds, bool dropUnopenable)
{
    // Stays null when there is no file among the items, since folders are skipped; kinds is then
    // 0. The caller owns the list and must destroy it.
    tNKLIST* list = nullptr;
    for (const tNKEXPITEM& item : items)
        if (!(item.flags & NKEXPF_FOLDER))
            (void)OpenList_AddPath(&list, item.path, 0, OPENLIST_NODATA, 0, 0);
    *kinds = 0;
    if (list)
        (void)OpenList_Classify(list, 0, kinds, dropUnopenable ? 1 : 0);
    return list;
}

// Returns copies, so the list may be destroyed before the paths are used, as the Add to Media Pool
// command does.
std::vector<std::wstring> MediaPaths(tNKLIST* list, uint32_t kindMask)
{
    std::vector<std::wstring> paths;
    for (int32_t i = 0; i < OpenList_GetCount(list); ++i) {
        const tOPENLISTENTRY* entry = OpenList_GetEntry(list, i);
        // An entry of kind 5 tests bit 4, 0x10, and so passes each of the masks above but the CD
        // track's.
        if (IsMediaKind(entry->nKind) && (kindMask & (1u << (entry->nKind - 1))))
            paths.emplace_back(entry->szPath);
    }
    return paths;
}

UINT Enabled(bool on) { return MF_STRING | (on ? MF_ENABLED : MF_GRAYED); }

// The check marks are taken from one snapshot of the control's state; choosing an item goes
// through ExplorerWnd_HandleViewCommand, which relies on the order of these five command IDs.
void AppendViews(HMENU menu, const tNKEXPSTATE& state)
{
    const auto check = [](bool on) { return MF_STRING | (on ? MF_CHECKED : MF_UNCHECKED); };
    AppendMenuW(menu, check(state.viewFlags & NKEXPV_TREE), ID_EXPLORER_TREE_VIEW, L"&Tree View");
    AppendMenuW(menu, check(state.viewFlags & NKEXPV_REGION), ID_EXPLORER_REGION_VIEW, L"&Region View");
    AppendMenuW(menu, check(state.viewFlags & NKEXPV_SUMMARY), ID_EXPLORER_SUMMARY_VIEW, L"&Summary View");
    AppendMenuW(menu, check(state.viewFlags & NKEXPV_DETAILS), ID_EXPLORER_DETAILS, L"&Details");
    // Reversed against the other four: the flag says that the list is filtered, the item that it
    // is not.
    AppendMenuW(menu, check(!(state.viewFlags & NKEXPV_FILTERED)), ID_EXPLORER_ALL_FILES, L"&All Files");
}

// The editor items: the audio editor's only with sound (titled by the editor found), the image
// editor's only with pictures and the maker's own image editor.
void AppendEditors(HMENU menu, uint32_t kinds, bool enabled)
{
    // Without sound the item is left out, not grayed. A selection of CD tracks alone gives kinds
    // 0x10000: the item is there, but BuildItemMenu passes enabled as false, because none of kinds
    // 3 to 5 is present.
    if (kinds & (kAudio | kCdTrack)) {
        // The item must be in the menu before the next call, which finds it by its command ID to
        // retitle it.
        AppendMenuW(menu, Enabled(enabled), ID_EXPLORER_AUDIO_EDITOR, L"Open in Audio &Editor");
        TrackView_SetOpenInEditorMenuText(menu, ID_EXPLORER_AUDIO_EDITOR, 0);
    }
    if (g_Prefs.imageEditorKind == 1 && (kinds & kVideo))
        AppendMenuW(menu, Enabled(enabled), ID_EXPLORER_IMAGE_EDITOR, L"Open in &Image Editor");
}

// The audio-editor item shows the key of the timeline's Open in Audio Editor, which does the same.
void ShowAudioEditorKey(HMENU menu)
{
    // The text is read with a limit of 128 into a buffer of 192, which leaves room for the key
    // appended to it. A menu without the item gives length 0 and is left as it is.
    wchar_t text[192] = L"";
    if (!GetMenuStringW(menu, ID_EXPLORER_AUDIO_EDITOR, text, 128, MF_BYCOMMAND))
        return;
    // The key is looked up under the timeline's command, not under the item's own ID.
    KeyMap_AppendShortcut(text, 192, ID_TOOLS_AUDIO_OPEN_IN_AUDIO_EDITOR, KeyMap_MenuLists(), 3);
    MENUITEMINFOW mii = {sizeof(mii)};
    mii.fMask = MIIM_STRING;
    mii.dwTypeData = text;
    SetMenuItemInfoW(menu, ID_EXPLORER_AUDIO_EDITOR, FALSE, &mii);
}

// Puts the question to the favourites' storage, so the rule for what may be added stays there.
// Without a storage the answer is no and the menu item is grayed.
bool MayBeFavourite(const tNKEXPITEM& item)
{
    INkExpStorage* storage = Explorer_GetStorage();
    if (!storage)
        return false;
    tNKEXPMSG ask = {};
    ask.message = NKEXPSM_MAYADD;
    ask.words[1] = item.flags;
    // This word carries the path in and is read again after the call as the answer, so both the
    // return value and the word must be nonzero.
    ask.words[2] = reinterpret_cast<uintptr_t>(item.path);
    return storage->Message(&ask) && ask.words[2];
}

// A drive's root has no folder above it to be renamed or deleted from.
bool IsRoot(const wchar_t* path) { return wcslen(path) <= 3; }

// Needs at least one item, since Rename looks at the first; ExplorerWnd_BuildMenu sends an empty
// selection to BuildBackgroundMenu instead.
void BuildItemMenu(HMENU menu, const std::vector<tNKEXPITEM>& items, const tNKEXPSTATE& state)
{
    uint32_t kinds = 0;
    // Files that cannot be opened are kept here, unlike in the commands, which ask for them to be
    // dropped.
    tNKLIST* list = OpenListOf(items, &kinds, false);
    // Kind 2 does not count here but does for oneMedia: a single file of kind 2 gives kinds 0x2,
    // and 0x2 & 0x1C is 0, so Trimmer and Media Pool are grayed while Properties is enabled.
    const bool media = (kinds & kAudioOrVideo) != 0;
    bool oneMedia = false;
    // A single folder makes no entry in the list, so it gets no Properties.
    if (items.size() == 1 && OpenList_GetCount(list) == 1)
        oneMedia = IsMediaKind(OpenList_GetEntry(list, 0)->nKind);
    OpenList_Destroy(list);
    // One item that qualifies is enough for Delete and for the favourites, while Rename further
    // down goes by the first item alone.
    bool deletable = false, favourite = false;
    for (const tNKEXPITEM& item : items) {
        deletable = deletable || !(item.flags & NKEXPF_NODELETE);
        favourite = favourite || MayBeFavourite(item);
    }
    AppendMenuW(menu, Enabled(media), ID_EXPLORER_OPEN_IN_TRIMMER, L"Open in &Trimmer");
    AppendMenuW(menu, Enabled(media), ID_EXPLORER_ADD_TO_POOL, L"Add to Media P&ool");
    AppendEditors(menu, kinds, media);
    AppendMenuW(menu, MF_STRING, ID_EXPLORER_PLAYER, L"Open Media in Pla&yer");
    // One CD track in the selection grays this item, even when ordinary media is selected with it.
    AppendMenuW(menu, Enabled(media && !(kinds & kCdTrack)), ID_EXPLORER_PLAY_MEDIA, L"&Play Media");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, ID_EXPLORER_EXPLORE, L"E&xplore Current Folder");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, Enabled(deletable), ID_EXPLORER_DELETE, L"&Delete");
    AppendMenuW(menu, Enabled(!(items.front().flags & NKEXPF_NORENAME)), ID_EXPLORER_RENAME, L"Rena&me");
    AppendMenuW(menu, Enabled(favourite), ID_EXPLORER_ADD_FAVORITE, L"Add Folder to My F&avorites");
    AppendMenuW(menu, Enabled(oneMedia), ID_EXPLORER_PROPERTIES, L"Propert&ies");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, ID_EXPLORER_REFRESH, L"R&efresh");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendViews(menu, state);
}

// Shown when nothing is selected. Until the control reports a folder there is no place to create
// one in or to open, so both items are grayed.
void BuildBackgroundMenu(HMENU menu, const tNKEXPSTATE& state)
{
    AppendMenuW(menu, Enabled(state.folder[0] != 0), ID_EXPLORER_NEW_FOLDER, L"&New Folder");
    AppendMenuW(menu, Enabled(state.folder[0] != 0), ID_EXPLORER_EXPLORE, L"E&xplore Current Folder");
    AppendMenuW(menu, MF_STRING | MF_GRAYED, ID_EXPLORER_ADD_FAVORITE, L"Add Folder to My F&avorites");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, ID_EXPLORER_REFRESH, L"R&efresh");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendViews(menu, state);
}

void BuildFolderMenu(HMENU menu, const tNKEXPITEM& folder, const tNKEXPSTATE& state)
{
    // A root such as "C:\" has three characters, the longest path IsRoot accepts. RunOnFolder
    // refuses it again when the command arrives.
    const bool root = IsRoot(folder.path);
    AppendMenuW(menu, MF_STRING, ID_EXPLORER_EXPLORE, L"E&xplore Current Folder");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, Enabled(!(folder.flags & NKEXPF_NOFOLDER)), ID_EXPLORER_NEW_FOLDER, L"&New Folder");
    AppendMenuW(menu, Enabled(!root && !(folder.flags & NKEXPF_NODELETE)), ID_EXPLORER_DELETE, L"&Delete");
    AppendMenuW(menu, Enabled(!root && !(folder.flags & NKEXPF_NORENAME)), ID_EXPLORER_RENAME, L"Rena&me");
    AppendMenuW(menu, Enabled(MayBeFavourite(folder)), ID_EXPLORER_ADD_FAVORITE, L"Add Folder to My F&avorites");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, ID_EXPLORER_REFRESH, L"R&efresh");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendViews(menu, state);
}

void BuildDetailsMenu(HMENU menu, const std::vector<tNKEXPITEM>& items, const tNKEXPSTATE& state)
{
    uint32_t kinds = 0;
    // Only the kinds are wanted: the inner call fills them in, then the list it returned is
    // destroyed at once.
    OpenList_Destroy(OpenListOf(items, &kinds, true));
    AppendMenuW(menu, Enabled(!items.empty() && (kinds & kAudioOrVideo)), ID_EXPLORER_OPEN_IN_TRIMMER,
                L"Open in &Trimmer");
    AppendMenuW(menu, MF_STRING, ID_EXPLORER_ADD_TO_POOL, L"Add to Media P&ool");
    AppendEditors(menu, kinds, true);
    // Once appended as a popup the submenu belongs to the menu and goes with it in DestroyMenu. If
    // it cannot be made, the menu is shown without it.
    HMENU views = CreatePopupMenu();
    if (views) {
        AppendViews(views, state);
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(views), L"&View");
    }
}

// The choice is not run as a command: ExplorerWnd_DropAnswer turns it into the reply to the
// control, which then does the work.
void BuildDropMenu(HMENU menu)
{
    AppendMenuW(menu, MF_STRING, ID_EXPLORER_DROP_COPY, L"&Copy Here");
    AppendMenuW(menu, MF_STRING, ID_EXPLORER_DROP_MOVE, L"&Move Here");
    AppendMenuW(menu, MF_STRING, ID_EXPLORER_DROP_SHORTCUT, L"Create &Shortcuts Here");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, ID_EXPLORER_DROP_CANCEL, L"Cancel");
}

// Without a control the state stays zeroed: no view is checked and the folder is empty.
tNKEXPSTATE StateOf(HWND control)
{
    tNKEXPSTATE state = {};
    if (control)
        SendMessageW(control, NKEXPM_GETSTATE, 0, reinterpret_cast<LPARAM>(&state));
    return state;
}

// The folder menu's Delete and Rename work on the folder in the list of the one above it.
bool RunOnFolder(HWND control, const tNKEXPITEM& folder, UINT message)
{
    if (IsRoot(folder.path))
        return false;
    // The path is split at its last backslash into the parent to show and the name to select
    // there. A path that ends in a backslash leaves no name and is refused.
    const wchar_t* slash = wcsrchr(folder.path, L'\\');
    if (!slash || !slash[1])
        return false;
    const std::wstring name = slash + 1;
    std::wstring parent(folder.path, static_cast<size_t>(slash - folder.path));
    // "C:\Clips" is cut to "C:", which Windows takes as the current directory of that drive; the
    // backslash put back makes it the root, "C:\".
    if (parent.size() < 3)
        parent += L'\\';
    // The order matters, as the name can be selected only in the parent's list. If either step
    // fails the command must not be sent, or it would fall on whatever is selected then.
    if (!SendMessageW(control, NKEXPM_SETFOLDER, 0, reinterpret_cast<LPARAM>(parent.c_str())) ||
        !SendMessageW(control, NKEXPM_SELECTNAME, 0, reinterpret_cast<LPARAM>(name.c_str())))
        return false;
    SendMessageW(control, message, 0, 0);
    return true;
}

void Explore(HWND owner, const std::vector<tNKEXPITEM>& items, HWND control)
{
    std::wstring folder;
    // A folder selected first is the one opened; with a file first, or with nothing selected, it
    // is the folder shown.
    if (!items.empty() && (items.front().flags & NKEXPF_FOLDER))
        folder = items.front().path;
    else
        folder = StateOf(control).folder;
    if (!folder.empty())
        MediaPool_ExplorePath(folder.c_str(), owner);
}

// The kernel's file-properties dialog for exactly one item.
void ShowProperties(HWND owner, const std::vector<tNKEXPITEM>& items)
{
    if (items.size() != 1)
        return;
    wchar_t title[64] = L"";
    WindowHook_LoadString(IDS_EXPLORER_FILEPROPERTIES, title, 64);
    // A shortcut's properties are its target's.
    wchar_t path[MAX_PATH];
    (void)Explorer_ResolveShortcut(items.front().path, path, MAX_PATH);
    tNKFILEPROPSINFO info = {};
    info.kind = NKFILEPROPS_PATH;
    info.path = path;
    info.title = title;
    info.fileIO = Media_GetFileIOManager();
    NkFileProperties(owner, &info, NKFILEPROPS_INFOSIZE);
}

} // namespace

// Returns null when no Explorer is open or when the folder menu has no folder. Otherwise the
// caller owns the menu and must destroy it.
HMENU ExplorerWnd_BuildMenu(int which, const std::vector<tNKEXPITEM>& items)
{
    HWND control = ExplorerWnd_GetControl();
    HMENU menu = control ? CreatePopupMenu() : nullptr;
    if (!menu)
        return nullptr;
    const tNKEXPSTATE state = StateOf(control);
    switch (which) {
    case EXPMENU_ITEM:
        if (!items.empty())
            BuildItemMenu(menu, items, state);
        else
            BuildBackgroundMenu(menu, state);
        break;
    case EXPMENU_FOLDER:
        if (items.empty()) {
            // The popup was made before the items were checked, so it has to be freed on this way
            // out.
            DestroyMenu(menu);
            return nullptr;
        }
        BuildFolderMenu(menu, items.front(), state);
        break;
    case EXPMENU_DETAILS:
        BuildDetailsMenu(menu, items, state);
        break;
    case EXPMENU_DROP:
        BuildDropMenu(menu);
        break;
    // The view menu of the toolbar, EXPMENU_VIEW, comes here: it consists of the view items alone.
    default:
        AppendViews(menu, state);
        break;
    }
    return menu;
}

HMENU ExplorerWnd_BuildItemMenu()
{
    return ExplorerWnd_BuildMenu(EXPMENU_ITEM, Explorer_Selection());
}

// Carries out a command chosen from a menu built for the same which and items. False means that
// nothing took the command or that it failed; what is true depends on the command, as some only
// pass it on.
bool ExplorerWnd_RunCommand(UINT command, int which, const std::vector<tNKEXPITEM>& items)
{
    HWND control = ExplorerWnd_GetControl();
    HWND owner = Explorer_GetHost();
    if (!control)
        return false;
    // Must come before ExplorerWnd_HandleViewCommand, which takes the same two commands but sends
    // them to the control for its own selection instead of the folder clicked.
    if (which == EXPMENU_FOLDER && !items.empty()) {
        if (command == ID_EXPLORER_DELETE)
            return RunOnFolder(control, items.front(), NKEXPM_DELETE);
        if (command == ID_EXPLORER_RENAME)
            return RunOnFolder(control, items.front(), NKEXPM_RENAME);
    }
    // Takes the commands the control does itself, on its current selection and not on items; the
    // switch below sees only the rest.
    if (ExplorerWnd_HandleViewCommand(command))
        return true;
    uint32_t kinds = 0;
    switch (command) {
    case ID_EXPLORER_OPEN_IN_TRIMMER: {
        // The preview stops first, so that it does not sound on while the trimmer takes the files.
        Explorer_EndPreview();
        tNKLIST* list = OpenListOf(items, &kinds, true);
        const NKRESULT hr = list ? Trimmer_OpenMediaList(list, 1) : NK_S_FALSE;
        OpenList_Destroy(list);
        return NK_SUCCEEDED(hr);
    }
    case ID_EXPLORER_ADD_TO_POOL: {
        tNKLIST* list = OpenListOf(items, &kinds, true);
        const std::vector<std::wstring> paths = MediaPaths(list, kAnyMedia);
        OpenList_Destroy(list);
        // A selection with no media in it ends here, without an import and without a message.
        if (paths.empty())
            return false;
        const NKRESULT hr = MediaPoolWnd_ImportFiles(paths, kEditAddToPool, L"Add to Media Pool");
        // NK_E_UNEXPECTED still gives false, but shows no error box.
        if (NK_FAILED(hr) && hr != NK_E_UNEXPECTED)
            WindowHook_ErrorBox(owner, MB_ICONEXCLAMATION, 22, hr, nullptr);
        return NK_SUCCEEDED(hr);
    }
    case ID_EXPLORER_AUDIO_EDITOR:
    case ID_EXPLORER_IMAGE_EDITOR: {
        tNKLIST* list = OpenListOf(items, &kinds, true);
        const bool audio = command == ID_EXPLORER_AUDIO_EDITOR;
        // Both masks below include kind 2, unlike those that decide whether the item is shown:
        // 0x16 is kinds 2, 3 and 5, 0x1A kinds 2, 4 and 5. A selection of kinds 2 and 3 gets the
        // audio item through the second file, and both are then opened. With no match, ok stays
        // true.
        bool ok = true;
        // The editor reports its own failure; the rest are not tried.
        for (const std::wstring& path : MediaPaths(list, audio ? 0x16u : 0x1Au)) {
            ok = audio ? WindowHook_OpenInAudioEditor(path.c_str(), 0, -1, 0) != 0
                       : WindowHook_OpenInImageEditor(path.c_str()) != 0;
            if (!ok)
                break;
        }
        OpenList_Destroy(list);
        return ok;
    }
    case ID_EXPLORER_PLAYER:
        // Stops at the first file the shell does not open; those before it stay open.
        for (const tNKEXPITEM& item : items)
            if (!App_ShellOpen(owner, item.path))
                return false;
        return true;
    case ID_EXPLORER_EXPLORE:
        Explore(WindowHook_FrameWindow(), items, control);
        return true;
    case ID_EXPLORER_PROPERTIES:
        ShowProperties(owner, items);
        return true;
    default:
        return false;
    }
}

UINT ExplorerWnd_DropAnswer(UINT command)
{
    switch (command) {
    case ID_EXPLORER_DROP_COPY: return NKEXPDROP_COPY;
    case ID_EXPLORER_DROP_MOVE: return NKEXPDROP_MOVE;
    case ID_EXPLORER_DROP_SHORTCUT: return NKEXPDROP_SHORTCUT;
    // Cancel and a menu closed without a choice, which returns 0, give the same answer: do
    // nothing.
    default: return 0;
    }
}

// Builds, shows and destroys a menu, then runs the choice. Returns the command chosen, or 0 when
// there was none or the menu could not be shown.
UINT Explorer_TrackMenu(int which, const std::vector<tNKEXPITEM>& items, POINT at)
{
    HMENU menu = ExplorerWnd_BuildMenu(which, items);
    HWND host = Explorer_GetHost();
    if (!menu || !host) {
        if (menu)
            DestroyMenu(menu);
        return 0;
    }
    KeyMap_AddMenuShortcuts(menu, Explorer_KeyLists(), 3, true);
    ShowAudioEditorKey(menu);
    // The point (0, 0) is taken as no position given, and the menu opens just inside the host:
    // with its client area at (200, 150) on the screen, that is (204, 154).
    if (!at.x && !at.y) {
        at = {4, 4};
        ClientToScreen(host, &at);
    }
    // TPM_RETURNCMD hands the choice back here instead of posting it to the host as WM_COMMAND, so
    // it is not carried out twice.
    const UINT chosen = static_cast<UINT>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, host, nullptr));
    DestroyMenu(menu);
    // A drop's choice is left to the caller, which has to answer the control with it.
    if (chosen && which != EXPMENU_DROP)
        ExplorerWnd_RunCommand(chosen, which, items);
    return chosen;
}
