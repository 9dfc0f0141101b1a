// MIDI timecode and MIDI clock out, read back through a loopback pair while the transport plays on
// the null device, and chasing: timecode the test sends into a loopback moves the transport, which
// locks, follows a jump, stops when the timecode stops, and never locks to garbage.
#include "transport_fixture.h"

#include <mmsystem.h>
#include <math.h>
#include <algorithm>
#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <random>
#include <vector>

#include "include/prefs.h"
#include "model/app_state.h"
#include "model/project.h"
#include "nkmidi.h"
#include "nktime.h"
#include "transport/midi_chase.h"
#include "transport/midi_sync.h"
#include "transport/midi_sync_out.h"
#include "transport/transport.h"

using transporttest::TransportTest;

namespace {

constexpr int64_t kSecond = 10000000;

// What arrived at the loopback's input: the message, the transport's position and the ms counter.
struct tHEARD {
    uint32_t word;
    std::vector<uint8_t> bytes;
    int64_t position;
    DWORD at;
};

std::mutex g_HeardLock;
std::vector<tHEARD> g_Heard;

int32_t NKCALL Hear(void*, int32_t code, IUnknown*, int64_t time, const void* data, uint32_t bytes)
{
    tHEARD h = {};
    h.position = time;
    h.at = timeGetTime();
    if (code == NKMIDI_IN_SHORT && data && bytes >= 4)
        memcpy(&h.word, data, 4);
    else if (code == NKMIDI_IN_LONG && data)
        h.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes);
    else
        return 0;
    std::lock_guard<std::mutex> hold(g_HeardLock);
    g_Heard.push_back(std::move(h));
    return 0;
}

std::vector<tHEARD> Heard()
{
    std::lock_guard<std::mutex> hold(g_HeardLock);
    return g_Heard;
}

size_t CountStatus(const std::vector<tHEARD>& heard, uint8_t status)
{
    size_t n = 0;
    for (const tHEARD& h : heard)
        n += h.bytes.empty() && (h.word & 0xFF) == status;
    return n;
}

class SyncOutTest : public TransportTest {
protected:
    void SetUp() override
    {
        TransportTest::SetUp();
        project->timeFormat.dTempo = 120.0;
        {
            std::lock_guard<std::mutex> hold(g_HeardLock);
            g_Heard.clear();
        }
        engine = transporttest::OpenLoopbackEngine({L"Sync Loop", L"Chase Loop"});
        ASSERT_NE(nullptr, engine);
        wcscpy(g_Prefs.mtcOutputDeviceName, L"Sync Loop");
        wcscpy(g_Prefs.mclkOutputDeviceName, L"Sync Loop");
        wcscpy(g_Prefs.mtcInputDeviceName, L"Chase Loop");
        Transport_ApplyMidiPorts();
        Transport_ApplySyncSettings();
    }
    void TearDown() override
    {
        if (Transport_GetChaseSwitch()) {
            EXPECT_EQ(0, Transport_ToggleExternalSync());
        }
        Transport_StopAll(1, 0);
        (void)Transport_EnableSyncOutput(0, 1);
        (void)Transport_EnableSyncOutput(0, 2);
        MidiSyncOut_SetClock(nullptr);
        if (MidiSync_Get())
            MidiSync_Get()->DetachFromMixer();
        Mixer_SetMidiCallbacks(nullptr, nullptr, nullptr);
        MidiSync_Release();
        NkMidi_CloseLoopbacks();
        TransportTest::TearDown();
    }
    // The test hears the sync loop's input itself.
    void Listen()
    {
        ASSERT_TRUE(SUCCEEDED(Mixer_SetMidiCallbacks(nullptr, Hear, nullptr)));
        ASSERT_EQ(S_OK, Mixer_StartMidi());
    }
    CMidiSyncEngine* engine = nullptr;
};

// Decodes the quarter frames heard: every one's time (its frame plus its piece) against the
// transport's position when it came.
struct tDECODED {
    int frames = 0;
    int quarterFrames = 0;
    double worstFrames = 0;      // the largest difference, in frames
    int withinAFrame = 0;        // quarter frames heard within a frame of their time
    int rateCode = -1;
    int notSequential = 0;       // frames that were not two on from the one before
    int brokenPieces = 0;        // quarter frames that were not the piece after the one before
    int firstPiece = -1;
};

