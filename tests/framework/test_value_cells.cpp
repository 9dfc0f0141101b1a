// The value cells of the item list driven with real messages: the number cell typed into, spun,
// wheeled and dragged on its trackbar popup; the choice cell stepped with keys and the wheel and
// picked from its drop-down list; the colour cell edited through its button's drop-down picker.
// Each popup is opened from the list, driven and ended by Enter, Esc, Tab or a click outside, and
// what reached the row's owner is read back.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/color_popup.h"
#include "framework/itemlist.h"
#include "framework/list_popups.h"
#include "framework/number_popup.h"
#include "framework/value_cells.h"
#include "nkkernel.h"
#include "nkspinner.h"
#include "nktrackbar.h"
#include "popup_driver.h"
#include "popup_shot.h"
#include "test_app.h"
#include "thread_dialog.h"

namespace {

// The ids begin at 1, so no row shares the id 0 of the zeroed entry that closes each table.
enum { ID_GROUP = 1, ID_X, ID_Y, ID_TYPE, ID_COLOR, ID_LOCKED };

// One notice as it reached the owner. The text is copied because the cell's own string goes on
// changing.
struct tCHANGE {
    int id;
    int32_t code;
    std::wstring text;
};
// Global because Changed is called through a plain function pointer in the table and has no test
// object to write to.
std::vector<tCHANGE> g_Changes;

// Stands at the group row and is told about its children; the third argument is the row that
// changed. The cast needs that row's cell to be a text cell, which holds for the number, choice
// and colour cells in kRows.
void Changed(CNkItemList*, tNKITEMROW*, tNKITEMROW* changed, int32_t code, uint32_t)
{
    auto* cell = static_cast<CNkTextCell*>(changed->pCell);
    g_Changes.push_back({changed->pDesc->id, code, cell->m_strText.c_str()});
}

CNkItemLabel* Label()
{
    return CNkItemLabel_Create();
}

// The text of the choice row carries two things: its first line is the label, and the six lines
// after it are the entries, from Linear at index 0 to Sharp at 5. The rows have no callback of
// their own; their changes go to the group.
const tNKITEMDESC kRows[] = {
    {ID_X, Label, 0, L"X:", NumberCell_Create, nullptr, nullptr, nullptr},
    {ID_Y, Label, 0, L"Y:", NumberCell_Create, nullptr, nullptr, nullptr},
    {ID_TYPE, Label, 0, L"Type:\nLinear\nHold\nFast\nSlow\nSmooth\nSharp", ChoiceCell_Create, nullptr, nullptr,
     nullptr},
    {ID_COLOR, Label, 0, L"Color:", ColorCell_Create, nullptr, nullptr, nullptr},
    {ID_LOCKED, Label, 0, L"Locked:", NumberCell_Create, nullptr, nullptr, nullptr},
    {},
};
const tNKITEMDESC kTable[] = {
    {ID_GROUP, Label, NKITEMDESC_ALWAYSEXPANDED, L"Position", nullptr, Changed, nullptr, kRows},
    {},
};

// Handles what is in the queue and returns without waiting. Keys are not translated to characters
// here, so the tests put text into a box directly and post key messages for the rest.
void Pump()
{
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&m);
}

// Changes the calling thread's own key table, the one GetKeyState reads; the keyboard itself is
// not touched. The high bit, 0x80, marks a key as down.
void SetShift(bool down)
{
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_SHIFT] = down ? 0x80 : 0;
    SetKeyboardState(keys);
}

// The innermost open popup. With a trackbar or a drop-down list open above a cell's popup this is
// the upper window, and after that has closed it is the cell's popup again.
HWND Current()
{
    return g_NkApp ? g_NkApp->m_hPopupWnd : nullptr;
}

bool Near(double a, double b)
{
    return std::fabs(a - b) < 1e-9;
}

class ValueCellTest : public testing::Test {
protected:
    CTestApp app{L"TovinValueCellTest"};
    HWND parent = nullptr;
    CNkItemList* list = nullptr;
    CPopupDriver drive;

