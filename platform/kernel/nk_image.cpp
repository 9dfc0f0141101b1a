// PNG and JPEG images through GDI+, as packed DIBs.
#include "nk_bmp.h"
#include "nk_png.h"
#include "nkdib.h"
#include "result.h"

#include <objidl.h>
#include <shlwapi.h>
#include <gdiplus.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Gdiplus;

namespace {

// Turns image bytes from memory, a file or a resource into packed 32-bit DIBs, and writes DIBs
// back to disk as PNG or JPEG. Every load ends in DecodeBytes, which tries the library's own BMP
// and PNG decoders first and falls back to GDI+ for what they decline. Every save goes through
// To32, which brings the supported DIB layouts to one form, and then a GDI+ encoder. The entry
// points in g_Gdip are filled once under g_GdiplusOnce, so EnsureGdiplus has to return true before
// a call through that table.
INIT_ONCE g_GdiplusOnce = INIT_ONCE_STATIC_INIT;
// Set only inside the once callback. It stays false when the DLL, an export or the start-up fails,
// and the failure then holds for the rest of the process.
bool g_GdiplusReady = false;

// GDI+ is loaded on its first use, not with the library: the program's own images decode without
// it, and start-up does not pay for loading it.
struct tGDIPLUS {
    // Each pointer takes its type from the GDI+ headers, so calls are checked against the real
    // signatures without linking to the import library. All are null until StartGdiplus fills
    // them.
    decltype(&Gdiplus::GdiplusStartup) Startup;
    decltype(&DllExports::GdipGetImageEncodersSize) GetImageEncodersSize;
    decltype(&DllExports::GdipGetImageEncoders) GetImageEncoders;
    decltype(&DllExports::GdipGetImageWidth) GetImageWidth;
    decltype(&DllExports::GdipGetImageHeight) GetImageHeight;
    decltype(&DllExports::GdipBitmapLockBits) BitmapLockBits;
    decltype(&DllExports::GdipBitmapUnlockBits) BitmapUnlockBits;
    decltype(&DllExports::GdipCreateBitmapFromStream) CreateBitmapFromStream;
    decltype(&DllExports::GdipCreateBitmapFromScan0) CreateBitmapFromScan0;
    decltype(&DllExports::GdipSaveImageToFile) SaveImageToFile;
    decltype(&DllExports::GdipDisposeImage) DisposeImage;
};
tGDIPLUS g_Gdip;

// F is deduced from the table member, so the cast from GetProcAddress always matches the pointer
// it is stored in.
template <class F>
bool Resolve(HMODULE dll, F& function, const char* name)
{
    function = reinterpret_cast<F>(GetProcAddress(dll, name));
    return function != nullptr;
}

// Returns TRUE even on failure: FALSE would leave the once-block open and each later image would
// try the load again. The outcome travels through g_GdiplusReady instead.
BOOL CALLBACK StartGdiplus(PINIT_ONCE, PVOID, PVOID*)
{
    HMODULE dll = LoadLibraryW(L"gdiplus.dll");
    if (!dll)
        return TRUE;
    tGDIPLUS& g = g_Gdip;
    // The chain stops at the first missing export, leaving the later pointers null. That is
    // harmless only because g_GdiplusReady then stays false.
    bool all = Resolve(dll, g.Startup, "GdiplusStartup") &&
               Resolve(dll, g.GetImageEncodersSize, "GdipGetImageEncodersSize") &&
               Resolve(dll, g.GetImageEncoders, "GdipGetImageEncoders") &&
               Resolve(dll, g.GetImageWidth, "GdipGetImageWidth") && Resolve(dll, g.GetImageHeight, "GdipGetImageHeight") &&
               Resolve(dll, g.BitmapLockBits, "GdipBitmapLockBits") &&
               Resolve(dll, g.BitmapUnlockBits, "GdipBitmapUnlockBits") &&
               Resolve(dll, g.CreateBitmapFromStream, "GdipCreateBitmapFromStream") &&
               Resolve(dll, g.CreateBitmapFromScan0, "GdipCreateBitmapFromScan0") &&
               Resolve(dll, g.SaveImageToFile, "GdipSaveImageToFile") && Resolve(dll, g.DisposeImage, "GdipDisposeImage");
    if (!all)
        return TRUE;
    GdiplusStartupInput input;
    ULONG_PTR token = 0;
    // Started once for the life of the process: shutting it down from a DLL at exit is not safe.
    g_GdiplusReady = g.Startup(&token, &input, nullptr) == Ok;
    return TRUE;
}

bool EnsureGdiplus()
{
    // Threads that arrive during the first call wait here until the callback has finished, so the
    // flag read next is already final.
    InitOnceExecuteOnce(&g_GdiplusOnce, StartGdiplus, nullptr, nullptr);
    return g_GdiplusReady;
}

// {1D5BE4B5-FA4A-452D-9CDD-5DB35105E7EB}
const GUID kEncoderQuality = {0x1d5be4b5, 0xfa4a, 0x452d, {0x9c, 0xdd, 0x5d, 0xb3, 0x51, 0x05, 0xe7, 0xeb}};

// Finds the installed encoder for a MIME type. It calls through g_Gdip, so EnsureGdiplus must have
// succeeded first.
bool EncoderFor(const wchar_t* mime, CLSID* clsid)
{
    UINT count = 0, bytes = 0;
    if (g_Gdip.GetImageEncodersSize(&count, &bytes) != Ok || !bytes)
        return false;
    // The byte count exceeds count * sizeof(ImageCodecInfo), because the strings the entries point
    // to lie behind the array in the same block. Hence a raw byte buffer, and the CLSID is copied
    // out before the buffer goes.
    std::vector<BYTE> store(bytes);
    auto* codecs = reinterpret_cast<ImageCodecInfo*>(store.data());
    if (g_Gdip.GetImageEncoders(count, bytes, codecs) != Ok)
        return false;
    for (UINT i = 0; i < count; ++i) {
        if (codecs[i].MimeType && lstrcmpiW(codecs[i].MimeType, mime) == 0) {
            *clsid = codecs[i].Clsid;
            return true;
        }
    }
    return false;
}

// Four-byte pixels always end on a DWORD boundary, so 32-bit rows need no padding.
int32_t Stride32(int32_t width) { return width * 4; }

// Allocates header and pixels as one zeroed block with a positive height, which means bottom-up
// rows. Null stands for both a refused size and a failed allocation. The block comes from
// GlobalAlloc, so it must be released with GlobalFree, as NkDibFree does.
BITMAPINFOHEADER* Alloc32(int32_t width, int32_t height)
{
    // The product is formed in 64 bits, since two sides that each pass their own limit could still
    // overflow 32 bits when multiplied.
    if (width <= 0 || height <= 0 || width > NKDIB_MAXSIDE || height > NKDIB_MAXSIDE ||
        static_cast<int64_t>(width) * height > NKDIB_MAXPIXELS)
        return nullptr;
    size_t bytes = sizeof(BITMAPINFOHEADER) + static_cast<size_t>(Stride32(width)) * static_cast<size_t>(height);
    auto* dib = static_cast<BITMAPINFOHEADER*>(GlobalAlloc(GPTR, bytes));
    if (!dib)
        return nullptr;
    dib->biSize = sizeof(BITMAPINFOHEADER);
    dib->biWidth = width;
    dib->biHeight = height;
    dib->biPlanes = 1;
    dib->biBitCount = 32;
    dib->biCompression = BI_RGB;
    dib->biSizeImage = static_cast<DWORD>(Stride32(width) * height);
    return dib;
}

// Copies a decoded bitmap into a new bottom-up 32-bit DIB.
NKRESULT FromBitmap(GpBitmap* bitmap, BITMAPINFOHEADER** out)
{
    UINT w = 0, h = 0;
    if (g_Gdip.GetImageWidth(bitmap, &w) != Ok || g_Gdip.GetImageHeight(bitmap, &h) != Ok || !w || !h)
        return NK_E_BADDATA;
    // Checked while still unsigned, before the casts to int32_t, so a huge size cannot turn
    // negative. It also separates a picture that is too large from damaged data.
    if (w > NKDIB_MAXSIDE || h > NKDIB_MAXSIDE || static_cast<uint64_t>(w) * h > NKDIB_MAXPIXELS)
        return NK_E_OUTOFMEMORY;
    BITMAPINFOHEADER* dib = Alloc32(static_cast<int32_t>(w), static_cast<int32_t>(h));
    if (!dib)
        return NK_E_OUTOFMEMORY;
    GpRect rect(0, 0, static_cast<INT>(w), static_cast<INT>(h));
    BitmapData data{};
    // Let GDI+ write straight into the DIB: bottom-up is a negative stride from the last row.
    auto* bits = reinterpret_cast<BYTE*>(dib + 1);
    int32_t stride = Stride32(static_cast<int32_t>(w));
    data.Width = w;
    data.Height = h;
    data.Stride = -stride;
    data.PixelFormat = PixelFormat32bppARGB;
    // For a 2 x 3 picture the stride is 8 and Scan0 is bits + 16. With Stride at -8 the top row
    // lands at offset 16, the next at 8 and the last at 0.
    data.Scan0 = bits + static_cast<size_t>(stride) * (h - 1);
    // ImageLockModeUserInputBuf makes GDI+ fill the buffer named in data rather than one of its
    // own. The pixels are converted and copied during the lock, and a read-only lock writes
    // nothing back when it is released.
    if (g_Gdip.BitmapLockBits(bitmap, &rect, ImageLockModeRead | ImageLockModeUserInputBuf,
                                       PixelFormat32bppARGB, &data) != Ok) {
        // The DIB passes to the caller only on success, so it has to be released here.
        GlobalFree(dib);
        return NK_E_BADDATA;
    }
    g_Gdip.BitmapUnlockBits(bitmap, &data);
    *out = dib;
    return NK_S_OK;
}

NKRESULT DecodePlainPng(const void* bytes, uint32_t size, BITMAPINFOHEADER** out);

// BMP files and plain PNGs are decoded here (their sizes checked against the bytes); the platform
// decodes the rest.
NKRESULT DecodeBytes(const void* bytes, uint32_t size, BITMAPINFOHEADER** out)
{
    *out = nullptr;
    // The minimum size also lets the signature tests below index up to b[3] without further
    // checks.
    if (!bytes || size < 8)
        return NK_E_BADDATA;
    const auto* b = static_cast<const uint8_t*>(bytes);
    if (b[0] == 'B' && b[1] == 'M') {
        NKRESULT hr = NkBmp_Decode(b, size, out);
        // NK_S_FALSE means the decoder does not handle this form, and the bytes go on to GDI+. Any
        // other result is final, so a file the decoder reports as damaged is not tried a second
        // time.
        if (hr != NK_S_FALSE)
            return hr;
    } else if (b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G') {
        NKRESULT hr = DecodePlainPng(bytes, size, out);
        if (hr != NK_S_FALSE)
            return hr;
    }
    if (!EnsureGdiplus())
        return NK_E_FAIL;
    IStream* stream = SHCreateMemStream(static_cast<const BYTE*>(bytes), size);
    if (!stream)
        return NK_E_OUTOFMEMORY;
    GpBitmap* bitmap = nullptr;
    NKRESULT hr = NK_E_BADDATA;
    if (g_Gdip.CreateBitmapFromStream(stream, &bitmap) == Ok && bitmap) {
        hr = FromBitmap(bitmap, out);
        // GDI+ may read from the stream for as long as the bitmap exists, so the bitmap is
        // disposed of before the stream is released.
        g_Gdip.DisposeImage(bitmap);
    }
    stream->Release();
    return hr;
}

// A plain PNG into a new bottom-up 32-bit DIB, as GDI+ gives it; 1 when the PNG is of another form.
NKRESULT DecodePlainPng(const void* bytes, uint32_t size, BITMAPINFOHEADER** out)
{
    std::vector<uint8_t> pixels;
    int32_t w = 0, h = 0;
    if (!NkPng_DecodePlain(static_cast<const uint8_t*>(bytes), size, pixels, &w, &h))
        return NK_S_FALSE;
    BITMAPINFOHEADER* dib = Alloc32(w, h);
    if (!dib)
        return NK_E_OUTOFMEMORY;
    auto* bits = reinterpret_cast<BYTE*>(dib + 1);
    const size_t stride = static_cast<size_t>(Stride32(w));
    // The decoder's rows run top-down and the DIB's bottom-up: with h = 3, source row 0 goes to
    // row 2 and source row 2 to row 0.
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(bits + stride * static_cast<size_t>(h - 1 - y), pixels.data() + stride * static_cast<size_t>(y), stride);
    *out = dib;
    return NK_S_OK;
}

// Reads a whole file into memory. An empty file succeeds with an empty vector, and DecodeBytes
// then refuses it as too short.
NKRESULT ReadFileBytes(const wchar_t* path, std::vector<BYTE>& bytes)
{
    // Sharing for writing lets the open succeed while another program still holds the file open
    // for writing.
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // Fetched before any other API call can overwrite it. A missing file or folder gets its
        // own code, apart from a file that exists but cannot be opened.
        DWORD err = GetLastError();
        return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ? NK_E_NOTFOUND : NK_E_OPENFAILED;
    }
    LARGE_INTEGER size{};
    NKRESULT hr = NK_S_OK;
    // Compressed images this large would not decode into our address space anyway.
    if (!GetFileSizeEx(file, &size) || size.QuadPart > 256 * 1024 * 1024)
        hr = NK_E_OUTOFMEMORY;
    if (hr >= 0) {
        // Turns a failed allocation into a result code, and control still reaches CloseHandle
        // below.
        try {
            bytes.resize(static_cast<size_t>(size.QuadPart));
        } catch (...) {
            hr = NK_E_OUTOFMEMORY;
        }
    }
    DWORD got = 0;
    // The size limit above keeps the length within a DWORD, so one ReadFile call is enough. Fewer
    // bytes than the size promised, as when the file shrinks meanwhile, count as bad data.
    if (hr >= 0 && !bytes.empty() && (!ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) ||
                                       got != bytes.size()))
        hr = NK_E_BADDATA;
    CloseHandle(file);
    return hr;
}

