// Plug-ins dropped on the FX chain window, and the plug-in menu.
#include "plugins/fxchain/fx_chain_wnd_internal.h"

#include <commctrl.h>
#include <medparam.h>
#include <ocidl.h>
#include <olectl.h>

#include "framework/helpers.h"
#include "framework/mem.h"
#include "framework/skin.h"
#include "include/prefs.h"
#include "include/project.h"
#include "include/take.h"
#include "include/track.h"
#include "include/event.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/bus_strips.h"
#include "model/bus_track_row.h"
#include "model/strip_data.h"
#include "model/model_util.h"
#include "model/envelope_set.h"
#include "model/project_lock.h"
#include "model/track.h"
#include "model/track_fx.h"
#include "nkengine.h"
#include "nkerror.h"
#include "nkhelp.h"
#include "nkkernel.h"
#include "nklist.h"
#include "nkplugin.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "plugins/catalog/plugin_catalog.h"
#include "plugins/chooser/plugin_chooser.h"
#include "plugins/chooser/audio_package.h"
#include "plugins/chooser/plugin_drag.h"
#include "render/event_fx.h"
#include "render/event_fx_graph.h"
#include "transport/transport.h"
#include "resources/model_res.h"
#include "resources/plugins_res.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "timeline/window_hooks.h"
#include "tracks/fx_param_chooser.h"
#include "nkprintf.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <new>
#include <vector>

