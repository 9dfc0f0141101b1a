// The Explorer tool window: the host around the kernel's explorer control. It keeps the control's
// state in the preference store, lists only media and known documents while filtering, previews the
// file the user selects, and names the folder shown in its floating caption.
#include "mediapool/explorer_wnd.h"
#include "mediapool/explorer_internal.h"
#include "mediapool/mediapool.h"

#include <commctrl.h>
#include <wchar.h>

#include <algorithm>
#include <new>
#include <string>

#include "framework/keymap.h"
#include "framework/mem.h"
#include "include/prefs.h"
#include "include/project.h"
#include "include/take.h"
#include "media/media.h"
#include "media/open_list.h"
#include "model/app_state.h"
#include "model/project_lock.h"
#include "nkexplorer.h"
#include "nkfileio.h"
#include "nklist.h"
#include "resources/command_ids.h"
#include "resources/explorer_res.h"
#include "timeline/dock_client.h"
#include "timeline/window_hooks.h"
#include "transport/transport.h"

namespace {

// The Explorer's place among the dock clients. Creation, lookup and the one-window test use the
// same number, so they must agree.
constexpr uint32_t kSlot = 1;
constexpr int kControlId = 1206;
// These three numbers are the keys of the stored state, favourites and texts. Under other numbers,
// what earlier runs stored would no longer be found.
constexpr int kStateMetric = 1102;
constexpr int kFavouritesMetric = 1103;
constexpr int kTextsMetric = 1104;
constexpr int kListMetricRead = 64 * 1024;   // an overlong stored list is read, then cut to its limit
// Used when no stored state fits; the region and details views start switched off.
constexpr uint32_t kDefaultView = NKEXPV_FILTERED | NKEXPV_TREE | NKEXPV_SUMMARY;
constexpr int kUiFontSize = 8;   // the user-interface font's size: the tree takes 30 times it

// One record for each Explorer window, made in ExplorerWnd_Show, carried by the dock item and
// ended by Free. The window can change during its life, the control and the lists stay.
struct tEXPLORERWND {
    // Set in Create and cleared in Free. Get tests it, so a record not yet accepted or already
    // being freed counts as no open Explorer.
    tDOCKITEM* item = nullptr;
    // The window that holds the control now; Reparent changes it when the dock state does.
    HWND hwnd = nullptr;
    HWND control = nullptr;
    // The last folder the control reported, kept so that the caption can be set again after a
    // change of docking.
    wchar_t path[MAX_PATH] = L"";
    // Owned here, as are the strings its pointers lead to. The control is given the same list, so
    // it must last as long as the control does.
    tNKLIST* extensions = nullptr;
    tNKLIST* texts = nullptr;        // the remembered texts, the control's to extend
    // Kept in the record because the preview request points at it; a local in Preview would be
    // gone when that returns.
    tTAKE previewTake = {};
    // Held from the media pool until ReleasePreviewMedia, also after the sound has ended or when
    // the file has none.
    tMEDIA* previewMedia = nullptr;
    bool dragging = false;
    std::vector<tMEDIA*> deleting;   // closed for a deletion, reopened when their files stay

