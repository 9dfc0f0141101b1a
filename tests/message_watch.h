// Seeing what the windows of the test's thread are told, as they are told it: a hook on the thread
// hands the test every message sent to them once the window has answered it. A window that comes
// and goes between two turns of a loop (a progress dialog of a short job) is seen all the same,
// where a timer would look at moments of its own and miss it.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace msgwatch {

// One watch at a time: it lives as long as the object (a fixture's member, for its tests).
class CSentMessages {
public:
    using Watcher = std::function<void(const CWPRETSTRUCT&)>;

    explicit CSentMessages(Watcher watcher) : m_watcher(std::move(watcher))
    {
        s_this = this;
        m_hook = SetWindowsHookExW(WH_CALLWNDPROCRET, Hook, nullptr, GetCurrentThreadId());
    }
    ~CSentMessages()
    {
        if (m_hook)
            UnhookWindowsHookEx(m_hook);
        s_this = nullptr;
    }
    CSentMessages(const CSentMessages&) = delete;
    CSentMessages& operator=(const CSentMessages&) = delete;
    bool Hooked() const { return m_hook != nullptr; }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam)
    {
        CSentMessages* self = s_this;
        if (code == HC_ACTION && self && self->m_watcher && !self->m_inside) {
            // What the watcher does to the windows is not watched again.
            self->m_inside = true;
            self->m_watcher(*reinterpret_cast<const CWPRETSTRUCT*>(lParam));
            self->m_inside = false;
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static inline CSentMessages* s_this = nullptr;
    Watcher m_watcher;
    HHOOK m_hook = nullptr;
    bool m_inside = false;
};

// The text a WM_SETTEXT just gave a window.
inline std::wstring SetText(const CWPRETSTRUCT& m)
{
    return m.message == WM_SETTEXT && m.lParam ? std::wstring(reinterpret_cast<const wchar_t*>(m.lParam))
                                               : std::wstring();
}

// The window was just shown (by ShowWindow or by SetWindowPos).
inline bool IsShowing(const CWPRETSTRUCT& m)
{
    return (m.message == WM_SHOWWINDOW && m.wParam) ||
           (m.message == WM_WINDOWPOSCHANGED && m.lParam &&
            (reinterpret_cast<const WINDOWPOS*>(m.lParam)->flags & SWP_SHOWWINDOW));
}

// The dialog's child of that id was just given a text (its parent is the dialog).
inline bool IsTextOf(const CWPRETSTRUCT& m, HWND dialog, int id)
{
    return dialog && m.message == WM_SETTEXT && GetParent(m.hwnd) == dialog && GetDlgCtrlID(m.hwnd) == id;
}

} // namespace msgwatch
