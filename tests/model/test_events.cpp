/*
 * Checks events on a project's tracks: how they are made or adopted, edited, cut, moved, copied
 * and measured. The tests build tracks and events, run an operation, then read the event, its
 * place in the track and the project's change bits. Those bits add up over calls, so a test that
 * compares them clears them first. Many checks rest on the track's order, by start and then
 * longest first, which inserts, moves and splits have to keep. Refusals matter as much as
 * successes: a refused call must leave the event, the track and the media use counts as they were.
 */
#include "model_fixture.h"

#include "model/project_lock.h"
#include "model/record_pool.h"

#include "model/event_groups.h"
#include "model/model_hooks.h"

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using EventTest = ModelTest;

TEST_F(EventTest, NewAudioEventDefaults)
{
    tTRACK* t = AddTrack(TRACKTYPE_AUDIO);
    ClearChanges();
    tEVENT* e = nullptr;
    // The bits were cleared after the track was made, so the change bits read below come from this
    // call alone.
    ASSERT_EQ(NK_S_OK, Event_Create(&e, project, t, TRACKTYPE_AUDIO, 1000, L"Take", 0));
    EXPECT_EQ(OBJKIND_EVENT, e->nKind);
    // The bits from 28 up hold the stretch format, here 3, the same format that
    // Project_UpgradeEventStretch brings older events to.
    EXPECT_EQ(0x30010100u, e->dwFlags);
    EXPECT_DOUBLE_EQ(1.0, e->dRate);
    EXPECT_EQ(1, e->nChangeCount);
    EXPECT_EQ(-1, e->nColorIndex);
    EXPECT_EQ(1000, e->nStart);
    EXPECT_STREQ(L"Take", e->pszName);
    EXPECT_EQ(0x100u, e->pFades->dwFlags);
    EXPECT_FLOAT_EQ(1.0f, e->pFades->fGain);
    EXPECT_FLOAT_EQ(1.0f, e->pFades->fNormalizeGain);
    EXPECT_EQ(2, e->pFades->nFadeInCurve);
    EXPECT_EQ(-2, e->pFades->nFadeOutCurve);
    // These two hold the fade curves' values the other way round, -2 before 2. For the video event
    // in the next test all four are equal.
    EXPECT_EQ(-2, e->pFades->nCurve3);
    EXPECT_EQ(2, e->pFades->nCurve4);
    EXPECT_EQ(nullptr, Event_Envelopes(e)) << "made on the first write";
    EXPECT_EQ(OBJKIND_ENVELOPESET, static_cast<int32_t>(Event_EditEnvelopes(e)->dwKind));
    EXPECT_EQ(e, Event_EditEnvelopes(e)->pOwner);
    EXPECT_EQ(1000, Event_EditEnvelopes(e)->nTimeOffset);
    ASSERT_NE(nullptr, e->props.pAudio);
    EXPECT_EQ(OBJKIND_AUDIOEVENTPROPS, e->props.pAudio->nKind);
    EXPECT_EQ(1000, e->props.pAudio->nChannelMode);
    // The top four bits of the id depend on the event's type: 2 for this audio event, 3 for the
    // video event below.
    EXPECT_EQ(2u, static_cast<uint32_t>(e->nId >> 60));
    // The pointer leads into the event itself, so a plain struct copy of an event would still
    // point at the source's display.
    EXPECT_EQ(&e->display, e->pDisplay);
    EXPECT_TRUE(OwnChanges() & PRJCHG_EVENTLIST);
    EXPECT_TRUE(OwnChanges() & PRJCHG_TRACKCONTENT);
}

TEST_F(EventTest, NewEventFlagsAndCurvesFollowThePreferences)
{
    // The preferences are read while the event is made, so they have to be set before AddEvent.
    g_Prefs.loopEvents = 0;
    g_Prefs.defEnvVideoASRType = CURVE_SMOOTH;
    tTRACK* v = AddTrack(TRACKTYPE_VIDEO);
    tEVENT* e = AddEvent(v, 0, 10);
    // With loopEvents off the 0x100 bit is missing that the audio event above has.
    EXPECT_EQ(0x30010000u, e->dwFlags);
    EXPECT_EQ(4, e->pFades->nFadeInCurve);
    EXPECT_EQ(4, e->pFades->nFadeOutCurve);
    EXPECT_EQ(4, e->pFades->nCurve3);
    EXPECT_EQ(4, e->pFades->nCurve4);
    EXPECT_EQ(3u, static_cast<uint32_t>(e->nId >> 60));
    ASSERT_NE(nullptr, e->props.pVideo);
    EXPECT_EQ(EVVIDEO_KEEPASPECT | EVVIDEO_SMARTRESAMPLE, e->props.pVideo->dwSwitches);
    EXPECT_DOUBLE_EQ(1.0, e->props.pVideo->dUndersample);
    // The fade-in envelopes get a fixed span of 1000000 that does not follow the event's length,
    // which is 10 here.
    EXPECT_EQ(1000000, e->props.pVideo->fadeInEnvelopes.nSpan);
}

TEST_F(EventTest, EmptyEventTakesTheStillLength)
{
    tTRACK* v = AddTrack(TRACKTYPE_VIDEO);
    // A length of 0 is replaced by the still length, and the envelope set made later spans that
    // replaced length, not the 0 asked for.
    tEVENT* e = AddEvent(v, 0, 0);
    EXPECT_EQ(50000000, e->nLength);
    EXPECT_EQ(50000000, Event_EditEnvelopes(e)->nSpan);
    // A negative length is treated like 0 and not refused.
    tEVENT* f = AddEvent(v, 0, -5);
    EXPECT_EQ(50000000, f->nLength);
}

// A big track's events are adopted in bands on several threads: a refusal anywhere leaves no event
// with the track, whichever band found it.
TEST_F(EventTest, AdoptedEventsAllGoBehindTheTrackOrNoneDoes)
{
    constexpr int32_t kCount = 20000;
    enum eDAMAGE { NONE, LATE_OUT_OF_ORDER, EARLY_OUT_OF_ORDER, LISTED_TWICE, OTHER_TYPE };
    // Each kind of damage gets a fresh track and fresh events, so one refused adoption cannot
    // colour the next.
    for (eDAMAGE damage : {NONE, LATE_OUT_OF_ORDER, EARLY_OUT_OF_ORDER, LISTED_TWICE, OTHER_TYPE}) {
        SCOPED_TRACE(damage);
        tTRACK* track = AddTrack(TRACKTYPE_AUDIO);
        ASSERT_NE(nullptr, track);
        // Keeps the events as they were made, while listed is what the track is offered. The two
        // differ when an event is listed twice, and freeing by this list still reaches each event
        // exactly once.
        std::vector<tEVENT*> made;
        // The carver takes the events from the project's record pool. It serves the whole run of
        // creations and is ended after the last one.
        tRECORDCARVER carver = {project->pRecordPool, nullptr, nullptr, 0, 0};
        for (int32_t i = 0; i < kCount; ++i) {
            // One video event in the middle of the list is enough to refuse the whole audio track.
            const int32_t type = damage == OTHER_TYPE && i == kCount / 2 ? TRACKTYPE_VIDEO : TRACKTYPE_AUDIO;
            tEVENT* e = nullptr;
            ASSERT_EQ(NK_S_OK, Event_CreateLoaded(&e, project, &carver, type, int64_t(i) * 100, nullptr));
            e->nLength = 50;
            made.push_back(e);
        }
        RecordPool_EndCarving(&carver);
        std::vector<tEVENT*> listed = made;
        // The event before this one starts at 19996 * 100 = 1999600, so a start of 0 breaks the
        // order close to the end of the list.
        if (damage == LATE_OUT_OF_ORDER)
            listed[kCount - 3]->nStart = 0;
        // A start of 2000000 lies past even the last event's 1999900, so the break shows at index
        // 3, whose start is 300.
        if (damage == EARLY_OUT_OF_ORDER)
            listed[2]->nStart = int64_t(kCount) * 100;
        // Event 10 now also stands in slot 19990. The event that belonged there is no longer
        // offered to the track but is still in made.
        if (damage == LISTED_TWICE)
            listed[kCount - 10] = listed[10];
        const NKRESULT hr =
            Track_AdoptLoadedEvents(project, track, listed.data(), kCount, 0, false, false);
        if (damage == NONE) {
            EXPECT_EQ(NK_S_OK, hr);
            EXPECT_EQ(kCount, Track_GetEventCount(track));
            for (tEVENT* e : made)
                ASSERT_EQ(track, e->pTrack);
            continue;
        }
        // Bad content is answered with NK_S_FALSE, which is no error code, so a caller that tests
        // just for failure would miss the refusal.
        EXPECT_EQ(NK_S_FALSE, hr);
        EXPECT_EQ(0, Track_GetEventCount(track));
        for (tEVENT* e : made)
            ASSERT_EQ(nullptr, e->pTrack) << "a refused adoption leaves every event without the track";
        // After a refusal the events still belong to the caller, who has to free them. In the
        // undamaged case the track has taken them, and the loop has already gone on.
        for (tEVENT* e : made)
            Event_FreeLoaded(e);
    }
}

