// The installed plug-ins as the windows see them: the enumerated audio and video lists, lookups by
// class id and name, and the rules that turn a registered name into a displayed one. The lists are
// built, read and replaced on the user-interface thread only.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "nkmetric.h"
#include "nkplugin.h"

// Video plug-in kinds that the tree files.
enum : int32_t {
    VPKIND_EFFECT = 1, VPKIND_EFFECT2 = 2, VPKIND_TWOTOONE = 3, VPKIND_TRANSITION = 5,
    VPKIND_GENERATOR = 11, VPKIND_EFFECT3 = 12,
};

// Flag of a video entry whose name changed since the tree last took it.
#define VIDEOPLUGINF_RENAMED 0x1u

struct tVIDEOPLUGINENTRY {
    GUID     clsid;
    int32_t  nKind;
    wchar_t  szName[260];
    uint32_t dwFlags;       // VIDEOPLUGINF_*
};

// The store the catalog keeps its settings and the folder tree in (the plug-in preference store).
void       PlugInStore_Set(HNKMETRIC store);
HNKMETRIC  PlugInStore_Get();

int  EnumeratePlugInsAtStartup();
// Defers the start-up enumeration to the first read of a list (or EnumeratePlugInsAtStartup).
void PlugInLists_BuildOnFirstRead();
int  EnumeratePlugIns();
int  FreePlugInLists();
// The list heads; null before the first enumeration and after FreePlugInLists.
const tNKPLUGINLISTNODE* PlugInLists_GetAudio();
int32_t PlugInLists_GetVideoCount();
tVIDEOPLUGINENTRY* PlugInLists_GetVideo(int32_t index);
// Deletes a video entry (the superseded ones leave the list this way).
void    PlugInLists_DeleteVideo(int32_t index);

// video: the first entry with the class id; audio: the first plug-in node with it. Null when none.
void* PlugInTree_FindEnumeratedPlugIn(const GUID& clsid, int video);
int   PlugInTree_GetVideoPlugInName(wchar_t* buffer, const GUID& clsid, int capacity);
int   PlugInTree_SetVideoPlugInName(const wchar_t* name, const GUID& clsid);
int   PlugInTree_FindVideoPlugInByName(const wchar_t* name, GUID* clsid);
int32_t PlugInTree_GetVideoPlugInKind(const GUID& clsid);
int   PlugInTree_GetAudioPlugInName(wchar_t* buffer, const GUID& clsid, int capacity);
// Gives the enumerated audio entry another name (at most 63 characters); 0 when there is none.
int   PlugInLists_SetAudioName(const GUID& clsid, const wchar_t* name);

// 0 when the maker's brand was removed (rest points past it and its blanks), 1 otherwise.
int   PlugInName_StripBrand(const wchar_t* name, const wchar_t** rest);
void  PlugInName_GetDisplayName(const wchar_t* name, wchar_t* buffer, int capacity);
int   Str_CopyWithEllipsis(const wchar_t* text, wchar_t* buffer, int capacity);
int   PlugInName_SkipLegacyPrefix(const wchar_t** name);
int   VideoPlugIn_IsSuperseded(const GUID& clsid);
int   VideoPlugIn_IsLegacy(const GUID& clsid);
void  VideoPlugInList_Prepare();

// The engine graph's report of a plug-in's 5.1 support.
void  AudioPlugIn_NoteSurroundSupport(const GUID& clsid, const WAVEFORMATEX* in, const WAVEFORMATEX* out, int accepted);

// The maker's brand as it begins plug-in names.
inline constexpr wchar_t kPlugInBrand[] = L"Zarn";
