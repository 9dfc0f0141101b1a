// FX packages in the model's video chains: a package (a saved chain with a name, kept by the
// kernel's package store) is loaded and its effects, with their keyframes, are added to an event,
// a track, a media, the output or the selected events, each drop one undo step.
//
// User-interface thread.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "include/event.h"
#include "include/media.h"
#include "include/project.h"
#include "include/track.h"
#include "nkfxpackage.h"
#include "nklist.h"
#include "result.h"

// A dragged package: its id and its name.
struct tVIDEOFXPACKAGEITEM {
    GUID    id;
    wchar_t szName[260];
};

// The package's bytes in a new movable block (null on failure, with the store's result).
NKRESULT FxPackage_LoadDataToHGlobal(HGLOBAL* memory, const tFXPACKAGEINFO* info);
// Stores size bytes of the block as the package of the description (".nkv" data).
NKRESULT FxPackage_SaveData(HGLOBAL memory, uint32_t size, tFXPACKAGEINFO* info);
// The package kind of a stored package (NKFXPKG_*), or 0 when there is none of that id.
int32_t  FxPackage_GetKind(const GUID& id);

// Loads the package and reads its effects into the chain (with replace, in place of what it
// held), each with a host context of the kind for the owner; with scale, keyframe times follow
// owner length / the package's reference length. The caller holds the exclusive project lock
// where the chain is the project's.
NKRESULT VideoFx_InsertFxPackage(const tFXPACKAGEINFO* info, tNKLIST** chain, void* owner, int32_t kind,
                                 int64_t ownerLength, int scale, int replace);

// Drops of packages: each package of the list is appended to the chain, the whole drop one undo
// step "Add Plug-In", and the Video FX window opens on the chain. The number of packages added,
// or the first failure when none was.
int32_t VideoFx_AddPackagesToEvent(tEVENT* event, const tVIDEOFXPACKAGEITEM* items, int32_t count, int openWindow);
int32_t VideoFx_AddPackagesToTrack(tTRACK* track, const tVIDEOFXPACKAGEITEM* items, int32_t count, int32_t target);
int32_t VideoFx_AddPackagesToMedia(tMEDIA* media, const tVIDEOFXPACKAGEITEM* items, int32_t count);
int32_t VideoFx_AddPackagesToOutputChain(tPROJECT* project, const tVIDEOFXPACKAGEITEM* items, int32_t count);
// A transition package on the event's fade-in or fade-out (side 1 or 2): its transition replaces
// the one there, its keyframes laid over the fade, with the extent edits, in one undo step.
struct tFADEEDITS;
NKRESULT VideoFx_DropTransitionPackageOnFade(tEVENT* event, int32_t side, const tVIDEOFXPACKAGEITEM* item,
                                             const tFADEEDITS* edits, int openWindow);
// Every selected video event of the project except the target gets the packages.
int32_t VideoFx_AddPackagesToSelection(tPROJECT* project, const tVIDEOFXPACKAGEITEM* items, int32_t count,
                                       tEVENT* target, int lock);