// A loader makes an event's further takes in rooms of the event's block: they are its takes as
// heap ones would be, and go with it without a block of their own to free.
TEST_F(EventTest, FurtherTakesOfALoadedEventLiveInItsBlock)
{
    tRECORDCARVER carver = {project->pRecordPool, nullptr, nullptr, 0, 0};
    tTAKE* rooms[9] = {};
    tEVENT* refused = nullptr;
    // Nine further takes are refused even though the array has room for nine, and one take without
    // an array to report its room is refused as well.
    EXPECT_EQ(NK_E_INVALIDARG, Event_CreateLoaded(&refused, project, &carver, TRACKTYPE_AUDIO, 0, nullptr, 9, rooms));
    EXPECT_EQ(NK_E_INVALIDARG, Event_CreateLoaded(&refused, project, &carver, TRACKTYPE_AUDIO, 0, nullptr, 1, nullptr));
    // Read after the refused calls and before the event is made, so the comparison at the end
    // covers everything the event and its takes allocate.
    const int32_t before = Mem_GetLiveCount();
    tEVENT* e = nullptr;
    tNAMEROOM names = {};
    // Asks for two take rooms and a name room of 12 characters in the event's own block, in
    // addition to the event's name.
    ASSERT_EQ(NK_S_OK, Event_CreateLoaded(&e, project, &carver, TRACKTYPE_AUDIO, 0, L"A name of some length", 2, rooms,
                                          12, &names));
    ASSERT_EQ(12, names.end - names.next);
    RecordPool_EndCarving(&carver);
    e->nLength = 100;
    tTAKE source = {};
    source.nLength = 100;
    // The first take needs no room passed in: the event's block has a place for it, as the check
    // on index 0 below shows.
    ASSERT_EQ(NK_S_OK, Event_AddLoadedTake(e, nullptr, &source, 0));
    source.nOffset = 10;
    ASSERT_EQ(NK_S_OK, Event_AddLoadedTake(e, nullptr, &source, 0, rooms[0]));
    source.nOffset = 20;
    source.pszName = const_cast<wchar_t*>(L"  Named");
    // The leading spaces are dropped, which leaves five characters and the terminator, well inside
    // the 12 of the name room.
    ASSERT_EQ(NK_S_OK, Event_AddLoadedTake(e, nullptr, &source, 0, rooms[1], &names));
    // A room in use is not handed out twice, nor a name room too small: that take and its name get
    // blocks of their own.
    source.nOffset = 30;
    source.pszName = const_cast<wchar_t*>(L"Longer than the room");
    // Offers the occupied rooms[0] again with a name of 20 characters. The call still succeeds, by
    // falling back to separate blocks for both.
    ASSERT_EQ(NK_S_OK, Event_AddLoadedTake(e, nullptr, &source, 0, rooms[0], &names));
    ASSERT_EQ(4, Event_GetTakeCount(e));
    EXPECT_EQ(rooms[0], Event_GetTake(e, 1));
    EXPECT_EQ(rooms[1], Event_GetTake(e, 2));
    for (int32_t i = 0; i < 4; ++i) {
        const tTAKE* take = Event_GetTake(e, i);
        EXPECT_EQ(e, take->pEvent);
        EXPECT_EQ(i * 10, take->nOffset);
        // Takes 0 to 2 lie in the event's block; take 3, which was offered a used room, does not.
        EXPECT_EQ(i < 3, Event_HoldsTakeInBlock(e, take)) << i;
    }
    EXPECT_STREQ(L"Named", Event_GetTake(e, 2)->pszName) << "cleaned as Take_SetName cleans it";
    EXPECT_TRUE(Event_HoldsTakeNameInBlock(e, Event_GetTake(e, 2)->pszName));
    EXPECT_STREQ(L"Longer than the room", Event_GetTake(e, 3)->pszName);
    EXPECT_FALSE(Event_HoldsTakeNameInBlock(e, Event_GetTake(e, 3)->pszName));
    // A name in the block gives way to a heap one.
    ASSERT_EQ(NK_S_OK, Take_SetName(Event_GetTake(e, 2), L"Renamed"));
    // The name room is not written again, although Renamed would fit in 12 characters.
    EXPECT_FALSE(Event_HoldsTakeNameInBlock(e, Event_GetTake(e, 2)->pszName));
    uint32_t listBytes = 0;
    EXPECT_EQ(nullptr, Event_TakeListRoom(e, rooms[0], &listBytes)) << "the room holds the list now";
    EXPECT_TRUE(e->pTakes->dwFlags & NKLIST_PLACED);
    // The take list lies directly in front of the first take room, so stepping back listBytes from
    // the room gives the list's address.
    EXPECT_EQ(reinterpret_cast<char*>(rooms[0]) - listBytes, reinterpret_cast<char*>(e->pTakes));
    EXPECT_STREQ(L"A name of some length", e->pszName) << "the rooms follow the name";
    // Frees the event together with the takes in its block and the two that had outside memory,
    // the fourth take with its name and the heap name of the third; otherwise the live count below
    // would be higher.
    Event_FreeLoaded(e);
    EXPECT_EQ(before, Mem_GetLiveCount());
}

TEST_F(EventTest, TypeMustMatchTheTrack)
{
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    tEVENT* e = nullptr;
    // A refused creation leaves the caller's pointer null and the track empty, so there is nothing
    // to clean up.
    EXPECT_EQ(NK_E_FAIL, Event_Create(&e, project, a, TRACKTYPE_VIDEO, 0, nullptr, 0));
    EXPECT_EQ(nullptr, e);
    EXPECT_EQ(0, Track_GetEventCount(a));
}

TEST_F(EventTest, TheNumbersOfTheModel)
{
    // Fade normalisation on a 100-long event.
    struct Fades {
        // Each fade is first brought into 0 to length. If the two together are too long, they are
        // scaled: 80 and 40 on 100 give 80 * 100 / 120 = 66, rounded down, and the fade-out takes
        // the remaining 34.
        int64_t length, in, out, wantIn, wantOut;
    } fades[] = {
        {100, 80, 40, 66, 34}, {100, 30, 40, 30, 40}, {100, 0, 150, 0, 100},
        {100, 150, 0, 100, 0}, {100, -5, 20, 0, 20},  {10, 1, 1, 1, 1},
    };
    for (const Fades& c : fades) {
        tEVENTFADES f{};
        f.nFadeIn = c.in;
        f.nFadeOut = c.out;
        EventFades_Normalize(c.length, &f);
        EXPECT_EQ(c.wantIn, f.nFadeIn) << c.in << "/" << c.out;
        EXPECT_EQ(c.wantOut, f.nFadeOut) << c.in << "/" << c.out;
    }

    // Playback rate clamps.
    tTRACK* t = AddTrack(TRACKTYPE_AUDIO);
    tEVENT* e = AddEvent(t, 0, 100);
    // Rates are clamped to 0.25 to 4 and not refused, so even -1 is stored as 0.25.
    struct Rate {
        double in, stored;
    } rates[] = {{10.0, 4.0}, {0.1, 0.25}, {2.0, 2.0}, {0.25, 0.25}, {4.0, 4.0}, {-1.0, 0.25}};
    for (const Rate& r : rates) {
        Event_SetPlaybackRate(e, r.in, 0);
        EXPECT_DOUBLE_EQ(r.stored, e->dRate) << r.in;
    }

    // Pitch ranges by rate.
    struct Pitch {
        // The range of 24 semitones either way shifts with the rate at 12 per doubling and is then
        // cut back to 24. At rate 2 that gives -24 + 12 = -12 at the bottom, while the top would
        // be 36 and stays 24.
        double rate, lo, hi;
    } pitches[] = {{1.0, -24, 24}, {2.0, -12, 24}, {0.5, -24, 12}, {4.0, 0, 24}, {0.25, -24, 0}};
    for (const Pitch& p : pitches) {
        // Writing the field directly passes by the setter, so the pitch range alone is under test
        // here.
        e->dRate = p.rate;
        double lo = 0, hi = 0;
        ASSERT_EQ(NK_S_OK, Event_GetPitchRange(e, &lo, &hi));
        EXPECT_NEAR(p.lo, lo, 1e-9) << p.rate;
        EXPECT_NEAR(p.hi, hi, 1e-9) << p.rate;
    }
}

TEST_F(EventTest, PitchIsClampedAndRefusedWhenLocked)
{
    tTRACK* t = AddTrack(TRACKTYPE_AUDIO);
    tEVENT* e = AddEvent(t, 0, 100);
    e->dRate = 2.0;
    // At rate 2 the range is -12 to 24, so -30 is stored as -12.
    EXPECT_EQ(NK_S_OK, Event_SetPitch(e, -30.0));
    EXPECT_DOUBLE_EQ(-12.0, e->props.pAudio->dPitch);
    // The value is compared with the stored, clamped pitch, so asking for -12 now changes nothing.
    EXPECT_EQ(NK_S_FALSE, Event_SetPitch(e, -12.0));
    // The last argument locks the pitch to the rate. From here on Event_SetPitch refuses, even for
    // 3.0, which lies inside the range.
    ASSERT_EQ(NK_S_OK, Event_SetStretchMethod(e, 2, 1));
    EXPECT_EQ((2u << 2) | EVAUDIO_LOCKPITCH, e->props.pAudio->dwAudioFlags);
    EXPECT_EQ(NK_E_INVALIDARG, Event_SetPitch(e, 3.0));
    EXPECT_DOUBLE_EQ(-12.0, e->props.pAudio->dPitch);
    tTRACK* v = AddTrack(TRACKTYPE_VIDEO);
    EXPECT_EQ(NK_E_INVALIDARG, Event_SetPitch(AddEvent(v, 0, 10), 1.0));
}

TEST_F(EventTest, KeepingTheMediaPositionScalesTheOffset)
{
    tMEDIA* media = MakeMedia(project, L"C:\\m\\a.wav", MEDIASTREAM_AUDIO, 10000);
    tTRACK* t = AddTrack(TRACKTYPE_AUDIO);
    tEVENT* e = AddEventWithTake(t, media, 0, 100, 400);
    // With the last argument 1 the offset is rescaled by old rate over new, 400 * 1 / 2 = 200.
    // Offset times rate, the position in the media, stays 400.
    EXPECT_EQ(NK_S_OK, Event_SetPlaybackRate(e, 2.0, 1));
    EXPECT_EQ(200, e->pActiveTake->nOffset);
    // The same rate again is no change, so the offset is not scaled a second time.
    EXPECT_EQ(NK_S_FALSE, Event_SetPlaybackRate(e, 2.0, 1));
}

