/*
 * Reports that no main timeline view exists: callers get null.
 */
#include "timeline/track_view.h"

tTRACKVIEW* TrackView_GetMain()
{
    return nullptr;
}
