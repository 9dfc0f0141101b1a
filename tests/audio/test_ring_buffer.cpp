// The audio ring buffer: positions, wrapping, growth, reads in place and by copy, discarding.
#include <gtest/gtest.h>

#include <vector>

#include "audio/io/audio_ring_buffer.h"

namespace {

// Stereo float frames whose samples carry their position, so any misplaced frame shows.
struct tFRAME {
    float l, r;
};
tFRAME FrameAt(int64_t pos)
{
    return {static_cast<float>(pos), static_cast<float>(-pos - 0.5)};
}

class RingBufferTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(NK_S_OK, RingBuffer_Create(sizeof(tFRAME), 8, &buffer)); }
    void TearDown() override
    {
        if (buffer)
            buffer->Destroy(1);
    }

    void Append(int64_t from, uint32_t frames)
    {
        std::vector<tFRAME> f;
        for (uint32_t i = 0; i < frames; ++i)
            f.push_back(FrameAt(from + i));
        ASSERT_EQ(NK_S_OK, buffer->Write(f.data(), frames));
    }

    // Every stored frame read back by copy and in place.
    void ExpectContents()
    {
        const int64_t start = buffer->GetStart(), end = buffer->GetEnd();
        ASSERT_EQ(static_cast<int64_t>(buffer->GetCount()), end - start);
        ASSERT_LT(buffer->GetCount(), buffer->GetCapacity());
        std::vector<tFRAME> f(end - start + 1);
        ASSERT_EQ(NK_S_OK, buffer->Read(f.data(), start, static_cast<uint32_t>(end - start)));
        for (int64_t p = start; p < end; ++p) {
            ASSERT_EQ(FrameAt(p).l, f[p - start].l) << p;
            ASSERT_EQ(FrameAt(p).r, f[p - start].r) << p;
        }
        for (int64_t p = start; p < end;) {
            void* at = nullptr;
            uint32_t n = 0;
            ASSERT_EQ(NK_S_OK, buffer->GetReadRegion(p, &at, &n));
            ASSERT_GT(n, 0u);
            ASSERT_LE(p + n, end);
            ASSERT_EQ(FrameAt(p).l, static_cast<tFRAME*>(at)->l);
            p += n;
        }
    }

    IAudioRingBuffer* buffer = nullptr;
};

} // namespace

TEST_F(RingBufferTest, CreatedEmptyAndAligned)
{
    EXPECT_EQ(0u, buffer->GetCount());
    EXPECT_EQ(8u, buffer->GetCapacity());
    buffer->Reset(1000);
    EXPECT_EQ(1000, buffer->GetStart());
    EXPECT_EQ(1000, buffer->GetEnd());
    void* at = nullptr;
    uint32_t n = 99;
    EXPECT_EQ(NK_S_OK, buffer->GetReadRegion(1000, &at, &n));    // the end: nothing, no error
    EXPECT_EQ(0u, n);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(at) % 16);
    EXPECT_EQ(NK_E_INVALIDARG, buffer->GetReadRegion(999, &at, &n));
    EXPECT_EQ(NK_E_INVALIDARG, buffer->GetReadRegion(1001, &at, &n));
    EXPECT_EQ(1u, buffer->SetGrowStep(0));
    IAudioRingBuffer* none = nullptr;
    EXPECT_EQ(NK_E_INVALIDARG, RingBuffer_Create(0, 8, &none));
    EXPECT_EQ(nullptr, none);
}

TEST_F(RingBufferTest, WriteToThePhysicalEndWrapsTheWriteIndex)
{
    buffer->Reset(0);
    Append(0, 5);
    buffer->DiscardTo(3);
    // Three more reach the physical end (index 8): the write index wraps to 0.
    void* at = nullptr;
    uint32_t n = 0;
    ASSERT_EQ(NK_S_OK, buffer->GetWriteRegion(3, &at, &n));
    EXPECT_EQ(3u, n);
    for (uint32_t i = 0; i < n; ++i)
        static_cast<tFRAME*>(at)[i] = FrameAt(5 + i);
    EXPECT_EQ(5u, buffer->GetCount());
    EXPECT_EQ(8u, buffer->GetCapacity());
    ExpectContents();
    // And on past the wrap point in place.
    Append(8, 2);
    EXPECT_EQ(8u, buffer->GetCapacity());
    ExpectContents();
}

TEST_F(RingBufferTest, FillingToCapacityLessOneStaysInPlaceOneMoreGrows)
{
    buffer->Reset(0);
    Append(0, 7);
    EXPECT_EQ(8u, buffer->GetCapacity());
    EXPECT_EQ(0, buffer->GetGrowMark());
    Append(7, 1);
    EXPECT_EQ(16u, buffer->GetCapacity());    // twice what it needed
    EXPECT_EQ(7, buffer->GetGrowMark());    // the end when it grew, before the new frame
    ExpectContents();
}

