// The folders and programs the preference record names: unusable folders are replaced at every
// normalisation, the external programs' kinds are worked out from their paths or the registry, and
// what a replacement puts in a record is not written to the store.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "include/prefs.h"
#include "nkkernel.h"
#include "nkmetric.h"
#include "shell/app.h"
#include "shell/shell.h"
#include "shell_test_util.h"

namespace {

// Asks the shell for the current user's folder, creating it if it is missing, and makes it end in
// exactly one added backslash when it has none. The tests compare the result as a whole string and
// append subfolders to it directly, so the ending matters. The buffer starts zeroed, and an empty
// path is returned as it is, without a backslash.
std::wstring Special(int csidl)
{
    wchar_t path[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path);
    std::wstring s = path;
    if (!s.empty() && s.back() != L'\\')
        s += L'\\';
    return s;
}

// Ends the result in a backslash like Special, so that a subfolder name can be appended directly.
std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH] = {};
    NkGetModulePath(nullptr, path, MAX_PATH);
    std::wstring s = path;
    if (!s.empty() && s.back() != L'\\')
        s += L'\\';
    return s;
}

// A scratch folder under the system's temporary folder, emptied and removed at the end.
class ScratchFolder {
public:
    // GetTempPathW returns a path that ends in a backslash, so the name is joined without one.
    // path_ ends in a backslash too, which File and Count rely on. A folder left over from an
    // earlier run is simply used again.
    explicit ScratchFolder(const wchar_t* name)
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        path_ = std::wstring(temp) + name + L"\\";
        CreateDirectoryW(path_.c_str(), nullptr);
    }
    // RemoveDirectoryW removes nothing but an empty folder, so the files go first. A file not made
    // through File would keep the folder on disk.
    ~ScratchFolder()
    {
        for (const std::wstring& f : files_)
            DeleteFileW(f.c_str());
        RemoveDirectoryW(path_.c_str());
    }
    // Makes an empty file, truncating one of the same name, and closes it at once so that the code
    // under test can open it. The name is remembered for the destructor.
    std::wstring File(const wchar_t* name)
    {
        std::wstring f = path_ + name;
        HANDLE h = CreateFileW(f.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        files_.push_back(f);
        return f;
    }
    const std::wstring& Path() const { return path_; }
    // Counts plain files; skipping directories also leaves out the "." and ".." entries. A search
    // that cannot start counts as 0.
    int Count() const
    {
        WIN32_FIND_DATAW data;
        HANDLE h = FindFirstFileW((path_ + L"*").c_str(), &data);
        int n = 0;
        if (h == INVALID_HANDLE_VALUE)
            return 0;
        do
            n += !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
        while (FindNextFileW(h, &data));
        FindClose(h);
        return n;
    }

private:
    std::wstring path_;
    std::vector<std::wstring> files_;
};

// A class's server registered for the length of a test.
class RegisteredServer {
public:
    // Writes the value as the unnamed default of CLSID\classId\server, creating the keys on the
    // way. The destructor needs no more than the class key, which is kept in key_.
    RegisteredServer(const wchar_t* classId, const wchar_t* server, const std::wstring& value)
    {
        key_ = std::wstring(L"CLSID\\") + classId;
        HKEY key;
        if (RegCreateKeyExW(HKEY_CLASSES_ROOT, (key_ + L"\\" + server).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                            nullptr) == ERROR_SUCCESS) {
            // The size is in bytes and includes the terminating null: a value of 3 characters is
            // written as (3 + 1) * 2 = 8 bytes.
            RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
            RegCloseKey(key);
        }
    }
    // The tree goes first because RegDeleteKeyW refuses a key that still has subkeys. The whole
    // class key is removed, not just the server entry written above.
    ~RegisteredServer() { RegDeleteTreeW(HKEY_CLASSES_ROOT, key_.c_str()), RegDeleteKeyW(HKEY_CLASSES_ROOT, key_.c_str()); }

private:
    std::wstring key_;
};

