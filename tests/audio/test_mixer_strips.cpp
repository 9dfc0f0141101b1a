// The kernel mixer's strips as objects: kinds, counts, numbers and removal; levels per channel,
// pan, switches and routing; a 5.1 master rendered to six channels and to two, against the sums
// computed here; meters read while a strip's plug-in still works on its block.
#include <gtest/gtest.h>

#include <string.h>

#include <mutex>
#include <thread>
#include <vector>

#include "media/media_fixtures.h"
#include "test_plugins.h"
#include "nkengine.h"
#include "nkplugin.h"

namespace {

struct GroupCall {
    int32_t index;
    uint32_t mask;
    int32_t mixerType;
    uint16_t channels;
};
std::mutex g_mutex;
std::vector<GroupCall> g_calls;

// Constants per output: the master's groups (front, centre/LFE, rear) and every bus.
int32_t NKCALL Host(tMIXBLOCK* b, int32_t code, void*, int32_t index, float* dst, int32_t count, float*, int32_t)
{
    if (code != NKHOST_TRACKBLOCK || !dst)
        return 0;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_calls.push_back({index, b->dwSpeakerMask, b->nMixerType, b->wfx.nChannels});
    }
    float v[2] = {0.05f, 0.05f};
    if (index == 0) {
        switch (b->dwSpeakerMask) {
        case NKMASK_FRONT: v[0] = 0.1f, v[1] = 0.2f; break;
        case NKMASK_CENTER: v[0] = 0.3f, v[1] = 0.4f; break;
        case NKMASK_REAR: v[0] = 0.5f, v[1] = 0.6f; break;
        }
    }
    for (int32_t i = 0; i < count; ++i)
        for (int c = 0; c < b->wfx.nChannels; ++c)
            dst[i * b->wfx.nChannels + c] = v[c & 1];
    return count;
}

int g_folds;

// A fold that keeps the rear left alone, on the left.
int32_t NKCALL FoldRearLeft(const WAVEFORMATEX* dstFormat, float* dst, const WAVEFORMATEX* srcFormat, const float* src,
                            int32_t count)
{
    ++g_folds;
    for (int32_t i = 0; i < count; ++i)
        dst[i * dstFormat->nChannels] += src[i * srcFormat->nChannels + 4];
    return 0;
}

class MixerStripTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(S_OK, Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&mixer)));
        ASSERT_EQ(S_OK, mixer->SetHost(Host, 0));
        ASSERT_EQ(S_OK, mixer->SetBusCount(0, 0));
        ASSERT_EQ(S_OK, mixer->SetMasterMode(NKMIXER_STEREO, 2));
    }
    void TearDown() override
    {
        mixer->SetBusCount(0, 0);
        mixer->SetMasterMode(NKMIXER_STEREO, 2);
        INKMixerStrip* m = Strip(NKSTRIP_MASTER, 0);
        if (m) {
            m->SetOutput(0, 0x3F);
            m->SetLevel(1.0, 0xFF);
            m->Release();
        }
        mixer->SetHost(nullptr, 0);
        mixer->Release();
    }
    INKMixerStrip* Strip(int32_t kind, int32_t index)
    {
        INKMixerStrip* s = nullptr;
        return SUCCEEDED(mixer->FindStrip(&s, kind, index)) ? s : nullptr;
    }
    std::vector<float> Render(uint16_t channels, int32_t frames)
    {
        std::wstring path = dir.Path(L"strips.wav");
        tNKRENDERREQUEST q = {0, frames, 48000, channels, 256, path.c_str()};
        EXPECT_EQ(S_OK, mixer->Render(&q));
        std::vector<uint8_t> b = fixtures::ReadBytes(path);
        std::vector<float> out((b.size() - 44) / 4);
        memcpy(out.data(), b.data() + 44, out.size() * 4);
        return out;
    }
    fixtures::TempDir dir;
    INKMixer* mixer = nullptr;
};