    // From the system's heap as its other records, so that leak checks count a record left behind.
    static void* operator new(size_t bytes, const std::nothrow_t&) noexcept { return Mem_Alloc(bytes); }
    // Pairs with Mem_Alloc above. Since the class declares only the nothrow form of new, a plain
    // new of this type does not compile, and each creation has to check for null.
    static void operator delete(void* p) { Mem_Free(p); }
};

INkExpStorage* s_Storage;   // the favourites, kept from the first Explorer to the frame's end

// The record rides on the dock item of the Explorer's slot.
tEXPLORERWND* Of(const tDOCKITEM* item)
{
    return DockClient_Record<tEXPLORERWND>(item);
}

// The open Explorer's record; null while none is open.
tEXPLORERWND* Get()
{
    tEXPLORERWND* e = DockClient_RecordOfSlot<tEXPLORERWND>(kSlot);
    // The record may exist before its item is set and after it is cleared; both count as closed.
    return e && e->item ? e : nullptr;
}

// Known whatever the file-format layer reads. The .lnk entry lets shortcuts through the first test
// in FilterFile, which then judges them by the name inside.
const wchar_t* const kBuiltInExtensions[] = {L".tov", L".mvp", L".txt", L".edl", L".tov_archive", L".lnk", L".tsk",
                                             L".cda"};

int NKCALL CompareExtensions(void*, const void* a, const void* b)
{
    // The list holds pointers to strings, so what arrives here are pointers to those pointers.
    return _wcsicmp(*static_cast<const wchar_t* const*>(a), *static_cast<const wchar_t* const*>(b));
}

// Searches from end to end without regard to case, so it also works while the list is being built
// and not yet sorted. A null list contains nothing.
bool HasExtension(const tNKLIST* list, const wchar_t* extension)
{
    const int32_t n = list ? static_cast<int32_t>(list->nCount) : 0;
    for (int32_t i = 0; i < n; ++i)
        if (!_wcsicmp(*static_cast<const wchar_t* const*>(NkList_GetItemAddress(list, i)), extension))
            return true;
    return false;
}

void AddExtension(tNKLIST* list, const wchar_t* extension)
{
    // The pattern "*.*" arrives here as ".*". Names are compared literally, so it would match no
    // ordinary file and is left out, as are empty and repeated extensions.
    if (!extension[0] || !wcscmp(extension, L".*") || HasExtension(list, extension))
        return;
    wchar_t* copy = _wcsdup(extension);
    // After a successful insert the list's pointer owns the copy, and DestroyExtensions frees it;
    // when the insert fails, nobody else has it and it is freed here.
    if (copy && NkList_InsertList(list, -1, &copy, 1) < 0)
        free(copy);
}

void DestroyExtensions(tNKLIST* list)
{
    if (!list)
        return;
    // The list knows only the pointers, so the strings must go first; free matches the _wcsdup in
    // AddExtension.
    for (int32_t i = 0; i < static_cast<int32_t>(list->nCount); ++i)
        free(*static_cast<wchar_t**>(NkList_GetItemAddress(list, i)));
    NkList_Destroy(list);
}

// Searches backwards and returns a pointer into name, dot included, or null. It stops at a path
// separator, so the dot in "C:\v1.2\clip" is not taken for an extension. The result runs to the
// end of name, not to length.
const wchar_t* ExtensionOf(const wchar_t* name, size_t length)
{
    for (size_t i = length; i > 0; --i) {
        if (name[i - 1] == L'.')
            return name + i - 1;
        if (name[i - 1] == L'\\' || name[i - 1] == L'/')
            return nullptr;
    }
    return nullptr;
}

// The control's filter callback: 1 shows the file, 0 hides it. With the filter off everything is
// shown.
int NKCALL FilterFile(const wchar_t* path, int filtered)
{
    if (!filtered)
        return 1;
    if (!path)
        return 0;
    const size_t length = wcslen(path);
    // The control asks while it lists, from the open Explorer's window.
    const tEXPLORERWND* e = Get();
    // With no Explorer open there is no list, and a filtered file is hidden.
    const tNKLIST* extensions = e ? e->extensions : nullptr;
    const wchar_t* extension = ExtensionOf(path, length);
    if (!extension || !HasExtension(extensions, extension))
        return 0;
    if (_wcsicmp(extension, L".lnk"))
        return 1;
    // A shortcut shows by its target's kind, read from its name: a folder's has no inner extension.
    const size_t inner = static_cast<size_t>(extension - path);
    // The stem is copied because ExtensionOf gives a string that runs to the end of its input,
    // here still with ".lnk". "Song.wav.lnk" becomes "Song.wav" and shows through ".wav";
    // "Clips.lnk" becomes "Clips", has no extension left and shows too.
    std::wstring stem(path, inner);
    const wchar_t* innerExtension = ExtensionOf(stem.c_str(), stem.size());
    return !innerExtension || HasExtension(extensions, innerExtension) ? 1 : 0;
}

bool IsFloating(tEXPLORERWND* e)
{
    // A docked window is a child of the frame, a floating one is not; a missing window counts as
    // not floating.
    HWND outer = WindowHook_DockItemWindow(e->item);
    return outer && !(GetWindowLongW(outer, GWL_STYLE) & WS_CHILD);
}

void ShowCaption(tEXPLORERWND* e)
{
    HWND outer = WindowHook_DockItemWindow(e->item);
    if (!outer)
        return;
    wchar_t title[64] = L"";
    WindowHook_LoadString(IDS_EXPLORER_TITLE, title, 64);
    // The folder is named only while floating and once the control has reported one; otherwise the
    // window bears its plain title.
    SetWindowTextW(outer, IsFloating(e) && e->path[0] ? e->path : title);
}

void EndPreview(tEXPLORERWND* e)
{
    // Without media of its own the Explorer has started no preview, and one that is playing is
    // left alone. The media stays held; giving it back is ReleasePreviewMedia's part.
    if (e->previewMedia && Transport_IsPreviewPlaying())
        (void)Transport_EndPreview(1);
}

// The preview's use of its media ends: a file the Explorer played is not "in use" for a deletion.
void ReleasePreviewMedia(tEXPLORERWND* e)
{
    if (!e->previewMedia)
        return;
    // Playback must end first: the take being played points at this media, and EndPreview does
    // nothing once the pointer is cleared.
    EndPreview(e);
    if (tMEDIAPOOL* pool = MediaPool_GetAppPool())
        (void)MediaPool_Release(pool, e->previewMedia, 0, nullptr, 0);
    e->previewMedia = nullptr;
}

// The file selected plays through the preview strip from its start, when it has sound.
void Preview(tEXPLORERWND* e, const tNKEXPITEM* item)
{
    // Stops the last file even if the new selection is empty or cannot be played, so a sound does
    // not go on under another selection.
    EndPreview(e);
    tMEDIAPOOL* pool = MediaPool_GetAppPool();
    if (!item || !pool || !g_CurrentProject)
        return;
    // A shortcut plays its target.
    wchar_t path[MAX_PATH];
    (void)Explorer_ResolveShortcut(item->path, path, MAX_PATH);
    tMEDIA* media = nullptr;
    NKRESULT hr;
    {
        // The braces limit the project lock to the pool's search; it is released before the old
        // media is given back and playback starts.
        CProjectLock lock(g_CurrentProject, 1);
        hr = MediaPool_FindOrOpen(pool, path, &media, 0, nullptr);
    }
    if (NK_FAILED(hr) || !media)
        return;   // not a media file: nothing to hear
    // The old media is given back only when the new one is in hand; a selection that opens nothing
    // leaves it held.
    ReleasePreviewMedia(e);
    e->previewMedia = media;
    tMEDIASTREAM* audio = Media_FindStream(media, MEDIASTREAM_AUDIO);
    if (!audio)
        return;
    e->previewTake = {};
    e->previewTake.nKind = 16;
    e->previewTake.pMedia = media;
    e->previewTake.nOffset = 0;
    // A stream without a positive length gives a take of length 0.
    e->previewTake.nLength = audio->tLength > 0 ? audio->tLength : 0;
    e->previewTake.nStream = 0;
    tPREVIEWREQUEST request = {};
    request.pTake = &e->previewTake;
    request.dRate = 1.0;
    (void)Transport_StartPreview(&request);
}

void ToolTip(tNKEXPTIP* tip)
{
    const uint32_t command = tip->command;
    // Emptied first, so that a button without a tip leaves no stale text in the control's buffer.
    tip->text[0] = 0;
    UINT id = 0;
    // The strings lie in the order of the commands: NKEXPC_UP takes the first, the command after
    // it the second. A button added in between needs its string at the same place.
    if (command >= NKEXPC_UP && command <= NKEXPC_VIEWS)
        id = IDS_EXPLORER_TIP_FIRST + (command - NKEXPC_UP);
    else if (command == NKEXPC_WEB)
        id = IDS_EXPLORER_TIP_WEB;
    if (!id)
        return;   // a button not in the table has no tip
    WindowHook_LoadString(id, tip->text, 80);
    KeyMap_AppendShortcutParen(tip->text, 80, static_cast<int>(command), Explorer_KeyLists(), 3);
}

// The items of a list, or those the control puts into one for the message.
std::vector<tNKEXPITEM> ItemsOf(tEXPLORERWND* e, UINT message, const tNKLIST* given)
{
    std::vector<tNKEXPITEM> items;
    tNKLIST* made = nullptr;
    const tNKLIST* list = given;
    // A list is made only when none was given and there is a control to fill it; otherwise the
    // result is empty.
    if (!list && e && e->control && NkList_CreateExZ(&made, sizeof(tNKEXPITEM), 8, 8, 0, 0, nullptr, nullptr) >= 0) {
        SendMessageW(e->control, message, message == NKEXPM_GETSELECTION ? 1 : 0, reinterpret_cast<LPARAM>(made));
        list = made;
    }
    const int32_t n = list ? static_cast<int32_t>(list->nCount) : 0;
    // The items are copied out by value, so they outlast the list, including one that belongs to a
    // notification.
    for (int32_t i = 0; i < n; ++i)
        items.push_back(*static_cast<const tNKEXPITEM*>(NkList_GetItemAddress(list, i)));
    NkList_Destroy(made);
    return items;
}

// Answers the control's notifications. For most the result is 0; stopping a preview, confirming a
// deletion and renaming reply through the return value, and a drop replies through the
// notification itself.
LRESULT OnNotify(tEXPLORERWND* e, tNKEXPNOTIFY* n)
{
    switch (n->hdr.code) {
    case NKEXPN_PREVIEW:
        Preview(e, static_cast<const tNKEXPITEM*>(n->data));
        return 0;
    case NKEXPN_PATHCHANGED:
        if (n->data) {
            wcsncpy(e->path, static_cast<const wchar_t*>(n->data), MAX_PATH - 1);
            // wcsncpy writes no terminator when the path fills its limit.
            e->path[MAX_PATH - 1] = 0;
            ShowCaption(e);
        }
        return 0;
    case NKEXPN_ITEMMENU:
        (void)Explorer_TrackMenu(EXPMENU_ITEM, Explorer_Selection(), n->point);
        return 0;
    case NKEXPN_FOLDERMENU:
        (void)Explorer_TrackMenu(EXPMENU_FOLDER, ItemsOf(e, NKEXPM_CURRENTITEM, nullptr), n->point);
        return 0;
    case NKEXPN_DETAILSMENU:
        (void)Explorer_TrackMenu(EXPMENU_DETAILS, ItemsOf(nullptr, 0, static_cast<const tNKLIST*>(n->data)), n->point);
        return 0;
    case NKEXPN_DROPMENU:
        // The control reads the answer to a drop from hdr.code, which is overwritten here; the
        // return value says nothing.
        n->hdr.code = ExplorerWnd_DropAnswer(
            Explorer_TrackMenu(EXPMENU_DROP, ItemsOf(nullptr, 0, static_cast<const tNKLIST*>(n->data)), n->point));
        return 0;
    case NKEXPN_DRAGBEGIN:
        e->dragging = true;
        return 0;
    case NKEXPN_DRAGDROP:
    case NKEXPN_DRAGCANCEL:
        e->dragging = false;
        return 0;
    case NKEXPN_STOPPREVIEW: {
        // Asked before the preview is ended, since afterwards the answer would be no. The result
        // tells the control whether there was something to stop.
        const bool playing = e->previewMedia && Transport_IsPreviewPlaying();
        EndPreview(e);
        return playing ? 1 : 0;
    }
    case NKEXPN_TOOLTIP:
        if (n->data)
            ToolTip(static_cast<tNKEXPTIP*>(n->data));
        return 0;
    case NKEXPN_VIEWMENU:
        (void)Explorer_TrackMenu(EXPMENU_VIEW, {}, n->point);
        return 0;
    case NKEXPN_TOOLCOMMAND:
        if (n->command == NKEXPC_WEB)
            if (HWND frame = WindowHook_FrameWindow())
                PostMessageW(frame, WM_COMMAND, ID_FILE_GET_MEDIA_FROM_WEB, 0);
        return 0;
    case NKEXPN_DESCRIBE:
        Explorer_Describe(static_cast<tNKEXPENTRY*>(n->data));
        return 0;
    case NKEXPN_FORGET:
        Explorer_Forget(static_cast<tNKEXPENTRY*>(n->data));
        return 0;
    case NKEXPN_CONFIRMDELETE: {
        // The Explorer's own preview is no use that should stop a deletion.
        ReleasePreviewMedia(e);
        // Starts each deletion with an empty list. Explorer_ConfirmDelete fills it with the media
        // it closes, and NKEXPN_DELETED hands it on to reopen those whose files are still there.
        e->deleting.clear();
        return Explorer_ConfirmDelete(e->control, n->command, n->data, &e->deleting);
    }
    case NKEXPN_DELETED:
        Explorer_ReopenSurvivors(&e->deleting);
        return 0;
    case NKEXPN_RENAME:
        // Given back before the rename, as for a deletion, so that the Explorer's own hold on the
        // file does not stand in the way.
        ReleasePreviewMedia(e);
        return Explorer_RenameWithSidecars(static_cast<tNKEXPRENAME*>(n->data));
    default:
        return 0;
    }
}

// A stored list as far as it was read: one longer than its limit still gives its first part.
std::vector<uint8_t> ReadListMetric(int metric)
{
    std::vector<uint8_t> bytes(kListMetricRead);
    const int read = WindowHook_ReadMetricBlock(metric, bytes.data(), kListMetricRead);
    // A failed read gives an empty result. A count above 65536, for a block longer than the
    // buffer, is cut to what the buffer holds.
    bytes.resize(read > 0 ? std::min(read, kListMetricRead) : 0);
    return bytes;
}

tNKLIST* ReadTexts()
{
    tNKLIST* list = nullptr;
    if (NkList_CreateExZ(&list, sizeof(tNKEXPTEXT), 8, 8, 0, 0, nullptr, nullptr) < 0)
        return nullptr;
    const std::vector<uint8_t> bytes = ReadListMetric(kTextsMetric);
    // With nothing stored the list is still returned, empty, so the control has one to add to.
    ExplorerTexts_Decode(bytes.data(), bytes.size(), list);
    return list;
}

// Depends on the storage alone and not on an open window, so it also works after the Explorer is
// closed.
void SaveFavourites()
{
    if (!s_Storage)
        return;
    tNKLIST* list = nullptr;
    if (NkList_CreateExZ(&list, sizeof(tNKEXPFAVOURITE), 8, 8, 0, 0, nullptr, nullptr) < 0)
        return;
    tNKEXPMSG msg = {};
    msg.message = NKEXPSM_GETFAVOURITES;
    msg.words[0] = reinterpret_cast<uintptr_t>(list);
    // If the storage does not answer, nothing is written and the favourites stored earlier stay.
    if (s_Storage->Message(&msg)) {
        const std::vector<uint8_t> bytes = ExplorerFav_Encode(list);
        WindowHook_WriteMetricBlock(kFavouritesMetric, bytes.data(), static_cast<int>(bytes.size()));
    }
    NkList_Destroy(list);
}

// The storage object, made once with the favourites the last run stored.
INkExpStorage* Storage()
{
    if (s_Storage)
        return s_Storage;
    // Static because the storage is given pointers to these buffers, which thus stay valid for as
    // long as it may use them.
    static wchar_t texts[8][64];
    tNKEXPSTORAGEINIT init = {};
    for (int i = 0; i < 8; ++i) {
        // The eight strings must have consecutive IDs, beginning at IDS_EXPLORER_DESKTOP and in
        // the order of init.texts.
        WindowHook_LoadString(IDS_EXPLORER_DESKTOP + i, texts[i], 64);
        init.texts[i] = texts[i];
    }
    // A failure leaves the pointer null, so the next call tries again.
    if (GetCExpStorageFS(nullptr, 0, &init, &s_Storage) < 0 || !s_Storage)
        return s_Storage = nullptr;
    const std::vector<uint8_t> bytes = ReadListMetric(kFavouritesMetric);
    tNKLIST* list = nullptr;
    // With nothing stored no message is sent, and the storage keeps the favourites it starts with.
    if (!bytes.empty() && NkList_CreateExZ(&list, sizeof(tNKEXPFAVOURITE), 8, 8, 0, 0, nullptr, nullptr) >= 0) {
        ExplorerFav_Decode(bytes.data(), bytes.size(), list);
        tNKEXPMSG msg = {};
        msg.message = NKEXPSM_SETFAVOURITES;
        msg.words[0] = reinterpret_cast<uintptr_t>(list);
        s_Storage->Message(&msg);
        NkList_Destroy(list);
    }
    return s_Storage;
}

void SaveState(tEXPLORERWND* e)
{
    if (!e->control)
        return;
    tNKEXPSTATE state = {};
    // Needs the control alive. If it gives no state, neither the state nor the texts are written,
    // and the earlier ones remain.
    if (!SendMessageW(e->control, NKEXPM_GETSTATE, 0, reinterpret_cast<LPARAM>(&state)))
        return;
    // The pointers mean nothing in the next run.
    state.storage = nullptr;
    state.mediaExtensions = nullptr;
    state.filter = nullptr;
    state.rememberedTexts = nullptr;
    if (e->texts) {
        const std::vector<uint8_t> texts = ExplorerTexts_Encode(e->texts);
        WindowHook_WriteMetricBlock(kTextsMetric, texts.data(), static_cast<int>(texts.size()));
    }
    // The structure is stored as it lies in memory, and OnCreate takes it back only at exactly
    // this size; a change to its fields has to reckon with that.
    WindowHook_WriteMetricBlock(kStateMetric, &state, sizeof state);
}

LRESULT OnCreate(tEXPLORERWND* e, HWND hwnd)
{
    e->hwnd = hwnd;
    // Both are needed by the control: its window class, and the storage its state points to. A
    // result of -1 makes Windows give up the creation of the window.
    if (NkExplorer_RegisterClass() < 0 || !Storage())
        return -1;
    e->extensions = Explorer_BuildMediaExtensions();
    RECT client;
    GetClientRect(hwnd, &client);
    auto* state = new (std::nothrow) tNKEXPSTATE();
    if (!state)
        return -1;
    // A missing block, or one of another size, gives the defaults: the filtered tree and summary,
    // a tree 30 * 8 = 240 wide and a region half the client height.
    if (WindowHook_ReadMetricBlock(kStateMetric, state, sizeof *state) != static_cast<int>(sizeof *state)) {
        *state = {};
        state->viewFlags = kDefaultView;
        state->treeWidth = 30 * kUiFontSize;
        state->regionHeight = client.bottom / 2;
    }
    // The folder comes from the preference store and may lack its terminator.
    state->folder[MAX_PATH - 1] = 0;
    // SaveState stored the pointers as null; these and the two below are set afresh for this run
    // before the control sees the state.
    state->storage = s_Storage;
    state->mediaExtensions = e->extensions;
    state->filter = FilterFile;
    if (!e->texts)
        e->texts = ReadTexts();
    state->rememberedTexts = e->texts;
    e->control = CreateWindowExW(0, NKEXPLORER_CLASS, L"", 0x50000051, 0, 0, client.right, client.bottom, hwnd,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(kControlId)), GetModuleHandleW(nullptr),
                                 state);
    // Deleted as soon as the control exists, so the control can read the structure only during its
    // creation. The lists it points to live on in the record.
    delete state;
    return e->control ? 0 : -1;
}

