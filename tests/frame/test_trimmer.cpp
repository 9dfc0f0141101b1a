// The Trimmer in a real frame: View > Trimmer docks it; a WAV or an AVI opened in it shows its rows
// on the timeline control's own drawing; a selection made with the mouse is played on the null
// device, added to the timeline at the cursor as one undo step and made a subclip; its markers go
// back into the WAV file; its history lists the media and brings back each one's view.
#include "frame_fixture.h"
#include "nkhelp.h"

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "../media/avi_fixtures.h"
#include "../media/media_fixtures.h"
#include "../media/video_fixtures.h"
#include "../thread_dialog.h"
#include "../window_shot.h"
#include "audio/audio_engine.h"
#include "editing/timeline_edits.h"
#include "editing/tools.h"
#include "framework/keymap.h"
#include "framework/mem.h"
#include "media/open_list.h"
#include "shell/keymap.h"
#include "shell/mainframe.h"
#include "shell/preferences.h"
#include "timeline/displaylist.h"
#include "timeline/time_boxes.h"
#include "timeline/window_hooks.h"
#include "include/event.h"
#include "include/marker.h"
#include "include/media.h"
#include "include/prefs.h"
#include "include/take.h"
#include "include/track.h"
#include "media/media.h"
#include "model/event.h"
#include "model/take.h"
#include "model/project.h"
#include "model/track.h"
#include "nkengine.h"
#include "timeline/inplace_edit.h"
#include "nklist.h"
#include "persist/undo_buffer.h"
#include "preview/preview.h"
#include "preview/trimmer.h"
#include "preview/trimmer_internal.h"
#include "resources/command_ids.h"
#include "resources/preview_res.h"
#include "shell/app_loop.h"
#include "shell/current_project.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "transport/transport.h"

namespace {

// Times here are 64-bit counts of 100 ns, ten million to a second. Fractions of a second are
// written so that integer division loses nothing: kSecond * 5 / 2 runs left to right, 50,000,000 /
// 2 = 25,000,000, which is 2.5 s.
constexpr int64_t kSecond = 10000000;
// Frames per second of the WAV files that the tests write. Cue points are given in these frames,
// not in 100 ns units: kRate / 4 is frame 11025, which reads back as kSecond / 4.
constexpr uint32_t kRate = 44100;

// Takes a fresh snapshot at each call. The struct is zeroed first, and TearDown relies on a null
// window meaning that no Trimmer is open. A copy kept in a local does not follow later changes, so
// the tests call this again after each step whose effect they check.
tTRIMMERSTATE State()
{
    tTRIMMERSTATE s = {};
    Trimmer_GetState(&s);
    return s;
}

// The event list stores pointers, hence the cast of pItems to tEVENT**. A null track, a missing
// list and an empty list all give null, so callers assert on the result before reading it. The
// event stays the track's own; nothing is copied.
const tEVENT* FirstEvent(const tTRACK* track)
{
    return track && track->pEvents && track->pEvents->nCount ? static_cast<tEVENT**>(track->pEvents->pItems)[0]
                                                              : nullptr;
}

// The subclip dialog's driver: once it shows, a name is typed and OK pressed.
struct tSUBCLIPACT {
    // Points at text owned by the test, which must live until the dialog has been driven; a string
    // literal does. The test fills both fields before it starts the timer, with acted false, so
    // that a true afterwards proves the dialog really appeared.
    const wchar_t* name;
    bool acted;
} s_Subclip;

// A timer callback without a window, so it is dispatched by whatever message loop is running while
// the test is still inside the command that opened the dialog. Until the dialog exists it returns
// and leaves the timer going, so the next tick tries again.
void CALLBACK DriveSubclip(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND dialog = testdlg::FindThreadDialog(L"Create Subclip");
    if (!dialog)
        return;
    // Stopped before the dialog is touched: the messages sent below could let another tick in,
    // which would type the name and press OK a second time.
    KillTimer(nullptr, id);
    s_Subclip.acted = true;
    SetDlgItemTextW(dialog, IDC_TRIMMER_SUBCLIPNAME, s_Subclip.name);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

// Gives each test a shown frame, default preferences and an empty project made the current one.
// The tests reach the Trimmer through the helpers below: OpenTrimmer first, then View() for the
// timeline control and Command() for the Trimmer's own commands. Checks on the project go through
// Flush, so that pending changes have been carried out.
class TrimmerTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // Shown without being activated, so a test run does not take the foreground from the user.
        // The window has to be visible for the tests that look up what lies under a screen point
        // or open a menu.
        ShowWindow(frame_, SW_SHOWNOACTIVATE);
        Pump();
        // Preferences are global to the process. Resetting them here keeps a value changed by one
        // test, such as the history's text form, from reaching the next.
        g_Prefs = g_DefaultPrefs;
        MediaPool_GetAppPool();
        project_ = Project_Create();
        ASSERT_NE(nullptr, project_);
        // The project that was current is remembered, since the frame goes on using it once this
        // fixture's project is gone.
        previous_ = App_SetCurrentProject(project_);
        Flush();
    }
    // Undoes SetUp from the inside out, and googletest runs it even after a fatal failure in the
    // test body. The preview ends first and the Trimmer closes while its project is still current;
    // then the former project becomes current again, with a flush so that the windows let go of
    // this one; last the project is destroyed.
    void TearDown() override
    {
        Transport_EndPreview(1);
        if (State().window)
            Trimmer_Show(frame_, 1);
        Flush();
        App_SetCurrentProject(previous_);
        Flush();
        Project_Destroy(project_);
        FrameTest::TearDown();
    }
    // Two steps in this order: the changes waiting in the application are delivered now instead of
    // at idle time, then the messages they caused are handled. Without it a test could read the
    // timeline before an edit has reached it.
    static void Flush()
    {
        App_FlushChangesForced();
        Pump();
    }
    // A ramp of the seconds at 44.1 kHz, with cue points when given.
    std::wstring Wav(const wchar_t* name, double seconds, std::vector<fixtures::WavSpec::Cue> cues = {})
    {
        // The frame count is the length times the rate, cut to a whole number: 2.0 s gives 88200
        // frames, exactly 2 * kSecond. Each cue is a frame position, a length in frames (0 for a
        // plain marker, more for a region) and a name. The file goes into the test's temporary
        // folder.
        fixtures::WavSpec spec;
        spec.rate = kRate;
        spec.frames = static_cast<uint32_t>(seconds * kRate);
        spec.cues = std::move(cues);
        const std::wstring path = dir_.Path(name);
        fixtures::WriteWav(path, spec);
        return path;
    }
    // View > Trimmer, as the menu sends it, and the window sized for the mouse.
    void OpenTrimmer()
    {
        // The menu command is a toggle: sent while the Trimmer is open, it closes it. So this
        // helper is for a closed Trimmer. Its ASSERTs return from the helper alone, which is why
        // the tests call it inside ASSERT_NO_FATAL_FAILURE.
        SendMessageW(frame_, WM_COMMAND, ID_VIEW_TRIMMER, 0);
        Pump();
        ASSERT_NE(nullptr, State().window);
        ASSERT_NE(nullptr, State().view);
        // A fixed size, whatever room docking left for the view, so that the drags and clicks have
        // a track area wide and high enough to work in.
        SetWindowPos(State().view, nullptr, 0, 30, 640, 260, SWP_NOZORDER | SWP_NOACTIVATE);
        Pump();
    }
    // Looked up at each call and not kept, because the control lives no longer than the Trimmer
    // window: once that is closed the result is null.
    tTRACKVIEW* View()
    {
        return Trimmer_GetTrackView();
    }
    // A drag across the track area from one time to another, at a height of the rows.
    void DragSelect(int64_t from, int64_t to)
    {
        // Turns the times into pixels of the view and sends press, two moves and release with
        // Shift held throughout. The messages are sent, not posted, so each is handled before the
        // next. The ends fall on whole pixels: callers must allow a pixel's worth of time at each
        // end, or compare with the range the view reports afterwards.
        tTRACKVIEW* v = View();
        const RECT& area = v->panes[TVP_TRACKAREA]->rect;
        const int y = (area.top + area.bottom) / 2;
        const int x1 = TrackView_TimeToX(v, from), x2 = TrackView_TimeToX(v, to);
        HWND w = State().view;
        SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM(x1, y));
        SendMessageW(w, WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, MAKELPARAM((x1 + x2) / 2, y));
        SendMessageW(w, WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, MAKELPARAM(x2, y));
        SendMessageW(w, WM_LBUTTONUP, MK_SHIFT, MAKELPARAM(x2, y));
        Pump();
    }
    // A paint of the whole view into a bitmap reaches the track area's own drawing.
    bool PaintsTheArea()
    {
        // Compares the control's paint counter before and after. Painting into a memory bitmap
        // makes the answer independent of whether the window is covered or off the screen.
        tTRACKVIEW* v = View();
        const int before = v->paintCount;
        RECT r;
        GetClientRect(State().view, &r);
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        // Made from the screen's device context and not from the new memory one, which starts with
        // a one-pixel monochrome bitmap and would give a monochrome result.
        HBITMAP bitmap = CreateCompatibleBitmap(screen, r.right, r.bottom);
        HGDIOBJ old = SelectObject(dc, bitmap);
        TrackView_Paint(v, dc, &r, 0);
        // The old bitmap goes back before the new one is deleted, since GDI does not delete a
        // bitmap that is still selected into a device context.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        ReleaseDC(nullptr, screen);
        return v->paintCount > before;
    }
    // Sends the command to the Trimmer's window, not to its view or the frame, and handles the
    // messages it left behind. It does not deliver project changes: a test that reads the
    // project's tracks afterwards calls Flush as well.
    void Command(int id)
    {
        SendMessageW(State().window, WM_COMMAND, static_cast<WPARAM>(id), 0);
        Pump();
    }
    // Counts the records on the test project's undo stack. The tests compare two readings and not
    // a fixed number, because setting up tracks and events may leave records of its own.
    uint32_t UndoCount()
    {
        return UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_)));
    }
    // Walks the tracks in list order and gathers the events of those with the wanted type. The
    // type test sits in the inner loop's condition, so a track of another type gets no rounds. The
    // pointers are the project's own events, so collect them again after an edit or an undo.
    std::vector<const tEVENT*> ProjectEvents(int type)
    {
        std::vector<const tEVENT*> events;
        tNKLIST* tracks = Project_GetTracks(project_);
        for (int i = 0; tracks && i < tracks->nCount; ++i) {
            const tTRACK* t = static_cast<tTRACK**>(tracks->pItems)[i];
            for (int k = 0; t->nType == type && t->pEvents && k < t->pEvents->nCount; ++k)
                events.push_back(static_cast<tEVENT**>(t->pEvents->pItems)[k]);
        }
        return events;
    }

    // A member, so it is destroyed after TearDown has closed the Trimmer and the project: the
    // files in it outlast whatever has them open.
    fixtures::TempDir dir_;
    tPROJECT* project_ = nullptr;
    tPROJECT* previous_ = nullptr;
};

} // namespace

