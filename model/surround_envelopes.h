// The surround pan envelopes of a track or bus: in a 5.1 project a pan envelope (left-right) of an
// owner that feeds the master comes with its front-back, smoothness and centre envelopes, and the
// left-right and front-back envelopes have their points at the same times, so that each pair of
// points is one position on the surround path.
//
// Threading: user-interface thread; the calls take the project lock exclusively themselves.
#pragma once

#include "include/envelope.h"
#include "result.h"

struct tPROJECT;

// Makes the missing envelopes of a set that has a pan envelope (the front-back one starting at
// seed) and aligns the points of the pair; 0 when the set has no pan envelope, else the last
// creation's result.
NKRESULT Automation_CompleteSurroundPanSet(tPROJECT* project, tENVELOPESET* set, float seed);
// Completes the set of every audio track routed to the master and of every bus row whose strip
// feeds the master in surround (the master itself excepted); the number of bus strips completed.
// Nothing while the master is stereo.
int32_t  Automation_EnsureSurroundPanEnvelopes(tPROJECT* project);
