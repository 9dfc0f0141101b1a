/*
 * Exercises a track's whole life in a project: creation, naming, flags, events, duplication,
 * removal and the freeing that follows. Most tests build a small project through the fixture's
 * helpers, clear the recorded change bits, make one call, then check the result code, the fields
 * and the bits it raised. NK_S_FALSE marks a call that was accepted but changed nothing. Removal
 * and destruction are separate steps: a removed track waits, with its events, in a list until
 * Project_DestroyRemovedTracks frees it. Other tests compare the event search with a plain list
 * walk, make allocations fail at every step, and record calls made without the project lock.
 */
#include "model_fixture.h"

#include "model/envelope.h"
#include "model/envelope_set.h"
#include "model/event_groups.h"
#include "model/param_set.h"
#include "model/project_lock.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using TrackTest = ModelTest;

TEST_F(TrackTest, NewTracksOfBothKinds)
{
    // Drops bits raised earlier, so those read further down come from the two creations.
    ClearChanges();
    // The blanks around the name are expected to be trimmed away before it is stored.
    tTRACK* audio = AddTrack(TRACKTYPE_AUDIO, L"  Vocals ");
    tTRACK* video = AddTrack(TRACKTYPE_VIDEO);
    ASSERT_NE(nullptr, audio);
    ASSERT_NE(nullptr, video);
    EXPECT_EQ(OBJKIND_TRACK, audio->nKind);
    EXPECT_EQ(project, audio->pProject);
    EXPECT_STREQ(L"Vocals", audio->pszName);
    EXPECT_EQ(nullptr, video->pszName);
    EXPECT_EQ(0, audio->nListIndex);
    EXPECT_EQ(1, video->nListIndex);
    EXPECT_EQ(1, audio->nDisplayNumber);
    EXPECT_EQ(2, video->nDisplayNumber);
    EXPECT_EQ(1, audio->nChangeCount);
    EXPECT_EQ(0, audio->nColorIndex);
    EXPECT_EQ(1, video->nColorIndex);
    EXPECT_EQ(64, audio->nHeight);
    EXPECT_TRUE(audio->dwFlags & TRKF_CONTENTCHANGED);
    EXPECT_EQ(OBJKIND_AUDIOTRACKBLOCK, audio->block.audio.nKind);
    EXPECT_EQ(-1, audio->block.audio.nRecordPort);
    EXPECT_FLOAT_EQ(1.0f, audio->block.audio.fVolume);
    EXPECT_FLOAT_EQ(1.0f, audio->block.audio.fPan[2]);
    EXPECT_EQ(0x6u, audio->block.audio.aFxSends[0].dwState);
    EXPECT_EQ(0x1u, audio->block.audio.aBusSends[25].dwState);
    ASSERT_NE(nullptr, audio->block.audio.pFxChain);
    EXPECT_EQ(0, audio->block.audio.pFxChain->nCount);
    EXPECT_NE(nullptr, audio->audioState.pWorkBuffer);
    EXPECT_NE(nullptr, audio->pUiLink);
    EXPECT_EQ(OBJKIND_VIDEOTRACKBLOCK, video->block.video.nKind);
    EXPECT_EQ(4, video->block.video.composite.nMode);
    EXPECT_FLOAT_EQ(1.0f, video->block.video.parentComposite.fLevel);
    EXPECT_FLOAT_EQ(1.0f, video->block.video.fadeTop.r);
    EXPECT_FLOAT_EQ(1.0f, video->block.video.fadeBottom.a);
    EXPECT_FLOAT_EQ(0.0f, video->block.video.fadeBottom.r);
    ASSERT_NE(nullptr, audio->pParamSet);
    EXPECT_EQ(TRACKTYPE_AUDIO, audio->pParamSet->m_nDefaultsType);
    LONG bits = OwnChanges();
    EXPECT_TRUE(bits & PRJCHG_TRACKLIST);
    EXPECT_TRUE(bits & PRJCHG_SOLOMUTE);
    EXPECT_TRUE(bits & PRJCHG_TRACKCONTENT);
    EXPECT_EQ(1, Project_CountTracksOfType(project, TRACKTYPE_AUDIO));
    EXPECT_EQ(1, Project_CountTracksOfType(project, TRACKTYPE_VIDEO));
}

TEST_F(TrackTest, IdsAreConsecutiveAndSkipThoseInUse)
{
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    tTRACK* b = AddTrack(TRACKTYPE_AUDIO);
    EXPECT_NE(0u, a->dwId);
    // With a at n, b is n+1 and the next id would be n+2. Giving b that id makes the allocator
    // step over it, so c gets n+3.
    EXPECT_EQ(a->dwId + 1, b->dwId);
    // Give b the id the next track would get: it is skipped.
    b->dwId = a->dwId + 2;
    tTRACK* c = AddTrack(TRACKTYPE_VIDEO);
    EXPECT_EQ(a->dwId + 3, c->dwId);
    EXPECT_EQ(c, Project_FindTrackById(project, c->dwId));
    EXPECT_EQ(b, Project_FindTrackByIdShared(project, b->dwId));
    // 0 is not an id a new track gets, and looking it up finds nothing.
    EXPECT_EQ(nullptr, Project_FindTrackById(project, 0));
}

TEST_F(TrackTest, InsertionPlacesTheTrackAndRenumbers)
{
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    tTRACK* b = nullptr;
    // Index 0 puts the new track in front and pushes a to 1; -1, used elsewhere, appends. The
    // index 5 tried below is refused because the list holds only two tracks.
    ASSERT_EQ(NK_S_OK, Track_Create(&b, project, TRACKTYPE_VIDEO, 0, nullptr));
    EXPECT_EQ(0, b->nListIndex);
    EXPECT_EQ(1, a->nListIndex);
    tTRACK* bad = nullptr;
    EXPECT_EQ(NK_E_INVALIDARG, Track_Create(&bad, project, TRACKTYPE_AUDIO, 5, nullptr));
    EXPECT_EQ(NK_E_INVALIDARG, Track_Create(&bad, project, 7, -1, nullptr));
    EXPECT_EQ(NK_E_INVALIDARG, Track_Create(&bad, nullptr, TRACKTYPE_AUDIO, -1, nullptr));
    EXPECT_EQ(NK_E_INVALIDARG, Track_Create(nullptr, project, TRACKTYPE_AUDIO, -1, nullptr));
    // None of the refused calls may have set the pointer, and the list must still hold just the
    // two good tracks.
    EXPECT_EQ(nullptr, bad);
    EXPECT_EQ(2, Project_GetTracks(project)->nCount);
}