TEST_F(RingBufferTest, GrowingWrappedFramesKeepsOrderAndPositions)
{
    buffer->SetGrowStep(10);
    buffer->Reset(-4);
    Append(-4, 6);
    buffer->DiscardTo(0);
    Append(2, 5);    // wraps
    ExpectContents();
    Append(7, 6);    // grows: 2 x (7 + 6) = 26, rounded up to 30
    EXPECT_EQ(30u, buffer->GetCapacity());
    EXPECT_EQ(13, buffer->GetEnd());
    EXPECT_EQ(0, buffer->GetStart());
    ExpectContents();
}

// A reserve grows once to what is asked (rounded to the step), keeps wrapped frames in order, and
// the appends it made room for do not grow again.
TEST_F(RingBufferTest, ReservingGrowsOnceAndTheAppendsItCoversStayInPlace)
{
    buffer->SetGrowStep(4);
    buffer->Reset(-4);
    Append(-4, 6);
    buffer->DiscardTo(0);
    Append(2, 5);    // wraps
    ASSERT_EQ(NK_S_OK, buffer->Reserve(3));    // 7 + 3 + 1 frames: 12 with the step
    EXPECT_EQ(12u, buffer->GetCapacity());
    EXPECT_EQ(7, buffer->GetGrowMark());
    ExpectContents();
    ASSERT_EQ(NK_S_OK, buffer->Reserve(4));    // 7 + 4 + 1 = 12: room already
    EXPECT_EQ(12u, buffer->GetCapacity());
    Append(7, 4);
    EXPECT_EQ(12u, buffer->GetCapacity());
    ExpectContents();
}

TEST_F(RingBufferTest, DiscardingInsideAtAndPastTheEnd)
{
    buffer->Reset(100);
    Append(100, 6);
    buffer->DiscardTo(50);    // before the start: nothing
    EXPECT_EQ(100, buffer->GetStart());
    buffer->DiscardTo(104);
    EXPECT_EQ(2u, buffer->GetCount());
    ExpectContents();
    Append(106, 5);           // wrapped now
    buffer->DiscardTo(108);   // the read index passes the physical end
    EXPECT_EQ(108, buffer->GetStart());
    ExpectContents();
    buffer->DiscardTo(111);   // the end: empty, starting there
    EXPECT_EQ(0u, buffer->GetCount());
    EXPECT_EQ(111, buffer->GetStart());
    Append(111, 3);
    buffer->DiscardTo(500);   // past the end
    EXPECT_EQ(0u, buffer->GetCount());
    EXPECT_EQ(500, buffer->GetStart());
    EXPECT_EQ(500, buffer->GetEnd());
    Append(500, 2);
    ExpectContents();
}

// A read reaching past the end copies what is stored, silences the rest and fails; it never
// goes round again.
TEST_F(RingBufferTest, ReadPastTheEndEnds)
{
    buffer->Reset(0);
    Append(0, 6);
    buffer->DiscardTo(4);
    Append(6, 4);    // frames 4..9, wrapped
    std::vector<tFRAME> f(10, tFRAME{7.0f, 7.0f});
    EXPECT_EQ(NK_E_INVALIDARG, buffer->Read(f.data(), 8, 5));
    EXPECT_EQ(8.0f, f[0].l);
    EXPECT_EQ(9.0f, f[1].l);
    for (int i = 2; i < 5; ++i) {
        EXPECT_EQ(0.0f, f[i].l) << i;
        EXPECT_EQ(0.0f, f[i].r) << i;
    }
    EXPECT_EQ(7.0f, f[5].l);    // nothing written past the frames asked for
    EXPECT_EQ(NK_E_INVALIDARG, buffer->Read(f.data(), 3, 1));    // before the start
    EXPECT_EQ(0.0f, f[0].l);
    EXPECT_EQ(NK_S_OK, buffer->Read(f.data(), 10, 0));
}

// Positions and contents over a long run of writes and discards of odd sizes.
TEST_F(RingBufferTest, LongRunOfWritesAndDiscards)
{
    buffer->Reset(0);
    int64_t end = 0;
    for (int step = 0; step < 400; ++step) {
        const uint32_t n = 1 + (step * 7) % 23;
        Append(end, n);
        end += n;
        buffer->DiscardTo(end - (step * 5) % 31);
        ASSERT_EQ(end, buffer->GetEnd());
        ExpectContents();
    }
    EXPECT_LE(buffer->GetCapacity(), 128u);
}
