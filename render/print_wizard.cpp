// The print wizard (format, leader and trailer, device setup) and the countdown before a manual print.
#include <windows.h>
#include <commctrl.h>
#include <mmsystem.h>
#include <prsht.h>

#include <stdio.h>
#include <wchar.h>

#include "framework/helpers.h"
#include "include/prefs.h"
#include "include/videoformat.h"
#include "nkfilewrite.h"
#include "nknumber.h"
#include "nkvideodriver.h"
#include "preview/video_device.h"
#include "render/print_tape.h"
#include "render/render_request.h"
#include "resources/render_res.h"
#include "timeline/window_hooks.h"

namespace {

// Runs a three-page property sheet and a modal countdown dialog. The pages edit one tPRINTOPTIONS
// in place, reached through each page's DWLP_USER slot, so a cancelled wizard has still changed
// the options and the caller must go by the result. The format page supplies the frame size and
// rate with which the device page opens the device. The countdown works on its own small structure
// and writes to the preferences when the user starts the print.
HWND s_Sheet = nullptr;

// The refresh timer runs while the device page exists. The timecode timer runs once a timecode has
// been read, and PRINTW_TIMER records that.
enum : UINT_PTR { TIMER_REFRESH = 100, TIMER_TIMECODE = 101 };

// Null until WM_INITDIALOG has stored the pointer, since some messages reach a page before that.
tPRINTOPTIONS* Options(HWND page)
{
    return reinterpret_cast<tPRINTOPTIONS*>(GetWindowLongPtrW(page, DWLP_USER));
}

// Called from WM_INITDIALOG, where lParam points to the page description; its own lParam holds the
// options given by PrintWizard_Run. The parent of a page is the sheet, which is remembered for
// PrintWizard_GetSheet.
tPRINTOPTIONS* Store(HWND page, LPARAM lParam)
{
    const auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
    auto* o = reinterpret_cast<tPRINTOPTIONS*>(psp->lParam);
    SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(o));
    s_Sheet = GetParent(page);
    return o;
}

void SetNumber(HWND page, int id, double value)
{
    wchar_t text[32];
    _snwprintf(text, 32, L"%.3f", value);
    SetDlgItemTextW(page, id, text);
}

// A duration typed into an edit: 0 to 120 seconds, the old value when it does not read.
void ReadSeconds(HWND page, int id, double* value)
{
    wchar_t text[64] = L"";
    GetDlgItemTextW(page, id, text, 64);
    *value = NkTextToDoubleTokenEx(text, *value, 0.0, 120.0, nullptr, NKNUMBER_CLAMP);
    // The accepted value is written back so that the edit shows what counts: 150 becomes 120.000,
    // and text that is no number turns back into the old value.
    SetNumber(page, id, *value);
}

int32_t TypeOf(INkWriteFileClass* cls)
{
    int32_t type = -1;
    // -1 for a missing class as well as for a failed query, so callers have one value to test.
    return cls && SUCCEEDED(cls->GetTypeIndex(&type)) ? type : -1;
}

void ShowDescription(HWND page, tPRINTOPTIONS* o)
{
    INkFileIORender* types = Render_GetTypes();
    wchar_t text[1025] = L"";
    const int32_t type = TypeOf(o->dvClass);
    // Without a type or template the text stays empty, which clears the description of an earlier
    // choice.
    if (types && type >= 0 && o->templateIndex >= 0) {
        // The template is also made the current one of its type. TakeTemplateFormat later asks the
        // class for its record without naming an index, so the selection has to follow the list.
        types->SelectTemplate(type, o->templateIndex);
        types->GetTemplateDescription(type, o->templateIndex, text, 1024);
    }
    if (types)
        types->Release();
    SetDlgItemTextW(page, IDC_PF_DESCRIPTION, text);
}

// Looks for the item by its data, not its position. The two differ: template 0 is left out of the
// list, so in an unsorted list template 3 stands at position 2. The pattern list of the leader
// page uses it as well. A number that is not found selects the first item.
void SelectTemplateItem(HWND list, int32_t index)
{
    const int count = static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        if (static_cast<int32_t>(SendMessageW(list, CB_GETITEMDATA, i, 0)) == index) {
            SendMessageW(list, CB_SETCURSEL, i, 0);
            return;
        }
    SendMessageW(list, CB_SETCURSEL, 0, 0);
}

