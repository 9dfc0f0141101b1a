/* Video effects of the kernel library: the filter cache (one video plug-in of an effect chain
   with its keyframes), keyframe search, insertion and evaluation, the cache lists that chains
   are, the stream form of a cache, the interfaces a video plug-in and its host talk through, and
   the compositor list. Only class ids of the video plug-in list (nkplugin.h) are ever created. */
#pragma once
#include "nkbase.h"
#include "nklist.h"
#include "nkvideo.h"

#include <objidl.h>
#include <unknwn.h>

/* Compositors: plug-ins that join a track onto what lies below it. */
#define NKVPKIND_COMPOSITOR 3

/* Keyframe flags. */
#define NKVKF_SELECTED    0x2u
#define NKVKF_OVERWRITTEN 0x4u
#define NKVKF_MOVED       0x8u
#define NKVKF_SHIFTED     0x10u   /* moved by an insert of time */

/* A curve type beyond the six of nkvideo.h: the keyframe follows the default keyframe type. */
#define NKKEYFRAME_DEFAULT 7

typedef struct tNKVIDEOKEYFRAME {
    int64_t  nTime;
    int64_t  nSavedTime;     /* where the keyframe stood when a shift began */
    int32_t  nCurve;         /* interpolation type of the segment that follows */
    uint32_t dwFlags;        /* NKVKF_* */
    uint32_t cbState;
    HGLOBAL  hState;         /* movable block with the plug-in's state, freed with the keyframe */
    double   dValue;
} tNKVIDEOKEYFRAME;

/* Cache flags. */
#define NKVFC_BYPASSED    0x1u
#define NKVFC_NOKEYFRAMES 0x20u   /* one keyframe at time 0, no keyframe lane */
#define NKVFC_PRE         0x40u   /* kept at the front of the chain */
#define NKVFC_POST        0x80u   /* kept at the end */

typedef struct tNKVIDEOFILTERCACHE {
    GUID      ident;            /* the plug-in's class id */
    IUnknown* pPlugin;          /* the plug-in object (INkVideoPlugIn) */
    IUnknown* pHostAware;       /* its INkVideoHostAware; null without a plug-in instance */
    IUnknown* pHostContext;     /* the context handed to it (one reference held here) */
    tNKLIST*  pKeyframes;       /* tNKVIDEOKEYFRAME items, sorted by time */
    int64_t   nCurrentKeyTime;  /* the time the plug-in is edited at */
    int32_t   nCookie;          /* unique within the chain */
    int32_t   nKind;            /* plug-in kind (NKVPKIND_*); 0 for a missing plug-in */
    uint32_t  dwFlags;          /* NKVFC_* */
    int32_t   nChangeCount;
    uint8_t*  pMissing;         /* a plug-in that could not be made: its record as it was read */
    uint32_t  cbMissing;
} tNKVIDEOFILTERCACHE;

/* One row of a class-id translation table handed to NkVideoFilterCache_Create. */
typedef struct tNKGUIDMAP {
    GUID from;
    GUID to;
} tNKGUIDMAP;

#ifdef __cplusplus
/* {B7E20C41-5D93-4F0A-8C6E-1A2F9D3B7C55} */
inline const IID IID_INkVideoPlugIn = {0xB7E20C41, 0x5D93, 0x4F0A, {0x8C, 0x6E, 0x1A, 0x2F, 0x9D, 0x3B, 0x7C, 0x55}};
/* {C4A1F7D2-0B6E-4E38-9A57-6D2E8F41B0A3} */
inline const IID IID_INkVideoHostAware = {0xC4A1F7D2, 0x0B6E, 0x4E38, {0x9A, 0x57, 0x6D, 0x2E, 0x8F, 0x41, 0xB0, 0xA3}};
/* The host-context interface a plug-in reports its changes through. */
inline const IID IID_INkVideoHostContext = {0x8D506FC4, 0x9541, 0x11D2, {0x96, 0x01, 0x00, 0xC0, 0x4F, 0x8E, 0xDC, 0x2D}};