// Resource types in the order they are tried. The callers pass the lengths as the literals 3 and
// 4, which must change along with these lists.
const wchar_t* const kPngTypes[] = {L"PNG", L"BINARY", MAKEINTRESOURCEW(10) /* RT_RCDATA */};
const wchar_t* const kJpegTypes[] = {L"JPEG", L"JPG", L"BINARY", MAKEINTRESOURCEW(10)};

// Shared by the PNG and JPEG loaders, which differ only in the resource types they search. The
// content is recognised by its bytes, so either loader accepts any format DecodeBytes can read.
NKRESULT Load(HNKLANG lang, const wchar_t* nameOrPath, int32_t source, const wchar_t* const* types, int32_t typeCount,
              BITMAPINFOHEADER** dib)
{
    if (!dib)
        return NK_E_POINTER;
    *dib = nullptr;
    if (!nameOrPath)
        return NK_E_INVALIDARG;
    if (source == NKIMAGE_FROMFILE) {
        std::vector<BYTE> bytes;
        NKRESULT hr = ReadFileBytes(nameOrPath, bytes);
        if (hr < 0)
            return hr;
        return DecodeBytes(bytes.data(), static_cast<uint32_t>(bytes.size()), dib);
    }
    HRSRC res = nullptr;
    // The search ends at the first type under which the name exists. If those bytes do not decode,
    // the remaining types are not tried.
    for (int32_t i = 0; i < typeCount && !res; ++i)
        res = NkFindResource(lang, nameOrPath, types[i]);
    if (!res)
        return NK_E_NOTFOUND;
    const void* data = NkLoadResource(lang, res);
    DWORD size = NkSizeofResource(lang, res);
    if (!data || !size)
        return NK_E_BADDATA;
    // The program's own images are plain PNGs: decoded here they spare start-up GDI+'s first decode.
    return DecodeBytes(data, size, dib);
}

