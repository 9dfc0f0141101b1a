// A mixer strip's shared menus: where its output goes, its pan model and its fader position.
#include "tracks/strip_menus.h"

#include <stdio.h>
#include <wchar.h>

#include "editing/event_menu.h"
#include "include/prefs.h"
#include "model/bus_routing.h"
#include "model/bus_strips.h"
#include "model/bus_track_row.h"
#include "model/model_hooks.h"
#include "model/strip_data.h"
#include "model/surround_envelopes.h"
#include "model/model_util.h"
#include "model/param_set.h"
#include "audio/mix/audio_pan.h"
#include "mixer/surround_panner.h"
#include "plugins/fxchain/fx_chain.h"
#include "nkengine.h"
#include "nklist.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "resources/command_ids.h"
#include "resources/editing_res.h"

namespace {

// Shows the popup menus of mixer strips and applies what is chosen. The methods share one course:
// load or build a menu, mark the present state, run it through StripMenu_Track, destroy it, then
// act on the returned command. Output menus only report the chosen target to the caller, while the
// pan, effect, fader and automation menus change the strip themselves. Output items are numbered
// from STRIPCMD_OUTPUT, and that offset is decoded after the menu closes, so building and decoding
// must agree.
const int kPanModels = 6;

bool Surround(const tPROJECT* p)
{
    return BusModel_GetMasterMode(p) == NKMIXER_51;
}

// Targets a bus may feed: the master, the other buses when buses may feed buses (and the
// indirection limit allows a bus between), then the output ports.
struct tTARGETS {
    int busItems = 0;     // the master and the buses listed (numbered 0..busItems-1)
    int ports = 0;
    bool listed[BUSMODEL_MAX_BUSES + 1] = {};
    // Counts what the menu will really list: a refused bus keeps its number but adds nothing here.
    int Count() const
    {
        int n = ports;
        for (int i = 0; i < busItems; ++i)
            n += listed[i] ? 1 : 0;
        return n;
    }
};

// Without bus-to-bus routing only entry 0, the master, is tested. With it the model is asked about
// each bus in turn, so whatever it refuses for this strip never reaches the menu.
tTARGETS BusTargets(tPROJECT* p, const tMIXERSTRIP* strip)
{
    tTARGETS t;
    t.ports = BusModel_GetOutputPortCount(p);
    const bool busToBus = g_Prefs.allowBusToBusAssignments != 0 && g_Prefs.maxLevelOfBusIndirection > 1;
    t.busItems = busToBus ? BusModel_GetBusCount(p) + 1 : 1;
    for (int i = 0; i < t.busItems; ++i)
        t.listed[i] = !BusModel_RefusesRouting(p, STRIPKIND_BUS, strip->nIndex, BUSROUTE_MASTER | i);
    return t;
}

// Starts from an empty text, so a missing port or an empty name falls through to the number
// counted from one: port 0 is "Output 1".
void PortName(tPROJECT* p, int port, wchar_t* text, int capacity)
{
    text[0] = 0;
    if (INKMixerStrip* s = BusModel_GetOutputPort(p, port))
        s->GetName(text, capacity);
    if (!text[0])
        swprintf(text, (size_t)capacity, L"Output %d", port + 1);
}

// The result's meaning depends on the strip's kind. For a bus a negative value carries a bus
// number in its low 31 bits and other values are ports; for an effect it is the plain bus number.
int32_t Current(tPROJECT* p, const tMIXERSTRIP* s)
{
    switch (s->nKind) {
    case STRIPKIND_MASTER: return BusModel_GetMasterOutput(p, 0);
    case STRIPKIND_PREVIEW: return BusModel_GetPreviewOutput(p);
    default: return BusModel_GetStripOutput(p, s->nKind, s->nIndex);
    }
}

// The master (0) or a bus as an output item, marked when it is the current target.
void AddBusItem(tPROJECT* p, HMENU menu, int number, bool current, UINT* checked)
{
    wchar_t text[260];
    BusModel_GetStripName(p, number == 0 ? STRIPKIND_MASTER : STRIPKIND_BUS, number, text, 260);
    AppendMenuW(menu, MF_STRING, STRIPCMD_OUTPUT + (UINT)number, text);
    if (current)
        *checked = STRIPCMD_OUTPUT + (UINT)number;
}

// Marks the current target, tracks the menu and destroys it: the chosen output item's offset, or
// -1 for none.
int TrackOutputMenu(HMENU menu, UINT checked, HWND window, POINT screen)
{
    if (checked)
        CheckMenuRadioItem(menu, STRIPCMD_OUTPUT, STRIPCMD_OUTPUTLAST, checked, MF_BYCOMMAND);
    const UINT chosen = StripMenu_Track(menu, TPM_LEFTBUTTON, screen, window);
    DestroyMenu(menu);
    return chosen >= STRIPCMD_OUTPUT && chosen <= STRIPCMD_OUTPUTLAST ? (int)(chosen - STRIPCMD_OUTPUT) : -1;
}

// The master's or a bus's menu: bus items yield 0x80000000 | item, ports their number.
int MasterOrBusOutputMenu(tPROJECT* p, tMIXERSTRIP* s, HWND window, POINT screen, int32_t* target)
{
    WAVEFORMATEX format{};
    if (NK_FAILED(BusModel_GetFileFormat(p, &format)))
        return 1;
    const bool bus = s->nKind == STRIPKIND_BUS;
    tTARGETS t = bus ? BusTargets(p, s) : tTARGETS{};
    if (!bus)
        t.ports = BusModel_GetOutputPortCount(p);
    // A single target is no choice, so no menu is shown for it.
    if ((bus ? t.Count() : t.ports) <= 1)
        return 1;
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return 1;
    const int32_t now = Current(p, s);
    UINT checked = 0;
    wchar_t text[260];
    for (int i = 0; bus && i < t.busItems; ++i) {
        // The sign bit tells a bus from a port: 0x80000002 marks bus 2, while a plain 2 marks port
        // 2 in the loop below.
        if (t.listed[i])
            AddBusItem(p, menu, i, now < 0 && (now & 0x7fffffff) == i, &checked);
    }
    if (bus)
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    for (int port = 0; port < t.ports; ++port) {
        PortName(p, port, text, 260);
        // Ports are numbered after the bus items, refused ones included: with 4 bus items port 2
        // gets offset 6, and 6 - 4 gives port 2 back. For the master there are no bus items, so
        // the offset is the port.
        const UINT id = STRIPCMD_OUTPUT + (UINT)t.busItems + (UINT)port;
        AppendMenuW(menu, MF_STRING, id, text);
        if (now == port)
            checked = id;
    }
    const int item = TrackOutputMenu(menu, checked, window, screen);
    if (item < 0)
        return 1;
    *target = item < t.busItems ? (int32_t)(BUSROUTE_TOBUS | (uint32_t)item) : item - t.busItems;
    return 0;
}

// An assignable effect feeds the master or a bus: the bus number.
int FxOutputMenu(tPROJECT* p, tMIXERSTRIP* s, HWND window, POINT screen, int32_t* target)
{
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return 1;
    const int32_t now = Current(p, s);
    UINT checked = 0;
    for (int n = 0; n <= BusModel_GetBusCount(p); ++n)
        if (!BusModel_RefusesRouting(p, STRIPKIND_FX, s->nIndex, n))
            AddBusItem(p, menu, n, now == n, &checked);
    const int item = TrackOutputMenu(menu, checked, window, screen);
    if (item < 0)
        return 1;
    *target = item;
    return 0;
}

int PreviewOutputMenu(tPROJECT* p, tMIXERSTRIP* s, HWND window, POINT screen, int32_t* target)
{
    const int ports = BusModel_GetOutputPortCount(p);
    if (ports <= 1)
        return 1;
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return 1;
    const int32_t now = Current(p, s);
    wchar_t text[260];
    for (int port = 0; port < ports; ++port) {
        PortName(p, port, text, 260);
        AppendMenuW(menu, MF_STRING, STRIPCMD_OUTPUT + (UINT)port, text);
    }
    // A present output outside the listed ports passes 0, so the menu opens without a mark.
    const int item = TrackOutputMenu(menu, now >= 0 && now < ports ? STRIPCMD_OUTPUT + (UINT)now : 0, window, screen);
    if (item < 0)
        return 1;
    *target = item;
    return 0;
}

// The "Pan Models" popup of the strip menus with the strip's model radio-marked (the caller owns
// it); null when the resource does not load.
HMENU PanModelsPopup(tMIXERSTRIP* strip)
{
    HMENU popup = StripMenu_LoadPopup(IDM_STRIP_POPUPS, STRIPMENU_PANMODELS);
    if (popup)
        CheckMenuRadioItem(popup, STRIPCMD_PANMODEL, STRIPCMD_PANMODELLAST,
                           STRIPCMD_PANMODEL + (UINT)MixerStrip_GetPanType(strip), MF_BYCOMMAND);
    return popup;
}

bool HasPan(tPROJECT* p, const tMIXERSTRIP* s)
{
    return s && (BusModel_HasStereoPan(p, s->nKind, s->nIndex) || BusModel_HasSurroundPan(p, s->nKind, s->nIndex));
}

} // namespace

