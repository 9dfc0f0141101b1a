// The envelope-editing context: binding points every envelope set of the project at it (and the
// sets made while it is bound), unbinding tells both targets "none" and lets the sets go, a project
// that goes away unbinds it, and a point's text comes from the context's function.
#include "model_fixture.h"

#include "include/event.h"
#include "include/project.h"
#include "include/track.h"
#include "model/envelope.h"
#include "model/envelope_edit.h"
#include "model/envelope_set.h"
#include "model/output_fx.h"

#include <string>
#include <vector>

namespace {

// State behind the four callbacks below. They are plain functions that ignore their context
// argument, so what they return and record sits in one static object.
struct tCALLS {
    std::vector<std::pair<int, tENVELOPESET*>> sets;   // (0 primary / 1 secondary, the set)
    tENVELOPESET* primary = nullptr;
    tENVELOPESET* secondary = nullptr;
};
tCALLS s_Calls;

tENVELOPESET* GetPrimary(tENVEDITCONTEXT*) { return s_Calls.primary; }
tENVELOPESET* GetSecondary(tENVEDITCONTEXT*) { return s_Calls.secondary; }
void SetPrimary(tENVEDITCONTEXT*, tENVELOPESET* set)
{
    // Logged before it is stored, null included, so a test can check which targets were told
    // "none", and in what order.
    s_Calls.sets.push_back({0, set});
    s_Calls.primary = set;
}
void SetSecondary(tENVEDITCONTEXT*, tENVELOPESET* set)
{
    s_Calls.sets.push_back({1, set});
    s_Calls.secondary = set;
}

// Prints each field of info it was given, so one expected string checks them all. A null point
// prints as time -1 and value -1.00 instead of being dereferenced.
int PointText(wchar_t* buffer, int size, tTRACKVIEW*, const tENVPOINTINFO* info)
{
    return swprintf(buffer, (size_t)size, L"kind %d flags %u at %lld is %.2f", info->kind, info->flags,
                    (long long)(info->point ? info->point->nTime : -1), info->point ? info->point->fValue : -1.0f);
}

// Visitor for Project_ForEachEnvelopeSet; data is the caller's vector. Returning 0 lets the walk
// go on to the next set.
int Collect(tENVELOPESET* set, void* data)
{
    static_cast<std::vector<tENVELOPESET*>*>(data)->push_back(set);
    return 0;
}

class EnvelopeEditContext : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        // The object outlives a test, so without this the next test would start with the last
        // one's log and with targets inside its project.
        s_Calls = tCALLS{};
        audio = AddTrack(TRACKTYPE_AUDIO);
        video = AddTrack(TRACKTYPE_VIDEO);
        clip = AddEvent(audio, 0, 10000000);
        still = AddEvent(video, 0, 10000000);
        ASSERT_TRUE(audio && video && clip && still && still->props.pVideo);
    }
    void TearDown() override
    {
        // Sets hold the address of the context, which is a member of this fixture, so it is
        // unbound before the base class tears down. Some tests have unbound it already, so this
        // must also work on an unbound context.
        EnvelopeEdit_Bind(&context, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
        ModelTest::TearDown();
    }
    // Binds with all four target functions. The window is a made-up handle that the tests only
    // compare. A failed ASSERT in here leaves this helper only, not the test that called it.
    void Bind(tPROJECT* p)
    {
        ASSERT_EQ(NK_S_OK, EnvelopeEdit_Bind(&context, reinterpret_cast<HWND>(0x1234), PointText, GetPrimary,
                                             SetPrimary, GetSecondary, SetSecondary, p, 0));
    }
    // Walks the project again on each call, so sets made since the last call are included. The
    // order is that of the walk, which the first test compares.
    std::vector<tENVELOPESET*> Sets(tPROJECT* p)
    {
        std::vector<tENVELOPESET*> out;
        Project_ForEachEnvelopeSet(p, Collect, &out);
        return out;
    }
    tENVEDITCONTEXT context = {};
    tTRACK* audio = nullptr;
    tTRACK* video = nullptr;
    tEVENT* clip = nullptr;
    tEVENT* still = nullptr;
};