TEST_F(TrackTest, ReservedTypesFailTheirTypeBlockButStay)
{
    tTRACK* t = nullptr;
    // Here a failing result comes with a track that exists and is listed. Code that creates tracks
    // has to look at the pointer as well as the result before it assumes nothing was made.
    EXPECT_EQ(NK_E_UNEXPECTED, Track_Create(&t, project, TRACKTYPE_4, -1, nullptr));
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(OBJKIND_TRACKBLOCK4, t->block.nBlockKind);
    EXPECT_EQ(1, Project_GetTracks(project)->nCount);
}

// With memory running out at every step in turn, a track, an event or a take is made whole or not at
// all: a failure leaves the lists, the use counts and the allocator's count as they were.
TEST_F(TrackTest, RunningOutOfMemoryLeavesNothingHalfMade)
{
    tMEDIA* media = MakeMedia(project, L"C:\\media\\oom.wav", MEDIASTREAM_AUDIO, 1000);
    tTRACK* host = AddTrack(TRACKTYPE_AUDIO);
    tEVENT* holder = AddEvent(host, 0, 100);
    ASSERT_EQ(NK_S_OK, Event_AddTake(project, holder, media, nullptr, 0, 1, 1));
    int failures = 0;
    // Each round allows one more allocation before failure, so the failing point moves through
    // every step of the four calls. The loop ends with the first round in which all four succeed,
    // and 64 is only an upper bound.
    for (int budget = 0; budget < 64; ++budget) {
        // Sampled anew each round because a take added in a round where another call failed stays
        // on the holder, which raises the take count and the use count for the next one.
        int32_t live = Mem_GetLiveCount();
        int32_t tracks = Project_GetTracks(project)->nCount;
        int32_t events = Track_GetEventCount(host);
        int32_t takes = Event_GetTakeCount(holder);
        int32_t uses = MediaPool_GetUseCount(&project->mediaPool, media);
        tTRACK* t = nullptr;
        tEVENT* e = nullptr;
        tTRACK* copy = nullptr;
        // Armed again before each call, so that every call starts with the full budget instead of
        // what the previous one left.
        Mem_SetFailAfter(budget);
        NKRESULT copyResult = Track_Duplicate(project, host, &copy, -1);
        if (NK_FAILED(copyResult)) {
            EXPECT_EQ(nullptr, copy) << budget;
            EXPECT_EQ(tracks, Project_GetTracks(project)->nCount) << budget;
            EXPECT_EQ(uses, MediaPool_GetUseCount(&project->mediaPool, media)) << budget;
        } else {
            ASSERT_NE(nullptr, copy);
            EXPECT_EQ(1, Track_GetEventCount(copy));
            // The copy is removed and freed at once. Otherwise its track, events and media uses
            // would upset the counts sampled above, which the later checks still rely on.
            Track_Remove(project, copy, 1);
            Project_DestroyRemovedTracks(project);
        }
        Mem_SetFailAfter(budget);
        NKRESULT trackResult = Track_Create(&t, project, TRACKTYPE_VIDEO, -1, L"Video");
        Mem_SetFailAfter(budget);
        NKRESULT eventResult = Event_Create(&e, project, host, TRACKTYPE_AUDIO, 500, L"Hit", 0);
        Mem_SetFailAfter(budget);
        NKRESULT takeResult = Event_AddTake(project, holder, media, nullptr, 0, 1, 1);
        // -1 turns the forced failures off before the checks and the cleanup.
        Mem_SetFailAfter(-1);
        if (NK_SUCCEEDED(copyResult) && NK_SUCCEEDED(trackResult) && NK_SUCCEEDED(eventResult) &&
            NK_SUCCEEDED(takeResult)) {
            // Made whole: names included.
            EXPECT_STREQ(L"Video", t->pszName);
            EXPECT_STREQ(L"Hit", e->pszName);
            EXPECT_EQ(takes + 1, Event_GetTakeCount(holder));
            break;
        }
        ++failures;
        // Tests the pointer and not the result, because a creation can report failure and still
        // leave a track in the list.
        if (!t) {
            EXPECT_EQ(tracks, Project_GetTracks(project)->nCount) << budget;
        }
        if (NK_FAILED(eventResult)) {
            EXPECT_EQ(nullptr, e) << budget;
            EXPECT_EQ(events, Track_GetEventCount(host)) << budget;
        }
        if (NK_FAILED(takeResult)) {
            EXPECT_EQ(takes, Event_GetTakeCount(holder)) << budget;
            EXPECT_EQ(uses, MediaPool_GetUseCount(&project->mediaPool, media)) << budget;
        }
        // The allocator's count can match only if this round made nothing that is still alive, so
        // a partly successful round skips the comparison.
        if (!t && NK_FAILED(eventResult) && NK_FAILED(takeResult)) {
            EXPECT_EQ(live, Mem_GetLiveCount()) << budget;
        }
        // Whatever did succeed is taken away again, so the next budget meets the host track with
        // the same events.
        if (t)
            Track_Remove(project, t, 1);
        if (e)
            Track_DeleteEvent(project, e, 1);
        Project_DestroyRemovedTracks(project);
    }
    EXPECT_GE(failures, 3);
}

// A bare track (of no track list) whose name cannot be stored is not made either.
TEST_F(TrackTest, BareTrackRunningOutOfMemoryIsNotMade)
{
    int failures = 0;
    for (int budget = 0; budget < 16; ++budget) {
        int32_t live = Mem_GetLiveCount();
        tTRACK* t = nullptr;
        Mem_SetFailAfter(budget);
        // A bare track follows the same pattern of rising budgets. It needs at least two
        // allocations that can fail, which the final count of failures confirms.
        NKRESULT hr = Track_AllocBare(&t, project, TRACKTYPE_VIDEO, L"Row");
        Mem_SetFailAfter(-1);
        if (NK_SUCCEEDED(hr)) {
            ASSERT_NE(nullptr, t);
            EXPECT_STREQ(L"Row", t->pszName);
            EXPECT_EQ(-1, NkList_FindSpecificItemRange(Project_GetTracks(project), 0, -1, t));
            // The track is in no list, so it is destroyed directly instead of being removed first
            // and freed with the removed tracks.
            Track_Destroy(project, t);
            break;
        }
        ++failures;
        EXPECT_EQ(NK_E_OUTOFMEMORY, hr) << budget;
        EXPECT_EQ(nullptr, t) << budget;
        EXPECT_EQ(live, Mem_GetLiveCount()) << budget;
    }
    EXPECT_GE(failures, 2);
}

TEST_F(TrackTest, TrackLimitPerType)
{
    tTRACK* t = nullptr;
    for (int i = 0; i < Project_GetTrackLimit(TRACKTYPE_VIDEO); ++i)
        ASSERT_EQ(NK_S_OK, Track_Create(&t, project, TRACKTYPE_VIDEO, -1, nullptr));
    // t still points to the last track made, so finding it null afterwards shows that the refused
    // call cleared it. The limit counts per type, which is why an audio track can still be added.
    EXPECT_EQ(NK_E_TRACKLIMIT, Track_Create(&t, project, TRACKTYPE_VIDEO, -1, nullptr));
    EXPECT_EQ(nullptr, t);
    EXPECT_EQ(NK_S_OK, Track_Create(&t, project, TRACKTYPE_AUDIO, -1, nullptr));
}

