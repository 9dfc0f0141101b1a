// The item list's rows, layout, focus, keys, mouse and scrolling.
#include "framework/itemlist.h"

#include <windowsx.h>

#include <algorithm>
#include <cstring>

#include "framework/helpers.h"
#include "framework/itemlist_internal.h"
#include "framework/nkapp.h"
#include "nkkernel.h"

namespace {

// Kernel list flags of the row list: pointers, storage kept when rows go.
constexpr uint32_t kRowListFlags = 0x40000008u;
// A refused focus change is posted again at most this many times.
constexpr int32_t kMaxFocusRetries = 10;

// Null while there is no row list. The loops that use it are bounded by the row count, which is
// then 0, so the null is not indexed.
tNKITEMROW** Rows(const CNkItemList* list)
{
    return list->m_pRows ? static_cast<tNKITEMROW**>(list->m_pRows->pItems) : nullptr;
}

// Label and cell are detached before they are destroyed, and the row's own block goes last, so
// both still have a valid row while they let go. Rows that AddItems left half built are accepted
// too: either pointer may be null.
void FreeRow(tNKITEMROW* row)
{
    if (!row)
        return;
    if (row->pCell) {
        row->pCell->Detach();
        NkObject_Destroy(row->pCell, NKOBJ_FREE);
    }
    if (row->pLabel) {
        row->pLabel->Detach();
        NkObject_Destroy(row->pLabel, NKOBJ_FREE);
    }
    Mem_Free(row);
}

// Frees the rows from index first to the end.
void FreeRowsFrom(CNkItemList* list, int32_t first)
{
    if (!list->m_pRows)
        return;
    tNKITEMROW** rows = Rows(list);
    // Runs from the last row back, so children are freed before the parent that precedes them. The
    // list entries are dropped only afterwards, in one call, because the loop still reads the
    // pointers from them.
    for (int32_t i = list->m_pRows->nCount - 1; i >= first; --i)
        FreeRow(rows[i]);
    (void)NkList_DeleteList(list->m_pRows, first, -1, 0);
}

void FreeAllRows(CNkItemList* list)
{
    FreeRowsFrom(list, 0);
    NkList_Destroy(list->m_pRows);
    list->m_pRows = nullptr;
    // m_pShown holds indexes into the rows just freed, so its count must go to 0 as well. The
    // buffer itself is kept for the next layout.
    list->m_nShown = 0;
}

// Keeps room for every row in the index of laid-out rows.
bool ReserveShown(CNkItemList* list, int32_t count)
{
    if (count <= list->m_nShownCapacity)
        return true;
    // At least doubles, so that a slowly growing list does not allocate each time: with room for
    // 40, a request for 41 gives 80, and a request for 100 gives 100.
    const int32_t capacity = std::max(count, list->m_nShownCapacity * 2);
    auto* grown = static_cast<int32_t*>(Mem_Alloc(static_cast<size_t>(capacity) * sizeof(int32_t)));
    // On failure the old buffer and its capacity stay as they were.
    if (!grown)
        return false;
    if (list->m_pShown)
        std::memcpy(grown, list->m_pShown, static_cast<size_t>(list->m_nShown) * sizeof(int32_t));
    Mem_Free(list->m_pShown);
    list->m_pShown = grown;
    list->m_nShownCapacity = capacity;
    return true;
}

// Measured anew on each call, because a scroll bar or a resize changes it. Without a window the
// height is 0.
int ClientHeight(const CNkItemList* list)
{
    RECT client = {};
    if (list->m_hWnd)
        GetClientRect(list->m_hWnd, &client);
    return client.bottom - client.top;
}

// Content of 500 in a view of 200 scrolls as far as 300. Content shorter than the view gives 0,
// never a negative limit, which std::clamp in SetScrollY could not take.
int32_t MaxScrollY(const CNkItemList* list)
{
    return std::max(0, list->m_nContentHeight - ClientHeight(list));
}

// Moves the view to a new vertical position without painting (the caller invalidates).
bool SetScrollY(CNkItemList* list, int32_t y)
{
    y = std::clamp(y, 0, MaxScrollY(list));
    // False tells the caller that nothing moved, for example on a step past either end, so it can
    // leave out scrolling and painting.
    if (y == list->m_nScrollY)
        return false;
    list->m_nScrollY = y;
    if (list->m_hWnd)
        SetScrollPos(list->m_hWnd, SB_VERT, y, TRUE);
    return true;
}

// A scroll-bar step: the image moves at once and the scrolled notice follows.
void ScrollBy(CNkItemList* list, int32_t y)
{
    const int32_t before = list->m_nScrollY;
    if (!SetScrollY(list, y))
        return;
    // The distance is old minus new: going from 40 to 60 gives -20 and moves the pixels up. The
    // notice below is sent, not posted, so the tooltips are updated before UpdateWindow paints the
    // uncovered strip.
    ScrollWindowEx(list->m_hWnd, 0, before - list->m_nScrollY, nullptr, nullptr, nullptr, nullptr,
                   SW_INVALIDATE | SW_ERASE);
    SendMessageW(list->m_hWnd, NKITEMWM_SCROLLED, 1, 0);
    UpdateWindow(list->m_hWnd);
}

void OnVScroll(CNkItemList* list, int code)
{
    const int h = ClientHeight(list);
    int32_t y = list->m_nScrollY;
    switch (code) {
    case SB_LINEUP: y -= NKITEM_LINESTEP; break;
    case SB_LINEDOWN: y += NKITEM_LINESTEP; break;
    // A page step is half the view, so half of what was visible stays on screen.
    case SB_PAGEUP: y -= h / 2; break;
    case SB_PAGEDOWN: y += h / 2; break;
    case SB_TOP: y = 0; break;
    case SB_BOTTOM: y = MaxScrollY(list); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        SCROLLINFO si = {sizeof si, SIF_TRACKPOS};
        // The drag position is read from the bar because WM_VSCROLL itself carries only 16 bits of
        // it. If the call fails, y is unchanged and ScrollBy does nothing.
        if (GetScrollInfo(list->m_hWnd, SB_VERT, &si))
            y = si.nTrackPos;
        break;
    }
    default: return;
    }
    ScrollBy(list, y);
}

