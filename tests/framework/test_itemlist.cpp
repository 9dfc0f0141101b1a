// The item list driven with real messages: built from descriptor tables, laid out, focused with keys
// and clicks, expanded and collapsed, scrolled with the wheel and the keys, with tooltips over cut-off
// labels, and only the rows in view painted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "framework/itemlist.h"
#include "framework/nkapp.h"
#include "nkkernel.h"
#include "window_shot.h"

namespace {

// What the cells saw, for every test to read.
struct tCELLLOG {
    int layouts = 0;
    int paints = 0;
    int mouse = 0;
    std::vector<std::pair<tNKITEMROW*, int>> focus;  // set-focus calls
    int refuseGain = 0;                              // refuse this many set-focus (1) calls
    bool refuseLose = false;
    bool takeMouse = false;
    bool failAttach = false;
};
tCELLLOG g_Cells;

class CTestCell : public CNkItemCell {
public:
    NKRESULT Attach(CNkItemList* list, tNKITEMROW* row) override
    {
        if (g_Cells.failAttach)
            return NK_E_OUTOFMEMORY;
        return CNkItemCell::Attach(list, row);
    }
    void Layout(tNKITEMLAYOUT*) override { ++g_Cells.layouts; }
    void Paint(HDC dc, int sx, int sy) override
    {
        ++g_Cells.paints;
        CNkItemCell::Paint(dc, sx, sy);
    }
    BOOL SetFocus(int32_t gain) override
    {
        g_Cells.focus.push_back({m_pRow, gain});
        if (gain && g_Cells.refuseGain > 0) {
            --g_Cells.refuseGain;
            return FALSE;
        }
        if (!gain && g_Cells.refuseLose)
            return FALSE;
        return CNkItemCell::SetFocus(gain);
    }
    BOOL Mouse(UINT, int, int) override
    {
        ++g_Cells.mouse;
        return g_Cells.takeMouse;
    }
};

CNkItemCell* MakeCell()
{
    return new CTestCell;
}
CNkItemLabel* MakeLabel()
{
    return CNkItemLabel_Create();
}

std::vector<std::pair<const tNKITEMROW*, int>> g_Updates;
std::vector<std::pair<const tNKITEMROW*, int32_t>> g_Changes;
void Update(CNkItemList*, tNKITEMROW* row, uint32_t)
{
    g_Updates.push_back({row, row->nDepth});
}
void Changed(CNkItemList*, tNKITEMROW* row, tNKITEMROW*, int32_t argument, uint32_t)
{
    g_Changes.push_back({row, argument});
}

enum { ID_POSITION = 1, ID_X, ID_Y, ID_Z, ID_ORIENT, ID_KEYFRAME, ID_SMOOTH, ID_NOTE };

const tNKITEMDESC kXYZ[] = {
    {ID_X, MakeLabel, 0, L"X:", MakeCell, nullptr, Update, nullptr},
    {ID_Y, MakeLabel, 0, L"Y:", MakeCell, nullptr, Update, nullptr},
    {ID_Z, MakeLabel, 0, L"Z:", MakeCell, nullptr, Update, nullptr},
    {},
};
const tNKITEMDESC kKeyframe[] = {
    {ID_SMOOTH, MakeLabel, 0, L"Smoothness:", MakeCell, nullptr, Update, nullptr},
    {},
};
const tNKITEMDESC kTable[] = {
    {ID_POSITION, MakeLabel, NKITEMDESC_EXPANDED, L"Position", nullptr, Changed, Update, kXYZ},          // 0: 1-3
    {ID_ORIENT, MakeLabel, 0, L"Orientation", nullptr, nullptr, Update, kXYZ},                           // 4: 5-7
    {ID_KEYFRAME, MakeLabel, NKITEMDESC_ALWAYSEXPANDED, L"Keyframe", nullptr, nullptr, Update, kKeyframe}, // 8: 9
    {ID_NOTE, MakeLabel, 0, L"A note whose label is far too long to be shown in this narrow list\nsecond line",
     nullptr, nullptr, Update, nullptr},                                                                 // 10
    {},
};

void Pump()
{
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&m);
}

