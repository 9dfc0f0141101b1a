// Paste Repeat, Paste Options and Insert Time: their limits and unit conversions, and the dialogs
// themselves driven as a user would (text typed, buttons pressed).
#include "frame_fixture.h"

#include <commctrl.h>
#include <wchar.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "editing/edit_dialogs.h"
#include "framework/keymap.h"
#include "include/prefs.h"
#include "nkhelp.h"
#include "resources/command_ids.h"
#include "resources/editing_res.h"
#include "thread_dialog.h"

namespace {

// The action for the dialog being shown. It sits at file level because a timer callback is a plain
// function with no argument of its own to carry a closure.
std::function<void(HWND)> s_Act;

// Timer callback that WithDialog starts. The dialog's own modal message loop dispatches it, so it
// runs on the same thread while the show call is still blocked.
void CALLBACK Drive(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND dialog = testdlg::FindThreadDialog();
    // No dialog yet: the timer is left running and the next tick looks again.
    if (!dialog)
        return;
    // Stopped before the action runs. An action can pump messages, and a further tick would start
    // the same action a second time. The id is the one the system chose, since a timer without a
    // window ignores the id it is given.
    KillTimer(nullptr, id);
    s_Act(dialog);
}

// Runs the dialog call with the action done on the dialog once it shows.
template <class F> int WithDialog(std::function<void(HWND)> act, F show)
{
    // Stored before the timer starts, so no tick can find an older action. The action must close
    // the dialog, otherwise the modal show call does not return.
    s_Act = std::move(act);
    // With no window, the tick arrives through whichever message loop this thread runs next, here
    // the dialog's. It repeats about every 30 ms until Drive finds the dialog.
    SetTimer(nullptr, 0, 30, Drive);
    return show();
}

std::wstring Text(HWND dialog, int id)
{
    // Starts empty, so a control that is missing or blank reads as an empty string. Longer text is
    // cut to 127 characters.
    wchar_t text[128] = L"";
    GetDlgItemTextW(dialog, id, text, 128);
    return text;
}

void Press(HWND dialog, int id)
{
    // Sends the dialog the notice a clicked button would send. It is handled before the call
    // returns, but the button itself sees no click, so a radio button's check mark has to be set
    // separately.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// One help request as the hook saw it. The path is held as a string of its own, so the record can
// be read after the request has gone.
struct tASKED {
    int32_t      kind;
    HWND         owner;
    std::wstring path;
    uint32_t     command;
    int32_t      topic;
};
std::vector<tASKED> s_Asked;

// Stands in for the platform's help: it records the request and opens nothing. The answer 1 is
// what the caller gets for a request that was taken.
int NKCALL TakeHelp(const tNKHELPREQUEST* r)
{
    // A null path is recorded as an empty string, because a std::wstring cannot be built from a
    // null pointer.
    s_Asked.push_back({r->kind, r->owner, r->path ? r->path : L"", r->command, r->topic});
    return 1;
}

// Fixture for the edit dialogs in which help requests land in s_Asked instead of opening a window.
// Preferences go back to their defaults before each test, so values remembered by one test cannot
// change what the next one sees.
class EditDialogs : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        g_Prefs = g_DefaultPrefs;
        s_Asked.clear();
        // The hook in place before is kept so that TearDown can put it back; the hook is global
        // and would otherwise stay set for later tests.
        previousHook_ = NkHelp_SetHook(TakeHelp);
    }
    void TearDown() override
    {
        NkHelp_SetHook(previousHook_);
        FrameTest::TearDown();
    }
    PFNNKHELPHOOK previousHook_ = nullptr;
};

// The notice the keyboard sends the focus for F1, which the default window procedure turns into WM_HELP.
constexpr UINT kKeyF1 = 0x4D;

// What F1 on a control of a dialog asks of the help file.
struct tF1CASE {
    int     control;   // -1: the dialog's first label
    int32_t topic;     // 0: nothing is asked
};

