// The asynchronous media reader: every read kind returns the file's frames at any frame and any
// data offset, reads past the data give silence, concurrent streams each get their own frames,
// flushing and dropping cancel reads and give the blocks back.
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <thread>
#include <vector>

#include "audio_fixtures.h"

using namespace audiotest;

namespace {

// A sample value unique to (frame, channel), exact in every format down to 16 bits.
double Tag(int64_t frame, int channel)
{
    // The result stays between -30000 and 29999 steps of 1/32768, so no tag clips in a 16-bit
    // file. Tag(1000, 1) is (7000 + 3001) % 60000 - 30000 = -19999 steps. Neighbouring frames lie
    // 7 steps apart, so a block that is off by one frame fails at once; the sequence starts over
    // after 60000 frames.
    return (static_cast<double>((frame * 7 + channel * 3001) % 60000) - 30000) / 32768.0;
}

// Checks n frames of a block from frame on against the tags as the format quantises them.
::testing::AssertionResult BlockHolds(const tREADBLOCK* b, const WavFile& f, int64_t from, int32_t n)
{
    // Bytes per frame across all channels: 2 channels of 24 bits give 6.
    uint32_t fs = f.channels * f.bits / 8;
    for (int64_t i = from; i < from + n; ++i) {
        // The offset counts from the block's own first frame, not from the file's start, so the
        // caller must pass a range that lies inside the block.
        const uint8_t* p = b->pData + static_cast<size_t>(i - b->nFirstFrame) * fs;
        for (int c = 0; c < f.channels; ++c) {
            double want = Quantise(f, Tag(i, c)), got;
            const uint8_t* s = p + c * (f.bits / 8);
            if (f.tag == WAVE_FORMAT_IEEE_FLOAT) {
                float v;
                // Copied byte by byte because the sample may sit at any address: the junk bytes
                // some tests put before the data shift it off its natural alignment.
                memcpy(&v, s, 4);
                got = v;
            } else if (f.bits == 16) {
                int16_t v;
                memcpy(&v, s, 2);
                got = v / 32768.0;
            } else {
                // The three little-endian bytes go into the top of a 32-bit word, and the signed
                // shift back by 8 extends the sign. Bytes 00 00 80 become 0x80000000, then
                // -8388608, which reads as -1.0.
                int32_t v = static_cast<int32_t>((s[0] << 8) | (s[1] << 16) | (static_cast<uint32_t>(s[2]) << 24)) >> 8;
                got = v / 8388608.0;
            }
            // Exact comparison works because the integer formats divide by powers of two, which a
            // double represents without rounding.
            if (got != want)
                return ::testing::AssertionFailure() << "frame " << i << " channel " << c << ": " << got << " not "
                                                     << want;
        }
    }
    // An empty range also ends here as a success, so callers that depend on the check have to know
    // that the block holds frames.
    return ::testing::AssertionSuccess();
}

// Asks the reader for the block that holds a frame. A block that comes back carries a reference
// the caller gives up with ReadBlock_Release. hr may be null when the caller has no use for the
// code.
tREADBLOCK* Request(tAUDIOREADER* r, tMEDIASTREAM* s, int32_t kind, int64_t frame, NKRESULT* hr,
                    uint32_t owner = READOWNER_READAHEAD)
{
    tREADREQUEST q = {owner, r, s, kind, frame, 0, hr};
    return AudioReader_FindOrRead(q);
}

class ReaderTest : public ::testing::Test {
protected:
    // As a member of the fixture it outlives every reader and media object declared in a test
    // body, so those are destroyed before the directory object is.
    fixtures::TempDir dir;
};

struct ReadCase {
    const char* name;
    WavFile file;
    int32_t kind;
    int64_t frame;
};

TEST_F(ReaderTest, EveryKindReturnsTheFramesAtAnyFrameAndDataOffset)
{
    WavFile stereo16 = {WAVE_FORMAT_PCM, 2, 44100, 16};
    WavFile odd24 = {WAVE_FORMAT_PCM, 2, 48000, 24};
    odd24.junkBytes = 1001;  // data starts off every sector and frame boundary
    WavFile float1 = {WAVE_FORMAT_IEEE_FLOAT, 1, 44100, 32};
    float1.junkBytes = 2040;
    const ReadCase cases[] = {
        {"16-bit direct at 0", stereo16, READKIND_DIRECT, 0},
        {"16-bit direct inside a sector", stereo16, READKIND_DIRECT, 1000},
        {"16-bit direct far in", stereo16, READKIND_DIRECT, 70001},
        {"24-bit odd offset direct at 0", odd24, READKIND_DIRECT, 0},
        {"24-bit odd offset direct, frame across a sector", odd24, READKIND_DIRECT, 341},
        {"24-bit odd offset direct", odd24, READKIND_DIRECT, 12345},
        {"24-bit thread", odd24, READKIND_THREAD, 12345},
        {"24-bit sync", odd24, READKIND_SYNC, 5},
        {"float mono direct", float1, READKIND_DIRECT, 2},
        {"float mono direct last frame", float1, READKIND_DIRECT, 79999},
        {"float mono thread", float1, READKIND_THREAD, 40000},
    };
    // The last frame is therefore 79999, which one of the float cases asks for.
    const uint32_t frames = 80000;
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring path = dir.Path(L"r.wav");
        WriteWav(path, c.file, Generate(frames, c.file.channels, Tag));
        EngineReader reader(SmallSizes());
        {
            // The inner scope ends the media object before the next case writes its own file to
            // the same path.
            OpenMedia m(path);
            ASSERT_TRUE(m.Stream());
            // Starts as a failure so that the check for 0 below proves the request stored a
            // result.
            NKRESULT hr = -1;
            tREADBLOCK* b = Request(reader.Get(), m.Stream(), c.kind, c.frame, &hr);
            ASSERT_TRUE(b);
            EXPECT_EQ(0, hr);
            // A request may return while its read is still running; the block's result, range and
            // samples mean something only after this wait.
            ReadBlock_WaitReady(b);
            ASSERT_TRUE(ReadBlock_IsReady(b));
            EXPECT_EQ(0, b->hrResult);
            // The block may begin before the requested frame, but it has to contain that frame and
            // stay within the file's 80000 frames.
            ASSERT_LE(b->nFirstFrame, c.frame);
            ASSERT_GT(b->nFirstFrame + b->nFrames, c.frame);
            ASSERT_GE(b->nFirstFrame, 0);
            ASSERT_LE(b->nFirstFrame + b->nFrames, frames);
            // Checks the whole block, not just the requested frame, so a wrong start or a damaged
            // tail shows up too.
            EXPECT_TRUE(BlockHolds(b, c.file, b->nFirstFrame, b->nFrames));
            // The same frame again is the cached block.
            NKRESULT hr2 = -1;
            // The first reference is still held here, so the block can't have been recycled and
            // equal pointers mean a cache hit. Each request took its own reference, hence the two
            // releases.
            tREADBLOCK* again = Request(reader.Get(), m.Stream(), c.kind, c.frame, &hr2);
            EXPECT_EQ(b, again);
            ReadBlock_Release(again);
            ReadBlock_Release(b);
        }
    }
}

