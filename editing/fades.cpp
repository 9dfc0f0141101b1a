// Fade and gain handles of events: where they are under the pointer, their texts, and dragging them.
#include "editing/tools.h"

#include <math.h>
#include <stdio.h>
#include <wchar.h>
#include <windowsx.h>

#include <algorithm>

#include "editing/event_menu.h"
#include "editing/snap.h"
#include "include/event.h"
#include "include/prefs.h"
#include "include/track.h"
#include "model/event.h"
#include "model/project.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "resources/command_ids.h"
#include "timeline/displaylist.h"
#include "timeline/trackview.h"

namespace {

// Both the fade drag and the menu command open their undo step with this kind.
const int32_t kEditKindCrossfade = 46;

// The one fade drag of the process.
struct tFADEDRAG {
    // Set from button down to button up or cancel. Null means no gesture is running, and mouse
    // moves and releases are then ignored.
    tEVENT*     event;
    // The fades as they were at the press. Each move computes from these, not from the last move,
    // so a fade pushed shorter by the other one grows back when the pointer returns.
    tEVENTFADES saved;
} s_Fade;

// Height of the gain line, with 2 pixels of the rectangle kept out of the scale. For top 0 and
// bottom 102, gain 0.5 gives 52 and gain 1 gives 2.
int GainLineY(const RECT& r, float gain)
{
    return r.bottom - (int)floor((double)(r.bottom - r.top - 2) * gain + 0.5);
}

// Turns a pointer height into a gain from 0 to 1. For top 0 and bottom 102, y 50 gives 0.5; y 102
// would give -0.02 and is held at 0.
float LevelAtY(const RECT& r, int y)
{
    if (r.bottom == r.top)
        return 0;
    double v = (double)(r.bottom - y - 2) / (double)(r.bottom - r.top - 2);
    return (float)std::clamp(v, 0.0, 1.0);
}

// Reverse of LevelAtY, used to place the grab: 0.5 in a rectangle from 0 to 102 gives 50, which
// LevelAtY turns back into 0.5. GainLineY gives 52 for the same gain, so the two must not be
// swapped.
int YAtLevel(const RECT& r, float level)
{
    return r.bottom - (int)((double)(r.bottom - r.top - 2) * level + 0.5) - 2;
}

bool Near(int64_t t, int64_t p, int64_t tolerance)
{
    return (t > p ? t - p : p - t) <= tolerance;
}

// Lets go only of a capture this view's window holds, so another window's capture is left alone.
void ReleaseCaptureOf(tTRACKVIEW* view)
{
    if (view->hwnd && GetCapture() == view->hwnd)
        ReleaseCapture();
}

} // namespace

// Gain in tenths of a decibel: 0.5 gives -60, meaning -6.0 dB, and 2.0 gives 60. The 0.1 pushes
// the value away from zero before the cast cuts it off, so a result just short of a whole tenth
// does not lose one. Zero and negative gains return floor before the logarithm is taken.
int Gain_ToDbTenths(double gain, int floor)
{
    if (gain == 1.0)
        return 0;
    if (gain <= 0.0)
        return floor;
    if (gain > 1.0)
        return (int)(200.0 * log10(gain) + 0.1);
    const int v = (int)(200.0 * log10(gain) - 0.1);
    return v < floor ? floor : v;
}

