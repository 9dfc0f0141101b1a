// The Mixer view's gestures: faders, pan, buttons, selection, typed values and the menus.
#include "mixer/mixer_view_internal.h"

#include <math.h>

#include <algorithm>

#include "include/prefs.h"
#include "mixer/mixer.h"
#include "model/bus_routing.h"
#include "model/bus_track_row.h"
#include "model/surround_envelopes.h"
#include "audio/mix/audio_pan.h"
#include "mixer/surround_panner.h"
#include "model/model_util.h"
#include "nkkernel.h"
#include "plugins/fxchain/fx_chain.h"
#include "resources/editing_res.h"
#include "timeline/inplace_edit.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "tracks/bus_rows.h"
#include "tracks/strip_menus.h"

namespace {

// ---- Gestures ----

std::vector<tMIXERSTRIPVIEW*> SelectedOthers(const tMIXERSTRIPVIEW* grabbed)
{
    // A grabbed strip that is not selected moves alone, and so does the preview: both give an
    // empty list. Otherwise the list holds the other selected columns that have a parameter set,
    // so callers can touch and write them without testing for one.
    std::vector<tMIXERSTRIPVIEW*> out;
    if (!MixerView_Selected(grabbed) || grabbed->nKind == STRIPKIND_PREVIEW)
        return out;
    for (tMIXERSTRIPVIEW* r : MixerView_Columns())
        if (r != grabbed && MixerView_Selected(r) && r->nKind != STRIPKIND_PREVIEW && MixerView_ParamsOf(r))
            out.push_back(r);
    return out;
}

} // namespace

// The layout pass runs first, so the index is looked up in the current column list. An index
// outside the list gives null, and that includes the -1 of a hit test outside the columns or of a
// cleared pressedIndex; callers test the pointer instead of the index.
tMIXERSTRIPVIEW* MixerView_ColumnAt(int32_t index)
{
    std::vector<tMIXERSTRIPVIEW*> cols = MixerView_LayoutAll();
    return index >= 0 && index < (int32_t)cols.size() ? cols[(size_t)index] : nullptr;
}

// Asks for a repaint of one column without erasing its background. Nothing happens while the view
// is closed, for a null strip or for a column whose rectangle is empty, so the write paths can
// call it without checks.
void MixerView_InvalidateStrip(const tMIXERSTRIPVIEW* r)
{
    tMIXERVIEW* v = MixerView_Get();
    if (v && v->hwnd && r && !MixerView_RectEmpty(r->rcColumn))
        InvalidateRect(v->hwnd, &r->rcColumn, FALSE);
}