// TPM_RETURNCMD makes the menu return the chosen command instead of posting it to the window,
// which the callers here rely on. When g_TrackViewTrackPopup is set it takes the place of the
// system call and gets the same flags.
UINT StripMenu_Track(HMENU menu, UINT flags, POINT screen, HWND owner)
{
    flags |= TPM_RETURNCMD;
    return g_TrackViewTrackPopup ? g_TrackViewTrackPopup(menu, flags, screen.x, screen.y, owner)
                                 : (UINT)TrackPopupMenu(menu, flags, screen.x, screen.y, 0, owner, nullptr);
}

bool MixerStrip_HasOutputChoice(tPROJECT* p, tMIXERSTRIP* s)
{
    if (!p || !s)
        return false;
    switch (s->nKind) {
    case STRIPKIND_MASTER:
    case STRIPKIND_PREVIEW:
        if (Surround(p) && (g_Prefs.mixerDriverModel == 0 || g_Prefs.mixerDriverModel == 11))
            return false;
        return BusModel_GetOutputPortCount(p) > 1;
    case STRIPKIND_BUS:
        // Counts by the same BusTargets as the menu, so a bus offers a choice exactly when more
        // than one target would be listed.
        return BusTargets(p, s).Count() > 1;
    case STRIPKIND_FX:
    case STRIPKIND_SYNTH:
        return BusModel_GetBusCount(p) > 0;
    default:
        return false;
    }
}

