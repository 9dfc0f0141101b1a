/*
 * Checks the wide-character formatter and its token table. A format may mix two families: "%"
 * conversions that give printf's results, and "$" conversions that group digits, follow the
 * locale's separators, scale integers and insert named tokens. Many cases go through Fmt, which
 * formats into a fixed buffer and hands back a string; the bounded, unbounded and measuring calls
 * are used directly where the returned count or the bytes past the end matter. Locale and tokens
 * are state that outlives a call, so the fixture resets them around a test.
 */
#include <gtest/gtest.h>
#include <string>
#include "nkprintf.h"

namespace {

// The arguments pass through an untyped va_list, so their types must match the format exactly: an
// int where the format says I64 would misplace what follows. A null format is passed as well, and
// the return then relies on the formatter having terminated buf.
std::wstring Fmt(const wchar_t* format, ...)
{
    wchar_t buf[NKPRINTF_MAXCHARS];
    va_list ap;
    va_start(ap, format);
    NkVPrintFN(buf, NKPRINTF_MAXCHARS, format, ap);
    va_end(ap);
    return buf;
}

class PrintF : public ::testing::Test {
protected:
    void SetUp() override { NkPrintF_SetLocale(LOCALE_INVARIANT); }
    void TearDown() override
    {
        // Tokens left by one test would otherwise resolve in the next, where names such as
        // $(AppName) may be expected to stay unknown.
        NkPrintF_ClearTokens();
        NkPrintF_SetLocale(LOCALE_INVARIANT);
    }
};

TEST_F(PrintF, PercentConversionsActAsPrintf)
{
    EXPECT_EQ(L"42|-7|  5|05|ff|FF|0x1f|17", Fmt(L"%d|%i|%3d|%02d|%x|%X|%#x|%o", 42, -7, 5, 5, 255, 255, 31, 15));
    EXPECT_EQ(L"4294967295|+3| 3|3  |", Fmt(L"%u|%+d|% d|%-3d|", 0xFFFFFFFFu, 3, 3, 3));
    EXPECT_EQ(L"1.500|2.5e+00|0.1", Fmt(L"%.3f|%.1e|%g", 1.5, 2.5, 0.1));
    // The width of 8 includes the sign, and the zeros go between the sign and the digits.
    EXPECT_EQ(L"-0001.50", Fmt(L"%08.2f", -1.5));
    EXPECT_EQ(L"wide|narrow|x|y", Fmt(L"%s|%hs|%c|%hc", L"wide", "narrow", L'x', 'y'));
    // Precision cuts before width pads: "abc" becomes "ab", then is filled to four characters. For
    // ".*" the precision is an int argument taken before the string.
    EXPECT_EQ(L"  ab|ab  |abc", Fmt(L"%4.2s|%-4.2s|%.*s", L"abc", L"abc", 3, L"abcdef"));
    EXPECT_EQ(L"(null)", Fmt(L"%s", static_cast<const wchar_t*>(nullptr)));
    EXPECT_EQ(L"100%|$", Fmt(L"%d%%|$$", 100));
    EXPECT_EQ(L"  7", Fmt(L"%*d", 3, 7));
    // 64-bit values are one argument in two stack words; the argument after them is still read right.
    EXPECT_EQ(L"-9000000000 12345678901 9", Fmt(L"%I64d %llu %d", -9000000000LL, 12345678901ULL, 9));
    EXPECT_EQ(L"0000002A", Fmt(L"%p", reinterpret_cast<void*>(42)));
}

TEST_F(PrintF, DollarConversionsGroupAndUseSeparators)
{
    EXPECT_EQ(L"44,100 Hz", Fmt(L"$u Hz", 44100u));
    EXPECT_EQ(L"-1,234,567|999|0", Fmt(L"$d|$d|$d", -1234567, 999, 0));
    // A "$" directly before ":" is consumed with it and leaves a plain ":"; "$," in the next case
    // leaves a plain ",".
    EXPECT_EQ(L"Record Time: 01:02:03", Fmt(L"Record Time: $02d$:$02d$:$02d", 1, 2, 3));
    EXPECT_EQ(L"One-Shot, 2s, mono", Fmt(L"One-Shot$, %s$, %s", L"2s", L"mono"));
    EXPECT_EQ(L"29.970 fps", Fmt(L"$.3f fps", 29.97));
    // The precision of 08 asks for eight digits, hex digits are not grouped, and the "h" after the
    // conversion is literal.
    EXPECT_EQ(L"(80004005h)", Fmt(L"($.08lXh)", 0x80004005u));
    // The space after the colon is padding: width 4 turns 512 into " 512".
    EXPECT_EQ(L"RAM: 512/2,048 MB", Fmt(L"RAM:$4d/$d MB", 512, 2048));
    EXPECT_EQ(L"Set to -Inf", Fmt(L"Set to $s", L"-Inf"));
}

TEST_F(PrintF, ScaledIntegers)
{
    // The precision tells how many trailing digits of the integer stand after the point, so 150
    // with .2 gives 1.50. Missing digits are filled with zeros (5 gives 0.05), and the sign
    // survives a zero whole part (-5 with .1 gives -0.5).
    struct { const wchar_t* format; int value; const wchar_t* expected; } cases[] = {
        {L"$.2z", 150, L"1.50"},
        {L"$.2z", 5, L"0.05"},
        {L"$.1z dB", -60, L"-6.0 dB"},
        {L"$.1z", -5, L"-0.5"},
        {L"$z", 12345, L"12,345"},
        {L"$.3z", 1234567, L"1,234.567"},
        {L"[$6.1z]", 15, L"[   1.5]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, Fmt(c.format, c.value)) << c.format << " " << c.value;
    EXPECT_EQ(L"-12 (-1 ms)", Fmt(L"$z ($z ms)", -12, -1));
    // The value needs more than 32 bits, so the I64 prefix has to combine with z: twelve zeros,
    // two of them behind the point.
    EXPECT_EQ(L"10,000,000,000.00", Fmt(L"$.2I64z", 1000000000000LL));
}

TEST_F(PrintF, SeparatorsFollowTheLocale)
{
    NkPrintF_SetLocale(MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT));
    EXPECT_EQ(L"1.234|234,5", Fmt(L"$d|$.1z", 1234, 2345));
    EXPECT_EQ(L"29,970", Fmt(L"$.3f", 29.97));
    EXPECT_EQ(L"29.970", Fmt(L"%.3f", 29.97));  // "%" forms stay as printf
    EXPECT_EQ(L"1,50", Fmt(L"$.2z", 150));
}

TEST_F(PrintF, Tokens)
{
    ASSERT_EQ(0, NkPrintF_AddToken(L"AppName", L"Tovin"));
    ASSERT_EQ(0, NkPrintF_AddToken(L"AppName.Full", L"Zarn Tovin"));
    EXPECT_EQ(L"Tovin Dock", Fmt(L"$(AppName) Dock"));
    // The name runs up to the closing parenthesis, so the dotted name is not mistaken for its
    // prefix AppName.
    EXPECT_EQ(L"Zarn Tovin Undo Buffer 3", Fmt(L"$(AppName.Full) Undo Buffer $d", 3));
    EXPECT_EQ(L"Tovin", Fmt(L"$(appname)"));
    // Replacing, removing, and names nobody registered.
    ASSERT_EQ(0, NkPrintF_AddToken(L"AppName", L"Other"));
    EXPECT_EQ(L"Other", Fmt(L"$(AppName)"));
    // A null text removes the token; the reference is then copied out literally, like an unknown
    // name.
    ASSERT_EQ(0, NkPrintF_AddToken(L"AppName", nullptr));
    EXPECT_EQ(L"$(AppName) $(Unknown) $(", Fmt(L"$(AppName) $(Unknown) $("));
    // A token text is inserted as it is, not formatted again.
    ASSERT_EQ(0, NkPrintF_AddToken(L"Odd", L"%d$d"));
    // Were the inserted text formatted again, its own "%d" would use up the 5 meant for the
    // conversion after it.
    EXPECT_EQ(L"%d$d 5", Fmt(L"$(Odd) %d", 5));
    EXPECT_NE(0, NkPrintF_AddToken(L"", L"x"));
    wchar_t buf[8];
    EXPECT_EQ(4, NkPrintF_GetToken(L"odd", buf, 8));
    EXPECT_EQ(-1, NkPrintF_GetToken(L"None", buf, 8));
}

TEST_F(PrintF, ExpandingTokensLeavesEveryOtherConversionAsWritten)
{
    ASSERT_EQ(0, NkPrintF_AddToken(L"AppName", L"Tovin"));
    // Expansion takes no arguments, so "$d" and "%" must come through for a later formatting step.
    // In the nested case the inner reference is replaced and the result is not scanned again,
    // which leaves "$(Tovin)".
    struct tCASE {
        const wchar_t* text;
        const wchar_t* expanded;
    } cases[] = {
        {L"$(AppName)\\Plug-Ins", L"Tovin\\Plug-Ins"},
        {L"C:\\100%\\$d\\$(appname).ini", L"C:\\100%\\$d\\Tovin.ini"},
        {L"$(Unknown) $( $() $(AppName", L"$(Unknown) $( $() $(AppName"},
        {L"$($(AppName))", L"$(Tovin)"},
        {L"", L""},
    };
    for (const tCASE& c : cases) {
        wchar_t buf[64];
        int n = NkPrintF_ExpandTokens(buf, 64, c.text);
        EXPECT_STREQ(c.expanded, buf) << c.text;
        EXPECT_EQ(static_cast<int>(wcslen(c.expanded)), n) << c.text;
    }
    // Bounded: cut and terminated inside the token's text too.
    wchar_t small[6];
    wmemset(small, L'#', 6);
    // Capacity 5 holds "x", three letters of the token and the terminator. The count is what was
    // stored, 4, not the 6 characters of the full text.
    EXPECT_EQ(4, NkPrintF_ExpandTokens(small, 5, L"x$(AppName)"));
    EXPECT_STREQ(L"xTov", small);
    EXPECT_EQ(L'#', small[5]);
    // With no capacity there is no room even for a terminator.
    EXPECT_EQ(0, NkPrintF_ExpandTokens(small, 0, L"x"));
    EXPECT_EQ(0, NkPrintF_ExpandTokens(small, 4, nullptr));
    EXPECT_STREQ(L"", small);
}

TEST_F(PrintF, BoundedFormsAlwaysTerminate)
{
    wchar_t buf[8];
    wmemset(buf, L'#', 8);
    // Capacity includes the terminator: five letters fill indexes 0 to 4 and the zero goes to
    // index 5.
    EXPECT_EQ(5, NkPrintFN(buf, 6, L"%s", L"abcdefghij"));
    EXPECT_STREQ(L"abcde", buf);
    EXPECT_EQ(L'#', buf[6]);  // nothing written beyond the capacity
    EXPECT_EQ(0, NkPrintFN(buf, 1, L"%d", 12345));
    EXPECT_STREQ(L"", buf);
    EXPECT_EQ(0, NkPrintFN(buf, 0, L"x"));
    EXPECT_EQ(L'#', buf[6]);

    // The unbounded form stops at its documented cap.
    std::wstring big(5000, L'x');
    // The 16 spare characters give an overrun somewhere to show, instead of leaving the string's
    // memory.
    std::wstring out(NKPRINTF_MAXCHARS + 16, L'#');
    EXPECT_EQ(NKPRINTF_MAXCHARS - 1, NkPrintF(out.data(), L"%s", big.c_str()));
    EXPECT_EQ(L'\0', out[NKPRINTF_MAXCHARS - 1]);
    EXPECT_EQ(L'#', out[NKPRINTF_MAXCHARS]);

    // Huge widths are clamped rather than honoured.
    EXPECT_LE(NkPrintF(out.data(), L"%999999999d", 1), NKPRINTF_MAXCHARS - 1);
}

int Length(const wchar_t* format, ...)
{
    va_list ap;
    va_start(ap, format);
    int n = NkVPrintFLength(format, ap);
    va_end(ap);
    return n;
}

TEST_F(PrintF, LengthMeasuresTheWholeResult)
{
    std::wstring big(3000, L'y');
    // 3000 letters, one space and four digits; the terminator is not counted.
    EXPECT_EQ(3005, Length(L"%s %d", big.c_str(), 1234));
    EXPECT_EQ(0, Length(L""));
}

TEST_F(PrintF, MalformedFormatsAreCopied)
{
    EXPECT_EQ(L"50%", Fmt(L"50%"));
    EXPECT_EQ(L"a%qb", Fmt(L"a%qb"));
    // The scaled conversion belongs to the "$" family, so after "%" it is an unknown letter and is
    // copied.
    EXPECT_EQ(L"%z", Fmt(L"%z"));
    // Unlike the unknown letters, "%n" vanishes from the output. The null pointer makes a write
    // through it fail at once.
    EXPECT_EQ(L"x", Fmt(L"x%n", static_cast<int*>(nullptr)));  // %n never writes
    EXPECT_EQ(L"", Fmt(nullptr));
}

}  // namespace
