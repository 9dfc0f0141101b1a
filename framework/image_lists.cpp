// Image lists, the DIB-section record they draw through, and the TGA resources they are made from.
#include "framework/image_lists.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "framework/mem.h"
#include "framework/nkapp.h"
#include "nkdib.h"
#include "nkpixel.h"

namespace {

// The 18-byte TGA header.
enum : uint32_t {
    // This first value is the header's size; the ones after it are byte offsets into the header.
    kTgaHeader = 18,
    kTgaIdLength = 0,
    kTgaColourMapType = 1,
    kTgaImageType = 2,
    kTgaColourMapLength = 5,
    kTgaColourMapEntryBits = 7,
    kTgaWidth = 12,
    kTgaHeight = 14,
    kTgaBitsPerPixel = 16,
    kTgaDescriptor = 17,
};
constexpr uint8_t kTgaTrueColour = 2;
// Two flags of the descriptor byte. An image stored right to left is refused, while one stored top
// row first is accepted and only changes the direction in which its rows are read.
constexpr uint8_t kTgaRightToLeft = 0x10;
constexpr uint8_t kTgaTopFirst = 0x20;

// Reads a little-endian 16-bit value byte by byte, because fields such as the colour map length
// sit at odd offsets. The bytes 0x2C 0x01 give 300.
uint32_t Le16(const uint8_t* p)
{
    return p[0] | (static_cast<uint32_t>(p[1]) << 8);
}

// Copies an image into the strip, row for row in memory order, through the kernel's converters.
NKRESULT CopyInto(BITMAPINFOHEADER* strip, const BITMAPINFOHEADER* source, const uint8_t* firstRow, int32_t step)
{
    tNKXCHGFUNCS funcs;
    // The converter is chosen by the source's pixel type, so an unsupported type fails here,
    // before the strip is touched.
    NKRESULT hr = NkXCHGGetFunctionPointers(NKPIXEL_BGRA32S, NkGetPixelType(source), 3, &funcs, 0);
    if (NK_FAILED(hr))
        return hr;
    const tNKRGBA* colours = nullptr;
    const int32_t count = NkDibGetColorTable(source, &colours);
    const LONG width = std::min(strip->biWidth, source->biWidth);
    // A DIB height is negative when its rows are stored top first, so only the magnitudes are
    // compared. Taking the smaller extents keeps the loop within both images.
    const LONG rows = std::min(std::abs(strip->biHeight), std::abs(source->biHeight));
    auto* to = static_cast<uint8_t*>(NkDibGetBits(strip));
    const int32_t toStep = NkDibGetStride(strip);
    for (LONG y = 0; y < rows; ++y) {
        auto* out = reinterpret_cast<tNKRGBA*>(to + static_cast<ptrdiff_t>(y) * toStep);
        // The step may be negative; firstRow is then the last stored row and the source is walked
        // towards lower addresses.
        const uint8_t* in = firstRow + static_cast<ptrdiff_t>(y) * step;
        NkXCHGConvertRow(&funcs, out, in, 0, width, colours, count);
    }
    return NK_S_OK;
}

// Also used for half-built lists, so each creation step that fails after Begin can hand over
// whatever exists by then. The strip and the work section must go before the record that holds
// their pointers.
void FreeList(tNKIMAGELIST* list)
{
    if (!list)
        return;
    NkDibFree(list->pStrip, 0);
    DibSection_Free(&list->work);
    Mem_Free(list);
}

// Finishes a list whose strip was filled: the cells and the work section of one cell.
NKRESULT Finish(tNKIMAGELIST* list, int32_t cellWidth, int32_t cellHeight, tNKIMAGELIST** out)
{
    list->nCellWidth = cellWidth;
    list->nCellHeight = cellHeight;
    // Begin has refused cell sizes of zero or less, so the divisions are defined. They round down:
    // a strip 100 pixels wide with 16-pixel cells has 6 columns, and its last 4 pixels belong to
    // no cell.
    list->nRows = std::abs(list->pStrip->biHeight) / cellHeight;
    list->nColumns = list->pStrip->biWidth / cellWidth;
    *out = list;
    NKRESULT hr = DibSection_Create(&list->work, cellWidth, cellHeight, NKPIXEL_BGRA32S);
    if (NK_FAILED(hr)) {
        *out = nullptr;
        // The list owns the strip by now, so both are freed here and the caller is left with a
        // null pointer instead of a dangling one.
        FreeList(list);
    }
    return hr;
}

// A new record with out null, or 0x8007000E; 0x80070057 for cells of no size.
NKRESULT Begin(tNKIMAGELIST** out, int32_t cellWidth, int32_t cellHeight, tNKIMAGELIST** list)
{
    *list = nullptr;
    if (!out)
        return NK_E_POINTER;
    *out = nullptr;
    if (cellWidth <= 0 || cellHeight <= 0)
        return NK_E_INVALIDARG;
    *list = static_cast<tNKIMAGELIST*>(Mem_Alloc(sizeof(tNKIMAGELIST)));
    // From here the caller owns the record and has to free it on every failure until Finish takes
    // it over.
    return *list ? NK_S_OK : NK_E_OUTOFMEMORY;
}

} // namespace