TEST_F(TrimmerTest, ViewTrimmerDocksTheWindowOnTheTimelineControl)
{
    ASSERT_NO_FATAL_FAILURE(OpenTrimmer());
    const tTRIMMERSTATE s = State();
    EXPECT_TRUE(GetWindowLongW(s.window, GWL_STYLE) & WS_CHILD) << "docked in the frame";
    wchar_t cls[64] = L"";
    GetClassNameW(s.view, cls, 64);
    EXPECT_STREQ(L"Quorvane_TrackView", cls);
    EXPECT_EQ(TRIMMERID_VIEW, GetDlgCtrlID(s.view));
    EXPECT_EQ(TRIMMERID_HISTORY, GetDlgCtrlID(s.history));
    EXPECT_EQ(TRIMMERID_TOOLBAR, GetDlgCtrlID(s.toolbar));
    wchar_t item[64] = L"";
    // Item 0 of the history box is the fixed "(None)" entry. Real entries therefore stand one
    // place lower in the box than in the history: entry 0 is box item 1, entry 1 is box item 2.
    SendMessageW(s.history, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(item));
    EXPECT_STREQ(L"(None)", item);
    EXPECT_EQ(0, s.rowCount);
    EXPECT_EQ(nullptr, s.media);
    EXPECT_EQ(View(), Trimmer_GetTrackView());
    // Shown again it stays the one Trimmer; the menu's command closes it.
    EXPECT_EQ(NK_S_OK, Trimmer_Show(frame_, 0));
    Pump();
    // The snapshot was taken before the second Trimmer_Show, so equal handles mean that the call
    // found the open window and made no other.
    EXPECT_EQ(s.window, State().window);
    SendMessageW(frame_, WM_COMMAND, ID_VIEW_TRIMMER, 0);
    Pump();
    EXPECT_FALSE(Trimmer_GetState(nullptr));
    EXPECT_EQ(nullptr, Trimmer_GetTrackView());
}

// Checks the link from both ends, the dock item to the record and the record to the item, and then
// that closing clears both lookups. The memory count is taken after one full open and close, so
// what the first opening sets up once for the whole process does not look like a leak.
TEST_F(TrimmerTest, TheRecordLivesOnTheSlotsItemAndClosingTwiceLeavesNothing)
{
    ASSERT_NO_FATAL_FAILURE(OpenTrimmer());
    tDOCKITEM* item = WindowHook_DockItemOfSlot(SLOT_TRIMMER);
    ASSERT_NE(nullptr, item);
    tTRIMMER* t = Trimmer_Get();
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(t, WindowHook_DockItemData(item)) << "the item's data is the Trimmer's record";
    EXPECT_EQ(item, t->item);
    SendMessageW(frame_, WM_COMMAND, ID_VIEW_TRIMMER, 0);
    Pump();
    EXPECT_EQ(nullptr, Trimmer_Get());
    EXPECT_EQ(nullptr, WindowHook_DockItemOfSlot(SLOT_TRIMMER));
    // Opened and closed again, the item and what the Trimmer held are freed.
    const int32_t live = Mem_GetLiveCount();
    // The second round, the one that is measured. The extra Trimmer_Show inside it must not create
    // a second record, which would show up in the live count at the end.
    ASSERT_NO_FATAL_FAILURE(OpenTrimmer());
    EXPECT_EQ(NK_S_OK, Trimmer_Show(frame_, 0));
    Pump();
    EXPECT_EQ(WindowHook_DockItemOfSlot(SLOT_TRIMMER), Trimmer_Get()->item) << "still the one Trimmer";
    SendMessageW(frame_, WM_COMMAND, ID_VIEW_TRIMMER, 0);
    Pump();
    EXPECT_EQ(nullptr, Trimmer_Get());
    EXPECT_EQ(live, Mem_GetLiveCount());
}

TEST_F(TrimmerTest, AWavShowsOneAudioRowAndTheHistoryListsIt)
{
    ASSERT_NO_FATAL_FAILURE(OpenTrimmer());
    const std::wstring path = Wav(L"tone.wav", 2.0);
    ASSERT_EQ(NK_S_OK, Trimmer_OpenPath(path.c_str(), 0, 0, 0));
    Pump();
    const tTRIMMERSTATE s = State();
    ASSERT_NE(nullptr, s.media);
    EXPECT_TRUE(Trimmer_IsShowingFile(path.c_str()));
    ASSERT_EQ(1, s.rowCount);
    EXPECT_EQ(TRACKTYPE_AUDIO, s.rows[0]->nType);
    EXPECT_TRUE(Trimmer_IsTrimmerTrack(s.rows[0]));
    // The select mode's numbers, as the tests below confirm them: 0 is video and audio, 1 video
    // only, 2 audio only. A media with one kind of row starts in that kind's mode.
    EXPECT_EQ(2, s.selectMode) << "audio only";
    const tEVENT* e = FirstEvent(s.rows[0]);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(0, e->nStart);
    EXPECT_EQ(2 * kSecond, e->nLength);
    EXPECT_EQ(2 * kSecond, TrackView_GetTimeExtent(View()));
    // The rows belong to no track list of the project.
    EXPECT_EQ(0, Project_GetTracks(project_)->nCount);
    wchar_t listed[260] = L"";
    ASSERT_TRUE(Trimmer_GetHistoryPath(0, listed, 260));
    EXPECT_EQ(0, _wcsicmp(path.c_str(), listed));
    EXPECT_EQ(1, s.historyCount);
    // The index counts box items, with "(None)" as 0, so the first and most recent entry has index
    // 1 although Trimmer_GetHistoryPath asks for it as 0.
    EXPECT_EQ(1, s.historyIndex);
    wchar_t item[520] = L"";
    SendMessageW(s.history, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(item));
    // Thirteen characters are compared: eight of the name, four spaces and the bracket. What
    // follows is the temporary folder, which differs from run to run.
    EXPECT_EQ(0, wcsncmp(L"tone.wav    [", item, 13)) << "file name first, then the folder";
    // The same file again (other letter case) keeps one entry.
    std::wstring upper = path;
    for (wchar_t& c : upper)
        c = static_cast<wchar_t>(towupper(c));
    ASSERT_EQ(NK_S_OK, Trimmer_OpenPath(upper.c_str(), 0, 0, 0));
    EXPECT_EQ(1, State().historyCount);
    // The area draws the row.
    EXPECT_TRUE(PaintsTheArea());
}

TEST_F(TrimmerTest, AnAviShowsItsVideoRow)
{
    ASSERT_NO_FATAL_FAILURE(OpenTrimmer());
    fixtures::AviSpec spec;
    // 25 frames make one second at the file's 25 frames a second, so the row's event must be
    // exactly kSecond long. The same rate must also show up in the view's time format.
    spec.frames = 25;
    const std::wstring path = dir_.Path(L"clip.avi");
    fixtures::WriteAvi(path, spec);
    ASSERT_EQ(NK_S_OK, Trimmer_OpenPath(path.c_str(), 0, 0, 0));
    Pump();
    const tTRIMMERSTATE s = State();
    ASSERT_EQ(1, s.rowCount);
    EXPECT_EQ(TRACKTYPE_VIDEO, s.rows[0]->nType);
    EXPECT_EQ(1, s.selectMode) << "video only";
    const tEVENT* e = FirstEvent(s.rows[0]);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(kSecond, e->nLength) << "25 frames at 25 frames a second";
    EXPECT_DOUBLE_EQ(25.0, View()->timeFormat.dFrameRate) << "the media's frame rate rules the view";
    EXPECT_TRUE(PaintsTheArea());
}

TEST_F(TrimmerTest, AnAviWithSoundShowsBothRowsAndTheUpperZoneHandsOverOnlyVideo)
{
    ASSERT_NO_FATAL_FAILURE(OpenTrimmer());
    fixtures::OdmlSpec spec;
    spec.frames = 50;   // two seconds
    fixtures::AviAudioSpec audio;
    // 96000 sample frames are two seconds at 48,000 a second, the same length as the 50 video
    // frames, so neither row ends before the other.
    audio.data = fixtures::PcmPattern(96000, 2, 16, 7);
    spec.audio.push_back(audio);
    const std::wstring path = dir_.Path(L"sound.avi");
    fixtures::WriteOdmlAvi(path, spec);
    ASSERT_EQ(NK_S_OK, Trimmer_OpenPath(path.c_str(), 0, 0, 0));
    Pump();
    tTRIMMERSTATE s = State();
    ASSERT_EQ(2, s.rowCount);
    EXPECT_EQ(TRACKTYPE_VIDEO, s.rows[0]->nType) << "the video row on top";
    EXPECT_EQ(TRACKTYPE_AUDIO, s.rows[1]->nType);
    EXPECT_EQ(0, s.selectMode) << "video and audio";
    // Tab steps through the modes: video only, audio only, both.
    for (int expected : {1, 2, 0}) {
        SendMessageW(s.view, WM_KEYDOWN, VK_TAB, 1);
        EXPECT_EQ(expected, State().selectMode);
    }
    EXPECT_TRUE(PaintsTheArea());
    // A drag started in the upper 3/8 of the video row selects the video row alone.
    tTRACKVIEW* v = View();
    const RECT& area = v->panes[TVP_TRACKAREA]->rect;
    // An eighth of the row's height lies well inside the upper 3/8. The Tab steps above ended on
    // mode 0, so the 1 read after this drag can come only from where the drag started.
    const int y = area.top + s.rows[0]->nHeight / 8;
    const int x1 = TrackView_TimeToX(v, kSecond / 2), x2 = TrackView_TimeToX(v, kSecond);
    SendMessageW(s.view, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM(x1, y));
    SendMessageW(s.view, WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, MAKELPARAM(x2, y));
    SendMessageW(s.view, WM_LBUTTONUP, MK_SHIFT, MAKELPARAM(x2, y));
    Pump();
    EXPECT_EQ(1, State().selectMode) << "video only";
    ASSERT_NE(nullptr, g_MainTrackView);
    TrackView_PlaceCursor(g_MainTrackView, 0, 0);
    // The command follows the select mode that the drag left behind. The file has sound, so an
    // empty list of audio events shows that the mode, not the media, decided what was added.
    Command(ID_TRIMMER_ADD_FROM_CURSOR);
    Flush();
    EXPECT_EQ(1u, ProjectEvents(TRACKTYPE_VIDEO).size());
    EXPECT_TRUE(ProjectEvents(TRACKTYPE_AUDIO).empty()) << "the audio row was not selected";
    frametest::WriteWindowShot(s.window, "TOVIN_TRIMMER_SHOT");
}

