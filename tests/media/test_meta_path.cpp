// "META:\" pseudo-paths, the frame-rate mapping and the loop information rules.
#include "media_test_env.h"

#include <string>

namespace {

// The path gives the kind, a payload in braces, an id in parentheses, then three bracketed
// numbers: start, length and the reversed flag. The payload is stored without its braces.
TEST(MetaPath, SubclipPathParses)
{
    tMETADESC d;
    ASSERT_EQ(MetaPath_Parse(L"META:\\SubClip\\{C:\\a.avi} (2)[10000000][20000000][0]", &d), NK_S_OK);
    EXPECT_EQ(d.nKind, METAKIND_SUBCLIP);
    EXPECT_STREQ(d.szPayload, L"C:\\a.avi");
    EXPECT_EQ(d.nId, 2);
    EXPECT_EQ(d.sub.tStart, 10000000);
    EXPECT_EQ(d.sub.tLength, 20000000);
    EXPECT_EQ(d.sub.bReversed, 0);
    EXPECT_TRUE(MetaPath_IsMeta(L"META:\\SubClip\\{C:\\a.avi} (2)[10000000][20000000][0]"));
}

// The prefix is matched with case. A refused path leaves nKind at 0, apart from the kinds 1 to 3
// that parsed paths give.
TEST(MetaPath, LowerCasePrefixIsNotMeta)
{
    tMETADESC d;
    EXPECT_FALSE(MetaPath_IsMeta(L"meta:\\SubClip\\{C:\\a.avi} (2)[1][2][0]"));
    EXPECT_EQ(MetaPath_Parse(L"meta:\\SubClip\\{C:\\a.avi} (2)[1][2][0]", &d), NK_E_INVALIDARG);
    EXPECT_EQ(d.nKind, 0);
}

TEST(MetaPath, ParseTable)
{
    struct Case {
        const wchar_t* path;
        NKRESULT result;
        int32_t kind;
        const wchar_t* payload;
        int64_t id;
        // What these hold depends on the kind: the index for 1, count and reserved for 2, start,
        // length and reversed for 3.
        int64_t n1, n2, n3;
    };
    // A name matches when it begins a known one: Sub is taken for SubClip and an empty name for
    // kind 1, while SubClipX is refused. Kind 1 keeps the braces in its payload and has index -1
    // when the bracket is absent. Without a closing brace the rest of the path is payload, and id
    // and numbers stay 0.
    const Case cases[] = {
        {L"META:\\Video Generator\\{B95592D6-8A2E-11d2-95F4-00C04F8EDC2D} (7)[3]", 0, 1,
         L"{B95592D6-8A2E-11d2-95F4-00C04F8EDC2D}", 7, 3, 0, 0},
        {L"META:\\Video Generator\\{B95592D6-8A2E-11d2-95F4-00C04F8EDC2D} (7)", 0, 1,
         L"{B95592D6-8A2E-11d2-95F4-00C04F8EDC2D}", 7, -1, 0, 0},
        {L"META:\\Image Sequence\\{C:\\img\\img0007.png} (1)[20][5]", 0, 2, L"C:\\img\\img0007.png", 1, 20, 5, 0},
        {L"META:\\SubClip\\{C:\\a.avi (and more)", 0, 3, L"C:\\a.avi (and more)", 0, 0, 0, 0},
        {L"META:\\Sub\\{C:\\a.avi} ( -3)[ 5][ -6][1]", 0, 3, L"C:\\a.avi", -3, 5, -6, 1},
        {L"META:\\\\{x} (1)", 0, 1, L"{x}", 1, -1, 0, 0},
        {L"META:\\Nothing\\{x} (1)", NK_E_INVALIDARG, 0, L"", 0, 0, 0, 0},
        {L"META:\\SubClip", NK_E_INVALIDARG, 0, L"", 0, 0, 0, 0},
        {L"META:\\SubClipX\\{x}", NK_E_INVALIDARG, 0, L"", 0, 0, 0, 0},
        {L"C:\\a.avi", NK_E_INVALIDARG, 0, L"", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.path)));
        tMETADESC d;
        EXPECT_EQ(MetaPath_Parse(c.path, &d), c.result);
        EXPECT_EQ(d.nKind, c.kind);
        EXPECT_STREQ(d.szPayload, c.payload);
        EXPECT_EQ(d.nId, c.id);
        if (c.kind == 1) {
            EXPECT_EQ(d.gen.nIndex, c.n1);
        }
        if (c.kind == 2) {
            EXPECT_EQ(d.seq.nCount, c.n1);
            EXPECT_EQ(d.seq.nReserved, c.n2);
        }
        if (c.kind == 3) {
            EXPECT_EQ(d.sub.tStart, c.n1);
            EXPECT_EQ(d.sub.tLength, c.n2);
            EXPECT_EQ(d.sub.bReversed, c.n3);
        }
    }
}

