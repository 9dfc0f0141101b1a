/*
 * Builds tracks of events through the model's calls, cuts them into segment lists and checks the
 * result against lists worked out by hand or against a second cut of the same events. Handmade
 * cases compare the short lines of Describe, while random ones compare the text of Dump, DumpFades
 * or DumpByPlace. A rebuild rewrites the events' fades as well as the list, so the state under
 * test must be dumped before the rebuild it is measured against. The preferences and the switch
 * between the two sweeps are globals shared by the tests, and the fixture puts them back. The last
 * two groups map event times to source frames and collect the media ranges that events use.
 */
#include "model_fixture.h"
#include "../media/media_fixtures.h"
#include "framework/helpers.h"

#include "include/prefs.h"
#include "model/segments.h"
#include "model/envelope_set.h"
#include "model/event.h"

#include <cmath>

#include <algorithm>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Holds one audio track and the short names its events go by in expected lines. Tests that need
// more tracks add them to the same project, where they count towards the project's length too.
class SegmentTest : public ModelTest {
protected:
    // The base set-up runs first because AddTrack needs what it makes. Quick fades start switched
    // off, so the fades a test writes are the ones that get cut unless it turns them on itself.
    void SetUp() override
    {
        ModelTest::SetUp();
        g_Prefs.audioQuickFade = 0;
        track = AddTrack(TRACKTYPE_AUDIO);
    }
    // An ASSERT that fails leaves its test at once, perhaps with a preference changed or the
    // general sweep still selected. Restoring both globals here keeps that from reaching the next
    // test.
    void TearDown() override
    {
        g_Prefs = g_DefaultPrefs;
        g_SegmentsCutLoneEvents = true;
        ModelTest::TearDown();
    }

    // Both fades are written even when they are 0, so whatever a new event starts with does not
    // show up in the expected cuts. The name is only a label for Describe and need not be unique:
    // the bulk tests call hundreds of events "e".
    tEVENT* Add(const char* name, int64_t start, int64_t length, int64_t fadeIn = 0, int64_t fadeOut = 0)
    {
        tEVENT* e = AddEvent(track, start, length);
        Event_EditFades(e)->nFadeIn = fadeIn;
        Event_EditFades(e)->nFadeOut = fadeOut;
        names[e] = name;
        return e;
    }

    // Gives "-" for an empty place and "?" for an event that has no entry, which makes an event
    // made without Add visible in a failing line. Tests that call AddEventWithTake enter the name
    // by hand when they use Describe.
    std::string Name(const tEVENT* e) const
    {
        if (!e)
            return "-";
        auto it = names.find(e);
        return it == names.end() ? "?" : it->second;
    }

    // One line per segment: start, kind from the slots, A/B/underlying, layer.
    std::vector<std::string> Describe() const
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < Track_GetSegmentCount(track); ++i) {
            const tSEGMENT* s = Track_GetSegment(track, i);
            std::ostringstream line;
            // The closing segment is written as a word so that expected lines don't depend on the
            // sentinel's value.
            if (s->nStart == SEGMENT_SENTINEL)
                line << "end";
            else
                line << s->nStart;
            // Example: "60 b/a/- L4" starts at 60 with b in the first place, a in the second,
            // nothing underneath and layer 4.
            line << " " << Name(s->pA) << "/" << Name(s->pB) << "/" << Name(s->pUnder) << " L" << s->dwLayer;
            out.push_back(line.str());
        }
        return out;
    }

    tTRACK* track = nullptr;
    // Keyed by address, and entries stay when their events are deleted. A later event at the same
    // address takes over the entry as soon as Add names it.
    std::map<const tEVENT*, std::string> names;
};

using Lines = std::vector<std::string>;

// The fade-out of a starts at 100 - 20 = 80 and the fade-in of b ends at 100 + 10 = 110, which
// gives the cuts at 80, 100 and 110. Since the events only touch, each fade is a segment with one
// event in it; the gap after b and the closing segment follow at 200.
TEST_F(SegmentTest, TouchingEventsMeetWithoutACrossfade)
{
    tEVENT* a = Add("a", 0, 100, 0, 20);
    Add("b", 100, 100, 10, 0);
    ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 0));
    EXPECT_EQ((Lines{"0 a/-/- L8", "80 a/-/- L10", "100 b/-/- L4", "110 b/-/- L4", "200 -/-/- L4", "end -/-/- L4"}),
              Describe());
    const tSEGMENT* out = Track_GetSegment(track, 1);
    EXPECT_EQ(a->pFades->nFadeOutCurve, out->pSlotA->nCurve);
    EXPECT_FLOAT_EQ(1.0f, out->pSlotA->fStartLevel);
    EXPECT_FLOAT_EQ(0.0f, out->pSlotA->fEndLevel);
    EXPECT_EQ(20, out->pSlotA->nFadeLength);
    const tSEGMENT* in = Track_GetSegment(track, 2);
    EXPECT_FLOAT_EQ(0.0f, in->pSlotA->fStartLevel);
    EXPECT_FLOAT_EQ(1.0f, in->pSlotA->fEndLevel);
    EXPECT_EQ(10, in->pSlotA->nFadeLength);
    EXPECT_EQ(200, track->nEnd);
}

// The events share 60 to 100, so the crossfade is 100 - 60 = 40 long and replaces the 5 that b was
// given. The later event takes slot A and the earlier one slot B, whose levels start from its own
// gain of 0.5.
TEST_F(SegmentTest, OverlapBecomesACrossfadeAndComesBackWhenTurnedOff)
{
    tEVENT* a = Add("a", 0, 100);
    tEVENT* b = Add("b", 60, 140, 5);
    Event_EditFades(a)->fGain = 0.5f;
    ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 0));
    EXPECT_EQ(40, b->pFades->nFadeIn) << "the later event's fade-in becomes the overlap";
    EXPECT_EQ((Lines{"0 a/-/- L8", "60 b/a/- L4", "100 b/-/- L4", "200 -/-/- L4", "end -/-/- L4"}), Describe());
    const tSEGMENT* x = Track_GetSegment(track, 1);
    EXPECT_EQ(b->pFades->nFadeInCurve, x->pSlotA->nCurve);
    EXPECT_EQ(b->pFades->nCurve3, x->pSlotB->nCurve) << "the earlier event fades out with the crossfade-out curve";
    EXPECT_FLOAT_EQ(0.5f, x->pSlotB->fStartLevel);
    EXPECT_FLOAT_EQ(0.0f, x->pSlotB->fEndLevel);
    EXPECT_EQ(40, x->pSlotB->nFadeLength);
    EXPECT_EQ(60, x->pSlotB->nMediaPos);

    // A later rebuild keeps it; turning automatic crossfades off gives the event its own fade-in.
    ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 0));
    EXPECT_EQ(40, b->pFades->nFadeIn);
    // The 5 written before the first build has outlived two rebuilds that showed 40, and it now
    // ends at 60 + 5 = 65. From there a has no slot but is still named as the event underneath,
    // and its end at 100 makes no cut because b covers it.
    g_Prefs.autoCrossfade = 0;
    ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 0));
    EXPECT_EQ(5, b->pFades->nFadeIn);
    EXPECT_EQ((Lines{"0 a/-/- L8", "60 b/a/- L4", "65 b/-/a L4", "200 -/-/- L4", "end -/-/- L4"}), Describe());
}

