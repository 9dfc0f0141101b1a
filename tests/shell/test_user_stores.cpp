// A test program's stores are its own (tests/test_stores.cpp): what it, the common dialogs it shows
// and the program it starts keep for the user lands in its own key and folders, never in the
// prefix user's registry, Temp or Documents.
#include <windows.h>
#include <commdlg.h>
#include <sddl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>

#include "shell_test_util.h"
#include "test_stores.h"

namespace {

// The user's real key (not the one that stands for HKEY_CURRENT_USER in this program).
std::wstring RealUserPath(const std::wstring& path)
{
    HANDLE token = nullptr;
    std::wstring sid;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        BYTE buffer[256];
        DWORD size = 0;
        wchar_t* text = nullptr;
        // User.Sid points into buffer, so the SID is turned into text while buffer is still in
        // scope. 256 bytes leave room for TOKEN_USER and the longest SID, which takes 68.
        if (GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &size) &&
            ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) {
            // The text was allocated by the conversion call and has to go back through LocalFree,
            // so it is copied first.
            sid = text;
            LocalFree(text);
        }
        CloseHandle(token);
    }
    // HKEY_USERS names a loaded user hive by its SID, so the result has the form
    // S-1-5-...\Software\X and must be opened below HKEY_USERS, not HKEY_CURRENT_USER.
    return sid + L"\\" + path;
}

bool RealUserKeyExists(const std::wstring& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_USERS, RealUserPath(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

bool UnderFolder(const std::wstring& path, const std::wstring& folder)
{
    // The size test comes before the index, so path[folder.size()] is a real character. That
    // character must be a separator: for folder C:\a, the path C:\a\b passes, while C:\ab and C:\a
    // itself do not. The folder has to be given without a trailing separator.
    return !folder.empty() && path.size() > folder.size() && _wcsnicmp(path.c_str(), folder.c_str(), folder.size()) == 0 &&
           (path[folder.size()] == L'\\' || path[folder.size()] == L'/');
}

// Whether a value of the key (under HKEY_USERS when real, else under HKEY_CURRENT_USER) holds text.
bool AnyValueHolds(HKEY root, const std::wstring& path, const std::wstring& text)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    bool found = false;
    for (DWORD i = 0; !found; ++i) {
        wchar_t name[64];
        // Both lengths are read and overwritten by RegEnumValueW, so they are set anew on each
        // pass: nameLen counts characters, bytes counts bytes.
        DWORD nameLen = 64, type = 0;
        BYTE data[2048] = {};
        // Holding back one wchar_t of the zeroed buffer guarantees a terminator, so wcslen below
        // stops inside data even when the value is not terminated.
        DWORD bytes = sizeof(data) - sizeof(wchar_t);
        if (RegEnumValueW(key, i, name, &nameLen, nullptr, &type, data, &bytes) != ERROR_SUCCESS)
            break;
        // The recent-folder records hold the program's name and the folder as strings one after the other.
        const auto* chars = reinterpret_cast<const wchar_t*>(data);
        // Steps from string to string. For app.exe followed by C:\x the value has 26 bytes, or 13
        // characters: at goes from 0 to 8, where the folder is compared, then to 13, which ends
        // the loop. The match is on a whole string, ignoring case.
        for (DWORD at = 0; at < bytes / sizeof(wchar_t) && !found; at += static_cast<DWORD>(wcslen(chars + at)) + 1)
            found = _wcsicmp(chars + at, text.c_str()) == 0;
    }
    RegCloseKey(key);
    return found;
}

TEST(UserStores, RegistryIsTheProgramsOwn)
{
    ASSERT_FALSE(TestStores_UserKey().empty());
    HKEY key = nullptr;
    // Created through HKEY_CURRENT_USER but looked up through HKEY_USERS, so the checks show where
    // the key really landed.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\TovinStoresProbe", 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegCloseKey(key);
    EXPECT_TRUE(RealUserKeyExists(TestStores_UserKey() + L"\\Software\\TovinStoresProbe"));
    EXPECT_FALSE(RealUserKeyExists(L"Software\\TovinStoresProbe"));
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\TovinStoresProbe");
}

TEST(UserStores, FoldersAreTheProgramsOwn)
{
    const std::wstring own = TestStores_Folder();
    ASSERT_FALSE(own.empty());
    wchar_t temp[MAX_PATH];
    ASSERT_NE(0u, GetTempPathW(MAX_PATH, temp));
    EXPECT_TRUE(UnderFolder(temp, own)) << temp;
    const struct {
        int csidl;
        const char* name;
    } folders[] = {
        {CSIDL_PERSONAL, "Documents"},   {CSIDL_MYMUSIC, "Music"},           {CSIDL_MYPICTURES, "Pictures"},
        {CSIDL_MYVIDEO, "Videos"},       {CSIDL_DESKTOPDIRECTORY, "Desktop"}, {CSIDL_APPDATA, "AppData"},
        {CSIDL_LOCAL_APPDATA, "Local AppData"},
    };
    for (const auto& f : folders) {
        wchar_t path[MAX_PATH] = {};
        // CSIDL_FLAG_CREATE makes a folder that does not exist yet, so the call does not fail
        // merely because the store is new.
        ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, f.csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path)))
            << f.name;
        EXPECT_TRUE(UnderFolder(path, own)) << f.name << ": " << testing::PrintToString(std::wstring(path));
    }
}

