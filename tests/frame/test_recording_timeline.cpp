// The main timeline and recording: the growing event's body shows the waveform received so far
// (when "Waveform display while recording" says so), its row is drawn again as data arrives, and the
// part not yet recorded stays empty; an audio header's record-input button sets input monitoring and
// the channels the track records.
#include "frame_fixture.h"
#include "view_picture.h"

#include <string.h>

#include <string>
#include <vector>

#include "../media/media_fixtures.h"
#include "audio/record/recorder.h"
#include "include/event.h"
#include "include/prefs.h"
#include "model/app_state.h"
#include "model/bus_strips.h"
#include "model/project.h"
#include "model/track.h"
#include "nkengine.h"
#include "nklist.h"
#include "media/media.h"
#include "shell/app_loop.h"
#include "shell/current_project.h"
#include "timeline/timeline.h"
#include "timeline/displaylist.h"
#include "timeline/trackview.h"
#include "editing/event_menu.h"
#include "tracks/header_layout.h"
#include "tracks/record_input.h"
#include "resources/persist_res.h"
#include "thread_dialog.h"
#include "track.h"

namespace {

constexpr int64_t kSecond = 10000000;
constexpr uint32_t kRate = 48000;
constexpr int32_t kBlock = 480;

// The record-input menu as the header tracked it, and the command the "user" picks.
struct tSEENMENU {
    std::vector<std::wstring> texts;
    std::vector<bool> checked;
    UINT answer = 0;
    int tracked = 0;
} s_Seen;

void Walk(HMENU menu)
{
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            Walk(sub);
            continue;
        }
        wchar_t text[64] = {};
        GetMenuStringW(menu, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
        if (!text[0])
            continue;
        s_Seen.texts.push_back(text);
        s_Seen.checked.push_back((GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_CHECKED) != 0);
    }
}

UINT Answer(HMENU menu, UINT, int, int, HWND)
{
    s_Seen.texts.clear();
    s_Seen.checked.clear();
    ++s_Seen.tracked;
    Walk(menu);
    return s_Seen.answer;
}

using frametest::ItemOf;
using frametest::ViewPicture;

// The record folder dialog a click shows, answered once it appears: what it showed and the button.
struct tFOLDERANSWER {
    int button;
    bool asked;
    std::wstring shown;
} s_FolderAnswer;

void CALLBACK AnswerFolderDialog(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND dlg = testdlg::FindThreadDialog(L"Project Recorded Files Folder");
    if (!dlg)
        return;
    KillTimer(nullptr, id);
    s_FolderAnswer.asked = true;
    wchar_t text[MAX_PATH] = L"";
    GetDlgItemTextW(dlg, IDC_PP_RECFOLDER, text, MAX_PATH);
    s_FolderAnswer.shown = text;
    PostMessageW(dlg, WM_COMMAND, s_FolderAnswer.button, 0);
}

