// What the motion tool windows share: their two window classes, their main window filling the
// dock client, their floating placement over the frame, and the off-screen paint of a workspace.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "timeline/window_hooks.h"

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
// A floating dock item of that size (at least) centred over the frame, holding the window's new record
// (DockClient_Create: the item frees it). Null without a frame; freeRecord then frees it here.
tDOCKITEM* MotionDock_Create(const tDOCKITEMOPS* ops, void* record, void (*freeRecord)(void* record),
                             const wchar_t* title, uint32_t slot, int width, int height);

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

// The dock client procedure both motion windows share. W is the window's record (its host and main
// windows), of finds it for the item; creation makes the main window over the client, sizing
// follows it, a key goes to onKey (true: taken) and destruction to ended. Without a record every
// message goes to the default procedure.
template <class W>
LRESULT MotionDock_ClientProc(W* w, tDOCKITEM* item, UINT msg, WPARAM wParam, LPARAM lParam, const wchar_t* mainClass,
                              void (*ended)(W*), bool (*onKey)(W*, WPARAM) = nullptr)
{
    HWND hwnd = WindowHook_DockItemWindow(item);
    if (!w)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_CREATE:
        w->host = hwnd;
        MotionDock_CreateMain(hwnd, mainClass);
        return w->main ? 0 : -1;
    case WM_SIZE:
        if (w->main)
            MoveWindow(w->main, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        return 0;
    case WM_KEYDOWN:
        if (onKey && onKey(w, wParam))
            return 0;
        break;
    case WM_DESTROY:
        ended(w);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The record's main window follows the item into a new host.
template <class W>
void MotionDock_OnReparent(W* w, HWND host)
{
    if (!w || !host)
        return;
    w->host = host;
    MotionDock_Reparent(w->main, host);
}
