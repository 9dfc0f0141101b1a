/*
 * Makes video files whose frames carry their own number, so that a test can tell which frame a
 * reader delivered. NumberedFrame draws the number as digits for people and as black and white
 * cells in the top row for ReadStamp, which turns such a row back into the number. The AVI and PNG
 * writers take their pictures as top-down 32-bit frames and flip the rows where the target is
 * stored bottom-up. The AVI is put together in memory, with its sizes patched in once the content
 * behind them is known.
 */
#include "video_fixtures.h"

#include "media_fixtures.h"
#include "nkdib.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>

namespace fixtures {

Frame NumberedFrame(int32_t width, int32_t height, uint32_t n)
{
    Frame f;
    f.width = width;
    f.height = height;
    // If the platform cannot give a bitmap, the picture stays black but still gets its alpha and
    // its stamp below.
    f.pixels.assign(static_cast<size_t>(width) * height, 0);
    // The digits, drawn by the platform into a top-down section.
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = width;
    // A negative height makes the section top-down, the row order of Frame, so the pixels can be
    // copied in one block.
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bmp && bits) {
        HGDIOBJ old = SelectObject(dc, bmp);
        // Each channel stays within 40 to 199, clear of the white digits. Frame 1 gets (93, 137,
        // 69) and frame 2 gets (146, 74, 98); the colours repeat after 160 frames.
        const COLORREF back = RGB(40 + (n * 53) % 160, 40 + (n * 97) % 160, 40 + (n * 29) % 160);
        HBRUSH brush = CreateSolidBrush(back);
        RECT r = {0, 0, width, height};
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(255, 255, 255));
        wchar_t text[16];
        swprintf(text, 16, L"%u", n);
        TextOutW(dc, 8, height / 3, text, static_cast<int>(wcslen(text)));
        // GDI may still hold drawing calls back in a batch; they have to be carried out before the
        // bits are read directly.
        GdiFlush();
        memcpy(f.pixels.data(), bits, f.pixels.size() * 4);
        // A bitmap cannot be deleted while it is selected into a device context.
        SelectObject(dc, old);
    }
    if (bmp)
        DeleteObject(bmp);
    DeleteDC(dc);
    // GDI does not set the alpha byte when it draws, so without this the picture would be fully
    // transparent.
    for (uint32_t& p : f.pixels)
        p |= 0xFF000000u;
    // Bit k fills pixels 4k to 4k+3 of the top row, lowest bit first: frame 5 has cells 0 and 2
    // white and the rest black. All 32 bits need a width of 128; a picture 64 wide holds only the
    // low 16.
    for (int32_t bit = 0; bit < 32; ++bit)
        for (int32_t x = bit * 4; x < bit * 4 + 4 && x < width; ++x)
            f.pixels[static_cast<size_t>(x)] = (n >> bit) & 1 ? 0xFFFFFFFFu : 0xFF000000u;
    return f;
}

// Expects the picture's top row with at least three bytes a pixel. The 64-bit result keeps -1, for
// a row that holds no clear stamp, apart from every 32-bit number.
int64_t ReadStamp(const uint8_t* row, int32_t width, int32_t bpp)
{
    uint32_t n = 0;
    const int32_t cells = width / 4 < 32 ? width / 4 : 32;
    for (int32_t bit = 0; bit < cells; ++bit) {
        // The second pixel of the cell is read, not the one at its left edge. The mean of three
        // bytes does not depend on their order, and the wide limits let slightly changed colours
        // pass: 16 still reads as black and 235 as white.
        const uint8_t* p = row + (bit * 4 + 1) * bpp;
        const int v = (p[0] + p[1] + p[2]) / 3;
        if (v > 200)
            n |= 1u << bit;
        else if (v > 55)
            return -1;
    }
    return n;
}