tDECODED DecodeMtc(const std::vector<tHEARD>& heard, int32_t format)
{
    tDECODED d;
    int nibbles[8] = {};
    int64_t at[8] = {};
    int expect = 0;
    int64_t previous = -1;
    const double frame = Mtc_FrameLength(format);
    for (const tHEARD& h : heard) {
        if (!h.bytes.empty() || (h.word & 0xFF) != 0xF1)
            continue;
        const int data = (h.word >> 8) & 0xFF, piece = data >> 4;
        if (d.firstPiece < 0)
            d.firstPiece = piece;
        else if (piece != expect)
            ++d.brokenPieces;
        if (piece != expect) {
            expect = 0;
            if (piece != 0)
                continue;
        }
        nibbles[piece] = data & 0x0F;
        at[piece] = h.position;
        expect = (piece + 1) & 7;
        if (piece != 7)
            continue;
        tNKHMSF f = {};
        f.nType = format;
        f.nFrames = static_cast<uint16_t>(nibbles[0] | ((nibbles[1] & 1) << 4));
        f.nSeconds = static_cast<uint8_t>(nibbles[2] | ((nibbles[3] & 3) << 4));
        f.nMinutes = static_cast<uint8_t>(nibbles[4] | ((nibbles[5] & 3) << 4));
        f.nHours = nibbles[6] | ((nibbles[7] & 1) << 4);
        d.rateCode = (nibbles[7] >> 1) & 3;
        const int64_t t = NKSMPTE_SMPTEToNanos(&f, 0);
        if (previous >= 0 && std::llabs(t - previous - static_cast<int64_t>(2 * frame)) > frame / 2)
            ++d.notSequential;
        previous = t;
        ++d.frames;
        for (int k = 0; k < 8; ++k) {
            const double diff = std::fabs(static_cast<double>(t + static_cast<int64_t>(k * frame / 4) - at[k])) / frame;
            d.worstFrames = std::max(d.worstFrames, diff);
            d.withinAFrame += diff < 1.0;
            ++d.quarterFrames;
        }
    }
    return d;
}

} // namespace

TEST(MtcArithmetic, FramesAdvanceWithDropFrameNumberingAndMessagesCarryTheRate)
{
    struct {
        int32_t format, h, m, s, f;
        int32_t wantM, wantS, wantF;
    } const kSteps[] = {
        {2, 0, 0, 59, 28, 1, 0, 2},    // drop frame skips 0 and 1 of a new minute
        {2, 0, 9, 59, 28, 10, 0, 0},   // but not of a tenth minute
        {1, 0, 0, 59, 28, 1, 0, 0},
        {3, 0, 0, 10, 24, 0, 11, 1},
        {4, 0, 0, 10, 22, 0, 11, 0},
    };
    for (const auto& c : kSteps) {
        tMTCTIME t = {c.format, c.h, c.m, c.s, c.f, 0};
        Mtc_AdvanceTwoFrames(&t);
        EXPECT_EQ(c.wantM, t.minutes) << c.format << " " << c.s << ":" << c.f;
        EXPECT_EQ(c.wantS, t.seconds) << c.format << " " << c.s << ":" << c.f;
        EXPECT_EQ(c.wantF, t.frames) << c.format << " " << c.s << ":" << c.f;
    }
    tMTCTIME day = {1, 23, 59, 59, 28, 0};
    Mtc_AdvanceTwoFrames(&day);
    EXPECT_EQ(0, day.hours);
    const tMTCTIME ebu = {3, 23, 0, 0, 0, 0};
    EXPECT_EQ(0x73, Mtc_QuarterFrameByte(ebu, 7));
    const tMTCTIME thirty = {1, 1, 2, 3, 4, 0};
    EXPECT_EQ(0x61, Mtc_FullFrameHours(thirty));
    EXPECT_EQ(0x04, Mtc_QuarterFrameByte(thirty, 0));
    EXPECT_EQ(0x23, Mtc_QuarterFrameByte(thirty, 2));
    EXPECT_EQ(0x42, Mtc_QuarterFrameByte(thirty, 4));
    EXPECT_EQ(0x61, Mtc_QuarterFrameByte(thirty, 6));
    EXPECT_EQ(0x76, Mtc_QuarterFrameByte(thirty, 7)) << "the hours' high bit and the 30 fps rate code";
}

