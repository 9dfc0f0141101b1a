// The undo images' memory stream and block compressor: the byte forms, the growth rule and the
// decoder's refusal of damaged data.
#include <gtest/gtest.h>

#include "persist/mem_stream.h"
#include "nkfile.h"

#include <random>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

std::vector<uint8_t> Hex(std::initializer_list<int> values)
{
    std::vector<uint8_t> v;
    for (int x : values)
        v.push_back(static_cast<uint8_t>(x));
    return v;
}

std::vector<uint8_t> Block(const std::vector<uint8_t>& in)
{
    // Packs a single block, without the two length bytes that Lzrw_Compress puts before each one.
    // The 16 spare bytes leave room for a block that comes out larger than its input, as a stored
    // one does by its leading form byte.
    std::vector<uint8_t> out(in.size() + 16);
    uint32_t n = Lzrw_CompressBlock(in.data(), static_cast<uint32_t>(in.size()), out.data());
    out.resize(n);
    // Set to a fixed value so that blocks can be compared whole; expected blocks of this form
    // therefore have 0 as their second byte.
    if (out[0] == 0x40)
        out[1] = 0;  // carries nothing
    return out;
}

std::vector<uint8_t> Random(size_t n, uint32_t seed)
{
    // The standard fixes the sequence of mt19937, so a seed gives the same bytes on every run and
    // a failure can be repeated.
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}

// When the data doesn't compress, the input itself is returned and a comparison with it passes
// without a decode. The compressed flag tells the two outcomes apart.
std::vector<uint8_t> RoundTrip(const std::vector<uint8_t>& in, bool* compressed)
{
    std::vector<uint8_t> packed(Lzrw_CompressBound(static_cast<uint32_t>(in.size())));
    uint32_t size = 0;
    NKRESULT hr = Lzrw_Compress(in.data(), static_cast<uint32_t>(in.size()), packed.data(),
                                static_cast<uint32_t>(packed.size()), &size);
    *compressed = NK_SUCCEEDED(hr);
    if (!*compressed)
        return in;
    // A success promises a result no larger than the input; data that would grow is reported as a
    // failure instead.
    EXPECT_LE(size, in.size());
    std::vector<uint8_t> out(in.size());
    uint32_t produced = 0;
    EXPECT_EQ(NK_S_OK, Lzrw_Decompress(packed.data(), size, out.data(), static_cast<uint32_t>(out.size()), &produced));
    EXPECT_EQ(in.size(), produced);
    return out;
}

} // namespace

TEST(Compressor, BlockFormsAsTheyAreStored)
{
    // 21 bytes: the first three can only be literals, and the other 18 repeat what stands three
    // bytes earlier.
    std::string abc7;
    for (int i = 0; i < 7; ++i)
        abc7 += "abc";
    // The cases sit at the edges of the item kinds. 4,096 equal bytes are one more than the
    // longest run of 4,095, so a literal is left over. Fifteen equal bytes become a literal and an
    // overlapping copy of 14 from 1 back, which reads bytes that the same copy has just produced.
    struct Case {
        const char* label;
        std::vector<uint8_t> input;
        std::vector<uint8_t> block;
    } cases[] = {
        {"a run of 40 is one run item", Bytes(std::string(40, 'a')), Hex({0x40, 0, 0x80, 0, 0, 0, 0x18, 0x61})},
        {"a repeat is three literals and a copy of 18 from 3 back", Bytes(abc7),
         Hex({0x40, 0, 0x10, 0, 0x61, 0x62, 0x63, 0x00, 0x3F})},
        {"three letters are stored", Bytes("abc"), Hex({0x80, 0x61, 0x62, 0x63})},
        {"4,096 equal bytes are the longest run and a literal", Bytes(std::string(4096, 'a')),
         Hex({0x40, 0, 0x80, 0, 0, 0x0F, 0xEF, 0x61, 0x61})},
        {"a run of 15 is too short for a run item", Bytes(std::string(15, 'x') + "y"),
         // a literal, a copy of 14 from 1 back, a literal
         Hex({0x40, 0, 0x40, 0, 0x78, 0x00, 0x1B, 0x79})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.block, Block(c.input));
    }
}

