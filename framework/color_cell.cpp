// The colour cell: a swatch in its row, edited through the colour popup.
#include "framework/value_cells.h"

#include "framework/color_popup.h"

namespace {

// Draws a colour as a swatch in a list cell and edits it in place. SetFocus seeds the popup's
// binder with the cell's colour and mixed state, and the popup's reports come back through Notify,
// which copies the colour into the cell and tells the list.
constexpr int32_t kCellCookie = 1;
// The swatch inside the cell's text rectangle.
constexpr int kSwatchInsetX = 5, kSwatchInsetY = 2;

} // namespace

CNkColorCell::CNkColorCell() : m_Color(NkColor_Black()), m_pPopup(nullptr) {}

CNkColorCell::~CNkColorCell() = default;

CNkItemCell* ColorCell_Create()
{
    return new CNkColorCell;
}

void ColorCell_SetColor(CNkColorCell* cell, const tNKDIBPIXEL& color, BOOL exact)
{
    // With exact the colour replaces the held one. Without it the colour is only compared: a
    // differing one marks the cell mixed, clears its text and leaves m_Color as it was.
    if (exact) {
        cell->m_Color = color;
        cell->m_dwFlags &= ~NKCELL_MIXED;
        return;
    }
    if (NkColor_Same(color, cell->m_Color))
        return;
    cell->m_dwFlags |= NKCELL_MIXED;
    cell->m_strText.Empty();
}

void CNkColorCell::Paint(HDC dc, int scrollX, int scrollY)
{
    CNkTextCell::Paint(dc, scrollX, scrollY);
    if (!m_pRow || (m_pRow->dwState & NKITEMROW_DISABLED))
        return;
    RECT swatch = {m_rcText.left - scrollX + kSwatchInsetX, m_rcText.top - scrollY + kSwatchInsetY,
                   m_rcText.right - scrollX - kSwatchInsetX, m_rcText.bottom - scrollY - kSwatchInsetY};
    const COLORREF before = SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    NkColor_DrawSwatch(dc, swatch, m_Color, true);
    SetBkColor(dc, before);
}

BOOL CNkColorCell::SetFocus(int32_t gain)
{
    return TextCell_EditInPopup(
        this, gain, m_pPopup,
        [&](CNkColorPopup& popup) {
            popup.m_Binding.m_Color = m_Color;
            if (m_dwFlags & NKCELL_MIXED)
                popup.m_Binding.m_dwState |= NKFIELD_MIXED;
        },
        [&](CNkColorPopup& popup, const RECT& rect) {
            return ColorPopup_Run(&popup, &rect, m_pList->m_hWnd, this, kCellCookie);
        });
}

void CNkColorCell::Notify(void* source, int32_t cookie, int32_t code)
{
    auto* popup = static_cast<CNkColorPopup*>(source);
    // A binder that is still mixed has taken no colour from its button, for example when the
    // drop-down has merely opened, so the cell stays mixed.
    if (cookie != kCellCookie || !popup || (popup->m_Binding.m_dwState & NKFIELD_MIXED))
        return;
    m_Color = popup->m_Binding.m_Color;
    m_dwFlags &= ~NKCELL_MIXED;
    if (m_pList)
        CNkItemList_OnItemChanged(m_pList, m_pRow, code);
}
