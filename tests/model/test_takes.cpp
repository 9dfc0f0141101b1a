/*
 * Checks how an event holds its takes and how takes count as uses of their media in a pool. Adding
 * a take counts a use and deleting it gives the use back; a media whose last use goes leaves the
 * project's pool, while the application pool keeps it. An event whose one take is active has no
 * take list, and the list appears when a second take comes or no take is active. Further tests
 * cover refused calls, names, offset and length ranges, media replacement, splitting, memory
 * blocks and the lock between threads. The tests share a track and two media of different lengths.
 */
#include "model_fixture.h"

#include "model/model_hooks.h"
#include "model/project_lock.h"

#include <atomic>
#include <thread>

namespace {

// The two media have lengths 100 and 400, so a length read from a take also tells which media it
// came from.
class TakeTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        track = AddTrack(TRACKTYPE_AUDIO);
        media = MakeMedia(project, L"C:\\media\\First.wav", MEDIASTREAM_AUDIO, 100);
        second = MakeMedia(project, L"C:\\media\\Second.wav", MEDIASTREAM_AUDIO, 400);
        ASSERT_NE(nullptr, media);
        ASSERT_NE(nullptr, second);
    }

    // Answers -1 for a media that is no longer in the project's pool, which differs from 0, a
    // media listed there without uses.
    int32_t Uses(tMEDIA* m) { return MediaPool_GetUseCount(&project->mediaPool, m); }

    tTRACK* track = nullptr;
    tMEDIA* media = nullptr;
    tMEDIA* second = nullptr;
};

TEST_F(TakeTest, OneTakeNeedsNoListTwoTakesDo)
{
    tEVENT* e = AddEvent(track, 0, 50);
    // The last argument makes the new take the active one; the tests that pass 0 there keep the
    // active take as it was.
    ASSERT_EQ(NK_S_OK, Event_AddTake(project, e, media, nullptr, 0, 1, 1));
    EXPECT_NE(nullptr, e->pActiveTake);
    EXPECT_EQ(nullptr, e->pTakes);
    EXPECT_EQ(1, Event_GetTakeCount(e));
    EXPECT_EQ(0, Event_GetActiveTakeIndex(e));
    EXPECT_EQ(1, Uses(media));
    EXPECT_EQ(OBJKIND_TAKE, e->pActiveTake->nKind);
    EXPECT_EQ(e, e->pActiveTake->pEvent);
    // Without a source take the new take spans the whole media, 100, and not the event's 50.
    EXPECT_EQ(100, e->pActiveTake->nLength);

    ASSERT_EQ(NK_S_OK, Event_AddTake(project, e, second, nullptr, 0, 1, 1));
    ASSERT_NE(nullptr, e->pTakes);
    EXPECT_EQ(2, e->pTakes->nCount);
    EXPECT_EQ(2, Event_GetTakeCount(e));
    EXPECT_EQ(1, Event_GetActiveTakeIndex(e));
    EXPECT_EQ(second, e->pActiveTake->pMedia);
    EXPECT_EQ(media, Event_GetTake(e, 0)->pMedia);
    // Indexes run from 0 to the count less one; past the end the answer is null and not an error
    // code.
    EXPECT_EQ(nullptr, Event_GetTake(e, 2));
    EXPECT_EQ(1, Uses(second));

    // Deleting the inactive take leaves a single active one, so the list goes again and
    // pActiveTake alone holds the take.
    ASSERT_EQ(NK_S_OK, Event_DeleteTake(project, e, Event_GetTake(e, 0)));
    EXPECT_EQ(nullptr, e->pTakes);
    EXPECT_EQ(1, Event_GetTakeCount(e));
    EXPECT_EQ(second, e->pActiveTake->pMedia);
}

