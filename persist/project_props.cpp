// The Project Properties sheet on a project: a comctl32 property sheet whose pages edit one record;
// each page's Apply hands the record to the project, and the whole opening is one undo step.
#include "persist/project_props.h"

#include <commctrl.h>
#include <shlobj.h>
#include <stdio.h>
#include <wchar.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "include/prefs.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/model_hooks.h"
#include "model/model_util.h"
#include "model/project.h"
#include "model/project_summary.h"
#include "persist/persist.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "resources/persist_res.h"

namespace {

bool s_Open = false;

const uint32_t kSummaryIds[] = {SUMMARY_ID('I', 'N', 'A', 'M'), SUMMARY_ID('I', 'A', 'R', 'T'),
                                SUMMARY_ID('I', 'E', 'N', 'G'), SUMMARY_ID('I', 'C', 'O', 'P'),
                                SUMMARY_ID('I', 'C', 'M', 'T')};
const int kSummaryControls[] = {IDC_PP_TITLE, IDC_PP_ARTIST, IDC_PP_ENGINEER, IDC_PP_COPYRIGHT, IDC_PP_COMMENTS};

void CopySummary(const tPROJECTSUMMARY* from, tPROJECTSUMMARY* to)
{
    Summary_Free(to);
    if (!from)
        return;
    for (int32_t i = 0; i < from->nCount; ++i)
        Summary_SetItem(to, from->pItems[i].dwId, from->pItems[i].pszText);
}

bool SameSummary(const tPROJECTSUMMARY* a, const tPROJECTSUMMARY* b)
{
    if (a->nCount != b->nCount)
        return false;
    for (int32_t i = 0; i < a->nCount; ++i) {
        const wchar_t* other = Summary_GetItem(b, a->pItems[i].dwId);
        if (!other || wcscmp(other, a->pItems[i].pszText) != 0)
            return false;
    }
    return true;
}

// A before-image of the project settings, once an opening of the sheet.
void SaveSettingsOnce(tPROJPROPSHEET* s, int32_t kind)
{
    if (s->dwMarks & PROPSMARK_SETTINGS)
        return;
    EditTx_SaveProjectPart(s->pProject, nullptr, kind, 1);
    s->dwMarks |= PROPSMARK_SETTINGS;
}

void Changed(HWND page, tPROJPROPSHEET* s)
{
    if (!s || s->bInitialising)
        return;
    s->bDirty = 1;
    if (!s->bNewProject)
        PropSheet_Changed(GetParent(page), page);
}

tPROJPROPSHEET* SheetOf(HWND page)
{
    return reinterpret_cast<tPROJPROPSHEET*>(GetWindowLongPtrW(page, DWLP_USER));
}

// What every page does on WM_INITDIALOG: keep the record, centre the sheet once.
tPROJPROPSHEET* InitPage(HWND page, LPARAM lParam)
{
    auto* s = reinterpret_cast<tPROJPROPSHEET*>(reinterpret_cast<const PROPSHEETPAGEW*>(lParam)->lParam);
    SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(s));
    if (s->bCentre) {
        s->bCentre = 0;
        HWND sheet = GetParent(page);
        RECT r, o;
        GetWindowRect(sheet, &r);
        if (s->hOwner && GetWindowRect(s->hOwner, &o))
            SetWindowPos(sheet, nullptr, (o.left + o.right - (r.right - r.left)) / 2,
                         (o.top + o.bottom - (r.bottom - r.top)) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return s;
}

std::wstring Str(UINT id)
{
    wchar_t text[256] = L"";
    Model_LoadString(id, text, 256);
    return text;
}

int64_t ParseInt(const wchar_t* text, int64_t fallback)
{
    while (*text == L' ')
        ++text;
    if (*text < L'0' || *text > L'9') {
        if (!(*text == L'-' && text[1] >= L'0' && text[1] <= L'9'))
            return fallback;
    }
    return _wcstoi64(text, nullptr, 10);
}

int64_t ControlInt(HWND page, int id, int64_t fallback)
{
    wchar_t text[64] = L"";
    GetDlgItemTextW(page, id, text, 64);
    return ParseInt(text, fallback);
}

// ---- Audio page ---------------------------------------------------------------------------------

const uint32_t kRates[] = {8000, 11025, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};
const int32_t kCutoffs[] = {80, 116, 120, 180};
const UINT kCutoffLabels[] = {IDS_PP_CUTOFF_DOLBY, IDS_PP_CUTOFF_DTS, IDS_PP_CUTOFF_FILM, 0};

void FillQualities(HWND combo, int32_t selected)
{
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (UINT id = IDS_PP_QUALITY_PREVIEW; id <= IDS_PP_QUALITY_BEST; ++id)
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Str(id).c_str()));
    SendMessageW(combo, CB_SETCURSEL, std::clamp(selected, 0, 2), 0);
}

