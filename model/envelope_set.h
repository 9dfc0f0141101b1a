// Envelope sets: creation, teardown and the time edits that events apply to them.
// (Envelopes themselves, and the edits of their points, come with the envelope code.)
#pragma once

#include "include/envelope.h"
#include "result.h"

// Kind 65, the owner, no envelopes, hot and focus envelope none.
NKRESULT EnvelopeSet_Init(tENVELOPESET* set, void* owner);
// Destroys every envelope and the list.
void EnvelopeSet_Destroy(tENVELOPESET* set);
// Number of envelopes in the set.
int32_t EnvelopeSet_GetCount(const tENVELOPESET* set);
// Copies the source's envelopes (none yet) or, without envelopes, its offset and span, with the owner.
NKRESULT EnvelopeSet_CopyFrom(tENVELOPESET* dest, const tENVELOPESET* source, void* owner, int64_t offset, int32_t kind);
// Moves every point left by the amount (the envelopes' points; none yet).
NKRESULT EnvelopeSet_ShiftLeft(tENVELOPESET* set, int64_t amount, int32_t kind);
// Cuts every envelope at the time (the envelopes' points; none yet).
NKRESULT EnvelopeSet_TruncateAt(tENVELOPESET* set, int64_t time);
