// The CD layer's own dialogs: disc-at-once and track-at-once burning and audio extraction. Each
// shows its window, does the work inside it (pumping messages, so Cancel answers) and reports its
// own errors.
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>

#include <cstdio>
#include <string>
#include <vector>

#include "nk_cdimage.h"
#include "nkcd.h"
#include "nklang.h"

namespace {

// These codes have the high bit set, so as int32_t they are negative and the result tests with < 0
// and >= 0 treat them as failures. Without the cast the literals would be unsigned.
const int32_t kCancelled = static_cast<int32_t>(0x8004E00C);
const int32_t kNoDialog = static_cast<int32_t>(0x8004E00F);
const int32_t kNoDisc = static_cast<int32_t>(0x8004E0CB);
const int32_t kTooLong = static_cast<int32_t>(0x8004E108);

// One set of ids serves all three layouts, and no layout has every control. GetDlgItem gives null
// for an absent one, which FillSpeeds, StoreChoices and EnableWork rely on to skip it.
enum : int {
    IDC_CD_DRIVE = 1001,
    IDC_CD_IMAGE = 1002,
    IDC_CD_BROWSE = 1003,
    IDC_CD_SPEED = 1004,
    IDC_CD_STATUS = 1005,
    IDC_CD_METER = 1006,
    IDC_CD_CLOSEDISC = 1007,
    IDC_CD_LOOPONLY = 1008,
    IDC_CD_INSERT = 1010,
    IDC_CD_TRACKS = 1011,
    IDC_CD_ALL = 1012,
};

enum class Kind { Dao, Tao, Extract };

// State of one open dialog. The exported entry points build it on their stack and set the first
// five fields in this order, so reordering those breaks the brace initialisers. It stays valid
// because the dialog is modal, and DialogProc reaches it through DWLP_USER.
struct tDLGSTATE {
    Kind kind;
    // Points to a tNKDAOXBURN, tNKTAOXBURN or tNKDAEX according to kind. The casts in Burn,
    // Extract and DialogProc depend on the two agreeing.
    void* record;
    tNKLIST* devices;
    // Points into the caller's record, as speed does, so StoreChoices writes the user's choice
    // straight back to the caller.
    tPARAMETERS_DEVDES* device;
    // Null for extraction, which has no speed box.
    uint32_t* speed;
    HWND hwnd = nullptr;
    // True only while Burn is writing. It makes the OK command do nothing and turns Cancel into a
    // request instead of closing the window.
    bool busy = false;
    // Set by Cancel during a burn or by WM_QUIT. Progress hands it to the writer through its
    // return value.
    bool cancel = false;
    // Text filled by the disc-at-once writer. When it is empty, Burn falls back to a message made
    // from the result code.
    wchar_t error[512] = {};
};

const wchar_t* Title(Kind k)
{
    switch (k) {
    case Kind::Dao:
        return L"Burn Audio CD (Disc-at-Once)";
    case Kind::Tao:
        return L"Burn Audio CD (Track-at-Once)";
    default:
        return L"Extract Audio from CD";
    }
}

void Message(HWND owner, const wchar_t* text, UINT icon)
{
    MessageBoxW(owner, text, L"CD", MB_OK | icon);
}

// For burning, drives that cannot write CD-R are left out, so a row in the box is not an index
// into the device list. The real index travels as item data: with a reader at 0 and a writer at 1,
// the writer is row 0 with data 1. If the caller's device is not found, row 0 is selected.
void FillDrives(tDLGSTATE* s)
{
    HWND combo = GetDlgItem(s->hwnd, IDC_CD_DRIVE);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    int select = 0;
    const auto* d = s->devices ? static_cast<const tCDRDEVICE*>(s->devices->pItems) : nullptr;
    for (int32_t i = 0; s->devices && i < s->devices->nCount; ++i) {
        if (s->kind != Kind::Extract && !(d[i].dwCaps & CDRDEV_WRITES_CDR))
            continue;
        const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(d[i].szName));
        SendMessageW(combo, CB_SETITEMDATA, at, i);
        if (s->device && wcscmp(d[i].des.szDevice, s->device->szDevice) == 0)
            select = static_cast<int>(at);
    }
    SendMessageW(combo, CB_SETCURSEL, select, 0);
}