// Presses the dialog's Open button once it is up; a dialog still up after 20 s is cancelled.
UINT_PTR CALLBACK PressOpen(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == CDN_INITDONE) {
        const HWND dialog = GetParent(dlg);
        // For an Explorer-style hook dlg is a child of the real dialog, hence GetParent. The click
        // is posted, so it is handled after this notification returns.
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
        SetTimer(dlg, 1, 20000, nullptr);
    } else if (msg == WM_TIMER && wParam == 1) {
        // Cancelling makes GetOpenFileNameW return FALSE, so the test fails instead of hanging.
        PostMessageW(GetParent(dlg), WM_COMMAND, IDCANCEL, 0);
    }
    return 0;
}

TEST(UserStores, OpenDialogKeepsItsRecentFolderInTheProgramsKey)
{
    wchar_t temp[MAX_PATH];
    ASSERT_NE(0u, GetTempPathW(MAX_PATH, temp));
    // GetTempPathW ends its path with a backslash, so none is added here.
    const std::wstring folder = std::wstring(temp) + L"opened here";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring file = folder + L"\\picked.txt";
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    CloseHandle(h);

    wchar_t name[MAX_PATH];
    // The dialog takes its initial file from this buffer, so pressing Open is enough to accept it.
    // OFN_FILEMUSTEXIST is why the file was created first.
    wcscpy(name, file.c_str());
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof(ofn);
    ofn.lpstrFilter = L"Text\0*.txt\0";
    ofn.lpstrFile = name;
    ofn.nMaxFile = MAX_PATH;
    ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    ofn.lpfnHook = PressOpen;
    ASSERT_TRUE(GetOpenFileNameW(&ofn)) << CommDlgExtendedError();

    const wchar_t kLastVisited[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ComDlg32\\LastVisitedMRU";
    EXPECT_TRUE(AnyValueHolds(HKEY_CURRENT_USER, kLastVisited, folder));
    EXPECT_FALSE(AnyValueHolds(HKEY_USERS, RealUserPath(kLastVisited), folder));
    DeleteFileW(file.c_str());
    RemoveDirectoryW(folder.c_str());
}

TEST(UserStores, ProgramATestStartsUsesTheTestsKey)
{
    wchar_t root[64];
    // The process id keeps the key names of test programs running side by side apart.
    swprintf(root, 64, L"TovinStoresChild%lu", GetCurrentProcessId());
    shelltest::CChild child;
    ASSERT_TRUE(child.Start(L"/NOWINDOW /EXIT", {{L"TOVIN_TEST_STOREROOT", root}}));
    // The child must have ended before its keys are checked and deleted.
    ASSERT_EQ(0, child.Wait(60000));
    EXPECT_TRUE(RealUserKeyExists(TestStores_UserKey() + L"\\Software\\" + root));
    EXPECT_FALSE(RealUserKeyExists(std::wstring(L"Software\\") + root));
    shelltest::DeleteStoreRoot(root);
}

} // namespace
