// The main timeline: the track view of the current project in the frame's "Tracks" tool window, its
// panes (track headers, time ruler, scroll bars, the track area with its tools), the project it is
// bound to and how it repaints for each change the main loop hands it.
#include "editing/editing.h"
#include "editing/envelope_text.h"
#include "editing/main_timeline.h"

#include "editing/fx_drop.h"
#include "editing/marker_bar.h"
#include "editing/track_commands.h"
#include "framework/keymap.h"
#include "framework/skin.h"
#include "editing/timeline_edits.h"
#include "editing/event_menu.h"
#include "model/envelope_set.h"
#include "model/keyframe_lanes.h"
#include "model/project_lock.h"
#include "media/media.h"
#include "model/param_set.h"
#include "tracks/bus_rows.h"
#include "tracks/fx_button.h"
#include "tracks/header_colors.h"
#include "tracks/header_commands.h"
#include "tracks/header_layout.h"
#include "tracks/header_paint.h"
#include "tracks/header_pictures.h"
#include "tracks/track_selection.h"
#include "tracks/header_menus.h"
#include "tracks/composite_modes.h"
#include "tracks/header_faders.h"
#include "tracks/header_sliders.h"
#include "tracks/tracks.h"
#include "tracks/keyframe_rows.h"
#include "tracks/keyframes/keyframe_strip.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>
#include <windowsx.h>

#include <algorithm>
#include <new>
#include <vector>

#include "include/event.h"
#include "include/prefs.h"
#include "include/track.h"
#include "audio/record/recorder.h"
#include "editing/snap.h"
#include "transport/transport.h"
#include "model/app_state.h"
#include "model/project.h"
#include "model/track.h"
#include "model/track_switches.h"
#include "model/track_compute.h"
#include "model/track_fx.h"
#include "persist/project_props.h"
#include "nkengine.h"
#include "nkhelp.h"
#include "nkkernel.h"
#include "nklist.h"
#include "nktime.h"
#include "resources/command_ids.h"
#include "resources/editing_res.h"
#include "resources/frame_res.h"
#include "editing/media_drop.h"
#include "editing/tools.h"
#include "timeline/displaylist.h"
#include "timeline/time_ruler.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "timeline/time_boxes.h"
#include "timeline/window_hooks.h"
#include "tracks/record_input.h"
#include "tracks/surround_pan.h"
#include "mixer/mixer.h"
#include "model/bus_routing.h"
#include "model/bus_track_row.h"
#include "video/video_engine.h"

