// The installed compressors' list, kept beside the user's templates: a manager made later lists what
// the file holds while the drivers stand as they were, and asks the drivers again (writing the file
// anew) when the file is damaged, of another build of the drivers, or cannot be written at all.
#include <gtest/gtest.h>

#include <windows.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "render/writer_fixtures.h"

using fixtures::RenderManager;
using fixtures::TemplateNames;

namespace {

// Where the text's UTF-16 form lies in the bytes, or npos.
size_t FindText(const std::vector<uint8_t>& bytes, const std::wstring& text)
{
    const size_t n = text.size() * sizeof(wchar_t);
    for (size_t at = 0; n && at + n <= bytes.size(); ++at)
        if (memcmp(bytes.data() + at, text.data(), n) == 0)
            return at;
    return std::string::npos;
}

struct tLISTS {
    std::vector<std::wstring> avi, wav;
    bool operator==(const tLISTS& o) const { return avi == o.avi && wav == o.wav; }
};

// What a manager made now lists for AVI and WAV.
tLISTS ListNow()
{
    RenderManager rm;
    return {TemplateNames(rm.Render(), rm.Type(L"avi")), TemplateNames(rm.Render(), rm.Type(L"wav"))};
}

class CodecList : public ::testing::Test {
protected:
    void SetUp() override
    {
        NkFileIO_SetTemplateFolder(dir.Root().c_str());
        file = dir.Root() + L"\\Codecs.cache";
    }
    void TearDown() override { NkFileIO_SetTemplateFolder(nullptr); }
    fixtures::TempDir dir;
    std::wstring file;
};

TEST_F(CodecList, KeptForLaterManagersWhileTheDriversStand)
{
    const tLISTS first = ListNow();
    const std::vector<uint8_t> kept = fixtures::ReadBytes(file);
    ASSERT_FALSE(kept.empty()) << "the list is kept beside the templates";
    EXPECT_TRUE(first == ListNow());
    EXPECT_EQ(kept, fixtures::ReadBytes(file)) << "a list that still holds is not written again";

    // An audio compressor's name changed in the file shows in the next manager's lists: they come
    // from the file, not from the drivers.
    std::wstring codec;
    size_t at = std::string::npos;
    for (const std::wstring& name : first.wav) {
        // A compressor's template is named "<codec>, <rate>"; the built-in ones start with figures.
        const std::wstring part = name.substr(0, name.find(L','));
        if (part.size() < 3 || part.find_first_of(L"0123456789") != std::wstring::npos)
            continue;
        at = FindText(kept, part);
        if (at != std::string::npos) {
            codec = part;
            break;
        }
    }
    ASSERT_FALSE(codec.empty()) << "an installed audio compressor encodes PCM";
    std::vector<uint8_t> edited = kept;
    edited[at] = 'Z';
    fixtures::WriteBytes(file, edited);
    const tLISTS fromFile = ListNow();
    const std::wstring changed = L"Z" + codec.substr(1);
    auto names = [](const std::vector<std::wstring>& list, const std::wstring& part) {
        return std::count_if(list.begin(), list.end(),
                             [&](const std::wstring& n) { return n.find(part) != std::wstring::npos; });
    };
    EXPECT_EQ(names(first.wav, codec), names(fromFile.wav, changed));
    EXPECT_EQ(names(first.avi, codec), names(fromFile.avi, changed));
    EXPECT_EQ(0, names(fromFile.wav, codec));
    EXPECT_EQ(first.wav.size(), fromFile.wav.size());

    // The same file kept for other drivers (its record of them differs) is asked anew and rewritten.
    const size_t registry = FindText(edited, L"registry");
    ASSERT_NE(std::string::npos, registry);
    edited[registry] = 'R';
    fixtures::WriteBytes(file, edited);
    EXPECT_TRUE(first == ListNow());
    EXPECT_EQ(kept, fixtures::ReadBytes(file));
}

TEST_F(CodecList, DamagedFilesAreAskedAnewAndRewritten)
{
    const tLISTS first = ListNow();
    const std::vector<uint8_t> kept = fixtures::ReadBytes(file);
    ASSERT_GT(kept.size(), 64u);
    std::vector<std::vector<uint8_t>> damaged;
    for (size_t n : {size_t(0), size_t(3), size_t(8), size_t(13), kept.size() / 2, kept.size() - 1})
        damaged.emplace_back(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(n));
    damaged.push_back(kept);
    damaged.back().push_back(0);   // a byte past its end
    std::vector<uint8_t> garbage(kept.size());
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<uint8_t>(i * 37 + 11);
    damaged.push_back(garbage);
    // Counts past all reason where the first count stands (after the signature).
    std::vector<uint8_t> huge = kept;
    uint32_t chars = 0;
    memcpy(&chars, huge.data() + 8, 4);
    const size_t count = 12 + chars * sizeof(wchar_t);
    ASSERT_LT(count + 4, huge.size());
    memset(huge.data() + count, 0xFF, 4);
    damaged.push_back(huge);
    for (size_t i = 0; i < damaged.size(); ++i) {
        fixtures::WriteBytes(file, damaged[i]);
        EXPECT_TRUE(first == ListNow()) << "damage " << i;
        EXPECT_EQ(kept, fixtures::ReadBytes(file)) << "damage " << i;
    }
}

TEST(CodecListFolder, AFolderThatCannotBeWrittenOnlyMeansAskingAgain)
{
    fixtures::TempDir dir;
    const std::wstring blocker = dir.Path(L"a file");
    fixtures::WriteBytes(blocker, {1, 2, 3});
    const tLISTS usual = ListNow();
    NkFileIO_SetTemplateFolder((blocker + L"\\templates").c_str());
    const tLISTS blocked = ListNow();
    NkFileIO_SetTemplateFolder(nullptr);
    EXPECT_TRUE(usual == blocked);
    EXPECT_EQ(3u, fixtures::ReadBytes(blocker).size());
}

} // namespace