class RecordingTimeline : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        ShowWindow(frame_, SW_SHOWNOACTIVATE);
        Pump();
        g_Prefs = g_DefaultPrefs;
        g_Prefs.showPostRecordDialog = 0;   // no review dialog when the recording ends
        MediaPool_GetAppPool();
        project_ = Project_Create();
        ASSERT_NE(nullptr, project_);
        previous_ = App_SetCurrentProject(project_);
        wcscpy(project_->szRecordFolder, dir_.Root().c_str());
        fixtures::WavSpec port;
        port.rate = kRate;
        port.frames = 1;
        fixtures::WriteWav(dir_.Path(L"port.wav"), port);
        ASSERT_EQ(S_OK, NkRecordPort_OpenFile(0, dir_.Path(L"port.wav").c_str()));
        if (!Recorder_Get()) {
            ASSERT_EQ(NK_S_OK, CRecorder_Create(&own_));
            Recorder_Set(own_);
        }
    }
    void TearDown() override
    {
        if (own_) {
            Recorder_Set(nullptr);
            CRecorder_Destroy(own_);
        }
        NkRecordPort_Close(0);
        App_SetCurrentProject(previous_);
        Flush();
        Project_Destroy(project_);
        FrameTest::TearDown();
    }
    static void Flush()
    {
        App_FlushChangesForced();
        Pump();
    }
    // Loud stereo blocks (a full-scale square on the left, half of it on the right) from..to.
    void Feed(int64_t from, int64_t to)
    {
        tNKRECORDBLOCK b = {};
        b.nInput = 0;
        b.wfx.wFormatTag = WAVE_FORMAT_PCM;
        b.wfx.nChannels = 2;
        b.wfx.nSamplesPerSec = kRate;
        b.wfx.wBitsPerSample = 16;
        b.wfx.nBlockAlign = 4;
        b.wfx.nAvgBytesPerSec = kRate * 4;
        b.nBlockFrames = kBlock;
        Recorder_RecordCallback(&b, NKREC_FORMAT, 0);
        std::vector<int16_t> samples(kBlock * 2);
        for (int32_t i = 0; i < kBlock; ++i) {
            samples[i * 2] = static_cast<int16_t>(i & 1 ? 30000 : -30000);
            samples[i * 2 + 1] = static_cast<int16_t>(i & 1 ? 15000 : -15000);
        }
        for (int64_t clock = from; clock < to; clock += kBlock) {
            b.nStartFrame = clock;
            b.nPosition = clock;
            b.nFrames = kBlock;
            b.pSamples = reinterpret_cast<uint8_t*>(samples.data());
            Recorder_RecordCallback(&b, NKREC_DATA, 1);
            if ((clock / kBlock) % 32 == 0)
                Sleep(1);
        }
    }
    tTRACKVIEW* View() const { return g_MainTrackView; }
    // A click on the track's record-input button (its menu answers what s_Seen says).
    void ClickInputButton(tTRACK* track)
    {
        tTRACKVIEW* view = View();
        ASSERT_NE(nullptr, view);
        TrackList_LayoutHeaders(view);
        const RECT b = TrackList_GetControlRect(view, track, TLH_RECORDINPUT);
        ASSERT_LT(b.left, b.right) << "the header shows its record-input button";
        const int x = (b.left + b.right) / 2, y = (b.top + b.bottom) / 2;
        SendMessageW(view->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        SendMessageW(view->hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        Flush();
    }

    // A click on the track's arm box with the keys; true when it asked for the record folder (and
    // the dialog was answered with the button).
    bool ClickArm(tTRACK* track, int button, WPARAM keys)
    {
        tTRACKVIEW* view = View();
        if (!view)
            return false;
        TrackList_LayoutHeaders(view);
        const RECT arm = TrackList_GetControlRect(view, track, TLH_ARM);
        EXPECT_LT(arm.left, arm.right) << "the header shows its arm button";
        if (arm.right <= arm.left)
            return false;
        const int x = (arm.left + arm.right) / 2, y = (arm.top + arm.bottom) / 2;
        s_FolderAnswer = {button, false, L""};
        const UINT_PTR timer = SetTimer(nullptr, 0, 30, AnswerFolderDialog);
        SendMessageW(view->hwnd, WM_LBUTTONDOWN, keys | MK_LBUTTON, MAKELPARAM(x, y));
        SendMessageW(view->hwnd, WM_LBUTTONUP, keys, MAKELPARAM(x, y));
        KillTimer(nullptr, timer);
        Flush();
        return s_FolderAnswer.asked;
    }

    fixtures::TempDir dir_;
    tPROJECT* project_ = nullptr;
    tPROJECT* previous_ = nullptr;
    CRecorder* own_ = nullptr;
};

} // namespace