TEST_F(ReaderTest, DirectReadPastTheDataIsACompleteBlockOfSilence)
{
    WavFile f = {WAVE_FORMAT_PCM, 2, 44100, 16};
    std::wstring path = dir.Path(L"s.wav");
    WriteWav(path, f, Generate(5000, 2, Tag));
    EngineReader reader(SmallSizes());
    OpenMedia m(path);
    ASSERT_TRUE(m.Stream());
    NKRESULT hr = -1;
    // Frame 9000 lies 4000 frames behind the end of the 5000 that were written. With nothing to
    // read, the block must be ready on return, so there is no wait before the check.
    tREADBLOCK* b = Request(reader.Get(), m.Stream(), READKIND_DIRECT, 9000, &hr);
    ASSERT_TRUE(b);
    EXPECT_TRUE(ReadBlock_IsReady(b));
    EXPECT_EQ(9000, b->nFirstFrame);
    // A 16-bit stereo frame takes 4 bytes, so the block counts as many frames as its buffer can
    // hold rather than none.
    EXPECT_EQ(static_cast<int32_t>(b->cbBuffer / 4), b->nFrames);
    for (uint32_t i = 0; i < b->cbBuffer; ++i)
        ASSERT_EQ(0, b->pBuffer[i]) << i;
    ReadBlock_Release(b);
}

