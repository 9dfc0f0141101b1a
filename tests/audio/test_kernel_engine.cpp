// The kernel's transport and mixer engines: the order of host messages on the null device for a
// play, a loop wrap and a stop; the play end; suspension; offline render of buses and strips to the
// file device against the sum computed here; the loop helpers.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <mutex>
#include <vector>

#include "media/media_fixtures.h"
#include "nkengine.h"

namespace {

// Records what the engine asks of its host and tells its client, then compares that record with a
// written-out order and the rendered files with sums of known signals. Host and Client append to
// globals while a test waits, so the call and note lists are read and written under g_mutex. The
// fixture connects both callbacks before a run starts and detaches them after the transport is
// stopped and the device closed. A typical test opens the null device, starts, polls until enough
// cycles have come, stops and then reads a copy of the calls.
struct Call {
    int32_t code;
    int32_t index;
    int64_t position;
    int32_t count;
};

// Not recursive: Calls and Noted lock it themselves, so they must not be called by code that
// already holds it.
std::mutex g_mutex;
std::vector<Call> g_calls;
std::vector<uint32_t> g_notes;
int32_t g_stageAnswer = 0;   // what bus 1's output stage (message 35) answers
int32_t g_runningAtStop = -1;   // what the engine said of its run as it told of the stop

const double kPi = 3.14159265358979323846;

// Each track has its own pitch and level and each channel its own phase, so a swapped track or
// side changes the sum. The rate is fixed at 44100, so renders compared with it must use that
// rate. With SineB and the constant 0.1 the sum peaks below 0.8 and cannot clip in 16 bits.
double SineA(int64_t frame, int c)
{
    return 0.3 * sin(2 * kPi * 440 * frame / 44100.0 + c);
}
double SineB(int64_t frame, int c)
{
    return 0.4 * sin(2 * kPi * 1250 * frame / 44100.0 + 2 * c);
}

// Fills a track block from the position in the message and not from a running counter, so a block
// asked for at the wrong place gives wrong samples. Index 0 gets SineA, 1 gets SineB and any other
// index the constant 0.1.
int32_t NKCALL Host(tMIXBLOCK* b, int32_t code, void*, int32_t index, float* dst, int32_t count, float*, int32_t)
{
    {
        // The lock covers just the append, so a test thread reading the record does not wait for
        // the sample loop.
        std::lock_guard<std::mutex> lock(g_mutex);
        g_calls.push_back({code, index, b->nPosition, count});
    }
    // A request without a buffer is recorded but falls through to the 0 answer.
    if (code == NKHOST_TRACKBLOCK && dst) {
        const int ch = b->wfx.nChannels;
        for (int32_t i = 0; i < count; ++i)
            for (int c = 0; c < ch; ++c) {
                int64_t f = b->nPosition + i;
                dst[i * ch + c] = static_cast<float>(index == 0 ? SineA(f, c) : index == 1 ? SineB(f, c) : 0.1);
            }
        return count;
    }
    // Lets a test choose whether the host takes over the output stage of bus 1; other stages get 0
    // and are left to the engine.
    if (code == NKHOST_BUSSTAGE && index == 1)
        return g_stageAnswer;
    return 0;
}

int32_t NKCALL Client(INKTransport* t, uint32_t code, uint32_t*, void*, void*, int32_t)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_notes.push_back(code);
    // Asked inside the notification, because the state at this moment is what matters; a later
    // look from the test could not tell which change came first.
    if (code == NKNOTE_STOPPED && t)
        g_runningAtStop = t->IsRunning();
    return 0;
}

class KernelEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(S_OK, Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&mixer)));
        ASSERT_EQ(S_OK, Transport_QueryInternalInterface(IID_INKTransport, reinterpret_cast<void**>(&transport)));
        ASSERT_EQ(S_OK, mixer->SetHost(Host, 77));
        transport->SetClientContext(Client, nullptr);
        // The count must be set before the strips: a strip number past the bus count is refused,
        // as the render test checks with bus 3.
        ASSERT_EQ(S_OK, mixer->SetBusCount(2, 0));
        for (int i = 1; i <= 2; ++i) {
            // In order: gain, pan, mute, solo and the bus it feeds, where 0 is the master.
            tNKSTRIPSTATE unity = {1.0f, 0.0f, 0, 0, 0};
            mixer->SetStrip(NKSTRIP_BUS, i, &unity);
        }
        tNKSTRIPSTATE unity = {1.0f, 0.0f, 0, 0, 0};
        mixer->SetStrip(NKSTRIP_MASTER, 0, &unity);
        g_stageAnswer = 0;
        // Comes last, so that nothing recorded during set-up counts towards a test.
        Clear();
    }
    void TearDown() override
    {
        // Runs even after a fatal failure in the test body, so a run may still be going here. It
        // is stopped first, while host and client are still connected; without a run this just
        // answers NK_S_NOTRUNNING.
        transport->Stop(0, -1);
        tNKLOOPPOINT none = {};
        transport->SetLoopPoint(&none);
        transport->SetPlayEnd(-1);
        mixer->CloseDevice();
        mixer->SetHost(nullptr, 0);
        transport->SetClientContext(nullptr, nullptr);
        mixer->Release();
        transport->Release();
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_calls.clear();
        g_notes.clear();
        // -1 means that no stop has been heard since the last Clear.
        g_runningAtStop = -1;
    }
    bool Noted(uint32_t code)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (uint32_t n : g_notes)
            if (n == code)
                return true;
        return false;
    }
    std::vector<Call> Calls()
    {
        // Returns a copy, so the caller can walk it while the engine goes on appending.
        std::lock_guard<std::mutex> lock(g_mutex);
        return g_calls;
    }
    int CountOf(int32_t code)
    {
        int n = 0;
        for (const Call& c : Calls())
            n += c.code == code;
        return n;
    }
    // n is a total since the last Clear, not a number of further cycles. The wait gives up
    // silently after 4000 sleeps of 5 ms, about 20 s, so the caller's own checks must notice a
    // shortfall. Offline cycles have another code and do not count.
    void WaitCycles(int n)
    {
        for (int i = 0; i < 4000 && CountOf(NKHOST_CYCLE) < n; ++i)
            Sleep(5);
    }
    INKMixer* mixer = nullptr;
    INKTransport* transport = nullptr;
};

TEST_F(KernelEngineTest, WithoutASoundCardTheNullDeviceKeepsTime)
{
    ASSERT_EQ(S_OK, mixer->OpenDevice(nullptr));
    // The default device depends on the machine: wave-out if it has one, else the null device. The
    // timing part below runs just in the second case.
    int32_t want = waveOutGetNumDevs() > 0 ? NKDEVICE_WAVEOUT : NKDEVICE_NULL;
    EXPECT_EQ(want, mixer->GetDeviceKind());
    EXPECT_EQ(S_OK, mixer->CheckDevice());
    if (want != NKDEVICE_NULL)
        return;
    // Blocks are pulled no faster than they play: 0.25 s of blocks takes about 0.25 s.
    tNKDEVICESETTINGS s = {NKDEVICE_NULL, 44100, 2, 441, nullptr};
    ASSERT_EQ(S_OK, mixer->OpenDevice(&s));
    DWORD t0 = GetTickCount();
    ASSERT_EQ(S_OK, transport->Start(NKSTART_REQUEST | NKSTART_PLAY, 0));
    // 27 blocks of 441 frames are 0.27 s at 44100. The lower bound of 200 ms below leaves room for
    // the coarse steps of GetTickCount.
    WaitCycles(27);
    DWORD spent = GetTickCount() - t0;
    // Must be read before the cycles are counted; the other way round, blocks pulled between the
    // two reads could push the time past the count.
    int64_t played = mixer->GetEngineTime();
    // No more frames played than blocks were pulled (the run goes on while the test reads).
    const int pulled = CountOf(NKHOST_CYCLE);
    EXPECT_EQ(S_OK, transport->Stop(0, -1));
    EXPECT_GE(spent, 200u);
    EXPECT_GT(played, 44100 / 5);
    EXPECT_LE(played, pulled * 441);
}

