// The Event Properties sheet over the main timeline: what the user sets on the event page reaches
// the event when the sheet is accepted, as one undo step; a cancelled sheet changes nothing.
#include "../frame/timeline_tools_fixture.h"

#include <commctrl.h>
#include <math.h>

#include <functional>
#include <string>

#include "../media/video_fixtures.h"
#include "../thread_dialog.h"
#include "mediapool/event_props.h"
#include "nktime.h"
#include "resources/command_ids.h"
#include "resources/event_props_res.h"

namespace {

// What the driver does once the sheet shows: set the page's controls, then press the button.
struct tSHEETACT {
    // Runs on the page that shows first, before the button is pressed. It may be left empty, in
    // which case the sheet is only closed.
    std::function<void(HWND page)> edit;
    int button = IDOK;
    // Set only once a sheet was found, so a test can tell an edit that had no effect from one that
    // never ran.
    bool acted = false;
    int pages = 0;
} s_Sheet;

// A timer of the thread with no window of its own, so the sheet's own message loop calls it while
// the test is still inside the call that opened the sheet. Until the sheet is found it returns and
// the next tick, 50 ms later, tries again.
void CALLBACK DriveSheet(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND sheet = testdlg::FindThreadDialog(L"Properties");
    if (!sheet)
        return;
    // Stopped before anything is touched: the edit or the button may let messages through, and
    // another tick would then edit the page a second time.
    KillTimer(nullptr, id);
    s_Sheet.acted = true;
    HWND page = PropSheet_GetCurrentPageHwnd(sheet);
    s_Sheet.pages = static_cast<int>(SendMessageW(PropSheet_GetTabControl(sheet), TCM_GETITEMCOUNT, 0, 0));
    if (s_Sheet.edit)
        s_Sheet.edit(page);
    PropSheet_PressButton(sheet, s_Sheet.button == IDOK ? PSBTN_OK : PSBTN_CANCEL);
}

// Text set by program leaves an edit control's modify flag clear, while typing sets it. The flag
// is raised by hand so that the page sees a value the user changed.
void SetText(HWND page, int id, const std::wstring& text)
{
    SetDlgItemTextW(page, id, text.c_str());
    SendDlgItemMessageW(page, id, EM_SETMODIFY, TRUE, 0);
}

// CB_SETCURSEL sends no CBN_SELCHANGE to the parent, so the page is notified here as it would be
// after a real choice. In these tests index 0 is the choice without stretching and index 1 the one
// that takes a new length.
void ChooseMethod(HWND page, int index)
{
    SendDlgItemMessageW(page, IDC_EP_METHOD, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_EP_METHOD, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(page, IDC_EP_METHOD)));
}

std::wstring Text(HWND page, int id)
{
    wchar_t text[128] = L"";
    GetDlgItemTextW(page, id, text, 128);
    return text;
}

class EventProperties : public TimelineTools {
protected:
    // Arms the timer, opens the sheet and returns its result after DriveSheet has closed it. The
    // edit may capture the test's locals by reference, because it runs only before this returns.
    NKRESULT Run(tEVENT* event, std::function<void(HWND)> edit, int button = IDOK)
    {
        s_Sheet = {};
        s_Sheet.edit = std::move(edit);
        s_Sheet.button = button;
        const UINT_PTR timer = SetTimer(nullptr, 0, 50, DriveSheet);
        const NKRESULT hr = EventProperties_Show(frame_, event);
        // If the sheet never opened the timer is still running, and would later call an edit whose
        // captured locals are gone.
        KillTimer(nullptr, timer);
        Flush();
        return hr;
    }

    // The length as the page shows it, in the project's time format.
    std::wstring TimeText(int64_t t)
    {
        wchar_t text[64] = L"";
        NkNanoTimeToTextEx(text, &project_->timeFormat, t, NKTIME_DURATION);
        return text;
    }
    // The time the page reads back from that text (the format may round to its frames).
    int64_t Shown(int64_t t)
    {
        // Stays 0 if the text can't be read, and the expectation then reports it.
        int64_t back = 0;
        EXPECT_GE(NkTextToNanoTimeTokenEx(TimeText(t).c_str(), &project_->timeFormat, 0, NKTIME_DURATION, &back,
                                          nullptr), 0);
        return back;
    }
};

