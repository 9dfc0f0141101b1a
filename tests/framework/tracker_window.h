// A window whose mouse messages go through a recording mouse tracker, and real input through the
// display for the tests of the tracker and the scrolling window.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/mousetracker.h"

struct tTRACKERCALL {
    std::string op;
    int x;
    int y;
    uint32_t mode;
    UINT msg;
};

// Records every operation; the answers are the test's to set.
class CRecordingTracker : public CNkMouseTracker {
public:
    explicit CRecordingTracker(uint32_t flags) : CNkMouseTracker(flags) {}

    int OnButtonDown(HWND, UINT msg, int x, int y, WPARAM) override
    {
        Add("down", x, y, msg);
        return downAnswer;
    }
    void OnButtonUp(HWND, UINT msg, int x, int y, WPARAM, uint32_t mode) override { Add("up", x, y, msg, mode); }
    void OnMouseMove(HWND, int x, int y, WPARAM, uint32_t mode) override
    {
        if (mode)
            Add("move", x, y, 0, mode);
        else
            ++hovers;
    }
    int OnDoubleClick(HWND, UINT msg, int x, int y, WPARAM) override
    {
        Add("dblclk", x, y, msg, m_dwMode);
        return dblclkAnswer;
    }
    void OnCancel(HWND) override { Add("cancel", 0, 0, 0, m_dwMode); }
    void OnFocus(HWND, int gained) override { Add(gained ? "focus" : "blur", 0, 0); }
    void OnContextMenu(HWND, int x, int y) override { Add("menu", x, y, 0, m_bInContextMenu); }
    int OnNcButtonDown(HWND, UINT msg, int x, int y, WPARAM hit) override
    {
        Add("ncdown", x, y, msg, static_cast<uint32_t>(hit));
        return downAnswer;
    }
    void OnNcButtonUp(HWND, UINT msg, int x, int y, WPARAM, uint32_t mode) override { Add("ncup", x, y, msg, mode); }
    int OnNcDoubleClick(HWND, UINT msg, int x, int y, WPARAM) override
    {
        Add("ncdblclk", x, y, msg, m_dwMode);
        return 1;
    }
    int OnNcHitTest(HWND, int x, int y, LRESULT* result, int* hit) override
    {
        if (!answerNcHitTest)
            return 0;
        *result = HTCAPTION;
        *hit = 77;
        Add("nchit", x, y);
        return 1;
    }
    void OnNcMouseMove(HWND, int x, int y, WPARAM, uint32_t mode) override { Add("ncmove", x, y, 0, mode); }
    int OnMouseWheel(HWND, int x, int y, WPARAM, int delta) override
    {
        Add("wheel", x, y, 0, static_cast<uint32_t>(delta));
        return wheelAnswer;
    }
    int OnBeginDrag(HWND, int x, int y, WPARAM, uint32_t mode) override
    {
        Add("begindrag", x, y, 0, mode);
        return allowDrag;
    }

    void Add(const char* op, int x, int y, UINT msg = 0, uint32_t mode = 0) { calls.push_back({op, x, y, mode, msg}); }
    std::vector<std::string> Ops() const
    {
        std::vector<std::string> out;
        for (const tTRACKERCALL& c : calls)
            out.push_back(c.op);
        return out;
    }
    const tTRACKERCALL* Last(const char* op) const
    {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->op == op)
                return &*it;
        return nullptr;
    }

    std::vector<tTRACKERCALL> calls;
    int hovers = 0;
    int downAnswer = NKMT_MAYDRAG;
    int dblclkAnswer = 1;
    int allowDrag = 1;
    int wheelAnswer = 1;
    bool answerNcHitTest = false;
};

// A top-level window whose messages pass the tracker first.
class CTrackerWindow {
public:
    CTrackerWindow(CNkMouseTracker* tracker, DWORD style, int x, int y, int width, int height);
    ~CTrackerWindow();
    HWND Handle() const { return m_hWnd; }
    POINT ScreenOf(int clientX, int clientY) const;

private:
    static LRESULT CALLBACK Proc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
    CNkMouseTracker* m_tracker;
    HWND m_hWnd = nullptr;
};

// Pumps this thread's messages until the condition holds or the limit passes; the condition's last
// answer.
bool PumpUntil(const std::function<bool()>& done, DWORD limitMs = 5000);
void PumpPending();

// Real input through the display.
void Input_MoveTo(POINT screen);
void Input_Button(DWORD flags);
void Input_Key(WORD vk, bool up);
void Input_Wheel(int delta);
// Raises the window to the foreground and waits until it is there.
bool Input_Foreground(HWND wnd);