void WriteAvi(const std::wstring& path, const AviSpec& s)
{
    // Rows are padded to four bytes: 10 pixels of 24 bits take 30 bytes and get a stride of 32.
    const uint32_t stride = ((static_cast<uint32_t>(s.width) * s.bits + 31) / 32) * 4;
    const uint32_t image = stride * static_cast<uint32_t>(s.height);
    std::vector<uint8_t> b;
    // Places are kept as offsets because the vector may move its bytes as it grows.
    auto patch32 = [&](size_t at, uint32_t v) { memcpy(&b[at], &v, 4); };
    PutId(b, "RIFF");
    Put32(b, 0);
    PutId(b, "AVI ");
    PutId(b, "LIST");
    const size_t hdrlSize = b.size();
    Put32(b, 0);
    PutId(b, "hdrl");
    PutId(b, "avih");
    Put32(b, 56);
    // Microseconds a frame, cut to a whole number: 25 frames a second give 40000. The exact rate
    // is the pair of scale and rate in the stream header.
    Put32(b, static_cast<uint32_t>(1000000.0 * s.scale / s.rate));
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 0x10);   // has an index
    Put32(b, s.frames);
    Put32(b, 0);
    Put32(b, 1);
    Put32(b, image);
    Put32(b, static_cast<uint32_t>(s.width));
    Put32(b, static_cast<uint32_t>(s.height));
    for (int i = 0; i < 4; ++i)
        Put32(b, 0);
    PutId(b, "LIST");
    const size_t strlSize = b.size();
    Put32(b, 0);
    PutId(b, "strl");
    PutId(b, "strh");
    Put32(b, 56);
    PutId(b, "vids");
    Put32(b, 0);        // handler: none (uncompressed)
    Put32(b, 0);
    Put16(b, 0);
    Put16(b, 0);
    Put32(b, 0);
    Put32(b, s.scale);
    Put32(b, s.rate);
    Put32(b, 0);
    Put32(b, s.frames);
    Put32(b, image);
    Put32(b, 0xFFFFFFFFu);
    Put32(b, 0);
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, static_cast<uint16_t>(s.width));
    Put16(b, static_cast<uint16_t>(s.height));
    PutId(b, "strf");
    Put32(b, 40);
    Put32(b, 40);
    Put32(b, static_cast<uint32_t>(s.width));
    Put32(b, static_cast<uint32_t>(s.topDown ? -s.height : s.height));
    Put16(b, 1);
    Put16(b, s.bits);
    Put32(b, BI_RGB);
    Put32(b, image);
    for (int i = 0; i < 4; ++i)
        Put32(b, 0);
    // A chunk's size leaves out its id and the size field itself, hence the 4 taken off after the
    // field's own offset.
    patch32(strlSize, static_cast<uint32_t>(b.size() - strlSize - 4));
    patch32(hdrlSize, static_cast<uint32_t>(b.size() - hdrlSize - 4));
    PutId(b, "LIST");
    const size_t moviSize = b.size();
    Put32(b, 0);
    const size_t moviType = b.size();
    PutId(b, "movi");
    std::vector<uint32_t> offsets;
    for (uint32_t n = 0; n < s.frames; ++n) {
        // Index offsets count from the "movi" id, so the first frame is at 4. They have to be
        // taken before the chunk's id is appended.
        offsets.push_back(static_cast<uint32_t>(b.size() - moviType));
        PutId(b, "00db");
        Put32(b, image);
        const Frame f = NumberedFrame(s.width, s.height, n);
        for (int32_t row = 0; row < s.height; ++row) {
            // Bottom-up unless the header says top-down.
            const int32_t y = s.topDown ? row : s.height - 1 - row;
            const uint32_t* src = &f.pixels[static_cast<size_t>(y) * s.width];
            size_t start = b.size();
            for (int32_t x = 0; x < s.width; ++x) {
                b.push_back(static_cast<uint8_t>(src[x]));
                b.push_back(static_cast<uint8_t>(src[x] >> 8));
                b.push_back(static_cast<uint8_t>(src[x] >> 16));
                if (s.bits == 32)
                    b.push_back(static_cast<uint8_t>(src[x] >> 24));
            }
            while (b.size() - start < stride)
                b.push_back(0);
        }
    }
    patch32(moviSize, static_cast<uint32_t>(b.size() - moviSize - 4));
    if (s.index) {
        PutId(b, "idx1");
        Put32(b, 16 * s.frames);
        for (uint32_t n = 0; n < s.frames; ++n) {
            PutId(b, "00db");
            Put32(b, 0x10);
            Put32(b, offsets[n]);
            Put32(b, image);
        }
    }
    // The outermost size covers all but the first 8 bytes, so it is patched last, after the
    // optional index.
    patch32(4, static_cast<uint32_t>(b.size() - 8));
    WriteBytes(path, b);
}

void WritePng(const std::wstring& path, const Frame& f)
{
    BITMAPINFOHEADER* dib = NkDibCreate32(f.width, f.height);
    if (!dib)
        return;
    uint8_t* bits = static_cast<uint8_t*>(NkDibGetBits(dib));
    const int32_t stride = NkDibGetStride(dib);
    // The DIB is bottom-up, so row 0 of the frame goes to the last row in memory.
    for (int32_t y = 0; y < f.height; ++y)
        memcpy(bits + static_cast<size_t>(f.height - 1 - y) * stride, &f.pixels[static_cast<size_t>(y) * f.width],
               static_cast<size_t>(f.width) * 4);
    tNKPNGSAVEOPTIONS options = {NKPIXEL_BGRA32, 0};
    NkSaveDiskPngDib(path.c_str(), dib, nullptr, nullptr, &options);
    NkDibFree(dib, 0);
}

// The stem is put directly before the number, so it has to end with the folder's separator or a
// name part. Stamps count from 0 whatever the first file number is: first 10 and count 3 give
// 0010.png to 0012.png with frames 0 to 2.
void WritePngSequence(const std::wstring& stem, int32_t first, int32_t count, int32_t width, int32_t height)
{
    for (int32_t i = 0; i < count; ++i) {
        wchar_t name[16];
        swprintf(name, 16, L"%04d.png", first + i);
        WritePng(stem + name, NumberedFrame(width, height, static_cast<uint32_t>(i)));
    }
}

} // namespace fixtures