TEST_F(TakeTest, NoActiveTakeKeepsTheTakeInAList)
{
    tEVENT* e = AddEventWithTake(track, media, 0, 50);
    tTAKE* take = e->pActiveTake;
    // Index -1 means no active take. The take is then no longer reachable through pActiveTake, so
    // a list of one has to hold it.
    ASSERT_EQ(NK_S_OK, Event_SetActiveTake(project, e, -1));
    EXPECT_EQ(nullptr, e->pActiveTake);
    ASSERT_NE(nullptr, e->pTakes);
    EXPECT_EQ(1, e->pTakes->nCount);
    EXPECT_EQ(take, Event_GetTake(e, 0));
    EXPECT_EQ(-1, Event_GetActiveTakeIndex(e));
    EXPECT_EQ(1, Event_GetTakeCount(e));
    EXPECT_EQ(NK_E_FAIL, Event_SetActiveTake(project, e, 1));
    // The way back: the same take becomes active again and the list of one is dropped.
    ASSERT_EQ(NK_S_OK, Event_SetActiveTake(project, e, 0));
    EXPECT_EQ(take, e->pActiveTake);
    EXPECT_EQ(nullptr, e->pTakes);
}

TEST_F(TakeTest, DeletingTheActiveTakeMarksTheEvent)
{
    tEVENT* e = AddEventWithTake(track, media, 0, 50);
    // The flag and the noted changes are cleared first, so that what is found afterwards comes
    // from the deletion.
    e->dwFlags &= ~EVF_QUICKFADES;
    ClearChanges();
    ASSERT_EQ(NK_S_OK, Event_DeleteTake(project, e, e->pActiveTake));
    EXPECT_EQ(nullptr, e->pActiveTake);
    EXPECT_TRUE(e->dwFlags & EVF_QUICKFADES);
    EXPECT_TRUE(OwnChanges() & PRJCHG_EVENT);
    EXPECT_TRUE(OwnChanges() & PRJCHG_TRACKCONTENT);
    EXPECT_EQ(0, Event_GetTakeCount(e));
    tTAKE stranger{};
    EXPECT_EQ(NK_E_FAIL, Event_DeleteTake(project, e, &stranger));
}

TEST_F(TakeTest, TakesCountUsesOfTheirMedia)
{
    MediaPool_AddRef(&project->mediaPool, media, 1);   // the pool's own listing
    tEVENT* a = AddEventWithTake(track, media, 0, 50);
    tEVENT* b = AddEventWithTake(track, media, 100, 50);
    // One use for the pool's listing and one for each of the two takes. The listing's use keeps
    // the media in the pool when both takes have gone, at a count of 1.
    EXPECT_EQ(3, Uses(media));
    EXPECT_EQ(3, media->nUseCount);
    // Deleting a whole event gives back the uses of its takes, just as deleting the take alone
    // does below.
    ASSERT_EQ(NK_S_OK, Track_DeleteEvent(project, a, 1));
    EXPECT_EQ(2, Uses(media));
    ASSERT_EQ(NK_S_OK, Event_DeleteTake(project, b, b->pActiveTake));
    EXPECT_EQ(1, Uses(media));
}

TEST_F(TakeTest, MediaOutsideThePoolCannotBeTaken)
{
    tEVENT* e = AddEvent(track, 0, 50);
    // This media is constructed but not inserted into a pool, so the test has to destroy it
    // itself.
    tMEDIA* stray = Media_Construct();
    ASSERT_NE(nullptr, stray);
    std::wcscpy(stray->szPath, L"C:\\elsewhere\\x.wav");
    EXPECT_EQ(NK_E_INVALIDARG, Event_AddTake(project, e, stray, nullptr, 0, 1, 1));
    EXPECT_EQ(0, Event_GetTakeCount(e));
    EXPECT_EQ(NK_E_INVALIDARG, Event_AddTake(project, e, nullptr, nullptr, 0, 1, 1));
    Media_Destroy(stray);
}

TEST_F(TakeTest, FirstTakeGivesAnEmptyEventItsLength)
{
    tEVENT* e = nullptr;
    ASSERT_EQ(NK_S_OK, Event_Create(&e, project, track, TRACKTYPE_AUDIO, 0, nullptr, 0));
    // An event of length 0 takes the length of its first take, here the 400 of the second media,
    // and the span of its envelopes follows.
    ASSERT_EQ(0, e->nLength);
    ASSERT_EQ(NK_S_OK, Event_AddTake(project, e, second, nullptr, 0, 1, 1));
    EXPECT_EQ(400, e->nLength);
    EXPECT_EQ(400, Event_EditEnvelopes(e)->nSpan);
}

