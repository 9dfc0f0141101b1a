/*
 * Checks a write-and-read buffer laid over a Windows file handle, mostly with a 64-byte buffer so
 * that small pieces reach its edges. NkFile_Attach turns a raw handle into a pseudo-handle, the
 * other NkFile calls work through that, and NkFile_Detach writes out what is pending and gives the
 * raw handle back to the caller, who still has to close it. The fixture owns one temporary file
 * per test. Tests detach first, then close the raw handle, and only then compare the bytes on
 * disk, because until the detach some of them may exist only in the buffer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "nkfile.h"
#include "nkriff.h"
#include "result.h"

namespace {

class BufferedFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t dir[MAX_PATH];
        GetTempPathW(MAX_PATH, dir);
        // With 0 as its number, GetTempFileNameW picks a unique name and also creates the empty
        // file, so path exists before a test opens it. CREATE_ALWAYS in Open then truncates that
        // file instead of failing.
        GetTempFileNameW(dir, L"nkf", 0, path);
    }
    void TearDown() override { DeleteFileW(path); }

    HANDLE Open(DWORD access = GENERIC_READ | GENERIC_WRITE, DWORD disposition = CREATE_ALWAYS)
    {
        return CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition, 0, nullptr);
    }
    std::vector<uint8_t> Contents()
    {
        // OPEN_EXISTING matters here: the default disposition of Open would empty the file before
        // it is read.
        HANDLE h = Open(GENERIC_READ, OPEN_EXISTING);
        LARGE_INTEGER size{};
        GetFileSizeEx(h, &size);
        std::vector<uint8_t> b(static_cast<size_t>(size.QuadPart));
        DWORD got = 0;
        // An empty file gives an empty vector, and the read is skipped because there is no storage
        // to read into.
        if (!b.empty())
            ReadFile(h, b.data(), static_cast<DWORD>(b.size()), &got, nullptr);
        CloseHandle(h);
        return b;
    }
    // Replaces the whole file through a plain handle, so the content a test starts from does not
    // depend on the buffering under test.
    void Fill(const std::vector<uint8_t>& bytes)
    {
        HANDLE h = Open();
        DWORD put = 0;
        WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
        CloseHandle(h);
    }
    // A byte pattern that exposes data read from the wrong offset: 1, 8, 15 and so on, modulo 256.
    // As 7 is odd, the values repeat only after 256 bytes, so a shift smaller than that changes
    // every byte.
    static std::vector<uint8_t> Counting(size_t n)
    {
        std::vector<uint8_t> b(n);
        for (size_t i = 0; i < n; ++i)
            b[i] = static_cast<uint8_t>(i * 7 + 1);
        return b;
    }
    wchar_t path[MAX_PATH];
};

TEST_F(BufferedFile, PseudoHandlesAreTheKernelsOwn)
{
    HANDLE raw = Open();
    ASSERT_NE(raw, INVALID_HANDLE_VALUE);
    LARGE_INTEGER at{};
    at.QuadPart = 5;
    // The file is empty, so position 5 lies past its end. The three bytes written later land at 5
    // to 7, which gives the position 8 after the detach and the five leading zeros in the final
    // contents.
    SetFilePointerEx(raw, at, nullptr, FILE_BEGIN);
    HANDLE f = NkFile_Attach(raw, 64);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(NkFile_IsBuffered(f));
    EXPECT_FALSE(NkFile_IsBuffered(raw));
    EXPECT_EQ(NkFile_GetHandle(f), raw);
    EXPECT_EQ(NkFile_GetHandle(raw), raw);
    EXPECT_EQ(NkFile_Attach(f, 0), nullptr) << "a buffered file is not attached again";
    int64_t pos = -1;
    EXPECT_EQ(NkFile_Tell(f, &pos), 0);
    EXPECT_EQ(pos, 5) << "it starts where the handle stood";
    // The system does not take it for one of its handles.
    DWORD got = 0;
    char c = 0;
    EXPECT_FALSE(ReadFile(f, &c, 1, &got, nullptr));
    EXPECT_EQ(NkFile_Write(f, "xyz", 3), 0);
    // A refused seek must leave the position alone; the 8 expected after the detach depends on
    // that.
    EXPECT_EQ(NkFile_Seek(f, -1), NK_E_INVALIDARG);
    EXPECT_EQ(NkFile_Detach(f), 0);
    // Detached: the handle stands after what was written, the pseudo-handle is dead.
    EXPECT_EQ(NkFile_Tell(raw, &pos), 0);
    EXPECT_EQ(pos, 8);
    // From here f is a stale value. Both the NkFile and the riff64 functions have to recognise it
    // and answer with an error, while raw stays open and usable until the test closes it.
    EXPECT_FALSE(NkFile_IsBuffered(f));
    EXPECT_EQ(NkFile_Write(f, "x", 1), NK_E_INVALIDARG);
    EXPECT_EQ(NkFile_Detach(f), NK_E_INVALIDARG);
    tRIFF64CHUNK chunk{};
    EXPECT_EQ(riff64_ReadChunkHeader(f, &chunk), NK_E_INVALIDARG);
    EXPECT_EQ(riff64_SaveLocation(f, &pos), NK_E_INVALIDARG);
    CloseHandle(raw);
    EXPECT_EQ(Contents(), (std::vector<uint8_t>{0, 0, 0, 0, 0, 'x', 'y', 'z'}));

    // Only disk files are buffered.
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
    EXPECT_EQ(NkFile_Attach(readEnd, 0), nullptr);
    EXPECT_EQ(NkFile_Attach(INVALID_HANDLE_VALUE, 0), nullptr);
    EXPECT_EQ(NkFile_Attach(nullptr, 0), nullptr);
    CloseHandle(readEnd);
    CloseHandle(writeEnd);
}

TEST_F(BufferedFile, SizePatchedBackInsideAndOutsideTheBuffer)
{
    HANDLE raw = Open();
    HANDLE f = NkFile_Attach(raw, 64);
    ASSERT_NE(f, nullptr);
    const std::vector<uint8_t> body = Counting(200);
    // A header, then a body that pushes the header out of the buffer, then the header patched.
    ASSERT_EQ(NkFile_Write(f, "HEAD0000", 8), 0);
    // 8 header bytes and 30 body bytes make 38, which fits the 64-byte buffer, so the patch at
    // offset 4 finds its target still in memory.
    ASSERT_EQ(NkFile_Write(f, body.data(), 30), 0);
    ASSERT_EQ(NkFile_Seek(f, 4), 0);
    ASSERT_EQ(NkFile_Write(f, "1111", 4), 0) << "still buffered: patched in the buffer";
    // Back to the end of the data before appending, since the patch left the position at 8. The 17
    // pieces of 10 bytes carry the body from its byte 30 to 200 and the file from 38 to 208, well
    // beyond one buffer.
    ASSERT_EQ(NkFile_Seek(f, 38), 0);
    for (int i = 0; i < 17; ++i)
        ASSERT_EQ(NkFile_Write(f, body.data() + 30 + 10 * i, 10), 0);
    ASSERT_EQ(NkFile_Seek(f, 4), 0);
    ASSERT_EQ(NkFile_Write(f, "2222", 4), 0) << "written out long ago: patched in the file";
    // 208 is 8 header bytes plus 200 body bytes, the end of the data. Without this seek END would
    // overwrite the body right after the patched header.
    ASSERT_EQ(NkFile_Seek(f, 208), 0);
    ASSERT_EQ(NkFile_Write(f, "END", 3), 0);
    int64_t size = 0;
    // Asked before any detach or flush, so the answer has to combine the file's size on disk with
    // bytes still waiting in the buffer: 208 + 3 = 211.
    EXPECT_EQ(NkFile_GetSize(f, &size), 0);
    EXPECT_EQ(size, 211) << "what the buffer holds counts";
    // Reading back through the buffered file sees every patch.
    char head[8] = {};
    uint32_t got = 0;
    ASSERT_EQ(NkFile_Seek(f, 0), 0);
    ASSERT_EQ(NkFile_Read(f, head, 8, &got), 0);
    EXPECT_EQ(got, 8u);
    EXPECT_EQ(std::memcmp(head, "HEAD2222", 8), 0);
    EXPECT_EQ(NkFile_Detach(f), 0);
    CloseHandle(raw);
    std::vector<uint8_t> expect = {'H', 'E', 'A', 'D', '2', '2', '2', '2'};
    expect.insert(expect.end(), body.begin(), body.end());
    expect.insert(expect.end(), {'E', 'N', 'D'});
    EXPECT_EQ(Contents(), expect);
}

TEST_F(BufferedFile, ReadsAcrossTheBufferAndPastTheEnd)
{
    const std::vector<uint8_t> bytes = Counting(1000);
    Fill(bytes);
    HANDLE raw = Open(GENERIC_READ, OPEN_EXISTING);
    HANDLE f = NkFile_Attach(raw, 64);
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> b(300);
    uint32_t got = 0;
    // Pieces that straddle the buffer's edges, one larger than the buffer, a jump back.
    struct Case {
        int64_t at;
        uint32_t bytes;
        uint32_t expect;
    };
    // The file has 1000 bytes, so a read at 999 yields 1 of 5 and one at 950 yields 50 of 64.
    // Reads at or past the end succeed with 0 bytes. The order counts too, because each case
    // starts with the buffer the previous one left behind.
    const Case cases[] = {{0, 10, 10},   {10, 60, 60},   {70, 5, 5},     {60, 20, 20}, {100, 300, 300},
                          {999, 5, 1},   {1000, 4, 0},   {5000, 4, 0},   {3, 0, 0},    {930, 64, 64},
                          {10, 64, 64},  {950, 64, 50}};
    for (const Case& c : cases) {
        ASSERT_EQ(NkFile_Seek(f, c.at), 0);
        // Overwrites the bytes of the previous case, so a read that reports a count without
        // delivering data does not pass on leftovers.
        std::fill(b.begin(), b.end(), 0xEE);
        ASSERT_EQ(NkFile_Read(f, b.data(), c.bytes, &got), 0) << c.at;
        ASSERT_EQ(got, c.expect) << "at " << c.at;
        for (uint32_t i = 0; i < got; ++i)
            ASSERT_EQ(b[i], bytes[static_cast<size_t>(c.at) + i]) << "at " << c.at << " + " << i;
        int64_t pos = 0;
        NkFile_Tell(f, &pos);
        // The position advances by what was delivered, not by what was asked for: after 64 bytes
        // wanted at 950 it is 1000, and after a read at 5000 it is still 5000.
        EXPECT_EQ(pos, c.at + got);
    }
    // A chunk header read past the end is bad data, as on a plain handle.
    tRIFF64CHUNK chunk{};
    // Only 10 bytes remain from here, too few for a chunk header.
    ASSERT_EQ(NkFile_Seek(f, 990), 0);
    EXPECT_EQ(riff64_ReadChunkHeader(f, &chunk), NK_E_BADDATA);
    EXPECT_EQ(NkFile_Detach(f), 0);
    CloseHandle(raw);
}

TEST_F(BufferedFile, WriteFailuresSurfaceAndStay)
{
    // A handle that may only read: every write is refused by the system, later.
    Fill(Counting(100));
    HANDLE raw = Open(GENERIC_READ, OPEN_EXISTING);
    HANDLE f = NkFile_Attach(raw, 64);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(NkFile_Write(f, "abcd", 4), 0) << "kept in the buffer";
    EXPECT_EQ(NkFile_Flush(f), NK_E_WRITEFAILED);
    // The error sticks: after one failed flush, later writes, flushes, chunk completions and
    // finally the detach all report it, so a caller that checks only the last call still learns of
    // the loss. Seeking and reading go on working.
    EXPECT_EQ(NkFile_Write(f, "abcd", 4), NK_E_WRITEFAILED) << "a failed file takes no more";
    EXPECT_EQ(NkFile_Flush(f), NK_E_WRITEFAILED);
    ASSERT_EQ(NkFile_Seek(f, 40), 0);
    EXPECT_EQ(riff64_CompleteChunk(f, 0), NK_E_WRITEFAILED);
    // Reading still works, and the file kept its bytes.
    uint8_t b[4] = {};
    uint32_t got = 0;
    ASSERT_EQ(NkFile_Seek(f, 0), 0);
    EXPECT_EQ(NkFile_Read(f, b, 4, &got), 0);
    EXPECT_EQ(got, 4u);
    // Byte 1 of the pattern is 8. A 'b' here would mean that the refused "abcd" was still being
    // served from the buffer.
    EXPECT_EQ(b[1], Counting(100)[1]);
    EXPECT_EQ(NkFile_Detach(f), NK_E_WRITEFAILED);
    CloseHandle(raw);

    // The write that finds the buffer full reports it; so does a chunk's completion.
    raw = Open(GENERIC_READ, OPEN_EXISTING);
    f = NkFile_Attach(raw, 64);
    ASSERT_NE(f, nullptr);
    int64_t chunk = -1;
    const GUID id = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    // Preparing the chunk succeeds on a read-only handle because its header only goes into the
    // buffer. The first 30 body bytes still fit beside it; the next 30 do not, so that write
    // forces the buffer out and is the first to see the refusal.
    EXPECT_EQ(riff64_PrepareChunk(f, &id, &chunk), 0);
    const std::vector<uint8_t> body = Counting(50);
    EXPECT_EQ(NkFile_Write(f, body.data(), 30), 0);
    EXPECT_EQ(NkFile_Write(f, body.data(), 30), NK_E_WRITEFAILED);
    EXPECT_EQ(riff64_CompleteChunk(f, chunk), NK_E_WRITEFAILED);
    EXPECT_EQ(NkFile_Detach(f), NK_E_WRITEFAILED);
    CloseHandle(raw);
    EXPECT_EQ(Contents(), Counting(100)) << "nothing was written";

    // Without any write there is nothing to report.
    raw = Open(GENERIC_READ, OPEN_EXISTING);
    f = NkFile_Attach(raw, 64);
    EXPECT_EQ(NkFile_Detach(f), 0);
    CloseHandle(raw);
}

TEST_F(BufferedFile, GapsAndLargePiecesMatchAPlainFile)
{
    HANDLE raw = Open();
    HANDLE f = NkFile_Attach(raw, 64);
    ASSERT_NE(f, nullptr);
    const std::vector<uint8_t> big = Counting(500);
    // Past the end leaves zeros between; a piece larger than the buffer goes straight through.
    ASSERT_EQ(NkFile_Seek(f, 10), 0);
    ASSERT_EQ(NkFile_Write(f, "ab", 2), 0);
    // "ab" takes offsets 10 and 11, so 12 to 99 are a second gap, and the 500 bytes from 100 bring
    // the file to exactly 600. "cd" then goes back over offsets 120 and 121.
    ASSERT_EQ(NkFile_Seek(f, 100), 0);
    ASSERT_EQ(NkFile_Write(f, big.data(), 500), 0);
    ASSERT_EQ(NkFile_Seek(f, 120), 0);
    ASSERT_EQ(NkFile_Write(f, "cd", 2), 0);
    std::vector<uint8_t> back(600);
    uint32_t got = 0;
    ASSERT_EQ(NkFile_Seek(f, 0), 0);
    // One read of 600 bytes, far larger than the buffer, made while "cd" may still be pending. It
    // has to merge the file's bytes with the buffered ones.
    ASSERT_EQ(NkFile_Read(f, back.data(), 600, &got), 0);
    EXPECT_EQ(got, 600u);
    EXPECT_EQ(NkFile_Detach(f), 0);
    CloseHandle(raw);
    std::vector<uint8_t> expect(600, 0);
    expect[10] = 'a';
    expect[11] = 'b';
    std::memcpy(&expect[100], big.data(), 500);
    expect[120] = 'c';
    expect[121] = 'd';
    EXPECT_EQ(back, expect);
    EXPECT_EQ(Contents(), expect);

    // A large piece written over what the buffer holds from a read replaces it there too.
    raw = Open(GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    f = NkFile_Attach(raw, 64);
    uint8_t b[10] = {};
    ASSERT_EQ(NkFile_Seek(f, 100), 0);
    ASSERT_EQ(NkFile_Read(f, b, 10, &got), 0);
    const std::vector<uint8_t> zs(200, 'Z');
    ASSERT_EQ(NkFile_Seek(f, 90), 0);
    // Covers offsets 90 to 289, which include the 100 to 109 just read. If the direct write left
    // the buffered copy untouched, the next read would return the old bytes.
    ASSERT_EQ(NkFile_Write(f, zs.data(), 200), 0);
    ASSERT_EQ(NkFile_Seek(f, 100), 0);
    ASSERT_EQ(NkFile_Read(f, b, 10, &got), 0);
    EXPECT_EQ(got, 10u);
    EXPECT_EQ(std::string(b, b + 10), std::string(10, 'Z'));
    EXPECT_EQ(NkFile_Detach(f), 0);
    CloseHandle(raw);
}

// Random reads, writes and seeks against a copy kept in memory, for several buffer sizes.
TEST_F(BufferedFile, RandomAccessAgreesWithAModel)
{
    // Each round reopens the file with CREATE_ALWAYS, so it starts empty like the model. The last
    // round passes 0 as the buffer size, which must also yield a working file.
    for (uint32_t buffer : {16u, 64u, 1000u, 0u}) {
        HANDLE raw = Open();
        HANDLE f = NkFile_Attach(raw, buffer);
        ASSERT_NE(f, nullptr);
        std::vector<uint8_t> model;
        // A fixed seed for each buffer size makes a failing step repeatable.
        std::mt19937 rng(buffer + 1);
        int64_t pos = 0;
        std::vector<uint8_t> piece, back;
        for (int step = 0; step < 3000; ++step) {
            uint32_t what = rng() % 10;
            // About three quarters of the pieces are under 24 bytes and the rest go up to 299, so
            // the smaller buffers meet pieces both below and above their size.
            uint32_t n = rng() % 4 == 0 ? rng() % 300 : rng() % 24;
            if (what < 3) {  // seek: near, back a little, anywhere, past the end
                int64_t size = static_cast<int64_t>(model.size());
                // The added 50 allows targets past the end and also keeps the divisor above zero
                // while the model is empty.
                int64_t to = what == 0 ? pos - static_cast<int64_t>(rng() % 40)
                                       : static_cast<int64_t>(rng() % static_cast<uint32_t>(size + 50));
                // A negative offset would be refused by NkFile_Seek, so a step back beyond the
                // start stops at 0.
                if (to < 0)
                    to = 0;
                ASSERT_EQ(NkFile_Seek(f, to), 0);
                pos = to;
            } else if (what < 7) {
                piece.resize(n);
                for (uint8_t& b : piece)
                    b = static_cast<uint8_t>(rng());
                ASSERT_EQ(NkFile_Write(f, piece.data(), n), 0);
                // Writing past the end fills the gap with zeros, as the file does. With 20 bytes
                // held and 5 written at 50, the model grows to 55 and bytes 20 to 49 are zero.
                if (model.size() < static_cast<size_t>(pos) + n)
                    model.resize(static_cast<size_t>(pos) + n, 0);
                std::memcpy(model.data() + pos, piece.data(), n);
                pos += n;
            } else {
                // One byte more than asked for keeps the vector non-empty when n is 0.
                back.assign(n + 1, 0xEE);
                uint32_t got = 0;
                ASSERT_EQ(NkFile_Read(f, back.data(), n, &got), 0);
                // The sizes are unsigned, so a position past the end is handled apart; a plain
                // subtraction would wrap to a huge count.
                size_t left = static_cast<size_t>(pos) < model.size() ? model.size() - static_cast<size_t>(pos) : 0;
                ASSERT_EQ(got, n < left ? n : left) << "step " << step;
                // With nothing read, pos may lie beyond the model, and the comparison then uses
                // its start to avoid forming a pointer outside the vector.
                ASSERT_EQ(std::memcmp(back.data(), model.data() + (got ? pos : 0), got), 0) << "step " << step;
                pos += got;
            }
            if (step % 500 == 0) {
                int64_t size = 0;
                ASSERT_EQ(NkFile_GetSize(f, &size), 0);
                ASSERT_EQ(size, static_cast<int64_t>(model.size())) << "step " << step;
            }
        }
        ASSERT_EQ(NkFile_Detach(f), 0);
        CloseHandle(raw);
        ASSERT_EQ(Contents(), model) << "buffer " << buffer;
    }
}

}  // namespace
