// External video devices through the driver folder: drivers are taken only with all their
// exports, devices are probed on a refresh, and the current one opens on demand and takes frames.
#include "preview/video_device.h"

#include <gtest/gtest.h>

#include <dbt.h>

#include <string>

#include "../media/media_fixtures.h"

struct tNKNULLVIDEOSTATS {
    int32_t opens, outputOpens, outputCloses, frames, repeats, playbacks, width, height;
    double rate;
    uint32_t lastPixel;
    int32_t lastWidth;
    int32_t encoded, pulldown, settingsCalls, refreshes;
};

namespace {

const GUID kNullDevice = {0x7C1E5A30, 0x92B4, 0x4D6F, {0xA1, 0x58, 0x3E, 0x0B, 0xC9, 0x72, 0x14, 0xD6}};

std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    *(wcsrchr(path, L'\\') + 1) = 0;
    return path;
}

class VideoDeviceTest : public testing::Test {
protected:
    void SetUp() override { manager_ = tVIDEODEVICEMGR{}; }
    void TearDown() override { VideoDevice_Shutdown(&manager_); }

    // A driver folder holding copies of the named driver builds.
    std::wstring Folder(std::initializer_list<const wchar_t*> drivers)
    {
        const std::wstring folder = dir_.Path(L"") ;
        for (const wchar_t* d : drivers)
            EXPECT_TRUE(CopyFileW((ProgramFolder() + d).c_str(), (folder + d).c_str(), FALSE)) << d;
        return folder;
    }

    template <class F>
    F Export(const char* name)
    {
        HMODULE m = GetModuleHandleW(L"TovinNullVideo.dll");
        return m ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name))) : nullptr;
    }

    tNKNULLVIDEOSTATS Stats()
    {
        tNKNULLVIDEOSTATS s = {};
        if (auto get = Export<void(__cdecl*)(tNKNULLVIDEOSTATS*)>("NkNullVideo_GetStats"))
            get(&s);
        return s;
    }
    void Reset(int present, int outputFails)
    {
        if (auto reset = Export<void(__cdecl*)(int32_t, int32_t)>("NkNullVideo_Reset"))
            reset(present, outputFails);
    }

    fixtures::TempDir dir_;
    tVIDEODEVICEMGR manager_;
};

TEST_F(VideoDeviceTest, OnlyDriversWithEveryExportReportDevices)
{
    const std::wstring folder = Folder({L"TovinNullVideoPartial.dll", L"TovinNullVideo.dll"});
    EXPECT_EQ(1, VideoDevice_LoadDrivers(&manager_, folder.c_str()));
    EXPECT_EQ(nullptr, GetModuleHandleW(L"TovinNullVideoPartial.dll")) << "a driver lacking an export is unloaded";
    EXPECT_NE(nullptr, GetModuleHandleW(L"TovinNullVideo.dll"));
    ASSERT_EQ(1, VideoDevice_GetCount(&manager_));
    tVIDEODEVICE* d = VideoDevice_Get(&manager_, 0);
    wchar_t name[8];
    EXPECT_EQ(7, VideoDevice_GetName(d, name, 8));
    EXPECT_STREQ(L"Tovin N", name);
    EXPECT_TRUE(IsEqualGUID(kNullDevice, d->guid));
    EXPECT_EQ(1, VideoDevice_CanTakeRenderedFrames(d));
    // An empty folder, or none: no devices.
    tVIDEODEVICEMGR other = {};
    EXPECT_EQ(0, VideoDevice_LoadDrivers(&other, (folder + L"none\\").c_str()));
    EXPECT_EQ(1, VideoDevice_IsNoneSelected(&other));
}

