// Printing to tape through the null video device: the pattern with its tone, the black leader,
// every frame of the range in order with the range's mix, the black trailer; a device that fails
// part way stops the print with its error and leaves nothing behind.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "include/prefs.h"
#include "model/app_state.h"
#include "nkvideodriver.h"
#include "preview/video_device.h"
#include "render/print_tape.h"
#include "render/null_video_fixture.h"
#include "render/render_fixture.h"
#include "resources/render_res.h"
#include "thread_dialog.h"

using namespace fixtures;

namespace {

using tOUT = tPRINTEDOUTPUT;

// Each test prints into the null driver and then reads back what it recorded: counters, the list
// of outputs and the registered sounds.
class PrintTape : public testing::Test {
protected:
    void SetUp() override
    {
        // Cleared before the selection, so no test inherits a device from the one before.
        g_VideoDeviceMgr = tVIDEODEVICEMGR{};
        ASSERT_TRUE(NullVideo_Select(drivers_));
        Mode(0, -1);
    }
    void TearDown() override
    {
        // The driver can stay loaded between tests, so a failure mode set by one test must be
        // undone here.
        Mode(0, -1);
        // Shutdown works on the manager's contents, so they are zeroed only afterwards.
        VideoDevice_Shutdown(&g_VideoDeviceMgr);
        g_VideoDeviceMgr = tVIDEODEVICEMGR{};
    }
    void Mode(int32_t mode, int32_t failAt)
    {
        if (auto set = NullVideoExport<void(__cdecl*)(int32_t, int32_t)>("NkNullVideo_SetPrintMode"))
            set(mode, failAt);
    }
    tNKNULLPRINTSTATS Stats() { return NullVideo_PrintStats(); }
    std::vector<tOUT> Printed() { return NullVideo_Printed(); }
    // Asks twice: with a null buffer for the size, then for the bytes. A missing export or a size
    // of zero or less gives an empty vector.
    std::vector<uint8_t> Sound(int32_t id)
    {
        auto get = NullVideoExport<int32_t(__cdecl*)(int32_t, uint8_t*, int32_t)>("NkNullVideo_GetPrintedSound");
        const int32_t size = get ? get(id, nullptr, 0) : -1;
        std::vector<uint8_t> b(size > 0 ? size : 0);
        if (size > 0)
            get(id, b.data(), size);
        return b;
    }
    static tPRINTOPTIONS Options(uint32_t flags)
    {
        // Left uninitialised until the preferences fill it; the fields the tests count on are then
        // overwritten, so a user's settings don't change the expected frame counts.
        tPRINTOPTIONS o;
        PrintOptions_FromPrefs(&o);
        o.flags = flags;
        o.patternSeconds = 0.2;    // 5 frames at 25 a second
        o.leaderSeconds = 0.12;    // 3
        o.trailerSeconds = 0.08;   // 2
        o.width = RenderProject::kWidth;
        o.height = RenderProject::kHeight;
        o.bits = 32;
        VideoFormatDesc_Init(&o.videoFormat, 25.0, 0, 1.0);
        o.wizardFlags = PRINTW_NOLOOP;
        return o;
    }

