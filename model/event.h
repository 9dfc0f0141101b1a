// Events: creation and deletion, setters, queries, and the edits that move, trim and split them.
//
// Threading: creation, deletion, duplication, every setter but Event_SetFlagBits, and the edits take
// the project lock exclusively themselves (it is recursive) and mark the change bits. Event_SetFlagBits,
// Event_ApplyQuickFades, the initialisers and the queries do not lock: the owner thread, or a caller
// that holds the lock (shared for the queries). Event_SetFlagBits, Event_ApplyQuickFades and the
// queries that reach the event's track or project check that in checking builds; the record
// initialisers work on records no other thread sees and do not.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "include/event.h"
#include "include/videoformat.h"
#include "result.h"

struct tPROJECT;
struct tNKLIST;
struct tRECORDCARVER;
struct tMEDIASTREAM;
class CMediaUseRelease;

// Creation and deletion.
// Inserts a new event at the sorted place of (start, sort length); the type must be the track's.
NKRESULT Event_Create(tEVENT** out, tPROJECT* project, tTRACK* track, int32_t type, int64_t start,
                      const wchar_t* name, int64_t sortLength);
// Loading on several threads: a loader thread makes an event as Event_Create would, in no track
// yet and without the project's lock (the loading thread holds it meanwhile), its record carved
// from the project's pool by the thread's own carver, its id and fields then
// set from the file; the loading thread adopts a track's events, in file order, onto the end of the
// empty track, giving them the track, the id count and the change marks Event_Create and adding
// the take would have given. An event that is not adopted goes with Event_FreeLoaded (its take's
// media use was never counted). Adopting answers NK_S_FALSE, and takes none, when the events do
// not go behind the track's (not empty, another type, out of order). given: each event already
// carries the track (and onRuler's mark), its type and in order, as the maker checked while making
// them; only the track's emptiness is checked then.
// takeRooms: room in the event's block for that many takes beyond the first (at most 8), handed
// out in rooms for Event_AddLoadedTake: a loader making many events with takes then takes nothing
// from the heap for them (under Wine the heap serialises the loader threads).
// nameChars: room behind those for that many characters of the takes' names (names tells where;
// Event_AddLoadedTake takes from it while a name fits).
struct tNAMEROOM {
    wchar_t* next;
    wchar_t* end;
};
NKRESULT Event_CreateLoaded(tEVENT** out, tPROJECT* project, tRECORDCARVER* carver, int32_t type, int64_t start,
                            const wchar_t* name, int32_t takeRooms = 0, tTAKE** rooms = nullptr,
                            uint32_t nameChars = 0, tNAMEROOM* names = nullptr);
// Whether a take's name lies in the event's block (a loaded take's, from its name room).
bool     Event_HoldsTakeNameInBlock(const tEVENT* event, const wchar_t* name);
// The room for the take list that Event_CreateLoaded made before the first of its further takes'
// rooms (bytes long); null for a take that is not in such a room.
void*    Event_TakeListRoom(const tEVENT* event, const tTAKE* firstRoom, uint32_t* bytes);
void     Event_FreeLoaded(tEVENT* event);
NKRESULT Track_AdoptLoadedEvents(tPROJECT* project, tTRACK* track, tEVENT* const* events, int32_t count,
                                 int32_t takes, bool named, bool onRuler, bool given = false);
// An event without takes; a length of 0 or below becomes the default still length.
NKRESULT Event_CreateEmpty(tEVENT** out, tPROJECT* project, tTRACK* track, int64_t start, int64_t length);
// Everything but the record; the caller frees the record.
// Frees what the event holds (not its record); its takes' pool uses go back through release when given.
void     Event_DeleteContents(tPROJECT* project, tTRACK* track, tEVENT* event, CMediaUseRelease* release = nullptr);
// Frees a record whose contents were deleted.
void     Event_FreeRecord(tEVENT* event);
// Frees an audio event of a project that is gone, record and all, on any thread: it reaches neither
// its track nor its project nor any media pool (the project's pool dropped its takes' uses
// wholesale), and no engine may be reading its envelopes.
void     Event_FreeDetached(tEVENT* event);
// Room for a first take in the block of an event made by Event_Create, while no take uses it (a
// take made there goes with the event's block); null otherwise.
tTAKE*   Event_TakeRoom(tEVENT* event);
// Whether the take lies in the event's own block.
bool     Event_HoldsTakeInBlock(const tEVENT* event, const tTAKE* take);
// A copy of the event on the track at the start, with a new id and its own takes.
NKRESULT Event_Duplicate(tEVENT* event, tEVENT** copy, tTRACK* track, int64_t start);
tPROJECT* Event_GetProject(const tEVENT* event);