// Track_RebuildSegments goes further than Track_BuildSegments with 0: the overlap of 100 - 70 = 30
// becomes a's fade-out as well as b's fade-in, a takes over b's crossfade-out curve, and the flags
// for an automatic crossfade and a new event are cleared.
TEST_F(SegmentTest, AFinishedEditKeepsTheCrossfadeOfEventsThatMovedTogether)
{
    tEVENT* a = Add("a", 0, 100);
    tEVENT* b = Add("b", 70, 130);
    ASSERT_EQ(NK_S_OK, Track_RebuildSegments(track));
    EXPECT_EQ(30, b->pFades->nFadeIn);
    EXPECT_EQ(0u, b->pFades->dwFlags & (FADEF_AUTOXFADE | FADEF_NEW));
    EXPECT_EQ(30, a->pFades->nFadeOut);
    EXPECT_EQ(b->pFades->nCurve3, a->pFades->nFadeOutCurve);
}

// The inner event's fades of 50 put cuts at 300 + 50 = 350 and 500 - 50 = 450. The outer event
// shares the fade segments in slot B, going down with one curve and up with another, and is only
// named underneath between them.
TEST_F(SegmentTest, NestedEventAlternatesWithItsEnclosingEvent)
{
    tEVENT* outer = Add("o", 0, 1000);
    tEVENT* inner = Add("i", 300, 200, 50, 50);
    ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 1));
    EXPECT_EQ((Lines{"0 o/-/- L8", "300 i/o/- L4", "350 i/-/o L4", "450 i/o/- L6", "500 o/-/- L8", "1000 -/-/- L4",
                     "end -/-/- L4"}),
              Describe());
    const tSEGMENT* in = Track_GetSegment(track, 1);
    EXPECT_EQ(inner->pFades->nCurve3, in->pSlotB->nCurve);
    EXPECT_FLOAT_EQ(1.0f, in->pSlotB->fStartLevel);
    EXPECT_FLOAT_EQ(0.0f, in->pSlotB->fEndLevel);
    const tSEGMENT* back = Track_GetSegment(track, 3);
    EXPECT_EQ(inner->pFades->nCurve4, back->pSlotB->nCurve) << "the enclosing event fades back in";
    EXPECT_FLOAT_EQ(0.0f, back->pSlotB->fStartLevel);
    EXPECT_FLOAT_EQ(1.0f, back->pSlotB->fEndLevel);
    EXPECT_EQ(50, back->pSlotB->nFadeLength);
    // The enclosing event's position kept running while it was covered: it comes back at 500 - 0 =
    // 500, not at the 300 where it was left.
    EXPECT_EQ(500, Track_GetSegment(track, 4)->pSlotA->nMediaPos);
    (void)outer;
}

// The inner event is 60000 long, less than twice the quick fade of 100000, so each side gets 60000
// / 2 = 30000 and the two fades just meet. With the preference off, the next build must return to
// the event's own fades of 0, so the quick fade may not overwrite them for good.
TEST_F(SegmentTest, NestedEventGetsQuickFadesThatTheNextRebuildUndoes)
{
    g_Prefs.audioQuickFade = 1;
    g_Prefs.audioQuickFadeLength = 100000;
    Add("o", 0, 10000000);
    tEVENT* inner = Add("i", 3000000, 60000, 0, 0);
    ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 1));
    EXPECT_EQ(30000, inner->pFades->nFadeIn) << "half the event when that is shorter than the quick fade";
    EXPECT_EQ(30000, inner->pFades->nFadeOut);
    g_Prefs.audioQuickFade = 0;
    ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 1));
    EXPECT_EQ(0, inner->pFades->nFadeIn);
    EXPECT_EQ(0, inner->pFades->nFadeOut);
}

// Events 3000 to 3600 and 3500 to 4100 form a chain inside the outer one. At its edges, fades of
// 100 and 90 already exceed the quick fade of 40 and stand. Inside it, the fade-out of 20 is not
// raised to 40 and the fade-in of 70 does not become the overlap of 100.
TEST_F(SegmentTest, NestedEventsKeepTheirOwnFadesAcrossRebuildsWithQuickFades)
{
    g_Prefs.audioQuickFade = 1;
    g_Prefs.audioQuickFadeLength = 40;
    Add("o", 0, 10000);
    // A chain of two nested events: the quick fades go on the chain's outer edges only.
    tEVENT* first = Add("1", 3000, 600, 100, 20);
    tEVENT* second = Add("2", 3500, 600, 70, 90);
    // Three rounds, because a build that took its own result for the event's fade could still be
    // right the first time and drift after that.
    for (int rebuild = 0; rebuild < 3; ++rebuild) {
        ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 1));
        EXPECT_EQ(100, first->pFades->nFadeIn) << "longer than the quick fade: its own";
        EXPECT_EQ(20, first->pFades->nFadeOut) << "followed by the second: untouched";
        EXPECT_EQ(70, second->pFades->nFadeIn) << "inside the chain: untouched";
        EXPECT_EQ(90, second->pFades->nFadeOut);
    }
    g_Prefs.audioQuickFade = 0;
    ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 1));
    EXPECT_EQ(100, first->pFades->nFadeIn);
    EXPECT_EQ(20, first->pFades->nFadeOut);
    EXPECT_EQ(70, second->pFades->nFadeIn);
    EXPECT_EQ(90, second->pFades->nFadeOut);
}

// A ten-second stereo file at 44.1 kHz in the project's pool.
tMEDIA* OpenWav(tPROJECT* project, fixtures::TempDir& dir)
{
    fixtures::WavSpec spec;
    spec.channels = 2;
    spec.rate = 44100;
    spec.frames = 44100 * 10;
    std::wstring path = dir.Path(L"tone.wav");
    fixtures::WriteWav(path, spec);
    tMEDIA* media = nullptr;
    // A failure is only recorded here, since ASSERT cannot be used in a function that returns a
    // value. Callers therefore check the media for null before they use it.
    EXPECT_EQ(NK_S_OK, MediaPool_FindOrOpen(&project->mediaPool, path.c_str(), &media, 0, nullptr));
    return media;
}