namespace {

// Fader codes in this file: -2 is the input fader, -1 the output fader, 0 and up a channel group.
// Code that tests "group < 0" for the output must have dealt with -2 before.
constexpr int kInputFader = -2;

// Sets or releases the mouse touch on the level parameter of each of the group's channels. A group
// outside the strip's present groups is ignored. BeginFader and EndFader call it in pairs, with on
// as 1 and then 0.
void TouchGroup(tMIXERSTRIPVIEW* r, int group, int on)
{
    CParamSet* set = MixerView_ParamsOf(r);
    if (!set || group < 0 || group >= r->nGroups)
        return;
    for (int c = 0; c < r->aGroups[group].nChannels; ++c)
        set->SetTouchNow(PARAM_VOLUME_STATIC, r->aGroups[group].anLevel[c], TOUCH_MOUSE, on, 0);
}

// Starts a fader gesture: notes which fader of which column is held and its two starting levels,
// then opens the undo gesture and touches the parameters. ApplyFader works out each later position
// from these starting levels, so they are read before anything is written.
void BeginFader(tMIXERSTRIPVIEW* r, int group)
{
    tMIXERVIEW* v = MixerView_Get();
    v->gesture = GESTURE_FADER;
    v->pressedIndex = r->nIndex;
    v->group = group;
    v->startValue[0] = group == kInputFader ? MixerView_InputLevelOf(r, 0) : group < 0 ? MixerView_LevelOf(r, 0) : MixerView_GroupLevelOf(r, group, 0);
    v->startValue[1] = group == kInputFader ? MixerView_InputLevelOf(r, 1) : group < 0 ? MixerView_LevelOf(r, 1) : MixerView_GroupLevelOf(r, group, 1);
    v->gang = false;
    // EndFader has the matching early exit for the input fader, so neither BeginGesture nor a
    // touch is left without its counterpart. A change to one of the two exits needs the same
    // change in the other.
    if (group == kInputFader)
        return;   // the engine's input level: no touches
    CParamSet* set = MixerView_ParamsOf(r);
    if (set)
        set->BeginGesture();
    if (group >= 0) {
        // A channel group moves alone.
        TouchGroup(r, group, 1);
        return;
    }
    // The strip itself is touched first, then the other selected strips. Each of those keeps its
    // own starting levels in anStart, which ApplyFader adds the movement to. The gang flag stays
    // false when there are no others, and the follow-up loops are then skipped.
    MixerView_Touch(r, MixerView_LevelType(r), 1);
    for (tMIXERSTRIPVIEW* o : SelectedOthers(r)) {
        o->anStart[0] = MixerView_LevelOf(o, 0);
        o->anStart[1] = MixerView_LevelOf(o, 1);
        MixerView_Touch(o, MixerView_LevelType(o), 1);
        v->gang = true;
    }
}

// Maps a fader code to the strip's control. A code that is neither the input nor a valid group,
// such as -1, gives the output fader.
tNKFADERINST* FaderOf(tMIXERSTRIPVIEW* r, int group)
{
    return group == kInputFader ? &r->inFader : group >= 0 && group < MIXER_MAX_GROUPS ? &r->aGroupFaders[group] : &r->fader;
}

// The fader's positions written: a one-thumb fader moves both channels by its change from the
// press (their distance kept), a two-thumb one gives each channel.
void ApplyFader(tMIXERSTRIPVIEW* r, tNKFADERINST* fader)
{
    // Reads the thumb positions back from the control, so the control must already have moved when
    // this runs. The levels then go to the input, a channel group or the output, as v->group says.
    tMIXERVIEW* v = MixerView_Get();
    int32_t pos[2] = {};
    FaderInst_Message(fader, NKFADER_GETPOS2, 0, reinterpret_cast<LPARAM>(pos));
    int32_t left = pos[0], right = pos[1];
    // With one thumb, pos[0] is the left level and the right one gets the same change. Starting
    // from -60 and -100, a thumb at -30 has moved by 30, which gives -30 on the left and -70 on
    // the right.
    if (!FaderInst_IsStereo(fader)) {
        left = v->startValue[0] + (pos[0] - v->startValue[0]);
        right = v->startValue[1] + (pos[0] - v->startValue[0]);
    }
    if (v->group == kInputFader) {
        MixerView_WriteInputLevel(r, left, right);
        MixerView_InvalidateStrip(r);
        return;
    }
    if (v->group >= 0) {
        MixerView_WriteGroupLevel(r, v->group, left, right);
        MixerView_InvalidateStrip(r);
        return;
    }
    // Both levels are brought into the strip's range before they are written, and the movement for
    // the ganged strips is taken from these limited values. The others therefore follow what this
    // strip really did, not how far the pointer went.
    left = MixerView_Clamp(left, MixerView_TopOf(r));
    right = MixerView_Clamp(right, MixerView_TopOf(r));
    MixerView_WriteLevel(r, left, right);
    if (v->gang) {
        // The others follow by the grabbed thumb's change, as far as their own range allows.
        const bool second = FaderInst_Message(fader, NKFADER_GETGRABBED, 0, 0) == 1;
        // The movement counts from the press, not from the last mouse move. If the grabbed level
        // goes from -60 to -90, moved is -30, and a strip that started at -200 and -100 is written
        // as -230 and -130. Because anStart does not change during the drag, dragging back brings
        // the others back too.
        const int32_t moved = second ? right - v->startValue[1] : left - v->startValue[0];
        for (tMIXERSTRIPVIEW* o : SelectedOthers(r)) {
            MixerView_WriteLevel(o, o->anStart[0] + moved, o->anStart[1] + moved);
            MixerView_InvalidateStrip(o);
        }
    }
    MixerView_InvalidateStrip(r);
}

// Closes what BeginFader opened: releases the touches, ends the undo gesture and clears the state;
// with cancel it first writes the grabbed fader's starting levels back. It may be called twice for
// one drag, from the control's callback and from the mouse handler, since the second call finds no
// fader gesture and returns.
void EndFader(tMIXERSTRIPVIEW* r, bool cancel)
{
    tMIXERVIEW* v = MixerView_Get();
    if (v->gesture != GESTURE_FADER)
        return;
    if (v->group == kInputFader) {
        if (cancel)
            MixerView_WriteInputLevel(r, v->startValue[0], v->startValue[1]);
        v->group = -1;
        v->gesture = GESTURE_NONE;
        return;
    }
    if (v->group >= 0) {
        if (cancel)
            MixerView_WriteGroupLevel(r, v->group, v->startValue[0], v->startValue[1]);
        TouchGroup(r, v->group, 0);
    } else {
        if (cancel)
            MixerView_WriteLevel(r, v->startValue[0], v->startValue[1]);
        MixerView_Touch(r, MixerView_LevelType(r), 0);
    }
    // The others are found through the selection again, so it must be the same as at the press for
    // each touch to be released. A click cannot change it in between, because the mouse-down
    // handler returns while a gesture is running.
    v->group = -1;
    if (v->gang)
        for (tMIXERSTRIPVIEW* o : SelectedOthers(r))
            MixerView_Touch(o, MixerView_LevelType(o), 0);
    // The gesture ends after the last use of the strip's view record. Recording the undo step may
    // give the strip new records, so r must not be read below this point.
    CParamSet* set = MixerView_ParamsOf(r);
    if (set)
        set->EndGesture(cancel ? 1 : 0);
    v->gang = false;
    v->gesture = GESTURE_NONE;
    if (MixerView_Project())
        Model_OrChanges(MixerView_Project(), 0x4000);
}

// The kernel faders' ids: the output, the input, then the channel groups.
enum : uint32_t { FADERID_OUTPUT = 0, FADERID_INPUT = 1, FADERID_GROUP = 2 };

// Callback of the kernel faders, with the strip's view record as its user value. The id tells
// which of the strip's faders speaks: id 0 becomes group -1, id 1 the input code, and id 3 becomes
// 3 - 2 = group 1.
void CALLBACK OnFader(tNKFADERINST* fader, uint32_t id, void* user, int code, const int32_t positions[2])
{
    tMIXERVIEW* v = MixerView_Get();
    auto* r = static_cast<tMIXERSTRIPVIEW*>(user);
    if (!v || !r)
        return;
    const int group = id == FADERID_OUTPUT ? -1 : id == FADERID_INPUT ? kInputFader : (int)(id - FADERID_GROUP);
    // A begin is taken up only when no other gesture is running. If it is refused, the test below
    // also drops the codes that follow it, because they match neither the gesture, the column nor
    // the group on record.
    if (code == NKFADER_SB_BEGIN) {
        if (v->gesture == GESTURE_NONE)
            BeginFader(r, group);
        return;
    }
    if (v->gesture != GESTURE_FADER || v->pressedIndex != r->nIndex || v->group != group)
        return;
    if (code == SB_ENDSCROLL) {
        EndFader(r, false);
        return;
    }
    // The default procedure moves the thumb first. ApplyFader then asks the control for its
    // position, so the reverse order would write the position before the move.
    FaderInst_DefScrollProc(fader, code, positions[0], 1, 10);
    ApplyFader(r, fader);
}

// One kernel fader in step with its rectangle and values: made (again for a new window or a
// change between one and two thumbs), moved, ranged and positioned; a fader with no room goes.
void SyncFader(tMIXERSTRIPVIEW* r, tNKFADERINST* fader, uint32_t id, const RECT& rect, bool stereo, int32_t top,
               const int32_t levels[2], bool locked, bool enabled)
{
    const uint32_t style = NKFADER_VERTICAL | NKFADER_TICKS | NKFADER_RELATIVE | 0x1280 | (stereo ? NKFADER_STEREO : 0);
    // A drag in progress protects the control: it is not removed, even if its rectangle has become
    // empty or the number of thumbs should change, and its position is not overwritten. Those
    // changes wait for the first sync after the release.
    const bool dragging = fader->state && FaderInst_Message(fader, NKFADER_GETGRABBED, 0, 0) >= 0;
    if (fader->state && !dragging && (MixerView_RectEmpty(rect) || (FaderInst_IsStereo(fader) != 0) != stereo))
        FaderInst_Deinit(fader);
    // After the removal above, an empty rectangle leaves nothing to do. This is also how a fader
    // that was never made stays unmade while it has no room.
    if (MixerView_RectEmpty(rect) && !dragging)
        return;
    if (!fader->state) {
        // When the control cannot be made, the strip goes without this fader for now. Its state is
        // still empty, so the next sync tries again.
        if (FaderInst_Init(fader, style, &rect, MixerView_Get()->hwnd, id, OnFader, r) != 0)
            return;
        FaderInst_Message(fader, NKFADER_SETDBLCLK, 0, 1);
    }
    // New and existing controls take the same path from here. The range goes in before the
    // position, so that the position is judged by the new limits; the default of 0 is 0.0 dB, as
    // positions are tenths of a dB.
    FaderInst_Move(fader, &rect);
    FaderInst_Message(fader, NKFADER_SETMIN, 0, MIXER_LEVEL_FLOOR);
    FaderInst_Message(fader, NKFADER_SETMAX, 0, top);
    FaderInst_Message(fader, NKFADER_SETDEFAULT, 0, 0);
    FaderInst_Message(fader, NKFADER_SETLOCKED, 0, locked ? 1 : 0);
    FaderInst_Message(fader, WM_ENABLE, enabled ? 1 : 0, 0);
    // While the thumb is held, the control's position is the source of the level. Setting it from
    // the stored value would pull the thumb away from the pointer.
    if (!dragging)
        FaderInst_Message(fader, NKFADER_SETPOS2, 0, reinterpret_cast<LPARAM>(levels));
}

// Callback of the surround pan control. Begin, move and end make up one gesture with one undo
// step; a double click opens the panner and a speaker change is a step of its own, both outside
// that gesture. A strip without a parameter set is ignored.
void CALLBACK OnPanControl(tNKPANINST* pan, uint32_t, void* user, int code, int passive)
{
    tMIXERVIEW* v = MixerView_Get();
    auto* r = static_cast<tMIXERSTRIPVIEW*>(user);
    tPROJECT* p = MixerView_Project();
    CParamSet* set = MixerView_ParamsOf(r);
    if (!v || !r || !p || !set)
        return;
    tNKPANPOS pos = {};
    PanInst_Message(pan, NKPAN_GETPOS, 0, reinterpret_cast<LPARAM>(&pos));
    // While the strip shows automation, the automated pair of parameters is read, touched and
    // written, otherwise the static pair. Position x goes with the pan parameter and y with the
    // surround one.
    const int a = MixerView_ShowsAutomation(r) ? 1 : 0;
    const int32_t tx = ParamType_Pair(a, PARAM_PAN), ty = ParamType_Pair(a, PARAM_SURROUNDY);
    switch (code) {
    case NKPAN_CODE_DBLCLK:
        (void)SurroundPanner_OpenBus(r->pStrip, v->hwnd, &r->rcPan, a);
        return;
    case NKPAN_CODE_SPEAKERS:
        // The strip stops (or starts) feeding a speaker: its routing, one undo step of its own.
        // (Recording the step may give the strip new records: the record is not read after.)
        InvalidateRect(v->hwnd, nullptr, FALSE);
        MixerStrip_SetSpeakerMutes(p, r->pStrip, (int32_t)pos.speakers);
        return;
    case NKPAN_CODE_BEGIN:
        v->gesture = GESTURE_SURROUND;
        v->pressedIndex = r->nIndex;
        v->panStart[0] = set->GetValue(tx, 0);
        v->panStart[1] = set->GetValue(ty, 0);
        v->panWrote = false;
        // The undo gesture opens before the touches, and the end case releases the touches before
        // it closes the gesture. Keep both parameters in step here: a touch set on x or y has to
        // be released on the same one.
        set->BeginGesture();
        set->SetTouchNow(tx, 0, TOUCH_MOUSE, 1, 0);
        set->SetTouchNow(ty, 0, TOUCH_MOUSE, 1, 0);
        return;
    case NKPAN_CODE_MOVE:
        // Moves count only inside a gesture that the begin code started. panWrote remembers
        // whether a position was written at all, which decides at the end whether the press leaves
        // an undo step.
        if (v->gesture == GESTURE_SURROUND && SurroundPan_WritePosition(set, a, (float)pos.x, (float)pos.y))
            v->panWrote = true;
        MixerView_InvalidateStrip(r);
        return;
    case NKPAN_CODE_END: {
        if (v->gesture != GESTURE_SURROUND)
            return;
        // A press that moved nothing (and wrote no automation pass) leaves no undo step.
        const bool none = !v->panWrote && ParamSet_GetParamMode(set, tx, 0) != PARAMMODE_WRITING &&
                          ParamSet_GetParamMode(set, ty, 0) != PARAMMODE_WRITING;
        set->SetTouchNow(tx, 0, TOUCH_MOUSE, 0, 0);
        set->SetTouchNow(ty, 0, TOUCH_MOUSE, 0, 0);
        v->gesture = GESTURE_NONE;
        v->pressedIndex = -1;
        MixerView_InvalidateStrip(r);
        Model_OrChanges(p, 0x4000);
        // Last: recording the step may give the strip new records.
        set->EndGesture(none ? 1 : 0);
        return;
    }
    default: return;
    }
}

// The surround pan control in step with the strip: made while the strip has one, given the
// master's speakers, the strip's position and routing, its look and whether it can move.
void SyncPan(tMIXERSTRIPVIEW* r, bool enabled)
{
    tPROJECT* p = MixerView_Project();
    // The control goes when the strip no longer has a surround pan or its pan box has no room, but
    // not in the middle of a drag. In that case a later sync removes it.
    if (!MixerView_HasSurroundPan(r) || MixerView_RectEmpty(r->rcPan)) {
        if (r->pan.state && !PanInst_Message(&r->pan, NKPAN_ISDRAGGING, 0, 0))
            PanInst_Deinit(&r->pan);
        return;
    }
    // The pan type comes through an optional hook. Without the hook the control takes the look
    // that is not the film one.
    const bool film = MixerStrip_GetHooks().pfnGetPanType && MixerStrip_GetHooks().pfnGetPanType(r->pStrip) == PANTYPE_FILM;
    if (!r->pan.state && PanInst_Init(&r->pan, 13 | (film ? NKPAN_FILM : 0), &r->rcPan, MixerView_Get()->hwnd,
                                      (uint32_t)r->nIndex, OnPanControl, r) != 0)
        return;
    // The id is the column index, which can change while the control lives on, so it is set again
    // on each sync.
    PanInst_SetId(&r->pan, (uint32_t)r->nIndex);
    PanInst_Move(&r->pan, &r->rcPan);
    // The control's speaker bits are the channel mask's.
    PanInst_Message(&r->pan, NKPAN_SETLAYOUT, 0,
                    (LPARAM)(SpeakerMask_ForChannelCount(BusModel_GetMasterChannels(p)) & NKPAN_SPK_ALL & ~NKPAN_SPK_LFE));
    PanInst_Message(&r->pan, NKPAN_SETFILM, 0, film ? 1 : 0);
    PanInst_SetAutomationLook(&r->pan, MixerView_ShowsAutomation(r) ? TRUE : FALSE);
    PanInst_Message(&r->pan, NKPAN_ENABLE, 0, enabled ? 1 : 0);
    CParamSet* set = MixerView_ParamsOf(r);
    const int a = MixerView_ShowsAutomation(r) ? 1 : 0;
    // Position and speaker mask go in together. A strip without a parameter set shows 0, 0. The
    // mask comes from the strip's routing, and the speakers code of OnPanControl sends a changed
    // one back there.
    const tNKPANPOS pos = {set ? set->GetValue(ParamType_Pair(a, PARAM_PAN), 0) : 0.0,
                           set ? set->GetValue(ParamType_Pair(a, PARAM_SURROUNDY), 0) : 0.0, -1,
                           (uint32_t)MixerStrip_GetSpeakerMask(r->pStrip)};
    PanInst_Message(&r->pan, NKPAN_SETPOS, 0, reinterpret_cast<LPARAM>(&pos));
}

} // namespace

