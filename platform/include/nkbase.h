/* Common declarations of the kernel library's C interface. */
#pragma once

#include <windows.h>
#include <stdint.h>

#ifdef __cplusplus
#define NK_EXTERN_C extern "C"
#else
#define NK_EXTERN_C
#endif

#ifdef TOVIN50K_BUILD
#define NKAPI NK_EXTERN_C __declspec(dllexport)
#else
#define NKAPI NK_EXTERN_C __declspec(dllimport)
#endif

/* Every kernel call uses the C calling convention; callbacks too. */
#define NKCALL __cdecl

/* The product version the system announces to the kernel library. */
#define NK_PRODUCT_VERSION 0x5000086
