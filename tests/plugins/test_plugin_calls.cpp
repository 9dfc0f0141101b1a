// Calls the user-interface side makes into a plug-in that throws from them (its parameters, its
// settings, its property pages): the call fails with 0x8004E017, the plug-in is bypassed where it
// lives with one report, and a save keeps what was stored of it.
#include "fx_render_fixture.h"
#include "model/param_set.h"
#include "persist/persist.h"
#include "plugins/chooser/audio_package.h"

using namespace fxrender;

namespace {

const GUID kFilterThrowingSettings = {0x6A1F0B31, 0x2C44, 0x4D7E, {0x9B, 0x10, 0x51, 0xE2, 0x7C, 0x33, 0x0A, 0x07}};
constexpr uint32_t kCppException = 0xE06D7363;

// The calls of the throwing settings class since the last call.
LONG TakeSettingsCalls()
{
    HMODULE dll = GetModuleHandleW(L"ds_test_filter.dll");
    auto take = dll ? reinterpret_cast<LONG(STDAPICALLTYPE*)()>(GetProcAddress(dll, "TestFilter_TakeSettingsCalls"))
                    : nullptr;
    return take ? take() : -1;
}

struct tREPORT {
    std::wstring operation;
    GUID clsid;
    uint32_t code;
};
std::vector<tREPORT> g_Reports;

// The model's fault reports, recorded, over the hooks the fixture set.
class CReportsRecorded {
public:
    CReportsRecorded()
    {
        g_Reports.clear();
        hooks_ = *Model_GetHooks();
        tMODELHOOKS recorded = hooks_;
        recorded.pfnReportPlugInFault = [](const wchar_t* operation, const GUID* clsid, uint32_t code) {
            g_Reports.push_back({operation ? operation : L"", clsid ? *clsid : GUID{}, code});
        };
        Model_SetHooks(&recorded);
    }
    ~CReportsRecorded() { Model_SetHooks(&hooks_); }

private:
    tMODELHOOKS hooks_;
};

// A strip plug-in of the test's own: two parameters, the class of the test filter's good class
// (so that a chain it was saved in loads that one), and, once told, a C++ throw from every
// parameter read.
class CThrowingGetPlugIn final : public CTestPlugIn, public IPersist {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IPersist) {
            *out = static_cast<IPersist*>(this);
            AddRef();
            return S_OK;
        }
        return CTestPlugIn::QueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return CTestPlugIn::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return CTestPlugIn::Release(); }
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override { return *clsid = kFilterHalf, S_OK; }
    HRESULT STDMETHODCALLTYPE GetParamCount(DWORD* count) override { return *count = 2, S_OK; }
    HRESULT STDMETHODCALLTYPE GetParamValue(DWORD index, float* value) override
    {
        ++reads;
        if (throwing) {
            static int thrown = 0;
            const ULONG_PTR what[3] = {0x19930520, reinterpret_cast<ULONG_PTR>(&thrown), 0};
            RaiseException(kCppException, EXCEPTION_NONCONTINUABLE, 3, what);
        }
        *value = index == 0 ? 0.25f : 0.75f;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Process(float*, DWORD, DWORD) override { return S_OK; }
    bool throwing = false;
    int reads = 0;

protected:
    void LastReleased() override {}   // lives on the test's stack
};

std::vector<uint8_t> BytesOf(IStream* s)
{
    STATSTG st{};
    s->Stat(&st, STATFLAG_NONAME);
    std::vector<uint8_t> b(static_cast<size_t>(st.cbSize.QuadPart));
    LARGE_INTEGER zero{};
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULONG got = 0;
    if (!b.empty())
        s->Read(b.data(), static_cast<ULONG>(b.size()), &got);
    return b;
}

std::vector<uint8_t> BytesOf(HGLOBAL g, uint32_t size)
{
    std::vector<uint8_t> b(size);
    if (size)
        memcpy(b.data(), GlobalLock(g), size), GlobalUnlock(g);
    GlobalFree(g);
    return b;
}

} // namespace

