// What the motion tool windows share: their two window classes, their main window filling the
// dock client, their floating placement over the frame, and the off-screen paint of a workspace.
#pragma once

#include <windows.h>
#include <stdint.h>

struct tDOCKITEM;
struct tDOCKITEMOPS;

// Registers a window's main and workspace classes (a class left over from an earlier window is
// taken as it is); false when one cannot be registered.
bool MotionDock_RegisterClasses(const wchar_t* mainClass, WNDPROC mainProc, const wchar_t* workspaceClass,
                                WNDPROC workspaceProc);
void MotionDock_UnregisterClasses(const wchar_t* mainClass, const wchar_t* workspaceClass);
// The main window over the whole dock client; null when it could not be made.
HWND MotionDock_CreateMain(HWND host, const wchar_t* mainClass);
// The main window moved into a new host (docked or floating) and sized to it.
void MotionDock_Reparent(HWND main, HWND host);
// A floating dock item of that size (at least) centred over the frame; null without a frame.
tDOCKITEM* MotionDock_Create(const tDOCKITEMOPS* ops, const wchar_t* title, uint32_t slot, int width, int height);

// Paints a workspace through one off-screen bitmap of its client size: paint draws into dc.
template <class F>
void MotionDock_PaintBuffered(HWND window, HDC target, F paint)
{
    RECT c;
    GetClientRect(window, &c);
    HDC dc = CreateCompatibleDC(target);
    HBITMAP bitmap = CreateCompatibleBitmap(target, c.right > 1 ? c.right : 1, c.bottom > 1 ? c.bottom : 1);
    HGDIOBJ old = SelectObject(dc, bitmap);
    paint(dc, c);
    BitBlt(target, 0, 0, c.right, c.bottom, dc, 0, 0, SRCCOPY);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}
