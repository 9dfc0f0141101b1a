// Which effect-parameter envelopes (kinds 301-400) of a set show: all of them, none, or one alone,
// and stepping that choice through the envelopes in chain order (the order the header menus list
// them): none, each envelope in turn, all, none again.
//
// Threading: user-interface thread; the setters change envelope flags and expect the project lock
// held exclusively (sets of no project need none).
#pragma once

#include <stdint.h>

#include <vector>

#include "include/envelope.h"

// Filter values besides a kind.
enum : int32_t {
    FXFILTER_ALL  = -1,
    FXFILTER_NONE = -2,
};

// The set's effect-parameter envelopes by plug-in position (those of no plug-in last), then kind.
std::vector<tENVELOPE*> EnvelopeSet_FxEnvelopesInChainOrder(const tENVELOPESET* set);
// FXFILTER_ALL, FXFILTER_NONE or the kind shown alone.
int32_t EnvelopeSet_GetFxFilter(const tENVELOPESET* set);
// Stores the filter and shows exactly the envelopes it lets through. A kind the set lacks hides
// every effect envelope.
void    EnvelopeSet_SetFxFilter(tENVELOPESET* set, int32_t filter);
// One step forward (or back) through none, each envelope, all; 0 without effect envelopes (nothing
// changes), else 1.
int     EnvelopeSet_StepFxFilter(tENVELOPESET* set, bool forward);
