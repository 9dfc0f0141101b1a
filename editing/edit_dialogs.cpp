// Paste Repeat, Paste Options and Insert Time.
#include "editing/edit_dialogs.h"

#include <commctrl.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include <algorithm>

#include "framework/helpers.h"
#include "framework/nkapp.h"
#include "include/prefs.h"
#include "model/app_state.h"
#include "model/project.h"
#include "nkhelp.h"
#include "nkkernel.h"
#include "nklang.h"
#include "nkspinner.h"
#include "nktime.h"
#include "resources/editing_res.h"

namespace {

// Runs three modal dialogs that ask for a repeat count and spacing, a paste mode and a length of
// time. Each Show function copies its inputs into a local working value and passes its address
// through Run to the dialog procedure, which keeps it in DWLP_USER. The procedures change that
// working value, and the Show function copies it to the caller's pointers after OK and returns 0;
// any other ending returns 1 and leaves the caller's values alone. The Paste Repeat clamps and
// unit conversion are separate functions, so typed text, spinner steps and results follow the same
// limits.
struct tPASTEREPEATDLG {
    int32_t count;
    // Held in milliseconds whatever unit is selected; the text box shows it divided by the unit's
    // length.
    double  spacingMs;
    // 1 places the copies end to end, 0 uses the even spacing.
    int32_t endToEnd;
    int32_t unit;
    // Upper limit for the count, used by the spinner and by PasteRepeat_ClampCount.
    int     maximum;
    tTIMEFORMAT format;
};

// The result points either into the project or at the caller's fallback, so the fallback must
// outlive its use. Both callers copy the format at once.
const tTIMEFORMAT* CurrentFormat(tTIMEFORMAT* fallback)
{
    if (g_CurrentProject)
        if (const tTIMEFORMAT* f = Project_GetTimeFormat(g_CurrentProject))
            return f;
    *fallback = tTIMEFORMAT{};
    fallback->nKind = TIMEFMT_TIME;
    fallback->dFrameRate = 30;
    fallback->dTempo = 120;
    // Beats in the high word and note value in the low word, as PasteRepeat_UnitMilliseconds
    // splits them: 4/4.
    fallback->nTimeSignature = 0x40004;
    return fallback;
}

// F1 on a control: its pop-up help from the dialog's table.
const tNKHELPID kPasteRepeatHelp[] = {
    {IDC_PR_COUNT, IDH_PR_COUNT},     {IDC_PR_COUNTSPIN, IDH_PR_COUNT},     {IDC_PR_ENDTOEND, IDH_PR_MODE},
    {IDC_PR_EVEN, IDH_PR_MODE},       {IDC_PR_SPACING, IDH_PR_SPACING},     {IDC_PR_SPACINGSPIN, IDH_PR_SPACING},
    {IDC_PR_UNIT, IDH_PR_UNIT},       {IDOK, IDH_BUTTON_OK},                       {IDCANCEL, IDH_BUTTON_CANCEL},
    {IDHELP, IDH_BUTTON_HELP},        {0, 0},
};
const tNKHELPID kPasteOptionsHelp[] = {
    {IDC_PO_COPY, IDH_PO_COPY}, {IDC_PO_REFERENCE, IDH_PO_REFERENCE}, {IDOK, IDH_BUTTON_OK},
    {IDHELP, IDH_BUTTON_HELP},  {0, 0},
};
const tNKHELPID kInsertTimeHelp[] = {
    {IDC_IT_AMOUNT, IDH_IT_AMOUNT}, {IDOK, IDH_BUTTON_OK}, {IDCANCEL, IDH_BUTTON_CANCEL}, {IDHELP, IDH_BUTTON_HELP},
    {0, 0},
};

// The Help button: the dialog's own topic in the help viewer.
INT_PTR DialogHelp(HWND dialog, int32_t topic)
{
    NkHelp_ContextHelp(NKHELP_WINHELP, dialog, topic, HELP_CONTEXT, nullptr);
    return TRUE;
}

INT_PTR ContextHelp(HWND dialog, LPARAM lParam, const tNKHELPID* table)
{
    NkHelp_DialogHelp(dialog, lParam, table);
    return TRUE;
}

// An empty box returns false and leaves the value alone. Text that doesn't start with a number
// still returns true with 0, which the clamps raise to 1; "12abc" reads as 12.
bool ReadNumber(HWND dialog, int id, double* value)
{
    wchar_t text[64];
    if (!GetDlgItemTextW(dialog, id, text, 64) || !text[0])
        return false;
    *value = wcstod(text, nullptr);
    return true;
}

// OK reads this text back, so the shown three decimals are what the result is built from.
void ShowSpacing(HWND dialog, double value)
{
    wchar_t text[64];
    swprintf(text, 64, L"%.3f", value);
    SetDlgItemTextW(dialog, IDC_PR_SPACING, text);
}

void ShowCount(HWND dialog, int count)
{
    wchar_t text[32];
    swprintf(text, 32, L"%d", count);
    SetDlgItemTextW(dialog, IDC_PR_COUNT, text);
}

// Reads the radio buttons, so it must run after they have been set or clicked.
void EnableSpacing(HWND dialog)
{
    const bool even = IsDlgButtonChecked(dialog, IDC_PR_EVEN) == BST_CHECKED;
    for (int id : {IDC_PR_SPACING, IDC_PR_SPACINGSPIN, IDC_PR_UNIT})
        EnableWindow(GetDlgItem(dialog, id), even);
}

// Without a selection CB_GETCURSEL gives a negative value, and seconds are taken.
int SelectedUnit(HWND dialog)
{
    const LRESULT i = SendDlgItemMessageW(dialog, IDC_PR_UNIT, CB_GETCURSEL, 0, 0);
    return i < 0 ? PRUNIT_SECONDS : (int)SendDlgItemMessageW(dialog, IDC_PR_UNIT, CB_GETITEMDATA, (WPARAM)i, 0);
}

INT_PTR CALLBACK PasteRepeatProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Null until WM_INITDIALOG has stored the pointer; messages that arrive earlier must not use
    // it.
    auto* d = reinterpret_cast<tPASTEREPEATDLG*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG: {
        d = reinterpret_cast<tPASTEREPEATDLG*>(lParam);
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        Dlg_CenterOverOwner(dialog);
        // The kernel's spinners, each with its edit box as buddy. The spacing spins over the whole
        // range it can be typed in, not only to 100.
        SendDlgItemMessageW(dialog, IDC_PR_COUNTSPIN, NKSPIN_SETMIN, 0, 1);
        SendDlgItemMessageW(dialog, IDC_PR_COUNTSPIN, NKSPIN_SETMAX, 0, d->maximum);
        SendDlgItemMessageW(dialog, IDC_PR_COUNTSPIN, NKSPIN_SETBUDDY,
                            reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDC_PR_COUNT)), 0);
        SendDlgItemMessageW(dialog, IDC_PR_SPACINGSPIN, NKSPIN_SETMIN, 0, 1);
        // Clamping an oversized number yields the upper limit, 65536, so the spinner follows
        // PasteRepeat_ClampSpacing if that limit changes.
        SendDlgItemMessageW(dialog, IDC_PR_SPACINGSPIN, NKSPIN_SETMAX, 0, static_cast<LPARAM>(PasteRepeat_ClampSpacing(1e9)));
        SendDlgItemMessageW(dialog, IDC_PR_SPACINGSPIN, NKSPIN_SETBUDDY,
                            reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDC_PR_SPACING)), 0);
        // The name strings must have consecutive ids in unit order, and that order must match the
        // cases in PasteRepeat_UnitMilliseconds.
        for (int u = 0; u < PRUNIT_COUNT; ++u) {
            wchar_t name[64] = L"";
            LoadStringW(GetModuleHandleW(nullptr), IDS_UNIT_FIRST + u, name, 64);
            const LRESULT i = SendDlgItemMessageW(dialog, IDC_PR_UNIT, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
            SendDlgItemMessageW(dialog, IDC_PR_UNIT, CB_SETITEMDATA, (WPARAM)i, u);
        }
        SendDlgItemMessageW(dialog, IDC_PR_UNIT, CB_SETCURSEL, (WPARAM)d->unit, 0);
        ShowCount(dialog, d->count);
        const double perUnit = PasteRepeat_UnitMilliseconds(&d->format, d->unit);
        // 1500 ms shows as 1.500 in seconds and as 45.000 in frames at 30 per second.
        ShowSpacing(dialog, perUnit > 0 ? d->spacingMs / perUnit : 0);
        // CheckRadioButton clears every button in the id range, so no foreign control may have an
        // id between these two.
        CheckRadioButton(dialog, IDC_PR_ENDTOEND, IDC_PR_EVEN, d->endToEnd ? IDC_PR_ENDTOEND : IDC_PR_EVEN);
        EnableSpacing(dialog);
        return TRUE;
    }
    case WM_VSCROLL: {
        // At the start and the end of a spin the typed text is taken (and shown again); each step
        // then moves the count, or the spacing's whole part keeping its fraction.
        const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
        const int code = LOWORD(wParam);
        const bool takeText = code == SB_ENDSCROLL || code == NKSPIN_SB_BEGIN;
        double v;
        if (id == IDC_PR_COUNTSPIN) {
            // An empty box counts as 1 for the step.
            int count = 1;
            if (ReadNumber(dialog, IDC_PR_COUNT, &v))
                count = PasteRepeat_ClampCount((int)v, d->maximum);
            if (takeText)
                ShowCount(dialog, count);
            const int next = Spinner_DefScrollProc(msg, wParam, lParam, 1, 2, count);
            // The box is rewritten just when the step changed the number, so other scroll codes
            // leave half-typed text in place.
            if (next != count)
                ShowCount(dialog, PasteRepeat_ClampCount(next, d->maximum));
        } else if (id == IDC_PR_SPACINGSPIN) {
            double spacing = 1;
            if (ReadNumber(dialog, IDC_PR_SPACING, &v))
                spacing = PasteRepeat_ClampSpacing(v);
            if (takeText)
                ShowSpacing(dialog, spacing);
            // The spinner works in whole numbers. From 2.75 it gets 2; a step up by one gives 3,
            // and adding the 0.75 back shows 3.75. Stepping down from 1.25 gives 0.25, which the
            // clamp raises to 1.
            const double whole = floor(spacing);
            const int next = Spinner_DefScrollProc(msg, wParam, lParam, 1, 10, (int)whole);
            if (next != (int)whole)
                ShowSpacing(dialog, PasteRepeat_ClampSpacing(next + (spacing - whole)));
        } else {
            return FALSE;
        }
        return TRUE;
    }
    case WM_HELP:
        return ContextHelp(dialog, lParam, kPasteRepeatHelp);
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_PR_ENDTOEND:
        case IDC_PR_EVEN:
            EnableSpacing(dialog);
            return TRUE;
        case IDHELP:
            return DialogHelp(dialog, IDH_PASTEREPEAT);
        case IDOK: {
            // The unit is read first, because the spacing below is converted with it.
            d->unit = SelectedUnit(dialog);
            double v;
            // The clamp applies to the number in its unit, before conversion: 2.5 quarter notes at
            // tempo 120 in 4/4 become 2.5 * 500 = 1250 ms. With end to end selected, or an empty
            // box, the spacing that came in is kept.
            if (IsDlgButtonChecked(dialog, IDC_PR_EVEN) == BST_CHECKED && ReadNumber(dialog, IDC_PR_SPACING, &v))
                d->spacingMs = PasteRepeat_ClampSpacing(v) * PasteRepeat_UnitMilliseconds(&d->format, d->unit);
            d->endToEnd = IsDlgButtonChecked(dialog, IDC_PR_EVEN) == BST_CHECKED ? 0 : 1;
            if (ReadNumber(dialog, IDC_PR_COUNT, &v))
                d->count = PasteRepeat_ClampCount((int)v, d->maximum);
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

// The working value is a single int, 1 for copy and 0 for reference. A click on a radio button
// stores it at once, so OK has nothing left to read; after Cancel the changed value is dropped by
// PasteOptions_Show.
INT_PTR CALLBACK PasteOptionsProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    int* choice = reinterpret_cast<int*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        choice = reinterpret_cast<int*>(lParam);
        Dlg_CenterOverOwner(dialog);
        CheckRadioButton(dialog, IDC_PO_COPY, IDC_PO_REFERENCE, *choice == 1 ? IDC_PO_COPY : IDC_PO_REFERENCE);
        return TRUE;
    case WM_HELP:
        return ContextHelp(dialog, lParam, kPasteOptionsHelp);
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_PO_COPY:
            *choice = 1;
            return TRUE;
        case IDC_PO_REFERENCE:
            *choice = 0;
            return TRUE;
        case IDHELP:
            return DialogHelp(dialog, IDH_PASTEOPTIONS);
        case IDOK:
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

struct tINSERTTIMEDLG {
    int64_t     amount;
    tTIMEFORMAT format;
};

void ShowAmount(HWND dialog, const tINSERTTIMEDLG* d)
{
    wchar_t text[NKTIME_MAXCHARS];
    NkNanoTimeToTextN(text, NKTIME_MAXCHARS, &d->format, d->amount, NKTIME_DURATION);
    SetDlgItemTextW(dialog, IDC_IT_AMOUNT, text);
}

// Text that can't be parsed leaves both the amount and the box as they are. The box is rewritten
// in the standard form when the amount changes.
void ReadAmount(HWND dialog, tINSERTTIMEDLG* d)
{
    wchar_t text[NKTIME_MAXCHARS];
    GetDlgItemTextW(dialog, IDC_IT_AMOUNT, text, NKTIME_MAXCHARS);
    int64_t t = 0;
    const wchar_t* end = nullptr;
    if (NkTextToNanoTimeTokenEx(text, &d->format, 0, NKTIME_DURATION, &t, &end) >= 0 && t != d->amount) {
        d->amount = t;
        ShowAmount(dialog, d);
    }
}

INT_PTR CALLBACK InsertTimeProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* d = reinterpret_cast<tINSERTTIMEDLG*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        Dlg_CenterOverOwner(dialog);
        ShowAmount(dialog, reinterpret_cast<tINSERTTIMEDLG*>(lParam));
        return TRUE;
    case WM_HELP:
        return ContextHelp(dialog, lParam, kInsertTimeHelp);
    case WM_COMMAND:
        // Leaving the box takes the typed time and shows it in the standard form.
        if (LOWORD(wParam) == IDC_IT_AMOUNT && HIWORD(wParam) == EN_KILLFOCUS) {
            ReadAmount(dialog, d);
            return TRUE;
        }
        if (LOWORD(wParam) == IDHELP)
            return DialogHelp(dialog, IDH_INSERTTIME);
        if (LOWORD(wParam) == IDOK) {
            // Pressing Enter triggers OK while the edit box still has the focus, so the text has
            // to be read here as well.
            ReadAmount(dialog, d);
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// Blocks until the dialog ends and returns the value given to EndDialog. DialogBoxParamW doesn't
// return IDOK when the dialog can't be created, so callers treat that like Cancel.
INT_PTR Run(UINT id, HWND owner, DLGPROC proc, LPARAM data)
{
    // The language module's dialog, or the program's own when no language module is loaded.
    if (HNKLANG lang = NkApp_GetLanguage())
        return NkDialogBoxParam(lang, id, owner, proc, data);
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), owner, proc, data);
}

} // namespace

