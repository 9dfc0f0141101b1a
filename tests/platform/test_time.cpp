/*
 * Checks the conversions between times and text in both directions, along with the number and
 * timecode readers beside them. Times are 64-bit counts of 100 ns units, so one second is
 * 10,000,000. Format supplies a common set of rates that tests adjust, and Text wraps the
 * formatter for one-line comparisons. The number tests depend on a locale shared through
 * NkPrintF_SetLocale, so they set it before parsing and put the invariant one back at the end.
 */
#include <gtest/gtest.h>
#include <string>
#include "nknumber.h"
#include "nkprintf.h"
#include "nktime.h"
#include "result.h"

namespace {

constexpr int64_t S = 10000000;  // one second

tTIMEFORMAT Format(int kind)
{
    tTIMEFORMAT f{};
    f.nKind = kind;
    f.nSampleRate = 44100;
    f.dFrameRate = 29.97002997002997;
    f.dTempo = 120.0;
    // Beats per measure sit in the high word and the beat's note value in the low word: this is
    // 4/4. At 120 BPM a beat lasts half a second, so a measure lasts two.
    f.nTimeSignature = 0x40004;
    return f;
}

std::wstring Text(int kind, int64_t t, uint32_t flags = 0, int64_t offset = 0)
{
    tTIMEFORMAT f = Format(kind);
    f.nOffset = offset;
    wchar_t buf[NKTIME_MAXCHARS];
    NkNanoTimeToText(buf, &f, t, flags);
    return buf;
}

TEST(TimeText, EveryRulerFormat)
{
    const int64_t t = 3723 * S + 4560000;  // 1:02:03.456
    // One instant in many formats, so rows can be checked against each other. 3723.456 s is
    // 111592.09 frames, shown as 111592: that is 3719 * 30 + 22 for non-drop, and 2789 * 40 + 32
    // and 6974 * 16 + 8 for the feet. Drop frame has skipped two numbers in 56 of the 62 minutes,
    // so it shows 111704 = 3723 * 30 + 14.
    struct { int kind; const wchar_t* expected; } cases[] = {
        {TIMEFMT_SAMPLES, L"164204410"},        // 3723.456 s at 44,100 Hz, rounded
        {TIMEFMT_TIME, L"01:02:03.456"},
        {TIMEFMT_SECONDS, L"3723.456"},
        {TIMEFMT_TIMEFRAMES, L"01:02:03:13"},   // 0.456 s of 29.97 fps is frame 13
        {TIMEFMT_FRAMES, L"111592"},
        {TIMEFMT_MEASURES, L"1862.3.875"},       // 7446.912 beats at 120 BPM in 4/4
        {TIMEFMT_SMPTE_ND2997, L"01:01:59:22"},  // non-drop runs behind the clock
        {TIMEFMT_SMPTE_30, L"01:02:03:13"},
        {TIMEFMT_SMPTE_DF2997, L"01:02:03;14"},  // drop frame keeps up with it
        {TIMEFMT_SMPTE_EBU, L"01:02:03:11"},
        {TIMEFMT_SMPTE_FILM, L"01:02:03:10"},
        {TIMEFMT_NANOTIME, L"37234560000"},
        {TIMEFMT_MICROSECONDS, L"3723456000"},
        {TIMEFMT_MEASURES_DEC, L"1862:3.912"},
        {TIMEFMT_BEATS, L"7446.912"},
        {TIMEFMT_FEET16, L"2789+32"},
        {TIMEFMT_FEET35, L"6974+08"},
        {TIMEFMT_CDTIME, L"62:03:34"},
        {TIMEFMT_SMPTE_IVTC, L"01:01:59:17"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, Text(c.kind, t)) << "kind " << c.kind;
}

TEST(TimeText, SignOffsetShortAndDuration)
{
    EXPECT_EQ(L"-00:00:01.500", Text(TIMEFMT_TIME, -15000000));
    EXPECT_EQ(L"00:00:05.000", Text(TIMEFMT_TIME, 15 * S, 0, 10 * S));  // shows time - offset
    // A duration is a length, not a position, so the offset is not subtracted.
    EXPECT_EQ(L"00:00:15.000", Text(TIMEFMT_TIME, 15 * S, NKTIME_DURATION, 10 * S));
    // NKTIME_SHORT leaves out an hours field of zero; two hours, below, keep theirs.
    EXPECT_EQ(L"00:03.120", Text(TIMEFMT_TIME, 31200000, NKTIME_SHORT));
    EXPECT_EQ(L"02:00:00.000", Text(TIMEFMT_TIME, 7200 * S, NKTIME_SHORT));
    // Positions count measures and beats from 1, durations from 0.
    EXPECT_EQ(L"1.1.000", Text(TIMEFMT_MEASURES, 0));
    EXPECT_EQ(L"0.0.000", Text(TIMEFMT_MEASURES, 0, NKTIME_DURATION));
    EXPECT_EQ(L"2.1.000", Text(TIMEFMT_MEASURES, 2 * S));  // four beats at 120 BPM
    // Extreme values do not wrap around.
    EXPECT_EQ(L'-', Text(TIMEFMT_NANOTIME, INT64_MIN, 0, 1)[0]);
    // Subtracting -5 would pass the top of the range, so the result stays at the maximum.
    EXPECT_EQ(L"9223372036854775807", Text(TIMEFMT_NANOTIME, INT64_MAX, 0, -5));
}

TEST(TimeText, DropFrameSkipsTwoNumbersEachMinuteButTheTenth)
{
    tNKHMSF f{};
    f.nType = NKSMPTE_DF2997;
    // Frame 1800 (the first of minute 1) is numbered 00:01:00;02.
    int64_t t = NKSMPTE_SMPTEToNanos(&f, 0);
    EXPECT_EQ(0, t);
    // Frame 1800 starts at 1800 * 10010000 / 30 = 600600000 units, or 60.06 s. The extra unit puts
    // the time just inside that frame instead of on its edge.
    NKSMPTE_NanoToSMPTE(1800 * 10010000LL / 30 + 1, &f);
    EXPECT_EQ(1, f.nMinutes);
    EXPECT_EQ(0, f.nSeconds);
    EXPECT_EQ(2, f.nFrames);
    // Minute 10 keeps its first two numbers.
    f = {NKSMPTE_DF2997, 0, 10, 0, 0, 0};
    int64_t ten = NKSMPTE_SMPTEToNanos(&f, 0);
    tNKHMSF back{NKSMPTE_DF2997};
    NKSMPTE_NanoToSMPTE(ten, &back);
    EXPECT_EQ(10, back.nMinutes);
    EXPECT_EQ(0, back.nFrames);
    // A clock split at 1000 frames a second gives milliseconds.
    tNKHMSF clock{NKSMPTE_CLOCK};
    // 61.25 s before zero: the sign goes to bNegative and the fields hold the magnitude, with 0.25
    // s * 1000 = 250 as the frames.
    NkNanoTimeToHMSF(-(61 * S + 2500000), &clock, 1000.0);
    EXPECT_TRUE(clock.bNegative);
    EXPECT_EQ(1, clock.nMinutes);
    EXPECT_EQ(1, clock.nSeconds);
    EXPECT_EQ(250, clock.nFrames);
}

TEST(TimeText, MeasuresFollowTempoAndSignature)
{
    tTIMEFORMAT f = Format(TIMEFMT_MEASURES);
    f.dTempo = 90.0;
    f.nTimeSignature = 0x30004;  // 3/4
    tNKMEASURES m{};
    // 11.25 beats at three to a measure are 3 measures, 2 beats and a quarter beat. The structure
    // counts from 0, unlike the position text.
    NkNanoTimeToMeasures(static_cast<int64_t>(7.5 * S), &f, &m);  // 11.25 beats
    EXPECT_EQ(3, m.nMeasure);
    EXPECT_EQ(2, m.nBeat);
    EXPECT_EQ(NKTIME_TICKSPERBEAT / 4, m.nTick);
}

TEST(TimeText, ParsedTextGivesTheTimeBack)
{
    // Times that fall on a frame, sample or tick of each format read back exactly.
    for (int kind = 0; kind < TIMEFMT_COUNT; ++kind) {
        tTIMEFORMAT f = Format(kind);
        // With an offset the parser has to add back what the formatter subtracted, and the time 0
        // is shown as negative.
        f.nOffset = 2 * S;
        for (int64_t t : {int64_t(0), 3723 * S + 4560000, 90 * S, -7 * S}) {
            wchar_t text[NKTIME_MAXCHARS];
            NkNanoTimeToText(text, &f, t, 0);
            int64_t parsed = 0;
            const wchar_t* end = nullptr;
            ASSERT_EQ(0, NkTextToNanoTimeToken(text, &f, &parsed, &end)) << kind << " " << text;
            EXPECT_EQ(L'\0', *end) << kind << " " << text;
            // The parse lands on the first time that shows the same text.
            wchar_t again[NKTIME_MAXCHARS];
            NkNanoTimeToText(again, &f, parsed, 0);
            // Texts are compared, not times, because a coarse format loses part of the time: a
            // frame count cannot hold a fraction of a frame.
            EXPECT_STREQ(text, again) << "kind " << kind;
        }
    }
}

TEST(TimeText, ParsingShortFormsRelativeAndErrors)
{
    tTIMEFORMAT f = Format(TIMEFMT_TIME);
    int64_t t = 0;
    const wchar_t* end = nullptr;
    // Fields are filled from the right, so a lone number is seconds and 1:30 is 90 seconds.
    // Leading spaces are skipped, and a minus sign covers the whole time.
    struct { const wchar_t* text; int64_t expected; } cases[] = {
        {L"5", 5 * S},
        {L"1:30", 90 * S},
        {L"1:00:00", 3600 * S},
        {L"  2.25", 22500000},
        {L"-0:01.5", -15000000},
        {L".5", 5000000},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(0, NkTextToNanoTimeToken(c.text, &f, &t, nullptr)) << c.text;
        EXPECT_EQ(c.expected, t) << c.text;
    }
    tTIMEFORMAT smpte = Format(TIMEFMT_SMPTE_EBU);
    ASSERT_EQ(0, NkTextToNanoTimeToken(L"10", &smpte, &t, nullptr));  // the last field is frames
    EXPECT_EQ(4000000, t);  // ten frames at 25 fps

    // With NKTIME_RELATIVE a signed text is a change to the base time: 10 + 60 = 70 s here, and 10
    // - 4 = 6 s below.
    ASSERT_EQ(0, NkTextToNanoTimeTokenEx(L"+1:00", &f, 10 * S, NKTIME_RELATIVE, &t, nullptr));
    EXPECT_EQ(70 * S, t);
    ASSERT_EQ(0, NkTextToNanoTimeTokenEx(L"-4", &f, 10 * S, NKTIME_RELATIVE, &t, nullptr));
    EXPECT_EQ(6 * S, t);

    // A marker value: a failed parse must leave the result untouched and put end at the start of
    // the text.
    t = 77;
    EXPECT_EQ(NK_E_INVALIDARG, NkTextToNanoTimeToken(L"abc", &f, &t, &end));
    EXPECT_EQ(77, t);
    EXPECT_STREQ(L"abc", end);
    ASSERT_EQ(0, NkTextToNanoTimeToken(L"0;5x", &f, &t, &end));  // stops where the time ends
    EXPECT_STREQ(L"x", end);
    EXPECT_EQ(NK_E_INVALIDARG, NkTextToNanoTimeToken(nullptr, &f, &t, &end));
    // A format with unusable rates still formats and parses.
    tTIMEFORMAT bad{};
    bad.nKind = 99;
    bad.dFrameRate = -1;
    wchar_t text[NKTIME_MAXCHARS];
    EXPECT_GT(NkNanoTimeToText(text, &bad, 5 * S, 0), 0);
    bad.nKind = TIMEFMT_FRAMES;
    EXPECT_GT(NkNanoTimeToText(text, &bad, 5 * S, 0), 0);
    EXPECT_EQ(0, NkTextToNanoTimeToken(L"30", &bad, &t, nullptr));
    // Thirty frames make one second, so the unusable rate of -1 was replaced by 30.
    EXPECT_EQ(S, t);
    EXPECT_GT(NkNanoTimeToText(text, nullptr, 5 * S, 0), 0);
}

TEST(NumberText, IntegersAndRealsWithSeparators)
{
    NkPrintF_SetLocale(LOCALE_INVARIANT);
    const wchar_t* end = nullptr;
    EXPECT_EQ(44100, NkTextToLongToken(L" 44,100 Hz", &end));
    EXPECT_STREQ(L" Hz", end);
    EXPECT_EQ(-12, NkTextToLongToken(L"-12;60000", &end));
    // end still points at the semicolon where the previous call stopped, so + 1 starts at the
    // second number.
    EXPECT_EQ(60000u, NkTextToDWordToken(end + 1, nullptr));
    EXPECT_EQ(0, NkTextToLongToken(L"x", &end));
    EXPECT_STREQ(L"x", end);
    // A value too large for the type stops at its maximum instead of wrapping.
    EXPECT_EQ(INT32_MAX, NkTextToLongToken(L"99999999999", nullptr));
    EXPECT_EQ(12345678901234LL, NkTextToLongLongToken(L"12345678901234", nullptr));
    EXPECT_DOUBLE_EQ(29.97, NkTextToDoubleToken(L"29.970 fps", &end));
    EXPECT_STREQ(L" fps", end);
    EXPECT_DOUBLE_EQ(-1500.25, NkTextToDoubleToken(L"-1,500.25", nullptr));
    EXPECT_DOUBLE_EQ(2.5e-3, NkTextToDoubleToken(L"2.5e-3", nullptr));
    EXPECT_DOUBLE_EQ(0.5, NkTextToDoubleToken(L".5", nullptr));

    // The arguments after the text are the default, the minimum and the maximum. A number outside
    // the range is clamped; the default serves when there is no number, as with the empty text
    // below.
    EXPECT_EQ(2048, NkTextToLongTokenEx(L"5000", 100, 8, 2048, nullptr));
    EXPECT_EQ(8, NkTextToLongTokenEx(L"1", 100, 8, 2048, nullptr));
    EXPECT_EQ(100, NkTextToLongTokenEx(L"", 100, 8, 2048, nullptr));
    EXPECT_DOUBLE_EQ(3.0, NkTextToDoubleTokenEx(L"7", 1.0, 0.5, 3.0, nullptr, NKNUMBER_CLAMP));
    // Without NKNUMBER_CLAMP a number outside the range gives the default: 7 is above 3.0, so the
    // result is 1.0.
    EXPECT_DOUBLE_EQ(1.0, NkTextToDoubleTokenEx(L"7", 1.0, 0.5, 3.0, nullptr, 0));
    EXPECT_DOUBLE_EQ(1.0, NkTextToDoubleTokenEx(L"none", 1.0, 0.5, 3.0, nullptr, NKNUMBER_CLAMP));
    // An overflowing number still counts as a number, so it clamps to the maximum, while "none"
    // above gives the default.
    EXPECT_DOUBLE_EQ(3.0, NkTextToDoubleTokenEx(L"1e999", 1.0, 0.5, 3.0, nullptr, NKNUMBER_CLAMP));

    // German swaps the separators: the point groups thousands and the comma starts the decimals,
    // so "1.920" is 1920.
    NkPrintF_SetLocale(MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT));
    EXPECT_DOUBLE_EQ(1234.5, NkTextToDoubleToken(L"1.234,5", nullptr));  // what "$" prints there
    EXPECT_EQ(1920, NkTextToLongToken(L"1.920", nullptr));
    NkPrintF_SetLocale(LOCALE_INVARIANT);
}

TEST(SmpteText, TimecodesReadAsTheirTypeAndFrameCountsBecomeTimecodes)
{
    struct tCASE {
        const wchar_t* text;
        int32_t type;
        int32_t result;
        int64_t time;
        const wchar_t* rest;
    };
    // All four fields are required, and a value past its limit is refused, not carried over: 60
    // minutes do not become an hour.
    const tCASE cases[] = {
        {L"01:00:00:00", NKSMPTE_30, 0, 36000000000LL, L""},
        {L"  00:00:01:15 next", NKSMPTE_30, 0, 15000000, L" next"},
        {L"00:01:00;02", NKSMPTE_DF2997, 0, 600600000, L""},          // frame 1800 at 29.97
        {L"00,00,10,00", NKSMPTE_30, 0, 100000000, L""},
        {L"00.00.00.25", NKSMPTE_EBU25, NK_E_INVALIDARG, 0, nullptr},  // frames up to 24 at 25
        {L"00:60:00:00", NKSMPTE_30, NK_E_INVALIDARG, 0, nullptr},
        {L"00:00:00", NKSMPTE_30, NK_E_INVALIDARG, 0, nullptr},
        {L"12", NKSMPTE_30, NK_E_INVALIDARG, 0, nullptr},
        {L"a1:00:00:00", NKSMPTE_30, NK_E_INVALIDARG, 0, nullptr},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        tNKHMSF f = {};
        // Set before parsing, because the type decides the highest frame number allowed.
        f.nType = c.type;
        const wchar_t* end = nullptr;
        EXPECT_EQ(c.result, NKSMPTE_TextToSMPTE(c.text, &f, &end));
        if (c.result == 0) {
            EXPECT_EQ(c.time, NKSMPTE_SMPTEToNanos(&f, 0));
            EXPECT_STREQ(c.rest, end);
        } else {
            // Compares addresses, not characters: after a failure end must be the very start of
            // the text.
            EXPECT_EQ(c.text, end);
        }
    }
    tNKHMSF f = {};
    f.nType = NKSMPTE_DF2997;
    NKSMPTE_FrameCountToSMPTE(1800, &f);
    EXPECT_EQ(1, f.nMinutes);
    EXPECT_EQ(0, f.nSeconds);
    EXPECT_EQ(2, f.nFrames) << "frames 0 and 1 of the minute are not numbered";
    f.nType = NKSMPTE_30;
    // A plain count needs no skipped numbers at 30 fps: 15 frames are half a second, 5000000
    // units.
    NKSMPTE_FrameCountToSMPTE(15, &f);
    EXPECT_EQ(5000000, NKSMPTE_SMPTEToNanos(&f, 0));
}

}  // namespace
