// The steps the open and save jobs run: reading into a prepared project (also cancelled), sharing
// media records with the program's pool, replacing folders that cannot be written, and moving the
// compositing of older files' video tracks to their parent slots.
#include "persist_fixture.h"

#include <wchar.h>

#include <functional>
#include <iterator>

#include "include/track.h"
#include "media/known_media.h"
#include "media/media.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "persist/event_load.h"
#include "nktempnote.h"
#include "persist/persist.h"

using namespace persisttest;

namespace {

class ProjectOpenSteps : public PersistTest {
protected:
    // A saved project of one track with an event on a WAV file; the file's path in *wav.
    std::wstring SaveSong(std::wstring* wav)
    {
        *wav = dir.Path(L"voice.wav");
        fixtures::WavSpec spec;
        spec.frames = 4410;
        fixtures::WriteWav(*wav, spec);
        tPROJECT* p = NewEmptyProject();
        tTRACK* track = AddTrack(p, TRACKTYPE_AUDIO, L"Voice");
        tMEDIA* media = OpenMedia(p, *wav);
        tEVENT* event = AddEvent(p, track, 0, 1000000, L"voice");
        AddTake(p, event, media, 0, 1000000, L"voice", 1);
        std::wstring path = dir.Path(L"song.tov");
        EXPECT_EQ(NK_S_OK, Project_WriteFile(p, path.c_str()));
        Project_Destroy(p);
        MediaPool_RemoveUnused(MediaPool_GetAppPool());
        return path;
    }

