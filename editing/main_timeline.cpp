// The main timeline: the track view of the current project in the frame's "Tracks" tool window, the
// project it is bound to, its panes (the track area with its tools), the owner and transport tables
// and the dock operations. The track list pane is in main_timeline_headers.cpp, the row heights and
// the repaint for each change the main loop hands it in main_timeline_refresh.cpp.
#include "editing/editing.h"
#include "editing/envelope_text.h"
#include "editing/main_timeline_internal.h"

#include "editing/fx_drop.h"
#include "editing/marker_bar.h"
#include "editing/track_commands.h"
#include "framework/keymap.h"
#include "editing/timeline_edits.h"
#include "editing/event_menu.h"
#include "model/project_lock.h"
#include "media/media.h"
#include "tracks/bus_rows.h"
#include "tracks/header_layout.h"
#include "tracks/header_sliders.h"
#include "tracks/tracks.h"

#include "include/event.h"
#include "include/prefs.h"
#include "audio/record/recorder.h"
#include "editing/snap.h"
#include "transport/transport.h"
#include "model/app_state.h"
#include "model/project.h"
#include "model/track.h"
#include "nkhelp.h"
#include "resources/frame_res.h"
#include "editing/media_drop.h"
#include "editing/tools.h"
#include "timeline/displaylist.h"
#include "timeline/time_ruler.h"
#include "timeline/timeline.h"
#include "timeline/time_boxes.h"
#include "timeline/window_hooks.h"

tMAINTIMELINE* g_MainTimeline;

namespace {

tTRACKVIEW* ViewOf(tDOCKITEM* item)
{
    return g_MainTimeline && g_MainTimeline->item == item ? &g_MainTimeline->view : nullptr;
}

} // namespace

tNKLIST* MainTimeline_TracksOf(tTRACKVIEW* view)
{
    return view->project ? Project_GetTracks(view->project) : nullptr;
}

void MainTimeline_FormatTime(int64_t t, wchar_t* text, int capacity, bool fine)
{
    if (t < 0)
        t = 0;
    const int64_t ms = t / 10000;
    const int64_t minutes = ms / 60000, seconds = (ms / 1000) % 60, rest = ms % 1000;
    if (fine)
        swprintf(text, capacity, L"%lld:%02lld.%03lld", (long long)minutes, (long long)seconds, (long long)rest);
    else
        swprintf(text, capacity, L"%lld:%02lld", (long long)minutes, (long long)seconds);
}

// A view still bound to a project that is no longer current rebinds before it reads it.
void MainTimeline_EnsureBound(tTRACKVIEW* view)
{
    if (g_MainTimeline && view == &g_MainTimeline->view && view->project != g_CurrentProject)
        TrackView_BindProject(view, g_CurrentProject);
}

// ---- The track area with its tools ----