namespace {


struct tMAINTIMELINE {
    tTRACKVIEW   view;
    tMAINVIEWEXT ext;
    tDOCKITEM*   item;
    int64_t      timelineLength;
    HWND         frameWindow;    // what WM_MENUSELECT and WM_ENTERIDLE go on to
    std::vector<int64_t> markerTimes;   // what the view's marker snapping reads
};

tMAINTIMELINE* s_Main;

// The project change bit of marker and region edits.
const uint32_t kMarkersChanged = 0x100;

tTRACKVIEW* ViewOf(tDOCKITEM* item)
{
    return s_Main && s_Main->item == item ? &s_Main->view : nullptr;
}

tNKLIST* TracksOf(tTRACKVIEW* view)
{
    return view->project ? Project_GetTracks(view->project) : nullptr;
}

void FillSolid(HDC dc, const RECT& r, COLORREF color)
{
    SetBkColor(dc, color);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

void FormatTime(int64_t t, wchar_t* text, int capacity, bool fine)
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
void EnsureBound(tTRACKVIEW* view)
{
    if (s_Main && view == &s_Main->view && view->project != g_CurrentProject)
        TrackView_BindProject(view, g_CurrentProject);
}

// ---- The track list pane (the headers are laid out, hit and painted in tracks/) ----

// The header sliders: volume and the chosen second source (the pan or a send) of an audio track,
// level and fade of a video track.

int32_t SliderSource(tTRACKVIEW* view, const tTRACK* track, int index)
{
    if (track->nType == TRACKTYPE_VIDEO)
        return index == 0 ? SLIDERSRC_LEVEL : SLIDERSRC_FADE;
    return index == 0 ? SLIDERSRC_VOLUME : TrackList_GetAudioSliderSource(view);
}

// The one slider gesture of the headers.
struct tHEADERDRAG {
    tTRACK* track;
    int32_t source;
    int32_t before;
    RECT    rect;
} s_HeaderDrag;

void ListLayout(tTRACKVIEW* view, tTVPANE* pane, RECT* remaining)
{
    pane->rect.left = remaining->left;
    pane->rect.top = remaining->top;
    const int w = remaining->right - remaining->left;
    const int wanted = TrackList_GetPaneWidth(view);
    pane->width = w < wanted ? (w > 0 ? w : 0) : wanted;
    pane->height = remaining->bottom - remaining->top;
    remaining->left += pane->width;
}

// The names of a track's expanded keyframe lanes, beside them.
void DrawLaneNames(HDC dc, tTRACKVIEW* view, tTRACK* track, const RECT& header)
{
    if (!(track->dwFlags & TRKF_KEYFRAMELANES) || (track->dwFlags & TRKF_MINIMISED))
        return;
    const RECT lanes = KeyframeRows_GetRect(view, track);
    tKEYFRAMELANES summary;
    const int n = Track_GetKeyframeLaneSummary(track, 1, &summary);
    const int h = KeyframeStrip_GetRowHeight(1);
    for (int lane = 0; lane < n && lanes.bottom > lanes.top; ++lane) {
        RECT r = {header.left + 10, lanes.top + 1 + lane * h, header.right - 4, lanes.top + 1 + (lane + 1) * h};
        if (r.bottom > lanes.bottom)
            break;
        wchar_t name[96];
        int enabled = 1;
        Track_GetLaneName(track, lane, &summary, name, 96, &enabled);
        SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        DrawTextW(dc, name, -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
}

// The corner above the headers: the cursor's time, the play position while the view follows
// playback.
RECT TopBarRect(const tTRACKVIEW* view)
{
    const RECT& list = view->panes[TVP_TRACKLIST]->rect;
    return RECT{list.left, list.top, list.right, view->panes[TVP_TRACKAREA]->rect.top};
}

tTIMEBOXHOOKS s_TimeBoxHooks;

// The Time Display window shows the time instead of the box.
bool TimeDisplayOpen()
{
    return s_TimeBoxHooks.displayOpen && s_TimeBoxHooks.displayOpen();
}

void PaintTopBar(tTRACKVIEW* view, HDC dc, const RECT& corner, const wchar_t* text)
{
    // The Time Display's record draws the box while its window is closed.
    wchar_t shown[64] = L"";
    if (!TimeDisplayOpen() && s_TimeBoxHooks.paint && s_TimeBoxHooks.paint(dc, &corner, shown, 64)) {
        if (view->mainExt) {
            wcsncpy(view->mainExt->topBarText, shown, 63);
            view->mainExt->topBarText[63] = 0;
        }
        return;
    }
    FillSolid(dc, corner, RGB(0, 0, 0));
    if (TimeDisplayOpen())
        text = L"";
    HGDIOBJ oldFont = SelectObject(dc, NkGetUIFont(101));
    SetTextColor(dc, RGB(64, 255, 64));
    SetBkMode(dc, TRANSPARENT);
    RECT timeRect = corner;
    timeRect.right -= 8;
    DrawTextW(dc, text, -1, &timeRect, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, oldFont);
    if (view->mainExt) {
        wcsncpy(view->mainExt->topBarText, text, 63);
        view->mainExt->topBarText[63] = 0;
    }
}

void ListPaint(tTRACKVIEW* view, tTVPANE* pane, HDC dc, const RECT* clip)
{
    EnsureBound(view);
    Skin_DrawBitmap(dc, &pane->rect, nullptr, &g_Skin.background);
    wchar_t text[64];
    FormatTime(TrackView_GetCursorOrPlayPosition(view), text, 64, true);
    PaintTopBar(view, dc, TopBarRect(view), text);
    HGDIOBJ oldFont = SelectObject(dc, NkGetUIFont(100));
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    tNKLIST* tracks = TracksOf(view);
    TrackList_LayoutHeaders(view);
    CHeaderPaintPass pass;
    for (int i = 0; tracks && i < tracks->nCount; ++i) {
        const tTRACKROW* row = TrackView_GetTrackRow(view, i);
        if (!row || row->fullBottom <= row->top || row->top >= clip->bottom || row->fullBottom <= clip->top)
            continue;
        tTRACK* t = static_cast<tTRACK**>(tracks->pItems)[i];
        TrackList_PaintHeader(view, dc, t);
        DrawLaneNames(dc, view, t, RECT{pane->rect.left, row->top, pane->rect.right, row->fullBottom});
    }
    // The bus rows' headers beside them, then the rate slider under the headers.
    BusTrack_PaintHeaders(view, pane->rect, dc, clip);
    SelectObject(dc, NkGetUIFont(100));
    TrackList_PaintRateArea(view, dc);
    SetBkMode(dc, OPAQUE);
    SelectObject(dc, oldFont);
    RECT edge = pane->rect;
    DrawEdge(dc, &edge, BDR_RAISEDINNER, BF_RIGHT);
}

LRESULT ListMessage(tTRACKVIEW* view, tTVPANE* pane, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == TVQ_FOCUSPANE)
        return TVP_TRACKLIST;
    // The number pad (or its key commands) sets the focused owner's surround position.
    const int k = msg == WM_KEYDOWN ? SurroundPan_KeyOfVirtualKey(wParam)
                  : msg == TVQ_KEYCOMMAND && LOWORD(wParam) >= SURROUNDKEY_FIRST && LOWORD(wParam) <= SURROUNDKEY_LAST
                      ? LOWORD(wParam) - SURROUNDKEY_FIRST + 1
                      : 0;
    if (k) {
        EnsureBound(view);
        if (BusTrack_HasFocus(view)) {
            if (BusTrack_SurroundPanKey(view, k))
                return 1;
        } else if (tNKLIST* tracks = TracksOf(view); tracks && view->mainExt && view->mainExt->focusTrack >= 0
                                                     && view->mainExt->focusTrack < tracks->nCount) {
            if (TrackList_SurroundPanKey(view, static_cast<tTRACK**>(tracks->pItems)[view->mainExt->focusTrack], k))
                return 1;
        }
    }
    // A bus header holds the focus: the keys are the bus area's.
    if (const LRESULT taken = BusTrack_HeaderKey(view, pane, msg, wParam, lParam))
        return taken;
    // The headers' own keys; what they do not bind goes on to the track area.
    if (msg == WM_KEYDOWN && !BusTrack_HasFocus(view)) {
        uint32_t pending = 0;
        int command = 0, shift = 0, ctrl = 0, alt = 0, repeat = 0;
        KeyMap_LookupKey(KeyMap_GetContextList(KEYCTX_TRACKLIST), (int)wParam, lParam, &pending, &command, &shift,
                         &ctrl, &alt, &repeat);
        if (command != (int)wParam && command != 0)
            return TrackList_KeyCommand(view, command, shift, 0);
    }
    return 0;
}

// The pane's edge first, then the bus rows' headers, then the tracks' (tracks/header_hittest.cpp);
// below the tracks, the rate slider.
uint32_t ListHitTest(tTRACKVIEW* view, tTVPANE* pane, int x, int y)
{
    const int right = pane->rect.left + pane->width;
    if (x >= right - 6 && x < right + 1)
        return TLH_PANEEDGE;
    int row = -1;
    if (const uint32_t bus = BusTrack_HeaderHitTest(view, pane->rect, x, y, &row)) {
        BusTrack_SetHeaderTip(view, bus, row);
        return bus;
    }
    EnsureBound(view);
    const uint32_t code = TrackHeaderHitTest(view, x, y, &row);
    if (code == TLH_BELOW) {
        for (auto [which, part] : {std::pair{RATERECT_RATE, TLH_RATESLIDER}, std::pair{RATERECT_NORMAL, TLH_NORMALRATE},
                                   std::pair{RATERECT_LABEL, TLH_RATEBOX}}) {
            const RECT r = TrackList_GetRateRect(view, which);
            if (PtInRect(&r, {x, y}))
                return part;
        }
    }
    return code;
}

// The record-input button's menu, under the button: input monitoring and the channels recorded.
void RecordInputMenu(tTRACKVIEW* view, const tTVPANE* pane, tTRACK* track, int y)
{
    HMENU menu = TrackList_BuildRecordInputMenu(track);
    if (!menu)
        return;
    const RECT button = TrackList_GetControlRect(view, track, TLH_RECORDINPUT);
    const POINT pt = {button.right > button.left ? button.left : pane->rect.left, button.bottom > button.top ? button.bottom : y};
    const UINT command = TrackView_TrackPopup(view, menu, TPM_LEFTBUTTON, pt);
    DestroyMenu(menu);
    if (command)
        TrackList_RecordInputCommand(view->project, track, command);
}

// Clicks on the headers: the boxes toggle mute, solo and record arm; elsewhere the track becomes
// the selected one (Ctrl adds or removes it) and the focused row.
void EndHeaderDrag(tTRACKVIEW* view, int cancel)
{
    tHEADERDRAG d = s_HeaderDrag;
    s_HeaderDrag = tHEADERDRAG{};
    if (!d.track)
        return;
    if (cancel)
        TrackList_CancelSliderFader(view);
    else if (TrackList_HeldSliderFader(view, nullptr))
        (void)TrackList_SliderFaderMouse(view, WM_CANCELMODE, 0, 0, 0);   // ends as a release
    if (view->hwnd && GetCapture() == view->hwnd)
        ReleaseCapture();
    TrackView_HideTrackingTip(view);
    TrackView_InvalidateParts(view, TVPART_TRACKLIST);
}

// A press on the splitter: the width it started from and where.
struct {
    bool active;
    int  startWidth;
    int  pressX;
} s_SplitterDrag;

// A right press on the headers: where it went down and whether it was dragged since.
struct {
    bool  down;
    bool  dragged;
    POINT at;
} s_RightPress;

// The header's context menu: the track's menu (audio or video) or the one of the empty space below
// the tracks, its switches checked; the choice runs as a command on that track.
void HeaderMenu(tTRACKVIEW* view, tTVPANE* pane, int x, int y)
{
    EnsureBound(view);
    if (!view->project)
        return;
    int hit = -2;
    TrackHeaderHitTest(view, x, y, &hit);
    tNKLIST* list = TracksOf(view);
    tTRACK* track = list && hit >= 0 && hit < list->nCount ? static_cast<tTRACK**>(list->pItems)[hit] : nullptr;
    // A right-click on a track not selected selects it alone first.
    if (track && !(track->dwFlags & TRKF_SELECTED))
        TrackList_SetFocusTrack(view, hit, TLFOCUS_EXCLUSIVE, 0);
    (void)pane;
    if (TrackList_RunVideoFxLaneMenu(view, track, x, y))
        return;
    const int index = !track ? TLMENU_HEADERNONDATA
                             : track->nType == TRACKTYPE_VIDEO ? TLMENU_VIDEOTRACKHEADER : TLMENU_AUDIOTRACKHEADER;
    HMENU menus = TrackView_LoadPopupMenus(IDM_TIMELINE_POPUPS);
    HMENU menu = menus ? GetSubMenu(menus, index) : nullptr;
    UINT command = 0;
    if (menu) {
        auto check = [menu](UINT id, bool on) { CheckMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED)); };
        if (track) {
            check(ID_TRACK_TOGGLE_SOLO, (track->dwFlags & TRKF_SOLO) != 0);
            check(ID_TRACK_TOGGLE_MUTE, Track_ReadMute(track, 0) != 0.0f);
            check(ID_TRACK_EXPAND_AB, Track_IsLayersExpanded(track));
            if (track->nType == TRACKTYPE_AUDIO) {
                check(ID_TRACK_INVERT_PHASE, (track->audioState.dwAudioFlags & TRKAUDIO_INVERTPHASE) != 0);
                if (HMENU envelopes = Menu_FindSubmenuOf(menu, ID_INSERT_AUDIO_ENVELOPES_MUTE))
                    TrackList_BuildAudioEnvelopeMenu(view, track, envelopes, 0);
                TrackList_AttachFxAutomationMenu(view, track, menu);
                // The record inputs last, after a separator (the menu owns them from here).
                if (HMENU inputs = TrackList_BuildRecordInputMenu(track)) {
                    wchar_t text[64];
                    if (WindowHook_LoadString(IDS_HDR_RECORD_INPUTS, text, 64) <= 0)
                        wcscpy(text, L"Record In&puts");
                    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
                    AppendMenuW(menu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(inputs), text);
                }
            } else {
                TrackList_CheckVideoEnvelopeMenu(view, track, menu, 0);
            }
            TrackList_CheckStateItems(track, menu);
            TrackList_AppendColorMenu(view, track, menu);
            if (Transport_IsRecording()) {
                EnableMenuItem(menu, ID_TRACK_DUPLICATE, MF_BYCOMMAND | MF_GRAYED);
                EnableMenuItem(menu, ID_TRACK_DELETE, MF_BYCOMMAND | MF_GRAYED);
            }
        }
        command = TrackView_TrackPopup(view, menu, TPM_RIGHTBUTTON, {x, y});
    }
    if (menus)
        DestroyMenu(menus);
    if (!command)
        return;
    if (track && track->nType == TRACKTYPE_AUDIO
        && (TrackList_RecordInputCommand(view->project, track, command)
            || TrackList_FxAutomationCommand(view, &track->envelopes, command)))
        return;
    const tTVHIT target = {track ? track->nListIndex : -1, track, -1, nullptr};
    TrackView_RunCommand(view, view->panes[TVP_TRACKAREA], (int)command, &target);
}

// A press on a header: pending until the pointer leaves the drag square, then a track drag or a
// row's height drag; a button pressed acts at its release when the pointer is still on it.
enum : int {
    PRESS_NONE = 0, PRESS_PENDING = 1, PRESS_BUTTON = 3, PRESS_TRACKDRAG = 4, PRESS_HEIGHT = 15, PRESS_RIGHTDRAG = 19
};

struct {
    int      state;
    uint32_t code;
    uint32_t trackId;
    POINT    at;
    int      startHeight;
    bool     plainClick;
    WPARAM   keys;         // the modifier keys of the press
} s_Press;

void StartPress(tTRACKVIEW* view, int state, uint32_t code, tTRACK* track, int x, int y, WPARAM keys)
{
    s_Press = {};
    s_Press.keys = keys;
    s_Press.state = state;
    s_Press.code = code;
    s_Press.trackId = track->dwId;
    s_Press.at = {x, y};
    s_Press.startHeight = (track->dwFlags & TRKF_MINIMISED) ? 24 : track->nHeight;
    if (view->hwnd)
        SetCapture(view->hwnd);
    if (state == PRESS_BUTTON) {
        // Drawn pressed while the pointer stays on it.
        if (tTRACKLISTPANE* pane = TrackList_GetPane(view)) {
            pane->pressedCode = code;
            pane->pressedTrackId = track->dwId;
        }
        TrackView_InvalidateParts(view, TVPART_TRACKLIST);
    }
}

void ClearPressed(tTRACKVIEW* view)
{
    if (tTRACKLISTPANE* pane = TrackList_GetPane(view)) {
        pane->pressedCode = 0;
        pane->pressedTrackId = 0;
    }
}

// A drag of tracks past the top or bottom of the track area scrolls the rows on a clock, a row at a
// time, for as long as the pointer stays out there (whether it moves or not); never sideways.
void ScrollWhileDragging(tTRACKVIEW* view, int x, int y)
{
    const RECT sideways = {32767, 0, 32767, 0};
    view->mouseMode = TVM_MODE_TRACKDRAG;
    TrackView_StartAutoScroll(view, x, y, &view->panes[TVP_TRACKAREA]->rect, &sideways, 0x2);
}

void StopScrollWhileDragging(tTRACKVIEW* view)
{
    if (view->mouseMode != TVM_MODE_TRACKDRAG)
        return;
    TrackView_StopAutoScroll(view);
    view->mouseMode = TVM_MODE_NONE;
}

LRESULT HeaderPressMouse(tTRACKVIEW* view, UINT msg, WPARAM, int mx, int my)
{
    tTRACK* track = view->project ? Project_FindTrackById(view->project, s_Press.trackId) : nullptr;
    const int threshold = (GetSystemMetrics(SM_CXDRAG) + 1) / 2;
    if (msg == WM_MOUSEMOVE && track) {
        if (s_Press.state == PRESS_PENDING
            && (abs(mx - s_Press.at.x) > threshold || abs(my - s_Press.at.y) > threshold)) {
            if (s_Press.code == TLH_ROWEDGE)
                s_Press.state = PRESS_HEIGHT;
            else
                s_Press.state = TrackList_BeginTrackDrag(view, s_Press.at.x, s_Press.at.y) ? PRESS_TRACKDRAG : PRESS_NONE;
        }
        if (s_Press.state == PRESS_BUTTON) {
            // The button shows pressed only while the pointer is on it.
            int index = -2;
            const bool on = TrackHeaderHitTest(view, mx, my, &index) == s_Press.code && index == track->nListIndex;
            tTRACKLISTPANE* pane = TrackList_GetPane(view);
            if (pane && (pane->pressedCode != 0) != on) {
                pane->pressedCode = on ? s_Press.code : 0;
                pane->pressedTrackId = on ? track->dwId : 0;
                const RECT button = TrackList_GetControlRect(view, track, s_Press.code);
                if (view->hwnd)
                    InvalidateRect(view->hwnd, &button, FALSE);
            }
        } else if (s_Press.state == PRESS_TRACKDRAG) {
            ScrollWhileDragging(view, mx, my);
            TrackList_TrackDragMove(view, mx, my);
        }
        else if (s_Press.state == PRESS_HEIGHT)
            TrackList_SetTrackHeight(view, track, s_Press.startHeight + my - s_Press.at.y, 1);
        return 0;
    }
    // A step of the scroll: the drop marker follows the rows that came under the pointer.
    if (msg == TVQ_AUTOSCROLL) {
        if (s_Press.state == PRESS_TRACKDRAG)
            TrackList_TrackDragMove(view, mx, my);
        return 0;
    }
    if (msg != WM_LBUTTONUP && msg != WM_CANCELMODE)
        return 0;
    StopScrollWhileDragging(view);
    const auto press = s_Press;
    s_Press = {};
    ClearPressed(view);
    if (view->hwnd && GetCapture() == view->hwnd)
        ReleaseCapture();
    const bool up = msg == WM_LBUTTONUP;
    if (press.state == PRESS_TRACKDRAG) {
        TrackList_EndTrackDrag(view, mx, my, up);
    } else if (press.state == PRESS_HEIGHT && track) {
        TrackList_SetTrackHeight(view, track, up ? press.startHeight + my - press.at.y : press.startHeight, 0);
    } else if (press.state == PRESS_BUTTON && up && track) {
        int index = -2;
        if (TrackHeaderHitTest(view, mx, my, &index) == press.code && index == track->nListIndex)
            (void)TrackHeaderCommand(view, press.code, track, {mx, my}, press.keys);
    } else if (press.state == PRESS_PENDING && up && track && press.plainClick) {
        // A plain click leaves the track (on the gutter: its group) the only one selected.
        if (press.code == TLH_GUTTER)
            TrackList_SelectTracks(view, track->nListIndex, TrackList_FindCompositeGroupEnd(view, track->nListIndex), 0, 1, 1);
        else
            TrackList_SetFocusTrack(view, track->nListIndex, TLFOCUS_EXCLUSIVE, 0);
    }
    TrackView_InvalidateParts(view, TVPART_TRACKLIST);
    return 0;
}

// A press on the time box: pulled out of it past the drag square, the Time Display tears off.
struct {
    bool  active;
    POINT at;
} s_BoxPress;

// True when the message belonged to a press on the time box.
bool TimeBoxPressMouse(tTRACKVIEW* view, UINT msg, int mx, int my)
{
    if (!s_BoxPress.active) {
        const RECT box = TopBarRect(view);
        if (msg != WM_LBUTTONDOWN || !s_TimeBoxHooks.tearOff || TimeDisplayOpen() || !PtInRect(&box, {mx, my}))
            return false;
        s_BoxPress = {true, {mx, my}};
        if (view->hwnd)
            SetCapture(view->hwnd);
        return true;
    }
    const int threshold = GetSystemMetrics(SM_CXDRAG);
    const bool out = msg == WM_MOUSEMOVE && (abs(mx - s_BoxPress.at.x) > threshold || abs(my - s_BoxPress.at.y) > threshold);
    if (msg != WM_LBUTTONUP && msg != WM_CANCELMODE && !out)
        return true;
    s_BoxPress = {};
    if (view->hwnd && GetCapture() == view->hwnd)
        ReleaseCapture();
    if (out && s_TimeBoxHooks.tearOff)
        s_TimeBoxHooks.tearOff();
    return true;
}

LRESULT ListMouse(tTRACKVIEW* view, tTVPANE* pane, UINT msg, WPARAM keys, LPARAM lParam)
{
    const int mx = GET_X_LPARAM(lParam), my = GET_Y_LPARAM(lParam);
    // The rate sliders under the headers: the rate played while held, and the normal rate.
    if (TrackList_RateAreaMouse(view, msg, keys, mx, my))
        return 0;
    const RECT rateRect = TrackList_GetRateRect(view, RATERECT_STRIP);
    if (TrackList_SurroundPanDragging()) {
        TrackList_SurroundPanMouse(view, nullptr, RECT{}, msg, keys, mx, my);
        return 0;
    }
    if (s_HeaderDrag.track) {
        // A slider held: it follows the pointer until the release; Esc puts it back.
        if (msg == WM_MOUSEMOVE || msg == WM_LBUTTONUP) {
            // The slider's fader follows the pointer; its release ends the gesture.
            // (The release's lost capture may end the drag's record meanwhile.)
            const tHEADERDRAG d = s_HeaderDrag;
            (void)TrackList_SliderFaderMouse(view, msg, keys, mx, my);
            if (msg == WM_LBUTTONUP) {
                EndHeaderDrag(view, 0);
                return 0;
            }
            wchar_t label[32], value[32], tip[72];
            TrackList_GetSliderLabel(d.track, d.source, label, 32);
            TrackList_FormatSliderValue(d.track, d.source, value, 32);
            swprintf(tip, 72, L"%ls %ls", label, value);
            TrackView_ShowTipAt(view, mx, d.rect.bottom + 4, tip, nullptr);
            TrackView_InvalidateParts(view, TVPART_TRACKLIST);
        } else if (msg == WM_CANCELMODE) {
            EndHeaderDrag(view, 1);
        }
        return 0;
    }
    // The splitter: a drag sizes the list, a double-click closes or opens it.
    if (s_SplitterDrag.active) {
        if (msg == WM_MOUSEMOVE || msg == WM_LBUTTONUP)
            TrackList_SetPaneWidth(view, s_SplitterDrag.startWidth + mx - s_SplitterDrag.pressX, msg == WM_MOUSEMOVE);
        else if (msg == WM_CANCELMODE)
            TrackList_SetPaneWidth(view, s_SplitterDrag.startWidth, 0);
        if (msg == WM_LBUTTONUP || msg == WM_CANCELMODE) {
            s_SplitterDrag = {};
            if (view->hwnd && GetCapture() == view->hwnd)
                ReleaseCapture();
        }
        return 0;
    }
    // A press on a header: a held button, a track drag or a row's height drag, decided by the move.
    if (s_Press.state != PRESS_NONE)
        return HeaderPressMouse(view, msg, keys, mx, my);
    if (s_BoxPress.active || msg == WM_LBUTTONDOWN) {
        if (TimeBoxPressMouse(view, msg, mx, my))
            return 0;
    }
    int index = -2;
    const uint32_t code = (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONUP || msg == WM_RBUTTONDOWN)
                              ? ListHitTest(view, pane, mx, my)
                              : TLH_NONE;
    if ((msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) && code == TLH_PANEEDGE) {
        if (msg == WM_LBUTTONDBLCLK) {
            TrackList_ToggleMinimized(view);
        } else {
            s_SplitterDrag = {true, TrackList_GetPaneWidth(view), mx};
            if (view->hwnd)
                SetCapture(view->hwnd);
        }
        return 0;
    }
    // The bus rows' headers below the tracks: their buttons, sliders, edges and menus.
    EnsureBound(view);
    if (BusTrack_HeaderMouse(view, pane->rect, msg, keys, lParam))
        return 0;
    TrackHeaderHitTest(view, mx, my, &index);
    tNKLIST* tracks = TracksOf(view);
    tTRACK* track = tracks && index >= 0 && index < tracks->nCount ? static_cast<tTRACK**>(tracks->pItems)[index] : nullptr;
    if ((msg == WM_RBUTTONDOWN || msg == WM_RBUTTONDBLCLK) && !(keys & MK_LBUTTON)) {
        // A right press waits: dragged past twice the drag square it opens no menu.
        s_RightPress = {true, false, {mx, my}};
        if (track && !(track->dwFlags & TRKF_SELECTED))
            TrackList_SetFocusTrack(view, index, TLFOCUS_KEEP, 0);
        if (view->hwnd)
            SetCapture(view->hwnd);
        return 0;
    }
    if (msg == WM_MOUSEMOVE && s_RightPress.down && (keys & MK_RBUTTON)) {
        const int square = GetSystemMetrics(SM_CXDRAG) + 1;
        if (abs(mx - s_RightPress.at.x) > square || abs(my - s_RightPress.at.y) > square)
            s_RightPress.dragged = true;
        return 0;
    }
    if (msg == WM_RBUTTONUP && s_RightPress.down) {
        const bool dragged = s_RightPress.dragged;
        s_RightPress = {};
        if (view->hwnd && GetCapture() == view->hwnd)
            ReleaseCapture();
        if (dragged)
            return 0;
    }
    if (msg == WM_RBUTTONUP && !(keys & MK_LBUTTON) && code == TLH_NORMALRATE) {
        // The normal-rate slider's menu: the default speeds.
        if (HMENU menus = TrackView_LoadPopupMenus(IDM_TIMELINE_POPUPS)) {
            if (HMENU speeds = GetSubMenu(menus, TLMENU_DEFAULTSPEED)) {
                const UINT command = TrackView_TrackPopup(view, speeds, TPM_RIGHTBUTTON, {mx, my});
                if (command >= ID_RATE_DEFAULT_FIRST && command <= ID_RATE_DEFAULT_LAST)
                    RateSlider_SetNormalRate(view, RateSlider_PresetRate(command));
            }
            DestroyMenu(menus);
        }
        return 0;
    }
    if (msg == WM_RBUTTONUP && !(keys & MK_LBUTTON) && !PtInRect(&rateRect, {mx, my})) {
        if (track && code == TLH_SURROUNDPAN)
            TrackList_RunSurroundPanMenu(view, track, mx, my);
        else
            HeaderMenu(view, pane, mx, my);
        return 0;
    }
    if (msg != WM_LBUTTONDOWN && msg != WM_LBUTTONDBLCLK)
        return 0;
    if (!track || !view->project)
        return 0;
    const bool dbl = msg == WM_LBUTTONDBLCLK;
    switch (code) {
    case TLH_ROWEDGE:
        StartPress(view, PRESS_PENDING, code, track, mx, my, keys);
        return 0;
    case TLH_FADERLABEL:
    case TLH_LEVELLABEL: {
        // The label types the value.
        const RECT sr = TrackList_GetControlRect(view, track, code == TLH_FADERLABEL ? TLH_FADER : TLH_LEVEL);
        if (TrackList_EditSliderValue(sr.right > sr.left ? sr : TrackList_GetControlRect(view, track, code), track, 0,
                                      view, code == TLH_FADERLABEL ? SLIDERSRC_VOLUME : SLIDERSRC_LEVEL))
            TrackView_InvalidateParts(view, TVPART_TRACKLIST);
        return 0;
    }
    case TLH_SURROUNDPAN: {
        const tTRACKROW* row = TrackView_GetTrackRow(view, track->nListIndex);
        if (row)
            TrackList_SurroundPanMouse(view, track, {pane->rect.left, row->top, pane->rect.right, row->fullBottom}, msg,
                                       keys, mx, my);
        return 0;
    }
    case TLH_FADER:
    case TLH_SLIDER:
    case TLH_LEVEL:
    case TLH_VSLIDER: {
        const RECT sr = TrackList_GetControlRect(view, track, code);
        const int32_t source = SliderSource(view, track, code == TLH_FADER || code == TLH_LEVEL ? 0 : 1);
        int32_t lo, hi, def;
        TrackList_GetSliderRange(source, track, &lo, &hi, &def);
        if (dbl) {
            // A double-click puts the slider back to its default.
            TrackList_BeginSliderGesture(view, track, source, 0, 0);
            TrackList_GangSliderMove(view, track, source, def);
            TrackList_EndSliderGesture(view, track, source, 0);
        } else {
            // Grabbed: the slider's fader takes the drag, and every selected track of the type
            // follows the move.
            const int32_t before = TrackList_GetSliderValue(source, track);
            if (TrackList_PressSliderFader(view, track, code, keys, mx, my))
                s_HeaderDrag = {track, source, before, sr};
        }
        TrackView_InvalidateParts(view, TVPART_TRACKLIST);
        return 0;
    }
    case TLH_RECORDINPUT:
        RecordInputMenu(view, pane, track, my);
        return 0;
    case TLH_COMPOSITEMODE:
    case TLH_PARENTCOMPOSITE:
        // The menu opens at the press, the track selected first unless it is.
        TrackList_SetFocusTrack(view, index, TLFOCUS_KEEP, 0);
        (void)TrackList_RunCompositeModeMenu(view, track, code == TLH_PARENTCOMPOSITE);
        return 0;
    case TLH_GUTTER: {
        // The depth gutter selects the group the track heads.
        const int last = TrackList_FindCompositeGroupEnd(view, index);
        const bool ctrl = (keys & MK_CONTROL) != 0, shift = (keys & MK_SHIFT) != 0;
        const bool all = TrackList_IsCompositeGroupSelected(view, index);
        if (ctrl && !shift)
            TrackList_SelectTracks(view, index, last, 0, 0, all ? 0 : 1);
        else if (shift)
            TrackList_SelectTracks(view, index, last, 1, ctrl ? 0 : 1, 1);
        else if (!all)
            TrackList_SelectTracks(view, index, last, 0, 1, 1);
        StartPress(view, PRESS_PENDING, TLH_GUTTER, track, mx, my, keys);
        s_Press.plainClick = !ctrl && !shift;
        TrackView_InvalidateParts(view, TVPART_TRACKLIST);
        return 0;
    }
    case TLH_FX: {
        // The track becomes the focused one first; the strip at the right opens the automation menu.
        TrackList_SetFocusTrack(view, index, TLFOCUS_KEEP, 0);
        const RECT fx = TrackList_GetControlRect(view, track, TLH_FX);
        if (Track_HasAutomatableFx(track) && !dbl && Rect_HitsRightStrip(fx, {mx, my})) {
            if (const UINT command = TrackList_RunFxAutomationButton(view, &track->envelopes, fx, track)) {
                const tTVHIT target = {track->nListIndex, track, -1, nullptr};
                TrackView_RunCommand(view, view->panes[TVP_TRACKAREA], (int)command, &target);
            }
            return 0;
        }
        StartPress(view, PRESS_BUTTON, code, track, mx, my, keys);
        return 0;
    }
    case TLH_NAME:
        if (dbl) {
            (void)TrackHeaderCommand(view, TLH_NAME, track, {mx, my}, keys);
            return 0;
        }
        break;
    default:
        if (code >= TLH_MINIMISE && code <= TLH_MAKEPARENT && code != TLH_KEYFRAMEAREA) {
            StartPress(view, PRESS_BUTTON, code, track, mx, my, keys);
            return 0;
        }
        break;
    }
    // The header's body: the focus comes here and the selection follows the keys; a drag moves
    // the selected tracks.
    const bool ctrl = (keys & MK_CONTROL) != 0, shift = (keys & MK_SHIFT) != 0;
    const int mode = ctrl ? (shift ? TLFOCUS_RANGE | TLFOCUS_TOGGLE : TLFOCUS_TOGGLE)
                          : (shift ? TLFOCUS_RANGE : TLFOCUS_KEEP);
    TrackList_SetFocusTrack(view, index, mode, 0);
    StartPress(view, PRESS_PENDING, TLH_ROW, track, mx, my, keys);
    s_Press.plainClick = !ctrl && !shift;
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
    TrackView_InvalidateParts(view, TVPART_TRACKLIST);
    return 0;
}

// ---- The track area with its tools ----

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
    EnsureBound(view);
    TrackView_PaintTrackArea(view, pane, dc, clip);
}

