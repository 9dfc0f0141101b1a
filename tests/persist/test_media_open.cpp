// A project's media files opened ahead on helper threads: the pool the read makes is the one the
// reading thread alone makes (order, ids, load tags, offline marks, the result), whatever the
// media are and wherever the media list is damaged or the read cancelled.
#include "persist_fixture.h"

#include "persist/media_open.h"
#include "nkriff.h"

#include <sstream>

namespace {

using namespace persisttest;

const GUID* FindMediaList(const std::vector<Chunk>& chunks, std::vector<const Chunk*>* media)
{
    for (const Chunk& c : chunks) {
        if (c.isList && IsEqualGUID(c.listType, CHUNKID_MEDIA_LIST)) {
            for (const Chunk& m : c.children)
                if (!m.isList && IsEqualGUID(m.id, CHUNKID_MEDIA))
                    media->push_back(&m);
            return &c.listType;
        }
        if (c.isList && FindMediaList(c.children, media))
            return &c.listType;
    }
    return nullptr;
}

// Everything of the pool's media a read decides, with the ids it drew counted from where the
// read began.
std::wstring DescribePool(tPROJECT* p, int32_t mediaBase, int32_t streamBase)
{
    std::wostringstream o;
    tMEDIAPOOL* pool = &p->mediaPool;
    for (tMEDIAPOOLNODE* n = MediaPool_Begin(pool); n != MediaPool_End(pool); n = MediaPoolIter_Next(pool, n)) {
        const tMEDIA* m = n->pMedia;
        o << m->szPath << L" id ";
        if (m->nMediaId > mediaBase)
            o << L"+" << (m->nMediaId - mediaBase);
        else
            o << m->nMediaId;
        o << L" flags " << std::hex << m->dwFlags << std::dec << L" writable " << m->bWritable << L" open "
          << std::hex << m->hrLastOpen << std::dec << L" error " << (m->pszError ? m->pszError : L"-") << L" size "
          << m->nFileSize << L" tags";
        for (int32_t i = 0; m->pLoadTags && i < m->pLoadTags->nCount; ++i)
            o << L" " << *static_cast<int32_t*>(NkList_GetItemAddress(m->pLoadTags, i));
        o << L" streams";
        for (int32_t i = 0; i < Media_GetStreamCount(m); ++i) {
            const tMEDIASTREAM* s = Media_GetStream(const_cast<tMEDIA*>(m), i);
            o << L" [" << s->nType << L" +" << (s->nStreamId - streamBase) << L" " << std::hex << s->dwFlags
              << std::dec << L" " << s->tLength << L" " << (s->pObject != nullptr) << L"]";
        }
        o << L"\n";
    }
    return o.str();
}

// The pool's line of the path, empty when it has none.
std::wstring LineOf(const std::wstring& pool, const std::wstring& path)
{
    size_t at = pool.find(path + L" id ");
    if (at == std::wstring::npos || (at && pool[at - 1] != L'\n'))
        return std::wstring();
    return pool.substr(at, pool.find(L'\n', at) - at);
}

// One read: its result, the pool, the ids drawn and the progress it showed.
struct tREAD {
    NKRESULT hr = NK_S_OK;
    int32_t missing = 0;
    std::wstring pool;
    int32_t mediaIds = 0, streamIds = 0;
    std::vector<int32_t> progress;
};

struct tCANCEL {
    volatile LONG flags = 0;
    int32_t calls = 0;
    int32_t cancelAt = -1;
    std::vector<int32_t> seen;
};

void OnProgress(void* context, int32_t percent)
{
    auto* c = static_cast<tCANCEL*>(context);
    c->seen.push_back(percent);
    if (++c->calls == c->cancelAt)
        InterlockedOr(&c->flags, 1);
}

class MediaOpenTest : public PersistTest {
protected:
    void TearDown() override
    {
        CMediaListOpener::s_MaxThreads = m_maxThreads;
        CMediaListOpener::s_MinFiles = m_minFiles;
        for (HANDLE h : m_held)
            CloseHandle(h);
        PersistTest::TearDown();
    }

