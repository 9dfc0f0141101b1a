// The waveform of a recording as it arrives: the ring of minimum and maximum pairs the record files
// feed, the columns it answers (data, the placeholder for what the ring no longer holds, the pass in
// progress of a loop recording, nothing with the switch off), and the recorder handing it to the
// timeline for the events it made while it records.
#include "transport_fixture.h"

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "audio/record/record_peaks.h"
#include "audio/record/recorder.h"
#include "include/event.h"
#include "include/prefs.h"
#include "model/event.h"
#include "model/project.h"
#include "model/track.h"
#include "nklist.h"
#include "project.h"
#include "track.h"

using namespace transporttest;

namespace {

constexpr int64_t P = 512;        // frames of one ring entry (the default)
constexpr int32_t kBlock = 480;   // the engine's blocks: not a multiple of an entry

// Entry g's loudness: left swings to ±A, right to ±A/2, both exact in 8 bits.
int16_t Amplitude(int64_t g) { return static_cast<int16_t>(512 * (1 + g % 60)); }

void FrameAt(int64_t n, int16_t* lr)
{
    const int16_t a = Amplitude(n / P);
    lr[0] = n & 1 ? a : static_cast<int16_t>(-a);
    lr[1] = n & 1 ? static_cast<int16_t>(-a / 2) : static_cast<int16_t>(a / 2);
}

WAVEFORMATEX Stereo16()
{
    WAVEFORMATEX f = {};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 2;
    f.nSamplesPerSec = 48000;
    f.wBitsPerSample = 16;
    f.nBlockAlign = 4;
    f.nAvgBytesPerSec = 48000 * 4;
    return f;
}

// Feeds frames 0..frames in engine-sized pieces.
void FeedSource(CRecordPeakSource* s, int64_t frames)
{
    std::vector<int16_t> block(kBlock * 2);
    for (int64_t at = 0; at < frames; at += kBlock) {
        const int32_t n = static_cast<int32_t>(frames - at < kBlock ? frames - at : kBlock);
        for (int32_t i = 0; i < n; ++i)
            FrameAt(at + i, &block[static_cast<size_t>(i) * 2]);
        ASSERT_EQ(NK_S_OK, RecordPeaks_Feed(s, reinterpret_cast<const uint8_t*>(block.data()), at, n));
    }
}

enum eCOLUMN { DATA, PLACEHOLDER, FLAT, EMPTY };

class LiveWaveformTest : public TransportTest {
protected:
    void SetUp() override
    {
        TransportTest::SetUp();
        OpenPcm16Port(0);
        wcscpy(project->szRecordFolder, dir.Root().c_str());
    }
    void TearDown() override
    {
        TransportTest::TearDown();
        NkRecordPort_Close(0);
    }
    // Blocks of the record clock from..to, each frame as FrameAt tells (counted from the start).
    void FeedRecorder(int64_t from, int64_t to)
    {
        std::vector<int16_t> block(kBlock * 2);
        tNKRECORDBLOCK b = {};
        b.nInput = 0;
        b.wfx = Pcm16Stereo();
        b.nBlockFrames = kBlock;
        Recorder_RecordCallback(&b, NKREC_FORMAT, 0);
        for (int64_t clock = from; clock < to; clock += kBlock) {
            const int32_t n = static_cast<int32_t>(to - clock < kBlock ? to - clock : kBlock);
            for (int32_t i = 0; i < n; ++i)
                FrameAt(clock - from + i, &block[static_cast<size_t>(i) * 2]);
            b.nStartFrame = clock;
            b.nPosition = clock;
            b.nFrames = n;
            b.pSamples = reinterpret_cast<uint8_t*>(block.data());
            Recorder_RecordCallback(&b, NKREC_DATA, 1);
            Sleep(0);
        }
    }
    tEVENT* FirstEvent(tTRACK* t)
    {
        return t->pEvents && t->pEvents->nCount ? static_cast<tEVENT**>(t->pEvents->pItems)[0] : nullptr;
    }
};

} // namespace