NKIMAGE_EXPORT_RESULT __cdecl DibSection_Create(tNKDIBSECTION* record, int32_t width, int32_t height,
                                                  int32_t pixelType)
{
    if (!record)
        return NK_E_POINTER;
    // Zeroing first lets DibSection_Free clean up after a failure at any later step. Handles
    // already in the record are overwritten without being released, so a record in use must be
    // freed before it is created again.
    memset(record, 0, sizeof(*record));
    HDC screen = GetDC(nullptr);
    if (!screen)
        return NK_E_OUTOFMEMORY;
    NKRESULT hr = NK_S_OK;
    record->hdc = CreateCompatibleDC(screen);
    if (!record->hdc)
        hr = NK_E_OUTOFMEMORY;
    if (NK_SUCCEEDED(hr))
        hr = NkVideo_InitBitmapInfo(reinterpret_cast<BITMAPINFO*>(record), pixelType, width, height, nullptr, 0, 0);
    if (NK_SUCCEEDED(hr)) {
        // The record begins with a header and 256 colour entries, so it can be passed as a
        // BITMAPINFO. The pixels at pBits belong to the bitmap and vanish when it is deleted.
        record->hBitmap = CreateDIBSection(record->hdc, reinterpret_cast<BITMAPINFO*>(record), DIB_RGB_COLORS,
                                           &record->pBits, nullptr, 0);
        if (!record->hBitmap)
            hr = NK_E_OUTOFMEMORY;
    }
    ReleaseDC(nullptr, screen);
    if (NK_FAILED(hr))
        DibSection_Free(record);
    return hr;
}

NKIMAGE_EXPORT void __cdecl DibSection_Free(tNKDIBSECTION* record)
{
    if (!record)
        return;
    // GDI does not delete a bitmap that is still selected into a device context, which is why the
    // drawing functions reselect the previous one before they return.
    if (record->hBitmap)
        DeleteObject(record->hBitmap);
    if (record->hdc)
        DeleteDC(record->hdc);
    // With the handles cleared, a second call finds nothing to release.
    memset(record, 0, sizeof(*record));
}

