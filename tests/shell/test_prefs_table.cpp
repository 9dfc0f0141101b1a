// The preference table as a whole: every row round-trips through the store, values of the wrong kind or
// size read as defaults, the normalisation cases, and normalising twice changing nothing. The values
// tried are made from each row's own kind, size and default, so that a row added later is covered too.
#include <gtest/gtest.h>

#include <string.h>

#include <cmath>
#include <cwchar>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "include/prefs.h"
#include "nkkernel.h"
#include "nkmetric.h"
#include "shell/app.h"
#include "shell/shell.h"
#include "shell_test_util.h"

namespace {

const wchar_t kRoot[] = L"TovinTestPrefTable";

uint16_t TypeOf(const tPREFDESC& row)
{
    return row.typeFlags & 0xFF;
}

bool IsSeparator(const tPREFDESC& row)
{
    return row.description && row.description[0] == 0;
}

bool IsStored(const tPREFDESC& row)
{
    return !IsSeparator(row) && !(row.typeFlags & PREFF_NOTSTORED);
}

uint8_t* FieldOf(tPREFS* p, const tPREFDESC& row)
{
    return reinterpret_cast<uint8_t*>(p) + row.position;
}

const uint8_t* FieldOf(const tPREFS* p, const tPREFDESC& row)
{
    return reinterpret_cast<const uint8_t*>(p) + row.position;
}

bool SameField(const tPREFS& a, const tPREFS& b, const tPREFDESC& row)
{
    if (TypeOf(row) == PREFT_TEXT)
        return wcsncmp(reinterpret_cast<const wchar_t*>(FieldOf(&a, row)),
                       reinterpret_cast<const wchar_t*>(FieldOf(&b, row)), row.size / 2) == 0;
    return memcmp(FieldOf(&a, row), FieldOf(&b, row), row.size) == 0;
}

// Candidate values for a row that differ from its default, in the row's own kind.
std::vector<std::vector<uint8_t>> Candidates(const tPREFDESC& row)
{
    std::vector<std::vector<uint8_t>> out;
    const uint8_t* def = FieldOf(&g_DefaultPrefs, row);
    auto bytesOf = [&](const void* v) {
        const uint8_t* b = static_cast<const uint8_t*>(v);
        return std::vector<uint8_t>(b, b + row.size);
    };
    uint16_t type = TypeOf(row);
    if (type == PREFT_TEXT) {
        wchar_t text[1024] = {};
        swprintf(text, row.size / 2, L"t%u", row.metric % 1000);
        out.push_back(bytesOf(text));
        swprintf(text, row.size / 2, L"C:\\%u", row.metric % 1000);
        out.push_back(bytesOf(text));
        return out;
    }
    if (row.size != 4 && row.size != 8) {
        std::vector<uint8_t> block(def, def + row.size);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<uint8_t>(block[i] ^ (0x5A + i));
        out.push_back(block);
        return out;
    }
    if (type == PREFT_REAL && row.size == 4) {
        float v;
        memcpy(&v, def, 4);
        for (float d : {0.125f, -0.125f, 1.0f, -1.0f}) {
            float c = v + d;
            out.push_back(bytesOf(&c));
        }
        return out;
    }
    if ((type == PREFT_REAL || type == PREFT_DOUBLE) && row.size == 8) {
        double v;
        memcpy(&v, def, 8);
        for (double d : {0.125, -0.125, 1.0, 10.0}) {
            double c = v + d;
            out.push_back(bytesOf(&c));
        }
        return out;
    }
    if (row.size == 8) {
        int64_t v;
        memcpy(&v, def, 8);
        for (int64_t c : {v + 10000, v - 10000, v * 2 + 1, v / 2, int64_t(-1)}) {
            if (c != v)
                out.push_back(bytesOf(&c));
        }
        return out;
    }
    uint32_t v;
    memcpy(&v, def, 4);
    if (type == PREFT_BOOL || type == PREFT_INVBOOL) {
        uint32_t c = v ? 0 : 1;
        out.push_back(bytesOf(&c));
        return out;
    }
    for (uint32_t c : {v + 1, v - 1, v * 2, v / 2, 2u, 0u}) {
        if (c != v)
            out.push_back(bytesOf(&c));
    }
    return out;
}

class PrefTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shelltest::DeleteStoreRoot(kRoot);
        ASSERT_EQ(0, NkMetric_Open(&m_store, kRoot, NK_PRODUCT_VERSION, nullptr));
        g_hPrefStore = m_store;
        g_AppFlags = 0;
    }
    void TearDown() override
    {
        g_hPrefStore = nullptr;
        NkMetric_Close(m_store);
        shelltest::DeleteStoreRoot(kRoot);
        g_AppFlags = 0;
    }
    tPREFS Reload()
    {
        tPREFS p{};
        LoadPreferences(&p);
        return p;
    }
    HNKMETRIC m_store = nullptr;
};

