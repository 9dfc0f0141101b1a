/*
 * Pins the results of the framework's string, GDI, DIB, file, time, format, list, window and
 * checksum helpers, edge inputs included. Most tests fill a buffer or struct with a marker first,
 * call one helper, and check both what it wrote and what it left alone. Table-driven tests print
 * the failing case, and the expectations go on after a failure, while assertions stop a test whose
 * later lines need the checked result. The list tests share one rule: index -1 appends, and heap
 * lists hold pointers to blocks. Window tests create real windows and destroy them at their end.
 */
#include <algorithm>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "memory_dc.h"
#include "framework/helpers.h"

namespace {

// ---- Wide strings ----

TEST(StrHelpers, CopyNBoundsAndPadding)
{
    // The size counts characters with the terminator: size 3 keeps two characters, "ab", and size
    // 10 copies five and zeroes the remaining five.
    struct Case {
        int32_t size;
        const wchar_t* expect;  // null: destination untouched
    } cases[] = {
        {-3, nullptr}, {0, nullptr}, {1, L""}, {3, L"ab"}, {6, L"abcde"}, {10, L"abcde"},
    };
    for (const Case& c : cases) {
        wchar_t buf[12];
        // The marker differs from both the copied text and a zero, so an untouched cell can be
        // told from a padded one.
        for (wchar_t& ch : buf)
            ch = L'#';
        Str_CopyN(buf, L"abcde", c.size);
        // Sizes of zero and below must end here, since the checks further down call wcslen on the
        // expected text and use the size as an index.
        if (!c.expect) {
            EXPECT_EQ(L'#', buf[0]) << "size " << c.size;
            continue;
        }
        EXPECT_STREQ(c.expect, buf) << "size " << c.size;
        // Zero-padded as far as size, nothing written beyond it.
        for (int32_t i = static_cast<int32_t>(wcslen(c.expect)); i < c.size; ++i)
            EXPECT_EQ(0, buf[i]) << "size " << c.size << " index " << i;
        // The largest size is 10 and the buffer has 12 cells, so this index stays inside; a larger
        // case needs a larger buffer.
        EXPECT_EQ(L'#', buf[c.size]) << "size " << c.size;
    }
}

TEST(StrHelpers, CopyNLenResults)
{
    wchar_t buf[8] = L"xyz";
    // A negative size returns 0 and leaves the destination as it was, unlike size 0, which reports
    // the existing length.
    EXPECT_EQ(0, Str_CopyNLen(buf, L"hello", -1));
    EXPECT_STREQ(L"xyz", buf);
    EXPECT_EQ(3, Str_CopyNLen(buf, L"hello", 0));  // size 0: what the destination holds
    EXPECT_STREQ(L"xyz", buf);
    // The result is the length now in the destination, not that of the source: five cells hold
    // four characters and a terminator.
    EXPECT_EQ(4, Str_CopyNLen(buf, L"hello", 5));
    EXPECT_STREQ(L"hell", buf);
    EXPECT_EQ(5, Str_CopyNLen2(buf, L"hello", 8));
    // A null destination counts as nothing copied.
    EXPECT_EQ(0, Str_CopyNLen(nullptr, L"hello", 5));
}

TEST(StrHelpers, CatAndCatBounded)
{
    wchar_t buf[16] = L"ab";
    Str_Cat(buf, L"cd");
    EXPECT_STREQ(L"abcd", buf);
    // The size is that of the whole buffer, not of the part to append: 7 cells less the terminator
    // less the 4 characters already there leave 2.
    Str_CatBounded(buf, L"efgh", 7);  // room for 2 more
    EXPECT_STREQ(L"abcdef", buf);
    Str_CatBounded(buf, L"xyz", 7);   // full
    EXPECT_STREQ(L"abcdef", buf);
    // Here 3 - 1 - 6 is negative, which has to count as no room; taken as an unsigned count it
    // would become huge and overrun the buffer.
    Str_CatBounded(buf, L"xyz", 3);   // length already beyond size
    EXPECT_STREQ(L"abcdef", buf);
    Str_Copy(buf, L"q");
    EXPECT_STREQ(L"q", buf);
}

TEST(StrHelpers, LengthsAndComparisons)
{
    EXPECT_EQ(0, Str_Len(nullptr));
    EXPECT_EQ(0, Str_Len(L""));
    EXPECT_EQ(3, Str_Len(L"abc"));

    EXPECT_EQ(0, Str_Cmp(L"abc", L"abc"));
    EXPECT_LT(Str_Cmp(L"abc", L"abd"), 0);
    EXPECT_GT(Str_Cmp(L"b", L"B"), 0);           // ordinal: lower case after upper
    // 0xE9 is 233 and z is 122, so the plain unit values decide; a linguistic comparison would
    // sort the accented letter before z.
    EXPECT_GT(Str_Cmp(L"\xE9", L"z"), 0);        // units compare unsigned
    EXPECT_LT(Str_Cmp(L"ab", L"abc"), 0);

    EXPECT_EQ(0, Str_ICmp(L"Tovin", L"tOVIN"));
    // Case is folded before comparing: by raw values B (66) would come before a (97) and the sign
    // would turn round.
    EXPECT_LT(Str_ICmp(L"apple", L"Banana"), 0);
    EXPECT_GT(Str_ICmp(L"abcd", L"ABC"), 0);

    // The first five characters match without case; the sixth, X against Y, is reached only with a
    // count of 6.
    EXPECT_EQ(0, Str_ICmpN(L"HelloX", L"helloY", 5));
    EXPECT_NE(0, Str_ICmpN(L"HelloX", L"helloY", 6));
    // A negative count compares nothing, so even different strings come out equal.
    EXPECT_EQ(0, Str_ICmpN(L"a", L"b", -1));
    EXPECT_EQ(0, Str_ICmpN(L"ab", L"AB", 10));   // both shorter than n
    // The shorter string's end is part of the comparison while the count is not used up, so a
    // prefix sorts first.
    EXPECT_LT(Str_ICmpN(L"ab", L"abc", 10), 0);
}

TEST(StrHelpers, Searches)
{
    const wchar_t* text = L"one two one";
    // Str_Find reports a miss as null, whereas the two character searches below report it as the
    // address of the terminator, here offset 11. Callers must test each result accordingly.
    EXPECT_EQ(text + 4, Str_Find(text, L"two"));
    EXPECT_EQ(nullptr, Str_Find(text, L"three"));
    EXPECT_EQ(text + 3, Str_FindCharOrEnd(text, L' '));
    EXPECT_EQ(text + 11, Str_FindCharOrEnd(text, L'z'));
    EXPECT_EQ(text + 7, Str_FindLastChar(text, L' '));
    EXPECT_EQ(text + 11, Str_FindLastChar(text, L'z'));
    const wchar_t* empty = L"";
    // A backward search over an empty string must not step in front of its first character.
    EXPECT_EQ(empty, Str_FindLastChar(empty, L'a'));
    const wchar_t* padded = L" \t\r\n x";
    EXPECT_EQ(padded + 5, Str_SkipSpace(padded));

    // The stop is the offset where the scan ends, at a digit, a space or the terminator, and the
    // flag tells whether a digit ended it. In "ab 1" the space at 2 ends the word, so the digit
    // behind it is not seen.
    struct Case {
        const wchar_t* text;
        int stop;
        int flag;
    } cases[] = {
        {L"ab 1", 2, 0}, {L"ab1", 2, 1}, {L"abc", 3, 0}, {L"7", 0, 1}, {L"", 0, 0},
    };
    for (const Case& c : cases) {
        // Neither result is -1, so the check also shows that the helper writes the flag when it
        // finds no digit.
        int flag = -1;
        EXPECT_EQ(c.text + c.stop, Str_FindDigitInWord(c.text, &flag)) << testing::PrintToString(c.text);
        EXPECT_EQ(c.flag, flag);
    }
    EXPECT_EQ(L"ab1" + 2, Str_FindDigitInWord(L"ab1", nullptr));
}

TEST(StrHelpers, AnsiConversionsTerminateAndCut)
{
    wchar_t wide[8];
    // The size includes the terminator and the result does not: 8 cells take all five characters,
    // 4 cells take three.
    EXPECT_EQ(5, Str_FromAnsi(wide, "hello", 8));
    EXPECT_STREQ(L"hello", wide);
    EXPECT_EQ(3, Str_FromAnsi(wide, "hello", 4));
    EXPECT_STREQ(L"hel", wide);
    EXPECT_EQ(0, Str_FromAnsi(wide, "", 8));
    EXPECT_STREQ(L"", wide);

    char narrow[8];
    // With no zero in the buffer beforehand, the terminator that the string comparison finds must
    // come from the helper.
    std::memset(narrow, '#', sizeof narrow);
    EXPECT_EQ(5, Str_ToAnsi(narrow, L"hello", 8));
    EXPECT_STREQ("hello", narrow);
    EXPECT_EQ(2, Str_ToAnsi(narrow, L"hello", 3));
    EXPECT_STREQ("he", narrow);
    EXPECT_EQ(0, Str_ToAnsi(narrow, L"", 8));
    EXPECT_STREQ("", narrow);
    // Size 0 leaves no room even for a terminator, so the result is 0.
    EXPECT_EQ(0, Str_ToAnsi(narrow, L"x", 0));
}

// ---- Rectangles, DIBs ----

TEST(GdiHelpers, RectContainsPointIsHalfOpen)
{
    // Left and top belong to the rectangle, right and bottom do not: it covers x 10 to 29 and y 20
    // to 39.
    RECT rc = {10, 20, 30, 40};
    EXPECT_TRUE(Rect_ContainsPoint(&rc, 10, 20));
    EXPECT_TRUE(Rect_ContainsPoint(&rc, 29, 39));
    EXPECT_FALSE(Rect_ContainsPoint(&rc, 30, 20));
    EXPECT_FALSE(Rect_ContainsPoint(&rc, 10, 40));
    EXPECT_FALSE(Rect_ContainsPoint(&rc, 9, 25));
}

TEST(GdiHelpers, FillRectUsesBackgroundColour)
{
    CMemoryDC dc(8, 8);
    // The whole surface is painted black first, so the red fill shows exactly which pixels it
    // reached.
    SetBkColor(dc, RGB(0, 0, 0));
    RECT all = {0, 0, 8, 8};
    Gdi_FillRectOpaque(dc, &all);
    SetBkColor(dc, RGB(255, 0, 0));
    // The last two numbers are width and height, so the fill covers 2 to 4 both ways. Were they
    // right and bottom, only pixel 2,2 would turn red and the check at 4,4 would fail.
    Gdi_FillRect(dc, 2, 2, 3, 3);
    EXPECT_EQ(RGB(255, 0, 0), GetPixel(dc, 2, 2));
    EXPECT_EQ(RGB(255, 0, 0), GetPixel(dc, 4, 4));
    EXPECT_EQ(RGB(0, 0, 0), GetPixel(dc, 5, 5));
    EXPECT_EQ(RGB(0, 0, 0), GetPixel(dc, 1, 2));
}

TEST(DibHelpers, BitsOffsetAndStride)
{
    // The offset is the 40-byte header plus 4 bytes for each colour, or 12 for three masks: 8 bits
    // without a colour count means 256 entries, 1024 bytes. Rows are rounded up to 4 bytes: 33
    // pixels of 1 bit need 5 bytes and take 8, 3 pixels of 24 bits need 9 and take 12.
    struct Case {
        int32_t width;
        WORD bits;
        DWORD compression;
        DWORD clrUsed;
        ptrdiff_t bitsOffset;
        int32_t stride;
    } cases[] = {
        {4, 8, BI_RGB, 0, 40 + 1024, 4},
        {4, 1, BI_RGB, 0, 40 + 8, 4},
        {4, 4, BI_RGB, 16, 40 + 64, 4},
        {3, 24, BI_RGB, 0, 40, 12},
        {33, 1, BI_RGB, 0, 40 + 8, 8},
        {5, 16, BI_BITFIELDS, 0, 52, 12},
        {2, 32, BI_RGB, 3, 40 + 12, 8},
    };
    for (const Case& c : cases) {
        BITMAPINFOHEADER h = {};
        h.biSize = sizeof h;
        h.biWidth = c.width;
        h.biHeight = 1;
        h.biBitCount = c.bits;
        h.biCompression = c.compression;
        h.biClrUsed = c.clrUsed;
        // No pixels follow this lone header, so the returned address may be compared but not read.
        EXPECT_EQ(c.bitsOffset, static_cast<uint8_t*>(Dib_GetBits(&h)) - reinterpret_cast<uint8_t*>(&h))
            << c.bits << " bits";
        EXPECT_EQ(c.stride, Dib_GetStride(&h, 0)) << c.width << "x" << c.bits;
        // A stride other than zero is handed back unchanged, sign included; zero asks for the
        // computed one.
        EXPECT_EQ(-17, Dib_GetStride(&h, -17));
    }
    // A header of a later version holds its masks: the pixels follow it.
    BITMAPV4HEADER v4 = {};
    v4.bV4Size = sizeof v4;
    v4.bV4BitCount = 32;
    // The same compression value adds 12 bytes of masks behind a 40-byte header but none here;
    // adding them would skip the first three 32-bit pixels.
    v4.bV4V4Compression = BI_BITFIELDS;
    EXPECT_EQ(reinterpret_cast<uint8_t*>(&v4) + sizeof v4, Dib_GetBits(reinterpret_cast<BITMAPINFOHEADER*>(&v4)));
    BITMAPINFOHEADER h = {};
    h.biSize = sizeof h;
    h.biBitCount = 24;
    char pixels[4];
    // A pixel pointer passed in wins over the computed place; null falls back to the bytes behind
    // the header, 40 for 24 bits without a colour table.
    EXPECT_EQ(pixels, Dib_GetBitsOrGiven(&h, pixels));
    EXPECT_EQ(reinterpret_cast<char*>(&h) + 40, Dib_GetBitsOrGiven(&h, nullptr));
}

// ---- Files ----

TEST(FileHelpers, SizeAndSeek64)
{
    wchar_t dir[MAX_PATH], path[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    // With 0 as its number argument the call creates the file itself, so the open below has to
    // accept an existing one, and the flag there removes it when the handle closes.
    GetTempFileNameW(dir, L"tvn", 0, path);
    HANDLE f = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, f);
    DWORD written = 0;
    WriteFile(f, "0123456789", 10, &written, nullptr);
    EXPECT_EQ(10, File_GetSize64(f));
    // The seeks build on each other: 3 from the start, 2 further gives 5, and one back from the
    // end of 10 bytes gives 9.
    EXPECT_EQ(3, File_Seek64(f, 3, FILE_BEGIN));
    EXPECT_EQ(5, File_Seek64(f, 2, FILE_CURRENT));
    EXPECT_EQ(9, File_Seek64(f, -1, FILE_END));
    // A target before the start fails with -1, and the error code must still be readable right
    // afterwards, so no other system call belongs between these two checks.
    EXPECT_EQ(-1, File_Seek64(f, -100, FILE_BEGIN));
    EXPECT_NE(static_cast<DWORD>(NO_ERROR), GetLastError());
    CloseHandle(f);
}

// ---- Time and formats ----

TEST(TimeHelpers, SampleCountRounding)
{
    // Ten million time units make one second. The count is time * rate / 10000000 plus 0.5,
    // truncated: 226 at 44100 is 0.997 and gives 1, 113 is 0.498 and gives 0. A rate of 0 gives 0.
    struct Case {
        int64_t time;
        uint32_t rate;
        int64_t samples;
    } toSamples[] = {
        {10000000, 44100, 44100}, {226, 44100, 1}, {113, 44100, 0}, {0, 48000, 0},
        {-385, 44100, -1},  // -1.697 + 0.5 = -1.197, truncated toward zero
        {5000000, 0, 0},
    };
    for (const Case& c : toSamples)
        EXPECT_EQ(c.samples, Time_ToSampleCount(c.time, c.rate)) << c.time << " at " << c.rate;

    // The way back rounds alike and also guards against a zero rate: one sample at 48000 is
    // 208.33, which gives 208, while minus one is -208.33 + 0.5 = -207.83, cut to -207.
    struct Back {
        int64_t samples;
        uint32_t rate;
        int64_t time;
    } toTime[] = {
        {1, 48000, 208}, {48000, 48000, 10000000}, {1, 0, 0}, {44100, 44100, 10000000}, {-1, 48000, -207},
    };
    for (const Back& c : toTime)
        EXPECT_EQ(c.time, Time_FromSampleCount(c.samples, c.rate)) << c.samples << " at " << c.rate;

    // Out of range saturates instead of being undefined.
    EXPECT_EQ(INT64_MAX, Time_ToSampleCount(INT64_MAX, 0xFFFFFFFFu));
}

TEST(FormatHelpers, WaveAndVideoFormat)
{
    WAVEFORMATEX wf;
    // The filler makes a field that the helper forgets to set stand out, cbSize above all, which
    // must be 0.
    std::memset(&wf, 0xCC, sizeof wf);
    EXPECT_EQ(&wf, WaveFormat_InitPcm(&wf, WAVE_FORMAT_PCM, 48000, 24, 2));
    EXPECT_EQ(WAVE_FORMAT_PCM, wf.wFormatTag);
    EXPECT_EQ(2, wf.nChannels);
    EXPECT_EQ(48000u, wf.nSamplesPerSec);
    EXPECT_EQ(24, wf.wBitsPerSample);
    // A block is 24 / 8 bytes for each of 2 channels, 6 in all, and a second is 48000 blocks of 6
    // bytes, 288000.
    EXPECT_EQ(6, wf.nBlockAlign);
    EXPECT_EQ(288000u, wf.nAvgBytesPerSec);
    EXPECT_EQ(0, wf.cbSize);
    WaveFormat_InitPcm(&wf, WAVE_FORMAT_PCM, 8000, 4, 1);  // (4 / 8) * 1
    EXPECT_EQ(0, wf.nBlockAlign);

    tVIDEOFORMATDESC d;
    std::memset(&d, 0xCC, sizeof d);
    VideoFormatDesc_Init(&d, 29.97, 7, 0.0);
    // The expected image starts as zeros and gets just the fields that are not zero, so comparing
    // all 64 bytes also proves that everything else is cleared, padding included.
    uint8_t expect[64] = {};
    uint32_t size = 64;
    int32_t minusOne = -1;
    int32_t code = 7;
    // The aspect passed in is 0.0 and the stored one must be 1.0: values not above zero fall back
    // to square, as the -2.0 case below shows as well.
    double rate = 29.97, aspect = 1.0;
    std::memcpy(expect + 0, &size, 4);
    std::memcpy(expect + 4, &minusOne, 4);
    std::memcpy(expect + 12, &code, 4);
    std::memcpy(expect + 16, &rate, 8);
    std::memcpy(expect + 24, &aspect, 8);
    EXPECT_EQ(0, std::memcmp(expect, &d, 64));
    VideoFormatDesc_Init(&d, 25.0, 1, 1.0926);
    EXPECT_DOUBLE_EQ(1.0926, d.dPixelAspect);
    VideoFormatDesc_Init(&d, 25.0, 1, -2.0);
    EXPECT_DOUBLE_EQ(1.0, d.dPixelAspect);
}

// ---- Lists ----

struct ListHelpersTest : testing::Test {
    tNKLIST* list = nullptr;
    // With -1 as the item size the list stores 4-byte values, which is why the test below may read
    // its items as uint32_t. A failed creation keeps the test body from running.
    void SetUp() override { ASSERT_EQ(NK_S_OK, NkList_CreateExZ(&list, -1, -1, -1, 0, 0, nullptr, nullptr)); }
    void TearDown() override { NkList_Destroy(list); }
};

TEST_F(ListHelpersTest, InsertAndValidIndex)
{
    EXPECT_FALSE(List_IsValidIndex(nullptr, 0));
    EXPECT_FALSE(List_IsValidIndex(list, 0));
    // 30 is appended, 10 goes in front of it, and 20 then lands between them at index 1, so each
    // insert must shift the later items.
    EXPECT_EQ(NK_S_OK, List_InsertAt(list, -1, 30));
    EXPECT_EQ(NK_S_OK, List_InsertAt(list, 0, 10));
    uint32_t twenty = 20;
    // This variant takes the address of the value, where List_InsertAt takes the value itself.
    EXPECT_EQ(NK_S_OK, List_InsertItemAt(list, 1, &twenty));
    ASSERT_EQ(3, list->nCount);
    const uint32_t* items = static_cast<const uint32_t*>(list->pItems);
    EXPECT_EQ(10u, items[0]);
    EXPECT_EQ(20u, items[1]);
    EXPECT_EQ(30u, items[2]);
    EXPECT_TRUE(List_IsValidIndex(list, 0));
    EXPECT_TRUE(List_IsValidIndex(list, 2));
    EXPECT_FALSE(List_IsValidIndex(list, 3));
    EXPECT_FALSE(List_IsValidIndex(list, -1));
}

TEST(ListHelpers, HeapItemAllocateAndPlace)
{
    tNKLIST* heap = nullptr;
    ASSERT_EQ(NK_S_OK, NkList_CreateExZ(&heap, -1, -1, -1, NKLIST_HEAP, 0, nullptr, nullptr));
    // Starting from a failure code shows that the success below was written by the call.
    NKRESULT hr = NK_E_FAIL;
    auto* block = static_cast<int32_t*>(List_AllocItemEx(heap, 16, &hr));
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(NK_S_OK, hr);
    block[0] = 42;
    // The insert names no block: the list remembers the one it allocated last, so each allocation
    // is followed by its own insert.
    EXPECT_EQ(NK_S_OK, List_InsertAllocatedItem(heap, -1));
    ASSERT_EQ(1, heap->nCount);
    // The array of a heap list holds pointers. Finding the same address shows the block was placed
    // and not copied, and it goes away with the list.
    EXPECT_EQ(block, static_cast<int32_t**>(heap->pItems)[0]);
    NkList_Destroy(heap);
}

// The time has to stay the first member, since the search compares the value at the start of each
// item or block.
struct tTIMEDITEM {
    int64_t time;
    int32_t tag;
};

TEST(ListHelpers, TimeListFindBefore)
{
    tNKLIST* list = nullptr;
    ASSERT_EQ(NK_S_OK, NkList_CreateExZ(&list, sizeof(tTIMEDITEM), -1, -1, 0, 0, nullptr, nullptr));
    // An empty list also answers 0, so the result is not proof that an item exists; the count has
    // to be checked before using it.
    EXPECT_EQ(0, TimeList_FindBefore(list, 100));
    tTIMEDITEM items[] = {{100, 0}, {200, 1}, {200, 2}, {400, 3}};
    NkList_InsertList(list, -1, items, 4);
    // The answer is the last item not later than the time: 200 finds index 2, the second of two
    // equal times, and 399 still does. A time before the first item gives 0, not -1.
    struct Case {
        int64_t time;
        int32_t index;
    } cases[] = {{50, 0}, {100, 0}, {150, 0}, {200, 2}, {399, 2}, {400, 3}, {1000, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(c.index, TimeList_FindBefore(list, c.time)) << "time " << c.time;
    NkList_Destroy(list);

    // Heap lists compare the block's leading time.
    tNKLIST* heap = nullptr;
    ASSERT_EQ(NK_S_OK, NkList_CreateExZ(&heap, -1, -1, -1, NKLIST_HEAP, 0, nullptr, nullptr));
    for (int64_t t : {10, 20, 30}) {
        // The result pointer is optional here; the block itself tells of success.
        auto* b = static_cast<tTIMEDITEM*>(List_AllocItemEx(heap, sizeof(tTIMEDITEM), nullptr));
        ASSERT_NE(nullptr, b);
        b->time = t;
        List_InsertAllocatedItem(heap, -1);
    }
    // 25 lies between 20 and 30, so the item at index 1 is the last one not later.
    EXPECT_EQ(1, TimeList_FindBefore(heap, 25));
    EXPECT_EQ(2, TimeList_FindBefore(heap, 30));
    NkList_Destroy(heap);
}

// ---- Windows ----

TEST(WndHelpers, ExtraLongComboTextAndEnableItems)
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"Tovin.Test.ExtraLong";
    // Four extra bytes give the window room for one LONG at offset 0, the place that the helper
    // writes.
    wc.cbWndExtra = 4;
    ASSERT_NE(0, RegisterClassExW(&wc));
    HWND wnd = CreateWindowExW(0, wc.lpszClassName, L"", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr,
                               wc.hInstance, nullptr);
    ASSERT_NE(nullptr, wnd);
    // The return value is the previous content, and a new window's extra bytes start as zero.
    EXPECT_EQ(0, Wnd_SetExtraLong(wnd, 1234));
    EXPECT_EQ(1234, Wnd_SetExtraLong(wnd, 99));
    EXPECT_EQ(99, GetWindowLongW(wnd, 0));

    HWND combo = CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100, 100, wnd,
                                 reinterpret_cast<HMENU>(101), wc.hInstance, nullptr);
    HWND b1 = CreateWindowExW(0, L"BUTTON", L"a", WS_CHILD, 0, 0, 10, 10, wnd, reinterpret_cast<HMENU>(102),
                              wc.hInstance, nullptr);
    HWND b2 = CreateWindowExW(0, L"BUTTON", L"b", WS_CHILD, 0, 0, 10, 10, wnd, reinterpret_cast<HMENU>(103),
                              wc.hInstance, nullptr);
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"first"));
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"second"));
    wchar_t text[32] = L"junk";
    EXPECT_EQ(6, Combo_GetLBText(combo, 1, text));
    EXPECT_STREQ(L"second", text);
    // The junk is put back so that the empty string after the failed call must come from the
    // helper, which clears the text when the index is out of range.
    wcscpy(text, L"junk");
    EXPECT_EQ(CB_ERR, Combo_GetLBText(combo, 7, text));
    EXPECT_STREQ(L"", text);

    // The list of ids ends at 0, so the final zero must not be left out. 102 is not named, and its
    // button has to stay enabled.
    EXPECT_EQ(0, Dlg_EnableItems(wnd, FALSE, 101, 103, 0));
    EXPECT_FALSE(IsWindowEnabled(combo));
    EXPECT_TRUE(IsWindowEnabled(b1));
    EXPECT_FALSE(IsWindowEnabled(b2));
    Dlg_EnableItems(wnd, TRUE, 101, 102, 103, 0);
    EXPECT_TRUE(IsWindowEnabled(combo));
    EXPECT_TRUE(IsWindowEnabled(b2));
    // The window goes first, taking its children along: a class cannot be unregistered while a
    // window of it exists.
    DestroyWindow(wnd);
    UnregisterClassW(wc.lpszClassName, wc.hInstance);
}