TEST_F(TrackTest, SoloClearsMute)
{
    tTRACK* t = AddTrack(TRACKTYPE_AUDIO);
    // Mute is set first so that the solo call has something to clear.
    ASSERT_EQ(NK_S_OK, Track_SetFlags(t, TRKF_MUTE, TRKF_MUTE));
    ClearChanges();
    EXPECT_EQ(NK_S_OK, Track_SetFlags(t, TRKF_SOLO, TRKF_SOLO));
    EXPECT_TRUE(t->dwFlags & TRKF_SOLO);
    EXPECT_FALSE(t->dwFlags & TRKF_MUTE);
    // Compares the whole set of bits, so a change bit raised in excess fails the test too.
    EXPECT_EQ(static_cast<LONG>(PRJCHG_TRACKFLAGS | PRJCHG_SOLOMUTE), OwnChanges());
    EXPECT_EQ(NK_S_FALSE, Track_SetFlags(t, TRKF_SOLO, TRKF_SOLO));
}

TEST_F(TrackTest, SelectionChangesCountAndTellTheWindows)
{
    tTRACK* t = AddTrack(TRACKTYPE_VIDEO);
    // The counter is not tied to this project, so the test compares it with its earlier value and
    // not with a fixed number.
    int32_t before = Track_GetTrackSelectionCounter();
    // These pending changes are kept apart from the project's own change bits; a selection has to
    // be announced in both.
    g_PendingChanges = 0;
    ClearChanges();
    EXPECT_EQ(NK_S_OK, Track_SetFlags(t, TRKF_SELECTED, TRKF_SELECTED));
    EXPECT_EQ(before + 1, Track_GetTrackSelectionCounter());
    EXPECT_TRUE(g_PendingChanges & GENCHG_TRACKSELECTION);
    EXPECT_TRUE(OwnChanges() & PRJCHG_VIDEOTRACK);
}

TEST_F(TrackTest, HidingRenumbersTheOthers)
{
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    tTRACK* b = AddTrack(TRACKTYPE_AUDIO);
    tTRACK* c = AddTrack(TRACKTYPE_VIDEO);
    ClearChanges();
    ASSERT_EQ(NK_S_OK, Track_SetFlags(b, TRKF_HIDDEN, TRKF_HIDDEN));
    EXPECT_EQ(1, a->nDisplayNumber);
    EXPECT_EQ(TRACK_HIDDEN_NUMBER, b->nDisplayNumber);
    EXPECT_EQ(2, c->nDisplayNumber);
    // Hiding affects the displayed numbers only: b keeps its place 1 in the list while c moves up
    // to display number 2.
    EXPECT_EQ(1, b->nListIndex);
    EXPECT_TRUE(OwnChanges() & PRJCHG_TRACKLIST);
}

TEST_F(TrackTest, RemovingAParentLiftsItsChildren)
{
    tTRACK* other = AddTrack(TRACKTYPE_VIDEO);
    tTRACK* parent = AddTrack(TRACKTYPE_VIDEO);
    tTRACK* child = AddTrack(TRACKTYPE_VIDEO);
    tTRACK* grandchild = AddTrack(TRACKTYPE_VIDEO);
    tTRACK* after = AddTrack(TRACKTYPE_VIDEO);
    // Depths are written directly and read 0, 0, 1, 2, 0. Removing the parent lifts each track
    // below it by one until the nesting ends, leaving 0, 0, 1, 0.
    child->nNestingDepth = 1;
    grandchild->nNestingDepth = 2;
    ClearChanges();
    ASSERT_EQ(NK_S_OK, Track_Remove(project, parent, 1));
    EXPECT_EQ(0, child->nNestingDepth);
    EXPECT_EQ(1, grandchild->nNestingDepth);
    EXPECT_EQ(0, other->nNestingDepth);
    EXPECT_EQ(0, after->nNestingDepth);
    EXPECT_EQ(4, Project_GetTracks(project)->nCount);
    EXPECT_EQ(1, child->nListIndex);
    EXPECT_TRUE(OwnChanges() & PRJCHG_REMOVEDTRACKS);
    EXPECT_TRUE(OwnChanges() & PRJCHG_TRACKLIST);
}

TEST_F(TrackTest, RemovedTrackLivesUntilTheRemovedListIsFreed)
{
    tTRACK* t = AddTrack(TRACKTYPE_AUDIO);
    AddEvent(t, 0, 100);
    // Removal must neither free nor allocate anything that stays, so the same count is expected
    // afterwards. It drops only when the removed list is freed.
    int32_t live = Mem_GetLiveCount();
    ASSERT_EQ(NK_S_OK, Track_Remove(project, t, 1));
    EXPECT_EQ(0, Project_GetTracks(project)->nCount);
    ASSERT_EQ(1, Project_GetRemovedTracks(project)->nCount);
    EXPECT_EQ(t, static_cast<tTRACK**>(Project_GetRemovedTracks(project)->pItems)[0]);
    EXPECT_TRUE(t->dwFlags & TRKF_REMOVED);
    EXPECT_EQ(1, Track_GetEventCount(t));
    EXPECT_EQ(live, Mem_GetLiveCount());
    // A track already taken out cannot be removed a second time, which would otherwise list it
    // twice.
    EXPECT_EQ(NK_E_UNEXPECTED, Track_Remove(project, t, 1));
    Project_DestroyRemovedTracks(project);
    EXPECT_EQ(0, Project_GetRemovedTracks(project)->nCount);
    EXPECT_LT(Mem_GetLiveCount(), live);
}

TEST_F(TrackTest, RemovingATrackTakesItsEventsOutOfTheirGroups)
{
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    tTRACK* b = AddTrack(TRACKTYPE_AUDIO);
    tEVENT* e1 = AddEvent(a, 0, 10);
    tEVENT* e2 = AddEvent(b, 0, 10);
    tEVENT* e3 = AddEvent(b, 20, 10);
    tEVENTGROUP* group = nullptr;
    ASSERT_EQ(NK_S_OK, EventGroup_Create(project, 3, &group, nullptr));
    EventGroup_AddEvent(project, group, e1);
    EventGroup_AddEvent(project, group, e2);
    EventGroup_AddEvent(project, group, e3);
    ASSERT_EQ(NK_S_OK, Track_Remove(project, a, 1));
    // e1 can still be read because it lives on with its removed track. It has left the group,
    // whose two other members stay together.
    EXPECT_EQ(0, e1->nGroupCount);
    EXPECT_EQ(2, group->pMembers->nCount);
    EXPECT_EQ(1, e2->nGroupCount);
}

