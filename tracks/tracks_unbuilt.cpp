// The track headers' services to the frame and the dispatcher, until the track headers are built.
#include "tracks/tracks.h"

#include "notbuilt.h"

void Automation_OnChangeFlags(uint32_t, uint32_t) {}
NKRESULT TrackList_SetMinimized(tTRACKVIEW*, int) { return Service_NotBuilt(); }
NKRESULT TrackList_ToggleMinimized(tTRACKVIEW*) { return Service_NotBuilt(); }
bool TrackList_AreAllTracksMinimized(tTRACKVIEW*) { return false; }
NKRESULT TrackList_MinimizeAllTracks(tTRACKVIEW*, int) { return Service_NotBuilt(); }