// The badge is 26 for the master or a port, 0 and up for buses, and -1 for no strip or another
// kind. Both outputs are optional and are filled even without a badge: port false, text empty.
int32_t MixerStrip_GetOutputBadge(tPROJECT* p, tMIXERSTRIP* s, bool* port, wchar_t* text, int capacity)
{
    bool toPort = false;
    int32_t badge = -1;
    int32_t routing = 0;
    if (p && s) {
        switch (s->nKind) {
        case STRIPKIND_MASTER:
        case STRIPKIND_PREVIEW:
            toPort = true;
            badge = 26;
            routing = Current(p, s);
            break;
        case STRIPKIND_BUS:
            routing = Current(p, s);
            toPort = routing >= 0;
            // Bus numbers start at 1 and badges at 0: routing 0x80000003 is bus 3, badge 2, shown
            // as "C". Port 4 keeps badge 26 and is shown as "5".
            badge = toPort ? 26 : ((routing & 0x7fffffff) == 0 ? 26 : (routing & 0x7fffffff) - 1);
            break;
        case STRIPKIND_FX:
        case STRIPKIND_SYNTH:
            routing = Current(p, s);
            // Effects store the plain bus number, so 3 gives badge 2 here without any masking; 0
            // or less is the master, shown as "M".
            badge = routing <= 0 ? 26 : routing - 1;
            break;
        default:
            break;
        }
    }
    if (port)
        *port = toPort;
    if (text && capacity > 0) {
        text[0] = 0;
        if (badge < 0)
            ;
        else if (toPort)
            swprintf(text, (size_t)capacity, L"%d", routing >= 0 ? routing + 1 : 1);
        else if (badge == 26)
            swprintf(text, (size_t)capacity, L"M");
        else
            swprintf(text, (size_t)capacity, L"%lc", (wchar_t)(L'A' + badge));
    }
    return badge;
}

// Reports a choice and does not route anything: on 0 the caller finds the new target in target, on
// 1 it is untouched.
int MixerStrip_ChooseOutput(tPROJECT* p, tMIXERSTRIP* s, HWND window, int x, int y, int32_t* target)
{
    if (!p || !s || !target)
        return 1;
    POINT screen = {x, y};
    // With a window the point is in its client area; without one it is taken as a screen position.
    if (window)
        ClientToScreen(window, &screen);
    switch (s->nKind) {
    case STRIPKIND_MASTER:
        return Surround(p) ? 1 : MasterOrBusOutputMenu(p, s, window, screen, target);
    case STRIPKIND_BUS:
        return MasterOrBusOutputMenu(p, s, window, screen, target);
    case STRIPKIND_FX:
        return FxOutputMenu(p, s, window, screen, target);
    case STRIPKIND_PREVIEW:
        return PreviewOutputMenu(p, s, window, screen, target);
    default:
        return 1;
    }
}