TEST_F(TrimmerTest, AFileThatCannotBeReadIsNamedAndTheShownMediaStays)
{
    ASSERT_NO_FATAL_FAILURE(OpenTrimmer());
    const std::wstring good = Wav(L"good.wav", 1.0);
    ASSERT_EQ(NK_S_OK, Trimmer_OpenPath(good.c_str(), 0, 0, 0));
    const std::wstring bad = dir_.Path(L"bad.wav");
    // A hundred equal bytes hold no RIFF header, so opening has to fail on the content although
    // the file exists and has the right extension.
    fixtures::WriteBytes(bad, std::vector<uint8_t>(100, 0x5A));
    // The fixture's list of the error boxes that would have been shown. It is emptied just before
    // the step under test, so the one entry found afterwards belongs to it; the entry's detail
    // must be the path of the bad file, not of the media on show.
    s_Boxes.clear();
    EXPECT_TRUE(NK_FAILED(Trimmer_OpenPath(bad.c_str(), 0, 0, 0)));
    ASSERT_EQ(1u, s_Boxes.size());
    EXPECT_EQ(static_cast<NKRESULT>(0x8004E007), s_Boxes[0].result);
    EXPECT_EQ(bad, s_Boxes[0].detail);
    EXPECT_TRUE(Trimmer_IsShowingFile(good.c_str()));
}

TEST_F(TrimmerTest, ASelectionDraggedWithTheMouseIsAddedAtTheMainCursorAsOneUndoStep)
{
    ASSERT_NO_FATAL_FAILURE(OpenTrimmer());
    const std::wstring path = Wav(L"take.wav", 4.0);
    ASSERT_EQ(NK_S_OK, Trimmer_OpenPath(path.c_str(), 0, 0, 0));
    Pump();
    // Asks for 1 s to 2.5 s. The start may be off by one pixel's time and the length by two,
    // because both of its ends are rounded.
    DragSelect(kSecond, kSecond * 5 / 2);
    int64_t start = 0, length = 0;
    TrackView_GetSelectionRange(View(), &start, &length);
    // The mouse lands on pixels: within one pixel's time of the asked ends.
    const int64_t pixel = TrackView_PixelsToTime(View(), 1);
    EXPECT_NEAR(static_cast<double>(kSecond), static_cast<double>(start), static_cast<double>(pixel));
    EXPECT_NEAR(static_cast<double>(kSecond * 3 / 2), static_cast<double>(length), static_cast<double>(2 * pixel));
    ASSERT_NE(nullptr, g_MainTrackView);
    TrackView_PlaceCursor(g_MainTrackView, 3 * kSecond, 0);
    const uint32_t undo = UndoCount();
    Command(ID_TRIMMER_ADD_FROM_CURSOR);
    Flush();
    EXPECT_EQ(undo + 1, UndoCount()) << "one undo step";
    std::vector<const tEVENT*> events = ProjectEvents(TRACKTYPE_AUDIO);
    ASSERT_EQ(1u, events.size());
    const tEVENT* e = events[0];
    EXPECT_EQ(3 * kSecond, e->nStart);
    // Compared with the range the view reports, not with the ideal 1.5 s: the clip has to match
    // the selection to the unit, wherever the mouse rounded it.
    EXPECT_EQ(length, e->nLength);
    ASSERT_NE(nullptr, e->pActiveTake);
    EXPECT_EQ(start, e->pActiveTake->nOffset) << "the media offset is the selection's start";
    EXPECT_EQ(0, _wcsicmp(path.c_str(), e->pActiveTake->pMedia->szPath));
    // Up to the cursor: the clip ends there.
    Command(ID_TRIMMER_ADD_UP_TO_CURSOR);
    Flush();
    events = ProjectEvents(TRACKTYPE_AUDIO);
    ASSERT_EQ(2u, events.size());
    bool endsAtCursor = false;
    // The new clip is found by its end and its offset, with the first one ruled out by pointer, so
    // the check does not depend on the track it went to or its place in the list.
    for (const tEVENT* ev : events)
        if (ev != e && ev->nStart + ev->nLength == 3 * kSecond && ev->pActiveTake && ev->pActiveTake->nOffset == start)
            endsAtCursor = true;
    EXPECT_TRUE(endsAtCursor);
}

TEST_F(TrimmerTest, AddingWithAMainSelectionTakesItsLength)
{
    ASSERT_NO_FATAL_FAILURE(OpenTrimmer());
    const std::wstring path = Wav(L"long.wav", 12.0);
    ASSERT_EQ(NK_S_OK, Trimmer_OpenPath(path.c_str(), 0, 0, 0));
    // A minute of timeline (a video event), so that the main selection is not cut short.
    tTRACK* filler = nullptr;
    // A video track, so that the audio events counted below are those the command added and not
    // this filler.
    ASSERT_EQ(NK_S_OK, Track_Create(&filler, project_, TRACKTYPE_VIDEO, -1, L"Video"));
    tEVENT* long_ = nullptr;
    ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&long_, project_, filler, 0, 60 * kSecond));
    Project_UpdateLength(project_, 1, 0);
    Flush();
    TrackView_SetSelectionEx(View(), kSecond, 10 * kSecond, 0);
    ASSERT_NE(nullptr, g_MainTrackView);
    TrackView_SetSelectionEx(g_MainTrackView, 20 * kSecond, 4 * kSecond, 0);
    // Both views have a selection: 10 s from 1 s in the Trimmer, 4 s from 20 s in the main
    // timeline. The main one sets the place and the length, the Trimmer's sets where the media
    // starts, so media 1 s to 5 s lands on 20 s to 24 s.
    Command(ID_TRIMMER_ADD_FROM_CURSOR);
    Flush();
    std::vector<const tEVENT*> events = ProjectEvents(TRACKTYPE_AUDIO);
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(20 * kSecond, events[0]->nStart);
    EXPECT_EQ(4 * kSecond, events[0]->nLength);
    EXPECT_EQ(kSecond, events[0]->pActiveTake->nOffset) << "the first 4 seconds of the Trimmer selection";
}

TEST_F(TrimmerTest, PlayingASelectionRunsOnTheNullDeviceAndEndsAtItsEnd)
{
    ASSERT_NO_FATAL_FAILURE(OpenTrimmer());
    // The audio engine as start-up makes it, on the null device, which keeps time as a sound card would.
    ASSERT_EQ(NK_S_OK, AudioEngine_Init());
    // A guard whose destructor shuts the audio engine down on every way out of the test, including
    // the early return of a failed ASSERT. It is declared only after the engine has started.
    struct tENGINE {
        ~tENGINE() { AudioEngine_Shutdown(); }
    } engine;
    INKMixer* mixer = nullptr;
    ASSERT_EQ(S_OK, Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&mixer)));
    // The device the engine may have opened is closed before the null device takes its place. The
    // interface pointer is released afterwards; the engine itself goes on until the guard above
    // ends it.
    mixer->CloseDevice();
    tNKDEVICESETTINGS dev = {NKDEVICE_NULL, kRate, 2, 512, nullptr};
    ASSERT_EQ(S_OK, mixer->OpenDevice(&dev));
    mixer->Release();
    const std::wstring path = Wav(L"play.wav", 4.0);
    ASSERT_EQ(NK_S_OK, Trimmer_OpenPath(path.c_str(), 0, 0, 0));
    TrackView_SetSelectionEx(View(), kSecond, kSecond / 2, 0);
    Command(ID_TRANSPORT_PLAY);
    ASSERT_TRUE(Transport_IsPreviewPlaying());
    EXPECT_EQ(View(), Transport_GetPreviewOwner());
    // Runs the application's periodic function when it is due, from inside the wait loops below.
    // The next due time is set before the call. The signed difference stays right when the tick
    // counter wraps: due at 0xFFFFFFF0 and now 0x10 gives 32, so it is due.
    auto poll = [] {
        if (g_Periodic.fn && static_cast<int32_t>(GetTickCount() - g_Periodic.due) >= 0) {
            g_Periodic.due = GetTickCount() + g_Periodic.period;
            g_Periodic.fn(g_Periodic.data);
        }
    };
    // The position passes into the selection, and the preview stops by itself at its end.
    EXPECT_TRUE(PumpUntil([&] {
        poll();
        return Transport_GetPreviewPos() > kSecond + kSecond / 5 || !Transport_IsPreviewPlaying();
    }, 20000));
    EXPECT_TRUE(PumpUntil([&] {
        poll();
        return !Transport_IsPreviewPlaying();
    }, 20000));
    EXPECT_FALSE(Transport_IsPreviewPlaying());
    EXPECT_EQ(kSecond, View()->cursor) << "Stop leaves the cursor";
}

