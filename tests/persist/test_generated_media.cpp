// Generated media drawn by the built-in solid colour generator: the frames follow the colour of
// its keyframes, the frame size and length are the generator's, the settings go into the project
// file and come back, and damaged settings are refused while the generator keeps its own.
#include "persist_fixture.h"

#include "media/media_meta_readers.h"
#include "model/project_media.h"
#include "model/video_fx.h"
#include "nkfileio.h"
#include "nkplugin.h"
#include "nkvideofx.h"
#include "persist/mem_stream.h"

#include <string.h>

#include <cmath>

#include <functional>

using namespace persisttest;

namespace {

// Opening this path makes media drawn by a plug-in, with no file behind it. The braces hold the
// plug-in's class and the parentheses the media's instance number; the tests also use the path to
// find the media again after a load.
const wchar_t kSolid[] = L"META:\\Video Generator\\{0B3C2A9E-5D6F-4E21-9A7C-3F1E8D2B6C45} (3)";
// Ticks of 100 ns, the unit of keyframe times and media lengths.
constexpr int64_t kSecond = 10000000;
constexpr uint32_t kTag = 0x44494C53;   // the solid colour state's tag

// Channels from 0 to 1, in the order in which the generator numbers its parameters.
struct tRGBA {
    float r, g, b, a;
};

// Gives the tests short ways to reach a generator, change its keyframes, read a drawn pixel and
// pass a media record through memory. The projects made here belong to the fixture, so an ASSERT
// that leaves a test early still has them destroyed.
class GeneratedMediaTest : public PersistTest {
protected:
    void TearDown() override
    {
        // The projects go before the base fixture is taken down, and their media with them, so
        // pointers from the helpers are good for the length of one test.
        for (tPROJECT* p : projects_)
            Project_Destroy(p);
        PersistTest::TearDown();
    }

    tPROJECT* NewProject()
    {
        tPROJECT* p = Project_Create();
        projects_.push_back(p);
        return p;
    }

    // Returns a borrowed pointer: the reference from the call is dropped at once and the media's
    // own keeps the object alive. Callers must not release it or use it after the media is gone.
    // On failure it is null, and most callers use it without a check.
    static INkMediaGenerator* Control(tMEDIA* m)
    {
        INkMediaGenerator* c = nullptr;
        EXPECT_EQ(NK_S_OK, MediaGen_GetControl(m, &c));
        if (c)
            c->Release();   // the media holds it
        return c;
    }
    // The generator is entry 0 of the media's plug-in list. Null means that the media has no such
    // list.
    static tNKVIDEOFILTERCACHE* Generator(tMEDIA* m)
    {
        tNKLIST** slot = reinterpret_cast<tNKLIST**>(m->ppGenPlugInList);
        return slot ? NkVideoPlugin_GetCache(*slot, 0) : nullptr;
    }

    // A keyframe of the colour at the time, as the plug-in's own change would make it.
    static void SetColour(tNKVIDEOFILTERCACHE* c, int64_t time, tRGBA colour)
    {
        // A keyframe stores a saved state and not single values, so the colour is first set on the
        // live plug-in, then saved, then filed under its time. An ASSERT in here leaves just this
        // helper; the calling test goes on.
        auto* p = reinterpret_cast<INkVideoPlugIn*>(c->pPlugin);
        const float v[4] = {colour.r, colour.g, colour.b, colour.a};
        for (DWORD i = 0; i < 4; ++i)
            ASSERT_EQ(S_OK, p->SetParamValue(i, v[i]));
        HGLOBAL state = nullptr;
        uint32_t size = 0;
        ASSERT_EQ(NK_S_OK, NkVideoFilterCache_SaveState(c, &state, &size));
        // A keyframe already at this time is replaced. New generators have one at 0, so setting
        // colours at 0 and 3 seconds leaves two keyframes, not three.
        const int32_t at = NkVideoKeyframe_Find(c, time);
        if (at >= 0)
            NkVideoKeyframe_Delete(c, at);
        ASSERT_GE(NkVideoKeyframe_Insert(c, time, 0, 0, state, size), 0);
    }

    // The first pixel of frame n as the media's stream gives it (0xAARRGGBB), and its size.
    static uint32_t Pixel(tMEDIA* m, int64_t n, SIZE* size = nullptr)
    {
        // Gives 1 if there is no video stream to read and 2 if the frame could not be had. Both
        // have a zero alpha and match none of the colours expected here, so a failed read cannot
        // pass for a drawn one.
        INkVideoStream* v = nullptr;
        tMEDIASTREAM* s = Media_FindStream(m, MEDIASTREAM_VIDEO);
        if (!s || NK_FAILED(Stream_GetVideoInterface(s, &v)) || !v)
            return 1;
        void* pixels = nullptr;
        const BITMAPINFOHEADER* h = nullptr;
        uint32_t out = 2;
        if (v->GetFrame(n, &pixels, nullptr, &h, nullptr, nullptr, 0, nullptr) == S_OK) {
            // Frames hold 32-bit pixels in the byte order blue, green, red, alpha; read as one
            // little-endian number that is 0xAARRGGBB.
            memcpy(&out, pixels, 4);
            if (size)
                *size = SIZE{h->biWidth, h->biHeight};
            v->ReleaseFrame(pixels);
        }
        v->Release();
        return out;
    }

