// Helpers of the video readers.
#include "platform/fileio/fio_video.h"

#include <string.h>

namespace fio {

// Builds the frame headers and timing records the video readers hand out, shrinks uncompressed
// frames, and finds an image's size from its first bytes. Row lengths come from Dib_RowBytes, both
// when Dib_Make32 sizes a frame and when Frame_Reduce steps through one. Frame_Reduce checks
// nothing itself and relies on a header that Dib_IsPlain accepts. The functions keep no state
// between calls, and the caller owns every buffer they fill.
void VideoFormat_Make(uint8_t out[64], double rate, int32_t fieldOrder, double pixelAspect, int32_t alphaType)
{
    // Bytes 32 to 39 and 44 to 63 are not written below, so they stay zero from here.
    memset(out, 0, 64);
    const int32_t words[4] = {64, -1, 0, fieldOrder};
    memcpy(out, words, 16);
    memcpy(out + 16, &rate, 8);
    // The negated test also catches NaN, which would pass a plain <= 0 check.
    if (!(pixelAspect > 0))
        pixelAspect = 1.0;
    memcpy(out + 24, &pixelAspect, 8);
    memcpy(out + 40, &alphaType, 4);
}

int32_t DecodeScale_Divisor(double scale)
{
    if (!(scale > 0))
        return 0;
    for (int32_t d = 1; d <= 8; ++d) {
        double want = 1.0 / d;
        // 0.333333 lies within a millionth of 1/3 and gives 3, while 0.33 matches no divisor and
        // gives 0.
        if (scale > want - 0.000001 && scale < want + 0.000001)
            return d;
    }
    return 0;
}

uint32_t Dib_RowBytes(int32_t width, int32_t bits)
{
    // Rounds the bits up to whole DWORDs: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // DWORDs, so 16 bytes.
    return ((static_cast<uint32_t>(width) * static_cast<uint32_t>(bits) + 31) / 32) * 4;
}

bool Dib_IsPlain(const BITMAPINFOHEADER* h)
{
    // A negative height means top-down rows and is accepted. Its lower bound also keeps the
    // negation in Frame_Reduce from overflowing.
    if (!h || h->biWidth < 1 || h->biWidth > kMaxVideoSide || h->biHeight == 0 || h->biHeight < -kMaxVideoSide ||
        h->biHeight > kMaxVideoSide)
        return false;
    switch (h->biBitCount) {
    case 8:
    case 24:
        return h->biCompression == BI_RGB;
    case 16:
    case 32:
        return h->biCompression == BI_RGB || h->biCompression == BI_BITFIELDS;
    default:
        return false;
    }
}

void Dib_Make32(BITMAPINFOHEADER* h, int32_t width, int32_t height)
{
    memset(h, 0, sizeof(*h));
    h->biSize = sizeof(BITMAPINFOHEADER);
    h->biWidth = width;
    h->biHeight = height;
    h->biPlanes = 1;
    h->biBitCount = 32;
    h->biCompression = BI_RGB;
    h->biSizeImage = Dib_RowBytes(width, 32) * static_cast<uint32_t>(height);
}

void Frame_Reduce(const BITMAPINFOHEADER* h, const RGBQUAD* colours, const uint8_t* bits, int32_t d, uint8_t* out)
{
    const int32_t w = h->biWidth;
    const int32_t ht = h->biHeight < 0 ? -h->biHeight : h->biHeight;
    const int32_t ow = w / d > 0 ? w / d : 1, oh = ht / d > 0 ? ht / d : 1;
    const uint32_t row = Dib_RowBytes(w, h->biBitCount);
    const bool topDown = h->biHeight < 0;
    for (int32_t oy = 0; oy < oh; ++oy) {
        // Output rows are bottom-up: row oy counts from the bottom.
        const int32_t fromBottom = oy * d;
        // With 10 rows and d = 4, output row 1 takes source row 4 of a bottom-up frame but row 5
        // of a top-down one.
        const int32_t sourceRow = topDown ? ht - 1 - fromBottom : fromBottom;
        const uint8_t* s = bits + static_cast<size_t>(row) * static_cast<size_t>(sourceRow);
        uint8_t* o = out + static_cast<size_t>(oy) * static_cast<size_t>(ow) * 4;
        for (int32_t ox = 0; ox < ow; ++ox) {
            const int32_t x = ox * d;
            uint8_t* p = o + ox * 4;
            switch (h->biBitCount) {
            case 8: {
                // Without a colour table the index itself serves as a grey level.
                const RGBQUAD c = colours ? colours[s[x]] : RGBQUAD{s[x], s[x], s[x], 0};
                p[0] = c.rgbBlue;
                p[1] = c.rgbGreen;
                p[2] = c.rgbRed;
                p[3] = 255;
                break;
            }
            case 16: {
                const uint16_t v = static_cast<uint16_t>(s[x * 2] | (s[x * 2 + 1] << 8));
                // Each 5-bit channel moves to the top of its byte, so full intensity 31 becomes
                // 248.
                p[0] = static_cast<uint8_t>((v & 0x1F) << 3);
                p[1] = static_cast<uint8_t>(((v >> 5) & 0x1F) << 3);
                p[2] = static_cast<uint8_t>(((v >> 10) & 0x1F) << 3);
                p[3] = 255;
                break;
            }
            case 24:
                p[0] = s[x * 3];
                p[1] = s[x * 3 + 1];
                p[2] = s[x * 3 + 2];
                p[3] = 255;
                break;
            default:
                memcpy(p, s + x * 4, 4);
                break;
            }
        }
    }
}

HRESULT VideoStream_PutFormat(const void* source, uint32_t bytes, const uint8_t* videoFormat, void* header,
                              uint32_t capacity, uint32_t* size, void* videoFormatOut, uint32_t capacity2,
                              uint32_t* size2)
{
    // A short buffer gets the leading part, while size still reports the full length.
    if (header && capacity)
        memcpy(header, source, capacity < bytes ? capacity : bytes);
    if (size)
        *size = bytes;
    if (videoFormatOut && capacity2)
        memcpy(videoFormatOut, videoFormat, capacity2 < 64 ? capacity2 : 64);
    if (size2)
        *size2 = 64;
    return S_OK;
}

HRESULT Request_PutVideo(tNKFORMATREQUEST* requests, int32_t first, int32_t count, const void* header, uint32_t bytes,
                         const uint8_t* videoFormat)
{
    if (!requests || first != 0 || count != 1)
        return E_INVALIDARG;
    Request_PutVideoFormat(&requests[0], header, bytes, videoFormat);
    return S_OK;
}

void Request_PutVideoFormat(tNKFORMATREQUEST* r, const void* header, uint32_t bytes, const uint8_t* videoFormat)
{
    r->nType = NKFIO_STREAM_VIDEO;
    // Unlike in VideoStream_PutFormat, a buffer that is too small gets nothing; the caller learns
    // the needed length from cbFormat.
    if (r->pFormat && r->cbFormatCap >= bytes)
        memcpy(r->pFormat, header, bytes);
    r->cbFormat = bytes;
    if (r->pExtra && r->cbExtraCap >= 64)
        memcpy(r->pExtra, videoFormat, 64);
    r->cbExtra = 64;
}

bool Image_PeekSize(const uint8_t* b, uint32_t n, int32_t* width, int32_t* height)
{
    *width = *height = 0;
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // IHDR is the first chunk of a PNG, so width and height sit big-endian in bytes 16 to 23. A
    // value with its top bit set turns negative and fails the test below.
    if (n >= 24 && memcmp(b, kPng, 8) == 0 && memcmp(b + 12, "IHDR", 4) == 0) {
        *width = static_cast<int32_t>((uint32_t(b[16]) << 24) | (b[17] << 16) | (b[18] << 8) | b[19]);
        *height = static_cast<int32_t>((uint32_t(b[20]) << 24) | (b[21] << 16) | (b[22] << 8) | b[23]);
        return *width > 0 && *height > 0;
    }
    if (n >= 4 && b[0] == 0xFF && b[1] == 0xD8) {
        uint32_t i = 2;
        while (i + 4 <= n) {
            if (b[i] != 0xFF)
                return false;
            const uint8_t m = b[i + 1];
            // A marker may be preceded by extra FF fill bytes; step over one and look again.
            if (m == 0xFF) {
                ++i;
                continue;
            }
            // These markers stand alone without a length field, so only their two bytes are
            // skipped.
            if (m == 0xD8 || (m >= 0xD0 && m <= 0xD7) || m == 0x01) {
                i += 2;
                continue;
            }
            const uint32_t len = (uint32_t(b[i + 2]) << 8) | b[i + 3];
            if (len < 2)
                return false;
            // C4, C8 and CC lie inside the range of the frame headers but carry no frame size.
            const bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
            if (sof) {
                if (i + 9 > n)
                    return false;
                *height = (b[i + 5] << 8) | b[i + 6];
                *width = (b[i + 7] << 8) | b[i + 8];
                return *width > 0 && *height > 0;
            }
            // The length counts its own two bytes but not the marker: a segment at 2 with length
            // 16 ends at 20.
            i += 2 + len;
        }
    }
    return false;
}

} // namespace fio
