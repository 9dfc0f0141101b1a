/*
 * Fills the envelope, automation and effect-lane menus of tracks and bus strips, and carries out
 * the FX automation, automation state and lane commands. Building and running are separate steps:
 * the builders write marks and ids into an HMENU, and a command function later turns the chosen id
 * back into an envelope kind or a state, so both sides must use the same id arithmetic. The lane
 * menu is the exception, since it is built, shown and carried out in one call. Changes to the FX
 * filter are made under the project lock, after which the project is flagged as changed and the
 * view invalidated.
 */
#include "tracks/header_menus.h"

#include <stdio.h>
#include <wchar.h>

#include <algorithm>
#include <vector>

#include "editing/event_menu.h"
#include "include/envelope.h"
#include "include/project.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/bus_track_row.h"
#include "model/envelope.h"
#include "model/envelope_kinds.h"
#include "model/envelope_set.h"
#include "model/fx_envelope_filter.h"
#include "model/keyframe_lanes.h"
#include "model/project.h"
#include "model/param_set.h"
#include "model/project_lock.h"
#include "model/strip_data.h"
#include "model/track.h"
#include "model/track_fx.h"
#include "nklist.h"
#include "persist/undo_ids.h"
#include "plugins/fxchain/fx_chain.h"
#include "nkprintf.h"
#include "resources/command_ids.h"
#include "resources/editing_res.h"
#include "resources/frame_res.h"
#include "timeline/trackview.h"
#include "timeline/window_hooks.h"
#include "tracks/keyframe_rows.h"
#include "tracks/keyframes/keyframe_strip.h"
#include "tracks/track_envelopes.h"
#include "tracks/tracks.h"

namespace {

// One bus per letter: index 0 is Bus A and index 25 is Bus Z, so a larger limit would run past the
// alphabet.
const int kMaxBuses = 26;
const int kMaxFx = 32;

void LoadText(UINT id, const wchar_t* fallback, wchar_t* text, int capacity)
{
    // A missing string gives the fallback, cut to capacity - 1 characters. The last element is
    // then zeroed, because wcsncpy writes no terminator when the source fills the space.
    if (WindowHook_LoadString(id, text, capacity) <= 0)
        wcsncpy(text, fallback, (size_t)capacity - 1);
    text[capacity - 1] = 0;
}

void Check(HMENU menu, UINT id, bool on)
{
    CheckMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}

bool Fits(int32_t kind, int32_t type, const tTRACK* given)
{
    // Mute is matched by track type here: with a track given, tracks of its type count; with none,
    // every track does. Other kinds are left to TrackEnvelope_KindFits.
    if (kind == ENVKIND_MUTE)
        return !given || type == given->nType;
    return TrackEnvelope_KindFits(kind, type);
}

// The project's tracks in display order.
template <class F> void ForEachTrack(tPROJECT* project, F f)
{
    // Without a project or a track list the callback is never called, so callers need no null
    // check of their own.
    tNKLIST* tracks = project ? Project_GetTracks(project) : nullptr;
    for (int i = 0; tracks && i < tracks->nCount; ++i)
        f(static_cast<tTRACK**>(tracks->pItems)[i]);
}

bool IsSendItem(UINT id)
{
    return (id >= ID_INSERT_ENVELOPE_FXSEND_FIRST && id <= ID_INSERT_ENVELOPE_FXSEND_LAST)
           || (id >= ID_INSERT_ENVELOPE_BUSSEND_FIRST && id <= ID_INSERT_ENVELOPE_BUSSEND_LAST);
}

// The project a set belongs to; a bus row's set names only its strip, so the view's.
tPROJECT* ProjectOf(tTRACKVIEW* view, tENVELOPESET* set)
{
    if (tPROJECT* p = EnvelopeSet_GetProject(set))
        return p;
    return view ? view->project : nullptr;
}

} // namespace