// Any readable DIB as 32-bit top-down pixels.
NKRESULT To32(const BITMAPINFOHEADER* dib, const void* bits, const RGBQUAD* palette, std::vector<BYTE>& pixels,
              int32_t* width, int32_t* height)
{
    if (!dib || dib->biSize < sizeof(BITMAPINFOHEADER) || dib->biWidth <= 0 || dib->biHeight == 0 || dib->biPlanes != 1)
        return NK_E_INVALIDARG;
    int32_t w = dib->biWidth;
    // A negative height marks a DIB stored top-down. The size is taken positive here, and the sign
    // is looked at again when the rows are picked.
    int32_t h = dib->biHeight < 0 ? -dib->biHeight : dib->biHeight;
    int bpp = dib->biBitCount;
    bool plain = dib->biCompression == BI_RGB || (dib->biCompression == BI_BITFIELDS && bpp == 32);
    if (!plain || (bpp != 8 && bpp != 24 && bpp != 32) || w > NKDIB_MAXSIDE || h > NKDIB_MAXSIDE ||
        static_cast<int64_t>(w) * h > NKDIB_MAXPIXELS)
        return NK_E_INVALIDARG;
    const RGBQUAD* colours = palette;
    // A count of 0 means a full palette at 8 bits, so a palette passed in must then hold 256
    // entries.
    DWORD used = dib->biClrUsed ? dib->biClrUsed : (bpp == 8 ? 256u : 0u);
    if (used > 256)
        return NK_E_INVALIDARG;
    // Without a separate palette the colours are taken from right behind the header, as in a
    // packed DIB.
    if (!colours && bpp == 8)
        colours = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(dib) + dib->biSize);
    const BYTE* src = static_cast<const BYTE*>(bits ? bits : NkDibGetBits(dib));
    // Rows are padded to 4 bytes: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4 DWORDs, so
    // 16 bytes for 15 used.
    int32_t stride = ((w * bpp + 31) / 32) * 4;
    try {
        pixels.resize(static_cast<size_t>(w) * 4 * static_cast<size_t>(h));
    } catch (...) {
        return NK_E_OUTOFMEMORY;
    }
    for (int32_t y = 0; y < h; ++y) {
        // Picks the source row so that the output is top-down either way: with h = 3 a bottom-up
        // DIB is read in the order 2, 1, 0.
        const BYTE* row = src + static_cast<size_t>(dib->biHeight > 0 ? h - 1 - y : y) * stride;
        BYTE* dst = pixels.data() + static_cast<size_t>(y) * w * 4;
        for (int32_t x = 0; x < w; ++x, dst += 4) {
            if (bpp == 32) {
                std::memcpy(dst, row + x * 4, 4);
            } else if (bpp == 24) {
                dst[0] = row[x * 3];
                dst[1] = row[x * 3 + 1];
                dst[2] = row[x * 3 + 2];
                dst[3] = 255;
            } else {
                BYTE index = row[x];
                // An index beyond the palette becomes black instead of reading past the colour
                // table.
                RGBQUAD c = index < used ? colours[index] : RGBQUAD{};
                dst[0] = c.rgbBlue;
                dst[1] = c.rgbGreen;
                dst[2] = c.rgbRed;
                dst[3] = 255;
            }
        }
    }
    *width = w;
    *height = h;
    return NK_S_OK;
}