LRESULT ClientProc(tDOCKITEM* item, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tEXPLORERWND* e = Of(item);
    HWND hwnd = WindowHook_DockItemWindow(item);
    if (!e)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_CREATE:
        return OnCreate(e, hwnd);
    case WM_DESTROY:
        // After a change of docking the old window can be destroyed while the control lives on in
        // the new one. The test lets only the window that still holds the control give back the
        // preview and save.
        if (hwnd == e->hwnd && e->control && IsChild(hwnd, e->control)) {
            ReleasePreviewMedia(e);
            SaveFavourites();
            // A parent gets WM_DESTROY before its children are destroyed, so the control can still
            // be asked for its state here.
            SaveState(e);
        }
        return 0;
    case WM_SIZE: {
        RECT r;
        GetClientRect(hwnd, &r);
        // Leaves 2 pixels above and below the control: a client height of 380 gives 376. In a
        // window lower than 4 the height stays at 0 instead of going negative.
        const int height = r.bottom - 4 > 0 ? r.bottom - 4 : 0;
        if (e->control)
            MoveWindow(e->control, 0, 2, r.right, height, TRUE);
        return 0;
    }
    case WM_SETFOCUS:
        if (e->control)
            SetFocus(e->control);
        return 0;
    case WM_CLOSE:
        if (e->control && !IsWindowEnabled(e->control))
            return 0;   // the control is busy with a file operation
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL && e->control) {
            SendMessageW(e->control, WM_CANCELMODE, 0, 0);
            return 0;
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_NOTIFY: {
        auto* n = reinterpret_cast<tNKEXPNOTIFY*>(lParam);
        // Takes only what comes from the Explorer's own control; notifications from other senders
        // are answered with 0.
        if (n && n->hdr.idFrom == kControlId && n->hdr.hwndFrom == e->control)
            return OnNotify(e, n);
        return 0;
    }
    case WM_MENUSELECT:
    case WM_ENTERIDLE:
        // The menus are tracked with this window as their owner, so the frame would not hear of
        // the highlighted items unless told.
        if (HWND frame = WindowHook_FrameWindow())
            SendMessageW(frame, msg, wParam, lParam);
        return 1;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

// A dock-state change gives the item a new window: the control moves into it.
void Reparent(tDOCKITEM* item, HWND host)
{
    tEXPLORERWND* e = Of(item);
    if (!e || !host)
        return;
    // Set before the control moves, so that the old window's WM_DESTROY no longer matches and does
    // not save or stop anything.
    e->hwnd = host;
    // Nothing is moved when the control is already in this window. A control that does move keeps
    // its old size, so it is laid out here as in WM_SIZE.
    if (e->control && GetParent(e->control) != host) {
        SetParent(e->control, host);
        RECT r;
        GetClientRect(host, &r);
        MoveWindow(e->control, 0, 2, r.right, r.bottom - 4 > 0 ? r.bottom - 4 : 0, TRUE);
    }
    ShowCaption(e);
}

NKRESULT Create(tDOCKITEM* item, WINDOWPLACEMENT*, void*)
{
    tEXPLORERWND* e = Of(item);
    // Refuses a second Explorer while the slot is taken; ExplorerWnd_Show then gets no item back.
    if (!e || !DockClient_SlotFree(item, kSlot))
        return NK_E_FAIL;   // one window
    // From here Get finds the record, and the Explorer counts as open.
    e->item = item;
    return NK_S_OK;
}

// Frees a record, whether or not an item took it.
void Free(void* record)
{
    auto* e = static_cast<tEXPLORERWND*>(record);
    if (!e)
        return;
    // From here the Explorer is closed to whoever asks.
    e->item = nullptr;
    // Frees the strings as well as the list; the texts are plain records and need only their list
    // destroyed.
    DestroyExtensions(e->extensions);
    NkList_Destroy(e->texts);
    delete e;
}

void Destroy(tDOCKITEM* item)
{
    // The item's end and a failed creation both go through Free.
    Free(Of(item));
}

// Files from elsewhere: over the control it says whether it takes them; a right-button drop asks
// what to do with them there. A left-button drop is taken without a deed.
LRESULT Drop(tDOCKITEM* item, void* openList, int x, int y, int phase)
{
    tEXPLORERWND* e = Of(item);
    if (!e || !e->control || phase > 3)
        return 0;
    enum : int { kOver = 0, kLeave = 1, kDrop = 2, kDropRight = 3 };   // the frame's drop phases
    if (phase == kDrop)
        return 1;
    POINT pt = {x, y};
    // The frame gives screen coordinates, the control expects its own.
    ScreenToClient(e->control, &pt);
    const LPARAM at = MAKELPARAM(pt.x, pt.y);
    tNKLIST* files = nullptr;
    auto* list = static_cast<tNKLIST*>(openList);
    // On leaving no list is made, and the control gets a null list with NKEXPM_DRAGOVER.
    if (phase != kLeave && list && NkList_CreateExZ(&files, sizeof(tNKEXPITEM), 8, 8, 0, 0, nullptr, nullptr) >= 0)
        for (int32_t i = 0; i < OpenList_GetCount(list); ++i) {
            // Zeroed, so that a path cut to MAX_PATH - 1 characters still ends in a terminator and
            // no flags are set.
            tNKEXPITEM file = {};
            wcsncpy(file.path, OpenList_GetEntry(list, i)->szPath, MAX_PATH - 1);
            NkList_InsertList(files, -1, &file, 1);
        }
    LRESULT answer;
    if (phase == kDropRight) {
        // The control has the list only for the length of this call; it is destroyed below.
        SendMessageW(e->control, NKEXPM_DROPFILES, reinterpret_cast<WPARAM>(files), at);
        answer = 1;
    } else {
        answer = SendMessageW(e->control, NKEXPM_DRAGOVER, reinterpret_cast<WPARAM>(files), at) ? 16 : 32648;
    }
    NkList_Destroy(files);
    return answer;
}

// Matched to the fields of tDOCKITEMOPS by position, so the order and the null entries must stay.
const tDOCKITEMOPS kOps = {ClientProc, Reparent, Create, Destroy, nullptr, Drop, nullptr, nullptr};

} // namespace

