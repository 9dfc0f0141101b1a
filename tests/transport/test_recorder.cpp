// The recorder from the file-fed record port: the recording becomes an event whose media holds the
// fed samples with a header of exactly the bytes received; inputs the recorder cannot tell apart are
// refused; a disk that runs full keeps what was written in a valid file and says so.
#include "transport_fixture.h"

#include <math.h>
#include <string.h>

#include <mutex>

#include "audio/engine/engine_host.h"
#include "audio/record/record_file.h"
#include "audio/record/recorder.h"
#include "include/event.h"
#include "include/media.h"
#include "include/prefs.h"
#include "include/take.h"
#include "model/project.h"
#include "model/take.h"
#include "model/track.h"
#include "nklist.h"
#include "persist/persist.h"
#include "persist/undo_buffer.h"
#include "project.h"
#include "track.h"
#include "transport/transport.h"
#include "transport/transport_hooks.h"

using namespace transporttest;

namespace {

constexpr int64_t kSecond = 10000000;

uint32_t Get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// A 16-bit stereo file whose every sample differs from its neighbours: the frame and channel in it.
std::vector<uint8_t> FedSamples(uint32_t frames)
{
    std::vector<uint8_t> data(frames * 4u);
    for (uint32_t i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c) {
            const uint16_t v = static_cast<uint16_t>((i * 7 + c * 12345) & 0xFFFF);
            data[i * 4 + c * 2] = static_cast<uint8_t>(v);
            data[i * 4 + c * 2 + 1] = static_cast<uint8_t>(v >> 8);
        }
    return data;
}

void WriteFedFile(const std::wstring& path, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> b;
    fixtures::PutId(b, "RIFF");
    fixtures::Put32(b, static_cast<uint32_t>(36 + data.size()));
    fixtures::PutId(b, "WAVE");
    fixtures::PutId(b, "fmt ");
    fixtures::Put32(b, 16);
    fixtures::Put16(b, WAVE_FORMAT_PCM);
    fixtures::Put16(b, 2);
    fixtures::Put32(b, 48000);
    fixtures::Put32(b, 48000 * 4);
    fixtures::Put16(b, 4);
    fixtures::Put16(b, 16);
    fixtures::PutId(b, "data");
    fixtures::Put32(b, static_cast<uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    fixtures::WriteBytes(path, b);
}

class RecorderTest : public TransportTest {
protected:
    void SetUp() override
    {
        TransportTest::SetUp();
        fed = FedSamples(48000 * 3);
        WriteFedFile(dir.Path(L"input.wav"), fed);
        ASSERT_EQ(S_OK, NkRecordPort_OpenFile(0, dir.Path(L"input.wav").c_str()));
        wcscpy(project->szRecordFolder, dir.Root().c_str());
    }
    void TearDown() override
    {
        RecordFile_SetWriter(nullptr);
        TransportTest::TearDown();
        NkRecordPort_Close(0);
    }
    // Records from 0.5 s until the position has moved on by at least the time given, then stops as
    // the timeline's stop does.
    void Record(DWORD ms)
    {
        ASSERT_EQ(NK_S_OK, Transport_StartRecord(project, kSecond / 2, -1, -1, -1, 0));
        EXPECT_TRUE(Transport_IsRecording());
        EXPECT_TRUE(Transport_IsPlaying());
        const int64_t until = kSecond / 2 + static_cast<int64_t>(ms) * 10000;
        EXPECT_TRUE(PumpUntil([&] { return Transport_GetPosEx(0) >= until; }, 30000 + 10 * ms));
        Transport_StopRecording(project, 1, 1, -1);
        EXPECT_FALSE(Transport_IsRecording());
        PumpFor(20);
    }
    tEVENT* OnlyEvent(tTRACK* t)
    {
        if (!t->pEvents || t->pEvents->nCount != 1)
            return nullptr;
        return static_cast<tEVENT**>(t->pEvents->pItems)[0];
    }
    std::vector<uint8_t> fed;
};

} // namespace

TEST_F(RecorderTest, ARecordingFromTheFedPortIsAnEventWhoseMediaHoldsTheFedSamples)
{
    tTRACK* t = AddTrack();
    t->block.audio.nRecordPort = 0;
    ASSERT_EQ(NK_S_OK, Recorder_ArmTrack(project, t));
    ASSERT_TRUE(Recorder_IsArmed(t));
    const std::wstring armedPath = Recorder_GetTrackPath(t);
    EXPECT_EQ(dir.Root() + L"\\Voice Recording 1.wav", armedPath);
    Record(700);
    tEVENT* e = OnlyEvent(t);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(kSecond / 2, e->nStart);
    ASSERT_NE(nullptr, e->pActiveTake);
    ASSERT_NE(nullptr, e->pActiveTake->pMedia);
    EXPECT_EQ(armedPath, std::wstring(e->pActiveTake->pMedia->szPath));
    EXPECT_EQ(0, e->pActiveTake->nOffset);
    EXPECT_STREQ(L"Voice Recording 1", e->pActiveTake->pszName);
    // The file: the header at 0, the samples at 512, the data length exactly what was received.
    std::vector<uint8_t> file = fixtures::ReadBytes(armedPath);
    ASSERT_GT(file.size(), 512u);
    EXPECT_EQ(0, memcmp(file.data(), "RIFF", 4));
    EXPECT_EQ(0, memcmp(file.data() + 8, "WAVEfmt ", 8));
    EXPECT_EQ(0, memcmp(file.data() + 504, "data", 4));
    const uint32_t bytes = Get32(file.data() + 508);
    EXPECT_EQ(file.size(), 512u + bytes);
    EXPECT_EQ(bytes + 504, Get32(file.data() + 4));
    EXPECT_EQ(0u, bytes % 4);
    // About the time recorded, in whole engine blocks.
    EXPECT_GE(bytes, 48000u * 4 / 2);
    EXPECT_EQ(0u, bytes % (kBlock * 4));
    ASSERT_LE(bytes, fed.size());
    EXPECT_EQ(0, memcmp(file.data() + 512, fed.data(), bytes)) << "the media is not the fed samples";
    // The event is as long as the recording.
    const int64_t frames = bytes / 4;
    EXPECT_NEAR(static_cast<double>(frames) * 1e7 / 48000, static_cast<double>(e->nLength), 1.0);
    EXPECT_EQ(frames, static_cast<int64_t>(e->pActiveTake->nLength * 48000 / kSecond + 0.5) / 1);
    // The track stays armed for the next recording, into a file of the next number.
    EXPECT_TRUE(Recorder_IsArmed(t));
    EXPECT_EQ(dir.Root() + L"\\Voice Recording 2.wav", std::wstring(Recorder_GetTrackPath(t)));
    EXPECT_TRUE(boxes.empty());
    // Disarmed, the empty file of the next recording goes again.
    EXPECT_EQ(NK_S_OK, Recorder_DisarmTrack(t));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((dir.Root() + L"\\Voice Recording 2.wav").c_str()));
    EXPECT_EQ(0u, t->dwFlags & TRKF_ARMED);
}

