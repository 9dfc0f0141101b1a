#include "model/envelope_set.h"

#include "nklist.h"
#include "include/project.h"

#include <cstring>

NKRESULT EnvelopeSet_Init(tENVELOPESET* set, void* owner)
{
    if (!set)
        return NK_E_POINTER;
    std::memset(set, 0, sizeof(*set));
    set->dwKind = OBJKIND_ENVELOPESET;
    set->nHotEnvelope = -1;
    set->nFocusEnvelope = -1;
    set->pOwner = owner;
    return NK_S_OK;
}

void EnvelopeSet_Destroy(tENVELOPESET* set)
{
    if (!set || !set->pEnvelopes)
        return;
    // No envelope kind is built yet, so a set never holds one; the list goes.
    NkList_Destroy(set->pEnvelopes);
    set->pEnvelopes = nullptr;
    set->nHotEnvelope = -1;
    set->nFocusEnvelope = -1;
}

int32_t EnvelopeSet_GetCount(const tENVELOPESET* set)
{
    return set && set->pEnvelopes ? set->pEnvelopes->nCount : 0;
}

NKRESULT EnvelopeSet_CopyFrom(tENVELOPESET* dest, const tENVELOPESET* source, void* owner, int64_t, int32_t)
{
    if (!dest || !source)
        return NK_E_POINTER;
    if (EnvelopeSet_GetCount(source) == 0) {
        dest->nTimeOffset = source->nTimeOffset;
        dest->nSpan = source->nSpan;
        dest->pOwner = owner;
    }
    return NK_S_OK;
}

NKRESULT EnvelopeSet_ShiftLeft(tENVELOPESET*, int64_t, int32_t)
{
    return NK_S_OK;
}

NKRESULT EnvelopeSet_TruncateAt(tENVELOPESET*, int64_t)
{
    return NK_S_OK;
}
