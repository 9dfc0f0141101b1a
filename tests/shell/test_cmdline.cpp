// The start-up pass over the command line: the switches that shape start-up, and nothing when the line
// does not parse.
#include <gtest/gtest.h>

#include <stdio.h>

#include "shell/app.h"
#include "shell/cmdline.h"
#include "shell/shell.h"

namespace {

class CmdLineTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        CmdLine_SetProcessCommandLine(nullptr);
        g_AppFlags = 0;
        g_NotifyWnd = nullptr;
        g_NotifyInterval = 0;
    }
    uint32_t Parse(const wchar_t* line)
    {
        g_AppFlags = 0;
        g_NotifyWnd = nullptr;
        g_NotifyInterval = 0;
        CmdLine_SetProcessCommandLine(line);
        App_ParseCommandLine();
        return g_AppFlags;
    }
};

TEST_F(CmdLineTest, SwitchesSetTheirFlags)
{
    struct tCASE {
        const wchar_t* line;
        uint32_t flags;
    };
    const tCASE cases[] = {
        {L"tovin.exe", 0},
        {L"tovin.exe /NOWINDOW /EXIT", APPF_NOWINDOW | APPF_EXIT},
        {L"tovin.exe /nowindow -exit", APPF_NOWINDOW | APPF_EXIT},
        {L"\"C:\\Program Files\\Tovin\\tovin.exe\" /NoWindow", APPF_NOWINDOW},
        {L"tovin.exe /NOLOGO", APPF_SPLASHCHOSEN},
        {L"tovin.exe /LOGO", APPF_SHOWSPLASH | APPF_SPLASHCHOSEN},
        {L"tovin.exe /NETRENDER", APPF_NOWINDOW},
        {L"tovin.exe \"C:\\a b\\song.tov\" /EXIT", APPF_EXIT},
        {L"tovin.exe /TIMEFORMAT /EXIT", APPF_EXIT},
        // A line that does not parse applies nothing.
        {L"tovin.exe /NOWINDOW /EXIT:1", 0},
        {L"tovin.exe /NOWINDOW /UNKNOWN", 0},
        {L"tovin.exe /NOWINDOW /OPEN", 0},
        {L"tovin.exe /NOWINDOW /", 0},
        {L"tovin.exe /NOWINDOW @", 0},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << static_cast<const void*>(c.line));
        EXPECT_EQ(c.flags, Parse(c.line));
    }
}

TEST_F(CmdLineTest, NotifyWindowAndInterval)
{
    HWND wnd = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(wnd);
    wchar_t line[128];
    swprintf(line, 128, L"tovin.exe /NOTIFYWINDOW:%lX;5000", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(wnd)));
    Parse(line);
    EXPECT_EQ(wnd, g_NotifyWnd);
    EXPECT_EQ(5000u, g_NotifyInterval);

    swprintf(line, 128, L"tovin.exe /NOTIFYWINDOW %lX", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(wnd)));
    Parse(line);
    EXPECT_EQ(wnd, g_NotifyWnd);
    EXPECT_EQ(60000u, g_NotifyInterval);

    DestroyWindow(wnd);
    Parse(line);
    EXPECT_EQ(nullptr, g_NotifyWnd);
    EXPECT_EQ(60000u, g_NotifyInterval);
}

TEST_F(CmdLineTest, RunTextWithNothingToRunAnswersOne)
{
    EXPECT_EQ(NK_S_FALSE, CmdLine_RunText(L"", 1));
    EXPECT_EQ(NK_S_FALSE, CmdLine_RunText(L"tovin.exe", 1));
    EXPECT_EQ(NK_E_INVALIDARG, CmdLine_RunText(L"tovin.exe /BOGUS", 1));
    // A line handed over without a program path starts at its first option.
    EXPECT_EQ(NK_S_FALSE, CmdLine_RunText(L"/NOLOGO", 1));
    EXPECT_EQ(APPF_SPLASHCHOSEN, g_AppFlags & APPF_SPLASHCHOSEN);
}

} // namespace
