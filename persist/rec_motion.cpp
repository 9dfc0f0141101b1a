// The older motion record (kind 66) under a video event or track. An event's record becomes its
// pan/crop keys on reading; the record itself is kept for as long as the pan/crop cannot be
// stored, so that a save never drops the motion. A damaged record is refused and its owner
// keeps its defaults; the open then warns that motion was not kept.
#include "persist/persist_internal.h"

#include "include/event.h"
#include "include/project.h"
#include "model/event_motion.h"
#include "model/pancrop.h"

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

} // namespace

void Persist_RegisterMotionRecords()
{
    ProjIo_RegisterKind(OBJKIND_MOTION, MotionWrite, MotionRead, PROJIO_OWNER_TRACKOREVENT);
}
