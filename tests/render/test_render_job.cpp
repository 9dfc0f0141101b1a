// Rendering a project through the render request and job (run on this thread, as without a frame):
// each type and template gives the file it names, the audio is the offline mix, the frames are the
// project's, ranges are aligned, and a render that cannot be written leaves nothing.
#include <gtest/gtest.h>

#include <windows.h>

#include <string.h>

#include <string>
#include <vector>

#include <math.h>

#include <mmreg.h>
#include <msacm.h>

#include <algorithm>

#include "include/track.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/bus_strips.h"
#include "model/markers.h"
#include "model/project_summary.h"
#include "nklist.h"
#include "model/event.h"
#include "model/project.h"
#include "model/segments.h"
#include "model/strip_data.h"
#include "model/take.h"
#include "model/track.h"
#include "nkengine.h"
#include "render/render_fixture.h"
#include "render/render_job.h"
#include "render/render_request.h"

using fixtures::RenderManager;
using fixtures::RenderProject;
using fixtures::TemplateNames;

namespace {

const int64_t kSecond = 10000000;

// The audio mixes renders leave in the temporary folder (none once a render ended).
size_t TemporaryMixes()
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    size_t n = 0;
    for (const std::wstring& name : fixtures::ListFolder(temp))
        n += name.compare(0, 3, L"tva") == 0;
    return n;
}

// 16-bit stereo frames as the render makes them mono: left and right mixed at half level each.
std::vector<uint8_t> MixToMono(const std::vector<uint8_t>& stereo)
{
    std::vector<uint8_t> mono(stereo.size() / 2);
    for (size_t i = 0; i + 3 < stereo.size(); i += 4) {
        int16_t l, r;
        memcpy(&l, &stereo[i], 2);
        memcpy(&r, &stereo[i + 2], 2);
        const int16_t m = static_cast<int16_t>((l + r) / 2);
        memcpy(&mono[i / 2], &m, 2);
    }
    return mono;
}

struct AudioCase {
    const wchar_t* type;      // "type;template"
    const wchar_t* file;
    uint32_t rate;
    uint16_t channels, bits;
};

class RenderAudio : public ::testing::TestWithParam<AudioCase> {};

// The file holds the project's offline mix in the template's format, sample for sample (a mono
// file: left and right mixed).
TEST_P(RenderAudio, WritesTheOfflineMixInTheTemplatesFormat)
{
    const AudioCase& c = GetParam();
    RenderProject rp(false);
    ASSERT_NE(nullptr, rp.project);
    const std::wstring out = rp.dir.Path(c.file);
    const size_t temporary = TemporaryMixes();
    ASSERT_EQ(NK_S_OK, Render_QueueNamedTemplate(out.c_str(), c.type, 0, -1, 0, 0));
    RenderManager rm;
    const fixtures::Samples got = fixtures::ReadSamples(rm, out);
    EXPECT_EQ(c.rate, got.format.nSamplesPerSec);
    EXPECT_EQ(c.channels, got.format.nChannels);
    EXPECT_EQ(c.bits, got.format.wBitsPerSample);
    EXPECT_EQ(int64_t(c.rate), got.frames) << "one second";
    std::vector<uint8_t> want = rp.Reference(c.rate, c.bits, 0, kSecond);
    if (c.channels == 1)
        want = MixToMono(want);
    ASSERT_FALSE(want.empty());
    EXPECT_TRUE(want == got.bytes) << "the offline mix";
    // The temporary mix is gone; beside the output nothing was left.
    EXPECT_EQ(temporary, TemporaryMixes());
    EXPECT_EQ(3u, fixtures::ListFolder(rp.dir.Root()).size()) << "the media, the output and the reference";
    EXPECT_EQ(0, g_ActiveRenders.load());
}

INSTANTIATE_TEST_SUITE_P(
    Templates, RenderAudio,
    ::testing::Values(AudioCase{L"wav;48,000 Hz, 24 Bit, Stereo, PCM", L"a.wav", 48000, 2, 24},
                      AudioCase{L"w64;44,100 Hz, 16 Bit, Stereo, PCM", L"b.w64", 44100, 2, 16},
                      AudioCase{L"wav;48,000 Hz, 32 Bit Float, Stereo", L"c.wav", 48000, 2, 32},
                      AudioCase{L"wav;44,100 Hz, 16 Bit, Mono, PCM", L"d.wav", 44100, 1, 16},
                      // No type text: the extension names the type, its first template follows the project.
                      AudioCase{nullptr, L"e.wav", 48000, 2, 16}));

