// The render side of a track's use by the engine: the lookup that skips held tracks and the scoped
// guard that counts the passes working on a track and signals its idle event when none does.
#pragma once

#include "nklist.h"

struct tTRACK;

// The track at the index, or null when the index is not valid, the list or the track cannot be read,
// or the track is held.
tTRACK* Track_GetForRender(const tNKLIST* list, int32_t index);

class CTrackRenderGuard {
public:
    explicit CTrackRenderGuard(tTRACK* track);
    virtual ~CTrackRenderGuard();
    CTrackRenderGuard(const CTrackRenderGuard&) = delete;
    CTrackRenderGuard& operator=(const CTrackRenderGuard&) = delete;

    tTRACK* m_pTrack;
};

void TrackRenderGuard_Enter(CTrackRenderGuard* guard, tTRACK* track);
void TrackRenderGuard_Leave(CTrackRenderGuard* guard);
