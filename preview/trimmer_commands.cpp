// What the user tells the Trimmer: its commands (toolbar, context menu, keys), its preview playback,
// the hand-off of the selection to the project, subclips, the media's markers and the editors.
#include "preview/trimmer_internal.h"

#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <vector>

#include "editing/marker_bar.h"
#include "editing/media_drop.h"
#include "editing/snap.h"
#include "editing/timeline_edits.h"
#include "include/media.h"
#include "include/prefs.h"
#include "include/take.h"
#include "include/track.h"
#include "framework/helpers.h"
#include "framework/keymap.h"
#include "media/media.h"
#include "media/open_list.h"
#include "mediapool/mediapool.h"
#include "model/app_state.h"
#include "model/project_media.h"
#include "nkfileio.h"
#include "nklist.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "preview/preview.h"
#include "preview/video_preview.h"
#include "resources/command_ids.h"
#include "resources/preview_res.h"
#include "timeline/displaylist.h"
#include "timeline/timeline.h"
#include "timeline/window_hooks.h"
#include "transport/transport.h"
#include "video/video_engine.h"

namespace {

// Two seconds in the timeline's time unit, so one second is 10,000,000 units. ID_TRACKVIEW_REFRESH
// uses it as the view's extent when no rows are shown, so the empty view still has a length.
constexpr int64_t kTwoSeconds = 20000000;

int64_t Extent(tTRIMMER* t)
{
    return TrackView_GetTimeExtent(&t->view);
}

HWND Frame()
{
    return WindowHook_FrameWindow();
}

void Message(UINT id)
{
    wchar_t text[512] = L"";
    WindowHook_LoadString(id, text, 512);
    WindowHook_MsgBox(Frame(), MB_ICONEXCLAMATION, text);
}

// Media without a video stream passes. With one, a positive frame rate is required and still
// images are refused. The context menu grays its item and RunCommand guards the command with this
// same test, so both stay in step.
bool CanCreateSubclip(tTRIMMER* t)
{
    if (!t->media || (t->media->dwFlags & MEDIAF_OFFLINE))
        return false;
    tMEDIASTREAM* video = Media_FindStream(t->media, MEDIASTREAM_VIDEO);
    return !video || (video->video.desc.dFrameRate > 0 && !Media_IsStillImage(t->media));
}

// The selected rows as the stream filter of a drop: 1 audio, 2 video.
uint32_t SelectedFilter(tTRIMMER* t)
{
    // Stays 0 when there are no rows or none is selected. Trimmer_AddToProjectAtCursor and
    // Trimmer_CopyToClipboard both give up in that case.
    uint32_t f = 0;
    if (const tTRACK* a = Trimmer_AudioRow(t); a && (a->dwFlags & TRIMROW_SELECTED))
        f |= 1;
    if (const tTRACK* v = Trimmer_VideoRow(t); v && (v->dwFlags & TRIMROW_SELECTED))
        f |= 2;
    return f;
}

// ---- Subclip dialog ----

struct tSUBCLIPDLG {
    // Carries values both ways between Trimmer_CreateSubclip and SubclipProc. The name goes in as
    // the suggestion, and both fields are written back on OK only, so Cancel leaves them as they
    // were.
    int reverse;
    wchar_t name[520];
};

INT_PTR CALLBACK SubclipProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Null until WM_INITDIALOG has stored the pointer, because Windows can send a dialog other
    // messages before that one. The IDOK branch therefore tests it before writing through it.
    auto* d = reinterpret_cast<tSUBCLIPDLG*>(GetWindowLongPtrW(dlg, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG: {
        d = reinterpret_cast<tSUBCLIPDLG*>(lParam);
        SetWindowLongPtrW(dlg, DWLP_USER, lParam);
        SetDlgItemTextW(dlg, IDC_TRIMMER_SUBCLIPNAME, d->name);
        CheckDlgButton(dlg, IDC_TRIMMER_SUBCLIPREVERSE, BST_UNCHECKED);
        RECT r, o;
        GetWindowRect(dlg, &r);
        // Centres the dialog on its owner, or on the desktop without one. An owner spanning 100 to
        // 900 and a dialog 300 wide give a left edge of 100 + (800 - 300) / 2 = 350.
        HWND owner = GetParent(dlg) ? GetParent(dlg) : GetDesktopWindow();
        GetWindowRect(owner, &o);
        SetWindowPos(dlg, nullptr, o.left + ((o.right - o.left) - (r.right - r.left)) / 2,
                     o.top + ((o.bottom - o.top) - (r.bottom - r.top)) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK && d) {
            // The count includes the terminator and must match the size of the name field, so a
            // longer entry is cut to 519 characters.
            GetDlgItemTextW(dlg, IDC_TRIMMER_SUBCLIPNAME, d->name, 520);
            d->reverse = IsDlgButtonChecked(dlg, IDC_TRIMMER_SUBCLIPREVERSE) == BST_CHECKED;
            EndDialog(dlg, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        }
        break;
    default:
        break;
    }
    return FALSE;
}

// ---- Markers into the media file ----

void AppendMarkers(std::vector<tMEDIAMARKER>& out, const tNKLIST* list, bool regions)
{
    // The list holds pointers to markers, unlike the list filled by Media_GetMarkers further down,
    // which holds the records themselves. A null list adds nothing.
    for (int32_t i = 0; list && i < list->nCount; ++i) {
        const _nkmarker* m = static_cast<_nkmarker**>(list->pItems)[i];
        tMEDIAMARKER item = {};
        item.tStart = m->nPosition;
        item.tLength = regions ? m->nLength : 0;
        item.nNumber = static_cast<int32_t>(m->dwNumber);
        item.dwFlags = regions ? MEDIAMARKER_REGION : 0;
        // Copies one character less than the field holds. The item was zeroed above, so a name
        // that fills the space still ends with a terminator.
        wcsncpy(item.szName, m->szName, MEDIAMARKER_NAME_CHARS - 1);
        out.push_back(item);
    }
}

} // namespace

// Plays the media from the cursor, or from time 0 when startMode is 1, up to the end of the
// selection or else the end of the media. A running preview is ended first, even when there turns
// out to be no media to play.
int Trimmer_Play(tTRIMMER* t, int startMode)
{
    tTRACKVIEW* v = &t->view;
    // Read before the running preview is ended below, so the new start does not depend on what
    // ending it does to the cursor.
    const int64_t s = startMode == 1 ? 0 : v->cursor;
    if (Transport_IsPreviewPlaying())
        (void)Transport_EndPreview(1);
    // The preference is copied into the view state at each start, so a change to it takes effect
    // the next time playback begins.
    if (g_Prefs.smoothScrollTrimmer)
        v->state |= TVS_SMOOTHFOLLOW;
    else
        v->state &= ~TVS_SMOOTHFOLLOW;
    if (!t->media)
        return 0;
    const int64_t x = Extent(t);
    int64_t selStart = 0, selLength = 0;
    TrackView_GetSelectionRange(v, &selStart, &selLength);
    const int64_t e = selLength > 0 ? selStart + selLength : x;
    const bool loop = (v->state & TVS_LOOP) != 0;
    int64_t loopStart = -1, loopLength = -1;
    if (loop) {
        loopStart = v->loopStart;
        loopLength = v->loopLength;
        // Looping without a loop region repeats the whole media.
        if (loopLength <= 0)
            loopStart = 0, loopLength = x;
    }
    int64_t start;
    // Picks a start that lies before the end. With media of length 100 and a selection from 20 to
    // 60, a cursor at 30 plays 30 to 60 and a cursor at 80 goes back to 20. A cursor at 100
    // restarts at 0, or at the loop start when looping is on and the loop ends exactly at 100.
    if (s < e)
        start = s;
    else if (s == x)
        start = loop && loopStart + loopLength == x ? loopStart : 0;
    else
        start = selStart;
    Trimmer_PushPreviewFrame(t);
    tTAKE take = {};
    take.nKind = 16;
    take.pMedia = t->media;
    take.nOffset = start;
    // Runs to the selection's end and not for its length: starting at 30 in a selection from 20 to
    // 60 gives 30.
    take.nLength = e - start;
    // A negative stream number means none was chosen, and the first stream is used.
    take.nStream = t->audioStream >= 0 ? t->audioStream : 0;
    const tPREVIEWREQUEST request = {&take, v, loopStart, loopLength, loop ? 1 : 0, 1.0, nullptr};
    return static_cast<int>(Transport_StartPreview(&request));
}

// Returns 1 when this view was following playback and 0 otherwise, whether or not a preview had to
// be ended. With keepPosition the cursor is put on a frame boundary.
int Trimmer_Stop(tTRIMMER* t, int keepPosition)
{
    tTRACKVIEW* v = &t->view;
    const bool following = TrackView_IsFollowingPlayback(v);
    if (!Transport_IsPreviewPlaying())
        return following ? 1 : 0;
    if (following) {
        // The playback position has to be fetched while the preview still runs, so the cursor is
        // placed before Transport_EndPreview.
        if (keepPosition)
            TrackView_PlaceCursor(v, TrackView_QuantizeToFrames(v, Transport_GetPreviewPos()), 0);
    } else if (keepPosition) {
        // The preview is not moving this view, so its position says nothing about this cursor. The
        // cursor stays where it is, apart from being aligned to a frame.
        TrackView_PlaceCursor(v, TrackView_QuantizeToFrames(v, v->cursor), 0);
    }
    (void)Transport_EndPreview(1);
    return following ? 1 : 0;
}

// Hands the media's first video stream to the video preview and, when no preview is playing, shows
// the frame at the cursor. It does nothing while the transport plays or records, so the Trimmer
// does not replace the picture of the project.
void Trimmer_PushPreviewFrame(tTRIMMER* t)
{
    if (!t->media || (t->media->dwFlags & MEDIAF_OFFLINE) || VideoPreview_GetActiveOutput() == 1
        || Transport_IsRecording() || Transport_IsPlaying())
        return;
    tMEDIASTREAM* video = Media_FindNthStream(t->media, MEDIASTREAM_VIDEO, 0);
    if (!video || (video->dwFlags & STREAMF_UNUSABLE) || !video->video.pInterface || !video->video.pFormat)
        return;
    IUnknown* unknown = nullptr;
    // A successful query adds a reference, which is given back by the Release after the push. Each
    // exit before this point holds none.
    if (FAILED(video->video.pInterface->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown))) || !unknown)
        return;
    tVPMEDIADESC desc = {};
    desc.header = video->video.pFormat->bmiHeader;
    desc.format = video->video.desc;
    (void)VideoPreview_PushMediaSource(unknown, &desc);
    unknown->Release();
    // During playback the running preview supplies the frames, and a single frame drawn from here
    // would compete with it. A negative cursor is shown as time 0.
    if (!Transport_IsPreviewPlaying())
        (void)VideoPreview_ShowFrame(std::max<int64_t>(t->view.cursor, 0), 1, 0, 0, 0);
}

