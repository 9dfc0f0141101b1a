// The Project Properties sheet: a comctl32 property sheet whose pages edit one record; each page's
// Apply hands the record to the target's apply callback. On a project the whole opening is one
// undo step; the same sheet edits the record File New builds a project from.
#include "persist/project_props.h"
#include "persist/project_props_internal.h"

#include <commctrl.h>
#include <shlobj.h>
#include <stdio.h>
#include <wchar.h>

#include <algorithm>
#include <cstring>

#include "include/prefs.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/model_hooks.h"
#include "model/model_util.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/project_summary.h"
#include "nkerror.h"
#include "nknumber.h"
#include "nkprintf.h"
#include "persist/persist.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "resources/persist_res.h"

namespace propsheet {

// Every entry starts null, so each use tests its pointer first; a run that never sets hooks skips
// those calls or takes the built-in message boxes.
tPROJPROPSHOOKS g_Hooks = {};

std::wstring Str(UINT id)
{
    wchar_t text[512] = L"";
    Model_LoadString(id, text, 512);
    return text;
}

// Gives null until InitPage has stored the record, since a dialog receives some messages before
// WM_INITDIALOG. Changed accepts that null.
tPROJPROPSHEET* SheetOf(HWND page)
{
    return reinterpret_cast<tPROJPROPSHEET*>(GetWindowLongPtrW(page, DWLP_USER));
}

tPROJPROPSHEET* InitPage(HWND page, LPARAM lParam)
{
    // For a property sheet page, the lParam of WM_INITDIALOG points to its PROPSHEETPAGEW, whose
    // own lParam carries the record that ProjectProps_ShowEx put there.
    auto* s = reinterpret_cast<tPROJPROPSHEET*>(reinterpret_cast<const PROPSHEETPAGEW*>(lParam)->lParam);
    SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(s));
    s->hSheet = GetParent(page);
    if (s->bCentre) {
        // comctl32 creates a page only when it is first shown, so this runs again for later pages.
        // Clearing the flag centres the sheet once and leaves it where the user has dragged it
        // since. With an owner spanning 100 to 900 and a sheet 400 wide, the left edge is (100 +
        // 900 - 400) / 2 = 300.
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

void Changed(HWND page, tPROJPROPSHEET* s)
{
    // Filling the controls from code raises the same change notifications as typing does, so a
    // page still initialising must not count as edited.
    if (!s || s->bInitialising)
        return;
    s->bDirty = 1;
    if (!s->bNewProject)
        PropSheet_Changed(GetParent(page), page);
}

// Handles the notifications that the pages have in common. True means handled, with any answer for
// the sheet left in DWLP_MSGRESULT, because a dialog procedure's own return value does not carry
// it.
bool PageNotify(HWND page, tPROJPROPSHEET* s, const NMHDR* n, int32_t* appliedFlag)
{
    switch (n->code) {
    case PSN_SETACTIVE:
        // The defaults box appears on the pages but has a single state in the record, so a page
        // coming to the front takes over what was ticked on another.
        CheckDlgButton(page, IDC_PP_DEFAULTS, s->bSaveDefaults ? BST_CHECKED : BST_UNCHECKED);
        SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
        return true;
    case PSN_APPLY:
        *appliedFlag = 1;
        // The flag raised just before tells the apply callback which page is asking. comctl32
        // sends PSN_APPLY to each created page in turn, so a single press of OK can run the
        // callback several times.
        if (s->pfnApply)
            s->pfnApply(s);
        SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
        return true;
    case PSN_RESET:
        // Cancel drops only the dirty mark. What an earlier Apply wrote stays in the target, and
        // bSomethingApplied stays set for ProjectProps_ShowEx.
        s->bDirty = 0;
        return true;
    }
    return false;
}

bool DefaultsClicked(HWND page, tPROJPROPSHEET* s, WPARAM wParam)
{
    if (LOWORD(wParam) != IDC_PP_DEFAULTS || HIWORD(wParam) != BN_CLICKED)
        return false;
    s->bSaveDefaults = IsDlgButtonChecked(page, IDC_PP_DEFAULTS) == BST_CHECKED;
    return true;
}

int64_t ParseInt(const wchar_t* text, int64_t fallback)
{
    const wchar_t* end = text;
    const int64_t v = NkTextToLongLongToken(text, &end);
    // An end pointer that has not moved means no number was read, which tells empty or unreadable
    // text from a typed 0.
    return end == text ? fallback : v;
}

int64_t ControlInt(HWND page, int id, int64_t fallback)
{
    wchar_t text[64] = L"";
    GetDlgItemTextW(page, id, text, 64);
    return ParseInt(text, fallback);
}

// Needs string ids that run on from firstId in row order, and a count of at least 1, because
// std::clamp requires its upper bound not to be below its lower one.
void FillList(HWND combo, UINT firstId, int count, int selected)
{
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < count; ++i)
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Str(firstId + i).c_str()));
    SendMessageW(combo, CB_SETCURSEL, std::clamp(selected, 0, count - 1), 0);
}