TEST_F(RecordingTimeline, TheGrowingEventShowsWhatWasRecordedSoFar)
{
    struct tCASE {
        const char* what;
        int32_t mode;   // "Waveform display while recording": 2 always, 0 never
        bool wave;
    };
    const tCASE cases[] = {{"shown", 2, true}, {"not shown", 0, false}};
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.what);
        g_Prefs.pref10446 = c.mode;
        tTRACK* track = nullptr;
        ASSERT_EQ(NK_S_OK, Track_Create(&track, project_, TRACKTYPE_AUDIO, -1, L"Voice"));
        track->nHeight = 80;
        track->block.audio.nRecordPort = 0;
        ASSERT_EQ(NK_S_OK, Recorder_ArmTrack(project_, track));
        ASSERT_EQ(NK_S_OK, Recorder_Start(project_, kSecond, -1, 0));
        tTRACKVIEW* view = View();
        ASSERT_NE(nullptr, view);
        TrackView_SetVisibleRange(view, 0, 8 * kSecond, TVR_SYSTEM);
        Flush();
        ASSERT_TRUE(track->pEvents && track->pEvents->nCount == 1);
        tEVENT* event = static_cast<tEVENT**>(track->pEvents->pItems)[0];

        // Two seconds arrive from the recording's start; the event grows to four.
        Feed(kRate, 3 * kRate);
        tRECORDLIVEPEAKS live = {};
        if (Recorder_GetLivePeaks(event, &live)) {
            std::vector<int16_t> out(2 * 2 * 2);
            int32_t delivered = 0;
            for (int i = 0; i < 2000 && delivered < 2; ++i) {
                Sleep(10);
                live.peaks->GetMinMax(0, 2 * kRate, out.data(), 2, &delivered);
            }
            live.peaks->Release();
            ASSERT_EQ(2, delivered);
        } else {
            Sleep(100);
        }
        ASSERT_TRUE(Recorder_GrowEvents(project_, 5 * kSecond));
        // As the position poll does: the rows of the recording tracks are drawn again.
        ValidateRect(view->hwnd, nullptr);
        EXPECT_EQ(c.wave, Recorder_NoteLiveData(project_));
        App_OrChanges(&g_PendingChanges, 0x4);
        App_FlushChangesForced();
        RECT dirty = {};
        EXPECT_TRUE(GetUpdateRect(view->hwnd, &dirty, FALSE));
        Pump();

        ViewPicture picture(view);
        picture.Paint();
        const tTVDISPLAYITEM* item = ItemOf(view, event);
        ASSERT_NE(nullptr, item);
        const RECT r = item->rect;
        const int h = r.bottom - r.top;
        ASSERT_GT(h, 40);
        EXPECT_GE(dirty.bottom, r.bottom) << "the recording's row is drawn again";
        EXPECT_LE(dirty.top, r.top);
        const int recorded = TrackView_TimeToX(view, 2 * kSecond), ahead = TrackView_TimeToX(view, 4 * kSecond);
        ASSERT_GT(ahead, recorded + 4);
        ASSERT_GT(r.right, ahead);
        const COLORREF white = RGB(255, 255, 255);
        // Two bands: the left's square reaches near its band's edges, the right's half as far.
        const int leftBandTop = r.top + 3, rightNearCentre = r.top + (h - 1) / 2 + 1 + (h - 1) / 4 - 4;
        EXPECT_EQ(c.wave, picture.At(recorded, leftBandTop) != white) << "left, recorded";
        EXPECT_EQ(c.wave, picture.At(recorded, rightNearCentre) != white) << "right, recorded";
        EXPECT_EQ(white, picture.At(ahead, leftBandTop)) << "nothing recorded there yet";
        EXPECT_EQ(white, picture.At(ahead, rightNearCentre)) << "nothing recorded there yet";

        ASSERT_EQ(NK_S_OK, Recorder_Finish(project_, 0, 0, -1));
        Recorder_DisarmTrack(track);
        Track_Remove(project_, track, 1);
        Flush();
    }
}