// Presses F1 on each control in turn (the key's notice, as the keyboard sends it to the focus),
// then cancels; answers the topics asked, and the requests' owner and file checked on the way.
std::vector<int32_t> PressF1On(const std::vector<tF1CASE>& cases, const std::function<int()>& show)
{
    // Only the requests of this run are to be compared, and one test calls this several times.
    s_Asked.clear();
    HWND seen = nullptr;
    // Expects 1 because the run ends in Cancel, which each of the three dialogs answers with 1.
    EXPECT_EQ(1, WithDialog(
                     [&](HWND d) {
                         seen = d;
                         for (const tF1CASE& c : cases) {
                             // Labels are looked up by window class rather than by id: the first
                             // Static child serves as the label.
                             HWND control = c.control == -1 ? FindWindowExW(d, nullptr, L"Static", nullptr)
                                                            : GetDlgItem(d, c.control);
                             EXPECT_NE(nullptr, control) << c.control;
                             // Posted, not sent, so the notices wait in the queue in the order of
                             // the cases. The Cancel posted after the loop comes last, which means
                             // each F1 is handled while the dialog is still open.
                             PostMessageW(control, kKeyF1, 0, 0);
                         }
                         PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
                     },
                     show));
    std::vector<int32_t> topics;
    for (const tASKED& a : s_Asked) {
        // The dialog is closed by now, so only its handle value is compared. It shows that the
        // request named the dialog as owner, not the frame.
        EXPECT_EQ(seen, a.owner);
        EXPECT_EQ(NKHELP_WINHELP, a.kind);
        EXPECT_EQ(static_cast<uint32_t>(HELP_CONTEXTPOPUP), a.command);
        EXPECT_NE(std::wstring::npos, a.path.find(L"\\" NKHELP_FILENAME)) << a.path;
        topics.push_back(a.topic);
    }
    return topics;
}

// The topics PressF1On should return: the cases' topics in order, with the zeros dropped. Nine
// cases with one label give eight topics, so a label that did ask for help would make the lists
// differ.
std::vector<int32_t> TopicsOf(const std::vector<tF1CASE>& cases)
{
    std::vector<int32_t> topics;
    for (const tF1CASE& c : cases)
        if (c.topic)
            topics.push_back(c.topic);
    return topics;
}

TEST(PasteRepeatRules, CountsAndSpacingsAreHeldToTheirRanges)
{
    EXPECT_EQ(1, PasteRepeat_ClampCount(0, 100));
    EXPECT_EQ(1, PasteRepeat_ClampCount(-7, 100));
    EXPECT_EQ(100, PasteRepeat_ClampCount(250, 100));
    EXPECT_EQ(42, PasteRepeat_ClampCount(42, 100));
    EXPECT_DOUBLE_EQ(1, PasteRepeat_ClampSpacing(0.5));
    // The spacing limits are 1 and 65536 in whatever unit is chosen: 0.5 rises to 1 and 100000
    // falls to 65536.
    EXPECT_DOUBLE_EQ(65536, PasteRepeat_ClampSpacing(100000));
    tTIMEFORMAT f = {};
    f.dFrameRate = 25;
    f.dTempo = 120;
    // The high word holds the beats in a measure and the low word the note value of a beat, so
    // 0x30004 is 3 over 4.
    f.nTimeSignature = 0x30004;   // 3/4
    EXPECT_DOUBLE_EQ(60000, PasteRepeat_UnitMilliseconds(&f, PRUNIT_MINUTES));
    // At 25 frames a second, one frame lasts 1000 / 25 = 40 ms.
    EXPECT_DOUBLE_EQ(40, PasteRepeat_UnitMilliseconds(&f, PRUNIT_FRAMES));
    // At tempo 120 a beat lasts 60000 / 120 = 500 ms, and a measure of three beats 1500 ms.
    EXPECT_DOUBLE_EQ(1500, PasteRepeat_UnitMilliseconds(&f, PRUNIT_MEASURES));
    EXPECT_DOUBLE_EQ(500, PasteRepeat_UnitMilliseconds(&f, PRUNIT_QUARTERS));
    // A quarter is 500 ms, a 32nd an eighth of that, 62.5 ms, and its triplet two thirds of that,
    // about 41.67 ms.
    EXPECT_DOUBLE_EQ(500.0 / 8 * 2 / 3, PasteRepeat_UnitMilliseconds(&f, PRUNIT_32NDTRIPLETS));
    f.nTimeSignature = 0x60008;   // 6/8: the beat is an eighth, a quarter two beats
    EXPECT_DOUBLE_EQ(1000, PasteRepeat_UnitMilliseconds(&f, PRUNIT_QUARTERS));
}