// The event starts at 1000, so the list opens with a gap at 0, and it ends at 1000 + 4000000 =
// 4001000. The media position counts in event time and is the take offset as it stands, while the
// source start is that offset times the rate.
TEST_F(SegmentTest, SlotsCarryRateLoopMuteAndMediaPosition)
{
    fixtures::TempDir dir;
    tMEDIA* media = OpenWav(project, dir);
    ASSERT_NE(nullptr, media);
    tEVENT* e = AddEventWithTake(track, media, 1000, 4000000, 2000000);
    names[e] = "e";
    e->dRate = 2.0;
    e->dwFlags |= EVF_LOOP | EVF_MUTE;
    Event_EditFades(e)->nFadeIn = 0;
    Event_EditFades(e)->nFadeOut = 0;
    ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 1));
    EXPECT_EQ((Lines{"0 -/-/- L4", "1000 e/-/- L8", "4001000 -/-/- L8", "end -/-/- L8"}), Describe());
    // At rate 2 this asks for 4000006, which is 17640.03 samples at 44100 a second. The nearest
    // whole sample, 17640, lies at exactly 4000000.
    e->pActiveTake->nOffset = 2000003;
    ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 1));
    EXPECT_EQ(4000000 + 0, Track_GetSegment(track, 1)->pSlotA->nSourceStart) << "on the sample grid";
    e->pActiveTake->nOffset = 2000000;
    ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 1));
    const tSEGMENT* s = Track_GetSegment(track, 1);
    EXPECT_DOUBLE_EQ(2.0, s->pSlotA->dRate);
    EXPECT_EQ(4000000, s->pSlotA->nSourceStart) << "the take offset times the rate";
    EXPECT_EQ(2000000, s->pSlotA->nMediaPos);
    EXPECT_EQ(SEGF_LOOP | SEGF_MUTED, s->pSlotA->dwFlags & (SEGF_LOOP | SEGF_MUTED | SEGF_OFFLINE));
    EXPECT_EQ(Media_FindStream(media, MEDIASTREAM_AUDIO), s->pSlotA->pStream);
    EXPECT_EQ(e->nId, s->pSlotA->nEventId);
    // The flag is set on the media, not on the event or the track, so the build has to read the
    // media's state anew each time it fills a slot.
    media->dwFlags |= MEDIAF_OFFLINE;
    ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 1));
    EXPECT_TRUE(Track_GetSegment(track, 1)->pSlotA->dwFlags & SEGF_OFFLINE);
}

// The source start lies on the sample grid, rounded to the nearest sample and back to the nearest
// unit as the runtime's floor rounds them: small, halfway, hours-long and huge offsets at several
// rates (the last ones past where a double holds every unit).
TEST_F(SegmentTest, SourceStartRoundsToTheSampleGridAsFloorDoes)
{
    fixtures::TempDir dir;
    tMEDIA* media = OpenWav(project, dir);
    ASSERT_NE(nullptr, media);
    tEVENT* e = AddEventWithTake(track, media, 0, 4000000, 0);
    Event_EditFades(e)->nFadeIn = 0;
    Event_EditFades(e)->nFadeOut = 0;
    // 113 and 114 lie on either side of half a sample at rate 1: 113 is 0.498 of a sample and goes
    // to 0, while 114 is 0.503 and goes to sample 1, which lies at 227 units. The largest offset
    // doubled is still below 2 to the 63rd, so the casts stay in range.
    const int64_t offsets[] = {0, 1, 113, 114, 2000003, 36000000000LL, 36000000113LL, 1LL << 40,
                               (1LL << 40) + 7, 1LL << 52, (1LL << 53) + 3, 3LL << 58};
    const double rates[] = {1.0, 2.0, 0.75, 1.0 / 3.0, 1.5};
    for (int64_t offset : offsets)
        for (double rate : rates) {
            e->pActiveTake->nOffset = offset;
            e->dRate = rate;
            ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 1));
            // The expected value takes the product as a double first and rounds twice, to a whole
            // sample and then to a whole unit. For the large offsets the order of these steps can
            // change the last digits, so keep it as it is.
            const double x = static_cast<double>(offset) * rate;
            const double samples = std::floor(x * 1e-7 * 44100 + 0.5);
            const int64_t expected = static_cast<int64_t>(std::floor(samples / 44100 * 10000000.0 + 0.5));
            EXPECT_EQ(expected, Track_GetSegment(track, 0)->pSlotA->nSourceStart)
                << "offset " << offset << ", rate " << rate;
        }
}

// The event plays 1 s to 5 s of a ten-second file. Backwards, that stretch begins 10 - 5 = 5 s
// into the reversed media, which gives the offset of 50000000. Reversing points the active take at
// another media, so stream and offset are looked up through the take afterwards and not through
// the media opened above.
TEST_F(SegmentTest, ReversedEventPlaysItsReversedTake)
{
    fixtures::TempDir dir;
    tMEDIA* media = OpenWav(project, dir);
    ASSERT_NE(nullptr, media);
    tEVENT* e = AddEventWithTake(track, media, 0, 40000000, 10000000);
    names[e] = "e";
    e->dwFlags &= ~EVF_LOOP;
    Event_EditFades(e)->nFadeIn = Event_EditFades(e)->nFadeOut = 0;
    ASSERT_EQ(NK_S_OK, Event_Reverse(project, e));
    ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 1));
    const tSEGMENT* s = Track_GetSegment(track, 0);
    ASSERT_EQ(e, s->pA);
    EXPECT_EQ(e->pActiveTake->nOffset, s->pSlotA->nMediaPos);
    EXPECT_EQ(Media_FindStream(e->pActiveTake->pMedia, MEDIASTREAM_AUDIO), s->pSlotA->pStream);
    EXPECT_NE(media, e->pActiveTake->pMedia);
    EXPECT_TRUE(e->pActiveTake->pMedia->bReversed);
    EXPECT_EQ(50000000, e->pActiveTake->nOffset) << "1 s to 5 s of the file, mirrored in the reversed media";
    EXPECT_EQ(0u, s->pSlotA->dwFlags & SEGF_OFFLINE);
}

