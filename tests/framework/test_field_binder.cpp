// Dialog field binders: a record shown in a dialog's controls and typed, clicked, spun and dragged
// back, every field kind, with out-of-range and unreadable input normalised.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <vector>
#include <string>

#include "dialog_template.h"
#include "framework/field_binder.h"
#include "nkprintf.h"
#include "nkspinner.h"
#include "nktime.h"

namespace {

// Builds a real dialog from an in-memory template, ties five fields to its controls and drives
// them with window messages. Load copies a record into the fields and on to the controls; Proc
// then passes each dialog message to the field set and records what was handled in results. Type
// and Codes read results back, so tests clear it just before the action they measure. The tests
// compare three things: the stored values, the text or position the controls show, and the order
// of reported codes. The last test drives a spinner window with no dialog at all.
enum : WORD {
    kGainEdit = 101, kGainSpin = 102,
    kPanEdit = 103, kPanBar = 104,
    kMuteCheck = 105,
    kNameEdit = 106,
    kStartEdit = 107,
    kOtherEdit = 120,  // somewhere for the focus to go
};

// The record the dialog edits.
struct tCHANNEL {
    double gain;      // dB, -60..12, shown with one decimal
    double pan;       // -100..100, whole numbers
    int32_t mute;
    std::wstring name;
    int64_t start;    // 100-ns units, 0..60 s
};

// Ten frames a second makes one frame 0.1 s, or 1,000,000 units of 100 ns. A typed "25" therefore
// means 25 frames and is stored as 25000000.
tTIMEFORMAT Frames10()
{
    tTIMEFORMAT f = {};
    f.nKind = TIMEFMT_FRAMES;
    f.dFrameRate = 10.0;
    f.nSampleRate = 44100;
    f.dTempo = 120.0;
    f.nTimeSignature = 0x40004;
    return f;
}

// Expected times go through the formatter with the same format the start field uses, so the tests
// depend on the value and not on a text layout written out by hand.
std::wstring TimeText(int64_t t)
{
    tTIMEFORMAT f = Frames10();
    wchar_t text[NKTIME_MAXCHARS];
    NkNanoTimeToTextN(text, NKTIME_MAXCHARS, &f, t, 0);
    return text;
}

// The -1 is no field's report but a mark for a code that was not filled in; Type also returns -1
// when nothing was reported.
struct tRESULT {
    int32_t code = -1;
    CNkFieldBinder* field = nullptr;
};

class BinderTest : public testing::Test {
protected:
    HWND dialog = nullptr;
    // Stays null until the dialog exists, which Proc relies on. SetUp hands the fields below to
    // the set, and TearDown deletes the set alone, not the fields one by one.
    CNkFieldSet* set = nullptr;
    CNkNumberField* gain = nullptr;
    CNkTrackbarField* pan = nullptr;
    CNkCheckField* mute = nullptr;
    CNkTextField* name = nullptr;
    CNkTimeField* start = nullptr;
    std::vector<tRESULT> results;

    static INT_PTR CALLBACK Proc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        if (msg == WM_INITDIALOG) {
            // The fixture arrives as the last argument of the create call. Keeping it in DWLP_USER
            // lets this static procedure find its fixture on later messages.
            SetWindowLongPtrW(wnd, DWLP_USER, lParam);
            return TRUE;
        }
        auto* self = reinterpret_cast<BinderTest*>(GetWindowLongPtrW(wnd, DWLP_USER));
        // Messages come in before WM_INITDIALOG, when the stored pointer is still 0, and during
        // creation, when the set is not built yet. Both must be turned away here.
        if (!self || !self->set)
            return FALSE;
        tRESULT r;
        // Only messages the set says it handled are recorded, so an empty results means that no
        // field reacted.
        if (CNkFieldSet_OnMessage(self->set, wnd, msg, wParam, lParam, &r.code, &r.field)) {
            self->results.push_back(r);
            return TRUE;
        }
        return FALSE;
    }

