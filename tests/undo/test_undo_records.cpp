// Markers, groups, envelopes, effect chains, the summary and the mixer's routing, each edit undone
// and redone to the exact state before and after it.
#include "undo_harness.h"

#include <medparam.h>

#include "framework/mem.h"
#include "model/bus_routing.h"
#include "model/envelope.h"
#include "model/envelope_kinds.h"
#include "model/envelope_set.h"
#include "model/event_groups.h"
#include "model/markers.h"
#include "model/model_hooks.h"
#include "model/project_lock.h"
#include "model/project_summary.h"
#include "model/track_fx.h"
#include "model/video_fx.h"
#include "nkvideofx.h"
#include "nkplugin.h"

#include <cstring>

using namespace undotest;

namespace {

// Times here count 10,000,000 units to the second, so the marker at 3 * kSecond sits at
// 30,000,000, and halves and quarters of a second are still whole numbers.
const int64_t kSecond = 10000000;

tEVENT* EventOf(tPROJECT* p, int32_t track, int32_t index)
{
    return Track_GetEvent(TrackOf(p, track), index);
}

// Inserts a marker into a marker-style list at the index (-1 appends).
void InsertMarker(tNKLIST* list, int32_t at, int64_t position, int64_t length, const wchar_t* name,
                  const wchar_t* second = nullptr)
{
    // The name lives in the tail of the item itself, so the block's size depends on it: "Intro"
    // adds 2 * 5 + 2 = 12 bytes to the structure, the last two for the terminator. The sum counts
    // two bytes a character, as wchar_t has on Windows.
    const size_t chars = wcslen(name);
    void* block = nullptr;
    ASSERT_EQ(0, NkList_AllocItem(list, static_cast<int32_t>(sizeof(_nkmarker) + 2 * chars + 2), &block));
    auto* m = static_cast<_nkmarker*>(block);
    // Only the fixed part is cleared, which leaves pszSecond null for a marker without a second
    // text; wcscpy then writes the name with its terminator.
    std::memset(m, 0, sizeof(_nkmarker));
    m->nPosition = position;
    m->nLength = length;
    m->wFlags = length ? 1 : 0;
    wcscpy(m->szName, name);
    if (second) {
        // The second text is a block of its own, not part of the item, so deleting the item has to
        // be paired with Marker_FreeTexts, as RemoveMarker does.
        m->pszSecond = static_cast<wchar_t*>(Mem_Alloc(2 * (wcslen(second) + 1)));
        wcscpy(m->pszSecond, second);
    }
    // Zero and above count as success, so only a negative result fails. A failed assertion leaves
    // just this helper, and the calling code runs on.
    ASSERT_LE(0, NkList_InsertList(list, at, nullptr, -1));
}

// Reads the list as an array of marker pointers with no check on the index, so i must lie below
// the list's count. The pointer belongs to the list and ends with its item.
_nkmarker* MarkerAt(tNKLIST* list, int32_t i)
{
    return static_cast<_nkmarker**>(list->pItems)[i];
}

void RemoveMarker(tNKLIST* list, int32_t i)
{
    // The texts go first, while the item still holds the pointer to them; once the item is deleted
    // there is no way left to reach that block.
    Marker_FreeTexts(MarkerAt(list, i));
    NkList_DeleteList(list, i, 1, 1);
}

// Has the shape of an UndoCase state reader and is given as the last field of the routing cases,
// so the audio properties are compared byte for byte.
std::vector<uint8_t> RoutingBytes(tPROJECT* p)
{
    return ObjectBytes(p, OBJKIND_AUDIOPROPS, p);
}

// Gives null when the chain has no entry at fx or the entry has no parameters, so callers test the
// result. No reference is added, and callers must not release it.
IMediaParams* Params(tTRACK* t, int32_t fx)
{
    tFXCHAINENTRY* e = TrackFx_GetAt(t, fx);
    return e ? e->pMediaParams : nullptr;
}

class UndoRecordsTest : public UndoTest {
protected:
    // The common project with markers, regions, a group, a volume envelope and an effect chain.
    tPROJECT* RichProject()
    {
        tPROJECT* p = NewProject();
        // Markers are appended in time order, which fixes the indexes the cases use: 0 is Intro at
        // 1 s, 1 is Verse at 3 s, 2 is Chorus at 5 s. Adding one in between would shift them.
        InsertMarker(p->pMarkers, -1, 1 * kSecond, 0, L"Intro");
        InsertMarker(p->pMarkers, -1, 3 * kSecond, 0, L"Verse", L"first verse");
        InsertMarker(p->pMarkers, -1, 5 * kSecond, 0, L"Chorus");
        InsertMarker(p->pRegions, -1, 2 * kSecond, kSecond, L"Solo", L"guitar");
        InsertMarker(p->pCommandMarkers, -1, 4 * kSecond, 0, L"URL");
        tEVENTGROUP* g = nullptr;
        EXPECT_EQ(NK_S_OK, EventGroup_Create(p, 0, &g, nullptr));
        // The first events of tracks 0 and 1 share one group, so each starts with a group count of
        // 1. The cases that ungroup or delete an event, and the save test, rely on this.
        EXPECT_EQ(NK_S_OK, EventGroup_AddEvent(p, g, EventOf(p, 0, 0)));
        EXPECT_EQ(NK_S_OK, EventGroup_AddEvent(p, g, EventOf(p, 1, 0)));
        tTRACK* t = TrackOf(p, 0);
        EXPECT_EQ(NK_S_OK, TrackEnvelope_CreateKind(p, &t->envelopes, TRACKTYPE_AUDIO, ENVKIND_VOLUME, nullptr));
        tENVELOPE* v = EnvelopeSet_Find(&t->envelopes, ENVKIND_VOLUME);
        EXPECT_NE(nullptr, v);
        if (v) {
            // Points are inserted under the project lock, which is released at the end of this
            // block, before the effects are added.
            CProjectLock lock(p, 1);
            Envelope_InsertPoint(&t->envelopes, v, 2 * kSecond, 0.5f, 0);
            Envelope_InsertPoint(&t->envelopes, v, 4 * kSecond, 0.25f, 0);
        }
        EXPECT_EQ(NK_S_OK, TrackFx_AddByClsid(t, CLSID_NkGainPlugIn));
        EXPECT_EQ(NK_S_OK, TrackFx_AddByClsid(t, CLSID_NkGainPlugIn));
        // Both effects are of the same class, so this value is what tells the second from the
        // first; without it a swap of the two could leave the same state.
        if (IMediaParams* m = Params(t, 1))
            m->SetParam(0, 0.5f);
        // The setup edits above were made outside any transaction; clearing the flag lets a case
        // start from a project that counts as unmodified.
        Project_SetModified(p, 0);
        return p;
    }
};

} // namespace