TEST(PrefTableShapeTest, RowsAreGroupedAndDoNotOverlap)
{
    int separators = 0, described = 0;
    std::set<uint32_t> metrics;
    std::map<uint32_t, const tPREFDESC*> byPosition;
    for (int i = 0; i < g_PrefDescCount; ++i) {
        const tPREFDESC& row = g_PrefDescTable[i];
        if (IsSeparator(row)) {
            ++separators;
            EXPECT_NE(0, i) << "the table starts with a group";
            EXPECT_NE(g_PrefDescCount - 1, i) << "the table ends with a group";
            continue;
        }
        if (row.description)
            ++described;
        metrics.insert(row.metric);
        auto it = byPosition.find(row.position);
        if (it != byPosition.end()) {
            // Only a repeated metric may share its neighbour's field.
            EXPECT_EQ(it->second->metric, row.metric) << row.metric;
            EXPECT_EQ(it->second->size, row.size) << row.metric;
            continue;
        }
        byPosition[row.position] = &row;
        if ((row.typeFlags & 0xFF) == PREFT_BLOCK) {
            EXPECT_TRUE(row.typeFlags & PREFF_ALWAYSSAVE) << row.metric << ": a block is always saved";
        }
    }
    EXPECT_EQ(790, g_PrefDescCount);
    EXPECT_EQ(31, separators);
    EXPECT_EQ(450, described);
    EXPECT_EQ(755u, metrics.size());
    // Fields in position order never run into the next one.
    uint32_t end = 0;
    uint32_t lastMetric = 0;
    for (const auto& [position, row] : byPosition) {
        EXPECT_GE(position, end) << row->metric << " overlaps " << lastMetric;
        end = position + row->size;
        lastMetric = row->metric;
    }
    EXPECT_LE(end, PREFS_SIZE);
    // The fields whose places the stored layout fixes.
    for (const auto& [metric, position] : std::map<uint32_t, uint32_t>{
             {10000, 4}, {10067, 8}, {10005, 528}, {10006, 532}, {10073, PREFS_CHECKSUM_POS}, {10144, 7128}, {10302, 14528}}) {
        for (int i = 0; i < g_PrefDescCount; ++i) {
            if (g_PrefDescTable[i].metric == metric) {
                EXPECT_EQ(position, g_PrefDescTable[i].position) << metric;
            }
        }
    }
}