void FillRates(HWND page, const tPROJPROPSHEET* s)
{
    HWND combo = GetDlgItem(page, IDC_PP_RATE);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    std::vector<uint32_t> rates(std::begin(kRates), std::end(kRates));
    for (uint32_t extra : {s->audio.dwSampleRate, s->audioOpen.dwSampleRate})
        if (extra && std::find(rates.begin(), rates.end(), extra) == rates.end())
            rates.push_back(extra);
    std::sort(rates.begin(), rates.end());
    const int n = static_cast<int>(rates.size());
    for (int i = 0; i < n; ++i) {
        wchar_t text[16];
        swprintf(text, 16, L"%u", rates[i]);
        const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        SendMessageW(combo, CB_SETITEMDATA, at, rates[i]);
        if (rates[i] == s->audio.dwSampleRate)
            SendMessageW(combo, CB_SETCURSEL, at, 0);
    }
}

void FillCutoffs(HWND page, const tPROJPROPSHEET* s)
{
    HWND combo = GetDlgItem(page, IDC_PP_CUTOFF);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    bool listed = false;
    for (int i = 0; i < 4; ++i) {
        wchar_t text[64];
        if (kCutoffLabels[i])
            swprintf(text, 64, L"%d (%ls)", kCutoffs[i], Str(kCutoffLabels[i]).c_str());
        else
            swprintf(text, 64, L"%d", kCutoffs[i]);
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        if (kCutoffs[i] == s->nCutoffHz) {
            SendMessageW(combo, CB_SETCURSEL, i, 0);
            listed = true;
        }
    }
    if (!listed) {
        wchar_t text[64];
        swprintf(text, 64, L"%d (%ls)", s->nCutoffHz, Str(IDS_PP_CUTOFF_CUSTOM).c_str());
        const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        SendMessageW(combo, CB_SETCURSEL, at, 0);
    }
}

void EnableLowPass(HWND page, const tPROJPROPSHEET* s)
{
    const bool surround = s->audio.nMasterMode == 2;
    EnableWindow(GetDlgItem(page, IDC_PP_LOWPASS), surround);
    const bool on = surround && s->bLowPass;
    for (int id : {IDC_PP_CUTOFF, IDC_PP_CUTOFFLABEL, IDC_PP_LPQUALITY, IDC_PP_LPQUALITYLABEL})
        EnableWindow(GetDlgItem(page, id), on);
}

void ShowFolder(HWND page, int edit, int freeLabel, const wchar_t* folder)
{
    SetDlgItemTextW(page, edit, folder);
    ULARGE_INTEGER avail = {};
    wchar_t text[96] = L"";
    if (*folder && GetDiskFreeSpaceExW(folder, &avail, nullptr, nullptr))
        swprintf(text, 96, L"Free disk space: %.1f MB", static_cast<double>(avail.QuadPart) / (1024.0 * 1024.0));
    SetDlgItemTextW(page, freeLabel, text);
}