// Converts first, so a bad DIB is refused before GDI+ is loaded or the disk touched. A quality of
// 0 means that the encoder gets no parameters.
NKRESULT Save(const wchar_t* path, const BITMAPINFOHEADER* dib, const void* bits, const RGBQUAD* palette,
              const wchar_t* mime, bool alpha, int quality)
{
    if (!path || !path[0])
        return NK_E_INVALIDARG;
    std::vector<BYTE> pixels;
    int32_t w = 0, h = 0;
    NKRESULT hr = To32(dib, bits, palette, pixels, &w, &h);
    if (hr < 0)
        return hr;
    if (!EnsureGdiplus())
        return NK_E_FAIL;
    CLSID encoder{};
    if (!EncoderFor(mime, &encoder))
        return NK_E_NOTIMPL;
    GpBitmap* bitmap = nullptr;
    // GDI+ does not copy this buffer: the bitmap refers to pixels until DisposeImage, so the
    // vector must stay alive and unresized until then. The RGB format makes it ignore the fourth
    // byte.
    if (g_Gdip.CreateBitmapFromScan0(w, h, w * 4, alpha ? PixelFormat32bppARGB : PixelFormat32bppRGB,
                                              pixels.data(), &bitmap) != Ok)
        return NK_E_OUTOFMEMORY;
    EncoderParameters params{};
    ULONG q = static_cast<ULONG>(quality);
    params.Count = 1;
    params.Parameter[0].Guid = kEncoderQuality;
    params.Parameter[0].NumberOfValues = 1;
    params.Parameter[0].Type = EncoderParameterValueTypeLong;
    // The parameter holds only the address of q, so q has to live until SaveImageToFile returns.
    params.Parameter[0].Value = &q;
    // Written beside the target and swapped in only when complete, so a failure keeps the old file.
    std::wstring temp = std::wstring(path) + L".nktmp";
    Status st = g_Gdip.SaveImageToFile(bitmap, temp.c_str(), &encoder, quality > 0 ? &params : nullptr);
    g_Gdip.DisposeImage(bitmap);
    if (st != Ok) {
        DeleteFileW(temp.c_str());
        return NK_E_WRITEFAILED;
    }
    // The temporary file sits in the target's own folder, so this is a rename within one volume
    // and not a copy. Write-through holds the return back until the move has reached the disk.
    if (!MoveFileExW(temp.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temp.c_str());
        return NK_E_WRITEFAILED;
    }
    return NK_S_OK;
}

}  // namespace

