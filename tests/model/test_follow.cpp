/*
 * Checks how envelope points travel with the events they lie under, from a plain shift to a drag
 * with a snapshot and a move to another track. The fixture supplies one audio track, holds the
 * project lock for the length of each test and puts the preferences back afterwards. Most tests
 * mark events, lay down volume points and build the track's segments; spans are then collected or
 * a move applied, and the point times that remain are compared. Segments are built after the
 * events are in place and before spans are asked for.
 */
#include "model_fixture.h"

#include "include/prefs.h"
#include "model/envelope.h"
#include "model/envelope_follow.h"
#include "model/envelope_set.h"
#include "model/segments.h"

#include <vector>

namespace {

// Marked() sets this bit on its events; spans collected with SPANFILTER_MARKED leave out an event
// without it, such as the one at 13 s in SpansByFollowType.
constexpr uint32_t kEditMark = 0x800000;

struct P {
    int64_t t;
    float v;
};

class FollowTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        g_Prefs.audioQuickFade = 0;
        track = AddTrack(TRACKTYPE_AUDIO);
        // Follow edits run inside the editor's exclusive hold on the project, as a drag holds it.
        Project_Lock(project, 1);
    }
    void TearDown() override
    {
        Project_Unlock(project, 1);
        g_Prefs = g_DefaultPrefs;
        ModelTest::TearDown();
    }
    tENVELOPE* Volume(tTRACK* t, std::initializer_list<P> points)
    {
        std::vector<tNKENVELOPE_PT> p;
        for (const P& q : points) {
            tNKENVELOPE_PT x = {};
            x.nTime = q.t;
            x.fValue = q.v;
            x.nCurve = 1;
            p.push_back(x);
        }
        // Clears kind 0 first so that a test can lay down points twice. The envelope is then a new
        // one, so a caller has to take the returned pointer again.
        EnvelopeSet_RemoveKind(&t->envelopes, nullptr, 0);
        EXPECT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(&t->envelopes, 0, ENVSET_SPAN_TRACK, 0.0f, 2.0f, 1.0f, 0,
                                                      static_cast<int32_t>(p.size()), p.data()));
        return EnvelopeSet_Find(&t->envelopes, 0);
    }
    tEVENT* Marked(tTRACK* t, int64_t start, int64_t length)
    {
        tEVENT* e = AddEvent(t, start, length);
        Event_EditFades(e)->nFadeIn = Event_EditFades(e)->nFadeOut = 0;
        e->dwFlags |= kEditMark;
        return e;
    }
    static std::vector<int64_t> Times(const tENVELOPE* e)
    {
        std::vector<int64_t> t;
        for (int32_t i = 0; i < Envelope_GetCount(e); ++i)
            t.push_back(Envelope_Points(e)[i].nTime);
        return t;
    }
    std::vector<tENVSPAN> Spans(int32_t type, int32_t filter = SPANFILTER_MARKED)
    {
        tNKLIST* list = nullptr;
        EXPECT_EQ(NK_S_OK, Track_CollectEventSpans(&list, track, type, filter));
        // The spans are copied out before the list is destroyed, so the result does not depend on
        // it. The caller of Track_CollectEventSpans owns that list.
        std::vector<tENVSPAN> out(static_cast<tENVSPAN*>(list->pItems), static_cast<tENVSPAN*>(list->pItems) + list->nCount);
        NkList_Destroy(list);
        return out;
    }
    tTRACK* track = nullptr;
};

TEST_F(FollowTest, NoSpansMoveEverythingButPointZero)
{
    tENVELOPE* e = Volume(track, {{0, 0.5f}, {100, 1.0f}, {200, 0.0f}});
    // An offset of 0 answers NK_S_FALSE, which is not a failure, and leaves the points alone.
    EXPECT_EQ(NK_S_FALSE, EnvelopeSet_FollowSpans(&track->envelopes, 0, nullptr, -1));
    EXPECT_EQ((std::vector<int64_t>{0, 100, 200}), Times(e));
    ASSERT_EQ(NK_S_OK, EnvelopeSet_FollowSpans(&track->envelopes, 50, nullptr, -1));
    EXPECT_EQ((std::vector<int64_t>{0, 150, 250}), Times(e));
    EXPECT_EQ(ENVPTF_MOVED, Envelope_Points(e)[1].dwFlags);
    // 150 - 200 is -50, so that point is dropped; 250 - 200 leaves 50. Point zero never takes
    // part, which keeps a value at the start.
    ASSERT_EQ(NK_S_OK, EnvelopeSet_FollowSpans(&track->envelopes, -200, nullptr, -1));
    EXPECT_EQ((std::vector<int64_t>{0, 50}), Times(e)) << "points pushed to or before 0 go";
}