TEST(Compressor, LargestBlocksAndBlockBoundaries)
{
    // 16,384 random bytes: one stored block of the largest size.
    std::vector<uint8_t> random = Random(16384, 7);
    std::vector<uint8_t> block = Block(random);
    // One form byte followed by the 16,384 bytes as they are.
    ASSERT_EQ(16385u, block.size());
    EXPECT_EQ(0x80, block[0]);
    EXPECT_TRUE(std::equal(random.begin(), random.end(), block.begin() + 1));

    // Not paying: 40,000 random bytes fail after the first block.
    std::vector<uint8_t> big = Random(40000, 8);
    std::vector<uint8_t> out(Lzrw_CompressBound(40000));
    uint32_t size = 0;
    EXPECT_EQ(NK_E_FAIL, Lzrw_Compress(big.data(), 40000, out.data(), static_cast<uint32_t>(out.size()), &size));
    // The output needs 256 bytes more than the input. One byte less is refused as a bad argument,
    // a different result from the NK_E_FAIL of the same data with enough room.
    EXPECT_EQ(NK_E_INVALIDARG, Lzrw_Compress(big.data(), 40000, out.data(), 40000 + 255, &size));
    // Empty input needs the same 256 bytes but writes nothing, not even a block length.
    EXPECT_EQ(NK_S_OK, Lzrw_Compress(big.data(), 0, out.data(), 256, &size));
    EXPECT_EQ(0u, size);

    // 16,384 bytes are one block, 16,385 two, the second encoding one byte (stored).
    for (uint32_t n : {16384u, 16385u}) {
        std::vector<uint8_t> zeros(n, 0);
        std::vector<uint8_t> packed(Lzrw_CompressBound(n));
        ASSERT_EQ(NK_S_OK, Lzrw_Compress(zeros.data(), n, packed.data(), static_cast<uint32_t>(packed.size()), &size));
        // Each block is preceded by its length in two bytes, low byte first, which doesn't count
        // those two bytes themselves.
        uint32_t first = packed[0] | (packed[1] << 8);
        if (n == 16384) {
            EXPECT_EQ(size, first + 2);
        } else {
            // The first block with its length takes first + 2 bytes. The second adds 2 for its
            // length and 2 for its content, the stored form's byte and the single zero, which the
            // three checks below read at those offsets.
            ASSERT_EQ(size, first + 2 + 2 + 2);
            EXPECT_EQ(2, packed[first + 2]);
            EXPECT_EQ(0x80, packed[first + 4]);
            EXPECT_EQ(0, packed[first + 5]);
        }
    }
}

TEST(Compressor, RoundTripsOfRandomAndStructuredData)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 40; ++round) {
        // Sizes from 0 to 69,999 give anything from no block to five, so copies near block
        // boundaries are covered as well.
        size_t n = rng() % 70000;
        std::vector<uint8_t> v(n);
        // Mixtures of runs, repeats and noise, as object records are.
        for (size_t i = 0; i < n; ++i) {
            // The kind of data changes every 97 bytes, and the round shifts which kind comes
            // first.
            switch ((i / 97 + round) % 4) {
            case 0: v[i] = 0; break;
            case 1: v[i] = static_cast<uint8_t>(i % 7); break;
            case 2: v[i] = static_cast<uint8_t>(rng()); break;
            // Repeats what stands 300 bytes earlier; the test on i keeps the index from going
            // below zero.
            default: v[i] = i > 300 ? v[i - 300] : 1; break;
            }
        }
        bool compressed = false;
        EXPECT_EQ(v, RoundTrip(v, &compressed)) << "round " << round;
    }
}

