// Filter caches of the kernel: keyframes found, inserted and interpolated, the stream form read
// back byte for byte, and records that must not make a plug-in (unlisted or damaged) kept as
// missing ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "nkplugin.h"
#include "nkvideofx.h"
#include "result.h"

namespace {

struct CacheDeleter {
    void operator()(tNKVIDEOFILTERCACHE* c) const { NkVideoFilterCache_Delete(c); }
};
using CachePtr = std::unique_ptr<tNKVIDEOFILTERCACHE, CacheDeleter>;

CachePtr Brightness()
{
    CachePtr c(NkVideoFilterCache_New());
    EXPECT_EQ(NK_S_OK, NkVideoFilterCache_Init(c.get(), &CLSID_NkBrightnessFx, NKVPKIND_EFFECT, 0));
    return c;
}

INkVideoPlugIn* PlugIn(tNKVIDEOFILTERCACHE* c)
{
    return reinterpret_cast<INkVideoPlugIn*>(c->pPlugin);
}

// A keyframe with the brightness the plug-in has when it is made.
void KeyAt(tNKVIDEOFILTERCACHE* c, int64_t time, float brightness, int32_t curve = NKKEYFRAME_LINEAR)
{
    ASSERT_EQ(S_OK, PlugIn(c)->SetParamValue(0, brightness));
    HGLOBAL state = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(NK_S_OK, NkVideoFilterCache_SaveState(c, &state, &size));
    ASSERT_GE(NkVideoKeyframe_Insert(c, time, curve, 0, state, size), 0);
}

std::vector<uint8_t> Bytes(const tNKVIDEOFILTERCACHE* c)
{
    IStream* s = nullptr;
    EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &s));
    EXPECT_EQ(NK_S_OK, NkVideoFilterCache_Persist(c, s));
    STATSTG st = {};
    s->Stat(&st, STATFLAG_NONAME);
    std::vector<uint8_t> out(static_cast<size_t>(st.cbSize.QuadPart));
    LARGE_INTEGER zero = {};
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULONG got = 0;
    s->Read(out.data(), static_cast<ULONG>(out.size()), &got);
    s->Release();
    return out;
}

NKRESULT Read(const std::vector<uint8_t>& bytes, uint32_t limit, CachePtr* out,
              const tNKGUIDMAP* map = nullptr, int32_t rows = 0)
{
    IStream* s = nullptr;
    CreateStreamOnHGlobal(nullptr, TRUE, &s);
    s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
    LARGE_INTEGER zero = {};
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    tNKVIDEOFILTERCACHE* c = nullptr;
    NKRESULT hr = NkVideoFilterCache_Create(s, limit, map, rows, &c);
    s->Release();
    out->reset(c);
    return hr;
}

TEST(VideoFilterCache, OnlyListedClassIdsAreCreated)
{
    CachePtr c(NkVideoFilterCache_New());
    // A class the system knows (the standard file-open dialog) is not a plug-in here.
    const GUID fileOpen = {0xDC1C5A9C, 0xE88A, 0x4DDE, {0xA5, 0xA1, 0x60, 0xF8, 0x2A, 0x20, 0xAE, 0xF7}};
    EXPECT_EQ(static_cast<NKRESULT>(0x8004E084), NkVideoFilterCache_Init(c.get(), &fileOpen, 1, 0));
    EXPECT_EQ(nullptr, c->pPlugin);
    EXPECT_EQ(static_cast<NKRESULT>(0x8004E084), NkVideoFilterCache_Init(c.get(), &CLSID_NkGainPlugIn, 1, 0))
        << "an audio plug-in is not a video one";
    EXPECT_EQ(5, NkPlugIn_GetCount(NKPLUGINLIST_VIDEO)) << "brightness, dissolve, blend, solid colour and text";
    EXPECT_EQ(1, NkOverlay_GetCompositorCount());
    GUID id = {};
    EXPECT_EQ(S_OK, NkOverlay_GetCompositorGUID(0, &id));
    EXPECT_TRUE(IsEqualGUID(CLSID_NkBlendCompositor, id));
    tNKPLUGINNODE node = {};
    ASSERT_EQ(0, NkPlugIn_FindNode(NKPLUGINLIST_VIDEO, &CLSID_NkDissolve, &node));
    EXPECT_EQ(NKVPKIND_TRANSITION, node.nKind);
    ASSERT_EQ(0, NkPlugIn_FindNode(NKPLUGINLIST_VIDEO, &CLSID_NkSolidColorGenerator, &node));
    EXPECT_EQ(NKVPKIND_GENERATOR, node.nKind);
}

