// Reversed events, the reversed media they play, subclips of real files and the media offset.
#include "model_fixture.h"

#include "../media/media_fixtures.h"
#include "model/project_media.h"
#include "nkfileio.h"

#include <cmath>
#include <string>

namespace {

// Builds a ten-second stereo ramp file, places events on it or on subclips of it, reverses them
// and checks which frames of the file end up being played. Take offsets are kept in event time, so
// the tests multiply them by the event's rate to reach media time, then map through each subclip
// to the file beneath. The ramp makes a sample's value tell its frame and channel, so direction
// and range can be checked on the audio itself. The last test needs no project and works on bare
// structs.
constexpr int64_t kSecond = 10000000;

// Holds one project with the opened file and an audio track. The tests add their own events and
// subclips on top, so counts of the media pool start from this one file.
class ReverseTest : public ModelTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because the pool the file is opened into belongs to
        // the project it provides.
        ModelTest::SetUp();
        fixtures::WavSpec spec;
        spec.channels = 2;
        spec.rate = 44100;
        // Ten seconds at 44,100 Hz are 441,000 frames, a whole number of 100-ns units, so the
        // expected offsets below are exact.
        spec.frames = 44100 * 10;
        path = dir.Path(L"voice.wav");
        fixtures::WriteWav(path, spec);
        ASSERT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project->mediaPool, path.c_str(), &wav, 0, nullptr));
        ASSERT_NE(nullptr, wav);
        track = AddTrack(TRACKTYPE_AUDIO);
    }

    // An event playing the media from the offset at the rate.
    tEVENT* Play(tMEDIA* media, int64_t offset, int64_t length, double rate = 1.0)
    {
        // Callers must check the result for null. A failing Event_AddTake is only recorded here
        // with EXPECT, since ASSERT cannot be used in a function that returns a value.
        tEVENT* e = AddEvent(track, 0, length);
        if (!e)
            return nullptr;
        e->dRate = rate;
        // With looping off the event stands for one straight stretch of the media, which is what
        // the expected offsets assume.
        e->dwFlags &= ~EVF_LOOP;
        tTAKE source{};
        source.nOffset = offset;
        source.nLength = length;
        EXPECT_EQ(NK_S_OK, Event_AddTake(project, e, media, &source, 0, 1, 1));
        return e;
    }

    // Where the active take's part starts in the file beneath all subclips, and whether it runs backwards.
    void PlayedInFile(const tEVENT* e, tMEDIA** file, int64_t* start, int32_t* backwards)
    {
        *file = e->pActiveTake->pMedia;
        *start = static_cast<int64_t>(static_cast<double>(e->pActiveTake->nOffset) * e->dRate);
        *backwards = 0;
        // The length is converted to media time like the start, because a reversed subclip needs
        // both to find the lower end of the stretch. For a clip of the file from 2 s lasting 3 s,
        // offset 1 s and length 0.5 s give 2 + 3 - 1 - 0.5 = 3.5 s.
        int64_t length = static_cast<int64_t>(static_cast<double>(e->nLength) * e->dRate);
        while ((*file)->dwFlags & MEDIAF_SUBCLIP) {
            tMEDIA* before = *file;
            // Replaces the file, start and direction in place with those one level up, so a
            // subclip of a subclip takes another turn of the loop.
            Subclip_MapToParent(file, start, length, backwards);
            // If the mapping could not step up to a parent the media is unchanged, and without
            // this check the loop would never end.
            if (*file == before)
                break;
        }
    }

    struct tPLAYED {
        tMEDIA* file = nullptr;
        int64_t start = 0;
        int32_t backwards = 0;
    };
    // Returns the mapping by value, so a test can keep the state before a reversal and compare it
    // with the one after.
    tPLAYED Played(const tEVENT* e)
    {
        tPLAYED p;
        PlayedInFile(e, &p.file, &p.start, &p.backwards);
        return p;
    }

    fixtures::TempDir dir;
    std::wstring path;
    tMEDIA* wav = nullptr;
    tTRACK* track = nullptr;
};

