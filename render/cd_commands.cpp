// The disc commands and the commands that fill the CD layout: laying it out from the events or from
// the markers, the offline check before a burn, and the "PQ Item Properties" dialog.
#include "render/cd.h"
#include "render/cd_internal.h"
#include "render/render.h"
#include "render/vcd.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/helpers.h"
#include "include/event.h"
#include "include/media.h"
#include "include/prefs.h"
#include "include/project.h"
#include "include/take.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/event.h"
#include "model/markers.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/segments.h"
#include "nklist.h"
#include "notbuilt.h"
#include "nktime.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "resources/cd_res.h"
#include "resources/command_ids.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "timeline/window_hooks.h"
#include "transport/transport.h"

namespace {

// Fills and edits the project's list of CD tracks and routes the disc menu commands. The layout
// commands and CdMarker_ApplyProps share one pattern: begin an undo edit, save the CD tracks,
// change the list under the write lock, mark the edit dirty on success, end it and let
// AfterLayoutEdit refresh the main view. The properties dialog never touches a marker; it edits a
// tCDITEMPROPS that CdMarker_FillProps reads from a marker and CdMarker_ApplyProps writes back.
// Burn commands first stop playback and set up the devices, and the audio burns also ask about
// offline media.
_nkmarker* At(const tNKLIST* list, int32_t i)
{
    return static_cast<_nkmarker**>(list->pItems)[i];
}

// The name a laid-out track takes from an event: its active take's, else its media's file name.
std::wstring EventName(const tEVENT* e)
{
    // Without an active take, or with a take that has neither name nor media, the name is empty.
    const tTAKE* take = e ? e->pActiveTake : nullptr;
    if (!take)
        return {};
    if (take->pszName && take->pszName[0])
        return take->pszName;
    return take->pMedia ? CdLayout_FileStem(take->pMedia->szPath) : std::wstring();
}

// Rounds a time down to a whole CD frame, 75 to the second. 1,000,000 (0.1 s) is 7.5 frames, so 7,
// which is 933,333.
int64_t FloorFrame(int64_t t)
{
    const int64_t n = static_cast<int64_t>(static_cast<double>(t) * 75.0 * 1e-7);
    return static_cast<int64_t>(static_cast<double>(n) * 10000000.0 / 75.0);
}

// Does nothing unless the main view shows this project. Callers have left their project lock by
// now, which matters because SendMessageW returns only after the frame window has handled the
// command.
void AfterLayoutEdit(tPROJECT* p)
{
    tTRACKVIEW* view = g_MainTrackView;
    if (!view || view->project != p)
        return;
    Project_OrChanges(p, PRJCHG_MARKERS);
    // The ruler counts CD time once there is a layout to count from.
    if (HWND frame = WindowHook_FrameWindow())
        SendMessageW(frame, WM_COMMAND, ID_OPTIONS_RULER_FORMAT_CD_TIME, 0);
    TrackView_InvalidateAll(view, 0);
}

// Gives a marker its CD data block, or keeps the one it has. GPTR zeroes the memory, so a new
// block starts with no flags and an empty ISRC. It comes from GlobalAlloc and has to be freed to
// match.
NKRESULT CdMarker_NewCdData(_nkmarker* m)
{
    if (m->pCdData)
        return 0;
    m->pCdData = GlobalAlloc(GPTR, sizeof(tMARKERCDDATA));
    if (!m->pCdData)
        return NK_E_OUTOFMEMORY;
    m->dwType = MARKER_TYPE_CD;
    return 0;
}

} // namespace

// "C:\Music\01.Song.wav" gives "01.Song": the folder is cut first, so a dot in a folder name plays
// no part, and then just the last extension goes. A name such as ".wav", with its one dot in
// front, stays whole. Null gives an empty string.
std::wstring CdLayout_FileStem(const wchar_t* path)
{
    std::wstring s = path ? path : L"";
    const size_t slash = s.find_last_of(L"\\/");
    if (slash != std::wstring::npos)
        s = s.substr(slash + 1);
    const size_t dot = s.rfind(L'.');
    if (dot != std::wstring::npos && dot > 0)
        s.resize(dot);
    return s;
}

