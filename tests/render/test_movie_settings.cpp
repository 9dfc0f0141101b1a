// What the Make Movie render settings compute: the size and download-time estimates, a template's
// bit rate, the template that suits the project and a folder path made valid.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "media/media_fixtures.h"
#include "render/movie_settings.h"
#include "render/render_fixture.h"
#include "render/render_request.h"
#include "nkfilewrite.h"

namespace {

const int64_t kSecond = 10000000;

TEST(MovieSettings, TheEstimatesFollowTheRateAndTheConnection)
{
    EXPECT_EQ(1250000, MakeMovie_EstimateSize(1000000, 10 * kSecond));
    EXPECT_EQ(0, MakeMovie_EstimateSize(1000000, 0));
    EXPECT_EQ(0, MakeMovie_EstimateSize(0, 10 * kSecond)) << "an unknown rate hides the estimate";
    ASSERT_EQ(5600u, kMovieConnections[MOVIECONNECTION_DEFAULT].bytesPerSecond);
    EXPECT_EQ(2232142857, MakeMovie_DownloadTime(1250000, 5600)) << "223.2 seconds on 56 k";
    EXPECT_EQ(0, MakeMovie_DownloadTime(1250000, 0));
}

TEST(MovieSettings, ABitRateComesFromTheTemplateOrTheProjectItFollows)
{
    fixtures::RenderProject rp(true);
    INkFileIORender* types = Render_GetTypes();
    ASSERT_NE(nullptr, types);
    INkWriteFileClass* cls = nullptr;
    ASSERT_TRUE(SUCCEEDED(types->FindClassByText(L"avi", &cls)) && cls);
    int32_t type = -1, index = -1, count = 0;
    cls->GetTypeIndex(&type);
    cls->Release();
    tNKCUSTOMTEMPLATE custom = {};
    wcscpy(custom.szName, L"Rate Test 160x120");
    custom.bAudio = 1;
    custom.nRate = 22050;
    custom.wBits = 16;
    custom.nChannels = 1;
    custom.bVideo = 1;
    custom.nWidth = 160;
    custom.nHeight = 120;
    custom.dFrameRate = 10.0;
    custom.dPixelAspect = 1.0;
    ASSERT_EQ(S_OK, types->SaveCustomTemplate(type, &custom, &index));
    EXPECT_EQ(22050u * 16, Template_GetBitRate(1, types, type, index));
    EXPECT_EQ(160u * 120 * 24 * 10, Template_GetBitRate(2, types, type, index));
    EXPECT_EQ(22050u * 16 + 160u * 120 * 24 * 10, Template_GetBitRate(3, types, type, index));
    // Template 0 follows the project: no rate of its own, the project's with the project.
    EXPECT_EQ(0u, Template_GetBitRate(2, types, type, 0));
    EXPECT_EQ(static_cast<uint32_t>(fixtures::RenderProject::kWidth * fixtures::RenderProject::kHeight * 24 * 25),
              Template_GetBitRate(2, types, type, 0, rp.project));
    // The best template has the project's frame size and rate (the templates that follow the
    // project, once the type knows its formats); ours does not.
    tRENDERTARGET target = {};
    ASSERT_TRUE(NK_SUCCEEDED(RenderTarget_InitFromProject(rp.project, &target, 0)));
    ASSERT_TRUE(NK_SUCCEEDED(RenderTarget_SetTypeFormats(&target, type)));
    RenderTarget_Free(&target);
    types->GetTemplateCount(type, &count);
    const int32_t best = MakeMovie_PickBestTemplate(rp.project, 1, 1, types, type, count);
    EXPECT_NE(index, best);
    int32_t width = 0;
    types->GetTemplateAttribute(type, best, NKFIO_TATTR_WIDTH, &width, 4);
    EXPECT_EQ(fixtures::RenderProject::kWidth, width) << best;
    types->DeleteCustomTemplate(type, index);
    types->Release();
}

TEST(MovieSettings, AVideoCdCountsAtItsStatedRatesAndTheChoiceKeepsToTheOfferedTemplates)
{
    fixtures::RenderProject rp(true);
    INkFileIORender* types = Render_GetTypes();
    ASSERT_NE(nullptr, types);
    INkWriteFileClass* cls = nullptr;
    ASSERT_TRUE(SUCCEEDED(types->FindClassByText(L"mpg", &cls)) && cls);
    int32_t type = -1, count = 0;
    cls->GetTypeIndex(&type);
    cls->Release();
    types->GetTemplateCount(type, &count);
    int32_t ntsc = -1, pal = -1;
    ASSERT_EQ(S_OK, types->FindTemplate(type, L"Video CD NTSC (VCD)", &ntsc));
    ASSERT_EQ(S_OK, types->FindTemplate(type, L"Video CD PAL (VCD)", &pal));
    // The writer's own rates, not what uncompressed frames of the size would take.
    EXPECT_EQ(1150000u, Template_GetBitRate(2, types, type, pal, rp.project));
    EXPECT_EQ(224000u, Template_GetBitRate(1, types, type, pal));
    EXPECT_EQ(1374000u, Template_GetBitRate(3, types, type, ntsc));
    // The project runs at 25 frames a second: PAL, unless only NTSC is offered; none offered, none.
    EXPECT_EQ(pal, MakeMovie_PickBestTemplate(rp.project, 1, 1, types, type, count));
    EXPECT_EQ(ntsc, MakeMovie_PickBestTemplate(rp.project, 1, 1, types, type, count,
                                               [&](int32_t i) { return i == ntsc; }));
    EXPECT_EQ(-1, MakeMovie_PickBestTemplate(rp.project, 1, 1, types, type, count, [](int32_t) { return false; }));
    types->Release();
}

TEST(MovieSettings, APathIsMadeValidUnderAnExistingRoot)
{
    fixtures::TempDir dir;
    fixtures::WriteBytes(dir.Path(L"taken"), {1});
    wchar_t out[MAX_PATH];
    struct {
        std::wstring in;
        int ok;
        std::wstring want;
    } cases[] = {
        {dir.Path(L"Movies"), 1, dir.Path(L"Movies\\")},
        {dir.Path(L"Mo?vies*\\Trip|s"), 1, dir.Path(L"Movies\\Trips\\")},
        {dir.Path(L"taken\\below"), 0, L""},   // a part that is a file
        {L"Q:\\nowhere", 0, L""},               // no such root
        {L"relative\\path", 0, L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.ok, Path_MakeValid(c.in.c_str(), out, MAX_PATH)) << c.in.c_str();
        if (c.ok) {
            EXPECT_EQ(0, _wcsicmp(c.want.c_str(), out)) << out;
        }
    }
}

TEST(MovieSettings, AFolderIsTakenAsItIsOrOnlyWhenTheUserAgrees)
{
    fixtures::TempDir dir;
    wchar_t folder[MAX_PATH];
    wcscpy(folder, dir.Path(L"Movies\\").c_str());
    EXPECT_TRUE(MakeMovie_ConfirmPath(nullptr, folder, MAX_PATH)) << "valid as it is";
    EXPECT_EQ(dir.Path(L"Movies\\"), folder);
    wcscpy(folder, L"Q:\\nowhere\\");
    EXPECT_FALSE(MakeMovie_ConfirmPath(nullptr, folder, MAX_PATH)) << "no such root";
    // Without a shell nobody agrees to the rebuilt folder: it stays as given and is refused.
    wcscpy(folder, dir.Path(L"Mo?vies\\").c_str());
    EXPECT_FALSE(MakeMovie_ConfirmPath(nullptr, folder, MAX_PATH));
    EXPECT_EQ(dir.Path(L"Mo?vies\\"), folder);
}

} // namespace