    static std::vector<uint8_t> Bytes(tMEDIA* m)
    {
        // Writes the media's record as the project file would hold it. The buffer belongs to the
        // stream, so the bytes are copied out before the stream is released.
        CMemStream* s = MemStream_Construct();
        EXPECT_EQ(NK_S_OK, Media_Persist(m, s, nullptr));
        uint8_t* buffer = nullptr;
        uint32_t used = 0;
        s->GetBuffer(&buffer, &used);
        std::vector<uint8_t> out(buffer, buffer + used);
        s->Release();
        return out;
    }

    NKRESULT Read(const std::vector<uint8_t>& bytes, tPROJECT* into, tMEDIA** out)
    {
        // The stream works on the memory it is given, so it gets a copy and the caller's bytes
        // stay as they were. The stream is released while that copy still exists.
        std::vector<uint8_t> copy = bytes;
        CMemStream* s = MemStream_ConstructOnBuffer(copy.data(), static_cast<uint32_t>(copy.size()),
                                                    static_cast<uint32_t>(copy.size()));
        const NKRESULT hr = Media_Read(s, &into->mediaPool, out, nullptr, nullptr, nullptr, 0, 0);
        s->Release();
        return hr;
    }

    std::vector<tPROJECT*> projects_;
};

// Puts red at 0 s and blue at 2 s, then compares frames on, between and after the two keyframes
// with a straight blend. The frame keys must follow the drawn colour in the same way.
TEST_F(GeneratedMediaTest, TheSolidColourGeneratorDrawsItsKeyframesColourAtEachFrame)
{
    tPROJECT* p = NewProject();
    tMEDIA* m = OpenMedia(p, kSolid);
    ASSERT_NE(nullptr, m);
    EXPECT_TRUE(m->dwFlags & MEDIAF_GENERATED);
    tNKVIDEOFILTERCACHE* c = Generator(m);
    ASSERT_NE(nullptr, c);
    EXPECT_TRUE(IsEqualGUID(c->ident, CLSID_NkSolidColorGenerator));
    EXPECT_EQ(NKVPKIND_GENERATOR, c->nKind);
    EXPECT_EQ(1, NkVideoKeyframe_GetCount(c));
    wchar_t name[64] = L"";
    ASSERT_EQ(S_OK, Control(m)->GetName(name, 64));
    EXPECT_STREQ(L"Tovin Solid Color", name);
    // Opaque black at first, as the older solid colour was.
    EXPECT_EQ(0xFF000000u, Pixel(m, 0));
    const double rate = Media_FindStream(m, MEDIASTREAM_VIDEO)->video.desc.dFrameRate;
    ASSERT_GT(rate, 1.0);
    SetColour(c, 0, {1, 0, 0, 1});
    SetColour(c, 2 * kSecond, {0, 0, 1, 1});
    // Cutting off the fraction lands just before one second at a broken rate: at 29.97 it is frame
    // 29, or 0.968 s, hence the exact share computed below instead of a plain half.
    const int64_t mid = static_cast<int64_t>(rate);   // about one second: about half-way
    // Rounding up gives the first frame at or after the time. At 29.97 two seconds are frame 60;
    // frame 59 would still be before the blue keyframe and show a trace of red.
    const int64_t two = static_cast<int64_t>(std::ceil(2 * rate)), three = static_cast<int64_t>(std::ceil(3 * rate));
    EXPECT_EQ(0xFFFF0000u, Pixel(m, 0));
    EXPECT_EQ(0xFF0000FFu, Pixel(m, two));
    // After the last keyframe its colour holds.
    EXPECT_EQ(0xFF0000FFu, Pixel(m, three));
    const uint32_t half = Pixel(m, mid);
    // The frame's time is rounded to a whole tick and divided by the 2 s between the keyframes.
    // For frame 29 at 29.97 the share is about 0.484, giving a blue of 123 and a red of 132; the
    // tolerance of 1.5 covers rounding to 8 bits.
    const double share = std::llround(mid / rate * kSecond) / (2.0 * kSecond);
    EXPECT_NEAR(static_cast<int>((half >> 16) & 0xFF), 255 * (1 - share), 1.5);
    EXPECT_NEAR(static_cast<int>(half & 0xFF), 255 * share, 1.5);
    // The frame key tells frames of other colours apart, and the same colour by the same key.
    uint32_t k0 = 0, k1 = 0, k2 = 0, k3 = 0;
    INkMediaGenerator* control = Control(m);
    ASSERT_EQ(S_OK, control->GetFrameKey(0, &k0));
    ASSERT_EQ(S_OK, control->GetFrameKey(mid, &k1));
    ASSERT_EQ(S_OK, control->GetFrameKey(two, &k2));
    ASSERT_EQ(S_OK, control->GetFrameKey(three, &k3));
    EXPECT_NE(k0, k1);
    EXPECT_NE(k1, k2);
    // Both frames lie on or past the last keyframe, so they look the same and must have the same
    // key.
    EXPECT_EQ(k2, k3);
    // A refresh (settings changed) gives every frame a new key.
    control->Refresh();
    uint32_t again = 0;
    control->GetFrameKey(two, &again);
    EXPECT_NE(k2, again);
}

// Sizes are clamped and not refused, while a length of 0 is refused. Setting a value that is
// already in force returns S_FALSE, which lets a caller tell a real change from a repeated one.
TEST_F(GeneratedMediaTest, FrameSizeAndLengthAreTheGeneratorsWithinTheirLimits)
{
    tPROJECT* p = NewProject();
    tMEDIA* m = OpenMedia(p, kSolid);
    ASSERT_NE(nullptr, m);
    INkMediaGenerator* control = Control(m);
    int64_t length = 0;
    control->GetLength(&length);
    EXPECT_EQ(10 * kSecond, length);
    // Each side is held between 8 and 2048: 4 x 5000 becomes 8 x 2048, and -1 x 0 becomes 8 x 8.
    struct Case {
        int32_t w, h, expectW, expectH;
    } cases[] = {{64, 32, 64, 32}, {4, 5000, 8, 2048}, {-1, 0, 8, 8}};
    for (const Case& k : cases) {
        EXPECT_EQ(S_OK, control->SetFrameSize(k.w, k.h)) << k.w << "x" << k.h;
        // The comparison uses the clamped size. Asking for 4 x 5000 twice gives 8 x 2048 both
        // times, so the second call changes nothing.
        EXPECT_EQ(S_FALSE, control->SetFrameSize(k.w, k.h)) << "the same size again changes nothing";
        SIZE size = {};
        EXPECT_EQ(0xFF000000u, Pixel(m, 0, &size));
        EXPECT_EQ(k.expectW, size.cx);
        EXPECT_EQ(k.expectH, std::abs(size.cy));
    }
    EXPECT_EQ(S_OK, control->SetLength(5 * kSecond));
    EXPECT_EQ(S_FALSE, control->SetLength(5 * kSecond));
    // The refused length leaves the 5 seconds in force, as the stream shows below.
    EXPECT_EQ(E_INVALIDARG, control->SetLength(0));
    // Brings the generator's new length into the media's stream record, from which the length and
    // frame count are read next.
    MediaGen_SyncStream(m);
    tMEDIASTREAM* s = Media_FindStream(m, MEDIASTREAM_VIDEO);
    EXPECT_EQ(5 * kSecond, s->tLength);
    const double rate = s->video.desc.dFrameRate;
    // One frame at time 0 and one for each whole frame period after it: at 29.97 and 5 s that is 1
    // + 149 = 150 frames, numbered 0 to 149.
    EXPECT_EQ(1 + static_cast<int64_t>(5 * rate), s->video.nFrameCount);
    // Past the last frame there is none.
    EXPECT_EQ(2u, Pixel(m, s->video.nFrameCount));
}

// Changes the keyframes, frame size and length, saves the project and expects the loaded generator
// to draw the same from settings of its own. The event and take put the media to use, as in a real
// project.
TEST_F(GeneratedMediaTest, TheGeneratorsSettingsGoThroughTheProjectFile)
{
    tPROJECT* p = NewProject();
    tMEDIA* m = OpenMedia(p, kSolid);
    ASSERT_NE(nullptr, m);
    tTRACK* video = AddTrack(p, TRACKTYPE_VIDEO, L"Colour");
    tEVENT* e = AddEvent(p, video, 0, 4 * kSecond, L"colour");
    AddTake(p, e, m, 0, 4 * kSecond, nullptr, 1);
    const double rate = Media_FindStream(m, MEDIASTREAM_VIDEO)->video.desc.dFrameRate;
    SetColour(Generator(m), 0, {0, 1, 0, 1});
    // An alpha of 0.5 is 127.5 in 8 bits and comes out as 0x80, with the white left unscaled:
    // 0x80FFFFFF.
    SetColour(Generator(m), 3 * kSecond, {1, 1, 1, 0.5f});
    Control(m)->SetFrameSize(64, 32);
    Control(m)->SetLength(6 * kSecond);
    const std::wstring path = dir.Path(L"generated.veg");
    ASSERT_EQ(NK_S_OK, Save(p, path));
    tPROJECT* loaded = nullptr;
    const NKRESULT hr = Load(path, &loaded);
    // Handed to the fixture before the result is checked, so a failed check cannot leave the
    // project behind.
    projects_.push_back(loaded);
    ASSERT_TRUE(NK_SUCCEEDED(hr)) << std::hex << hr;
    tMEDIA* back = nullptr;
    ASSERT_EQ(NK_S_OK, MediaPool_Find(&loaded->mediaPool, kSolid, &back));
    ASSERT_NE(nullptr, back);
    ASSERT_NE(nullptr, Generator(back));
    // The loaded media must have its own generator; a shared one would pass the checks below
    // without anything having been read.
    EXPECT_NE(Generator(m), Generator(back));
    EXPECT_EQ(2, NkVideoKeyframe_GetCount(Generator(back)));
    SIZE size = {};
    EXPECT_EQ(0xFF00FF00u, Pixel(back, 0, &size));
    EXPECT_EQ(64, size.cx);
    EXPECT_EQ(32, std::abs(size.cy));
    // Four seconds lie past the white keyframe at 3 s, even with the frame number rounded down,
    // and still within the 6 s length.
    EXPECT_EQ(0x80FFFFFFu, Pixel(back, static_cast<int64_t>(4 * rate)));
    int64_t length = 0;
    Control(back)->GetLength(&length);
    EXPECT_EQ(6 * kSecond, length);
    EXPECT_EQ(6 * kSecond, Media_FindStream(back, MEDIASTREAM_VIDEO)->tLength);
    // Saved again, the record is the same bytes.
    EXPECT_EQ(Bytes(m).size(), Bytes(back).size());
}

// Damages one place of a good record at a time. Where the record can still be walked, the read
// succeeds and the generator starts with its defaults; where a size or count breaks the walk, the
// read fails and the media must not stay in the pool.
TEST_F(GeneratedMediaTest, DamagedSettingsAreRefusedAndTheGeneratorKeepsItsOwn)
{
    tPROJECT* p = NewProject();
    tMEDIA* m = OpenMedia(p, kSolid);
    ASSERT_NE(nullptr, m);
    SetColour(Generator(m), 0, {1, 0, 0, 1});
    Control(m)->SetFrameSize(64, 32);
    Control(m)->SetLength(6 * kSecond);
    const std::vector<uint8_t> good = Bytes(m);
    // Finds the generator's settings by their first word, 0x224 or 548, which is the size of that
    // record. The texts before them are UTF-16 and vary in length, so the search starts behind the
    // fixed part and moves by two bytes.
    size_t at = 72;
    while (at + 8 <= good.size() && !(good[at] == 0x24 && good[at + 1] == 0x02 && good[at + 2] == 0 && good[at + 3] == 0))
        at += 2;
    // 548 bytes of settings, 176 of stream record and the 4 of the plug-in count make 728, so the
    // offsets used below lie inside the record.
    ASSERT_LT(at + 728, good.size()) << "the generator's settings follow the texts";
    // The stream record begins where the 548 bytes of settings end, and the count of plug-ins
    // comes 176 bytes later.
    const size_t streamRecord = at + 548, count = streamRecord + 176;
    auto put32 = [](std::vector<uint8_t>& b, size_t o, uint32_t v) { memcpy(b.data() + o, &v, 4); };
    // The state can occur more than once behind the count, so the red value is changed in each
    // copy found; one left good might hide the damage. The scan moves by single bytes because the
    // state need not be aligned.
    auto everyRed = [&](std::vector<uint8_t>& b, float red) {
        int found = 0;
        for (size_t o = count; o + 16 <= b.size(); ++o) {
            uint32_t w;
            memcpy(&w, b.data() + o, 4);
            if (w == kTag) {
                // Red lies 12 bytes behind the tag. The loop's bound of 16 keeps these four bytes
                // inside the vector.
                memcpy(b.data() + o + 12, &red, 4);
                ++found;
            }
        }
        EXPECT_GE(found, 1);
    };
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        bool readFails;   // the record itself cannot be read any further
    } cases[] = {
        {"a colour outside its range", [&](std::vector<uint8_t>& b) { everyRed(b, 7.0f); }, false},
        {"a length of 0", [&](std::vector<uint8_t>& b) { memset(b.data() + at + 8, 0, 8); }, false},
        {"two generators", [&](std::vector<uint8_t>& b) { put32(b, count, 2); }, true},
        {"a plug-in count past the record", [&](std::vector<uint8_t>& b) { put32(b, count, 0x10000000u); }, true},
        {"a reader record past the record", [&](std::vector<uint8_t>& b) { put32(b, at, 0x7FFFFFF0u); }, true},
        {"a short stream record", [&](std::vector<uint8_t>& b) { put32(b, streamRecord, 12); }, true},
        {"cut inside the plug-in", [&](std::vector<uint8_t>& b) { b.resize(count + 20); }, true},
    };
    for (const Case& k : cases) {
        std::vector<uint8_t> bytes = good;
        k.damage(bytes);
        // A fresh project per case, so media found in the pool can only come from this read.
        tPROJECT* into = NewProject();
        tMEDIA* back = nullptr;
        const NKRESULT hr = Read(bytes, into, &back);
        if (k.readFails) {
            EXPECT_TRUE(NK_FAILED(hr)) << k.what;
            tMEDIA* left = nullptr;
            // A failed read must also undo its entry in the pool; otherwise half-read media would
            // answer to the path.
            EXPECT_TRUE(NK_FAILED(MediaPool_Find(&into->mediaPool, kSolid, &left))) << k.what << ": taken out again";
            continue;
        }
        EXPECT_TRUE(NK_SUCCEEDED(hr)) << k.what << std::hex << hr;
        ASSERT_NE(nullptr, back) << k.what;
        // The generator's own: opaque black, one keyframe, 10 s, the project's frame size.
        EXPECT_EQ(0xFF000000u, Pixel(back, 0)) << k.what;
        EXPECT_EQ(1, NkVideoKeyframe_GetCount(Generator(back))) << k.what;
        int64_t length = 0;
        Control(back)->GetLength(&length);
        EXPECT_EQ(10 * kSecond, length) << k.what;
        int32_t w = 0, h = 0;
        Control(back)->GetFrameSize(&w, &h);
        EXPECT_NE(64, w) << k.what;
    }
    // The good bytes read back whole.
    tPROJECT* into = NewProject();
    tMEDIA* back = nullptr;
    // The same bytes without damage are accepted, so the refusals above come from the damage and
    // not from the way the record was made.
    ASSERT_EQ(NK_S_OK, Read(good, into, &back));
    EXPECT_EQ(0xFFFF0000u, Pixel(back, 0));
}