// 0 means go on: nothing is offline, the user agreed, or no project is open. A refusal gives
// NK_E_CANCELLED, which callers must treat as a stop.
NKRESULT CdLayout_CheckOfflineMedia(HWND owner)
{
    tPROJECT* p = g_CurrentProject;
    if (!p)
        return 0;
    tNKLIST* events = nullptr;
    if (NkList_CreateExZ(&events, -1, 0, 0, 0, 0, nullptr, nullptr) < 0 || !events)
        return NK_E_OUTOFMEMORY;
    int offline = 0;
    {
        CProjectLock lock(p, 0);
        (void)Project_CollectEvents(p, events, 0, 0, 0);
        for (int32_t i = 0; i < events->nCount; ++i) {
            const tEVENT* e = static_cast<tEVENT**>(events->pItems)[i];
            // Only the active take counts, as an offline file in another take is not looked at.
            // Two events of one offline file count twice, but just zero or not matters below.
            if (e && e->pActiveTake && e->pActiveTake->pMedia && (e->pActiveTake->pMedia->dwFlags & MEDIAF_OFFLINE))
                ++offline;
        }
    }
    // The list goes before the question is asked, and the lock has been left too, so neither is
    // held while the message box waits.
    NkList_Destroy(events);
    if (!offline)
        return 0;
    return MessageBoxW(owner, L"Some media is offline.\n\nAre you sure you want to continue?", L"Tovin",
                       MB_YESNO | MB_ICONEXCLAMATION) == IDYES
               ? 0
               : NK_E_CANCELLED;
}

// Turns the time ranges covered by audio events into CD tracks, each named after an event.
// Answering No to the question returns 0, the same as success, with the layout untouched.
NKRESULT CdLayout_FromEvents(HWND owner)
{
    tPROJECT* p = g_CurrentProject;
    if (!p)
        return NK_E_UNEXPECTED;
    {
        CProjectLock lock(p, 0);
        const tNKLIST* layout = Project_GetCdTracks(p);
        if (layout && layout->nCount > 0 &&
            MessageBoxW(owner, L"This will clear all existing CD Track markers.\n\nAre you sure you want to continue?",
                        L"Tovin", MB_YESNO | MB_ICONQUESTION) != IDYES)
            return 0;
    }
    NKRESULT r = EditTx_Begin(p, EDITKIND_CDLAYOUTFROMEVENTS, nullptr);
    if (NK_FAILED(r))
        return r;
    (void)EditTx_SaveMarkers(p, -1, UNDOSAVE_CDTRACKS);
    tNKLIST* events = nullptr;
    tNKLIST* ranges = nullptr;
    bool failed = false;
    {
        CProjectLock lock(p, 1);
        tNKLIST* layout = Project_GetCdTracks(p);
        // Cleared only after EditTx_SaveMarkers has run, so that the undo step holds the old
        // layout.
        MarkerList_Clear(layout);
        if (NkList_CreateExZ(&events, -1, 0, 0, 0, 0, nullptr, nullptr) >= 0 && events)
            (void)Project_CollectEvents(p, events, 0, 0, 1);
        std::vector<tEVENT*> sorted;
        for (int32_t i = 0; events && i < events->nCount; ++i) {
            tEVENT* e = static_cast<tEVENT**>(events->pItems)[i];
            // Events on tracks of other types neither make nor name a CD track.
            if (e && e->pTrack && e->pTrack->nType == TRACKTYPE_AUDIO)
                sorted.push_back(e);
        }
        // By start, then the longer event first, then the track higher in the list. The order
        // decides names: of two events at 10 s lasting 5 s and 30 s, the 30 s one comes first and
        // names the CD track.
        std::stable_sort(sorted.begin(), sorted.end(), [](const tEVENT* a, const tEVENT* b) {
            if (a->nStart != b->nStart)
                return a->nStart < b->nStart;
            if (a->nLength != b->nLength)
                return a->nLength > b->nLength;
            return a->pTrack->nListIndex < b->pTrack->nListIndex;
        });
        if (!sorted.empty()) {
            // Time ahead of the first event is added as a range of its own, from 0, so the layout
            // begins at the start of the project.
            if (sorted.front()->nStart > 0)
                (void)RangeList_Add(&ranges, 0, sorted.front()->nStart, 0);
            for (const tEVENT* e : sorted)
                (void)RangeList_Add(&ranges, e->nStart, e->nLength, 0);
        }
        size_t next = 0;
        for (int32_t i = 0; ranges && i < ranges->nCount; ++i) {
            const tSTREAMRANGE& range = static_cast<const tSTREAMRANGE*>(ranges->pItems)[i];
            const int64_t start = FloorFrame(range.tStart);
            const int64_t length = CdTime_CeilToFrame(range.tLength);
            // Finds the first event at or after the range's start; next only moves forward, which
            // relies on ranges in rising order. With events at 3, 8 and 20 s and ranges starting
            // at 0 and 20 s, the first range takes its name from the event at 3 s, and the second
            // passes 3 and 8 and stops at 20.
            while (next < sorted.size() && sorted[next]->nStart < range.tStart)
                ++next;
            const std::wstring name = next < sorted.size() ? EventName(sorted[next]) : std::wstring();
            _nkmarker* m = nullptr;
            if (NK_FAILED(MarkerList_Insert(layout, start, length, 0, name.c_str(), nullptr, &m)) || !m) {
                failed = true;
                break;
            }
            // Bit 1 marks an entry that has a length, a track; CdMarker_ApplyProps clears it for
            // index marks.
            m->wFlags |= 1;
        }
    }
    if (ranges)
        NkList_Destroy(ranges);
    if (events)
        NkList_Destroy(events);
    // After a failed insert the edit is still ended, as each begin needs its end, but it is not
    // marked dirty.
    if (!failed)
        EditTx_MarkDirty(p);
    (void)EditTx_End(p, 0);
    AfterLayoutEdit(p);
    return failed ? NK_E_OUTOFMEMORY : 0;
}

