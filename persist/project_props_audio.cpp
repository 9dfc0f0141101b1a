// The Audio page of the Project Properties sheet and the project's share of applying it: master
// mode, buses, sample format, resampling, the LFE low-pass filter and the recorded-files folder.
#include "persist/project_props.h"
#include "persist/project_props_internal.h"

#include <wchar.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "include/prefs.h"
#include "model/app_state.h"
#include "model/bus_model.h"
#include "model/bus_routing.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "nkerror.h"
#include "nkprintf.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "resources/persist_res.h"

using namespace propsheet;

namespace {

// The standard rows of the rate list. FillRates works on a copy and adds the record's own rates
// where they are missing here.
const uint32_t kRates[] = {8000, 11025, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};
// OnAudioCommand uses the row number of the cutoff list directly as an index into this table, so
// the rows must be added in this order. The 4 in FillCutoffs and in OnAudioCommand is this table's
// length and has to change with it.
const int32_t kCutoffs[] = {80, 116, 120, 180};
// Runs parallel to kCutoffs. A 0 means that the row shows the bare number, as for 180.
const UINT kCutoffLabels[] = {IDS_PP_CUTOFF_DOLBY, IDS_PP_CUTOFF_DTS, IDS_PP_CUTOFF_FILM, 0};
constexpr int kAudioContext = 21;

// The row number is the quality value itself, 0 to 2, because OnAudioCommand stores the selected
// row unchanged.
void FillQualities(HWND combo, int32_t selected)
{
    FillList(combo, IDS_PP_QUALITY_PREVIEW, 3, selected);
}

// Rebuilds the list from the record and selects the current rate. Both callers set bInitialising
// first, so that notifications raised by the rebuild are not taken for user input.
void FillRates(HWND page, const tPROJPROPSHEET* s)
{
    HWND combo = GetDlgItem(page, IDC_PP_RATE);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    std::vector<uint32_t> rates(std::begin(kRates), std::end(kRates));
    // The current rate and the one held at opening get a row even when they are not standard, so
    // the user can return to the opening rate after trying another. With 12000 at opening, the
    // sorted list begins 8000, 11025, 12000, 22050. A rate of zero gets no row.
    for (uint32_t extra : {s->audio.dwSampleRate, s->audioOpen.dwSampleRate})
        if (extra && std::find(rates.begin(), rates.end(), extra) == rates.end())
            rates.push_back(extra);
    std::sort(rates.begin(), rates.end());
    for (uint32_t rate : rates) {
        wchar_t text[32];
        NkPrintFN(text, 32, L"$u", rate);
        const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        // The rate travels as item data because the extra rows shift the positions, so a row
        // number cannot serve as an index into kRates.
        SendMessageW(combo, CB_SETITEMDATA, at, rate);
        if (rate == s->audio.dwSampleRate)
            SendMessageW(combo, CB_SETCURSEL, at, 0);
    }
}

// Rows 0 to 3 mirror kCutoffs. Any other cutoff gets a fifth row of its own, so the value in the
// record is shown whatever it is: 100 Hz appears as row 4 with the custom label, while 120 selects
// row 2 and adds nothing.
void FillCutoffs(HWND page, const tPROJPROPSHEET* s)
{
    HWND combo = GetDlgItem(page, IDC_PP_CUTOFF);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    bool listed = false;
    for (int i = 0; i < 4; ++i) {
        wchar_t text[64];
        if (kCutoffLabels[i])
            NkPrintFN(text, 64, L"$u (%s)", kCutoffs[i], Str(kCutoffLabels[i]).c_str());
        else
            NkPrintFN(text, 64, L"$u", kCutoffs[i]);
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        if (kCutoffs[i] == s->nCutoffHz) {
            SendMessageW(combo, CB_SETCURSEL, i, 0);
            listed = true;
        }
    }
    if (!listed) {
        wchar_t text[64];
        NkPrintFN(text, 64, L"$u (%s)", s->nCutoffHz, Str(IDS_PP_CUTOFF_CUSTOM).c_str());
        const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        SendMessageW(combo, CB_SETCURSEL, at, 0);
    }
}

// The filter applies to the surround master only. In stereo every low-pass control is greyed, but
// bLowPass keeps its value, so switching back to surround brings the former choice back. In
// surround the check box is live, and the cutoff and quality follow it.
void EnableLowPass(HWND page, const tPROJPROPSHEET* s)
{
    const bool surround = s->audio.nMasterMode == 2;
    EnableWindow(GetDlgItem(page, IDC_PP_LOWPASS), surround);
    const bool on = surround && s->bLowPass;
    for (int id : {IDC_PP_CUTOFF, IDC_PP_CUTOFFLABEL, IDC_PP_LPQUALITY, IDC_PP_LPQUALITYLABEL})
        EnableWindow(GetDlgItem(page, id), on);
}

void FillAudioPage(HWND page, tPROJPROPSHEET* s)
{
    // Writing to the edit fields sends change notifications just as typing does. The page
    // procedure drops WM_COMMAND while this flag is set, so filling the page does not mark it as
    // changed.
    s->bInitialising = 1;
    HWND mode = GetDlgItem(page, IDC_PP_MASTERMODE);
    SendMessageW(mode, CB_RESETCONTENT, 0, 0);
    SendMessageW(mode, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Str(IDS_PP_STEREO).c_str()));
    SendMessageW(mode, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Str(IDS_PP_SURROUND).c_str()));
    // Row 0 is stereo and row 1 surround, whereas the record stores 1 and 2. OnAudioCommand makes
    // the reverse conversion.
    SendMessageW(mode, CB_SETCURSEL, s->audio.nMasterMode == 2 ? 1 : 0, 0);
    SendDlgItemMessageW(page, IDC_PP_BUSSPIN, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(page, IDC_PP_BUSCOUNT)), 0);
    SendDlgItemMessageW(page, IDC_PP_BUSSPIN, UDM_SETRANGE32, 0, std::max<uint32_t>(g_Prefs.maxBusCount, 1));
    SetDlgItemInt(page, IDC_PP_BUSCOUNT, s->audio.nBusCount, FALSE);
    FillRates(page, s);
    HWND bits = GetDlgItem(page, IDC_PP_BITS);
    SendMessageW(bits, CB_RESETCONTENT, 0, 0);
    for (uint32_t b : {8u, 16u, 24u}) {
        wchar_t text[8];
        NkPrintFN(text, 8, L"%d", b);
        const LRESULT at = SendMessageW(bits, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        // A sample size other than 8, 16 or 24 matches no row and leaves the list without a
        // selection.
        if (b == s->audio.dwBitsPerSample)
            SendMessageW(bits, CB_SETCURSEL, at, 0);
    }
    FillQualities(GetDlgItem(page, IDC_PP_RESAMPLE), s->nResampleQuality);
    CheckDlgButton(page, IDC_PP_LOWPASS, s->bLowPass ? BST_CHECKED : BST_UNCHECKED);
    FillCutoffs(page, s);
    FillQualities(GetDlgItem(page, IDC_PP_LPQUALITY), s->nLowPassQuality);
    ShowFolder(page, IDC_PP_RECFOLDER, IDC_PP_RECFREE, s->szRecordFolder);
    EnableLowPass(page, s);
    s->bInitialising = 0;
}

