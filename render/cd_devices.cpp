// CD devices: the process-wide device list, the saved burn and extraction devices, the blank disc
// and disc space checks, and the CD Settings page of the Preferences sheet.
#include "render/cd.h"
#include "render/cd_internal.h"
#include "render/render.h"

#include <commctrl.h>
#include <prsht.h>

#include <cstdio>
#include <cstring>

#include "framework/helpers.h"
#include "include/prefs.h"
#include "model/app_state.h"
#include "nkcd.h"
#include "nklang.h"
#include "nklist.h"
#include "nktrackbar.h"
#include "resources/cd_res.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "timeline/window_hooks.h"

namespace {

// Drives are found once by CdDevices_Initialize into a process-wide list, which
// CdDevices_Terminate gives back. A saved choice is three strings and three numbers copied out of
// a list entry, not a position in the list, so it does not depend on the order of a scan. The
// settings page shows the list in a combo box and writes its edits to the working preferences its
// host supplies, while scanning and opening the burner read g_Prefs. The list has to be filled
// before the page loads its controls, because the drive box and then the speed box are built from
// it.
tNKLIST* g_Devices;
// Starts with null pointers, and the forwarders below test their pointer first, so they may be
// called before Cd_SetShellHooks.
tCDSHELLHOOKS g_Hooks;

// The buffer starts zeroed, so the result is an empty string if the load writes nothing.
std::wstring Text(UINT id)
{
    wchar_t buf[512] = {};
    WindowHook_LoadString(id, buf, 512);
    return buf;
}

// The limit of 80 counts the terminator, and the 128-character preference fields have room for it.
// A null source clears the field.
void CopyCut(wchar_t* to, const wchar_t* from)
{
    // A saved string keeps at most 79 characters.
    lstrcpynW(to, from ? from : L"", 80);
}

// The memset clears members that are not assigned below. lstrcpynW cuts at the given size and
// terminates the text, so a long preference string cannot run past its member.
void Load(const wchar_t* s1, const wchar_t* s2, const wchar_t* s3, int a, int b, int c, tPARAMETERS_DEVDES* d)
{
    memset(d, 0, sizeof *d);
    d->nId = a;
    d->nAdapter = b;
    d->nTarget = c;
    lstrcpynW(d->szDevice, s1, 160);
    lstrcpynW(d->szVendor, s2, 80);
    lstrcpynW(d->szProduct, s3, 80);
}

// Only the strings decide, and case counts. The adapter and target numbers are left out, so a
// drive is still recognised after it has been given other numbers.
bool Matches(const tPARAMETERS_DEVDES& d, const wchar_t* s1, const wchar_t* s2, const wchar_t* s3)
{
    return wcscmp(d.szDevice, s1) == 0 && wcscmp(d.szVendor, s2) == 0 && wcscmp(d.szProduct, s3) == 0;
}

// FALSE for every message leaves all handling to the dialog manager, and for WM_INITDIALOG it also
// means no default focus is set.
INT_PTR CALLBACK NoticeProc(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

// The scanning notice: a captionless box over the owner while the drives are searched.
HWND ShowScanNotice(HWND owner)
{
    // Widths are in dialog units: the margin of 7, the text of 172 and another 7 fill the 186 of
    // the header.
    tNKDLGITEM item = {L"STATIC", L"Scanning for CD Devices...", WS_CHILD | WS_VISIBLE, 0, 7, 7, 172, 16, 1001};
    tNKDLGHEADER header = {WS_POPUP | DS_MODALFRAME | DS_SETFONT, 0, 0, 0, 186, 38, nullptr, L"MS Sans Serif", 8};
    DLGTEMPLATE* tmpl = NkCreateDialogTemplate(nullptr, &header, &item, 1);
    if (!tmpl)
        return nullptr;
    HWND notice = NkCreateDialogIndirectParam(nullptr, tmpl, owner, NoticeProc, 0);
    // The template is needed only while the dialog is created, so it is freed before the result is
    // tested and both outcomes release it.
    NkFreeDialogTemplate(tmpl);
    if (!notice)
        return nullptr;
    // The header has no WS_VISIBLE, so the box is moved while still hidden and does not jump on
    // screen.
    Dlg_CenterOverOwner(notice);
    // Shown without activation, so the owner keeps the focus.
    ShowWindow(notice, SW_SHOWNOACTIVATE);
    // Asks for painting at once, because CdDevices_Initialize goes straight on to the search
    // without returning to a message loop.
    UpdateWindow(notice);
    return notice;
}

// Indexed by the extraction optimisation level, 0 to 3. Both arrays must keep the same order and
// length as the trackbar range set in CdSettings_DlgProc and the clamp in ShowOptimisation.
const wchar_t* const kOptNames[] = {L"None", L"Minimal", L"Partial", L"Full"};
const wchar_t* const kOptTexts[] = {
    L"Use this for maximum extraction compatibility. Recommended for very old CD-ROM drives.",
    L"Use this if your CD audio has many gaps or pauses (More than 1 per second.)",
    L"Use this if your CD audio has occasional gaps or glitches.",
    L"Use this if your computer has no problems extracting audio. Recommended for most new CD-ROM drives."};

} // namespace

void Cd_SetShellHooks(const tCDSHELLHOOKS* hooks)
{
    // The table is copied, so the caller's need not stay alive. Null removes all hooks.
    g_Hooks = hooks ? *hooks : tCDSHELLHOOKS{};
}

void CdShell_BeginModalCover()
{
    if (g_Hooks.pfnBeginModalCover)
        g_Hooks.pfnBeginModalCover();
}

void CdShell_EndModalCover()
{
    if (g_Hooks.pfnEndModalCover)
        g_Hooks.pfnEndModalCover();
}

// Without a hook the caller gets NK_E_NOTIMPL, unlike the neighbouring forwarders, which then
// silently do nothing.
NKRESULT CdShell_OpenFile(const wchar_t* path)
{
    return g_Hooks.pfnOpenFile ? g_Hooks.pfnOpenFile(path) : NK_E_NOTIMPL;
}

void CdShell_ShowCdSettings(HWND owner)
{
    if (g_Hooks.pfnShowCdSettings)
        g_Hooks.pfnShowCdSettings(owner);
}

namespace {

// The six preference fields of a saved device choice.
struct tDEVICEFIELDS {
    // Pointers to members let LoadChoice and SaveChoice serve the burner and the extractor with
    // the same code. The array size is part of the type, so these fields must stay 128 characters
    // long in tPREFS.
    wchar_t (tPREFS::*s1)[128];
    wchar_t (tPREFS::*s2)[128];
    wchar_t (tPREFS::*s3)[128];
    int32_t tPREFS::*a;
    int32_t tPREFS::*b;
    int32_t tPREFS::*c;
};
const tDEVICEFIELDS kBurner = {&tPREFS::cdBurnDevice1, &tPREFS::cdBurnDevice2, &tPREFS::cdBurnDevice3,
                               &tPREFS::cdBurnDeviceA, &tPREFS::cdBurnDeviceB, &tPREFS::cdBurnDeviceC};
const tDEVICEFIELDS kExtractor = {&tPREFS::cdExtractDevice1, &tPREFS::cdExtractDevice2, &tPREFS::cdExtractDevice3,
                                  &tPREFS::cdExtractDeviceA, &tPREFS::cdExtractDeviceB, &tPREFS::cdExtractDeviceC};

void LoadChoice(const tPREFS* p, const tDEVICEFIELDS& f, tPARAMETERS_DEVDES* d)
{
    Load(p->*f.s1, p->*f.s2, p->*f.s3, p->*f.a, p->*f.b, p->*f.c, d);
}

// A null description stores "no device" as empty strings and three times -1. CdDevice_OpenBurner
// and CdDevices_ChooseDefaultBurner both recognise an unset choice by those -1 values.
void SaveChoice(tPREFS* p, const tDEVICEFIELDS& f, const tPARAMETERS_DEVDES* d)
{
    CopyCut(p->*f.s1, d ? d->szDevice : L"");
    CopyCut(p->*f.s2, d ? d->szVendor : L"");
    CopyCut(p->*f.s3, d ? d->szProduct : L"");
    p->*f.a = d ? d->nId : -1;
    p->*f.b = d ? d->nAdapter : -1;
    p->*f.c = d ? d->nTarget : -1;
}

} // namespace

void CdDevices_LoadBurner(const tPREFS* p, tPARAMETERS_DEVDES* d)
{
    LoadChoice(p, kBurner, d);
}

void CdDevices_SaveBurner(tPREFS* p, const tPARAMETERS_DEVDES* d)
{
    SaveChoice(p, kBurner, d);
}

void CdDevices_LoadExtractor(const tPREFS* p, tPARAMETERS_DEVDES* d)
{
    LoadChoice(p, kExtractor, d);
}

void CdDevices_SaveExtractor(tPREFS* p, const tPARAMETERS_DEVDES* d)
{
    SaveChoice(p, kExtractor, d);
}

// Returns 1 if the list already exists and 0 after a search, whether or not the search produced a
// list. Without a list g_Devices stays null, so the next call searches again.
int CdDevices_Initialize(HWND owner, uint32_t* doNotWarn)
{
    if (g_Devices)
        return 1;
    HWND notice = ShowScanNotice(owner);
    // The previous cursor is kept and put back at the end.
    HCURSOR cursor = SetCursor(Wnd_SystemCursor(IDC_WAIT));
    uint32_t flags = 0;
    if (g_Prefs.cdSwitch3)
        flags |= 64;
    if (g_Prefs.cdSwitch2)
        flags |= 32;
    if (g_Prefs.cdUseSptiDirect)
        flags |= 8;
    // This switch works the other way round: its bit is set when the preference is off. With
    // cdUseSptiDirect on and the other three off, flags is 8 | 4 = 12.
    if (!g_Prefs.cdUseAspi)
        flags |= 4;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    const int32_t started = NkCdi_Initialize(instance, flags, L"Tovin", 0);
    // The code is a positive number, so it is a notice and not a failure, and the search goes on
    // after the message. doNotWarn is only read here; a null pointer suppresses the message just
    // as a nonzero value does.
    if (started == 0x4E017 && doNotWarn && !*doNotWarn) {
        const int answer = MessageBoxW(owner,
                                       L"You are currently logged on to this computer without system administrator "
                                       L"privileges.  Some features of this program may not be available to you.",
                                       L"Tovin", MB_OK | MB_SYSTEMMODAL);
        (void)answer;
    }
    (void)NkCdx_Initialize(instance, flags, L"Tovin", static_cast<int32_t>(GetUserDefaultLCID()));
    tNKLIST* list = nullptr;
    // The list is adopted only if the call succeeds and also delivers one.
    if (cdr_AutoFindDevices(&list, g_Prefs.cdAutodetectDrives ? 2 : 3) >= 0 && list) {
        g_Devices = list;
        // Fills in g_Prefs only if its burner is unset; a complete saved choice stays as it is.
        CdDevices_ChooseDefaultBurner(&g_Prefs, list);
    }
    // Creating the notice may have failed, and the search runs without it in that case.
    if (notice)
        DestroyWindow(notice);
    SetCursor(cursor);
    return 0;
}

tNKLIST* CdDevices_GetList()
{
    return g_Devices;
}

void CdDevices_Terminate()
{
    if (!g_Devices)
        return;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    NkCdi_Terminate(instance);
    NkCdx_Terminate(instance);
    // Pointers returned by SelectedDevice lead into this list and must not be used after this.
    NkList_Destroy(g_Devices);
    // Cleared so that a second call does nothing and a later CdDevices_Initialize searches anew.
    g_Devices = nullptr;
}

// Returns 1 only if it wrote a choice. The saved burner counts as set when all three numbers
// differ from -1; a single -1 is enough to have it replaced.
int CdDevices_ChooseDefaultBurner(tPREFS* prefs, tNKLIST* devices)
{
    if (!prefs || !devices || (prefs->cdBurnDeviceA != -1 && prefs->cdBurnDeviceB != -1 && prefs->cdBurnDeviceC != -1))
        return 0;
    const auto* d = static_cast<const tCDRDEVICE*>(devices->pItems);
    for (int32_t i = 0; i < devices->nCount; ++i) {
        // The first drive in list order that can write CD-R wins.
        if (d[i].dwCaps & CDRDEV_WRITES_CDR) {
            CdDevices_SaveBurner(prefs, &d[i].des);
            return 1;
        }
    }
    return 0;
}

// The handle is cleared before anything can fail, so a caller may pass it to CdDevice_Close on
// every path. On success the caller owns it and must close it.
NKRESULT CdDevice_OpenBurner(HANDLE* handle)
{
    if (!handle)
        return NK_E_POINTER;
    *handle = nullptr;
    tPARAMETERS_DEVDES d;
    CdDevices_LoadBurner(&g_Prefs, &d);
    // Unset means an empty device string and all three numbers at -1. A device known only by its
    // string, or only by its numbers, is still tried.
    if (!d.szDevice[0] && d.nId == -1 && d.nAdapter == -1 && d.nTarget == -1)
        return NK_E_NOTFOUND;
    return cdr_Open(&d, handle);
}

void CdDevice_Close(HANDLE handle)
{
    if (handle)
        cdr_Close(handle);
}

// The untyped pointer must lead to a whole tPARAMETERS_DEVDES, which is overwritten completely.
void CdExtract_GetDevice(void* description)
{
    CdDevices_LoadExtractor(&g_Prefs, static_cast<tPARAMETERS_DEVDES*>(description));
}

// Asks the drive once and returns without waiting; the repetition is in CdDevice_CheckDiscSpace.
// The last parameter is unused.
NKRESULT CdDevice_WaitForBlankDisc(HANDLE handle, int refuseRewritable, int)
{
    HCURSOR cursor = SetCursor(Wnd_SystemCursor(IDC_WAIT));
    uint8_t info = 0;
    NKRESULT r = NK_E_FAIL;
    // A failed query or an empty drive keeps NK_E_FAIL. With a disc present, a read-only one gives
    // 0x8004E0CA, and so does a rewritable one if refuseRewritable is set; the same rewritable
    // disc gives 0 when it is not.
    if (cdr_GetMediaInfo(handle, &info) >= 0 && (info & CDR_MEDIA_PRESENT))
        r = (info & CDR_MEDIA_READONLY) || (refuseRewritable && (info & CDR_MEDIA_REWRITABLE)) ? static_cast<NKRESULT>(0x8004E0CA) : 0;
    SetCursor(cursor);
    return r;
}

// Both Cancel and a disc that is too small return 0x80004004 (E_ABORT). The user has already seen
// a message by then, so the caller need not show another.
NKRESULT CdDevice_CheckDiscSpace(HWND owner, HANDLE handle, int videoCd, int64_t bytes)
{
    // The drive is asked again after each OK, until it accepts the disc or the user cancels. The
    // first 1 turns rewritable discs away.
    while (NK_FAILED(CdDevice_WaitForBlankDisc(handle, 1, 1))) {
        if (MessageBoxW(owner, Text(IDS_CD_INSERTDISC).c_str(), L"Tovin", MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK)
            return static_cast<NKRESULT>(0x80004004);
    }
    uint32_t sectors = 0;
    // The result is not tested. If the call leaves sectors at 0, room is 0 and any positive size
    // is refused below.
    NkCDGetFreeSpaceData(handle, &sectors, videoCd);
    // Widened before multiplying, since 2097152 sectors of 2048 bytes already exceed 32 bits. For
    // 300000 sectors the room is 614400000 bytes, or 697200000 for a video CD.
    const int64_t room = static_cast<int64_t>(sectors) * (videoCd ? 2324 : 2048);
    // A negative size skips the space check, so such a call only makes sure that a usable disc is
    // in the drive.
    if (bytes < 0)
        return 0;
    // Sizes of 4 GiB and above are refused whatever room the disc reports.
    if (bytes >= (int64_t(1) << 32) || bytes > room) {
        MessageBoxW(owner, Text(IDS_CD_TOOLARGE).c_str(), L"Tovin", MB_OK | MB_ICONSTOP);
        return static_cast<NKRESULT>(0x80004004);
    }
    return 0;
}

void CdDevice_AskToChooseBurner(HWND owner)
{
    if (MessageBoxW(owner, Text(IDS_CD_CHOOSEBURNER).c_str(), L"Tovin", MB_YESNO | MB_ICONQUESTION) == IDYES)
        CdShell_ShowCdSettings(owner);
}

void CdSettings_SelectSpeed(HWND combo, uint32_t rate)
{
    NkCd_SelectSpeed(combo, rate);
}

void CdSettings_FillSpeedList(HWND combo, HANDLE device, uint32_t rate)
{
    NkCd_FillSpeedList(combo, device, rate);
}

namespace {

// State of one settings page, created in WM_INITDIALOG, kept in the window's DWLP_USER and deleted
// in WM_DESTROY. The host is a copy, but its work pointer leads to preferences the page does not
// own.
struct tCDPAGE {
    tCDPAGEHOST host;
    // True while LoadControls sets the controls, so that notifications caused by that are not
    // reported as edits by the user.
    bool loading = false;
};

// Null for messages that arrive before WM_INITDIALOG and after WM_DESTROY, so handlers test it
// before use.
tCDPAGE* PageOf(HWND page)
{
    return reinterpret_cast<tCDPAGE*>(GetWindowLongPtrW(page, DWLP_USER));
}

// Goes by the item data, not the row, because the box leaves out drives that cannot write. Null
// stands for no selection, the "no device" row, or an index outside the list. The entry returned
// belongs to the list.
const tCDRDEVICE* SelectedDevice(HWND combo)
{
    const LRESULT sel = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    const LRESULT i = sel >= 0 ? SendMessageW(combo, CB_GETITEMDATA, sel, 0) : -1;
    tNKLIST* devices = CdDevices_GetList();
    if (i < 0 || !devices || i >= devices->nCount)
        return nullptr;
    return static_cast<const tCDRDEVICE*>(devices->pItems) + i;
}

// The drive is open only while its speeds are read. With no drive, or one that cannot be opened,
// the list is filled for a null device and rate 0.
void RefillSpeeds(HWND drive, HWND speed, const tPREFS* p)
{
    const tCDRDEVICE* d = SelectedDevice(drive);
    HANDLE h = nullptr;
    if (!d || cdr_Open(&d->des, &h) < 0) {
        CdSettings_FillSpeedList(speed, nullptr, 0);
        return;
    }
    CdSettings_FillSpeedList(speed, h, static_cast<uint32_t>(p->cdBurnSpeed));
    cdr_Close(h);
}

void ShowOptimisation(HWND page, int v)
{
    // A stored preference may lie outside the arrays: -1 shows level 0 and 7 shows level 3.
    v = v < 0 ? 0 : v > 3 ? 3 : v;
    SetDlgItemTextW(page, IDC_CDS_OPTNAME, kOptNames[v]);
    SetDlgItemTextW(page, IDC_CDS_OPTTEXT, kOptTexts[v]);
}

void LoadControls(HWND page, tCDPAGE* s)
{
    const tPREFS* p = s->host.work;
    s->loading = true;
    CdSettings_LoadControls(GetDlgItem(page, IDC_CDS_DRIVE), GetDlgItem(page, IDC_CDS_SPEED), p);
    SendDlgItemMessageW(page, IDC_CDS_OPTIMISE, NKTRACK_SETPOS, 1, p->cdExtractOptimisation);
    ShowOptimisation(page, p->cdExtractOptimisation);
    CheckDlgButton(page, IDC_CDS_AUTONAME, p->cdAutonameTracks ? BST_CHECKED : BST_UNCHECKED);
    // These three switches must pair with the same controls as in the BN_CLICKED branch of
    // CdSettings_DlgProc. cdSwitch2 and cdSwitch3 also become flags 32 and 64 of the drive search.
    CheckDlgButton(page, IDC_CDS_REDBOOK, p->cdSwitch1 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page, IDC_CDS_WIDESCSI, p->cdSwitch2 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page, IDC_CDS_SKIPDB, p->cdSwitch3 ? BST_CHECKED : BST_UNCHECKED);
    s->loading = false;
}

void Changed(HWND page, tCDPAGE* s)
{
    if (s->loading)
        return;
    if (s->host.pfnChanged)
        s->host.pfnChanged(page, s->host.context);
}

} // namespace

// The "no device" row comes first and stays selected unless a listed burner matches the saved
// strings. If several match, the last one is selected.
void CdSettings_FillDriveList(HWND combo, const tPREFS* p)
{
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Text(IDS_CD_NODEVICE).c_str()));
    // Item data holds the index in the device list, with -1 for none. With writers at 0 and 2 and
    // a plain reader at 1, the two drive rows carry 0 and 2.
    SendMessageW(combo, CB_SETITEMDATA, at, static_cast<LPARAM>(-1));
    int select = 0;
    tNKLIST* devices = CdDevices_GetList();
    const auto* d = devices ? static_cast<const tCDRDEVICE*>(devices->pItems) : nullptr;
    for (int32_t i = 0; devices && i < devices->nCount; ++i) {
        if (!(d[i].dwCaps & CDRDEV_WRITES_CDR))
            continue;
        wchar_t text[256];
        // A negative adapter means there is no address to show, so the name stands alone;
        // otherwise it is followed by adapter and target, as in "(1,0)".
        if (d[i].des.nAdapter < 0)
            swprintf(text, 256, L"%ls", d[i].szName);
        else
            swprintf(text, 256, L"%ls (%d,%d)", d[i].szName, d[i].des.nAdapter, d[i].des.nTarget);
        at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        SendMessageW(combo, CB_SETITEMDATA, at, i);
        if (Matches(d[i].des, p->cdBurnDevice1, p->cdBurnDevice2, p->cdBurnDevice3))
            select = static_cast<int>(at);
    }
    SendMessageW(combo, CB_SETCURSEL, select, 0);
}