namespace {

// The failure DropPlugIns records for a plug-in the track insert rule refuses; EndDrop then shows
// it like any other failure.
constexpr NKRESULT kNoTrackFx = static_cast<NKRESULT>(0x8004E02F);

// Whether a dragged plug-in may go into the shown track's chain.
bool CanDropPlugIn(const tTRACK* t, const tPLUGINDRAGITEM* item)
{
    // These tests hold whatever the preference says; TrackFx_CanAdd comes last, so it is asked
    // only about an audio plug-in.
    if (!PlugInDrag_IsPlugIn(item) || (item->dwFlags & PLUGINDRAG_VIDEO) || !TrackFx_CanAdd(t))
        return false;
    // The preference lifts the need for a list entry as well as for the flag, so a plug-in the
    // audio list does not know passes here too.
    if (g_Prefs.allowAnyFXAsTrackInsert)
        return true;
    // FindNode answers 0 when it found the plug-in; node is read only then, which the order of the
    // && guarantees.
    tNKPLUGINNODE node;
    return NkPlugIn_FindNode(NKPLUGINLIST_AUDIO, &item->info.guid, &node) == 0 && (node.dwFlags & NKPLUGINF_TRACKFX);
}

// The string resource is itself the format and has to take exactly one wide string, the plug-in's
// name.
void AddDetail(UINT id, NKRESULT hr, const wchar_t* name)
{
    wchar_t format[256];
    Model_LoadString(id, format, 256);
    NkErrorHandler_DetailsAddString(hr, format, name);
}

// After a drop: what failed is told in one box with a line per plug-in, and the first plug-in
// added is shown.
void EndDrop(tPROJECT* project, NKRESULT failure, int32_t done, int32_t first, uint32_t changes)
{
    // The summary line goes in after the lines AddDetail gathered, so the box must come last. With
    // three plug-ins dragged and one refused, done is 2 and the text is IDS_FXWND_DROPADDED with
    // 2; with none added it is IDS_FXWND_DROPNONE.
    if (NK_FAILED(failure)) {
        wchar_t text[128];
        Model_LoadString(done ? IDS_FXWND_DROPADDED : IDS_FXWND_DROPNONE, text, 128);
        NkErrorHandler_DetailsAddString(failure, text, done);
        NkErrorHandler_MsgBox(NKMSGBOX_NOOWNER, MB_OK | MB_ICONEXCLAMATION, 25, failure, nullptr, 1);
    }
    // With nothing added the chain is as it was, and first means nothing. Otherwise the strip is
    // filled before the selection, so that first names a tab of the new chain.
    if (done) {
        Model_OrChanges(project, changes);
        FxChainWnd_FillStrip();
        FxChainWnd_SelectPlugIn(first);
    }
}

// Inserts the dragged plug-ins at the position as one undo step; what failed is told in one box.
void DropPlugIns(tTRACK* t, const tNKLIST* list, int32_t at)
{
    tPROJECT* project = t->pProject;
    // Taken once, before the first insertion: before + done is the chain's length at each point of
    // the loop, and room is compared with done alone.
    const int32_t before = TrackFx_GetCount(t);
    const int32_t room = TRACKFX_MAX - before;
    int32_t done = 0;
    NKRESULT failure = NK_S_OK;
    bool suspended = false;
    // Starts an empty list of details; the AddDetail calls below and EndDrop's box belong to this
    // one drop.
    NkErrorHandler_DetailsInit();
    {
        // The braces end the step before EndDrop runs, so no undo step is open while its message
        // box waits for the user.
        CEditStep step(project, EDITKIND_TRACKFXCHAIN);
        // Both images must be saved before the loop touches the track: the envelopes because they
        // are renumbered, the list because it grows.
        if (step.On()) {
            (void)EditTx_SaveTrack(project, t, UNDOSAVE_TRACKENVELOPES, 0);
            (void)EditTx_SaveTrack(project, t, UNDOSAVE_TRACKFXLIST, 0);
        }
        for (int32_t i = 0, n = PlugInDrag_GetCount(list); i < n; ++i) {
            const tPLUGINDRAGITEM* item = PlugInDrag_GetItem(list, i);
            // Skipped without a detail line: an item that is no plug-in is not counted as a
            // failure.
            if (!PlugInDrag_IsPlugIn(item))
                continue;
            tNKPLUGINNODE node;
            const bool listed = NkPlugIn_FindNode(NKPLUGINLIST_AUDIO, &item->info.guid, &node) == 0;
            // The rule of CanDropPlugIn again, for each item, since hovering judged only the first
            // one of the drag.
            if (!g_Prefs.allowAnyFXAsTrackInsert && !(listed && (node.dwFlags & NKPLUGINF_TRACKFX))) {
                // The assignment inside the call keeps the code of the latest failure, which
                // EndDrop uses for the whole box; the earlier ones survive as their detail lines.
                AddDetail(IDS_FXWND_DROPNOTRACKFX, failure = kNoTrackFx, item->info.szName);
                continue;
            }
            // The loop goes on after the chain is full, so each plug-in left out gets its own
            // line.
            if (done >= room) {
                AddDetail(IDS_FXWND_DROPNOROOM, failure = NK_E_CHAINFULL, item->info.szName);
                continue;
            }
            // The transport is suspended at the first real insertion, once for the whole drop; a
            // drop whose items are all refused leaves it alone.
            if (!suspended) {
                FxChain_SuspendTransport(1);
                suspended = true;
            }
            // The later plug-ins' envelopes move up to make room.
            Automation_RenumberFxEnvelopes(t, -1, at, before + done);
            // The envelopes were moved first, so this position is free of them when the new
            // plug-in arrives.
            NKRESULT hr = TrackFx_InsertByClsidAt(project, t, item->info.guid, at);
            if (hr != NK_S_OK) {
                // Takes the move back. In a chain of 3 with at = 1, the envelopes of 1 and 2 went
                // to 2 and 3; they return to 1 and 2, counted over 4 places, hence the + 1.
                Automation_RenumberFxEnvelopes(t, at, -1, before + done + 1);
                // A result that is neither NK_S_OK nor a failure becomes NK_E_FAIL, otherwise
                // EndDrop would find no failure and show no box.
                AddDetail(IDS_FXWND_DROPFAILED, failure = NK_FAILED(hr) ? hr : NK_E_FAIL, item->info.szName);
                continue;
            }
            ++done;
            // Advancing only after a success keeps the dragged order without gaps: A, B and C
            // dropped at 1 with B refused end up as A at 1 and C at 2.
            ++at;
        }
        // Paired with the suspension above, and done while the undo step is still open.
        if (suspended)
            FxChain_SuspendTransport(0);
        step.Done(done ? NK_S_OK : NK_S_FALSE);
    }
    // at has moved on by done, so the difference is the place of the first one added: dropped at 1
    // with two added, at is 3 and first is 1.
    EndDrop(project, failure, done, at - done, 0x10000000 | 0x800000);
}

// Whether a dragged plug-in may go into the shown strip's chain: any audio plug-in while there is room.
bool CanDropOnStrip(tMIXERSTRIP* strip, const tPLUGINDRAGITEM* item)
{
    return PlugInDrag_IsPlugIn(item) && !(item->dwFlags & PLUGINDRAG_VIDEO) && BusFx_GetCount(strip) < BUSMODEL_MAX_FX;
}

// The dragged plug-ins into the strip's chain at the position as one undo step.
void DropOnStrip(tMIXERSTRIP* strip, const tNKLIST* list, int32_t at)
{
    // The strip chain's project comes from the record, so the caller must have made the window's
    // record current, as FxChainWnd_OnDrop does.
    tPROJECT* project = g_FxChainWnd->project;
    int32_t done = 0;
    NKRESULT failure = NK_S_OK;
    NkErrorHandler_DetailsInit();
    // Opens the step with the strip's image, so it has to precede the first insertion. When it
    // does not open, the plug-ins still go in, just without a step to end below.
    const bool open = FxChainWnd_BeginStripStep(project, strip);
    for (int32_t i = 0, n = PlugInDrag_GetCount(list); i < n; ++i) {
        const tPLUGINDRAGITEM* item = PlugInDrag_GetItem(list, i);
        if (!PlugInDrag_IsPlugIn(item) || (item->dwFlags & PLUGINDRAG_VIDEO))
            continue;
        // The count is asked again for each item, as every insertion uses up a place. A full chain
        // is expressed as NK_S_FALSE, so the branch below handles it together with that answer
        // from BusFx_Insert.
        NKRESULT hr = BusFx_GetCount(strip) < BUSMODEL_MAX_FX ? BusFx_Insert(project, strip, item->info.guid, at, 0, 1)
                                                               : NK_S_FALSE;
        if (hr != NK_S_OK) {
            // Three outcomes: NK_S_FALSE is told as a full chain, a failure keeps its code, and
            // any other result is turned into NK_E_FAIL so that the box appears.
            const bool full = hr == NK_S_FALSE;
            AddDetail(full ? IDS_FXWND_DROPNOROOM : IDS_FXWND_DROPFAILED,
                      failure = full ? NK_E_CHAINFULL : NK_FAILED(hr) ? hr : NK_E_FAIL, item->info.szName);
            continue;
        }
        ++done;
        ++at;
    }
    // Only a step that was opened here may be ended here; the project is marked dirty before the
    // end, and only if a plug-in went in.
    if (open) {
        if (done)
            EditTx_MarkDirty(project);
        (void)EditTx_End(project, done ? 0 : 1);
    }
    EndDrop(project, failure, done, at - done, PRJCHG_BUSFX);
}

} // namespace

