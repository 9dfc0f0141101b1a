// Stand-in for kernel start-up services until the kernel branch has them; deleted on that merge.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "nkmetric.h"

int NkIsWin95();
int NkIsHighColor();
int NkOleInit(int init);
void NkWheel_Initialize(HINSTANCE instance, int enable);
int NkLoadWindowPlacement(HNKMETRIC store, int32_t n, int32_t flags, WINDOWPLACEMENT* placement);
void NkFixWindowPlacement(WINDOWPLACEMENT* placement);
void NkForceRectOntoDesktop(RECT* rect, int marginX, int marginY);
void NkGetUIFontSize(int kind, int* width, int* height);
int32_t NkWtsRegisterSessionNotification(HWND wnd, DWORD flags);
int32_t NkWtsUnRegisterSessionNotification(HWND wnd);