// Length of one unit in milliseconds. A null format, or a tempo, frame rate or signature part that
// isn't set, is replaced by 120, 30 and 4/4, which also keeps the divisions from dividing by zero.
double PasteRepeat_UnitMilliseconds(const tTIMEFORMAT* f, int unit)
{
    const double tempo = f && f->dTempo > 0 ? f->dTempo : 120.0;
    const double fps = f && f->dFrameRate > 0 ? f->dFrameRate : 30.0;
    const int beats = f && (f->nTimeSignature >> 16) ? (int)(f->nTimeSignature >> 16) : 4;
    const int note = f && (f->nTimeSignature & 0xffff) ? (int)(f->nTimeSignature & 0xffff) : 4;
    // A quarter note in milliseconds: the beat's length scaled by its note value.
    const double quarter = 60000.0 / tempo * (note / 4.0);
    switch (unit) {
    case 0: return 60000;
    case 1: return 1000;
    case 2: return 1;
    case 3: return 1000.0 / fps;
    case 4: return 60000.0 / tempo * beats;
    case 5: return quarter;
    // Triplets last two thirds of the plain note, three in the time of two: 500 ms becomes about
    // 333.3 ms. Cases 8, 10 and 12 do the same for shorter notes.
    case 6: return quarter * 2 / 3;
    case 7: return quarter / 2;
    case 8: return quarter / 2 * 2 / 3;
    case 9: return quarter / 4;
    case 10: return quarter / 4 * 2 / 3;
    case 11: return quarter / 8;
    case 12: return quarter / 8 * 2 / 3;
    default: return 1000;
    }
}