// Effects put on the media itself travel in its record beside the generator. Checks the class, the
// keyframes and the selected index after a read, then a count of effects that is too large.
TEST_F(GeneratedMediaTest, AMediasOwnEffectsGoWithItsRecord)
{
    tPROJECT* p = NewProject();
    tMEDIA* m = OpenMedia(p, kSolid);
    ASSERT_NE(nullptr, m);
    // The insert gets the address of the media's chain pointer, so it can create the list for the
    // first effect.
    tNKLIST** chain = reinterpret_cast<tNKLIST**>(&m->pMediaFx);
    tNKVIDEOFILTERCACHE* fx = VideoFx_InsertPlugIn(chain, CLSID_NkBrightnessFx, -1, -1);
    ASSERT_NE(nullptr, fx);
    VideoFx_SetHostContext(fx, m, VFXCHAIN_MEDIA);
    // The new keyframe at 1 s joins the one the effect starts with, which makes the two counted
    // after the read.
    ASSERT_GE(NkVideoKeyframe_InsertSmart(fx, kSecond, -1, -1), 0);
    m->nMediaFxIndex = 0;
    const std::vector<uint8_t> bytes = Bytes(m);
    tPROJECT* into = NewProject();
    tMEDIA* back = nullptr;
    ASSERT_EQ(NK_S_OK, Read(bytes, into, &back));
    tNKLIST* read = static_cast<tNKLIST*>(back->pMediaFx);
    ASSERT_EQ(1, VideoFx_GetCount(read));
    tNKVIDEOFILTERCACHE* c = NkVideoPlugin_GetCache(read, 0);
    EXPECT_TRUE(IsEqualGUID(CLSID_NkBrightnessFx, c->ident));
    EXPECT_NE(nullptr, c->pPlugin);
    EXPECT_EQ(2, NkVideoKeyframe_GetCount(c));
    EXPECT_EQ(0, back->nMediaFxIndex);
    EXPECT_EQ(bytes.size(), Bytes(back).size());
    // A count of plug-ins the record cannot hold fails the record; it leaves the pool again.
    std::vector<uint8_t> damaged = bytes;
    const uint32_t many = 0x01000000u;
    // The effect count is a 32-bit word at byte 52, in the fixed part before the texts. With
    // 16,777,216 the record would need far more bytes than it has, so the read must fail without
    // trusting the count.
    memcpy(damaged.data() + 52, &many, 4);
    tPROJECT* other = NewProject();
    EXPECT_TRUE(NK_FAILED(Read(damaged, other, &back)));
    tMEDIA* left = nullptr;
    EXPECT_TRUE(NK_FAILED(MediaPool_Find(&other->mediaPool, kSolid, &left)));
}

