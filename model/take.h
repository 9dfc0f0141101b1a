// Takes: the sources of an event, each a counted use of a pool media and a range of it.
//
// Threading: the Event_* take calls that change an event's takes (insert, add, delete, set active,
// set range, replace media, reverse, release) take the project lock exclusively themselves. The Take_*
// record helpers work on a take no other thread sees yet, or under the caller's lock; the getters do
// not lock.
#pragma once

#include <windows.h>
#include <mmreg.h>
#include <stdint.h>

#include "include/take.h"
#include "result.h"

#include <unordered_map>
#include <vector>

struct tNAMEROOM;
struct tPROJECT;
struct tEVENT;
struct tMEDIA;
struct tMEDIAPOOL;
struct tMEDIAPOOLNODE;
struct tMEDIASTREAM;

// What the media offset needs of one source slot of a track's renderer (the engine's conversion
// chain of that slot): the chain's input format, null while the slot has no chain.
struct tSEGMENTSLOT {
    const WAVEFORMATEX* pInputFormat;
};

// A new take for the event copying the source's offset, length and name, on the media and stream.
NKRESULT Take_Copy(tEVENT* event, tMEDIA* media, const tTAKE* source, int32_t stream, tTAKE** out);
// Puts a take into the event (at the end or at the front of the take list), active when asked.
NKRESULT Event_InsertTake(tPROJECT* project, tEVENT* event, tTAKE* take, int atEnd, int makeActive);
// Take_Copy, Event_InsertTake, and one pool use of the media. source may be null (offset 0, the
// stream's whole length, no name).
NKRESULT Event_AddTake(tPROJECT* project, tEVENT* event, tMEDIA* media, const tTAKE* source, int32_t stream,
                       int atEnd, int makeActive);
// Event_AddTake with the media's entry in the pool already found (a reader finds each media's
// entry once, not once for each take). An entry of another pool than the take's is looked up again.
NKRESULT Event_AddTakeOfEntry(tPROJECT* project, tEVENT* event, tMEDIAPOOL* pool, tMEDIAPOOLNODE* entry,
                              const tTAKE* source, int32_t stream, int atEnd, int makeActive);
// A take of an event made by Event_CreateLoaded with a length: the first becomes the active one, the
// next go behind it, as a reader adding them at the end makes them (their media's pool uses are
// counted when the event is adopted). media may be null while the project's media are still being
// read: the reader sets the take's before the event is adopted.
// room: a room Event_CreateLoaded made in the event's block for a take beyond the first (null: the
// take gets a block of its own).
// names: the event's room for its takes' names (Event_CreateLoaded), taken from while the name fits.
NKRESULT Event_AddLoadedTake(tEVENT* event, tMEDIA* media, const tTAKE* source, int32_t stream, tTAKE* room = nullptr,
                             tNAMEROOM* names = nullptr);
// Index -1 (or below): no active take. 1 when that take is already the active one.
NKRESULT Event_SetActiveTake(tPROJECT* project, tEVENT* event, int32_t index);
NKRESULT Event_DeleteTake(tPROJECT* project, tEVENT* event, tTAKE* take);

// Pool uses given back together when many takes go at once: one look-up of each media's pool
// entry however many takes used it. What is gathered is given back by Flush or on destruction.
class CMediaUseRelease {
public:
    CMediaUseRelease() = default;
    CMediaUseRelease(const CMediaUseRelease&) = delete;
    CMediaUseRelease& operator=(const CMediaUseRelease&) = delete;
    ~CMediaUseRelease() { Flush(); }
    // False when it cannot be held (no memory): the caller gives the use back itself.
    bool Add(tMEDIAPOOL* pool, tMEDIA* media);
    void Flush();

private:
    struct tUSES {
        tMEDIAPOOL* pPool;
        tMEDIA*     pMedia;
        int32_t     nCount;
    };
    std::vector<tUSES> m_uses;
    std::unordered_map<tMEDIA*, size_t> m_byMedia;
};
// Deletes every take of the event in one pass, as Event_DeleteTake of each would; the pool uses go
// back through release when one is given.
void Event_DeleteAllTakes(tPROJECT* project, tEVENT* event, CMediaUseRelease* release);
// Frees every take of an event whose project is gone, reaching no pool, track or project: the
// project's pool dropped the takes' uses with itself.
void Event_FreeTakesDetached(tEVENT* event);
void     Event_ReleaseTakeList(tPROJECT* project, tEVENT* event);
NKRESULT Take_SetName(tTAKE* take, const wchar_t* name);
NKRESULT Take_ReplaceMedia(tTAKE* take, tMEDIA* media);
// Every take of one media uses another of the same pool (takes whose event finds no stream of it are
// deleted); the tracks are saved for the open edit first. replaced counts the takes. 1 for one media.
NKRESULT Project_ReplaceMediaInTakes(tPROJECT* project, tMEDIA* from, tMEDIA* to, int32_t* replaced);
// Calls visit for every take of every event on the project's tracks (the caller holds the lock, or
// owns a project no other thread sees yet).
void     Project_ForEachTake(tPROJECT* project, void (*visit)(tTAKE* take, void* context), void* context);
// The same over the tracks [first, first + count) only: walks of separate tracks may run at once.
void     Project_ForEachTakeOfTracks(tPROJECT* project, int32_t first, int32_t count,
                                     void (*visit)(tTAKE* take, void* context), void* context);

int32_t  Event_GetTakeCount(const tEVENT* event);
tTAKE*   Event_GetTake(const tEVENT* event, int32_t n);
int32_t  Event_GetActiveTakeIndex(const tEVENT* event);
// A video event whose active take shows a still image.
bool     Event_IsStillImage(const tEVENT* event);
NKRESULT Event_GetTakeRange(tPROJECT* project, tEVENT* event, tTAKE* take, int64_t* offset, int64_t* length,
                            int wholeMedia);
// Clamps (or, on a looped event, wraps) the offset and length into the media; either may be null.
NKRESULT Event_SetTakeRange(tEVENT* event, tTAKE* take, int64_t* offset, int64_t* length);

// The active take's offset in media time (offset × playback rate); 0 without an active take. On an
// audio event whose slot has a chain with an input format the time falls on that format's sample
// grid. slots may be null.
int64_t  Event_GetMediaOffset(const tSEGMENTSLOT* slots, int32_t slot, const tEVENT* event);
// Adds a take on the event's reversed media that plays the same part backwards and makes it active
// (the previous take stays). 1 when nothing was done: no active take, an offline media, or no
// reversed media to be had.
NKRESULT Event_Reverse(tPROJECT* project, tEVENT* event);

// The pool a take's media uses is held in: the Trimmer's tracks use the application pool.
tMEDIAPOOL* Take_GetPool(const tEVENT* event);
// The media stream of the event's type that the take names, or null.
tMEDIASTREAM* Take_GetStream(const tTAKE* take, const tEVENT* event);
// The media's length in timeline units: stream length / rate + 0.5, truncated; -1 without a stream.
int64_t  Take_GetTimelineLength(const tTAKE* take, const tEVENT* event);
// Wraps a looped take's offset into its media and gives it the rest of the media as length.
void     Take_WrapIntoMedia(tTAKE* take, const tEVENT* event);
// Frees a take that is in no event and drops nothing (its media use was never added).
void     Take_Free(tTAKE* take);
