// The preference record against a store of its own: defaults, round trip, only changed values written,
// foreign values read as defaults, reset and the running flag.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <set>
#include <string>

#include "include/prefs.h"
#include "nkkernel.h"
#include "nkmetric.h"
#include "shell/app.h"
#include "shell/shell.h"
#include "shell_test_util.h"

namespace {

// A root of its own keeps the tests away from any other store, since SetUp and TearDown delete
// everything beneath this name.
const wchar_t kRoot[] = L"TovinTestPrefs";

// Gives a test an empty store, installs it as the global one that LoadPreferences and
// SavePreferences work on, and removes it afterwards. A typical test seeds raw metrics or saves
// m_record, then calls Reload to see what the next start would make of the store.
class PrefsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Deleting before opening as well as in TearDown means values left behind by a run that
        // was cut short cannot leak into this test.
        shelltest::DeleteStoreRoot(kRoot);
        // A fatal failure here makes the test framework skip the test body, so no test runs
        // without an open store.
        ASSERT_EQ(0, NkMetric_Open(&m_store, kRoot, NK_PRODUCT_VERSION, nullptr));
        // Load and save take no store handle. They find the store through this global, so it has
        // to be set before the first Reload.
        g_hPrefStore = m_store;
        // With no flags set the run counts as interactive. APPF_NOWINDOW would keep a load from
        // writing its running flag, which several tests rely on.
        g_AppFlags = 0;
    }
    // A store written by this layout version (another version resets everything).
    void SeedVersion() { NkSetMetric(m_store, 10000, PREFS_VERSION); }
    void TearDown() override
    {
        // The global is cleared before the handle is closed, so it does not go on naming a closed
        // store.
        g_hPrefStore = nullptr;
        NkMetric_Close(m_store);
        shelltest::DeleteStoreRoot(kRoot);
        g_AppFlags = 0;
    }
    // Value names carry their kind: a number is stored under the bare metric such as 10005, a text
    // as 10605.txt and a block as 10672.bin. Returning a set makes comparisons independent of the
    // order in which the store lists them.
    std::set<std::wstring> Names() const
    {
        auto names = shelltest::StoreValueNames(kRoot);
        return std::set<std::wstring>(names.begin(), names.end());
    }
    // A record loaded from the store as at the next start.
    tPREFS* Reload()
    {
        // Starting from a fresh record keeps a field that the load did not fill from showing what
        // an earlier load left there.
        m_loaded = tPREFS();
        LoadPreferences(&m_loaded);
        return &m_loaded;
    }

    HNKMETRIC m_store = nullptr;
    // Reload returns a pointer to this member, so the next Reload changes what an earlier pointer
    // shows. The record to be saved therefore lives apart in m_record, as a copy.
    tPREFS m_loaded;
    tPREFS m_record;
};

// An empty store holds no version either. The load fills the record from the defaults and marks
// the run as started, but stores none of the defaults it used.
TEST_F(PrefsTest, EmptyStoreGivesDefaultsAndWritesOnlyTheRunningFlag)
{
    tPREFS* p = Reload();
    EXPECT_EQ(PREFS_VERSION, p->version);
    EXPECT_EQ(PREFS_SIZE, p->cbSize);
    EXPECT_EQ(6u, p->maxRecentFiles);
    EXPECT_DOUBLE_EQ(120.0, p->defaultTempo);
    // The NTSC rate as an exact fraction, about 29.97; a rounded literal would not compare equal
    // as a double.
    EXPECT_DOUBLE_EQ(30000.0 / 1001.0, p->defaultFrameRate);
    EXPECT_STREQ(L"Video Plug-Ins", p->videoPluginPath);
    EXPECT_EQ(0x00ff7f7fu, p->envelopeColors[0]);
    EXPECT_EQ(0x00a87359u, p->trackColors[0]);
    EXPECT_EQ(0, memcmp(p->envelopeColors, g_DefaultPrefs.envelopeColors, sizeof(p->envelopeColors)));
    // Not even the version row, 10000, is there yet: it first appears with a save. The running
    // flag has to be stored at load time so that the next start can tell whether this run got as
    // far as saving.
    EXPECT_EQ(std::set<std::wstring>({L"10005"}), Names());
    EXPECT_EQ(1, NkGetMetric(m_store, 10005));
}

// One field of each storage kind makes the trip: unsigned and 64-bit numbers, double, float, text,
// a colour inside an array and one member of a colour structure.
TEST_F(PrefsTest, ValuesWrittenAreReadBackAtTheNextStart)
{
    // The save takes a whole record, so the test changes a few fields of a loaded one instead of
    // filling a record by hand.
    m_record = *Reload();
    m_record.maxRecentFiles = 3;
    m_record.defaultTempo = 140.5;
    // Needs more than 32 bits and a sign, so narrowing to 32 bits or losing the sign anywhere on
    // the way would show.
    m_record.defaultRulerOffset = -1234567890123LL;
    wcscpy(m_record.lastProject, L"C:\\Projects\\song.tov");
    m_record.trackColors[7] = 0x123456;
    m_record.defaultTrackVolume = 0.5f;
    m_record.fadeTopColor.green = 0.25f;
    // Lengths count 10,000,000 to the second, so this is 15 ms, well inside the 0 to 2 s that
    // normalising allows.
    m_record.audioQuickFadeLength = 150000;
    // A folder that can be written keeps its place.
    wchar_t takes[MAX_PATH];
    // GetTempPathW ends its result with a backslash, so the folder name can be appended directly.
    GetTempPathW(MAX_PATH, takes);
    wcscat(takes, L"TovinTakes");
    // The result is ignored because a folder left by an earlier run serves just as well.
    CreateDirectoryW(takes, nullptr);
    wcscpy(m_record.recordPath, takes);
    wcscpy(m_record.summaryComments, L"notes");
    SavePreferences(&m_record);

    tPREFS* p = Reload();
    EXPECT_EQ(3u, p->maxRecentFiles);
    EXPECT_DOUBLE_EQ(140.5, p->defaultTempo);
    EXPECT_EQ(-1234567890123LL, p->defaultRulerOffset);
    EXPECT_STREQ(L"C:\\Projects\\song.tov", p->lastProject);
    EXPECT_EQ(0x123456u, p->trackColors[7]);
    EXPECT_FLOAT_EQ(0.5f, p->defaultTrackVolume);
    EXPECT_FLOAT_EQ(0.25f, p->fadeTopColor.green);
    // Only green was changed. Red still at 1.0 shows that its neighbours in the same colour come
    // back with it.
    EXPECT_FLOAT_EQ(1.0f, p->fadeTopColor.red);
    EXPECT_EQ(150000, p->audioQuickFadeLength);
    EXPECT_STREQ(takes, p->recordPath);
    EXPECT_STREQ(L"notes", p->summaryComments);
    // The load in Reload marked the store as running, and the save cleared that mark. Had it
    // stayed at 1, the last project checked above would have come back empty.
    EXPECT_EQ(0, p->running);
    RemoveDirectoryW(takes);
}