TEST_F(TrackTest, DisplayNameOfUnnamedTracksCountsFromOne)
{
    for (int i = 0; i < 5; ++i)
        AddTrack(TRACKTYPE_AUDIO);
    // The fifth track has list index 4, and its generated name uses the number that counts from
    // one.
    tTRACK* fifth = static_cast<tTRACK**>(Project_GetTracks(project)->pItems)[4];
    wchar_t name[64];
    EXPECT_STREQ(L"Track 5", Track_GetDisplayName(fifth, name, 64));
    Track_SetName(project, fifth, L"Bass");
    EXPECT_STREQ(L"Bass", Track_GetDisplayName(fifth, name, 64));
    // Room for four characters including the terminator, so "Bass" is cut to "Bas" and stays
    // properly ended.
    wchar_t tiny[4];
    EXPECT_STREQ(L"Bas", Track_GetDisplayName(fifth, tiny, 4));
}

TEST_F(TrackTest, DisplayNameIsSafeFromManyThreads)
{
    for (int i = 0; i < 8; ++i)
        AddTrack(TRACKTYPE_AUDIO);
    std::vector<std::thread> threads;
    // Each thread writes only its own element and its own name buffer, so the counting needs no
    // lock. The results are read after the threads have been joined.
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t) {
        tTRACK* track = static_cast<tTRACK**>(Project_GetTracks(project)->pItems)[t];
        threads.emplace_back([&, t, track] {
            std::wstring expected = L"Track " + std::to_wstring(t + 1);
            for (int i = 0; i < 2000; ++i) {
                wchar_t name[32];
                if (expected != Track_GetDisplayName(track, name, 32))
                    ++wrong[t];
            }
        });
    }
    for (auto& t : threads)
        t.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(0, wrong[t]) << "thread " << t;
}

// Renames on the editing thread free the old name while workers read it.
TEST_F(TrackTest, DisplayNameWhileTheTrackIsRenamed)
{
    tTRACK* track = AddTrack(TRACKTYPE_AUDIO, L"Alpha");
    // The readers loop on this flag. It must be set before they are joined, or the joins would
    // wait for ever.
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&] {
            while (!done) {
                wchar_t name[32];
                Track_GetDisplayName(track, name, 32);
                // The track starts as Alpha and is only ever given these two names, so any other
                // text means a reader saw a name while it was being replaced.
                if (std::wcscmp(name, L"Alpha") != 0 && std::wcscmp(name, L"Beta") != 0)
                    ++wrong;
            }
        });
    }
    // Begins with Beta for i = 0, because the track is already called Alpha; every call is thus a
    // real rename that replaces the stored string.
    for (int i = 0; i < 400; ++i)
        Track_SetName(project, track, i % 2 ? L"Alpha" : L"Beta");
    done = true;
    for (auto& r : readers)
        r.join();
    EXPECT_EQ(0, wrong);
}

TEST_F(TrackTest, NamesAreCleanedAndLimited)
{
    tTRACK* t = AddTrack(TRACKTYPE_AUDIO);
    ClearChanges();
    // The tab becomes a blank. Comparison happens after cleaning, so " a b " counts as the name
    // already stored and gives NK_S_FALSE.
    EXPECT_EQ(NK_S_OK, Track_SetName(project, t, L"a\tb"));
    EXPECT_STREQ(L"a b", t->pszName);
    EXPECT_TRUE(OwnChanges() & PRJCHG_TRACKNAME);
    EXPECT_EQ(NK_S_FALSE, Track_SetName(project, t, L" a b "));
    std::wstring longName(300, L'x');
    EXPECT_EQ(NK_S_OK, Track_SetName(project, t, longName.c_str()));
    EXPECT_EQ(static_cast<size_t>(TRACK_NAME_MAX), std::wcslen(t->pszName));
    // A name of nothing but blanks is stored as no name at all, and setting null afterwards is
    // therefore no change.
    EXPECT_EQ(NK_S_OK, Track_SetName(project, t, L"   "));
    EXPECT_EQ(nullptr, t->pszName);
    EXPECT_EQ(NK_S_FALSE, Track_SetName(project, t, nullptr));
}

