// A small PNG decoder for the common plain forms: zlib streams, the five row filters, and the
// conversion to 32-bit pixels. Every read is bounded by its input; anything unusual is refused.
#include "nk_png.h"

#include "nk_inflate.h"

#include <cstring>

namespace {

// Turns the bytes of a PNG into rows of blue, green, red, alpha pixels. The decoder first walks
// the chunks to gather size, palette and compressed data, then has NkInflate_Zlib expand that data
// to a length known beforehand, and last undoes the row filters and converts the pixels in one
// pass. The header chunk must come first, since the later checks rest on its colour type. Big32
// reads the big-endian numbers, and Paeth is the predictor of filter 4.
uint32_t Big32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) | (static_cast<uint32_t>(p[2]) << 8) |
           p[3];
}

// Picks whichever of left (a), above (b) and upper left (c) lies nearest to a + b - c. With 10, 20
// and 15 the estimate is 15, so c wins. Ties must go to a, then b, or the bytes differ from what
// the encoder predicted.
int Paeth(int a, int b, int c)
{
    int p = a + b - c;
    int pa = p > a ? p - a : a - p;
    int pb = p > b ? p - b : b - p;
    int pc = p > c ? p - c : c - p;
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

} // namespace

bool NkPng_DecodePlain(const uint8_t* bytes, size_t size, std::vector<uint8_t>& pixels, int32_t* width,
                       int32_t* height)
{
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (!bytes || size < 8 || std::memcmp(bytes, kSignature, 8) != 0)
        return false;
    uint32_t w = 0, h = 0;
    int colourType = -1;
    uint8_t palette[256][4] = {};
    uint32_t paletteSize = 0;
    std::vector<uint8_t> compressed;
    size_t pos = 8;
    bool ended = false;
    while (!ended) {
        // The smallest chunk is 12 bytes: length, type and CRC around an empty body. This check
        // also keeps the subtraction for the length below from wrapping.
        if (pos + 12 > size)
            return false;
        uint32_t length = Big32(bytes + pos);
        const uint8_t* type = bytes + pos + 4;
        const uint8_t* body = bytes + pos + 8;
        if (length > size - pos - 12)
            return false;
        if (std::memcmp(type, "IHDR", 4) == 0) {
            if (length != 13 || colourType != -1)
                return false;
            w = Big32(body);
            h = Big32(body + 4);
            // Doubles as the mark that the header was seen: -1 refuses other chunks before it and
            // a second header after it.
            colourType = body[9];
            // 8-bit samples, standard compression and filters, no interlace.
            if (body[8] != 8 || body[10] != 0 || body[11] != 0 || body[12] != 0)
                return false;
            if (colourType != 2 && colourType != 6 && colourType != 3)
                return false;
            // The area limit is 67108864 pixels: 16384 x 4096 passes, 16384 x 4097 does not. It
            // also bounds the buffer sizes computed below.
            if (w == 0 || h == 0 || w > 16384 || h > 16384 || static_cast<uint64_t>(w) * h > (1u << 26))
                return false;
        } else if (colourType == -1) {
            return false;
        } else if (std::memcmp(type, "PLTE", 4) == 0) {
            if (length % 3 != 0 || length > 768)
                return false;
            paletteSize = length / 3;
            for (uint32_t i = 0; i < paletteSize; ++i) {
                palette[i][0] = body[3 * i + 2];
                palette[i][1] = body[3 * i + 1];
                palette[i][2] = body[3 * i];
                palette[i][3] = 255;
            }
        } else if (std::memcmp(type, "tRNS", 4) == 0) {
            // A transparent colour of a truecolour image is left to the other decoder.
            if (colourType != 3 || length > paletteSize)
                return false;
            // A shorter table is allowed; entries beyond it keep the 255 set by PLTE.
            for (uint32_t i = 0; i < length; ++i)
                palette[i][3] = body[i];
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            // The data chunks are pieces of one zlib stream, so they are joined before inflating.
            compressed.insert(compressed.end(), body, body + length);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            ended = true;
        } else if (!(type[0] & 0x20)) {
            return false;  // a critical chunk this decoder does not know
        }
        pos += 12 + length;
    }
    if (colourType == 3 && paletteSize == 0)
        return false;
    const uint32_t channels = colourType == 2 ? 3 : (colourType == 6 ? 4 : 1);
    const size_t rowBytes = static_cast<size_t>(w) * channels;
    // Each row has one filter byte in front: 10 x 2 pixels of three channels need (30 + 1) * 2 =
    // 62 bytes. The row loop indexes raw by this layout without further checks, so the size must
    // match exactly.
    const size_t expected = (rowBytes + 1) * h;
    std::vector<uint8_t> raw;
    try {
        raw.reserve(expected);
        if (!NkInflate_Zlib(compressed.data(), compressed.size(), raw, expected) || raw.size() != expected)
            return false;
        pixels.assign(static_cast<size_t>(w) * h * 4, 0);
    } catch (...) {
        return false;
    }
    std::vector<uint8_t> previous(rowBytes, 0);
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* row = raw.data() + y * (rowBytes + 1);
        int filter = row[0];
        uint8_t* cur = row + 1;
        for (size_t i = 0; i < rowBytes; ++i) {
            // The left neighbour is the same channel one pixel back, already restored because the
            // row is undone in place. Before the first pixel it counts as 0.
            int a = i >= channels ? cur[i - channels] : 0;
            int b = previous[i];
            int c = i >= channels ? previous[i - channels] : 0;
            int x = cur[i];
            switch (filter) {
            case 0: break;
            case 1: x += a; break;
            case 2: x += b; break;
            case 3: x += (a + b) >> 1; break;
            case 4: x += Paeth(a, b, c); break;
            default: return false;
            }
            // Sums wrap modulo 256, as the filters require: 250 + 10 is stored as 4.
            cur[i] = static_cast<uint8_t>(x);
        }
        std::memcpy(previous.data(), cur, rowBytes);
        uint8_t* out = pixels.data() + static_cast<size_t>(y) * w * 4;
        for (uint32_t x = 0; x < w; ++x, out += 4) {
            const uint8_t* s = cur + x * channels;
            if (channels == 1) {
                if (s[0] >= paletteSize)
                    return false;
                std::memcpy(out, palette[s[0]], 4);
            } else {
                out[0] = s[2];
                out[1] = s[1];
                out[2] = s[0];
                out[3] = channels == 4 ? s[3] : 255;
            }
        }
    }
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(h);
    // Width and height are set only on success, while pixels may already be resized and partly
    // filled when false is returned.
    return true;
}