TEST_F(TakeTest, TakeNames)
{
    tEVENT* e = AddEventWithTake(track, media, 0, 50);
    tTAKE* take = e->pActiveTake;
    ClearChanges();
    EXPECT_EQ(NK_S_OK, Take_SetName(take, L"Best one"));
    EXPECT_STREQ(L"Best one", take->pszName);
    EXPECT_TRUE(OwnChanges() & PRJCHG_EVENT);
    // Setting the name it already has answers NK_S_FALSE, which still counts as success but says
    // that nothing changed.
    EXPECT_EQ(NK_S_FALSE, Take_SetName(take, L"Best one"));
    // The placeholder text is not stored as a name: it clears the name to null.
    EXPECT_EQ(NK_S_OK, Take_SetName(take, L"<Unnamed Take>"));
    EXPECT_EQ(nullptr, take->pszName);
    EXPECT_EQ(NK_S_FALSE, Take_SetName(take, L""));
    EXPECT_EQ(NK_E_INVALIDARG, Take_SetName(nullptr, L"x"));

    tTAKE source{};
    source.nLength = 10;
    source.pszName = const_cast<wchar_t*>(L"Copied");
    // The source take supplies the name of the new one. The new take is not made active, so it is
    // found at index 1 while the first stays active.
    ASSERT_EQ(NK_S_OK, Event_AddTake(project, e, second, &source, 0, 1, 0));
    EXPECT_STREQ(L"Copied", Event_GetTake(e, 1)->pszName);
    EXPECT_EQ(take, e->pActiveTake);
}

TEST_F(TakeTest, ChoosingTheActiveTakeAgainChangesNothing)
{
    tEVENT* e = AddEventWithTake(track, media, 0, 50);
    ASSERT_EQ(NK_S_OK, Event_AddTake(project, e, second, nullptr, 0, 1, 0));
    // The event's own change count is compared as well as the pending changes, because choosing
    // the active take again must touch neither.
    int32_t count = e->nChangeCount;
    ClearChanges();
    EXPECT_EQ(NK_S_FALSE, Event_SetActiveTake(project, e, 0));
    EXPECT_EQ(0, OwnChanges());
    EXPECT_EQ(count, e->nChangeCount);
    EXPECT_EQ(NK_S_OK, Event_SetActiveTake(project, e, 1));
    EXPECT_EQ(second, e->pActiveTake->pMedia);
    EXPECT_TRUE(OwnChanges() & PRJCHG_EVENT);
}

