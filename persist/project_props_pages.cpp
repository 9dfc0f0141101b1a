// The Ruler, Summary and Audio CD pages of the Project Properties sheet.
#include "persist/project_props.h"
#include "persist/project_props_internal.h"

#include <commctrl.h>
#include <wchar.h>

#include <algorithm>
#include <cmath>

#include "model/project_summary.h"
#include "nknumber.h"
#include "nkprintf.h"
#include "nktime.h"
#include "resources/persist_res.h"

using namespace propsheet;

namespace {

// ---- Ruler page ----------------------------------------------------------------------------------

// The formats in the page's order; the last is offered only while the CD layout has tracks.
const int32_t kRulerFormats[] = {
    TIMEFMT_SAMPLES, TIMEFMT_TIME, TIMEFMT_SECONDS, TIMEFMT_TIMEFRAMES, TIMEFMT_FRAMES, TIMEFMT_MEASURES,
    TIMEFMT_FEET16, TIMEFMT_FEET35, TIMEFMT_SMPTE_IVTC, TIMEFMT_SMPTE_FILM, TIMEFMT_SMPTE_EBU,
    TIMEFMT_SMPTE_ND2997, TIMEFMT_SMPTE_DF2997, TIMEFMT_SMPTE_30, TIMEFMT_CDTIME,
};
// Taken from the table so that the loop follows it. The position in the table is also the offset
// from IDS_PP_RULERFMT_FIRST, so a new format needs its string at the same place in the resource
// order.
constexpr int kRulerFormatCount = static_cast<int>(std::size(kRulerFormats));
// The position here is the row in the beat-note list: row 2 is the quarter note, row 3 the eighth.
// The 6 used with this table is its length.
const int kNotes[] = {1, 2, 4, 8, 16, 32};

// The signature packs the beats into the high 16 bits and the note value into the low 16. For 3/4
// it is 0x00030004, from which this returns 3 and Note returns 4.
int Beats(const tTIMEFORMAT& f)
{
    return static_cast<int>(f.nTimeSignature >> 16);
}

int Note(const tTIMEFORMAT& f)
{
    return static_cast<int>(f.nTimeSignature & 0xFFFF);
}

// Replaces both halves at once, so callers changing one of them pass the other back in. 6/8
// becomes 0x00060008.
void SetSignature(tTIMEFORMAT& f, int beats, int note)
{
    f.nTimeSignature = (static_cast<uint32_t>(beats) << 16) | static_cast<uint32_t>(note & 0xFFFF);
}

// The ruler's start time (the offset negated) in the chosen format.
void ShowStart(HWND page, tPROJPROPSHEET* s)
{
    tTIMEFORMAT f = s->ruler;
    // The offset itself is the value being converted. It is cleared in the copy so that the
    // conversion does not apply it a second time.
    f.nOffset = 0;
    wchar_t text[64] = L"";
    NkNanoTimeToTextN(text, 64, &f, -s->ruler.nOffset, 0);
    s->bInitialising = 1;
    SetDlgItemTextW(page, IDC_PP_RULERSTART, text);
    // The start time cannot be edited in CD time, and ReadStart ignores the field in that format.
    EnableWindow(GetDlgItem(page, IDC_PP_RULERSTART), s->ruler.nKind != TIMEFMT_CDTIME);
    s->bInitialising = 0;
}

// Parses the start field in the ruler's current format and stores it negated as the offset. Text
// that does not parse leaves the offset alone, and the closing ShowStart puts the valid time back
// in the field.
void ReadStart(HWND page, tPROJPROPSHEET* s)
{
    if (s->ruler.nKind == TIMEFMT_CDTIME)
        return;
    tTIMEFORMAT f = s->ruler;
    f.nOffset = 0;
    wchar_t text[64] = L"";
    GetDlgItemTextW(page, IDC_PP_RULERSTART, text, 64);
    int64_t t = 0;
    if (NkTextToNanoTimeToken(text, &f, &t, nullptr) == 0 && -t != s->ruler.nOffset) {
        s->ruler.nOffset = -t;
        Changed(page, s);
    }
    ShowStart(page, s);
}

void ShowTempo(HWND page, tPROJPROPSHEET* s)
{
    s->bInitialising = 1;
    NkSetDlgItemText(page, IDC_PP_TEMPO, L"$.3f", s->ruler.dTempo);
    s->bInitialising = 0;
}

// Takes the tempo from the field, limited to 1 to 240: 300 gives 240. The field itself is not
// rewritten; callers that want the accepted value shown call ShowTempo afterwards.
void ReadTempo(HWND page, tPROJPROPSHEET* s)
{
    wchar_t text[64] = L"";
    GetDlgItemTextW(page, IDC_PP_TEMPO, text, 64);
    const wchar_t* end = text;
    double tempo = NkTextToDoubleToken(text, &end);
    // Nothing was parsed. An empty field counts as the minimum of 1, while text that is not a
    // number keeps the current tempo.
    if (end == text)
        tempo = *text ? s->ruler.dTempo : 1.0;
    tempo = std::clamp(tempo, 1.0, 240.0);
    if (tempo != s->ruler.dTempo) {
        s->ruler.dTempo = tempo;
        Changed(page, s);
    }
}

// Runs on each change of the beats field. The start time is shown again because its text can
// depend on the signature, as it does in measures and beats.
void ReadBeats(HWND page, tPROJPROPSHEET* s)
{
    const int beats = static_cast<int>(std::clamp<int64_t>(ControlInt(page, IDC_PP_BEATS, Beats(s->ruler)), 1, 64));
    if (beats != Beats(s->ruler)) {
        SetSignature(s->ruler, beats, Note(s->ruler));
        Changed(page, s);
        ShowStart(page, s);
    }
}

void FillRulerPage(HWND page, tPROJPROPSHEET* s)
{
    s->bInitialising = 1;
    HWND combo = GetDlgItem(page, IDC_PP_TIMEFORMAT);
    const bool cd = g_Hooks.pfnCdHasTracks && g_Hooks.pfnCdHasTracks();
    for (int i = 0; i < kRulerFormatCount; ++i) {
        // CD time is offered only while the layout has tracks. Without the hook there is no way to
        // ask, and the format is left out.
        if (kRulerFormats[i] == TIMEFMT_CDTIME && !cd)
            continue;
        const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Str(IDS_PP_RULERFMT_FIRST + i).c_str()));
        // The format is kept as item data, so OnRulerCommand does not depend on the row's position
        // in the list.
        SendMessageW(combo, CB_SETITEMDATA, at, kRulerFormats[i]);
        if (kRulerFormats[i] == s->ruler.nKind)
            SendMessageW(combo, CB_SETCURSEL, at, 0);
    }
    SendDlgItemMessageW(page, IDC_PP_TEMPOSPIN, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(page, IDC_PP_TEMPO)), 0);
    SendDlgItemMessageW(page, IDC_PP_BEATSSPIN, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(page, IDC_PP_BEATS)), 0);
    SendDlgItemMessageW(page, IDC_PP_TEMPOSPIN, UDM_SETRANGE32, 1, 240);
    // This position is only a resting point. OnTempoSpin uses the step alone, and the page
    // procedure refuses the control's own move, so the spinner stays at 120, away from both ends,
    // and can always step either way.
    SendDlgItemMessageW(page, IDC_PP_TEMPOSPIN, UDM_SETPOS32, 0, 120);
    SendDlgItemMessageW(page, IDC_PP_BEATSSPIN, UDM_SETRANGE32, 1, 64);
    SendDlgItemMessageW(page, IDC_PP_BEATSSPIN, UDM_SETPOS32, 0, std::clamp(Beats(s->ruler), 1, 64));
    ShowTempo(page, s);
    SetDlgItemInt(page, IDC_PP_BEATS, std::clamp(Beats(s->ruler), 1, 64), FALSE);
    // A note value missing from kNotes, such as 64, shows as row 2, the quarter note. The record
    // is not changed by this.
    int note = 2;
    for (int i = 0; i < 6; ++i)
        if (kNotes[i] == Note(s->ruler))
            note = i;
    FillList(GetDlgItem(page, IDC_PP_BEATNOTE), IDS_PP_NOTE_FIRST, 6, note);
    ShowStart(page, s);
    s->bInitialising = 0;
}

