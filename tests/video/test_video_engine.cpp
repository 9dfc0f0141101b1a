// The video render engine: frames of test clips at their times, render keys, the output cache,
// compositing by nesting, two rendering threads, and media that cannot give its frames.
#include "video_engine_fixture.h"

namespace {

class FrameTimesTest : public VideoEngineTest, public ::testing::WithParamInterface<std::pair<uint32_t, uint32_t>> {};

TEST_P(FrameTimesTest, EachFrameShowsItsSourceFrame)
{
    const auto [rate, scale] = GetParam();
    Configure(static_cast<double>(rate) / scale);
    tMEDIA* clip = Clip(L"clip.avi", rate, scale, 40);
    ASSERT_NE(nullptr, clip);
    tTRACK* track = AddTrack(TRACKTYPE_VIDEO);
    Place(track, clip, 0, 40);
    for (int64_t n : {0, 1, 2, 13, 24, 25, 29, 30, 39})
        EXPECT_EQ(n, Show(n)) << "frame " << n;
    // Beyond the event: the background, no stamp.
    EXPECT_EQ(-1, Show(45));

    // Moved to frame 5 and playing from source frame 3.
    tTRACK* second = AddTrack(TRACKTYPE_VIDEO);
    track->block.video.composite.fLevel = 0;   // out of the way
    Place(second, clip, 5, 20, 3);
    for (int64_t n : {5, 6, 17, 24})
        EXPECT_EQ(n - 5 + 3, Show(n)) << "frame " << n;
    EXPECT_EQ(-1, Show(4));
}

INSTANTIATE_TEST_SUITE_P(Rates, FrameTimesTest,
                         ::testing::Values(std::make_pair(24000u, 1001u), std::make_pair(25u, 1u),
                                           std::make_pair(30000u, 1001u), std::make_pair(30u, 1u)));

TEST_F(VideoEngineTest, PlaybackRateAndReversedEventsMapTheirFrames)
{
    Configure(25.0);
    tMEDIA* clip = Clip(L"clip.avi", 25, 1, 40);
    tTRACK* track = AddTrack(TRACKTYPE_VIDEO);
    tEVENT* e = Place(track, clip, 0, 20);
    e->dRate = 2.0;
    // Without resampling: one source frame each, not a blend of the two a frame covers.
    e->props.pVideo->dwSwitches &= ~(EVVIDEO_SMARTRESAMPLE | EVVIDEO_FORCERESAMPLE);
    ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 1));
    for (int64_t n : {0, 1, 7, 19})
        EXPECT_EQ(2 * n, Show(n)) << "frame " << n;

    e->dRate = 1.0;
    ASSERT_EQ(NK_S_OK, Event_Reverse(project, e));
    ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 1));
    for (int64_t n : {0, 1, 10, 19})
        EXPECT_EQ(19 - n, Show(n)) << "frame " << n;
}

TEST_F(VideoEngineTest, RenderKeysChangeExactlyWhenWhatTheFrameShowsChanges)
{
    Configure(25.0);
    tMEDIA* clip = Clip(L"clip.avi", 25, 1, 40);
    tTRACK* track = AddTrack(TRACKTYPE_VIDEO);
    tEVENT* a = Place(track, clip, 0, 10);
    tEVENT* b = Place(track, clip, 20, 10, 30);
    const int64_t inA = 4, inB = 24;
    const uint32_t keyA = KeyOf(inA), keyB = KeyOf(inB);
    EXPECT_NE(keyA, keyB);
    EXPECT_EQ(keyA, KeyOf(inA)) << "the same frame again";
    EXPECT_NE(keyA, KeyOf(inA + 1));

    tTRACK* empty = nullptr;
    const struct {
        const char* edit;
        std::function<void()> apply, undo;
        bool changesA, changesB;
    } edits[] = {
        {"b's take offset", [&] { b->pActiveTake->nOffset += TimeOf(1, 25.0); },
         [&] { b->pActiveTake->nOffset -= TimeOf(1, 25.0); }, false, true},
        {"b's playback rate", [&] { b->dRate = 0.5; }, [&] { b->dRate = 1.0; }, false, true},
        {"b moved within its gap", [&] { Event_SetStart(project, b, TimeOf(21, 25.0), nullptr, 0); },
         [&] { Event_SetStart(project, b, TimeOf(20, 25.0), nullptr, 0); }, false, true},
        {"a muted", [&] { a->dwFlags |= EVF_MUTE; }, [&] { a->dwFlags &= ~EVF_MUTE; }, true, false},
        {"the track's level", [&] { track->block.video.composite.fLevel = 0.5f; },
         [&] { track->block.video.composite.fLevel = 1.0f; }, true, true},
        {"the track's name", [&] { Track_SetName(project, track, L"Renamed"); }, [] {}, false, false},
        {"an empty track below",
         [&] { empty = AddTrack(TRACKTYPE_VIDEO); },
         [&] { Track_Remove(project, empty, 1); }, false, false},
        {"the output size",
         [&] {
             SIZE s = {kW / 2, kH / 2};
             tVIDEOFORMATDESC t;
             VideoFormatDesc_Init(&t, 25.0, 0, 1.0);
             VideoCtx_SetFormat(project, 0, 28, &t, &s, 25.0);
         },
         [&] { Configure(25.0); }, true, true},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.edit);
        e.apply();
        Track_BuildSegments(track, 1);
        EXPECT_EQ(e.changesA, KeyOf(inA) != keyA);
        EXPECT_EQ(e.changesB, KeyOf(inB) != keyB);
        e.undo();
        Track_BuildSegments(track, 1);
        EXPECT_EQ(keyA, KeyOf(inA)) << "undone";
        EXPECT_EQ(keyB, KeyOf(inB)) << "undone";
    }
}

TEST_F(VideoEngineTest, SlowFramesAreServedFromTheCacheUntilAnEditChangesTheirKey)
{
    Configure(25.0);
    tMEDIA* clip = Clip(L"clip.avi", 25, 1, 40);
    tTRACK* track = AddTrack(TRACKTYPE_VIDEO);
    Place(track, clip, 0, 40);
    tVIDEORENDERSTATS stats;
    // Frames that keep up with playback are not kept.
    Show(3);
    Show(3);
    VideoEngine_GetLastStats(&stats);
    EXPECT_EQ(0, stats.cacheHit);

    VideoEngine_SetClock(SlowClock);
    uint32_t first = 0, again = 0;
    EXPECT_EQ(5, Show(5, nullptr, &first));
    VideoEngine_GetLastStats(&stats);
    EXPECT_EQ(0, stats.cacheHit);
    EXPECT_EQ(5, Show(5, nullptr, &again));
    VideoEngine_GetLastStats(&stats);
    EXPECT_EQ(1, stats.cacheHit);
    EXPECT_EQ(0, stats.slices) << "nothing rendered";
    EXPECT_EQ(first, again);
    // An edit the frame depends on: a miss, then a hit again.
    track->block.video.composite.fLevel = 0.5f;
    Show(5, nullptr, &again);
    VideoEngine_GetLastStats(&stats);
    EXPECT_EQ(0, stats.cacheHit);
    EXPECT_NE(first, again);
    Show(5);
    VideoEngine_GetLastStats(&stats);
    EXPECT_EQ(1, stats.cacheHit);
    // An edit elsewhere leaves the frame's key: still a hit.
    tTRACK* other = AddTrack(TRACKTYPE_AUDIO);
    (void)other;
    Show(5);
    VideoEngine_GetLastStats(&stats);
    EXPECT_EQ(1, stats.cacheHit);
}

TEST_F(VideoEngineTest, NestedTracksCompositeAndAMutedParentTakesItsChildren)
{
    Configure(25.0);
    tMEDIA* clip = Clip(L"clip.avi", 25, 1, 200);
    tTRACK* parent = AddTrack(TRACKTYPE_VIDEO);
    tTRACK* child = AddTrack(TRACKTYPE_VIDEO);
    tTRACK* below = AddTrack(TRACKTYPE_VIDEO);
    child->nNestingDepth = 1;
    Project_UpdateCompositeNesting(project);
    Place(parent, clip, 0, 10);          // frames 0..9 from source 0
    Place(child, clip, 0, 20, 100);      // frames 0..19 from source 100
    Place(below, clip, 0, 30, 150);      // frames 0..29 from source 150
    EXPECT_EQ(3, Show(3)) << "the parent on top";
    EXPECT_EQ(112, Show(12)) << "the child where the parent has nothing";
    EXPECT_EQ(175, Show(25)) << "the track below the group";
    // A muted parent takes its child with it; the track below still shows.
    parent->dwFlags |= TRKF_EFFECTIVEMUTE;
    EXPECT_EQ(153, Show(3));
    EXPECT_EQ(162, Show(12));
    parent->dwFlags &= ~TRKF_EFFECTIVEMUTE;
    // Moved out of the group, the child shows on its own level again.
    child->nNestingDepth = 0;
    Project_UpdateCompositeNesting(project);
    EXPECT_EQ(3, Show(3));
    EXPECT_EQ(112, Show(12));
}

TEST_F(VideoEngineTest, ATrackGoesOntoTheTrackBelowWithItsModeAndLevel)
{
    Configure(25.0);
    tMEDIA* clip = Clip(L"clip.avi", 25, 1, 60);
    tTRACK* top = AddTrack(TRACKTYPE_VIDEO);
    tTRACK* bottom = AddTrack(TRACKTYPE_VIDEO);
    Place(top, clip, 0, 10, 7);
    Place(bottom, clip, 0, 10, 43);
    top->block.video.composite.nMode = COMPOSITE_SRCALPHA;
    top->block.video.composite.fLevel = 1.0f;
    const std::vector<uint8_t> t = Frame(2);   // the top track alone: it covers the bottom one
    top->dwFlags |= TRKF_EFFECTIVEMUTE;
    const std::vector<uint8_t> b = Frame(2);
    top->dwFlags &= ~TRKF_EFFECTIVEMUTE;
    ASSERT_EQ(size_t(kW) * kH * 4, t.size());
    ASSERT_EQ(t.size(), b.size());
    ASSERT_NE(t, b);
    const struct {
        int32_t mode;
        float level;
    } cases[] = {{COMPOSITE_SRCALPHA, 0.75f}, {COMPOSITE_SRCALPHA, 0.25f}, {COMPOSITE_ADD, 0.5f},
                 {COMPOSITE_ADD, 1.0f},       {COMPOSITE_SUBTRACT, 0.75f}, {COMPOSITE_MULTIPLY, 1.0f},
                 {COMPOSITE_MULTIPLY, 0.5f},  {COMPOSITE_CUSTOM, 0.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " level " << c.level);
        top->block.video.composite.nMode = c.mode;
        top->block.video.composite.fLevel = c.level;
        const std::vector<uint8_t> got = Frame(2);
        ASSERT_EQ(t.size(), got.size());
        int wrong = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            const float s = t[i] / 255.0f * c.level, d = b[i] / 255.0f;
            const bool alpha = i % 4 == 3;
            float want;
            if (c.mode == COMPOSITE_ADD)
                want = alpha ? 1.0f : std::min(1.0f, d + s);
            else if (c.mode == COMPOSITE_SUBTRACT)
                want = alpha ? 1.0f : std::max(0.0f, d - s);
            else if (c.mode == COMPOSITE_MULTIPLY)
                want = d * (1 - c.level + c.level * t[i] / 255.0f);
            else
                want = s + d * (1 - c.level);
            if (std::fabs(want * 255.0f - got[i]) > 1.01f && wrong++ < 3)
                ADD_FAILURE() << "byte " << i << ": " << int(got[i]) << ", want " << want * 255.0f;
        }
        EXPECT_EQ(0, wrong);
    }
}