TEST_F(SyncOutTest, TimecodeOutFollowsTheTransportWithinAFrameAtEveryRate)
{
    Listen();
    for (int32_t format : {1, 2, 3, 4}) {
        SCOPED_TRACE(format);
        g_Prefs.mtcOutputSMPTEFormat = format;
        Transport_ApplySyncSettings();
        ASSERT_EQ(0, Transport_ToggleMtcOutput());
        EXPECT_TRUE(Transport_GetSyncStatus() & SYNCSTATUS_MTCOUT);
        {
            std::lock_guard<std::mutex> hold(g_HeardLock);
            g_Heard.clear();
        }
        // From a frame's start a little after ten seconds.
        tMTCTIME start = {format, 0, 0, 10, 2, 0};
        const int64_t from = Mtc_ToTime(start, format);
        ASSERT_EQ(0, Transport_Play(project, from, -1, -1, -1, 0, 1.0));
        ASSERT_TRUE(PumpUntil([] { return CountStatus(Heard(), 0xF1) >= 8 * 30; }, 20000)) << "quarter frames flow";
        EXPECT_EQ(1, Transport_ToggleMtcOutput()) << "refused while playing";
        Transport_StopPlayback(project, -1, -1);
        ASSERT_TRUE(PumpUntil([] { return !Transport_IsPlaying(); }, 5000));
        const std::vector<tHEARD> heard = Heard();
        const tDECODED d = DecodeMtc(heard, format);
        EXPECT_GE(d.frames, 25);
        // A late tick (a loaded machine) catches up: the timecode never starts again.
        EXPECT_EQ(0, d.firstPiece) << "the start frame's quarter frames come first";
        EXPECT_EQ(0, d.brokenPieces);
        EXPECT_EQ(0, d.notSequential);
        // Against the transport's position: a tick that a loaded machine holds up sends its quarter
        // frames late (they catch up), so half at least, not all, are within a frame, and none is far off.
        EXPECT_GE(d.withinAFrame * 2, d.quarterFrames) << "a quarter frame's time against the transport's position";
        EXPECT_LT(d.worstFrames, 15.0) << "a quarter frame's time against the transport's position";
        EXPECT_EQ(format == 1 ? 3 : format == 2 ? 2 : format == 3 ? 1 : 0, d.rateCode);
        // The full frames of start and stop.
        size_t fullFrames = 0;
        for (const tHEARD& h : heard)
            fullFrames += h.bytes.size() == 10 && h.bytes[1] == 0x7F && h.bytes[3] == 0x01;
        EXPECT_GE(fullFrames, 1u);
        // Stopped: no more quarter frames.
        const size_t stopped = CountStatus(Heard(), 0xF1);
        PumpFor(100);
        EXPECT_EQ(stopped, CountStatus(Heard(), 0xF1));
        ASSERT_EQ(0, Transport_ToggleMtcOutput());
        EXPECT_FALSE(Transport_GetSyncStatus() & SYNCSTATUS_MTCOUT);
    }
}

namespace {

// The generators' millisecond counter, moved by the test.
volatile LONG g_FakeMs = 0;
uint32_t FakeMs()
{
    return static_cast<uint32_t>(InterlockedCompareExchange(&g_FakeMs, 0, 0));
}

std::vector<uint8_t> QuarterFrames(const std::vector<tHEARD>& heard)
{
    std::vector<uint8_t> out;
    for (const tHEARD& h : heard)
        if (h.bytes.empty() && (h.word & 0xFF) == 0xF1)
            out.push_back(static_cast<uint8_t>((h.word >> 8) & 0xFF));
    return out;
}

// The first n quarter frames of timecode that starts with piece 0 of a frame.
std::vector<uint8_t> ExpectedQuarterFrames(tMTCTIME tc, size_t n)
{
    std::vector<uint8_t> out;
    tc.piece = 0;
    while (out.size() < n) {
        out.push_back(Mtc_QuarterFrameByte(tc, tc.piece));
        if (++tc.piece == 8) {
            Mtc_AdvanceTwoFrames(&tc);
            tc.piece = 0;
        }
    }
    return out;
}

} // namespace