TEST_F(UndoRecordsTest, MarkerGroupEnvelopeAndChainEditsComeBackExactly)
{
    const UndoCase cases[] = {
        {"insert a marker", EDITKIND_INSERTMARKER,
         [](tPROJECT* p) {
             // The state is saved before it is changed, here and in the other cases, because the
             // record has to hold what undo brings back. An index of -1 goes with saving the whole
             // list, a real index with saving one item.
             EditTx_SaveMarkers(p, -1, UNDOSAVE_MARKERS);
             CProjectLock lock(p, 1);
             // Index 1 puts Break at 2 s between Intro at 1 s and Verse at 3 s, so the list stays
             // in time order.
             InsertMarker(p->pMarkers, 1, 2 * kSecond, 0, L"Break", L"with a comment");
         }},
        {"rename a marker in place", EDITKIND_MARKERNAME,
         [](tPROJECT* p) {
             EditTx_SaveMarkers(p, 1, UNDOSAVE_MARKER);
             EditTx_SaveMarkers(p, 2, UNDOSAVE_MARKER);  // one item image a transaction
             CProjectLock lock(p, 1);
             // The name is overwritten inside the item's own block, so the new one must not be
             // longer than the old: "Vers" needs 5 characters with its terminator and "Verse" left
             // room for 6.
             wcscpy(MarkerAt(p->pMarkers, 1)->szName, L"Vers");
         }},
        {"move a marker past the others", EDITKIND_MOVEMARKER,
         [](tPROJECT* p) {
             EditTx_SaveMarkers(p, -1, UNDOSAVE_MARKERS);
             CProjectLock lock(p, 1);
             MarkerAt(p->pMarkers, 0)->nPosition = 9 * kSecond;
             // Writing nPosition does not reorder the list. Intro now lies at 9 s, after Chorus at
             // 5 s, so its item is moved as well, and undo has to restore both the time and the
             // order.
             NkList_MoveRange(p->pMarkers, 0, 2, 1);
         }},
        {"delete a region with its texts", EDITKIND_DELETEREGION,
         [](tPROJECT* p) {
             EditTx_SaveMarkers(p, -1, UNDOSAVE_REGIONS);
             CProjectLock lock(p, 1);
             // This region carries the second text "guitar", so undo must rebuild the separate
             // text block along with the item.
             RemoveMarker(p->pRegions, 0);
         }},
        {"edit a command marker", EDITKIND_MARKERNAME,
         [](tPROJECT* p) {
             EditTx_SaveMarkers(p, 0, UNDOSAVE_COMMANDMARKER);
             CProjectLock lock(p, 1);
             MarkerAt(p->pCommandMarkers, 0)->nPosition = 6 * kSecond;
         }},
        {"group two events", EDITKIND_CREATEGROUP,
         [](tPROJECT* p) {
             tEVENT* a = EventOf(p, 0, 2);
             tEVENT* b = EventOf(p, 0, 3);
             EditTx_SaveEvent(p, a, UNDOSAVE_EVENT, 0);
             EditTx_SaveEvent(p, b, UNDOSAVE_EVENT, 0);
             // Membership is kept on both sides, in the group and in the event's group count, so
             // the two events and the groups are all saved.
             EditTx_SaveEventGroups(p);
             tEVENTGROUP* g = nullptr;
             ASSERT_EQ(NK_S_OK, EventGroup_Create(p, 0, &g, nullptr));
             ASSERT_EQ(NK_S_OK, EventGroup_AddEvent(p, g, a));
             ASSERT_EQ(NK_S_OK, EventGroup_AddEvent(p, g, b));
         }},
        {"take an event out of its group", EDITKIND_REMOVEFROMGROUP,
         [](tPROJECT* p) {
             tEVENT* e = EventOf(p, 0, 0);
             tNKLIST* list = nullptr;
             ASSERT_EQ(0, NkList_CreateExZ(&list, 4, 4, 4, 0, 0, nullptr, nullptr));
             NkList_InsertList(list, -1, &e, 1);
             EditTx_SaveEventsOfList(p, 0, list);  // the track, and the groups it is in
             // The list just names the events to save. It is destroyed before the edit, so the
             // record cannot depend on it afterwards.
             NkList_Destroy(list);
             ASSERT_EQ(NK_S_OK, EventGroup_RemoveEvent(p, e, 1));
         }},
        {"fades and an envelope on an event", EDITKIND_SIZEEVENT,
         [](tPROJECT* p) {
             tEVENT* e = EventOf(p, 1, 0);
             EditTx_SaveEvent(p, e, UNDOSAVE_EVENT, 0);
             // Starts from a copy of the event's present fades, so the fields not set below keep
             // their values. The event must already have a fades block, as the pointer is read
             // unchecked.
             tEVENTFADES f = *e->pFades;
             f.nFadeIn = kSecond / 2;
             f.fGain = 0.5f;
             ASSERT_EQ(NK_S_OK, Event_SetFades(e, &f));
             // Zeroing the array gives the first point time 0, so the envelope runs from 1.0 at
             // the start to 0.5 a quarter of a second in.
             tNKENVELOPE_PT points[2] = {};
             points[0].fValue = 1.0f;
             points[1].nTime = kSecond / 4;
             points[1].fValue = 0.5f;
             CProjectLock lock(p, 1);
             ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(Event_EditEnvelopes(e), 0, e->nLength, 0.0f, 2.0f, 1.0f,
                                                           ENVKIND_EVENTVOLUME, 2, points));
         }},
        {"delete a grouped event", EDITKIND_DELETEEVENT,
         [](tPROJECT* p) {
             tEVENT* e = EventOf(p, 1, 0);
             EditTx_SaveEvent(p, e, UNDOSAVE_EVENT, 0);
             EditTx_SaveEventGroups(p);
             // The event leaves its group before it is deleted, so the group does not go on
             // referring to an event that is gone. Undo has to bring back the event and its
             // membership.
             ASSERT_EQ(NK_S_OK, EventGroup_RemoveEvent(p, e, 1));
             ASSERT_EQ(NK_S_OK, Track_DeleteEvent(p, e, 1));
         }},
        {"edit a track envelope's points", EDITKIND_EDITTRACKENVELOPE,
         [](tPROJECT* p) {
             tTRACK* t = TrackOf(p, 0);
             (void)EditTx_SaveTrack(p, t, UNDOSAVE_TRACKENVELOPES, 0);
             tENVELOPE* v = EnvelopeSet_Find(&t->envelopes, ENVKIND_VOLUME);
             ASSERT_NE(nullptr, v);
             CProjectLock lock(p, 1);
             Envelope_InsertPoint(&t->envelopes, v, 3 * kSecond, 0.75f, 0);
             // A second change under the same record: the new point at 3 s falls between those at
             // 2 s and 4 s, then the set is shifted, and one undo must reverse both.
             ASSERT_EQ(NK_S_OK, EnvelopeSet_ShiftTimes(&t->envelopes, 0, kSecond, -1));
         }},
        {"add a pan envelope", EDITKIND_INSERTTRACKENVELOPE,
         [](tPROJECT* p) {
             tTRACK* t = TrackOf(p, 1);
             (void)EditTx_SaveTrack(p, t, UNDOSAVE_TRACKENVELOPES, 0);
             // RichProject gives an envelope to track 0 and none to track 1, so this case adds to
             // a different track from the one edited above.
             ASSERT_EQ(NK_S_OK, TrackEnvelope_CreateKind(p, &t->envelopes, TRACKTYPE_AUDIO, ENVKIND_PAN, nullptr));
         }},
        {"delete the volume envelope", EDITKIND_DELETETRACKENVELOPE,
         [](tPROJECT* p) {
             tTRACK* t = TrackOf(p, 0);
             (void)EditTx_SaveTrack(p, t, UNDOSAVE_TRACKENVELOPES, 0);
             CProjectLock lock(p, 1);
             // NK_S_FALSE is the result expected when an envelope was taken out, so a check
             // against NK_S_OK would reject a removal that worked.
             ASSERT_EQ(NK_S_FALSE, EnvelopeSet_RemoveKind(&t->envelopes, nullptr, ENVKIND_VOLUME)) << "removed";
         }},
        {"the video output's envelopes", EDITKIND_OUTPUTFADECOLOR,
         [](tPROJECT* p) {
             EditTx_SaveProjectPart(p, nullptr, UNDOSAVE_OUTPUTENVELOPES, 0);
             tENVELOPESET* set = &p->outputLanes.envelopes;
             // The output's set may not have been set up yet; its kind tag tells, and a set that
             // is already in use is not initialised again. The save comes first, so undo returns
             // to the state before this setup too.
             if (set->dwKind != OBJKIND_ENVELOPESET)
                 EnvelopeSet_Init(set, &p->videoOutput);
             ASSERT_EQ(NK_S_OK, TrackEnvelope_CreateKind(p, set, TRACKTYPE_VIDEO, ENVKIND_FADETOCOLOR, nullptr));
         }},
        {"add an effect to a chain", EDITKIND_TRACKFXCHAIN,
         [](tPROJECT* p) {
             tTRACK* t = TrackOf(p, 1);
             (void)EditTx_SaveTrack(p, t, UNDOSAVE_TRACKENVELOPES, 0);
             (void)EditTx_SaveTrack(p, t, UNDOSAVE_TRACKFXLIST, 0);
             ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(t, CLSID_NkGainPlugIn));
         }},
        {"remove an effect", EDITKIND_TRACKFXCHAIN,
         [](tPROJECT* p) {
             tTRACK* t = TrackOf(p, 0);
             (void)EditTx_SaveTrack(p, t, UNDOSAVE_TRACKFXLIST, 0);
             // Removes the effect in front, so the one with parameter 0.5 moves up to index 0;
             // undo must put the removed one back before it, not at the end.
             ASSERT_EQ(NK_S_OK, TrackFx_Remove(p, t, 0, 0));
         }},
        {"reorder the chain", EDITKIND_TRACKFXCHAIN,
         [](tPROJECT* p) {
             tTRACK* t = TrackOf(p, 0);
             (void)EditTx_SaveTrack(p, t, UNDOSAVE_TRACKFXLIST, 0);
             ASSERT_EQ(NK_S_OK, TrackFx_MoveTo(t, 1, 0));
         }},
        {"bypass one effect", EDITKIND_TRACKFXBYPASS,
         [](tPROJECT* p) {
             tTRACK* t = TrackOf(p, 0);
             // Saves one effect by its index rather than the whole chain, which is enough because
             // the order and number of effects stay the same.
             EditTx_SaveTrackFx(p, t, 0, UNDOSAVE_TRACKFX);
             ASSERT_EQ(NK_S_OK, TrackFx_SetBypass(t, 0, 1));
         }},
        {"change an effect's parameter", EDITKIND_TRACKFXCHANGE,
         [](tPROJECT* p) {
             tTRACK* t = TrackOf(p, 0);
             EditTx_SaveTrackFx(p, t, 1, UNDOSAVE_TRACKFX);
             ASSERT_NE(nullptr, Params(t, 1));
             // Changes the second effect from the 0.5 set in RichProject to 0.125. A float holds
             // both exactly, so no rounding can blur the comparison.
             ASSERT_EQ(S_OK, Params(t, 1)->SetParam(0, 0.125f));
         }},
        {"the project summary", EDITKIND_PROJECTPROPERTIES,
         [](tPROJECT* p) {
             EditTx_SaveProjectPart(p, nullptr, UNDOSAVE_SUMMARY, 0);
             ASSERT_EQ(NK_S_OK, Summary_SetItem(&p->summary, SUMMARY_ID('I', 'A', 'R', 'T'), L"The Band"));
         }},
    };
    for (const UndoCase& c : cases) {
        // Each case gets a project of its own, since the cases address markers, events and effects
        // by index and an earlier edit would move them.
        tPROJECT* p = RichProject();
        ASSERT_NE(nullptr, p);
        ExpectUndoRedo(p, c);
        Project_Destroy(p);
    }
}

