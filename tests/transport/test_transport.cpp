// The transport front end on the null device: play and stop with the engine's host messages in their
// order and the timeline told when playback begins and ends, a run that ends by itself and the play
// refused until its stop is handled, loop playback, the state word and the project length.
#include "transport_fixture.h"

#include <algorithm>
#include <vector>

#include "audio/engine/engine_host.h"
#include "include/prefs.h"
#include "model/app_state.h"
#include "media/media.h"
#include "model/event.h"
#include "model/take.h"
#include "model/project.h"
#include "model/track.h"
#include "project.h"
#include "transport/transport.h"
#include "transport/transport_hooks.h"

using namespace transporttest;

namespace {

constexpr int64_t kSecond = 10000000;

} // namespace

TEST_F(TransportTest, PlayAndStopTellTheTimelineAndKeepTheHostOrder)
{
    EXPECT_TRUE(Transport_IsStopped());
    EXPECT_FALSE(Transport_IsAnyOpen());
    ASSERT_EQ(NK_S_OK, Transport_Play(project, kSecond / 2, 60 * kSecond, -1, -1, 0, 1.0));
    // The start notices came on this thread: the state, the timeline and the poll are there at once.
    EXPECT_TRUE(Transport_IsPlaying());
    EXPECT_TRUE(Transport_IsAnyOpen());
    EXPECT_TRUE(Transport_IsAnyPlaying());
    EXPECT_FALSE(Transport_IsRecording());
    ASSERT_EQ(1u, s_View.calls.size());
    EXPECT_EQ("begin@" + std::to_string(kSecond / 2), s_View.calls[0]);
    ASSERT_TRUE(PumpUntil([&] { return !s_View.positions.empty() && s_View.positions.back() > kSecond / 2 + 2000000; },
                          5000));
    // The play line moved forward from the start with the engine's position.
    EXPECT_GE(s_View.positions.front(), kSecond / 2);
    EXPECT_TRUE(std::is_sorted(s_View.positions.begin(), s_View.positions.end()));
    ASSERT_EQ(NK_S_OK, Transport_StopPlayback(project, 3 * kSecond, -1));
    EXPECT_TRUE(Transport_IsStopped());
    EXPECT_FALSE(Transport_IsAnyOpen());
    EXPECT_FALSE(Transport_IsStopPending());
    ASSERT_EQ(2u, s_View.calls.size());
    EXPECT_EQ("end", s_View.calls[1]);
    // The engine's position moved where the stop asked.
    EXPECT_EQ(3 * kSecond, Transport_GetPosEx(0));
    ExpectRunOrder(HostCodes(), 5);
    // A stop with nothing playing changes nothing; -1 keeps the position.
    EXPECT_EQ(NK_S_OK, Transport_StopPlayback(project, -1, -1));
    EXPECT_EQ(3 * kSecond, Transport_GetPosEx(0));
    EXPECT_EQ(2u, s_View.calls.size());
}

TEST_F(TransportTest, ARunThatEndsByItselfIsHandledByTheFrameBeforeTheNextPlay)
{
    ASSERT_EQ(NK_S_OK, Transport_Play(project, 0, kSecond / 5, -1, -1, 0, 1.0));
    // The engine thread reports the end: the bits drop there and the rest waits for the frame.
    const DWORD start = GetTickCount();
    while (Transport_IsPlaying() && GetTickCount() - start < 20000)
        Sleep(5);
    ASSERT_FALSE(Transport_IsPlaying());
    EXPECT_TRUE(Transport_IsStopPending());
    EXPECT_EQ(NK_S_FALSE, Transport_Play(project, 0, kSecond, -1, -1, 0, 1.0)) << "played over a pending stop";
    EXPECT_EQ(1u, s_View.calls.size());
    ASSERT_TRUE(PumpUntil([] { return !Transport_IsStopPending(); }, 20000));
    ASSERT_EQ(2u, s_View.calls.size());
    EXPECT_EQ("end", s_View.calls[1]);
    ExpectRunOrder(HostCodes(), 10);
    // It stopped at its end: 0.2 s, to the block.
    EXPECT_GE(Transport_GetPosEx(0), kSecond / 5);
    EXPECT_LT(Transport_GetPosEx(0), kSecond / 5 + kSecond / 50);
    // Now the next play runs.
    EXPECT_EQ(NK_S_OK, Transport_Play(project, 0, kSecond, -1, -1, 0, 1.0));
    EXPECT_TRUE(Transport_IsPlaying());
}