// Returns false when there are no types or no AVI writer class, and the page then disables the
// template controls. It appends to the list, so a refill needs the list emptied first.
bool FillTemplates(HWND page, tPRINTOPTIONS* o)
{
    HWND list = GetDlgItem(page, IDC_PF_TEMPLATE);
    INkFileIORender* types = Render_GetTypes();
    if (!types)
        return false;
    // The class is looked up once and kept in the options. A refill, or options that already carry
    // a class, use the same reference, and the caller of the wizard releases it.
    if (!o->dvClass && (FAILED(types->FindClass(CLSID_NkAviWriter, &o->dvClass)) || !o->dvClass)) {
        o->dvClass = nullptr;
        types->Release();
        return false;
    }
    const int32_t type = TypeOf(o->dvClass);
    int32_t count = 0;
    types->GetTemplateCount(type, &count);
    // The first template follows the project: it is no format to conform to.
    if (count < 2) {
        // -1 tells ShowDescription to show nothing and PrintOptions_ToPrefs to keep the remembered
        // template.
        o->templateIndex = -1;
    } else {
        for (int32_t i = 1; i < count; ++i) {
            wchar_t name[261] = L"";
            types->GetTemplateName(type, i, name, 260);
            const LRESULT at = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
            // The index goes with the item at the position the list reports, which stays right if
            // the list sorts its entries.
            SendMessageW(list, CB_SETITEMDATA, at, i);
        }
        SelectTemplateItem(list, o->templateIndex);
        // Read back because the stored index may no longer exist. With a saved 9 and templates 1
        // to 3, the first item gets selected and its index replaces the 9.
        o->templateIndex = static_cast<int32_t>(SendMessageW(list, CB_GETITEMDATA, SendMessageW(list, CB_GETCURSEL, 0, 0), 0));
    }
    types->Release();
    return true;
}

// Leaving the format page: the frame size and timing of the chosen template.
void TakeTemplateFormat(tPRINTOPTIONS* o)
{
    tNKTEMPLATERECORD* record = nullptr;
    if (o->dvClass && SUCCEEDED(o->dvClass->GetTemplateRecord(&record)) && record && record->pVideo) {
        // The second header is preferred when it has a width; otherwise the first one counts.
        const BITMAPINFOHEADER& h = record->pVideo->header[record->pVideo->header[1].biWidth ? 1 : 0];
        o->width = h.biWidth;
        // A top-down bitmap has a negative height, while the options hold plain dimensions.
        o->height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
        o->bits = h.biBitCount ? h.biBitCount : 24;
        memcpy(&o->videoFormat, record->pVideo->format[0], sizeof(o->videoFormat));
        // The first format may carry no rate, and the second is taken then. Written as a negated
        // comparison, the test also catches a value that is not a number.
        if (!(o->videoFormat.dFrameRate > 0))
            memcpy(&o->videoFormat, record->pVideo->format[1], sizeof(o->videoFormat));
    }
    // Freed after the copies above, because pVideo points into the record.
    if (record)
        o->dvClass->FreeTemplateRecord(record);
    // Reached without a class, without a record, or with a template lacking a size or rate. After
    // this the options hold a format the device can be asked to open.
    if (o->width <= 0 || o->height <= 0 || !(o->videoFormat.dFrameRate > 0)) {
        // The DV frame: 720 x 480 at 30000/1001 frames a second, lower field first, 10:11 pixels.
        o->width = 720;
        o->height = 480;
        o->bits = 24;
        VideoFormatDesc_Init(&o->videoFormat, 30000.0 / 1001.0, 2, 10.0 / 11.0);
    }
}