TEST_F(TrackTest, SettersRefuseBadArgumentsAndLeaveTheTrackAlone)
{
    tTRACK* audio = AddTrack(TRACKTYPE_AUDIO);
    tTRACK* video = AddTrack(TRACKTYPE_VIDEO);
    const float nan4[4] = {0, std::nanf(""), 0, 1};
    const float red[4] = {0, 0, 1, 1};
    uint32_t audioFlags = audio->dwFlags;
    // A copy of the whole block. Comparing it byte by byte at the end catches a stray write to any
    // field, not just to those the calls name.
    tVIDEOTRACKBLOCK before = video->block.video;
    // The calls run in the order written while the table is being filled. By the time the loop
    // compares results they have all been made, so the state checks after it cover the whole
    // series.
    struct Case {
        const char* what;
        NKRESULT got, expected;
    } cases[] = {
        {"flags null", Track_SetFlags(nullptr, 1, 1), NK_E_INVALIDARG},
        {"removed flag", Track_SetFlags(audio, TRKF_REMOVED | TRKF_MUTE, TRKF_REMOVED | TRKF_MUTE), NK_E_INVALIDARG},
        {"name null track", Track_SetName(project, nullptr, L"x"), NK_E_INVALIDARG},
        {"phase on video", Track_SetInvertPhase(video, 1), NK_E_INVALIDARG},
        {"phase null", Track_SetInvertPhase(nullptr, 1), NK_E_INVALIDARG},
        {"video flag null", Track_SetVideoFlag(project, nullptr, 0, 1), NK_E_INVALIDARG},
        {"video flag on audio", Track_SetVideoFlag(project, audio, 0, 1), NK_S_FALSE},
        {"video flag code 7", Track_SetVideoFlag(project, video, 7, 1), NK_E_NOTIMPL},
        {"colour null", Track_SetVideoColor(project, video, 1, nullptr), NK_E_INVALIDARG},
        {"colour NaN", Track_SetVideoColor(project, video, 1, nan4), NK_E_INVALIDARG},
        {"colour on audio", Track_SetVideoColor(project, audio, 1, red), NK_E_FAIL},
        {"colour kind 2", Track_SetVideoColor(project, video, 2, red), NK_E_NOTIMPL},
        {"remove null", Track_Remove(project, nullptr, 1), NK_E_INVALIDARG},
        {"delete event null track", Track_DeleteEventAt(project, nullptr, 0, 1, 0), NK_E_INVALIDARG},
        {"delete event bad index", Track_DeleteEventAt(project, audio, 3, 1, 0), NK_E_FAIL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.got) << c.what;
    EXPECT_EQ(audioFlags, audio->dwFlags);
    EXPECT_EQ(0, std::memcmp(&before, &video->block.video, sizeof(before)));
}

TEST_F(TrackTest, VideoSwitchesAndColours)
{
    tTRACK* v = AddTrack(TRACKTYPE_VIDEO);
    struct Case {
        int32_t code;
        // The codes do not follow the order of the bits: code 0 sets 0x2, code 2 sets 0x1 and code
        // 6 jumps to 0x100. The table therefore spells out each pair.
        uint32_t bit;
    } cases[] = {{0, 0x2}, {1, 0x4}, {2, 0x1}, {3, 0x8}, {4, 0x10}, {5, 0x20}, {6, 0x100}};
    for (const Case& c : cases) {
        ClearChanges();
        EXPECT_EQ(NK_S_OK, Track_SetVideoFlag(project, v, c.code, 1)) << c.code;
        EXPECT_EQ(c.bit, v->block.video.dwSwitches & c.bit) << c.code;
        EXPECT_EQ(static_cast<LONG>(PRJCHG_VIDEOTRACK | PRJCHG_TRACKFLAGS), OwnChanges());
        EXPECT_EQ(NK_S_FALSE, Track_SetVideoFlag(project, v, c.code, 1)) << c.code;
        // Turned off again so that the next code starts from a block without this bit.
        EXPECT_EQ(NK_S_OK, Track_SetVideoFlag(project, v, c.code, 0)) << c.code;
    }
    const float green[4] = {0, 1, 0, 1};
    // Compared with "greater than" afterwards: the colour change must raise the track's change
    // count, but by how much is left open.
    int32_t count = v->nChangeCount;
    EXPECT_EQ(NK_S_OK, Track_SetVideoColor(project, v, 3, green));
    EXPECT_FLOAT_EQ(1.0f, v->block.video.fadeTop.g);
    EXPECT_FLOAT_EQ(0.0f, v->block.video.fadeTop.r);
    EXPECT_EQ(NK_S_FALSE, Track_SetVideoColor(project, v, 3, green));
    EXPECT_GT(v->nChangeCount, count);
}

TEST_F(TrackTest, InvertPhase)
{
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    ClearChanges();
    EXPECT_EQ(NK_S_OK, Track_SetInvertPhase(a, 1));
    EXPECT_TRUE(a->audioState.dwAudioFlags & TRKAUDIO_INVERTPHASE);
    // The call has to raise both bits, and asking for the same phase again must answer that
    // nothing changed.
    EXPECT_TRUE(OwnChanges() & PRJCHG_EVENTSWITCHES);
    EXPECT_TRUE(OwnChanges() & PRJCHG_TRACKCONTENT);
    EXPECT_EQ(NK_S_FALSE, Track_SetInvertPhase(a, 1));
}

TEST_F(TrackTest, RecordInputFallsBackToTheDefaultPort)
{
    g_Prefs.defaultRecordPort = 3;
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    // A new track has record port -1, which stands for the default, so the preference's 3 is
    // returned. An explicit port, such as the 1 set next, wins over it.
    EXPECT_EQ(3, Track_GetRecordInput(a));
    a->block.audio.nRecordPort = 1;
    EXPECT_EQ(1, Track_GetRecordInput(a));
}

TEST_F(TrackTest, InputMonitoringOnNewTracksFollowsThePreferences)
{
    g_Prefs.recordInputMonitoring = 1;
    g_Prefs.monitorNewTracks = 1;
    g_Prefs.defaultMonitorMode = 2;
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    // The monitor mode is stored two bits up beside the monitor flag, so mode 2 adds 8. With mode
    // 0 the flag is not set either, and the second track's word stays 0.
    EXPECT_EQ(TRKAUDIO_MONITOR | (2u << 2), a->audioState.dwAudioFlags);
    g_Prefs.defaultMonitorMode = 0;
    tTRACK* b = AddTrack(TRACKTYPE_AUDIO);
    EXPECT_EQ(0u, b->audioState.dwAudioFlags);
}

TEST_F(TrackTest, OverlappingEventSearch)
{
    tTRACK* t = AddTrack(TRACKTYPE_AUDIO);
    AddEvent(t, 0, 10);
    AddEvent(t, 20, 10);
    AddEvent(t, 40, 10);
    int64_t overlap[2];
    struct Case {
        int64_t start, length;
        int32_t from, expected;
        int64_t overlapStart, overlapLength;
    } cases[] = {
        {5, 0, 0, -1, 0, 0},    {5, 10, 0, 0, 5, 5},    {10, 10, 0, -1, 0, 0}, {15, 10, 0, 1, 20, 5},
        {25, -1, 0, 1, 25, 5},  {0, 100, 1, 1, 20, 10}, {50, 10, 0, -1, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, Track_FindOverlappingEvent(project, t, c.from, c.start, c.length, overlap))
            << c.start << "," << c.length;
        // The overlap is compared only when an event was found; for an answer of -1 nothing is
        // expected of it here.
        if (c.expected >= 0) {
            EXPECT_EQ(c.overlapStart, overlap[0]);
            EXPECT_EQ(c.overlapLength, overlap[1]);
        }
    }
}

TEST_F(TrackTest, ContentEndSkipsUnboundedEvents)
{
    tTRACK* t = AddTrack(TRACKTYPE_AUDIO);
    EXPECT_EQ(0, Track_GetContentEnd(project, t));
    AddEvent(t, 0, 10);
    AddEvent(t, 50, 25);
    tEVENT* endless = AddEvent(t, 100, 5);
    // Set directly, so the event at 100 counts as unbounded. It is left out, and the end comes
    // from the event at 50 with length 25.
    endless->nLength = EVENT_UNBOUNDED_LENGTH;
    EXPECT_EQ(75, Track_GetContentEnd(project, t));
}

// The list walk the search answers as: from index on, the first event intersecting the range.
int32_t WalkOverlapping(const tTRACK* t, int32_t from, int64_t start, int64_t length, int64_t overlap[2])
{
    overlap[0] = overlap[1] = 0;
    int32_t n = Track_GetEventCount(t);
    int64_t end = start + length;
    // A negative length means up to the end of the content. The end never falls before start, so a
    // start beyond the last event gives an empty range and no hit.
    if (length < 0) {
        end = start;
        for (int32_t i = 0; i < n; ++i)
            end = std::max(end, Track_GetEvent(t, i)->nStart + Track_GetEvent(t, i)->nLength);
    }
    if (end <= start)
        return -1;
    // A negative index is taken as 0, and one past the last event simply finds nothing.
    for (int32_t i = std::max(from, 0); i < n; ++i) {
        const tEVENT* e = Track_GetEvent(t, i);
        // Valid only because the events are sorted by start: no later event can begin before the
        // range ends.
        if (e->nStart >= end)
            break;
        int64_t eEnd = e->nStart + e->nLength;
        // An event without length has no interior to intersect, so it counts when its start lies
        // inside the range, including right at the range's start. An ordinary event must end after
        // the range begins; ending exactly there is no overlap.
        if (e->nLength == 0 ? e->nStart >= start : eEnd > start) {
            overlap[0] = std::max(e->nStart, start);
            overlap[1] = std::min(eEnd, end) - overlap[0];
            return i;
        }
    }
    return -1;
}

// The slow counterpart of Track_GetContentEnd. Starting from 0, it gives 0 for an empty track or
// one with unbounded events only.
int64_t WalkContentEnd(const tTRACK* t)
{
    int64_t end = 0;
    for (int32_t i = 0; i < Track_GetEventCount(t); ++i) {
        const tEVENT* e = Track_GetEvent(t, i);
        if (e->nLength != EVENT_UNBOUNDED_LENGTH)
            end = std::max(end, e->nStart + e->nLength);
    }
    return end;
}

// Random tracks of many shapes, searched from random places before and after random edits: the
// indexed search gives the walk's answer every time.
TEST_F(TrackTest, OverlappingEventSearchAnswersAsTheListWalk)
{
    struct Layout {
        const char* name;
        int events;
        int64_t span, maxLength;
        int zeroPercent, longPercent;  // events of length 0; events many times the usual length
    } layouts[] = {
        {"one event", 1, 10, 5, 0, 0},
        {"apart", 300, 100000, 50, 0, 0},
        {"dense overlaps", 400, 2000, 300, 0, 0},
        {"zero lengths", 300, 5000, 40, 40, 0},
        {"all at one start", 100, 1, 100, 10, 0},
        {"a few very long", 500, 100000, 100, 5, 3},
        {"blocks of equal starts", 600, 40, 30, 10, 1},
    };
    // A fixed seed makes every run produce the same tracks, searches and edits, so a failure can
    // be repeated.
    std::mt19937 random(20261226);
    // Both bounds are included. The width is cast to 32 bits before the modulo, so hi - lo + 1
    // must fit there and must not be 0; the layouts stay far below that.
    auto pick = [&random](int64_t lo, int64_t hi) {
        return lo + static_cast<int64_t>(random() % static_cast<uint32_t>(hi - lo + 1));
    };
    for (const Layout& layout : layouts) {
        tTRACK* t = AddTrack(TRACKTYPE_AUDIO);
        for (int i = 0; i < layout.events; ++i) {
            int64_t start = pick(0, layout.span);
            int roll = static_cast<int>(random() % 100);
            if (roll < layout.zeroPercent) {
                tEVENT* e = nullptr;
                // Created without going through AddEvent, which takes a length; this event has
                // none.
                ASSERT_EQ(NK_S_OK, Event_Create(&e, project, t, TRACKTYPE_AUDIO, start, nullptr, 0));
            } else {
                int64_t length = pick(1, layout.maxLength);
                // One roll from 0 to 99 decides the kind. In "a few very long", 0 to 4 gives a
                // zero length, 5 to 7 a length multiplied by 200, and the rest the usual range.
                if (roll < layout.zeroPercent + layout.longPercent)
                    length *= 200;
                AddEvent(t, start, length);
            }
        }
        for (int round = 0; round < 6; ++round) {
            int32_t n = Track_GetEventCount(t);
            // The reference walk stops early on the strength of the sort order, so its answers
            // count only while the edits of the previous round have kept the track sorted.
            ASSERT_TRUE(Track_IsSorted(t)) << layout.name;
            EXPECT_EQ(WalkContentEnd(t), Track_GetContentEnd(project, t)) << layout.name;
            for (int q = 0; q < 400; ++q) {
                // Every fourth search starts at 0. The others range from -2 to one past the event
                // count, which covers indices outside the list at both ends.
                int32_t from = q % 4 == 0 ? 0 : static_cast<int32_t>(pick(-2, n + 1));
                int64_t start = pick(-layout.maxLength, layout.span + 2 * layout.maxLength);
                // Every seventh length is negative and every fifth of the others is 0, so the open
                // and the empty range come up often. When both apply, as at q = 35, the negative
                // one is used.
                int64_t length = q % 7 == 0 ? -1 : (q % 5 == 0 ? 0 : pick(0, 2 * layout.maxLength));
                int64_t want[2], got[2];
                int32_t expected = WalkOverlapping(t, from, start, length, want);
                ASSERT_EQ(expected, Track_FindOverlappingEvent(project, t, from, start, length, got))
                    << layout.name << " round " << round << ": from " << from << ", " << start << " + " << length;
                if (expected >= 0) {
                    EXPECT_EQ(want[0], got[0]) << layout.name;
                    EXPECT_EQ(want[1], got[1]) << layout.name;
                }
            }
            // Edits between the searches: moves, new lengths, splits, removals, a shift of the rest.
            for (int edit = 0; edit < 20 && Track_GetEventCount(t) > 0; ++edit) {
                int32_t i = static_cast<int32_t>(random() % static_cast<uint32_t>(Track_GetEventCount(t)));
                tEVENT* e = Track_GetEvent(t, i);
                switch (edit % 5) {
                case 0: {
                    int32_t index = i;
                    Event_SetStart(project, e, pick(0, layout.span), &index, 0);
                    break;
                }
                case 1: {
                    int64_t length = pick(1, layout.maxLength * 3);
                    Event_SetExtent(e, nullptr, &length, 0, nullptr);
                    break;
                }
                case 2:
                    // Half of a length of 1 is 0, which would put the cut at the event's own
                    // start; zero-length events have no place to cut at all.
                    if (e->nLength > 1)
                        Event_Split(project, e, e->nStart + e->nLength / 2, 0, 0, nullptr, nullptr, 0, 0);
                    break;
                case 3:
                    Track_DeleteEventAt(project, t, i, 1, 0);
                    break;
                default:
                    // The amount may be negative, so the later events can be pushed back towards
                    // those before index i.
                    Track_ShiftEvents(project, t, i, pick(-layout.maxLength, layout.maxLength));
                    break;
                }
            }
        }
    }
}

TEST_F(TrackTest, EventInsertIndexIsTheFirstEventStartingAtOrAfterTheTime)
{
    tTRACK* t = AddTrack(TRACKTYPE_AUDIO);
    EXPECT_EQ(0, Track_FindEventInsertIndex(t, 5));
    AddEvent(t, 10, 30);
    AddEvent(t, 10, 20);
    AddEvent(t, 10, 10);
    AddEvent(t, 20, 5);
    AddEvent(t, 20, 5);
    struct Case {
        int64_t time;
        int32_t expected;
    } cases[] = {{0, 0}, {9, 0}, {10, 0}, {11, 3}, {19, 3}, {20, 3}, {21, 5}, {100, 5}};
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Track_FindEventInsertIndex(t, c.time)) << c.time;
    // A null track gives -1, which no real insert position can be.
    EXPECT_EQ(-1, Track_FindEventInsertIndex(nullptr, 0));
}

