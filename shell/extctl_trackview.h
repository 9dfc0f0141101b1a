// The Track View group of the control surfaces' command table, run on the main timeline.
#pragma once

#include <stdint.h>

#include "result.h"

// The command of that id (nothing without a main timeline, or for an id it does not run).
NKRESULT Shell_ExtCtlTrackView(int32_t id);
