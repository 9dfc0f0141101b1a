/* Running video plug-ins: the frames and render information a plug-in is handed, the interface it
   draws through, how a plug-in module makes its plug-ins, and the host calls that run them safely
   and keep the record of those that failed. */
#pragma once
#include "nkbase.h"

#include <unknwn.h>

/* ---- running video plug-ins ---- */

/* One frame as a plug-in sees it: rows from pBits (the top row) nPitch bytes apart; pixel type 28
   or 29 (four bytes: blue, green, red, alpha) or 32 (four floats, premultiplied colour, alpha
   last). nTime is the frame's time in the effect (100-ns). */
typedef struct tNKVIDEOFRAMEIO {
    int32_t  nPixelType;
    int32_t  nWidth;
    int32_t  nHeight;
    int32_t  nPitch;
    uint8_t* pBits;
    int64_t  nTime;
} tNKVIDEOFRAMEIO;

/* The render information handed with every frame (64 bytes). */
typedef struct tNKVIDEORENDERINFO {
    int32_t nWidth;
    int32_t nHeight;
    double  dPixelAspect;
    double  dFrameRate;      /* doubled for a single field */
    int32_t nFieldOrder;
    int32_t nQuality;        /* 1 Draft ... 4 Best */
    int64_t nTimeOffset;     /* the time into the effect */
    uint8_t reserved[24];
} tNKVIDEORENDERINFO;

/* Result flags a plug-in may set. */
#define NKVPRESULT_TRANSPARENT 0x1u   /* its output has transparent pixels */

#ifdef __cplusplus
/* {4A7D2E90-3B61-4C85-A0F2-9E1C5B73D604} How a plug-in draws: an effect turns one frame into
   another (in is null when the plug-in works in place on out); a transition and a compositor make
   out from a first and a second frame (for a compositor: what lies below and the track). The host
   gives out at the size and type it wants back and refuses any other; values are the parameter
   values at the frame's time. */
inline const IID IID_INkVideoProcess = {0x4A7D2E90, 0x3B61, 0x4C85, {0xA0, 0xF2, 0x9E, 0x1C, 0x5B, 0x73, 0xD6, 0x04}};
struct INkVideoProcess : public IUnknown {
    /* 1 when the effect works in place. */
    virtual HRESULT STDMETHODCALLTYPE IsInPlace() = 0;
    virtual HRESULT STDMETHODCALLTYPE Filter(const tNKVIDEORENDERINFO* info, const float* values, DWORD count,
                                             tNKVIDEOFRAMEIO* out, const tNKVIDEOFRAMEIO* in, DWORD* result) = 0;
    virtual HRESULT STDMETHODCALLTYPE Transition(const tNKVIDEORENDERINFO* info, const float* values, DWORD count,
                                                 double progress, tNKVIDEOFRAMEIO* out, const tNKVIDEOFRAMEIO* first,
                                                 const tNKVIDEOFRAMEIO* second, DWORD* result) = 0;
};
#endif

/* A plug-in module's plug-ins are made through its export "NkVideoPlugIn_Create" (class id,
   interface id, out object): 0 and the object, or a failure. A module of the plug-in folder that
   exports it puts its plug-ins into the video plug-in list. */
typedef int32_t (NKCALL *PFNNKVIDEOPLUGINCREATE)(const CLSID* clsid, const IID* iid, void** out);
#define NKVIDEOPLUGIN_CREATE_EXPORT "NkVideoPlugIn_Create"

/* What went wrong with a plug-in run (tNKVIDEOFXFAULT::dwKind). */
#define NKVFXFAULT_EXCEPTION 0   /* dwCode: the exception (also a write past its frame) */
#define NKVFXFAULT_FAILED    1   /* dwCode: the failure it answered */
#define NKVFXFAULT_NONFINITE 2   /* a float frame came back with colours that are not numbers */
#define NKVFXFAULT_BADFRAME  3   /* it gave back a frame of another size, type or place */
#define NKVFXFAULT_NOPROCESS 4   /* it cannot draw (no process interface) */

/* 0x8004E0A1: the plug-in failed (see the fault record); the caller draws the frame without it. */
#define NKVFX_E_PLUGINFAILED ((int32_t)0x8004E0A1)

typedef struct tNKVIDEOFXFAULT {
    GUID     clsid;
    uint32_t dwKind;      /* NKVFXFAULT_* */
    uint32_t dwCode;
    int32_t  nHostKind;   /* where it sits (the chain kind), 0 when not known */
    int32_t  nPosition;   /* its place in its chain */
} tNKVIDEOFXFAULT;

/* Runs an effect over a frame: the frame is handed to the plug-in in memory of the host's own,
   with a no-access page after it, under the crash guard; only a frame that comes back whole (same
   size, type and place, finite floats) replaces the caller's. frame is read and, on success,
   written. The plug-in named by its object is not run again after a fault until the faults are
   forgotten (NkVideoFx_ForgetFaults); its first fault is queued for the user. 0, or
   NKVFX_E_PLUGINFAILED with *fault filled (fault may be null). */
NKAPI int32_t NKCALL NkVideoPlugin_ApplyFilterAutoCooked(IUnknown* host, IUnknown* plugin, IUnknown* instance,
                                                         const float* values, uint32_t count,
                                                         const tNKVIDEORENDERINFO* info, const tNKVIDEOFRAMEIO* frame,
                                                         int32_t quality, uint32_t* result, tNKVIDEOFXFAULT* fault);
/* Runs a transition or a compositor: out (written only on success) from first and second, all of
   one size and type, in guarded memory as above. */
NKAPI int32_t NKCALL NkVideoPlugin_ApplyTransitionCooked(IUnknown* host, IUnknown* plugin, IUnknown* instance,
                                                         const float* values, uint32_t count, double progress,
                                                         const tNKVIDEORENDERINFO* info, const tNKVIDEOFRAMEIO* out,
                                                         const tNKVIDEOFRAMEIO* first, const tNKVIDEOFRAMEIO* second,
                                                         int32_t quality, uint32_t* result, tNKVIDEOFXFAULT* fault);
/* 1 while a plug-in object is out of the run after a fault. */
NKAPI int32_t NKCALL NkVideoFx_IsFaulted(IUnknown* plugin);
/* A new run (playback or a render starts): faulted plug-ins are run again, and report again. */
NKAPI void NKCALL NkVideoFx_ForgetFaults(void);
/* The oldest fault report not yet taken: S_OK, or S_FALSE when there is none. Any thread. */
NKAPI HRESULT NKCALL NkVideoFx_TakeFault(tNKVIDEOFXFAULT* fault);
/* The compositor plug-in of a class id, made once and kept for the process (no reference added),
   or null when the class is in no list or is no compositor. */
NKAPI IUnknown* NKCALL NkOverlay_GetCompositor(const GUID* clsid);
/* The present values of a plug-in's parameters (at most capacity): their number. */
NKAPI int32_t NKCALL NkVideoPlugin_GetParamValues(IUnknown* plugin, float* values, int32_t capacity);
/* The faults recorded since the program started (the first of each plug-in in a run). */
NKAPI int32_t NKCALL NkVideoFx_GetFaultCount(void);