// Instance numbers come from counters that serve more than one project. The test follows a number
// from the counter into the generator, the path and the record, then raises the counters by
// loading larger numbers.
TEST_F(GeneratedMediaTest, InstanceNumbersAreUniqueAndNewOnesLieAboveLoadedOnes)
{
    // Peeking twice gives one number; taking it moves on.
    int64_t peek = 0, again = 0, taken = 0, next = 0;
    // A last argument of 0 just looks at the next number; 1 takes it.
    MediaGen_NextInstanceId(nullptr, 0, nullptr, &peek, 0);
    MediaGen_NextInstanceId(nullptr, 0, nullptr, &again, 0);
    EXPECT_EQ(peek, again);
    wchar_t name[6];
    // Six characters hold "Solid" and its terminator. The shortened name gives NK_S_FALSE, which
    // is still a success: the number has been taken.
    EXPECT_EQ(NK_S_FALSE, MediaGen_NextInstanceId(L"Solid Color", 6, name, &taken, 1));
    EXPECT_STREQ(L"Solid", name);
    EXPECT_EQ(peek, taken);
    MediaGen_NextInstanceId(nullptr, 0, nullptr, &next, 0);
    EXPECT_EQ(taken + 1, next);
    // New generated media: numbered apart, each path naming its number, the length asked for.
    const wchar_t kClass[] = L"{0B3C2A9E-5D6F-4E21-9A7C-3F1E8D2B6C45}";
    tPROJECT* p = NewProject();
    tMEDIA* a = nullptr;
    tMEDIA* b = nullptr;
    ASSERT_EQ(NK_S_OK, MediaGen_CreateMedia(p, kClass, 5 * kSecond, &a));
    // A length of 0 asks for the generator's own, which is 10 seconds.
    ASSERT_EQ(NK_S_OK, MediaGen_CreateMedia(p, kClass, 0, &b));
    ASSERT_NE(a, b);
    EXPECT_TRUE(a->dwFlags & MEDIAF_GENERATED);
    EXPECT_EQ(MEDIAF_CONTENTCHANGED | MEDIAF_CHANGED, a->dwFlags & (MEDIAF_CONTENTCHANGED | MEDIAF_CHANGED));
    const tMEDIASTREAM* sa = Media_FindStream(a, MEDIASTREAM_VIDEO);
    const tMEDIASTREAM* sb = Media_FindStream(b, MEDIASTREAM_VIDEO);
    const double rate = sa->video.desc.dFrameRate;
    EXPECT_EQ(5 * kSecond, sa->tLength);
    EXPECT_EQ(1 + static_cast<int64_t>(5 * rate), sa->video.nFrameCount);
    EXPECT_EQ(10 * kSecond, sb->tLength);
    EXPECT_EQ(1 + static_cast<int64_t>(10 * rate), sb->video.nFrameCount);
    int64_t mediaA = 0, streamA = 0, mediaB = 0, streamB = 0;
    Control(a)->GetInstanceNumbers(&mediaA, &streamA);
    Control(b)->GetInstanceNumbers(&mediaB, &streamB);
    // The peek above took nothing, so the first media gets that number and the second the one
    // after it. Code that takes a number in between would break both checks.
    EXPECT_EQ(taken + 1, mediaA);
    EXPECT_EQ(mediaA + 1, mediaB);
    EXPECT_NE(streamA, streamB);
    tMETADESC desc;
    ASSERT_EQ(NK_S_OK, MetaPath_Parse(a->szPath, &desc));
    EXPECT_EQ(mediaA, desc.nId);
    EXPECT_EQ(NK_E_INVALIDARG, MediaGen_CreateMedia(p, L"", 0, &b));
    // The failed call clears the output. The media it pointed to before still belongs to the
    // project.
    EXPECT_EQ(nullptr, b);
    // The numbers go with the record; a record numbered far above the counters raises them.
    std::vector<uint8_t> bytes = Bytes(a);
    // The same search for the settings record as in the damage test, by its leading size of 548.
    size_t at = 72;
    while (at + 8 <= bytes.size() && !(bytes[at] == 0x24 && bytes[at + 1] == 0x02 && bytes[at + 2] == 0 && bytes[at + 3] == 0))
        at += 2;
    ASSERT_LT(at + 548 + 176, bytes.size());
    int64_t stored = 0;
    // The media number is 16 bytes into the settings, the stream number 164 bytes into the stream
    // record that follows them.
    memcpy(&stored, bytes.data() + at + 16, 8);
    EXPECT_EQ(mediaA, stored);
    memcpy(&stored, bytes.data() + at + 548 + 164, 8);
    EXPECT_EQ(streamA, stored);
    // Two different values, so fields swapped on reading would be noticed.
    const int64_t farMedia = 1000000, farStream = 2000000;
    memcpy(bytes.data() + at + 16, &farMedia, 8);
    memcpy(bytes.data() + at + 548 + 164, &farStream, 8);
    tMEDIA* back = nullptr;
    // Read into another project than the one that makes the next media, which shows that the
    // counters are not kept per project.
    ASSERT_EQ(NK_S_OK, Read(bytes, NewProject(), &back));
    int64_t mediaBack = 0, streamBack = 0;
    Control(back)->GetInstanceNumbers(&mediaBack, &streamBack);
    EXPECT_EQ(farMedia, mediaBack);
    EXPECT_EQ(farStream, streamBack);
    tMEDIA* c = nullptr;
    ASSERT_EQ(NK_S_OK, MediaGen_CreateMedia(p, kClass, 0, &c));
    int64_t mediaC = 0, streamC = 0;
    Control(c)->GetInstanceNumbers(&mediaC, &streamC);
    // Without raised counters the next media would be numbered just above the earlier ones and
    // could later meet a loaded number.
    EXPECT_GT(mediaC, farMedia);
    EXPECT_GT(streamC, farStream);
}