TEST_F(EventTest, SettersRefuseBadArgumentsAndLeaveTheEventAlone)
{
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    tTRACK* v = AddTrack(TRACKTYPE_VIDEO);
    tEVENT* e = AddEvent(a, 0, 100);
    tEVENT* ve = AddEvent(v, 0, 100);
    tEVENT before = *e;
    // The copy of the event holds just a pointer to the audio properties, so their values are
    // copied separately for the comparison at the end.
    tAUDIOEVENTPROPS props = *e->props.pAudio;
    tEVENTFADES badCurve = *e->pFades;
    badCurve.nFadeInCurve = 3;
    tEVENTFADES nanGain = *e->pFades;
    nanGain.fGain = std::nanf("");
    tEVENTFADES badCrossCurve = *e->pFades;
    badCrossCurve.nCurve4 = 7;
    tEVENTFADES hugeFade = *e->pFades;
    // Two fades this long would overflow when added up. The setter has to refuse them before the
    // normalisation that scales ordinary long fades.
    hugeFade.nFadeIn = INT64_MAX;
    hugeFade.nFadeOut = INT64_MAX;
    // One past the largest time an event may have; it is used with both signs, for starts,
    // lengths, gaps and shifts.
    constexpr int64_t kHuge = EVENT_UNBOUNDED_LENGTH + 1;
    // These are passed by address and the call may write the corrected value back, so the test
    // also checks that a refusal leaves them alone.
    int64_t hugeStart = -kHuge, hugeLength = kHuge;
    tEVENT* none = nullptr;
    const float red[4] = {0, 0, 1, 1};
    // The calls run while the array is being filled, in the order written, and the loop merely
    // compares results. A new entry that succeeds would change the event for the entries after it
    // and for the checks at the end.
    struct Case {
        const char* what;
        NKRESULT got, expected;
    } cases[] = {
        {"rate NaN", Event_SetPlaybackRate(e, std::nan(""), 0), NK_E_INVALIDARG},
        {"rate null", Event_SetPlaybackRate(nullptr, 1.0, 0), NK_E_INVALIDARG},
        {"pitch NaN", Event_SetPitch(e, std::nan("")), NK_E_INVALIDARG},
        {"stretch method 4", Event_SetStretchMethod(e, 4, 0), NK_E_INVALIDARG},
        {"stretch lock 2", Event_SetStretchMethod(e, 1, 2), NK_E_INVALIDARG},
        {"stretch preset 19", Event_SetStretchAttributes(e, 19), NK_E_INVALIDARG},
        {"stretch preset -1", Event_SetStretchAttributes(e, -1), NK_E_INVALIDARG},
        {"normalize negative", Event_SetNormalize(e, 1, -1.0f), NK_E_INVALIDARG},
        {"fades null", Event_SetFades(e, nullptr), NK_E_INVALIDARG},
        {"fades bad curve", Event_SetFades(e, &badCurve), NK_E_INVALIDARG},
        {"fades NaN gain", Event_SetFades(e, &nanGain), NK_E_INVALIDARG},
        {"fades bad crossing curve", Event_SetFades(e, &badCrossCurve), NK_E_INVALIDARG},
        {"curves bad", Event_SetFadeCurves(e, &badCurve), NK_E_INVALIDARG},
        {"flags null", Event_SetFlags(nullptr, 1, 1), NK_E_INVALIDARG},
        {"name null", Event_SetName(project, a, nullptr, L"x"), NK_E_INVALIDARG},
        {"video flag on audio", Event_SetVideoFlag(project, e, 0, 1), NK_S_FALSE},
        {"video flag code 9", Event_SetVideoFlag(project, ve, 9, 1), NK_E_NOTIMPL},
        {"video colour on audio", Event_SetVideoColor(project, e, 2, red), NK_E_FAIL},
        {"video colour kind 1", Event_SetVideoColor(project, ve, 1, red), NK_E_NOTIMPL},
        {"video colour null", Event_SetVideoColor(project, ve, 2, nullptr), NK_E_INVALIDARG},
        {"start null", Event_SetStart(project, nullptr, 5, nullptr, 0), NK_E_INVALIDARG},
        {"extent null", Event_SetExtent(nullptr, nullptr, nullptr, 0, nullptr), NK_E_INVALIDARG},
        {"split null", Event_Split(project, nullptr, 5, 0, 0, nullptr, nullptr, 0, 0), NK_E_INVALIDARG},
        {"fades past the time range", Event_SetFades(e, &hugeFade), NK_E_INVALIDARG},
        {"start past the time range", Event_SetStart(project, e, kHuge, nullptr, 0), NK_E_INVALIDARG},
        {"extent start past the range", Event_SetExtent(e, &hugeStart, nullptr, 0, nullptr), NK_E_INVALIDARG},
        {"extent length past the range", Event_SetExtent(e, nullptr, &hugeLength, 0, nullptr), NK_E_INVALIDARG},
        {"trim start past the range", Event_TrimStart(project, e, kHuge), NK_E_INVALIDARG},
        {"trim end past the range", Event_TrimEnd(project, e, -kHuge), NK_E_INVALIDARG},
        {"split gap past the range", Event_Split(project, e, 50, kHuge, 1, nullptr, nullptr, 0, 0), NK_E_INVALIDARG},
        {"move past the range", Event_MoveToTrack(project, a, ve, kHuge, 1), NK_E_INVALIDARG},
        {"shift past the range", Track_ShiftEvents(project, a, 0, kHuge), NK_E_INVALIDARG},
        {"create past the range", Event_Create(&none, project, a, TRACKTYPE_AUDIO, kHuge, nullptr, 0), NK_E_INVALIDARG},
        {"empty event past the range", Event_CreateEmpty(&none, project, a, 0, kHuge), NK_E_INVALIDARG},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.got) << c.what;
    EXPECT_EQ(0, std::memcmp(before.pFades, e->pFades, sizeof(tEVENTFADES)));
    EXPECT_EQ(before.dwFlags, e->dwFlags);
    EXPECT_EQ(before.dRate, e->dRate);
    // The change count must stand still too, or a refusal would look like an edit to whoever
    // compares counts.
    EXPECT_EQ(before.nChangeCount, e->nChangeCount);
    EXPECT_EQ(0, std::memcmp(&props, e->props.pAudio, sizeof(props)));
    EXPECT_EQ(before.nStart, e->nStart);
    EXPECT_EQ(before.nLength, e->nLength);
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(1, Track_GetEventCount(a));
    // The move past the range offered a video event to this audio track. It is answered with
    // NK_E_INVALIDARG, not the NK_E_FAIL of a type mismatch, so the time is checked first.
    EXPECT_EQ(a, e->pTrack);
    EXPECT_EQ(hugeStart, -kHuge);
    EXPECT_EQ(hugeLength, kHuge);
}

TEST_F(EventTest, SettersAnswerOneWhenNothingChanges)
{
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    tEVENT* e = AddEvent(a, 0, 100);
    tEVENTFADES same = *e->pFades;
    ClearChanges();
    int32_t count = e->nChangeCount;
    EXPECT_EQ(NK_S_FALSE, Event_SetFades(e, &same));
    EXPECT_EQ(NK_S_FALSE, Event_SetFadeCurves(e, &same));
    // The full mask with the event's own flags rewrites each bit with the value it already has.
    EXPECT_EQ(NK_S_FALSE, Event_SetFlags(e, e->dwFlags, 0xFFFFFFFF));
    EXPECT_EQ(NK_S_FALSE, Event_SetNormalize(e, 0, 1.0f));
    EXPECT_EQ(NK_S_FALSE, Event_SetStretchMethod(e, 0, 0));
    EXPECT_EQ(NK_S_FALSE, Event_SetStretchAttributes(e, 0));
    EXPECT_EQ(NK_S_FALSE, Event_SetPlaybackRate(e, 1.0, 0));
    EXPECT_EQ(NK_S_FALSE, Event_SetStart(project, e, 0, nullptr, 0));
    // A null name on an event that was given none counts as no change.
    EXPECT_EQ(NK_S_FALSE, Event_SetName(project, a, e, nullptr));
    // Nine calls without effect must leave neither a change bit nor a higher change count behind.
    EXPECT_EQ(0, OwnChanges());
    EXPECT_EQ(count, e->nChangeCount);
}

TEST_F(EventTest, FadesAreNormalisedAndMarkTheEvent)
{
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    tEVENT* e = AddEvent(a, 0, 100);
    tEVENTFADES f = *e->pFades;
    f.nFadeIn = 80;
    f.nFadeOut = 40;
    // Two flag bits are added that the setter does not accept from the caller; the check below
    // finds them cleared in the stored record.
    f.dwFlags |= 0x3;
    ClearChanges();
    ASSERT_EQ(NK_S_OK, Event_SetFades(e, &f));
    // The fades are normalised to the length of 100: 80 * 100 / 120 gives 66, and 34 is left for
    // the fade-out.
    EXPECT_EQ(66, e->pFades->nFadeIn);
    EXPECT_EQ(34, e->pFades->nFadeOut);
    EXPECT_EQ(0u, e->pFades->dwFlags & 0x3);
    EXPECT_EQ(2, e->nChangeCount);
    EXPECT_EQ(static_cast<LONG>(PRJCHG_EVENT | PRJCHG_TRACKCONTENT), OwnChanges());
    f.nFadeInCurve = CURVE_SMOOTH;
    ClearChanges();
    // Only the curves are taken from the record. It still holds the lengths 80 and 40, yet the
    // stored fade-in stays 66.
    ASSERT_EQ(NK_S_OK, Event_SetFadeCurves(e, &f));
    EXPECT_EQ(CURVE_SMOOTH, e->pFades->nFadeInCurve);
    EXPECT_EQ(66, e->pFades->nFadeIn);
    EXPECT_TRUE(OwnChanges() & PRJCHG_FADECURVES);
}