// The splitter shows the sizing pointer; the rest of the headers the arrow.
int ListCursor(tTRACKVIEW*, tTVPANE*, uint32_t hitCode)
{
    return (hitCode & 0xffff) == TLH_PANEEDGE ? 9 : 32512;
}

const tTVPANEHANDLERS kTrackList = {nullptr, ListLayout, ListHitTest, ListMouse, ListPaint, ListCursor, nullptr, ListMessage,
                                    nullptr};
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
    FormatTime(time, text, 32, true);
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

// ---- Rows in the vertical scroll bar: 512 units a row, scrolled by whole rows ----

const int kMinRowHeight = 24;
const int kMaxRowHeight = 400;
const int kHeightPerLevel = 4;

int RowHeight(const tTRACK* track)
{
    if (track->dwFlags & TRKF_HIDDEN)
        return 0;
    if (track->dwFlags & TRKF_MINIMISED)
        return kMinRowHeight;
    return track->nHeight > 0 ? track->nHeight : 0;
}

int LevelOfHeight(int height)
{
    const int level = (height - kMinRowHeight) / kHeightPerLevel;
    const int top = (kMaxRowHeight - kMinRowHeight) / kHeightPerLevel;
    return level < 0 ? 0 : level > top ? top : level;
}

// The rows decide the range: the top is the first row shown, the span the rows that fit below it
// (the last one in part), and the top goes no further than where the last row reaches the bottom.
void OwnerVerticalRange(tTRACKVIEW* view, int top, int, uint32_t)
{
    tNKLIST* tracks = TracksOf(view);
    const int count = tracks ? tracks->nCount : 0;
    tTRACK** items = tracks ? static_cast<tTRACK**>(tracks->pItems) : nullptr;
    const tTVPANE* area = view->panes[TVP_TRACKAREA];
    const int areaHeight = area->rect.bottom - area->rect.top > 0 ? area->rect.bottom - area->rect.top : 0;
    int maxFirst = count, filled = 0;
    while (maxFirst > 0 && filled + RowHeight(items[maxFirst - 1]) <= areaHeight)
        filled += RowHeight(items[--maxFirst]);
    if (maxFirst >= count)
        maxFirst = count > 0 ? count - 1 : 0;
    int first = top / TV_ROW_UNIT;
    first = first < 0 ? 0 : first > maxFirst ? maxFirst : first;
    int64_t span = 0;
    int tallest = 0;
    for (int i = first, room = areaHeight; i < count && room > 0; ++i) {
        const int h = RowHeight(items[i]);
        if (h > tallest)
            tallest = h;
        if (h <= 0)
            continue;
        span += (int64_t)TV_ROW_UNIT * (h < room ? h : room) / h;
        room -= h;
    }
    if (count > 0 && span < TV_ROW_UNIT)
        span = TV_ROW_UNIT;
    view->rowUnit = TV_ROW_UNIT;
    view->firstRow = first;
    view->verticalTop = first * TV_ROW_UNIT;
    view->verticalSpan = (int)span;
    view->maxVerticalTop = maxFirst * TV_ROW_UNIT;
    view->verticalPerPixel = (double)span / (view->verticalHeight > 0 ? view->verticalHeight : 1);
    if (tTVPANE* vbar = view->panes[TVP_VSCROLL]) {
        vbar->verticalExtent = count * TV_ROW_UNIT;
        vbar->maxZoomLevel = LevelOfHeight(kMaxRowHeight);
        vbar->defaultZoomLevel = LevelOfHeight(g_Prefs.defaultAudioTrackHeight > 0 ? g_Prefs.defaultAudioTrackHeight : 64);
        if (tallest > 0)
            vbar->zoomLevel = LevelOfHeight(tallest);
    }
    view->backBufferValid = 0;
    TrackView_UpdateCaret(view);
    TrackView_MarkChanged(view);
    TrackView_InvalidateParts(view,
                              TVPART_BUSROWS | TVPART_SPARE9 | TVPART_TRACKLIST | TVPART_VSCROLL | TVPART_HSCROLL);
}