// One column per entry or two, past what arrived, before the ring's oldest entry, with the switch
// off, and while looping: the pass in progress, flat where it has not arrived yet.
TEST_F(LiveWaveformTest, ColumnsShowWhatTheRingHolds)
{
    struct tCASE {
        const char* what;
        uint32_t ringBytes;
        tRECORDPEAKVIEW view;
        int64_t fedEntries;
        int64_t firstEntry, entries;
        int32_t columns;
        int32_t delivered;
        std::function<eCOLUMN(int32_t, int64_t*)> column;   // its kind and the entry it shows
    };
    const std::vector<tCASE> cases = {
        {"one column per entry", 65536, {1, 0, 0, 0}, 20, 0, 20, 20, 20,
         [](int32_t i, int64_t* e) { *e = i; return DATA; }},
        {"two columns per entry", 65536, {1, 0, 0, 0}, 20, 4, 10, 20, 20,
         [](int32_t i, int64_t* e) { *e = 4 + i / 2; return DATA; }},
        {"past what arrived", 65536, {1, 0, 0, 0}, 20, 10, 30, 30, 10,
         [](int32_t i, int64_t* e) { *e = 10 + i; return DATA; }},
        {"before the oldest entry", 64, {1, 0, 0, 0}, 40, 0, 40, 40, 40,
         [](int32_t i, int64_t* e) { *e = i; return i < 24 ? PLACEHOLDER : DATA; }},
        {"switched off", 65536, {0, 0, 0, 0}, 20, 0, 20, 20, 0, [](int32_t, int64_t*) { return EMPTY; }},
        {"looping from the loop's start", 65536, {1, 1, 0, 10 * P}, 25, 0, 10, 10, 10,
         [](int32_t i, int64_t* e) { *e = 20 + i; return i < 5 ? DATA : FLAT; }},
        {"looping from before the loop", 65536, {1, 1, 2 * P, 10 * P}, 25, 2, 10, 10, 10,
         [](int32_t i, int64_t* e) { *e = 22 + i; return i < 3 ? DATA : FLAT; }},
        {"looping from inside the loop", 65536, {1, 1, -3 * P, 10 * P}, 24, 0, 10, 10, 10,
         [](int32_t i, int64_t* e) { *e = 20 + i; return i < 4 ? DATA : FLAT; }},
    };
    const uint32_t savedRing = g_Prefs.realTimePeakBufferSize;
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.what);
        g_Prefs.realTimePeakBufferSize = c.ringBytes;
        const WAVEFORMATEX f = Stereo16();
        CRecordPeakSource* s = nullptr;
        ASSERT_EQ(NK_S_OK, RecordPeaks_Create(&f, 0, &s));
        RecordPeaks_SetView(s, c.view);
        FeedSource(s, c.fedEntries * P);
        EXPECT_EQ(c.fedEntries * P, RecordPeaks_GetReceived(s));
        INkAudioPeaks* peaks = RecordPeaks_Query(s);
        ASSERT_EQ(S_OK, peaks->IsReady());
        std::vector<int16_t> out(static_cast<size_t>(c.columns) * 4, 12345);
        int32_t delivered = -1;
        ASSERT_EQ(S_OK, peaks->GetMinMax(c.firstEntry * P, c.entries * P, out.data(), c.columns, &delivered));
        EXPECT_EQ(c.delivered, delivered);
        int64_t first = 0;
        const int32_t shown = c.column(0, &first) == EMPTY ? c.columns : delivered;
        for (int32_t i = 0; i < shown; ++i) {
            int64_t entry = 0;
            const eCOLUMN kind = c.column(i, &entry);
            const int16_t* col = &out[static_cast<size_t>(i) * 4];
            const int16_t a = Amplitude(entry);
            std::vector<int16_t> want;
            switch (kind) {
            case DATA:
                want = {static_cast<int16_t>(-a), a, static_cast<int16_t>(-a / 2), static_cast<int16_t>(a / 2)};
                break;
            case PLACEHOLDER:
                want = i & 1 ? std::vector<int16_t>{-32760, 32760, -32760, 32760} : std::vector<int16_t>{0, 0, 0, 0};
                break;
            case FLAT:
                want = {0, 0, 0, 0};
                break;
            case EMPTY:
                want = {32767, -32768, 32767, -32768};
                break;
            }
            EXPECT_EQ(want, std::vector<int16_t>(col, col + 4)) << "column " << i;
        }
        peaks->Release();
        RecordPeaks_Release(s);
    }
    g_Prefs.realTimePeakBufferSize = savedRing;
}