TEST_F(VideoEngineTest, ATracksEffectChainActsOnItsFrameBeforeItIsComposited)
{
    Configure(25.0);
    tMEDIA* clip = Clip(L"clip.avi", 25, 1, 60);
    tTRACK* top = AddTrack(TRACKTYPE_VIDEO);
    tTRACK* bottom = AddTrack(TRACKTYPE_VIDEO);
    Place(top, clip, 0, 10, 7);
    Place(bottom, clip, 0, 10, 43);
    top->block.video.composite.fLevel = 0.5f;
    const std::vector<uint8_t> plain = Frame(2);
    const uint32_t plainKey = KeyOf(2);
    top->block.video.composite.fLevel = 1.0f;
    const std::vector<uint8_t> t = Frame(2);
    top->dwFlags |= TRKF_EFFECTIVEMUTE;
    const std::vector<uint8_t> b = Frame(2);
    top->dwFlags &= ~TRKF_EFFECTIVEMUTE;
    top->block.video.composite.fLevel = 0.5f;
    ASSERT_EQ(size_t(kW) * kH * 4, plain.size());

    // Brightness +0.25 on the top track acts before it goes at half level onto the bottom one.
    ASSERT_EQ(NK_S_OK, VideoFx_AppendToTrack(top, CLSID_NkBrightnessFx));
    tNKVIDEOFILTERCACHE* c = NkVideoPlugin_GetCache(top->block.video.pFxChain, 0);
    ASSERT_NE(nullptr, c);
    c->nCurrentKeyTime = 0;
    ASSERT_TRUE(SUCCEEDED(reinterpret_cast<INkVideoPlugIn*>(c->pPlugin)->SetParamValue(0, 0.25f)));
    const std::vector<uint8_t> got = Frame(2);
    ASSERT_EQ(plain.size(), got.size());
    EXPECT_NE(plainKey, KeyOf(2));
    int wrong = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        const float lit = i % 4 == 3 ? t[i] : std::min(255.0f, t[i] + 0.25f * 255.0f);
        const float want = 0.5f * lit + 0.5f * b[i];
        if (std::fabs(want - got[i]) > 1.01f && wrong++ < 3)
            ADD_FAILURE() << "byte " << i << ": " << int(got[i]) << ", want " << want;
    }
    EXPECT_EQ(0, wrong);
    // Back at 0 the effect leaves the pixels as they were.
    ASSERT_TRUE(SUCCEEDED(reinterpret_cast<INkVideoPlugIn*>(c->pPlugin)->SetParamValue(0, 0.0f)));
    EXPECT_EQ(plain, Frame(2));
}

// The output's effect chain acts on the whole frame; soloing audio tracks leaves it out, soloing
// video keeps it.
TEST_F(VideoEngineTest, TheOutputChainActsOnTheFrameUnlessAudioIsSoloed)
{
    Configure(25.0);
    tMEDIA* clip = Clip(L"clip.avi", 25, 1, 60);
    Place(AddTrack(TRACKTYPE_VIDEO), clip, 0, 10, 7);
    const std::vector<uint8_t> plain = Frame(2);
    ASSERT_EQ(size_t(kW) * kH * 4, plain.size());
    ASSERT_EQ(NK_S_OK, VideoFx_AppendToOutputChain(project, CLSID_NkBrightnessFx));
    tNKVIDEOFILTERCACHE* c = NkVideoPlugin_GetCache(project->pOutputFx, 0);
    ASSERT_NE(nullptr, c);
    c->nCurrentKeyTime = 0;
    ASSERT_TRUE(SUCCEEDED(reinterpret_cast<INkVideoPlugIn*>(c->pPlugin)->SetParamValue(0, 0.25f)));
    const std::vector<uint8_t> lit = Frame(2);
    ASSERT_EQ(plain.size(), lit.size());
    int wrong = 0;
    for (size_t i = 0; i < lit.size(); ++i) {
        const float want = i % 4 == 3 ? plain[i] : std::min(255.0f, plain[i] + 0.25f * 255.0f);
        if (std::fabs(want - lit[i]) > 1.01f && wrong++ < 3)
            ADD_FAILURE() << "byte " << i << ": " << int(lit[i]) << ", want " << want;
    }
    EXPECT_EQ(0, wrong);
    const int32_t saved = g_Prefs.typeSolo;
    const struct {
        int32_t solo;
        bool effect;
    } cases[] = {{2, false}, {3, true}, {0, true}};
    for (const auto& k : cases) {
        g_Prefs.typeSolo = k.solo;
        EXPECT_EQ(k.effect ? lit : plain, Frame(2)) << "solo type " << k.solo;
    }
    g_Prefs.typeSolo = saved;
}

TEST_F(VideoEngineTest, TwoThreadsRenderingAtOnceGiveTheSamePixelsAsOne)
{
    Configure(30.0);
    tMEDIA* clip = Clip(L"clip.avi", 30, 1, 24);
    tTRACK* top = AddTrack(TRACKTYPE_VIDEO);
    tTRACK* low = AddTrack(TRACKTYPE_VIDEO);
    Place(top, clip, 0, 12);
    Place(low, clip, 6, 18);
    top->block.video.composite.fLevel = 0.6f;
    std::vector<uint32_t> serial(24);
    for (int64_t n = 0; n < 24; ++n)
        Show(n, nullptr, &serial[static_cast<size_t>(n)]);
    std::atomic<int> mismatches{0}, failures{0};
    auto worker = [&](int direction) {
        for (int round = 0; round < 3; ++round) {
            for (int64_t k = 0; k < 24; ++k) {
                const int64_t n = direction > 0 ? k : 23 - k;
                uint32_t sum = 0;
                NKRESULT hr = NK_E_FAIL;
                Show(n, &hr, &sum);
                if (hr != NK_S_OK)
                    ++failures;
                else if (sum != serial[static_cast<size_t>(n)])
                    ++mismatches;
            }
        }
    };
    std::thread a(worker, 1), b(worker, -1);
    a.join();
    b.join();
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(0, mismatches.load());
}

TEST_F(VideoEngineTest, NothingToRenderAndMediaThatFailsItsFrames)
{
    Configure(25.0);
    NKRESULT hr = NK_S_OK;
    Show(0, &hr);
    EXPECT_EQ(NK_S_FALSE, hr) << "no video track";
    tTRACK* track = AddTrack(TRACKTYPE_VIDEO);
    Show(0, &hr);
    EXPECT_EQ(NK_S_OK, hr) << "an empty video track shows the background";

    // A clip whose frames are cut off after it was opened shows the error colour.
    tMEDIA* clip = Clip(L"cut.avi", 25, 1, 10);
    Place(track, clip, 0, 10);
    EXPECT_EQ(2, Show(2));
    const tMODELCOLOR red = {0, 0, 1, 1};
    ASSERT_EQ(NK_S_OK, VideoCtx_SetColor(project, 0, VIDEOCOLOR_ERROR, &red));
    {
        std::vector<uint8_t> bytes = fixtures::ReadBytes(dir.Path(L"cut.avi"));
        bytes.resize(bytes.size() / 3);
        // Same handle, shorter file: the reader's frames past the cut cannot be read.
        HANDLE h = CreateFileW(dir.Path(L"cut.avi").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(bytes.size());
        SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
        SetEndOfFile(h);
        CloseHandle(h);
    }
    uint32_t pixel = 0;
    EXPECT_EQ(-1, Show(8, &hr, nullptr, &pixel));
    EXPECT_EQ(NK_S_OK, hr);
    EXPECT_EQ(0xFFFF0000u, pixel) << "the error colour";
    // An offline media shows nothing of its own.
    clip->dwFlags |= MEDIAF_OFFLINE;
    EXPECT_EQ(-1, Show(2, &hr, nullptr, &pixel));
    EXPECT_NE(0xFFFF0000u, pixel);
    clip->dwFlags &= ~MEDIAF_OFFLINE;
}

TEST_F(VideoEngineTest, SourceFramesAreDrawnAtTheirMediaTime)
{
    Configure(25.0);
    tMEDIA* clip = Clip(L"clip.avi", 25, 1, 20);
    tTRACK* track = AddTrack(TRACKTYPE_VIDEO);
    tEVENT* e = Place(track, clip, 0, 20);
    BITMAPINFOHEADER* dib = NkDibCreate32(kW, kH);
    ASSERT_NE(nullptr, dib);
    uint8_t* bits = static_cast<uint8_t*>(NkDibGetBits(dib));
    const uint8_t* top = bits + static_cast<size_t>(NkDibGetStride(dib)) * (kH - 1);
    EXPECT_EQ(NK_S_OK, VideoEngine_DrawSourceFrame(project, e, TimeOf(7, 25.0), dib, bits, nullptr, 0, -1, 0, 0));
    EXPECT_EQ(7, fixtures::ReadStamp(top, kW, 4));
    EXPECT_EQ(NK_E_NOTIMPL, VideoEngine_DrawSourceFrame(project, e, 0, dib, bits, nullptr, 0, 0, 0, 0));
    g_Prefs.videoErrorColor = tPREFCOLOR{0.5f, 0.5f, 0.5f, 1.0f};
    EXPECT_EQ(NK_E_FAIL, VideoEngine_DrawSourceFrame(project, e, -1, dib, bits, nullptr, 0, -1, 0, 0));
    EXPECT_EQ(-1, fixtures::ReadStamp(top, kW, 4)) << "filled with the error colour";
    EXPECT_EQ(0x80u, top[0]);
    NkDibFree(dib, 0);
}

} // namespace

namespace {

TEST_F(VideoEngineTest, AFrameTheCachesCannotSupplyFailsAndIsReportedOncePerRebuild)
{
    Configure(25.0);
    tMEDIA* clip = Clip(L"clip.avi", 25, 1, 10);
    tTRACK* track = AddTrack(TRACKTYPE_VIDEO);
    Place(track, clip, 0, 10);
    // One frame held (its context stays held by this thread), no memory for a second.
    tFRAMECACHEENTRY* held = nullptr;
    ASSERT_EQ(NK_S_OK, VideoEngine_RenderProjectFrame(project, 1, 0, nullptr, nullptr, nullptr, &held, nullptr, 0,
                                                      nullptr, 0, 0, -1));
    const int32_t details = NkErrorHandler_DetailsGetCount();
    Mem_SetFailAfter(0);
    uint32_t error = 0;
    tFRAMECACHEENTRY* entry = nullptr;
    EXPECT_EQ(NK_E_OUTOFMEMORY, VideoEngine_RenderProjectFrame(project, 2, 0, nullptr, nullptr, nullptr, &entry, &error,
                                                               0, nullptr, 0, 0, -1));
    EXPECT_EQ(nullptr, entry);
    EXPECT_EQ(details + 33, NkErrorHandler_DetailsGetCount()) << "the size line and 32 stack words";
    EXPECT_EQ(NK_E_OUTOFMEMORY, VideoEngine_RenderProjectFrame(project, 3, 0, nullptr, nullptr, nullptr, &entry, &error,
                                                               0, nullptr, 0, 0, -1));
    EXPECT_EQ(details + 33, NkErrorHandler_DetailsGetCount()) << "reported once";
    Mem_SetFailAfter(-1);
    VideoEngine_ReleaseProjectFrame(project, 0, held);
    EXPECT_EQ(4, Show(4)) << "memory back: frames again";
    NkErrorHandler_DetailsInit();
}

} // namespace

