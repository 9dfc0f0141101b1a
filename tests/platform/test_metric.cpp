/*
 * Tests a settings store that keeps numbers, booleans, texts and binary blocks under integer
 * numbers as values of one registry key. The fixture starts from a deleted store and opens the
 * same key a second time as raw, so a test can plant values the store would not write itself and
 * inspect what it did write. Later tests read through snapshots, which are frozen copies, and
 * through a store that keeps a copy of its key while raw plays another writer. Handles are closed
 * before the store is deleted, and the deletion must leave no trace of the root key.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "nkmetric.h"
#include "result.h"

namespace {

// Its own store: the framework tests run beside these in the same prefix with a store of their own.
constexpr const wchar_t* kRoot = L"TovinTestPlatform";
constexpr uint32_t kVersion = 0x5000086;

class Metric : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Removes what an aborted run may have left. The result is ignored, since usually there is
        // nothing to delete.
        NkMetric_DeleteStore(kRoot, kVersion, nullptr);
        ASSERT_EQ(0, NkMetric_Open(&store, kRoot, kVersion, nullptr));
        // The path is spelled out, so it has to follow the key that the store makes from kRoot and
        // kVersion; change one and the other must change too. The open succeeds only because
        // NkMetric_Open has just created the key.
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\TovinTestPlatform\\5.0", 0, KEY_ALL_ACCESS, &raw));
    }
    void TearDown() override
    {
        RegCloseKey(raw);
        NkMetric_Close(store);
        EXPECT_EQ(0, NkMetric_DeleteStore(kRoot, kVersion, nullptr));
        HKEY gone = nullptr;
        // The root key itself must be gone, not only the version's key below it.
        EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\TovinTestPlatform", 0, KEY_READ, &gone));
    }
    // Writes past the store, with type and byte count taken as given, so a test can plant wrong
    // types, cut texts and odd sizes. A failed assertion here leaves only this helper, not the
    // calling test.
    void PutRaw(const wchar_t* name, DWORD type, const void* data, DWORD bytes)
    {
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(raw, name, 0, type, static_cast<const BYTE*>(data), bytes));
    }
    HNKMETRIC store = nullptr;
    HKEY raw = nullptr;
};

TEST_F(Metric, ValuesOfEveryKindRoundTrip)
{
    EXPECT_EQ(0, NkSetMetric(store, 10005, 1));
    // A negative number has to survive being kept as an unsigned registry DWORD.
    EXPECT_EQ(0, NkSetMetric(store, 10010, -42));
    EXPECT_EQ(0, NkSetMetricBool(store, 10011, TRUE));
    EXPECT_EQ(0, NkSetMetricString(store, 10006, L"C:\\Projects\\song.tov"));
    const uint8_t block[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(0, NkSetMetricBinary(store, 100, block, sizeof block));

    EXPECT_EQ(1, NkGetMetric(store, 10005));
    EXPECT_EQ(-42, NkGetMetricEx(store, 10010, -100, 100, 7));
    EXPECT_TRUE(NkGetMetricBool(store, 10011, FALSE));
    wchar_t text[260];
    // The answer is the length in characters without the terminator: 3 for the drive, 8 for the
    // folder, 1 for the backslash and 8 for the file name.
    EXPECT_EQ(20, NkGetMetricStringEx(store, 10006, text, 260, nullptr, 0));
    EXPECT_STREQ(L"C:\\Projects\\song.tov", text);
    uint8_t back[6] = {};
    EXPECT_EQ(6, NkGetMetricBinary(store, 100, back, sizeof back));
    EXPECT_EQ(0, std::memcmp(block, back, sizeof block));

    // Values are named by their number in the version's key.
    DWORD v = 0, size = sizeof v;
    // Numbers use the bare decimal name; texts add ".txt" and blocks ".bin", as the tests with
    // planted values show.
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(raw, L"10005", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size));
    EXPECT_EQ(1u, v);
}

TEST_F(Metric, MissingValuesGiveTheDefaults)
{
    EXPECT_EQ(0, NkGetMetric(store, 1));
    EXPECT_EQ(15, NkGetMetricEx(store, 100, 0, 300, 15));
    EXPECT_TRUE(NkGetMetricBool(store, 1, TRUE));
    uint8_t buf[8];
    EXPECT_EQ(0, NkGetMetricBinary(store, 1, buf, sizeof buf));
    // Filled beforehand, so the checks prove that a failed read replaces the old contents with the
    // default.
    wchar_t text[16] = L"junk";
    EXPECT_EQ(NK_E_NOTFOUND, NkGetMetricStringEx(store, 1, text, 16, L"dflt", 0));
    EXPECT_STREQ(L"dflt", text);
    // The flag turns a missing value from an error into 0, and a null default becomes an empty
    // string.
    EXPECT_EQ(0, NkGetMetricStringEx(store, 1, text, 16, nullptr, NKMETRIC_ABSENTOK));
    EXPECT_STREQ(L"", text);
    EXPECT_EQ(NK_E_NOTFOUND, NkDoesMetricExist(store, 1, NKMETRIC_ANY));
    // A closed or never-opened store reads as the defaults too.
    EXPECT_EQ(9, NkGetMetricEx(nullptr, 1, 0, 10, 9));
    EXPECT_FALSE(NkGetMetricBool(nullptr, 1, FALSE));
}

TEST_F(Metric, OneNumberHoldsOneValueOfEachKind)
{
    const uint8_t record[40] = {9};
    // Text and block live side by side under number 0 because their value names differ. Deleting
    // one kind therefore leaves the other, and NKMETRIC_ANY covers what is left.
    ASSERT_EQ(0, NkSetMetricString(store, 0, L"My template"));
    ASSERT_EQ(0, NkSetMetricBinary(store, 0, record, sizeof record));
    EXPECT_EQ(0, NkDoesMetricExist(store, 0, NKMETRIC_TEXT));
    EXPECT_EQ(0, NkDoesMetricExist(store, 0, NKMETRIC_BINARY));
    EXPECT_EQ(NK_E_NOTFOUND, NkDoesMetricExist(store, 0, NKMETRIC_NUMBER));
    EXPECT_EQ(0, NkDeleteMetric(store, 0, NKMETRIC_TEXT));
    EXPECT_EQ(NK_E_NOTFOUND, NkDoesMetricExist(store, 0, NKMETRIC_TEXT));
    EXPECT_EQ(0, NkDoesMetricExist(store, 0, NKMETRIC_BINARY));
    EXPECT_EQ(0, NkDeleteMetric(store, 0, NKMETRIC_ANY));
    EXPECT_EQ(NK_E_NOTFOUND, NkDoesMetricExist(store, 0, NKMETRIC_ANY));
    EXPECT_EQ(0, NkDeleteMetric(store, 0, NKMETRIC_ANY));  // deleting nothing succeeds
}

TEST_F(Metric, OnlyValuesThatDifferFromTheDefaultAreWritten)
{
    // The last argument is the default. Writing a value equal to it stores nothing, so a missing
    // value and the default mean the same to a reader that uses the same default.
    EXPECT_EQ(0, NkSetMetricEx(store, 10067, 0, 0));
    EXPECT_EQ(NK_E_NOTFOUND, NkDoesMetricExist(store, 10067, NKMETRIC_NUMBER));
    EXPECT_EQ(0, NkSetMetricEx(store, 10067, 1, 0));
    EXPECT_EQ(0, NkDoesMetricExist(store, 10067, NKMETRIC_NUMBER));
    EXPECT_EQ(0, NkSetMetricEx(store, 10067, 0, 0));  // back to the default: the value goes
    EXPECT_EQ(NK_E_NOTFOUND, NkDoesMetricExist(store, 10067, NKMETRIC_NUMBER));
    // Starts at 1 so that a failed query cannot pass for an empty key.
    DWORD values = 1;
    RegQueryInfoKeyW(raw, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(0u, values);
}

TEST_F(Metric, ForeignOrCorruptValuesReadAsDefaults)
{
    PutRaw(L"1", REG_SZ, L"12", 6);                       // a text where a number belongs
    const uint8_t two[2] = {1, 0};
    PutRaw(L"2", REG_BINARY, two, 2);                     // a short block
    DWORD big = 5000;
    PutRaw(L"3", REG_DWORD, &big, 4);                     // out of range
    DWORD five = 5;
    PutRaw(L"4", REG_DWORD, &five, 4);                    // not a boolean
    PutRaw(L"5.bin", REG_DWORD, &five, 4);                // a number where a block belongs
    PutRaw(L"6.txt", REG_BINARY, two, 2);                 // a block where a text belongs
    const uint8_t large[64] = {};
    PutRaw(L"7.bin", REG_BINARY, large, sizeof large);    // larger than the caller's record
    PutRaw(L"8.txt", REG_SZ, L"a long text here", 34);    // longer than the caller's buffer
    const wchar_t odd[3] = {L'a', L'b', L'c'};
    // Five bytes hold two whole characters and half of a third. The read drops the half and adds
    // the terminator, giving "ab" and length 2.
    PutRaw(L"9.txt", REG_SZ, odd, 5);                     // no terminator, odd size
    uint64_t eight = 0x1122334455667788ull;
    PutRaw(L"10", REG_QWORD, &eight, 8);

    EXPECT_EQ(0, NkGetMetric(store, 1));
    EXPECT_EQ(77, NkGetMetricEx(store, 1, 0, 100, 77));
    EXPECT_EQ(77, NkGetMetricEx(store, 2, 0, 100, 77));
    EXPECT_EQ(77, NkGetMetricEx(store, 3, 0, 100, 77));
    // The range belongs to the call, not to the value: 5000 is refused with a limit of 100 and
    // accepted with 10000, and the refused read did not alter it.
    EXPECT_EQ(5000, NkGetMetricEx(store, 3, 0, 10000, 77));
    // A stored 5 counts as neither true nor false, so the result follows the default both ways.
    EXPECT_TRUE(NkGetMetricBool(store, 4, TRUE));
    EXPECT_FALSE(NkGetMetricBool(store, 4, FALSE));
    // The widest range rules out a range error; the 64-bit type alone makes this a default.
    EXPECT_EQ(77, NkGetMetricEx(store, 10, INT32_MIN, INT32_MAX, 77));
    uint8_t rec[24] = {};
    EXPECT_EQ(0, NkGetMetricBinary(store, 5, rec, sizeof rec));
    // A block of 64 bytes does not fit the 24 of the record, and nothing is delivered rather than
    // a part of it.
    EXPECT_EQ(0, NkGetMetricBinary(store, 7, rec, sizeof rec));
    wchar_t text[8] = L"junk";
    EXPECT_EQ(0, NkGetMetricStringEx(store, 6, text, 8, L"d", NKMETRIC_ABSENTOK));
    EXPECT_STREQ(L"d", text);
    // The text needs 17 characters with its terminator and the buffer has 8. It is not cut short;
    // the default is given and the call reports it as not found.
    EXPECT_EQ(NK_E_NOTFOUND, NkGetMetricStringEx(store, 8, text, 8, L"d", 0));
    EXPECT_STREQ(L"d", text);
    EXPECT_EQ(2, NkGetMetricStringEx(store, 9, text, 8, nullptr, 0));
    EXPECT_STREQ(L"ab", text);
}

TEST_F(Metric, BinaryExReportsTheSize)
{
    const uint8_t block[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_EQ(0, NkSetMetricBinary(store, 2300, block, sizeof block));
    int32_t size = -1;
    // Asking with no buffer is the way to learn the size: the call fails with the buffer error but
    // still reports 10.
    EXPECT_EQ(NK_E_METRICBUFFER, NkGetMetricBinaryEx(store, 2300, nullptr, 0, &size));
    EXPECT_EQ(10, size);
    uint8_t small[4];
    EXPECT_EQ(NK_E_METRICBUFFER, NkGetMetricBinaryEx(store, 2300, small, sizeof small, &size));
    EXPECT_EQ(10, size);
    uint8_t back[16] = {};
    EXPECT_EQ(0, NkGetMetricBinaryEx(store, 2300, back, sizeof back, &size));
    EXPECT_EQ(10, size);
    EXPECT_EQ(10, back[9]);
    // A missing value sets the size to 0, which tells it from a value that is merely too large for
    // the buffer.
    EXPECT_EQ(NK_E_NOTFOUND, NkGetMetricBinaryEx(store, 2301, back, sizeof back, &size));
    EXPECT_EQ(0, size);
}

// A snapshot answers every read as the store does, for sound, foreign and damaged values alike.
TEST_F(Metric, ASnapshotReadsAsTheStoreDid)
{
    const uint8_t two[2] = {1, 0};
    DWORD five = 5, big = 5000;
    const uint8_t large[64] = {9};
    const wchar_t odd[3] = {L'a', L'b', L'c'};
    uint64_t eight = 0x1122334455667788ull;
    PutRaw(L"1", REG_SZ, L"12", 6);
    PutRaw(L"2", REG_BINARY, two, 2);
    PutRaw(L"3", REG_DWORD, &big, 4);
    PutRaw(L"4", REG_DWORD, &five, 4);
    PutRaw(L"5.bin", REG_DWORD, &five, 4);
    PutRaw(L"6.txt", REG_BINARY, two, 2);
    PutRaw(L"7.bin", REG_BINARY, large, sizeof large);
    PutRaw(L"8.txt", REG_SZ, L"a long text here", 34);
    PutRaw(L"9.txt", REG_SZ, odd, 5);
    PutRaw(L"10", REG_QWORD, &eight, 8);
    // Zero bytes, so not even a terminator is stored.
    PutRaw(L"11.txt", REG_SZ, L"", 0);
    // Number 12 carries all three kinds at once, so a snapshot that mixed them up would show.
    ASSERT_EQ(0, NkSetMetric(store, 12, -42));
    ASSERT_EQ(0, NkSetMetricString(store, 12, L"twelve"));
    ASSERT_EQ(0, NkSetMetricBinary(store, 12, two, 2));
    HNKMETRIC snapshot = nullptr;
    ASSERT_EQ(0, NkMetric_OpenSnapshot(&snapshot, store));

    // What each read gives, as text, for any number 0..13 and every kind.
    auto reads = [](HNKMETRIC from, int32_t n) {
        // Puts the results of the reads into one string, so store and snapshot are compared in a
        // single check and a difference shows in the failure message. Blocks and texts are read
        // into a small and a large buffer: the 64-byte block fits 80 bytes but not 4, and the long
        // text fits 64 characters but not 8.
        std::wstring out;
        wchar_t text[8] = L"junk", wide[64] = L"";
        uint8_t small[4] = {}, room[80] = {};
        int32_t size = -1;
        for (int32_t kind : {NKMETRIC_ANY, NKMETRIC_TEXT, NKMETRIC_BINARY, NKMETRIC_NUMBER})
            out += std::to_wstring(NkDoesMetricExist(from, n, kind)) + L",";
        out += std::to_wstring(NkGetMetric(from, n)) + L"," + std::to_wstring(NkGetMetricEx(from, n, 0, 100, 77)) +
               L"," + std::to_wstring(NkGetMetricBool(from, n, 2)) + L",";
        out += std::to_wstring(NkGetMetricBinary(from, n, small, sizeof small)) + L",";
        out += std::to_wstring(NkGetMetricBinary(from, n, room, sizeof room)) + L":" + std::to_wstring(room[0]) + L",";
        out += std::to_wstring(NkGetMetricBinaryEx(from, n, small, sizeof small, &size)) + L":" +
               std::to_wstring(size) + L",";
        out += std::to_wstring(NkGetMetricBinaryEx(from, n, nullptr, 0, &size)) + L":" + std::to_wstring(size) + L",";
        out += std::to_wstring(NkGetMetricStringEx(from, n, text, 8, L"d", 0)) + L":" + text + L",";
        out += std::to_wstring(NkGetMetricString(from, n, wide, 64)) + L":" + wide;
        return out;
    };
    // Numbers 0 and 13 have no value, so the missing case is compared as well.
    for (int32_t n = 0; n <= 13; ++n)
        EXPECT_EQ(reads(store, n), reads(snapshot, n)) << "number " << n;

    // It keeps what it copied, and takes no writes.
    ASSERT_EQ(0, NkSetMetric(store, 12, 7));
    ASSERT_EQ(0, NkDeleteMetric(store, 12, NKMETRIC_TEXT));
    // The store now has 7 and no text under 12, while the snapshot still answers with what it
    // copied.
    EXPECT_EQ(-42, NkGetMetric(snapshot, 12));
    EXPECT_EQ(0, NkDoesMetricExist(snapshot, 12, NKMETRIC_TEXT));
    EXPECT_EQ(NK_E_INVALIDARG, NkSetMetric(snapshot, 12, 1));
    EXPECT_EQ(NK_E_INVALIDARG, NkSetMetricString(snapshot, 12, L"x"));
    EXPECT_EQ(NK_E_INVALIDARG, NkDeleteMetric(snapshot, 12, NKMETRIC_ANY));
    HNKMETRIC sub = nullptr;
    // A snapshot has no sub-stores to open; the refusal leaves the handle null, and sub is used
    // again below.
    EXPECT_EQ(NK_E_INVALIDARG, NkMetric_OpenSubKey(&sub, snapshot, L"Sub"));
    EXPECT_EQ(nullptr, sub);
    EXPECT_EQ(7, NkGetMetric(store, 12));
    EXPECT_EQ(0, NkMetric_Close(snapshot));

    // A snapshot of an empty store, and of a snapshot.
    ASSERT_EQ(0, NkMetric_OpenSubKey(&sub, store, L"Empty"));
    HNKMETRIC none = nullptr, again = nullptr;
    ASSERT_EQ(0, NkMetric_OpenSnapshot(&none, sub));
    EXPECT_EQ(NK_E_NOTFOUND, NkDoesMetricExist(none, 0, NKMETRIC_ANY));
    // Taken after the writes above, so it holds 7 where the first snapshot held -42. The copy made
    // from it must agree without going back to the store.
    ASSERT_EQ(0, NkMetric_OpenSnapshot(&again, store));
    HNKMETRIC copy = nullptr;
    ASSERT_EQ(0, NkMetric_OpenSnapshot(&copy, again));
    EXPECT_EQ(7, NkGetMetric(copy, 12));
    EXPECT_EQ(NK_E_POINTER, NkMetric_OpenSnapshot(&copy, nullptr));
    EXPECT_EQ(nullptr, copy);
    NkMetric_Close(again);
    NkMetric_Close(none);
    NkMetric_Close(sub);
}

// A store keeping a copy answers, writes and deletes as one that does not, whoever else writes its
// key: the copy is only trusted while the key was written by nobody since.
TEST_F(Metric, AKeptCopyFollowsEveryOtherWriter)
{
    ASSERT_EQ(0, NkMetric_KeepMirror(store));
    ASSERT_EQ(0, NkSetMetric(store, 1, 1));
    ASSERT_EQ(0, NkSetMetricString(store, 2, L"two"));
    const uint8_t block[3] = {7, 8, 9};
    ASSERT_EQ(0, NkSetMetricBinary(store, 3, block, 3));
    HNKMETRIC snapshot = nullptr;
    ASSERT_EQ(0, NkMetric_OpenSnapshot(&snapshot, store));
    // Holds compares kind, size and bytes. It answers 0 for a match and 1 for a difference or a
    // missing value.
    const int32_t one = 1, two = 2;
    EXPECT_EQ(0, NkMetric_Holds(snapshot, 1, NKMETRIC_NUMBER, &one, 4));
    EXPECT_EQ(1, NkMetric_Holds(snapshot, 1, NKMETRIC_NUMBER, &two, 4));
    EXPECT_EQ(1, NkMetric_Holds(snapshot, 1, NKMETRIC_BINARY, &one, 4)) << "another kind";
    // Text is compared with its terminator: three letters and the zero make 8 bytes, so 6 bytes of
    // the same letters do not match.
    EXPECT_EQ(0, NkMetric_Holds(snapshot, 2, NKMETRIC_TEXT, L"two", 8));
    EXPECT_EQ(1, NkMetric_Holds(snapshot, 2, NKMETRIC_TEXT, L"two", 6)) << "another size";
    EXPECT_EQ(0, NkMetric_Holds(store, 3, NKMETRIC_BINARY, block, 3));
    EXPECT_EQ(1, NkMetric_Holds(snapshot, 4, NKMETRIC_NUMBER, &one, 4));
    // With any kind allowed there is no single value to compare, so the call is refused rather
    // than answered.
    EXPECT_EQ(NK_E_INVALIDARG, NkMetric_Holds(snapshot, 1, NKMETRIC_ANY, &one, 4));
    NkMetric_Close(snapshot);

    // Each row: what another writer does to the key after the copy was made, then what the store is
    // asked, and the key's value after.
    DWORD five = 5;
    // The name serves as registry value name and, parsed, as the store's number. The after field
    // counts only where present is true.
    struct tCASE {
        const wchar_t* name;
        bool otherDeletes;
        int32_t write;   // -1: delete
        bool present;
        DWORD after;
    } cases[] = {
        {L"1", false, 1, true, 1},    // the same value again: nothing to do
        {L"1", true, 1, true, 1},     // deleted by the other: written again
        {L"1", false, 5, true, 5},
        {L"1", false, -1, false, 0},
        {L"9", false, -1, false, 0},  // written by the other only: deleted all the same
        {L"9", false, 5, true, 5},
    };
    for (const tCASE& c : cases) {
        // Opening a snapshot makes the store read its key at this point, before the other writer
        // steps in.
        ASSERT_EQ(0, NkMetric_OpenSnapshot(&snapshot, store));
        NkMetric_Close(snapshot);
        int32_t n = std::stoi(c.name);
        // Only number 9 is written by the other, always as 5. Number 1 is either deleted or left
        // alone. In the second row the store last knew 1, the other deletes it, and 1 is written
        // again: trusting the old copy would skip the write as unchanged and leave the value
        // missing.
        if (c.otherDeletes)
            RegDeleteValueW(raw, c.name);
        else if (n == 9)
            PutRaw(c.name, REG_DWORD, &five, 4);
        if (c.write < 0)
            EXPECT_EQ(0, NkDeleteMetric(store, n, NKMETRIC_ANY));
        else
            EXPECT_EQ(0, NkSetMetric(store, n, c.write));
        DWORD v = 0, size = sizeof v;
        // Read through raw, so the check sees the key itself and not the store's copy of it.
        const bool present =
            RegQueryValueExW(raw, c.name, nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size) == ERROR_SUCCESS;
        EXPECT_EQ(c.present, present) << c.name << " " << c.write;
        if (present) {
            EXPECT_EQ(c.after, v) << c.name << " " << c.write;
        }
        // The next snapshot reads what the key holds.
        ASSERT_EQ(0, NkMetric_OpenSnapshot(&snapshot, store));
        EXPECT_EQ(present ? 0 : NK_E_NOTFOUND, NkDoesMetricExist(snapshot, n, NKMETRIC_NUMBER)) << c.name;
        if (present) {
            EXPECT_EQ(static_cast<int32_t>(v), NkGetMetric(snapshot, n));
        }
        NkMetric_Close(snapshot);
        // Puts back the state the next row starts from: number 1 holds 1 and number 9 is absent.
        NkSetMetric(store, 1, 1);
        NkDeleteMetric(store, 9, NKMETRIC_ANY);
    }
    // Written through the store, then put back by the other: the same write again is made.
    ASSERT_EQ(0, NkMetric_OpenSnapshot(&snapshot, store));
    NkMetric_Close(snapshot);
    ASSERT_EQ(0, NkSetMetricString(store, 2, L"deux"));
    PutRaw(L"2.txt", REG_SZ, L"two", 8);
    // The store wrote this text itself last, yet the key now holds "two". The write has to go
    // through although the text equals the store's own latest one.
    ASSERT_EQ(0, NkSetMetricString(store, 2, L"deux"));
    wchar_t text[8] = L"";
    EXPECT_EQ(4, NkGetMetricString(store, 2, text, 8));
    EXPECT_STREQ(L"deux", text);
    EXPECT_EQ(NK_E_POINTER, NkMetric_KeepMirror(nullptr));
}

// The numbers a store holds values of a kind under, in rising order; names the store does not
// write, or of another type than their name says, are none of them.
TEST_F(Metric, ListsTheNumbersItHoldsValuesUnder)
{
    // No array and no room just asks for the count, which is 0 for an empty store.
    EXPECT_EQ(0, NkMetric_ListNumbers(store, NKMETRIC_ANY, nullptr, 0));
    const uint8_t block[4] = {1, 2, 3, 4};
    ASSERT_EQ(0, NkSetMetricBinary(store, 70000, block, 4));
    // Negative numbers are allowed and sort by value, so -3 comes before the others.
    ASSERT_EQ(0, NkSetMetricBinary(store, -3, block, 4));
    ASSERT_EQ(0, NkSetMetric(store, 12, 1));
    ASSERT_EQ(0, NkSetMetricString(store, 12, L"twelve"));
    ASSERT_EQ(0, NkSetMetricString(store, 5, L"five"));
    DWORD five = 5;
    PutRaw(L"8.bin", REG_DWORD, &five, 4);    // a number where a block belongs
    PutRaw(L"9x", REG_DWORD, &five, 4);       // not a name of the store's
    // The store writes 9 as "9"; a leading zero makes this a foreign name even though it would
    // parse as a number.
    PutRaw(L"09", REG_DWORD, &five, 4);
    int32_t numbers[8] = {};
    ASSERT_EQ(2, NkMetric_ListNumbers(store, NKMETRIC_BINARY, numbers, 8));
    EXPECT_EQ(-3, numbers[0]);
    EXPECT_EQ(70000, numbers[1]);
    // The four are -3, 5, 12 and 70000. Number 12 has a number and a text but counts once, and the
    // planted values 8, 9x and 09 are left out.
    ASSERT_EQ(4, NkMetric_ListNumbers(store, NKMETRIC_ANY, numbers, 8));
    EXPECT_EQ(5, numbers[1]);
    EXPECT_EQ(12, numbers[2]) << "one number for its two kinds";
    ASSERT_EQ(1, NkMetric_ListNumbers(store, NKMETRIC_NUMBER, numbers, 8));
    EXPECT_EQ(12, numbers[0]);
    // Only as many as there is room for are copied; the count is all of them.
    int32_t one[1] = {};
    // A count larger than the room given tells the caller that the list was cut and how large an
    // array it takes.
    EXPECT_EQ(4, NkMetric_ListNumbers(store, NKMETRIC_ANY, one, 1));
    EXPECT_EQ(-3, one[0]);
    HNKMETRIC snapshot = nullptr;
    ASSERT_EQ(0, NkMetric_OpenSnapshot(&snapshot, store));
    EXPECT_EQ(4, NkMetric_ListNumbers(snapshot, NKMETRIC_ANY, nullptr, 0));
    NkMetric_Close(snapshot);
    // A null store lists nothing instead of failing, as the reads do.
    EXPECT_EQ(0, NkMetric_ListNumbers(nullptr, NKMETRIC_ANY, numbers, 8));
}

TEST_F(Metric, SubStoresAreSubKeys)
{
    HNKMETRIC sub = nullptr, deep = nullptr, other = nullptr;
    ASSERT_EQ(0, NkMetric_OpenSubKey(&sub, store, L"Plug-In Manager.1"));
    // One call creates the whole chain of keys below the store, not just the last one.
    ASSERT_EQ(0, NkMetric_OpenSubKey(&deep, store, L"MIDI\\Outputs\\Port A"));
    // The path argument of NkMetric_Open reaches the same level as NkMetric_OpenSubKey, as the
    // look into raw below confirms.
    ASSERT_EQ(0, NkMetric_Open(&other, kRoot, kVersion, L"MRU Folders"));
    EXPECT_EQ(0, NkSetMetric(sub, 10, 1));
    EXPECT_EQ(0, NkSetMetric(deep, 10, 2));
    EXPECT_EQ(0, NkSetMetric(other, 10, 3));
    // The parent has no number 10 of its own, so 0 is the default; values in sub-stores do not
    // show through.
    EXPECT_EQ(0, NkGetMetric(store, 10));
    EXPECT_EQ(1, NkGetMetric(sub, 10));
    EXPECT_EQ(2, NkGetMetric(deep, 10));
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(raw, L"MIDI\\Outputs\\Port A", 0, KEY_READ, &key));
    RegCloseKey(key);
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(raw, L"MRU Folders", 0, KEY_READ, &key));
    RegCloseKey(key);
    // Closed first, because its key lies inside the tree that the next call deletes.
    NkMetric_Close(deep);
    // Deleting MIDI takes the keys nested under it along, and the other sub-stores are not
    // involved.
    EXPECT_EQ(0, NkMetric_DeleteSubKey(store, L"MIDI"));
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExW(raw, L"MIDI", 0, KEY_READ, &key));
    NkMetric_Close(sub);
    NkMetric_Close(other);
}

TEST_F(Metric, RefusesPathsOutsideTheStore)
{
    HNKMETRIC s = nullptr;
    // The root must be one plain, non-empty key name, so a backslash in it is refused.
    EXPECT_EQ(NK_E_INVALIDARG, NkMetric_Open(&s, L"A\\B", kVersion, nullptr));
    EXPECT_EQ(NK_E_INVALIDARG, NkMetric_Open(&s, L"", kVersion, nullptr));
    // A leading backslash or a missing path is a bad argument, while a missing store is reported
    // as a null pointer. In none of these cases is a handle handed out.
    EXPECT_EQ(NK_E_INVALIDARG, NkMetric_OpenSubKey(&s, store, L"\\Software"));
    EXPECT_EQ(NK_E_INVALIDARG, NkMetric_OpenSubKey(&s, store, nullptr));
    EXPECT_EQ(NK_E_POINTER, NkMetric_OpenSubKey(&s, nullptr, L"x"));
    EXPECT_EQ(nullptr, s);
}

}  // namespace