// One wheel line per message, as the scroll bars' helper does.
void OnWheel(CNkItemList* list, int delta)
{
    // Small deltas add up until they make a full notch: a wheel that reports 40 at a time scrolls
    // on the third message. The sum is signed, so turning back first uses up what was gathered the
    // other way.
    list->m_nWheel += delta;
    if (list->m_nWheel > 119) {
        list->m_nWheel -= 120;
        OnVScroll(list, SB_LINEUP);
    } else if (list->m_nWheel < -119) {
        list->m_nWheel += 120;
        OnVScroll(list, SB_LINEDOWN);
    }
}

void Relayout(CNkItemList* list)
{
    // The order matters: the serial is raised first because Layout ends with the tooltip update,
    // and the bars come after Layout because they need the new content height.
    ++list->m_nTipSerial;
    CNkItemList_Layout(list);
    CNkItemList_UpdateScrollBars(list);
    if (list->m_hWnd)
        InvalidateRect(list->m_hWnd, nullptr, FALSE);
}

tNKITEMROW* FocusedRow(const CNkItemList* list)
{
    return CNkItemList_GetRow(list, CNkItemList_GetFocusIndex(list));
}

// Whether a posted row pointer is still one of the list's rows (SetItems may have freed it).
bool IsRow(const CNkItemList* list, const tNKITEMROW* row)
{
    return row && list->m_pRows && NkList_FindSpecificItemRange(list->m_pRows, 0, -1, row) >= 0;
}

} // namespace

void CNkItemList_OnFocusItem(CNkItemList* list, tNKITEMROW* row)
{
    // A row pointer travels in a posted message, so its row may be gone on arrival; it is then
    // dropped before anything reads through it. A null row is let through and means that no row
    // shall have the focus.
    if (row && !IsRow(list, row))
        return;
    bool refused = false;
    // The old row gives up the focus first. If its cell answers false, the flag is put back and
    // the new row is not tried. When old and new are the same row, its cell gets SetFocus(0) and
    // then SetFocus(1).
    if (tNKITEMROW* current = FocusedRow(list)) {
        current->dwState &= ~NKITEMROW_FOCUSED;
        if (current->pCell && !current->pCell->SetFocus(0)) {
            current->dwState |= NKITEMROW_FOCUSED;
            refused = true;
        }
    }
    if (!refused && row) {
        row->dwState |= NKITEMROW_FOCUSED;
        // Done before the cell is asked to take the focus, so the row is laid out and scrolled
        // into view by then. Index -1 stands for the focused row, so the flag has to be set first.
        CNkItemList_EnsureVisible(list, TRUE, -1);
        // A new row that refuses loses its flag again, but the old row does not get the focus
        // back: no row is focused until a later try succeeds.
        if (row->pCell && !row->pCell->SetFocus(1)) {
            row->dwState &= ~NKITEMROW_FOCUSED;
            refused = true;
        }
    }
    if (list->m_hWnd)
        InvalidateRect(list->m_hWnd, nullptr, FALSE);
    if (!refused) {
        list->m_nFocusRetries = 0;
        return;
    }
    // Refusals 1 to 10 in a row each post another try; the eleventh gives up and resets the
    // counter. Posting lets other waiting messages run between the tries.
    if (++list->m_nFocusRetries > kMaxFocusRetries) {
        list->m_nFocusRetries = 0;
        return;
    }
    if (list->m_hWnd)
        PostMessageW(list->m_hWnd, NKITEMWM_FOCUSROW, 0, reinterpret_cast<LPARAM>(row));
}

