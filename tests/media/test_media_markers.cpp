// Markers and regions of media files: cue points of WAV files through the metadata object's
// marker stream, marker lists with their snapping, ranges and mirroring, region lookups, snap
// points, and damaged marker streams.
#include "media_fixtures.h"
#include "media_test_env.h"
#include "nkfileio.h"

#include <string.h>

#include <string>
#include <vector>

using namespace mediatest;

namespace {

// Builds marker data in two ways and checks what the media code makes of it. Entries packed by
// MarkerStream and wrapped by StreamOver go straight to Media_ReadMarkerList, which gives exact
// control over bytes, snapping and ranges. A WAV file with cue points is instead opened as a media
// and asked for its markers, regions and snap points. Both fixtures collect results in the one
// list that SetUp creates, and Items copies it out for checking. Times and lengths are in units of
// 100 ns, so one second is 10,000,000.
struct Entry {
    int64_t start;
    int64_t length;
    bool region;
    std::wstring name;
    uint32_t extraBytes = 0;   // bytes after the 28-byte fixed part (a longer entry)
};

// A marker stream as a file's metadata object hands it out.
std::vector<uint8_t> MarkerStream(const std::vector<Entry>& entries, uint32_t version = 1, uint32_t headerExtra = 0,
                                  int64_t count = -1)
{
    // Layout: a 12-byte header (its size, version, entry count), then for each entry 28 fixed
    // bytes (size 4, start 8, length 8, flags 4, name bytes 4), the extra bytes and the name.
    // Numbers are copied in memory order.
    std::vector<uint8_t> b;
    auto put32 = [&](uint32_t v) { b.insert(b.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4); };
    auto put64 = [&](int64_t v) { b.insert(b.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 8); };
    put32(12 + headerExtra);
    put32(version);
    // A negative count writes the true number of entries; any other value is written as it is, so
    // that a stream can claim more entries than it holds.
    put32(count < 0 ? static_cast<uint32_t>(entries.size()) : static_cast<uint32_t>(count));
    b.insert(b.end(), headerExtra, 0xEE);
    for (const Entry& e : entries) {
        // The entry's size covers the fixed part and the extra bytes but not the name, which has
        // its own size field.
        put32(28 + e.extraBytes);
        put64(e.start);
        put64(e.length);
        put32(e.region ? 1 : 0);
        // The name's size is in bytes, two per character, and no terminator is written: "name"
        // gives 8.
        put32(static_cast<uint32_t>(e.name.size() * 2));
        b.insert(b.end(), e.extraBytes, 0xEE);
        const uint8_t* n = reinterpret_cast<const uint8_t*>(e.name.data());
        b.insert(b.end(), n, n + e.name.size() * 2);
    }
    return b;
}

// The caller owns the returned stream and must release it. The TRUE below makes the stream free
// its memory with the last release.
IStream* StreamOver(const std::vector<uint8_t>& bytes)
{
    IStream* s = nullptr;
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
    ULONG put = 0;
    // An empty vector may have no data pointer, so nothing is written and the stream stays at
    // length zero.
    if (!bytes.empty())
        s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &put);
    // Writing leaves the position at the end; without going back, a reader would find no bytes.
    LARGE_INTEGER zero = {};
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    return s;
}

// Holds a list whose items are whole tMEDIAMARKER records, stored in place and not as pointers, as
// Items relies on when it casts an item's address.
class MarkerListTest : public MediaTest {
protected:
    void SetUp() override
    {
        MediaTest::SetUp();
        ASSERT_EQ(NkList_CreateExZ(&list, sizeof(tMEDIAMARKER), 4, 4, 0, 0, nullptr, nullptr), 0);
    }
    void TearDown() override
    {
        NkList_Destroy(list);
        MediaTest::TearDown();
    }
    std::vector<tMEDIAMARKER> Items() const
    {
        std::vector<tMEDIAMARKER> v;
        for (int32_t i = 0; i < list->nCount; ++i)
            v.push_back(*static_cast<const tMEDIAMARKER*>(NkList_GetItemAddress(list, i)));
        return v;
    }
    tNKLIST* list = nullptr;
};

