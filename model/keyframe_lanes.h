// Keyframe lanes of tracks: a video track shows the keyframes of its effects, its track motion,
// its compositor and, as a compositing parent, its parent motion and parent compositor as lanes
// numbered from 0 across those groups; an audio track of a 5.1 project shows its surround panning
// as three lanes. The lane rows and the keyframe controller edit lanes only through these calls.
// Also the compositing modes of a video track and of its compositing parent.
//
// Threading: user-interface thread. Reads take the shared project lock, changes the exclusive one;
// the shift calls run inside the caller's edit transaction and exclusive lock.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "include/track.h"
#include "result.h"

// Lane groups, in display order.
enum : int32_t {
    LANEGROUP_NONE           = 0,
    LANEGROUP_FX             = 1,
    LANEGROUP_MOTION         = 2,
    LANEGROUP_COMPOSITOR     = 3,
    LANEGROUP_PARENTMOTION   = 4,
    LANEGROUP_PARENTCOMPOSITOR = 5,
    LANEGROUP_SURROUND       = 6,
};

// Compositing modes.
enum : int32_t {
    COMPOSITE_SEPARATOR  = -2,   // the menu's separator row
    COMPOSITE_PLUGIN     = -1,   // a compositor plug-in named by its class id
    COMPOSITE_ADD        = 1,
    COMPOSITE_SUBTRACT   = 2,
    COMPOSITE_MULTIPLY   = 3,
    COMPOSITE_SRCALPHA   = 4,
    COMPOSITE_3DSRCALPHA = 12,
    COMPOSITE_CUSTOM     = 1000,
};

#define COMPOSITE_BUILTIN_COUNT 6
#define TRKF_LANESHIFT 0x800000u   // a lane keyframe shift is under way

// A track's lane summary, refreshed before every use.
struct tKEYFRAMELANES {
    int32_t fxHidden;
    int32_t fxLanes;
    int32_t motionLanes;
    int32_t compositorHidden;
    int32_t compositorLanes;
    int32_t parentMotionLanes;
    int32_t parentCompositorHidden;
    int32_t parentCompositorLanes;
    int32_t surroundLanes;
    int32_t cachedLane;
    int32_t cachedGroup;
    int32_t cachedItem;
};

// A keyframe as the motion and surround providers give it.
struct tLANEKEY {
    int32_t  nInterpolation;
    int64_t  nTime;
    int64_t  nSavedTime;
    uint32_t dwFlags;   // providers: 0x1 selected, 0x2 moved
};

// The providers the motion and mixer floors fill; without them a track has no such lanes.
struct tLANEHOOKS {
    // Track motion (parent 0) or parent motion (parent 1): whether it changes the picture, its
    // keyframes per lane item (0 position, 1 shadow, 2 glow), and whether shadow or glow is on.
    bool (*pfnMotionHasEffect)(tTRACK* track, int parent);
    int32_t (*pfnMotionCount)(tTRACK* track, int parent, int32_t item);
    bool (*pfnMotionGet)(tTRACK* track, int parent, int32_t item, int32_t key, tLANEKEY* out);
    bool (*pfnMotionSet)(tTRACK* track, int parent, int32_t item, int32_t key, const tLANEKEY* in);
    bool (*pfnMotionInsert)(tTRACK* track, int parent, int32_t item, int64_t time);
    bool (*pfnMotionDelete)(tTRACK* track, int parent, int32_t item, int32_t key);
    bool (*pfnMotionSwap)(tTRACK* track, int parent, int32_t item, int32_t a, int32_t b);
    bool (*pfnMotionItemEnabled)(tTRACK* track, int parent, int32_t item);
    // Surround panning of an audio track: 0 or 3 lanes, their keyframes (count, read, change).
    int32_t (*pfnSurroundLanes)(tTRACK* track);
    int32_t (*pfnSurroundCount)(tTRACK* track, int32_t item);
    bool (*pfnSurroundGet)(tTRACK* track, int32_t item, int32_t key, tLANEKEY* out);
    bool (*pfnSurroundSet)(tTRACK* track, int32_t item, int32_t key, const tLANEKEY* in);
    // Motion window: the track changed; opens on a track's motion lanes.
    void (*pfnMotionWndTrackChanged)(tTRACK* track);
    void (*pfnMotionWndShow)(tTRACK* track, int parent, const RECT* from);
};
void KeyframeLanes_SetHooks(const tLANEHOOKS* hooks);

// Fills the summary (when given) and returns the number of lanes. With respectShowPrefs an audio
// track counts lanes only with bit 0x2 of preference 10158, a video track with bit 0x2 of 10564.
int32_t Track_GetKeyframeLaneSummary(tTRACK* track, int respectShowPrefs, tKEYFRAMELANES* summary);
bool Track_HasKeyframeLanes(tTRACK* track, int respectShowPrefs);
// The group of a lane (0 when it does not exist) and its item within the group.
int32_t Track_ResolveKeyframeLane(tTRACK* track, int32_t lane, tKEYFRAMELANES* summary, int32_t* item);