// A save does more than skip defaults: it deletes rows an earlier run stored once their fields are
// back at the default. A fixed group of rows is written regardless of value.
TEST_F(PrefsTest, SavingDefaultsWritesOnlyTheAlwaysSavedRows)
{
    // Values a previous run wrote, all back at their defaults now.
    NkSetMetric(m_store, 10070, 3);
    // Metrics 10070, 10006 and 10014 are seeded as a number, a text and a block, so deletion is
    // tried on each of the three kinds. None of them may appear in the list of names below.
    NkSetMetricString(m_store, 10006, L"C:\\old.tov");
    double tempo = 99.0;
    NkSetMetricBinary(m_store, 10014, &tempo, sizeof(tempo));
    // Loading first also sets the running flag in the store to 1, which gives the save something
    // to clear.
    m_record = *Reload();
    m_record.maxRecentFiles = g_DefaultPrefs.maxRecentFiles;
    m_record.defaultTempo = g_DefaultPrefs.defaultTempo;
    m_record.lastProject[0] = 0;
    SavePreferences(&m_record);
    EXPECT_EQ(std::set<std::wstring>({L"10000", L"10073", L"10005", L"10236.bin", L"10672.bin", L"10795.bin",
                                      L"10244", L"10245", L"10246", L"10478", L"10093", L"10564", L"10808",
                                      L"10815", L"10816"}),
              Names());
    EXPECT_EQ(static_cast<int32_t>(PREFS_VERSION), NkGetMetric(m_store, 10000));
    // The flag row is kept with the value 0 instead of being deleted. Zero is what tells the next
    // start that this run saved.
    EXPECT_EQ(0, NkGetMetric(m_store, 10005));
    EXPECT_EQ(static_cast<int32_t>(Prefs_ComputeChecksum(&m_record)), NkGetMetric(m_store, 10073));
    // Recomputing over a record that already holds its checksum gives the same number, so the save
    // has filled the field in and the sum does not shift with its own field.
    EXPECT_EQ(m_record.checksum, Prefs_ComputeChecksum(&m_record));
}

// A store that keeps a copy of what it holds ends each save as one that reads everything back:
// what changed is written, what went back to its default is deleted, and a value another writer
// changed since the load is overwritten, as the save of the last run to close always did.
TEST_F(PrefsTest, AKeptCopyOfTheStoreSavesAsAFreshReadDoes)
{
    // Plays the same two saves against a fresh store, with or without the kept copy, and returns
    // the outcome as one string: the value names, then four loaded fields and the raw number of
    // metric 10070. Comparing two strings compares the whole outcome.
    auto run = [&](bool mirror) {
        shelltest::DeleteStoreRoot(kRoot);
        NkMetric_Close(m_store);
        // The handle goes back into m_store so that TearDown closes the last one opened. The check
        // is EXPECT and not ASSERT because a fatal assertion can only be used in a function
        // returning void, and this lambda returns a string.
        EXPECT_EQ(0, NkMetric_Open(&m_store, kRoot, NK_PRODUCT_VERSION, nullptr));
        g_hPrefStore = m_store;
        if (mirror) {
            // The copy is switched on before the first value is written or loaded, so the whole
            // sequence runs with it.
            EXPECT_EQ(0, NkMetric_KeepMirror(m_store));
        }
        NkSetMetric(m_store, 10070, 3);
        m_record = *Reload();
        m_record.maxRecentFiles = 3;
        m_record.defaultTempo = 140.5;
        wcscpy(m_record.summaryComments, L"first");
        SavePreferences(&m_record);
        // The next save of the same run: one value back at its default, one changed, and two that
        // another writer changed meanwhile, one of them to what this run holds.
        HNKMETRIC other = nullptr;
        // A second handle on the same root plays the other writer. Its changes reach the store
        // without passing through m_store, so a copy kept there has no part in making them.
        EXPECT_EQ(0, NkMetric_Open(&other, kRoot, NK_PRODUCT_VERSION, nullptr));
        // The run is about to put this field back to its default of 6, so the stored 5 has to be
        // deleted by the save, not merely left alone.
        NkSetMetric(other, 10070, 5);
        NkSetMetricString(other, 10006, L"C:\\other.tov");
        double tempo = 99.0;
        // The run still holds 140.5, the value it saved a moment ago. A save that only compared
        // the record with its own copy would see no difference and leave 99 in the store; the
        // outcome has to be 140.5.
        NkSetMetricBinary(other, 10014, &tempo, sizeof tempo);
        NkMetric_Close(other);
        m_record.maxRecentFiles = g_DefaultPrefs.maxRecentFiles;
        wcscpy(m_record.summaryComments, L"second");
        SavePreferences(&m_record);
        std::wstring out;
        // The names are collected before Reload, so they show the store as the save left it,
        // before the load sets the running flag again.
        for (const std::wstring& name : Names())
            out += name + L" ";
        tPREFS* p = Reload();
        // to_wstring prints a double with six decimals, so the tempo appears as 140.500000, which
        // the search for 140.5 below still finds.
        out += std::to_wstring(p->maxRecentFiles) + L" " + std::to_wstring(p->defaultTempo) + L" " +
               p->summaryComments + L" " + p->lastProject + L" " + std::to_wstring(NkGetMetric(m_store, 10070));
        return out;
    };
    const std::wstring fresh = run(false);
    EXPECT_EQ(fresh, run(true));
    // Two equal strings could both be wrong. These two searches make sure the reference run itself
    // ended with the values this run held, not those of the other writer.
    EXPECT_NE(std::wstring::npos, fresh.find(L"140.5")) << std::string(fresh.begin(), fresh.end());
    EXPECT_NE(std::wstring::npos, fresh.find(L"second")) << std::string(fresh.begin(), fresh.end());
}

