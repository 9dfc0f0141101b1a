// The block compressor of undo images: an LZ77 coder with 16-bit control words, 12-bit offsets,
// 4-bit lengths and a run item, in blocks of 16 KB that each start with an empty match table.
#include "persist/mem_stream.h"

#include <string.h>

namespace {

// The first byte of a block tells which of the two forms follows.
const uint8_t kCoded = 0x40;
const uint8_t kStored = 0x80;
// Keeps the run item recognizable: 4095 - 16 = 4079 is 0x0FEF, so its high byte stays below 16 and
// the item's first 12 bits stay zero.
const uint32_t kRunMax = 4095;
const uint32_t kRunMin = 16;
// Four bits hold 0 to 15, and the shortest match is 3.
const uint32_t kMatchMax = 18;
const uint32_t kWindow = 4096;
const uint16_t kEmpty = 0xFFFF;

inline uint32_t Hash(uint32_t b0, uint32_t b1, uint32_t b2)
{
    return ((((((b0 << 4) ^ b1) << 4) ^ b2) * 40543u) >> 4) & 0xFFF;
}

} // namespace

// Returns the bytes written. A step begun at w <= n may add a control word and a run, so out needs
// room for n + 6 bytes even when the block ends up stored. Positions are kept in 16 bits with
// kEmpty set apart, so n may be at most 65535.
uint32_t Lzrw_CompressBlock(const uint8_t* in, uint32_t n, uint8_t* out)
{
    uint16_t table[4096];
    for (uint16_t& slot : table)
        slot = kEmpty;
    out[0] = kCoded;
    out[1] = 0;
    uint32_t controlAt = 2;
    uint32_t w = 4;
    uint32_t control = 0;
    uint32_t items = 0;
    uint32_t pos = 0;
    while (pos < n) {
        // The coded form is already longer than the input, so the rest is not worth coding and the
        // block is stored.
        if (w > n)
            break;
        if (items == 16) {
            out[controlAt] = static_cast<uint8_t>(control >> 8);
            out[controlAt + 1] = static_cast<uint8_t>(control);
            // The control word's place is reserved ahead of its 16 items and filled once their
            // bits are known.
            controlAt = w;
            w += 2;
            items = 0;
            control = 0;
        }
        const uint8_t c = in[pos];
        if (pos + 1 < n && in[pos + 1] == c) {
            uint32_t k = 1;
            while (k < kRunMax && pos + k < n && in[pos + k] == c)
                ++k;
            // Twenty bytes of 0x41 become 00 00 04 41. Shorter runs are left to the match search.
            if (k >= kRunMin) {
                out[w] = 0;
                out[w + 1] = static_cast<uint8_t>((k - kRunMin) >> 8);
                out[w + 2] = static_cast<uint8_t>((k - kRunMin) & 0xFF);
                out[w + 3] = c;
                w += 4;
                control = (control << 1) | 1;
                pos += k;
                ++items;
                continue;
            }
        }
        // The two bytes after the block's end hash as zeros.
        uint32_t b1 = pos + 1 < n ? in[pos + 1] : 0;
        uint32_t b2 = pos + 2 < n ? in[pos + 2] : 0;
        uint32_t h = Hash(c, b1, b2);
        uint32_t candidate = table[h];
        // Only positions where a literal or match search starts are entered; those inside a run or
        // match are skipped.
        table[h] = static_cast<uint16_t>(pos);
        uint32_t length = 0;
        if (candidate != kEmpty && pos - candidate < kWindow) {
            // The match may run on past pos into the bytes being coded, which the decoder's
            // bytewise copy reproduces.
            while (length < kMatchMax && pos + length < n && in[candidate + length] == in[pos + length])
                ++length;
        }
        if (length >= 3) {
            // Distance 5 and length 7 give 0x0054. The distance is at least 1, which leaves 0 free
            // to mark a run.
            uint32_t word = ((pos - candidate) << 4) | (length - 3);
            out[w] = static_cast<uint8_t>(word >> 8);
            out[w + 1] = static_cast<uint8_t>(word);
            w += 2;
            control = (control << 1) | 1;
            pos += length;
        } else {
            out[w++] = c;
            control <<= 1;
            pos += 1;
        }
        ++items;
    }
    // The decoder reads bits from the top, so a last word of 3 items is moved up by 13.
    control <<= (16 - items);
    out[controlAt] = static_cast<uint8_t>(control >> 8);
    out[controlAt + 1] = static_cast<uint8_t>(control);
    if (w > n) {
        out[0] = kStored;
        memcpy(out + 1, in, n);
        return n + 1;
    }
    return w;
}

