// The track view record: set-up, panes, tools, hit testing, invalidation and the layout pass.
#include "timeline/trackview.h"
#include "timeline/timeline.h"

#include <string.h>

#include <initializer_list>

#include "framework/helpers.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/project.h"
#include "nklist.h"
#include "tracks/bus_rows.h"

namespace {

int EmptyInit(tTRACKVIEW*, tTVPANE*, int)
{
    return 1;
}

// Collapses the pane to a zero-height strip at the top left of the remaining space and leaves
// remaining itself untouched, so the next pane starts at the same place. The zero height also
// keeps the pane out of hit tests and repaint requests.
void EmptyLayout(tTRACKVIEW*, tTVPANE* pane, RECT* remaining)
{
    pane->rect.left = remaining->left;
    pane->rect.top = remaining->top;
    pane->width = remaining->right - remaining->left;
    pane->height = 0;
}

// Falls back to the system's default handling, but only once the view has a window; before that
// the message counts as handled with 0.
LRESULT EmptyMouse(tTRACKVIEW* view, tTVPANE*, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return view->hwnd ? DefWindowProcW(view->hwnd, msg, wParam, lParam) : 0;
}

// Panes that lay themselves out, in this order; the track area takes what remains, three times.
const int kLayoutOrder[] = {1, 8, 9, 2, 3, 5, 10, 11, 12, 4, 6, 15, 14, 0, 0, 0};

// Right and bottom edges are exclusive, so two panes sharing an edge never both claim a point.
bool PaneContains(const tTVPANE* pane, int x, int y)
{
    return x >= pane->rect.left && x < pane->rect.right && y >= pane->rect.top && y < pane->rect.bottom;
}

// The panes a change touches, marked with one request.
struct tPANERECTS {
    RECT rects[TVP_COUNT];
    int count = 0;
    // Panes that are absent or have no height are skipped. Duplicates are kept: the bus rows can
    // go in twice, which makes 16 the most one request can add, exactly the array's size.
    void Add(const tTRACKVIEW* view, int index)
    {
        const tTVPANE* pane = view->panes[index];
        if (pane && pane->height > 0 && count < TVP_COUNT)
            rects[count++] = pane->rect;
    }
};

} // namespace