int32_t Track_GetLaneKeyframeCount(tTRACK* track, int32_t lane, tKEYFRAMELANES* summary);
// Each out may be null; 1 when the keyframe exists.
int Track_GetLaneKeyframe(tTRACK* track, int32_t lane, int32_t key, tKEYFRAMELANES* summary, int32_t* interpolation,
                          int64_t* time, int* selected, int* overwritten, int64_t* savedTime);
// Each in may be null (left as it is); a negative time becomes 0.
int Track_SetLaneKeyframe(tTRACK* track, int32_t lane, int32_t key, tKEYFRAMELANES* summary,
                          const int32_t* interpolation, const int64_t* time, const int* selected,
                          const int* overwritten, const int64_t* savedTime, const int* moved);
int Track_InsertLaneKeyframe(tTRACK* track, int32_t lane, tKEYFRAMELANES* summary, int64_t time);
int Track_DeleteLaneKeyframe(tTRACK* track, int32_t lane, int32_t key, tKEYFRAMELANES* summary);
// FX lanes: a keyframe at the time made a copy of the source keyframe (the source index follows
// an insert before it); *count receives the keyframe count after.
int Track_AddLaneKeyframeAt(tTRACK* track, int32_t lane, int32_t* sourceKey, int32_t* count,
                            tKEYFRAMELANES* summary, int64_t time, int markMoved);
int Track_SwapLaneKeyframes(tTRACK* track, int32_t lane, int32_t a, int32_t b, tKEYFRAMELANES* summary);
// Exchange sort by time; a tracked key index follows its keyframe. 1 when anything moved.
int Track_SortLaneKeyframes(tTRACK* track, int32_t lane, tKEYFRAMELANES* summary, int32_t* trackedKey);
// The last keyframe at or before the time; 0 when none is or the lane is empty.
int32_t Track_FindLaneKeyframe(tTRACK* track, int32_t lane, tKEYFRAMELANES* summary, int64_t time);
void Track_SelectKeyframesInRange(tTRACK* track, int64_t start, int64_t length);
// The lane's text; enabled: an FX lane whose effect is not bypassed, shadow and glow when on.
int Track_GetLaneName(tTRACK* track, int32_t lane, tKEYFRAMELANES* summary, wchar_t* text, int32_t length,
                      int* enabled);
int Track_SetLaneFxEnabled(tTRACK* track, int32_t lane, tKEYFRAMELANES* summary, int enabled);
void Track_OpenLaneEditor(tTRACK* track, int32_t lane, tKEYFRAMELANES* summary, const RECT* from);
// An open Video FX window showing another target turns to the lane's effect or compositor.
void Track_ShowLaneInFxWindow(tTRACK* track, int32_t lane, tKEYFRAMELANES* summary);

// The undo step of a lane edit (video tracks only).
NKRESULT Track_BeginLaneUndo(tTRACK* track, int32_t lane, tKEYFRAMELANES* summary, int32_t editKind);
NKRESULT Track_RecordVideoFxUndo(tTRACK* track);
NKRESULT Track_EndLaneUndo(tTRACK* track, int commit);

// Lane keyframes moving with events: ranges are (start, length) pairs; none covers all time.
void Track_BeginLaneKeyframeShift(tTRACK* track, const int64_t* ranges, int32_t rangeCount);
void Track_ShiftLaneKeyframes(tTRACK* track, int64_t delta, const int64_t* ranges, int32_t rangeCount);
void Track_EndLaneKeyframeShift(tTRACK* track, int cancel);
// Lane keyframes going with events moved to another video track: the keys inside the ranges (after
// time 0) move by delta onto the target's lane of the same kind (motion of the same dimension, the
// same effect); keys without such a lane there stay. Records both tracks in the open edit.
void Track_CarryLaneKeyframes(tTRACK* source, tTRACK* target, int64_t delta, const int64_t* ranges,
                              int32_t rangeCount);

// Compositing modes: which 0 the track's own, 1 its parent mode.
int32_t Track_GetCompositeModeCount(tTRACK* track, int which);
int32_t Track_GetCompositeModeName(tTRACK* track, int which, wchar_t* text, int32_t length);
// A switch into or out of 3D converts the motion, after asking when keyframes would be lost:
// NK_S_FALSE when that was refused (nothing changed).
NKRESULT Track_SetCompositeMode(tTRACK* track, int which, int32_t index, int allSelected);
int32_t Track_GetRecordInput(tTRACK* track);