    // Reads the path with helpers (threads of them for any list) or with none.
    tREAD Read(const std::wstring& path, int32_t threads, int32_t cancelAt = -1)
    {
        CMediaListOpener::s_MaxThreads = threads;
        CMediaListOpener::s_MinFiles = 0;
        tCANCEL cancel;
        cancel.cancelAt = cancelAt;
        tPROJFILEJOB job = {};
        job.pFlags = &cancel.flags;
        job.pfnSetProgress = OnProgress;
        job.pContext = &cancel;
        tREAD read;
        const int32_t mediaBase = Media_NextId();
        const int32_t streamBase = Stream_NewId();
        tPROJECT* p = nullptr;
        read.hr = Load(path, &p, nullptr, nullptr, &job);
        read.missing = job.bMissingMedia;
        read.mediaIds = Media_NextId() - mediaBase;
        read.streamIds = Stream_NewId() - streamBase;
        if (p)
            read.pool = DescribePool(p, mediaBase, streamBase);
        read.progress = cancel.seen;
        Project_Destroy(p);
        return read;
    }

    // opensAhead: the threaded reads are to take files opened ahead.
    void ExpectSameAsAlone(const std::wstring& path, const std::string& what, bool opensAhead, int32_t cancelAt = -1)
    {
        const int32_t takenBefore = CMediaListOpener::s_Taken;
        const tREAD alone = Read(path, 0, cancelAt);
        EXPECT_EQ(CMediaListOpener::s_Taken, takenBefore) << what;
        for (int32_t threads : {1, 3, 8}) {
            const int32_t taken = CMediaListOpener::s_Taken;
            const tREAD ahead = Read(path, threads, cancelAt);
            if (opensAhead) {
                EXPECT_GT(CMediaListOpener::s_Taken, taken) << what << ", " << threads << " threads";
            }
            EXPECT_EQ(ahead.hr, alone.hr) << what << ", " << threads << " threads";
            EXPECT_EQ(ahead.missing, alone.missing) << what << ", " << threads << " threads";
            EXPECT_EQ(ahead.pool, alone.pool) << what << ", " << threads << " threads";
            EXPECT_EQ(ahead.mediaIds, alone.mediaIds) << what << ", " << threads << " threads";
            EXPECT_EQ(ahead.streamIds, alone.streamIds) << what << ", " << threads << " threads";
            EXPECT_EQ(ahead.progress, alone.progress) << what << ", " << threads << " threads";
        }
    }

