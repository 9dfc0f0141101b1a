// The main timeline's marker bar (markers and regions above the loop band) and the command bar above
// it: painting, hit tests, their insert, rename and delete commands, the marker number keys and the
// drags of markers, region edges and command markers. Every change is one undo step.
#pragma once

#include <stdint.h>

#include "include/marker.h"
#include "timeline/trackview.h"

struct tNKLIST;

extern const tTVPANEHANDLERS g_MarkerBarPane;
extern const tTVPANEHANDLERS g_CommandBarPane;
// The audio CD layout's bar (pane 12): tracks and index marks with their numbers.
extern const tTVPANEHANDLERS g_CdBarPane;
// The keyframe markers' bar (pane 11), between the command bar and the CD bar.
extern const tTVPANEHANDLERS g_KeyframeBarPane;

// Item parts of a bar's hit code.
enum : uint32_t {
    MBP_LOOP = 8,           // the loop band: the whole region, its start and its end handle
    MBP_LOOPSTART = 9,
    MBP_LOOPEND = 10,
    MBP_MARKER = 16,        // a marker's or command marker's glyph
    MBP_REGIONSTART = 33,
    MBP_REGIONEND = 34,
};

// The marker-bar commands (insert marker, region and command, rename, delete, delete all); false for
// any other. item is the one hit, or null for the focused one.
bool MarkerBar_Command(tTRACKVIEW* view, int id, _nkmarker* item);
// The same on one bar (TVP_MARKERBAR or TVP_MARKERBAR2): Delete All and Delete All in Selection
// act on that bar's lists.
bool MarkerBar_PaneCommand(tTRACKVIEW* view, int paneIndex, int id, _nkmarker* item);
// The loop band's part under a point of the marker bar (MBP_LOOP*), 0 elsewhere.
uint32_t MarkerBar_LoopPartAt(tTRACKVIEW* view, int paneIndex, int x, int y);
// Mark In and Mark Out at the cursor (at the play position while following playback): the loop
// region's start or end, or while the selection mode links them, the time selection's.
void TrackView_MarkIn(tTRACKVIEW* view);
void TrackView_MarkOut(tTRACKVIEW* view);
// A marker number key: a region becomes the time selection, a marker the cursor. False when no
// marker or region has that number.
bool MarkerBar_GoToNumber(tTRACKVIEW* view, uint32_t number, bool extend);
// The item under a point of the bar pane, with its list and whether the hit is a region's end.
_nkmarker* MarkerBar_ItemAt(tTRACKVIEW* view, int paneIndex, int x, int y, tNKLIST** list, bool* byEnd);
// Whether a bar's glyph row should show or hide (its items came or went).
bool MarkerBar_NeedsLayout(tTRACKVIEW* view);
// The glyph's x of a time (its left edge is the item's position).
int MarkerBar_GlyphWidth(tTRACKVIEW* view);
