/*
 * Checks markers in two ways: single markers written to a stream as records and read back, and a
 * whole list adjusted when a stretch of time is removed or inserted. The fixture gives a test one
 * list and one memory stream, which the helpers and the marker calls share. Reading starts at the
 * stream's current position, so a test rewinds after writing, and successive reads then take the
 * records in the order they were written. The refusal tests look at the list as well as the result
 * code, since a bad record must leave no item behind.
 */
#include "model_fixture.h"

#include "model/markers.h"
#include "persist/persist.h"

#include <cstring>
#include <vector>

namespace {

class MarkerTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        list = NewList();
        list->dwFlags |= NKLIST_HEAP;
        ASSERT_EQ(NK_S_OK, Stream_CreateOnHGlobal(&stream));
    }
    void TearDown() override
    {
        MarkerList_Clear(list);
        Stream_Release(stream);
        ModelTest::TearDown();
    }
    _nkmarker* Add(const wchar_t* name, int64_t pos, int64_t length = 0, const wchar_t* second = nullptr, uint32_t type = 0)
    {
        void* block = nullptr;
        // The name is stored at the end of the marker, so the block is sized for its characters
        // and the terminator as well.
        size_t bytes = sizeof(_nkmarker) + (std::wcslen(name) + 1) * 2;
        EXPECT_EQ(NK_S_OK, NkList_AllocItem(list, static_cast<int32_t>(bytes), &block));
        NkList_InsertList(list, -1, nullptr, -1);
        auto* m = static_cast<_nkmarker*>(block);
        m->nPosition = pos;
        m->nLength = length;
        // A marker with a length is a region and has flag 1; a point has 0.
        m->wFlags = length ? 1 : 0;
        m->dwType = type;
        std::wcscpy(m->szName, name);
        if (second) {
            m->pszSecond = static_cast<wchar_t*>(Mem_Alloc((std::wcslen(second) + 1) * 2));
            std::wcscpy(m->pszSecond, second);
        }
        return m;
    }
    _nkmarker* At(int32_t i) { return static_cast<_nkmarker**>(list->pItems)[i]; }
    // Returns the whole stream wherever its position is and leaves it at the start, so a read can
    // follow directly. STATFLAG_NONAME keeps Stat from allocating a name that the caller would
    // have to free.
    std::vector<uint8_t> Bytes()
    {
        STATSTG st = {};
        stream->Stat(&st, STATFLAG_NONAME);
        std::vector<uint8_t> b(static_cast<size_t>(st.cbSize.QuadPart));
        Rewind();
        ULONG got = 0;
        stream->Read(b.data(), static_cast<ULONG>(b.size()), &got);
        Rewind();
        return b;
    }
    void Rewind()
    {
        LARGE_INTEGER zero = {};
        stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    }
    void Write(const void* data, size_t bytes)
    {
        ULONG put = 0;
        stream->Write(data, static_cast<ULONG>(bytes), &put);
    }

    tNKLIST* list = nullptr;
    IStream* stream = nullptr;
};

TEST_F(MarkerTest, AnEmptyMarkerTakesFortyTwoBytes)
{
    _nkmarker* m = Add(L"", 1234);
    m->dwNumber = 7;
    ASSERT_EQ(NK_S_OK, _nkmarker::Persist(m, stream, 0));
    std::vector<uint8_t> b = Bytes();
    // A header of 40 bytes and a name of one 2-byte terminator. The bytes checked are the low ones
    // of the record's header size at 0, the name size at 32 and the second text's size at 36.
    ASSERT_EQ(42u, b.size());
    EXPECT_EQ(40u, b[0]);
    EXPECT_EQ(2u, b[32]) << "the name size counts the terminator";
    EXPECT_EQ(0u, b[36]);
}