// Replaces the layout without asking. Each marker without a length starts a CD track that runs to
// the next entry of the marker list or, for the last, to the project's end.
NKRESULT CdLayout_FromMarkers()
{
    tPROJECT* p = g_CurrentProject;
    if (!p)
        return NK_E_UNEXPECTED;
    NKRESULT r = EditTx_Begin(p, EDITKIND_CDLAYOUTFROMEVENTS, nullptr);
    if (NK_FAILED(r))
        return r;
    (void)EditTx_SaveMarkers(p, -1, UNDOSAVE_CDTRACKS);
    bool failed = false;
    {
        CProjectLock lock(p, 1);
        tNKLIST* layout = Project_GetCdTracks(p);
        MarkerList_Clear(layout);
        const tNKLIST* markers = Project_GetMarkers(p);
        const int64_t end = Project_GetLength(p);
        for (int32_t i = 0; markers && i < markers->nCount; ++i) {
            const _nkmarker* mk = At(markers, i);
            // Entries with bit 1 set are regions with their own length and start no track.
            if (!mk || (mk->wFlags & 1))
                continue;
            // The list's first entry starts at 2 s wherever it stands. Markers at 0, 60 and 150 s
            // in a project of 200 s give tracks of 2 to 60, 60 to 150 and 150 to 200 s.
            const int64_t start = i == 0 ? 2 * CDTIME_SECOND : mk->nPosition;
            const int64_t until = i + 1 < markers->nCount ? At(markers, i + 1)->nPosition : end;
            _nkmarker* m = nullptr;
            // A next marker that lies before the start gives length 0, not a negative one: with
            // markers at 0 and 1 s the first track starts at 2 s and has no length.
            if (NK_FAILED(MarkerList_Insert(layout, start, until > start ? until - start : 0, 0, mk->szName, nullptr, &m)) ||
                !m) {
                failed = true;
                break;
            }
            m->wFlags |= 1;
        }
    }
    if (!failed)
        EditTx_MarkDirty(p);
    (void)EditTx_End(p, 0);
    AfterLayoutEdit(p);
    return failed ? NK_E_OUTOFMEMORY : 0;
}

