// Tool windows under test: a plain dock item kind in the free layout slots, and real mouse input
// (SendInput from a second thread, each step sent once the frame's thread took the one before, so
// that the system's move loop sees every step as the user's hand would make it).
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
    ~CHand()
    {
        if (thread_.joinable())
            thread_.join();
    }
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
        thread_ = std::thread([this] {
            bool ctrl = false;
            for (const tSTEP& s : steps_) {
                // The frame's thread has taken the step before once it answers.
                DWORD_PTR r;
                SendMessageTimeoutW(frame_, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &r);
                Send(s);
                // On a busy machine the display may not have the pointer there yet when the next
                // step goes: a release would land where the pointer was.
                if (s.kind == tSTEP::Move)
                    for (DWORD began = GetTickCount(); GetTickCount() - began < 5000;) {
                        POINT at;
                        const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
                        const LONG x = std::clamp<LONG>(s.pt.x, 0, w - 1), y = std::clamp<LONG>(s.pt.y, 0, h - 1);
                        if (GetCursorPos(&at) && at.x == x && at.y == y)
                            break;
                        Sleep(1);
                    }
                if (s.kind == tSTEP::CtrlDown || s.kind == tSTEP::CtrlUp)
                    ctrl = s.kind == tSTEP::CtrlDown;
                // A held key repeats: the display's own view of the keyboard, taken again each
                // time the pointer crosses into another window, would otherwise let Ctrl go.
                else if (ctrl && s.kind == tSTEP::Move)
                    Send({tSTEP::CtrlDown, {}});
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
    }

private:
    CHand& Add(const tSTEP& s)
    {
        steps_.push_back(s);
        return *this;
    }
    static void Send(const tSTEP& s)
    {
        INPUT in = {};
        switch (s.kind) {
        case tSTEP::Move: {
            in.type = INPUT_MOUSE;
            const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
            in.mi.dx = MulDiv(s.pt.x, 65535, w - 1);
            in.mi.dy = MulDiv(s.pt.y, 65535, h - 1);
            in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
            break;
        }
        case tSTEP::Down:
        case tSTEP::Up:
            in.type = INPUT_MOUSE;
            in.mi.dwFlags = s.kind == tSTEP::Down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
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