// Vertical zoom sets every shown track to the height of a level.
int SetRowLevel(tTRACKVIEW* view, int level)
{
    tNKLIST* tracks = TracksOf(view);
    if (!tracks)
        return 0;
    const int height = kMinRowHeight + level * kHeightPerLevel;
    int changed = 0;
    for (int i = 0; i < tracks->nCount; ++i) {
        tTRACK* track = static_cast<tTRACK**>(tracks->pItems)[i];
        if (track->dwFlags & TRKF_HIDDEN)
            continue;
        if (track->nHeight != height || (track->dwFlags & TRKF_MINIMISED)) {
            track->nHeight = height;
            track->dwFlags &= ~TRKF_MINIMISED;
            changed = 1;
        }
    }
    if (changed) {
        App_OrChanges(&g_ProjectChanges, 0x1000000);
        OwnerVerticalRange(view, view->verticalTop, view->verticalSpan, 0);
        TrackView_InvalidateParts(view, TVPART_ALL);
    }
    return changed;
}

void OwnerVerticalZoomLevel(tTRACKVIEW* view, int, int level)
{
    const tTVPANE* vbar = view->panes[TVP_VSCROLL];
    const int top = vbar ? vbar->maxZoomLevel : 0;
    SetRowLevel(view, level < 0 ? 0 : level > top ? top : level);
}

