// Every edit of what the audio engine reads without the lock (the segment list, events, takes, the
// envelope set, the effect chain, the track's place in the project) holds the audio track first
// and lets go once the edit's exclusive lock ends: the engine's hold hook sees the track as it was
// when the hold begins and as the edit left it when the hold ends, one hold per edit however many
// changes it makes; video tracks are never held.
#include "model_fixture.h"

#include <functional>
#include <string>

#include "include/envelope.h"
#include "model/envelope_set.h"
#include "model/model_hooks.h"
#include "model/segments.h"
#include "model/track_fx.h"
#include "model/track_hold.h"
#include "nkplugin.h"

namespace {

// What an engine pass could read of a track.
struct Seen {
    int32_t segments, events, fx, envelopes, tracks;
    // Compared as an address only. Switching the active take changes none of the counts, so this
    // is what reveals it.
    const void* activeTake;
    // Lets a recut show even when the number of segments stays the same. Each start is reduced
    // modulo 1000000007 before adding, which keeps the sum of large starts within 64 bits.
    int64_t segmentStarts;   // summed
    bool operator==(const Seen&) const = default;
};

// Prints the counts only. When two states differ just in the active take or the segment starts,
// the message reads the same for both.
std::string Describe(const Seen& s)
{
    return "segments " + std::to_string(s.segments) + ", events " + std::to_string(s.events) + ", fx " +
           std::to_string(s.fx) + ", envelopes " + std::to_string(s.envelopes) + ", tracks " +
           std::to_string(s.tracks);
}

struct HoldCall {
    tTRACK* track;
    int hold;
    Seen seen;
    bool locked;
};

// Global because the hook is a plain function pointer and its lambda can capture nothing.
std::vector<HoldCall> g_Calls;

// Needs a track that still exists and still points to its project. A track taken out with
// Track_Remove qualifies until the removed list is freed, so it can be looked at after that edit
// too.
Seen Look(tTRACK* t)
{
    const tEVENT* first = Track_GetEventCount(t) ? Track_GetEvent(t, 0) : nullptr;
    int64_t starts = 0;
    for (int32_t i = 0; i < Track_GetSegmentCount(t); ++i)
        starts += Track_GetSegment(t, i)->nStart % 1000000007;
    return {Track_GetSegmentCount(t), Track_GetEventCount(t), TrackFx_GetCount(t), EnvelopeSet_GetCount(&t->envelopes),
            t->pProject->pTracks->nCount, first ? first->pActiveTake : nullptr, starts};
}

class TrackHoldTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        tMODELHOOKS hooks = {};
        // Takes the snapshot inside the call, so each entry shows the track at the moment of the
        // hold or release, not at the end of the test.
        hooks.pfnTrackHoldRendering = [](tTRACK* t, int hold) {
            g_Calls.push_back({t, hold, Look(t), Project_HoldsLock(t->pProject, 1)});
        };
        Model_SetHooks(&hooks);
        g_Calls.clear();
    }
    void TearDown() override
    {
        // The hook goes first, so tearing the project down records nothing.
        Model_SetHooks(nullptr);
        ModelTest::TearDown();
    }
};