    // Keeps the file open for reading, as a player elsewhere would: an open for writing fails.
    void Hold(const std::wstring& f)
    {
        HANDLE h = CreateFileW(f.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        m_held.push_back(h);
    }

    std::vector<HANDLE> m_held;
    int32_t m_maxThreads = CMediaListOpener::s_MaxThreads;
    int32_t m_minFiles = CMediaListOpener::s_MinFiles;
};

// Files of two formats, ones held open elsewhere, ones stored without an id, missing ones, files moved
// beside the project (one onto a path another record names, each way round), files no reader
// knows and a subclip: read with helpers the pool is the one read alone, also when a record
// of the list is damaged before or after its file opens, or the read is cancelled on the way.
TEST_F(MediaOpenTest, MediaOpenedAheadMakeThePoolReadAlone)
{
    CreateDirectoryW(dir.Path(L"old").c_str(), nullptr);
    tPROJECT* built = Project_Create();
    ASSERT_NE(built, nullptr);
    std::vector<std::pair<std::wstring, std::wstring>> moves;
    for (int i = 0; i < 60; ++i) {
        wchar_t name[32];
        swprintf(name, 32, L"clip%02d.wav", i);
        fixtures::WavSpec spec;
        spec.frames = 441 * (i + 1);
        spec.channels = static_cast<uint16_t>(1 + i % 2);
        const std::wstring file = dir.Path(name);
        if (i % 7 == 3)
            fixtures::WriteWave64(file, spec);
        else
            fixtures::WriteWav(file, spec);
        tMEDIA* m = OpenMedia(built, file);
        ASSERT_NE(m, nullptr) << i;
        if (i % 9 == 4)
            m->nMediaId = 0;
        if (i % 11 == 5)
            Hold(file);
    }
    for (int i = 0; i < 10; ++i) {
        wchar_t name[32];
        swprintf(name, 32, L"gone%02d.wav", i);
        ASSERT_NE(OpenMedia(built, dir.Path(name), MEDIAPOOL_FINDOPEN_KEEPOFFLINE), nullptr);
    }
    // Moved beside the project after the save; c.wav and z.wav are also named by records of their
    // own, one before and one after the moved record's.
    for (const wchar_t* name : {L"m1.wav", L"m2.wav", L"m3.wav", L"c.wav", L"z.wav"}) {
        const std::wstring stored = dir.Path((std::wstring(L"old\\") + name).c_str());
        fixtures::WriteWav(stored, fixtures::WavSpec());
        ASSERT_NE(OpenMedia(built, stored), nullptr);
        moves.emplace_back(stored, dir.Path(name));
    }
    for (const wchar_t* name : {L"c.wav", L"z.wav"}) {
        fixtures::WavSpec spec;
        spec.channels = 1;
        fixtures::WriteWav(dir.Path(name), spec);
        ASSERT_NE(OpenMedia(built, dir.Path(name)), nullptr);
    }
    for (int i = 0; i < 5; ++i) {
        wchar_t name[32];
        swprintf(name, 32, L"junk%d.bin", i);
        const std::wstring file = dir.Path(name);
        std::vector<uint8_t> junk(256);
        for (size_t k = 0; k < junk.size(); ++k)
            junk[k] = static_cast<uint8_t>(k * 7 + i);
        fixtures::WriteBytes(file, junk);
        ASSERT_NE(OpenMedia(built, file, MEDIAPOOL_FINDOPEN_KEEPOFFLINE), nullptr);
    }
    const std::wstring subPath = L"META:\\SubClip\\{" + dir.Path(L"clip07.wav") + L"} (1)[0][500000][0]";
    ASSERT_NE(OpenMedia(built, subPath, MEDIAPOOL_FINDOPEN_KEEPOFFLINE), nullptr);
    const std::wstring path = dir.Path(L"media.tov");
    Project_SetPathName(built, path.c_str());
    ASSERT_EQ(Save(built, path), NK_S_OK);
    Project_Destroy(built);
    MediaPool_RemoveUnused(MediaPool_GetAppPool());
    for (const auto& move : moves) {
        if (GetFileAttributesW(move.second.c_str()) == INVALID_FILE_ATTRIBUTES)
            ASSERT_TRUE(MoveFileW(move.first.c_str(), move.second.c_str()));
        else
            ASSERT_TRUE(DeleteFileW(move.first.c_str()));
    }

    const tREAD whole = Read(path, 8);
    EXPECT_EQ(whole.hr, NK_S_OK);
    EXPECT_EQ(whole.missing, 1);
    // A file held open is read, and no file is asked whether it could be written; a missing one
    // stays offline; a moved one is found.
    EXPECT_NE(LineOf(whole.pool, dir.Path(L"clip05.wav")).find(L" writable -1 open 0 "), std::wstring::npos);
    EXPECT_NE(LineOf(whole.pool, dir.Path(L"clip06.wav")).find(L" writable -1 open 0 "), std::wstring::npos);
    EXPECT_NE(LineOf(whole.pool, dir.Path(L"gone03.wav")).find(L" open 8004e00a "), std::wstring::npos);
    EXPECT_NE(LineOf(whole.pool, dir.Path(L"m2.wav")).find(L" open 0 "), std::wstring::npos);
    ExpectSameAsAlone(path, "whole", true);

    // Cancelled at progress steps inside the media list.
    for (int32_t at : {3, 40, 70})
        ExpectSameAsAlone(path, "cancelled at step " + std::to_string(at), false, at);

    // Damaged records: a fixed part of no known size (before the open), and a stream count the
    // record cannot hold (after it).
    const std::vector<uint8_t> bytes = fixtures::ReadBytes(path);
    WalkResult walk = WalkFile(bytes);
    ASSERT_TRUE(walk.ok) << walk.error;
    std::vector<const Chunk*> media;
    ASSERT_NE(FindMediaList(walk.top, &media), nullptr);
    ASSERT_GT(media.size(), 60u);
    struct tDAMAGE {
        size_t record;
        uint32_t offset;
        uint32_t value;
        const char* what;
        bool opensAhead;   // (nothing is opened ahead from a record whose head does not read on)
    };
    const tDAMAGE damages[] = {
        {0, 0, 70, "first record's size", false},
        {20, 0, 70, "a record's size", true},
        {21, 56, 0xFFFF, "a record's stream count", true},
        {media.size() - 3, 56, 0xFFFF, "a late record's stream count", true},
    };
    const std::wstring damaged = dir.Path(L"damaged.tov");
    for (const tDAMAGE& d : damages) {
        std::vector<uint8_t> copy = bytes;
        const uint64_t at = media[d.record]->offset + 24 + d.offset;
        memcpy(copy.data() + at, &d.value, 4);
        fixtures::WriteBytes(damaged, copy);
        const tREAD read = Read(damaged, 8);
        EXPECT_TRUE(NK_FAILED(read.hr)) << d.what;
        ExpectSameAsAlone(damaged, d.what, d.opensAhead);
    }
}

// Files missing from a folder that holds many of a project's media are told by one listing of the
// folder, not asked for one by one: the pool is still the one the reading thread alone makes,
// files named by their short names still open, and a folder gone altogether leaves all its files
// offline.
TEST_F(MediaOpenTest, MissingFilesAreToldByOneListingOfTheirFolder)
{
    const std::wstring many = dir.Path(L"many");
    const std::wstring lost = dir.Path(L"lost");
    ASSERT_TRUE(CreateDirectoryW(many.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(lost.c_str(), nullptr));
    tPROJECT* built = Project_Create();
    ASSERT_NE(built, nullptr);
    std::vector<std::wstring> deleted, kept;
    for (int i = 0; i < 40; ++i) {
        wchar_t name[40];
        swprintf(name, 40, L"\\Take Number %02d.wav", i);
        fixtures::WavSpec spec;
        spec.frames = 441 * (i + 1);
        const std::wstring file = many + name;
        fixtures::WriteWav(file, spec);
        ASSERT_NE(OpenMedia(built, file), nullptr) << i;
        (i % 4 == 0 ? deleted : kept).push_back(file);
    }
    // One file named by its short name, another in other case than the folder shows it.
    wchar_t shortPath[MAX_PATH] = L"";
    ASSERT_GT(GetShortPathNameW(kept[3].c_str(), shortPath, MAX_PATH), 0u);
    const std::wstring shortName = many + (shortPath + std::wstring(shortPath).find_last_of(L'\\'));
    const bool shortDiffers = _wcsicmp(shortName.c_str(), kept[3].c_str()) != 0;
    if (shortDiffers) {
        ASSERT_NE(OpenMedia(built, shortName), nullptr);
    }
    fixtures::WriteWav(many + L"\\case.wav", fixtures::WavSpec());
    const std::wstring upper = many + L"\\CASE.WAV";
    ASSERT_NE(OpenMedia(built, upper), nullptr);
    kept.push_back(upper);
    for (int i = 0; i < 20; ++i) {
        wchar_t name[32];
        swprintf(name, 32, L"\\lost%02d.wav", i);
        const std::wstring file = lost + name;
        fixtures::WriteWav(file, fixtures::WavSpec());
        ASSERT_NE(OpenMedia(built, file), nullptr) << i;
        deleted.push_back(file);
    }
    const std::wstring path = dir.Path(L"listed.tov");
    Project_SetPathName(built, path.c_str());
    ASSERT_EQ(Save(built, path), NK_S_OK);
    Project_Destroy(built);
    MediaPool_RemoveUnused(MediaPool_GetAppPool());
    for (const std::wstring& file : deleted)
        ASSERT_TRUE(DeleteFileW(file.c_str())) << std::string(file.begin(), file.end());
    ASSERT_TRUE(RemoveDirectoryW(lost.c_str()));

    const int32_t told = CMediaListOpener::s_ListedAbsent;
    const tREAD read = Read(path, 8);
    EXPECT_EQ(read.hr, NK_S_OK);
    EXPECT_EQ(read.missing, 1);
    // Most missing files were told by a listing (the first of each folder is asked for).
    EXPECT_GE(CMediaListOpener::s_ListedAbsent - told, 20);
    for (const std::wstring& file : kept)
        EXPECT_NE(LineOf(read.pool, file).find(L" open 0 "), std::wstring::npos) << std::string(file.begin(), file.end());
    if (shortDiffers) {
        EXPECT_NE(LineOf(read.pool, shortName).find(L" open 0 "), std::wstring::npos);
    }
    for (const std::wstring& file : deleted)
        EXPECT_NE(LineOf(read.pool, file).find(L" open 8004e00a "), std::wstring::npos) << std::string(file.begin(), file.end());
    ExpectSameAsAlone(path, "listed", true);

    // A file put back after the save is found again: the listing is made at each read.
    fixtures::WriteWav(deleted[0], fixtures::WavSpec());
    const tREAD again = Read(path, 8);
    EXPECT_NE(LineOf(again.pool, deleted[0]).find(L" open 0 "), std::wstring::npos);
    EXPECT_NE(LineOf(again.pool, deleted[1]).find(L" open 8004e00a "), std::wstring::npos);
}

} // namespace