// Every slot field a rebuild writes, as text, so that two lists can be compared.
std::string Dump(const tTRACK* t)
{
    // Events and streams are written as addresses, so two dumps compare only when they come from
    // the same track. DumpByPlace is the one to use across two tracks.
    std::ostringstream out;
    for (int32_t i = 0; i < Track_GetSegmentCount(t); ++i) {
        const tSEGMENT* s = Track_GetSegment(t, i);
        out << s->nStart << ":" << s->pA << "," << s->pB << "," << s->pUnder << "," << s->dwLayer;
        // A slot counts only while its event is there. A segment without a first event prints no
        // slots, and one without a second event prints slot A alone.
        for (const tSEGSLOT* slot : {s->pSlotA, s->pSlotB}) {
            if (slot == s->pSlotB && !s->pB)
                continue;
            if (!s->pA)
                break;
            out << "[" << slot->nMediaPos << " " << slot->nCurve << " " << slot->fStartLevel << " " << slot->fEndLevel
                << " " << slot->nFadeOffset << " " << slot->nFadeLength << " " << slot->nEventStart << " "
                << slot->nSourceStart << " " << slot->nEventId << " " << slot->dRate << " " << slot->dPitch << " "
                << slot->pStream << " " << slot->dwSwitches << " " << slot->nStretchPreset << " " << slot->dwFlags
                << "]";
        }
        out << "\n";
    }
    out << "end " << t->nEnd;
    return out.str();
}

// After each move a partial update must leave the list that a whole rebuild leaves. The seed is
// fixed, so a failing move number comes up again on the next run of the same build.
TEST_F(SegmentTest, DragMovesCutOnlyWhatTheyTouchedAndMatchAFullRebuild)
{
    std::mt19937 random(7);
    for (int i = 0; i < 60; ++i) {
        // Starts lie about 150 apart, shifted by up to 39, and lengths run from 100 to 299, so
        // many neighbours overlap. The extra event sits 20 to 60 into one that is at least 100
        // long and is therefore nested to begin with.
        int64_t start = (i / 2) * 300 + (i % 2) * 150 + static_cast<int64_t>(random() % 40);
        tEVENT* e = Add("e", start, 100 + static_cast<int64_t>(random() % 200), random() % 30, random() % 30);
        if (i % 7 == 3)
            Add("n", start + 20, 40, 5, 5);   // a nested one now and then
        (void)e;
    }
    ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 0));
    for (int move = 0; move < 300; ++move) {
        int32_t index = static_cast<int32_t>(random() % static_cast<uint32_t>(Track_GetEventCount(track)));
        tEVENT* e = Track_GetEvent(track, index);
        int64_t from = e->nStart;
        int64_t to = std::max<int64_t>(0, from + static_cast<int64_t>(random() % 900) - 450);
        if (to == from)
            continue;
        ASSERT_EQ(NK_S_OK, Event_SetStart(project, e, to, &index, 0));
        // The range must cover both where the event was and where it went. An event of length 150
        // moved from 600 to 400 gives 400 to 750: its old end, 600 + 150, belongs to the part that
        // changed.
        ASSERT_EQ(NK_S_OK, TrackSegments_Update(track, std::min(from, to), std::max(from, to) + e->nLength));
        // The dump is taken before the whole rebuild, which overwrites the list and also gives the
        // next move a fully cut track to start from.
        std::string updated = Dump(track);
        ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 0));
        ASSERT_EQ(Dump(track), updated) << "after move " << move;
    }
}

// Every event's fades and flags, for comparing two rebuilds.
std::string DumpFades(const tTRACK* t)
{
    // Saved fades are written beside the current ones, so a rebuild that shows the right fade but
    // has lost the event's own is caught as well.
    std::ostringstream out;
    for (int32_t i = 0; i < Track_GetEventCount(t); ++i) {
        const tEVENT* e = Track_GetEvent(const_cast<tTRACK*>(t), i);
        out << e->nStart << " " << e->pFades->dwFlags << " " << e->pFades->nFadeIn << " " << e->pFades->nFadeOut << " "
            << e->pFades->nSavedFadeIn << " " << e->pFades->nSavedFadeOut << " " << e->pFades->nFadeOutCurve << "\n";
    }
    return out.str();
}

// An event crossfaded with the end of the one before gets its own fade-in back at the first cut
// after it came to lie inside that event, and a second cut changes nothing.
TEST_F(SegmentTest, AnEventNestedSinceItsCrossfadeGetsItsOwnFadeInAtTheFirstCut)
{
    // At first b overlaps the end of a by 100 - 60 = 40. When a grows to 300 it encloses b, which
    // ends at 200, and the crossfade no longer applies. The fade-in goes back to b's own 5, or to
    // 10 when quick fades are on, as b now stands at the edge of a nested chain.
    for (int quick = 0; quick < 2; ++quick) {
        SCOPED_TRACE(quick ? "quick fades" : "no quick fades");
        g_Prefs.audioQuickFade = quick;
        g_Prefs.audioQuickFadeLength = 10;
        ASSERT_EQ(NK_S_OK, Track_DeleteAllEvents(project, track));
        tEVENT* a = Add("a", 0, 100);
        tEVENT* b = Add("b", 60, 140, 5);
        ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 0));
        ASSERT_EQ(40, b->pFades->nFadeIn);
        ASSERT_TRUE(b->pFades->dwFlags & FADEF_AUTOXFADE);
        // The length is written straight into the event, without an edit call to mark the track.
        // Track_BuildSegments cuts the whole track, so it sees the change all the same.
        a->nLength = 300;
        ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 0));
        EXPECT_EQ(quick ? 10 : 5, b->pFades->nFadeIn);
        EXPECT_FALSE(b->pFades->dwFlags & FADEF_AUTOXFADE);
        const std::string fades = DumpFades(track), segments = Dump(track);
        ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 0));
        EXPECT_EQ(fades, DumpFades(track));
        EXPECT_EQ(segments, Dump(track));
    }
}

// Overlapping, nested and touching events of two edit groups, some locked, some new.
void AddMixedEvents(SegmentTest& test, tTRACK* t, uint32_t seed, int count)
{
    // The same seed and count give the same events on any track, which the test with twin tracks
    // relies on. An ASSERT in here ends only this helper; the calling test goes on.
    std::mt19937 random(seed);
    int64_t at = 0;
    for (int i = 0; i < count; ++i) {
        // Starts don't go backwards and lie at most 299 apart, against lengths of 50 to 449, so
        // overlaps, nesting and gaps all come up. About two in three fades are 0, which leaves
        // room for automatic ones.
        at += static_cast<int64_t>(random() % 300);
        tEVENT* e = nullptr;
        ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&e, t->pProject, t, at, 50 + static_cast<int64_t>(random() % 400)));
        Event_EditFades(e)->nFadeIn = random() % 3 ? 0 : random() % 60;
        Event_EditFades(e)->nFadeOut = random() % 3 ? 0 : random() % 60;
        if (random() % 4 == 0)
            e->dwFlags |= 0x800000;   // the other edit group
        if (random() % 9 == 0)
            e->dwFlags |= EVF_LOCK;
        if (random() % 5 == 0)
            Event_EditFades(e)->dwFlags |= FADEF_NEW;
        if (random() % 7 == 0)
            Event_EditFades(e)->dwFlags |= FADEF_STARTEDGE;
    }
    (void)test;
}

