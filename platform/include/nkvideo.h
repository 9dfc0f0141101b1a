/* Video helpers of the kernel library: bitmap headers for its pixel types, palette conversion, the
   default video keyframe type, and the video plug-in host that finds the installed video plug-ins. */
#pragma once
#include "nkbase.h"
#include "nklist.h"
#include "nkmetric.h"

#include <unknwn.h>

/* Pixel types. 27 is the display type (32-bit, fourth byte unused); 28 and 29 carry alpha in the
   fourth byte (straight and premultiplied); 32 is four 32-bit floats (blue, green, red, alpha). */
#define NKPIXEL_BGR24     24
#define NKPIXEL_BGRX32    27
#define NKPIXEL_BGRA32S   28
#define NKPIXEL_BGRA32P   29
#define NKPIXEL_FLOAT128  32

/* biCompression of a four-float header: the four characters "NKF4". */
#define NKPIXEL_FLOAT_FOURCC 0x34464B4Eu

/* A colour entry: blue, green, red, alpha (the layout of RGBQUAD). */
typedef struct tNKRGBA {
    uint8_t b, g, r, a;
} tNKRGBA;

/* Room for a header and 256 colours. */
typedef struct tNKBITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    tNKRGBA          bmiColors[256];
} tNKBITMAPINFO;

/* Fills a bottom-up header of a pixel type and size (height may be negative for top-down). With a
   palette (count 1 to 256) the header is an 8-bit indexed one of those colours, whatever the type,
   and info must have room for count colours; otherwise it is the type's own true-colour header.
   flags are 0. 0, or 0x80070057 for an unknown type, a size of 0 or larger than 32768, a count
   above 256, or a null info. */
NKAPI int32_t NKCALL NkVideo_InitBitmapInfo(BITMAPINFO* info, int32_t pixelType, int32_t width, int32_t height,
                                            const tNKRGBA* palette, int32_t count, uint32_t flags);
/* Converts count palette entries to colour entries (opaque); answers the number converted. */
NKAPI int32_t NKCALL NkVideo_PaletteRGBAFromEntry(tNKRGBA* dest, const PALETTEENTRY* entries, int32_t count);

/* Keyframe interpolation types: 0 Linear, 1 Hold, 2 Slow, 3 Fast, 4 Smooth, 5 Sharp. */
#define NKKEYFRAME_LINEAR 0
#define NKKEYFRAME_SHARP  5
/* The type new video keyframes of plug-ins receive. 0, or 0x80070057 (the type kept) outside 0..5. */
NKAPI int32_t NKCALL NkVideoKeyframe_SetDefaultKeyframeType(int32_t type);
NKAPI int32_t NKCALL NkVideoKeyframe_GetDefaultKeyframeType(void);

/* ---- The video plug-in host ---------------------------------------------------------------- */

/* Kinds of video plug-ins: 1, 2 and 12 effects, 3 two-to-one transforms, 5 transitions,
   11 media generators. */
#define NKVPKIND_EFFECT     1
#define NKVPKIND_TRANSITION 5
#define NKVPKIND_GENERATOR  11

/* Bit 0 of dwFlags: the entry's name changed since it was shown (the reader clears it). */
#define NKVPF_NAMECHANGED 0x1

/* One entry of a plug-in list. */
typedef struct tNKVIDEOPLUGININFO {
    CLSID    clsid;
    int32_t  nKind;
    wchar_t  szName[260];
    uint32_t dwFlags;
    wchar_t  szModule[260];   /* the file the plug-in came from */
} tNKVIDEOPLUGININFO;

/* A plug-in module is a DLL in the plug-in folder that exports this function under the name
   "NkVideoPlugIn_Describe": it fills info for plug-in index and answers 0, or answers nonzero when
   there are no more. Modules without it are not plug-in modules. */
typedef int32_t (NKCALL *PFNNKVIDEOPLUGINDESCRIBE)(int32_t index, tNKVIDEOPLUGININFO* info);
#define NKVIDEOPLUGIN_DESCRIBE_EXPORT "NkVideoPlugIn_Describe"

#define NKVIDEOPLUGIN_MAXMODULES 256
#define NKVIDEOPLUGIN_MAXPERMODULE 1024

#ifdef __cplusplus
/* {6B1D42E3-8C0F-4A55-9E1B-37C4D2A90F16} */
inline const IID IID_INkVideoPluginHost = {0x6B1D42E3, 0x8C0F, 0x4A55, {0x9E, 0x1B, 0x37, 0xC4, 0xD2, 0xA9, 0x0F, 0x16}};

/* The host: one per application, made by NkVideoPlugin_CreateInstance, reference counted. */
struct INkVideoPluginHost : public IUnknown {
    /* 3: the plug-in folder in force (empty in shared mode); characters written. */
    virtual HRESULT STDMETHODCALLTYPE GetFolder(wchar_t* buffer, int32_t capacity) = 0;
    /* 4: a new list of tNKVIDEOPLUGININFO entries, found now (see NkVideoPlugin_EnumeratePlugins). */
    virtual HRESULT STDMETHODCALLTYPE EnumeratePlugins(tNKLIST** list, int32_t zarnOnly) = 0;
    /* 5: the plug-in of a class in the folder, 0x8004E00A when there is none. */
    virtual HRESULT STDMETHODCALLTYPE FindPlugin(REFCLSID clsid, tNKVIDEOPLUGININFO* info) = 0;
};
#endif

/* Non-shared mode: the plug-ins are those of folder, their settings kept under store. A null or
   empty folder returns to shared mode (no folder). flags and reserved are 0. 0, or 0x80070057 for a
   folder of 260 characters or more. */
NKAPI int32_t NKCALL NkVideoPlugin_SetToNonSharedMode(const wchar_t* folder, HNKMETRIC store, uint32_t flags,
                                                      void* reserved);
/* The folder of non-shared mode (empty in shared mode); characters written. */
NKAPI int32_t NKCALL NkVideoPlugin_GetFolder(wchar_t* buffer, int32_t capacity);
/* A new host with one reference, or 0x80004003 / 0x8007000E. */
NKAPI int32_t NKCALL NkVideoPlugin_CreateInstance(void** host);
/* A new list (free it with NkList_Destroy) of the installed plug-ins, in file-name order of their
   modules: those of the folder in non-shared mode; in shared mode nothing is registered, so the
   list is empty. zarnOnly keeps only plug-ins whose names begin with "Zarn". */
NKAPI int32_t NKCALL NkVideoPlugin_EnumeratePlugins(tNKLIST** list, int32_t zarnOnly);
/* QueryInterface of a plug-in object: 0x80004003 for a null object or out. */
NKAPI int32_t NKCALL NkVideoPlugin_GetInterface(IUnknown* plugin, REFIID iid, void** out);
