// The parts of an event kept outside its record: fades and audio properties shared between events
// until one is written, and an envelope set made on the first write.
#include "model_fixture.h"

#include "model/envelope_set.h"
#include "model/project_lock.h"

#include <cstring>

namespace {

using EventRecordTest = ModelTest;

// Gives the event a curve from 1.0 at its start to 0.5 at its middle, which makes its envelope set
// on the way. A failed ASSERT leaves this helper only; the calling test goes on.
void AddVolumeEnvelope(tPROJECT* project, tEVENT* e)
{
    tNKENVELOPE_PT points[2] = {};
    points[0].fValue = 1.0f;
    points[1].nTime = e->nLength / 2;
    points[1].fValue = 0.5f;
    CProjectLock lock(project, 1);
    ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(Event_EditEnvelopes(e), e->nStart, e->nLength, 0.0f, 2.0f, 1.0f,
                                                  ENVKIND_EVENTVOLUME, 2, points));
}

TEST_F(EventRecordTest, AnEventAtItsDefaultsHoldsNothingOfItsOwn)
{
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    tTRACK* v = AddTrack(TRACKTYPE_VIDEO);
    tEVENT* first = AddEvent(a, 0, 100);
    tEVENT* second = AddEvent(a, 200, 100);
    tEVENT* video = AddEvent(v, 0, 100);
    // Event_Envelopes only reads, so it answers null here, and the count and find calls accept
    // that null set. Event_EditEnvelopes in its place would make the set.
    for (tEVENT* e : {first, second, video}) {
        EXPECT_EQ(nullptr, Event_Envelopes(e));
        EXPECT_FALSE(Event_OwnsFades(e));
        EXPECT_EQ(0, EnvelopeSet_GetCount(Event_Envelopes(e)));
        EXPECT_EQ(nullptr, EnvelopeSet_Find(Event_Envelopes(e), ENVKIND_EVENTVOLUME));
    }
    EXPECT_EQ(first->pFades, second->pFades) << "events of one type made alike share their fades";
    EXPECT_EQ(first->props.pAudio, second->props.pAudio) << "and their audio properties";
    EXPECT_FALSE(Event_OwnsAudioProps(first));
    // Queries, a split and a copy make nothing either.
    tEVENT* right = nullptr;
    ASSERT_EQ(NK_S_OK, Event_Split(project, first, 50, 0, 0, &right, nullptr, 0, 0));
    tEVENT* copy = nullptr;
    ASSERT_EQ(NK_S_OK, Event_Duplicate(second, &copy, a, 400));
    // Both parts of the split and the copy must still point at the record that second uses,
    // although they came about in different ways.
    for (tEVENT* e : {first, right, copy}) {
        EXPECT_EQ(nullptr, Event_Envelopes(e));
        EXPECT_FALSE(Event_OwnsFades(e));
        EXPECT_FALSE(Event_OwnsAudioProps(e));
        EXPECT_EQ(second->props.pAudio, e->props.pAudio);
    }
}

