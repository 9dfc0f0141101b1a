// The Trimmer's record and the operations its sources share: the window, the media it shows, the
// track area, the history and the commands.
#pragma once

#include <windows.h>
#include <mmreg.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "preview/trimmer.h"
#include "media/media.h"
#include "timeline/trackview.h"

struct tDOCKITEM;
struct tMEDIAPOOL;

// Stream bits of the record.
enum : uint32_t { TRIMS_AUDIO = 0x1, TRIMS_VIDEO = 0x2 };
// Track flags the rows use: selected (takes part in hand-offs), smaller (a quarter of the height;
// a bit no project track uses).
enum : uint32_t { TRIMROW_SELECTED = 0x10, TRIMROW_SMALLER = 0x100 };
// Select modes.
enum : int { TRIMSEL_NONE = -1, TRIMSEL_BOTH = 0, TRIMSEL_VIDEO = 1, TRIMSEL_AUDIO = 2 };
// Mouse modes of the track area.
enum : int {
    TRIMMOUSE_IDLE = 0, TRIMMOUSE_INSIDE = 1, TRIMMOUSE_DRAGOUT = 4, TRIMMOUSE_PRESSED = 16,
    TRIMMOUSE_SELECTING = 17, TRIMMOUSE_DONE = 19,
};
// Hit codes of the selection's edges and inside.
enum : uint32_t { TRIMHIT_START = 253, TRIMHIT_END = 254, TRIMHIT_INSIDE = 255 };

// One media the history remembers, with the view state it had when the Trimmer last left it.
struct tTRIMMERENTRY {
    int64_t cursor, selectionLength;
    int64_t leftTime, visibleSpan;
    int64_t loopStart, loopLength;
    int32_t videoStream, audioStream;
    int32_t selectMode;            // -1: none to apply
    tTVSELHISTORY selectionHistory;
    uint32_t flags;                // TRIMENTRY_*
    wchar_t path[260];
    wchar_t displayName[260];
};
enum : uint32_t { TRIMENTRY_MARKERSCHANGED = 0x2 };

// A project's history: most recent first.
struct tTRIMMERHISTORY {
    CRITICAL_SECTION lock;
    std::vector<tTRIMMERENTRY*> entries;
};

struct tTRIMMER {
    tTRACKVIEW view;                // the embedded timeline control
    tMEDIA*  media;
    int32_t  streamIndex[2];        // by row slot, -1 empty
    tTRACK*  rows[2];               // slot 0 the video row when both exist
    int      rowCount;
    int      selectMode;
    uint32_t streams;               // TRIMS_*
    int64_t  audioLength;           // samples
    WAVEFORMATEX audioFormat;
    int64_t  audioRefLength;        // the audio stream's length in time, -1 without audio
    int32_t  audioStream;           // index among the audio streams
    tNKLIST* rowList;               // the rows as the view's track list
    tNKLIST* markers;               // the media's markers and regions, the view's own lists
    tNKLIST* regions;
    tDOCKITEM* item;
    HWND     hwnd;                  // the dock item's window
    HWND     viewWindow, history, toolbar;
    int      historyIndex;
    bool     cycleActive;
    int      cyclePosition;
    HWND     frameWindow;           // what the view's owner pointer points at
    // Remembered across a project change (SuspendMedia).
    std::wstring suspendedPath;
    // The selection dragged out (an open list of one ranged entry) while a drag-out runs, and
    // whether the right button drags it.
    tNKLIST* dragList;
    bool     rightDrag;
    // The frames of files dragged over the Trimmer, drawn by the view over the rows.
    std::vector<RECT> ghosts;
};

// The open Trimmer's record, which its slot's dock item holds; null while none is open.
tTRIMMER* Trimmer_Get();

// The window.
void     Trimmer_UpdateTitle(tTRIMMER* t);
void     Trimmer_UpdateToolbar(tTRIMMER* t);
void     Trimmer_Layout(tTRIMMER* t);

// The media shown.
void     Trimmer_SetMedia(tTRIMMER* t, tMEDIA* media, int audioIndex, int videoIndex, tTRIMMERENTRY* entry,
                          int keepMarkers);
void     Trimmer_SaveViewState(tTRIMMER* t, tTRIMMERENTRY* entry);
void     Trimmer_RestoreViewState(tTRIMMER* t, tTRIMMERENTRY* entry);
void     Trimmer_SaveCurrentEntry(tTRIMMER* t);
int64_t  Trimmer_MediaLength(tTRIMMER* t);
int64_t  Trimmer_SelectedStreamsLength(tTRIMMER* t);
tTRACK*  Trimmer_VideoRow(tTRIMMER* t);
tTRACK*  Trimmer_AudioRow(tTRIMMER* t);

