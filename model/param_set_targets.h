// The tracks an all-selected parameter operation reaches (shared by the set and its writing code).
#pragma once

#include "include/project.h"
#include "include/track.h"
#include "model/param_set.h"
#include "nklist.h"

template <class F> inline void CTrackParamSet::ForTargets(int allSelected, F&& f)
{
    tTRACK* self = m_pTrack;
    tNKLIST* tracks = self && self->pProject ? self->pProject->pTracks : nullptr;
    if (allSelected && (self->dwFlags & TRKF_SELECTED) && tracks) {
        auto** items = static_cast<tTRACK**>(tracks->pItems);
        for (int32_t i = 0; i < tracks->nCount; ++i)
            if ((items[i]->dwFlags & TRKF_SELECTED) && items[i]->pParamSet)
                f(static_cast<CTrackParamSet*>(items[i]->pParamSet));
        return;
    }
    f(this);
}