// The typed texts: rate, cutoff and bus count, clamped and shown again.
void ReadAudioTexts(HWND page, tPROJPROPSHEET* s)
{
    HWND rate = GetDlgItem(page, IDC_PP_RATE);
    wchar_t text[64] = L"";
    GetWindowTextW(rate, text, 64);
    // The current rate is passed as the fallback for text that gives no number. A typed 500
    // becomes 2000 and 300000 becomes 192000.
    const uint32_t r = ProjectAudio_ClampRate(ParseInt(text, s->audio.dwSampleRate));
    s->bInitialising = 1;
    if (r != s->audio.dwSampleRate) {
        s->audio.dwSampleRate = r;
        FillRates(page, s);
        s->bInitialising = 0;
        Changed(page, s);
    } else if (SendMessageW(rate, CB_GETCURSEL, 0, 0) < 0) {
        // The typed rate equals the current one, but no row is selected, as happens after typing
        // into the combo box. Refilling selects the matching row and replaces the typed text.
        FillRates(page, s);
    }
    s->bInitialising = 0;
    GetDlgItemTextW(page, IDC_PP_CUTOFF, text, 64);
    const int32_t c = ProjectAudio_ClampCutoff(ParseInt(text, s->nCutoffHz));
    if (c != s->nCutoffHz) {
        s->nCutoffHz = c;
        Changed(page, s);
    }
    s->bInitialising = 1;
    // The list is refilled even when the cutoff did not change, because the text may still need
    // replacing. With 20 in the record, a typed 5 clamps to 20 and counts as no change, yet the
    // field must show 20 again.
    FillCutoffs(page, s);
    s->bInitialising = 0;
    const int32_t n = ProjectAudio_ClampBusCount(ControlInt(page, IDC_PP_BUSCOUNT, s->audio.nBusCount));
    if (n != s->audio.nBusCount) {
        s->audio.nBusCount = n;
        Changed(page, s);
    }
    s->bInitialising = 1;
    // Shows the clamped count in place of the typed text. The flag around it keeps the resulting
    // EN_CHANGE from marking the page.
    SetDlgItemInt(page, IDC_PP_BUSCOUNT, s->audio.nBusCount, FALSE);
    s->bInitialising = 0;
}