namespace {

int AreaInit(tTRACKVIEW* view, tTVPANE*, int teardown)
{
    if (!teardown) {
        if (g_Prefs.mainLoopMode)
            view->state |= TVS_LOOP;
        view->dropMode = g_Prefs.defaultExplorerDragMode;
        if (!view->selectedEvents
            && NkList_CreateExZ(&view->selectedEvents, sizeof(tEVENT*), 16, 16, 0, 0, nullptr, nullptr) < 0)
            return 0;
        return 1;
    }
    NkList_Destroy(view->selectedEvents);
    view->selectedEvents = nullptr;
    Tools_Release(view);
    TrackView_FreeDisplayList(view);
    TrackView_FreeTrackRows(view);
    g_Prefs.mainLoopMode = (view->state & TVS_LOOP) ? 1 : 0;
    return 1;
}

void AreaLayout(tTRACKVIEW* view, tTVPANE* pane, RECT* remaining)
{
    pane->rect = *remaining;
    pane->width = remaining->right - remaining->left;
    pane->height = remaining->bottom - remaining->top;
    const tTVPANE* vbar = view->panes[TVP_VSCROLL];
    const tTVPANE* hbar = view->panes[TVP_HSCROLL];
    view->scrollRect = {remaining->left, 0, vbar && vbar->height > 0 ? vbar->rect.left : remaining->right,
                        hbar && hbar->height > 0 ? hbar->rect.top : remaining->bottom};
    view->clientRect = {0, remaining->top, remaining->right, remaining->bottom};
}

void AreaPaint(tTRACKVIEW* view, tTVPANE* pane, HDC dc, const RECT* clip)
{
    MainTimeline_EnsureBound(view);
    TrackView_PaintTrackArea(view, pane, dc, clip);
}

// The help of a point of the track area: its own topic for the parts that have one, else the
// pop-up help of the part.
int AreaContextHelp(tTRACKVIEW* view, tTVPANE*, int x, int y)
{
    const uint32_t part = TrackView_HitTestPoint(view, x, y) & 0xffff;
    const HWND owner = view->ownerFrame && *static_cast<HWND*>(view->ownerFrame) ? *static_cast<HWND*>(view->ownerFrame)
                                                                                 : view->hwnd;
    int32_t topic = 0;
    switch (part & HITCLASS_MASK) {
    case HITCLASS_TRACKENV: topic = (part & 0xff) == 1 ? 37210 : 37200; break;
    case HITCLASS_KEYFRAMES: topic = 37210; break;
    case HITCLASS_FADE: topic = 37250; break;
    default:
        topic = part == HIT_SNAPOFFSET ? 37300 : part == HIT_FXBUTTON ? 37310 : part == HIT_PANBUTTON ? 37320
              : part == HIT_GENBUTTON  ? 37330 : 0;
        break;
    }
    if (topic)
        return NkHelp_ContextHelp(NKHELP_WINHELP, owner, topic, HELP_CONTEXTPOPUP, nullptr);
    static const tNKHELPID kParts[] = {{HIT_TRACK, 37050}, {HIT_LEFTEDGE, 37100}, {HIT_RIGHTEDGE, 37100},
                                       {HIT_BODY, 37100},  {HIT_LOCKED, 37100},   {0, 0}};
    return NkHelp_ContextPopupHelp(nullptr, owner, 37000, (int32_t)part, kParts, 0);
}

// The tools: the others differ from the Normal tool in the mouse, cursor and activate slots.
const tTVPANEHANDLERS kNormalTool = {AreaInit,          AreaLayout, TrackArea_HitTest, NormalTool_Mouse, AreaPaint,
                                     NormalTool_Cursor, nullptr,    TrackView_TrackAreaMessage, AreaContextHelp};
const tTVPANEHANDLERS kEnvelopeTool = {AreaInit,           AreaLayout,            TrackArea_HitTest, EnvelopeTool_Mouse,
                                       AreaPaint,          EnvelopeTool_Cursor,   EnvelopeTool_Activate,
                                       TrackView_TrackAreaMessage, AreaContextHelp};
const tTVPANEHANDLERS kSelectionTool = {AreaInit,             AreaLayout, TrackArea_HitTest, SelectionTool_Mouse,
                                        AreaPaint,            SelectionTool_Cursor, nullptr, TrackView_TrackAreaMessage,
                                        AreaContextHelp};
const tTVPANEHANDLERS kZoomTool = {AreaInit,        AreaLayout,        TrackArea_HitTest, ZoomTool_Mouse, AreaPaint,
                                   ZoomTool_Cursor, ZoomTool_Activate, TrackView_TrackAreaMessage, AreaContextHelp};
const tTVPANEHANDLERS kMarkerTool = {AreaInit,          AreaLayout,          TrackArea_HitTest, MarkerTool_Mouse,
                                     AreaPaint,         NormalTool_Cursor,   MarkerTool_Activate,
                                     TrackView_TrackAreaMessage, AreaContextHelp};

void OwnerCursorMoved(tTRACKVIEW* view, uint32_t)
{
    TrackView_InvalidateParts(view, TVPART_NOTRACKAREA | TVPART_TRACKLIST);
}

void OwnerSelectionChanged(tTRACKVIEW*, uint32_t)
{
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
}

void OwnerTimeToText(tTRACKVIEW*, int64_t time, wchar_t* text)
{
    MainTimeline_FormatTime(time, text, 32, true);
}

LRESULT OwnerCommand(tTRACKVIEW* view, WPARAM wParam, LPARAM lParam)
{
    return TrackView_OnCommand(view, wParam, lParam);
}

// Edit messages act on envelope points while the Envelope tool is current, else on events.
LRESULT OwnerEdit(tTRACKVIEW* view, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return TrackView_EditMessage(view, msg, wParam, lParam);
}

// F1 over the view: the pane under the point answers with its help, when it has any.
LRESULT MainTimeline_OnHelp(tTRACKVIEW* view, UINT, WPARAM, LPARAM lParam)
{
    POINT pt;
    tTVPANE* pane = TrackView_HelpPane(view, reinterpret_cast<const HELPINFO*>(lParam), &pt);
    return pane && pane->handlers && pane->handlers->contextHelp ? pane->handlers->contextHelp(view, pane, pt.x, pt.y)
                                                                 : 0;
}

// The keyboard moving onto a minimised track list opens it.
bool s_FocusSwitched;

void OwnerFocus(tTRACKVIEW* view, int index, int kind)
{
    if (kind == 1) {
        s_FocusSwitched = index != view->focusPane;
    } else if (kind == 2) {
        if (s_FocusSwitched && view->hwnd && GetFocus() == view->hwnd && view->focusPane == TVP_TRACKLIST
            && g_Prefs.trackListMinimized)
            TrackList_ToggleMinimized(view);
        s_FocusSwitched = false;
    }
}

const tTVOWNERCALLBACKS kOwner = {
    MainTimeline_OnHelp, OwnerCommand, nullptr, nullptr, OwnerEdit, nullptr, nullptr, nullptr, nullptr, OwnerFocus,
    OwnerCursorMoved, OwnerSelectionChanged, OwnerTimeToText, nullptr, nullptr, MainTimeline_Zoom,
    MainTimeline_VerticalZoomStep, MainTimeline_VerticalRange, MainTimeline_VerticalZoomLevel,
};

// The main timeline's transport table: play, stop, seek and record through the transport front end,
// which moves the play line from the engine's position.

// The play range: to the selection's end or the default play end, and the loop region when looping.
struct tPLAYRANGE {
    int64_t start, end, loopStart, loopLength;
    int32_t loop;
};

tPLAYRANGE PlayRange(tTRACKVIEW* view)
{
    tPLAYRANGE r = {};
    r.end = Transport_GetDefaultPlayEnd(view->project);
    int64_t selStart = 0, selLength = 0;
    TrackView_GetSelectionRange(view, &selStart, &selLength);
    r.start = 0;
    if (selLength > 0) {
        r.start = selStart;
        r.end = selStart + selLength;
    }
    const bool loop = (view->state & TVS_LOOP) && view->loopLength > 0;
    r.loopStart = loop ? view->loopStart : -1;
    r.loopLength = loop ? view->loopLength : -1;
    r.loop = loop ? 1 : 0;
    return r;
}

void TransportSeek(tTRACKVIEW* view, int64_t position)
{
    if (!view->project || (view->state & TVS_SELDRAG))
        return;
    if (Transport_IsPlaying()) {
        const tPLAYRANGE r = PlayRange(view);
        int64_t start = position;
        if (position < 0)
            start = -1;   // keep playing from where it is
        else if (position == r.end)
            start = r.end - 20000000 >= r.start ? r.end - 20000000 : r.start;
        Transport_UpdatePlayRange(view->project, start, r.end, r.loopStart, r.loopLength, r.loop);
    } else if (position >= 0) {
        Transport_SetPosition(position);
    }
}

void TransportPlay(tTRACKVIEW* view, int mode)
{
    // A command can come before the change notice that binds a newly current project.
    MainTimeline_EnsureBound(view);
    if (!view->project)
        return;
    int64_t start = mode == 1 ? 0 : view->cursor;
    view->state = g_Prefs.smoothScrollTrackview ? view->state | TVS_SMOOTHFOLLOW : view->state & ~TVS_SMOOTHFOLLOW;
    const tPLAYRANGE r = PlayRange(view);
    if (start >= r.end)
        start = r.start;
    if (Transport_IsPlaying()) {
        TransportSeek(view, start);
        return;
    }
    // Mode 2 plays backwards from the cursor to the start.
    Transport_Play(view->project, start, r.end, r.loopStart, r.loopLength, r.loop, mode == 2 ? -1.0 : 1.0);
}

int TransportStop(tTRACKVIEW* view, int keep)
{
    if (!view->project)
        return 0;
    const bool recording = Transport_IsRecording();
    if (!recording && !Transport_IsPlaying())
        return 0;
    int64_t position;
    if (keep) {
        position = TrackView_QuantizeToFrames(view, Transport_GetPosEx(0));
        TrackView_PlaceCursor(view, position, 0);
    } else {
        position = TrackView_QuantizeToFrames(view, view->cursor);
        App_OrChanges(view->project->pChangeWord, 0x4000000);
    }
    if (recording)
        Transport_StopRecording(view->project, 1, 1, keep ? position : -1);
    else
        Transport_StopPlayback(view->project, position, -1);
    return 1;
}

void TransportJog(tTRACKVIEW* view, int forward)
{
    const int64_t step = view->visibleSpan / 10;
    const int64_t at = Transport_GetPosEx(0);
    TransportSeek(view, forward ? at + step : (at > step ? at - step : 0));
    view->state &= ~TVS_JOGPENDING;
}

int64_t TransportPosition(tTRACKVIEW*)
{
    return Transport_GetPosEx(0);
}

// Recording needs an armed audio track: with none armed, a new audio track is made and armed.
NKRESULT PrepareRecording(tTRACKVIEW* view)
{
    tPROJECT* project = view->project;
    tNKLIST* tracks = project->pTracks;
    for (int32_t i = 0; tracks && i < tracks->nCount; ++i) {
        tTRACK* t = static_cast<tTRACK**>(tracks->pItems)[i];
        if (t->nType == TRACKTYPE_AUDIO && (t->dwFlags & TRKF_ARMED) && Recorder_IsArmed(t))
            return NK_S_OK;
    }
    tTRACK* track = nullptr;
    NKRESULT hr = Track_Create(&track, project, TRACKTYPE_AUDIO, -1, nullptr);
    if (NK_FAILED(hr))
        return hr;
    hr = Recorder_ArmTrack(project, track);
    if (NK_FAILED(hr)) {
        // Nothing to record from: the new track goes again.
        Track_Remove(project, track, 1);
        Project_DestroyRemovedTracks(project);
    }
    App_OrChanges(&g_PendingChanges, CHG_MODIFIED);
    return hr;
}

void TransportRecord(tTRACKVIEW* view, int mode)
{
    MainTimeline_EnsureBound(view);
    if (!view->project)
        return;
    if (Transport_IsRecording()) {
        // A punched-in recording ends and playback goes on; any other recording stops.
        if (Transport_GetState() & TRANSPORT_PUNCHEDIN)
            Transport_PunchOut(view->project, -1);
        else
            Transport_StopRecording(view->project, 1, 1, -1);
        return;
    }
    int64_t start = mode == 1 ? 0 : view->cursor;
    if (Transport_IsPlaying() && g_Prefs.allowRecordPunchIn) {
        // Recording joins the playback: from here, or over the time selection when it lies ahead.
        NKRESULT hr = PrepareRecording(view);
        if (NK_FAILED(hr)) {
            Transport_ErrorBox(TRANSPORTCTX_RECORD, hr, nullptr);
            return;
        }
        Transport_StartRecMonitor(view->project, view);
        const tPLAYRANGE r = PlayRange(view);
        int64_t selStart = 0, selLength = 0;
        TrackView_GetSelectionRange(view, &selStart, &selLength);
        const bool range = selLength > 0 && selStart + selLength > Transport_GetPosEx(0);
        Transport_PunchIn(view->project, range ? selStart : -1, range ? selStart + selLength : -1, r.loopStart,
                          r.loopLength, r.loop);
        return;
    }
    if (Transport_IsPlaying()) {
        start = TrackView_QuantizeToFrames(view, Transport_GetPosEx(0));
        TrackView_PlaceCursor(view, start, 0);
        Transport_StopPlayback(view->project, start, -1);
    }
    tPLAYRANGE r = PlayRange(view);
    int64_t end = -1;
    int64_t selStart = 0, selLength = 0;
    TrackView_GetSelectionRange(view, &selStart, &selLength);
    if (selLength > 0) {
        start = selStart;
        end = selStart + selLength;
    }
    NKRESULT hr = PrepareRecording(view);
    if (NK_FAILED(hr)) {
        Transport_ErrorBox(TRANSPORTCTX_RECORD, hr, nullptr);
        return;
    }
    Transport_StartRecord(view->project, start, end, r.loopStart, r.loopLength, r.loop);
}

void TransportDisplayChanged(tTRACKVIEW* view, int entering)
{
    if (entering) {
        TrackList_SetRateDisplay(view, Transport_GetPlayRate());
        return;
    }
    view->state &= ~TVS_PLAYAUX;
    if (!Transport_IsPreviewPlaying())
        TrackList_SetRateDisplay(view, 0.0);
    if (view->afterPlayCursor >= 0) {
        const int64_t at = view->afterPlayCursor;
        view->afterPlayCursor = -1;
        TrackView_SetCursor(view, at, 0);
    }
}

const tTVTRANSPORTCALLBACKS kTransport = {TransportPlay, TransportStop,         TransportSeek,     TransportJog,
                                           nullptr,       TransportDisplayChanged, TransportPosition, TransportRecord};

void SetPanes(tTRACKVIEW* view)
{
    tTVPANE** p = view->panes;
    p[TVP_TRACKLIST]->handlers = &g_MainTimelineTrackList;
    p[TVP_TRACKLIST]->flags |= 0x8000000;
    p[TVP_HSCROLL]->handlers = &g_TrackViewHScrollBar;
    p[TVP_HSCROLL]->flags = (p[TVP_HSCROLL]->flags & ~0x4u) | 0x3;
    p[TVP_VSCROLL]->handlers = &g_TrackViewVScrollBar;
    p[TVP_VSCROLL]->flags |= 0x1200;
    p[TVP_BUSVSCROLL]->handlers = &g_TrackViewBusVScrollBar;
    p[TVP_BUSVSCROLL]->flags |= 0x80;
    p[TVP_BUSROWS]->handlers = &BusTrack_PaneHandlers;
    p[TVP_BUSROWS]->flags |= 0xB8000000;
    p[TVP_RULER]->handlers = &g_TimeRulerPane;
    p[TVP_MARKERBAR]->handlers = &g_MarkerBarPane;
    p[TVP_MARKERBAR]->flags |= 0x08000000;   // a press on an item gives it the keys
    p[TVP_MARKERBAR2]->handlers = &g_CommandBarPane;
    p[TVP_MARKERBAR3]->handlers = &g_CdBarPane;
    p[TVP_KEYFRAMEBAR]->handlers = &g_KeyframeBarPane;
    p[TVP_TIMEBOXES]->handlers = &g_TimeBoxPane;
    TimeBox_SetButtonLayout(view, 102);
    p[TVP_RULER]->flags |= 0xB0000000;
    p[TVP_TRACKAREA]->flags |= 0xF0000000;
    p[TVP_TRACKAREA]->tools[TVT_NORMAL] = &kNormalTool;
    p[TVP_TRACKAREA]->tools[TVT_ENVELOPE] = &kEnvelopeTool;
    p[TVP_TRACKAREA]->tools[TVT_SELECTION] = &kSelectionTool;
    p[TVP_TRACKAREA]->tools[TVT_ZOOM] = &kZoomTool;
    p[TVP_TRACKAREA]->tools[TVT_MARKER] = &kMarkerTool;
    p[TVP_TRACKAREA]->toolIndex = TVT_NORMAL;
    p[TVP_TRACKAREA]->handlers = &kNormalTool;
}

} // namespace

