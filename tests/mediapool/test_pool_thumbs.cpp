// The thumbnail cache's rules: it grows freely to 50 pictures, keeps up to 100 while all were seen
// in the last five paint passes, gives up its least recently used picture beyond that, keeps no
// picture of an offline media and draws a changed media again.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "include/media.h"
#include "mediapool/pool_thumbs.h"
#include "nkdib.h"

namespace {

int g_Renders = 0;
int g_Reused = 0;

NKRESULT FakeRender(tMEDIA*, BITMAPINFOHEADER** image, int32_t width, int32_t height, const uint8_t*, RECT* picture)
{
    ++g_Renders;
    if (*image)
        ++g_Reused;
    else
        *image = NkDibCreate32(width, height);
    *picture = {0, 0, width, height};
    return *image ? NK_S_OK : NK_E_OUTOFMEMORY;
}

NKRESULT FailingRender(tMEDIA*, BITMAPINFOHEADER**, int32_t, int32_t, const uint8_t*, RECT*)
{
    return NK_E_FAIL;
}

class PoolThumbs : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_Renders = g_Reused = 0;
        PoolThumbCache_Init(&cache_);
        cache_.render = FakeRender;
        media_.resize(130);
        for (size_t i = 0; i < media_.size(); ++i) {
            media_[i] = std::make_unique<tMEDIA>();
            media_[i]->nMediaId = static_cast<int32_t>(10 + 3 * i);   // ties go to the lowest id
        }
    }
    void TearDown() override { PoolThumbCache_Destroy(&cache_); }

    NKRESULT Get(size_t i)
    {
        BITMAPINFOHEADER* dib = nullptr;
        RECT r = {};
        const uint8_t bg[4] = {0, 0, 0, 255};
        return PoolThumbCache_Get(&cache_, media_[i].get(), &dib, 96, 96, bg, &r);
    }
    bool Has(size_t i) const { return PoolThumbCache_Contains(&cache_, media_[i].get()); }

    tPOOLTHUMBCACHE cache_;
    std::vector<std::unique_ptr<tMEDIA>> media_;
};

TEST_F(PoolThumbs, FiftyPicturesStayAndTheFiftyFirstEvictsOnlyAnOldOne)
{
    EXPECT_FALSE(Has(0));   // no list yet
    cache_.paintCounter = 10;
    for (size_t i = 0; i < 50; ++i)
        ASSERT_EQ(NK_S_OK, Get(i));
    EXPECT_EQ(50, PoolThumbCache_GetCount(&cache_));
    // All seen in this pass: the 51st joins them.
    ASSERT_EQ(NK_S_OK, Get(50));
    EXPECT_EQ(51, PoolThumbCache_GetCount(&cache_));
    EXPECT_TRUE(Has(0));
    // Five passes on, media 1 to 50 are old; media 0 seen again stays.
    cache_.paintCounter = 15;
    ASSERT_EQ(NK_S_OK, Get(0));   // a hit also evicts the oldest: media 1
    EXPECT_FALSE(Has(1));
    EXPECT_TRUE(Has(0));
    EXPECT_EQ(50, PoolThumbCache_GetCount(&cache_));
    // A new picture reuses the evicted one's image: the cache does not grow.
    const int reused = g_Reused;
    ASSERT_EQ(NK_S_OK, Get(60));
    EXPECT_EQ(reused + 1, g_Reused);
    EXPECT_FALSE(Has(2));
    EXPECT_EQ(50, PoolThumbCache_GetCount(&cache_));
    EXPECT_TRUE(Has(60));
    EXPECT_TRUE(Has(0));
}

TEST_F(PoolThumbs, AHundredRecentPicturesMakeEveryNewOneEvictTheOldest)
{
    cache_.paintCounter = 100;
    for (size_t i = 0; i < 100; ++i) {
        cache_.paintCounter = 100 + static_cast<uint32_t>(i / 40);   // the first ones a pass or two older
        ASSERT_EQ(NK_S_OK, Get(i));
    }
    EXPECT_EQ(100, PoolThumbCache_GetCount(&cache_));
    ASSERT_EQ(NK_S_OK, Get(100));
    // All are recent, but at the high mark the oldest (the first on ties) gives way.
    EXPECT_FALSE(Has(0));
    EXPECT_TRUE(Has(1));
    EXPECT_TRUE(Has(100));
    EXPECT_EQ(100, PoolThumbCache_GetCount(&cache_));
    // A hit at the high mark also gives up the oldest picture, never the one it answers.
    ASSERT_EQ(NK_S_OK, Get(1));
    EXPECT_TRUE(Has(1));
    EXPECT_FALSE(Has(2));
    EXPECT_EQ(99, PoolThumbCache_GetCount(&cache_));
}

TEST_F(PoolThumbs, WhileTheCounterIsBelowFourNothingCountsAsRecent)
{
    cache_.paintCounter = 2;
    for (size_t i = 0; i < 50; ++i)
        ASSERT_EQ(NK_S_OK, Get(i));
    ASSERT_EQ(NK_S_OK, Get(50));
    EXPECT_FALSE(Has(0));
    EXPECT_EQ(50, PoolThumbCache_GetCount(&cache_));
}

TEST_F(PoolThumbs, OfflineMediaAndFailedRendersLeaveNoEntry)
{
    media_[3]->dwFlags |= MEDIAF_OFFLINE;
    EXPECT_EQ(NK_E_FAIL, Get(3));
    EXPECT_FALSE(Has(3));
    EXPECT_EQ(0, g_Renders);
    cache_.render = FailingRender;
    EXPECT_EQ(NK_E_FAIL, Get(4));
    EXPECT_FALSE(Has(4));
    // Tried again on a later paint.
    cache_.render = FakeRender;
    EXPECT_EQ(NK_S_OK, Get(4));
    EXPECT_TRUE(Has(4));
}

TEST_F(PoolThumbs, AChangedMediaIsDroppedAndDrawnAgain)
{
    ASSERT_EQ(NK_S_OK, Get(5));
    ASSERT_EQ(NK_S_OK, Get(6));
    ASSERT_EQ(NK_S_OK, Get(5));
    EXPECT_EQ(2, g_Renders);
    PoolThumbCache_DropStale(&cache_, {media_[5].get()});
    EXPECT_FALSE(Has(5));
    EXPECT_TRUE(Has(6));
    ASSERT_EQ(NK_S_OK, Get(5));
    EXPECT_EQ(3, g_Renders);
}

} // namespace
