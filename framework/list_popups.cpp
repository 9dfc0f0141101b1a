// The list popup and the choice popup, and the splitting of choice texts they share with the
// choice cell.
#include "framework/list_popups.h"

#include <windowsx.h>

#include <algorithm>
#include <cwchar>

#include "framework/itemlist.h"
#include "nkkernel.h"
#include "nkui.h"

namespace {

// Runs two popups over a newline-separated text of entries: a one-row choice popup, and the list
// popup that it drops below itself. DropList copies the choice popup's state into its embedded
// list popup and runs it; the outcome comes back through Notify, which updates the row shown and
// passes the code on to the choice popup's own listener. The counters allow one popup of each kind
// at a time, and being separate they let the list open while the choice popup is still running. In
// the mixed state a blank first row shifts the choice popup's rows by m_nEmptyRows against the
// entry numbers.
int32_t g_ListPopups;    // open list popups (0 or 1)
int32_t g_ChoicePopups;  // open choice popups (0 or 1)

// Marks what the embedded list popup reports; Notify ignores every other cookie.
constexpr int32_t kListCookie = 2;

HWND List(HWND popup)
{
    return GetDlgItem(popup, NKLISTPOPUP_LIST);
}

// Used both for the row height of the list boxes and for the height of the list popup, so that
// whole rows fit.
int LineHeight()
{
    return NkGetUIFontSize(NKPOPUP_FONT).cy;
}

// Fills a list box with the entries, in the framework font, each row one line of it.
void FillList(HWND list, const wchar_t* choices)
{
    SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(NkGetUIFont(NKPOPUP_FONT)), FALSE);
    // Set after the font, because a list box takes a new row height from the font it is given.
    SendMessageW(list, LB_SETITEMHEIGHT, 0, LineHeight());
    wchar_t entry[NKCHOICE_ENTRYMAX];
    // Nothing is cleared first: the blank row that the choice popup adds before this call stays in
    // front of the entries.
    for (int32_t i = 0; Choices_Entry(choices, i, entry); ++i)
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
}

// ---- The choice popup's list box ----

// A double click is the choice popup's (a step to the next entry), and so is the wheel.
LRESULT CALLBACK ChoiceListProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_LBUTTONDBLCLK:
        // The list box itself never sees the double click; the popup gets it as an ordinary
        // LBN_DBLCLK command.
        SendMessageW(GetParent(wnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(wnd), LBN_DBLCLK),
                     reinterpret_cast<LPARAM>(wnd));
        return 0;
    case WM_MOUSEWHEEL:
        return SendMessageW(GetParent(wnd), msg, wParam, lParam);
    default:
        return ValuePopup_CallPrevious(wnd, msg, wParam, lParam);
    }
}

// The choice popup shows an entry: the blank row goes for good, the row is selected and scrolled up.
void ShowEntry(CNkChoicePopup* p, HWND wnd, int32_t index)
{
    HWND list = List(wnd);
    // The blank row has to go before the selection is set, since index is used as a row number
    // below. With it, entry 2 sits in row 3; without it, in row 2.
    if (p->m_nEmptyRows) {
        SendMessageW(list, LB_DELETESTRING, 0, 0);
        p->m_nEmptyRows = 0;
    }
    p->m_nIndex = index;
    p->m_dwFlags &= ~NKCHOICEPOPUP_MIXED;
    // LB_SETCURSEL sends no LBN_SELCHANGE, so this does not lead back into OnSelChange.
    SendMessageW(list, LB_SETCURSEL, index, 0);
    SendMessageW(list, LB_SETTOPINDEX, index, 0);
}

// A choice made inside the choice popup: told at once as "changed".
void Choose(CNkChoicePopup* p, HWND wnd, int32_t index)
{
    ShowEntry(p, wnd, index);
    // Makes WM_DESTROY report the end of the popup; without a choice it closes silently.
    p->m_dwFlags |= NKCHOICEPOPUP_CHOSEN;
    ValuePopup_Tell(p, NKPOPUPCODE_CHANGED);
}