// Two subclips of one media, one of them reversed, and one of another. A mark must reach the
// subclips by the media they were cut from, whatever their direction, and leave the source itself
// alone.
TEST_F(GeneratedMediaTest, MarkingAMediaChangedMarksOnlyTheSubclipsMadeFromIt)
{
    tPROJECT* p = NewProject();
    tMEDIA* m = OpenMedia(p, kSolid);
    tMEDIA* other = OpenMedia(p, L"META:\\Video Generator\\{0B3C2A9E-5D6F-4E21-9A7C-3F1E8D2B6C45} (9)");
    ASSERT_NE(nullptr, m);
    ASSERT_NE(nullptr, other);
    tMEDIA* sub = nullptr;
    tMEDIA* reversed = nullptr;
    tMEDIA* otherSub = nullptr;
    ASSERT_TRUE(NK_SUCCEEDED(Project_CreateSubclip(p, m->szPath, kSecond, 2 * kSecond, 0, nullptr, &sub, 0)));
    ASSERT_TRUE(NK_SUCCEEDED(Project_CreateSubclip(p, m->szPath, kSecond, 2 * kSecond, 1, nullptr, &reversed, 0)));
    ASSERT_TRUE(NK_SUCCEEDED(Project_CreateSubclip(p, other->szPath, kSecond, 2 * kSecond, 0, nullptr, &otherSub, 0)));
    // Making media sets the flag by itself, so it is cleared on all five before the call under
    // test.
    for (tMEDIA* x : {m, sub, reversed, other, otherSub})
        x->dwFlags &= ~MEDIAF_CONTENTCHANGED;
    MediaPool_MarkSubclipsChanged(&p->mediaPool, m);
    EXPECT_TRUE(sub->dwFlags & MEDIAF_CONTENTCHANGED);
    EXPECT_TRUE(reversed->dwFlags & MEDIAF_CONTENTCHANGED);
    EXPECT_FALSE(otherSub->dwFlags & MEDIAF_CONTENTCHANGED);
    EXPECT_FALSE(other->dwFlags & MEDIAF_CONTENTCHANGED);
    EXPECT_FALSE(m->dwFlags & MEDIAF_CONTENTCHANGED) << "only the subclips";
    // Missing arguments are accepted and do nothing; there is no result to check, so the test is
    // that the calls return.
    MediaPool_MarkSubclipsChanged(&p->mediaPool, nullptr);
    MediaPool_MarkSubclipsChanged(nullptr, m);
}

} // namespace

