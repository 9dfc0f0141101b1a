/* Faults of the plug-ins in the mixer strips' effect graphs: a plug-in that faults while it
   processes a block is taken out of the run (its blocks pass untouched) until it leaves the graph
   or the next run or render starts, and one report waits for the user-interface thread. */
#pragma once
#include "nkbase.h"

typedef struct tNKFXFAULT {
    int32_t  nStripKind;    /* NKSTRIP_* */
    int32_t  nStripIndex;   /* the strip's index as the owner set it */
    int32_t  nPosition;     /* in the graph */
    GUID     clsid;         /* zero when the plug-in could not tell */
    uint32_t dwCode;        /* the exception */
} tNKFXFAULT;

/* The oldest report not yet taken: S_OK, or S_FALSE when there is none. Any thread. */
NKAPI HRESULT NKCALL Mixer_TakeFxFault(tNKFXFAULT* fault);
