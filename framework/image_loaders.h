// PNG and JPEG images from the language module's resources or from disk, as packed DIBs (32-bit,
// bottom-up, straight alpha). Exported for plug-ins and companion modules. Every DIB is freed with
// NkDibFree. A resource is named by text or by MAKEINTRESOURCEW(id).
#pragma once

#include <windows.h>
#include <stdint.h>

#include "nklang.h"

#define NKIMAGE_EXPORT extern "C" __declspec(dllexport)

// The DIB, or null when the image is missing or cannot be read.
NKIMAGE_EXPORT BITMAPINFOHEADER* __cdecl NkLoadResourcePngDib(HNKLANG lang, const wchar_t* name);
NKIMAGE_EXPORT BITMAPINFOHEADER* __cdecl NkLoadDiskPngDib(const wchar_t* path);
NKIMAGE_EXPORT BITMAPINFOHEADER* __cdecl NkLoadResourceJpegDib(HNKLANG lang, const wchar_t* name);
NKIMAGE_EXPORT BITMAPINFOHEADER* __cdecl NkLoadDiskJpegDib(const wchar_t* path);

// The kernel's result: 0 with *dib set; 0x8004E00A missing, 0x8004E008 not an image, 0x8007000E too
// large; *dib is null on failure.
NKIMAGE_EXPORT int32_t __cdecl NkLoadResourcePngDibEx(HNKLANG lang, const wchar_t* name, BITMAPINFOHEADER** dib);
NKIMAGE_EXPORT int32_t __cdecl NkLoadDiskPngDibEx(const wchar_t* path, BITMAPINFOHEADER** dib);
NKIMAGE_EXPORT int32_t __cdecl NkLoadResourceJpegDibEx(HNKLANG lang, const wchar_t* name, BITMAPINFOHEADER** dib);
NKIMAGE_EXPORT int32_t __cdecl NkLoadDiskJpegDibEx(const wchar_t* path, BITMAPINFOHEADER** dib);