/* A video plug-in. Its state (IPersistStream) holds its parameters; a state can be read and made
   without loading it, so keyframes are evaluated and interpolated without touching the plug-in. */
struct INkVideoPlugIn : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetKind(int32_t* kind) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetParamCount(DWORD* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetParamValue(DWORD index, float* value) = 0;
    /* A change from the plug-in's own controls: the plug-in then tells its host context. */
    virtual HRESULT STDMETHODCALLTYPE SetParamValue(DWORD index, float value) = 0;
    /* S_OK when a state block is one this plug-in can load. */
    virtual HRESULT STDMETHODCALLTYPE CheckState(const void* state, DWORD size) = 0;
    /* Parameter index of a state block. */
    virtual HRESULT STDMETHODCALLTYPE ReadStateParam(const void* state, DWORD size, DWORD index, float* value) = 0;
    /* Writes a state holding the given parameter values. */
    virtual HRESULT STDMETHODCALLTYPE WriteState(const float* values, DWORD count, IStream* out) = 0;
};

/* {5E0B7A31-2C64-4D1E-9F83-7B1A4C2D6E90} What a plug-in's parameters are called and where they
   lie, for a page of sliders; optional. */
inline const IID IID_INkVideoParamInfo = {0x5E0B7A31, 0x2C64, 0x4D1E, {0x9F, 0x83, 0x7B, 0x1A, 0x4C, 0x2D, 0x6E, 0x90}};
struct INkVideoParamInfo : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetParamInfo(DWORD index, wchar_t* name, DWORD capacity, float* minimum,
                                                   float* maximum, float* fallback) = 0;
};

/* {36A22460-0CC9-11D0-8574-00A0C9053912} A video plug-in's own presets, named and loaded by
   index; optional. Loading tells no host: the caller records the change. */
inline const IID IID_INkVideoPlugInPresets = {0x36A22460, 0x0CC9, 0x11D0, {0x85, 0x74, 0x00, 0xA0, 0xC9, 0x05, 0x39, 0x12}};
struct INkVideoPlugInPresets : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetPresetCount(DWORD* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPresetName(DWORD index, wchar_t* name, DWORD capacity) = 0;
    virtual HRESULT STDMETHODCALLTYPE LoadPreset(DWORD index) = 0;
};

/* {9C27E4B1-6D05-4A83-B2F9-51E8A0C3D746} A media generator plug-in draws a frame from its
   parameter values (as ReadStateParam gives them) into a 32-bit bottom-up frame; progress is the
   frame's place in the media, 0 to 1. */
inline const IID IID_INkVideoGenerate = {0x9C27E4B1, 0x6D05, 0x4A83, {0xB2, 0xF9, 0x51, 0xE8, 0xA0, 0xC3, 0xD7, 0x46}};
struct INkVideoGenerate : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GenerateFrame(const float* values, DWORD count, void* pixels, int32_t width,
                                                    int32_t height, double progress) = 0;
};

/* {5B1E0C77-3A42-4F6D-9E18-C2A47D0B6E31} A plug-in whose state holds a string beside its values
   (the text generator: its text, font and colours as "Name=value" lines, the text last); setting
   it tells the host as a parameter change does. */
inline const IID IID_INkVideoStringState = {0x5B1E0C77, 0x3A42, 0x4F6D, {0x9E, 0x18, 0xC2, 0xA4, 0x7D, 0x0B, 0x6E, 0x31}};
struct INkVideoStringState : public IUnknown {
    /* The length with its terminator in *length; the string when it fits. */
    virtual HRESULT STDMETHODCALLTYPE GetString(wchar_t* buffer, DWORD* length) = 0;
    /* S_FALSE when unchanged; E_INVALIDARG for a string it cannot read. */
    virtual HRESULT STDMETHODCALLTYPE SetString(const wchar_t* value) = 0;
};

/* {7C94A2E0-1D58-4B3F-A6C1-0E5F83B27D49} A plug-in's own settings page: a child window the host
   shows under its sliders; optional. The page edits the plug-in directly. */