// A parameter read or set through the track's parameter set on a plug-in that throws from it:
// the read gives 0, one report, the entry is bypassed and not called again, until the user turns
// it on again.
TEST_F(FxRenderTest, AParameterCallThatThrowsBypassesThePlugInWithOneReport)
{
    CTestFilterRegistered registered;
    ASSERT_TRUE(registered.ok);
    CReportsRecorded reports;
    tTRACK* t = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&t, project, TRACKTYPE_AUDIO, -1, nullptr));
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(t, kFilterHalf));
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(t, kFilterThrowingSettings));
    ASSERT_TRUE(TrackFx_IsAutomatable(TrackFx_GetAt(t, 1)));
    const float range[3] = {0.0f, 1.0f, 0.5f};
    {
        CProjectLock lock(project, 1);
        ASSERT_TRUE(NK_SUCCEEDED(EnvelopeSet_AddFxParamEnvelope(project, &t->envelopes, ENVKIND_PLUGIN_FIRST, 0, range, 1,
                                                                kFilterThrowingSettings, 0.5f)));
    }
    (void)TakeSettingsCalls();
    g_Reports.clear();
    CParamSet* set = t->pParamSet;
    EXPECT_FLOAT_EQ(0.0f, set->GetValue(PARAM_PLUGIN, 0));
    EXPECT_EQ(1, TakeSettingsCalls());
    ASSERT_EQ(1u, g_Reports.size());
    EXPECT_EQ(L"a parameter was read", g_Reports[0].operation);
    EXPECT_TRUE(IsEqualGUID(kFilterThrowingSettings, g_Reports[0].clsid));
    EXPECT_EQ(kCppException, g_Reports[0].code);
    EXPECT_TRUE(TrackFx_IsBypassed(t, 1));
    EXPECT_FALSE(TrackFx_IsBypassed(t, 0)) << "the other plug-in runs on";

    // Not called again from here: no more reports.
    project->nOwnChanges = 0;
    EXPECT_EQ(0, set->SetValue(PARAM_PLUGIN, 0, 0, 0.25f));
    EXPECT_FLOAT_EQ(0.0f, set->GetValue(PARAM_PLUGIN, 0));
    EXPECT_EQ(0, TakeSettingsCalls());
    EXPECT_EQ(1u, g_Reports.size());
    EXPECT_FALSE(project->nOwnChanges & PARAMCHG_PLUGIN) << "a set that did not reach the plug-in";

    // Turned on again, it is called again; its next fault is reported again.
    ASSERT_EQ(NK_S_OK, TrackFx_SetBypass(t, 1, 0));
    EXPECT_EQ(0, set->SetValue(PARAM_PLUGIN, 0, 0, 0.25f));
    EXPECT_EQ(1, TakeSettingsCalls());
    ASSERT_EQ(2u, g_Reports.size());
    EXPECT_EQ(L"a parameter was set", g_Reports[1].operation);
    EXPECT_TRUE(TrackFx_IsBypassed(t, 1));
}

