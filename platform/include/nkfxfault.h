/* Faults of the plug-ins in the mixer strips' effect graphs: a plug-in that faults while it
   processes a block, answers its process call with a failure, or gives back a sample that is not
   finite (NaN or infinity) is taken out of the run until it leaves the graph or the next run or
   render starts, and one report waits for the user-interface thread. The block it was given passes
   untouched after a fault or a failure; a block that came back not finite becomes silence, so that
   nothing after the plug-in (the mix, the other strips, the meters) is poisoned. */
#pragma once
#include "nkbase.h"

/* What a plug-in did (tNKFXFAULT::dwKind). */
#define NKFXFAULT_EXCEPTION 0   /* dwCode: the exception */
#define NKFXFAULT_FAILED    1   /* dwCode: the failure its process call answered */
#define NKFXFAULT_NONFINITE 2   /* dwCode: 0 */

typedef struct tNKFXFAULT {
    int32_t  nStripKind;    /* NKSTRIP_* */
    int32_t  nStripIndex;   /* the strip's index as the owner set it */
    int32_t  nPosition;     /* in the graph */
    GUID     clsid;         /* zero when the plug-in could not tell */
    uint32_t dwCode;        /* the exception or the failure */
    uint32_t dwKind;        /* NKFXFAULT_* */
} tNKFXFAULT;

/* What a plug-in's process call left, for a strip's graph and a track's chain alike: the guard's
   fault (NKFXFAULT_EXCEPTION, *code the exception), a failure for an answer (NKFXFAULT_FAILED,
   *code the result), or samples in its block that are not finite (NKFXFAULT_NONFINITE, *code 0);
   -1 when it went well. */
NKAPI int32_t NKCALL NkFx_CheckProcess(uint32_t fault, int32_t result, const float* samples, int32_t count,
                                       uint32_t* code);

/* The oldest report not yet taken: S_OK, or S_FALSE when there is none. Any thread. */
NKAPI HRESULT NKCALL Mixer_TakeFxFault(tNKFXFAULT* fault);