// Goes through DecodeBytes, so other readable formats are accepted too. The reason for a failure
// is lost: the caller sees only null.
NKAPI BITMAPINFOHEADER* NKCALL NkDibFromPng(const void* bytes, uint32_t size)
{
    BITMAPINFOHEADER* dib = nullptr;
    return DecodeBytes(bytes, size, &dib) >= 0 ? dib : nullptr;
}

NKAPI int32_t NKCALL NkLoadPngDib(HNKLANG lang, const wchar_t* nameOrPath, int32_t source, BITMAPINFOHEADER** dib)
{
    return Load(lang, nameOrPath, source, kPngTypes, 3, dib);
}

NKAPI int32_t NKCALL NkLoadJpegDib(HNKLANG lang, const wchar_t* nameOrPath, int32_t source, BITMAPINFOHEADER** dib)
{
    return Load(lang, nameOrPath, source, kJpegTypes, 4, dib);
}

NKAPI int32_t NKCALL NkSaveDiskPngDib(const wchar_t* path, const BITMAPINFOHEADER* dib, const void* bits,
                                      const RGBQUAD* palette, const tNKPNGSAVEOPTIONS* options)
{
    // Alpha is kept only when the options ask for BGRA32. Without options the file is written as
    // opaque RGB.
    bool alpha = options && options->nPixelType == NKPIXEL_BGRA32;
    return Save(path, dib, bits, palette, L"image/png", alpha, 0);
}