// Runs one disc command and gives its result. An id it doesn't know gives 0, so the caller can't
// tell it from success.
NKRESULT DiscCommand_Dispatch(HWND owner, int id)
{
    // Run ahead of the commands that work with a drive; the two layout commands don't need it.
    auto prepare = [&]() {
        Transport_StopAllEntry(1, 1);
        CdDevices_Initialize(owner, &g_Prefs.doNotWarnNonAdministrativeLogin);
    };
    NKRESULT r = 0;
    switch (id) {
    case ID_TOOLS_BURN_DISC_AT_ONCE_AUDIO_CD:
        prepare();
        r = CdLayout_CheckOfflineMedia(owner);
        if (NK_SUCCEEDED(r)) {
            HANDLE h = nullptr;
            // Opens the burner just to learn whether one can be used, and closes it again before
            // the burn starts. If none can, the user is asked to choose one and the command ends
            // with 0; it has to be given again.
            if (NK_FAILED(CdDevice_OpenBurner(&h))) {
                CdDevice_AskToChooseBurner(owner);
                return 0;
            }
            CdDevice_Close(h);
            r = CdBurn_DiscAtOnceCommand(owner);
        }
        return r;
    case ID_TOOLS_BURN_TRACK_AT_ONCE_AUDIO_CD:
        prepare();
        r = CdLayout_CheckOfflineMedia(owner);
        return NK_SUCCEEDED(r) ? CdBurn_TrackAtOnce(WindowHook_FrameWindow() ? WindowHook_FrameWindow() : owner) : r;
    case ID_FILE_EXTRACT_AUDIO_FROM_CD:
        prepare();
        return CdExtract_Command(owner);
    case ID_TOOLS_LAY_OUT_AUDIO_CD:
        return CdLayout_FromEvents(owner);
    case ID_TOOLS_BURN_VIDEO_CD:
        prepare();
        return VcdBurn_Command(owner);
    case ID_TOOLS_BURN_MULTIMEDIA_CD:
        prepare();
        return MultimediaCd_Command(owner);
    case ID_TOOLS_CD_LAYOUT_FROM_MARKERS:
        return CdLayout_FromMarkers();
    default:
        return 0;
    }
}

// ---- PQ Item Properties ----