NKIMAGE_EXPORT_RESULT __cdecl NkImageList_Create(tNKIMAGELIST** out, const BITMAPINFOHEADER* header,
                                                   const void* pixels, int32_t cellWidth, int32_t cellHeight)
{
    tNKIMAGELIST* list = nullptr;
    NKRESULT hr = Begin(out, cellWidth, cellHeight, &list);
    if (NK_FAILED(hr))
        return hr;
    if (!header) {
        FreeList(list);
        return NK_E_INVALIDARG;
    }
    hr = NkDibAlloc(&list->pStrip, NKPIXEL_BGRA32S, header->biWidth, header->biHeight, nullptr, 0, 0);
    if (NK_SUCCEEDED(hr)) {
        const auto* bits = static_cast<const uint8_t*>(pixels ? pixels : NkDibGetBits(header));
        hr = CopyInto(list->pStrip, header, bits, NkDibGetStride(header));
    }
    if (NK_FAILED(hr)) {
        FreeList(list);
        return hr;
    }
    // Finish frees the list itself when it fails, so no cleanup follows here.
    return Finish(list, cellWidth, cellHeight, out);
}

NKRESULT ImageList_CreateFromTgaBytes(tNKIMAGELIST** out, const void* bytes, uint32_t size, int32_t cellWidth,
                                      int32_t cellHeight)
{
    tNKIMAGELIST* list = nullptr;
    NKRESULT hr = Begin(out, cellWidth, cellHeight, &list);
    if (NK_FAILED(hr))
        return hr;
    const auto* tga = static_cast<const uint8_t*>(bytes);
    // The size test has to precede the field tests, since they read inside the 18-byte header.
    if (!tga || size <= kTgaHeader || tga[kTgaImageType] != kTgaTrueColour || tga[kTgaBitsPerPixel] != 32 ||
        (tga[kTgaDescriptor] & kTgaRightToLeft)) {
        FreeList(list);
        return NK_E_INVALIDARG;
    }
    const uint32_t width = Le16(tga + kTgaWidth), height = Le16(tga + kTgaHeight);
    // The pixels follow the identification field and the colour map (both empty as a rule).
    uint64_t first = kTgaHeader + tga[kTgaIdLength];
    if (tga[kTgaColourMapType])
        first += static_cast<uint64_t>(Le16(tga + kTgaColourMapLength)) * ((tga[kTgaColourMapEntryBits] + 7u) / 8u);
    // The sum is done in 64 bits because 65535 by 65535 pixels take about 17 GB, which would wrap
    // in 32 bits and could slip through the size check below.
    const uint64_t rowBytes = static_cast<uint64_t>(width) * 4;
    // An image whose pixels do not fit the resource is refused, never read past its end.
    if (width == 0 || height == 0 || first + rowBytes * height > size) {
        FreeList(list);
        return NK_E_INVALIDARG;
    }
    // Stored top row first, the copy walks the rows backward: the strip is bottom-up either way.
    const uint8_t* row = tga + first;
    int32_t step = static_cast<int32_t>(rowBytes);
    if (tga[kTgaDescriptor] & kTgaTopFirst) {
        // With 3 rows of 8 bytes the walk starts 16 bytes in and steps by -8, reading offsets 16,
        // 8 and 0.
        row += rowBytes * (height - 1);
        step = -step;
    }
    // This header only tells CopyInto the type and size of the source; the pixels are reached
    // through row and step.
    tNKBITMAPINFO info;
    hr = NkDibAlloc(&list->pStrip, NKPIXEL_BGRA32S, static_cast<int32_t>(width), static_cast<int32_t>(height), nullptr,
                    0, 0);
    if (NK_SUCCEEDED(hr))
        hr = NkVideo_InitBitmapInfo(reinterpret_cast<BITMAPINFO*>(&info), NKPIXEL_BGRA32S, static_cast<int32_t>(width),
                                    static_cast<int32_t>(height), nullptr, 0, 0);
    if (NK_SUCCEEDED(hr))
        hr = CopyInto(list->pStrip, &info.bmiHeader, row, step);
    if (NK_FAILED(hr)) {
        FreeList(list);
        return hr;
    }
    return Finish(list, cellWidth, cellHeight, out);
}

