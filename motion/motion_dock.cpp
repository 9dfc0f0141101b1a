/*
 * Registers and removes the two window classes of a motion tool window, makes and rehosts its main
 * window, and opens its dock item over the frame. The classes have to be registered before
 * MotionDock_CreateMain runs, which happens when MotionDock_ClientProc handles WM_CREATE. Nothing
 * is kept here: the record goes to the dock item, or is freed at once when there is no open frame
 * to place it over.
 */
#include "motion/motion_dock.h"

#include <algorithm>

#include "framework/helpers.h"
#include "timeline/dock_client.h"
#include "timeline/window_hooks.h"

namespace {

constexpr uint32_t kDockable = 0x1;

bool Register(const wchar_t* name, WNDPROC proc, UINT style)
{
    WNDCLASSW wc = {};
    wc.style = style;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = Wnd_SystemCursor(IDC_ARROW);
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    return RegisterClassW(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

} // namespace

bool MotionDock_RegisterClasses(const wchar_t* mainClass, WNDPROC mainProc, const wchar_t* workspaceClass,
                                WNDPROC workspaceProc)
{
    return Register(mainClass, mainProc, 0) && Register(workspaceClass, workspaceProc, CS_DBLCLKS);
}

void MotionDock_UnregisterClasses(const wchar_t* mainClass, const wchar_t* workspaceClass)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    UnregisterClassW(workspaceClass, instance);
    UnregisterClassW(mainClass, instance);
}

HWND MotionDock_CreateMain(HWND host, const wchar_t* mainClass)
{
    RECT c;
    GetClientRect(host, &c);
    // No record goes in as the creation parameter. MotionDock_ClientProc ignores this handle and
    // tests w->main, so that field must be set while the window is being created.
    return CreateWindowExW(0, mainClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, c.right, c.bottom, host,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
}

void MotionDock_Reparent(HWND main, HWND host)
{
    if (!main || !host || GetParent(main) == host)
        return;
    SetParent(main, host);
    RECT r;
    GetClientRect(host, &r);
    MoveWindow(main, 0, 0, r.right, r.bottom, TRUE);
}

tDOCKITEM* MotionDock_Create(const tDOCKITEMOPS* ops, void* record, void (*freeRecord)(void* record),
                             const wchar_t* title, uint32_t slot, int width, int height)
{
    HWND frame = WindowHook_FrameWindow();
    if (!WindowHook_FrameOpen() || !frame) {
        if (record && freeRecord)
            freeRecord(record);
        return nullptr;
    }
    RECT main;
    GetWindowRect(frame, &main);
    // With a 1500 by 900 frame at the origin and 800 by 500 asked, the item becomes 1000 by 600 at
    // (250, 150).
    width = std::max<int>(width, (main.right - main.left) * 2 / 3);
    height = std::max<int>(height, (main.bottom - main.top) * 2 / 3);
    WINDOWPLACEMENT wp = {sizeof(wp)};
    wp.showCmd = SW_SHOWNORMAL;
    const int x = std::max<int>(0, (main.left + main.right - width) / 2);
    const int y = std::max<int>(0, (main.top + main.bottom - height) / 2);
    wp.rcNormalPosition = {x, y, x + width, y + height};
    return DockClient_Create(kDockable, record, freeRecord, ops, title, &wp, slot);
}