int32_t Selection(HWND page, int id)
{
    // Gives CB_ERR, which is -1, when no row is selected.
    return static_cast<int32_t>(SendDlgItemMessageW(page, id, CB_GETCURSEL, 0, 0));
}

void ShowFolder(HWND page, int edit, int freeLabel, const wchar_t* folder)
{
    SetDlgItemTextW(page, edit, folder);
    ULARGE_INTEGER avail = {};
    wchar_t text[128] = L"";
    // The first size returned is what the calling user may use, which a disk quota can make
    // smaller than the free space of the volume. It is shown in units of 1,048,576 bytes, so
    // 5,368,709,120 bytes gives 5120. An empty folder or a failed query blanks the label.
    if (*folder && GetDiskFreeSpaceExW(folder, &avail, nullptr, nullptr))
        NkPrintFN(text, 128, Str(IDS_PP_FREESPACE).c_str(), static_cast<double>(avail.QuadPart) / (1024.0 * 1024.0));
    SetDlgItemTextW(page, freeLabel, text);
}

// Writes the chosen path straight into the record's field, so folder must have room for 260
// characters.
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
    // Case is ignored, so picking the same folder spelled differently does not count as a change.
    if (SHGetPathFromIDListW(pidl, path) && _wcsicmp(path, folder) != 0) {
        wcsncpy(folder, path, 259);
        folder[259] = 0;
        ShowFolder(page, edit, freeLabel, folder);
        Changed(page, s);
    }
    // The shell allocates the item list and the caller must free it, whether or not it gave a
    // usable path.
    CoTaskMemFree(pidl);
}

// Must run before the project is changed, as it stores the state that undo returns to. The mark is
// shared by all settings kinds, so the first page to arrive decides the kind, and later calls in
// the same opening save nothing. A second save would capture values the sheet had already changed.
void SaveSettingsOnce(tPROJPROPSHEET* s, int32_t kind)
{
    if (s->dwMarks & PROPSMARK_SETTINGS)
        return;
    (void)EditTx_SaveProjectPart(s->pProject, nullptr, kind, 1);
    s->dwMarks |= PROPSMARK_SETTINGS;
}

void CopySummary(const tPROJECTSUMMARY* from, tPROJECTSUMMARY* to)
{
    // The destination is emptied first, so it must be zeroed or valid, and must not be the source.
    // A null source leaves it empty.
    Summary_Free(to);
    if (!from)
        return;
    for (int32_t i = 0; i < from->nCount; ++i)
        Summary_SetItem(to, from->pItems[i].dwId, from->pItems[i].pszText);
}

// Ignores the order of the items. With equal counts, looking up a's items in b is enough as long
// as no id occurs twice in a summary.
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

int MsgBox(HWND owner, UINT style, const wchar_t* text)
{
    if (g_Hooks.pfnMsgBox)
        return g_Hooks.pfnMsgBox(owner, style, text);
    // The text goes through "%s" so that a percent sign in it is printed and not read as a format.
    return NkMsgBox(owner, style, L"%s", text);
}

