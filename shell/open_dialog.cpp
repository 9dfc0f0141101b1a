// The Open dialog: the system's open dialog with the pane of template 216 below it. The hook keeps
// the pane's texts for the selected file, the "Recent:" folders and the image-sequence choice; the
// filter rows come from the program's own kinds and every file type the file-format layer reads.
#include "shell/open_dialog.h"

#include <commdlg.h>
#include <dlgs.h>
#include <wchar.h>

#include <algorithm>

#include "framework/helpers.h"
#include "media/image_seq.h"
#include "media/media.h"
#include "media/open_list.h"
#include "nkerror.h"
#include "nkfileio.h"
#include "nkhelp.h"
#include "nkmetric.h"
#include "nktime.h"
#include "resources/open_res.h"
#include "shell/app_trace.h"
#include "shell/current_project.h"
#include "shell/file_commands.h"
#include "shell/mainframe_glue.h"
#include "shell/wait_cursor.h"
#include "transport/transport.h"

namespace {

const wchar_t kMruFolders[] = L"MRU Folders";
const wchar_t kStoreRoot[] = L"Tovin";
// The MRU store's capacity (metric 100) and its names (1000 on).
const int32_t kMruCapacityMetric = 100;
// Names sit in consecutive entries, the newest at 1000, the next at 1001 and so on, so an entry's
// number is also its age.
const int32_t kMruFirstName = 1000;
const int32_t kMruDefaultCapacity = 15;
// Upper bound on the filter rows, counting the combined row and the "all files" row that
// OpenDlg_FilterRows adds around the file types.
const int32_t kMaxRows = 200;
// Characters of the names the dialog can hand back when several files are chosen.
const int32_t kChosenNamesCapacity = 32768;

// The pane's controls and their pop-up help.
const tNKHELPID kHelp[] = {
    {IDC_OD_CUSTOM, 35100},      {IDC_OD_ABOUT, 35100},      {IDC_OD_TYPELABEL, 35604},
    {IDC_OD_TYPE, 35606},        {IDC_OD_STREAMSLABEL, 35150}, {IDC_OD_STREAMS, 35150},
    {IDC_OD_AUDIOLABEL, 35610},  {IDC_OD_AUDIO, 35610},      {IDC_OD_AUDIOLENGTHLABEL, 35200},
    {IDC_OD_AUDIOLENGTH, 35200}, {IDC_OD_VIDEOLABEL, 35612}, {IDC_OD_VIDEO, 35612},
    {IDC_OD_VIDEOLENGTHLABEL, 35616}, {IDC_OD_VIDEOLENGTH, 35616}, {IDC_OD_RECENTLABEL, 35618},
    {IDC_OD_RECENT, 35618},      {IDC_OD_SEQUENCE, 35622},   {IDC_OD_RANGELABEL, 35624},
    {IDC_OD_RANGEFIRST, 35624},  {IDC_OD_RANGEEND, 35624},   {0, 0},
};

// Kept between runs of the dialog (not saved).
wchar_t s_LastFolder[MAX_PATH];
DWORD s_LastRow;
// A remembered row is only reused when these flags match. With both flags clear the combined row
// is row 6, with NKFILEDLG_NOPROJECTS alone it is row 2, so a bare row number would point at
// another type.
uint32_t s_LastRowFlags;   // the rows s_LastRow counts in (the flags change them)

std::wstring Text(UINT id)
{
    wchar_t text[256] = L"";
    Frame_LoadString(id, text, 256);
    return text;
}

std::wstring TimeText(int64_t length)
{
    // NKTIME_MAXCHARS sizes the buffer for the formatter. The length is in units of 100 ns, which
    // is what OpenDlg_DescribeFile produces with its factor 1e7.
    wchar_t text[NKTIME_MAXCHARS] = L"";
    NkNanoTimeToTextEx(text, App_GetTimeFormat(), length, NKTIME_DURATION);
    return text;
}

// The description of a kind that is not media.
std::wstring KindText(int32_t kind)
{
    switch (kind) {
    case OPENKIND_PROJECT: return Text(IDS_OD_KIND_PROJECT);
    case OPENKIND_ZIP: return Text(IDS_OD_KIND_ARCHIVE);
    case OPENKIND_DISCLAYOUT: return Text(IDS_OD_KIND_DISCLAYOUT);
    case OPENKIND_UNKNOWN:
    case OPENKIND_SELFREGISTER: return Text(IDS_OD_KIND_UNKNOWN);
    default:
        // The string ids from IDS_OD_KIND_EDL on must run in the same order as the kinds from
        // OPENKIND_EDL_OWN to OPENKIND_EDL_KWT, because the distance is carried over: the third
        // kind of the range takes the third string. A kind inserted in the middle needs its string
        // at the same place.
        if (kind >= OPENKIND_EDL_OWN && kind <= OPENKIND_EDL_KWT)
            return Text(IDS_OD_KIND_EDL + static_cast<UINT>(kind - OPENKIND_EDL_OWN));
        return Text(IDS_OD_KIND_OTHER);
    }
}

// Returns null when the store does not open, which callers must test. On success the caller owns
// the handle and closes it with NkMetric_Close.
HNKMETRIC OpenStore(const wchar_t* name)
{
    HNKMETRIC store = nullptr;
    if (NkMetric_Open(&store, App_TestStoreRoot(kStoreRoot), NK_PRODUCT_VERSION, name) != 0)
        return nullptr;
    return store;
}

// ---- the pane ----

// The pane's private messages.
enum {
    // Both messages are posted rather than sent, so they are handled only after the system's
    // dialog has finished the step it was in when they were posted.
    OPENDLGM_RESTORENAME = WM_APP + 1,   // the name typed before "Recent:" went to a folder
    OPENDLGM_FOCUSNAME   = WM_APP + 2,   // the dialog is up: a path typed at once goes to the name box
};

// The dialog's state for the hook (its window's user data).
struct tOPENDLG {
    // The state is a local of Project_FileOpenDlg and the hook keeps a plain pointer to it, which
    // holds because GetOpenFileNameW does not return until the dialog is gone. Through params the
    // hook writes its results straight into the caller's record.
    NKFILE_DLG_PARAMS* params;
    // The index is the filter row minus one and the value is the file-format layer's type index,
    // or -1 for rows the program adds itself. The order must be that of the filter text.
    std::vector<int32_t> plugIns;    // by 0-based row
    // Set on CDN_INITDONE. WM_SIZE messages that come earlier are ignored, since the system's
    // controls that Layout measures are not yet in their final places.
    bool initialised;
    std::wstring savedName;          // the file-name box before "Recent:" moved the dialog
    // True from the choice in "Recent:" until the folder change it causes, so that ordinary folder
    // changes do not bring an old name back.
    bool fromRecent;
    int64_t first;                   // the selected image's number (-1 none)
    int32_t count;
};

// Null until OnInit has stored the pointer. Messages can reach the hook before WM_INITDIALOG, so
// users of the result check it.
tOPENDLG* StateOf(HWND hook)
{
    return reinterpret_cast<tOPENDLG*>(GetWindowLongPtrW(hook, DWLP_USER));
}

// The file-name box of the system's dialog.
HWND NameBox(HWND dialog)
{
    // Explorer-style dialogs have a combo box (cmb13) for the name. The plain edit control edt1 is
    // the fallback where there is none.
    HWND box = GetDlgItem(dialog, cmb13);
    return box ? box : GetDlgItem(dialog, edt1);
}

// Writes a description into the pane and brings the sequence state in line with it. The texts, the
// range kept in tOPENDLG and the enabled controls change together, so CheckRangeEnd and OnFileOk
// never work with the range of a previously selected file.
void ShowInfo(HWND hook, const tOPENDLGINFO& info)
{
    SetDlgItemTextW(hook, IDC_OD_TYPE, info.type.c_str());
    SetDlgItemTextW(hook, IDC_OD_STREAMS, info.streams.c_str());
    SetDlgItemTextW(hook, IDC_OD_AUDIO, info.audio.c_str());
    SetDlgItemTextW(hook, IDC_OD_AUDIOLENGTH, info.audioLength.c_str());
    SetDlgItemTextW(hook, IDC_OD_VIDEO, info.video.c_str());
    SetDlgItemTextW(hook, IDC_OD_VIDEOLENGTH, info.videoLength.c_str());
    tOPENDLG* s = StateOf(hook);
    // One numbered image alone is not a sequence, there must be at least two. With firstNumber 5
    // and imageCount 116 the range boxes show 5 and 120 (5 + 116 - 1).
    const bool sequence = info.firstNumber >= 0 && info.imageCount > 1;
    if (s) {
        s->first = sequence ? info.firstNumber : -1;
        s->count = sequence ? info.imageCount : 0;
        if (sequence) {
            // The first number and the digit count are handed over at selection time. Whether the
            // sequence is wanted and how many images it has are settled in OnFileOk.
            s->params->nFirstNumber = static_cast<int32_t>(info.firstNumber);
            s->params->nDigitCount = info.digitCount;
        }
    }
    wchar_t number[32] = L"";
    if (sequence)
        swprintf(number, 32, L"%lld", static_cast<long long>(info.firstNumber));
    // Without a sequence the text is still empty here and at the second box, so both range boxes
    // are cleared.
    SetDlgItemTextW(hook, IDC_OD_RANGEFIRST, number);
    if (sequence)
        swprintf(number, 32, L"%lld", static_cast<long long>(info.firstNumber + info.imageCount - 1));
    SetDlgItemTextW(hook, IDC_OD_RANGEEND, number);
    for (int id : {IDC_OD_SEQUENCE, IDC_OD_RANGELABEL, IDC_OD_RANGEFIRST, IDC_OD_RANGEEND})
        EnableWindow(GetDlgItem(hook, id), sequence);
    // The tick is removed along with the enabling, otherwise a tick set for an earlier file would
    // come back when the next sequence is selected.
    if (!sequence)
        CheckDlgButton(hook, IDC_OD_SEQUENCE, BST_UNCHECKED);
}

// The names in the file-name box (quoted names, or one name) as full paths.
std::vector<std::wstring> SelectedPaths(HWND dialog)
{
    std::vector<std::wstring> out;
    wchar_t names[4096] = L"", folder[MAX_PATH] = L"";
    // The returned count includes the terminating null, so 1 means an empty box, and a negative
    // value means failure.
    if (SendMessageW(dialog, CDM_GETSPEC, 4096, reinterpret_cast<LPARAM>(names)) <= 1 || !names[0])
        return out;
    SendMessageW(dialog, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(folder));
    std::wstring base = folder;
    if (!base.empty() && base.back() != L'\\')
        base += L'\\';
    auto add = [&](const std::wstring& name) {
        // A name with a colon or two leading backslashes is already a full path and is taken as it
        // is. Anything else is put behind the folder shown: a.wav in C:\Media becomes
        // C:\Media\a.wav.
        std::wstring path = name.find(L':') != std::wstring::npos || name.compare(0, 2, L"\\\\") == 0 ? name : base + name;
        // Paths that would not fit an open-list entry with its null are left out of the result.
        if (path.size() < OPENLIST_PATH_CHARS)
            out.push_back(path);
    };
    const std::wstring s = names;
    // Without quotes the whole text is one name, spaces included. Splitting at spaces would break
    // a name such as "my take.wav".
    if (s.find(L'"') == std::wstring::npos) {
        add(s);
        return out;
    }
    // Takes the text between pairs of quotes and skips what stands between the pairs, so "a.wav"
    // "b.wav" gives two names. A quote without a partner ends the loop and its text is dropped.
    for (size_t at = s.find(L'"'); at != std::wstring::npos;) {
        const size_t end = s.find(L'"', at + 1);
        if (end == std::wstring::npos)
            break;
        add(s.substr(at + 1, end - at - 1));
        at = s.find(L'"', end + 1);
    }
    return out;
}

void DescribeSelection(HWND hook)
{
    // The pane is cleared first, so that nothing of the previous file stays when the selection is
    // empty, and no old text shows while the new file is being opened and read.
    ShowInfo(hook, tOPENDLGINFO());
    const std::vector<std::wstring> paths = SelectedPaths(GetParent(hook));
    if (paths.empty())
        return;
    tOPENDLGINFO info;
    // With several files selected only the first path is described.
    OpenDlg_DescribeFile(paths[0].c_str(), &info);
    ShowInfo(hook, info);
}

// "Custom..." and "About..." for the row's file type.
void EnableTemplateButtons(HWND hook, DWORD row)
{
    tOPENDLG* s = StateOf(hook);
    bool custom = false, about = false;
    INkFileIOManager* manager = Media_GetFileIOManager();
    // The filter row counts from 1, as in OPENFILENAME, while plugIns counts from 0. Rows of the
    // program's own have -1 and leave both buttons disabled.
    if (s && manager && row >= 1 && row <= s->plugIns.size() && s->plugIns[row - 1] >= 0) {
        IUnknown* plugIn = nullptr;
        INkFileTypeTemplate* t = nullptr;
        if (SUCCEEDED(manager->GetPlugIn(s->plugIns[row - 1], &plugIn)) && plugIn) {
            // The template interface is optional for a plug-in. If the query fails both flags stay
            // false, and the plug-in's own reference is still released below.
            if (SUCCEEDED(plugIn->QueryInterface(IID_INkFileTypeTemplate, reinterpret_cast<void**>(&t))) && t) {
                custom = t->HasCustom() == S_OK;
                about = t->HasAbout() == S_OK;
                t->Release();
            }
            plugIn->Release();
        }
    }
    EnableWindow(GetDlgItem(hook, IDC_OD_CUSTOM), custom);
    EnableWindow(GetDlgItem(hook, IDC_OD_ABOUT), about);
}

void RunTemplate(HWND hook, bool custom)
{
    tOPENDLG* s = StateOf(hook);
    // The list box index counts from 0, so 1 is added to get the filter row. With no selection
    // CB_ERR (-1) wraps to 0, which the test on row < 1 turns away.
    const DWORD row = static_cast<DWORD>(SendDlgItemMessageW(GetParent(hook), cmb1, CB_GETCURSEL, 0, 0)) + 1;
    INkFileIOManager* manager = Media_GetFileIOManager();
    if (!s || !manager || row < 1 || row > s->plugIns.size() || s->plugIns[row - 1] < 0)
        return;
    IUnknown* plugIn = nullptr;
    INkFileTypeTemplate* t = nullptr;
    if (FAILED(manager->GetPlugIn(s->plugIns[row - 1], &plugIn)) || !plugIn)
        return;
    if (SUCCEEDED(plugIn->QueryInterface(IID_INkFileTypeTemplate, reinterpret_cast<void**>(&t))) && t) {
        // HasCustom and HasAbout are asked again before the call, so the window is shown only if
        // the template says it has one at this moment. The system's dialog is the owner, which
        // keeps the window in front of it.
        if (custom && t->HasCustom() == S_OK)
            t->ShowCustom(GetParent(hook));
        else if (!custom && t->HasAbout() == S_OK)
            t->ShowAbout(GetParent(hook));
        t->Release();
    }
    plugIn->Release();
}

// The pane follows the system's dialog: "Custom..." and "About..." under its OK button, "Recent:"
// under the file-type list.
void Layout(HWND hook)
{
    HWND dialog = GetParent(hook);
    // Gives a window's rectangle in the pane's client coordinates, which SetWindowPos needs for
    // the pane's children. GetWindowRect alone returns screen coordinates.
    auto rectIn = [&](HWND w, RECT* r) {
        GetWindowRect(w, r);
        MapWindowPoints(nullptr, hook, reinterpret_cast<POINT*>(r), 2);
    };
    HWND ok = GetDlgItem(dialog, IDOK), types = GetDlgItem(dialog, cmb1);
    RECT client;
    GetClientRect(hook, &client);
    if (ok) {
        RECT r;
        rectIn(ok, &r);
        for (int id : {IDC_OD_CUSTOM, IDC_OD_ABOUT}) {
            HWND b = GetDlgItem(hook, id);
            RECT mine;
            rectIn(b, &mine);
            // Only the left edge and the width follow the OK button. The top and the height stay
            // as the pane's template set them.
            SetWindowPos(b, nullptr, r.left, mine.top, r.right - r.left, mine.bottom - mine.top, SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    if (types) {
        RECT r, mine;
        rectIn(types, &r);
        HWND recent = GetDlgItem(hook, IDC_OD_RECENT);
        rectIn(recent, &mine);
        // For a drop-down combo box the height given here includes the opened list, so 160 is the
        // room for the list and not the height of the closed box.
        SetWindowPos(recent, nullptr, r.left, mine.top, r.right - r.left, 160, SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void OnInit(HWND hook, tOPENDLG* s, DWORD row)
{
    // The pointer must be stored first, because ShowInfo and EnableTemplateButtons fetch the state
    // through StateOf.
    SetWindowLongPtrW(hook, DWLP_USER, reinterpret_cast<LONG_PTR>(s));
    ShowInfo(hook, tOPENDLGINFO());
    OpenDlg_FillMRUCombo(GetDlgItem(hook, IDC_OD_RECENT), kMruFolders);
    EnableTemplateButtons(hook, row);
}

// The folder the dialog shows, selected in "Recent:" when it is there.
void OnFolderChange(HWND hook, tOPENDLG* s)
{
    HWND dialog = GetParent(hook);
    wchar_t folder[MAX_PATH] = L"";
    SendMessageW(dialog, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(folder));
    HWND recent = GetDlgItem(hook, IDC_OD_RECENT);
    // Starting at -1 searches the whole list. The comparison ignores case, so a folder is found
    // however its letters were typed.
    const LRESULT at = SendMessageW(recent, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(folder));
    // An index of -1 clears the selection when the folder is not in the list. CB_SETCURSEL sends
    // no CBN_SELCHANGE, so this does not run OnRecent.
    SendMessageW(recent, CB_SETCURSEL, at == CB_ERR ? static_cast<WPARAM>(-1) : static_cast<WPARAM>(at), 0);
    // The system's dialog empties the name box once it has gone there: the name goes back after.
    if (s->fromRecent) {
        s->fromRecent = false;
        PostMessageW(hook, OPENDLGM_RESTORENAME, 0, 0);
    }
}

// A folder chosen in "Recent:": the dialog goes there, keeping the file name that was typed.
void OnRecent(HWND hook, tOPENDLG* s)
{
    HWND dialog = GetParent(hook), recent = GetDlgItem(hook, IDC_OD_RECENT);
    const LRESULT at = SendMessageW(recent, CB_GETCURSEL, 0, 0);
    if (at == CB_ERR)
        return;
    wchar_t folder[MAX_PATH] = L"";
    // CB_GETLBTEXT takes no buffer size, so the length is tested first. It does not count the
    // null, hence an entry of MAX_PATH characters is already too long.
    if (SendMessageW(recent, CB_GETLBTEXTLEN, at, 0) >= MAX_PATH)
        return;
    SendMessageW(recent, CB_GETLBTEXT, at, reinterpret_cast<LPARAM>(folder));
    // The folder may have been removed since it was stored. Going on would leave a dead path in
    // the name box and fromRecent set with no folder change to clear it.
    const DWORD attributes = GetFileAttributesW(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return;
    HWND name = NameBox(dialog);
    wchar_t typed[MAX_PATH] = L"";
    GetWindowTextW(name, typed, MAX_PATH);
    // The typed name is saved before the box is overwritten with the folder. It returns by way of
    // CDN_FOLDERCHANGE, OnFolderChange and OPENDLGM_RESTORENAME.
    s->savedName = typed;
    s->fromRecent = true;
    SetWindowTextW(name, folder);
    SetFocus(name);
    // The dialog is steered by putting the folder in the name box and pressing OK for the user:
    // given a folder, the system's dialog opens it instead of closing. The click is posted so that
    // the combo box finishes its own notification first.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
}

int64_t RangeEnd(HWND hook)
{
    wchar_t text[32] = L"";
    GetDlgItemTextW(hook, IDC_OD_RANGEEND, text, 32);
    wchar_t* end = nullptr;
    const long long n = wcstoll(text, &end, 10);
    // Text that does not start with a number gives -1, which lies outside any range and makes
    // CheckRangeEnd restore the last number. Trailing characters are ignored, so "12x" reads as
    // 12.
    return end == text ? -1 : n;
}

// The range's end stays when it lies within the run; anything else is the run's last number.
void CheckRangeEnd(HWND hook, tOPENDLG* s)
{
    if (s->first < 0)
        return;
    const int64_t n = RangeEnd(hook);
    // The end must lie above the first number, since a range of one image is no sequence. With
    // first 5 and count 116 the values 6 to 120 stay, while 5, 121 or an empty box become 120.
    if (n > s->first && n < s->first + s->count)
        return;
    wchar_t text[32];
    swprintf(text, 32, L"%lld", static_cast<long long>(s->first + s->count - 1));
    SetDlgItemTextW(hook, IDC_OD_RANGEEND, text);
}

void OnFileOk(HWND hook, tOPENDLG* s)
{
    HWND dialog = GetParent(hook);
    wchar_t folder[MAX_PATH] = L"";
    SendMessageW(dialog, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(folder));
    // The folder enters the "Recent:" list only here, when the choice is accepted. A cancelled
    // dialog leaves the list as it was.
    OpenDlg_AddMRUFolder(GetDlgItem(hook, IDC_OD_RECENT), kMruFolders, folder);
    NKFILE_DLG_PARAMS* p = s->params;
    // The tick counts only while its box is enabled and a sequence is selected.
    const bool ticked = IsDlgButtonChecked(hook, IDC_OD_SEQUENCE) == BST_CHECKED &&
                        IsWindowEnabled(GetDlgItem(hook, IDC_OD_SEQUENCE)) && s->first >= 0;
    // The box is checked again because Enter can accept the dialog while the focus is still in it,
    // with no EN_KILLFOCUS before.
    if (ticked)
        CheckRangeEnd(hook, s);
    p->bSequence = ticked;
    // Both ends are included: first 5 and end 50 give 50 - 5 + 1 = 46 images. After CheckRangeEnd
    // the end is above the first number, so a ticked sequence has at least two.
    p->nImageCount = ticked ? static_cast<int32_t>(RangeEnd(hook) - s->first + 1) : 0;
}

UINT_PTR CALLBACK HookProc(HWND hook, UINT message, WPARAM wParam, LPARAM lParam)
{
    tOPENDLG* s = StateOf(hook);
    switch (message) {
    case WM_INITDIALOG: {
        const OPENFILENAMEW* ofn = reinterpret_cast<const OPENFILENAMEW*>(lParam);
        // The state comes from lCustData here, because s was read before OnInit stored the pointer
        // and is still null during this message.
        OnInit(hook, reinterpret_cast<tOPENDLG*>(ofn->lCustData), ofn->nFilterIndex);
        return TRUE;
    }
    case WM_SIZE:
        if (s && s->initialised)
            Layout(hook);
        return 0;
    case WM_HELP:
        NkHelp_DialogHelp(hook, lParam, kHelp);
        return TRUE;
    case OPENDLGM_FOCUSNAME:
        SetFocus(NameBox(GetParent(hook)));
        return TRUE;
    case OPENDLGM_RESTORENAME:
        if (s) {
            HWND dialog = GetParent(hook);
            SendMessageW(dialog, CDM_SETCONTROLTEXT, GetDlgCtrlID(NameBox(dialog)), reinterpret_cast<LPARAM>(s->savedName.c_str()));
        }
        return TRUE;
    case WM_COMMAND:
        if (!s)
            return 0;
        switch (LOWORD(wParam)) {
        case IDC_OD_RECENT:
            if (HIWORD(wParam) == CBN_SELCHANGE)
                OnRecent(hook, s);
            break;
        case IDC_OD_SEQUENCE:
            // A provisional value that follows the tick. OnFileOk sets the final one, together
            // with the count.
            if (HIWORD(wParam) == BN_CLICKED)
                s->params->bSequence = IsDlgButtonChecked(hook, IDC_OD_SEQUENCE) == BST_CHECKED;
            break;
        case IDC_OD_RANGEEND:
            if (HIWORD(wParam) == EN_KILLFOCUS)
                CheckRangeEnd(hook, s);
            break;
        case IDC_OD_CUSTOM:
        case IDC_OD_ABOUT:
            if (HIWORD(wParam) == BN_CLICKED)
                RunTemplate(hook, LOWORD(wParam) == IDC_OD_CUSTOM);
            break;
        }
        return 0;
    case WM_NOTIFY: {
        const OFNOTIFYW* n = reinterpret_cast<const OFNOTIFYW*>(lParam);
        if (!s || !n)
            return 0;
        switch (n->hdr.code) {
        case CDN_INITDONE: {
            Dlg_CenterOverOwner(GetParent(hook));
            // Set before Layout, so the WM_SIZE messages that follow keep the pane aligned with
            // the system's controls.
            s->initialised = true;
            Layout(hook);
            // The pane's first control took the focus as its dialog was made.
            PostMessageW(hook, OPENDLGM_FOCUSNAME, 0, 0);
            break;
        }
        case CDN_SELCHANGE: DescribeSelection(hook); break;
        case CDN_FOLDERCHANGE: OnFolderChange(hook, s); break;
        case CDN_TYPECHANGE: EnableTemplateButtons(hook, n->lpOFN->nFilterIndex); break;
        case CDN_FILEOK:
            OnFileOk(hook, s);
            // A dialog procedure's answer to WM_NOTIFY goes through DWLP_MSGRESULT. Zero accepts
            // the files and lets the dialog close, a nonzero value would keep it open.
            SetWindowLongPtrW(hook, DWLP_MSGRESULT, 0);
            return 0;
        }
        return 0;
    }
    }
    return 0;
}

void AddRow(std::vector<tOPENDLGROW>* rows, const std::wstring& name, const std::wstring& patterns, int32_t plugIn)
{
    rows->push_back({name + L" (" + patterns + L")", patterns, plugIn});
}

// Appends the patterns of b to a (";" between), each once.
void Combine(std::wstring* a, const std::wstring& b)
{
    // Cuts b at the semicolons and adds the patterns a lacks: "*.cda;*.txt" with "*.txt;*.edl"
    // becomes "*.cda;*.txt;*.edl". Empty pieces are skipped, and the comparison is case-sensitive.
    size_t at = 0;
    while (at <= b.size()) {
        size_t end = b.find(L';', at);
        if (end == std::wstring::npos)
            end = b.size();
        const std::wstring p = b.substr(at, end - at);
        // The semicolons around both strings make whole patterns match. Without them "*.tov" would
        // count as present once "*.tov_archive" is there.
        const std::wstring padded = L";" + *a + L";";
        if (!p.empty() && padded.find(L";" + p + L";") == std::wstring::npos)
            *a += (a->empty() ? L"" : L";") + p;
        at = end + 1;
    }
}

} // namespace

// ---- the filter ----

std::vector<tOPENDLGROW> OpenDlg_FilterRows(uint32_t flags, int32_t* combined)
{
    // The order of rows is fixed here: CD audio, the program's documents, the combined row, the
    // file types, then all files. Row numbers, tOPENDLG::plugIns and the remembered row rest on
    // it, so the order must not depend on anything but the flags and the installed types.
    std::vector<tOPENDLGROW> rows;
    std::wstring all;
    if (!(flags & NKFILEDLG_NOCDANDALL)) {
        AddRow(&rows, Text(IDS_OD_CDAUDIO), L"*.cda", -1);
        Combine(&all, L"*.cda");
    }
    // The program's own documents, archives among them. (Disc layouts do not open in this build.)
    if (!(flags & NKFILEDLG_NOPROJECTS)) {
        const struct {
            UINT text;
            const wchar_t* patterns;
        } documents[] = {{IDS_OD_EDLTEXT, L"*.txt;*.edl"},
                         {IDS_OD_ARCHIVE, L"*.tov_archive;*.zip"},
                         {IDS_OD_MIVELO, L"*.mvp"},
                         {IDS_OD_PROJECT, L"*.tov"}};
        for (const auto& d : documents) {
            AddRow(&rows, Text(d.text), d.patterns, -1);
            Combine(&all, d.patterns);
        }
    }
    // Every type the file-format layer reads.
    std::vector<tOPENDLGROW> types;
    // The types are collected in a list of their own because the combined row comes before them
    // yet needs their patterns. Without a manager the program's own rows still appear.
    INkFileIOManager* manager = Media_GetFileIOManager();
    int32_t count = 0;
    if (manager && SUCCEEDED(manager->GetFileTypeCount(&count)))
        for (int32_t i = 0; i < count && static_cast<int32_t>(rows.size() + types.size()) < kMaxRows - 2; ++i) {
            wchar_t name[128] = L"", patterns[256] = L"";
            // A type without patterns is skipped: its row would select nothing, and
            // OpenDlg_FilterIndexOfExtension stops at an empty pattern list.
            if (FAILED(manager->GetFileTypeInfo(i, nullptr, name, 128, patterns, 256)) || !patterns[0])
                continue;
            // The row keeps the manager's index i and not its position here, since skipped types
            // make the two differ.
            AddRow(&types, name, patterns, i);
            Combine(&all, patterns);
        }
    if (combined)
        *combined = 0;
    if (!(flags & NKFILEDLG_NOCDANDALL)) {
        AddRow(&rows, Text(flags & NKFILEDLG_NOPROJECTS ? IDS_OD_ALLMEDIA : IDS_OD_ALLPROJECTMEDIA), all, -1);
        // Taken right after the row was added, so the size is its number counted from 1. It stays
        // 0 when there is no combined row.
        if (combined)
            *combined = static_cast<int32_t>(rows.size());
    }
    rows.insert(rows.end(), types.begin(), types.end());
    AddRow(&rows, Text(IDS_OD_ALLFILES), L"*.*", -1);
    return rows;
}

std::wstring OpenDlg_FilterText(const std::vector<tOPENDLGROW>& rows)
{
    // Builds the form OPENFILENAME expects: text, null, patterns, null for a row, and one more
    // null at the end. The string holds embedded nulls, so its length must not be taken with
    // wcslen.
    std::wstring text;
    for (const tOPENDLGROW& r : rows) {
        text += r.text;
        text += L'\0';
        text += r.patterns;
        text += L'\0';
    }
    text += L'\0';
    return text;
}

// Returns the first row, counted from 1, whose patterns contain the extension, or 0 if none does.
// The leading dot is optional. Since the combined row stands before the file types, a media
// extension normally finds the combined row, while "tov" finds the project row ahead of it.
int32_t OpenDlg_FilterIndexOfExtension(const wchar_t* extension, const wchar_t* filterText)
{
    if (!extension || !*extension || !filterText)
        return 0;
    const std::wstring wanted = std::wstring(L"*") + (extension[0] == L'.' ? L"" : L".") + extension;
    int32_t row = 1;
    for (const wchar_t* p = filterText; *p;) {
        const wchar_t* patterns = p + wcslen(p) + 1;
        if (!*patterns)
            break;
        std::wstring list = std::wstring(L";") + patterns + L";";
        // The fenced pattern cannot occur in a shorter list, so such rows are passed over without
        // the lower-case copies.
        if (list.size() >= wanted.size() + 2) {
            // The semicolons force a whole match, so ";*.tov;" is not found in
            // ";*.tov_archive;*.zip;".
            std::wstring key = L";" + wanted + L";";
            std::transform(list.begin(), list.end(), list.begin(), towlower);
            std::transform(key.begin(), key.end(), key.begin(), towlower);
            if (list.find(key) != std::wstring::npos)
                return row;
        }
        p = patterns + wcslen(patterns) + 1;
        ++row;
    }
    return 0;
}

// ---- recently used folders ----

int NkAddMRUNames(const wchar_t* storeName, const wchar_t* name)
{
    HNKMETRIC store = OpenStore(storeName);
    if (!store)
        return 0;
    const int32_t capacity = NkGetMetricEx(store, kMruCapacityMetric, 0, 300, kMruDefaultCapacity);
    std::wstring carry = name ? name : L"";
    // Puts the new name at the front and moves the others down one entry, carrying the displaced
    // name along. Adding C to A, B, C writes C, A, B. When the list is full, the name carried out
    // of the last entry is dropped.
    for (int32_t i = 0; i < capacity; ++i) {
        wchar_t old[MAX_PATH] = L"";
        NkGetMetricStringEx(store, kMruFirstName + i, old, MAX_PATH, nullptr, NKMETRIC_ABSENTOK);
        NkSetMetricString(store, kMruFirstName + i, carry.c_str());
        // An empty entry takes the carried name and ends the move. So does the old place of the
        // name itself, which keeps it from being listed twice; entries beyond it stay where they
        // are.
        if (!old[0] || _wcsicmp(old, name) == 0)
            break;
        carry = old;
    }
    NkMetric_Close(store);
    return 1;
}

std::vector<std::wstring> OpenDlg_ReadMRUNames(const wchar_t* storeName, int32_t capacity)
{
    std::vector<std::wstring> names;
    HNKMETRIC store = OpenStore(storeName);
    if (!store)
        return names;
    // The smaller of the caller's limit and the store's own capacity applies.
    const int32_t n = std::min(capacity, NkGetMetricEx(store, kMruCapacityMetric, 0, 300, kMruDefaultCapacity));
    for (int32_t i = 0; i < n; ++i) {
        wchar_t text[MAX_PATH] = L"";
        NkGetMetricStringEx(store, kMruFirstName + i, text, MAX_PATH, nullptr, NKMETRIC_ABSENTOK);
        // Empty entries are passed over rather than ending the list, so a gap does not hide the
        // names behind it.
        if (text[0])
            names.push_back(text);
    }
    NkMetric_Close(store);
    return names;
}

void OpenDlg_FillMRUCombo(HWND combo, const wchar_t* store)
{
    if (!combo)
        return;
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (const std::wstring& name : OpenDlg_ReadMRUNames(store, 300))
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
}

void OpenDlg_AddMRUFolder(HWND combo, const wchar_t* store, const wchar_t* path)
{
    const DWORD attributes = path ? GetFileAttributesW(path) : INVALID_FILE_ATTRIBUTES;
    // Only a folder that exists at this moment is stored. A null path is turned away here as well.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return;
    // The store is written first and the combo box refilled from it, so the box shows the order
    // the next run will read.
    NkAddMRUNames(store, path);
    OpenDlg_FillMRUCombo(combo, store);
}

// ---- the pane ----

void OpenDlg_DescribeFile(const wchar_t* path, tOPENDLGINFO* info)
{
    *info = tOPENDLGINFO();
    int32_t kind = OPENKIND_UNKNOWN;
    const NKRESULT sniffed = OpenList_SniffPath(path, &kind, nullptr);
    // The media kinds must stay contiguous from OPENKIND_MEDIA to OPENKIND_AUDIOVIDEO. For the
    // others only the type text is filled in, without opening the file as media.
    if (kind < OPENKIND_MEDIA || kind > OPENKIND_AUDIOVIDEO) {
        info->type = KindText(NK_FAILED(sniffed) && kind == OPENKIND_UNKNOWN ? OPENKIND_UNKNOWN : kind);
        return;
    }
    tMEDIAPOOL* pool = MediaPool_GetAppPool();
    tMEDIA* media = nullptr;
    if (!pool || NK_FAILED(MediaPool_FindOrOpen(pool, path, &media, MEDIAPOOL_FINDOPEN_NOREOPEN, nullptr)) || !media)
        return;
    const bool wasOpen = !(media->dwFlags & MEDIAF_OFFLINE);
    // The reference is held while the reader and the streams are in use and given back by
    // MediaPool_Release below.
    MediaPool_AddRef(pool, media, 0);
    INkFileReader* reader = nullptr;
    if (NK_SUCCEEDED(Media_GetReader(media, &reader)) && reader) {
        wchar_t text[260] = L"";
        if (SUCCEEDED(reader->GetFileTypeText(text, 260, 1)))
            info->type = text;
        info->streams = std::to_wstring(Media_GetStreamCount(media));
        // Takes the first stream found of each type, audio before video. A missing type leaves its
        // fields blank.
        for (int type : {MEDIASTREAM_AUDIO, MEDIASTREAM_VIDEO}) {
            const tMEDIASTREAM* s = Media_FindStream(media, type);
            if (!s)
                continue;
            std::wstring format, length;
            text[0] = 0;
            // The format text is chosen in order: a fixed text for a stream that failed, then the
            // reader's own description, then one built from the format header. If none applies it
            // stays empty.
            if (s->dwFlags & STREAMF_FAILED) {
                format = Text(IDS_OD_NOATTRIBS);
            } else if (SUCCEEDED(reader->GetAttributeText(text, 260, s->nStreamNumber, 2)) && text[0]) {
                format = text;
            } else if (type == MEDIASTREAM_AUDIO && s->audio.pFormat) {
                swprintf(text, 260, L"%lu Hz, %u Bit, %u channels", static_cast<unsigned long>(s->audio.pFormat->nSamplesPerSec),
                         static_cast<unsigned>(s->audio.pFormat->wBitsPerSample), static_cast<unsigned>(s->audio.pFormat->nChannels));
                format = text;
            } else if (type == MEDIASTREAM_VIDEO && s->video.pFormat) {
                // A top-down bitmap has a negative height, so the sign is dropped for display.
                swprintf(text, 260, L"%ldx%ld", static_cast<long>(s->video.pFormat->bmiHeader.biWidth),
                         static_cast<long>(labs(s->video.pFormat->bmiHeader.biHeight)));
                format = text;
            }
            if (type == MEDIASTREAM_AUDIO) {
                info->audio = format;
                info->audioLength = TimeText(s->tLength);
                continue;
            }
            const double rate = s->video.desc.dFrameRate;
            // A frame rate of zero marks a still image, which also keeps the division below from
            // dividing by zero.
            if (rate <= 0) {
                // A still: and maybe the first of a numbered run.
                info->videoLength = Text(IDS_OD_STILL);
                info->firstNumber = ImageSeq_FirstNumber(path, 1);
                if (info->firstNumber >= 0) {
                    const int64_t last = ImageSeq_LastNumber(path, &info->digitCount);
                    // First 5 and last 120 give 116 images. The count is computed in 64 bits and
                    // capped, since numbers taken from file names can be far apart.
                    info->imageCount = static_cast<int32_t>(std::min<int64_t>(last - info->firstNumber + 1, INT32_MAX));
                }
            } else {
                // Frames divided by the rate are seconds, and 1e7 turns them into 100 ns units,
                // with 0.5 for rounding: 250 frames at 25 fps are 10 s or 100000000 units.
                info->videoLength = TimeText(static_cast<int64_t>(static_cast<double>(s->video.nFrameCount) / rate * 1e7 + 0.5));
                // The rate is added only if the description does not already name one. The result
                // is cut to 128 characters.
                if (format.find(L"fps") == std::wstring::npos) {
                    swprintf(text, 260, L", %.3f fps", rate);
                    format = (format + text).substr(0, 128);
                }
            }
            info->video = format;
        }
        reader->Release();
    }
    MediaPool_Release(pool, media, 0, nullptr, 0);
    // The pane keeps no file open that was not open before.
    if (!wasOpen && !(media->dwFlags & MEDIAF_OFFLINE))
        Media_CloseFile(media, 0);
    NkErrorHandler_DetailsInit();
}

// ---- the dialog ----

int Project_FileOpenDlg(HWND owner, wchar_t* buffer, NKFILE_DLG_PARAMS* params, NKFILETYPEINFO* info)
{
    if (!buffer || !params)
        return 1;
    (void)info;
    const bool multi = (params->dwFlags & NKFILEDLG_MULTISELECT) != 0;
    const DWORD capacity = multi && params->nCapacity > 0 ? static_cast<DWORD>(params->nCapacity) : MAX_PATH;
    // The dialog takes the buffer's content as the initial file name, so it must be an empty
    // string on entry.
    buffer[0] = 0;
    params->bSequence = 0;
    params->nImageCount = 0;
    tOPENDLG state = {params, {}, false, L"", false, -1, 0};
    std::wstring filter;
    int32_t combined = 0;
    {
        CWaitCursor wait;
        const std::vector<tOPENDLGROW> rows = OpenDlg_FilterRows(params->dwFlags, &combined);
        // Copied from the same rows that make the filter text, so that row n of the dialog is
        // always plugIns[n - 1].
        for (const tOPENDLGROW& r : rows)
            state.plugIns.push_back(r.plugIn);
        // The text is kept in a string outside this block because OPENFILENAME only points to it,
        // and it must live until the dialog closes.
        filter = OpenDlg_FilterText(rows);
    }
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.hInstance = GetModuleHandleW(nullptr);
    ofn.lpTemplateName = MAKEINTRESOURCEW(IDD_OPENDLG_PANE);
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = buffer;
    ofn.nMaxFile = capacity;
    ofn.lpstrInitialDir = s_LastFolder[0] ? s_LastFolder : nullptr;
    ofn.lpstrTitle = params->pszTitle;
    ofn.lCustData = reinterpret_cast<LPARAM>(&state);
    ofn.lpfnHook = HookProc;
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE |
                OFN_ENABLESIZING | (multi ? OFN_ALLOWMULTISELECT : 0u);
    const DWORD rows = static_cast<DWORD>(state.plugIns.size());
    const uint32_t rowFlags = params->dwFlags & (NKFILEDLG_NOCDANDALL | NKFILEDLG_NOPROJECTS);
    // Zero means no usable remembered row. The count is checked too, as the number of file types
    // can differ from the last run.
    DWORD row = s_LastRow >= 1 && s_LastRow <= rows && s_LastRowFlags == rowFlags ? s_LastRow : 0;
    if (params->pszPreferredExtension) {
        // A preferred extension that no row has leaves the remembered row in force.
        if (const int32_t found = OpenDlg_FilterIndexOfExtension(params->pszPreferredExtension, filter.c_str()))
            row = static_cast<DWORD>(found);
    } else if (params->nInitialRow == 1) {
        row = combined > 0 ? static_cast<DWORD>(combined) : 1;
    }
    // Without any other choice the combined row is selected, or the first row when there is none.
    ofn.nFilterIndex = row ? row : static_cast<DWORD>(combined > 0 ? combined : 1);
    ExtCtl_NotifyModal(1, 0);
    const BOOL chosen = GetOpenFileNameW(&ofn);
    // Ends the modal notice before the result is looked at, so that a cancelled dialog ends it
    // too.
    ExtCtl_NotifyModal(0, 0);
    if (!chosen)
        return 1;
    // nFileOffset points at the first file name, and the character before it is a backslash or,
    // with several files, a null. For C:\Media\a.wav the offset is 9 and 8 characters are kept,
    // which is C:\Media in both forms.
    const DWORD cut = ofn.nFileOffset > 0 ? ofn.nFileOffset - 1u : 0u;
    wcsncpy(s_LastFolder, buffer, std::min<DWORD>(cut, MAX_PATH - 1));
    s_LastFolder[std::min<DWORD>(cut, MAX_PATH - 1)] = 0;
    s_LastRow = ofn.nFilterIndex;
    s_LastRowFlags = rowFlags;
    // OpenDlg_AddChosenFiles needs this offset to tell one full path from a folder followed by
    // names.
    params->nFirstNameOffset = ofn.nFileOffset;
    return 0;
}

NKRESULT OpenDlg_AddChosenFiles(tNKLIST** list, const wchar_t* buffer, const NKFILE_DLG_PARAMS* params)
{
    if (!list || !buffer || !params || !buffer[0])
        return NK_E_INVALIDARG;
    const int32_t offset = params->nFirstNameOffset;
    // Several names: the folder, a null, then each name and a null.
    if (offset > 0 && buffer[offset - 1] == 0) {
        std::wstring folder = buffer;
        if (!folder.empty() && folder.back() != L'\\')
            folder += L'\\';
        NKRESULT hr = NK_S_FALSE;
        // The list of names ends with an empty one. The first failure ends the loop and is
        // returned, and names added before it are not taken back here.
        for (const wchar_t* name = buffer + offset; *name; name += wcslen(name) + 1) {
            hr = Cmd_AddToOpenList(list, (folder + name).c_str());
            if (NK_FAILED(hr))
                return hr;
        }
        return hr;
    }
    // A sequence goes into the list as one entry, a meta path that names the first image, the
    // count and the digits. This is reached only with a single file chosen.
    if (params->bSequence && params->nImageCount > 1) {
        tMETADESC desc = {};
        desc.nKind = METAKIND_IMAGESEQ;
        // The payload is the first image's path in braces.
        if (wcslen(buffer) + 3 > METADESC_PAYLOAD_CHARS)
            return NK_E_INVALIDARG;
        swprintf(desc.szPayload, METADESC_PAYLOAD_CHARS, L"{%ls}", buffer);
        desc.nId = 1;
        desc.seq.nCount = params->nImageCount;
        desc.seq.nReserved = params->nDigitCount;
        wchar_t meta[OPENLIST_PATH_CHARS];
        // If the meta path cannot be formatted, control falls through and the chosen image is
        // added as an ordinary file.
        if (MetaPath_Format(&desc, OPENLIST_PATH_CHARS, meta) == NK_S_OK)
            return Cmd_AddToOpenList(list, meta);
    }
    return Cmd_AddToOpenList(list, buffer);
}

NKRESULT OpenDlg_ChooseFiles(HWND owner, const wchar_t* title, uint32_t flags, tNKLIST** list, std::wstring* chosen)
{
    if (!list)
        return NK_E_INVALIDARG;
    std::vector<wchar_t> names(kChosenNamesCapacity, 0);
    NKFILE_DLG_PARAMS params = {};
    params.pszTitle = title;
    params.nCaller = flags & NKFILEDLG_NOPROJECTS ? 15 : 191;
    params.dwFlags = flags | NKFILEDLG_MULTISELECT;
    params.nCapacity = kChosenNamesCapacity;
    NKFILETYPEINFO info = {};
    if (Project_FileOpenDlg(owner, names.data(), &params, &info) != 0)
        return NK_E_CANCELLED;
    if (chosen) {
        *chosen = names.data();
        // With several files names.data() reads only as far as the null after the folder, so the
        // first file name is joined on. The caller then gets one full path in either case.
        const int32_t offset = params.nFirstNameOffset;
        if (offset > 0 && names[offset - 1] == 0)
            *chosen += (chosen->empty() || chosen->back() == L'\\' ? L"" : L"\\") + std::wstring(names.data() + offset);
    }
    CWaitCursor wait;
    return OpenDlg_AddChosenFiles(list, names.data(), &params);
}