// Brings a strip's faders and pan control into line with its rectangles, values and automation
// state. Values flow one way here, from the strip to the controls; the way back runs through
// OnFader and OnPanControl.
void MixerView_SyncFaders(tMIXERSTRIPVIEW* r)
{
    tMIXERVIEW* v = MixerView_Get();
    if (!v || !v->hwnd)
        return;
    // The controls belong to the window they were made in. When the view sits on another window,
    // all of them are dropped and the new host is noted, and the calls below make them again.
    if (r->hFaderHost != v->hwnd) {
        // Made for a window that has gone.
        FaderInst_Deinit(&r->fader);
        FaderInst_Deinit(&r->inFader);
        for (tNKFADERINST& f : r->aGroupFaders)
            FaderInst_Deinit(&f);
        PanInst_Deinit(&r->pan);
        r->hFaderHost = v->hwnd;
    }
    CParamSet* set = MixerView_ParamsOf(r);
    const bool automated = MixerView_ShowsAutomation(r);
    // Under read automation the fader follows the envelope and cannot be moved.
    const bool enabled = !(automated && set && ParamSet_GetAutomationState(set) == AUTOSTATE_READ);
    // A preview column, or one without an engine strip, counts as locked and is not asked for its
    // channel lock.
    const bool locked = r->pStrip && r->nKind != STRIPKIND_PREVIEW ? MixerStrip_IsChannelLocked(r->pStrip) : true;
    const int32_t out[2] = {MixerView_LevelOf(r, 0), MixerView_LevelOf(r, 1)};
    // Two thumbs while the trim levels of both channels show; one for an automated level.
    SyncFader(r, &r->fader, FADERID_OUTPUT, r->rcFader, r->nKind != STRIPKIND_PREVIEW && !automated, MixerView_TopOf(r), out,
              locked, enabled);
    const int32_t in[2] = {MixerView_InputLevelOf(r, 0), MixerView_InputLevelOf(r, 1)};
    SyncFader(r, &r->inFader, FADERID_INPUT, r->rcInFader, false, MIXER_LEVEL_TOP, in, true, true);
    // The loop covers all possible groups, not just the present ones. A group beyond nGroups
    // passes an empty rectangle, so SyncFader removes a fader left from a layout with more groups.
    // Its levels are given as 0 and its aGroups entry is not read.
    for (int i = 0; i < MIXER_MAX_GROUPS; ++i) {
        const bool shown = i < r->nGroups;
        const int32_t levels[2] = {shown ? MixerView_GroupLevelOf(r, i, 0) : 0, shown ? MixerView_GroupLevelOf(r, i, 1) : 0};
        SyncFader(r, &r->aGroupFaders[i], FADERID_GROUP + (uint32_t)i, shown ? r->aGroups[i].rcFader : RECT{},
                  false, MIXER_LEVEL_TOP, levels, true, true);
    }
    SyncPan(r, enabled);
}