namespace {


TEST_F(VideoEnginePathsTest, SupersamplingAveragesTheSubFrameSamplesWithTheirWeights)
{
    Configure(25.0);
    tMEDIA* clip = Clip(L"clip.avi", 25, 1, 20);
    tTRACK* track = AddTrack(TRACKTYPE_VIDEO);
    tEVENT* e = Place(track, clip, 0, 20);
    // Samples between source frames show the frame they fall in (no neighbour interpolation).
    e->props.pVideo->dwSwitches &= ~(EVVIDEO_SMARTRESAMPLE | EVVIDEO_FORCERESAMPLE);
    const std::vector<uint8_t> f4 = Render(4).pixels, f5 = Render(5).pixels;
    ASSERT_EQ(size_t(kW) * kH * 4, f5.size());

    // A box window of one frame sampled twice per frame: half a sample of frame 4, a whole and a
    // half of frame 5 (0.25 and 0.75).
    VideoCtx_SetRenderOptions(project, 0, 0, 0.0, BLURCURVE_BOX);
    SetOutputParam(PARAM_SUPERSAMPLING, 2.0f);
    const tRENDERED blurred = Render(5);
    ASSERT_EQ(NK_S_OK, blurred.hr);
    std::vector<float> want(f5.size());
    for (size_t i = 0; i < want.size(); ++i)
        want[i] = 0.25f * f4[i] + 0.75f * f5[i];
    EXPECT_EQ(0, Mismatches(blurred.pixels, want));
    EXPECT_GE(3, blurred.stats.slices) << "the sample of weight 0 is not rendered";
    // The samples stay in the output cache: the frame again renders none of them.
    const tRENDERED again = Render(5);
    EXPECT_EQ(blurred.pixels, again.pixels);
    EXPECT_EQ(0, again.stats.slices);

    // Draft quality renders plainly; so does a blur of a frame or less without supersampling.
    ASSERT_TRUE(NK_SUCCEEDED(VideoCtx_SetQuality(project, 0, VIDEOQUALITY_DRAFT, 1)));
    ASSERT_TRUE(NK_SUCCEEDED(VideoCtx_SetQuality(project, 0, VIDEOQUALITY_DRAFT, 0)));
    const tRENDERED draft = Render(5);
    EXPECT_EQ(1, draft.stats.slices);
    SetOutputParam(PARAM_SUPERSAMPLING, 1.0f);
    EXPECT_EQ(draft.pixels, Render(5).pixels);
    Configure(25.0);
    SetOutputParam(PARAM_MOTIONBLUR, 1.0f / 25);
    EXPECT_EQ(f5, Render(5).pixels);
    SetOutputParam(PARAM_MOTIONBLUR, 1.1f / 25);
    EXPECT_NE(f5, Render(5).pixels);
    // A longer blur mixes frames 4, 5 and 6.
    SetOutputParam(PARAM_MOTIONBLUR, 3.0f / 25);
    const tRENDERED longer = Render(5);
    ASSERT_EQ(NK_S_OK, longer.hr);
    EXPECT_NE(f5, longer.pixels);
    EXPECT_NE(want, std::vector<float>(longer.pixels.begin(), longer.pixels.end()));
}

TEST_F(VideoEnginePathsTest, SplitScreenShowsTheBypassedProjectInItsRectangle)
{
    Configure(25.0);
    tMEDIA* clip = Clip(L"clip.avi", 25, 1, 20);
    tTRACK* track = AddTrack(TRACKTYPE_VIDEO);
    Place(track, clip, 0, 20);
    const std::vector<uint8_t> plain = Render(3).pixels;
    ASSERT_EQ(size_t(kW) * kH * 4, plain.size());
    g_Prefs.videoBypassSelectionX = 0.0f;
    g_Prefs.videoBypassSelectionY = 0.0f;
    g_Prefs.videoBypassSelectionWidth = 0.5f;
    g_Prefs.videoBypassSelectionHeight = 1.0f;
    // Nothing to bypass: both sources are one picture, no split is made.
    tRENDERED same = Render(3, 0);
    EXPECT_EQ(plain, same.pixels);
    EXPECT_EQ(0, same.stats.split);

    ASSERT_EQ(NK_S_OK, VideoFx_AppendToTrack(track, CLSID_NkBrightnessFx));
    tNKVIDEOFILTERCACHE* c = NkVideoPlugin_GetCache(track->block.video.pFxChain, 0);
    ASSERT_NE(nullptr, c);
    c->nCurrentKeyTime = 0;
    ASSERT_TRUE(SUCCEEDED(reinterpret_cast<INkVideoPlugIn*>(c->pPlugin)->SetParamValue(0, 0.25f)));
    const std::vector<uint8_t> lit = Render(3).pixels;
    ASSERT_NE(plain, lit);
    const tRENDERED split = Render(3, 0);
    ASSERT_EQ(NK_S_OK, split.hr);
    EXPECT_EQ(1, split.stats.split);
    int wrong = 0;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            const size_t i = (static_cast<size_t>(y) * kW + x) * 4;
            const std::vector<uint8_t>& want = x < kW / 2 ? plain : lit;
            if (memcmp(&split.pixels[i], &want[i], 4) != 0 && wrong++ < 3)
                ADD_FAILURE() << "pixel " << x << ", " << y;
        }
    EXPECT_EQ(0, wrong);
    // The whole frame: only the bypassed source.
    g_Prefs.videoBypassSelectionWidth = 1.0f;
    const tRENDERED whole = Render(3, 0);
    EXPECT_EQ(plain, whole.pixels);
    EXPECT_EQ(0, whole.stats.split);
    g_Prefs.videoBypassSelectionWidth = 0.5f;
}

// Puts a 24-bit DIB of the size on the clipboard: left half one colour, right half another.
bool PutClipboardImage(int32_t w, int32_t h, COLORREF left, COLORREF right)
{
    const int32_t stride = (w * 3 + 3) & ~3;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeof(BITMAPINFOHEADER) + static_cast<size_t>(stride) * h);
    if (!memory)
        return false;
    auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(memory));
    *header = {sizeof(BITMAPINFOHEADER), w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    uint8_t* p = reinterpret_cast<uint8_t*>(header + 1);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const COLORREF c = x < w / 2 ? left : right;
            uint8_t* px = p + static_cast<size_t>(stride) * y + x * 3;
            px[0] = GetBValue(c);
            px[1] = GetGValue(c);
            px[2] = GetRValue(c);
        }
    GlobalUnlock(memory);
    if (!OpenClipboard(nullptr)) {
        GlobalFree(memory);
        return false;
    }
    EmptyClipboard();
    const bool ok = SetClipboardData(CF_DIB, memory) != nullptr;
    CloseClipboard();
    if (!ok)
        GlobalFree(memory);
    return ok;
}

// The split screen's other source is the clipboard's image, scaled to the frame; the frame after a
// new image shows the new one, and without an image the last one stays.
TEST_F(VideoEnginePathsTest, SplitScreenShowsTheClipboardImageInItsRectangle)
{
    Configure(25.0);
    tMEDIA* clip = Clip(L"clip.avi", 25, 1, 20);
    tTRACK* track = AddTrack(TRACKTYPE_VIDEO);
    Place(track, clip, 0, 20);
    const std::vector<uint8_t> plain = Render(3).pixels;
    ASSERT_EQ(size_t(kW) * kH * 4, plain.size());
    g_Prefs.videoBypassSelectionX = 0.5f;
    g_Prefs.videoBypassSelectionY = 0.0f;
    g_Prefs.videoBypassSelectionWidth = 0.5f;
    g_Prefs.videoBypassSelectionHeight = 1.0f;
    struct {
        COLORREF left, right;
        bool put;
    } images[] = {
        {RGB(200, 10, 10), RGB(10, 200, 10), true},    // half the size of the frame: scaled up
        {RGB(20, 40, 220), RGB(250, 250, 0), true},    // a new image: the next frame shows it
        {RGB(20, 40, 220), RGB(250, 250, 0), false},   // none: the last one stays
    };
    for (const auto& c : images) {
        if (c.put) {
            ASSERT_TRUE(PutClipboardImage(kW / 2, kH / 2, c.left, c.right));
        } else {
            ASSERT_TRUE(OpenClipboard(nullptr));
            EmptyClipboard();
            CloseClipboard();
        }
        const tRENDERED split = Render(3, 1);
        ASSERT_EQ(NK_S_OK, split.hr);
        EXPECT_EQ(1, split.stats.split);
        int wrong = 0;
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) {
                const size_t i = (static_cast<size_t>(y) * kW + x) * 4;
                if (x < kW / 2) {
                    wrong += memcmp(&split.pixels[i], &plain[i], 4) != 0;
                } else {
                    // The image's right half lies over the frame's right half.
                    const COLORREF want = c.right;
                    wrong += split.pixels[i] != GetBValue(want) || split.pixels[i + 1] != GetGValue(want) ||
                             split.pixels[i + 2] != GetRValue(want);
                }
            }
        EXPECT_EQ(0, wrong) << std::hex << c.right;
    }
    g_Prefs.videoBypassSelectionX = 0.0f;
}

TEST_F(VideoEnginePathsTest, AnEditPointPreviewShowsTheFramesInsideTheEdgesSideBySide)
{
    Configure(25.0);
    tMEDIA* clip = Clip(L"clip.avi", 25, 1, 40);
    tTRACK* track = AddTrack(TRACKTYPE_VIDEO);
    tEVENT* left = Place(track, clip, 0, 10, 2);    // source frames 2 to 11
    tEVENT* right = Place(track, clip, 10, 10, 20); // source frames 20 to 29
    ASSERT_NE(nullptr, left);
    ASSERT_NE(nullptr, right);
    g_Prefs.editPointPreview = 1;
    auto background = [](uint32_t n) {
        return std::array<uint8_t, 3>{static_cast<uint8_t>(40 + (n * 29) % 160), static_cast<uint8_t>(40 + (n * 97) % 160),
                                      static_cast<uint8_t>(40 + (n * 53) % 160)};
    };
    auto pixel = [](const std::vector<uint8_t>& f, int32_t x, int32_t y) {
        const size_t i = (static_cast<size_t>(y) * kW + x) * 4;
        return std::array<uint8_t, 3>{f[i], f[i + 1], f[i + 2]};
    };
    // Left: the first event's first frame; right: the second's last.
    ASSERT_EQ(NK_S_OK, Project_SetEditPreviewTarget(project, static_cast<int64_t>(left->nId), 0,
                                                   static_cast<int64_t>(right->nId), 1));
    const tRENDERED two = Render(30);
    ASSERT_EQ(NK_S_OK, two.hr);
    EXPECT_EQ(background(2), pixel(two.pixels, 4, kH - 3));
    EXPECT_EQ(background(29), pixel(two.pixels, kW / 2 + 4, kH - 3));
    EXPECT_EQ(background(29), pixel(two.pixels, kW - 3, kH - 3));
    // One event: the whole frame shows its last frame.
    ASSERT_EQ(NK_S_OK, Project_SetEditPreviewTarget(project, static_cast<int64_t>(left->nId), 1, -1, 0));
    const tRENDERED one = Render(30);
    ASSERT_EQ(NK_S_OK, one.hr);
    EXPECT_EQ(background(11), pixel(one.pixels, 4, kH - 3));
    EXPECT_EQ(background(11), pixel(one.pixels, kW - 3, kH - 3));
    // Off in the preferences: the frame at the time.
    g_Prefs.editPointPreview = 0;
    EXPECT_EQ(Render(30).pixels, Frame(30));
    g_Prefs.editPointPreview = 1;
    Project_SetEditPreviewTarget(project, -1, 0, -1, 0);
}

TEST_F(VideoEnginePathsTest, PassThroughHandsOutTheSourceFrameOnlyWhenNothingChangesIt)
{
    Configure(25.0);
    tMEDIA* clip = Clip(L"clip.avi", 25, 1, 20);
    tTRACK* top = AddTrack(TRACKTYPE_VIDEO);
    Place(top, clip, 0, 20);
    int sink = 0;
    // One full-frame track at level 1 of the output's size: the reader's own frame, external.
    const tRENDERED direct = Render(6, -1, 2, &sink);
    ASSERT_EQ(NK_S_OK, direct.hr);
    EXPECT_EQ(24, direct.bits) << "as the file holds it";
    EXPECT_EQ(FRAMEF_SHARED | FRAMEF_EXTERNAL, direct.flags & (FRAMEF_SHARED | FRAMEF_EXTERNAL));
    const std::vector<uint8_t> composed = Frame(6);
    ASSERT_EQ(composed.size() / 4 * 3, direct.pixels.size());
    int wrong = 0;
    for (size_t p = 0; p < composed.size() / 4; ++p)
        if (memcmp(&composed[p * 4], &direct.pixels[p * 3], 3) != 0 && wrong++ < 3)
            ADD_FAILURE() << "pixel " << p;
    EXPECT_EQ(0, wrong);
    // Without the argument the frame is rendered as usual.
    EXPECT_EQ(composed, Render(6, -1, 2, nullptr).pixels);

    // Anything done to the frame: not a pass-through.
    const struct {
        const char* what;
        std::function<void()> change, undo;
    } cases[] = {
        {"level 0.5", [&] { top->block.video.composite.fLevel = 0.5f; }, [&] { top->block.video.composite.fLevel = 1; }},
        {"add mode", [&] { top->block.video.composite.nMode = 1; }, [&] { top->block.video.composite.nMode = 4; }},
        {"supersampling", [&] { SetOutputParam(PARAM_SUPERSAMPLING, 2.0f); },
         [&] { SetOutputParam(PARAM_SUPERSAMPLING, 1.0f); }},
    };
    for (const auto& c : cases) {
        c.change();
        EXPECT_EQ(NK_S_FALSE, Render(6, -1, 2, &sink).hr) << c.what;
        c.undo();
    }
    // A track below the opaque full-frame one is not drawn at all: still the source frame.
    tTRACK* second = AddTrack(TRACKTYPE_VIDEO);
    Place(second, clip, 0, 20, 5);
    EXPECT_EQ(NK_S_OK, Render(6, -1, 2, &sink).hr) << "two tracks";
    top->block.video.composite.nMode = 3;
    EXPECT_EQ(NK_S_FALSE, Render(6, -1, 2, &sink).hr) << "multiplied onto the one below";
    top->block.video.composite.nMode = 4;
}