TEST_F(EventTest, FlagSwitchesMarkWhatChanged)
{
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    tEVENT* e = AddEvent(a, 0, 100);
    // Adding the event has already marked the track, so the mark is cleared; otherwise the check
    // after the selection would prove nothing.
    a->dwFlags &= ~TRKF_CONTENTCHANGED;
    ClearChanges();
    ASSERT_EQ(NK_S_OK, Event_SetFlags(e, EVF_SELECTED, EVF_SELECTED));
    // Selecting is a switch and does not touch what the track plays, so the project bit comes
    // alone and the track stays unmarked. Muting below does mark the track.
    EXPECT_EQ(static_cast<LONG>(PRJCHG_EVENTSWITCHES), OwnChanges());
    EXPECT_FALSE(a->dwFlags & TRKF_CONTENTCHANGED);
    ClearChanges();
    ASSERT_EQ(NK_S_OK, Event_SetFlags(e, EVF_MUTE, EVF_MUTE));
    EXPECT_TRUE(a->dwFlags & TRKF_CONTENTCHANGED);
    EXPECT_TRUE(OwnChanges() & PRJCHG_TRACKCONTENT);
    int32_t count = e->nChangeCount;
    // Reversing counts as a change of the event itself and raises its count by one; locking, just
    // after, does not.
    ASSERT_EQ(NK_S_OK, Event_SetFlagBits(e, EVF_REVERSE, 1));
    EXPECT_EQ(count + 1, e->nChangeCount);
    ASSERT_EQ(NK_S_OK, Event_SetFlagBits(e, EVF_LOCK, 1));
    EXPECT_EQ(count + 1, e->nChangeCount);
    // On a track whose events show in the ruler, even a change of selection has to be reported to
    // the ruler.
    a->dwFlags |= TRKF_RULEREVENTS;
    ClearChanges();
    ASSERT_EQ(NK_S_OK, Event_SetFlags(e, 0, EVF_SELECTED));
    EXPECT_TRUE(OwnChanges() & PRJCHG_RULEREVENT);
}

TEST_F(EventTest, ResampleSwitchesExcludeEachOther)
{
    tTRACK* v = AddTrack(TRACKTYPE_VIDEO);
    tEVENT* e = AddEvent(v, 0, 100);
    ASSERT_TRUE(e->props.pVideo->dwSwitches & EVVIDEO_SMARTRESAMPLE);
    // Code 6 stands for forced resampling and code 8 for smart resampling. Setting one clears the
    // other, so the two are not on together.
    EXPECT_EQ(NK_S_OK, Event_SetVideoFlag(project, e, 6, 1));
    EXPECT_TRUE(e->props.pVideo->dwSwitches & EVVIDEO_FORCERESAMPLE);
    EXPECT_FALSE(e->props.pVideo->dwSwitches & EVVIDEO_SMARTRESAMPLE);
    EXPECT_EQ(NK_S_FALSE, Event_SetVideoFlag(project, e, 6, 1));
    EXPECT_EQ(NK_S_OK, Event_SetVideoFlag(project, e, 8, 1));
    EXPECT_FALSE(e->props.pVideo->dwSwitches & EVVIDEO_FORCERESAMPLE);
    EXPECT_TRUE(e->props.pVideo->dwSwitches & EVVIDEO_SMARTRESAMPLE);
}

TEST_F(EventTest, NormalizeSwitch)
{
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    tEVENT* e = AddEvent(a, 0, 100);
    ClearChanges();
    EXPECT_EQ(NK_S_OK, Event_SetNormalize(e, 1, 2.5f));
    EXPECT_TRUE(e->dwFlags & EVF_NORMALIZE);
    EXPECT_FLOAT_EQ(2.5f, e->pFades->fNormalizeGain);
    EXPECT_EQ(static_cast<LONG>(PRJCHG_EVENTSWITCHES | PRJCHG_EVENT | PRJCHG_TRACKCONTENT), OwnChanges());
    EXPECT_EQ(NK_S_FALSE, Event_SetNormalize(e, 1, 2.5f));
    // The event has no take to measure, so the computed gain is 0, whatever gain was stored
    // before.
    EXPECT_FLOAT_EQ(0.0f, Event_ComputeNormalizeGain(e));
}

// A peak source that reports a fixed peak per first sample and records the ranges asked for.
struct tPEAKPROBE {
    double headPeak = 16000.0;   // for ranges that do not start at sample 0
    double startPeak = 16000.0;  // for ranges from sample 0
    bool known = true;
    std::vector<std::pair<int64_t, int64_t>> ranges;

    // Matches the callback's signature, so the probe itself travels through the context pointer. A
    // range from sample 0 gets its own peak, which lets a test tell the looped part from the head.
    static bool Measure(void* context, const tMEDIASTREAM*, int64_t first, int64_t count, double* peak)
    {
        auto* probe = static_cast<tPEAKPROBE*>(context);
        probe->ranges.emplace_back(first, count);
        *peak = first == 0 ? probe->startPeak : probe->headPeak;
        // With known set to false the peak has been filled in but must be ignored by the caller.
        return probe->known;
    }
};

TEST_F(EventTest, NormalizeGainMeasuresThePlayedSamples)
{
    constexpr int64_t ms = 10000;
    // One second of media at 1,000 samples per second.
    tMEDIA* media = MakeMedia(project, L"C:\\m\\norm.wav", MEDIASTREAM_AUDIO, 1000 * ms);
    tMEDIASTREAM* stream = Media_FindStream(media, MEDIASTREAM_AUDIO);
    // At 1,000 samples per second one sample is one millisecond, so the expected ranges can be
    // read directly against the offsets and lengths in ms.
    stream->audio.pFormat->nSamplesPerSec = 1000;
    stream->audio.nSampleCount = 1000;
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    // The gain is the target peak of 32111 divided by the measured one, here about 2.007.
    const float full = static_cast<float>(32111.0 / 16000.0);

    // The ranges are in samples of the media. At double rate an offset of 100 ms and a length of
    // 200 ms become {200, 400}. An event from 800 for 500 passes the end at 1000 and wraps to
    // {800, 200} and {0, 300}. One that plays at least the whole stream is measured once, as {0,
    // 1000}.
    struct Case {
        const char* what;
        int64_t offset, length;
        double rate;
        double headPeak, startPeak;
        std::vector<std::pair<int64_t, int64_t>> ranges;
        float gain;
    } cases[] = {
        {"inside the media", 200 * ms, 500 * ms, 1.0, 16000.0, 16000.0, {{200, 500}}, full},
        {"double rate", 100 * ms, 200 * ms, 2.0, 16000.0, 16000.0, {{200, 400}}, full},
        {"looped past the end", 800 * ms, 500 * ms, 1.0, 16000.0, 32000.0, {{800, 200}, {0, 300}},
         static_cast<float>(32111.0 / 32000.0)},
        {"looped twice, ending on the stream's end", 500 * ms, 1500 * ms, 1.0, 16000.0, 32000.0, {{0, 1000}},
         static_cast<float>(32111.0 / 32000.0)},
        {"looped more than once", 800 * ms, 2500 * ms, 1.0, 16000.0, 32000.0, {{0, 1000}},
         static_cast<float>(32111.0 / 32000.0)},
        {"silence", 0, 500 * ms, 1.0, 0.0, 0.0, {{0, 500}}, 0.0f},
    };
    for (const Case& c : cases) {
        // The rate and offset are then written straight into the fields, so no setter rescales the
        // offset on the way.
        tEVENT* e = AddEventWithTake(a, media, 0, c.length, 0);
        e->dRate = c.rate;
        e->pActiveTake->nOffset = c.offset;
        tPEAKPROBE probe;
        probe.headPeak = c.headPeak;
        probe.startPeak = c.startPeak;
        // With several ranges the loudest peak decides: in the looped cases 32000 from the
        // stream's start wins over 16000, which gives about 1.003. A silent range gives 0 and
        // avoids a division by zero.
        EXPECT_FLOAT_EQ(c.gain, Event_ComputeNormalizeGainWith(e, tPEAKPROBE::Measure, &probe)) << c.what;
        EXPECT_EQ(c.ranges, probe.ranges) << c.what;
        // A media with neither peaks nor samples to read measures nothing.
        EXPECT_FLOAT_EQ(0.0f, Event_ComputeNormalizeGain(e)) << c.what;
    }

    // A peak source that reports failure leads to a gain of 0 as well, even though it filled in a
    // peak.
    tPEAKPROBE unknown;
    unknown.known = false;
    EXPECT_FLOAT_EQ(0.0f, Event_ComputeNormalizeGainWith(AddEventWithTake(a, media, 0, 100 * ms), tPEAKPROBE::Measure,
                                                         &unknown));
    tPEAKPROBE probe;
    // Without a take there are no samples to ask for, so the probe must not be called at all.
    EXPECT_FLOAT_EQ(0.0f, Event_ComputeNormalizeGainWith(AddEvent(a, 0, 100 * ms), tPEAKPROBE::Measure, &probe));
    EXPECT_TRUE(probe.ranges.empty());
}

// Needs no project, because the function works on a plain array of points, a length and a time;
// hence no fixture.
TEST(EventVelocityTest, MeanSpeedOverTheCurves)
{
    const tVELOCITYPOINT constant[] = {{0, 2.0, CURVE_LINEAR}};
    EXPECT_DOUBLE_EQ(2.0, EventVelocity_Mean(constant, 1, 100, 50, nullptr));
    EXPECT_DOUBLE_EQ(2.0, EventVelocity_Mean(constant, 1, 100, 300, nullptr));
    // At time 0 there is nothing to average, and the answer is the normal speed 1, as it is
    // without points, not the point's own 2.
    EXPECT_DOUBLE_EQ(1.0, EventVelocity_Mean(constant, 1, 100, 0, nullptr));
    EXPECT_DOUBLE_EQ(1.0, EventVelocity_Mean(nullptr, 0, 100, 40, nullptr));

    // From 1 to 3 over the first 100 units by each curve, then 3 to the end.
    struct Case {
        // The mean is the distance covered divided by the time, with the distance in whole units.
        // Linear over 100 covers 200, so the mean is 2.0; up to 200 another 100 * 3 are added, and
        // 500 / 200 = 2.5. The fast curve covers 233 in its first 100 units.
        int32_t curve;
        int64_t time;
        double mean;
    } cases[] = {
        {CURVE_LINEAR, 100, 2.0},  {CURVE_LINEAR, 50, 1.5},  {CURVE_HOLD, 100, 2.0},
        {CURVE_FAST, 100, 2.33},   {CURVE_SLOW, 100, 1.66},  {CURVE_SMOOTH, 100, 2.0},
        {CURVE_SHARP, 100, 2.0},   {CURVE_SMOOTH, 50, 68 / 50.0},
        {CURVE_LINEAR, 200, 2.5},  {CURVE_FAST, 200, (233 + 300) / 200.0},
    };
    for (const Case& c : cases) {
        const tVELOCITYPOINT points[] = {{0, 1.0, c.curve}, {100, 3.0, CURVE_LINEAR}};
        int32_t index = -1;
        EXPECT_NEAR(c.mean, EventVelocity_Mean(points, 2, 200, c.time, &index), 1e-9)
            << c.curve << " at " << c.time;
        // The index names the last point at or before the time, so the second point takes over
        // exactly at 100.
        EXPECT_EQ(c.time <= 99 ? 0 : 1, index) << c.curve << " at " << c.time;
    }

    // The first point's value holds before it.
    const tVELOCITYPOINT late[] = {{50, 2.0, CURVE_LINEAR}};
    EXPECT_DOUBLE_EQ(2.0, EventVelocity_Mean(late, 1, 100, 80, nullptr));
}