// Returns the number of characters written, or 0 when there is nothing to show or the text did not
// fit. The event's pFades must be set, as it is read without a test.
int Fade_PartText(wchar_t* buffer, int size, const tEVENT* e, uint32_t part)
{
    if (!buffer || size < 1 || !e)
        return 0;
    const bool video = e->nType == TRACKTYPE_VIDEO;
    wchar_t value[48];
    // With the floor at -600, only a gain that reaches it passes the test for below -599 and is
    // shown as -Inf. A gain of 0.5 reads -6.0 dB on audio and 50 % on video.
    const int db = Gain_ToDbTenths(e->pFades->fGain, -600);
    if (video)
        swprintf(value, 48, L"is %d %%", (int)(e->pFades->fGain * 100));
    else if (db < -599)
        swprintf(value, 48, L"is -Inf. dB");
    else
        swprintf(value, 48, L"is %.1f dB", db / 10.0);
    // Times count in units of 100 nanoseconds, so a fade of 5,000,000 is shown as 0.500 seconds.
    const double in = (double)e->pFades->nFadeIn / 1e7, out = (double)e->pFades->nFadeOut / 1e7;
    int n = 0;
    switch (part) {
    case FADE_IN: case FADE_XFADE:
        n = swprintf(buffer, size, L"Fade offset %.3f", in);
        break;
    case FADE_OUT: case FADE_XFADEEARLIER:
        n = swprintf(buffer, size, L"Fade offset %.3f", out);
        break;
    case FADE_INGAIN:
        n = swprintf(buffer, size, L"%ls %.3f %ls", video ? L"Opacity at" : L"Gain at", in, value);
        break;
    case FADE_OUTGAIN:
        n = swprintf(buffer, size, L"%ls %.3f %ls", video ? L"Opacity at" : L"Gain at", out, value);
        break;
    case FADE_GAIN:
        n = swprintf(buffer, size, L"%ls %ls", video ? L"Opacity" : L"Gain", value);
        break;
    default:
        buffer[0] = 0;
        break;
    }
    return n < 0 ? 0 : n;
}

// The handles are found from the event's own fades, so a long fade's end is as easy to grab as a
// short one's.
uint32_t Fade_HitTest(tTRACKVIEW* view, const tSEGMENT*, tEVENT* e, int x, int y, int64_t time)
{
    RECT r;
    if (!e || !TrackArea_EventRect(view, e, &r))
        return 0;
    // Five pixels turned into time, so the handles are equally wide to the hand at any zoom.
    const int64_t tolerance = TrackView_PixelsToDuration(view, 5);
    const int64_t start = e->nStart, end = e->nStart + e->nLength;
    const int g = GainLineY(r, e->pFades->fGain);
    const bool onGain = g - 7 <= y && y <= g + 3;
    const bool atTop = r.top - 2 <= y && y <= r.top + 6;
    (void)x;
    // Without a fade-in there is no fade end to grab, so the handle sits at the event's start, and
    // only in the strip along the top; the rest of the edge stays free for other uses.
    if (e->pFades->nFadeIn <= 0) {
        if (Near(time, start, tolerance) && atTop)
            return FADE_INGAIN;
    } else if (Near(time, start + e->pFades->nFadeIn, tolerance)) {
        if (onGain)
            return FADE_INGAIN;
        tEVENT* earlier = Event_FindOverlapAtStart(view, e);
        // An earlier event overlapping the start makes this a crossfade, provided it ends no later
        // than this one. For an event from 100 to 200, an earlier one from 50 to 120 gives
        // FADE_XFADE, while one from 50 to 250 gives FADE_IN.
        return earlier && earlier->nStart + earlier->nLength <= end ? FADE_XFADE : FADE_IN;
    }
    // Tested after the fade-in, so where both handles lie within reach of the pointer the fade-in
    // wins.
    if (e->pFades->nFadeOut <= 0) {
        if (Near(time, end, tolerance) && atTop)
            return FADE_OUTGAIN;
    } else if (Near(time, end - e->pFades->nFadeOut, tolerance)) {
        return onGain ? FADE_OUTGAIN : FADE_OUT;
    }
    // The gain line comes last, so the fade handles on it are found first. The band is cut at the
    // event's top edge, and low tracks do not offer it.
    if (g_Prefs.showXFadeMode >= 2 && r.bottom - r.top > g_Prefs.minTrackHeightForEnvelopes
        && y >= std::max(g - 7, (int)r.top - 2) && y <= g + 3)
        return FADE_GAIN;
    return 0;
}

