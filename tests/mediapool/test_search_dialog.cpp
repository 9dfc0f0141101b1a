// The Search Media Bins dialog under the keyboard: a numeric field offers the comparisons and a
// value hint, In Between asks for a range, "All" searches every field in the dialog's order, and
// Escape leaves the request unasked.
#include "../frame/frame_fixture.h"
#include "../frame/key_input.h"

#include <functional>
#include <string>
#include <vector>

#include "mediapool/pool_search.h"
#include "resources/mediapool_res.h"

namespace {

using keyinput::Keys;
using keyinput::Type;

// CB_GETLBTEXT is given no buffer size, so the 128 characters must hold the longest entry plus its
// terminator.
std::wstring ComboText(HWND dlg, int id, int index)
{
    wchar_t text[128] = L"";
    SendDlgItemMessageW(dlg, id, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    return text;
}

std::vector<std::wstring> ComboTexts(HWND dlg, int id)
{
    std::vector<std::wstring> out;
    const int n = static_cast<int>(SendDlgItemMessageW(dlg, id, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i)
        out.push_back(ComboText(dlg, id, i));
    return out;
}

std::wstring ItemText(HWND dlg, int id)
{
    wchar_t text[260] = L"";
    GetDlgItemTextW(dlg, id, text, 260);
    return text;
}

// IsWindowVisible also looks at the parents, so this is true only once the dialog itself is on
// screen.
bool Visible(HWND dlg, int id)
{
    return IsWindowVisible(GetDlgItem(dlg, id)) != FALSE;
}

// Counts from 0; CB_ERR, which is -1, means nothing is selected.
int Selection(HWND dlg, int id)
{
    return static_cast<int>(SendDlgItemMessageW(dlg, id, CB_GETCURSEL, 0, 0));
}

// A step: once the dialog shows what `ready` waits for, `act` presses the next keys.
struct tSTEP {
    // Polled on idle turns until it returns true, so it may run many times and should change
    // nothing in the dialog.
    std::function<bool(HWND)> ready;
    // Runs once, after ready has held. Checks on the dialog's state belong here, ahead of the keys
    // that change it.
    std::function<void(HWND)> act;
};

// The owner of the dialog runs the steps from the dialog's idle turns, so that each keystroke
// follows the dialog's answer to the one before.
struct tSCRIPT {
    std::vector<tSTEP> steps;
    // Index of the step being waited for. It equals steps.size() once all have run, which Run
    // checks at the end.
    size_t next = 0;
    DWORD began = 0;
    bool timedOut = false;
};
// The window procedure reaches the running script through this pointer. It points to a local of
// Run, so it must be null whenever no dialog is running.
tSCRIPT* g_Script = nullptr;

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    // A modal dialog sends WM_ENTERIDLE to its owner when its message queue runs empty, with the
    // dialog's handle in lParam. The earlier keys have been taken from the queue by then.
    if (msg == WM_ENTERIDLE && wp == MSGF_DIALOGBOX && g_Script) {
        HWND dlg = reinterpret_cast<HWND>(lp);
        tSCRIPT& s = *g_Script;
        if (GetForegroundWindow() != dlg)
            SetForegroundWindow(dlg);
        // After 20 seconds the dialog is closed from here, so a step that never becomes ready ends
        // in a failed check instead of a test that hangs. The unsigned subtraction stays right
        // when the tick count wraps.
        if (GetTickCount() - s.began > 20000) {
            s.timedOut = true;
            EndDialog(dlg, IDCANCEL);
        } else if (s.next < s.steps.size() && GetForegroundWindow() == dlg && s.steps[s.next].ready(dlg)) {
            // At most one step runs per idle turn. The index moves on before act is called, so a
            // nested idle message could not start the same step twice.
            s.steps[s.next++].act(dlg);
        }
        return 0;
    }
    if (msg == WM_TIMER)
        return 0;   // keeps the dialog's loop turning while keys are on their way
    return DefWindowProcW(hwnd, msg, wp, lp);
}

class SearchDialogTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        WNDCLASSW wc = {};
        wc.lpfnWndProc = OwnerProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"SearchDialogOwner";
        RegisterClassW(&wc);
        owner_ = CreateWindowExW(0, wc.lpszClassName, L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200,
                                 nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(nullptr, owner_);
        SetForegroundWindow(owner_);
        // The dialog reports idle once each time its queue empties. A tick every 50 ms wakes it
        // again, so ready conditions and the time limit are checked even when no other input
        // arrives.
        SetTimer(owner_, 1, 50, nullptr);
    }
    void TearDown() override
    {
        g_Script = nullptr;
        // The window goes before its class, because a class with a living window cannot be
        // unregistered, and the next test registers the same name again.
        DestroyWindow(owner_);
        UnregisterClassW(L"SearchDialogOwner", GetModuleHandleW(nullptr));
        FrameTest::TearDown();
    }
    // Runs the dialog through the steps; its answer.
    bool Run(std::vector<tSTEP> steps, tPOOLSEARCH* request)
    {
        tSCRIPT script;
        script.steps = std::move(steps);
        script.began = GetTickCount();
        g_Script = &script;
        // Returns only when the dialog has closed, so all the steps run inside this call, through
        // OwnerProc.
        const bool searched = MediaBins_SearchDialog(owner_, request);
        g_Script = nullptr;
        EXPECT_FALSE(script.timedOut) << "stopped at step " << script.next;
        // Also catches a dialog that closed early, with steps still waiting.
        EXPECT_EQ(script.steps.size(), script.next);
        return searched;
    }

    HWND owner_ = nullptr;
};

TEST_F(SearchDialogTest, ANumericFieldOffersComparisonsAndInBetweenAsksForARange)
{
    tPOOLSEARCH request;
    const bool searched = Run(
        {
            {[](HWND dlg) { return GetFocus() == GetDlgItem(dlg, IDC_POOL_SEARCH_FIELD); },
             [](HWND dlg) {
                 // As it opens: "All" and the fields, the text conditions, the phrase.
                 EXPECT_EQ(30u, ComboTexts(dlg, IDC_POOL_SEARCH_FIELD).size());
                 // The 30 entries are "All" plus 29 fields, so a field's place in the dialog's
                 // order is its list index less one.
                 EXPECT_EQ(L"All", ComboText(dlg, IDC_POOL_SEARCH_FIELD, 0));
                 EXPECT_EQ(L"Name", ComboText(dlg, IDC_POOL_SEARCH_FIELD, 1));
                 EXPECT_EQ(L"Video Format", ComboText(dlg, IDC_POOL_SEARCH_FIELD, 27));
                 EXPECT_EQ(0, Selection(dlg, IDC_POOL_SEARCH_FIELD));
                 EXPECT_EQ((std::vector<std::wstring>{L"Contains", L"Does not contain"}),
                           ComboTexts(dlg, IDC_POOL_SEARCH_CONDITION));
                 EXPECT_EQ(L"&Phrase to search for:", ItemText(dlg, IDC_POOL_SEARCH_HINT));
                 EXPECT_TRUE(Visible(dlg, IDC_POOL_SEARCH_VALUE));
                 EXPECT_FALSE(Visible(dlg, IDC_POOL_SEARCH_FROM));
                 EXPECT_FALSE(Visible(dlg, IDC_POOL_SEARCH_TO));
                 EXPECT_FALSE(Visible(dlg, IDC_POOL_SEARCH_TOLABEL));
                 Keys({VK_DOWN, VK_DOWN, VK_DOWN});   // All, Name, Comment, Use Count
             }},
            {[](HWND dlg) { return Selection(dlg, IDC_POOL_SEARCH_FIELD) == 3; },
             [](HWND dlg) {
                 EXPECT_EQ((std::vector<std::wstring>{L"Less Than", L"Greater Than", L"Equal To", L"In Between"}),
                           ComboTexts(dlg, IDC_POOL_SEARCH_CONDITION));
                 // The new field brings its own list of conditions, with the first one selected.
                 EXPECT_EQ(0, Selection(dlg, IDC_POOL_SEARCH_CONDITION));
                 EXPECT_EQ(L"&Value to search for:", ItemText(dlg, IDC_POOL_SEARCH_HINT));
                 // Tab moves from the field to the condition, and End picks the last of the four,
                 // In Between, at index 3.
                 Keys({VK_TAB, VK_END});
             }},
            {[](HWND dlg) { return Selection(dlg, IDC_POOL_SEARCH_CONDITION) == 3; },
             [](HWND dlg) {
                 EXPECT_FALSE(Visible(dlg, IDC_POOL_SEARCH_VALUE));
                 EXPECT_TRUE(Visible(dlg, IDC_POOL_SEARCH_FROM));
                 EXPECT_TRUE(Visible(dlg, IDC_POOL_SEARCH_TOLABEL));
                 EXPECT_TRUE(Visible(dlg, IDC_POOL_SEARCH_TO));
                 // The single value is hidden now, so Tab from the condition lands in the lower
                 // bound.
                 Keys({VK_TAB});
                 Type(L"10");
             }},
            {[](HWND dlg) { return ItemText(dlg, IDC_POOL_SEARCH_FROM) == L"10"; },
             [](HWND) {
                 Keys({VK_TAB});
                 Type(L"20");
             }},
            {[](HWND dlg) { return ItemText(dlg, IDC_POOL_SEARCH_TO) == L"20"; }, [](HWND) { Keys({VK_RETURN}); }},
        },
        &request);
    EXPECT_TRUE(searched);
    EXPECT_EQ(POOLSEARCH_BETWEEN, request.condition);
    // Fields are numbered without "All": Use Count is entry 3 in the list but field 2 in the
    // request.
    EXPECT_EQ(std::vector<int32_t>{2}, request.fields);
    EXPECT_STREQ(L"10", request.from);
    EXPECT_STREQ(L"20", request.to);
    // Nothing was typed into the hidden single value, so the range leaves it empty.
    EXPECT_STREQ(L"", request.value);
}

TEST_F(SearchDialogTest, AllSearchesEveryFieldInTheDialogsOrder)
{
    tPOOLSEARCH request;
    const bool searched = Run(
        {
            {[](HWND dlg) { return GetFocus() == GetDlgItem(dlg, IDC_POOL_SEARCH_FIELD); },
             [](HWND) {
                 // The field stays on "All". One Down in the condition goes from Contains to Does
                 // not contain, and the second Tab reaches the phrase.
                 Keys({VK_TAB, VK_DOWN, VK_TAB});   // Does not contain, then the phrase
                 Type(L"drum");
             }},
            {[](HWND dlg) { return ItemText(dlg, IDC_POOL_SEARCH_VALUE) == L"drum"; }, [](HWND) { Keys({VK_RETURN}); }},
        },
        &request);
    EXPECT_TRUE(searched);
    EXPECT_EQ(POOLSEARCH_NOTCONTAINS, request.condition);
    // The 29 field numbers rise in order except that 24 follows 25 and 26. The list must match in
    // sequence as well as content, since the vectors are compared element by element.
    const std::vector<int32_t> order = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                        15, 16, 17, 18, 19, 20, 21, 22, 23, 25, 26, 24, 27, 28};
    EXPECT_EQ(order, request.fields);
    EXPECT_STREQ(L"drum", request.value);
}

TEST_F(SearchDialogTest, EscapeAsksNothing)
{
    tPOOLSEARCH request;
    const bool searched = Run(
        {
            {[](HWND dlg) { return GetFocus() == GetDlgItem(dlg, IDC_POOL_SEARCH_FIELD); },
             [](HWND) { Keys({VK_ESCAPE}); }},
        },
        &request);
    // Run also checks that the dialog closed by itself after the one step, not through the time
    // limit.
    EXPECT_FALSE(searched);
}

} // namespace