// Opens the Explorer, brings it forward or closes it. Returns 1 when it is open afterwards,
// NK_S_OK when it is closed, and a failure code when it could not be made.
NKRESULT ExplorerWnd_Show(HWND, int close)
{
    if (tEXPLORERWND* open = Get()) {
        HWND outer = WindowHook_DockItemWindow(open->item);
        const bool tabbed = outer && (GetWindowLongW(outer, GWL_STYLE) & WS_CHILD);
        // Works as a switch: asked for again while its floating window is in front, the Explorer
        // closes. A tabbed one is activated instead and closes only when close is set.
        if (close || (!tabbed && outer && GetForegroundWindow() == outer)) {
            if (outer)
                SendMessageW(outer, WM_CLOSE, 0, 0);
        } else if (outer) {
            WindowHook_DockItemActivate(open->item);
            SetFocus(outer);
        }
        // Asked anew, because WM_CLOSE may have freed the record that open points to, or may have
        // been refused by a control busy with a file operation.
        return Get() ? 1 : NK_S_OK;
    }
    WINDOWPLACEMENT wp = {sizeof(wp)};
    wp.showCmd = SW_SHOWNORMAL;
    wp.rcNormalPosition = {80, 80, 80 + 560, 80 + 380};
    wchar_t title[64] = L"";
    WindowHook_LoadString(IDS_EXPLORER_TITLE, title, 64);
    auto* e = new (std::nothrow) tEXPLORERWND();
    if (!e)
        return NK_E_OUTOFMEMORY;
    tDOCKITEM* item = DockClient_Create(1, e, Free, &kOps, title, &wp, kSlot);
    // The record was handed over together with Free, which ends it also when no item took it;
    // deleting it here would free it twice.
    if (!item)
        return NK_E_FAIL;
    // A window without its control is of no use, so it is taken down and the opening counts as
    // failed.
    if (!e->control) {
        if (HWND outer = WindowHook_DockItemWindow(item))
            DestroyWindow(outer);
        return NK_E_FAIL;
    }
    ShowCaption(e);
    return 1;
}

