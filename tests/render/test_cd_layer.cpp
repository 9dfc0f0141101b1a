// The CD layer: it starts and stops, lists the disc image recorder (a writer with a blank disc of
// 80 minutes and its speeds), and refuses calls on a drive it does not know.
#include <gtest/gtest.h>

#include <cstring>

#include "nkcd.h"

namespace {

// Works through one session in order: both layers start, the recorder is listed, opened, queried
// and closed, then refusals are checked before the layers stop in reverse order.
TEST(CdLayer, ListsTheImageRecorderAndRefusesUnknownDrives)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    ASSERT_EQ(0, NkCdi_Initialize(instance, 0, L"Tovin", 0));
    ASSERT_EQ(0, NkCdx_Initialize(instance, 0, L"Tovin", 0x409));
    tNKLIST* devices = nullptr;
    ASSERT_EQ(0, cdr_AutoFindDevices(&devices, 0));
    ASSERT_NE(nullptr, devices);
    ASSERT_EQ(1, devices->nCount);
    EXPECT_EQ(int32_t(sizeof(tCDRDEVICE)), devices->nItemSize);
    static_assert(sizeof(tPARAMETERS_DEVDES) == 652, "the description is 652 bytes");
    // The four bytes of dwCaps end where nDrive begins, 824 + 4 = 828, so padding or a new field
    // between them stops the build.
    static_assert(offsetof(tCDRDEVICE, dwCaps) == 824 && offsetof(tCDRDEVICE, nDrive) == 828, "device record");
    static_assert(sizeof(cdrcaps_tag) == 404 && sizeof(tCDRTOC) == 7568, "caps and table of contents");
    static_assert(sizeof(tNKDAOXBURN) == 720 && sizeof(tNKTAOXBURN) == 676 && sizeof(tNKDAEX) == 680, "records");
    static_assert(sizeof(tNKCDLAYOUTENTRY) == 56 && sizeof(tNKDAEXITEM) == 48, "items");
    // Points into the list's own storage, so it must not be used once NkList_Destroy has run.
    const tCDRDEVICE* recorder = static_cast<const tCDRDEVICE*>(devices->pItems);
    EXPECT_TRUE(recorder->dwCaps & CDRDEV_WRITES_CDR);
    EXPECT_LT(recorder->des.nAdapter, 0);

    HANDLE handle = nullptr;
    ASSERT_EQ(0, cdr_Open(&recorder->des, &handle));
    uint8_t info = 0xFF;
    ASSERT_EQ(0, cdr_GetMediaInfo(handle, &info));
    EXPECT_EQ(CDR_MEDIA_PRESENT, info);   // blank and writable
    uint32_t sectors = 0;
    ASSERT_EQ(0, NkCDGetFreeSpaceData(handle, &sectors, 0));
    // A CD holds 75 sectors per second, so 80 minutes come to 360000.
    EXPECT_EQ(80u * 60u * 75u, sectors);
    cdrcaps_tag caps = {};
    caps.cbSize = sizeof caps;
    ASSERT_EQ(0, cdr_GetDeviceCaps(handle, &caps));
    // Must stop the test on zero, since the next line indexes nWriteSpeeds - 1.
    ASSERT_GT(caps.nWriteSpeeds, 0);
    EXPECT_FLOAT_EQ(48.0f, cdr_DataRateToSpeedIndex(caps.dwMaxRate, caps.adwWriteRates[caps.nWriteSpeeds - 1]));
    tCDRTOC toc;
    EXPECT_EQ(int32_t(0x8004E0CB), cdr_ReadTOC(handle, &toc, 32, nullptr));   // nothing to read on a blank disc
    EXPECT_EQ(0, cdr_Close(handle));

    tPARAMETERS_DEVDES other = {};
    wcscpy(other.szDevice, L"SomeDrive");
    EXPECT_EQ(int32_t(0x8004E00A), cdr_Open(&other, &handle));
    // The variable still held the closed handle from above, so null here shows that the failed
    // open cleared it.
    EXPECT_EQ(nullptr, handle);
    EXPECT_EQ(int32_t(0x8004E00A), cdr_GetMediaInfo(nullptr, &info));
    // This is E_INVALIDARG, for the missing output pointer; a null handle gets the unknown drive's
    // code instead.
    EXPECT_EQ(int32_t(0x80070057), cdr_AutoFindDevices(nullptr, 0));
    // Closing a null handle counts as success, unlike querying one.
    EXPECT_EQ(0, cdr_Close(nullptr));
    NkList_Destroy(devices);
    EXPECT_EQ(0, NkCdx_Terminate(instance));
    EXPECT_EQ(0, NkCdi_Terminate(instance));
}

} // namespace