int32_t MixerStrip_GetPanType(tMIXERSTRIP* s)
{
    const int32_t type = s && s->pEngine ? s->pEngine->GetPanType() : 0;
    // An engine value outside 0 to 5 reads as model 0, so the popup's radio mark stays on one of
    // its models.
    return type >= 0 && type < kPanModels ? type : 0;
}

int MixerStrip_SetPanType(tPROJECT* p, tMIXERSTRIP* s, UINT command)
{
    if (!p || !s || !s->pEngine || command < STRIPCMD_PANMODEL)
        return 1;
    // The offset is the model, and one past the last known model falls back to 0: offset 5 stays
    // 5, offset 6 becomes 0.
    int32_t type = (int32_t)(command - STRIPCMD_PANMODEL);
    if (type >= kPanModels)
        type = 0;
    // Choosing the present model returns before the undo step opens, so it leaves no empty step
    // behind.
    if (type == MixerStrip_GetPanType(s))
        return 1;
    (void)EditTx_Begin(p, EDITKIND_BUSPANTYPE, nullptr);
    // The levels are saved before the engine changes, so undo has the old model. The step is
    // closed on failure too, as it has been opened by then.
    EditTx_SaveBus(p, s->nKind, s->nIndex, UNDOSAVE_STRIPLEVELS);
    const bool done = SUCCEEDED(s->pEngine->SetPanType(type));
    if (done)
        EditTx_MarkDirty(p);
    (void)EditTx_End(p, done ? 0 : 1);
    if (!done)
        return 1;
    MixerStrip_NotifyData(s, 0, STRIPNOTE_PANMODE);
    return 0;
}

int MixerStrip_PanModelsMenu(tPROJECT* p, tMIXERSTRIP* s, HWND window, POINT screen)
{
    if (!p || !s)
        return 1;
    HMENU popup = PanModelsPopup(s);
    if (!popup)
        return 1;
    const UINT chosen = StripMenu_Track(popup, TPM_RIGHTBUTTON, screen, window);
    DestroyMenu(popup);
    // Returns 0 for any chosen model, even the present one; the external control is notified only
    // when the model really changed.
    if (chosen < STRIPCMD_PANMODEL || chosen > STRIPCMD_PANMODELLAST)
        return 1;
    // A model chosen here is one undo step, as from the header's menu.
    if (MixerStrip_SetPanType(p, s, chosen) == 0) {
        const CBusTrackRow* row = BusTrackRow_Get(s);
        if (row)
            ModelHook_ExtCtlNotify(4, 0x10000, row->m_bShowAutomation ? 0x100000 : 0x8100000, s, nullptr);
    }
    return 0;
}

// Hangs the pan model popup on an item of a menu that is already loaded, or greys that item when
// the strip has no pan or the popup does not load.
void MixerStrip_AttachPanModels(tPROJECT* p, tMIXERSTRIP* s, HMENU menu)
{
    if (!menu)
        return;
    HMENU popup = HasPan(p, s) ? PanModelsPopup(s) : nullptr;
    if (!popup) {
        EnableMenuItem(menu, ID_BUS_TRACK_OUTPUT, MF_BYCOMMAND | MF_GRAYED);
        return;
    }
    MENUITEMINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_SUBMENU;
    info.hSubMenu = popup;
    // On success the popup belongs to the menu and goes with it. On failure nobody else owns it,
    // so it is destroyed here.
    if (!SetMenuItemInfoW(menu, ID_BUS_TRACK_OUTPUT, FALSE, &info)) {
        DestroyMenu(popup);
        EnableMenuItem(menu, ID_BUS_TRACK_OUTPUT, MF_BYCOMMAND | MF_GRAYED);
        return;
    }
    EnableMenuItem(menu, ID_BUS_TRACK_OUTPUT, MF_BYCOMMAND | MF_ENABLED);
}