int TrackView_TrackAtYExtended(tTRACKVIEW* view, int y)
{
    tNKLIST* tracks = view ? MainTimeline_TracksOf(view) : nullptr;
    if (!tracks || tracks->nCount == 0)
        return -2;
    const RECT& area = view->panes[TVP_TRACKAREA]->rect;
    // Above the area: the track scrolled off above; below it: the one after the bottom row.
    if (y < area.top)
        return view->firstRow > 0 ? view->firstRow - 1 : -1;
    if (y > area.bottom) {
        const int at = TrackView_TrackAtY(view, area.bottom - 1);
        return at >= 0 && at + 1 < tracks->nCount ? at + 1 : -2;
    }
    return TrackView_TrackAtY(view, y);
}

void TrackView_PostCommandToFrame(tTRACKVIEW* view, int id)
{
    const HWND owner = view && view->ownerFrame ? *static_cast<HWND*>(view->ownerFrame) : nullptr;
    if (owner)
        PostMessageW(owner, WM_COMMAND, (WPARAM)(uint32_t)id, 0);
}

LRESULT TrackView_SendCommandToOwner(tTRACKVIEW* view, int id)
{
    const HWND owner = view && view->ownerFrame ? *static_cast<HWND*>(view->ownerFrame) : nullptr;
    return owner ? SendMessageW(owner, WM_COMMAND, (WPARAM)(uint32_t)id, 0) : 0;
}

