// The Preferences sheet's External Control page: the driver, its device, ports and MIDI setup.
#include "shell/preferences_internal.h"

#include "resources/prefs_res.h"
#include "shell/mainframe_glue.h"
#include "nkprintf.h"
#include "transport/extctl.h"
#include "transport/transport.h"

namespace {

// ---- External Control ----

// What the page keeps while it exists (one sheet at a time).
struct tEXTCTLPAGE {
    // Set when control was active as the page opened. WM_DESTROY turns control back on only in
    // that case, so a user who had it off finds it off afterwards.
    bool wasEnabled = false;
    // The answer of ExtCtl_CanControl when the page opened. While false, the driver combo, the
    // device list and the Add button stay disabled.
    bool available = false;
    // Raised when a slot is added or removed, or by Default All. PSN_APPLY reassigns the drivers
    // only when it is set, and then clears it.
    bool devicesChanged = false;
    tPREFS* snapshotFields = nullptr;
    std::vector<tEXTCTLDRIVERDESC> drivers;   // the drop-down list's, in its order
};
tEXTCTLPAGE s_ExtPage;

// Rebuilds the combo and s_ExtPage.drivers together, so a combo index is also an index into the
// vector; the Add button relies on this. It has to run again after any change to the slots,
// because a held single-device driver drops out and a released one comes back.
void ExtFillDrivers(HWND page)
{
    HWND combo = GetDlgItem(page, IDC_PREF_EXTDRIVERS);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    s_ExtPage.drivers.clear();
    for (int32_t i = 0; i < ExtCtl_GetDriverCount(); ++i) {
        const tEXTCTLDRIVERDESC* d = ExtCtl_GetDriver(i);
        // The flag test sits in the loop condition, so a driver without bit 0x10000 is never
        // compared with the slots and can be added several times.
        bool held = false;
        // A driver of one device only is offered while no slot holds it.
        for (int32_t n = 0; (d->dwFlags & 0x10000) && n < ExtCtl_GetDeviceCount(); ++n)
            held = held || ExtCtl_GetDevice(n)->desc.clsid == d->clsid;
        if (held)
            continue;
        s_ExtPage.drivers.push_back(*d);
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(d->szName));
    }
    // The placeholder row has no entry in the vector. Its index 0 is not below the size 0, so the
    // Add handler turns it down.
    if (s_ExtPage.drivers.empty())
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(PrefPage_LoadText(IDS_PREF_NONE).c_str()));
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    EnableWindow(combo, s_ExtPage.available && !s_ExtPage.drivers.empty());
}

// Rebuilds the list in slot order, so a row number is also the slot number that ConfigureDriver
// and RemoveDevice are given. The Add button's state depends on s_ExtPage.drivers, so
// ExtFillDrivers goes first wherever slots have been added or removed.
void ExtFillDevices(HWND page)
{
    HWND list = GetDlgItem(page, IDC_PREF_EXTDEVICES);
    ListView_DeleteAllItems(list);
    IExtControlHost* host = ExtCtl_GetHost();
    for (int32_t n = 0; n < ExtCtl_GetDeviceCount(); ++n) {
        const tEXTCTLDEVICE* d = ExtCtl_GetDevice(n);
        LVITEMW item = {};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = n;
        item.pszText = const_cast<wchar_t*>(d->desc.szName);
        item.lParam = reinterpret_cast<LPARAM>(d);
        const int row = ListView_InsertItem(list, &item);
        wchar_t text[260];
        // Without a host, or when it does not return S_OK, the column stays blank; the device is
        // listed all the same.
        if (host && host->GetDeviceTemplateText(d, text, 260) == S_OK)
            ListView_SetItemText(list, row, 1, text);
        if (host && host->GetDeviceStatusText(d, text, 260) == S_OK)
            ListView_SetItemText(list, row, 2, text);
    }
    // The widths are measured once the texts are in. With this value the last column also takes up
    // the width that is left.
    for (int c = 0; c < 3; ++c)
        ListView_SetColumnWidth(list, c, LVSCW_AUTOSIZE_USEHEADER);
    EnableWindow(list, s_ExtPage.available && ExtCtl_GetDeviceCount() > 0);
    EnableWindow(GetDlgItem(page, IDC_PREF_EXTADD),
                 s_ExtPage.available && ExtCtl_GetDeviceCount() < 6 && !s_ExtPage.drivers.empty());
}

