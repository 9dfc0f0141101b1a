// Closed records kept as bytes, and the store of what the program knew of media files it read.
#include "media_fixtures.h"
#include "media_test_env.h"
#include "video_fixtures.h"

#include "media/known_media.h"
#include "nkfileio.h"

#include <string.h>

#include <functional>
#include <string>
#include <vector>

using namespace mediatest;

namespace {

// Checks that a media record survives being closed, turned into bytes and made again, and that the
// store built on those bytes remembers files between runs. The fixture points the store at a file
// in a temporary folder, and the helpers write wave files, open them and compare two closed
// records field by field. The tests go from the bytes alone, through damaged bytes that must be
// refused, to the store's own file and at last to the application's pool, which feeds the store
// when it drops a record.
class KnownMediaTest : public MediaTest {
protected:
    void SetUp() override
    {
        MediaTest::SetUp();
        KnownMedia_UseFile(store.c_str());
    }
    void TearDown() override
    {
        // The store is taken off the test's file before the base class finishes, so it does not
        // stay on that path for the next test.
        KnownMedia_UseFile(nullptr);
        MediaTest::TearDown();
    }
    // Returns null when the open fails, so callers check it before use. The caller destroys the
    // record.
    tMEDIA* Open(const std::wstring& path)
    {
        tMEDIA* m = nullptr;
        EXPECT_TRUE(NK_SUCCEEDED(Media_Open(path.c_str(), &m, nullptr)));
        return m;
    }
    // The three cues give four snap points, since the one with a length of 1500 has a start and an
    // end. The last cue stands at frame 44100, so callers that ask for cues pass more frames than
    // the default.
    std::wstring Wav(const wchar_t* name, uint32_t frames = 4410, bool cues = false)
    {
        std::wstring path = dir.Path(name);
        fixtures::WavSpec spec;
        spec.frames = frames;
        if (cues)
            spec.cues = {{100, 0, "in"}, {2000, 1500, "verse"}, {44100, 0, ""}};
        fixtures::WriteWav(path, spec);
        return path;
    }
    // Must stay declared before store, whose initializer calls it: members are initialized in the
    // order of their declaration.
    fixtures::TempDir dir;
    std::wstring store = dir.Path(L"known.dat");
};

// The format area lies directly behind the stream structure in the same block; cbFormatArea tells
// its length.
const uint8_t* FormatArea(const tMEDIASTREAM* s)
{
    return reinterpret_cast<const uint8_t*>(s) + sizeof(tMEDIASTREAM);
}

// The stream as a closed copy keeps it, apart from what only one record may hold.
std::vector<uint8_t> Settings(const tMEDIASTREAM* s)
{
    // Works on a copy, so clearing the owner and the id leaves the record itself alone.
    tMEDIASTREAM t = *s;
    t.pMedia = nullptr;
    t.nStreamId = 0;
    std::vector<uint8_t> bytes(sizeof(t) + s->cbFormatArea);
    memcpy(bytes.data(), &t, sizeof(t));
    if (s->cbFormatArea)
        memcpy(bytes.data() + sizeof(t), FormatArea(s), s->cbFormatArea);
    // The format pointers point into each record's own area: only whether there is one counts.
    tMEDIASTREAM* copy = reinterpret_cast<tMEDIASTREAM*>(bytes.data());
    if (s->nType == MEDIASTREAM_AUDIO)
        copy->audio.pFormat = reinterpret_cast<WAVEFORMATEX*>(s->audio.pFormat ? 1 : 0);
    else if (s->nType == MEDIASTREAM_VIDEO)
        copy->video.pFormat = reinterpret_cast<BITMAPINFO*>(s->video.pFormat ? 1 : 0);
    return bytes;
}

// The first record is the expected one. A failed ASSERT leaves only this helper, and the calling
// test goes on.
void ExpectSameClosed(const tMEDIA* a, const tMEDIA* b)
{
    EXPECT_STREQ(a->szPath, b->szPath);
    EXPECT_EQ(a->nTimeFormat, b->nTimeFormat);
    EXPECT_EQ(a->tTimecodeIn, b->tTimecodeIn);
    EXPECT_EQ(a->tFileTimecodeIn, b->tFileTimecodeIn);
    EXPECT_EQ(a->tFileTimecodeOut, b->tFileTimecodeOut);
    EXPECT_EQ(a->nVMaj, b->nVMaj);
    EXPECT_EQ(a->nVMin, b->nVMin);
    EXPECT_EQ(a->dwFlags, b->dwFlags);
    EXPECT_EQ(0, CompareFileTime(&a->ftFile, &b->ftFile));
    EXPECT_EQ(a->bWritable, b->bWritable);
    EXPECT_EQ(a->tSubclipStart, b->tSubclipStart);
    EXPECT_EQ(a->tSubclipLength, b->tSubclipLength);
    EXPECT_EQ(a->bReversed, b->bReversed);
    EXPECT_EQ(a->nThumbnailFrame, b->nThumbnailFrame);
    EXPECT_EQ(a->dwFileIndexHigh, b->dwFileIndexHigh);
    EXPECT_EQ(a->dwFileIndexLow, b->dwFileIndexLow);
    EXPECT_EQ(a->nFileSize, b->nFileSize);
    EXPECT_EQ(nullptr, b->pReader);
    // Both must have a list or both have none, which makes it sound to read the two counts below.
    ASSERT_EQ(a->pSnapPoints != nullptr, b->pSnapPoints != nullptr) << "snap points asked for travel, no others";
    if (a->pSnapPoints) {
        ASSERT_EQ(a->pSnapPoints->nCount, b->pSnapPoints->nCount);
        const auto* p = static_cast<const tMEDIASNAPPOINT*>(a->pSnapPoints->pItems);
        const auto* q = static_cast<const tMEDIASNAPPOINT*>(b->pSnapPoints->pItems);
        for (int32_t i = 0; i < a->pSnapPoints->nCount; ++i) {
            EXPECT_EQ(p[i].tTime, q[i].tTime) << "point " << i;
            EXPECT_EQ(p[i].nKind, q[i].nKind) << "point " << i;
        }
    }
    ASSERT_EQ(Media_GetStreamCount(a), Media_GetStreamCount(b));
    for (int32_t i = 0; i < Media_GetStreamCount(a); ++i) {
        EXPECT_EQ(b, Media_GetStream(b, i)->pMedia);
        // Each record's streams get ids of their own, which is why Settings clears the id before
        // comparing.
        EXPECT_NE(Media_GetStream(a, i)->nStreamId, Media_GetStream(b, i)->nStreamId);
        // Compared as a plain truth value, so a failure names the stream instead of printing its
        // bytes.
        EXPECT_TRUE(Settings(Media_GetStream(a, i)) == Settings(Media_GetStream(b, i))) << "stream " << i;
    }
}

TEST_F(KnownMediaTest, ClosedBytesMakeTheRecordACopyWouldAndItReadsItsFileOnFirstNeed)
{
    std::wstring avi = dir.Path(L"clip.avi");
    fixtures::AviSpec spec;
    fixtures::WriteAvi(avi, spec);
    for (const std::wstring& path : {Wav(L"voice.wav", 88200, true), avi}) {
        SCOPED_TRACE(std::string(path.begin(), path.end()));
        tMEDIA* m = Open(path);
        ASSERT_NE(nullptr, m);
        // A value set by hand, so that the id peeked from the bytes below can only have come from
        // this field.
        m->dwFileIndexLow = 77;
        // The wave file's markers, asked as a paint asks them, then kept with the copies.
        const tNKLIST* points = Media_GetSnapPoints(m);
        ASSERT_NE(nullptr, points);
        // The video file has an empty list, not a missing one. The wave file has 1 + 2 + 1 points.
        EXPECT_EQ(path == avi ? 0 : 4, points->nCount);
        // Set before the copy and the bytes are made, so both must carry it.
        m->nThumbnailFrame = 3;
        tMEDIA* copy = nullptr;
        ASSERT_EQ(NK_S_OK, Media_CopyClosed(m, &copy));
        std::vector<uint8_t> bytes;
        ASSERT_EQ(NK_S_OK, Media_SaveClosed(m, &bytes));
        // The path takes two bytes a character; 400 bytes must hold all the rest, including the
        // snap points.
        EXPECT_LT(bytes.size(), path.size() * sizeof(wchar_t) + 400) << "the format areas' zeros are left out";
        tMEDIA* loaded = nullptr;
        ASSERT_EQ(NK_S_OK, Media_LoadClosed(bytes.data(), bytes.size(), &loaded));
        ExpectSameClosed(copy, loaded);
        ASSERT_NE(nullptr, Media_GetSnapPoints(loaded));
        EXPECT_EQ(points->nCount, Media_GetSnapPoints(loaded)->nCount);
        EXPECT_EQ(nullptr, loaded->pReader) << "the markers came without the file";
        // Peeking gives the path and the file's id, size and time straight from the bytes, which
        // is enough to tell whether a file is still the one that was read.
        std::wstring peeked;
        tCLOSEDFILE file = {};
        ASSERT_TRUE(Media_PeekClosed(bytes.data(), bytes.size(), &peeked, &file));
        EXPECT_EQ(path, peeked);
        EXPECT_EQ(77u, file.id);
        EXPECT_EQ(m->nFileSize, file.size);
        EXPECT_EQ(0, CompareFileTime(&m->ftFile, &file.written));
        INkFileReader* reader = nullptr;
        // Up to here the loaded record has lived without its file. Asking a stream for its reader
        // opens it, and the reader handed out next carries a reference that must be released.
        EXPECT_EQ(NK_S_OK, Stream_EnsureReaderObject(Media_GetStream(loaded, 0)));
        EXPECT_EQ(NK_S_OK, Media_GetReader(loaded, &reader));
        if (reader)
            reader->Release();
        Media_Destroy(loaded);
        Media_Destroy(copy);
        Media_Destroy(m);
    }
}

TEST_F(KnownMediaTest, BytesNoReaderCouldHaveMadeAreRefused)
{
    tMEDIA* m = Open(Wav(L"voice.wav", 88200, true));
    ASSERT_NE(nullptr, m);
    ASSERT_NE(nullptr, Media_GetSnapPoints(m));
    std::vector<uint8_t> good;
    ASSERT_EQ(NK_S_OK, Media_SaveClosed(m, &good));
    tMEDIA* loaded = nullptr;
    // Cut anywhere, or with a byte more, or of another version.
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_EQ(NK_E_BADDATA, Media_LoadClosed(good.data(), n, &loaded)) << "cut at " << n;
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    EXPECT_EQ(NK_E_BADDATA, Media_LoadClosed(longer.data(), longer.size(), &loaded));
    std::vector<uint8_t> other = good;
    // One flipped bit in the first byte is enough for both the load and the peek to refuse the
    // bytes.
    other[0] ^= 0x40;
    EXPECT_EQ(NK_E_BADDATA, Media_LoadClosed(other.data(), other.size(), &loaded));
    EXPECT_FALSE(Media_PeekClosed(other.data(), other.size(), nullptr, nullptr));
    EXPECT_EQ(NK_E_BADDATA, Media_LoadClosed(nullptr, 0, &loaded));
    // Streams no reader makes.
    struct tCASE {
        const char* what;
        std::function<void(tMEDIASTREAM*)> damage;
    };
    // Each case spoils one field of the first stream in a fresh copy, so the record m stays whole
    // for the next case.
    const tCASE cases[] = {
        {"a format's extra bytes beyond its area", [](tMEDIASTREAM* s) { s->audio.pFormat->cbSize = 0xFFFF; }},
        {"no channels", [](tMEDIASTREAM* s) { s->audio.pFormat->nChannels = 0; }},
        {"no block size", [](tMEDIASTREAM* s) { s->audio.pFormat->nBlockAlign = 0; }},
        {"a type of no stream", [](tMEDIASTREAM* s) { s->nType = 7; }},
        {"a length below zero", [](tMEDIASTREAM* s) { s->tLength = -1; }},
        {"a stream index past any file's", [](tMEDIASTREAM* s) { s->nTypeIndex = 300; }},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.what);
        tMEDIA* copy = nullptr;
        ASSERT_EQ(NK_S_OK, Media_CopyClosed(m, &copy));
        c.damage(Media_GetStream(copy, 0));
        std::vector<uint8_t> bytes;
        // Saving does not check the fields and succeeds even for a spoiled record; the refusal is
        // the loader's work.
        ASSERT_EQ(NK_S_OK, Media_SaveClosed(copy, &bytes));
        EXPECT_EQ(NK_E_BADDATA, Media_LoadClosed(bytes.data(), bytes.size(), &loaded));
        // A refused load must leave no record behind in the pointer, which has been null since the
        // start.
        EXPECT_EQ(nullptr, loaded);
        Media_Destroy(copy);
    }
    // Snap points no marker list makes.
    struct tPOINTCASE {
        const char* what;
        std::function<void(tMEDIASNAPPOINT*)> damage;
    };
    // The points run in time order: the first cue, the start and end of the region, then the last
    // cue. The third case puts the last point just before the first.
    const tPOINTCASE pointCases[] = {
        {"a kind of no marker", [](tMEDIASNAPPOINT* p) { p[1].nKind = 0; }},
        {"a kind past a region's end", [](tMEDIASNAPPOINT* p) { p[2].nKind = 4; }},
        {"out of time order", [](tMEDIASNAPPOINT* p) { p[3].tTime = p[0].tTime - 1; }},
    };
    for (const tPOINTCASE& c : pointCases) {
        SCOPED_TRACE(c.what);
        tMEDIA* copy = nullptr;
        ASSERT_EQ(NK_S_OK, Media_CopyClosed(m, &copy));
        // The cases write to points up to index 3, so the count must be sure before they run.
        ASSERT_EQ(4, copy->pSnapPoints->nCount);
        c.damage(static_cast<tMEDIASNAPPOINT*>(copy->pSnapPoints->pItems));
        std::vector<uint8_t> bytes;
        ASSERT_EQ(NK_S_OK, Media_SaveClosed(copy, &bytes));
        EXPECT_EQ(NK_E_BADDATA, Media_LoadClosed(bytes.data(), bytes.size(), &loaded));
        EXPECT_EQ(nullptr, loaded);
        Media_Destroy(copy);
    }
    Media_Destroy(m);
    // Counted after m is destroyed, so anything still alive beyond the starting count was left by
    // a refused load.
    EXPECT_EQ(m_liveAtStart, Mem_GetLiveCount()) << "nothing refused is left behind";
}