// Calls that name a take of another event, a take twice or no media answer 0x80070057 and leave both
// events and the pool's counts as they were.
TEST_F(TakeTest, TakesOfOtherEventsAreRefused)
{
    // The offsets 5 and 7 differ from each other and from the 20 tried below, so a range written
    // to the wrong take would show.
    tEVENT* e = AddEventWithTake(track, media, 0, 50, 5);
    tEVENT* other = AddEventWithTake(track, second, 100, 50, 7);
    tTAKE* mine = e->pActiveTake;
    tTAKE* theirs = other->pActiveTake;
    int64_t offset = 20, length = 10;
    // The calls run while the array is being filled, in the order written; the loop afterwards
    // compares their answers. The checks below the loop therefore see the state after all eight
    // refusals.
    struct Case {
        const char* what;
        NKRESULT got, expected;
    } cases[] = {
        {"range of another's take", Event_SetTakeRange(e, theirs, &offset, &length), NK_E_INVALIDARG},
        {"range query of another's take", Event_GetTakeRange(project, e, theirs, &offset, &length, 0),
         NK_E_INVALIDARG},
        {"insert another's take", Event_InsertTake(project, e, theirs, 1, 1), NK_E_INVALIDARG},
        {"insert a take twice", Event_InsertTake(project, e, mine, 1, 0), NK_E_INVALIDARG},
        {"delete another's take", Event_DeleteTake(project, e, theirs), NK_E_FAIL},
        {"add without media", Event_AddTake(project, e, nullptr, nullptr, 0, 1, 1), NK_E_INVALIDARG},
        {"add stream -1", Event_AddTake(project, e, media, nullptr, -1, 1, 1), NK_E_INVALIDARG},
        {"active index past the end", Event_SetActiveTake(project, e, 1), NK_E_FAIL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.got) << c.what;
    EXPECT_EQ(5, mine->nOffset);
    EXPECT_EQ(7, theirs->nOffset);
    EXPECT_EQ(50, theirs->nLength);
    EXPECT_EQ(other, theirs->pEvent);
    EXPECT_EQ(nullptr, e->pTakes);
    EXPECT_EQ(1, Event_GetTakeCount(e));
    EXPECT_EQ(1, Uses(media));
    EXPECT_EQ(1, Uses(second));
}

// An event of many takes: each knows it is the event's, the list empties from the end without a
// search from the front, and the event goes with all its uses given back.
// A new event keeps its name and its first take in its own block: one heap block for an event with
// a name and a take. Names and takes replaced, deleted and added again there leak nothing (the
// fixture counts) and read as before.
TEST_F(TakeTest, AnEventsNameAndFirstTakeLiveInItsBlock)
{
    // Blocks are counted relative to this number, since the fixture's project, track and media
    // already hold some.
    int32_t live = Mem_GetLiveCount();
    tEVENT* e = nullptr;
    // The name is tidied on the way in: the outer blanks go and the tab becomes a space, giving
    // "Drums take".
    ASSERT_EQ(NK_S_OK, Event_Create(&e, project, track, TRACKTYPE_AUDIO, 0, L"  Drums\ttake ", 100));
    EXPECT_STREQ(L"Drums take", e->pszName);
    tTAKE source = {};
    source.nLength = 50;
    ASSERT_EQ(NK_S_OK, Event_AddTake(project, e, media, &source, 0, 1, 1));
    EXPECT_TRUE(Event_HoldsTakeInBlock(e, e->pActiveTake));
    EXPECT_EQ(live + 1, Mem_GetLiveCount()) << "record, properties, name and take in one block";

    // A second take has a block of its own; the first, deleted, leaves its room to the next (the
    // second keeps the media in the pool meanwhile).
    ASSERT_EQ(NK_S_OK, Event_AddTake(project, e, media, &source, 0, 1, 0));
    tTAKE* other = Event_GetTake(e, 1);
    EXPECT_FALSE(Event_HoldsTakeInBlock(e, other));
    // The deleted take was the active one, so no take is active while the other remains in the
    // list.
    ASSERT_EQ(NK_S_OK, Event_DeleteTake(project, e, Event_GetTake(e, 0)));
    EXPECT_EQ(nullptr, e->pActiveTake);
    // The room in the event's block is free again, so this take goes there although it is the
    // second one the event now holds.
    ASSERT_EQ(NK_S_OK, Event_AddTake(project, e, second, &source, 0, 1, 1));
    EXPECT_TRUE(Event_HoldsTakeInBlock(e, e->pActiveTake));
    EXPECT_EQ(second, e->pActiveTake->pMedia);
    EXPECT_EQ(2, Event_GetTakeCount(e));
    EXPECT_EQ(1, Uses(media));
    EXPECT_EQ(1, Uses(second));

    // Renaming puts the name in a block of its own; the same name again changes nothing.
    EXPECT_EQ(NK_S_FALSE, Event_SetName(project, track, e, L"Drums take"));
    ASSERT_EQ(NK_S_OK, Event_SetName(project, track, e, L"Bass"));
    EXPECT_STREQ(L"Bass", e->pszName);
    ASSERT_EQ(NK_S_OK, Event_SetName(project, track, e, nullptr));
    EXPECT_EQ(nullptr, e->pszName);

    // An event made without a name, and one whose block could not be had.
    tEVENT* plain = nullptr;
    // A name of blanks has nothing left after tidying and is stored as no name.
    ASSERT_EQ(NK_S_OK, Event_Create(&plain, project, track, TRACKTYPE_AUDIO, 200, L"   ", 100));
    EXPECT_EQ(nullptr, plain->pszName);
    ASSERT_EQ(NK_S_OK, Event_SetName(project, track, plain, L"Later"));
    EXPECT_STREQ(L"Later", plain->pszName);
    // 0 makes the next allocation fail and -1 ends the failing. It has to be ended before anything
    // else allocates, or later calls would fail too.
    Mem_SetFailAfter(0);
    tEVENT* none = nullptr;
    EXPECT_EQ(NK_E_OUTOFMEMORY, Event_Create(&none, project, track, TRACKTYPE_AUDIO, 300, L"Gone", 100));
    Mem_SetFailAfter(-1);
    EXPECT_EQ(nullptr, none);
    // The two events made above are there; the failed creation left nothing on the track.
    EXPECT_EQ(2, Track_GetEventCount(track));
}

TEST_F(TakeTest, ManyTakesComeAndGoInLinearTime)
{
    // Even indexes use the first media and odd ones the second, so each gets 25000 uses. The
    // number is large so that a search through the list for each take would be felt in the running
    // time.
    constexpr int kTakes = 50000;
    tEVENT* e = AddEvent(track, 0, 50);
    for (int i = 0; i < kTakes; ++i)
        ASSERT_EQ(NK_S_OK, Event_AddTake(project, e, i % 2 ? second : media, nullptr, 0, 1, i == 10)) << i;
    EXPECT_EQ(kTakes, Event_GetTakeCount(e));
    EXPECT_EQ(10, Event_GetActiveTakeIndex(e));
    EXPECT_EQ(kTakes / 2, Uses(media));
    EXPECT_EQ(kTakes / 2, Uses(second));
    tTAKE* last = Event_GetTake(e, kTakes - 1);
    EXPECT_EQ(NK_E_INVALIDARG, Event_InsertTake(project, e, last, 1, 0)) << "a take enters once";
    int64_t offset = -1, length = -1;
    EXPECT_EQ(NK_S_OK, Event_GetTakeRange(project, e, last, &offset, &length, 0));

    // A take made for the event but never put in is not one of its takes.
    tTAKE* loose = nullptr;
    // The copy names e as its event but is not put among its takes. Membership therefore cannot be
    // judged by the take's pEvent alone, and the caller has to free the copy.
    ASSERT_EQ(NK_S_OK, Take_Copy(e, media, nullptr, 0, &loose));
    EXPECT_EQ(NK_E_INVALIDARG, Event_GetTakeRange(project, e, loose, &offset, &length, 0));
    EXPECT_EQ(NK_E_FAIL, Event_DeleteTake(project, e, loose));
    Take_Free(loose);

    // Deletes takes 49999 down to 49000, 500 of each media, always the last one, so the takes
    // before it keep their indexes.
    for (int i = kTakes - 1; i >= kTakes - 1000; --i)
        ASSERT_EQ(NK_S_OK, Event_DeleteTake(project, e, Event_GetTake(e, i))) << i;
    // Take 5 uses the second media and lies before the active take, whose index therefore drops
    // from 10 to 9.
    ASSERT_EQ(NK_S_OK, Event_DeleteTake(project, e, Event_GetTake(e, 5)));
    EXPECT_EQ(kTakes - 1001, Event_GetTakeCount(e));
    EXPECT_EQ(9, Event_GetActiveTakeIndex(e));
    // The active take was added as number 10 and uses the first media. With it both media have
    // lost 501 uses, 25000 - 501 = 24499 each, so the loose copy left no use behind.
    EXPECT_EQ(NK_S_OK, Event_DeleteTake(project, e, e->pActiveTake));
    EXPECT_EQ(nullptr, e->pActiveTake);
    EXPECT_EQ(kTakes / 2 - 501, Uses(media));
    EXPECT_EQ(kTakes / 2 - 501, Uses(second));

    ASSERT_EQ(NK_S_OK, Track_DeleteEvent(project, e, 1));
    EXPECT_EQ(0, Track_GetEventCount(track));
    EXPECT_EQ(-1, Uses(media)) << "the last use took the media out of the project's pool";
    EXPECT_EQ(-1, Uses(second));
}

// A worker's range query finds out whose take it names under the shared lock: while the owner thread
// holds the lock for an edit the query waits, even for a take the event does not hold.
TEST_F(TakeTest, RangeQueriesOfWorkersWaitForTheEditor)
{
    tEVENT* e = AddEventWithTake(track, media, 0, 50);
    ASSERT_EQ(NK_S_OK, Event_AddTake(project, e, second, nullptr, 0, 1, 0));
    tEVENT* other = AddEventWithTake(track, second, 100, 50);
    // Atomic because this thread reads it while the worker may be writing it. The plain result is
    // read after the join, which orders the two accesses.
    std::atomic<bool> answered{false};
    NKRESULT result = NK_S_OK;
    Project_Lock(project, 1);
    std::thread worker([&] {
        int64_t offset = 0, length = 0;
        result = Event_GetTakeRange(project, e, other->pActiveTake, &offset, &length, 0);
        answered = true;
    });
    // Gives the worker time to reach the query. An answer that did not wait for the lock would
    // most likely be seen by the check below.
    Sleep(50);
    EXPECT_FALSE(answered.load());
    // The lock has to be released before the join: the worker waits for it, and joining first
    // would block both threads for good.
    Project_Unlock(project, 1);
    worker.join();
    EXPECT_EQ(NK_E_INVALIDARG, result);
}

TEST_F(TakeTest, TakeRangesWrapOrClampIntoTheMedia)
{
    // The media is 100 long. With looping the offset wraps and the length runs to the media's end
    // whatever was asked: -10 gives 90 and 10, 250 gives 50 and 50. Without looping the offset is
    // clamped to 0 through 99 and the length to what remains: 150 gives 99 and 1, 40 with 100
    // gives 40 and 60, and a length of -5 becomes 0.
    struct Case {
        bool looped;
        int64_t offset, length;
        int64_t wantOffset, wantLength;
    } cases[] = {
        {true, -10, 50, 90, 10},   {true, 250, 5, 50, 50},   {true, 30, 5, 30, 70},
        {false, 150, 50, 99, 1},   {false, -20, 30, 0, 30},  {false, 40, 100, 40, 60},
        {false, 10, -5, 10, 0},
    };
    for (const Case& c : cases) {
        tEVENT* e = AddEventWithTake(track, media, 0, 50);
        Event_SetFlags(e, c.looped ? uint32_t(EVF_LOOP) : 0u, EVF_LOOP);
        int64_t offset = c.offset, length = c.length;
        // A null take means the active one. Offset and length are passed by address and come back
        // as corrected, with the same values stored in the take.
        Event_SetTakeRange(e, nullptr, &offset, &length);
        EXPECT_EQ(c.wantOffset, offset) << c.looped << " " << c.offset;
        EXPECT_EQ(c.wantLength, length) << c.looped << " " << c.offset;
        EXPECT_EQ(c.wantOffset, e->pActiveTake->nOffset);
        EXPECT_EQ(c.wantLength, e->pActiveTake->nLength);
    }
}

TEST_F(TakeTest, TakeRangeAtHalfRate)
{
    tEVENT* e = AddEventWithTake(track, media, 0, 50);
    Event_SetFlags(e, 0, EVF_LOOP);
    // At half rate the media of length 100 lasts 200, so the 1000 asked for is cut to 200.
    e->dRate = 0.5;
    int64_t offset = 0, length = 1000;
    Event_SetTakeRange(e, nullptr, &offset, &length);
    EXPECT_EQ(200, length);
    int64_t wholeOffset = 0, whole = 0;
    // The last argument 1 asks for the whole media range at the event's rate, 0 to 200.
    ASSERT_EQ(NK_S_OK, Event_GetTakeRange(project, e, nullptr, &wholeOffset, &whole, 1));
    EXPECT_EQ(0, wholeOffset);
    EXPECT_EQ(200, whole);
    tEVENT* none = AddEvent(track, 500, 10);
    // Without an active take the query fails and sets the offset to -1, while the set call answers
    // NK_S_FALSE and does nothing.
    EXPECT_EQ(NK_E_FAIL, Event_GetTakeRange(project, none, nullptr, &wholeOffset, &whole, 0));
    EXPECT_EQ(-1, wholeOffset);
    EXPECT_EQ(NK_S_FALSE, Event_SetTakeRange(none, nullptr, &offset, &length));
}

TEST_F(TakeTest, TurningLoopOnWrapsAnOffsetPastTheEnd)
{
    tEVENT* e = AddEventWithTake(track, media, 0, 50, 0);
    Event_SetFlags(e, 0, EVF_LOOP);
    // Written straight into the field, because setting the range on an unlooped event would have
    // clamped 130 to 99.
    e->pActiveTake->nOffset = 130;
    // Turning looping on corrects the range: 130 wraps to 30 in the media of 100, and the length
    // becomes the 70 that remain.
    ASSERT_EQ(NK_S_OK, Event_SetFlags(e, EVF_LOOP, EVF_LOOP));
    EXPECT_EQ(30, e->pActiveTake->nOffset);
    EXPECT_EQ(70, e->pActiveTake->nLength);
}

TEST_F(TakeTest, ReplacingTheMediaMovesTheUseAndTheName)
{
    tEVENT* e = AddEventWithTake(track, media, 0, 50);
    tTAKE* take = e->pActiveTake;
    // "First" is the file name of the first media without its extension. A take named like its
    // media is renamed with it, to "Second", while a name of its own such as "My name" below is
    // kept.
    Take_SetName(take, L"First");
    g_PendingChanges = 0;
    ASSERT_EQ(NK_S_OK, Take_ReplaceMedia(take, second));
    EXPECT_EQ(second, take->pMedia);
    EXPECT_STREQ(L"Second", take->pszName);
    EXPECT_EQ(1, Uses(second));
    EXPECT_TRUE(g_PendingChanges & GENCHG_TAKEMEDIA);
    EXPECT_EQ(NK_S_FALSE, Take_ReplaceMedia(take, second));

    tMEDIA* third = MakeMedia(project, L"C:\\media\\Third.wav", MEDIASTREAM_AUDIO, 400);
    Take_SetName(take, L"My name");
    ASSERT_EQ(NK_S_OK, Take_ReplaceMedia(take, third));
    EXPECT_STREQ(L"My name", take->pszName);
    // Its last use gone, the second media left the project's pool.
    tMEDIA* found = nullptr;
    EXPECT_EQ(NK_E_NOTFOUND, MediaPool_Find(&project->mediaPool, L"C:\\media\\Second.wav", &found));
}

// The Trimmer's private tracks keep their media in the application pool (the Trimmer outlives
// projects): replacing a take's media moves the use there and leaves the project's pool alone.
const void* g_TrimmerTrack = nullptr;
// Stands in for the Trimmer's hook and claims the one track set by the test. The null check keeps
// a null pointer from matching while no track is set.
bool HeldByTrimmer(const void* pointer)
{
    return pointer && pointer == g_TrimmerTrack;
}

TEST_F(TakeTest, ReplacingTheMediaOfATrimmerTrackMovesTheUseInTheApplicationPool)
{
    tMEDIAPOOL* app = MediaPool_GetAppPool();
    tMEDIA* clip = Media_Construct();
    tMEDIA* other = Media_Construct();
    wcscpy(clip->szPath, L"C:\\trimmer\\clip.wav");
    wcscpy(other->szPath, L"C:\\trimmer\\other.wav");
    for (tMEDIA* m : {clip, other}) {
        tMEDIASTREAM* stream = nullptr;
        ASSERT_EQ(NK_S_OK, Media_AddStream(m, MEDIASTREAM_AUDIO, &stream));
        stream->tLength = 300;
        ASSERT_EQ(NK_S_OK, MediaPool_Insert(app, m));
    }
    // The hooks are global to the model, so the old set is copied and put back at the end. The
    // changed copy differs in one function.
    tMODELHOOKS saved = *Model_GetHooks();
    tMODELHOOKS hooks = saved;
    hooks.pfnTrimmerHoldsMedia = HeldByTrimmer;
    Model_SetHooks(&hooks);
    g_TrimmerTrack = track;

    // The hook and the track have to be set before this, because adding the take already decides
    // which pool counts its use.
    tEVENT* e = AddEventWithTake(track, clip, 0, 50);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(1, MediaPool_GetUseCount(app, clip));
    int32_t projectPool = project->mediaPool.nCount;
    ASSERT_EQ(NK_S_OK, Take_ReplaceMedia(e->pActiveTake, other));
    EXPECT_EQ(other, e->pActiveTake->pMedia);
    // 0 and not -1: without uses the clip stays listed in the application pool, unlike a media of
    // the project's pool.
    EXPECT_EQ(0, MediaPool_GetUseCount(app, clip));
    EXPECT_EQ(1, MediaPool_GetUseCount(app, other));
    EXPECT_EQ(projectPool, project->mediaPool.nCount);
    EXPECT_EQ(NK_E_INVALIDARG, Take_ReplaceMedia(e->pActiveTake, second)) << "a media of the project's pool";

    // The events go while the hook still claims the track, so that their uses are given back to
    // the application pool.
    ASSERT_EQ(NK_S_OK, Track_DeleteAllEvents(project, track));
    EXPECT_EQ(0, MediaPool_GetUseCount(app, other));
    g_TrimmerTrack = nullptr;
    Model_SetHooks(&saved);
    // The application pool outlives the test's project, so the two media are taken out by hand.
    MediaPool_EraseByPath(app, L"C:\\trimmer\\clip.wav");
    MediaPool_EraseByPath(app, L"C:\\trimmer\\other.wav");
}

TEST_F(TakeTest, ReplacingWithMediaOfTheOtherKindDeletesTheTake)
{
    tMEDIA* picture = MakeMedia(project, L"C:\\media\\clip.avi", MEDIASTREAM_VIDEO, 400);
    tEVENT* e = AddEventWithTake(track, media, 0, 50);
    // An audio event cannot keep a take of a video media. The call answers NK_S_OK but deletes the
    // take, so a take pointer held from before must not be used afterwards.
    ASSERT_EQ(NK_S_OK, Take_ReplaceMedia(e->pActiveTake, picture));
    EXPECT_EQ(0, Event_GetTakeCount(e));
    EXPECT_EQ(nullptr, e->pActiveTake);
}

TEST_F(TakeTest, SplittingCopiesEveryTake)
{
    tEVENT* e = AddEventWithTake(track, media, 0, 60, 10);
    Event_SetFlags(e, 0, EVF_LOOP);
    tTAKE source{};
    source.nOffset = 20;
    source.nLength = 60;
    ASSERT_EQ(NK_S_OK, Event_AddTake(project, e, second, &source, 0, 1, 0));
    tEVENT* r = nullptr;
    // Split at 25, the right event's takes start 25 further into their media: 10 + 25 = 35 and 20
    // + 25 = 45. The first take's length of 60 divides into 25 on the left and 35 on the right.
    // The inactive take is copied too, so both media have two uses.
    ASSERT_EQ(NK_S_OK, Event_Split(project, e, 25, 0, 0, &r, nullptr, 0, 0));
    ASSERT_EQ(2, Event_GetTakeCount(r));
    EXPECT_EQ(0, Event_GetActiveTakeIndex(r));
    EXPECT_EQ(35, Event_GetTake(r, 0)->nOffset);
    EXPECT_EQ(35, Event_GetTake(r, 0)->nLength);
    EXPECT_EQ(45, Event_GetTake(r, 1)->nOffset);
    EXPECT_EQ(25, Event_GetTake(e, 0)->nLength);
    EXPECT_EQ(2, Uses(media));
    EXPECT_EQ(2, Uses(second));
}

} // namespace