    void SetUp() override
    {
        // The class has to be registered before the template names it, as a dialog with an unknown
        // control class cannot be created.
        ASSERT_EQ(0, NkSpinner_RegisterClass());
        CTemplateBuilder t(WS_POPUP | WS_VISIBLE | WS_CAPTION, 220, 120);
        t.Item(L"Edit", kGainEdit, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 4, 4, 60, 12, L"");
        t.Item(NKSPINNER_CLASS, kGainSpin, 0, 66, 4, 10, 12, L"");
        t.Item(L"Edit", kPanEdit, WS_TABSTOP | WS_BORDER, 4, 20, 60, 12, L"");
        t.Item(TRACKBAR_CLASSW, kPanBar, WS_TABSTOP, 66, 20, 100, 14, L"");
        t.Item(L"Button", kMuteCheck, WS_TABSTOP | BS_AUTOCHECKBOX, 4, 38, 60, 10, L"Mute");
        t.Item(L"Edit", kNameEdit, WS_TABSTOP | WS_BORDER, 4, 52, 100, 12, L"");
        t.Item(L"Edit", kStartEdit, WS_TABSTOP | WS_BORDER, 4, 68, 100, 12, L"");
        t.Item(L"Edit", kOtherEdit, WS_TABSTOP | WS_BORDER, 4, 84, 100, 12, L"");
        dialog = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), t.Get(), nullptr, Proc,
                                            reinterpret_cast<LPARAM>(this));
        ASSERT_NE(nullptr, dialog);

        set = new CNkFieldSet;
        gain = new CNkNumberField(kGainEdit, kGainSpin);
        gain->m_dMin = -60;
        gain->m_dMax = 12;
        gain->m_dDefault = 0;
        // The spinner counts in whole numbers, so the scale turns a gain into a position: -6.5
        // becomes -65, and the range -60..12 becomes -600..120.
        gain->m_dScale = 10;
        // Typed gains are rounded to this step: 3.26 is stored as 3.3.
        gain->m_dResolution = 0.1;
        // One arrow click, arrow key or drag step moves by the small step; Page Down moves by the
        // large one.
        gain->m_dSmallStep = 0.5;
        gain->m_dLargeStep = 3;
        gain->m_strFormat = L"%.1f";
        pan = new CNkTrackbarField(kPanEdit, kPanBar);
        pan->m_dMin = -100;
        pan->m_dMax = 100;
        pan->m_dScale = 1;
        pan->m_dResolution = 1;
        pan->m_dSmallStep = 1;
        pan->m_dLargeStep = 10;
        pan->m_strFormat = L"%.0f";
        mute = new CNkCheckField(kMuteCheck);
        name = new CNkTextField(kNameEdit);
        name->m_nMaxLength = 16;
        name->m_bTrim = 1;
        start = new CNkTimeField(kStartEdit);
        start->m_Format = Frames10();
        start->m_nMin = 0;
        // 60 s in 100-ns units, which is 600 frames in the format set above.
        start->m_nMax = 600000000;
        // Added out of id order: the set keeps them sorted.
        for (CNkFieldBinder* f : {static_cast<CNkFieldBinder*>(start), static_cast<CNkFieldBinder*>(gain),
                                  static_cast<CNkFieldBinder*>(name), static_cast<CNkFieldBinder*>(pan),
                                  static_cast<CNkFieldBinder*>(mute)})
            ASSERT_EQ(NK_S_OK, CNkFieldSet_Add(set, f));
        Pump();
    }
    void TearDown() override
    {
        // Destroying the window still sends messages through Proc, which uses the set, so the
        // dialog must go before the set is deleted.
        DestroyWindow(dialog);
        delete set;
        Pump();
    }
    static void Pump()
    {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&m);
    }

    // Changes the fields first and the controls last: nothing is visible in the dialog until the
    // closing ToControls call.
    void Load(const tCHANNEL& c)
    {
        CNkNumberField_SetValue(gain, c.gain);
        CNkNumberField_SetValue(pan, c.pan);
        mute->m_bValue = c.mute;
        name->m_strValue = c.name.c_str();
        start->m_nValue = c.start;
        CNkFieldSet_ToControls(set, dialog, TRUE);
    }
    // Reads what the fields hold, not what the controls show. Text that has not been committed or
    // read with FromControls does not appear here.
    tCHANNEL Store() const
    {
        return {gain->m_dValue, pan->m_dValue, mute->m_bValue, name->m_strValue.c_str(), start->m_nValue};
    }
    std::wstring Text(int id) const
    {
        wchar_t t[300] = L"";
        GetDlgItemTextW(dialog, id, t, 300);
        return t;
    }
    // Types into an edit box and leaves it: the real EN_KILLFOCUS reaches the dialog.
    int32_t Type(int id, const wchar_t* text)
    {
        // The box needs the focus first, or moving to the other edit would raise no EN_KILLFOCUS
        // for it.
        SetFocus(GetDlgItem(dialog, id));
        SetDlgItemTextW(dialog, id, text);
        // Setting the text raises change notifications of its own. Clearing after it leaves only
        // what the loss of focus causes.
        results.clear();
        SetFocus(GetDlgItem(dialog, kOtherEdit));
        Pump();
        // Searches from the end, so the field's last report counts if it made several. Reports of
        // other fields are skipped.
        for (auto it = results.rbegin(); it != results.rend(); ++it)
            if (it->field && it->field->OwnsControl(id))
                return it->code;
        return -1;
    }
    HWND Item(int id) const { return GetDlgItem(dialog, id); }
    // What one field reported, in order.
    std::vector<int32_t> Codes(const CNkFieldBinder* field) const
    {
        std::vector<int32_t> codes;
        for (const tRESULT& x : results)
            if (x.field == field)
                codes.push_back(x.code);
        return codes;
    }
    static int Count(const std::vector<int32_t>& codes, int32_t code)
    {
        return static_cast<int>(std::count(codes.begin(), codes.end(), code));
    }
};

