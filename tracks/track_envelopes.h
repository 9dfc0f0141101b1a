// Showing, inserting and removing one envelope kind on a track, across the selected tracks, as the
// header menus, the timeline's Insert commands and their keys ask. Every change of envelopes is one
// undo step; which kinds show is the preferences' show masks (effect-parameter envelopes: each
// envelope's own flag).
//
// Threading: user-interface thread; changes take the project lock exclusively.
#pragma once

#include <stdint.h>

#include "result.h"

struct tPROJECT;
struct tTRACK;
struct tENVELOPE;

// Toggle flags.
enum : uint32_t {
    TRACKENV_HIDE       = 0x1,   // hide a kind every target has instead of removing it
    TRACKENV_NEVERINSERT = 0x2,
};

// Whether a track of the type may carry the kind (mute fits both types).
bool     TrackEnvelope_KindFits(int32_t kind, int32_t trackType);
// Whether a kind shows: its mask bit, or for an effect-parameter kind the given envelope's flag.
bool     TrackEnvelope_IsKindShown(int32_t kind, const tENVELOPE* envelope);
// Sets or clears a kind's mask bit (kinds without one: nothing); showing turns the track and event
// envelope lanes on.
NKRESULT TrackEnvelope_SetKindShown(tPROJECT* project, int32_t kind, int show);
// Makes one kind on a track (TrackEnvelope_CreateKind's result: 1 when the kind does not fit the
// track); a new send envelope shows on the main timeline's second header slider.
NKRESULT TrackEnvelope_CreateOnTrack(tPROJECT* project, int32_t kind, tTRACK* track);
// While pan envelopes show, a track row lower than a keyframe row and the least row height grows to
// that height, so that the pan's lane and its keyframe rows are both seen.
void     Automation_EnlargeRowForPan(tTRACK* track);
// On an unselected track: on it alone; otherwise on every selected track the kind fits. 1 when
// there was nothing to do. In a 5.1 project the surround pan kinds go together.
NKRESULT TrackEnvelope_Insert(tPROJECT* project, tTRACK* track, int32_t kind);
NKRESULT TrackEnvelope_Remove(tPROJECT* project, tTRACK* track, int32_t kind);
// A hidden kind is shown; then, when every target has it and it was shown, it is removed (or
// hidden with TRACKENV_HIDE), else inserted. 1 when nothing changed.
NKRESULT TrackEnvelope_Toggle(tPROJECT* project, tTRACK* track, int32_t kind, uint32_t flags);