// Normalisation must look up these same two class ids, or the tests that register a server would
// see no effect.
const wchar_t kFirstSoundEditorClass[] = L"{6F3C2A10-4B7E-4D21-9A53-1E0B7C9D2F40}";
const wchar_t kImageEditorClass[] = L"{2C8E5D31-7A19-4F06-B4E2-93D1A6C07B58}";

TEST(PrefsFolders, AFolderThatCannotBeWrittenIsReplaced)
{
    ScratchFolder scratch(L"TovinPrefsFolders");
    const std::wstring ours = Special(CSIDL_APPDATA) + L"Zarn\\Tovin\\5.0\\";
    const std::wstring documents = Special(CSIDL_PERSONAL);
    const std::wstring file = scratch.File(L"plain.txt");
    struct tFIELD {
        const char* name;
        // Lambdas without captures convert to plain function pointers; each returns the record's
        // own array, so the loop can both write and read the field through it.
        wchar_t* (*field)(tPREFS&);
        std::wstring replacement;
    } fields[] = {
        {"temporary files", [](tPREFS& p) { return p.tempFolder; }, ours},
        {"prerendered files", [](tPREFS& p) { return p.prerenderFolder; }, ours},
        {"record path", [](tPREFS& p) { return p.recordPath; }, documents},
        {"last render folder", [](tPREFS& p) { return p.lastRenderFolder; }, documents},
        {"publish folder", [](tPREFS& p) { return p.publishFolder; }, documents},
        {"script folder", [](tPREFS& p) { return p.scriptFolder; }, documents},
    };
    // In order: nothing at all, a missing folder, a relative path, a path that names an existing
    // file, and the root of a drive expected to be absent.
    const std::wstring unusable[] = {L"", L"C:\\no such folder\\deeper", L"relative\\takes", file, L"Q:\\"};
    for (const tFIELD& f : fields) {
        SCOPED_TRACE(f.name);
        for (const std::wstring& value : unusable) {
            SCOPED_TRACE(value);
            // A fresh copy of the defaults for each value keeps an earlier replacement from hiding
            // a failure.
            tPREFS p = g_DefaultPrefs;
            wcscpy(f.field(p), value.c_str());
            NormalizePreferences(&p);
            EXPECT_EQ(f.replacement, f.field(p));
        }
        tPREFS p = g_DefaultPrefs;
        wcscpy(f.field(p), scratch.Path().c_str());
        NormalizePreferences(&p);
        EXPECT_EQ(scratch.Path(), f.field(p)) << "a folder that can be written stays";
    }
    // The product's folders were made, and the tests left nothing behind in the folder they tried.
    EXPECT_TRUE(GetFileAttributesW(ours.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    // The one file is plain.txt, made above as an unusable value.
    EXPECT_EQ(1, scratch.Count());
}

TEST(PrefsFolders, WritableMeansAFileCanBeMadeThere)
{
    ScratchFolder scratch(L"TovinPrefsWritable");
    EXPECT_EQ(1, Folder_IsWritable(scratch.Path().c_str()));
    std::wstring bare = scratch.Path();
    bare.pop_back();
    EXPECT_EQ(1, Folder_IsWritable(bare.c_str())) << "the backslash is added";
    EXPECT_EQ(0, Folder_IsWritable(L""));
    EXPECT_EQ(0, Folder_IsWritable((scratch.Path() + L"missing").c_str()));
    // This call also creates the file that the count below expects, so the folder holds 1 file
    // rather than 0.
    EXPECT_EQ(0, Folder_IsWritable(scratch.File(L"a file").c_str()));
    EXPECT_EQ(1, scratch.Count()) << "the trial file is gone again";
}

TEST(PrefsFolders, TheScriptMenuFolderIsMadeOrFallsBackBesideTheProgram)
{
    const std::wstring beside = ProgramFolder() + L"Script Menu\\";
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // Two levels below the temporary folder, so the missing parent has to be made as well. There
    // is no closing backslash, and the expected value shows that none is added to an accepted
    // path.
    const std::wstring own = std::wstring(temp) + L"TovinScripts\\Menu";
    struct tCASE {
        std::wstring stored, expected;
    } cases[] = {
        {L"", beside},
        {L"C:\\", beside},            // three characters are not enough
        {L"scripts", beside},         // relative
        {own, own},                   // made when missing
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.stored);
        tPREFS p = g_DefaultPrefs;
        wcscpy(p.scriptMenuPath, c.stored.c_str());
        NormalizePreferences(&p);
        EXPECT_EQ(c.expected, p.scriptMenuPath);
        EXPECT_TRUE(GetFileAttributesW(p.scriptMenuPath) & FILE_ATTRIBUTE_DIRECTORY);
    }
    // The inner folder goes first, since the outer one can be removed only once it is empty.
    RemoveDirectoryW(own.c_str());
    RemoveDirectoryW((std::wstring(temp) + L"TovinScripts").c_str());
}

TEST(PrefsPrograms, TheSoundEditorsKindFollowsItsFileName)
{
    ScratchFolder scratch(L"TovinPrefsEditors");
    // Case does not matter, and the two results are separate: BRASK32.EXE has kind 1 like
    // BRASK.EXE, but its direct flag is 0. A name that matches neither family gives 0 for both.
    struct tCASE {
        const wchar_t* name;
        int32_t kind;
        uint32_t direct;
    } cases[] = {
        {L"brask60.exe", 1, 1}, {L"BRASK.EXE", 1, 1}, {L"Brask70.Exe", 1, 1},
        {L"BRASK32.EXE", 1, 0}, {L"BRASXP32.EXE", 2, 0}, {L"editor.exe", 0, 0},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.name);
        // The file has to exist, because a path that names no file sends normalisation to the
        // registry instead.
        const std::wstring path = scratch.File(c.name);
        tPREFS p = g_DefaultPrefs;
        wcscpy(p.soundEditor, path.c_str());
        NormalizePreferences(&p);
        EXPECT_EQ(c.kind, p.soundEditorKind);
        EXPECT_EQ(c.direct, p.soundEditorCanDirect);
        EXPECT_EQ(0, _wcsicmp(path.c_str(), p.soundEditor));
    }
    tPREFS p = g_DefaultPrefs;
    NormalizePreferences(&p);
    EXPECT_EQ(0, p.soundEditorKind) << "none configured, none registered";
    EXPECT_STREQ(L"", p.soundEditor);
}

