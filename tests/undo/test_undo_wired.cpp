// Model operations that record their own undo step (parameter changes, routing, effect chains,
// envelope edits, the post-edit ripple): each is one step, undone and redone exactly.
#include "undo_harness.h"

#include "model/bus_routing.h"
#include "model/envelope.h"
#include "model/envelope_kinds.h"
#include "model/envelope_set.h"
#include "model/markers.h"
#include "model/param_set.h"
#include "model/project_lock.h"
#include "model/ripple.h"
#include "model/track_fx.h"
#include "nkplugin.h"

using namespace undotest;

namespace {

// The cases choose their targets by time. NewProject puts the first track's events at 0, 2, 4 and
// 6 s, each 1 s long, so event 1 covers 2 s to 3 s.
const int64_t kSecond = 10000000;

tEVENT* EventOf(tPROJECT* p, int32_t track, int32_t index)
{
    return Track_GetEvent(TrackOf(p, track), index);
}

// The routing is written from the project itself, so the project is passed both as the object and
// as its context.
std::vector<uint8_t> RoutingBytes(tPROJECT* p)
{
    return ObjectBytes(p, OBJKIND_AUDIOPROPS, p);
}

// The pending ripple is a struct inside the project, written from its address. Cases that leave a
// ripple or use one up compare it this way.
std::vector<uint8_t> RippleBytes(tPROJECT* p)
{
    return ObjectBytes(&p->ripple, OBJKIND_RIPPLESTATE, p);
}

class UndoWiredTest : public UndoTest {
protected:
    void TearDown() override
    {
        // Comes before the base teardown, so parked envelopes are freed while the rest of the
        // fixture still stands.
        Envelope_FreeParked();
        UndoTest::TearDown();
    }

    // Adds to NewProject what the cases act on: strips to delete, an effect to remove, an envelope
    // to edit, and a marker with a pending ripple to apply. The strip calls here end in 0, where
    // the cases that must record a step pass 1.
    tPROJECT* Project()
    {
        tPROJECT* p = NewProject();
        // Tops up to two buses whatever number a new project starts with, because cases below
        // delete and route strip index 1.
        while (BusModel_GetBusCount(p) < 2)
            EXPECT_EQ(NK_S_OK, BusModel_AddStrip(p, STRIPKIND_BUS, 0, 0, 0));
        EXPECT_EQ(NK_S_OK, BusModel_AddStrip(p, STRIPKIND_FX, 0, 0, 0));
        tTRACK* t = TrackOf(p, 0);
        // Track 0 now refers to a bus and to the effect strip, so deleting either one touches a
        // track's routing too, and undo has to bring back the output and the send levels along
        // with the strip.
        t->block.audio.nOutputBus = 2;
        t->block.audio.aBusSends[1].fLevel = 0.5f;
        t->block.audio.aFxSends[0].fLevel = 0.25f;
        EXPECT_EQ(NK_S_OK, TrackFx_AddByClsid(t, CLSID_NkGainPlugIn));
        // The envelope drag case looks this envelope up by kind and stops if it is not there.
        EXPECT_EQ(NK_S_OK, TrackEnvelope_CreateKind(p, &t->envelopes, TRACKTYPE_AUDIO, ENVKIND_VOLUME, nullptr));
        void* block = nullptr;
        // The 8 bytes past the struct are room for the name: "End" with its terminator is four
        // 2-byte wchar_t on Windows. The memset clears the same size, tail included.
        EXPECT_EQ(0, NkList_AllocItem(p->pMarkers, static_cast<int32_t>(sizeof(_nkmarker) + 8), &block));
        auto* m = static_cast<_nkmarker*>(block);
        memset(m, 0, sizeof(_nkmarker) + 8);
        // Lies after the ripple's 1 s position, so applying the ripple has a marker to deal with.
        m->nPosition = 7 * kSecond;
        wcscpy(m->szName, L"End");
        NkList_InsertList(p->pMarkers, -1, nullptr, -1);
        // A pending ripple from an earlier edit: two seconds taken out at 1 s.
        Commit(p, EDITKIND_DELETEEVENT, [](tPROJECT* p) {
            ASSERT_EQ(NK_S_OK, Ripple_Record(p, nullptr, kSecond, kSecond, -2 * kSecond, 0, 0, 1));
        });
        // The commit above marked the project dirty; each case starts from an unmodified one.
        Project_SetModified(p, 0);
        return p;
    }
};

} // namespace