TEST_F(ReverseTest, APlainMediaIsMirroredInItsReversedSubclip)
{
    // The offset, length and expected offset are in event time; only their product with the rate
    // is a place in the media.
    struct tCASE {
        double rate;
        int64_t offset, length, expected;
    };
    // The stretch's end is mirrored to become the new start. At rate 1, 3 s + 2 s ends at 5 s, so
    // 10 - 5 = 5 s. At rate 2, the stretch covers 2 s to 4 s of the media, whose mirror starts at
    // 6 s, or 3 s in event time. The whole file mirrors onto itself at 0.
    const tCASE cases[] = {
        {1.0, 3 * kSecond, 2 * kSecond, 5 * kSecond},
        {2.0, kSecond, kSecond, 3 * kSecond},
        {1.0, 0, 10 * kSecond, 0},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.rate);
        tEVENT* e = Play(wav, c.offset, c.length, c.rate);
        ASSERT_NE(nullptr, e);
        ASSERT_EQ(NK_S_OK, Event_Reverse(project, e));
        // The reversal adds a take and makes it active; the forward one stays as take 0, as the
        // last check of the loop confirms.
        ASSERT_EQ(2, Event_GetTakeCount(e));
        tMEDIA* reversed = e->pActiveTake->pMedia;
        ASSERT_TRUE(reversed->dwFlags & MEDIAF_SUBCLIP);
        EXPECT_EQ(1, reversed->bReversed);
        EXPECT_EQ(0, reversed->tSubclipStart);
        EXPECT_EQ(10 * kSecond, reversed->tSubclipLength);
        EXPECT_EQ(c.expected, e->pActiveTake->nOffset);
        // The new take reaches from its offset to the end of the reversed media, not just to the
        // end of the event: 10 - 5 = 5 s in the first case, 10 / 2 - 3 = 2 s in the second.
        EXPECT_EQ(static_cast<int64_t>(10 * kSecond / c.rate) - c.expected, e->pActiveTake->nLength);
        EXPECT_STREQ(L"voice - subclip 1 (reversed)", e->pActiveTake->pszName);
        EXPECT_EQ(wav, Event_GetTake(e, 0)->pMedia);
    }
    // Every event found the one reversed media made for the first.
    EXPECT_EQ(2, project->mediaPool.nCount);
}

TEST_F(ReverseTest, ReversingTwiceMakesATakeOnTheFirstMediaActiveAgain)
{
    tEVENT* e = Play(wav, 3 * kSecond, 2 * kSecond);
    ASSERT_NE(nullptr, e);
    ASSERT_EQ(NK_S_OK, Event_Reverse(project, e));
    tMEDIA* reversed = e->pActiveTake->pMedia;
    ASSERT_EQ(NK_S_OK, Event_Reverse(project, e));
    EXPECT_EQ(3, Event_GetTakeCount(e));
    EXPECT_EQ(wav, e->pActiveTake->pMedia);
    // Mirroring twice cancels out: 3 s becomes 10 - (3 + 2) = 5 s, then 10 - (5 + 2) = 3 s again.
    EXPECT_EQ(3 * kSecond, e->pActiveTake->nOffset);
    EXPECT_STREQ(L"voice", e->pActiveTake->pszName);
    // A third time the reversed media is found again, not made anew.
    ASSERT_EQ(NK_S_OK, Event_Reverse(project, e));
    EXPECT_EQ(reversed, e->pActiveTake->pMedia);
    EXPECT_EQ(2, project->mediaPool.nCount);
}

