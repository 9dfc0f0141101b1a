// The render side of a track's use by the engine: the lookup that skips held tracks and the scoped
// guard that counts the passes working on a track and signals its idle event when none does.
#pragma once

#include "nklist.h"

struct tTRACK;

// The track at the index, or null when the index is not valid, the list or the track cannot be read,
// or the track is held.
tTRACK* Track_GetForRender(const tNKLIST* list, int32_t index);
// Lookups that faulted (the list or the track could not be read) since the program started; each
// played as silence. The engine reports the ones of a run when the run ends.
int32_t Track_GetRenderFaultCount();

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

// A render pass's use of a track that makes no system call: it counts the pass and leaves the idle
// event alone unless a hold is waiting for the count to reach 0 (TrackRender_WaitIdle). A track
// held between its lookup and the count is given up at once (Held() true): the pass skips it.
class CTrackRenderUse {
public:
    explicit CTrackRenderUse(tTRACK* track);
    ~CTrackRenderUse();
    CTrackRenderUse(const CTrackRenderUse&) = delete;
    CTrackRenderUse& operator=(const CTrackRenderUse&) = delete;
    bool Held() const { return m_pTrack == nullptr; }

private:
    tTRACK* m_pTrack;
};

// An offline render's wait for an edit that holds the track at the index to end (at most 10 s): a
// render cannot skip the track for a block as playback does. True when it waited.
bool TrackRender_WaitWhileHeld(const tNKLIST* list, int32_t index);

// The holder's wait until no pass of either kind uses the track; the idle event is set afterwards.
void TrackRender_WaitIdle(tTRACK* track);