LRESULT ComboSelection(LPARAM control)
{
    return SendMessageW(reinterpret_cast<HWND>(control), CB_GETCURSEL, 0, 0);
}

// Turns control notifications into record changes. List choices and check boxes take effect at
// once. Typed text only marks the page, and ReadAudioTexts parses it when the field loses the
// focus or the sheet is applied, so half-typed numbers are not clamped under the user's hands.
void OnAudioCommand(HWND page, tPROJPROPSHEET* s, WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == IDC_PP_MASTERMODE && code == CBN_SELCHANGE) {
        const bool surround = ComboSelection(lParam) == 1;
        s->audio.nMasterMode = surround ? 2 : 1;
        // The channel count has to move together with the mode: six for surround, two for stereo.
        // ProjectAudio_ApplyPage compares both with the project's values.
        s->audio.dwMasterChannels = surround ? 6 : 2;
        EnableLowPass(page, s);
        Changed(page, s);
    } else if (id == IDC_PP_RATE && code == CBN_SELCHANGE) {
        const LRESULT at = ComboSelection(lParam);
        if (at >= 0) {
            s->audio.dwSampleRate = static_cast<uint32_t>(SendMessageW(reinterpret_cast<HWND>(lParam), CB_GETITEMDATA, at, 0));
            Changed(page, s);
        }
    } else if ((id == IDC_PP_RATE || id == IDC_PP_CUTOFF) && code == CBN_EDITCHANGE) {
        Changed(page, s);
    } else if ((id == IDC_PP_RATE || id == IDC_PP_CUTOFF) && code == CBN_KILLFOCUS) {
        ReadAudioTexts(page, s);
    } else if (id == IDC_PP_CUTOFF && code == CBN_SELCHANGE) {
        const LRESULT at = ComboSelection(lParam);
        // Row 4, the custom row of FillCutoffs, has no entry in kCutoffs. Choosing it leaves
        // nCutoffHz alone, which already holds the value shown there.
        if (at >= 0 && at < 4) {
            s->nCutoffHz = kCutoffs[at];
            Changed(page, s);
        }
    } else if (id == IDC_PP_BITS && code == CBN_SELCHANGE) {
        const LRESULT at = ComboSelection(lParam);
        // Rows 0, 1 and 2 are 8, 16 and 24 bits. Any other result, including -1 for no selection,
        // falls back to 16.
        s->audio.dwBitsPerSample = at == 0 ? 8 : at == 2 ? 24 : 16;
        Changed(page, s);
    } else if (id == IDC_PP_RESAMPLE && code == CBN_SELCHANGE) {
        s->nResampleQuality = static_cast<int32_t>(ComboSelection(lParam));
        Changed(page, s);
    } else if (id == IDC_PP_LPQUALITY && code == CBN_SELCHANGE) {
        s->nLowPassQuality = static_cast<int32_t>(ComboSelection(lParam));
        Changed(page, s);
    } else if (id == IDC_PP_LOWPASS && code == BN_CLICKED) {
        s->bLowPass = IsDlgButtonChecked(page, IDC_PP_LOWPASS) == BST_CHECKED;
        EnableLowPass(page, s);
        Changed(page, s);
    } else if (id == IDC_PP_BUSCOUNT && code == EN_CHANGE) {
        Changed(page, s);
    } else if (id == IDC_PP_BUSCOUNT && code == EN_KILLFOCUS) {
        ReadAudioTexts(page, s);
    } else if (id == IDC_PP_RECBROWSE && code == BN_CLICKED) {
        BrowseFolder(page, s, s->szRecordFolder, IDC_PP_RECFOLDER, IDC_PP_RECFREE, IDS_PP_RECORDFOLDER);
    } else {
        // Commands that no branch above takes may come from the defaults check box, which every
        // page shares.
        DefaultsClicked(page, s, wParam);
    }
}