// ---- Creation and the dock operations ----

int TrackView_InitMain(tDOCKITEM* item)
{
    if (!g_MainTimeline)
        return -1;
    tTRACKVIEW* view = &g_MainTimeline->view;
    g_MainTimeline->item = item;
    WindowHook_DockItemAddState(item, DOCKITEM_OWNKEYS);
    g_MainTimeline->frameWindow = WindowHook_FrameWindow();
    TrackView_Init(view, &g_MainTimeline->frameWindow);
    SetPanes(view);
    view->mainExt = &g_MainTimeline->ext;
    g_MainTimeline->ext.item = item;
    g_MainTimeline->ext.playRate = 1.0;
    g_MainTimeline->ext.colorCount = 8;
    g_MainTimeline->ext.focusCode = SLIDERSRC_PAN;
    view->project = nullptr;
    view->ownerCallbacks = &kOwner;
    view->transport = &kTransport;
    view->afterPlayCursor = -1;
    view->afterPlayAction = 0;
    view->rightMargin = 24;
    view->timeWidth = 1;
    view->verticalHeight = 1;
    view->bottomMargin = 0;
    TrackView_SetGridSpacing(view, g_Prefs.gridSpacing);
    if (!TrackView_InitPanes(view))
        return -1;
    return 0;
}