// Setters: 0 changed, 1 nothing changed, 0x80070057 for bad arguments (nothing touched).
NKRESULT Event_SetName(tPROJECT* project, tTRACK* track, tEVENT* event, const wchar_t* name);
NKRESULT Event_SetFlags(tEVENT* event, uint32_t value, uint32_t mask);
NKRESULT Event_SetFlagBits(tEVENT* event, uint32_t bits, int on);
// The rate is clamped to 0.25 .. 4; with keepMediaPosition the active take's offset is scaled so
// that the media position stays.
NKRESULT Event_SetPlaybackRate(tEVENT* event, double rate, int keepMediaPosition);
NKRESULT Event_SetPitch(tEVENT* event, double semitones);
NKRESULT Event_SetStretchMethod(tEVENT* event, int32_t method, int32_t lock);
NKRESULT Event_SetStretchAttributes(tEVENT* event, int32_t preset);
NKRESULT Event_SetNormalize(tEVENT* event, int on, float gain);
NKRESULT Event_SetFades(tEVENT* event, const tEVENTFADES* fades);
NKRESULT Event_SetFadeCurves(tEVENT* event, const tEVENTFADES* fades);
NKRESULT Event_SetVideoFlag(tPROJECT* project, tEVENT* event, int32_t code, int on);
// Colour kinds: 2 event colour, 3 fade top, 4 fade bottom.
NKRESULT Event_SetVideoColor(tPROJECT* project, tEVENT* event, int32_t kind, const float color[4]);

// Queries.
NKRESULT Event_GetPitchRange(const tEVENT* event, double* minimum, double* maximum);
// The largest absolute sample value over all channels of count samples of an audio stream from the
// first one; false when the stream's peak data cannot tell.
typedef bool (*EVENTPEAKFN)(void* context, const tMEDIASTREAM* stream, int64_t first, int64_t count,
                            double* peak);
// The gain that brings the loudest sample the event plays to the normalize peak level; 0 without an
// active take, an audio stream, peak data or a peak. A looped event that runs past the stream's end
// is measured up to the end and from the start, and the smaller gain counts.
float    Event_ComputeNormalizeGain(tEVENT* event);
float    Event_ComputeNormalizeGainWith(tEVENT* event, EVENTPEAKFN peaks, void* context);

// One point of a velocity curve: from this point to the next the speed follows the curve.
struct tVELOCITYPOINT {
    int64_t nTime;      // from the event's start
    double  dValue;     // speed factor
    int32_t nCurve;     // CURVE_*
};
// The mean speed factor over [0, time] of the points (the last point's value holds to the event's end
// or the time, whichever is later; before the first point its value holds). 1.0 for time 0 or no
// points. pointIndex, when given, receives the index of the segment examined last.
double   EventVelocity_Mean(const tVELOCITYPOINT* points, int32_t count, int64_t eventLength, int64_t time,
                            int32_t* pointIndex);
double   Event_GetMeanVelocity(tEVENT* event, int64_t time, double* velocity, int32_t* pointIndex);
// The video format the event's frames come in: its active take's stream (pixel type, timing record,
// frame size; the result is the frame rate), a 320 x 240 picture at 15 frames per second of the
// display type when that stream has no format, or the project's preview context without an active
// take. 0.0 for a missing event or a non-video event (the outs are then left alone).
double   Event_GetVideoFormat(tPROJECT* project, const tEVENT* event, int32_t* pixelType, tVIDEOFORMATDESC* format,
                              SIZE* size);
tEVENT*  Event_FindPredecessor(tEVENT* event);
tEVENT*  Event_FindSuccessor(tEVENT* event);
NKRESULT Project_CollectEvents(tPROJECT* project, tNKLIST* out, uint32_t mask, uint32_t value, int skipVideo);
tEVENT*  Project_FindEventByName(tPROJECT* project, const wchar_t* text);
NKRESULT EventList_SortByTrackAndStart(tNKLIST* list, int descending);
void     Project_UpgradeEventStretch(tPROJECT* project);
// Times, lengths and offsets of the model lie within +-EVENT_UNBOUNDED_LENGTH, so that a start plus
// a length never overflows; setters refuse others.
inline bool Event_IsValidTime(int64_t time)
{
    return time >= -EVENT_UNBOUNDED_LENGTH && time <= EVENT_UNBOUNDED_LENGTH;
}
// Event flags of a new event of the type.
uint32_t Event_DefaultFlags(int32_t type);
bool     Event_IsOnRuler(const tEVENT* event);
// The ruler bit of the change word for a change of this event, or 0.
uint32_t Event_RulerChangeBit(const tEVENT* event);
// Bumps the event's change counter (never below 1).
void     Event_BumpChangeCount(tEVENT* event);