bool FxChainWnd_Contains(HWND hwnd)
{
    // Asks about the modeless window even while a take dialog's record is current; the old record
    // comes back when use goes out of scope.
    CShown use(g_FxChainMain);
    // IsChild is true for descendants at any depth, so controls inside a plug-in's page count as
    // well.
    return g_FxChainWnd && hwnd && (hwnd == g_FxChainWnd->hwnd || IsChild(g_FxChainWnd->hwnd, hwnd));
}

// The drag calls this for each phase. PLUGINDROP_OVER answers YES or NO, a drop answers 1 when it
// is used up here, and leaving answers 0. DropPlugIns or DropOnStrip does the work, by whether a
// track or a strip is shown.
LRESULT FxChainWnd_OnDrop(const tNKLIST* list, POINT screen, int phase)
{
    CShown use(g_FxChainMain);
    tTRACK* t = FxChainWnd_ShownTrack();
    tMIXERSTRIP* strip = FxChainWnd_ShownStrip();
    const tPLUGINDRAGITEM* first = PlugInDrag_GetItem(list, 0);
    if (!g_FxChainWnd || g_FxChainWnd->closing || (!t && !strip) || !first || (first->dwFlags & PLUGINDRAG_FOLDER)) {
        // The call takes the mark shown so far and gives back the new one, so its result has to be
        // stored every time; -1 shows none.
        if (g_FxChainWnd)
            g_FxChainWnd->mark = PlugInDrag_ShowTabMark(g_FxChainWnd->strip, g_FxChainWnd->mark, -1);
        // A right-button drop answers 1 here as in the other branches, even where a plain drop is
        // refused.
        return phase == PLUGINDROP_OVER ? PLUGINDROP_NO : phase == PLUGINDROP_DROPRIGHT ? 1 : 0;
    }
    // An audio package loads in place of the shown chain.
    if ((first->info.dwFlags & PIF_PACKAGE) && !(first->info.dwFlags & PIF_MISSING)) {
        const bool audio = !(first->dwFlags & PLUGINDRAG_VIDEO);
        if (phase == PLUGINDROP_OVER)
            return audio ? PLUGINDROP_YES : PLUGINDROP_NO;
        // Leaving ends here too: no tab mark is set while hovering with a package, as it has no
        // position in the chain.
        if (phase != PLUGINDROP_DROP || !audio)
            return phase == PLUGINDROP_DROPRIGHT ? 1 : 0;
        const NKRESULT hr = t ? AudioPackage_ApplyToTrack(t->pProject, t, first->info.guid, g_FxChainWnd->hwnd)
                              : AudioPackage_ApplyToStrip(g_FxChainWnd->project, strip, first->info.guid, g_FxChainWnd->hwnd);
        // The drop counts as used up whatever came of it, but the window is rebuilt only when the
        // package was applied.
        if (hr == NK_S_OK)
            FxChainWnd_Refresh();
        return 1;
    }
    // An empty chain has no tabs: anywhere in the window drops at its start.
    auto position = [&] {
        // A negative index stands for no tab at that point and becomes the end of the chain: 3
        // with three plug-ins shown, 0 with none.
        const int32_t p = PlugInDrag_TabInsertIndex(g_FxChainWnd->strip, screen);
        return p < 0 ? FxChainWnd_ShownCount() : p;
    };
    switch (phase) {
    case PLUGINDROP_OVER:
        // Only the first dragged item decides the cursor; the others are judged one by one at the
        // drop.
        if (t ? !CanDropPlugIn(t, first) : !CanDropOnStrip(strip, first)) {
            g_FxChainWnd->mark = PlugInDrag_ShowTabMark(g_FxChainWnd->strip, g_FxChainWnd->mark, -1);
            return PLUGINDROP_NO;
        }
        g_FxChainWnd->mark = PlugInDrag_ShowTabMark(g_FxChainWnd->strip, g_FxChainWnd->mark, position());
        return PLUGINDROP_YES;
    case PLUGINDROP_LEAVE:
        g_FxChainWnd->mark = PlugInDrag_ShowTabMark(g_FxChainWnd->strip, g_FxChainWnd->mark, -1);
        return 0;
    case PLUGINDROP_DROPRIGHT:
        return 1;
    case PLUGINDROP_DROP: {
        // The mark goes before the insertion, as the strip is refilled by it and the marked tab
        // index would then mean another tab.
        g_FxChainWnd->mark = PlugInDrag_ShowTabMark(g_FxChainWnd->strip, g_FxChainWnd->mark, -1);
        if (t)
            DropPlugIns(t, list, position());
        else
            DropOnStrip(strip, list, position());
        return 1;
    }
    }
    return 0;
}