// Builds up to one video and one audio source for the same range and puts them on the clipboard
// through the main track view, which must exist even though the range comes from the Trimmer.
// Fails when recording, when the range is empty or when no selected row has anything to give.
NKRESULT Trimmer_CopyToClipboard(tTRIMMER* t, int64_t start, int64_t length)
{
    if ((g_AppFlags & APPF_RECORDING) || length <= 0 || !t->media || !g_MainTrackView)
        return NK_E_FAIL;
    // A region of the file that matches the range names the clips, else the media does.
    wchar_t name[520] = L"";
    if (Media_GetRegionNameAt(t->media, start, length, name, 520, 0) != NK_S_OK || !name[0])
        (void)Media_GetName(t->media, name, 520, 0);
    // The sources point at the local name buffer and at the media's path, so they are usable only
    // while this function runs.
    tTVCLIPSOURCE sources[2] = {};
    int count = 0;
    const uint32_t filter = SelectedFilter(t);
    if (filter & 2) {
        sources[count++] = {t->media->szPath, TRACKTYPE_VIDEO, std::max(t->streamIndex[0], 0), start, length, name};
    }
    if ((filter & 1) && t->audioRefLength > 0) {
        // The audio row is second when video is shown above it and first when it is alone, and its
        // stream index is stored under the same slot.
        const int slot = t->rowCount == 2 ? 1 : 0;
        // Audio can be shorter than the video, so its part is cut at the audio's end. Start 8,
        // length 5 and 10 units of audio give 2. A start beyond the audio gives 0 and adds no
        // audio source.
        const int64_t n = std::min(length, std::max<int64_t>(t->audioRefLength - start, 0));
        if (n > 0)
            sources[count++] = {t->media->szPath, TRACKTYPE_AUDIO, std::max(t->streamIndex[slot], 0), start, n, name};
    }
    if (count == 0)
        return NK_E_FAIL;
    return TrackView_PutOnClipboard(g_MainTrackView, sources, count);
}