TEST_F(EnvelopeEditContext, BindingPointsEverySetOfTheProjectAtIt)
{
    // An event has a set once something was written to it.
    EXPECT_EQ(nullptr, Event_Envelopes(clip));
    // Asking to edit makes the event's set. Both events need theirs before the walk, or the
    // expected list would be two entries too long.
    tENVELOPESET* clipSet = Event_EditEnvelopes(clip);
    tENVELOPESET* stillSet = Event_EditEnvelopes(still);
    const std::vector<tENVELOPESET*> sets = Sets(project);
    const std::vector<tENVELOPESET*> expected = {&audio->envelopes,
                                                 clipSet,
                                                 &video->envelopes,
                                                 stillSet,
                                                 &still->props.pVideo->fadeInEnvelopes,
                                                 &still->props.pVideo->fadeOutEnvelopes,
                                                 Project_GetOutputFxEnvelopes(project)};
    EXPECT_EQ(expected, sets) << "tracks, their events (a video event with its transitions), the video output";
    for (tENVELOPESET* set : sets)
        EXPECT_EQ(nullptr, EnvelopeSet_GetEditContext(set));

    Bind(project);
    EXPECT_EQ(project, context.project);
    EXPECT_EQ(reinterpret_cast<HWND>(0x1234), context.window);
    EXPECT_EQ(&context, EnvelopeEdit_GetBound());
    for (tENVELOPESET* set : Sets(project))
        EXPECT_EQ(&context, EnvelopeSet_GetEditContext(set));
    // What is made while it is bound takes it too.
    tTRACK* later = AddTrack(TRACKTYPE_AUDIO);
    tEVENT* laterEvent = AddEvent(later, 0, 5000000);
    EXPECT_EQ(&context, EnvelopeSet_GetEditContext(&later->envelopes));
    // The event got no set from AddEvent, so this call makes it, with the context already bound.
    EXPECT_EQ(&context, EnvelopeSet_GetEditContext(Event_EditEnvelopes(laterEvent)));
    EXPECT_TRUE(s_Calls.sets.empty()) << "the first binding has no targets to clear";
}

TEST_F(EnvelopeEditContext, UnbindingClearsBothTargetsAndFreesTheSets)
{
    Bind(project);
    // Planted directly, not through the setter, so the two reads below test the getters alone:
    // index 0 goes to GetPrimary, index 1 to GetSecondary.
    s_Calls.primary = &audio->envelopes;
    s_Calls.secondary = Event_EditEnvelopes(clip);
    EXPECT_EQ(&audio->envelopes, EnvelopeEdit_GetTarget(&context, 0));
    EXPECT_EQ(Event_EditEnvelopes(clip), EnvelopeEdit_GetTarget(&context, 1));
    EnvelopeEdit_SetTarget(&context, 1, &video->envelopes);
    EXPECT_EQ(&video->envelopes, s_Calls.secondary);
    // Drops the call SetTarget just made, so what is logged from here on comes from unbinding.
    s_Calls.sets.clear();

    // The function arguments are null, so the two calls expected below can only go through the
    // functions stored in the context. Unbinding has to use those before it clears them.
    ASSERT_EQ(NK_S_OK, EnvelopeEdit_Bind(&context, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1));
    const std::vector<std::pair<int, tENVELOPESET*>> none = {{0, nullptr}, {1, nullptr}};
    EXPECT_EQ(none, s_Calls.sets) << "primary, then secondary, each told none";
    EXPECT_EQ(nullptr, context.project);
    EXPECT_EQ(nullptr, context.setPrimary);
    EXPECT_EQ(nullptr, EnvelopeEdit_GetBound());
    for (tENVELOPESET* set : Sets(project)) {
        EXPECT_EQ(nullptr, EnvelopeSet_GetEditContext(set));
        EXPECT_EQ(nullptr, set->pLaneHost);
    }
    EXPECT_EQ(nullptr, EnvelopeEdit_GetTarget(&context, 0));
    EnvelopeEdit_SetTarget(&context, 0, &audio->envelopes);   // no function: nothing happens
    EXPECT_EQ(none, s_Calls.sets);
    tTRACK* later = AddTrack(TRACKTYPE_AUDIO);
    EXPECT_EQ(nullptr, later->envelopes.pLaneHost) << "an unbound context is lent to no new set";
    EXPECT_EQ(NK_E_POINTER, EnvelopeEdit_Bind(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0));
}