class MediaMarkerTest : public MarkerListTest {
protected:
    // Three cue points at 44,100 Hz: a marker at 0.1 s, a region from 0.5 s for 0.25 s, and an
    // unnamed marker at sample 30,000.
    tMEDIA* OpenCued()
    {
        fixtures::WavSpec spec;
        spec.frames = 44100;
        // Each cue is start frame, length in frames and name. 22,050 / 44,100 is 0.5 s, or
        // 5,000,000 units; 11,025 frames are 2,500,000 units.
        spec.cues = {{4410, 0, "Intro"}, {22050, 11025, "Verse"}, {30000, 0, ""}};
        std::wstring path = dir.Path(L"cued.wav");
        fixtures::WriteWav(path, spec);
        tMEDIA* m = nullptr;
        // ASSERT cannot be used in a function that returns a value, so callers check the returned
        // pointer themselves.
        EXPECT_EQ(Media_Open(path.c_str(), &m, nullptr), NK_S_OK);
        return m;
    }
    fixtures::TempDir dir;
};

TEST_F(MediaMarkerTest, CuePointsOfAWaveFileAreItsMarkersAndRegions)
{
    tMEDIA* m = OpenCued();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(Media_GetMarkers(m, list, 1), NK_S_OK);
    std::vector<tMEDIAMARKER> all = Items();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].tStart, 1000000);
    EXPECT_EQ(all[0].tLength, 0);
    EXPECT_EQ(all[0].dwFlags, 0u);
    EXPECT_STREQ(all[0].szName, L"Intro");
    EXPECT_EQ(all[1].tStart, 5000000);
    EXPECT_EQ(all[1].tLength, 2500000);
    EXPECT_EQ(all[1].dwFlags, static_cast<uint32_t>(MEDIAMARKER_REGION));
    EXPECT_STREQ(all[1].szName, L"Verse");
    // 30,000 / 44,100 s is 6,802,721.09 units.
    EXPECT_EQ(all[2].tStart, 6802721) << "30,000 samples, rounded to 100 ns";
    EXPECT_STREQ(all[2].szName, L"");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(all[i].nNumber, i + 1);

    // Without markers only the region is read; the list is emptied first.
    ASSERT_EQ(Media_GetMarkers(m, list, 0), NK_S_OK);
    // Had the three earlier items stayed, the count would be 4.
    ASSERT_EQ(list->nCount, 1);
    EXPECT_STREQ(Items()[0].szName, L"Verse");

    // Snap points by time: markers, and each region's start and end.
    const tNKLIST* snaps = Media_GetSnapPoints(m);
    ASSERT_NE(snaps, nullptr);
    ASSERT_EQ(snaps->nCount, 4);
    const tMEDIASNAPPOINT* p = static_cast<const tMEDIASNAPPOINT*>(snaps->pItems);
    // The region's end, 5,000,000 + 2,500,000, sorts behind the unnamed marker although the region
    // starts before it.
    const tMEDIASNAPPOINT expected[] = {{1000000, MEDIASNAP_MARKER},
                                        {5000000, MEDIASNAP_REGIONSTART},
                                        {6802721, MEDIASNAP_MARKER},
                                        {7500000, MEDIASNAP_REGIONEND}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p[i].tTime, expected[i].tTime) << i;
        EXPECT_EQ(p[i].nKind, expected[i].nKind) << i;
    }
    EXPECT_EQ(Media_GetSnapPoints(m), snaps) << "built once";
    // A re-open drops them; they are built again from the file.
    ASSERT_EQ(Media_CloseFile(m, 0), NK_S_OK);
    ASSERT_TRUE(NK_SUCCEEDED(Media_Reopen(m, 0)));
    // The pointer must be fetched again, since the list it named went with the re-open.
    snaps = Media_GetSnapPoints(m);
    ASSERT_NE(snaps, nullptr);
    EXPECT_EQ(snaps->nCount, 4);
    Media_Destroy(m);
}

