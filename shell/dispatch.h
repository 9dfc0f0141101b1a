// The main command dispatcher and the state of the main menu's items.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"

struct tMAINFRAME;
struct tPROJECT;
struct tTRACK;

// Notification codes of WM_COMMAND the dispatcher tells apart.
enum : int {
    CMDKIND_MENU        = 0,
    CMDKIND_ACCELERATOR = 1,
    CMDKIND_KEYDOWN     = 2,   // the keyboard map: a key press
    CMDKIND_KEYUP       = 3,   // the keyboard map: its release
    CMDKIND_REPEAT      = 42,  // the frame's auto-repeat timer
};

// Popups of the main menu, by their first valid item.
enum : int {
    POPUP_FILE = 0, POPUP_1 = 1, POPUP_EDIT = 2, POPUP_VIEW = 3, POPUP_INSERT = 4, POPUP_TOOLS = 5,
    POPUP_OPTIONS = 6, POPUP_HELP = 7, POPUP_SWITCHES = 8, POPUP_TAKE = 9, POPUP_GROUP = 10,
    POPUP_CHANNELS = 11, POPUP_GRIDSPACING = 12, POPUP_RULERFORMAT = 13, POPUP_EDITINGTOOL = 14,
    POPUP_VIEWAUDIOENV = 15, POPUP_VIEWVIDEOENV = 16, POPUP_17 = 17, POPUP_INSERTAUDIOENV = 18,
    POPUP_INSERTVIDEOENV = 19, POPUP_TOOLSAUDIO = 20, POPUP_TOOLSVIDEO = 21, POPUP_TIMECODE = 22,
    POPUP_BURNCD = 23, POPUP_WEB = 24, POPUP_RIPPLE = 25, POPUP_SELECT = 26, POPUP_SCRIPTING = 27,
    POPUP_SCRIPTMENU = 28,
};

// The grid spacing of commands ID_OPTIONS_GRID_FIRST to ID_OPTIONS_GRID_LAST, in order (100-ns units,
// or the musical codes).
extern const int64_t g_GridSpacingTable[17];

// Commands that toggle a preference (metric number), checked by it in their menu: the Options
// switches and the View rulers. The dispatcher toggles them and the menus check them from these.
struct tPREFCOMMAND {
    int id;
    int metric;
};
extern const tPREFCOMMAND g_OptionToggles[10];
extern const tPREFCOMMAND g_RulerToggles[3];

int      MainMenu_IdentifyPopup(HMENU popup);
void     MainMenu_UpdateEditMenu(tMAINFRAME* frame, HMENU popup, tPROJECT* project);
void     MainMenu_UpdateAudioEnvelopesView(tMAINFRAME* frame, HMENU popup, tPROJECT* project);
void     MainMenu_UpdateVideoEnvelopesView(tMAINFRAME* frame, HMENU popup, tPROJECT* project);
tTRACK*  App_GetFocusTrack();

// What the dispatcher asks of the current project.
int      Dispatch_TrackCount(tPROJECT* project);
int      Dispatch_TrackCountOfType(tPROJECT* project, int type);
int64_t  Dispatch_ProjectLength(tPROJECT* project);
tTRACK*  Dispatch_TrackAt(tPROJECT* project, int index);
int      Dispatch_TrackType(const tTRACK* track);
bool     Dispatch_TrackIsSelected(const tTRACK* track);
int      Dispatch_BusCount(tPROJECT* project);

// Track types.
enum : int { DISPATCH_TRACK_AUDIO = 2, DISPATCH_TRACK_VIDEO = 3 };

// What the selected events of a project have in common, for the menus. The events' selected flags
// mirror the main timeline's selection. An audio event among them clears the notes on video events and
// a video event those on audio events.
struct tSELECTIONSUMMARY {
    int  count;                 // selected events
    int  maxTakes;              // largest take count
    bool anyGrouped;            // one is a member of an event group
    bool anyAudio, anyVideo;
    bool anyAudioWithTake;      // an audio event with an active take
    bool firstIsVideo;          // the first selected event (track order, then event order)
    bool firstHasTransition;
    bool allNormalised, allPhaseInverted;     // every selected event is an audio event that is ...
    bool allKeepAspect, allReduceFlicker;     // every selected event is a video event that does ...
    int  resampleCommand;       // the resample command (ID_EDIT_EVENT_*_RESAMPLE) common to all; 0 none
};
void     Dispatch_SummariseSelection(tPROJECT* project, tSELECTIONSUMMARY* summary);
// Split can cut: on some track an event strictly contains the cursor or, when the selection has a
// length, its end. While events are selected only those count, and grouped ones unless group timelock
// is defeated.
bool     Dispatch_CanSplit(tPROJECT* project, int64_t cursor, int64_t selectionLength, bool defeatGroupLock);

// The dispatcher's table: one handler for each command or run of commands. Entry index's first and
// last command (false past the end); whether a command has a handler.
int      Dispatch_GetCommandEntryCount();
bool     Dispatch_GetCommandEntry(int index, int* first, int* last);
bool     Dispatch_HandlesCommand(int id);
// Opens (or brings forward) the tool window of a View command (ID_VIEW_TOOLWINDOW_FIRST to _LAST)
// without a report: a window a layout reopens and that cannot open now stays closed quietly.
NKRESULT Dispatch_OpenToolWindow(tMAINFRAME* frame, int command);

// The window has the focus or holds the window that has it.
bool     Dispatch_FocusIn(HWND window);
// The window of the tool window in the frame's slot, or null when the slot is empty.
HWND     Dispatch_SlotWindow(tMAINFRAME* frame, uint32_t slot);