// A subclip's reversed media covers its part of the file; every reversal plays the same part of the
// file as before, the other way round.
TEST_F(ReverseTest, ASubclipIsReversedOverItsPartOfTheFile)
{
    tMEDIA* sub = nullptr;
    // The clip covers 2 s to 5 s of the file. Its length is given, not its end, and the stream's
    // length must come out as the clip's own 3 s rather than the file's 10 s.
    ASSERT_EQ(NK_S_OK, Project_CreateSubclip(project, path.c_str(), 2 * kSecond, 3 * kSecond, 0, nullptr, &sub, 0));
    ASSERT_NE(nullptr, sub);
    const tMEDIASTREAM* s = Media_FindStream(sub, MEDIASTREAM_AUDIO);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(3 * kSecond, s->tLength);

    tEVENT* e = Play(sub, kSecond, kSecond / 2);
    ASSERT_NE(nullptr, e);
    tMEDIA* file = nullptr;
    int64_t start = 0;
    int32_t backwards = 0;
    PlayedInFile(e, &file, &start, &backwards);
    EXPECT_EQ(wav, file);
    // The clip starts at 2 s and the take 1 s into it, so the event plays from 3 s to 3.5 s of the
    // file.
    EXPECT_EQ(3 * kSecond, start);
    EXPECT_EQ(0, backwards);

    ASSERT_EQ(NK_S_OK, Event_Reverse(project, e));
    tMEDIA* reversed = e->pActiveTake->pMedia;
    EXPECT_EQ(1, reversed->bReversed);
    // The reversed clip keeps its bounds in file time; only the take's offset is mirrored, within
    // the clip's 3 s: 3 - (1 + 0.5) = 1.5 s.
    EXPECT_EQ(2 * kSecond, reversed->tSubclipStart);
    EXPECT_EQ(3 * kSecond, reversed->tSubclipLength);
    EXPECT_EQ(3 * kSecond / 2, e->pActiveTake->nOffset);
    PlayedInFile(e, &file, &start, &backwards);
    EXPECT_EQ(wav, file);
    // Mapped back, the reversed stretch begins at 2 + 3 - 1.5 - 0.5 = 3 s. The start is the lower
    // end of the stretch even when it is played backwards, which lets it be compared directly with
    // the forward one.
    EXPECT_EQ(3 * kSecond, start);
    EXPECT_EQ(1, backwards);

    // The reversed subclip's parent is the file: the take there plays the part forwards again.
    ASSERT_EQ(NK_S_OK, Event_Reverse(project, e));
    EXPECT_EQ(wav, e->pActiveTake->pMedia);
    EXPECT_EQ(3 * kSecond, e->pActiveTake->nOffset);

    // Serials count on among the file's subclips.
    EXPECT_EQ(3, Project_NextSubclipSerial(path.c_str(), &project->mediaPool));
}

// Whatever the media (the file, a subclip of it, a reversed subclip) and the rate, reversing plays
// the same stretch of the file the other way round.
TEST_F(ReverseTest, ReversingPlaysTheSameStretchOfTheFileBackwards)
{
    tMEDIA* forward = nullptr;
    tMEDIA* backward = nullptr;
    ASSERT_EQ(NK_S_OK, Project_CreateSubclip(project, path.c_str(), 2 * kSecond, 3 * kSecond, 0, nullptr, &forward, 0));
    // Same range as the forward clip; the argument after the length selects the reversed
    // direction.
    ASSERT_EQ(NK_S_OK, Project_CreateSubclip(project, path.c_str(), 2 * kSecond, 3 * kSecond, 1, nullptr, &backward, 0));
    struct tCASE {
        const char* label;
        tMEDIA* media;
        double rate;
        int64_t offset, length;
    };
    // The rate-2 clip cases use offset and length 0.5 s, which is 1 s each in the media. Both
    // clips then play from 3 s of the file: 2 + 1 forwards, and 2 + 3 - 1 - 1 reversed.
    const tCASE cases[] = {
        {"file", wav, 1.0, 3 * kSecond, 2 * kSecond},
        {"file", wav, 2.0, kSecond, kSecond},
        {"subclip", forward, 1.0, kSecond, kSecond / 2},
        {"subclip", forward, 2.0, kSecond / 2, kSecond / 2},
        {"reversed subclip", backward, 1.0, kSecond, kSecond / 2},
        {"reversed subclip", backward, 2.0, kSecond / 2, kSecond / 2},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.label << " at rate " << c.rate);
        tEVENT* e = Play(c.media, c.offset, c.length, c.rate);
        ASSERT_NE(nullptr, e);
        tPLAYED before = Played(e);
        EXPECT_EQ(wav, before.file);

        ASSERT_EQ(NK_S_OK, Event_Reverse(project, e));
        tMEDIA* now = e->pActiveTake->pMedia;
        if (c.media == backward) {
            EXPECT_EQ(wav, now) << "a reversed subclip reverses back to its file";
        } else {
            ASSERT_TRUE(now->dwFlags & MEDIAF_SUBCLIP);
            EXPECT_EQ(1, now->bReversed);
            // Reversing the plain file gives a clip from its beginning, while reversing a clip
            // keeps the clip's start of 2 s.
            EXPECT_EQ(c.media == wav ? 0 : 2 * kSecond, now->tSubclipStart);
        }
        EXPECT_EQ(c.length, e->nLength);
        tPLAYED after = Played(e);
        EXPECT_EQ(wav, after.file);
        EXPECT_EQ(before.start, after.start);
        // The direction must flip in both senses: forward media turn backwards, and the reversed
        // clip, now played from the file, turns forwards.
        EXPECT_EQ(!before.backwards, after.backwards);
    }
}

