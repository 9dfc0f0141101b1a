// The main timeline's track list pane: the headers' slider, splitter, press and drag gestures, the
// time box above them and their menus (the headers are laid out, hit and painted in tracks/), and
// what the change handler asks of them.
#include "editing/main_timeline_internal.h"

#include "framework/keymap.h"
#include "framework/skin.h"
#include "editing/timeline_edits.h"
#include "editing/event_menu.h"
#include "model/keyframe_lanes.h"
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

#include <windowsx.h>

#include "include/prefs.h"
#include "transport/transport.h"
#include "model/app_state.h"
#include "model/track.h"
#include "model/track_switches.h"
#include "nkkernel.h"
#include "resources/command_ids.h"
#include "resources/editing_res.h"
#include "editing/tools.h"
#include "timeline/displaylist.h"
#include "timeline/window_hooks.h"
#include "tracks/record_input.h"
#include "tracks/surround_pan.h"

namespace {

void FillSolid(HDC dc, const RECT& r, COLORREF color)
{
    SetBkColor(dc, color);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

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
    MainTimeline_EnsureBound(view);
    Skin_DrawBitmap(dc, &pane->rect, nullptr, &g_Skin.background);
    wchar_t text[64];
    MainTimeline_FormatTime(TrackView_GetCursorOrPlayPosition(view), text, 64, true);
    PaintTopBar(view, dc, TopBarRect(view), text);
    HGDIOBJ oldFont = SelectObject(dc, NkGetUIFont(100));
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    tNKLIST* tracks = MainTimeline_TracksOf(view);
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
        MainTimeline_EnsureBound(view);
        if (BusTrack_HasFocus(view)) {
            if (BusTrack_SurroundPanKey(view, k))
                return 1;
        } else if (tNKLIST* tracks = MainTimeline_TracksOf(view); tracks && view->mainExt && view->mainExt->focusTrack >= 0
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
    MainTimeline_EnsureBound(view);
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
    MainTimeline_EnsureBound(view);
    if (!view->project)
        return;
    int hit = -2;
    TrackHeaderHitTest(view, x, y, &hit);
    tNKLIST* list = MainTimeline_TracksOf(view);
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
    MainTimeline_EnsureBound(view);
    if (BusTrack_HeaderMouse(view, pane->rect, msg, keys, lParam))
        return 0;
    TrackHeaderHitTest(view, mx, my, &index);
    tNKLIST* tracks = MainTimeline_TracksOf(view);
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

// The splitter shows the sizing pointer; the rest of the headers the arrow.
int ListCursor(tTRACKVIEW*, tTVPANE*, uint32_t hitCode)
{
    return (hitCode & 0xffff) == TLH_PANEEDGE ? 9 : 32512;
}

} // namespace

const tTVPANEHANDLERS g_MainTimelineTrackList = {nullptr,    ListLayout, ListHitTest, ListMouse, ListPaint,
                                                 ListCursor, nullptr,    ListMessage, nullptr};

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
    MainTimeline_FormatTime(TrackView_GetCursorOrPlayPosition(view), text, 64, true);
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
