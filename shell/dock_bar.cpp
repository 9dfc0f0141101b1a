// Dock bars: the main dock area and the floating bars. Docked windows stand in columns from left to
// right with splitters between them; a column of two or more shows one and a tab strip below it.
#include "framework/helpers.h"
#include "shell/dock_internal.h"

#include <windowsx.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <vector>

#include "framework/skin.h"
#include "framework/tab_skin.h"
#include "nkkernel.h"
#include "nktab.h"
#include "nkui.h"
#include "resources/frame_res.h"
#include "shell/mainframe_glue.h"
#include "shell/shell.h"

namespace {

// Keeps docked windows in a bar's ordered column records and turns those records into window
// positions. Inserting, removing or rebuilding changes the records first; DockBar_LayoutColumns
// then computes the rectangles, moves the windows and writes each one's place back into its
// dockCell, from which DockBar_Rebuild can later restore the columns. A column holds either one
// item in shown with no tab list, or a tab list of which shown is a member. rect is the place on
// screen now, while normalRect keeps the place to return to after maximising. DIF_BARCLOSING stops
// rebuilding of strips and reshaping while a bar is being torn down.
constexpr int kColumnRecord = static_cast<int>(sizeof(tDOCKCOLUMN));
// The kernel's splitter cursor between columns.
constexpr int kSplitCursor = 11;
constexpr int kTabTextChars = 260;

int TabStripHeight()
{
    // The strip follows the font's height: a font 13 high gives a strip of 20.
    return NkGetUIFontSize(104).cy + 7;
}

RECT BarArea(tDOCKITEM* bar)
{
    // A bar that has no window yet is measured as 4096 by 512, so columns can be built before it
    // exists.
    RECT r = {0, 0, 4096, 512};
    if (bar->hwnd)
        GetClientRect(bar->hwnd, &r);
    // The one-pixel inset leaves room for the sunken edge that Paint draws around the client area;
    // the default size becomes 1, 1, 4095, 511.
    InflateRect(&r, -1, -1);
    return r;
}

bool IsFloatingBar(const tDOCKITEM* bar)
{
    // The slot decides, not the window style, so the main dock area is not a floating bar unless
    // its slot lies in this range.
    return bar->slot >= SLOT_DOCKBAR_FIRST && bar->slot <= SLOT_DOCKBAR_LAST;
}

// Must look in the list when there is one: shown alone would miss the hidden tabs.
bool ColumnHas(const tDOCKCOLUMN* c, const tDOCKITEM* item)
{
    if (c->tabs)
        return Dock_ListHas(c->tabs, item);
    return c->shown == item;
}

// Returns -1 for an item that stands in no column, which callers use to tell that it has left.
int ColumnOf(tDOCKBAR* rec, const tDOCKITEM* item)
{
    for (int i = 0; i < Dock_ColumnCount(rec); ++i)
        if (ColumnHas(Dock_Column(rec, i), item))
            return i;
    return -1;
}

// Both rectangles start equal, as they are whenever no column is maximised. A null item makes an
// empty column with count 0.
tDOCKCOLUMN NewColumn(const RECT& r, tDOCKITEM* item)
{
    tDOCKCOLUMN c = {};
    c.rect = r;
    c.normalRect = r;
    c.minWidth = DOCK_MINCOLUMN;
    c.shown = item;
    c.count = item ? 1 : 0;
    return c;
}

// The width a docked window needs to show its content: what its kind answers as its minimum
// tracking width, else a usable default.
int ItemNeed(tDOCKITEM* item)
{
    // The structure is zeroed first, so a window that leaves the minimum width untouched is seen
    // as having none and gets the default.
    MINMAXINFO mmi = {};
    if (item && item->hwnd)
        SendMessageW(item->hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    return mmi.ptMinTrackSize.x > 0 ? static_cast<int>(mmi.ptMinTrackSize.x) : DOCK_USABLECOLUMN;
}

// A tabbed column needs the width of its widest tab, hidden ones included, because switching tabs
// does not lay the bar out again. Tabs needing 200 and 350 make it 350.
int ColumnNeed(tDOCKCOLUMN* c)
{
    int need = DOCK_MINCOLUMN;
    if (c->tabs) {
        for (int k = 0; k < c->tabs->nCount; ++k)
            need = std::max(need, ItemNeed(Dock_ListAt(c->tabs, k)));
    } else if (c->shown) {
        need = ItemNeed(c->shown);
    }
    return need;
}

// Columns placed by the program (a window opened, a layout applied) get the width their windows
// need, taken from the others as far as each keeps its own: the column that holds opened (all of
// them when null) its whole need, every other at most the width it has. When the bar cannot give
// every column its need, each gets its share. A maximised column and the user's splitter are left
// alone.
void FitColumns(tDOCKITEM* bar, tDOCKITEM* opened)
{
    // Only the records are changed here; the windows follow with the next DockBar_LayoutColumns.
    tDOCKBAR* rec = Dock_BarRecord(bar);
    if (!rec || !rec->columns || !bar->hwnd)
        return;
    const int n = Dock_ColumnCount(rec);
    if (n < 1)
        return;
    for (int i = 0; i < n; ++i) {
        tDOCKITEM* s = Dock_Column(rec, i)->shown;
        if (s && (s->flags & DIF_MAXIMISED))
            return;
    }
    const RECT area = BarArea(bar);
    std::vector<int> left(n), need(n);
    left[0] = area.left;
    // The clamp keeps the left edges in ascending order and inside the bar, even when the stored
    // rectangles come from a wider one.
    for (int i = 1; i < n; ++i)
        left[i] = std::clamp(static_cast<int>(Dock_Column(rec, i)->normalRect.left), left[i - 1], static_cast<int>(area.right));
    long total = 0;
    for (int i = 0; i < n; ++i) {
        tDOCKCOLUMN* c = Dock_Column(rec, i);
        // The width the column has now: up to the splitter before its neighbour, or to the bar's
        // right edge for the last one.
        const int has = (i + 1 < n ? left[i + 1] - DOCK_SPLITTER : area.right) - left[i];
        need[i] = ColumnNeed(c);
        // A column the user pressed to its minimum stays so; one pushed off the bar gets its need.
        if (opened && !ColumnHas(c, opened) && has >= DOCK_MINCOLUMN)
            need[i] = std::min(need[i], has);
        total += need[i];
    }
    // The splitters take their width before the columns share the rest.
    const long room = (area.right - area.left) - static_cast<long>(n - 1) * DOCK_SPLITTER;
    if (room <= 0)
        return;
    // Needs of 300 and 500 in a room of 400 become 150 and 250, unless the column minimum is
    // larger.
    if (total > room)
        for (int i = 0; i < n; ++i)
            need[i] = std::max(static_cast<int>(DOCK_MINCOLUMN), static_cast<int>(need[i] * room / total));
    // From right to left, each left edge moves back until its column has its need. With the right
    // edge at 800, a last column starting at 600 that needs 400 now starts at 400; one that is
    // already wide enough stays.
    int end = area.right;
    for (int i = n - 1; i >= 1; --i) {
        left[i] = std::min(left[i], end - need[i]);
        end = left[i] - DOCK_SPLITTER;
    }
    // The first column cannot move left, so the way back pushes to the right whatever the pass
    // above drew too close to it.
    for (int i = 1; i < n; ++i)
        left[i] = std::max(left[i], left[i - 1] + need[i - 1] + DOCK_SPLITTER);
    for (int i = 1; i < n; ++i) {
        tDOCKCOLUMN* c = Dock_Column(rec, i);
        // normalRect has to change with rect: the layout takes a column's right end from the next
        // one's normalRect.left.
        c->rect.left = c->normalRect.left = left[i];
        tDOCKCOLUMN* before = Dock_Column(rec, i - 1);
        before->rect.right = before->normalRect.right = left[i] - DOCK_SPLITTER;
    }
    Dock_Column(rec, n - 1)->rect.right = Dock_Column(rec, n - 1)->normalRect.right = area.right;
}

void InsertColumn(tDOCKBAR* rec, int at, const tDOCKCOLUMN& c)
{
    // at counts from 0, and the column now at that index moves one to the right. The record is
    // copied into the list, so the caller's own may be a temporary.
    NkList_InsertList(rec->columns, at, &c, 1);
}

void DestroyColumn(tDOCKCOLUMN* c)
{
    // The strip is a child of the bar and may have been destroyed with it already, so the handle
    // is tested first.
    if (c->tabControl && IsWindow(c->tabControl))
        DestroyWindow(c->tabControl);
    c->tabControl = nullptr;
    // The list holds pointers only; the docked items go on living.
    NkList_Destroy(c->tabs);
    c->tabs = nullptr;
}

void DeleteColumn(tDOCKBAR* rec, int i)
{
    // The record holds the handle and the list, so both are released before the record is removed.
    DestroyColumn(Dock_Column(rec, i));
    NkList_DeleteList(rec->columns, i, 1, 0);
}

void SendPlaceChanged(tDOCKITEM* item)
{
    // The item's procedure is called directly, not through the message queue. Items without a
    // window are left out, having no place to react to.
    if (item && item->hwnd && item->ops && item->ops->wndProc)
        item->ops->wndProc(item, DOCKMSG_PLACECHANGED, 0, 0);
}

// Every item of every column.
template <class F>
void ForEachColumnItem(tDOCKBAR* rec, F f)
{
    // c stays in use across the calls, so f must not add or remove columns or tabs.
    for (int i = 0; i < Dock_ColumnCount(rec); ++i) {
        tDOCKCOLUMN* c = Dock_Column(rec, i);
        if (c->tabs) {
            for (int k = 0; k < c->tabs->nCount; ++k)
                f(i, k, Dock_ListAt(c->tabs, k));
        } else if (c->shown) {
            f(i, 0, c->shown);
        }
    }
}

// ---- Splitters ----

void DockBar_OnMouseOver(tDOCKITEM* bar, int x, int)
{
    tDOCKBAR* rec = Dock_BarRecord(bar);
    // During a drag the splitter stays the one that was pressed, whatever the pointer crosses.
    if (rec->splitDrag)
        return;
    rec->splitHover = 0;
    for (int i = 1; i < Dock_ColumnCount(rec); ++i) {
        // The gap is widened by a pixel on either side: between a column ending at 200 and one
        // starting at 204, x from 199 to 205 hits. splitIndex names the column to the right of the
        // gap, so it is at least 1.
        if (Dock_Column(rec, i - 1)->rect.right - 1 <= x && x <= Dock_Column(rec, i)->rect.left + 1) {
            rec->splitHover = 1;
            rec->splitIndex = i;
            return;
        }
    }
}

void GiveFrameFocusUnlessActive(tDOCKITEM* bar)
{
    if (!(g_AppFlags & APPF_ACTIVE) && bar->frame && bar->frame->hwnd)
        SetFocus(bar->frame->hwnd);
}

void EndSplitDrag(tDOCKITEM* bar)
{
    tDOCKBAR* rec = Dock_BarRecord(bar);
    // The state is read before it is cleared, because only a real drag owes the items a notice.
    const bool dragged = rec->splitDrag == 2;
    rec->splitDrag = 0;
    if (GetCapture() == bar->hwnd)
        ReleaseCapture();
    // While the drag ran, the layout held these notices back; here they go out once for the final
    // widths.
    if (dragged)
        ForEachColumnItem(rec, [](int, int, tDOCKITEM* item) { SendPlaceChanged(item); });
}

void DockBar_OnMouse(tDOCKITEM* bar, UINT msg, WPARAM, LPARAM lParam)
{
    // splitDrag is 0 when idle, 1 when a splitter is pressed and 2 once the pointer has gone far
    // enough to drag. A plain click therefore changes no width.
    tDOCKBAR* rec = Dock_BarRecord(bar);
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (rec->splitDrag)
            return;
        GiveFrameFocusUnlessActive(bar);
        // The hover state is computed again at the press point, since the last mouse move may have
        // been elsewhere.
        DockBar_OnMouseOver(bar, x, y);
        if (rec->splitHover) {
            rec->splitDrag = 1;
            rec->splitPressX = x;
            rec->splitPressY = y;
            rec->splitOffsetX = rec->splitOffsetY = 0;
            // Capture keeps the moves and the release coming to the bar when the pointer leaves
            // it.
            SetCapture(bar->hwnd);
        }
        return;
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        GiveFrameFocusUnlessActive(bar);
        return;
    case WM_MOUSEMOVE: {
        if (rec->splitDrag == 0)
            return;
        const int i = rec->splitIndex;
        // The columns can change while the button is down; an index that no longer names a
        // splitter ends the drag.
        if (i < 1 || i >= Dock_ColumnCount(rec)) {
            EndSplitDrag(bar);
            return;
        }
        if (rec->splitDrag == 1) {
            // With a system drag width of 4 this gives 3, so the pointer must move more than 3
            // pixels in either direction.
            const int dx = GetSystemMetrics(SM_CXDRAG) / 2 + 1, dy = GetSystemMetrics(SM_CYDRAG) / 2 + 1;
            if (abs(x - rec->splitPressX) <= dx && abs(y - rec->splitPressY) <= dy)
                return;
            // The drag starts from the columns' own widths: no maximised column any more.
            for (int k = 0; k < Dock_ColumnCount(rec); ++k) {
                tDOCKCOLUMN* c = Dock_Column(rec, k);
                if (c->shown)
                    c->shown->flags &= ~DIF_MAXIMISED;
                c->rect = c->normalRect;
            }
            // The layout runs while the state is still 1, so the items are told of their restored
            // places before the drag withholds notices.
            DockBar_LayoutColumns(bar, nullptr, nullptr, 1);
            rec->splitDrag = 2;
            tDOCKCOLUMN* c = Dock_Column(rec, i);
            rec->splitStartX = c->rect.left;
            // The splitter may not come nearer than minWidth to the left edge of the column before
            // it or to the right edge of its own. With the column before starting at 300, this one
            // at 500 to 900 and a minimum of 60, left may go from 360 to 840.
            int lo = (i >= 2 ? Dock_Column(rec, i - 1)->rect.left : 0) + c->minWidth;
            if (lo > c->rect.right)
                lo = c->rect.right;
            int hi = c->rect.right - c->minWidth;
            // In a space too narrow for both limits the range shrinks to one point instead of
            // turning round.
            if (hi < lo)
                hi = lo;
            rec->splitMin = lo;
            rec->splitMax = hi;
        }
        tDOCKCOLUMN* c = Dock_Column(rec, i);
        // Measured from the press, not from the pointer alone, so the splitter keeps its distance
        // to it: pressed at 498 with the column at 500, a move to 520 gives 522.
        int left = x + rec->splitStartX - rec->splitPressX;
        if (left < rec->splitMin)
            left = rec->splitMin;
        if (left > rec->splitMax)
            left = rec->splitMax;
        // Without a change, for instance beyond a limit, no windows are moved and nothing is
        // repainted.
        if (left == c->rect.left)
            return;
        RECT client;
        GetClientRect(bar->hwnd, &client);
        RECT old = {c->rect.left - DOCK_SPLITTER, 0, c->rect.left, client.bottom};
        InvalidateRect(bar->hwnd, &old, FALSE);
        RECT top = {0, 0, client.right, 1}, bottom = {0, client.bottom - 1, client.right, client.bottom};
        InvalidateRect(bar->hwnd, &top, FALSE);
        InvalidateRect(bar->hwnd, &bottom, FALSE);
        // Both edges are set, as the layout reads normalRect.left to end the column before.
        c->rect.left = left;
        c->normalRect.left = left;
        DockBar_LayoutColumns(bar, nullptr, nullptr, 1);
        // Paints at once, so the gaps keep up with a stream of mouse moves.
        UpdateWindow(bar->hwnd);
        return;
    }
    case WM_LBUTTONUP:
        if (rec->splitDrag) {
            // The release's own point ends the drag: the moves before it may have been merged away.
            if (rec->splitDrag == 2)
                DockBar_OnMouse(bar, WM_MOUSEMOVE, 0, lParam);
            EndSplitDrag(bar);
        }
        return;
    default:
        return;
    }
}

// ---- Painting ----

void Paint(tDOCKITEM* bar)
{
    tDOCKBAR* rec = Dock_BarRecord(bar);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(bar->hwnd, &ps);
    RECT client;
    GetClientRect(bar->hwnd, &client);
    const int n = Dock_ColumnCount(rec);
    // An empty bar shows the workspace colour and has no splitters to draw.
    if (n == 0) {
        FillRect(dc, &client, GetSysColorBrush(COLOR_APPWORKSPACE));
    } else {
        // Only the gaps: the columns' windows paint themselves.
        FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
        for (int i = 1; i < n; ++i) {
            RECT split = {Dock_Column(rec, i - 1)->rect.right, client.top + 1, Dock_Column(rec, i)->rect.left,
                          client.bottom - 1};
            DrawEdge(dc, &split, EDGE_RAISED, BF_LEFT | BF_RIGHT);
        }
        for (int i = 0; i < n; ++i) {
            tDOCKCOLUMN* c = Dock_Column(rec, i);
            // A column without a strip gets a highlight line along its bottom row.
            if (c->count == 1) {
                RECT line = {c->rect.left, c->rect.bottom - 1, c->rect.right, c->rect.bottom};
                FillRect(dc, &line, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
            }
        }
    }
    // Drawn last, so that neither the fill nor the splitters cover the edge.
    DrawEdge(dc, &client, BDR_SUNKENOUTER, BF_RECT);
    EndPaint(bar->hwnd, &ps);
}

// ---- Notifications of the tab strips ----

void RenumberTabs(tDOCKCOLUMN* c, int column)
{
    // Keeps each item's stored cell in step with its position in the list. DockBar_Rebuild sorts
    // by these cells, so a dragged tab would otherwise return to its old place.
    if (!c->tabs)
        return;
    for (int k = 0; k < c->tabs->nCount; ++k) {
        tDOCKITEM* item = Dock_ListAt(c->tabs, k);
        const bool shown = item == c->shown;
        item->dockCell = DockCell_Make(c->rect.left, static_cast<uint32_t>(column), static_cast<uint32_t>(k), shown);
        item->dockPos |= DOCKPOS_INBAR | DOCKPOS_TAB;
    }
}

LRESULT OnNotify(tDOCKITEM* bar, const NMHDR* hdr)
{
    tDOCKBAR* rec = Dock_BarRecord(bar);
    // Every strip in the bar has the same control id; the window handle in hwndFrom tells which
    // column sent the notice.
    if (!hdr || hdr->idFrom != DOCKBAR_TABID)
        return 0;
    if (hdr->code == NKTCN_GETEDGES) {
        // The skin's edges, made again when the skin is recoloured.
        const auto* ask = reinterpret_cast<const tNMNKTABEDGES*>(hdr);
        return reinterpret_cast<LRESULT>(Skin_GetTabTransitions(&g_Skin, ask->kind, nullptr));
    }
    if (hdr->code == NKTCN_PAINTBACK) {
        const auto* paint = reinterpret_cast<const tNMNKTABPAINT*>(hdr);
        FillRect(paint->dc, paint->rect, GetSysColorBrush(COLOR_BTNFACE));
        // The nonzero answer goes with having filled the background here; codes that are not
        // handled answer 0.
        return 1;
    }
    if (hdr->code == NKTCN_MOVED) {
        const auto* move = reinterpret_cast<const tNMNKTABMOVE*>(hdr);
        for (int i = 0; i < Dock_ColumnCount(rec); ++i) {
            tDOCKCOLUMN* c = Dock_Column(rec, i);
            if (c->tabControl != hdr->hwndFrom || !c->tabs)
                continue;
            const int n = c->tabs->nCount;
            // Both positions are checked against the list before it is changed. The cells are
            // numbered again in any case.
            if (move->from >= 0 && move->from < n && move->to >= 0 && move->to < n && move->from != move->to)
                NkList_MoveRange(c->tabs, move->from, move->to, 1);
            RenumberTabs(c, i);
            return 0;
        }
    }
    return 0;
}

LRESULT DockBar_WndProc(tDOCKITEM* bar, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tDOCKBAR* rec = Dock_BarRecord(bar);
    if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) {
        DockBar_OnMouse(bar, msg, wParam, lParam);
        return 0;
    }
    switch (msg) {
    case WM_SIZE:
        // The size is only recorded here; the layout measures the client area itself through
        // BarArea.
        rec->barWidth = LOWORD(lParam);
        rec->barHeight = HIWORD(lParam);
        Wnd_Invalidate(bar->hwnd, nullptr, FALSE);
        // Set by WM_WINDOWPOSCHANGING, so a size message without such a change before it does not
        // lay out. The bit is cleared before the layout, which runs unforced and so lets the first
        // column take up the change in width.
        if (rec->layoutPending & 1) {
            rec->layoutPending &= ~1u;
            DockBar_LayoutColumns(bar, nullptr, nullptr, 0);
        }
        return 0;
    case WM_WINDOWPOSCHANGING:
        rec->layoutPending |= 1;
        return DefWindowProcW(bar->hwnd, msg, wParam, lParam);
    case WM_SETCURSOR:
        // Only the bar's own client area is answered; a child window's request goes to the default
        // procedure.
        if (LOWORD(lParam) == HTCLIENT && reinterpret_cast<HWND>(wParam) == bar->hwnd) {
            SetCursor(rec->splitHover || rec->splitDrag ? NkGetUICursor(kSplitCursor) : Wnd_SystemCursor(IDC_ARROW));
            return TRUE;
        }
        return DefWindowProcW(bar->hwnd, msg, wParam, lParam);
    case WM_CANCELMODE:
        // A cancelled drag puts the splitter back to its starting edge before the state is
        // cleared. A press that had not become a drag has nothing to restore.
        if (rec->splitDrag == 2 && rec->splitIndex >= 1 && rec->splitIndex < Dock_ColumnCount(rec)) {
            tDOCKCOLUMN* c = Dock_Column(rec, rec->splitIndex);
            c->rect.left = c->normalRect.left = rec->splitStartX;
            DockBar_LayoutColumns(bar, nullptr, nullptr, 1);
        }
        if (rec->splitDrag)
            EndSplitDrag(bar);
        return DefWindowProcW(bar->hwnd, msg, wParam, lParam);
    case WM_ERASEBKGND:
        // Claims the erase as done, since Paint fills the whole client area and a separate erase
        // would flicker.
        return 1;
    case WM_PAINT:
        Paint(bar);
        return 0;
    case WM_CLOSE: {
        // Set before the first window closes, so that DockBar_OnItemRemoved does not reshape or
        // destroy the bar in the middle of this loop.
        bar->flags |= DIF_BARCLOSING;
        // Kept apart from the record, because the bar may be gone after one of the closes.
        HWND self = bar->hwnd;
        // Windows close from the last column and its last tab backwards. The limit of 256 ends the
        // loop even if the columns never run out.
        for (int guard = 0; guard < 256; ++guard) {
            const int n = Dock_ColumnCount(rec);
            if (n == 0)
                break;
            tDOCKCOLUMN* last = Dock_Column(rec, n - 1);
            tDOCKITEM* item = last->tabs && last->tabs->nCount ? Dock_ListAt(last->tabs, last->tabs->nCount - 1)
                                                                : last->shown;
            if (!item || !item->hwnd)
                break;
            SendMessageW(item->hwnd, WM_CLOSE, 0, 0);
            // Once the window is gone, neither bar nor rec may be touched.
            if (!IsWindow(self))
                return 0;
            if (ColumnOf(rec, item) >= 0)
                break;   // it refused
        }
        if (Dock_ColumnCount(rec) == 0) {
            DestroyWindow(self);
        } else {
            // Something stayed open, so the bar lives on: the flag is taken back and the remaining
            // columns are laid out.
            bar->flags &= ~DIF_BARCLOSING;
            DockBar_LayoutColumns(bar, nullptr, nullptr, 1);
        }
        return 0;
    }
    case WM_DESTROY:
        // Its windows go with it: none of their departures reshapes it.
        bar->flags |= DIF_BARCLOSING;
        return 0;
    case WM_SYSCOLORCHANGE:
        for (int i = 0; i < Dock_ColumnCount(rec); ++i) {
            HWND tabs = Dock_Column(rec, i)->tabControl;
            if (tabs) {
                // The strip gets its font before the colour message, and a column without a strip
                // is passed over.
                SendMessageW(tabs, NKTCM_SETFONT, reinterpret_cast<WPARAM>(TabSkin_Font()), 0);
                SendMessageW(tabs, WM_SYSCOLORCHANGE, wParam, lParam);
            }
        }
        Wnd_Invalidate(bar->hwnd, nullptr, TRUE);
        return 0;
    case WM_NOTIFY:
        return OnNotify(bar, reinterpret_cast<const NMHDR*>(lParam));
    case WM_COMMAND: {
        const UINT id = LOWORD(wParam);
        if (id == DOCKBAR_TABID) {
            // The high word carries the item's slot, not a tab position. No focus is asked for,
            // but a change of tab gives it anyway.
            DockBar_SelectTab(bar, HIWORD(wParam), 0);
            return 0;
        }
        if (id == DOCKCMD_MAXIMIZE) {
            // The item is found from the window handle in lParam. Without one,
            // DockBar_ToggleMaximize restores every column.
            tDOCKITEM* item = Dock_ItemFromWindow(reinterpret_cast<HWND>(lParam));
            DockBar_ToggleMaximize(bar, item);
            return 0;
        }
        // Commands the bar does not know go to the main frame; one carrying the bar's own slot as
        // its id stops here.
        if (id != bar->slot && bar->frame && bar->frame->hwnd)
            return SendMessageW(bar->frame->hwnd, WM_COMMAND, wParam, lParam);
        return 0;
    }
    case WM_CTLCOLORSTATIC:
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case DOCKMSG_CAPTIONDBLCLK: {
        tDOCKITEM* target = nullptr;
        // The double click goes to the maximised window if there is one, else to the window shown
        // in the first column.
        for (int i = 0; i < Dock_ColumnCount(rec) && !target; ++i) {
            tDOCKITEM* s = Dock_Column(rec, i)->shown;
            if (s && (s->flags & DIF_MAXIMISED))
                target = s;
        }
        if (!target && Dock_ColumnCount(rec))
            target = Dock_Column(rec, 0)->shown;
        if (target && target->hwnd)
            return SendMessageW(target->hwnd, DOCKMSG_CAPTIONDBLCLK, wParam, lParam);
        return 0;
    }
    default:
        return DefWindowProcW(bar->hwnd, msg, wParam, lParam);
    }
}

NKRESULT BarCreate(tDOCKITEM* bar, WINDOWPLACEMENT*, void*)
{
    tDOCKBAR* rec = Dock_BarRecord(bar);
    if (NkList_CreateExZ(&rec->dockedItems, 4, NKLIST_DEFAULT, 16, 0, 0, nullptr, nullptr) < 0 || !rec->dockedItems)
        return NK_E_OUTOFMEMORY;
    // This list stores the column records themselves, not pointers, so a tDOCKCOLUMN pointer must
    // not be kept across an insertion or a deletion.
    if (NkList_CreateExZ(&rec->columns, kColumnRecord, 2, 2, NKLIST_ZEROFILL, 0, nullptr, nullptr) < 0 ||
        !rec->columns)
        return NK_E_OUTOFMEMORY;
    return NK_S_OK;
}

void BarDestroy(tDOCKITEM* bar)
{
    tDOCKBAR* rec = Dock_BarRecord(bar);
    NkList_Destroy(rec->dockedItems);
    rec->dockedItems = nullptr;
    // The strips and tab lists are reached through the column records, so they go before the list
    // that holds the records.
    for (int i = 0; i < Dock_ColumnCount(rec); ++i)
        DestroyColumn(Dock_Column(rec, i));
    NkList_Destroy(rec->columns);
    rec->columns = nullptr;
}

LRESULT BarDrop(tDOCKITEM* bar, void* list, int x, int y, int phase)
{
    return DockBar_OnDrop(bar, list, x, y, phase);
}

} // namespace