TEST_F(EditDialogs, PasteRepeatShowsTheSpacingInItsUnitAndLimitsTheCount)
{
    int32_t count = 3, endToEnd = 0, unit = PRUNIT_MILLISECONDS;
    // Times are counted in units of 100 ns, so a millisecond is 10000 and a second 10000000.
    int64_t spacing = 10000000;   // one second
    std::wstring shown;
    int result = WithDialog(
        [&](HWND d) {
            // Read inside the action, since the control no longer exists once the show call
            // returns.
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
    // The typed 250 is taken in the current unit: 250 ms times 10000 is 2500000.
    EXPECT_EQ(2500000, spacing) << "250 ms";
    EXPECT_EQ(0, endToEnd);
    // End to end: the spacing controls are off and the spacing comes back as it was.
    endToEnd = 1;
    // The second run goes on from the first one's answers. The same 2500000 is now shown in
    // seconds, hence 0.250 below.
    unit = PRUNIT_SECONDS;
    result = WithDialog(
        [&](HWND d) {
            shown = Text(d, IDC_PR_SPACING);
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDC_PR_SPACING)));
            // Zero is below the range, so OK answers a count of 1 rather than refusing the entry.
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

// A click on the upper (up) or lower half of one of the kernel's spinners.
void Spin(HWND dialog, int id, bool up)
{
    HWND spin = GetDlgItem(dialog, id);
    RECT r;
    GetClientRect(spin, &r);
    // Client coordinates in the middle of the width: one pixel from the top for the upper half,
    // two from the bottom edge for the lower.
    const LPARAM at = MAKELPARAM(r.right / 2, up ? 1 : r.bottom - 2);
    SendMessageW(spin, WM_LBUTTONDOWN, MK_LBUTTON, at);
    // The release follows at once, so the press counts as a single click and the button is not
    // left held down.
    SendMessageW(spin, WM_LBUTTONUP, 0, at);
}

TEST_F(EditDialogs, PasteRepeatSpinsTheCountAndTheWholePartOfTheSpacing)
{
    int32_t count = 3, endToEnd = 0, unit = PRUNIT_MILLISECONDS;
    // The fraction is there on purpose: 2.500 must become 3.500, which shows that a step adds one
    // whole unit without rounding.
    int64_t spacing = 25000;   // 2.5 ms
    std::wstring up, spaced, typedThenSpun, atTop, atBottom;
    int result = WithDialog(
        [&](HWND d) {
            Spin(d, IDC_PR_COUNTSPIN, true);
            up = Text(d, IDC_PR_COUNT);
            Spin(d, IDC_PR_SPACINGSPIN, true);
            spaced = Text(d, IDC_PR_SPACING);
            // Text set straight into the field, as if typed. The spin must start from it, giving
            // 249.250, and not from the 3.500 of the spin before.
            SetDlgItemTextW(d, IDC_PR_SPACING, L"250.25");
            Spin(d, IDC_PR_SPACINGSPIN, false);
            typedThenSpun = Text(d, IDC_PR_SPACING);
            // The two ends of the range are tried by placing the count on the limit and then
            // spinning outward; the text must not move.
            SetDlgItemTextW(d, IDC_PR_COUNT, L"100");
            Spin(d, IDC_PR_COUNTSPIN, true);
            atTop = Text(d, IDC_PR_COUNT);
            SetDlgItemTextW(d, IDC_PR_COUNT, L"1");
            Spin(d, IDC_PR_COUNTSPIN, false);
            atBottom = Text(d, IDC_PR_COUNT);
            Press(d, IDOK);
        },
        [&] { return PasteRepeat_Show(frame_, &count, &spacing, &endToEnd, &unit); });
    EXPECT_EQ(0, result);
    EXPECT_EQ(L"4", up);
    EXPECT_EQ(L"3.500", spaced) << "the whole part steps, the fraction stays";
    EXPECT_EQ(L"249.250", typedThenSpun) << "a typed value takes part in the spin";
    EXPECT_EQ(L"100", atTop) << "not beyond the maximum count";
    EXPECT_EQ(L"1", atBottom);
    EXPECT_EQ(1, count);
    // 249.25 ms times 10000, so the fraction also survives the way back from text to time.
    EXPECT_EQ(2492500, spacing);
}

TEST_F(EditDialogs, PasteOptionsAndInsertTimeAnswerWhatWasChosen)
{
    int choice = -1;
    int result = WithDialog(
        [&](HWND d) {
            EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(d, IDC_PO_COPY));
            // Moves the check mark first, because Press only sends the notice. OK then reads
            // Reference as the chosen button.
            CheckRadioButton(d, IDC_PO_COPY, IDC_PO_REFERENCE, IDC_PO_REFERENCE);
            Press(d, IDC_PO_REFERENCE);
            Press(d, IDOK);
        },
        [&] { return PasteOptions_Show(frame_, &choice, 1); });
    EXPECT_EQ(0, result);
    // Reference answers 0. The dialog was opened with 1, which showed Copy checked.
    EXPECT_EQ(0, choice);
    tTIMEFORMAT seconds = {};
    seconds.nKind = TIMEFMT_SECONDS;
    // An origin of 5 seconds against an amount of 2.5 seconds. If the origin took part, the text
    // shown would not contain 2.5.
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
    // The typed 4 is read as a length of 4 seconds, again without the origin.
    EXPECT_EQ(40000000, amount);
}

TEST_F(EditDialogs, F1OnAControlAsksItsPopupTopicAndALabelAsksNone)
{
    // A spinner shares the topic of the field it steps, and the two mode buttons share one topic.
    // The label has none.
    const std::vector<tF1CASE> pasteRepeat = {
        {IDC_PR_COUNT, IDH_PR_COUNT},     {IDC_PR_COUNTSPIN, IDH_PR_COUNT}, {IDC_PR_ENDTOEND, IDH_PR_MODE},
        {IDC_PR_EVEN, IDH_PR_MODE},       {IDC_PR_SPACING, IDH_PR_SPACING}, {IDC_PR_UNIT, IDH_PR_UNIT},
        {IDOK, IDH_BUTTON_OK},                   {IDCANCEL, IDH_BUTTON_CANCEL},           {-1, 0},
    };
    int32_t count = 2, endToEnd = 0, unit = PRUNIT_SECONDS;
    int64_t spacing = 10000000;
    EXPECT_EQ(TopicsOf(pasteRepeat), PressF1On(pasteRepeat, [&] {
                  return PasteRepeat_Show(frame_, &count, &spacing, &endToEnd, &unit);
              }));
    EXPECT_EQ(2, count) << "help changes no answer";
    const std::vector<tF1CASE> pasteOptions = {
        {IDC_PO_COPY, IDH_PO_COPY}, {IDC_PO_REFERENCE, IDH_PO_REFERENCE}, {IDOK, IDH_BUTTON_OK}, {-1, 0},
    };
    int choice = -1;
    EXPECT_EQ(TopicsOf(pasteOptions), PressF1On(pasteOptions, [&] { return PasteOptions_Show(frame_, &choice, 0); }));
    // Cancel leaves the caller's choice alone, so the -1 it started with is still there.
    EXPECT_EQ(-1, choice);
    const std::vector<tF1CASE> insertTime = {
        {IDC_IT_AMOUNT, IDH_IT_AMOUNT}, {IDOK, IDH_BUTTON_OK}, {IDCANCEL, IDH_BUTTON_CANCEL}, {-1, 0},
    };
    int64_t amount = 10000000;
    tTIMEFORMAT seconds = {};
    seconds.nKind = TIMEFMT_SECONDS;
    EXPECT_EQ(TopicsOf(insertTime), PressF1On(insertTime, [&] { return InsertTime_Show(frame_, &amount, &seconds); }));
    EXPECT_EQ(10000000, amount);
}

TEST_F(EditDialogs, HelpCommandsOpenTheHtmlHelpFileAtTheirTopics)
{
    SendMessageW(frame_, WM_COMMAND, ID_HELP_CONTENTS, 0);
    SendMessageW(frame_, WM_COMMAND, ID_HELP_KEYBOARD, 0);
    // An assertion that stops the test, since both entries are read by index further down.
    ASSERT_EQ(2u, s_Asked.size());
    for (const tASKED& a : s_Asked) {
        EXPECT_EQ(NKHELP_HTML, a.kind);
        EXPECT_EQ(frame_, a.owner);
        EXPECT_NE(std::wstring::npos, a.path.find(L"\\" NKHELP_FILENAME)) << a.path;
    }
    EXPECT_EQ(0u, s_Asked[0].command) << "the contents";
    EXPECT_EQ(0, s_Asked[0].topic);
    EXPECT_EQ(15u, s_Asked[1].command) << "a topic by its context number";
    EXPECT_EQ(1001, s_Asked[1].topic);
}

TEST(HelpTables, ATopicIsFoundByIdOrFallsBack)
{
    // Each row pairs a control id with its topic, and the row of zeros ends the table. The row for
    // 77 comes after that end, so a search for 77 must give the fallback.
    const tNKHELPID table[] = {{1385, 52500}, {1, 2}, {2, 3}, {0, 0}, {77, 99}};
    const struct {
        int32_t id, fallback, topic;
    } cases[] = {
        {1385, 0, 52500}, {2, 0, 3}, {5, 0, 0}, {5, 38450, 38450}, {77, 0, 0} /* past the end row */,
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.topic, NkHelp_FindTopic(table, c.id, c.fallback)) << c.id;
    // A null table counts as having no rows, so the fallback comes back.
    EXPECT_EQ(7, NkHelp_FindTopic(nullptr, 1, 7));
    // Nothing to show asks nothing of the platform.
    s_Asked.clear();
    // This test has no fixture, so it sets the hook and puts the old one back itself.
    PFNNKHELPHOOK previous = NkHelp_SetHook(TakeHelp);
    // Id 5 is not in the table and the fallback is 0, so there is no topic and the call answers 0
    // without reaching the hook. Id 1385 below does reach it.
    EXPECT_EQ(0, NkHelp_ContextPopupHelp(nullptr, nullptr, 0, 5, table, 0));
    EXPECT_EQ(1, NkHelp_ContextPopupHelp(nullptr, nullptr, 0, 1385, table, 0));
    NkHelp_SetHook(previous);
    ASSERT_EQ(1u, s_Asked.size());
    EXPECT_EQ(52500, s_Asked[0].topic);
}

// The shipped help file, shown for real: no hook takes the requests.
class DialogHelp : public FrameTest {
protected:
    void TearDown() override
    {
        // The frame owns the viewer, so it is closed while the frame still exists, and the next
        // test starts without one.
        if (HWND viewer = NkHelp_GetViewer())
            DestroyWindow(viewer);
        FrameTest::TearDown();
    }
};

std::wstring WindowText(HWND window)
{
    // One more than the length, because GetWindowTextW writes a terminating null as well. The text
    // is then cut back to the characters really copied.
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The text of a topic as the help file holds it, to compare with what the windows show. A topic
// that cannot be found fails the test with its number; the title is handed back only when asked
// for.
std::wstring ShippedText(int32_t topic, std::wstring* title = nullptr)
{
    wchar_t head[256] = L"", text[8192] = L"";
    EXPECT_EQ(NKHELP_FOUND, NkHelp_GetTopicText(nullptr, topic, head, 256, text, 8192)) << topic;
    if (title)
        *title = head;
    return text;
}

// The popup help window is looked for among this thread's windows by its class, and the result is
// null when none is open.
HWND ThreadPopup()
{
    return testdlg::FindThreadWindow(NKHELP_POPUP_CLASS);
}

// Every topic the program asks for is written in the shipped file, with a title and text.
TEST_F(DialogHelp, TheShippedFileHasEveryTopicTheProgramAsksFor)
{
    const int32_t topics[] = {
        0, 1001, IDH_BUTTON_OK, IDH_BUTTON_CANCEL, IDH_BUTTON_HELP,
        37000, 37050, 37100, 37200, 37210, 37250, 37300, 37310, 37320, 37330,   // the track area's parts
        37600,                                                                   // the ruler
        IDH_PASTEREPEAT, IDH_PR_COUNT, IDH_PR_MODE, IDH_PR_SPACING, IDH_PR_UNIT,
        IDH_PASTEOPTIONS, IDH_PO_COPY, IDH_PO_REFERENCE, IDH_INSERTTIME, IDH_IT_AMOUNT,
        32850,   // the FX package name
        // the Video FX window's controls, then the FX chain window's own
        36450, 36500, 11950, 36750, 36800, 36850, 9900, 9700, 36965, 33499, 33498, 33491, 33492, 36810, 36820,
        36830, 36650,
        1000, 1050, 1051, 1052, 1053, 1054, 1055, 1060, 1090, 1100, 1150, 1200, 1205, 1450, 11400,   // the frame's
        47005, 47010, 47015, 47020, 47025,   // the Surround Panner and its controls
    };
    for (int32_t topic : topics) {
        std::wstring title;
        const std::wstring text = ShippedText(topic, &title);
        EXPECT_FALSE(title.empty()) << topic;
        // More than 20 characters, so a topic with a title but next to no text fails as well.
        EXPECT_GT(text.size(), 20u) << topic;
    }
}

// F1 on a control of a dialog pops up the control's topic at the pointer; the dialog's Help button
// opens the viewer on the dialog's own topic, which links to its controls' topics.
TEST_F(DialogHelp, F1PopsUpTheControlsTopicAndHelpOpensTheDialogsTopic)
{
    // Each show function keeps its own local values, so every dialog opens from the same state
    // whatever the one before it did.
    const struct {
        const char* what;
        int         control;
        int32_t     controlTopic;
        int32_t     dialogTopic;
        std::function<int()> show;
    } cases[] = {
        {"paste repeat", IDC_PR_SPACING, IDH_PR_SPACING, IDH_PASTEREPEAT,
         [&] {
             int32_t count = 2, endToEnd = 1, unit = PRUNIT_SECONDS;
             int64_t spacing = 10000000;
             return PasteRepeat_Show(frame_, &count, &spacing, &endToEnd, &unit);
         }},
        {"paste options", IDC_PO_REFERENCE, IDH_PO_REFERENCE, IDH_PASTEOPTIONS,
         [&] {
             int choice = 1;
             return PasteOptions_Show(frame_, &choice, 1);
         }},
        {"insert time", IDC_IT_AMOUNT, IDH_IT_AMOUNT, IDH_INSERTTIME,
         [&] {
             int64_t amount = 10000000;
             tTIMEFORMAT seconds = {};
             seconds.nKind = TIMEFMT_SECONDS;
             return InsertTime_Show(frame_, &amount, &seconds);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring popupText, viewerTitle, viewerText;
        HWND viewerOwner = nullptr;
        bool popupGoneWithKey = false;
        // A value that matches none of the expected topics, so the comparison fails if the viewer
        // never opens.
        int32_t viewerTopic = -2;
        WithDialog(
            [&](HWND d) {
                // Sent, not posted as in PressF1On: the popup has to exist when the next line
                // looks for it.
                SendMessageW(GetDlgItem(d, c.control), kKeyF1, 0, 0);
                if (HWND popup = ThreadPopup()) {
                    popupText = WindowText(popup);
                    // Escape must close the popup before Help is pressed; whether its window is
                    // gone is checked right away.
                    SendMessageW(popup, WM_KEYDOWN, VK_ESCAPE, 0);
                    popupGoneWithKey = !IsWindow(popup);
                }
                Press(d, IDHELP);
                if (HWND viewer = NkHelp_GetViewer()) {
                    viewerTopic = NkHelp_GetViewerTopic();
                    viewerTitle = WindowText(GetDlgItem(viewer, NKHELP_IDC_TITLE));
                    viewerText = WindowText(GetDlgItem(viewer, NKHELP_IDC_TEXT));
                    viewerOwner = GetWindow(viewer, GW_OWNER);
                }
                // Posted, so the dialog closes only after this action has returned and the viewer
                // has been read.
                PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
            },
            c.show);
        std::wstring title;
        const std::wstring text = ShippedText(c.controlTopic, &title);
        // The popup shows the title, a line break and then the text, all in one window text.
        EXPECT_EQ(title + L"\r\n" + text, popupText);
        EXPECT_TRUE(popupGoneWithKey);
        EXPECT_EQ(c.dialogTopic, viewerTopic);
        // This call also replaces the title with that of the dialog's topic, which the next check
        // relies on.
        EXPECT_EQ(ShippedText(c.dialogTopic, &title), viewerText);
        EXPECT_EQ(title, viewerTitle);
        // The viewer belongs to the frame, so it outlives the dialog.
        EXPECT_EQ(frame_, viewerOwner);
        EXPECT_NE(nullptr, NkHelp_GetViewer());
    }
}

TEST_F(DialogHelp, HelpContentsOpensTheViewerOnTheContentsThatLinkToTheTopics)
{
    SendMessageW(frame_, WM_COMMAND, ID_HELP_CONTENTS, 0);
    HWND viewer = NkHelp_GetViewer();
    ASSERT_NE(nullptr, viewer);
    EXPECT_EQ(0, NkHelp_GetViewerTopic());
    EXPECT_EQ(ShippedText(0), WindowText(GetDlgItem(viewer, NKHELP_IDC_TEXT)));
    HWND list = GetDlgItem(viewer, NKHELP_IDC_RELATED);
    EXPECT_TRUE(IsWindowVisible(list));
    std::vector<int32_t> targets;
    // Each entry of the related list carries its target topic as item data, so the links are
    // compared by number and not by their wording.
    for (int i = 0, n = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0)); i < n; ++i)
        targets.push_back(static_cast<int32_t>(SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0)));
    // These topics must be among the links; other links are allowed.
    for (int32_t topic : {37000, 37600, IDH_PASTEREPEAT, IDH_PASTEOPTIONS, IDH_INSERTTIME, 1001})
        EXPECT_NE(targets.end(), std::find(targets.begin(), targets.end(), topic)) << topic;
    SendMessageW(frame_, WM_COMMAND, ID_HELP_KEYBOARD, 0);
    // The second command turns the open viewer to the keyboard topic and does not open another
    // window.
    EXPECT_EQ(viewer, NkHelp_GetViewer());
    EXPECT_EQ(1001, NkHelp_GetViewerTopic());
}

// The keyboard topic is made from the keyboard map each time it opens, by where the keys work.
TEST_F(DialogHelp, TheKeyboardTopicListsTheKeysAsTheyAreBoundNow)
{
    // Opens the keyboard topic through the menu command each time, so the text is always read
    // after a fresh opening. Without a viewer it answers an empty string.
    auto keyboardText = [&] {
        SendMessageW(frame_, WM_COMMAND, ID_HELP_KEYBOARD, 0);
        HWND viewer = NkHelp_GetViewer();
        EXPECT_EQ(1001, NkHelp_GetViewerTopic());
        return viewer ? WindowText(GetDlgItem(viewer, NKHELP_IDC_TEXT)) : std::wstring();
    };
    std::wstring text = keyboardText();
    EXPECT_EQ(std::wstring::npos, text.find(L"not available")) << text;
    // The line breaks and tabs are part of what is searched for, so whole entries are matched: the
    // line for F1 cannot be found inside the one for Shift+F1.
    const wchar_t* lines[] = {
        L"\r\nEverywhere\r\n",
        L"\r\nCtrl+S\tFile > Save\r\n",
        L"\r\nAlt+F4\tFile > Exit\r\n",
        L"\r\nF1\tHelp > Contents\r\n",
        L"\r\nShift+F1\tHelp > Whats This\r\n",
        L"\r\nTimeline\r\n",
        L"\r\nCtrl+Z\tEdit > Undo\r\n",
        L"\r\nTrack list\r\n",
    };
    for (const wchar_t* line : lines)
        EXPECT_NE(std::wstring::npos, text.find(line)) << testing::PrintToString(std::wstring(line));
    // Each section once, everywhere-keys first.
    EXPECT_LT(text.find(L"\r\nEverywhere\r\n"), text.find(L"\r\nTimeline\r\n"));
    // The first and the last occurrence are at the same place, so the heading appears once.
    EXPECT_EQ(text.find(L"\r\nTimeline\r\n"), text.rfind(L"\r\nTimeline\r\n"));
    // A key bound since shows the next time the topic opens, and one no longer bound is gone.
    tKEYLIST* global = KeyMap_GetContextList(KEYCTX_GLOBAL);
    ASSERT_NE(nullptr, global);
    KeyMap_Insert(global, {VK_F12, 0, KBF_CTRL | KBF_SHIFT | KBF_NOPERSIST, ID_HELP_KEYBOARD});
    // Removes every Save binding of the global list, not just the first, so no key is left there
    // to list the command.
    global->items.erase(std::remove_if(global->items.begin(), global->items.end(),
                                       [](const tKEYBINDING& b) { return b.command == ID_FILE_SAVE; }),
                        global->items.end());
    text = keyboardText();
    // The key map is shared by the whole program. The defaults are loaded again as soon as the
    // text is taken, so the changed keys do not reach later tests.
    KeyMap_LoadDefaults();
    EXPECT_NE(std::wstring::npos, text.find(L"\r\nCtrl+Shift+F12\tHelp > Keyboard"));
    EXPECT_EQ(std::wstring::npos, text.find(L"\tFile > Save\r\n"));
}

} // namespace
