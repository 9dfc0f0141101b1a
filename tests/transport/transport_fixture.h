// The transport front end on the engine's null device, with a frame window that runs the posted
// notices, a main loop's periodic slot, and a main timeline that notes what it is told. The host
// callback is wrapped so that the order of the engine's host messages can be read back.
#pragma once

#include <windows.h>

#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/media_fixtures.h"
#include "nkengine.h"

class CMidiSyncEngine;
struct tPROJECT;
struct tTRACK;

namespace transporttest {

// What the main timeline was told, in order: "begin@t", "end", and play positions.
struct ViewLog {
    std::vector<std::string> calls;
    std::vector<int64_t> positions;
    int64_t cursor = 0;
};

// The host messages of one run: time and start first, then cycles each followed by the tracks'
// block of the master, the stop last and nothing after it.
void ExpectRunOrder(const std::vector<int32_t>& codes, int minCycles);

// Loopback MIDI pairs of the given names and the sync engine over every port, all switched on.
CMidiSyncEngine* OpenLoopbackEngine(std::initializer_list<const wchar_t*> names);

class TransportTest : public ::testing::Test {
public:
    static ViewLog s_View;

protected:
    void SetUp() override;
    void TearDown() override;

    // Runs posted notices and the periodic callback until the condition holds or time runs out.
    bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs);
    void PumpFor(DWORD ms);
    // Host message codes so far (cycle and block messages included).
    std::vector<int32_t> HostCodes();
    void ClearHostCodes();
    tTRACK* AddTrack();
    // A track with one event of a second from the start, of a 16-bit ramp file at the fixture's rate.
    tTRACK* AddRampTrack();
    // The record port as a 16-bit stereo input at the fixture's rate (a file port of one frame).
    void OpenPcm16Port(int32_t port);
    static WAVEFORMATEX Pcm16Stereo();

    tPROJECT* project = nullptr;
    INKMixer* mixer = nullptr;
    INKTransport* transport = nullptr;
    fixtures::TempDir dir;
    HWND frame = nullptr;
    std::vector<std::wstring> boxes;   // error boxes: context and result
    static constexpr uint32_t kRate = 48000;
    static constexpr int32_t kBlock = 480;
};

} // namespace transporttest