    // The song read as File Open's worker reads it (the pools not settled yet).
    tPROJECT* ReadShared(const std::wstring& song)
    {
        tPROJECT* p = Project_Create();
        Project_PrepareForRead(p);
        Project_ShareAppMedia(p);
        EXPECT_TRUE(NK_SUCCEEDED(Project_ReadInto(p, song.c_str(), nullptr, nullptr, nullptr)));
        return p;
    }
    // The song read as File Open reads it, its pools settled.
    tPROJECT* ReadSettled(const std::wstring& song)
    {
        tPROJECT* p = ReadShared(song);
        CProjectLock lock(p, 1);
        EXPECT_EQ(NK_S_OK, Project_SettleMediaPools(p));
        return p;
    }
    // The WAV file written again with frames, its last-write time set past written (as another
    // program would write it).
    static void RewriteLater(const std::wstring& wav, uint32_t frames, FILETIME written)
    {
        fixtures::WavSpec spec;
        spec.frames = frames;
        fixtures::WriteWav(wav, spec);
        FILETIME later = written;
        later.dwHighDateTime += 1;
        HANDLE h = CreateFileW(wav.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        SetFileTime(h, nullptr, nullptr, &later);
        CloseHandle(h);
    }
    // The file in a record of the program's pool with a use of its own, as the open project holds
    // it while the same song is opened again.
    tMEDIA* HoldInProgram(const std::wstring& wav)
    {
        tMEDIA* held = nullptr;
        EXPECT_TRUE(NK_SUCCEEDED(MediaPool_FindOrOpen(MediaPool_GetAppPool(), wav.c_str(), &held, 0, nullptr)));
        if (held)
            MediaPool_AddRef(MediaPool_GetAppPool(), held, 0);
        return held;
    }
};

TEST_F(ProjectOpenSteps, ACancelledReadStopsBeforeAnythingIsRead)
{
    std::wstring wav;
    std::wstring song = SaveSong(&wav);
    tPROJECT* p = Project_Create();
    Project_PrepareForRead(p);
    volatile LONG flags = 1;
    tPROJFILEJOB job = {};
    job.pFlags = &flags;
    EXPECT_EQ(NK_E_CANCELLED, Project_ReadInto(p, song.c_str(), &job, nullptr, nullptr));
    EXPECT_EQ(0, p->pTracks->nCount);
    Project_Destroy(p);
    p = Project_Create();
    Project_PrepareForRead(p);
    EXPECT_EQ(NK_E_OPENFAILED, Project_ReadInto(p, dir.Path(L"none.tov").c_str(), nullptr, nullptr, nullptr));
    Project_Destroy(p);
}

TEST_F(ProjectOpenSteps, SettlingLeavesOneRecordPerPathAndMovesTheTakes)
{
    std::wstring wav;
    std::wstring song = SaveSong(&wav);
    // The program's pool holds the file in a record of its own, with a use that keeps it.
    tMEDIAPOOL* app = MediaPool_GetAppPool();
    tMEDIA* held = nullptr;
    ASSERT_TRUE(NK_SUCCEEDED(MediaPool_FindOrOpen(app, wav.c_str(), &held, 0, nullptr)));
    MediaPool_AddRef(app, held, 0);
    tPROJECT* p = Project_Create();
    Project_PrepareForRead(p);
    ASSERT_TRUE(NK_SUCCEEDED(Project_ReadInto(p, song.c_str(), nullptr, nullptr, nullptr)));
    tMEDIA* read = nullptr;
    ASSERT_TRUE(NK_SUCCEEDED(MediaPool_Find(&p->mediaPool, wav.c_str(), &read)));
    ASSERT_NE(held, read) << "the reader opens its own record";
    int32_t uses = MediaPool_GetUseCount(&p->mediaPool, read);
    {
        CProjectLock lock(p, 1);
        EXPECT_EQ(NK_S_OK, Project_SettleMediaPools(p));
    }
    tMEDIA* now = nullptr;
    ASSERT_TRUE(NK_SUCCEEDED(MediaPool_Find(&p->mediaPool, wav.c_str(), &now)));
    EXPECT_EQ(held, now);
    EXPECT_EQ(uses, MediaPool_GetUseCount(&p->mediaPool, held));
    tTRACK* track = static_cast<tTRACK**>(p->pTracks->pItems)[0];
    tEVENT* event = static_cast<tEVENT**>(track->pEvents->pItems)[0];
    EXPECT_EQ(held, event->pActiveTake->pMedia);
    Project_Destroy(p);
    MediaPool_Release(app, held, 1, nullptr, 0);
}

// A project big enough that its takes are moved on several threads at once, on tracks of very
// different lengths: every take of every track goes to the program's record of its file, a take of
// a file the program does not hold keeps its own, and an event's second take moves too.
TEST_F(ProjectOpenSteps, SettlingABigProjectMovesEveryTakeOfEveryTrack)
{
    std::wstring shared = dir.Path(L"shared.wav"), own = dir.Path(L"own.wav");
    fixtures::WavSpec spec;
    spec.frames = 4410;
    fixtures::WriteWav(shared, spec);
    fixtures::WriteWav(own, spec);
    const int32_t lengths[] = {60000, 1, 0, 9000, 3, 20000};
    std::wstring song = dir.Path(L"big.tov");
    {
        tPROJECT* p = NewEmptyProject();
        tMEDIA* a = OpenMedia(p, shared);
        tMEDIA* b = OpenMedia(p, own);
        for (int32_t count : lengths) {
            tTRACK* track = AddTrack(p, TRACKTYPE_AUDIO, nullptr);
            for (int32_t i = 0; i < count; ++i) {
                tEVENT* e = AddEvent(p, track, i * 2000000LL, 1000000, nullptr);
                AddTake(p, e, i % 3 ? a : b, 0, 1000000, nullptr, 1);
                if (i % 1000 == 7)
                    AddTake(p, e, a, 0, 1000000, nullptr, 0);
            }
        }
        ASSERT_EQ(NK_S_OK, Project_WriteFile(p, song.c_str()));
        Project_Destroy(p);
        MediaPool_RemoveUnused(MediaPool_GetAppPool());
    }
    tMEDIA* held = HoldInProgram(shared);
    ASSERT_NE(nullptr, held);
    tPROJECT* p = ReadSettled(song);
    tMEDIA* mine = nullptr;
    ASSERT_TRUE(NK_SUCCEEDED(MediaPool_Find(&p->mediaPool, own.c_str(), &mine)));
    ASSERT_EQ(static_cast<int32_t>(std::size(lengths)), p->pTracks->nCount);
    for (int32_t t = 0; t < p->pTracks->nCount; ++t) {
        tTRACK* track = static_cast<tTRACK**>(p->pTracks->pItems)[t];
        ASSERT_EQ(lengths[t], Track_GetEventCount(track));
        int32_t wrong = 0;
        for (int32_t i = 0; i < lengths[t]; ++i) {
            const tEVENT* e = Track_GetEvent(track, i);
            for (int32_t k = 0; k < Event_GetTakeCount(e); ++k)
                if (Event_GetTake(e, k)->pMedia != (k == 0 && i % 3 == 0 ? mine : held))
                    ++wrong;
        }
        EXPECT_EQ(0, wrong) << "track " << t;
    }
    Project_Destroy(p);
    MediaPool_Release(MediaPool_GetAppPool(), held, 1, nullptr, 0);
}

// The first track's first event of a project.
tEVENT* FirstEvent(tPROJECT* p)
{
    tTRACK* track = static_cast<tTRACK**>(p->pTracks->pItems)[0];
    return static_cast<tEVENT**>(track->pEvents->pItems)[0];
}

TEST_F(ProjectOpenSteps, AReadAgainTakesTheProgramsRecordOfAnUnchangedFileWithoutOpeningIt)
{
    std::wstring wav;
    std::wstring song = SaveSong(&wav);
    tMEDIAPOOL* app = MediaPool_GetAppPool();
    tMEDIA* held = HoldInProgram(wav);
    ASSERT_NE(nullptr, held);
    ASSERT_FALSE(held->dwFileIndexHigh || held->dwFileIndexLow) << "opened elsewhere: the id of its file is not asked";
    EXPECT_TRUE(Media_IsShareable(held)) << "its folder's listing tells the file by its size and time";
    int64_t length = Media_GetStream(held, 0)->tLength;
    // The first read finds the file as the record read it and notes its id for it; the second
    // knows it by that id.
    for (const char* read : {"without the id", "with the id noted"}) {
        SCOPED_TRACE(read);
        tPROJECT* p = ReadShared(song);
        tMEDIA* mine = nullptr;
        ASSERT_TRUE(NK_SUCCEEDED(MediaPool_Find(&p->mediaPool, wav.c_str(), &mine)));
        ASSERT_NE(held, mine) << "the worker never takes the program's record itself";
        EXPECT_EQ(nullptr, mine->pReader) << "the file was not opened again";
        ASSERT_EQ(1, Media_GetStreamCount(mine));
        EXPECT_EQ(length, Media_GetStream(mine, 0)->tLength);
        EXPECT_NE(Media_GetStream(held, 0)->nStreamId, Media_GetStream(mine, 0)->nStreamId);
        {
            CProjectLock lock(p, 1);
            EXPECT_EQ(NK_S_OK, Project_SettleMediaPools(p));
        }
        EXPECT_EQ(nullptr, p->pMediaShares);
        tMEDIA* now = nullptr;
        ASSERT_TRUE(NK_SUCCEEDED(MediaPool_Find(&p->mediaPool, wav.c_str(), &now)));
        EXPECT_EQ(held, now);
        EXPECT_EQ(held, FirstEvent(p)->pActiveTake->pMedia);
        EXPECT_NE(nullptr, held->pReader);
        EXPECT_EQ(2, held->nUseCount) << "the test's use and the take's";
        EXPECT_TRUE(Media_FileUnchanged(held)) << "the id noted is the file's own";
        Project_Destroy(p);
    }
    MediaPool_Release(app, held, 1, nullptr, 0);
}

TEST_F(ProjectOpenSteps, AReadThatIsDroppedGivesTheProgramsRecordsBack)
{
    std::wstring wav;
    std::wstring song = SaveSong(&wav);
    tMEDIAPOOL* app = MediaPool_GetAppPool();
    tMEDIA* held = HoldInProgram(wav);
    ASSERT_NE(nullptr, held);
    Project_Destroy(ReadSettled(song));
    tPROJECT* p = Project_Create();
    Project_PrepareForRead(p);
    Project_ShareAppMedia(p);
    EXPECT_EQ(2, held->nUseCount) << "held while the read may stand for it";
    ASSERT_TRUE(NK_SUCCEEDED(Project_ReadInto(p, song.c_str(), nullptr, nullptr, nullptr)));
    Project_Destroy(p);
    EXPECT_EQ(1, held->nUseCount);
    tMEDIA* still = nullptr;
    EXPECT_TRUE(NK_SUCCEEDED(MediaPool_Find(app, wav.c_str(), &still)));
    EXPECT_EQ(held, still);
    MediaPool_Release(app, held, 1, nullptr, 0);
}

TEST_F(ProjectOpenSteps, AFileChangedOnDiskIsReadAfreshOnAReadAgain)
{
    struct tCASE {
        const char* change;
        uint32_t frames;       // of the file now on disk
        bool otherFile;        // another file in its place, of the old size and time
        bool noted;            // the program's record knows its file's id from an earlier read
    };
    const tCASE cases[] = {
        {"longer", 8820, false, true},
        {"written again at another time", 4410, false, true},
        {"another file of the same size and time", 4410, true, true},
        {"longer, no id noted", 8820, false, false},
        {"written again at another time, no id noted", 4410, false, false},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.change);
        std::wstring wav;
        std::wstring song = SaveSong(&wav);
        tMEDIAPOOL* app = MediaPool_GetAppPool();
        tMEDIA* held = HoldInProgram(wav);
        ASSERT_NE(nullptr, held);
        if (c.noted)
            Project_Destroy(ReadSettled(song));
        ASSERT_TRUE(Media_IsShareable(held));
        FILETIME written = held->ftFile;
        int64_t before = Media_GetStream(held, 0)->tLength;
        if (c.otherFile) {
            // (An open file cannot be replaced from here: the record is told it read another one.)
            held->dwFileIndexLow ^= 1;
        } else {
            // (Written again once the record let go of it, as another program would.)
            if (c.frames != 4410) {
                ASSERT_EQ(NK_S_OK, Media_CloseFile(held, 0));
            }
            RewriteLater(wav, c.frames, written);
        }
        tPROJECT* p = ReadShared(song);
        tMEDIA* read = nullptr;
        ASSERT_TRUE(NK_SUCCEEDED(MediaPool_Find(&p->mediaPool, wav.c_str(), &read)));
        EXPECT_NE(nullptr, read->pReader) << "the file was opened";
        int64_t fresh = Media_GetStream(read, 0)->tLength;
        EXPECT_EQ(c.frames == 4410, fresh == before);
        {
            CProjectLock lock(p, 1);
            EXPECT_EQ(NK_S_OK, Project_SettleMediaPools(p));
        }
        tMEDIA* now = FirstEvent(p)->pActiveTake->pMedia;
        EXPECT_EQ(fresh, Media_GetStream(now, 0)->tLength) << "the project plays what is on disk";
        EXPECT_NE(nullptr, now->pReader);
        Project_Destroy(p);
        MediaPool_Release(app, held, 1, nullptr, 0);
        MediaPool_RemoveUnused(app);
    }
}

// A file the program read before, whose record it let go of, is taken as it knew it while its
// folder lists it by the same size and time; changed, it is read afresh; a file the program never
// read is opened.
TEST_F(ProjectOpenSteps, AReadTakesWhatTheProgramKnewOfAnUnchangedFileWithoutOpeningIt)
{
    KnownMedia_UseFile(dir.Path(L"known.dat").c_str());
    std::wstring wav;
    std::wstring song = SaveSong(&wav);
    tCLOSEDFILE known = {};
    ASSERT_TRUE(KnownMedia_Find(KnownMedia_Key(wav.c_str()), &known)) << "the record went with the first project";
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round == 0 ? "unchanged" : round == 1 ? "unchanged, its id noted" : "written again, longer");
        if (round == 2) {
            RewriteLater(wav, 8820, known.written);
        }
        tPROJECT* p = ReadSettled(song);
        tMEDIA* read = FirstEvent(p)->pActiveTake->pMedia;
        ASSERT_NE(nullptr, read);
        ASSERT_EQ(1, Media_GetStreamCount(read));
        EXPECT_EQ(round == 2 ? 2000000 : 1000000, Media_GetStream(read, 0)->tLength) << "the project plays what is on disk";
        if (round < 2) {
            EXPECT_EQ(nullptr, read->pReader) << "the file was not opened";
            EXPECT_TRUE(read->dwFileIndexHigh || read->dwFileIndexLow) << "the listing's id is noted";
            EXPECT_EQ(NK_S_OK, Stream_EnsureReaderObject(Media_GetStream(read, 0))) << "it opens on first need";
        } else {
            EXPECT_NE(nullptr, read->pReader) << "the changed file was opened";
        }
        Project_Destroy(p);
        MediaPool_RemoveUnused(MediaPool_GetAppPool());
    }
    // Without the shares of a File Open the file is opened, known or not.
    tPROJECT* p = Project_Create();
    Project_PrepareForRead(p);
    ASSERT_TRUE(NK_SUCCEEDED(Project_ReadInto(p, song.c_str(), nullptr, nullptr, nullptr)));
    EXPECT_NE(nullptr, FirstEvent(p)->pActiveTake->pMedia->pReader);
    Project_Destroy(p);
    KnownMedia_UseFile(nullptr);
}