TEST_F(TrimmerTest, AMarkerInsertedInTheTrimmerIsSavedIntoTheWav)
{
    ASSERT_NO_FATAL_FAILURE(OpenTrimmer());
    // One cue point at frame 11025, a quarter of a second in. It lies before the marker added at 1
    // s, so the order in the lists is known: the old one first, the new one second.
    const std::wstring path = Wav(L"marks.wav", 2.0, {{kRate / 4, 0, "Old"}});
    ASSERT_EQ(NK_S_OK, Trimmer_OpenPath(path.c_str(), 0, 0, 0));
    Pump();
    ASSERT_EQ(1, Trimmer_GetMarkerList()->nCount) << "the file's marker read into the view";
    // A file whose peaks are still being built is not rewritten: wait for the waveform.
    ASSERT_TRUE(PumpUntil([&] { return Media_AllPeaksReady(State().media) != 0; }, 30000));
    TrackView_PlaceCursor(View(), kSecond, 0);
    // The new marker's name is left as it comes.
    const auto savedEdit = g_InPlaceEditHook;
    // Stands in for the user in the box that asks for the marker's name and returns without
    // changing it. The hook is global, so the former one is put back as soon as the command has
    // run.
    g_InPlaceEditHook = [](const RECT*, wchar_t*, int) { return false; };
    Command(ID_TRIMMER_INSERT_MARKER);
    g_InPlaceEditHook = savedEdit;
    ASSERT_EQ(2, Trimmer_GetMarkerList()->nCount);
    // Placed at the cursor's frame.
    const int64_t placed = static_cast<_nkmarker**>(Trimmer_GetMarkerList()->pItems)[1]->nPosition;
    // The marker may move to a whole frame of the view, so up to 1/25 s of difference is allowed.
    // From here on the test uses the place it really took, not the cursor's.
    EXPECT_NEAR(static_cast<double>(kSecond), static_cast<double>(placed), static_cast<double>(kSecond / 25));
    const uint32_t undo = UndoCount();
    s_Boxes.clear();
    s_Questions.clear();
    Command(ID_TRIMMER_SAVE_MARKERS);
    EXPECT_TRUE(s_Boxes.empty());
    EXPECT_EQ(undo, UndoCount()) << "the media's markers are no edit of the project";
    // The file itself now holds both cue points.
    {
        // Looks for the cue chunk by its four-letter id, starting after the 12-byte RIFF header
        // and in steps of two, since RIFF chunks begin at even offsets. The count follows the id
        // and the size, 8 bytes in, and the loop's bound keeps that read inside the file. If no
        // chunk is found cues stays 0 and the check fails.
        const std::vector<uint8_t> bytes = fixtures::ReadBytes(path);
        uint32_t cues = 0;
        for (size_t i = 12; i + 12 <= bytes.size(); i += 2)
            if (memcmp(&bytes[i], "cue ", 4) == 0) {
                memcpy(&cues, &bytes[i + 8], 4);
                break;
            }
        EXPECT_EQ(2u, cues);
    }
    // And the media, opened again over the file, reads them where they were put.
    tMEDIA* media = State().media;
    ASSERT_NE(nullptr, media);
    tNKLIST* read = nullptr;
    // The list holds whole tMEDIAMARKER records, not pointers. The addresses taken from it below
    // point into the list's own memory, so it is destroyed only after the last check that uses
    // them.
    ASSERT_GE(NkList_CreateExZ(&read, sizeof(tMEDIAMARKER), 8, 8, 0, 0, nullptr, nullptr), 0);
    ASSERT_EQ(NK_S_OK, Media_GetMarkers(media, read, 1));
    ASSERT_EQ(2, read->nCount);
    const auto* first = static_cast<const tMEDIAMARKER*>(NkList_GetItemAddress(read, 0));
    const auto* second = static_cast<const tMEDIAMARKER*>(NkList_GetItemAddress(read, 1));
    EXPECT_STREQ(L"Old", first->szName);
    // Cue points are whole sample frames, and one frame at 44.1 kHz is about 227 units of 100 ns.
    // The 300 allowed is thus just over one frame of rounding.
    EXPECT_NEAR(static_cast<double>(kSecond / 4), static_cast<double>(first->tStart), 300.0);
    EXPECT_NEAR(static_cast<double>(placed), static_cast<double>(second->tStart), 300.0);
    NkList_Destroy(read);
    // The samples are untouched: the audio still reads its whole length.
    EXPECT_EQ(2 * kSecond, Media_FindStream(media, MEDIASTREAM_AUDIO)->tLength);
}

TEST_F(TrimmerTest, ASubclipIsMadeOfTheSelectionAndAnEmptyOneIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(OpenTrimmer());
    const std::wstring path = Wav(L"source.wav", 3.0);
    ASSERT_EQ(NK_S_OK, Trimmer_OpenPath(path.c_str(), 0, 0, 0));
    TrackView_SetSelectionEx(View(), kSecond / 2, kSecond, TVSEL_LOOP);
    TrackView_SetLoopRegion(View(), kSecond / 2, kSecond);
    // Armed before the command, which does not return until the dialog is closed: nothing set
    // after it could answer the dialog.
    s_Subclip = {L"Middle", false};
    const UINT_PTR timer = SetTimer(nullptr, 0, 30, DriveSubclip);
    Command(ID_TRIMMER_CREATE_SUBCLIP);
    // Needed for the case where the dialog never came and the callback never stopped its own
    // timer. If it did, this second call merely fails.
    KillTimer(nullptr, timer);
    EXPECT_TRUE(s_Subclip.acted);
    tMEDIA* made = nullptr;
    const tMEDIAPOOL* pool = &project_->mediaPool;
    // Walks the pool up to its end node, which is a marker and not an entry. Nodes can be without
    // a media, so pMedia is tested before its flags. The pool holds the source file too; the
    // subclip flag tells the two apart.
    for (tMEDIAPOOLNODE* n = MediaPool_First(pool); n && n != MediaPool_EndNode(pool); n = MediaPoolIter_Next(pool, n))
        if (n->pMedia && (n->pMedia->dwFlags & MEDIAF_SUBCLIP)) {
            made = n->pMedia;
        }
    ASSERT_NE(nullptr, made);
    tMEDIA* parent = nullptr;
    int64_t start = 0, length = 0;
    // Starts as 1, the opposite of what is expected, so the 0 checked below must have been written
    // by the call.
    int32_t reversed = 1;
    ASSERT_EQ(NK_S_OK, Media_GetSubclipInfo(made, pool, &parent, &start, &length, &reversed));
    EXPECT_EQ(kSecond / 2, start);
    EXPECT_EQ(kSecond, length);
    EXPECT_EQ(0, reversed);
    ASSERT_NE(nullptr, parent);
    EXPECT_EQ(0, _wcsicmp(path.c_str(), parent->szPath));
    // A range of no length, or a negative one, makes no subclip and no undo step.
    const uint32_t undo = UndoCount();
    tMEDIA* none = nullptr;
    // The answer is NK_S_FALSE, a result of its own for "nothing was done", not an error. The out
    // pointer must stay null and the undo count unchanged, and the recount of the pool below must
    // still find the one subclip.
    EXPECT_EQ(NK_S_FALSE, Trimmer_CreateSubclip(project_, State().media, kSecond, 0, false, &none));
    EXPECT_EQ(NK_S_FALSE, Trimmer_CreateSubclip(project_, State().media, kSecond, -kSecond, false, &none));
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(undo, UndoCount());
    int subclips = 0;
    for (tMEDIAPOOLNODE* n = MediaPool_First(pool); n && n != MediaPool_EndNode(pool); n = MediaPoolIter_Next(pool, n))
        subclips += n->pMedia && (n->pMedia->dwFlags & MEDIAF_SUBCLIP) ? 1 : 0;
    EXPECT_EQ(1, subclips);
}

TEST_F(TrimmerTest, TheHistoryBringsBackAMediaWithItsSelection)
{
    ASSERT_NO_FATAL_FAILURE(OpenTrimmer());
    const std::wstring a = Wav(L"a.wav", 2.0), b = Wav(L"b.wav", 3.0);
    ASSERT_EQ(NK_S_OK, Trimmer_OpenPath(a.c_str(), 0, 0, 0));
    // The view state that the history has to keep for a.wav. Opening b.wav next must store it with
    // the entry and start b.wav with no selection.
    TrackView_SetSelectionEx(View(), kSecond / 2, kSecond / 4, 0);
    ASSERT_EQ(NK_S_OK, Trimmer_OpenPath(b.c_str(), 0, 0, 0));
    EXPECT_TRUE(Trimmer_IsShowingFile(b.c_str()));
    EXPECT_EQ(0, View()->selectionLength) << "a new media starts without a selection";
    ASSERT_EQ(2, State().historyCount);
    wchar_t first[260] = L"";
    ASSERT_TRUE(Trimmer_GetHistoryPath(0, first, 260));
    EXPECT_EQ(0, _wcsicmp(b.c_str(), first)) << "most recent first";
    // Choosing the second item as the user does shows a again, moved to the top, with its selection.
    HWND box = State().history;
    // Windows sends no CBN_SELCHANGE when a program sets the selection, so the notification is
    // sent by hand on the next line. Box item 2 is history entry 1, a.wav, because "(None)" takes
    // item 0.
    SendMessageW(box, CB_SETCURSEL, 2, 0);
    SendMessageW(State().window, WM_COMMAND, MAKEWPARAM(TRIMMERID_HISTORY, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
    Pump();
    EXPECT_TRUE(Trimmer_IsShowingFile(a.c_str()));
    EXPECT_EQ(1, State().historyIndex);
    ASSERT_TRUE(Trimmer_GetHistoryPath(0, first, 260));
    EXPECT_EQ(0, _wcsicmp(a.c_str(), first));
    int64_t start = 0, length = 0;
    TrackView_GetSelectionRange(View(), &start, &length);
    EXPECT_EQ(kSecond / 2, start);
    EXPECT_EQ(kSecond / 4, length);
    // Removing the current entry shows the next more recent one, here none, and then the first left.
    Command(ID_TRIMMER_HISTORY_DELETE);
    EXPECT_EQ(1, State().historyCount);
    EXPECT_TRUE(Trimmer_IsShowingFile(b.c_str()));
    Command(ID_TRIMMER_HISTORY_CLEAR);
    EXPECT_EQ(0, State().historyCount);
    EXPECT_EQ(nullptr, State().media);
}

TEST_F(TrimmerTest, AnEventOfTheTimelineOpensInTheTrimmerWithItsPartInView)
{
    const std::wstring path = Wav(L"event.wav", 6.0);
    tMEDIA* media = nullptr;
    ASSERT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project_->mediaPool, path.c_str(), &media, 0, nullptr));
    tTRACK* track = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&track, project_, TRACKTYPE_AUDIO, -1, L"Audio"));
    tEVENT* event = nullptr;
    ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&event, project_, track, 10 * kSecond, 2 * kSecond));
    // The event plays 2 s of the media from 3 s on. Its place on the timeline, 10 s, is chosen to
    // differ from both numbers, so the view's left edge can only match the media offset.
    tTAKE source{};
    source.nOffset = 3 * kSecond;
    source.nLength = 2 * kSecond;
    ASSERT_EQ(NK_S_OK, Event_AddTake(project_, event, media, &source, 0, 1, 1));
    Flush();
    // Called with no Trimmer open: it has to open the window itself before it can show the media,
    // which the window check below confirms.
    Trimmer_ShowEvent(nullptr, event);
    Pump();
    ASSERT_NE(nullptr, State().window);
    EXPECT_TRUE(Trimmer_IsShowingFile(path.c_str()));
    EXPECT_EQ(3 * kSecond, View()->leftTime);
    EXPECT_EQ(2 * kSecond, View()->visibleSpan);
}