TEST_F(MixerStripTest, StripsOfEveryKindAreFoundCountedNumberedAndRemoved)
{
    EXPECT_EQ(1, mixer->GetStripCount(NKSTRIP_MASTER));
    EXPECT_EQ(1, mixer->GetStripCount(NKSTRIP_PREVIEW));
    EXPECT_GE(mixer->GetStripCount(NKSTRIP_OUTPUTPORT), 1);
    EXPECT_EQ(0, mixer->GetStripCount(NKSTRIP_SOFTSYNTH));
    INKMixerStrip* none = nullptr;
    EXPECT_EQ(E_INVALIDARG, mixer->FindStrip(&none, NKSTRIP_BUS, 0));
    EXPECT_EQ(nullptr, none);

    // Buses to the limit of 26; the 27th is refused without a strip.
    std::vector<INKMixerStrip*> buses;
    for (int i = 0; i < 26; ++i) {
        INKMixerStrip* s = nullptr;
        ASSERT_EQ(S_OK, mixer->AddBus(NKROUTE_MASTER, &s));
        ASSERT_NE(nullptr, s);
        EXPECT_EQ(NKSTRIP_BUS, s->GetKind());
        EXPECT_EQ(i + 1, s->GetNumber());
        buses.push_back(s);
    }
    INKMixerStrip* extra = reinterpret_cast<INKMixerStrip*>(1);
    EXPECT_EQ(S_FALSE, mixer->AddBus(NKROUTE_MASTER, &extra));
    EXPECT_EQ(nullptr, extra);
    INKMixerStrip* fx = nullptr;
    ASSERT_EQ(S_OK, mixer->AddAssignableFx(0, &fx));
    EXPECT_EQ(0, fx->GetNumber());

    // Removing bus 2 renumbers the later ones; the removed one answers -1 and no longer routes.
    EXPECT_EQ(S_OK, buses[1]->Remove());
    EXPECT_EQ(-1, buses[1]->GetId());
    EXPECT_EQ(E_UNEXPECTED, buses[1]->SetOutput(NKROUTE_MASTER, 3));
    EXPECT_EQ(S_FALSE, buses[1]->Remove());
    EXPECT_EQ(25, mixer->GetStripCount(NKSTRIP_BUS));
    EXPECT_EQ(2, buses[2]->GetNumber());
    INKMixerStrip* second = Strip(NKSTRIP_BUS, 1);
    EXPECT_EQ(buses[2], second);
    second->Release();
    INKMixerStrip* m = Strip(NKSTRIP_MASTER, 0);
    EXPECT_EQ(E_ACCESSDENIED, m->Remove());

    // The enumeration hands out ports, preview, master, buses and effects, each counted.
    IEnumUnknown* e = nullptr;
    ASSERT_EQ(S_OK, mixer->EnumStrips(&e));
    int kinds[8] = {};
    IUnknown* u = nullptr;
    while (e->Next(1, &u, nullptr) == S_OK) {
        ++kinds[static_cast<INKMixerStrip*>(u)->GetKind()];
        u->Release();
    }
    e->Release();
    EXPECT_EQ(1, kinds[NKSTRIP_MASTER]);
    EXPECT_EQ(1, kinds[NKSTRIP_PREVIEW]);
    EXPECT_EQ(25, kinds[NKSTRIP_BUS]);
    EXPECT_EQ(1, kinds[NKSTRIP_ASSIGNFX]);
    EXPECT_EQ(mixer->GetStripCount(NKSTRIP_OUTPUTPORT), kinds[NKSTRIP_OUTPUTPORT]);

    // Deleting every bus at once.
    EXPECT_EQ(S_OK, mixer->DeleteStrips(NKSTRIP_BUS));
    EXPECT_EQ(0, mixer->GetStripCount(NKSTRIP_BUS));
    EXPECT_EQ(-1, buses[0]->GetId());
    EXPECT_EQ(S_OK, mixer->DeleteStrips(NKSTRIP_ASSIGNFX));
    for (INKMixerStrip* s : buses)
        s->Release();
    fx->Release();
    m->Release();
}