int Distance(COLORREF a, COLORREF b)
{
    return std::abs(GetRValue(a) - GetRValue(b)) + std::abs(GetGValue(a) - GetGValue(b)) +
           std::abs(GetBValue(a) - GetBValue(b));
}

void SetShift(bool down)
{
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_SHIFT] = down ? 0x80 : 0;
    SetKeyboardState(keys);
}

class ItemListTest : public testing::Test {
protected:
    HWND parent = nullptr;
    CNkItemList* list = nullptr;
    std::vector<tNKITEMDESC> big;  // a table built at run time

    void SetUp() override
    {
        g_Cells = tCELLLOG();
        g_Updates.clear();
        g_Changes.clear();
        parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 40, 40, 320, 240,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(nullptr, parent);
        list = new CNkItemList;
        ASSERT_EQ(NK_S_OK, CNkItemList_Create(list, parent, 77));
        MoveWindow(list->m_hWnd, 0, 0, 320, 240, TRUE);
        ShowWindow(list->m_hWnd, SW_SHOW);
        Pump();
    }
    void TearDown() override
    {
        SetShift(false);
        list->DestroyWindow();
        delete list;
        DestroyWindow(parent);
        Pump();
    }
    void Key(WPARAM key, bool shift = false)
    {
        SetShift(shift);
        PostMessageW(list->m_hWnd, WM_KEYDOWN, key, 0);
        Pump();
        SetShift(false);
    }
    // A click at a point of a row's rectangle (content coordinates) made client-relative.
    void Click(UINT msg, int x, int y)
    {
        PostMessageW(list->m_hWnd, msg, msg == WM_RBUTTONDOWN ? MK_RBUTTON : MK_LBUTTON,
                     MAKELPARAM(x - list->m_nScrollX, y - list->m_nScrollY));
        Pump();
    }
    void ClickRow(UINT msg, int index, const RECT tNKITEMROW::*part)
    {
        const RECT& r = CNkItemList_GetRow(list, index)->*part;
        Click(msg, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    int Focus() const { return CNkItemList_GetFocusIndex(list); }
    tNKITEMROW* Row(int i) const { return CNkItemList_GetRow(list, i); }
    bool Shown(int i) const { return !IsRectEmpty(&Row(i)->rcRow); }
    void Wheel(int delta)
    {
        PostMessageW(list->m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, delta), MAKELPARAM(100, 100));
        Pump();
    }
    void FillFlat(int count)
    {
        static const wchar_t* const kLabels[] = {L"Width:", L"Height:", L"Depth:"};
        big.assign(count + 1, tNKITEMDESC{});
        for (int i = 0; i < count; ++i)
            big[i] = {i, MakeLabel, 0, kLabels[i % 3], MakeCell, nullptr, nullptr, nullptr};
        ASSERT_EQ(NK_S_OK, CNkItemList_SetItems(list, big.data()));
    }
    int Tools() const { return static_cast<int>(SendMessageW(list->m_ToolTip.m_hWnd, TTM_GETTOOLCOUNT, 0, 0)); }
    SCROLLINFO Bar() const
    {
        SCROLLINFO si = {sizeof si, SIF_ALL};
        GetScrollInfo(list->m_hWnd, SB_VERT, &si);
        return si;
    }
};

TEST_F(ItemListTest, RowsAreBuiltDepthFirstWithTheirPartsAndUpdates)
{
    ASSERT_EQ(NK_S_OK, CNkItemList_SetItems(list, kTable));
    ASSERT_EQ(11, CNkItemList_GetRowCount(list));
    const int depths[] = {0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 0};
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(depths[i], Row(i)->nDepth) << i;
        EXPECT_NE(nullptr, Row(i)->pLabel) << i;
    }
    EXPECT_EQ(nullptr, Row(0)->pCell) << "a group row has no value";
    EXPECT_NE(nullptr, Row(1)->pCell);
    EXPECT_TRUE(Row(0)->dwState & NKITEMROW_EXPANDED);
    EXPECT_FALSE(Row(4)->dwState & NKITEMROW_EXPANDED);
    EXPECT_TRUE(Row(8)->dwState & NKITEMROW_EXPANDED) << "always expanded starts expanded";
    // Each row's update runs once it and its children are built: children first.
    ASSERT_EQ(11u, g_Updates.size());
    EXPECT_EQ(Row(1), g_Updates[0].first);
    EXPECT_EQ(Row(0), g_Updates[3].first);

