// The choice cell: one entry of a fixed list of texts, edited through the choice popup.
#include "framework/value_cells.h"

#include <cwchar>

#include "framework/list_popups.h"
#include "framework/nkapp.h"
#include "nklang.h"

namespace {

// Shows one entry of the list held in the row's label and lets a double click or the popup change
// it. Attach cuts the entries out of the label, and ChoiceCell_SetIndex turns an index into the
// shown text for both ways of editing. SetFocus copies the cell's state into the popup; its
// reports return to Notify under this cookie, and the list is then told.
constexpr int32_t kCellCookie = 1;

} // namespace

CNkChoiceCell::CNkChoiceCell() : m_nIndex(0), m_nCount(0), m_pPopup(nullptr), m_dwChoiceFlags(0) {}

CNkChoiceCell::~CNkChoiceCell() = default;

CNkItemCell* ChoiceCell_Create()
{
    return new CNkChoiceCell;
}

NKRESULT CNkChoiceCell::Attach(CNkItemList* list, tNKITEMROW* row)
{
    const NKRESULT hr = CNkTextCell::Attach(list, row);
    m_nCount = 0;
    const wchar_t* text = nullptr;
    if (row && row->pDesc) {
        // A value below 0x10000 is a string id, not an address.
        const uintptr_t label = reinterpret_cast<uintptr_t>(row->pDesc->pszLabel);
        text = label < 0x10000 ? NkGetString(NkApp_GetLanguage(), static_cast<UINT>(label)) : row->pDesc->pszLabel;
    }
    // The row's label is its text up to the first line feed; the entries follow it.
    const wchar_t* entries = text ? wcschr(text, L'\n') : nullptr;
    m_strChoices = entries ? entries + 1 : L"";
    m_nCount = Choices_Count(m_strChoices.c_str());
    return hr;
}

void ChoiceCell_SetIndex(CNkChoiceCell* cell, int32_t index, BOOL exact)
{
    // A differing value that is not exact blanks the cell, but the index keeps its old value.
    if (!exact) {
        if (index == cell->m_nIndex)
            return;
        cell->m_dwFlags |= NKCELL_MIXED;
        cell->m_strText.Empty();
        return;
    }
    cell->m_nIndex = index;
    cell->m_dwFlags &= ~NKCELL_MIXED;
    wchar_t entry[NKCHOICE_ENTRYMAX];
    // An index past the end falls back to the first entry: with three entries, 5 shows entry 0.
    if (!Choices_Entry(cell->m_strChoices.c_str(), index, entry) && index >= 1) {
        cell->m_nIndex = 0;
        Choices_Entry(cell->m_strChoices.c_str(), 0, entry);
    }
    cell->m_strText = entry;
}

BOOL CNkChoiceCell::Mouse(UINT msg, int x, int y)
{
    if (msg == WM_LBUTTONDOWN)
        m_dwChoiceFlags |= NKCHOICECELL_MOUSEEDIT;
    if (msg == WM_LBUTTONDBLCLK && m_nCount > 0 && m_pList) {
        // Wraps round: with three entries, 2 goes to 0. A mixed cell starts at 0.
        const int32_t next = (m_dwFlags & NKCELL_MIXED) || m_nIndex + 1 >= m_nCount ? 0 : m_nIndex + 1;
        ChoiceCell_SetIndex(this, next, TRUE);
        CNkItemList_OnItemChanged(m_pList, m_pRow, NKPOPUPCODE_COMMITTED);
    }
    return CNkTextCell::Mouse(msg, x, y);
}

BOOL CNkChoiceCell::SetFocus(int32_t gain)
{
    // Unlike the other cells, the choice gives the focus up: its open popup ends, keeping the choice.
    if (!gain && m_pPopup) {
        CNkPopupDlg_PostEnd(m_pPopup, NKPOPUP_ENTER);
        return FALSE;
    }
    return TextCell_EditInPopup(
        this, gain, m_pPopup,
        [&](CNkChoicePopup& popup) {
            popup.m_strChoices = m_strChoices;
            popup.m_nIndex = m_nIndex;
            if (m_dwFlags & NKCELL_MIXED)
                popup.m_dwFlags |= NKCHOICEPOPUP_MIXED;
        },
        [&](CNkChoicePopup& popup, const RECT& rect) {
            const NKRESULT hr = ChoicePopup_Run(&popup, &rect, m_pList->m_hWnd, this, kCellCookie,
                                                (m_dwChoiceFlags & NKCHOICECELL_MOUSEEDIT) != 0);
            // The mouse mark counts for one opening, so a later one by keyboard does not inherit
            // it.
            m_dwChoiceFlags &= ~NKCHOICECELL_MOUSEEDIT;
            return hr;
        });
}

void CNkChoiceCell::Notify(void* source, int32_t cookie, int32_t code)
{
    auto* popup = static_cast<CNkChoicePopup*>(source);
    // A popup still marked mixed holds no choice, so the cell stays as it is.
    if (cookie != kCellCookie || !popup || (popup->m_dwFlags & NKCHOICEPOPUP_MIXED))
        return;
    ChoiceCell_SetIndex(this, popup->m_nIndex, TRUE);
    if (m_pList)
        CNkItemList_OnItemChanged(m_pList, m_pRow, code);
}