void DropList(CNkChoicePopup* p, HWND wnd)
{
    if (p->m_dwFlags & NKCHOICEPOPUP_LISTOPEN) {
        SetFocus(List(wnd));
        return;
    }
    RECT client;
    GetClientRect(wnd, &client);
    // The rectangle starts at the popup's lower edge and is five times its height: a client area
    // from 0 to 20 gives 20 to 120. The list popup uses the left, top and right of it and works
    // out its own height from its rows.
    const RECT below = {client.left, client.bottom, client.right, 6 * client.bottom - 5 * client.top};
    CNkListPopup& drop = p->m_List;
    drop.m_strChoices = p->m_strChoices;
    drop.m_nIndex = p->m_nIndex;
    // Only the mixed state is handed on, which also drops a CHOSEN flag left from an earlier run.
    drop.m_dwFlags = (p->m_dwFlags & NKCHOICEPOPUP_MIXED) ? uint32_t{NKLISTPOPUP_MIXED} : 0u;
    drop.m_pListener = p;
    p->m_dwFlags |= NKCHOICEPOPUP_LISTOPEN;
    InvalidateRect(wnd, &p->m_rcDropButton, FALSE);
    // Paints the button in its open state now, before the list popup takes over until it ends.
    UpdateWindow(wnd);
    (void)ListPopup_Run(&drop, &below, wnd, p->m_pOwner, kListCookie);
    // The choice popup can be destroyed while its list runs; then p is not touched again.
    if (!IsWindow(wnd))
        return;
    p->m_dwFlags &= ~NKCHOICEPOPUP_LISTOPEN;
    InvalidateRect(wnd, &p->m_rcDropButton, FALSE);
}

void LayoutChoice(CNkChoicePopup* p, HWND wnd)
{
    RECT client;
    GetClientRect(wnd, &client);
    // The drop button is a square as wide as the popup is high: a client area of 120 by 20 gives
    // the list 0 to 100 and the button 100 to 120. The maximum keeps the list's width from going
    // negative in a narrow cell.
    RECT list = {client.left, client.top, std::max(client.left, client.right - (client.bottom - client.top)),
                 client.bottom};
    ValuePopup_CentreOnLine(&list);
    p->m_rcDropButton = RECT{list.right, client.top, client.right, client.bottom};
    HWND box = List(wnd);
    MoveWindow(box, list.left, list.top, list.right - list.left, list.bottom - list.top, TRUE);
    // The window is reduced to the list and the button, so the cell behind shows wherever the
    // centred line leaves a gap.
    HRGN region = CreateRectRgnIndirect(&list);
    HRGN drop = CreateRectRgnIndirect(&p->m_rcDropButton);
    CombineRgn(region, region, drop, RGN_OR);
    DeleteObject(drop);
    // The system owns the region from here on, which is why only the button's region is deleted.
    SetWindowRgn(wnd, region, TRUE);
    const int32_t row = (p->m_dwFlags & NKCHOICEPOPUP_MIXED) ? 0 : p->m_nIndex + p->m_nEmptyRows;
    SendMessageW(box, LB_SETTOPINDEX, row, 0);
}

void OnSelChange(CNkChoicePopup* p, HWND wnd)
{
    const int32_t row = static_cast<int32_t>(SendMessageW(List(wnd), LB_GETCURSEL, 0, 0));
    if (row < 0)
        return;
    const bool wasMixed = (p->m_dwFlags & NKCHOICEPOPUP_MIXED) != 0;
    const int32_t entry = row - p->m_nEmptyRows;
    // While mixed, even the entry that m_nIndex already holds counts as a new choice. With the
    // blank row present, row 0 gives entry -1 and drops the list.
    if (entry < 0 || (entry == p->m_nIndex && !wasMixed)) {
        // The chosen row (or the blank one) again: the list drops instead.
        if (entry >= 0)
            ShowEntry(p, wnd, entry);
        DropList(p, wnd);
        return;
    }
    Choose(p, wnd, entry);
}

} // namespace