// Runs the whole gesture through view->mouseMode: 0, then TAM_PRESSED, then TAM_MOVING once the
// pointer has really moved, and back to 0. The right button uses TAM_FADEMENU instead. Every
// button-down requires mode 0, so two gestures cannot overlap.
LRESULT Fade_Mouse(tTRACKVIEW* view, UINT msg, WPARAM keys, POINT pt)
{
    tTOOLSTATE* st = Tools_Of(view);
    tEVENT* e = st->hit.event;
    const uint32_t part = (view->hitCode & 0xff);
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        if ((keys & MK_RBUTTON) || part == 0 || part > 9 || !e || view->mouseMode != 0)
            return 0;
        RECT r;
        if (!TrackArea_EventRect(view, e, &r))
            return 0;
        st->press = pt;
        st->doubleClick = msg == WM_LBUTTONDBLCLK;
        st->fadePart = part;
        s_Fade.event = e;
        s_Fade.saved = *e->pFades;
        st->fadeLower = st->fadeUpper = 0;
        st->fadeGain = e->pFades->fGain;
        // State 1 drags the gain alone; state 2, set below, drags a fade's end in time.
        st->fadeState = 1;
        const int64_t length = e->nLength;
        if (part == FADE_IN || part == FADE_XFADE || part == FADE_INGAIN) {
            st->fadeStart = e->pFades->nFadeIn;
            // The limits bound the change, not the position. A fade-in of 20 in an event of length
            // 100 may change by -20 to 80, which keeps it between 0 and the full length.
            st->fadeLower = std::min<int64_t>(-e->pFades->nFadeIn, 0);
            st->fadeUpper = std::max<int64_t>(length - e->pFades->nFadeIn, 0);
            st->fadeState = 2;
        } else if (part == FADE_OUT || part == FADE_OUTGAIN || part == FADE_XFADEEARLIER) {
            // The handle of a fade-out is where it begins: length 100 and fade-out 30 put it at
            // 70, with changes from -70 to 30.
            st->fadeStart = length - e->pFades->nFadeOut;
            st->fadeUpper = e->pFades->nFadeOut;
            st->fadeLower = e->pFades->nFadeOut - length;
            // With automatic crossfades and an overlap at the start, the fade-out may not eat into
            // the fade-in: fade-in 20, fade-out 30 and length 100 stop the change at -50.
            if (g_Prefs.autoCrossfade && Event_FindOverlapAtStart(view, e))
                st->fadeLower = std::min<int64_t>(e->pFades->nFadeIn + e->pFades->nFadeOut - length, 0);
            st->fadeState = 2;
        }
        const int handleX = st->fadeState == 2 ? TrackView_TimeToX(view, e->nStart + st->fadeStart) : pt.x;
        // Distance from the pointer to the handle, added back on each move so the handle does not
        // jump to the pointer when the drag begins.
        st->fadeGrab = {handleX - pt.x, YAtLevel(r, st->fadeGain) - pt.y};
        if (st->fadeState == 1)
            st->fadeGrab.x = 0;
        view->mouseMode = TAM_PRESSED;
        st->fadeOpen = false;
        if (view->hwnd)
            SetCapture(view->hwnd);
        return 0;
    }
    case WM_MOUSEMOVE: {
        if (!view->hwnd || GetCapture() != view->hwnd || !s_Fade.event || (view->mouseMode != TAM_PRESSED && view->mouseMode != TAM_MOVING))
            return 0;
        e = s_Fade.event;
        if (view->mouseMode == TAM_PRESSED) {
            // A movement of one pixel still counts as a click, which the button-up handles
            // differently from a drag.
            if (abs(pt.x - st->press.x) <= 1 && abs(pt.y - st->press.y) <= 1)
                return 0;
            view->mouseMode = TAM_MOVING;
            (void)EditTx_Begin(view->project, kEditKindCrossfade, nullptr);
            // The undo step opens at the first real movement and saves the event before its fades
            // change, so a plain click leaves no undo step.
            EditTx_SaveEvent(view->project, e, UNDOSAVE_EVENT, 0);
            st->fadeOpen = true;
        }
        RECT r;
        if (!TrackArea_EventRect(view, e, &r))
            return 0;
        const int x = std::clamp<int>(pt.x + st->fadeGrab.x, r.left, r.right + 1);
        const int y = std::clamp<int>(pt.y + st->fadeGrab.y, r.top, r.bottom + 1);
        int64_t change = 0;
        if (st->fadeState == 2) {
            int64_t t = TrackView_XToTime(view, x);
            // Holding Shift turns snapping off for as long as it is down.
            if (!(keys & MK_SHIFT))
                t = TrackView_SnapFadeTime(view, t, e);
            change = std::clamp<int64_t>(t - e->nStart - st->fadeStart, st->fadeLower, st->fadeUpper);
        }
        // The pointer's height matters only in state 1; while a fade end is dragged, the gain
        // stays as it was at the press.
        const float gain = st->fadeState == 1 ? LevelAtY(r, y) : st->fadeGain;
        tEVENTFADES f = s_Fade.saved;
        const int64_t length = e->nLength;
        switch (st->fadePart) {
        case FADE_IN: case FADE_XFADE: case FADE_INGAIN:
            f.nFadeIn = s_Fade.saved.nFadeIn + change;
            // The dragged fade wins and the other one gives way. With length 100, fade-in 20 and
            // fade-out 30, a change of 60 gives a fade-in of 80 and a fade-out of 20.
            if (f.nFadeIn + s_Fade.saved.nFadeOut > length)
                f.nFadeOut = length - f.nFadeIn;
            if (st->fadePart == FADE_INGAIN)
                f.fGain = gain;
            break;
        case FADE_OUT: case FADE_XFADEEARLIER: case FADE_OUTGAIN:
            // The sign is turned round: moving the handle right makes a fade-out shorter.
            f.nFadeOut = s_Fade.saved.nFadeOut - change;
            if (f.nFadeOut + s_Fade.saved.nFadeIn > length)
                f.nFadeIn = length - f.nFadeOut;
            if (st->fadePart == FADE_OUTGAIN)
                f.fGain = gain;
            break;
        case FADE_GAIN:
            f.fGain = gain;
            break;
        default:
            break;
        }
        Event_SetFades(e, &f);
        EditTx_MarkDirty(view->project);
        wchar_t tip[96];
        if (Fade_PartText(tip, 96, e, st->fadePart))
            TrackView_ShowTipAt(view, pt.x, pt.y + 20, tip, nullptr);
        return 0;
    }
    case WM_LBUTTONUP: {
        if (!s_Fade.event)
            return 0;
        e = s_Fade.event;
        // A click without movement puts the cursor on the handle, rounded to frames. With start
        // 100 and fade-in 20 that is 120; parts other than the fade-in ones go to where the
        // fade-out begins.
        if (view->mouseMode == TAM_PRESSED) {
            int64_t t = st->fadePart == FADE_IN || st->fadePart == FADE_XFADE || st->fadePart == FADE_INGAIN
                            ? e->nStart + e->pFades->nFadeIn
                            : e->nStart + e->nLength - e->pFades->nFadeOut;
            t = TrackView_QuantizeToFrames(view, t);
            TrackView_SetSelectionEx(view, t, 0, (keys & MK_SHIFT) ? TVSEL_EXTEND : 0);
        } else if (st->fadeOpen) {
            (void)EditTx_End(view->project, 0);
        }
        st->fadeOpen = false;
        s_Fade.event = nullptr;
        view->mouseMode = 0;
        ReleaseCaptureOf(view);
        TrackView_HideTrackingTip(view);
        return 0;
    }
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        if ((keys & MK_LBUTTON) || view->mouseMode != 0 || !e || part == 0 || part > 9)
            return 0;
        st->press = pt;
        st->fadePart = part;
        s_Fade.event = e;
        view->mouseMode = TAM_FADEMENU;
        if (view->hwnd)
            SetCapture(view->hwnd);
        return 0;
    case WM_RBUTTONUP: {
        if (keys & MK_LBUTTON)
            return 0;
        // Read before the state is reset below. Mode and capture must be given back before the
        // menu opens, because the menu runs its own message loop and takes the mouse.
        const bool menu = view->mouseMode == TAM_FADEMENU && s_Fade.event;
        e = s_Fade.event;
        s_Fade.event = nullptr;
        view->mouseMode = 0;
        ReleaseCaptureOf(view);
        if (!menu)
            return 0;
        const int64_t offset = TrackView_XToTime(view, st->press.x) - e->nStart;
        // Side 1 is the fade-in and 3 the fade-out; a click on the gain line also gets side 1.
        const int side = st->fadePart == FADE_OUT || st->fadePart == FADE_OUTGAIN || st->fadePart == FADE_XFADEEARLIER
                             ? 3 : 1;
        int crossfade = 0;
        if (HMENU fades = Fade_BuildMenu(view, e, offset, side, &crossfade)) {
            POINT screen = pt;
            if (view->hwnd)
                ClientToScreen(view->hwnd, &screen);
            // The chosen id comes back as the return value instead of as a message; 0 means the
            // menu was dismissed.
            const UINT how = TPM_RETURNCMD | TPM_RIGHTBUTTON;
            const UINT command = g_TrackViewTrackPopup ? g_TrackViewTrackPopup(fades, how, screen.x, screen.y, view->hwnd)
                                                       : (UINT)TrackPopupMenu(fades, how, screen.x, screen.y, 0,
                                                                              view->hwnd, nullptr);
            // The menu was handed over by Fade_BuildMenu, so it is freed here whether or not
            // something was chosen.
            DestroyMenu(fades);
            if (command)
                Fade_ApplyMenuCommand(view, e, (int)command, side);
        }
        return 0;
    }
    case WM_CANCELMODE:
        // An open undo step is ended with 1, where a finished drag passes 0. The selection is then
        // listed again, which also drops the remembered hit.
        if (st->fadeOpen) {
            (void)EditTx_End(view->project, 1);
            TrackView_RefreshEventSelection(view);
        }
        st->fadeOpen = false;
        s_Fade.event = nullptr;
        view->mouseMode = 0;
        ReleaseCaptureOf(view);
        TrackView_HideTrackingTip(view);
        TrackView_InvalidateParts(view, TVPART_TRACKAREA);
        return 0;
    default:
        return 0;
    }
}

