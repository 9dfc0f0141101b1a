// The FX Automation Chooser: the modal dialog in which the user picks the parameters of a chain's
// plug-ins that effect-parameter envelopes automate, one tab per plug-in with a check box per
// parameter. OK creates the envelopes of newly checked parameters, deletes those of cleared ones and
// numbers the kinds of all checked ones from 301 in plug-in and parameter order, as one undo step.
//
// User-interface thread; the runs take the project lock themselves.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"

struct tENVELOPESET;
struct tMIXERSTRIP;
struct tTRACK;

// The chooser on an audio track's chain, opened on the tab of plug-in initialTab (the first when
// out of range): 0 when confirmed and applied, 1 when cancelled, a failure code otherwise (the
// project is then unchanged).
NKRESULT FxParamChooser_RunForTrack(HWND owner, tTRACK* track, tENVELOPESET* set, int32_t initialTab);
// The same on a strip's effect graph (of the current project) and its bus row's envelopes.
NKRESULT FxParamChooser_RunForBus(HWND owner, tMIXERSTRIP* strip, tENVELOPESET* set, int32_t initialTab);