TEST_F(UndoWiredTest, OperationsRecordOneStepEachAndComeBackExactly)
{
    // Ripple cases can change routing as well as the pending ripple, so both are joined into one
    // byte run that ExpectUndoRedo appends to the saved image.
    auto both = [](tPROJECT* p) {
        std::vector<uint8_t> b = RoutingBytes(p);
        std::vector<uint8_t> r = RippleBytes(p);
        b.insert(b.end(), r.begin(), r.end());
        return b;
    };
    // Each row gives a label, the edit kind the top record must carry, the edit, any extra state
    // to compare, and whether the edit opens its own transaction. Rows without the final true are
    // wrapped by Commit.
    const UndoCase cases[] = {
        {"a fader move", EDITKIND_TRACKVOLUME,
         [](tPROJECT* p) {
             CParamSet* s = TrackOf(p, 1)->pParamSet;
             // No gesture is open here, so touch, change and release must make up one complete
             // step by themselves.
             ASSERT_EQ(1, s->SetTouchNow(PARAM_VOLUME_STATIC, 0, TOUCH_MOUSE, 1, 0));
             ASSERT_EQ(1, s->SetValue(PARAM_VOLUME_STATIC, 0, 0, 0.25f));
             s->SetTouchNow(PARAM_VOLUME_STATIC, 0, TOUCH_MOUSE, 0, 0);
         },
         nullptr, true},
        {"a gesture over volume and pan", EDITKIND_TRACKVOLUME,
         [](tPROJECT* p) {
             CParamSet* s = TrackOf(p, 1)->pParamSet;
             // Both touches fall inside one gesture, so two parameters must give one record. It is
             // expected under the volume's kind although pan moves too.
             s->BeginGesture();
             s->SetTouchNow(PARAM_VOLUME_STATIC, 0, TOUCH_MOUSE, 1, 0);
             s->SetValue(PARAM_VOLUME_STATIC, 0, 0, 0.4f);
             s->SetTouchNow(PARAM_PAN_STATIC, 0, TOUCH_MOUSE, 1, 0);
             s->SetValue(PARAM_PAN_STATIC, 0, 0, 0.75f);
             s->SetTouchNow(PARAM_VOLUME_STATIC, 0, TOUCH_MOUSE, 0, 0);
             s->SetTouchNow(PARAM_PAN_STATIC, 0, TOUCH_MOUSE, 0, 0);
             s->EndGesture(0);
         },
         nullptr, true},
        {"automation written in write state", EDITKIND_TRACKVOLUME,
         [](tPROJECT* p) {
             CParamSet* s = TrackOf(p, 1)->pParamSet;
             s->SetAutomationState(AUTOSTATE_WRITE);
             s->BeginGesture();
             // Touches PARAM_VOLUME, not the PARAM_VOLUME_STATIC of the cases above, and writes
             // before the release so that the automation belongs to the gesture's step.
             s->SetTouchNow(PARAM_VOLUME, 0, TOUCH_MOUSE, 1, 0);
             ParamSet_WriteAutomationNow(s, PARAM_VOLUME, 0, 0, 0.8f, 0);
             s->SetTouchNow(PARAM_VOLUME, 0, TOUCH_MOUSE, 0, 0);
             s->EndGesture(0);
         },
         nullptr, true},
        {"insert a bus", EDITKIND_INSERTBUS,
         [](tPROJECT* p) { ASSERT_EQ(NK_S_OK, BusModel_AddStrip(p, STRIPKIND_BUS, 0, 0, 1)); }, RoutingBytes, true},
        {"add an assignable effect", EDITKIND_ADDASSIGNABLEFX,
         [](tPROJECT* p) { ASSERT_EQ(NK_S_OK, BusModel_AddStrip(p, STRIPKIND_FX, 0, 0, 1)); }, RoutingBytes, true},
        {"delete the bus a track plays into", EDITKIND_DELETEBUSES,
         [](tPROJECT* p) { ASSERT_EQ(NK_S_OK, BusModel_DeleteStrip(p, 1, STRIPKIND_BUS, 1)); }, RoutingBytes, true},
        {"remove the assignable effect a track sends to", EDITKIND_REMOVEASSIGNABLEFX,
         [](tPROJECT* p) { ASSERT_EQ(NK_S_OK, BusModel_DeleteStrip(p, 0, STRIPKIND_FX, 1)); }, RoutingBytes, true},
        {"route a bus", EDITKIND_MIXERROUTING,
         [](tPROJECT* p) {
             ASSERT_EQ(NK_S_OK, BusModel_SetStripOutput(p, 1, BUSROUTE_MASTER | 2, STRIPKIND_BUS, 3, 1));
         },
         RoutingBytes, true},
        {"add an effect to a track", EDITKIND_TRACKFXCHAIN,
         [](tPROJECT* p) { ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(p, TrackOf(p, 1), CLSID_NkGainPlugIn, 1, 1)); },
         nullptr, true},
        {"remove a track's effect", EDITKIND_TRACKFXCHAIN,
         [](tPROJECT* p) { ASSERT_EQ(NK_S_OK, TrackFx_Remove(p, TrackOf(p, 0), 0, 1)); }, nullptr, true},
        {"drag a track envelope's point", EDITKIND_EDITTRACKENVELOPE,
         [](tPROJECT* p) {
             tTRACK* t = TrackOf(p, 0);
             ASSERT_EQ(NK_S_OK, EnvelopeSet_BeginUndo(&t->envelopes, EDITKIND_EDITTRACKENVELOPE));
             // Recorded before the point goes in: undo needs the envelope as it was.
             EnvelopeSet_RecordUndo(&t->envelopes);
             tENVELOPE* v = EnvelopeSet_Find(&t->envelopes, ENVKIND_VOLUME);
             ASSERT_NE(nullptr, v);
             {
                 // The lock covers just the change; the block ends it before EndUndo closes the
                 // step.
                 CProjectLock lock(p, 1);
                 Envelope_InsertPoint(&t->envelopes, v, 3 * kSecond, 0.3f, 0);
             }
             ASSERT_EQ(NK_S_OK, EnvelopeSet_EndUndo(&t->envelopes, 0));
         },
         nullptr, true},
        {"edit an event's envelope", EDITKIND_EDITEVENTENVELOPE,
         [](tPROJECT* p) {
             tEVENT* e = EventOf(p, 0, 1);
             ASSERT_EQ(NK_S_OK, EnvelopeSet_BeginUndo(Event_EditEnvelopes(e), EDITKIND_EDITEVENTENVELOPE));
             EnvelopeSet_RecordUndo(Event_EditEnvelopes(e));
             // Zeroing leaves the first point at time 0, so the envelope runs from 1.0 at the
             // event's start to 0.5 half a second in.
             tNKENVELOPE_PT points[2] = {};
             points[0].fValue = 1.0f;
             points[1].nTime = kSecond / 2;
             points[1].fValue = 0.5f;
             {
                 CProjectLock lock(p, 1);
                 ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(Event_EditEnvelopes(e), 0, e->nLength, 0.0f, 4.0f, 1.0f,
                                                               ENVKIND_EVENTVOLUME, 2, points));
             }
             ASSERT_EQ(NK_S_OK, EnvelopeSet_EndUndo(Event_EditEnvelopes(e), 0));
         },
         nullptr, true},
        {"a delete that leaves a ripple pending", EDITKIND_DELETEEVENT,
         [](tPROJECT* p) {
             tEVENT* e = EventOf(p, 0, 1);
             EditTx_SaveEvent(p, e, UNDOSAVE_EVENT, 0);
             // The event's times are read here, so this must precede the delete. For event 1 it
             // records 2 s to 3 s with a shift of -1 s.
             ASSERT_EQ(NK_S_OK, Ripple_Record(p, TrackOf(p, 0), e->nStart, e->nStart + e->nLength, -e->nLength, 0, 0, 0));
             ASSERT_EQ(NK_S_OK, Track_DeleteEvent(p, e, 1));
         },
         both},
        {"apply the ripple to every track and marker", EDITKIND_POSTEDITRIPPLE,
         [](tPROJECT* p) {
             // Works on the ripple that Project() left pending. The clear flag means undo must
             // restore the pending ripple as well as the moved items, hence the extra state.
             ASSERT_EQ(NK_S_OK, Ripple_Apply(p, -1, RIPPLEF_APPLY_ONEEDIT | RIPPLEF_APPLY_CLEAR | 2, -1));
         },
         both, true},
        {"shuffle an event onto its neighbour", EDITKIND_POSTEDITRIPPLE,
         [](tPROJECT* p) {
             // The target, 6.5 s, is the middle of the fourth event, which spans 6 s to 7 s.
             // NK_S_FALSE does not mean that nothing happened: the harness still demands one
             // record and a changed image.
             ASSERT_EQ(NK_S_FALSE, Event_ShuffleToTime(p, EventOf(p, 0, 0), 6 * kSecond + kSecond / 2, 1));
         },
         both, true},
    };
    for (const UndoCase& c : cases) {
        // A new project for each case, because ExpectUndoRedo finishes with the edit redone and
        // would shift the indexes the next case relies on.
        tPROJECT* p = Project();
        ASSERT_NE(nullptr, p);
        ExpectUndoRedo(p, c);
        Project_Destroy(p);
    }
}