int MixerStrip_FaderPositionMenu(tPROJECT* p, tMIXERSTRIP* s, HWND window, POINT client)
{
    if (!p || !s || (s->nKind != STRIPKIND_MASTER && s->nKind != STRIPKIND_BUS))
        return 1;
    HMENU menus = TrackView_LoadPopupMenus(IDM_STRIPFADER_POPUPS);
    HMENU menu = menus ? GetSubMenu(menus, STRIPMENU_PREPOST) : nullptr;
    // The submenu belongs to the loaded menu, so only the outer one is destroyed, here and after
    // tracking.
    if (!menu) {
        if (menus)
            DestroyMenu(menus);
        return 1;
    }
    // "Post FX": the fader after the effects, which run before it.
    const bool fxBeforeFader = !MixerStrip_IsFxPostFader(s);
    CheckMenuRadioItem(menu, STRIPCMD_POSTFX, STRIPCMD_PREFX, fxBeforeFader ? STRIPCMD_POSTFX : STRIPCMD_PREFX,
                       MF_BYCOMMAND);
    POINT screen = client;
    if (window)
        ClientToScreen(window, &screen);
    const UINT chosen = StripMenu_Track(menu, TPM_RIGHTBUTTON, screen, window);
    DestroyMenu(menus);
    // The two commands name the fader's place and the setter the effects' place, so they are
    // opposed: "pre FX" puts the effects after the fader. Choosing the present order does nothing.
    if (chosen == STRIPCMD_PREFX && fxBeforeFader)
        MixerStrip_SetFxPostFader(p, s, 1);
    else if (chosen == STRIPCMD_POSTFX && !fxBeforeFader)
        MixerStrip_SetFxPostFader(p, s, 0);
    return 1;
}

int MixerStrip_SetChannelLock(tMIXERSTRIP* s, int lock)
{
    if (!s)
        return -1;
    if (!g_Prefs.pref10796)
        return 1;
    // The row stores the opposite of the lock: locked is 0, unlocked is 1. Each data entry of the
    // strip is written, and entries without a bus row are skipped.
    for (int i = 0; s->pData && i < s->pData->nCount; ++i)
        if (CStripData* d = static_cast<CStripData**>(s->pData->pItems)[i])
            if (CBusTrackRow* row = d->GetBusRow())
                row->m_bFaderOption = lock ? 0 : 1;
    MixerStrip_NotifyData(s, 0, STRIPNOTE_FADERLOCK);
    return 0;
}

bool MixerStrip_IsChannelLocked(tMIXERSTRIP* s)
{
    const CBusTrackRow* row = s ? BusTrackRow_Get(s) : nullptr;
    // A strip without a row, or no strip at all, counts as locked.
    return !row || row->m_bFaderOption == 0;
}

// ---- The effect chain, surround pan and automation menus ----

HMENU StripMenu_LoadPopup(UINT id, int position)
{
    HMENU menus = TrackView_LoadPopupMenus(id);
    HMENU popup = menus ? GetSubMenu(menus, position) : nullptr;
    // Detached before the outer menu is destroyed, because DestroyMenu takes submenus with it and
    // would leave the caller a dead handle.
    if (popup)
        RemoveMenu(menus, (UINT)position, MF_BYPOSITION);
    if (menus)
        DestroyMenu(menus);
    return popup;
}

namespace {

// Every plug-in of the chain bypassed (or run again) as one step.
void SetAllBypassed(tPROJECT* p, tMIXERSTRIP* s, int bypassed)
{
    const int32_t n = BusFx_GetCount(s);
    CEditStep step(p, EditTx_BusEditKind(s->nKind, s->nIndex, 295));
    NKRESULT hr = NK_S_FALSE;
    // The first failure ends the loop and becomes the step's result. Otherwise it is NK_S_OK once
    // at least one plug-in changed, and NK_S_FALSE for an empty chain or one already in that
    // state.
    for (int32_t i = 0; i < n; ++i) {
        const NKRESULT one = BusFx_SetBypass(p, s, i, bypassed, 1);
        if (NK_FAILED(one)) {
            hr = one;
            break;
        }
        if (one == NK_S_OK)
            hr = NK_S_OK;
    }
    step.Done(hr);
    Model_OrChanges(p, 0x800);
}

} // namespace