// The result is at least 1 even if the maximum is 0 or negative. With a maximum of 100, 250 gives
// 100 and -3 gives 1.
int PasteRepeat_ClampCount(int typed, int maximum)
{
    if (maximum < 1)
        maximum = 1;
    return typed > 0 ? std::min(typed, maximum) : 1;
}

// The limits are in the selected unit, not in milliseconds.
double PasteRepeat_ClampSpacing(double typed)
{
    return std::clamp(typed, 1.0, 65536.0);
}

// Each pointer may be null: its value then starts from a default and isn't returned.
int PasteRepeat_Show(HWND owner, int32_t* count, int64_t* spacing, int32_t* endToEnd, int32_t* unit)
{
    // The dialog's template names the kernel's spinner.
    (void)NkSpinner_RegisterClass();
    tPASTEREPEATDLG d = {};
    tTIMEFORMAT fallback;
    d.format = *CurrentFormat(&fallback);
    d.maximum = g_Prefs.pasteRepeatMaximumCount > 0 ? (int)g_Prefs.pasteRepeatMaximumCount : 100;
    d.count = count && *count > 0 ? *count : 1;
    // The caller's spacing has 10000 steps to the millisecond, that is 100 ns each. A missing or
    // non-positive spacing starts as 0.
    d.spacingMs = spacing && *spacing > 0 ? (double)*spacing / 10000.0 : 0;
    d.endToEnd = endToEnd ? (*endToEnd ? 1 : 0) : 1;
    d.unit = unit && *unit > 0 && *unit < PRUNIT_COUNT ? *unit : PRUNIT_SECONDS;
    if (Run(IDD_PASTEREPEAT, owner, PasteRepeatProc, reinterpret_cast<LPARAM>(&d)) != IDOK)
        return 1;
    if (count)
        *count = d.count;
    // Adding 0.5 rounds to the nearest step instead of cutting off: two frames at 30 per second
    // are 666666.67 steps and give 666667.
    if (spacing)
        *spacing = (int64_t)(d.spacingMs * 10000.0 + 0.5);
    if (endToEnd)
        *endToEnd = d.endToEnd;
    if (unit)
        *unit = d.unit;
    return 0;
}