namespace {

// Posted rather than called, so the focus changes after the current message is finished. A null
// row is posted as well and clears the focus.
void PostRow(CNkItemList* list, tNKITEMROW* row)
{
    if (list->m_hWnd)
        PostMessageW(list->m_hWnd, NKITEMWM_FOCUSROW, 0, reinterpret_cast<LPARAM>(row));
}

// Page Up, Page Down, Home and End move the focus over the rows in view.
void MoveFocusBy(CNkItemList* list, int key)
{
    if (!list->m_nShown)
        return;
    const int32_t focus = CNkItemList_GetFocusIndex(list);
    int32_t at = -1;
    // Finds the focused row's place among the laid-out rows, which differs from its index in the
    // row list. It stays -1 when no row has the focus or the focused one lies in a collapsed
    // branch.
    for (int32_t i = 0; i < list->m_nShown && focus >= 0; ++i) {
        if (list->m_pShown[i] == focus) {
            at = i;
            break;
        }
    }
    const tNKITEMROW* first = CNkItemList_GetRow(list, list->m_pShown[0]);
    const int32_t rowHeight = std::max<int32_t>(1, first->rcRow.bottom - first->rcRow.top);
    // One row less than fits, so that a row of the old page stays in view: a height of 200 with
    // rows of 20 gives 9. The first laid-out row's height is used for all rows, and the lower
    // limits keep the divisor and the step at 1 or more.
    const int32_t page = std::max(1, ClientHeight(list) / rowHeight - 1);
    int32_t target;
    switch (key) {
    case VK_HOME: target = 0; break;
    case VK_END: target = list->m_nShown - 1; break;
    case VK_PRIOR: target = at < 0 ? 0 : at - page; break;
    default: target = at < 0 ? 0 : at + page; break;
    }
    // Paging may run past the ends: from place 3, Page Up by 9 gives -6, which becomes 0.
    target = std::clamp(target, 0, list->m_nShown - 1);
    PostRow(list, CNkItemList_GetRow(list, list->m_pShown[target]));
}

// The cell in the value zone of an enabled row gets the first chance at a click.
bool OfferToCell(tNKITEMROW* row, int32_t zone, UINT msg, int x, int y)
{
    // Mouse is called last, only after zone, cell and enabled state have been checked. True means
    // that the cell has used the click; the callers then change neither focus nor layout
    // themselves.
    return zone == NKITEMHIT_VALUE && row->pCell && !(row->dwState & NKITEMROW_DISABLED) &&
           row->pCell->Mouse(msg, x, y);
}

void OnButtonDown(CNkItemList* list, HWND wnd, UINT msg, int x, int y)
{
    SetFocus(wnd);
    // Row rectangles count from the top of the content, not of the window: scrolled by 300, a
    // click at y 15 is tested at 315. The cell gets these content coordinates too.
    x += list->m_nScrollX;
    y += list->m_nScrollY;
    int32_t index = -1;
    const int32_t zone = CNkItemList_HitTest(list, x, y, &index);
    tNKITEMROW* row = CNkItemList_GetRow(list, index);
    // A click outside the rows takes the focus away from the focused row.
    if (!row) {
        CNkItemList_OnFocusItem(list, nullptr);
    } else {
        if (OfferToCell(row, zone, msg, x, y))
            return;
        CNkItemList_OnFocusItem(list, row);
        if (msg == WM_LBUTTONDOWN && zone == NKITEMHIT_BUTTON && CNkItemList_CanToggle(row))
            CNkItemList_Toggle(list, index);
    }
    Relayout(list);
}

void OnDoubleClick(CNkItemList* list, UINT msg, int x, int y)
{
    x += list->m_nScrollX;
    y += list->m_nScrollY;
    int32_t index = -1;
    const int32_t zone = CNkItemList_HitTest(list, x, y, &index);
    tNKITEMROW* row = CNkItemList_GetRow(list, index);
    if (!row || OfferToCell(row, zone, msg, x, y))
        return;
    CNkItemList_OnFocusItem(list, row);
    if (msg == WM_LBUTTONDBLCLK) {
        // The button zone is left out: a single press there already toggles in OnButtonDown, and
        // toggling again here would undo it.
        if ((zone == NKITEMHIT_LABEL || zone == NKITEMHIT_ROW) && CNkItemList_CanToggle(row))
            CNkItemList_Toggle(list, index);
        return;
    }
    Relayout(list);
}

LRESULT OnCommand(CNkItemList* list, HWND wnd, WPARAM wParam, LPARAM lParam)
{
    tNKITEMROW** rows = Rows(list);
    // The cells are asked in row order, and the first one that claims the command ends the search,
    // so no two cells act on it.
    for (int32_t i = 0; i < CNkItemList_GetRowCount(list); ++i) {
        if (rows[i]->pCell && rows[i]->pCell->Command(wnd, wParam, lParam))
            return 0;
    }
    return DefWindowProcW(wnd, WM_COMMAND, wParam, lParam);
}

LRESULT OnNotify(CNkItemList* list, NMHDR* header)
{
    // The list's own tooltip is dealt with before the cells are asked. For TTN_SHOW a nonzero
    // result tells the tooltip that the handler has placed it, so the value must be returned
    // unchanged.
    if (header && header->hwndFrom == list->m_ToolTip.m_hWnd) {
        if (header->code == TTN_SHOW)
            return ItemList_OnTooltipShow(list, header);
        return 0;
    }
    tNKITEMROW** rows = Rows(list);
    for (int32_t i = 0; i < CNkItemList_GetRowCount(list); ++i) {
        // Starts at 0 for each cell, so a cell that declines the message cannot pass a value on to
        // the next one.
        LRESULT result = 0;
        if (rows[i]->pCell && rows[i]->pCell->NotifyMessage(header, &result))
            return result;
    }
    return 0;
}

} // namespace

// ---- Construction ----

CNkItemList::CNkItemList()
    : m_pRows(nullptr), m_nContentWidth(0), m_nContentHeight(0), m_nFocusRetries(0), m_dwUser(0), m_nScrollX(0),
      m_nScrollY(0), m_nWheel(0), m_bUpdatingBars(0), m_pShown(nullptr), m_nShown(0), m_nShownCapacity(0),
      m_nBarMax(-2), m_nBarPage(-1), m_nTipKey{-1, -1, -1, -1}, m_nTipSerial(0), m_nTipSerialShown(-1),
      m_hPaintBitmap(nullptr), m_PaintSize{0, 0}
{
    m_aTextColors[NKITEMCOLOR_TEXT] = GetSysColor(COLOR_WINDOWTEXT);
    m_aTextColors[NKITEMCOLOR_GRAY] = GetSysColor(COLOR_GRAYTEXT);
    m_aTextColors[NKITEMCOLOR_ALERT] = RGB(220, 0, 0);
}

CNkItemList::~CNkItemList()
{
    // The rows go first, while the list's other members still exist, because their labels and
    // cells are detached on the way.
    FreeAllRows(this);
    Mem_Free(m_pShown);
    m_pShown = nullptr;
    if (m_hPaintBitmap)
        DeleteObject(m_hPaintBitmap);
}

LRESULT CNkItemList::DestroyWindow()
{
    return CNkWnd_DestroyWindow(this);
}