namespace {

// Turns a client x into a pan value from -100 to 100, with 3 pixels kept free at each end of the
// box. For a box from 0 to 106 the span is 100: x 3 gives -100, x 28 gives -50 and x 53 gives 0.
// Points outside are limited to the ends, and the span is at least 1, so a very narrow box cannot
// divide by zero.
int32_t PanAtX(const tMIXERSTRIPVIEW* r, int x)
{
    const int span = std::max(1L, r->rcPan.right - r->rcPan.left - 6);
    return std::clamp((int32_t)lround(double(x - r->rcPan.left - 3) * 200.0 / span) - 100, -100, 100);
}

// The parameter holds the pan as a fraction, so -50 hundredths are stored as -0.5. An unchanged
// value is not written, which keeps a mouse that moves within one step from adding writes.
void WritePan(tMIXERSTRIPVIEW* r, int32_t hundredths)
{
    CParamSet* set = MixerView_ParamsOf(r);
    if (set && MixerView_PanOf(r) != hundredths)
        ParamSet_WriteAutomationNow(set, MixerView_PanType(r), 0, 2, hundredths * 0.01f, 1);
    MixerView_InvalidateStrip(r);
}

} // namespace

// Flips the strip's mute and carries the result to other strips. Without exclusive, the other
// selected strips take the clicked strip's new value instead of flipping their own: with A on, B
// muted and both selected, a click on A mutes A and leaves B muted.
void MixerView_ToggleMute(tMIXERSTRIPVIEW* r, bool exclusive)
{
    CParamSet* set = MixerView_ParamsOf(r);
    if (!set)
        return;
    const bool automated = MixerView_ShowsAutomation(r);
    // Under read automation the envelope decides the mute, so the button does nothing.
    if (automated && ParamSet_GetAutomationState(set) == AUTOSTATE_READ)
        return;
    // The clicked strip decides between the automated and the static mute, and the others are
    // compared and written in that same parameter. Any value other than 0 means muted.
    const int32_t type = automated ? PARAM_MUTE : PARAM_MUTE_STATIC;
    const float value = set->GetValue(type, 0) == 0.0f ? 1.0f : 0.0f;
    ParamSet_WriteAutomationNow(set, type, 0, 2, value, 1);
    // Strips that already have the wanted value are not written. Exclusive clears the other mutes
    // only when the clicked strip has just been muted; when it has just been unmuted, the others
    // stay as they are.
    for (tMIXERSTRIPVIEW* o : MixerView_Columns()) {
        if (o == r || o->nKind == STRIPKIND_PREVIEW)
            continue;
        CParamSet* os = MixerView_ParamsOf(o);
        if (!os)
            continue;
        // Exclusive: only this one stays muted; else the selection follows the clicked strip.
        if (exclusive && value != 0.0f && os->GetValue(type, 0) != 0.0f)
            ParamSet_WriteAutomationNow(os, type, 0, 2, 0.0f, 1);
        else if (!exclusive && MixerView_Selected(r) && MixerView_Selected(o) && os->GetValue(type, 0) != value)
            ParamSet_WriteAutomationNow(os, type, 0, 2, value, 1);
    }
    Model_OrChanges(MixerView_Project(), 0x4000);
}