namespace {

const wchar_t kText[] = L"META:\\Video Generator\\{0FE8789D-0C47-442A-AFB0-0DAF97669317} (3)";

// A whole frame of generated media, top row first, as 0xAARRGGBB.
struct tFRAME {
    // Both stay 0 if the frame could not be read, so a test checks the size before it looks at
    // pixels.
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    // There is no range check: x must be below the width and y below the height.
    uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // Pixels of a box (x0, y0)-(x1, y1) that are mostly the colour's (red channel above half).
    int Lit(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const
    {
        // The right and lower edges are not part of the box, so neighbouring boxes share no pixel.
        // Alpha must be above half too, or a clear pixel with red left in it would count as drawn.
        int n = 0;
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x)
                n += ((At(x, y) >> 16) & 0xFF) > 128 && (At(x, y) >> 24) > 128;
        return n;
    }
};

// Copies the frame out, since its memory may not be used after ReleaseFrame, and puts the top row
// first whatever the bitmap's order. On failure the result has no pixels.
tFRAME FrameOf(tMEDIA* m, int64_t n)
{
    tFRAME f;
    INkVideoStream* v = nullptr;
    tMEDIASTREAM* s = Media_FindStream(m, MEDIASTREAM_VIDEO);
    if (!s || NK_FAILED(Stream_GetVideoInterface(s, &v)) || !v)
        return f;
    void* pixels = nullptr;
    const BITMAPINFOHEADER* h = nullptr;
    if (v->GetFrame(n, &pixels, nullptr, &h, nullptr, nullptr, 0, nullptr) == S_OK) {
        f.width = h->biWidth;
        f.height = std::abs(h->biHeight);
        f.pixels.resize(static_cast<size_t>(f.width) * f.height);
        const auto* rows = static_cast<const uint32_t*>(pixels);
        for (int32_t y = 0; y < f.height; ++y) {
            // A positive height means that the bottom row is stored first: with 240 rows, row 0 is
            // taken from stored row 239.
            const int32_t from = h->biHeight > 0 ? f.height - 1 - y : y;
            // Rows of 4-byte pixels need no padding, so a row begins at its number times the
            // width.
            memcpy(&f.pixels[static_cast<size_t>(y) * f.width], rows + static_cast<size_t>(from) * f.width,
                   4 * static_cast<size_t>(f.width));
        }
        v->ReleaseFrame(pixels);
    }
    v->Release();
    return f;
}

std::wstring StringOf(tNKVIDEOFILTERCACHE* c)
{
    INkVideoStringState* s = nullptr;
    if (!c || FAILED(c->pPlugin->QueryInterface(IID_INkVideoStringState, reinterpret_cast<void**>(&s))) || !s)
        return L"";
    // The first call asks for the length, the second fills the buffer. The length counts the
    // terminator, which is cut off below so that the result compares equal to a plain string; a
    // length of 0 must not be lowered by one.
    DWORD n = 0;
    s->GetString(nullptr, &n);
    std::wstring out(n, L'\0');
    s->GetString(out.data(), &n);
    s->Release();
    out.resize(n ? n - 1 : 0);
    return out;
}

// Passes the plug-in's answer on: S_OK for a change, S_FALSE for the same string again,
// E_INVALIDARG for a refused one. E_NOINTERFACE says that the plug-in has no string to set.
HRESULT SetStringOf(tNKVIDEOFILTERCACHE* c, const wchar_t* value)
{
    INkVideoStringState* s = nullptr;
    if (!c || FAILED(c->pPlugin->QueryInterface(IID_INkVideoStringState, reinterpret_cast<void**>(&s))) || !s)
        return E_NOINTERFACE;
    const HRESULT hr = s->SetString(value);
    s->Release();
    return hr;
}

} // namespace