// A project too small for the loader threads, whose many media the program knows from before,
// asks them to start once: each ask scans the file, and a list of a thousand such media took
// seconds asking once a file.
TEST_F(ProjectOpenSteps, ASmallProjectOfManyKnownMediaAsksTheLoadersToStartOnce)
{
    KnownMedia_UseFile(dir.Path(L"known.dat").c_str());
    constexpr int kMedia = 40;
    std::vector<std::wstring> wavs;
    std::wstring song = dir.Path(L"many.tov");
    {
        tPROJECT* p = NewEmptyProject();
        tTRACK* track = AddTrack(p, TRACKTYPE_AUDIO, L"Voices");
        fixtures::WavSpec spec;
        spec.frames = 441;
        for (int i = 0; i < kMedia; ++i) {
            wavs.push_back(dir.Path((L"voice" + std::to_wstring(i) + L".wav").c_str()));
            fixtures::WriteWav(wavs.back(), spec);
            tEVENT* e = AddEvent(p, track, i * 200000LL, 100000, nullptr);
            AddTake(p, e, OpenMedia(p, wavs.back()), 0, 100000, nullptr, 1);
        }
        ASSERT_EQ(NK_S_OK, Project_WriteFile(p, song.c_str()));
        Project_Destroy(p);
        MediaPool_RemoveUnused(MediaPool_GetAppPool());
    }
    // The records went with the project that made them: the program knows every file, holds none.
    const int32_t asks = CEventListLoader::s_AheadAsks;
    tPROJECT* p = ReadSettled(song);
    EXPECT_EQ(asks + 1, CEventListLoader::s_AheadAsks);
    tTRACK* track = static_cast<tTRACK**>(p->pTracks->pItems)[0];
    ASSERT_EQ(kMedia, Track_GetEventCount(track));
    for (int i = 0; i < kMedia; ++i) {
        const tMEDIA* m = Event_GetTake(Track_GetEvent(track, i), 0)->pMedia;
        EXPECT_EQ(0, _wcsicmp(wavs[i].c_str(), m->szPath)) << i;
        EXPECT_EQ(nullptr, m->pReader) << "taken as known, not opened: " << i;
    }
    Project_Destroy(p);
    MediaPool_RemoveUnused(MediaPool_GetAppPool());
    KnownMedia_UseFile(nullptr);
}