// Decides the check mark of an envelope item. A track outside the selection answers for itself;
// otherwise every selected track that fits the kind must have the envelope. Example: for Mute on a
// selected audio track, with another audio track and a video track also selected, the two audio
// tracks are asked and the video track is passed over.
bool TrackEnvelope_AllSelectedHave(tPROJECT* project, const tTRACK* track, int32_t kind)
{
    if (track && !(track->dwFlags & TRKF_SELECTED))
        return EnvelopeSet_Find(&track->envelopes, kind) != nullptr;
    bool any = false, all = true;
    ForEachTrack(project, [&](tTRACK* t) {
        if (!(t->dwFlags & TRKF_SELECTED) || !Fits(kind, t->nType, track))
            return;
        any = true;
        all &= EnvelopeSet_Find(&t->envelopes, kind) != nullptr;
    });
    // With no fitting track selected, all is still true, so any keeps the item from being checked
    // over nothing.
    return any && all;
}

// Updates a popup that may have been built before: the fixed items are checked in place, the pan
// item gets its text anew, and the send items at the end are removed and appended again for the
// current buses and effects. A second call therefore doesn't double them.
void TrackList_BuildAudioEnvelopeMenu(tTRACKVIEW* view, tTRACK* track, HMENU popup, int addEnvelopeWord)
{
    if (!popup)
        return;
    tPROJECT* project = view && view->project ? view->project : track ? track->pProject : nullptr;
    Check(popup, ID_INSERT_ENVELOPE_TRACK_VOLUME, TrackEnvelope_AllSelectedHave(project, track, ENVKIND_VOLUME));
    Check(popup, ID_INSERT_AUDIO_ENVELOPES_MUTE, TrackEnvelope_AllSelectedHave(project, track, ENVKIND_MUTE));
    // Pan reads as the surround keyframes where the track plays through a 5.1 master.
    const bool surround = project && BusModel_GetMasterMode(project) == 2
                          && (!track || (track->nType == TRACKTYPE_AUDIO && track->block.audio.nOutputBus == 0));
    wchar_t text[128];
    if (surround)
        LoadText(IDS_HDR_SURROUND_PAN_ITEM, L"Surround &Pan Keyframes", text, 128);
    else
        LoadText(IDS_HDR_PAN_ITEM, L"&Pan", text, 128);
    // Swapped one character for one, so the text keeps its length and terminator.
    std::replace(text, text + wcslen(text), L'\t', L'\b');
    ModifyMenuW(popup, ID_INSERT_ENVELOPE_TRACK_PAN, MF_BYCOMMAND | MF_STRING, ID_INSERT_ENVELOPE_TRACK_PAN, text);
    // This has to follow ModifyMenuW, which sets the item's state along with its text and would
    // clear a mark made earlier.
    Check(popup, ID_INSERT_ENVELOPE_TRACK_PAN, TrackEnvelope_AllSelectedHave(project, track, ENVKIND_PAN));
    // The send items of an earlier build go, from the end up to the first other item.
    for (int i = GetMenuItemCount(popup) - 1; i >= 0 && IsSendItem(GetMenuItemID(popup, i)); --i)
        DeleteMenu(popup, (UINT)i, MF_BYPOSITION);
    const int buses = project ? std::min<int>(BusModel_GetBusCount(project), kMaxBuses) : 0;
    for (int i = 0; i < buses; ++i) {
        swprintf(text, 128, L"Bus &%lc%ls", (wchar_t)(L'A' + i), addEnvelopeWord ? L" Envelope" : L"");
        const bool has = TrackEnvelope_AllSelectedHave(project, track, ENVKIND_BUSSEND_A + i);
        // The first bus opens a new column with a dividing line, and the first FX send below does
        // the same. The index is added to both the id and the envelope kind, so the two ranges
        // must run in the same order.
        AppendMenuW(popup, MF_STRING | (i == 0 ? MF_MENUBARBREAK : 0) | (has ? MF_CHECKED : 0),
                    ID_INSERT_ENVELOPE_BUSSEND_FIRST + (UINT)i, text);
    }
    const int fx = project ? std::min(BusModel_GetFxCount(project), kMaxFx) : 0;
    for (int i = 0; i < fx; ++i) {
        // The access key is the last digit as long as it is unique: i = 0 gives "FX 1" with key 1,
        // and i = 9 gives "FX 10" with key 0. From i = 10 on there is none.
        wchar_t format[64];
        if (i < 9)
            LoadText(IDS_FX_ENVELOPE_ITEM, L"FX &$d", format, 64);
        else if (i == 9)
            LoadText(IDS_FX10_ENVELOPE_ITEM, L"FX 1&0", format, 64);
        else
            LoadText(IDS_FXN_ENVELOPE_ITEM, L"FX $d", format, 64);
        NkPrintFN(text, 128, format, i + 1);
        const bool has = TrackEnvelope_AllSelectedHave(project, track, ENVKIND_FXSEND_FIRST + i);
        AppendMenuW(popup, MF_STRING | (i == 0 ? MF_MENUBARBREAK : 0) | (has ? MF_CHECKED : 0),
                    ID_INSERT_ENVELOPE_FXSEND_FIRST + (UINT)i, text);
    }
}