NKRESULT CNkItemList_Create(CNkItemList* list, HWND parent, int controlId)
{
    // The window class name comes from g_NkApp, so the application object must exist and hold that
    // name before any list is created.
    if (!g_NkApp || g_NkApp->m_astrClassNames[1].IsEmpty())
        return NK_E_NOWINDOW;
    // Created with no size and without WS_VISIBLE: placing and showing the list is left to the
    // caller.
    NKRESULT hr = CNkWnd_Create(list, WS_EX_CONTROLPARENT | WS_EX_CLIENTEDGE, g_NkApp->m_astrClassNames[1], L"",
                                WS_CHILD | WS_CLIPCHILDREN | WS_VSCROLL, 0, 0, 0, 0, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)));
    if (NK_FAILED(hr))
        return hr;
    // A tooltip that cannot be created does not fail the list; it simply works without one.
    if (NK_SUCCEEDED(CNkToolTip_Create(&list->m_ToolTip, list->m_hWnd, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP))) {
        SetWindowPos(list->m_ToolTip.m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        // The tip's text lies exactly over the label: the same font.
        SendMessageW(list->m_ToolTip.m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(NkGetUIFont(NKITEM_LABELFONT)), 0);
    }
    // There is no content yet, so this call hides the vertical bar that WS_VSCROLL gave the new
    // window.
    CNkItemList_UpdateScrollBars(list);
    return NK_S_OK;
}

// ---- Rows ----

NKRESULT CNkItemList_SetItems(CNkItemList* list, const tNKITEMDESC* items)
{
    // The old rows go before the new list exists, so a failure below leaves an empty list, not the
    // previous one.
    FreeAllRows(list);
    list->m_nScrollY = 0;
    ++list->m_nTipSerial;
    NKRESULT hr = NkList_CreateExZ(&list->m_pRows, sizeof(void*), -1, -1, kRowListFlags, 0, nullptr, nullptr);
    if (NK_FAILED(hr)) {
        list->m_pRows = nullptr;
        return hr;
    }
    // A null table is allowed and gives an empty list. Relayout runs even after a failure, so that
    // the window shows the emptied state.
    hr = items ? CNkItemList_AddItems(list, items, 0) : NK_S_OK;
    Relayout(list);
    return hr;
}

NKRESULT CNkItemList_AddItems(CNkItemList* list, const tNKITEMDESC* items, int32_t depth)
{
    if (!list->m_pRows)
        return NK_E_UNEXPECTED;
    const int32_t start = list->m_pRows->nCount;
    NKRESULT hr = NK_S_OK;
    // An entry without pfnCreateLabel ends the table. Children are appended directly after their
    // parent: an entry with two children gives depths 0, 1, 1. Other methods rely on this order
    // when they find a branch by scanning until the depth falls back.
    for (const tNKITEMDESC* d = items; d && d->pfnCreateLabel && NK_SUCCEEDED(hr); ++d) {
        auto* row = static_cast<tNKITEMROW*>(Mem_Alloc(sizeof(tNKITEMROW)));
        if (!row) {
            hr = NK_E_OUTOFMEMORY;
            break;
        }
        std::memset(row, 0, sizeof *row);
        // The row keeps a pointer into the caller's table and reads it for as long as it lives, so
        // the table must outlive the rows.
        row->pDesc = d;
        row->nDepth = depth;
        // Once inserted, the row belongs to the list and the failure path at the end frees it with
        // its label and cell. Only a failed insertion has to free it by hand.
        hr = NkList_InsertList(list->m_pRows, -1, &row, 1);
        if (NK_FAILED(hr)) {
            Mem_Free(row);
            break;
        }
        if ((row->pLabel = d->pfnCreateLabel()) != nullptr) {
            hr = row->pLabel->Attach(list, row);
            if (NK_FAILED(hr))
                break;
        }
        if (d->pfnCreateCell && (row->pCell = d->pfnCreateCell()) != nullptr) {
            hr = row->pCell->Attach(list, row);
            if (NK_FAILED(hr))
                break;
        }
        if (d->dwFlags & (NKITEMDESC_EXPANDED | NKITEMDESC_ALWAYSEXPANDED))
            row->dwState |= NKITEMROW_EXPANDED;
        if (d->pChildren) {
            hr = CNkItemList_AddItems(list, d->pChildren, depth + 1);
            if (NK_FAILED(hr))
                break;
        }
        // Called after the children have been added, so the callback can already find them; later
        // entries of the same table do not exist yet.
        if (d->pfnUpdate)
            d->pfnUpdate(list, row, list->m_dwUser);
    }
    // A nested call frees only the rows from its own start and hands the error up. The call at
    // depth 0 then clears the whole list, including rows from earlier calls, and empties the index
    // that still named them.
    if (NK_FAILED(hr)) {
        // All or nothing: a table that cannot be built leaves the list empty.
        FreeRowsFrom(list, depth == 0 ? 0 : start);
        if (depth == 0)
            list->m_nShown = 0;
    }
    return hr;
}

void CNkItemList_Refresh(CNkItemList* list)
{
    tNKITEMROW** rows = Rows(list);
    // The callbacks run inside this loop, so a pfnUpdate must leave the set of rows alone. One
    // layout at the end serves all the updates.
    for (int32_t i = 0; i < CNkItemList_GetRowCount(list); ++i) {
        if (rows[i]->pDesc->pfnUpdate)
            rows[i]->pDesc->pfnUpdate(list, rows[i], list->m_dwUser);
    }
    Relayout(list);
}

int32_t CNkItemList_GetRowCount(const CNkItemList* list)
{
    return list->m_pRows ? list->m_pRows->nCount : 0;
}