TEST_F(KernelEngineTest, HostCallsComeInOrderForAPlayALoopWrapAndAStop)
{
    tNKDEVICESETTINGS s = {NKDEVICE_NULL, 44100, 2, 441, nullptr};
    ASSERT_EQ(S_OK, mixer->OpenDevice(&s));
    // Loop [0.1 s, 0.2 s): frames 4410 to 8820; start at 0.15 s = frame 6615.
    tNKLOOPPOINT loop = {};
    loop.tStart = 1000000;
    loop.tLength = 1000000;
    loop.bLoop = 1;
    ASSERT_EQ(S_OK, transport->SetLoopPoint(&loop));
    ASSERT_EQ(S_OK, transport->Start(NKSTART_REQUEST | NKSTART_PLAY, 1500000));
    EXPECT_EQ(1, transport->IsRunning());
    // The loop end comes after 5 blocks and a whole loop takes 10, so 14 cycles hold one wrap and
    // the next would follow the 15th.
    WaitCycles(14);
    ASSERT_EQ(S_OK, transport->Stop(NKSTART_REQUEST | NKSTART_PLAY, -1));
    EXPECT_EQ(0, transport->IsRunning());
    EXPECT_EQ(NK_S_NOTRUNNING, transport->Stop(0, -1));
    // Copied after Stop has returned, so that the stop message is in it and nothing more is
    // expected behind it.
    std::vector<Call> calls = Calls();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(NKHOST_TIME, calls[0].code);
    EXPECT_EQ(NKHOST_START, calls[1].code);
    EXPECT_EQ(6615, calls[1].position);
    EXPECT_EQ(NKHOST_STOP, calls.back().code);
    // Every cycle: the tracks' blocks for the master and each bus, then each bus from the last down
    // with its input gain and its output stage, then the master's.
    const int32_t cycle[] = {NKHOST_CYCLE, NKHOST_TRACKBLOCK, NKHOST_TRACKBLOCK, NKHOST_TRACKBLOCK,
                             NKHOST_STRIPGAIN, NKHOST_BUSSTAGE, NKHOST_STRIPGAIN, NKHOST_BUSSTAGE,
                             NKHOST_STRIPGAIN, NKHOST_BUSSTAGE};
    // The index expected with each message of the cycle. Buses go from the last down because a bus
    // may feed a lower-numbered one: bus 2 has to be finished before bus 1 is.
    const int32_t cycleIndex[] = {0, 0, 1, 2, 2, 2, 1, 1, 0, 0};
    int64_t expect = 6615;
    int wraps = 0;
    // Skips the time and start messages checked above; from here the record is whole cycles with
    // position messages between them.
    size_t i = 2;
    int cycles = 0;
    while (i < calls.size() && calls[i].code != NKHOST_STOP) {
        // A wrap is announced between cycles. The running position must be exactly the loop end,
        // 8820, and goes on from the loop start, 4410.
        if (calls[i].code == NKHOST_POSITION) {
            EXPECT_EQ(8820, expect) << "a wrap only at the loop end";
            EXPECT_EQ(4410, calls[i].position);
            expect = 4410;
            ++wraps;
            ++i;
            continue;
        }
        // Fatal, because the loop below indexes ten entries from i.
        ASSERT_LE(i + 10, calls.size()) << "a cycle cut short";
        int32_t count = calls[i + 1].count;
        for (int k = 0; k < 10; ++k) {
            ASSERT_EQ(cycle[k], calls[i + k].code) << "cycle " << cycles << " call " << k;
            EXPECT_EQ(cycleIndex[k], calls[i + k].index) << "cycle " << cycles << " call " << k;
            EXPECT_EQ(expect, calls[i + k].position) << "cycle " << cycles << " call " << k;
        }
        // Blocks end at the loop end: 6615 + 5 x 441 = 8820.
        EXPECT_EQ(441, count);
        expect += count;
        i += 10;
        ++cycles;
    }
    EXPECT_GE(cycles, 14);
    EXPECT_GE(wraps, 1);
    // The client heard the start, the play state and the stop.
    std::lock_guard<std::mutex> lock(g_mutex);
    // Other notes may lie in between, so just the first two and the last are pinned.
    ASSERT_GE(g_notes.size(), 3u);
    EXPECT_EQ(static_cast<uint32_t>(NKNOTE_START), g_notes[0]);
    EXPECT_EQ(static_cast<uint32_t>(NKNOTE_PLAYSTATE), g_notes[1]);
    EXPECT_EQ(static_cast<uint32_t>(NKNOTE_STOPPED), g_notes.back());
}