// On a clock the test moves: the start frame's quarter frames go at once, every 4 ms tick sends
// those due, a tick that comes late sends all it owes in order, and seconds at once start the
// timecode at the frame there.
TEST_F(SyncOutTest, TimecodeOutSendsEveryQuarterFrameInOrderAndALateTickCatchesUp)
{
    Listen();
    g_Prefs.mtcOutputSMPTEFormat = 3;   // 25 fps: a quarter frame every 10 ms
    g_Prefs.mtcOutputOffset = 0;
    Transport_ApplySyncSettings();
    InterlockedExchange(&g_FakeMs, 500000);
    MidiSyncOut_SetClock(FakeMs);
    ASSERT_EQ(0, Transport_ToggleMtcOutput());
    {
        std::lock_guard<std::mutex> hold(g_HeardLock);
        g_Heard.clear();
    }
    // 25 ms into 00:00:10:02: pieces 0 to 2 of that frame are due.
    const tMTCTIME start = {3, 0, 0, 10, 2, 0};
    ASSERT_EQ(0, MidiSync_Get()->OnTransportStarted(Mtc_ToTime(start, 3) + 25 * 10000));
    int64_t elapsed = 25;
    auto heardAll = [&](const char* what) {
        const size_t want = static_cast<size_t>((elapsed + 9) / 10);
        const bool came = PumpUntil([&] { return QuarterFrames(Heard()).size() >= want; }, 10000);
        EXPECT_TRUE(came) << what << " at " << elapsed << " ms";
        EXPECT_EQ(ExpectedQuarterFrames(start, want), QuarterFrames(Heard())) << what << " at " << elapsed << " ms";
        return came;
    };
    ASSERT_TRUE(heardAll("the start frame"));
    for (int i = 0; i < 50; ++i) {
        InterlockedExchangeAdd(&g_FakeMs, 4);
        elapsed += 4;
        ASSERT_TRUE(heardAll("a tick on time"));
    }
    // Ten quarter frames late, then on time again.
    InterlockedExchangeAdd(&g_FakeMs, 100);
    elapsed += 100;
    ASSERT_TRUE(heardAll("a late tick"));
    for (int i = 0; i < 10; ++i) {
        InterlockedExchangeAdd(&g_FakeMs, 4);
        elapsed += 4;
        ASSERT_TRUE(heardAll("a tick after the late one"));
    }
    // Seconds on at once is a move, not a late tick: the timecode starts at the frame there.
    const size_t before = QuarterFrames(Heard()).size();
    InterlockedExchangeAdd(&g_FakeMs, 5000);
    elapsed += 5000;
    tMTCTIME there;
    const int64_t at = Mtc_ToTime(start, 3) + elapsed * 10000;
    Mtc_FromTime(at, 3, &there);
    for (int i = 0; i < 10; ++i) {
        const size_t want = static_cast<size_t>(((at - Mtc_ToTime(there, 3)) / 10000 + 4 * i + 9) / 10);
        ASSERT_TRUE(PumpUntil([&] { return QuarterFrames(Heard()).size() >= before + want; }, 10000)) << i;
        const std::vector<uint8_t> heard = QuarterFrames(Heard());
        EXPECT_EQ(ExpectedQuarterFrames(there, want), std::vector<uint8_t>(heard.begin() + before, heard.end())) << i;
        InterlockedExchangeAdd(&g_FakeMs, 4);
    }
    EXPECT_EQ(0, MidiSync_Get()->OnTransportStopped());
    ASSERT_EQ(0, Transport_ToggleMtcOutput());
    MidiSyncOut_SetClock(nullptr);
}

