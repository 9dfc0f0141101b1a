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
