// Deflate decoding: canonical Huffman codes looked up nine bits at a time (longer codes bit by
// bit), back references through a 32 KB ring that is handed to the writer each time it fills.
#include "nk_inflate.h"

#include <cstring>
#include <memory>

namespace {

// Bits of a deflate stream, least significant first, input pulled as it is needed.
struct tBITS {
    // Held by reference, so the caller's reader must outlive this object.
    const tINFLATEREAD& read;
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    // Unread bits, the next one lowest; count says how many are valid. The bits above them are
    // zero, which lets DecodeSymbol look into the word even when the input is nearly used up.
    uint32_t word = 0;
    int count = 0;
    // Set when Take runs short and never cleared. Callers may thus take several fields in a row
    // and test it once afterwards.
    bool bad = false;
    bool ended = false;

    explicit tBITS(const tINFLATEREAD& r) : read(r) {}

    // Makes sure that data[pos] is readable. The loop skips empty pieces, and once the reader has
    // refused it is not asked again.
    bool More()
    {
        while (pos >= size) {
            if (ended || !read(&data, &size)) {
                ended = true;
                return false;
            }
            pos = 0;
        }
        return true;
    }
    // At least n bits in the word when the input has them (n at most 24).
    void Fill(int n)
    {
        // At most 23 bits are held when another byte is added, so the count ends at 31 or less and
        // no bit is shifted out of the word.
        while (count < n && More()) {
            word |= static_cast<uint32_t>(data[pos++]) << count;
            count += 8;
        }
    }
    uint32_t Take(int n)
    {
        if (n == 0)
            return 0;
        Fill(n);
        if (count < n) {
            bad = true;
            return 0;
        }
        uint32_t v = word & ((1u << n) - 1u);
        word >>= n;
        count -= n;
        return v;
    }
    // Removes bits without checking, so the caller must know that count is at least n.
    void Drop(int n)
    {
        word >>= n;
        count -= n;
    }
};

// The decoded bytes: the last 32 KB kept for back references.
struct tRING {
    static constexpr uint32_t kSize = 32768;
    // Held by reference like the reader; it must outlive the ring.
    const tINFLATEWRITE& write;
    uint8_t bytes[kSize];
    uint32_t pos = 0;
    // All bytes ever put, not just those in the ring. Copy uses it to refuse references to before
    // the start of the output.
    uint64_t total = 0;
    bool failed = false;

    explicit tRING(const tINFLATEWRITE& w) : write(w) {}