// The default is "Video Plug-Ins". A comparison that ignored case would take the new text for the
// default and not store it, and the user's spelling would be gone at the next start.
TEST_F(PrefsTest, TextDifferingOnlyInCaseIsWritten)
{
    m_record = *Reload();
    wcscpy(m_record.videoPluginPath, L"video plug-ins");
    SavePreferences(&m_record);
    EXPECT_TRUE(Names().count(L"10605.txt"));
    EXPECT_STREQ(L"video plug-ins", Reload()->videoPluginPath);
}

// Each case puts a foreign value into the store; the next start reads the default.
TEST_F(PrefsTest, ForeignValuesReadAsDefaults)
{
    // The lambdas capture nothing, so they convert to plain function pointers; the store is handed
    // in as an argument for that reason.
    struct tCASE {
        const char* what;
        void (*put)(HNKMETRIC);
    };
    const tCASE cases[] = {
        {"meter range out of range", [](HNKMETRIC s) { NkSetMetric(s, 10072, 65536); }},
        {"meter floor not a power of two", [](HNKMETRIC s) { NkSetMetric(s, 10071, 1000); }},
        {"double of the wrong size", [](HNKMETRIC s) { int32_t v = 5; NkSetMetricBinary(s, 10014, &v, 4); }},
        {"block shorter than its field", [](HNKMETRIC s) { uint32_t v[3] = {1, 2, 3}; NkSetMetricBinary(s, 10672, v, 12); }},
        {"block longer than its field", [](HNKMETRIC s) { uint32_t v[9] = {}; NkSetMetricBinary(s, 10795, v, 36); }},
        {"number where a text belongs", [](HNKMETRIC s) { NkSetMetric(s, 10605, 7); }},
        {"text where a number belongs", [](HNKMETRIC s) { NkSetMetricString(s, 10070, L"3"); }},
        {"text too long for its field", [](HNKMETRIC s) { std::wstring t(600, L'x'); NkSetMetricString(s, 10605, t.c_str()); }},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one store, so each round first removes the seven metrics the table
        // touches. NKMETRIC_ANY is needed because some cases store a metric as another kind than
        // its field has, for example 10070 as a text.
        NkDeleteMetric(m_store, 10072, NKMETRIC_ANY);
        NkDeleteMetric(m_store, 10071, NKMETRIC_ANY);
        NkDeleteMetric(m_store, 10014, NKMETRIC_ANY);
        NkDeleteMetric(m_store, 10672, NKMETRIC_ANY);
        NkDeleteMetric(m_store, 10795, NKMETRIC_ANY);
        NkDeleteMetric(m_store, 10605, NKMETRIC_ANY);
        NkDeleteMetric(m_store, 10070, NKMETRIC_ANY);
        c.put(m_store);
        tPREFS* p = Reload();
        // The same seven fields are compared in each round, whichever one the case touched, so a
        // value that disturbed a neighbouring field would show as well.
        EXPECT_EQ(g_DefaultPrefs.meterRange, p->meterRange);
        EXPECT_EQ(g_DefaultPrefs.meterFloor, p->meterFloor);
        EXPECT_DOUBLE_EQ(g_DefaultPrefs.defaultTempo, p->defaultTempo);
        EXPECT_EQ(0, memcmp(p->envelopeColors, g_DefaultPrefs.envelopeColors, sizeof(p->envelopeColors)));
        EXPECT_EQ(0, memcmp(p->trackColors, g_DefaultPrefs.trackColors, sizeof(p->trackColors)));
        EXPECT_STREQ(g_DefaultPrefs.videoPluginPath, p->videoPluginPath);
        EXPECT_EQ(g_DefaultPrefs.maxRecentFiles, p->maxRecentFiles);
    }
}