TEST_F(SegmentTest, ARebuildRightAfterARebuildChangesNothing)
{
    for (int quick = 0; quick < 2; ++quick) {
        SCOPED_TRACE(quick ? "quick fades" : "no quick fades");
        g_Prefs.audioQuickFade = quick;
        g_Prefs.audioQuickFadeLength = 40;
        tTRACK* t = AddTrack(TRACKTYPE_AUDIO);
        AddMixedEvents(*this, t, 11 + quick, 400);
        // The build with reset runs first and the one without starts from what it left. In both
        // cases the first build may still change fades, and only the second has to reproduce them
        // exactly.
        for (int reset = 1; reset >= 0; --reset) {
            ASSERT_EQ(NK_S_OK, Track_BuildSegments(t, reset));
            const std::string segments = Dump(t), fades = DumpFades(t);
            ASSERT_EQ(NK_S_OK, Track_BuildSegments(t, reset));
            EXPECT_TRUE(segments == Dump(t)) << "reset " << reset;
            // Compared event by event, so a failure shows the one line that differs and not two
            // dumps of 400 events. The segment lists above are compared as plain truth values for
            // the same reason.
            std::istringstream x(fades), y(DumpFades(t));
            for (std::string a, b; std::getline(x, a) && std::getline(y, b);)
                EXPECT_EQ(a, b) << "reset " << reset;
        }
    }
}

// The first event starts at 0, so there is no leading gap: 1000 bodies, 1000 gaps and the end make
// 2001 segments. Gaps share one empty slot, so only the bodies need slots of their own.
TEST_F(SegmentTest, ATrackOfEventsWithoutFadesKeepsRoomForAboutTwoSegmentsAnEvent)
{
    for (int i = 0; i < 1000; ++i)
        Add("e", i * 1000, 500);
    ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 1));
    ASSERT_EQ(2001, Track_GetSegmentCount(track)) << "a body and a gap each, and the end";
    EXPECT_GE(track->pSegments->nCapacity, 2001);
    EXPECT_LE(track->pSegments->nCapacity, 2400) << "not the worst case of four an event";
    EXPECT_EQ(1000, track->pSegmentSlots->nCount) << "gaps name the empty slot";
    EXPECT_LE(track->pSegmentSlots->nCapacity, 1200);
    // An update that needs more room than is left cuts the whole track again, into a bigger list.
    for (int i = 0; i < 400; ++i) {
        tEVENT* e = Track_GetEvent(track, i);
        Event_EditFades(e)->nFadeIn = Event_EditFades(e)->nFadeOut = 100;
    }
    // The two new fades split each of the 400 bodies into three segments, so the list grows by 800
    // to 2801, more than the capacity of at most 2400 checked above. The range takes in all 400
    // events, as the last of them ends at 399500.
    ASSERT_EQ(NK_S_OK, TrackSegments_Update(track, 0, 400000));
    const std::string updated = Dump(track);
    ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 0));
    EXPECT_EQ(Dump(track), updated);
    EXPECT_EQ(2801, Track_GetSegmentCount(track));
}

// Each segment's slots are in the track's slot list (or the empty slot) and are its events'.
void ExpectSlotsNameTheirEvents(const tTRACK* t)
{
    // The slots lie in one array, and the segments point into it. If the array is moved while it
    // grows, pointers taken earlier must follow; the range check below finds those that didn't,
    // before they are read.
    const tSEGSLOT* first = static_cast<const tSEGSLOT*>(t->pSegmentSlots->pItems);
    const tSEGSLOT* end = first + t->pSegmentSlots->nCount;
    for (int32_t i = 0; i < Track_GetSegmentCount(t); ++i) {
        const tSEGMENT* s = Track_GetSegment(t, i);
        for (auto [slot, e] : {std::pair{s->pSlotA, s->pA}, std::pair{s->pSlotB, s->pB}}) {
            if (!e) {
                EXPECT_EQ(&g_EmptySegmentSlot, slot) << i;
                continue;
            }
            ASSERT_TRUE(slot >= first && slot < end) << "segment " << i;
            EXPECT_EQ(e->nId, slot->nEventId) << i;
            EXPECT_EQ(e->nStart, slot->nEventStart) << i;
            // This holds for events without a take, whose position is simply the distance from
            // their start. With a take, its offset would be added.
            EXPECT_EQ(s->nStart - e->nStart, slot->nMediaPos) << i;
        }
    }
}

// The long event opens the list and returns after each of the 500 nested ones: 1 + 500 * 2 = 1001
// segments with an event, plus the gap and the end. Each of the 1001 has one slot, about twice
// what the number of events suggests.
TEST_F(SegmentTest, EventsNestedInOneEventOutgrowTheSlotsFirstMadeAndStillNameTheirs)
{
    // The enclosing event plays again after each nested one: about two slots an event, where a
    // track of plain events needs one.
    Add("long", 0, 1000000);
    for (int i = 0; i < 500; ++i)
        Add("n", 1000 + i * 1500, 500);
    ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 1));
    ASSERT_EQ(1003, Track_GetSegmentCount(track)) << "the long event, 500 nested, the gap and the end";
    EXPECT_EQ(1001, track->pSegmentSlots->nCount);
    ExpectSlotsNameTheirEvents(track);
    // So too after crossfades and an update of a few of them.
    for (int i = 1; i < 40; ++i)
        Event_EditFades(Track_GetEvent(track, i))->nFadeIn = Event_EditFades(Track_GetEvent(track, i))->nFadeOut = 100;
    // The loop changed events 1 to 39, leaving out the long one at place 0. The last of them ends
    // at 1000 + 38 * 1500 + 500 = 58500, so the range takes in all of them.
    ASSERT_EQ(NK_S_OK, TrackSegments_Update(track, 0, 60000));
    ExpectSlotsNameTheirEvents(track);
    const std::string updated = Dump(track);
    ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 0));
    EXPECT_EQ(Dump(track), updated);
    ExpectSlotsNameTheirEvents(track);
}

