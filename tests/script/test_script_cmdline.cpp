// The program run with a script and no window: the script's outcome is the exit code (0 done, 2 failed
// or not runnable), and what the script saved is there.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "model/project.h"
#include "nklist.h"
#include "persist/persist.h"
#include "shell/shell_test_util.h"
#include "model/track.h"

using shelltest::CChild;

namespace {

const wchar_t kRoot[] = L"TovinTestScriptCommandLine";
const DWORD kTimeout = 60000;

std::wstring Quoted(const std::wstring& s)
{
    return L"\"" + s + L"\"";
}

// Returns the path it was given, so a script can be written in the middle of the case table.
std::wstring WriteScript(const std::wstring& path, const std::string& text)
{
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
    CloseHandle(f);
    return path;
}

std::string JsLiteral(const std::wstring& path)
{
    std::string out = "'";
    for (wchar_t ch : path)
        out += ch == L'\\' ? std::string("\\\\") : std::string(1, static_cast<char>(ch));
    return out + "'";
}

TEST(ScriptCommandLine, TheExitCodeIsTheScriptsOutcome)
{
    shelltest::DeleteStoreRoot(kRoot);
    const std::map<std::wstring, std::wstring> env = {{L"TOVIN_TEST_STOREROOT", kRoot}};
    // The temp name serves as a folder here. CreateDirectoryW fails when the name is already
    // taken, and the test stops before it writes into something else.
    const std::wstring dir = shelltest::TempFile(L"tovin-scl");
    ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
    const std::wstring saved = dir + L"\\built.tov";

    // The script throws when the save reports failure, so exit code 0 also says that SaveProject
    // returned true.
    const std::wstring good = WriteScript(dir + L"\\build.js",
        "var t = Tovin.AddTrack(2, -1);\n"
        "Tovin.AddEvent(t, 0, 10000000);\n"
        "if (!Tovin.SaveProject(" + JsLiteral(saved) + ")) throw new Error('not saved');\n");
    // The edit before the throw shows that a script which did part of its work still counts as
    // failed.
    const std::wstring bad = WriteScript(dir + L"\\bad.js", "Tovin.AddTrack(2, -1);\nthrow new Error('no');\n");
    struct Case {
        const char* what;
        std::wstring script;
        int exit;
    } cases[] = {
        {"a script that builds and saves", good, 0},
        {"a script that throws", bad, 2},
        {"a script that is not there", dir + L"\\missing.js", 2},
        {"a script of an unknown kind", WriteScript(dir + L"\\notes.txt", "Tovin.Quit();"), 2},
    };
    for (const Case& c : cases) {
        CChild child;
        // Each case is a program run of its own, so no case sees the project or the errors of the
        // one before.
        ASSERT_TRUE(child.Start(L"/NOWINDOW /SCRIPT:" + Quoted(c.script) + L" /EXIT", env)) << c.what;
        EXPECT_EQ(c.exit, child.Wait(kTimeout)) << c.what;
    }
    // Only the first case saves a project, so the file still holds that script's one track and one
    // event after all four runs.
    tPROJECT* reread = nullptr;
    ASSERT_TRUE(NK_SUCCEEDED(Project_ReadFile(saved.c_str(), &reread, nullptr)));
    ASSERT_NE(nullptr, reread);
    ASSERT_EQ(1, reread->pTracks->nCount);
    EXPECT_EQ(1, Track_GetEventCount(*static_cast<tTRACK**>(NkList_GetItemAddress(reread->pTracks, 0))));
    Project_Destroy(reread, 1);

    // The files go first, since RemoveDirectoryW takes an empty folder only.
    for (const wchar_t* name : {L"\\built.tov", L"\\built.tov.bak", L"\\build.js", L"\\bad.js", L"\\notes.txt"})
        DeleteFileW((dir + name).c_str());
    RemoveDirectoryW(dir.c_str());
    shelltest::DeleteStoreRoot(kRoot);
}

} // namespace