TEST_F(TrackTest, DeleteItemsSparesLockedAndProtected)
{
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    tTRACK* locked = AddTrack(TRACKTYPE_AUDIO);
    Track_SetFlags(locked, TRKF_LOCKED, TRKF_LOCKED);
    tEVENT* e1 = AddEvent(a, 0, 10);
    tEVENT* e2 = AddEvent(a, 10, 10);
    tEVENT* e3 = AddEvent(a, 20, 10);
    Event_SetFlags(e2, EVF_LOCK, EVF_LOCK);
    Event_SetFlags(e3, EVF_PROTECTED, EVF_PROTECTED);
    // Events and a track go in as one mixed list. Only e1 is deleted; the locked event, the
    // protected event and the locked track are passed over, and the call still reports success.
    EXPECT_EQ(NK_S_OK, Project_DeleteItems(project, NewList({e1, e2, e3, locked})));
    EXPECT_EQ(2, Track_GetEventCount(a));
    EXPECT_EQ(e2, Track_GetEvent(a, 0));
    EXPECT_EQ(2, Project_GetTracks(project)->nCount);
    // One event flag is given for a list that also holds a track, which must end up with the
    // track's own selected flag.
    EXPECT_EQ(NK_S_OK, Project_SetFlagsOnItems(project, NewList({a, e2}), EVF_SELECTED, EVF_SELECTED));
    EXPECT_TRUE(a->dwFlags & TRKF_SELECTED);
    EXPECT_TRUE(e2->dwFlags & EVF_SELECTED);
}

