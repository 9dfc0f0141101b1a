// Video plug-ins of another maker in every chain: effects of events, tracks, media and the output,
// transitions between events and compositors between tracks, drawn into the rendered frame; and
// plug-ins that fail, damage their frames or fault, which are reported once and left out.
#include "video_engine_fixture.h"

#include "video_plugin_fixture.h"
#include "audio/engine/engine_host.h"

namespace {

using namespace fixtures::vfx;

class VideoPlugInTest : public VideoEnginePathsTest {
protected:
    void SetUp() override
    {
        VideoEnginePathsTest::SetUp();
        ASSERT_TRUE(UseTestPlugIns());
        NkVideoFx_ForgetFaults();
        DropFaults();
    }
    void TearDown() override
    {
        NkVideoFx_ForgetFaults();
        DropFaults();
        VideoEnginePathsTest::TearDown();
    }
    static void DropFaults()
    {
        tNKVIDEOFXFAULT f;
        while (NkVideoFx_TakeFault(&f) == S_OK) {
        }
    }
    static std::vector<tNKVIDEOFXFAULT> TakeFaults()
    {
        std::vector<tNKVIDEOFXFAULT> out;
        tNKVIDEOFXFAULT f;
        while (NkVideoFx_TakeFault(&f) == S_OK)
            out.push_back(f);
        return out;
    }
    // A plug-in put into a chain with its values.
    tNKVIDEOFILTERCACHE* Insert(int32_t kind, void* owner, const GUID& clsid, float mode, float delay = 0)
    {
        tNKVIDEOFILTERCACHE* c = VideoFx_InsertPlugIn(VideoFx_ChainSlot(kind, owner), clsid, -1, -1);
        EXPECT_NE(nullptr, c);
        if (!c)
            return nullptr;
        VideoFx_SetHostContext(c, owner, kind);
        SetValues(c, mode, delay);
        return c;
    }
};

// The head of this thread's chain of handler frames.
void* HandlerChain()
{
    void* head;
    __asm__ volatile("movl %%fs:0, %0" : "=r"(head));
    return head;
}

// The inverse of a source frame's colours (its alpha kept).
std::vector<float> Inverted(const std::vector<float>& f)
{
    std::vector<float> out(f);
    for (size_t i = 0; i < out.size(); ++i)
        if (i % 4 != 3)
            out[i] = 255.0f - out[i];
    return out;
}

std::vector<float> Swapped(const std::vector<float>& f)
{
    std::vector<float> out(f);
    for (size_t i = 0; i + 3 < out.size(); i += 4)
        std::swap(out[i], out[i + 2]);
    return out;
}

TEST_F(VideoPlugInTest, AnEffectOfAnotherMakerIsDrawnInEveryChain)
{
    Configure(25.0);
    tMEDIA* clip = Clip(L"clip.avi", 25, 1, 40);
    tTRACK* track = AddTrack(TRACKTYPE_VIDEO);
    tEVENT* e = Place(track, clip, 0, 20, 5);
    ASSERT_NE(nullptr, e);
    ASSERT_EQ(0, Mismatches(Render(3).pixels, SourceFrame(8)));
    struct {
        const char* chain;
        int32_t kind;
        void* owner;
        const GUID* clsid;
        std::vector<float> (*want)(const std::vector<float>&);
    } cases[] = {
        {"event", VFXCHAIN_EVENT, e, &CLSID_TestInvert, Inverted},
        {"track", VFXCHAIN_TRACK, track, &CLSID_TestInvert, Inverted},
        {"media", VFXCHAIN_MEDIA, clip, &CLSID_TestSwap, Swapped},
        {"output", VFXCHAIN_OUTPUT, project, &CLSID_TestSwap, Swapped},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.chain);
        tNKLIST** slot = VideoFx_ChainSlot(k.kind, k.owner);
        ASSERT_NE(nullptr, slot);
        ASSERT_NE(nullptr, Insert(k.kind, k.owner, *k.clsid, MODE_GOOD));
        const tRENDERED r = Render(3);
        ASSERT_EQ(NK_S_OK, r.hr);
        EXPECT_EQ(0, Mismatches(r.pixels, k.want(SourceFrame(8))));
        NkVideoPlugin_DestroyCacheList(*slot);
        *slot = nullptr;
    }
    EXPECT_TRUE(TakeFaults().empty());
}

