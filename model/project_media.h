// The project's media operations: subclips and the reversed subclip of a media, dropping media that
// nothing uses, the parts of each media that events use and switching events over to trimmed
// copies of them, replacing a media in the whole project, and the project's temporary render file.
//
// Threading: user-interface thread. Project_CreateSubclip, Project_RemoveUnusedMedia, the range
// and retargeting calls, Project_RefreshChangedMedia and the replacements take the project lock
// exclusively themselves; the other calls do not lock.
#pragma once

#include <stdint.h>

#include "include/media.h"
#include "result.h"

struct tPROJECT;
struct tEVENT;
struct tMEDIA;
struct tMEDIAPOOL;

// 1 + the largest serial among the pool's SubClip media of the parent (1 when there is none).
int64_t Project_NextSubclipSerial(const wchar_t* parentPath, const tMEDIAPOOL* pool);
// The SubClip media of the parent's range in the project's pool, found or opened, with the next
// serial; named when a name is given. 0x80070057 for a parent path too long for a SubClip path.
NKRESULT Project_CreateSubclip(tPROJECT* project, const wchar_t* parentPath, int64_t start, int64_t length,
                               int32_t reversed, const wchar_t* name, tMEDIA** out, int recordUndo);
// The full-length reversed subclip of a media (made when missing and asked for); for a reversed
// subclip its parent. Null when there is none.
tMEDIA* Project_GetReversedMedia(tPROJECT* project, tMEDIA* media, int32_t streamType, int create);

// Queues the loop analysis of every online media of the project's pool that needs one; the first
// failure stops it and is returned.
NKRESULT Project_QueueLoopAnalysis(tPROJECT* project);
// Starts building the missing peaks of every media of the project's pool when peaks are wanted as
// media arrive.
void Project_BuildMissingPeaks(tPROJECT* project);

// Releases every media that only the pool uses (its use count there is 1): subclips first, then the
// others (a subclip holds a use of its parent). The first failure.
[[nodiscard]] NKRESULT Project_RemoveUnusedMedia(tPROJECT* project);
// Every track with an event that has a take (active or not) on the media is flagged for a rebuild.
void Project_MarkTracksUsingMedia(tPROJECT* project, const tMEDIA* media);
// Events whose active take's media changed its content: their tracks are rebuilt and drawn anew,
// and a video event's pan/crop and motion follow the media's new frame size and aspect.
void Project_RefreshChangedMedia(tPROJECT* project);

// How a new range [c, c + d) lies against an existing one [a, a + b); touching ends overlap.
enum : int32_t {
    RANGE_INSIDE        = 0,   // the new range lies inside the existing one
    RANGE_CONTAINS      = 1,   // the existing one lies inside the new one
    RANGE_BEFORE        = 2,   // the new range ends before the existing one starts
    RANGE_AFTER         = 3,   // it starts after the existing one ends
    RANGE_OVERLAPSSTART = 4,   // it starts before and ends inside
    RANGE_OVERLAPSEND   = 5,   // it starts inside and ends after
};
int32_t Range_Compare(int64_t a, int64_t b, int64_t c, int64_t d);
// The used-range lists of the pool's streams made anew from every event (each range widened by the
// margin); the save job then makes a trimmed copy of each range. The first failure.
[[nodiscard]] NKRESULT Project_CollectUsedMediaRanges(tPROJECT* project, int64_t margin, int reserved);

// Outcomes of switching an event to the trimmed copy of its media.
#define NK_S_CANNOTCOPY NK_S_SOMESTREAMS   // the media cannot be copied (offline, no usable stream)
// A new active take on the trimmed copy that covers the event's range (the copy's path is the
// range item's buffer), playing the same media as before; with deleteOtherTakes the other takes go.
// 0 when done or there is nothing to do; NK_S_MEDIAOFFLINE when the copy could not be used,
// NK_S_STREAMMISMATCH when no copy covers the range, NK_S_CANNOTCOPY when the media cannot be copied.
// The caller holds the exclusive lock.
[[nodiscard]] NKRESULT Event_RetargetToTrimmedCopy(tPROJECT* project, tEVENT* event, int deleteOtherTakes);
// Every event switched; each outcome but 0 adds the detail line "%s could not be copied" with its
// media's path; a failure stops. The used-range lists are freed after. The last result.
[[nodiscard]] NKRESULT Project_RetargetToTrimmedCopies(tPROJECT* project, int deleteOtherTakes);

// The temporary render file: its path and range, stamped with the project's state (the newest undo
// record and the mute and solo switches) when it was made.
[[nodiscard]] NKRESULT Project_SetTempRender(tPROJECT* project, int64_t start, int64_t length, const wchar_t* path);
// The file when it covers [start, start + length] and nothing was edited, muted or soloed since;
// else null.
const wchar_t* Project_FindTempRender(tPROJECT* project, int64_t start, int64_t length, int64_t* outStart,
                                      int64_t* outLength);
// Deletes the file and its ".nkl" companion and forgets them.
void Project_DeleteTempMedia(tPROJECT* project);
// A change of [start, start + length) that overlaps or touches the file's range deletes it.
void Project_InvalidateTempRender(tPROJECT* project, int64_t start, int64_t length);

// Whether the new media can take the old one's place: NK_E_OTHERSTREAM when a take of the old media
// or of a subclip of its range plays a stream type the new media lacks (its event would be lost).
[[nodiscard]] NKRESULT Project_CheckMediaReplacement(tPROJECT* project, tMEDIA* from, const tMEDIA* to);
// Every take and media-bin entry of the old media, and the subclips of its range, use the new media
// instead ("Replace Media File", one undo step when withUndo; nested in the caller's edit when one is
// open). NK_S_FALSE for the media itself; NK_E_OTHERSTREAM, with nothing changed, when a take plays a
// stream type the new media lacks.
[[nodiscard]] NKRESULT Cmd_ReplaceMediaFile(tPROJECT* project, tMEDIA* oldMedia, tMEDIA* newMedia, int withUndo);
// The file at path, found or opened in the project's pool, takes the media's place as one undo step
// "Replace Media File" (copySettings gives it the old record's settings: the same file in another
// place) and the old media leaves the pool. The open's failure or NK_E_OTHERSTREAM leave everything
// as it was; NK_S_FALSE when the path is the media's own.
[[nodiscard]] NKRESULT Cmd_ReplaceMediaWithPath(tPROJECT* project, const wchar_t* path, tMEDIA* media,
                                                int copySettings);