// A render of many of the writer's blocks is written while the mix is made, and is still the
// offline mix sample for sample, in a format of its own or mixed to mono; no temporary mix stays.
TEST(RenderLongAudio, FollowsTheMixAsItIsMade)
{
    RenderProject rp(false);
    ASSERT_NE(nullptr, rp.project);
    tEVENT* e = fixtures::FirstEvent(rp.project);
    ASSERT_NE(nullptr, e);
    e->dwFlags |= EVF_LOOP;
    e->nLength = 40 * kSecond;
    TrackSegments_Build(e->pTrack, 0);
    Project_UpdateLength(rp.project, 1, 0);
    const size_t temporary = TemporaryMixes();
    const AudioCase cases[] = {{L"wav;48,000 Hz, 24 Bit, Stereo, PCM", L"long.wav", 48000, 2, 24},
                               {L"wav;44,100 Hz, 16 Bit, Mono, PCM", L"mono.wav", 44100, 1, 16}};
    for (const AudioCase& c : cases) {
        const std::wstring out = rp.dir.Path(c.file);
        ASSERT_EQ(NK_S_OK, Render_QueueNamedTemplate(out.c_str(), c.type, 0, -1, 0, 0)) << c.file;
        RenderManager rm;
        const fixtures::Samples got = fixtures::ReadSamples(rm, out);
        EXPECT_EQ(int64_t(c.rate) * 40, got.frames) << c.file;
        std::vector<uint8_t> want = rp.Reference(c.rate, c.bits, 0, 40 * kSecond);
        if (c.channels == 1)
            want = MixToMono(want);
        ASSERT_FALSE(want.empty());
        EXPECT_TRUE(want == got.bytes) << c.file << ": the offline mix";
    }
    EXPECT_EQ(temporary, TemporaryMixes());
    EXPECT_EQ(0, g_ActiveRenders.load());
}

TEST(RenderVideo, WritesTheProjectsFramesWithTheMixInterleaved)
{
    RenderProject rp(true);
    ASSERT_NE(nullptr, rp.project);
    const std::wstring out = rp.dir.Path(L"movie.avi");
    ASSERT_EQ(NK_S_OK, Render_QueueNamedTemplate(out.c_str(), L"avi;Project Video, Uncompressed", 0, -1, 0, 0));
    RenderManager rm;
    INkVideoStream* v = static_cast<INkVideoStream*>(rm.OpenStream(out, NKFIO_STREAM_VIDEO));
    ASSERT_NE(nullptr, v);
    int64_t frames = 0;
    double rate = 0;
    v->GetFrameCount(&frames);
    v->GetFrameRate(&rate);
    EXPECT_EQ(25, frames);
    EXPECT_DOUBLE_EQ(25.0, rate);
    for (int64_t n : {0, 1, 12, 24}) {
        int32_t w = 0, h = 0;
        EXPECT_EQ(n, fixtures::FrameStamp(v, n, &w, &h)) << "frame " << n;
        EXPECT_EQ(RenderProject::kWidth, w);
        EXPECT_EQ(RenderProject::kHeight, h);
    }
    v->Release();
    const fixtures::AviWalk walk = fixtures::WalkAvi(fixtures::ReadBytes(out));
    EXPECT_TRUE(walk.ok);
    EXPECT_EQ(25, walk.videoChunks);
    EXPECT_TRUE(rp.Reference(48000, 16, 0, kSecond) == walk.audio) << "the offline mix";
}

// A range is aligned to whole frames (with video) or samples, and renders that stretch.
TEST(RenderRange, RangesAlignToFramesOrSamples)
{
    struct {
        uint32_t streams;
        int64_t start, length;
        int64_t wantStart, wantLength, wantSamples;
    } cases[] = {
        // Audio at 48 kHz: whole samples, at least one.
        {RENDERKIND_AUDIO, 2000000, 5000000, 2000000, 5000000, 24000},
        {RENDERKIND_AUDIO, 1000, 10, 833, 208, 1},
        // Video at 25 fps: whole frames, at least one.
        {RENDERKIND_AUDIO | RENDERKIND_VIDEO, 500000, 1000000, 400000, 1200000, 5760},
        {RENDERKIND_AUDIO | RENDERKIND_VIDEO, 410000, 10, 400000, 400000, 1920},
    };
    for (const auto& c : cases) {
        tRENDERREQUEST r = {};
        r.dwStreams = c.streams;
        r.nVideoStreams = (c.streams & RENDERKIND_VIDEO) ? 1 : 0;
        r.videoFormat.dFrameRate = 25.0;
        r.audioFormat.Format.nSamplesPerSec = 48000;
        r.tStart = c.start;
        r.tLength = c.length;
        RenderRequest_AlignRange(&r);
        EXPECT_EQ(c.wantStart, r.tStart) << c.start << "+" << c.length;
        EXPECT_EQ(c.wantLength, r.tLength) << c.start << "+" << c.length;
        EXPECT_EQ(c.wantSamples, r.nSamples) << c.start << "+" << c.length;
    }
    // A rendered range holds that stretch of the mix.
    RenderProject rp(false);
    const std::wstring out = rp.dir.Path(L"range.wav");
    ASSERT_EQ(NK_S_OK, Render_QueueNamedTemplate(out.c_str(), L"wav;48,000 Hz, 16 Bit, Stereo, PCM", 2000000,
                                                 5000000, 0, 0));
    RenderManager rm;
    const fixtures::Samples got = fixtures::ReadSamples(rm, out);
    EXPECT_EQ(24000, got.frames);
    const std::vector<uint8_t> whole = rp.Reference(48000, 16, 0, kSecond);
    ASSERT_EQ(size_t(48000 * 4), whole.size());
    EXPECT_TRUE(std::vector<uint8_t>(whole.begin() + 9600 * 4, whole.begin() + 33600 * 4) == got.bytes);
}