// Maps the selected row back to the device list through its item data. The result points into the
// caller's list and is not to be freed; it is null when nothing is selected, there is no list or
// the index is out of range.
const tCDRDEVICE* SelectedDrive(tDLGSTATE* s)
{
    HWND combo = GetDlgItem(s->hwnd, IDC_CD_DRIVE);
    const LRESULT at = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (at < 0 || !s->devices)
        return nullptr;
    const LRESULT i = SendMessageW(combo, CB_GETITEMDATA, at, 0);
    if (i < 0 || i >= s->devices->nCount)
        return nullptr;
    return static_cast<const tCDRDEVICE*>(s->devices->pItems) + i;
}

// Opens the selected drive just long enough to query its speeds. The row selected afterwards comes
// from the rate stored in the caller's record, not from what the box showed before the refill.
void FillSpeeds(tDLGSTATE* s)
{
    HWND combo = GetDlgItem(s->hwnd, IDC_CD_SPEED);
    if (!combo)
        return;
    const tCDRDEVICE* d = SelectedDrive(s);
    HANDLE h = nullptr;
    // A failed open resets the handle to null, so the list is shown empty and disabled and
    // cdr_Close is not called on it.
    if (!d || cdr_Open(&d->des, &h) < 0)
        h = nullptr;
    NkCd_FillSpeedList(combo, h, s->speed ? *s->speed : 0);
    if (h)
        cdr_Close(h);
}

// Runs only once the user has gone ahead, from Burn after its questions and from Extract after
// queuing, so cancelling before that leaves the caller's drive and speed as they were.
void StoreChoices(tDLGSTATE* s)
{
    if (const tCDRDEVICE* d = SelectedDrive(s))
        if (s->device)
            *s->device = d->des;
    HWND combo = GetDlgItem(s->hwnd, IDC_CD_SPEED);
    if (combo && s->speed) {
        const LRESULT at = SendMessageW(combo, CB_GETCURSEL, 0, 0);
        // With an empty speed list the selection is -1, and the stored rate is kept.
        if (at >= 0)
            *s->speed = static_cast<uint32_t>(SendMessageW(combo, CB_GETITEMDATA, at, 0));
    }
}

void SetStatus(tDLGSTATE* s, const wchar_t* text)
{
    SetDlgItemTextW(s->hwnd, IDC_CD_STATUS, text);
}

// Rebuilds the list from the inserted image's table of contents. Without a disc the list stays
// empty, so Extract finds nothing to work on.
void FillTracks(tDLGSTATE* s)
{
    HWND list = GetDlgItem(s->hwnd, IDC_CD_TRACKS);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    tCDRTOC toc;
    if (!CdImage_IsInserted(&toc)) {
        SetStatus(s, L"No disc. Insert an image to read it as a disc.");
        return;
    }
    // The tracks array is indexed from 0 whatever number the first track has; the limit of 99 is
    // the most tracks a CD can hold.
    for (int i = 0; i <= toc.nLast - toc.nFirst && i < 99; ++i) {
        const tCDRTOCTRACK& t = toc.tracks[i];
        wchar_t text[96];
        // Lengths are in CD frames, 75 to the second and 4500 to the minute. 13577 frames give 3
        // minutes, 181 % 60 = 1 second and 2 frames, shown as 03:01.02. Bit 4 of the control field
        // marks a data track.
        swprintf(text, 96, L"Track %02d\t%02u:%02u.%02u%ls", t.nNumber, t.dwLength / 4500, (t.dwLength / 75) % 60,
                 t.dwLength % 75, (t.dwControl & 4) ? L"  (data)" : L"");
        const LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        // Extract reads this index back to find the track in the table of contents.
        SendMessageW(list, LB_SETITEMDATA, at, i);
    }
    wchar_t status[96];
    swprintf(status, 96, L"%d tracks, %02u:%02u.", toc.nLast - toc.nFirst + 1, toc.dwLeadOut / 4500,
             (toc.dwLeadOut / 75) % 60);
    SetStatus(s, status);
}