// Event > Open in Trimmer as the frame's command (a key of another window, a script): the timeline's
// selected event opens in the Trimmer, which takes the focus.
TEST_F(TrimmerTest, OpenInTrimmerSentToTheFrameShowsTheSelectedEvent)
{
    const std::wstring path = Wav(L"framecmd.wav", 4.0);
    tMEDIA* media = nullptr;
    ASSERT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project_->mediaPool, path.c_str(), &media, 0, nullptr));
    tTRACK* track = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&track, project_, TRACKTYPE_AUDIO, -1, L"Audio"));
    tEVENT* event = nullptr;
    ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&event, project_, track, 2 * kSecond, 2 * kSecond));
    tTAKE source{};
    source.nOffset = kSecond;
    source.nLength = 2 * kSecond;
    ASSERT_EQ(NK_S_OK, Event_AddTake(project_, event, media, &source, 0, 1, 1));
    Flush();
    ASSERT_NE(nullptr, g_MainTrackView);
    // Whatever was selected is cleared first, so the command finds just this event. The select
    // call is followed by a commit, which completes the change of selection before the frame's
    // command reads it.
    TrackView_DeselectAllEvents(g_MainTrackView);
    TrackView_SelectEvent(g_MainTrackView, event);
    TrackView_CommitEventSelection(g_MainTrackView);
    s_Boxes.clear();
    SendMessageW(frame_, WM_COMMAND, ID_EDIT_OPEN_IN_TRIMMER, 0);
    Pump();
    EXPECT_TRUE(s_Boxes.empty());
    ASSERT_NE(nullptr, State().window);
    EXPECT_TRUE(Trimmer_IsShowingFile(path.c_str()));
    EXPECT_EQ(State().view, GetFocus());
}

namespace {

// A sent key message carries no modifier state; the receiver reads it from the thread's key state
// table, which this sets. The high bit, 0x80, means held down. Alt is cleared in each case, and
// the other keys keep their state.
void SetModifiers(bool ctrl, bool shift)
{
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_CONTROL] = ctrl ? 0x80 : 0;
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    keys[VK_MENU] = 0;
    SetKeyboardState(keys);
}

// The right-button drop's menu as the user answers it: the command chosen, and what it offered.
struct tDROPMENU {
    // The test sets both fields just before the drop: the command to answer with, and offered as
    // false so that a true must come from the hook.
    UINT answer;
    bool offered;
} s_DropMenu;

// Stands in for showing the popup. GetMenuState gives -1 when the menu has no item of that id, so
// offered tells whether the menu held Open in Trimmer, apart from what is then answered.
UINT AnswerDropMenu(HMENU popup)
{
    s_DropMenu.offered = GetMenuState(popup, ID_TRIMMER_OPEN_DROPPED, MF_BYCOMMAND) != static_cast<UINT>(-1);
    return s_DropMenu.answer;
}

} // namespace

TEST_F(TrimmerTest, TheTrimmersOwnKeysRunTheirCommandsAndBeginChords)
{
    ASSERT_NO_FATAL_FAILURE(OpenTrimmer());
    const std::wstring path = Wav(L"keys.wav", 3.0);
    ASSERT_EQ(NK_S_OK, Trimmer_OpenPath(path.c_str(), 0, 0, 0));
    TrackView_SetSelectionEx(View(), kSecond, kSecond, 0);
    ASSERT_NE(nullptr, g_MainTrackView);
    TrackView_PlaceCursor(g_MainTrackView, 2 * kSecond, 0);
    // Without this, a modifier still marked as down would turn the plain A below into another key
    // combination.
    SetModifiers(false, false);
    // A, bound in the Trimmer's keys to Add Media from Cursor, reaches the Trimmer and adds.
    SendMessageW(State().view, WM_KEYDOWN, 'A', 1);
    Flush();
    std::vector<const tEVENT*> events = ProjectEvents(TRACKTYPE_AUDIO);
    ASSERT_EQ(1u, events.size()) << "the plainly bound key ran its command";
    EXPECT_EQ(2 * kSecond, events[0]->nStart);
    EXPECT_EQ(kSecond, events[0]->nLength);
    // A two-key chord of the Trimmer's list: Z then M inserts a marker.
    tKEYLIST* keys = KeyMap_GetContextList(KEYCTX_TRIMMER);
    ASSERT_NE(nullptr, keys);
    // The chord exists for this test alone. It goes into the shared key map, so the defaults are
    // loaded again at the end.
    KeyMap_Insert(keys, tKEYBINDING{'Z', 'M', KBF_NOPERSIST, ID_TRIMMER_INSERT_MARKER});
    const int markers = Trimmer_GetMarkerList()->nCount;
    SendMessageW(State().view, WM_KEYDOWN, 'Z', 1);
    EXPECT_NE(0u, KeyMap_GetChord()->pending) << "the first key waits for the second";
    EXPECT_EQ(State().view, KeyMap_GetChord()->window);
    const auto savedEdit = g_InPlaceEditHook;
    g_InPlaceEditHook = [](const RECT*, wchar_t*, int) { return false; };
    // The first key goes to the view, which starts the chord; the second is handed to the key map
    // as a message loop would hand it over before dispatching. The result 1 says the key was used
    // up, so it must not reach the view as a plain M.
    MSG second = {State().view, WM_KEYDOWN, 'M', 1, 0, {}};
    EXPECT_EQ(1, KeyMap_TranslateMessage(2, &second));
    g_InPlaceEditHook = savedEdit;
    EXPECT_EQ(0u, KeyMap_GetChord()->pending);
    EXPECT_EQ(markers + 1, Trimmer_GetMarkerList()->nCount) << "the chord's command reached the Trimmer";
    KeyMap_LoadDefaults();
}

TEST_F(TrimmerTest, CopyPutsTheSelectedRowsOnTheClipboardForTheTimelinesPaste)
{
    ASSERT_NO_FATAL_FAILURE(OpenTrimmer());
    fixtures::OdmlSpec spec;
    spec.frames = 75;   // three seconds
    fixtures::AviAudioSpec audio;
    audio.data = fixtures::PcmPattern(3 * 48000, 2, 16, 5);
    spec.audio.push_back(audio);
    const std::wstring path = dir_.Path(L"copy.avi");
    fixtures::WriteOdmlAvi(path, spec);
    ASSERT_EQ(NK_S_OK, Trimmer_OpenPath(path.c_str(), 0, 0, 0));
    ASSERT_EQ(2, State().rowCount);
    ASSERT_NE(nullptr, g_MainTrackView);
    // Nothing selected: nothing to copy.
    TrackView_SetSelectionEx(View(), kSecond, 0, 0);
    Command(ID_TRIMMER_COPY);
    EXPECT_EQ(0, TrackView_ClipboardEventCount(g_MainTrackView));
    // Audio row alone: one audio clip.
    TrackView_SetSelectionEx(View(), kSecond, kSecond, 0);
    Trimmer_ApplySelectMode(Trimmer_Get(), TRIMSEL_AUDIO);
    // The standard copy message sent to the view must do the same as the Trimmer's Copy command,
    // which the steps before and after use.
    SendMessageW(State().view, WM_COPY, 0, 0);
    ASSERT_EQ(1, TrackView_ClipboardEventCount(g_MainTrackView));
    const tEVENT* clip = TrackView_ClipboardFirstEvent(g_MainTrackView);
    ASSERT_NE(nullptr, clip);
    EXPECT_EQ(TRACKTYPE_AUDIO, clip->pTrack->nType) << "only the selected row is copied";
    // Both rows: pasted at the main cursor, each with the selection's length and media offset.
    Trimmer_ApplySelectMode(Trimmer_Get(), TRIMSEL_BOTH);
    Command(ID_TRIMMER_COPY);
    ASSERT_EQ(2, TrackView_ClipboardEventCount(g_MainTrackView));
    TrackView_PlaceCursor(g_MainTrackView, 4 * kSecond, 0);
    ASSERT_EQ(NK_S_OK, TrackView_Paste(g_MainTrackView, 0, 1));
    Flush();
    for (int type : {TRACKTYPE_VIDEO, TRACKTYPE_AUDIO}) {
        const std::vector<const tEVENT*> pasted = ProjectEvents(type);
        ASSERT_EQ(1u, pasted.size()) << type;
        EXPECT_EQ(4 * kSecond, pasted[0]->nStart);
        EXPECT_EQ(kSecond, pasted[0]->nLength);
        ASSERT_NE(nullptr, pasted[0]->pActiveTake);
        EXPECT_EQ(kSecond, pasted[0]->pActiveTake->nOffset);
        tMEDIA* inPool = nullptr;
        // Looked up by path in the project's pool: the pasted take has to use that very object, so
        // the project's clips share one media with whatever else uses the file.
        EXPECT_EQ(NK_S_OK, MediaPool_Find(&project_->mediaPool, path.c_str(), &inPool));
        EXPECT_EQ(inPool, pasted[0]->pActiveTake->pMedia) << "the clip refers to the project's media";
    }
    // Emptied here so that no clip of this test stays on it after TearDown has destroyed the
    // project.
    TrackView_ClearClipboard(g_MainTrackView);
}