TEST(RenderProgress, OverallPercentOverTheOutputFiles)
{
    struct {
        int filesDone, outputs;
        int64_t done, total;
        int want;
    } cases[] = {
        {0, 1, 0, 100, 0},    {0, 1, 50, 100, 50}, {0, 1, 1, 1, 100},   {1, 2, 50, 100, 75},
        {0, 0, 1, 1, 100},    {2, 3, 0, 10, 67},   {0, 1, 7, 0, 100},  {0, 1, 200, 100, 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.want, RenderProgress_Overall(c.filesDone, c.outputs, c.done, c.total))
            << c.filesDone << "/" << c.outputs << " " << c.done << "/" << c.total;
}

// What cannot be rendered is refused with one code and leaves nothing behind.
TEST(RenderFailures, RendersThatCannotBeWrittenLeaveNoFile)
{
    RenderProject rp(false);
    const std::vector<std::wstring> before = fixtures::ListFolder(rp.dir.Root());
    const std::vector<uint8_t> media = fixtures::ReadBytes(rp.wav);
    struct {
        const char* what;
        std::wstring path;
        const wchar_t* type;
        NKRESULT want;
    } cases[] = {
        {"a folder that does not exist", rp.dir.Path(L"nowhere\\out.wav"), L"wav", NK_E_CREATEFAILED},
        {"a refused name", rp.dir.Path(L"out?.wav"), L"wav", NK_E_CREATEFAILED},
        {"no such template", rp.dir.Path(L"out.wav"), L"wav;No Such Template", NK_E_FAIL},
        {"no such type", rp.dir.Path(L"out.mp3"), nullptr, NK_E_NOTINSTALLED},
        {"the project's own media", rp.wav, L"wav", NK_E_OUTPUTISMEDIA},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.want, Render_QueueNamedTemplate(c.path.c_str(), c.type, 0, -1, 0, 0)) << c.what;
        EXPECT_EQ(before, fixtures::ListFolder(rp.dir.Root())) << c.what;
        EXPECT_EQ(0, g_ActiveRenders.load()) << c.what;
    }
    EXPECT_EQ(media, fixtures::ReadBytes(rp.wav));
    // A disk that fills while the file is written.
    NkFileIO_SetWriteSpaceLimit(50000);
    EXPECT_EQ(NKFIO_E_DISKFULL, Render_QueueNamedTemplate(rp.dir.Path(L"full.wav").c_str(), L"wav", 0, -1, 0, 0));
    NkFileIO_SetWriteSpaceLimit(-1);
    EXPECT_EQ(before, fixtures::ListFolder(rp.dir.Root()));
}

// A second track playing the fixture's ramp, routed to a bus (0 the master).
tTRACK* AddRampTrack(RenderProject& rp, int32_t bus)
{
    tMEDIA* m = nullptr;
    MediaPool_FindOrOpen(&rp.project->mediaPool, rp.wav.c_str(), &m, 0, nullptr);
    tTRACK* t = nullptr;
    Track_Create(&t, rp.project, TRACKTYPE_AUDIO, -1, L"Second");
    tEVENT* e = nullptr;
    if (!m || !t || Event_CreateEmpty(&e, rp.project, t, 0, kSecond) != NK_S_OK || !e)
        return nullptr;
    tTAKE source{};
    source.nLength = kSecond;
    Event_AddTake(rp.project, e, m, &source, 0, 1, 1);
    e->dwFlags &= ~EVF_LOOP;
    Event_EditFades(e)->nFadeIn = Event_EditFades(e)->nFadeOut = 0;
    TrackSegments_Build(t, 0);
    t->block.audio.nOutputBus = bus;
    return t;
}

tTRACK* TrackAt(tPROJECT* p, int32_t i)
{
    return static_cast<tTRACK**>(p->pTracks->pItems)[i];
}

// One channel of interleaved 16-bit frames.
std::vector<uint8_t> Channel(const std::vector<uint8_t>& frames, int channels, int c)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 2 * channels <= frames.size(); i += 2 * channels)
        out.insert(out.end(), frames.begin() + i + 2 * c, frames.begin() + i + 2 * c + 2);
    return out;
}