void FillAudioPage(HWND page, tPROJPROPSHEET* s)
{
    s->bInitialising = 1;
    HWND mode = GetDlgItem(page, IDC_PP_MASTERMODE);
    SendMessageW(mode, CB_RESETCONTENT, 0, 0);
    SendMessageW(mode, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Str(IDS_PP_STEREO).c_str()));
    SendMessageW(mode, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Str(IDS_PP_SURROUND).c_str()));
    SendMessageW(mode, CB_SETCURSEL, s->audio.nMasterMode == 2 ? 1 : 0, 0);
    SendDlgItemMessageW(page, IDC_PP_BUSSPIN, UDM_SETRANGE32, 0, std::max<uint32_t>(g_Prefs.maxBusCount, 1));
    SetDlgItemInt(page, IDC_PP_BUSCOUNT, s->audio.nBusCount, FALSE);
    FillRates(page, s);
    HWND bits = GetDlgItem(page, IDC_PP_BITS);
    SendMessageW(bits, CB_RESETCONTENT, 0, 0);
    for (uint32_t b : {8u, 16u, 24u}) {
        const LRESULT at = SendMessageW(bits, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::to_wstring(b).c_str()));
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
    const uint32_t r = ProjectAudio_ClampRate(ParseInt(text, s->audio.dwSampleRate));
    if (r != s->audio.dwSampleRate) {
        s->audio.dwSampleRate = r;
        FillRates(page, s);
        Changed(page, s);
    } else if (SendMessageW(rate, CB_GETCURSEL, 0, 0) < 0) {
        FillRates(page, s);
    }
    GetDlgItemTextW(page, IDC_PP_CUTOFF, text, 64);
    const int32_t c = ProjectAudio_ClampCutoff(ParseInt(text, s->nCutoffHz));
    if (c != s->nCutoffHz) {
        s->nCutoffHz = c;
        Changed(page, s);
    }
    FillCutoffs(page, s);
    const int32_t n = ProjectAudio_ClampBusCount(ControlInt(page, IDC_PP_BUSCOUNT, s->audio.nBusCount));
    if (n != s->audio.nBusCount) {
        s->audio.nBusCount = n;
        Changed(page, s);
    }
    s->bInitialising = 1;
    SetDlgItemInt(page, IDC_PP_BUSCOUNT, s->audio.nBusCount, FALSE);
    s->bInitialising = 0;
}

void BrowseFolder(HWND page, tPROJPROPSHEET* s, wchar_t* folder, int edit, int freeLabel, UINT title)
{
    const std::wstring caption = Str(title);
    BROWSEINFOW bi = {};
    bi.hwndOwner = page;
    bi.lpszTitle = caption.c_str();
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    LPITEMIDLIST pidl = SHBrowseForFolderW(&bi);
    if (!pidl)
        return;
    wchar_t path[MAX_PATH] = L"";
    if (SHGetPathFromIDListW(pidl, path) && _wcsicmp(path, folder) != 0) {
        wcsncpy(folder, path, 259);
        folder[259] = 0;
        ShowFolder(page, edit, freeLabel, folder);
        Changed(page, s);
    }
    CoTaskMemFree(pidl);
}

// Common notifications; true when handled (the result is in the page's DWLP_MSGRESULT).
bool PageNotify(HWND page, tPROJPROPSHEET* s, const NMHDR* n, int32_t* appliedFlag)
{
    switch (n->code) {
    case PSN_SETACTIVE:
        CheckDlgButton(page, IDC_PP_DEFAULTS, s->bSaveDefaults ? BST_CHECKED : BST_UNCHECKED);
        SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
        return true;
    case PSN_APPLY:
        *appliedFlag = 1;
        ProjectProps_ApplyToProject(s);
        SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
        return true;
    case PSN_RESET:
        s->bDirty = 0;
        return true;
    }
    return false;
}

} // namespace

uint32_t ProjectAudio_ClampRate(int64_t rate)
{
    return static_cast<uint32_t>(std::clamp<int64_t>(rate, 2000, 192000));
}

