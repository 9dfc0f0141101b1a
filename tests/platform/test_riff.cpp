/*
 * Checks the writers and readers of two chunk formats: Wave64, with GUID ids and 64-bit sizes, and
 * RIFF, with four-character ids and 32-bit sizes. Writing goes in a bracket: prepare a chunk,
 * write its data, then complete it with the position that preparing returned, which settles its
 * size. Reading walks from header to header by the file position. That position is shared by all
 * calls on a handle, so the cases restore it before they read from a new place.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "nkfile.h"
#include "nkriff.h"
#include "result.h"

namespace {

const GUID kForm = {0x46C429EF, 0x904A, 0x11D2, {0x87, 0x22, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A}};
const GUID kTracks = {0x4D6C0747, 0x2316, 0x11D2, {0x86, 0xB0, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A}};
const GUID kTrack = {0x4D6C0749, 0x2316, 0x11D2, {0x86, 0xB0, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A}};
const GUID kSettings = {0xB28F2D5A, 0x230F, 0x11D2, {0x86, 0xAF, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A}};
// Not among the ids that WriteProject writes, so a search for it walks the whole chain until a
// test appends such a chunk.
const GUID kCheck = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};

// Every case runs on a plain handle, on a buffered file whose buffer is smaller than any chunk
// (each step crosses its edge) and on one with the default buffer.
class RiffFile : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override
    {
        wchar_t dir[MAX_PATH];
        GetTempPathW(MAX_PATH, dir);
        GetTempFileNameW(dir, L"nkr", 0, path);
        // GetTempFileNameW has already created the file to reserve its name, so CREATE_ALWAYS
        // reopens it empty.
        raw = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, raw);
        // Plain runs keep both handles equal; TearDown tells by the difference whether there is a
        // buffer to detach.
        file = raw;
        if (GetParam()) {
            file = NkFile_Attach(raw, GetParam());
            ASSERT_NE(nullptr, file);
        }
    }
    void TearDown() override
    {
        // Detaching comes before closing, as the buffer still works on the raw handle. Deleting
        // comes last, because the file was opened without sharing and cannot be deleted while
        // open.
        if (file != raw) {
            EXPECT_EQ(0, NkFile_Detach(file));
        }
        CloseHandle(raw);
        DeleteFileW(path);
    }
    int64_t Size()
    {
        // Starts at -1 so that a failed call shows up as an impossible size.
        int64_t s = -1;
        NkFile_GetSize(file, &s);
        return s;
    }
    int64_t Pos()
    {
        int64_t p = -1;
        riff64_SaveLocation(file, &p);
        return p;
    }
    void Raw(int64_t at, const void* data, DWORD bytes)
    {
        // Leaves the position behind the patched bytes, so callers restore it before the next
        // read.
        riff64_RestoreLocation(file, at);
        EXPECT_EQ(0, NkFile_Write(file, data, bytes));
    }
    wchar_t path[MAX_PATH];
    HANDLE raw = INVALID_HANDLE_VALUE;
    HANDLE file = INVALID_HANDLE_VALUE;
};

INSTANTIATE_TEST_SUITE_P(Handles, RiffFile, ::testing::Values(0u, NKFILE_MINBUFFER, 0u + NKFILE_DEFAULTBUFFER),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             // The test framework accepts only letters, digits and underscores in
                             // these names, and they must be unique.
                             return info.param == 0 ? std::string("Plain")
                                                    : "Buffered" + std::to_string(info.param);
                         });

// Writes: header, chunk settings (5 bytes), list tracks { chunk track (13 bytes, prepared), list track {} }.
void WriteProject(HANDLE file)
{
    // Each variable receives the place of one open header. The chunks are completed innermost
    // first, so that an outer size takes in everything written inside it. A failed ASSERT leaves
    // this helper but not the test that called it.
    int64_t head = -1, list = -1, chunk = -1, inner = -1;
    ASSERT_EQ(0, riff64_WriteFileID(file, &kForm, &head));
    ASSERT_EQ(0, riff64_WriteChunk(file, &kSettings, "abcde", 5));
    ASSERT_EQ(0, riff64_PrepareList(file, &kTracks, &list));
    ASSERT_EQ(0, riff64_PrepareChunk(file, &kTrack, &chunk));
    ASSERT_EQ(0, NkFile_Write(file, "0123456789abc", 13));
    ASSERT_EQ(0, riff64_CompleteChunk(file, chunk));
    ASSERT_EQ(0, riff64_PrepareList(file, &kTrack, &inner));  // one GUID as a chunk id and a list type
    ASSERT_EQ(0, riff64_CompleteChunk(file, inner));
    ASSERT_EQ(0, riff64_CompleteChunk(file, list));
    ASSERT_EQ(0, riff64_CompleteChunk(file, head));
    EXPECT_EQ(0, head);
}

TEST_P(RiffFile, Wave64ChunksAreWrittenPaddedAndReadBack)
{
    WriteProject(file);
    // 40 header + 32 (29 padded) + list (24 + 16 + 40 (37 padded) + 40) = 192.
    EXPECT_EQ(192, Size());
    EXPECT_EQ(192, Pos());

    riff64_RestoreLocation(file, 0);
    GUID form{};
    uint64_t size = 0;
    ASSERT_EQ(0, riff64_ReadFileID(file, &form, &size));
    EXPECT_TRUE(IsEqualGUID(kForm, form));
    EXPECT_EQ(192u, size);

    tRIFF64CHUNK c{};
    ASSERT_EQ(0, riff64_ReadChunkHeader(file, &c));
    EXPECT_TRUE(IsEqualGUID(kSettings, c.id));
    EXPECT_EQ(29u, c.size);  // the header counts, the padding does not
    EXPECT_EQ(40, c.start);
    char data[8] = {};
    uint32_t got = 0;
    NkFile_Read(file, data, 5, &got);
    EXPECT_EQ(0, std::memcmp(data, "abcde", 5));
    uint64_t skipped = 0;
    int64_t next = 0;
    // The skip is worked out from the chunk's start, not from the current position: reading five
    // bytes left the file at 69, while 40 + 29 is 69 and the padding to a multiple of 8 leads to
    // 72.
    ASSERT_EQ(0, riff64_SkipChunk(file, &c, &skipped, &next));
    EXPECT_EQ(32u, skipped);
    EXPECT_EQ(72, next);

    tRIFF64CHUNK list{};
    ASSERT_EQ(0, riff64_ReadChunkHeader(file, &list));
    ASSERT_TRUE(riff64_IsList(&list));
    // 24 header + 16 list type + 40 for the padded chunk + 40 for the empty list. The list starts
    // at 72, so it ends at 192.
    EXPECT_EQ(120u, list.size);
    GUID type{};
    ASSERT_EQ(0, riff64_ReadListType(file, &type));
    EXPECT_TRUE(IsEqualGUID(kTracks, type));
    int32_t count = -1;
    ASSERT_EQ(0, riff64_GetNumListEntries(file, &list, &count));
    EXPECT_EQ(2, count);
    // 72 + 24 + 16 = 112, the first entry of the list.
    EXPECT_EQ(112, Pos());  // counting keeps the position

    int64_t saved = 0;
    riff64_SaveLocation(file, &saved);
    tRIFF64CHUNK inner{};
    int64_t listEnd = list.start + static_cast<int64_t>(list.size);
    // The plain chunk at 112 has the same GUID as its id and must be passed over; the match is the
    // list 40 bytes later whose type is kTrack.
    ASSERT_EQ(0, riff64_FindListChunk(file, &kTrack, listEnd, &inner));
    EXPECT_EQ(152, inner.start);
    EXPECT_EQ(40u, inner.size);
    riff64_RestoreLocation(file, saved);
    // The same GUID searched as a chunk id finds the other entry: 24 + 13 = 37 bytes, with the
    // position left at its data, 112 + 24 = 136.
    ASSERT_EQ(0, riff64_FindChunkHeader(file, &kTrack, listEnd, &c));
    EXPECT_EQ(37u, c.size);
    EXPECT_EQ(136, Pos());
    riff64_RestoreLocation(file, saved);
    // The settings chunk does exist at 40, but the search runs forward from 112 to the list's end.
    EXPECT_EQ(NK_E_NOTFOUND, riff64_FindChunkHeader(file, &kSettings, listEnd, &c));  // not inside the list
}

TEST_P(RiffFile, ChunkAppendedAfterCloseUpdatesTheSize)
{
    WriteProject(file);
    riff64_RestoreLocation(file, 0);
    uint64_t size = 0;
    ASSERT_EQ(0, riff64_ReadFileID(file, nullptr, &size));
    // Describing the whole file as one chunk from 0 lets the skip move to its end, where the new
    // chunk is appended.
    tRIFF64CHUNK whole{};
    whole.start = 0;
    whole.size = size;
    ASSERT_EQ(0, riff64_SkipChunk(file, &whole, nullptr, nullptr));
    ASSERT_EQ(0, riff64_WriteChunk(file, &kCheck, "12345678901", 11));
    // The amount added is the padded length: 24 + 11 = 35, rounded up to 40, which takes the file
    // from 192 to 232.
    ASSERT_EQ(0, riff64_UpdateRIFFSize(file, 40));
    EXPECT_EQ(232, Pos());  // the position stays after the new chunk
    riff64_RestoreLocation(file, 0);
    ASSERT_EQ(0, riff64_ReadFileID(file, nullptr, &size));
    EXPECT_EQ(static_cast<uint64_t>(Size()), size);
    tRIFF64CHUNK c{};
    ASSERT_EQ(0, riff64_FindChunkHeader(file, &kCheck, static_cast<int64_t>(size), &c));
    EXPECT_EQ(35u, c.size);
}

TEST_P(RiffFile, DamagedWave64IsRefused)
{
    WriteProject(file);
    // A chunk size that cannot hold its own header.
    uint64_t tiny = 8;
    // The size field follows the 16-byte id of the chunk at 40. The value 8 is less than the
    // 24-byte header it should include.
    Raw(40 + 16, &tiny, 8);
    riff64_RestoreLocation(file, 40);
    tRIFF64CHUNK c{};
    EXPECT_EQ(NK_E_BADDATA, riff64_ReadChunkHeader(file, &c));
    riff64_RestoreLocation(file, 40);
    // The search reports the damage instead of saying that the id was not found.
    EXPECT_EQ(NK_E_BADDATA, riff64_FindChunkHeader(file, &kCheck, NKRIFF_TOEND, &c));
    // Not a Wave64 file at all, and a header cut short.
    Raw(0, "RIFF", 4);
    riff64_RestoreLocation(file, 0);
    EXPECT_EQ(NK_E_BADDATA, riff64_ReadFileID(file, nullptr, nullptr));
    // 12 of the 192 bytes remain here, half of a chunk header.
    riff64_RestoreLocation(file, 180);
    EXPECT_EQ(NK_E_BADDATA, riff64_ReadChunkHeader(file, &c));
    EXPECT_EQ(NK_E_INVALIDARG, riff64_ReadChunkHeader(INVALID_HANDLE_VALUE, &c));
}

TEST_P(RiffFile, RiffChunksWithOddSizesAndListSearch)
{
    ASSERT_EQ(0, riff_WriteFileID(file, NKFOURCC('U', 'E', 'D', 'L')));
    int64_t list = -1;
    ASSERT_EQ(0, riff_PrepareList(file, NKFOURCC('h', 'd', 'r', 'l'), &list));
    ASSERT_EQ(0, riff_WriteChunk(file, NKFOURCC('a', 'v', 'i', 'h'), "xyz", 3));
    ASSERT_EQ(0, riff_WriteChunk(file, NKFOURCC('s', 't', 'r', 'h'), "1234", 4));
    ASSERT_EQ(0, riff_CompleteChunk(file, list));
    // 12 + 8 + 4 + (8 + 3 + 1) + (8 + 4) = 48; the RIFF size follows by delta.
    EXPECT_EQ(48, Size());
    // 36 is what was written after the 12-byte file header. The next update adds 8 + 3 + 1 = 12
    // for the odd chunk, pad byte included.
    ASSERT_EQ(0, riff_UpdateRIFFSize(file, 36));
    EXPECT_EQ(48, Pos());
    ASSERT_EQ(0, riff_WriteChunk(file, NKFOURCC('J', 'U', 'N', 'K'), "odd", 3));
    ASSERT_EQ(0, riff_UpdateRIFFSize(file, 12));

    riff_RestoreLocation(file, 0);
    uint32_t form = 0, size = 0;
    ASSERT_EQ(0, riff_ReadFileID(file, &form, &size));
    EXPECT_EQ(NKFOURCC('U', 'E', 'D', 'L'), form);
    // A RIFF size leaves out the id and the size field itself, hence file size less 8: 60 - 8 =
    // 52.
    EXPECT_EQ(static_cast<uint32_t>(Size() - 8), size);

    tRIFFCHUNK hdrl{};
    ASSERT_EQ(0, riff_FindListChunkFromStart(file, NKFOURCC('h', 'd', 'r', 'l'), &hdrl));
    EXPECT_EQ(12, hdrl.start);
    // 4 for the list type and 12 for each of the two chunks. Unlike in Wave64, the 8 header bytes
    // are not counted, so the end of the list is start + 8 + size = 48.
    EXPECT_EQ(28u, hdrl.size);
    int32_t count = 0;
    ASSERT_EQ(0, riff_GetNumListEntries(file, &hdrl, &count));
    EXPECT_EQ(2, count);
    tRIFFCHUNK c{};
    ASSERT_EQ(0, riff_FindChunkHeader(file, NKFOURCC('s', 't', 'r', 'h'), hdrl.start + 8 + hdrl.size, &c));
    EXPECT_EQ(4u, c.size);
    int64_t after = 0;
    // Goes by the list's own header, wherever the search above left the position.
    riff_SkipChunk(file, &hdrl, &after);
    EXPECT_EQ(48, after);
    ASSERT_EQ(0, riff_ReadChunkHeader(file, &c));
    EXPECT_EQ(3u, c.size);
    riff_SkipChunk(file, &c, &after);
    EXPECT_EQ(60, after);  // odd data get their pad byte
    EXPECT_EQ(NK_E_NOTFOUND, riff_FindListChunkFromStart(file, NKFOURCC('m', 'o', 'v', 'i'), &c));

    // One changed letter in the file id is enough for both readers to refuse the file.
    Raw(0, "RIFX", 4);
    riff_RestoreLocation(file, 0);
    EXPECT_EQ(NK_E_BADDATA, riff_ReadFileID(file, nullptr, nullptr));
    EXPECT_EQ(NK_E_BADDATA, riff_FindListChunkFromStart(file, NKFOURCC('h', 'd', 'r', 'l'), &c));
}

}  // namespace