TEST(PrefsPrograms, ARegisteredSoundEditorIsFoundWhenThePathNamesNoFile)
{
    ScratchFolder scratch(L"TovinPrefsRegistered");
    const std::wstring editor = scratch.File(L"BRASK70.EXE");
    {
        // The value is a command line, so the path must be taken out of its quotes and the
        // argument dropped. The inner block unregisters this server before the second one is
        // registered under the same key.
        RegisteredServer server(kFirstSoundEditorClass, L"LocalServer32", L"\"" + editor + L"\" /automation");
        tPREFS p = g_DefaultPrefs;
        // The stored name alone would give kind 1 with a direct flag of 0, so the 1 expected below
        // can come only from the registered BRASK70.EXE.
        wcscpy(p.soundEditor, L"C:\\gone\\BRASK32.EXE");
        NormalizePreferences(&p);
        EXPECT_EQ(0, _wcsicmp(editor.c_str(), p.soundEditor));
        EXPECT_EQ(1, p.soundEditorKind);
        EXPECT_EQ(1u, p.soundEditorCanDirect);
    }
    // A registered editor whose file is gone leaves no path behind.
    RegisteredServer server(kFirstSoundEditorClass, L"LocalServer32", scratch.Path() + L"BRASK60.EXE");
    tPREFS p = g_DefaultPrefs;
    wcscpy(p.soundEditor, L"C:\\gone\\BRASK32.EXE");
    NormalizePreferences(&p);
    EXPECT_STREQ(L"", p.soundEditor);
    EXPECT_EQ(0, p.soundEditorKind);
}

