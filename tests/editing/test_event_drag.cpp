// Event drags on a small project: what each drag type changes, its limits, group mates, the other
// takes, one undo step per gesture, and a cancel that leaves the project byte for byte as it was.
#include "../undo/undo_harness.h"

#include <gtest/gtest.h>

#include "editing/event_drag.h"
#include "include/event.h"
#include "include/prefs.h"
#include "include/take.h"
#include "model/event.h"
#include "model/event_groups.h"
#include "model/project.h"
#include "model/take.h"
#include "model/track.h"
#include "persist/undo_ids.h"

namespace {

using undotest::UndoCase;

const int64_t kSecond = 10000000;

class EventDragTest : public undotest::UndoTest {
protected:
    void SetUp() override
    {
        UndoTest::SetUp();
        g_Prefs = g_DefaultPrefs;
        fixtures::WavSpec longer;
        longer.channels = 1;
        longer.rate = 8000;
        longer.frames = 8000 * 10;   // ten seconds
        m_long = dir.Path(L"long.wav");
        fixtures::WriteWav(m_long, longer);
        project_ = persisttest::NewEmptyProject();
        ASSERT_NE(nullptr, project_);
        media_ = OpenMedia(project_, m_long);
        other_ = OpenMedia(project_, m_wavA);   // one second
        ASSERT_NE(nullptr, media_);
        track_ = AddTrack(project_, TRACKTYPE_AUDIO, L"Dialogue");
        second_ = AddTrack(project_, TRACKTYPE_AUDIO, L"Music");
        // Three events a gap apart, each playing two seconds of the ten-second file from 3 s on.
        for (int i = 0; i < 3; ++i) {
            events_[i] = AddEvent(project_, track_, (1 + 4 * i) * kSecond, 2 * kSecond, nullptr);
            AddTake(project_, events_[i], media_, 3 * kSecond, 2 * kSecond, L"Main", 1);
            Event_SetFlagBits(events_[i], EVF_LOOP, 0);
        }
        mate_ = AddEvent(project_, second_, 5 * kSecond, 2 * kSecond, L"Mate");
        AddTake(project_, mate_, media_, 3 * kSecond, 2 * kSecond, L"Main", 1);
        Event_SetFlagBits(mate_, EVF_LOOP, 0);
        Project_SetModified(project_, 0);
    }

    void TearDown() override
    {
        Project_Destroy(project_);
        UndoTest::TearDown();
    }

    tEVENTDRAG DragOf(tEVENT* e, int64_t anchor)
    {
        tEVENTDRAG d = {};
        d.event = e;
        d.eventIndex = -1;
        d.anchorTime = anchor;
        d.flags = EVDRAGF_PREVIEW | EVDRAGF_CLEARPREVIEW | EVDRAGF_MARKDIRTY;
        d.frameRate = 25.0;
        d.snapTolerance = kSecond / 100;
        return d;
    }

    // Begins, steps through the deltas and ends; the last applied delta.
    int64_t Drag(tEVENT* e, int type, std::initializer_list<int64_t> deltas, bool cancel = false, int followGroup = 1,
                 int noSnap = 0)
    {
        tEVENTDRAG d = DragOf(e, e->nStart);
        EXPECT_TRUE(EventDrag_Begin(project_, &d, type, followGroup));
        int64_t applied = 0;
        for (int64_t delta : deltas)
            applied = EventDrag_Update(project_, &d, type, delta, noSnap);
        EventDrag_End(project_, &d, type, cancel ? 1 : 0);
        return applied;
    }

    void Group(tEVENT* a, tEVENT* b)
    {
        tEVENTGROUP* g = nullptr;
        ASSERT_EQ(NK_S_OK, EventGroup_Create(project_, 0, &g, nullptr));
        ASSERT_EQ(NK_S_OK, EventGroup_AddEvent(project_, g, a));
        ASSERT_EQ(NK_S_OK, EventGroup_AddEvent(project_, g, b));
    }

    int64_t Offset(const tEVENT* e) { return e->pActiveTake ? e->pActiveTake->nOffset : -1; }