TEST_F(MixerStripTest, LevelsPanSwitchesAndRoutingAreKeptPerChannelAndPair)
{
    ASSERT_EQ(S_OK, mixer->SetMasterMode(NKMIXER_51, 6));
    EXPECT_EQ(NKMIXER_51, mixer->GetMixerType());
    EXPECT_EQ(E_INVALIDARG, mixer->SetMasterMode(NKMIXER_51, 2));
    INKMixerStrip* m = Strip(NKSTRIP_MASTER, 0);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(3, m->GetOutputPairs());
    // The high bits of a level mask pick no channel.
    EXPECT_EQ(S_OK, m->SetLevel(0.5, 0x40000008));
    EXPECT_EQ(S_OK, m->SetLevel(0.25, 0x80000030));
    struct Level {
        uint32_t mask;
        double want;
    };
    for (Level l : {Level{1, 1.0}, Level{2, 1.0}, Level{4, 1.0}, Level{8, 0.5}, Level{0x10, 0.25}, Level{0x20, 0.25},
                    Level{0x30, 0.25}, Level{0xC, 1.0}}) {
        double v = -1;
        EXPECT_EQ(S_OK, m->GetLevel(l.mask, &v));
        EXPECT_EQ(l.want, v) << "mask " << l.mask;
    }
    EXPECT_EQ(E_INVALIDARG, m->SetLevel(-1, 1));
    // The master's pairs route apart; it goes to ports only.
    EXPECT_EQ(S_OK, m->SetOutput(2, NKMASK_REAR));
    int32_t r = -1;
    EXPECT_EQ(S_OK, m->GetOutput(NKMASK_REAR, &r));
    EXPECT_EQ(2, r);
    EXPECT_EQ(S_OK, m->GetOutput(NKMASK_FRONT, &r));
    EXPECT_EQ(0, r);
    EXPECT_EQ(E_INVALIDARG, m->SetOutput(NKROUTE_MASTER, NKMASK_FRONT));
    EXPECT_EQ(E_INVALIDARG, m->GetOutput(0x100000, &r));

    INKMixerStrip* bus = nullptr;
    ASSERT_EQ(S_OK, mixer->AddBus(NKROUTE_MASTER, &bus));
    EXPECT_EQ(1, bus->GetOutputPairs());
    tNKPAN pan = {-0.5, 0.75, 1.0, 0.0, 2.0, 55.0};
    EXPECT_EQ(S_OK, bus->SetPan(&pan, 4));
    tNKPAN back = {};
    EXPECT_EQ(S_OK, bus->GetPan(&back));
    EXPECT_EQ(0, memcmp(&pan, &back, sizeof pan));
    EXPECT_EQ(4, bus->GetPanType());
    EXPECT_EQ(S_OK, bus->SetPan(&pan, -1));
    EXPECT_EQ(4, bus->GetPanType());
    EXPECT_EQ(S_FALSE, bus->IsMuted());
    EXPECT_EQ(S_OK, bus->SetMute(1));
    EXPECT_EQ(S_OK, bus->IsMuted());
    EXPECT_EQ(S_OK, bus->SetSolo(1));
    EXPECT_EQ(S_OK, bus->IsSolo());
    EXPECT_EQ(S_OK, bus->SetMono(1));
    EXPECT_EQ(S_OK, bus->IsMono());
    EXPECT_EQ(0, bus->GetPreFaderFx(-1));
    EXPECT_EQ(S_OK, bus->SetFxPostFader(0, -1));
    EXPECT_EQ(1, bus->GetPreFaderFx(-1));
    EXPECT_EQ(S_OK, bus->SetInputLevel(0.5, 3));
    double in = 0;
    EXPECT_EQ(S_OK, bus->GetInputLevel(2, &in));
    EXPECT_EQ(0.5, in);

    // Names, labels and what a strip feeds.
    m->SetName(L"Surround Master");
    bus->SetLabel(L"drums");
    wchar_t text[260];
    EXPECT_EQ(S_OK, bus->GetOutputName(text, 260));
    EXPECT_STREQ(L"Surround Master", text);
    EXPECT_EQ(S_OK, bus->GetLabel(text, 4));
    EXPECT_STREQ(L"dru", text);
    EXPECT_EQ(S_OK, bus->SetOutput(0, 3));
    EXPECT_EQ(S_OK, bus->GetOutputName(text, 260));
    EXPECT_EQ(0, wcsncmp(text, L"Output 1", 8));
    // The program's own data on a strip stays as it was set.
    int data = 7;
    EXPECT_EQ(S_OK, bus->SetDataList(&data, 4));
    void* list = nullptr;
    int32_t size = 0;
    EXPECT_EQ(S_OK, bus->GetDataList(&list, &size));
    EXPECT_EQ(&data, list);
    EXPECT_EQ(4, size);
    bus->Release();
    m->Release();
}

