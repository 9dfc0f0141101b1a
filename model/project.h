// The project record's life, its change bookkeeping and its plain accessors.
//
// Threading: Project_Create and Project_Destroy run on the owner thread (Project_Destroy takes the
// lock exclusively while it tears down); the setters that change shared state (path, frame rate,
// resample quality, camera, edit-preview target, record folder) take it exclusively themselves.
// Project_OrChanges and the change-word calls are safe from any thread. The plain accessors do not
// lock: a thread other than the owner holds the lock (shared) while it uses what they return. The
// accessors of the track, marker, region, CD and prerender lists and of the length check that in
// checking builds.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "include/project.h"
#include "result.h"

struct tNKLIST;
struct tTRACK;
struct tMEDIAPOOL;

// Tracks a project may hold per type (audio, video); a further one fails with NK_E_TRACKLIMIT.
#define PROJECT_TRACK_LIMIT_PER_TYPE 1000

// Life.
tPROJECT* Project_Create();
// Frees the project and everything it owns; returns 0. A null project is ignored. The events of a
// large project's audio tracks are freed afterwards by a worker below normal priority, once
// nothing of the project is left to reach them (not while the engine may read envelopes).
NKRESULT  Project_Destroy(tPROJECT* project, int closeViews = 1);
// Returns once the events handed to that worker so far are freed (and their pages given back).
void      Project_WaitForDestroys();
// Events freed by that worker since the process started.
LONG      Project_GetEventsFreedAside();
NKRESULT  Project_InitContents(tPROJECT* project);
void      Project_DestroyContents(tPROJECT* project);
void      Project_ResetSettings(tPROJECT* project);

// The change word: while a project is current its pointer designates the application's project
// word (App_SetCurrentProject calls these); otherwise the project's own word.
void           Project_AttachChangeWord(tPROJECT* project, std::atomic<LONG>* word);
void           Project_DetachChangeWord(tPROJECT* project);
std::atomic<LONG>* Project_GetChangeWord(tPROJECT* project);
void           Project_OrChanges(tPROJECT* project, uint32_t bits);

// Change bookkeeping.
void     Project_BumpChangeCount(tPROJECT* project, int32_t delta);
void     Project_SetDirtyFlag(tPROJECT* project, int32_t value);
int32_t  Project_GetDirtyFlag(tPROJECT* project);
void     Project_SetExtraDirtyFlag(tPROJECT* project, int32_t value);
int32_t  Project_GetExtraDirtyFlag(tPROJECT* project);
bool     Project_IsDirty(tPROJECT* project);
tUNDOBUFFER* Project_GetUndoManager(tPROJECT* project);
void     Project_SetUndoManager(tPROJECT* project, tUNDOBUFFER* undo);
void     Project_ClearUndoAutosaveFlag(tPROJECT* project);
int32_t  Project_GetUndoAutosaveFlag(tPROJECT* project);

// The project's identity for the process's life, and the current project when it is the one of
// that identity (a project made later at a freed one's address is another).
uint64_t   Project_GetSerial(const tPROJECT* project);
tPROJECT*  Project_FindCurrent(const tPROJECT* project, uint64_t serial);

// Accessors.
tNKLIST*   Project_GetTracks(tPROJECT* project);
int32_t    Project_CountTracksOfType(tPROJECT* project, int32_t type);
tNKLIST*   Project_GetRemovedTracks(tPROJECT* project);
tTRACK*    Project_GetVideoRulerTrack(tPROJECT* project);
tMEDIAPOOL* Project_GetMediaPool(tPROJECT* project);
void*      Project_GetMediaBins(tPROJECT* project);
tNKLIST*   Project_GetMarkers(tPROJECT* project);
tNKLIST*   Project_GetRegions(tPROJECT* project);
tNKLIST*   Project_GetCommandMarkers(tPROJECT* project);
// The keyframe bar's markers (named points in time, no numbers).
tNKLIST*   Project_GetKeyframeMarkers(tPROJECT* project);
tNKLIST*   Project_GetPrerenderList(tPROJECT* project);
// The same list under the name the video engine's prerender code uses.
inline tNKLIST* Project_GetMarkerList840(tPROJECT* project)
{
    return Project_GetPrerenderList(project);
}
tNKLIST*   Project_GetCdTracks(tPROJECT* project);
tCDDISCRECORD* Project_GetCdDiscRecord(tPROJECT* project);
int64_t    Project_GetCdPregapOffset(tPROJECT* project);
int64_t    Project_GetLength(tPROJECT* project);
tPROJECTSUMMARY* Project_GetSummary(tPROJECT* project);
// The path, or null while untitled (or for a null project).
const wchar_t* Project_GetPathName(tPROJECT* project);
// Gives the project a file path (it is no longer untitled); 0x80070057 for a missing or long path.
NKRESULT   Project_SetPathName(tPROJECT* project, const wchar_t* path);
void       Project_PublishPathName(tPROJECT* project);
wchar_t*   Project_GetPrerenderFolder(tPROJECT* project);
const wchar_t* Project_EnsureRecordFolder(tPROJECT* project);
NKRESULT   Project_SetRecordFolderChanged(tPROJECT* project);
int32_t    Project_IsRecordFolderChanged(tPROJECT* project);
void*      Project_GetTrimmerState(tPROJECT* project);
void*      Project_SetTrimmerState(tPROJECT* project, void* state);
NKRESULT   Project_SetFrameRate(tPROJECT* project, double rate);
double     Project_GetTempo(tPROJECT* project);
double     Project_GetDefaultTempo(tPROJECT* project);
int64_t    Project_GetRulerOffset(tPROJECT* project);
tTIMEFORMAT* Project_GetTimeFormat(tPROJECT* project);
int32_t    Project_GetResampleQuality(tPROJECT* project);
NKRESULT   Project_SetResampleQuality(tPROJECT* project, int32_t quality);
int32_t    Project_GetInsertTracksAtTop(tPROJECT* project);
// Whether bypassed effects keep running (on a copy of their input), so that enabling one again
// does not pause playback while it starts.
void       Project_SetBypassedFxRunning(tPROJECT* project, int keepRunning);
NKRESULT   Project_GetCameraSettings(tPROJECT* project, tCAMERASETTINGS* out);
NKRESULT   Project_SetCameraSettings(tPROJECT* project, const tCAMERASETTINGS* in);
void**     Project_GetCompositor(tPROJECT* project);
bool       Project_GetEditPreviewTarget(tPROJECT* project, int64_t* id, int32_t* edge, int64_t* id2, int32_t* flag);
NKRESULT   Project_SetEditPreviewTarget(tPROJECT* project, int64_t id, int32_t edge, int64_t id2, int32_t flag);
tLOWPASSSETTINGS* Project_GetLowPassSettings(tPROJECT* project);
int32_t    Project_GetVideoSwitch(tPROJECT* project);
double     Project_GetVideoSwitchValue(tPROJECT* project);
