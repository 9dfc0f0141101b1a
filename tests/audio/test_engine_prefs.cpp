// The engine preferences: every row sent to the mixer in its order with its preference's value,
// the rows the preference callback answers (32- or 64-bit), and the mixer acting on what it reads.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "include/prefs.h"
#include "nkengine.h"
#include "nkplugin.h"
#include "transport/transport.h"

namespace {

class EnginePrefsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_Prefs = g_DefaultPrefs;
        // Values unlike each other and unlike the defaults, so that a swapped row shows.
        g_Prefs.engineLatency = 1230000;
        g_Prefs.mixerCircbufMultiplier = 3;
        g_Prefs.previewBufferTime = 21000000;
        g_Prefs.previewMinBufferTime = 510000;
        g_Prefs.engineFormatTag = 1;
        g_Prefs.engineBitsPerSample = 24;
        g_Prefs.maxNumberOfFXPerGraph = 17;
        g_Prefs.meterBufferSize = 4096;
        g_Prefs.meterPeakSampleSize = 256;
        g_Prefs.pref10223 = 5;
        g_Prefs.pref10225 = 6;
        g_Prefs.try24BitPackedFirstOnPlay = 1;
        g_Prefs.pref10276 = 8;
        g_Prefs.try24BitPackedFirstOnRec = 1;
        g_Prefs.pref10227 = 9;
        g_Prefs.pref10228 = 10;
        g_Prefs.pref10231 = 11;
        g_Prefs.closePortsOnFocusLoss = 0;
        g_Prefs.groupFxWithBuses = 1;
        g_Prefs.pref10441 = 12;
        g_Prefs.pref10442 = 0x123456789LL;
        g_Prefs.mixerRenderBufSizeMs = 1500;
        g_Prefs.mixerRenderCircBufMultiplier = 6;
        g_Prefs.transportUsesPassiveClock = 1;
        ASSERT_EQ(S_OK, Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&mixer)));
    }
    void TearDown() override
    {
        Mixer_SetMixerPrefs(nullptr, nullptr);
        g_Prefs = g_DefaultPrefs;
        Transport_ApplyMixerPrefs(mixer);
        mixer->Release();
    }
    INKMixer* mixer = nullptr;
};

TEST_F(EnginePrefsTest, EveryRowIsSentWithItsPreference)
{
    ASSERT_EQ(NK_S_OK, Transport_ApplyMixerPrefs(mixer));
    const struct {
        int32_t id;
        int64_t value;
    } rows[] = {
        {7, 1230000LL * 3 / 2}, {6, 1230000}, {16, 1}, {17, 24}, {112, 5}, {113, 6}, {130, 1}, {96, 4096},
        {97, 256}, {64, 17}, {144, 12}, {145, 0x123456789LL}, {131, 1}, {10, 21000000}, {11, 510000}, {114, 1},
        {115, 8}, {116, 1}, {128, 9}, {129, 10}, {146, 1500}, {147, 6},
    };
    for (const auto& r : rows) {
        int64_t v = -1;
        EXPECT_EQ(S_OK, mixer->GetPref(r.id, &v)) << r.id;
        EXPECT_EQ(r.value, v) << "id " << r.id;
    }
    // The buffer time is kept in the preferences as it is sent.
    EXPECT_EQ(1230000LL * 3 / 2, g_Prefs.engineBufferTime);
    // The focus switch is sent inverted: closing ports on focus loss sends 0.
    g_Prefs.closePortsOnFocusLoss = 1;
    ASSERT_EQ(NK_S_OK, Transport_ApplyMixerPrefs(mixer));
    int64_t v = -1;
    mixer->GetPref(130, &v);
    EXPECT_EQ(0, v);
}

TEST_F(EnginePrefsTest, TheCallbackAnswersItsRowsInTheirWidths)
{
    const struct {
        int32_t id;
        int32_t result;
        bool wide;
        int64_t value;
    } rows[] = {
        {6, 0, true, 1230000},
        {7, 0, true, 1230000LL * 3 / 2},
        {145, 0, true, 0x123456789LL},
        {64, 0, false, 17},
        {130, 0, false, 11},   // the callback's own preference, not the focus switch
        {256, 0, false, 1},
        {16, 1, false, 0},     // sent when the device opens, never answered
        {17, 1, false, 0},
        {146, 1, false, 0},
        {147, 1, false, 0},
        {9999, 1, false, 0},
    };
    for (const auto& r : rows) {
        uint8_t out[8];
        memset(out, 0xAB, sizeof(out));
        ASSERT_EQ(r.result, Transport_MixerPrefCallback(mixer, nullptr, r.id, out)) << r.id;
        if (r.result != 0) {
            EXPECT_EQ(0xAB, out[0]) << "nothing written for " << r.id;
            continue;
        }
        int64_t got = 0;
        if (r.wide) {
            memcpy(&got, out, 8);
        } else {
            int32_t narrow = 0;
            memcpy(&narrow, out, 4);
            got = narrow;
            EXPECT_EQ(0xAB, out[4]) << "a 32-bit id writes 4 bytes: " << r.id;
        }
        EXPECT_EQ(r.value, got) << r.id;
    }
    EXPECT_EQ(1, Transport_MixerPrefCallback(mixer, nullptr, 6, nullptr));
}

TEST_F(EnginePrefsTest, TheMixerReadsThroughTheCallbackAndKeepsItsGraphsToTheLimit)
{
    // Never sent, so only the callback knows it.
    int64_t v = -1;
    EXPECT_EQ(S_FALSE, mixer->GetPref(256, &v));
    EXPECT_EQ(0, v);
    Mixer_SetMixerPrefs(Transport_MixerPrefCallback, nullptr);
    EXPECT_EQ(S_OK, mixer->GetPref(256, &v));
    EXPECT_EQ(1, v);
    EXPECT_EQ(S_FALSE, mixer->GetPref(9999, &v));

    ASSERT_EQ(S_OK, mixer->SetPref(NKPREF_MAXFXPERGRAPH, 2));
    INKMixerStrip* master = nullptr;
    ASSERT_EQ(S_OK, mixer->FindStrip(&master, NKSTRIP_MASTER, 0));
    IUnknown* fx[3] = {};
    EXPECT_EQ(S_OK, master->InsertFx(&CLSID_NkGainPlugIn, -1, &fx[0]));
    EXPECT_EQ(S_OK, master->InsertFx(&CLSID_NkGainPlugIn, -1, &fx[1]));
    EXPECT_EQ(S_FALSE, master->InsertFx(&CLSID_NkGainPlugIn, -1, &fx[2]));
    EXPECT_EQ(nullptr, fx[2]);
    int32_t n = 0;
    master->GetFxCount(&n);
    EXPECT_EQ(2, n);
    for (IUnknown* p : fx)
        if (p)
            p->Release();
    master->RemoveAllFx();
    master->Release();
}

} // namespace
