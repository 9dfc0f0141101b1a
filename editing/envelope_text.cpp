// Envelope point tooltips of the main timeline and envelope targets kept by description.
#include "editing/envelope_text.h"

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "editing/tools.h"
#include "include/envelope.h"
#include "include/event.h"
#include "include/project.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/bus_strips.h"
#include "model/bus_track_row.h"
#include "model/output_fx.h"
#include "model/project.h"
#include "model/track.h"
#include "model/event.h"
#include "nklist.h"
#include "resources/editing_res.h"
#include "timeline/trackview.h"
#include "timeline/window_hooks.h"
#include "nkprintf.h"

namespace {

// Halves go up, toward positive infinity: 2.5 gives 3 but -2.5 gives -2. In the pan and fade texts
// below, a scaled value of -0.5 therefore still reads as the centre, while 0.5 reads as 1.
int Round(double v)
{
    return (int)floor(v + 0.5);
}

// A string of the language module, or the text given when it has none.
void LoadText(UINT id, const wchar_t* fallback, wchar_t* text, int capacity)
{
    if (WindowHook_LoadString(id, text, capacity) <= 0)
        wcsncpy(text, fallback, (size_t)capacity - 1);
    // wcsncpy writes no terminator when the fallback fills all the characters it may copy, so the
    // last one is set here in either case.
    text[capacity - 1] = 0;
}

// ValueText asks this before IsPanKind, so a point that carries both flags reads in decibels.
// Label tests volume before pan as well, which keeps name and value in step; a kind moved between
// the groups has to be moved in both places.
bool IsDecibelKind(int32_t kind, uint32_t flags)
{
    return kind == ENVKIND_VOLUME || (kind >= ENVKIND_BUSSEND_A && kind <= ENVKIND_BUSSEND_Z)
           || (kind >= ENVKIND_FXSEND_FIRST && kind <= ENVKIND_FXSEND_LAST) || kind == ENVKIND_EVENTVOLUME
           || kind == ENVKIND_CENTER || (flags & ENVPT_ASVOLUME);
}

bool IsPanKind(int32_t kind, uint32_t flags)
{
    return kind == ENVKIND_PAN || kind == ENVKIND_SURROUNDPAN || (flags & ENVPT_ASPAN);
}

// The name of a point's envelope, with " at" when a time follows; false for a kind without one.
bool Label(const tENVPOINTINFO* info, bool withTime, wchar_t* text, int capacity)
{
    const int32_t kind = info->kind;
    const uint32_t flags = info->flags;
    wchar_t format[64];
    text[0] = 0;
    // The flags are tested along with the kinds, ahead of the name table, so an effect parameter
    // that acts as volume or pan gets that name whatever its kind is.
    if (kind == ENVKIND_VOLUME || (flags & ENVPT_ASVOLUME)) {
        LoadText(withTime ? IDS_ENVPT_VOLUME_AT : IDS_ENVPT_VOLUME, withTime ? L"Volume at" : L"Volume", text, capacity);
    } else if (kind == ENVKIND_PAN || kind == ENVKIND_SURROUNDPAN || (flags & ENVPT_ASPAN)) {
        LoadText(withTime ? IDS_ENVPT_PAN_AT : IDS_ENVPT_PAN, withTime ? L"Pan at" : L"Pan", text, capacity);
    } else if (kind >= ENVKIND_BUSSEND_A && kind <= ENVKIND_BUSSEND_Z) {
        LoadText(withTime ? IDS_ENVPT_BUSSEND_AT : IDS_ENVPT_BUSSEND, withTime ? L"Bus Send %c at" : L"Send Bus %c",
                 format, 64);
        // The loaded text serves as the format, so a translation must keep exactly one %c here,
        // and one %d for the FX sends below. The letter is computed from the kind: 3 + 62 = 65
        // prints A, and 4 prints B.
        NkPrintFN(text, capacity, format, (wchar_t)(kind + 62));
    } else if (kind >= ENVKIND_FXSEND_FIRST && kind <= ENVKIND_FXSEND_LAST) {
        LoadText(withTime ? IDS_ENVPT_FXSEND_AT : IDS_ENVPT_FXSEND, withTime ? L"FX Send %d at" : L"Send FX %d", format,
                 64);
        NkPrintFN(text, capacity, format, kind - 63);
    } else {
        // These names are not looked up in the language module. A kind missing from the table
        // leaves the text empty, which is what makes the function return false.
        struct { int32_t kind; const wchar_t* name; } const names[] = {
            {ENVKIND_COMPOSITELEVEL, L"Composite Level"}, {ENVKIND_FADETOCOLOR, L"Fade"}, {ENVKIND_EVENTFADE, L"Fade"},
            {ENVKIND_MUTE, L"Mute"}, {ENVKIND_MOTIONBLUR, L"Motion Blur Length"},
            {ENVKIND_SUPERSAMPLING, L"Video Supersampling"}, {ENVKIND_SMOOTHNESS, L"Smoothness"},
            {ENVKIND_CENTER, L"Center"}, {ENVKIND_EVENTVOLUME, L"Volume"}, {ENVKIND_TRANSITION, L"Transition Progress"},
            {ENVKIND_VELOCITY, L"Velocity"},
        };
        for (const auto& n : names)
            if (n.kind == kind)
                swprintf(text, (size_t)capacity, withTime ? L"%ls at" : L"%ls", n.name);
    }
    return text[0] != 0;
}

// The buffer must hold 64 characters: the fallback assumes that size and the view's callback is
// not told any. Without a callback the raw time is printed as a plain number.
void TimeText(tTRACKVIEW* view, int64_t time, wchar_t* text)
{
    text[0] = 0;
    if (view && view->ownerCallbacks && view->ownerCallbacks->timeToText)
        view->ownerCallbacks->timeToText(view, time, text);
    else
        swprintf(text, 64, L"%lld", (long long)time);
}

void ValueText(tTRACKVIEW* view, const tENVPOINTINFO* info, wchar_t* text, int capacity)
{
    const int32_t kind = info->kind;
    // An info without a point reads as value 0, so a mute envelope then says "Muted" and a pan
    // says "is Center".
    const double v = info->point ? info->point->fValue : 0.0;
    text[0] = 0;
    if (IsDecibelKind(kind, info->flags)) {
        // The level is in tenths of a decibel: -60 prints as "is -6.0 dB", -599 as "is -59.9 dB",
        // and -600 or less as minus infinity.
        const int tenths = Gain_ToDbTenths(v, -600);
        if (tenths < -599)
            swprintf(text, (size_t)capacity, L"is -Inf. dB");
        else
            swprintf(text, (size_t)capacity, L"is %.1f dB", tenths / 10.0);
    } else if (IsPanKind(kind, info->flags)) {
        const int p = Round(v * 100.0);
        // Surround pan reads front and rear unless the point is flagged as a plain pan. The sign
        // picks the side and the number is printed without it: 0.25 gives "is 25 % Left", -0.25
        // gives "is 25 % Right", or Front and Rear for surround.
        const bool sides = kind != ENVKIND_SURROUNDPAN || (info->flags & ENVPT_ASPAN);
        if (p < 0)
            swprintf(text, (size_t)capacity, sides ? L"is %d %% Right" : L"is %d %% Rear", -p);
        else if (p == 0)
            swprintf(text, (size_t)capacity, L"is Center");
        else
            swprintf(text, (size_t)capacity, sides ? L"is %d %% Left" : L"is %d %% Front", p);
    } else if (kind == ENVKIND_SMOOTHNESS) {
        swprintf(text, (size_t)capacity, L"%d%%", Round(v * 100.0));
    } else if (kind == ENVKIND_COMPOSITELEVEL || kind == ENVKIND_TRANSITION || (kind >= ENVKIND_VELOCITY && kind <= 300)) {
        swprintf(text, (size_t)capacity, L"is %d %%", Round(v * 100.0));
    } else if (kind == ENVKIND_FADETOCOLOR || kind == ENVKIND_EVENTFADE) {
        const int p = Round(v * 100.0);
        if (p < 0)
            swprintf(text, (size_t)capacity, L"is %d %% Bottom Color", -p);
        else if (p == 0)
            swprintf(text, (size_t)capacity, L"is No Color");
        else
            swprintf(text, (size_t)capacity, L"is %d %% Top Color", p);
    } else if (kind == ENVKIND_MUTE) {
        swprintf(text, (size_t)capacity, v == 0.0 ? L"Muted" : L"Not muted");
    } else if (kind == ENVKIND_MOTIONBLUR) {
        wchar_t time[64];
        // The stored length is scaled to the units of timeline times, so TimeText can show it in
        // the view's own format: 0.5 becomes 5000000.
        TimeText(view, (int64_t)floor(v * 10000000.0 + 0.5), time);
        swprintf(text, (size_t)capacity, L"is %ls", time);
    } else if (kind == ENVKIND_SUPERSAMPLING) {
        swprintf(text, (size_t)capacity, L"is %d", Round(v));
    }
}

} // namespace