void OnRulerCommand(HWND page, tPROJPROPSHEET* s, WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == IDC_PP_TIMEFORMAT && code == CBN_SELCHANGE) {
        // The text in the field is still written in the old format, so it has to be read before
        // nKind changes. ShowStart then writes the same time in the new format.
        ReadStart(page, s);
        const LRESULT at = SendMessageW(reinterpret_cast<HWND>(lParam), CB_GETCURSEL, 0, 0);
        if (at >= 0) {
            s->ruler.nKind = static_cast<int32_t>(SendMessageW(reinterpret_cast<HWND>(lParam), CB_GETITEMDATA, at, 0));
            Changed(page, s);
        }
        ShowStart(page, s);
    } else if (id == IDC_PP_BEATNOTE && code == CBN_SELCHANGE) {
        const int32_t at = Selection(page, id);
        if (at >= 0 && at < 6) {
            // Only the note value changes; the beats are carried over from the current signature.
            SetSignature(s->ruler, Beats(s->ruler), kNotes[at]);
            Changed(page, s);
            ShowStart(page, s);
        }
    } else if ((id == IDC_PP_RULERSTART || id == IDC_PP_TEMPO) && code == EN_CHANGE) {
        // Typing only marks the page. The text is parsed when the field loses the focus or the
        // sheet is applied, so an unfinished time or tempo is not rewritten.
        Changed(page, s);
    } else if (id == IDC_PP_RULERSTART && code == EN_KILLFOCUS) {
        ReadStart(page, s);
    } else if (id == IDC_PP_TEMPO && code == EN_KILLFOCUS) {
        ReadTempo(page, s);
        ShowTempo(page, s);
    } else if (id == IDC_PP_BEATS && code == EN_CHANGE) {
        ReadBeats(page, s);
    } else {
        DefaultsClicked(page, s, wParam);
    }
}