// A surface port: the available ports of its direction, as the Sync page lists them. A port named
// in the set-up that is not available now stays chosen under its name.
void ExtFillPort(HWND page, tPREFSHEETCTX* ctx, int id, int output, const wchar_t* stored)
{
    HWND combo = GetDlgItem(page, id);
    int port = -1;
    int select = PrefPage_FillAvailablePorts(combo, ctx, output, stored, &port);
    // Row 0 is "(None)", so a result of 0 together with a stored name means that no available port
    // carries that name.
    if (!select && stored[0]) {
        select = static_cast<int>(SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(stored)));
        // Real ports have an item number of 0 or more. The -2 tells ExtChosenPort to take the name
        // from the row's text, and keeps the selection handler from using it as a port index.
        SendMessageW(combo, CB_SETITEMDATA, select, static_cast<LPARAM>(-2));
    }
    SendMessageW(combo, CB_SETCURSEL, select, 0);
}

// Fills the port combos and the map text from the set-up ExtCtlMidi holds, not from the working
// copy. A new set-up must therefore be given to ExtCtlMidi_SetSetup before this is called.
void ExtShowSetup(HWND page, tPREFSHEETCTX* ctx)
{
    // Setting the map text sends EN_CHANGE just as typing does, so the flag marks this as the
    // page's own fill. The earlier value is put back rather than false, so a caller that had
    // already raised the flag keeps it raised.
    const bool was = ctx->initialising;
    ctx->initialising = true;
    tEXTCTLMIDISETUP setup;
    ExtCtlMidi_GetSetup(&setup);
    ExtFillPort(page, ctx, IDC_PREF_EXTMIDIIN, 0, setup.szInput);
    ExtFillPort(page, ctx, IDC_PREF_EXTMIDIOUT, 1, setup.szOutput);
    std::wstring map;
    for (int32_t i = 0; i < setup.nRows; ++i) {
        wchar_t line[128];
        ExtCtlMidi_FormatRow(&setup.aRows[i], line, 128);
        map += line;
        map += L"\r\n";
    }
    SetDlgItemTextW(page, IDC_PREF_EXTMIDIMAP, map.c_str());
    ctx->initialising = was;
}

// The name of the port a surface combo has chosen; empty for "(None)".
void ExtChosenPort(HWND page, int id, int output, wchar_t* name, int capacity)
{
    name[0] = 0;
    HWND combo = GetDlgItem(page, id);
    const LRESULT sel = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    // This covers both no selection (-1) and "(None)" at row 0; the name stays empty.
    if (sel <= 0)
        return;
    const LRESULT port = SendMessageW(combo, CB_GETITEMDATA, sel, 0);
    // A real port is looked up by its number. If the lookup fails, the name stays empty, as it
    // does for "(None)".
    if (port >= 0) {
        wchar_t full[kSyncNameChars];
        if (PrefPage_MidiPort(output, static_cast<int>(port), full, kSyncNameChars))
            wcsncpy(name, full, capacity - 1);
    } else if (SendMessageW(combo, CB_GETLBTEXTLEN, sel, 0) < capacity) {
        // The length reported leaves out the terminator, so it must be below the capacity: with 64
        // characters of room, a name of 63 is copied and one of 64 leaves the result empty.
        SendMessageW(combo, CB_GETLBTEXT, sel, reinterpret_cast<LPARAM>(name));
    }
    // wcsncpy writes no terminator when the source fills the space it was given, so the last
    // character is always set here.
    name[capacity - 1] = 0;
}

// The surface's set-up from the page; false (and the line's number) when a map line is not understood.
bool ExtReadSetup(HWND page, tEXTCTLMIDISETUP* setup, int* badLine, std::wstring* badText)
{
    *setup = {};
    ExtChosenPort(page, IDC_PREF_EXTMIDIIN, 0, setup->szInput, 64);
    ExtChosenPort(page, IDC_PREF_EXTMIDIOUT, 1, setup->szOutput, 64);
    HWND edit = GetDlgItem(page, IDC_PREF_EXTMIDIMAP);
    // One character more than the reported length, for the terminator GetWindowTextW writes. The
    // resize below then cuts the string at the first null, so the scan sees the text alone.
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
    GetWindowTextW(edit, text.data(), static_cast<int>(text.size()));
    text.resize(wcslen(text.c_str()));
    int line = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of(L"\r\n", at);
        if (end == std::wstring::npos)
            end = text.size();
        const std::wstring one = text.substr(at, end - at);
        ++line;
        // One line break: CR LF, or a CR or LF alone; an empty line between counts as a line.
        at = end;
        if (at < text.size() && text[at] == L'\r')
            ++at;
        if (at < text.size() && text[at] == L'\n')
            ++at;
        if (one.find_first_not_of(L" \t") == std::wstring::npos)
            continue;
        // The row count is tested first, so ParseRow never gets a place past the 64th entry. A
        // 65th line with content is refused in the same way as one that cannot be parsed. The
        // count rises only after a row is accepted.
        if (setup->nRows >= 64 || !ExtCtlMidi_ParseRow(one.c_str(), &setup->aRows[setup->nRows])) {
            *badLine = line;
            *badText = one;
            return false;
        }
        ++setup->nRows;
    }
    return true;
}

} // namespace

