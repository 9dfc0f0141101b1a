#include "tracks/header_menus.h"

#include <stdio.h>
#include <wchar.h>

#include <algorithm>
#include <vector>

#include "editing/event_menu.h"
#include "include/envelope.h"
#include "include/project.h"
#include "include/track.h"
#include "model/bus_routing.h"
#include "model/envelope.h"
#include "model/envelope_kinds.h"
#include "model/envelope_set.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/track.h"
#include "model/track_fx.h"
#include "nklist.h"
#include "nkprintf.h"
#include "resources/command_ids.h"
#include "resources/editing_res.h"
#include "resources/frame_res.h"
#include "timeline/trackview.h"
#include "timeline/window_hooks.h"
#include "tracks/tracks.h"

namespace {

const int kMaxBuses = 26;
const int kMaxFx = 32;

void LoadText(UINT id, const wchar_t* fallback, wchar_t* text, int capacity)
{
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
    if (kind == ENVKIND_MUTE)
        return !given || type == given->nType;
    tENVELOPEKINDINFO info;
    if (!EnvelopeKind_GetInfo(kind, &info))
        return false;
    return (info.dwOwners & (type == TRACKTYPE_VIDEO ? ENVOWNER_VIDEO : ENVOWNER_AUDIO)) != 0;
}

// The project's tracks in display order.
template <class F> void ForEachTrack(tPROJECT* project, F f)
{
    tNKLIST* tracks = project ? Project_GetTracks(project) : nullptr;
    for (int i = 0; tracks && i < tracks->nCount; ++i)
        f(static_cast<tTRACK**>(tracks->pItems)[i]);
}

bool IsSendItem(UINT id)
{
    return (id >= ID_INSERT_ENVELOPE_FXSEND_FIRST && id <= ID_INSERT_ENVELOPE_FXSEND_LAST)
           || (id >= ID_INSERT_ENVELOPE_BUSSEND_FIRST && id <= ID_INSERT_ENVELOPE_BUSSEND_LAST);
}

// The effect-parameter envelopes of a set in chain order, then kind order.
std::vector<tENVELOPE*> FxEnvelopes(tENVELOPESET* set)
{
    std::vector<tENVELOPE*> out;
    for (int32_t k = 0; k < EnvelopeSet_GetCount(set); ++k) {
        tENVELOPE* e = EnvelopeSet_GetAt(set, k);
        if (e && EnvelopeKind_IsPlugIn(e->nKind))
            out.push_back(e);
    }
    std::stable_sort(out.begin(), out.end(), [](const tENVELOPE* a, const tENVELOPE* b) {
        const uint32_t ea = (uint32_t)a->nEffectId, eb = (uint32_t)b->nEffectId;   // -1 (none) last
        return ea != eb ? ea < eb : a->nKind < b->nKind;
    });
    return out;
}

bool Shown(const tENVELOPE* e)
{
    return !(e->dwFlags & ENVF_NOTSHOWN);
}

} // namespace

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
    return any && all;
}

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
    std::replace(text, text + wcslen(text), L'\t', L'\b');
    ModifyMenuW(popup, ID_INSERT_ENVELOPE_TRACK_PAN, MF_BYCOMMAND | MF_STRING, ID_INSERT_ENVELOPE_TRACK_PAN, text);
    Check(popup, ID_INSERT_ENVELOPE_TRACK_PAN, TrackEnvelope_AllSelectedHave(project, track, ENVKIND_PAN));
    // The send items of an earlier build go, from the end up to the first other item.
    for (int i = GetMenuItemCount(popup) - 1; i >= 0 && IsSendItem(GetMenuItemID(popup, i)); --i)
        DeleteMenu(popup, (UINT)i, MF_BYPOSITION);
    const int buses = project ? std::min<int>(BusModel_GetBusCount(project), kMaxBuses) : 0;
    for (int i = 0; i < buses; ++i) {
        swprintf(text, 128, L"Bus &%c%ls", (wchar_t)(L'A' + i), addEnvelopeWord ? L" Envelope" : L"");
        const bool has = TrackEnvelope_AllSelectedHave(project, track, ENVKIND_BUSSEND_A + i);
        AppendMenuW(popup, MF_STRING | (i == 0 ? MF_MENUBARBREAK : 0) | (has ? MF_CHECKED : 0),
                    ID_INSERT_ENVELOPE_BUSSEND_FIRST + (UINT)i, text);
    }
    const int fx = project ? std::min(BusModel_GetFxCount(project), kMaxFx) : 0;
    for (int i = 0; i < fx; ++i) {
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

HMENU TrackList_BuildFxAutomationMenu(tTRACKVIEW*, tENVELOPESET* set)
{
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return nullptr;
    const std::vector<tENVELOPE*> envelopes = FxEnvelopes(set);
    int shown = 0;
    UINT only = 0;
    for (tENVELOPE* e : envelopes) {
        if (!e->bParamInfoValid) {
            CProjectLock lock(EnvelopeSet_GetProject(set), 1);
            Envelope_LoadPlugInParamInfo(e);
        }
        wchar_t name[81];
        if (e->szName[0])
            swprintf(name, 81, L"%ls", e->szName);
        else
            swprintf(name, 81, L"Parameter %u", e->dwParamIndex + 1);
        const UINT id = ID_FXAUTOMATION_SHOW_FIRST + (UINT)(e->nKind - ENVKIND_PLUGIN_FIRST);
        AppendMenuW(menu, MF_STRING, id, name);
        if (Shown(e)) {
            ++shown;
            only = id;
        }
    }
    wchar_t text[96];
    if (!envelopes.empty()) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        LoadText(IDS_HDR_SHOW_ALL_FX_ENV, L"&Show All FX Automation Envelopes", text, 96);
        AppendMenuW(menu, MF_STRING, ID_FXAUTOMATION_SHOW_ALL, text);
        LoadText(IDS_HDR_HIDE_ALL_FX_ENV, L"&Hide All FX Automation Envelopes", text, 96);
        AppendMenuW(menu, MF_STRING, ID_FXAUTOMATION_HIDE_ALL, text);
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        // One shown alone is the filter; all or none shown is one of the two commands.
        const int n = (int)envelopes.size();
        const UINT mark = shown == n && n > 1 ? ID_FXAUTOMATION_SHOW_ALL
                          : shown == 0        ? ID_FXAUTOMATION_HIDE_ALL
                          : shown == 1        ? only
                                              : 0;
        if (mark)
            CheckMenuRadioItem(menu, ID_FXAUTOMATION_SHOW_FIRST, ID_FXAUTOMATION_HIDE_ALL, mark, MF_BYCOMMAND);
    }
    LoadText(IDS_HDR_FX_AUTOMATION, L"F&X Automation...", text, 96);
    // The chooser of automatable parameters is not built: its item stays, greyed.
    AppendMenuW(menu, MF_STRING | MF_GRAYED, ID_FXAUTOMATION_CHOOSER, text);
    return menu;
}

