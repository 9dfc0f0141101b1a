// The numbering of image sequences: names split into stem, digits and extension, the names of other
// numbers (width kept as the least, folders copied as they stand), and the runs of files that exist.
#include <gtest/gtest.h>

#include <string>

#include "media/image_seq.h"
#include "media/media_fixtures.h"

namespace {

// Feeds tables of paths to the image sequence functions and compares the pieces, names and numbers
// that come back. The first two tests work on text alone, with paths that need not exist, and each
// table row is traced by its own path when it fails. The last test writes small bitmaps into a
// temporary folder, because the ends of a run depend on which numbered files are there.
struct tSPLIT {
    const wchar_t* path;
    bool numbered;
    const wchar_t* stem;
    const wchar_t* digits;
    const wchar_t* extension;
};

TEST(ImageSeqNames, PathsSplitIntoStemDigitsAndExtension)
{
    // Only the digits right before the extension count: take2.v3.png gives the stem take2.v and
    // the digits 3, and img7 as a folder leaves still.png unnumbered. The dot in the folder a.b
    // starts no extension.
    const tSPLIT cases[] = {
        {L"C:\\shots\\shot_0099.tga", true, L"C:\\shots\\shot_", L"0099", L".tga"},
        {L"C:\\img7\\still.png", false, L"C:\\img7\\still", L"", L".png"},
        {L"C:\\a.b\\frame12", true, L"C:\\a.b\\frame", L"12", L""},
        {L"C:\\x\\12.jpeg", true, L"C:\\x\\", L"12", L".jpeg"},
        {L"D:/unix/style/f0001.bmp", true, L"D:/unix/style/f", L"0001", L".bmp"},
        {L"C:\\x\\take2.v3.png", true, L"C:\\x\\take2.v", L"3", L".png"},
        {L"", false, L"", L"", L""},
    };
    for (const tSPLIT& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.path)));
        // The buffers start unset, so the empty strings expected below must be written by the
        // call, even when it returns false.
        wchar_t stem[MAX_PATH], digits[MAX_PATH], extension[MAX_PATH];
        EXPECT_EQ(c.numbered, ImageSeq_SplitName(stem, digits, extension, c.path));
        EXPECT_STREQ(c.stem, stem);
        EXPECT_STREQ(c.digits, digits);
        EXPECT_STREQ(c.extension, extension);
    }
}

// The offset is added to the number in the path; name is compared only where made is 1.
struct tFRAME {
    const wchar_t* path;
    int64_t offset;
    int made;
    const wchar_t* name;
};

TEST(ImageSeqNames, OtherNumbersKeepTheWidthAsTheLeast)
{
    // 99 + 1 fits the four digits as 0100, while 99999 + 1 grows to six. 1 - 2 falls below zero
    // and makes no name. The percent signs must come through as plain text.
    const tFRAME cases[] = {
        {L"C:\\shots\\shot_0099.tga", 1, 1, L"C:\\shots\\shot_0100.tga"},
        {L"C:\\shots\\shot_99999.tga", 1, 1, L"C:\\shots\\shot_100000.tga"},
        {L"C:\\shots\\img0007.png", 43, 1, L"C:\\shots\\img0050.png"},
        {L"C:\\100%\\%s%d_%n\\img01.png", 2, 1, L"C:\\100%\\%s%d_%n\\img03.png"},
        {L"C:\\img9\\still.png", 1, 0, L""},
        {L"C:\\x\\img0001.png", -2, 0, L""},
    };
    for (const tFRAME& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.path)));
        wchar_t name[MAX_PATH] = L"";
        EXPECT_EQ(c.made, ImageSeq_FrameName(name, c.path, c.offset));
        if (c.made) {
            EXPECT_STREQ(c.name, name);
        }
    }
    wchar_t name[MAX_PATH];
    ASSERT_TRUE(ImageSeq_FormatName(4, name, L"C:\\shots\\shot_", 7, L".tga"));
    EXPECT_STREQ(L"C:\\shots\\shot_0007.tga", name);
    ASSERT_TRUE(ImageSeq_FormatName(0, name, L"C:\\x\\n", 12345, L""));
    EXPECT_STREQ(L"C:\\x\\n12345", name);
    // 258 characters of stem, two digits and four of extension make 264, more than MAX_PATH (260)
    // holds.
    EXPECT_FALSE(ImageSeq_FormatName(2, name, std::wstring(MAX_PATH - 2, L'a').c_str(), 1, L".png")) << "too long";
    // The path comes from between the braces, and 7 + 19 gives 0026.
    EXPECT_EQ(1, ImageSeq_FrameNameFromMeta(name, L"META:\\Image Sequence\\{C:\\img\\img0007.png} (1)[20][4]", 19));
    EXPECT_STREQ(L"C:\\img\\img0026.png", name);
    EXPECT_EQ(0, ImageSeq_FrameNameFromMeta(name, L"C:\\img\\img0007.png", 1)) << "no META path";
}

TEST(ImageSeqNames, TheRunOfFilesThatExistFromANumberOn)
{
    fixtures::TempDir dir;
    for (int i = 7; i <= 12; ++i) {
        wchar_t name[32];
        swprintf(name, 32, L"img%04d.bmp", i);
        fixtures::WriteBmp(dir.Path(name), 4, 4, 24);
    }
    fixtures::WriteBmp(dir.Path(L"img0014.bmp"), 4, 4, 24);   // after a gap
    fixtures::WriteBmp(dir.Path(L"lone5.bmp"), 4, 4, 24);
    int32_t digits = -1;
    // With 1 as the last argument the following number must exist too; with 0 the file itself is
    // enough, as number 12 shows below.
    EXPECT_EQ(7, ImageSeq_FirstNumber(dir.Path(L"img0007.bmp").c_str(), 1));
    EXPECT_EQ(12, ImageSeq_LastNumber(dir.Path(L"img0007.bmp").c_str(), &digits)) << "the gap ends the run";
    EXPECT_EQ(4, digits);
    EXPECT_EQ(12, ImageSeq_LastNumber(dir.Path(L"img0010.bmp").c_str(), nullptr));
    EXPECT_EQ(-1, ImageSeq_FirstNumber(dir.Path(L"img0012.bmp").c_str(), 1)) << "img0013 is missing";
    EXPECT_EQ(12, ImageSeq_FirstNumber(dir.Path(L"img0012.bmp").c_str(), 0));
    EXPECT_EQ(-1, ImageSeq_FirstNumber(dir.Path(L"lone5.bmp").c_str(), 1)) << "a single image is no sequence";
    EXPECT_EQ(-1, ImageSeq_FirstNumber(dir.Path(L"still.bmp").c_str(), 0)) << "no digits";
    // A name without digits also resets the count, which still held 4 from above.
    EXPECT_EQ(-1, ImageSeq_LastNumber(dir.Path(L"still.bmp").c_str(), &digits));
    EXPECT_EQ(0, digits);
}

} // namespace