TEST_F(BinderTest, ARecordGoesToTheControlsAndComesBackUnchanged)
{
    // 45000000 is exactly 45 frames, and -6.5 has one decimal, so the shown text loses nothing and
    // the trip back can be exact.
    const tCHANNEL c = {-6.5, 25, 1, L"Lead vocal", 45000000};
    Load(c);
    EXPECT_EQ(L"-6.5", Text(kGainEdit));
    EXPECT_EQ(-65, SendMessageW(Item(kGainSpin), NKSPIN_GETPOS, 0, 0));
    EXPECT_EQ(-600, SendMessageW(Item(kGainSpin), NKSPIN_GETMIN, 0, 0));
    EXPECT_EQ(120, SendMessageW(Item(kGainSpin), NKSPIN_GETMAX, 0, 0));
    EXPECT_EQ(reinterpret_cast<LRESULT>(Item(kGainEdit)), SendMessageW(Item(kGainSpin), NKSPIN_GETBUDDY, 0, 0));
    EXPECT_EQ(L"25", Text(kPanEdit));
    EXPECT_EQ(25, SendMessageW(Item(kPanBar), TBM_GETPOS, 0, 0));
    EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(dialog, kMuteCheck));
    EXPECT_EQ(L"Lead vocal", Text(kNameEdit));
    EXPECT_EQ(TimeText(45000000), Text(kStartEdit));
    EXPECT_EQ(16, SendMessageW(Item(kNameEdit), EM_GETLIMITTEXT, 0, 0));

    // Reading the untouched controls changes nothing.
    EXPECT_FALSE(CNkFieldSet_FromControls(set, dialog));
    const tCHANNEL back = Store();
    // Compared exactly, not within a tolerance: reading an untouched control must not shift the
    // stored value even slightly.
    EXPECT_EQ(c.gain, back.gain);
    EXPECT_EQ(c.pan, back.pan);
    EXPECT_EQ(c.mute, back.mute);
    EXPECT_EQ(c.name, back.name);
    EXPECT_EQ(c.start, back.start);
}

