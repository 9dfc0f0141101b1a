/*
 * Holds one table of function pointers and forwards the document's calls through it. Each
 * forwarding function tests its own entry at the moment of the call, so a partly filled table
 * works and an absent subsystem costs one null test. Where a result is expected, a missing entry
 * yields a fixed fallback: mostly 0 or false, but 1 for the video output count and true for the
 * motion confirmation. No lock guards the table, so Model_SetHooks has to finish before other
 * threads start calling.
 */
#include "model/model_hooks.h"

namespace {

// Written once at start-up, before any worker thread runs; read from any thread afterwards.
tMODELHOOKS g_Hooks;

} // namespace

void Model_SetHooks(const tMODELHOOKS* hooks)
{
    // The whole table is replaced, not merged: an entry left null in the new table is null here
    // even if the previous table had filled it. The value-initialised table used for null input
    // has every pointer null, which puts all callers back on their fallbacks.
    g_Hooks = hooks ? *hooks : tMODELHOOKS{};
}

const tMODELHOOKS* Model_GetHooks()
{
    // Never null, even before anything is installed. It points at the live table, so a later
    // Model_SetHooks changes what an earlier result shows.
    return &g_Hooks;
}

void ModelHook_CloseEventWindows()
{
    if (g_Hooks.pfnCloseEventWindows)
        g_Hooks.pfnCloseEventWindows();
}

void ModelHook_ClearClipboard()
{
    if (g_Hooks.pfnClearClipboard)
        g_Hooks.pfnClearClipboard();
}

void ModelHook_TrimmerSuspendMedia(tPROJECT* project, int mode)
{
    if (g_Hooks.pfnTrimmerSuspendMedia)
        g_Hooks.pfnTrimmerSuspendMedia(project, mode);
}

bool ModelHook_TrimmerHoldsMedia(const void* pointer)
{
    return g_Hooks.pfnTrimmerHoldsMedia && g_Hooks.pfnTrimmerHoldsMedia(pointer);
}

void ModelHook_ScriptFlagChange(int position)
{
    if (g_Hooks.pfnScriptFlagChange)
        g_Hooks.pfnScriptFlagChange(position);
}

int32_t ModelHook_ExtCtlNotify(int32_t code, uint32_t mask, uint32_t subCode, void* object, void* data)
{
    // A 0 can come from the hook itself or from its absence; the caller cannot tell which.
    return g_Hooks.pfnExtCtlNotify ? g_Hooks.pfnExtCtlNotify(code, mask, subCode, object, data) : 0;
}

void ModelHook_VideoCachePause()
{
    if (g_Hooks.pfnVideoCachePause)
        g_Hooks.pfnVideoCachePause();
}

void ModelHook_VideoCacheResume()
{
    if (g_Hooks.pfnVideoCacheResume)
        g_Hooks.pfnVideoCacheResume();
}

int32_t ModelHook_VideoOutputCount(int32_t list)
{
    // The fallback ignores the list number: lists 0 and 3 both give 1.
    return g_Hooks.pfnVideoOutputCount ? g_Hooks.pfnVideoOutputCount(list) : 1;
}

int32_t ModelHook_PrerenderCreateLists(tPROJECT* project)
{
    return g_Hooks.pfnPrerenderCreateLists ? g_Hooks.pfnPrerenderCreateLists(project) : 0;
}

void ModelHook_PrerenderFreeLists(tPROJECT* project)
{
    if (g_Hooks.pfnPrerenderFreeLists)
        g_Hooks.pfnPrerenderFreeLists(project);
}

int32_t ModelHook_PrerenderInvalidateTrack(tPROJECT* project, tTRACK* track, int32_t flag)
{
    return g_Hooks.pfnPrerenderInvalidateTrack ? g_Hooks.pfnPrerenderInvalidateTrack(project, track, flag) : 0;
}

void ModelHook_CompositeTreeFree(void** tree, void* callback)
{
    // The null test on tree belongs to the fallback alone; an installed hook receives tree and
    // callback exactly as given.
    if (g_Hooks.pfnCompositeTreeFree)
        g_Hooks.pfnCompositeTreeFree(tree, callback);
    else if (tree)
        *tree = nullptr;
}

void ModelHook_CompositeTreeRebuild(tPROJECT* project)
{
    if (g_Hooks.pfnCompositeTreeRebuild)
        g_Hooks.pfnCompositeTreeRebuild(project);
}

int32_t ModelHook_TrackAudioCreate(tTRACK* track)
{
    return g_Hooks.pfnTrackAudioCreate ? g_Hooks.pfnTrackAudioCreate(track) : 0;
}

void ModelHook_TrackAudioFree(tTRACK* track)
{
    if (g_Hooks.pfnTrackAudioFree)
        g_Hooks.pfnTrackAudioFree(track);
}

bool ModelHook_TransportIsRecording()
{
    return g_Hooks.pfnTransportIsRecording && g_Hooks.pfnTransportIsRecording();
}

void ModelHook_TransportSetLength(int64_t length)
{
    if (g_Hooks.pfnTransportSetLength)
        g_Hooks.pfnTransportSetLength(length);
}

void ModelHook_ReportPlugInFault(const wchar_t* context, const GUID* clsid, uint32_t code)
{
    if (g_Hooks.pfnReportPlugInFault)
        g_Hooks.pfnReportPlugInFault(context, clsid, code);
}

void ModelHook_PanCropDropCachedKeys(void* record)
{
    if (g_Hooks.pfnPanCropDropCachedKeys)
        g_Hooks.pfnPanCropDropCachedKeys(record);
}

void ModelHook_TrackViewInvalidateAll()
{
    if (g_Hooks.pfnTrackViewInvalidateAll)
        g_Hooks.pfnTrackViewInvalidateAll();
}

void ModelHook_SurroundPannerDropTrack(tTRACK* track)
{
    if (g_Hooks.pfnSurroundPannerDropTrack)
        g_Hooks.pfnSurroundPannerDropTrack(track);
}

bool ModelHook_HoldsTracks()
{
    // Only looks at the entry and calls nothing. ModelHook_TrackHoldRendering returns no result,
    // so this is how a caller learns whether a hold would reach anyone.
    return g_Hooks.pfnTrackHoldRendering != nullptr;
}

void ModelHook_TrackHoldRendering(tTRACK* track, int hold)
{
    if (g_Hooks.pfnTrackHoldRendering)
        g_Hooks.pfnTrackHoldRendering(track, hold);
}

bool ModelHook_TransportIsPlaying()
{
    return g_Hooks.pfnTransportIsPlaying && g_Hooks.pfnTransportIsPlaying();
}

int32_t ModelHook_TrackRebuildFxGraph(tPROJECT* project, tTRACK* track)
{
    return g_Hooks.pfnTrackRebuildFxGraph ? g_Hooks.pfnTrackRebuildFxGraph(project, track) : 0;
}

int32_t ModelHook_TrackCountFxGraph(const tTRACK* track)
{
    return g_Hooks.pfnTrackCountFxGraph ? g_Hooks.pfnTrackCountFxGraph(track) : 0;
}

bool ModelHook_ConfirmMotionDimension(tTRACK* track, int to3D)
{
    // The test is negated, unlike the other bool callers: a null entry gives true without a call,
    // while an installed hook that returns false makes the result false.
    return !g_Hooks.pfnConfirmMotionDimension || g_Hooks.pfnConfirmMotionDimension(track, to3D);
}

void ModelHook_ShowMediaProperties(tMEDIA* media)
{
    if (g_Hooks.pfnShowMediaProperties)
        g_Hooks.pfnShowMediaProperties(media);
}