TEST_F(TransportTest, LoopPlaybackStaysInTheLoopAndReportsEachPass)
{
    // A loop of 0.2 s from 0.3 s, started inside it, played for a second of the engine's cycles and
    // at least three passes.
    ASSERT_EQ(NK_S_OK, Transport_Play(project, 4000000, 60 * kSecond, 3000000, 2000000, 1, 1.0));
    ASSERT_TRUE(PumpUntil([&] {
        const std::vector<int32_t> c = HostCodes();
        return std::count(c.begin(), c.end(), HOSTMSG_CYCLE) >= 100 && std::count(c.begin(), c.end(), HOSTMSG_POSITION) >= 3;
    }, 30000));
    ASSERT_TRUE(Transport_IsPlaying());
    ASSERT_FALSE(s_View.positions.empty());
    for (int64_t p : s_View.positions) {
        EXPECT_GE(p, 3000000);
        EXPECT_LE(p, 5000000);
    }
    ASSERT_EQ(NK_S_OK, Transport_StopPlayback(project, -1, -1));
    std::vector<int32_t> codes = HostCodes();
    ExpectRunOrder(codes, 40);
    // Every pass back to the loop's start is reported to the host (about four in the second).
    EXPECT_GE(std::count(codes.begin(), codes.end(), HOSTMSG_POSITION), 3);
    // The range update turns the loop off for the rest of the run.
    ClearHostCodes();
    ASSERT_EQ(NK_S_OK, Transport_Play(project, 4000000, 60 * kSecond, 3000000, 2000000, 1, 1.0));
    EXPECT_EQ(NK_S_OK, Transport_UpdatePlayRange(project, -1, -1, -1, -1, 0));
    s_View.positions.clear();
    ASSERT_TRUE(PumpUntil([] { return !s_View.positions.empty() && s_View.positions.back() > 5000000; }, 30000));
    ASSERT_FALSE(s_View.positions.empty());
    EXPECT_GT(s_View.positions.back(), 5000000);
    Transport_StopPlayback(project, -1, -1);
}

TEST_F(TransportTest, StopAllWaitsWhileTheProgramIsBusyAndTheLengthFollowsTheProject)
{
    ASSERT_EQ(NK_S_OK, Transport_Play(project, 0, 60 * kSecond, -1, -1, 0, 1.0));
    App_BeginBusy();
    EXPECT_EQ(NK_S_FALSE, Transport_StopAll(0, 0));
    EXPECT_TRUE(Transport_IsPlaying());
    App_EndBusy();
    EXPECT_EQ(NK_S_OK, Transport_StopAll(0, 0));
    EXPECT_FALSE(Transport_IsAnyOpen());
    // A project shorter than the minimum display length hands the transport that minimum; a longer
    // one its length and the time played past the end.
    g_Prefs.minProjectDisplayLength = 120 * kSecond;
    tTRACK* t = AddTrack();
    tEVENT* e = nullptr;
    ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&e, project, t, 0, 30 * kSecond));
    Transport_SetLength(0);
    ASSERT_TRUE(NK_SUCCEEDED(Project_UpdateLength(project, 1, 0)));
    EXPECT_EQ(g_Prefs.minProjectDisplayLength, Transport_GetLength());
    Transport_SetLength(0);
    ASSERT_TRUE(NK_SUCCEEDED(Project_UpdateLength(project, 0, 0)));
    EXPECT_EQ(0, Transport_GetLength()) << "an unchanged length was handed over again";
    tEVENT* late = nullptr;
    ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&late, project, t, 200 * kSecond, 10 * kSecond));
    ASSERT_TRUE(NK_SUCCEEDED(Project_UpdateLength(project, 1, 0)));
    EXPECT_EQ(210 * kSecond + g_Prefs.playPastEndOfProject, Transport_GetLength());
    EXPECT_EQ(210 * kSecond + g_Prefs.playPastEndOfProject, Transport_GetDefaultPlayEnd(project));
}