TEST_F(ReaderTest, HeadersThatLieAreRefusedOrReadAsSilencePastTheRealEnd)
{
    WavFile tooLong = {WAVE_FORMAT_PCM, 2, 44100, 16};
    tooLong.dataSizeDelta = 1000000;  // the data chunk claims far more than the file has
    WavFile noChannels = {WAVE_FORMAT_PCM, 2, 44100, 16};
    noChannels.channelsOverride = 0;
    WavFile noAlign = {WAVE_FORMAT_PCM, 2, 44100, 16};
    noAlign.blockAlignOverride = 0;
    {
        std::wstring path = dir.Path(L"long.wav");
        WriteWav(path, tooLong, Generate(3000, 2, Tag));
        EngineReader reader(SmallSizes());
        OpenMedia m(path);
        ASSERT_TRUE(m.Stream());
        // The stream's length comes from what the file really holds, not from the size its data
        // chunk states.
        EXPECT_EQ(3000, m.Stream()->audio.nSampleCount);
        for (int32_t kind : {READKIND_DIRECT, READKIND_THREAD, READKIND_SYNC}) {
            NKRESULT hr = -1;
            tREADBLOCK* b = Request(reader.Get(), m.Stream(), kind, 2990, &hr);
            ASSERT_TRUE(b) << kind;
            ReadBlock_WaitReady(b);
            EXPECT_LE(b->nFirstFrame + b->nFrames, 3000) << kind;
            // Covers the last ten real frames, 2990 to 2999.
            EXPECT_TRUE(BlockHolds(b, tooLong, 2990, 3000 - 2990));
            ReadBlock_Release(b);
            // The next kind asks for the same frame, and a block left in the cache would answer it
            // without a read of that kind.
            AudioReader_DropStream(reader.Get(), nullptr);
        }
        // Reading on past the real end gives what is there and no more.
        std::vector<int16_t> out(2 * 100, 7);
        int32_t got = -1;
        // Of the 100 frames asked for from 2950, only 50 lie before the end at 3000. A short read
        // is a success, and the count tells how much arrived.
        EXPECT_EQ(NK_S_OK, AudioStreamReader_Read(m.Stream(), 2950, out.data(), 100, &got));
        EXPECT_EQ(50, got);
        // Starting exactly at the end is a success with no frames, not an error.
        EXPECT_EQ(NK_S_OK, AudioStreamReader_Read(m.Stream(), 3000, out.data(), 100, &got));
        EXPECT_EQ(0, got);
    }
    // With zero channels or a zero block align there is no usable frame size to turn bytes into
    // frames, so such a file must yield no stream at all.
    for (const WavFile* f : {&noChannels, &noAlign}) {
        std::wstring path = dir.Path(L"bad.wav");
        WriteWav(path, *f, Generate(3000, 2, Tag));
        OpenMedia m(path);
        EXPECT_EQ(nullptr, m.Stream());
    }
}

