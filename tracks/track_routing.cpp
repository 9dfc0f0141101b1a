// An audio track's output: the master or a bus, from the header's output button.
#include "tracks/track_routing.h"

#include <stdio.h>
#include <wchar.h>

#include <algorithm>

#include "editing/event_menu.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/model_hooks.h"
#include "model/model_util.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/surround_envelopes.h"
#include "model/track.h"
#include "nkengine.h"
#include "nklist.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "timeline/trackview.h"
#include "tracks/header_layout.h"
#include "tracks/track_selection.h"

namespace {

bool IsAudio(const tTRACK* t)
{
    return t && t->nType == TRACKTYPE_AUDIO;
}

// The menu's command range has room for the master and 255 buses (40767 - 40512 = 255), so a
// project with 300 buses offers the first 255. The menu and the command check both take their
// limit from here, so an item shown is also an item accepted.
int32_t BusLimit(tPROJECT* project)
{
    return std::min<int32_t>(BusModel_GetBusCount(project), (int32_t)(ID_TRACK_OUTPUT_LAST - ID_TRACK_OUTPUT_FIRST));
}

} // namespace

void TrackList_SetOutputBus(tTRACKVIEW* view, tTRACK* track, int32_t bus)
{
    // An unchanged output returns before the lock and the notices, so a caller may pass a track
    // already on that bus. The number is not checked against the bus count here;
    // TrackList_OutputBusCommand does that beforehand.
    if (!IsAudio(track) || !track->pProject || track->block.audio.nOutputBus == bus)
        return;
    tPROJECT* project = track->pProject;
    // Read before the write below: once the field holds the new bus, a move away from the master
    // could no longer be told.
    const bool wasMaster = track->block.audio.nOutputBus == 0;
    {
        CProjectLock lock(project, 1);
        track->block.audio.nOutputBus = bus;
        track->nChangeCount = Model_BumpCounter(track->nChangeCount, 1);
    }
    Model_OrChanges(project, PRJCHG_ROUTING);
    if (view) {
        const RECT button = TrackList_GetControlRect(view, track, TLH_OUTPUT);
        if (view->hwnd && button.right > button.left)
            InvalidateRect(view->hwnd, &button, FALSE);
    }
    // Bus 1 to bus 2 has both sides false, so nothing is done here; bus 1 to the master differs
    // and gets its envelopes, a new layout and a full repaint.
    if (BusModel_GetMasterMode(project) == NKMIXER_51 && wasMaster != (bus == 0)) {
        (void)Automation_EnsureSurroundPanEnvelopes(project);
        if (tTRACKLISTPANE* pane = TrackList_GetPane(view))
            pane->flags |= TLPF_RELAYOUT;
        if (view)
            TrackView_InvalidateParts(view, TVPART_ALL);
    }
    ModelHook_ExtCtlNotify(4, 0x10000, 0x1000000, track, nullptr);
}

NKRESULT TrackList_OutputBusCommand(tTRACKVIEW* view, tTRACK* track, UINT command)
{
    if (!view || !view->project || !IsAudio(track) || command < ID_TRACK_OUTPUT_FIRST || command > ID_TRACK_OUTPUT_LAST)
        return NK_S_FALSE;
    tPROJECT* project = view->project;
    const int32_t bus = (int32_t)(command - ID_TRACK_OUTPUT_FIRST);
    if (bus > BusLimit(project))
        return NK_S_FALSE;   // no such bus
    NKRESULT hr = EditTx_Begin(project, EDITKIND_TRACKBUS, nullptr);
    if (NK_FAILED(hr))
        return hr;
    bool changed = false;
    for (tTRACK* t : TrackList_CommandTargets(view, track, TRACKTYPE_AUDIO)) {
        // Tracks already on the bus are skipped, so they are neither saved for undo nor counted as
        // a change. The others are saved while they still hold the old output, which is what undo
        // has to bring back.
        if (t->block.audio.nOutputBus == bus)
            continue;
        (void)EditTx_SaveTrack(project, t, UNDOSAVE_TRACKBLOCK, 0);
        TrackList_SetOutputBus(view, t, bus);
        changed = true;
    }
    if (changed)
        EditTx_MarkDirty(project);
    (void)EditTx_End(project, 0);
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
    TrackView_InvalidateParts(view, TVPART_TRACKLIST);
    return changed ? NK_S_OK : NK_S_FALSE;
}

NKRESULT TrackList_RunOutputMenu(tTRACKVIEW* view, tTRACK* track)
{
    tTRACKROWUI* ui = TrackList_GetRowUi(view, track);
    if (!ui || !IsAudio(track) || !view->project)
        return NK_S_FALSE;
    // The flag marks the menu as open. A popup menu runs its own message loop, so a second press
    // can arrive while this call is still waiting, and it must not open another menu.
    if (ui->controls.flags & THC_AUDIO_OUTPUTMENU)
        return NK_S_FALSE;
    const RECT button = TrackList_GetControlRect(view, track, TLH_OUTPUT);
    // The id is kept because messages handled while the menu is open could remove the track; the
    // pointer is looked up again by id before it is used.
    const uint32_t id = track->dwId;
    ui->controls.flags |= THC_AUDIO_OUTPUTMENU;
    if (view->hwnd) {
        InvalidateRect(view->hwnd, &button, FALSE);
        UpdateWindow(view->hwnd);
    }
    UINT command = 0;
    tPROJECT* project = view->project;
    const int32_t buses = BusLimit(project);
    // A 5.1 master without buses leaves nothing to choose: the button only flashes.
    if (!(BusModel_GetMasterMode(project) == NKMIXER_51 && buses == 0)) {
        if (HMENU menu = CreatePopupMenu()) {
            AppendMenuW(menu, MF_STRING, ID_TRACK_OUTPUT_FIRST, L"&Master");
            for (int32_t b = 0; b < buses; ++b) {
                wchar_t text[32];
                // Index 0 reads "Bus A" and 25 "Bus Z"; from 26 on the letters are used up and a
                // number counted from one takes over, so index 26 reads "Bus 27".
                swprintf(text, 32, b < 26 ? L"Bus &%lc" : L"Bus %d", b < 26 ? (wint_t)(L'A' + b) : (wint_t)(b + 1));
                AppendMenuW(menu, MF_STRING, ID_TRACK_OUTPUT_FIRST + 1 + (UINT)b, text);
            }
            // An output beyond the listed buses is marked as the last one: output 5 with 3 buses
            // checks command 40515.
            CheckMenuRadioItem(menu, ID_TRACK_OUTPUT_FIRST, ID_TRACK_OUTPUT_FIRST + (UINT)buses,
                               ID_TRACK_OUTPUT_FIRST + (UINT)std::clamp(track->block.audio.nOutputBus, 0, buses),
                               MF_BYCOMMAND);
            command = TrackView_TrackPopup(view, menu, TPM_LEFTBUTTON | TPM_RIGHTALIGN, POINT{button.right, button.bottom});
            DestroyMenu(menu);
        }
    }
    track = Project_FindTrackById(project, id);
    if (tTRACKROWUI* again = track ? TrackList_GetRowUi(view, track) : nullptr)
        again->controls.flags &= ~THC_AUDIO_OUTPUTMENU;
    if (view->hwnd)
        InvalidateRect(view->hwnd, &button, FALSE);
    return command && track ? TrackList_OutputBusCommand(view, track, command) : NK_S_FALSE;
}