int TrackView_EnvelopePointText(wchar_t* buffer, int size, tTRACKVIEW* timeContext, const tENVPOINTINFO* info)
{
    if (!buffer || size <= 0)
        return 0;
    // Cleared before info is tested, so a caller that ignores the returned 0 still finds an empty
    // string.
    buffer[0] = 0;
    if (!info)
        return 0;
    const tENVELOPE* e = info->envelope;
    const bool withTime = timeContext != nullptr;
    // Effect parameters read as the parameter names and units them.
    if (EnvelopeKind_IsPlugIn(info->kind) && !(info->flags & (ENVPT_ASVOLUME | ENVPT_ASPAN))) {
        // Parameters flagged as volume or pan do not come this way; they take the label and value
        // texts below. The value is shown raw, with two decimals, and a space is added only when
        // there is a unit to follow it.
        const wchar_t* name = e && e->szName[0] ? e->szName : L"Parameter";
        if (!withTime)
            return swprintf(buffer, (size_t)size, L"%ls", name) < 0 ? 0 : (int)wcslen(buffer);
        wchar_t time[64];
        // Point times count from the start of their envelope set, so the set's offset is added to
        // get the timeline time: offset 1000 and point time 250 show as 1250.
        const int64_t offset = e && e->pOwner ? e->pOwner->nTimeOffset : 0;
        TimeText(timeContext, offset + (info->point ? info->point->nTime : 0), time);
        const double v = info->point ? info->point->fValue : 0.0;
        swprintf(buffer, (size_t)size, L"%ls at %ls is %.2f%ls%ls", name, time, v, e && e->szUnits[0] ? L" " : L"",
                 e ? e->szUnits : L"");
        return (int)wcslen(buffer);
    }
    wchar_t label[96];
    // Label has to stay the first operand: it fills the buffer that is copied here, and testing
    // withTime first would skip the call and copy an unset array. A kind without a name ends here
    // too, with an empty text and length 0.
    if (!Label(info, withTime, label, 96) || !withTime) {
        wcsncpy(buffer, label, (size_t)size - 1);
        buffer[size - 1] = 0;
        return (int)wcslen(buffer);
    }
    wchar_t time[64], value[96];
    const int64_t offset = e && e->pOwner ? e->pOwner->nTimeOffset : 0;
    TimeText(timeContext, offset + (info->point ? info->point->nTime : 0), time);
    ValueText(timeContext, info, value, 96);
    // A kind that ValueText has no wording for leaves the value empty; the shorter format then
    // stops after the time and ignores the last argument.
    swprintf(buffer, (size_t)size, value[0] ? L"%ls %ls %ls" : L"%ls %ls", label, time, value);
    return (int)wcslen(buffer);
}

