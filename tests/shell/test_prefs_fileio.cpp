// The file-format switches of the record are kept by the file-I/O manager: read from it at start-up,
// written back to it, and there again at the next start.
#include <gtest/gtest.h>

#include <windows.h>

#include "include/prefs.h"
#include "nkfileio.h"
#include "shell/app.h"

namespace {

const wchar_t kKey[] = L"Software\\TovinTestFileIO\\5.0\\File IO";

INkFileIOManager* NewManager(const wchar_t* key)
{
    void* m = nullptr;
    EXPECT_EQ(S_OK, NkFileIO_CreateFileIOManagerKeyedEx2(&m, key, 0, 0));
    return static_cast<INkFileIOManager*>(m);
}

int32_t Setting(INkFileIOManager* manager, int32_t number, int32_t fallback)
{
    INkFileIOSettings* settings = nullptr;
    EXPECT_EQ(S_OK, manager->QueryInterface(IID_INkFileIOSettings, reinterpret_cast<void**>(&settings)));
    int32_t value = fallback;
    settings->GetSetting(number, fallback, &value);
    settings->Release();
    return value;
}

class PrefsFileIO : public ::testing::Test {
protected:
    void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\TovinTestFileIO"); }
    void TearDown() override
    {
        if (g_FileIOManager)
            g_FileIOManager->Release();
        g_FileIOManager = nullptr;
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\TovinTestFileIO");
        RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\TovinTestFileIO");
    }
    // Ends the manager as shutdown does and makes the next run's.
    void Restart()
    {
        g_FileIOManager->Release();
        g_FileIOManager = NewManager(kKey);
    }
};

TEST_F(PrefsFileIO, UnsetSwitchesReadAsTheirDefaults)
{
    g_FileIOManager = NewManager(kKey);
    tPREFS p = g_DefaultPrefs;
    // Whatever the record held, an unset switch reads as the manager's default.
    p.ignoreThirdPartyDv = 0;
    p.renderWave64 = 1;
    p.fileIoReset = 1;
    Prefs_PullFileIOSettings(&p);
    EXPECT_EQ(0u, p.renderWave64);
    EXPECT_EQ(1u, p.ignoreThirdPartyDv);
    EXPECT_EQ(1u, p.useWMF9ReaderInPreferenceToWMF8);
    EXPECT_EQ(1u, p.ignoreFactChunkInCompressedWav);
    EXPECT_EQ(1u, p.allowPulldownRemoval);
    EXPECT_EQ(0u, p.fileIoReset);
    // The pull wrote them all back.
    EXPECT_EQ(1, Setting(g_FileIOManager, 10003, -1));
    EXPECT_EQ(0, Setting(g_FileIOManager, 10002, -1));
    EXPECT_EQ(0, Setting(g_FileIOManager, 10005, -1));
}

TEST_F(PrefsFileIO, SwitchesSurviveARestart)
{
    g_FileIOManager = NewManager(kKey);
    tPREFS p = g_DefaultPrefs;
    Prefs_PullFileIOSettings(&p);
    p.renderWave64 = 1;
    p.ignoreThirdPartyDv = 0;
    p.allowPulldownRemoval = 0;
    p.writeEncodeLogToTextFile = 1;
    p.fileIoReset = 1;
    EXPECT_EQ(0, Prefs_PushFileIOSettings(&p));
    EXPECT_EQ(0, Setting(g_FileIOManager, 10005, -1)) << "the reset switch is always written as 0";
    Restart();

    tPREFS next = g_DefaultPrefs;
    Prefs_PullFileIOSettings(&next);
    EXPECT_EQ(1u, next.renderWave64);
    EXPECT_EQ(0u, next.ignoreThirdPartyDv);
    EXPECT_EQ(0u, next.allowPulldownRemoval);
    EXPECT_EQ(1u, next.writeEncodeLogToTextFile);
    EXPECT_EQ(0u, next.strictAvi2);
    EXPECT_EQ(0u, next.fileIoReset);
}

// Start-up reads the switches from a manager of its own beside the record's load, and takes them once
// the record is loaded: what the stored switches say wins over what the record was loaded with.
TEST_F(PrefsFileIO, SwitchesReadBeforeTheRecordIsLoadedAreTakenAsAPull)
{
    g_FileIOManager = NewManager(kKey);
    tPREFS p = g_DefaultPrefs;
    Prefs_PullFileIOSettings(&p);
    p.renderWave64 = 1;
    p.allowPulldownRemoval = 0;
    EXPECT_EQ(0, Prefs_PushFileIOSettings(&p));
    g_FileIOManager->Release();
    g_FileIOManager = nullptr;

    INkFileIOManager* made = NewManager(kKey);
    tFILEIOSWITCHES switches;
    Prefs_ReadFileIOSwitches(made, &switches);
    EXPECT_TRUE(switches.reached);
    tPREFS loaded = g_DefaultPrefs;
    loaded.renderWave64 = 0;
    loaded.fileIoReset = 1;
    g_FileIOManager = made;
    Prefs_TakeFileIOSwitches(&loaded, &switches);
    EXPECT_EQ(1u, loaded.renderWave64);
    EXPECT_EQ(0u, loaded.allowPulldownRemoval);
    EXPECT_EQ(1u, loaded.ignoreThirdPartyDv);
    EXPECT_EQ(0u, loaded.fileIoReset);
    EXPECT_EQ(1, Setting(g_FileIOManager, 10002, -1));

    // No manager reached: the record's own switches go to whatever manager there is.
    Prefs_ReadFileIOSwitches(nullptr, &switches);
    EXPECT_FALSE(switches.reached);
    loaded.strictAvi2 = 1;
    Prefs_TakeFileIOSwitches(&loaded, &switches);
    EXPECT_EQ(1, Setting(g_FileIOManager, 10004, -1));
}

// Arms a notice of the next value written under the key.
HANDLE WatchWrites(HKEY key)
{
    HANDLE written = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(ERROR_SUCCESS, RegNotifyChangeKeyValue(key, FALSE, REG_NOTIFY_CHANGE_LAST_SET, written, TRUE));
    return written;
}

TEST_F(PrefsFileIO, ALaterStartWritesBackOnlyWhatTheManagerDoesNotKeep)
{
    g_FileIOManager = NewManager(kKey);
    tPREFS p = g_DefaultPrefs;
    Prefs_PullFileIOSettings(&p);
    p.renderWave64 = 1;
    EXPECT_EQ(0, Prefs_PushFileIOSettings(&p));
    Restart();
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_NOTIFY | KEY_SET_VALUE, &key));

    // Every switch is kept as it would be written: nothing is written.
    HANDLE written = WatchWrites(key);
    tPREFS next = g_DefaultPrefs;
    Prefs_PullFileIOSettings(&next);
    EXPECT_EQ(1u, next.renderWave64);
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(written, 300));
    CloseHandle(written);

    // A switch the store lost, and a reset switch stored as 1, are written again.
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteValueW(key, L"10003"));
    DWORD one = 1;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"10005", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4));
    Restart();
    written = WatchWrites(key);
    tPREFS third = g_DefaultPrefs;
    third.ignoreThirdPartyDv = 0;
    Prefs_PullFileIOSettings(&third);
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(written, 5000));
    CloseHandle(written);
    EXPECT_EQ(1u, third.ignoreThirdPartyDv);
    EXPECT_EQ(1u, third.renderWave64);
    Restart();
    EXPECT_EQ(1, Setting(g_FileIOManager, 10003, -1));
    EXPECT_EQ(0, Setting(g_FileIOManager, 10005, -1));
    EXPECT_EQ(1, Setting(g_FileIOManager, 10002, -1));
    RegCloseKey(key);
}

TEST_F(PrefsFileIO, WithoutAManagerTheRecordKeepsItsValues)
{
    tPREFS p = g_DefaultPrefs;
    p.renderWave64 = 1;
    Prefs_PullFileIOSettings(&p);
    EXPECT_EQ(1u, p.renderWave64);
    EXPECT_NE(0, Prefs_PushFileIOSettings(&p));

    // A manager without a key keeps its switches only while it lives.
    g_FileIOManager = NewManager(nullptr);
    EXPECT_EQ(0, Prefs_PushFileIOSettings(&p));
    EXPECT_EQ(1, Setting(g_FileIOManager, 10002, 0));
    g_FileIOManager->Release();
    g_FileIOManager = NewManager(nullptr);
    EXPECT_EQ(0, Setting(g_FileIOManager, 10002, 0));
}

} // namespace