// Tells whether material can be added from the cursor or up to it, and through the last result
// whether both views have a selection. Each output pointer may be null, and a null Trimmer, no
// media, no rows or no main view gives false for all three.
void Trimmer_CanAddToProject(tTRIMMER* t, bool* fromOk, bool* upToOk, bool* both)
{
    bool from = false, upTo = false, each = false;
    tTRACKVIEW* main = g_MainTrackView;
    if (t && t->media && t->rowCount > 0 && main) {
        const bool trimmerSel = t->view.selectionLength != 0;
        const bool mainSel = main->selectionLength != 0;
        const int64_t cursor = t->view.cursor;
        if (trimmerSel && mainSel) {
            from = upTo = each = true;
        } else if (mainSel) {
            // Only the timeline has a selection, so the Trimmer cursor decides: forward needs
            // material after it, backward needs material before it.
            from = cursor < Trimmer_SelectedStreamsLength(t);
            upTo = cursor > 0;
        } else {
            // The range comes from the Trimmer here, so going up to the cursor needs room on the
            // timeline before the main cursor.
            from = trimmerSel || cursor < Trimmer_MediaLength(t);
            upTo = main->cursor > 0;
        }
    }
    if (fromOk)
        *fromOk = from;
    if (upToOk)
        *upToOk = upTo;
    if (both)
        *both = each;
}

void Trimmer_SelectAll(tTRIMMER* t, bool select)
{
    if (!t)
        return;
    tTRACKVIEW* v = &t->view;
    // Covers the length of the selected streams, which need not be the whole media. Deselecting is
    // a selection of length 0 at the cursor, which leaves the cursor in place.
    if (select)
        TrackView_SetSelectionEx(v, 0, Trimmer_SelectedStreamsLength(t), TVSEL_JUMP);
    else
        TrackView_SetSelectionEx(v, v->cursor, 0, TVSEL_JUMP);
}

// Turns the selections of the Trimmer and the timeline into one source range, s and n, and drops
// it on the timeline as a media drop. NK_S_FALSE means that there was nothing to add and the
// project was not touched.
NKRESULT Trimmer_AddToProjectAtCursor(tTRIMMER* t, bool from)
{
    tTRACKVIEW* main = g_MainTrackView;
    if (!t->media || !main || !main->project || t->rowCount == 0)
        return NK_S_FALSE;
    bool fromOk = false, upToOk = false;
    Trimmer_CanAddToProject(t, &fromOk, &upToOk, nullptr);
    if (!(from ? fromOk : upToOk))
        return NK_S_FALSE;
    const uint32_t filter = SelectedFilter(t);
    if (!filter)
        return NK_S_FALSE;
    // T and TL are start and length of the Trimmer's range, M and ML those of the timeline's, and
    // E is the length of the selected streams. The branches below depend on which of TL and ML is
    // positive.
    int64_t T = 0, TL = 0, M = 0, ML = 0;
    TrackView_GetSelectionRange(&t->view, &T, &TL);
    TrackView_GetSelectionRange(main, &M, &ML);
    const int64_t E = Trimmer_SelectedStreamsLength(t);
    int64_t s = 0, n = 0;
    if (TL > 0 && ML > 0) {
        if (from) {
            s = T;
            // The timeline selection sets the length. A shorter Trimmer selection is extended past
            // its end, but not past the material: TL 2, ML 5 and 4 units left after T give 4.
            n = TL < ML ? std::min(ML, E - T) : ML;
        } else {
            const int64_t end = T + TL;
            // Keeps the end of the Trimmer selection and counts back from it, stopping at the
            // start of the media. T 3, TL 2 and ML 4 give 1 to 5, while ML 10 gives 0 to 5.
            s = std::max<int64_t>(end - ML, 0);
            n = end - s;
        }
    } else if (TL > 0) {
        if (from) {
            s = T, n = TL;
        } else {
            if (M == 0)
                return NK_S_FALSE;
            // The clip must end at the timeline position and cannot begin before time 0, so a
            // selection that is too long loses its beginning. T 5, TL 10 and M 4 use source 11 to
            // 15.
            if (TL > M)
                s = T + TL - M, n = M;
            else
                s = T, n = TL;
        }
    } else if (ML > 0) {
        if (from) {
            if (E <= T)
                return NK_S_FALSE;
            s = T, n = std::min(E - T, ML);
        } else {
            if (T == 0)
                return NK_S_FALSE;
            // Takes the material just before the Trimmer position, shortened when there is less
            // than the timeline selection asks for: T 3 and ML 5 give 0 to 3.
            s = std::max<int64_t>(T - ML, 0);
            n = T - s;
        }
    } else {
        return NK_S_FALSE;
    }
    if (n <= 0)
        return NK_S_FALSE;
    tNKLIST* list = nullptr;
    NKRESULT hr = OpenList_AddEntry(&list, t->media->szPath, 0, s, n, 0, OPENLIST_NODATA, 0, 0);
    if (NK_SUCCEEDED(hr)) {
        // Marks the entry as a range of its file, to go with the start and length passed above.
        if (tOPENLISTENTRY* e = OpenList_GetEntry(list, 0))
            e->dwFlags |= OPENLIST_RANGE;
        // From the cursor the clip starts at the main selection's start; up to the cursor it ends at
        // the main cursor, never before time 0.
        const int64_t at = from ? (ML > 0 ? M : main->cursor) : std::max<int64_t>(main->cursor - n, 0);
        // Without a focused track the index is negative, and the drop goes to the first track.
        const int row = main->mainExt ? std::max(main->mainExt->focusTrack, 0) : 0;
        int64_t end = -1;
        hr = TrackView_PerformMediaDrop(main, list, TVDROP_ACROSSTRACKS, row, at, filter, 0, &end);
    }
    OpenList_Destroy(list);
    return hr;
}