// The caller owns the menu returned and has to destroy it. Null means no chain is shown, the index
// is outside it, or the menu could not be made.
HMENU FxChainWnd_BuildPlugInMenu(int32_t index)
{
    CShown use(g_FxChainWnd ? g_FxChainWnd : g_FxChainMain);
    tTRACK* t = FxChainWnd_ShownTrack();
    const int32_t count = FxChainWnd_ShownCount();
    if ((!t && !FxChainWnd_ShownStrip() && !FxChainWnd_TakeGraph()) || index < 0 || index >= count)
        return nullptr;
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return nullptr;
    wchar_t text[64];
    // One buffer serves all items, since AppendMenuW copies the text before the next call
    // overwrites it.
    auto add = [&](UINT id, UINT textId, UINT flags) {
        Model_LoadString(textId, text, 64);
        AppendMenuW(menu, MF_STRING | flags, id, text);
    };
    // A track's chain decides for itself what may move; in the other chains only the ends are
    // fixed: of three plug-ins, 0 cannot go left and 2 cannot go right.
    const bool left = t ? TrackFx_CanMove(t, index, 1) : index > 0;
    const bool right = t ? TrackFx_CanMove(t, index, 0) : index + 1 < count;
    add(ID_FXMENU_BYPASS, IDS_FXMENU_BYPASS, FxChainWnd_ShownBypassed(index) ? MF_CHECKED : 0);
    add(ID_FXMENU_MOVELEFT, IDS_FXMENU_MOVELEFT, left ? 0 : MF_GRAYED);
    add(ID_FXMENU_MOVERIGHT, IDS_FXMENU_MOVERIGHT, right ? 0 : MF_GRAYED);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    add(ID_FXMENU_REMOVE, IDS_FXMENU_REMOVE, 0);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    // One item per plug-in the lists know; an unknown one keeps its number but has no item.
    for (int32_t i = 0; i < count && ID_FXMENU_PLUGIN_FIRST + i <= ID_FXMENU_PLUGIN_LAST; ++i) {
        tNKPLUGINNODE node;
        GUID clsid{};
        if (!FxChainWnd_ShownClsid(i, &clsid) || NkPlugIn_FindNode(NKPLUGINLIST_AUDIO, &clsid, &node) != 0)
            continue;
        // The name may point into node, which lives for this pass only; the menu has its own copy
        // by then.
        const wchar_t* name = node.szName;
        PlugInName_StripBrand(node.szName, &name);
        AppendMenuW(menu, MF_STRING, ID_FXMENU_PLUGIN_FIRST + i, name);
        // First, last and checked item are the same, so only this one gets the radio mark. It runs
        // after the append because the item must exist.
        if (i == index)
            CheckMenuRadioItem(menu, ID_FXMENU_PLUGIN_FIRST + i, ID_FXMENU_PLUGIN_FIRST + i, ID_FXMENU_PLUGIN_FIRST + i,
                               MF_BYCOMMAND);
    }
    return menu;
}