// A track chain loaded and saved with a plug-in that throws from its settings: the load keeps
// the entry (bypassed, its defaults) with one report, and the save writes back the block it was
// read from instead of losing it.
TEST_F(FxRenderTest, AChainSaveKeepsTheStoredBlockOfAPlugInThatThrowsFromItsSettings)
{
    CTestFilterRegistered registered;
    ASSERT_TRUE(registered.ok);
    CReportsRecorded reports;
    tTRACK* t = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&t, project, TRACKTYPE_AUDIO, -1, nullptr));
    const uint32_t word = 0x12345678;
    HGLOBAL g = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(NK_S_OK, TrackFxEntry_MakeBlock(kFilterThrowingSettings, 0, L"Test Filter Throwing Settings",
                                              reinterpret_cast<const uint8_t*>(&word), 4, &g, &size));
    const std::vector<uint8_t> stored = BytesOf(g, size);
    (void)TakeSettingsCalls();
    EXPECT_EQ(NK_S_PRESETLOST, TrackFx_AppendBlock(t, stored.data(), size, nullptr, 0));
    EXPECT_EQ(1, TakeSettingsCalls());
    ASSERT_EQ(1u, g_Reports.size());
    EXPECT_EQ(L"its settings were loaded", g_Reports[0].operation);
    ASSERT_EQ(1, TrackFx_GetCount(t));
    tFXCHAINENTRY* e = TrackFx_GetAt(t, 0);
    EXPECT_FALSE(TrackFx_IsMissing(e));
    EXPECT_TRUE(TrackFx_IsBypassed(t, 0));

    ASSERT_EQ(NK_S_OK, TrackFxEntry_MakeBlock(kFilterThrowingSettings, FXENTRY_BYPASSED,
                                              L"Test Filter Throwing Settings", reinterpret_cast<const uint8_t*>(&word),
                                              4, &g, &size));
    const std::vector<uint8_t> bypassed = BytesOf(g, size);
    ASSERT_EQ(NK_S_OK, TrackFxEntry_Save(e, &g, &size));
    EXPECT_EQ(bypassed, BytesOf(g, size)) << "its stored state, marked bypassed";
    EXPECT_EQ(0, TakeSettingsCalls()) << "not called again";

    // One added here that throws in its first save keeps its class and flags (it has no state yet).
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(t, kFilterThrowingSettings));
    g_Reports.clear();
    ASSERT_EQ(NK_S_OK, TrackFxEntry_Save(TrackFx_GetAt(t, 1), &g, &size));
    const std::vector<uint8_t> fresh = BytesOf(g, size);
    EXPECT_EQ(1, TakeSettingsCalls());
    ASSERT_EQ(1u, g_Reports.size());
    EXPECT_EQ(L"its settings were saved", g_Reports[0].operation);
    tFXBLOCKPARTS parts;
    ASSERT_TRUE(TrackFxEntry_ReadBlock(fresh.data(), static_cast<uint32_t>(fresh.size()), &parts));
    EXPECT_TRUE(IsEqualGUID(kFilterThrowingSettings, parts.clsid));
    EXPECT_EQ(static_cast<uint32_t>(FXENTRY_BYPASSED), parts.flags);
    EXPECT_EQ(0u, parts.cbState);
}

// A strip's chain saved while one of its plug-ins throws from its parameter reads: the save
// succeeds with that plug-in's part as the last save gave it (now bypassed), with one report; the
// chain loads back.
TEST_F(FxRenderTest, AStripChainSaveKeepsThePartOfAPlugInWhoseReadThrows)
{
    CTestFilterRegistered registered;
    ASSERT_TRUE(registered.ok);
    CReportsRecorded reports;
    project->audio.nBusCount = 1;
    ASSERT_TRUE(NK_SUCCEEDED(BusModel_SwitchProject(project, nullptr)));
    tMIXERSTRIP* strip = BusModel_FindStrip(project, STRIPKIND_BUS, 1);
    ASSERT_NE(nullptr, strip);
    CThrowingGetPlugIn plugIn;
    IUnknown* list[1] = {static_cast<INkTrackPlugIn*>(&plugIn)};
    ASSERT_EQ(S_OK, strip->pEngine->SetFxList(list, 1, nullptr));
    IStream* first = nullptr;
    ASSERT_EQ(NK_S_OK, BusModel_SaveFxChain(strip, &first));
    EXPECT_EQ(2, plugIn.reads);
    EXPECT_TRUE(g_Reports.empty());

    plugIn.throwing = true;
    IStream* second = nullptr;
    ASSERT_EQ(NK_S_OK, BusModel_SaveFxChain(strip, &second));
    ASSERT_EQ(1u, g_Reports.size());
    EXPECT_EQ(L"its parameters were saved", g_Reports[0].operation);
    EXPECT_TRUE(IsEqualGUID(kFilterHalf, g_Reports[0].clsid));
    EXPECT_TRUE(BusFx_IsBypassed(strip, 0));
    std::vector<uint8_t> expected = BytesOf(first);
    ASSERT_EQ(4u + 16u + 4u + 8u, expected.size());
    expected[4 + 16 + 3] |= 0x80;   // the part's count word, with the bypass bit
    EXPECT_EQ(expected, BytesOf(second));
    // Not called again: the next save takes the same part without a read.
    const int reads = plugIn.reads;
    IStream* third = nullptr;
    ASSERT_EQ(NK_S_OK, BusModel_SaveFxChain(strip, &third));
    EXPECT_EQ(reads, plugIn.reads);
    EXPECT_EQ(expected, BytesOf(third));
    EXPECT_EQ(1u, g_Reports.size());

    // The chain loads back: the good filter of that class, bypassed.
    EXPECT_EQ(NK_S_OK, BusModel_LoadFxChain(strip, second));
    ASSERT_EQ(1, BusFx_GetCount(strip));
    EXPECT_TRUE(BusFx_IsBypassed(strip, 0));
    for (IStream* s : {first, second, third})
        s->Release();
    strip->pEngine->RemoveAllFx();
}

