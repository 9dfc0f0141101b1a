// The main timeline's view, for the windows that follow it.
#include "timeline/timeline.h"

tTRACKVIEW* g_MainTrackView;