void ErrorBox(HWND owner, UINT style, int context, NKRESULT result)
{
    if (g_Hooks.pfnErrorBox)
        g_Hooks.pfnErrorBox(owner, style, context, result);
    else
        NkErrorHandler_MsgBox(owner, style, context, result, nullptr, 0);
}

} // namespace propsheet

using namespace propsheet;

namespace {

bool s_Open = false;

// The ruler, summary and CD pages' share of applying to a project.
void ApplyRuler(tPROJECT* p, tPROJPROPSHEET* s)
{
    // The request is used up even when nothing differs; otherwise the next page's Apply would run
    // this step again.
    s->bRulerApplied = 0;
    if (memcmp(&s->ruler, Project_GetTimeFormat(p), sizeof s->ruler) == 0)
        return;
    SaveSettingsOnce(s, UNDOSAVE_SETTINGS);
    {
        // The lock covers the store alone and is released before the hooks below are called.
        CProjectLock lock(p, 1);
        *Project_GetTimeFormat(p) = s->ruler;
    }
    // The application's time format and the metronome follow the current project, so changing the
    // ruler of another project leaves them alone.
    if (p == g_CurrentProject) {
        if (g_Hooks.pfnSetAppTimeFormat)
            g_Hooks.pfnSetAppTimeFormat(&s->ruler);
        if (g_Hooks.pfnRebuildMetronome)
            g_Hooks.pfnRebuildMetronome(p);
        App_OrChanges(&g_PendingChanges, 0x80);
    }
    s->bDirty = 0;
    s->bSomethingApplied = 1;
}

void ApplySummary(tPROJECT* p, tPROJPROPSHEET* s)
{
    s->bSummaryApplied = 0;
    tPROJECTSUMMARY* mine = Project_GetSummary(p);
    if (SameSummary(&s->summary, mine))
        return;
    // The summary has its own kind of before-image and its own mark, apart from the settings. It
    // is saved before the copy, because CopySummary frees the project's old items.
    if (!(s->dwMarks & PROPSMARK_SUMMARY)) {
        (void)EditTx_SaveProjectPart(p, nullptr, UNDOSAVE_SUMMARY, 1);
        s->dwMarks |= PROPSMARK_SUMMARY;
    }
    {
        CProjectLock lock(p, 1);
        CopySummary(&s->summary, mine);
    }
    s->bDirty = 0;
    s->bSomethingApplied = 1;
}

void ApplyCd(tPROJECT* p, tPROJPROPSHEET* s)
{
    s->bCdApplied = 0;
    if (wcscmp(s->szCdCode, p->cdDisc.szText) == 0 && s->nFirstTrack == p->cdDisc.nFirstTrack)
        return;
    // The disc's code and first track are project settings like the others: one undo step with them.
    SaveSettingsOnce(s, UNDOSAVE_SETTINGS);
    {
        CProjectLock lock(p, 1);
        wcsncpy(p->cdDisc.szText, s->szCdCode, 259);
        p->cdDisc.szText[259] = 0;
        p->cdDisc.nFirstTrack = s->nFirstTrack;
    }
    App_OrChanges(p->pChangeWord, PRJCHG_MARKERS);
    s->bDirty = 0;
    s->bSomethingApplied = 1;
}

} // namespace

void ProjectProps_SetHooks(const tPROJPROPSHOOKS* hooks)
{
    // The table is copied, so the caller's may be temporary; null clears all hooks.
    g_Hooks = hooks ? *hooks : tPROJPROPSHOOKS{};
}

bool ProjectProps_IsOpen()
{
    return s_Open;
}

int ProjectProps_ParseBounded(const wchar_t* text, double low, double high, double* value)
{
    if (!text || !value)
        return 0;
    const wchar_t* end = text;
    const double v = NkTextToDoubleToken(text, &end);
    // Written as a negated range test so that a NaN, for which both comparisons are false, is
    // refused. On a refusal *value keeps what it had.
    if (end == text || !(v >= low && v <= high))
        return 0;
    *value = v;
    return 1;
}

