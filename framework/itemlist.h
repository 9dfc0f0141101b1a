// The item list: a scrolling property list built from a static descriptor table. Each row has a
// label part on the left and, optionally, a value cell on the right; rows nest, expand and collapse,
// one row carries the focus, and a cell may hold an embedded editor. Label parts and cells are
// objects that the descriptors' factories make; the list owns them. Only the rows in view are
// painted (through an off-screen bitmap), and cut-off labels get a tooltip placed exactly over them.
// User-interface thread only.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <stdint.h>

#include "framework/nkstring.h"
#include "framework/nkwnd.h"
#include "nklist.h"
#include "result.h"

class CNkItemList;
class CNkItemLabel;
class CNkItemCell;
struct tNKITEMROW;
struct tNKITEMLAYOUT;

typedef CNkItemLabel* (*PFNNKITEMLABELFACTORY)();
typedef CNkItemCell* (*PFNNKITEMCELLFACTORY)();
// (list, row holding the callback, row whose cell changed, argument, user value).
typedef void (*PFNNKITEMCHANGED)(CNkItemList* list, tNKITEMROW* row, tNKITEMROW* changed, int32_t argument,
                                 uint32_t user);
// (list, row, user value): pushes the model's present values into the row's cell.
typedef void (*PFNNKITEMUPDATE)(CNkItemList* list, tNKITEMROW* row, uint32_t user);

// Descriptor flags.
enum : uint32_t {
    NKITEMDESC_EXPANDED = 0x1,        // starts expanded
    NKITEMDESC_ALWAYSEXPANDED = 0x2,  // no expand button, cannot collapse
};

// One row of a descriptor table; a table ends with a row whose label factory is null.
struct tNKITEMDESC {
    int32_t id;                            // for CNkItemList_FindItem; several rows may share one
    PFNNKITEMLABELFACTORY pfnCreateLabel;  // null ends the table
    uint32_t dwFlags;                      // NKITEMDESC_*
    const wchar_t* pszLabel;               // a text, or a string id below 0x10000; shown to its first line feed
    PFNNKITEMCELLFACTORY pfnCreateCell;    // null: a row without a value
    PFNNKITEMCHANGED pfnChanged;           // a cell in this row or below reported a change
    PFNNKITEMUPDATE pfnUpdate;             // after the row is built and on every refresh
    const tNKITEMDESC* pChildren;          // the rows nested under this one, or null
};

// Row state flags.
enum : uint32_t {
    NKITEMROW_HIDDEN = 0x1,    // the row and its subtree are neither laid out nor reachable
    NKITEMROW_EXPANDED = 0x2,
    NKITEMROW_FOCUSED = 0x4,
    NKITEMROW_DISABLED = 0x8,  // drawn grey; its cell gets no mouse input
};

// One row of a list (zero-filled, owned by the list). Rectangles are in content coordinates and
// empty while the row is not laid out.
struct tNKITEMROW {
    const tNKITEMDESC* pDesc;
    uint32_t dwState;
    int32_t nDepth;        // 0 for the table's top rows
    RECT rcRow;
    RECT rcButton;         // the expand button
    RECT rcLabel;          // the label text
    RECT rcValue;
    CNkItemLabel* pLabel;  // owned
    CNkItemCell* pCell;    // owned, or null
};

// The deepest nesting a layout keeps indents for.
enum : int32_t { NKITEM_MAXDEPTH = 32 };

// What a layout pass hands to every label part and cell.
struct tNKITEMLAYOUT {
    int32_t nRow;         // index of the row being laid out
    int32_t nWidth;       // client width
    int32_t nSplit;       // left + width x 50 / 100: where the values start
    int32_t nLastDepth;   // depth of the last laid-out row
    int32_t anIndent[NKITEM_MAXDEPTH];
    int32_t nNextTop;     // top of the next row
    int32_t nTextHeight;  // the taller of UI fonts 100 and 104, read once per pass
};

// Zones of CNkItemList_HitTest.
enum : int32_t {
    NKITEMHIT_NONE = -1,
    NKITEMHIT_ROW = 1,
    NKITEMHIT_LABEL = 2,
    NKITEMHIT_BUTTON = 3,
    NKITEMHIT_VALUE = 4,
};

// Private messages of the list window.
enum : UINT {
    NKITEMWM_RELAYOUT = WM_USER + 10,  // 1034: relayout, update the scroll bars, invalidate
    NKITEMWM_FOCUSROW = WM_USER + 11,  // 1035: move the focus to the row in lParam (null clears it)
    NKITEMWM_SCROLLED = 1941,          // a scroll bar moved the image (wParam 0 horizontal, 1 vertical)
};