TEST_F(RecorderTest, InputsTheRecorderCannotTellApartAreRefused)
{
    // A block of input 64 or above, or below 0, is refused and never queued.
    const int32_t refusedBefore = Recorder_GetRefusedBlocks();
    uint8_t samples[480 * 4] = {};
    for (int32_t input : {64, 65, 127, -1}) {
        tNKRECORDBLOCK b = {};
        b.nInput = input;
        b.wfx.wFormatTag = WAVE_FORMAT_PCM;
        b.wfx.nChannels = 2;
        b.wfx.nSamplesPerSec = 48000;
        b.wfx.wBitsPerSample = 16;
        b.wfx.nBlockAlign = 4;
        b.nFrames = 480;
        b.nBlockFrames = 480;
        b.pSamples = samples;
        EXPECT_EQ(1, Recorder_RecordCallback(&b, NKREC_DATA, 1)) << input;
    }
    EXPECT_EQ(refusedBefore + 4, Recorder_GetRefusedBlocks());
    // A track that records from port 64 cannot be armed, although the kernel has that port.
    ASSERT_EQ(S_OK, NkRecordPort_OpenFile(64, dir.Path(L"input.wav").c_str()));
    tTRACK* t = AddTrack();
    t->block.audio.nRecordPort = 64;
    EXPECT_EQ(RECORDER_E_NOTARGET, Recorder_ArmTrack(project, t));
    EXPECT_FALSE(Recorder_IsArmed(t));
    EXPECT_EQ(0u, t->dwFlags & TRKF_ARMED);
    // So a recording with it armed alongside a good one records the good one only, refusing port 64's
    // blocks as they come.
    tTRACK* good = AddTrack();
    good->block.audio.nRecordPort = 0;
    ASSERT_EQ(NK_S_OK, Recorder_ArmTrack(project, good));
    const int32_t before = Recorder_GetRefusedBlocks();
    Record(300);
    EXPECT_GT(Recorder_GetRefusedBlocks(), before);
    EXPECT_NE(nullptr, OnlyEvent(good));
    EXPECT_EQ(0, t->pEvents ? t->pEvents->nCount : 0);
    NkRecordPort_Close(64);
}