TEST_F(BinderTest, TypedValuesAreStoredNormalisedOrRefused)
{
    // The rows run in order on one dialog and build on each other. "3.30" is unchanged because
    // 3.26 was stored as 3.3, "loud" brings back the -60.0 of the row before, and "+5" adds 5
    // frames to 25 to give 30. Moving a row changes what the next ones must expect.
    struct tCASE {
        const char* what;
        int id;
        const wchar_t* typed;
        int32_t result;          // what the field reports when the edit box loses the focus
        std::wstring shown;      // the edit box afterwards
    } cases[] = {
        {"a number", kGainEdit, L"3.26", NKFIELD_COMMITTED, L"3.3"},
        {"the same number written otherwise", kGainEdit, L"3.30", NKFIELD_UNCHANGED, L"3.3"},
        {"above the maximum: held at it", kGainEdit, L"40", NKFIELD_COMMITTED, L"12.0"},
        {"below the minimum: held at it", kGainEdit, L"-99", NKFIELD_COMMITTED, L"-60.0"},
        {"no number: the old value comes back", kGainEdit, L"loud", NKFIELD_UNCHANGED, L"-60.0"},
        {"pan typed", kPanEdit, L"-30", NKFIELD_COMMITTED, L"-30"},
        {"pan beyond its end", kPanEdit, L"150", NKFIELD_COMMITTED, L"100"},
        {"a name", kNameEdit, L"  Bass  ", NKFIELD_COMMITTED, L"Bass"},
        {"a time", kStartEdit, L"25", NKFIELD_COMMITTED, TimeText(25000000)},
        {"a relative time", kStartEdit, L"+5", NKFIELD_COMMITTED, TimeText(30000000)},
        {"a time past the end: held at it", kStartEdit, L"9999", NKFIELD_COMMITTED, TimeText(600000000)},
        {"no time: the old one comes back", kStartEdit, L"soon", NKFIELD_UNCHANGED, TimeText(600000000)},
    };
    Load({0, 0, 0, L"", 0});
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.result, Type(c.id, c.typed));
        EXPECT_EQ(c.shown, Text(c.id));
    }
    // Each field now holds the result of its last row; mute was not typed into and keeps its
    // loaded 0.
    const tCHANNEL r = Store();
    EXPECT_DOUBLE_EQ(-60.0, r.gain);
    EXPECT_DOUBLE_EQ(100.0, r.pan);
    EXPECT_EQ(L"Bass", r.name);
    EXPECT_EQ(600000000, r.start);
    EXPECT_EQ(0, r.mute);
    // The trackbar follows a typed pan.
    EXPECT_EQ(100, SendMessageW(Item(kPanBar), TBM_GETPOS, 0, 0));
}

TEST_F(BinderTest, AMixedFieldShowsNothingUntilAValueIsTyped)
{
    Load({2.0, 0, 0, L"x", 0});
    // The flag is set after Load has already shown real values, so the empty boxes below prove
    // that ToControls clears them.
    for (CNkFieldBinder* f : {static_cast<CNkFieldBinder*>(gain), static_cast<CNkFieldBinder*>(mute),
                              static_cast<CNkFieldBinder*>(name)})
        f->m_dwState |= NKFIELD_MIXED;
    CNkFieldSet_ToControls(set, dialog, FALSE);
    EXPECT_EQ(L"", Text(kGainEdit));
    EXPECT_EQ(L"", Text(kNameEdit));
    EXPECT_EQ(BST_INDETERMINATE, IsDlgButtonChecked(dialog, kMuteCheck));
    // The spinner shows the default while mixed.
    EXPECT_EQ(0, SendMessageW(Item(kGainSpin), NKSPIN_GETPOS, 0, 0));

    // Leaving it empty keeps it mixed; typing the value it had still stores it.
    EXPECT_EQ(NKFIELD_UNCHANGED, Type(kGainEdit, L""));
    EXPECT_TRUE(gain->m_dwState & NKFIELD_MIXED);
    EXPECT_EQ(NKFIELD_COMMITTED, Type(kGainEdit, L"2"));
    EXPECT_FALSE(gain->m_dwState & NKFIELD_MIXED);
    EXPECT_EQ(L"2.0", Text(kGainEdit));

    // A click on the indeterminate box decides it, and it becomes a two-state box again.
    results.clear();
    SendMessageW(Item(kMuteCheck), BM_CLICK, 0, 0);
    Pump();
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(NKFIELD_COMMITTED, results.back().code);
    EXPECT_FALSE(mute->m_dwState & NKFIELD_MIXED);
    // Which way the first click decides is left open. The test only requires that the second click
    // gives the opposite.
    const int32_t decided = mute->m_bValue;
    SendMessageW(Item(kMuteCheck), BM_CLICK, 0, 0);
    Pump();
    EXPECT_EQ(!decided, mute->m_bValue);
    EXPECT_NE(BST_INDETERMINATE, IsDlgButtonChecked(dialog, kMuteCheck));
}

