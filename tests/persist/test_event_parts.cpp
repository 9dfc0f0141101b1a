// Events whose fades and envelopes are not the defaults come back from the file as they were;
// events at their defaults come back holding nothing of their own.
#include "persist_fixture.h"

#include "model/envelope.h"
#include "model/envelope_set.h"
#include "model/project_lock.h"

using namespace persisttest;

namespace {

using EventPartsTest = PersistTest;

// Saves three events, one plain and two with equal changed fades, one of which also has a volume
// envelope. The loaded project must match and must share or omit what the events do not need for
// themselves; a second save and load shows that this compact form loses nothing either.
TEST_F(EventPartsTest, FadesAndEnvelopesRoundTripAndDefaultEventsStayBare)
{
    tPROJECT* p = Project_Create();
    ASSERT_NE(nullptr, p);
    tTRACK* track = AddTrack(p, TRACKTYPE_AUDIO, L"Dialog");
    tEVENT* plain = AddEvent(p, track, 0, 10000000, L"plain");
    tEVENT* faded = AddEvent(p, track, 20000000, 10000000, L"faded");
    tEVENT* alike = AddEvent(p, track, 40000000, 10000000, L"alike");
    // Starts from the event's present fades, so fields not set below keep their defaults. The same
    // record goes to both events, which is what makes sharing after the load possible.
    tEVENTFADES f = *faded->pFades;
    f.nFadeIn = 1000000;
    f.nFadeOut = 2500000;
    f.fGain = 0.7f;
    f.nFadeInCurve = CURVE_SMOOTH;
    ASSERT_EQ(NK_S_OK, Event_SetFades(faded, &f));
    ASSERT_EQ(NK_S_OK, Event_SetFades(alike, &f));
    {
        tNKENVELOPE_PT points[2] = {};
        points[0].fValue = 1.0f;
        points[1].nTime = 5000000;
        points[1].fValue = 0.25f;
        // The envelope is edited under the project lock; the block ends the lock before the
        // project is saved.
        CProjectLock lock(p, 1);
        ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(Event_EditEnvelopes(faded), faded->nStart, faded->nLength, 0.0f,
                                                      2.0f, 1.0f, ENVKIND_EVENTVOLUME, 2, points));
    }
    // Asking for the envelopes of a plain event gives null and does not create a set.
    ASSERT_EQ(nullptr, Event_Envelopes(plain));
    const std::wstring path = dir.Path(L"parts.tov");
    ASSERT_EQ(NK_S_OK, Save(p, path));

    tPROJECT* loaded = nullptr;
    ASSERT_EQ(NK_S_OK, Load(path, &loaded));
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(Describe(p), Describe(loaded));
    tTRACK* back = *static_cast<tTRACK**>(NkList_GetItemAddress(loaded->pTracks, 0));
    ASSERT_EQ(3, Track_GetEventCount(back));
    tEVENT* plainBack = Track_GetEvent(back, 0);
    tEVENT* fadedBack = Track_GetEvent(back, 1);
    tEVENT* alikeBack = Track_GetEvent(back, 2);
    EXPECT_EQ(nullptr, Event_Envelopes(plainBack));
    EXPECT_EQ(nullptr, Event_Envelopes(alikeBack));
    // Even the events with changed fades own no record after loading: both point to one shared
    // record, so code that changes one of them must not write through pFades directly.
    for (tEVENT* e : {plainBack, fadedBack, alikeBack})
        EXPECT_FALSE(Event_OwnsFades(e));
    EXPECT_EQ(fadedBack->pFades, alikeBack->pFades) << "equal fades share one record";
    EXPECT_EQ(1000000, fadedBack->pFades->nFadeIn);
    EXPECT_EQ(2500000, fadedBack->pFades->nFadeOut);
    EXPECT_FLOAT_EQ(0.7f, fadedBack->pFades->fGain);
    EXPECT_EQ(CURVE_SMOOTH, fadedBack->pFades->nFadeInCurve);
    const tENVELOPE* volume = EnvelopeSet_Find(Event_Envelopes(fadedBack), ENVKIND_EVENTVOLUME);
    ASSERT_NE(nullptr, volume);
    EXPECT_EQ(2, Envelope_GetCount(volume));
    // The set's back pointer must name the loaded event, not the one it was saved from.
    EXPECT_EQ(fadedBack, Event_Envelopes(fadedBack)->pOwner);

    // Read again from its own save, the loaded project is the same once more.
    const std::wstring again = dir.Path(L"again.tov");
    ASSERT_EQ(NK_S_OK, Save(loaded, again));
    tPROJECT* twice = nullptr;
    ASSERT_EQ(NK_S_OK, Load(again, &twice));
    EXPECT_EQ(Describe(loaded), Describe(twice));
    Project_Destroy(twice);
    Project_Destroy(loaded);
    Project_Destroy(p);
}

} // namespace