// Sets marks and adds nothing, so the popup must already hold these three items.
void TrackList_CheckVideoEnvelopeMenu(tTRACKVIEW* view, tTRACK* track, HMENU popup, int)
{
    if (!popup)
        return;
    tPROJECT* project = view && view->project ? view->project : track ? track->pProject : nullptr;
    Check(popup, ID_INSERT_ENVELOPE_TRACK_COMPOSITE_LEVEL,
          TrackEnvelope_AllSelectedHave(project, track, ENVKIND_COMPOSITELEVEL));
    Check(popup, ID_INSERT_ENVELOPE_TRACK_FADE_TO_COLOR,
          TrackEnvelope_AllSelectedHave(project, track, ENVKIND_FADETOCOLOR));
    Check(popup, ID_INSERT_VIDEO_ENVELOPES_MUTE, TrackEnvelope_AllSelectedHave(project, track, ENVKIND_MUTE));
}

// Returns a new menu that the caller must attach to another menu or destroy, or null when none can
// be created. With no envelopes in the set it holds just the chooser item.
HMENU TrackList_BuildFxAutomationMenu(tTRACKVIEW* view, tENVELOPESET* set)
{
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return nullptr;
    const std::vector<tENVELOPE*> envelopes = EnvelopeSet_FxEnvelopesInChainOrder(set);
    for (tENVELOPE* e : envelopes) {
        // Parameter info is loaded on first need and under the project lock. The name is read
        // after that, so the load must stay ahead of the text below.
        if (!e->bParamInfoValid) {
            CProjectLock lock(ProjectOf(view, set), 1);
            Envelope_LoadPlugInParamInfo(e);
        }
        wchar_t name[81];
        if (e->szName[0])
            swprintf(name, 81, L"%ls", e->szName);
        else
            swprintf(name, 81, L"Parameter %u", e->dwParamIndex + 1);
        // The id holds the envelope's kind, not its place in the menu: the kind
        // ENVKIND_PLUGIN_FIRST + 3 becomes ID_FXAUTOMATION_SHOW_FIRST + 3.
        // TrackList_FxAutomationCommand reverses this, so chain order can change without affecting
        // the command.
        AppendMenuW(menu, MF_STRING, ID_FXAUTOMATION_SHOW_FIRST + (UINT)(e->nKind - ENVKIND_PLUGIN_FIRST), name);
    }
    wchar_t text[96];
    if (!envelopes.empty()) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        LoadText(IDS_HDR_SHOW_ALL_FX_ENV, L"&Show All FX Automation Envelopes", text, 96);
        AppendMenuW(menu, MF_STRING, ID_FXAUTOMATION_SHOW_ALL, text);
        LoadText(IDS_HDR_HIDE_ALL_FX_ENV, L"&Hide All FX Automation Envelopes", text, 96);
        AppendMenuW(menu, MF_STRING, ID_FXAUTOMATION_HIDE_ALL, text);
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        const int32_t filter = EnvelopeSet_GetFxFilter(set);
        const UINT mark = filter == FXFILTER_ALL    ? ID_FXAUTOMATION_SHOW_ALL
                          : filter == FXFILTER_NONE ? ID_FXAUTOMATION_HIDE_ALL
                                                    : ID_FXAUTOMATION_SHOW_FIRST + (UINT)(filter - ENVKIND_PLUGIN_FIRST);
        // The range spans the single envelopes, Show All and Hide All, so that marking one clears
        // the others. The marked item mirrors the set's current filter.
        CheckMenuRadioItem(menu, ID_FXAUTOMATION_SHOW_FIRST, ID_FXAUTOMATION_HIDE_ALL, mark, MF_BYCOMMAND);
    }
    LoadText(IDS_HDR_FX_AUTOMATION, L"F&X Automation...", text, 96);
    AppendMenuW(menu, MF_STRING, ID_FXAUTOMATION_CHOOSER, text);
    return menu;
}

