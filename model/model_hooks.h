// What the document floor (model, media, persist) tells the floors above it. The document never
// includes an engine's or a window's header: where an operation must reach up, it calls an entry of
// this table, which the shell fills at start-up. Every entry may be null (a headless run, a model
// test); the callers below then do what an absent subsystem would.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"

struct tPROJECT;
struct tTRACK;
struct tMEDIA;

struct tMODELHOOKS {
    // Windows: closes the video-effect and motion windows, which may hold an event of the old project.
    void (*pfnCloseEventWindows)();
    // Windows: empties the main track view's clipboard.
    void (*pfnClearClipboard)();
    // Windows: the trimmer lets go of (mode 0) the media of a project.
    void (*pfnTrimmerSuspendMedia)(tPROJECT* project, int mode);
    // Windows: nonzero while the trimmer shows this object.
    bool (*pfnTrimmerHoldsMedia)(const void* pointer);
    // Script host: a change of the kind at the position of its change mask.
    void (*pfnScriptFlagChange)(int position);
    // External control surfaces: a notice about an object.
    int32_t (*pfnExtCtlNotify)(int32_t code, uint32_t mask, uint32_t subCode, void* object, void* data);
    // Video engine: the cache stops and starts reading the model.
    void (*pfnVideoCachePause)();
    void (*pfnVideoCacheResume)();
    // Video engine: the number of video outputs of an output list.
    int32_t (*pfnVideoOutputCount)(int32_t list);
    // Video engine: the project's prerender lists, and a track's prerenders made stale.
    int32_t (*pfnPrerenderCreateLists)(tPROJECT* project);
    void (*pfnPrerenderFreeLists)(tPROJECT* project);
    int32_t (*pfnPrerenderInvalidateTrack)(tPROJECT* project, tTRACK* track, int32_t flag);
    // Video engine: frees a compositing tree and clears the pointer.
    void (*pfnCompositeTreeFree)(void** tree, void* callback);
    // Video engine: builds the project's compositing tree again from its video tracks.
    void (*pfnCompositeTreeRebuild)(tPROJECT* project);
    // Audio engine: an audio track's engine state (its two conversion-chain holders and the engine's
    // block), made with the track's audio state and freed with it.
    int32_t (*pfnTrackAudioCreate)(tTRACK* track);
    void (*pfnTrackAudioFree)(tTRACK* track);
    // Transport: whether it records, and the length it plays within (the filler adds the main
    // timeline's extent).
    bool (*pfnTransportIsRecording)();
    void (*pfnTransportSetLength)(int64_t length);
    // Application: a plug-in faulted in a call the model made (reported once; the model went on
    // without it).
    void (*pfnReportPlugInFault)(const wchar_t* context, const GUID* clsid, uint32_t code);
    // Pan/crop window: drops the keys it keeps of a pan/crop record that is about to change.
    void (*pfnPanCropDropCachedKeys)(void* record);
    // Timeline: repaints the whole main track view (later, not at once).
    void (*pfnTrackViewInvalidateAll)();
    // Surround Panner: stops showing an audio track that leaves its project.
    void (*pfnSurroundPannerDropTrack)(tTRACK* track);
    // Audio engine: holds (1) or lets go of (0) an audio track's rendering around an edit.
    void (*pfnTrackHoldRendering)(tTRACK* track, int hold);
    // Transport: whether any transport plays (or records).
    bool (*pfnTransportIsPlaying)();
    // Audio engine: builds a held track's effect graph anew with the engine's play context (its
    // plug-ins started as the chain now stands); the build's result, 0 when the engine runs nothing.
    int32_t (*pfnTrackRebuildFxGraph)(tPROJECT* project, tTRACK* track);
    // Audio engine: the plug-ins running in a track's live graph (0 without one).
    int32_t (*pfnTrackCountFxGraph)(const tTRACK* track);
    // Track headers: asks before a track's motion switches into (to3D 1) or out of 3D and would
    // lose keyframes; false when the user said no.
    bool (*pfnConfirmMotionDimension)(tTRACK* track, int to3D);
    // Media Pool: shows a media's Properties sheet over the frame (an image sequence that replaced
    // another media, whose frame rate the user checks).
    void (*pfnShowMediaProperties)(tMEDIA* media);
};

// Installs the table (copied); null clears it.
void Model_SetHooks(const tMODELHOOKS* hooks);
const tMODELHOOKS* Model_GetHooks();

// ---- Callers: each stands exactly where the operation tells the subsystem ----

void ModelHook_CloseEventWindows();
void ModelHook_ClearClipboard();
void ModelHook_TrimmerSuspendMedia(tPROJECT* project, int mode);
bool ModelHook_TrimmerHoldsMedia(const void* pointer);
void ModelHook_ScriptFlagChange(int position);
int32_t ModelHook_ExtCtlNotify(int32_t code, uint32_t mask, uint32_t subCode, void* object, void* data);
void ModelHook_VideoCachePause();
void ModelHook_VideoCacheResume();
// Without a video engine there is one output.
int32_t ModelHook_VideoOutputCount(int32_t list);
int32_t ModelHook_PrerenderCreateLists(tPROJECT* project);
void ModelHook_PrerenderFreeLists(tPROJECT* project);
int32_t ModelHook_PrerenderInvalidateTrack(tPROJECT* project, tTRACK* track, int32_t flag);
// Without a video engine no tree was made: the pointer is only cleared.
void ModelHook_CompositeTreeFree(void** tree, void* callback);
// Without a video engine there is no tree to build.
void ModelHook_CompositeTreeRebuild(tPROJECT* project);
// Without an audio engine a track has no engine state: 0, and nothing to free.
int32_t ModelHook_TrackAudioCreate(tTRACK* track);
void ModelHook_TrackAudioFree(tTRACK* track);
// Without a transport nothing records and no length is handed over.
bool ModelHook_TransportIsRecording();
void ModelHook_TransportSetLength(int64_t length);
// Without an application nothing is shown.
void ModelHook_ReportPlugInFault(const wchar_t* context, const GUID* clsid, uint32_t code);
// Without a pan/crop window no keys are kept; without a timeline nothing is repainted.
void ModelHook_PanCropDropCachedKeys(void* record);
void ModelHook_TrackViewInvalidateAll();
void ModelHook_SurroundPannerDropTrack(tTRACK* track);
// Without an audio engine nothing renders a track: there is nothing to hold.
bool ModelHook_HoldsTracks();
void ModelHook_TrackHoldRendering(tTRACK* track, int hold);
// Without a transport nothing plays; without an audio engine no track has a live graph.
bool ModelHook_TransportIsPlaying();
int32_t ModelHook_TrackRebuildFxGraph(tPROJECT* project, tTRACK* track);
int32_t ModelHook_TrackCountFxGraph(const tTRACK* track);
// Without a window nobody can be asked: the switch goes ahead.
bool ModelHook_ConfirmMotionDimension(tTRACK* track, int to3D);
// Without a window nothing is shown.
void ModelHook_ShowMediaProperties(tMEDIA* media);