inline const IID IID_INkVideoPlugInPage = {0x7C94A2E0, 0x1D58, 0x4B3F, {0xA6, 0xC1, 0x0E, 0x5F, 0x83, 0xB2, 0x7D, 0x49}};
struct INkVideoPlugInPage : public IUnknown {
    /* A visible child of the parent at (x, y), sized to its controls. */
    virtual HRESULT STDMETHODCALLTYPE CreatePage(HWND parent, int32_t x, int32_t y, HWND* page) = 0;
};

/* {E83323F2-7852-4C83-8C1E-F6397F63CC5E} The control of a generated media: the generator plug-in
   (a chain of one cache, which the media owns), its frame size and length, its stored settings. */
inline const IID IID_INkMediaGenerator = {0xE83323F2, 0x7852, 0x4C83, {0x8C, 0x1E, 0xF6, 0x39, 0x7F, 0x63, 0xCC, 0x5E}};
struct INkMediaGenerator : public IUnknown {
    /* The address of the generator's chain pointer (the chain stays the generator's). */
    virtual HRESULT STDMETHODCALLTYPE GetPlugInList(tNKLIST*** slot) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLength(int64_t* length) = 0;
    /* S_FALSE when unchanged; 0x80070057 for a length of 0 or less. */
    virtual HRESULT STDMETHODCALLTYPE SetLength(int64_t length) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFrameSize(int32_t* width, int32_t* height) = 0;
    /* Each side clamped to 8..2048; S_FALSE when unchanged. */
    virtual HRESULT STDMETHODCALLTYPE SetFrameSize(int32_t width, int32_t height) = 0;
    /* The generator plug-in's display name. */
    virtual HRESULT STDMETHODCALLTYPE GetName(wchar_t* name, DWORD capacity) = 0;
    /* What a frame shows, as a number that differs when the frame would look different. Takes the
       values the frame is drawn with: call it where the project may be read. */
    virtual HRESULT STDMETHODCALLTYPE GetFrameKey(int64_t frame, uint32_t* key) = 0;
    /* The settings changed: frames are drawn again. */
    virtual HRESULT STDMETHODCALLTYPE Refresh() = 0;
    virtual HRESULT STDMETHODCALLTYPE SaveSettings(IStream* stream) = 0;
    /* Reads at most limit bytes; damaged settings are refused and change nothing. */
    virtual HRESULT STDMETHODCALLTYPE LoadSettings(IStream* stream, DWORD limit) = 0;
    /* The run-wide numbers of the generated media and of its generator; either may be null. */
    virtual HRESULT STDMETHODCALLTYPE GetInstanceNumbers(int64_t* media, int64_t* stream) = 0;
    /* The generator that takes this one's place keeps its number (above 0). */
    virtual HRESULT STDMETHODCALLTYPE SetStreamInstance(int64_t number) = 0;
    /* Takes the list (one generator plug-in) in place of its own, which goes to *old when old is
       given (the caller's then) and is freed otherwise; a null list only lets go of its own into
       *old. 0x80070057 for a list that is not one generator plug-in: nothing changes. Call it
       where the project may be changed. */
    virtual HRESULT STDMETHODCALLTYPE ReplacePlugInList(tNKLIST* list, tNKLIST** old) = 0;
};

struct INkVideoHostAware : public IUnknown {
    /* Null lets go of the present context. */
    virtual HRESULT STDMETHODCALLTYPE SetHostContext(IUnknown* context) = 0;
};

struct INkVideoHostContext : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE OnParamsChanged() = 0;
};
#endif

/* ---- cache lists (effect chains) ---- */

/* A new list of cache pointers. */
NKAPI int32_t NKCALL NkVideoPlugin_CreateCacheList(tNKLIST** list);
/* Frees every cache of the list, then the list. A null list is ignored. */
NKAPI int32_t NKCALL NkVideoPlugin_DestroyCacheList(tNKLIST* list);
/* The cache at an index, or null. */
NKAPI tNKVIDEOFILTERCACHE* NKCALL NkVideoPlugin_GetCache(const tNKLIST* list, int32_t index);

/* ---- filter caches ---- */