// While recording, the events the recording made show the waveform of what their track received,
// in the file's channels, when the switch says so for the number of tracks recording; the
// timeline hears once that new data came; once the recording ends the events play their takes.
TEST_F(LiveWaveformTest, RecordingEventsShowTheirTracksWaveform)
{
    struct tCASE {
        const char* what;
        int32_t mode;       // "Waveform display while recording"
        int tracks;
        int32_t channelMode;
        bool live;
    };
    const tCASE cases[] = {
        {"always, one track", 2, 1, 0, true},
        {"always, two tracks", 2, 2, 0, true},
        {"only alone, one track", 1, 1, 0, true},
        {"only alone, two tracks", 1, 2, 0, false},
        {"never", 0, 1, 0, false},
        {"left channel only", 2, 1, 1, true},
    };
    const int64_t second = 10000000;
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.what);
        g_Prefs.pref10446 = c.mode;
        std::vector<tTRACK*> tracks;
        for (int k = 0; k < c.tracks; ++k) {
            tTRACK* t = AddTrack();
            t->block.audio.nRecordPort = 0;
            t->block.audio.nRecordChannel = c.channelMode;
            ASSERT_EQ(NK_S_OK, Recorder_ArmTrack(project, t));
            tracks.push_back(t);
        }
        const int64_t start = second;
        ASSERT_EQ(NK_S_OK, Recorder_Start(project, start, -1, 0));
        tEVENT* e = FirstEvent(tracks[0]);
        ASSERT_NE(nullptr, e);
        const int64_t from = start * kRate / second, entries = 12;
        FeedRecorder(from, from + entries * P);
        tRECORDLIVEPEAKS live = {};
        ASSERT_EQ(c.live, Recorder_GetLivePeaks(e, &live));
        if (c.live) {
            ASSERT_NE(nullptr, live.peaks);
            EXPECT_EQ(0, live.origin);
            const int ch = c.channelMode ? 1 : 2;
            EXPECT_EQ(ch, live.format.nChannels);
            std::vector<int16_t> out(static_cast<size_t>(entries) * ch * 2);
            int32_t delivered = 0;
            for (int i = 0; i < 2000 && delivered < entries; ++i) {
                Sleep(10);
                live.peaks->GetMinMax(0, entries * P, out.data(), static_cast<int32_t>(entries), &delivered);
            }
            ASSERT_EQ(entries, delivered);
            for (int64_t g = 0; g < entries; ++g) {
                const int16_t a = Amplitude(g);
                EXPECT_EQ(-a, out[static_cast<size_t>(g) * ch * 2]) << "entry " << g;
                EXPECT_EQ(a, out[static_cast<size_t>(g) * ch * 2 + 1]) << "entry " << g;
            }
            live.peaks->Release();
            EXPECT_TRUE(Recorder_NoteLiveData(project));
            EXPECT_TRUE(tracks[0]->dwFlags & TRKF_CONTENTCHANGED);
            EXPECT_FALSE(Recorder_NoteLiveData(project)) << "told once";
        } else {
            EXPECT_EQ(nullptr, live.peaks);
            Sleep(50);
            EXPECT_FALSE(Recorder_NoteLiveData(project));
        }
        // Another event of the track, not made by the recording, has no live waveform.
        tEVENT* other = nullptr;
        ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&other, project, tracks[0], 20 * second, second));
        EXPECT_FALSE(Recorder_GetLivePeaks(other, &live));
        ASSERT_EQ(NK_S_OK, Recorder_Finish(project, 0, 0, -1));
        EXPECT_FALSE(Recorder_GetLivePeaks(FirstEvent(tracks[0]), &live));
        for (tTRACK* t : tracks) {
            Recorder_DisarmTrack(t);
            Track_Remove(project, t, 1);
        }
    }
    g_Prefs.pref10446 = g_DefaultPrefs.pref10446;
}
