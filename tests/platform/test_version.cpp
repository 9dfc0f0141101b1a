#include <gtest/gtest.h>
#include "tovin50k.h"

TEST(KernelVersion, AcceptsOnlyOwnProductVersion)
{
    EXPECT_EQ(0, NkKernel_CheckVersion(nullptr, L"Zarn Tovin", NK_PRODUCT_VERSION, 3, 0));
    EXPECT_NE(0, NkKernel_CheckVersion(nullptr, L"Zarn Tovin", 0x5000085, 3, 0));
}