int OwnerZoom(tTRACKVIEW* view, int horizontal, int vertical)
{
    int changed = horizontal ? TrackView_ZoomBySteps(view, horizontal, 0) : 0;
    const tTVPANE* vbar = view->panes[TVP_VSCROLL];
    if (vertical && vbar) {
        const int level = TrackView_VerticalZoomLevel(vbar, vertical);
        changed |= SetRowLevel(view, level);
    }
    return changed;
}

void OwnerVerticalZoomStep(tTRACKVIEW* view, int step)
{
    TrackList_VerticalZoomStep(view, step);
}

} // namespace

int TrackList_SetTrackExpansion(tTRACKVIEW* view, tTRACK* track, bool layers, bool keyframes)
{
    if (!view || !track)
        return 0;
    const uint32_t old = track->dwFlags;
    if (((old & TRKF_LAYERSEXPANDED) != 0) == layers && ((old & TRKF_KEYFRAMELANES) != 0) == keyframes)
        return 0;
    // The main band (layer A, or the whole event area) keeps its height: the row grows or shrinks
    // around it by the band between the layers and by the lanes.
    const int start = (old & TRKF_MINIMISED) ? kMinRowHeight : (track->nHeight > 0 ? track->nHeight : 0);
    int band = 0;
    Track_GetRowPartExtent(track, start, 0, nullptr, &band);
    uint32_t flags = (old & ~(TRKF_LAYERSEXPANDED | TRKF_KEYFRAMELANES)) | (layers ? (uint32_t)TRKF_LAYERSEXPANDED : 0u)
                     | (keyframes ? (uint32_t)TRKF_KEYFRAMELANES : 0u);
    int height = start;
    if (layers && !(old & TRKF_LAYERSEXPANDED)) {
        flags &= ~TRKF_MINIMISED;
        height += NkGetUIFontSize(110).cy + band + 6;
    }
    const int lanes = Track_GetKeyframeLaneSummary(track, 1, nullptr);
    if (lanes > 0 && keyframes != ((old & TRKF_KEYFRAMELANES) != 0)) {
        if (keyframes)
            flags &= ~TRKF_MINIMISED;
        height += KeyframeStrip_GetRowHeight(keyframes ? 1 : 0) * (keyframes ? lanes : 1);
    }
    // Then unit by unit until the band is as tall as it was.
    height = Track_HeightForMainBand(track, flags, height, band);
    // Two heights give the band when the layers share an odd pixel: the lower one, so that
    // opening and closing come back to the same row.
    if (height > 0) {
        int now = 0, lanesNow = 0, lanesBelow = 0;
        Track_GetRowPartExtentFor(track, flags, height - 1, 0, nullptr, &now);
        Track_GetRowPartExtentFor(track, flags, height, 3, nullptr, &lanesNow);
        Track_GetRowPartExtentFor(track, flags, height - 1, 3, nullptr, &lanesBelow);
        if (now == band && lanesNow == lanesBelow)
            --height;
    }
    Track_SetFlags(track, flags, TRKF_LAYERSEXPANDED | TRKF_KEYFRAMELANES | TRKF_MINIMISED);
    track->nHeight = height;
    TrackList_RowHeightsChanged(view, 1);
    return 1;
}