// The "prm " image of the block as it was before the sheet opened (an earlier "prml" image of this
// opening holds that block; the project's now holds a changed rate or format).
void SaveAudioPropsImage(tPROJECT* p, tPROJPROPSHEET* s)
{
    // No narrower image was taken during this opening, so the project still holds the block from
    // before the sheet opened and can be saved as it is.
    if (!(s->dwMarks & PROPSMARK_AUDIOONLY)) {
        (void)EditTx_SaveProjectPart(p, nullptr, UNDOSAVE_AUDIOPROPS, 1);
        return;
    }
    tAUDIOPROPS now;
    // An earlier apply has already changed the block. The current values are put aside, the
    // opening values go into the project for the length of the save, and the current ones return
    // afterwards. If the rate went from 44100 to 48000 in a first apply, this image still records
    // 44100.
    BusModel_CopyProps(p, &now);
    BusModel_CopyStoredProps(&p->audio, &s->audioOpen);
    (void)EditTx_SaveProjectPart(p, nullptr, UNDOSAVE_AUDIOPROPS, 1);
    BusModel_CopyStoredProps(&p->audio, &now);
}

} // namespace

// The value is clamped while still 64 bits wide and narrowed afterwards, so a negative or very
// large typed number ends at a limit instead of wrapping.
uint32_t ProjectAudio_ClampRate(int64_t rate)
{
    return static_cast<uint32_t>(std::clamp<int64_t>(rate, 2000, 192000));
}

// Keeps the cutoff within 20 to 240 Hz: 10 gives 20, and 1000 gives 240.
int32_t ProjectAudio_ClampCutoff(int64_t hz)
{
    return static_cast<int32_t>(std::clamp<int64_t>(hz, 20, 240));
}

// Zero buses are allowed. The upper limit comes from the preferences, and a preference of 0 counts
// as not set and gives 26.
int32_t ProjectAudio_ClampBusCount(int64_t count)
{
    return static_cast<int32_t>(std::clamp<int64_t>(count, 0, g_Prefs.maxBusCount ? g_Prefs.maxBusCount : 26));
}

// A byte comparison, so any padding in the block counts too and both blocks need it filled alike
// to compare equal. The sign gives a fixed order but says nothing about which rate or count is
// larger.
int ProjectAudio_CompareProps(const tAUDIOPROPS* a, const tAUDIOPROPS* b)
{
    const int c = memcmp(a, b, sizeof *a);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

INT_PTR CALLBACK ProjectAudio_PageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        FillAudioPage(page, InitPage(page, lParam));
        return TRUE;
    }
    tPROJPROPSHEET* s = SheetOf(page);
    // Dialogs receive some messages before WM_INITDIALOG, when the user slot holds no record yet.
    if (!s)
        return FALSE;
    switch (msg) {
    case WM_COMMAND:
        if (!s->bInitialising)
            OnAudioCommand(page, s, wParam, lParam);
        return FALSE;
    case WM_NOTIFY: {
        const auto* n = reinterpret_cast<const NMHDR*>(lParam);
        // Pressing Enter can apply the sheet while an edit field still has the focus, so no
        // EN_KILLFOCUS has arrived. The texts must be read before PageNotify, which runs the apply
        // callback on the record.
        if (n->code == PSN_APPLY)
            ReadAudioTexts(page, s);
        return PageNotify(page, s, n, &s->bAudioApplied) ? TRUE : FALSE;
    }
    }
    return FALSE;
}