TEST(VideoFilterCache, TheSolidColourGeneratorHasAPageAndDrawsItsValues)
{
    CachePtr c(NkVideoFilterCache_New());
    ASSERT_EQ(NK_S_OK, NkVideoFilterCache_Init(c.get(), &CLSID_NkSolidColorGenerator, NKVPKIND_GENERATOR, 0));
    // Its page: four named values from 0 to 1, opaque black at first.
    INkVideoParamInfo* info = nullptr;
    ASSERT_EQ(S_OK, c->pPlugin->QueryInterface(IID_INkVideoParamInfo, reinterpret_cast<void**>(&info)));
    const wchar_t* names[] = {L"Red", L"Green", L"Blue", L"Alpha"};
    const float fallbacks[] = {0, 0, 0, 1};
    for (DWORD i = 0; i < 4; ++i) {
        wchar_t name[32];
        float lo = -1, hi = -1, fallback = -1;
        ASSERT_EQ(S_OK, info->GetParamInfo(i, name, 32, &lo, &hi, &fallback));
        EXPECT_STREQ(names[i], name);
        EXPECT_EQ(0.0f, lo);
        EXPECT_EQ(1.0f, hi);
        EXPECT_EQ(fallbacks[i], fallback);
    }
    EXPECT_EQ(E_INVALIDARG, info->GetParamInfo(4, nullptr, 0, nullptr, nullptr, nullptr));
    info->Release();
    INkVideoPlugInPresets* presets = nullptr;
    ASSERT_EQ(S_OK, c->pPlugin->QueryInterface(IID_INkVideoPlugInPresets, reinterpret_cast<void**>(&presets)));
    DWORD count = 0;
    presets->GetPresetCount(&count);
    EXPECT_EQ(3u, count);
    presets->Release();
    // It draws a frame of the values it is given, held to their range; the brightness filter is
    // no generator.
    INkVideoGenerate* gen = nullptr;
    ASSERT_EQ(S_OK, c->pPlugin->QueryInterface(IID_INkVideoGenerate, reinterpret_cast<void**>(&gen)));
    uint32_t pixels[6] = {};
    const float values[] = {1.0f, 0.5f, 2.0f, 0.0f};
    ASSERT_EQ(S_OK, gen->GenerateFrame(values, 4, pixels, 3, 2, 0.0));
    for (uint32_t p : pixels)
        EXPECT_EQ(0x00FF80FFu, p);
    EXPECT_EQ(E_INVALIDARG, gen->GenerateFrame(values, 3, pixels, 3, 2, 0.0));
    EXPECT_EQ(E_INVALIDARG, gen->GenerateFrame(values, 4, pixels, 0, 2, 0.0));
    gen->Release();
    CachePtr b = Brightness();
    void* none = nullptr;
    EXPECT_EQ(E_NOINTERFACE, b->pPlugin->QueryInterface(IID_INkVideoGenerate, &none));
}

TEST(VideoFilterCache, KeyframesInterpolateByTheEarlierCurve)
{
    CachePtr c = Brightness();
    KeyAt(c.get(), 0, 0.0f);
    KeyAt(c.get(), 1000, 1.0f, 1 /* hold */);
    KeyAt(c.get(), 2000, 0.0f, NKKEYFRAME_LINEAR);
    KeyAt(c.get(), 3000, -1.0f);
    struct Case {
        int64_t time;
        float value;
    } cases[] = {{-50, 0.0f}, {0, 0.0f}, {250, 0.25f}, {1000, 1.0f}, {1500, 1.0f}, {1999, 1.0f},
                 {2500, -0.5f}, {3000, -1.0f}, {9000, -1.0f}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.time);
        float v = 9.0f;
        ASSERT_EQ(NK_S_OK, NkVideoKeyframe_GetParamAt(c.get(), 0, k.time, &v));
        EXPECT_NEAR(k.value, v, 1e-6);
    }
    EXPECT_EQ(1, NkVideoKeyframe_Find(c.get(), 1000));
    EXPECT_LT(NkVideoKeyframe_Find(c.get(), 1001), 0);
    EXPECT_EQ(-1, NkVideoKeyframe_FindAtOrBefore(c.get(), -1));
    EXPECT_EQ(3, NkVideoKeyframe_FindAtOrBefore(c.get(), INT64_MAX));
}