int32_t ProjectAudio_ClampCutoff(int64_t hz)
{
    return static_cast<int32_t>(std::clamp<int64_t>(hz, 20, 240));
}

int32_t ProjectAudio_ClampBusCount(int64_t count)
{
    return static_cast<int32_t>(std::clamp<int64_t>(count, 0, g_Prefs.maxBusCount ? g_Prefs.maxBusCount : 26));
}

bool ProjectProps_IsOpen()
{
    return s_Open;
}

INT_PTR CALLBACK ProjectAudio_PageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        FillAudioPage(page, InitPage(page, lParam));
        return TRUE;
    }
    tPROJPROPSHEET* s = SheetOf(page);
    if (!s)
        return FALSE;
    switch (msg) {
    case WM_COMMAND: {
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        if (s->bInitialising)
            return FALSE;
        if (id == IDC_PP_MASTERMODE && code == CBN_SELCHANGE) {
            const bool surround = SendMessageW(reinterpret_cast<HWND>(lParam), CB_GETCURSEL, 0, 0) == 1;
            s->audio.nMasterMode = surround ? 2 : 1;
            s->audio.dwMasterChannels = surround ? 6 : 2;
            EnableLowPass(page, s);
            Changed(page, s);
        } else if (id == IDC_PP_RATE && code == CBN_SELCHANGE) {
            HWND combo = reinterpret_cast<HWND>(lParam);
            const LRESULT at = SendMessageW(combo, CB_GETCURSEL, 0, 0);
            if (at >= 0) {
                s->audio.dwSampleRate = static_cast<uint32_t>(SendMessageW(combo, CB_GETITEMDATA, at, 0));
                Changed(page, s);
            }
        } else if ((id == IDC_PP_RATE || id == IDC_PP_CUTOFF) && code == CBN_EDITCHANGE) {
            Changed(page, s);
        } else if ((id == IDC_PP_RATE || id == IDC_PP_CUTOFF) && code == CBN_KILLFOCUS) {
            ReadAudioTexts(page, s);
        } else if (id == IDC_PP_CUTOFF && code == CBN_SELCHANGE) {
            const LRESULT at = SendMessageW(reinterpret_cast<HWND>(lParam), CB_GETCURSEL, 0, 0);
            if (at >= 0 && at < 4) {
                s->nCutoffHz = kCutoffs[at];
                Changed(page, s);
            }
        } else if (id == IDC_PP_BITS && code == CBN_SELCHANGE) {
            const LRESULT at = SendMessageW(reinterpret_cast<HWND>(lParam), CB_GETCURSEL, 0, 0);
            s->audio.dwBitsPerSample = at == 0 ? 8 : at == 2 ? 24 : 16;
            Changed(page, s);
        } else if (id == IDC_PP_RESAMPLE && code == CBN_SELCHANGE) {
            s->nResampleQuality = static_cast<int32_t>(SendMessageW(reinterpret_cast<HWND>(lParam), CB_GETCURSEL, 0, 0));
            Changed(page, s);
        } else if (id == IDC_PP_LPQUALITY && code == CBN_SELCHANGE) {
            s->nLowPassQuality = static_cast<int32_t>(SendMessageW(reinterpret_cast<HWND>(lParam), CB_GETCURSEL, 0, 0));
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
        } else if (id == IDC_PP_DEFAULTS && code == BN_CLICKED) {
            s->bSaveDefaults = IsDlgButtonChecked(page, IDC_PP_DEFAULTS) == BST_CHECKED;
        }
        return FALSE;
    }
    case WM_NOTIFY: {
        const auto* n = reinterpret_cast<const NMHDR*>(lParam);
        if (n->code == PSN_APPLY)
            ReadAudioTexts(page, s);
        return PageNotify(page, s, n, &s->bAudioApplied) ? TRUE : FALSE;
    }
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
        else if (LOWORD(wParam) == IDC_PP_DEFAULTS && HIWORD(wParam) == BN_CLICKED)
            s->bSaveDefaults = IsDlgButtonChecked(page, IDC_PP_DEFAULTS) == BST_CHECKED;
        return FALSE;
    }
    if (msg == WM_NOTIFY) {
        const auto* n = reinterpret_cast<const NMHDR*>(lParam);
        if (n->code == PSN_APPLY) {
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

int ProjectProps_LoadFromProject(tPROJECT* p, tPROJPROPSHEET* s)
{
    s->pProject = p;
    BusModel_CopyProps(p, &s->audio);
    BusModel_CopyProps(p, &s->audioOpen);
    s->nResampleQuality = std::clamp(Project_GetResampleQuality(p), 0, 2);
    const tLOWPASSSETTINGS* lp = Project_GetLowPassSettings(p);
    s->bLowPass = lp->bEnabled ? 1 : 0;
    s->nCutoffHz = ProjectAudio_ClampCutoff(lp->nCutoffHz);
    s->nLowPassQuality = std::clamp(lp->nOrder, 0, 2);
    CopySummary(Project_GetSummary(p), &s->summary);
    s->ruler = *Project_GetTimeFormat(p);
    wcsncpy(s->szRecordFolder, p->szRecordFolder, 259);
    wcsncpy(s->szPrerenderFolder, p->szPrerenderFolder, 259);
    s->bRecordFolderConfirmed = Project_IsRecordFolderChanged(p);
    s->bNewProject = 0;
    Model_LoadString(IDS_PP_CAPTION, s->szCaption, 32);
    return 1;
}

void ProjectProps_Free(tPROJPROPSHEET* s)
{
    Summary_Free(&s->summary);
}

int ProjectAudio_ApplyPage(tPROJECT* p, tPROJPROPSHEET* s)
{
    s->bAudioApplied = 0;
    if (BusModel_DiffAudioSettings(p, &s->audio) != 0) {
        // A new bus count or master layout changes strips as well: the whole block's image.
        if (s->audio.nBusCount != p->audio.nBusCount || s->audio.nMasterMode != p->audio.nMasterMode ||
            s->audio.dwMasterChannels != p->audio.dwMasterChannels) {
            if (!(s->dwMarks & PROPSMARK_AUDIOPROPS)) {
                EditTx_SaveProjectPart(p, nullptr, UNDOSAVE_AUDIOPROPS, 1);
                s->dwMarks |= PROPSMARK_AUDIOPROPS;
            }
            tNKLIST* tracks = Project_GetTracks(p);
            for (int32_t i = 0; tracks && i < tracks->nCount; ++i) {
                tTRACK* t = static_cast<tTRACK**>(tracks->pItems)[i];
                if (t && t->nType == TRACKTYPE_AUDIO)
                    EditTx_SaveTrack(p, t, UNDOSAVE_BLOCKANDENVELOPES, 1);
            }
        } else if (!(s->dwMarks & (PROPSMARK_AUDIOPROPS | PROPSMARK_AUDIOONLY))) {
            EditTx_SaveProjectPart(p, nullptr, UNDOSAVE_AUDIOPROPSONLY, 1);
            s->dwMarks |= PROPSMARK_AUDIOONLY;
        }
        App_OrChanges(&g_PendingChanges, 0x80);
        BusModel_ApplyProps(p, &s->audio);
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
        wcsncpy(p->szRecordFolder, s->szRecordFolder, PROJECT_PATH_MAX - 1);
        s->bDirty = 0;
        s->bSomethingApplied = 1;
    }
    tLOWPASSSETTINGS* lp = Project_GetLowPassSettings(p);
    if ((lp->bEnabled ? 1 : 0) != s->bLowPass || lp->nCutoffHz != s->nCutoffHz || lp->nOrder != s->nLowPassQuality) {
        SaveSettingsOnce(s, UNDOSAVE_SETTINGS);
        lp->bEnabled = s->bLowPass;
        lp->nCutoffHz = s->nCutoffHz;
        lp->nOrder = s->nLowPassQuality;
        s->bDirty = 0;
        s->bSomethingApplied = 1;
    }
    return 1;
}

int ProjectProps_ApplyToProject(tPROJPROPSHEET* s)
{
    if (!s->bDirty && !s->bSomethingApplied && !s->bAudioApplied && !s->bSummaryApplied)
        return 1;
    tPROJECT* p = s->pProject;
    const int32_t before = s->bSomethingApplied;
    s->bSomethingApplied = 0;
    if (s->bAudioApplied) {
        ProjectAudio_ApplyPage(p, s);
    } else if (s->bSummaryApplied) {
        s->bSummaryApplied = 0;
        tPROJECTSUMMARY* mine = Project_GetSummary(p);
        if (!SameSummary(&s->summary, mine)) {
            if (!(s->dwMarks & PROPSMARK_SUMMARY)) {
                EditTx_SaveProjectPart(p, nullptr, UNDOSAVE_SUMMARY, 1);
                s->dwMarks |= PROPSMARK_SUMMARY;
            }
            CopySummary(&s->summary, mine);
            s->bDirty = 0;
            s->bSomethingApplied = 1;
        }
    }
    if (s->bSomethingApplied)
        App_OrChanges(p->pChangeWord, CHG_MODIFIED);
    s->bSomethingApplied |= before;
    return 1;
}

NKRESULT ProjectProps_Show(HWND owner, int page, void*, tPROJECT* project)
{
    if (!project || s_Open || (g_AppFlags & APPF_RECORDING) || ModelHook_TransportIsRecording())
        return 0;
    struct tPAGEROW {
        int32_t nPage;
        UINT nTemplate;
        DLGPROC pfnProc;
    };
    static const tPAGEROW kRows[] = {
        {PROPSPAGE_AUDIO, IDD_PP_AUDIO, ProjectAudio_PageProc},
        {PROPSPAGE_SUMMARY, IDD_PP_SUMMARY, ProjectProps_SummaryPageProc},
    };
    auto* s = new tPROJPROPSHEET();
    ProjectProps_LoadFromProject(project, s);
    s->hOwner = owner;
    s->bCentre = 1;

    HPROPSHEETPAGE pages[PROPSPAGE_COUNT];
    UINT count = 0, start = 0;
    for (const tPAGEROW& row : kRows) {
        PROPSHEETPAGEW psp = {};
        psp.dwSize = sizeof psp;
        psp.hInstance = GetModuleHandleW(nullptr);
        psp.pszTemplate = MAKEINTRESOURCEW(row.nTemplate);
        psp.pfnDlgProc = row.pfnProc;
        psp.lParam = reinterpret_cast<LPARAM>(s);
        HPROPSHEETPAGE h = CreatePropertySheetPageW(&psp);
        if (!h)
            continue;
        if (row.nPage <= page)
            start = count;
        pages[count++] = h;
    }
    if (!count) {
        ProjectProps_Free(s);
        delete s;
        return 0;
    }
    PROPSHEETHEADERW psh = {};
    psh.dwSize = sizeof psh;
    psh.dwFlags = PSH_NOCONTEXTHELP;
    psh.hwndParent = owner;
    psh.hInstance = GetModuleHandleW(nullptr);
    psh.pszCaption = s->szCaption;
    psh.nPages = count;
    psh.nStartPage = start;
    psh.phpage = pages;

    EditTx_Begin(project, EDITKIND_PROJECTPROPERTIES, nullptr);
    s_Open = true;
    PropertySheetW(&psh);
    s_Open = false;
    if (s->bSomethingApplied)
        EditTx_MarkDirty(project);
    EditTx_End(project, 0);
    const int applied = s->bSomethingApplied ? 1 : 0;
    ProjectProps_Free(s);
    delete s;
    return applied;
}