TEST_F(KnownMediaTest, TheStoreKeepsRecordsThatReadTheirFilesAcrossRunsAndPassesADamagedFileBy)
{
    std::wstring wav = Wav(L"Voice.wav");
    const std::wstring key = KnownMedia_Key(wav.c_str());
    tMEDIA* m = Open(wav);
    ASSERT_NE(nullptr, m);
    // This record is made for a path where no file was written, so it has nothing read to
    // remember.
    tMEDIA* missing = MakeRecord(dir.Path(L"gone.wav").c_str());
    KnownMedia_Note(missing);
    EXPECT_EQ(0, KnownMedia_Count()) << "a record that read no file tells nothing of it";
    Media_Destroy(missing);
    KnownMedia_Note(m);
    EXPECT_EQ(1, KnownMedia_Count());
    tCLOSEDFILE file = {};
    ASSERT_TRUE(KnownMedia_Find(key, &file));
    EXPECT_EQ(m->nFileSize, file.size);
    EXPECT_EQ(NK_S_OK, KnownMedia_Save());
    // Noting the same unchanged record again does not mark the store as changed, so the save after
    // it returns NK_S_FALSE.
    KnownMedia_Note(m);
    EXPECT_EQ(NK_S_FALSE, KnownMedia_Save()) << "nothing new to write";

    // The next run knows it from the file; a take leaves it known.
    KnownMedia_UseFile(store.c_str());
    EXPECT_EQ(0, KnownMedia_Count());
    ASSERT_TRUE(KnownMedia_Find(key, &file));
    EXPECT_EQ(0, CompareFileTime(&m->ftFile, &file.written));
    tMEDIA* taken = nullptr;
    // The taken record belongs to the caller, who destroys it; the store still finds the key
    // afterwards.
    ASSERT_EQ(NK_S_OK, KnownMedia_Take(key, &taken));
    tMEDIA* copy = nullptr;
    ASSERT_EQ(NK_S_OK, Media_CopyClosed(m, &copy));
    ExpectSameClosed(copy, taken);
    Media_Destroy(copy);
    Media_Destroy(taken);
    EXPECT_TRUE(KnownMedia_Find(key, &file));
    EXPECT_EQ(NK_E_NOTFOUND, KnownMedia_Take(KnownMedia_Key(dir.Path(L"other.wav").c_str()), &taken));

    // A file damaged anywhere is not read, and the next save writes a whole one in its place.
    HANDLE h = CreateFileW(store.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    const DWORD size = GetFileSize(h, nullptr);
    SetFilePointer(h, size / 2, nullptr, FILE_BEGIN);
    uint8_t b = 0;
    DWORD n = 0;
    ReadFile(h, &b, 1, &n, nullptr);
    b ^= 1;
    // Reading moved the file pointer on by one, so it is set back to put the changed byte where it
    // came from.
    SetFilePointer(h, size / 2, nullptr, FILE_BEGIN);
    WriteFile(h, &b, 1, &n, nullptr);
    CloseHandle(h);
    KnownMedia_UseFile(store.c_str());
    // One changed bit in the middle costs the whole file: the key is not found, although nothing
    // near its record need have been touched.
    EXPECT_FALSE(KnownMedia_Find(key, &file));
    KnownMedia_Note(m);
    EXPECT_EQ(NK_S_OK, KnownMedia_Save());
    KnownMedia_UseFile(store.c_str());
    EXPECT_TRUE(KnownMedia_Find(key, &file));
    // After the save, no file with the .new ending is left beside the store.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((store + L".new").c_str()));

    // A folder that is not there yet is made; no file chosen keeps nothing.
    const std::wstring deeper = dir.Path(L"Tovin\\known.dat");
    // Only the temporary folder exists here, so the save has to make the folder in between before
    // it can write.
    KnownMedia_UseFile(deeper.c_str());
    KnownMedia_Note(m);
    EXPECT_EQ(NK_S_OK, KnownMedia_Save());
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(deeper.c_str()));
    KnownMedia_UseFile(L"");
    KnownMedia_Note(m);
    EXPECT_EQ(NK_S_FALSE, KnownMedia_Save());
    Media_Destroy(m);
}

// The application's record of a file that its pool lets go of is known from then on.
TEST_F(KnownMediaTest, TheProgramsRecordIsKnownOnceThePoolLetsItGo)
{
    std::wstring wav = Wav(L"voice.wav");
    tMEDIAPOOL* app = MediaPool_GetAppPool();
    tMEDIA* m = nullptr;
    ASSERT_TRUE(NK_SUCCEEDED(MediaPool_FindOrOpen(app, wav.c_str(), &m, 0, nullptr)));
    // This use keeps the record in the pool through the first clean-up, so the store learns
    // nothing yet.
    MediaPool_AddRef(app, m, 0);
    MediaPool_RemoveUnused(app);
    EXPECT_EQ(0, KnownMedia_Count()) << "still used";
    MediaPool_Release(app, m, 1, nullptr, 0);
    // With its last use released the record leaves the pool, and its closed form goes to the store
    // on the way out. The pool disposes of m, so the test must neither touch nor destroy it from
    // here on.
    MediaPool_RemoveUnused(app);
    tCLOSEDFILE file = {};
    EXPECT_TRUE(KnownMedia_Find(KnownMedia_Key(wav.c_str()), &file));
}

} // namespace