/* A zero-filled cache of the kernel's heap, or null. */
NKAPI tNKVIDEOFILTERCACHE* NKCALL NkVideoFilterCache_New(void);
/* Uninitialises and frees a cache. */
NKAPI void NKCALL NkVideoFilterCache_Delete(tNKVIDEOFILTERCACHE* cache);
/* Creates the plug-in of a listed class id into a zeroed cache with its kind and flags; its
   keyframe list starts empty. 0x8004E084 for an id in no list. */
NKAPI int32_t NKCALL NkVideoFilterCache_Init(tNKVIDEOFILTERCACHE* cache, const GUID* clsid, int32_t kind,
                                             uint32_t flags);
/* Releases the plug-in and its host context, frees the keyframes with their states and a missing
   plug-in's record, and zeroes the cache. */
NKAPI void NKCALL NkVideoFilterCache_UnInit(tNKVIDEOFILTERCACHE* cache);
/* A number no other cache of this run holds. */
NKAPI int32_t NKCALL NkVideoFilterCache_CreateNewCookie(void);
/* The plug-in's present state in a new movable block (freed by the caller or handed to a
   keyframe). */
NKAPI int32_t NKCALL NkVideoFilterCache_SaveState(tNKVIDEOFILTERCACHE* cache, HGLOBAL* state, uint32_t* size);
/* Loads a state into the plug-in. */
NKAPI int32_t NKCALL NkVideoFilterCache_LoadState(tNKVIDEOFILTERCACHE* cache, HGLOBAL state, uint32_t size);
/* Writes a cache in its stream form; a missing plug-in's record is written back as it was read. */
NKAPI int32_t NKCALL NkVideoFilterCache_Persist(const tNKVIDEOFILTERCACHE* cache, IStream* stream);
/* Reads one cache in stream form into a new cache (*out), reading at most limit bytes. An id in
   no list (after the table's translation), a damaged record or state, or a size past the limit
   give a missing cache that keeps the bytes read, and 0x8004E084. A stream holding nothing
   gives 0x8004E008 and no cache. */
NKAPI int32_t NKCALL NkVideoFilterCache_Create(IStream* stream, uint32_t limit, const tNKGUIDMAP* map,
                                               int32_t mapRows, tNKVIDEOFILTERCACHE** out);
/* A deep copy: the plug-in made again from the class id, with the flags and every keyframe with
   its state; a missing plug-in keeps its record. The target is uninitialised first. */
NKAPI int32_t NKCALL NkVideoFilterCache_Copy(tNKVIDEOFILTERCACHE* target, const tNKVIDEOFILTERCACHE* source);

/* ---- keyframes ---- */

NKAPI int32_t NKCALL NkVideoKeyframe_GetCount(const tNKVIDEOFILTERCACHE* cache);
NKAPI tNKVIDEOKEYFRAME* NKCALL NkVideoKeyframe_Get(const tNKVIDEOFILTERCACHE* cache, int32_t index);
/* The index of a keyframe at exactly the time, or a negative number. */
NKAPI int32_t NKCALL NkVideoKeyframe_Find(const tNKVIDEOFILTERCACHE* cache, int64_t time);
/* The index of the last keyframe at or before the time, -1 when none is. */
NKAPI int32_t NKCALL NkVideoKeyframe_FindAtOrBefore(const tNKVIDEOFILTERCACHE* cache, int64_t time);
/* Inserts a keyframe after every keyframe not later than it; the state block is taken over (it
   may be null). The new index, or a negative result. */
NKAPI int32_t NKCALL NkVideoKeyframe_Insert(tNKVIDEOFILTERCACHE* cache, int64_t time, int32_t curve, uint32_t flags,
                                            HGLOBAL state, uint32_t size);
/* A keyframe whose state is interpolated from its neighbours (the plug-in's present state when
   there are none); curve and flags -1 take the default type and no flags. An existing keyframe at
   the time is answered by its index. */
NKAPI int32_t NKCALL NkVideoKeyframe_InsertSmart(tNKVIDEOFILTERCACHE* cache, int64_t time, int32_t curve,
                                                 int32_t flags);