NKIMAGE_EXPORT_RESULT __cdecl NkImageList_CreateFromTGA(tNKIMAGELIST** out, UINT resourceId, int32_t cellWidth,
                                                          int32_t cellHeight)
{
    // Cleared here as well as in Begin, because a failed resource lookup returns before Begin
    // runs.
    if (!out)
        return NK_E_POINTER;
    *out = nullptr;
    HNKLANG lang = NkApp_GetLanguage();
    HRSRC res = NkFindResource(lang, MAKEINTRESOURCEW(resourceId), NKIMAGE_TGATYPE);
    if (!res)
        return NK_E_INVALIDARG;
    const void* bytes = NkLoadResource(lang, res);
    if (!bytes)
        return NK_E_FAIL;
    return ImageList_CreateFromTgaBytes(out, bytes, NkSizeofResource(lang, res), cellWidth, cellHeight);
}

NKIMAGE_EXPORT void __cdecl NkImageList_Destroy(tNKIMAGELIST* list)
{
    FreeList(list);
}

NKIMAGE_EXPORT_RESULT __cdecl NkImageList_Colorize(const tNKIMAGELIST*, const uint32_t&)
{
    return NK_E_NOTIMPL;
}

NKIMAGE_EXPORT_RESULT __cdecl NkImageList_BltToDibSection(const tNKIMAGELIST* list, int32_t column, int32_t row,
                                                            const tNKDIBSECTION* dest, int32_t x, int32_t y,
                                                            const RECT*, float opacity)
{
    if (!list || !dest || !list->pStrip)
        return NK_E_INVALIDARG;
    const int32_t w = list->nCellWidth, h = list->nCellHeight;
    // Indexes count from zero and are not compared with nColumns and nRows. With 16 by 16 cells,
    // column 2 of row 1 spans 32 to 48 across and 16 to 32 down.
    const RECT from = {column * w, row * h, (column + 1) * w, (row + 1) * h};
    const RECT to = {x, y, x + w, y + h};
    // When NkImageList_BltToDC calls, the bitmap is already selected, so previous is that same
    // bitmap and it stays selected afterwards for the copy back.
    HGDIOBJ previous = dest->hdc && dest->hBitmap ? SelectObject(dest->hdc, dest->hBitmap) : nullptr;
    // What GDI still has queued for the section lands before its pixels are read.
    GdiFlush();
    tNKCOMPOSITEPARAMS params = {sizeof(tNKCOMPOSITEPARAMS), NKCOMPOSITE_SOURCEALPHA, opacity, nullptr};
    NKRESULT hr = NkDibComposite(&dest->bmiHeader, dest->pBits, &to, 0, list->pStrip, nullptr, &from, 0, &params, 3);
    if (previous)
        SelectObject(dest->hdc, previous);
    return hr;
}

NKIMAGE_EXPORT_RESULT __cdecl NkImageList_BltToDC(const tNKIMAGELIST* list, int32_t column, int32_t row, HDC dc,
                                                    int32_t x, int32_t y, const RECT* rect, float opacity)
{
    if (!list || !dc || !list->work.hdc)
        return NK_E_INVALIDARG;
    // The one work section serves as scratch space even though the list is const, so two threads
    // must not draw the same list through this function at once.
    const tNKDIBSECTION& work = list->work;
    const int32_t w = list->nCellWidth, h = list->nCellHeight;
    HGDIOBJ previous = SelectObject(work.hdc, work.hBitmap);
    // The background is fetched first so that the cell's transparent parts blend with what is
    // already shown. The GdiFlush in the call below completes this copy before the pixels are read
    // directly.
    BitBlt(work.hdc, 0, 0, w, h, dc, x, y, SRCCOPY);
    NKRESULT hr = NkImageList_BltToDibSection(list, column, row, &work, 0, 0, rect, opacity);
    BitBlt(dc, x, y, w, h, work.hdc, 0, 0, SRCCOPY);
    SelectObject(work.hdc, previous);
    return hr;
}
