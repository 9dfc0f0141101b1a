// Pressing a track header's button from a command: the Surround Panner's (3). The effect chain (1)
// and track motion (4) buttons are not built yet and answer so.
#include "tracks/tracks.h"

#include "include/track.h"
#include "notbuilt.h"
#include "tracks/surround_pan.h"

enum : int { TRACKBUTTON_SURROUNDPANNER = 3 };

NKRESULT TrackList_PressTrackButton(tTRACKVIEW* view, tTRACK* track, int button, int)
{
    if (button == TRACKBUTTON_SURROUNDPANNER)
        return TrackList_OpenSurroundPanner(view, track);
    return Service_NotBuilt();
}