TEST_F(BinderTest, TheSpinnerStepsLiveAndCommitsOnceWhenReleased)
{
    Load({0, 0, 0, L"", 0});
    HWND spin = Item(kGainSpin);
    RECT r;
    GetClientRect(spin, &r);
    // A press near the top edge steps up and one near the bottom edge steps down. The points are
    // in the spinner's client coordinates, as mouse messages expect.
    const LPARAM upper = MAKELPARAM(r.right / 2, 1);
    const LPARAM lower = MAKELPARAM(r.right / 2, r.bottom - 2);

    results.clear();
    // Sent rather than posted, so the spinner has handled each message and the field has reported
    // before the next line runs.
    SendMessageW(spin, WM_LBUTTONDOWN, MK_LBUTTON, upper);
    SendMessageW(spin, WM_LBUTTONUP, 0, upper);
    const std::vector<int32_t> codes = Codes(gain);
    // Begin (nothing typed), one step up (live), the end (committed).
    EXPECT_EQ((std::vector<int32_t>{NKFIELD_UNCHANGED, NKFIELD_LIVE, NKFIELD_COMMITTED}), codes);
    EXPECT_DOUBLE_EQ(0.5, gain->m_dValue);
    EXPECT_EQ(L"0.5", Text(kGainEdit));

    // A drag down: a step per few pixels, each live, one commit at the release.
    results.clear();
    SendMessageW(spin, WM_LBUTTONDOWN, MK_LBUTTON, lower);
    // Moves one pixel at a time, 12 in all, ending below the window. That makes three steps beyond
    // the one from the press.
    for (int dy = 1; dy <= 12; ++dy)
        SendMessageW(spin, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(r.right / 2, r.bottom - 2 + dy));
    SendMessageW(spin, WM_LBUTTONUP, 0, lower);
    EXPECT_EQ(4, Count(Codes(gain), NKFIELD_LIVE)) << "the press's own step and three drag steps";
    EXPECT_EQ(1, Count(Codes(gain), NKFIELD_COMMITTED));
    // Four steps of 0.5 down from 0.5: 0.5 - 2.0 = -1.5.
    EXPECT_DOUBLE_EQ(-1.5, gain->m_dValue);

    // A typed value takes part in the next spin; steps beyond the end are held there.
    SetDlgItemTextW(dialog, kGainEdit, L"11.8");
    results.clear();
    SendMessageW(spin, WM_LBUTTONDOWN, MK_LBUTTON, upper);
    SendMessageW(spin, WM_LBUTTONUP, 0, upper);
    // 11.8 + 0.5 would be 12.3, so the value is held at the maximum.
    EXPECT_DOUBLE_EQ(12.0, gain->m_dValue);
    SendMessageW(spin, WM_LBUTTONDOWN, MK_LBUTTON, upper);
    // Cleared between press and release, so only the report of the release is left to compare.
    results.clear();
    SendMessageW(spin, WM_LBUTTONUP, 0, upper);
    EXPECT_EQ(std::vector<int32_t>{NKFIELD_UNCHANGED}, Codes(gain)) << "a spin that changed nothing commits nothing";

    // The buddy's arrow keys spin too.
    SetFocus(Item(kGainEdit));
    // Down takes the small step, 12.0 - 0.5 = 11.5; Page Down then takes the large one, 11.5 - 3 =
    // 8.5.
    SendMessageW(Item(kGainEdit), WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_DOUBLE_EQ(11.5, gain->m_dValue);
    SendMessageW(Item(kGainEdit), WM_KEYDOWN, VK_NEXT, 0);
    EXPECT_DOUBLE_EQ(8.5, gain->m_dValue);
}

TEST_F(BinderTest, TheTrackbarIsLiveWhileDraggedAndCommitsAtTheEnd)
{
    Load({0, 0, 0, L"", 0});
    HWND bar = Item(kPanBar);
    EXPECT_EQ(-100, SendMessageW(bar, TBM_GETRANGEMIN, 0, 0));
    EXPECT_EQ(100, SendMessageW(bar, TBM_GETRANGEMAX, 0, 0));
    SetFocus(bar);
    results.clear();
    // The key press moves the thumb and gives the live report; the key release ends the tracking
    // and gives the commit. Without the WM_KEYUP there would be no commit.
    SendMessageW(bar, WM_KEYDOWN, VK_RIGHT, 0);
    SendMessageW(bar, WM_KEYUP, VK_RIGHT, 0);
    Pump();
    EXPECT_EQ((std::vector<int32_t>{NKFIELD_LIVE, NKFIELD_COMMITTED}), Codes(pan));
    // The direction and size of the step are left open. What matters is that the value moved and
    // that the edit box shows that same value.
    EXPECT_NE(0.0, pan->m_dValue);
    wchar_t expect[16];
    NkPrintFN(expect, 16, L"%.0f", pan->m_dValue);
    EXPECT_EQ(expect, Text(kPanEdit));
}

TEST_F(BinderTest, TypingIntoATextFieldIsLiveAndLeavingItCommits)
{
    Load({0, 0, 0, L"Old", 0});
    SetFocus(Item(kNameEdit));
    results.clear();
    // Selects the whole text so that the first character replaces "Old" instead of being added to
    // it.
    SendMessageW(Item(kNameEdit), EM_SETSEL, 0, -1);
    SendMessageW(Item(kNameEdit), WM_CHAR, L'N', 0);
    SendMessageW(Item(kNameEdit), WM_CHAR, L'e', 0);
    SendMessageW(Item(kNameEdit), WM_CHAR, L'w', 0);
    EXPECT_EQ((std::vector<int32_t>{NKFIELD_LIVE, NKFIELD_LIVE, NKFIELD_LIVE}), Codes(name));
    EXPECT_EQ(L"New", std::wstring(name->m_strValue.c_str()));
    results.clear();
    // The field already holds "New" from the live reports, yet leaving the box must still report
    // one commit.
    SetFocus(Item(kOtherEdit));
    EXPECT_EQ(std::vector<int32_t>{NKFIELD_COMMITTED}, Codes(name));
    // Setting the value from the record is no typing.
    results.clear();
    // ToControls rewrites the edit box, which raises the same change notification as typing. The
    // field must not report it as live.
    name->m_strValue = L"From record";
    CNkFieldSet_ToControls(set, dialog, FALSE);
    EXPECT_TRUE(results.empty());
}

TEST_F(BinderTest, ABinderWithoutAControlDoesNothing)
{
    CNkNumberField none(0, 0);
    none.m_dValue = 5;
    // Starts at a value that is none of the expected codes, so the check below proves that
    // OnMessage writes the result even when it returns false.
    int32_t result = 7;
    EXPECT_FALSE(none.OwnsControl(0));
    // The message carries control id 0, the same number as the binder's empty ids. A plain
    // comparison of ids would wrongly accept it.
    EXPECT_FALSE(none.OnMessage(dialog, WM_COMMAND, MAKEWPARAM(0, EN_KILLFOCUS), 0, &result));
    EXPECT_EQ(NKFIELD_UNCHANGED, result);
    EXPECT_FALSE(none.FromControls(dialog));
    none.ToControls(dialog, TRUE);
    EXPECT_EQ(5, none.m_dValue);
    // Counts the places for controls, edit box and spinner, even though both ids are 0.
    EXPECT_EQ(2, none.ControlCount());
}

TEST(SpinnerScroll, StepsAreHeldWithinTheRangeAndNeverWrap)
{
    ASSERT_EQ(0, NkSpinner_RegisterClass());
    HWND spin = CreateWindowExW(0, NKSPINNER_CLASS, L"", WS_POPUP, 0, 0, 10, 20, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(nullptr, spin);
    SendMessageW(spin, NKSPIN_SETMIN, 0, -10);
    SendMessageW(spin, NKSPIN_SETMAX, 0, 10);
    const LPARAM l = reinterpret_cast<LPARAM>(spin);
    // The small step is 1 and the page step 5 within -10..10. From 8 a page up would reach 13 and
    // is held at 10; the begin and end codes leave the position at 3.
    struct tCASE {
        int code;
        int32_t from, expect;
    } cases[] = {
        {SB_LINEUP, 0, 1},   {SB_LINEDOWN, 0, -1}, {SB_PAGEUP, 0, 5},    {SB_PAGEDOWN, 0, -5},
        {SB_PAGEUP, 8, 10},  {SB_PAGEDOWN, -8, -10}, {SB_TOP, 0, 10},   {SB_BOTTOM, 0, -10},
        {SB_ENDSCROLL, 3, 3}, {NKSPIN_SB_BEGIN, 3, 3},
    };
    for (const tCASE& c : cases)
        EXPECT_EQ(c.expect, Spinner_DefScrollProc(WM_VSCROLL, MAKEWPARAM(c.code, 0), l, 1, 5, c.from)) << c.code;
    // Without a spinner the 32-bit range holds, saturating.
    EXPECT_EQ(INT32_MAX, Spinner_DefScrollProc(WM_VSCROLL, SB_LINEUP, 0, 10, 10, INT32_MAX - 3));
    DestroyWindow(spin);
}

} // namespace
