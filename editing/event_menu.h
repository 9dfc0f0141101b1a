// The track area's popup menus and the timeline's command dispatcher: menu 280's submenus prepared
// for the selection, the right click's menu, the commands of menus, keys and the frame, and moving
// the selected events by command.
//
// User-interface thread only.
#pragma once

#include <windows.h>
#include <stdint.h>

struct tTRACKVIEW;
struct tTVPANE;
struct tTVHIT;
struct tTRACK;
struct tEVENT;
struct tNKLIST;

// The take submenu lists at most this many takes (the last ones).
#define TIMELINE_TAKE_LIST_SIZE 10

// Menu resource id loaded from the language module, or from the program.
HMENU TrackView_LoadPopupMenus(UINT id);
// The submenu (at any depth) that holds the item, or null.
HMENU Menu_FindSubmenuOf(HMENU menu, UINT id);
// Removes leading, trailing and doubled separators, in submenus too.
void  Menu_TidySeparators(HMENU menu);

// Grays, checks, adds and renames the items of a submenu of menu 280 for the selection and the hit
// record. outFlags receives the AND of the selected events' flags with the OR's lock bit.
void  TrackView_PrepareEventMenu(tTRACKVIEW* view, tTVPANE* pane, HMENU menu, uint32_t* outFlags, int submenu,
                                 tTRACK* track, int bandPopup);
// Inserts "Fade Type" at the top for the fade under the last press; *out 1 when it was added.
void  TrackView_InsertFadeTypeMenu(tTRACKVIEW* view, tEVENT* event, HMENU menu, int* out);
// The two audio-editor items named by the configured editor (kind 0 leaves them).
void  TrackView_SetOpenInEditorMenuText(HMENU menu, UINT openId, UINT openCopyId);
// One transition item: the plain crossfade's class id text, or an installed transition's; the
// format's %s takes its name. False when nothing was added.
bool  TrackView_AppendTransitionItem(const wchar_t* clsidText, HMENU popup, const wchar_t* format, UINT id);
// 1 within the fade-in, 3 within the fade-out, else 0; t from the event's start.
int   TrackView_FadeSideAt(const tEVENT* event, int64_t t);
// The submenu a right click opens (from the keyboard: no object); bandPopup for a video event's
// transition band.
int   TrackView_ContextMenuIndex(tTRACKVIEW* view, bool byMouse, bool* bandPopup);
// Prepares and tracks the context menu of the view's menu route, and runs the chosen command.
LRESULT TrackView_OpenContextMenu(tTRACKVIEW* view);
// Tests answer the menus here instead of the user (null: TrackPopupMenu).
extern UINT (*g_TrackViewTrackPopup)(HMENU menu, UINT flags, int x, int y, HWND owner);
// Tracks a popup of the view at a point of its client area (the tests' answer when they give one);
// the command chosen, 0 for none.
UINT  TrackView_TrackPopup(tTRACKVIEW* view, HMENU menu, UINT flags, POINT client);

// The fade-type menu of a fade side (1 in, 3 out) with the crossfade grid when another event
// overlaps; null inside the body. Apply sets the curves the command names, as one undo step.
HMENU Fade_BuildMenu(tTRACKVIEW* view, tEVENT* event, int64_t offset, int side, int* crossfade);
void  Fade_ApplyMenuCommand(tTRACKVIEW* view, tEVENT* event, int command, int side);

// The dispatcher: the WM_COMMAND of the view's owner, and the commands of menus and keys with the
// hit record as their target (null: none).
LRESULT TrackView_OnCommand(tTRACKVIEW* view, WPARAM wParam, LPARAM lParam);
void    TrackView_Command(tTRACKVIEW* view, tTVPANE* pane, int id, const tTVHIT* target);
// The same, false when the command has no handler here (its operation is not built).
bool    TrackView_RunCommand(tTRACKVIEW* view, tTVPANE* pane, int id, const tTVHIT* target);
bool    TrackView_RouteCommand(tTRACKVIEW* view, WPARAM wParam, LPARAM lParam);

// Moves the events by a time delta and a track offset (new tracks below the last one); sameType
// looks for the next track of each event's type. The result of the last model step.
int     TrackView_MoveEventsToTracks(tTRACKVIEW* view, const tNKLIST* events, int64_t delta, int trackOffset,
                                     int sameType);
// Nudges the selected events by an amount of unit 0 pixels, 1 grid steps, 2 frames, 3 lengths of the
// first selected event; while a mouse gesture runs the pointer moves instead.
void    TrackView_NudgeSelectedEvents(tTRACKVIEW* view, int amount, int unit);