// ---- Choice texts ----

int32_t Choices_Count(const wchar_t* choices)
{
    if (!choices || !*choices)
        return 0;
    int32_t count = 1;
    for (const wchar_t* p = choices; *p; ++p) {
        // A newline counts only when something follows it: "a\nb\n" has two entries, "a\n\nb" has
        // three, the middle one empty.
        if (*p == L'\n' && p[1])
            ++count;
    }
    return count;
}

bool Choices_Entry(const wchar_t* choices, int32_t index, wchar_t (&entry)[NKCHOICE_ENTRYMAX])
{
    entry[0] = 0;
    if (!choices || index < 0 || index >= Choices_Count(choices))
        return false;
    const wchar_t* start = choices;
    // The range check above guarantees a newline for each step, so wcschr cannot return null here.
    for (int32_t i = 0; i < index; ++i)
        start = wcschr(start, L'\n') + 1;
    const wchar_t* end = wcschr(start, L'\n');
    const size_t length = std::min<size_t>(end ? static_cast<size_t>(end - start) : wcslen(start),
                                           NKCHOICE_ENTRYMAX - 1);
    wmemcpy(entry, start, length);
    entry[length] = 0;
    return true;
}

// ---- CNkListPopup ----

CNkListPopup::CNkListPopup()
    : m_nIndex(0), m_nSaved(0), m_dwFlags(0)
{
}

CNkListPopup::~CNkListPopup() = default;

INT_PTR CNkListPopup::DialogProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG: {
        HWND list = List(wnd);
        FillList(list, m_strChoices.c_str());
        SendMessageW(list, LB_SETCURSEL, (m_dwFlags & NKLISTPOPUP_MIXED) ? -1 : m_nIndex, 0);
        const int32_t rows = std::min<int32_t>(Choices_Count(m_strChoices.c_str()), NKLISTPOPUP_MAXROWS);
        // The popup starts one pixel higher, and the two extra pixels hold its upper and lower
        // border. With the top at 100 and three rows of 16 it reaches from 99 to 149.
        const RECT place = {m_rcShown.left, m_rcShown.top - 1, m_rcShown.right,
                            m_rcShown.top - 1 + rows * LineHeight() + 2};
        ValuePopup_MoveTo(wnd, place);
        return TRUE;
    }
    case WM_SIZE: {
        RECT rc;
        GetClientRect(wnd, &rc);
        MoveWindow(List(wnd), 0, 0, rc.right, rc.bottom, TRUE);
        // Scrolling waits until the list box has its size; in the mixed state there is no entry to
        // bring up.
        if (!(m_dwFlags & NKLISTPOPUP_MIXED))
            SendMessageW(List(wnd), LB_SETTOPINDEX, m_nIndex, 0);
        return TRUE;
    }
    case WM_CTLCOLORDLG:
        return reinterpret_cast<INT_PTR>(ValuePopup_Background());
    case WM_COMMAND:
        if (LOWORD(wParam) == NKLISTPOPUP_LIST && HIWORD(wParam) == LBN_SELCHANGE) {
            const int32_t row = static_cast<int32_t>(SendMessageW(List(wnd), LB_GETCURSEL, 0, 0));
            if (row >= 0) {
                m_nIndex = row;
                // Clearing the mixed flag tells Notify that m_nIndex now holds a real pick.
                m_dwFlags = (m_dwFlags & ~NKLISTPOPUP_MIXED) | NKLISTPOPUP_CHOSEN;
                CNkPopupDlg_PostEnd(this, NKPOPUP_ENTER);
            }
            return TRUE;
        }
        return FALSE;
    case NKPOPUPWM_FOCUSCHECK:
        ValuePopup_CheckFocus(this);
        return TRUE;
    case WM_HSCROLL:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        return TRUE;
    case WM_DESTROY: {
        const bool picked = (m_dwFlags & NKLISTPOPUP_CHOSEN) && m_nEndReason != NKPOPUP_ESC;
        // Done before the listener is told, so that on a cancel it already reads the opening
        // entry.
        if (!picked)
            m_nIndex = m_nSaved;
        ValuePopup_Tell(this, picked ? NKPOPUPCODE_COMMITTED : NKPOPUPCODE_CANCELLED);
        return FALSE;
    }
    default:
        return FALSE;
    }
}

