// Every kind of edit the model has, undone and redone through the history: the project must save
// exactly as before the edit after Undo, and exactly as after it after Redo.
#include "undo_harness.h"

#include "model/project_lock.h"
#include "persist/mem_stream.h"

using namespace undotest;

namespace {

// Drives one model edit after another through the undo history and compares saved images of the
// whole project, byte for byte. Each table entry pairs an edit kind with a lambda that both hands
// images to the transaction and changes the model, and a shared loop runs it on a project of its
// own. Two further tests stack six edits to check their order, and send a large saved image
// through the compressor and back. Positions and lengths are multiples of kSecond, 10,000,000
// units to the second.
const int64_t kSecond = 10000000;

tEVENT* EventOf(tPROJECT* p, int32_t track, int32_t index)
{
    return Track_GetEvent(TrackOf(p, track), index);
}

class UndoEditsTest : public UndoTest {};

} // namespace

TEST_F(UndoEditsTest, EveryEditComesBackExactly)
{
    // A local copy, because a lambda can capture a local by value but not a member; the media
    // removal case keeps its own string this way.
    const std::wstring wavB = m_wavB;
    const std::wstring extra = dir.Path(L"c.wav");
    fixtures::WavSpec shortWav;
    shortWav.frames = 8000;
    fixtures::WriteWav(extra, shortWav);
    // The order of save and change matters in every entry. What the edit creates is saved once it
    // exists, as an insertion; what it changes or removes is saved before it is touched, because
    // afterwards the old state is gone.
    const UndoCase cases[] = {
        {"add a track", EDITKIND_ADDTRACK,
         [](tPROJECT* p) {
             tTRACK* t = nullptr;
             // A failed ASSERT inside a lambda returns from that lambda only, so the test itself
             // goes on to the comparison.
             ASSERT_EQ(NK_S_OK, Track_Create(&t, p, TRACKTYPE_AUDIO, 1, L"New"));
             (void)EditTx_SaveTrack(p, t, UNDOSAVE_TRACKINSERTED, 0);
         }},
        {"delete a track with its events", EDITKIND_DELETETRACK,
         [](tPROJECT* p) {
             tTRACK* t = TrackOf(p, 0);
             (void)EditTx_SaveTrack(p, t, UNDOSAVE_TRACKREMOVED, 0);
             ASSERT_EQ(NK_S_OK, Track_Remove(p, t, 1));
         }},
        {"duplicate a track", EDITKIND_DUPLICATETRACK,
         [](tPROJECT* p) {
             tTRACK* copy = nullptr;
             ASSERT_EQ(NK_S_OK, Track_Duplicate(p, TrackOf(p, 0), &copy, 1));
             (void)EditTx_SaveTrack(p, copy, UNDOSAVE_TRACKINSERTED, 0);
         }},
        {"move a track", EDITKIND_MOVETRACK,
         [](tPROJECT* p) {
             EditTx_SaveTrackOrder(p, UNDOSAVE_TRACKORDER);
             CProjectLock lock(p, 1);
             // The slots are swapped directly, so the tracks must be renumbered afterwards, under
             // the same lock. Slot 2 needs a project of at least three tracks.
             tTRACK** items = static_cast<tTRACK**>(p->pTracks->pItems);
             std::swap(items[0], items[2]);
             Project_RenumberTracks(p);
         }},
        {"rename a track", EDITKIND_TRACKNAME,
         [](tPROJECT* p) {
             (void)EditTx_SaveTrack(p, TrackOf(p, 1), UNDOSAVE_TRACKHEADER, 0);
             ASSERT_EQ(NK_S_OK, Track_SetName(p, TrackOf(p, 1), L"Bass"));
         }},
        {"add an event", EDITKIND_ADDEVENT,
         [](tPROJECT* p) {
             tEVENT* e = nullptr;
             ASSERT_EQ(NK_S_OK, Event_Create(&e, p, TrackOf(p, 1), TRACKTYPE_AUDIO, 9 * kSecond, L"Added", kSecond));
             e->nLength = kSecond;
             EditTx_SaveEvent(p, e, UNDOSAVE_EVENTINSERTED, 0);
         }},
        {"delete an event", EDITKIND_DELETEEVENT,
         [](tPROJECT* p) {
             tEVENT* e = EventOf(p, 0, 2);
             EditTx_SaveEvent(p, e, UNDOSAVE_EVENT, 0);
             ASSERT_EQ(NK_S_OK, Track_DeleteEvent(p, e, 1));
         }},
        {"move an event past its neighbours", EDITKIND_MOVEEVENT,
         [](tPROJECT* p) {
             tEVENT* e = EventOf(p, 0, 0);
             EditTx_SaveEvent(p, e, UNDOSAVE_EVENT, 0);
             ASSERT_EQ(NK_S_OK, Event_SetStart(p, e, 5 * kSecond, nullptr, 0));
         }},
        {"move an event to another track", EDITKIND_MOVEEVENT,
         [](tPROJECT* p) {
             tEVENT* e = EventOf(p, 0, 1);
             EditTx_SaveEvent(p, e, UNDOSAVE_EVENT, 0);
             // The event is saved on both sides of this call: in its old place before, and as an
             // insertion on the new track after. The same pointer serves both saves.
             ASSERT_EQ(NK_S_OK, Event_MoveToTrack(p, TrackOf(p, 1), e, 7 * kSecond, 0));
             EditTx_SaveEvent(p, e, UNDOSAVE_EVENTINSERTED, 1);
         }},
        {"trim both ends", EDITKIND_TRIMEVENT,
         [](tPROJECT* p) {
             tEVENT* e = EventOf(p, 0, 3);
             EditTx_SaveEvent(p, e, UNDOSAVE_EVENT, 0);
             // The new start works out to 62,500,000 and the new end to 65,000,000, which leaves a
             // quarter of a second between them.
             ASSERT_EQ(NK_S_OK, Event_TrimStart(p, e, 6 * kSecond + kSecond / 4));
             ASSERT_EQ(NK_S_OK, Event_TrimEnd(p, e, 6 * kSecond + kSecond / 2));
         }},
        {"split an event", EDITKIND_SPLITEVENT,
         [](tPROJECT* p) {
             // A split changes this event and adds another to its track, so the events of the
             // whole track are saved instead of the one event. The cut is at 40,000,000 +
             // 3,333,333 = 43,333,333; the integer division drops the remainder.
             tEVENT* e = EventOf(p, 0, 2);
             (void)EditTx_SaveTrack(p, e->pTrack, UNDOSAVE_TRACKEVENTS, 0);
             tEVENT* right = nullptr;
             int32_t value = 0;
             ASSERT_EQ(NK_S_OK, Event_Split(p, e, 4 * kSecond + kSecond / 3, 0, 0, &right, &value, 0, 0));
         }},
        {"add a take of a new media", EDITKIND_ADDTAKE,
         [extra](tPROJECT* p) {
             // Each object is saved as the edit comes to it: the media as it enters the pool,
             // then the event it goes into.
             tMEDIA* m = nullptr;
             ASSERT_EQ(NK_S_OK, MediaPool_FindOrOpen(&p->mediaPool, extra.c_str(), &m, 0, nullptr));
             // Undo applies the images of a step last to first: the event gives up its new take
             // before the media leaves the pool. Saving the two the other way round would reverse
             // that.
             EditTx_SaveMedia(p, UNDOSAVE_MEDIAADDED, m);
             tEVENT* e = EventOf(p, 1, 0);
             EditTx_SaveEvent(p, e, UNDOSAVE_EVENT, 0);
             ASSERT_EQ(NK_S_OK, Event_AddTake(p, e, m, nullptr, 0, 1, 1));
         }},
        {"change the active take", EDITKIND_ACTIVETAKE,
         [](tPROJECT* p) {
             // The event at index 2 of the first track must have at least two takes, as this case
             // and the next both use take 1.
             tEVENT* e = EventOf(p, 0, 2);
             EditTx_SaveEvent(p, e, UNDOSAVE_EVENT, 0);
             ASSERT_EQ(NK_S_OK, Event_SetActiveTake(p, e, 1));
         }},
        {"rename a take", EDITKIND_TAKENAME,
         [](tPROJECT* p) {
             tEVENT* e = EventOf(p, 0, 2);
             EditTx_SaveEvent(p, e, UNDOSAVE_EVENT, 0);
             ASSERT_EQ(NK_S_OK, Take_SetName(Event_GetTake(e, 1), L"Renamed"));
         }},
        {"delete a take", EDITKIND_DELETETAKE,
         [](tPROJECT* p) {
             tEVENT* e = EventOf(p, 0, 2);
             EditTx_SaveEvent(p, e, UNDOSAVE_EVENT, 0);
             ASSERT_EQ(NK_S_OK, Event_DeleteTake(p, e, Event_GetTake(e, 0)));
         }},
        {"add media to the project", EDITKIND_MEDIAADDED,
         [extra](tPROJECT* p) {
             tMEDIA* m = nullptr;
             ASSERT_EQ(NK_S_OK, MediaPool_FindOrOpen(&p->mediaPool, extra.c_str(), &m, 0, nullptr));
             EditTx_SaveMedia(p, UNDOSAVE_MEDIAADDED, m);
         }},
        {"remove media with the events that use it", EDITKIND_MEDIAREMOVED,
         [wavB](tPROJECT* p) {
             // The events with a take of it go first, then the media.
             tTRACK* t = TrackOf(p, 1);
             (void)EditTx_SaveTrack(p, t, UNDOSAVE_TRACKEVENTS, 0);
             // Index 2 is looked up here and again for the deletion. Only the other track changes
             // in between, so both lookups give the same event.
             EditTx_SaveEvent(p, EventOf(p, 0, 2), UNDOSAVE_EVENT, 0);
             ASSERT_EQ(NK_S_OK, Track_DeleteAllEvents(p, t));
             ASSERT_EQ(NK_S_OK, Track_DeleteEvent(p, EventOf(p, 0, 2), 1));
             tMEDIA* m = nullptr;
             ASSERT_EQ(NK_S_OK, MediaPool_Find(&p->mediaPool, wavB.c_str(), &m));
             EditTx_SaveMedia(p, UNDOSAVE_MEDIAREMOVED, m);
             // Its own use goes last.
             tMEDIAPOOLNODE* n = MediaPool_FindNode(&p->mediaPool, wavB.c_str());
             // The node is looked up again after each release, because the last release may take
             // it out of the pool and leave the old pointer stale. Both a null and the end node
             // count as not found. With a use count of 2 the loop releases twice.
             while (n && n != MediaPool_EndNode(&p->mediaPool) && n->nUseCount > 0) {
                 ASSERT_EQ(NK_S_OK, MediaPool_ReleaseNode(&p->mediaPool, n, 1, nullptr, 0));
                 n = MediaPool_FindNode(&p->mediaPool, wavB.c_str());
             }
             // The edit only counts if the media has really left the pool; otherwise the undo
             // below would have nothing to bring back.
             ASSERT_NE(NK_S_OK, MediaPool_Find(&p->mediaPool, wavB.c_str(), &m));
         }},
        {"the whole pool as one image", EDITKIND_REMOVEUNUSEDMEDIA,
         [extra](tPROJECT* p) {
             // The image covers the pool as a whole and so takes no media pointer. The file opened
             // afterwards needs no save of its own.
             EditTx_SaveMedia(p, UNDOSAVE_MEDIAPOOL, nullptr);
             EditTx_SaveMedia(p, UNDOSAVE_MEDIAPOOL, nullptr);  // once per transaction
             tMEDIA* m = nullptr;
             ASSERT_EQ(NK_S_OK, MediaPool_FindOrOpen(&p->mediaPool, extra.c_str(), &m, 0, nullptr));
         }},
        {"project settings", EDITKIND_PROJECTPROPERTIES,
         [](tPROJECT* p) {
             // The settings are saved before the lock is taken; the lock then covers the direct
             // writes to the project's fields.
             EditTx_SaveProjectPart(p, nullptr, UNDOSAVE_SETTINGS, 0);
             CProjectLock lock(p, 1);
             p->timeFormat.dTempo = 97.5;
             wcscpy(p->szRecordFolder, L"C:\\Takes");
         }},
        {"all tracks as one image", EDITKIND_RUNSCRIPT,
         [](tPROJECT* p) {
             // One image of all tracks stands for both changes that follow, a removal and a
             // rename, with no further saves.
             EditTx_SaveTrackOrder(p, UNDOSAVE_ALLTRACKS);
             ASSERT_EQ(NK_S_OK, Track_Remove(p, TrackOf(p, 1), 1));
             ASSERT_EQ(NK_S_OK, Track_SetName(p, TrackOf(p, 0), L"Only"));
         }},
    };
    for (const UndoCase& c : cases) {
        // A new project for each case keeps the track and event indexes in the lambdas valid,
        // whatever the case before it did.
        tPROJECT* p = NewProject();
        ASSERT_NE(nullptr, p);
        ExpectUndoRedo(p, c);
        Project_Destroy(p);
    }
}