void EnvelopeTarget_Describe(const void* owner, tENVTARGET* target)
{
    if (!target)
        return;
    *target = tENVTARGET{};
    if (!owner)
        return;
    const int32_t kind = *static_cast<const int32_t*>(owner);
    switch (kind) {
    case OBJKIND_STRIPSTATE: {
        // A strip is remembered by its kind and index together, the pair BusModel_FindStrip takes
        // when the target is resolved. A row without a strip returns early and leaves the target
        // invalid.
        const tMIXERSTRIP* strip = static_cast<const tBUSROWOWNER*>(owner)->pStrip;
        if (!strip)
            return;
        target->bus[0] = strip->nKind;
        target->bus[1] = strip->nIndex;
        break;
    }
    case OBJKIND_TRACK:
        // A track is kept by its place in the list, so the target resolves to whichever track
        // stands at that index later. Events are kept by id instead and are found wherever they
        // have moved.
        target->index = static_cast<const tTRACK*>(owner)->nListIndex;
        break;
    case OBJKIND_EVENT:
        target->eventId = static_cast<const tEVENT*>(owner)->nId;
        break;
    case OBJKIND_VIDEOOUTPUT:
        target->index = 0;
        break;
    default:
        return;
    }
    target->kind = kind;
    // Set last: each early return above leaves the cleared target, which ResolveIn answers with
    // null.
    target->valid = 1;
}

