#include "tracker_window.h"

namespace {

const wchar_t kClass[] = L"TovinTrackerTestWindow";

ATOM RegisterOnce()
{
    static ATOM atom = [] {
        WNDCLASSW wc = {};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.lpszClassName = kClass;
        return RegisterClassW(&wc);
    }();
    return atom;
}

} // namespace

CTrackerWindow::CTrackerWindow(CNkMouseTracker* tracker, DWORD style, int x, int y, int width, int height)
    : m_tracker(tracker)
{
    RegisterOnce();
    m_hWnd = CreateWindowExW(WS_EX_TOPMOST, kClass, L"tracker", style, x, y, width, height, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    if (!m_hWnd)
        return;
    SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Proc));
    PumpPending();
}

CTrackerWindow::~CTrackerWindow()
{
    if (m_hWnd) {
        SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcW));
        DestroyWindow(m_hWnd);
    }
    PumpPending();
}

POINT CTrackerWindow::ScreenOf(int clientX, int clientY) const
{
    POINT p = {clientX, clientY};
    ClientToScreen(m_hWnd, &p);
    return p;
}

LRESULT CALLBACK CTrackerWindow::Proc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<CTrackerWindow*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
    LRESULT result = 0;
    if (self && self->m_tracker && CNkMouseTracker_HandleMessage(self->m_tracker, wnd, msg, wParam, lParam, &result))
        return result;
    return DefWindowProcW(wnd, msg, wParam, lParam);
}

void PumpPending()
{
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

bool PumpUntil(const std::function<bool()>& done, DWORD limitMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        PumpPending();
        if (done())
            return true;
        if (GetTickCount() - start > limitMs)
            return done();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

void Input_MoveTo(POINT screen)
{
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dx = static_cast<LONG>((screen.x * 65535LL + GetSystemMetrics(SM_CXSCREEN) / 2) /
                                 (GetSystemMetrics(SM_CXSCREEN) - 1));
    in.mi.dy = static_cast<LONG>((screen.y * 65535LL + GetSystemMetrics(SM_CYSCREEN) / 2) /
                                 (GetSystemMetrics(SM_CYSCREEN) - 1));
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &in, sizeof(in));
}

void Input_Button(DWORD flags)
{
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags;
    SendInput(1, &in, sizeof(in));
}

void Input_Key(WORD vk, bool up)
{
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &in, sizeof(in));
}

void Input_Wheel(int delta)
{
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = MOUSEEVENTF_WHEEL;
    in.mi.mouseData = static_cast<DWORD>(delta);
    SendInput(1, &in, sizeof(in));
}

bool Input_Foreground(HWND wnd)
{
    SetForegroundWindow(wnd);
    SetActiveWindow(wnd);
    return PumpUntil([wnd] { return GetForegroundWindow() == wnd; });
}