const tDOCKITEMOPS g_DockBarOps = {DockBar_WndProc, nullptr, BarCreate, BarDestroy, DockBar_OnMouseOver, BarDrop,
                                   nullptr, nullptr};

// ---- Creation ----

tDOCKITEM* DockBar_Create(tMAINFRAME* frame, uint32_t slot, const WINDOWPLACEMENT* placement)
{
    wchar_t title[128];
    Frame_FormatString(title, 128, IDS_DOCKBAR_TITLE);
    WINDOWPLACEMENT wp = {sizeof(wp)};
    uint32_t flags = DIF_DOCKBAR;
    if (placement) {
        wp = *placement;
    } else {
        // Without a placement the bar is a child window with a default rectangle; with one it
        // floats. DockBar_Rebuild later destroys an empty bar only if it lacks DIF_CHILD.
        flags |= DIF_CHILD;
        wp.showCmd = SW_SHOWNA;
        wp.rcNormalPosition = {40, 20, 640, 320};
    }
    wp.length = sizeof(wp);
    tDOCKITEM* bar = DockItem_Create(flags, nullptr, &g_DockBarOps, title, &wp, slot, 0, sizeof(tDOCKBAR), nullptr);
    // Only slots in the floating range have an entry in dockBars; subtracting the first slot makes
    // the index start at 0.
    if (bar && frame && slot >= SLOT_DOCKBAR_FIRST && slot <= SLOT_DOCKBAR_LAST)
        frame->dockBars[slot - SLOT_DOCKBAR_FIRST] = bar;
    return bar;
}