// Callback for the writers, which run on the dialog's own thread. During a burn this loop is what
// lets the window repaint and the Cancel button work, so a press takes effect at the writer's next
// call here, when the return value becomes 1.
int32_t NKCALL Progress(void* context, uint32_t done, uint32_t total)
{
    auto* s = static_cast<tDLGSTATE*>(context);
    HWND meter = GetDlgItem(s->hwnd, IDC_CD_METER);
    // A total of 0 would make an empty range, so 1 stands in for it.
    SendMessageW(meter, PBM_SETRANGE32, 0, static_cast<LPARAM>(total ? total : 1));
    SendMessageW(meter, PBM_SETPOS, done, 0);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // The quit message has been removed from the queue here, so it is posted again for the
            // outer message loops to see. The burn is cancelled as well, since the program is
            // ending.
            PostQuitMessage(static_cast<int>(msg.wParam));
            s->cancel = true;
            break;
        }
        // The modal loop is not running while the burn holds the thread, so dialog keys such as
        // Tab and Escape have to be handled here.
        if (!IsDialogMessageW(s->hwnd, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return s->cancel ? 1 : 0;
}

// Locks the controls during a burn. IDCANCEL is deliberately absent from the list: disabling it
// would leave no button to stop the work.
void EnableWork(tDLGSTATE* s, bool enable)
{
    static const int kIds[] = {IDC_CD_DRIVE,  IDC_CD_IMAGE,  IDC_CD_BROWSE, IDC_CD_SPEED, IDC_CD_CLOSEDISC,
                               IDC_CD_LOOPONLY, IDC_CD_INSERT, IDC_CD_TRACKS, IDC_CD_ALL,   IDOK};
    for (int id : kIds)
        if (HWND c = GetDlgItem(s->hwnd, id))
            EnableWindow(c, enable);
}

// The path buffer is both input and output and must hold MAX_PATH characters. Its contents on
// entry are offered as the initial name, so it has to be terminated, if only as an empty string.
// False means no file was chosen.
bool AskPath(HWND owner, wchar_t* path, bool save)
{
    OPENFILENAMEW ofn = {sizeof ofn};
    ofn.hwndOwner = owner;
    // The filter is a list of zero-terminated pairs that ends with an extra zero; the literal's
    // own terminator supplies that last one.
    ofn.lpstrFilter = L"CUE sheets (*.cue)\0*.cue\0All files (*.*)\0*.*\0";
    ofn.lpstrFile = path;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrDefExt = L"cue";
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    return save ? GetSaveFileNameW(&ofn) != 0 : GetOpenFileNameW(&ofn) != 0;
}

// The burn itself: the image path from the box, the work, the result shown.
void Burn(tDLGSTATE* s)
{
    wchar_t path[MAX_PATH] = {};
    GetDlgItemTextW(s->hwnd, IDC_CD_IMAGE, path, MAX_PATH);
    if (!path[0]) {
        Message(s->hwnd, L"Name the image file to write.", MB_ICONEXCLAMATION);
        return;
    }
    // Only disc-at-once asks, because it replaces the whole image, while track-at-once adds to the
    // one at this path. No is the default button, so a stray Enter does not overwrite.
    if (s->kind == Kind::Dao && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES &&
        MessageBoxW(s->hwnd, L"The image file exists already. Replace it?", Title(s->kind),
                    MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    // Must come before the write, because the disc-at-once writer gets the record itself and
    // should see the drive and speed just chosen.
    StoreChoices(s);
    EnableWork(s, false);
    s->busy = true;
    // A request left from an earlier attempt that failed for another reason would otherwise stop
    // this one at its first progress call.
    s->cancel = false;
    SetStatus(s, L"Writing tracks...");
    int32_t r;
    if (s->kind == Kind::Dao) {
        r = NkCd_WriteDaoImage(static_cast<tNKDAOXBURN*>(s->record), path, Progress, s, s->error,
                               sizeof s->error / sizeof s->error[0]);
    } else {
        auto* tao = static_cast<tNKTAOXBURN*>(s->record);
        // An empty project has no source. The result is then set to 0 so that the append call
        // still runs, with a null source, to close the disc. With a source, the loop choice is set
        // before Open, and a failed Open skips the append.
        if (tao->pSource) {
            tao->pSource->lpVtbl->SetUseLoop(tao->pSource, IsDlgButtonChecked(s->hwnd, IDC_CD_LOOPONLY) == BST_CHECKED);
            r = tao->pSource->lpVtbl->Open(tao->pSource);
        } else {
            r = 0;
        }
        if (r >= 0)
            r = NkCd_AppendTaoTrack(tao->pSource, path, IsDlgButtonChecked(s->hwnd, IDC_CD_CLOSEDISC) == BST_CHECKED,
                                    Progress, s);
        if (tao->pSource)
            tao->pSource->lpVtbl->Close(tao->pSource);
    }
    s->busy = false;
    // The image path is recorded only after a complete success, never for a cancelled or failed
    // burn.
    if (r == 0) {
        NkCd_SetImagePath(path);
        EndDialog(s->hwnd, 0);
        return;
    }
    if (r == kCancelled) {
        EndDialog(s->hwnd, kCancelled);
        return;
    }
    // After a failure the window stays open with its controls enabled again, so the user can
    // change something and retry.
    SetStatus(s, L"");
    SendDlgItemMessageW(s->hwnd, IDC_CD_METER, PBM_SETPOS, 0, 0);
    EnableWork(s, true);
    if (s->error[0])
        Message(s->hwnd, s->error, MB_ICONSTOP);
    else
        NkCDUI_CD_ShowErrorBox(s->hwnd, r, nullptr, 1);
    // Cleared so that a later failure without text of its own does not show this one again.
    s->error[0] = 0;
}

// Reads no audio itself. It appends one tNKDAEXITEM per selected track to the caller's list;
// NkDAEX_RipItemToWav later turns such an item into a file.
void Extract(tDLGSTATE* s)
{
    auto* ex = static_cast<tNKDAEX*>(s->record);
    tCDRTOC toc;
    if (!CdImage_IsInserted(&toc)) {
        Message(s->hwnd, L"There is no disc in the drive.", MB_ICONEXCLAMATION);
        return;
    }
    HWND list = GetDlgItem(s->hwnd, IDC_CD_TRACKS);
    const LRESULT count = SendMessageW(list, LB_GETSELCOUNT, 0, 0);
    if (count <= 0) {
        Message(s->hwnd, L"Choose the tracks to extract.", MB_ICONEXCLAMATION);
        return;
    }
    // The count is known to be above zero here, so the buffer has room for every selected row that
    // LB_GETSELITEMS writes.
    std::vector<int> chosen(static_cast<size_t>(count));
    SendMessageW(list, LB_GETSELITEMS, count, reinterpret_cast<LPARAM>(chosen.data()));
    const tCDRDEVICE* d = SelectedDrive(s);
    const uint32_t id = nkcddb_DiscID(&toc);
    for (int at : chosen) {
        const int i = static_cast<int>(SendMessageW(list, LB_GETITEMDATA, at, 0));
        auto* item = static_cast<tNKDAEXITEM*>(GlobalAlloc(GPTR, sizeof(tNKDAEXITEM)));
        if (!item)
            break;
        item->nOptimisation = ex->nOptimisation;
        // Without a selected drive the item gets target 0 and adapter -1.
        item->nTarget = d ? d->des.nTarget : 0;
        item->nAdapter = d ? d->des.nAdapter : -1;
        item->dwStart = toc.tracks[i].dwStart;
        item->dwLength = toc.tracks[i].dwLength;
        // Ties the item to this disc, so that NkDAEX_RipItemToWav can refuse it if another one has
        // been inserted since.
        item->dwDiscId = id;
        item->nTrackIndex = i;
        if (!ex->pItems || NkList_InsertList(ex->pItems, -1, &item, 1) < 0) {
            // The item is freed here only if it did not get into the list; otherwise the list's
            // owner has to release it.
            GlobalFree(item);
            break;
        }
    }
    StoreChoices(s);
    EndDialog(s->hwnd, 0);
}

INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    // Null until WM_INITDIALOG stores the pointer. Windows sends some messages before that one,
    // hence the test under WM_COMMAND.
    auto* s = reinterpret_cast<tDLGSTATE*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG: {
        s = reinterpret_cast<tDLGSTATE*>(lp);
        SetWindowLongPtrW(hwnd, DWLP_USER, lp);
        // Has to be set before the Fill helpers run, since they find their controls through it.
        // FillDrives then comes before FillSpeeds, which needs a selected drive.
        s->hwnd = hwnd;
        SetWindowTextW(hwnd, Title(s->kind));
        FillDrives(s);
        FillSpeeds(s);
        if (s->kind == Kind::Extract) {
            FillTracks(s);
        } else {
            SetDlgItemTextW(hwnd, IDC_CD_IMAGE, CdImage_DefaultPath().c_str());
            if (s->kind == Kind::Tao && !static_cast<tNKTAOXBURN*>(s->record)->pSource)
                SetStatus(s, L"The project is empty: Burn closes the disc.");
        }
        if (HWND owner = GetWindow(hwnd, GW_OWNER)) {
            RECT o, r;
            GetWindowRect(owner, &o);
            GetWindowRect(hwnd, &r);
            // Centres the window on its owner: an owner from 100 to 900 and a dialog 300 wide give
            // 100 + (800 - 300) / 2 = 350.
            SetWindowPos(hwnd, nullptr, o.left + ((o.right - o.left) - (r.right - r.left)) / 2,
                         o.top + ((o.bottom - o.top) - (r.bottom - r.top)) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        }
        return TRUE;
    }
    case WM_COMMAND:
        if (!s)
            break;
        switch (LOWORD(wp)) {
        case IDOK:
            if (!s->busy) {
                if (s->kind == Kind::Extract)
                    Extract(s);
                else
                    Burn(s);
            }
            return TRUE;
        case IDCANCEL:
            // Ending the dialog in the middle of a burn would pull the window from under the
            // writer, so only the flag is set and Burn closes the window once the writer returns.
            // Escape arrives here too.
            if (s->busy)
                s->cancel = true;
            else
                EndDialog(hwnd, kCancelled);
            return TRUE;
        case IDC_CD_DRIVE:
            if (HIWORD(wp) == CBN_SELCHANGE)
                FillSpeeds(s);
            return TRUE;
        case IDC_CD_BROWSE: {
            wchar_t path[MAX_PATH] = {};
            GetDlgItemTextW(hwnd, IDC_CD_IMAGE, path, MAX_PATH);
            if (AskPath(hwnd, path, true))
                SetDlgItemTextW(hwnd, IDC_CD_IMAGE, path);
            return TRUE;
        }
        case IDC_CD_INSERT: {
            wchar_t path[MAX_PATH] = {};
            if (AskPath(hwnd, path, false)) {
                wchar_t why[512] = {};
                // The sheet is read first for the explanation it can leave in why, and the image
                // is inserted only if that succeeds. FillTracks runs either way, so the list
                // matches whatever is inserted now.
                if (NkCd_ReadCueSheet(path, nullptr, why, 512) < 0 || NkCd_InsertImage(path) < 0)
                    Message(hwnd, why[0] ? why : L"The image cannot be read.", MB_ICONSTOP);
                FillTracks(s);
            }
            return TRUE;
        }
        case IDC_CD_ALL:
            // Index -1 applies the selection to all rows.
            SendDlgItemMessageW(hwnd, IDC_CD_TRACKS, LB_SETSEL, TRUE, -1);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// Lays out the controls from top to bottom in dialog units, with y as the next free row, and uses
// the final y as the window height. Disc-at-once goes 25, 43, 61, 72, 88 and ends at 108. A new
// row must advance y, or the following ones overlap it.
INT_PTR RunDialog(HWND owner, tDLGSTATE* s)
{
    std::vector<tNKDLGITEM> items;
    const DWORD child = WS_CHILD | WS_VISIBLE;
    // Item order is the tab order, and a label's access key moves to the control after it, so each
    // label must directly precede its box.
    items.push_back({L"STATIC", L"&Drive:", child, 0, 7, 9, 50, 8, 0xFFFF});
    items.push_back({L"COMBOBOX", nullptr, child | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 60, 7, 190, 100,
                     IDC_CD_DRIVE});
    short y = 25;
    if (s->kind == Kind::Extract) {
        items.push_back({L"BUTTON", L"&Insert Image...", child | WS_TABSTOP, 0, 60, y, 70, 14, IDC_CD_INSERT});
        items.push_back({L"BUTTON", L"Select &All", child | WS_TABSTOP, 0, 135, y, 55, 14, IDC_CD_ALL});
        y += 18;
        items.push_back({L"LISTBOX", nullptr,
                         child | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_EXTENDEDSEL | LBS_USETABSTOPS | LBS_NOTIFY,
                         0, 7, y, 243, 80, IDC_CD_TRACKS});
        y += 84;
    } else {
        items.push_back({L"STATIC", L"&Image file:", child, 0, 7, static_cast<short>(y + 2), 50, 8, 0xFFFF});
        items.push_back({L"EDIT", nullptr, child | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 60, y, 140, 12,
                         IDC_CD_IMAGE});
        items.push_back({L"BUTTON", L"B&rowse...", child | WS_TABSTOP, 0, 205, static_cast<short>(y - 1), 45, 14,
                         IDC_CD_BROWSE});
        y += 18;
        items.push_back({L"STATIC", L"&Speed:", child, 0, 7, static_cast<short>(y + 2), 50, 8, 0xFFFF});
        items.push_back({L"COMBOBOX", nullptr, child | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 60, y, 80, 100,
                         IDC_CD_SPEED});
        y += 18;
        if (s->kind == Kind::Tao) {
            items.push_back({L"BUTTON", L"&Close the disc after this track", child | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 7,
                             y, 150, 10, IDC_CD_CLOSEDISC});
            items.push_back({L"BUTTON", L"Burn &loop region only", child | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 160, y, 90,
                             10, IDC_CD_LOOPONLY});
            y += 14;
        }
    }
    items.push_back({L"STATIC", L"", child | SS_NOPREFIX, 0, 7, y, 243, 9, IDC_CD_STATUS});
    y += 11;
    items.push_back({L"msctls_progress32", nullptr, child | WS_BORDER, 0, 7, y, 243, 10, IDC_CD_METER});
    y += 16;
    items.push_back({L"BUTTON", s->kind == Kind::Extract ? L"E&xtract" : L"&Burn", child | WS_TABSTOP | BS_DEFPUSHBUTTON,
                     0, 146, y, 50, 14, IDOK});
    items.push_back({L"BUTTON", L"Cancel", child | WS_TABSTOP, 0, 200, y, 50, 14, IDCANCEL});
    y += 20;
    tNKDLGHEADER header = {DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT, 0, 0, 0, 257, y,
                           Title(s->kind), nullptr, 8};
    DLGTEMPLATE* tmpl = NkCreateDialogTemplate(nullptr, &header, items.data(), static_cast<int32_t>(items.size()));
    if (!tmpl)
        return kNoDialog;
    // The progress bar's class must be registered before the dialog is created, because a template
    // naming an unknown class makes creation fail.
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&icc);
    const INT_PTR r = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), tmpl, owner, DialogProc,
                                              reinterpret_cast<LPARAM>(s));
    // The call above returns only when the window has closed, so the template is no longer in use.
    NkFreeDialogTemplate(tmpl);
    return r < 0 ? kNoDialog : r;
}

} // namespace

// Selects the entry whose item data equals the rate exactly, or else the last entry. On an empty
// box n - 1 is -1, which simply clears the selection.
NKAPI void NKCALL NkCd_SelectSpeed(HWND combo, uint32_t rate)
{
    const LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i)
        if (static_cast<uint32_t>(SendMessageW(combo, CB_GETITEMDATA, i, 0)) == rate) {
            SendMessageW(combo, CB_SETCURSEL, i, 0);
            return;
        }
    SendMessageW(combo, CB_SETCURSEL, n - 1, 0);
}

