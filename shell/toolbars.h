// The application's toolbars: the toolbar construction every tool window uses, the button sets
// (built-in and the user's, kept in the preference store), and the toolbar windows of the frame
// (ids 101-111; 101 is the main toolbar) with their customisation. User-interface thread only.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <stdint.h>

#include "result.h"

// Toolbar ids: the main toolbar, the timeline's and the Trimmer's transport bars, the keyframe bar.
enum : int {
    TOOLBAR_MAIN = 101,
    TOOLBAR_TRANSPORT = 102,
    TOOLBAR_TRIMMER = 103,
    TOOLBAR_KEYFRAMES = 104,
    TOOLBAR_LAST = 111,
    TOOLBAR_MAXBUTTONS = 87,
    TOOLBAR_SETMETRIC = 199,        // a set's byte block is metric id + 199 (300-310)
    TOOLBAR_PLACEMETRIC = 299,      // a toolbar window's placement is metric id + 299 (400-410)
};

// The notification codes of WM_COMMAND while a press-and-hold transport button is held.
enum : int { TOOLBAR_HOLD_PRESSED = 2, TOOLBAR_HOLD_RELEASED = 3 };

// One entry of a button set: a command (0 a separator) and the group the bar's owner arranges by.
struct tTOOLBARENTRY {
    uint32_t command;
    uint32_t group;
};

// The text of a command's button into text (empty when it has none); its length. Open in Audio
// Editor follows the configured audio editor, a script command shows its script's title.
int  Toolbar_GetCommandText(int command, wchar_t* text, int capacity);

// A flat list toolbar with tooltips and the application's command images. plain: directly in the
// parent; otherwise inside a "RUVO.ToolbarWrapper" child, which is returned and answers toolbar
// messages itself. A record's iString that is neither 0 nor -1 names a string of the language module.
HWND Toolbar_Create(HWND parent, int id, const TBBUTTON* buttons, int count, HWND* tooltip, int plain);
// A toolbar with explicit image lists and no button texts.
HWND Toolbar_CreateEx(HWND parent, DWORD style, DWORD exStyle, int id, const TBBUTTON* buttons, int count,
                      HIMAGELIST normal, HIMAGELIST hot, HIMAGELIST disabled, HWND* tooltip);
// Rebuilds a toolbar (with its buttons, plain) under a new parent; 1.
int  Toolbar_Recreate(HWND* toolbar, HWND* tooltip, HWND parent);
// Detaches the shared image lists and destroys the window; 0 for a null window.
BOOL Toolbar_Destroy(HWND toolbar);
// Sets a button's state bits, keeping the pressed bit it has.
void Toolbar_SetButtonState(HWND toolbar, int command, int state);

// The built-in set of a toolbar id; its count (0 for an id without one).
int  Toolbar_GetDefaultSet(int id, tTOOLBARENTRY* entries, int capacity);
// 1 when the entries equal the built-in set (an id without one: when count is 0).
int  Toolbar_IsDefaultSet(int id, const tTOOLBARENTRY* entries, int count);
// The user's set of the id, or the built-in one when none is stored or the stored one is damaged
// (too short, a command below 256, a command twice); script buttons whose script is gone are left out.
int  Toolbar_LoadSet(int id, tTOOLBARENTRY* entries, int capacity);
// Stores the set; no entries, or the built-in set, deletes the stored one.
void Toolbar_SaveSet(int id, const tTOOLBARENTRY* entries, int count);
// The commands the toolbar shows (separators 0, groups 0); the toolbar's button count.
int  Toolbar_ReadButtons(HWND toolbar, tTOOLBARENTRY* entries, int capacity);
// Replaces the toolbar's buttons by the set (at most 87; commands without a button are left out).
void Toolbar_ApplySet(HWND toolbar, const tTOOLBARENTRY* entries, int count);
// The set of an id as button records, the group in each record's dwData; their count.
int  Toolbar_GetButtonRecords(int id, TBBUTTON* records, int capacity);
// The same for a set at hand.
int  Toolbar_MakeButtonRecords(const tTOOLBARENTRY* set, int count, TBBUTTON* records, int capacity);

// Shows or hides toolbar window 101 + index (commands 32239-32249); 0 when it could not be made.
int  Toolbar_Toggle(HWND frame, int index);
// The main toolbar (window 101): whether it is open, its toolbar control (null when closed).
bool MainToolbar_Exists();
HWND MainToolbar_GetToolbar();
// The standard customise dialog over the main toolbar, every button shown enabled meanwhile.
NKRESULT MainToolbar_Customize();
// The buttons follow the application's state (the menus' own rules); on every change broadcast.
void MainToolbar_UpdateState();
// Around a rebuild of the script table: the set is stored, then read and applied again.
void MainToolbar_SaveSet();
void MainToolbar_ReloadSet();
void MainToolbar_Invalidate();
// The toolbar window of an id (its dock window), null when closed.
HWND Toolbar_GetWindow(int id);
