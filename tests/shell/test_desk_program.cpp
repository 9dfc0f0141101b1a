// tovin.exe started on a store of its own: the desk of a first start (the main toolbar, the dock
// area's windows each shown at a usable size) and what a restart brings back (the toolbar, the Time
// Display where it was left).
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include <commctrl.h>
#include <dlgs.h>

#include "../media/media_fixtures.h"
#include "nktab.h"
#include "resources/command_ids.h"
#include "shell_test_util.h"
#include "window_shot.h"

using namespace shelltest;

namespace {

const wchar_t kRoot[] = L"TovinTestDesk";
const DWORD kTimeout = 90000;

std::wstring TextOf(HWND wnd)
{
    wchar_t text[256] = {};
    GetWindowTextW(wnd, text, 256);
    return text;
}

std::wstring ClassOf(HWND wnd)
{
    wchar_t cls[64] = {};
    GetClassNameW(wnd, cls, 64);
    return cls;
}

struct tFIND {
    const wchar_t* cls;
    const wchar_t* text;   // null: any
    std::vector<HWND> found;
};

BOOL CALLBACK Collect(HWND wnd, LPARAM data)
{
    auto* f = reinterpret_cast<tFIND*>(data);
    if (ClassOf(wnd) == f->cls && (!f->text || TextOf(wnd) == f->text))
        f->found.push_back(wnd);
    return TRUE;
}

// The descendants of a window of a class (and title).
std::vector<HWND> Descendants(HWND parent, const wchar_t* cls, const wchar_t* text = nullptr)
{
    tFIND f = {cls, text, {}};
    EnumChildWindows(parent, Collect, reinterpret_cast<LPARAM>(&f));
    return f.found;
}

// Polls the other process's windows until the answer is not null or the time is up.
template <class F>
HWND WaitFor(F find, DWORD ms = kTimeout)
{
    for (DWORD began = GetTickCount(); GetTickCount() - began < ms;) {
        if (HWND h = find())
            return h;
        PumpFor(100);
    }
    return find();
}

HWND VisibleChild(HWND parent, const wchar_t* cls, const wchar_t* text = nullptr)
{
    for (HWND h : Descendants(parent, cls, text))
        if (IsWindowVisible(h))
            return h;
    return nullptr;
}

HWND TimeDisplayOf(DWORD pid)
{
    for (HWND h : WindowsOf(pid, L"Tovin.Class.Doc", true))
        if (TextOf(h) == L"Time Display")
            return h;
    return nullptr;
}

RECT RectOf(HWND wnd)
{
    RECT r = {};
    GetWindowRect(wnd, &r);
    return r;
}

// The other process's dialog of a title, visible.
HWND DialogOf(DWORD pid, const wchar_t* title)
{
    for (HWND h : WindowsOf(pid, L"#32770", true))
        if (TextOf(h) == title)
            return h;
    return nullptr;
}

// The file name box of a file dialog.
HWND NameBoxOf(HWND dialog)
{
    HWND box = GetDlgItem(dialog, cmb13);
    return box ? box : GetDlgItem(dialog, edt1);
}

// The layout slot of the tab a dock area's tab strip shows chosen, or -1.
int SelectedTabSlot(HWND area)
{
    for (HWND tabs : Descendants(area, NKTAB_CLASS))
        if (IsWindowVisible(tabs)) {
            const LRESULT index = SendMessageW(tabs, NKTCM_GETSELECT, 0, 0);
            return static_cast<int>(SendMessageW(tabs, NKTCM_GETDATA, static_cast<WPARAM>(index), 0));
        }
    return -1;
}

class DeskProgramTest : public ::testing::Test {
protected:
    void SetUp() override { DeleteStoreRoot(kRoot); }
    void TearDown() override { DeleteStoreRoot(kRoot); }
    static std::map<std::wstring, std::wstring> Env() { return {{L"TOVIN_TEST_STOREROOT", kRoot}}; }