// The kinds of the value rows, and the rows written on every save whatever they hold.
TEST(PrefTableShapeTest, TheRowsOfEachKind)
{
    std::map<std::pair<uint16_t, uint16_t>, int> kinds;
    std::map<uint32_t, uint16_t> always;
    for (int i = 0; i < g_PrefDescCount; ++i) {
        const tPREFDESC& row = g_PrefDescTable[i];
        if (IsSeparator(row))
            continue;
        ++kinds[{TypeOf(row), static_cast<uint16_t>(row.typeFlags & 0xFF00)}];
        if (row.typeFlags & PREFF_ALWAYSSAVE)
            always[row.metric] = TypeOf(row);
    }
    const std::map<std::pair<uint16_t, uint16_t>, int> expected = {
        {{PREFT_BOOL, 0}, 261},   {{PREFT_INT, 0}, 173},   {{PREFT_UINT, 0}, 93},   {{PREFT_TEXT, 0}, 80},
        {{PREFT_REAL, 0}, 56},    {{PREFT_HEX, 0}, 26},    {{PREFT_TIME, 0}, 26},   {{PREFT_DOUBLE, 0}, 14},
        {{PREFT_BOOL, PREFF_NOTSTORED}, 14},  {{PREFT_UINT, PREFF_NOTSTORED}, 1},
        {{PREFT_HEX, PREFF_ALWAYSSAVE}, 6},   {{PREFT_UINT, PREFF_ALWAYSSAVE}, 4},
        {{PREFT_BOOL, PREFF_ALWAYSSAVE}, 2},  {{PREFT_BLOCK, PREFF_ALWAYSSAVE}, 3}};
    EXPECT_EQ(expected, kinds);
    EXPECT_EQ(15u, always.size());
    const std::map<uint32_t, uint16_t> named = {{10000, PREFT_HEX},   {10073, PREFT_UINT},  {10005, PREFT_BOOL},
                                                {10236, PREFT_BLOCK}, {10672, PREFT_BLOCK}, {10795, PREFT_BLOCK}};
    for (const auto& [metric, type] : named) {
        ASSERT_TRUE(always.count(metric)) << metric;
        EXPECT_EQ(type, always[metric]) << metric;
    }
    // Reals are single precision but one; integers are 32 bits but one.
    int wideReals = 0, wideInts = 0;
    for (int i = 0; i < g_PrefDescCount; ++i) {
        const tPREFDESC& row = g_PrefDescTable[i];
        wideReals += TypeOf(row) == PREFT_REAL && row.size == 8;
        wideInts += TypeOf(row) == PREFT_INT && row.size == 8;
        if (TypeOf(row) == PREFT_DOUBLE || TypeOf(row) == PREFT_TIME) {
            EXPECT_EQ(8u, row.size) << row.metric;
        }
    }
    EXPECT_EQ(1, wideReals);
    EXPECT_EQ(1, wideInts);
}

TEST(PrefTableShapeTest, DescriptionsKeepTheirSpaces)
{
    std::set<std::wstring> texts;
    for (int i = 0; i < g_PrefDescCount; ++i) {
        if (g_PrefDescTable[i].description)
            texts.insert(g_PrefDescTable[i].description);
    }
    for (const wchar_t* t : {L"Reader pool min  size (bytes)", L"Video  Plug-In Path",
                             L"Try 24 bit Packed first on Rec ", L"Play while Recording (SRP) "})
        EXPECT_TRUE(texts.count(t)) << t;
}

// The default image holds the stored defaults, before normalisation derives anything from them.
TEST(PrefTableShapeTest, TheDefaultImageHoldsTheStoredDefaults)
{
    const struct {
        uint32_t metric;
        uint32_t value;
    } cases[] = {{10473, 0}, {10474, 3}};
    for (const auto& c : cases) {
        const tPREFDESC* row = nullptr;
        for (int i = 0; i < g_PrefDescCount && !row; ++i)
            if (g_PrefDescTable[i].metric == c.metric && IsStored(g_PrefDescTable[i]))
                row = &g_PrefDescTable[i];
        ASSERT_NE(nullptr, row) << c.metric;
        ASSERT_EQ(4u, row->size) << c.metric;
        uint32_t value = 0;
        memcpy(&value, FieldOf(&g_DefaultPrefs, *row), 4);
        EXPECT_EQ(c.value, value) << c.metric;
    }
    // Normalised, "Default Event Group Flags" follows "Event Group Selection" (off).
    tPREFS normal = g_DefaultPrefs;
    NormalizePreferences(&normal);
    EXPECT_EQ(1u, normal.defaultEventGroupFlags);
}