bool ExplorerWnd_IsEnabled()
{
    const tEXPLORERWND* e = Get();
    // A closed Explorer counts as enabled; only a control that is disabled, as during a file
    // operation, gives false.
    return !e || !e->control || IsWindowEnabled(e->control);
}

void ExplorerWnd_SaveState()
{
    // The favourites are saved even with no window open, the view state only from an open one.
    SaveFavourites();
    if (tEXPLORERWND* e = Get())
        SaveState(e);
}

void ExplorerWnd_Teardown()
{
    // Must come before the release, as the favourites are read from the storage itself.
    SaveFavourites();
    if (s_Storage)
        s_Storage->Release();
    // Explorer_GetStorage gives null from here on, and callers such as the favourites item of the
    // menus have to allow for it.
    s_Storage = nullptr;
}

void Explorer_NotifyPathChanged(const wchar_t* path)
{
    const tEXPLORERWND* e = Get();
    if (!e || !e->control || !g_Prefs.explorerAutoRefresh)
        return;
    // A call from another thread is ignored: SendMessageW would make that thread wait until the
    // window's own thread answered.
    if (GetWindowThreadProcessId(e->control, nullptr) != GetCurrentThreadId())
        return;
    // A path such as "\\server\share" refreshes only with the extra preference for network drives.
    // A null path passes this test and is sent as an empty string, like the Refresh command.
    if (path && path[0] == L'\\' && path[1] == L'\\' && path[2] && !g_Prefs.refreshNetworkDriveIfAutoRefreshOn)
        return;
    SendMessageW(e->control, NKEXPM_REFRESH, 0, reinterpret_cast<LPARAM>(path ? path : L""));
}