TEST_F(VideoDeviceTest, TheCurrentDeviceIsProbedOpenedOnDemandAndTakesFrames)
{
    ASSERT_EQ(1, VideoDevice_LoadDrivers(&manager_, Folder({L"TovinNullVideo.dll"}).c_str()));
    Reset(1, 0);
    // Nothing selected (the all-zero preference): no current device.
    EXPECT_EQ(nullptr, VideoDevice_LockCurrent(&manager_));
    VideoDevice_RefreshAll(&manager_);
    VideoDevice_SelectByGuid(&manager_, kNullDevice);
    EXPECT_EQ(0, VideoDevice_IsNoneSelected(&manager_));
    tVIDEODEVICE* d = VideoDevice_LockCurrent(&manager_);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(S_OK, VideoDevice_Configure(&manager_, SIZE{720, 480}, 29.97));
    EXPECT_EQ(720, Stats().width);
    EXPECT_EQ(2, VideoDevice_GetLatency(d));
    ASSERT_NE(nullptr, VideoDevice_GetFrameBuffer(d));
    EXPECT_EQ(480, VideoDevice_GetFrameBuffer(d)->nHeight);
    // Frames go to the device; closing the output opens it again on the next frame.
    BITMAPINFOHEADER h = {sizeof(h), 4, 2, 1, 32, BI_RGB};
    uint32_t bits[8] = {0x00FF8040u};
    EXPECT_EQ(S_OK, VideoDevice_ShowFrame(d, &h, 1.0, 0, bits, 0, 0));
    VideoDevice_CloseCurrent(&manager_);
    EXPECT_EQ(1, Stats().outputCloses);
    EXPECT_EQ(S_OK, VideoDevice_ShowFrame(d, &h, 1.0, 0, bits, 0, 1));
    const tNKNULLVIDEOSTATS s = Stats();
    EXPECT_EQ(2, s.frames);
    EXPECT_EQ(1, s.repeats);
    EXPECT_EQ(1, s.outputOpens);
    EXPECT_EQ(0x00FF8040u, s.lastPixel);
    // Suspended, a closed output stays closed and the frame is not taken.
    VideoDevice_SetOutputEnabled(&manager_, 1);
    VideoDevice_CloseCurrent(&manager_);
    EXPECT_EQ(1, VideoDevice_ShowFrame(d, &h, 1.0, 0, bits, 0, 0));
    VideoDevice_SetOutputEnabled(&manager_, 0);
    VideoDevice_Unlock(&manager_, d);
    // An output that fails to open latches the failure: no frame buffer until it is cleared.
    Reset(1, 1);
    EXPECT_EQ(1, VideoDevice_ShowFrame(d, &h, 1.0, 0, bits, 0, 0));
    EXPECT_EQ(1, VideoDevice_HasFailed(d));
    EXPECT_EQ(nullptr, VideoDevice_GetFrameBuffer(d));
    // Unplugged: the refresh finds it gone; frames are refused.
    Reset(0, 0);
    const int32_t changes = VideoDevice_GetChangeCount(d);
    VideoDevice_RefreshAll(&manager_);
    EXPECT_GT(VideoDevice_GetChangeCount(d), changes);
    EXPECT_EQ(0, VideoDevice_HasFailed(d));
    EXPECT_EQ(nullptr, VideoDevice_LockCurrent(&manager_));
    EXPECT_EQ(static_cast<NKRESULT>(0x8004E015), VideoDevice_ShowFrame(d, &h, 1.0, 0, bits, 0, 0));
    Reset(1, 0);
}