int PasteOptions_Show(HWND owner, int* choice, int initial)
{
    // Any initial value other than 1 selects reference.
    int c = initial == 1 ? 1 : 0;
    if (Run(IDD_PASTEOPTIONS, owner, PasteOptionsProc, reinterpret_cast<LPARAM>(&c)) != IDOK)
        return 1;
    if (choice)
        *choice = c;
    return 0;
}

int InsertTime_Show(HWND owner, int64_t* amount, const tTIMEFORMAT* format)
{
    tINSERTTIMEDLG d = {};
    tTIMEFORMAT fallback;
    // Works on a copy, so the changes to kind and offset below don't reach the caller's or the
    // project's format.
    d.format = format ? *format : *CurrentFormat(&fallback);
    if (d.format.nKind == TIMEFMT_MEASURES)
        d.format.nKind = TIMEFMT_MEASURES_DEC;
    // The amount is a length, not a position, so the format's offset must not enter the text
    // conversions in ShowAmount and ReadAmount.
    d.format.nOffset = 0;
    d.amount = amount ? *amount : 0;
    if (Run(IDD_INSERTTIME, owner, InsertTimeProc, reinterpret_cast<LPARAM>(&d)) != IDOK)
        return 1;
    if (amount)
        *amount = d.amount;
    return 0;
}