// Makes a subclip of the given range, optionally after asking for name and direction. A range
// taken from a subclip is first mapped to the parent, so subclips refer to the parent file and do
// not nest. NK_S_FALSE covers both unusable input and a cancelled dialog, and out is then null.
NKRESULT Trimmer_CreateSubclip(tPROJECT* project, tMEDIA* media, int64_t start, int64_t length, bool dialog,
                               tMEDIA** out)
{
    if (out)
        *out = nullptr;
    if (length <= 0 || !project || !media)
        return NK_S_FALSE;   // an empty or negative range makes no subclip
    int32_t reversedSource = 0;
    tMEDIA* parent = media;
    if (media->dwFlags & MEDIAF_SUBCLIP)
        Subclip_MapToParent(&parent, &start, length, &reversedSource);
    tSUBCLIPDLG d = {};
    // The lookup uses the mapped range, since regions are matched against the parent's own times.
    // Without a named region a default name is built.
    if (Media_GetRegionNameAt(parent, start, length, d.name, 520, 0) != NK_S_OK || !d.name[0])
        (void)Subclip_FormatDefaultName(d.name, 520, parent, 0);
    if (dialog) {
        const INT_PTR answer = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_TRIMMER_SUBCLIP), Frame(),
                                               SubclipProc, reinterpret_cast<LPARAM>(&d));
        if (answer != IDOK)
            return NK_S_FALSE;
    }
    // Two reversals cancel out. Asking for reverse on a range of an already reversed subclip gives
    // a forward range of the parent, and leaving the box clear there gives a reversed one.
    const int reverse = (d.reverse != 0) != (reversedSource != 0) ? 1 : 0;
    if (!d.name[0]) {
        (void)Subclip_FormatDefaultName(d.name, 520, parent, reverse);
    } else if (reverse) {
        const wchar_t suffix[] = L" (reversed)";
        const size_t have = wcslen(d.name);
        // Leaves room for the terminator, which wcsncat writes in addition to its count. A name of
        // 515 characters gets only the first 4 characters of the suffix.
        if (have < 519)
            wcsncat(d.name, suffix, 519 - have);
    }
    // From here each path must reach EditTx_End, including a failed creation. The project is
    // marked dirty only when a subclip was made.
    NKRESULT hr = EditTx_Begin(project, EDITKIND_MEDIAADDED, d.name);
    if (NK_FAILED(hr))
        return hr;
    tMEDIA* made = nullptr;
    hr = Project_CreateSubclip(project, parent->szPath, start, length, reverse, d.name, &made, 1);
    if (NK_SUCCEEDED(hr) && made) {
        (void)MediaPoolWnd_AddMediaToSelectedBin(made->szPath);
        EditTx_MarkDirty(project);
    }
    (void)EditTx_End(project, 0);
    if (out)
        *out = made;
    return hr;
}

