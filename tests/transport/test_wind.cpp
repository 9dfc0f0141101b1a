// Scrub, shuttle and the winds on the null device: a wind from stop returns to stop with the cursor
// where the second press was, a wind during playback returns to playback, the other wind switches
// direction without stopping; scrub plays only the travel of its steps; each mode is left by its
// end or by the other mode, and is refused while recording.
#include "transport_fixture.h"

#include <string>
#include <vector>

#include "include/prefs.h"
#include "transport/transport.h"
#include "transport/transport_hooks.h"

using namespace transporttest;

namespace {

constexpr int64_t kSecond = 10000000;
std::vector<std::string> g_Cursor;   // "t/flags"
std::vector<double> g_Rates;

class WindTest : public TransportTest {
protected:
    void SetUp() override
    {
        TransportTest::SetUp();
        g_Prefs.transportFastForwardRate = 20.0f;
        g_Prefs.transportRewindRate = -20.0f;
        g_Cursor.clear();
        g_Rates.clear();
        tTRANSPORTHOOKS h = *Transport_GetHooks();
        h.pfnSetCursor = [](tTRACKVIEW*, int64_t t, int flags) {
            g_Cursor.push_back(std::to_string(t) + "/" + std::to_string(flags));
        };
        h.pfnSetRateDisplay = [](double r) { g_Rates.push_back(r); };
        Transport_SetHooks(&h);
    }
    double Rate() { return transport->GetRate(); }
    bool Scrubbing() { return mixer->IsScrubbing() == S_OK; }
    // Pumps until the engine's position is the one a travel should end at, then a little more: a
    // travel that ran past its end shows there.
    int64_t PositionAfterTravel(int64_t want)
    {
        PumpUntil([&] { return Transport_GetPosEx(0) == want; }, 20000);
        PumpFor(50);
        return Transport_GetPosEx(0);
    }
};

} // namespace

TEST_F(WindTest, AWindFromStopPlaysFastAndTheSecondPressStopsWithTheCursorThere)
{
    ASSERT_EQ(NK_S_OK, Transport_FastForward(project, kSecond, 600 * kSecond, -1, -1, 0));
    EXPECT_TRUE(Transport_IsPlaying());
    EXPECT_EQ(TRANSPORT_FASTFORWARD | TRANSPORT_WINDFROMSTOP,
              Transport_GetState() & (TRANSPORT_FASTFORWARD | TRANSPORT_REWIND | TRANSPORT_WINDFROMSTOP));
    EXPECT_DOUBLE_EQ(20.0, Rate());
    ASSERT_EQ(1u, g_Rates.size());
    EXPECT_DOUBLE_EQ(20.0, g_Rates[0]);
    // A fifth of a second at 20 times the rate is four seconds of travel.
    ASSERT_TRUE(PumpUntil([] { return Transport_GetPosEx(0) > 3 * kSecond; }, 20000));

    // The other wind turns the run round without stopping it.
    ASSERT_EQ(NK_S_OK, Transport_Rewind(project, Transport_GetPosEx(0), 600 * kSecond, -1, -1, 0));
    EXPECT_TRUE(Transport_IsPlaying());
    EXPECT_DOUBLE_EQ(-20.0, Rate());
    EXPECT_EQ(TRANSPORT_REWIND | TRANSPORT_WINDFROMSTOP,
              Transport_GetState() & (TRANSPORT_FASTFORWARD | TRANSPORT_REWIND | TRANSPORT_WINDFROMSTOP));
    const int64_t turned = Transport_GetPosEx(0);
    ASSERT_TRUE(PumpUntil([&] { return Transport_GetPosEx(0) < turned - kSecond; }, 20000));

    // The second press of the same wind: it started from stop, so it stops where it is told.
    const int64_t at = 2 * kSecond;
    EXPECT_EQ(NK_S_OK, Transport_Rewind(project, at, 600 * kSecond, -1, -1, 0));
    EXPECT_TRUE(Transport_IsStopped());
    EXPECT_EQ(at, Transport_GetPosEx(0));
    EXPECT_EQ(0u, Transport_GetState() & (TRANSPORT_FASTFORWARD | TRANSPORT_REWIND | TRANSPORT_WINDFROMSTOP));
    ASSERT_FALSE(g_Cursor.empty());
    EXPECT_EQ(std::to_string(at) + "/0", g_Cursor.back());
    EXPECT_DOUBLE_EQ(0.0, g_Rates.back());
}