// The chain window opening the page of a plug-in that throws from its property pages and its
// parameters: the window stays, the plug-in is bypassed with one report, and the window does not
// call it again when it shows the page again.
TEST_F(FxRenderTest, OpeningThePageOfAPlugInThatThrowsBypassesItWithOneReport)
{
    CTestFilterRegistered registered;
    ASSERT_TRUE(registered.ok);
    CReportsRecorded reports;
    tTRACK* t = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&t, project, TRACKTYPE_AUDIO, -1, nullptr));
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(t, kFilterThrowingSettings));
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(t, kFilterHalf));
    (void)TakeSettingsCalls();
    g_Reports.clear();
    ASSERT_EQ(NK_S_OK, FxChainTarget_OpenTrack(nullptr, t, nullptr, nullptr, 0, 1, 1, -1));
    HWND wnd = FxChainWnd_GetWindow();
    ASSERT_NE(nullptr, wnd);
    EXPECT_EQ(0, FxChainWnd_GetSelection());
    EXPECT_EQ(1, TakeSettingsCalls());
    ASSERT_EQ(1u, g_Reports.size());
    EXPECT_EQ(L"its settings page was opened", g_Reports[0].operation);
    EXPECT_TRUE(TrackFx_IsBypassed(t, 0));
    EXPECT_EQ(nullptr, GetDlgItem(wnd, IDC_FXWND_PAGE)) << "no page of its own over it";

    // Another plug-in and back: nothing more is called in it.
    FxChainWnd_SelectPlugIn(1);
    FxChainWnd_SelectPlugIn(0);
    EXPECT_EQ(0, TakeSettingsCalls());
    EXPECT_EQ(1u, g_Reports.size());
    EXPECT_EQ(wnd, FxChainWnd_GetWindow()) << "still open";
    FxChainWnd_Close();
}

// An FX package saved from a chain whose plug-in throws from its settings: nothing is written, the
// save says why, and the plug-in is reported once.
TEST_F(FxRenderTest, APackageSaveOfAPlugInThatThrowsFromItsSettingsWritesNothing)
{
    CTestFilterRegistered registered;
    ASSERT_TRUE(registered.ok);
    CReportsRecorded reports;
    tTRACK* t = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&t, project, TRACKTYPE_AUDIO, -1, nullptr));
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(t, kFilterHalf));
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(t, kFilterThrowingSettings));
    (void)TakeSettingsCalls();
    g_Reports.clear();
    tFXPACKAGEINFO info = {};
    EXPECT_EQ(NK_E_EXCEPTION, AudioPackage_SaveTrackChain(t, L"Package Of A Throwing Plug-In", &info));
    EXPECT_EQ(1, TakeSettingsCalls());
    ASSERT_EQ(1u, g_Reports.size());
    EXPECT_EQ(L"its settings were saved", g_Reports[0].operation);
    EXPECT_TRUE(IsEqualGUID(kFilterThrowingSettings, g_Reports[0].clsid));
    EXPECT_FALSE(AudioPackage_FindByName(L"Package Of A Throwing Plug-In", nullptr));
    // Asked again, the plug-in is not called: the save fails at once.
    EXPECT_EQ(NK_E_EXCEPTION, AudioPackage_SaveTrackChain(t, L"Package Of A Throwing Plug-In", &info));
    EXPECT_EQ(0, TakeSettingsCalls());
    EXPECT_EQ(1u, g_Reports.size());
}
