// Every window and dialog of the running program closes when asked from outside, as the desktop or
// a command sweep asks: on WM_CLOSE, on Esc where it has a Cancel, and with the program when the
// frame is closed while they are open.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "model/project.h"
#include "model/track.h"
#include "persist/persist.h"
#include "resources/command_ids.h"
#include "shell_test_util.h"

using namespace shelltest;

namespace {

const wchar_t kRoot[] = L"TovinTestWindowClosing";
const DWORD kTimeout = 30000;

std::wstring ClassOf(HWND wnd)
{
    wchar_t cls[64] = {};
    GetClassNameW(wnd, cls, 64);
    return cls;
}

std::wstring TitleOf(HWND wnd)
{
    wchar_t text[256] = {};
    GetWindowTextW(wnd, text, 256);
    return text;
}

struct tSEARCH {
    DWORD pid;
    std::vector<HWND> found;
};

BOOL CALLBACK Collect(HWND wnd, LPARAM data)
{
    auto* s = reinterpret_cast<tSEARCH*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(wnd, &owner);
    if (owner == s->pid && IsWindowVisible(wnd) && ClassOf(wnd) != L"tooltips_class32")
        s->found.push_back(wnd);
    return TRUE;
}

// The visible top-level windows of the process (its tooltips left out).
std::vector<HWND> WindowsOf(DWORD pid)
{
    tSEARCH s = {pid, {}};
    EnumWindows(Collect, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

BOOL CALLBACK CollectDocked(HWND wnd, LPARAM data)
{
    if (ClassOf(wnd) == L"Tovin.Class.Doc" && IsWindowVisible(wnd))
        reinterpret_cast<std::vector<HWND>*>(data)->push_back(wnd);
    return TRUE;
}

// A visible window of the process whose title begins with the text: a top-level one, or a tool
// window docked inside one (the Video Preview opens docked on a first start).
HWND Titled(DWORD pid, const wchar_t* title)
{
    for (HWND w : WindowsOf(pid)) {
        if (TitleOf(w).rfind(title, 0) == 0)
            return w;
        std::vector<HWND> docked;
        EnumChildWindows(w, CollectDocked, reinterpret_cast<LPARAM>(&docked));
        for (HWND d : docked)
            if (TitleOf(d).rfind(title, 0) == 0)
                return d;
    }
    return nullptr;
}

// Waits (pumping) for a visible window of the process whose title begins with the text.
HWND WaitForTitled(DWORD pid, const wchar_t* title)
{
    for (DWORD start = GetTickCount(); GetTickCount() - start < kTimeout; PumpFor(50))
        if (HWND w = Titled(pid, title))
            return w;
    return nullptr;
}

// Waits (pumping) until the windows are gone or hidden; the titles of those left open.
std::string WaitGone(const std::vector<HWND>& windows, DWORD limitMs = kTimeout)
{
    auto left = [&] {
        std::string open;
        for (HWND w : windows)
            if (IsWindow(w) && IsWindowVisible(w)) {
                const std::wstring t = TitleOf(w);
                open += (open.empty() ? "" : ", ") + std::string(t.begin(), t.end());
            }
        return open;
    };
    for (DWORD start = GetTickCount(); !left().empty() && GetTickCount() - start < limitMs;)
        PumpFor(50);
    return left();
}

// The window that has the keyboard focus in the window's thread, or null.
HWND FocusOf(HWND wnd)
{
    GUITHREADINFO info = {sizeof(info)};
    return GetGUIThreadInfo(GetWindowThreadProcessId(wnd, nullptr), &info) ? info.hwndFocus : nullptr;
}

// Esc, as the keyboard gives it to the control that has the focus, once the window has finished
// opening (its loop runs and the focus is inside it).
void PressEscape(HWND wnd)
{
    CChild::WaitUntilIdle(wnd, kTimeout);
    for (DWORD start = GetTickCount(); GetTickCount() - start < kTimeout; PumpFor(20)) {
        const HWND focus = FocusOf(wnd);
        if (focus == wnd || IsChild(wnd, focus))
            break;
    }
    HWND to = FocusOf(wnd);
    if (!to)
        to = wnd;
    PostMessageW(to, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    PostMessageW(to, WM_KEYUP, VK_ESCAPE, 0xC0010001);
}

struct tCASE {
    const char* what;
    UINT command;
    const wchar_t* title;   // how the window's title begins
    bool hasCancel;         // Esc closes it
};

const tCASE kWindows[] = {
    {"Save As", ID_FILE_SAVE_AS, L"Save As", true},
    {"Render As", ID_FILE_RENDER_AS, L"Render As", true},
    {"Project Properties", ID_FILE_PROPERTIES, L"Project Properties", true},
    {"Make Movie's Create CD", ID_FILE_MAKE_MOVIE2, L"Make Movie", true},
    {"Make Movie", ID_FILE_MAKE_MOVIE, L"Make Movie", true},
    {"Insert Time", ID_INSERT_TIME, L"Insert Time", true},
    {"Clean Up Prerendered Video", ID_TOOLS_DELETE_PRERENDERED_VIDEO, L"Clean Up Prerendered Video", true},
    {"the video output's Plug-In Chooser", ID_TOOLS_VIDEO_VIDEO_OUTPUT_FX, L"Plug-In Chooser - Video", true},
    {"Plug-In Manager", ID_VIEW_PLUG_IN_MANAGER, L"Plug-In Manager", false},
    {"Video Preview", ID_VIEW_VIDEO_PREVIEW, L"Video Preview", false},
    {"Surround Panner", ID_VIEW_SURROUND_PANNER, L"Surround Panner", false},
    {"the master's Audio Plug-In window", ID_VIEW_AUDIO_PLUGINS, L"Audio Plug-In", false},
    {"Help", ID_HELP_CONTENTS, L"Tovin Help", false},
};

class WindowClosingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeleteStoreRoot(kRoot);
        // A project of one audio track: what renders and what the panner shows.
        project_ = TempFile(L"tovin-closing");
        project_.replace(project_.size() - 4, 4, L".tov");
        tPROJECT* p = Project_Create();
        ASSERT_NE(nullptr, p);
        tTRACK* track = nullptr;
        EXPECT_EQ(NK_S_OK, Track_Create(&track, p, TRACKTYPE_AUDIO, -1, L"Voice"));
        EXPECT_EQ(NK_S_OK, Project_WriteFile(p, project_.c_str()));
        Project_Destroy(p);
        StartProgram();
    }
    void TearDown() override
    {
        EndProgram();
        DeleteFileW(project_.c_str());
        DeleteStoreRoot(kRoot);
    }
    // A program of its own, its frame found and idle.
    void StartProgram()
    {
        child_ = std::make_unique<CChild>();
        frame_ = nullptr;
        ASSERT_TRUE(child_->Start(L"/NOLOGO \"" + project_ + L"\"", {{L"TOVIN_TEST_STOREROOT", kRoot}}));
        for (DWORD start = GetTickCount(); !frame_ && GetTickCount() - start < 90000; PumpFor(50))
            for (HWND w : WindowsOf(child_->pid()))
                if (ClassOf(w) == L"Tovin.Class.Frame")
                    frame_ = w;
        ASSERT_NE(nullptr, frame_);
        // The project opens as a job: its name in the title says it is there.
        const std::wstring name = project_.substr(project_.find_last_of(L'\\') + 1);
        for (DWORD start = GetTickCount(); TitleOf(frame_).find(name) != 0 && GetTickCount() - start < kTimeout;)
            PumpFor(50);
        ASSERT_EQ(0u, TitleOf(frame_).find(name)) << "the project did not open";
        CChild::WaitUntilIdle(frame_, kTimeout);
    }
    void EndProgram()
    {
        if (frame_ && IsWindow(frame_))
            PostMessageW(frame_, WM_CLOSE, 0, 0);
        if (child_)
            child_->Wait(kTimeout);
        frame_ = nullptr;
    }
    // Opens a window by its command; the windows that came with it (the one titled first). A tool
    // window the start opened (the Video Preview, docked) is taken as it is: its command toggles.
    std::vector<HWND> Open(const tCASE& c)
    {
        if (HWND open = Titled(child_->pid(), c.title))
            return {open};
        const std::vector<HWND> before = WindowsOf(child_->pid());
        PostMessageW(frame_, WM_COMMAND, c.command, 0);
        HWND wnd = WaitForTitled(child_->pid(), c.title);
        std::vector<HWND> opened;
        if (!wnd) {
            for (HWND w : WindowsOf(child_->pid())) {
                const std::wstring t = TitleOf(w);
                ADD_FAILURE() << "shown instead: " << std::string(t.begin(), t.end());
            }
            return opened;
        }
        opened.push_back(wnd);
        for (HWND w : WindowsOf(child_->pid()))
            if (w != wnd && std::find(before.begin(), before.end(), w) == before.end())
                opened.push_back(w);
        return opened;
    }

    // Waits (pumping) until the frame takes input again, as it must once a dialog over it closed.
    bool WaitEnabled()
    {
        for (DWORD start = GetTickCount(); !IsWindowEnabled(frame_) && GetTickCount() - start < kTimeout;)
            PumpFor(50);
        return IsWindowEnabled(frame_) != 0;
    }

    std::wstring project_;
    std::unique_ptr<CChild> child_;
    HWND frame_ = nullptr;
};

TEST_F(WindowClosingTest, EveryWindowClosesOnWmCloseAndTheDialogsOnEsc)
{
    for (const tCASE& c : kWindows) {
        SCOPED_TRACE(c.what);
        std::vector<HWND> opened = Open(c);
        ASSERT_FALSE(opened.empty()) << "it did not open";
        PostMessageW(opened[0], WM_CLOSE, 0, 0);
        EXPECT_EQ("", WaitGone(opened)) << "WM_CLOSE left it open";
        EXPECT_TRUE(WaitEnabled()) << "WM_CLOSE left the frame disabled";
        if (!c.hasCancel)
            continue;
        // Its close box, and its Cancel as a command sweep sends it.
        for (int way = 0; way < 2; ++way) {
            opened = Open(c);
            ASSERT_FALSE(opened.empty()) << "it did not open again";
            CChild::WaitUntilIdle(opened[0], kTimeout);
            if (way == 0)
                PostMessageW(opened[0], WM_SYSCOMMAND, SC_CLOSE, 0);
            else
                PostMessageW(opened[0], WM_COMMAND, IDCANCEL, 0);
            EXPECT_EQ("", WaitGone(opened)) << (way == 0 ? "the close box" : "Cancel") << " left it open";
            EXPECT_TRUE(WaitEnabled()) << (way == 0 ? "the close box" : "Cancel") << " left the frame disabled";
        }
        opened = Open(c);
        ASSERT_FALSE(opened.empty()) << "it did not open again";
        // Pressed again while it stays, as a user does whose key went elsewhere (another program
        // running beside took the focus for a moment).
        std::string left;
        for (DWORD start = GetTickCount(); GetTickCount() - start < kTimeout;) {
            PressEscape(opened[0]);
            left = WaitGone(opened, 5000);
            if (left.empty())
                break;
        }
        EXPECT_EQ("", left) << "Esc left it open";
        EXPECT_TRUE(WaitEnabled()) << "Esc left the frame disabled";
    }
}

TEST_F(WindowClosingTest, ClosingTheFrameClosesTheToolWindowsAndEndsTheProgram)
{
    for (const tCASE& c : kWindows) {
        if (c.hasCancel)
            continue;
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(Open(c).empty()) << "it did not open";
    }
    PostMessageW(frame_, WM_CLOSE, 0, 0);
    EXPECT_EQ(0, child_->Wait(kTimeout)) << "the program did not end";
    EXPECT_TRUE(WindowsOf(child_->pid()).empty());
    frame_ = nullptr;
}

TEST_F(WindowClosingTest, ClosingTheFrameUnderAModalDialogEndsTheProgram)
{
    bool first = true;
    for (const tCASE& c : kWindows) {
        if (!c.hasCancel)
            continue;
        SCOPED_TRACE(c.what);
        if (!first)
            StartProgram();   // each in a program of its own
        first = false;
        ASSERT_FALSE(Open(c).empty()) << "it did not open";
        PostMessageW(frame_, WM_CLOSE, 0, 0);
        EXPECT_EQ(0, child_->Wait(kTimeout)) << "the program did not end";
        EXPECT_TRUE(WindowsOf(child_->pid()).empty());
        frame_ = nullptr;
    }
}

} // namespace