namespace {

int64_t g_Room;   // bytes the simulated disk still takes

BOOL FullDisk(HANDLE file, const void* data, DWORD bytes, DWORD* written)
{
    if (static_cast<int64_t>(bytes) > g_Room) {
        *written = 0;
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    g_Room -= bytes;
    return WriteFile(file, data, bytes, written, nullptr);
}

} // namespace

TEST_F(RecorderTest, ADiskThatRunsFullKeepsWhatWasWrittenInAValidFileAndSaysSo)
{
    tTRACK* t = AddTrack();
    t->block.audio.nRecordPort = 0;
    ASSERT_EQ(NK_S_OK, Recorder_ArmTrack(project, t));
    const std::wstring path = Recorder_GetTrackPath(t);
    // Room for two of the recorder's write buffers (a quarter second each at 48 kHz 16-bit stereo).
    g_Room = 2 * 49152;
    RecordFile_SetWriter(FullDisk);
    Record(1200);
    EXPECT_EQ(1, AudioEngine_HadRecordError());
    ASSERT_EQ(1u, boxes.size()) << "the failure was not reported";
    EXPECT_EQ(L"12:8004E009", boxes[0]);
    std::vector<uint8_t> file = fixtures::ReadBytes(path);
    ASSERT_EQ(512u + 2 * 49152, file.size());
    EXPECT_EQ(0, memcmp(file.data(), "RIFF", 4));
    EXPECT_EQ(2u * 49152, Get32(file.data() + 508));
    EXPECT_EQ(0, memcmp(file.data() + 512, fed.data(), 2 * 49152));
    // What was kept is the recording's take.
    tEVENT* e = OnlyEvent(t);
    ASSERT_NE(nullptr, e);
    EXPECT_NEAR(2.0 * 49152 / 4 * 1e7 / 48000, static_cast<double>(e->nLength), 1.0);
    // The next recording starts clean.
    RecordFile_SetWriter(nullptr);
    Record(200);
    EXPECT_EQ(0, AudioEngine_HadRecordError());
}

namespace {

struct tNOTEDBLOCK {
    int32_t code, input, frames;
    int64_t start;
};
std::mutex g_BlockLock;
std::vector<tNOTEDBLOCK> g_Blocks;

int32_t NKCALL NotingRecorder(tNKRECORDBLOCK* b, int32_t code, int32_t flag)
{
    {
        std::lock_guard<std::mutex> hold(g_BlockLock);
        g_Blocks.push_back({code, b->nInput, b->nFrames, b->nStartFrame});
    }
    return Recorder_RecordCallback(b, code, flag);
}

} // namespace

// The engine opens the port's run with its format and tap, hands every cycle's block at the engine's
// position, and flushes and closes at the end; the host hears one ordinary run meanwhile. The
// recording is one undo step that takes its event away again.
TEST_F(RecorderTest, TheRecordRunKeepsItsOrderAndIsOneUndoStep)
{
    tTRACK* t = AddTrack();
    t->block.audio.nRecordPort = 0;
    ASSERT_EQ(NK_S_OK, Recorder_ArmTrack(project, t));
    tUNDOSTACK* undo = UndoBuffer_GetUndoStack(Project_GetUndoManager(project));
    const uint32_t steps = UndoStack_GetRecordCount(undo);
    g_Blocks.clear();
    ASSERT_EQ(S_OK, Mixer_SetRecordCallback(NotingRecorder));
    ClearHostCodes();
    Record(300);
    Mixer_SetRecordCallback(Recorder_RecordCallback);
    ExpectRunOrder(HostCodes(), 10);
    std::vector<tNOTEDBLOCK> blocks;
    {
        std::lock_guard<std::mutex> hold(g_BlockLock);
        blocks = g_Blocks;
    }
    ASSERT_GE(blocks.size(), 6u);
    EXPECT_EQ(NKREC_FORMAT, blocks[0].code);
    EXPECT_EQ(NKREC_TAPOPEN, blocks[1].code);
    EXPECT_EQ(NKREC_FLUSH, blocks[blocks.size() - 2].code);
    EXPECT_EQ(NKREC_TAPCLOSE, blocks.back().code);
    int64_t next = 24000;   // 0.5 s at 48 kHz
    for (size_t i = 2; i + 2 < blocks.size(); ++i) {
        EXPECT_EQ(NKREC_DATA, blocks[i].code);
        EXPECT_EQ(0, blocks[i].input);
        EXPECT_EQ(kBlock, blocks[i].frames);
        EXPECT_EQ(next, blocks[i].start) << "block " << i;
        next += kBlock;
    }
    ASSERT_NE(nullptr, OnlyEvent(t));
    ASSERT_EQ(steps + 1, UndoStack_GetRecordCount(undo));
    int32_t kind = 0;
    UndoStack_GetTopEditKind(undo, &kind);
    EXPECT_EQ(EDITKIND_RECORD, kind);
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(0, t->pEvents ? t->pEvents->nCount : 0);
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project, UNDOCMD_REDO, 1, nullptr, nullptr, nullptr, nullptr));
    EXPECT_NE(nullptr, OnlyEvent(t));
}