TEST_F(PrefsTest, ValuesInRangeAreKept)
{
    // Without the version row the load would reset the record, and the values below would not be
    // seen.
    SeedVersion();
    // 8,388,608 is 2 to the power of 23 and 2,048 is 2 to the power of 11.
    NkSetMetric(m_store, 10072, 8388608);
    NkSetMetric(m_store, 10071, 2048);
    // A count that is too large is brought to the nearest end and not replaced: 25 becomes 9,
    // while the default is 6.
    NkSetMetric(m_store, 10070, 25);
    NkSetMetric(m_store, 10136, 123);
    tPREFS* p = Reload();
    EXPECT_EQ(8388608, p->meterRange);
    EXPECT_EQ(2048, p->meterFloor);
    EXPECT_EQ(9u, p->maxRecentFiles);
    EXPECT_EQ(2u, p->skinId);
    // Normalising again changes nothing.
    tPREFS copy = *p;
    NormalizePreferences(&copy);
    // The bytes of the entire record are compared, so a change in a field that no check above
    // names is found too.
    EXPECT_EQ(0, memcmp(&copy, p, sizeof(tPREFS)));
}

// Out-of-range values come back in range by every rule, and normalising twice changes nothing.
TEST(PrefsNormalizeTest, ProjectDefaultsAreKeptInRange)
{
    // Each case starts from the defaults, spoils one or more fields with set and tests the
    // normalised record with check. No store is involved, so this suite does without the fixture.
    struct tCASE {
        const char* what;
        void (*set)(tPREFS&);
        bool (*check)(const tPREFS&);
    };
    // Lengths are in units of 10,000,000 to the second, so 30,000,000 is 3 s and comes back as 2
    // s. Some cases set two fields because one rule feeds another: master mode 3 first becomes 2,
    // and its 8 channels are then cut to 6. Under the stereo master the same rule gives 2 channels
    // instead.
    const tCASE cases[] = {
        {"negative quick fade", [](tPREFS& p) { p.audioQuickFadeLength = -5; },
         [](const tPREFS& p) { return p.audioQuickFadeLength == 0; }},
        {"quick fade above 2 s", [](tPREFS& p) { p.audioQuickFadeLength = 30000000; },
         [](const tPREFS& p) { return p.audioQuickFadeLength == 20000000; }},
        {"still image above 60 s", [](tPREFS& p) { p.defVideoStillLength = 700000000; },
         [](const tPREFS& p) { return p.defVideoStillLength == 600000000; }},
        {"track volume above 2", [](tPREFS& p) { p.defaultTrackVolume = 2.5f; },
         [](const tPREFS& p) { return p.defaultTrackVolume == 2.0f; }},
        {"track volume not a number", [](tPREFS& p) { p.defaultTrackVolume = std::nanf(""); },
         [](const tPREFS& p) { return p.defaultTrackVolume == 0.0f; }},
        {"preview quality 0", [](tPREFS& p) { p.videoPreviewQuality = 0; },
         [](const tPREFS& p) { return p.videoPreviewQuality == 1; }},
        {"preview quality 9", [](tPREFS& p) { p.videoPreviewQuality = 9; },
         [](const tPREFS& p) { return p.videoPreviewQuality == 4; }},
        {"master mode 3 with 8 channels", [](tPREFS& p) { p.masterMode = 3; p.masterChannels = 8; },
         [](const tPREFS& p) { return p.masterMode == 2 && p.masterChannels == 6; }},
        {"stereo master with 6 channels", [](tPREFS& p) { p.masterChannels = 6; },
         [](const tPREFS& p) { return p.masterMode == 1 && p.masterChannels == 2; }},
        {"more buses than the limit", [](tPREFS& p) { p.maxBusCount = 40; p.defaultBusCount = 35; },
         [](const tPREFS& p) { return p.maxBusCount == 32 && p.defaultBusCount == 32; }},
        {"project rate below 2,000", [](tPREFS& p) { p.projectSampleRate = 1000; },
         [](const tPREFS& p) { return p.projectSampleRate == 2000; }},
        {"32-bit project samples", [](tPREFS& p) { p.projectBitsPerSample = 32; },
         [](const tPREFS& p) { return p.projectBitsPerSample == 24; }},
        {"video quick fades on", [](tPREFS& p) { p.videoQuickFade = 1; },
         [](const tPREFS& p) { return p.videoQuickFade == 0 && p.videoQuickFadeLength == 0; }},
        {"loop switch 5", [](tPREFS& p) { p.loopEvents = 5; },
         [](const tPREFS& p) { return p.loopEvents == 1; }},
        {"unterminated record path", [](tPREFS& p) { wmemset(p.recordPath, L'x', 260); },
         [](const tPREFS& p) { return wcslen(p.recordPath) < 259 && Folder_IsWritable(p.recordPath); }},
        // The other rules, in their order.
        {"recent files 0", [](tPREFS& p) { p.maxRecentFiles = 0; }, [](const tPREFS& p) { return p.maxRecentFiles == 1; }},
        {"recent files 25", [](tPREFS& p) { p.maxRecentFiles = 25; }, [](const tPREFS& p) { return p.maxRecentFiles == 9; }},
        {"recent menu 7", [](tPREFS& p) { p.enableRecentFiles = 7; }, [](const tPREFS& p) { return p.enableRecentFiles == 1; }},
        {"skin 123", [](tPREFS& p) { p.skinId = 123; }, [](const tPREFS& p) { return p.skinId == 2; }},
        {"skin 57", [](tPREFS& p) { p.skinId = 57; }, [](const tPREFS& p) { return p.skinId == 9; }},
        {"meter range 65,536", [](tPREFS& p) { p.meterRange = 65536; }, [](const tPREFS& p) { return p.meterRange == 32768; }},
        {"meter range 8,388,608", [](tPREFS& p) { p.meterRange = 8388608; }, [](const tPREFS& p) { return p.meterRange == 8388608; }},
        {"meter floor 1,000", [](tPREFS& p) { p.meterFloor = 1000; }, [](const tPREFS& p) { return p.meterFloor == 1024; }},
        {"meter floor 2,048", [](tPREFS& p) { p.meterFloor = 2048; }, [](const tPREFS& p) { return p.meterFloor == 2048; }},
        {"meter floor 0", [](tPREFS& p) { p.meterFloor = 0; }, [](const tPREFS& p) { return p.meterFloor == 0; }},
        {"action safe area 10 %", [](tPREFS& p) { p.actionSafeArea = 10; }, [](const tPREFS& p) { return std::fabs(p.actionSafeArea - 0.1) < 1e-12; }},
        {"action safe area 0.1", [](tPREFS& p) { p.actionSafeArea = 0.1; }, [](const tPREFS& p) { return p.actionSafeArea == 0.1; }},
        {"title safe area 150 %", [](tPREFS& p) { p.titleSafeArea = 150; }, [](const tPREFS& p) { return p.titleSafeArea == g_DefaultPrefs.titleSafeArea; }},
        {"event group selection on", [](tPREFS& p) { p.eventGroupSelection = 1; p.defaultEventGroupFlags = 7; },
         [](const tPREFS& p) { return p.defaultEventGroupFlags == 2; }},
        {"event group selection off", [](tPREFS& p) { p.defaultEventGroupFlags = 3; }, [](const tPREFS& p) { return p.defaultEventGroupFlags == 1; }},
        {"preview quality 0", [](tPREFS& p) { p.videoPreviewQuality = 0; }, [](const tPREFS& p) { return p.videoPreviewQuality == 1; }},
        {"dynamic caching off", [](tPREFS& p) { p.enableDynamicVideoCaching = 0; }, [](const tPREFS& p) { return p.enableDynamicVideoCaching == 1; }},
        {"video frames follow waveforms", [](tPREFS& p) { p.drawWaveforms = 0; }, [](const tPREFS& p) { return p.drawVideoFrames == 0; }},
        {"project size 2", [](tPREFS& p) { p.previewProjectSize = 2; }, [](const tPREFS& p) { return p.previewProjectSize == 1; }},
        {"explorer refresh on", [](tPREFS& p) { p.explorerAutoRefresh = 1; }, [](const tPREFS& p) { return p.explorerAutoRefresh == 0; }},
        {"version 7", [](tPREFS& p) { p.version = 7; }, [](const tPREFS& p) { return p.version == PREFS_VERSION; }},
        {"cursor preview 0", [](tPREFS& p) { p.cursorPreviewLength = 0; }, [](const tPREFS& p) { return p.cursorPreviewLength == 1000000; }},
        {"follow snap 200 s", [](tPREFS& p) { p.envelopeFollowSnapMin = 2000000000; }, [](const tPREFS& p) { return p.envelopeFollowSnapMin == 1000000000; }},
        {"timeline flags 0x12345", [](tPREFS& p) { p.timelineFlags = 0x12345; }, [](const tPREFS& p) { return p.timelineFlags == 0xFFFF; }},
        {"snap to grid 5", [](tPREFS& p) { p.snapToGrid = 5; }, [](const tPREFS& p) { return p.snapToGrid == 2; }},
        {"grid -100", [](tPREFS& p) { p.gridSpacing = -100; }, [](const tPREFS& p) { return p.gridSpacing == -65; }},
        {"fx per graph 500", [](tPREFS& p) { p.maxNumberOfFXPerGraph = 500; }, [](const tPREFS& p) { return p.maxNumberOfFXPerGraph == 199; }},
        {"header width 1", [](tPREFS& p) { p.headerWidth = 1; }, [](const tPREFS& p) { return p.headerWidth == 2; }},
        {"dock height -5", [](tPREFS& p) { p.dockHeightTop = -5; }, [](const tPREFS& p) { return p.dockHeightTop == 0; }},
        {"thumbnail height 3", [](tPREFS& p) { p.thumbnailHeight = 3; },
         [](const tPREFS& p) { return p.thumbnailHeight == NkGetUIFontSize(100).cy + 2; }},
        {"normalize level 2", [](tPREFS& p) { p.normalizeLevel = 2; }, [](const tPREFS& p) { return p.normalizeLevel == 1.0f; }},
        {"stereo master, 6 channels", [](tPREFS& p) { p.masterChannels = 6; }, [](const tPREFS& p) { return p.masterChannels == 2; }},
        {"5.1 master, 2 channels", [](tPREFS& p) { p.masterMode = 2; p.masterChannels = 2; }, [](const tPREFS& p) { return p.masterChannels == 3; }},
        {"buses over the limit", [](tPREFS& p) { p.maxBusCount = 40; p.defaultBusCount = 35; },
         [](const tPREFS& p) { return p.maxBusCount == 32 && p.defaultBusCount == 32; }},
        {"latency 5 s, multiplier 20", [](tPREFS& p) { p.engineLatency = 50000000; p.mixerCircbufMultiplier = 20; },
         [](const tPREFS& p) { return p.engineLatency == 10000000 && p.mixerCircbufMultiplier == 10 && p.engineBufferTime == 50000000; }},
        {"preview minimum above its buffer", [](tPREFS& p) { p.previewBufferTime = 5000000; p.previewMinBufferTime = 9000000; },
         [](const tPREFS& p) { return p.previewMinBufferTime == 5000000; }},
        {"render buffer 50 ms", [](tPREFS& p) { p.mixerRenderBufSizeMs = 50; }, [](const tPREFS& p) { return p.mixerRenderBufSizeMs == 100; }},
        {"transition alignment 3", [](tPREFS& p) { p.defaultTransitionAlignment = 3; }, [](const tPREFS& p) { return p.defaultTransitionAlignment == 1; }},
        {"transition 2 min", [](tPREFS& p) { p.defaultTransitionSize = 1200000000; }, [](const tPREFS& p) { return p.defaultTransitionSize == 600000000; }},
        {"trimmer non-data 0", [](tPREFS& p) { p.trimmerNonDataArea = 0; }, [](const tPREFS& p) { return p.trimmerNonDataArea == 1; }},
        {"engine rate 500,000", [](tPREFS& p) { p.engineSampleRate = 500000; }, [](const tPREFS& p) { return p.engineSampleRate == 192000; }},
        {"overlay device chosen", [](tPREFS& p) { p.overlayDevice = 2; p.overlayOff = 1; p.eHistogram = 3; },
         [](const tPREFS& p) { return p.overlayOff == 0 && p.overlaySwitch == 0 && p.eHistogram == 0; }},
        {"histogram 9 with overlays off", [](tPREFS& p) { p.overlaySwitch = 0; p.eHistogram = 9; }, [](const tPREFS& p) { return p.eHistogram == 5; }},
        {"fade type 3", [](tPREFS& p) { p.audioEnvelopeFadeType = 3; }, [](const tPREFS& p) { return p.audioEnvelopeFadeType == 4; }},
        {"fade type -2", [](tPREFS& p) { p.videoEnvelopeFadeType = -2; }, [](const tPREFS& p) { return p.videoEnvelopeFadeType == -2; }},
        {"running flag set", [](tPREFS& p) { p.running = 1; wcscpy(p.lastProject, L"C:\\a.tov"); },
         [](const tPREFS& p) { return p.running == 0 && p.lastProject[0] == 0; }},
        {"ripple command 40000", [](tPREFS& p) { p.autoExecutePostEditRippleCommand = 40000; },
         [](const tPREFS& p) { return p.autoExecutePostEditRippleCommand == 32192; }},
        {"ripple command 32190", [](tPREFS& p) { p.autoExecutePostEditRippleCommand = 32190; },
         [](const tPREFS& p) { return p.autoExecutePostEditRippleCommand == 32190; }},
        {"scrub below the playback bound", [](tPREFS& p) { p.maximumScrubSpeed = 2; },
         [](const tPREFS& p) { return p.maximumScrubSpeed == p.audioPlaybackSpeedUpperBound; }},
        {"video quick fade on", [](tPREFS& p) { p.videoQuickFade = 1; p.videoQuickFadeLength = 5; },
         [](const tPREFS& p) { return p.videoQuickFade == 0 && p.videoQuickFadeLength == 0; }},
        {"insert effect named by an older id", [](tPREFS& p) { wcscpy(p.insertEffect2, L"{3f6c1a50-8d04-4e7b-9a61-27c50e94b318}"); },
         [](const tPREFS& p) { return wcscmp(p.insertEffect2, L"{3F6C1A52-8D04-4E7B-9A61-27C50E94B318}") == 0; }},
        {"insert effect of an unknown id", [](tPREFS& p) { wcscpy(p.insertEffect3, L"{3F6C1A59-8D04-4E7B-9A61-27C50E94B318}"); },
         [](const tPREFS& p) { return wcscmp(p.insertEffect3, L"{3F6C1A59-8D04-4E7B-9A61-27C50E94B318}") == 0; }},
        {"insert effect that is no id", [](tPREFS& p) { wmemset(p.insertEffect1, L'z', 40); },
         [](const tPREFS& p) { return wcslen(p.insertEffect1) == 39; }},
        {"unterminated text", [](tPREFS& p) { wmemset(p.midiDriverTypeName, L'x', 80); },
         [](const tPREFS& p) { return wcslen(p.midiDriverTypeName) == 79; }},
    };
    for (const tCASE& c : cases) {
        // A failed check reports no more than false, so the trace is what names the case.
        SCOPED_TRACE(c.what);
        // A fresh copy of the defaults for each case keeps one case's spoiled fields out of the
        // next.
        tPREFS p = g_DefaultPrefs;
        c.set(p);
        NormalizePreferences(&p);
        EXPECT_TRUE(c.check(p));
        // A second pass finds rules that run in the wrong order. With 40 as the bus limit and 35
        // buses, checking the count before the limit would leave 35 after the first pass and 32
        // after the second. With the limit lowered to 32 first, one pass settles both.
        tPREFS again = p;
        NormalizePreferences(&again);
        EXPECT_EQ(0, memcmp(&again, &p, sizeof(tPREFS)));
    }
}