TEST_F(UndoRecordsTest, RoutingEditsComeBackExactly)
{
    const UndoCase cases[] = {
        {"route a bus into another", EDITKIND_MIXERROUTING,
         [](tPROJECT* p) {
             EditTx_SaveBus(p, STRIPKIND_BUS, 2, UNDOSAVE_STRIPOUTPUT);
             ASSERT_EQ(NK_S_OK, BusModel_SetStripOutput(p, 2, BUSROUTE_MASTER | 1, STRIPKIND_BUS, 3, 0));
         },
         RoutingBytes},
        {"the master's outputs", EDITKIND_MIXERROUTING,
         [](tPROJECT* p) {
             EditTx_SaveBus(p, STRIPKIND_MASTER, 0, UNDOSAVE_STRIPROUTING);
             ASSERT_EQ(NK_S_OK, BusModel_SetStripOutput(p, 0, 5, STRIPKIND_MASTER, 3, 0));
         },
         RoutingBytes},
        {"insert a bus", EDITKIND_INSERTBUS,
         [](tPROJECT* p) {
             // The record names the bus that is about to exist: with two buses the count plus one
             // is 3, the number the new bus takes.
             EditTx_SaveBus(p, STRIPKIND_BUS, BusModel_GetBusCount(p) + 1, UNDOSAVE_BUSINSERTED);
             ASSERT_EQ(NK_S_OK, BusModel_AddStrip(p, STRIPKIND_BUS, 0, 0, 0));
         },
         RoutingBytes},
        {"delete a bus the tracks use", EDITKIND_DELETEBUSES,
         [](tPROJECT* p) {
             // Deleting a bus reaches beyond the mixer: track 0 puts out to bus 1, so both tracks'
             // blocks and envelopes are saved in the same step as the bus.
             EditTx_SaveBus(p, STRIPKIND_BUS, 1, UNDOSAVE_BUSREMOVED);
             for (int32_t i = 0; i < 2; ++i)
                 (void)EditTx_SaveTrack(p, TrackOf(p, i), UNDOSAVE_BLOCKANDENVELOPES, 0);
             ASSERT_EQ(NK_S_OK, BusModel_DeleteStrip(p, 1, STRIPKIND_BUS, 0));
         },
         RoutingBytes},
        {"master to 5.1 and its channels", EDITKIND_BUSCHANNELS,
         [](tPROJECT* p) {
             // A change of the master's channels is not tied to one strip, so the whole audio
             // properties object is saved instead of a single bus.
             EditTx_SaveProjectPart(p, nullptr, UNDOSAVE_AUDIOPROPS, 0);
             ASSERT_EQ(NK_S_OK, BusModel_SetMasterMode(p, 2, 6));
         },
         RoutingBytes},
    };
    for (const UndoCase& c : cases) {
        tPROJECT* p = NewProject();
        ASSERT_NE(nullptr, p);
        // Two buses; the first track goes to bus A and sends to bus B.
        while (BusModel_GetBusCount(p) < 2)
            ASSERT_EQ(NK_S_OK, BusModel_AddStrip(p, STRIPKIND_BUS, 0, 0, 0));
        // The output number counts buses from 1, while the sends are an array counted from 0, so
        // the value 1 means bus A and slot 1 means bus B.
        TrackOf(p, 0)->block.audio.nOutputBus = 1;
        TrackOf(p, 0)->block.audio.aBusSends[1].fLevel = 0.5f;
        Project_SetModified(p, 0);
        ExpectUndoRedo(p, c);
        Project_Destroy(p);
    }
}