void TrackList_RowHeightsChanged(tTRACKVIEW* view, int relayout)
{
    App_OrChanges(&g_ProjectChanges, 0x1000000);
    if (!view || !view->mainExt)
        return;
    view->mainExt->flags |= TVX_ROWSDIRTY;
    TrackView_MarkChanged(view);
    if (relayout)
        OwnerVerticalRange(view, view->verticalTop, view->verticalSpan, 0);
    TrackView_InvalidateParts(view, TVPART_ALL);
}

int TrackList_SetTrackHeight(tTRACKVIEW* view, tTRACK* track, int height, int dragging)
{
    if (!track)
        return 0;
    height = std::clamp(height, kMinRowHeight, 1000);
    if (height == track->nHeight)
        return 0;
    track->nHeight = height;
    TrackList_RowHeightsChanged(view, !dragging);
    return 1;
}

int TrackList_ChangeAllTrackHeights(tTRACKVIEW* view, int step, int byOne)
{
    tNKLIST* tracks = view ? TracksOf(view) : nullptr;
    if (!tracks)
        return 0;
    const tTVPANE* area = view->panes[TVP_TRACKAREA];
    const int tallest = std::max(area ? area->height : 0, kMinRowHeight);
    int changed = 0;
    for (int i = 0; i < tracks->nCount; ++i) {
        tTRACK* track = static_cast<tTRACK**>(tracks->pItems)[i];
        if (track->dwFlags & TRKF_HIDDEN)
            continue;
        int height;
        if (step == 0) {
            const int wanted = track->nType == TRACKTYPE_VIDEO ? g_Prefs.defaultVideoTrackHeight
                                                               : g_Prefs.defaultAudioTrackHeight;
            height = wanted > 0 ? wanted : 64;
        } else if (byOne) {
            height = track->nHeight + (step > 0 ? 1 : -1);
        } else {
            // The steps of the shown height, as the bus rows take them.
            height = TrackList_HeightStep(tallest, step > 0 ? 1 : 0, track->nHeight);
        }
        height = std::clamp(height, kMinRowHeight, tallest);
        if (height != track->nHeight || (track->dwFlags & TRKF_MINIMISED)) {
            track->nHeight = height;
            track->dwFlags &= ~TRKF_MINIMISED;
            changed = 1;
        }
    }
    if (changed)
        TrackList_RowHeightsChanged(view, 1);
    return changed;
}

int TrackList_VerticalZoomStep(tTRACKVIEW* view, int step)
{
    if (!view || step == 0)
        return 0;
    int level;
    if (step == (int)0x80000000 || step == (int)0x80000001)
        level = 0;
    else if (step == 0x7fffffff)
        level = 24;
    else
        level = view->waveZoomLevel - (step < -24 ? -24 : step > 24 ? 24 : step);
    level = level < 0 ? 0 : level > 24 ? 24 : level;
    if (level == view->waveZoomLevel)
        return 0;
    view->waveZoomLevel = level;
    TrackView_MarkChanged(view);
    TrackView_InvalidateParts(view, TVPART_TRACKAREA);
    return 1;
}

// The rows that the range covers fit the track area: their height is the level that fits them all,
// and the first of them comes to the top.
void TrackList_ZoomToVerticalRange(tTRACKVIEW* view, int top, int height)
{
    tNKLIST* tracks = TracksOf(view);
    const int count = tracks ? tracks->nCount : 0;
    if (count <= 0 || top < 0)
        return;
    const int first = std::min(top / TV_ROW_UNIT, count - 1);
    const int last = std::min((top + std::max(height, 1) - 1) / TV_ROW_UNIT, count - 1);
    const tTVPANE* area = view->panes[TVP_TRACKAREA];
    const int areaHeight = area->rect.bottom - area->rect.top;
    if (areaHeight <= 0)
        return;
    const int fit = areaHeight / (last - first + 1);
    SetRowLevel(view, LevelOfHeight(fit));
    OwnerVerticalRange(view, first * TV_ROW_UNIT, view->verticalSpan, 0);
}

namespace {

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
    OwnerCursorMoved, OwnerSelectionChanged, OwnerTimeToText, nullptr, nullptr, OwnerZoom, OwnerVerticalZoomStep,
    OwnerVerticalRange, OwnerVerticalZoomLevel,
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
    EnsureBound(view);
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
    EnsureBound(view);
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
    p[TVP_TRACKLIST]->handlers = &kTrackList;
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

void UpdateExtent(tTRACKVIEW* view)
{
    int64_t length = s_Main ? s_Main->timelineLength : 0;
    if (view->project) {
        const int64_t projectLength = Project_GetLength(view->project);
        if (projectLength > length)
            length = projectLength;
    }
    TrackView_SetTimeExtent(view, length);
    // The boxes are as wide as the longest time the extent gives.
    if (tTVPANE* boxes = view->panes[TVP_TIMEBOXES]; boxes && boxes->height > 0 && view->hwnd) {
        const RECT before = boxes->boxes[0];
        TrackView_LayoutTimeBoxes(view, boxes);
        if (!EqualRect(&before, &boxes->boxes[0]))
            TrackView_InvalidateParts(view, TVPART_NOTRACKAREA | TVPART_TIMEBOXES);
    }
    tNKLIST* tracks = TracksOf(view);
    view->rowCount = tracks ? tracks->nCount : 0;
    TrackView_SetVerticalExtent(view, view->rowCount * TV_ROW_UNIT);
    // Heights change without the count changing: the rows that fit are counted again.
    OwnerVerticalRange(view, view->verticalTop, view->verticalSpan, 0);
}

// Repaints the rows of the tracks whose content changed; all rows when it cannot tell.
bool IsEventDragMode(int mode)
{
    return (mode >= 5 && mode <= 7) || mode == 21 || mode == 22 || (mode >= 25 && mode <= 28);
}

} // namespace

// ---- Repainting what a change touched ----