TEST_F(ReverseTest, NothingIsDoneWithoutAnOnlineTake)
{
    tEVENT* empty = AddEvent(track, 0, kSecond);
    // An event without any take yields NK_S_FALSE, a success code, so a caller testing only for
    // failure would not see that nothing happened.
    EXPECT_EQ(NK_S_FALSE, Event_Reverse(project, empty));
    tMEDIA* gone = nullptr;
    // The file was never written. The result is left unchecked because what matters is that the
    // pool still hands out an entry for it.
    MediaPool_FindOrOpen(&project->mediaPool, dir.Path(L"gone.wav").c_str(), &gone, MEDIAPOOL_FINDOPEN_KEEPOFFLINE,
                         nullptr);
    ASSERT_NE(nullptr, gone);
    tMEDIASTREAM* stream = nullptr;
    // The offline media gets a stream and a length by hand, so the event can have a take on it.
    ASSERT_EQ(NK_S_OK, Media_AddStream(gone, MEDIASTREAM_AUDIO, &stream));
    stream->tLength = kSecond;
    tEVENT* offline = Play(gone, 0, kSecond / 2);
    ASSERT_NE(nullptr, offline);
    // Counted after the offline entry was added, so any growth would come from the reversal
    // itself.
    int32_t pool = project->mediaPool.nCount;
    EXPECT_EQ(NK_S_FALSE, Event_Reverse(project, offline));
    EXPECT_EQ(1, Event_GetTakeCount(offline));
    EXPECT_EQ(pool, project->mediaPool.nCount);
}

// The subclip reader's audio: the range of the file, backwards when reversed, cut at its end.
TEST_F(ReverseTest, SubclipSamplesComeFromTheirPartOfTheFile)
{
    tMEDIA* forward = nullptr;
    tMEDIA* backward = nullptr;
    // One second from 1 s covers frames 44,100 to 88,199. The file goes on after that, so a reader
    // that ignored the clip's end would deliver too many frames.
    ASSERT_EQ(NK_S_OK, Project_CreateSubclip(project, path.c_str(), kSecond, kSecond, 0, nullptr, &forward, 0));
    ASSERT_EQ(NK_S_OK, Project_CreateSubclip(project, path.c_str(), kSecond, kSecond, 1, nullptr, &backward, 0));
    for (tMEDIA* m : {forward, backward}) {
        SCOPED_TRACE(m->bReversed);
        tMEDIASTREAM* s = Media_FindStream(m, MEDIASTREAM_AUDIO);
        ASSERT_NE(nullptr, s);
        INkAudioStream* audio = nullptr;
        ASSERT_EQ(NK_S_OK, Stream_GetAudioInterface(s, &audio));
        int64_t count = 0;
        EXPECT_EQ(S_OK, audio->GetSampleCount(&count));
        EXPECT_EQ(44100, count);
        int16_t frames[2 * 100] = {};
        int32_t read = 0;
        ASSERT_TRUE(SUCCEEDED(audio->ReadSamples(0, frames, 100, &read)));
        EXPECT_EQ(100, read);
        for (uint32_t i = 0; i < 100; i += 33) {
            // Reversed frame 0 is the clip's last frame, 88,199, and frame i lies i before it. The
            // two channels keep their places; only the order of frames turns round.
            uint32_t source = m->bReversed ? 44100 + 44099 - i : 44100 + i;
            EXPECT_EQ(fixtures::RampSample(source, 0), frames[2 * i]);
            EXPECT_EQ(fixtures::RampSample(source, 1), frames[2 * i + 1]);
        }
        int16_t tail[2 * 1000] = {};
        // Frames 44,090 to 44,099 are the last ten, so a request for 1,000 delivers 10 and returns
        // S_FALSE. A read that begins at the end, as below, is an error instead of an empty
        // success.
        EXPECT_EQ(S_FALSE, audio->ReadSamples(44090, tail, 1000, &read));
        EXPECT_EQ(10, read);
        EXPECT_EQ(static_cast<HRESULT>(0x800A0026), audio->ReadSamples(44100, tail, 1, &read));
        audio->Release();
    }
}