TEST_F(EventTest, EqualStartsSortLongestFirst)
{
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    tEVENT* shortOne = AddEvent(a, 100, 10);
    tEVENT* longOne = AddEvent(a, 100, 50);
    tEVENT* early = AddEvent(a, 0, 5);
    // Added last and of middle length, so it has to go between the two events that start with it,
    // not behind them.
    tEVENT* mid = AddEvent(a, 100, 20);
    EXPECT_EQ(early, Track_GetEvent(a, 0));
    EXPECT_EQ(longOne, Track_GetEvent(a, 1));
    EXPECT_EQ(mid, Track_GetEvent(a, 2));
    EXPECT_EQ(shortOne, Track_GetEvent(a, 3));
    EXPECT_EQ(2, Track_IndexOfEvent(project, mid));
}

TEST_F(EventTest, EventsStaySortedAfterEveryInsertAndMove)
{
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    // The fixed seed gives the same sequence on every run, so the step number in a failure message
    // leads back to the same state.
    std::mt19937 random(7);
    std::uniform_int_distribution<int64_t> time(0, 5000);
    std::uniform_int_distribution<int64_t> length(1, 300);
    for (int i = 0; i < 400; ++i) {
        AddEvent(a, time(random), length(random));
        ASSERT_TRUE(Track_IsSorted(a)) << "insert " << i;
    }
    for (int i = 0; i < 400; ++i) {
        tEVENT* e = Track_GetEvent(a, static_cast<int32_t>(random() % Track_GetEventCount(a)));
        int32_t index = -1;
        Event_SetStart(project, e, time(random), &index, 0);
        ASSERT_TRUE(Track_IsSorted(a)) << "move " << i;
        // An index reported by the move must be the event's place after sorting.
        if (index >= 0) {
            EXPECT_EQ(e, Track_GetEvent(a, index));
        }
        int64_t len = length(random);
        // A new length can change the rank among events with equal starts, and without an index
        // argument the test sorts the track itself, under the write lock.
        Event_SetExtent(e, nullptr, &len, 0, nullptr);
        {
            CProjectLock lock(project, 1);
            Track_SortEvents(a);
        }
        ASSERT_TRUE(Track_IsSorted(a)) << "extent " << i;
    }
    for (int i = 0; i < 100; ++i) {
        tEVENT* e = Track_GetEvent(a, static_cast<int32_t>(random() % Track_GetEventCount(a)));
        // An event of length 1 is split at its own start, which is refused. The result is ignored,
        // since only the order matters here.
        Event_Split(project, e, e->nStart + e->nLength / 2, 0, 0, nullptr, nullptr, 0, 0);
        ASSERT_TRUE(Track_IsSorted(a)) << "split " << i;
    }
}

TEST_F(EventTest, SetStartReportsTheNewIndex)
{
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    tEVENT* e0 = AddEvent(a, 0, 10);
    tEVENT* e1 = AddEvent(a, 100, 10);
    tEVENT* e2 = AddEvent(a, 200, 10);
    int32_t index = -1;
    ClearChanges();
    // 150 lies between the other starts 100 and 200, so the event goes from index 0 to 1, and the
    // reported index is the one after the move.
    ASSERT_EQ(NK_S_OK, Event_SetStart(project, e0, 150, &index, 0));
    EXPECT_EQ(1, index);
    EXPECT_EQ(e1, Track_GetEvent(a, 0));
    EXPECT_EQ(e0, Track_GetEvent(a, 1));
    EXPECT_EQ(e2, Track_GetEvent(a, 2));
    EXPECT_EQ(150, Event_EditEnvelopes(e0)->nTimeOffset);
    EXPECT_TRUE(OwnChanges() & PRJCHG_EVENTORDER);
    EXPECT_TRUE(OwnChanges() & PRJCHG_EVENTMOVED);
    ASSERT_EQ(NK_S_OK, Event_SetStart(project, e0, 500, &index, 0));
    EXPECT_EQ(2, index);
    ASSERT_EQ(NK_S_OK, Event_SetStart(project, e0, 0, &index, 0));
    EXPECT_EQ(0, index);
}

// The index a caller gives is only a hint: a stale or wrong one must neither move another event nor
// misplace this one.
TEST_F(EventTest, SetStartChecksTheCallersIndex)
{
    struct Case {
        const char* name;
        int32_t given;   // kOwn: the event's own index
    };
    // A marker for the table, distinct from the other bad hints; it is replaced by the event's
    // real index before the call.
    constexpr int32_t kOwn = -100;
    const Case cases[] = {
        {"own index", kOwn}, {"none", -1}, {"another event's", 0}, {"past the end", 7}, {"far off", -55},
    };
    for (const Case& c : cases) {
        tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
        tEVENT* first = AddEvent(a, 0, 10);
        AddEvent(a, 100, 10);
        tEVENT* e = AddEvent(a, 200, 10);
        AddEvent(a, 300, 10);
        // The event is third, so 2 is its right index; the other hints point to another event or
        // outside the list. Each of them must lead to the same result.
        int32_t index = c.given == kOwn ? 2 : c.given;
        ASSERT_EQ(NK_S_OK, Event_SetStart(project, e, 50, &index, 0)) << c.name;
        EXPECT_EQ(1, index) << c.name;
        EXPECT_EQ(first, Track_GetEvent(a, 0)) << c.name;
        EXPECT_EQ(e, Track_GetEvent(a, 1)) << c.name;
        EXPECT_EQ(50, Track_GetEvent(a, 1)->nStart) << c.name;
        EXPECT_EQ(100, Track_GetEvent(a, 2)->nStart) << c.name;
        EXPECT_TRUE(Track_IsSorted(a)) << c.name;
        int64_t start = 250;
        // After the first move the event stands at index 1, so that is the right hint now, while
        // the wrong hints are wrong once more.
        index = c.given == kOwn ? 1 : c.given;
        ASSERT_EQ(NK_S_OK, Event_SetExtent(e, &start, nullptr, 0, &index)) << c.name;
        // With an index argument Event_SetExtent re-sorts too: the starts are now 0, 100, 250 and
        // 300.
        EXPECT_EQ(2, index) << c.name;
        EXPECT_EQ(e, Track_GetEvent(a, 2)) << c.name;
    }
}

// A move lands after the events that rank before or with its new place, also when it passes only
// its neighbour or none.
TEST_F(EventTest, MovedEventTakesItsSortedPlace)
{
    struct Case {
        const char* name;
        int64_t start;
        // The length decides between equal starts. The moved event is 10 long, so at 300 it stays
        // ahead of a neighbour of 5 but goes behind one of 20 or an equal one.
        int64_t nextLength;   // of the event at 300
        int32_t index;        // of the moved event after the move
        bool reordered;
    };
    const Case cases[] = {
        {"a little later", 250, 10, 1, false},
        {"up to the next start", 299, 10, 1, false},
        {"onto an equal next", 300, 10, 2, true},
        {"onto a next that is shorter", 300, 5, 1, false},
        {"onto a next that is longer", 300, 20, 2, true},
        {"past the next", 301, 10, 2, true},
        {"past all", 900, 10, 3, true},
        {"a little earlier", 150, 10, 1, false},
        {"onto an equal previous", 100, 10, 1, false},
        {"before the previous", 99, 10, 0, true},
        {"to the front", 0, 10, 0, true},
    };
    for (const Case& c : cases) {
        tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
        AddEvent(a, 100, 10);
        tEVENT* e = AddEvent(a, 200, 10);
        AddEvent(a, 300, c.nextLength);
        AddEvent(a, 400, 10);
        ClearChanges();
        int32_t index = 1;
        ASSERT_EQ(NK_S_OK, Event_SetStart(project, e, c.start, &index, 0)) << c.name;
        EXPECT_EQ(c.index, index) << c.name;
        EXPECT_EQ(e, Track_GetEvent(a, c.index)) << c.name;
        // The order bit is set just when the index changes. A move that stays between its
        // neighbours must not report a new order.
        EXPECT_EQ(c.reordered, (OwnChanges() & PRJCHG_EVENTORDER) != 0) << c.name;
        for (int32_t i = 1; i < Track_GetEventCount(a); ++i) {
            const tEVENT* p = Track_GetEvent(a, i - 1);
            const tEVENT* q = Track_GetEvent(a, i);
            // Neighbours may compare equal, so the check allows 0 as well as a negative result.
            EXPECT_LE(Event_CompareOrder(p->nStart, p->nLength, q->nStart, q->nLength), 0) << c.name << " at " << i;
        }
    }
}

TEST_F(EventTest, ExtentEdits)
{
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    tEVENT* e = AddEvent(a, 0, 100);
    int64_t length = 0;
    // A length of 0 is raised to 1, and the corrected value is written back to the caller's
    // variable and to the envelope set's span.
    EXPECT_EQ(NK_S_OK, Event_SetExtent(e, nullptr, &length, 0, nullptr));
    EXPECT_EQ(1, length);
    EXPECT_EQ(1, e->nLength);
    EXPECT_EQ(1, Event_EditEnvelopes(e)->nSpan);

    tMEDIA* media = MakeMedia(project, L"C:\\m\\long.wav", MEDIASTREAM_AUDIO, 1000000000);
    tEVENT* f = AddEventWithTake(a, media, 0, 100000000, 0);
    f->nSnapOffset = 50000000;
    int64_t start = 20000000;
    // With the fourth argument 1 the media stays in place while the start moves: the take's offset
    // grows from 0 to 20000000 and the snap offset shrinks from 50000000 to 30000000.
    EXPECT_EQ(NK_S_OK, Event_SetExtent(f, &start, nullptr, 1, nullptr));
    EXPECT_EQ(20000000, f->pActiveTake->nOffset);
    EXPECT_EQ(30000000, f->nSnapOffset);
    EXPECT_TRUE(f->pFades->dwFlags & FADEF_STARTEDGE);
}