TEST_F(UndoRecordsTest, MarkersAndGroupsSurviveSaveAndUndoTogether)
{
    // The markers are in the project file now: one saved and opened again keeps them.
    tPROJECT* p = RichProject();
    // Does two jobs: it writes the file that Load opens next, and it keeps the bytes that the
    // project must match once both steps below are undone.
    const std::vector<uint8_t> image = SavedImage(p, m_save);
    ASSERT_FALSE(image.empty());
    tPROJECT* q = nullptr;
    ASSERT_EQ(NK_S_OK, Load(m_save, &q));
    ASSERT_EQ(3, q->pMarkers->nCount);
    EXPECT_STREQ(L"Verse", MarkerAt(q->pMarkers, 1)->szName);
    ASSERT_NE(nullptr, MarkerAt(q->pMarkers, 1)->pszSecond);
    EXPECT_STREQ(L"first verse", MarkerAt(q->pMarkers, 1)->pszSecond);
    ASSERT_EQ(1, q->pRegions->nCount);
    EXPECT_EQ(kSecond, MarkerAt(q->pRegions, 0)->nLength);
    Project_Destroy(q);

    // Several record kinds in one step and in a row, undone all and redone all.
    Commit(p, EDITKIND_DELETEMARKER, [](tPROJECT* p) {
        // Two lists saved in one transaction make one step, so a single undo has to bring back the
        // marker and the region together.
        EditTx_SaveMarkers(p, -1, UNDOSAVE_MARKERS);
        EditTx_SaveMarkers(p, -1, UNDOSAVE_REGIONS);
        CProjectLock lock(p, 1);
        RemoveMarker(p->pMarkers, 0);
        RemoveMarker(p->pRegions, 0);
    });
    // The state between the two steps, which the single redo at the end must reproduce: marker and
    // region gone, groups still there.
    const std::vector<uint8_t> one = SavedImage(p, m_save);
    Commit(p, EDITKIND_CLEARGROUP, [](tPROJECT* p) {
        EditTx_SaveEventGroups(p);
        EventGroup_DestroyAll(p);
        // Destroying the groups is followed by creating the groups object again, so the project
        // has an empty one rather than none.
        Project_CreateEventGroups(p);
    });
    EXPECT_EQ(0, EventOf(p, 0, 0)->nGroupCount);
    ASSERT_EQ(NK_S_OK, Undo(p, 2));
    EXPECT_EQ(image, SavedImage(p, m_save));
    EXPECT_EQ(1, EventOf(p, 0, 0)->nGroupCount) << "memberships follow the groups back";
    // Redoes one of the two undone steps, the older one, so the result is compared with the state
    // between them.
    ASSERT_EQ(NK_S_OK, Redo(p, 1));
    EXPECT_EQ(one, SavedImage(p, m_save));
    Project_Destroy(p);
}

