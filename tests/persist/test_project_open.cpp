// The steps the open and save jobs run: reading into a prepared project (also cancelled), sharing
// media records with the program's pool, replacing folders that cannot be written, and moving the
// compositing of older files' video tracks to their parent slots.
#include "persist_fixture.h"

#include <wchar.h>

#include "include/track.h"
#include "media/media.h"
#include "model/project.h"
#include "model/project_lock.h"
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