TEST_F(MarkerTest, RecordsRoundTripAndReplaceItems)
{
    _nkmarker* region = Add(L"Chorus", 50000000, 20000000, L"second text");
    region->dwNumber = 3;
    _nkmarker* cd = Add(L"Track 2", 90000000, 0, nullptr, MARKER_TYPE_CD);
    auto* data = static_cast<tMARKERCDDATA*>(Mem_Alloc(sizeof(tMARKERCDDATA)));
    data->dwFlags = 5;
    std::wcscpy(data->szIsrc, L"ABC");
    cd->pCdData = data;
    ASSERT_EQ(NK_S_OK, _nkmarker::Persist(region, stream, 0));
    ASSERT_EQ(NK_S_OK, _nkmarker::Persist(cd, stream, 0));
    std::vector<uint8_t> b = Bytes();
    // "Chorus" takes 7 characters with its terminator, 14 bytes, and "second text" takes 12, 24
    // bytes. The CD marker has a header of 48 bytes, 16 for "Track 2" and a 16-byte data block at
    // the very end: 78 + 80 = 158.
    size_t regionBytes = 40 + 14 + 24;
    ASSERT_EQ(regionBytes + 48 + 16 + 16, b.size());
    const uint8_t* block = b.data() + b.size() - 16;
    EXPECT_EQ(5u, block[0]);
    EXPECT_EQ(0, std::memcmp(block + 4, "ABC\0\0\0\0\0\0\0\0\0", 12)) << "three characters, nine zero bytes";

    // Read both back into item 0 (replaced) and a new item.
    Rewind();
    // The index goes in and out: 0 replaces that item, while -1 adds one and comes back as its
    // place, here 2 behind the two markers already there.
    int32_t index = 0;
    ASSERT_EQ(NK_S_OK, _nkmarker::Create(stream, 0, list, &index));
    EXPECT_EQ(0, index);
    index = -1;
    ASSERT_EQ(NK_S_OK, _nkmarker::Create(stream, 0, list, &index));
    EXPECT_EQ(2, index);
    ASSERT_EQ(3, list->nCount);
    EXPECT_STREQ(L"Chorus", At(0)->szName);
    EXPECT_STREQ(L"second text", At(0)->pszSecond);
    EXPECT_EQ(20000000, At(0)->nLength);
    EXPECT_EQ(1, At(0)->wFlags);
    EXPECT_EQ(3u, At(0)->dwNumber);
    EXPECT_STREQ(L"Track 2", At(2)->szName);
    EXPECT_EQ(MARKER_TYPE_CD, At(2)->dwType);
    ASSERT_NE(nullptr, At(2)->pCdData);
    EXPECT_STREQ(L"ABC", static_cast<tMARKERCDDATA*>(At(2)->pCdData)->szIsrc);
    EXPECT_EQ(5u, static_cast<tMARKERCDDATA*>(At(2)->pCdData)->dwFlags);
}

TEST_F(MarkerTest, BadRecordsAreRefusedAndAddNothing)
{
    uint8_t h[48] = {};
    // 44 lies between the two header sizes written above, 40 and 48, and is refused although the
    // stream holds enough bytes for it.
    h[0] = 44;
    Write(h, sizeof(h));
    Rewind();
    int32_t index = -1;
    EXPECT_EQ(NK_E_RECORDSIZE, _nkmarker::Create(stream, 0, list, &index));
    EXPECT_EQ(0, list->nCount);
    LARGE_INTEGER zero = {};
    ULARGE_INTEGER pos = {};
    stream->Seek(zero, STREAM_SEEK_CUR, &pos);
    EXPECT_EQ(0u, pos.QuadPart) << "the stream position is unchanged";

    // A name that claims more bytes than the record has left.
    Rewind();
    std::memset(h, 0, sizeof(h));
    h[0] = 40;
    // The four bytes make a name size of 0x0FFFFFF0, low byte first, while the 48-byte stream has
    // 8 bytes left after the header. The size has to be checked before it is used to allocate or
    // read.
    h[32] = 0xF0;
    h[33] = 0xFF;
    h[34] = 0xFF;
    h[35] = 0x0F;
    Write(h, 40);
    Write(L"x", 4);
    Rewind();
    EXPECT_EQ(NK_E_BADDATA, _nkmarker::Create(stream, 0, list, &index));
    EXPECT_EQ(0, list->nCount);

    // A truncated header.
    IStream* shortStream = nullptr;
    ASSERT_EQ(NK_S_OK, Stream_CreateOnHGlobal(&shortStream));
    ULONG put = 0;
    shortStream->Write(h, 20, &put);
    LARGE_INTEGER z = {};
    shortStream->Seek(z, STREAM_SEEK_SET, nullptr);
    EXPECT_EQ(NK_E_BADDATA, _nkmarker::Create(shortStream, 0, list, &index));
    shortStream->Seek(z, STREAM_SEEK_END, nullptr);
    EXPECT_EQ(0u, Stream_PeekDword(shortStream)) << "at the end of a stream";
    Stream_Release(shortStream);
    EXPECT_EQ(0, list->nCount);
    EXPECT_EQ(NK_E_INVALIDARG, _nkmarker::Create(stream, 0, nullptr, &index));
}