TEST_F(UndoEditsTest, EditsStackUpAndComeBackInOrder)
{
    tPROJECT* p = NewProject();
    // states[0] is the project before the first edit and states[i] the project after i edits.
    std::vector<std::vector<uint8_t>> states = {SavedImage(p, m_save)};
    for (int i = 0; i < 6; ++i) {
        Commit(p, EDITKIND_MOVEEVENT, [i](tPROJECT* p) {
            // The index runs 0, 1, 2, 3, 0, 1 while the start runs from 20 to 25 seconds, so the
            // track needs at least four events.
            tEVENT* e = EventOf(p, 0, i % 4);
            EditTx_SaveEvent(p, e, UNDOSAVE_EVENT, 0);
            EditTx_SaveEvent(p, e, UNDOSAVE_EVENT, 0);  // once per transaction
            Event_SetStart(p, e, (20 + i) * kSecond, nullptr, 0);
        });
        states.push_back(SavedImage(p, m_save));
    }
    tUNDOBUFFER* u = Project_GetUndoManager(p);
    // Six edits of the same kind stay six records; the second save inside each adds no step
    // either.
    EXPECT_EQ(6u, UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(u)));
    for (int i = 5; i >= 0; --i) {
        ASSERT_EQ(NK_S_OK, Undo(p));
        EXPECT_EQ(states[i], SavedImage(p, m_save)) << "after undoing to " << i;
    }
    // All six steps in one call, where the undo above went one at a time; both routes must meet
    // the same images.
    ASSERT_EQ(NK_S_OK, Redo(p, 6));
    EXPECT_EQ(states[6], SavedImage(p, m_save));
    EXPECT_EQ(6, UndoBuffer_GetModifiedCount(u));
    Project_Destroy(p);
}

