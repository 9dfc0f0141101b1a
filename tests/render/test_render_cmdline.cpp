// The program run from the command line: it renders the project it opened without asking anything,
// saves it under another name through the save job, and exits with 0 for success and 2 for failure.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "model/project.h"
#include "persist/persist.h"
#include "render/render_fixture.h"
#include "shell/shell_test_util.h"

using fixtures::RenderManager;
using fixtures::RenderProject;
using shelltest::CChild;

namespace {

const wchar_t kRoot[] = L"TovinTestRenderCommandLine";
const DWORD kTimeout = 60000;
const int64_t kSecond = 10000000;

std::wstring Quoted(const std::wstring& s)
{
    return L"\"" + s + L"\"";
}

TEST(RenderCommandLine, RendersAndSavesWithoutAWindowAndExitsWithTheResult)
{
    shelltest::DeleteStoreRoot(kRoot);
    const std::map<std::wstring, std::wstring> env = {{L"TOVIN_TEST_STOREROOT", kRoot}};
    RenderProject rp(false);
    ASSERT_NE(nullptr, rp.project);
    const std::wstring song = rp.dir.Path(L"song.tov");
    ASSERT_EQ(NK_S_OK, Project_WriteFile(rp.project, song.c_str()));
    const std::vector<uint8_t> mix = rp.Reference(48000, 16, 0, kSecond);
    ASSERT_EQ(size_t(48000 * 4), mix.size());

    // The render of the whole project in its own format.
    const std::wstring out = rp.dir.Path(L"out.wav");
    {
        CChild child;
        ASSERT_TRUE(child.Start(Quoted(song) + L" /RENDERAS:" + Quoted(out) + L" /EXIT", env));
        EXPECT_EQ(0, child.Wait(kTimeout));
    }
    RenderManager rm;
    const fixtures::Samples got = fixtures::ReadSamples(rm, out);
    EXPECT_EQ(48000u, got.format.nSamplesPerSec);
    EXPECT_EQ(16, got.format.wBitsPerSample);
    EXPECT_TRUE(mix == got.bytes) << "the offline mix";

    // A render that cannot be written ends the run with 2 and leaves no file.
    const std::wstring nowhere = rp.dir.Path(L"missing\\out.wav");
    {
        CChild child;
        ASSERT_TRUE(child.Start(Quoted(song) + L" /RENDERAS:" + Quoted(nowhere) + L" /NOWINDOW /EXIT", env));
        EXPECT_EQ(2, child.Wait(kTimeout));
    }
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(nowhere.c_str()));

    // Save As from the command line writes the project through the save job.
    const std::wstring copy = rp.dir.Path(L"copy.tov");
    {
        CChild child;
        ASSERT_TRUE(child.Start(Quoted(song) + L" /SAVEAS:" + Quoted(copy) + L" /NOWINDOW /EXIT", env));
        EXPECT_EQ(0, child.Wait(kTimeout));
    }
    tPROJECT* reread = nullptr;
    ASSERT_TRUE(NK_SUCCEEDED(Project_ReadFile(copy.c_str(), &reread, nullptr)));
    ASSERT_NE(nullptr, reread);
    EXPECT_EQ(1, reread->pTracks->nCount);
    Project_Destroy(reread, 1);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((copy + L".saving").c_str()));
    shelltest::DeleteStoreRoot(kRoot);
}

} // namespace
