// The track list pane of the main timeline: its width and minimised state, Minimize All Tracks, and
// the header buttons that the frame's commands and the timeline's keys press.
#include "tracks/tracks.h"

#include <algorithm>
#include <vector>

#include "editing/main_timeline.h"
#include "include/prefs.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/project.h"
#include "model/track.h"
#include "motion/motion.h"
#include "nklist.h"
#include "plugins/fxchain/fx_chain.h"
#include "plugins/videofx/video_fx_wnd.h"
#include "timeline/displaylist.h"
#include "timeline/trackview.h"
#include "tracks/keyframes/keyframe_source.h"
#include "tracks/surround_pan.h"

namespace {

const int kMinimisedWidth = 3;
const int kLeastOpenWidth = 12;
const int kMostWidth = 16384;
const int kRestoredHeight = 48;

tNKLIST* TracksOf(tTRACKVIEW* view)
{
    return view && view->project ? Project_GetTracks(view->project) : nullptr;
}

// The header's rectangle in the view, empty when the row is not laid out.
RECT HeaderRect(tTRACKVIEW* view, const tTRACK* track)
{
    const tTVPANE* pane = view->panes[TVP_TRACKLIST];
    const tTRACKROW* row = pane ? TrackView_GetTrackRow(view, track->nListIndex) : nullptr;
    if (!row || row->fullBottom <= row->top)
        return RECT{};
    return RECT{pane->rect.left, row->top, pane->rect.right, row->fullBottom};
}

RECT ToScreen(tTRACKVIEW* view, RECT r)
{
    if (view->hwnd)
        MapWindowPoints(view->hwnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

} // namespace

// ---- Width ----

int TrackList_GetPaneWidth(tTRACKVIEW* view)
{
    if (!view || !view->mainExt)
        return TRACKLIST_DEFAULT_WIDTH;
    // A new view opens as the last one was left: minimised, or at the remembered width.
    if (view->mainExt->listWidth <= 0)
        view->mainExt->listWidth = g_Prefs.trackListMinimized      ? kMinimisedWidth
                                   : g_Prefs.trackListWidth > kMinimisedWidth ? std::min(g_Prefs.trackListWidth, kMostWidth)
                                                                              : TRACKLIST_DEFAULT_WIDTH;
    return view->mainExt->listWidth;
}

void TrackList_SetPaneWidth(tTRACKVIEW* view, int width, int dragging)
{
    if (!view || !view->mainExt)
        return;
    width = width < kLeastOpenWidth ? kMinimisedWidth : std::min(width, kMostWidth);
    view->mainExt->listWidth = width;
    if (!dragging) {
        if (width > kMinimisedWidth) {
            g_Prefs.trackListWidth = width;
            g_Prefs.trackListMinimized = 0;
        } else {
            g_Prefs.trackListMinimized = 1;
        }
    }
    TrackView_Relayout(view);
    TrackView_InvalidateParts(view, TVPART_TIMEBOXES | TVPART_TRACKLIST);
}

NKRESULT TrackList_SetMinimized(tTRACKVIEW* view, int on)
{
    if (!view || !view->mainExt)
        return NK_E_INVALIDARG;
    const uint32_t want = on ? 1u : 0u;
    const int now = TrackList_GetPaneWidth(view);
    if (g_Prefs.trackListMinimized == want && (now == kMinimisedWidth) == (want != 0))
        return NK_S_FALSE;
    // The open width is remembered when the list closes, so that it opens to the width it had.
    if (want && now > kMinimisedWidth)
        g_Prefs.trackListWidth = now;
    g_Prefs.trackListMinimized = want;
    const int open = g_Prefs.trackListWidth > kMinimisedWidth ? g_Prefs.trackListWidth : TRACKLIST_DEFAULT_WIDTH;
    TrackList_SetPaneWidth(view, want ? kMinimisedWidth : open, 0);
    // A closed list cannot hold the keyboard: the track area takes it.
    if (want && view->hwnd && GetFocus() == view->hwnd && view->focusPane != TVP_TRACKAREA)
        TrackView_SetFocusPane(view, TVP_TRACKAREA);
    return NK_S_OK;
}

NKRESULT TrackList_ToggleMinimized(tTRACKVIEW* view)
{
    if (!view || !view->mainExt)
        return NK_E_INVALIDARG;
    return TrackList_SetMinimized(view, TrackList_GetPaneWidth(view) == kMinimisedWidth ? 0 : 1);
}

// ---- The height ladder ----

int TrackList_HeightZoomLadder(int full, int which, int height)
{
    // From the full height down: a, 3a/4, a/i while i <= a/64 - 1, then round steps of 32 or 16
    // from the last of those, then by 16 down to 65 and by 8 while above 24.
    std::vector<int> ladder;
    for (int i = 0; full > 0 && i <= full / 64 - 1; ++i)
        ladder.push_back(i == 0 ? full : i == 1 ? full * 3 / 4 : full / i);
    const int h = ladder.empty() ? 0 : ladder.back();
    auto floorDiv = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    for (int x = h - 16 > 64 ? floorDiv(h - 16, 32) * 32 : floorDiv(h - 8, 16) * 16; x > 24; x -= x >= 65 ? 16 : 8)
        ladder.push_back(x);
    if (which == 1) {
        int above = full;
        for (int v : ladder)
            if (v > height)
                above = v;
        return above;
    }
    for (size_t i = 0; i < ladder.size(); ++i)
        if (ladder[i] < height)
            return which == 2 ? (int)i + 2 : ladder[i];
    if (which == 2)
        return (int)ladder.size() + 1;
    return ladder.empty() ? height : ladder.back();
}

int TrackList_HeightStep(int visible, int direction, int height)
{
    return visible <= 0 ? height : TrackList_HeightZoomLadder(visible, direction ? 1 : 0, height);
}

// ---- Minimize All Tracks ----

bool TrackList_AreAllTracksMinimized(tTRACKVIEW* view)
{
    if (!view || !view->mainExt || !(view->mainExt->listFlags & TLX_ALLMINIMISED))
        return false;
    tNKLIST* tracks = TracksOf(view);
    for (int i = 0; tracks && i < tracks->nCount; ++i) {
        const tTRACK* t = static_cast<tTRACK**>(tracks->pItems)[i];
        if (!(t->dwFlags & (TRKF_HIDDEN | TRKF_MINIMISED)))
            return false;
    }
    return true;
}

NKRESULT TrackList_MinimizeAllTracks(tTRACKVIEW* view, int toggle)
{
    if (!view || !view->mainExt)
        return NK_E_INVALIDARG;
    uint32_t& flags = view->mainExt->listFlags;
    // A track given its height again since the last Minimize All makes the toggle minimise again.
    if (toggle && (flags & TLX_ALLMINIMISED) && !TrackList_AreAllTracksMinimized(view))
        flags &= ~TLX_ALLMINIMISED;
    flags = toggle ? flags ^ TLX_ALLMINIMISED : flags & ~TLX_ALLMINIMISED;
    const bool minimise = (flags & TLX_ALLMINIMISED) != 0;
    tNKLIST* tracks = TracksOf(view);
    for (int i = 0; tracks && i < tracks->nCount; ++i) {
        tTRACK* t = static_cast<tTRACK**>(tracks->pItems)[i];
        Track_SetFlags(t, minimise ? TRKF_MINIMISED : 0u, TRKF_MINIMISED);
        if (!toggle)
            t->nHeight = kRestoredHeight;
    }
    TrackList_RowHeightsChanged(view, 1);
    return NK_S_OK;
}

// ---- Header buttons ----

bool TrackList_TrackButtonCommand(int button, int* command, int* flags)
{
    static const struct {
        int button, command, flags;
    } kButtons[] = {
        {1, TLCMD_FX, 0}, {2, TLCMD_FX, 1}, {3, TLCMD_SURROUNDPANNER, 0}, {4, TLCMD_TRACKMOTION, 0},
    };
    for (const auto& b : kButtons)
        if (b.button == button) {
            *command = b.command;
            *flags = b.flags;
            return true;
        }
    return false;
}

NKRESULT TrackList_HeaderButtonCommand(tTRACKVIEW* view, tTRACK* track, int command, int flags)
{
    if (!view || !track)
        return NK_S_FALSE;
    const RECT header = HeaderRect(view, track);
    if (track->nType == TRACKTYPE_AUDIO) {
        if (command == TLCMD_FX) {
            const RECT from = ToScreen(view, header);
            const int32_t anchor[2] = {30, 17};   // the number box the window's title lines up with
            const NKRESULT hr = FxChainTarget_OpenTrack(view, track, &from, anchor, flags != 0, 1, 0, -1);
            if (view->project)
                Project_OrChanges(view->project, 0x800000);
            return hr;
        }
        if (command == TLCMD_SURROUNDPANNER)
            return TrackList_OpenSurroundPanner(view, track);
        return NK_S_FALSE;
    }
    if (track->nType == TRACKTYPE_VIDEO) {
        const RECT from = ToScreen(view, header);
        if (command == TLCMD_FX) {
            tKEYFRAMESOURCE target = {};
            target.kind = 2;
            target.owner = track;
            target.index = -1;
            return VideoFxWnd_OpenSource(&target, flags != 0, &from) ? NK_S_OK : NK_S_FALSE;
        }
        if (command == TLCMD_TRACKMOTION)
            return TrackMotionWnd_Show(2, track, -1, &from);
    }
    return NK_S_FALSE;
}

NKRESULT TrackList_PressTrackButton(tTRACKVIEW* view, tTRACK* track, int button, int)
{
    int command = 0, flags = 0;
    if (!TrackList_TrackButtonCommand(button, &command, &flags))
        return NK_S_FALSE;
    return TrackList_HeaderButtonCommand(view, track, command, flags);
}