TEST(VideoFilterCache, SmartInsertTakesTheStateBetweenItsNeighbours)
{
    CachePtr c = Brightness();
    ASSERT_EQ(0, NkVideoKeyframe_InsertSmart(c.get(), 500, -1, -1)) << "the first keyframe takes the present state";
    KeyAt(c.get(), 1000, 0.8f);
    EXPECT_EQ(1, NkVideoKeyframe_InsertSmart(c.get(), 750, -1, -1));
    float v = 0;
    ASSERT_EQ(NK_S_OK, NkVideoKeyframe_GetParamAt(c.get(), 0, 750, &v));
    EXPECT_NEAR(0.4f, v, 1e-6);
    EXPECT_EQ(1, NkVideoKeyframe_InsertSmart(c.get(), 750, -1, -1)) << "an existing keyframe is answered";
    EXPECT_EQ(3, NkVideoKeyframe_GetCount(c.get()));
    EXPECT_EQ(3, NkVideoKeyframe_InsertSmart(c.get(), 5000, -1, -1));
    ASSERT_EQ(NK_S_OK, NkVideoKeyframe_GetParamAt(c.get(), 0, 5000, &v));
    EXPECT_NEAR(0.8f, v, 1e-6);
    EXPECT_EQ(1, NkVideoKeyframe_Delete(c.get(), 3));
    EXPECT_EQ(0, NkVideoKeyframe_Delete(c.get(), 3));
}

TEST(VideoFilterCache, StreamFormReadsBackByteForByteWithTheStateLoaded)
{
    CachePtr c = Brightness();
    c->dwFlags = NKVFC_PRE | NKVFC_BYPASSED;
    c->nCurrentKeyTime = 1000;
    KeyAt(c.get(), 0, -0.5f);
    KeyAt(c.get(), 1000, 0.75f, 4);
    std::vector<uint8_t> bytes = Bytes(c.get());
    CachePtr back;
    ASSERT_EQ(NK_S_OK, Read(bytes, static_cast<uint32_t>(bytes.size()), &back));
    ASSERT_NE(nullptr, back->pPlugin);
    EXPECT_EQ(bytes, Bytes(back.get()));
    float v = 0;
    EXPECT_EQ(S_OK, PlugIn(back.get())->GetParamValue(0, &v));
    EXPECT_FLOAT_EQ(0.75f, v) << "the plug-in holds the state at its edited time";
    // A copy is as deep: the same bytes, its own state blocks.
    CachePtr copy(NkVideoFilterCache_New());
    ASSERT_EQ(NK_S_OK, NkVideoFilterCache_Copy(copy.get(), back.get()));
    EXPECT_EQ(bytes, Bytes(copy.get()));
    EXPECT_NE(NkVideoKeyframe_Get(copy.get(), 0)->hState, NkVideoKeyframe_Get(back.get(), 0)->hState);
    // The translation table maps an old id to a listed one.
    std::vector<uint8_t> old = bytes;
    const GUID oldId = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};
    std::memcpy(old.data() + 8, &oldId, 16);
    tNKGUIDMAP map = {oldId, CLSID_NkBrightnessFx};
    CachePtr mapped;
    EXPECT_EQ(NK_S_OK, Read(old, static_cast<uint32_t>(old.size()), &mapped, &map, 1));
    EXPECT_EQ(bytes, Bytes(mapped.get()));
}

