// The older motion record (kind 66) under a video event or track. An event's record becomes its
// pan/crop keys on reading; the record itself is kept for as long as the pan/crop cannot be
// stored, so that a save never drops the motion. A damaged record is refused and its owner
// keeps its defaults; the open then warns that motion was not kept.
#include "persist/persist_internal.h"

#include "include/event.h"
#include "include/project.h"
#include "include/track.h"
#include "model/event_motion.h"
#include "model/pancrop.h"
#include "model/track_motion.h"
#include "persist/chunk_ids.h"

namespace {

NKRESULT MotionWrite(void* object, void*, IStream* stream, int)
{
    return object ? EventMotion_Save(static_cast<const tEVENTMOTION*>(object), stream, nullptr) : NK_E_INVALIDARG;
}

NKRESULT MotionRead(IStream* stream, int, tPROJIOARGS* args)
{
    void* owner = args->pOwner;
    tEVENTMOTION read = {};
    NKRESULT hr = EventMotion_Load(stream, nullptr, &read, owner);
    if (NK_FAILED(hr)) {
        if (args->pProject)
            args->pProject->dwUnkept |= PRJUNKEPT_MOTION;
        return NK_S_OK;
    }
    if (!(read.dwFlags & EMF_PRESENT)) {
        EventMotion_Clear(&read, 0);
        return NK_S_OK;
    }
    tEVENTMOTION* record = EventMotion_Of(owner, 1);
    if (!record) {
        EventMotion_Clear(&read, 0);
        return NK_E_OUTOFMEMORY;
    }
    EventMotion_Clear(record, 0);
    *record = read;
    if (*static_cast<int32_t*>(owner) == OBJKIND_TRACK) {
        // A track's older record becomes its motion while that is still untouched; it is then
        // saved in the motion's own form.
        tTRACK* track = static_cast<tTRACK*>(owner);
        tTRACKMOTION* block = track->nType == TRACKTYPE_VIDEO ? &track->block.video.motion : nullptr;
        if (block && !TrackMotion_HasEffect(block, 2 | 4 | 8) && TrackMotion_ImportLegacyMotion(block, record, track) == NK_S_OK)
            EventMotion_Free(track);
        return NK_S_OK;
    }
    if (*static_cast<int32_t*>(owner) != OBJKIND_EVENT)
        return NK_S_OK;
    tEVENT* event = static_cast<tEVENT*>(owner);
    tPANCROP* panCrop = Event_GetPanCrop(event, 0);
    if (panCrop && PanCrop_IsModified(panCrop))
        return NK_S_OK;
    panCrop = Event_GetPanCrop(event, 1);
    if (panCrop && NK_SUCCEEDED(PanCrop_ImportLegacyMotion(panCrop, record)) && ProjIo_HasKind(OBJKIND_PANCROP))
        EventMotion_Free(event);
    return NK_S_OK;
}

// A video track's own or parent motion block (the reader's extra says which). A damaged block is
// refused: the track keeps the motion it has and the open warns that motion was not kept.
NKRESULT BlockWrite(void* object, void*, IStream* stream)
{
    return object ? TrackMotion_Save(static_cast<const tTRACKMOTION*>(object), stream) : NK_E_INVALIDARG;
}

NKRESULT BlockRead(IStream* stream, tPROJIOARGS* args)
{
    tTRACK* track = static_cast<tTRACK*>(args->pOwner);
    tTRACKMOTION* block = static_cast<tTRACKMOTION*>(args->pExtra);
    if (!track || !block || track->nType != TRACKTYPE_VIDEO)
        return NK_S_OK;
    if (NK_FAILED(TrackMotion_Load(stream, block, track)) && args->pProject)
        args->pProject->dwUnkept |= PRJUNKEPT_MOTION;
    return NK_S_OK;
}

// An event's pan/crop, written only once it differs from what a new event gets. A damaged record
// is refused whole: the event keeps its pan/crop and the open warns that motion was not kept.
NKRESULT PanCropWrite(void* object, void*, IStream* stream, int)
{
    return object ? PanCrop_Save(static_cast<const tPANCROP*>(object), stream, PANCROP_PART_ALL) : NK_E_INVALIDARG;
}

NKRESULT PanCropRead(IStream* stream, int, tPROJIOARGS* args)
{
    void* owner = args->pOwner;
    if (!owner || *static_cast<int32_t*>(owner) != OBJKIND_EVENT)
        return NK_S_OK;
    tEVENT* event = static_cast<tEVENT*>(owner);
    if (event->nType != TRACKTYPE_VIDEO)
        return NK_S_OK;
    tPANCROP* panCrop = Event_GetPanCrop(event, 1);
    if (!panCrop)
        return NK_E_OUTOFMEMORY;
    if (NK_FAILED(PanCrop_Load(panCrop, stream, event)) && args->pProject)
        args->pProject->dwUnkept |= PRJUNKEPT_MOTION;
    return NK_S_OK;
}

} // namespace

void Persist_RegisterMotionRecords()
{
    ProjIo_RegisterKind(OBJKIND_PANCROP, PanCropWrite, PanCropRead, PROJIO_OWNER_EVENT);
    ProjectFile_RegisterChunk(&CHUNKID_MOTIONBLOCK, BlockWrite, BlockRead);
    ProjIo_RegisterKind(OBJKIND_MOTION, MotionWrite, MotionRead, PROJIO_OWNER_TRACKOREVENT);
}
