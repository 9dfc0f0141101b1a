// The text cell (layout, painting and mouse of every value cell) and the number cell.
#include "framework/value_cells.h"

#include <cmath>
#include <new>

#include "framework/number_popup.h"
#include "nkkernel.h"

namespace {

// The number cell's cookie with its popup.
constexpr int32_t kCellCookie = 1;

bool ListHasFocus(const CNkItemList* list)
{
    HWND focus = GetFocus();
    return list && list->m_hWnd && focus && (focus == list->m_hWnd || IsChild(list->m_hWnd, focus));
}

RECT Shifted(const RECT& r, int dx, int dy)
{
    return RECT{r.left - dx, r.top - dy, r.right - dx, r.bottom - dy};
}

void FormatValue(CNkNumberCell* cell)
{
    if (NK_FAILED(CNkString_Format(&cell->m_strText, -1, cell->m_strFormat.c_str(), cell->m_dValue)))
        cell->m_strText.Empty();
}

} // namespace

// ---- CNkTextCell ----

CNkTextCell::CNkTextCell()
    : m_hHost(nullptr), m_hEdit(nullptr), m_rcText{}, m_rcButton{}, m_nColorIndex(NKCELL_NORMALCOLOR), m_dwFlags(0)
{
}

CNkTextCell::~CNkTextCell() = default;

void CNkTextCell::Notify(void*, int32_t, int32_t) {}

void CNkTextCell::Detach() {}

void CNkTextCell::Layout(tNKITEMLAYOUT*)
{
    if (!m_pRow)
        return;
    m_rcText = m_pRow->rcValue;
    m_rcButton = m_pRow->rcValue;
    m_rcButton.left = m_rcButton.right;
    ValuePopup_CentreOnLine(&m_rcText);
    if ((m_pRow->dwState & NKITEMROW_FOCUSED) && !(m_pRow->dwState & NKITEMROW_DISABLED))
        (void)HasFocus();
}