// The record-input button of an audio header opens its menu, checked for the track; the choice sets
// input monitoring or the channels recorded (an armed track is armed again for them); the button
// is lit while the track monitors.
TEST_F(RecordingTimeline, TheRecordInputButtonSetsMonitoringAndChannels)
{
    tTRACK* track = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&track, project_, TRACKTYPE_AUDIO, -1, L"Voice"));
    track->nHeight = 60;
    track->block.audio.nRecordPort = 0;
    Track_SetInputMonitorMode(track, INPUTMONITOR_OFF);
    ASSERT_EQ(INPUTMONITOR_OFF, Track_GetInputMonitorMode(track));
    ASSERT_EQ(NK_S_OK, Recorder_ArmTrack(project_, track));
    Flush();
    tTRACKVIEW* view = View();
    ASSERT_NE(nullptr, view);
    g_TrackViewTrackPopup = Answer;
    s_Seen = tSEENMENU{};
    const std::vector<std::wstring> texts = {L"O&ff", L"O&n", L"&Auto", L"&Stereo", L"&Left", L"&Right"};
    struct tCASE {
        const char* what;
        UINT answer;
        std::vector<bool> checkedBefore;
        int32_t mode, channels;
    };
    const tCASE cases[] = {
        {"monitoring on", ID_INPUTMONITOR_ON, {true, false, false, true, false, false}, INPUTMONITOR_ON, 0},
        {"monitoring auto", ID_INPUTMONITOR_AUTO, {false, true, false, true, false, false}, INPUTMONITOR_AUTO, 0},
        {"the left channel", ID_RECINPUT_LEFT, {false, false, true, true, false, false}, INPUTMONITOR_AUTO, 1},
        {"nothing chosen", 0, {false, false, true, false, true, false}, INPUTMONITOR_AUTO, 1},
        {"monitoring off", ID_INPUTMONITOR_OFF, {false, false, true, false, true, false}, INPUTMONITOR_OFF, 1},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.what);
        s_Seen.answer = c.answer;
        const int before = s_Seen.tracked;
        ClickInputButton(track);
        ASSERT_EQ(before + 1, s_Seen.tracked) << "the button opened no menu";
        EXPECT_EQ(texts, s_Seen.texts);
        EXPECT_EQ(c.checkedBefore, s_Seen.checked);
        EXPECT_EQ(c.mode, Track_GetInputMonitorMode(track));
        EXPECT_EQ(c.mode != INPUTMONITOR_OFF, (track->audioState.dwAudioFlags & TRKAUDIO_MONITOR) != 0);
        EXPECT_EQ(c.channels, track->block.audio.nRecordChannel);
        EXPECT_TRUE(Recorder_IsArmed(track)) << "the track stays armed";
        // The button is lit while the track monitors.
        ViewPicture picture(view);
        picture.Paint();
        const RECT b = TrackList_GetControlRect(view, track, TLH_RECORDINPUT);
        const COLORREF face = GetSysColor(COLOR_BTNFACE) & 0xffffff;
        EXPECT_EQ(c.mode == INPUTMONITOR_OFF, picture.At(b.left + 3, b.top + 3) == face);
    }
    g_TrackViewTrackPopup = nullptr;
    Recorder_DisarmTrack(track);
    Track_Remove(project_, track, 1);
    Flush();
}