NKRESULT ListPopup_Run(CNkListPopup* popup, const RECT* rect, HWND window, void* owner, int32_t cookie)
{
    if (!popup || !rect)
        return NK_E_INVALIDARG;
    CNkPopupCounter counter(g_ListPopups);
    if (!counter.Held())
        return NK_E_FAIL;
    ValuePopup_Begin(popup, *rect, window, owner, cookie);
    popup->m_dwFlags &= ~NKLISTPOPUP_CHOSEN;
    // Saved before the window is created, since the restore in WM_DESTROY relies on it.
    popup->m_nSaved = popup->m_nIndex;
    const tNKDLGHEADER header = ValuePopup_Header(WS_POPUP | WS_VISIBLE | WS_BORDER | DS_3DLOOK);
    const tNKDLGITEM item = ValuePopup_Item(L"ListBox", 0x56230001, NKLISTPOPUP_LIST);
    const NKRESULT hr = ValuePopup_Create(popup, header, &item, 1, nullptr, 0);
    if (NK_FAILED(hr))
        return hr;
    CNkPopupDlg_Run(popup);
    return NK_S_OK;
}

// ---- CNkChoicePopup ----

CNkChoicePopup::CNkChoicePopup()
    : m_nEmptyRows(0), m_nIndex(0), m_dwFlags(0), m_rcDropButton{}
{
}

CNkChoicePopup::~CNkChoicePopup() = default;

void CNkChoicePopup::Notify(void*, int32_t cookie, int32_t code)
{
    if (cookie != kListCookie || !m_hWnd)
        return;
    // Still mixed means that nothing was picked, so the blank row is selected again. Otherwise the
    // list's index is valid even after a cancel, when it is the opening entry.
    if (m_List.m_dwFlags & NKLISTPOPUP_MIXED) {
        SendMessageW(List(m_hWnd), LB_SETCURSEL, 0, 0);
        m_dwFlags |= NKCHOICEPOPUP_MIXED;
    } else {
        ShowEntry(this, m_hWnd, m_List.m_nIndex);
        m_dwFlags |= NKCHOICEPOPUP_CHOSEN;
    }
    ValuePopup_Tell(this, code);
    // Posted, so the check runs only after the list popup's closing message has been dealt with.
    if (code == NKPOPUPCODE_CANCELLED || code == NKPOPUPCODE_COMMITTED)
        PostMessageW(m_hWnd, NKPOPUPWM_FOCUSCHECK, 0, 0);
    // The listener has just heard "committed"; clearing the flag keeps WM_DESTROY from reporting
    // an end as well, unless another choice follows.
    if (code == NKPOPUPCODE_COMMITTED)
        m_dwFlags &= ~NKCHOICEPOPUP_CHOSEN;
}

