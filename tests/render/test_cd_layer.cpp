// The CD layer of this build: it starts and stops, finds no drives, and refuses calls on a drive.
#include <gtest/gtest.h>

#include "nkcd.h"

namespace {

TEST(CdLayer, StartsFindsNoDrivesAndRefusesDriveCalls)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    ASSERT_EQ(0, NkCdi_Initialize(instance, 0, L"Tovin", 0));
    ASSERT_EQ(0, NkCdx_Initialize(instance, 0, L"Tovin", 0x409));
    tNKLIST* devices = nullptr;
    ASSERT_EQ(0, cdr_AutoFindDevices(&devices, 0));
    ASSERT_NE(nullptr, devices);
    EXPECT_EQ(0, devices->nCount);
    EXPECT_EQ(int32_t(sizeof(tCDRDEVICE)), devices->nItemSize);
    NkList_Destroy(devices);
    EXPECT_EQ(int32_t(0x80070057), cdr_AutoFindDevices(nullptr, 0));
    tCDRDEVICE device = {};
    HANDLE handle = reinterpret_cast<HANDLE>(1);
    EXPECT_EQ(int32_t(0x8004E00A), cdr_Open(&device, &handle));
    EXPECT_EQ(nullptr, handle);
    uint8_t info = 0xFF;
    EXPECT_EQ(int32_t(0x8004E00A), cdr_GetMediaInfo(nullptr, &info));
    EXPECT_EQ(0, info & CDR_MEDIA_PRESENT);
    uint32_t sectors = 7;
    EXPECT_EQ(int32_t(0x8004E00A), NkCDGetFreeSpaceData(nullptr, &sectors, 0));
    EXPECT_EQ(0u, sectors);
    EXPECT_EQ(0, cdr_Close(nullptr));
    EXPECT_EQ(0, NkCdx_Terminate(instance));
    EXPECT_EQ(0, NkCdi_Terminate(instance));
}

} // namespace