namespace {

LRESULT DockWndProc(tDOCKITEM* item, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tTRACKVIEW* view = ViewOf(item);
    HWND hwnd = WindowHook_DockItemWindow(item);
    if (!view)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    // A command, an edit or an input may come between a new current project and the change flush
    // that binds it.
    if (msg == WM_COMMAND || (msg >= WM_CUT && msg <= WM_UNDO) || (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) ||
        (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST))
        MainTimeline_EnsureBound(view);
    if (msg == WM_DESTROY) {
        TrackView_StopAutoScroll(view);
        TrackView_FreeBackBuffer(view);
        return 0;
    }
    return TrackView_DispatchToPanes(view, hwnd, msg, wParam, lParam);
}

// The first event of the video bus row gives up what its display holds.
void ReleaseRulerDisplay(tPROJECT* project)
{
    tTRACK* ruler = Project_GetVideoRulerTrack(project);
    tNKLIST* events = ruler ? ruler->pEvents : nullptr;
    tEVENT* first = events && events->nCount > 0 ? static_cast<tEVENT**>(events->pItems)[0] : nullptr;
    tEVENTDISPLAY* display = first ? (first->pDisplay ? first->pDisplay : &first->display) : nullptr;
    if (display && display->pfnRelease)
        display->pfnRelease(first, display);
}

void DockReparent(tDOCKITEM* item, HWND window)
{
    tTRACKVIEW* view = ViewOf(item);
    if (!view)
        return;
    if (!window) {
        TrackView_BindEnvelopeContext(view, 1);
        // The view binds to the current project lazily, so a project it still names may be gone:
        // only the current one is touched.
        if (view->project && view->project == g_CurrentProject)
            ReleaseRulerDisplay(view->project);
        if (view->hwnd) {
            KillTimer(view->hwnd, TVTIMER_SCRUB);
            KillTimer(view->hwnd, TVTIMER_DEFERKEY);
            KillTimer(view->hwnd, TVTIMER_REPEAT);
            KillTimer(view->hwnd, TVTIMER_TIP);
        }
        view->hwnd = nullptr;
        view->tooltip = nullptr;
        return;
    }
    if (view->tooltip && GetWindow(view->tooltip, GW_OWNER) == view->hwnd)
        SetWindowLongPtrW(view->tooltip, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(window));
    view->hwnd = window;
    TrackView_BindEnvelopeContext(view, 0);
}

NKRESULT DockCreate(tDOCKITEM* item, WINDOWPLACEMENT*, void*)
{
    return TrackView_InitMain(item) == 0 ? NK_S_OK : NK_E_FAIL;
}

void DockDestroy(tDOCKITEM* item)
{
    tTRACKVIEW* view = ViewOf(item);
    if (!view)
        return;
    TransportStop(view, 0);
    TrackView_BindEnvelopeContext(view, 1);
    TrackView_TeardownPanes(view);
    TrackView_FreeBackBuffer(view);
    if (g_MainTrackView == view)
        g_MainTrackView = nullptr;
    TrackView_UnregisterPlugInDrops();
    TimeBox_SetButtonLayout(view, 0);
    TrackList_FreePane(&g_MainTimeline->view);
    delete g_MainTimeline;
    g_MainTimeline = nullptr;
}

void DockMouseOver(tDOCKITEM* item, int x, int y)
{
    if (tTRACKVIEW* view = ViewOf(item))
        TrackView_HitTest(view, x, y);
}

void DockKeyCommand(tDOCKITEM* item, int command, uint32_t argument, LPARAM extra)
{
    if (tTRACKVIEW* view = ViewOf(item))
        TrackView_KeyDispatchCommand(view, command, (int)argument, extra);
}

LRESULT DockDrop(tDOCKITEM* item, void* list, int x, int y, int phase)
{
    tTRACKVIEW* view = ViewOf(item);
    return view ? TrackView_Drop(view, list, x, y, phase) : 32648;
}

const tDOCKITEMOPS kMainOps = {DockWndProc, DockReparent, DockCreate, DockDestroy,
                               DockMouseOver, DockDrop,   nullptr,    DockKeyCommand};

} // namespace