// The null slots mean the pane has no such behaviour, so callers must check a slot before calling
// through it.
const tTVPANEHANDLERS g_TrackViewEmptyPane = {
    EmptyInit, EmptyLayout, nullptr, EmptyMouse, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// Clears the whole record first, so it must not run on a view that still owns windows, buffers or
// lists: their handles would be lost.
void TrackView_Init(tTRACKVIEW* view, void* ownerFrame)
{
    memset(view, 0, sizeof(*view));
    view->ownerFrame = ownerFrame;
    // Half the system drag distance, rounded up: 4 gives 2, 5 gives 3.
    view->dragThresholdX = (GetSystemMetrics(SM_CXDRAG) + 1) / 2;
    view->dragThresholdY = (GetSystemMetrics(SM_CYDRAG) + 1) / 2;
    // One rather than zero, because the layout pass skips its range updates when the old width or
    // height is 0.
    view->timeWidth = 1;
    view->verticalHeight = 1;
    view->playLineX = -32768;
    view->gridSpacing = 1.0;
    view->afterPlayCursor = -1;
    view->timeFormat.nKind = TIMEFMT_TIME;
    view->timeFormat.nSampleRate = 48000;
    // This is 30000/1001 frames per second.
    view->timeFormat.dFrameRate = 29.97002997002997;
    view->timeFormat.dTempo = 120.0;
    view->timeFormat.nTimeSignature = 0x40004;
    for (int i = 0; i < TVP_COUNT; ++i) {
        tTVPANE* pane = &view->paneStore[i];
        // The low 16 bits stay free for the part a pane's hit test reports.
        pane->code = (uint32_t)i << 16;
        // The scroll bars and the ruler get their own tables from their owners.
        if (i != TVP_HSCROLL && i != TVP_VSCROLL && i != TVP_BUSVSCROLL && i != TVP_RULER)
            pane->handlers = &g_TrackViewEmptyPane;
        // These pointers lead into the record itself, as does the envelope context's owner, so a
        // view must not be copied or moved in memory.
        view->panes[i] = pane;
    }
    view->paneStore[TVP_HSCROLL].flags = 0x2;
    view->paneStore[TVP_VSCROLL].flags = 0x80;
    view->paneStore[TVP_TRACKAREA].previousTool = -1;
    view->frameDuration = TrackView_FrameDuration(view);
    view->envelopeContext.owner = view;
}

// The result points inside the view and lives only as long as it does.
tENVEDITCONTEXT* TrackView_GetEnvelopeContext(tTRACKVIEW* view)
{
    return view ? &view->envelopeContext : nullptr;
}

int TrackView_GetFocusedPane(const tTRACKVIEW* view)
{
    return view->focusPane;
}

// An index out of range or a tool with no table is ignored, leaving the current tool and the
// remembered one as they were.
void TrackView_SelectTool(tTRACKVIEW* view, int tool)
{
    tTVPANE* area = view->panes[TVP_TRACKAREA];
    if (tool < 0 || tool >= TVT_COUNT || !area->tools[tool])
        return;
    // Comparing the tables too lets tool 0 be installed after set-up, when the index is already 0
    // but the empty table is still in place.
    if (tool != area->toolIndex || area->handlers != area->tools[tool]) {
        const int old = area->toolIndex;
        // The outgoing tool is told first (kind 1, with the new index) while its index and table
        // are still in place; the incoming one is told after the switch (kind 2, with the old
        // index).
        if (area->handlers && area->handlers->activate)
            area->handlers->activate(view, area, 1, tool);
        area->toolIndex = tool;
        area->handlers = area->tools[tool];
        if (area->handlers->activate)
            area->handlers->activate(view, area, 2, old);
        TrackView_MarkChanged(view);
    }
    area->previousTool = -1;
}

// Steps through tools 0 to 3 and wraps at both ends. The marker tool is outside the cycle: from
// it, forward gives 5 and wraps to 0, while backward gives 3. A slot without a table stops the
// cycle, since the selection is then ignored.
void TrackView_CycleTool(tTRACKVIEW* view, int forward)
{
    const int current = view->panes[TVP_TRACKAREA]->toolIndex;
    int position = current >= 0 && current <= 3 ? current : 4;
    position += forward ? 1 : -1;
    if (position > 3)
        position = 0;
    if (position < 0)
        position = 3;
    TrackView_SelectTool(view, position);
}

// The first pane in index order that holds the point wins. The ruler with part 3 gives 0x60003.
// The track area's own code is 0, so its part 0 looks the same as a miss.
uint32_t TrackView_HitTestPoint(const tTRACKVIEW* view, int x, int y)
{
    for (int i = 0; i < TVP_COUNT; ++i) {
        tTVPANE* pane = view->panes[i];
        if (!pane || !PaneContains(pane, x, y))
            continue;
        uint32_t code = pane->code;
        // The mask stops a handler's result from altering the pane index in the high half.
        if (pane->handlers && pane->handlers->hitTest)
            code |= pane->handlers->hitTest(const_cast<tTRACKVIEW*>(view), pane, x, y) & 0xffff;
        return code;
    }
    return 0;
}

tPROJECT* TrackView_LiveProject(const tTRACKVIEW* view)
{
    if (!view || !view->project)
        return nullptr;
    return view != g_MainTrackView || view->project == g_CurrentProject ? view->project : nullptr;
}

tTVPANE* TrackView_HelpPane(tTRACKVIEW* view, const HELPINFO* info, POINT* client)
{
    if (!view || !info || !view->hwnd || info->hItemHandle != view->hwnd)
        return nullptr;
    POINT pt = info->MousePos;
    // Help requests carry screen coordinates, while pane rectangles are in client coordinates. The
    // caller's point is written only when a pane is found.
    ScreenToClient(view->hwnd, &pt);
    for (int i = 0; i < TVP_COUNT; ++i) {
        tTVPANE* pane = view->panes[i];
        if (pane && PtInRect(&pane->rect, pt)) {
            *client = pt;
            return pane;
        }
    }
    return nullptr;
}

tTRACKVIEW* TrackView_MarkChanged(tTRACKVIEW* view)
{
    view->viewFlags |= TVF_CHANGED;
    return view;
}

void TrackView_InvalidateParts(tTRACKVIEW* view, uint32_t mask)
{
    // Done before the window check, so the cached hit code goes stale even for a view without a
    // window.
    TrackView_MarkChanged(view);
    if (!view->hwnd)
        return;
    if (view->wholeInvalid && IsWindowVisible(view->hwnd)) {
        // Every part waits for the paint already: one change handling asks for some tens.
    } else if ((mask & 0xffff) == TVPART_ALL) {
        Wnd_Invalidate(view->hwnd, nullptr, FALSE);
        // Remembered only while the window is visible, so a request made while it is hidden does
        // not suppress later ones.
        view->wholeInvalid = IsWindowVisible(view->hwnd) ? 1 : 0;
    } else {
        // The full mask with TVPART_NOTRACKAREA added is 0xffff, not 0x7fff, so it takes this path
        // pane by pane.
        tPANERECTS panes;
        if (!(mask & TVPART_NOTRACKAREA)) {
            panes.Add(view, TVP_TRACKAREA);
            panes.Add(view, TVP_BUSROWS);
        }
        if (mask & TVPART_MARKERBARS)
            for (int i : {TVP_MARKERBAR, TVP_MARKERBAR2, TVP_KEYFRAMEBAR, TVP_MARKERBAR3, TVP_SPARE13})
                panes.Add(view, i);
        if (mask & TVPART_SPARE5)
            panes.Add(view, TVP_SPARE5);
        if (mask & TVPART_RULER)
            panes.Add(view, TVP_RULER);
        if (mask & TVPART_BUSROWS)
            panes.Add(view, TVP_BUSROWS);
        if (mask & TVPART_TIMEBOXES)
            panes.Add(view, TVP_TIMEBOXES);
        if (mask & TVPART_SPARE9)
            panes.Add(view, TVP_SPARE9);
        if (mask & TVPART_TRACKLIST)
            panes.Add(view, TVP_TRACKLIST);
        if (mask & TVPART_VSCROLL) {
            panes.Add(view, TVP_VSCROLL);
            panes.Add(view, TVP_BUSVSCROLL);
        }
        if (mask & TVPART_HSCROLL)
            panes.Add(view, TVP_HSCROLL);
        Wnd_InvalidateRects(view->hwnd, panes.rects, panes.count);
    }
    // Reached from every branch above, including the one that adds nothing. The paint runs inside
    // this call, so the view must be consistent before it.
    if (mask & TVPART_UPDATENOW)
        UpdateWindow(view->hwnd);
}

void TrackView_Layout(tTRACKVIEW* view, int width, int height)
{
    // A minimised window reports 0 by 0; the last layout is kept for when it returns.
    if (width == 0 && height == 0)
        return;
    view->clientWidth = width;
    view->clientHeight = height;
    view->scrollRect = RECT{0, 0, width, height};
    view->clientRect = view->scrollRect;
    RECT remaining = view->clientRect;
    for (int index : kLayoutOrder) {
        tTVPANE* pane = view->panes[index];
        if (!pane)
            continue;
        // A handler sets the pane's left, top, width and height and takes its share out of
        // remaining; the far edges are derived here afterwards.
        if (pane->handlers && pane->handlers->layout)
            pane->handlers->layout(view, pane, &remaining);
        pane->rect.right = pane->rect.left + pane->width;
        pane->rect.bottom = pane->rect.top + pane->height;
    }
    tTVPANE* area = view->panes[TVP_TRACKAREA];
    // Overrides whatever the track area's own layout handler set in the loop. The size is held to
    // at least 1 pixel even when the other panes use up the window.
    area->rect = remaining;
    area->width = remaining.right - remaining.left > 1 ? remaining.right - remaining.left : 1;
    area->height = remaining.bottom - remaining.top > 1 ? remaining.bottom - remaining.top : 1;
    area->rect.right = area->rect.left + area->width;
    area->rect.bottom = area->rect.top + area->height;

    if (!(view->state & TVS_FROZEN))
        TrackView_DropBackBuffer(view);
    // Saved before being overwritten, because the rescaling below needs the ratio of new to old.
    const int oldWidth = view->timeWidth;
    const int oldHeight = view->verticalHeight;
    const int oldSpanWidth = oldWidth;
    view->timeWidth = area->width - view->rightMargin > 1 ? area->width - view->rightMargin : 1;
    view->verticalHeight = area->height - view->bottomMargin > 1 ? area->height - view->bottomMargin : 1;
    if (view->timeWidth != oldWidth && oldWidth != 0) {
        // Going from 800 to 1000 pixels turns a span of 80 seconds into 100, still 0.1 second per
        // pixel. A span equal to the extent is passed on unchanged, so its scale changes instead.
        const int64_t extent = TrackView_GetTimeExtent(view);
        // The whole timeline stays in view; otherwise the time per pixel stays.
        const int64_t span = view->visibleSpan == extent
                                 ? view->visibleSpan
                                 : Time_MulDivFloor(view->visibleSpan, view->timeWidth, oldSpanWidth);
        TrackView_SetVisibleRange(view, view->leftTime, span, TVR_SYSTEM);
    }
    tTVPANE* vbar = view->panes[TVP_VSCROLL];
    if (vbar && !(vbar->flags & 0x100) && view->verticalHeight != oldHeight && oldHeight != 0) {
        vbar->maxZoomLevel = (vbar->flags & 0x40) ? 24 : (oldHeight - 21 > 0 ? oldHeight - 21 : 0);
        const int h = view->verticalHeight;
        // With fixed rows the top is rebuilt from the row number, as row heights follow the area:
        // row 3 at a height of 200 starts at 600.
        const int top = (view->state & TVS_FIXEDROWS) ? view->firstRow * h : view->verticalTop;
        TrackView_SetVerticalRange(view, top, h, 5);
    }
    const int w = view->timeWidth;
    // Recomputed after the range calls, which may have changed the spans, and also when those
    // calls were skipped. Both divisors are at least 1.
    view->timePerPixel = (double)view->visibleSpan / w;
    view->verticalPerPixel = (double)view->verticalSpan / view->verticalHeight;
    // The main timeline's bus rows take their height and range again.
    if (view->mainExt)
        BusTrack_OnViewLayout(view);
    if ((view->viewFlags & TVF_FITTRACKS) && view->project) {
        tNKLIST* tracks = Project_GetTracks(view->project);
        const int count = tracks ? tracks->nCount : 0;
        // Shares the vertical span equally: 300 over 10 tracks gives each a height of 30, while 20
        // tracks would get 15 and are minimised with their stored height kept. A share of 0, from
        // no tracks or too many, changes nothing.
        const int per = count > 0 ? view->verticalSpan / count : 0;
        for (int i = 0; per != 0 && i < count; ++i) {
            tTRACK* track = static_cast<tTRACK**>(tracks->pItems)[i];
            if (per > 24) {
                track->nHeight = per;
                track->dwFlags &= ~TRKF_MINIMISED;
            } else {
                track->dwFlags |= TRKF_MINIMISED;
            }
        }
    }
    // Windows has one caret per message queue, so it is touched only while this window has the
    // focus.
    if (view->hwnd && GetFocus() == view->hwnd) {
        // A caret of the same size only moves (made again, it would be drawn and hidden once more).
        const SIZE size = TrackView_CaretSize(view);
        if (size.cx == view->caretWidth && size.cy == view->caretHeight) {
            if (view->state & TVS_CARET)
                TrackView_UpdateCaret(view);
        } else {
            // The shown state is taken before the caret is destroyed, so that a hidden caret stays
            // hidden after being remade.
            const bool shown = TrackView_HideCaret(view) != 0;
            DestroyCaret();
            TrackView_CreateCaret(view);
            if (shown)
                TrackView_UpdateCaret(view);
        }
    }
}
