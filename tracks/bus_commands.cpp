// The bus rows' command handler: every header button, header menu choice and key command routed
// to a bus row acts here, on a strip's row (its parameter set and envelopes) or on the video row
// (the project's video output).
#include "tracks/bus_rows.h"

#include <windows.h>

#include "include/envelope.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/bus_strips.h"
#include "model/bus_track_row.h"
#include "model/envelope_kinds.h"
#include "model/envelope_set.h"
#include "model/model_util.h"
#include "model/output_fx.h"
#include "model/param_set.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/strip_data.h"
#include "model/video_ctx.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "nkengine.h"
#include "nklist.h"
#include "timeline/trackview.h"
#include "timeline/window_hooks.h"
#include "tracks/fx_param_chooser.h"
#include "tracks/header_colors.h"
#include "tracks/header_menus.h"
#include "tracks/track_envelopes.h"

namespace {

// The project change bit of row heights.
const uint32_t kHeightsChanged = 0x1000000;

// The row one command acts on, filled once by Resolve and then passed to the helpers below as a
// const reference. When video is true, strip and object stay null; otherwise strip may still be
// null, because the focused row need not hold one. params and envelopes can be null in both cases,
// so a helper tests the pointers it uses before it changes anything.
struct tBUSTARGET {
    int           row = -1;
    bool          video = false;
    tMIXERSTRIP*  strip = nullptr;
    CBusTrackRow* object = nullptr;
    CParamSet*    params = nullptr;
    tENVELOPESET* envelopes = nullptr;
};

// A strip passed in wins over the focus and is never taken for the video row. Without one, the
// focused row is tried first as a video bus and then as a strip, so a row that is neither leaves
// every pointer null and the commands find nothing to act on.
tBUSTARGET Resolve(tTRACKVIEW* view, tMIXERSTRIP* strip)
{
    tBUSTARGET t;
    tPROJECT* p = view->project;
    if (strip) {
        t.row = BusTrack_GetRowForStrip(p, strip);
        t.strip = strip;
    } else {
        t.row = view->busRows.focusRow;
        if (BusTrack_GetVideoBus(p, t.row, nullptr, 1))
            t.video = true;
        else
            t.strip = BusTrack_GetStripForRow(p, t.row, 1);
    }
    if (t.video) {
        t.params = Project_GetParamSet(p);
        t.envelopes = Project_GetOutputFxEnvelopes(p);
    } else if (t.strip) {
        // A strip without its row object keeps params and envelopes null, which turns mute,
        // automation and envelope commands into no-ops for it.
        t.object = BusTrackRow_Get(t.strip);
        if (t.object) {
            t.params = t.object->GetParamSet();
            t.envelopes = &t.object->m_envelopes;
        }
    }
    return t;
}

bool ShowsAutomation(tTRACKVIEW* view, const tBUSTARGET& t)
{
    // The video row keeps this flag in the project and a strip's row keeps it in its own object; a
    // target with neither counts as not showing automation.
    if (t.video)
        return Project_GetShowVideoAutomation(view->project) != 0;
    return t.object && t.object->m_bShowAutomation;
}

void HeightsDone(tTRACKVIEW* view)
{
    // The relayout comes first because the repaint and the final scroll work from the new row
    // heights. Scrolling before it would bring the focused row into view at its old position.
    TrackView_Relayout(view);
    TrackView_InvalidateParts(view, TVPART_ALL);
    TrackView_MarkChanged(view);
    Model_OrChanges(view->project, kHeightsChanged);
    BusTrack_ScrollFocusedRowIntoView(view);
}

// Mute as the header shows it: the automated mute while automation controls show, else the trim
// mute; a row reading its automation is not switched by hand.
void ToggleMute(tTRACKVIEW* view, const tBUSTARGET& t, bool trimOnly, bool exclusive)
{
    if (!t.params)
        return;
    const bool automated = !trimOnly && ShowsAutomation(view, t);
    // Example: a row that shows automation in the read state ignores the mute button, yet
    // BUSCMD_TRIMMUTE still works there, as trimOnly makes automated false and selects
    // PARAM_MUTE_STATIC.
    if (automated && ParamSet_GetAutomationState(t.params) == AUTOSTATE_READ)
        return;
    const int32_t type = automated ? PARAM_MUTE : PARAM_MUTE_STATIC;
    // Zero becomes 1 and any other value becomes 0, so an in-between automated value counts as
    // muted and the first press clears it.
    const float value = t.params->GetValue(type, 0) == 0.0f ? 1.0f : 0.0f;
    ParamSet_WriteAutomationNow(t.params, type, 0, 2, value, 1);
    if (exclusive && !t.video && value != 0.0f) {
        // The others play: only this one stays muted.
        const int n = BusTrack_GetRowCount(view->project, 0);
        // Runs after a mute was switched on, not off, so an exclusive press on a muted row just
        // unmutes that row. The others are cleared in the same parameter type as the target,
        // whatever their own automation display shows. Rows are told apart by strip pointer, and
        // the count and the lookup pass the same last argument.
        for (int r = 0; r < n; ++r) {
            tMIXERSTRIP* other = BusTrack_GetStripForRow(view->project, r, 0);
            CBusTrackRow* o = other && other != t.strip ? BusTrackRow_Get(other) : nullptr;
            if (o && o->GetParamSet()->GetValue(type, 0) != 0.0f)
                ParamSet_WriteAutomationNow(o->GetParamSet(), type, 0, 2, 0.0f, 1);
        }
    }
    Model_OrChanges(view->project, 0x4000);
}

bool IsSoloed(const tMIXERSTRIP* strip)
{
    return strip && strip->pEngine && strip->pEngine->IsSolo() == S_OK;
}

void ToggleSolo(tTRACKVIEW* view, const tBUSTARGET& t, bool exclusive)
{
    if (!t.strip || t.video)
        return;
    // Read before the loop clears the other strips. An exclusive press on a row that is already
    // soloed therefore ends with no bus strip soloed, while on any other row it ends with that one
    // alone.
    const bool on = !IsSoloed(t.strip);
    if (exclusive) {
        const int n = BusTrack_GetRowCount(view->project, 0);
        for (int r = 0; r < n; ++r) {
            tMIXERSTRIP* other = BusTrack_GetStripForRow(view->project, r, 0);
            if (other && other != t.strip && IsSoloed(other))
                MixerStrip_SetSolo(view->project, other, 0, STRIPDATA_BUSROW);
        }
    }
    MixerStrip_SetSolo(view->project, t.strip, on ? 1 : 0, STRIPDATA_BUSROW);
    Model_OrChanges(view->project, 0x4000);
}

void SetMinimised(tTRACKVIEW* view, const tBUSTARGET& t, int command)
{
    // Both states are read before either is changed, since the new values are derived from the old
    // pair. Example: with the rows maximised, BUSCMD_MINIMISE minimises the row even if it was
    // minimised already and leaves the maximised state; BUSCMD_MAXIMISE restores the row first and
    // then flips the maximised state.
    const bool minimised = BusTrack_IsRowMinimised(view, t.row);
    const bool maximised = BusTrack_IsMaximised(view);
    if (command == BUSCMD_MINIMISE) {
        // A minimised row comes back; any other row (or every row while maximised) minimises.
        const bool restore = minimised && !maximised;
        BusTrack_SetRowMinimised(view, t.row, restore ? 0 : 1);
        BusTrack_SetMaximised(view, 0);
    } else {
        BusTrack_SetRowMinimised(view, t.row, 0);
        BusTrack_SetMaximised(view, maximised ? 0 : 1);
    }
    HeightsDone(view);
}

// The envelope of a kind inserted (or, when asked and present, removed) as one undo step; a hidden
// kind shows again first, and an envelope that was hidden is shown, not removed.
int32_t ToggleEnvelope(tTRACKVIEW* view, const tBUSTARGET& t, int32_t kind, int removeIfPresent)
{
    tPROJECT* p = view->project;
    if (!t.envelopes)
        return 1;
    // Remembered before the kind is switched on, because the later decision depends on what the
    // user could see. An envelope that was present but hidden must not be removed by the command
    // that reveals it.
    const bool wasShown = TrackEnvelope_IsKindShown(kind, nullptr);
    if (!wasShown)
        TrackEnvelope_SetKindShown(p, kind, 1);
    tENVELOPE* present = EnvelopeSet_Find(t.envelopes, kind);
    // Nothing is edited on this path, so no undo step is opened. The result is 0 when the call
    // merely made the kind visible and 1 when it was visible already.
    if (present && (!removeIfPresent || !wasShown)) {
        TrackView_InvalidateParts(view, TVPART_TRACKAREA);
        return wasShown ? 1 : 0;   // only inserted, never removed
    }
    (void)EditTx_Begin(p, t.video ? (present ? EDITKIND_DELETEVIDEOBUSENVELOPE : EDITKIND_ADDVIDEOBUSENVELOPE)
                            : (present ? EDITKIND_DELETEBUSENVELOPE : EDITKIND_ADDBUSENVELOPE), nullptr);
    // The undo data is saved before the envelope set is touched; saved later, it would hold the
    // changed set and undo would restore nothing. The video row saves the output's envelopes, a
    // strip row its strip by kind and index.
    if (t.video)
        EditTx_SaveProjectPart(p, nullptr, UNDOSAVE_OUTPUTENVELOPES, 0);
    else
        EditTx_SaveBus(p, t.strip->nKind, t.strip->nIndex, UNDOSAVE_STRIPCHANGED);
    NKRESULT hr;
    {
        // The lock covers just the change to the set and is released at the closing brace, before
        // the undo step is marked and ended.
        CProjectLock lock(p, 1);
        hr = present ? EnvelopeSet_RemoveKind(t.envelopes, t.params, kind)
                     : TrackEnvelope_CreateKind(p, t.envelopes, t.video ? TRACKTYPE_VIDEO : TRACKTYPE_AUDIO, kind, t.params);
    }
    // A removal that returns 1 counts as a change, while an insertion that returns 1 does not. An
    // unchanged set is not marked dirty, and its step ends with 1 instead of 0.
    const bool changed = hr == NK_S_OK || (present && hr == 1);
    if (changed)
        EditTx_MarkDirty(p);
    (void)EditTx_End(p, changed ? 0 : 1);
    Project_OrChanges(p, 0x20000000);
    TrackView_InvalidateParts(view, TVPART_TRACKAREA);
    // A failure code is passed on to the caller; each other outcome gives 1, including an
    // insertion that changed nothing.
    return NK_FAILED(hr) ? (int32_t)hr : 1;
}

void SetAutomationState(tTRACKVIEW* view, const tBUSTARGET& t, int command)
{
    if (!t.params)
        return;
    switch (command) {
    case BUSCMD_AUTOMATIONOFF: t.params->SetAutomationState(AUTOSTATE_OFF); break;
    case BUSCMD_AUTOMATIONREAD: t.params->SetAutomationState(AUTOSTATE_READ); break;
    default:
        // Touch and latch are the same write state and differ in the write mode alone: 0 for
        // touch, 1 for latch. The default branch relies on the caller sending just the four
        // automation commands here.
        t.params->SetAutomationState(AUTOSTATE_WRITE);
        t.params->SetWriteMode(command == BUSCMD_AUTOMATIONLATCH ? 1 : 0);
        break;
    }
    Model_OrChanges(view->project, 0x800000);
    TrackView_InvalidateParts(view, TVPART_NOTRACKAREA | TVPART_BUSROWS | TVPART_TRACKLIST | TVPART_VSCROLL);
}

void ToggleShowAutomation(tTRACKVIEW* view, const tBUSTARGET& t)
{
    if (t.video) {
        Project_SetShowVideoAutomation(view->project, Project_GetShowVideoAutomation(view->project) ? 0 : 1);
    } else if (t.object) {
        // A strip's flag lives in its row object, so the strip is notified as well; the video row
        // goes through the project's setter instead.
        t.object->m_bShowAutomation = t.object->m_bShowAutomation ? 0 : 1;
        MixerStrip_NotifyData(t.strip, 3, 13);
    }
    Model_OrChanges(view->project, 0x800000);
    TrackView_InvalidateParts(view, TVPART_NOTRACKAREA | TVPART_BUSROWS | TVPART_TRACKLIST | TVPART_VSCROLL);
}

} // namespace