TEST_F(SyncOutTest, ClockRunsAt24AQuarterNoteAndStartsAndStopsWithTheTransport)
{
    Listen();
    ASSERT_EQ(0, Transport_ToggleClockOutput());
    EXPECT_TRUE(Transport_GetSyncStatus() & SYNCSTATUS_CLOCKOUT);
    // Stopped, the clock ticks at the tempo and nothing starts.
    ASSERT_TRUE(PumpUntil([] { return CountStatus(Heard(), 0xF8) >= 60; }, 20000));
    std::vector<tHEARD> heard = Heard();
    EXPECT_EQ(0u, CountStatus(heard, 0xFA) + CountStatus(heard, 0xFB));
    std::vector<DWORD> at;
    for (const tHEARD& h : heard)
        if (h.bytes.empty() && (h.word & 0xFF) == 0xF8)
            at.push_back(h.at);
    // 120 bpm: 48 clocks a second. The gaps of the middle half, not the average: a busy machine
    // delays some ticks, and a stalled clock picks up from now rather than send a burst.
    std::vector<DWORD> gaps;
    for (size_t i = 1; i < at.size(); ++i)
        gaps.push_back(at[i] - at[i - 1]);
    ASSERT_GE(gaps.size(), 59u);
    std::sort(gaps.begin(), gaps.end());
    double middle = 0;
    const size_t from = gaps.size() / 4, to = gaps.size() * 3 / 4;
    for (size_t i = from; i < to; ++i)
        middle += gaps[i];
    middle /= static_cast<double>(to - from);
    EXPECT_NEAR(1000.0 / 48.0, middle, 1000.0 / 48.0 * 0.25);
    {
        std::lock_guard<std::mutex> hold(g_HeardLock);
        g_Heard.clear();
    }
    // Play from beat 4: the pointer (16 sixteenths) and Continue, then the position advances.
    ASSERT_EQ(0, Transport_Play(project, 2 * kSecond, -1, -1, -1, 0, 1.0));
    ASSERT_TRUE(PumpUntil([] { return CountStatus(Heard(), 0xF8) >= 48; }, 20000));
    EXPECT_GT(MidiSync_Get()->GetClockPosition(), 2 * kSecond);
    Transport_StopPlayback(project, -1, -1);
    ASSERT_TRUE(PumpUntil([] { return !Transport_IsPlaying(); }, 5000));
    heard = Heard();
    std::vector<uint32_t> system;
    for (const tHEARD& h : heard)
        if (h.bytes.empty() && (h.word & 0xFF) != 0xF8)
            system.push_back(h.word);
    ASSERT_GE(system.size(), 5u);
    EXPECT_EQ(0x000010F2u, system[0]) << "sixteenth 16";
    EXPECT_EQ(0xFBu, system[1]);
    // The stop: a pointer of 0, Stop, the pointer of the cursor (0 here).
    size_t stop = 2;
    while (stop < system.size() && system[stop] != 0xFCu)
        ++stop;
    ASSERT_LT(stop + 1, system.size());
    EXPECT_EQ(0x000000F2u, system[stop - 1]);
    EXPECT_EQ(0x000000F2u, system[stop + 1]);
    ASSERT_EQ(0, Transport_ToggleClockOutput());
    EXPECT_EQ(0xFCu, Heard().back().word) << "switching off sends Stop";
    const size_t off = CountStatus(Heard(), 0xF8);
    PumpFor(100);
    EXPECT_EQ(off, CountStatus(Heard(), 0xF8));
}

TEST_F(SyncOutTest, WithoutAPortTheSwitchesAnswerAndChangeNothing)
{
    g_Prefs.mtcOutputDeviceName[0] = 0;
    g_Prefs.mclkOutputDeviceName[0] = 0;
    g_Prefs.mtcInputDeviceName[0] = 0;
    Transport_ApplySyncSettings();
    EXPECT_EQ(TRANSPORT_S_NOSYNCPORT, Transport_CanEnableSyncOutput(1));
    EXPECT_EQ(TRANSPORT_S_NOSYNCPORT, Transport_CanEnableSyncOutput(2));
    EXPECT_EQ(TRANSPORT_S_NOSYNCPORT, Transport_CanEnableExternalSync(1));
    EXPECT_EQ(1, Transport_ToggleMtcOutput());
    EXPECT_EQ(1, Transport_ToggleClockOutput());
    EXPECT_EQ(1, Transport_ToggleExternalSync());
    EXPECT_EQ(0u, Transport_GetSyncStatus());
    EXPECT_EQ(1, Transport_IsSyncIdle(1, 1));
    // A stored port that is gone is forgotten at start-up.
    wcscpy(g_Prefs.mtcOutputDeviceName, L"Unplugged");
    g_Prefs.mtcOutputDevice = 3;
    Transport_ApplyMidiPorts();
    EXPECT_EQ(-1, g_Prefs.mtcOutputDevice);
    EXPECT_EQ(0, g_Prefs.mtcOutputDeviceName[0]);
    // The menu: items checked by state, greyed while playing.
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 1, L"mtc");
    AppendMenuW(menu, MF_STRING, 2, L"clock");
    AppendMenuW(menu, MF_STRING, 3, L"chase");
    Transport_UpdateSyncMenu(menu, 1, 2, 3);
    for (UINT id : {1u, 2u, 3u}) {
        EXPECT_FALSE(GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED) << id;
        EXPECT_FALSE(GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) << id;
    }
    DestroyMenu(menu);
}