// The tempo spinner moves the whole part by its step and keeps the fraction.
void OnTempoSpin(HWND page, tPROJPROPSHEET* s, NMUPDOWN* ud)
{
    // Takes up a tempo that was typed but not yet read, so the step starts from what the user
    // sees.
    ReadTempo(page, s);
    // From 120.5 a step up gives 121.5, and from 239.5 it stops at 240.
    const double tempo = std::clamp(s->ruler.dTempo + ud->iDelta, 1.0, 240.0);
    if (tempo != s->ruler.dTempo) {
        s->ruler.dTempo = tempo;
        Changed(page, s);
    }
    ShowTempo(page, s);
}

// ---- Summary page --------------------------------------------------------------------------------

const uint32_t kSummaryIds[] = {SUMMARY_ID('I', 'N', 'A', 'M'), SUMMARY_ID('I', 'A', 'R', 'T'),
                                SUMMARY_ID('I', 'E', 'N', 'G'), SUMMARY_ID('I', 'C', 'O', 'P'),
                                SUMMARY_ID('I', 'C', 'M', 'T')};
// Runs parallel to kSummaryIds, and the page procedure walks both with one index. The comments
// field must stay last, since index 4 is given the longer text limit.
const int kSummaryControls[] = {IDC_PP_TITLE, IDC_PP_ARTIST, IDC_PP_ENGINEER, IDC_PP_COPYRIGHT, IDC_PP_COMMENTS};

// ---- Audio CD page -------------------------------------------------------------------------------

void ShowUpc(HWND page, tPROJPROPSHEET* s)
{
    wchar_t shown[32] = L"";
    // The last argument chooses the form: 1 gives the text for display, and 0, used in ReadCdPage,
    // the form kept in the record.
    ProjectProps_FormatUpc(s->szCdCode, shown, 1);
    s->bInitialising = 1;
    SetDlgItemTextW(page, IDC_PP_UPC, shown);
    s->bInitialising = 0;
}

// While typed, 0 becomes 1 and more than 99 becomes 99.
void ClampFirstTrack(HWND page, tPROJPROPSHEET* s)
{
    wchar_t text[16] = L"";
    GetDlgItemTextW(page, IDC_PP_FIRSTTRACK, text, 16);
    // An empty field is accepted while typing, so that the user can delete the number and enter
    // another.
    if (!*text)
        return;
    const int64_t n = ParseInt(text, 1);
    const int64_t clamped = n < 1 ? 1 : n > 99 ? 99 : n;
    if (clamped != n) {
        // Setting the number sends EN_CHANGE again from within this call. The flag makes the page
        // procedure drop that nested notification.
        s->bInitialising = 1;
        SetDlgItemInt(page, IDC_PP_FIRSTTRACK, static_cast<UINT>(clamped), FALSE);
        s->bInitialising = 0;
    }
}

void ReadCdPage(HWND page, tPROJPROPSHEET* s)
{
    wchar_t text[32] = L"", stored[32] = L"";
    GetDlgItemTextW(page, IDC_PP_UPC, text, 32);
    ProjectProps_FormatUpc(text, stored, 0);
    wcscpy(s->szCdCode, stored);
    const int64_t n = ControlInt(page, IDC_PP_FIRSTTRACK, 1);
    // Here a number out of range becomes 1 and is not moved to the nearer limit, so 120 would give
    // 1. ClampFirstTrack has normally brought typed numbers into range before this point.
    s->nFirstTrack = n < 1 || n > 99 ? 1 : static_cast<int32_t>(n);
}

} // namespace