// Two nested suspensions and two resumes restart playback once, where the first one stopped it; a
// resume that abandons restarts nothing.
TEST_F(TransportTest, NestedSuspensionsRestartPlaybackOnceWhereItStopped)
{
    ASSERT_EQ(NK_S_OK, Transport_Play(project, kSecond, 60 * kSecond, -1, -1, 0, 1.0));
    ASSERT_TRUE(PumpUntil([] { return Transport_GetPosEx(0) > kSecond; }, 20000));
    EXPECT_EQ(NK_S_OK, Transport_Suspend());
    EXPECT_TRUE(Transport_IsSuspended());
    EXPECT_FALSE(Transport_IsPlaying());
    const int64_t stopped = Transport_GetPosEx(0);
    EXPECT_GT(stopped, kSecond);
    EXPECT_EQ(NK_S_OK, Transport_Suspend());
    PumpFor(100);
    EXPECT_EQ(NK_S_FALSE, Transport_Resume(0));
    EXPECT_TRUE(Transport_IsSuspended());
    EXPECT_FALSE(Transport_IsPlaying());
    EXPECT_EQ(stopped, Transport_GetPosEx(0));
    const size_t begins = std::count_if(s_View.calls.begin(), s_View.calls.end(),
                                        [](const std::string& c) { return c.rfind("begin", 0) == 0; });
    EXPECT_EQ(NK_S_OK, Transport_Resume(0));
    EXPECT_FALSE(Transport_IsSuspended());
    EXPECT_TRUE(Transport_IsPlaying());
    ASSERT_FALSE(s_View.calls.empty());
    EXPECT_EQ("begin@" + std::to_string(stopped), s_View.calls.back());
    EXPECT_EQ(begins + 1, static_cast<size_t>(std::count_if(s_View.calls.begin(), s_View.calls.end(), [](const std::string& c) {
                  return c.rfind("begin", 0) == 0;
              })));
    // The playback goes on from there; a resume without a suspension does nothing.
    EXPECT_TRUE(PumpUntil([&] { return Transport_GetPosEx(0) > stopped + 1000000; }, 20000));
    EXPECT_EQ(NK_S_FALSE, Transport_Resume(0));
    EXPECT_EQ(NK_S_OK, Transport_Suspend());
    EXPECT_EQ(NK_S_FALSE, Transport_Resume(1));
    EXPECT_FALSE(Transport_IsPlaying());
    EXPECT_FALSE(Transport_IsSuspended());
}

// Played backwards, the position runs down from the start and the run ends by itself at the
// project's start, through a track whose event the renderer plays in reverse.
TEST_F(TransportTest, PlayingBackwardsEndsAtTheStart)
{
    ASSERT_NE(nullptr, AddRampTrack());
    ASSERT_EQ(NK_S_OK, Transport_Play(project, 3000000, 60 * kSecond, -1, -1, 0, -1.0));
    EXPECT_EQ(-1.0, Transport_GetPlayRate());
    ASSERT_TRUE(PumpUntil([] { return !Transport_IsPlaying() && !Transport_IsStopPending(); }, 20000));
    EXPECT_EQ(0, Transport_GetPosEx(0));
    ASSERT_GE(s_View.positions.size(), 2u);
    EXPECT_TRUE(std::is_sorted(s_View.positions.rbegin(), s_View.positions.rend())) << "the play line went forwards";
    EXPECT_EQ("end", s_View.calls.back());
    ExpectRunOrder(HostCodes(), 20);
}

// Stopping whatever runs: the main transport at the position asked, or the preview when the main
// one did not run; with neither, nothing ran is the answer.
TEST_F(TransportTest, StopAnyStopsWhatRuns)
{
    EXPECT_EQ(NK_S_NOTRUNNING, Transport_StopAny(project, -1));
    ASSERT_EQ(NK_S_OK, Transport_Play(project, 0, 60 * kSecond, -1, -1, 0, 1.0));
    ASSERT_TRUE(Transport_IsPlaying());
    PumpFor(50);
    EXPECT_EQ(NK_S_OK, Transport_StopAny(project, 2 * kSecond));
    ASSERT_TRUE(PumpUntil([] { return Transport_IsStopped() && !Transport_IsStopPending(); }, 30000));
    EXPECT_EQ(2 * kSecond, Transport_GetPosEx(0));
    EXPECT_FALSE(Transport_IsPreviewActive());
    EXPECT_TRUE(Transport_IsPreviewIdle());
    EXPECT_EQ(NK_S_NOTRUNNING, Transport_StopAny(project, -1));
}