// Fills the box with the device's write speeds, at most 32. A null device leaves it empty and
// disabled; if the capabilities cannot be read it is empty too.
NKAPI void NKCALL NkCd_FillSpeedList(HWND combo, HANDLE device, uint32_t rate)
{
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    EnableWindow(combo, device != nullptr);
    cdrcaps_tag caps = {};
    caps.cbSize = sizeof caps;
    if (!device || cdr_GetDeviceCaps(device, &caps) < 0)
        return;
    for (int i = 0; i < caps.nWriteSpeeds && i < 32; ++i) {
        wchar_t t[32];
        swprintf(t, 32, L"%.1fx", cdr_DataRateToSpeedIndex(caps.dwMaxRate, caps.adwWriteRates[i]));
        const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
        // The label is rounded to one decimal, so the raw rate is kept as item data for
        // NkCd_SelectSpeed and StoreChoices to use.
        SendMessageW(combo, CB_SETITEMDATA, at, caps.adwWriteRates[i]);
    }
    NkCd_SelectSpeed(combo, rate);
}

// Needs a source as well as a record, unlike the track-at-once dialog. The error returned is the
// standard E_INVALIDARG value.
NKAPI int32_t NKCALL NkDAOX_Dialog(HWND owner, tNKDAOXBURN* burn)
{
    if (!burn || !burn->pSource)
        return static_cast<int32_t>(0x80070057);
    tDLGSTATE s{Kind::Dao, burn, burn->pDevices, &burn->device, &burn->dwSpeed};
    return static_cast<int32_t>(RunDialog(owner, &s));
}

