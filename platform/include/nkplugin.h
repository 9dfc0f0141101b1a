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
#define NKPLUGINLIST_VIDEO 2

/* Node flags. */
#define NKPLUGINF_TRACKFX     0x4u    /* supports the track plug-in interface */
#define NKPLUGINF_NOTREE      0x10u   /* not filed into the plug-in folder tree */
#define NKPLUGINF_AUTOMATABLE 0x40u   /* offers the parameter-info and parameter interfaces */
#define NKPLUGINF_SURROUND    0x80u   /* handles 5.1 audio */
#define NKPLUGINF_BUILTIN     0x100u
#define NKPLUGINF_DMO         0x200u  /* a media object registered with the system */
#define NKPLUGINF_DSFILTER    0x400u  /* a DirectShow transform filter, run in a filter graph of its own */

/* DirectShow audio effect filters are listed from this category: one key per filter under
   HKCR\CLSID\{category}\Instance, with the values "CLSID" and "FriendlyName". They take and give
   stereo 32-bit float. */
#define NKDSFILTER_CATEGORY_TEXT L"{B3D4A1E6-5C27-4F19-8E6A-2D0C9F47A1B5}"

/* Entry kinds of the enumerated audio list. */
#define NKPLUGINKIND_PLUGIN 4

typedef struct tNKPLUGINNODE {
    GUID     clsid;
    uint32_t dwFlags;     /* NKPLUGINF_* */
    wchar_t  szName[64];
    int32_t  nKind;       /* video plug-ins: NKVPKIND_* */
} tNKPLUGINNODE;

/* The enumerated audio list: one node per plug-in, linked. */
typedef struct tNKPLUGINLISTNODE {
    struct tNKPLUGINLISTNODE* pNext;
    int32_t  nKind;       /* NKPLUGINKIND_* */
    uint32_t dwFlags;     /* NKPLUGINF_* */
    GUID     clsid;
    wchar_t  szName[64];
} tNKPLUGINLISTNODE;

/* Scans the installed plug-ins again (the built-in ones and every audio effect media object the
   system has registered) and returns them as a new list the caller frees with NkPlugIn_FreeList;
   count gets the number of nodes. The other calls below read the same scan. */
NKAPI tNKPLUGINLISTNODE* NKCALL NkPlugIn_CreateList(int32_t* count, uint32_t flags, int32_t reserved);
NKAPI void NKCALL NkPlugIn_FreeList(tNKPLUGINLISTNODE* list);
/* Gives an audio plug-in another display name (at most 63 characters) for this process; 0, or 1 when
   the class id is in no list, 0x80070057 for an empty name. */
NKAPI int32_t NKCALL NkPlugIn_Rename(const GUID* clsid, const wchar_t* name);
/* Replaces an audio plug-in's flags NKPLUGINF_SURROUND and NKPLUGINF_AUTOMATABLE with those given. */
NKAPI int32_t NKCALL NkPlugIn_UpdateFlags(const GUID* clsid, uint32_t flags);

/* 0 and the node when the class id is in the list; 1 when it is not. */
NKAPI int32_t NKCALL NkPlugIn_FindNode(int32_t list, const GUID* clsid, tNKPLUGINNODE* node);
/* The number of plug-ins of a list and the node of one of them. */
NKAPI int32_t NKCALL NkPlugIn_GetCount(int32_t list);
NKAPI int32_t NKCALL NkPlugIn_GetNode(int32_t list, int32_t index, tNKPLUGINNODE* node);
/* Creates a plug-in of a list and asks it for the interface; 0x8004E084 for an id not in it,
   0x8004E017 when the plug-in's code faulted (or threw, or raised) while it was made. */
NKAPI int32_t NKCALL NkPlugIn_Create(const GUID* clsid, const GUID* iid, void** out);
NKAPI int32_t NKCALL NkPlugIn_CreateFromList(int32_t list, const GUID* clsid, const GUID* iid, void** out);

/* Class ids an older release stored for a plug-in and the ids the plug-ins have now: each rewrites
   the id in place and answers 0 when it has a mapping for it, else -1 with the id left alone. */
NKAPI int32_t NKCALL NkGraph_MapFxGUID_TovinVideoToOriginal(GUID* clsid);
NKAPI int32_t NKCALL NkGraph_MapFxGUID_OriginalToTovinVideo(GUID* clsid);

