// The transport's start-up: the driver model chosen from the preferences (a stored name that is
// gone, a stored type no model has), the master port found by its label, the master mode checked,
// the mixer's preference callback in place from start-up to shutdown, and the MIDI sync engine.
#include <gtest/gtest.h>

#include <windows.h>
#include <mmsystem.h>

#include <string.h>
#include <wchar.h>

#include <string>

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
    Transport_SelectDriverModel();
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

} // namespace
