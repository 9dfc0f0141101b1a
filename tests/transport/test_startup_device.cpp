// The transport's start-up: the driver model chosen from the preferences (a stored name that is
// gone, a stored type no model has), the master port found by its label, the master mode checked,
// the mixer's preference callback in place from start-up to shutdown, and the MIDI sync engine.
#include <gtest/gtest.h>

#include <windows.h>
#include <mmsystem.h>

#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "include/prefs.h"
#include "model/app_state.h"
#include "nkengine.h"
#include "nkmidi.h"
#include "transport/midi_sync.h"
#include "transport/transport.h"

namespace {

std::wstring Name(int32_t index)
{
    tNKDRIVERMODEL m = {};
    return Mixer_EnumDriverModels(index, &m) == S_OK ? m.szName : L"";
}

TEST(TransportStartup, TheDriverModelAndMasterPortComeFromThePreferencesOrTheFirstThatFits)
{
    ASSERT_FALSE(Name(0).empty());
    ASSERT_FALSE(Name(1).empty());
    // The clock model's ports follow its device: six channels give three pairs.
    ASSERT_EQ(S_OK, NkDevice_SetTestChannels(6));
    const struct {
        int32_t type;
        const wchar_t* name;
        const wchar_t* label;
        int32_t wantType;
        std::wstring wantName;
        int32_t wantKind;
        int32_t wantPort;
        const wchar_t* wantLabel;
    } cases[] = {
        {0, L"", L"", 0, Name(0), NKDEVICE_DEFAULT, 0, L"Output 1/2"},
        // a stored name that no longer exists: the first model of the stored type
        {1, L"A Card Long Gone", L"Output 3/4", 1, Name(1), NKDEVICE_NULL, 1, L"Output 3/4"},
        {1, Name(1).c_str(), L"Output 5/6", 1, Name(1), NKDEVICE_NULL, 2, L"Output 5/6"},
        // a stored type that no model has: the search retries with type 0 and no name
        {7, L"Whatever", L"", 0, Name(0), NKDEVICE_DEFAULT, 0, L"Output 1/2"},
        // a label no port has: port 0
        {0, L"", L"Output 9/10", 0, Name(0), NKDEVICE_DEFAULT, 0, L"Output 1/2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        g_Prefs = g_DefaultPrefs;
        g_Prefs.mixerDriverModel = c.type;
        wcscpy(g_Prefs.mixerDriverModelName, c.name);
        wcscpy(g_Prefs.defaultMasterPortLabel, c.label);
        g_Prefs.defaultMasterPort = 5;
        ASSERT_EQ(0, Transport_SelectDriverModel());
        EXPECT_EQ(c.wantType, g_Prefs.mixerDriverModel);
        EXPECT_EQ(c.wantName, std::wstring(g_Prefs.mixerDriverModelName));
        EXPECT_EQ(c.wantKind, Transport_GetDeviceKind());
        EXPECT_EQ(c.wantPort, g_Prefs.defaultMasterPort);
        EXPECT_EQ(std::wstring(c.wantLabel), std::wstring(g_Prefs.defaultMasterPortLabel));
    }
    g_Prefs = g_DefaultPrefs;
    ASSERT_EQ(S_OK, NkDevice_SetTestChannels(2));
    Transport_SelectDriverModel();
}

// A built-in model lists the ports of the channels its device opens with: a port per pair (one
// for a mono device), and from six channels the 5.1 group after the pairs; its inputs are the
// system's wave-in devices.
TEST(TransportStartup, TheBuiltInModelsListThePortsTheirDeviceHas)
{
    const struct {
        uint16_t channels;
        std::vector<std::pair<const wchar_t*, uint32_t>> ports;
    } cases[] = {
        {1, {{L"Output 1", 0x4}}},
        {2, {{L"Output 1/2", 0x3}}},
        {6, {{L"Output 1/2", 0x3}, {L"Output 3/4", 0xC}, {L"Output 5/6", 0x30}, {L"Outputs 1-6 (5.1)", 0x3F}}},
        {8, {{L"Output 1/2", 0x3}, {L"Output 3/4", 0xC}, {L"Output 5/6", 0x30}, {L"Output 7/8", 0x600},
             {L"Outputs 1-6 (5.1)", 0x3F}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels);
        ASSERT_EQ(S_OK, NkDevice_SetTestChannels(c.channels));
        tNKDRIVERMODEL m = {};
        ASSERT_EQ(S_OK, Mixer_EnumDriverModels(1, &m));
        ASSERT_EQ(NKDEVICE_NULL, m.nDeviceKind);
        ASSERT_EQ((int32_t)c.ports.size(), m.nPorts);
        EXPECT_EQ(0, m.nInputPorts) << "the clock alone records nothing";
        for (int32_t p = 0; p < m.nPorts; ++p) {
            wchar_t label[64];
            uint32_t mask = 0;
            ASSERT_EQ(S_OK, Mixer_GetDriverModelPort(1, p, label, 64));
            EXPECT_STREQ(c.ports[(size_t)p].first, label);
            ASSERT_EQ(S_OK, Mixer_GetDriverModelPortMask(1, p, &mask));
            EXPECT_EQ(c.ports[(size_t)p].second, mask) << p;
        }
        wchar_t label[64];
        EXPECT_EQ(E_INVALIDARG, Mixer_GetDriverModelPort(1, m.nPorts, label, 64));
        // The wave model's list is its own device's.
        ASSERT_EQ(S_OK, Mixer_EnumDriverModels(0, &m));
        const int32_t channels = NkDevice_GetChannelCount(NKDEVICE_DEFAULT);
        EXPECT_EQ(channels <= 2 ? 1 : channels / 2 + (channels >= 6 ? 1 : 0), m.nPorts);
        EXPECT_EQ((int32_t)std::min<UINT>(waveInGetNumDevs(), NKRECORD_MAXPORTS), m.nInputPorts);
    }
    ASSERT_EQ(S_OK, NkDevice_SetTestChannels(2));
}

TEST(TransportStartup, StartUpChecksTheMasterModeAndPutsThePreferenceCallbackInPlace)
{
    INKMixer* mixer = nullptr;
    ASSERT_EQ(S_OK, Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&mixer)));
    ASSERT_EQ(nullptr, g_CurrentProject);
    const struct {
        int32_t mode, wantMode, wantType;
    } cases[] = {{2, 2, NKMIXER_51}, {3, 1, NKMIXER_STEREO}, {1, 1, NKMIXER_STEREO}, {0, 1, NKMIXER_STEREO}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        g_Prefs = g_DefaultPrefs;
        g_Prefs.masterMode = c.mode;
        g_Prefs.transportUsesPassiveClock = 1;
        ASSERT_TRUE(NK_SUCCEEDED(Transport_Startup(g_Prefs.transportCreationFlags, 0)));
        EXPECT_EQ(c.wantMode, g_Prefs.masterMode);
        EXPECT_EQ(c.wantType, mixer->GetMixerType());
        // Without a project the device waits for the first one's format.
        EXPECT_EQ(0, mixer->GetDeviceKind());
        int64_t v = -1;
        EXPECT_EQ(S_OK, mixer->GetPref(256, &v)) << "the callback answers what was never sent";
        EXPECT_EQ(1, v);
        Transport_Shutdown();
        EXPECT_EQ(S_FALSE, mixer->GetPref(256, &v));
        EXPECT_FALSE(Transport_IsStarted());
    }
    mixer->SetMasterMode(NKMIXER_STEREO, 2);
    mixer->Release();
    g_Prefs = g_DefaultPrefs;
}

// Start-up makes the MIDI sync engine and lists the MIDI ports (a loopback pair opened before it
// among them); shutdown lets it go.
TEST(TransportStartup, StartUpMakesTheMidiSyncEngineWithThePortsListed)
{
    ASSERT_EQ(S_OK, NkMidi_OpenLoopback(L"Start-up loop"));
    g_Prefs = g_DefaultPrefs;
    ASSERT_EQ(nullptr, MidiSync_Get());
    ASSERT_TRUE(NK_SUCCEEDED(Transport_Startup(g_Prefs.transportCreationFlags, 0)));
    CMidiSyncEngine* e = MidiSync_Get();
    ASSERT_NE(nullptr, e);
    EXPECT_NE(nullptr, e->FindOutput(L"Start-up loop"));
    EXPECT_EQ(static_cast<int32_t>(midiInGetNumDevs()) + 1, ExtCtl_GetMidiInCount());
    Transport_Shutdown();
    EXPECT_EQ(nullptr, MidiSync_Get());
    EXPECT_EQ(0, ExtCtl_GetMidiOutCount());
    NkMidi_CloseLoopbacks();
    g_Prefs = g_DefaultPrefs;
}

// A start-up told to defer its devices asks no driver: no driver model is chosen, no MIDI port
// listed and no record port open until the first use, which then finds them all as start-up would.
TEST(TransportStartup, DeferredDevicesAreTakenByTheFirstUse)
{
    ASSERT_EQ(S_OK, NkMidi_OpenLoopback(L"Deferred loop"));
    g_Prefs = g_DefaultPrefs;
    g_Prefs.masterMode = 3;
    g_Prefs.transportUsesPassiveClock = 1;
    Transport_DeferDevices(1);
    ASSERT_EQ(NK_S_OK, Transport_Startup(g_Prefs.transportCreationFlags, 0));
    EXPECT_TRUE(Transport_AreDevicesPending());
    EXPECT_EQ(std::wstring(), std::wstring(g_Prefs.mixerDriverModelName));
    EXPECT_EQ(3, g_Prefs.masterMode) << "the mixer's settings wait as well";
    EXPECT_EQ(0, ExtCtl_GetMidiOutCount());
    WAVEFORMATEX format = {};
    EXPECT_TRUE(FAILED(NkRecordPort_GetFormat(0, &format)));

    // A question about the device is a use.
    EXPECT_EQ(NKDEVICE_DEFAULT, Transport_GetDeviceKind());
    EXPECT_FALSE(Transport_AreDevicesPending());
    EXPECT_EQ(Name(0), std::wstring(g_Prefs.mixerDriverModelName));
    EXPECT_EQ(1, g_Prefs.masterMode);
    ASSERT_NE(nullptr, MidiSync_Get());
    EXPECT_NE(nullptr, MidiSync_Get()->FindOutput(L"Deferred loop"));
    EXPECT_EQ(S_OK, NkRecordPort_GetFormat(0, &format)) << "a wave-in device or the tone";
    EXPECT_EQ(NK_S_OK, Transport_EnsureDevices()) << "once only";
    Transport_Shutdown();

    // Shutdown forgets the request: the next start-up takes its devices at once.
    g_Prefs = g_DefaultPrefs;
    ASSERT_TRUE(NK_SUCCEEDED(Transport_Startup(g_Prefs.transportCreationFlags, 0)));
    EXPECT_FALSE(Transport_AreDevicesPending());
    EXPECT_EQ(Name(0), std::wstring(g_Prefs.mixerDriverModelName));
    Transport_Shutdown();
    NkMidi_CloseLoopbacks();
    g_Prefs = g_DefaultPrefs;
}

} // namespace