// Compares the record with the project part by part: the audio block, resampling quality,
// recording folder and low-pass filter. For each part that differs, the undo image is taken before
// the project is written, since an image taken later would hold the new values. Unchanged parts
// leave no undo entry. The result is 1 in all cases.
int ProjectAudio_ApplyPage(tPROJECT* p, tPROJPROPSHEET* s)
{
    s->bAudioApplied = 0;
    NkErrorHandler_DetailsInit();
    // A format the engine cannot record in is told, and the settings are applied all the same.
    if (g_Hooks.pfnTestRecordFormat) {
        const NKRESULT tested = g_Hooks.pfnTestRecordFormat(&s->audio);
        if (NK_FAILED(tested)) {
            ErrorBox(s->hSheet, MB_ICONEXCLAMATION, kAudioContext, tested);
            if (g_Hooks.pfnStopTransport)
                g_Hooks.pfnStopTransport();
            g_Prefs.closePortsOnFocusLoss = 1;
        }
    }
    if (BusModel_DiffAudioSettings(p, &s->audio) != 0) {
        // A new bus count or master layout changes strips as well: the whole block's image.
        if (s->audio.nBusCount != p->audio.nBusCount || s->audio.nMasterMode != p->audio.nMasterMode ||
            s->audio.dwMasterChannels != p->audio.dwMasterChannels) {
            // The marks last for one opening of the sheet, so a second Apply does not replace the
            // image of the opening state with one of an intermediate state.
            if (!(s->dwMarks & PROPSMARK_AUDIOPROPS)) {
                SaveAudioPropsImage(p, s);
                s->dwMarks |= PROPSMARK_AUDIOPROPS;
            }
            tNKLIST* tracks = Project_GetTracks(p);
            // The list may be absent and may contain empty slots. Only audio tracks are saved.
            for (int32_t i = 0; tracks && i < tracks->nCount; ++i) {
                tTRACK* t = static_cast<tTRACK**>(tracks->pItems)[i];
                if (t && t->nType == TRACKTYPE_AUDIO)
                    (void)EditTx_SaveTrack(p, t, UNDOSAVE_BLOCKANDENVELOPES, 1);
            }
        } else if (!(s->dwMarks & (PROPSMARK_AUDIOPROPS | PROPSMARK_AUDIOONLY))) {
            (void)EditTx_SaveProjectPart(p, nullptr, UNDOSAVE_AUDIOPROPSONLY, 1);
            // Tells SaveAudioPropsImage, should a later apply change the buses or master mode,
            // that the project no longer holds the opening block.
            s->dwMarks |= PROPSMARK_AUDIOONLY;
        }
        // The ruler counts samples at the new rate.
        if (Project_GetTimeFormat(p)->nSampleRate != static_cast<int32_t>(s->audio.dwSampleRate)) {
            // Comes before the lock and the write, so that the image still has the old ruler rate.
            SaveSettingsOnce(s, UNDOSAVE_SETTINGS);
            CProjectLock lock(p, 1);
            Project_GetTimeFormat(p)->nSampleRate = static_cast<int32_t>(s->audio.dwSampleRate);
        }
        // The record's own ruler format must follow as well, or it would go on carrying the old
        // rate.
        s->ruler.nSampleRate = static_cast<int32_t>(s->audio.dwSampleRate);
        if (p == g_CurrentProject && g_Hooks.pfnSetAppTimeFormat)
            g_Hooks.pfnSetAppTimeFormat(Project_GetTimeFormat(p));
        App_OrChanges(&g_PendingChanges, 0x80);
        const NKRESULT applied = BusModel_ApplyProps(p, &s->audio);
        if (NK_FAILED(applied))
            ErrorBox(g_Hooks.pfnFrameWindow ? g_Hooks.pfnFrameWindow() : nullptr, MB_ICONEXCLAMATION, kAudioContext,
                     applied);
        s->bDirty = 0;
        s->bSomethingApplied = 1;
    }
    if (s->nResampleQuality != Project_GetResampleQuality(p)) {
        // The settings image keeps the quality, so that the undo step gives it back too.
        SaveSettingsOnce(s, UNDOSAVE_SETTINGS);
        Project_SetResampleQuality(p, s->nResampleQuality);
        s->bDirty = 0;
        s->bSomethingApplied = 1;
    }
    if (wcscmp(s->szRecordFolder, p->szRecordFolder) != 0) {
        SaveSettingsOnce(s, UNDOSAVE_SETTINGS);
        CProjectLock lock(p, 1);
        wcsncpy(p->szRecordFolder, s->szRecordFolder, PROJECT_PATH_MAX - 1);
        s->bDirty = 0;
        s->bSomethingApplied = 1;
    }
    tLOWPASSSETTINGS* lp = Project_GetLowPassSettings(p);
    // The project's flag is reduced to 0 or 1 first, because a plain comparison would take a
    // different nonzero value for a change.
    if ((lp->bEnabled ? 1 : 0) != s->bLowPass || lp->nCutoffHz != s->nCutoffHz || lp->nOrder != s->nLowPassQuality) {
        // The settings image carries the low-pass settings as well (persist/undo_images.cpp).
        SaveSettingsOnce(s, UNDOSAVE_SETTINGS);
        CProjectLock lock(p, 1);
        lp->bEnabled = s->bLowPass;
        lp->nCutoffHz = s->nCutoffHz;
        lp->nOrder = s->nLowPassQuality;
        s->bDirty = 0;
        s->bSomethingApplied = 1;
    }
    return 1;
}

