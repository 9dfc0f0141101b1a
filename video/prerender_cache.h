// The project's prerendered video files: a rendered range of the timeline stands in for the
// composited frames while nothing that the video tracks contribute inside it has changed. Each
// entry keeps, per video track, a signature of that contribution; an edit that changes one moves
// the entry to the inactive list (its file kept for an undo), and an edit that restores it brings
// it back. List 0 of the project holds the active entries (sorted by start, equal starts longest
// first), list 1 the inactive ones (newest file first).
//
// Threading: every change takes the project's exclusive lock; the lookup runs on rendering
// threads under the shared lock the slice builder holds.
#pragma once

#include <stdint.h>

#include "include/project.h"
#include "result.h"

struct tTRACK;

// Results: an entry not in the list where it must be; the clean-up dialog cancelled or open.
#define NK_E_PRERENDERNOTFOUND ((NKRESULT)0x8004E00A)
#define NK_E_PRERENDERCANCEL   ((NKRESULT)0x8004E00C)

// Registers a file that covers [start, start + length): its signatures taken, its media opened
// through the application's pool. A file that cannot be opened is deleted with its entry and the
// failure returned.
NKRESULT PrerenderCache_AddRenderedFile(tPROJECT* project, const wchar_t* path, int64_t start, int64_t length,
                                        int32_t renderKind, tPRERENDERFILE** out);
// After a project was opened: the entries its file names whose files are unchanged are taken on
// (their signatures from the project as it is now, their media opened); the others are forgotten,
// their files left alone.
NKRESULT PrerenderCache_AttachLoaded(tPROJECT* project);
// The active entry whose range holds the time and whose file is open and still matches every
// video track, or null.
tPRERENDERFILE* PrerenderCache_Lookup(tPROJECT* project, int64_t time);
// After an edit of a track (null: every track; revalidate also checks the files and revives the
// inactive entries that match again). The number of entries made inactive.
int32_t PrerenderCache_InvalidateTrack(tPROJECT* project, tTRACK* track, int32_t revalidate);
NKRESULT PrerenderCache_Revalidate(tPROJECT* project);
// Removes an active entry and deletes its file (unless the file changed since it was made).
NKRESULT PrerenderCache_DeleteEntry(tPROJECT* project, tPRERENDERFILE* entry);
// Removes every active entry overlapping the range, deleting the files.
NKRESULT PrerenderCache_DeleteRange(tPROJECT* project, int64_t start, int64_t length);
NKRESULT PrerenderCache_DeleteInactive(tPROJECT* project);
// On save: the active entries belong to the saved project, the inactive ones not.
NKRESULT PrerenderCache_MarkKept(tPROJECT* project);
// The file's DOS date and time, 0 when it is missing.
uint32_t PrerenderCache_FileStamp(const wchar_t* path);