    std::wstring m_long;
    tPROJECT* project_ = nullptr;
    tMEDIA* media_ = nullptr;
    tMEDIA* other_ = nullptr;
    tTRACK* track_ = nullptr;
    tTRACK* second_ = nullptr;
    tEVENT* events_[3] = {};
    tEVENT* mate_ = nullptr;
};

// Each drag type on the middle event (5 s to 7 s, media from 3 s): what it leaves.
TEST_F(EventDragTest, EachTypeChangesWhatItNamesAsOneUndoStep)
{
    struct Row {
        const char* label;
        int type;
        int64_t delta;
        int64_t start, length, offset;
        int32_t kind;
    };
    const int64_t s = kSecond;
    const Row rows[] = {
        {"offset drag moves the media inside", EVDRAG_OFFSET, s / 2, 5 * s, 2 * s, 3 * s - s / 2, EDITKIND_EVENTOFFSET},
        {"trim start keeps the media in place", EVDRAG_TRIMSTART, s / 2, 5 * s + s / 2, s + s / 2, 3 * s + s / 2,
         EDITKIND_SIZEEVENT},
        {"trim start outwards", EVDRAG_TRIMSTART, -s, 4 * s, 3 * s, 2 * s, EDITKIND_SIZEEVENT},
        {"trim end", EVDRAG_TRIMEND, s, 5 * s, 3 * s, 3 * s, EDITKIND_SIZEEVENT},
        {"offset trim start: the media follows the edge", EVDRAG_OFFSETTRIMSTART, s / 2, 5 * s + s / 2, s + s / 2,
         3 * s, EDITKIND_SIZEEVENT},
        {"offset trim end: the media follows the edge", EVDRAG_OFFSETTRIMEND, -s / 2, 5 * s, s + s / 2,
         3 * s + s / 2, EDITKIND_SIZEEVENT},
        {"slide shows another part of the media", EVDRAG_SLIDE, s, 6 * s, 2 * s, 4 * s, EDITKIND_SIZEEVENT},
        {"stretch end doubles the length at half the rate", EVDRAG_STRETCHEND, 2 * s, 5 * s, 4 * s, 6 * s, 32},
    };
    for (const Row& r : rows) {
        tEVENT* e = events_[1];
        ExpectUndoRedo(project_, UndoCase{r.label, r.kind, [&](tPROJECT*) { Drag(e, r.type, {r.delta / 3, r.delta}); },
                                          nullptr, true});
        // Redone: the state after the drag.
        SCOPED_TRACE(r.label);
        e = Track_GetEvent(track_, 1);
        ASSERT_NE(nullptr, e);
        EXPECT_EQ(r.start, e->nStart);
        EXPECT_EQ(r.length, e->nLength);
        EXPECT_EQ(r.offset, Offset(e));
        if (r.type == EVDRAG_STRETCHEND) {
            EXPECT_DOUBLE_EQ(0.5, e->dRate);
        }
        EXPECT_EQ(0u, e->dwFlags & (EVF_DRAGGED | EVF_DRAGMATE)) << "the drag marks are gone";
        EXPECT_EQ(0u, track_->dwFlags & TRKF_EDITMARK);
        ASSERT_EQ(NK_S_OK, Undo(project_));
        events_[1] = Track_GetEvent(track_, 1);
    }
}

TEST_F(EventDragTest, RollMovesTheCutBetweenNeighbours)
{
    // Make the first two events adjacent: 1 s..5 s and 5 s..7 s.
    int64_t length = 4 * kSecond;
    Event_SetExtent(events_[0], nullptr, &length, 0, nullptr);
    tEVENT* later = events_[1];
    ExpectUndoRedo(project_, UndoCase{"roll", EDITKIND_SIZEEVENT,
                                      [&](tPROJECT*) { Drag(later, EVDRAG_ROLL, {-kSecond}); }, nullptr, true});
    tEVENT* a = Track_GetEvent(track_, 0);
    tEVENT* b = Track_GetEvent(track_, 1);
    EXPECT_EQ(4 * kSecond, b->nStart);
    EXPECT_EQ(3 * kSecond, b->nLength);
    EXPECT_EQ(2 * kSecond, Offset(b)) << "the media stays in place";
    EXPECT_EQ(1 * kSecond, a->nStart);
    EXPECT_EQ(3 * kSecond, a->nLength) << "the predecessor's end follows";
}

TEST_F(EventDragTest, LimitsClampEveryStep)
{
    tEVENT* e = events_[1];
    // Start trim outwards: the media begins 3 s before the start, the previous event starts 4 s before.
    EXPECT_EQ(-3 * kSecond, Drag(e, EVDRAG_TRIMSTART, {-10 * kSecond}));
    EXPECT_EQ(2 * kSecond, e->nStart);
    EXPECT_EQ(0, Offset(e));
    ASSERT_EQ(NK_S_OK, Undo(project_));
    e = Track_GetEvent(track_, 1);
    // Inwards past the end: one unit stays, ending at the old end.
    Drag(e, EVDRAG_TRIMSTART, {5 * kSecond}, false, 1, 1);
    EXPECT_EQ(1, e->nLength);
    EXPECT_EQ(7 * kSecond, e->nStart + e->nLength);
    ASSERT_EQ(NK_S_OK, Undo(project_));
    e = Track_GetEvent(track_, 1);
    // An end trim has no upper limit: it runs over the next event.
    Drag(e, EVDRAG_TRIMEND, {6 * kSecond}, false, 1, 1);
    EXPECT_EQ(8 * kSecond, e->nLength);
    ASSERT_EQ(NK_S_OK, Undo(project_));
    e = Track_GetEvent(track_, 1);
    // The offset drag keeps the take inside the media: at most 3 s later (offset 0).
    EXPECT_EQ(3 * kSecond, Drag(e, EVDRAG_OFFSET, {9 * kSecond}));
    EXPECT_EQ(0, Offset(e));
    ASSERT_EQ(NK_S_OK, Undo(project_));
    // A looped event passes the start of its media (up to the previous event's start); the take wraps.
    e = Track_GetEvent(track_, 1);
    Event_SetFlagBits(e, EVF_LOOP, 1);
    EXPECT_EQ(-4 * kSecond, Drag(e, EVDRAG_TRIMSTART, {-10 * kSecond}, false, 1, 1));
    EXPECT_EQ(kSecond, e->nStart);
    EXPECT_EQ(9 * kSecond, Offset(e));
}

TEST_F(EventDragTest, LockedAndPositionLockedEventsRefuseWhatMovesThem)
{
    tEVENT* e = events_[1];
    Event_SetFlagBits(e, EVF_POSITIONLOCK, 1);
    for (int type : {EVDRAG_OFFSET, EVDRAG_STRETCHSTART, EVDRAG_STRETCHEND, EVDRAG_OFFSETTRIMSTART,
                     EVDRAG_OFFSETTRIMEND}) {
        tEVENTDRAG d = DragOf(e, e->nStart);
        EXPECT_FALSE(EventDrag_Begin(project_, &d, type, 1)) << type;
    }
    for (int type : {EVDRAG_TRIMSTART, EVDRAG_TRIMEND, EVDRAG_SLIDE, EVDRAG_ROLL}) {
        tEVENTDRAG d = DragOf(e, e->nStart);
        ASSERT_TRUE(EventDrag_Begin(project_, &d, type, 1)) << type;
        EventDrag_End(project_, &d, type, 1);
    }
    Event_SetFlagBits(e, EVF_POSITIONLOCK, 0);
    Event_SetFlagBits(e, EVF_LOCK, 1);
    tEVENTDRAG d = DragOf(e, e->nStart);
    EXPECT_FALSE(EventDrag_Begin(project_, &d, EVDRAG_TRIMEND, 1));
    tUNDOBUFFER* u = Project_GetUndoManager(project_);
    EXPECT_EQ(0u, UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(u))) << "refusals leave no step";
}