// Each block is preceded by its length, low byte first. *size stays 0 on failure. A stored block
// costs 3 bytes more than it holds, so a first block of 16384 bytes that must be stored makes
// 16387 and ends the attempt, while a later one passes if earlier blocks saved enough.
NKRESULT Lzrw_Compress(const void* input, uint32_t n, void* output, uint32_t capacity, uint32_t* size)
{
    if (!input || !output || !size)
        return NK_E_INVALIDARG;
    *size = 0;
    if (n > 0xFFFFFFFFu - 256 || capacity < Lzrw_CompressBound(n))
        return NK_E_INVALIDARG;
    const uint8_t* in = static_cast<const uint8_t*>(input);
    uint8_t* out = static_cast<uint8_t*>(output);
    uint32_t total = 0;
    for (uint32_t done = 0; done < n;) {
        uint32_t block = n - done < LZRW_BLOCKBYTES ? n - done : LZRW_BLOCKBYTES;
        uint32_t length = Lzrw_CompressBlock(in + done, block, out + total + 2);
        out[total] = static_cast<uint8_t>(length);
        out[total + 1] = static_cast<uint8_t>(length >> 8);
        total += 2 + length;
        done += block;
        if (total > done)
            return NK_E_FAIL;  // does not pay: the caller stores the bytes as they are
    }
    *size = total;
    return NK_S_OK;
}

// Appends one block at *at, which must not exceed capacity and moves only on success.
NKRESULT Lzrw_DecompressBlock(const uint8_t* block, uint32_t length, uint8_t* output, uint32_t capacity, uint32_t* at)
{
    if (length == 0)
        return NK_E_FAIL;
    uint32_t o = *at;
    const uint32_t start = o;
    if (block[0] == kStored) {
        uint32_t bytes = length - 1;
        if (bytes > capacity - o)
            return NK_E_FAIL;
        memcpy(output + o, block + 1, bytes);
        *at = o + bytes;
        return NK_S_OK;
    }
    if (block[0] != kCoded || length < 2)
        return NK_E_FAIL;
    uint32_t i = 2;
    while (i < length) {
        if (length - i < 2)
            return NK_E_FAIL;
        uint32_t control = (static_cast<uint32_t>(block[i]) << 8) | block[i + 1];
        i += 2;
        // The block's length ends the last group, so its unused control bits are never read as
        // items.
        for (int bit = 0; bit < 16 && i < length; ++bit, control <<= 1) {
            if (!(control & 0x8000)) {
                if (o >= capacity)
                    return NK_E_FAIL;
                output[o++] = block[i++];
                continue;
            }
            if (length - i < 2)
                return NK_E_FAIL;
            uint32_t word = (static_cast<uint32_t>(block[i]) << 8) | block[i + 1];
            uint32_t offset = word >> 4;
            if (offset == 0) {
                if (length - i < 4)
                    return NK_E_FAIL;
                uint32_t count = static_cast<uint32_t>(block[i + 1]) * 256 + block[i + 2] + kRunMin;
                if (count > capacity - o)
                    return NK_E_FAIL;
                memset(output + o, block[i + 3], count);
                o += count;
                i += 4;
                continue;
            }
            uint32_t count = (word & 15) + 3;
            // A copy may only reach back into what this block produced.
            if (offset > o - start || count > capacity - o)
                return NK_E_FAIL;
            const uint8_t* from = output + o - offset;
            // Copied forward byte by byte because the source may overlap the target: offset 1
            // repeats the last byte, which memcpy does not promise.
            for (uint32_t k = 0; k < count; ++k)
                output[o + k] = from[k];
            o += count;
            i += 2;
        }
    }
    *at = o;
    return NK_S_OK;
}

// On failure *produced is 0, though output may already hold the blocks before the bad one.
NKRESULT Lzrw_Decompress(const void* input, uint32_t size, void* output, uint32_t capacity, uint32_t* produced)
{
    if (!input || !output || !produced)
        return NK_E_INVALIDARG;
    *produced = 0;
    const uint8_t* in = static_cast<const uint8_t*>(input);
    uint8_t* out = static_cast<uint8_t*>(output);
    uint32_t at = 0;
    uint32_t i = 0;
    while (i < size) {
        if (size - i < 2)
            return NK_E_FAIL;
        uint32_t length = in[i] | (static_cast<uint32_t>(in[i + 1]) << 8);
        i += 2;
        if (length > size - i)
            return NK_E_FAIL;
        NKRESULT hr = Lzrw_DecompressBlock(in + i, length, out, capacity, &at);
        if (NK_FAILED(hr))
            return hr;
        i += length;
    }
    *produced = at;
    return NK_S_OK;
}