TEST_F(EventRecordTest, TheFirstEnvelopeMakesASetSpanningTheEvent)
{
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    tEVENT* e = AddEvent(a, 700, 300);
    AddVolumeEnvelope(project, e);
    tENVELOPESET* set = Event_Envelopes(e);
    ASSERT_NE(nullptr, set);
    EXPECT_EQ(OBJKIND_ENVELOPESET, static_cast<int32_t>(set->dwKind));
    EXPECT_EQ(e, set->pOwner);
    EXPECT_EQ(700, set->nTimeOffset);
    EXPECT_EQ(300, set->nSpan);
    EXPECT_EQ(set, Event_EditEnvelopes(e)) << "made once";
    // A split gives the right part a set of its own; a copy too.
    tEVENT* right = nullptr;
    // The event covers 700 to 1000, so the right part starts at 850 and is 150 long. The last
    // volume point lies 150 into the event, exactly at the split, and the right part must still
    // get a volume envelope.
    ASSERT_EQ(NK_S_OK, Event_Split(project, e, 850, 0, 0, &right, nullptr, 0, 0));
    ASSERT_NE(nullptr, Event_Envelopes(right));
    EXPECT_NE(set, Event_Envelopes(right));
    EXPECT_EQ(850, Event_Envelopes(right)->nTimeOffset);
    EXPECT_EQ(150, Event_Envelopes(right)->nSpan);
    EXPECT_NE(nullptr, EnvelopeSet_Find(Event_Envelopes(right), ENVKIND_EVENTVOLUME));
    tEVENT* copy = nullptr;
    ASSERT_EQ(NK_S_OK, Event_Duplicate(e, &copy, a, 2000));
    ASSERT_NE(nullptr, Event_Envelopes(copy));
    EXPECT_EQ(2000, Event_Envelopes(copy)->nTimeOffset);
    EXPECT_EQ(copy, Event_Envelopes(copy)->pOwner);
}

TEST_F(EventRecordTest, WritingOneEventsFadesLeavesTheOthersThatSharedThem)
{
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    tEVENT* first = AddEvent(a, 0, 1000);
    tEVENT* second = AddEvent(a, 2000, 1000);
    tEVENT* third = AddEvent(a, 4000, 1000);
    // Kept both as a pointer and as a copy of the values: the pointer shows whether an event still
    // shares the record, the copy whether something wrote into it.
    const tEVENTFADES* shared = second->pFades;
    const tEVENTFADES before = *shared;
    ASSERT_EQ(shared, first->pFades);

    struct tCASE {
        const char* what;
        void (*write)(tEVENT*);
    } cases[] = {
        {"set through the setter", [](tEVENT* e) {
             tEVENTFADES f = *e->pFades;
             f.nFadeIn = 100;
             f.fGain = 0.5f;
             EXPECT_EQ(NK_S_OK, Event_SetFades(e, &f));
         }},
        {"written in place", [](tEVENT* e) { Event_EditFades(e)->nFadeOut = 250; }},
        {"flag bits", [](tEVENT* e) { Event_SetFadeFlagBits(e, FADEF_NOXFADE, 1); }},
    };
    // The writes pile up on the same event: the first gives it a record of its own and the later
    // ones go on from there. The checks after the loop therefore find the fade-in of 100, the
    // fade-out of 250 and the flag together.
    for (const tCASE& c : cases) {
        c.write(first);
        EXPECT_EQ(shared, second->pFades) << c.what;
        EXPECT_EQ(shared, third->pFades) << c.what;
        EXPECT_EQ(0, std::memcmp(&before, second->pFades, sizeof before)) << c.what;
        EXPECT_NE(0, std::memcmp(&before, first->pFades, sizeof before)) << c.what;
    }
    EXPECT_EQ(100, first->pFades->nFadeIn);
    EXPECT_EQ(250, first->pFades->nFadeOut);
    EXPECT_TRUE(first->pFades->dwFlags & FADEF_NOXFADE);
    // Putting back the shared values shares the record again; equal values put on another event share
    // one record.
    Event_PutFades(first, &before);
    EXPECT_EQ(shared, first->pFades);
    EXPECT_FALSE(Event_OwnsFades(first));
    // Neither event holds these values yet. Put on two events one after the other they must end in
    // one record, while first stays on the original one.
    tEVENTFADES odd = before;
    odd.nFadeIn = 333;
    Event_PutFades(second, &odd);
    Event_PutFades(third, &odd);
    EXPECT_EQ(second->pFades, third->pFades);
    EXPECT_EQ(333, third->pFades->nFadeIn);
    EXPECT_EQ(shared, first->pFades);
}