TEST_F(EventDragTest, CancelAfterManyStepsLeavesTheProjectAsItWas)
{
    tEVENT* e = events_[1];
    AddTake(project_, e, other_, 0, kSecond / 2, L"Other", 0);
    Group(e, mate_);
    const std::vector<uint8_t> before = undotest::SavedImage(project_, m_save);
    for (int type : {EVDRAG_OFFSET, EVDRAG_TRIMSTART, EVDRAG_TRIMEND, EVDRAG_OFFSETTRIMSTART, EVDRAG_OFFSETTRIMEND,
                     EVDRAG_SLIDE, EVDRAG_ROLL, EVDRAG_STRETCHSTART, EVDRAG_STRETCHEND}) {
        SCOPED_TRACE(type);
        e = Track_GetEvent(track_, 1);
        Drag(e, type, {kSecond / 3, -kSecond / 2, kSecond, kSecond / 7}, true);
        EXPECT_EQ(before, undotest::SavedImage(project_, m_save));
    }
    tUNDOBUFFER* u = Project_GetUndoManager(project_);
    EXPECT_EQ(0u, UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(u)));
}

TEST_F(EventDragTest, GroupMatesFollowAndReturn)
{
    tEVENT* e = events_[1];
    Group(e, mate_);
    // The offset drag moves both takes by the same whole-frame delta.
    tEVENTDRAG d = DragOf(e, e->nStart);
    d.flags |= EVDRAGF_QUANTIZE;
    ASSERT_TRUE(EventDrag_Begin(project_, &d, EVDRAG_OFFSET, 1));
    const int64_t v = EventDrag_Update(project_, &d, EVDRAG_OFFSET, kSecond / 3, 0);
    EventDrag_End(project_, &d, EVDRAG_OFFSET, 0);
    EXPECT_EQ(0, v % (kSecond / 25)) << "whole frames at 25 fps";
    EXPECT_EQ(3 * kSecond - v, Offset(e));
    EXPECT_EQ(3 * kSecond - v, Offset(mate_));
    ASSERT_EQ(NK_S_OK, Undo(project_));
    e = Track_GetEvent(track_, 1);
    tEVENT* mate = Track_GetEvent(second_, 0);
    // A start trim outwards past the mate's start takes it along to the edge; back inside, it returns.
    int64_t mateStart = 4 * kSecond + kSecond / 2;
    Event_SetExtent(mate, &mateStart, nullptr, 0, nullptr);
    d = DragOf(e, e->nStart);
    ASSERT_TRUE(EventDrag_Begin(project_, &d, EVDRAG_TRIMSTART, 1));
    EventDrag_Update(project_, &d, EVDRAG_TRIMSTART, -kSecond, 1);
    EXPECT_EQ(4 * kSecond, mate->nStart);
    EventDrag_Update(project_, &d, EVDRAG_TRIMSTART, -kSecond / 5, 1);
    EXPECT_EQ(mateStart, mate->nStart) << "outside the swept range: back to its snapshot";
    EventDrag_End(project_, &d, EVDRAG_TRIMSTART, 0);
    ASSERT_EQ(NK_S_OK, Undo(project_));
    // Ignoring the group leaves the mate alone.
    e = Track_GetEvent(track_, 1);
    Drag(e, EVDRAG_TRIMSTART, {-kSecond}, false, 0, 1);
    EXPECT_EQ(mateStart, Track_GetEvent(second_, 0)->nStart);
}