int TrackArea_InvalidateChanged(tTRACKVIEW* view, uint32_t a, uint32_t p, const std::vector<int>& changed)
{
    tNKLIST* tracks = TracksOf(view);
    if (!view->hwnd || !tracks)
        return 0;
    // Bits other steps of the change handler answer for.
    a &= ~(0x80u | 0x800u | 0x10000u | 0x40000u | 0x100000u);
    p &= ~(0x2000u | 0x10000u | 0x200000u | 0x4000000u);
    std::vector<char> rows(static_cast<size_t>(tracks->nCount), 0);
    auto track = [&](int i) { return static_cast<tTRACK**>(tracks->pItems)[i]; };
    auto rowsFlagged = [&](uint32_t flag) {
        for (int i = 0; i < tracks->nCount; ++i)
            if (track(i)->dwFlags & flag)
                rows[i] = 1;
    };
    bool known = false;
    const int mode = view->mouseMode;
    if (mode == 0 && a == 0x4 && !(p & ~0x88u)) {
        // A recording display update: only the rows being recorded grow.
        rowsFlagged(TRKF_ARMED);
        known = true;
    } else if (mode == TAM_MOVING || IsEventDragMode(mode)) {
        const uint32_t q = IsEventDragMode(mode) ? (p & ~0x8u) : p;
        const tTVHIT& hit = Tools_Of(view)->hit;
        if ((view->hitCode & HITCLASS_MASK) == HITCLASS_FADE && a == 0 && !(q & ~0x8u)) {
            // A fade drag: its own row; the gain band of a selected event sets every selected one.
            if (hit.trackIndex >= 0 && hit.trackIndex < tracks->nCount)
                rows[hit.trackIndex] = 1;
            if ((view->hitCode & 0xff) == FADE_GAIN && hit.event && (hit.event->dwFlags & EVF_SELECTED)
                && view->selectedEvents)
                for (int32_t k = 0; k < view->selectedEvents->nCount; ++k) {
                    const tEVENT* e = static_cast<tEVENT**>(view->selectedEvents->pItems)[k];
                    const int i = e && e->pTrack ? e->pTrack->nListIndex : -1;
                    if (i >= 0 && i < tracks->nCount)
                        rows[i] = 1;
                }
            known = true;
        } else if (a == 0 && !(q & ~0xA0u)) {
            // Events moved or trimmed: the tracks the gesture marked.
            rowsFlagged(TRKF_EDITMARK);
            known = true;
        }
    }
    // The tracks the model saw change are drawn again in every case; with neither, the whole area.
    for (int i : changed)
        if (i >= 0 && i < tracks->nCount)
            rows[i] = 1;
    if (!known && changed.empty()) {
        TrackView_InvalidateParts(view, TVPART_TRACKAREA);
        return -1;
    }
    TrackView_UpdateTrackLayout(view);
    const tTVPANE* area = view->panes[TVP_TRACKAREA];
    int count = 0;
    for (int i = 0; i < tracks->nCount; ++i) {
        const tTRACKROW* row = rows[i] ? TrackView_GetTrackRow(view, i) : nullptr;
        if (!row || row->fullBottom <= row->top || row->top >= area->rect.bottom)
            continue;
        RECT r = {area->rect.left, row->top, area->rect.right, row->fullBottom};
        InvalidateRect(view->hwnd, &r, FALSE);
        ++count;
    }
    TrackView_MarkChanged(view);
    return count;
}

// ---- What the change handler asks of the headers ----

int TrackList_RefreshSurroundPans(tTRACKVIEW* view)
{
    // Every audio header's surround pan control is drawn again at its owner's position.
    return TrackList_SyncAllSurroundPans(view);
}

void TrackList_PaintTopBar(tTRACKVIEW* view, HDC dc)
{
    if (!view || !view->mainExt || !view->hwnd || !view->panes[TVP_TRACKLIST])
        return;
    const RECT corner = TopBarRect(view);
    if (corner.right <= corner.left || corner.bottom <= corner.top)
        return;
    wchar_t text[64];
    FormatTime(TrackView_GetCursorOrPlayPosition(view), text, 64, true);
    if (dc) {
        PaintTopBar(view, dc, corner, text);
        return;
    }
    // A live update between paints: only when the text changed, drawn aside and copied in one block.
    if (g_Prefs.timeDisplayLazyPaint && wcscmp(text, view->mainExt->topBarText) == 0)
        return;
    HDC window = GetDC(view->hwnd);
    if (!window)
        return;
    const int w = corner.right - corner.left, h = corner.bottom - corner.top;
    HDC memory = g_Prefs.timeDisplayPaintOffscreen && h > 24 ? CreateCompatibleDC(window) : nullptr;
    HBITMAP bitmap = memory ? CreateCompatibleBitmap(window, w, h) : nullptr;
    if (memory && bitmap) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        SetViewportOrgEx(memory, -corner.left, -corner.top, nullptr);
        PaintTopBar(view, memory, corner, text);
        SetViewportOrgEx(memory, 0, 0, nullptr);
        BitBlt(window, corner.left, corner.top, w, h, memory, 0, 0, SRCCOPY);
        SelectObject(memory, old);
    } else {
        PaintTopBar(view, window, corner, text);
    }
    if (bitmap)
        DeleteObject(bitmap);
    if (memory)
        DeleteDC(memory);
    ReleaseDC(view->hwnd, window);
}

void TrackList_SetTimeBoxHooks(const tTIMEBOXHOOKS* hooks)
{
    s_TimeBoxHooks = hooks ? *hooks : tTIMEBOXHOOKS{};
}

bool TrackList_SnapTimeDisplay(tTRACKVIEW* view, POINT cursor, RECT* place)
{
    if (!view || !view->mainExt || !view->hwnd || !view->panes[TVP_TRACKLIST] || !IsWindowVisible(view->hwnd))
        return false;
    RECT box = TopBarRect(view);
    if (box.right <= box.left || box.bottom <= box.top)
        return false;
    MapWindowPoints(view->hwnd, nullptr, reinterpret_cast<POINT*>(&box), 2);
    if (!PtInRect(&box, cursor))
        return false;
    if (place)
        *place = box;
    return true;
}

// The track that track commands act on when none is named: the one the header or a drop last
// focused; a view without a track list has track 0 in focus, as a newly bound timeline does.
int TrackList_GetFocusTrack(tTRACKVIEW* view)
{
    return view && view->mainExt ? view->mainExt->focusTrack : 0;
}

void TrackList_SetFocusCode(tTRACKVIEW* view, int code)
{
    if (!view || !view->mainExt)
        return;
    view->mainExt->focusCode = code;
    TrackView_InvalidateParts(view, TVPART_TRACKLIST);
}

namespace {

// A focus code inside [first, last] naming one of n things from first + offset on is held to the
// last that exists (2, the pan, when none does) and set again.
void ClampFocusCode(tTRACKVIEW* view, int first, int last, int lastValid, bool none)
{
    if (!view || !view->mainExt)
        return;
    int code = view->mainExt->focusCode;
    if (code < first || code > last)
        return;
    if (code >= lastValid)
        code = none ? 2 : lastValid;
    TrackList_SetFocusCode(view, code);
}

} // namespace

void TrackList_ClampBusFocus(tTRACKVIEW* view, int n)
{
    ClampFocusCode(view, 256, 511, n + 254, n == 1);
}

void TrackList_ClampFxFocus(tTRACKVIEW* view, int n)
{
    ClampFocusCode(view, 512, 767, n + 511, n == 0);
}