int MixerStrip_FxMenu(tPROJECT* p, tMIXERSTRIP* s, HWND window, POINT screen, const RECT* button)
{
    if (!p || !s || s->nKind == STRIPKIND_PREVIEW || s->nKind == STRIPKIND_SYNTH)
        return 1;
    const bool fx = s->nKind == STRIPKIND_FX;
    HMENU menu = StripMenu_LoadPopup(IDM_STRIPFX_POPUPS, fx ? STRIPMENU_FX : STRIPMENU_BUSFX);
    if (!menu)
        return 1;
    const bool empty = BusFx_GetCount(s) <= 0;
    if (empty) {
        EnableMenuItem(menu, STRIPCMD_FXBYPASSALL, MF_BYCOMMAND | MF_GRAYED);
        EnableMenuItem(menu, STRIPCMD_FXENABLEALL, MF_BYCOMMAND | MF_GRAYED);
        // For an assignable effect delete-all stays enabled with an empty chain, as it removes the
        // strip itself and not just its plug-ins.
        if (!fx) {
            EnableMenuItem(menu, STRIPCMD_FXPOSTVOLUME, MF_BYCOMMAND | MF_GRAYED);
            EnableMenuItem(menu, STRIPCMD_FXDELETEALL, MF_BYCOMMAND | MF_GRAYED);
        }
    }
    if (!fx && MixerStrip_IsFxPostFader(s))
        CheckMenuItem(menu, STRIPCMD_FXPOSTVOLUME, MF_BYCOMMAND | MF_CHECKED);
    const UINT chosen = StripMenu_Track(menu, TPM_RIGHTBUTTON, screen, window);
    DestroyMenu(menu);
    switch (chosen) {
    case STRIPCMD_FXCHOOSER: {
        // The rectangle is copied before it is converted to screen coordinates, so the caller's
        // button still holds client coordinates for the repaint below. Without a button an empty
        // rectangle is converted.
        RECT from = button ? *button : RECT{};
        if (window)
            MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&from), 2);
        (void)FxChainTarget_OpenBus(s, &from, 1, 1, 0, -1);
        if (window && button)
            InvalidateRect(window, button, FALSE);
        return 0;
    }
    case STRIPCMD_FXBYPASSALL:
    case STRIPCMD_FXENABLEALL:
        SetAllBypassed(p, s, chosen == STRIPCMD_FXBYPASSALL ? 1 : 0);
        return 0;
    case STRIPCMD_FXDELETEALL:
        // An assignable effect is its chain: it goes as a whole.
        if (fx)
            (void)BusModel_DeleteStrip(p, s->nIndex, s->nKind, 1);
        else
            (void)BusFx_RemoveAll(p, s, 1);
        return 0;
    case STRIPCMD_FXPOSTVOLUME:
        (void)MixerStrip_TogglePostFaderFx(p, s);
        return 0;
    default: return 1;
    }
}

int MixerStrip_SurroundPanMenu(tPROJECT* p, tMIXERSTRIP* s, HWND window, POINT screen, const RECT* rect)
{
    if (!p || !s || !BusModel_HasSurroundPan(p, s->nKind, s->nIndex))
        return 1;
    HMENU menu = StripMenu_LoadPopup(IDM_STRIP_POPUPS, STRIPMENU_SURROUNDPAN);
    if (!menu)
        return 1;
    // Attached before the menu is shown, so that the models appear inside it; destroying the menu
    // then frees the popup too.
    MixerStrip_AttachPanModels(p, s, menu);
    const bool lfe = MixerStrip_IsLfeOnly(s);
    CheckMenuRadioItem(menu, STRIPCMD_SURROUNDPAN, STRIPCMD_LFEONLY, lfe ? STRIPCMD_LFEONLY : STRIPCMD_SURROUNDPAN,
                       MF_BYCOMMAND);
    // The panner has nothing to place while the strip feeds the LFE alone, so its item is greyed;
    // otherwise it is the default item.
    if (lfe)
        EnableMenuItem(menu, STRIPCMD_PANNER, MF_BYCOMMAND | MF_GRAYED);
    else
        SetMenuDefaultItem(menu, STRIPCMD_PANNER, FALSE);
    const UINT chosen = StripMenu_Track(menu, TPM_RIGHTBUTTON, screen, window);
    DestroyMenu(menu);
    // Commands of the attached popup come back through the same call, so the pan models are
    // handled before the menu's own items.
    if (chosen >= STRIPCMD_PANMODEL && chosen <= STRIPCMD_PANMODELLAST) {
        MixerStrip_SetPanType(p, s, chosen);
        return 0;
    }
    switch (chosen) {
    case STRIPCMD_PANNER: {
        const CBusTrackRow* row = BusTrackRow_Get(s);
        (void)SurroundPanner_OpenBus(s, window, rect, row ? row->m_bShowAutomation : 0);
        return 0;
    }
    case STRIPCMD_SURROUNDPAN:
    case STRIPCMD_LFEONLY:
        // Back to surround takes the speakers of the preference.
        (void)MixerStrip_SetSpeakerMask(p, s, chosen == STRIPCMD_LFEONLY ? (int32_t)PANSPK_LFE : g_Prefs.defaultSpeakerMask);
        Model_OrChanges(p, 0x100000);
        return 0;
    default: return 1;
    }
}