// Three chains, three ways: a take's graph is edited without an undo step here, a strip's through
// BusFx_Remove, a track's inside a step made here. The take comes first and returns, so the others
// never see its dialog.
void FxChainWnd_RemovePlugIn(int32_t index)
{
    CShown use(g_FxChainWnd ? g_FxChainWnd : g_FxChainMain);
    if (CEventFxGraph* g = FxChainWnd_TakeGraph()) {
        if (index < 0 || index >= g->Count())
            return;
        // The take's only plug-in: its chain would be empty, so the dialog ends.
        if (g->Count() == 1) {
            // The graph keeps its plug-in; the result other than 0 is what ends the dialog.
            EventFxPreview_End(g);
            if (g_FxChainWnd->event && g_FxChainWnd->event->pTrack && g_FxChainWnd->event->pTrack->pProject)
                Model_OrChanges(g_FxChainWnd->event->pTrack->pProject, 0x800);
            g_FxChainWnd->result = 2;
            return;
        }
        // The preview is stopped while the graph changes and started again only if it was playing.
        const bool playing = Transport_IsPreviewPlaying();
        if (playing)
            EventFxPreview_End(g);
        (void)g->Remove(index);
        if (playing)
            (void)EventFxPreview_Start(g_FxChainWnd->event, g);
        FxChainWnd_FillStrip();
        // The left neighbour is selected: removing 2 selects 1, and removing 0 selects the plug-in
        // that has moved into 0.
        FxChainWnd_SelectPlugIn(std::max(index - 1, 0));
        FxChainWnd_UpdateToolbar();
        return;
    }
    if (tMIXERSTRIP* strip = FxChainWnd_ShownStrip()) {
        // The object comes counted, so both the refusal and the removal have to release it.
        // Holding it also keeps it alive through BusFx_Remove.
        IUnknown* plugIn = FxChainWnd_ShownObject(index);
        if (!plugIn || !FxChainWnd_ConfirmRemove(index)) {
            if (plugIn)
                plugIn->Release();
            return;
        }
        BusFx_Remove(g_FxChainWnd->project, strip, plugIn, index, 1, 1);
        plugIn->Release();
        if (BusFx_GetCount(strip) > 0) {
            FxChainWnd_FillStrip();
            FxChainWnd_SelectPlugIn(std::max(index - 1, 0));
        } else {
            FxChainWnd_ShowEmpty(1);
        }
        return;
    }
    tTRACK* t = FxChainWnd_ShownTrack();
    // The question comes last, so the user is asked only about a plug-in that exists.
    if (!t || index < 0 || index >= TrackFx_GetCount(t) || !FxChainWnd_ConfirmRemove(index))
        return;
    tPROJECT* p = t->pProject;
    // The length before the removal, because the renumbering covers the old places: with 1 removed
    // from three, the envelopes of 2 move to 1.
    const int32_t count = TrackFx_GetCount(t);
    CEditStep step(p, EDITKIND_TRACKFXCHAIN);
    if (step.On()) {
        (void)EditTx_SaveTrack(p, t, UNDOSAVE_TRACKENVELOPES, 0);
        (void)EditTx_SaveTrack(p, t, UNDOSAVE_TRACKFXLIST, 0);
    }
    FxChain_SuspendTransport(1);
    NKRESULT hr = TrackFx_Remove(p, t, index, 0);
    Automation_RenumberFxEnvelopes(t, index, -1, count);
    FxChain_SuspendTransport(0);
    step.Done(hr);
    if (TrackFx_HasAny(t)) {
        FxChainWnd_FillStrip();
        FxChainWnd_SelectPlugIn(std::max(index - 1, 0));
    } else {
        Model_OrChanges(p, 0x800000);
        FxChainWnd_ShowEmpty(1);
    }
}

