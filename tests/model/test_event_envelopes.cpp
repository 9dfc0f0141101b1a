// Event edits keep the event's envelope set in step: its offset is the event's start and its span
// the event's length, and its points travel with trims and splits.
#include "model_fixture.h"

#include "model/envelope.h"
#include "model/envelope_set.h"

#include <vector>

namespace {

class EventEnvelopeTest : public ModelTest {
protected:
    // Builds a volume envelope whose point times count from the event's start and returns the one
    // stored in the event's set, so a test can watch it through later edits. It uses EXPECT
    // because gtest's ASSERT macros cannot leave a function that returns a value.
    tENVELOPE* Volume(tEVENT* e, std::initializer_list<std::pair<int64_t, float>> points)
    {
        std::vector<tNKENVELOPE_PT> p;
        for (auto& [t, v] : points) {
            tNKENVELOPE_PT x = {};
            x.nTime = t;
            x.fValue = v;
            x.nCurve = 1;
            p.push_back(x);
        }
        // The set is changed under the project's write lock, which is held until the function
        // returns.
        CProjectLock lock(project, 1);
        EXPECT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(Event_EditEnvelopes(e), e->nStart, e->nLength, 0, 2, 1, ENVKIND_EVENTVOLUME,
                                                      static_cast<int32_t>(p.size()), p.data()));
        return EnvelopeSet_Find(Event_Envelopes(e), ENVKIND_EVENTVOLUME);
    }
    static std::vector<int64_t> Times(const tENVELOPE* e)
    {
        std::vector<int64_t> t;
        for (int32_t i = 0; i < Envelope_GetCount(e); ++i)
            t.push_back(Envelope_Points(e)[i].nTime);
        return t;
    }
};

TEST_F(EventEnvelopeTest, MovingToAnotherTrackOrShiftingCarriesTheOffset)
{
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    tTRACK* b = AddTrack(TRACKTYPE_AUDIO);
    tEVENT* e = AddEvent(a, 100, 1000);
    Volume(e, {{0, 1.0f}, {500, 0.5f}});
    ASSERT_EQ(NK_S_OK, Event_MoveToTrack(project, b, e, 700, 0));
    EXPECT_EQ(700, Event_EditEnvelopes(e)->nTimeOffset);
    // Shifting everything from index 0 by 300 takes the event from 700 to 1000, and its set's
    // offset has to follow.
    ASSERT_EQ(NK_S_OK, Track_ShiftEvents(project, b, 0, 300));
    EXPECT_EQ(1000, e->nStart);
    EXPECT_EQ(1000, Event_EditEnvelopes(e)->nTimeOffset);
    EXPECT_EQ(e, Event_EditEnvelopes(e)->pOwner);
    EXPECT_EQ(NK_E_FAIL, Event_MoveToTrack(project, AddTrack(TRACKTYPE_VIDEO), e, 0, 0));
}

TEST_F(EventEnvelopeTest, TrimsAndSplitsMoveAndCutThePoints)
{
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    tEVENT* e = AddEvent(a, 0, 1000);
    tENVELOPE* env = Volume(e, {{0, 0.0f}, {400, 0.4f}, {800, 0.8f}});
    // Local times drop by 200: 400 and 800 become 200 and 600, and the point at 0 gives way to one
    // at the new start, worth 0.4 * 200 / 400 = 0.2.
    ASSERT_EQ(NK_S_OK, Event_TrimStart(project, e, 200));
    EXPECT_EQ((std::vector<int64_t>{0, 200, 600}), Times(env));
    EXPECT_FLOAT_EQ(0.2f, Envelope_Points(env)[0].fValue) << "the curve's value at the new start";
    EXPECT_EQ(200, Event_EditEnvelopes(e)->nTimeOffset);
    EXPECT_EQ(800, Event_EditEnvelopes(e)->nSpan);

    tEVENT* right = nullptr;
    // The event now starts at 200, so the split at 500 lies 300 into it. The curve there is a
    // quarter of the way from 0.4 to 0.8, so the right part starts at 0.5.
    ASSERT_EQ(NK_S_OK, Event_Split(project, e, 500, 0, 0, &right, nullptr, 0, 0));
    ASSERT_NE(nullptr, right);
    EXPECT_EQ((std::vector<int64_t>{0, 200, 300}), Times(env)) << "the left part is cut at the split";
    tENVELOPE* renv = EnvelopeSet_Find(Event_Envelopes(right), ENVKIND_EVENTVOLUME);
    ASSERT_NE(nullptr, renv);
    EXPECT_EQ((std::vector<int64_t>{0, 300}), Times(renv));
    EXPECT_FLOAT_EQ(0.5f, Envelope_Points(renv)[0].fValue);
    EXPECT_EQ(500, Event_EditEnvelopes(right)->nTimeOffset);
    EXPECT_EQ(500, Event_EditEnvelopes(right)->nSpan);
    EXPECT_EQ(right, Event_EditEnvelopes(right)->pOwner);
}

}  // namespace