// A template that splits renders one file per strip, named after it, master first; a bus that
// nothing feeds or that is muted gives no file; a bus's file holds its own output.
TEST(RenderSplit, OneFilePerStripNamedAfterIt)
{
    RenderProject rp(false);
    ASSERT_NE(nullptr, rp.project);
    rp.project->audio.nBusCount = 2;
    ASSERT_TRUE(NK_SUCCEEDED(BusModel_SwitchProject(rp.project, nullptr)));
    tTRACK* second = AddRampTrack(rp, 1);
    ASSERT_NE(nullptr, second);
    const std::wstring out = rp.dir.Path(L"mix.wav");
    ASSERT_EQ(NK_S_OK, Render_QueueNamedTemplate(out.c_str(), L"wav;Project Audio, One File per Bus", 0, -1, 0, 0));
    const std::vector<std::wstring> files = fixtures::ListFolder(rp.dir.Root());
    auto has = [&](const wchar_t* name) { return std::find(files.begin(), files.end(), name) != files.end(); };
    EXPECT_TRUE(has(L"mix Master.wav"));
    EXPECT_TRUE(has(L"mix Bus A.wav"));
    EXPECT_FALSE(has(L"mix Bus B.wav")) << "nothing feeds bus B";
    EXPECT_FALSE(has(L"mix.wav"));
    RenderManager rm;
    const std::vector<uint8_t> mix = rp.Reference(48000, 16, 0, kSecond);
    EXPECT_TRUE(mix == fixtures::ReadSamples(rm, rp.dir.Path(L"mix Master.wav")).bytes) << "the whole mix";
    const fixtures::Samples bus = fixtures::ReadSamples(rm, rp.dir.Path(L"mix Bus A.wav"));

    // Mono: each strip's left and right in a file of its own.
    const std::wstring mono = rp.dir.Path(L"mono.wav");
    ASSERT_EQ(NK_S_OK,
              Render_QueueNamedTemplate(mono.c_str(), L"wav;Project Audio, Mono, One File per Channel", 0, -1, 0, 0));
    EXPECT_TRUE(Channel(mix, 2, 0) == fixtures::ReadSamples(rm, rp.dir.Path(L"mono Master Left.wav")).bytes);
    EXPECT_TRUE(Channel(mix, 2, 1) == fixtures::ReadSamples(rm, rp.dir.Path(L"mono Master Right.wav")).bytes);
    EXPECT_TRUE(Channel(bus.bytes, 2, 1) == fixtures::ReadSamples(rm, rp.dir.Path(L"mono Bus A Right.wav")).bytes);
    EXPECT_EQ(GetFileAttributesW(rp.dir.Path(L"mono Bus B Left.wav").c_str()), INVALID_FILE_ATTRIBUTES);

    // With the first track on a muted bus B the master plays bus A alone: what bus A's file holds.
    TrackAt(rp.project, 0)->block.audio.nOutputBus = 2;
    tMIXERSTRIP* b = BusModel_GetBusStrip(rp.project, 1);
    ASSERT_TRUE(b && b->pEngine);
    b->pEngine->SetMute(1);
    const std::vector<uint8_t> alone = rp.Reference(48000, 16, 0, kSecond);
    EXPECT_FALSE(alone == mix);
    EXPECT_TRUE(alone == bus.bytes) << "bus A's own output";
    EXPECT_FALSE(RenderStrip_IsActive(rp.project, 2)) << "muted";
    EXPECT_TRUE(RenderStrip_IsActive(rp.project, 1));
    EXPECT_TRUE(RenderStrip_IsActive(rp.project, 0));
}

// A mono render of a 5.1 master gives one file per speaker, named after it.
TEST(RenderSplit, MonoOfASurroundMasterGivesAFilePerSpeaker)
{
    RenderProject rp(false);
    ASSERT_NE(nullptr, rp.project);
    g_CurrentProject = rp.project;
    ASSERT_EQ(NK_S_OK, BusModel_SetMasterMode(rp.project, 2, 6));
    const std::wstring out = rp.dir.Path(L"out.wav");
    ASSERT_EQ(NK_S_OK, Render_QueueNamedTemplate(out.c_str(), L"wav;44,100 Hz, 16 Bit, Mono, PCM", 0, -1, 0, 0));
    const std::vector<uint8_t> six = rp.Reference(44100, 16, 0, kSecond, 6);
    ASSERT_EQ(size_t(44100 * 12), six.size());
    const wchar_t* names[6] = {L"out  Left.wav", L"out  Right.wav", L"out Center.wav", L"out LFE.wav",
                               L"out Left Surround.wav", L"out Right Surround.wav"};
    RenderManager rm;
    for (int c = 0; c < 6; ++c) {
        const fixtures::Samples got = fixtures::ReadSamples(rm, rp.dir.Path(names[c]));
        EXPECT_EQ(1, got.format.nChannels) << c;
        EXPECT_TRUE(Channel(six, 6, c) == got.bytes) << "speaker " << c;
    }
    EXPECT_EQ(GetFileAttributesW(out.c_str()), INVALID_FILE_ATTRIBUTES);
}