// Cases that change a shown value break out of the switch to the shared change flag and repaint at
// the end. Cases that return directly do their own updating or need none. A null view or project
// gives 1 and nothing happens.
int32_t BusTrack_HeaderCommand(tTRACKVIEW* view, tTVPANE*, int command, int removeIfPresent, tMIXERSTRIP* strip)
{
    if (!view || !view->project)
        return 1;
    const tBUSTARGET t = Resolve(view, strip);
    // Sampled once while the command runs. Ctrl makes BUSCMD_SOLO and BUSCMD_MUTE exclusive; the
    // separate toggle and exclusive commands ignore the key, so a shortcut that contains Ctrl
    // keeps its plain meaning.
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    switch (command) {
    case BUSCMD_MINIMISE:
    case BUSCMD_MAXIMISE:
        // A strip that has no place among the rows gives a negative row, which must not reach the
        // height functions.
        if (t.row >= 0 && (t.video || t.object))
            SetMinimised(view, t, command);
        return 1;
    case BUSCMD_KEYFRAMES:
        if (t.video) {
            Project_ShowOutputFxLanes(view->project, Project_IsOutputFxExpanded(view->project) ? 0 : 1);
            HeightsDone(view);
        } else if (t.object) {
            // A strip's surround keyframe rows: one lane each, or all in one.
            t.object->m_bKeyframesShown = t.object->m_bKeyframesShown ? 0 : 1;
            HeightsDone(view);
        }
        return 1;
    case BUSCMD_SOLO: ToggleSolo(view, t, ctrl); break;
    case BUSCMD_TOGGLESOLO: ToggleSolo(view, t, false); break;
    case BUSCMD_SOLOEXCLUSIVE: ToggleSolo(view, t, true); break;
    case BUSCMD_MUTE: ToggleMute(view, t, false, ctrl); break;
    case BUSCMD_TOGGLEMUTE: ToggleMute(view, t, false, false); break;
    case BUSCMD_MUTEEXCLUSIVE: ToggleMute(view, t, false, true); break;
    case BUSCMD_TRIMMUTE: ToggleMute(view, t, true, false); break;
    case BUSCMD_BYPASSOUTPUT:
        if (t.video) {
            int32_t context = 0;
            BusTrack_GetVideoBus(view->project, t.row, &context, 1);
            VideoCtx_SetFlagBit2(view->project, context, VideoCtx_GetFlagBit2(view->project, context) ? 0 : 1);
            Model_OrChanges(view->project, 0x20000);
        }
        break;
    case BUSCMD_SHOWAUTOMATION: ToggleShowAutomation(view, t); break;
    case BUSCMD_SCROLLFOCUSED: BusTrack_ScrollFocusedRowIntoView(view); return 1;
    case BUSCMD_AUTOMATIONOFF: case BUSCMD_AUTOMATIONREAD: case BUSCMD_AUTOMATIONTOUCH: case BUSCMD_AUTOMATIONLATCH:
        SetAutomationState(view, t, command);
        break;
    case BUSCMD_DELETE:
        // The strip's own test guards the deletion here too, so a key command cannot get past a
        // menu item that is greyed.
        if (t.strip && !t.video && MixerStrip_IsDeletable(t.strip))
            BusModel_DeleteStrip(view->project, t.strip->nIndex, t.strip->nKind, 1);
        return 1;
    case BUSCMD_VOLUMEENVELOPE:
    case BUSCMD_PANENVELOPE:
    case BUSCMD_MUTEENVELOPE: {
        if (t.video || !t.strip)
            return 1;
        const int32_t kind = command == BUSCMD_VOLUMEENVELOPE ? ENVKIND_VOLUME
                             : command == BUSCMD_PANENVELOPE ? ENVKIND_PAN : ENVKIND_MUTE;
        // No pan on the 5.1 master, nor on a strip that has no pan of either kind.
        if (kind == ENVKIND_PAN
            && ((t.strip->nKind == STRIPKIND_MASTER && BusModel_GetMasterMode(view->project) == NKMIXER_51)
                || (!BusModel_HasStereoPan(view->project, t.strip->nKind, t.strip->nIndex)
                    && !BusModel_HasSurroundPan(view->project, t.strip->nKind, t.strip->nIndex))))
            return 1;
        return ToggleEnvelope(view, t, kind, removeIfPresent);
    }
    case BUSCMD_FADEENVELOPE:
    case BUSCMD_BLURENVELOPE:
    case BUSCMD_SUPERSAMPLEENVELOPE:
    case BUSCMD_VIDEOMUTEENVELOPE: {
        if (!t.video)
            return 1;
        const int32_t kind = command == BUSCMD_FADEENVELOPE ? ENVKIND_FADETOCOLOR
                             : command == BUSCMD_BLURENVELOPE ? ENVKIND_MOTIONBLUR
                             : command == BUSCMD_SUPERSAMPLEENVELOPE ? ENVKIND_SUPERSAMPLING : ENVKIND_MUTE;
        // The video mute shares ENVKIND_MUTE with the strips; the two stay apart because
        // t.envelopes is the output's set here and the strip's set above.
        return ToggleEnvelope(view, t, kind, removeIfPresent);
    }
    case BUSCMD_FADETOP:
    case BUSCMD_FADEBOTTOM:
        if (t.video) {
            int32_t context = 0;
            BusTrack_GetVideoBus(view->project, t.row, &context, 1);
            BusTrack_PickFadeColor(view, context, command == BUSCMD_FADETOP ? TRACKCOLOR_FADETOP : TRACKCOLOR_FADEBOTTOM);
        }
        return 1;
    case BUSCMD_FXAUTOMATION:
        if (t.strip && t.envelopes && !t.video
            && FxParamChooser_RunForBus(WindowHook_FrameWindow(), t.strip, t.envelopes, 0) == NK_S_OK) {
            TrackView_InvalidateParts(view, TVPART_TRACKAREA);
            if (view->hwnd)
                UpdateWindow(view->hwnd);
        }
        return 0;
    default:
        // The effect envelope filter: one shown alone, all, none, or a step through them.
        if (TrackList_FxAutomationCommand(view, t.envelopes, (UINT)command))
            return 0;
        // Reached by commands that neither the switch nor the effect envelope filter took, such as
        // opening the effects, renaming and the slider choice. The filter is asked first and ends
        // the command when it accepts it.
        return BusTrack_HeaderUiCommand(view, command, t.row, t.video, t.strip);
    }
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
    TrackView_InvalidateParts(view, TVPART_NOTRACKAREA | TVPART_BUSROWS | TVPART_TRACKLIST | TVPART_VSCROLL);
    return 1;
}

void BusTrack_RenameRow(tTRACKVIEW* view, tMIXERSTRIP* strip, const wchar_t* name)
{
    // The strip's engine object holds the name, so a strip without one cannot be renamed. The
    // checks come before the undo step opens, and no path below leaves that step open.
    if (!view || !view->project || !strip || !strip->pEngine || !name)
        return;
    tPROJECT* p = view->project;
    (void)EditTx_Begin(p, EDITKIND_TRACKNAME, nullptr);
    EditTx_SaveBus(p, strip->nKind, strip->nIndex, UNDOSAVE_STRIP);
    // The strip is saved just before this call so that undo has the old name. Listeners are told
    // of the rename only when the engine accepted it; otherwise the step ends with 1 and nothing
    // is marked dirty.
    const bool done = SUCCEEDED(strip->pEngine->SetName(name));
    if (done) {
        EditTx_MarkDirty(p);
        MixerStrip_NotifyData(strip, 0, STRIPNOTE_RENAMED);
    }
    (void)EditTx_End(p, done ? 0 : 1);
    TrackView_InvalidateParts(view, TVPART_NOTRACKAREA | TVPART_BUSROWS | TVPART_TRACKLIST | TVPART_VSCROLL);
}
