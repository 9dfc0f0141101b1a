// Video media profiles: written and read back as their texts say, the newest matching entry wins,
// malformed entries are passed over, and a video file of a profiled kind opens with the field
// order, pixel aspect and alpha of its profile.
#include "media_fixtures.h"
#include "media_test_env.h"
#include "video_fixtures.h"

#include <string>

#include "media/video_profiles.h"

using namespace mediatest;

namespace {

// The two ids differ only in their first field. The key texts in the tests below spell them out in
// braces, so a value changed here has to be changed in those strings too.
const GUID kDib = {0x20424944, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const GUID kDv = {0x64737664, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// Every test works on an INI file of its own inside a temporary folder, so entry numbers start at
// 1 in each test and do not depend on which tests ran before.
class VideoProfiles : public MediaTest {
protected:
    void SetUp() override
    {
        MediaTest::SetUp();
        ini_ = dir_.Path(L"Tovin Profiles.INI");
        VideoProfile_SetIniPath(ini_.c_str());
    }
    void TearDown() override
    {
        // The path is a setting of the profile module and outlives this fixture. It is cleared
        // here so that later tests do not go on using this test's file.
        VideoProfile_SetIniPath(nullptr);
        MediaTest::TearDown();
    }
    // Writes one entry as raw text, past VideoProfile_Save, so that malformed entries can be made
    // too. A null argument leaves that half of the entry alone; without the checks a null would
    // reach WritePrivateProfileStringW, which deletes the key.
    void Write(int n, const wchar_t* key, const wchar_t* attributes)
    {
        const std::wstring k = L"Key" + std::to_wstring(n), a = L"Attributes" + std::to_wstring(n);
        if (key)
            WritePrivateProfileStringW(L"Video Media Profiles", k.c_str(), key, ini_.c_str());
        if (attributes)
            WritePrivateProfileStringW(L"Video Media Profiles", a.c_str(), attributes, ini_.c_str());
    }
    static tVIDEOPROFILE Profile(const GUID& id, int32_t w, int32_t h, double rate, int32_t field, double aspect,
                                 int32_t alpha)
    {
        // Zeroing leaves the name empty and dFourth at 0; a test that needs either sets it
        // afterwards.
        tVIDEOPROFILE p = {};
        p.formatId = id;
        p.nWidth = w;
        p.nHeight = h;
        p.dFrameRate = rate;
        p.nBitDepth = 24;
        p.nFieldOrder = field;
        p.dPixelAspect = aspect;
        p.nAlpha = alpha;
        return p;
    }
    // Answers the number of the matching entry, or 0 when there is none, which is free for that
    // because entries count from 1. Field order, aspect and alpha are only fillers: an entry is
    // expected to be found whatever its attributes are.
    static int32_t Find(const GUID& id, int32_t w, int32_t h, double rate, const wchar_t* name = L"")
    {
        tVIDEOPROFILE key = Profile(id, w, h, rate, -1, 1.0, -1);
        wcscpy(key.szName, name);
        int32_t n = -1;
        return VideoProfile_Find(&key, &n) == NK_S_OK ? n : 0;
    }

    fixtures::TempDir dir_;
    std::wstring ini_;
};

TEST_F(VideoProfiles, EntriesAreWrittenInTheirTextFormAndReadBack)
{
    tVIDEOPROFILE p = Profile(kDv, 720, 480, 29.97002997, 2, 0.9091, -1);
    wcscpy(p.szName, L"Camera A");
    p.dFourth = 1.5;
    int32_t n = 0;
    ASSERT_EQ(NK_S_OK, VideoProfile_Save(&p, &n));
    EXPECT_EQ(1, n);
    wchar_t key[500], attributes[500];
    // The text is read through the platform and not through VideoProfile_Read, so a mistake shared
    // by the module's writer and reader would still show.
    GetPrivateProfileStringW(L"Video Media Profiles", L"Key1", L"", key, 500, ini_.c_str());
    GetPrivateProfileStringW(L"Video Media Profiles", L"Attributes1", L"", attributes, 500, ini_.c_str());
    EXPECT_STREQ(L"{64737664-0000-0010-8000-00AA00389B71}, \"Camera A\", 720, 480, 29.970030, 24", key);
    EXPECT_STREQ(L"\"Lower First\", 0.909100, \"Undefined\", 1.500000", attributes);
    tVIDEOPROFILE back;
    ASSERT_EQ(NK_S_OK, VideoProfile_Read(1, &back));
    EXPECT_TRUE(IsEqualGUID(kDv, back.formatId));
    EXPECT_STREQ(L"Camera A", back.szName);
    EXPECT_EQ(720, back.nWidth);
    EXPECT_EQ(480, back.nHeight);
    // Six decimals reach the file, so the saved 29.97002997 comes back as 29.970030.
    EXPECT_NEAR(29.97003, back.dFrameRate, 1e-6);
    EXPECT_EQ(2, back.nFieldOrder);
    EXPECT_NEAR(0.9091, back.dPixelAspect, 1e-9);
    EXPECT_EQ(-1, back.nAlpha);
    EXPECT_NEAR(1.5, back.dFourth, 1e-9);
    // The same profile again writes nothing.
    ASSERT_EQ(NK_S_OK, VideoProfile_Save(&p, &n));
    // The stored rate is rounded and the one in p is not, yet both have to count as the same
    // profile for the number to stay 1.
    EXPECT_EQ(1, n);
    EXPECT_EQ(1, VideoProfile_Count());
    // Another pixel aspect is a new, newer entry.
    p.dPixelAspect = 1.2;
    ASSERT_EQ(NK_S_OK, VideoProfile_Save(&p, &n));
    // The aspect belongs to the attributes, so both entries now have the same key text; saving has
    // to compare the attributes as well before it reuses an entry.
    EXPECT_EQ(2, n);
}

TEST_F(VideoProfiles, TheNewestMatchingEntryWinsAndMalformedOnesArePassedOver)
{
    // A zero id, the name "None" and zero numbers each match anything, which makes this entry the
    // catch-all.
    Write(1, L"0, \"None\", 0, 0, 0.000000, 0", L"\"Progressive\", 1.000000, \"None\", 0.000000");
    Write(2, L"{20424944-0000-0010-8000-00AA00389B71}, \"None\", 128, 72, 29.970030, 24",
          L"\"Upper First\", 1.500000, \"Straight\", 0.000000");
    Write(3, L"{20424944-0000-0010-8000-00AA00389B71}, \"None\", 640, 480, 0.000000, 0",
          L"\"Upper First\", 1.500000, \"Sideways\", 0.000000");
    // This would be the newest catch-all if its name were short enough. It would then win every
    // search below, so the results 2, 1 and 3 also show that it is skipped.
    Write(4, std::wstring(L"0, \"" + std::wstring(300, L'x') + L"\", 0, 0, 0.000000, 0").c_str(),
          L"\"Progressive\", 1.000000, \"None\", 0.000000");
    // Malformed entries still count, since the count goes by the keys that exist.
    EXPECT_EQ(4, VideoProfile_Count());
    EXPECT_EQ(2, Find(kDib, 128, 72, 29.97)) << "29.97 matches 29.970030";
    // From the newest down: 4 is malformed, 3 has another size, 2 has the rate 29.970030, so 1 is
    // left.
    EXPECT_EQ(1, Find(kDib, 128, 72, 25.0)) << "entry 1 takes every kind";
    EXPECT_EQ(1, Find(kDv, 128, 72, 29.97));
    EXPECT_EQ(3, Find(kDib, 640, 480, 59.94)) << "a key that parses is found even when its attributes do not";
    tVIDEOPROFILE p;
    EXPECT_EQ(NK_E_FAIL, VideoProfile_Read(3, &p)) << "an unknown alpha name";
    EXPECT_EQ(NK_E_FAIL, VideoProfile_Read(4, &p)) << "a name longer than 259 characters";
    // A number past the last entry gives a code of its own, apart from the NK_E_FAIL of an entry
    // that exists but cannot be parsed.
    EXPECT_EQ(static_cast<NKRESULT>(0x8004E008), VideoProfile_Read(5, &p));
    // With the key of entry 2 gone while 3 exists, only entry 1 is seen.
    WritePrivateProfileStringW(L"Video Media Profiles", L"Key2", nullptr, ini_.c_str());
    // Counting stops at the first missing key, so entries 3 and 4 are out of reach although their
    // text is still in the file.
    EXPECT_EQ(1, VideoProfile_Count());
    EXPECT_EQ(1, Find(kDib, 640, 480, 59.94));
    // Names: an entry without one takes every name; one with a name only its own.
    Write(2, L"0, \"Cam\", 0, 0, 0.000000, 0", L"\"Lower First\", 1.000000, \"None\", 0.000000");
    // Writing Key2 closes the gap and brings 3 and 4 back. Neither gets in the way: 4 is malformed
    // and 3 is for the other id.
    EXPECT_EQ(2, Find(kDv, 8, 8, 1.0, L"Cam"));
    EXPECT_EQ(1, Find(kDv, 8, 8, 1.0, L"cam")) << "names match with their case";
}

TEST_F(VideoProfiles, TheTokenizerAndNumbersReadTheWrittenForm)
{
    wchar_t text[] = L"  one,\t\"two words\" ,three\r\n\"open";
    EXPECT_STREQ(L"one", VideoProfile_NextToken(text));
    // Null goes on in the text given last, so the tokenizer keeps its place between calls. Quotes
    // hold the inner space together and are not part of the token.
    EXPECT_STREQ(L"two words", VideoProfile_NextToken(nullptr));
    EXPECT_STREQ(L"three", VideoProfile_NextToken(nullptr));
    EXPECT_EQ(nullptr, VideoProfile_NextToken(nullptr)) << "an open quote gives no token";
    double v = 0;
    EXPECT_TRUE(VideoProfile_ParseNumber(L"29.970030", &v));
    EXPECT_NEAR(29.97003, v, 1e-9);
    EXPECT_TRUE(VideoProfile_ParseNumber(L"-2", &v));
    EXPECT_EQ(-2.0, v);
    // The whole text has to be a number; the leading 1 is not accepted on its own.
    EXPECT_FALSE(VideoProfile_ParseNumber(L"1,5", &v));
    EXPECT_FALSE(VideoProfile_ParseNumber(L"x", &v));
}

TEST_F(VideoProfiles, AFileOfAProfiledKindOpensWithItsSettings)
{
    fixtures::AviSpec spec;
    const std::wstring avi = dir_.Path(L"clip.avi");
    fixtures::WriteAvi(avi, spec);
    // Without a profile the reader's own description, completed: progressive, square, no alpha set.
    tMEDIA* m = nullptr;
    ASSERT_EQ(NK_S_OK, Media_Open(avi.c_str(), &m, nullptr));
    tMEDIASTREAM* s = Media_FindStream(m, MEDIASTREAM_VIDEO);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(0, s->video.desc.nCode);
    EXPECT_EQ(1.0, s->video.desc.dPixelAspect);
    Media_Destroy(m);

    // Size and rate have to equal those of the file that a default AviSpec gives, or the profile
    // would not apply.
    tVIDEOPROFILE p = Profile(kDib, 128, 72, 25.0, 1, 1.333333, 2);
    p.dFourth = 0.25;
    int32_t n = 0;
    ASSERT_EQ(NK_S_OK, VideoProfile_Save(&p, &n));
    // A profile of another size does not apply.
    tVIDEOPROFILE other = Profile(kDib, 720, 576, 25.0, 2, 1.0666, 1);
    // Saved last, this is the newer entry and would win if the size were not compared.
    ASSERT_EQ(NK_S_OK, VideoProfile_Save(&other, &n));
    ASSERT_EQ(NK_S_OK, Media_Open(avi.c_str(), &m, nullptr));
    s = Media_FindStream(m, MEDIASTREAM_VIDEO);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(1, s->video.desc.nCode) << "upper field first";
    EXPECT_NEAR(1.333333, s->video.desc.dPixelAspect, 1e-9);
    EXPECT_EQ(2, s->video.desc.nAlphaType);
    // The profile's fourth value arrives in the description as dExtra.
    EXPECT_NEAR(0.25, s->video.desc.dExtra, 1e-9);
    GUID id;
    EXPECT_EQ(NK_S_OK, Stream_GetVideoFormatId(s, &id));
    EXPECT_TRUE(IsEqualGUID(kDib, id));
    Media_Destroy(m);
}

TEST_F(VideoProfiles, ADescriptionKeepsWhatItsReaderSaid)
{
    tVIDEOPROFILE p = Profile(GUID_NULL, 0, 0, 0.0, 2, 0.9, 1);
    // Profile() sets 24 bits; zero turns the depth into a wildcard like the other fields, so only
    // the description's own values decide what is taken over.
    p.nBitDepth = 0;
    int32_t n = 0;
    ASSERT_EQ(NK_S_OK, VideoProfile_Save(&p, &n));
    tVIDEOFORMATDESC d = {};
    d.nCode = 0;
    d.dPixelAspect = 1.5;
    d.nAlphaType = 3;
    d.abAlphaDetail[0] = 7;
    VideoProfile_ApplyToDescription(&d, &kDv, nullptr, 720, 480, 29.97, 24);
    EXPECT_EQ(0, d.nCode);
    EXPECT_EQ(1.5, d.dPixelAspect);
    EXPECT_EQ(3, d.nAlphaType);
    EXPECT_EQ(7, d.abAlphaDetail[0]);
    // These three values count as not set by the reader. An aspect of exactly 1.0 is among them,
    // so a profile replaces it, while the 1.5 above was kept.
    d.nCode = -1;
    d.dPixelAspect = 1.0;
    d.nAlphaType = -1;
    VideoProfile_ApplyToDescription(&d, &kDv, nullptr, 720, 480, 29.97, 24);
    EXPECT_EQ(2, d.nCode);
    EXPECT_NEAR(0.9, d.dPixelAspect, 1e-9);
    EXPECT_EQ(1, d.nAlphaType);
    // Taking the alpha type from the profile also clears the detail that belonged to the reader's
    // type; the 7 survived only while that type was kept.
    EXPECT_EQ(0, d.abAlphaDetail[0]);
}

} // namespace