// Two effects of a chain run in order; one that fails ends the chain with what the effects before
// it drew, and is reported once for the whole run however many frames it is asked for.
TEST_F(VideoPlugInTest, AFailingEffectEndsItsChainAndIsReportedOncePerRun)
{
    Configure(25.0);
    tMEDIA* clip = Clip(L"clip.avi", 25, 1, 40);
    tTRACK* track = AddTrack(TRACKTYPE_VIDEO);
    Place(track, clip, 0, 20, 5);
    Insert(VFXCHAIN_TRACK, track, CLSID_TestInvert, MODE_GOOD);
    tNKVIDEOFILTERCACHE* failing = Insert(VFXCHAIN_TRACK, track, CLSID_TestSwap, MODE_FAIL);
    Insert(VFXCHAIN_TRACK, track, CLSID_TestInvert, MODE_GOOD);
    const int32_t before = CallCount();
    project->pChangeWord->store(0);
    for (int64_t n = 0; n < 8; ++n) {
        const tRENDERED r = Render(n);
        ASSERT_EQ(NK_S_OK, r.hr);
        EXPECT_EQ(0, Mismatches(r.pixels, Inverted(SourceFrame(static_cast<uint32_t>(n + 5))))) << n;
    }
    EXPECT_TRUE(project->pChangeWord->load() & PRJCHG_ENGINE) << "a change broadcast will report it";
    // Eight times the first effect, once the failing one, never the third.
    EXPECT_EQ(9, CallCount() - before);
    std::vector<tNKVIDEOFXFAULT> faults = TakeFaults();
    ASSERT_EQ(1u, faults.size());
    EXPECT_EQ(NKVFXFAULT_FAILED, faults[0].dwKind);
    EXPECT_EQ(static_cast<uint32_t>(E_FAIL), faults[0].dwCode);
    EXPECT_EQ(1, faults[0].nPosition);
    EXPECT_TRUE(IsEqualGUID(CLSID_TestSwap, faults[0].clsid));
    EXPECT_EQ(1, NkVideoFx_IsFaulted(failing->pPlugin));
    // A new run asks it again, and a plug-in put right draws the whole chain.
    NkVideoFx_ForgetFaults();
    SetValues(failing, MODE_GOOD);
    EXPECT_EQ(0, Mismatches(Render(2).pixels, Swapped(SourceFrame(7))));
    EXPECT_TRUE(TakeFaults().empty());
}

struct tBADCASE {
    const char* what;
    float mode;
    uint32_t kind;
    uint32_t code;   // 0: any
};

class BadPlugInTest : public VideoPlugInTest, public ::testing::WithParamInterface<tBADCASE> {};

// A plug-in that returns a frame of another size, faults, raises an exception of its own or writes
// past its frame is contained: the frame is drawn without it, once reported, and the program goes on.
TEST_P(BadPlugInTest, ItsFrameIsDrawnWithoutItAndItIsReportedOnce)
{
    const tBADCASE& k = GetParam();
    Configure(25.0);
    tMEDIA* clip = Clip(L"clip.avi", 25, 1, 40);
    tTRACK* track = AddTrack(TRACKTYPE_VIDEO);
    Place(track, clip, 0, 20, 5);
    Insert(VFXCHAIN_TRACK, track, CLSID_TestInvert, k.mode);
    void* const before = HandlerChain();
    for (int64_t n : {1, 2, 3}) {
        const tRENDERED r = Render(n);
        ASSERT_EQ(NK_S_OK, r.hr);
        EXPECT_EQ(0, Mismatches(r.pixels, SourceFrame(static_cast<uint32_t>(n + 5))));
    }
    const std::vector<tNKVIDEOFXFAULT> faults = TakeFaults();
    ASSERT_EQ(1u, faults.size());
    EXPECT_EQ(k.kind, faults[0].dwKind);
    if (k.code) {
        EXPECT_EQ(k.code, faults[0].dwCode);
    }
    EXPECT_EQ(before, HandlerChain()) << "the thread's handler frames are as they were";
}