TEST_F(KernelEngineTest, PlaybackEndsByItselfAtThePlayEnd)
{
    tNKDEVICESETTINGS s = {NKDEVICE_NULL, 44100, 2, 441, nullptr};
    ASSERT_EQ(S_OK, mixer->OpenDevice(&s));
    transport->SetPlayEnd(500000);  // 0.05 s = 2205 frames = 5 blocks
    ASSERT_EQ(S_OK, transport->Start(NKSTART_REQUEST | NKSTART_PLAY, 0));
    for (int i = 0; i < 4000 && transport->IsRunning(); ++i)
        Sleep(5);
    EXPECT_EQ(0, transport->IsRunning());
    // The run ends before the client is told, so IsRunning can already be 0 while the note is
    // still to come; it needs a wait of its own.
    for (int i = 0; i < 4000 && !Noted(NKNOTE_STOPPED); ++i)
        Sleep(5);
    ASSERT_TRUE(Noted(NKNOTE_STOPPED));
    // Whoever hears of the end finds the run over: routing changes are taken at once.
    EXPECT_EQ(0, g_runningAtStop) << "the engine told of the stop while its run still went on";
    // Under a run this call answers E_UNEXPECTED, as the suspension test shows, so S_OK proves
    // that the run has let go.
    EXPECT_EQ(S_OK, mixer->SetBusCount(2, 0));
    EXPECT_EQ(5, CountOf(NKHOST_CYCLE));
    EXPECT_EQ(1, CountOf(NKHOST_STOP));
    // The position rests at the play end, in units of 100 ns.
    EXPECT_EQ(500000, transport->GetPosEx(0));
}

TEST_F(KernelEngineTest, WhileSuspendedTheEngineCallsNoHost)
{
    tNKDEVICESETTINGS s = {NKDEVICE_NULL, 44100, 2, 441, nullptr};
    ASSERT_EQ(S_OK, mixer->OpenDevice(&s));
    ASSERT_EQ(S_OK, transport->Start(NKSTART_REQUEST | NKSTART_PLAY, 0));
    WaitCycles(2);
    ASSERT_EQ(S_OK, transport->Suspend());
    ASSERT_EQ(S_OK, transport->Suspend());  // nested
    // Taken as soon as Suspend returns, so a cycle still under way at that point would make the
    // count grow and fail the test.
    size_t before = Calls().size();
    // 120 ms is the time of about 12 blocks, enough for a missed suspension to show.
    Sleep(120);
    EXPECT_EQ(before, Calls().size());
    // Routing cannot change under a run, but strips can.
    EXPECT_EQ(E_UNEXPECTED, mixer->SetBusCount(4, 0));
    transport->Resume();
    Sleep(60);
    EXPECT_EQ(before, Calls().size()) << "still suspended once";
    transport->Resume();
    // Both suspensions are undone by now, so a third Resume has nothing to do and says so with
    // S_FALSE.
    EXPECT_EQ(S_FALSE, transport->Resume());
    // The count so far is the base, since WaitCycles takes a total.
    int cycles = CountOf(NKHOST_CYCLE);
    WaitCycles(cycles + 3);
    EXPECT_GE(CountOf(NKHOST_CYCLE), cycles + 3);
}

// Reads a WAVE file with the plain 44-byte header: format tag at 20, channels at 22, data size at
// 40, samples from 44. On a bad file it returns an empty vector and leaves *channels alone, so the
// caller starts that at 0 to see the failure.
std::vector<float> ReadFloatWav(const std::wstring& path, uint16_t* channels)
{
    std::vector<uint8_t> b = fixtures::ReadBytes(path);
    std::vector<float> out;
    // The size is tested first, which keeps the header reads below inside the buffer.
    if (b.size() < 44 || memcmp(&b[0], "RIFF", 4) || memcmp(&b[36], "data", 4))
        return out;
    uint16_t tag;
    memcpy(&tag, &b[20], 2);
    memcpy(channels, &b[22], 2);
    uint32_t bytes;
    memcpy(&bytes, &b[40], 4);
    EXPECT_EQ(WAVE_FORMAT_IEEE_FLOAT, tag);
    EXPECT_EQ(b.size() - 44, bytes);
    out.resize(bytes / 4);
    memcpy(out.data(), &b[44], out.size() * 4);
    return out;
}

