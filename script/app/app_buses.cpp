// The application object's bus operations: the strip list's buses and the video output bus, their
// names, solo and mute, a track's output bus, the video bus's colours and switch.
#include "script/app/app_common.h"
#include "script/script_objects.h"

#include "include/project.h"
#include "include/track.h"
#include "model/bus_routing.h"
#include "model/bus_strips.h"
#include "model/bus_track_row.h"
#include "model/model_util.h"
#include "model/project.h"
#include "model/strip_data.h"
#include "model/surround_envelopes.h"
#include "model/track.h"
#include "model/video_ctx.h"
#include "nkengine.h"
#include "nklist.h"

#include <math.h>

namespace {

// GetBusId and GetTrackBus hand this id out for the video bus without looking up a strip; scripts
// pass it back to reach the video bus.
constexpr int32_t kVideoBusId = -2;
// These are the values of a strip's nKind, and the same numbers go to the BusModel calls. The
// master is looked up with number 0, a bus with its own number.
constexpr int32_t kStripKindMaster = 2;
constexpr int32_t kStripKindBus = 3;

// The colour and flag handlers all ask here for the context, so a getter reads the same one its
// setter wrote.
int32_t PreviewCtx(tPROJECT* project)
{
    return Project_GetVideoCtxIndex(project, 0);
}

// The kind is tested first, so strip is read only for an audio bus. Handlers that find their bus
// through this filter may use pEngine without testing it again.
bool IsStripBus(const CBusScope& s)
{
    return s.IsKind(SCRIPTBUS_AUDIO) && s.strip->pEngine;
}

bool IsVideoBus(const CBusScope& s)
{
    return s.IsKind(SCRIPTBUS_VIDEO);
}

// These expand to a return on failure and expect the call to be named c. The bus id is argument 0,
// so a handler's own arguments start at 1. ANY_BUS also lets through a strip without an engine,
// which its user has to test.
#define ANY_BUS(name) SCRIPT_FIND(name, CBusScope, L"bus", nullptr, int32_t)
#define STRIP_BUS(name) SCRIPT_FIND(name, CBusScope, L"audio bus", IsStripBus, int32_t)
#define VIDEO_BUS(name) SCRIPT_FIND(name, CBusScope, L"video bus", IsVideoBus, int32_t)

HRESULT GetBusId(CDispatchObject*, tDISPCALL& c)
{
    int32_t index = 0;
    SCRIPT_CHECK(c.Int32(0, &index));
    CScriptScope s;
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    // Index 0 stands for the video bus and never reaches the strip list. With a strip count of 4,
    // indexes 1 to 3 are looked up, while -1 and 4 fail as out of range.
    if (index == 0)
        return c.ReturnInt32(kVideoBusId);
    tMIXERSTRIP* strip = index > 0 && index < BusModel_GetStripCount(s.project) ? BusModel_GetStripAt(s.project, index)
                                                                               : nullptr;
    if (!strip)
        return ScriptApp_OutOfRange(c, L"The bus index");
    return c.ReturnInt32(CBusScope::StripId(strip));
}

HRESULT AddBus(CDispatchObject* self, tDISPCALL& c)
{
    CScriptScope s(1);
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    // At the limit of buses the mixer refuses: not a failure, the id is -1.
    if (BusModel_AddStrip(s.project, kStripKindBus, 0, 0, 0) != NK_S_OK)
        return c.ReturnInt32(-1);
    // The count is read after the add and the new bus is taken to be the last one: with three
    // buses now, it is the strip at position 2.
    int32_t buses = s.project->audio.nBusCount;
    tMIXERSTRIP* strip = buses > 0 ? BusModel_GetBusStrip(s.project, buses - 1) : nullptr;
    if (!strip)
        return c.Fail(NK_E_FAIL, L"The new bus was not found.");
    // The bus's row of the timeline, with its automation, when the reload made none.
    if (!MixerStrip_FindData(strip, STRIPDATA_BUSROW))
        SCRIPT_CHECK(BusTrack_CreateRows(s.project, nullptr));
    // The id is taken before the notice goes out, so the strip pointer is not needed after it.
    int32_t id = CBusScope::StripId(strip);
    SCRIPT_CHECK(ScriptApp_Note(self, SCRIPTNOTE_MODEL));
    return c.ReturnInt32(id);
}

HRESULT DeleteBus(CDispatchObject* self, tDISPCALL& c)
{
    STRIP_BUS(s);
    // The filter accepts each audio strip that has an engine, the master included, so the kind has
    // to be checked here.
    if (s.strip->nKind != kStripKindBus)
        return c.Fail(NK_E_FAIL, L"Only a bus can be deleted.");
    // The model deletes by number and kind, so the number is read while the strip still exists.
    int32_t number = s.strip->pEngine->GetNumber();
    SCRIPT_CHECK(s.Lock());
    if (BusModel_DeleteStrip(s.project, number, kStripKindBus, 0) != NK_S_OK)
        return c.Fail(NK_E_FAIL, L"The bus could not be deleted.");
    // The deleted strip must not be reached through the scope any more, so its pointer is dropped
    // before the notice.
    s.strip = nullptr;
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

HRESULT GetTrackBus(CDispatchObject*, tDISPCALL& c)
{
    SCRIPT_FIND(s, CTrackScope, L"track", nullptr, uint32_t);
    if (s.track->nType == TRACKTYPE_VIDEO)
        return c.ReturnInt32(kVideoBusId);
    // The audio block is read only after a video track has been turned away. This reverses the
    // numbering of SetTrackBus: 0 or less finds the master, 2 finds the bus strip numbered 2.
    int32_t bus = s.track->block.audio.nOutputBus;
    tMIXERSTRIP* strip = bus <= 0 ? BusModel_FindStrip(s.project, kStripKindMaster, 0)
                                  : BusModel_FindStrip(s.project, kStripKindBus, bus);
    if (!strip)
        return c.Fail(NK_E_FAIL, L"The track's output bus is not in the mixer.");
    return c.ReturnInt32(CBusScope::StripId(strip));
}

HRESULT SetTrackBus(CDispatchObject* self, tDISPCALL& c)
{
    int32_t busId = 0;
    SCRIPT_CHECK(c.Int32(1, &busId));
    SCRIPT_FIND(s, CTrackScope, L"audio track", ScriptScope_IsAudio, uint32_t);
    // The bus id is the second argument and the find macro reads leading ones, so this scope is
    // built and tested by hand.
    CBusScope bus(busId);
    if (!bus.IsKind(SCRIPTBUS_AUDIO) || !bus.strip || !bus.strip->pEngine)
        return ScriptApp_Missing(c, L"audio bus");
    // The master or a bus; the number the track's block keeps (0 the master, n bus n).
    int32_t number = bus.strip->nKind == kStripKindBus ? bus.strip->pEngine->GetNumber() : 0;
    // Any strip that is not a bus was given number 0 above. Without this test such a strip would
    // silently route the track to the master.
    if (bus.strip->nKind != kStripKindBus && bus.strip->nKind != kStripKindMaster)
        return c.Fail(NK_E_FAIL, L"A track's output goes to the master or a bus.");
    if (number < 0 || number > s.project->audio.nBusCount)
        return c.Fail(NK_E_FAIL, L"The bus is not in the mixer.");
    SCRIPT_CHECK(s.Lock());
    s.track->block.audio.nOutputBus = number;
    Model_OrChanges(s.project, PRJCHG_TRACKFLAGS);
    s.MarkChanged(false);
    // This runs after the new bus number is stored, so it works on the track's new routing.
    Automation_EnsureSurroundPanEnvelopes(s.project);
    return ScriptApp_Note(self, SCRIPTNOTE_MODEL);
}

// One body serves both the name and the label; the template argument picks the engine call.
template <bool Label>
HRESULT GetBusText(CDispatchObject*, tDISPCALL& c)
{
    ANY_BUS(s);
    if (s.IsKind(SCRIPTBUS_VIDEO))
        return c.ReturnText(L"Video");
    // ANY_BUS does not test the engine, so it is done here before the first use.
    if (!s.strip->pEngine)
        return c.Fail(NK_E_FAIL, L"The bus is not in the mixer.");
    wchar_t text[260] = {};
    HRESULT hr = Label ? s.strip->pEngine->GetLabel(text, 260) : s.strip->pEngine->GetName(text, 260);
    if (FAILED(hr))
        return c.Fail(NK_E_FAIL, L"The bus's name could not be read.");
    return c.ReturnText(text);
}

HRESULT SetBusName(CDispatchObject*, tDISPCALL& c)
{
    std::wstring name;
    SCRIPT_CHECK(c.Text(1, &name));
    STRIP_BUS(s);
    if (FAILED(s.strip->pEngine->SetName(name.c_str())))
        return c.Fail(NK_E_FAIL, L"The bus's name could not be set.");
    s.MarkChanged();
    return S_OK;
}

// Solo and mute exclude each other on a bus: switching one on switches the other off.
template <bool Solo>
HRESULT GetBusSwitch(CDispatchObject*, tDISPCALL& c)
{
    STRIP_BUS(s);
    INKMixerStrip* e = s.strip->pEngine;
    // Only S_OK counts as on. S_FALSE is also a success code, so a plain success test would report
    // a switch that is off as on.
    return c.ReturnBool((Solo ? e->IsSolo() : e->IsMuted()) == S_OK);
}

template <bool Solo>
HRESULT SetBusSwitch(CDispatchObject*, tDISPCALL& c)
{
    bool on = false;
    SCRIPT_CHECK(c.Bool(1, &on));
    STRIP_BUS(s);
    INKMixerStrip* e = s.strip->pEngine;
    SCRIPT_CHECK(Solo ? e->SetSolo(on ? 1 : 0) : e->SetMute(on ? 1 : 0));
    // The other switch is touched only when this one goes on. For a muted bus, solo on sets solo,
    // finds the mute and clears it; solo off leaves the mute as it is.
    if (on && (Solo ? e->IsMuted() : e->IsSolo()) == S_OK)
        Solo ? e->SetMute(0) : e->SetSolo(0);
    s.MarkChanged();
    return S_OK;
}

// The strip's seven pan values in the mixer's order: position, depth, front-rear, the fourth value,
// centre, the routing mode (8 the LFE channel only) and the speaker mask. Scripts reach the seventh.
void PanValues(INKMixerStrip* e, double values[7])
{
    tNKPAN pan = {};
    e->GetPan(&pan);
    const double v[7] = {pan.x, pan.y, pan.depth, pan.fourth, pan.center, double(e->GetPanType()), pan.speakerMask};
    for (int i = 0; i < 7; i++)
        values[i] = v[i];
}

HRESULT GetBusPanValue7(CDispatchObject*, tDISPCALL& c)
{
    STRIP_BUS(s);
    double values[7];
    PanValues(s.strip->pEngine, values);
    return c.ReturnDouble(values[6]);
}

HRESULT SetBusPanValue7(CDispatchObject*, tDISPCALL& c)
{
    double value = 0;
    SCRIPT_CHECK(c.Double(1, &value));
    STRIP_BUS(s);
    // NaN and the infinities are refused before the engine sees them.
    if (!isfinite(value))
        return ScriptApp_OutOfRange(c, L"The pan value");
    INKMixerStrip* e = s.strip->pEngine;
    // SetPan takes the whole record, so the current pan is read first and only the mask is
    // replaced. The position, depth and centre go back as they were.
    tNKPAN pan = {};
    e->GetPan(&pan);
    pan.speakerMask = value;
    SCRIPT_CHECK(s.Lock());
    if (FAILED(e->SetPan(&pan, -1)))
        return c.Fail(NK_E_FAIL, L"The bus's pan could not be set.");
    s.MarkChanged();
    return S_OK;
}

HRESULT GetVideoBusColor(CDispatchObject*, tDISPCALL& c)
{
    int32_t which = 0;
    SCRIPT_CHECK(c.Int32(1, &which));
    VIDEO_BUS(s);
    if (which != 0 && which != 3 && which != 4 && which != 5)
        return c.Fail(NK_E_FAIL, L"Video bus colour 0, 3, 4 or 5.");
    tMODELCOLOR color = {};
    SCRIPT_CHECK(VideoCtx_GetColor(s.project, PreviewCtx(s.project), which, &color));
    // A packed colour with high alpha does not fit a signed 32-bit number: opaque red, 0xFF0000FF,
    // is 4278190335. The 64-bit return keeps it positive.
    return c.ReturnInt64(ScriptColor_PackModel(color));
}

HRESULT SetVideoBusColor(CDispatchObject*, tDISPCALL& c)
{
    int32_t which = 0;
    uint32_t packed = 0;
    SCRIPT_CHECK(c.Int32(1, &which));
    SCRIPT_CHECK(c.UInt32(2, &packed));
    VIDEO_BUS(s);
    if (which != 0 && which != 3 && which != 4 && which != 5)
        return c.Fail(NK_E_FAIL, L"Video bus colour 0, 3, 4 or 5.");
    float f[4];
    ScriptColor_Unpack(packed, f);
    // Unpacking already gives the model's order, so the floats are copied straight across:
    // 0xFF0000FF becomes 0, 0, 1, 1.
    tMODELCOLOR color = {f[0], f[1], f[2], f[3]};
    SCRIPT_CHECK(s.Lock());
    SCRIPT_CHECK(VideoCtx_SetColor(s.project, PreviewCtx(s.project), which, &color));
    s.MarkChanged();
    return S_OK;
}

HRESULT GetVideoBusFlag(CDispatchObject*, tDISPCALL& c)
{
    VIDEO_BUS(s);
    return c.ReturnBool(VideoCtx_GetFlagBit2(s.project, PreviewCtx(s.project)) != 0);
}

HRESULT SetVideoBusFlag(CDispatchObject*, tDISPCALL& c)
{
    bool on = false;
    SCRIPT_CHECK(c.Bool(1, &on));
    VIDEO_BUS(s);
    SCRIPT_CHECK(s.Lock());
    SCRIPT_CHECK(VideoCtx_SetFlagBit2(s.project, PreviewCtx(s.project), on ? 1 : 0));
    return S_OK;
}

}  // namespace

// The row of nulls ends the table, so new rows go above it. Ids 122 and 123, skipped here, are
// used in ScriptApp_ChildMembers.
const tDISPMEMBER ScriptApp_BusMembers[] = {
    {L"GetBusId", 48, GetBusId, nullptr},
    {L"AddBus", 49, AddBus, nullptr},
    {L"DeleteBus", 50, DeleteBus, nullptr},
    {L"GetTrackBus", 109, GetTrackBus, nullptr},
    {L"SetTrackBus", 110, SetTrackBus, nullptr},
    {L"GetBusName", 111, GetBusText<false>, nullptr},
    {L"GetBusLabel", 112, GetBusText<true>, nullptr},
    {L"SetBusName", 113, SetBusName, nullptr},
    {L"GetBusSolo", 114, GetBusSwitch<true>, nullptr},
    {L"SetBusSolo", 115, SetBusSwitch<true>, nullptr},
    {L"GetBusMute", 116, GetBusSwitch<false>, nullptr},
    {L"SetBusMute", 117, SetBusSwitch<false>, nullptr},
    {L"GetBusPanValue7", 118, GetBusPanValue7, nullptr},
    {L"SetBusPanValue7", 119, SetBusPanValue7, nullptr},
    {L"GetVideoBusColor", 120, GetVideoBusColor, nullptr},
    {L"SetVideoBusColor", 121, SetVideoBusColor, nullptr},
    {L"GetVideoBusFlag", 124, GetVideoBusFlag, nullptr},
    {L"SetVideoBusFlag", 125, SetVideoBusFlag, nullptr},
    {nullptr, 0, nullptr, nullptr},
};