TEST_F(ProjectOpenSteps, AFileAskedOnItsOwnIsTheSameOnlyWhileItsIdSizeAndTimeAre)
{
    std::wstring wav;
    std::wstring song = SaveSong(&wav);
    tMEDIAPOOL* app = MediaPool_GetAppPool();
    tMEDIA* held = HoldInProgram(wav);
    ASSERT_NE(nullptr, held);
    EXPECT_FALSE(Media_FileUnchanged(held)) << "no id noted yet";
    Project_Destroy(ReadSettled(song));
    EXPECT_TRUE(Media_FileUnchanged(held));
    FILETIME written = held->ftFile;
    held->ftFile.dwLowDateTime ^= 1;
    EXPECT_FALSE(Media_FileUnchanged(held));
    held->ftFile = written;
    held->nFileSize += 1;
    EXPECT_FALSE(Media_FileUnchanged(held));
    held->nFileSize -= 1;
    held->dwFileIndexLow ^= 1;
    EXPECT_FALSE(Media_FileUnchanged(held));
    held->dwFileIndexLow ^= 1;
    EXPECT_TRUE(Media_FileUnchanged(held));
    MediaPool_Release(app, held, 1, nullptr, 0);
}

TEST_F(ProjectOpenSteps, AFolderThatCannotBeWrittenIsReplaced)
{
    tPROJECT* p = NewEmptyProject();
    std::wstring good = dir.Root() + L"\\";
    wcscpy(p->szRecordFolder, (dir.Root() + L"\\gone\\").c_str());
    wcscpy(p->szPrerenderFolder, good.c_str());
    Project_CheckFolders(p);
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    *(wcsrchr(program, L'\\') + 1) = 0;
    EXPECT_STREQ(program, p->szRecordFolder);
    EXPECT_STREQ(good.c_str(), p->szPrerenderFolder) << "a usable folder stays";
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((good + L"MOO*").c_str(), &data);
    EXPECT_EQ(INVALID_HANDLE_VALUE, find) << "the probe file is gone again";
    if (find != INVALID_HANDLE_VALUE)
        FindClose(find);
    Project_Destroy(p);
}