TEST_F(EventTest, TrimmingTheStart)
{
    // With quick fades on, a trim could put a short fade at the new edge and hide that the old one
    // was removed.
    g_Prefs.audioQuickFade = 0;
    tMEDIA* media = MakeMedia(project, L"C:\\m\\t.wav", MEDIASTREAM_AUDIO, 1000);
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    tEVENT* e = AddEventWithTake(a, media, 0, 100, 5);
    e->dwFlags &= ~EVF_LOOP;
    Event_EditFades(e)->nFadeIn = 30;
    // The cut takes 40 off the front: the length falls to 60, the offset grows from 5 to 45, and
    // the fade-in of 30 lies wholly in the removed part.
    EXPECT_EQ(NK_S_OK, Event_TrimStart(project, e, 40));
    EXPECT_EQ(40, e->nStart);
    EXPECT_EQ(60, e->nLength);
    EXPECT_EQ(0, e->pFades->nFadeIn);
    EXPECT_EQ(45, e->pActiveTake->nOffset);
    EXPECT_TRUE(e->pFades->dwFlags & FADEF_STARTEDGE);
    // A trim point before the start leaves the event as it is and still answers NK_S_OK; the
    // lengths below count from a start of 40. Trims shorten and do not extend.
    EXPECT_EQ(NK_S_OK, Event_TrimStart(project, e, 10));
    // Trimming the start to the event's end would leave nothing, so it is not done. Trimming the
    // end to the start is turned down below in the same way.
    EXPECT_EQ(NK_S_FALSE, Event_TrimStart(project, e, 100));
    EXPECT_EQ(NK_S_OK, Event_TrimEnd(project, e, 100));
    EXPECT_EQ(NK_S_OK, Event_TrimEnd(project, e, 200));
    EXPECT_EQ(60, e->nLength);
    EXPECT_EQ(NK_S_FALSE, Event_TrimEnd(project, e, 40));
    // The event still starts at 40, so an end at 90 leaves a length of 50.
    EXPECT_EQ(NK_S_OK, Event_TrimEnd(project, e, 90));
    EXPECT_EQ(50, e->nLength);
    EXPECT_TRUE(e->pFades->dwFlags & FADEF_ENDEDGE);
}

TEST_F(EventTest, QuickFadesAtEdgesInsideTheMedia)
{
    constexpr int64_t ms = 10000;
    tMEDIA* media = MakeMedia(project, L"C:\\m\\q.wav", MEDIASTREAM_AUDIO, 100000 * ms);
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    tEVENT* atStart = AddEventWithTake(a, media, 0, 1000 * ms, 0);
    atStart->dwFlags &= ~EVF_LOOP;
    // The mask 3 asks for both edges. The take begins at the media's very start, so no fade-in is
    // added there; the end lies inside the media and gets 10 ms.
    Event_ApplyQuickFades(atStart, 3);
    EXPECT_EQ(0, atStart->pFades->nFadeIn);
    EXPECT_EQ(10 * ms, atStart->pFades->nFadeOut);
    tEVENT* inside = AddEventWithTake(a, media, 2000 * ms, 1000 * ms, 500 * ms);
    // The mask 1 asks for the start alone. The take begins 500 ms into the media, so here the edge
    // does get its fade.
    Event_ApplyQuickFades(inside, 1);
    EXPECT_EQ(10 * ms, inside->pFades->nFadeIn);
    tEVENT* tiny = AddEventWithTake(a, media, 5000 * ms, 15 * ms, 500 * ms);
    Event_EditFades(tiny)->nFadeIn = 0;
    Event_ApplyQuickFades(tiny, 1);
    // Half of the 15 ms event is 7.5 ms, or 75000 units, and that caps the usual 10 ms.
    EXPECT_EQ(75000, tiny->pFades->nFadeIn);
}

TEST_F(EventTest, SplittingWithoutAGap)
{
    constexpr int64_t s = 10000000;
    tMEDIA* media = MakeMedia(project, L"C:\\m\\s.wav", MEDIASTREAM_AUDIO, 100 * s);
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    tEVENT* e = AddEventWithTake(a, media, 0, 10 * s, 1 * s);
    e->dwFlags &= ~EVF_LOOP;
    tEVENT* other = AddEvent(a, 4 * s, 8 * s);
    tEVENT* r = nullptr;
    ClearChanges();
    // The event plays media from 1 s on. Cut at 4 s, the left part keeps that offset, and the
    // right part starts at 1 s + 4 s = 5 s so that the sound runs on unbroken.
    ASSERT_EQ(NK_S_OK, Event_Split(project, e, 4 * s, 0, 0, &r, nullptr, 1, 2));
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(4 * s, e->nLength);
    EXPECT_EQ(4 * s, r->nStart);
    EXPECT_EQ(6 * s, r->nLength);
    EXPECT_EQ(5 * s, r->pActiveTake->nOffset);
    EXPECT_EQ(1 * s, e->pActiveTake->nOffset);
    EXPECT_EQ(4 * s, e->pActiveTake->nLength);
    EXPECT_EQ(r, Track_GetEvent(a, 1));
    EXPECT_EQ(other, Track_GetEvent(a, 2));
    EXPECT_NE(e->nId, r->nId);
    // Each part has a take of its own on the media, and both count as uses.
    EXPECT_EQ(2, MediaPool_GetUseCount(&project->mediaPool, media));
    EXPECT_TRUE(OwnChanges() & PRJCHG_EVENTLIST);
    // The last two arguments of the split go to the display values of the left and the right part.
    EXPECT_EQ(1, e->display.nValue);
    EXPECT_EQ(2, r->display.nValue);
    // At the event's start or its end one part would be empty. The left part now ends at 4 s, so
    // the second call hits its end.
    EXPECT_EQ(NK_S_FALSE, Event_Split(project, e, 0, 0, 0, nullptr, nullptr, 0, 0));
    EXPECT_EQ(NK_S_FALSE, Event_Split(project, e, 4 * s, 0, 0, nullptr, nullptr, 0, 0));
}

TEST_F(EventTest, SplittingInGapModeShiftsTheLaterEvents)
{
    constexpr int64_t s = 10000000;
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    tEVENT* e = AddEvent(a, 0, 10 * s);
    tEVENT* later = AddEvent(a, 20 * s, 1 * s);
    tEVENT* locked = AddEvent(a, 30 * s, 1 * s);
    Event_SetFlags(locked, EVF_LOCK, EVF_LOCK);
    tEVENT* r = nullptr;
    // With a gap of 1 s the right part starts at 4 s + 1 s = 5 s, and the later event moves from
    // 20 s to 21 s. The locked one stays at 30 s.
    ASSERT_EQ(NK_S_OK, Event_Split(project, e, 4 * s, 1 * s, 1, &r, nullptr, 0, 0));
    EXPECT_EQ(5 * s, r->nStart);
    EXPECT_EQ(21 * s, later->nStart);
    EXPECT_EQ(30 * s, locked->nStart);
    EXPECT_TRUE(Track_IsSorted(a));
}

TEST_F(EventTest, SplitKeepsGroupsAndFades)
{
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    tEVENT* e = AddEvent(a, 0, 100);
    tEVENT* mate = AddEvent(a, 200, 100);
    tEVENTGROUP* group = nullptr;
    ASSERT_EQ(NK_S_OK, EventGroup_Create(project, 3, &group, nullptr));
    EventGroup_AddEvent(project, group, e);
    EventGroup_AddEvent(project, group, mate);
    Event_EditFades(e)->nFadeIn = 30;
    Event_EditFades(e)->nFadeOut = 50;
    tEVENT* r = nullptr;
    // Each fade stays with the edge it belongs to: the fade-in of 30 on the left part of 40, the
    // fade-out of 50 on the right part of 60. The cut itself gets no fade.
    ASSERT_EQ(NK_S_OK, Event_Split(project, e, 40, 0, 0, &r, nullptr, 0, 0));
    EXPECT_EQ(30, e->pFades->nFadeIn);
    EXPECT_EQ(0, e->pFades->nFadeOut);
    EXPECT_EQ(0, r->pFades->nFadeIn);
    EXPECT_EQ(50, r->pFades->nFadeOut);
    EXPECT_EQ(1, r->nGroupCount);
    // The right part joins the group of the split event, which makes three members with the mate.
    EXPECT_EQ(3, group->pMembers->nCount);
}

TEST_F(EventTest, MovingToAnotherTrack)
{
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    tTRACK* b = AddTrack(TRACKTYPE_AUDIO);
    tTRACK* v = AddTrack(TRACKTYPE_VIDEO);
    tEVENT* e = AddEvent(a, 50, 10);
    AddEvent(b, 0, 10);
    AddEvent(b, 100, 10);
    EXPECT_EQ(NK_E_FAIL, Event_MoveToTrack(project, v, e, 0, 1));
    // A move to the track the event is already on does nothing; the start passed along is not
    // applied either, so moving in time needs Event_SetStart.
    EXPECT_EQ(NK_S_FALSE, Event_MoveToTrack(project, a, e, 0, 1));
    ASSERT_EQ(NK_S_OK, Event_MoveToTrack(project, b, e, 60, 1));
    EXPECT_EQ(0, Track_GetEventCount(a));
    EXPECT_EQ(b, e->pTrack);
    EXPECT_EQ(e, Track_GetEvent(b, 1));
    EXPECT_EQ(60, e->nStart);
    // A start before 0 is brought to 0 and not refused, unlike one past the time range.
    ASSERT_EQ(NK_S_OK, Event_MoveToTrack(project, a, e, -20, 1));
    EXPECT_EQ(0, e->nStart);
}