TEST_F(MarkerTest, RemovingARangeMovesDeletesOrCutsWhatItTouches)
{
    const int64_t S = 10000000;
    struct Case {
        const char* label;
        // The range removed is 4 to 6 s. A region from 3 to 8 s loses 2 s of its length; one from
        // 5 to 8 s keeps the part from 6 s on, which moves to 4 s and is 2 s long.
        int64_t position, length;   // before
        bool kept;
        int64_t newPosition, newLength;
    } cases[] = {
        {"a point before the range", 1 * S, 0, true, 1 * S, 0},
        {"a point at the range's start", 4 * S, 0, true, 4 * S, 0},
        {"a point inside", 5 * S, 0, false, 0, 0},
        {"a point at the range's end", 6 * S, 0, true, 4 * S, 0},
        {"a region wholly before", 1 * S, 3 * S, true, 1 * S, 3 * S},
        {"a region after", 7 * S, 1 * S, true, 5 * S, 1 * S},
        {"a region around the range", 3 * S, 5 * S, true, 3 * S, 3 * S},
        {"a region ending inside", 3 * S, 2 * S, true, 3 * S, 1 * S},
        {"a region starting inside", 5 * S, 3 * S, true, 4 * S, 2 * S},
        {"a region inside", 4 * S, 1 * S, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MarkerList_Clear(list);
        Add(L"m", c.position, c.length, L"text");
        // The call returns whether the list changed. A deleted marker counts as a change, and a
        // kept one does if its position or length differs, so a region wholly before the range
        // gives false.
        EXPECT_EQ(c.kept ? c.position != c.newPosition || c.length != c.newLength : true,
                  MarkerList_RippleForEdit(list, false, false, 4 * S, 2 * S));
        ASSERT_EQ(c.kept ? 1 : 0, list->nCount);
        if (c.kept) {
            EXPECT_EQ(c.newPosition, At(0)->nPosition);
            EXPECT_EQ(c.newLength, At(0)->nLength);
        }
    }
    // Inserting at a region's start: it grows on the marker bar, the CD list moves it.
    MarkerList_Clear(list);
    Add(L"r", 4 * S, 2 * S);
    EXPECT_TRUE(MarkerList_RippleForEdit(list, false, true, 4 * S, 10 * S));
    EXPECT_EQ(4 * S, At(0)->nPosition);
    // The region from 4 to 6 s takes in the 10 s inserted at its start and is 12 s long. The
    // second call, with the first flag true, moves it to 14 s and leaves the length.
    EXPECT_EQ(12 * S, At(0)->nLength);
    EXPECT_TRUE(MarkerList_RippleForEdit(list, true, true, 4 * S, 10 * S));
    EXPECT_EQ(14 * S, At(0)->nPosition);
    EXPECT_EQ(12 * S, At(0)->nLength);
}

}  // namespace