INT_PTR CALLBACK FormatPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tPRINTOPTIONS* o = Options(page);
    switch (msg) {
    case WM_INITDIALOG: {
        o = Store(page, lParam);
        CheckDlgButton(page, IDC_PF_LOOPONLY, (o->wizardFlags & PRINTW_LOOPONLY) ? BST_CHECKED : BST_UNCHECKED);
        // The box keeps its check mark when there is no loop region, so the preference is not
        // lost; it just cannot be changed.
        EnableWindow(GetDlgItem(page, IDC_PF_LOOPONLY), !(o->wizardFlags & PRINTW_NOLOOP));
        if (!FillTemplates(page, o)) {
            EnableWindow(GetDlgItem(page, IDC_PF_TEMPLATE), FALSE);
            EnableWindow(GetDlgItem(page, IDC_PF_CUSTOM), FALSE);
        }
        ShowDescription(page, o);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_PF_TEMPLATE && HIWORD(wParam) == CBN_SELCHANGE) {
            HWND list = GetDlgItem(page, IDC_PF_TEMPLATE);
            o->templateIndex = static_cast<int32_t>(SendMessageW(list, CB_GETITEMDATA, SendMessageW(list, CB_GETCURSEL, 0, 0), 0));
            ShowDescription(page, o);
        } else if (LOWORD(wParam) == IDC_PF_LOOPONLY) {
            // The check box and the flag started out equal in WM_INITDIALOG, so flipping the flag
            // on each click keeps them in step.
            o->wizardFlags ^= PRINTW_LOOPONLY;
        } else if (LOWORD(wParam) == IDC_PF_CUSTOM && o->dvClass) {
            INkFileIORender* types = Render_GetTypes();
            // The template dialog needs a valid starting index, so -1 becomes 0.
            int32_t index = o->templateIndex > 0 ? o->templateIndex : 0;
            if (types && CustomTemplateDlg_Run(page, types, TypeOf(o->dvClass), &index, 192000, 24) == NK_S_OK) {
                HWND list = GetDlgItem(page, IDC_PF_TEMPLATE);
                // FillTemplates adds to what is there; without this the old entries would appear
                // twice.
                SendMessageW(list, CB_RESETCONTENT, 0, 0);
                // Set before the refill, so that FillTemplates selects the template the dialog
                // returned.
                o->templateIndex = index;
                FillTemplates(page, o);
                ShowDescription(page, o);
            }
            if (types)
                types->Release();
        }
        return TRUE;
    case WM_NOTIFY: {
        const NMHDR* n = reinterpret_cast<const NMHDR*>(lParam);
        if (n->code == PSN_SETACTIVE) {
            // The first page has nowhere to go back to.
            PropSheet_SetWizButtons(GetParent(page), PSWIZB_NEXT);
        } else if (n->code == PSN_WIZNEXT) {
            // The format is read on leaving the page, so that the device page finds the size and
            // rate it opens the device with.
            TakeTemplateFormat(o);
        } else if (n->code == PSN_RESET || n->code == PSN_QUERYCANCEL) {
            // Closing the sheet does not tell PrintWizard_Run enough by its return value alone, so
            // the flag carries the cancel.
            o->wizardFlags |= PRINTW_CANCELLED;
        }
        // Zero in DWLP_MSGRESULT accepts the notification and lets the sheet go on.
        SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
        return TRUE;
    }
    }
    return FALSE;
}

