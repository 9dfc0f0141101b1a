// Every test program keeps what it stores in stores of its own: HKEY_CURRENT_USER is a key of the
// program's (so the program's settings, the common dialogs' recent folders and anything else kept
// for the user), and Temp, Documents, Music and the application data folders are folders of its
// own. Both go when the program ends, or, when it crashed, when the next test program starts. So
// a test never sees or changes what the user or another test program running at the same time has
// stored. The programs a test starts use the same stores: TOVIN_TEST_USERKEY names the key to
// them and the program's environment names the folders.
#include "test_stores.h"

#include <windows.h>
#include <sddl.h>

#include <stdlib.h>

#include <vector>

namespace {

const wchar_t kStoresKey[] = L"Software\\Tovin Test Stores";
const wchar_t kUserKeyVariable[] = L"TOVIN_TEST_USERKEY";
const wchar_t kFolderVariable[] = L"TOVIN_TEST_USERFOLDER";
const wchar_t kShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// The user's folders as the shell finds them (under "User Shell Folders"), each a folder of ours.
const struct {
    const wchar_t* value;
    const wchar_t* folder;
} kUserFolders[] = {
    {L"Desktop", L"Desktop"},
    {L"Personal", L"Documents"},
    {L"My Music", L"Music"},
    {L"My Pictures", L"Pictures"},
    {L"My Video", L"Videos"},
    {L"My Videos", L"Videos"},  // the name this platform reads
    {L"AppData", L"AppData\\Roaming"},
    {L"Local AppData", L"AppData\\Local"},
    {L"Templates", L"AppData\\Roaming\\Templates"},
    {L"Favorites", L"Favorites"},
    {L"Recent", L"AppData\\Roaming\\Recent"},
};

std::wstring ReadVariable(const wchar_t* name)
{
    wchar_t value[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(name, value, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::wstring(value, n) : std::wstring();
}

// Both the process's environment and the C runtime's copy of it.
void SetVariable(const wchar_t* name, const std::wstring& value)
{
    SetEnvironmentVariableW(name, value.c_str());
    _wputenv_s(name, value.c_str());
}

void DeleteFolderTree(const std::wstring& path)
{
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &fd);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (!wcscmp(fd.cFileName, L".") || !wcscmp(fd.cFileName, L".."))
                continue;
            const std::wstring item = path + L"\\" + fd.cFileName;
            if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                DeleteFolderTree(item);
            } else {
                if (fd.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
                    SetFileAttributesW(item.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(item.c_str());
            }
        } while (FindNextFileW(find, &fd));
        FindClose(find);
    }
    RemoveDirectoryW(path.c_str());
}

// A program's lock file lives as long as the program: it is opened for no one else and goes when
// its last handle closes, also when the program is killed.
bool OwnerAlive(const std::wstring& base, const std::wstring& id)
{
    return GetFileAttributesW((base + L"\\" + id + L".lock").c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The stores of programs that ended without removing them (they crashed, or were killed).
void SweepDeadStores(const std::wstring& base, HKEY stores)
{
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW((base + L"\\*").c_str(), &fd);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring id = fd.cFileName;
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || id == L"." || id == L"..")
                continue;
            if (!OwnerAlive(base, id))
                DeleteFolderTree(base + L"\\" + id);
        } while (FindNextFileW(find, &fd));
        FindClose(find);
    }
    std::vector<std::wstring> dead;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD len = 256;
        if (RegEnumKeyExW(stores, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        if (!OwnerAlive(base, name))
            dead.emplace_back(name, len);
    }
    for (const std::wstring& id : dead)
        RegDeleteTreeW(stores, id.c_str()), RegDeleteKeyW(stores, id.c_str());
}

class CTestStores {
public:
    CTestStores()
    {
        const std::wstring inherited = ReadVariable(kUserKeyVariable);
        if (!inherited.empty()) {
            // Started by a test program: its stores are ours too, and it removes them.
            HKEY key = nullptr;
            if (RegOpenKeyExW(HKEY_CURRENT_USER, inherited.c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
                RegOverridePredefKey(HKEY_CURRENT_USER, key);
                RegCloseKey(key);
            }
            m_key = inherited;
            m_folder = ReadVariable(kFolderVariable);
            return;
        }
        wchar_t temp[MAX_PATH];
        const DWORD n = GetTempPathW(MAX_PATH, temp);
        if (n == 0 || n >= MAX_PATH)
            return;
        m_base = std::wstring(temp) + L"tovin_test_stores";
        CreateDirectoryW(m_base.c_str(), nullptr);
        if (RegCreateKeyExW(HKEY_CURRENT_USER, kStoresKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_stores,
                            nullptr) != ERROR_SUCCESS) {
            m_stores = nullptr;
            return;
        }
        SweepDeadStores(m_base, m_stores);

        // The lock first, then the folder and the key: a program that finds either without the lock
        // knows its owner is gone.
        std::wstring id;
        for (unsigned serial = 0; serial < 1000; ++serial) {
            wchar_t name[64];
            swprintf(name, 64, L"%lx-%llx-%x", GetCurrentProcessId(), GetTickCount64(), serial);
            m_lock = CreateFileW((m_base + L"\\" + name + L".lock").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
            if (m_lock != INVALID_HANDLE_VALUE) {
                id = name;
                break;
            }
        }
        if (id.empty())
            return;
        m_id = id;
        m_folder = m_base + L"\\" + id;
        CreateDirectoryW(m_folder.c_str(), nullptr);
        CreateDirectoryW((m_folder + L"\\Temp").c_str(), nullptr);
        CreateDirectoryW((m_folder + L"\\AppData").c_str(), nullptr);
        for (const auto& f : kUserFolders)
            CreateDirectoryW((m_folder + L"\\" + f.folder).c_str(), nullptr);

        HKEY root = nullptr;
        if (RegCreateKeyExW(m_stores, id.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root, nullptr) != ERROR_SUCCESS)
            return;
        HKEY shell = nullptr;
        if (RegCreateKeyExW(root, kShellFolders, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &shell, nullptr) == ERROR_SUCCESS) {
            for (const auto& f : kUserFolders) {
                const std::wstring path = m_folder + L"\\" + f.folder;
                RegSetValueExW(shell, f.value, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                               static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
            }
            RegCloseKey(shell);
        }
        RegOverridePredefKey(HKEY_CURRENT_USER, root);
        RegCloseKey(root);

        m_key = std::wstring(kStoresKey) + L"\\" + id;
        SetVariable(kUserKeyVariable, m_key);
        SetVariable(kFolderVariable, m_folder);
        SetVariable(L"TEMP", m_folder + L"\\Temp");
        SetVariable(L"TMP", m_folder + L"\\Temp");
    }

    ~CTestStores()
    {
        if (m_id.empty())
            return;
        // HKEY_CURRENT_USER stays on our key: a thread still running writes nowhere once it is gone.
        RegDeleteTreeW(m_stores, m_id.c_str());
        RegDeleteKeyW(m_stores, m_id.c_str());
        RegCloseKey(m_stores);
        DeleteFolderTree(m_folder);
        CloseHandle(m_lock);
    }

    const std::wstring& Key() const { return m_key; }
    const std::wstring& Folder() const { return m_folder; }

private:
    std::wstring m_base, m_id, m_key, m_folder;
    HKEY m_stores = nullptr;
    HANDLE m_lock = INVALID_HANDLE_VALUE;
};

// Before anything else of the program is made, and so gone after everything else.
__attribute__((init_priority(101))) CTestStores g_TestStores;

} // namespace

const std::wstring& TestStores_UserKey()
{
    return g_TestStores.Key();
}

const std::wstring& TestStores_Folder()
{
    return g_TestStores.Folder();
}

HKEY TestStores_CreateSystemUserKey(const wchar_t* subkey)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return nullptr;
    BYTE buffer[256];
    DWORD size = 0;
    std::wstring path;
    if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size)) {
        wchar_t* sid = nullptr;
        if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid)) {
            path = std::wstring(sid) + L"\\" + subkey;
            LocalFree(sid);
        }
    }
    CloseHandle(token);
    HKEY key = nullptr;
    if (path.empty() ||
        RegCreateKeyExW(HKEY_USERS, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return nullptr;
    return key;
}