TEST_F(MediaMarkerTest, RegionsAreFoundByNameAndByRange)
{
    tMEDIA* m = OpenCued();
    ASSERT_NE(m, nullptr);
    int64_t start = 0, length = 0;
    // The case of letters does not matter: "verse" finds "Verse".
    EXPECT_EQ(Media_FindRegionByName(m, L"verse", &start, &length), NK_S_OK);
    EXPECT_EQ(start, 5000000);
    EXPECT_EQ(length, 2500000);
    EXPECT_EQ(Media_FindRegionByName(m, L"Intro", &start, &length), NK_S_OK);
    EXPECT_EQ(start, 1000000);
    EXPECT_EQ(length, -1) << "a marker has no length";
    // A miss overwrites the values of the last hit. Length is -1 here as for a marker, so only the
    // result code tells the two apart.
    EXPECT_EQ(Media_FindRegionByName(m, L"Chorus", &start, &length), NK_S_FALSE);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(length, -1);

    // Five samples at 44,100 Hz either way: 1,134 units of 100 ns.
    ASSERT_EQ(Media_RegionTolerance(m), 1134);
    struct Case {
        int64_t start, length;
        int fallback;
        NKRESULT result;
        const wchar_t* name;
    };
    // Start and end are each compared with the region's 5,000,000 and 7,500,000. In the second
    // case the start is off by exactly 1,134 and still matches; one unit more fails. In the fourth
    // the end is off by 1,135, and the fallback gives the file's name without its extension.
    const Case cases[] = {
        {5000000, 2500000, 0, NK_S_OK, L"Verse"},
        {5001134, 2498866, 0, NK_S_OK, L"Verse"},
        {5001135, 2500000, 0, NK_S_FALSE, L""},
        {5000000, 2501135, 1, NK_S_OK, L"cued"},
        {1000000, 0, 0, NK_S_FALSE, L""},       // a marker is no region, and length 0 is not asked
        {-1, 2500000, 1, NK_S_OK, L"cued"},
    };
    for (const Case& c : cases) {
        // Filled beforehand, so that a miss must be seen to empty the buffer.
        wchar_t name[64] = L"x";
        EXPECT_EQ(Media_GetRegionNameAt(m, c.start, c.length, name, 64, c.fallback), c.result) << c.start;
        EXPECT_STREQ(name, c.name) << c.start;
    }
    // The name is cut to the buffer.
    wchar_t small[4];
    EXPECT_EQ(Media_GetRegionNameAt(m, 5000000, 2500000, small, 4, 0), NK_S_OK);
    // Four characters hold three letters and the terminator.
    EXPECT_STREQ(small, L"Ver");
    Media_Destroy(m);
}

TEST_F(MediaMarkerTest, FilesWithoutMarkersGiveNone)
{
    fixtures::WavSpec spec;
    std::wstring path = dir.Path(L"plain.wav");
    fixtures::WriteWav(path, spec);
    tMEDIA* m = nullptr;
    ASSERT_EQ(Media_Open(path.c_str(), &m, nullptr), NK_S_OK);
    EXPECT_EQ(Media_GetMarkers(m, list, 1), NK_S_OK);
    EXPECT_EQ(list->nCount, 0);
    int64_t start, length;
    EXPECT_EQ(Media_FindRegionByName(m, L"Verse", &start, &length), NK_S_FALSE);
    const tNKLIST* snaps = Media_GetSnapPoints(m);
    // No markers means an empty list, not a null one.
    ASSERT_NE(snaps, nullptr);
    EXPECT_EQ(snaps->nCount, 0);
    Media_Destroy(m);

    // A record whose file is gone cannot read its markers.
    tMEDIA* gone = nullptr;
    std::wstring missing = dir.Path(L"missing.wav");
    EXPECT_EQ(Media_Open(missing.c_str(), &gone, nullptr), NK_E_NOTFOUND);
    if (gone) {
        // An unreadable file is an error, unlike the readable file above, which succeeds with no
        // markers.
        EXPECT_EQ(Media_GetMarkers(gone, list, 1), NK_E_FAIL);
        Media_Destroy(gone);
    }
}