    void SetUp() override
    {
        // Emptied before the cells get their values. Tests compare this list entry by entry, so
        // the calls below that set values must not report anything.
        g_Changes.clear();
        parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 60, 60, 320, 240,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(nullptr, parent);
        list = new CNkItemList;
        ASSERT_EQ(NK_S_OK, CNkItemList_Create(list, parent, 77));
        // The list fills the parent's client area, whose borderless window is of the same size.
        MoveWindow(list->m_hWnd, 0, 0, 320, 240, TRUE);
        ShowWindow(list->m_hWnd, SW_SHOW);
        ASSERT_EQ(NK_S_OK, CNkItemList_SetItems(list, kTable));
        // Positions: +-100, a tenth of a unit a step of the trackbar, shown with two decimals.
        for (int id : {ID_X, ID_Y, ID_LOCKED}) {
            CNkNumberCell* c = Number(id);
            // 200 units at a scale of 10 make 2000 positions on the trackbar. The fine step of
            // 0.01 also decides when two values count as different: beyond half of it, 0.005.
            c->m_dMin = -100, c->m_dMax = 100, c->m_dDefault = 0, c->m_dScale = 10;
            c->m_dFineStep = 0.01, c->m_dSmallStep = 1, c->m_dLargeStep = 10;
            c->m_nSpinParam = 12;
            c->m_strFormat = L"$1.2f";
        }
        // TRUE as the third argument sets an exact value. FALSE brings in a further value, as from
        // a second selected object, and one that differs makes the cell mixed.
        NumberCell_SetValue(Number(ID_X), 12.5, TRUE, FALSE);
        NumberCell_SetValue(Number(ID_Y), -3, TRUE, FALSE);
        Row(ID_LOCKED)->dwState |= NKITEMROW_DISABLED;
        ChoiceCell_SetIndex(Choice(), 1, TRUE);
        // The components run blue, green, red, alpha, so this is an opaque orange.
        ColorCell_SetColor(Color(), tNKDIBPIXEL{{0.0f, 0.5f, 1.0f, 1.0f}}, TRUE);
        CNkItemList_EnsureVisible(list, FALSE, -1);
        SetForegroundWindow(parent);
        SetFocus(list->m_hWnd);
        // Lets the list handle the messages that showing, sizing and focusing it have left, before
        // a test reads its rectangles.
        Pump();
    }
    void TearDown() override
    {
        // The driver goes first, so that no step runs against a list that is being taken down.
        drive.Stop();
        SetShift(false);
        // The window is destroyed while its object still exists, and the object is deleted after
        // that.
        list->DestroyWindow();
        delete list;
        DestroyWindow(parent);
        Pump();
    }
    // Looked up anew at each call. The accessors below follow the result without a check, so the
    // id has to be one of kRows.
    tNKITEMROW* Row(int id) const { return CNkItemList_FindItem(list, nullptr, id, 1); }
    CNkNumberCell* Number(int id) const { return static_cast<CNkNumberCell*>(Row(id)->pCell); }
    CNkChoiceCell* Choice() const { return static_cast<CNkChoiceCell*>(Row(ID_TYPE)->pCell); }
    CNkColorCell* Color() const { return static_cast<CNkColorCell*>(Row(ID_COLOR)->pCell); }
    RECT ValueRect(int id) const
    {
        // Row rectangles are in the list's content coordinates. Taking off the scroll offset gives
        // client coordinates: a row at 50 in a list scrolled by 20 is found at 30.
        RECT r = Row(id)->rcValue;
        OffsetRect(&r, -list->m_nScrollX, -list->m_nScrollY);
        return r;
    }
    // A press on a row's value, as the user makes it.
    void ClickValue(int id, UINT msg = WM_LBUTTONDOWN)
    {
        const RECT r = ValueRect(id);
        // Posted, so that a step which clicks has returned before the list handles the press and
        // opens its popup.
        PostMessageW(list->m_hWnd, msg, MK_LBUTTON, MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    }
    // Runs what the driver does inside the popups that the first step opens, until all is done.
    void Run()
    {
        // A driver that gave up ends what is still open, innermost first.
        drive.OnGiveUp([] {
            if (Current())
                PostMessageW(Current(), NKWM_POPUPEND, NKPOPUP_ESC, 0);
        });
        drive.Start();
        // Both conditions are needed. Before the first click no popup is open but the driver is
        // not done, and the last step often just posts the key that ends the popup, so the driver
        // can be done while the popup is still open.
        while (!drive.Done() || Current())
            WaitMessage(), Pump();
        drive.Stop();
        Pump();
    }
    static HWND Edit() { return GetDlgItem(Current(), NKNUMPOPUP_EDIT); }
    static std::wstring Text(HWND wnd)
    {
        // The buffer starts out empty, so a window that gives no text reads as an empty string.
        // Longer text is cut at 127 characters.
        wchar_t text[128] = L"";
        GetWindowTextW(wnd, text, 128);
        return text;
    }
    // Types into the number popup's edit box and leaves it with a key.
    static void Type(const wchar_t* text, WPARAM key)
    {
        // The text is set at once and the key waits in the queue, so the key finds the new text in
        // the box.
        SetWindowTextW(Edit(), text);
        PostMessageW(Edit(), WM_KEYDOWN, key, 0);
    }
    // The notices of one row in the order they came, so that a test can ignore what other rows
    // reported.
    std::vector<int32_t> Codes(int id) const
    {
        std::vector<int32_t> codes;
        for (const tCHANGE& c : g_Changes)
            if (c.id == id)
                codes.push_back(c.code);
        return codes;
    }
};

// ---- Number cells ----

TEST_F(ValueCellTest, ANumberCellShowsItsValueAndBecomesMixedOnlyBeyondHalfItsFineStep)
{
    CNkNumberCell* x = Number(ID_X);
    EXPECT_EQ(L"12.50", std::wstring(x->m_strText.c_str()));
    // 12.504 is 0.004 from 12.5, within half the fine step of 0.01. The 12.52 further down is 0.02
    // away and makes the cell mixed, which empties its text.
    NumberCell_SetValue(x, 12.504, FALSE, FALSE);
    EXPECT_FALSE(x->m_dwFlags & NKCELL_MIXED) << "within half the fine step the cell stays exact";
    EXPECT_EQ(L"12.50", std::wstring(x->m_strText.c_str()));
    NumberCell_SetValue(x, 12.52, FALSE, FALSE);
    EXPECT_TRUE(x->m_dwFlags & NKCELL_MIXED);
    EXPECT_TRUE(x->m_strText.IsEmpty());
    // An exact set replaces whatever was there and ends the mixed state.
    NumberCell_SetValue(x, 7, TRUE, FALSE);
    EXPECT_FALSE(x->m_dwFlags & NKCELL_MIXED);
    EXPECT_EQ(L"7.00", std::wstring(x->m_strText.c_str()));
    // The cell's text sits on one line of the framework font, inside the value rectangle.
    const RECT v = Row(ID_X)->rcValue;
    EXPECT_EQ(v.left, x->m_rcText.left);
    EXPECT_EQ(v.right, x->m_rcText.right);
    EXPECT_EQ(NkGetUIFontSize(NKPOPUP_FONT).cy, x->m_rcText.bottom - x->m_rcText.top);
    // The cell has no button of its own; the drop button belongs to the popup that opens over it.
    EXPECT_TRUE(IsRectEmpty(&x->m_rcButton));
}

TEST_F(ValueCellTest, TypedValuesAreHeldToTheRangeAndTabMovesEditingOn)
{
    RECT shown = {};
    std::wstring opened, afterNoNumber, afterRange;
    drive.Then("click", [&] {
             ClickValue(ID_X);
             return true;
         })
        .Then("open", [&] { return Current() && Edit(); })
        .Then("type 500", [&] {
            GetWindowRect(Current(), &shown);
            // The window rectangle is in screen coordinates and ValueRect in the list's client
            // coordinates, so it is converted before the two are compared.
            MapWindowPoints(nullptr, list->m_hWnd, reinterpret_cast<POINT*>(&shown), 2);
            opened = Text(Edit());
            PopupShot({parent, Current()}, L"number_popup");
            SetWindowTextW(Edit(), L"500");
            // Tells the popup that the box has lost the focus, without moving the focus. The
            // message is sent, so the popup has taken in the text and rewritten the box before the
            // next line reads it.
            SendMessageW(Current(), WM_COMMAND, MAKEWPARAM(NKNUMPOPUP_EDIT, EN_KILLFOCUS),
                         reinterpret_cast<LPARAM>(Edit()));
            afterRange = Text(Edit());
            SetWindowTextW(Edit(), L"none");
            SendMessageW(Current(), WM_COMMAND, MAKEWPARAM(NKNUMPOPUP_EDIT, EN_KILLFOCUS),
                         reinterpret_cast<LPARAM>(Edit()));
            afterNoNumber = Text(Edit());
            // This value is not confirmed beforehand: Tab itself has to take it in before editing
            // moves to the next row.
            Type(L"-33.333", VK_TAB);
            return true;
        })
        .Then("next row", [&] { return Current() && Edit() && Number(ID_Y)->m_pPopup; })
        .Then("esc", [&] {
            PostMessageW(Edit(), WM_KEYDOWN, VK_ESCAPE, 0);
            return true;
        });
    Run();
    EXPECT_TRUE(drive.Done()) << drive.Pending();
    const RECT v = ValueRect(ID_X);
    EXPECT_TRUE(EqualRect(&v, &shown)) << "the popup lies over the cell";
    EXPECT_EQ(L"12.50", opened);
    EXPECT_EQ(L"100.00", afterRange) << "500 is held to the maximum";
    EXPECT_EQ(L"100.00", afterNoNumber) << "text that is no number puts the value back";
    // The value keeps all its decimals, and just the text is rounded to the two of the cell's
    // format.
    EXPECT_NEAR(-33.333, Number(ID_X)->m_dValue, 1e-9);
    EXPECT_EQ(L"-33.33", std::wstring(Number(ID_X)->m_strText.c_str()));
    // Each change tracked, the end committed; the next row's popup changed nothing and tells nothing.
    const std::vector<int32_t> codes = Codes(ID_X);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(NKPOPUPCODE_COMMITTED, codes.back());
    // 500 is held to 100 and tracked. \"none\" changes nothing and so adds no notice.
    EXPECT_EQ(3u, codes.size()) << "500, then -33.333 tracked, then the commit";
    EXPECT_TRUE(Codes(ID_Y).empty());
    EXPECT_EQ(CNkItemList_IndexOf(list, Row(ID_Y)), CNkItemList_GetFocusIndex(list)) << "Tab moved on";
}

TEST_F(ValueCellTest, KeysTheWheelAndTheSpinnerStepTheValue)
{
    std::vector<double> seen;
    // Builds a step that waits for a value and notes it. The expected value is captured by copy
    // because the step runs long after this call. Starting from -3, Up gives -2, Page Down -12 and
    // three wheel notches -9.
    auto wait = [&](double want) {
        return [&, want] {
            if (!Near(Number(ID_Y)->m_dValue, want))
                return false;
            seen.push_back(want);
            return true;
        };
    };
    HWND spinner = nullptr;
    drive.Then("click", [&] {
             ClickValue(ID_Y);
             return true;
         })
        .Then("open", [&] { return Current() && Edit(); })
        .Then("up", [&] {
            // The spinner exists only while the popup is open, so its handle is fetched here and
            // kept for the drag.
            spinner = GetDlgItem(Current(), NKNUMPOPUP_SPINNER);
            return PostMessageW(Edit(), WM_KEYDOWN, VK_UP, 0) != 0;
        })
        .Then("a step", wait(-2))
        .Then("page down", [&] { return PostMessageW(Edit(), WM_KEYDOWN, VK_NEXT, 0) != 0; })
        .Then("a page", wait(-12))
        .Then("wheel", [&] { return PostMessageW(Edit(), WM_MOUSEWHEEL, MAKEWPARAM(0, 3 * WHEEL_DELTA), 0) != 0; })
        .Then("three notches", wait(-9))
        .Then("drag", [&] {
            // Dragging the spinner up by 12 pixels: three steps.
            RECT rc;
            GetClientRect(spinner, &rc);
            // A quarter of the height lies in the spinner's upper half. The value rises from -9 to
            // -5, four steps: three for the 12 pixels of the drag, and one that is left for the
            // press itself.
            const int y = rc.bottom / 4;
            PostMessageW(spinner, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, y));
            PostMessageW(spinner, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(2, y - 12));
            PostMessageW(spinner, WM_LBUTTONUP, 0, MAKELPARAM(2, y - 12));
            return true;
        })
        .Then("dragged", wait(-5))
        .Then("enter", [&] { return PostMessageW(Edit(), WM_KEYDOWN, VK_RETURN, 0) != 0; });
    Run();
    EXPECT_TRUE(drive.Done()) << drive.Pending();
    // One entry for each of the four waits, so none of the stages was passed over.
    EXPECT_EQ(4u, seen.size());
    EXPECT_EQ(L"-5.00", std::wstring(Number(ID_Y)->m_strText.c_str()));
    const std::vector<int32_t> codes = Codes(ID_Y);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(NKPOPUPCODE_COMMITTED, codes.back());
    for (size_t i = 0; i + 1 < codes.size(); ++i)
        EXPECT_EQ(NKPOPUPCODE_TRACKING, codes[i]);
}

