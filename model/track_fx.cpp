#include "model/track_fx.h"

#include "model/model_util.h"
#include "nklist.h"

NKRESULT TrackFx_EnsureList(tTRACK* track)
{
    if (!track || track->nType != TRACKTYPE_AUDIO)
        return NK_E_INVALIDARG;
    if (track->block.audio.pFxChain)
        return NK_S_OK;
    return Model_CreateList(&track->block.audio.pFxChain, 4, 4, 4, NKLIST_NOSHRINK);
}

void TrackFx_Clear(tTRACK* track)
{
    if (track && track->nType == TRACKTYPE_AUDIO && track->block.audio.pFxChain)
        NkList_DeleteList(track->block.audio.pFxChain, 0, -1, 0);
}

NKRESULT TrackFx_AddByClsid(tTRACK* track, const GUID&)
{
    return track ? NK_E_NOTIMPL : NK_E_INVALIDARG;
}

void TrackFx_DestroyList(tTRACK* track)
{
    if (track && track->nType == TRACKTYPE_AUDIO) {
        NkList_Destroy(track->block.audio.pFxChain);
        track->block.audio.pFxChain = nullptr;
    }
}