    EXPECT_EQ(Row(2), CNkItemList_FindItem(list, nullptr, ID_Y, 1));
    EXPECT_EQ(Row(6), CNkItemList_FindItem(list, nullptr, ID_Y, 2)) << "ids repeat: the n-th";
    EXPECT_EQ(Row(6), CNkItemList_FindItem(list, Row(4), ID_Y, 0)) << "within the owner's subtree";
    EXPECT_EQ(nullptr, CNkItemList_FindItem(list, Row(4), ID_SMOOTH, 1));
    EXPECT_EQ(Row(9)->pCell, CNkItemList_GetItemValue(list, nullptr, ID_SMOOTH, 1));

    g_Updates.clear();
    CNkItemList_Refresh(list);
    ASSERT_EQ(11u, g_Updates.size());
    EXPECT_EQ(Row(0), g_Updates[0].first) << "a refresh goes in row order";
}

TEST_F(ItemListTest, AnEmptyTableBuildsNothingAndFocusMovesPostNoRow)
{
    const tNKITEMDESC empty[] = {{}};
    ASSERT_EQ(NK_S_OK, CNkItemList_SetItems(list, empty));
    EXPECT_EQ(0, CNkItemList_GetRowCount(list));
    Key(VK_DOWN);
    EXPECT_EQ(-1, Focus());
    UpdateWindow(list->m_hWnd);
    HDC dc = GetDC(list->m_hWnd);
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), GetPixel(dc, 50, 50));
    ReleaseDC(list->m_hWnd, dc);
}

TEST_F(ItemListTest, ABuildThatFailsLeavesTheListEmpty)
{
    g_Cells.failAttach = true;
    EXPECT_EQ(NK_E_OUTOFMEMORY, CNkItemList_SetItems(list, kTable));
    EXPECT_EQ(0, CNkItemList_GetRowCount(list));
}

TEST_F(ItemListTest, RowsAreLaidOutByDepthWithTheValuesRightOfTheSplit)
{
    ASSERT_EQ(NK_S_OK, CNkItemList_SetItems(list, kTable));
    RECT client, window;
    GetClientRect(list->m_hWnd, &client);
    GetWindowRect(list->m_hWnd, &window);
    EXPECT_EQ(WS_EX_CLIENTEDGE | WS_EX_CONTROLPARENT,
              GetWindowLongW(list->m_hWnd, GWL_EXSTYLE) & (WS_EX_CLIENTEDGE | WS_EX_CONTROLPARENT));
    EXPECT_EQ(window.right - window.left - 2 * GetSystemMetrics(SM_CXEDGE), client.right) << "inside a sunken edge";
    const int width = client.right;
    const int split = width * 50 / 100;
    const int h = CNkItemList_TextHeight();
    EXPECT_EQ(0, Row(0)->rcRow.top);
    EXPECT_EQ(h + 4, Row(0)->rcRow.bottom - Row(0)->rcRow.top);
    EXPECT_EQ(Row(0)->rcRow.bottom, Row(1)->rcRow.top);
    EXPECT_EQ(14, Row(0)->rcLabel.left);
    EXPECT_EQ(12 + 14, Row(1)->rcLabel.left) << "12 pixels per level";
    EXPECT_EQ(split - 2, Row(1)->rcLabel.right);
    EXPECT_EQ(split + 1, Row(1)->rcValue.left);
    EXPECT_EQ(width - 2, Row(0)->rcLabel.right) << "a row without a value spans the list";
    EXPECT_EQ(2, Row(0)->rcButton.left);
    EXPECT_EQ(11, Row(0)->rcButton.right);
    EXPECT_TRUE(IsRectEmpty(&Row(8)->rcButton)) << "always expanded: no button";
    EXPECT_TRUE(IsRectEmpty(&Row(1)->rcButton));
    // Orientation is collapsed: its children take no room, but their cells had their layout.
    EXPECT_FALSE(Shown(5));
    EXPECT_EQ(Row(4)->rcRow.bottom, Row(8)->rcRow.top);
    g_Cells.layouts = 0;
    CNkItemList_Layout(list);
    EXPECT_EQ(7, g_Cells.layouts) << "every cell, shown or not";
    EXPECT_EQ(list->m_nContentHeight, Row(10)->rcRow.bottom);
}