// An armed track that leaves the project is not recorded; one that is destroyed takes its empty
// record file with it, and the recorder does not reach for it again.
TEST_F(RecorderTest, ATrackThatGoesIsNoLongerRecorded)
{
    tTRACK* removed = AddTrack();
    tTRACK* destroyed = AddTrack();
    tTRACK* kept = AddTrack();
    for (tTRACK* t : {removed, destroyed, kept}) {
        t->block.audio.nRecordPort = 0;
        ASSERT_EQ(NK_S_OK, Recorder_ArmTrack(project, t));
    }
    const std::wstring destroyedPath = Recorder_GetTrackPath(destroyed);
    ASSERT_EQ(NK_S_OK, Track_Remove(project, destroyed, 1));
    Project_DestroyRemovedTracks(project);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(destroyedPath.c_str()));
    ASSERT_EQ(NK_S_OK, Track_Remove(project, removed, 0));
    Record(300);
    EXPECT_NE(nullptr, OnlyEvent(kept));
    EXPECT_EQ(0, removed->pEvents ? removed->pEvents->nCount : 0);
    EXPECT_TRUE(boxes.empty());
}

// While it records without an end, the track shows an event from the start that grows with the
// position, without a take; when it stops, that event gets the recording's length and take. A
// recording in which nothing arrived leaves no event.
TEST_F(RecorderTest, TheRecordingShowsAnEventThatGrowsAndKeepsIt)
{
    tTRACK* t = AddTrack();
    t->block.audio.nRecordPort = 0;
    ASSERT_EQ(NK_S_OK, Recorder_ArmTrack(project, t));
    ASSERT_EQ(NK_S_OK, Transport_StartRecord(project, kSecond / 2, -1, -1, -1, 0));
    tEVENT* e = OnlyEvent(t);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(kSecond / 2, e->nStart);
    EXPECT_EQ(nullptr, e->pActiveTake);
    ASSERT_TRUE(PumpUntil([&] { return e->nLength > 4000000; }, 30000)) << "the event did not grow";
    EXPECT_LE(e->nLength, Transport_GetPosEx(0) - kSecond / 2);
    Transport_StopRecording(project, 1, 1, -1);
    ASSERT_EQ(e, OnlyEvent(t));
    ASSERT_NE(nullptr, e->pActiveTake);
    EXPECT_EQ(e->nLength, e->pActiveTake->nLength);
    const uint32_t bytes = Get32(fixtures::ReadBytes(e->pActiveTake->pMedia->szPath).data() + 508);
    EXPECT_NEAR(bytes / 4 * 1e7 / 48000, static_cast<double>(e->nLength), 1.0);
    // A recording stopped before its first block leaves no event and no file.
    tTRACK* other = AddTrack();
    other->block.audio.nRecordPort = 0;
    ASSERT_EQ(NK_S_OK, Recorder_ArmTrack(project, other));
    const std::wstring otherPath = Recorder_GetTrackPath(other);
    ASSERT_EQ(NK_S_OK, Recorder_DisarmTrack(t));
    ASSERT_EQ(NK_S_OK, Recorder_Start(project, 0, -1, 0));
    ASSERT_NE(nullptr, OnlyEvent(other));
    ASSERT_EQ(NK_S_OK, Recorder_Finish(project, 0, 0, -1));
    EXPECT_EQ(0, other->pEvents ? other->pEvents->nCount : 0);
    EXPECT_EQ(1, t->pEvents->nCount);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(otherPath.c_str()));
}