// ---- The fade-type menu ----

namespace {

// Curves in menu order, with their names.
const int32_t kMenuCurves[5] = {CURVE_LINEAR, CURVE_FAST, CURVE_SLOW, CURVE_SMOOTH, CURVE_SHARP};
const wchar_t* const kCurveNames[5] = {L"Linear", L"Fast", L"Slow", L"Smooth", L"Sharp"};
// The single-side items in their order, and the menu order of the curves they set.
const UINT kInItems[5] = {32453, 32452, 32454, 32458, 32459};
// CurveOfSingle decides what each id sets, so the order here is only the order shown: Fast,
// Linear, Slow, Smooth, Sharp for the fade-in, but Slow, Linear, Fast, Smooth, Sharp for the
// fade-out.
const UINT kOutItems[5] = {32457, 32455, 32456, 32460, 32461};

// Ids run in blocks, three curves and then two more for each side: 32453 is index 1, Fast, on side
// 1, and 32461 is index 4, Sharp, on side 3. For any other id it returns 0 and leaves side
// untouched.
int CurveOfSingle(UINT id, int* side)
{
    if (id >= 32452 && id <= 32454) {
        *side = 1;
        return kMenuCurves[id - 32452];
    }
    if (id >= 32455 && id <= 32457) {
        *side = 3;
        return kMenuCurves[id - 32455];
    }
    if (id == 32458 || id == 32459) {
        *side = 1;
        return kMenuCurves[3 + (id - 32458)];
    }
    if (id == 32460 || id == 32461) {
        *side = 3;
        return kMenuCurves[3 + (id - 32460)];
    }
    return 0;
}

// Gives -1 for a curve not in the menu, which matches no row, so the crossfade grid then shows no
// check mark.
int IndexOfCurve(int32_t curve)
{
    for (int i = 0; i < 5; ++i)
        if (kMenuCurves[i] == curve)
            return i;
    return -1;
}

} // namespace