// Combines the markers stored in the parent file with those of a subclip, whose times count from
// the subclip's start. The result replaces the contents of out on success only, so a failed read
// leaves the caller's vector as it was.
NKRESULT Trimmer_MergeMarkersForSave(std::vector<tMEDIAMARKER>* out, tMEDIA* parent,
                                     const std::vector<tMEDIAMARKER>& trimmer, int64_t start, int64_t length,
                                     bool reversed)
{
    if (!out || !parent || (parent->dwFlags & MEDIAF_OFFLINE))
        return NK_E_FAIL;
    tNKLIST* read = nullptr;
    NKRESULT hr = NkList_CreateExZ(&read, sizeof(tMEDIAMARKER), 8, 8, 0, 0, nullptr, nullptr);
    if (NK_FAILED(hr))
        return hr;
    hr = Media_GetMarkers(parent, read, 1);
    std::vector<tMEDIAMARKER> merged;
    const int64_t end = start + length;
    // The end is exclusive: with start 100 and length 50, a marker at 149 is inside and one at 150
    // is not.
    auto inside = [&](int64_t at) { return at >= start && at < end; };
    for (int32_t i = 0; NK_SUCCEEDED(hr) && i < read->nCount; ++i) {
        const auto* m = static_cast<const tMEDIAMARKER*>(NkList_GetItemAddress(read, i));
        const bool region = (m->dwFlags & MEDIAMARKER_REGION) != 0;
        // The subclip's own markers replace those inside it; a region crossing its ends stays.
        if (region ? inside(m->tStart) && inside(m->tStart + m->tLength) : inside(m->tStart))
            continue;
        merged.push_back(*m);
    }
    NkList_Destroy(read);
    if (NK_FAILED(hr))
        return hr;
    // Taken by value, because the time is rewritten for the parent while the input stays
    // unchanged.
    for (tMEDIAMARKER m : trimmer) {
        const bool region = (m.dwFlags & MEDIAMARKER_REGION) != 0;
        // In a reversed subclip time runs backwards through the parent. With start 100 and length
        // 50, a marker at 10 goes to 139, or to 110 when not reversed. A region's length is
        // subtracted too, because its far end becomes its start.
        m.tStart = reversed ? start + length - m.tStart - 1 - (region ? m.tLength : 0) : start + m.tStart;
        merged.push_back(m);
    }
    // A stable sort keeps the file's own markers ahead of the subclip's where both have the same
    // time.
    std::stable_sort(merged.begin(), merged.end(),
                     [](const tMEDIAMARKER& a, const tMEDIAMARKER& b) { return a.tStart < b.tStart; });
    *out = std::move(merged);
    return NK_S_OK;
}

// Writes the view's markers and regions to the media file when the history entry is flagged as
// changed. The checks come first and return NK_S_FALSE without disturbing playback. After them the
// file is closed, written and reopened, and the flag is cleared on success.
NKRESULT Trimmer_SaveMarkers(tTRIMMER* t, bool report, tTRIMMERENTRY* entry)
{
    if (!t || !entry || (g_AppFlags & APPF_RECORDING) || !t->media || !(entry->flags & TRIMENTRY_MARKERSCHANGED))
        return NK_S_FALSE;
    tMEDIA* media = t->media;
    if (_wcsicmp(entry->path, media->szPath) != 0)
        return NK_S_FALSE;   // the entry's markers are the view's only while it shows that media
    if (media->dwFlags & MEDIAF_OFFLINE) {
        if (report)
            Message(IDS_TRIMMER_SAVEOFFLINE);
        return NK_S_FALSE;
    }
    // A subclip's markers go into its parent file.
    tMEDIA* target = media;
    int64_t subStart = 0, subLength = 0;
    int32_t reversed = 0;
    NKRESULT found = NK_S_OK;
    if (media->dwFlags & MEDIAF_SUBCLIP)
        found = Media_GetSubclipInfo(media, nullptr, &target, &subStart, &subLength, &reversed);
    // Falls back to the media itself so that the checks have a valid target. If the lookup failed,
    // its error is still kept in found and prevents the write below.
    if (NK_FAILED(found) || !target)
        target = media;
    const DWORD attributes = GetFileAttributesW(target->szPath);
    if (((target->dwFlags & MEDIAF_META) && NK_SUCCEEDED(found)) || attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & FILE_ATTRIBUTE_READONLY) || !Media_CanWriteMarkers(target)) {
        if (report)
            Message(IDS_TRIMMER_CANNOTSAVE);
        return NK_S_FALSE;
    }
    if (Trimmer_AudioRow(t)) {
        tMEDIASTREAM* audio = Media_FindStream(media, MEDIASTREAM_AUDIO);
        if (!audio)
            return NK_S_FALSE;
        // The file cannot be rewritten while its peaks are being built or the media is otherwise
        // busy.
        if (audio->audio.pPeakJob || Media_IsBusy(media)) {
            Message(IDS_TRIMMER_PEAKSBUSY);
            return NK_S_FALSE;
        }
    }
    std::vector<tMEDIAMARKER> items;
    AppendMarkers(items, t->markers, false);
    AppendMarkers(items, t->regions, true);
    std::sort(items.begin(), items.end(),
              [](const tMEDIAMARKER& a, const tMEDIAMARKER& b) { return a.tStart < b.tStart; });
    NKRESULT hr = found;
    // Only a subclip written to its parent needs merging. Other media is fully described by the
    // view, so the view's list replaces the markers in the file.
    if (NK_SUCCEEDED(hr) && target != media)
        hr = Trimmer_MergeMarkersForSave(&items, target, std::vector<tMEDIAMARKER>(items), subStart, subLength,
                                         reversed != 0);
    // No reader of the file may be active while it is rewritten.
    (void)Transport_Suspend();
    (void)Transport_EndPreview(1);
    VideoCache_Pause();
    // The media's own handle is closed before the write. The reopen, cache resume and transport
    // resume that follow run even after a failure, so the media and playback come back either way.
    if (NK_SUCCEEDED(hr))
        hr = Media_CloseFile(target, 0);
    if (NK_SUCCEEDED(hr))
        hr = Media_WriteMarkers(target, items.data(), static_cast<int32_t>(items.size()));
    (void)Media_Reopen(target, 1);
    VideoCache_Resume();
    (void)Transport_Resume(0);
    // After a failure the entry stays flagged as changed, so a later save tries again.
    if (NK_FAILED(hr))
        WindowHook_ErrorBox(nullptr, MB_ICONEXCLAMATION, 23, hr, nullptr);
    else
        entry->flags &= ~TRIMENTRY_MARKERSCHANGED;
    if (g_MainTrackView)
        TrackView_InvalidateParts(g_MainTrackView, TVPART_MARKERBARS);
    return hr;
}