// The track area.
extern const tTVPANEHANDLERS g_TrimmerTrackArea;
void     Trimmer_UpdateSelectMode(tTRIMMER* t);
void     Trimmer_ApplySelectMode(tTRIMMER* t, int mode);
bool     Trimmer_CycleSelectMode(tTRIMMER* t, bool forward);
void     Trimmer_SetRelativeHeights(tTRIMMER* t, int value);
void     TrimmerTrack_SetSelected(tTRACK* track, bool selected);

// The history.
tTRIMMERHISTORY* TrimmerHistory_Of(tPROJECT* project);
[[nodiscard]] NKRESULT TrimmerHistory_Add(tPROJECT* project, tMEDIA* media, const wchar_t* path, int* index);
tTRIMMERENTRY* TrimmerHistory_Current(tTRIMMER* t);
void     TrimmerHistory_CreateBox(tTRIMMER* t, HWND parent);
void     TrimmerHistory_FillBox(tTRIMMER* t, int select);
void     TrimmerHistory_SelectItem(tTRIMMER* t, int index);
void     TrimmerHistory_OpenItem(tTRIMMER* t, int index);
void     TrimmerHistory_Cycle(tTRIMMER* t, bool forward);
void     TrimmerHistory_Remove(tTRIMMER* t, bool current);
void     TrimmerHistory_Sort(tTRIMMER* t, bool descending);

// Playback and commands.
int      Trimmer_Play(tTRIMMER* t, int startMode);
int      Trimmer_Stop(tTRIMMER* t, int keepPosition);
void     Trimmer_PushPreviewFrame(tTRIMMER* t);
void     Trimmer_ContextMenu(tTRIMMER* t, POINT screen, bool overRow);
// Whether Add Media from Cursor and up to Cursor can add anything now (by which of the Trimmer and
// the main timeline have a selection); both: each view has one.
void     Trimmer_CanAddToProject(tTRIMMER* t, bool* fromOk, bool* upToOk, bool* both);
// Select all (the longest selected row) or none (the selection collapsed onto the cursor).
void     Trimmer_SelectAll(tTRIMMER* t, bool select);
// The selection dragged out onto the frame's drop site: begun from the track area, moved and
// dropped at client points (a right-button drop shows the target's menu), or cancelled.
void     Trimmer_BeginDragOut(tTRIMMER* t);
void     Trimmer_DragOver(tTRIMMER* t, POINT client);
void     Trimmer_DragDrop(tTRIMMER* t, POINT client, bool right, bool cancel);
// Files dragged over the Trimmer (phases as the frame's drop site gives them).
LRESULT  Trimmer_OnDrop(tTRIMMER* t, tNKLIST* list, int x, int y, int phase);
// When set, answers the right-button drop's menu in place of the user (tests).
extern UINT (*g_TrimmerDropMenuHook)(HMENU popup);
void     Trimmer_DrawDropGhosts(tTRIMMER* t, tNKLIST* list);
void     Trimmer_EraseDropGhosts(tTRIMMER* t);
[[nodiscard]] NKRESULT Trimmer_AddToProjectAtCursor(tTRIMMER* t, bool from);
// The range of the selected rows as clips on the clipboard; 0x80004005 while edits are blocked,
// for no length or without a media.
[[nodiscard]] NKRESULT Trimmer_CopyToClipboard(tTRIMMER* t, int64_t start, int64_t length);
[[nodiscard]] NKRESULT Trimmer_CreateSubclip(tPROJECT* project, tMEDIA* media, int64_t start, int64_t length,
                                             bool dialog, tMEDIA** out = nullptr);
[[nodiscard]] NKRESULT Trimmer_SaveMarkers(tTRIMMER* t, bool report, tTRIMMERENTRY* entry);
void     Trimmer_MarkMarkersChanged(bool changed);
// What a subclip's markers become in its parent file: the parent's own markers outside the subclip
// (regions crossing its ends stay), then the Trimmer's, moved to parent time (mirrored for a
// reversed subclip), by position. 0x80004005 for a missing or offline parent.
[[nodiscard]] NKRESULT Trimmer_MergeMarkersForSave(std::vector<tMEDIAMARKER>* out, tMEDIA* parent,
                                                   const std::vector<tMEDIAMARKER>& trimmer, int64_t start,
                                                   int64_t length, bool reversed);