    bool Put(uint8_t b)
    {
        bytes[pos++] = b;
        ++total;
        if (pos == kSize) {
            pos = 0;
            if (!write(bytes, kSize))
                failed = true;
        }
        return !failed;
    }
    // Copies byte by byte on purpose, since source and target may overlap: distance 1 with length
    // 5 repeats the last byte five times, each one read after it was just written.
    bool Copy(uint32_t distance, uint32_t length)
    {
        if (distance > kSize || distance > total)
            return false;
        // Adding kSize first keeps the subtraction from going below zero: at pos 0, distance 1
        // gives 32767, the last byte of the previous round. The mask works because kSize is a
        // power of two.
        uint32_t from = (pos + kSize - distance) & (kSize - 1);
        while (length--) {
            uint8_t b = bytes[from];
            from = (from + 1) & (kSize - 1);
            if (!Put(b))
                return false;
        }
        return true;
    }
    // Hands over what Put has not yet delivered. When the output ends exactly on a full ring, pos
    // is 0 and nothing is written twice.
    bool Flush()
    {
        if (pos && !failed && !write(bytes, pos))
            failed = true;
        pos = 0;
        return !failed;
    }
};

constexpr int kFastBits = 9;

// A canonical Huffman code: symbols in code order, and a table of the codes up to nine bits long
// (length << 12 | symbol; 0 where a longer code starts).
struct tCODE {
    // The number of codes of each length from 1 to 15. Together with the sorted symbols this is
    // all the bit-by-bit decoding needs.
    uint16_t counts[16];
    uint16_t symbols[320];
    uint16_t fast[1 << kFastBits];
};

// Fills both forms of the code from the length of each symbol, where 0 means unused. Codes that
// leave patterns free are accepted, and DecodeSymbol fails if the stream uses such a pattern.
bool BuildCode(tCODE& h, const uint8_t* lengths, int n)
{
    std::memset(h.counts, 0, sizeof(h.counts));
    std::memset(h.fast, 0, sizeof(h.fast));
    for (int i = 0; i < n; ++i)
        ++h.counts[lengths[i]];
    h.counts[0] = 0;
    // The number of codes still free at each length, doubling with each added bit. Three codes of
    // length 1 give 2 - 3 = -1 and are refused.
    int left = 1;
    for (int len = 1; len < 16; ++len) {
        left = (left << 1) - h.counts[len];
        if (left < 0)
            return false;  // more codes than the lengths allow
    }
    uint16_t offsets[16] = {};
    // Each length starts in symbols where the shorter one ends. Filling in symbol order then gives
    // the canonical order: by length, then by symbol.
    for (int len = 1; len < 15; ++len)
        offsets[len + 1] = static_cast<uint16_t>(offsets[len] + h.counts[len]);
    for (int i = 0; i < n; ++i)
        if (lengths[i])
            h.symbols[offsets[lengths[i]]++] = static_cast<uint16_t>(i);
    uint32_t code = 0;
    int index = 0;
    for (int len = 1; len <= kFastBits; ++len) {
        for (int k = 0; k < h.counts[len]; ++k, ++code) {
            // The stream holds codes most significant bit first.
            uint32_t reversed = 0;
            for (int b = 0; b < len; ++b)
                reversed |= ((code >> b) & 1u) << (len - 1 - b);
            const uint16_t entry = static_cast<uint16_t>((len << 12) | h.symbols[index++]);
            // Every index whose low len bits match gets the entry. The 3-bit code 110 is reversed
            // to 011, so it fills 3, 11, 19 and so on, 64 places in all, whatever bits follow it.
            for (uint32_t f = reversed; f < (1u << kFastBits); f += 1u << len)
                h.fast[f] = entry;
        }
        code <<= 1;
    }
    return true;
}

int DecodeSymbol(tBITS& b, const tCODE& h)
{
    // Near the end of the input fewer than nine bits may arrive. That is no error yet, as a short
    // code can still fit, so the length is compared with count below.
    b.Fill(kFastBits);
    const uint16_t entry = h.fast[b.word & ((1u << kFastBits) - 1u)];
    if (entry) {
        const int len = entry >> 12;
        if (len > b.count)
            return -1;
        b.Drop(len);
        return entry & 0x0FFF;
    }
    // Nothing has been dropped yet, so the long way starts again at the first bit. First is the
    // lowest code of the current length and index its place in symbols. With codes 0, 10 and 11,
    // reading 1 and 1 gives code 3 and first 2 at length 2, so symbols[1 + 1].
    int code = 0, first = 0, index = 0;
    for (int len = 1; len < 16; ++len) {
        code |= static_cast<int>(b.Take(1));
        if (b.bad)
            return -1;
        int count = h.counts[len];
        if (code - first < count)
            return h.symbols[index + code - first];
        index += count;
        first = (first + count) << 1;
        code <<= 1;
    }
    return -1;
}

// Symbol 266 is entry 9: base 13 with one extra bit, so length 13 or 14.
const uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Distance symbol 10 has base 33 and four extra bits, covering 33 to 48; the next entry starts at
// 49.
const uint16_t kDistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Decodes one block's symbols into the ring until symbol 256 ends it. A failed read, an unknown
// symbol or a refusing writer gives false.
bool InflateCodes(tBITS& b, const tCODE& lit, const tCODE& dist, tRING& out)
{
    for (;;) {
        int sym = DecodeSymbol(b, lit);
        if (sym < 0)
            return false;
        if (sym < 256) {
            if (!out.Put(static_cast<uint8_t>(sym)))
                return false;
            continue;
        }
        if (sym == 256)
            return true;
        sym -= 257;
        // The fixed code also has patterns for symbols 286 and 287, which carry no length and
        // would index past the tables.
        if (sym >= 29)
            return false;
        const uint32_t length = kLengthBase[sym] + b.Take(kLengthExtra[sym]);
        const int dsym = DecodeSymbol(b, dist);
        if (dsym < 0 || dsym >= 30)
            return false;
        const uint32_t distance = kDistanceBase[dsym] + b.Take(kDistanceExtra[dsym]);
        // Bad covers both sets of extra bits taken above, so it is tested before a length or
        // distance is used.
        if (b.bad || !out.Copy(distance, length))
            return false;
    }
}

bool Stored(tBITS& b, tRING& out)
{
    // Input enters the word in whole bytes, so count & 7 is what is left of the current byte.
    // Dropping it moves to the byte boundary where a stored block's length begins.
    b.Drop(b.count & 7);
    const uint32_t len = b.Take(16);
    const uint32_t inverse = b.Take(16);
    if (b.bad || (len ^ 0xFFFFu) != inverse)
        return false;
    uint32_t left = len;
    // Whole bytes still in the word first, then straight from the input.
    while (left && b.count >= 8) {
        if (!out.Put(static_cast<uint8_t>(b.Take(8))))
            return false;
        --left;
    }
    // The word is empty by now, since it held whole bytes only, so reading straight from the input
    // keeps the order.
    while (left) {
        if (!b.More())
            return false;
        size_t n = b.size - b.pos;
        if (n > left)
            n = left;
        for (size_t i = 0; i < n; ++i)
            if (!out.Put(b.data[b.pos + i]))
                return false;
        b.pos += n;
        left -= static_cast<uint32_t>(n);
    }
    return true;
}

// Reads the code lengths of a dynamic block, which are themselves Huffman coded. The distance
// lengths end up at index 288, where the fixed code has them too, so the caller treats both block
// types alike.
bool DynamicLengths(tBITS& b, uint8_t* lengths, int* nlitOut, int* ndistOut)
{
    const int nlit = static_cast<int>(b.Take(5)) + 257;
    const int ndist = static_cast<int>(b.Take(5)) + 1;
    const int ncode = static_cast<int>(b.Take(4)) + 4;
    if (b.bad || nlit > 286 || ndist > 30)
        return false;
    static const uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    uint8_t codeLengths[19] = {};
    for (int i = 0; i < ncode; ++i)
        codeLengths[kOrder[i]] = static_cast<uint8_t>(b.Take(3));
    tCODE lengthCode;
    if (b.bad || !BuildCode(lengthCode, codeLengths, 19))
        return false;
    int i = 0;
    // Literal and distance lengths form one sequence, so a repeat may run from the first set into
    // the second.
    while (i < nlit + ndist) {
        const int sym = DecodeSymbol(b, lengthCode);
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
        // Checked before writing: at most 286 + 30 = 316 entries are filled, within the caller's
        // 320.
        if (b.bad || i + repeat > nlit + ndist)
            return false;
        while (repeat--)
            lengths[i++] = value;
    }
    if (lengths[256] == 0)
        return false;  // no end of block: the stream could never end
    // The ranges can overlap: with nlit 286 the distances move from 286 to 288, hence memmove.
    std::memmove(lengths + 288, lengths + nlit, static_cast<size_t>(ndist));
    *nlitOut = nlit;
    *ndistOut = ndist;
    return true;
}

} // namespace