// Fills a zero pattern from its right end, skipping the pattern's dashes and anything in the text
// that is not a digit. "12345" for display becomes "0-0-0000-00123-4-5". Beyond 13 digits the
// leftmost are dropped. out needs 19 characters for display or 14 for storage, and must not be the
// buffer of text, since it is cleared before text is read.
void ProjectProps_FormatUpc(const wchar_t* text, wchar_t* out, int display)
{
    const wchar_t* model = display ? L"0-0-0000-00000-0-0" : L"0000000000000";
    out[0] = 0;
    if (!text || !*text)
        return;
    wcscpy(out, model);
    int at = static_cast<int>(wcslen(out)) - 1;
    for (int i = static_cast<int>(wcslen(text)) - 1; i >= 0 && at >= 0; --i) {
        if (text[i] < L'0' || text[i] > L'9')
            continue;
        while (at >= 0 && out[at] == L'-')
            --at;
        if (at < 0)
            break;
        out[at--] = text[i];
    }
}

int ProjectProps_LoadFromProject(void* target, tPROJPROPSHEET* s)
{
    auto* p = static_cast<tPROJECT*>(target);
    s->pProject = p;
    BusModel_CopyProps(p, &s->audio);
    // A second copy keeps the audio values as they were at opening, while the Audio page edits the
    // first.
    BusModel_CopyProps(p, &s->audioOpen);
    s->nResampleQuality = std::clamp(Project_GetResampleQuality(p), 0, 2);
    const tLOWPASSSETTINGS* lp = Project_GetLowPassSettings(p);
    s->bLowPass = lp->bEnabled ? 1 : 0;
    s->nCutoffHz = ProjectAudio_ClampCutoff(lp->nCutoffHz);
    s->nLowPassQuality = std::clamp(lp->nOrder, 0, 2);
    CopySummary(Project_GetSummary(p), &s->summary);
    // Copying at most 259 characters relies on a zeroed record for the terminator;
    // ProjectProps_ShowEx creates it that way.
    wcsncpy(s->szCdCode, p->cdDisc.szText, 259);
    // A project that stores 0 shows track 1.
    s->nFirstTrack = p->cdDisc.nFirstTrack ? p->cdDisc.nFirstTrack : 1;
    s->ruler = *Project_GetTimeFormat(p);
    wcsncpy(s->szRecordFolder, p->szRecordFolder, 259);
    s->bRecordFolderConfirmed = Project_IsRecordFolderChanged(p);
    wcsncpy(s->szPrerenderFolder, p->szPrerenderFolder, 259);
    LoadVideo(p, s);
    s->bNewProject = 0;
    Model_LoadString(IDS_PP_CAPTION, s->szCaption, 32);
    return 1;
}

void ProjectProps_Free(tPROJPROPSHEET* s)
{
    // Releases what the record holds but not the record itself, which its creator deletes.
    Summary_Free(&s->summary);
}

int ProjectProps_ApplyToProject(tPROJPROPSHEET* s)
{
    tPROJECT* p = s->pProject;
    if (!p)
        return 0;
    // The flag is set aside and cleared so that the block below reacts only to what this call
    // changed. It is merged back at the end: if the ruler was applied earlier and this call finds
    // nothing different, no changes are flushed, yet the opening still counts as having applied
    // something.
    const int32_t before = s->bSomethingApplied;
    s->bSomethingApplied = 0;
    // Each page looks again at what differs, so applying unchanged values changes nothing.
    if (s->bAudioApplied)
        ProjectAudio_ApplyPage(p, s);
    if (s->bVideoApplied) {
        s->bVideoApplied = 0;
        ApplyVideo(p, s);
    }
    if (s->bRulerApplied)
        ApplyRuler(p, s);
    if (s->bSummaryApplied)
        ApplySummary(p, s);
    if (s->bCdApplied)
        ApplyCd(p, s);
    if (s->bSomethingApplied) {
        App_OrChanges(&g_PendingChanges, CHG_MODIFIED);
        if (p == g_CurrentProject && g_Hooks.pfnFlushChanges)
            g_Hooks.pfnFlushChanges();
        // A prerendered disc image no longer matches.
        if (g_Hooks.pfnCdSettingsChanged)
            g_Hooks.pfnCdSettingsChanged();
    }
    s->bSomethingApplied |= before;
    return 1;
}