TEST_F(PrefsTest, ResetRequestRestoresDefaultsAndDeletesLayouts)
{
    m_record = *Reload();
    // The request is an ordinary field of the record: it is saved like the others and acted on by
    // the next load.
    m_record.resetOnStartup = 1;
    m_record.maxRecentFiles = 2;
    m_record.trackColors[0] = 0xABCDEF;
    SavePreferences(&m_record);
    uint8_t layout[16] = {1, 2, 3};
    // Written directly into the store, since these metrics lie outside the range of the preference
    // table and SavePreferences does not write them here.
    NkSetMetricBinary(m_store, 101, layout, sizeof(layout));
    NkSetMetricBinary(m_store, 112, layout, sizeof(layout));
    NkSetMetricString(m_store, 1000, L"C:\\recent.tov");

    tPREFS* p = Reload();
    // The load consumes the request, so the record it returns no longer asks for a reset and a
    // later save does not repeat it.
    EXPECT_EQ(0u, p->resetOnStartup);
    EXPECT_EQ(g_DefaultPrefs.maxRecentFiles, p->maxRecentFiles);
    // Rows saved on every save survive a reset.
    EXPECT_EQ(0xABCDEFu, p->trackColors[0]);
    EXPECT_NE(0, NkDoesMetricExist(m_store, 101, NKMETRIC_BINARY));
    EXPECT_NE(0, NkDoesMetricExist(m_store, 112, NKMETRIC_BINARY));
    EXPECT_NE(0, NkDoesMetricExist(m_store, 1000, NKMETRIC_TEXT));
}