// Works block by block, with one bit reader and one ring for all, since a block may start in the
// middle of a byte and refer back into earlier blocks. On failure the writer may already have
// received full 32 KB pieces; the rest is flushed only after the last block.
bool NkInflate_Raw(const tINFLATEREAD& read, const tINFLATEWRITE& write)
{
    tBITS b(read);
    // Large tables and the ring live on the heap: decoding runs on worker threads too.
    auto out = std::make_unique<tRING>(write);
    auto lit = std::make_unique<tCODE>();
    auto dist = std::make_unique<tCODE>();
    int last = 0;
    do {
        last = static_cast<int>(b.Take(1));
        const int type = static_cast<int>(b.Take(2));
        if (b.bad)
            return false;
        if (type == 0) {
            if (!Stored(b, *out))
                return false;
        } else if (type == 1 || type == 2) {
            uint8_t lengths[320] = {};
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
            } else if (!DynamicLengths(b, lengths, &nlit, &ndist)) {
                return false;
            }
            if (!BuildCode(*lit, lengths, nlit) || !BuildCode(*dist, lengths + 288, ndist))
                return false;
            if (!InflateCodes(b, *lit, *dist, *out))
                return false;
        } else {
            return false;
        }
    } while (!last);
    return out->Flush();
}

bool NkInflate_Zlib(const uint8_t* data, size_t size, std::vector<uint8_t>& out, size_t limit)
{
    // The low four bits name deflate, and both header bytes read as one number must divide by 31:
    // 0x789C is 30876 = 31 * 996. Bit 0x20 announces a preset dictionary, which is not supported.
    if (size < 2 || (data[0] & 0x0F) != 8 || ((data[0] << 8) | data[1]) % 31 != 0 || (data[1] & 0x20))
        return false;
    bool given = false;
    // The whole input is one piece, so a second request means that the stream was cut short.
    const tINFLATEREAD read = [&](const uint8_t** p, size_t* n) {
        if (given)
            return false;
        given = true;
        *p = data + 2;
        *n = size - 2;
        return true;
    };
    const tINFLATEWRITE write = [&](const uint8_t* p, size_t n) {
        // Comparing with the space left avoids an overflowing sum. It relies on out holding no
        // more than limit bytes at entry, which every accepted piece then preserves.
        if (n > limit - out.size())
            return false;
        out.insert(out.end(), p, p + n);
        return true;
    };
    return NkInflate_Raw(read, write);
}

uint32_t NkInflate_Crc32(uint32_t crc, const void* data, size_t size)
{
    static const auto kTable = [] {
        struct tTABLE {
            uint32_t v[256];
        } t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            // 0u - (c & 1u) is all ones when the low bit is set and zero otherwise, so the
            // polynomial is applied without a branch.
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
            t.v[i] = c;
        }
        return t;
    }();
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // Inverting here and again on return cancels out between calls, so data fed in pieces gives
    // the same value as in one call.
    crc = ~crc;
    for (size_t i = 0; i < size; ++i)
        crc = kTable.v[(crc ^ p[i]) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}
