// Services of the video engine that the shell's frame and dispatcher call.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"

void     VideoFx_OnProjectChanged(uint32_t changes, uint32_t projectChanges);
NKRESULT PrerenderCache_CleanUpDialog(HWND frame);