// The device's settings block goes to and from the driver; its output takes encoded frames only
// while open and says when it is; the pulldown of the configuration reaches the driver.
TEST_F(VideoDeviceTest, SettingsAndTheOutputInterfaceReachTheDriver)
{
    ASSERT_EQ(1, VideoDevice_LoadDrivers(&manager_, Folder({L"TovinNullVideo.dll"}).c_str()));
    Reset(1, 0);
    VideoDevice_RefreshAll(&manager_);
    VideoDevice_SelectByGuid(&manager_, kNullDevice);
    tVIDEODEVICE* d = VideoDevice_LockCurrent(&manager_);
    ASSERT_NE(nullptr, d);
    GUID guid = {};
    VideoDevice_GetGuid(d, &guid);
    EXPECT_TRUE(IsEqualGUID(kNullDevice, guid));
    uint32_t flags = 0;
    EXPECT_EQ(0, VideoDevice_GetFlags(d, &flags));
    EXPECT_EQ(VIDEODEVF_HOTPLUG | VIDEODEVF_RENDERED, flags & 0x3u);
    EXPECT_EQ(-1, VideoDevice_GetFlags(nullptr, &flags));
    EXPECT_NE(nullptr, VideoDevice_GetInstance(d));

    // Settings: a block of the driver's size, written back and read again.
    void* block = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(S_OK, VideoDevice_GetSettings(d, &block, &size));
    ASSERT_EQ(16u, size);
    static_cast<uint8_t*>(block)[3] = 0x5A;
    EXPECT_EQ(S_OK, VideoDevice_SetSettings(d, block));
    ASSERT_EQ(S_OK, VideoDevice_GetSettings(d, &block, &size));
    EXPECT_EQ(0x5A, static_cast<uint8_t*>(block)[3]);
    VideoDevice_FreeSettings(block);
    EXPECT_EQ(NK_E_POINTER, VideoDevice_SetSettings(d, nullptr));
    EXPECT_EQ(S_OK, VideoDevice_SettingsCall(d, 1, 2));
    EXPECT_EQ(S_OK, VideoDevice_RefreshSettings(d));
    EXPECT_EQ(1, Stats().settingsCalls);
    EXPECT_EQ(1, Stats().refreshes);
    EXPECT_EQ(static_cast<NKRESULT>(0x80004002), VideoDevice_SettingsCall(nullptr, 1, 2));

    // The output: not open yet, so encoded frames wait; opened by a frame, it takes them.
    const uint8_t encoded[8] = {};
    EXPECT_EQ(1, VideoDevice_IsOutputReady(d));
    EXPECT_EQ(1, VideoDevice_OutputFrame(d, encoded, nullptr));
    EXPECT_EQ(0, Stats().encoded);
    BITMAPINFOHEADER h = {sizeof(h), 4, 2, 1, 32, BI_RGB};
    uint32_t bits[8] = {};
    EXPECT_EQ(S_OK, VideoDevice_ShowFrame(d, &h, 1.0, 0, bits, 0, 0));
    EXPECT_EQ(0, VideoDevice_IsOutputReady(d));
    EXPECT_EQ(S_OK, VideoDevice_OutputFrame(d, encoded, nullptr));
    EXPECT_EQ(1, Stats().encoded);
    EXPECT_EQ(1, VideoDevice_OpenCurrent(&manager_, SIZE{720, 480}, 25.0, 1));
    VideoDevice_Unlock(&manager_, d);

    // The configuration's pulldown reaches the driver.
    const int32_t pulldown = 3;
    EXPECT_EQ(S_OK, VideoDevice_Configure(&manager_, SIZE{720, 480}, 29.97, &pulldown));
    EXPECT_EQ(3, Stats().pulldown);
}

TEST(VideoDeviceNotices, OnlyInterfaceArrivalsAndRemovalsAreDeviceChanges)
{
    DEV_BROADCAST_HDR iface = {sizeof(iface), DBT_DEVTYP_DEVICEINTERFACE, 0};
    DEV_BROADCAST_HDR volume = {sizeof(volume), DBT_DEVTYP_VOLUME, 0};
    struct {
        WPARAM event;
        const DEV_BROADCAST_HDR* header;
        int change;
    } cases[] = {{DBT_DEVICEARRIVAL, &iface, 1},
                 {DBT_DEVICEREMOVECOMPLETE, &iface, 1},
                 {DBT_DEVICEQUERYREMOVE, &iface, 0},
                 {DBT_DEVICEARRIVAL, &volume, 0},
                 {DBT_DEVICEARRIVAL, nullptr, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c.change, VideoDevice_IsDeviceChange(c.event, c.header)) << c.event;
}

} // namespace