TEST_F(WindTest, AWindDuringPlaybackReturnsToPlaybackAtTheNormalRate)
{
    ASSERT_EQ(NK_S_OK, Transport_Play(project, 0, 600 * kSecond, -1, -1, 0, 1.0));
    ASSERT_EQ(NK_S_OK, Transport_FastForward(project, 0, 600 * kSecond, -1, -1, 0));
    EXPECT_DOUBLE_EQ(20.0, Rate());
    EXPECT_EQ(TRANSPORT_FASTFORWARD, Transport_GetState() & (TRANSPORT_FASTFORWARD | TRANSPORT_WINDFROMSTOP));
    ASSERT_TRUE(PumpUntil([] { return Transport_GetPosEx(0) > 2 * kSecond; }, 20000));
    const int64_t reached = Transport_GetPosEx(0);
    EXPECT_EQ(NK_S_OK, Transport_FastForward(project, reached, 600 * kSecond, -1, -1, 0));
    EXPECT_TRUE(Transport_IsPlaying());
    EXPECT_DOUBLE_EQ(1.0, Rate());
    EXPECT_EQ(0u, Transport_GetState() & TRANSPORT_FASTFORWARD);
    EXPECT_EQ(std::to_string(reached) + "/1024", g_Cursor.back());
    EXPECT_DOUBLE_EQ(1.0, g_Rates.back());
    // Still at the position reached, now at the normal rate: once it has moved on, by about the
    // time that passed (however long that was), not twenty times that.
    const DWORD since = GetTickCount();
    ASSERT_TRUE(PumpUntil([&] { return Transport_GetPosEx(0) > reached + kSecond / 10; }, 20000));
    const int64_t moved = Transport_GetPosEx(0) - reached;
    const int64_t passed = static_cast<int64_t>(GetTickCount() - since) * 10000;
    EXPECT_LT(moved, 2 * passed + kSecond / 2) << "not at the normal rate";
    EXPECT_EQ(NK_S_OK, Transport_StopPlayback(project, -1, -1));
}

TEST_F(WindTest, ScrubPlaysOnlyTheTravelOfItsStepsAndEndsWhereItIsTold)
{
    // Outside scrub mode a step is refused and nothing reaches the mixer.
    EXPECT_EQ(1, Transport_ScrubStep(project, 4800, 0.0));
    EXPECT_EQ(1, Transport_EndScrub(project, 0));
    EXPECT_FALSE(Scrubbing());

    ASSERT_EQ(NK_S_OK, Transport_StartScrub(project, 2 * kSecond));
    EXPECT_TRUE(Transport_IsPlaying());
    EXPECT_TRUE(Transport_GetState() & TRANSPORT_SCRUB);
    EXPECT_TRUE(Scrubbing());
    // Without steps the run stays put.
    PumpFor(100);
    EXPECT_EQ(2 * kSecond, Transport_GetPosEx(0));
    const struct {
        int32_t step;
        int64_t want;
    } steps[] = {
        {4800, 2 * kSecond + kSecond / 10},      // a tenth of a second on
        {-9600, 2 * kSecond - kSecond / 10},     // two tenths back
        {38400, 2 * kSecond + 7 * kSecond / 10}, // more than one cycle covers: taken over several
    };
    for (const auto& s : steps) {
        ASSERT_EQ(S_OK, Transport_ScrubStep(project, s.step, 0.0));
        EXPECT_EQ(s.want, PositionAfterTravel(s.want)) << s.step;
    }
    // Shuttle takes over from scrub and hands back to it.
    ASSERT_EQ(NK_S_OK, Transport_StartShuttle(project, 0));
    EXPECT_EQ(TRANSPORT_SHUTTLE, Transport_GetState() & (TRANSPORT_SHUTTLE | TRANSPORT_SCRUB));
    ASSERT_EQ(NK_S_OK, Transport_StartScrub(project, 0));
    EXPECT_EQ(TRANSPORT_SCRUB, Transport_GetState() & (TRANSPORT_SHUTTLE | TRANSPORT_SCRUB));

    const int64_t end = 3 * kSecond;
    ASSERT_EQ(NK_S_OK, Transport_EndScrub(project, end));
    EXPECT_TRUE(Transport_IsStopped());
    EXPECT_FALSE(Scrubbing());
    EXPECT_EQ(end, Transport_GetPosEx(0));
    EXPECT_EQ(std::to_string(end) + "/1024", g_Cursor.back());
    EXPECT_EQ(0u, Transport_GetState() & TRANSPORT_SCRUB);
}

TEST_F(WindTest, ShuttlePlaysAtTheRateItIsGivenAndEveryModeIsRefusedWhileRecording)
{
    ASSERT_EQ(NK_S_OK, Transport_StartShuttle(project, kSecond));
    EXPECT_TRUE(Transport_IsPlaying());
    EXPECT_DOUBLE_EQ(0.0, Rate());
    EXPECT_EQ(1, Transport_StartShuttle(project, kSecond)) << "already shuttling";
    ASSERT_EQ(NK_S_OK, Transport_SetPlayRate(-2.0, 0));
    ASSERT_TRUE(PumpUntil([] { return Transport_GetPosEx(0) < kSecond / 2; }, 20000));
    ASSERT_EQ(NK_S_OK, Transport_EndShuttle(project, kSecond / 4));
    EXPECT_TRUE(Transport_IsStopped());
    EXPECT_EQ(kSecond / 4, Transport_GetPosEx(0));
    EXPECT_EQ(1, Transport_EndShuttle(project, 0));

    Transport_ChangeState(TRANSPORT_RECORDING, 0);
    EXPECT_EQ(1, Transport_StartScrub(project, 0));
    EXPECT_EQ(1, Transport_StartShuttle(project, 0));
    EXPECT_EQ(1, Transport_FastForward(project, 0, -1, -1, -1, 0));
    EXPECT_EQ(1, Transport_Rewind(project, 0, -1, -1, -1, 0));
    Transport_ChangeState(0, TRANSPORT_RECORDING);
    EXPECT_TRUE(Transport_IsStopped());
    EXPECT_EQ(0u, Transport_GetState() & (TRANSPORT_SCRUB | TRANSPORT_SHUTTLE | TRANSPORT_FASTFORWARD | TRANSPORT_REWIND));
}
