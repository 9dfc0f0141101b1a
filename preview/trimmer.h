// The Trimmer: one media at a time on a timeline of its own (its video row and its audio row), a
// selection of it played through the preview strip and handed to the project. Its services to the
// model, the shell and the windows that open media in it; all on the user-interface thread.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"

struct tPROJECT;
struct tTRACK;
struct tTRACKVIEW;
struct tMEDIA;
struct tTAKE;
struct tEVENT;
struct tNKLIST;

// Mode 0: the Trimmer remembers its media path and lets the media go (before a project is destroyed
// or replaced); mode 1: shows it again. No Trimmer: a no-op.
void Trimmer_SuspendMedia(tPROJECT* project, int mode);
// True when the pointer is one of the Trimmer's rows. No Trimmer: false.
bool Trimmer_HoldsMedia(const void* pointer);

// The Trimmer's view, or null without a Trimmer.
tTRACKVIEW* Trimmer_GetTrackView();
bool        Trimmer_IsTrimmerTrack(const tTRACK* track);
bool        Trimmer_IsCurrentMedia(const tMEDIA* media);
// Markers and regions the Trimmer shows (its live lists; null without a Trimmer).
tNKLIST*    Trimmer_GetMarkerList();
tNKLIST*    Trimmer_GetRegionList();
bool        Trimmer_IsShowingFile(const wchar_t* path);
// Opens the files of an open list: the first one shown, the others listed in the history; creates
// the Trimmer when none exists. 1 when there was nothing to do.
[[nodiscard]] NKRESULT Trimmer_OpenMediaList(tNKLIST* list, int activate);
// Opens one file (a range given: shown and selected). The error box names a file that cannot be read.
[[nodiscard]] NKRESULT Trimmer_OpenPath(const wchar_t* path, int ranged, int64_t start, int64_t length);
// Shows the media of an event (its active take when take is null) with the event's part in view and
// the main timeline's selection mapped into the media.
void        Trimmer_ShowEvent(tTAKE* take, tEVENT* event);
// The history of a project: rebuilt from its pool when it becomes current, dropped when it goes.
[[nodiscard]] NKRESULT Trimmer_ResetHistory(tPROJECT* project);
void        Trimmer_ClearHistory(tPROJECT* project);
// Media pool changes: the waveforms and thumbnails of rows whose media content changed are drawn
// again from the file. No Trimmer: a no-op.
void        Trimmer_InvalidateCaches();
// The toolbar images or the UI colours changed: the toolbar takes the shared image lists again and
// the view is drawn anew.
void        Trimmer_ApplyUiColors();
// The history box's texts made again (its text preference changed), the selection kept.
[[nodiscard]] NKRESULT TrimmerHistory_RefreshBox();
// A Trimmer command (menus, toolbar, keys); the id when it did nothing.
LRESULT     Trimmer_Command(int id, int notification);

// What tests and the shell read of the Trimmer.
struct tTRIMMERSTATE {
    HWND     window, view, history, toolbar;
    tMEDIA*  media;
    int      rowCount;
    int      selectMode;      // -1 none, 0 video and audio, 1 video, 2 audio
    tTRACK*  rows[2];         // the video row first when both exist
    int      historyIndex;    // the box item shown (0 "(None)")
    int      historyCount;    // entries of the current project's history
};
bool Trimmer_GetState(tTRIMMERSTATE* state);
// The path of history entry i (list order, most recent first); false past the end.
bool Trimmer_GetHistoryPath(int index, wchar_t* path, int capacity);