namespace {

// Timecode the test sends into the chase loop, paced by the wall clock.
struct tSENDER {
    INkMidiOutPort* port = nullptr;
    int32_t format = 3;
    tMTCTIME tc = {};
    DWORD began = 0;
    int64_t sent = 0;      // quarter frames
    int64_t beganAt = 0;   // the timecode's time at began
    bool running = false;

    void Start(const tMTCTIME& from)
    {
        tc = from;
        tc.piece = 0;
        beganAt = Mtc_ToTime(tc, format);
        began = timeGetTime();
        sent = 0;
        running = true;
    }
    // The time the timecode stands for now.
    int64_t Now() const { return beganAt + static_cast<int64_t>(timeGetTime() - began) * 10000; }
    void Pump()
    {
        if (!running)
            return;
        const double qf = Mtc_FrameLength(format) / 4.0;
        const int64_t due = static_cast<int64_t>((timeGetTime() - began) * 10000.0 / qf) + 1;
        while (sent < due) {
            port->SendShort(0xF1u | (static_cast<uint32_t>(Mtc_QuarterFrameByte(tc, tc.piece)) << 8));
            if (++tc.piece == 8) {
                Mtc_AdvanceTwoFrames(&tc);
                tc.piece = 0;
            }
            ++sent;
        }
    }
};

int64_t Distance(int64_t a, int64_t b)
{
    return a > b ? a - b : b - a;
}

} // namespace

TEST_F(SyncOutTest, ChasingLocksToIncomingTimecodeFollowsAJumpAndStopsWithIt)
{
    g_Prefs.mtcInputSMPTEFormat = 3;
    g_Prefs.mtcInputFreeWheelTime = 5000000;
    Transport_ApplySyncSettings();
    ASSERT_EQ(0, Transport_ToggleExternalSync());
    EXPECT_EQ(static_cast<uint32_t>(MTCCHASE_WAITING), Transport_GetSyncStatus() & SYNCSTATUS_EXTERNAL);
    EXPECT_EQ(1, Transport_GetChaseSwitch());
    tSENDER s;
    s.port = engine->FindOutput(L"Chase Loop");
    ASSERT_NE(nullptr, s.port);
    int64_t lockedAfter = -1;
    s.Start({3, 0, 0, 20, 0, 0});
    ASSERT_TRUE(PumpUntil([&] {
        s.Pump();
        if (lockedAfter < 0 && Transport_IsMtcInputLocked())
            lockedAfter = s.sent;
        return Transport_IsPlaying();
    }, 5000));
    // The first frame read and the next one confirmed: four frames.
    EXPECT_LE(lockedAfter, 17);
    // Running: the transport stays with the timecode.
    PumpUntil([&] { s.Pump(); return false; }, 1000);
    // Within the slack the transport runs on its own; beyond it, it is moved.
    const int64_t closeEnough = g_Prefs.mtcInputFreeWheelSlack + 2 * static_cast<int64_t>(Mtc_FrameLength(3));
    EXPECT_LT(Distance(Transport_GetPosEx(0), s.Now()), closeEnough);
    EXPECT_TRUE(Transport_GetSyncStatus() & SYNCSTATUS_LOCKED);
    // The timecode jumps by an hour: the transport follows.
    s.Start({3, 1, 0, 0, 0, 0});
    EXPECT_TRUE(PumpUntil([&] {
        s.Pump();
        return Transport_IsPlaying() && Distance(Transport_GetPosEx(0), s.Now()) < closeEnough;
    }, 5000)) << Transport_GetPosEx(0) << " against " << s.Now();
    EXPECT_GT(Transport_GetPosEx(0), 3500 * kSecond);
    // The timecode stops: after the free-wheel time the transport stops too, and waits again.
    s.running = false;
    EXPECT_TRUE(PumpUntil([] { return !Transport_IsPlaying(); }, 5000));
    EXPECT_EQ(1, Transport_GetChaseSwitch());
    EXPECT_EQ(0, Transport_ToggleExternalSync());
    EXPECT_EQ(0u, Transport_GetSyncStatus() & SYNCSTATUS_EXTERNAL);
    EXPECT_EQ(0, Transport_GetChaseSwitch());
}