tNKLIST* Explorer_BuildMediaExtensions()
{
    tNKLIST* list = nullptr;
    // The list holds pointers to copied strings, so whoever takes it must free them with it, as
    // DestroyExtensions does.
    if (NkList_CreateExZ(&list, sizeof(wchar_t*), NKLIST_DEFAULT, NKLIST_DEFAULT, 0, 0, nullptr, nullptr) < 0)
        return nullptr;
    for (const wchar_t* extension : kBuiltInExtensions)
        AddExtension(list, extension);
    // Every type the file-format layer reads: "*.wav;*.wave" gives ".wav" and ".wave".
    INkFileIOManager* manager = Media_GetFileIOManager();
    int32_t count = 0;
    if (manager && SUCCEEDED(manager->GetFileTypeCount(&count)))
        for (int32_t i = 0; i < count; ++i) {
            wchar_t name[128] = L"", patterns[512] = L"";
            // A type that gives no information is passed over and the rest are still read.
            if (FAILED(manager->GetFileTypeInfo(i, nullptr, name, 128, patterns, 512)))
                continue;
            for (wchar_t* p = patterns; *p;) {
                // Cuts the patterns apart in place. For "*.wav; *.wave" the first round ends at
                // the semicolon and adds ".wav", the second skips the space and adds ".wave"; p +
                // 1 steps over the star. An empty piece between two semicolons adds nothing.
                wchar_t* end = wcschr(p, L';');
                if (end)
                    *end = 0;
                while (*p == L' ')
                    ++p;
                if (*p)
                    AddExtension(list, p + 1);
                if (!end)
                    break;
                p = end + 1;
            }
        }
    NkList_Sort(list, CompareExtensions, nullptr);
    return list;
}

