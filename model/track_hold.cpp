/*
 * Keeps the held tracks in a singly linked list whose head is in the project and whose links are
 * in the tracks, so a hold allocates nothing. The bEditHeld flag marks membership, which makes a
 * second hold within one edit a no-op. CTrackEdit only adds to the list; Project_ReleaseEditHolds
 * empties it.
 */
#include "model/track_hold.h"

#include "include/project.h"
#include "include/track.h"
#include "model/model_hooks.h"
#include "model/project_lock.h"

void Track_HoldForEdit(tTRACK* t)
{
    if (!t || t->nType != TRACKTYPE_AUDIO || !t->pProject || t->audioState.bEditHeld || !ModelHook_HoldsTracks())
        return;
    tPROJECT* p = t->pProject;
    if (!Project_HoldsLock(p, 1)) {
        // Without the lock the hold could not last until the edit is done.
        ProjectLock_ReportMiss(__func__, 1);
        return;
    }
    ModelHook_TrackHoldRendering(t, 1);
    t->audioState.bEditHeld = 1;
    t->audioState.pEditHeldNext = p->pEditHeld;
    p->pEditHeld = t;
}

void Project_ReleaseEditHolds(tPROJECT* p)
{
    while (p && p->pEditHeld) {
        tTRACK* t = p->pEditHeld;
        // Unlinked and unflagged before the hook lets rendering resume.
        p->pEditHeld = t->audioState.pEditHeldNext;
        t->audioState.pEditHeldNext = nullptr;
        t->audioState.bEditHeld = 0;
        ModelHook_TrackHoldRendering(t, 0);
    }
}

void Track_ForgetEditHold(tTRACK* t)
{
    if (!t || !t->audioState.bEditHeld || !t->pProject)
        return;
    for (tTRACK** at = &t->pProject->pEditHeld; *at; at = &(*at)->audioState.pEditHeldNext)
        if (*at == t) {
            *at = t->audioState.pEditHeldNext;
            break;
        }
    t->audioState.pEditHeldNext = nullptr;
    t->audioState.bEditHeld = 0;
}

CTrackEdit::CTrackEdit(tTRACK* track) : m_project(track ? track->pProject : nullptr)
{
    // Lock first: Track_HoldForEdit refuses a track whose project is not exclusively locked.
    Project_Lock(m_project, 1);
    Track_HoldForEdit(track);
}

CTrackEdit::~CTrackEdit()
{
    Project_Unlock(m_project, 1);
}