// A 16-bit file port and a float tone port record side by side, each track its own input in its
// own format.
TEST_F(RecorderTest, PortsOfDifferentFormatsRecordSideBySide)
{
    ASSERT_EQ(S_OK, NkRecordPort_OpenTone(1, 48000, 2, 1000.0, 0.5));
    tTRACK* fileTrack = AddTrack();
    fileTrack->block.audio.nRecordPort = 0;
    tTRACK* toneTrack = AddTrack();
    toneTrack->block.audio.nRecordPort = 1;
    ASSERT_EQ(NK_S_OK, Recorder_ArmTrack(project, fileTrack));
    ASSERT_EQ(NK_S_OK, Recorder_ArmTrack(project, toneTrack));
    const std::wstring filePath = Recorder_GetTrackPath(fileTrack);
    const std::wstring tonePath = Recorder_GetTrackPath(toneTrack);
    EXPECT_NE(filePath, tonePath);
    Record(400);
    ASSERT_NE(nullptr, OnlyEvent(fileTrack));
    ASSERT_NE(nullptr, OnlyEvent(toneTrack));
    std::vector<uint8_t> a = fixtures::ReadBytes(filePath);
    std::vector<uint8_t> b = fixtures::ReadBytes(tonePath);
    ASSERT_GT(a.size(), 512u);
    ASSERT_GT(b.size(), 512u);
    const uint32_t aBytes = Get32(a.data() + 508), bBytes = Get32(b.data() + 508);
    EXPECT_EQ(aBytes / 4, bBytes / 8) << "the two files hold different frame counts";
    EXPECT_EQ(0, memcmp(a.data() + 512, fed.data(), aBytes));
    EXPECT_EQ(3u, static_cast<uint32_t>(b[20] | (b[21] << 8)));   // float samples
    const float* tone = reinterpret_cast<const float*>(b.data() + 512);
    for (uint32_t i = 0; i < bBytes / 8; i += 97)
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ(static_cast<float>(0.5 * sin(2.0 * 3.14159265358979323846 * 1000.0 / 48000 * i)), tone[i * 2 + c])
                << "frame " << i;
    NkRecordPort_Close(1);
}

