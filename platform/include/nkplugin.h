/* The kernel's plug-in lists: the plug-ins this program may create, with their flags and display
   names. Only a class id in a list is ever created, so a class id read from a file cannot make the
   program create an arbitrary COM class. The built-in plug-ins live in the kernel library itself
   and are created in process without the system registry. */
#pragma once
#include "nkbase.h"

#ifdef __cplusplus
#include <unknwn.h>
#endif

/* Lists. */
#define NKPLUGINLIST_AUDIO 1

/* Node flags. */
#define NKPLUGINF_TRACKFX  0x4u   /* supports the track plug-in interface */
#define NKPLUGINF_BUILTIN  0x100u

typedef struct tNKPLUGINNODE {
    GUID     clsid;
    uint32_t dwFlags;     /* NKPLUGINF_* */
    wchar_t  szName[64];
} tNKPLUGINNODE;

/* 0 and the node when the class id is in the list; 1 when it is not. */
NKAPI int32_t NKCALL NkPlugIn_FindNode(int32_t list, const GUID* clsid, tNKPLUGINNODE* node);
/* The number of plug-ins of a list and the node of one of them. */
NKAPI int32_t NKCALL NkPlugIn_GetCount(int32_t list);
NKAPI int32_t NKCALL NkPlugIn_GetNode(int32_t list, int32_t index, tNKPLUGINNODE* node);
/* Creates a listed plug-in and asks it for the interface; 0x8004E084 for an id in no list. */
NKAPI int32_t NKCALL NkPlugIn_Create(const GUID* clsid, const GUID* iid, void** out);

/* The built-in gain plug-in: one parameter, the gain (0 to 4, default 1), applied to float samples. */
#ifdef __cplusplus
inline const GUID CLSID_NkGainPlugIn = {0x3F6C1A52, 0x8D04, 0x4E7B, {0x9A, 0x61, 0x27, 0xC5, 0x0E, 0x94, 0xB3, 0x18}};
/* The track plug-in interface. */
inline const GUID IID_INkTrackPlugIn = {0x8568D2A1, 0x2A86, 0x11D3, {0x9E, 0x94, 0x00, 0xC0, 0x4F, 0x68, 0xBE, 0x44}};

struct INkTrackPlugIn : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetParamCount(DWORD* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetParamValue(DWORD index, float* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetParamValue(DWORD index, float value) = 0;
    /* Processes interleaved float samples in place. */
    virtual HRESULT STDMETHODCALLTYPE Process(float* samples, DWORD frames, DWORD channels) = 0;
};
#endif
