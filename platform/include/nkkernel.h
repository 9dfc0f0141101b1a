/* Kernel library start-up services. */
#pragma once
#include "nkbase.h"

/* 0 when the kernel accepts the product version; nonzero ends start-up (the kernel reports it). */
NKAPI int NKCALL NkKernel_CheckVersion(HWND owner, const wchar_t* product, uint32_t version, int flags, int reserved);