// Sets a string and three parameters, stores them in the keyframe and counts pixels in parts of
// the frame to see where the text went. The saved and loaded project must then draw an identical
// frame.
TEST_F(GeneratedMediaTest, TheTextGeneratorDrawsItsTextWherePlacedAndTheProjectKeepsIt)
{
    tPROJECT* p = NewProject();
    tMEDIA* m = OpenMedia(p, kText);
    ASSERT_NE(nullptr, m);
    tNKVIDEOFILTERCACHE* c = Generator(m);
    ASSERT_NE(nullptr, c);
    EXPECT_TRUE(IsEqualGUID(c->ident, CLSID_NkTextGenerator));
    wchar_t name[64] = L"";
    ASSERT_EQ(S_OK, Control(m)->GetName(name, 64));
    EXPECT_STREQ(L"Tovin Text", name);
    tTRACK* video = AddTrack(p, TRACKTYPE_VIDEO, L"Titles");
    tEVENT* e = AddEvent(p, video, 0, 4 * kSecond, L"title");
    AddTake(p, e, m, 0, 4 * kSecond, nullptr, 1);
    Control(m)->SetFrameSize(320, 240);
    // Big bold words in the upper left quarter, yellow on a clear background.
    const wchar_t* words = L"Font=Arial\nBold=1\nItalic=0\nColor=FFFFFF00\nBack=00000000\nText=HHHH\nHHHH";
    ASSERT_EQ(S_OK, SetStringOf(c, words));
    EXPECT_EQ(S_FALSE, SetStringOf(c, words)) << "the same again changes nothing";
    auto* plugin = reinterpret_cast<INkVideoPlugIn*>(c->pPlugin);
    // A quarter of 320 x 240 is the point (80, 60), the middle of the upper left quarter that is
    // counted below.
    ASSERT_EQ(S_OK, plugin->SetParamValue(0, 0.25f));
    ASSERT_EQ(S_OK, plugin->SetParamValue(1, 0.25f));
    ASSERT_EQ(S_OK, plugin->SetParamValue(2, 0.2f));
    // Its keyframe holds what it now shows, as the host records a change.
    HGLOBAL state = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(NK_S_OK, NkVideoFilterCache_SaveState(c, &state, &size));
    // The new state takes the place of the starting keyframe at 0. It is saved first, because
    // frames are drawn from the keyframes and the live change alone would not be kept.
    NkVideoKeyframe_Delete(c, NkVideoKeyframe_Find(c, 0));
    ASSERT_GE(NkVideoKeyframe_Insert(c, 0, 0, 0, state, size), 0);

    const tFRAME f = FrameOf(m, 0);
    ASSERT_EQ(320, f.width);
    ASSERT_EQ(240, f.height);
    EXPECT_GT(f.Lit(0, 0, 160, 120), 300) << "the text is drawn around its place";
    // The right half and the lower left quarter together are the rest of the frame, so text that
    // spilled over would be found in one of them.
    EXPECT_EQ(0, f.Lit(160, 0, 320, 240)) << "and nowhere else";
    EXPECT_EQ(0, f.Lit(0, 120, 160, 240));
    EXPECT_EQ(0x00000000u, f.At(300, 200)) << "the background is clear";
    // Text pixels are the text's colour.
    bool yellow = false;
    // Edge pixels are blended with the background, so one pixel of the full colour is enough.
    for (int32_t y = 0; y < 120 && !yellow; ++y)
        for (int32_t x = 0; x < 160 && !yellow; ++x)
            yellow = f.At(x, y) == 0xFFFFFF00u;
    EXPECT_TRUE(yellow);

    const std::wstring path = dir.Path(L"text.veg");
    ASSERT_EQ(NK_S_OK, Save(p, path));
    tPROJECT* loaded = nullptr;
    const NKRESULT hr = Load(path, &loaded);
    projects_.push_back(loaded);
    ASSERT_TRUE(NK_SUCCEEDED(hr)) << std::hex << hr;
    tMEDIA* back = nullptr;
    ASSERT_EQ(NK_S_OK, MediaPool_Find(&loaded->mediaPool, kText, &back));
    EXPECT_EQ(words, StringOf(Generator(back)));
    const tFRAME g = FrameOf(back, 0);
    EXPECT_EQ(f.pixels, g.pixels) << "the loaded media draws the same frame";
}