INT_PTR CALLBACK ProjectProps_RulerPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        FillRulerPage(page, InitPage(page, lParam));
        return TRUE;
    }
    tPROJPROPSHEET* s = SheetOf(page);
    if (!s)
        return FALSE;
    if (msg == WM_COMMAND) {
        if (!s->bInitialising)
            OnRulerCommand(page, s, wParam, lParam);
        return FALSE;
    }
    if (msg == WM_NOTIFY) {
        auto* n = reinterpret_cast<NMHDR*>(lParam);
        // The step has to be handled before it happens, because the up-down control knows whole
        // numbers only and would overwrite the fraction of the tempo.
        if (n->code == UDN_DELTAPOS && n->idFrom == IDC_PP_TEMPOSPIN) {
            OnTempoSpin(page, s, reinterpret_cast<NMUPDOWN*>(lParam));
            SetWindowLongPtrW(page, DWLP_MSGRESULT, TRUE);   // the page wrote the text itself
            return TRUE;
        }
        if (n->code == PSN_APPLY) {
            // The sheet can be applied while a field still has the focus and has not reported
            // losing it. All three values are therefore read here, before PageNotify runs the
            // apply callback on the record.
            ReadBeats(page, s);
            ReadStart(page, s);
            ReadTempo(page, s);
        }
        return PageNotify(page, s, n, &s->bRulerApplied) ? TRUE : FALSE;
    }
    return FALSE;
}

INT_PTR CALLBACK ProjectProps_SummaryPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        tPROJPROPSHEET* s = InitPage(page, lParam);
        s->bInitialising = 1;
        for (int i = 0; i < 5; ++i) {
            SendDlgItemMessageW(page, kSummaryControls[i], EM_LIMITTEXT, i == 4 ? 1024 : 260, 0);
            // An item that the summary does not have comes back as null and is shown as an empty
            // field.
            const wchar_t* text = Summary_GetItem(&s->summary, kSummaryIds[i]);
            SetDlgItemTextW(page, kSummaryControls[i], text ? text : L"");
        }
        s->bInitialising = 0;
        return TRUE;
    }
    tPROJPROPSHEET* s = SheetOf(page);
    if (!s)
        return FALSE;
    if (msg == WM_COMMAND) {
        if (HIWORD(wParam) == EN_CHANGE)
            Changed(page, s);
        else
            DefaultsClicked(page, s, wParam);
        return FALSE;
    }
    if (msg == WM_NOTIFY) {
        const auto* n = reinterpret_cast<const NMHDR*>(lParam);
        if (n->code == PSN_APPLY) {
            // Summary texts are not collected while typing; they move into the record here, all
            // five each time. The buffer holds the longest permitted text, 1024 characters, and
            // its terminator.
            for (int i = 0; i < 5; ++i) {
                wchar_t text[1025] = L"";
                GetDlgItemTextW(page, kSummaryControls[i], text, 1025);
                Summary_SetItem(&s->summary, kSummaryIds[i], text);
            }
        }
        return PageNotify(page, s, n, &s->bSummaryApplied) ? TRUE : FALSE;
    }
    return FALSE;
}

INT_PTR CALLBACK ProjectProps_CdPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        tPROJPROPSHEET* s = InitPage(page, lParam);
        s->bInitialising = 1;
        SendDlgItemMessageW(page, IDC_PP_UPC, EM_LIMITTEXT, 20, 0);
        SendDlgItemMessageW(page, IDC_PP_FIRSTTRACK, EM_LIMITTEXT, 5, 0);
        SendDlgItemMessageW(page, IDC_PP_FIRSTTRACKSPIN, UDM_SETRANGE32, 1, 99);
        SendDlgItemMessageW(page, IDC_PP_FIRSTTRACKSPIN, UDM_SETPOS32, 0, std::clamp(s->nFirstTrack, 1, 99));
        // A first track outside 1 to 99 is shown clamped, while the record keeps its value until
        // ReadCdPage runs.
        SetDlgItemInt(page, IDC_PP_FIRSTTRACK, std::clamp(s->nFirstTrack, 1, 99), FALSE);
        ShowUpc(page, s);
        s->bInitialising = 0;
        return TRUE;
    }
    tPROJPROPSHEET* s = SheetOf(page);
    if (!s)
        return FALSE;
    if (msg == WM_COMMAND) {
        if (s->bInitialising)
            return FALSE;
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        // Corrects the number first and then lets the edit mark the page like any other change.
        if (id == IDC_PP_FIRSTTRACK && code == EN_CHANGE)
            ClampFirstTrack(page, s);
        if ((id == IDC_PP_UPC || id == IDC_PP_FIRSTTRACK) && code == EN_CHANGE)
            Changed(page, s);
        else
            DefaultsClicked(page, s, wParam);
        return FALSE;
    }
    if (msg == WM_NOTIFY) {
        const auto* n = reinterpret_cast<const NMHDR*>(lParam);
        if (n->code == PSN_APPLY) {
            // Reads the fields before the apply callback runs, then writes the stored code back in
            // display form, so the user sees what was actually accepted.
            ReadCdPage(page, s);
            ShowUpc(page, s);
        }
        return PageNotify(page, s, n, &s->bCdApplied) ? TRUE : FALSE;
    }
    return FALSE;
}