// Passes on the commands the control does itself. True means that the message was sent, not that
// it succeeded; false leaves the command to ExplorerWnd_RunCommand's own switch.
bool ExplorerWnd_HandleViewCommand(UINT command)
{
    HWND control = ExplorerWnd_GetControl();
    if (!control)
        return false;
    switch (command) {
    case ID_EXPLORER_TREE_VIEW:
    case ID_EXPLORER_REGION_VIEW:
    case ID_EXPLORER_SUMMARY_VIEW:
    case ID_EXPLORER_DETAILS:
    case ID_EXPLORER_ALL_FILES:
        // The view commands are translated by their distance from the first, so both sets of IDs
        // must run in the same order without gaps: Tree View has distance 0 and gives NKEXPC_TREE.
        SendMessageW(control, WM_COMMAND, NKEXPC_TREE + (command - ID_EXPLORER_TREE_VIEW), 0);
        return true;
    case ID_EXPLORER_REFRESH:
        SendMessageW(control, NKEXPM_REFRESH, 0, reinterpret_cast<LPARAM>(L""));
        return true;
    case ID_EXPLORER_PLAY_MEDIA:
        SendMessageW(control, NKEXPM_PLAY, 0, 0);
        return true;
    case ID_EXPLORER_DELETE:
        // Falls on what is selected in the control; RunOnFolder therefore selects its folder there
        // before it sends the same message.
        SendMessageW(control, NKEXPM_DELETE, 0, 0);
        return true;
    case ID_EXPLORER_RENAME:
        SendMessageW(control, NKEXPM_RENAME, 0, 0);
        return true;
    case ID_EXPLORER_NEW_FOLDER:
        SendMessageW(control, NKEXPM_NEWFOLDER, 0, 0);
        return true;
    case ID_EXPLORER_ADD_FAVORITE:
        SendMessageW(control, NKEXPM_ADDFAVOURITE, 0, 0);
        return true;
    default:
        return false;
    }
}