INT_PTR CALLBACK LeaderPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tPRINTOPTIONS* o = Options(page);
    switch (msg) {
    case WM_INITDIALOG: {
        o = Store(page, lParam);
        HWND list = GetDlgItem(page, IDC_PL_PATTERN);
        for (int32_t i = 0; i < PrintPattern_GetCount(); ++i) {
            const LRESULT at = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(PrintPattern_GetName(i)));
            SendMessageW(list, CB_SETITEMDATA, at, i);
        }
        // A preset outside the table is replaced before it is shown, so the list and the options
        // agree.
        if (o->patternPreset < 0 || o->patternPreset >= PrintPattern_GetCount())
            o->patternPreset = 0;
        SelectTemplateItem(list, o->patternPreset);
        CheckDlgButton(page, IDC_PL_TONE, (o->flags & PRINTF_TONE) ? BST_CHECKED : BST_UNCHECKED);
        SetNumber(page, IDC_PL_PATTERNSECONDS, o->patternSeconds);
        SetNumber(page, IDC_PL_LEADER, o->leaderSeconds);
        SetNumber(page, IDC_PL_TRAILER, o->trailerSeconds);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_PL_TONE:
            // Flipped for the same reason as the loop choice: the box was set from the flag when
            // the page opened.
            o->flags ^= PRINTF_TONE;
            break;
        case IDC_PL_PATTERN:
            if (HIWORD(wParam) == CBN_SELCHANGE) {
                HWND list = GetDlgItem(page, IDC_PL_PATTERN);
                o->patternPreset = static_cast<int32_t>(SendMessageW(list, CB_GETITEMDATA, SendMessageW(list, CB_GETCURSEL, 0, 0), 0));
            }
            break;
        case IDC_PL_PATTERNSECONDS:
            // Read when the edit loses the focus. Reading on each change would rewrite the text
            // while the user is still typing.
            if (HIWORD(wParam) == EN_KILLFOCUS)
                ReadSeconds(page, IDC_PL_PATTERNSECONDS, &o->patternSeconds);
            break;
        case IDC_PL_LEADER:
            if (HIWORD(wParam) == EN_KILLFOCUS)
                ReadSeconds(page, IDC_PL_LEADER, &o->leaderSeconds);
            break;
        case IDC_PL_TRAILER:
            if (HIWORD(wParam) == EN_KILLFOCUS)
                ReadSeconds(page, IDC_PL_TRAILER, &o->trailerSeconds);
            break;
        }
        return TRUE;
    case WM_NOTIFY: {
        const NMHDR* n = reinterpret_cast<const NMHDR*>(lParam);
        if (n->code == PSN_SETACTIVE) {
            PropSheet_SetWizButtons(GetParent(page), PSWIZB_BACK | PSWIZB_NEXT);
        } else if (n->code == PSN_WIZNEXT || n->code == PSN_WIZBACK) {
            // What is typed counts though the edit never lost the focus.
            ReadSeconds(page, IDC_PL_PATTERNSECONDS, &o->patternSeconds);
            ReadSeconds(page, IDC_PL_LEADER, &o->leaderSeconds);
            ReadSeconds(page, IDC_PL_TRAILER, &o->trailerSeconds);
        } else if (n->code == PSN_RESET || n->code == PSN_QUERYCANCEL) {
            o->wizardFlags |= PRINTW_CANCELLED;
        }
        SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
        return TRUE;
    }
    }
    return FALSE;
}

void ShowTimecode(HWND page, int64_t time)
{
    wchar_t text[64];
    // 36,615,000,000 units of 100 ns are 3,661,500 ms and show as 01:01:01.500.
    const int64_t t = time / 10000;   // milliseconds
    _snwprintf(text, 64, L"%02d:%02d:%02d.%03d", static_cast<int>(t / 3600000), static_cast<int>(t / 60000 % 60),
               static_cast<int>(t / 1000 % 60), static_cast<int>(t % 1000));
    SetDlgItemTextW(page, IDC_PD_TIMECODE, text);
}

// Locks the device just for one reading. The result is true for S_OK alone, so a device without
// the print interface, or one that has no timecode at the moment, gives false.
bool ReadDeviceTimecode(tPRINTOPTIONS* o, int64_t* time, int64_t* second)
{
    tVIDEODEVICE* d = VideoDevice_LockCurrent(&g_VideoDeviceMgr);
    INkVideoDriverPrint* p = nullptr;
    bool ok = false;
    if (d && SUCCEEDED(VideoDevice_QueryInterface(d, IID_INkVideoDriverPrint, reinterpret_cast<void**>(&p))) && p) {
        ok = p->ReadTimecode(time, second) == S_OK;
        // The interface is released before the device it came from is unlocked.
        p->Release();
    }
    if (d)
        VideoDevice_Unlock(&g_VideoDeviceMgr, d);
    (void)o;
    return ok;
}