/* Deletes a keyframe with its state; 1 when it existed. */
NKAPI int32_t NKCALL NkVideoKeyframe_Delete(tNKVIDEOFILTERCACHE* cache, int32_t index);
/* Frees a keyframe record's state and clears it. */
NKAPI void NKCALL NkVideoKeyframe_FreeState(tNKVIDEOKEYFRAME* keyframe);
/* Copies a keyframe with a fresh copy of its state block; 0x8007000E when it cannot be made. */
NKAPI int32_t NKCALL NkVideoKeyframe_CopyRecord(tNKVIDEOKEYFRAME* target, const tNKVIDEOKEYFRAME* source);
/* A parameter's value at a time: the keyframes around the time, interpolated by the earlier one's
   curve. 0x80070057 without a plug-in or keyframes. */
NKAPI int32_t NKCALL NkVideoKeyframe_GetParamAt(const tNKVIDEOFILTERCACHE* cache, uint32_t param, int64_t time,
                                                float* value);
/* Writes count keyframe records of a list of tNKVIDEOKEYFRAME from first: time, saved time,
   curve, flags, state size and the state's bytes. */
NKAPI int32_t NKCALL NkVideoKeyframe_Persist(IStream* stream, const tNKLIST* list, int32_t first, int32_t count);
/* Reads count records as NkVideoKeyframe_Persist writes them and appends them to a list of
   tNKVIDEOKEYFRAME, each with a state block of its own. A count or a state size past the bytes
   the stream has left, or a short read, gives 0x8004E008 and adds nothing. */
NKAPI int32_t NKCALL NkVideoKeyframe_Load(tNKLIST* list, IStream* stream, int32_t count);
/* Makes a time the cache's edited time and loads the plug-in with its keyframes' values at that
   time (interpolated between two keyframes), without telling its host. curve and flags are -1. */
NKAPI int32_t NKCALL NkVideoKeyframe_SetTransformParam(tNKVIDEOFILTERCACHE* cache, int64_t time, int32_t curve,
                                                       int32_t flags);
/* The shape of a curve over a fraction 0..1 of a segment. */
NKAPI double NKCALL NkVideoKeyframe_Shape(int32_t curve, double fraction);

/* ---- user presets ---- */

/* The user's presets of a plug-in class: named copies of the state its IPersistStream saves,
   kept for the class (GetClassID) in names of at most 259 characters, listed in name order. scope
   is 1 (the user's). A name past the last gives 0x8004E00A, an unknown name 0x80070002, a state
   the plug-in refuses its Load's result, and the plug-in keeps its state. */
NKAPI int32_t NKCALL NkDSFilter_GetPresetCount(IUnknown* persist, int32_t* count, int32_t scope);
/* length: in the buffer's capacity, out the name's length. */
NKAPI int32_t NKCALL NkDSFilter_GetPresetName(IUnknown* persist, int32_t index, wchar_t* name, int32_t* length,
                                              int32_t scope);
/* Every name in order, each handed to the callback (which returns 0 to stop): one pass over the
   store for a list of hundreds. */
typedef int (NKCALL *PFNNKPRESETNAME)(void* context, int32_t index, const wchar_t* name);
NKAPI int32_t NKCALL NkDSFilter_EnumPresetNames(IUnknown* persist, PFNNKPRESETNAME callback, void* context,
                                                int32_t scope);
NKAPI int32_t NKCALL NkDSFilter_LoadPreset(IUnknown* persist, const wchar_t* name, int32_t scope);
NKAPI int32_t NKCALL NkDSFilter_SavePreset(IUnknown* persist, const wchar_t* name, int32_t scope);
NKAPI int32_t NKCALL NkDSFilter_DeletePreset(IUnknown* persist, const wchar_t* name, int32_t scope);

/* ---- compositors ---- */

/* The compositor plug-ins of the video plug-in list, in a stable order. */
NKAPI int32_t NKCALL NkOverlay_GetCompositorCount(void);
NKAPI int32_t NKCALL NkOverlay_GetCompositorGUID(int32_t index, GUID* clsid);


#include "nkvideohost.h"