// Cuts 72000 events on six tracks in one call and then each track alone. The second cut is a fair
// measure only because a rebuild right after a rebuild changes nothing, which an earlier test
// checks.
TEST_F(SegmentTest, ManyBigTracksCutTogetherAsEachAlone)
{
    // More events than the rebuild gives helper threads for.
    std::vector<tTRACK*> tracks;
    for (int k = 0; k < 6; ++k) {
        tracks.push_back(AddTrack(TRACKTYPE_AUDIO));
        AddMixedEvents(*this, tracks.back(), 100 + k, 12000);
    }
    // Filled with a failure code, so that a track whose result is not written counts as failed.
    std::vector<NKRESULT> results(tracks.size(), NK_E_FAIL);
    TrackSegments_BuildMany(project, tracks.data(), static_cast<int32_t>(tracks.size()), 1, results.data());
    for (size_t k = 0; k < tracks.size(); ++k) {
        EXPECT_EQ(NK_S_OK, results[k]);
        const std::string together = Dump(tracks[k]), fades = DumpFades(tracks[k]);
        EXPECT_EQ(0u, tracks[k]->dwFlags & TRKF_CONTENTCHANGED);
        ASSERT_EQ(NK_S_OK, Track_BuildSegments(tracks[k], 1));
        EXPECT_EQ(together, Dump(tracks[k])) << "track " << k;
        EXPECT_EQ(fades, DumpFades(tracks[k])) << "track " << k;
    }
}

// Events apart, touching, overlapping and nested, some of no length, with fades up to longer
// than the event, the first before the project's start.
void AddEventsApartAndTogether(tTRACK* t, uint32_t seed, int count)
{
    // The random case decides how the next event lies to those before it. Starts never go
    // backwards, and the range of each choice is small enough that the different layouts mix on
    // one track.
    std::mt19937 random(seed);
    int64_t at = -300, end = -300;
    for (int i = 0; i < count; ++i) {
        // About one event in ten has no length. Such an event can still be given a fade of 15 or
        // 50, longer than itself.
        const int64_t length = random() % 10 == 0 ? 0 : 20 + static_cast<int64_t>(random() % 400);
        switch (random() % 6) {
        case 0:
            at = end;   // touching the last
            break;
        case 1:
            // The lower bound matters after a nested event or a short one, where going back from
            // the latest end could pass the last start.
            at = std::max<int64_t>(at, end - static_cast<int64_t>(random() % 100));   // overlapping it
            break;
        case 2:
            at += static_cast<int64_t>(random() % 50);   // perhaps nested in it
            break;
        default:
            at = end + 1 + static_cast<int64_t>(random() % 300);   // apart
            break;
        }
        tEVENT* e = nullptr;
        ASSERT_EQ(NK_S_OK, Event_CreateEmpty(&e, t->pProject, t, at, length));
        const int64_t fades[] = {0, 0, 15, length / 2, length, length + 50};
        Event_EditFades(e)->nFadeIn = fades[random() % 6];
        Event_EditFades(e)->nFadeOut = fades[random() % 6];
        if (random() % 8 == 0)
            e->dwFlags |= EVF_MUTE;
        // The latest end so far, not the end of the last event: after 0 to 400, a nested 30 to 50
        // leaves it at 400, and "touching" and "apart" are measured from there.
        end = std::max(end, at + length);
    }
}

// Events that run alone can be cut by a shorter path than the general sweep, and the switch
// g_SegmentsCutLoneEvents chooses between them. Both must give the same segments and the same
// fades, for whole rebuilds and for the part an edit cuts again.
TEST_F(SegmentTest, EventsRunningAloneAreCutAsTheGeneralSweepCutsThem)
{
    std::mt19937 random(5);
    for (int quick = 0; quick < 2; ++quick) {
        SCOPED_TRACE(quick ? "quick fades" : "no quick fades");
        g_Prefs.audioQuickFade = quick;
        g_Prefs.audioQuickFadeLength = 40;
        tTRACK* t = AddTrack(TRACKTYPE_AUDIO);
        AddEventsApartAndTogether(t, 31 + quick, 800);
        for (int reset = 1; reset >= 0; --reset) {
            // A first rebuild settles the automatic fades; the two sweeps then cut the same events.
            ASSERT_EQ(NK_S_OK, Track_BuildSegments(t, reset));
            g_SegmentsCutLoneEvents = false;
            ASSERT_EQ(NK_S_OK, Track_BuildSegments(t, reset));
            const std::string general = Dump(t), fades = DumpFades(t);
            g_SegmentsCutLoneEvents = true;
            ASSERT_EQ(NK_S_OK, Track_BuildSegments(t, reset));
            EXPECT_TRUE(general == Dump(t)) << "reset " << reset;
            EXPECT_TRUE(fades == DumpFades(t)) << "reset " << reset;
        }
        // The part an edit cuts again, against the general sweep's whole rebuild.
        for (int move = 0; move < 100; ++move) {
            int32_t index = static_cast<int32_t>(random() % static_cast<uint32_t>(Track_GetEventCount(t)));
            tEVENT* e = Track_GetEvent(t, index);
            // The target is not held at 0, so moves to before the project's start are tried as
            // well. The check after it accepts any success code, not just NK_S_OK.
            const int64_t from = e->nStart, to = from + static_cast<int64_t>(random() % 600) - 300;
            if (to == from)
                continue;
            ASSERT_TRUE(NK_SUCCEEDED(Event_SetStart(project, e, to, &index, 0)));
            ASSERT_EQ(NK_S_OK, TrackSegments_Update(t, std::min(from, to), std::max(from, to) + e->nLength));
            const std::string updated = Dump(t);
            // Only the whole rebuild used as the measure runs with the switch off. It has to be on
            // again before the next move, or the update would be cut by the very sweep it is
            // compared with.
            g_SegmentsCutLoneEvents = false;
            ASSERT_EQ(NK_S_OK, Track_BuildSegments(t, 0));
            g_SegmentsCutLoneEvents = true;
            ASSERT_TRUE(updated == Dump(t)) << "after move " << move;
        }
    }
}

// The segments and end of a track as Dump gives them, with events named by their place in the list
// (so that two tracks of the same events compare).
std::string DumpByPlace(const tTRACK* t)
{
    // Looking up an event that is not in the track's list throws, so a segment that names a
    // foreign event fails the test.
    std::map<const tEVENT*, int32_t> place;
    for (int32_t i = 0; i < Track_GetEventCount(t); ++i)
        place[Track_GetEvent(const_cast<tTRACK*>(t), i)] = i;
    auto name = [&](const tEVENT* e) { return e ? place.at(e) : -1; };
    std::ostringstream out;
    for (int32_t i = 0; i < Track_GetSegmentCount(t); ++i) {
        const tSEGMENT* s = Track_GetSegment(t, i);
        // Event id, stream, pitch and stretch preset, which Dump does write, are left out here.
        // Ids and addresses can differ between two tracks even when their events lie alike.
        out << s->nStart << ":" << name(s->pA) << "," << name(s->pB) << "," << name(s->pUnder) << "," << s->dwLayer;
        for (const tSEGSLOT* slot : {s->pSlotA, s->pSlotB}) {
            if ((slot == s->pSlotB && !s->pB) || !s->pA)
                break;
            out << "[" << slot->nMediaPos << " " << slot->nCurve << " " << slot->fStartLevel << " " << slot->fEndLevel
                << " " << slot->nFadeOffset << " " << slot->nFadeLength << " " << slot->nEventStart << " "
                << slot->nSourceStart << " " << slot->dRate << " " << slot->dwSwitches << " " << slot->dwFlags << "]";
        }
        out << "\n";
    }
    out << "end " << t->nEnd;
    return out.str();
}