// Sets or clears the flag on the current history entry, which Trimmer_SaveMarkers checks before it
// writes. Does nothing when there is no Trimmer or no current entry.
void Trimmer_MarkMarkersChanged(bool changed)
{
    tTRIMMER* t = Trimmer_Get();
    if (!t)
        return;
    if (tTRIMMERENTRY* e = TrimmerHistory_Current(t)) {
        if (changed)
            e->flags |= TRIMENTRY_MARKERSCHANGED;
        else
            e->flags &= ~TRIMENTRY_MARKERSCHANGED;
    }
    // The timeline can draw media markers on its events, so a change made here has to be redrawn
    // there as well.
    if (changed && t->media && g_Prefs.showMediaMarkers && g_MainTrackView)
        (void)TrackView_InvalidateAll(g_MainTrackView, 0);
}

void Trimmer_ContextMenu(tTRIMMER* t, POINT screen, bool overRow)
{
    HMENU menu = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDM_TRIMMER));
    if (!menu)
        return;
    const bool rows = overRow && t->media && t->rowCount > 0;
    // The first submenu is for a click on a row with media and the second for a click anywhere
    // else.
    HMENU popup = GetSubMenu(menu, rows ? 0 : 1);
    CheckMenuItem(popup, ID_TRIMMER_AUTOSAVE_MARKERS, MF_BYCOMMAND | (g_Prefs.saveTrimmerMarkers ? MF_CHECKED : 0));
    if (rows) {
        auto gray = [&](UINT id, bool on) { EnableMenuItem(popup, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); };
        gray(ID_TRIMMER_COPY, t->view.selectionLength != 0 && SelectedFilter(t) != 0 && g_MainTrackView);
        if (!Trimmer_AudioRow(t))
            DeleteMenu(popup, ID_TRIMMER_OPEN_IN_AUDIO_EDITOR, MF_BYCOMMAND);
        if (t->rowCount == 2) {
            // Relies on the three selection commands having consecutive ids in the order of
            // selectMode: mode 1 checks the id after the first. A negative mode counts as 0. The
            // height items work the same way.
            const UINT sel = ID_TRIMMER_SELECT_VIDEO_AND_AUDIO + static_cast<UINT>(std::max(t->selectMode, 0));
            CheckMenuRadioItem(popup, ID_TRIMMER_SELECT_VIDEO_AND_AUDIO, ID_TRIMMER_SELECT_AUDIO_ONLY, sel, MF_BYCOMMAND);
            const UINT h = ID_TRIMMER_VIDEO_HEIGHT_LARGER + static_cast<UINT>(g_Prefs.trimmerVideoAudioRelativeHeights);
            CheckMenuRadioItem(popup, ID_TRIMMER_VIDEO_HEIGHT_LARGER, ID_TRIMMER_AUDIO_HEIGHT_LARGER, h, MF_BYCOMMAND);
        } else {
            // Choosing between rows or sizing them against each other makes no sense with a single
            // row, so those items are removed and not just grayed.
            for (UINT id : {ID_TRIMMER_SELECT_VIDEO_AND_AUDIO, ID_TRIMMER_SELECT_VIDEO_ONLY, ID_TRIMMER_SELECT_AUDIO_ONLY,
                            ID_TRIMMER_VIDEO_HEIGHT_LARGER, ID_TRIMMER_EQUAL_HEIGHT, ID_TRIMMER_AUDIO_HEIGHT_LARGER})
                DeleteMenu(popup, id, MF_BYCOMMAND);
        }
        gray(ID_TRIMMER_SAVE_MARKERS, (t->markers->nCount + t->regions->nCount) > 0 && Media_CanWriteMarkers(t->media));
        gray(ID_TIMELINE_ZOOM_SELECTION, t->view.selectionLength != 0);
        const bool mainSelection = g_MainTrackView && g_MainTrackView->selectionLength != 0;
        gray(ID_TRIMMER_SYNC_FROM_CURSOR, mainSelection);
        gray(ID_TRIMMER_SYNC_UP_TO_CURSOR, mainSelection);
        bool fromOk = false, upToOk = false;
        Trimmer_CanAddToProject(t, &fromOk, &upToOk, nullptr);
        gray(ID_TRIMMER_ADD_FROM_CURSOR, fromOk);
        gray(ID_TRIMMER_ADD_UP_TO_CURSOR, upToOk);
        gray(ID_TRIMMER_CREATE_SUBCLIP, CanCreateSubclip(t));
    }
    HWND owner = t->viewWindow ? t->viewWindow : t->hwnd;
    // TPM_RETURNCMD makes the call return the chosen id, so the menu can be destroyed before the
    // command runs, which may itself open a dialog. An id of 0 means the menu was dismissed.
    const UINT id = TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, 0, owner, nullptr);
    DestroyMenu(menu);
    if (id)
        (void)Trimmer_Command(static_cast<int>(id), 0);
}

namespace {

// Declared ahead because Trimmer_Command uses it before its definition.
LRESULT RunCommand(int id, int notification);

} // namespace

// Entry point for commands from the menu and elsewhere. A result equal to id means the command was
// not handled and the caller may pass it on. Only handled commands are noted with the key map.
LRESULT Trimmer_Command(int id, int notification)
{
    const LRESULT r = RunCommand(id, notification);
    if (r != id)
        KeyMap_NoteCommand(id, KEYCMD_TRIMMER);
    return r;
}

