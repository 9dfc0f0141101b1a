// The names Render to New Track suggests, and the clean-up of temporary preview files.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "../media/media_fixtures.h"
#include "render/render_commands.h"

namespace {

// Opened without sharing, so the handle is closed at once: left open, it would block the deletion
// under test. A failed ASSERT leaves this helper, not the test that called it.
void Touch(const std::wstring& path, DWORD attributes = FILE_ATTRIBUTE_NORMAL)
{
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, f);
    CloseHandle(f);
}

// True for folders as well as files, which the check on the surviving folder needs.
bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

TEST(NewTrackName, TheFirstNumberNoFileOfAnyTypeHas)
{
    fixtures::TempDir dir;
    // The trailing backslash is stripped so that the first calls get a bare folder path; the last
    // call passes the path as TempDir gives it.
    std::wstring folder = dir.Path(L"");
    while (!folder.empty() && folder.back() == L'\\')
        folder.pop_back();   // the backslash is added when missing
    wchar_t name[MAX_PATH];
    Render_MakeNewTrackName(folder.c_str(), name, MAX_PATH);
    EXPECT_STREQ(L"New track 1.*", name);
    Touch(dir.Path(L"New track 1.wav"));
    Touch(dir.Path(L"New track 2.avi"));
    // With 1, 2 and 4 taken the answer must be 3: the lowest gap, not one past the highest number.
    Touch(dir.Path(L"New track 4.wav"));
    Render_MakeNewTrackName(folder.c_str(), name, MAX_PATH);
    EXPECT_STREQ(L"New track 3.*", name) << "any extension takes the number";
    // The capacity of 8 counts the terminator, so seven characters of the name remain.
    Render_MakeNewTrackName(dir.Path(L"").c_str(), name, 8);
    EXPECT_STREQ(L"New tra", name) << "cut to the buffer";
}

TEST(PreviewFiles, OnlyFilesWithThePrefixAndClassFilesAreDeleted)
{
    fixtures::TempDir dir;
    const wchar_t prefix[] = L"Tovin Preview File ";
    Touch(dir.Path(L"Tovin Preview File 0000.wav"));
    Touch(dir.Path(L"tovin preview file 0001.avi"));
    // DeleteFileW refuses a read-only file, so this one goes only if the clean-up deals with the
    // attribute first.
    Touch(dir.Path(L"Tovin Preview File 0002.wav"), FILE_ATTRIBUTE_READONLY);
    Touch(dir.Path(L"leftover.class"));
    Touch(dir.Path(L"My Tovin Preview File.wav"));
    Touch(dir.Path(L"song.wav"));
    // The folder's name matches the prefix, so being a folder is all that can spare it.
    ASSERT_TRUE(CreateDirectoryW(dir.Path(L"Tovin Preview File folder").c_str(), nullptr));
    TempFiles_DeleteByPrefix(dir.Path(L"").c_str(), prefix);
    EXPECT_FALSE(Exists(dir.Path(L"Tovin Preview File 0000.wav")));
    EXPECT_FALSE(Exists(dir.Path(L"tovin preview file 0001.avi"))) << "case aside";
    EXPECT_FALSE(Exists(dir.Path(L"Tovin Preview File 0002.wav"))) << "read-only too";
    EXPECT_FALSE(Exists(dir.Path(L"leftover.class")));
    EXPECT_TRUE(Exists(dir.Path(L"My Tovin Preview File.wav"))) << "the name must begin with it";
    EXPECT_TRUE(Exists(dir.Path(L"song.wav")));
    EXPECT_TRUE(Exists(dir.Path(L"Tovin Preview File folder"))) << "folders stay";
    RemoveDirectoryW(dir.Path(L"Tovin Preview File folder").c_str());
}