INT_PTR CNkChoicePopup::DialogProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG: {
        HWND list = List(wnd);
        m_nEmptyRows = 0;
        if (m_dwFlags & NKCHOICEPOPUP_MIXED) {
            SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L""));
            m_nEmptyRows = 1;
        }
        FillList(list, m_strChoices.c_str());
        SendMessageW(list, LB_SETCURSEL, (m_dwFlags & NKCHOICEPOPUP_MIXED) ? 0 : m_nIndex + m_nEmptyRows, 0);
        ValuePopup_MoveTo(wnd, m_rcShown);
        return TRUE;
    }
    case WM_SIZE:
        LayoutChoice(this, wnd);
        return TRUE;
    case WM_CTLCOLORDLG:
        return reinterpret_cast<INT_PTR>(ValuePopup_Background());
    case WM_PAINT:
        ValuePopup_PaintDropButton(wnd, m_rcDropButton, (m_dwFlags & NKCHOICEPOPUP_LISTOPEN) != 0);
        return TRUE;
    // The list box covers the rest of the window's region, so a click that arrives here is on the
    // drop button.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case NKPOPUPWM_DROP:
        DropList(this, wnd);
        return TRUE;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        return TRUE;
    case WM_MOUSEWHEEL: {
        // A notch away from the user is the entry before, toward the user the entry after.
        const int32_t count = Choices_Count(m_strChoices.c_str());
        const int32_t step = GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? -1 : 1;
        const bool mixed = (m_dwFlags & NKCHOICEPOPUP_MIXED) != 0;
        // Stepping stops at both ends: with three entries, a turn past entry 2 stays there and
        // reports nothing. The inner maximum keeps the clamp's bounds in order for an empty list,
        // and the mixed state starts at entry 0.
        const int32_t next = mixed ? 0 : std::clamp(m_nIndex + step, 0, std::max(0, count - 1));
        if (count > 0 && (mixed || next != m_nIndex))
            Choose(this, wnd, next);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) != NKLISTPOPUP_LIST)
            return FALSE;
        if (HIWORD(wParam) == LBN_SELCHANGE) {
            OnSelChange(this, wnd);
            return TRUE;
        }
        if (HIWORD(wParam) == LBN_DBLCLK) {
            const int32_t count = Choices_Count(m_strChoices.c_str());
            if (count > 0) {
                const bool mixed = (m_dwFlags & NKCHOICEPOPUP_MIXED) != 0;
                // Unlike the wheel, the double click wraps around: after entry 2 of three comes
                // entry 0.
                const int32_t next = mixed || m_nIndex + 1 >= count ? 0 : m_nIndex + 1;
                m_List.m_nIndex = next;
                Choose(this, wnd, next);
            }
            return TRUE;
        }
        return FALSE;
    case NKPOPUPWM_FOCUSCHECK:
        ValuePopup_CheckFocus(this);
        return TRUE;
    case WM_HSCROLL:
        return TRUE;
    case WM_DESTROY:
        if (m_dwFlags & NKCHOICEPOPUP_CHOSEN)
            ValuePopup_TellEnd(this);
        return FALSE;
    default:
        return FALSE;
    }
}

NKRESULT ChoicePopup_Run(CNkChoicePopup* popup, const RECT* rect, HWND parent, void* owner, int32_t cookie,
                         BOOL dropAtOnce)
{
    if (!popup || !rect)
        return NK_E_INVALIDARG;
    CNkPopupCounter counter(g_ChoicePopups);
    if (!counter.Held())
        return NK_E_FAIL;
    // No window is passed, because the rectangle is already in the parent's client coordinates,
    // which a child window uses for its own place.
    ValuePopup_Begin(popup, *rect, nullptr, owner, cookie);
    popup->m_dwFlags &= ~NKCHOICEPOPUP_CHOSEN;
    const tNKDLGHEADER header = ValuePopup_Header(WS_CHILD | WS_VISIBLE);
    const tNKDLGITEM item = ValuePopup_Item(L"ListBox", 0x56030001, NKLISTPOPUP_LIST);
    const NKRESULT hr = ValuePopup_Create(popup, header, &item, 1, parent, 0);
    if (NK_FAILED(hr))
        return hr;
    ValuePopup_Subclass(List(popup->m_hWnd), ChoiceListProc);
    // Posted, so that the list drops from the popup's message loop and not before it runs.
    if (dropAtOnce)
        PostMessageW(popup->m_hWnd, NKPOPUPWM_DROP, 0, 0);
    CNkPopupDlg_Run(popup);
    return NK_S_OK;
}