tDOCKITEM* TrackView_Create(tMAINFRAME*, uint32_t slot)
{
    if (g_MainTimeline)
        return nullptr;   // one main timeline
    g_MainTimeline = new (std::nothrow) tMAINTIMELINE();
    if (!g_MainTimeline)
        return nullptr;
    wchar_t title[64];
    WindowHook_LoadString(IDS_TRACKS_TITLE, title, 64);
    WINDOWPLACEMENT wp = {sizeof(wp)};
    wp.showCmd = SW_SHOWNA;
    wp.rcNormalPosition = {40, 20, 440, 320};
    tDOCKITEM* item = WindowHook_DockItemCreate(0x302, nullptr, &kMainOps, title, &wp, slot, 0, 0, nullptr);
    if (!item) {
        TrackList_FreePane(&g_MainTimeline->view);
        delete g_MainTimeline;   // the create operation never ran, or destroy already freed it
        g_MainTimeline = nullptr;
        return nullptr;
    }
    g_MainTrackView = &g_MainTimeline->view;
    TrackView_RegisterPlugInDrops(g_MainTrackView);
    TrackView_BindProject(g_MainTrackView, g_CurrentProject);
    return item;
}

void TrackView_BindProject(tTRACKVIEW* view, tPROJECT* project)
{
    if (!view)
        return;
    if (view->transport == &kTransport && view->project != project)
        TransportStop(view, 0);
    // The selected events were the old project's, which may be gone already: the list only lets go.
    if (view->project != project && view->selectedEvents)
        (void)NkList_DeleteList(view->selectedEvents, 0, -1, 0);
    view->project = project;
    if (view->mainExt)
        view->mainExt->focusTrack = 0;
    view->hitCode = 0;
    if (project) {
        if (const tTIMEFORMAT* format = Project_GetTimeFormat(project))
            view->timeFormat = *format;
    }
    TrackView_SetGridSpacing(view, g_Prefs.gridSpacing);
    TrackView_ClearSelectionHistory(view);
    if (view->panes[TVP_TRACKAREA]->toolIndex == TVT_MARKER) {
        TrackView_SelectTool(view, TVT_NORMAL);
        App_OrChanges(&g_PendingChanges, CHG_GENERAL);
        TrackView_SetFocusPane(view, TVP_TRACKAREA);
    }
    // Both envelope targets start as none: the old project's owners mean nothing here.
    TrackView_BindEnvelopeContext(view, 0);
    view->state &= ~TVS_FIXEDROWS;
    view->firstRow = 0;
    view->verticalTop = 0;
    if (g_MainTimeline && &g_MainTimeline->view == view)
        g_MainTimeline->timelineLength = g_Prefs.minProjectDisplayLength > 0 ? g_Prefs.minProjectDisplayLength : 1200000000;
    // Every track is cut again, but for a project fresh from a read that cut its lists: there only
    // the tracks marked changed since (the length and the transport follow either way).
    if (project)
        Project_UpdateLength(project, (project->dwFreshEvents.load() & PRJFRESH_SEGMENTSBUILT) ? 0 : 1, 0);
    if (g_MainTimeline && &g_MainTimeline->view == view)
        TrackView_BuildMarkerTimes(view, &g_MainTimeline->markerTimes);
    MainTimeline_UpdateExtent(view);
    TrackView_PlaceCursor(view, 0, 0);
    TrackView_ScrollToCursor(view, 15);
    TrackView_ClearSelectionHistory(view);
    TrackList_ClampBusFocus(view, 1);
    // Envelopes read from a file take the shown kinds of the View menu.
    if (project && g_MainTimeline && &g_MainTimeline->view == view)
        TrackView_ApplyEnvelopeMasks(project);
    view->busRows.top = 0;
    view->busRows.firstRow = 0;
    TrackView_InvalidateParts(view, TVPART_ALL);
}

