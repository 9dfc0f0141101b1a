// Audio engine services the model calls.
#pragma once

#include <windows.h>

// The engine render thread's id; (DWORD)-1 while no engine runs (no engine yet).
DWORD AudioEngine_GetThreadId();