LRESULT CALLBACK Ignore(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    return DefWindowProcW(w, m, wp, lp);
}

HWND g_Frame;
int g_PreviewShown;

TEST_F(VideoEnginePathsTest, AFrameWithoutMemoryStopsPlaybackAndShowsThePreviewOnce)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = Ignore;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TovinTestFrame";
    RegisterClassW(&wc);
    g_Frame = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(nullptr, g_Frame);
    tVIDEOENGINEHOOKS hooks = {};
    hooks.pfnFrameWindow = [] { return g_Frame; };
    hooks.pfnPreviewWindowExists = [] { return g_PreviewShown; };
    hooks.pfnRequestStop = [] { PostMessageW(g_Frame, TRANSPORTMSG_STOPREQUEST, 0, 0); };
    VideoEngine_SetHooks(&hooks);

    Configure(25.0);
    tMEDIA* clip = Clip(L"clip.avi", 25, 1, 10);
    tTRACK* track = AddTrack(TRACKTYPE_VIDEO);
    Place(track, clip, 0, 10);
    const struct {
        int preview;
        int stops, shows;
    } cases[] = {{1, 1, 1}, {0, 1, 0}};
    for (const auto& c : cases) {
        g_PreviewShown = c.preview;
        // A rebuild forgets what was reported.
        ASSERT_TRUE(NK_SUCCEEDED(VideoCtx_Rebuild(project, nullptr, 0)));
        tFRAMECACHEENTRY* held = nullptr;
        ASSERT_EQ(NK_S_OK, VideoEngine_RenderProjectFrame(project, 1, 0, nullptr, nullptr, nullptr, &held, nullptr, 0,
                                                          nullptr, 0, 0, -1));
        Mem_SetFailAfter(0);
        for (int n = 2; n < 4; ++n)
            EXPECT_EQ(NK_E_OUTOFMEMORY, VideoEngine_RenderProjectFrame(project, n, 0, nullptr, nullptr, nullptr,
                                                                       nullptr, nullptr, 0, nullptr, 0, 0, -1));
        Mem_SetFailAfter(-1);
        VideoEngine_ReleaseProjectFrame(project, 0, held);
        MSG msg;
        int stops = 0, shows = 0;
        while (PeekMessageW(&msg, g_Frame, 0, 0, PM_REMOVE)) {
            stops += msg.message == TRANSPORTMSG_STOPREQUEST;
            shows += msg.message == WM_COMMAND && msg.wParam == ID_VIEW_VIDEO_PREVIEW;
        }
        EXPECT_EQ(c.stops, stops) << "preview " << c.preview;
        EXPECT_EQ(c.shows, shows) << "preview " << c.preview;
    }
    // During a long job nothing is posted.
    ASSERT_TRUE(NK_SUCCEEDED(VideoCtx_Rebuild(project, nullptr, 0)));
    g_BusyCount.fetch_add(1);
    tFRAMECACHEENTRY* held = nullptr;
    ASSERT_EQ(NK_S_OK, VideoEngine_RenderProjectFrame(project, 1, 0, nullptr, nullptr, nullptr, &held, nullptr, 0,
                                                      nullptr, 0, 0, -1));
    Mem_SetFailAfter(0);
    EXPECT_EQ(NK_E_OUTOFMEMORY, VideoEngine_RenderProjectFrame(project, 2, 0, nullptr, nullptr, nullptr, nullptr,
                                                               nullptr, 0, nullptr, 0, 0, -1));
    Mem_SetFailAfter(-1);
    g_BusyCount.fetch_sub(1);
    VideoEngine_ReleaseProjectFrame(project, 0, held);
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, g_Frame, 0, 0, PM_REMOVE));
    VideoEngine_SetHooks(nullptr);
    DestroyWindow(g_Frame);
    NkErrorHandler_DetailsInit();
}

} // namespace

namespace {


TEST_F(VideoEnginePathsTest, OverlappingEventsDissolveOrCrossFadeByTheirGains)
{
    Configure(25.0);
    tMEDIA* clip = Clip(L"clip.avi", 25, 1, 100);
    tTRACK* over = AddTrack(TRACKTYPE_VIDEO);   // a third track above, at level 0
    tTRACK* track = AddTrack(TRACKTYPE_VIDEO);
    tTRACK* under = AddTrack(TRACKTYPE_VIDEO);  // hidden below the opaque middle one
    Place(over, clip, 0, 60, 70);
    over->block.video.composite.fLevel = 0.0f;
    Place(under, clip, 0, 60, 80);
    // Source frames 0..39 from frame 0, 50..89 from frame 20: they overlap over frames 20 to 39.
    tEVENT* left = AddEventWithTake(track, clip, 0, TimeOf(40, 25), 0);
    tEVENT* right = AddEventWithTake(track, clip, TimeOf(20, 25), TimeOf(40, 25), TimeOf(50, 25));
    ASSERT_TRUE(left && right);
    Event_EditFades(left)->nFadeOut = Event_EditFades(right)->nFadeIn = TimeOf(20, 25);
    // Linear: the right event's fade in, and the curve it gives the event it fades over.
    Event_EditFades(left)->nFadeOutCurve = Event_EditFades(right)->nFadeInCurve = Event_EditFades(right)->nCurve3 = 1;
    ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 1));

    // Without a transition the two layers mix by their fade gains.
    for (int k : {5, 10, 15}) {
        const float p = k / 20.0f;
        SCOPED_TRACE(testing::Message() << "cross-fade at " << p);
        EXPECT_EQ(0, Mismatches(Render(20 + k).pixels, Mix(SourceFrame(20 + k), 1 - p, SourceFrame(50 + k), p)));
    }
    // The dissolve mixes by its progress at 25, 50 and 75 %, also with gains that say otherwise.
    ASSERT_NE(nullptr, right->props.pVideo);
    ASSERT_NE(nullptr, VideoFx_InsertPlugIn(&right->props.pVideo->pFadeInTransition, CLSID_NkDissolve, -1, -1));
    Event_EditFades(left)->nFadeOutCurve = Event_EditFades(right)->nFadeInCurve = Event_EditFades(right)->nCurve3 = 4;   // smooth
    ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 1));
    for (int k : {5, 10, 15}) {
        const float p = k / 20.0f;
        SCOPED_TRACE(testing::Message() << "dissolve at " << p);
        const tRENDERED r = Render(20 + k);
        ASSERT_EQ(NK_S_OK, r.hr);
        EXPECT_EQ(0, Mismatches(r.pixels, Mix(SourceFrame(20 + k), 1 - p, SourceFrame(50 + k), p)));
    }
    // Outside the overlap each event shows alone.
    EXPECT_EQ(0, Mismatches(Render(10).pixels, SourceFrame(10)));
    EXPECT_EQ(0, Mismatches(Render(45).pixels, SourceFrame(75)));
}

TEST_F(VideoEnginePathsTest, ASingleEventsDissolveRunsAgainstTransparency)
{
    Configure(25.0);   // grey background
    tMEDIA* clip = Clip(L"clip.avi", 25, 1, 40);
    tTRACK* track = AddTrack(TRACKTYPE_VIDEO);
    tEVENT* e = AddEventWithTake(track, clip, 0, TimeOf(40, 25), 0);
    ASSERT_NE(nullptr, e);
    Event_EditFades(e)->nFadeIn = Event_EditFades(e)->nFadeOut = TimeOf(20, 25);
    Event_EditFades(e)->nFadeInCurve = Event_EditFades(e)->nFadeOutCurve = 1;
    ASSERT_NE(nullptr, VideoFx_InsertPlugIn(&e->props.pVideo->pFadeInTransition, CLSID_NkDissolve, -1, -1));
    ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 1));
    const std::vector<float> grey(size_t(kW) * kH * 4, 128.0f);
    std::vector<float> opaqueGrey = grey;
    for (size_t i = 3; i < opaqueGrey.size(); i += 4)
        opaqueGrey[i] = 255.0f;
    for (int k : {5, 10, 15}) {
        const float p = k / 20.0f;
        SCOPED_TRACE(testing::Message() << "fade-in at " << p);
        // The event over the background at p.
        std::vector<float> want = Mix(SourceFrame(k), p, opaqueGrey, 1 - p);
        for (size_t i = 3; i < want.size(); i += 4)
            want[i] = 255.0f;
        EXPECT_EQ(0, Mismatches(Render(k).pixels, want));
    }
}

struct tDIRECTCASE {
    const char* name;
    uint16_t bits;        // of the clips
    bool sameClip;        // the dissolving events come from one clip (one reader)
    bool transition;      // a dissolve, or a cross-fade by the gains
    float levels[3];      // top to bottom
};

class DirectPathsTest : public VideoEnginePathsTest, public ::testing::WithParamInterface<tDIRECTCASE> {};

// Plain slices are drawn in one banded pass and tracks of two layers straight onto the frame below:
// both give byte for byte what the walk of the tree and a frame of the track's own give.
TEST_P(DirectPathsTest, DirectlyDrawnSlicesAndTracksGiveTheWalksPixels)
{
    const tDIRECTCASE& c = GetParam();
    Configure(25.0);
    tMEDIA* clips[3];
    for (int32_t i = 0; i < 3; ++i) {
        fixtures::AviSpec spec;
        spec.width = kW;
        spec.height = kH;
        spec.bits = c.bits;
        spec.frames = 100;
        const std::wstring path = dir.Path((L"clip" + std::to_wstring(i) + L".avi").c_str());
        fixtures::WriteAvi(path, spec);
        ASSERT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project->mediaPool, path.c_str(), &clips[i], 0, nullptr));
    }
    // Top: a plain track of clip 2; middle: two events overlapping over frames 20 to 39; bottom:
    // clip 0 again 30 frames on (its reader is asked for a second frame).
    tTRACK* top = AddTrack(TRACKTYPE_VIDEO);
    tTRACK* middle = AddTrack(TRACKTYPE_VIDEO);
    tTRACK* bottom = AddTrack(TRACKTYPE_VIDEO);
    Place(top, clips[2], 0, 60, 5);
    tEVENT* left = AddEventWithTake(middle, clips[0], 0, TimeOf(40, 25), 0);
    tEVENT* right =
        AddEventWithTake(middle, clips[c.sameClip ? 0 : 1], TimeOf(20, 25), TimeOf(40, 25), TimeOf(50, 25));
    ASSERT_TRUE(left && right);
    Event_EditFades(left)->nFadeOut = Event_EditFades(right)->nFadeIn = TimeOf(20, 25);
    if (c.transition) {
        ASSERT_NE(nullptr, VideoFx_InsertPlugIn(&right->props.pVideo->pFadeInTransition, CLSID_NkDissolve, -1, -1));
    }
    ASSERT_EQ(NK_S_OK, Track_BuildSegments(middle, 1));
    Place(bottom, clips[0], 0, 60, 30);
    tTRACK* tracks[3] = {top, middle, bottom};
    for (int32_t i = 0; i < 3; ++i)
        tracks[i]->block.video.composite.fLevel = c.levels[i];
    for (int64_t n : {10, 21, 27, 33, 38, 45}) {
        SCOPED_TRACE(testing::Message() << "frame " << n);
        const tRENDERED direct = Render(n);
        Composite_SetDirectPaths(0);
        const tRENDERED walked = Render(n);
        Composite_SetDirectPaths(1);
        ASSERT_EQ(NK_S_OK, direct.hr);
        ASSERT_EQ(NK_S_OK, walked.hr);
        ASSERT_EQ(walked.pixels.size(), direct.pixels.size());
        EXPECT_TRUE(walked.pixels == direct.pixels);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DirectPathsTest,
    ::testing::Values(tDIRECTCASE{"DissolveOfTwoClipsOverATrack", 24, false, true, {0.25f, 0.6f, 1.0f}},
                      tDIRECTCASE{"DissolveWithinOneClip", 24, true, true, {0.5f, 1.0f, 1.0f}},
                      tDIRECTCASE{"CrossFadeAtFullLevel", 24, false, false, {0.5f, 1.0f, 0.75f}},
                      tDIRECTCASE{"ClipsWithAlpha", 32, false, true, {0.75f, 0.5f, 0.3f}},
                      tDIRECTCASE{"LevelsAtNothingAndAll", 24, false, true, {0.0f, 0.99999f, 1.0f}}),
    [](const ::testing::TestParamInfo<tDIRECTCASE>& info) { return std::string(info.param.name); });

} // namespace