int ProjectProps_SaveAsDefaults(tPROJPROPSHEET* s)
{
    tPREFS& d = g_Prefs;
    d.projectSampleRate = s->audio.dwSampleRate;
    d.projectBitsPerSample = s->audio.dwBitsPerSample;
    d.masterMode = s->audio.nMasterMode;
    d.masterChannels = s->audio.dwMasterChannels;
    // A negative count becomes 0 before the cast; -1 would otherwise turn into 4294967295.
    d.defaultBusCount = static_cast<uint32_t>(std::max(s->audio.nBusCount, 0));
    d.resampleQuality = s->nResampleQuality;
    d.defaultTempo = s->ruler.dTempo;
    d.defaultTimeSignature = s->ruler.nTimeSignature;
    d.defaultTimeFormat = static_cast<uint32_t>(s->ruler.nKind);
    d.defaultRulerOffset = s->ruler.nOffset;
    // The ruler counts samples at the audio's rate.
    d.defaultSampleRate = s->audio.dwSampleRate;
    d.lowPassEnable = static_cast<uint32_t>(s->bLowPass);
    d.lowPassCutoff = s->nCutoffHz;
    d.lowPassOrder = s->nLowPassQuality;
    const tPROJVIDEOBLOCK& v = s->video;
    d.defVidRenderWidth = v.nWidth;
    d.defVidRenderHeight = v.nHeight;
    d.videoFieldOrder = v.nFieldOrder;
    d.videoPixelAspect = v.dPixelAspect;
    d.videoRenderQuality = v.nQuality;
    d.videoRenderOption1 = 1;
    d.videoRenderOption2 = v.dOption2;
    d.videoMotionBlurType = v.nMotionBlur;
    d.defaultFrameRate = v.dFrameRate;
    d.videoFormatExtra = v.dExtra;
    d.videoBackground.blue = v.background.b;
    d.videoBackground.green = v.background.g;
    d.videoBackground.red = v.background.r;
    d.videoBackground.alpha = v.background.a;
    d.videoPixelType = v.nPixelType;
    d.videoDeinterlace = v.nDeinterlace;
    wcsncpy(d.recordPath, s->szRecordFolder, 259);
    d.recordPath[259] = 0;
    wcsncpy(d.prerenderFolder, s->szPrerenderFolder, 259);
    d.prerenderFolder[259] = 0;
    struct {
        uint32_t id;
        wchar_t* field;
        size_t capacity;
    } const items[] = {
        {SUMMARY_ID('I', 'E', 'N', 'G'), d.summaryEngineer, 260}, {SUMMARY_ID('I', 'N', 'A', 'M'), d.summaryTitle, 260},
        {SUMMARY_ID('I', 'A', 'R', 'T'), d.summaryArtist, 260}, {SUMMARY_ID('I', 'C', 'O', 'P'), d.summaryCopyright, 260},
        {SUMMARY_ID('I', 'C', 'M', 'T'), d.summaryComments, 1024},
    };
    for (const auto& item : items) {
        // An item missing from the record's summary leaves the earlier default as it was.
        if (const wchar_t* text = Summary_GetItem(&s->summary, item.id)) {
            wcsncpy(item.field, text, item.capacity - 1);
            item.field[item.capacity - 1] = 0;
        }
    }
    return 1;
}