void TrackList_AttachFxAutomationMenu(tTRACKVIEW* view, tTRACK* track, HMENU menu)
{
    if (!menu || !track)
        return;
    HMENU fx = nullptr;
    if (TrackFx_GetCount(track) > 0 || !FxEnvelopes(&track->envelopes).empty())
        fx = TrackList_BuildFxAutomationMenu(view, &track->envelopes);
    MENUITEMINFOW mi = {};
    mi.cbSize = sizeof(mi);
    mi.fMask = MIIM_SUBMENU | MIIM_STATE;
    mi.hSubMenu = fx;
    mi.fState = fx ? MFS_ENABLED : MFS_GRAYED;
    SetMenuItemInfoW(menu, ID_TRACK_FX_AUTOMATION, FALSE, &mi);
}

bool TrackList_FxAutomationCommand(tTRACKVIEW* view, tENVELOPESET* set, UINT id)
{
    const bool one = id >= ID_FXAUTOMATION_SHOW_FIRST && id <= ID_FXAUTOMATION_SHOW_LAST;
    if (!one && id != ID_FXAUTOMATION_SHOW_ALL && id != ID_FXAUTOMATION_HIDE_ALL)
        return false;
    if (!set)
        return true;
    const int32_t kind = one ? ENVKIND_PLUGIN_FIRST + (int32_t)(id - ID_FXAUTOMATION_SHOW_FIRST) : -1;
    {
        CProjectLock lock(EnvelopeSet_GetProject(set), 1);
        for (tENVELOPE* e : FxEnvelopes(set)) {
            const bool show = one ? e->nKind == kind : id == ID_FXAUTOMATION_SHOW_ALL;
            e->dwFlags = show ? e->dwFlags & ~ENVF_NOTSHOWN : e->dwFlags | ENVF_NOTSHOWN;
        }
    }
    if (tPROJECT* project = EnvelopeSet_GetProject(set))
        Project_OrChanges(project, 0x800000);
    if (view)
        TrackView_InvalidateParts(view, 0);
    return true;
}