TEST_F(FollowTest, DraggingMovesThePointsAndDraggingBackRestoresThem)
{
    g_Prefs.envelopeFollowType = 0;
    Marked(track, 1000, 1000);
    tENVELOPE* e = Volume(track, {{0, 0.5f}, {1500, 1.0f}, {2500, 0.2f}, {3500, 0.7f}});
    ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 0));
    ASSERT_EQ(NK_S_OK, Track_SaveEnvelopeSnapshot(track));
    // The event covers 1000 to 2000, so only the point at 1500 moves, to 2500. Another point
    // already sits there; the value 1.0 checked below shows that the moved one survived.
    ASSERT_EQ(NK_S_OK, Track_MoveEnvelopesWithEvents(track, 1000));
    EXPECT_EQ((std::vector<int64_t>{0, 2500, 3500}), Times(e)) << "the unmoved point where the span lands goes";
    EXPECT_FLOAT_EQ(1.0f, Envelope_Points(e)[1].fValue);
    ASSERT_NE(nullptr, e->pMoveMarks);
    EXPECT_EQ(1, e->pMoveMarks[1]);
    EXPECT_EQ(0, e->pMoveMarks[2]);
    EXPECT_TRUE(EnvelopeSet_IsPointSelected(1, &track->envelopes, e));
    // Offsets count from the snapshot, not from the previous call. Offset 0 therefore also brings
    // back the point at 2500 that the first move dropped, and -400 below gives 1500 - 400 = 1100.
    Track_MoveEnvelopesWithEvents(track, 0);
    EXPECT_EQ((std::vector<int64_t>{0, 1500, 2500, 3500}), Times(e)) << "back where it started";
    Track_MoveEnvelopesWithEvents(track, -400);
    EXPECT_EQ((std::vector<int64_t>{0, 1100, 2500, 3500}), Times(e));
    Track_DropEnvelopeSnapshot(track, 1);
    EXPECT_EQ((std::vector<int64_t>{0, 1500, 2500, 3500}), Times(e)) << "a cancelled drag restores";
    EXPECT_EQ(nullptr, e->pMoveMarks);
    EXPECT_EQ(nullptr, track->pEnvSnapshot);
}

TEST_F(FollowTest, PointsOfOneTimeClearNoLandingRange)
{
    g_Prefs.envelopeFollowType = 1;
    Marked(track, 1000, 1000);
    tENVELOPE* e = Volume(track, {{0, 0.5f}, {1500, 1.0f}, {2400, 0.2f}});
    ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 0));
    tNKLIST* spans = nullptr;
    ASSERT_EQ(NK_S_OK, Track_CollectEventSpans(&spans, track, 1, SPANFILTER_MARKED));
    // Only 1500 moves, to 2400. A single moved point spans no time, so the point already at 2400
    // stays beside it.
    ASSERT_EQ(NK_S_OK, EnvelopeSet_FollowSpans(&track->envelopes, 900, spans, -1));
    EXPECT_EQ((std::vector<int64_t>{0, 2400, 2400}), Times(e)) << "the moved point comes first at an equal time";
    e = Volume(track, {{0, 0.5f}, {1200, 1.0f}, {1700, 0.3f}, {2400, 0.2f}, {3000, 0.1f}});
    // The spans describe events, not points, so they still serve after the envelope is replaced.
    // 1200 and 1700 land on 2100 and 2600; 2400 lies between them and goes, 3000 lies outside and
    // stays.
    ASSERT_EQ(NK_S_OK, EnvelopeSet_FollowSpans(&track->envelopes, 900, spans, -1));
    EXPECT_EQ((std::vector<int64_t>{0, 2100, 2600, 3000}), Times(e)) << "2400 lay between the moved points";
    NkList_Destroy(spans);
}