TEST_F(UndoEditsTest, ProjectImagesCompressAndComeBackWhole)
{
    // The added events start at 10, 11 and so on up to 309 seconds and last half a second, so they
    // do not overlap. One in three, 100 in all, has a name.
    tPROJECT* p = NewProject();
    // A larger project: many events of few kinds, as real projects are.
    for (int i = 0; i < 300; ++i)
        AddEvent(p, TrackOf(p, 1), (10 + i) * kSecond, kSecond / 2, i % 3 ? nullptr : L"Verse");
    const std::vector<uint8_t> image = SavedImage(p, m_save);
    // The output buffer is sized by the compressor's own bound for this input length.
    std::vector<uint8_t> packed(Lzrw_CompressBound(static_cast<uint32_t>(image.size())));
    uint32_t size = 0;
    ASSERT_EQ(NK_S_OK, Lzrw_Compress(image.data(), static_cast<uint32_t>(image.size()), packed.data(),
                                     static_cast<uint32_t>(packed.size()), &size));
    // An image of 30,000 bytes, for example, must pack into fewer than 10,000.
    EXPECT_LT(size, image.size() / 3) << "records of one shape compress well";
    std::vector<uint8_t> back(image.size());
    uint32_t produced = 0;
    ASSERT_EQ(NK_S_OK, Lzrw_Decompress(packed.data(), size, back.data(), static_cast<uint32_t>(back.size()), &produced));
    // The buffer already has the full length, so comparing it alone would not show a wrong count
    // reported by the decompressor.
    EXPECT_EQ(image.size(), produced);
    EXPECT_EQ(image, back);
    Project_Destroy(p);
}