NKRESULT TrackView_ClampToProject(tTRACKVIEW* view, int rebuildPeaks)
{
    if (!view)
        return NK_S_FALSE;
    if (rebuildPeaks && view->project) {
        // Peaks are built again from the files, as the waveforms next ask for them.
        CProjectLock hold(view->project, 1);
        tMEDIAPOOL* pool = &view->project->mediaPool;
        if (pool->bTree)
            for (tMEDIAPOOLNODE* n = MediaPool_Begin(pool); n != MediaPool_End(pool); n = MediaPoolIter_Next(pool, n))
                Media_DiscardPeaks(n->pMedia);
    }
    if (rebuildPeaks)
        App_OrChanges(&g_PendingChanges, 0x40);
    if (g_MainTimeline && &g_MainTimeline->view == view)
        g_MainTimeline->timelineLength = g_Prefs.minProjectDisplayLength > 0 ? g_Prefs.minProjectDisplayLength : 1200000000;
    MainTimeline_UpdateExtent(view);
    TrackView_CommitEventSelection(view);
    const int64_t extent = TrackView_GetTimeExtent(view);
    int64_t start, length;
    TrackView_GetSelectionRange(view, &start, &length);
    int64_t end = start + length;
    start = start < 0 ? 0 : start > extent ? extent : start;
    end = end < 0 ? 0 : end > extent ? extent : end;
    TrackView_SetSelectionEx(view, start, end - start, 0);
    return NK_S_OK;
}