// The check boxes write to the working copy at once, and adding or removing a device changes the
// slots at once and then records them there. The port names and the map stay in their controls
// until PSN_APPLY reads them.
INT_PTR CALLBACK ExtCtlPage_DlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tPREFSHEETCTX* ctx = PrefPage_CtxOf(page);
    switch (msg) {
    case WM_INITDIALOG: {
        // PrefPage_CtxOf ran before the page had been given its context, so the pointer is taken
        // again from the adoption.
        ctx = PrefPage_Adopt(page, reinterpret_cast<const PROPSHEETPAGEW*>(lParam));
        s_ExtPage = tEXTCTLPAGE();
        s_ExtPage.available = ExtCtl_CanControl() != 0;
        // Drivers hear nothing while their settings change.
        s_ExtPage.wasEnabled = ExtCtl_IsActive() != 0;
        if (s_ExtPage.wasEnabled)
            ExtCtl_Enable(0);
        CheckDlgButton(page, IDC_PREF_EXTSMOOTH, ctx->work->smoothAutomation ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(page, IDC_PREF_EXTDEFAULTS,
                       ctx->work->resetControlsOnAutomationOff ? BST_CHECKED : BST_UNCHECKED);
        if (!s_ExtPage.available)
            SetDlgItemTextW(page, IDC_PREF_EXTLISTLABEL, PrefPage_LoadText(IDS_PREF_EXTHELDELSEWHERE).c_str());
        HWND list = GetDlgItem(page, IDC_PREF_EXTDEVICES);
        ListView_SetExtendedListViewStyle(list, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
        const UINT heads[] = {IDS_PREF_EXTCOLDEVICE, IDS_PREF_EXTCOLTEMPLATE, IDS_PREF_EXTCOLSTATUS};
        for (int c = 0; c < 3; ++c) {
            const std::wstring head = PrefPage_LoadText(heads[c]);
            LVCOLUMNW col = {};
            col.mask = LVCF_TEXT | LVCF_WIDTH;
            col.cx = 80;
            col.pszText = const_cast<wchar_t*>(head.c_str());
            ListView_InsertColumn(list, c, &col);
        }
        // Drivers come before devices, because the device fill reads the driver list to decide on
        // the Add button.
        ExtFillDrivers(page);
        ExtFillDevices(page);
        ExtShowSetup(page, ctx);
        return TRUE;
    }
    case WM_COMMAND: {
        if (!ctx)
            return FALSE;
        const int id = LOWORD(wParam);
        if ((id == IDC_PREF_EXTSMOOTH || id == IDC_PREF_EXTDEFAULTS) && HIWORD(wParam) == BN_CLICKED) {
            // The reference picks the field that belongs to the clicked box, so both boxes share
            // one store.
            uint32_t& field = id == IDC_PREF_EXTSMOOTH ? ctx->work->smoothAutomation
                                                       : ctx->work->resetControlsOnAutomationOff;
            field = IsDlgButtonChecked(page, id) == BST_CHECKED ? 1u : 0u;
            PrefPage_MarkChanged(page, ctx, 0);
            return TRUE;
        }
        if (id == IDC_PREF_EXTMIDIMAP && HIWORD(wParam) == EN_CHANGE) {
            // The map is not parsed while it is being typed, since a half-written line would be
            // refused; that waits for leaving the page or applying.
            PrefPage_MarkChanged(page, ctx, 0);
            return TRUE;
        }
        if ((id == IDC_PREF_EXTMIDIIN || id == IDC_PREF_EXTMIDIOUT) && HIWORD(wParam) == CBN_SELCHANGE) {
            // A port chosen here becomes available, as one chosen on the Sync page does.
            const int output = id == IDC_PREF_EXTMIDIOUT ? 1 : 0;
            HWND combo = GetDlgItem(page, id);
            const LRESULT sel = SendMessageW(combo, CB_GETCURSEL, 0, 0);
            const LRESULT port = sel > 0 ? SendMessageW(combo, CB_GETITEMDATA, sel, 0) : -1;
            // "(None)" gives -1 and a name kept without its port gives -2, so neither reaches the
            // flags. The upper limit is the size of the flag row. Choosing output port 5 while it
            // is off sets midiFlags[1][5] and portsChanged; a port already on changes neither.
            if (port >= 0 && port < 128 && !ctx->midiFlags[output][port]) {
                ctx->midiFlags[output][port] = 1;
                ctx->portsChanged = true;
            }
            PrefPage_MarkChanged(page, ctx, 0);
            return TRUE;
        }
        if (id == IDC_PREF_EXTADD && HIWORD(wParam) == BN_CLICKED) {
            const LRESULT sel = SendDlgItemMessageW(page, IDC_PREF_EXTDRIVERS, CB_GETCURSEL, 0, 0);
            if (sel < 0 || sel >= static_cast<LRESULT>(s_ExtPage.drivers.size()) || ExtCtl_GetDeviceCount() >= 6)
                return TRUE;
            // The present count is the index of the first slot after the used ones, so a new
            // device goes to the end: with two devices it is put in slot 2.
            if (ExtCtl_AssignSlot(ExtCtl_GetDeviceCount(), s_ExtPage.drivers[sel].clsid) == S_OK) {
                ExtCtl_WriteSlotFields(ctx->work);
                s_ExtPage.devicesChanged = true;
                PrefPage_MarkChanged(page, ctx, 0);
            }
            // Both lists are filled again even when the assignment did not succeed, so they show
            // what the slots really hold.
            ExtFillDrivers(page);
            ExtFillDevices(page);
            return TRUE;
        }
        if (id == IDC_PREF_EXTDEFAULTALL && HIWORD(wParam) == BN_CLICKED) {
            while (ExtCtl_GetDeviceCount() > 0)
                (void)ExtCtl_GetHost()->RemoveDevice(0);
            // Written after the slots are emptied, so the working copy records that no devices are
            // left.
            ExtCtl_WriteSlotFields(ctx->work);
            ctx->work->smoothAutomation = 1;
            ctx->work->resetControlsOnAutomationOff = 1;
            CheckDlgButton(page, IDC_PREF_EXTSMOOTH, BST_CHECKED);
            CheckDlgButton(page, IDC_PREF_EXTDEFAULTS, BST_CHECKED);
            tEXTCTLMIDISETUP setup;
            // The defaults must be in place before ExtShowSetup, which reads the set-up back from
            // ExtCtlMidi to fill the controls.
            ExtCtlMidi_DefaultSetup(&setup);
            (void)ExtCtlMidi_SetSetup(&setup);
            ExtShowSetup(page, ctx);
            s_ExtPage.devicesChanged = true;
            PrefPage_MarkChanged(page, ctx, 0);
            ExtFillDrivers(page);
            ExtFillDevices(page);
            return TRUE;
        }
        return FALSE;
    }
    case WM_CONTEXTMENU: {
        HWND list = GetDlgItem(page, IDC_PREF_EXTDEVICES);
        if (!ctx || reinterpret_cast<HWND>(wParam) != list)
            return FALSE;
        const int row = ListView_GetNextItem(list, -1, LVNI_SELECTED);
        // The click may have come with no row selected; there is nothing to act on, and the
        // message still counts as handled.
        if (row < 0 || row >= ExtCtl_GetDeviceCount())
            return TRUE;
        HMENU menu = CreatePopupMenu();
        AppendMenuW(menu, MF_STRING, 100, PrefPage_LoadText(IDS_PREF_EXTCONFIGURE).c_str());
        SetMenuDefaultItem(menu, 100, FALSE);
        AppendMenuW(menu, MF_STRING, 101, PrefPage_LoadText(IDS_PREF_EXTREMOVE).c_str());
        // The coordinates are cast through short to keep their sign, as screen positions can be
        // negative on a monitor left of or above the main one.
        POINT at = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        // TPM_RETURNCMD hands back the chosen item's number instead of posting WM_COMMAND. It is 0
        // when the menu is dismissed, and then neither branch below runs.
        const int cmd = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, page, nullptr);
        DestroyMenu(menu);
        if (cmd == 100 && ExtCtl_ConfigureDriver(page, row) == S_OK) {
            ExtFillDrivers(page);
            ExtFillDevices(page);
        }
        if (cmd == 101 && ExtCtl_GetHost()->RemoveDevice(row) == S_OK) {
            ExtCtl_WriteSlotFields(ctx->work);
            s_ExtPage.devicesChanged = true;
            PrefPage_MarkChanged(page, ctx, 0);
            ExtFillDrivers(page);
            ExtFillDevices(page);
        }
        return TRUE;
    }
    case WM_NOTIFY: {
        if (!ctx)
            return FALSE;
        const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr->idFrom == IDC_PREF_EXTDEVICES && hdr->code == NM_DBLCLK) {
            // A double click sets the device up; its texts may change with it.
            const int row = reinterpret_cast<const NMITEMACTIVATE*>(lParam)->iItem;
            // A double click on the empty part of the list has the row -1.
            if (row >= 0 && row < ExtCtl_GetDeviceCount() && ExtCtl_ConfigureDriver(page, row) == S_OK) {
                ExtFillDevices(page);
                // The refill deleted every row and the selection with it, so the device that was
                // set up is selected again.
                ListView_SetItemState(GetDlgItem(page, IDC_PREF_EXTDEVICES), row, LVIS_SELECTED | LVIS_FOCUSED,
                                      LVIS_SELECTED | LVIS_FOCUSED);
                ExtFillDrivers(page);
            }
            return TRUE;
        }
        if (hdr->hwndFrom != GetParent(page))
            return FALSE;
        switch (hdr->code) {
        case PSN_SETACTIVE:
            // Template and status texts are asked for again each time the page comes up, since
            // they may have changed while another page was shown.
            ExtFillDevices(page);
            SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
            return TRUE;
        case PSN_KILLACTIVE: {
            // A map that is not understood keeps the page up with the line named.
            tEXTCTLMIDISETUP setup;
            int line = 0;
            std::wstring bad;
            // The parsed set-up is only a check here and is dropped; PSN_APPLY reads the controls
            // again and stores it.
            if (!ExtReadSetup(page, &setup, &line, &bad)) {
                wchar_t text[400];
                NkPrintFN(text, 400, PrefPage_LoadText(IDS_PREF_EXTBADMAP).c_str(), line, bad.c_str());
                Frame_ErrorBox(page, MB_ICONEXCLAMATION, 0, NK_E_INVALIDARG, text, 0);
                SetWindowLongPtrW(page, DWLP_MSGRESULT, TRUE);
                return TRUE;
            }
            SetWindowLongPtrW(page, DWLP_MSGRESULT, FALSE);
            return TRUE;
        }
        case PSN_APPLY: {
            tEXTCTLMIDISETUP setup;
            int line = 0;
            std::wstring bad;
            // Parsing comes before anything is stored, so a refused map leaves the set-up, the
            // ports and the preferences as they were, and the sheet stays open on its page.
            if (!ExtReadSetup(page, &setup, &line, &bad)) {
                SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_INVALID_NOCHANGEPAGE);
                return TRUE;
            }
            (void)ExtCtlMidi_SetSetup(&setup);
            // The ports chosen for the surface are switched on with the others.
            PrefPage_MidiApplyPorts(ctx);
            // The preferences are applied before the drivers are assigned, because the assignment
            // reads its slots from ctx->live.
            PrefSheet_Apply(ctx);
            if (s_ExtPage.devicesChanged)
                ExtCtl_AssignConfiguredDrivers(ctx->live);
            s_ExtPage.devicesChanged = false;
            SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
            return TRUE;
        }
        case PSN_RESET:
            // The devices go back to the fields the sheet opened with.
            ExtCtl_AssignConfiguredDrivers(ctx->live);
            return TRUE;
        default:
            return FALSE;
        }
    }
    case WM_HELP:
        return TRUE;
    case WM_DESTROY:
        s_ExtPage.drivers.clear();
        // The counterpart of the ExtCtl_Enable(0) in WM_INITDIALOG. It runs however the sheet is
        // closed.
        if (s_ExtPage.wasEnabled)
            ExtCtl_Enable(1);
        s_ExtPage.wasEnabled = false;
        return FALSE;
    default:
        return FALSE;
    }
}