TEST_F(ReaderTest, ThirtyTwoConcurrentStreamsEachGetEveryBlockRight)
{
    const int kStreams = 32;
    const uint32_t frames = 60000;
    std::vector<WavFile> files;
    std::vector<std::unique_ptr<OpenMedia>> media;
    EngineReader reader(SmallSizes(16384, 32, 16384 * 48));
    for (int i = 0; i < kStreams; ++i) {
        // Odd streams are stereo and every third one is 24-bit, so the formats mix: stream 3 is
        // 24-bit stereo with 3 * 37 = 111 junk bytes, stream 4 is 16-bit mono with 148.
        WavFile f = {WAVE_FORMAT_PCM, static_cast<uint16_t>(1 + i % 2), 44100, static_cast<uint16_t>(i % 3 ? 16 : 24)};
        f.junkBytes = static_cast<uint32_t>(i * 37);
        files.push_back(f);
        wchar_t name[32];
        swprintf(name, 32, L"c%d.wav", i);
        std::wstring path = dir.Path(name);
        // Each stream's tags are shifted so that a block of another stream never passes.
        WriteWav(path, f, Generate(frames, f.channels, [i](int64_t fr, int c) { return Tag(fr + i * 1000, c); }));
        media.push_back(std::make_unique<OpenMedia>(path));
        ASSERT_TRUE(media.back()->Stream());
    }
    // The threads only count what goes wrong; the main thread checks the total after joining them.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kStreams; ++i) {
        // The index is captured by value because the loop goes on changing it. The rest is
        // captured by reference, which holds because both vectors are complete before the first
        // thread starts and live until the joins.
        threads.emplace_back([&, i] {
            const WavFile& f = files[i];
            tMEDIASTREAM* s = media[i]->Stream();
            uint32_t fs = f.channels * f.bits / 8;
            int32_t kind = i % 4 == 3 ? READKIND_THREAD : READKIND_DIRECT;
            // There is no step in the loop header: the position moves only after a block has been
            // checked, so a retry asks for the same frame again.
            for (int64_t at = 0; at < frames;) {
                NKRESULT hr = 0;
                tREADBLOCK* b = Request(reader.Get(), s, kind, at, &hr);
                // No block with a negative code is a real failure. No block without one means that
                // none could be had just now, so the thread sleeps a millisecond and asks again.
                // That is why hr starts at 0 here and not at -1.
                if (!b) {
                    if (hr < 0) {
                        ++failures;
                        return;
                    }
                    Sleep(1);
                    continue;
                }
                ReadBlock_WaitReady(b);
                // A block that doesn't contain the wanted frame counts as a failure. Going on with
                // one that ends at or before it would keep the loop from advancing.
                if (b->hrResult < 0 || b->nFirstFrame > at || b->nFirstFrame + b->nFrames <= at) {
                    ReadBlock_Release(b);
                    ++failures;
                    return;
                }
                for (int64_t fr = at; fr < b->nFirstFrame + b->nFrames; ++fr) {
                    const uint8_t* p = b->pData + static_cast<size_t>(fr - b->nFirstFrame) * fs;
                    for (int c = 0; c < f.channels; ++c) {
                        // Applies the same shift the file was written with: frame 0 of stream 2
                        // holds Tag(2000, 0), which is -16000 steps.
                        double want = Quantise(f, Tag(fr + i * 1000, c));
                        const uint8_t* q = p + c * (f.bits / 8);
                        double got = f.bits == 16 ? static_cast<int16_t>(q[0] | (q[1] << 8)) / 32768.0
                                                  : (static_cast<int32_t>((q[0] << 8) | (q[1] << 16) |
                                                                          (static_cast<uint32_t>(q[2]) << 24)) >>
                                                     8) / 8388608.0;
                        if (got != want) {
                            ++failures;
                            ReadBlock_Release(b);
                            return;
                        }
                    }
                }
                // Continues right behind the block, so each frame is checked once wherever the
                // reader lets its blocks begin.
                at = b->nFirstFrame + b->nFrames;
                ReadBlock_Release(b);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(0, failures.load());
    // Under load the pool may grow, but not past its cap.
    EXPECT_LE(reader.Get()->nTotalBlocks, AudioReader_PoolCap(reader.Get()));
    // Lets whatever is still waiting or running finish, so that the in-flight count has settled
    // when it is read.
    AudioReader_IssueAndWaitAll(reader.Get(), INFINITE);
    EXPECT_EQ(0, reader.Get()->nInFlight.load());
    // media is declared before reader and would otherwise be destroyed after it. Clearing it here
    // ends the streams while the reader still exists.
    media.clear();
}

TEST_F(ReaderTest, NoOutstandingReadsMakesEveryReadSynchronous)
{
    WavFile f = {WAVE_FORMAT_PCM, 2, 44100, 16};
    std::wstring path = dir.Path(L"z.wav");
    WriteWav(path, f, Generate(50000, 2, Tag));
    EngineReader reader(SmallSizes(16384, 0));
    EXPECT_EQ(0u, reader.Get()->nSlots);
    OpenMedia m(path);
    for (int32_t kind : {READKIND_DIRECT, READKIND_THREAD}) {
        NKRESULT hr = -1;
        // The kind's number moves the frame, so the two requests lie at least 10000 frames apart.
        // A 16384-byte block holds 4096 of these frames, so the second request can't be answered
        // by the first one's block.
        tREADBLOCK* b = Request(reader.Get(), m.Stream(), kind, 20000 + kind * 10000, &hr);
        ASSERT_TRUE(b);
        // With no slots the read is done inside the request: the block has no slot, isn't waiting
        // and is ready without a wait.
        EXPECT_EQ(nullptr, b->pSlot.load());
        EXPECT_EQ(0u, b->dwState & READBLOCK_WAITING);
        EXPECT_TRUE(ReadBlock_IsReady(b));
        EXPECT_EQ(20000 + kind * 10000, b->nFirstFrame);
        EXPECT_TRUE(BlockHolds(b, f, b->nFirstFrame, b->nFrames));
        ReadBlock_Release(b);
    }
}

TEST_F(ReaderTest, HeldReadsWaitAndAFlushGivesTheirBlocksBack)
{
    WavFile f = {WAVE_FORMAT_PCM, 2, 44100, 16};
    std::wstring path = dir.Path(L"h.wav");
    WriteWav(path, f, Generate(200000, 2, Tag));
    EngineReader reader(SmallSizes());
    OpenMedia m(path);
    // Taken before any request, as the number the flush has to bring back.
    const int32_t freeAtStart = FreeBlocks(reader.Get());
    AudioReader_Hold(reader.Get(), 1);
    std::vector<tREADBLOCK*> blocks;
    for (int i = 0; i < 3; ++i) {
        NKRESULT hr = -1;
        tREADBLOCK* b = Request(reader.Get(), m.Stream(), READKIND_DIRECT, i * 50000, &hr);
        ASSERT_TRUE(b);
        EXPECT_TRUE(b->dwState & READBLOCK_WAITING);
        EXPECT_FALSE(ReadBlock_IsReady(b));
        // The caller's reference goes at once, yet the block stays with the reader as a waiting
        // read, which the count of 3 below shows.
        ReadBlock_Release(b);
        blocks.push_back(b);
    }
    EXPECT_EQ(3, reader.Get()->nWaiting.load());
    // While the hold is on, an explicit attempt to start reads starts none.
    EXPECT_EQ(0, AudioReader_IssuePending(reader.Get(), 0));
    // Comes before the hold is lifted, since the three reads could otherwise start and there would
    // be no waiting ones left to cancel.
    AudioReader_Flush(reader.Get(), 0);
    EXPECT_EQ(0, reader.Get()->nWaiting.load());
    EXPECT_EQ(freeAtStart, FreeBlocks(reader.Get()));
    AudioReader_Hold(reader.Get(), 0);
    // After the hold a request is read and started at once.
    NKRESULT hr = -1;
    tREADBLOCK* b = Request(reader.Get(), m.Stream(), READKIND_DIRECT, 150000, &hr);
    ASSERT_TRUE(b);
    ReadBlock_WaitReady(b);
    EXPECT_TRUE(BlockHolds(b, f, 150000, 100));
    ReadBlock_Release(b);
}

// Several waiting blocks of one stream, read one at a time: waiting for them all returns once
// every one is read (it used to ask again for ever while the stream's read ran).
TEST_F(ReaderTest, WaitingForAllReadsOfOneStreamEnds)
{
    WavFile f = {WAVE_FORMAT_PCM, 2, 44100, 16};
    std::wstring path = dir.Path(L"w.wav");
    WriteWav(path, f, Generate(200000, 2, Tag));
    EngineReader reader(SmallSizes());
    OpenMedia m(path);
    // Without the hold the first read could start at once; with it, all four are waiting together
    // when it is lifted.
    AudioReader_Hold(reader.Get(), 1);
    std::vector<tREADBLOCK*> blocks;
    for (int i = 0; i < 4; ++i) {
        tREADBLOCK* b = Request(reader.Get(), m.Stream(), READKIND_DIRECT, i * 40000, nullptr);
        ASSERT_TRUE(b);
        blocks.push_back(b);
    }
    AudioReader_Hold(reader.Get(), 0);
    EXPECT_EQ(NK_S_OK, AudioReader_IssueAndWaitAll(reader.Get(), INFINITE));
    EXPECT_EQ(0, reader.Get()->nWaiting.load());
    EXPECT_EQ(0, reader.Get()->nInFlight.load());
    // The references taken above are kept until here, so the blocks can't be reused between the
    // end of the wait and the checks.
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(ReadBlock_IsReady(blocks[i])) << i;
        EXPECT_TRUE(BlockHolds(blocks[i], f, i * 40000, 100)) << i;
        ReadBlock_Release(blocks[i]);
    }
}

TEST_F(ReaderTest, DroppingAStreamCancelsItsReadsAndFreesItsBlocks)
{
    WavFile f = {WAVE_FORMAT_PCM, 2, 44100, 16};
    std::wstring a = dir.Path(L"a.wav"), b2 = dir.Path(L"b.wav");
    WriteWav(a, f, Generate(100000, 2, Tag));
    WriteWav(b2, f, Generate(100000, 2, Tag));
    EngineReader reader(SmallSizes());
    OpenMedia ma(a), mb(b2);
    const int32_t freeAtStart = FreeBlocks(reader.Get());
    for (int i = 0; i < 4; ++i) {
        NKRESULT hr = -1;
        // Alternates the two asynchronous kinds and doesn't wait, so the drop below may meet reads
        // that are waiting, running or done.
        tREADBLOCK* x = Request(reader.Get(), ma.Stream(), i % 2 ? READKIND_THREAD : READKIND_DIRECT, i * 20000, &hr);
        ASSERT_TRUE(x);
        ReadBlock_Release(x);
    }
    NKRESULT hr = -1;
    tREADBLOCK* kept = Request(reader.Get(), mb.Stream(), READKIND_DIRECT, 0, &hr);
    ASSERT_TRUE(kept);
    // This read has to be finished first: the in-flight count covers the whole reader, and the
    // check for 0 after the drop would otherwise include it.
    ReadBlock_WaitReady(kept);
    ReadBlock_Release(kept);
    AudioReader_DropStream(reader.Get(), ma.Stream());
    EXPECT_EQ(0, reader.Get()->nInFlight.load());
    // One fewer than at the start, because the other stream's block is released but still cached,
    // and a cached block isn't free.
    EXPECT_EQ(freeAtStart - 1, FreeBlocks(reader.Get()));
    // The other stream's block is still cached.
    tREADBLOCK* again = Request(reader.Get(), mb.Stream(), READKIND_DIRECT, 10, &hr);
    // Frame 10 lies in the block that was read for frame 0, so the same pointer must come back.
    EXPECT_EQ(kept, again);
    ReadBlock_Release(again);
}

TEST_F(ReaderTest, APoolBelowOneBlockStartsEmptyAndGrowsOnTheFirstRequest)
{
    WavFile f = {WAVE_FORMAT_PCM, 2, 44100, 16};
    std::wstring path = dir.Path(L"p.wav");
    WriteWav(path, f, Generate(10000, 2, Tag));
    tREADERSIZES z = SmallSizes();
    // One byte short of a block, so the pool's starting size rounds down to no blocks.
    z.poolMinBytes = z.blockBytes - 1;
    EngineReader reader(z);
    EXPECT_EQ(0u, reader.Get()->nTotalBlocks);
    OpenMedia m(path);
    NKRESULT hr = -1;
    tREADBLOCK* b = Request(reader.Get(), m.Stream(), READKIND_SYNC, 0, &hr);
    ASSERT_TRUE(b);
    // The pool grows by a whole step, not by just the one block the request needs.
    EXPECT_EQ(reader.Get()->nGrowStep, reader.Get()->nTotalBlocks);
    ReadBlock_Release(b);
}

TEST_F(ReaderTest, SizesFollowThePreferencesWithinTheirBounds)
{
    struct Case {
        uint32_t block, grow, limit, outstanding;
        uint32_t wantBlock, wantStep, wantLimit, wantSlots;
    };
    // Step and limit are byte sizes divided by the final block size, rounded down. In the first
    // row 3145728 / 196608 = 16 and 67108864 / 196608 = 341. In the third, 5000 becomes 8192, the
    // step of 0 is raised to 1 and the limit of 0 to 16.
    const Case cases[] = {
        {196608, 3145728, 67108864, 32, 196608, 16, 341, 32},
        {100, 3145728, 67108864, 200, 4096, 768, 16384, 64},   // block raised to 4 KB, limit capped
        {5000, 0, 1, 3, 8192, 1, 16, 3},                       // rounded up to 4 KB steps, limit at least 16
        {4 << 20, 1 << 20, 1 << 30, 1, 1 << 20, 1, 1024, 1},   // at most 1 MB blocks
    };
    for (const Case& c : cases) {
        // Fields not set below stay zero, the pool's minimum among them, which is why a new reader
        // is expected to own no blocks.
        tREADERSIZES z = {};
        z.blockBytes = c.block;
        z.poolGrowBytes = c.grow;
        // Both limits get the same value, so the expected number doesn't depend on which of them
        // the reader applies.
        z.poolLimitBytes = c.limit;
        z.normalPoolLimitBytes = c.limit;
        z.maxOutstanding = c.outstanding;
        tAUDIOREADER* r = nullptr;
        ASSERT_EQ(NK_S_OK, AudioReader_CreateSized(0, &z, &r));
        EXPECT_EQ(c.wantBlock, r->cbBlock) << c.block;
        EXPECT_EQ(c.wantStep, r->nGrowStep) << c.block;
        EXPECT_EQ(c.wantLimit, r->nLimit) << c.block;
        EXPECT_EQ(c.wantSlots, r->nSlots) << c.block;
        EXPECT_EQ(0u, r->nTotalBlocks);
        // Takes the pointer's address and sets it to null, as the next line checks.
        AudioReader_Destroy(&r);
        EXPECT_EQ(nullptr, r);
    }
}

} // namespace

// A float file's NaN and infinities would poison every mix after them: whichever way a block is
// read, they come out as 0 and every other sample as it was. 64-bit samples beyond the 32-bit
// float's range count too (they would become infinite when the engine converts them).
TEST_F(ReaderTest, SamplesThatAreNotFiniteReadAsZero)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Bad {
        int64_t frame;
        int channel;
        double value;
    };
    // The bad samples sit near the start, in the middle and on the last frame. 1e300 and -1e39 are
    // finite as doubles but lie beyond the largest float, about 3.4e38, so they count as bad in
    // the 64-bit file too.
    const std::vector<Bad> bad = {{0, 0, nan}, {17, 1, inf}, {18, 0, -inf}, {4095, 1, nan}, {40000, 0, 1e300},
                                  {40001, 1, -1e39}, {79999, 1, inf}};
    WavFile f32 = {WAVE_FORMAT_IEEE_FLOAT, 2, 44100, 32};
    f32.junkBytes = 1001;   // samples off every 4-byte boundary
    WavFile f64 = {WAVE_FORMAT_IEEE_FLOAT, 2, 44100, 64};
    const struct {
        const char* name;
        WavFile file;
        int32_t kind;
        int64_t frame;
    } cases[] = {
        {"32-bit direct", f32, READKIND_DIRECT, 0},
        {"32-bit direct far in", f32, READKIND_DIRECT, 40000},
        {"32-bit thread", f32, READKIND_THREAD, 79990},
        {"32-bit sync", f32, READKIND_SYNC, 10},
        {"64-bit direct", f64, READKIND_DIRECT, 39990},
        {"64-bit sync", f64, READKIND_SYNC, 0},
    };
    const uint32_t frames = 80000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> samples = Generate(frames, 2, Tag);
        for (const Bad& x : bad)
            samples[static_cast<size_t>(x.frame) * 2 + x.channel] = x.value;
        std::wstring path = dir.Path(L"nan.wav");
        WriteWav(path, c.file, samples);
        EngineReader reader(SmallSizes());
        OpenMedia m(path);
        ASSERT_TRUE(m.Stream());
        // The counter takes no reader, so it isn't reset between cases; only its growth since this
        // point says anything about this read.
        const int32_t cleared = AudioReader_GetClearedSamples();
        NKRESULT hr = -1;
        tREADBLOCK* b = Request(reader.Get(), m.Stream(), c.kind, c.frame, &hr);
        ASSERT_TRUE(b);
        ReadBlock_WaitReady(b);
        ASSERT_TRUE(ReadBlock_IsReady(b));
        ASSERT_EQ(0, b->hrResult);
        int inBlock = 0;
        for (int64_t i = b->nFirstFrame; i < b->nFirstFrame + b->nFrames; ++i)
            for (int ch = 0; ch < 2; ++ch) {
                // With two channels, bits / 4 is the frame size in bytes: 8 for 32-bit samples and
                // 16 for 64-bit ones.
                const uint8_t* p = b->pData + static_cast<size_t>(i - b->nFirstFrame) * (c.file.bits / 4) +
                                   ch * (c.file.bits / 8);
                double got;
                if (c.file.bits == 32) {
                    float v;
                    memcpy(&v, p, 4);
                    got = v;
                } else {
                    memcpy(&got, p, 8);
                }
                // The samples are interleaved, so frame 17, channel 1 is at index 35.
                const double was = samples[static_cast<size_t>(i) * 2 + ch];
                const bool wasBad = std::any_of(bad.begin(), bad.end(), [&](const Bad& x) {
                    return x.frame == i && x.channel == ch;
                });
                inBlock += wasBad;
                // Good samples must come through exactly as the format stores them, so clearing
                // may not touch the neighbours of a bad one.
                ASSERT_EQ(wasBad ? 0.0 : Quantise(c.file, was), got) << "frame " << i << " channel " << ch;
            }
        // Guards the test itself: a block without a bad sample would pass every other check and
        // prove nothing.
        EXPECT_GT(inBlock, 0) << "the block holds a sample that was not finite";
        // Each bad sample in the block is counted exactly once, whichever kind of read brought it
        // in.
        EXPECT_EQ(cleared + inBlock, AudioReader_GetClearedSamples());
        ReadBlock_Release(b);
    }
}