void AddMarker(tNKLIST* list, const wchar_t* name, int64_t position, int64_t length = 0)
{
    void* block = nullptr;
    ASSERT_EQ(NK_S_OK, NkList_AllocItem(list, static_cast<int32_t>(sizeof(_nkmarker) + (wcslen(name) + 1) * 2), &block));
    NkList_InsertList(list, -1, nullptr, -1);
    _nkmarker* m = static_cast<_nkmarker*>(block);
    m->nPosition = position;
    m->nLength = length;
    m->wFlags = length ? 1 : 0;
    wcscpy(m->szName, name);
}

struct ReadMarker {
    int64_t position, length;
    bool region;
    std::wstring name;
};

// The markers a file's reader gives (positions in 100-ns units) and one of its texts.
std::vector<ReadMarker> ReadMarkers(const RenderManager& rm, const std::wstring& path, uint32_t text, std::wstring* value)
{
    std::vector<ReadMarker> out;
    INkFileReader* reader = nullptr;
    if (FAILED(rm.Manager()->OpenReader(path.c_str(), &reader)) || !reader)
        return out;
    INkMetadata* meta = nullptr;
    if (SUCCEEDED(reader->GetMetadata(&meta)) && meta) {
        wchar_t buffer[256] = L"";
        meta->GetText(text, buffer, 256);
        *value = buffer;
        IStream* stream = nullptr;
        if (meta->GetMarkerStream(&stream) == S_OK && stream) {
            HGLOBAL block = nullptr;
            GetHGlobalFromStream(stream, &block);
            const uint8_t* b = static_cast<const uint8_t*>(GlobalLock(block));
            uint32_t count = 0;
            memcpy(&count, b + 8, 4);
            size_t at = 12;
            for (uint32_t i = 0; i < count; ++i) {
                ReadMarker m;
                uint32_t region = 0, bytes = 0;
                memcpy(&m.position, b + at + 4, 8);
                memcpy(&m.length, b + at + 12, 8);
                memcpy(&region, b + at + 20, 4);
                memcpy(&bytes, b + at + 24, 4);
                m.region = region != 0;
                m.name.assign(reinterpret_cast<const wchar_t*>(b + at + 28), bytes / 2);
                out.push_back(m);
                at += 28 + bytes;
            }
            GlobalUnlock(block);
            stream->Release();
        }
        meta->Release();
    }
    reader->Release();
    return out;
}

// The project's markers and regions in the rendered range go into a WAV file from the range's
// start, with the summary's title; a region that begins before the range or ends after it is left
// out.
TEST(RenderMetadata, MarkersRegionsAndTitleOfTheRangeGoIntoTheWavFile)
{
    RenderProject rp(false);
    ASSERT_NE(nullptr, rp.project);
    const int64_t ms = kSecond / 1000;
    AddMarker(Project_GetMarkers(rp.project), L"Before", 50 * ms);
    AddMarker(Project_GetMarkers(rp.project), L"Drop", 700 * ms);
    AddMarker(Project_GetMarkers(rp.project), L"Intro", 100 * ms);
    AddMarker(Project_GetRegions(rp.project), L"Verse", 200 * ms, 400 * ms);
    AddMarker(Project_GetRegions(rp.project), L"Pickup", 0, 150 * ms);
    AddMarker(Project_GetRegions(rp.project), L"After", 950 * ms, 10 * ms);
    AddMarker(Project_GetRegions(rp.project), L"Tail", 700 * ms, 300 * ms);
    ASSERT_EQ(NK_S_OK, Summary_SetItem(&rp.project->summary, 0x4D414E49 /* INAM */, L"My Song"));
    const std::wstring out = rp.dir.Path(L"marks.wav");
    ASSERT_EQ(NK_S_OK, Render_QueueNamedTemplate(out.c_str(), L"wav;48,000 Hz, 16 Bit, Stereo, PCM", 100 * ms,
                                                 800 * ms, 0, 0));
    RenderManager rm;
    std::wstring title;
    const std::vector<ReadMarker> got = ReadMarkers(rm, out, 0x4D414E49, &title);
    EXPECT_EQ(L"My Song", title);
    ASSERT_EQ(3u, got.size());
    const struct {
        int64_t position, length;
        bool region;
        const wchar_t* name;
    } want[] = {{0, 0, false, L"Intro"}, {100 * ms, 400 * ms, true, L"Verse"}, {600 * ms, 0, false, L"Drop"}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(want[i].position, got[i].position) << i;
        EXPECT_EQ(want[i].length, got[i].length) << i;
        EXPECT_EQ(want[i].region, got[i].region) << i;
        EXPECT_EQ(want[i].name, got[i].name) << i;
    }
    // The samples are the range's, metadata or not.
    EXPECT_EQ(38400, fixtures::ReadSamples(rm, out).frames);
    // Wave64 keeps none (its class does not say it keeps markers).
    for (const wchar_t* type : {L"w64", L"wav"}) {
        INkWriteFileClass* c = rm.Class(type);
        ASSERT_NE(nullptr, c);
        uint32_t attributes = 0;
        c->GetAttributes(&attributes);
        EXPECT_EQ(wcscmp(type, L"wav") == 0, (attributes & NKFIO_ATTR_MARKERS) != 0) << type;
        c->Release();
    }
}

