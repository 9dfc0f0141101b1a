// Tool windows under test: a plain dock item kind in the free layout slots, and real mouse input
// (SendInput from a second thread, each step sent once the frame's thread took the one before out
// of its queue, so that the system's move loop sees every step as the user's hand would make it).
#pragma once

#include <algorithm>

#include "frame_fixture.h"

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "shell/dock_internal.h"
#include "shell/layout.h"
#include "shell/mainframe.h"
#include "shell/mainframe_dock.h"

namespace docktest {

// The layout slots no window of the program uses.
constexpr uint32_t kPaneSlots[] = {16, 17, 18, 19};

struct tPANE {
    int placeChanged;   // messages 1538 seen
    COLORREF colour;
};

inline tPANE* PaneOf(tDOCKITEM* item)
{
    return static_cast<tPANE*>(DockItem_GetClient(item));
}

inline LRESULT PaneProc(tDOCKITEM* item, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tPANE* p = PaneOf(item);
    switch (msg) {
    case DOCKMSG_PLACECHANGED:
        ++p->placeChanged;
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(item->hwnd, &ps);
        RECT r;
        GetClientRect(item->hwnd, &r);
        HBRUSH b = CreateSolidBrush(p->colour);
        FillRect(dc, &r, b);
        DeleteObject(b);
        EndPaint(item->hwnd, &ps);
        return 0;
    }
    default:
        return DefWindowProcW(item->hwnd, msg, wParam, lParam);
    }
}