// The other takes move their offsets with the start and keep their own lengths, held to the media.
TEST_F(EventDragTest, OtherTakesKeepTheirLength)
{
    tEVENT* e = events_[1];
    AddTake(project_, e, media_, 8 * kSecond + kSecond / 2, kSecond, L"Alt", 0);
    auto alternative = [](tEVENT* x) {
        return Event_GetTake(x, 0) == x->pActiveTake ? Event_GetTake(x, 1) : Event_GetTake(x, 0);
    };
    Drag(e, EVDRAG_TRIMSTART, {kSecond / 2}, false, 1, 1);
    tTAKE* alt = alternative(e);
    ASSERT_NE(nullptr, alt);
    ASSERT_NE(e->pActiveTake, alt);
    EXPECT_EQ(9 * kSecond, alt->nOffset);
    EXPECT_EQ(kSecond, alt->nLength) << "not twice its length";
    ASSERT_EQ(NK_S_OK, Undo(project_));
    e = Track_GetEvent(track_, 1);
    // Near the end of the media the length is held to what is left.
    Drag(e, EVDRAG_TRIMSTART, {kSecond}, false, 1, 1);
    alt = alternative(e);
    EXPECT_EQ(9 * kSecond + kSecond / 2, alt->nOffset);
    EXPECT_EQ(kSecond / 2, alt->nLength);
}

TEST_F(EventDragTest, StretchCatchesRateOneAndKeepsRatesInRange)
{
    tEVENT* e = events_[1];
    // Far out: the rate stops at 0.25.
    Drag(e, EVDRAG_STRETCHEND, {100 * kSecond}, false, 1, 1);
    EXPECT_DOUBLE_EQ(0.25, e->dRate);
    EXPECT_EQ(8 * kSecond, e->nLength);
    // Back to within the tolerance of the rate-1 point: exactly 1.0, even without snapping.
    ASSERT_EQ(NK_S_OK, Undo(project_));
    e = Track_GetEvent(track_, 1);
    Drag(e, EVDRAG_STRETCHEND, {kSecond, kSecond / 200}, false, 1, 1);
    EXPECT_EQ(1.0, e->dRate);
    EXPECT_EQ(2 * kSecond, e->nLength);
    // A start stretch cannot take the event before time 0.
    e = Track_GetEvent(track_, 0);
    Drag(e, EVDRAG_STRETCHSTART, {-50 * kSecond}, false, 1, 1);
    EXPECT_GE(e->nStart, 0);
    EXPECT_GE(e->dRate, 0.25);
}

} // namespace