// Every stored row takes a value other than its default, one that normalisation keeps; after a save and
// a restart each reads back as it was saved.
TEST_F(PrefTableTest, EveryRowReadsBackAfterARestart)
{
    NkSetMetric(m_store, 10000, PREFS_VERSION);
    tPREFS record = Reload();
    std::vector<const tPREFDESC*> tried;
    std::vector<uint32_t> fixed;
    for (int i = 0; i < g_PrefDescCount; ++i) {
        const tPREFDESC& row = g_PrefDescTable[i];
        // The version, the checksum and the running flag are the store's own; a reset request would
        // throw every other value away at the restart.
        if (!IsStored(row) || (row.typeFlags & PREFF_ALWAYSSAVE && row.size == 4) || row.position == 8)
            continue;
        bool kept = false;
        for (const auto& value : Candidates(row)) {
            tPREFS alone = g_DefaultPrefs;
            memcpy(FieldOf(&alone, row), value.data(), row.size);
            NormalizePreferences(&alone);
            if (!SameField(alone, g_DefaultPrefs, row)) {
                memcpy(FieldOf(&record, row), FieldOf(&alone, row), row.size);
                kept = true;
                break;
            }
        }
        if (kept)
            tried.push_back(&row);
        else
            fixed.push_back(row.metric);
    }
    // The rows that normalisation forces, derives or allows only one other value in keep their defaults.
    EXPECT_EQ(std::vector<uint32_t>({10056, 10049, 10346, 10347, 10072, 10271, 10616, 10445, 10533, 10568}), fixed);
    NormalizePreferences(&record);
    SavePreferences(&record);
    tPREFS loaded = Reload();
    int differing = 0;
    for (const tPREFDESC* row : tried) {
        SCOPED_TRACE(row->metric);
        EXPECT_TRUE(SameField(record, loaded, *row));
        differing += !SameField(loaded, g_DefaultPrefs, *row);
    }
    // Rows tied to one another may pull a few values back together; nearly all stay changed.
    EXPECT_GE(differing, static_cast<int>(tried.size()) - 3);
    EXPECT_GT(tried.size(), 700u);
}

// A store with a value of the wrong kind, and then one of the wrong size, in every row: the next start
// has the defaults and touches nothing but the running flag.
TEST_F(PrefTableTest, NoiseInEveryRowReadsAsDefaults)
{
    tPREFS defaults = Reload();
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass ? "wrong size" : "wrong kind");
        shelltest::DeleteStoreRoot(kRoot);
        NkMetric_Close(m_store);
        ASSERT_EQ(0, NkMetric_Open(&m_store, kRoot, NK_PRODUCT_VERSION, nullptr));
        g_hPrefStore = m_store;
        NkSetMetric(m_store, 10000, PREFS_VERSION);
        for (int i = 0; i < g_PrefDescCount; ++i) {
            const tPREFDESC& row = g_PrefDescTable[i];
            if (!IsStored(row) || row.metric == 10000)
                continue;
            int32_t n = static_cast<int32_t>(row.metric);
            bool text = TypeOf(row) == PREFT_TEXT;
            if (pass == 0) {
                if (text)
                    NkSetMetric(m_store, n, 12345);
                else if (row.size == 4)
                    NkSetMetricString(m_store, n, L"noise");
                else
                    NkSetMetric(m_store, n, 7);
            } else if (!text && row.size != 4) {
                std::vector<uint8_t> noise(row.size + 3, 0xA5);
                NkSetMetricBinary(m_store, n, noise.data(), static_cast<int32_t>(noise.size()));
            } else if (!text) {
                uint8_t noise[2] = {0xA5, 0xA5};
                NkSetMetricBinary(m_store, n, noise, 2);
            }
        }
        auto before = shelltest::StoreSnapshot(kRoot);
        tPREFS loaded = Reload();
        for (int i = 0; i < g_PrefDescCount; ++i) {
            const tPREFDESC& row = g_PrefDescTable[i];
            if (IsStored(row)) {
                EXPECT_TRUE(SameField(loaded, defaults, row)) << row.metric;
            }
        }
        auto after = shelltest::StoreSnapshot(kRoot);
        before.erase(L"10005");
        after.erase(L"10005");
        EXPECT_EQ(before, after) << "loading writes nothing but the running flag";
    }
}

// Nothing reaches the store until a value really changes: saving what was loaded rewrites the same
// values, and one change writes one more.
TEST_F(PrefTableTest, SavingWhatWasLoadedChangesNothing)
{
    NkSetMetric(m_store, 10000, PREFS_VERSION);
    NkSetMetric(m_store, 10070, 3);
    NkSetMetricString(m_store, 10605, L"Plug-Ins");
    tPREFS record = Reload();
    SavePreferences(&record);
    auto first = shelltest::StoreSnapshot(kRoot);
    record = Reload();
    SavePreferences(&record);
    EXPECT_EQ(first, shelltest::StoreSnapshot(kRoot));

    record = Reload();
    record.enableSnapping = 0;
    SavePreferences(&record);
    auto changed = shelltest::StoreSnapshot(kRoot);
    EXPECT_EQ(first.size() + 1, changed.size());
    EXPECT_TRUE(changed.count(L"10192"));
}