TEST_F(ItemListTest, KeysMoveTheFocusOverTheRowsInViewWithoutWrapping)
{
    ASSERT_EQ(NK_S_OK, CNkItemList_SetItems(list, kTable));
    SetFocus(list->m_hWnd);
    Key(VK_DOWN);
    EXPECT_EQ(0, Focus()) << "no focus: the first row";
    Key(VK_UP);
    EXPECT_EQ(0, Focus()) << "Up on the first row stays";
    Key(VK_DOWN);
    Key(VK_DOWN);
    Key(VK_DOWN);
    Key(VK_DOWN);
    EXPECT_EQ(4, Focus());
    Key(VK_DOWN);
    EXPECT_EQ(8, Focus()) << "a collapsed row's children are skipped";
    Key(VK_RIGHT);
    EXPECT_EQ(9, Focus()) << "Right on a row that cannot toggle moves on";
    Key(VK_BACK);
    EXPECT_EQ(8, Focus()) << "Backspace: the parent";
    Key(VK_LEFT);
    EXPECT_TRUE(Row(8)->dwState & NKITEMROW_EXPANDED) << "an always-expanded row does not collapse";
    Key(VK_SPACE);
    EXPECT_TRUE(Row(8)->dwState & NKITEMROW_EXPANDED);
    Key(VK_END);
    EXPECT_EQ(10, Focus());
    Key(VK_DOWN);
    EXPECT_EQ(10, Focus()) << "Down on the last row stays";
    Key(VK_TAB, true);
    EXPECT_EQ(9, Focus()) << "Shift+Tab goes back";
    // A cell's popup that ended with Tab hands the key over.
    EXPECT_TRUE(CNkItemList_OnKey(list, VK_TAB, FALSE));
    Pump();
    EXPECT_EQ(10, Focus());
    EXPECT_TRUE(CNkItemList_OnKey(list, VK_TAB, TRUE));
    Pump();
    EXPECT_EQ(9, Focus());
    EXPECT_FALSE(CNkItemList_OnKey(list, 'A', FALSE)) << "other keys are not the list's";
    Key(VK_HOME);
    EXPECT_EQ(0, Focus());

    // Left collapses an expanded row, Right opens it, Space toggles.
    Key(VK_LEFT);
    EXPECT_FALSE(Row(0)->dwState & NKITEMROW_EXPANDED);
    EXPECT_FALSE(Shown(1));
    Key(VK_DOWN);
    EXPECT_EQ(4, Focus());
    Key(VK_RIGHT);
    EXPECT_TRUE(Row(4)->dwState & NKITEMROW_EXPANDED);
    EXPECT_TRUE(Shown(5));
    Key(VK_SPACE);
    EXPECT_FALSE(Row(4)->dwState & NKITEMROW_EXPANDED);
    // The focus moved with set-focus calls to the cells: lose before gain.
    EXPECT_FALSE(g_Cells.focus.empty());
}