// Works on the engine's solo state through the strip functions, not through parameters. Exclusive
// switches off the other solos, whether the clicked strip goes on or off.
void MixerView_ToggleSolo(tMIXERSTRIPVIEW* r, bool exclusive)
{
    tPROJECT* p = MixerView_Project();
    if (!r->pStrip || !p)
        return;
    // The new state is settled before the loop changes other strips. Without exclusive, each other
    // selected strip flips its own solo: with A off, B on and both selected, a click on A turns A
    // on and B off.
    const bool on = !MixerView_Soloed(r);
    for (tMIXERSTRIPVIEW* o : MixerView_Columns()) {
        if (o == r || o->nKind == STRIPKIND_PREVIEW)
            continue;
        if (exclusive && MixerView_Soloed(o))
            MixerStrip_SetSolo(p, o->pStrip, 0, STRIPDATA_MIXERWND);
        else if (!exclusive && MixerView_Selected(r) && MixerView_Selected(o))
            MixerStrip_SetSolo(p, o->pStrip, MixerView_Soloed(o) ? 0 : 1, STRIPDATA_MIXERWND);
    }
    MixerStrip_SetSolo(p, r->pStrip, on ? 1 : 0, STRIPDATA_MIXERWND);
    Model_OrChanges(p, 0x4000);
}

namespace {

void ChooseOutput(tMIXERSTRIPVIEW* r)
{
    tPROJECT* p = MixerView_Project();
    int32_t target = 0;
    // A master in mode 2 has separate outputs for its channel groups, so it gets its own menu,
    // which does the routing itself. Here there is nothing left but to report the change if
    // something was routed.
    if (p && r->nKind == STRIPKIND_MASTER && BusModel_GetMasterMode(p) == 2) {
        if (MixerView_SurroundOutputMenu(r))
            Model_OrChanges(p, PRJCHG_ROUTING);
        return;
    }
    // The menu opens under the output button. Any result other than 0 means there is no target to
    // apply, and the routing stays as it is.
    if (!p || MixerStrip_ChooseOutput(p, r->pStrip, MixerView_Get()->hwnd, r->rcOutput.left + 16, r->rcOutput.bottom, &target) != 0)
        return;
    // A selected strip takes the selection with it in one undo step. For a strip outside the
    // selection the present output is compared first, so choosing the same one again writes
    // nothing; the master's output is read by a call of its own.
    if (MixerView_Selected(r)) {
        (void)MixerView_SetOutputForSelection(r->pStrip, target);
    } else {
        const int32_t now = r->nKind == STRIPKIND_MASTER ? BusModel_GetMasterOutput(p, 0)
                                                          : BusModel_GetStripOutput(p, r->nKind, r->pStrip->nIndex);
        if (target != now)
            BusModel_SetStripOutput(p, r->pStrip->nIndex, target, r->nKind, 3, 1);
    }
    Model_OrChanges(p, PRJCHG_ROUTING);
}

// Selection is bit 0 of adwPersist[3] and is saved with the project. Focus and anchor are display
// flags: focus marks the strip last clicked, the anchor the fixed end of a shift range.
void ClickSelect(tMIXERSTRIPVIEW* r, bool shift, bool ctrl)
{
    std::vector<tMIXERSTRIPVIEW*> cols = MixerView_Columns();
    int anchor = -1;
    for (tMIXERSTRIPVIEW* o : cols)
        if (o->dwFlags & MIXSTRIP_ANCHOR)
            anchor = o->nIndex;
    // Shift selects from the anchor to the clicked strip and leaves the anchor alone. With the
    // anchor at 2, a shift click on 5 selects 2 to 5, and a further one on 1 selects 1 to 2. With
    // Ctrl as well, strips outside the range keep their selection. Without an anchor the click is
    // handled below, as if Shift were up.
    if (shift && anchor >= 0) {
        const int lo = std::min(anchor, r->nIndex), hi = std::max(anchor, r->nIndex);
        for (tMIXERSTRIPVIEW* o : cols) {
            const bool inRange = o->nIndex >= lo && o->nIndex <= hi;
            if (inRange)
                o->adwPersist[3] |= 1;
            else if (!ctrl)
                o->adwPersist[3] &= ~1u;
            o->dwFlags &= ~MIXSTRIP_FOCUS;
        }
        r->dwFlags |= MIXSTRIP_FOCUS;
    } else {
        for (tMIXERSTRIPVIEW* o : cols) {
            if (o != r && !ctrl)
                o->adwPersist[3] &= ~1u;
            o->dwFlags &= ~(MIXSTRIP_FOCUS | MIXSTRIP_ANCHOR);
        }
        // Ctrl flips this strip and leaves the others, while a plain click leaves this one
        // selected alone. A strip that Ctrl has just deselected still becomes focus and anchor, so
        // the focused strip need not be selected.
        if (ctrl)
            r->adwPersist[3] ^= 1;
        else
            r->adwPersist[3] |= 1;
        r->dwFlags |= MIXSTRIP_FOCUS | MIXSTRIP_ANCHOR;
    }
    InvalidateRect(MixerView_Get()->hwnd, nullptr, FALSE);
}

// Runs a strip button after its release. Ctrl makes mute and solo exclusive.
void RunButton(tMIXERSTRIPVIEW* r, int part, bool ctrl)
{
    switch (part) {
    case MIXPART_MUTE: MixerView_ToggleMute(r, ctrl); break;
    case MIXPART_SOLO: MixerView_ToggleSolo(r, ctrl); break;
    case MIXPART_OUTPUT: ChooseOutput(r); break;
    case MIXPART_FX:
        r->dwFlags |= MIXSTRIP_FXLATCH;
        (void)FxChainTarget_OpenBus(r->pStrip, &r->rcFx, 1, 1, 0, -1);
        r->dwFlags &= ~MIXSTRIP_FXLATCH;
        break;
    default: break;
    }
    InvalidateRect(MixerView_Get()->hwnd, nullptr, FALSE);
}

// A bus's or an assignable effect's name, typed over its name bar, as one undo step.
void TypeName(tMIXERSTRIPVIEW* r)
{
    // The rename goes through the main track view's bus rows, so it needs that view to show the
    // Mixer's project. Strips that cannot be deleted cannot be renamed here either.
    tTRACKVIEW* view = g_MainTrackView;
    if (!view || view->project != MixerView_Project() || !MixerStrip_IsDeletable(r->pStrip))
        return;
    wchar_t text[128];
    wcscpy(text, r->szName);
    // Leaving the editor without accepting, or accepting the same name, ends here and so records
    // no undo step. The buffer has the 128 characters of szName, so the copy above fits.
    if (!InPlaceEdit_Run(MixerView_Get()->hwnd, r->rcNameText, NkGetUIFont(100), text, 128) || !wcscmp(text, r->szName))
        return;
    BusTrack_RenameRow(view, r->pStrip, text);
    MixerView_InvalidateStrip(r);
}

// The editor starts with the level as the label shows it, so -60 tenths appear as "-6.0". The text
// is parsed by MixerView_SetLevelText, and its error for text that is no number is dropped here,
// leaving the level unchanged.
void TypeLevel(tMIXERSTRIPVIEW* r)
{
    wchar_t text[32];
    MixerView_FormatLevel(MixerView_GetFaderLevel(r), text, 32);
    if (!InPlaceEdit_Run(MixerView_Get()->hwnd, r->rcLevel, NkGetUIFont(100), text, 32))
        return;
    (void)MixerView_SetLevelText(r, text);
}

} // namespace