NKAPI int32_t NKCALL NkSaveDiskJpegDib(const wchar_t* path, const BITMAPINFOHEADER* dib, const void* bits,
                                       const RGBQUAD* palette, const tNKJPEGSAVEOPTIONS* options)
{
    // Missing options or a quality of 0 or less give 90, and values above 100 are cut to 100. Save
    // therefore never sees 0 here and always passes the quality on.
    int quality = options && options->nQuality > 0 ? options->nQuality : 90;
    if (quality > 100)
        quality = 100;
    return Save(path, dib, bits, palette, L"image/jpeg", false, quality);
}

NKAPI BITMAPINFOHEADER* NKCALL NkDibCreate32(int32_t width, int32_t height) { return Alloc32(width, height); }

NKAPI void NKCALL NkDibFree(BITMAPINFOHEADER* dib, int32_t)
{
    if (dib)
        GlobalFree(dib);
}

// Finds the pixels of a packed DIB behind its header, colour masks and palette. With a 40-byte
// header, 8 bits per pixel and biClrUsed 0 they start at 40 + 256 * 4 = 1064.
NKAPI void* NKCALL NkDibGetBits(const BITMAPINFOHEADER* dib)
{
    if (!dib)
        return nullptr;
    DWORD colours = dib->biClrUsed;
    if (!colours && dib->biBitCount <= 8)
        colours = 1u << dib->biBitCount;
    // The three DWORD masks follow the header only when it is the plain 40-byte one. Larger
    // headers carry them inside biSize, and counting them again would shift the pixels by 12
    // bytes.
    size_t masks = dib->biCompression == BI_BITFIELDS && dib->biSize == sizeof(BITMAPINFOHEADER) ? 12 : 0;
    return const_cast<BYTE*>(reinterpret_cast<const BYTE*>(dib) + dib->biSize + masks + colours * sizeof(RGBQUAD));
}

// Bytes per row, padded to a DWORD: 5 pixels at 8 bits give (40 + 31) / 32 * 4 = 8. Null gives 0.
NKAPI int32_t NKCALL NkDibGetStride(const BITMAPINFOHEADER* dib)
{
    return dib ? ((dib->biWidth * dib->biBitCount + 31) / 32) * 4 : 0;
}