namespace {

TEST_F(VideoEnginePathsTest, ASourceFasterThanTheOutputBlendsTheFramesOfEachOutputFrame)
{
    Configure(25.0);
    tMEDIA* clip = Clip(L"fast.avi", 50, 1, 60);
    tTRACK* track = AddTrack(TRACKTYPE_VIDEO);
    tEVENT* e = Place(track, clip, 0, 20);
    ASSERT_NE(nullptr, e);
    ASSERT_NE(nullptr, e->props.pVideo);
    const uint32_t switches = e->props.pVideo->dwSwitches;
    e->props.pVideo->dwSwitches &= ~(EVVIDEO_SMARTRESAMPLE | EVVIDEO_FORCERESAMPLE);
    EXPECT_EQ(0, Mismatches(Render(5).pixels, SourceFrame(10))) << "without resampling: the frame at the time";
    e->props.pVideo->dwSwitches = switches | EVVIDEO_FORCERESAMPLE;
    // The window of one output frame centred on source frame 10 holds frames 9 and 10.
    for (int n : {5, 8}) {
        const tRENDERED r = Render(n);
        ASSERT_EQ(NK_S_OK, r.hr);
        EXPECT_EQ(0, Mismatches(r.pixels, Mix(SourceFrame(2 * n - 1), 0.5f, SourceFrame(2 * n), 0.5f))) << n;
    }
}

} // namespace

namespace {

// The source frame k seen through a source rectangle (whole pixels) stretched over the output.
std::vector<float> CropOf(uint32_t k, RECT s)
{
    const std::vector<float> src = SourceFrame(k);
    std::vector<float> out(src.size());
    const int64_t sw = s.right - s.left, sh = s.bottom - s.top;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            const int64_t sy = s.top + (y * sh) / kH, sx = s.left + (x * sw) / kW;
            for (int c = 0; c < 4; ++c)
                out[(static_cast<size_t>(y) * kW + x) * 4 + c] = src[(static_cast<size_t>(sy) * kW + sx) * 4 + c];
        }
    return out;
}

class VideoPanCropTest : public VideoEnginePathsTest {
protected:
    // A pan/crop key at event frame f showing the source rectangle (left, top, width, height).
    static void Key(tPANCROP* r, int64_t f, double l, double t, double w, double h)
    {
        tPANCROPKEY k;
        PanCropKey_Init(&k, r->nSourceWidth, r->nSourceHeight, TimeOf(f, 25.0));
        k.dWidth = w;
        k.dHeight = h;
        k.dCentreX = k.dRotCentreX = l + w / 2;
        k.dCentreY = k.dRotCentreY = t + h / 2;
        const tPANCROPSETKEY q = {PANCROPLIST_POSITION, k.h.nTime, &k, nullptr};
        ASSERT_EQ(NK_S_OK, PanCrop_SetKey(&q, r));
    }
    // The rectangle the record picks at an output frame, in whole pixels.
    static RECT RectAt(const tPANCROP* r, const tEVENT* e, int64_t n)
    {
        RECT rect;
        tPANCROPBOX box;
        const SIZE size = {kW, kH};
        PanCrop_EvaluateAt(&rect, &box, r, TimeOf(n, 25.0), e->nStart, 16384, &size, 0);
        return RECT{(rect.left + 8192) >> 14, (rect.top + 8192) >> 14, (rect.right + 8192) >> 14,
                    (rect.bottom + 8192) >> 14};
    }
};

TEST_F(VideoPanCropTest, TheBoxPicksTheSourceRectangleAndMovesBetweenKeys)
{
    Configure(25.0);
    tMEDIA* clip = Clip(L"pan.avi", 25, 1, 100);
    tTRACK* track = AddTrack(TRACKTYPE_VIDEO);
    tEVENT* e = Place(track, clip, 0, 60);
    tPANCROP* r = Event_GetPanCrop(e, 1);
    ASSERT_NE(nullptr, r);
    // Untouched: the whole source.
    EXPECT_EQ(0, Mismatches(Render(3).pixels, SourceFrame(3)));
    Key(r, 0, 0, 0, 64, 36);
    Key(r, 40, 64, 36, 64, 36);
    for (int64_t n : {int64_t(0), int64_t(20), int64_t(40), int64_t(50)}) {
        SCOPED_TRACE(testing::Message() << "frame " << n);
        const RECT s = RectAt(r, e, n);
        EXPECT_EQ(64, s.right - s.left);
        EXPECT_EQ(0, Mismatches(Render(n).pixels, CropOf(static_cast<uint32_t>(n), s)));
    }
    EXPECT_EQ(32, RectAt(r, e, 20).left);
}

TEST_F(VideoPanCropTest, TrimSplitAndRetimeKeepThePictureAtTheCut)
{
    Configure(25.0);
    tMEDIA* clip = Clip(L"cut.avi", 25, 1, 100);
    tTRACK* track = AddTrack(TRACKTYPE_VIDEO);
    tEVENT* e = Place(track, clip, 0, 60);
    tPANCROP* r = Event_GetPanCrop(e, 1);
    Key(r, 0, 0, 0, 64, 36);
    Key(r, 40, 64, 36, 64, 36);
    const std::vector<uint8_t> at10 = Render(10).pixels, at30 = Render(30).pixels;
    ASSERT_FALSE(at10.empty());
    // Ten frames off the start: frame 10 of the timeline shows what it showed.
    ASSERT_EQ(NK_S_OK, Event_TrimStart(project, e, TimeOf(10, 25.0)));
    ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 1));
    EXPECT_EQ(at10, Render(10).pixels);
    EXPECT_EQ(at30, Render(30).pixels);
    // Split at frame 20: both sides of the cut unchanged.
    const std::vector<uint8_t> at19 = Render(19).pixels, at20 = Render(20).pixels;
    tEVENT* right = nullptr;
    ASSERT_EQ(NK_S_OK, Event_Split(project, e, TimeOf(20, 25.0), 0, 0, &right, nullptr, 0, 0));
    ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 1));
    EXPECT_EQ(at19, Render(19).pixels);
    EXPECT_EQ(at20, Render(20).pixels);
    EXPECT_EQ(at30, Render(30).pixels);
    // Twice the rate: each media frame of the right part plays at half its event time and shows
    // the crop it showed before.
    auto mediaFrameAt = [&](int64_t n) {
        double speed = 0, fraction = 0;
        return Event_MapTimelineToSourceFrame(project, right, TimeOf(n, 25.0), &speed, &fraction);
    };
    const int64_t m = mediaFrameAt(40);
    const RECT before = RectAt(Event_GetPanCrop(right, 0), right, 40);
    ASSERT_EQ(NK_S_OK, Event_SetPlaybackRate(right, 2.0, 1));
    right->props.pVideo->dwSwitches &= ~(EVVIDEO_SMARTRESAMPLE | EVVIDEO_FORCERESAMPLE);
    ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 1));
    int64_t n = 20;
    while (n < 60 && mediaFrameAt(n) < m)
        ++n;
    ASSERT_EQ(m, mediaFrameAt(n));
    EXPECT_EQ(30, n);
    const RECT after = RectAt(Event_GetPanCrop(right, 0), right, n);
    EXPECT_EQ(before.left, after.left);
    EXPECT_EQ(before.top, after.top);
    EXPECT_EQ(0, Mismatches(Render(n).pixels, CropOf(static_cast<uint32_t>(m), after)));
}

TEST_F(VideoPanCropTest, AMaskedEventIsTransparentOutsideWithASoftEdge)
{
    Configure(25.0);
    tMEDIA* clip = Clip(L"mask.avi", 25, 1, 20);
    tTRACK* track = AddTrack(TRACKTYPE_VIDEO);
    tEVENT* e = Place(track, clip, 0, 20);
    tPANCROP* r = Event_GetPanCrop(e, 1);
    // A rectangle over the left half, feathered outward by 8 % of the frame's larger side.
    tPANCROPMASKKEY k;
    PanCropMaskKey_Init(&k, 0);
    k.pShape = MaskShape_Create(nullptr);
    CMaskPath* path = PanCrop_AddMaskPath(r, k.pShape);
    ASSERT_NE(nullptr, path);
    const int32_t pi = k.pShape->IndexOf(path);
    for (tMASKXY p : {tMASKXY{0, 0}, tMASKXY{64, 0}, tMASKXY{64, 72}, tMASKXY{0, 72}})
        ASSERT_NE(nullptr, PanCrop_AppendMaskPoint(p, k.pShape->Path(pi), r, 0));
    MaskPath_Close(k.pShape->Path(pi));
    const tPANCROPSETKEY q = {PANCROPLIST_MASK, 0, &k, nullptr};
    ASSERT_EQ(NK_S_OK, PanCrop_SetKey(&q, r));
    // Off: the whole source.
    EXPECT_EQ(0, Mismatches(Render(4).pixels, SourceFrame(4)));
    r->dwFlags |= PCF_MASKENABLED;
    const std::vector<uint8_t> hard = Render(5).pixels;
    ASSERT_EQ(size_t(kW) * kH * 4, hard.size());
    const std::vector<float> src = SourceFrame(5);
    int wrong = 0;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            for (int c = 0; c < 3; ++c) {
                const size_t i = (static_cast<size_t>(y) * kW + x) * 4 + c;
                // Inside the source; outside the grey background shows through.
                const float want = x < 64 ? src[i] : 128.0f;
                if (std::fabs(want - hard[i]) > 1.01f && wrong++ < 3)
                    ADD_FAILURE() << "x " << x << " y " << y << ": " << int(hard[i]) << ", want " << want;
            }
    EXPECT_EQ(0, wrong);

    // A feather outward: beyond the edge the source fades into the background over the radius.
    CMaskPath* stored = MaskShape_FirstPath(static_cast<tPANCROPMASKKEY*>(r->pMaskKeys->pItems)[0].pShape);
    MaskPath_SetFeatherType(stored, MASKFEATHER_OUT);
    stored->feather = 0.08;
    const std::vector<uint8_t> soft = Render(6).pixels;
    const std::vector<float> s6 = SourceFrame(6);
    // The share of the source in the middle row, from the edge outward, falls from 1 to 0.
    double last = 1.0;
    for (int32_t x = 60; x < 80; ++x) {
        const size_t i = (static_cast<size_t>(kH / 2) * kW + x) * 4 + 2;
        if (std::fabs(s6[i] - 128.0f) < 24.0f)
            continue;
        const double share = (soft[i] - 128.0) / (s6[i] - 128.0);
        EXPECT_LE(share, last + 0.05) << x;
        last = share;
    }
    EXPECT_LT(last, 0.2);
}

} // namespace

namespace {

// The source frame k shrunk into the pixel rectangle r over the grey background.
std::vector<float> PlacedOf(uint32_t k, RECT r)
{
    const std::vector<float> src = SourceFrame(k);
    std::vector<float> out(src.size(), 128.0f);
    for (size_t i = 3; i < out.size(); i += 4)
        out[i] = 255.0f;
    const int64_t dw = r.right - r.left, dh = r.bottom - r.top;
    for (int32_t y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, kH); ++y)
        for (int32_t x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, kW); ++x) {
            const int64_t sy = ((y - r.top) * kH) / dh, sx = ((x - r.left) * kW) / dw;
            for (int c = 0; c < 4; ++c)
                out[(static_cast<size_t>(y) * kW + x) * 4 + c] = src[(static_cast<size_t>(sy) * kW + sx) * 4 + c];
        }
    return out;
}