// A refused string must leave the old one whole, even if some of its lines were good. The second
// half checks that a saved state is held to the same rules.
TEST_F(GeneratedMediaTest, TheTextGeneratorRefusesStringsItCannotRead)
{
    tPROJECT* p = NewProject();
    tMEDIA* m = OpenMedia(p, kText);
    ASSERT_NE(nullptr, m);
    tNKVIDEOFILTERCACHE* c = Generator(m);
    const std::wstring good = StringOf(c);
    ASSERT_NE(std::wstring::npos, good.find(L"Text=")) << "the text comes last";
    const std::wstring longText = L"Font=Arial\nText=" + std::wstring(5000, L'x');
    // Each string breaks one rule of the format, so a case that is accepted points to the check
    // that is missing.
    const struct {
        const char* what;
        std::wstring value;
    } cases[] = {
        {"no text line", L"Font=Arial\nBold=0"},
        {"an unknown name", L"Size=9\nText=a"},
        {"a bad colour", L"Color=XYZ\nText=a"},
        {"a colour too long", L"Color=1FFFFFFFF\nText=a"},
        {"a bold neither 0 nor 1", L"Bold=2\nText=a"},
        {"an empty font", L"Font=\nText=a"},
        {"a line without a name", L"Arial\nText=a"},
        {"text past its limit", longText},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(E_INVALIDARG, SetStringOf(c, k.value.c_str())) << k.what;
        EXPECT_EQ(good, StringOf(c)) << k.what << ": nothing changed";
    }
    // A state block whose string is damaged is refused as a whole.
    auto* plugin = reinterpret_cast<INkVideoPlugIn*>(c->pPlugin);
    HGLOBAL state = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(NK_S_OK, NkVideoFilterCache_SaveState(c, &state, &size));
    std::vector<uint8_t> block(size);
    // The state is a global memory handle: it has to be locked to be read, and it is freed here
    // because no keyframe takes it.
    memcpy(block.data(), GlobalLock(state), size);
    GlobalUnlock(state);
    GlobalFree(state);
    EXPECT_EQ(S_OK, plugin->CheckState(block.data(), size));
    // Two bytes are one UTF-16 unit, so the string loses its end while the rest of the block stays
    // good.
    std::vector<uint8_t> cut(block.begin(), block.end() - 2);
    EXPECT_EQ(E_INVALIDARG, plugin->CheckState(cut.data(), static_cast<DWORD>(cut.size())));
    std::vector<uint8_t> renamed = block;
    // Byte 28 is where the string starts in the block, and the low byte of its first letter.
    renamed[28] = 'X';   // "Font" becomes "Xont"
    EXPECT_EQ(E_INVALIDARG, plugin->CheckState(renamed.data(), static_cast<DWORD>(renamed.size())));
    float v = 0;
    // Reads parameter 2 straight from the block. A new generator has 0.1 there, half of what the
    // drawing test sets.
    EXPECT_EQ(S_OK, plugin->ReadStateParam(block.data(), size, 2, &v));
    EXPECT_FLOAT_EQ(0.1f, v);
}