tENVELOPESET* EnvelopeTarget_Resolve(tENVTARGET* target)
{
    return EnvelopeTarget_ResolveIn(g_CurrentProject, target);
}

// A strip, track or event that can't be found gives null but leaves the target valid, so the same
// description resolves again once an undo or redo brings the object back. Don't keep the returned
// pointer across such a change; resolve again.
tENVELOPESET* EnvelopeTarget_ResolveIn(tPROJECT* project, tENVTARGET* target)
{
    if (!target || !target->valid || !project)
        return nullptr;
    switch (target->kind) {
    case OBJKIND_STRIPSTATE: {
        CBusTrackRow* row = BusTrackRow_Get(BusModel_FindStrip(project, target->bus[0], target->bus[1]));
        return row ? &row->m_envelopes : nullptr;
    }
    case OBJKIND_TRACK: {
        tNKLIST* tracks = Project_GetTracks(project);
        // The list may have become shorter since the index was stored.
        if (!tracks || target->index < 0 || target->index >= tracks->nCount)
            return nullptr;
        return &static_cast<tTRACK**>(tracks->pItems)[target->index]->envelopes;
    }
    case OBJKIND_EVENT: {
        tNKLIST* tracks = Project_GetTracks(project);
        // A linear search through the events of the tracks until the id matches, repeated on each
        // call, so resolve once per operation rather than inside a loop.
        for (int i = 0; tracks && i < tracks->nCount; ++i) {
            tTRACK* track = static_cast<tTRACK**>(tracks->pItems)[i];
            for (int32_t k = 0; k < Track_GetEventCount(track); ++k) {
                tEVENT* e = Track_GetEvent(track, k);
                if (e && e->nId == target->eventId)
                    return Event_EditEnvelopes(e);
            }
        }
        return nullptr;
    }
    case OBJKIND_VIDEOOUTPUT:
        return Project_GetOutputFxEnvelopes(project);
    default:
        // Describe marks only the four kinds above as valid, so a target it filled doesn't get
        // here.
        target->valid = 0;
        return nullptr;
    }
}

tENVELOPESET* TrackView_GetEnvelopeTarget(tTRACKVIEW* view, int which)
{
    if (!view || which < 0 || which > 1)
        return nullptr;
    // A view without its own project resolves in the current one.
    return EnvelopeTarget_ResolveIn(view->project ? view->project : g_CurrentProject, &view->envelopeTargets[which]);
}

void TrackView_SetEnvelopeTarget(tTRACKVIEW* view, int which, tENVELOPESET* set)
{
    // Only the set's owner is read and described; the set pointer itself is not stored. A null set
    // clears the slot.
    if (view && which >= 0 && which <= 1)
        EnvelopeTarget_Describe(set ? set->pOwner : nullptr, &view->envelopeTargets[which]);
}

namespace {

// These four adapters give the editing context its targets through the view, slot 0 as primary and
// slot 1 as secondary. They rely on context->owner, which TrackView_BindEnvelopeContext fills in
// before it binds them.
tENVELOPESET* GetPrimary(tENVEDITCONTEXT* context)
{
    return TrackView_GetEnvelopeTarget(context->owner, 0);
}

void SetPrimary(tENVEDITCONTEXT* context, tENVELOPESET* set)
{
    TrackView_SetEnvelopeTarget(context->owner, 0, set);
}

tENVELOPESET* GetSecondary(tENVEDITCONTEXT* context)
{
    return TrackView_GetEnvelopeTarget(context->owner, 1);
}

void SetSecondary(tENVEDITCONTEXT* context, tENVELOPESET* set)
{
    TrackView_SetEnvelopeTarget(context->owner, 1, set);
}

} // namespace

NKRESULT TrackView_BindEnvelopeContext(tTRACKVIEW* view, int unbind)
{
    if (!view)
        return NK_E_POINTER;
    tENVEDITCONTEXT* context = TrackView_GetEnvelopeContext(view);
    context->owner = view;
    EnvelopeEdit_Bind(context, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
    // Cleared on each bind and unbind: an index or id kept from one project could match an
    // unrelated object in the next.
    view->envelopeTargets[0] = view->envelopeTargets[1] = tENVTARGET{};
    // The context stays unbound here, and that counts as success.
    if (unbind || !view->project)
        return NK_S_OK;
    return EnvelopeEdit_Bind(context, view->hwnd, TrackView_EnvelopePointText, GetPrimary, SetPrimary, GetSecondary,
                             SetSecondary, view->project, 0);
}