TEST_F(TrimmerTest, TheSelectionDraggedOutLandsOnTheTimelineWhereItIsDropped)
{
    ASSERT_NO_FATAL_FAILURE(OpenTrimmer());
    const std::wstring path = Wav(L"drag.wav", 4.0);
    ASSERT_EQ(NK_S_OK, Trimmer_OpenPath(path.c_str(), 0, 0, 0));
    TrackView_SetSelectionEx(View(), kSecond, kSecond, 0);
    tTRACKVIEW* v = View();
    const RECT& area = v->panes[TVP_TRACKAREA]->rect;
    const int y = (area.top + area.bottom) / 2;
    // 1.5 s is the middle of the selection of 1 s to 2 s, so the press surely falls inside it.
    // That, without Shift, is what starts a drag-out instead of a new selection.
    const int x = TrackView_TimeToX(v, 3 * kSecond / 2);
    HWND w = State().view;
    // The drop point: inside the main timeline's track area, in the Trimmer view's coordinates.
    tTRACKVIEW* main = g_MainTrackView;
    ASSERT_NE(nullptr, main);
    const RECT& mainArea = main->panes[TVP_TRACKAREA]->rect;
    // The point passes through three coordinate systems: the main view's, the screen's, then the
    // Trimmer view's. The check with WindowFromPoint stands between the two conversions because it
    // needs screen coordinates.
    POINT drop = {mainArea.left + 40, mainArea.top + 10};
    ClientToScreen(main->hwnd, &drop);
    ASSERT_EQ(main->hwnd, WindowFromPoint(drop)) << "the timeline is under the drop point";
    ScreenToClient(w, &drop);
    SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageW(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x + 20, y));
    ASSERT_NE(nullptr, Trimmer_Get()->dragList) << "a press inside the selection and a move drag it out";
    EXPECT_EQ(TRIMMOUSE_DRAGOUT, v->mouseMode);
    // The moves and the release keep going to the Trimmer's view although the point lies outside
    // it, as they would for a window that has captured the mouse. Its coordinates there can be
    // negative; MAKELPARAM keeps the low 16 bits, from which the sign can be recovered.
    SendMessageW(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(drop.x, drop.y));
    const int64_t before = View()->cursor;
    SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(drop.x, drop.y));
    Flush();
    EXPECT_EQ(nullptr, Trimmer_Get()->dragList);
    EXPECT_EQ(TRIMMOUSE_IDLE, v->mouseMode);
    EXPECT_EQ(before, View()->cursor) << "the drag placed no cursor in the Trimmer";
    const std::vector<const tEVENT*> events = ProjectEvents(TRACKTYPE_AUDIO);
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(kSecond, events[0]->nLength);
    ASSERT_NE(nullptr, events[0]->pActiveTake);
    EXPECT_EQ(kSecond, events[0]->pActiveTake->nOffset) << "the media offset is the selection's start";
}

TEST_F(TrimmerTest, FilesDraggedOverTheTrimmerShowFramesAndARightDropAsksFirst)
{
    ASSERT_NO_FATAL_FAILURE(OpenTrimmer());
    const std::wstring a = Wav(L"first.wav", 2.0), b = Wav(L"second.wav", 1.0);
    tTRACKVIEW* v = View();
    const RECT& area = v->panes[TVP_TRACKAREA]->rect;
    POINT at = {area.left + 30, area.top + 10};
    ClientToScreen(State().view, &at);
    tNKLIST* list = nullptr;
    // The list pointer starts null, so the first call creates the list and the second adds to it.
    // The test owns this list and destroys it once the drops are done.
    ASSERT_EQ(NK_S_OK, OpenList_AddPath(&list, a.c_str(), 0, OPENLIST_NODATA, 0, 0));
    ASSERT_EQ(NK_S_OK, OpenList_AddPath(&list, b.c_str(), 0, OPENLIST_NODATA, 0, 0));
    // The Trimmer's drop operation, as the frame's drop site calls it for the window under a drag.
    EXPECT_EQ(15, Trimmer_OnDrop(Trimmer_Get(), list, at.x, at.y, 0));
    ASSERT_EQ(2, v->ghostCount) << "a frame for each file";
    EXPECT_LT(v->ghostRects[0].bottom, v->ghostRects[1].bottom) << "stacked over the area";
    EXPECT_EQ(0, Trimmer_OnDrop(Trimmer_Get(), list, at.x, at.y, 1));
    EXPECT_EQ(0, v->ghostCount) << "leaving takes the frames away";
    // A right-button drop asks: Cancel opens nothing, Open in Trimmer opens the files.
    g_TrimmerDropMenuHook = AnswerDropMenu;
    (void)Trimmer_OnDrop(Trimmer_Get(), list, at.x, at.y, 0);
    // The answer must be set before the drop, because the hook is called from inside it. The move
    // just before puts the frames back, so the zero count afterwards shows that a cancelled drop
    // clears them as well.
    s_DropMenu = {IDCANCEL, false};
    EXPECT_EQ(1, Trimmer_OnDrop(Trimmer_Get(), list, at.x, at.y, 3));
    EXPECT_TRUE(s_DropMenu.offered);
    EXPECT_EQ(nullptr, State().media) << "cancelled";
    EXPECT_EQ(0, v->ghostCount);
    (void)Trimmer_OnDrop(Trimmer_Get(), list, at.x, at.y, 0);
    s_DropMenu = {ID_TRIMMER_OPEN_DROPPED, false};
    EXPECT_EQ(1, Trimmer_OnDrop(Trimmer_Get(), list, at.x, at.y, 3));
    g_TrimmerDropMenuHook = nullptr;
    Pump();
    EXPECT_TRUE(Trimmer_IsShowingFile(a.c_str())) << "the first file is shown";
    EXPECT_EQ(2, State().historyCount) << "the other listed";
    // The Trimmer's own drag-out dropped back onto it opens nothing.
    TrackView_SetSelectionEx(v, 0, kSecond / 2, 0);
    // Starts a drag-out without mouse messages. The Trimmer then has a list of its own, and
    // offering that very list back is how the test plays a drop onto itself: no frames appear and
    // the history keeps its two entries.
    Trimmer_BeginDragOut(Trimmer_Get());
    ASSERT_NE(nullptr, Trimmer_Get()->dragList);
    EXPECT_EQ(15, Trimmer_OnDrop(Trimmer_Get(), Trimmer_Get()->dragList, at.x, at.y, 0));
    EXPECT_EQ(0, v->ghostCount);
    EXPECT_EQ(1, Trimmer_OnDrop(Trimmer_Get(), Trimmer_Get()->dragList, at.x, at.y, 2));
    EXPECT_EQ(2, State().historyCount);
    // Ends the drag and makes the Trimmer drop its list, which is why the test destroys only the
    // list it made itself.
    Trimmer_DragDrop(Trimmer_Get(), POINT{0, 0}, false, true);
    EXPECT_EQ(nullptr, Trimmer_Get()->dragList);
    OpenList_Destroy(list);
    // A project file alone is refused.
    const std::wstring project = dir_.Path(L"alone.tvp");
    fixtures::WriteBytes(project, std::vector<uint8_t>(64, 0));
    tNKLIST* only = nullptr;
    // The entry is added with its kind stated, so the meaningless bytes in the file play no part.
    // The answer must differ from the 15 given for media files, and no frame may be shown.
    ASSERT_EQ(NK_S_OK, OpenList_AddEntry(&only, project.c_str(), 0, 0, -1, 0, OPENLIST_NODATA, OPENKIND_PROJECT, 0));
    EXPECT_EQ(32648, Trimmer_OnDrop(Trimmer_Get(), only, at.x, at.y, 0));
    EXPECT_EQ(0, v->ghostCount);
    OpenList_Destroy(only);
}

TEST_F(TrimmerTest, AChangedHistoryTextPreferenceRebuildsTheBox)
{
    ASSERT_NO_FATAL_FAILURE(OpenTrimmer());
    const std::wstring path = Wav(L"named.wav", 1.0);
    ASSERT_EQ(NK_S_OK, Trimmer_OpenPath(path.c_str(), 0, 0, 0));
    wchar_t item[520] = L"";
    SendMessageW(State().history, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(item));
    EXPECT_EQ(0, wcsncmp(L"named.wav    [", item, 14));
    // The change is made in a copy. ApplyPreferences gets the new values and the current ones side
    // by side and can tell from the difference that the box needs new texts.
    tPREFS next = g_Prefs;
    next.trimmerHistoryNameFirst = 0;
    (void)ApplyPreferences(&next, &g_Prefs);
    SendMessageW(State().history, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(item));
    EXPECT_EQ(0, _wcsicmp(path.c_str(), item)) << "the full path";
    EXPECT_EQ(1, static_cast<int>(SendMessageW(State().history, CB_GETCURSEL, 0, 0))) << "the selection kept";
    EXPECT_EQ(1, State().historyIndex);
}

TEST_F(TrimmerTest, AnAvisVideoRowTakesItsThumbnailsAndDropsThemWhenTheMediaChanges)
{
    ASSERT_NO_FATAL_FAILURE(OpenTrimmer());
    fixtures::AviSpec spec;
    spec.frames = 25;
    const std::wstring path = dir_.Path(L"thumbs.avi");
    fixtures::WriteAvi(path, spec);
    ASSERT_EQ(NK_S_OK, Trimmer_OpenPath(path.c_str(), 0, 0, 0));
    ASSERT_TRUE(PaintsTheArea());
    // The area has been painted just before, because drawing the strip is what asks for the
    // pictures. The check on the next line, that the cache knows this event, would fail without
    // that paint.
    tEVENT* e = static_cast<tEVENT**>(State().rows[0]->pEvents->pItems)[0];
    ASSERT_NE(nullptr, ThumbCache_GetClient(e)) << "the row's strip asks the frame cache for its pictures";
    // The cache's answer comes back to the Trimmer's own view (its rows are no project's), which is
    // drawn again.
    View()->backBufferValid = 1;
    TrackView_OnThumbnailArrived(View(), static_cast<uint32_t>(e->nId));
    EXPECT_EQ(0, View()->backBufferValid);
    View()->backBufferValid = 1;
    // A media pool change of its content flushes the strip.
    State().media->dwFlags |= MEDIAF_CONTENTCHANGED;
    Trimmer_InvalidateCaches();
    State().media->dwFlags &= ~MEDIAF_CONTENTCHANGED;
    EXPECT_EQ(0, View()->backBufferValid);
}