// The union of the rectangles is what needs painting; a window not shown gathers nothing.
TEST(WndHelpers, InvalidateMarksTheUnionOnlyOnShownWindows)
{
    // A popup without a frame has a client area as large as the window, which the 300 by 200 check
    // at the end relies on. It is created hidden for the first half of the test.
    HWND wnd = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(nullptr, wnd);
    // The second rectangle is empty and must add nothing; the first and the last overlap between
    // 40,30 and 50,40.
    const RECT rects[] = {{10, 10, 50, 40}, {0, 0, 0, 0}, {100, 20, 120, 180}, {40, 30, 60, 60}};
    Wnd_InvalidateRects(wnd, rects, 4);
    Wnd_Invalidate(wnd, &rects[0], FALSE);
    RECT got;
    EXPECT_FALSE(GetUpdateRect(wnd, &got, FALSE));

    ShowWindow(wnd, SW_SHOWNA);
    // Showing the window may itself mark areas for painting, so they are cleared to leave only
    // what the helper marks.
    ValidateRect(wnd, nullptr);
    Wnd_InvalidateRects(wnd, rects, 4);
    HRGN update = CreateRectRgn(0, 0, 0, 0);
    // A complex region rules out one bounding rectangle around all of them, which would repaint
    // the gaps too.
    ASSERT_EQ(COMPLEXREGION, GetUpdateRgn(wnd, update, FALSE));
    HRGN want = CreateRectRgn(0, 0, 0, 0);
    for (const RECT& r : rects) {
        if (IsRectEmpty(&r))
            continue;
        HRGN one = CreateRectRgnIndirect(&r);
        CombineRgn(want, want, one, RGN_OR);
        DeleteObject(one);
    }
    EXPECT_TRUE(EqualRgn(update, want));

    // One rectangle goes as it is; a null one marks the whole window.
    ValidateRect(wnd, nullptr);
    Wnd_InvalidateRects(wnd, &rects[2], 1);
    ASSERT_TRUE(GetUpdateRect(wnd, &got, FALSE));
    EXPECT_TRUE(EqualRect(&got, &rects[2]));
    ValidateRect(wnd, nullptr);
    Wnd_Invalidate(wnd, nullptr, FALSE);
    ASSERT_TRUE(GetUpdateRect(wnd, &got, FALSE));
    EXPECT_EQ(300, got.right);
    EXPECT_EQ(200, got.bottom);
    DeleteObject(update);
    DeleteObject(want);
    DestroyWindow(wnd);
}