tNKITEMROW* CNkItemList_GetRow(const CNkItemList* list, int32_t index)
{
    // An index such as -1, the answer of GetFocusIndex when nothing is focused, comes out as a
    // null row, which the callers check for.
    return List_IsValidIndex(list->m_pRows, index) ? Rows(list)[index] : nullptr;
}

int32_t CNkItemList_IndexOf(const CNkItemList* list, const tNKITEMROW* row)
{
    if (!row || !list->m_pRows)
        return -1;
    const int32_t at = NkList_FindSpecificItemRange(list->m_pRows, 0, -1, row);
    return at >= 0 ? at : -1;
}

tNKITEMROW* CNkItemList_FindItem(CNkItemList* list, tNKITEMROW* owner, int32_t id, int32_t n)
{
    const int32_t count = CNkItemList_GetRowCount(list);
    tNKITEMROW** rows = Rows(list);
    int32_t first = 0;
    int32_t end = count;
    // With an owner, the search covers the owner itself and the deeper rows straight after it. For
    // depths 0, 1, 2, 1, 0 and the owner at index 1, these are indexes 1 and 2. An owner that is
    // not in the list finds nothing.
    if (owner) {
        first = CNkItemList_IndexOf(list, owner);
        if (first < 0)
            return nullptr;
        end = first + 1;
        while (end < count && rows[end]->nDepth > owner->nDepth)
            ++end;
    }
    // n counts matches from 1; zero and negative values also mean the first one.
    int32_t wanted = n <= 1 ? 1 : n;
    for (int32_t i = first; i < end; ++i) {
        if (rows[i]->pDesc->id == id && --wanted == 0)
            return rows[i];
    }
    return nullptr;
}

CNkItemCell* CNkItemList_GetItemValue(CNkItemList* list, tNKITEMROW* owner, int32_t id, int32_t n)
{
    tNKITEMROW* row = CNkItemList_FindItem(list, owner, id, n);
    // Null has two meanings here: no such row, or a row without a cell.
    return row ? row->pCell : nullptr;
}

void CNkItemList_OnItemChanged(CNkItemList* list, tNKITEMROW* row, int32_t argument)
{
    int32_t at = CNkItemList_IndexOf(list, row);
    tNKITEMROW** rows = Rows(list);
    // From the row upwards: the row, its parent, and so on.
    int32_t depth = at >= 0 ? rows[at]->nDepth + 1 : 0;
    // Going back, the first row of smaller depth is the parent; starting at depth + 1 lets the
    // changed row itself pass. For depths 0, 1, 1 and a change at index 2, index 1 is skipped as a
    // sibling and index 0 comes next. An unknown row gives -1 and no pass.
    for (int32_t i = at; i >= 0; --i) {
        if (rows[i]->nDepth >= depth)
            continue;
        depth = rows[i]->nDepth;
        if (rows[i]->pDesc->pfnChanged) {
            // Only the nearest row with a pfnChanged is told, and it gets the changed row too. The
            // loop ends right after the call, so it reads no row again once the callback has run.
            rows[i]->pDesc->pfnChanged(list, rows[i], row, argument, list->m_dwUser);
            break;
        }
    }
    Relayout(list);
}

// ---- Layout ----

int32_t CNkItemList_TextHeight()
{
    // The taller of the two fonts counts, so one row height suits both the label and the value.
    return std::max(NkGetUIFontSize(NKITEM_LABELFONT).cy, NkGetUIFontSize(NKITEM_VALUEFONT).cy);
}

// One pass from top to bottom. Label and cell work from the shared layout record; afterwards the
// row's rcRow is read back and its bottom is handed on as the top of the next row.
void CNkItemList_Layout(CNkItemList* list)
{
    RECT client = {};
    if (list->m_hWnd)
        GetClientRect(list->m_hWnd, &client);
    tNKITEMLAYOUT layout;
    std::memset(&layout, 0, sizeof layout);
    const int32_t width = client.right - client.left;
    const int32_t split = client.left + width * 50 / 100;
    layout.nTextHeight = CNkItemList_TextHeight();
    const int32_t count = CNkItemList_GetRowCount(list);
    // Emptied before ReserveShown, so growing has nothing to copy. If the index cannot grow, it
    // stays empty while the rows still get their rectangles.
    list->m_nShown = 0;
    const bool indexed = ReserveShown(list, count);
    tNKITEMROW** rows = Rows(list);
    int32_t skipDeeperThan = -1;  // inside the subtree of a collapsed or hidden row
    for (int32_t i = 0; i < count; ++i) {
        tNKITEMROW* row = rows[i];
        // Cleared for skipped rows as well: an empty rcRow is the mark of a row that is not laid
        // out, and EnsureVisible tests for it.
        SetRectEmpty(&row->rcRow);
        SetRectEmpty(&row->rcButton);
        SetRectEmpty(&row->rcLabel);
        SetRectEmpty(&row->rcValue);
        // A collapsed row at depth 1 sets the limit to 1: following rows of depth 2 or more are
        // skipped, and the next row at depth 1 or 0 ends the skipping.
        if (skipDeeperThan >= 0 && row->nDepth > skipDeeperThan) {
            // Not laid out, but its cell hides its editor windows.
            if (row->pCell)
                row->pCell->Layout(&layout);
            continue;
        }
        skipDeeperThan = -1;
        // A hidden row takes its whole branch with it, even when it is marked as expanded.
        if (row->dwState & NKITEMROW_HIDDEN) {
            if (row->pCell)
                row->pCell->Layout(&layout);
            skipDeeperThan = row->nDepth;
            continue;
        }
        layout.nRow = i;
        layout.nWidth = width;
        layout.nSplit = split;
        if (row->pLabel)
            row->pLabel->Layout(&layout);
        if (row->pCell)
            row->pCell->Layout(&layout);
        layout.nLastDepth = row->nDepth;
        if (!IsRectEmpty(&row->rcRow)) {
            layout.nNextTop = row->rcRow.bottom;
            if (indexed)
                list->m_pShown[list->m_nShown++] = i;
        }
        if (!(row->dwState & NKITEMROW_EXPANDED))
            skipDeeperThan = row->nDepth;
    }
    list->m_nContentWidth = width;
    // The bottom of the last laid-out row, or 0 without one, since the record starts zeroed. The
    // scroll range is derived from it.
    list->m_nContentHeight = layout.nNextTop;
    CNkItemList_UpdateTooltips(list);
}