// Builds a grid of 25 curve pairs when another event overlaps on that side, otherwise the five
// curves of the single fade; crossfade tells the caller which. The returned menu belongs to the
// caller. Null comes back without an event, for side 0, or when Windows creates no menu.
HMENU Fade_BuildMenu(tTRACKVIEW* view, tEVENT* e, int64_t offset, int side, int* crossfade)
{
    if (crossfade)
        *crossfade = 0;
    if (!e || side == 0)
        return nullptr;
    tEVENT* partner = side == 1 ? Event_FindOverlapAtStart(view, e) : Event_FindOverlappedBy(view, e);
    // A partner that ends before this fade-out begins shares nothing with it. For an event ending
    // at 200 with a fade-out of 30, a partner ending at 165 is dropped and one ending at 170 is
    // kept.
    if (side == 3 && partner && partner->nStart + partner->nLength < e->nStart + e->nLength - e->pFades->nFadeOut)
        partner = nullptr;
    (void)offset;
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return nullptr;
    if (partner) {
        // In curves across, out curves down: one column a fade-in curve.
        const int in = IndexOfCurve(side == 1 ? e->pFades->nFadeInCurve : partner->pFades->nFadeInCurve);
        // The later event fades in while the earlier fades out, so on side 1 the out curve is the
        // partner's and on side 3 it is this event's own.
        const int out = IndexOfCurve(side == 1 ? partner->pFades->nFadeOutCurve : e->pFades->nFadeOutCurve);
        for (int i = 0; i < 5; ++i)
            for (int o = 0; o < 5; ++o) {
                wchar_t text[48];
                swprintf(text, 48, L"%ls in, %ls out", kCurveNames[i], kCurveNames[o]);
                // Smooth in, index 3, with Fast out, index 1, gives an offset of 16;
                // Fade_ApplyMenuCommand takes the pair apart again the same way, so both must
                // change together.
                const UINT id = ID_FADE_TYPE_FIRST + (UINT)(5 * i + o);
                // The first row of each column but the first carries the break that starts a new
                // column.
                AppendMenuW(menu, MF_STRING | (o == 0 && i > 0 ? MF_MENUBARBREAK : 0) | (i == in && o == out ? MF_CHECKED : 0),
                            id, text);
            }
        if (crossfade)
            *crossfade = 1;
        return menu;
    }
    const UINT* items = side == 1 ? kInItems : kOutItems;
    const int32_t current = side == 1 ? e->pFades->nFadeInCurve : e->pFades->nFadeOutCurve;
    for (int i = 0; i < 5; ++i) {
        int s = 0;
        const int32_t curve = CurveOfSingle(items[i], &s);
        wchar_t text[32];
        swprintf(text, 32, L"%ls", kCurveNames[IndexOfCurve(curve)]);
        AppendMenuW(menu, MF_STRING | (curve == current ? MF_CHECKED : 0), items[i], text);
    }
    return menu;
}