namespace {

// The one open properties dialog, set in WM_INITDIALOG and cleared in WM_DESTROY; null when there
// is none.
HWND g_PqDialog;

// Never null: without a main view it is a zeroed format, so the dialog can still convert its
// times.
const tTIMEFORMAT* CurrentFormat()
{
    static tTIMEFORMAT none = {};
    return g_MainTrackView ? &g_MainTrackView->timeFormat : &none;
}

INT_PTR CALLBACK PqProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp)
{
    // Null until WM_INITDIALOG has stored the pointer. Windows sends some messages before that
    // one, so the cases below test it.
    auto* props = reinterpret_cast<tCDITEMPROPS*>(GetWindowLongPtrW(dlg, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG: {
        props = reinterpret_cast<tCDITEMPROPS*>(lp);
        SetWindowLongPtrW(dlg, DWLP_USER, lp);
        props->hwnd = dlg;
        g_PqDialog = dlg;
        SetDlgItemTextW(dlg, IDC_PQ_NAME, props->szName);
        wchar_t text[64];
        NkNanoTimeToTextN(text, 64, CurrentFormat(), props->nPosition, 0);
        SetDlgItemTextW(dlg, IDC_PQ_POSITION, text);
        // An index mark has no ISRC, length or flags of its own. Its fields are disabled here and
        // not read back on OK.
        const bool track = !props->bIndex;
        for (int c : {IDC_PQ_ISRC, IDC_PQ_LENGTH, IDC_PQ_COPYPROTECT, IDC_PQ_EMPHASIS})
            EnableWindow(GetDlgItem(dlg, c), track);
        if (track) {
            wchar_t isrc[32] = {};
            cdr_FormatISRC(isrc, props->szIsrc);
            // If formatting yields nothing, the stored text is shown as it is.
            SetDlgItemTextW(dlg, IDC_PQ_ISRC, isrc[0] ? isrc : props->szIsrc);
            NkNanoTimeToTextN(text, 64, CurrentFormat(), props->nLength, NKTIME_DURATION);
            SetDlgItemTextW(dlg, IDC_PQ_LENGTH, text);
            CheckDlgButton(dlg, IDC_PQ_COPYPROTECT, props->bCopyProtect ? BST_CHECKED : BST_UNCHECKED);
            CheckDlgButton(dlg, IDC_PQ_EMPHASIS, props->bEmphasis ? BST_CHECKED : BST_UNCHECKED);
        }
        Dlg_CenterOverOwner(dlg);
        return TRUE;
    }
    case WM_COMMAND:
        if (!props || (LOWORD(wp) != IDOK && LOWORD(wp) != IDCANCEL))
            break;
        // OK writes into props field by field, and a bad ISRC stops it halfway with name and
        // position already changed. If the user then cancels, those changes remain, so props
        // counts only when the result is a success.
        if (LOWORD(wp) == IDOK) {
            GetDlgItemTextW(dlg, IDC_PQ_NAME, props->szName, 260);
            wchar_t text[64];
            GetDlgItemTextW(dlg, IDC_PQ_POSITION, text, 64);
            int64_t t = props->nPosition;
            const wchar_t* end = nullptr;
            // Text that can't be read, or a negative time, keeps the old position without a
            // message.
            if (NkTextToNanoTimeTokenEx(text, CurrentFormat(), props->nPosition, 0, &t, &end) == 0 && t >= 0)
                props->nPosition = t;
            if (!props->bIndex) {
                wchar_t isrc[260];
                GetDlgItemTextW(dlg, IDC_PQ_ISRC, isrc, 260);
                wchar_t stored[13] = {};
                // Parsed into a separate buffer of twelve characters and a terminator, so a bad
                // entry leaves the old ISRC alone. The dialog stays open with the focus on the
                // field.
                if (cdr_ParseISRC(stored, isrc) < 0) {
                    MessageBoxW(dlg, L"An ISRC has twelve characters: CC-XXX-YY-NNNNN.", L"Tovin", MB_OK | MB_ICONEXCLAMATION);
                    SetFocus(GetDlgItem(dlg, IDC_PQ_ISRC));
                    return TRUE;
                }
                wcscpy(props->szIsrc, stored);
                GetDlgItemTextW(dlg, IDC_PQ_LENGTH, text, 64);
                t = props->nLength;
                // A length must be above 0, where a position may be 0.
                if (NkTextToNanoTimeTokenEx(text, CurrentFormat(), props->nLength, NKTIME_DURATION, &t, &end) == 0 && t > 0)
                    props->nLength = t;
                props->bCopyProtect = IsDlgButtonChecked(dlg, IDC_PQ_COPYPROTECT) == BST_CHECKED;
                props->bEmphasis = IsDlgButtonChecked(dlg, IDC_PQ_EMPHASIS) == BST_CHECKED;
            }
        }
        EndDialog(dlg, LOWORD(wp) == IDOK ? 0 : NK_E_CANCELLED);
        return TRUE;
    case WM_DESTROY:
        if (props)
            props->hwnd = nullptr;
        g_PqDialog = nullptr;
        break;
    }
    return FALSE;
}

} // namespace