TEST(Compressor, DecoderRefusesDamagedData)
{
    // The size matters to the case of a run past the capacity, which must not fit into 64 bytes.
    std::vector<uint8_t> out(64);
    uint32_t produced = 0;
    struct Case {
        const char* label;
        std::vector<uint8_t> data;
    } cases[] = {
        {"a length past the end", Hex({0x09, 0x00, 0x40, 0x00, 0x00, 0x00})},
        {"a lone length byte", Hex({0x01})},
        {"an unknown block form", Hex({0x02, 0x00, 0x20, 0x00})},
        {"a copy before the block's start", Hex({0x06, 0x00, 0x40, 0x00, 0x80, 0x00, 0x00, 0x30})},
        {"a copy further back than the block produced", Hex({0x07, 0x00, 0x40, 0x00, 0x40, 0x00, 0x61, 0x00, 0x20})},
        {"a run past the capacity", Hex({0x08, 0x00, 0x40, 0x00, 0x80, 0x00, 0x00, 0x00, 0x40, 0x61})},
        {"a cut copy item", Hex({0x05, 0x00, 0x40, 0x00, 0x80, 0x00, 0x00})},
        {"an empty block", Hex({0x00, 0x00})},
    };
    // The data begin with a block length as Lzrw_Compress writes it. The first case claims nine
    // bytes where four follow, and the last claims none, which is refused too because a block
    // needs at least its form byte.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(NK_E_FAIL, Lzrw_Decompress(c.data.data(), static_cast<uint32_t>(c.data.size()), out.data(),
                                             static_cast<uint32_t>(out.size()), &produced));
    }
    // A copy that reaches into the block before is refused although the output holds those bytes.
    std::vector<uint8_t> two = Hex({0x02, 0x00, 0x80, 0x61, 0x04, 0x00, 0x40, 0x00, 0x80, 0x00});
    two.push_back(0x00);
    two.push_back(0x10);
    // The second block's length becomes 6 to cover the two bytes just added. The first block gives
    // one byte, so the output does hold something for the copy to reach, but each block may copy
    // only from its own bytes.
    two[4] = 0x06;
    EXPECT_EQ(NK_E_FAIL, Lzrw_Decompress(two.data(), static_cast<uint32_t>(two.size()), out.data(), 64, &produced));
    // A stored block of length L gives L - 1 bytes.
    std::vector<uint8_t> stored = Hex({0x04, 0x00, 0x80, 1, 2, 3});
    EXPECT_EQ(NK_S_OK, Lzrw_Decompress(stored.data(), 6, out.data(), 64, &produced));
    EXPECT_EQ(3u, produced);
}

TEST(MemStream, GrowthSeekSizeAndAttachedBuffers)
{
    CMemStream* s = MemStream_Construct();
    ASSERT_NE(nullptr, s);
    uint8_t byte = 7;
    ULONG n = 0;
    ASSERT_EQ(S_OK, s->Write(&byte, 1, &n));
    // Capacity comes in steps of 32,768, and growing goes to the next step above the end of the
    // write. One byte gives one step, while exactly 32,768 bytes give two, as the next stream
    // shows.
    EXPECT_EQ(32768u, s->Capacity());
    s->Release();
    s = MemStream_Construct();
    std::vector<uint8_t> block(32768, 1);
    LARGE_INTEGER zero = {};
    ASSERT_EQ(S_OK, s->Write(block.data(), 32768, &n));
    EXPECT_EQ(65536u, s->Capacity());
    EXPECT_EQ(32768u, s->Used());
    // Writing on past the capacity grows it by the same rule.
    s->Seek(zero, STREAM_SEEK_END, nullptr);
    ASSERT_EQ(S_OK, s->Write(block.data(), 32768, &n));
    // This write ends exactly at 65,536 and fits what is there, so nothing grows. The next byte
    // does not fit and brings a third step.
    EXPECT_EQ(65536u, s->Capacity());
    ASSERT_EQ(S_OK, s->Write(block.data(), 1, &n));
    EXPECT_EQ(98304u, s->Capacity());
    EXPECT_EQ(E_NOTIMPL, s->QueryInterface(IID_IStream, reinterpret_cast<void**>(&n)));
    EXPECT_EQ(E_NOTIMPL, s->Commit(0));
    // Construction hands out one reference, so the first AddRef gives 2.
    EXPECT_EQ(2u, s->AddRef());
    EXPECT_EQ(1u, s->Release());
    s->Release();

    // Seek to 100 on an empty stream: 32 KB, nothing used, reading fails.
    s = MemStream_Construct();
    LARGE_INTEGER to = {};
    to.QuadPart = 100;
    ULARGE_INTEGER at = {};
    ASSERT_EQ(S_OK, s->Seek(to, STREAM_SEEK_SET, &at));
    EXPECT_EQ(100u, at.QuadPart);
    // Seeking past the end reserves memory but doesn't count as data: the used size stays 0 and
    // the read below finds nothing.
    EXPECT_EQ(32768u, s->Capacity());
    EXPECT_EQ(0u, s->Used());
    EXPECT_EQ(E_FAIL, s->Read(&byte, 1, &n));
    EXPECT_EQ((HRESULT)0x80030009, s->Read(nullptr, 1, &n));
    to.QuadPart = -1;
    EXPECT_EQ((HRESULT)0x80030001, s->Seek(to, STREAM_SEEK_SET, &at));
    // 3 is one past STREAM_SEEK_END, the last valid origin.
    EXPECT_EQ((HRESULT)0x80030001, s->Seek(zero, 3, &at));
    ULARGE_INTEGER all = {};
    all.QuadPart = 0x7FFFFFFFFFFFFFFFull;
    EXPECT_EQ(E_UNEXPECTED, s->CopyTo(s, all, nullptr, nullptr));
    s->Release();

    // An attached 8-byte buffer: no growth, short writes are cut.
    uint8_t buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Eight bytes of room, of which four count as data. The read therefore gets 4 of the 8 bytes
    // asked for and leaves the position at 4, where the write below begins.
    s = MemStream_ConstructOnBuffer(buffer, 8, 4);
    ASSERT_NE(nullptr, s);
    ULARGE_INTEGER ten = {};
    ten.QuadPart = 10;
    EXPECT_EQ((HRESULT)0x80030070, s->SetSize(ten));
    EXPECT_EQ(E_FAIL, s->AttachBuffer(buffer, 8, 8));
    uint8_t got[8] = {};
    ASSERT_EQ(S_OK, s->Read(got, 8, &n));
    EXPECT_EQ(4u, n);
    uint8_t more[6] = {9, 9, 9, 9, 9, 9};
    ASSERT_EQ(S_OK, s->Write(more, 6, &n));
    // Four of the six bytes fit and the call still succeeds, so a caller has to look at the count.
    // With no room left the next write fails.
    EXPECT_EQ(4u, n);
    EXPECT_EQ(E_FAIL, s->Write(more, 1, &n));
    uint8_t* data = nullptr;
    uint32_t used = 0;
    s->GetBuffer(&data, &used);
    EXPECT_EQ(buffer, data);
    EXPECT_EQ(8u, used);
    s->Release();
    // The bytes went straight into the caller's array, which remains the caller's after the
    // release.
    EXPECT_EQ(9, buffer[7]);
    // More data than room is refused, but the stream is still made, without a buffer, and has to
    // be released like any other.
    CMemStream* bad = MemStream_ConstructOnBuffer(buffer, 4, 8);
    bad->GetBuffer(&data, &used);
    EXPECT_EQ(nullptr, data);
    bad->Release();
}