TEST_F(EnvelopeEditContext, RebindingToAnotherProjectLetsTheFirstOnesSetsGo)
{
    Bind(project);
    tPROJECT* other = Project_Create();
    ASSERT_NE(nullptr, other);
    tTRACK* track = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&track, other, TRACKTYPE_AUDIO, -1, nullptr));
    s_Calls.sets.clear();
    Bind(other);
    // One call for each target, both from the unbinding inside the second Bind. Binding itself
    // adds none.
    EXPECT_EQ(2u, s_Calls.sets.size()) << "a bound context is unbound before it binds again";
    EXPECT_EQ(other, context.project);
    EXPECT_EQ(&context, EnvelopeSet_GetEditContext(&track->envelopes));
    for (tENVELOPESET* set : Sets(project))
        EXPECT_EQ(nullptr, set->pLaneHost);

    // The project going away unbinds the context: the targets hear none, nothing points at it.
    s_Calls.primary = &track->envelopes;
    s_Calls.sets.clear();
    Project_Destroy(other);
    EXPECT_EQ(2u, s_Calls.sets.size());
    EXPECT_EQ(nullptr, s_Calls.primary);
    EXPECT_EQ(nullptr, context.project);
    EXPECT_EQ(nullptr, EnvelopeEdit_GetBound());
}

TEST_F(EnvelopeEditContext, PointTextsComeFromTheContext)
{
    {
        // The lock covers the creation of the envelope only; the block ends it before the points
        // are read.
        CProjectLock hold(project, 1);
        const tNKENVELOPE_PT points[2] = {{0, 1.0f, 1, {}, 0, 0}, {5000000, 0.25f, 1, {}, 0, 0}};
        ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(&audio->envelopes, 0, ENVSET_SPAN_TRACK, -1.0f, 1.0f, 0.0f,
                                                      ENVKIND_PAN, 2, points));
    }
    tENVELOPE* pan = EnvelopeSet_Find(&audio->envelopes, ENVKIND_PAN);
    ASSERT_NE(nullptr, pan);
    // Starts with text in it, so the empty string expected below proves that the call wrote to the
    // buffer even though it returned 0.
    wchar_t text[64] = L"stale";
    EXPECT_EQ(0, EnvelopeSet_PointText(&audio->envelopes, pan, &Envelope_Points(pan)[1], text, 64));
    EXPECT_STREQ(L"", text) << "unbound: no text";
    Bind(project);
    // Two flags are added, yet the expected text shows the single bit 128, so info->flags is a
    // filtered value and not dwFlags as it stands.
    pan->dwFlags |= ENVF_PANPLUGIN | ENVF_NOTSHOWN;
    EXPECT_GT(EnvelopeSet_PointText(&audio->envelopes, pan, &Envelope_Points(pan)[1], text, 64), 0);
    EXPECT_EQ(std::wstring(L"kind 1 flags 128 at 5000000 is 0.25"), text)
        << "the kind, the shown-as flags only, the point";
    EXPECT_EQ(0, EnvelopeSet_PointText(&audio->envelopes, pan, nullptr, text, 0)) << "no room";
}

} // namespace
