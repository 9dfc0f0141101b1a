// The order of the Media Pool's columns: each column's own rule, the primary and secondary sort
// and what a header click does to them.
#include <gtest/gtest.h>

#include <windows.h>

#include "mediapool/pool_items.h"

namespace {

// Fills in the name, size, sample rate and audio index; other members keep whatever tPOOLITEM
// starts with. An audio index of -1 marks an item without audio.
tPOOLITEM Item(const wchar_t* name, int64_t size, uint32_t rate, bool audio)
{
    tPOOLITEM item;
    item.text[POOLCOL_NAME] = name;
    item.fileSize = size;
    item.sampleRate = rate;
    item.audioIndex = audio ? 0 : -1;
    return item;
}

} // namespace

TEST(PoolItems, EachColumnComparesByItsOwnRule)
{
    // The rates tell a numeric comparison from a textual one: 8000 is below 44100, so -1 is
    // expected, while as text "8000" would come after "44100".
    const tPOOLITEM a = Item(L"a.wav", 5000, 8000, true);
    const tPOOLITEM b = Item(L"B.wav", 300, 44100, true);
    const tPOOLITEM still = Item(L"c.png", 100, 0, false);
    struct Case {
        const char* label;
        const tPOOLITEM* x;
        const tPOOLITEM* y;
        int32_t column;
        int expected;
    } cases[] = {
        // Names compare by code unit: capitals first.
        {"name, case counts", &a, &b, POOLCOL_NAME, 1},
        {"size as a number, not as text", &a, &b, POOLCOL_SIZE, 1},
        {"sample rate", &a, &b, POOLCOL_SAMPLERATE, -1},
        {"no audio sorts before audio", &still, &a, POOLCOL_SAMPLERATE, -1},
        {"two without audio are equal", &still, &still, POOLCOL_CHANNELS, 0},
        {"an unknown column is equal text", &a, &b, POOLCOL_COMMENT, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        EXPECT_EQ(k.expected, PoolItem_Compare(k.x, k.y, k.column));
        // The swapped call must give the exact opposite, so the results have to be -1, 0 or 1 and
        // not just any negative or positive number.
        EXPECT_EQ(-k.expected, PoolItem_Compare(k.y, k.x, k.column));
    }
}

TEST(PoolItems, OfflineMediaHaveNoStreamValuesToSortBy)
{
    tPOOLITEM online = Item(L"a.wav", 1, 8000, true);
    tPOOLITEM offline = Item(L"b.wav", 1, 96000, true);
    // If its 96000 still counted, offline would compare as 1 against 8000. The expected -1 puts it
    // where an item without audio goes, before those that have it.
    offline.offline = true;
    EXPECT_EQ(-1, PoolItem_Compare(&offline, &online, POOLCOL_SAMPLERATE));
}

TEST(PoolItems, TiesBreakByNameExceptForNameAndPath)
{
    tPOOLSORT sort;
    PoolSort_SetColumn(&sort, POOLCOL_SIZE, false);
    EXPECT_EQ(POOLCOL_SIZE, sort.primary);
    EXPECT_FALSE(sort.primaryUp);
    EXPECT_EQ(POOLCOL_NAME, sort.secondary);
    // The tie-break takes the direction of the primary column.
    EXPECT_FALSE(sort.secondaryUp);
    const tPOOLITEM a = Item(L"a", 10, 0, false), b = Item(L"b", 10, 0, false), big = Item(L"c", 99, 0, false);
    // By name a comes before b, which is -1; descending turns that into 1.
    EXPECT_EQ(1, PoolSort_Compare(&sort, &a, &b));     // equal size: names, descending
    EXPECT_EQ(-1, PoolSort_Compare(&sort, &big, &a));  // larger first
    for (int32_t column : {POOLCOL_NAME, POOLCOL_PATH}) {
        PoolSort_SetColumn(&sort, column, true);
        EXPECT_EQ(POOLCOL_NONE, sort.secondary);
    }
    // 99 is no column, so the sort falls back to the name.
    PoolSort_SetColumn(&sort, 99, true);
    EXPECT_EQ(POOLCOL_NAME, sort.primary);
}

TEST(PoolItems, AHeaderClickTurnsTheSortedColumnAndSortsAnotherAscending)
{
    tPOOLSORT sort;
    PoolSort_SetColumn(&sort, POOLCOL_LENGTH, true);
    // A second click on the sorted column flips the primary and secondary directions together.
    PoolSort_OnHeaderClick(&sort, POOLCOL_LENGTH);
    EXPECT_EQ(POOLCOL_LENGTH, sort.primary);
    EXPECT_FALSE(sort.primaryUp);
    EXPECT_FALSE(sort.secondaryUp);
    // The sort was descending here, so this shows that a new column starts ascending and does not
    // inherit the direction.
    PoolSort_OnHeaderClick(&sort, POOLCOL_TYPE);
    EXPECT_EQ(POOLCOL_TYPE, sort.primary);
    EXPECT_TRUE(sort.primaryUp);
    EXPECT_TRUE(sort.secondaryUp);
}