// The format chunk, frame count and data of a WAV file whose audio is compressed.
struct CompressedWav {
    std::vector<uint8_t> format;
    uint32_t frames = 0;
    std::vector<uint8_t> data;
};

CompressedWav ReadCompressedWav(const std::vector<uint8_t>& file)
{
    CompressedWav w;
    for (size_t at = 12; at + 8 <= file.size();) {
        uint32_t size = 0;
        memcpy(&size, &file[at + 4], 4);
        if (at + 8 + size > file.size())
            break;
        const uint8_t* body = &file[at + 8];
        if (!memcmp(&file[at], "fmt ", 4))
            w.format.assign(body, body + size);
        else if (!memcmp(&file[at], "fact", 4) && size >= 4)
            memcpy(&w.frames, body, 4);
        else if (!memcmp(&file[at], "data", 4))
            w.data.assign(body, body + size);
        at += 8 + size + (size & 1);
    }
    return w;
}

// The PCM an installed decompressor makes of compressed data (empty when it cannot).
std::vector<uint8_t> Decompress(const CompressedWav& w, const WAVEFORMATEX& pcm)
{
    HACMSTREAM h = nullptr;
    WAVEFORMATEX out = pcm;
    if (w.format.size() < sizeof(WAVEFORMATEX) - 2 ||
        acmStreamOpen(&h, nullptr, reinterpret_cast<WAVEFORMATEX*>(const_cast<uint8_t*>(w.format.data())), &out,
                      nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME) != 0)
        return {};
    DWORD size = 0;
    acmStreamSize(h, static_cast<DWORD>(w.data.size()), &size, ACM_STREAMSIZEF_SOURCE);
    std::vector<uint8_t> in = w.data, result(size + 65536);
    ACMSTREAMHEADER header = {};
    header.cbStruct = sizeof(header);
    header.pbSrc = in.data();
    header.cbSrcLength = static_cast<DWORD>(in.size());
    header.pbDst = result.data();
    header.cbDstLength = static_cast<DWORD>(result.size());
    acmStreamPrepareHeader(h, &header, 0);
    acmStreamConvert(h, &header, ACM_STREAMCONVERTF_END);
    result.resize(header.cbDstLengthUsed);
    acmStreamUnprepareHeader(h, &header, 0);
    acmStreamClose(h, 0);
    return result;
}

// Signal to noise of 16-bit samples against a reference, in dB over the reference's length.
double SignalToNoise(const std::vector<uint8_t>& want, const std::vector<uint8_t>& got)
{
    double signal = 0, noise = 0;
    for (size_t i = 0; i + 1 < want.size(); i += 2) {
        int16_t a, b = 0;
        memcpy(&a, &want[i], 2);
        if (i + 1 < got.size())
            memcpy(&b, &got[i], 2);
        signal += double(a) * a;
        noise += double(a - b) * (a - b);
    }
    return noise > 0 ? 10 * log10(signal / noise) : 200;
}

// A command line's render lists its type's templates on a thread of their own while its project
// opens. Asked for meanwhile, and after, the list is the one a manager makes alone: no installed
// codec listed twice, none left out. A path of no type the program writes lists nothing.
TEST(RenderTemplates, ListedAheadTheyAreThoseListedAlone)
{
    RenderManager alone;
    const int32_t avi = alone.Type(L"avi");
    const std::vector<std::wstring> expected = TemplateNames(alone.Render(), avi);
    ASSERT_FALSE(expected.empty());
    INkFileIOManager* before = Media_GetFileIOManager();
    if (before)
        before->AddRef();
    for (int round = 0; round < 3; ++round) {
        RenderManager fresh;
        ASSERT_NE(nullptr, fresh.Manager());
        Media_SetFileIOManager(fresh.Manager());
        Render_PrepareTypeOf(L"C:\\renders\\out.avi");
        INkFileIORender* types = Render_GetTypes();
        EXPECT_NE(nullptr, types);
        const std::vector<std::wstring> meanwhile = TemplateNames(types, avi);
        Render_EndPreparing();
        EXPECT_EQ(expected, meanwhile) << "round " << round;
        EXPECT_EQ(expected, TemplateNames(types, avi)) << "round " << round;
        if (types)
            types->Release();
        for (const wchar_t* path : {L"C:\\renders\\out", L"C:\\renders\\out.xyz", L""}) {
            Render_PrepareTypeOf(path);
            Render_EndPreparing();
        }
        Render_EndPreparing();
        Media_SetFileIOManager(before);
    }
}