TEST_F(FollowTest, SpansByFollowType)
{
    g_Prefs.envelopeFollowSnapMin = 600000;
    constexpr int64_t s = 10000000;
    Marked(track, 10 * s, s);           // a gap of 10 s before it
    Marked(track, 11 * s + s / 10, s);  // 0.1 s after the first
    AddEvent(track, 13 * s, s);         // an event that does not move
    ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 0));
    EXPECT_EQ(2u, Spans(0).size()) << "type 0 closes at the gap";
    std::vector<tENVSPAN> one = Spans(1);
    // Type 1 bridges the 0.1 s gap that splits type 0, giving one span from 10 s to 12.1 s.
    ASSERT_EQ(1u, one.size());
    EXPECT_EQ(10 * s, one[0].nStart);
    EXPECT_EQ(12 * s + s / 10, one[0].nStart + one[0].nLength);
    std::vector<tENVSPAN> padded = Spans(2);
    ASSERT_EQ(1u, padded.size());
    EXPECT_EQ(10 * s - 600000, padded[0].nStart) << "the margin before an event after a long gap";
    // The end is the nearer of the margin and the middle of the gap to the next event. Here 12.1 s
    // + 0.06 s = 12.16 s comes before the middle at 12.55 s, so the margin decides.
    int64_t mid = 12 * s + s / 10 + (13 * s - (12 * s + s / 10)) / 2;
    EXPECT_EQ(std::min<int64_t>(12 * s + s / 10 + 600000, mid), padded[0].nStart + padded[0].nLength);

    // A short gap: the span opens at its middle.
    tTRACK* other = AddTrack(TRACKTYPE_AUDIO);
    // Spans() reads the member track, so the second track takes its place for a while.
    std::swap(track, other);
    AddEvent(track, 0, s);
    Marked(track, s + s / 10, s);
    ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 0));
    padded = Spans(2);
    ASSERT_EQ(1u, padded.size());
    // The gap runs from 1 s to 1.1 s. Half of it, 500000, is less than the margin of 600000, so
    // the span opens at 1.05 s.
    EXPECT_EQ(s + s / 20, padded[0].nStart);
    std::swap(track, other);
}

TEST_F(FollowTest, MovingToAnotherTrackTakesThePointsAlong)
{
    g_Prefs.envelopeFollowType = 1;
    tTRACK* target = AddTrack(TRACKTYPE_AUDIO);
    tEVENT* moved = Marked(track, 1000, 1000);
    tENVELOPE* e = Volume(track, {{0, 0.5f}, {500, 0.7f}, {1200, 1.0f}, {1800, 0.2f}, {2500, 0.9f}});
    ASSERT_EQ(NK_S_OK, Track_BuildSegments(track, 0));
    tTRACKMOVEMAP* map = nullptr;
    ASSERT_EQ(NK_S_OK, TrackMoveMap_Create(project, &map));
    ASSERT_NE(nullptr, map);
    // The entry sends the marked event one track on and 3000 later, so 1200 and 1800 should arrive
    // at 4200 and 4800.
    ASSERT_EQ(NK_S_OK, TrackMoveMap_SetEntry(project, map, track, 0, 1, 3000));
    EXPECT_EQ(1, map->nDirection);
    ASSERT_EQ(NK_S_OK, TrackMoveMap_Apply(project, map, 0));
    EXPECT_EQ((std::vector<int64_t>{0, 500, 2500}), Times(e)) << "the source keeps what stays";
    tENVELOPE* t = EnvelopeSet_Find(&target->envelopes, 0);
    ASSERT_NE(nullptr, t) << "the target gets the kind";
    EXPECT_FLOAT_EQ(1.0f, t->fDefault);
    // The target had no envelope of this kind; the new one also has a point at 0, so the moved
    // points start at index 1.
    EXPECT_EQ((std::vector<int64_t>{0, 4200, 4800}), Times(t));
    EXPECT_EQ(ENVPTF_MOVED, Envelope_Points(t)[1].dwFlags);
    EXPECT_EQ(ENVSET_SPAN_OPEN, target->envelopes.nSpan);
    (void)moved;
    EXPECT_EQ(NK_S_FALSE, TrackMoveMap_Apply(project, nullptr, 0));
}

}  // namespace