// Record initialisers.
void     EventFades_Init(tEVENTFADES* fades, int32_t type);
void     AudioEventProps_Init(tAUDIOEVENTPROPS* props);
void     VideoEventProps_Init(tVIDEOEVENTPROPS* props, tEVENT* event);
// An audio event's properties are a shared read-only record (most events hold the defaults) until
// Event_EditAudioProps gives the event its own to write in place (null for an event of another type
// or without properties). Event_PutAudioProps sets all the values, sharing a record that holds them.
tAUDIOEVENTPROPS* Event_EditAudioProps(tEVENT* event);
void              Event_PutAudioProps(tEVENT* event, const tAUDIOEVENTPROPS* props);
bool              Event_OwnsAudioProps(const tEVENT* event);
// Copies the type properties' plain settings (not the chains, motion, pan/crop or transitions) between
// two events of one type.
void     EventProps_CopySettings(tEVENT* dest, const tEVENT* src);
void     EventFades_Normalize(int64_t length, tEVENTFADES* fades);
// An event's envelope set exists once something was written to it: Event_Envelopes gives null
// before (the set queries take null for an empty set), Event_EditEnvelopes makes it spanning the
// event (null only when memory ran out), Event_SyncEnvelopeSpan keeps its time domain on the event.
tENVELOPESET* Event_Envelopes(const tEVENT* event);
tENVELOPESET* Event_EditEnvelopes(tEVENT* event);
void          Event_SyncEnvelopeSpan(tEVENT* event);
void          Event_FreeEnvelopes(tEVENT* event);
// Frees a set that holds nothing a new one would not (after reading one in).
void          Event_DropEmptyEnvelopes(tEVENT* event);

// An event's fades are a shared read-only record (most events hold one of a few values) until
// Event_EditFades gives the event its own to write in place. Event_PutFades sets all the values,
// sharing a record that holds them; the record goes with the event (Event_ReleaseFades).
tEVENTFADES*       Event_EditFades(tEVENT* event);
void               Event_PutFades(tEVENT* event, const tEVENTFADES* fades);
void               Event_ReleaseFades(tEVENT* event);
bool               Event_OwnsFades(const tEVENT* event);
// The shared record of the values, or null once the table of shared records is full.
const tEVENTFADES* EventFades_Share(const tEVENTFADES* fades);
// Sets (on) or clears the fade flag bits; no record is made when they are already so.
void               Event_SetFadeFlagBits(tEVENT* event, uint32_t bits, int on);

// An event's fade values edited in a copy and put back when it goes (shared where they can be).
class CEventFadesEdit {
public:
    explicit CEventFadesEdit(tEVENT* event) : m_event(event), m_fades(*event->pFades) {}
    ~CEventFadesEdit() { Event_PutFades(m_event, &m_fades); }
    CEventFadesEdit(const CEventFadesEdit&) = delete;
    CEventFadesEdit& operator=(const CEventFadesEdit&) = delete;
    tEVENTFADES& Values() { return m_fades; }

private:
    tEVENT*     m_event;
    tEVENTFADES m_fades;
};

// Edits.
// Moves the event to the start and to its sorted place in the track (unless keepPosition). *newIndex,
// when given, holds on entry the event's index if the caller knows it (any other value, -1 say, has
// it looked up) and receives its index after the move, or -1.
NKRESULT Event_SetStart(tPROJECT* project, tEVENT* event, int64_t start, int32_t* newIndex, int keepPosition);
// Take flags: 1 slides the active take's offset with the start, 2 adjusts its length. *newIndex as
// for Event_SetStart.
NKRESULT Event_SetExtent(tEVENT* event, int64_t* start, int64_t* length, uint32_t takeFlags, int32_t* newIndex);
NKRESULT Event_TrimStart(tPROJECT* project, tEVENT* event, int64_t time);
NKRESULT Event_TrimEnd(tPROJECT* project, tEVENT* event, int64_t time);
NKRESULT Event_Split(tPROJECT* project, tEVENT* event, int64_t time, int64_t gap, int gapMode, tEVENT** right,
                     int32_t* value, int32_t leftDisplay, int32_t rightDisplay);
NKRESULT Event_MoveToTrack(tPROJECT* project, tTRACK* target, tEVENT* event, int64_t start, int deleteFlag);
NKRESULT Track_DetachEvent(tPROJECT* project, tEVENT* event, int deleteFlag);
NKRESULT Track_ShiftEvents(tPROJECT* project, tTRACK* track, int32_t from, int64_t delta);
// Edges: 1 start, 2 end, 3 both.
void     Event_ApplyQuickFades(tEVENT* event, int edges);
void     EventFades_Split(tEVENTFADES* left, tEVENTFADES* right, int64_t total, int64_t split);