TEST_F(MarkerListTest, SnappingRangesMirroringAndTheCopy)
{
    // 25 fps: frames of 400,000 units.
    const std::vector<Entry> entries = {
        {1000000, 0, false, L"m1"},          // 2.5 frames: no frame within 10,000
        {1205000, 0, false, L"m2"},          // 5,000 past frame 3 (1,200,000)
        {2395000, 810000, true, L"r1"},      // start snaps to 2,400,000, end 3,205,000 to 3,200,000
        {8000000, 1000000, true, L"r2"},     // ends after the range below
    };
    IStream* s = StreamOver(MarkerStream(entries));
    // The range start of -1 keeps entries at all times. Start and end snap separately, so a
    // region's length can change: r1 goes from 810,000 to 800,000.
    ASSERT_EQ(Media_ReadMarkerList(s, list, nullptr, 1, 25.0, 10000, -1, 0, 0, 0), NK_S_OK);
    s->Release();
    std::vector<tMEDIAMARKER> v = Items();
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].tStart, 1000000);
    EXPECT_EQ(v[1].tStart, 1200000);
    EXPECT_EQ(v[1].tLength, 0);
    EXPECT_EQ(v[2].tStart, 2400000);
    EXPECT_EQ(v[2].tLength, 800000);

    // A range from 1.1 s lasting 7.5 s, mirrored and moved by 10 s; the copy keeps two entries.
    NkList_DeleteList(list, 0, -1, 0);
    s = StreamOver(MarkerStream(entries));
    IStream* copy = StreamOver({});
    ASSERT_EQ(Media_ReadMarkerList(s, list, copy, 1, 0.0, 0, 1100000, 7500000, 100000000, 1), NK_S_OK);
    s->Release();
    v = Items();
    // The range runs from 1,100,000 to 8,600,000. m1 starts before it, and r2 ends at 9,000,000,
    // so both are dropped.
    ASSERT_EQ(v.size(), 2u);
    EXPECT_STREQ(v[0].szName, L"m2");
    EXPECT_EQ(v[0].tStart, 100000000 - 1205000);
    EXPECT_EQ(v[0].nNumber, 2) << "numbers are the entries' places in the file";
    EXPECT_STREQ(v[1].szName, L"r1");
    // Mirroring turns a region's end into its start: 100,000,000 - 3,205,000 = 96,795,000. The
    // length stays.
    EXPECT_EQ(v[1].tStart, 100000000 - (2395000 + 810000));
    EXPECT_EQ(v[1].tLength, 810000);
    // The copy is a marker stream of the kept entries as they were in the file.
    LARGE_INTEGER zero = {};
    copy->Seek(zero, STREAM_SEEK_SET, nullptr);
    // Emptied so that the two items checked below can only come from the copy.
    NkList_DeleteList(list, 0, -1, 0);
    ASSERT_EQ(Media_ReadMarkerList(copy, list, nullptr, 1, 0.0, 0, -1, 0, 0, 0), NK_S_OK);
    copy->Release();
    v = Items();
    ASSERT_EQ(v.size(), 2u);
    // Neither mirrored nor moved: the copy holds the original time.
    EXPECT_EQ(v[0].tStart, 1205000);
    EXPECT_STREQ(v[1].szName, L"r1");
    EXPECT_EQ(v[1].tLength, 810000);
}

TEST_F(MarkerListTest, OnlyTheFirstTenAreNumbered)
{
    std::vector<Entry> entries;
    for (int i = 0; i < 12; ++i)
        entries.push_back({i * 1000000LL, 0, false, L"m" + std::to_wstring(i)});
    IStream* s = StreamOver(MarkerStream(entries));
    ASSERT_EQ(Media_ReadMarkerList(s, list, nullptr, 1, 0.0, 0, -1, 0, 0, 0), NK_S_OK);
    s->Release();
    std::vector<tMEDIAMARKER> v = Items();
    ASSERT_EQ(v.size(), 12u);
    // Numbers start at 1, so index 9 has number 10; later entries are kept with number 0.
    EXPECT_EQ(v[9].nNumber, 10);
    EXPECT_EQ(v[10].nNumber, 0);
    EXPECT_EQ(v[11].nNumber, 0);
}

TEST_F(MarkerListTest, DamagedStreamsAreRefusedWithoutReadingPastThem)
{
    const std::vector<Entry> one = {{1000000, 0, false, L"name"}};
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> hugeName = MarkerStream(one);
    uint32_t big = 0x7FFFFFF0;
    // Offset 36: the 12-byte header, then the 24 bytes that precede the name's size in the first
    // entry.
    memcpy(&hugeName[12 + 24], &big, 4);
    std::vector<uint8_t> cut = MarkerStream(one);
    // Leaves 5 of the name's 8 bytes, while its size field still says 8.
    cut.resize(cut.size() - 3);
    const Case cases[] = {
        {"empty", {}},
        {"short header", {12, 0, 0, 0, 1, 0}},
        {"a count far beyond the entries", MarkerStream(one, 1, 0, 0x7FFFFFFF)},
        {"a name size beyond the stream", hugeName},
        {"a name cut short", cut},
    };
    for (const Case& c : cases) {
        IStream* s = StreamOver(c.bytes);
        EXPECT_EQ(Media_ReadMarkerList(s, list, nullptr, 1, 0.0, 0, -1, 0, 0, 0), NK_E_BADDATA) << c.what;
        s->Release();
    }
}

} // namespace