TEST(WndHelpers, SystemCursorsAreTheSystemsOwn)
{
    for (LPCWSTR id : {IDC_ARROW, IDC_WAIT, IDC_SIZEWE, IDC_NO, IDC_HAND}) {
        HCURSOR c = Wnd_SystemCursor(id);
        EXPECT_NE(nullptr, c);
        // The system hands out shared handles for its own cursors, so equality shows that no
        // private copy was made and that nobody has to destroy one.
        EXPECT_EQ(LoadCursorW(nullptr, id), c);
        EXPECT_EQ(c, Wnd_SystemCursor(id));
    }
}

TEST(WndHelpers, NewWindowsOpenBesideTheirOwnerOnItsScreen)
{
    // Positions are compared with the work area, which leaves out the taskbar, and not with the
    // full screen.
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int W = work.right - work.left, H = work.bottom - work.top;
    struct {
        const char* what;
        RECT owner;
        SIZE size;
    } cases[] = {
        {"owner in the middle", {200, 150, 1000, 750}, {400, 300}},
        {"owner at the right edge", {W - 300, 100, W + 500, 700}, {400, 300}},
        {"owner above the top", {100, -400, 900, 200}, {400, 300}},
        {"window larger than the screen", {100, 100, 900, 700}, {W + 200, H + 100}},
    };
    for (const auto& c : cases) {
        HWND owner = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, c.owner.left, c.owner.top,
                                     c.owner.right - c.owner.left, c.owner.bottom - c.owner.top, nullptr, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(nullptr, owner) << c.what;
        RECT o;
        GetWindowRect(owner, &o);
        // An owner at 200,150 of 800 by 600 puts a 400 by 300 window at 200 + 400 / 2 = 400 and
        // 150 + 300 / 3 = 250. The owner at the right edge would give W - 100, so that window has
        // to be moved left to fit.
        const RECT r = Wnd_RectBesideOwner(owner, c.size.cx, c.size.cy);
        // Wholly on the screen, at the size asked or the screen's.
        EXPECT_GE(r.left, work.left) << c.what;
        EXPECT_GE(r.top, work.top) << c.what;
        EXPECT_LE(r.right, work.right) << c.what;
        EXPECT_LE(r.bottom, work.bottom) << c.what;
        EXPECT_EQ(std::min<int>(c.size.cx, W), r.right - r.left) << c.what;
        EXPECT_EQ(std::min<int>(c.size.cy, H), r.bottom - r.top) << c.what;
        // Centred across an owner with room around it, a third of the way down.
        if (o.left >= work.left && o.right <= work.right && o.top >= work.top && c.size.cx < W) {
            EXPECT_EQ(o.left + (o.right - o.left - c.size.cx) / 2, r.left) << c.what;
            EXPECT_EQ(o.top + (o.bottom - o.top - c.size.cy) / 3, r.top) << c.what;
        }
        DestroyWindow(owner);
    }
    // No owner: the primary screen's work area.
    const RECT alone = Wnd_RectBesideOwner(nullptr, 300, 200);
    EXPECT_EQ(work.left + (W - 300) / 2, alone.left);
}

// ---- Checksum ----

TEST(Crc32, KnownValuesAndChaining)
{
    // The running value starts at 0 and is returned without a final inversion, which is what lets
    // a result be passed in again to continue over the next piece.
    EXPECT_EQ(0x911614F3u, Crc32_Update(0, "abc", 3));
    EXPECT_EQ(0x911614F3u, Crc32_Update(Crc32_Update(0, "ab", 2), "c", 1));
    EXPECT_EQ(0x12345678u, Crc32_Update(0x12345678u, "abc", 0));
    // From a start of 0 a single byte returns its bare table entry, so these three lines check the
    // table itself.
    EXPECT_EQ(0x90910101u, Crc32_Update(0, "\x01", 1));   // table entry 1
    // In a table for low-bit-first shifting, entry 128 is the polynomial. It is not the EDB88320
    // of PNG and zip, so the results do not match theirs.
    EXPECT_EQ(0xD8018001u, Crc32_Update(0, "\x80", 1));   // table entry 128
    // A char of 0xFF may be negative; it must index the table as 255 and not as -1.
    EXPECT_EQ(0x7070FF00u, Crc32_Update(0, "\xFF", 1));   // table entry 255
}

} // namespace