/* The built-in audio plug-ins: a gain (0 to 4, default 1); a 3-band equaliser (low shelf 200 Hz, peak
   1 kHz, high shelf 5 kHz, each -24 to 24 dB, default 0); a delay (1 to 2000 ms, feedback 0 to 0.9,
   mix 0 to 1) whose whole output comes 256 frames late, as it reports. */
#ifdef __cplusplus
inline const GUID CLSID_NkGainPlugIn = {0x3F6C1A52, 0x8D04, 0x4E7B, {0x9A, 0x61, 0x27, 0xC5, 0x0E, 0x94, 0xB3, 0x18}};
inline const GUID CLSID_NkEqPlugIn = {0x6B2E4F81, 0x3C57, 0x4A9D, {0x8E, 0x12, 0x5F, 0xA0, 0x37, 0xC4, 0x9B, 0x66}};
inline const GUID CLSID_NkDelayPlugIn = {0xC41A7D93, 0x6E28, 0x4B05, {0xA3, 0x7F, 0x19, 0xD2, 0x84, 0x5B, 0x0E, 0xC1}};
/* The built-in video plug-ins: a brightness filter (parameters: brightness -1..1, default 0, and
   mix 0..1, default 1), a dissolve transition (parameter: the curve's bias, 0..1, default 0.5) and
   an alpha-blend compositor (parameter: opacity 0..1, default 1), and a solid colour media
   generator (red, green, blue and alpha, each 0..1; opaque black at first). */
inline const GUID CLSID_NkBrightnessFx = {0x5E0A7B13, 0x2C4D, 0x4F61, {0x8B, 0x92, 0x3D, 0x1E, 0x6A, 0x70, 0xC4, 0x25}};
inline const GUID CLSID_NkDissolve = {0x9A3C51E8, 0x7F20, 0x4B1D, {0xA4, 0x06, 0x5C, 0x8E, 0x21, 0xD9, 0x3F, 0x70}};
inline const GUID CLSID_NkBlendCompositor = {0x2D8F6C07, 0x4A13, 0x49E2, {0x91, 0x5B, 0x7E, 0x03, 0xCA, 0x48, 0x6D, 0x1F}};
inline const GUID CLSID_NkSolidColorGenerator = {0x0B3C2A9E, 0x5D6F, 0x4E21, {0x9A, 0x7C, 0x3F, 0x1E, 0x8D, 0x2B, 0x6C, 0x45}};
inline const GUID CLSID_NkTextGenerator = {0x0FE8789D, 0x0C47, 0x442A, {0xAF, 0xB0, 0x0D, 0xAF, 0x97, 0x66, 0x93, 0x17}};
/* The track plug-in interface. */
inline const GUID IID_INkTrackPlugIn = {0x8568D2A1, 0x2A86, 0x11D3, {0x9E, 0x94, 0x00, 0xC0, 0x4F, 0x68, 0xBE, 0x44}};

struct INkTrackPlugIn : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetParamCount(DWORD* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetParamValue(DWORD index, float* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetParamValue(DWORD index, float value) = 0;
    /* Processes interleaved float samples in place. */
    virtual HRESULT STDMETHODCALLTYPE Process(float* samples, DWORD frames, DWORD channels) = 0;
};

/* A plug-in whose output comes late tells by how many frames, so that the chain can be aligned. */
inline const GUID IID_INkPlugInLatency = {0x2F9B6C14, 0x7A3D, 0x4E58, {0x91, 0x0C, 0x6D, 0x42, 0xE8, 0x15, 0xA7, 0x3B}};

struct INkPlugInLatency : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetLatency(DWORD* frames) = 0;
};

/* A plug-in that keeps a signal of its own (delay lines, filter states) is told when a run starts and
   ends: Start forgets what it held and sets the run's sample rate; mode 2 is a track's run. Tail
   gives the frames its output goes on after its input falls silent (0: it stops at once), so that
   a track can tell when its effects have nothing more to give. */
inline const GUID IID_INkPlugInRun = {0x7C3E91A5, 0x4B26, 0x4D83, {0xB1, 0x5E, 0x0A, 0x94, 0x6F, 0x21, 0xD8, 0x57}};