// The project's tempo reaches the engine as a beat's length in microseconds (truncated), a tempo
// that cannot be counted keeps the engine's; the offset is the frame's time format's, or the
// project's without a frame; both draw the Time Display again.
TEST_F(TransportTest, TheTempoAndTheOffsetReachTheEngine)
{
    static int s_Draws;
    static tTIMEFORMAT s_Format;
    s_Draws = 0;
    tTRANSPORTHOOKS h = *Transport_GetHooks();
    h.pfnUpdateTimeDisplay = [] { ++s_Draws; };
    Transport_SetHooks(&h);
    struct tCASE {
        double tempo;
        NKRESULT result;
        uint32_t beat;
    };
    const tCASE cases[] = {
        {120.0, NK_S_OK, 500000}, {150.0, NK_S_OK, 400000}, {7.0, NK_S_OK, 8571428},
        {0.0, NK_E_INVALIDARG, 8571428}, {-60.0, NK_E_INVALIDARG, 8571428}, {90.5, NK_S_OK, 662983},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.tempo);
        project->timeFormat.dTempo = c.tempo;
        const int before = s_Draws;
        EXPECT_EQ(c.result, Transport_ApplyTempo(project));
        EXPECT_EQ(c.beat, transport->GetTempo());
        EXPECT_EQ(before + 1, s_Draws);
    }
    project->timeFormat.nOffset = 5 * kSecond;
    EXPECT_EQ(NK_S_OK, Transport_ApplyOffset(project));
    EXPECT_EQ(5 * kSecond, transport->GetOffset());
    s_Format = project->timeFormat;
    s_Format.nOffset = -2 * kSecond;
    h.pfnGetTimeFormat = [] { return static_cast<const tTIMEFORMAT*>(&s_Format); };
    Transport_SetHooks(&h);
    const int before = s_Draws;
    EXPECT_EQ(NK_S_OK, Transport_ApplyOffset(project));
    EXPECT_EQ(-2 * kSecond, transport->GetOffset());
    EXPECT_EQ(before + 1, s_Draws);
}

// The Video Preview learns the range of every run: play with its loop, a changed range while it
// plays (the loop kept where not given), and a recording.
TEST_F(TransportTest, TheVideoPreviewLearnsTheRangeOfEachRun)
{
    static std::vector<std::vector<int64_t>> s_Ranges;
    s_Ranges.clear();
    tTRANSPORTHOOKS h = *Transport_GetHooks();
    h.pfnVideoPreviewSetPlayRange = [](int loop, int64_t start, int64_t loopStart, int64_t loopLength) {
        s_Ranges.push_back({loop, start, loopStart, loopLength});
    };
    Transport_SetHooks(&h);
    ASSERT_EQ(NK_S_OK, Transport_Play(project, 0, 60 * kSecond, kSecond, 2 * kSecond, 1, 1.0));
    PumpFor(30);
    ASSERT_EQ(NK_S_OK, Transport_UpdatePlayRange(project, 5 * kSecond, -1, -1, -1, 0));
    ASSERT_EQ(NK_S_OK, Transport_StopPlayback(project, -1, -1));
    ASSERT_TRUE(PumpUntil([] { return Transport_IsStopped() && !Transport_IsStopPending(); }, 30000));
    wcscpy(project->szRecordFolder, dir.Root().c_str());
    ASSERT_EQ(NK_S_OK, Transport_StartRecord(project, 3 * kSecond, -1, -1, -1, 0));
    Transport_StopRecording(project, 1, 1, -1);
    ASSERT_TRUE(PumpUntil([] { return !Transport_IsRecording() && !Transport_IsStopPending(); }, 30000));
    const std::vector<std::vector<int64_t>> want = {
        {1, 0, kSecond, 2 * kSecond}, {0, 5 * kSecond, kSecond, 2 * kSecond}, {0, 3 * kSecond, -1, -1}};
    EXPECT_EQ(want, s_Ranges);
}