int ProjectProps_ShowEx(HWND owner, int page, PFNPROPSLOAD load, PFNPROPSAPPLY apply, PFNPROPSDEFAULTS defaults,
                        void* target)
{
    // PropertySheetW runs its own message loop, so a command can ask for the sheet again while it
    // is up; s_Open refuses that second opening.
    if (!target || !load || s_Open || (g_AppFlags & APPF_RECORDING) || ModelHook_TransportIsRecording())
        return 0;
    if (g_Hooks.pfnStopMonitoring)
        g_Hooks.pfnStopMonitoring();
    struct tPAGEROW {
        UINT nTemplate;
        DLGPROC pfnProc;
    };
    // Rows are indexed by PROPSPAGE_*, so their order must match that enumeration.
    static const tPAGEROW kRows[PROPSPAGE_COUNT] = {
        {IDD_PP_VIDEO, ProjectProps_VideoPageProc}, {IDD_PP_AUDIO, ProjectAudio_PageProc},
        {IDD_PP_RULER, ProjectProps_RulerPageProc}, {IDD_PP_SUMMARY, ProjectProps_SummaryPageProc},
        {IDD_PP_CD, ProjectProps_CdPageProc},
    };
    // The parentheses zero the record, on which the flags, the marks and the string copies in the
    // load callback depend.
    auto* s = new tPROJPROPSHEET();
    s->pTarget = target;
    load(target, s);
    // These are set after the load callback, which fills the record and decides bNewProject,
    // pProject and the caption.
    s->hOwner = owner;
    s->pfnApply = apply;
    s->bCentre = 1;

    HPROPSHEETPAGE pages[PROPSPAGE_COUNT];
    UINT count = 0, start = 0;
    for (int i = 0; i < PROPSPAGE_COUNT; ++i) {
        PROPSHEETPAGEW psp = {};
        psp.dwSize = sizeof psp;
        psp.hInstance = GetModuleHandleW(nullptr);
        psp.pszTemplate = MAKEINTRESOURCEW(kRows[i].nTemplate);
        psp.pfnDlgProc = kRows[i].pfnProc;
        psp.lParam = reinterpret_cast<LPARAM>(s);
        // A page whose template cannot be made is left out.
        HPROPSHEETPAGE h = CreatePropertySheetPageW(&psp);
        if (!h)
            continue;
        // The start index counts pages made, not rows. If page 3 is asked for and row 2 could not
        // be made, the handles are rows 0, 1 and 3, and start becomes 2, still the page wanted. If
        // the wanted page is itself missing, the nearest one before it opens. A page number past
        // the last gives the last.
        if (i <= page)
            start = count;
        pages[count++] = h;
    }
    // No undo step has been opened yet, so only the record needs releasing.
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

    // A new-project record has no project to undo, so the undo calls below are skipped for it.
    tPROJECT* project = s->bNewProject ? nullptr : s->pProject;
    if (project)
        (void)EditTx_Begin(project, EDITKIND_PROJECTPROPERTIES, nullptr);
    s_Open = true;
    // Modal: returns once the sheet has closed, and the pages' Apply calls happen inside it. It
    // also takes over the page handles, which are not destroyed here.
    PropertySheetW(&psh);
    s_Open = false;
    // An opening that applied nothing does not mark its step dirty.
    if (project && s->bSomethingApplied)
        EditTx_MarkDirty(project);
    // Comes after the sheet has closed and before the record is freed, because the callback reads
    // values from the whole record and not from one page.
    if (s->bSaveDefaults && defaults)
        defaults(s);
    if (project)
        (void)EditTx_End(project, 0);
    // Read out before the record is deleted.
    const int applied = s->bSomethingApplied ? 1 : 0;
    ProjectProps_Free(s);
    delete s;
    if (g_Hooks.pfnUpdateStatusBar)
        g_Hooks.pfnUpdateStatusBar();
    return applied;
}

// Returns the 1 or 0 of ProjectProps_ShowEx, which also refuses a null project.
NKRESULT ProjectProps_Show(HWND owner, int page, void*, tPROJECT* project)
{
    return ProjectProps_ShowEx(owner, page, ProjectProps_LoadFromProject, ProjectProps_ApplyToProject,
                               ProjectProps_SaveAsDefaults, project);
}