INSTANTIATE_TEST_SUITE_P(Modes, BadPlugInTest,
                         ::testing::Values(tBADCASE{"wrong size", MODE_RESIZE, NKVFXFAULT_BADFRAME, 0},
                                           tBADCASE{"null write", MODE_CRASH, NKVFXFAULT_EXCEPTION, 0xC0000005u},
                                           tBADCASE{"own exception", MODE_RAISE, NKVFXFAULT_EXCEPTION, 0xE0001234u},
                                           tBADCASE{"past its frame", MODE_OVERRUN, NKVFXFAULT_EXCEPTION, 0xC0000005u},
                                           tBADCASE{"in its own handler frame", MODE_FRAMEDCRASH, NKVFXFAULT_EXCEPTION,
                                                    0xC0000005u}),
                         [](const ::testing::TestParamInfo<tBADCASE>& info) {
                             std::string name = info.param.what;
                             for (char& c : name)
                                 if (c == ' ')
                                     c = '_';
                             return name;
                         });

// In a float frame a plug-in that gives back colours that are not numbers is refused.
TEST_F(VideoPlugInTest, ColoursThatAreNotNumbersAreRefused)
{
    tVIDEOFORMATDESC timing;
    VideoFormatDesc_Init(&timing, 25.0, 0, 1.0);
    SIZE size = {kW, kH};
    ASSERT_EQ(NK_S_OK, VideoCtx_SetFormat(project, 0, 32, &timing, &size, 25.0));
    m_rate = 25.0;
    tMEDIA* clip = Clip(L"clip.avi", 25, 1, 40);
    tTRACK* track = AddTrack(TRACKTYPE_VIDEO);
    Place(track, clip, 0, 20, 5);
    const tRENDERED plain = Render(2);
    ASSERT_EQ(NK_S_OK, plain.hr);
    ASSERT_EQ(128, plain.bits);
    tNKVIDEOFILTERCACHE* c = Insert(VFXCHAIN_TRACK, track, CLSID_TestInvert, MODE_NAN);
    const tRENDERED r = Render(2);
    ASSERT_EQ(NK_S_OK, r.hr);
    EXPECT_EQ(plain.pixels, r.pixels);
    const std::vector<tNKVIDEOFXFAULT> faults = TakeFaults();
    ASSERT_EQ(1u, faults.size());
    EXPECT_EQ(NKVFXFAULT_NONFINITE, faults[0].dwKind);
    // Drawn well, the float frame is inverted in premultiplied terms.
    NkVideoFx_ForgetFaults();
    SetValues(c, MODE_GOOD);
    const tRENDERED good = Render(2);
    ASSERT_EQ(plain.pixels.size(), good.pixels.size());
    const auto* p = reinterpret_cast<const float*>(plain.pixels.data());
    const auto* g = reinterpret_cast<const float*>(good.pixels.data());
    int wrong = 0;
    for (size_t i = 0; i < plain.pixels.size() / 4; ++i) {
        const float want = i % 4 == 3 ? p[i] : p[i - i % 4 + 3] - p[i];
        if (std::fabs(want - g[i]) > 1e-5f && wrong++ < 3)
            ADD_FAILURE() << "float " << i << ": " << g[i] << ", want " << want;
    }
    EXPECT_EQ(0, wrong);
}

