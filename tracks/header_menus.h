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

// Whether the track (when it is not selected) or every selected track whose type fits the kind has
// an envelope of the kind; false without such a track.
bool  TrackEnvelope_AllSelectedHave(tPROJECT* project, const tTRACK* track, int32_t kind);

// The FX automation menu of a set (the caller destroys it): an item per effect-parameter envelope in
// chain order, show all / hide all, and the chooser; the shown one radio-checked.
HMENU TrackList_BuildFxAutomationMenu(tTRACKVIEW* view, tENVELOPESET* set);
// Makes that menu the submenu of the header menu's FX automation item, or greys the item when the
// track has no effect-parameter envelope to offer.
void  TrackList_AttachFxAutomationMenu(tTRACKVIEW* view, tTRACK* track, HMENU menu);
// Runs a choice of that menu on the set: one parameter's envelope shown alone, all shown, all
// hidden. False for another id.
bool  TrackList_FxAutomationCommand(tTRACKVIEW* view, tENVELOPESET* set, UINT id);
