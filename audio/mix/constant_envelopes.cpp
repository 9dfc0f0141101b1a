/*
 * Keeps a fixed table of envelopes created on demand, and writes the requested value into a slot's
 * single published point on each request.
 */
#include "audio/mix/constant_envelopes.h"

#include "model/envelope.h"
#include "nklist.h"

namespace {

tENVELOPE* g_constant[MIXCONST_SLOTS];

} // namespace

tENVELOPE* MixStage_ConstantEnvelope(int32_t slot, int32_t kind, float value)
{
    if (slot < 0 || slot >= MIXCONST_SLOTS)
        return nullptr;
    // The kind counts just when the slot is filled; later calls keep that envelope and change its
    // value in place, under its lock.
    if (!g_constant[slot]) {
        tNKENVELOPE_PT pt = {};
        pt.fValue = value;
        pt.nCurve = ENVCURVE_HOLD;
        if (NK_FAILED(Envelope_Create(&g_constant[slot], -4.0f, 4.0f, value, kind, 1, &pt)))
            return nullptr;
    }
    tENVELOPE* e = g_constant[slot];
    EnterCriticalSection(&e->cs);
    if (e->pPublished && e->pPublished->nCount > 0)
        static_cast<tNKENVELOPE_PT*>(e->pPublished->pItems)[0].fValue = value;
    LeaveCriticalSection(&e->cs);
    return e;
}

void MixStage_ReleaseConstantEnvelopes()
{
    for (tENVELOPE*& e : g_constant) {
        if (e)
            Envelope_Free(e);
        e = nullptr;
    }
}