// A transition plug-in joins two overlapping events by its progress; a single event's fade-in
// runs it against transparency.
TEST_F(VideoPlugInTest, ATransitionPlugInJoinsTheLayersByItsProgress)
{
    Configure(25.0);
    tMEDIA* clip = Clip(L"clip.avi", 25, 1, 100);
    tTRACK* track = AddTrack(TRACKTYPE_VIDEO);
    tEVENT* left = AddEventWithTake(track, clip, 0, TimeOf(40, 25), 0);
    tEVENT* right = AddEventWithTake(track, clip, TimeOf(20, 25), TimeOf(40, 25), TimeOf(50, 25));
    ASSERT_TRUE(left && right);
    Event_EditFades(left)->nFadeOut = Event_EditFades(right)->nFadeIn = TimeOf(20, 25);
    ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 1));
    Insert(VFXCHAIN_FADEIN, right, CLSID_TestWipe, MODE_GOOD);
    ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 1));
    auto wipe = [](const std::vector<float>& first, const std::vector<float>& second, float p) {
        std::vector<float> out(first);
        const int32_t edge = static_cast<int32_t>(p * kW);
        for (size_t i = 0; i < out.size(); ++i)
            if (static_cast<int32_t>(i / 4 % kW) < edge)
                out[i] = second[i];
        return out;
    };
    for (int k : {5, 10, 15}) {
        const float p = k / 20.0f;
        SCOPED_TRACE(testing::Message() << "wipe at " << p);
        const tRENDERED r = Render(20 + k);
        ASSERT_EQ(NK_S_OK, r.hr);
        EXPECT_EQ(0, Mismatches(r.pixels, wipe(SourceFrame(20 + k), SourceFrame(50 + k), p)));
    }
    // The left event alone, fading in over the grey background by the wipe.
    tTRACK* other = AddTrack(TRACKTYPE_VIDEO);
    track->dwFlags |= TRKF_EFFECTIVEMUTE;
    tEVENT* single = AddEventWithTake(other, clip, 0, TimeOf(40, 25), 0);
    ASSERT_NE(nullptr, single);
    Event_EditFades(single)->nFadeIn = TimeOf(20, 25);
    ASSERT_EQ(NK_S_OK, Track_BuildSegments(other, 1));
    Insert(VFXCHAIN_FADEIN, single, CLSID_TestWipe, MODE_GOOD);
    ASSERT_EQ(NK_S_OK, Track_BuildSegments(other, 1));
    const std::vector<float> grey(static_cast<size_t>(kW) * kH * 4, 127.5f);
    std::vector<float> want = wipe(grey, SourceFrame(10), 0.5f);
    for (size_t i = 3; i < want.size(); i += 4)
        want[i] = 255.0f;
    EXPECT_EQ(0, Mismatches(Render(10).pixels, want));
    EXPECT_TRUE(TakeFaults().empty());
}

// A compositor plug-in joins a track with what is below it, from a custom compositor chain or
// named by its class; one that fails leaves the track laid as Source Alpha.
TEST_F(VideoPlugInTest, ACompositorPlugInJoinsTheTrackWithWhatIsBelow)
{
    Configure(25.0);
    tMEDIA* clip = Clip(L"clip.avi", 25, 1, 40);
    tTRACK* top = AddTrack(TRACKTYPE_VIDEO);
    tTRACK* bottom = AddTrack(TRACKTYPE_VIDEO);
    Place(top, clip, 0, 20, 3);
    Place(bottom, clip, 0, 20, 30);
    tNKVIDEOFILTERCACHE* c = Insert(VFXCHAIN_COMPOSITOR, top, CLSID_TestDifference, MODE_GOOD);
    ASSERT_NE(nullptr, c);
    const std::vector<float> t = SourceFrame(7), b = SourceFrame(34);
    std::vector<float> difference(t.size());
    for (size_t i = 0; i < t.size(); ++i)
        difference[i] = i % 4 == 3 ? 255.0f : std::fabs(t[i] - b[i]);
    tVIDEOTRACKBLOCK& vb = top->block.video;
    struct {
        const char* what;
        int32_t mode;
        float plugInMode;
        const std::vector<float>* want;
    } cases[] = {
        {"custom chain", COMPOSITE_CUSTOM, MODE_GOOD, &difference},
        {"by its class", COMPOSITE_PLUGIN, MODE_GOOD, &difference},
        {"failing", COMPOSITE_CUSTOM, MODE_FAIL, &t},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        vb.composite.nMode = k.mode;
        vb.composite.clsidCompositor = CLSID_TestDifference;
        SetValues(c, k.plugInMode);
        const tRENDERED r = Render(4);
        ASSERT_EQ(NK_S_OK, r.hr);
        EXPECT_EQ(0, Mismatches(r.pixels, *k.want));
    }
    EXPECT_EQ(1u, TakeFaults().size());
}

} // namespace