TEST_F(TrackTest, ProjectLengthFollowsTheTracks)
{
    tTRACK* t = AddTrack(TRACKTYPE_AUDIO);
    AddEvent(t, 100, 50);
    ClearChanges();
    Project_UpdateLength(project, 0, 0);
    EXPECT_EQ(150, Project_GetLength(project));
    EXPECT_TRUE(OwnChanges() & PRJCHG_LENGTH);
    // The update also clears the track's content-changed mark. A second run finds the same 150 and
    // must not announce a new length.
    EXPECT_FALSE(t->dwFlags & TRKF_CONTENTCHANGED);
    ClearChanges();
    Project_UpdateLength(project, 0, 0);
    EXPECT_FALSE(OwnChanges() & PRJCHG_LENGTH);
}

TEST_F(TrackTest, DestroyedTracksReleaseTheirTakes)
{
    tMEDIA* media = MakeMedia(project, L"C:\\media\\loop.wav", MEDIASTREAM_AUDIO, 1000);
    tTRACK* t = AddTrack(TRACKTYPE_AUDIO);
    AddEventWithTake(t, media, 0, 100);
    AddEventWithTake(t, media, 200, 100);
    EXPECT_EQ(2, MediaPool_GetUseCount(&project->mediaPool, media));
    ASSERT_EQ(NK_S_OK, Track_Remove(project, t, 1));
    // The removed track still owns its events and takes, so both uses remain until it is
    // destroyed.
    EXPECT_EQ(2, MediaPool_GetUseCount(&project->mediaPool, media));
    // One use of the pool's own keeps the record listed when the takes go.
    MediaPool_AddRef(&project->mediaPool, media, 1);
    Project_DestroyRemovedTracks(project);
    EXPECT_EQ(1, MediaPool_GetUseCount(&project->mediaPool, media));
}

} // namespace

namespace {

TEST_F(TrackTest, DuplicateCopiesSettingsAndEvents)
{
    tMEDIA* media = MakeMedia(project, L"C:\\media\\dup.wav", MEDIASTREAM_AUDIO, 1000);
    tTRACK* src = AddTrack(TRACKTYPE_AUDIO, L"Guitar");
    src->block.audio.fVolume = 0.5f;
    src->pParamSet->m_nAutomationState = 1;
    src->pParamSet->m_nWriteMode = 1;
    Track_SetFlags(src, TRKF_MUTE | TRKF_SELECTED, TRKF_MUTE | TRKF_SELECTED);
    AddEventWithTake(src, media, 0, 100);
    AddEventWithTake(src, media, 300, 100);
    tTRACK* copy = nullptr;
    // Position 1 is right after the source. Settings and automation state are copied, but the
    // parameter set and the effect chain must be new objects, so that editing or freeing one track
    // does not touch the other.
    ASSERT_EQ(NK_S_OK, Track_Duplicate(project, src, &copy, 1));
    EXPECT_STREQ(L"Copy of Guitar", copy->pszName);
    EXPECT_NE(src->dwId, copy->dwId);
    EXPECT_EQ(1, copy->nListIndex);
    EXPECT_FLOAT_EQ(0.5f, copy->block.audio.fVolume);
    EXPECT_EQ(1, copy->pParamSet->m_nAutomationState);
    EXPECT_EQ(1, copy->pParamSet->m_nWriteMode);
    EXPECT_NE(src->pParamSet, copy->pParamSet);
    EXPECT_NE(src->block.audio.pFxChain, copy->block.audio.pFxChain);
    EXPECT_TRUE(copy->dwFlags & TRKF_MUTE);
    // Mute is copied and selection is not, although both were set on the source.
    EXPECT_FALSE(copy->dwFlags & TRKF_SELECTED);
    ASSERT_EQ(2, Track_GetEventCount(copy));
    EXPECT_EQ(300, Track_GetEvent(copy, 1)->nStart);
    // Two takes on the source and two on the copy: each copied take holds a use of its own.
    EXPECT_EQ(4, MediaPool_GetUseCount(&project->mediaPool, media));
    tTRACK* unnamed = AddTrack(TRACKTYPE_VIDEO);
    tTRACK* copy2 = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Duplicate(project, unnamed, &copy2, -1));
    // A source without a name gives a copy without one, not a name made of the prefix alone.
    EXPECT_EQ(nullptr, copy2->pszName);
    EXPECT_EQ(NK_E_INVALIDARG, Track_Duplicate(project, nullptr, &copy2, -1));
}

// Sorting a track's events expects the caller to hold the project lock exclusively. In checking
// builds a call without it is reported, by name, and still does its work; with the lock nothing is
// reported, and a shared hold is not enough.
std::vector<std::string> g_Misses;

// Has the plain signature the handler needs and writes into the global list. The texts built here
// are what the tests compare, so a changed suffix means changing their expectations as well.
void RecordMiss(const char* function, int exclusive)
{
    g_Misses.push_back(std::string(function) + (exclusive ? " exclusive" : " shared"));
}