TEST_F(PrefTableTest, EmptyStoreSavesOnlyTheAlwaysSavedRows)
{
    tPREFS record = Reload();
    EXPECT_EQ(0, memcmp(&record.version, &g_DefaultPrefs.version, 4));
    SavePreferences(&record);
    std::set<std::wstring> expected;
    for (int i = 0; i < g_PrefDescCount; ++i) {
        const tPREFDESC& row = g_PrefDescTable[i];
        if (IsStored(row) && (row.typeFlags & PREFF_ALWAYSSAVE))
            expected.insert(std::to_wstring(row.metric) + (row.size == 4 ? L"" : L".bin"));
    }
    auto names = shelltest::StoreValueNames(kRoot);
    EXPECT_EQ(expected, std::set<std::wstring>(names.begin(), names.end()));
    EXPECT_EQ(15u, expected.size());
    // Each is written as it is, here its default.
    for (int i = 0; i < g_PrefDescCount; ++i) {
        const tPREFDESC& row = g_PrefDescTable[i];
        if (!IsStored(row) || !(row.typeFlags & PREFF_ALWAYSSAVE) || row.size != 4 || row.metric == 10073)
            continue;
        uint32_t value = 0;
        memcpy(&value, FieldOf(&g_DefaultPrefs, row), 4);
        EXPECT_EQ(static_cast<int32_t>(row.metric == 10000 ? PREFS_VERSION : value),
                  NkGetMetric(m_store, static_cast<int32_t>(row.metric))) << row.metric;
    }
}

// With 1 GB of usable memory the reader pool minimum keeps between 8 MB and 504 MB.
TEST(PrefNormalizeTest, ReaderPoolFollowsTheMemory)
{
    struct tCASE {
        uint32_t memoryMB, stored, expected;
    } cases[] = {
        {1024, 1u << 30, 528482304u},
        {1024, 4u << 20, 8u << 20},
        {1024, 100u << 20, 100u << 20},
        {4096, 0xFFFFFFFFu, 2040u << 20},
        {8, 64u << 20, 64u << 20},  // too little memory for any bound: only the minimum holds
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.memoryMB);
        Prefs_SetUsableMemoryMB(c.memoryMB);
        tPREFS p = g_DefaultPrefs;
        p.readerPoolMinSizeBytes = c.stored;
        NormalizePreferences(&p);
        EXPECT_EQ(c.expected, p.readerPoolMinSizeBytes);
    }
    Prefs_SetUsableMemoryMB(0);
    // The machine's own figure never counts on more than a 32-bit address space.
    EXPECT_GT(Prefs_GetUsableMemoryMB(), 0u);
    EXPECT_LE(Prefs_GetUsableMemoryMB(), 4096u);
}

TEST(PrefNormalizeTest, NormalisingTwiceChangesNothing)
{
    std::mt19937 random(1234);
    for (int round = 0; round < 200; ++round) {
        tPREFS p;
        uint8_t* bytes = reinterpret_cast<uint8_t*>(&p);
        for (size_t i = 0; i < sizeof(p); ++i)
            bytes[i] = static_cast<uint8_t>(random());
        if (round % 2) {
            // Half the rounds start near the defaults, where the derived rules take part.
            p = g_DefaultPrefs;
            for (int k = 0; k < 40; ++k) {
                const tPREFDESC& row = g_PrefDescTable[random() % g_PrefDescCount];
                for (uint32_t b = 0; b < row.size && b < 8; ++b)
                    bytes[row.position + b] = static_cast<uint8_t>(random());
            }
        }
        NormalizePreferences(&p);
        tPREFS again = p;
        NormalizePreferences(&again);
        ASSERT_EQ(0, memcmp(&again, &p, sizeof(p))) << "round " << round;
    }
}

} // namespace