// Brings the page in line with the current device. Called with force when the page opens or the
// user picks a mode, and without it by the timer, where it does nothing until the device's change
// count moves.
void RefreshDevice(HWND page, tPRINTOPTIONS* o, bool force)
{
    tVIDEODEVICE* d = VideoDevice_LockCurrent(&g_VideoDeviceMgr);
    const int32_t changes = d ? d->changes : 0;
    // The lock covers just the reading of the count and is given back before the device is opened
    // below.
    if (d)
        VideoDevice_Unlock(&g_VideoDeviceMgr, d);
    if (!force && changes == o->deviceChanges)
        return;
    o->deviceChanges = changes;
    SIZE size = {o->width, o->height};
    const bool open = VideoDevice_OpenCurrent(&g_VideoDeviceMgr, size, o->videoFormat.dFrameRate, 0) != 0;
    if (!open) {
        // A device that does not open cannot be controlled, so the choice falls back to manual and
        // the timecode is no longer polled.
        o->flags &= ~PRINTF_DEVICECONTROL;
        KillTimer(page, TIMER_TIMECODE);
        o->wizardFlags &= ~PRINTW_TIMER;
    }
    CheckRadioButton(page, IDC_PD_MANUAL, IDC_PD_CONTROL, (o->flags & PRINTF_DEVICECONTROL) ? IDC_PD_CONTROL : IDC_PD_MANUAL);
    EnableWindow(GetDlgItem(page, IDC_PD_CONTROL), open);
    // The configure button belongs to device control and stays disabled in manual mode.
    EnableWindow(GetDlgItem(page, IDC_PD_CONFIGURE), open && (o->flags & PRINTF_DEVICECONTROL));
    int64_t time = 0, second = 0;
    if (open && ReadDeviceTimecode(o, &time, &second)) {
        // The flag keeps the timer from being set again on each refresh, and is raised just when
        // SetTimer succeeds.
        if (!(o->wizardFlags & PRINTW_TIMER) && SetTimer(page, TIMER_TIMECODE, 500, nullptr))
            o->wizardFlags |= PRINTW_TIMER;
    }
    // Both values stay 0 when no timecode could be read, and the page shows 00:00:00.000.
    o->startTimecode = o->deviceTimecode = time;
    o->deviceValue = second;
    ShowTimecode(page, time);
}

INT_PTR CALLBACK DevicePageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tPRINTOPTIONS* o = Options(page);
    switch (msg) {
    case WM_INITDIALOG:
        o = Store(page, lParam);
        // Forced, because a device count equal to the one in the options would otherwise leave the
        // controls of the new page unset.
        RefreshDevice(page, o, true);
        SetTimer(page, TIMER_REFRESH, 1500, nullptr);
        return TRUE;
    case WM_TIMER:
        if (wParam == TIMER_REFRESH) {
            RefreshDevice(page, o, false);
        } else if (wParam == TIMER_TIMECODE) {
            int64_t time = 0, second = 0;
            // The text is rewritten when the time has moved, so a stopped tape does not make the
            // page redraw twice a second.
            if (ReadDeviceTimecode(o, &time, &second) && time != o->deviceTimecode) {
                o->deviceTimecode = o->startTimecode = time;
                o->deviceValue = second;
                ShowTimecode(page, time);
            }
        }
        return TRUE;
    case WM_COMMAND:
        // Tested for BN_CLICKED, since other notifications of these buttons must not change the
        // mode.
        if ((LOWORD(wParam) == IDC_PD_MANUAL || LOWORD(wParam) == IDC_PD_CONTROL) && HIWORD(wParam) == BN_CLICKED) {
            if (LOWORD(wParam) == IDC_PD_CONTROL)
                o->flags |= PRINTF_DEVICECONTROL;
            else
                o->flags &= ~PRINTF_DEVICECONTROL;
            // Forced because the mode changed and not the device. The refresh may also put the
            // mode back to manual when the device does not open.
            RefreshDevice(page, o, true);
        }
        return TRUE;
    case WM_NOTIFY: {
        const NMHDR* n = reinterpret_cast<const NMHDR*>(lParam);
        if (n->code == PSN_SETACTIVE)
            PropSheet_SetWizButtons(GetParent(page), PSWIZB_BACK | PSWIZB_FINISH);
        else if (n->code == PSN_RESET || n->code == PSN_QUERYCANCEL)
            o->wizardFlags |= PRINTW_CANCELLED;
        SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
        return TRUE;
    }
    case WM_DESTROY:
        KillTimer(page, TIMER_REFRESH);
        // The options pointer can still be null if the page goes away before WM_INITDIALOG.
        // Clearing the flag lets a later wizard on the same options start its own timer.
        if (o && (o->wizardFlags & PRINTW_TIMER)) {
            KillTimer(page, TIMER_TIMECODE);
            o->wizardFlags &= ~PRINTW_TIMER;
        }
        return FALSE;
    }
    return FALSE;
}

// ---- the countdown ----