TEST_F(EventTest, ShiftingEventsSkipsLockedOnes)
{
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    tEVENT* e0 = AddEvent(a, 0, 10);
    tEVENT* e1 = AddEvent(a, 100, 10);
    tEVENT* e2 = AddEvent(a, 200, 10);
    Event_SetFlags(e1, EVF_LOCK, EVF_LOCK);
    // The first event goes from 0 to 150 and so passes the locked one at 100. The track has to be
    // put in order again after the shift.
    EXPECT_EQ(NK_S_OK, Track_ShiftEvents(project, a, 0, 150));
    EXPECT_EQ(150, e0->nStart);
    EXPECT_EQ(100, e1->nStart);
    EXPECT_EQ(350, e2->nStart);
    EXPECT_TRUE(Track_IsSorted(a));
    // Index 3 is just past the last event, so there is nothing to shift.
    EXPECT_EQ(NK_S_FALSE, Track_ShiftEvents(project, a, 3, 10));
}

TEST_F(EventTest, FindByPositionOrName)
{
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    tTRACK* b = AddTrack(TRACKTYPE_AUDIO);
    AddEvent(a, 0, 10);
    AddEvent(b, 0, 10);
    AddEvent(b, 20, 10);
    tEVENT* third = AddEvent(b, 40, 10);
    Event_SetName(project, b, third, L"Chorus");
    // The form with two numbers names a track and then an event on it, both counted from 1: here
    // the third event of the second track. A number outside the list, 0 included, finds nothing.
    EXPECT_EQ(third, Project_FindEventByName(project, L"$2$3"));
    EXPECT_EQ(nullptr, Project_FindEventByName(project, L"$9$1"));
    EXPECT_EQ(nullptr, Project_FindEventByName(project, L"$2$4"));
    EXPECT_EQ(nullptr, Project_FindEventByName(project, L"$0$1"));
    // Names are compared without regard to case, so the lower-case form still finds Chorus.
    EXPECT_EQ(third, Project_FindEventByName(project, L"chorus"));
    EXPECT_EQ(nullptr, Project_FindEventByName(project, L"Verse"));
    EXPECT_EQ(nullptr, Project_FindEventByName(project, nullptr));
}

TEST_F(EventTest, PredecessorAndSuccessor)
{
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    tEVENT* e0 = AddEvent(a, 0, 100);
    tEVENT* e1 = AddEvent(a, 50, 100);
    tEVENT* e2 = AddEvent(a, 120, 100);
    // The first event has nothing before it and the last nothing after it; both ends answer null.
    EXPECT_EQ(nullptr, Event_FindPredecessor(e0));
    EXPECT_EQ(e0, Event_FindPredecessor(e1));
    EXPECT_EQ(e1, Event_FindPredecessor(e2));
    EXPECT_EQ(e1, Event_FindSuccessor(e0));
    EXPECT_EQ(nullptr, Event_FindSuccessor(e2));
}

TEST_F(EventTest, CollectingAndSortingEvents)
{
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    tTRACK* v = AddTrack(TRACKTYPE_VIDEO);
    tEVENT* a1 = AddEvent(a, 50, 10);
    tEVENT* a0 = AddEvent(a, 0, 10);
    tEVENT* v0 = AddEvent(v, 0, 10);
    Event_SetFlags(a1, EVF_SELECTED, EVF_SELECTED);
    Event_SetFlags(v0, EVF_SELECTED, EVF_SELECTED);
    tNKLIST* list = NewList();
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(NK_S_OK, Project_CollectEvents(project, list, EVF_SELECTED, EVF_SELECTED, 0));
    EXPECT_EQ(2, list->nCount);
    // The list is filled anew by each call and not added to, so its count can fall from 2 to 1.
    ASSERT_EQ(NK_S_OK, Project_CollectEvents(project, list, EVF_SELECTED, EVF_SELECTED, 1));
    EXPECT_EQ(1, list->nCount);
    // An empty mask with the value 0 fits every event, whatever its flags.
    ASSERT_EQ(NK_S_OK, Project_CollectEvents(project, list, 0, 0, 0));
    EXPECT_EQ(3, list->nCount);
    // The argument 1 gives the reverse order: the later track first, and within a track the later
    // start first, so 50 comes before 0.
    ASSERT_EQ(NK_S_OK, EventList_SortByTrackAndStart(list, 1));
    auto** events = static_cast<tEVENT**>(list->pItems);
    EXPECT_EQ(v0, events[0]);
    EXPECT_EQ(a1, events[1]);
    EXPECT_EQ(a0, events[2]);
    EXPECT_EQ(NK_E_INVALIDARG, Project_CollectEvents(nullptr, list, 0, 0, 0));
}

// An event's takes count in its own project's pool, so it neither moves nor is copied to another
// project; nothing is made there.
TEST_F(EventTest, EventsStayInTheirProject)
{
    tMEDIA* media = MakeMedia(project, L"C:\\m\\p.wav", MEDIASTREAM_AUDIO, 1000);
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    tEVENT* e = AddEventWithTake(a, media, 0, 100, 10);
    tPROJECT* other = Project_Create();
    ASSERT_NE(nullptr, other);
    tTRACK* foreign = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&foreign, other, TRACKTYPE_AUDIO, -1, nullptr));
    tEVENT* copy = nullptr;
    // Both tracks are audio tracks, so it is the project and not the type that makes these two
    // calls fail.
    EXPECT_EQ(NK_E_INVALIDARG, Event_MoveToTrack(project, foreign, e, 0, 1));
    EXPECT_EQ(NK_E_INVALIDARG, Event_Duplicate(e, &copy, foreign, 0));
    EXPECT_EQ(nullptr, copy);
    EXPECT_EQ(0, Track_GetEventCount(foreign));
    EXPECT_EQ(a, e->pTrack);
    EXPECT_EQ(e, Track_GetEvent(a, 0));
    // The refused copy must not leave a counted take behind, so the use count is still that of the
    // one event.
    EXPECT_EQ(1, MediaPool_GetUseCount(&project->mediaPool, media));
    // The second project was made by this test and is destroyed here.
    Project_Destroy(other);
}