// Text colour indexes of CNkItemList_GetTextColor.
enum : int32_t { NKITEMCOLOR_TEXT = 0, NKITEMCOLOR_GRAY = 1, NKITEMCOLOR_ALERT = 2, NKITEMCOLOR_COUNT = 3 };

// A row's label: its own text (the descriptor's label when empty), the list and row it belongs to.
class CNkItemLabel : public CNkHeapObject {
public:
    CNkItemLabel();
    virtual ~CNkItemLabel();
    // 1. attach to list and row; 2. detach.
    virtual NKRESULT Attach(CNkItemList* list, tNKITEMROW* row);
    virtual void Detach();
    // 3. sets the row's rectangles.
    virtual void Layout(tNKITEMLAYOUT* layout);
    // 4. paints the row's label side; rectangles are shifted by the scroll offsets.
    virtual void Paint(HDC dc, int scrollX, int scrollY);
    // 5. sets the marker flag (which the list never reads).
    virtual void SetMarker(int32_t marker);

    CNkString m_strText;
    CNkItemList* m_pList;
    tNKITEMROW* m_pRow;
    int32_t m_bMarker;
    // The shown text's width, measured for the list's tooltip serial (texts change only with it).
    mutable int32_t m_nTextWidth;
    mutable int32_t m_nTextWidthSerial;
};

// The shown text: the label's own, else the descriptor's, up to the first line feed, into buffer.
int32_t CNkItemLabel_GetText(const CNkItemLabel* label, wchar_t* buffer, int32_t capacity);
// Whether the text is wider than its rectangle (measured with the label font).
bool CNkItemLabel_IsTextCut(const CNkItemLabel* label);
CNkItemLabel* CNkItemLabel_Create();

// The base of a value cell; the base behaviour of each operation is given in brackets.
class CNkItemCell : public CNkHeapObject {
public:
    CNkItemCell();
    // 1. notify (three arguments) [ignored].
    virtual void Notify(int32_t a, int32_t b, int32_t c);
    // 2. destroy.
    virtual ~CNkItemCell();
    // 3. attach [stores both]; 4. detach [clears both].
    virtual NKRESULT Attach(CNkItemList* list, tNKITEMROW* row);
    virtual void Detach();
    // 5. layout [nothing].
    virtual void Layout(tNKITEMLAYOUT* layout);
    // 6. paint [fills the value rectangle with the window colour].
    virtual void Paint(HDC dc, int scrollX, int scrollY);
    // 7. command, nonzero when handled [0].
    virtual BOOL Command(HWND wnd, WPARAM wParam, LPARAM lParam);
    // 8. notify message, nonzero when handled [0].
    virtual BOOL NotifyMessage(NMHDR* header, LRESULT* result);
    // 9. set focus (1 gain, 0 lose); 0 refuses [stores the state, 1].
    virtual BOOL SetFocus(int32_t gain);
    // 10. mouse (message, x, y in content coordinates), nonzero when handled [0].
    virtual BOOL Mouse(UINT msg, int x, int y);
    // 11. drop [0]: nothing in the system starts a drag between controls.
    virtual BOOL Drop(void* data, BOOL commit);

    CNkItemList* m_pList;
    tNKITEMROW* m_pRow;
    int32_t m_bFocused;
};

// A tooltip window owned by a window; its tools are deleted when it goes.
class CNkToolTip : public CNkSubclassWnd {
public:
    LRESULT WindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
};
NKRESULT CNkToolTip_Create(CNkToolTip* tip, HWND owner, DWORD style);
void CNkToolTip_DeleteAllTools(CNkToolTip* tip);

class CNkItemList : public CNkWnd {
public:
    CNkItemList();
    // Detaches and destroys every cell and label part; never destroys the window.
    ~CNkItemList() override;
    LRESULT DestroyWindow() override;
    LRESULT WindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

    tNKLIST* m_pRows;  // tNKITEMROW pointers, in row order (parents before their children)
    int32_t m_nContentWidth;
    int32_t m_nContentHeight;
    int32_t m_nFocusRetries;
    COLORREF m_aTextColors[NKITEMCOLOR_COUNT];
    uint32_t m_dwUser;  // handed to every callback
    CNkToolTip m_ToolTip;