// The Mixer's own menu: inserting buses and assignable effects, Delete, the preview fader, Downmix
// and Dim; a choice goes to the view's commands.
void MixerView_ContextMenu(POINT screen)
{
    tPROJECT* p = MixerView_Project();
    HMENU menu = StripMenu_LoadPopup(IDM_MIXER_POPUPS, MIXERMENU_CONTEXT);
    if (!menu)
        return;
    auto enable = [&](UINT id, bool on) { EnableMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); };
    auto check = [&](UINT id, bool on) { CheckMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED)); };
    // Without a project both insert commands are greyed, since the null test comes before the
    // question to the bus model.
    enable(ID_INSERT_AUDIO_BUS, p && BusModel_CanAddBus(p));
    enable(ID_TOOLS_AUDIO_INSERT_FX, p && BusModel_CanAddFx(p));
    enable(ID_TOOLS_AUDIO_REMOVE_FX, MixerView_CanDeleteSelection());
    check(ID_VIEW_MIXER_PREVIEW_FADER, MixerView_IsPreviewShown());
    check(ID_MIXER_DOWNMIX, Mixer_IsDownmixed());
    check(ID_MIXER_DIM, g_Prefs.dimMixerOutput != 0);
    const UINT chosen = StripMenu_Track(menu, TPM_RIGHTBUTTON, screen, MixerView_Get()->hwnd);
    DestroyMenu(menu);
    // Delete acts directly on the selection, and inserting an effect is posted to the top-level
    // window, so its dialog opens after this function has returned. Other choices go to the view's
    // command handler, and 0 means that nothing was chosen.
    if (chosen == ID_TOOLS_AUDIO_REMOVE_FX)
        (void)MixerView_DeleteSelectedStrips();
    else if (chosen == ID_TOOLS_AUDIO_INSERT_FX)
        PostMessageW(GetAncestor(MixerView_Get()->hwnd, GA_ROOT), WM_COMMAND, chosen, 0);   // the frame's dialog
    else if (chosen)
        MixerView_OnCommand(chosen);
    InvalidateRect(MixerView_Get()->hwnd, nullptr, FALSE);
}

namespace {

// The meters' floor, for every meter of the Mixer (kept in the preference).
void MeterMenu(POINT screen)
{
    HMENU menu = StripMenu_LoadPopup(IDM_MIXER_POPUPS, MIXERMENU_METER);
    if (!menu)
        return;
    const int n = (int)(sizeof(kMeterFloors) / sizeof(kMeterFloors[0]));
    // The floor in use gets the radio mark. The menu's floor items must have consecutive ids in
    // the order of kMeterFloors, because the table index is added to the first id here and taken
    // from the chosen id below.
    for (int i = 0; i < n; ++i)
        if (kMeterFloors[i] == (int)MixerView_MeterFloorDb())
            CheckMenuRadioItem(menu, kMeterFloorFirst, kMeterFloorFirst + n - 1, kMeterFloorFirst + i, MF_BYCOMMAND);
    // The style is read once, before the menu, and serves as the old style of the switch. With
    // 0x100 set and the scale chosen, the call gets 0x100 and 0x100 ^ 0x200 = 0x300, and the bit
    // that differs, 0x200, is the one switched.
    const uint32_t style = (uint32_t)g_Prefs.mixerMeterStyle;
    static const struct { UINT id; uint32_t bit; } kStyles[] = {
        {ID_MIXER_METER_PEAKHOLD, MIXMETER_PEAKHOLD}, {ID_MIXER_METER_SCALE, MIXMETER_SCALE},
        {ID_MIXER_METER_CLIP, MIXMETER_CLIP},
    };
    for (const auto& k : kStyles)
        CheckMenuItem(menu, k.id, MF_BYCOMMAND | ((style & k.bit) ? MF_CHECKED : MF_UNCHECKED));
    const UINT chosen = StripMenu_Track(menu, TPM_RIGHTBUTTON, screen, MixerView_Get()->hwnd);
    DestroyMenu(menu);
    if (chosen >= kMeterFloorFirst && chosen < kMeterFloorFirst + (UINT)n) {
        g_Prefs.mixerMeterFloor = kMeterFloors[chosen - kMeterFloorFirst];
        InvalidateRect(MixerView_Get()->hwnd, nullptr, FALSE);
    }
    for (const auto& k : kStyles)
        if (chosen == k.id)
            MixerView_SetMeterStyle(style, style ^ k.bit);
}

// The strip's automation modes and its show-automation switch; a selected strip passes the same
// to every other selected strip.
void AutomationMenu(tMIXERSTRIPVIEW* r, POINT screen)
{
    tPROJECT* p = MixerView_Project();
    CBusTrackRow* row = r->pStrip ? BusTrackRow_Get(r->pStrip) : nullptr;
    if (!p || !row)
        return;
    int show = row->m_bShowAutomation ? 1 : 0, changed = 0;
    const int before = show;
    // The menu reports its outcome through show and changed, and a result other than 0 leaves
    // everything as it was. before is kept so that the switch is passed on only when it was really
    // changed.
    if (MixerStrip_AutomationMenu(r->pStrip, MixerView_Get()->hwnd, screen, &show, &changed, MixerView_Selected(r) ? 1 : 0) != 0)
        return;
    std::vector<tMIXERSTRIPVIEW*> strips = {r};
    if (MixerView_Selected(r))
        for (tMIXERSTRIPVIEW* o : SelectedOthers(r))
            strips.push_back(o);
    // The clicked strip is the source of the automation state and write mode. It is left out of
    // the copying below but still gets the new show switch, the notice and the layout flag.
    CParamSet* set = row->GetParamSet();
    for (tMIXERSTRIPVIEW* o : strips) {
        CBusTrackRow* other = BusTrackRow_Get(o->pStrip);
        if (!other)
            continue;
        if (show != before)
            other->m_bShowAutomation = show;
        if (changed && other != row) {
            other->GetParamSet()->SetAutomationState(ParamSet_GetAutomationState(set), 0);
            other->GetParamSet()->SetWriteMode(ParamSet_GetWriteMode(set), 0);
        }
        MixerStrip_NotifyData(o->pStrip, STRIPDATA_MIXERWND, show != before ? 13 : 14);
        o->dwFlags |= MIXSTRIP_LAYOUT;
    }
    Model_OrChanges(p, 0x800000);
    // The timeline shows bus rows for the same strips, so its parts are repainted as well,
    // provided that it shows this project.
    if (g_MainTrackView && g_MainTrackView->project == p)
        TrackView_InvalidateParts(g_MainTrackView,
                                  TVPART_NOTRACKAREA | TVPART_BUSROWS | TVPART_TRACKLIST | TVPART_VSCROLL);
    InvalidateRect(MixerView_Get()->hwnd, nullptr, FALSE);
}

} // namespace

