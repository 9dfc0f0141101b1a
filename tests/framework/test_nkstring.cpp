/*
 * Checks a reference-counted wide string that copies its text only on writing. Each string points
 * at its text, with the share count, length and capacity stored just before it, and empty values
 * can point at one static string that is never counted. Copies share a buffer until one of them is
 * changed. The tests compare text addresses, counts and capacities to tell sharing from copying,
 * and make allocations fail to see that the old text survives. The fixture compares the number of
 * live allocations before and after each test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "framework/mem.h"
#include "framework/nkstring.h"
#include "nkprintf.h"

namespace {

// A plain read of the header, meaningful only while no other thread is changing the count. The
// shared empty string gives -1.
LONG Refs(const CNkString& s) { return s.GetData()->nRefs; }
// Counted in characters, without the terminator.
int32_t Capacity(const CNkString& s) { return s.GetData()->nCapacity; }

// Every test leaves the allocator as it found it.
struct NkStringTest : testing::Test {
    int32_t liveBefore = 0;
    void SetUp() override { liveBefore = Mem_GetLiveCount(); }
    void TearDown() override
    {
        // Turns forced failures off even when a fatal check left the test early. The test's own
        // strings are already destroyed by now, so the count below should match.
        Mem_SetFailAfter(-1);
        EXPECT_EQ(liveBefore, Mem_GetLiveCount()) << "string buffers leaked or freed twice";
    }
};

TEST_F(NkStringTest, EmptyValuesShareOneStaticString)
{
    CNkString a;
    CNkString b(L"");
    CNkString c(static_cast<const wchar_t*>(nullptr));
    // The number 100 is no readable address, so the constructor must recognise it by its value and
    // never read it as text.
    CNkString d(reinterpret_cast<const wchar_t*>(static_cast<uintptr_t>(100)));  // a resource id
    EXPECT_EQ(a.m_pszData, b.m_pszData);
    EXPECT_EQ(a.m_pszData, c.m_pszData);
    EXPECT_EQ(a.m_pszData, d.m_pszData);
    EXPECT_TRUE(CNkString_IsSharedEmpty(&d));
    EXPECT_EQ(-1, Refs(a));
    EXPECT_EQ(0, a.GetLength());
    EXPECT_STREQ(L"", a);
    EXPECT_EQ(liveBefore, Mem_GetLiveCount());
}

TEST_F(NkStringTest, BufferLayoutIsExact)
{
    const int32_t before = Mem_GetLiveCount();
    CNkString s(L"hello");
    EXPECT_EQ(before + 1, Mem_GetLiveCount());
    EXPECT_EQ(1, Refs(s));
    EXPECT_EQ(5, s.GetLength());
    EXPECT_EQ(5, Capacity(s));
    EXPECT_EQ(0, s.m_pszData[5]);
    // The length is the word 8 bytes before the text.
    EXPECT_EQ(5, *reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(s.m_pszData) - 8));
    // Five 2-byte characters take 10 bytes. The other 14 are three 4-byte header fields and the
    // 2-byte terminator, 24 in all.
    EXPECT_EQ(2 * 5 + 14, static_cast<int>(GlobalSize(GlobalHandle(s.GetData()))));
}

TEST_F(NkStringTest, CopiesShareUntilWritten)
{
    CNkString a(L"shared");
    CNkString b(a);
    EXPECT_EQ(a.m_pszData, b.m_pszData);
    EXPECT_EQ(2, Refs(a));

    // The writer gets a buffer of its own before the change, so the old buffer's count drops from
    // 2 to 1 and the other string keeps its text.
    b.SetAt(0, L'S');
    EXPECT_NE(a.m_pszData, b.m_pszData);
    EXPECT_STREQ(L"shared", a);
    EXPECT_STREQ(L"Shared", b);
    EXPECT_EQ(1, Refs(a));
    EXPECT_EQ(1, Refs(b));

    // Writing an unshared string keeps its buffer.
    const wchar_t* own = b.m_pszData;
    b.SetAt(5, L'D');
    EXPECT_EQ(own, b.m_pszData);
    EXPECT_STREQ(L"ShareD", b);

    // Indices outside the text are ignored (the terminator and beyond stay intact).
    b.SetAt(6, L'X');
    b.SetAt(-1, L'X');
    EXPECT_STREQ(L"ShareD", b);
    CNkString e;
    // Index 0 is already outside an empty text, which keeps the static string shared by all empty
    // values from being written.
    e.SetAt(0, L'X');
    EXPECT_STREQ(L"", e);
}

TEST_F(NkStringTest, AssignStringSharesAndSelfAssignIsNoop)
{
    CNkString a(L"one");
    CNkString b(L"two");
    const int32_t live = Mem_GetLiveCount();
    b = a;
    EXPECT_EQ(live - 1, Mem_GetLiveCount());  // b's old buffer went
    EXPECT_EQ(a.m_pszData, b.m_pszData);
    EXPECT_EQ(2, Refs(a));
    // A count that rose here would leak the buffer, and one that fell would free it while the
    // other string still uses it.
    b = b;
    EXPECT_EQ(2, Refs(a));
    CNkString empty;
    b = empty;  // the shared empty source is never counted
    EXPECT_TRUE(CNkString_IsSharedEmpty(&b));
    EXPECT_EQ(1, Refs(a));
    EXPECT_EQ(-1, Refs(empty));
}

TEST_F(NkStringTest, DestroyingLastShareFreesOnce)
{
    const int32_t before = Mem_GetLiveCount();
    {
        CNkString a(L"text");
        {
            CNkString b(a);
            // Copying allocates nothing; the live count stays one above the start until the last
            // share goes.
            EXPECT_EQ(before + 1, Mem_GetLiveCount());
        }
        EXPECT_EQ(before + 1, Mem_GetLiveCount());
        EXPECT_EQ(1, Refs(a));
    }
    EXPECT_EQ(before, Mem_GetLiveCount());
}

TEST_F(NkStringTest, AssignKeepsOwnLargeEnoughBuffer)
{
    CNkString s(L"a longer text");
    const wchar_t* buf = s.m_pszData;
    // Assigning an empty literal keeps an unshared buffer, with length 0 and capacity still 13.
    // Empty() and assigning an empty CNkString give the buffer up instead.
    s = L"";
    EXPECT_EQ(buf, s.m_pszData);
    EXPECT_EQ(0, s.GetLength());
    EXPECT_EQ(13, Capacity(s));
    s = L"short";
    EXPECT_EQ(buf, s.m_pszData);
    EXPECT_STREQ(L"short", s);
    s = L"this one is much longer";
    EXPECT_EQ(23, Capacity(s));
    EXPECT_STREQ(L"this one is much longer", s);

    // A shared buffer is never written in place.
    CNkString t(s);
    s = L"x";
    EXPECT_STREQ(L"this one is much longer", t);
    EXPECT_STREQ(L"x", s);

    // Assigning a text from inside its own buffer.
    s = L"prefix-body";
    // The source lies in the buffer being assigned to, so it must be copied before that buffer is
    // released or overwritten. Skipping the 7 characters of the prefix leaves the body.
    s = s.m_pszData + 7;
    EXPECT_STREQ(L"body", s);
}

TEST_F(NkStringTest, EmptyReleasesOrClearsInPlace)
{
    CNkString s(L"abc");
    s.Empty();
    EXPECT_TRUE(CNkString_IsSharedEmpty(&s));
    s.Empty();
    EXPECT_TRUE(CNkString_IsSharedEmpty(&s));
    CNkString a(L"abc"), b(a);
    // On a shared string this only gives up one share; the other keeps the text.
    a.Empty();
    EXPECT_STREQ(L"abc", b);
    EXPECT_EQ(1, Refs(b));
}

TEST_F(NkStringTest, GetBufferPreservesAndFreeExtraShrinks)
{
    CNkString s(L"abc");
    CNkString shared(s);
    // The buffer was shared, so the caller gets a separate one with room for 10 characters, the
    // old text and its length unchanged.
    wchar_t* buf = CNkString_GetBuffer(&s, 10);
    ASSERT_NE(nullptr, buf);
    EXPECT_NE(shared.m_pszData, buf);
    EXPECT_STREQ(L"abc", buf);
    EXPECT_EQ(3, s.GetLength());
    EXPECT_EQ(10, Capacity(s));
    wcscpy(buf + 3, L"def");
    // Writing through the raw pointer does not update the length. It must be set before FreeExtra,
    // which cuts the capacity down to it, here from 10 to 6.
    CNkString_GetData(&s)->nLength = 6;
    CNkString_FreeExtra(&s);
    EXPECT_EQ(6, Capacity(s));
    EXPECT_STREQ(L"abcdef", s);
    EXPECT_STREQ(L"abc", shared);

    // An own buffer big enough stays.
    const wchar_t* same = s.m_pszData;
    EXPECT_EQ(same, CNkString_GetBuffer(&s, 4));

    CNkString_GetData(&s)->nLength = 0;
    s.m_pszData[0] = 0;
    // With length 0 there is nothing to keep, so the buffer is released in favour of the shared
    // empty string.
    CNkString_FreeExtra(&s);
    EXPECT_TRUE(CNkString_IsSharedEmpty(&s));
}

TEST_F(NkStringTest, FindCharAndMid)
{
    CNkString s(L"a,b,c");
    EXPECT_EQ(1, s.Find(L','));
    EXPECT_EQ(3, s.Find(L',', 2));
    EXPECT_EQ(-1, s.Find(L',', 4));
    EXPECT_EQ(-1, s.Find(L'a', 5));   // start at the length
    EXPECT_EQ(-1, s.Find(L'a', -1));
    EXPECT_EQ(-1, s.Find(L'z'));

    // A negative start counts as 0 without shortening the count, so -3, 2 gives the first two
    // characters. For 1, 0x7FFFFFFF start plus count would overflow 32 bits, so the count has to
    // be limited by the 4 characters that remain.
    struct Case {
        int32_t first, count;
        const wchar_t* expect;
    } cases[] = {
        {2, 10, L"b,c"}, {7, 1, L""}, {0, 5, L"a,b,c"}, {-3, 2, L"a,"}, {1, -4, L""}, {4, 1, L"c"},
        {5, 3, L""}, {1, 0x7FFFFFFF, L",b,c"},
    };
    for (const Case& c : cases) {
        CNkString m = s.Mid(c.first, c.count);
        EXPECT_STREQ(c.expect, m) << c.first << "," << c.count;
        if (m.GetLength() > 0) {
            EXPECT_NE(s.m_pszData, m.m_pszData);  // always a buffer of its own
        } else {
            EXPECT_TRUE(CNkString_IsSharedEmpty(&m));
        }
    }
    EXPECT_STREQ(L"b,c", s.Mid(2));
    EXPECT_STREQ(L"", s.Mid(9));
    // The result may be the string itself.
    CNkString_Mid(&s, &s, 2, 1);
    EXPECT_STREQ(L"b", s);
}

TEST_F(NkStringTest, ComparisonsAreOrdinal)
{
    CNkString a(L"Alpha"), b(L"alpha"), c(a);
    EXPECT_TRUE(a == c);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a == L"Alpha");
    EXPECT_EQ(0, a.CompareNoCase(L"ALPHA"));
    // By character code capital A (0x41) comes before small a (0x61); a linguistic comparison
    // could order them otherwise.
    EXPECT_TRUE(a < b);
    EXPECT_GT(b.Compare(L"Alpha"), 0);
    CNkString empty;
    EXPECT_TRUE(empty == L"");
    EXPECT_LT(empty.Compare(L"a"), 0);
}

TEST_F(NkStringTest, FormatSizesExactly)
{
    // Fixes the digit grouping, so that $d gives 44,100 whatever the machine's regional settings.
    NkPrintF_SetLocale(LOCALE_INVARIANT);
    NkPrintF_AddToken(L"AppName", L"Tovin");
    CNkString s;
    EXPECT_EQ(NK_S_OK, CNkString_Format(&s, 260, L"%s.%s.Class", L"Tovin", L"Static"));
    EXPECT_STREQ(L"Tovin.Static.Class", s);
    EXPECT_EQ(s.GetLength(), Capacity(s));  // shrunk after formatting

    EXPECT_EQ(NK_S_OK, CNkString_Format(&s, -1, L"$(AppName) at $d Hz, %d%%", 44100, 7));
    EXPECT_STREQ(L"Tovin at 44,100 Hz, 7%", s);
    EXPECT_EQ(s.GetLength(), Capacity(s));

    // -1 takes whatever length the result needs, far past any fixed estimate.
    std::wstring longText(5000, L'x');
    EXPECT_EQ(NK_S_OK, CNkString_Format(&s, -1, L"[%s][%s]", longText.c_str(), longText.c_str()));
    // Twice 5000 characters and four brackets make 10004, so the closing bracket is at index
    // 10003.
    EXPECT_EQ(10004, s.GetLength());
    EXPECT_EQ(L']', s.m_pszData[10003]);

    // An empty result is the shared empty string.
    EXPECT_EQ(NK_S_OK, CNkString_Format(&s, 260, L"%s", L""));
    EXPECT_TRUE(CNkString_IsSharedEmpty(&s));
    NkPrintF_AddToken(L"AppName", nullptr);
}

TEST_F(NkStringTest, FormatIsBoundedByMaximumLength)
{
    CNkString s;
    std::wstring longText(1000, L'y');
    // A result cut at the limit returns NK_S_FALSE and still leaves a valid, terminated string. A
    // limit of 0 is a real bound and gives an empty text, unlike -1.
    EXPECT_EQ(NK_S_FALSE, CNkString_Format(&s, 5, L"%s-%d", longText.c_str(), 12345));
    EXPECT_STREQ(L"yyyyy", s);
    // The block holds exactly five characters and the terminator: nothing was written beyond it.
    EXPECT_EQ(5, Capacity(s));
    EXPECT_EQ(2 * 5 + 14, static_cast<int>(GlobalSize(GlobalHandle(s.GetData()))));
    EXPECT_EQ(NK_S_FALSE, CNkString_Format(&s, 0, L"abc"));
    EXPECT_STREQ(L"", s);
}

TEST_F(NkStringTest, FormatMayReadItsOwnText)
{
    CNkString s(L"base");
    CNkString shared(s);
    // Both arguments point into the buffer being replaced, so it may be released only after the
    // result is complete.
    EXPECT_EQ(NK_S_OK, CNkString_Format(&s, -1, L"%s+%s", s.c_str(), s.c_str()));
    EXPECT_STREQ(L"base+base", s);
    EXPECT_STREQ(L"base", shared);
    EXPECT_EQ(1, Refs(shared));
}

TEST_F(NkStringTest, OutOfMemoryLeavesValidStrings)
{
    CNkString keep(L"keep");
    Mem_SetFailAfter(0);
    // Construction cannot report failure, so the string falls back to the shared empty one, which
    // needs no memory.
    CNkString a(L"fails");
    EXPECT_TRUE(CNkString_IsSharedEmpty(&a));
    CNkString b(keep);  // sharing needs no memory
    EXPECT_EQ(keep.m_pszData, b.m_pszData);
    b.SetAt(0, L'K');   // the copy cannot be made: both stay as they were
    EXPECT_STREQ(L"keep", b);
    EXPECT_STREQ(L"keep", keep);
    EXPECT_FALSE(CNkString_Assign(&a, L"nope"));
    EXPECT_STREQ(L"", a);
    // The null result is the only sign of failure: the string keeps its buffer and text.
    EXPECT_EQ(nullptr, CNkString_GetBuffer(&b, 100));
    EXPECT_STREQ(L"keep", b);
    EXPECT_EQ(NK_E_OUTOFMEMORY, CNkString_Format(&b, -1, L"%d", 12));
    EXPECT_STREQ(L"keep", b);
    Mem_SetFailAfter(-1);
}

TEST_F(NkStringTest, CopiesAcrossThreadsKeepTheCount)
{
    CNkString source(L"a string shared by many threads");
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    std::atomic<int> wrong{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            // Holds every thread back until all have been started, so that their changes to the
            // count overlap.
            while (!go.load())
                std::this_thread::yield();
            CNkString held;
            for (int i = 0; i < kRounds; ++i) {
                CNkString copy(source);
                // Replaces the share held since the previous round, so a release and a new share
                // meet the work of the other threads on the same count.
                held = copy;
                CNkString again;
                again = held;
                if (again.m_pszData != source.m_pszData || again.GetLength() != 31)
                    wrong.fetch_add(1);
                if (i % 7 == 0)
                    held.Empty();
            }
        });
    }
    go.store(true);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(0, wrong.load());
    // All thread copies are gone after the joins, so only the source is left. A lost decrement
    // would show here as a higher count; a lost increment could free the text while it is in use.
    EXPECT_EQ(1, Refs(source));
    EXPECT_STREQ(L"a string shared by many threads", source);
}

} // namespace