// A store of another layout is not converted: 10070 holds 2, yet the record gets the default.
TEST_F(PrefsTest, OtherLayoutVersionResets)
{
    NkSetMetric(m_store, 10000, 402);
    NkSetMetric(m_store, 10073, 77);
    NkSetMetric(m_store, 10070, 2);
    tPREFS* p = Reload();
    EXPECT_EQ(g_DefaultPrefs.maxRecentFiles, p->maxRecentFiles);
    EXPECT_EQ(PREFS_VERSION, p->version);
    // Metric 10073 belongs to the rows written on every save, and those outlive a reset. The
    // stored 77 arrives as it is, so the load does not recompute the checksum.
    EXPECT_EQ(77u, p->checksum);
}

TEST_F(PrefsTest, RunWithoutSaveForgetsTheLastProject)
{
    SeedVersion();
    // A flag still at 1 means the previous run started but did not reach its save. Its last
    // project is then not offered again.
    NkSetMetric(m_store, 10005, 1);
    NkSetMetricString(m_store, 10006, L"C:\\crashed.tov");
    tPREFS* p = Reload();
    EXPECT_STREQ(L"", p->lastProject);
    // The flag found in the store does not reach the record, although it decided what happened to
    // the last project.
    EXPECT_EQ(0u, p->running);

    // Setting the flag to 0 does what a completed save would have done; the Reload above had left
    // it at 1. The path then comes back, which shows that the first load blanked it in the record
    // and left the stored text in place.
    NkSetMetric(m_store, 10005, 0);
    EXPECT_STREQ(L"C:\\crashed.tov", Reload()->lastProject);
}