// A right click: the menu of the part under the pointer, else the Mixer's own.
void MixerView_RightClick(int x, int y)
{
    tPROJECT* p = MixerView_Project();
    // The hit test needs client coordinates, while the popup menus open at a screen point, so both
    // are kept.
    POINT screen = {x, y};
    ClientToScreen(MixerView_Get()->hwnd, &screen);
    int32_t index = -1;
    const int32_t part = MixerView_HitTest(x, y, &index);
    tMIXERSTRIPVIEW* r = MixerView_ColumnAt(index);
    if (r && p && r->nKind != STRIPKIND_PREVIEW) {
        switch (part) {
        // A menu's choice may record an undo step, which can give the strip new records: the
        // record is not read after it.
        case MIXPART_FADER:
            MixerStrip_FaderPositionMenu(p, r->pStrip, MixerView_Get()->hwnd, POINT{x, y});
            InvalidateRect(MixerView_Get()->hwnd, nullptr, FALSE);
            return;
        case MIXPART_PAN: {
            // The rectangle is copied because the menu gets a pointer to it and may replace the
            // strip's records while it runs; a pointer into the record could outlive it. The
            // effects menu below does the same.
            const RECT pan = r->rcPan;
            // A live surround control decides which pan menu appears: the surround one, or the pan
            // models for a plain pan slider.
            if (r->pan.state)
                (void)MixerStrip_SurroundPanMenu(p, r->pStrip, MixerView_Get()->hwnd, screen, &pan);
            else
                (void)MixerStrip_PanModelsMenu(p, r->pStrip, MixerView_Get()->hwnd, screen);
            InvalidateRect(MixerView_Get()->hwnd, nullptr, FALSE);
            return;
        }
        case MIXPART_FX: {
            const RECT button = r->rcFx;
            (void)MixerStrip_FxMenu(p, r->pStrip, MixerView_Get()->hwnd, screen, &button);
            InvalidateRect(MixerView_Get()->hwnd, nullptr, FALSE);
            return;
        }
        case MIXPART_METER:
        case MIXPART_INMETER:
            MeterMenu(screen);
            return;
        case MIXPART_NAMETEXT:
            AutomationMenu(r, screen);
            return;
        default:
            // Group meters have the codes 76 to 79, one for each possible group, and name bars 96
            // to 100, one for each kind of strip. Parts that match neither fall through to the
            // Mixer's own menu.
            if (part >= MIXPART_GROUPMETER && part < MIXPART_GROUPMETER + MIXER_MAX_GROUPS) {
                MeterMenu(screen);
                return;
            }
            if (part >= MIXPART_NAMEBAR && part <= MIXPART_NAMEBAR + 4) {
                AutomationMenu(r, screen);
                return;
            }
            break;
        }
    }
    // The preview has no strip menus. Its meter opens the meter menu, a right click on its fader
    // does nothing, and its other parts lead to the Mixer's own menu.
    if (r && (part == MIXPART_METER || part == MIXPART_FADER) && r->nKind == STRIPKIND_PREVIEW) {
        if (part == MIXPART_METER)
            MeterMenu(screen);
        return;
    }
    MixerView_ContextMenu(screen);
}

