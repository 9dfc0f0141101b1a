// The exported wildcard matcher, as hosted modules see it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "mediapool/wildcard.h"

namespace {

// The expected answer is compared as a number, so a match has to be exactly 1 and not just any
// value but zero.
struct tWildCase {
    const wchar_t* pattern;
    const wchar_t* name;
    int match;
};

// 300 characters are more than MAX_PATH (260), so a matcher with a path-sized buffer would show
// itself.
const std::wstring kLong(300, L'x');
const std::wstring kLongWav = kLong + L".wav";

// The rows do not depend on each other. A usual matcher would let the second star of "*a*bc" take
// "bx" and accept "abxbc"; the table expects 0 there.
const tWildCase kCases[] = {
    // Patterns that match everything.
    {L"", L"anything", 1},
    {L"", L"", 1},
    {L"*", L"", 1},
    {L"*", L"take.wav", 1},
    {L"*.*", L"noext", 1},
    {L"*.*", L"", 1},
    // "?" is exactly one character.
    {L"?", L"", 0},
    {L"?", L"a", 1},
    {L"a?c", L"abc", 1},
    {L"a?c", L"ac", 0},
    {L"a?c", L"abbc", 0},
    {L"??.wav", L"ab.wav", 1},
    // Extensions and dots.
    {L"*.wav", L"take.01.wav", 1},
    {L"*.wav", L"take.wav.bak", 0},
    {L"*.wav", L".wav", 1},
    {L"take.*", L"take.x", 1},
    {L"take.*", L"take", 0},
    {L"*.", L"name.", 1},
    // Case counts.
    {L"*.WAV", L"take.wav", 0},
    {L"Take.wav", L"take.wav", 0},
    {L"take.wav", L"take.wav", 1},
    {L"take.wav", L"take.wa", 0},
    {L"take.wa", L"take.wav", 0},
    // Several stars.
    {L"a*b*c", L"axbyc", 1},
    {L"a*b*c", L"axbycxd", 0},
    {L"a**c", L"abc", 1},
    {L"*?", L"a", 1},
    {L"*?", L"", 0},
    // The limited backtracking: a star needs a character after the literal run, and a mismatch
    // goes back to the first wildcard, not the last star.
    {L"a*", L"a", 0},
    {L"a*", L"ab", 1},
    {L"take.*", L"take.", 0},
    {L"*a*bc", L"abxbc", 0},
    {L"*ab", L"aab", 1},
};

TEST(WildcardMatch, AnswersTheTableOfPatternsAndNames)
{
    // EXPECT goes on after a wrong row, so one run names each failing pattern.
    for (const tWildCase& c : kCases)
        EXPECT_EQ(c.match, NkIsMatchWildCard(c.pattern, c.name)) << "pattern \"" << testing::PrintToString(std::wstring(c.pattern))
                                                                 << "\" name " << testing::PrintToString(std::wstring(c.name));
}

TEST(WildcardMatch, LongNamesMatchWholeWithoutLimit)
{
    EXPECT_EQ(1, NkIsMatchWildCard(L"*.wav", kLongWav.c_str()));
    EXPECT_EQ(1, NkIsMatchWildCard(kLongWav.c_str(), kLongWav.c_str()));
    // The pattern needs 301 characters and the name has 300.
    EXPECT_EQ(0, NkIsMatchWildCard((kLong + L"?").c_str(), kLong.c_str()));
    EXPECT_EQ(1, NkIsMatchWildCard((L"x*" + std::wstring(L".wav")).c_str(), kLongWav.c_str()));
}

// Null is no match on either side, even for "*", which accepts an empty name.
TEST(WildcardMatch, NullStringsAnswerNoMatch)
{
    EXPECT_EQ(0, NkIsMatchWildCard(nullptr, L"a"));
    EXPECT_EQ(0, NkIsMatchWildCard(L"*", nullptr));
}

TEST(WildcardMatch, IsExportedUnderItsDecoratedName)
{
    using tMatchFn = int(__stdcall*)(const wchar_t*, const wchar_t*);
    // The decoration is that of a 32-bit __stdcall function: @8 counts the bytes of two 4-byte
    // pointers. The null module handle stands for the test program itself.
    auto fn = reinterpret_cast<tMatchFn>(GetProcAddress(GetModuleHandleW(nullptr), "_NkIsMatchWildCard@8"));
    ASSERT_NE(nullptr, fn);
    EXPECT_EQ(1, fn(L"*.wav", L"a.wav"));
}

TEST(WildcardMatch, TheProgramExportsItByNameAndOrdinal)
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring program(path);
    program = program.substr(0, program.find_last_of(L"\\/") + 1) + L"tovin.exe";
    // Maps the program without loading its imports or running its start code, so the exports may
    // be looked up and compared but not called.
    HMODULE module = LoadLibraryExW(program.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(nullptr, module);
    FARPROC byName = GetProcAddress(module, "_NkIsMatchWildCard@8");
    // Checked apart from the comparison below, which two null results would also pass.
    EXPECT_NE(nullptr, reinterpret_cast<void*>(byName));
    EXPECT_EQ(reinterpret_cast<void*>(byName), reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(68))));
    FreeLibrary(module);
}

} // namespace