// Not even the running flag is stored. Otherwise an interactive start after such a run would take
// it for one that ended without saving.
TEST_F(PrefsTest, NoWindowRunWritesNothing)
{
    g_AppFlags = APPF_NOWINDOW;
    Reload();
    EXPECT_TRUE(Names().empty());
}

// A reset asked for in a run without a window resets the record it runs with, but the store keeps the
// request, the layouts and the recent projects for the next interactive start.
TEST_F(PrefsTest, NoWindowRunResetsWithoutTouchingTheStore)
{
    SeedVersion();
    // Metric 10067 is the reset request. It sits beside a stored 2 for the recent files, so a load
    // that honours it returns the default of 6.
    NkSetMetric(m_store, 10067, 1);
    NkSetMetric(m_store, 10070, 2);
    uint8_t layout[16] = {1, 2, 3};
    NkSetMetricBinary(m_store, 101, layout, sizeof(layout));
    NkSetMetricString(m_store, 1000, L"C:\\recent.tov");
    // Names are compared, not values. A deleted layout or an added running flag would change this
    // set.
    const auto before = Names();
    g_AppFlags = APPF_NOWINDOW;
    tPREFS* p = Reload();
    EXPECT_EQ(0u, p->resetOnStartup);
    EXPECT_EQ(g_DefaultPrefs.maxRecentFiles, p->maxRecentFiles);
    EXPECT_EQ(before, Names());

    g_AppFlags = 0;
    p = Reload();
    // The stored 2 is still not used, so the request outlived the run without a window and is
    // carried out now.
    EXPECT_EQ(g_DefaultPrefs.maxRecentFiles, p->maxRecentFiles);
    EXPECT_NE(0, NkDoesMetricExist(m_store, 101, NKMETRIC_BINARY));
    EXPECT_NE(0, NkDoesMetricExist(m_store, 1000, NKMETRIC_TEXT));
}

// Holding Shift and Ctrl at start-up resets even a store of this layout version.
TEST_F(PrefsTest, ShiftAndCtrlHeldReset)
{
    SeedVersion();
    NkSetMetric(m_store, 10070, 2);
    uint8_t layout[16] = {1, 2, 3};
    NkSetMetricBinary(m_store, 112, layout, sizeof(layout));
    // SendInput feeds the real keyboard state of the session, so the load sees the keys as if a
    // user held them.
    INPUT keys[2] = {};
    keys[0].type = keys[1].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = VK_SHIFT;
    keys[1].ki.wVk = VK_CONTROL;
    // SendInput returns how many events it inserted. With fewer than two the combination was not
    // held, and the checks on the reset would say nothing.
    ASSERT_EQ(2u, SendInput(2, keys, sizeof(INPUT)));
    tPREFS* p = Reload();
    // The keys are released straight after the load and before the checks, so they stay down no
    // longer than the load needs. The same two events are sent again with the key-up flag.
    keys[0].ki.dwFlags = keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
    EXPECT_EQ(g_DefaultPrefs.maxRecentFiles, p->maxRecentFiles);
    EXPECT_NE(0, NkDoesMetricExist(m_store, 112, NKMETRIC_BINARY));
    // Released, the next start keeps what is stored.
    NkSetMetric(m_store, 10070, 2);
    EXPECT_EQ(2u, Reload()->maxRecentFiles);
}