TEST_F(MixerStripTest, AFiveOneMasterMixesItsGroupsLevelsAndBusesIntoSixChannelsOrTwo)
{
    ASSERT_EQ(S_OK, mixer->SetMasterMode(NKMIXER_51, 6));
    INKMixerStrip* m = Strip(NKSTRIP_MASTER, 0);
    ASSERT_NE(nullptr, m);
    m->SetOutput(0, NKMASK_FRONT);
    m->SetOutput(1, NKMASK_CENTER);
    m->SetOutput(2, NKMASK_REAR);
    m->SetLevel(0.5, 8);      // LFE
    m->SetLevel(0.25, 0x10);  // rear left
    INKMixerStrip* bus = nullptr;
    ASSERT_EQ(S_OK, mixer->AddBus(NKROUTE_MASTER, &bus));
    tNKPAN toRear = {0, 1, 1, 0, 0, 0};
    bus->SetPan(&toRear, -1);

    struct Case {
        const char* name;
        uint16_t channels;
        int32_t busRouting;
        std::vector<float> frame;
    };
    const Case cases[] = {
        // The bus panned to the rear goes through the master's rear levels.
        {"six channels, bus to the master's rear", 6, NKROUTE_MASTER,
         {0.1f, 0.2f, 0.3f, 0.4f * 0.5f, (0.5f + 0.05f) * 0.25f, 0.6f + 0.05f}},
        // A bus on the centre/LFE port bypasses the master.
        {"six channels, bus to port 1", 6, 1, {0.1f, 0.2f, 0.3f + 0.05f, 0.2f + 0.05f, 0.125f, 0.6f}},
        // A stereo device has one port: every pair lands on it.
        {"two channels", 2, NKROUTE_MASTER, {0.1f + 0.3f + 0.1375f, 0.2f + 0.2f + 0.65f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bus->SetOutput(c.busRouting, 3);
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_calls.clear();
        }
        std::vector<float> out = Render(c.channels, 1000);
        ASSERT_EQ(1000u * c.channels, out.size());
        for (int32_t i = 0; i < 1000; ++i)
            for (uint16_t k = 0; k < c.channels; ++k)
                ASSERT_NEAR(c.frame[k], out[i * c.channels + k], 1e-6) << "frame " << i << " channel " << k;
        // Each cycle asks for the master's three groups, in stereo blocks of a 5.1 mixer, then the bus.
        std::lock_guard<std::mutex> lock(g_mutex);
        ASSERT_EQ(4u * 4u, g_calls.size());
        const uint32_t order[4] = {NKMASK_FRONT, NKMASK_REAR, NKMASK_CENTER, NKMASK_FRONT};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(k == 3 ? 1 : 0, g_calls[k].index);
            EXPECT_EQ(order[k], g_calls[k].mask);
            EXPECT_EQ(NKMIXER_51, g_calls[k].mixerType);
            EXPECT_EQ(2, g_calls[k].channels);
        }
    }
    // With a fold, a device with fewer ports than pairs gets what the fold makes; six channels do not.
    bus->SetOutput(NKROUTE_MASTER, 3);
    mixer->SetChannelCallback(FoldRearLeft);
    g_folds = 0;
    std::vector<float> folded = Render(2, 256);
    EXPECT_EQ(1, g_folds);
    EXPECT_NEAR((0.5f + 0.05f) * 0.25f, folded[0], 1e-6);
    EXPECT_EQ(0.0f, folded[1]);
    Render(6, 256);
    EXPECT_EQ(1, g_folds);
    mixer->SetChannelCallback(nullptr);
    double peak = 0;
    float peaks[8] = {};
    EXPECT_EQ(S_OK, m->GetPeaks(peaks, 8));
    peak = peaks[3];
    EXPECT_NEAR(0.2, peak, 1e-6);
    bus->Release();
    m->Release();
}