// Runs the mouse gestures as a small state machine: a press sets v->gesture and the pressed
// column, moves go to that column wherever the pointer is, and a release or the loss of the
// capture ends the gesture. The column is kept as an index and looked up for each message, so no
// record pointer is held between messages.
LRESULT MixerView_OnMouse(UINT msg, WPARAM keys, int x, int y)
{
    tMIXERVIEW* v = MixerView_Get();
    const bool ctrl = (keys & MK_CONTROL) != 0, shift = (keys & MK_SHIFT) != 0;
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        SetFocus(v->hwnd);
        // A press that arrives during a gesture is ignored, which protects the state and the
        // touches of the running one.
        if (v->gesture != GESTURE_NONE)
            return 0;
        int32_t index = -1;
        const int32_t part = MixerView_HitTest(x, y, &index);
        // A press on a header button just records the part; its command waits for the release. The
        // capture brings that release here even when the pointer has left the window.
        if (part >= MIXPART_HEADER && part < MIXPART_HEADER + 16) {
            v->gesture = GESTURE_BUTTON;
            v->pressedPart = part;
            v->pressedIndex = -1;
            SetCapture(v->hwnd);
            InvalidateRect(v->hwnd, nullptr, FALSE);
            return 0;
        }
        tMIXERSTRIPVIEW* r = MixerView_ColumnAt(index);
        if (!r)
            return 0;
        // Double clicks have a meaning of their own on the level label and the name. On the other
        // parts they count as a further press, so two quick clicks on Mute switch it twice.
        if (msg == WM_LBUTTONDBLCLK && part == MIXPART_LEVEL) {
            TypeLevel(r);
            return 0;
        }
        if (msg == WM_LBUTTONDBLCLK && part == MIXPART_NAMETEXT) {
            TypeName(r);
            return 0;
        }
        if (part == MIXPART_FADER || part == MIXPART_INFADER ||
            (part >= MIXPART_GROUPFADER && part < MIXPART_GROUPFADER + MIXER_MAX_GROUPS)) {
            // The fader's own drag (begun, moved and ended through its callback).
            const int group = part == MIXPART_FADER ? -1 : part == MIXPART_INFADER ? kInputFader : part - MIXPART_GROUPFADER;
            // The gesture is not set here: the control calls OnFader with its begin code, and
            // BeginFader does that. The message goes on unchanged, so the control can tell a
            // double click from a press.
            FaderInst_Message(FaderOf(r, group), msg, keys, MAKELPARAM(x, y));
            return 0;
        }
        if (part == MIXPART_PAN && r->pan.state) {
            // The surround pan control's own drag (through its callback).
            PanInst_Message(&r->pan, msg, keys, MAKELPARAM(x, y));
            return 0;
        }
        if (part == MIXPART_PAN) {
            v->gesture = GESTURE_PAN;
            v->pressedIndex = r->nIndex;
            CParamSet* set = MixerView_ParamsOf(r);
            if (set)
                set->BeginGesture();
            MixerView_Touch(r, MixerView_PanType(r), 1);
            // The pan jumps to the pointer on the press itself. The gesture and the touch must
            // already be open, so that this first write belongs to the same undo step as the moves
            // after it.
            WritePan(r, PanAtX(r, x));
            SetCapture(v->hwnd);
            return 0;
        }
        // The parts from Mute to Output have consecutive codes. The level label comes right after
        // them and is left out, so a single click on it selects the strip like the rest of the
        // column.
        if (part >= MIXPART_MUTE && part <= MIXPART_OUTPUT) {
            v->gesture = GESTURE_BUTTON;
            v->pressedPart = part;
            v->pressedIndex = r->nIndex;
            SetCapture(v->hwnd);
            MixerView_InvalidateStrip(r);
            return 0;
        }
        ClickSelect(r, shift, ctrl);
        return 0;
    }
    case WM_MOUSEMOVE: {
        tMIXERSTRIPVIEW* r = v->pressedIndex >= 0 ? MixerView_ColumnAt(v->pressedIndex) : nullptr;
        if (v->gesture == GESTURE_FADER && r)
            FaderInst_Message(FaderOf(r, v->group), WM_MOUSEMOVE, keys, MAKELPARAM(x, y));
        else if (v->gesture == GESTURE_SURROUND && r)
            PanInst_Message(&r->pan, WM_MOUSEMOVE, keys, MAKELPARAM(x, y));
        else if (v->gesture == GESTURE_PAN && r)
            WritePan(r, PanAtX(r, x));
        return 0;
    }
    case WM_LBUTTONUP: {
        // Both values are saved because the state is cleared before the button code below needs
        // them.
        const int gesture = v->gesture, part = v->pressedPart;
        tMIXERSTRIPVIEW* r = v->pressedIndex >= 0 ? MixerView_ColumnAt(v->pressedIndex) : nullptr;
        // The control sees the release first and may end the gesture through OnFader. The direct
        // EndFader call covers the case where it did not, and returns at once where it did.
        if (gesture == GESTURE_FADER && r) {
            FaderInst_Message(FaderOf(r, v->group), WM_LBUTTONUP, keys, MAKELPARAM(x, y));
            EndFader(r, false);
        } else if (gesture == GESTURE_SURROUND && r) {
            PanInst_Message(&r->pan, WM_LBUTTONUP, keys, MAKELPARAM(x, y));
        } else if (gesture == GESTURE_PAN && r) {
            WritePan(r, PanAtX(r, x));
            MixerView_Touch(r, MixerView_PanType(r), 0);
            if (CParamSet* set = MixerView_ParamsOf(r))
                set->EndGesture(0);
            Model_OrChanges(MixerView_Project(), 0x4000);
        }
        // The state is cleared before the capture is released, because ReleaseCapture sends
        // WM_CAPTURECHANGED straight away. That handler then finds no gesture, so a finished one
        // is not ended a second time.
        v->gesture = GESTURE_NONE;
        v->pressedPart = 0;
        v->pressedIndex = -1;
        if (GetCapture() == v->hwnd)
            ReleaseCapture();
        if (gesture == GESTURE_BUTTON) {
            int32_t index = -1;
            const int32_t now = MixerView_HitTest(x, y, &index);
            if (now == part && part >= MIXPART_HEADER && part < MIXPART_HEADER + 16) {
                // The toolbar's commands are the frame's.
                HWND frame = GetAncestor(v->hwnd, GA_ROOT);
                // The part code less the header base is the index into the button table: 0x30002
                // is entry 2. Dim and Downmix are sent to this window and are done when the call
                // returns, while the others are posted to the top-level window.
                const UINT command = kHeaderButtons[part - MIXPART_HEADER].command;
                if (command == ID_MIXER_DIM || command == ID_MIXER_DOWNMIX)
                    SendMessageW(v->hwnd, WM_COMMAND, command, 0);
                else
                    PostMessageW(frame, WM_COMMAND, command, 0);
            } else if (now == part && (r = MixerView_ColumnAt(index)) != nullptr) {
                RunButton(r, part, ctrl);
            }
        }
        InvalidateRect(v->hwnd, nullptr, FALSE);
        return 0;
    }
    // Another window has taken the capture, so the gesture ends as on a release and the values
    // reached so far are kept. No further pan value is written, as this message brings no pointer
    // position.
    case WM_CAPTURECHANGED:
        if (v->gesture == GESTURE_FADER) {
            if (tMIXERSTRIPVIEW* r = MixerView_ColumnAt(v->pressedIndex)) {
                FaderInst_Message(FaderOf(r, v->group), WM_CAPTURECHANGED, 0, 0);
                EndFader(r, false);
            }
        } else if (v->gesture == GESTURE_SURROUND) {
            // The control is told that the capture is gone. The touches and the undo step are
            // closed by the end code in OnPanControl, not here.
            if (tMIXERSTRIPVIEW* r = MixerView_ColumnAt(v->pressedIndex))
                PanInst_Message(&r->pan, WM_CAPTURECHANGED, 0, 0);
        } else if (v->gesture == GESTURE_PAN) {
            if (tMIXERSTRIPVIEW* r = MixerView_ColumnAt(v->pressedIndex)) {
                // The same closing order as on a release: the touch goes off first, then the undo
                // gesture ends, so that neither stays open when no button-up message follows.
                MixerView_Touch(r, MixerView_PanType(r), 0);
                if (CParamSet* set = MixerView_ParamsOf(r))
                    set->EndGesture(0);
            }
        }
        v->gesture = GESTURE_NONE;
        v->pressedPart = 0;
        v->pressedIndex = -1;
        InvalidateRect(v->hwnd, nullptr, FALSE);
        return 0;
    default:
        return 0;
    }
}