TEST_F(UndoRecordsTest, VideoEffectChainsOfEventsAndTheOutputComeBackExactly)
{
    const UndoCase cases[] = {
        {"an effect put on a video event", EDITKIND_ADDPLUGIN,
         [](tPROJECT* p) {
             tEVENT* e = EventOf(p, 2, 0);
             ASSERT_NE(nullptr, e->props.pVideo);
             EditTx_SaveEvent(p, e, UNDOSAVE_EVENTFX, 0);
             // Event 0 is Picture, which has no effect yet, so this insertion starts its chain.
             // Event 1, Title, gets its effect in the loop below for the removal case.
             tNKVIDEOFILTERCACHE* fx = VideoFx_InsertPlugIn(&e->props.pVideo->pFxChain, CLSID_NkBrightnessFx, -1, -1);
             ASSERT_NE(nullptr, fx);
             VideoFx_SetHostContext(fx, e, VFXCHAIN_EVENT);
         }},
        {"the event's effect taken off again", EDITKIND_REMOVEPLUGIN,
         [](tPROJECT* p) {
             tEVENT* e = EventOf(p, 2, 1);
             EditTx_SaveEvent(p, e, UNDOSAVE_EVENTFX, 0);
             NkVideoPlugin_DestroyCacheList(e->props.pVideo->pFxChain);
             // The destroy call receives the pointer by value and cannot clear it, so it is set to
             // null here; otherwise the event would keep pointing at the freed chain.
             e->props.pVideo->pFxChain = nullptr;
         }},
        {"an effect on the video output", EDITKIND_ADDPLUGIN,
         [](tPROJECT* p) {
             EditTx_SaveProjectPart(p, nullptr, UNDOSAVE_OUTPUTFX, 0);
             tNKVIDEOFILTERCACHE* fx = VideoFx_InsertPlugIn(&p->pOutputFx, CLSID_NkBrightnessFx, -1, -1);
             ASSERT_NE(nullptr, fx);
             VideoFx_SetHostContext(fx, &p->videoOutput, VFXCHAIN_OUTPUT);
         }},
    };
    for (const UndoCase& c : cases) {
        tPROJECT* p = RichProject();
        tTRACK* v = TrackOf(p, 2);
        AddEvent(p, v, 0, 2 * kSecond, L"Picture");
        tEVENT* second = AddEvent(p, v, 3 * kSecond, 2 * kSecond, L"Title");
        tNKVIDEOFILTERCACHE* fx = VideoFx_InsertPlugIn(&second->props.pVideo->pFxChain, CLSID_NkBrightnessFx, -1, -1);
        ASSERT_NE(nullptr, fx);
        VideoFx_SetHostContext(fx, second, VFXCHAIN_EVENT);
        Project_SetModified(p, 0);
        ExpectUndoRedo(p, c);
        Project_Destroy(p);
    }
}

