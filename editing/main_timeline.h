// The main timeline's view: binding, extent and the change reaction, for the shell and the tests.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <vector>

#include "result.h"

struct tTRACKVIEW;
struct tPROJECT;
struct tDOCKITEM;
struct tTRACK;

int      TrackView_InitMain(tDOCKITEM* item);
void     TrackView_BindProject(tTRACKVIEW* view, tPROJECT* project);
// A view still bound to a project that is no longer current rebinds before it reads it.
void     MainTimeline_EnsureBound(tTRACKVIEW* view);
int64_t  TrackView_GetTimelineLength(tTRACKVIEW* view);
// The reaction to the two change words; the number of track rows it repainted alone (-1 the whole
// track area, 0 none).
int      TrackView_OnProjectChangedCounted(uint32_t changes, uint32_t projectChanges);
// Repaints no more of the track area than a change touched (the application and project change
// words; changed: the tracks the model flagged as changed): the number of rows repainted, -1 when
// it was the whole area.
int      TrackArea_InvalidateChanged(tTRACKVIEW* view, uint32_t changes, uint32_t projectChanges,
                                     const std::vector<int>& changed);
// Fits the rows of a vertical range (512 units a row) into the track area.
void     TrackList_ZoomToVerticalRange(tTRACKVIEW* view, int top, int height);
// The headers' side of the change handler: the surround pans of the audio headers drawn again (the
// number of controls), and the focus code (a bus or effect
// send the headers name) held within the buses and effects there are.
int      TrackList_RefreshSurroundPans(tTRACKVIEW* view);
void     TrackList_SetFocusCode(tTRACKVIEW* view, int code);
// The time above the headers (the cursor, or the play position while playing), into dc or, with
// none, at once on the window when the shown text changed (the position poll's update).
void     TrackList_PaintTopBar(tTRACKVIEW* view, HDC dc);
// What the time box above the headers needs of the Time Display window, filled by the shell: whether
// the window is open (the box then shows nothing) and opening it floating under the pointer, the
// drag going on (a press on the box pulled out of it).
struct tTIMEBOXHOOKS {
    bool (*displayOpen)();
    void (*tearOff)();
    // Draws the box through the Time Display's own record (its mode, colours and fonts); the text
    // shown into text. False when there is no record: the box draws the cursor's time itself.
    bool (*paint)(HDC dc, const RECT* box, wchar_t* text, int capacity);
};
void     TrackList_SetTimeBoxHooks(const tTIMEBOXHOOKS* hooks);
// True when the timeline takes the Time Display dragged with the pointer at cursor (screen): the
// pointer lies over the time box; place gets the box on the screen.
bool     TrackList_SnapTimeDisplay(tTRACKVIEW* view, POINT cursor, RECT* place);
// Shows a playback rate on the rate slider and stores it as the shuttle rate (not while a shuttle
// playback runs); while the transport cannot be driven the rate area shows itself disabled instead.
void     TrackList_SetRateDisplay(tTRACKVIEW* view, double rate);
double   TrackList_GetShownRate();
void     TrackList_ClampBusFocus(tTRACKVIEW* view, int n);
void     TrackList_ClampFxFocus(tTRACKVIEW* view, int n);
// The row at y, reaching past the track area: above it the track scrolled off above (-1 none),
// below it the track after the bottom row (-2 none).
int      TrackView_TrackAtYExtended(tTRACKVIEW* view, int y);
// A command to the frame: posted, or handed over at once.
void     TrackView_PostCommandToFrame(tTRACKVIEW* view, int id);
LRESULT  TrackView_SendCommandToOwner(tTRACKVIEW* view, int id);
// Shows a track's video layers apart and its keyframe lanes in full, or not: the row grows or
// shrinks so that its main band keeps its height. 1 when anything changed.
int      TrackList_SetTrackExpansion(tTRACKVIEW* view, tTRACK* track, bool layers, bool keyframes);
// The main timeline's vertical zoom step: waveforms drawn taller (step < 0) or lower; the lowest
// and tallest by the special steps 0x80000000 / 0x80000001 and 0x7FFFFFFF. 1 when it changed.
int      TrackList_VerticalZoomStep(tTRACKVIEW* view, int step);
// A track row's height in pixels (24 to 1000); the rows are placed again unless a drag is under way.
// 1 when it changed.
int      TrackList_SetTrackHeight(tTRACKVIEW* view, tTRACK* track, int height, int dragging);
// Track rows changed height: the rows are laid out again on the next paint and, with relayout, the
// vertical range follows at once.
void     TrackList_RowHeightsChanged(tTRACKVIEW* view, int relayout);
// Every shown track to the default height (step 0), a step of the shown height taller or lower, or
// with byOne a pixel; 1 when a height changed.
int      TrackList_ChangeAllTrackHeights(tTRACKVIEW* view, int step, int byOne);