// Returns 0 when an item was chosen and 1 otherwise. The changed flag covers the automation state
// and write mode only: switching the display of automation returns 0 with changed still 0.
int MixerStrip_AutomationMenu(tMIXERSTRIP* s, HWND window, POINT screen, int* showAutomation, int* changed,
                              int allSelected)
{
    if (changed)
        *changed = 0;
    CBusTrackRow* row = s ? BusTrackRow_Get(s) : nullptr;
    CParamSet* set = row ? row->GetParamSet() : nullptr;
    if (!set)
        return 1;
    const int32_t state = ParamSet_GetAutomationState(set), mode = ParamSet_GetWriteMode(set);
    UINT mark = state == AUTOSTATE_OFF ? (UINT)STRIPCMD_AUTOOFF : state == AUTOSTATE_READ ? STRIPCMD_AUTOREAD : 0u;
    // In the write state the mark depends on the write mode: latch and touch have items of their
    // own, and another mode leaves 0.
    if (state == AUTOSTATE_WRITE)
        mark = mode == AUTOWRITE_LATCH ? (UINT)STRIPCMD_AUTOLATCH : mode == AUTOWRITE_TOUCH ? STRIPCMD_AUTOTOUCH : 0u;
    if (!mark)
        return 1;   // a combination the menu cannot show
    HMENU menu = StripMenu_LoadPopup(IDM_STRIPFADER_POPUPS, STRIPMENU_AUTOMATION);
    if (!menu)
        return 1;
    if (showAutomation) {
        CheckMenuItem(menu, STRIPCMD_SHOWAUTOMATION, MF_BYCOMMAND | (*showAutomation ? MF_CHECKED : MF_UNCHECKED));
    } else {
        // Both calls remove position 0, because the separator moves up once the item above it is
        // gone.
        RemoveMenu(menu, 0, MF_BYPOSITION);   // the item and its separator
        RemoveMenu(menu, 0, MF_BYPOSITION);
    }
    CheckMenuRadioItem(menu, STRIPCMD_AUTOOFF, STRIPCMD_AUTOLATCH, mark, MF_BYCOMMAND);
    const UINT chosen = StripMenu_Track(menu, TPM_LEFTBUTTON, screen, window);
    DestroyMenu(menu);
    bool any = false;
    // Writes only a differing value, so choosing the present setting leaves the parameter set
    // alone and any stays false.
    auto setState = [&](int32_t to) {
        if (ParamSet_GetAutomationState(set) != to) {
            set->SetAutomationState(to, allSelected);
            any = true;
        }
    };
    auto setMode = [&](int32_t to) {
        if (ParamSet_GetWriteMode(set) != to) {
            set->SetWriteMode(to, allSelected);
            any = true;
        }
    };
    switch (chosen) {
    case STRIPCMD_SHOWAUTOMATION:
        if (showAutomation)
            *showAutomation = !*showAutomation;
        break;
    case STRIPCMD_AUTOOFF: setState(AUTOSTATE_OFF); break;
    case STRIPCMD_AUTOREAD: setState(AUTOSTATE_READ); break;
    // Touch and latch each set two things. From read, touch sets the write state and then the mode
    // if needed; from latch the state already fits and only the mode changes.
    case STRIPCMD_AUTOTOUCH: setState(AUTOSTATE_WRITE); setMode(AUTOWRITE_TOUCH); break;
    case STRIPCMD_AUTOLATCH: setState(AUTOSTATE_WRITE); setMode(AUTOWRITE_LATCH); break;
    default: return 1;
    }
    if (changed)
        *changed = any ? 1 : 0;
    // A caller that passes showAutomation learns of the change through the changed flag alone; for
    // others the strip's data is notified here.
    if (any && !showAutomation)
        MixerStrip_NotifyData(s, 0, 14);
    return 0;
}