TEST(PrefsPrograms, TheImageEditorIsItsOwnProgramOrAnyOther)
{
    ScratchFolder scratch(L"TovinPrefsImage");
    // One record is carried through the whole test, so each step starts from what the previous
    // normalisation left in it.
    tPREFS p = g_DefaultPrefs;
    wcscpy(p.imageEditor, scratch.File(L"PLAR.EXE").c_str());
    NormalizePreferences(&p);
    EXPECT_EQ(1, p.imageEditorKind);
    wcscpy(p.imageEditor, scratch.File(L"paint.exe").c_str());
    NormalizePreferences(&p);
    EXPECT_EQ(2, p.imageEditorKind);
    wcscpy(p.imageEditor, L"C:\\gone\\paint.exe");
    NormalizePreferences(&p);
    EXPECT_EQ(2, p.imageEditorKind);
    EXPECT_STREQ(L"C:\\gone\\paint.exe", p.imageEditor) << "nothing registered: the path stays";

    // The registered server stands beside the program.
    ScratchFolder installed(L"TovinPrefsImageInstalled");
    // The registered value is the library, not the program: normalisation looks for plar.exe in
    // the library's folder. Until that file exists, the record keeps kind 2.
    const std::wstring server = installed.File(L"plarmain.dll");
    RegisteredServer registered(kImageEditorClass, L"InprocServer32", server);
    NormalizePreferences(&p);
    EXPECT_EQ(2, p.imageEditorKind) << "no program beside the server";
    const std::wstring program = installed.File(L"plar.exe");
    NormalizePreferences(&p);
    EXPECT_EQ(1, p.imageEditorKind);
    EXPECT_EQ(0, _wcsicmp(program.c_str(), p.imageEditor));
}

class PrefsPathsStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        shelltest::DeleteStoreRoot(kRoot);
        ASSERT_EQ(0, NkMetric_Open(&store_, kRoot, NK_PRODUCT_VERSION, nullptr));
        // LoadPreferences and SavePreferences take no store argument; they work on this global
        // handle, so it must be set before a test calls them.
        g_hPrefStore = store_;
        g_AppFlags = 0;
        NkSetMetric(store_, 10000, PREFS_VERSION);
    }
    void TearDown() override
    {
        // Cleared before the close, so that the global never refers to a closed store.
        g_hPrefStore = nullptr;
        NkMetric_Close(store_);
        shelltest::DeleteStoreRoot(kRoot);
    }
    // NkDoesMetricExist returns 0 when the value is there, hence the comparison. A value stored as
    // another kind than text does not count.
    bool Stored(int32_t metric) { return NkDoesMetricExist(store_, metric, NKMETRIC_TEXT) == 0; }

    static constexpr const wchar_t* kRoot = L"TovinTestPrefPaths";
    HNKMETRIC store_ = nullptr;
};

// What a replacement fills in comes back by itself at the next start: only a folder the user chose is
// written, and a stored folder that has gone away is replaced at the next start.
TEST_F(PrefsPathsStore, OnlyFoldersTheUserChoseAreWritten)
{
    ScratchFolder scratch(L"TovinPrefsChosen");
    tPREFS p;
    LoadPreferences(&p);
    // The store holds no folders yet, so these two were filled in while loading.
    EXPECT_NE(L'\0', p.tempFolder[0]);
    EXPECT_NE(L'\0', p.recordPath[0]);
    wcscpy(p.lastRenderFolder, scratch.Path().c_str());
    SavePreferences(&p);
    for (int32_t metric : {10061, 10390, 10195, 10356, 10695, 10791})
        EXPECT_FALSE(Stored(metric)) << metric;
    // Metric 10253 is lastRenderFolder, the one field the test set itself.
    EXPECT_TRUE(Stored(10253));

    tPREFS again;
    LoadPreferences(&again);
    EXPECT_STREQ(scratch.Path().c_str(), again.lastRenderFolder);
    EXPECT_STREQ(p.tempFolder, again.tempFolder);
    // Written straight to the store to stand for a chosen folder that has since gone; the next
    // load must give the documents folder instead.
    NkSetMetricString(store_, 10253, L"C:\\no such folder");
    LoadPreferences(&again);
    EXPECT_EQ(Special(CSIDL_PERSONAL), again.lastRenderFolder);
}

} // namespace
