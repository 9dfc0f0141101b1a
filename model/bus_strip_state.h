// A mixer strip as the project file keeps it: captured from the engine strip, written as a
// self-sized record, read back and applied to the engine again. A project read from a file keeps
// its strip records in a stream of the audio block until the first routing rebuild applies them.
//
// Threading: user-interface thread (and the save job, which captures); nothing here takes the
// project lock.
#pragma once

#include <objidl.h>

#include "include/project.h"
#include "model/bus_routing.h"
#include "result.h"

struct tMIXERSTRIP;

// Empties a state: every level 1.0, no streams.
void     BusStripState_Init(tBUSSTRIPSTATE* state);
// Releases what the state holds and empties it.
void     BusStripState_Clear(tBUSSTRIPSTATE* state);
// The whole snapshot of one strip of the project's strip list (light: names only); its output
// comes from the project's block.
NKRESULT BusStripState_Capture(tPROJECT* project, tMIXERSTRIP* strip, int light, tBUSSTRIPSTATE* state);
// Puts a snapshot on the engine's strip of its kind and index. notify: only what differs is set
// again and external control hears of changed levels and pan. NK_S_FALSE when there is no such
// strip.
NKRESULT BusStripState_Apply(tPROJECT* project, const tBUSSTRIPSTATE* state, int notify);
// The record: a 144-byte header, a byte count, the texts and (full form) the view records, the
// synth part and both chains. Reading accepts the older header forms, bounds every size by the
// byte count and leaves the stream at the record's end.
NKRESULT BusStripState_Write(const tBUSSTRIPSTATE* state, IStream* stream, int light);
NKRESULT BusStripState_Read(IStream* stream, tBUSSTRIPSTATE* state);
// After the strip's graph was replaced: the effect envelopes of its bus track row name the
// positions of their plug-ins in the new graph (found by class id); an envelope whose plug-in the
// graph no longer holds is removed.
void     BusStripState_RebindEnvelopes(tMIXERSTRIP* strip);