TEST_F(EventRecordTest, WritingOneEventsAudioPropertiesLeavesTheOthersThatSharedThem)
{
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    tEVENT* first = AddEvent(a, 0, 1000);
    tEVENT* second = AddEvent(a, 2000, 1000);
    tEVENT* third = AddEvent(a, 4000, 1000);
    const tAUDIOEVENTPROPS* shared = second->props.pAudio;
    const tAUDIOEVENTPROPS before = *shared;
    ASSERT_EQ(shared, first->props.pAudio);
    // A new audio event has channel mode 1000; the in-place write below uses 1003 so that the
    // record differs from it.
    EXPECT_EQ(1000, before.nChannelMode);

    struct tCASE {
        const char* what;
        void (*write)(tEVENT*);
    } cases[] = {
        {"pitch", [](tEVENT* e) { EXPECT_EQ(NK_S_OK, Event_SetPitch(e, 2.5)); }},
        {"stretch method", [](tEVENT* e) { EXPECT_EQ(NK_S_OK, Event_SetStretchMethod(e, 2, 0)); }},
        {"stretch preset", [](tEVENT* e) { EXPECT_EQ(NK_S_OK, Event_SetStretchAttributes(e, 7)); }},
        {"written in place", [](tEVENT* e) { Event_EditAudioProps(e)->nChannelMode = 1003; }},
    };
    // As with the fades, the writes add up on first, and after each one the other two events must
    // still share an untouched record.
    for (const tCASE& c : cases) {
        c.write(first);
        EXPECT_EQ(shared, second->props.pAudio) << c.what;
        EXPECT_EQ(shared, third->props.pAudio) << c.what;
        EXPECT_EQ(0, std::memcmp(&before, second->props.pAudio, sizeof before)) << c.what;
        EXPECT_NE(0, std::memcmp(&before, first->props.pAudio, sizeof before)) << c.what;
    }
    EXPECT_EQ(2.5, first->props.pAudio->dPitch);
    // The stretch method is stored in the flags from bit 2 up, so method 2 reads back as 2 << 2 =
    // 8 under the mask.
    EXPECT_EQ(2u << 2, first->props.pAudio->dwAudioFlags & EVAUDIO_STRETCH);
    EXPECT_EQ(7, first->props.pAudio->nStretchPreset);
    EXPECT_EQ(1003, first->props.pAudio->nChannelMode);
    EXPECT_TRUE(Event_OwnsAudioProps(first));
    // A copy of the settings shares the source's values without writing the source's record.
    const tAUDIOEVENTPROPS* own = first->props.pAudio;
    // Until now third was on the shared record. It must get the values of first in a different
    // record, because first owns its own and can go on writing it in place.
    EventProps_CopySettings(third, first);
    EXPECT_EQ(0, std::memcmp(own, third->props.pAudio, sizeof *own));
    EXPECT_NE(own, third->props.pAudio);
    EXPECT_EQ(shared, second->props.pAudio);
    // An event's own record stays its own (a reader on another thread may hold it) and takes the
    // values put; equal values put on events that share a record share one record.
    Event_PutAudioProps(first, &before);
    EXPECT_EQ(own, first->props.pAudio);
    EXPECT_EQ(0, std::memcmp(&before, first->props.pAudio, sizeof before));
    tAUDIOEVENTPROPS odd = before;
    odd.dPitch = -4.0;
    // Here second still has the shared defaults and third the record from the copy; putting equal
    // values on both brings them together in one record.
    Event_PutAudioProps(second, &odd);
    Event_PutAudioProps(third, &odd);
    EXPECT_EQ(second->props.pAudio, third->props.pAudio);
    EXPECT_EQ(-4.0, third->props.pAudio->dPitch);
    EXPECT_EQ(own, first->props.pAudio);
    // A video event has no audio record to edit, so the call answers null.
    EXPECT_EQ(nullptr, Event_EditAudioProps(AddEvent(AddTrack(TRACKTYPE_VIDEO), 0, 100)));
}

} // namespace