// Moves and extent changes mark only the part they touched, and the length update cuts only that
// part: the track then is as a twin whose every update cut it whole, crossfades and quick fades
// included, and the project's length is the latest event end.
TEST_F(SegmentTest, TheLengthUpdateAfterEditsCutsOnlyTheirPartAsAWholeRebuildWould)
{
    g_Prefs.autoCrossfade = 1;
    g_Prefs.audioQuickFadeLength = 40;
    for (int quick = 0; quick < 2; ++quick) {
        SCOPED_TRACE(quick ? "quick fades" : "no quick fades");
        g_Prefs.audioQuickFade = quick;
        tTRACK* part = AddTrack(TRACKTYPE_AUDIO);
        tTRACK* whole = AddTrack(TRACKTYPE_AUDIO);
        AddMixedEvents(*this, part, 41 + quick, 300);
        AddMixedEvents(*this, whole, 41 + quick, 300);
        // (The second cut settles what the first left: fades of events that were new.)
        ASSERT_EQ(NK_S_OK, Project_UpdateLength(project, 1, 0));
        ASSERT_EQ(NK_S_OK, Project_UpdateLength(project, 1, 0));
        std::mt19937 random(23 + quick);
        for (int edit = 0; edit < 150; ++edit) {
            // Now and then two edits apart before one update.
            for (int k = 0; k < 1 + (edit % 5 == 0); ++k) {
                int32_t index = static_cast<int32_t>(random() % static_cast<uint32_t>(Track_GetEventCount(part)));
                const int64_t from = Track_GetEvent(part, index)->nStart;
                int64_t to = std::max<int64_t>(0, from + static_cast<int64_t>(random() % 800) - 400);
                // A move to the same place would mark nothing and fail the check that the track
                // needs a rebuild, so the event is shifted by 7 instead.
                if (to == from)
                    to += 7;
                const int64_t length = 20 + static_cast<int64_t>(random() % 500);
                for (tTRACK* t : {part, whole}) {
                    // The index, start and length are passed by address, so each twin gets fresh
                    // copies. Whatever the call for the first track writes into them cannot change
                    // the edit made to the second.
                    int32_t at = index;
                    tEVENT* e = Track_GetEvent(t, index);
                    if (edit % 3 == 2) {
                        int64_t start = to, span = length;
                        ASSERT_TRUE(NK_SUCCEEDED(Event_SetExtent(e, &start, &span, 0, &at)));
                    } else {
                        ASSERT_EQ(NK_S_OK, Event_SetStart(project, e, to, &at, 0));
                    }
                }
            }
            // Guards the point of the test: if the edits flagged the whole track, two whole
            // rebuilds would be compared and the partial cut would go untested.
            ASSERT_FALSE(part->dwFlags & TRKF_CONTENTCHANGED) << "the edits marked only their part";
            ASSERT_TRUE(Track_NeedsRebuild(part));
            whole->dwFlags |= TRKF_CONTENTCHANGED;
            ASSERT_EQ(NK_S_OK, Project_UpdateLength(project, 0, 0));
            EXPECT_FALSE(Track_NeedsRebuild(part));
            EXPECT_FALSE(Track_NeedsRebuild(whole));
            ASSERT_EQ(DumpByPlace(whole), DumpByPlace(part)) << "after edit " << edit;
            ASSERT_EQ(DumpFades(whole), DumpFades(part)) << "after edit " << edit;
            int64_t latest = 0;
            // Worked out afresh from the events, because the last event in the list need not end
            // last: an earlier, longer one may run past it. Counting one twin is enough, as the
            // other holds the same events.
            for (int32_t i = 0; i < Track_GetEventCount(part); ++i)
                latest = std::max(latest, Track_GetEvent(part, i)->nStart + Track_GetEvent(part, i)->nLength);
            ASSERT_EQ(latest, Project_GetLength(project)) << "after edit " << edit;
        }
        // The project's length covers the tracks left from the first pass too. Unless they are
        // emptied, a later end among them would decide the length checked in the second pass.
        ASSERT_EQ(NK_S_OK, Track_DeleteAllEvents(project, part));
        ASSERT_EQ(NK_S_OK, Track_DeleteAllEvents(project, whole));
    }
}

// A change flagged for the whole track after an edit marked its part cuts the whole track.
TEST_F(SegmentTest, AWholeTrackMarkAfterAPartMarkCutsTheWholeTrack)
{
    tEVENT* a = Add("a", 0, 100);
    Add("b", 1000, 100);
    tEVENT* c = Add("c", 5000, 100);
    ASSERT_EQ(NK_S_OK, Project_UpdateLength(project, 1, 0));
    int32_t index = 0;
    ASSERT_EQ(NK_S_OK, Event_SetStart(project, a, 50, &index, 0));
    // No edit call marks this change, and it lies far from the part that moving a has marked. If
    // the update cut only that part, the end would stay at 5100 and not become 5000 + 300 = 5300.
    c->nLength = 300;   // as code that flags the track itself changes an event
    track->dwFlags |= TRKF_CONTENTCHANGED;
    ASSERT_EQ(NK_S_OK, Project_UpdateLength(project, 0, 0));
    EXPECT_EQ(5300, Project_GetLength(project));
    const Lines updated = Describe();
    ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 1));
    EXPECT_EQ(Describe(), updated);
    EXPECT_FALSE(Track_NeedsRebuild(track));
}

// A track without events has no segments at all, not even the closing one, so there is nothing to
// find and the lookup gives -1.
TEST_F(SegmentTest, EmptyTrackAndLookup)
{
    ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 1));
    EXPECT_EQ(0, Track_GetSegmentCount(track));
    EXPECT_EQ(0, track->nEnd);
    EXPECT_EQ(-1, Track_FindSegmentAt(track, 5));
    Add("a", 100, 100);
    Add("b", 300, 100);
    ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 1));
    EXPECT_EQ((Lines{"0 -/-/- L4", "100 a/-/- L8", "200 -/-/- L8", "300 b/-/- L4", "400 -/-/- L4", "end -/-/- L4"}),
              Describe());
    // A segment holds its start but not its end: 250 lies in the gap from 200 to 300, at place 2,
    // while 300 already belongs to b at place 3.
    EXPECT_EQ(2, Track_FindSegmentAt(track, 250));
    EXPECT_EQ(3, Track_FindSegmentAt(track, 300));
    EXPECT_EQ(400, track->nEnd);
    EXPECT_EQ(NK_E_INVALIDARG, Track_BuildSegments(nullptr, 1));
}

}  // namespace