// The drive box has to be filled first, because RefillSpeeds reads its selection.
void CdSettings_LoadControls(HWND drive, HWND speed, const tPREFS* p)
{
    CdSettings_FillDriveList(drive, p);
    RefillSpeeds(drive, speed, p);
}

// The "no device" row clears the saved burner. The saved speed is kept if no speed row is
// selected.
void CdSettings_StoreControls(HWND drive, HWND speed, tPREFS* p)
{
    const tCDRDEVICE* d = SelectedDevice(drive);
    CdDevices_SaveBurner(p, d ? &d->des : nullptr);
    const LRESULT sel = SendMessageW(speed, CB_GETCURSEL, 0, 0);
    if (sel >= 0)
        p->cdBurnSpeed = static_cast<int32_t>(SendMessageW(speed, CB_GETITEMDATA, sel, 0));
}

INT_PTR CALLBACK CdSettings_DlgProc(HWND page, UINT msg, WPARAM wp, LPARAM lp)
{
    tCDPAGE* s = PageOf(page);
    switch (msg) {
    case WM_INITDIALOG: {
        const auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(lp);
        s = new tCDPAGE();
        // Copied, so the caller's structure is needed only during creation. The preferences behind
        // host.work must outlive the page.
        s->host = *reinterpret_cast<const tCDPAGEHOST*>(psp->lParam);
        SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(s));
        // Runs before LoadControls, which fills the drive box from the list. This may show the
        // scanning notice and search the drives on the first visit.
        CdDevices_Initialize(GetParent(page), &s->host.work->doNotWarnNonAdministrativeLogin);
        HWND bar = GetDlgItem(page, IDC_CDS_OPTIMISE);
        SendMessageW(bar, NKTRACK_SETMIN, 0, 0);
        SendMessageW(bar, NKTRACK_SETMAX, 0, 3);
        SendMessageW(bar, NKTRACK_SETDEFAULT, 0, 3);
        LoadControls(page, s);
        return TRUE;
    }
    case WM_DESTROY:
        // Deleting null is harmless if no state was ever attached. The slot is then cleared so
        // that later messages find null instead of a freed pointer.
        delete s;
        SetWindowLongPtrW(page, DWLP_USER, 0);
        return FALSE;
    case WM_HSCROLL:
        // lp holds the handle of the control that scrolled, which tells the trackbar from other
        // scroll sources.
        if (s && reinterpret_cast<HWND>(lp) == GetDlgItem(page, IDC_CDS_OPTIMISE)) {
            int v = static_cast<int>(SendMessageW(reinterpret_cast<HWND>(lp), NKTRACK_GETPOS, 0, 0));
            v = v < 0 ? 0 : v > 3 ? 3 : v;
            s->host.work->cdExtractOptimisation = v;
            ShowOptimisation(page, v);
            Changed(page, s);
            return TRUE;
        }
        return FALSE;
    case WM_COMMAND: {
        if (!s)
            return FALSE;
        tPREFS* p = s->host.work;
        const int id = LOWORD(wp), code = HIWORD(wp);
        if (id == IDC_CDS_DRIVE && code == CBN_SELCHANGE) {
            const tCDRDEVICE* d = SelectedDevice(GetDlgItem(page, IDC_CDS_DRIVE));
            // The new burner is stored before the speeds are refilled, since each drive offers its
            // own speeds.
            CdDevices_SaveBurner(p, d ? &d->des : nullptr);
            RefillSpeeds(GetDlgItem(page, IDC_CDS_DRIVE), GetDlgItem(page, IDC_CDS_SPEED), p);
            Changed(page, s);
            return TRUE;
        }
        if (id == IDC_CDS_SPEED && code == CBN_SELCHANGE) {
            CdSettings_StoreControls(GetDlgItem(page, IDC_CDS_DRIVE), GetDlgItem(page, IDC_CDS_SPEED), p);
            Changed(page, s);
            return TRUE;
        }
        if (code == BN_CLICKED) {
            // Other buttons leave the pointer null and fall through to the check for the defaults
            // button.
            uint32_t* field = id == IDC_CDS_AUTONAME ? &p->cdAutonameTracks
                              : id == IDC_CDS_REDBOOK ? &p->cdSwitch1
                              : id == IDC_CDS_WIDESCSI ? &p->cdSwitch2
                              : id == IDC_CDS_SKIPDB ? &p->cdSwitch3
                                                     : nullptr;
            if (field) {
                *field = IsDlgButtonChecked(page, id) == BST_CHECKED ? 1 : 0;
                Changed(page, s);
                return TRUE;
            }
            if (id == IDC_CDS_DEFAULTALL) {
                // Resets only the settings listed here, in the working copy. The saved extraction
                // device is not among them.
                const tPREFS& d = g_DefaultPrefs;
                memcpy(p->cdBurnDevice1, d.cdBurnDevice1, sizeof p->cdBurnDevice1);
                memcpy(p->cdBurnDevice2, d.cdBurnDevice2, sizeof p->cdBurnDevice2);
                memcpy(p->cdBurnDevice3, d.cdBurnDevice3, sizeof p->cdBurnDevice3);
                p->cdBurnDeviceA = d.cdBurnDeviceA;
                p->cdBurnDeviceB = d.cdBurnDeviceB;
                p->cdBurnDeviceC = d.cdBurnDeviceC;
                p->cdBurnSpeed = d.cdBurnSpeed;
                p->cdAutonameTracks = d.cdAutonameTracks;
                p->cdExtractOptimisation = d.cdExtractOptimisation;
                p->cdSwitch1 = d.cdSwitch1;
                p->cdSwitch2 = d.cdSwitch2;
                p->cdSwitch3 = d.cdSwitch3;
                // Loading suppresses change reports, so the reset has to be reported by the
                // separate call that follows.
                LoadControls(page, s);
                Changed(page, s);
                return TRUE;
            }
        }
        return FALSE;
    }
    case WM_NOTIFY: {
        if (!s)
            return FALSE;
        const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lp);
        // Only notifications of the property sheet itself are handled, not those of controls on
        // the page.
        if (hdr->hwndFrom != GetParent(page))
            return FALSE;
        switch (hdr->code) {
        case PSN_SETACTIVE:
            // Reloaded on every activation, so changes made to the working preferences elsewhere
            // show up.
            LoadControls(page, s);
            // The return value only says that the message was handled; the sheet reads the answer
            // from DWLP_MSGRESULT, where 0 accepts the activation.
            SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
            return TRUE;
        case PSN_APPLY:
            if (s->host.pfnApply)
                s->host.pfnApply(s->host.context);
            // Runs after the host has applied, so the controls show what the preferences hold from
            // then on.
            LoadControls(page, s);
            SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
            return TRUE;
        case PSN_KILLACTIVE:
            SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
            return TRUE;
        }
        return FALSE;
    }
    }
    return FALSE;
}

// Gives 0 and 0 when there is no main track view. Both pointers must be valid.
void CdShell_GetLoopRegion(int64_t* start, int64_t* length)
{
    const tTRACKVIEW* view = g_MainTrackView;
    *start = view ? view->loopStart : 0;
    *length = view ? view->loopLength : 0;
}