TEST_F(TrimmerTest, ASubclipsMarkersGoIntoItsParentAroundWhatLiesOutsideIt)
{
    // The parent: a marker before the subclip, one inside it, a region crossing its start and one
    // wholly inside it. The subclip spans 1 s to 2 s.
    const std::wstring path = Wav(L"parent.wav", 3.0,
                                  {{kRate / 4, 0, "Before"}, {kRate * 6 / 5, 0, "Inside"},
                                   {kRate / 2, kRate, "Crossing"}, {kRate * 11 / 10, kRate / 4, "Within"}});
    // In seconds the parent's markers are: Before at 0.25, Inside at 1.2, Crossing from 0.5 to 1.5
    // and Within from 1.1 to 1.35. Inside and Within belong wholly to the subclip and are to be
    // replaced by its own markers; the other two must survive.
    tMEDIA* parent = nullptr;
    ASSERT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project_->mediaPool, path.c_str(), &parent, 0, nullptr));
    // The subclip's markers are in its own time, counted from its start: New at 0.3 s, and the
    // region Span from 0.1 s to 0.3 s.
    tMEDIAMARKER mark = {};
    mark.tStart = 3 * kSecond / 10;
    wcscpy(mark.szName, L"New");
    tMEDIAMARKER region = {};
    region.tStart = kSecond / 10;
    region.tLength = kSecond / 5;
    region.dwFlags = MEDIAMARKER_REGION;
    wcscpy(region.szName, L"Span");
    auto names = [](const std::vector<tMEDIAMARKER>& v) {
        std::vector<std::pair<std::wstring, int64_t>> out;
        for (const tMEDIAMARKER& m : v)
            out.emplace_back(m.szName, m.tStart);
        return out;
    };
    std::vector<tMEDIAMARKER> merged;
    // The subclip's start of 1 s is added, so Span goes to 1.1 s and New to 1.3 s. The markers are
    // passed in the other order: the result comes back sorted by start.
    ASSERT_EQ(NK_S_OK, Trimmer_MergeMarkersForSave(&merged, parent, {mark, region}, kSecond, kSecond, false));
    const auto plain = names(merged);
    ASSERT_EQ(4u, plain.size());
    EXPECT_EQ(L"Before", plain[0].first);
    EXPECT_EQ(L"Crossing", plain[1].first) << "a region crossing the subclip's start stays";
    EXPECT_EQ(L"Span", plain[2].first);
    EXPECT_EQ(kSecond + kSecond / 10, plain[2].second);
    EXPECT_EQ(L"New", plain[3].first);
    EXPECT_EQ(kSecond + 3 * kSecond / 10, plain[3].second) << "moved to the parent's time";
    // Reversed: mirrored inside the subclip, a region keeping its extent.
    ASSERT_EQ(NK_S_OK, Trimmer_MergeMarkersForSave(&merged, parent, {mark, region}, kSecond, kSecond, true));
    const auto mirrored = names(merged);
    ASSERT_EQ(4u, mirrored.size());
    EXPECT_EQ(L"New", mirrored[2].first);
    EXPECT_EQ(2 * kSecond - 3 * kSecond / 10 - 1, mirrored[2].second);
    EXPECT_EQ(L"Span", mirrored[3].first);
    EXPECT_EQ(2 * kSecond - kSecond / 10 - 1 - kSecond / 5, mirrored[3].second);
    // No parent: nothing to write into.
    EXPECT_TRUE(NK_FAILED(Trimmer_MergeMarkersForSave(&merged, nullptr, {mark}, kSecond, kSecond, false)));
}