TEST(MetaPath, SubclipOfSubclipRoundTrips)
{
    // The payload has braces of its own, so it must end at the brace matching the first one, not
    // at the one right after a.avi.
    const wchar_t* path =
        L"META:\\SubClip\\{META:\\SubClip\\{C:\\a.avi} (2)[10000000][20000000][0]} (1)[500][600][1]";
    tMETADESC d;
    ASSERT_EQ(MetaPath_Parse(path, &d), NK_S_OK);
    EXPECT_STREQ(d.szPayload, L"META:\\SubClip\\{C:\\a.avi} (2)[10000000][20000000][0]");
    EXPECT_EQ(d.nId, 1);
    EXPECT_EQ(d.sub.tStart, 500);
    EXPECT_EQ(d.sub.bReversed, 1);
    // Parse dropped the outer braces and Format writes the payload as it stands, so they are put
    // back first. The joined text is built apart because it is copied into the buffer it was read
    // from.
    std::wstring braced = L"{" + std::wstring(d.szPayload) + L"}";
    wcscpy(d.szPayload, braced.c_str());
    wchar_t text[600];
    EXPECT_EQ(MetaPath_Format(&d, 600, text), NK_S_OK);
    EXPECT_STREQ(text, path);
}

TEST(MetaPath, FormatCuts)
{
    tMETADESC d = {};
    d.nKind = METAKIND_GENERATOR;
    wcscpy(d.szPayload, L"{B95592D6-8A2E-11d2-95F4-00C04F8EDC2D}");
    d.nId = 12;
    // An index of -1 writes no bracket, the mirror of what the parser gives for a missing one.
    d.gen.nIndex = -1;
    wchar_t text[300];
    EXPECT_EQ(MetaPath_Format(&d, 300, text), NK_S_OK);
    EXPECT_STREQ(text, L"META:\\Video Generator\\{B95592D6-8A2E-11d2-95F4-00C04F8EDC2D} (12)");

    d.nKind = METAKIND_SUBCLIP;
    wcscpy(d.szPayload, L"{C:\\a.avi}");
    d.sub.tStart = 10000000;
    d.sub.tLength = 20000000;
    d.sub.bReversed = 0;
    std::wstring full = L"META:\\SubClip\\{C:\\a.avi} (12)[10000000][20000000][0]";
    EXPECT_EQ(MetaPath_Format(&d, 300, text), NK_S_OK);
    EXPECT_EQ(std::wstring(text), full);
    // Too small for the numbers: the text ends after ")".
    size_t upToId = full.find(L")") + 1;
    // The text up to the id takes 29 characters, so the room is 34, too little for [10000000]. The
    // numbers are left out as a whole, with no half-written bracket.
    EXPECT_EQ(MetaPath_Format(&d, static_cast<int32_t>(upToId + 5), text), NK_S_FALSE);
    EXPECT_EQ(std::wstring(text), full.substr(0, upToId));
    // The payload filling the room is an invalid argument.
    EXPECT_EQ(MetaPath_Format(&d, 20, text), NK_E_INVALIDARG);

    wchar_t prefix[64];
    EXPECT_EQ(MetaPath_FormatSubclipPrefix(prefix, 64, L"C:\\a.avi"), NK_S_OK);
    EXPECT_STREQ(prefix, L"META:\\SubClip\\{C:\\a.avi}");
    int32_t left = 0;
    // An unknown kind empties the buffer and returns its start, so the path written just before is
    // gone.
    wchar_t* after = MetaPath_FormatPrefix(99, prefix, 64, &left);
    EXPECT_EQ(after, prefix);
    EXPECT_STREQ(prefix, L"");
}