TEST_F(UndoWiredTest, AGestureOverSeveralTracksIsOneStepAndCancelRestores)
{
    tPROJECT* p = Project();
    tUNDOBUFFER* u = Project_GetUndoManager(p);
    // Project() has already committed a ripple, so steps are counted from this number and not from
    // zero.
    const uint32_t steps = UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(u));
    const std::vector<uint8_t> before = SavedImage(p, m_save);
    // Good only until the undo below, which reads tracks back as new records; that is why the set
    // is fetched again before the second gesture.
    CParamSet* a = TrackOf(p, 0)->pParamSet;
    CParamSet* b = TrackOf(p, 1)->pParamSet;
    // Opened on the first track's set alone, yet the second track's change must join the same
    // step.
    a->BeginGesture();
    a->SetTouchNow(PARAM_VOLUME_STATIC, 0, TOUCH_MOUSE, 1, 0);
    a->SetValue(PARAM_VOLUME_STATIC, 0, 0, 0.1f);
    b->SetTouchNow(PARAM_VOLUME_STATIC, 0, TOUCH_MOUSE, 1, 0);
    b->SetValue(PARAM_VOLUME_STATIC, 0, 0, 0.2f);
    a->EndGesture(0);
    EXPECT_EQ(steps + 1, UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(u))) << "one step for the ganged move";
    ASSERT_EQ(NK_S_OK, Undo(p));
    EXPECT_EQ(before, SavedImage(p, m_save));

    // A gesture ended with cancel puts back what it changed and leaves no step.
    a = TrackOf(p, 0)->pParamSet;
    a->BeginGesture();
    a->SetTouchNow(PARAM_PAN_STATIC, 0, TOUCH_MOUSE, 1, 0);
    a->SetValue(PARAM_PAN_STATIC, 0, 0, 0.9f);
    a->EndGesture(1);
    // The undo took the first gesture's record off the stack, so an unchanged count here shows
    // that the cancelled gesture added none.
    EXPECT_EQ(steps, UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(u)));
    EXPECT_EQ(before, SavedImage(p, m_save));
    Project_Destroy(p);
}