TEST_F(ReverseTest, SubclipRangesFallOnSamplesAndMissingParentsLeaveThemOffline)
{
    tMEDIA* sub = nullptr;
    // One unit past 1 s is 44,100.004 samples, which falls back to sample 44,100, so the stored
    // start is exactly 1 s.
    ASSERT_EQ(NK_S_OK, Project_CreateSubclip(project, path.c_str(), kSecond + 1, 2 * kSecond, 0, nullptr, &sub, 0));
    EXPECT_EQ(kSecond, sub->tSubclipStart);
    EXPECT_EQ(2 * kSecond, sub->tSubclipLength);

    std::wstring missing = L"META:\\SubClip\\{" + dir.Path(L"gone.wav") + L"} (1)[0][10000000][1]";
    tMEDIA* offline = nullptr;
    // Opening fails, yet with the keep-offline flag the entry is still handed out, marked offline
    // and without a reader. Code that uses such media has to look at the flag and not only at the
    // pointer.
    EXPECT_TRUE(NK_FAILED(MediaPool_FindOrOpen(&project->mediaPool, missing.c_str(), &offline,
                                               MEDIAPOOL_FINDOPEN_KEEPOFFLINE, nullptr)));
    ASSERT_NE(nullptr, offline);
    EXPECT_TRUE(offline->dwFlags & MEDIAF_OFFLINE);
    EXPECT_EQ(nullptr, offline->pReader);

    // A parent path that would not fit the pseudo-path whole makes no subclip.
    std::wstring longPath = L"C:\\" + std::wstring(300, L'x') + L".wav";
    tMEDIA* none = nullptr;
    // The path is 307 characters long. The call refuses it and leaves the output null rather than
    // cutting the path, which would name another file.
    EXPECT_EQ(NK_E_INVALIDARG, Project_CreateSubclip(project, longPath.c_str(), 0, kSecond, 0, nullptr, &none, 0));
    EXPECT_EQ(nullptr, none);
}