// Each case gets a new project, runs its preparation, and is photographed with Look before and
// after the edit. The hold must have seen the first picture and the release the second, which pins
// both calls to the outer edges of the edit.
TEST_F(TrackHoldTest, EachEditHoldsTheTrackFromBeforeItsFirstChangeUntilItsLockEnds)
{
    using Step = std::function<void(tPROJECT*, tTRACK*, tMEDIA*)>;
    const Step nothing = [](tPROJECT*, tTRACK*, tMEDIA*) {};
    struct Case {
        const char* label;
        Step prepare;   // changes the engine does not read
        Step edit;
    };
    const Case cases[] = {
        {"the segment list cut again",
         [](tPROJECT* p, tTRACK* t, tMEDIA*) {
             // The three standard events end at 5000000, so an event at 9000000 gives the rebuild
             // something new to cut.
             tEVENT* e = nullptr;
             Event_CreateEmpty(&e, p, t, 9000000, 1000000);
         },
         [](tPROJECT*, tTRACK* t, tMEDIA*) { TrackSegments_Build(t, 0); }},
        {"a part of the list cut again",
         [](tPROJECT* p, tTRACK* t, tMEDIA*) {
             tEVENT* e = Track_GetEvent(t, 1);
             // Moves the middle event from 2000000 to 5500000 and shortens it to end at 5700000.
             // Its old start and its new span both fall inside the range the edit then recuts.
             Event_SetStart(p, e, 5500000, nullptr, 0);
             e->nLength = 200000;
         },
         [](tPROJECT*, tTRACK* t, tMEDIA*) { TrackSegments_Update(t, 2000000, 6000000); }},
        {"an event deleted", nothing, [](tPROJECT* p, tTRACK* t, tMEDIA*) { Track_DeleteEventAt(p, t, 0, 0, 1); }},
        {"every event deleted", nothing, [](tPROJECT* p, tTRACK* t, tMEDIA*) { Track_DeleteAllEvents(p, t); }},
        {"another take made active",
         [](tPROJECT* p, tTRACK* t, tMEDIA* m) {
             tEVENT* e = Track_GetEvent(t, 0);
             tTAKE source{};
             source.nLength = e->nLength;
             // The event already has one take, so this one gets index 1. It is not made active
             // here; the edit does that.
             Event_AddTake(p, e, m, &source, 0, 1, 0);
         },
         [](tPROJECT* p, tTRACK* t, tMEDIA*) { Event_SetActiveTake(p, Track_GetEvent(t, 0), 1); }},
        {"the active take deleted", nothing,
         [](tPROJECT* p, tTRACK* t, tMEDIA*) {
             tEVENT* e = Track_GetEvent(t, 0);
             Event_DeleteTake(p, e, e->pActiveTake);
         }},
        {"an envelope added and another removed in one edit", nothing,
         [](tPROJECT* p, tTRACK* t, tMEDIA*) {
             // The outer lock joins three calls into one edit. Two envelopes come and one goes, a
             // net gain of one, and still only one hold and one release are expected.
             CProjectLock lock(p, 1);
             const tNKENVELOPE_PT point = {};
             EnvelopeSet_CreateEnvelope(&t->envelopes, 0, ENVSET_SPAN_TRACK, 0.0f, 4.0f, 1.0f, ENVKIND_VOLUME, 1,
                                        &point);
             EnvelopeSet_CreateEnvelope(&t->envelopes, 0, ENVSET_SPAN_TRACK, -1.0f, 1.0f, 0.0f, ENVKIND_PAN, 1,
                                        &point);
             EnvelopeSet_RemoveKind(&t->envelopes, nullptr, ENVKIND_VOLUME);
         }},
        {"an effect added", nothing, [](tPROJECT*, tTRACK* t, tMEDIA*) { TrackFx_AddByClsid(t, CLSID_NkGainPlugIn); }},
        {"an effect removed",
         [](tPROJECT*, tTRACK* t, tMEDIA*) {
             // Two effects, so that removing the first leaves a chain that is not empty.
             TrackFx_AddByClsid(t, CLSID_NkGainPlugIn);
             TrackFx_AddByClsid(t, CLSID_NkEqPlugIn);
         },
         [](tPROJECT* p, tTRACK* t, tMEDIA*) { TrackFx_Remove(p, t, 0, 0); }},
        {"the chain cleared", [](tPROJECT*, tTRACK* t, tMEDIA*) { TrackFx_AddByClsid(t, CLSID_NkGainPlugIn); },
         [](tPROJECT*, tTRACK* t, tMEDIA*) { TrackFx_Clear(t); }},
        {"the track removed", nothing, [](tPROJECT* p, tTRACK* t, tMEDIA*) { Track_Remove(p, t, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // An edit may remove the track or its events, so no case can reuse the project of the one
        // before. AddTrack works on the fixture's project member, which is why that member itself
        // is replaced.
        Project_Destroy(project);
        project = Project_Create();
        ASSERT_NE(nullptr, project);
        tMEDIA* m = MakeMedia(project, L"C:\\a.wav", MEDIASTREAM_AUDIO, 100000000);
        ASSERT_NE(nullptr, m);
        tTRACK* video = AddTrack(TRACKTYPE_VIDEO);
        tTRACK* t = AddTrack(TRACKTYPE_AUDIO);
        ASSERT_TRUE(video && t);
        for (int i = 0; i < 3; ++i)
            ASSERT_NE(nullptr, AddEventWithTake(t, m, i * 2000000, 1000000));
        ASSERT_EQ(NK_S_OK, TrackSegments_Build(t, 0));
        c.prepare(project, t, m);
        // Building the track and preparing the case are edits too and make hold calls of their
        // own; only those of the tested edit may be counted.
        g_Calls.clear();
        const Seen before = Look(t);
        c.edit(project, t, m);
        const Seen after = Look(t);
        // Without a visible change, the two snapshot comparisons below could not tell an early
        // hold from a late one.
        ASSERT_FALSE(before == after) << "the edit changed nothing";
        ASSERT_EQ(2u, g_Calls.size()) << "one hold and its release";
        EXPECT_EQ(t, g_Calls[0].track);
        EXPECT_EQ(1, g_Calls[0].hold);
        EXPECT_EQ(0, g_Calls[1].hold);
        EXPECT_TRUE(g_Calls[0].locked && g_Calls[1].locked) << "both under the edit's lock";
        EXPECT_TRUE(g_Calls[0].seen == before) << "held before the first change: " << Describe(g_Calls[0].seen);
        EXPECT_TRUE(g_Calls[1].seen == after) << "let go after the last: " << Describe(g_Calls[1].seen);
        // The track's own mark and the project's list of held tracks must both be cleared once the
        // lock has ended.
        EXPECT_FALSE(t->audioState.bEditHeld);
        EXPECT_EQ(nullptr, project->pEditHeld);
    }
}

// Edits under one outer lock (a command's) share one hold per track, which ends with that lock.
TEST_F(TrackHoldTest, AnOuterLockKeepsItsTracksHeldUntilItEnds)
{
    tMEDIA* m = MakeMedia(project, L"C:\\a.wav", MEDIASTREAM_AUDIO, 100000000);
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    tTRACK* b = AddTrack(TRACKTYPE_AUDIO);
    tTRACK* video = AddTrack(TRACKTYPE_VIDEO);
    ASSERT_TRUE(m && a && b && video);
    g_Calls.clear();
    {
        CProjectLock lock(project, 1);
        // Track a comes round twice and must not be held again, while the video track goes through
        // the same edits without a call.
        for (tTRACK* t : {a, b, a, video}) {
            if (t == video)
                AddEvent(t, 0, 1000000);
            else
                AddEventWithTake(t, m, 0, 1000000);
            TrackSegments_Build(t, 0);
        }
        // Checked while the lock is still open: both holds have been made and neither has been
        // released.
        ASSERT_EQ(2u, g_Calls.size()) << "the two audio tracks, once each";
        EXPECT_EQ(a, g_Calls[0].track);
        EXPECT_EQ(b, g_Calls[1].track);
    }
    ASSERT_EQ(4u, g_Calls.size());
    // Both releases must have come by now, but their order is left open.
    for (size_t i = 2; i < 4; ++i)
        EXPECT_EQ(0, g_Calls[i].hold);
    EXPECT_EQ(nullptr, project->pEditHeld);
}

// A held track destroyed within the edit leaves the list of held tracks with it.
TEST_F(TrackHoldTest, ATrackDestroyedWhileHeldLeavesNothingBehind)
{
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    tTRACK* b = AddTrack(TRACKTYPE_AUDIO);
    ASSERT_TRUE(a && b);
    g_Calls.clear();
    {
        CProjectLock lock(project, 1);
        Track_HoldForEdit(b);
        Track_HoldForEdit(a);
        // Removal only moves a to the removed list; the next call frees it while it is still held.
        // From then on a must not be read, and b has to be what the held list starts with.
        ASSERT_EQ(NK_S_OK, Track_Remove(project, a, 0));
        Project_DestroyRemovedTracks(project);
        EXPECT_EQ(b, project->pEditHeld);
    }
    // Two holds and one release. The track that was destroyed gets no release call, and its
    // removal added no second hold.
    ASSERT_EQ(3u, g_Calls.size());
    EXPECT_EQ(b, g_Calls[2].track);
    EXPECT_EQ(0, g_Calls[2].hold);
    EXPECT_EQ(nullptr, project->pEditHeld);
}

} // namespace