TEST_F(UndoRecordsTest, CommittedEditsOfPicturesDropThePrerenderedVideo)
{
    // A lambda can turn into a plain function pointer only if it captures nothing, so the counter
    // is static. It is set to zero by hand because a static keeps its value if the test is run
    // again in the same process.
    static int drops;
    drops = 0;
    tMODELHOOKS hooks = {};
    hooks.pfnPrerenderInvalidateTrack = [](tPROJECT*, tTRACK* track, int32_t) -> int32_t {
        // Counts only the calls that name no track, so an invalidation for one given track leaves
        // the counter alone.
        if (!track)
            ++drops;
        return 0;
    };
    Model_SetHooks(&hooks);
    // The hook is already in place while the project is built, so the count of 1 expected below
    // also requires that the setup made no call without a track.
    tPROJECT* p = RichProject();
    Commit(p, EDITKIND_MOVEEVENT, [](tPROJECT* p) {
        tEVENT* e = EventOf(p, 0, 1);
        EditTx_SaveEvent(p, e, UNDOSAVE_EVENT, 0);
        Event_SetStart(p, e, 9 * kSecond, nullptr, 0);
    });
    EXPECT_EQ(1, drops) << "an event edit may change any composited picture";
    Commit(p, EDITKIND_MARKERNAME, [](tPROJECT* p) {
        EditTx_SaveMarkers(p, 0, UNDOSAVE_MARKER);
        // "Start" is exactly as long as "Intro", so it fits the room allocated inside the item.
        wcscpy(MarkerAt(p->pMarkers, 0)->szName, L"Start");
    });
    EXPECT_EQ(1, drops) << "a marker changes no picture";
    // The hook is taken out before the project is destroyed, so neither the teardown nor a later
    // test calls into it.
    Model_SetHooks(nullptr);
    Project_Destroy(p);
}