// Load and save address fields by position and size from this table, so a wrong row would reach
// beyond the record or treat the wrong bytes as a value.
TEST_F(PrefsTest, TableRowsStayInsideTheRecord)
{
    const tPREFDESC* previous = nullptr;
    for (int i = 0; i < g_PrefDescCount; ++i) {
        const tPREFDESC& row = g_PrefDescTable[i];
        // An empty description marks a separator. A null description does not: such a row is
        // checked like an ordinary one.
        bool separator = row.description && row.description[0] == 0;
        SCOPED_TRACE(row.metric);
        if (separator) {
            EXPECT_EQ(PREFS_METRIC_SEPARATOR, row.metric);
            EXPECT_EQ(0u, row.size);
            // Two separators in a row would enclose an empty group.
            EXPECT_FALSE(previous && previous->description && previous->description[0] == 0) << "two separators";
        } else {
            EXPECT_GE(row.metric, PREFS_METRIC_FIRST);
            EXPECT_LE(row.metric, PREFS_METRIC_LAST);
            // The end of the field is tested, not its start: a field may finish exactly at
            // PREFS_SIZE but not one byte later.
            EXPECT_LE(row.position + row.size, PREFS_SIZE);
            EXPECT_GT(row.size, 0u);
            // The low byte of typeFlags is the kind; the higher bits carry further flags and have
            // to be masked off before comparing. A text is made of two-byte characters, so its
            // size in bytes is even.
            if ((row.typeFlags & 0xFF) == PREFT_TEXT) {
                EXPECT_EQ(0u, row.size % 2);
            }
        }
        previous = &row;
    }
}

} // namespace

// Every range the table keeps: a number row of the record, and a value just past either end comes
// back at that end after normalising (where another rule decides first, the case sets it up).
TEST(PrefsNormalizeTest, EveryKeptRangeComesFromThePreferenceTable)
{
    int kept = 0;
    for (int i = 0; i < g_PrefRangeCount; ++i) {
        const tPREFRANGE& range = g_PrefRangeTable[i];
        SCOPED_TRACE(range.metric);
        const tPREFDESC* row = Prefs_FindRow(range.metric);
        ASSERT_NE(nullptr, row);
        const uint16_t type = row->typeFlags & 0xFF;
        // A range makes sense for numbers alone, so a row it names has to be a 4 or 8 byte field
        // and neither text nor block. This is required of ranges without PREFR_KEEP too; the
        // checks further down are not.
        ASSERT_TRUE(type != PREFT_TEXT && type != PREFT_BLOCK && (row->size == 4 || row->size == 8));
        if (!(range.use & PREFR_KEEP))
            continue;
        ++kept;
        const double lo = Prefs_RangeLow(&range), hi = Prefs_RangeHigh(&range);
        ASSERT_LT(lo, hi);
        // The stereo master's two channels lie below the 5.1 master's range.
        if (range.metric != 10616) {
            // A default outside its own range would be altered by normalising, and the defaults
            // would no longer come through unchanged.
            EXPECT_LE(lo, Prefs_GetFieldValue(&g_DefaultPrefs, row));
            EXPECT_GE(hi, Prefs_GetFieldValue(&g_DefaultPrefs, row));
        }
        const bool real = type == PREFT_REAL || type == PREFT_DOUBLE;
        struct tEND {
            double value, expected;
        };
        // The UI font's text height raises the lower end of the thumbnail heights.
        const double raised = range.metric == 10083 || range.metric == 10257 ? NkGetUIFontSize(100).cy : 0;
        // Both ends are tried, whole numbers one step outside and real ones half a unit outside.
        // For the recent files, kept from 1 to 9, that means 0 has to become 1 and 10 has to
        // become 9. Only the lower end takes the font's height into account.
        for (const tEND& end : {tEND{lo - (real ? 0.5 : 1), lo + raised}, tEND{hi + (real ? 0.5 : 1), hi}}) {
            // An open end is infinite, and there is no value beyond it to try.
            if (!std::isfinite(end.value))
                continue;
            tPREFS p = g_DefaultPrefs;
            p.masterMode = 2;      // the channel count is kept only for the 5.1 master
            p.overlaySwitch = range.metric == 10418 ? p.overlaySwitch : 0;   // else the histogram is off
            Prefs_SetFieldValue(&p, row, end.value);
            // The value is read back because the field may not be able to hold what was set. What
            // the field really contains decides whether a correction is expected.
            const double set = Prefs_GetFieldValue(&p, row);
            NormalizePreferences(&p);
            // A value the field cannot hold past the end (below 0 in an unsigned field) is kept.
            EXPECT_EQ(set < lo || set > hi ? end.expected : set, Prefs_GetFieldValue(&p, row)) << "from " << end.value;
        }
    }
    // Guards against the loop passing for lack of work, for instance if the table lost its keep
    // marks.
    EXPECT_GT(kept, 60);
}

// The table's clamp keeps what is in range and brings ends of every kind of field back.
TEST(PrefsNormalizeTest, ClampingAMetricFollowsItsFieldsKind)
{
    tPREFS p = g_DefaultPrefs;
    // Not a number compares false with both ends, so a plain pair of comparisons would let it
    // through. It has to end at the low end, 0.25.
    p.normalizeLevel = std::nanf("");
    // The low 32 bits of this number are all zero. A clamp that went through a 32-bit integer
    // would see 0 instead of a value far below -65.
    p.gridSpacing = -(1LL << 40);
    // Read as signed this would be -1 and end at 1. Read as the unsigned field it is, it lies
    // above the range and ends at 9.
    p.maxRecentFiles = 0xFFFFFFFFu;
    p.cursorPreviewLength = 5;
    p.defaultTransitionAlignment = -7;
    for (uint32_t metric : {10142u, 10063u, 10070u, 10689u, 10368u, 10016u})
        Prefs_ClampMetric(&p, metric);
    EXPECT_EQ(0.25f, p.normalizeLevel);
    EXPECT_EQ(-65, p.gridSpacing);
    EXPECT_EQ(9u, p.maxRecentFiles);
    EXPECT_EQ(1000000, p.cursorPreviewLength);
    EXPECT_EQ(-1, p.defaultTransitionAlignment);
    // Metric 10016 was clamped without having been changed first, so its default has to come
    // through untouched.
    EXPECT_EQ(g_DefaultPrefs.defaultSampleRate, p.defaultSampleRate);
}