TEST_F(ItemListTest, ClicksFocusRowsAndToggleGroups)
{
    ASSERT_EQ(NK_S_OK, CNkItemList_SetItems(list, kTable));
    ClickRow(WM_LBUTTONDOWN, 2, &tNKITEMROW::rcLabel);
    EXPECT_EQ(2, Focus());
    EXPECT_EQ(list->m_hWnd, GetFocus()) << "a press takes the keyboard focus";
    ClickRow(WM_LBUTTONDOWN, 4, &tNKITEMROW::rcButton);
    EXPECT_EQ(4, Focus());
    EXPECT_TRUE(Row(4)->dwState & NKITEMROW_EXPANDED) << "the expand button toggles";
    ClickRow(WM_LBUTTONDOWN, 4, &tNKITEMROW::rcLabel);
    EXPECT_TRUE(Row(4)->dwState & NKITEMROW_EXPANDED) << "a single click on the label does not";
    ClickRow(WM_LBUTTONDBLCLK, 4, &tNKITEMROW::rcLabel);
    EXPECT_FALSE(Row(4)->dwState & NKITEMROW_EXPANDED) << "a double click does";
    ClickRow(WM_LBUTTONDBLCLK, 8, &tNKITEMROW::rcLabel);
    EXPECT_TRUE(Row(8)->dwState & NKITEMROW_EXPANDED) << "not an always-expanded row";
    ClickRow(WM_RBUTTONDOWN, 9, &tNKITEMROW::rcLabel);
    EXPECT_EQ(9, Focus()) << "a right press focuses too";

    // The value zone is the cell's first.
    g_Cells.takeMouse = true;
    ClickRow(WM_LBUTTONDOWN, 1, &tNKITEMROW::rcValue);
    EXPECT_EQ(1, g_Cells.mouse);
    EXPECT_EQ(9, Focus()) << "the cell took the click";
    Row(2)->dwState |= NKITEMROW_DISABLED;
    ClickRow(WM_LBUTTONDOWN, 2, &tNKITEMROW::rcValue);
    EXPECT_EQ(1, g_Cells.mouse) << "a disabled row's cell gets no mouse";
    EXPECT_EQ(2, Focus());

    // Below the last row: the focus is cleared.
    Click(WM_LBUTTONDOWN, 10, list->m_nContentHeight + 5);
    EXPECT_EQ(-1, Focus());
    int32_t index = 0;
    EXPECT_EQ(NKITEMHIT_NONE, CNkItemList_HitTest(list, 10, list->m_nContentHeight + 5, &index));
    EXPECT_EQ(-1, index);
    EXPECT_EQ(NKITEMHIT_BUTTON, CNkItemList_HitTest(list, Row(0)->rcButton.left + 1, Row(0)->rcButton.top + 1, &index));
    EXPECT_EQ(0, index);
}

TEST_F(ItemListTest, ACellThatRefusesTheFocusIsAskedAgainAtMostTenTimes)
{
    ASSERT_EQ(NK_S_OK, CNkItemList_SetItems(list, kTable));
    g_Cells.refuseGain = 3;
    CNkItemList_PostFocus(list, 1);
    Pump();
    EXPECT_EQ(1, Focus()) << "taken at the fourth try";
    EXPECT_EQ(0, list->m_nFocusRetries);

    g_Cells.focus.clear();
    g_Cells.refuseGain = 100;
    CNkItemList_PostFocus(list, 2);
    Pump();
    int gains = 0;
    for (const auto& f : g_Cells.focus)
        gains += f.second == 1;
    EXPECT_EQ(11, gains) << "the request and ten retries";
    EXPECT_EQ(-1, Focus());
    EXPECT_EQ(0, list->m_nFocusRetries);

    // A cell that will not let go keeps the focus.
    g_Cells.refuseGain = 0;
    CNkItemList_PostFocus(list, 3);
    Pump();
    ASSERT_EQ(3, Focus());
    g_Cells.refuseLose = true;
    CNkItemList_PostFocus(list, 1);
    Pump();
    EXPECT_EQ(3, Focus());
    g_Cells.refuseLose = false;
}

TEST_F(ItemListTest, AChangeGoesToTheNearestRowWithACallback)
{
    ASSERT_EQ(NK_S_OK, CNkItemList_SetItems(list, kTable));
    CNkItemList_OnItemChanged(list, Row(2), 2);
    ASSERT_EQ(1u, g_Changes.size());
    EXPECT_EQ(Row(0), g_Changes[0].first);
    EXPECT_EQ(2, g_Changes[0].second);
    CNkItemList_OnItemChanged(list, Row(6), 2);
    EXPECT_EQ(1u, g_Changes.size()) << "Orientation has no callback";
}