/* A plug-in's presets: its own (index 0 first, which cannot be saved over or deleted: 0x80070005)
   and the user's, saved under names of at most 255 characters for every plug-in of that class.
   Selecting a damaged preset fails with 0x80070057 and changes nothing. GetCurrentPreset answers
   S_FALSE when the values match no preset. */
inline const GUID IID_INkPlugInPresets = {0x4D1F8A62, 0x9B3C, 0x4E07, {0x8C, 0x25, 0x61, 0xF4, 0x0B, 0xD9, 0x37, 0xA8}};

struct INkPlugInPresets : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetPresetCount(DWORD* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPresetName(DWORD index, wchar_t* name, DWORD chars) = 0;
    virtual HRESULT STDMETHODCALLTYPE SelectPreset(DWORD index) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentPreset(DWORD* index) = 0;
    virtual HRESULT STDMETHODCALLTYPE SavePreset(const wchar_t* name) = 0;
    virtual HRESULT STDMETHODCALLTYPE DeletePreset(const wchar_t* name) = 0;
};

struct INkPlugInRun : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Start(DWORD mode, DWORD rate) = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTail(DWORD* frames) = 0;
};
/* A track's effect graph: the chain's DirectShow filters connected in one filter graph, in chain
   order, between the graph's own source and sink. A filter may give back fewer frames than it was
   given (it holds them: the graph's latency) and more later; what a call cannot place waits in the
   graph until pulled. The process calls return the frames given back, or -1 when a filter refused
   the block (the block is then left as it came and the graph gives nothing more until reset). */
struct tWAVEFORMATEX;

/* Builder options. */
#define NKGRAPHOPT_MAXFILTERS   1u   /* the most filters a graph takes */
#define NKGRAPHOPT_DROPBYPASSED 2u   /* bypassed filters are left out of the graph instead of kept loaded */

/* Called before a block goes through the graph: its position (frames), its length and the reset. */
typedef void(NKCALL* PFNNKGRAPHAUTOMATION)(void* context, int64_t position, int32_t count, int32_t reset);

inline const GUID IID_INkTrackGraphBuilder = {0x2E6B7D14, 0x8A3F, 0x4C51, {0x9D, 0x02, 0x7B, 0x1E, 0x44, 0xC8, 0x90, 0x3A}};
inline const GUID IID_INkTrackGraph = {0x2E6B7D15, 0x8A3F, 0x4C51, {0x9D, 0x02, 0x7B, 0x1E, 0x44, 0xC8, 0x90, 0x3A}};

struct INkTrackGraphBuilder : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetOption(DWORD option, DWORD value) = 0;
    /* A filter (IBaseFilter) at the end; S_FALSE when the graph is full. */
    virtual HRESULT STDMETHODCALLTYPE AddFilter(IUnknown* filter) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFilterCount(DWORD* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFilterBypass(DWORD index, BOOL bypassed) = 0;
};

struct INkTrackGraph : public IUnknown {
    /* format: stereo float at the run's rate; blockTime: the longest block (100 ns) one call hands
       a filter at once. */
    virtual HRESULT STDMETHODCALLTYPE Prepare(const tWAVEFORMATEX* format, int64_t blockTime, DWORD, DWORD) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetAutomationCallback(PFNNKGRAPHAUTOMATION callback, void* context) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBuilder(INkTrackGraphBuilder** builder) = 0;
    virtual HRESULT STDMETHODCALLTYPE Start() = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    /* Every filter leaves the graph (they may join another one). */
    virtual HRESULT STDMETHODCALLTYPE ReleaseSource() = 0;
    virtual int32_t STDMETHODCALLTYPE ProcessInPlace(float* frames, int64_t position, int32_t count, BOOL reset) = 0;
    virtual int32_t STDMETHODCALLTYPE Process(const float* source, float* destination, int32_t count, BOOL reset) = 0;
    virtual int32_t STDMETHODCALLTYPE Pull(float* destination, int32_t count) = 0;
    /* Frames given to the graph and not given back yet. */
    virtual int32_t STDMETHODCALLTYPE GetLatency() = 0;
    /* Filters running in the graph, and the failure of the last refused block. */
    virtual int32_t STDMETHODCALLTYPE GetRunningCount() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLastFailure() = 0;
};

NKAPI HRESULT NKCALL NkAudio_CreateTrackGraph(INkTrackGraph** graph);
#endif
