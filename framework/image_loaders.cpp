// The image loaders: thin forms over the kernel's PNG and JPEG decoders.
#include "framework/image_loaders.h"

#include "nkdib.h"
#include "result.h"

namespace {

// The DIB of an Ex form, or null.
BITMAPINFOHEADER* OrNull(int32_t (__cdecl *ex)(HNKLANG, const wchar_t*, BITMAPINFOHEADER**), HNKLANG lang,
                         const wchar_t* name)
{
    // The short forms drop the result code: a caller learns only that there is no DIB, not why.
    // The pointer is returned only on a success code.
    BITMAPINFOHEADER* dib = nullptr;
    return NK_SUCCEEDED(ex(lang, name, &dib)) ? dib : nullptr;
}

// The disk Ex forms take no language, so this adapter accepts one and ignores it, which gives them
// the signature that OrNull expects.
int32_t __cdecl DiskPngEx(HNKLANG, const wchar_t* path, BITMAPINFOHEADER** dib)
{
    return NkLoadDiskPngDibEx(path, dib);
}

int32_t __cdecl DiskJpegEx(HNKLANG, const wchar_t* path, BITMAPINFOHEADER** dib)
{
    return NkLoadDiskJpegDibEx(path, dib);
}

int32_t Load(int32_t (NKCALL *loader)(HNKLANG, const wchar_t*, int32_t, BITMAPINFOHEADER**), HNKLANG lang,
             const wchar_t* name, int32_t source, BITMAPINFOHEADER** dib)
{
    // A null dib is refused before the first write through it. Clearing *dib next means that the
    // failure path below sees null, not a leftover value of the caller's, when the loader stores
    // nothing.
    if (!dib)
        return NK_E_POINTER;
    *dib = nullptr;
    int32_t hr = loader(lang, name, source, dib);
    if (NK_FAILED(hr)) {
        // Whatever a failed loader left in *dib is released here and then cleared, so the caller
        // never gets an error together with a DIB to free.
        NkDibFree(*dib, 0);
        *dib = nullptr;
    }
    return hr;
}

} // namespace

NKIMAGE_EXPORT int32_t __cdecl NkLoadResourcePngDibEx(HNKLANG lang, const wchar_t* name, BITMAPINFOHEADER** dib)
{
    return Load(NkLoadPngDib, lang, name, NKIMAGE_FROMRESOURCE, dib);
}

NKIMAGE_EXPORT int32_t __cdecl NkLoadDiskPngDibEx(const wchar_t* path, BITMAPINFOHEADER** dib)
{
    // A file needs no language module, so lang is null, and the source argument marks the name as
    // a path.
    return Load(NkLoadPngDib, nullptr, path, NKIMAGE_FROMFILE, dib);
}

NKIMAGE_EXPORT int32_t __cdecl NkLoadResourceJpegDibEx(HNKLANG lang, const wchar_t* name, BITMAPINFOHEADER** dib)
{
    return Load(NkLoadJpegDib, lang, name, NKIMAGE_FROMRESOURCE, dib);
}

NKIMAGE_EXPORT int32_t __cdecl NkLoadDiskJpegDibEx(const wchar_t* path, BITMAPINFOHEADER** dib)
{
    return Load(NkLoadJpegDib, nullptr, path, NKIMAGE_FROMFILE, dib);
}

NKIMAGE_EXPORT BITMAPINFOHEADER* __cdecl NkLoadResourcePngDib(HNKLANG lang, const wchar_t* name)
{
    return OrNull(NkLoadResourcePngDibEx, lang, name);
}

NKIMAGE_EXPORT BITMAPINFOHEADER* __cdecl NkLoadDiskPngDib(const wchar_t* path)
{
    return OrNull(DiskPngEx, nullptr, path);
}

NKIMAGE_EXPORT BITMAPINFOHEADER* __cdecl NkLoadResourceJpegDib(HNKLANG lang, const wchar_t* name)
{
    return OrNull(NkLoadResourceJpegDibEx, lang, name);
}

NKIMAGE_EXPORT BITMAPINFOHEADER* __cdecl NkLoadDiskJpegDib(const wchar_t* path)
{
    return OrNull(DiskJpegEx, nullptr, path);
}