TEST_F(ItemListTest, TenThousandRowsScrollWithTheWheelAndKeysAndPaintOnlyWhatShows)
{
    FillFlat(10000);
    const int rowHeight = Row(0)->rcRow.bottom - Row(0)->rcRow.top;
    EXPECT_EQ(10000 * rowHeight, list->m_nContentHeight);
    SCROLLINFO si = Bar();
    EXPECT_EQ(0, si.nMin);
    EXPECT_EQ(list->m_nContentHeight - 1, si.nMax);
    RECT client;
    GetClientRect(list->m_hWnd, &client);
    EXPECT_EQ(static_cast<UINT>(client.bottom), si.nPage);

    Wheel(-120);
    EXPECT_EQ(16, list->m_nScrollY) << "one notch, one line";
    Wheel(-240);
    EXPECT_EQ(32, list->m_nScrollY) << "one line per message";
    Wheel(0);
    EXPECT_EQ(48, list->m_nScrollY) << "the rest of the last one";
    Wheel(-120);
    EXPECT_EQ(64, list->m_nScrollY);
    Wheel(360);
    EXPECT_EQ(48, list->m_nScrollY);
    EXPECT_EQ(48, Bar().nPos);

    SendMessageW(list->m_hWnd, WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_EQ(48 + client.bottom / 2, list->m_nScrollY);
    SendMessageW(list->m_hWnd, WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(list->m_nContentHeight - client.bottom, list->m_nScrollY);
    SendMessageW(list->m_hWnd, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(list->m_nContentHeight - client.bottom, list->m_nScrollY) << "no further than the end";

    // Only the rows in the client area are painted.
    g_Cells.paints = 0;
    InvalidateRect(list->m_hWnd, nullptr, FALSE);
    UpdateWindow(list->m_hWnd);
    EXPECT_GE(g_Cells.paints, client.bottom / rowHeight);
    EXPECT_LE(g_Cells.paints, client.bottom / rowHeight + 2);

    // The keys bring the focused row into view.
    SetFocus(list->m_hWnd);
    Key(VK_HOME);
    EXPECT_EQ(0, Focus());
    EXPECT_EQ(0, list->m_nScrollY);
    Key(VK_NEXT);
    const int paged = Focus();
    EXPECT_GT(paged, 5);
    EXPECT_LE(Row(paged)->rcRow.bottom, list->m_nScrollY + client.bottom) << "the focused row shows";
    Key(VK_END);
    EXPECT_EQ(9999, Focus());
    EXPECT_EQ(list->m_nContentHeight - client.bottom, list->m_nScrollY);
    Key(VK_UP);
    EXPECT_EQ(9998, Focus());
    Key(VK_PRIOR);
    EXPECT_LT(Focus(), 9998);
    EXPECT_GE(Row(Focus())->rcRow.top, list->m_nScrollY);

    // A click lands on the row under the pointer, wherever the view is.
    const int target = Focus() + 2;
    ClickRow(WM_LBUTTONDOWN, target, &tNKITEMROW::rcLabel);
    EXPECT_EQ(target, Focus());
}

TEST_F(ItemListTest, CutLabelsGetATooltipExactlyOverThemAndShowTheirFirstLine)
{
    ASSERT_EQ(NK_S_OK, CNkItemList_SetItems(list, kTable));
    wchar_t text[200];
    CNkItemLabel_GetText(Row(10)->pLabel, text, 200);
    EXPECT_STREQ(L"A note whose label is far too long to be shown in this narrow list", text);
    EXPECT_TRUE(CNkItemLabel_IsTextCut(Row(10)->pLabel));
    EXPECT_FALSE(CNkItemLabel_IsTextCut(Row(1)->pLabel));
    ASSERT_EQ(1, Tools()) << "only the cut label has a tool";
    TOOLINFOW ti = {};
    ti.cbSize = TTTOOLINFOW_V2_SIZE;
    ti.hwnd = list->m_hWnd;
    ti.uId = 10;
    wchar_t tip[200] = L"";
    ti.lpszText = tip;
    ASSERT_TRUE(SendMessageW(list->m_ToolTip.m_hWnd, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&ti)));
    EXPECT_TRUE(EqualRect(&ti.rect, &Row(10)->rcLabel));
    SendMessageW(list->m_ToolTip.m_hWnd, TTM_GETTEXTW, 200, reinterpret_cast<LPARAM>(&ti));
    EXPECT_STREQ(text, tip);

    // Shown, the tip's text lies over the label.
    NMHDR show = {list->m_ToolTip.m_hWnd, 10, TTN_SHOW};
    EXPECT_EQ(TRUE, SendMessageW(list->m_hWnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&show)));
    RECT tipRect;
    GetWindowRect(list->m_ToolTip.m_hWnd, &tipRect);
    SendMessageW(list->m_ToolTip.m_hWnd, TTM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&tipRect));
    POINT label = {Row(10)->rcLabel.left, Row(10)->rcLabel.top};
    ClientToScreen(list->m_hWnd, &label);
    EXPECT_EQ(label.x, tipRect.left);
    EXPECT_EQ(label.y, tipRect.top);
    NMHDR uncut = {list->m_ToolTip.m_hWnd, 1, TTN_SHOW};
    EXPECT_EQ(FALSE, SendMessageW(list->m_hWnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&uncut)));

    // A wide list cuts nothing.
    MoveWindow(list->m_hWnd, 0, 0, 1400, 240, TRUE);
    EXPECT_EQ(0, Tools());
}

