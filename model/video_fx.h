// Video effect chains of the model: the ordered filter caches (nkvideofx.h) that events, video
// tracks, their compositors, the project's video output and an event's fades carry, each plug-in
// with its keyframes. The chain kind names where a chain lives; every cache gets a host context
// of its chain's kind, through which the plug-in's own changes become keyframes.
//
// Threading: user-interface thread, except VideoFxHost_OnParamsChanged, which a plug-in may call
// from any thread and which waits for the exclusive project lock like every other writer.
#pragma once

#include <string>
#include <vector>

#include <windows.h>
#include <stdint.h>

#include <functional>

#include "include/event.h"
#include "include/media.h"
#include "include/project.h"
#include "include/track.h"
#include "nkvideofx.h"
#include "result.h"

// Chain kinds, which are also the host-context kinds.
enum : int32_t {
    VFXCHAIN_EVENT            = 1,
    VFXCHAIN_TRACK            = 2,
    VFXCHAIN_TRACK2           = 3,    // the track's second list
    VFXCHAIN_OUTPUT           = 4,
    VFXCHAIN_GENERATOR        = 5,
    VFXCHAIN_MEDIA            = 6,
    VFXCHAIN_FADEIN           = 7,
    VFXCHAIN_FADEOUT          = 8,
    VFXCHAIN_COMPOSITOR       = 9,
    VFXCHAIN_PARENTCOMPOSITOR = 11,
};

#define VIDEOFX_DROP_MAX    32    // a drop fills a chain up to this
#define VIDEOFX_APPEND_MAX  31    // single appends stop below this
#define VIDEOFX_APPEND_POSITION (-100)   // drops that append every item in order
#define VIDEOFX_NO_LIMIT    0x7FFFFFFFFFFFFFFFLL

// Keyframe range operations.
enum : int32_t {
    VFXRANGE_DELETE      = 0,
    VFXRANGE_DELETECLOSE = 1,
    VFXRANGE_INSERT      = 2,
    VFXRANGE_INSERTMARK  = 3,
};

// Item flags of a dropped plug-in.
enum : uint32_t {
    VFXITEM_ENABLED  = 0x1,
    VFXITEM_DISABLED = 0x4,
};

// One dragged plug-in of the plug-in browsers.
struct tVIDEOFXITEM {
    uint32_t dwFlags;
    GUID     clsid;
    int32_t  nPreset;   // < 0: none
};

// What the windows do for the chains; every entry may be null (no such window).
struct tVIDEOFXHOOKS {
    // Video FX window: whether it is open, its own undo step for its target, and its notices.
    bool (*pfnWndIsOpen)();
    NKRESULT (*pfnWndBeginUndo)(int32_t editKind);
    void (*pfnWndEndUndo)(int abandon);
    void (*pfnWndPostMessage)(UINT message, WPARAM wParam, LPARAM lParam);
    // Opens the window on a chain (kind and owner) from a screen rectangle, or lets go of its target.
    void (*pfnWndOpen)(int32_t kind, void* owner, const RECT* from);
    void (*pfnWndDetachTarget)();
    // The open window turned to one plug-in of a chain, unless it shows that one already.
    void (*pfnWndShowTarget)(int32_t kind, void* owner, int32_t index);
    // The open window's strip cursor to a timeline time, when Sync Cursor is on.
    void (*pfnWndFollowCursor)(int64_t time);
    // The chain menu of an FX button at a screen point; nonzero when it opened the window with the
    // chooser.
    int (*pfnRunChainMenu)(int32_t kind, void* owner, HWND ownerWindow, POINT screen);
    // The timeline redraws its keyframe rows.
    void (*pfnRedrawTimeline)();
};
void VideoFx_SetHooks(const tVIDEOFXHOOKS* hooks);
const tVIDEOFXHOOKS& VideoFx_GetHooks();

// The slot of a chain of a kind and owner (an event, a track, or for the output the project or
// its video output record; null takes the current project), or null.
tNKLIST** VideoFx_ChainSlot(int32_t kind, void* owner);
tPROJECT* VideoFx_ProjectOf(int32_t kind, void* owner);
int32_t VideoFx_GetCount(const tNKLIST* chain);