int32_t ItemList_FirstShownBelow(const CNkItemList* list, int32_t y)
{
    // Binary search over the laid-out rows, whose bottoms rise with their place. For bottoms 20,
    // 40, 60 and y 40 the result is place 2, because a bottom edge no longer belongs to its row.
    // When y is below them all, the result is m_nShown.
    int32_t lo = 0, hi = list->m_nShown;
    tNKITEMROW** rows = Rows(list);
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        if (rows[list->m_pShown[mid]]->rcRow.bottom <= y)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

void ItemList_VisibleBand(const CNkItemList* list, int32_t* top, int32_t* bottom)
{
    *top = list->m_nScrollY;
    *bottom = list->m_nScrollY + ClientHeight(list);
}

int32_t CNkItemList_HitTest(CNkItemList* list, int x, int y, int32_t* rowIndex)
{
    if (rowIndex)
        *rowIndex = -1;
    const int32_t at = ItemList_FirstShownBelow(list, y);
    if (at >= list->m_nShown)
        return NKITEMHIT_NONE;
    const int32_t index = list->m_pShown[at];
    const tNKITEMROW* row = Rows(list)[index];
    const POINT pt = {x, y};
    // The search looks only at the bottom edges, so a point beside the row or above its top is
    // turned away here. Until this test has passed, *rowIndex stays -1.
    if (!PtInRect(&row->rcRow, pt))
        return NKITEMHIT_NONE;
    if (rowIndex)
        *rowIndex = index;
    // The order settles overlaps: the button wins over the label and the label over the value. The
    // rest of the row counts as NKITEMHIT_ROW.
    if (PtInRect(&row->rcButton, pt))
        return NKITEMHIT_BUTTON;
    if (PtInRect(&row->rcLabel, pt))
        return NKITEMHIT_LABEL;
    if (PtInRect(&row->rcValue, pt))
        return NKITEMHIT_VALUE;
    return NKITEMHIT_ROW;
}

// ---- Scroll bars ----

void CNkItemList_UpdateScrollBars(CNkItemList* list)
{
    HWND wnd = list->m_hWnd;
    // Showing or hiding a bar resizes the client area, and the WM_SIZE that follows calls this
    // method again. The flag ends that inner call at once, while the Layout in the WM_SIZE handler
    // still runs for the new width.
    if (!wnd || list->m_bUpdatingBars)
        return;
    list->m_bUpdatingBars = 1;
    RECT client;
    GetClientRect(wnd, &client);
    // The height without a horizontal bar: the list never scrolls sideways (its content is as wide as
    // its client area).
    int height = client.bottom - client.top;
    // A horizontal bar still on screen takes its height from the client area. It is hidden just
    // below, so its height is added back to compare with the space that there will be.
    if (GetWindowLongW(wnd, GWL_STYLE) & WS_HSCROLL)
        height += GetSystemMetrics(SM_CYHSCROLL);
    if (GetWindowLongW(wnd, GWL_STYLE) & WS_HSCROLL)
        ShowScrollBar(wnd, SB_HORZ, FALSE);
    list->m_nScrollX = 0;
    // The bar is set again only when its range or page changed (a focus move changes neither).
    SCROLLINFO si = {sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS};
    if (height < list->m_nContentHeight && !IsRectEmpty(&client)) {
        // Measured again because the horizontal bar may have gone since the first reading.
        GetClientRect(wnd, &client);
        const int page = client.bottom - client.top;
        list->m_nScrollY = std::clamp(list->m_nScrollY, 0, std::max(0, list->m_nContentHeight - page));
        if (list->m_nBarMax != list->m_nContentHeight - 1 || list->m_nBarPage != page) {
            si.nMin = 0;
            // The range includes its last pixel. Content of 500 with a page of 200 gives a range
            // of 0 to 499, and the bar then stops at 499 - 200 + 1 = 300, the same limit as
            // MaxScrollY.
            si.nMax = list->m_nContentHeight - 1;
            si.nPage = static_cast<UINT>(std::max(0, page));
            si.nPos = list->m_nScrollY;
            // Negative stands for a hidden bar or one that was never set, so only then does it
            // have to be shown.
            const bool show = list->m_nBarMax < 0;
            list->m_nBarMax = si.nMax;
            list->m_nBarPage = page;
            SetScrollInfo(wnd, SB_VERT, &si, TRUE);
            if (show)
                ShowScrollBar(wnd, SB_VERT, TRUE);
        } else if (GetScrollPos(wnd, SB_VERT) != list->m_nScrollY) {
            // Range and page are unchanged but the position is not, so moving the thumb is enough.
            SetScrollPos(wnd, SB_VERT, list->m_nScrollY, TRUE);
        }
    } else {
        list->m_nScrollY = 0;
        // -1 records that the bar is hidden. The constructor starts with -2, so the first call
        // gets in here even with no content and hides the bar the window was created with.
        if (list->m_nBarMax != -1) {
            list->m_nBarMax = -1;
            list->m_nBarPage = 0;
            si.nMin = si.nMax = 0;
            si.nPage = 0;
            si.nPos = 0;
            SetScrollInfo(wnd, SB_VERT, &si, TRUE);
            ShowScrollBar(wnd, SB_VERT, FALSE);
        }
    }
    list->m_bUpdatingBars = 0;
}

// ---- Focus ----

int32_t CNkItemList_GetFocusIndex(const CNkItemList* list)
{
    // The focus is kept only as a flag on the row, so it stays with its row when others are added
    // and goes when that row is freed.
    tNKITEMROW** rows = Rows(list);
    for (int32_t i = 0; i < CNkItemList_GetRowCount(list); ++i) {
        if (rows[i]->dwState & NKITEMROW_FOCUSED)
            return i;
    }
    return -1;
}

void CNkItemList_PostFocus(CNkItemList* list, int32_t index)
{
    PostRow(list, CNkItemList_GetRow(list, index));
}

void CNkItemList_EnsureVisible(CNkItemList* list, BOOL scroll, int32_t index)
{
    // Row states may have changed since the last layout, so the rectangles and the bar are brought
    // up to date before any position is computed from them.
    CNkItemList_Layout(list);
    CNkItemList_UpdateScrollBars(list);
    const tNKITEMROW* focused = FocusedRow(list);
    // Scrolling needs a focused row even when index names another one. With an index of 0 or more,
    // that row and its laid-out branch are brought into view, as Toggle asks.
    if (scroll && focused && list->m_hWnd) {
        const int32_t h = ClientHeight(list);
        int32_t y = list->m_nScrollY;
        const tNKITEMROW* top = index < 0 ? focused : CNkItemList_GetRow(list, index);
        if (top) {
            int32_t bottom = top->rcRow.bottom;
            if (index >= 0) {
                // The bottom of the row's last laid-out descendant.
                tNKITEMROW** rows = Rows(list);
                for (int32_t i = index + 1; i < CNkItemList_GetRowCount(list) && rows[i]->nDepth > top->nDepth; ++i) {
                    if (!IsRectEmpty(&rows[i]->rcRow))
                        bottom = rows[i]->rcRow.bottom;
                }
            }
            // Bottom edge first, top edge second, so the top wins when the branch is taller than
            // the view. With a view of 100 at position 0 and a branch from 80 to 300, y becomes
            // 200 and then 80.
            if (bottom > y + h)
                y = bottom - h;
            if (top->rcRow.top < y)
                y = top->rcRow.top;
            // Layout is repeated only if the view moved, because it ends with the tooltip update
            // and the tips have to follow the scroll position.
            if (SetScrollY(list, y))
                CNkItemList_Layout(list);
        }
    }
    if (list->m_hWnd)
        InvalidateRect(list->m_hWnd, nullptr, FALSE);
}

COLORREF CNkItemList_GetTextColor(const CNkItemList* list, int32_t index)
{
    // An index outside the table falls back to the normal text colour instead of reading past the
    // array.
    if (index < 0 || index >= NKITEMCOLOR_COUNT)
        index = NKITEMCOLOR_TEXT;
    return list->m_aTextColors[index];
}

void CNkItemList_MoveFocus(CNkItemList* list, BOOL backwards)
{
    const int32_t focus = CNkItemList_GetFocusIndex(list);
    int32_t first = -1, last = -1, before = -1, after = -1;
    int32_t skipDeeperThan = -1;
    tNKITEMROW** rows = Rows(list);
    for (int32_t i = 0; i < CNkItemList_GetRowCount(list); ++i) {
        const tNKITEMROW* row = rows[i];
        // The same skipping rule as in Layout, but worked out from the row states, so it does not
        // depend on m_pShown being up to date.
        if (skipDeeperThan >= 0 && row->nDepth > skipDeeperThan)
            continue;
        skipDeeperThan = -1;
        if (row->dwState & NKITEMROW_HIDDEN) {
            skipDeeperThan = row->nDepth;
            continue;
        }
        if (!(row->dwState & NKITEMROW_EXPANDED))
            skipDeeperThan = row->nDepth;
        if (first < 0)
            first = i;
        last = i;
        // With the focus on 4 and open rows 0, 1, 4, 7, 9, before ends as 1 and after as 7.
        if (i < focus)
            before = i;
        else if (i > focus && after < 0 && focus >= 0)
            after = i;
    }
    // Without a focus, either direction starts at the first open row. At the ends the choice is
    // the first or last row itself, so the focus does not wrap round. If no row is open, the
    // choice is -1 and the focus is cleared.
    int32_t choice = first;
    if (focus >= 0)
        choice = backwards ? (before >= 0 ? before : first) : (after >= 0 ? after : last);
    CNkItemList_PostFocus(list, choice);
}

void CNkItemList_FocusParent(CNkItemList* list)
{
    const int32_t focus = CNkItemList_GetFocusIndex(list);
    tNKITEMROW** rows = Rows(list);
    if (focus < 0)
        return;
    // The nearest earlier row of smaller depth is the parent. A row at depth 0 has none, and the
    // focus stays where it is.
    for (int32_t i = focus - 1; i >= 0; --i) {
        if (rows[i]->nDepth < rows[focus]->nDepth) {
            PostRow(list, rows[i]);
            return;
        }
    }
}

// TRUE means that the key is used up, even when it had no effect, and the window procedure then
// does not pass it on to DefWindowProcW.
BOOL CNkItemList_OnKey(CNkItemList* list, WPARAM key, BOOL shift)
{
    const int32_t focus = CNkItemList_GetFocusIndex(list);
    tNKITEMROW* row = CNkItemList_GetRow(list, focus);
    switch (key) {
    case VK_BACK: CNkItemList_FocusParent(list); return TRUE;
    case VK_TAB: CNkItemList_MoveFocus(list, shift); return TRUE;
    case VK_UP: CNkItemList_MoveFocus(list, TRUE); return TRUE;
    case VK_DOWN: CNkItemList_MoveFocus(list, FALSE); return TRUE;
    case VK_PRIOR:
    case VK_NEXT:
    case VK_HOME:
    case VK_END: MoveFocusBy(list, static_cast<int>(key)); return TRUE;
    case VK_SPACE:
        if (row && CNkItemList_CanToggle(row))
            CNkItemList_Toggle(list, focus);
        return TRUE;
    case VK_LEFT:
        // Left closes an open row; on a closed row or one without children it goes to the parent,
        // so repeated presses climb the tree.
        if (row && CNkItemList_CanToggle(row) && (row->dwState & NKITEMROW_EXPANDED))
            CNkItemList_Toggle(list, focus);
        else
            CNkItemList_FocusParent(list);
        return TRUE;
    case VK_RIGHT:
        // Right opens a closed row; on an open one it moves on to the next open row, which is the
        // first child if one is shown.
        if (row && CNkItemList_CanToggle(row) && !(row->dwState & NKITEMROW_EXPANDED))
            CNkItemList_Toggle(list, focus);
        else
            CNkItemList_MoveFocus(list, FALSE);
        return TRUE;
    default: return FALSE;
    }
}

bool CNkItemList_CanToggle(const tNKITEMROW* row)
{
    // Null is accepted, so the result of GetRow can be passed straight in. Rows that are always
    // expanded have children but cannot be closed.
    return row && row->pDesc->pChildren && !(row->pDesc->dwFlags & NKITEMDESC_ALWAYSEXPANDED);
}

void CNkItemList_Toggle(CNkItemList* list, int32_t index)
{
    tNKITEMROW* row = CNkItemList_GetRow(list, index);
    if (!CNkItemList_CanToggle(row))
        return;
    row->dwState ^= NKITEMROW_EXPANDED;
    // Raised here because EnsureVisible calls Layout directly and not through Relayout, which
    // would raise it.
    ++list->m_nTipSerial;
    CNkItemList_EnsureVisible(list, TRUE, index);
}

// ---- The window ----

LRESULT CNkItemList::WindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: return 0;
    case WM_DESTROY:
        // The tooltip is a popup window, not a child of the list, so it does not go with the list
        // by itself. The :: selects the Win32 function over the member of the same name.
        if (m_ToolTip.m_hWnd)
            ::DestroyWindow(m_ToolTip.m_hWnd);
        // The application must not keep the handle of a window that is going away; another
        // window's handle is left alone.
        if (g_NkApp && g_NkApp->m_hPopupWnd == wnd)
            g_NkApp->m_hPopupWnd = nullptr;
        return 0;
    case WM_SIZE:
        // Layout comes first because the bars are set from the content height that it computes.
        CNkItemList_Layout(this);
        CNkItemList_UpdateScrollBars(this);
        return 0;
    case WM_PAINT: ItemList_Paint(this); return 0;
    // Reports the background as erased, which leaves all drawing to ItemList_Paint and avoids a
    // flash of bare background.
    case WM_ERASEBKGND: return 1;
    case WM_NCPAINT: {
        const LRESULT result = DefWindowProcW(wnd, msg, wParam, lParam);
        // Drawn after the default frame so that it ends up on top. A wParam of 1 means the whole
        // frame and is no region handle, so only larger values are passed on as one.
        Draw_ThemedListBorder(wnd, wParam > 1 ? reinterpret_cast<HRGN>(wParam) : nullptr);
        return result;
    }
    // Asks the dialog manager to send Tab, the arrow keys and the rest to the list; otherwise it
    // would use them to move between controls and OnKey would not see them.
    case WM_GETDLGCODE: return DLGC_WANTTAB | DLGC_WANTALLKEYS;
    case WM_MOUSEACTIVATE:
        if (g_NkApp)
            g_NkApp->m_hPopupWnd = wnd;
        return DefWindowProcW(wnd, msg, wParam, lParam);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // The focused row's colours depend on where the focus is.
        InvalidateRect(wnd, nullptr, FALSE);
        return 0;
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT) {
            SetCursor(Wnd_SystemCursor(IDC_ARROW));
            return TRUE;
        }
        return DefWindowProcW(wnd, msg, wParam, lParam);
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: OnButtonDown(this, wnd, msg, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK: OnDoubleClick(this, msg, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;
    case WM_MOUSEWHEEL:
        // While another window holds the mouse capture, the wheel message is swallowed and the
        // list stays still.
        if (GetCapture() == nullptr || GetCapture() == wnd)
            OnWheel(this, GET_WHEEL_DELTA_WPARAM(wParam));
        return 0;
    case WM_VSCROLL: OnVScroll(this, LOWORD(wParam)); return 0;
    case WM_HSCROLL: return 0;
    case WM_NEXTDLGCTL: CNkItemList_MoveFocus(this, GetKeyState(VK_SHIFT) < 0); return 0;
    case WM_NOTIFY: return OnNotify(this, reinterpret_cast<NMHDR*>(lParam));
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (CNkItemList_OnKey(this, wParam, GetKeyState(VK_SHIFT) < 0))
            return 0;
        return DefWindowProcW(wnd, msg, wParam, lParam);
    case WM_COMMAND: return OnCommand(this, wnd, wParam, lParam);
    case NKITEMWM_RELAYOUT: Relayout(this); return 0;
    case NKITEMWM_FOCUSROW: CNkItemList_OnFocusItem(this, reinterpret_cast<tNKITEMROW*>(lParam)); return 0;
    case NKITEMWM_SCROLLED: CNkItemList_UpdateTooltips(this); return 0;
    default: return DefWindowProcW(wnd, msg, wParam, lParam);
    }
}
