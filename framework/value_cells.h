// The value cells of the item list: each shows one value in its row and edits it in place through a
// value popup laid over the cell.
//
// CNkTextCell shows a text and is the base of the others (their layout, painting and mouse). The
// number cell edits a number through the number popup (typed, spun, wheeled, dragged on the
// trackbar popup); the choice cell picks one entry of a "\n"-separated list through the choice
// popup and its drop-down list; the colour cell shows a swatch and edits the colour through the
// colour popup and its button. A cell that stands for several objects whose values differ is
// "mixed": it shows no text. Every change a popup reports reaches the row's owner through
// CNkItemList_OnItemChanged with the popup's code (tracking, changed, committed, cancelled), and
// Tab or Shift+Tab in a popup moves editing to the next or previous row. User-interface thread only.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "framework/dibpixel.h"
#include "framework/itemlist.h"
#include "framework/nkstring.h"
#include "framework/value_popup.h"

class CNkNumberPopup;
class CNkChoicePopup;
class CNkColorPopup;

// Flags of a text cell.
enum : uint32_t {
    NKCELL_MIXED = 0x01,           // several different values: no text
    NKCELL_CLICKED = 0x08,         // a click on the cell was seen
    NKCELL_MIDDLEELLIPSIS = 0x10,  // long text is shortened in the middle, not at its end
};
// The colour index of a cell drawn in the normal colour.
enum : uint32_t { NKCELL_NORMALCOLOR = 0xFFFF };

class CNkTextCell : public CNkItemCell, public INkPopupListener {
public:
    CNkTextCell();
    ~CNkTextCell() override;
    using CNkItemCell::Notify;
    // As a popup's listener; a plain text cell opens none.
    void Notify(void* source, int32_t cookie, int32_t code) override;
    // Value cells keep their list and row.
    void Detach() override;
    void Layout(tNKITEMLAYOUT* layout) override;
    void Paint(HDC dc, int scrollX, int scrollY) override;
    // Takes the edit window's text when it loses the focus.
    BOOL Command(HWND wnd, WPARAM wParam, LPARAM lParam) override;
    BOOL SetFocus(int32_t gain) override;
    BOOL Mouse(UINT msg, int x, int y) override;
    // The twelfth operation: the keyboard focus is on the cell's host or edit window.
    virtual BOOL HasFocus();

    HWND m_hHost;  // a host window for an embedded control (made by the owner's cell kinds)
    HWND m_hEdit;  // an embedded edit control (likewise)
    RECT m_rcText;
    RECT m_rcButton;  // empty, at the cell's right edge
    CNkString m_strText;
    uint32_t m_nColorIndex;  // NKCELL_NORMALCOLOR, or one of the list's three text colours
    uint32_t m_dwFlags;      // NKCELL_*
};

// The row's value rectangle less the list's scroll position: where a cell's popup opens, in the
// list window's client coordinates.
RECT TextCell_PopupRect(const CNkTextCell* cell);
// After a popup ended with Tab or Shift+Tab: the list moves the focus on.
void TextCell_TabOn(CNkTextCell* cell, int32_t reason);
// Whether the cell's row is hidden or disabled (such a cell opens no popup).
bool TextCell_IsInert(const CNkTextCell* cell);

// The set-focus rule of the cells that edit through a popup: losing the focus is refused while the
// popup is open; gaining it on a hidden or disabled row opens nothing; otherwise a popup that setup
// fills runs over the cell (run (popup, rect in the list's client coordinates)), held in open while
// it runs, and Tab or Shift+Tab that ended it moves editing on. A popup that could not open is
// dropped quietly.
template <class TPopup, class FSetup, class FRun>
BOOL TextCell_EditInPopup(CNkTextCell* cell, int32_t gain, TPopup*& open, FSetup setup, FRun run)
{
    if (!gain) {
        if (open)
            return FALSE;
        cell->m_bFocused = 0;
        return TRUE;
    }
    if (TextCell_IsInert(cell))
        return TRUE;
    if (open)
        return FALSE;
    cell->m_bFocused = 1;
    TPopup* popup = new TPopup;
    setup(*popup);
    popup->m_pListener = cell;
    const RECT rect = TextCell_PopupRect(cell);
    open = popup;
    const NKRESULT hr = run(*popup, rect);
    open = nullptr;
    if (NK_SUCCEEDED(hr))
        TextCell_TabOn(cell, popup->m_nEndReason);
    delete popup;
    return TRUE;
}

class CNkNumberCell : public CNkTextCell {
public:
    CNkNumberCell();
    ~CNkNumberCell() override;
    void Notify(void* source, int32_t cookie, int32_t code) override;
    BOOL SetFocus(int32_t gain) override;

    double m_dValue;
    double m_dMin;
    double m_dMax;
    double m_dDefault;    // marked on the trackbar
    double m_dScale;      // spinner and trackbar positions per unit of value
    double m_dFineStep;   // changes smaller than half of it are no change
    double m_dSmallStep;  // spinner line step
    double m_dLargeStep;  // spinner page step
    int32_t m_nSpinParam;
    CNkString m_strFormat;  // NkPrintF format of the shown value
    CNkNumberPopup* m_pPopup;  // while one is open
};

// Shows a value. Exact: it becomes the cell's value. Not exact (merging the value of another
// selected object): a value more than half the fine step away makes the cell mixed. With
// updatePopup an open popup follows.
void NumberCell_SetValue(CNkNumberCell* cell, double value, BOOL exact, BOOL updatePopup);
CNkItemCell* NumberCell_Create();

// Flags of a choice cell (beside the text cell's).
enum : uint32_t { NKCHOICECELL_MOUSEEDIT = 0x02 };  // a press on the cell started the edit

class CNkChoiceCell : public CNkTextCell {
public:
    CNkChoiceCell();
    ~CNkChoiceCell() override;
    void Notify(void* source, int32_t cookie, int32_t code) override;
    // Takes the choices from the row's descriptor text (or string id).
    NKRESULT Attach(CNkItemList* list, tNKITEMROW* row) override;
    BOOL SetFocus(int32_t gain) override;
    BOOL Mouse(UINT msg, int x, int y) override;

    int32_t m_nIndex;
    int32_t m_nCount;
    CNkString m_strChoices;  // the entries, "\n"-separated
    CNkChoicePopup* m_pPopup;
    uint32_t m_dwChoiceFlags;  // NKCHOICECELL_MOUSEEDIT
};

void ChoiceCell_SetIndex(CNkChoiceCell* cell, int32_t index, BOOL exact);
CNkItemCell* ChoiceCell_Create();

class CNkColorCell : public CNkTextCell {
public:
    CNkColorCell();
    ~CNkColorCell() override;
    void Notify(void* source, int32_t cookie, int32_t code) override;
    void Paint(HDC dc, int scrollX, int scrollY) override;
    BOOL SetFocus(int32_t gain) override;

    tNKDIBPIXEL m_Color;
    CNkColorPopup* m_pPopup;
};

// Exact: the colour becomes the cell's. Not exact: a colour that differs in any bit makes the cell
// mixed (the swatch keeps showing the cell's colour).
void ColorCell_SetColor(CNkColorCell* cell, const tNKDIBPIXEL& color, BOOL exact);
CNkItemCell* ColorCell_Create();