    // The scrolling (content coordinates of the client's top-left corner) and the wheel's remainder.
    int32_t m_nScrollX;
    int32_t m_nScrollY;
    int32_t m_nWheel;
    int32_t m_bUpdatingBars;
    // Laid-out rows by index, in top order: what a paint or a hit test searches.
    int32_t* m_pShown;
    int32_t m_nShown;
    int32_t m_nShownCapacity;
    // What the scroll bar and the tooltips were last set for: unchanged, they are not set again.
    int32_t m_nBarMax;    // -1: the bar is hidden
    int32_t m_nBarPage;
    int32_t m_nTipKey[4]; // scroll, client width, client height, rows laid out
    int32_t m_nTipSerial; // grows when the rows' texts or places may have changed
    int32_t m_nTipSerialShown;
    // The off-screen bitmap of the last paint, kept while the client size stays.
    HBITMAP m_hPaintBitmap;
    SIZE m_PaintSize;
};

// CNkItemList_Construct is the constructor; the window comes with CNkItemList_Create.
NKRESULT CNkItemList_Create(CNkItemList* list, HWND parent, int controlId);
// Frees every row and builds the table's rows.
[[nodiscard]] NKRESULT CNkItemList_SetItems(CNkItemList* list, const tNKITEMDESC* items);
// Builds rows for a table at a depth (appended); on failure every row built so far is freed.
[[nodiscard]] NKRESULT CNkItemList_AddItems(CNkItemList* list, const tNKITEMDESC* items, int32_t depth);
// Calls every row's update callback in row order, then relayouts and invalidates.
void CNkItemList_Refresh(CNkItemList* list);
// The n-th row (n <= 1: the first) whose id matches, searched in the owner's subtree (or everywhere).
tNKITEMROW* CNkItemList_FindItem(CNkItemList* list, tNKITEMROW* owner, int32_t id, int32_t n);
CNkItemCell* CNkItemList_GetItemValue(CNkItemList* list, tNKITEMROW* owner, int32_t id, int32_t n);
// A cell's value changed: the nearest row upwards with a change callback gets it; relayout.
void CNkItemList_OnItemChanged(CNkItemList* list, tNKITEMROW* row, int32_t argument);
// Relayout; with scroll, bring the focused row (index -1) or the row at index with its subtree into view.
void CNkItemList_EnsureVisible(CNkItemList* list, BOOL scroll, int32_t index);
int32_t CNkItemList_GetFocusIndex(const CNkItemList* list);
void CNkItemList_PostFocus(CNkItemList* list, int32_t index);
COLORREF CNkItemList_GetTextColor(const CNkItemList* list, int32_t index);
void CNkItemList_Layout(CNkItemList* list);
int32_t CNkItemList_HitTest(CNkItemList* list, int x, int y, int32_t* rowIndex);
void CNkItemList_MoveFocus(CNkItemList* list, BOOL backwards);
// Message 1035: the focus moves to the row (null clears it); a cell that refuses is asked again.
void CNkItemList_OnFocusItem(CNkItemList* list, tNKITEMROW* row);
// A key as the list handles it (cells hand it Tab, with Shift, to move on); FALSE for other keys.
BOOL CNkItemList_OnKey(CNkItemList* list, WPARAM key, BOOL shift);
void CNkItemList_FocusParent(CNkItemList* list);
// Whether the row can expand and collapse; toggling it.
bool CNkItemList_CanToggle(const tNKITEMROW* row);
void CNkItemList_Toggle(CNkItemList* list, int32_t index);
void CNkItemList_UpdateScrollBars(CNkItemList* list);
void CNkItemList_UpdateTooltips(CNkItemList* list);
// The row at index, or null.
tNKITEMROW* CNkItemList_GetRow(const CNkItemList* list, int32_t index);
int32_t CNkItemList_GetRowCount(const CNkItemList* list);
int32_t CNkItemList_IndexOf(const CNkItemList* list, const tNKITEMROW* row);
// The label and row height of a layout pass: the taller of UI fonts 100 and 104.
int32_t CNkItemList_TextHeight();

// Cell windows: a cell's subclassed edit box (Tab moves on in the list) and a cell's host window
// around an embedded control (sizes it, and tells the list of its notifications).
LRESULT CALLBACK CNkCellEditWnd_Proc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK CNkCellHostWnd_Proc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Puts the cell procedures in front of a window (the previous procedure is kept in a property).
bool CNkCellWnd_Subclass(HWND wnd, WNDPROC proc);
// The combo-box drop button of a cell, pressed or not.
void Draw_ComboButton(HDC dc, const RECT* rect, BOOL pressed);
// The list's border, over the non-client area (the update region, or null for all of it).
void Draw_ThemedListBorder(HWND wnd, HRGN update);