TEST_F(EventTest, VideoFormatOfAnEvent)
{
    tTRACK* v = AddTrack(TRACKTYPE_VIDEO);
    int32_t pixel = 0;
    tVIDEOFORMATDESC desc{};
    SIZE size{};

    // Without a take: the project's preview context.
    tEVENT* empty = AddEvent(v, 0, 100);
    EXPECT_DOUBLE_EQ(g_Prefs.defaultFrameRate, Event_GetVideoFormat(project, empty, &pixel, &desc, &size));
    EXPECT_EQ(g_Prefs.videoPixelType, pixel);
    EXPECT_EQ(g_Prefs.defVidRenderWidth, size.cx);
    EXPECT_EQ(g_Prefs.defVidRenderHeight, size.cy);
    EXPECT_EQ(64, desc.cbSize);

    // A stream without a format: the fallback picture.
    tMEDIA* bare = MakeMedia(project, L"C:\\m\\bare.avi", MEDIASTREAM_VIDEO, 1000);
    tEVENT* onBare = AddEventWithTake(v, bare, 200, 100);
    // The take's stream has no format to read, so the preview preferences of the event without a
    // take are not used; the fixed 15 frames per second at 320 by 240 are.
    EXPECT_DOUBLE_EQ(15.0, Event_GetVideoFormat(project, onBare, &pixel, &desc, &size));
    EXPECT_EQ(27, pixel);
    EXPECT_EQ(320, size.cx);
    EXPECT_EQ(240, size.cy);
    EXPECT_DOUBLE_EQ(15.0, desc.dFrameRate);

    // A stream with a format: its own, top-down heights counted positive.
    struct Case {
        WORD bits;
        int32_t alpha;
        int32_t pixel;
    } cases[] = {{24, 0, 24}, {32, 0, 27}, {32, 1, 28}, {32, 2, 29}, {8, 0, 27}};
    // The bit depth and the alpha type pick the pixel type: 24 bits give 24, and 32 bits give 27,
    // 28 or 29 by alpha type. A depth of 8 falls back to 27.
    for (const Case& c : cases) {
        tMEDIA* clip = MakeMedia(project, (L"C:\\m\\clip" + std::to_wstring(c.bits) + L"_" +
                                           std::to_wstring(c.alpha) + L".avi").c_str(),
                                 MEDIASTREAM_VIDEO, 1000);
        tMEDIASTREAM* stream = Media_FindStream(clip, MEDIASTREAM_VIDEO);
        BITMAPINFOHEADER& header = stream->video.pFormat->bmiHeader;
        header.biSize = sizeof(BITMAPINFOHEADER);
        header.biWidth = 720;
        // A negative height marks a top-down bitmap in the Windows header; the reported size must
        // be positive.
        header.biHeight = -480;
        header.biBitCount = c.bits;
        VideoFormatDesc_Init(&stream->video.desc, 25.0, 0, 1.0);
        stream->video.desc.nAlphaType = c.alpha;
        tEVENT* onClip = AddEventWithTake(v, clip, 1000, 100);
        EXPECT_DOUBLE_EQ(25.0, Event_GetVideoFormat(project, onClip, &pixel, &desc, &size)) << c.bits;
        EXPECT_EQ(c.pixel, pixel) << c.bits << "/" << c.alpha;
        EXPECT_EQ(720, size.cx);
        EXPECT_EQ(480, size.cy);
        EXPECT_EQ(c.alpha, desc.nAlphaType);
    }

    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    // An odd value that no format yields, so the check below can show that an audio event leaves
    // the output alone.
    pixel = -5;
    EXPECT_DOUBLE_EQ(0.0, Event_GetVideoFormat(project, AddEvent(a, 0, 10), &pixel, nullptr, nullptr));
    EXPECT_EQ(-5, pixel);
    // The rate 0.0 means there is no video format; a null event gives it too, and the outputs may
    // be null.
    EXPECT_DOUBLE_EQ(0.0, Event_GetVideoFormat(project, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(EventTest, StretchUpgradeOfOlderRecords)
{
    // Each older format becomes the current one as it meant; a record of the current format keeps
    // what it holds.
    struct tCASE {
        uint32_t format;
        double pitch, rate;          // after the upgrade
        uint32_t audioFlags;
    };
    const uint32_t kept = EVAUDIO_INVERTPHASE | EVAUDIO_STRETCH;
    // Each event starts with rate 2, pitch 5 and the same flags. Format 0 drops the pitch and the
    // stretch method. Format 1 turns rate 2 into a pitch of 12 semitones, one octave, at rate 1.
    // Format 2 keeps the rate and locks the pitch. Format 3 is left as it is.
    const tCASE cases[] = {
        {0, 0.0, 2.0, EVAUDIO_INVERTPHASE},
        {1, 12.0, 1.0, EVAUDIO_INVERTPHASE},
        {2, 0.0, 2.0, EVAUDIO_INVERTPHASE | EVAUDIO_LOCKPITCH},
        {3, 5.0, 2.0, kept},
    };
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    std::vector<tEVENT*> events;
    for (const tCASE& c : cases) {
        tEVENT* e = AddEvent(a, static_cast<int64_t>(events.size()) * 100, 10);
        // Puts the old format number into the bits from 28 up. The mute flag is added to show that
        // the upgrade changes nothing else in the word.
        e->dwFlags = (e->dwFlags & ~EVF_STRETCHFORMAT) | (c.format << 28) | EVF_MUTE;
        e->dRate = 2.0;
        Event_EditAudioProps(e)->dPitch = 5.0;
        Event_EditAudioProps(e)->dwAudioFlags = kept;
        events.push_back(e);
    }
    Project_UpgradeEventStretch(project);
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(cases[i].format);
        const tEVENT* e = events[i];
        EXPECT_DOUBLE_EQ(cases[i].pitch, e->props.pAudio->dPitch);
        EXPECT_DOUBLE_EQ(cases[i].rate, e->dRate);
        EXPECT_EQ(cases[i].audioFlags, e->props.pAudio->dwAudioFlags);
        EXPECT_EQ(3u, (e->dwFlags & EVF_STRETCHFORMAT) >> 28);
        EXPECT_TRUE(e->dwFlags & EVF_MUTE);
    }
}

TEST_F(EventTest, ClearingEditMarksLeavesEverythingElse)
{
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    std::vector<tEVENT*> events;
    // Marked and unmarked events, more of them than a pass reads ahead.
    for (int i = 0; i < 20; ++i) {
        tEVENT* e = AddEvent(a, i * 100, 10);
        if (i % 3 == 0) {
            // Every third event gets marks in both places, its fades and its own flags, because
            // the clearing treats the two separately.
            Event_EditFades(e)->dwFlags |= FADEF_EDITMARKS;
            e->dwFlags |= EVF_EDITMARK1 | EVF_EDITMARK2;
        }
        Event_EditFades(e)->dwFlags |= FADEF_QUICK;
        e->dwFlags |= EVF_MUTE;
        events.push_back(e);
    }
    // Both passes run on the same events, so the order matters: with 0 only the marks in the fades
    // go, and with 1 the event's own marks go as well.
    for (int all : {0, 1}) {
        SCOPED_TRACE(all);
        {
            CProjectLock lock(project, 1);
            Track_ClearEventEditFlags(a, all);
        }
        for (size_t i = 0; i < events.size(); ++i) {
            const tEVENT* e = events[i];
            EXPECT_EQ(0u, e->pFades->dwFlags & FADEF_EDITMARKS);
            EXPECT_TRUE(e->pFades->dwFlags & FADEF_QUICK);
            EXPECT_TRUE(e->dwFlags & EVF_MUTE);
            // The event's own marks outlive the first pass on every third event and are gone after
            // the second.
            const bool marked = i % 3 == 0 && !all;
            EXPECT_EQ(marked, (e->dwFlags & (EVF_EDITMARK1 | EVF_EDITMARK2)) == (EVF_EDITMARK1 | EVF_EDITMARK2));
        }
    }
}

TEST_F(EventTest, DuplicateMakesAnIndependentCopy)
{
    tMEDIA* media = MakeMedia(project, L"C:\\m\\d.wav", MEDIASTREAM_AUDIO, 1000);
    tTRACK* a = AddTrack(TRACKTYPE_AUDIO);
    tTRACK* b = AddTrack(TRACKTYPE_AUDIO);
    tEVENT* e = AddEventWithTake(a, media, 0, 100, 10);
    Event_SetName(project, a, e, L"Solo");
    tEVENT* copy = nullptr;
    // The copy goes to another track at 500 with its own id and its own take on the same media, so
    // later edits of one do not reach the other.
    ASSERT_EQ(NK_S_OK, Event_Duplicate(e, &copy, b, 500));
    EXPECT_EQ(b, copy->pTrack);
    EXPECT_EQ(500, copy->nStart);
    EXPECT_EQ(100, copy->nLength);
    EXPECT_STREQ(L"Solo", copy->pszName);
    EXPECT_NE(e->nId, copy->nId);
    // The copy starts its count at 1 like a new event, although the source has been renamed since
    // it was made.
    EXPECT_EQ(1, copy->nChangeCount);
    ASSERT_NE(nullptr, copy->pActiveTake);
    EXPECT_NE(e->pActiveTake, copy->pActiveTake);
    EXPECT_EQ(10, copy->pActiveTake->nOffset);
    EXPECT_EQ(2, MediaPool_GetUseCount(&project->mediaPool, media));
}

} // namespace

namespace {
// The hook is a plain function pointer, so its lambda cannot capture anything; the count has to
// live outside the test.
int g_ScriptFlagChanges;
}

// A run of appends (a file being read) leaves the track and the project as the same events made one
// by one do, with the mark, the change bits and the script hook given once at the run's end.
TEST_F(ModelTest, AnAppendRunMarksTheTrackOnceAtItsEnd)
{
    // Copied by value before the hooks are replaced, since the pointer leads to the current ones.
    // The last line of the test puts them back.
    tMODELHOOKS saved = *Model_GetHooks();
    tMODELHOOKS hooks = saved;
    hooks.pfnScriptFlagChange = [](int) { ++g_ScriptFlagChanges; };
    Model_SetHooks(&hooks);
    tTRACK* single = nullptr;
    tTRACK* run = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&single, project, TRACKTYPE_AUDIO, -1, nullptr));
    ASSERT_EQ(NK_S_OK, Track_Create(&run, project, TRACKTYPE_AUDIO, -1, nullptr));
    struct tMADE {
        int64_t start, length;
        const wchar_t* name;
    };
    // The third event has the start of the second but is longer, and the last one arrives out of
    // order. The sorted starts are 0, 20, 50, 50, 300, with the longer event first at 50.
    const tMADE made[] = {{0, 100, L"a"}, {50, 100, nullptr}, {50, 200, L"b"}, {300, 10, L"c"}, {20, 5, nullptr}};

    // One by one: each event marks and calls the hook.
    single->dwFlags &= ~TRKF_CONTENTCHANGED;
    project->nOwnChanges = 0;
    g_ScriptFlagChanges = 0;
    for (const tMADE& m : made) {
        tEVENT* e = nullptr;
        ASSERT_EQ(NK_S_OK, Event_Create(&e, project, single, TRACKTYPE_AUDIO, m.start, m.name, m.length));
    }
    // Keeps the bits that the single creations added up, as the measure for the run of appends.
    LONG oneByOne = project->nOwnChanges;
    EXPECT_EQ(5, g_ScriptFlagChanges);
    EXPECT_TRUE(single->dwFlags & TRKF_CONTENTCHANGED);

    run->dwFlags &= ~TRKF_CONTENTCHANGED;
    project->nOwnChanges = 0;
    g_ScriptFlagChanges = 0;
    // The run takes the write lock itself; the same count after it shows that the lock was given
    // back.
    LONG holds = project->lock.nWriterCount.load();
    {
        CTrackAppend append(project, run);
        EXPECT_TRUE(Project_HoldsLock(project, 1));
        for (size_t i = 0; i < 3; ++i) {
            tEVENT* e = nullptr;
            ASSERT_EQ(NK_S_OK, Event_Create(&e, project, run, TRACKTYPE_AUDIO, made[i].start, made[i].name, made[i].length));
        }
        {
            // A run inside a run of the same track leaves the work to the outer one.
            CTrackAppend inner(project, run);
            // The outer run is still open, so the end of this inner one must not publish anything;
            // the three checks after it would catch that.
            for (size_t i = 3; i < 5; ++i) {
                tEVENT* e = nullptr;
                ASSERT_EQ(NK_S_OK,
                          Event_Create(&e, project, run, TRACKTYPE_AUDIO, made[i].start, made[i].name, made[i].length));
            }
        }
        EXPECT_EQ(0, project->nOwnChanges);
        EXPECT_EQ(0, g_ScriptFlagChanges);
        EXPECT_FALSE(run->dwFlags & TRKF_CONTENTCHANGED);
        // What the run holds is found already, out-of-order arrivals in their place.
        EXPECT_EQ(5, Track_GetEventCount(run));
        EXPECT_TRUE(Track_IsSorted(run));
        // The event that arrived last, with start 20, already stands second while the run is still
        // open.
        EXPECT_EQ(20, Track_GetEvent(run, 1)->nStart);
    }
    // The end of the block closes the outer run: the same bits appear now as with single
    // creations, but the hook was called once and not five times.
    EXPECT_EQ(oneByOne, project->nOwnChanges);
    EXPECT_EQ(1, g_ScriptFlagChanges);
    EXPECT_TRUE(run->dwFlags & TRKF_CONTENTCHANGED);
    EXPECT_EQ(holds, project->lock.nWriterCount.load());
    ASSERT_EQ(Track_GetEventCount(single), Track_GetEventCount(run));
    for (int32_t i = 0; i < Track_GetEventCount(run); ++i) {
        EXPECT_EQ(Track_GetEvent(single, i)->nStart, Track_GetEvent(run, i)->nStart) << i;
        EXPECT_EQ(Track_GetEvent(single, i)->nLength, Track_GetEvent(run, i)->nLength) << i;
    }

    // An empty run marks nothing.
    project->nOwnChanges = 0;
    g_ScriptFlagChanges = 0;
    { CTrackAppend empty(project, run); }
    // A run that added no event ends without a change bit or a hook call, so opening one just in
    // case costs the project no false change.
    EXPECT_EQ(0, project->nOwnChanges);
    EXPECT_EQ(0, g_ScriptFlagChanges);
    Model_SetHooks(&saved);
}