TEST(VideoFilterCache, HostileRecordsBecomeMissingPlugInsKeepingTheirBytes)
{
    CachePtr c = Brightness();
    KeyAt(c.get(), 0, 0.5f);
    KeyAt(c.get(), 100, 0.25f);
    const std::vector<uint8_t> good = Bytes(c.get());
    auto patch = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> b = good;
        std::memcpy(b.data() + at, &value, 4);
        return b;
    };
    const size_t firstKey = 44, firstState = firstKey + 20;
    struct Case {
        const char* label;
        std::vector<uint8_t> bytes;
        uint32_t limit;
    } cases[] = {
        {"unlisted class id", patch(8, 0xDEADBEEF), 0xFFFFFFFF},
        {"record size past the limit", good, static_cast<uint32_t>(good.size() - 3)},
        {"record size past the stream", patch(0, 0x7FFFFFFF), 0xFFFFFFFF},
        {"keyframe count past the record", patch(40, 0x40000000), 0xFFFFFFFF},
        {"state size past the record", patch(firstKey + 16, 0xFFFFFF00), 0xFFFFFFFF},
        {"state the plug-in refuses", patch(firstState, 0x12345678), 0xFFFFFFFF},
        {"parameter out of range in a state", patch(firstState + 12, 0x7F800000), 0xFFFFFFFF},
        {"keyframes out of order", patch(firstKey, 5000), 0xFFFFFFFF},
        {"unknown version", patch(4, 9), 0xFFFFFFFF},
        {"size below the header", patch(0, 2), 0xFFFFFFFF},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        CachePtr back;
        EXPECT_EQ(static_cast<NKRESULT>(0x8004E084), Read(k.bytes, k.limit, &back));
        ASSERT_NE(nullptr, back);
        EXPECT_EQ(nullptr, back->pPlugin);
        EXPECT_EQ(0, NkVideoKeyframe_GetCount(back.get()));
        std::vector<uint8_t> kept = Bytes(back.get());
        size_t expected = std::min<size_t>(k.bytes.size(), std::max<uint32_t>(4, std::min<uint32_t>(k.limit,
                                           std::max<uint32_t>(4, *reinterpret_cast<const uint32_t*>(k.bytes.data())))));
        EXPECT_EQ(expected, kept.size());
        EXPECT_TRUE(std::equal(kept.begin(), kept.end(), k.bytes.begin())) << "saved back as it was read";
    }
    std::vector<uint8_t> nothing;
    CachePtr none;
    EXPECT_EQ(NK_E_BADDATA, Read(nothing, 100, &none));
    EXPECT_EQ(nullptr, none);
}

TEST(VideoFilterCache, ParameterChangesReachTheHostContext)
{
    struct Host : INkVideoHostContext {
        LONG refs = 1;
        int changes = 0;
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
        {
            if (iid == IID_IUnknown || iid == IID_INkVideoHostContext) {
                *out = this;
                AddRef();
                return S_OK;
            }
            *out = nullptr;
            return E_NOINTERFACE;
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
        ULONG STDMETHODCALLTYPE Release() override { return --refs; }
        HRESULT STDMETHODCALLTYPE OnParamsChanged() override
        {
            ++changes;
            return S_OK;
        }
    } host;
    {
        CachePtr c = Brightness();
        ASSERT_NE(nullptr, c->pHostAware);
        reinterpret_cast<INkVideoHostAware*>(c->pHostAware)->SetHostContext(&host);
        EXPECT_EQ(S_OK, PlugIn(c.get())->SetParamValue(1, 0.5f));
        EXPECT_EQ(E_INVALIDARG, PlugIn(c.get())->SetParamValue(1, 2.5f)) << "contrast runs 0 to 2";
        EXPECT_EQ(1, host.changes);
    }
    EXPECT_EQ(1, host.refs) << "the plug-in let go of its context";
}

// Every id an older release stored maps to a plug-in the kernel can create, and back again; other ids
// are left alone.
TEST(PlugInClassMap, OlderIdsMapToTheBuiltInPlugInsAndBack)
{
    int mapped = 0;
    for (int32_t list : {NKPLUGINLIST_AUDIO, NKPLUGINLIST_VIDEO}) {
        for (int32_t i = 0; i < NkPlugIn_GetCount(list); ++i) {
            tNKPLUGINNODE node = {};
            ASSERT_EQ(0, NkPlugIn_GetNode(list, i, &node));
            GUID id = node.clsid;
            if (NkGraph_MapFxGUID_OriginalToTovinVideo(&id) < 0)
                continue;
            ++mapped;
            EXPECT_NE(0, memcmp(&id, &node.clsid, sizeof id));
            tNKPLUGINNODE found = {};
            EXPECT_NE(0, NkPlugIn_FindNode(list, &id, &found)) << "the older id is in no list";
            EXPECT_EQ(0, NkGraph_MapFxGUID_TovinVideoToOriginal(&id));
            EXPECT_EQ(0, memcmp(&id, &node.clsid, sizeof id));
        }
    }
    EXPECT_GE(mapped, 2);
    GUID other = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    const GUID before = other;
    EXPECT_EQ(-1, NkGraph_MapFxGUID_TovinVideoToOriginal(&other));
    EXPECT_EQ(-1, NkGraph_MapFxGUID_OriginalToTovinVideo(&other));
    EXPECT_EQ(0, memcmp(&before, &other, sizeof other));
    EXPECT_EQ(-1, NkGraph_MapFxGUID_TovinVideoToOriginal(nullptr));
}

} // namespace
