// Transitions on the fades of video events: a transition plug-in in an event's fade-in or
// fade-out chain plays across the fade, or across the crossfade where two events overlap. Finding
// the fade under a time, turning a cut into a crossfade, replacing a fade's transition, the same
// drop on the selected events, and the recently used transitions.
//
// Threading: user-interface thread; the edits take the exclusive project lock themselves.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "include/event.h"
#include "include/project.h"
#include "include/track.h"
#include "model/video_fx.h"
#include "model/video_fx_package.h"
#include "result.h"

// The changes to event extents that go with a transition.
struct tFADEEDITS {
    tEVENT*  left;         // the event whose end changes, or null
    uint32_t dwReserved1;
    int64_t  leftEnd;
    tEVENT*  right;        // the event whose start changes, or null
    uint32_t dwReserved2;
    int64_t  rightStart;
    int64_t  overlap;      // the width of the crossfade to make (0: a cut)
};

// What lies under a time.
enum : int32_t {
    FADEKIND_NONE            = 0,
    FADEKIND_XFADE_WITH      = 1,   // a crossfade whose chain holds a transition
    FADEKIND_XFADE           = 2,   // a crossfade without one
    FADEKIND_CUT             = 3,   // a cut between two events that can become a crossfade
    FADEKIND_FADE_WITH       = 4,   // an event fade holding a transition
    FADEKIND_FADE            = 5,   // an event fade without one
    FADEKIND_EDGE            = 6,   // an event edge whose fade length is 0
};

// Sides.
enum : int32_t {
    FADESIDE_NONE = 0,
    FADESIDE_IN   = 1,
    FADESIDE_OUT  = 2,
};

// The plain crossfade: applying it (or the null id) removes a fade's transition.
inline const GUID CLSID_PlainCrossfade = {0xDA6F7C17, 0xCD66, 0x11D1, {0x9A, 0xA7, 0x00, 0xA0, 0xC9, 0x9B, 0x12, 0xC5}};

// Whether the video plug-in list knows the class id as a transition.
bool Transition_IsTransition(const GUID& clsid);

// The side of the fade at the time (tolerance: the timeline's 4 pixels), the event it belongs to,
// the extent edits that make room for a transition, and its kind. quick: Ctrl held (the quick
// fade's width, and the cut edits of a crossfade).
int32_t VideoFx_FindTransitionAt(tTRACK* track, int64_t time, int64_t tolerance, int quick, int* hasTransition,
                                 tEVENT** event, tFADEEDITS* edits, int32_t* kind, int allowCut);
// Applies the edits inside the caller's edit transaction.
NKRESULT Transition_ApplyFadeEdits(const tFADEEDITS* edits, tPROJECT* project);
// A fade of length 0 on the side becomes the default transition size.
void Transition_EnsureFadeLength(tEVENT* event, tPROJECT* project, int32_t side);
// Replaces the side's transition with the dropped plug-in (an enabled transition item).
NKRESULT VideoFx_DropTransitionOnFade(tEVENT* event, int32_t side, const tVIDEOFXITEM* item, const tFADEEDITS* edits,
                                      int openWindow);
// Applies a transition by class id to the event's fade-in or fade-out; the null id and the plain
// crossfade remove the transition.
NKRESULT VideoFx_ApplyTransitionToFade(const GUID& clsid, tPROJECT* project, tEVENT* event, int fadeOut,
                                       const tFADEEDITS* edits);
// Finds the fade at the time (cuts allowed) and applies the transition there; 0 when none.
NKRESULT VideoFx_ApplyTransitionAtTime(tPROJECT* project, tTRACK* track, int64_t time, int64_t tolerance, int quick,
                                       const GUID& clsid, int openWindow);
// The drop of the target's fade applied to the matching fades of the other selected video events.
int32_t VideoFx_ApplyTransitionToSelection(tPROJECT* project, tEVENT* target, int32_t side, const tVIDEOFXITEM* item,
                                           int32_t dropKind, int quick, int lock);
// The same for a transition package.
int32_t VideoFx_ApplyTransitionToSelection(tPROJECT* project, tEVENT* target, int32_t side,
                                           const tVIDEOFXPACKAGEITEM* package, int32_t dropKind, int quick, int lock);
// The five recently used transitions (their class ids in registry form in the preferences).
void Transition_RememberUsed(const GUID& clsid);

// The transition of a drop on an event or a track at a time.
NKRESULT Transition_ApplyAtEventTime(tEVENT* event, int64_t time, int quick, const GUID& clsid);
NKRESULT Transition_ApplyAtTrackTime(tTRACK* track, int64_t time, int quick, const GUID& clsid);
