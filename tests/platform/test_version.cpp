#include <gtest/gtest.h>
#include <string>
#include "tovin50k.h"

namespace {

int g_Boxes = 0;
std::wstring g_Text;
int NKCALL Count(const wchar_t* text)
{
    ++g_Boxes;
    g_Text = text;
    return 0;
}

TEST(KernelVersion, AcceptsOnlyOwnProductVersionAndReportsAMismatch)
{
    PFNNKMSGBOXHOOK old = NkMsgBoxSetNoUIHook(Count);
    EXPECT_EQ(0, NkKernel_CheckVersion(nullptr, L"Zarn Tovin", NK_PRODUCT_VERSION, 3, 0));
    EXPECT_EQ(0, g_Boxes);
    EXPECT_NE(0, NkKernel_CheckVersion(nullptr, L"Zarn Tovin", 0x5000085, 3, 0));
    EXPECT_EQ(1, g_Boxes);
    EXPECT_EQ(0u, g_Text.find(L"Zarn Tovin cannot start"));
    NkMsgBoxSetNoUIHook(old);
}

}  // namespace