struct tCOUNTDOWN {
    // In seconds, from 0 to 99 once it has been read from the edit.
    double delay;
    int beep;
    // Tenths of a second left; 0 while no countdown runs, which is how the start button tells its
    // two roles apart.
    int ticks;
    // Created by the dialog and deleted in WM_DESTROY.
    HFONT font;
};

void ShowDelay(HWND dlg, int id, double seconds)
{
    wchar_t text[32];
    _snwprintf(text, 32, L"%.1f", seconds);
    SetDlgItemTextW(dlg, id, text);
}

INT_PTR CALLBACK CountdownProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* c = reinterpret_cast<tCOUNTDOWN*>(GetWindowLongPtrW(dlg, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG: {
        c = reinterpret_cast<tCOUNTDOWN*>(lParam);
        SetWindowLongPtrW(dlg, DWLP_USER, lParam);
        CheckDlgButton(dlg, IDC_PC_BEEP, c->beep ? BST_CHECKED : BST_UNCHECKED);
        ShowDelay(dlg, IDC_PC_DELAY, c->delay);
        ShowDelay(dlg, IDC_PC_COUNTDOWN, c->delay);
        RECT r;
        GetClientRect(GetDlgItem(dlg, IDC_PC_COUNTDOWN), &r);
        // The font is sized to the field: two thirds of its height, but no more than six fifths of
        // its width, so narrow fields do not cut the digits. A field of 200 x 90 gives 60; one of
        // 40 x 90 gives 48.
        const int w = r.right / 5, h = r.bottom - r.bottom / 3;
        c->font = CreateFontW(h > 6 * w ? 6 * w : h, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial");
        if (c->font)
            SendDlgItemMessageW(dlg, IDC_PC_COUNTDOWN, WM_SETFONT, reinterpret_cast<WPARAM>(c->font), FALSE);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_PC_DELAY:
            if (HIWORD(wParam) == EN_KILLFOCUS) {
                wchar_t text[64] = L"";
                GetDlgItemTextW(dlg, IDC_PC_DELAY, text, 64);
                c->delay = NkTextToDoubleTokenEx(text, c->delay, 0.0, 99.0, nullptr, NKNUMBER_CLAMP);
                ShowDelay(dlg, IDC_PC_DELAY, c->delay);
                // The large display follows the new delay as well.
                ShowDelay(dlg, IDC_PC_COUNTDOWN, c->delay);
            }
            return TRUE;
        case IDC_PC_BEEP:
            c->beep = IsDlgButtonChecked(dlg, IDC_PC_BEEP) == BST_CHECKED;
            return TRUE;
        case IDC_PC_START:
            // While a countdown runs, the same button stops it and puts the full delay back on
            // display.
            if (c->ticks > 0) {
                KillTimer(dlg, 1);
                SetDlgItemTextW(dlg, IDC_PC_START, L"&Start");
                ShowDelay(dlg, IDC_PC_COUNTDOWN, c->delay);
                c->ticks = 0;
                return TRUE;
            }
            {
                wchar_t text[64] = L"";
                GetDlgItemTextW(dlg, IDC_PC_DELAY, text, 64);
                // Read again here because the start button can be triggered from the keyboard
                // while the edit still has the focus, in which case EN_KILLFOCUS has not come.
                c->delay = NkTextToDoubleTokenEx(text, c->delay, 0.0, 99.0, nullptr, NKNUMBER_CLAMP);
            }
            // Tenths are cut, not rounded: 2.55 s becomes 25 ticks.
            c->ticks = static_cast<int>(c->delay * 10);
            // A delay of zero starts the print at once, without a timer.
            if (c->ticks <= 0) {
                EndDialog(dlg, 1);
                return TRUE;
            }
            SetTimer(dlg, 1, 100, nullptr);
            SetDlgItemTextW(dlg, IDC_PC_START, L"Stop");
            return TRUE;
        case IDCANCEL:
            // Also reached when no countdown is running; KillTimer then just fails.
            KillTimer(dlg, 1);
            EndDialog(dlg, 2);
            return TRUE;
        }
        return FALSE;
    case WM_TIMER:
        // A WM_TIMER message already in the queue can arrive after the timer was stopped. The tick
        // test drops it, so the count cannot go below zero.
        if (wParam == 1 && c->ticks > 0) {
            --c->ticks;
            ShowDelay(dlg, IDC_PC_COUNTDOWN, c->ticks * 0.1);
            // Beeps on whole seconds down to two seconds before the start, with a different sound
            // for the last one. A delay of 5 s beeps at 4, 3 and 2 seconds left. SND_ASYNC keeps
            // the sound from holding up the next tick.
            if (c->beep && c->ticks % 10 == 0 && c->ticks >= 20)
                PlaySoundW(MAKEINTRESOURCEW(c->ticks == 20 ? 311 : 310), GetModuleHandleW(nullptr),
                           SND_RESOURCE | SND_ASYNC | SND_NODEFAULT);
            if (c->ticks == 0) {
                KillTimer(dlg, 1);
                EndDialog(dlg, 1);
            }
        }
        return TRUE;
    case WM_DESTROY:
        // The structure may be missing if the dialog goes away before WM_INITDIALOG.
        if (c && c->font) {
            DeleteObject(c->font);
            c->font = nullptr;
        }
        return FALSE;
    }
    return FALSE;
}

} // namespace