HWND Explorer_GetHost()
{
    const tEXPLORERWND* e = Get();
    return e ? e->hwnd : nullptr;
}

INkExpStorage* Explorer_GetStorage()
{
    // Does not create the storage; it is null until Storage has succeeded, at startup or when an
    // Explorer opens.
    return s_Storage;
}

const tKEYLIST* const* Explorer_KeyLists()
{
    // Static, so the pointer returned stays valid, and filled again at each call, so it follows
    // changed key lists. Callers pass 3 as the count, which must match this array.
    static const tKEYLIST* lists[3];
    lists[0] = KeyMap_GetContextList(KEYCTX_EXPLORER);
    lists[1] = KeyMap_GetContextList(KEYCTX_GLOBAL);
    lists[2] = KeyMap_GetContextList(KEYCTX_EDITKEYTEXTS);
    return lists;
}

std::vector<tNKEXPITEM> Explorer_Selection()
{
    // With no Explorer open the result is empty.
    return ItemsOf(Get(), NKEXPM_GETSELECTION, nullptr);
}

void Explorer_EndPreview()
{
    if (tEXPLORERWND* e = Get())
        EndPreview(e);
}

void ExplorerWnd_Startup()
{
    (void)Storage();
}

HWND ExplorerWnd_GetControl()
{
    const tEXPLORERWND* e = Get();
    // Null while no Explorer is open, and also before the control has been made, so callers test
    // it first.
    return e ? e->control : nullptr;
}
