#include "editing/marker_bar.h"

#include <windowsx.h>

#include <algorithm>
#include <cwchar>
#include <string>

#include "editing/event_menu.h"
#include "editing/snap.h"
#include "include/prefs.h"
#include "include/project.h"
#include "model/app_state.h"
#include "model/markers.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "nklist.h"
#include "nkui.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "resources/command_ids.h"
#include "resources/editing_res.h"
#include "timeline/displaylist.h"
#include "timeline/inplace_edit.h"
#include "timeline/time_ruler.h"

namespace {

const int kLoopBand = 8;        // the loop region's band along the marker bar's bottom
const int kGlyphRow = 14;       // the row of glyphs and labels
const uint16_t kSelected = 0x4;
const uint32_t kMarkersChanged = PRJCHG_MARKERS;

bool IsCommandPane(int paneIndex)
{
    return paneIndex == TVP_MARKERBAR2;
}

tNKLIST* Markers(tTRACKVIEW* view)
{
    return TrackView_MarkerList(view);
}
tNKLIST* Regions(tTRACKVIEW* view)
{
    return TrackView_RegionList(view);
}
tNKLIST* Commands(tTRACKVIEW* view)
{
    if (view->ownMarkers)
        return nullptr;
    return view->project ? Project_GetCommandMarkers(view->project) : nullptr;
}

// The markers of a view of one media belong to the media: no undo step records their changes.
bool OwnMarkers(const tTRACKVIEW* view)
{
    return view->ownMarkers != nullptr;
}

int Count(const tNKLIST* list)
{
    return list ? list->nCount : 0;
}

_nkmarker* At(const tNKLIST* list, int i)
{
    return static_cast<_nkmarker**>(list->pItems)[i];
}

int32_t SaveKindOf(tTRACKVIEW* view, const tNKLIST* list)
{
    if (list == Regions(view))
        return UNDOSAVE_REGIONS;
    if (list == Commands(view))
        return UNDOSAVE_COMMANDMARKERS;
    return UNDOSAVE_MARKERS;
}

bool IsRegion(const _nkmarker* m)
{
    return (m->wFlags & 1) != 0;
}

// One undo step around a change of one list: the whole list's image, the change, the end.
class CMarkerEdit {
public:
    CMarkerEdit(tTRACKVIEW* view, tNKLIST* list, int32_t kind) : m_view(view)
    {
        if (OwnMarkers(view))
            return;
        EditTx_Begin(view->project, kind, nullptr);
        EditTx_SaveMarkers(view->project, -1, SaveKindOf(view, list));
    }
    ~CMarkerEdit()
    {
        if (OwnMarkers(m_view)) {
            if (m_changed && m_view->ownMarkersChanged)
                m_view->ownMarkersChanged(m_view);
        } else {
            if (m_changed)
                EditTx_MarkDirty(m_view->project);
            EditTx_End(m_view->project, m_changed ? 0 : 1);
        }
        if (m_changed && !OwnMarkers(m_view)) {
            Project_OrChanges(m_view->project, kMarkersChanged);
            App_OrChanges(&g_PendingChanges, CHG_GENERAL);
        }
        if (MarkerBar_NeedsLayout(m_view))
            TrackView_Relayout(m_view);
        TrackView_InvalidateParts(m_view, 0x7fff);
    }
    void Changed() { m_changed = true; }

private:
    tTRACKVIEW* m_view;
    bool m_changed = false;
};

std::wstring LabelOf(const _nkmarker* m, bool command)
{
    if (!command)
        return m->szName;
    wchar_t type[COMMANDMARKER_PART_MAX + 1], parameter[COMMANDMARKER_PART_MAX + 1];
    CommandMarker_SplitText(type, COMMANDMARKER_PART_MAX + 1, parameter, COMMANDMARKER_PART_MAX + 1, m->pszSecond);
    return std::wstring(type) + L": " + parameter;
}

int RowTop(const tTVPANE* pane)
{
    return pane->rect.top;
}

bool ShowsItems(tTRACKVIEW* view, int paneIndex)
{
    if (!view->project || !g_Prefs.showMarkers)
        return false;
    return IsCommandPane(paneIndex) ? Count(Commands(view)) > 0
                                    : Count(Markers(view)) + Count(Regions(view)) > 0;
}

// ---- Layout ----

void MarkerBarLayout(tTRACKVIEW* view, tTVPANE* pane, RECT* remaining)
{
    // The glyph row shows only while there is something to show, so an empty project keeps the
    // track area where it was.
    const int height = kLoopBand + (ShowsItems(view, TVP_MARKERBAR) ? kGlyphRow : 0);
    pane->rect.left = remaining->left;
    pane->rect.top = remaining->top;
    pane->width = remaining->right - remaining->left;
    pane->height = remaining->bottom - remaining->top >= 2 * height + 1 ? height : 0;
    remaining->top += pane->height;
}

void CommandBarLayout(tTRACKVIEW* view, tTVPANE* pane, RECT* remaining)
{
    const bool shown = ShowsItems(view, TVP_MARKERBAR2);
    if (shown)
        g_Prefs.showCommandRuler = 1;   // stays on once a command marker was seen
    pane->rect.left = remaining->left;
    pane->rect.top = remaining->top;
    pane->width = remaining->right - remaining->left;
    pane->height = shown && remaining->bottom - remaining->top >= 3 * kGlyphRow + 1 ? kGlyphRow : 0;
    remaining->top += pane->height;
}

// ---- Painting ----

void Fill(HDC dc, const RECT& r, COLORREF colour)
{
    SetBkColor(dc, colour);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

// A flag: a filled box with the number, and a one-pixel stem down to the row's bottom.
void DrawGlyph(HDC dc, int x, int top, int width, COLORREF colour, bool selected, bool end, uint32_t number)
{
    const int left = end ? x - width + 1 : x;
    RECT box = {left, top + 1, left + width, top + kGlyphRow - 3};
    Fill(dc, box, selected ? RGB(0, 0, 0) : colour);
    RECT stem = {x, top + 1, x + 1, top + kGlyphRow};
    Fill(dc, stem, colour);
    if (number >= 1 && number <= 99) {
        wchar_t text[4];
        swprintf(text, 4, L"%u", number);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, selected ? colour : RGB(255, 255, 255));
        DrawTextW(dc, text, -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
}

void PaintList(tTRACKVIEW* view, tTVPANE* pane, HDC dc, tNKLIST* list, COLORREF point, COLORREF region, bool command)
{
    const int w = MarkerBar_GlyphWidth(view);
    const int top = RowTop(pane);
    HGDIOBJ oldFont = view->font ? SelectObject(dc, view->font) : nullptr;
    for (int i = 0; i < Count(list); ++i) {
        const _nkmarker* m = At(list, i);
        const int x = TrackView_TimeToX(view, m->nPosition);
        const bool selected = (m->wFlags & kSelected) != 0;
        int labelRight = pane->rect.right;
        if (i + 1 < Count(list))
            labelRight = std::min(labelRight, TrackView_TimeToX(view, At(list, i + 1)->nPosition));
        if (IsRegion(m)) {
            const int ex = TrackView_TimeToX(view, m->nPosition + m->nLength);
            RECT span = {x, top + kGlyphRow - 2, std::max(x + 1, ex), top + kGlyphRow - 1};
            Fill(dc, span, region);
            DrawGlyph(dc, ex, top, w, region, selected, true, m->dwNumber);
            labelRight = std::min(labelRight, ex - w);
        }
        DrawGlyph(dc, x, top, w, IsRegion(m) ? region : point, selected, false, m->dwNumber);
        const std::wstring label = LabelOf(m, command);
        RECT text = {x + w + 2, top, labelRight, top + kGlyphRow - 2};
        if (!label.empty() && text.right > text.left) {
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
            DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &text,
                      DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        }
    }
    if (oldFont)
        SelectObject(dc, oldFont);
}

void MarkerBarPaint(tTRACKVIEW* view, tTVPANE* pane, HDC dc, const RECT*)
{
    RECT band = pane->rect;
    band.top = band.bottom - kLoopBand;
    Fill(dc, band, GetSysColor(COLOR_BTNSHADOW));
    if (band.top > pane->rect.top) {
        RECT row = {pane->rect.left, pane->rect.top, pane->rect.right, band.top};
        Fill(dc, row, GetSysColor(COLOR_BTNFACE));
    }
    if (view->visibleSpan <= 0)
        return;
    if (view->loopLength > 0) {
        RECT loop = {TrackView_TimeToX(view, view->loopStart), band.top + 1,
                     TrackView_TimeToXCeil(view, view->loopStart + view->loopLength), band.bottom - 1};
        Fill(dc, loop, (view->state & TVS_LOOP) ? RGB(64, 64, 200) : GetSysColor(COLOR_BTNFACE));
    }
    if (ShowsItems(view, TVP_MARKERBAR)) {
        PaintList(view, pane, dc, Regions(view), NkGetUIColor(131), NkGetUIColor(131), false);
        PaintList(view, pane, dc, Markers(view), NkGetUIColor(130), NkGetUIColor(131), false);
    }
    const int cx = TrackView_TimeToX(view, view->cursor);
    if (cx >= pane->rect.left && cx < pane->rect.right)
        PatBlt(dc, cx, pane->rect.top, 1, pane->rect.bottom - pane->rect.top, BLACKNESS);
}

void CommandBarPaint(tTRACKVIEW* view, tTVPANE* pane, HDC dc, const RECT*)
{
    Fill(dc, pane->rect, GetSysColor(COLOR_BTNFACE));
    if (view->visibleSpan > 0 && ShowsItems(view, TVP_MARKERBAR2))
        PaintList(view, pane, dc, Commands(view), NkGetUIColor(153), NkGetUIColor(155), true);
}

// ---- Hit tests ----

uint32_t BarHitTest(tTRACKVIEW* view, tTVPANE* pane, int x, int y)
{
    const int index = pane == view->panes[TVP_MARKERBAR2] ? TVP_MARKERBAR2 : TVP_MARKERBAR;
    bool byEnd = false;
    _nkmarker* m = MarkerBar_ItemAt(view, index, x, y, nullptr, &byEnd);
    if (!m)
        return 0;
    return !IsRegion(m) ? MBP_MARKER : byEnd ? MBP_REGIONEND : MBP_REGIONSTART;
}

int BarCursor(tTRACKVIEW*, tTVPANE*, uint32_t hitCode)
{
    const uint32_t part = hitCode & 0xffff;
    return part == MBP_MARKER || part == MBP_REGIONSTART || part == MBP_REGIONEND ? 4 : 32512;
}

// ---- Selection and the drag ----

void SelectOnly(tTRACKVIEW* view, const _nkmarker* item)
{
    for (tNKLIST* list : {Markers(view), Regions(view), Commands(view)})
        for (int i = 0; i < Count(list); ++i) {
            _nkmarker* m = At(list, i);
            m->wFlags = static_cast<uint16_t>(m == item ? (m->wFlags | kSelected) : (m->wFlags & ~kSelected));
        }
}

_nkmarker* Selected(tTRACKVIEW* view, tNKLIST** owner)
{
    for (tNKLIST* list : {Markers(view), Regions(view), Commands(view)})
        for (int i = 0; i < Count(list); ++i)
            if (At(list, i)->wFlags & kSelected) {
                if (owner)
                    *owner = list;
                return At(list, i);
            }
    return nullptr;
}

struct tBARDRAG {
    tNKLIST* list = nullptr;
    _nkmarker* item = nullptr;
    int paneIndex = 0;
    bool byEnd = false;
    bool moved = false;
    int downX = 0, downY = 0;
    int64_t position = 0, length = 0;   // at the press
    int64_t pressTime = 0;
};
tBARDRAG s_Drag;

int64_t Extent(tTRACKVIEW* view)
{
    const tTVPANE* bar = view->panes[TVP_HSCROLL];
    const int64_t extent = bar ? bar->timeExtent : 0;
    return extent > 0 ? extent : INT64_MAX / 4;
}

void DragTo(tTRACKVIEW* view, int x, bool noSnap)
{
    _nkmarker* m = s_Drag.item;
    const int64_t extent = Extent(view);
    const int64_t moved = TrackView_XToTime(view, x) - s_Drag.pressTime;
    const int64_t end = s_Drag.position + s_Drag.length;
    int64_t w = (s_Drag.byEnd ? end : s_Drag.position) + moved;
    if (!noSnap)
        w = TrackView_SnapTimeFull(view, w);
    if (s_Drag.byEnd) {
        // The end cannot pass the start.
        w = std::clamp<int64_t>(w, s_Drag.position, extent);
        m->nLength = w - s_Drag.position;
    } else if (IsRegion(m)) {
        // The start cannot pass the end; the end stays.
        w = std::clamp<int64_t>(w, 0, end);
        m->nPosition = w;
        m->nLength = end - w;
    } else {
        m->nPosition = std::clamp<int64_t>(w, 0, extent);
    }
    s_Drag.moved = m->nPosition != s_Drag.position || m->nLength != s_Drag.length;
    TrackView_InvalidateParts(view, 0x7fff);
}

int32_t MoveKind(tTRACKVIEW* view, const tNKLIST* list)
{
    return list == Commands(view) ? EDITKIND_MOVECOMMAND : list == Regions(view) ? EDITKIND_MOVEREGION
                                                                                 : EDITKIND_MOVEMARKER;
}

void EndDrag(tTRACKVIEW* view, bool cancelled)
{
    if (!s_Drag.item)
        return;
    tPROJECT* project = view->project;
    const bool own = OwnMarkers(view);
    if (cancelled || !s_Drag.moved) {
        s_Drag.item->nPosition = s_Drag.position;
        s_Drag.item->nLength = s_Drag.length;
        if (!own)
            EditTx_End(project, 1);
    } else if (own) {
        MarkerList_Sort(s_Drag.list);
        if (view->ownMarkersChanged)
            view->ownMarkersChanged(view);
    } else {
        MarkerList_Sort(s_Drag.list);
        EditTx_MarkDirty(project);
        EditTx_End(project, 0);
        Project_OrChanges(project, kMarkersChanged);
        App_OrChanges(&g_PendingChanges, CHG_GENERAL);
    }
    s_Drag = tBARDRAG{};
    view->mouseMode = 0;
    if (GetCapture() == view->hwnd)
        ReleaseCapture();
    TrackView_InvalidateParts(view, 0x7fff);
}

void Rename(tTRACKVIEW* view, int paneIndex, tNKLIST* list, _nkmarker* item);

LRESULT BarMouse(tTRACKVIEW* view, tTVPANE* pane, UINT msg, WPARAM keys, LPARAM lParam)
{
    const int paneIndex = pane == view->panes[TVP_MARKERBAR2] ? TVP_MARKERBAR2 : TVP_MARKERBAR;
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    const bool dragging = s_Drag.item != nullptr;
    switch (msg) {
    case WM_LBUTTONDOWN: {
        tNKLIST* list = nullptr;
        bool byEnd = false;
        _nkmarker* m = MarkerBar_ItemAt(view, paneIndex, x, y, &list, &byEnd);
        if (!m || !view->project)
            break;
        SelectOnly(view, m);
        if (!OwnMarkers(view)) {
            EditTx_Begin(view->project, MoveKind(view, list), nullptr);
            EditTx_SaveMarkers(view->project, -1, SaveKindOf(view, list));
        }
        s_Drag = tBARDRAG{list, m, paneIndex, byEnd, false, x, y, m->nPosition, m->nLength,
                          TrackView_XToTime(view, x)};
        view->mouseMode = 1;
        SetCapture(view->hwnd);
        TrackView_InvalidateParts(view, 0x7fff);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (!dragging)
            break;
        if (view->mouseMode == 1 && std::abs(x - s_Drag.downX) <= GetSystemMetrics(SM_CXDRAG)
            && std::abs(y - s_Drag.downY) <= GetSystemMetrics(SM_CYDRAG))
            return 0;
        view->mouseMode = 4;
        DragTo(view, x, (keys & MK_SHIFT) != 0);
        return 0;
    case WM_LBUTTONUP:
        if (!dragging)
            break;
        if (view->mouseMode == 4) {
            DragTo(view, x, (keys & MK_SHIFT) != 0);
            EndDrag(view, false);
        } else {
            // A click: the cursor goes to the item (a region's end for its end glyph).
            const int64_t t = s_Drag.byEnd ? s_Drag.position + s_Drag.length : s_Drag.position;
            EndDrag(view, true);
            TrackView_PlaceCursor(view, t, 1);
        }
        return 0;
    case WM_CANCELMODE:
        if (!dragging)
            break;
        EndDrag(view, true);
        return 0;
    case WM_RBUTTONDOWN:
        if (dragging)
            return 0;
        break;
    case WM_RBUTTONUP:
        if (dragging || (keys & MK_LBUTTON))
            return 0;
        TrackView_RouteContextMenu(view, x, y, view->hitCode, 1);
        return 0;
    case WM_CONTEXTMENU: {
        // The item under the press (the route gives the screen point).
        POINT at = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (view->hwnd)
            ScreenToClient(view->hwnd, &at);
        tNKLIST* list = nullptr;
        _nkmarker* m = MarkerBar_ItemAt(view, paneIndex, at.x, at.y, &list, nullptr);
        if (m)
            SelectOnly(view, m);
        HMENU menus = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDM_MARKERBAR_POPUPS));
        HMENU menu = menus ? GetSubMenu(menus, m ? 0 : 1) : nullptr;
        UINT command = 0;
        if (menu) {
            const UINT how = TPM_RETURNCMD | TPM_RIGHTBUTTON;
            const POINT pt = view->menuRoute.point;
            command = g_TrackViewTrackPopup ? g_TrackViewTrackPopup(menu, how, pt.x, pt.y, view->hwnd)
                                            : (UINT)TrackPopupMenu(menu, how, pt.x, pt.y, 0, view->hwnd, nullptr);
        }
        if (menus)
            DestroyMenu(menus);
        if (command)
            MarkerBar_Command(view, (int)command, m);
        return 0;
    }
    case WM_LBUTTONDBLCLK: {
        tNKLIST* list = nullptr;
        _nkmarker* m = MarkerBar_ItemAt(view, paneIndex, x, y, &list, nullptr);
        if (!m)
            break;
        Rename(view, paneIndex, list, m);
        return 0;
    }
    default:
        if (dragging)
            return 0;
        break;
    }
    return paneIndex == TVP_MARKERBAR ? SelectionRuler_Mouse(view, pane, msg, keys, lParam) : 0;
}

// ---- Commands ----

void Rename(tTRACKVIEW* view, int paneIndex, tNKLIST* list, _nkmarker* item)
{
    const tTVPANE* pane = view->panes[paneIndex];
    if (!pane || !view->hwnd || !view->project)
        return;
    wchar_t text[MARKER_NAME_MAX + 1];
    wcsncpy(text, item->szName, MARKER_NAME_MAX);
    text[MARKER_NAME_MAX] = 0;
    const int x = TrackView_TimeToX(view, item->nPosition) + MarkerBar_GlyphWidth(view);
    RECT r = {x, pane->rect.top, std::max<LONG>(x + 60, pane->rect.right - 8), pane->rect.top + kGlyphRow + 4};
    if (!InPlaceEdit_Run(view->hwnd, r, view->font, text, MARKER_NAME_MAX + 1) || wcscmp(text, item->szName) == 0)
        return;
    const int32_t kind = list == Commands(view) ? EDITKIND_COMMANDNAME : list == Regions(view) ? EDITKIND_REGIONNAME
                                                                                              : EDITKIND_MARKERNAME;
    CMarkerEdit edit(view, list, kind);
    CProjectLock lock(view->project, 1);
    if (NK_SUCCEEDED(MarkerList_SetName(list, MarkerList_IndexOf(list, item), text, nullptr)))
        edit.Changed();
}

int64_t InsertTime(tTRACKVIEW* view)
{
    return TrackView_QuantizeToFrames(view, view->cursor);
}

bool PointAt(const tNKLIST* list, int64_t t)
{
    for (int i = 0; i < Count(list); ++i)
        if (!IsRegion(At(list, i)) && At(list, i)->nPosition == t)
            return true;
    return false;
}

// Markers and regions share their numbers.
uint32_t NextNumber(tTRACKVIEW* view)
{
    tNKLIST* markers = Markers(view);
    tNKLIST* regions = Regions(view);
    uint32_t n = 1;
    for (;; ++n) {
        if (!MarkerList_FindByNumber(markers, n) && !MarkerList_FindByNumber(regions, n))
            return n;
        if (n > 99)
            return 0;
    }
}

void InsertMarker(tTRACKVIEW* view)
{
    tNKLIST* list = Markers(view);
    const int64_t t = InsertTime(view);
    if (!list || PointAt(list, t))
        return;
    _nkmarker* made = nullptr;
    {
        CMarkerEdit edit(view, list, EDITKIND_INSERTMARKER);
        CProjectLock lock(view->project, 1);
        if (NK_SUCCEEDED(MarkerList_Insert(list, t, 0, NextNumber(view), nullptr, nullptr, &made)))
            edit.Changed();
    }
    if (made && g_Prefs.renameNewMarkers && view->hwnd && IsWindowVisible(view->hwnd)) {
        TrackView_ScrollToCursor(view, 15);
        Rename(view, TVP_MARKERBAR, list, made);
    }
}

void InsertRegion(tTRACKVIEW* view)
{
    tNKLIST* list = Regions(view);
    int64_t start = view->loopLength > 0 ? view->loopStart : view->cursor;
    int64_t length = view->loopLength > 0 ? view->loopLength : view->selectionLength;
    if (length < 0) {
        start += length;
        length = -length;
    }
    if (!list || length == 0)
        return;
    start = TrackView_QuantizeToFrames(view, start);
    for (int i = 0; i < Count(list); ++i)
        if (At(list, i)->nPosition == start && At(list, i)->nLength == length)
            return;
    CMarkerEdit edit(view, list, EDITKIND_INSERTREGION);
    CProjectLock lock(view->project, 1);
    if (NK_SUCCEEDED(MarkerList_Insert(list, start, length, NextNumber(view), nullptr, nullptr, nullptr)))
        edit.Changed();
}

void InsertCommand(tTRACKVIEW* view)
{
    tNKLIST* list = Commands(view);
    const int64_t t = InsertTime(view);
    if (!list || PointAt(list, t))
        return;
    wchar_t text[COMMANDMARKER_TEXT_MAX];
    if (NK_FAILED(CommandMarker_JoinText(text, COMMANDMARKER_TEXT_MAX, L"URL", L"")))
        return;
    _nkmarker* made = nullptr;
    {
        CMarkerEdit edit(view, list, EDITKIND_INSERTCOMMAND);
        CProjectLock lock(view->project, 1);
        if (NK_SUCCEEDED(MarkerList_Insert(list, t, 0, 0, nullptr, text, &made)))
            edit.Changed();
    }
    g_Prefs.showCommandRuler = 1;
}

void Delete(tTRACKVIEW* view, tNKLIST* list, _nkmarker* item)
{
    const int index = MarkerList_IndexOf(list, item);
    if (index < 0)
        return;
    const int32_t kind = list == Commands(view) ? EDITKIND_DELETECOMMAND : list == Regions(view) ? EDITKIND_DELETEREGION
                                                                                                : EDITKIND_DELETEMARKER;
    CMarkerEdit edit(view, list, kind);
    CProjectLock lock(view->project, 1);
    MarkerList_Delete(list, index);
    edit.Changed();
}

tNKLIST* ListOf(tTRACKVIEW* view, const _nkmarker* item)
{
    for (tNKLIST* list : {Markers(view), Regions(view), Commands(view)})
        if (MarkerList_IndexOf(list, item) >= 0)
            return list;
    return nullptr;
}

} // namespace

const tTVPANEHANDLERS g_MarkerBarPane = {nullptr,   MarkerBarLayout, BarHitTest, BarMouse, MarkerBarPaint,
                                         BarCursor, nullptr,         nullptr,    nullptr};
const tTVPANEHANDLERS g_CommandBarPane = {nullptr,   CommandBarLayout, BarHitTest, BarMouse, CommandBarPaint,
                                          BarCursor, nullptr,          nullptr,    nullptr};

int MarkerBar_GlyphWidth(tTRACKVIEW*)
{
    return 13;
}

_nkmarker* MarkerBar_ItemAt(tTRACKVIEW* view, int paneIndex, int x, int y, tNKLIST** owner, bool* byEnd)
{
    const tTVPANE* pane = view->panes[paneIndex];
    if (byEnd)
        *byEnd = false;
    if (!pane || !ShowsItems(view, paneIndex) || y < pane->rect.top || y >= pane->rect.top + kGlyphRow
        || x < pane->rect.left || x >= pane->rect.right)
        return nullptr;
    const int w = MarkerBar_GlyphWidth(view);
    // Later items lie over earlier ones: the last hit wins; markers over regions.
    _nkmarker* found = nullptr;
    tNKLIST* lists[2] = {Regions(view), Markers(view)};
    if (IsCommandPane(paneIndex))
        lists[0] = Commands(view), lists[1] = nullptr;
    for (tNKLIST* list : lists) {
        for (int i = 0; i < Count(list); ++i) {
            _nkmarker* m = At(list, i);
            const int sx = TrackView_TimeToX(view, m->nPosition);
            bool hit = x >= sx && x < sx + w, end = false;
            if (IsRegion(m)) {
                const int ex = TrackView_TimeToX(view, m->nPosition + m->nLength);
                if (x > ex - w && x <= ex && !(hit && x - sx < ex - x)) {
                    hit = true;
                    end = true;
                }
            }
            if (hit) {
                found = m;
                if (owner)
                    *owner = list;
                if (byEnd)
                    *byEnd = end;
            }
        }
    }
    return found;
}

bool MarkerBar_NeedsLayout(tTRACKVIEW* view)
{
    const tTVPANE* bar = view->panes[TVP_MARKERBAR];
    const tTVPANE* commands = view->panes[TVP_MARKERBAR2];
    const bool rowShown = bar && bar->height > kLoopBand;
    const bool commandsShown = commands && commands->height > 0;
    return rowShown != ShowsItems(view, TVP_MARKERBAR) || commandsShown != ShowsItems(view, TVP_MARKERBAR2);
}

bool MarkerBar_GoToNumber(tTRACKVIEW* view, uint32_t number, bool extend)
{
    _nkmarker* m = MarkerList_FindByNumber(Markers(view), number);
    if (!m)
        m = MarkerList_FindByNumber(Regions(view), number);
    if (!m)
        return false;
    if (extend) {
        const int64_t other = view->cursor + view->selectionLength;
        TrackView_SetSelectionEx(view, m->nPosition, other - m->nPosition, TVSEL_EXTEND);
    } else if (IsRegion(m)) {
        TrackView_SetSelection(view, m->nPosition, m->nLength);
    } else {
        TrackView_PlaceCursor(view, m->nPosition, 1);
    }
    TrackView_ScrollToCursor(view, 15);
    TrackView_InvalidateParts(view, 0x7fff);
    return true;
}

bool MarkerBar_Command(tTRACKVIEW* view, int id, _nkmarker* item)
{
    if (!view || !view->project)
        return false;
    tNKLIST* list = nullptr;
    if (!item)
        item = Selected(view, &list);
    else
        list = ListOf(view, item);
    switch (id) {
    case ID_INSERT_MARKER: InsertMarker(view); return true;
    case ID_INSERT_REGION: InsertRegion(view); return true;
    case ID_INSERT_COMMAND: InsertCommand(view); return true;
    case ID_MARKERBAR_GOTO:
        if (item)
            TrackView_PlaceCursor(view, item->nPosition, 1);
        return true;
    case ID_MARKERBAR_RENAME:
        if (item && list)
            Rename(view, list == Commands(view) ? TVP_MARKERBAR2 : TVP_MARKERBAR, list, item);
        return true;
    case ID_MARKERBAR_DELETE:
        if (item && list)
            Delete(view, list, item);
        return true;
    default: return false;
    }
}