// What a save keeps of the old file is made on another thread while the new file is written, and
// the swap waits for it; it is undone when the save fails after it was asked for: a new file that
// cannot be made, a cancelled write, or a swap the system refuses (the keep itself holds the old
// file open there).
TEST_F(ProjectOpenSteps, AKeepGoesOnBesideTheWritingAndIsUndoneOnFailure)
{
    std::wstring wav;
    const std::wstring song = SaveSong(&wav);
    const std::wstring saving = song + L".saving";
    const std::vector<uint8_t> old = fixtures::ReadBytes(song);
    struct tLOG {
        std::wstring path;
        bool hold = false, waitForEnd = false;
        HANDLE written = nullptr;   // set once the writer's progress reaches its end
        int kept = 0, undone = 0;
        DWORD thread = 0;
        bool sawEnd = false;
        std::vector<uint8_t> seen;   // the file under the path as the keep left it
        HANDLE held = INVALID_HANDLE_VALUE;
    };
    auto keep = [](void* context) {
        tLOG& log = *static_cast<tLOG*>(context);
        ++log.kept;
        log.thread = GetCurrentThreadId();
        // The writing does not wait for the keep: it ends while the keep waits for it.
        if (log.waitForEnd)
            log.sawEnd = WaitForSingleObject(log.written, 30000) == WAIT_OBJECT_0;
        log.seen = fixtures::ReadBytes(log.path);
        if (log.hold)
            log.held = CreateFileW(log.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    };
    auto undo = [](void* context) {
        tLOG& log = *static_cast<tLOG*>(context);
        ++log.undone;
        if (log.held != INVALID_HANDLE_VALUE)
            CloseHandle(log.held);
        log.held = INVALID_HANDLE_VALUE;
    };
    auto progress = [](void* context, int32_t percent) {
        if (percent >= 100)
            SetEvent(static_cast<tLOG*>(context)->written);
    };
    const struct {
        const char* what;
        bool unmade, cancelled, hold, waitForEnd;
        NKRESULT result;   // NK_S_OK, or any failure (1)
    } cases[] = {
        {"new file not made", true, false, false, false, 1},
        {"cancelled write", false, true, false, false, 1},
        {"swap refused", false, false, true, false, 1},
        {"saved", false, false, false, true, NK_S_OK},
    };
    tPROJECT* p = ReadSettled(song);
    AddTrack(p, TRACKTYPE_AUDIO, L"Another");
    for (const auto& c : cases) {
        tLOG log;
        log.path = song;
        log.hold = c.hold;
        log.waitForEnd = c.waitForEnd;
        log.written = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (c.unmade) {
            ASSERT_TRUE(CreateDirectoryW(saving.c_str(), nullptr));
        }
        const tSAVEKEEP swap = {keep, undo, &log};
        volatile LONG flags = c.cancelled ? 1 : 0;
        tPROJFILEJOB job = {};
        job.pFlags = &flags;
        job.pfnSetProgress = progress;
        job.pContext = &log;
        const NKRESULT hr = Project_WriteFileBeside(p, song.c_str(), &job, &swap);
        if (c.unmade)
            RemoveDirectoryW(saving.c_str());
        if (c.result == NK_S_OK)
            EXPECT_EQ(NK_S_OK, hr) << c.what;
        else
            EXPECT_TRUE(NK_FAILED(hr)) << c.what;
        EXPECT_EQ(1, log.kept) << c.what;
        EXPECT_NE(GetCurrentThreadId(), log.thread) << c.what << ": the keep has a thread of its own";
        EXPECT_EQ(c.waitForEnd, log.sawEnd) << c.what;
        EXPECT_EQ(old, log.seen) << c.what << ": the old file stays until the keep is done";
        EXPECT_EQ(NK_FAILED(hr) ? 1 : 0, log.undone) << c.what;
        EXPECT_EQ(NK_FAILED(hr), old == fixtures::ReadBytes(song)) << c.what;
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(saving.c_str())) << c.what;
        if (log.held != INVALID_HANDLE_VALUE)
            CloseHandle(log.held);
        CloseHandle(log.written);
    }
    Project_Destroy(p);
}