// Curves are changed in copies of the fades and written back together, so the fade lengths and the
// gain pass through as they were.
void Fade_ApplyMenuCommand(tTRACKVIEW* view, tEVENT* e, int command, int side)
{
    tPROJECT* project = e ? Event_GetProject(e) : nullptr;
    if (!project || !e->pTrack)
        return;
    tEVENTFADES f = *e->pFades;
    tEVENT* partner = nullptr;
    tEVENTFADES pf = {};
    int singleSide = 0;
    // For a single fade the id itself names the side, and the side argument is not used. A result
    // of 0 means no match, so no curve constant may be 0.
    if (const int curve = CurveOfSingle((UINT)command, &singleSide)) {
        (singleSide == 1 ? f.nFadeInCurve : f.nFadeOutCurve) = curve;
    } else if (command >= (int)ID_FADE_TYPE_FIRST && command < (int)ID_FADE_TYPE_FIRST + 25) {
        const int k = command - (int)ID_FADE_TYPE_FIRST;
        // An offset of 16 gives 16 / 5 = 3 for the fade-in and 16 % 5 = 1 for the fade-out.
        const int32_t in = kMenuCurves[k / 5], out = kMenuCurves[k % 5];
        // The partner is looked up again here. If there is none, only this event's own curve is
        // set.
        partner = side == 3 ? Event_FindOverlappedBy(view, e) : Event_FindOverlapAtStart(view, e);
        if (partner)
            pf = *partner->pFades;
        if (side == 3) {
            f.nFadeOutCurve = out;
            if (partner)
                pf.nFadeInCurve = in;
        } else {
            f.nFadeInCurve = in;
            if (partner)
                pf.nFadeOutCurve = out;
        }
    } else {
        // An unknown command leaves before the undo step is opened, so it records nothing.
        return;
    }
    (void)EditTx_Begin(project, kEditKindCrossfade, nullptr);
    EditTx_SaveEvent(project, e, UNDOSAVE_EVENT, 0);
    Event_SetFadeCurves(e, &f);
    if (partner) {
        // Saved before its curve changes and inside the same undo step, so one undo takes back
        // both halves of the crossfade.
        EditTx_SaveEvent(project, partner, UNDOSAVE_EVENT, 0);
        Event_SetFadeCurves(partner, &pf);
    }
    EditTx_MarkDirty(project);
    (void)EditTx_End(project, 0);
    TrackView_InvalidateParts(view, TVPART_TRACKAREA);
}