int64_t TrackView_GetTimelineLength(tTRACKVIEW* view)
{
    return g_MainTimeline && &g_MainTimeline->view == view ? g_MainTimeline->timelineLength : TrackView_GetTimeExtent(view);
}

NKRESULT TrackView_SetGridSpacing(tTRACKVIEW* view, int64_t spacing)
{
    if (!view)
        return NK_S_FALSE;
    view->gridSpacing = TrackView_GridSpacingOf(view, spacing);
    view->frameDuration = TrackView_FrameDuration(view);
    TrackView_InvalidateParts(view, TVPART_TRACKAREA);
    return NK_S_OK;
}

NKRESULT TrackView_ForwardCommand(int word, tTRACK* track)
{
    if (g_MainTrackView)
        MainTimeline_EnsureBound(g_MainTrackView);
    // Every command the frame passes on is the timeline's; one it does not take found nothing to act
    // on (no event, track or selection), which the menus grey: it does nothing.
    if (!g_MainTrackView || !TrackView_RouteCommand(g_MainTrackView, (WPARAM)(uint32_t)word, reinterpret_cast<LPARAM>(track)))
        return NK_S_FALSE;
    KeyMap_NoteCommand(LOWORD(word), KEYCMD_TIMELINE);
    return NK_S_OK;
}