namespace {

// Returns 0 for a command it knows, even if the present state left nothing to do, and the id
// itself when there is no Trimmer or the command is unknown.
LRESULT RunCommand(int id, int notification)
{
    tTRIMMER* t = Trimmer_Get();
    if (!t)
        return id;
    tTRACKVIEW* v = &t->view;
    switch (id) {
    case ID_TRANSPORT_PLAY:
        (void)Trimmer_Play(t, 0);
        return 0;
    case ID_TRANSPORT_PLAY_FROM_START:
        (void)Trimmer_Play(t, 1);
        return 0;
    case ID_TRANSPORT_STOP:
        if (Transport_IsPreviewPlaying())
            (void)Transport_EndPreview(1);
        return 0;
    case ID_TRANSPORT_PAUSE:
        (void)Trimmer_Stop(t, 1);
        return 0;
    case ID_TRANSPORT_REWIND:
    case ID_TRANSPORT_FASTFORWARD:
        // The nudge depends on the notification code. Other codes move nothing, but the command
        // still counts as handled.
        if (notification == 2 || notification == 42)
            (void)TrackView_NudgeCursor(v, id == ID_TRANSPORT_REWIND ? -50 : 50, 0, 0);
        else if (notification == 3)
            (void)TrackView_NudgeCursor(v, 0, 0, 1);
        return 0;
    case ID_TRANSPORT_STEP_BACK:
        TrackView_PlaceCursor(v, 0, TVSEL_JUMP);
        TrackView_ScrollToCursor(v, 15);
        return 0;
    case ID_TRANSPORT_STEP_FORWARD:
        TrackView_PlaceCursor(v, Extent(t), TVSEL_JUMP);
        TrackView_ScrollToCursor(v, 15);
        return 0;
    case 31009:   // Play Looped
        // Looping is switched on if needed and never off, so repeating the command keeps it
        // looping. Playback is started only if this view is not already following it.
        if (!(v->state & TVS_LOOP))
            (void)TrackView_ToggleLoop(v);
        if (!TrackView_IsFollowingPlayback(v))
            (void)Trimmer_Play(t, 0);
        return 0;
    case ID_TRANSPORT_LOOP_PLAYBACK:
        (void)TrackView_ToggleLoop(v);
        return 0;
    case ID_TOOLS_VIDEO_OPEN_IN_IMAGE_EDITOR:
    case ID_TRIMMER_OPEN_IN_IMAGE_EDITOR:
        if (!t->media)
            return 0;
        if (t->media->dwFlags & MEDIAF_OFFLINE)
            Message(IDS_TRIMMER_IMAGEOFFLINE);
        else if (!Trimmer_VideoRow(t))
            Message(IDS_TRIMMER_NOVIDEO);
        else
            (void)WindowHook_OpenInImageEditor(t->media->szPath);
        return 0;
    case ID_TIMELINE_ZOOM_SELECTION:
        (void)TrackView_ZoomToSelection(v);
        return 0;
    case ID_TRIMMER_COPY: {
        int64_t start = 0, length = 0;
        TrackView_GetSelectionRange(v, &start, &length);
        (void)Trimmer_CopyToClipboard(t, start, length);
        return 0;
    }
    case ID_OPTIONS_PREFERENCES:
        if (HWND frame = Frame())
            SendMessageW(frame, WM_COMMAND, ID_OPTIONS_PREFERENCES, 0);
        return 0;
    case ID_INSERT_MARKER:
    case ID_TRIMMER_INSERT_MARKER:
        (void)MarkerBar_Command(v, ID_INSERT_MARKER, nullptr);
        return 0;
    case ID_INSERT_REGION:
    case ID_TRIMMER_INSERT_REGION:
        (void)MarkerBar_Command(v, ID_INSERT_REGION, nullptr);
        return 0;
    case ID_TRACKVIEW_SELECT_LOOP:
        TrackView_SetSelectionEx(v, v->loopStart, v->loopLength, TVSEL_JUMP);
        return 0;
    case ID_TRIMMER_SUBCLIPS_FOR_REGIONS:
        if (t->media && !(t->media->dwFlags & MEDIAF_OFFLINE))
            for (int32_t i = 0; i < t->regions->nCount; ++i) {
                const _nkmarker* r = static_cast<_nkmarker**>(t->regions->pItems)[i];
                if (r->wFlags & 0x4)
                    (void)Trimmer_CreateSubclip(g_CurrentProject, t->media, r->nPosition, r->nLength, false);
            }
        return 0;
    case ID_TRIMMER_SELECT_VIDEO_AND_AUDIO:
    case ID_TRIMMER_SELECT_VIDEO_ONLY:
    case ID_TRIMMER_SELECT_AUDIO_ONLY:
        // The distance from the first id is the mode, which needs the three ids to be consecutive.
        Trimmer_ApplySelectMode(t, id - ID_TRIMMER_SELECT_VIDEO_AND_AUDIO);
        TrackView_InvalidateParts(v, TVPART_MARKERBARS);
        return 0;
    case ID_TRIMMER_AUTOSAVE_MARKERS:
        g_Prefs.saveTrimmerMarkers = g_Prefs.saveTrimmerMarkers ? 0 : 1;
        return 0;
    case ID_TRIMMER_SYNC_FROM_CURSOR:
    case ID_TRIMMER_SYNC_UP_TO_CURSOR:
        if (t->rowCount && g_MainTrackView) {
            // The timeline's selection may have been made backwards and then has a negative
            // length, so its size is taken. The sign is then chosen here: a length of 5 with the
            // cursor at 20 selects 20 to 25, or 15 to 20 for the up-to command.
            const int64_t length = std::llabs(g_MainTrackView->selectionLength);
            TrackView_SetSelectionEx(v, v->cursor, id == ID_TRIMMER_SYNC_FROM_CURSOR ? length : -length, TVSEL_JUMP);
        }
        return 0;
    case ID_TRIMMER_ADD_FROM_CURSOR:
    case ID_TRIMMER_ADD_UP_TO_CURSOR:
        (void)Trimmer_AddToProjectAtCursor(t, id == ID_TRIMMER_ADD_FROM_CURSOR);
        return 0;
    case ID_TRIMMER_SELECT_PARENT_MEDIA:
        if (t->media && (t->media->dwFlags & MEDIAF_SUBCLIP)) {
            tMEDIA* parent = nullptr;
            int64_t start = 0, length = 0;
            int32_t reversed = 0;
            if (NK_SUCCEEDED(Media_GetSubclipInfo(t->media, MediaPool_GetAppPool(), &parent, &start, &length, &reversed))
                && parent) {
                // A copy of the path, so that it stays valid whatever opening the parent does to
                // the media objects. The subclip's range is selected only once the parent is open.
                const std::wstring path = parent->szPath;
                if (NK_SUCCEEDED(Trimmer_OpenPath(path.c_str(), 0, 0, 0)))
                    TrackView_SetSelectionEx(v, start, length, TVSEL_JUMP);
            }
        }
        return 0;
    case ID_TRIMMER_OPEN_IN_AUDIO_EDITOR: {
        if (!t->media)
            return 0;
        if (t->media->dwFlags & MEDIAF_OFFLINE) {
            Message(IDS_TRIMMER_AUDIOOFFLINE);
            return 0;
        }
        if (!Trimmer_AudioRow(t)) {
            Message(IDS_TRIMMER_NOAUDIO);
            return 0;
        }
        int64_t start = 0, length = 0;
        TrackView_GetSelectionRange(v, &start, &length);
        std::wstring path = t->media->szPath;
        if (t->media->dwFlags & MEDIAF_SUBCLIP) {
            tMEDIA* parent = nullptr;
            int64_t s = 0, l = 0;
            int32_t reversed = 0;
            if (NK_SUCCEEDED(Media_GetSubclipInfo(t->media, MediaPool_GetAppPool(), &parent, &s, &l, &reversed)) && parent) {
                path = parent->szPath;
                // The editor opens the parent file, so the selection moves to parent time. For a
                // subclip at 100 of length 50, a selection at 10 of length 5 starts at 110, or at
                // 150 - 10 - 1 - 5 = 134 when reversed. The length does not change.
                start = reversed ? s + l - start - 1 - length : s + start;
            }
        }
        const uint32_t rate = t->audioFormat.nSamplesPerSec;
        // Times become sample positions at the audio's rate. A rate of 0 cannot be converted and
        // gives position 0, and without a selection or a rate the count is passed as -1.
        const int64_t first = start && rate ? Time_ToSampleCount(start, rate) : 0;
        const int64_t count = length > 0 && rate ? Time_ToSampleCount(length, rate) : -1;
        (void)WindowHook_OpenInAudioEditor(path.c_str(), first, count, 0);
        return 0;
    }
    case ID_TRIMMER_SAVE_MARKERS:
        (void)Trimmer_SaveMarkers(t, true, TrimmerHistory_Current(t));
        return 0;
    case ID_TRIMMER_PROPERTIES:
        if (t->media)
            (void)MediaProperties_Show(t->viewWindow, t->media, 1);
        return 0;
    case ID_TRIMMER_HISTORY_CLEAR:
        TrimmerHistory_Remove(t, false);
        return 0;
    case ID_TRIMMER_HISTORY_DELETE:
        TrimmerHistory_Remove(t, true);
        return 0;
    case ID_TRIMMER_HISTORY_SORT_DESCENDING:
    case ID_TRIMMER_HISTORY_SORT_ASCENDING:
        TrimmerHistory_Sort(t, id == ID_TRIMMER_HISTORY_SORT_DESCENDING);
        return 0;
    case ID_TRIMMER_VIDEO_HEIGHT_LARGER:
    case ID_TRIMMER_EQUAL_HEIGHT:
    case ID_TRIMMER_AUDIO_HEIGHT_LARGER:
        if (t->rowCount == 2) {
            Trimmer_SetRelativeHeights(t, id - ID_TRIMMER_VIDEO_HEIGHT_LARGER);
            TrackView_InvalidateParts(v, TVPART_ALL);
        }
        return 0;
    case ID_TRIMMER_CREATE_SUBCLIP:
        if (CanCreateSubclip(t)) {
            // The range is the view's loop region and not its selection. If there is none, the
            // whole media becomes the subclip.
            int64_t start = v->loopStart, length = v->loopLength;
            if (length <= 0)
                start = 0, length = Trimmer_MediaLength(t);
            (void)Trimmer_CreateSubclip(g_CurrentProject, t->media, start, length, true);
        }
        return 0;
    case ID_TRACKVIEW_REFRESH:
    case ID_VIEW_REBUILD_AUDIO_PEAKS:
        // Both commands share the steps below. Discarding the peaks first makes
        // Media_BuildMissingPeaks create them all again, while a plain refresh fills in only what
        // is missing.
        if (id == ID_VIEW_REBUILD_AUDIO_PEAKS && t->media)
            Media_DiscardPeaks(t->media);
        // Must come before the next line, which limits the cursor to the extent set here. That
        // line also collapses the selection to length 0.
        TrackView_SetTimeExtent(v, t->rowCount ? Trimmer_MediaLength(t) : kTwoSeconds);
        TrackView_SetSelectionEx(v, std::clamp<int64_t>(v->cursor, 0, Extent(t)), 0, 0);
        if (t->media)
            Media_BuildMissingPeaks(t->media);
        TrackView_InvalidateParts(v, TVPART_ALL);
        return 0;
    default:
        // Handing back the id tells Trimmer_Command that nothing was done, so it does not note the
        // command.
        return id;
    }
}

} // namespace
