// Stand-in for the project model until the model branch is merged; deleted on that merge.
#pragma once

#include <windows.h>
#include <stdint.h>

struct tTIMEFORMAT {
    int32_t  nFormat;
    int32_t  nSampleRate;
    double   dFrameRate;
    double   dTempo;
    int64_t  nOffset;
    uint32_t dwSignature;
    uint32_t dwExtra;
};
static_assert(sizeof(tTIMEFORMAT) == 40, "the time format record is 40 bytes");

struct tPROJECT {
    volatile LONG* pChangeWord;
    volatile LONG  nOwnChanges;
    wchar_t        szPath[260];
    int32_t        bUntitled;
    int32_t        bDirty;
    tTIMEFORMAT    timeFormat;
};

tPROJECT* Project_Create();
void Project_Destroy(tPROJECT* project, int flags);
int Project_IsDirty(tPROJECT* project);
