// The program exports the image, DIB and window helpers for plug-ins and companion modules, also
// those it never calls itself; the DIB helpers under names that carry their argument types.
#include <gtest/gtest.h>

#include <windows.h>

#include "shell_test_util.h"

namespace {

TEST(ProgramExports, TheHelpersForPlugInsAreExported)
{
    HMODULE program = LoadLibraryExW(shelltest::ProgramPath().c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(nullptr, program);
    const char* const names[] = {
        "DibSection_Create", "DibSection_Free", "NkImageList_Create", "NkImageList_CreateFromTGA",
        "NkImageList_Destroy", "NkImageList_Colorize", "NkImageList_BltToDibSection", "NkImageList_BltToDC",
        "NkLoadResourcePngDib", "NkLoadResourcePngDibEx", "NkLoadDiskPngDib", "NkLoadDiskPngDibEx",
        "NkLoadResourceJpegDib", "NkLoadResourceJpegDibEx", "NkLoadDiskJpegDib", "NkLoadDiskJpegDibEx",
        "NkWnd_ForwardMsg",
        "_Z19PMBlend_DUALALPHACHP7tNKRGBAS0_jh@16",
        "_Z20NkDibAlphaToCheckersPK19tagBITMAPINFOHEADERPvPK7tagRECTiS1_PKviiiPK11tNKDIBPIXELSA_@44",
        "_Z16NkDibGetDataRectP7tagRECTPK19tagBITMAPINFOHEADERPKvPKS_iii@28",
        "_Z11NkDibAdjustPK19tagBITMAPINFOHEADERPvPK7tagRECTiS1_PKvS5_iPK12tNKDIBADJUST@36",
        "_Z31NkDibCalculateScalingRectanglesP7tagRECTdS0_dPK14tNKDIBCSRPROPS@28",
    };
    for (const char* name : names)
        EXPECT_NE(nullptr, GetProcAddress(program, name)) << name;
    FreeLibrary(program);
}

} // namespace