// The new file is noted by a helper as its writing begins (hNoted says when); a save that succeeds
// leaves the note to the caller when asked, to take back once its files have their names, and a
// failed one takes it back itself.
TEST_F(ProjectOpenSteps, TheNewFileIsNotedBesideTheWritingAndItsNoteMayGoToTheCaller)
{
    std::wstring wav;
    const std::wstring song = SaveSong(&wav);
    // The notes go to a temporary folder of the test's own, not the user's.
    const std::wstring temp = dir.Path(L"temp");
    ASSERT_TRUE(CreateDirectoryW(temp.c_str(), nullptr));
    wchar_t ownTemp[MAX_PATH] = L"";
    GetEnvironmentVariableW(L"TMP", ownTemp, MAX_PATH);
    SetEnvironmentVariableW(L"TMP", temp.c_str());
    struct tRESTORE {
        const wchar_t* tmp;
        ~tRESTORE() { SetEnvironmentVariableW(L"TMP", tmp[0] ? tmp : nullptr); }
    } restore = {ownTemp};
    const std::wstring notes = temp + L"\\Tovin Temporary Files";
    wchar_t mine[16];
    swprintf(mine, 16, L"%08lX-*.note", static_cast<unsigned long>(GetCurrentProcessId()));
    auto myNotes = [&] { return fixtures::ListFolder(notes, mine).size(); };
    const size_t before = myNotes();
    struct tSEEN {
        HANDLE noted = nullptr;
        std::function<size_t()> count;
        size_t atFirstProgress = 0;
        bool waited = false;
    };
    auto progress = [](void* context, int32_t) {
        tSEEN& seen = *static_cast<tSEEN*>(context);
        if (seen.waited)
            return;
        seen.waited = WaitForSingleObject(seen.noted, 30000) == WAIT_OBJECT_0;
        seen.atFirstProgress = seen.count();
    };
    tPROJECT* p = ReadSettled(song);
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "saved");
        tSEEN seen;
        seen.noted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        seen.count = myNotes;
        HANDLE newNote = nullptr;
        const tSAVEKEEP keep = {nullptr, nullptr, nullptr, seen.noted, &newNote};
        volatile LONG flags = cancelled ? 1 : 0;
        tPROJFILEJOB job = {};
        job.pFlags = &flags;
        job.pfnSetProgress = progress;
        job.pContext = &seen;
        const NKRESULT hr = Project_WriteFileBeside(p, song.c_str(), &job, &keep);
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(seen.noted, 0)) << "noted";
        if (seen.waited) {
            EXPECT_EQ(before + 1, seen.atFirstProgress) << "the note is there while the file is written";
        }
        if (cancelled) {
            EXPECT_TRUE(NK_FAILED(hr));
            EXPECT_EQ(nullptr, newNote);
            EXPECT_EQ(before, myNotes()) << "a failed save takes its note back";
        } else {
            EXPECT_EQ(NK_S_OK, hr);
            ASSERT_NE(nullptr, newNote);
            EXPECT_EQ(before + 1, myNotes()) << "the caller's to take back";
            NkTempNote_Remove(newNote);
            EXPECT_EQ(before, myNotes());
        }
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((song + L".saving").c_str()));
        CloseHandle(seen.noted);
    }
    Project_Destroy(p);
}

