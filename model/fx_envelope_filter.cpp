/*
 * Keeps the choice of visible effect envelopes in nFxFilter and mirrors it in the ENVF_NOTSHOWN
 * flag of the set's plug-in envelopes. Stepping sorts those envelopes into chain order, finds the
 * current choice there and hands its neighbour to EnvelopeSet_SetFxFilter, which writes the filter
 * and the flags together.
 */
#include "model/fx_envelope_filter.h"

#include <algorithm>

#include "model/envelope_set.h"

std::vector<tENVELOPE*> EnvelopeSet_FxEnvelopesInChainOrder(const tENVELOPESET* set)
{
    std::vector<tENVELOPE*> out;
    for (int32_t k = 0; k < EnvelopeSet_GetCount(set); ++k) {
        tENVELOPE* e = EnvelopeSet_GetAt(set, k);
        if (e && EnvelopeKind_IsPlugIn(e->nKind))
            out.push_back(e);
    }
    std::stable_sort(out.begin(), out.end(), [](const tENVELOPE* a, const tENVELOPE* b) {
        const uint32_t ea = (uint32_t)a->nEffectId, eb = (uint32_t)b->nEffectId;   // -1 (none) last
        return ea != eb ? ea < eb : a->nKind < b->nKind;
    });
    return out;
}

int32_t EnvelopeSet_GetFxFilter(const tENVELOPESET* set)
{
    if (!set)
        return FXFILTER_ALL;
    const int32_t f = set->nFxFilter;
    // A stored value that is neither FXFILTER_NONE nor a plug-in kind, such as 0, reads as all.
    return f == FXFILTER_NONE || EnvelopeKind_IsPlugIn(f) ? f : FXFILTER_ALL;
}

void EnvelopeSet_SetFxFilter(tENVELOPESET* set, int32_t filter)
{
    if (!set)
        return;
    if (filter != FXFILTER_NONE && !EnvelopeKind_IsPlugIn(filter))
        filter = FXFILTER_ALL;
    set->nFxFilter = filter;
    for (int32_t k = 0; k < EnvelopeSet_GetCount(set); ++k) {
        tENVELOPE* e = EnvelopeSet_GetAt(set, k);
        if (!e || !EnvelopeKind_IsPlugIn(e->nKind))
            continue;
        const bool show = filter == FXFILTER_ALL || filter == e->nKind;
        // Just the one bit changes; the envelope's other flags are kept.
        e->dwFlags = show ? e->dwFlags & ~ENVF_NOTSHOWN : e->dwFlags | ENVF_NOTSHOWN;
    }
}

int EnvelopeSet_StepFxFilter(tENVELOPESET* set, bool forward)
{
    const std::vector<tENVELOPE*> order = EnvelopeSet_FxEnvelopesInChainOrder(set);
    if (order.empty())
        return 0;
    const int n = (int)order.size();
    const int32_t now = EnvelopeSet_GetFxFilter(set);
    // Positions: -1 none, 0..n-1 the envelopes, n all; forward wraps from all to none.
    int at;
    if (now == FXFILTER_NONE) {
        at = -1;
    } else if (now == FXFILTER_ALL) {
        at = n;
    } else {
        at = (int)(std::find_if(order.begin(), order.end(), [now](const tENVELOPE* e) { return e->nKind == now; })
                   - order.begin());
        // A kind that has gone: forward starts from none, backward from all.
        if (at == n)
            at = forward ? -1 : n;
    }
    // With three envelopes the positions run from -1 to 3: forward from 2 gives 3 (all), then 4,
    // which wraps to -1 (none); back from -1 gives -2, which wraps to 3.
    int next = forward ? at + 1 : at - 1;
    if (next > n)
        next = -1;
    else if (next < -1)
        next = n;
    EnvelopeSet_SetFxFilter(set, next < 0 ? FXFILTER_NONE : next == n ? FXFILTER_ALL : order[(size_t)next]->nKind);
    return 1;
}
