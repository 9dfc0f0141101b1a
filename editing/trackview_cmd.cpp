// The editing commands of the main timeline, until timeline editing is built: the selection is read
// from the events' selected flags, the other queries answer "nothing to edit", commands answer
// "not implemented".
#include "editing/editing.h"

#include "include/event.h"
#include "model/project.h"
#include "model/track.h"
#include "nklist.h"
#include "notbuilt.h"
#include "model/app_state.h"
#include "timeline/window_hooks.h"

#include "resources/frame_res.h"

NKRESULT TrackView_InsertTrack(int, int) { return Service_NotBuilt(); }
bool TrackView_CanCopy(tTRACKVIEW*) { return false; }
bool TrackView_CanPaste(tTRACKVIEW*) { return false; }
bool TrackView_CanPasteAttributes(tTRACKVIEW*) { return false; }
bool TrackView_CanEditTimeSelection(tTRACKVIEW*) { return false; }

bool TrackView_CombineSelectedEventFlags(tTRACKVIEW*, uint32_t* orFlags, uint32_t* andFlags)
{
    // The selected flags of the current project's events hold the main timeline's selection.
    uint32_t any = 0, all = ~0u;
    int count = 0;
    tPROJECT* project = g_CurrentProject;
    tNKLIST* tracks = project ? Project_GetTracks(project) : nullptr;
    for (int i = 0; tracks && i < tracks->nCount; ++i) {
        const tTRACK* track = static_cast<tTRACK**>(tracks->pItems)[i];
        for (int k = 0; k < Track_GetEventCount(track); ++k) {
            const tEVENT* e = Track_GetEvent(track, k);
            if (!e || !(e->dwFlags & EVF_SELECTED))
                continue;
            any |= e->dwFlags;
            all &= e->dwFlags;
            ++count;
        }
    }
    if (orFlags)
        *orFlags = count ? any : 0;
    if (andFlags)
        *andFlags = count ? all : 0;
    return count > 0;
}

int EditDetails_InitModule(HINSTANCE) { return 1; }
void EditDetails_Cleanup(HINSTANCE) {}
NKRESULT EditDetails_Show(HWND, int) { return Service_NotBuilt(); }
void EditDetails_OnProjectChanged(tDOCKITEM*, uint32_t, uint32_t) {}
void CommandTemplates_Shutdown(HINSTANCE) {}