TEST_F(ProjectOpenSteps, OlderFilesCompositingMovesToTheParentSlots)
{
    tPROJECT* p = NewEmptyProject();
    tTRACK* parent = AddTrack(p, TRACKTYPE_VIDEO, L"Parent");
    tTRACK* plain = AddTrack(p, TRACKTYPE_VIDEO, L"Plain");
    parent->block.video.dwSwitches |= VTRKSW_COMPOSITEPARENT;
    parent->block.video.composite.nMode = 5;
    parent->block.video.composite.fLevel = 0.5f;
    plain->block.video.composite.nMode = 5;
    plain->block.video.composite.fLevel = 0.25f;
    EXPECT_EQ(NK_S_OK, Project_UpgradeVideoTracks(p));
    EXPECT_EQ(5, parent->block.video.parentComposite.nMode);
    EXPECT_EQ(0.5f, parent->block.video.parentComposite.fLevel);
    EXPECT_EQ(3, parent->block.video.composite.nMode);
    EXPECT_EQ(0.0f, parent->block.video.composite.fLevel);
    // A track that composites no children keeps its own.
    EXPECT_EQ(5, plain->block.video.composite.nMode);
    EXPECT_EQ(0.25f, plain->block.video.composite.fLevel);
    Project_Destroy(p);
}

} // namespace