namespace {

// Needs only the project of the base fixture, as it adds its own video track and changes no
// preferences.
class SourceFrameTest : public ModelTest {};

// The media lasts 2 s and the event 5 s, so a time 3 s into the event lies past the media's end.
// Looped, it wraps once and lands at 1 s; unlooped, it stays on the last frame. At 25 frames a
// second, that would be frame 49 of 50.
TEST_F(SourceFrameTest, LoopsVelocityAndTheLastFrame)
{
    constexpr int64_t s = 10000000;
    tTRACK* v = AddTrack(TRACKTYPE_VIDEO);
    tMEDIA* media = MakeMedia(project, L"C:\\clip.avi", MEDIASTREAM_VIDEO, 2 * s);
    ASSERT_NE(nullptr, media);
    tEVENT* e = AddEventWithTake(v, media, 0, 5 * s, 0);
    ASSERT_NE(nullptr, e);
    double rate = Event_GetVideoFormat(project, e, nullptr, nullptr, nullptr);
    ASSERT_GT(rate, 0.0);
    int64_t frames = static_cast<int64_t>(std::floor(2.0 * rate));
    e->dwFlags |= EVF_LOOP;
    int64_t loops = 0, source = 0;
    int64_t frame = Event_MapToSourceFrame(project, e, 3 * s, nullptr, nullptr, &loops, nullptr, &source);
    EXPECT_EQ(1, loops) << "a looped event comes back into its media";
    // The mapping adds 30 units to the time it is given, so the result is 1.0000030 s and not
    // exactly 1 s. The frame expected below is worked out with the same addition.
    EXPECT_EQ(s + 30, source);
    EXPECT_EQ(static_cast<int64_t>(std::floor(1.0000030 * rate)), frame);
    e->dwFlags &= ~EVF_LOOP;
    frame = Event_MapToSourceFrame(project, e, 3 * s, nullptr, nullptr, &loops, nullptr, &source);
    EXPECT_EQ(0, loops);
    EXPECT_EQ(frames - 1, frame) << "a looped-off event holds its last frame";

    // A velocity envelope of 2.0 plays twice as fast.
    tNKENVELOPE_PT p = {};
    p.fValue = 2.0f;
    {
        // The lock is held only while the envelope is made, and the block ends it before the
        // mapping calls that follow.
        CProjectLock lock(project, 1);
        ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(Event_EditEnvelopes(e), 0, e->nLength, -1.0f, 3.0f, 1.0f, ENVKIND_VELOCITY, 1, &p));
    }
    double speed = 0;
    Event_MapToSourceFrame(project, e, s / 2, &speed, nullptr, nullptr, nullptr, &source);
    EXPECT_DOUBLE_EQ(2.0, speed);
    // The 30 units are added before the velocity applies, so they are doubled with the rest: 2 *
    // (5000000 + 30) = 10000060.
    EXPECT_EQ(2 * (s / 2 + 30), source);
    EXPECT_EQ(-1, Event_MapToSourceFrame(project, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr));
}

}  // namespace

namespace {

using UsedRangeTest = SegmentTest;

// Runs on the fixture of the segment tests under a suite name of its own, so it has the same audio
// track and the same restoring of globals.
TEST_F(UsedRangeTest, AudioRangesWidenByTheMarginAndMerge)
{
    constexpr int64_t s = 10000000;
    fixtures::TempDir dir;
    tMEDIA* media = OpenWav(project, dir);
    ASSERT_NE(nullptr, media);
    tEVENT* e = AddEventWithTake(track, media, 0, 3 * s, 2 * s);
    e->dwFlags &= ~EVF_LOOP;
    int64_t start = 0, length = 0;
    int32_t whole = 0;
    // The event uses 2 s to 5 s of the file. Half a second of margin on each side makes that 1.5 s
    // to 5.5 s, a length of 4 s, which still lies inside the ten seconds.
    ASSERT_EQ(NK_S_OK, Event_ComputeUsedMediaRange(e, &start, &length, &whole, s / 2, 1));
    EXPECT_EQ(15 * s / 10, start);
    EXPECT_EQ(4 * s, length);
    EXPECT_EQ(0, whole);
    e->dwFlags |= EVF_LOOP;
    // From 8 s, three more seconds run to 11 s, past the end at 10 s, and the loop goes on from
    // the start. The result is the whole media from 0, not two pieces.
    e->pActiveTake->nOffset = 8 * s;
    ASSERT_EQ(NK_S_OK, Event_ComputeUsedMediaRange(e, &start, &length, &whole, 0, 1));
    EXPECT_EQ(0, start);
    EXPECT_EQ(10 * s, length);
    EXPECT_EQ(1, whole) << "a loop past the media's end uses all of it";

    e->dwFlags &= ~EVF_LOOP;
    e->pActiveTake->nOffset = 0;
    tEVENT* f = AddEventWithTake(track, media, 5 * s, 2 * s, 3 * s);
    f->dwFlags &= ~EVF_LOOP;
    // The first event uses 0 to 3 s and the second 3 s to 5 s, from the same stream, so the list
    // on the stream ends up with one range. It cannot begin before 0, so the margin shows only at
    // the end: 5 * 44100 + 1 = 220501 samples.
    ASSERT_EQ(NK_S_OK, Event_AddUsedMediaRange(e, 0));
    ASSERT_EQ(NK_S_OK, Event_AddUsedMediaRange(f, 0));
    tMEDIASTREAM* stream = Media_FindStream(media, MEDIASTREAM_AUDIO);
    ASSERT_NE(nullptr, stream->pUsedRanges);
    ASSERT_EQ(1, stream->pUsedRanges->nCount) << "adjacent ranges merge";
    const auto* r = static_cast<const tSTREAMRANGE*>(stream->pUsedRanges->pItems);
    EXPECT_EQ(0, r->tStart);
    EXPECT_EQ(Time_FromSampleCount(44100 * 5 + 1, 44100), r->tLength) << "one sample of margin at least";
    // An event without a take uses no media. That is reported as a success code other than
    // NK_S_OK, so a caller that tests only for failure passes over it.
    tEVENT* bare = AddEvent(track, 0, s);
    EXPECT_EQ(NK_S_FALSE, Event_AddUsedMediaRange(bare, 0)) << "no take";
}

}  // namespace