TEST_F(VideoEnginePathsTest, ATrackIsPlacedByItsPositionBoxBetweenKeys)
{
    Configure(25.0);
    tMEDIA* clip = Clip(L"motion.avi", 25, 1, 60);
    tTRACK* track = AddTrack(TRACKTYPE_VIDEO);
    Place(track, clip, 0, 60);
    tTRACKMOTION* motion = &track->block.video.motion;
    const double aspect = double(kW) / kH;
    // Half size, in the top-left quarter at frame 0 and the bottom-right quarter at frame 40
    // (centres in half frame heights, y up).
    for (auto [frame, cx, cy] : {std::tuple{0, -aspect / 2, 0.5}, std::tuple{40, aspect / 2, -0.5}}) {
        tBOUNDINGEDITBOX box;
        TrackMotion_GetBoxAt(&box, motion, 0, TRACKMOTION_POSITION, TimeOf(frame, 25.0), 0, 0);
        box.size.x = aspect / 2;
        box.size.y = 0.5;
        box.centre.x = cx;
        box.centre.y = cy;
        TrackMotion_SetBoxAt(motion, TRACKMOTION_POSITION, TimeOf(frame, 25.0), &box, 0);
    }
    const struct {
        int64_t frame;
        RECT rect;
    } cases[] = {{0, {0, 0, 64, 36}}, {40, {64, 36, 128, 72}}, {50, {64, 36, 128, 72}}, {20, {32, 18, 96, 54}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "frame " << c.frame);
        EXPECT_EQ(0, Mismatches(Render(c.frame).pixels, PlacedOf(static_cast<uint32_t>(c.frame), c.rect)));
    }
}

} // namespace

namespace {

TEST_F(VideoEnginePathsTest, AGlowTintsTheTracksBelowBeforeTheTrackGoesOver)
{
    Configure(25.0);
    tMEDIA* clip = Clip(L"clip.avi", 25, 1, 40);
    tTRACK* top = AddTrack(TRACKTYPE_VIDEO);
    tTRACK* bottom = AddTrack(TRACKTYPE_VIDEO);
    Place(top, clip, 0, 20, 3);
    Place(bottom, clip, 0, 20, 30);
    top->block.video.composite.fLevel = 0.5f;
    const uint32_t plainKey = KeyOf(4);
    tTRACKMOTION& motion = top->block.video.motion;
    ASSERT_TRUE(motion.dwFlags & TRKMOTION_PRESENT);
    // A white glow at full opacity, no blur: the frame below goes half way to white (the track's
    // level), then the track goes over it at half.
    tTRACKMOTIONFX fx = {{1, 1, 1, 1}, 0.0, 0.0, TRACKMOTION_GLOW};
    TrackMotion_SetEffectParamsAt(&fx, &motion, TRACKMOTION_GLOW, 0);
    motion.dwFlags |= TRKMOTION_GLOW;
    EXPECT_NE(plainKey, KeyOf(4));
    const tRENDERED r = Render(4);
    ASSERT_EQ(NK_S_OK, r.hr);
    const std::vector<float> t = SourceFrame(7), b = SourceFrame(34);
    std::vector<float> want(t.size());
    for (size_t i = 0; i < want.size(); ++i) {
        const float lit = b[i] + (255.0f - b[i]) * 127.0f / 255.0f;
        want[i] = i % 4 == 3 ? 255.0f : 0.5f * t[i] + 0.5f * lit;
    }
    EXPECT_EQ(0, Mismatches(r.pixels, want));
    // Switched off: the plain frame and key again.
    motion.dwFlags &= ~TRKMOTION_GLOW;
    EXPECT_EQ(plainKey, KeyOf(4));
}

} // namespace

namespace {

// A glow's own box places it: the track's image at the glow's offset (relative to the track's
// Position box) is tinted where the track does not cover it, exactly where the track itself would
// lie with its Position moved by that offset.
TEST_F(VideoEnginePathsTest, AGlowLiesWhereItsOwnBoxPlacesTheTrack)
{
    Configure(25.0);
    tMEDIA* clip = Clip(L"clip.avi", 25, 1, 40);
    tTRACK* top = AddTrack(TRACKTYPE_VIDEO);
    Place(top, clip, 0, 20, 3);
    tTRACKMOTION& motion = top->block.video.motion;
    ASSERT_TRUE(motion.dwFlags & TRKMOTION_PRESENT);
    tBOUNDINGEDITBOX box;
    TrackMotion_GetBoxAt(&box, &motion, 0, TRACKMOTION_POSITION, 0, 0, 0.0);
    box.size.x *= 0.5;
    box.size.y *= 0.5;
    auto renderAt = [&](double dx, double dy) {
        tBOUNDINGEDITBOX b = box;
        b.centre.x += dx;
        b.centre.y += dy;
        TrackMotion_SetBoxAt(&motion, TRACKMOTION_POSITION, 0, &b, 0);
        std::vector<uint8_t> pixels = Render(4).pixels;
        TrackMotion_SetBoxAt(&motion, TRACKMOTION_POSITION, 0, &box, 0);
        return pixels;
    };
    const std::vector<uint8_t> empty = renderAt(10, 0);   // out of the picture
    const std::vector<uint8_t> plain = renderAt(0, 0);
    // The offset in the glow's own units is scaled by the Position box's size.
    const double ox = 0.3, oy = -0.2;
    const std::vector<uint8_t> moved = renderAt(ox * box.size.y, oy * box.size.y);
    tTRACKMOTIONFX fx = {{1, 1, 1, 1}, 0.0, 0.0, TRACKMOTION_GLOW};
    TrackMotion_SetEffectParamsAt(&fx, &motion, TRACKMOTION_GLOW, 0);
    tBOUNDINGEDITBOX relative;
    relative.SetToDefault();
    relative.centre.x = ox;
    relative.centre.y = oy;
    TrackMotion_SetBoxAt(&motion, TRACKMOTION_GLOW, 0, &relative, 0);
    motion.dwFlags |= TRKMOTION_GLOW;
    const std::vector<uint8_t> glowing = Render(4).pixels;
    ASSERT_EQ(plain.size(), glowing.size());
    auto differs = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t i) {
        return a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
    };
    int track = 0, glow = 0, bad = 0;
    for (size_t i = 0; i < plain.size(); i += 4) {
        const bool inTrack = differs(plain, empty, i), inGlow = differs(moved, empty, i);
        if (inTrack) {
            ++track;
            bad += differs(glowing, plain, i);
        } else if (inGlow) {
            ++glow;
            bad += glowing[i] != 255 || glowing[i + 1] != 255 || glowing[i + 2] != 255 || glowing[i + 3] != 255;
        } else {
            bad += differs(glowing, empty, i);
        }
    }
    EXPECT_GT(track, static_cast<int>(plain.size() / 4 / 8));
    EXPECT_GT(glow, track / 8) << "the offset uncovers part of the glow";
    EXPECT_EQ(0, bad);
}

} // namespace

namespace {

TEST_F(VideoEnginePathsTest, FramesGoOutInTheOutputsOwnPixelType)
{
    Configure(25.0);
    tMEDIA* clip = Clip(L"clip.avi", 25, 1, 20);
    tTRACK* track = AddTrack(TRACKTYPE_VIDEO);
    Place(track, clip, 0, 20);
    const tRENDERED bgra = Render(6);
    ASSERT_EQ(32, bgra.bits);
    tVIDEORENDERCTX* ctx = VideoCtx_Acquire(project, 0, 0);
    ASSERT_NE(nullptr, ctx);
    tVIDEOCTXFORMAT f = ctx->format;
    VideoCtx_Release(project, ctx, 0, 0);
    f.nPixelType4 = 24;
    ASSERT_TRUE(NK_SUCCEEDED(VideoCtx_Rebuild(project, &f, 0)));
    const tRENDERED rgb = Render(6);
    ASSERT_EQ(NK_S_OK, rgb.hr);
    EXPECT_EQ(24, rgb.bits);
    ASSERT_EQ(bgra.pixels.size() / 4 * 3, rgb.pixels.size());
    int wrong = 0;
    for (size_t p = 0; p < bgra.pixels.size() / 4; ++p)
        if (memcmp(&bgra.pixels[p * 4], &rgb.pixels[p * 3], 3) != 0 && wrong++ < 3)
            ADD_FAILURE() << "pixel " << p;
    EXPECT_EQ(0, wrong);
}

} // namespace

namespace {

// Counts interior pixels of got that differ from the source frame k sampled where map says (a
// sample on a pixel boundary may take either neighbour).
template <class F>
int TurnedMismatches(const std::vector<uint8_t>& got, uint32_t k, F&& map)
{
    const std::vector<float> src = SourceFrame(k);
    int wrong = 0, checked = 0;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            double sx, sy;
            if (!map(x + 0.5, y + 0.5, &sx, &sy) || sx < 1 || sy < 1 || sx >= kW - 1 || sy >= kH - 1)
                continue;
            ++checked;
            bool match = false;
            for (double ex : {-0.01, 0.01})
                for (double ey : {-0.01, 0.01}) {
                    const int32_t ix = static_cast<int32_t>(std::floor(sx + ex)), iy = static_cast<int32_t>(std::floor(sy + ey));
                    bool same = true;
                    for (int c = 0; c < 3; ++c)
                        same = same && std::fabs(src[(static_cast<size_t>(iy) * kW + ix) * 4 + c] -
                                                 got[(static_cast<size_t>(y) * kW + x) * 4 + c]) <= 1.01f;
                    match = match || same;
                }
            if (!match && wrong++ < 3)
                ADD_FAILURE() << "x " << x << " y " << y << " from " << sx << ", " << sy;
        }
    EXPECT_GT(checked, 500);
    return wrong;
}

TEST_F(VideoEnginePathsTest, ATurnedTrackBoxAndATurnedPanCropBoxAreDrawnTurned)
{
    Configure(25.0);
    tMEDIA* clip = Clip(L"turn.avi", 25, 1, 20);
    tTRACK* track = AddTrack(TRACKTYPE_VIDEO);
    tEVENT* e = Place(track, clip, 0, 20);
    // A quarter turn of the track's half-size box about the frame's centre.
    tTRACKMOTION* motion = &track->block.video.motion;
    tBOUNDINGEDITBOX box;
    TrackMotion_GetBoxAt(&box, motion, 0, TRACKMOTION_POSITION, 0, 0, 0);
    box.size.x *= 0.5;
    box.size.y *= 0.5;
    box.rotation.z = 3.14159265358979323846 / 2;
    TrackMotion_SetBoxAt(motion, TRACKMOTION_POSITION, 0, &box, 0);
    const std::vector<uint8_t> turned = Render(2).pixels;
    ASSERT_EQ(size_t(kW) * kH * 4, turned.size());
    // Turned a quarter anticlockwise on screen (y is up in the box): the picture's right edge is
    // on top; at half size an output step is two source pixels.
    EXPECT_EQ(0, TurnedMismatches(turned, 2, [](double x, double y, double* sx, double* sy) {
                  const double dx = x - kW / 2.0, dy = y - kH / 2.0;
                  *sx = kW / 2.0 - 2 * dy;
                  *sy = kH / 2.0 + 2 * dx;
                  return *sx >= 0 && *sx < kW && *sy >= 0 && *sy < kH;
              }));
    // Outside the turned box the background shows.
    EXPECT_EQ(128, turned[(static_cast<size_t>(2) * kW + 2) * 4]);

    // A pan/crop key turned a quarter about the source's centre, half size: the output shows that
    // part of the source turned upright.
    TrackMotion_Clear(motion);
    ASSERT_EQ(NK_S_OK, TrackMotion_Init(motion, track, double(kW) / kH, 0, 0));
    tPANCROP* r = Event_GetPanCrop(e, 1);
    tPANCROPKEY k;
    PanCropKey_Init(&k, kW, kH, 0);
    k.dWidth = kH / 2.0;   // a square box keeps the test free of the source's aspect
    k.dHeight = kH / 2.0;
    PanCropKey_Rotate(&k, 3.14159265358979323846 / 2);
    const tPANCROPSETKEY q = {PANCROPLIST_POSITION, 0, &k, nullptr};
    ASSERT_EQ(NK_S_OK, PanCrop_SetKey(&q, r));
    double corners[4][2];
    PanCropKey_GetCorners(&k, corners);
    const std::vector<uint8_t> cropped = Render(3).pixels;
    // The event keeps its aspect: the square box fills a square in the middle of the output.
    const double left = (kW - kH) / 2.0;
    EXPECT_EQ(0, TurnedMismatches(cropped, 3, [&](double x, double y, double* sx, double* sy) {
                  if (x < left + 1 || x > left + kH - 1 || y < 1 || y > kH - 1)
                      return false;
                  const double u = (x - left) / kH, v = y / kH;
                  *sx = corners[0][0] + u * (corners[1][0] - corners[0][0]) + v * (corners[3][0] - corners[0][0]);
                  *sy = corners[0][1] + u * (corners[1][1] - corners[0][1]) + v * (corners[3][1] - corners[0][1]);
                  return true;
              }));
}

} // namespace