    // Starts the program and waits until its frame is up with its tool windows and idle.
    HWND Start(CChild& child)
    {
        if (!child.Start(L"", Env()))
            return nullptr;
        const DWORD pid = child.pid();
        HWND frame = WaitFor([&]() -> HWND {
            std::vector<HWND> frames = WindowsOf(pid, L"Tovin.Class.Frame", true);
            return frames.empty() ? nullptr : frames[0];
        });
        if (!frame)
            return nullptr;
        // The layout's windows open before the start-up's last message is taken.
        CChild::WaitUntilIdle(frame, kTimeout);
        WaitFor([&] { return VisibleChild(frame, L"Tovin.Class.Doc", L"Mixer"); });
        CChild::WaitUntilIdle(frame, kTimeout);
        return frame;
    }
    static int Close(CChild& child, HWND frame)
    {
        CChild::WaitUntilIdle(frame, kTimeout);
        PostMessageW(frame, WM_CLOSE, 0, 0);
        return child.Wait(kTimeout);
    }
};

} // namespace

TEST_F(DeskProgramTest, TheFirstStartShowsTheDefaultDeskEachWindowAtAUsableSize)
{
    CChild child;
    HWND frame = Start(child);
    ASSERT_NE(nullptr, frame);
    // A first start opens the frame maximised (behind the splash too).
    EXPECT_TRUE(IsZoomed(frame)) << "the frame is maximised";
    // The main toolbar is on the desk.
    EXPECT_NE(nullptr, VisibleChild(frame, L"RUVO.ToolbarWrapper")) << "the main toolbar";

    // The dock area's columns: the Explorer's tabs, the Mixer, the Video Preview, each shown and wide
    // and high enough to show what it holds.
    HWND mixer = VisibleChild(frame, L"Tovin.Class.Doc", L"Mixer");
    ASSERT_NE(nullptr, mixer);
    HWND area = GetParent(mixer);
    struct {
        const wchar_t* title;
        int minWidth;
    } shown[] = {{L"Explorer", 200}, {L"Mixer", 150}, {L"Video Preview", 200}};
    std::vector<RECT> columns;
    for (const auto& s : shown) {
        HWND w = VisibleChild(area, L"Tovin.Class.Doc", s.title);
        ASSERT_NE(nullptr, w) << "shown: " << std::string(s.title, s.title + wcslen(s.title));
        const RECT r = RectOf(w);
        EXPECT_GE(r.right - r.left, s.minWidth) << std::string(s.title, s.title + wcslen(s.title));
        EXPECT_GE(r.bottom - r.top, 150) << std::string(s.title, s.title + wcslen(s.title));
        // Inside the dock area, not pushed past its right edge.
        const RECT a = RectOf(area);
        EXPECT_LE(r.right, a.right) << std::string(s.title, s.title + wcslen(s.title));
        columns.push_back(r);
    }
    // Side by side in that order.
    EXPECT_LE(columns[0].right, columns[1].left);
    EXPECT_LE(columns[1].right, columns[2].left);
    // The first start as the user sees it once the splash is gone (docs/first_start.png).
    if (!frametest::ShotPath("TOVIN_DESK_SHOT").empty()) {
        WaitFor([&] { return WindowsOf(child.pid(), L"Tovin.Splash", true).empty() ? frame : nullptr; });
        CChild::WaitUntilIdle(frame, kTimeout);
        frametest::WriteWindowShot(frame, "TOVIN_DESK_SHOT");
    }
    EXPECT_EQ(0, Close(child, frame));
}

TEST_F(DeskProgramTest, ARestartBringsBackTheToolbarAndTheTimeDisplayWhereTheyWere)
{
    RECT placed = {};
    {
        CChild child;
        HWND frame = Start(child);
        ASSERT_NE(nullptr, frame);
        ASSERT_NE(nullptr, VisibleChild(frame, L"RUVO.ToolbarWrapper"));
        // View > Time Display, moved to a place of the user's.
        PostMessageW(frame, WM_COMMAND, MAKEWPARAM(ID_VIEW_TIME_DISPLAY, 0), 0);
        HWND td = WaitFor([&] { return TimeDisplayOf(child.pid()); });
        ASSERT_NE(nullptr, td);
        SetWindowPos(td, nullptr, 310, 240, 330, 150, SWP_NOZORDER | SWP_NOACTIVATE);
        CChild::WaitUntilIdle(frame, kTimeout);
        placed = RectOf(td);
        ASSERT_EQ(330, placed.right - placed.left);
        EXPECT_EQ(0, Close(child, frame));
    }
    CChild again;
    HWND frame = Start(again);
    ASSERT_NE(nullptr, frame);
    EXPECT_NE(nullptr, VisibleChild(frame, L"RUVO.ToolbarWrapper")) << "the main toolbar came back";
    HWND td = WaitFor([&] { return TimeDisplayOf(again.pid()); }, 20000);
    ASSERT_NE(nullptr, td) << "the Time Display came back";
    const RECT now = RectOf(td);
    EXPECT_TRUE(EqualRect(&placed, &now)) << now.left << "," << now.top << "," << now.right << "," << now.bottom;
    EXPECT_EQ(0, Close(again, frame));
}