void CNkTextCell::Paint(HDC dc, int scrollX, int scrollY)
{
    if (!m_pRow || !m_pList)
        return;
    const RECT rect = Shifted(m_rcText, scrollX, scrollY);
    HGDIOBJ oldFont = SelectObject(dc, NkGetUIFont(NKPOPUP_FONT));
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldText = SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    const COLORREF oldBack = SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    const bool indexed = m_nColorIndex != NKCELL_NORMALCOLOR;
    if (indexed)
        SetTextColor(dc, CNkItemList_GetTextColor(m_pList, static_cast<int32_t>(m_nColorIndex)));
    const uint32_t state = m_pRow->dwState;
    if (state & NKITEMROW_DISABLED) {
        if (!indexed)
            SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    } else if (state & NKITEMROW_FOCUSED) {
        const bool active = ListHasFocus(m_pList) || HasFocus();
        SetBkColor(dc, GetSysColor(active ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
        SetTextColor(dc, GetSysColor(active ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
    }
    if (!(m_dwFlags & NKCELL_MIXED) || indexed) {
        RECT r = rect;
        const UINT ellipsis = (m_dwFlags & NKCELL_MIDDLEELLIPSIS) ? DT_PATH_ELLIPSIS : DT_END_ELLIPSIS;
        DrawTextW(dc, m_strText.c_str(), -1, &r, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | ellipsis);
    }
    SetBkColor(dc, oldBack);
    SetTextColor(dc, oldText);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
}

BOOL CNkTextCell::Command(HWND, WPARAM wParam, LPARAM lParam)
{
    if (!m_hEdit || reinterpret_cast<HWND>(lParam) != m_hEdit || HIWORD(wParam) != EN_KILLFOCUS)
        return FALSE;
    wchar_t text[NKFIELD_MAXTEXT] = L"";
    GetWindowTextW(m_hEdit, text, NKFIELD_MAXTEXT);
    m_strText = text;
    if (m_pList) {
        CNkItemList_OnItemChanged(m_pList, m_pRow, NKPOPUPCODE_COMMITTED);
        if (m_pList->m_hWnd)
            PostMessageW(m_pList->m_hWnd, NKITEMWM_RELAYOUT, 0, 0);
    }
    return FALSE;
}

BOOL CNkTextCell::SetFocus(int32_t gain)
{
    m_bFocused = gain;
    return TRUE;
}

BOOL CNkTextCell::Mouse(UINT msg, int, int)
{
    if (msg != WM_LBUTTONDOWN || !m_pList)
        return FALSE;
    m_dwFlags |= NKCELL_CLICKED;
    if (m_pList->m_hWnd)
        PostMessageW(m_pList->m_hWnd, NKITEMWM_FOCUSROW, 0, reinterpret_cast<LPARAM>(m_pRow));
    CNkItemList_EnsureVisible(m_pList, FALSE, -1);
    return TRUE;
}

BOOL CNkTextCell::HasFocus()
{
    HWND focus = GetFocus();
    return focus && (focus == m_hHost || focus == m_hEdit);
}

RECT TextCell_PopupRect(const CNkTextCell* cell)
{
    if (!cell->m_pRow || !cell->m_pList)
        return RECT{};
    return Shifted(cell->m_pRow->rcValue, cell->m_pList->m_nScrollX, cell->m_pList->m_nScrollY);
}

void TextCell_TabOn(CNkTextCell* cell, int32_t reason)
{
    if (!cell->m_pList || (reason != NKPOPUP_TAB && reason != NKPOPUP_SHIFTTAB))
        return;
    CNkItemList_OnKey(cell->m_pList, VK_TAB, reason == NKPOPUP_SHIFTTAB);
}

bool TextCell_IsInert(const CNkTextCell* cell)
{
    return !cell->m_pRow || !cell->m_pList || (cell->m_pRow->dwState & (NKITEMROW_HIDDEN | NKITEMROW_DISABLED));
}

// ---- CNkNumberCell ----

CNkNumberCell::CNkNumberCell()
    : m_dValue(0.0), m_dMin(0.0), m_dMax(1.0), m_dDefault(0.5), m_dScale(1000.0), m_dFineStep(0.001),
      m_dSmallStep(0.01), m_dLargeStep(0.1), m_nSpinParam(6), m_strFormat(L"$1.3f"), m_pPopup(nullptr)
{
}

CNkNumberCell::~CNkNumberCell() = default;

CNkItemCell* NumberCell_Create()
{
    return new CNkNumberCell;
}

void NumberCell_SetValue(CNkNumberCell* cell, double value, BOOL exact, BOOL updatePopup)
{
    CNkNumberPopup* popup = updatePopup ? cell->m_pPopup : nullptr;
    if (exact) {
        cell->m_dValue = value;
        cell->m_dwFlags &= ~NKCELL_MIXED;
        FormatValue(cell);
        if (popup)
            CNkNumberField_SetValue(&popup->m_Field, value);
    } else {
        if (!(std::fabs(value - cell->m_dValue) > cell->m_dFineStep / 2))
            return;
        cell->m_dwFlags |= NKCELL_MIXED;
        cell->m_strText.Empty();
        if (popup)
            popup->m_Field.m_dwState |= NKFIELD_MIXED;
    }
    if (popup && popup->m_hWnd)
        CNkNumberField_ToControls(&popup->m_Field, popup->m_hWnd, FALSE);
}

BOOL CNkNumberCell::SetFocus(int32_t gain)
{
    return TextCell_EditInPopup(
        this, gain, m_pPopup,
        [&](CNkNumberPopup& popup) {
            NumberPopup_SetRange(&popup, m_dMin, m_dMax, m_dDefault, m_dScale, m_dFineStep, m_dSmallStep,
                                 m_dLargeStep, m_nSpinParam, m_strFormat.c_str());
            popup.m_Field.m_dValue = m_dValue;
            if (m_dwFlags & NKCELL_MIXED)
                popup.m_Field.m_dwState |= NKFIELD_MIXED;
        },
        [&](CNkNumberPopup& popup, const RECT& rect) {
            return NumberPopup_Run(&popup, &rect, m_pList->m_hWnd, this, kCellCookie);
        });
}

void CNkNumberCell::Notify(void* source, int32_t cookie, int32_t code)
{
    auto* popup = static_cast<CNkNumberPopup*>(source);
    if (cookie != kCellCookie || !popup || (popup->m_Field.m_dwState & NKFIELD_MIXED))
        return;
    m_dValue = popup->m_Field.m_dValue;
    m_dwFlags &= ~NKCELL_MIXED;
    FormatValue(this);
    if (m_pList)
        CNkItemList_OnItemChanged(m_pList, m_pRow, code);
}