int TrackView_TrackAtYExtended(tTRACKVIEW* view, int y)
{
    tNKLIST* tracks = view ? TracksOf(view) : nullptr;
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
    if (!s_Main)
        return -1;
    tTRACKVIEW* view = &s_Main->view;
    s_Main->item = item;
    WindowHook_DockItemAddState(item, DOCKITEM_OWNKEYS);
    s_Main->frameWindow = WindowHook_FrameWindow();
    TrackView_Init(view, &s_Main->frameWindow);
    SetPanes(view);
    view->mainExt = &s_Main->ext;
    s_Main->ext.item = item;
    s_Main->ext.playRate = 1.0;
    s_Main->ext.colorCount = 8;
    s_Main->ext.focusCode = SLIDERSRC_PAN;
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
        EnsureBound(view);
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
    TrackList_FreePane(&s_Main->view);
    delete s_Main;
    s_Main = nullptr;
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
    if (s_Main)
        return nullptr;   // one main timeline
    s_Main = new (std::nothrow) tMAINTIMELINE();
    if (!s_Main)
        return nullptr;
    wchar_t title[64];
    WindowHook_LoadString(IDS_TRACKS_TITLE, title, 64);
    WINDOWPLACEMENT wp = {sizeof(wp)};
    wp.showCmd = SW_SHOWNA;
    wp.rcNormalPosition = {40, 20, 440, 320};
    tDOCKITEM* item = WindowHook_DockItemCreate(0x302, nullptr, &kMainOps, title, &wp, slot, 0, 0, nullptr);
    if (!item) {
        TrackList_FreePane(&s_Main->view);
        delete s_Main;   // the create operation never ran, or destroy already freed it
        s_Main = nullptr;
        return nullptr;
    }
    g_MainTrackView = &s_Main->view;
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
    if (s_Main && &s_Main->view == view)
        s_Main->timelineLength = g_Prefs.minProjectDisplayLength > 0 ? g_Prefs.minProjectDisplayLength : 1200000000;
    // Every track is cut again, but for a project fresh from a read that cut its lists: there only
    // the tracks marked changed since (the length and the transport follow either way).
    if (project)
        Project_UpdateLength(project, (project->dwFreshEvents.load() & PRJFRESH_SEGMENTSBUILT) ? 0 : 1, 0);
    if (s_Main && &s_Main->view == view)
        TrackView_BuildMarkerTimes(view, &s_Main->markerTimes);
    UpdateExtent(view);
    TrackView_PlaceCursor(view, 0, 0);
    TrackView_ScrollToCursor(view, 15);
    TrackView_ClearSelectionHistory(view);
    TrackList_ClampBusFocus(view, 1);
    // Envelopes read from a file take the shown kinds of the View menu.
    if (project && s_Main && &s_Main->view == view)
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
    if (s_Main && &s_Main->view == view)
        s_Main->timelineLength = g_Prefs.minProjectDisplayLength > 0 ? g_Prefs.minProjectDisplayLength : 1200000000;
    UpdateExtent(view);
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
    return s_Main && &s_Main->view == view ? s_Main->timelineLength : TrackView_GetTimeExtent(view);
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

int TrackView_OnProjectChangedCounted(uint32_t a, uint32_t p)
{
    tTRACKVIEW* view = g_MainTrackView;
    if (!view)
        return 0;
    // Binding a project cuts every track of it again: a forced rebuild right after would redo it.
    const bool bound = view->project != g_CurrentProject;
    if (bound)
        TrackView_BindProject(view, g_CurrentProject);
    // What no event of a project just read holds is taken once, by the first handling after it.
    const uint32_t fresh = view->project ? view->project->dwFreshEvents.exchange(0) : 0;
    // An undo or a load replaces event records: the selection list and the hit record follow the
    // project again (a running gesture holds capture, so nothing else edits meanwhile). A new
    // length alone replaces none.
    if ((p & ~uint32_t(PRJCHG_LENGTH)) && view->mouseMode == 0)
        TrackView_RefreshEventSelectionEx(view, fresh);
    // Which tracks changed, before the length update rebuilds their segments and clears the mark.
    std::vector<int> changed;
    if (tNKLIST* tracks = TracksOf(view))
        for (int i = 0; i < tracks->nCount; ++i)
            if (Track_NeedsRebuild(static_cast<tTRACK**>(tracks->pItems)[i]))
                changed.push_back(i);
    int rows = 0;
    tPROJECT* project = view->project;
    if (a & 0x10000)
        App_OrChanges(&g_PendingChanges, 0x40000);
    if ((p & 0x200) && project)
        for (tNKLIST* tracks = TracksOf(view); tracks; tracks = nullptr)
            for (int i = 0; i < tracks->nCount; ++i)
                Track_ReleaseVideoStreams(static_cast<tTRACK**>(tracks->pItems)[i]);
    if ((p & (0x4000 | 0x8000)) && project) {
        TrackView_InvalidateParts(view,
                                  Project_UpdateEffectiveMute(project) == 1
                                      ? uint32_t{TVPART_ALL}
                                      : TVPART_MARKERBARS | TVPART_SPARE5 | TVPART_RULER | TVPART_BUSROWS | TVPART_TRACKLIST);
        App_OrChanges(&g_PendingChanges, 0x10000);
    }
    if ((p & (0x8000 | 0x4)) && project) {
        TrackView_CommitEventSelectionEx(view, fresh);
        App_OrChanges(&g_PendingChanges, 0x10000);
    }
    if ((p & (0x10000 | 0x400)) && project) {
        Project_UpdateLength(project, (p & 0x400) && !bound ? 1 : 0, 1);
        TrackView_MarkChanged(view);
        if (g_ProjectChanges.load(std::memory_order_acquire) & 0x200000)
            p |= 0x200000;
    }
    if ((p & kMarkersChanged) && s_Main && view == &s_Main->view) {
        TrackView_BuildMarkerTimes(view, &s_Main->markerTimes);
        // The bars show their glyph rows only while they have items.
        if (MarkerBar_NeedsLayout(view))
            TrackView_Relayout(view);
        TrackView_InvalidateParts(view, TVPART_ALL);
    }
    if ((p & 0x2) && project) {
        if (!(fresh & PRJFRESH_NOEDITMARKS))
            Project_ClearEventEditFlags(project, 1);
        App_OrChanges(&g_PendingChanges, 0x10000);
    }
    if (a & 0x80) {
        if (view->project)
            if (const tTIMEFORMAT* format = Project_GetTimeFormat(view->project))
                view->timeFormat = *format;
        TrackView_SetGridSpacing(view, g_Prefs.gridSpacing);
        TrackView_Relayout(view);
    }
    if (p & (0x1000000 | 0x400000 | 0x40000))
        TrackView_InvalidateParts(view, TVPART_TRACKLIST);
    if (p & (0x40000 | 0x200000 | 0x400000 | 0x1000000)) {
        // While recording the timeline grows a whole span at a time ahead of the project's end.
        bool unchanged = false;
        if ((a & 0x4) && view->visibleSpan != 0 && s_Main && &s_Main->view == view && project) {
            const int64_t length = Project_GetLength(project), span = view->visibleSpan;
            const int64_t candidate = length + span - length % span;
            unchanged = candidate <= s_Main->timelineLength;
            if (!unchanged)
                s_Main->timelineLength = candidate;
        }
        UpdateExtent(view);
        if (!unchanged)
            TrackView_InvalidateParts(view, TVPART_NOTRACKAREA | TVPART_HSCROLL);
        App_OrChanges(&g_PendingChanges, 0x10000);
    } else if ((p & (0x4 | 0x40)) || (a & 0x40)) {
        TrackView_InvalidateParts(view, TVPART_TRACKAREA);
        App_OrChanges(&g_PendingChanges, 0x10000);
    }
    if ((p & (0x8 | 0x80)) || (a & 0x4)) {
        rows = TrackArea_InvalidateChanged(view, a, p, changed);
        App_OrChanges(&g_PendingChanges, 0x10000);
    }
    if ((p & 0x100) || (a & 0x10)) {
        if (project)
            if (const tTIMEFORMAT* format = Project_GetTimeFormat(project))
                view->timeFormat = *format;
        TrackView_InvalidateParts(view, TVPART_MARKERBARS);
        TrackView_Relayout(view);
    }
    if (a & 0x100000)
        TrackView_InvalidateParts(view, TVPART_NOTRACKAREA | TVPART_MARKERBARS);
    if ((p & (0x2000 | 0x800)) && project) {
        BusTrack_Rebuild(view);
        BusTrack_SetVerticalExtent(view, BusTrack_TotalHeight(view));
        TrackView_InvalidateParts(view, TVPART_TRACKLIST);
    }
    if ((p & (0x400000 | 0x800000 | 0x1000000 | 0x2000 | 0x800)) || (a & 0x80)) {
        if (view->mainExt)
            view->mainExt->flags |= TVX_ROWSDIRTY;
        TrackView_MarkChanged(view);
        TrackView_InvalidateParts(view, TVPART_TRACKLIST);
        SurroundPanner_Refresh(0);
    }
    if ((p & 0x100000) && project && BusModel_GetMasterMode(project) == NKMIXER_51) {
        TrackList_RefreshSurroundPans(view);
        BusTrack_RefreshSurroundPans(view);
    }
    if ((p & (0x800000 | 0x400000)) && project) {
        TrackList_UpdateAutomatedControls(view, -1, 1);
        Project_UpdateCompositeNesting(project);
        Project_UpdateEffectiveMute(project);
        App_OrChanges(&g_PendingChanges, 0x10000);
    } else if ((p & 0x20000000) && project) {
        TrackList_UpdateAutomatedControls(view, -1, (p & 0x400000) ? 1 : 0);
    }
    if ((p & 0x2000) && project) {
        TrackList_ClampBusFocus(view, BusModel_GetBusCount(project) + 1);
        TrackList_ClampFxFocus(view, BusModel_GetFxCount(project));
    }
    if ((a & 0x1) || (p & 0x80000))
        TrackView_InvalidateParts(view, TVPART_MARKERBARS | TVPART_SPARE5 | TVPART_RULER | TVPART_BUSROWS);
    if (((a & 0x8000) || (p & 0x20000)) && project)
        PrerenderCache_InvalidateTrack(project, nullptr, 1);
    return rows;
}

void TrackView_OnProjectChanged(uint32_t changes, uint32_t projectChanges)
{
    TrackView_OnProjectChangedCounted(changes, projectChanges);
}

NKRESULT TrackView_ForwardCommand(int word, tTRACK* track)
{
    if (g_MainTrackView)
        EnsureBound(g_MainTrackView);
    // Every command the frame passes on is the timeline's; one it does not take found nothing to act
    // on (no event, track or selection), which the menus grey: it does nothing.
    if (!g_MainTrackView || !TrackView_RouteCommand(g_MainTrackView, (WPARAM)(uint32_t)word, reinterpret_cast<LPARAM>(track)))
        return NK_S_FALSE;
    KeyMap_NoteCommand(LOWORD(word), KEYCMD_TIMELINE);
    return NK_S_OK;
}