// Calling it while the dialog is open closes that dialog instead of opening a second one; both
// calls then report NK_E_CANCELLED. Otherwise it blocks until the dialog ends.
NKRESULT CdMarker_ShowPropertiesDialog(HWND owner, tCDITEMPROPS* props)
{
    if (!props)
        return NK_E_INVALIDARG;
    if (g_PqDialog) {
        EndDialog(g_PqDialog, NK_E_CANCELLED);
        return NK_E_CANCELLED;
    }
    const INT_PTR r = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_PQITEM), owner, PqProc,
                                      reinterpret_cast<LPARAM>(props));
    // DialogBoxParamW gives -1 when the dialog could not be created; other values are what PqProc
    // passed to EndDialog.
    return r == -1 ? NK_E_NOWINDOW : static_cast<NKRESULT>(r);
}

// A null marker leaves every field zero. A marker without CD data is a copy-protected track
// without emphasis or ISRC.
void CdMarker_FillProps(const _nkmarker* m, tCDITEMPROPS* props)
{
    memset(props, 0, sizeof *props);
    if (!m)
        return;
    props->nPosition = m->nPosition;
    props->nLength = m->nLength;
    lstrcpynW(props->szName, m->szName, 260);
    const auto* cd = static_cast<const tMARKERCDDATA*>(m->pCdData);
    props->bCopyProtect = 1;
    if (cd) {
        props->bIndex = (cd->dwFlags & 1) != 0;
        // Stored the other way round: bit 2 set means copying is allowed. Flags of 6 thus read as
        // not protected, with emphasis.
        props->bCopyProtect = (cd->dwFlags & 2) == 0;
        props->bEmphasis = (cd->dwFlags & 4) != 0;
        lstrcpynW(props->szIsrc, cd->szIsrc, 13);
    }
}

// index counts in the layout as it stands before the call. The sort at the end can move the entry,
// so the index must not be used again afterwards.
NKRESULT CdMarker_ApplyProps(tPROJECT* p, int32_t index, const tCDITEMPROPS* props)
{
    if (!p || !props)
        return NK_E_INVALIDARG;
    NKRESULT r = EditTx_Begin(p, EDITKIND_CDITEMPROPS, nullptr);
    if (NK_FAILED(r))
        return r;
    (void)EditTx_SaveMarkers(p, -1, UNDOSAVE_CDTRACKS);
    {
        CProjectLock lock(p, 1);
        tNKLIST* layout = Project_GetCdTracks(p);
        if (!layout || index < 0 || index >= layout->nCount) {
            r = NK_E_INVALIDARG;
        } else {
            _nkmarker* m = nullptr;
            r = MarkerList_SetName(layout, index, props->szName, &m);
            if (NK_SUCCEEDED(r) && m) {
                m->nPosition = props->nPosition;
                // A plain protected track needs no CD data block, so none is made for it. A block
                // that exists already is kept and rewritten, which also resets flags that were
                // turned off.
                const bool wantsData = props->bIndex || !props->bCopyProtect || props->bEmphasis || props->szIsrc[0];
                if (wantsData)
                    r = CdMarker_NewCdData(m);
                if (NK_SUCCEEDED(r) && m->pCdData) {
                    auto* cd = static_cast<tMARKERCDDATA*>(m->pCdData);
                    m->dwType = MARKER_TYPE_CD;
                    // The reverse of CdMarker_FillProps: an unprotected track with emphasis gets 2
                    // + 4 = 6.
                    cd->dwFlags = (props->bIndex ? 1u : 0u) | (props->bCopyProtect ? 0u : 2u) | (props->bEmphasis ? 4u : 0u);
                    lstrcpynW(cd->szIsrc, props->szIsrc, 13);
                }
                if (!props->bIndex) {
                    m->wFlags |= 1;
                    m->nLength = props->nLength;
                } else {
                    // An index mark is a point, so it loses both the track bit and its length,
                    // also when it was a track before.
                    m->wFlags &= ~1;
                    m->nLength = 0;
                }
                // The position may have changed, and code that walks the layout, such as the
                // search for an insert position, expects it in time order.
                MarkerList_Sort(layout);
            }
        }
    }
    if (NK_SUCCEEDED(r))
        EditTx_MarkDirty(p);
    (void)EditTx_End(p, 0);
    AfterLayoutEdit(p);
    return r;
}