// Through the engine: a punch-in with a range still ahead of playback records exactly that range
// and ends by itself at its end while playback goes on.
TEST_F(RecorderTest, APunchedInRangeRecordsItselfWhilePlaybackGoesOn)
{
    tTRACK* t = AddTrack();
    t->block.audio.nRecordPort = 0;
    ASSERT_EQ(NK_S_OK, Recorder_ArmTrack(project, t));
    const std::wstring path = Recorder_GetTrackPath(t);
    ASSERT_EQ(NK_S_OK, Transport_StartRecMonitor(project, Transport_GetHooks()->pfnMainView()));
    EXPECT_TRUE(Transport_IsRecMonitoring());
    ASSERT_EQ(NK_S_OK, Transport_Play(project, 0, 10 * kSecond, -1, -1, 0, 1.0));
    ASSERT_TRUE(PumpUntil([] { return Transport_IsPlaying(); }, 30000));
    const int64_t from = Transport_GetPosEx(0) + kSecond / 2, to = from + kSecond * 3 / 10;
    ASSERT_EQ(NK_S_OK, Transport_PunchIn(project, from, to, -1, -1, 0));
    EXPECT_TRUE(Transport_IsRecording());
    EXPECT_NE(0u, Transport_GetState() & TRANSPORT_PUNCHEDIN);
    ASSERT_TRUE(PumpUntil([] { return !Transport_IsRecording(); }, 30000)) << "the range did not end by itself";
    EXPECT_TRUE(Transport_IsPlaying());
    EXPECT_TRUE(Transport_IsRecMonitoring());
    Transport_StopPlayback(project, -1, -1);
    Transport_StopRecMonitor(project);
    PumpFor(20);
    tEVENT* e = OnlyEvent(t);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(from, e->nStart);
    EXPECT_EQ(to - from, e->nLength);
    ASSERT_NE(nullptr, e->pActiveTake);
    EXPECT_EQ(path, std::wstring(e->pActiveTake->pMedia->szPath));
    std::vector<uint8_t> file = fixtures::ReadBytes(path);
    ASSERT_GT(file.size(), 512u);
    const uint32_t bytes = Get32(file.data() + 508);
    EXPECT_EQ(static_cast<uint32_t>((to - from) * 48000 / kSecond * 4), bytes);
    // The fed port plays from its start when the run starts: the range's samples are those at its time.
    const size_t at = static_cast<size_t>(from * 48000 / kSecond * 4);
    ASSERT_LE(at + bytes, fed.size());
    EXPECT_EQ(0, memcmp(file.data() + 512, fed.data() + at, bytes)) << "not the samples of the range";
    EXPECT_TRUE(boxes.empty());
}

// Looping while it records, the file runs on through every wrap (the engine's record clock does not
// go back with the loop) and each pass is a take of the loop region.
TEST_F(RecorderTest, ALoopRecordingKeepsEveryPass)
{
    tTRACK* t = AddTrack();
    t->block.audio.nRecordPort = 0;
    ASSERT_EQ(NK_S_OK, Recorder_ArmTrack(project, t));
    const int64_t LS = kSecond / 5, LL = kSecond * 3 / 10;
    ASSERT_EQ(NK_S_OK, Transport_StartRecord(project, LS, -1, LS, LL, 1));
    // Three times round the loop: the position went back to its start three times.
    int wraps = 0;
    int64_t last = Transport_GetPosEx(0);
    ASSERT_TRUE(PumpUntil([&] {
        const int64_t p = Transport_GetPosEx(0);
        wraps += p < last ? 1 : 0;
        last = p;
        return wraps >= 3;
    }, 30000));
    Transport_StopRecording(project, 1, 1, -1);
    PumpFor(20);
    tEVENT* e = OnlyEvent(t);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(LS, e->nStart);
    EXPECT_EQ(LL, e->nLength);
    const int32_t takes = Event_GetTakeCount(e);
    ASSERT_GE(takes, 3) << "fewer passes than the time recorded holds";
    for (int32_t k = 0; k < takes; ++k)
        EXPECT_EQ(k * LL, Event_GetTake(e, k)->nOffset) << "take " << k;
    std::vector<uint8_t> file = fixtures::ReadBytes(Event_GetTake(e, 0)->pMedia->szPath);
    ASSERT_GT(file.size(), 512u);
    const uint32_t bytes = Get32(file.data() + 508);
    EXPECT_GT(bytes, static_cast<uint32_t>(2 * LL * 48000 / kSecond * 4));
    ASSERT_LE(bytes, fed.size());
    EXPECT_EQ(0, memcmp(file.data() + 512, fed.data(), bytes)) << "the recording did not run on through the wraps";
}