// Every installed audio compressor that encodes PCM gives a WAV template; its render holds the
// compressor's format, the frame count and data that decodes back to the mix.
TEST(RenderCompressedAudio, InstalledCompressorsEncodeTheMix)
{
    RenderProject rp(false);
    ASSERT_NE(nullptr, rp.project);
    RenderManager rm;
    const int32_t type = rm.Type(L"wav");
    int32_t count = 0;
    rm.Render()->GetTemplateCount(type, &count);
    int tried = 0;
    for (int32_t i = 0; i < count; ++i) {
        wchar_t name[260], description[1024];
        rm.Render()->GetTemplateName(type, i, name, 260);
        rm.Render()->GetTemplateDescription(type, i, description, 1024);
        if (!wcsstr(description, L"compressed by the installed"))
            continue;
        ++tried;
        const std::wstring out = rp.dir.Path((L"codec" + std::to_wstring(i) + L".wav").c_str());
        ASSERT_EQ(NK_S_OK, Render_QueueNamedTemplate(out.c_str(), (std::wstring(L"wav;") + name).c_str(), 0, -1, 0, 0))
            << "template " << i;
        const CompressedWav w = ReadCompressedWav(fixtures::ReadBytes(out));
        ASSERT_GE(w.format.size(), 18u) << i;
        WAVEFORMATEX f;
        memcpy(&f, w.format.data(), 18);
        EXPECT_NE(WAVE_FORMAT_PCM, f.wFormatTag) << i;
        EXPECT_EQ(f.nSamplesPerSec, w.frames) << "one second, template " << i;
        EXPECT_FALSE(w.data.empty()) << i;
        const WAVEFORMATEX pcm = {WAVE_FORMAT_PCM, f.nChannels, f.nSamplesPerSec,
                                  f.nSamplesPerSec * 2u * f.nChannels, static_cast<WORD>(2 * f.nChannels), 16, 0};
        std::vector<uint8_t> want = rp.Reference(f.nSamplesPerSec, 16, 0, kSecond);
        if (f.nChannels == 1)
            want = MixToMono(want);
        const std::vector<uint8_t> decoded = Decompress(w, pcm);
        EXPECT_GE(decoded.size() + 2048 * pcm.nBlockAlign, want.size()) << i;
        EXPECT_GT(SignalToNoise(want, decoded), 12.0) << "template " << i;
    }
    if (!tried)
        GTEST_SKIP() << "no audio compressor is installed";
}

// AVI templates carry the installed audio compressors too: the audio stream is the compressor's
// format, counted in its blocks, and decodes back to the mix.
TEST(RenderCompressedAudio, AviFilesCarryTheCompressedMixBesideTheFrames)
{
    RenderProject rp(true);
    ASSERT_NE(nullptr, rp.project);
    RenderManager rm;
    const int32_t type = rm.Type(L"avi");
    int32_t count = 0;
    rm.Render()->GetTemplateCount(type, &count);
    std::wstring name;
    for (int32_t i = 0; i < count && name.empty(); ++i) {
        wchar_t text[260], description[1024];
        rm.Render()->GetTemplateName(type, i, text, 260);
        rm.Render()->GetTemplateDescription(type, i, description, 1024);
        if (wcsstr(description, L"compressed by the installed"))
            name = text;
    }
    if (name.empty())
        GTEST_SKIP() << "no audio compressor is installed";
    const std::wstring out = rp.dir.Path(L"packed.avi");
    ASSERT_EQ(NK_S_OK, Render_QueueNamedTemplate(out.c_str(), (L"avi;" + name).c_str(), 0, -1, 0, 0));
    const std::vector<uint8_t> file = fixtures::ReadBytes(out);
    const fixtures::AviWalk walk = fixtures::WalkAvi(file);
    EXPECT_TRUE(walk.ok);
    EXPECT_EQ(25, walk.videoChunks);
    // The audio stream's format: the chunk after its "auds" header.
    const uint8_t auds[4] = {'a', 'u', 'd', 's'}, strf[4] = {'s', 't', 'r', 'f'};
    auto at = std::search(file.begin(), file.end(), auds, auds + 4);
    ASSERT_NE(file.end(), at);
    at = std::search(at, file.end(), strf, strf + 4);
    ASSERT_NE(file.end(), at);
    uint32_t size = 0;
    memcpy(&size, &*(at + 4), 4);
    CompressedWav w;
    w.format.assign(at + 8, at + 8 + size);
    w.data = walk.audio;
    WAVEFORMATEX f;
    memcpy(&f, w.format.data(), 18);
    EXPECT_NE(WAVE_FORMAT_PCM, f.wFormatTag);
    const WAVEFORMATEX pcm = {WAVE_FORMAT_PCM, f.nChannels, f.nSamplesPerSec, f.nSamplesPerSec * 2u * f.nChannels,
                              static_cast<WORD>(2 * f.nChannels), 16, 0};
    std::vector<uint8_t> want = rp.Reference(f.nSamplesPerSec, 16, 0, kSecond);
    if (f.nChannels == 1)
        want = MixToMono(want);
    EXPECT_GT(SignalToNoise(want, Decompress(w, pcm)), 12.0);
}