namespace {

// Carries the folder and the check box between ProjectAudio_PromptRecordFolder and its dialog. It
// lives on the caller's stack, which works because the dialog is modal.
struct tRECORDFOLDERDLG {
    wchar_t szFolder[260];
    int bNoPromptChanged;   // the user clicked the check box
    int bNoPrompt;          // its state at OK
};

INT_PTR CALLBACK RecordFolderProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* d = reinterpret_cast<tRECORDFOLDERDLG*>(GetWindowLongPtrW(dlg, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(dlg, DWLP_USER, lParam);
        // The pointer d was read before the user slot was set, so this first message has to use
        // lParam.
        ShowFolder(dlg, IDC_PP_RECFOLDER, IDC_PP_RECFREE, reinterpret_cast<tRECORDFOLDERDLG*>(lParam)->szFolder);
        CheckDlgButton(dlg, IDC_RF_NOPROMPT, BST_UNCHECKED);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_PP_RECBROWSE:
            // There is no property sheet behind this dialog, hence the null record. The chosen
            // folder goes into the dialog's own copy and reaches the project only after OK.
            if (HIWORD(wParam) == BN_CLICKED)
                BrowseFolder(dlg, nullptr, d->szFolder, IDC_PP_RECFOLDER, IDC_PP_RECFREE, IDS_PP_RECORDFOLDER);
            return TRUE;
        case IDC_RF_NOPROMPT:
            if (HIWORD(wParam) == BN_CLICKED)
                d->bNoPromptChanged = 1;
            return TRUE;
        case IDOK:
            d->bNoPrompt = IsDlgButtonChecked(dlg, IDC_RF_NOPROMPT) == BST_CHECKED ? 1 : 0;
            EndDialog(dlg, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

} // namespace

int ProjectAudio_PromptRecordFolder(tPROJECT* p, HWND owner)
{
    if (!p)
        return 0;
    tRECORDFOLDERDLG d = {};
    // The structure starts zeroed and at most 259 characters are copied, so the last element
    // remains the terminator.
    wcsncpy(d.szFolder, p->szRecordFolder, 259);
    const INT_PTR answer =
        DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_RECORDFOLDER), owner, RecordFolderProc,
                        reinterpret_cast<LPARAM>(&d));
    if (answer != IDOK)
        return 0;
    {
        CProjectLock lock(p, 1);
        wcsncpy(p->szRecordFolder, d.szFolder, PROJECT_PATH_MAX - 1);
        // wcsncpy writes no terminator when the source fills the whole count, so the last element
        // is set explicitly.
        p->szRecordFolder[PROJECT_PATH_MAX - 1] = 0;
    }
    // The preference follows the check box only when the user touched it.
    if (d.bNoPromptChanged)
        g_Prefs.doNotPromptForRecordFilesPath = d.bNoPrompt;
    (void)Project_SetRecordFolderChanged(p);
    return 1;
}

// Returns 1 when recording may go on. The question is skipped if the folder was already changed
// for this project or the user turned the prompt off. Holding Shift brings the dialog up in either
// case, and cancelling it gives 0.
int ProjectAudio_ConfirmRecordFolder(tPROJECT* p, HWND owner, int shiftHeld)
{
    if (!p)
        return 0;
    if (!shiftHeld && (Project_IsRecordFolderChanged(p) || g_Prefs.doNotPromptForRecordFilesPath))
        return 1;
    return ProjectAudio_PromptRecordFolder(p, owner);
}