NKRESULT PrintWizard_Run(HWND owner, tPRINTOPTIONS* options)
{
    if (!options)
        return NK_E_POINTER;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    PROPSHEETPAGEW pages[3] = {};
    const struct {
        int id;
        DLGPROC proc;
    } kPages[3] = {{IDD_PRINTFORMAT, FormatPageProc}, {IDD_PRINTLEADER, LeaderPageProc}, {IDD_PRINTDEVICE, DevicePageProc}};
    for (int i = 0; i < 3; ++i) {
        pages[i].dwSize = sizeof(PROPSHEETPAGEW);
        pages[i].hInstance = instance;
        pages[i].pszTemplate = MAKEINTRESOURCEW(kPages[i].id);
        pages[i].pfnDlgProc = kPages[i].proc;
        // All pages get the same options, so what one page sets is visible to the next.
        pages[i].lParam = reinterpret_cast<LPARAM>(options);
    }
    PROPSHEETHEADERW h = {};
    h.dwSize = sizeof(h);
    // PSH_PROPSHEETPAGE says that ppsp is an array of page descriptions and not of page handles.
    h.dwFlags = PSH_WIZARD | PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
    h.hwndParent = owner;
    h.hInstance = instance;
    h.pszCaption = L"whatever";
    h.nPages = 3;
    h.ppsp = pages;
    // A cancel left over from an earlier run on the same options would otherwise end this one as
    // cancelled.
    options->wizardFlags &= ~PRINTW_CANCELLED;
    // Modal: returns when the sheet has closed, so the local page array outlives its use.
    const INT_PTR result = PropertySheetW(&h);
    s_Sheet = nullptr;
    // Negative means the sheet could not be shown, which is kept apart from a cancel.
    if (result < 0)
        return NK_E_FAIL;
    if ((options->wizardFlags & PRINTW_CANCELLED) || result == 0)
        return NK_E_CANCELLED;
    // A sheet finished without its first page left: the template's format all the same.
    if (options->width <= 0)
        TakeTemplateFormat(options);
    return NK_S_OK;
}

HWND PrintWizard_GetSheet()
{
    // IsWindow guards against a handle whose window has already been destroyed while
    // PrintWizard_Run has not yet cleared it.
    return s_Sheet && IsWindow(s_Sheet) ? s_Sheet : nullptr;
}

int PrintCountdown_Run(HWND owner, double delaySeconds, int beep)
{
    // Lives on the stack, which is enough because the dialog is modal.
    tCOUNTDOWN c = {delaySeconds, beep, 0, nullptr};
    const INT_PTR r = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_PRINTCOUNTDOWN), owner,
                                      CountdownProc, reinterpret_cast<LPARAM>(&c));
    if (r == 1) {
        // Stored in 100-ns units and rounded: 5.5 s becomes 55,000,000. A cancelled countdown
        // leaves both preferences untouched.
        g_Prefs.dvPrintPrintManualDelay = static_cast<int64_t>(c.delay * 1e7 + 0.5);
        g_Prefs.dvPrintBeepDuringCountDown = c.beep ? 1 : 0;
    }
    // A dialog that could not be created also counts as cancelled, so the print does not start
    // without the user.
    return r == 1 ? 1 : 2;
}