namespace {

// A prerendered file stands in for the frames of its range (read at the frame's offset into it)
// while every video track contributes there what it did when the file was made: an edit outside
// the range keeps it, an edit inside puts it aside, undoing the edit brings it back, a new video
// track puts it aside, a file changed on disk is dropped and kept, a deleted range takes the file.
TEST_F(VideoEnginePathsTest, APrerenderedFileStandsInForItsRangeUntilAnEditThere)
{
    UsePrerenderHooks();
    Configure(25.0);
    tMEDIA* clip = Clip(L"clip.avi", 25, 1, 60);
    tTRACK* track = AddTrack(TRACKTYPE_VIDEO);
    tEVENT* first = Place(track, clip, 0, 20, 10);    // frames 0-19 show 10-29
    tEVENT* later = Place(track, clip, 30, 10, 40);   // frames 30-39 show 40-49
    fixtures::AviSpec spec;
    spec.width = kW;
    spec.height = kH;
    spec.frames = 40;
    const std::wstring path = dir.Path(L"Prerendered.avi");
    fixtures::WriteAvi(path, spec);   // frame k shows k
    tPRERENDERFILE* entry = nullptr;
    ASSERT_EQ(NK_S_OK, PrerenderCache_AddRenderedFile(project, path.c_str(), 0, TimeOf(20, 25.0), 0, &entry));
    ASSERT_NE(nullptr, entry);
    auto show = [&](int64_t n, int allow) { return ShowAllowing(n, allow); };
    struct {
        int64_t frame;
        int allow;
        int64_t want;
    } covered[] = {
        {0, 1, 0}, {5, 1, 5}, {19, 1, 19},   // from the file
        {5, 0, 15},                          // not allowed: the timeline
        {20, 1, -1},                         // past the range: the timeline (nothing there)
        {33, 1, 43},
    };
    for (const auto& c : covered)
        EXPECT_EQ(c.want, show(c.frame, c.allow)) << c.frame << " allowed " << c.allow;
    // Outside the range: still from the file.
    tEVENTFADES f = *later->pFades;
    f.nFadeIn = TimeOf(2, 25.0);
    ASSERT_EQ(NK_S_OK, Event_SetFades(later, &f));
    EXPECT_EQ(0, PrerenderCache_InvalidateTrack(project, track, 0));
    EXPECT_EQ(5, show(5, 1));
    // Inside: the timeline again, the entry set aside.
    const tEVENTFADES before = *first->pFades;
    f = *first->pFades;
    f.nFadeIn = TimeOf(2, 25.0);
    ASSERT_EQ(NK_S_OK, Event_SetFades(first, &f));
    EXPECT_EQ(1, PrerenderCache_InvalidateTrack(project, track, 0));
    EXPECT_EQ(0, Project_GetPrerenderList(project)->nCount);
    EXPECT_EQ(25, show(15, 1));
    // Undone: back from the file.
    ASSERT_EQ(NK_S_OK, Event_SetFades(first, &before));
    PrerenderCache_InvalidateTrack(project, nullptr, 1);
    ASSERT_EQ(1, Project_GetPrerenderList(project)->nCount);
    EXPECT_EQ(5, show(5, 1));
    // A new video track: aside again, for every entry.
    tTRACK* more = AddTrack(TRACKTYPE_VIDEO);
    ASSERT_NE(nullptr, more);
    EXPECT_EQ(1, PrerenderCache_InvalidateTrack(project, more, 0));
    EXPECT_EQ(15, show(5, 1));
    ASSERT_TRUE(NK_SUCCEEDED(Track_Remove(project, more, 1)));
    PrerenderCache_InvalidateTrack(project, nullptr, 1);
    EXPECT_EQ(5, show(5, 1));
    // The file changed on disk: dropped, and left alone.
    HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    FILETIME older = {};
    SYSTEMTIME st = {2001, 2, 0, 3, 4, 5, 6, 0};
    SystemTimeToFileTime(&st, &older);
    SetFileTime(h, nullptr, nullptr, &older);
    CloseHandle(h);
    PrerenderCache_InvalidateTrack(project, nullptr, 1);
    EXPECT_EQ(0, Project_GetPrerenderList(project)->nCount);
    EXPECT_EQ(15, show(5, 1));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path.c_str()));
    // Registered again and its range deleted: the file goes with it.
    ASSERT_EQ(NK_S_OK, PrerenderCache_AddRenderedFile(project, path.c_str(), 0, TimeOf(20, 25.0), 0, &entry));
    EXPECT_EQ(5, show(5, 1));
    ASSERT_EQ(NK_S_OK, PrerenderCache_DeleteRange(project, TimeOf(10, 25.0), TimeOf(2, 25.0)));
    EXPECT_EQ(0, Project_GetPrerenderList(project)->nCount);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path.c_str()));
    EXPECT_EQ(15, show(5, 1));
}

} // namespace

namespace {

// The built-in blend compositor: a custom compositor chain lets its amount of the track through
// (over the level); named as a compositor plug-in it lets the whole track through.
TEST_F(VideoEnginePathsTest, TheBlendCompositorLetsItsAmountOfTheTrackThrough)
{
    Configure(25.0);
    tMEDIA* clip = Clip(L"clip.avi", 25, 1, 40);
    tTRACK* top = AddTrack(TRACKTYPE_VIDEO);
    tTRACK* bottom = AddTrack(TRACKTYPE_VIDEO);
    Place(top, clip, 0, 20, 3);
    Place(bottom, clip, 0, 20, 30);
    tVIDEOTRACKBLOCK& vb = top->block.video;
    tNKVIDEOFILTERCACHE* c = VideoFx_InsertPlugIn(VideoFx_ChainSlot(VFXCHAIN_COMPOSITOR, top), CLSID_NkBlendCompositor,
                                                  -1, -1);
    ASSERT_NE(nullptr, c);
    VideoFx_SetHostContext(c, top, VFXCHAIN_COMPOSITOR);
    c->nCurrentKeyTime = 0;
    const std::vector<float> t = SourceFrame(7), b = SourceFrame(34);
    struct {
        int32_t mode;
        float amount, level;
        float want;   // the share of the top track
    } cases[] = {
        {COMPOSITE_CUSTOM, 0.5f, 1.0f, 0.5f},
        {COMPOSITE_CUSTOM, 0.25f, 0.5f, 0.125f},
        {COMPOSITE_CUSTOM, 1.0f, 1.0f, 1.0f},
        {-1, 0.5f, 1.0f, 1.0f},   // the plug-in by its class: no chain, all of it
    };
    for (const auto& k : cases) {
        vb.composite.nMode = k.mode;
        vb.composite.clsidCompositor = CLSID_NkBlendCompositor;
        vb.composite.fLevel = k.level;
        ASSERT_TRUE(SUCCEEDED(reinterpret_cast<INkVideoPlugIn*>(c->pPlugin)->SetParamValue(0, k.amount)));
        ++c->nChangeCount;
        const tRENDERED r = Render(4);
        ASSERT_EQ(NK_S_OK, r.hr);
        EXPECT_EQ(0, Mismatches(r.pixels, Mix(t, k.want, b, 1.0f - k.want))) << k.mode << " " << k.amount;
    }
}

} // namespace

namespace {

// Entries a project file names (as the reader leaves them: not ours yet) are taken on after the
// open when their files are unchanged, and forgotten, files kept, when not; they then stand in
// for their range and are sorted with the others.
TEST_F(VideoEnginePathsTest, PrerenderedFilesNamedByAProjectFileAreTakenOnWhenUnchanged)
{
    UsePrerenderHooks();
    Configure(25.0);
    tMEDIA* clip = Clip(L"clip.avi", 25, 1, 60);
    tTRACK* track = AddTrack(TRACKTYPE_VIDEO);
    Place(track, clip, 0, 40, 10);   // frames 0-39 show 10-49
    fixtures::AviSpec spec;
    spec.width = kW;
    spec.height = kH;
    spec.frames = 40;
    const std::wstring kept = dir.Path(L"Kept.avi"), changed = dir.Path(L"Changed.avi");
    fixtures::WriteAvi(kept, spec);
    fixtures::WriteAvi(changed, spec);
    tNKLIST* list = Project_GetPrerenderList(project);
    ASSERT_NE(nullptr, list);
    struct {
        const std::wstring* path;
        int64_t start, length;
        uint32_t stamp;
    } stored[] = {
        {&changed, TimeOf(0, 25.0), TimeOf(10, 25.0), PrerenderCache_FileStamp(changed.c_str()) ^ 0x1F},
        {&kept, TimeOf(20, 25.0), TimeOf(10, 25.0), PrerenderCache_FileStamp(kept.c_str())},
    };
    for (const auto& k : stored) {
        void* block = nullptr;
        ASSERT_EQ(NK_S_OK, NkList_AllocItem(list, sizeof(tPRERENDERFILE), &block));
        ASSERT_EQ(NK_S_OK, NkList_InsertList(list, -1, nullptr, -1));
        auto* e = static_cast<tPRERENDERFILE*>(block);
        e->nKind = OBJKIND_PRERENDERFILE;
        e->nStart = k.start;
        e->nLength = k.length;
        e->dwStamp = k.stamp;
        wcsncpy(e->szPath, k.path->c_str(), PROJECT_PATH_MAX - 1);
    }
    auto show = [&](int64_t n) { return ShowAllowing(n, 1); };
    EXPECT_EQ(35, show(25)) << "not taken on yet: the timeline";
    ASSERT_EQ(NK_S_OK, PrerenderCache_AttachLoaded(project));
    ASSERT_EQ(1, list->nCount);
    EXPECT_EQ(5, show(25)) << "the kept file, at its offset";
    EXPECT_EQ(15, show(5)) << "the changed file was forgotten";
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(changed.c_str()));
}

} // namespace

namespace {

// A 3D track is its picture seen in perspective, placed by its whole box: untouched it is the 2D
// picture; turned about the vertical axis it narrows and its nearer edge stands taller.
TEST_F(VideoEnginePathsTest, AThreeDTrackIsSeenInPerspective)
{
    Configure(25.0);
    tMEDIA* clip = Clip(L"clip.avi", 25, 1, 20);
    tTRACK* track = AddTrack(TRACKTYPE_VIDEO);
    Place(track, clip, 0, 20);
    const std::vector<uint8_t> flat = Render(3).pixels;
    ASSERT_EQ(size_t(kW) * kH * 4, flat.size());
    tVIDEOTRACKBLOCK& vb = track->block.video;
    vb.composite.nMode = 12;
    EXPECT_EQ(flat, Render(3).pixels) << "an untouched box: the same picture";
    // The empty frame, to tell the picture from what lies around it.
    vb.composite.fLevel = 0.0f;
    const std::vector<uint8_t> empty = Render(3).pixels;
    vb.composite.fLevel = 1.0f;
    tBOUNDINGEDITBOX box;
    TrackMotion_GetBoxAt(&box, &vb.motion, 0, TRACKMOTION_POSITION, 0, 0, 0.0);
    box.size.x *= 0.6;
    box.size.y *= 0.6;
    box.rotation.y = 0.7;
    TrackMotion_SetBoxAt(&vb.motion, TRACKMOTION_POSITION, 0, &box, 0);
    const std::vector<uint8_t> turned = Render(3).pixels;
    int first = -1, last = -1;
    std::vector<int> heights(kW, 0);
    for (int32_t x = 0; x < kW; ++x)
        for (int32_t y = 0; y < kH; ++y) {
            const size_t i = (static_cast<size_t>(y) * kW + x) * 4;
            if (memcmp(&turned[i], &empty[i], 3) != 0) {
                ++heights[x];
                if (first < 0)
                    first = x;
                last = x;
            }
        }
    ASSERT_GE(first, 0);
    const int width = last - first + 1;
    EXPECT_LT(width, static_cast<int>(kW * 0.6) - 4) << "narrower than the picture facing the camera";
    EXPECT_GT(width, kW / 5);
    const int left = heights[first + 2], right = heights[last - 2];
    EXPECT_GT(std::abs(left - right), 3) << left << " vs " << right;
}

} // namespace