namespace {

// The FX automation item carries the set's menu, or is greyed with nothing to offer.
void AttachFxMenu(tTRACKVIEW* view, tENVELOPESET* set, bool offer, HMENU menu, UINT item)
{
    HMENU fx = offer ? TrackList_BuildFxAutomationMenu(view, set) : nullptr;
    MENUITEMINFOW mi = {};
    mi.cbSize = sizeof(mi);
    // Just the submenu and state are written, so the item keeps its id and text. Once attached,
    // the submenu is destroyed together with the menu that holds it.
    mi.fMask = MIIM_SUBMENU | MIIM_STATE;
    mi.hSubMenu = fx;
    mi.fState = fx ? MFS_ENABLED : MFS_GRAYED;
    SetMenuItemInfoW(menu, item, FALSE, &mi);
}

} // namespace

void TrackList_AttachFxAutomationMenu(tTRACKVIEW* view, tTRACK* track, HMENU menu)
{
    if (!menu || !track)
        return;
    // Either condition is enough: envelopes keep the submenu available even when the track's
    // effect count is zero.
    AttachFxMenu(view, &track->envelopes,
                 TrackFx_GetCount(track) > 0 || Automation_HasFxEnvelopes(&track->envelopes), menu,
                 ID_TRACK_FX_AUTOMATION);
}

void BusTrack_SetFxEnvelopeSubmenu(tTRACKVIEW* view, tMIXERSTRIP* strip, HMENU menu)
{
    if (!menu)
        return;
    CBusTrackRow* row = strip ? BusTrackRow_Get(strip) : nullptr;
    tENVELOPESET* set = row ? &row->m_envelopes : nullptr;
    // A null strip or a strip without a row leaves set null, which ends the test before the strip
    // is used and greys the item.
    AttachFxMenu(view, set, set && (BusFx_GetCount(strip) > 0 || Automation_HasFxEnvelopes(set)), menu,
                 ID_TRACK_FX_AUTOMATION);
}

// The result tells whether the id belongs here, not whether anything changed: a known id with no
// set returns true and does nothing.
bool TrackList_FxAutomationCommand(tTRACKVIEW* view, tENVELOPESET* set, UINT id)
{
    const bool one = id >= ID_FXAUTOMATION_SHOW_FIRST && id <= ID_FXAUTOMATION_SHOW_LAST;
    const bool step = id == ID_TRACK_NEXT_FX_ENVELOPE || id == ID_TRACK_PREV_FX_ENVELOPE;
    if (!one && !step && id != ID_FXAUTOMATION_SHOW_ALL && id != ID_FXAUTOMATION_HIDE_ALL)
        return false;
    if (!set)
        return true;
    tPROJECT* project = ProjectOf(view, set);
    {
        // The inner block holds the lock just for the filter change, and it is released before the
        // project is flagged and the view invalidated.
        CProjectLock lock(project, 1);
        if (step)
            EnvelopeSet_StepFxFilter(set, id == ID_TRACK_NEXT_FX_ENVELOPE);
        else
            EnvelopeSet_SetFxFilter(set, one ? ENVKIND_PLUGIN_FIRST + (int32_t)(id - ID_FXAUTOMATION_SHOW_FIRST)
                                         : id == ID_FXAUTOMATION_SHOW_ALL ? FXFILTER_ALL : FXFILTER_NONE);
    }
    if (project)
        Project_OrChanges(project, 0x800000);
    if (view)
        TrackView_InvalidateParts(view, TVPART_TRACKAREA);
    return true;
}