TEST_F(ItemListTest, TextColoursAreIndexedWithTheWindowTextForAnyOther)
{
    EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), CNkItemList_GetTextColor(list, 0));
    EXPECT_EQ(GetSysColor(COLOR_GRAYTEXT), CNkItemList_GetTextColor(list, 1));
    EXPECT_EQ(RGB(220, 0, 0), CNkItemList_GetTextColor(list, 2));
    EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), CNkItemList_GetTextColor(list, 3));
    EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), CNkItemList_GetTextColor(list, -1));
}

TEST_F(ItemListTest, TheFocusedRowIsPaintedInTheHighlightAndGroupsAreShaded)
{
    ASSERT_EQ(NK_S_OK, CNkItemList_SetItems(list, kTable));
    SetFocus(list->m_hWnd);
    CNkItemList_PostFocus(list, 2);
    Pump();
    RedrawWindow(list->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_FRAME);
    HDC dc = GetDC(list->m_hWnd);
    const RECT& focused = Row(2)->rcLabel;
    EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), GetPixel(dc, focused.right - 3, focused.top + 1));
    const RECT& group = Row(4)->rcLabel;
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    const COLORREF left = GetPixel(dc, group.left + 1, group.top + 1);
    const COLORREF right = GetPixel(dc, group.right - 1, group.top + 1);
    EXPECT_NE(window, left) << "shaded at its left";
    EXPECT_LT(Distance(right, window), Distance(left, window)) << "fading into the window colour at its right";
    ReleaseDC(list->m_hWnd, dc);

    // The picture for the documentation.
    frametest::WriteWindowShot(parent, "TOVIN_ITEMLIST_SHOT");
}

TEST(CellWindows, AnEditCellHandsTabToTheListAndAHostSizesItsControl)
{
    HWND host = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 100, 30, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(nullptr, host);
    HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, host, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(CNkCellWnd_Subclass(edit, CNkCellEditWnd_Proc));
    ASSERT_TRUE(CNkCellWnd_Subclass(host, CNkCellHostWnd_Proc));
    EXPECT_TRUE(SendMessageW(edit, WM_GETDLGCODE, 0, 0) & DLGC_WANTTAB);
    MoveWindow(host, 0, 0, 120, 24, FALSE);
    RECT r;
    GetWindowRect(edit, &r);
    EXPECT_EQ(120, r.right - r.left);
    EXPECT_EQ(24, r.bottom - r.top);
    SendMessageW(edit, WM_KEYDOWN, VK_TAB, 0);
    MSG m;
    ASSERT_TRUE(PeekMessageW(&m, host, WM_NEXTDLGCTL, WM_NEXTDLGCTL, PM_REMOVE)) << "posted to the parent";
    EXPECT_EQ(0u, m.wParam);
    DestroyWindow(host);
    EXPECT_FALSE(IsWindow(edit));
}

} // namespace