// Files of a rendered project for the probe script, which checks them with ffprobe.
TEST(RenderJobProbe, RendersTheProjectForTheProbe)
{
    char folder[MAX_PATH];
    if (!GetEnvironmentVariableA("TOVIN_PROBE_DIR", folder, MAX_PATH))
        GTEST_SKIP() << "run by the probe script";
    wchar_t wide[MAX_PATH];
    MultiByteToWideChar(CP_UTF8, 0, folder, -1, wide, MAX_PATH);
    const std::wstring root = wide;
    RenderProject rp(true);
    struct {
        const wchar_t* type;
        const wchar_t* name;
    } renders[] = {
        {L"wav;48,000 Hz, 24 Bit, Stereo, PCM", L"project.wav"},
        {L"w64;44,100 Hz, 16 Bit, Stereo, PCM", L"project.w64"},
        {L"avi;Project Video, Uncompressed", L"project.avi"},
    };
    for (const auto& r : renders)
        EXPECT_EQ(NK_S_OK, Render_QueueNamedTemplate((root + L"\\" + r.name).c_str(), r.type, 0, -1, 0, 0)) << r.name;
    // The mix as the audio engine renders it, for comparing what ffmpeg decodes.
    const std::vector<uint8_t> mix = rp.Reference(48000, 16, 0, kSecond);
    fixtures::WriteBytes(root + L"\\project-mix.s16", mix);
}

} // namespace

namespace {

// The render's video source also answers as a stream: reads give nothing, a seek counts frames of
// the output's size, from the start, the current frame or the end.
TEST(RenderVideoSource, AnswersAsAStreamWhosePositionCountsFrames)
{
    fixtures::RenderProject rp;
    tRENDERREQUEST r = {};
    r.videoBitmap.bmiHeader.biWidth = 64;
    r.videoBitmap.bmiHeader.biHeight = 36;
    VideoFormatDesc_Init(&r.videoFormat, 25.0, 0, 1.0);
    r.tStart = 0;
    r.tLength = 10000000;   // 25 frames
    IUnknown* source = nullptr;
    ASSERT_EQ(NK_S_OK, RenderVideoSource_Create(rp.project, &r, &source));
    IStream* stream = nullptr;
    ASSERT_EQ(S_OK, source->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream)));
    const int64_t frame = 64 * 36 * 4;
    char byte = 0;
    ULONG read = 7;
    EXPECT_EQ(S_OK, stream->Read(&byte, 1, &read));
    EXPECT_EQ(0u, read);
    struct {
        int64_t move;
        DWORD origin;
        int64_t frames;
    } cases[] = {{3 * frame, STREAM_SEEK_SET, 3}, {2 * frame, STREAM_SEEK_CUR, 5}, {-frame, STREAM_SEEK_END, 24},
                 {frame / 2, STREAM_SEEK_SET, 0}};
    for (const auto& c : cases) {
        LARGE_INTEGER move;
        move.QuadPart = c.move;
        ULARGE_INTEGER at = {};
        EXPECT_EQ(S_OK, stream->Seek(move, c.origin, &at)) << c.origin;
        EXPECT_EQ(static_cast<ULONGLONG>(c.frames * frame), at.QuadPart) << c.origin;
    }
    ULONG written = 0;
    EXPECT_EQ(E_NOTIMPL, stream->Write(&byte, 1, &written));
    // Back to the media face, and the third interface id gives it too.
    INkVideoStream* video = nullptr;
    ASSERT_EQ(S_OK, stream->QueryInterface(IID_INkVideoStream, reinterpret_cast<void**>(&video)));
    const IID third = {0x0852055C, 0x9167, 0x41FA, {0xAA, 0xC9, 0x78, 0xDE, 0x81, 0x4E, 0x7D, 0xE7}};
    IUnknown* also = nullptr;
    ASSERT_EQ(S_OK, stream->QueryInterface(third, reinterpret_cast<void**>(&also)));
    EXPECT_EQ(static_cast<IUnknown*>(video), also);
    also->Release();
    video->Release();
    stream->Release();
    source->Release();
}

} // namespace