// A null pSource is accepted here: it means closing the disc without adding a track.
NKAPI int32_t NKCALL NkTAOX_Dialog(HWND owner, tNKTAOXBURN* burn)
{
    if (!burn)
        return static_cast<int32_t>(0x80070057);
    tDLGSTATE s{Kind::Tao, burn, burn->pDevices, &burn->device, &burn->dwSpeed};
    return static_cast<int32_t>(RunDialog(owner, &s));
}

NKAPI int32_t NKCALL NkDAEX_Dialog(HWND owner, tNKDAEX* extract)
{
    if (!extract)
        return static_cast<int32_t>(0x80070057);
    tDLGSTATE s{Kind::Extract, extract, extract->pDevices, &extract->device, nullptr};
    return static_cast<int32_t>(RunDialog(owner, &s));
}

// Builds a file name that is not yet taken; it creates nothing. Index 4 in folder D:\Rip gives
// D:\Rip\Track 05.wav, then Track 05 (2).wav if that exists, with numbers up to 999. A null or
// empty folder gives a name relative to the current directory.
NKAPI int32_t NKCALL NkDAEX_AutoName(const tNKDAEXITEM* item, const wchar_t* folder, void*, wchar_t* path, int32_t chars)
{
    if (!item || !path || chars <= 0)
        return static_cast<int32_t>(0x80070057);
    std::wstring base = folder && *folder ? folder : L"";
    if (!base.empty() && base.back() != L'\\')
        base += L'\\';
    wchar_t name[64];
    swprintf(name, 64, L"Track %02d", item->nTrackIndex + 1);
    std::wstring p = base + name + L".wav";
    for (int n = 2; GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES && n < 1000; ++n)
        p = base + name + L" (" + std::to_wstring(n) + L").wav";
    // The size excludes the terminating zero, so equality is already too long: Track 05.wav has 12
    // characters and needs chars to be at least 13. The caller's buffer is untouched in that case.
    if (static_cast<int32_t>(p.size()) >= chars)
        return static_cast<int32_t>(0x8004E00D);
    lstrcpynW(path, p.c_str(), chars);
    return 0;
}