TEST_F(ValueCellTest, TheDropButtonOpensATrackbarBelowThatTheCellFollows)
{
    RECT numberRect = {}, barRect = {};
    std::vector<std::wstring> texts;
    double afterEsc = 0;
    drive.Then("click", [&] {
             ClickValue(ID_X);
             return true;
         })
        .Then("open", [&] { return Current() && Edit(); })
        .Then("drop", [&] {
            GetWindowRect(Current(), &numberRect);
            // The popup is reached through its cell each time because the pointer is set only
            // while the cell is being edited.
            CNkNumberPopup* popup = Number(ID_X)->m_pPopup;
            const RECT& a = popup->m_rcDropButton;
            PostMessageW(Current(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM((a.left + a.right) / 2, 3));
            return true;
        })
        .Then("trackbar", [&] {
            CNkNumberPopup* popup = Number(ID_X)->m_pPopup;
            // The number popup stays open underneath, so the trackbar counts as open once its
            // window is the innermost one.
            return popup && popup->m_Trackbar.m_hWnd && Current() == popup->m_Trackbar.m_hWnd;
        })
        .Then("right", [&] {
            GetWindowRect(Current(), &barRect);
            PopupShot({parent, Current()}, L"trackbar_popup");
            // End takes the bar to its maximum, which is 100 for this cell.
            return PostMessageW(GetDlgItem(Current(), NKTRACKPOPUP_TRACKBAR), WM_KEYDOWN, VK_END, 0) != 0;
        })
        .Then("followed", [&] {
            if (!Near(Number(ID_X)->m_dValue, 100))
                return false;
            // Read while the trackbar is still open, which shows that the cell follows each move
            // and does not wait for the end.
            texts.push_back(Number(ID_X)->m_strText.c_str());
            return PostMessageW(GetDlgItem(Current(), NKTRACKPOPUP_TRACKBAR), WM_KEYDOWN, VK_ESCAPE, 0) != 0;
        })
        .Then("back in the number popup", [&] {
            CNkNumberPopup* popup = Number(ID_X)->m_pPopup;
            return popup && Current() == popup->m_hWnd;
        })
        .Then("esc", [&] {
            // Taken between the two Esc keys, so it shows what the trackbar's Esc alone did.
            afterEsc = Number(ID_X)->m_dValue;
            texts.push_back(Text(Edit()));
            return PostMessageW(Edit(), WM_KEYDOWN, VK_ESCAPE, 0) != 0;
        });
    Run();
    EXPECT_TRUE(drive.Done()) << drive.Pending();
    EXPECT_EQ(numberRect.left, barRect.left);
    EXPECT_EQ(numberRect.bottom, barRect.top) << "directly below the number popup";
    EXPECT_EQ(numberRect.right - numberRect.left, barRect.right - barRect.left);
    EXPECT_EQ(numberRect.bottom - numberRect.top, barRect.bottom - barRect.top);
    EXPECT_EQ((std::vector<std::wstring>{L"100.00", L"12.50"}), texts) << "the trackbar's Esc puts 12.5 back";
    EXPECT_NEAR(12.5, afterEsc, 1e-9);
    // Tracking to 100, the trackbar's cancel (with the value put back), and nothing after it.
    EXPECT_EQ((std::vector<int32_t>{NKPOPUPCODE_TRACKING, NKPOPUPCODE_CANCELLED}), Codes(ID_X));
}

TEST_F(ValueCellTest, AClickOutsideCommitsAMixedCellsFirstValueAndADisabledRowOpensNothing)
{
    // The cell holds 12.5, and 40 as a further value makes it mixed.
    NumberCell_SetValue(Number(ID_X), 40, FALSE, FALSE);
    ASSERT_TRUE(Number(ID_X)->m_dwFlags & NKCELL_MIXED);
    std::wstring opened;
    // -1 is not the default of 0, so the check below also fails if the step did not run.
    LRESULT spinAt = -1;
    drive.Then("click", [&] {
             ClickValue(ID_X);
             return true;
         })
        .Then("open", [&] { return Current() && Edit(); })
        .Then("type", [&] {
            opened = Text(Edit());
            spinAt = SendMessageW(GetDlgItem(Current(), NKNUMPOPUP_SPINNER), NKSPIN_GETPOS, 0, 0);
            // The value it already holds still counts: the cell was mixed.
            SetWindowTextW(Edit(), L"12.5");
            // Posted to the parent itself, so the press counts as outside the popup although the
            // list covers that point.
            PostMessageW(parent, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
            return true;
        });
    Run();
    EXPECT_TRUE(drive.Done()) << drive.Pending();
    EXPECT_EQ(L"", opened) << "a mixed cell opens with an empty box";
    EXPECT_EQ(0, spinAt) << "and the spinner at the default";
    EXPECT_FALSE(Number(ID_X)->m_dwFlags & NKCELL_MIXED);
    // 12.5 is the number the cell held before. It is still tracked and committed, because going
    // from mixed to one value is a change.
    EXPECT_EQ((std::vector<int32_t>{NKPOPUPCODE_TRACKING, NKPOPUPCODE_COMMITTED}), Codes(ID_X));

    // A disabled row's cell opens no popup.
    g_Changes.clear();
    ClickValue(ID_LOCKED);
    Pump();
    EXPECT_EQ(nullptr, Current());
    EXPECT_EQ(nullptr, Number(ID_LOCKED)->m_pPopup);
}

TEST_F(ValueCellTest, OnlyOneNumberPopupRunsAtATime)
{
    NKRESULT second = NK_S_OK;
    drive.Then("click", [&] {
             ClickValue(ID_X);
             return true;
         })
        .Then("open", [&] { return Current() && Edit(); })
        .Then("another", [&] {
            // A local object is enough here: the call has to fail at once, so nothing refers to it
            // after the step.
            CNkNumberPopup other;
            const RECT r = {0, 0, 50, 20};
            second = NumberPopup_Run(&other, &r, list->m_hWnd, nullptr, 1);
            return PostMessageW(Edit(), WM_KEYDOWN, VK_RETURN, 0) != 0;
        });
    Run();
    EXPECT_TRUE(drive.Done()) << drive.Pending();
    EXPECT_EQ(NK_E_FAIL, second);
    // Enter ended the popup, but the value is the one it opened with, so the owner is not told of
    // a commit.
    EXPECT_TRUE(Codes(ID_X).empty()) << "nothing changed, nothing told";
}

// ---- Choice cells ----

TEST(ChoiceTexts, EntriesSplitAtLineFeedsAndKeepTheirLength)
{
    EXPECT_EQ(0, Choices_Count(L""));
    EXPECT_EQ(1, Choices_Count(L"one"));
    EXPECT_EQ(2, Choices_Count(L"one\ntwo"));
    EXPECT_EQ(2, Choices_Count(L"one\ntwo\n")) << "no empty last entry";
    // An empty line between two others is an entry of its own, unlike the end of a text after its
    // last line feed.
    EXPECT_EQ(3, Choices_Count(L"one\n\nthree"));
    wchar_t entry[NKCHOICE_ENTRYMAX];
    EXPECT_TRUE(Choices_Entry(L"one\n\nthree", 1, entry));
    EXPECT_EQ(L"", std::wstring(entry));
    // Entry and count have to agree: the text has two entries, so index 2 is refused even though a
    // line feed comes before it.
    EXPECT_FALSE(Choices_Entry(L"one\ntwo\n", 2, entry));
    // An entry of 259 characters is whole, and the next follows it.
    const std::wstring longest(259, L'x');
    // 259 is the longest entry that is kept whole, so the line feed comes right after the last
    // character that fits. A step too far or too short there would spoil the second entry.
    const std::wstring text = longest + L"\nnext";
    EXPECT_TRUE(Choices_Entry(text.c_str(), 0, entry));
    EXPECT_EQ(longest, std::wstring(entry));
    EXPECT_TRUE(Choices_Entry(text.c_str(), 1, entry));
    EXPECT_EQ(L"next", std::wstring(entry));
    // A longer one is cut at 259 everywhere.
    const std::wstring longer = std::wstring(300, L'y') + L"\nlast";
    EXPECT_TRUE(Choices_Entry(longer.c_str(), 0, entry));
    EXPECT_EQ(259u, std::wstring(entry).size());
}

TEST_F(ValueCellTest, AChoiceCellTakesItsEntriesFromTheRowAndStepsOnADoubleClick)
{
    CNkChoiceCell* c = Choice();
    EXPECT_EQ(6, c->m_nCount);
    EXPECT_EQ(L"Hold", std::wstring(c->m_strText.c_str()));
    // The six entries have the indexes 0 to 5, so 9 falls back to 0 and does not leave the cell
    // empty.
    ChoiceCell_SetIndex(c, 9, TRUE);
    EXPECT_EQ(0, c->m_nIndex) << "an index without an entry shows the first";
    EXPECT_EQ(L"Linear", std::wstring(c->m_strText.c_str()));
    // A further value equal to the present one leaves the cell exact; the different one after it
    // makes it mixed.
    ChoiceCell_SetIndex(c, 0, FALSE);
    EXPECT_FALSE(c->m_dwFlags & NKCELL_MIXED);
    ChoiceCell_SetIndex(c, 3, FALSE);
    EXPECT_TRUE(c->m_dwFlags & NKCELL_MIXED);
    EXPECT_TRUE(c->m_strText.IsEmpty());
    // A double click on a cell that is not being edited steps to the next entry (the first when mixed).
    c->Mouse(WM_LBUTTONDBLCLK, 0, 0);
    // The index was 0 already under the mixed state. The step goes to the first entry and not on
    // to 1, because a mixed cell has no entry to step from.
    EXPECT_EQ(0, c->m_nIndex);
    c->Mouse(WM_LBUTTONDBLCLK, 0, 0);
    EXPECT_EQ(1, c->m_nIndex);
    // Each double click is a finished change, so it is committed without any tracking. The calls
    // to ChoiceCell_SetIndex above told the owner nothing.
    EXPECT_EQ((std::vector<int32_t>{NKPOPUPCODE_COMMITTED, NKPOPUPCODE_COMMITTED}), Codes(ID_TYPE));
}

TEST_F(ValueCellTest, AClickOpensTheChoiceWithItsListDroppedAndAPickCommits)
{
    RECT row = {}, dropped = {};
    int rows = 0;
    drive.Then("click", [&] {
             ClickValue(ID_TYPE);
             return true;
         })
        .Then("dropped", [&] { return Current() && Choice()->m_pPopup && Current() != Choice()->m_pPopup->m_hWnd; })
        .Then("pick", [&] {
            // Two windows are open at this point: the choice popup over the row, and its dropped
            // list, which is the innermost one.
            GetWindowRect(Choice()->m_pPopup->m_hWnd, &row);
            GetWindowRect(Current(), &dropped);
            PopupShot({parent, Current()}, L"list_popup");
            HWND box = GetDlgItem(Current(), NKLISTPOPUP_LIST);
            rows = static_cast<int>(SendMessageW(box, LB_GETCOUNT, 0, 0));
            RECT item;
            // Row 3 is Slow, counting from Linear at 0. It is among the five rows shown, so it can
            // be clicked without scrolling the list.
            SendMessageW(box, LB_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&item));
            PostMessageW(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(item.left + 4, (item.top + item.bottom) / 2));
            PostMessageW(box, WM_LBUTTONUP, 0, MAKELPARAM(item.left + 4, (item.top + item.bottom) / 2));
            return true;
        });
    Run();
    EXPECT_TRUE(drive.Done()) << drive.Pending();
    EXPECT_EQ(6, rows);
    EXPECT_EQ(row.left, dropped.left);
    EXPECT_EQ(row.right - row.left, dropped.right - dropped.left) << "exactly as wide as the row";
    EXPECT_EQ(row.bottom - 1, dropped.top) << "one pixel above the row's bottom";
    // Six entries, but the height is for five rows and 2 pixels more: a font 16 pixels high would
    // give 82.
    EXPECT_EQ(5 * NkGetUIFontSize(NKPOPUP_FONT).cy + 2, dropped.bottom - dropped.top) << "five rows at most";
    EXPECT_EQ(3, Choice()->m_nIndex);
    EXPECT_EQ(L"Slow", std::wstring(Choice()->m_strText.c_str()));
    // The pick commits and, the focus gone with the list, ends the edit; the choice popup's own end
    // has nothing more to tell.
    EXPECT_EQ(nullptr, Choice()->m_pPopup);
    EXPECT_EQ(std::vector<int32_t>{NKPOPUPCODE_COMMITTED}, Codes(ID_TYPE));
}

TEST_F(ValueCellTest, KeyboardEditingOpensTheChoiceClosedAndTheArrowsAndWheelStepIt)
{
    // SetUp left the choice at Hold, index 1, and the further index 4 makes it mixed.
    ChoiceCell_SetIndex(Choice(), 4, FALSE);  // mixed
    std::vector<std::wstring> rowsSeen;
    drive.Then("focus by key", [&] {
             // The focus comes to the row before by the keyboard; Tab from it reaches the choice.
             return PostMessageW(list->m_hWnd, NKITEMWM_FOCUSROW, 0, reinterpret_cast<LPARAM>(Row(ID_Y))) != 0;
         })
        .Then("number open", [&] { return Current() && Edit(); })
        .Then("tab", [&] { return PostMessageW(Edit(), WM_KEYDOWN, VK_TAB, 0) != 0; })
        .Then("choice open", [&] { return Choice()->m_pPopup && Current() == Choice()->m_pPopup->m_hWnd; })
        .Then("down", [&] {
            HWND box = GetDlgItem(Current(), NKLISTPOPUP_LIST);
            const int n = static_cast<int>(SendMessageW(box, LB_GETCOUNT, 0, 0));
            // 7 rows are the blank one and the six entries, and the selection is at row 0, the
            // blank one.
            rowsSeen.push_back(std::to_wstring(n));
            rowsSeen.push_back(std::to_wstring(SendMessageW(box, LB_GETCURSEL, 0, 0)));
            PopupShot({parent, Current()}, L"choice_popup");
            // Down goes from the blank row to the one below it, which is entry 0. With the blank
            // row then gone, rows and entries have the same numbers again, and the count drops to
            // 6.
            return PostMessageW(box, WM_KEYDOWN, VK_DOWN, 0) != 0;
        })
        .Then("chosen", [&] { return Choice()->m_nIndex == 0 && !(Choice()->m_dwFlags & NKCELL_MIXED); })
        .Then("wheel", [&] {
            HWND box = GetDlgItem(Current(), NKLISTPOPUP_LIST);
            rowsSeen.push_back(std::to_wstring(SendMessageW(box, LB_GETCOUNT, 0, 0)));
            // Two notches in one message move the choice by one entry, not two: the index goes
            // from 0 to 1, and a single change is reported for it.
            return PostMessageW(box, WM_MOUSEWHEEL, MAKEWPARAM(0, -2 * WHEEL_DELTA), 0) != 0;
        })
        .Then("next", [&] { return Choice()->m_nIndex == 1; })
        .Then("esc", [&] {
            return PostMessageW(GetDlgItem(Current(), NKLISTPOPUP_LIST), WM_KEYDOWN, VK_ESCAPE, 0) != 0;
        });
    Run();
    EXPECT_TRUE(drive.Done()) << drive.Pending();
    EXPECT_EQ((std::vector<std::wstring>{L"7", L"0", L"6"}), rowsSeen)
        << "a blank first row stands for the mixed state, selected; choosing removes it";
    EXPECT_EQ(L"Hold", std::wstring(Choice()->m_strText.c_str()));
    // One notice for Down, one for the wheel and one for Esc. The text stays Hold, so here the
    // cancelled code does not mean that the old choice came back.
    EXPECT_EQ((std::vector<int32_t>{NKPOPUPCODE_CHANGED, NKPOPUPCODE_CHANGED, NKPOPUPCODE_CANCELLED}),
              Codes(ID_TYPE))
        << "changes inside the popup, then Esc keeps the choice but tells it as cancelled";
}

// ---- Colour cells ----

TEST_F(ValueCellTest, AColourCellEditsItsColourThroughTheDropDownPicker)
{
    // A copy, since the cell's colour changes while the picker is used.
    const tNKDIBPIXEL before = Color()->m_Color;
    tNKDIBPIXEL live = {};
    drive.Then("click", [&] {
             ClickValue(ID_COLOR);
             return true;
         })
        .Then("open", [&] { return Color()->m_pPopup && Current() == Color()->m_pPopup->m_hWnd; })
        .Then("down", [&] {
            return PostMessageW(Color()->m_pPopup->m_Button.m_hWnd, WM_KEYDOWN, VK_DOWN, 0) != 0;
        })
        .Then("dropped", [&] {
            // The drop-down is a dialog of its own, so it is looked for among the thread's windows
            // and not through Current().
            HWND drop = testdlg::FindThreadDialog();
            return drop && GetDlgItem(drop, NKCOLORBTN_PICKERID);
        })
        .Then("pick", [&] {
            HWND drop = testdlg::FindThreadDialog();
            PopupShot({parent, drop}, L"color_popup");
            HWND picker = GetDlgItem(drop, NKCOLORBTN_PICKERID);
            // A press in the picker's top left corner picks a colour other than the orange set in
            // SetUp; the comparison after the run relies on that.
            PostMessageW(picker, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(0, 0));
            PostMessageW(picker, WM_LBUTTONUP, 0, MAKELPARAM(0, 0));
            return true;
        })
        .Then("tracked", [&] {
            // Waits for at least two notices before going on, so the colour read below is one that
            // has already been reported.
            if (Codes(ID_COLOR).size() < 2)
                return false;
            live = Color()->m_Color;
            HWND drop = testdlg::FindThreadDialog();
            return PostMessageW(GetDlgItem(drop, NKCOLORBTN_PICKERID), WM_KEYDOWN, VK_RETURN, 0) != 0;
        })
        .Then("closed", [&] { return !testdlg::FindThreadDialog() && Current(); })
        .Then("enter", [&] {
            // Esc goes to the button in the cell's popup, after the drop-down has been closed with
            // Enter. The colour chosen there stays, but the end is told as cancelled.
            return PostMessageW(Color()->m_pPopup->m_Button.m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0) != 0;
        });
    Run();
    EXPECT_TRUE(drive.Done()) << drive.Pending();
    EXPECT_FALSE(NkColor_Same(before, live)) << "the cell follows the picker while it is open";
    EXPECT_TRUE(NkColor_Same(live, Color()->m_Color)) << "OK in the drop-down keeps the colour";
    const std::vector<int32_t> codes = Codes(ID_COLOR);
    // At least the two notices waited for above and the closing cancel.
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(NKPOPUPCODE_CANCELLED, codes.back()) << "the popup's Esc tells the change as cancelled";
    for (size_t i = 0; i + 1 < codes.size(); ++i)
        EXPECT_EQ(NKPOPUPCODE_TRACKING, codes[i]);
}

TEST_F(ValueCellTest, TheCellsPaintTheirTextAndSwatch)
{
    ColorCell_SetColor(Color(), tNKDIBPIXEL{{0.0f, 0.0f, 1.0f, 1.0f}}, TRUE);  // red
    InvalidateRect(list->m_hWnd, nullptr, FALSE);
    // Paints at once, so the pixel read below belongs to the new colour.
    UpdateWindow(list->m_hWnd);
    HDC dc = GetDC(list->m_hWnd);
    const RECT sw = Color()->m_rcText;
    // The swatch's rectangle is in content coordinates like the rows, so the scroll offset is
    // taken off to reach the pixel in the window.
    const COLORREF middle = GetPixel(dc, (sw.left + sw.right) / 2 - list->m_nScrollX,
                                     (sw.top + sw.bottom) / 2 - list->m_nScrollY);
    ReleaseDC(list->m_hWnd, dc);
    EXPECT_EQ(RGB(255, 0, 0), middle) << "an opaque swatch is its colour";
    // Mixed, the swatch still shows the cell's colour.
    ColorCell_SetColor(Color(), tNKDIBPIXEL{{0.0f, 1.0f, 0.0f, 1.0f}}, FALSE);
    EXPECT_TRUE(Color()->m_dwFlags & NKCELL_MIXED);
    // The further value, green, is not taken over: the cell is marked as mixed and keeps its red.
    EXPECT_EQ(1.0f, Color()->m_Color.c[NKDIBPX_RED]);
}

} // namespace