// Marks the track's own state, whatever else is selected. Without a parameter set the automation
// mode items are left as they were.
void TrackList_CheckStateItems(tTRACK* track, HMENU menu)
{
    if (!track || !menu)
        return;
    Check(menu, ID_TRACK_TOGGLE_HIDDEN, (track->dwFlags & TRKF_HIDDEN) != 0);
    Check(menu, ID_TRACK_TOGGLE_LOCKED, (track->dwFlags & TRKF_LOCKED) != 0);
    Check(menu, ID_TRACK_SHOW_AUTOMATION, (track->dwFlags & TRKF_AUTOMATIONUI) != 0);
    const CParamSet* params = track->pParamSet;
    if (!params)
        return;
    const int32_t state = ParamSet_GetAutomationState(params);
    // Latch is the write state with write mode 1, not a state of its own. Other states are added
    // to the Off id, which needs the ids after it to be consecutive: state 1 marks Off + 1, and a
    // state of 5 is clamped to 2 and marks Off + 2.
    const UINT on = state == AUTOSTATE_WRITE && ParamSet_GetWriteMode(params) == 1
                        ? (UINT)ID_TRACK_AUTOMATION_LATCH
                        : (UINT)ID_TRACK_AUTOMATION_OFF + (UINT)std::clamp<int32_t>(state, 0, 2);
    CheckMenuRadioItem(menu, ID_TRACK_AUTOMATION_OFF, ID_TRACK_AUTOMATION_LATCH, on, MF_BYCOMMAND);
}

// Returns true for an id of its own even with no track, in which case nothing changes. Showing
// automation can reach the whole selection, while the automation modes apply to the given track
// alone.
bool TrackList_AutomationCommand(tTRACKVIEW* view, tTRACK* track, UINT id)
{
    if (id != ID_TRACK_SHOW_AUTOMATION && (id < ID_TRACK_AUTOMATION_OFF || id > ID_TRACK_AUTOMATION_LATCH))
        return false;
    if (!track)
        return true;
    tPROJECT* project = view && view->project ? view->project : track->pProject;
    if (id == ID_TRACK_SHOW_AUTOMATION) {
        // The new state goes to every selected track when the track is one of them.
        const uint32_t value = (track->dwFlags & TRKF_AUTOMATIONUI) ? 0u : (uint32_t)TRKF_AUTOMATIONUI;
        const bool all = (track->dwFlags & TRKF_SELECTED) != 0;
        ForEachTrack(project, [&](tTRACK* t) {
            if (t == track || (all && (t->dwFlags & TRKF_SELECTED)))
                Track_SetFlags(t, value, TRKF_AUTOMATIONUI);
        });
    } else if (CParamSet* params = track->pParamSet) {
        if (id == ID_TRACK_AUTOMATION_OFF || id == ID_TRACK_AUTOMATION_READ) {
            params->SetAutomationState(id == ID_TRACK_AUTOMATION_OFF ? AUTOSTATE_OFF : AUTOSTATE_READ, 1);
        } else {
            // Both remaining modes share the write state, and the write mode set next tells them
            // apart. TrackList_CheckStateItems reads the same pair back.
            params->SetAutomationState(AUTOSTATE_WRITE, 1);
            params->SetWriteMode(id == ID_TRACK_AUTOMATION_LATCH ? 1 : 0, 1);
        }
    }
    if (project)
        Project_OrChanges(project, 0x800000);
    if (view)
        TrackView_InvalidateParts(view, TVPART_TRACKLIST);
    return true;
}