// Extracts one queued item. A disc id of 0 in the item skips the check that the disc is still the
// same one.
NKAPI int32_t NKCALL NkDAEX_RipItemToWav(HWND, tNKLIST*, const tNKDAEXITEM* item, const wchar_t* path, int32_t,
                                         const void* toc)
{
    if (!item || !path || !*path)
        return static_cast<int32_t>(0x80070057);
    tCDRTOC inserted;
    if (!CdImage_IsInserted(&inserted))
        return kNoDisc;
    // The disc must still be the one the track was chosen from.
    if (item->dwDiscId && nkcddb_DiscID(&inserted) != item->dwDiscId)
        return kNoDisc;
    // A table of contents passed by the caller takes precedence over the inserted disc's, but the
    // checks above are always made against the inserted disc.
    return NkCd_ExtractTrack(toc ? static_cast<const tCDRTOC*>(toc) : &inserted, nullptr, item->nTrackIndex, path,
                             nullptr, nullptr);
}

// Success and cancellation show nothing, so a caller can pass a result on without testing it
// first. The return value is always 0.
NKAPI int32_t NKCALL NkCDUI_CD_ShowErrorBox(HWND owner, int32_t result, HANDLE, int32_t)
{
    if (result >= 0 || result == kCancelled)
        return 0;
    const wchar_t* text = L"The disc could not be written.";
    // Declared outside the switch because text may point into it until the message box has closed.
    wchar_t buf[128];
    switch (result) {
    case kTooLong:
        text = L"The CD layout does not fit on the disc.";
        break;
    case kNoDisc:
        text = L"There is no disc in the drive.";
        break;
    case static_cast<int32_t>(0x8004E0CA):
        text = L"The disc in the drive is not writable (it is closed or full).";
        break;
    // Keeps the general text set above, without showing a code.
    case static_cast<int32_t>(0x8004E009):
        break;
    default:
        swprintf(buf, 128, L"The burn failed (error 0x%08X).", static_cast<unsigned>(result));
        text = buf;
    }
    MessageBoxW(owner, text, L"CD", MB_OK | MB_ICONSTOP);
    return 0;
}