namespace {

class ThreeDGroupTest : public VideoEnginePathsTest {
protected:
    // A still of one colour (0xAARRGGBB) for ten frames on the track.
    void Solid(tTRACK* track, const wchar_t* name, uint32_t argb)
    {
        fixtures::Frame f;
        f.width = kW;
        f.height = kH;
        f.pixels.assign(static_cast<size_t>(kW) * kH, argb);
        const std::wstring path = dir.Path(name);
        fixtures::WritePng(path, f);
        tMEDIA* media = nullptr;
        ASSERT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project->mediaPool, path.c_str(), &media, 0, nullptr));
        Place(track, media, 0, 10);
    }
    static void Box(tTRACK* track, int parent, double size, double turnY, double x)
    {
        tTRACKMOTION& m = parent ? track->block.video.parentMotion : track->block.video.motion;
        tBOUNDINGEDITBOX box;
        TrackMotion_GetBoxAt(&box, &m, parent, TRACKMOTION_POSITION, 0, 0, 0.0);
        box.size.x *= size;
        box.size.y *= size;
        box.rotation.y = turnY;
        box.centre.x = x;
        TrackMotion_SetBoxAt(&m, TRACKMOTION_POSITION, 0, &box, 0);
    }
    static const uint8_t* At(const std::vector<uint8_t>& px, int32_t x, int32_t y)
    {
        return &px[(static_cast<size_t>(y) * kW + x) * 4];
    }
    static bool Red(const uint8_t* p) { return p[2] > 200 && p[0] < 60; }
    static bool Blue(const uint8_t* p) { return p[0] > 200 && p[2] < 60; }
    // The mean column of the red pixels, -1 without any.
    static double RedColumn(const std::vector<uint8_t>& px)
    {
        double sum = 0;
        int n = 0;
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                if (Red(At(px, x, y))) {
                    sum += x;
                    ++n;
                }
        return n ? sum / n : -1;
    }
};

// Two 3D tracks turned opposite ways about the vertical axis cross along the middle: on each side
// the nearer one shows, whatever their order in the track list.
TEST_F(ThreeDGroupTest, IntersectingPlanesShowTheNearerOneOnEachSide)
{
    Configure(25.0);
    tTRACK* a = AddTrack(TRACKTYPE_VIDEO);
    tTRACK* b = AddTrack(TRACKTYPE_VIDEO);
    Solid(a, L"red.png", 0xFFFF0000);
    Solid(b, L"blue.png", 0xFF0000FF);
    a->block.video.composite.nMode = 12;
    b->block.video.composite.nMode = 12;
    Project_UpdateCompositeNesting(project);
    const int32_t left = kW / 2 - 14, right = kW / 2 + 14, y = kH / 2;
    struct {
        double turnA, turnB;
        bool redOnRight;
    } cases[] = {
        // Turned by +0.6 a plane's right side comes towards the camera.
        {0.6, -0.6, true},
        {-0.6, 0.6, false},
    };
    for (const auto& c : cases) {
        Box(a, 0, 0.8, c.turnA, 0);
        Box(b, 0, 0.8, c.turnB, 0);
        const tRENDERED r = Render(3);
        ASSERT_EQ(NK_S_OK, r.hr);
        EXPECT_EQ(c.redOnRight, Red(At(r.pixels, right, y))) << c.turnA;
        EXPECT_EQ(c.redOnRight, Blue(At(r.pixels, left, y))) << c.turnA;
        EXPECT_EQ(!c.redOnRight, Blue(At(r.pixels, right, y))) << c.turnA;
        EXPECT_EQ(!c.redOnRight, Red(At(r.pixels, left, y))) << c.turnA;
    }
}

// A compositing parent in 3D is the group's camera: its parent box moves its children in the scene
// as moving each child by as much would.
TEST_F(ThreeDGroupTest, AGroupBoxMovesItsChildren)
{
    Configure(25.0);
    tTRACK* parent = AddTrack(TRACKTYPE_VIDEO);
    tTRACK* child = AddTrack(TRACKTYPE_VIDEO);
    Solid(parent, L"blue.png", 0xFF0000FF);
    Solid(child, L"red.png", 0xFFFF0000);
    child->nNestingDepth = 1;
    parent->block.video.composite.nMode = 12;
    parent->block.video.parentComposite.nMode = 12;
    child->block.video.composite.nMode = 12;
    Project_UpdateCompositeNesting(project);
    Box(parent, 0, 0.2, 0, -1.2);   // the parent's own picture small, at the left
    Box(child, 0, 0.3, 0, 0);
    const tRENDERED still = Render(3);
    ASSERT_EQ(NK_S_OK, still.hr);
    const double x0 = RedColumn(still.pixels);
    EXPECT_NEAR(kW / 2.0 - 0.5, x0, 1.0);
    EXPECT_TRUE(Blue(At(still.pixels, 22, kH / 2))) << "the parent's own picture";
    Box(parent, 1, 1.0, 0, 0.5);
    const tRENDERED moved = Render(3);
    const double x1 = RedColumn(moved.pixels);
    EXPECT_GT(x1 - x0, 10.0);
    EXPECT_FALSE(Blue(At(moved.pixels, 22, kH / 2))) << "the parent's own picture moved with its group";
    Box(parent, 1, 1.0, 0, 0);
    Box(child, 0, 0.3, 0, 0.5);
    EXPECT_NEAR(x1, RedColumn(Render(3).pixels), 0.5);
}

// A 3D track's level is transparency in the scene; a group wholly outside the view leaves the
// frame below as it was.
TEST_F(ThreeDGroupTest, LevelsAndQuadsOutsideTheView)
{
    Configure(25.0);
    tTRACK* t = AddTrack(TRACKTYPE_VIDEO);
    Solid(t, L"white.png", 0xFFFFFFFF);
    t->block.video.composite.nMode = 12;
    t->block.video.composite.fLevel = 0.0f;
    const std::vector<uint8_t> empty = Render(3).pixels;
    ASSERT_FALSE(empty.empty());
    t->block.video.composite.fLevel = 0.25f;
    const std::vector<uint8_t> quarter = Render(3).pixels;
    const uint8_t* p = At(quarter, kW / 2, kH / 2);
    const double want = 0.25 * 255 + 0.75 * At(empty, kW / 2, kH / 2)[0];
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_NEAR(want, p[ch], 1.5) << ch;
    t->block.video.composite.fLevel = 1.0f;
    Box(t, 0, 1.0, 0, 40.0);
    EXPECT_EQ(empty, Render(3).pixels);
}

} // namespace

namespace {

// The preference to try 32-bit decoding goes into the context before every frame, where the
// readers' requests take it from.
// More readers than fetch threads: every frame is read and held at once, and each is given back on
// the thread that read it (a reader asked again here would otherwise wait for ever).
TEST_F(VideoEngineTest, SourceFramesAreReadSideBySideAndGivenBackWhereTheyWereRead)
{
    Configure(25.0);
    std::vector<INkVideoStream*> readers;
    for (int32_t i = 0; i < 11; ++i) {
        tMEDIA* media = Clip((L"fetch" + std::to_wstring(i) + L".avi").c_str(), 25, 1, 20);
        tMEDIASTREAM* stream = media ? Media_FindStream(media, MEDIASTREAM_VIDEO) : nullptr;
        INkVideoStream* reader = nullptr;
        ASSERT_TRUE(stream && NK_SUCCEEDED(Stream_GetVideoInterface(stream, &reader)) && reader);
        readers.push_back(reader);
    }
    auto stampOf = [](const tSOURCEREAD& r) -> int64_t {
        if (r.hr != S_OK || !r.header)
            return -2;
        const int32_t stride = ((r.header->biWidth * r.header->biBitCount + 31) / 32) * 4;
        const uint8_t* top = static_cast<const uint8_t*>(r.pixels) + static_cast<size_t>(stride) * (r.header->biHeight - 1);
        return fixtures::ReadStamp(top, r.header->biWidth, r.header->biBitCount / 8);
    };
    for (int32_t round = 0; round < 3; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        std::vector<tSOURCEREAD> reads;
        for (size_t i = 0; i < readers.size(); ++i)
            reads.push_back({readers[i], static_cast<int64_t>((i + round) % 20), 0, E_FAIL, nullptr, nullptr, -1});
        SourceFetch_Read(reads.data(), static_cast<int32_t>(reads.size()));
        int32_t elsewhere = 0;
        for (size_t i = 0; i < reads.size(); ++i) {
            EXPECT_EQ(static_cast<int64_t>((i + round) % 20), stampOf(reads[i])) << "reader " << i;
            elsewhere += reads[i].slot >= 0 ? 1 : 0;
        }
        EXPECT_GT(elsewhere, 0) << "some frames were read on the fetch threads";
        SourceFetch_Release(reads.data(), static_cast<int32_t>(reads.size()));
        // Each reader answers this thread again.
        for (INkVideoStream* r : readers) {
            void* pixels = nullptr;
            ASSERT_EQ(S_OK, r->GetFrame(5, &pixels, nullptr, nullptr, nullptr, nullptr, 0, nullptr));
            EXPECT_EQ(S_OK, r->ReleaseFrame(pixels));
        }
    }
    for (INkVideoStream* r : readers)
        r->Release();
}

TEST_F(VideoEngineTest, TheThirtyTwoBitDecodingPreferenceIsCopiedIntoTheContextEveryFrame)
{
    Configure(25.0);
    tMEDIA* clip = Clip(L"clip.avi", 25, 1, 20);
    tTRACK* track = AddTrack(TRACKTYPE_VIDEO);
    Place(track, clip, 0, 20);
    const uint32_t saved = g_Prefs.attempt32BitDecompression;
    for (uint32_t on : {1u, 0u, 1u}) {
        g_Prefs.attempt32BitDecompression = on;
        EXPECT_EQ(3, Show(3));
        tVIDEORENDERCTX* ctx = Project_GetVideoCtx(project, 0);
        ASSERT_NE(nullptr, ctx);
        EXPECT_EQ(on ? 8u : 0u, VideoCtx_ReadOptions(ctx)) << on;
    }
    g_Prefs.attempt32BitDecompression = saved;
}

} // namespace

namespace {

// In a project of float frames a 3D group is drawn over the float frame below it like any other.
TEST_F(ThreeDGroupTest, FloatFramesTakeThreeDGroupsToo)
{
    Configure(25.0);
    tVIDEOFORMATDESC timing;
    VideoFormatDesc_Init(&timing, 25.0, 0, 1.0);
    SIZE size = {kW, kH};
    ASSERT_EQ(NK_S_OK, VideoCtx_SetFormat(project, 0, 32, &timing, &size, 25.0));
    tVIDEORENDERCTX* ctx = VideoCtx_Acquire(project, 0, 0);
    ASSERT_NE(nullptr, ctx);
    tVIDEOCTXFORMAT f = ctx->format;
    VideoCtx_Release(project, ctx, 0, 0);
    f.nPixelType4 = 28;
    ASSERT_TRUE(NK_SUCCEEDED(VideoCtx_Rebuild(project, &f, 0)));
    tTRACK* t = AddTrack(TRACKTYPE_VIDEO);
    Solid(t, L"red.png", 0xFFFF0000);
    t->block.video.composite.fLevel = 0.5f;
    const tRENDERED flat = Render(3);
    ASSERT_EQ(NK_S_OK, flat.hr);
    t->block.video.composite.nMode = 12;
    const tRENDERED scene = Render(3);
    ASSERT_EQ(NK_S_OK, scene.hr);
    ASSERT_EQ(flat.pixels.size(), scene.pixels.size());
    int wrong = 0;
    for (size_t i = 0; i < flat.pixels.size(); ++i)
        if (std::abs(flat.pixels[i] - scene.pixels[i]) > 1 && wrong++ < 3)
            ADD_FAILURE() << "byte " << i << ": " << int(scene.pixels[i]) << ", want " << int(flat.pixels[i]);
    EXPECT_EQ(0, wrong);
    EXPECT_GT(At(scene.pixels, kW / 2, kH / 2)[2], 150) << "half red over grey";
}

} // namespace