inline const tDOCKITEMOPS kPaneOps = {PaneProc, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// One step of a scripted hand: move to a screen point, press or release the left button, with Ctrl
// held or not.
struct tSTEP {
    enum Kind { Move, Down, Up, CtrlDown, CtrlUp } kind;
    POINT pt;
};

class CHand {
public:
    explicit CHand(HWND frame) : frame_(frame) {}
    ~CHand() { Join(); }
    CHand& MoveTo(POINT pt) { return Add({tSTEP::Move, pt}); }
    CHand& Down() { return Add({tSTEP::Down, {}}); }
    CHand& Up() { return Add({tSTEP::Up, {}}); }
    CHand& CtrlDown() { return Add({tSTEP::CtrlDown, {}}); }
    CHand& CtrlUp() { return Add({tSTEP::CtrlUp, {}}); }
    // A press at from, a pull to to in steps, a release there.
    CHand& Drag(POINT from, POINT to, int steps = 6)
    {
        MoveTo(from).Down();
        for (int i = 1; i <= steps; ++i)
            MoveTo(POINT{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
        return Up();
    }
    CHand& Click(POINT at) { return MoveTo(at).Down().Up(); }
    // Plays the steps on a thread of its own while the caller pumps the frame's thread.
    void Play()
    {
        done_ = false;
        const DWORD thread = GetWindowThreadProcessId(frame_, nullptr);
        s_Taken = 0;
        if (!s_TakenEvent)
            s_TakenEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        hook_ = SetWindowsHookExW(WH_MOUSE, Watch, nullptr, thread);
        thread_ = std::thread([this, thread] {
            bool ctrl = false;
            const POINT* pointer = nullptr;
            for (size_t i = 0; i < steps_.size(); ++i) {
                const tSTEP& s = steps_[i];
                if (s.kind == tSTEP::Move)
                    pointer = &s.pt;
                // The frame's thread has taken the step before once it answers.
                DWORD_PTR r;
                SendMessageTimeoutW(frame_, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &r);
                const ULONG_PTR mark = kMark + i + 1;
                const bool watched = ReachesThread(s, thread);
                s_AwaitedMark = 0;
                s_Awaited = s.kind == tSTEP::Move ? OnScreen(s.pt) : POINT{-1, -1};
                s_AwaitedMark = s.kind == tSTEP::Move ? mark : 0;
                Send(s, mark, pointer);
                // Answering a sent message is not taking the input queued before it: on a busy
                // machine the moves would pile up and be merged. The next step goes once the
                // frame's thread has taken this one out of its queue.
                if (watched)
                    for (DWORD began = GetTickCount(); s_Taken.load() < mark && GetTickCount() - began < 5000;)
                        WaitForSingleObject(s_TakenEvent, 100);
                // On a busy machine the display may not have the pointer there yet when the next
                // step goes: a release would land where the pointer was.
                if (s.kind == tSTEP::Move)
                    for (DWORD began = GetTickCount(); GetTickCount() - began < 5000;) {
                        POINT at;
                        const POINT want = OnScreen(s.pt);
                        if (GetCursorPos(&at) && at.x == want.x && at.y == want.y)
                            break;
                        Sleep(1);
                    }
                if (s.kind == tSTEP::CtrlDown || s.kind == tSTEP::CtrlUp)
                    ctrl = s.kind == tSTEP::CtrlDown;
                // A held key repeats: the display's own view of the keyboard, taken again each
                // time the pointer crosses into another window, would otherwise let Ctrl go.
                else if (ctrl && s.kind == tSTEP::Move)
                    Send({tSTEP::CtrlDown, {}}, 0);
            }
            DWORD_PTR r;
            SendMessageTimeoutW(frame_, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &r);
            done_ = true;
        });
    }
    bool Done() const { return done_; }
    void Join()
    {
        if (thread_.joinable())
            thread_.join();
        if (hook_)
            UnhookWindowsHookEx(hook_);
        hook_ = nullptr;
    }

private:
    // The hand's mouse input carries this mark and its step's number as its extra information.
    static constexpr ULONG_PTR kMark = 0x7A4E0000;

    CHand& Add(const tSTEP& s)
    {
        steps_.push_back(s);
        return *this;
    }
    static POINT OnScreen(POINT pt)
    {
        const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
        return {std::clamp<LONG>(pt.x, 0, w - 1), std::clamp<LONG>(pt.y, 0, h - 1)};
    }
    // Whether the step's mouse message goes to a window of the frame's thread that nothing
    // captures the mouse for: merged with the moves after it, it would land where they end (a
    // drag that never starts). A window with the capture takes every move, merged or not, and a
    // move to where the pointer already is makes no message.
    static bool ReachesThread(const tSTEP& s, DWORD thread)
    {
        if (s.kind == tSTEP::CtrlDown || s.kind == tSTEP::CtrlUp)
            return false;
        POINT now = {};
        GetCursorPos(&now);
        const POINT at = s.kind == tSTEP::Move ? OnScreen(s.pt) : now;
        if (s.kind == tSTEP::Move && at.x == now.x && at.y == now.y)
            return false;
        GUITHREADINFO gui = {sizeof(gui)};
        if (!GetGUIThreadInfo(thread, &gui) || gui.hwndCapture)
            return false;
        const HWND under = WindowFromPoint(at);
        return under && GetWindowThreadProcessId(under, nullptr) == thread;
    }
    static LRESULT CALLBACK Watch(int code, WPARAM wParam, LPARAM lParam)
    {
        const auto* m = reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam);
        if (code == HC_ACTION && m) {
            // The display's own echo of a move may stand in for the step it was merged with.
            const ULONG_PTR step = (m->dwExtraInfo & 0xFFFF0000) == kMark ? m->dwExtraInfo
                                   : m->pt.x == s_Awaited.load().x && m->pt.y == s_Awaited.load().y ? s_AwaitedMark.load()
                                                                                                      : 0;
            ULONG_PTR seen = s_Taken.load();
            while (seen < step && !s_Taken.compare_exchange_weak(seen, step)) {
            }
            if (step)
                SetEvent(s_TakenEvent);
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    // A press or release is made where the last move put the pointer: on a busy machine the
    // display's echo of an earlier move can come late and put the pointer back there.
    static void Send(const tSTEP& s, ULONG_PTR mark, const POINT* pointer = nullptr)
    {
        INPUT in = {};
        // The mouse input moves the pointer to the screen point.
        auto moveTo = [&in](POINT at) {
            const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
            in.mi.dx = MulDiv(at.x, 65535, w - 1);
            in.mi.dy = MulDiv(at.y, 65535, h - 1);
            in.mi.dwFlags |= MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
        };
        switch (s.kind) {
        case tSTEP::Move:
            in.type = INPUT_MOUSE;
            moveTo(s.pt);
            in.mi.dwExtraInfo = mark;
            break;
        case tSTEP::Down:
        case tSTEP::Up:
            in.type = INPUT_MOUSE;
            in.mi.dwFlags = s.kind == tSTEP::Down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
            in.mi.dwExtraInfo = mark;
            if (pointer)
                moveTo(*pointer);
            break;
        case tSTEP::CtrlDown:
        case tSTEP::CtrlUp:
            in.type = INPUT_KEYBOARD;
            in.ki.wVk = VK_CONTROL;
            in.ki.dwFlags = s.kind == tSTEP::CtrlUp ? KEYEVENTF_KEYUP : 0;
            break;
        }
        SendInput(1, &in, sizeof(in));
    }

    inline static std::atomic<ULONG_PTR> s_Taken{0};
    // The move being waited for: where it goes, and its mark.
    inline static std::atomic<POINT> s_Awaited{POINT{-1, -1}};
    inline static std::atomic<ULONG_PTR> s_AwaitedMark{0};
    inline static HANDLE s_TakenEvent = nullptr;
    HHOOK hook_ = nullptr;
    HWND frame_;
    std::vector<tSTEP> steps_;
    std::thread thread_;
    std::atomic<bool> done_{false};
};

} // namespace docktest

// The frame shown, its dock area open, and panes of the test kind to dock.
class DockTest : public FrameTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A floating pane (docking allowed) in a free slot at a screen rectangle.
    tDOCKITEM* FloatingPane(uint32_t slot, RECT at, COLORREF colour = RGB(200, 60, 60));
    // A pane docked in the main dock area at a column's x (a new column) or as a tab.
    tDOCKITEM* DockedPane(uint32_t slot, int columnX = 1, bool tab = false, COLORREF colour = RGB(60, 60, 200));
    // A pane opened as its kind reopens it: from the record its slot keeps in the current layout.
    tDOCKITEM* ReopenPane(uint32_t slot, COLORREF colour = RGB(60, 160, 60));
    // Closes the frame as the user does and starts a new one as start-up does (the stored layout
    // read, the frame shown, the layout's windows reopened).
    void Restart();
    // Start-up's last step: the current layout's windows open.
    void ApplyStartupLayout();
    // Plays the hand and pumps until it is done and the messages it caused are handled.
    void Play(docktest::CHand& hand);
    // Drags a floating window by its caption so that its top-left corner comes to rest at corner
    // (screen), Ctrl held throughout when asked.
    void DragCornerTo(HWND window, POINT corner, bool ctrl = false, int steps = 6);
    // A point on a floating window's caption, and on a docked window's strip below its boxes.
    static POINT CaptionPoint(HWND window);
    static POINT StripPoint(HWND window);
    static RECT WindowRect(HWND window);
    static RECT ClientScreen(HWND window);
    static tDOCKITEM* ItemInSlot(uint32_t slot) { return MainFrame_FindDockItemBySlot(slot); }
    tDOCKITEM* dock() const { return g_MainFrame->dockArea; }
};