// With two or more inputs the record-input menu lists the default input and every input port, in
// stereo and by channel, the track's own marked; a choice sets the track's port and channels.
TEST_F(RecordingTimeline, TheRecordInputMenuListsEveryInputPort)
{
    fixtures::WavSpec port;
    port.rate = kRate;
    port.frames = 1;
    fixtures::WriteWav(dir_.Path(L"port2.wav"), port);
    ASSERT_EQ(S_OK, NkRecordPort_OpenFile(1, dir_.Path(L"port2.wav").c_str()));
    ASSERT_EQ(NK_S_OK, BusModel_LoadStrips(project_, 0));
    ASSERT_EQ(2, BusModel_GetInputPortCount(project_));
    g_Prefs.defaultRecordPort = 0;
    tTRACK* track = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&track, project_, TRACKTYPE_AUDIO, -1, L"Voice"));
    track->nHeight = 60;
    track->block.audio.nRecordPort = 0;
    ASSERT_EQ(NK_S_OK, Recorder_ArmTrack(project_, track));
    Flush();
    g_TrackViewTrackPopup = Answer;
    s_Seen = tSEENMENU{};
    const std::vector<std::wstring> texts = {
        L"O&ff", L"O&n", L"&Auto",
        L"&Default Input (Input 1)", L"Input  &1 (Input 1)", L"Input  &2 (Input 2)",
        L"&Default Input (Input 1 Left)", L"&Default Input (Input 1 Right)", L"Input  &1 (Input 1 Left)",
        L"Input  &1 (Input 1 Right)", L"Input  &2 (Input 2 Left)", L"Input  &2 (Input 2 Right)"};
    auto marks = [](int stereo, int mono) {
        std::vector<bool> v(12, false);
        v[0] = true;   // monitoring off
        if (stereo >= 0)
            v[3 + stereo] = true;
        if (mono >= 0)
            v[6 + mono] = true;
        return v;
    };
    struct tCASE {
        const char* what;
        UINT answer;
        std::vector<bool> checkedBefore;
        int32_t port, channels;
    };
    const tCASE cases[] = {
        {"input 2, right", ID_RECINPUT_PORTMONO_FIRST + 3, marks(1, -1), 1, 2},
        {"the default input in stereo", ID_RECINPUT_DEFAULTSTEREO, marks(-1, 5), -1, 0},
        {"input 1, left", ID_RECINPUT_PORTMONO_FIRST, marks(0, -1), 0, 1},
        {"nothing chosen", 0, marks(-1, 2), 0, 1},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.what);
        s_Seen.answer = c.answer;
        const int before = s_Seen.tracked;
        ClickInputButton(track);
        ASSERT_EQ(before + 1, s_Seen.tracked) << "the button opened no menu";
        EXPECT_EQ(texts, s_Seen.texts);
        EXPECT_EQ(c.checkedBefore, s_Seen.checked);
        EXPECT_EQ(c.port, track->block.audio.nRecordPort);
        EXPECT_EQ(c.channels, track->block.audio.nRecordChannel);
        EXPECT_TRUE(Recorder_IsArmed(track)) << "the track is armed for its new input";
    }
    g_TrackViewTrackPopup = nullptr;
    Recorder_DisarmTrack(track);
    Track_Remove(project_, track, 1);
    NkRecordPort_Close(1);
    Flush();
}

// The first arm of a project asks where its takes go: Cancel arms nothing, OK confirms the folder
// for the project so that later arms do not ask, and Shift asks again; disarming never asks.
TEST_F(RecordingTimeline, TheFirstArmOfAProjectAsksForTheRecordFolder)
{
    tTRACK* track = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&track, project_, TRACKTYPE_AUDIO, -1, L"Voice"));
    track->nHeight = 60;
    track->block.audio.nRecordPort = 0;
    Flush();
    g_Prefs.doNotPromptForRecordFilesPath = 0;
    const bool armed = true, asks = true;
    struct Row {
        const char* what;
        int button;
        WPARAM keys;
        bool asked, armedAfter, confirmedAfter;
    };
    const Row rows[] = {
        {"the first arm, cancelled", IDCANCEL, 0, asks, !armed, false},
        {"the first arm, OK", IDOK, 0, asks, armed, true},
        {"disarming", IDOK, 0, !asks, !armed, true},
        {"arming a confirmed folder", IDOK, 0, !asks, armed, true},
        {"disarming again", IDOK, 0, !asks, !armed, true},
        {"Shift, cancelled", IDCANCEL, MK_SHIFT, asks, !armed, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.asked, ClickArm(track, r.button, r.keys));
        if (r.asked) {
            EXPECT_EQ(dir_.Root(), s_FolderAnswer.shown);
        }
        EXPECT_EQ(r.armedAfter, (track->dwFlags & TRKF_ARMED) != 0);
        EXPECT_EQ(r.armedAfter, Recorder_IsArmed(track) != 0);
        EXPECT_EQ(r.confirmedAfter, Project_IsRecordFolderChanged(project_) != 0);
    }
    // With "Do not prompt for Record Files Path" a new project's first arm does not ask.
    tTRACK* other = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&other, project_, TRACKTYPE_AUDIO, -1, L"Other"));
    project_->dwFlags &= ~PRJF_RECORDFOLDERCHANGED;
    g_Prefs.doNotPromptForRecordFilesPath = 1;
    other->nHeight = 60;
    other->block.audio.nRecordPort = 0;
    Flush();
    EXPECT_FALSE(ClickArm(other, IDCANCEL, 0));
    EXPECT_TRUE(other->dwFlags & TRKF_ARMED);
    Recorder_DisarmTrack(other);
}