// ---- Columns ----

void DockBar_CreateTabControl(tDOCKITEM* bar, int column)
{
    tDOCKBAR* rec = Dock_BarRecord(bar);
    if (column < 0 || column >= Dock_ColumnCount(rec))
        return;
    tDOCKCOLUMN* c = Dock_Column(rec, column);
    // The strip receives its tabs when it is created, so a changed list means a new control. The
    // old one goes first, even when no new one follows.
    if (c->tabControl && IsWindow(c->tabControl))
        DestroyWindow(c->tabControl);
    c->tabControl = nullptr;
    // A column with a single window, a bar without a window and a bar being closed end here
    // without a strip.
    if (!c->tabs || !bar->hwnd || (bar->flags & DIF_BARCLOSING))
        return;
    // Tabs beyond NKTAB_MAXTABS get no entry in the strip, though their items stay in the list.
    const int n = c->tabs->nCount > NKTAB_MAXTABS ? NKTAB_MAXTABS : c->tabs->nCount;
    std::vector<uint8_t> block(NKTAB_BLOCKSIZE(n), 0);
    auto* b = reinterpret_cast<tNKTABBLOCK*>(block.data());
    b->size = NKTAB_BLOCKSIZE(n);
    b->count = static_cast<uint32_t>(n);
    int shownIndex = 0;
    for (int k = 0; k < n; ++k) {
        tDOCKITEM* item = Dock_ListAt(c->tabs, k);
        if (item == c->shown)
            shownIndex = k;
        wchar_t text[NKTAB_TEXTCHARS + 1] = {};
        // The item's own procedure is asked for the title first; the window text serves only for
        // an item without one.
        if (item->hwnd && item->ops && item->ops->wndProc)
            item->ops->wndProc(item, WM_GETTEXT, NKTAB_TEXTCHARS + 1, reinterpret_cast<LPARAM>(text));
        else if (item->hwnd)
            GetWindowTextW(item->hwnd, text, NKTAB_TEXTCHARS + 1);
        memcpy(b->tabs[k].text, text, sizeof(b->tabs[k].text));
        // The slot travels with the tab, so DockBar_OnDrop can find the item from a tab position.
        b->tabs[k].data = item->slot;
    }
    NkTabControl_Register();
    // tabRect must have been set before, as it gives the control its first place.
    const RECT& r = c->tabRect;
    c->tabControl = CreateWindowExW(0, NKTAB_CLASS, nullptr, 0x40000104, r.left, r.top, r.right - r.left,
                                    r.bottom - r.top, bar->hwnd, reinterpret_cast<HMENU>(DOCKBAR_TABID),
                                    GetModuleHandleW(nullptr), block.data());
    if (!c->tabControl)
        return;
    SendMessageW(c->tabControl, NKTCM_SELECT, static_cast<WPARAM>(shownIndex), 0);
    SendMessageW(c->tabControl, NKTCM_SETOPTIONS, NKTABO_DRAGMOVE, 0);
    SendMessageW(c->tabControl, NKTCM_SETFONT, reinterpret_cast<WPARAM>(TabSkin_Font()), 0);
    // Made visible last, when the selection, the options and the font are already in place.
    SetWindowPos(c->tabControl, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void DockBar_AddTab(tDOCKITEM* bar, int column, tDOCKITEM* item)
{
    tDOCKBAR* rec = Dock_BarRecord(bar);
    if (column < 0 || column >= Dock_ColumnCount(rec))
        return;
    tDOCKCOLUMN* c = Dock_Column(rec, column);
    item->bar = bar;
    // The first extra window turns a single column into a tabbed one. The window standing there
    // enters the list first, so shown remains a member of it.
    if (!c->tabs) {
        tNKLIST* tabs = nullptr;
        if (NkList_CreateExZ(&tabs, 4, NKLIST_DEFAULT, NKLIST_DEFAULT, 0, 0, nullptr, nullptr) < 0 || !tabs)
            return;
        if (c->shown)
            NkList_InsertList(tabs, -1, &c->shown, 1);
        c->tabs = tabs;
    }
    // The new tab goes to the front and becomes the shown one: adding B to a column with A gives
    // B, A. The window shown before is hidden by the next layout.
    if (NkList_InsertList(c->tabs, 0, &item, 1) < 0)
        return;
    c->count = c->tabs->nCount;
    c->shown = item;
    // The strip's place comes with the next layout; it is made there at once.
    const RECT area = c->rect;
    c->tabRect = {area.left, area.bottom - TabStripHeight(), area.right, area.bottom};
    DockBar_CreateTabControl(bar, column);
}

namespace {

void InsertInColumns(tDOCKITEM* bar, const RECT* rect, tDOCKITEM* item)
{
    tDOCKBAR* rec = Dock_BarRecord(bar);
    item->bar = bar;
    const int n = Dock_ColumnCount(rec);
    const int wanted = static_cast<int>(DockCell_Column(item->dockCell));
    // An item that was a tab goes back to its recorded column, if that many columns still exist.
    if ((item->dockPos & DOCKPOS_INBAR) && (item->dockPos & DOCKPOS_TAB) && wanted < n) {
        DockBar_AddTab(bar, wanted, item);
        return;
    }
    const RECT area = BarArea(bar);
    const int x = rect ? rect->left : area.left;
    const int width = rect ? rect->right - rect->left : 0;
    const int recordedX = DockCell_X(item->dockCell);
    for (int i = 0; i < n; ++i) {
        tDOCKCOLUMN* c = Dock_Column(rec, i);
        // Finds the first column that reaches beyond x; those ending at or before it are passed
        // over.
        if (c->rect.right <= x)
            continue;
        if (!c->shown) {
            c->shown = item;
            c->count = 1;
            return;
        }
        // A recorded left edge equal to the column's own means that the item belongs there, so it
        // joins as a tab instead of dividing the column.
        if (c->rect.left == recordedX) {
            DockBar_AddTab(bar, i, item);
            return;
        }
        // The column is divided at the recorded edge if that lies inside it, else so that the new
        // window gets its width at the right end. A column from 100 to 900 is cut at 600 for a
        // recorded 600, and also for a recorded 0 with a width of 300.
        int at = recordedX > c->rect.left && recordedX < c->rect.right ? recordedX : c->rect.right - width;
        // The column being divided keeps at least its minimum width.
        if (at < c->rect.left + DOCK_MINCOLUMN)
            at = c->rect.left + DOCK_MINCOLUMN;
        RECT r = c->rect;
        r.left = at;
        if (rect) {
            r.top = rect->top;
            r.bottom = rect->bottom;
        }
        c->rect.right = c->normalRect.right = at;
        tDOCKCOLUMN added = NewColumn(r, item);
        // Without a rectangle the width is 0 and the new column would be empty, so it is widened;
        // FitColumns then settles the real widths.
        if (added.rect.right - added.rect.left < DOCK_MINCOLUMN)
            added.rect.right = added.normalRect.right = added.rect.left + DOCK_MINCOLUMN;
        InsertColumn(rec, i + 1, added);
        return;
    }
    RECT r = area;
    if (n > 0) {
        // No column reaches beyond x: the new one goes to the end, behind a splitter.
        const int after = Dock_Column(rec, n - 1)->rect.right + DOCK_SPLITTER;
        r.left = x > after ? x : after;
    }
    InsertColumn(rec, n, NewColumn(r, item));
}

} // namespace

void DockBar_InsertItem(tDOCKITEM* bar, const RECT* rect, tDOCKITEM* item)
{
    tDOCKBAR* rec = Dock_BarRecord(bar);
    if (!rec || !rec->columns || !item)
        return;
    // Placing comes first, as FitColumns must find the new item in a column to give it its whole
    // need. The windows are not moved until the caller lays the bar out.
    InsertInColumns(bar, rect, item);
    FitColumns(bar, item);
}

void DockBar_RemoveItem(tDOCKITEM* bar, tDOCKITEM* item)
{
    tDOCKBAR* rec = Dock_BarRecord(bar);
    if (!rec || !item)
        return;
    // Taken from the bar's own list even if no column holds the item, so both records agree that
    // it has left.
    Dock_ListRemove(rec->dockedItems, item);
    const int i = ColumnOf(rec, item);
    if (i < 0)
        return;
    tDOCKCOLUMN* c = Dock_Column(rec, i);
    const bool hadTabs = c->tabControl != nullptr;
    if (!c->tabs) {
        c->shown = nullptr;
        c->count = 0;
    } else {
        Dock_ListRemove(c->tabs, item);
        c->count = c->tabs->nCount;
        // The first remaining tab becomes the shown one.
        c->shown = c->count ? Dock_ListAt(c->tabs, 0) : nullptr;
        // One window needs no strip, so the column returns to its single form. shown was read from
        // the list above, before the list is destroyed.
        if (c->count <= 1) {
            NkList_Destroy(c->tabs);
            c->tabs = nullptr;
        }
    }
    if (c->count == 0) {
        DeleteColumn(rec, i);
        return;
    }
    // For a column that no longer has tabs this call only removes the old strip.
    if (hadTabs)
        DockBar_CreateTabControl(bar, i);
}

void DockBar_OnItemRemoved(tDOCKITEM* bar)
{
    tDOCKBAR* rec = Dock_BarRecord(bar);
    // A closing bar is taken apart as a whole, so single departures are ignored.
    if (!rec || (bar->flags & DIF_BARCLOSING))
        return;
    tMAINFRAME* frame = bar->frame;
    const int items = rec->dockedItems ? rec->dockedItems->nCount : 0;
    if (IsFloatingBar(bar) && items == 1) {
        // The last window floats where the bar was, at its size; the bar goes with its last window.
        tDOCKITEM* last = Dock_ListAt(rec->dockedItems, 0);
        // Read before the item changes its state, because the bar may be destroyed when its last
        // window leaves.
        RECT r = Dock_ScreenRect(bar->hwnd);
        last->floatWidth = r.right - r.left;
        last->floatHeight = r.bottom - r.top;
        if (DockItem_SetDockState(last, DIF_CHILD, last->dockPos, last->dockCell, 0) && last->hwnd)
            SetWindowPos(last->hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    if (IsFloatingBar(bar) && items == 0) {
        // A bar marked DIF_PERSIST stays even when empty. For the others the closing flag is set
        // before the window is destroyed.
        if (!(bar->flags & DIF_PERSIST) && bar->hwnd) {
            bar->flags |= DIF_BARCLOSING;
            DestroyWindow(bar->hwnd);
        }
        return;
    }
    // The main dock area is not destroyed when empty; it is collapsed.
    if (frame && bar == frame->dockArea && items == 0) {
        MainFrame_SetDockCollapsed(frame, 1);
        Wnd_Invalidate(bar->hwnd, nullptr, TRUE);
        return;
    }
    DockBar_LayoutColumns(bar, nullptr, nullptr, 1);
}

namespace {

int CompareCells(void*, const void* a, const void* b)
{
    // The list's entries are pointers, so the sort passes pointers to them. Cells with column and
    // tab (1,0), (0,1), (0,0) come out as (0,0), (0,1), (1,0).
    const tDOCKITEM* x = *static_cast<tDOCKITEM* const*>(a);
    const tDOCKITEM* y = *static_cast<tDOCKITEM* const*>(b);
    const uint32_t cx = DockCell_Column(x->dockCell), cy = DockCell_Column(y->dockCell);
    if (cx != cy)
        return cx < cy ? -1 : 1;
    const uint32_t tx = DockCell_Tab(x->dockCell), ty = DockCell_Tab(y->dockCell);
    if (tx != ty)
        return tx < ty ? -1 : 1;
    return 0;
}

} // namespace

void DockBar_Rebuild(tDOCKITEM* bar, const RECT* rect)
{
    tDOCKBAR* rec = Dock_BarRecord(bar);
    if (!rec || !rec->columns)
        return;
    const int items = rec->dockedItems ? rec->dockedItems->nCount : 0;
    // An empty floating bar is destroyed, while an empty child bar stays and is laid out without
    // columns.
    if (items == 0 && !(bar->flags & DIF_CHILD)) {
        if (bar->hwnd) {
            bar->flags |= DIF_BARCLOSING;
            DestroyWindow(bar->hwnd);
        }
        return;
    }
    // The old columns go before the bar is resized, so a layout started by the new size finds none
    // to move.
    while (Dock_ColumnCount(rec))
        DeleteColumn(rec, Dock_ColumnCount(rec) - 1);
    if (rect && bar->hwnd)
        SetWindowPos(bar->hwnd, nullptr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    if (items == 0) {
        DockBar_LayoutColumns(bar, nullptr, nullptr, 1);
        return;
    }
    // The loop below compares an item only with the one before it, so items of one column must
    // stand together.
    NkList_Sort(rec->dockedItems, CompareCells, nullptr);
    const RECT area = BarArea(bar);
    int previous = -1;
    for (int k = 0; k < rec->dockedItems->nCount; ++k) {
        tDOCKITEM* item = Dock_ListAt(rec->dockedItems, k);
        item->bar = bar;
        const int column = static_cast<int>(DockCell_Column(item->dockCell));
        const int n = Dock_ColumnCount(rec);
        // A change of the recorded number starts a new column; the numbers themselves may have
        // gaps. Recorded columns 0, 0, 3 give two columns, the first with two tabs.
        if (n == 0 || column != previous) {
            RECT r = area;
            if (n > 0) {
                int x = DockCell_X(item->dockCell);
                tDOCKCOLUMN* last = Dock_Column(rec, n - 1);
                // The recorded edge ends the column before, but leaves it its minimum width. A
                // column starting at 1 and a recorded 400 give one from 1 to 400 and the next from
                // 400 to the bar's end.
                if (x < last->rect.left + DOCK_MINCOLUMN)
                    x = last->rect.left + DOCK_MINCOLUMN;
                last->rect.right = last->normalRect.right = x;
                r.left = x;
            }
            InsertColumn(rec, n, NewColumn(r, item));
            previous = column;
            continue;
        }
        tDOCKCOLUMN* c = Dock_Column(rec, n - 1);
        if (!c->tabs) {
            if (NkList_CreateExZ(&c->tabs, 4, NKLIST_DEFAULT, NKLIST_DEFAULT, 0, 0, nullptr, nullptr) < 0 || !c->tabs)
                continue;
            // The column's first window was held in shown alone; it enters the new list ahead of
            // the next one.
            NkList_InsertList(c->tabs, -1, &c->shown, 1);
        }
        NkList_InsertList(c->tabs, -1, &item, 1);
        c->count = c->tabs->nCount;
        if (item->dockCell & DOCKCELL_SHOWN)
            c->shown = item;
    }
    // A column's shown tab is the one saved shown; the first when none was.
    for (int i = 0; i < Dock_ColumnCount(rec); ++i) {
        tDOCKCOLUMN* c = Dock_Column(rec, i);
        if (c->tabs && !(c->shown->dockCell & DOCKCELL_SHOWN)) {
            for (int k = 0; k < c->tabs->nCount; ++k)
                if (Dock_ListAt(c->tabs, k)->dockCell & DOCKCELL_SHOWN)
                    c->shown = Dock_ListAt(c->tabs, k);
        }
        // Set before the strip is created, which takes its position from here.
        c->tabRect = {c->rect.left, c->rect.bottom - TabStripHeight(), c->rect.right, c->rect.bottom};
        if (c->tabs)
            DockBar_CreateTabControl(bar, i);
    }
    // With no item named, every column may claim its full need, not just the width it had.
    FitColumns(bar, nullptr);
    DockBar_LayoutColumns(bar, nullptr, nullptr, 1);
}

void DockBar_LayoutColumns(tDOCKITEM* bar, tDOCKITEM* item, RECT* placement, int force)
{
    tDOCKBAR* rec = Dock_BarRecord(bar);
    if (!rec || !rec->columns || !bar->hwnd)
        return;
    const RECT area = BarArea(bar);
    const int n = Dock_ColumnCount(rec);
    // Only the first maximised column counts.
    int maxCol = -1;
    for (int i = 0; i < n && maxCol < 0; ++i) {
        tDOCKITEM* s = Dock_Column(rec, i)->shown;
        if (s && (s->flags & DIF_MAXIMISED))
            maxCol = i;
    }
    const int tabH = TabStripHeight();
    // An unforced layout follows a new bar width: the first column takes the whole difference and
    // the others are shifted at the same width. If the right edge goes from 799 to 999, a first
    // column from 1 to 300 ends at 500, and one from 304 to 799 stands at 504 to 999. force leaves
    // these widths alone.
    if ((g_AppFlags & APPF_INITCOMPLETE) && maxCol < 0 && n >= 2 && !force) {
        const int diff = area.right - Dock_Column(rec, n - 1)->normalRect.right;
        Dock_Column(rec, 0)->normalRect.right += diff;
        for (int i = 1; i < n; ++i) {
            Dock_Column(rec, i)->normalRect.left += diff;
            Dock_Column(rec, i)->normalRect.right += diff;
        }
    }
    int windows = 0;
    // Room in the batch for the items of each column and its strip.
    for (int i = 0; i < n; ++i)
        windows += Dock_Column(rec, i)->count + 1;
    HDWP dwp = BeginDeferWindowPos(windows > 0 ? windows : 1);
    auto place = [&](HWND hwnd, const RECT& r, UINT extra) {
        const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | extra;
        // The batch handle can change or become null with each call. The second test then places
        // this same window directly, and the later ones too.
        if (dwp)
            dwp = DeferWindowPos(dwp, hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, flags);
        if (!dwp)
            SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, flags);
    };
    int x = area.left;
    for (int i = 0; i < n; ++i) {
        tDOCKCOLUMN* c = Dock_Column(rec, i);
        const int left = x;
        int right;
        if (i < n - 1) {
            if (maxCol < 0) {
                const int next = Dock_Column(rec, i + 1)->normalRect.left;
                const int limit = area.right - c->minWidth;
                // The next column's remembered left edge ends this one, but no nearer to the bar's
                // right end than the minimum.
                right = next < limit ? next : limit;
            } else if (i != maxCol) {
                // Beside a maximised column the others shrink to their minimum; the splitter added
                // here is taken off again below.
                right = left + c->minWidth + DOCK_SPLITTER;
            } else {
                // The maximised column leaves room for those after it. With three columns, the
                // first maximised, a right edge of 1000, a minimum of 50 and a splitter of 4, it
                // ends at 1000 - 2 * 54 - 4 = 888.
                right = area.right - (c->minWidth + DOCK_SPLITTER) * (n - 1 - i);
            }
            right -= DOCK_SPLITTER;
        } else {
            right = area.right;
        }
        if (right < left + c->minWidth)
            right = left + c->minWidth;
        if (right > area.right)
            right = area.right;
        c->rect = {left, area.top, right, area.bottom};
        // While a column is maximised the remembered places stay untouched; they bring the old
        // widths back afterwards.
        if (maxCol < 0)
            c->normalRect = c->rect;
        RECT items = c->rect;
        if (c->tabControl) {
            // The strip takes the bottom of the column, and the windows end where it starts. In a
            // very low bar it starts at the top and leaves them no height.
            int top = area.bottom - tabH;
            if (top < area.top)
                top = area.top;
            c->tabRect = {left, top, right, area.bottom};
            items.bottom = top;
            place(c->tabControl, c->tabRect, 0);
        }
        const uint32_t column = static_cast<uint32_t>(i);
        if (c->shown && c->shown->hwnd) {
            uint32_t tab = c->tabs ? static_cast<uint32_t>(NkList_FindSpecificItemRange(c->tabs, 0, -1, c->shown)) : 0;
            c->shown->dockCell = DockCell_Make(left, column, tab, true);
            // The shown window is made visible only if it is not already.
            place(c->shown->hwnd, items, IsWindowVisible(c->shown->hwnd) ? 0 : SWP_SHOWWINDOW);
        }
        if (c->tabs) {
            for (int k = 0; k < c->tabs->nCount; ++k) {
                tDOCKITEM* t = Dock_ListAt(c->tabs, k);
                const bool shown = t == c->shown;
                t->dockCell = DockCell_Make(left, column, static_cast<uint32_t>(k), shown);
                t->dockPos |= DOCKPOS_TAB;
                // Hidden tabs get the same rectangle, so DockBar_SelectTab can show one without a
                // new layout.
                if (!shown && t->hwnd)
                    place(t->hwnd, items, SWP_HIDEWINDOW);
            }
        } else if (c->shown) {
            // Without the tab flag, a window docked again is not sent into a column by
            // InsertInColumns on its recorded number alone.
            c->shown->dockPos &= ~DOCKPOS_TAB;
        }
        // The caller gets the whole column, strip included.
        if (item && ColumnHas(c, item) && placement)
            *placement = c->rect;
        x = right + DOCK_SPLITTER;
    }
    if (dwp)
        EndDeferWindowPos(dwp);
    // Sent after the batch has ended, when the windows stand in their new places. During a
    // splitter drag EndSplitDrag sends them instead.
    if (rec->splitDrag != 2)
        ForEachColumnItem(rec, [](int, int, tDOCKITEM* it) { SendPlaceChanged(it); });
    Wnd_Invalidate(bar->hwnd, nullptr, FALSE);
}

// ---- Tabs, maximising, growth ----

void DockBar_SelectTab(tDOCKITEM* bar, uint32_t slot, int focus)
{
    tDOCKBAR* rec = Dock_BarRecord(bar);
    if (!rec)
        return;
    // Slots identify the items, so the first column that holds the slot ends the search; an
    // unknown slot changes nothing.
    for (int i = 0; i < Dock_ColumnCount(rec); ++i) {
        tDOCKCOLUMN* c = Dock_Column(rec, i);
        tDOCKITEM* item = nullptr;
        int index = 0;
        if (c->tabs) {
            for (int k = 0; k < c->tabs->nCount; ++k)
                if (Dock_ListAt(c->tabs, k)->slot == slot) {
                    item = Dock_ListAt(c->tabs, k);
                    index = k;
                }
        } else if (c->shown && c->shown->slot == slot) {
            item = c->shown;
        }
        if (!item)
            continue;
        // Without a strip the item is already the one shown, so only the focus is left to deal
        // with.
        if (!c->tabControl) {
            if (focus && item->hwnd)
                SetFocus(item->hwnd);
            return;
        }
        if (item != c->shown) {
            tDOCKITEM* before = c->shown;
            // The shown mark moves with the selection, so a later rebuild opens the same tab.
            item->dockCell |= DOCKCELL_SHOWN;
            if (before)
                before->dockCell &= ~DOCKCELL_SHOWN;
            // The new window appears before the old one is hidden, so the column is not left empty
            // in between.
            if (item->hwnd)
                SetWindowPos(item->hwnd, nullptr, 0, 0, 0, 0,
                             SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
            if (before && before->hwnd)
                ShowWindow(before->hwnd, SW_HIDE);
            c->shown = item;
            SendMessageW(c->tabControl, NKTCM_SELECT, static_cast<WPARAM>(index), 0);
            MainFrame_SetFocusSlot(bar->frame, static_cast<int>(slot));
            // A change of tab always takes the focus; the focus argument matters only for the tab
            // that is already shown.
            if (item->hwnd)
                SetFocus(item->hwnd);
        } else if (focus && item->hwnd) {
            SetFocus(item->hwnd);
        }
        // The title is read again on each call, so selecting a tab also refreshes its text.
        wchar_t text[kTabTextChars] = {};
        if (item->hwnd)
            GetWindowTextW(item->hwnd, text, kTabTextChars);
        SendMessageW(c->tabControl, NKTCM_SETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
        return;
    }
}

void MainFrame_SelectSlotTab(uint32_t slot, int focus)
{
    tDOCKITEM* item = MainFrame_FindDockItemBySlot(slot);
    // An item that stands in no bar has no tab, and the call does nothing.
    if (item && item->bar)
        DockBar_SelectTab(item->bar, slot, focus);
}

void DockBar_ToggleMaximize(tDOCKITEM* bar, tDOCKITEM* item)
{
    tDOCKBAR* rec = Dock_BarRecord(bar);
    if (!rec)
        return;
    // A second call for the maximised item restores it. For another item the mark is first taken
    // from every shown window, so at most one column is maximised.
    if (item && (item->flags & DIF_MAXIMISED)) {
        item->flags &= ~DIF_MAXIMISED;
    } else {
        for (int i = 0; i < Dock_ColumnCount(rec); ++i) {
            tDOCKCOLUMN* c = Dock_Column(rec, i);
            if (c->shown)
                c->shown->flags &= ~DIF_MAXIMISED;
            // A null item is a plain restore: each column goes back to its remembered place.
            if (!item)
                c->rect = c->normalRect;
        }
        if (item)
            item->flags |= DIF_MAXIMISED;
    }
    DockBar_LayoutColumns(bar, nullptr, nullptr, 1);
    // The boxes of every docked frame show the new state.
    ForEachColumnItem(rec, [](int, int, tDOCKITEM* it) {
        if (it->hwnd)
            SetWindowPos(it->hwnd, nullptr, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    });
}

void DockBar_GrowForItem(const SIZE* size, tDOCKITEM* item, tDOCKITEM* bar)
{
    tDOCKBAR* rec = Dock_BarRecord(bar);
    if (!rec || !size || !item || !IsFloatingBar(bar) || !bar->hwnd)
        return;
    const int n = Dock_ColumnCount(rec);
    const int i = ColumnOf(rec, item);
    // Acts only for a shown item in a floating bar of one or two columns, and then only for the
    // maximised item or, if none is, for the one in the first column.
    if (i < 0 || n > 2)
        return;
    tDOCKCOLUMN* c = Dock_Column(rec, i);
    if (c->shown != item)
        return;
    bool anyMax = false;
    for (int k = 0; k < n; ++k)
        anyMax |= Dock_Column(rec, k)->shown && (Dock_Column(rec, k)->shown->flags & DIF_MAXIMISED);
    if (anyMax && !(item->flags & DIF_MAXIMISED))
        return;
    if (i != 0 && !(item->flags & DIF_MAXIMISED))
        return;
    const int columnW = c->rect.right - c->rect.left;
    int areaH = (c->tabControl ? c->tabRect.top : c->rect.bottom) - c->rect.top;
    // The differences are added to the whole window, so its frame need not be known, and a
    // negative one shrinks the bar. A wanted height of 300 in an area of 280 makes it 20 higher;
    // the width also allows for the strips beside the content.
    const int dw = size->cx - columnW + DOCK_STRIPWIDTH + DOCK_RIGHTSTRIP;
    const int dh = size->cy - areaH;
    if (dw == 0 && dh == 0)
        return;
    RECT r;
    GetWindowRect(bar->hwnd, &r);
    SetWindowPos(bar->hwnd, nullptr, 0, 0, r.right - r.left + dw, r.bottom - r.top + dh,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT DockBar_OnDrop(tDOCKITEM* bar, void* openList, int x, int y, int phase)
{
    tDOCKBAR* rec = Dock_BarRecord(bar);
    if (!rec)
        return 0;
    tDOCKCOLUMN* c = nullptr;
    // The first column ending to the right of x is the one under the pointer.
    for (int i = 0; i < Dock_ColumnCount(rec) && !c; ++i)
        if (Dock_Column(rec, i)->rect.right > x)
            c = Dock_Column(rec, i);
    if (!c || !c->tabControl)
        return 0;
    POINT pt = {x, y};
    ClientToScreen(bar->hwnd, &pt);
    // The strip's hit test takes screen coordinates, so the point is converted first; a negative
    // answer means no tab is there.
    const LRESULT index = SendMessageW(c->tabControl, NKTCM_HITTEST, 0, MAKELPARAM(pt.x, pt.y));
    if (index < 0)
        return 0;
    const uint32_t slot = static_cast<uint32_t>(SendMessageW(c->tabControl, NKTCM_GETDATA, static_cast<WPARAM>(index), 0));
    switch (phase) {
    case 0:
        // Phase 0 brings the tab under the pointer to the front, without asking for the focus if
        // it is already there.
        DockBar_SelectTab(bar, slot, 0);
        return 15;
    case 2:
    case 3: {
        tDOCKITEM* target = MainFrame_FindDockItemBySlot(slot);
        if (!target || !target->ops || !target->ops->drop || !target->hwnd)
            return 1;
        // The target reads the point in its own client area, so the bar's coordinates cannot be
        // passed on as they are.
        POINT local = pt;
        ScreenToClient(target->hwnd, &local);
        return target->ops->drop(target, openList, local.x, local.y, phase);
    }
    default:
        return 0;
    }
}

// ---- What the layouts and tests read ----

int DockBar_GetColumnCount(tDOCKITEM* bar)
{
    return bar ? Dock_ColumnCount(Dock_BarRecord(bar)) : 0;
}

// Returns how many items the column holds, even if fewer fitted: five tabs with a capacity of 3
// write three and return 5. With null items it only counts.
int DockBar_GetColumnItems(tDOCKITEM* bar, int column, tDOCKITEM** items, int capacity)
{
    if (!bar || column < 0 || column >= DockBar_GetColumnCount(bar))
        return 0;
    tDOCKCOLUMN* c = Dock_Column(Dock_BarRecord(bar), column);
    int n = 0;
    if (c->tabs) {
        for (int k = 0; k < c->tabs->nCount; ++k, ++n)
            if (n < capacity && items)
                items[n] = Dock_ListAt(c->tabs, k);
    } else if (c->shown) {
        if (capacity > 0 && items)
            items[0] = c->shown;
        n = 1;
    }
    return n;
}

bool DockBar_GetColumnRect(tDOCKITEM* bar, int column, RECT* rect)
{
    // rect is left untouched when the answer is false.
    if (!bar || column < 0 || column >= DockBar_GetColumnCount(bar) || !rect)
        return false;
    *rect = Dock_Column(Dock_BarRecord(bar), column)->rect;
    return true;
}

HWND DockBar_GetTabControl(tDOCKITEM* bar, int column)
{
    if (!bar || column < 0 || column >= DockBar_GetColumnCount(bar))
        return nullptr;
    // Null also for a column with a single window, which has no strip.
    return Dock_Column(Dock_BarRecord(bar), column)->tabControl;
}

tDOCKITEM* DockBar_GetShownItem(tDOCKITEM* bar, int column)
{
    if (!bar || column < 0 || column >= DockBar_GetColumnCount(bar))
        return nullptr;
    return Dock_Column(Dock_BarRecord(bar), column)->shown;
}
