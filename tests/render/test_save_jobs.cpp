// The project save job as Save and Save As run it (here without a frame, the phases in turn): a
// file that cannot be replaced keeps the old project whole, and Save As with media copies the
// media beside the new file and has the project play the copies.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "include/track.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/project.h"
#include "model/take.h"
#include "model/track.h"
#include "nkerror.h"
#include "persist/persist.h"
#include "render/render_fixture.h"
#include "shell/file_commands.h"
#include "shell/project_jobs.h"

using fixtures::RenderProject;

namespace {

TEST(MediaCopyNames, TakenNamesGetANumber)
{
    struct {
        const wchar_t* folder;
        const wchar_t* file;
        int number;
        const wchar_t* want;
    } cases[] = {
        {L"C:\\songs\\", L"song.wav", 0, L"C:\\songs\\song.wav"},
        {L"C:\\songs", L"song.wav", 1, L"C:\\songs\\song - 1.wav"},
        {L"C:\\songs\\", L"take.two.wav", 12, L"C:\\songs\\take.two - 12.wav"},
        {L"C:\\songs\\", L"noext", 3, L"C:\\songs\\noext - 3"},
    };
    for (const auto& c : cases) {
        wchar_t out[MAX_PATH];
        MediaCopy_MakeTargetName(c.folder, c.file, out, c.number, MAX_PATH);
        EXPECT_STREQ(c.want, out);
    }
    wchar_t small[8];
    MediaCopy_MakeTargetName(L"C:\\songs\\", L"song.wav", small, 0, 8);
    EXPECT_STREQ(L"C:\\song", small) << "cut to the buffer";
}

// A save that cannot replace the file fails and leaves the file, its name and nothing beside it.
TEST(SaveJob, AFileThatCannotBeReplacedKeepsTheOldProject)
{
    RenderProject rp(false);
    const std::wstring song = rp.dir.Path(L"song.tov");
    ASSERT_EQ(NK_S_OK, Cmd_SaveProjectTo(rp.project, song.c_str(), 0, JOBCTX_SAVE));
    const std::vector<uint8_t> old = fixtures::ReadBytes(song);
    ASSERT_FALSE(old.empty());
    const std::vector<std::wstring> before = fixtures::ListFolder(rp.dir.Root());
    tTRACK* extra = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&extra, rp.project, TRACKTYPE_AUDIO, -1, L"More"));

    // In use by another program that shares nothing.
    HANDLE lock = CreateFileW(song.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, lock);
    EXPECT_TRUE(NK_FAILED(Cmd_SaveProjectTo(rp.project, song.c_str(), 0, JOBCTX_SAVE)));
    CloseHandle(lock);
    EXPECT_EQ(old, fixtures::ReadBytes(song));
    EXPECT_EQ(before, fixtures::ListFolder(rp.dir.Root()));
    EXPECT_STREQ(song.c_str(), rp.project->szPath);

    // Read-only.
    SetFileAttributesW(song.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(NK_FAILED(Cmd_SaveProjectTo(rp.project, song.c_str(), 0, JOBCTX_SAVE)));
    SetFileAttributesW(song.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(old, fixtures::ReadBytes(song));
    EXPECT_EQ(before, fixtures::ListFolder(rp.dir.Root()));

    // Into a folder that does not exist: the project keeps its name.
    EXPECT_TRUE(NK_FAILED(Cmd_SaveProjectTo(rp.project, rp.dir.Path(L"gone\\song.tov").c_str(), 0, JOBCTX_SAVE)));
    EXPECT_STREQ(song.c_str(), rp.project->szPath);
}

// Save As with media: the media are copied beside the new file (a name taken there gets a number
// and a detail line), the project plays the copies, and the saved file names them.
TEST(SaveJob, SaveAsWithMediaCopiesThemAndPlaysTheCopies)
{
    RenderProject rp(true);
    const std::wstring folder = rp.dir.Path(L"moved");
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    // A file of the clip's name is there already and must not be overwritten.
    const std::vector<uint8_t> other = {'k', 'e', 'e', 'p'};
    fixtures::WriteBytes(folder + L"\\clip.avi", other);
    const std::wstring song = folder + L"\\song.tov";
    NkErrorHandler_DetailsInit();
    ASSERT_EQ(NK_S_OK, Cmd_SaveProjectTo(rp.project, song.c_str(), 1, JOBCTX_SAVE));
    EXPECT_EQ(fixtures::ReadBytes(rp.wav), fixtures::ReadBytes(folder + L"\\ramp.wav"));
    EXPECT_EQ(fixtures::ReadBytes(rp.avi), fixtures::ReadBytes(folder + L"\\clip - 1.avi"));
    EXPECT_EQ(other, fixtures::ReadBytes(folder + L"\\clip.avi"));
    EXPECT_EQ(1, NkErrorHandler_DetailsGetCount()) << "the rename is told";
    EXPECT_EQ(0x4E00B, NkErrorHandler_GetLastError());
    NkErrorHandler_DetailsInit();
    // Every take plays the copies.
    std::vector<std::wstring> played;
    Project_ForEachTake(
        rp.project, [](tTAKE* take, void* out) { static_cast<std::vector<std::wstring>*>(out)->push_back(take->pMedia->szPath); },
        &played);
    ASSERT_EQ(2u, played.size());
    for (const std::wstring& p : played)
        EXPECT_EQ(0u, p.find(folder)) << p;
    // The saved project opens with the copies.
    tPROJECT* reread = nullptr;
    ASSERT_TRUE(NK_SUCCEEDED(Project_ReadFile(song.c_str(), &reread, nullptr)));
    tMEDIA* media = nullptr;
    EXPECT_TRUE(NK_SUCCEEDED(MediaPool_Find(&reread->mediaPool, (folder + L"\\clip - 1.avi").c_str(), &media)));
    Project_Destroy(reread, 1);
    // Saved again into the same folder: nothing more is copied.
    const std::vector<std::wstring> files = fixtures::ListFolder(folder);
    ASSERT_EQ(NK_S_OK, Cmd_SaveProjectTo(rp.project, song.c_str(), 1, JOBCTX_SAVE));
    EXPECT_EQ(files, fixtures::ListFolder(folder));
}

} // namespace
