// The kernel's built-in plug-ins, by list: what the plug-in lists hold and how each is made.
#pragma once

#include <windows.h>

#include "nkplugin.h"

struct tNKBUILTIN {
    tNKPLUGINNODE node;
    HRESULT (*pfnCreate)(void** unknown);
};

// The built-in plug-ins of a list and their number.
const tNKBUILTIN* NkBuiltIn_AudioTable(int32_t* count);
const tNKBUILTIN* NkBuiltIn_VideoTable(int32_t* count);
// The text media generator.
HRESULT NkTextGenerator_Create(void** unknown);

// The registered audio effect media objects, scanned afresh; and the track plug-in that wraps a
// created media object (the object is kept, one reference).
struct tNKDMOENTRY {
    GUID    clsid;
    wchar_t szName[64];
};
int      NkDmo_Scan(tNKDMOENTRY* entries, int capacity);
HRESULT  NkDmo_CreateTrackPlugIn(const GUID& clsid, void** unknown);

// The registered DirectShow audio effect filters, and the track plug-in that runs one in a graph.
int      NkDsFilter_Scan(tNKDMOENTRY* entries, int capacity);
HRESULT  NkDsFilter_CreateTrackPlugIn(const GUID& clsid, void** unknown);

// The plug-in folder changed: the video list is read again on its next use.
void NkPlugIn_ForgetVideoList();