// A new cache of a listed plug-in inserted into the chain (made when absent); position < 0
// appends. Null when the plug-in cannot be made. A transition is remembered as recently used.
tNKVIDEOFILTERCACHE* VideoFx_InsertPlugIn(tNKLIST** chain, const GUID& clsid, int32_t position, int32_t preset);
// Hands the cache a new host context of the kind for the owner (nothing without a host-aware
// interface); a cache without keyframes first gets one at time 0.
void VideoFx_SetHostContext(tNKVIDEOFILTERCACHE* cache, void* owner, int32_t kind);
// The change notice of a plug-in: its state becomes the keyframe at the cache's edited time.
NKRESULT VideoFxHost_OnParamsChanged(IUnknown* context);

// The cache of the chain with the cookie and its index, or null.
tNKVIDEOFILTERCACHE* VideoFxChain_FindByCookie(const tNKLIST* chain, int32_t cookie, int32_t* index);
// Every pre cache to the front, every post cache to the end, keeping their order; the new index
// of the cache that was at index.
int32_t VideoFxChain_MovePreToFront(tNKLIST* chain, int32_t index);
int32_t VideoFxChain_MovePostToEnd(tNKLIST* chain, int32_t index);
// The last keyframe in list order whose time is at or after the time, or null.
tNKVIDEOKEYFRAME* VideoFx_FindKeyframeAtOrAfter(const tNKVIDEOFILTERCACHE* cache, int64_t time);

// Single appends: 0 (nothing) when the chain holds 31 or more, else one undo step.
NKRESULT VideoFx_AppendToTrack(tTRACK* track, const GUID& clsid);
NKRESULT VideoFx_AppendToOutputChain(tPROJECT* project, const GUID& clsid);
// The plug-in at the index of a chain (kind and owner as VideoFx_ChainSlot takes them) goes, in one
// undo step.
NKRESULT VideoFx_RemoveFromChain(tPROJECT* project, int32_t kind, void* owner, int32_t index);
// The plug-in at index replaced by a new one of the class, in one undo step; nothing changes on failure.
[[nodiscard]] NKRESULT VideoFx_ReplaceInChain(tPROJECT* project, int32_t kind, void* owner, int32_t index,
                                              const GUID& clsid);
// Drops of plug-ins; item i goes to position + i. The number added, or a failure.
int32_t VideoFx_AddToEvent(tEVENT* event, const tVIDEOFXITEM* items, int32_t count, int64_t time, int quick,
                           int32_t position, int openWindow);
int32_t VideoFx_AddToTrack(tTRACK* track, const tVIDEOFXITEM* items, int32_t count, int64_t time, int quick,
                           int32_t target, int32_t position);
int32_t VideoFx_AddToOutputChain(tPROJECT* project, const tVIDEOFXITEM* items, int32_t count, int32_t position);
// A drop on a media of the current project: its effects, one undo step, transitions skipped; with
// lock the exclusive lock is held around the inserts.
int32_t VideoFx_AddToMedia(tMEDIA* media, const tVIDEOFXITEM* items, int32_t count, int lock, int32_t position);
// Loads the plug-in's preset of that index (its own first, then the user's) into the cache's
// plug-in; a cache with a host context records the new state as its keyframe at its edit time.
// NK_S_FALSE for a negative preset; 0x8004E00A past the last one; else the load's result.
[[nodiscard]] NKRESULT VideoFx_ApplyPreset(void* subject, tNKVIDEOFILTERCACHE* cache, int32_t preset);

// Presets of a video plug-in: its own first, the user's after them.
#define VIDEOFXPRESET_E_OWN static_cast<NKRESULT>(0x80070005)   // the name is one of the plug-in's own
int32_t  VideoFxPreset_GetOwnCount(IUnknown* plugin);
int32_t  VideoFxPreset_FindOwn(IUnknown* plugin, const wchar_t* name);
int32_t  VideoFxPreset_GetCount(IUnknown* plugin, IUnknown* persist);
// Every preset's name in order (the plug-in's own, then the user's), in one pass.
void     VideoFxPreset_GetNames(IUnknown* plugin, IUnknown* persist, std::vector<std::wstring>* names);
// Past the last preset: 0x8004E00A.
NKRESULT VideoFxPreset_GetName(IUnknown* plugin, IUnknown* persist, int32_t index, wchar_t* buffer, int32_t* length);
NKRESULT VideoFxPreset_Load(IUnknown* plugin, IUnknown* persist, const wchar_t* name);
// VIDEOFXPRESET_E_OWN for the name of one of the plug-in's own presets.
NKRESULT VideoFxPreset_Save(IUnknown* plugin, IUnknown* persist, const wchar_t* name);
NKRESULT VideoFxPreset_Delete(IUnknown* plugin, IUnknown* persist, const wchar_t* name);
// Every effect of the output chain goes, in one undo step; NK_S_FALSE when it held none.
[[nodiscard]] NKRESULT VideoFx_RemoveOutputChain(tPROJECT* project);
// Calls fn with every selected video event of the project except the target, under the exclusive
// lock taken once around them all when lock is set; the sum of what fn returns above 0.
int32_t VideoFx_ForEachSelectedEvent(tPROJECT* project, tEVENT* target, int lock,
                                     const std::function<int32_t(tEVENT*)>& fn);