TEST_F(TrackTest, CallerHoldsFunctionsReportACallWithoutTheLock)
{
#if !defined(TOVIN_CHECK_LOCKS)
    GTEST_SKIP() << "built without the lock checks";
#endif
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    tEVENT* late = AddEvent(a, 500, 10);
    tEVENT* early = AddEvent(a, 100, 10);
    late->nStart = 50;   // out of order, as an edit in progress leaves it
    g_Misses.clear();
    PFNPROJECTLOCKMISS old = ProjectLock_SetMissHandler(RecordMiss);
    // The miss count may already be above zero, so the checks below measure from here.
    LONG before = ProjectLock_GetMissCount();

    // Made without the lock on purpose. The track is rearranged all the same: late, now at 50,
    // comes before early at 100.
    Track_SortEvents(a);
    EXPECT_EQ(before + 1, ProjectLock_GetMissCount());
    ASSERT_EQ(1u, g_Misses.size());
    EXPECT_EQ("Track_SortEvents exclusive", g_Misses[0]);
    EXPECT_EQ(late, Track_GetEvent(a, 0)) << "the call still sorts";
    EXPECT_EQ(early, Track_GetEvent(a, 1));

    {
        CProjectLock lock(project, 1);
        EXPECT_TRUE(Project_HoldsLock(project, 1));
        Track_SortEvents(a);
        Track_ClearEventEditFlags(a, 1);
    }
    // Unchanged since the first miss, so neither call under the exclusive lock was reported.
    EXPECT_EQ(before + 1, ProjectLock_GetMissCount());

    // Another thread's shared hold is a read, not an edit.
    std::thread reader([&] {
        CProjectLock lock(project, 0);
        EXPECT_TRUE(Project_HoldsLock(project, 0));
        EXPECT_FALSE(Project_HoldsLock(project, 1));
        // Asks for the exclusive lock while only a shared one is held, which brings the count to
        // two.
        Track_ClearEventEditFlags(a, 0);
    });
    // Joined before the list is read, since the worker thread adds to it without any guard of its
    // own.
    reader.join();
    EXPECT_EQ(before + 2, ProjectLock_GetMissCount());
    EXPECT_EQ("Track_ClearEventEditFlags exclusive", g_Misses.back());
    // The owner thread always reads.
    EXPECT_TRUE(Project_HoldsLock(project, 0));
    EXPECT_FALSE(Project_HoldsLock(project, 1));
    // The handler is global and would otherwise go on recording for later tests.
    ProjectLock_SetMissHandler(old);
}

// Edits of a project's envelopes expect the exclusive lock, reads of its lists and events at least a
// shared one: each call below reports its own name once when made without it, and nothing with it.
TEST_F(TrackTest, EnvelopeEditsAndWorkerReadsReportTheLockTheyMiss)
{
#if !defined(TOVIN_CHECK_LOCKS)
    GTEST_SKIP() << "built without the lock checks";
#endif
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    tEVENT* event = AddEvent(a, 100, 10);
    g_Misses.clear();
    PFNPROJECTLOCKMISS old = ProjectLock_SetMissHandler(RecordMiss);

    const tNKENVELOPE_PT point = {};
    ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(&a->envelopes, 0, ENVSET_SPAN_TRACK, 0.0f, 2.0f, 1.0f,
                                                  ENVKIND_VOLUME, 1, &point));
    tENVELOPE* volume = EnvelopeSet_Find(&a->envelopes, ENVKIND_VOLUME);
    ASSERT_NE(nullptr, volume);
    // Returns the index of the new point. The envelope began with the one point at 0, so this one
    // gets 1, and the insert at 900 further down gets 2.
    EXPECT_EQ(1, Envelope_InsertPoint(&a->envelopes, volume, 500, 1.5f, 0));
    EXPECT_EQ(NK_S_OK, Envelope_SetValueAt(volume, 500, 0.5f));
    // Three calls give seven entries because the functions they go through check the lock
    // themselves. The list is compared in order, so a change in which checked function calls which
    // shows up here.
    EXPECT_EQ((std::vector<std::string>{"EnvelopeSet_CreateEnvelope exclusive", "EnvelopeSet_Insert exclusive",
                                        "Envelope_InsertPoint exclusive",
                                        "Envelope_InsertPointAt exclusive", "Envelope_ReservePoints exclusive",
                                        "Envelope_Publish exclusive", "Envelope_SetValueAt exclusive"}),
              g_Misses)
        << "each edit is reported, and still done";
    EXPECT_EQ(2, Envelope_GetCount(volume));
    // The point went in as 1.5, so reading 0.5 shows that the setter changed it even though it was
    // reported.
    EXPECT_FLOAT_EQ(0.5f, Envelope_Points(volume)[1].fValue);

    g_Misses.clear();
    {
        CProjectLock lock(project, 1);
        EXPECT_EQ(2, Envelope_InsertPoint(&a->envelopes, volume, 900, 1.0f, 0));
        // Takes out the point just inserted, leaving the envelope with two points again.
        EXPECT_TRUE(EnvelopeSet_DeletePoint(&a->envelopes, volume, 2));
    }
    // A detached envelope belongs to no project yet.
    tENVELOPE* loose = nullptr;
    ASSERT_EQ(NK_S_OK, Envelope_Create(&loose, 0.0f, 1.0f, 0.5f, ENVKIND_PAN, 1, &point));
    EXPECT_EQ(NK_S_OK, Envelope_SetValueAt(loose, 0, 0.25f));
    Envelope_Free(loose);
    EXPECT_TRUE(g_Misses.empty()) << (g_Misses.empty() ? "" : g_Misses[0]);

    // The owner thread always reads; a worker reads under its shared lock or is reported.
    EXPECT_EQ(1, Track_GetEventCount(a));
    std::thread worker([&] {
        EXPECT_EQ(1, Track_GetEventCount(a));
        EXPECT_EQ(a, Project_FindTrackById(project, a->dwId));
        // Reported as needing a shared lock, not an exclusive one, unlike the envelope edits
        // above.
        Event_SetFlagBits(event, EVF_SELECTED, 1);
        // Taken only after three calls have been made without it. The two reads that follow are
        // covered until the lambda ends and must not appear in the list.
        CProjectLock lock(project, 0);
        EXPECT_EQ(event, Track_GetEvent(a, 0));
        EXPECT_NE(nullptr, Project_GetTracks(project));
    });
    worker.join();
    EXPECT_EQ((std::vector<std::string>{"Track_GetEventCount shared", "Project_FindTrackById shared",
                                        "Event_SetFlagBits shared"}),
              g_Misses);
    ProjectLock_SetMissHandler(old);
}

} // namespace