// Returns true when the point lies in the lane area, even if no menu opens or nothing is chosen,
// and false when the track or point has no lanes to offer. The x and y are in the view's client
// coordinates, like the lane rectangle.
bool TrackList_RunVideoFxLaneMenu(tTRACKVIEW* view, tTRACK* track, int x, int y)
{
    // Only the expanded lanes of a video track have a menu of their own.
    if (!view || !track || track->nType != TRACKTYPE_VIDEO || !(track->dwFlags & TRKF_KEYFRAMELANES)
        || (track->dwFlags & TRKF_MINIMISED))
        return false;
    const RECT lanes = KeyframeRows_GetRect(view, track);
    if (y < lanes.top || y >= lanes.bottom)
        return false;
    tKEYFRAMELANES summary;
    const int count = Track_GetKeyframeLaneSummary(track, 1, &summary);
    // Lanes start one pixel below the top edge. With top 100 and a row height of 16, y = 117 gives
    // 16 / 16 = lane 1, and y = 100 gives -1 / 16, which truncates to lane 0. The lower bound of 1
    // prevents a division by zero.
    const int lane = (y - (int)lanes.top - 1) / std::max(KeyframeStrip_GetRowHeight(1), 1);
    if (lane < 0 || lane >= count)
        return true;
    wchar_t name[260] = {};
    // Track_GetLaneName can overwrite this through its last argument. It then decides the check
    // mark, the undo kind and the direction of the toggle.
    int enabled = 1;
    Track_GetLaneName(track, lane, &summary, name, 260, &enabled);
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return true;
    AppendMenuW(menu, MF_STRING, ID_KEYFRAMES_LANE_PROPERTIES, L"Open &Property Page");
    SetMenuDefaultItem(menu, ID_KEYFRAMES_LANE_PROPERTIES, FALSE);
    // Only an effect's lane can be bypassed; the mark shows it running.
    int32_t item = 0;
    const int32_t group = Track_ResolveKeyframeLane(track, lane, &summary, &item);
    if (group == LANEGROUP_FX || group == LANEGROUP_COMPOSITOR || group == LANEGROUP_PARENTCOMPOSITOR)
        AppendMenuW(menu, MF_STRING | (enabled ? MF_CHECKED : 0), ID_KEYFRAMES_LANE_BYPASS, L"&Enable FX");
    // The popup returns the chosen command instead of posting it, so the menu can be destroyed
    // before acting. A dismissed menu matches neither branch.
    const UINT command = TrackView_TrackPopup(view, menu, TPM_RIGHTBUTTON, {x, y});
    DestroyMenu(menu);
    if (command == ID_KEYFRAMES_LANE_BYPASS) {
        // The undo step is opened and the effect state recorded before the switch, since recording
        // later would capture the new state. The undo kind names the coming change, so an enabled
        // lane uses the disable kind. The step is closed with the result of the switch.
        Track_BeginLaneUndo(track, lane, &summary, enabled ? EDITKIND_LANEDISABLE : EDITKIND_LANEENABLE);
        Track_RecordVideoFxUndo(track);
        const int changed = Track_SetLaneFxEnabled(track, lane, &summary, enabled ? 0 : 1);
        Track_EndLaneUndo(track, changed);
        App_OrChanges(&g_PendingChanges, 0x40800);
        TrackView_InvalidateParts(view, TVPART_TRACKAREA);
    } else if (command == ID_KEYFRAMES_LANE_PROPERTIES) {
        // A copy is converted to screen coordinates for the editor, its two corners passed as two
        // points. Without a window it stays in client coordinates.
        RECT from = lanes;
        if (view->hwnd)
            MapWindowPoints(view->hwnd, nullptr, reinterpret_cast<POINT*>(&from), 2);
        Track_OpenLaneEditor(track, lane, &summary, &from);
    }
    return true;
}
