// Arming audio tracks for record from their headers, external control and the record command:
// while at least one track is armed the transport monitors the record inputs.
//
// User-interface thread only.
#pragma once

#include <windows.h>

#include "result.h"

struct tPROJECT;
struct tTRACKVIEW;
struct tTRACK;

// Whether a track may be armed or disarmed now: not while winding, scrubbing or shuttling, not
// while the main transport plays, and not while recording when a track is armed already.
bool     TrackList_CanArmNow(tPROJECT* project, tTRACK* track);
// Arms or disarms one track; with monitoring running the recorder follows at once (a refused arm
// leaves the track unarmed, a failed disarm is shown). Negative on a failure to stop.
NKRESULT Track_SetArmed(tPROJECT* project, tTRACKVIEW* view, tTRACK* track, int arm);
// The arm button: the track (a selected one: every selected audio track) to the other state, the
// record folder asked first for a project's first arm (and with Shift); monitoring follows.
NKRESULT TrackList_ToggleArm(tPROJECT* project, tTRACKVIEW* view, tTRACK* track, int shift);
// One track to a state, with neither the selection nor the record folder (external control).
NKRESULT TrackList_SetArm(tPROJECT* project, tTRACKVIEW* view, tTRACK* track, int arm);
// Every armed audio track disarmed, monitoring stopped.
void     TrackList_DisarmAllTracks(tTRACKVIEW* view);
// Starts monitoring while a track is armed, stops it when none is.
NKRESULT TrackList_ApplyRecordMonitoring(tPROJECT* project, tTRACKVIEW* view);
// Before recording: a project without an armed track gets a new audio track, armed ("Add Track");
// NK_E_CANCELLED when the record folder was not confirmed.
NKRESULT TrackList_EnsureArmedTrack(tTRACKVIEW* view, int shift);
// The armed tracks' record meters fed from their input ports at the time (negative: the
// transport position) and drawn at once where their rows show; the number drawn. Skipped while a
// writer holds the project.
int      TrackList_UpdateInputMeters(tTRACKVIEW* view, int64_t time);
// Every armed track's meter emptied (drawn at the next paint).
void     TrackList_ResetInputMeters(tTRACKVIEW* view);
// A header's meter in its rectangle, as its levels last were.
void     TrackList_DrawInputMeter(tTRACKVIEW* view, HDC dc, tTRACK* track, const RECT& rect);
// Where the meters' levels come from (null: the tracks' input ports), for tests.
typedef NKRESULT (*PFNTRACKINPUTLEVELS)(tTRACK* track, int64_t time, float* levels, float* peaks);
void     TrackList_SetInputLevelSource(PFNTRACKINPUTLEVELS source);
// After undo and redo: the stored input-monitor modes heard again.
void     TrackList_RefreshAllInputMonitors(tTRACKVIEW* view);
