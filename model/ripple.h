// The project's pending post-edit ripple: the state the model core creates and frees.
//
// Threading: no call locks; both run while the project is made or torn down.
#pragma once

#include "include/project.h"
#include "result.h"

// Clears the state and creates its three lists (all destroyed again on a failure).
NKRESULT Ripple_Init(tRIPPLESTATE* state);
// Destroys the lists and clears the state.
void Ripple_Free(tRIPPLESTATE* state);
