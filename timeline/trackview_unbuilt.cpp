// The timeline view's services to the frame that belong to parts of it not built yet: the audio CD
// layout bar answers "nothing there".
#include "timeline/timeline.h"

tTRACKVIEW* g_MainTrackView;

bool CdLayout_CanInsertTrackIndex(tTRACKVIEW*) { return false; }
bool CdLayout_CanInsertTrackRegion(tTRACKVIEW*) { return false; }
