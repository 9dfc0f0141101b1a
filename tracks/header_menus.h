// The track header's popup menus: the envelope submenu (volume, pan and mute, one item per bus
// send and per assignable-FX send), the video envelope checks, the FX automation submenu of a
// track's or bus's effect-parameter envelopes, and whether every selected track has a kind.
//
// Threading: user-interface thread.
#pragma once

#include <windows.h>
#include <stdint.h>

struct tPROJECT;
struct tTRACK;
struct tTRACKVIEW;
struct tENVELOPESET;
struct tMIXERSTRIP;

// Whether the track (when it is not selected) or every selected track whose type fits the kind has
// an envelope of the kind; false without such a track.
bool  TrackEnvelope_AllSelectedHave(tPROJECT* project, const tTRACK* track, int32_t kind);

// The FX automation menu of a set (the caller destroys it): an item per effect-parameter envelope in
// chain order, show all / hide all, and the chooser; the shown one radio-checked.
HMENU TrackList_BuildFxAutomationMenu(tTRACKVIEW* view, tENVELOPESET* set);
// Makes that menu the submenu of the header menu's FX automation item, or greys the item when the
// track has no effect-parameter envelope to offer.
void  TrackList_AttachFxAutomationMenu(tTRACKVIEW* view, tTRACK* track, HMENU menu);
// The same for a bus row's header menu, from the row's set; greyed for a strip without effects or
// effect envelopes.
void  BusTrack_SetFxEnvelopeSubmenu(tTRACKVIEW* view, tMIXERSTRIP* strip, HMENU menu);
// Runs a choice of that menu on the set (one parameter's envelope shown alone, all shown, all
// hidden) or a step to the next or previous envelope shown alone (after the last: all, then none).
// False for another id.
bool  TrackList_FxAutomationCommand(tTRACKVIEW* view, tENVELOPESET* set, UINT id);

// The header menu's state items of a track: hidden, locked, automation controls shown, and the
// automation state (off, read, touch, latch) as a radio mark.
void  TrackList_CheckStateItems(tTRACK* track, HMENU menu);
// Automation controls shown (on every selected track when the track is selected) or the track's
// automation state; false for another id.
bool  TrackList_AutomationCommand(tTRACKVIEW* view, tTRACK* track, UINT id);

// A right click on a video track's expanded keyframe lanes in its header: the lane's menu (its
// property page; enable or bypass an effect's lane as one undo step). False when the point is not
// on the lanes (the header's own menu is then the one to show).
bool  TrackList_RunVideoFxLaneMenu(tTRACKVIEW* view, tTRACK* track, int x, int y);