TEST(MetaPath, ClosingBraceCountsNesting)
{
    const wchar_t* t = L"{a{b}c}d}";
    // The depth is 1 at offset 0, 2 at offset 2, 1 again at offset 4 and 0 at offset 6, where the
    // search stops.
    EXPECT_EQ(MetaPath_FindClosingBrace(t), t + 6);
    const wchar_t* u = L"x}y{";
    // A closing brace ahead of any opening one does not count, and an unclosed one leads to the
    // terminator, so the result can still be dereferenced.
    EXPECT_EQ(*MetaPath_FindClosingBrace(u), L'\0');
    const wchar_t* v = L"none";
    EXPECT_EQ(MetaPath_FindClosingBrace(v), v + 4);
}

TEST(TimeFormat, FromFrameRate)
{
    struct Case {
        double rate;
        int32_t code;
    };
    // Rates match within a small tolerance: 23.976 and the longer 23.976023976023974 both give 18,
    // but 29.96 is too far from 29.97 and falls to 1, as 12.5 does.
    const Case cases[] = {{29.97002997, 8}, {29.97, 8},  {23.976, 18}, {23.976023976023974, 18}, {24, 10},
                          {25, 9},          {30, 7},     {75, 17},     {50, 3},                  {0, 3},
                          {12.5, 1},        {29.96, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(TimeFormat_FromFrameRate(c.rate), c.code) << c.rate;
}

TEST(LoopInfo, TypesBeatsAndTempo)
{
    tLOOPINFO info;
    LoopInfo_SetDefaults(&info);
    info.dwFlags = 0x8;
    EXPECT_EQ(LoopInfo_GetType(&info), LOOPTYPE_ONESHOT);
    // With both bits set, 0x4 outranks 0x8.
    info.dwFlags = 0xC;
    EXPECT_EQ(LoopInfo_GetType(&info), LOOPTYPE_BEATMAPPED);
    info.dwFlags = 0;
    EXPECT_EQ(LoopInfo_GetType(&info), LOOPTYPE_LOOP);
    info.nBeats = 0;
    EXPECT_EQ(LoopInfo_GetType(&info), LOOPTYPE_ONESHOT);

    // 4 beats over 4 s would be 60 BPM: doubled to 8 beats (120 BPM).
    LoopInfo_SetDefaults(&info);
    EXPECT_EQ(LoopInfo_BeatsForLength(&info, 4 * 44100, 44100), 8u);
    EXPECT_EQ(LoopInfo_BeatsForLength(&info, 0, 44100), 0u);

    LoopInfo_SetDefaults(&info);
    info.dwFlags = 0x4;
    info.fTempo = 310.0f;
    // The tempo of 310 is not kept: it becomes 120 and bit 0x4 is cleared, so the loop no longer
    // counts as beat-mapped.
    LoopInfo_Normalize(&info, 44100, 44100, 0);
    EXPECT_FLOAT_EQ(info.fTempo, 120.0f);
    EXPECT_FALSE(info.dwFlags & 0x4);
}

TEST(LoopInfo, NoteNames)
{
    wchar_t name[32];
    // 61 is 5 * 12 + 1: the remainder 1 names C# and the octave is 5 - 1 = 4. The last two
    // arguments ask for the octave and for flats.
    EXPECT_EQ(LoopInfo_FormatNoteName(name, 32, 61, 1, 0), NK_S_OK);
    EXPECT_STREQ(name, L"C#4");
    LoopInfo_FormatNoteName(name, 32, 61, 1, 1);
    EXPECT_STREQ(name, L"Db4");
    LoopInfo_FormatNoteName(name, 32, 60, 0, 0);
    EXPECT_STREQ(name, L"C");
    LoopInfo_FormatNoteName(name, 32, 0, 1, 0);
    EXPECT_STREQ(name, L"None");
    // A note past 127 fails but still writes a text, so the buffer can be shown either way.
    EXPECT_EQ(LoopInfo_FormatNoteName(name, 32, 128, 1, 0), NK_E_FAIL);
    EXPECT_STREQ(name, L"Error");
}

} // namespace
