// Paste Repeat, Paste Options and Insert Time: their limits and unit conversions, and the dialogs
// themselves driven as a user would (text typed, buttons pressed).
#include "frame_fixture.h"

#include <commctrl.h>
#include <wchar.h>

#include <functional>

#include "editing/edit_dialogs.h"
#include "include/prefs.h"
#include "resources/editing_res.h"

namespace {

std::function<void(HWND)> s_Act;

BOOL CALLBACK FindDialog(HWND window, LPARAM out)
{
    wchar_t name[16];
    if (IsWindowVisible(window) && GetClassNameW(window, name, 16) && wcscmp(name, L"#32770") == 0) {
        *reinterpret_cast<HWND*>(out) = window;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK Drive(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog)
        return;
    KillTimer(nullptr, id);
    s_Act(dialog);
}

// Runs the dialog call with the action done on the dialog once it shows.
template <class F> int WithDialog(std::function<void(HWND)> act, F show)
{
    s_Act = std::move(act);
    SetTimer(nullptr, 0, 30, Drive);
    return show();
}

std::wstring Text(HWND dialog, int id)
{
    wchar_t text[128] = L"";
    GetDlgItemTextW(dialog, id, text, 128);
    return text;
}

void Press(HWND dialog, int id)
{
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

class EditDialogs : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        g_Prefs = g_DefaultPrefs;
    }
};

TEST(PasteRepeatRules, CountsAndSpacingsAreHeldToTheirRanges)
{
    EXPECT_EQ(1, PasteRepeat_ClampCount(0, 100));
    EXPECT_EQ(1, PasteRepeat_ClampCount(-7, 100));
    EXPECT_EQ(100, PasteRepeat_ClampCount(250, 100));
    EXPECT_EQ(42, PasteRepeat_ClampCount(42, 100));
    EXPECT_DOUBLE_EQ(1, PasteRepeat_ClampSpacing(0.5));
    EXPECT_DOUBLE_EQ(65536, PasteRepeat_ClampSpacing(100000));
    tTIMEFORMAT f = {};
    f.dFrameRate = 25;
    f.dTempo = 120;
    f.nTimeSignature = 0x30004;   // 3/4
    EXPECT_DOUBLE_EQ(60000, PasteRepeat_UnitMilliseconds(&f, PRUNIT_MINUTES));
    EXPECT_DOUBLE_EQ(40, PasteRepeat_UnitMilliseconds(&f, PRUNIT_FRAMES));
    EXPECT_DOUBLE_EQ(1500, PasteRepeat_UnitMilliseconds(&f, PRUNIT_MEASURES));
    EXPECT_DOUBLE_EQ(500, PasteRepeat_UnitMilliseconds(&f, PRUNIT_QUARTERS));
    EXPECT_DOUBLE_EQ(500.0 / 8 * 2 / 3, PasteRepeat_UnitMilliseconds(&f, PRUNIT_32NDTRIPLETS));
    f.nTimeSignature = 0x60008;   // 6/8: the beat is an eighth, a quarter two beats
    EXPECT_DOUBLE_EQ(1000, PasteRepeat_UnitMilliseconds(&f, PRUNIT_QUARTERS));
}

TEST_F(EditDialogs, PasteRepeatShowsTheSpacingInItsUnitAndLimitsTheCount)
{
    int32_t count = 3, endToEnd = 0, unit = PRUNIT_MILLISECONDS;
    int64_t spacing = 10000000;   // one second
    std::wstring shown;
    int result = WithDialog(
        [&](HWND d) {
            shown = Text(d, IDC_PR_SPACING);
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDC_PR_SPACING))) << "even spacing: the spacing can be typed";
            SetDlgItemTextW(d, IDC_PR_COUNT, L"500");
            SetDlgItemTextW(d, IDC_PR_SPACING, L"250");
            Press(d, IDOK);
        },
        [&] { return PasteRepeat_Show(frame_, &count, &spacing, &endToEnd, &unit); });
    EXPECT_EQ(0, result);
    EXPECT_EQ(L"1000.000", shown);
    EXPECT_EQ(100, count) << "the maximum count";
    EXPECT_EQ(2500000, spacing) << "250 ms";
    EXPECT_EQ(0, endToEnd);
    // End to end: the spacing controls are off and the spacing comes back as it was.
    endToEnd = 1;
    unit = PRUNIT_SECONDS;
    result = WithDialog(
        [&](HWND d) {
            shown = Text(d, IDC_PR_SPACING);
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDC_PR_SPACING)));
            SetDlgItemTextW(d, IDC_PR_COUNT, L"0");
            Press(d, IDOK);
        },
        [&] { return PasteRepeat_Show(frame_, &count, &spacing, &endToEnd, &unit); });
    EXPECT_EQ(0, result);
    EXPECT_EQ(L"0.250", shown);
    EXPECT_EQ(1, count);
    EXPECT_EQ(2500000, spacing);
    // Cancel answers 1 and changes nothing.
    result = WithDialog([&](HWND d) { Press(d, IDCANCEL); },
                        [&] { return PasteRepeat_Show(frame_, &count, &spacing, &endToEnd, &unit); });
    EXPECT_EQ(1, result);
    EXPECT_EQ(1, count);
}

TEST_F(EditDialogs, PasteOptionsAndInsertTimeAnswerWhatWasChosen)
{
    int choice = -1;
    int result = WithDialog(
        [&](HWND d) {
            EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(d, IDC_PO_COPY));
            CheckRadioButton(d, IDC_PO_COPY, IDC_PO_REFERENCE, IDC_PO_REFERENCE);
            Press(d, IDC_PO_REFERENCE);
            Press(d, IDOK);
        },
        [&] { return PasteOptions_Show(frame_, &choice, 1); });
    EXPECT_EQ(0, result);
    EXPECT_EQ(0, choice);
    tTIMEFORMAT seconds = {};
    seconds.nKind = TIMEFMT_SECONDS;
    seconds.nOffset = 50000000;   // the ruler's origin does not count: the amount is a length
    int64_t amount = 25000000;
    std::wstring shown;
    result = WithDialog(
        [&](HWND d) {
            shown = Text(d, IDC_IT_AMOUNT);
            SetDlgItemTextW(d, IDC_IT_AMOUNT, L"4");
            Press(d, IDOK);
        },
        [&] { return InsertTime_Show(frame_, &amount, &seconds); });
    EXPECT_EQ(0, result);
    EXPECT_NE(std::wstring::npos, shown.find(L"2.5")) << "shown without the offset";
    EXPECT_EQ(40000000, amount);
}

} // namespace