TEST_F(TrimmerTest, TheTimeBoxPaneCarriesTheTrimmersTransportStrip)
{
    ASSERT_NO_FATAL_FAILURE(OpenTrimmer());
    const std::wstring path = Wav(L"strip.wav", 2.0);
    ASSERT_EQ(NK_S_OK, Trimmer_OpenPath(path.c_str(), 0, 0, 0));
    RECT loop = {};
    ASSERT_EQ(1, TimeBox_GetButtonRect(View(), ID_TRANSPORT_LOOP_PLAYBACK, &loop)) << "the strip's loop button";
    // The state before the click is read and compared, so the test holds whether looping starts on
    // or off.
    const bool looping = (View()->state & TVS_LOOP) != 0;
    const POINT at = {(loop.left + loop.right) / 2, (loop.top + loop.bottom) / 2};
    SendMessageW(State().view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    SendMessageW(State().view, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    Pump();
    EXPECT_NE(looping, (View()->state & TVS_LOOP) != 0) << "the button reached the Trimmer";
}

namespace {
std::vector<int32_t> s_Topics;
// Records the topic asked for and answers the request itself, so the tests can read which topic a
// point leads to. It is installed just for the length of a test, and the former hook is put back.
int NKCALL TakeTopic(const tNKHELPREQUEST* r)
{
    s_Topics.push_back(r->topic);
    return 1;
}
} // namespace

TEST_F(TrimmerTest, F1OverTheViewAsksTheTopicOfTheBoxButtonOrAreaUnderThePoint)
{
    ASSERT_NO_FATAL_FAILURE(OpenTrimmer());
    ASSERT_EQ(NK_S_OK, Trimmer_OpenPath(Wav(L"help.wav", 2.0).c_str(), 0, 0, 0));
    Pump();
    tTRACKVIEW* v = View();
    // The second rectangle, called rewind, receives the place of the Play button further down.
    RECT loop = {}, rewind = {};
    ASSERT_EQ(1, TimeBox_GetButtonRect(v, ID_TRANSPORT_LOOP_PLAYBACK, &loop));
    const RECT box = v->panes[TVP_TIMEBOXES]->boxes[0];
    ASSERT_LT(box.left, box.right) << "the position box shows";
    const RECT& area = v->panes[TVP_TRACKAREA]->rect;
    // Sends WM_HELP as F1 would and returns the topic asked for, or 0 if none was. The point comes
    // in view coordinates and by value, so turning it into the screen coordinates that HELPINFO
    // needs leaves the caller's point alone. The record is cleared first, so an earlier topic
    // cannot be taken for this one.
    auto f1 = [&](POINT pt) {
        HELPINFO info = {};
        info.cbSize = sizeof(info);
        info.iContextType = HELPINFO_WINDOW;
        info.hItemHandle = State().view;
        ClientToScreen(State().view, &pt);
        info.MousePos = pt;
        s_Topics.clear();
        SendMessageW(State().view, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        return s_Topics.empty() ? 0 : s_Topics.back();
    };
    const PFNNKHELPHOOK previous = NkHelp_SetHook(TakeTopic);
    EXPECT_EQ(38425, f1({(loop.left + loop.right) / 2, (loop.top + loop.bottom) / 2})) << "loop button";
    EXPECT_EQ(37700, f1({(box.left + box.right) / 2, (box.top + box.bottom) / 2})) << "position box";
    EXPECT_EQ(9578, f1({(area.left + area.right) / 2, (area.top + area.bottom) / 2})) << "track area";
    // The number of buttons that fit depends on the width of the pane, so Play is checked only
    // where the strip really shows it.
    if (TimeBox_GetButtonRect(v, ID_TRANSPORT_PLAY, &rewind) == 1) {
        EXPECT_EQ(38426, f1({(rewind.left + rewind.right) / 2, (rewind.top + rewind.bottom) / 2})) << "play";
    }
    NkHelp_SetHook(previous);
}

TEST_F(TrimmerTest, F1OverTheMainTimelinesBoxesAsksTheirTopics)
{
    tTRACKVIEW* v = g_MainTrackView;
    ASSERT_NE(nullptr, v);
    ASSERT_NE(nullptr, v->panes[TVP_TIMEBOXES]);
    const RECT box = v->panes[TVP_TIMEBOXES]->boxes[0];
    // An empty rectangle means that the box is not shown and there is no point to aim at, so the
    // test is skipped instead of failing.
    if (box.right <= box.left)
        GTEST_SKIP() << "the main timeline shows no time boxes in this frame";
    POINT pt = {(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    ClientToScreen(v->hwnd, &pt);
    HELPINFO info = {};
    info.cbSize = sizeof(info);
    info.iContextType = HELPINFO_WINDOW;
    info.hItemHandle = v->hwnd;
    info.MousePos = pt;
    const PFNNKHELPHOOK previous = NkHelp_SetHook(TakeTopic);
    s_Topics.clear();
    SendMessageW(v->hwnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    // Put back before the checks: a failed ASSERT returns at once and would leave this hook
    // installed for the tests that follow.
    NkHelp_SetHook(previous);
    ASSERT_FALSE(s_Topics.empty());
    EXPECT_EQ(37700, s_Topics.back());
}

namespace {

// A hand on its own thread for the Trimmer's context menu: once the popup shows, it reads whether the
// item is enabled, and chooses it with the keys (Down until it is highlighted, then Enter), or leaves
// the menu with Esc when it is greyed.
class CMenuKeys {
public:
    // The thread starts inside the constructor and may use the other members at once. That is
    // sound because thread_ is declared last and members are initialised in the order of
    // declaration.
    explicit CMenuKeys(UINT command) : thread_([this, command] { Run(command); }) {}
    // Waits until the thread is done, so the test leaves the block that holds the object only when
    // no more keys can be sent. A thread still running at its destruction would end the process.
    ~CMenuKeys() { thread_.join(); }
    bool Seen() const { return seen_; }
    bool Enabled() const { return enabled_; }

private:
    void Run(UINT command)
    {
        HWND popup = nullptr;
        for (DWORD began = GetTickCount(); GetTickCount() - began < 10000 && !popup; Sleep(5)) {
            // #32768 is the window class that Windows itself gives to popup menus. The search is
            // repeated every 5 ms for up to 10 s, as this thread starts before the menu is opened.
            HWND h = FindWindowW(L"#32768", nullptr);
            if (h && IsWindowVisible(h))
                popup = h;
        }
        HMENU menu = popup ? reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0)) : nullptr;
        if (!menu) {
            if (popup)
                PostMessageW(popup, WM_KEYDOWN, VK_ESCAPE, 0);
            // Left with seen_ false, which the test reports as "no menu".
            return;
        }
        seen_ = true;
        const UINT state = GetMenuState(menu, command, MF_BYCOMMAND);
        // An item that is missing counts the same as one that is greyed: enabled_ stays false. The
        // menu still has to be closed, because the test's own thread is held in it until then.
        if (state == static_cast<UINT>(-1) || (state & (MF_GRAYED | MF_DISABLED))) {
            PostMessageW(popup, WM_KEYDOWN, VK_ESCAPE, 0);
            return;
        }
        enabled_ = true;
        // A limit on the steps, so that an item the highlight never reaches ends in Esc below and
        // not in an endless walk round the menu.
        for (int step = 0; step < 64; ++step) {
            // Posted, not sent: the menu runs a message loop of its own on the test's thread and
            // takes its keys from the queue.
            PostMessageW(popup, WM_KEYDOWN, VK_DOWN, 0);
            // The next key goes only once the menu has moved its highlight for this one, so that
            // Enter never follows a Down still waiting.
            bool moved = false;
            for (DWORD began = GetTickCount(); GetTickCount() - began < 20000 && !moved; Sleep(2)) {
                int lit = -1;
                for (int i = 0; i < GetMenuItemCount(menu); ++i)
                    if (GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_HILITE)
                        lit = i;
                // A highlight at another position than last time means the key has been handled.
                // The first round compares with -1, nothing highlighted, so the first item to
                // light up counts as a move.
                moved = lit != last_;
                last_ = lit;
            }
            if (!moved)
                break;
            if (GetMenuState(menu, command, MF_BYCOMMAND) & MF_HILITE) {
                PostMessageW(popup, WM_KEYDOWN, VK_RETURN, 0);
                return;
            }
        }
        PostMessageW(popup, WM_KEYDOWN, VK_ESCAPE, 0);
    }
    int last_ = -1;
    // Written by the menu thread and read by the test's thread, hence atomic.
    std::atomic<bool> seen_{false}, enabled_{false};
    std::thread thread_;
};

} // namespace

// The whole range table of Add Media from Cursor (32744) and up to Cursor (32745), chosen from the
// Trimmer's context menu with both rows of an AVI with sound selected: which items the menu offers,
// and the range of the media each adds (the video and the audio event alike) and where it lands.
TEST_F(TrimmerTest, AddMediaFromTheMenuTakesTheRangeOfTheTableForBothRows)
{
    ASSERT_NO_FATAL_FAILURE(OpenTrimmer());
    fixtures::OdmlSpec spec;
    spec.frames = 300;   // twelve seconds
    fixtures::AviAudioSpec audio;
    audio.data = fixtures::PcmPattern(48000 * 12, 2, 16, 5);
    spec.audio.push_back(audio);
    const std::wstring path = dir_.Path(L"both.avi");
    fixtures::WriteOdmlAvi(path, spec);
    ASSERT_EQ(NK_S_OK, Trimmer_OpenPath(path.c_str(), 0, 0, 0));
    Pump();
    ASSERT_EQ(2, State().rowCount);
    (void)Trimmer_Command(ID_TRIMMER_SELECT_VIDEO_AND_AUDIO, 0);
    // A minute of timeline, so that no main selection is cut short.
    tTRACK* filler = nullptr;
    // Its event has no media of the file under test, so the helper that collects the added events
    // passes over it although it is an audio event.
    ASSERT_EQ(NK_S_OK, Track_Create(&filler, project_, TRACKTYPE_AUDIO, -1, L"Filler"));
    tEVENT* long_ = nullptr;
    ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&long_, project_, filler, 0, 60 * kSecond));
    Project_UpdateLength(project_, 1, 0);
    Flush();
    ASSERT_NE(nullptr, g_MainTrackView);
    const int64_t S = kSecond;
    // The rule the rows follow: with both selections the main one gives the length. "From" begins
    // at the Trimmer selection's start, "up to" ends at its end: for 2 s to 8 s and a length of 4
    // s that is media 2 to 6 or 4 to 8. With the Trimmer's alone the whole of it is added. With
    // the main one alone the Trimmer's cursor takes the place of the start or the end.
    struct Case {
        const char* what;
        int64_t T, TL;          // the Trimmer selection
        int64_t M, ML;          // the main selection (its cursor at M)
        UINT command;
        bool offered;
        // "Up to" lands so that the clip ends at the main cursor, and loses its front where there
        // is no room. Trimmer 2 s to 8 s with the cursor at 3 s: only the last 3 s fit, so s is 5,
        // n is 3 and at is 0. The media can run out too: 4 s wanted before a Trimmer cursor at 2 s
        // gives 0 to 2, placed at 18 with the main cursor at 20.
        int64_t s, n, at;       // the media range added and where it starts; n 0: nothing
    } const cases[] = {
        {"both, Trimmer shorter: from", 2 * S, 3 * S, 20 * S, 4 * S, ID_TRIMMER_ADD_FROM_CURSOR, true, 2 * S, 4 * S, 20 * S},
        {"both, Trimmer shorter: up to", 2 * S, 3 * S, 20 * S, 4 * S, ID_TRIMMER_ADD_UP_TO_CURSOR, true, 1 * S, 4 * S, 16 * S},
        {"both, Trimmer longer: from", 2 * S, 6 * S, 20 * S, 4 * S, ID_TRIMMER_ADD_FROM_CURSOR, true, 2 * S, 4 * S, 20 * S},
        {"both, Trimmer longer: up to", 2 * S, 6 * S, 20 * S, 4 * S, ID_TRIMMER_ADD_UP_TO_CURSOR, true, 4 * S, 4 * S, 16 * S},
        {"Trimmer only: from", 2 * S, 6 * S, 3 * S, 0, ID_TRIMMER_ADD_FROM_CURSOR, true, 2 * S, 6 * S, 3 * S},
        {"Trimmer only, cut at 0: up to", 2 * S, 6 * S, 3 * S, 0, ID_TRIMMER_ADD_UP_TO_CURSOR, true, 5 * S, 3 * S, 0},
        {"Trimmer only, room: up to", 2 * S, 6 * S, 10 * S, 0, ID_TRIMMER_ADD_UP_TO_CURSOR, true, 2 * S, 6 * S, 4 * S},
        {"Trimmer only, cursor at 0: up to", 2 * S, 6 * S, 0, 0, ID_TRIMMER_ADD_UP_TO_CURSOR, false, 0, 0, 0},
        {"main only: from", 2 * S, 0, 20 * S, 4 * S, ID_TRIMMER_ADD_FROM_CURSOR, true, 2 * S, 4 * S, 20 * S},
        {"main only: up to", 2 * S, 0, 20 * S, 4 * S, ID_TRIMMER_ADD_UP_TO_CURSOR, true, 0, 2 * S, 18 * S},
        {"main only, Trimmer at the end: from", 12 * S, 0, 20 * S, 4 * S, ID_TRIMMER_ADD_FROM_CURSOR, false, 0, 0, 0},
        {"main only, Trimmer at 0: up to", 0, 0, 20 * S, 4 * S, ID_TRIMMER_ADD_UP_TO_CURSOR, false, 0, 0, 0},
        {"neither: from adds nothing", 2 * S, 0, 5 * S, 0, ID_TRIMMER_ADD_FROM_CURSOR, true, 0, 0, 0},
        {"neither: up to adds nothing", 2 * S, 0, 5 * S, 0, ID_TRIMMER_ADD_UP_TO_CURSOR, true, 0, 0, 0},
    };
    // Collects the events whose active take plays the test's file, the video ones first. The
    // output is emptied at the start, so the same vector can be filled again.
    auto added = [&](std::vector<const tEVENT*>& out) {
        out.clear();
        for (int type : {TRACKTYPE_VIDEO, TRACKTYPE_AUDIO})
            for (const tEVENT* e : ProjectEvents(type))
                if (e->pActiveTake && e->pActiveTake->pMedia && !_wcsicmp(e->pActiveTake->pMedia->szPath, path.c_str()))
                    out.push_back(e);
    };
    for (const Case& c : cases) {
        std::vector<const tEVENT*> before, after;
        added(before);
        TrackView_SetSelectionEx(View(), c.T, c.TL, 0);
        TrackView_SetSelectionEx(g_MainTrackView, c.M, c.ML, 0);
        Flush();
        const uint32_t undo = UndoCount();
        {
            // Started before the menu, because Trimmer_ContextMenu holds this thread until the
            // menu has closed. The block around it makes the destructor wait for the thread before
            // the results are examined, also when the ASSERT below returns early.
            CMenuKeys hand(c.command);
            const tTRACKVIEW* v = View();
            const RECT& area = v->panes[TVP_TRACKAREA]->rect;
            POINT at = {area.left + 20, area.top + State().rows[0]->nHeight / 2};
            ClientToScreen(State().view, &at);
            Trimmer_ContextMenu(Trimmer_Get(), at, true);
            ASSERT_TRUE(PumpUntil([&] { return hand.Seen(); }, 5000)) << c.what << ": no menu";
            EXPECT_EQ(c.offered, hand.Enabled()) << c.what;
        }
        Flush();
        added(after);
        // Two kinds of row come here: a greyed item, and one that can be chosen but finds nothing
        // to add. Neither may leave an undo record, so the Undo at the end of the loop is skipped:
        // it would take back a step that is not this row's.
        if (c.n == 0) {
            EXPECT_EQ(before.size(), after.size()) << c.what << ": nothing added";
            EXPECT_EQ(undo, UndoCount()) << c.what;
            continue;
        }
        EXPECT_EQ(undo + 1, UndoCount()) << c.what << ": one undo step";
        // The new events are those whose pointers were not there before the command. There must be
        // two, one for each row, and both are held to the same place, length and media offset, so
        // picture and sound stay together.
        std::vector<const tEVENT*> fresh;
        for (const tEVENT* e : after)
            if (std::find(before.begin(), before.end(), e) == before.end())
                fresh.push_back(e);
        ASSERT_EQ(2u, fresh.size()) << c.what << ": a video and an audio event";
        bool video = false, sound = false;
        for (const tEVENT* e : fresh) {
            const bool isVideo = e->nType == TRACKTYPE_VIDEO;
            (isVideo ? video : sound) = true;
            const char* row = isVideo ? "video" : "audio";
            EXPECT_EQ(c.at, e->nStart) << c.what << ", " << row;
            EXPECT_EQ(c.n, e->nLength) << c.what << ", " << row;
            EXPECT_EQ(c.s, e->pActiveTake->nOffset) << c.what << ", " << row << " media offset";
        }
        EXPECT_TRUE(video && sound) << c.what;
        // Taken back, so that the next case starts from the same timeline.
        SendMessageW(frame_, WM_COMMAND, ID_EDIT_UNDO, 0);
        Flush();
    }
}