TEST_F(DeskProgramTest, ImportMediaOfTwoFilesShowsBothInThePoolOnItsTabInFront)
{
    fixtures::TempDir dir;
    fixtures::WavSpec spec;
    spec.frames = 4410;
    fixtures::WriteWav(dir.Path(L"first.wav"), spec);
    fixtures::WriteWav(dir.Path(L"second.wav"), spec);
    CChild child;
    HWND frame = Start(child);
    ASSERT_NE(nullptr, frame);
    HWND explorer = VisibleChild(frame, L"Tovin.Class.Doc", L"Explorer");
    ASSERT_NE(nullptr, explorer) << "the Explorer's tab is in front on a first start";
    HWND area = GetParent(explorer);
    // The user works in the program: media that arrive build their peaks at once.
    SetForegroundWindow(frame);
    CChild::WaitUntilIdle(frame, kTimeout);
    const int kExplorerSlot = 1, kPoolSlot = 5;
    ASSERT_EQ(kExplorerSlot, SelectedTabSlot(area));

    // File > Import Media: the folder typed and Enter, then both names and Enter.
    PostMessageW(frame, WM_COMMAND, MAKEWPARAM(ID_FILE_IMPORT_MEDIA, 0), 0);
    HWND dialog = WaitFor([&] { return DialogOf(child.pid(), L"Import Media"); });
    ASSERT_NE(nullptr, dialog);
    CChild::WaitUntilIdle(dialog, kTimeout);
    SendMessageW(NameBoxOf(dialog), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(dir.Root().c_str()));
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    CChild::WaitUntilIdle(dialog, kTimeout);
    ASSERT_TRUE(IsWindow(dialog)) << "a folder takes the dialog there";
    SendMessageW(NameBoxOf(dialog), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"\"first.wav\" \"second.wav\""));
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    ASSERT_NE(nullptr, WaitFor([&] { return IsWindow(dialog) ? nullptr : frame; })) << "the dialog ended";
    CChild::WaitUntilIdle(frame, kTimeout);

    // The pool is in front of the Explorer with its own tab chosen, showing both files.
    HWND pool = WaitFor([&] { return VisibleChild(area, L"Tovin.Class.Doc", L"Media Pool"); });
    ASSERT_NE(nullptr, pool) << "the Media Pool is shown";
    EXPECT_FALSE(IsWindowVisible(explorer)) << "the Explorer went behind";
    EXPECT_EQ(kPoolSlot, SelectedTabSlot(area)) << "the tab strip chose the pool's tab";
    HWND list = VisibleChild(pool, WC_LISTVIEWW);
    ASSERT_NE(nullptr, list);
    CChild::WaitUntilIdle(frame, kTimeout);
    EXPECT_EQ(2, SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)) << "both files are listed";
    if (!frametest::ShotPath("TOVIN_IMPORT_SHOT").empty()) {
        WaitFor([&] { return WindowsOf(child.pid(), L"Tovin.Splash", true).empty() ? frame : nullptr; });
        CChild::WaitUntilIdle(frame, kTimeout);
        frametest::WriteWindowShot(frame, "TOVIN_IMPORT_SHOT");
    }
    // The project changed: closing asks to save it, and No ends the program.
    CChild::WaitUntilIdle(frame, kTimeout);
    PostMessageW(frame, WM_CLOSE, 0, 0);
    HWND ask = WaitFor([&]() -> HWND {
        std::vector<HWND> boxes = WindowsOf(child.pid(), L"#32770", true);
        return boxes.empty() ? nullptr : boxes[0];
    });
    ASSERT_NE(nullptr, ask) << "the save question";
    PostMessageW(ask, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), 0);
    EXPECT_EQ(0, child.Wait(kTimeout));
}