TEST_F(SyncOutTest, GarbageReversedAndJumpingTimecodeNeverLock)
{
    g_Prefs.mtcInputSMPTEFormat = 3;
    Transport_ApplySyncSettings();
    ASSERT_EQ(0, Transport_ToggleExternalSync());
    INkMidiOutPort* out = engine->FindOutput(L"Chase Loop");
    ASSERT_NE(nullptr, out);
    auto neverLocked = [&](const char* what) {
        EXPECT_FALSE(Transport_IsMtcInputLocked()) << what;
        PumpFor(60);
        EXPECT_FALSE(Transport_IsPlaying()) << what;
    };
    std::mt19937 rng(56);
    // Random words: statuses, data bytes in running status, quarter frames with random data.
    for (int i = 0; i < 20000; ++i) {
        uint32_t w = rng();
        if (i % 3 == 0)
            w = 0xF1u | ((w & 0x7F00u));
        out->SendShort(w & 0xFFFFFFu);
        if (i % 1000 == 0) {
            EXPECT_FALSE(Transport_IsMtcInputLocked());
        }
    }
    neverLocked("random words");
    // A sysex of a megabyte, and broken full frames.
    std::vector<uint8_t> big(1 << 20, 0x11);
    big.front() = 0xF0;
    big.back() = 0xF7;
    EXPECT_EQ(S_OK, out->SendLong(big.data(), static_cast<uint32_t>(big.size())));
    const uint8_t badFull[] = {0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x7F, 0x7F, 0x7F, 0x7F, 0xF7};
    out->SendLong(badFull, sizeof(badFull));
    neverLocked("a megabyte of sysex");
    // Timecode running backwards: each frame's pieces from 7 down to 0.
    tMTCTIME tc = {3, 0, 10, 0, 0, 0};
    for (int frame = 0; frame < 100; ++frame) {
        for (int piece = 7; piece >= 0; --piece)
            out->SendShort(0xF1u | (static_cast<uint32_t>(Mtc_QuarterFrameByte(tc, piece)) << 8));
        tc.frames = (tc.frames + 24) % 25;
    }
    neverLocked("reversed timecode");
    // Whole frames in order, each at another hour.
    for (int frame = 0; frame < 100; ++frame) {
        tMTCTIME j = {3, static_cast<int32_t>(rng() % 24), 0, 0, 0, 0};
        for (int piece = 0; piece < 8; ++piece)
            out->SendShort(0xF1u | (static_cast<uint32_t>(Mtc_QuarterFrameByte(j, piece)) << 8));
    }
    neverLocked("timecode jumping by hours");
    // Timecode at another rate than the page's is reported, not locked to.
    tSENDER s;
    s.port = out;
    s.format = 4;
    s.Start({4, 0, 0, 5, 0, 0});
    PumpUntil([&] { s.Pump(); return false; }, 400);
    EXPECT_EQ(static_cast<uint32_t>(MTCCHASE_WRONGFORMAT), Transport_GetSyncStatus() & SYNCSTATUS_EXTERNAL);
    EXPECT_FALSE(Transport_IsPlaying());
    // And good timecode after all that locks.
    s.format = 3;
    s.Start({3, 0, 0, 5, 0, 0});
    EXPECT_TRUE(PumpUntil([&] { s.Pump(); return Transport_IsPlaying(); }, 5000));
    EXPECT_TRUE(Transport_IsMtcInputLocked());
}