TEST_F(EventProperties, SwitchesTakeNameAndAHalvedLengthReachTheEventAsOneUndoStep)
{
    const uint32_t before = UndoCount();
    std::wstring method;
    ASSERT_EQ(NK_S_OK, Run(a_, [&](HWND page) {
        method = Text(page, IDC_EP_METHOD);
        CheckDlgButton(page, IDC_EP_MUTE, BST_CHECKED);
        CheckDlgButton(page, IDC_EP_LOOP, BST_CHECKED);
        SetDlgItemTextW(page, IDC_EP_TAKENAME, L"Verse take");
        ChooseMethod(page, 1);
        CheckDlgButton(page, IDC_EP_LOCKSTRETCH, BST_CHECKED);
        // CheckDlgButton changes the box without a BN_CLICKED, so the page is told of this one
        // separately.
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_EP_LOCKSTRETCH, BN_CLICKED), 0);
        SetText(page, IDC_EP_NEWVALUE, TimeText(2 * kSecond));
    }));
    ASSERT_TRUE(s_Sheet.acted);
    EXPECT_EQ(2, s_Sheet.pages) << "the event page, then its media's";
    EXPECT_EQ(L"None", method) << "rate 1 and no pitch show no method";
    EXPECT_TRUE(a_->dwFlags & EVF_MUTE);
    EXPECT_TRUE(a_->dwFlags & EVF_LOOP);
    ASSERT_NE(nullptr, a_->pActiveTake);
    EXPECT_STREQ(L"Verse take", a_->pActiveTake->pszName);
    // The expected values start from the length the page can read back, not from 2 s exactly,
    // since the text may have been rounded to a frame.
    const int64_t half = Shown(2 * kSecond);
    // The event is 4 s long at rate 1, so a new length of 2 s gives rate 4 / 2 = 2, and 12 *
    // log2(2) = 12 semitones.
    EXPECT_DOUBLE_EQ(4.0 * kSecond / static_cast<double>(half), a_->dRate);
    EXPECT_NEAR(half, a_->nLength, 1);
    EXPECT_NEAR(12.0, 12.0 * log2(a_->dRate), 0.5) << "locked: an octave";
    EXPECT_TRUE(a_->props.pAudio->dwAudioFlags & EVAUDIO_LOCKPITCH);
    EXPECT_EQ(before + 1, UndoCount()) << "one step";

    ASSERT_EQ(NK_S_OK, Undo());
    // Looked up in the track again, so that the checks don't depend on a_ still being the track's
    // event after the undo.
    tEVENT* restored = Track_GetEvent(upper_, 0);
    EXPECT_FALSE(restored->dwFlags & EVF_MUTE);
    EXPECT_DOUBLE_EQ(1.0, restored->dRate);
    EXPECT_EQ(4 * kSecond, restored->nLength);
}

TEST_F(EventProperties, ANewLengthBeyondFourTimesIsLimitedAndNoneRestoresTheOriginal)
{
    ASSERT_EQ(NK_S_OK, Run(a_, [&](HWND page) {
        ChooseMethod(page, 1);
        // 40 s from 4 s would need rate 0.1. The rate stops at 0.25, which makes the length 4 /
        // 0.25 = 16 s.
        SetText(page, IDC_EP_NEWVALUE, TimeText(40 * kSecond));
    }));
    EXPECT_DOUBLE_EQ(0.25, a_->dRate);
    EXPECT_EQ(16 * kSecond, a_->nLength) << "four times the original";

    std::wstring original;
    ASSERT_EQ(NK_S_OK, Run(a_, [&](HWND page) {
        // Read while the event is still stretched: 16 s at rate 0.25 must show as the original 4
        // s.
        original = Text(page, IDC_EP_ORIGINAL);
        ChooseMethod(page, 0);
    }));
    EXPECT_EQ(TimeText(4 * kSecond), original);
    EXPECT_DOUBLE_EQ(1.0, a_->dRate);
    EXPECT_EQ(4 * kSecond, a_->nLength) << "back to the original length";
}