TEST_F(KernelEngineTest, OfflineRenderWritesTheSumOfBusesAndStrips)
{
    fixtures::TempDir dir;
    struct Case {
        const char* name;
        tNKSTRIPSTATE bus1, bus2, master;
        int32_t stageAnswer;
        // Expected frame from A (tracks to master), B (bus 1) and 0.1 (bus 2).
        double (*want)(int64_t f, int c);
    };
    // In the second case the left side is 0.8 * (A + 0.5 * B) and the right 0.8 * A. A solo
    // silences bus 1 but not the tracks that go straight to the master. In the fourth case bus 1
    // has a gain of 0.25, yet B + 0.1 arrives at full level, because NKHOST_INPLACE says the host
    // has done that stage.
    const Case cases[] = {
        {"unity", {1, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, 0,
         [](int64_t f, int c) { return SineA(f, c) + SineB(f, c) + 0.1; }},
        {"bus 1 at half, panned left; bus 2 muted; master 0.8", {0.5f, -1, 0, 0, 0}, {1, 0, 1, 0, 0},
         {0.8f, 0, 0, 0, 0}, 0, [](int64_t f, int c) { return 0.8 * (SineA(f, c) + (c == 0 ? 0.5 * SineB(f, c) : 0)); }},
        {"bus 2 soloed", {1, 0, 0, 0, 0}, {2, 0, 0, 1, 0}, {1, 0, 0, 0, 0}, 0,
         [](int64_t f, int c) { return SineA(f, c) + 0.2; }},
        {"bus 2 feeds bus 1, whose output stage the host applies", {0.25f, 0, 0, 0, 0}, {1, 0, 0, 0, 1}, {1, 0, 0, 0, 0},
         NKHOST_INPLACE, [](int64_t f, int c) { return SineA(f, c) + SineB(f, c) + 0.1; }},
        {"master muted", {1, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {1, 0, 1, 0, 0}, 0, [](int64_t, int) { return 0.0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mixer->SetStrip(NKSTRIP_BUS, 1, &c.bus1);
        mixer->SetStrip(NKSTRIP_BUS, 2, &c.bus2);
        mixer->SetStrip(NKSTRIP_MASTER, 0, &c.master);
        g_stageAnswer = c.stageAnswer;
        Clear();
        std::wstring path = dir.Path(L"render.wav");
        // From frame 1000, 10000 frames in blocks of 512. The bit depth is left out and so is 0,
        // which gives the float file ReadFloatWav expects.
        tNKRENDERREQUEST q = {1000, 10000, 44100, 2, 512, path.c_str()};
        ASSERT_EQ(S_OK, mixer->Render(&q));
        std::vector<Call> calls = Calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(NKHOST_RENDERSTART, calls.front().code);
        EXPECT_EQ(1000, calls.front().position);
        EXPECT_EQ(NKHOST_RENDEREND, calls.back().code);
        // 19 full blocks make 9728 frames and the 20th carries the remaining 272.
        EXPECT_EQ(20, CountOf(NKHOST_RENDERCYCLE));  // 10,000 frames in blocks of 512
        EXPECT_EQ(0, CountOf(NKHOST_CYCLE));
        uint16_t ch = 0;
        std::vector<float> out = ReadFloatWav(path, &ch);
        ASSERT_EQ(2, ch);
        ASSERT_EQ(20000u, out.size());
        // Frame i of the file is frame 1000 + i of the timeline.
        for (int64_t i = 0; i < 10000; ++i)
            for (int k = 0; k < 2; ++k)
                ASSERT_NEAR(c.want(1000 + i, k), out[i * 2 + k], 2e-6) << "frame " << i << " channel " << k;
    }
    // Refused input: a render without a path, a gain that is not a number and a strip beyond the
    // two buses.
    tNKRENDERREQUEST bad = {0, 100, 44100, 2, 512, nullptr};
    EXPECT_EQ(E_INVALIDARG, mixer->Render(&bad));
    tNKSTRIPSTATE nan = {NAN, 0, 0, 0, 0};
    EXPECT_EQ(E_INVALIDARG, mixer->SetStrip(NKSTRIP_BUS, 1, &nan));
    const tNKSTRIPSTATE unity = {1, 0, 0, 0, 0};
    EXPECT_EQ(E_INVALIDARG, mixer->SetStrip(NKSTRIP_BUS, 3, &unity));
}

// Files of many chunks (written on the file's own thread while the next one fills): every frame
// lands in order, 16-bit frames are the rounded sum, and a second render gives the same bytes.
TEST_F(KernelEngineTest, ALongRenderWritesEveryChunkInOrderAndRepeatsByteForByte)
{
    fixtures::TempDir dir;
    // 700 blocks of 1000 and one frame more, so the last block holds a single frame.
    const int64_t frames = 700001;   // 5.3 MB of float frames, not a whole number of blocks
    for (uint16_t bits : {uint16_t(32), uint16_t(16)}) {
        SCOPED_TRACE(bits);
        std::vector<uint8_t> first;
        for (int run = 0; run < 2; ++run) {
            // Both runs use the same path, so the second also has to replace the longest file
            // whole.
            std::wstring path = dir.Path(L"long.wav");
            tNKRENDERREQUEST q = {0, frames, 44100, 2, 1000, path.c_str(), bits};
            ASSERT_EQ(S_OK, mixer->Render(&q));
            std::vector<uint8_t> got = fixtures::ReadBytes(path);
            const size_t size = bits / 8;
            // Header plus frames times two channels: 5,600,052 bytes for 32 bits and 2,800,048 for
            // 16.
            ASSERT_EQ(44u + static_cast<size_t>(frames) * 2 * size, got.size());
            uint32_t data = 0;
            memcpy(&data, &got[40], 4);
            EXPECT_EQ(got.size() - 44, data);
            if (run == 0) {
                int bad = 0;
                // A stride of 997 against blocks of 1000 moves the sampled place by three frames
                // each time, so the 703 frames looked at fall on different places in their blocks.
                // The loop ends once about five samples are wrong, to keep the output short.
                for (int64_t i = 0; i < frames && bad < 5; i += 997)
                    for (int c = 0; c < 2; ++c) {
                        const double want = SineA(i, c) + SineB(i, c) + 0.1;
                        double value;
                        if (bits == 32) {
                            float f;
                            memcpy(&f, &got[44 + (i * 2 + c) * 4], 4);
                            value = f;
                        } else {
                            int16_t v;
                            memcpy(&v, &got[44 + (i * 2 + c) * 2], 2);
                            value = v / 32768.0;
                        }
                        // One 16-bit step covers the rounding to whole sample values; float frames
                        // get the same narrow bound as in the short render.
                        if (fabs(value - want) > (bits == 32 ? 2e-6 : 1.0 / 32768)) {
                            ADD_FAILURE() << "frame " << i << " channel " << c << ": " << value << " want " << want;
                            ++bad;
                        }
                    }
                // Moved after the last use of got, and kept to compare with the second run.
                first = std::move(got);
            } else {
                EXPECT_TRUE(first == got) << "the second render gives other bytes";
            }
        }
    }
}

TEST(KernelLoopHelpers, PositionsMapIntoTheLoopAndRangesStopAtItsEnd)
{
    tNKLOOPPOINT l = {};
    l.nStartFrames = 1000;
    l.nLengthFrames = 500;
    l.bLoop = 1;
    struct Case {
        int64_t position;
        int32_t count;
        int64_t adjusted;
        int32_t bounded;
    };
    // The loop is [1000, 1500), so frame 1500 already counts as its start. 2750 lies 1750 past the
    // start; 1750 modulo 500 is 250, giving 1250. The count is limited from the folded position:
    // at 1450 there are 50 frames left, at 1500 a whole loop.
    const Case cases[] = {
        {0, 100, 0, 100},         // before the loop
        {1400, 100, 1400, 100},   // ends at the loop end
        {1450, 100, 1450, 50},    // crosses it
        {1500, 100, 1000, 100},   // at the end: the loop start
        {2750, 10, 1250, 10},     // well past: folded in
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.adjusted, NKMixer_AdjustforLoop(&l, c.position)) << c.position;
        EXPECT_EQ(c.bounded, NKMixer_BoundbyLoop(&l, c.position, c.count)) << c.position;
    }
    // The start and length stay filled in; with the flag off they must be ignored.
    l.bLoop = 0;
    EXPECT_EQ(2750, NKMixer_AdjustforLoop(&l, 2750));
    EXPECT_EQ(100, NKMixer_BoundbyLoop(&l, 1450, 100));
}

} // namespace