// At rates whose sample period is no whole number of 100-ns units, a sample's time is rounded to
// the unit; the subclip still starts on that sample, and a whole file reversed keeps its last one.
TEST_F(ReverseTest, SubclipsStartOnTheirSampleAtEveryRate)
{
    struct tCASE {
        uint32_t rate;
        uint32_t first;    // a frame whose time is rounded down to the 100-ns unit
        uint32_t frames;   // the file's length, likewise
    };
    // Frame 1,102 at 11,025 Hz lies at 999,546.49 units and is stored as 999,546. Multiplied back,
    // that is 1,101.9995 samples, so simple truncation would start one frame early.
    const tCASE cases[] = {
        {11025, 1102, 33076},
        {22050, 2207, 66152},
        {44100, 4413, 132303},
        {48000, 4801, 144001},
    };
    auto timeOf = [](uint64_t frame, uint32_t rate) {
        return static_cast<int64_t>(std::llround(static_cast<double>(frame) * 1e7 / rate));
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.rate);
        fixtures::WavSpec spec;
        spec.channels = 2;
        spec.rate = c.rate;
        spec.frames = c.frames;
        std::wstring file = dir.Path((L"rate" + std::to_wstring(c.rate) + L".wav").c_str());
        fixtures::WriteWav(file, spec);
        // Guards the table itself: a frame whose time was not rounded down would let the test pass
        // without trying the case it is meant for.
        ASSERT_LT(static_cast<double>(timeOf(c.first, c.rate)), static_cast<double>(c.first) * 1e7 / c.rate);

        const uint32_t count = c.rate + 5;
        int64_t start = timeOf(c.first, c.rate);
        // The length is the difference of two rounded times, so it may be a unit off the exact
        // duration; the sample count must still come out as `count`.
        int64_t length = timeOf(c.first + count, c.rate) - start;
        tMEDIA* parent = nullptr;
        ASSERT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project->mediaPool, file.c_str(), &parent, 0, nullptr));
        tMEDIA* sub = nullptr;
        ASSERT_EQ(NK_S_OK, Project_CreateSubclip(project, file.c_str(), start, length, 0, nullptr, &sub, 0));
        tMEDIA* reversed = Project_GetReversedMedia(project, parent, MEDIASTREAM_AUDIO, 1);
        ASSERT_NE(nullptr, reversed);

        struct tREAD {
            tMEDIA* media;
            int64_t samples;
            uint32_t firstFrame;
            int step;
        };
        // The subclip runs upwards from its first frame; the reversed file starts on the file's
        // last frame and steps down to frame 0.
        const tREAD reads[] = {
            {sub, count, c.first, 1},
            {reversed, c.frames, c.frames - 1, -1},
        };
        for (const tREAD& r : reads) {
            SCOPED_TRACE(r.media->bReversed);
            INkAudioStream* audio = nullptr;
            ASSERT_EQ(NK_S_OK, Stream_GetAudioInterface(Media_FindStream(r.media, MEDIASTREAM_AUDIO), &audio));
            int64_t samples = 0;
            EXPECT_EQ(S_OK, audio->GetSampleCount(&samples));
            EXPECT_EQ(r.samples, samples);
            int16_t frame[2] = {};
            int32_t read = 0;
            ASSERT_TRUE(SUCCEEDED(audio->ReadSamples(0, frame, 1, &read)));
            EXPECT_EQ(fixtures::RampSample(r.firstFrame, 0), frame[0]);
            EXPECT_EQ(fixtures::RampSample(r.firstFrame, 1), frame[1]);
            ASSERT_TRUE(SUCCEEDED(audio->ReadSamples(r.samples - 1, frame, 1, &read)));
            EXPECT_EQ(1, read);
            // For the reversed 11,025 Hz file this is 33,075 - 33,075 = 0. The sum is done in 64
            // bits with sign before the cast, so the negative step does no harm.
            uint32_t last = static_cast<uint32_t>(r.firstFrame + r.step * (r.samples - 1));
            EXPECT_EQ(fixtures::RampSample(last, 0), frame[0]);
            audio->Release();
        }
    }
}

TEST(MediaOffsetTest, OffsetTimesRateOnTheSlotsSampleGrid)
{
    tTAKE take{};
    take.nOffset = 1234567;
    tEVENT e{};
    e.nType = TRACKTYPE_AUDIO;
    e.dRate = 1.0;
    // Without an active take the offset is 0; this has to be asked before the take is attached.
    EXPECT_EQ(0, Event_GetMediaOffset(nullptr, 0, &e));
    e.pActiveTake = &take;
    WAVEFORMATEX format = {};
    format.nSamplesPerSec = 44100;
    // Slot 0 has no format and so no sample grid; slot 1 has one at 44,100 Hz.
    const tSEGMENTSLOT slots[2] = {{nullptr}, {&format}};
    struct tCASE {
        int32_t type;
        double rate;
        const tSEGMENTSLOT* slots;
        int32_t slot;
        int64_t expected;
    };
    // The grid rounds down: 1,234,567 units are 5,444.4 samples, and 5,444 whole samples are
    // 1,234,467 units. Without slots, without a format or for video, the offset times the rate is
    // returned as it is.
    const tCASE cases[] = {
        {TRACKTYPE_AUDIO, 1.0, nullptr, 0, 1234567},
        {TRACKTYPE_AUDIO, 2.0, nullptr, 0, 2469134},
        {TRACKTYPE_AUDIO, 1.0, slots, 0, 1234567},
        // 5,444 samples at 44,100 Hz.
        {TRACKTYPE_AUDIO, 1.0, slots, 1, 1234467},
        {TRACKTYPE_VIDEO, 1.0, slots, 1, 1234567},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.expected);
        e.nType = c.type;
        e.dRate = c.rate;
        EXPECT_EQ(c.expected, Event_GetMediaOffset(c.slots, c.slot, &e));
    }
}

} // namespace
