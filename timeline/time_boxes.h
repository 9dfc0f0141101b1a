// The time boxes pane of a track view: the position, selection-end and selection-length boxes
// along the bottom, in the view's time format, edited in place.
#pragma once

#include <windows.h>
#include <stdint.h>

struct tTRACKVIEW;
struct tTVPANE;
struct tTVPANEHANDLERS;

// Hit parts of the pane.
enum : int { TBP_POSITION = 1, TBP_END = 2, TBP_LENGTH = 3 };

extern const tTVPANEHANDLERS g_TimeBoxPane;
// The Trimmer's: the same, with its strip's help topics.
extern const tTVPANEHANDLERS g_TrimmerTimeBoxPane;
// F1 over the Trimmer's boxes and transport strip: the pop-up topic of the box or button hit.
int TrackView_TrimmerTimeBoxHelp(tTRACKVIEW* view, tTVPANE* pane, int x, int y);

// The transport buttons left of the boxes come from a toolbar layout (102 the main timeline's,
// 103 the Trimmer's; 0 none). A button's rectangle (1 when it shows).
void TimeBox_SetButtonLayout(tTRACKVIEW* view, int layout);
int  TimeBox_GetButtonRect(const tTRACKVIEW* view, int command, RECT* rect);
// Places the three boxes in the pane from the right; a box that does not fit is hidden.
void TrackView_LayoutTimeBoxes(tTRACKVIEW* view, tTVPANE* pane);
// The text a box shows (1 position, 2 end, 3 length); greyed is set for the loop's length.
int  TimeBox_Text(const tTRACKVIEW* view, int box, wchar_t* text, int capacity, bool* greyed);
// Draws the box texts (into the view's own DC without one).
void TrackView_DrawTimeBoxes(tTRACKVIEW* view, HDC dc);
// Edits a box in place; the typed time (or a "+" or "-" amount) sets the selection. 1 when changed.
int  TrackView_EditTimeBox(tTRACKVIEW* view, int box);
