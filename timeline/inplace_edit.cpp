// The in-place edit box: an EDIT child over the rectangle, focused, with its own message loop
// until the user takes or cancels the text.
#include "timeline/inplace_edit.h"

#include <vector>

// Lets the user edit a short text in place and reports whether it was taken, blocking the caller
// while the thread's messages still flow. InPlaceEdit_Run offers the job to the hook first;
// without one it creates the box, pumps messages until an outcome is set, then reads the text,
// destroys the box and restores the focus. Without a hook, the caller's buffer is written only
// when the edit is taken.
bool (*g_InPlaceEditHook)(const RECT* rect, wchar_t* text, int capacity) = nullptr;

bool InPlaceEdit_Run(HWND parent, const RECT& rect, HFONT font, wchar_t* text, int capacity)
{
    if (!text || capacity <= 1)
        return false;
    if (g_InPlaceEditHook)
        return g_InPlaceEditHook(&rect, text, capacity);
    if (!parent)
        return false;
    HWND edit = CreateWindowExW(0, L"EDIT", text, WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, rect.left,
                                rect.top, rect.right - rect.left, rect.bottom - rect.top, parent, nullptr,
                                (HINSTANCE)GetWindowLongPtrW(parent, GWLP_HINSTANCE), nullptr);
    if (!edit)
        return false;
    if (font)
        SendMessageW(edit, WM_SETFONT, (WPARAM)font, TRUE);
    // The limit leaves out the terminating null: with a capacity of 16 the user can type up to 15
    // characters.
    SendMessageW(edit, EM_LIMITTEXT, (WPARAM)(capacity - 1), 0);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    HWND previousFocus = SetFocus(edit);
    int outcome = -1;   // -1 editing, 0 cancelled, 1 taken
    bool quit = false;
    WPARAM quitCode = 0;
    MSG msg;
    while (outcome < 0) {
        if (!GetMessageW(&msg, nullptr, 0, 0)) {
            quit = true;
            quitCode = msg.wParam;
            outcome = 0;
            break;
        }
        if (msg.hwnd == edit && msg.message == WM_KEYDOWN && (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE)) {
            outcome = msg.wParam == VK_RETURN ? 1 : 0;
            break;
        }
        if (msg.hwnd == edit && msg.message == WM_CHAR && (msg.wParam == L'\r' || msg.wParam == 27))
            continue;
        // A click anywhere else takes the text and is then handled as usual.
        const bool press = msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN
                           || msg.message == WM_NCLBUTTONDOWN || msg.message == WM_MBUTTONDOWN;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        // Dispatching can move the focus or destroy the box: a box that lost the focus counts as
        // taken, a destroyed one as cancelled, its text being gone.
        if (press && msg.hwnd != edit)
            outcome = 1;
        else if (!IsWindow(edit) || GetFocus() != edit)
            outcome = IsWindow(edit) ? 1 : 0;
    }
    if (outcome == 1 && IsWindow(edit))
        GetWindowTextW(edit, text, capacity);
    if (IsWindow(edit))
        DestroyWindow(edit);
    if (previousFocus && IsWindow(previousFocus))
        SetFocus(previousFocus);
    // The loop has used up the WM_QUIT, so it is posted again for the message loop further out.
    if (quit)
        PostQuitMessage((int)quitCode);
    return outcome == 1;
}

TEXTMETRICW InPlaceEdit_FontMetrics(HWND window, HFONT font)
{
    TEXTMETRICW tm = {};
    HDC dc = GetDC(window);
    if (!dc)
        return tm;
    HGDIOBJ old = SelectObject(dc, font ? (HGDIOBJ)font : GetStockObject(DEFAULT_GUI_FONT));
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return tm;
}