// Every selected video event of the project except the target gets the same event drop.
int32_t VideoFx_AddToSelection(tPROJECT* project, const tVIDEOFXITEM* items, int32_t count, tEVENT* target,
                               int lock);

// ExtCtl notice of a changed cache (the locked form holds the exclusive lock around it).
void VideoFx_NotifyChange(void* subject, tNKVIDEOFILTERCACHE* cache);
void VideoFx_NotifyChangeLocked(tPROJECT* project, void* subject, tNKVIDEOFILTERCACHE* cache);

// One keyframe of a cache as the lanes read and change it; each field optional. 1 when it exists.
int VideoFxKey_Read(const tNKVIDEOFILTERCACHE* cache, int32_t key, int32_t* curve, int64_t* time, int* selected,
                    int* overwritten, int64_t* savedTime);
int VideoFxKey_Write(tNKVIDEOFILTERCACHE* cache, int32_t key, const int32_t* curve, const int64_t* time,
                     const int* selected, const int* overwritten, const int64_t* savedTime, const int* moved);
// Exchange sort of a cache's keyframes by time; a tracked index follows its keyframe. 1 when
// anything moved.
int VideoFxKeys_Sort(tNKVIDEOFILTERCACHE* cache, int32_t* tracked);
// The display name of a plug-in: its listed name without the maker's brand prefix.
int PlugInName_GetDisplayName(wchar_t* buffer, const wchar_t* name, int32_t capacity);
int PlugInTree_GetVideoPlugInName(wchar_t* buffer, const tNKVIDEOFILTERCACHE* cache, int32_t capacity);

// Keyframe time operations.
int32_t VideoFxKey_SetTime(tNKVIDEOFILTERCACHE* cache, int64_t limit, int32_t index, int64_t time, int64_t spacing,
                           int notify);
NKRESULT VideoFx_ScaleKeyframeTimes(tNKLIST* chain, double factor);
NKRESULT VideoFx_CropKeyframes(tNKLIST* chain, int64_t offset, int64_t start, int64_t end);
NKRESULT VideoFx_EditKeyframeRange(tNKLIST* chain, int64_t start, int64_t length, int32_t operation, int skipMoved);

// Ordering and copying.
int32_t VideoFx_TogglePrePost(tNKLIST* chain, int32_t index, int32_t which);
// Copies every cache of the source into the target chain at position + i (append when < 0);
// pre: 1 sets and 0 clears the pre flag of the copies, -1 keeps it.
NKRESULT VideoFx_CopyFilters(tNKLIST** target, const tNKLIST* source, int32_t position, int32_t pre);
NKRESULT VideoFx_CopyFilterCache(tNKVIDEOFILTERCACHE* target, const tNKVIDEOFILTERCACHE* source);

// A video event's effect chain and fade transitions copied onto another video event, each copy
// with a host context for its new owner.
NKRESULT VideoFx_CopyEventChains(tEVENT* dest, const tEVENT* source);
// An event's effect keyframes after a trim or split: shifted by offset and kept within [0, end].
void VideoFx_CropEventKeyframes(tEVENT* event, int64_t offset, int64_t end);

// Reads FX package data (a word, n, then per effect a class id, hasState and a cache record,
// then the reference length) into a chain with host contexts of the kind; with scale, keyframe
// times follow owner length / reference length. 0x8004E008 for a short read.
NKRESULT VideoFx_LoadFxPackageData(IStream* stream, tNKLIST** chain, void* owner, int32_t kind, int64_t ownerLength,
                                   int scale, int replace);

// The class-id translation of old chains.
const tNKGUIDMAP* VideoFx_GuidMap(int32_t* rows);