    // Members are destroyed after TearDown, so this folder outlasts the device's shutdown.
    TempDir drivers_;
};

TEST_F(PrintTape, EveryFrameGoesOutInOrderBetweenPatternLeaderAndTrailer)
{
    RenderProject rp(true);
    tPRINTOPTIONS o = Options(PRINTF_TONE | PRINTF_DEVICECONTROL);
    ASSERT_EQ(NK_S_OK, DeviceRender_QueuePrint(rp.project, &o));
    // Read straight after the call without pumping messages: the print has run to its end by the
    // time it returns.
    const tNKNULLPRINTSTATS s = Stats();
    EXPECT_EQ(1, s.starts);
    EXPECT_EQ(1, s.deviceControl);
    EXPECT_EQ(1, s.recordings) << "device control begins the recording";
    EXPECT_EQ(1, s.stops);
    EXPECT_EQ(0, s.formatSet) << "the output is let go after the print";
    const std::vector<tOUT> out = Printed();
    // 35 outputs: 0 to 4 pattern, 5 to 7 leader, 8 to 32 the project's frames, 33 and 34 trailer.
    ASSERT_EQ(size_t(5 + 3 + 25 + 2), out.size());
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(0, out[i].still) << "the pattern";
        EXPECT_EQ(1, out[i].sound) << "with the tone";
    }
    for (int i : {5, 6, 7, 33, 34}) {
        EXPECT_EQ(1, out[i].still) << i << ": black";
        EXPECT_EQ(2, out[i].sound) << i << ": silence";
    }
    for (int n = 0; n < 25; ++n) {
        // A still of -1 marks a real frame. Its number is stamped in the picture, so a skipped,
        // repeated or swapped frame shows up as a wrong n.
        const tOUT& f = out[8 + n];
        ASSERT_EQ(-1, f.still) << n;
        EXPECT_EQ(0, f.sound) << "the frames carry the mix";
        EXPECT_EQ(n, ReadStamp(f.row.data(), RenderProject::kWidth, f.bits / 8)) << "frame " << n;
    }
    // The device heard the project's mix, a frame's worth with each frame.
    const std::vector<uint8_t> mix = rp.Reference(48000, 16, 0, 10000000);
    EXPECT_EQ(mix, Sound(0));
    // The tone: 1 kHz at -20 dB in both channels.
    const std::vector<uint8_t> tone = Sound(1);
    // 48000 / 25 is 1920 samples a frame, at 4 bytes for two 16-bit channels, over 5 pattern
    // frames: 38400 bytes.
    ASSERT_EQ(size_t(5 * 1920 * 4), tone.size());
    int16_t peak = 0;
    for (size_t i = 0; i + 1 < tone.size(); i += 2)
        peak = std::max<int16_t>(peak, static_cast<int16_t>(tone[i] | tone[i + 1] << 8));
    // -20 dB is a tenth of full scale: 32767 / 10 is about 3277, with 2 steps left for rounding.
    EXPECT_NEAR(3277, peak, 2);
    const std::vector<uint8_t> silence = Sound(2);
    EXPECT_EQ(std::vector<uint8_t>(silence.size(), 0), silence);
}

int s_Countdowns = 0;

// The countdown of a manual print, started with a delay of 0.3 s as the user would.
VOID CALLBACK StartCountdown(HWND, UINT, UINT_PTR id, DWORD)
{
    // The timer may tick before the dialog exists; it then stays set and looks again at the next
    // tick.
    HWND d = testdlg::FindThreadDialog(L"Print");
    if (!d)
        return;
    // Stopped before the click, so a later tick can't press Start again while the countdown runs.
    KillTimer(nullptr, id);
    ++s_Countdowns;
    SetDlgItemTextW(d, IDC_PC_DELAY, L"0.3");
    SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDC_PC_START, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(d, IDC_PC_START)));
}

VOID CALLBACK CancelCountdown(HWND, UINT, UINT_PTR id, DWORD)
{
    if (HWND d = testdlg::FindThreadDialog(L"Print")) {
        KillTimer(nullptr, id);
        SendMessageW(d, WM_COMMAND, IDCANCEL, 0);
    }
}