TEST_F(EventProperties, ACancelledSheetChangesNothingAndTheUnnamedTakeStaysUnnamed)
{
    const uint32_t before = UndoCount();
    ASSERT_EQ(NK_S_OK, Run(b_, [&](HWND page) {
        CheckDlgButton(page, IDC_EP_MUTE, BST_CHECKED);
        ChooseMethod(page, 1);
        SetText(page, IDC_EP_NEWVALUE, TimeText(kSecond));
    }, IDCANCEL));
    EXPECT_FALSE(b_->dwFlags & EVF_MUTE);
    EXPECT_DOUBLE_EQ(1.0, b_->dRate);
    EXPECT_EQ(before, UndoCount()) << "nothing to undo";

    std::wstring shown;
    // Accepted with OK and no edit, so the placeholder shown for a missing name must not be stored
    // as the name.
    ASSERT_EQ(NK_S_OK, Run(b_, [&](HWND page) { shown = Text(page, IDC_EP_TAKENAME); }));
    EXPECT_EQ(L"<Unnamed Take>", shown);
    ASSERT_NE(nullptr, b_->pActiveTake);
    EXPECT_TRUE(!b_->pActiveTake->pszName || !b_->pActiveTake->pszName[0]);
}

TEST_F(EventProperties, TheTimelineCommandOpensItForTheEventAndBadCallsAreRefused)
{
    EXPECT_EQ(static_cast<NKRESULT>(0x80070057), EventProperties_Show(frame_, nullptr));
    // The Edit menu's command for the selected event.
    TrackView_DeselectAllEvents(View());
    TrackView_SelectEvent(View(), a_);
    TrackView_CommitEventSelection(View());
    // Run isn't used here because the command, not a direct call, opens the sheet. The reset
    // leaves the button at OK.
    s_Sheet = {};
    s_Sheet.edit = [](HWND page) { CheckDlgButton(page, IDC_EP_LOCK, BST_CHECKED); };
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, DriveSheet);
    TrackView_ForwardCommand(ID_EDIT_EVENT_PROPERTIES, nullptr);
    KillTimer(nullptr, timer);
    Flush();
    EXPECT_TRUE(s_Sheet.acted);
    EXPECT_TRUE(a_->dwFlags & EVF_LOCK);
}

TEST_F(EventProperties, AVideoEventsRateIsLimitedAndTheUndersampleRateShowsInFramesPerSecond)
{
    const std::wstring path = dir_.Path(L"clip.avi");
    fixtures::AviSpec spec;
    // 50 frames at the default 25 per second last 2 s, the same as the event and its take.
    spec.frames = 50;
    fixtures::WriteAvi(path, spec);
    tMEDIA* media = nullptr;
    ASSERT_TRUE(NK_SUCCEEDED(MediaPool_FindOrOpen(&project_->mediaPool, path.c_str(), &media, 0, nullptr)));
    tTRACK* video = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&video, project_, TRACKTYPE_VIDEO, 0, L"Video"));
    tEVENT* event = nullptr;
    ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&event, project_, video, 0, 2 * kSecond));
    tTAKE source = {};
    source.nLength = 2 * kSecond;
    ASSERT_EQ(NK_S_OK, Event_AddTake(project_, event, media, &source, 0, 1, 1));
    Flush();

    std::wstring fps;
    ASSERT_EQ(NK_S_OK, Run(event, [&](HWND page) {
        CheckDlgButton(page, IDC_EP_KEEPASPECT, BST_CHECKED);
        SetDlgItemTextW(page, IDC_EP_RATE, L"0.1");
        SetDlgItemTextW(page, IDC_EP_UNDERSAMPLE, L"0.5");
        // Setting the text moves no focus, so the page is told that the box lost it. The frame
        // rate is read right after: 25 * 0.5 = 12.5.
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_EP_UNDERSAMPLE, EN_KILLFOCUS), 0);
        fps = Text(page, IDC_EP_FPS);
    }));
    ASSERT_TRUE(s_Sheet.acted);
    EXPECT_EQ(L"12.500 fps", fps) << "25 fps undersampled by half";
    EXPECT_DOUBLE_EQ(0.25, event->dRate) << "0.1 is below the lowest rate";
    EXPECT_DOUBLE_EQ(0.5, event->props.pVideo->dUndersample);
    EXPECT_TRUE(event->props.pVideo->dwSwitches & EVVIDEO_KEEPASPECT);
    // Stretching as for audio would have made it 2 / 0.25 = 8 s.
    EXPECT_EQ(2 * kSecond, event->nLength) << "a video rate leaves the length";
}

} // namespace