TEST(MemoryFile, GrowsReadsBackAndSeeks)
{
    HANDLE f = NkFile_CreateMemory(16);
    ASSERT_NE(nullptr, f);
    EXPECT_TRUE(NkFile_IsBuffered(f));
    std::vector<uint8_t> data = Random(100000, 3);
    ASSERT_EQ(0, NkFile_Write(f, data.data(), 100000));
    int64_t size = 0;
    ASSERT_EQ(0, NkFile_GetSize(f, &size));
    EXPECT_EQ(100000, size);
    uint32_t memorySize = 0;
    const uint8_t* memory = NkFile_GetMemory(f, &memorySize);
    ASSERT_EQ(100000u, memorySize);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), memory));
    ASSERT_EQ(0, NkFile_Seek(f, 99990));
    uint8_t tail[20] = {};
    uint32_t read = 0;
    ASSERT_EQ(0, NkFile_Read(f, tail, 20, &read));
    // A read that crosses the end succeeds with what is left, here the 10 bytes from 99,990 on.
    EXPECT_EQ(10u, read);
    // A gap left by a seek reads as zeros.
    ASSERT_EQ(0, NkFile_Seek(f, 100010));
    ASSERT_EQ(0, NkFile_Write(f, tail, 1));
    // Fetched again because the write made the file longer, and the earlier pointer may no longer
    // be good. Bytes 100,000 to 100,009 are the gap.
    memory = NkFile_GetMemory(f, &memorySize);
    EXPECT_EQ(100011u, memorySize);
    EXPECT_EQ(0, memory[100005]);
    EXPECT_EQ(0, NkFile_Flush(f));
    EXPECT_EQ(0, NkFile_Detach(f));
    // After detaching, the handle no longer counts as buffered and gives no memory.
    EXPECT_FALSE(NkFile_IsBuffered(f));
    EXPECT_EQ(nullptr, NkFile_GetMemory(f, &memorySize));
}