TEST_F(MixerStripTest, ABusRunsItsEffectGraphOnItsBlock)
{
    INKMixerStrip* bus = nullptr;
    ASSERT_EQ(S_OK, mixer->AddBus(NKROUTE_MASTER, &bus));
    INKMixerStrip* port = Strip(NKSTRIP_OUTPUTPORT, 0);
    ASSERT_NE(nullptr, port);
    EXPECT_EQ(S_FALSE, port->HasFxGraph());
    EXPECT_EQ(S_OK, bus->HasFxGraph());
    // Only listed plug-ins are made.
    const GUID unknown = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    IUnknown* fx = nullptr;
    EXPECT_EQ(static_cast<HRESULT>(0x8004E084), bus->InsertFx(&unknown, -1, &fx));
    EXPECT_EQ(nullptr, fx);
    IUnknown* half = nullptr;
    IUnknown* twice = nullptr;
    ASSERT_EQ(S_OK, bus->InsertFx(&CLSID_NkGainPlugIn, -1, &half));
    ASSERT_EQ(S_OK, bus->InsertFx(&CLSID_NkGainPlugIn, 0, &twice));
    int32_t n = 0;
    bus->GetFxCount(&n);
    EXPECT_EQ(2, n);
    IUnknown* first = nullptr;
    ASSERT_EQ(S_OK, bus->GetFxAt(0, &first));
    EXPECT_EQ(twice, first);
    first->Release();
    INkTrackPlugIn* p = nullptr;
    ASSERT_EQ(S_OK, half->QueryInterface(IID_INkTrackPlugIn, reinterpret_cast<void**>(&p)));
    p->SetParamValue(0, 0.5f);
    p->Release();
    ASSERT_EQ(S_OK, twice->QueryInterface(IID_INkTrackPlugIn, reinterpret_cast<void**>(&p)));
    p->SetParamValue(0, 3.0f);
    p->Release();
    // Master (0.1, 0.2) plus the bus's 0.05 through both gains, before and after the fader.
    for (int post : {1, 0}) {
        SCOPED_TRACE(post);
        bus->SetFxPostFader(post, -1);
        bus->SetLevel(0.5, 3);
        std::vector<float> out = Render(2, 300);
        EXPECT_NEAR(0.1f + 0.05f * 1.5f * 0.5f, out[200], 1e-6);
        EXPECT_NEAR(0.2f + 0.05f * 1.5f * 0.5f, out[201], 1e-6);
    }
    EXPECT_EQ(S_OK, bus->MoveFx(twice, 1));
    ASSERT_EQ(S_OK, bus->GetFxAt(1, &first));
    EXPECT_EQ(twice, first);
    first->Release();
    EXPECT_EQ(E_INVALIDARG, bus->MoveFx(twice, 1));
    EXPECT_EQ(S_OK, bus->RemoveFx(half));
    EXPECT_EQ(E_INVALIDARG, bus->RemoveFx(half));
    EXPECT_EQ(S_OK, bus->RemoveAllFx());
    bus->GetFxCount(&n);
    EXPECT_EQ(0, n);
    std::vector<float> out = Render(2, 300);
    EXPECT_NEAR(0.1f + 0.025f, out[200], 1e-6);
    half->Release();
    twice->Release();
    port->Release();
    bus->Release();
}

// A plug-in that, on its first block, says so and waits until it is let go (at most 20 s).
class CGatePlugIn final : public audiotest::CTestPlugIn {
public:
    CGatePlugIn()
        : entered(CreateEventW(nullptr, TRUE, FALSE, nullptr)), release(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
    }
    ~CGatePlugIn()
    {
        CloseHandle(entered);
        CloseHandle(release);
    }
    HRESULT STDMETHODCALLTYPE Process(float*, DWORD, DWORD) override
    {
        if (InterlockedExchange(&first_, 0)) {
            SetEvent(entered);
            WaitForSingleObject(release, 20000);
        }
        return S_OK;
    }
    const HANDLE entered, release;

private:
    LONG first_ = 1;
};

// The meters of a mix (its strips' peaks) are published without the mixer's lock: a meter is read
// at once while a bus's plug-in, which runs under that lock, still works on its block; and once
// the block is done the meters hold its peaks.
TEST_F(MixerStripTest, MetersAreReadWhileAStripsPlugInStillWorks)
{
    INKMixerStrip* bus = nullptr;
    ASSERT_EQ(S_OK, mixer->AddBus(NKROUTE_MASTER, &bus));
    INKMixerStrip* master = Strip(NKSTRIP_MASTER, 0);
    ASSERT_NE(nullptr, master);
    auto* gate = new CGatePlugIn();
    IUnknown* list[1] = {gate};
    ASSERT_EQ(S_OK, bus->SetFxList(list, 1, nullptr));
    std::thread render([&] { Render(2, 2048); });
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(gate->entered, 10000));
    HANDLE read = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread meters([&] {
        float peaks[2];
        master->GetPeaks(peaks, 2);
        bus->GetPeaks(peaks, 2);
        SetEvent(read);
    });
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(read, 5000)) << "the meters waited for the plug-in";
    SetEvent(gate->release);
    meters.join();
    render.join();
    CloseHandle(read);
    // The last block: the master's own (0.1, 0.2) with the bus's 0.05 on both sides.
    float peaks[2] = {};
    ASSERT_EQ(S_OK, master->GetPeaks(peaks, 2));
    EXPECT_NEAR(0.15f, peaks[0], 1e-6);
    EXPECT_NEAR(0.25f, peaks[1], 1e-6);
    ASSERT_EQ(S_OK, bus->GetPeaks(peaks, 2));
    EXPECT_NEAR(0.05f, peaks[0], 1e-6);
    bus->RemoveAllFx();
    gate->Release();
    master->Release();
    bus->Release();
}

} // namespace