void FxChainWnd_OnPlugInMenu(int32_t index, UINT command)
{
    CShown use(g_FxChainWnd ? g_FxChainWnd : g_FxChainMain);
    // Checked again at the time of the command: the chain may have become shorter while the menu
    // was open.
    if (!g_FxChainWnd || index < 0 || index >= FxChainWnd_ShownCount())
        return;
    switch (command) {
    case ID_FXMENU_BYPASS:
        FxChainWnd_SetBypassAt(index, !FxChainWnd_ShownBypassed(index));
        FxChainWnd_FillStrip();
        // Refilling the strip is followed by selecting the plug-in that was selected, which need
        // not be the one the menu was opened on.
        FxChainWnd_SelectPlugIn(g_FxChainWnd->selected);
        return;
    case ID_FXMENU_MOVELEFT:
    case ID_FXMENU_MOVERIGHT:
        FxChainWnd_MovePlugIn(index, command == ID_FXMENU_MOVELEFT);
        return;
    case ID_FXMENU_REMOVE:
        FxChainWnd_RemovePlugIn(index);
        return;
    }
    // The reverse of the numbering in FxChainWnd_BuildPlugInMenu: FIRST + 2 selects position 2,
    // even if an item before it was left out.
    if (command >= ID_FXMENU_PLUGIN_FIRST && command <= ID_FXMENU_PLUGIN_LAST)
        FxChainWnd_SelectPlugIn(static_cast<int32_t>(command - ID_FXMENU_PLUGIN_FIRST));
}

// The context is kept as a bare pointer, so what it points to must last as long as the hook is
// set.
void FxChainWnd_SetPopupHook(UINT (*choose)(HMENU, void*), void* context)
{
    g_FxChainPopupHook = choose;
    g_FxChainPopupContext = context;
}
