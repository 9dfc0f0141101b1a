// A small PNG decoder for the common plain forms: zlib inflate, the five row filters, and the
// conversion to 32-bit pixels. Every read is bounded by its input; anything unusual is refused.
#include "nk_png.h"

#include <cstring>

namespace {

// Bits of a deflate stream, least significant first.
struct tBITREADER {
    const uint8_t* data;
    size_t size;
    size_t pos;
    uint32_t word;
    int count;
    bool bad;

    uint32_t Take(int n)
    {
        while (count < n) {
            if (pos >= size) {
                bad = true;
                return 0;
            }
            word |= static_cast<uint32_t>(data[pos++]) << count;
            count += 8;
        }
        uint32_t v = word & ((1u << n) - 1u);
        word >>= n;
        count -= n;
        return v;
    }
};

// A canonical Huffman code: how many codes of each length and the symbols in code order.
struct tHUFFMAN {
    uint16_t counts[16];
    uint16_t symbols[320];
};

bool BuildCode(tHUFFMAN& h, const uint8_t* lengths, int n)
{
    std::memset(h.counts, 0, sizeof(h.counts));
    for (int i = 0; i < n; ++i)
        ++h.counts[lengths[i]];
    h.counts[0] = 0;
    int left = 1;
    for (int len = 1; len < 16; ++len) {
        left = (left << 1) - h.counts[len];
        if (left < 0)
            return false;  // more codes than the lengths allow
    }
    uint16_t offsets[16] = {};
    for (int len = 1; len < 15; ++len)
        offsets[len + 1] = static_cast<uint16_t>(offsets[len] + h.counts[len]);
    for (int i = 0; i < n; ++i)
        if (lengths[i])
            h.symbols[offsets[lengths[i]]++] = static_cast<uint16_t>(i);
    return true;
}

int DecodeSymbol(tBITREADER& b, const tHUFFMAN& h)
{
    int code = 0, first = 0, index = 0;
    for (int len = 1; len < 16; ++len) {
        code |= static_cast<int>(b.Take(1));
        int count = h.counts[len];
        if (code - first < count)
            return h.symbols[index + code - first];
        index += count;
        first = (first + count) << 1;
        code <<= 1;
        if (b.bad)
            return -1;
    }
    return -1;
}

const uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t kDistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

bool InflateCodes(tBITREADER& b, const tHUFFMAN& lit, const tHUFFMAN& dist, std::vector<uint8_t>& out, size_t limit)
{
    for (;;) {
        int sym = DecodeSymbol(b, lit);
        if (sym < 0)
            return false;
        if (sym < 256) {
            if (out.size() >= limit)
                return false;
            out.push_back(static_cast<uint8_t>(sym));
            continue;
        }
        if (sym == 256)
            return true;
        sym -= 257;
        if (sym >= 29)
            return false;
        size_t length = kLengthBase[sym] + b.Take(kLengthExtra[sym]);
        int dsym = DecodeSymbol(b, dist);
        if (dsym < 0 || dsym >= 30)
            return false;
        size_t distance = kDistanceBase[dsym] + b.Take(kDistanceExtra[dsym]);
        if (b.bad || distance > out.size() || out.size() + length > limit)
            return false;
        size_t from = out.size() - distance;
        for (size_t i = 0; i < length; ++i)
            out.push_back(out[from + i]);
    }
}

// A zlib stream into out, refusing more than limit bytes.
bool Inflate(const uint8_t* data, size_t size, std::vector<uint8_t>& out, size_t limit)
{
    if (size < 2 || (data[0] & 0x0F) != 8 || ((data[0] << 8) | data[1]) % 31 != 0 || (data[1] & 0x20))
        return false;
    tBITREADER b = {data, size, 2, 0, 0, false};
    int last = 0;
    do {
        last = static_cast<int>(b.Take(1));
        int type = static_cast<int>(b.Take(2));
        if (b.bad)
            return false;
        if (type == 0) {
            b.word = 0;
            b.count = 0;
            if (b.pos + 4 > b.size)
                return false;
            size_t len = data[b.pos] | (data[b.pos + 1] << 8);
            size_t inverse = data[b.pos + 2] | (data[b.pos + 3] << 8);
            b.pos += 4;
            if ((len ^ 0xFFFF) != inverse || b.pos + len > b.size || out.size() + len > limit)
                return false;
            out.insert(out.end(), data + b.pos, data + b.pos + len);
            b.pos += len;
        } else if (type == 1 || type == 2) {
            uint8_t lengths[320];
            tHUFFMAN lit, dist;
            int nlit = 288, ndist = 30;
            if (type == 1) {
                int i = 0;
                for (; i < 144; ++i)
                    lengths[i] = 8;
                for (; i < 256; ++i)
                    lengths[i] = 9;
                for (; i < 280; ++i)
                    lengths[i] = 7;
                for (; i < 288; ++i)
                    lengths[i] = 8;
                for (i = 0; i < 30; ++i)
                    lengths[288 + i] = 5;
            } else {
                nlit = static_cast<int>(b.Take(5)) + 257;
                ndist = static_cast<int>(b.Take(5)) + 1;
                int ncode = static_cast<int>(b.Take(4)) + 4;
                if (b.bad || nlit > 286 || ndist > 30)
                    return false;
                static const uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
                uint8_t codeLengths[19] = {};
                for (int i = 0; i < ncode; ++i)
                    codeLengths[kOrder[i]] = static_cast<uint8_t>(b.Take(3));
                tHUFFMAN lengthCode;
                if (b.bad || !BuildCode(lengthCode, codeLengths, 19))
                    return false;
                int i = 0;
                while (i < nlit + ndist) {
                    int sym = DecodeSymbol(b, lengthCode);
                    if (sym < 0)
                        return false;
                    if (sym < 16) {
                        lengths[i++] = static_cast<uint8_t>(sym);
                        continue;
                    }
                    uint8_t value = 0;
                    int repeat;
                    if (sym == 16) {
                        if (i == 0)
                            return false;
                        value = lengths[i - 1];
                        repeat = 3 + static_cast<int>(b.Take(2));
                    } else if (sym == 17) {
                        repeat = 3 + static_cast<int>(b.Take(3));
                    } else {
                        repeat = 11 + static_cast<int>(b.Take(7));
                    }
                    if (b.bad || i + repeat > nlit + ndist)
                        return false;
                    while (repeat--)
                        lengths[i++] = value;
                }
                if (lengths[256] == 0)
                    return false;
                std::memmove(lengths + 288, lengths + nlit, static_cast<size_t>(ndist));
            }
            if (!BuildCode(lit, lengths, nlit) || !BuildCode(dist, lengths + 288, ndist))
                return false;
            if (!InflateCodes(b, lit, dist, out, limit))
                return false;
        } else {
            return false;
        }
    } while (!last);
    return true;
}

uint32_t Big32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) | (static_cast<uint32_t>(p[2]) << 8) |
           p[3];
}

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
            colourType = body[9];
            // 8-bit samples, standard compression and filters, no interlace.
            if (body[8] != 8 || body[10] != 0 || body[11] != 0 || body[12] != 0)
                return false;
            if (colourType != 2 && colourType != 6 && colourType != 3)
                return false;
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
            for (uint32_t i = 0; i < length; ++i)
                palette[i][3] = body[i];
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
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
    const size_t expected = (rowBytes + 1) * h;
    std::vector<uint8_t> raw;
    try {
        raw.reserve(expected);
        if (!Inflate(compressed.data(), compressed.size(), raw, expected) || raw.size() != expected)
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
    return true;
}
