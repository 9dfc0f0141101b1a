// The renderers' constant envelopes: a one-point envelope standing in for a pan envelope an owner
// does not have, so that an envelope stage can run on the owner's static value. Each slot is one
// envelope, made on first use and kept; slots 0-3 serve the tracks, 4-7 the buses.
//
// Threading: the audio engine's mixing thread (one slot is used by one renderer at a time).
#pragma once

#include <stdint.h>

#include "include/envelope.h"

#define MIXCONST_SLOTS 8

// The slot's envelope of the kind holding the value; null when it cannot be made.
tENVELOPE* MixStage_ConstantEnvelope(int32_t slot, int32_t kind, float value);
// Frees every slot's envelope (when no renderer runs).
void MixStage_ReleaseConstantEnvelopes();