TEST_F(PrintTape, AManualPrintWaitsForTheCountdownAndThePatternCarriesSilence)
{
    RenderProject rp(true);
    tPRINTOPTIONS o = Options(0);
    o.leaderSeconds = o.trailerSeconds = 0;
    s_Countdowns = 0;
    // Set before the print is queued, because that call doesn't return until the countdown dialog
    // has been answered.
    SetTimer(nullptr, 0, 50, StartCountdown);
    ASSERT_EQ(NK_S_OK, DeviceRender_QueuePrint(rp.project, &o));
    EXPECT_EQ(1, s_Countdowns);
    // 0.3 s in units of 100 ns.
    EXPECT_EQ(3000000, g_Prefs.dvPrintPrintManualDelay) << "the delay is kept";
    const std::vector<tOUT> out = Printed();
    ASSERT_EQ(size_t(5 + 25), out.size());
    // Sounds are numbered as they are registered. Without a tone the silence takes 1; in the test
    // with a tone it was 2.
    EXPECT_EQ(1, out[0].sound) << "the silence, registered after the mix";
    EXPECT_EQ(0, Stats().recordings) << "manual mode records nothing itself";
    // No pattern at all: only the black still, for frames where nothing shows.
    tPRINTOPTIONS bare = Options(PRINTF_TONE | PRINTF_DEVICECONTROL);
    bare.patternSeconds = bare.leaderSeconds = bare.trailerSeconds = 0;
    ASSERT_EQ(NK_S_OK, DeviceRender_QueuePrint(rp.project, &bare));
    EXPECT_EQ(1, Stats().stills);
    EXPECT_EQ(size_t(25), Printed().size());
    // A cancelled countdown prints nothing.
    tPRINTOPTIONS manual = Options(0);
    SetTimer(nullptr, 0, 50, CancelCountdown);
    EXPECT_EQ(static_cast<NKRESULT>(0x8004E00C), DeviceRender_QueuePrint(rp.project, &manual));
    EXPECT_EQ(0, Stats().formatSet);
}

TEST_F(PrintTape, ADeviceThatFailsStopsThePrintAndLeavesNothingBehind)
{
    RenderProject rp(true);
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::vector<std::wstring> before = ListFolder(temp);
    // The failure falls inside the range: 5 pattern and 3 leader outputs plus frames 0 to 3 make
    // the 12 that go out.
    Mode(1, 12);
    tPRINTOPTIONS o = Options(PRINTF_DEVICECONTROL);
    EXPECT_TRUE(NK_FAILED(DeviceRender_QueuePrint(rp.project, &o)));
    EXPECT_EQ(size_t(12), Printed().size()) << "everything before the failure went out";
    // The device must be stopped once even though the print failed.
    EXPECT_EQ(1, Stats().stops);
    EXPECT_EQ(0, Stats().formatSet);
    EXPECT_EQ(before, ListFolder(temp)) << "the mix file is deleted";
    // No device selected: nothing is printed.
    Mode(0, -1);
    // The failure mode is off again, so the error below comes from the missing device.
    VideoDevice_SelectByGuid(&g_VideoDeviceMgr, GUID{});
    EXPECT_EQ(static_cast<NKRESULT>(0x8004E015), DeviceRender_QueuePrint(rp.project, &o));
}

TEST(PrintTapeParts, ToneSourceNeedsSixteenBits)
{
    // Mono, 48000 samples a second at 2 bytes each, hence 96000 bytes a second.
    WAVEFORMATEX f = {WAVE_FORMAT_PCM, 1, 48000, 96000, 2, 16, 0};
    INkAudioStream* tone = ToneSource_Create(f, -100.0, 1000.0);
    ASSERT_NE(nullptr, tone);
    int16_t buffer[64];
    int32_t read = 0;
    EXPECT_EQ(S_OK, tone->ReadSamples(0, buffer, 64, &read));
    EXPECT_EQ(64, read);
    // -100 dB scales 32767 by 0.00001 to about 0.33, less than one 16-bit step, so the samples
    // come out as zero.
    EXPECT_EQ(std::vector<int16_t>(64, 0), std::vector<int16_t>(buffer, buffer + 64)) << "-100 dB is silence";
    tone->Release();
    f.wBitsPerSample = 24;
    tone = ToneSource_Create(f, -20.0, 1000.0);
    // The stream is created even for 24 bits; the refusal comes on reading. The count still held
    // 64 from the first read, so the zero checked next shows that a failing read resets it.
    EXPECT_EQ(static_cast<HRESULT>(0x8004E035), tone->ReadSamples(0, buffer, 8, &read));
    EXPECT_EQ(0, read);
    tone->Release();
}

} // namespace
