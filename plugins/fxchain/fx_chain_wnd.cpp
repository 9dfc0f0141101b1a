// The audio FX chain window: the shown chain's plug-ins (a track's, the master's, a bus's or an
// assignable FX strip's) as tabs, a bypass box for the selected
// one, the "Plug-In Chain..." button that runs the chooser, and the selected plug-in's settings
// page: the plug-in's own property page when it names one, else a page of sliders built from the
// parameters it describes. Every change is one undo step.
// This source holds the strip, the window and its queries; the other concerns are the
// fx_chain_wnd_*.cpp sources around fx_chain_wnd_internal.h.
#include "plugins/fxchain/fx_chain.h"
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

// The window whose message is handled (the take dialog's while it handles one); the modeless one.
tFXCHAINWND* g_FxChainWnd = nullptr;
// The record that entry points such as FxChainWnd_GetWindow, FxChainWnd_Close and
// FxChainWnd_OnChanges hand to CShown. WM_DESTROY sets it back to null, so a call made after that
// finds no window.
tFXCHAINWND* g_FxChainMain = nullptr;
// The address of the record WM_DESTROY last deleted, stored just before the delete. It can be
// compared with another pointer but must not be dereferenced.
tFXCHAINWND* g_FxChainDead = nullptr;
// WM_HELP sets this to 0 before it looks up a topic, so 0 after a help request means the control
// under the pointer had none.
uint32_t g_FxChainLastHelp = 0;

namespace {

// The help topics of the window's controls.
const struct {
    // The control or toolbar command ID that WM_HELP compares with the ID it found. An ID of 0 is
    // refused there before the comparison.
    int control;
    uint32_t topic;
} kHelpTopics[] = {
    {IDC_FXWND_PAGE, 0x9065},       {IDC_FXWND_STRIP, 0x8E62},      {IDC_FXWND_PRESET, 0x8E94},
    {IDC_FXWND_CHAIN, 0x8F2A},      {IDC_FXWND_SAVEPRESET, 0x8F8E}, {IDC_FXWND_DELETEPRESET, 0x8FC0},
    {IDC_FXWND_REMOVE, 0x26AC},     {IDC_FXWND_MUTE, 0x8EC6},       {IDC_FXWND_SOLO, 0x8EF8},
    {IDC_FXWND_PREVIEW, 0x9024},    {IDC_FXWND_LOOP, 0x905B},       {IDC_FXWND_AUTOMATION, 0x8FE8},
    {IDC_FXWND_HELP, 0x8FF2},       {IDC_FXWND_AUTOBYPASS, 0x8FED},
};
// The plug-in selected last in each kind of window, for the next time one opens.
} // namespace

// Indexed by the window kind masked with 7, which keeps the index inside the eight slots.
// FxChainWnd_SelectPlugIn writes it.
int32_t g_FxChainRemembered[8] = {};
// When set, ShowPlugInMenu calls this in place of TrackPopupMenu and takes the result as the
// chosen command, 0 meaning none. The menu still belongs to ShowPlugInMenu, which destroys it
// afterwards, so a hook must not do so.
UINT (*g_FxChainPopupHook)(HMENU, void*) = nullptr;
// Passed unchanged to the hook as its second argument.
void* g_FxChainPopupContext = nullptr;
namespace {

// ---- the strip and the window --------------------------------------------------------------------
} // namespace

// Rebuilds the tabs from the chain, then the toolbar, the bypass box and the page. It also records
// the identities that StripIsStale later compares with the chain. The caller must have a current
// record with its controls created, as nothing here tests for one.
void FxChainWnd_FillStrip()
{
    // The tabs and the identity list are emptied together, so tab i and shown[i] keep standing for
    // the same plug-in.
    TabCtrl_DeleteAllItems(g_FxChainWnd->strip);
    g_FxChainWnd->shown.clear();
    // StripIsStale applies the same cap. If the two differed, a chain longer than the cap would
    // look changed at each notification and be rebuilt over and over.
    int32_t n = std::min<int32_t>(FxChainWnd_ShownCount(), TRACKFX_MAX);
    for (int32_t i = 0; i < n; ++i) {
        g_FxChainWnd->shown.push_back(FxChainWnd_ShownIdentity(i));
        GUID clsid;
        wchar_t name[64];
        if (!FxChainWnd_ShownClsid(i, &clsid) || !PlugInTree_GetAudioPlugInName(name, clsid, 64))
            Model_LoadString(IDS_PLUGINS_UNREGISTERED2, name, 64);
        wchar_t shown[33];
        PlugInName_GetDisplayName(name, shown, 33);
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = shown;
        SendMessageW(g_FxChainWnd->strip, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
    }
    bool any = n > 0;
    ShowWindow(g_FxChainWnd->strip, any ? SW_SHOW : SW_HIDE);
    ShowWindow(g_FxChainWnd->bypass, any ? SW_SHOW : SW_HIDE);
    FxChainWnd_RebuildToolbar();
    if (any) {
        // The chain may have shrunk since the selection was made. With the fifth of five selected
        // (4) and one removed, n is 4 and the clamp gives 3; a selection of -1 becomes 0.
        g_FxChainWnd->selected = std::clamp(g_FxChainWnd->selected, 0, n - 1);
        TabCtrl_SetCurSel(g_FxChainWnd->strip, g_FxChainWnd->selected);
        SendMessageW(g_FxChainWnd->bypass, BM_SETCHECK, FxChainWnd_ShownBypassed(g_FxChainWnd->selected) ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    FxChainWnd_ShowPage();
}

namespace {

// Compares position by position, so a reordering or a replacement is found as well as a change of
// length. If A, B, C became A, C, B, the counts agree at 3 but position 1 differs.
bool StripIsStale()
{
    int32_t n = std::min<int32_t>(FxChainWnd_ShownCount(), TRACKFX_MAX);
    // Besides catching added and removed plug-ins, this test keeps shown[i] in range in the loop
    // below.
    if (n != static_cast<int32_t>(g_FxChainWnd->shown.size()))
        return true;
    for (int32_t i = 0; i < n; ++i)
        if (FxChainWnd_ShownIdentity(i) != g_FxChainWnd->shown[i])
            return true;
    return false;
}

} // namespace

// Places the controls from the client size, in rows from the top: title with toolbar, tabs with
// bypass box, presets, then the page. It also sets pageRect, which Paint and FxChainWnd_FitToPage
// read, so their results depend on the last layout.
void FxChainWnd_Layout()
{
    RECT rc;
    GetClientRect(g_FxChainWnd->hwnd, &rc);
    if (g_FxChainWnd->toolbar) {
        SIZE size{};
        SendMessageW(g_FxChainWnd->toolbar, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&size));
        // The toolbar gets its natural width but leaves 60 pixels for the title, and the inner
        // maximum keeps a very narrow window from giving a negative width. At rc.right 400 and
        // size.cx 150 this is min(152, 340) = 152, so the bar starts at 246.
        const int width = std::min<int>(size.cx + 2, std::max<int>(rc.right - 60, 0));
        SetWindowPos(g_FxChainWnd->toolbar, nullptr, rc.right - width - 2, 0, width, kTitleHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    SetWindowPos(g_FxChainWnd->strip, nullptr, 4, kTitleHeight, rc.right - 90, kTabHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(g_FxChainWnd->bypass, nullptr, rc.right - 82, kTitleHeight + 2, 78, kTabHeight - 4, SWP_NOZORDER | SWP_NOACTIVATE);
    // Taking the button row off rc.bottom here also shortens pageRect below, which keeps the page
    // above the buttons. This has to come before pageRect is computed.
    if (g_FxChainWnd->ok) {
        // The take form's buttons along the bottom.
        rc.bottom -= kButtonRow;
        SetWindowPos(g_FxChainWnd->ok, nullptr, rc.right - 2 * 80 - 8, rc.bottom + 6, 76, 24, SWP_NOZORDER | SWP_NOACTIVATE);
        SetWindowPos(g_FxChainWnd->cancel, nullptr, rc.right - 80 - 4, rc.bottom + 6, 76, 24, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    const int row = kTitleHeight + kTabHeight + 4;
    SetWindowPos(g_FxChainWnd->presetLabel, nullptr, 6, row + 6, 50, 18, SWP_NOZORDER | SWP_NOACTIVATE);
    SIZE bar{};
    if (g_FxChainWnd->presetBar)
        SendMessageW(g_FxChainWnd->presetBar, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&bar));
    // Without a preset toolbar, bar.cx stays 0 and two pixels are reserved.
    const int buttons = std::min<int>(bar.cx + 2, std::max<int>(rc.right - 100, 0));
    // For a drop-down combo box the 300 covers the opened list too; the closed field takes its
    // height from the font. At rc.right 400 and buttons 80 the width is 254, so the box ends at
    // 312 and the bar starts at 318.
    SetWindowPos(g_FxChainWnd->presets, nullptr, 58, row + 2, std::max<int>(40, rc.right - 62 - buttons - 4), 300,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(g_FxChainWnd->presetBar, nullptr, rc.right - buttons - 2, row, buttons, kPresetRowHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    g_FxChainWnd->pageRect = RECT{4, row + kPresetRowHeight + 2, rc.right - 4, rc.bottom - 4};
    // A plug-in's own page is moved through its COM interface, with the call wrapped in
    // FxChainWnd_CallSelected. The result is dropped, so a page that refuses the move doesn't stop
    // the rest of the layout.
    if (IPropertyPage* page = g_FxChainWnd->page)
        (void)FxChainWnd_CallSelected(g_FxChainWnd->pageOwner, L"its settings page was moved", [page] { return page->Move(&g_FxChainWnd->pageRect); });
    if (g_FxChainWnd->ownPage)
        SetWindowPos(g_FxChainWnd->ownPage, nullptr, g_FxChainWnd->pageRect.left, g_FxChainWnd->pageRect.top,
                     g_FxChainWnd->pageRect.right - g_FxChainWnd->pageRect.left, g_FxChainWnd->pageRect.bottom - g_FxChainWnd->pageRect.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {

// The UI font's average character width and height.
SIZE UiFontCell()
{
    // Used as it stands when no screen DC or no usable font metrics can be had, so callers get a
    // cell with positive sides to multiply by.
    SIZE cell = {7, 13};
    if (HDC dc = GetDC(nullptr)) {
        HGDIOBJ old = SelectObject(dc, NkGetUIFont(100));
        TEXTMETRICW tm{};
        if (GetTextMetricsW(dc, &tm) && tm.tmAveCharWidth > 0 && tm.tmHeight > 0)
            cell = {tm.tmAveCharWidth, tm.tmHeight};
        // The font must be out of the DC before the DC is released.
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
    }
    return cell;
}

// A floating window whose caption is off every screen comes back 10, 10 inside the nearest one.
void KeepCaptionInView(HWND host)
{
    RECT r;
    if (!GetWindowRect(host, &r))
        return;
    // The test point lies 10 pixels in from the left and half a small caption down. What counts is
    // whether the user can grab the caption there, not how much of the window is visible.
    const POINT caption = {r.left + 10, r.top + GetSystemMetrics(SM_CYSMCAPTION) / 2};
    // With MONITOR_DEFAULTTONULL a null result means the point is on no monitor; otherwise the
    // window stays where it is.
    if (MonitorFromPoint(caption, MONITOR_DEFAULTTONULL))
        return;
    MONITORINFO mi = {sizeof(mi)};
    if (!GetMonitorInfoW(MonitorFromPoint(caption, MONITOR_DEFAULTTONEAREST), &mi))
        return;
    // The axes are corrected separately, so an axis whose caption position is in range keeps its
    // value. For a work area 0 to 1920 and a window from 2000 to 2400, caption.x is 2010 and x
    // becomes 1920 - 10 - 400 = 1510.
    int x = r.left, y = r.top;
    if (caption.x < mi.rcWork.left || caption.x >= mi.rcWork.right)
        x = caption.x < mi.rcWork.left ? mi.rcWork.left + 10 : mi.rcWork.right - 10 - (r.right - r.left);
    if (caption.y < mi.rcWork.top || caption.y >= mi.rcWork.bottom)
        y = caption.y < mi.rcWork.top ? mi.rcWork.top + 10 : mi.rcWork.bottom - 10 - (r.bottom - r.top);
    // The maximum matters for a window larger than the work area: 2000 pixels wide on 0 to 1920
    // gives x = -90, which is raised to 0 so that the left end of the caption stays reachable.
    SetWindowPos(host, nullptr, std::max<int>(x, mi.rcWork.left), std::max<int>(y, mi.rcWork.top), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

// Resizes the dock host's client area to suit the page. An explicit fit takes the computed size as
// it is, while a fit that follows a selection grows the window but doesn't shrink it unless Shift
// is held.
void FxChainWnd_FitToPage(bool explicitFit)
{
    tFXCHAINWND* w = g_FxChainWnd;
    // Sizing goes through the dock item and its host, so a record without them is left alone, as
    // is one that is being torn down.
    if (!w || !w->hwnd || !w->item || !w->host || w->closing)
        return;
    const bool chain = w->kind == FXCHAINWND_TRACK || FxChainWnd_IsStripKind(w->kind);
    const bool docked = FxChainWnd_IsDocked();
    // Selecting a plug-in never resizes a docked window, nor one that shows no chain.
    if (!explicitFit && (docked || !chain))
        return;
    const SIZE cell = UiFontCell();
    int width, height;
    // pageSize holds the page's wanted size, if there is one. With pageRect.left at 4, a 300 pixel
    // wide page and 7 pixel characters, the width is max(70, 4 + 300 + 9) = 313.
    if (w->pageSize.cx > 0 && w->pageSize.cy > 0) {
        // The page at its size below the rows above it, with the margins the layout keeps.
        width = std::max<int>(10 * cell.cx, w->pageRect.left + w->pageSize.cx + 9);
        height = std::max<int>(5 * cell.cy, w->pageRect.top + w->pageSize.cy + 4 + (w->ok ? kButtonRow : 0));
    } else {
        // Without a page size the window takes a shape twice as wide as high, scaled by the font:
        // a 13 pixel line gives 130 plus the title row for the height.
        const int a = 10 * cell.cy + kTitleHeight;
        width = 2 * a;
        height = a;
    }
    RECT client;
    GetClientRect(w->host, &client);
    // Example: the client area is 500 by 300 and the page needs 313 by 350. The result is 500 by
    // 350, so going through the tabs doesn't make the window shrink and grow.
    if (!explicitFit && !(GetKeyState(VK_SHIFT) & 0x8000)) {
        width = std::max<int>(width, client.right);
        height = std::max<int>(height, client.bottom);
    }
    if (width == client.right && height == client.bottom)
        return;
    WindowHook_DockItemSetClientSize(w->item, width, height);
    // Done after the resize, because the check uses the host's current rectangle. A docked host is
    // placed by the dock and is not moved here.
    if (!docked)
        KeepCaptionInView(w->host);
}

// Only a docked window says what its name is: a floating one has the dock frame's title above it.
bool FxChainWnd_IsDocked()
{
    // The host is a child window while docked and a top-level one while floating, so its WS_CHILD
    // style tells the two apart without a separate flag.
    return g_FxChainWnd && g_FxChainWnd->host && (GetWindowLongW(g_FxChainWnd->host, GWL_STYLE) & WS_CHILD);
}

namespace {

// The caption of the kind of chain shown (0: the name alone).
UINT CaptionId()
{
    // Kinds not listed, such as the empty window and the take form, fall out of the switch to 0,
    // and TitleText then uses the name alone.
    switch (g_FxChainWnd->kind) {
    case FXCHAINWND_TRACK: return IDS_FXWND_TRACKFX;
    case FXCHAINWND_ASSIGNABLE: return IDS_FXWND_ASSIGNABLEFX;
    case FXCHAINWND_STRIP: return g_FxChainWnd->stripKind == STRIPKIND_MASTER ? IDS_FXWND_MASTERFX : IDS_FXWND_BUSFX;
    }
    return 0;
}

// The title bar's text: the kind's caption before the name while docked, the name alone while
// floating.
int TitleText(wchar_t* buffer, int capacity)
{
    // The capacity counts characters including the terminator and must be at least 1.
    // FxChainWnd_GetTitle checks that for its callers, and Paint passes its whole array.
    const UINT captionId = FxChainWnd_IsDocked() ? CaptionId() : 0;
    if (captionId) {
        wchar_t kind[64];
        Model_LoadString(captionId, kind, 64);
        std::swprintf(buffer, capacity, L"%ls: %ls", kind, g_FxChainWnd->name);
    } else {
        // wcsncpy writes no terminator when the name fills the space, hence the explicit one
        // below. With capacity 4, "Drums" becomes "Dru".
        std::wcsncpy(buffer, g_FxChainWnd->name, capacity - 1);
        buffer[capacity - 1] = 0;
    }
    return static_cast<int>(std::wcslen(buffer));
}

// Draws the background, the title and, where no page covers the area, a message saying why.
// Controls and pages paint themselves.
void Paint(HDC dc)
{
    RECT rc;
    GetClientRect(g_FxChainWnd->hwnd, &rc);
    Skin_DrawBitmap(dc, &rc, nullptr, &g_Skin.background);
    HGDIOBJ oldFont = SelectObject(dc, NkGetUIFont(100));
    SetBkMode(dc, TRANSPARENT);
    wchar_t caption[400] = {};
    TitleText(caption, 400);
    // Stays empty without a toolbar, which makes its width 0 and lets the title run to the right
    // edge. GetWindowRect gives screen coordinates, but just the difference of two of them is
    // used.
    RECT tools{};
    if (g_FxChainWnd->toolbar)
        GetWindowRect(g_FxChainWnd->toolbar, &tools);
    RECT title{6, 0, rc.right - (tools.right - tools.left) - 4, kTitleHeight};
    DrawTextW(dc, caption, -1, &title, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    // The message is picked in a fixed order: no chain, then a muted chain, then a plug-in without
    // a page. The muted flag counts only while a chain can still be found, so a flag left from a
    // lost chain doesn't pick the wrong text.
    const bool shown = FxChainWnd_ShownTrack() || FxChainWnd_ShownStrip() || FxChainWnd_TakeGraph();
    const bool isMuted = shown && g_FxChainWnd->muted;
    if (!shown || isMuted || (!g_FxChainWnd->page && !g_FxChainWnd->ownPage)) {
        wchar_t body[128];
        UINT id = !shown ? IDS_FXWND_NOFX : isMuted ? IDS_FXWND_MUTED : IDS_FXWND_NOPAGE;
        Model_LoadString(id, body, 128);
        RECT r = g_FxChainWnd->pageRect;
        // The text starts a third of the way down: a page area from 100 to 400 puts it at 200.
        r.top += (r.bottom - r.top) / 3;
        DrawTextW(dc, body, -1, &r, DT_CENTER | DT_WORDBREAK);
    }
    SelectObject(dc, oldFont);
}

} // namespace

// Goes to the first owner that answers: the take's graph, then the mixer strip, then the track.
// The track branch makes its undo step here; the strip branch hands the work to BusFx_SetBypass.
void FxChainWnd_SetBypassAt(int32_t index, bool bypassed)
{
    if (CEventFxGraph* g = FxChainWnd_TakeGraph()) {
        (void)g->SetBypassed(index, bypassed);
        return;
    }
    if (tMIXERSTRIP* strip = FxChainWnd_ShownStrip()) {
        BusFx_SetBypass(g_FxChainWnd->project, strip, index, bypassed ? 1 : 0, 1);
        return;
    }
    tTRACK* t = FxChainWnd_ShownTrack();
    // Leaving when the state already matches keeps a request without effect from adding an empty
    // undo step.
    if (!t || index < 0 || index >= TrackFx_GetCount(t) || TrackFx_IsBypassed(t, index) == bypassed)
        return;
    tPROJECT* p = t->pProject;
    // The old list has to be saved before the change, or the undo step would hold the new state.
    CEditStep step(p, EDITKIND_TRACKFXBYPASS);
    if (step.On())
        (void)EditTx_SaveTrack(p, t, UNDOSAVE_TRACKFXLIST, 0);
    NKRESULT hr;
    {
        // The inner block limits the lock to the change itself: it is let go before the step is
        // finished and the change is announced.
        CProjectLock lock(p, 1);
        hr = TrackFx_SetBypass(t, index, bypassed ? 1 : 0);
    }
    step.Done(hr);
    Model_OrChanges(p, 0x800000);
}

namespace {

void SetBypass(bool bypassed)
{
    FxChainWnd_SetBypassAt(g_FxChainWnd->selected, bypassed);
}

// Moves the plug-in to another place as one undo step; its envelopes follow.
void MovePlugInTo(int32_t from, int32_t to)
{
    // Both positions must lie in the chain. FxChainWnd_MovePlugIn relies on this, since it passes
    // -1 for the first plug-in moved left and count for the last one moved right.
    const int32_t count = FxChainWnd_ShownCount();
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return;
    if (CEventFxGraph* g = FxChainWnd_TakeGraph()) {
        if (NK_FAILED(g->Move(from, to)))
            return;
    } else if (tMIXERSTRIP* strip = FxChainWnd_ShownStrip()) {
        // The reference handed back here is released below, once BusFx_Move has used the object.
        IUnknown* plugIn = FxChainWnd_ShownObject(from);
        if (!plugIn)
            return;
        // The strip's move takes an offset and not a target: from 1 to 3 passes 2, from 3 to 0
        // passes -3.
        BusFx_Move(g_FxChainWnd->project, strip, plugIn, from, to - from, 1);
        plugIn->Release();
        Model_OrChanges(g_FxChainWnd->project, PRJCHG_BUSFX);
    } else if (tTRACK* t = FxChainWnd_ShownTrack()) {
        tPROJECT* p = t->pProject;
        CEditStep step(p, EDITKIND_TRACKFXCHAIN);
        // Two saves, because the move changes both the order of the list and the plug-in numbers
        // the envelopes carry. Undoing just one would leave envelopes on the wrong plug-ins.
        if (step.On()) {
            (void)EditTx_SaveTrack(p, t, UNDOSAVE_TRACKENVELOPES, 0);
            (void)EditTx_SaveTrack(p, t, UNDOSAVE_TRACKFXLIST, 0);
        }
        // Suspended around both the renumbering and the move, so playback doesn't run between them
        // with envelopes and plug-ins out of step. The matching call with 0 must be reached, so
        // don't add a return in between.
        FxChain_SuspendTransport(1);
        // Envelopes refer to a plug-in by its position. Moving 0 to 2 in a chain of three means 0
        // becomes 2, 1 becomes 0 and 2 becomes 1.
        Automation_RenumberFxEnvelopes(t, from, to, count);
        NKRESULT hr;
        {
            CProjectLock lock(p, 1);
            hr = TrackFx_MoveTo(t, from, to);
        }
        FxChain_SuspendTransport(0);
        step.Done(hr);
        Model_OrChanges(p, 0x10000000 | 0x800000);
    } else {
        return;
    }
    // The tabs are rebuilt first so that index "to" means the new order. FxChainWnd_FillStrip
    // keeps the old selected index, so the moved plug-in has to be selected afterwards.
    FxChainWnd_FillStrip();
    FxChainWnd_SelectPlugIn(to);
}

} // namespace

// Moves the plug-in one place (left: towards the start).
void FxChainWnd_MovePlugIn(int32_t index, bool left)
{
    // Only a track is asked whether the move is allowed. For strips and takes ShownTrack is
    // expected to give null, and the range check in MovePlugInTo decides.
    tTRACK* t = FxChainWnd_ShownTrack();
    if (t && !TrackFx_CanMove(t, index, left ? 1 : 0))
        return;
    MovePlugInTo(index, left ? index - 1 : index + 1);
}

// Whether the plug-in may go: asked only when it has effect envelopes and the warning is on.
bool FxChainWnd_ConfirmRemove(int32_t index)
{
    tENVELOPESET* set = FxChainWnd_ShownEnvelopes();
    // Without an envelope set there is no automation to lose, so the removal goes ahead unasked.
    if (g_Prefs.noWarnAutomatablePluginRemoval || !set || EnvelopeSet_CountForFx(set, index) <= 0)
        return true;
    wchar_t text[256];
    Model_LoadString(IDS_CHOOSER_WARNREMOVE, text, 256);
    // The text is passed as an argument and not as the format, so a percent sign in a translated
    // string is harmless. An answer other than Yes keeps the plug-in.
    return NkMsgBox(g_FxChainWnd->strip, MB_YESNO | MB_ICONEXCLAMATION | MB_SYSTEMMODAL, L"%s", text) == IDYES;
}

namespace {

// The plug-in under the screen point (the selected one from the keyboard) and its menu.
void ShowPlugInMenu(POINT screen)
{
    int32_t index = g_FxChainWnd->selected;
    // Windows sends -1, -1 when the menu is asked for from the keyboard. Both values must be -1: a
    // point such as -1, 200 is a real mouse position on a monitor to the left of the primary one.
    if (screen.x != -1 || screen.y != -1) {
        TCHITTESTINFO hit{};
        hit.pt = screen;
        ScreenToClient(g_FxChainWnd->strip, &hit.pt);
        // Gives -1 beside the tabs, and then no menu is built.
        index = TabCtrl_HitTest(g_FxChainWnd->strip, &hit);
    } else {
        RECT r{};
        TabCtrl_GetItemRect(g_FxChainWnd->strip, index, &r);
        // The keyboard has no pointer position, so the menu opens at the lower left corner of the
        // selected tab.
        screen = {r.left, r.bottom};
        ClientToScreen(g_FxChainWnd->strip, &screen);
    }
    HMENU menu = index >= 0 ? FxChainWnd_BuildPlugInMenu(index) : nullptr;
    if (!menu)
        return;
    // TPM_RETURNCMD makes TrackPopupMenu return the chosen ID instead of posting a WM_COMMAND,
    // with 0 for a dismissed menu. The command can thus be run together with the index of the tab
    // it was asked for.
    const UINT chosen = g_FxChainPopupHook ? g_FxChainPopupHook(menu, g_FxChainPopupContext)
                                    : static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x,
                                                                       screen.y, 0, g_FxChainWnd->hwnd, nullptr));
    DestroyMenu(menu);
    if (chosen)
        FxChainWnd_OnPlugInMenu(index, chosen);
}

// The text of a tooltip: the strip's tabs, the bypass box (what a click would do) and the buttons.
bool TipText(const NMHDR* nm, wchar_t* text, int capacity)
{
    UINT id = 0;
    // The sender tells which control is meant. The tab control and the two toolbars own their
    // tooltips; the bypass box is registered with the window's own tooltip by handle, so there
    // idFrom is the window handle.
    if (nm->hwndFrom == TabCtrl_GetToolTips(g_FxChainWnd->strip)) {
        id = IDS_FXWND_TIPSELECT;
    } else if ((g_FxChainWnd->toolbar && nm->hwndFrom == reinterpret_cast<HWND>(SendMessageW(g_FxChainWnd->toolbar, TB_GETTOOLTIPS, 0, 0))) ||
               (g_FxChainWnd->presetBar &&
                nm->hwndFrom == reinterpret_cast<HWND>(SendMessageW(g_FxChainWnd->presetBar, TB_GETTOOLTIPS, 0, 0)))) {
        id = FxChainWnd_ToolbarTip(static_cast<int>(nm->idFrom));
    } else if (reinterpret_cast<HWND>(nm->idFrom) == g_FxChainWnd->bypass) {
        id = FxChainWnd_ShownBypassed(g_FxChainWnd->selected) ? IDS_FXWND_TIPENABLE : IDS_FXMENU_BYPASS;
    }
    // The buffer is left untouched without a text, and WndProc then doesn't point the tooltip at
    // it.
    if (!id)
        return false;
    Model_LoadString(id, text, capacity);
    return true;
}

// The strip's own drags move a plug-in along the chain.
LRESULT CALLBACK StripProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR)
{
    // The message belongs to the strip's parent, so the parent's record is made current first. A
    // take form and the modeless window can both have a strip, and this keeps their drags apart.
    CShown use(FxChainWnd_RecordOf(GetParent(hwnd)) ? FxChainWnd_RecordOf(GetParent(hwnd)) : g_FxChainWnd);
    if (g_FxChainWnd && (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP)) {
        TCHITTESTINFO hit{};
        // The coordinates are signed. With the mouse captured, a release left of the strip gives
        // negative values, and plain LOWORD would turn -1 into 65535.
        hit.pt = {static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
        const int32_t at = TabCtrl_HitTest(hwnd, &hit);
        if (msg == WM_LBUTTONDOWN) {
            // A press beside the tabs stores -1, and the release then moves nothing.
            g_FxChainWnd->drag = at;
        } else {
            const int32_t from = g_FxChainWnd->drag;
            g_FxChainWnd->drag = -1;
            if (from >= 0 && at >= 0 && at != from) {
                // The tab control handles the release first, while its tabs are still there.
                // MovePlugInTo deletes and rebuilds them, so the control's result is kept and
                // returned afterwards.
                LRESULT r = DefSubclassProc(hwnd, msg, wp, lp);
                MovePlugInTo(from, at);
                return r;
            }
        }
    } else if (msg == WM_NCDESTROY) {
        // The subclass is taken off as the window goes; the procedure and ID 1 must match those
        // given to SetWindowSubclass. The message still continues down the chain.
        RemoveWindowSubclass(hwnd, StripProc, 1);
    }
    return DefSubclassProc(hwnd, msg, wp, lp);
}

// Command 409: the selected plug-in's automation bypassed or restored as one undo step, and its
// parameters then follow the envelopes at the cursor again.
void ToggleAutomationBypass()
{
    tTRACK* t = FxChainWnd_ShownTrack();
    tMIXERSTRIP* strip = FxChainWnd_ShownStrip();
    tENVELOPESET* set = FxChainWnd_ShownEnvelopes();
    tPROJECT* p = FxChainWnd_ShownProject();
    int exists = 0;
    // Toggling needs an owner to save for undo, a set of envelopes and a project.
    if ((!t && !strip) || !set || !p)
        return;
    (void)Automation_IsFxAutomationActive(set, g_FxChainWnd->selected, &exists);
    // The query's result is ignored; what matters is whether automation exists for this plug-in.
    // Without it no undo step is made, but the button and the values are still brought up to date
    // below.
    if (exists) {
        CEditStep step(p, strip ? EditTx_BusEditKind(strip->nKind, strip->nIndex, EDITKIND_MASTERFXCHANGE)
                                : EDITKIND_TRACKFXAUTOMATION);
        // The saved part depends on the owner: the strip's routing for a bus or the master, the
        // envelopes for a track. It is saved before the toggle.
        if (step.On()) {
            if (strip)
                EditTx_SaveBus(p, strip->nKind, strip->nIndex, UNDOSAVE_STRIPROUTING);
            else
                (void)EditTx_SaveTrack(p, t, UNDOSAVE_TRACKENVELOPES, 0);
        }
        (void)Automation_ToggleFxAutomationBypass(set, g_FxChainWnd->selected, p);
        step.Done(NK_S_OK);
        Model_OrChanges(p, strip ? static_cast<uint32_t>(PRJCHG_BUSFX) : 0x800000u);
    }
    // FxChainWnd_SelectedPresets returns a reference, which is released once the button has been
    // updated.
    INkPlugInPresets* presets = FxChainWnd_SelectedPresets();
    FxChainWnd_UpdateAutomationButton(presets != nullptr);
    if (presets)
        presets->Release();
    FxChainWnd_SyncParamsToCursor();
}

// Commands 204 and 406: the page's own help, else the help file its page names, else a message.
void ShowPlugInHelp()
{
    // Collects the class, title and page description first, then asks the page to show its own
    // help, and falls back to the help file or a message. The object is released midway; later
    // calls go through pageOwner.
    IUnknown* object = FxChainWnd_ShownObject(g_FxChainWnd->selected);
    if (!object || (!g_FxChainWnd->page && !g_FxChainWnd->ownPage)) {
        if (object)
            object->Release();
        return;
    }
    GUID clsid{};
    wchar_t title[64] = {};
    PROPPAGEINFO info{};
    info.cb = sizeof(info);
    bool described = false;
    if (g_FxChainWnd->page) {
        // The page's class is the first the plug-in names.
        (void)FxChainWnd_CallSelected(object, L"its help was asked for", [&]() -> HRESULT {
            ISpecifyPropertyPages* spp = nullptr;
            if (SUCCEEDED(object->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&spp))) && spp) {
                CAUUID pages{};
                if (SUCCEEDED(spp->GetPages(&pages)) && pages.cElems > 0)
                    clsid = pages.pElems[0];
                // The array from GetPages belongs to the caller. The structure starts zeroed, so
                // after a failed call this frees a null pointer, which does nothing.
                CoTaskMemFree(pages.pElems);
                spp->Release();
            }
            return S_OK;
        });
        IPropertyPage* page = g_FxChainWnd->page;
        // Only a plain S_OK counts. Otherwise info is not read for a title or a help file.
        described = FxChainWnd_CallSelected(g_FxChainWnd->pageOwner, L"its help was asked for",
                                 [&] { return page->GetPageInfo(&info); }) == S_OK;
        if (described && info.pszTitle)
            lstrcpynW(title, info.pszTitle, 64);
    } else {
        (void)FxChainWnd_ShownClsid(g_FxChainWnd->selected, &clsid);
    }
    object->Release();
    // The title is needed for the "no help" message. A page without one, and the slider page, take
    // the plug-in's display name.
    if (!title[0]) {
        GUID plugIn{};
        wchar_t name[64];
        if (FxChainWnd_ShownClsid(g_FxChainWnd->selected, &plugIn) && PlugInTree_GetAudioPlugInName(name, plugIn, 64))
            PlugInName_GetDisplayName(name, title, 64);
    }
    wchar_t folder[MAX_PATH] = {};
    (void)PlugInHelp_FindHelpDir(clsid, folder, MAX_PATH);
    IPropertyPage* page = g_FxChainWnd->page;
    // S_FALSE from Help is a success code but means the page showed nothing, so the comparison is
    // with S_OK and not with SUCCEEDED. The slider page has no Help to call and goes straight to
    // the fallback.
    const bool answered =
        page && FxChainWnd_CallSelected(g_FxChainWnd->pageOwner, L"its help was asked for", [&] { return page->Help(folder); }) == S_OK;
    if (!answered) {
        const wchar_t* file = described ? info.pszHelpFile : nullptr;
        if (!file || !file[0]) {
            wchar_t format[128];
            Model_LoadString(IDS_FXWND_NOHELP, format, 128);
            NkMsgBox(WindowHook_FrameWindow(), MB_OK | MB_ICONEXCLAMATION, format, title);
        } else {
            // A bare file name lies in the help folder.
            wchar_t path[MAX_PATH] = {};
            // A backslash or colon marks a name that already has a path. With folder "C:\Help",
            // "verb.chm" becomes "C:\Help\verb.chm", while "D:\x.hlp" is kept.
            if (!wcschr(file, L'\\') && !wcschr(file, L':') && folder[0])
                NkPrintFN(path, MAX_PATH, L"%s\\%s", folder, file);
            else
                lstrcpynW(path, file, MAX_PATH);
            // The extension picks the viewer, whatever its case. HTML help gets just the file,
            // while WinHelp also gets the page's context number.
            const wchar_t* dot = wcsrchr(path, L'.');
            if (dot && _wcsicmp(dot, L".chm") == 0)
                NkHelp_ContextHelp(NKHELP_HTML, WindowHook_FrameWindow(), 0, 0, path);
            else
                NkHelp_ContextHelp(NKHELP_WINHELP, WindowHook_FrameWindow(), static_cast<int32_t>(info.dwHelpContext),
                                   HELP_CONTEXT, path);
        }
    }
    // The strings of GetPageInfo are the caller's to free. They go last because the file name
    // above points into info; if no page was asked they are null, which CoTaskMemFree accepts.
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszDocString);
    CoTaskMemFree(info.pszHelpFile);
    FxChainWnd_BringForward();
}

// Posted by the window to itself on IDCANCEL, so that closing starts after the command has been
// handled.
constexpr UINT kCloseRequest = WM_APP + 41;

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    // Makes the record of this window current for the length of the message. If none is found the
    // current one stays, and that can be null, which is why the cases below test for it.
    CShown use(FxChainWnd_RecordOf(hwnd) ? FxChainWnd_RecordOf(hwnd) : g_FxChainWnd);
    switch (msg) {
    case WM_SIZE:
        // A size message can arrive while the window is still being created, before there is a
        // strip to place.
        if (g_FxChainWnd && g_FxChainWnd->strip)
            FxChainWnd_Layout();
        return 0;
    case WM_ERASEBKGND: {
        // The toolbars draw on what is under them: the background goes down first.
        RECT rc;
        GetClientRect(hwnd, &rc);
        Skin_DrawBitmap(reinterpret_cast<HDC>(wp), &rc, nullptr, &g_Skin.background);
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // BeginPaint runs even without a record, since it validates the update region. Otherwise
        // Windows would keep sending WM_PAINT.
        HDC dc = BeginPaint(hwnd, &ps);
        if (g_FxChainWnd)
            Paint(dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_NOTIFY: {
        auto* nm = reinterpret_cast<NMHDR*>(lp);
        if (g_FxChainWnd && nm->code == TTN_GETDISPINFOW) {
            auto* di = reinterpret_cast<NMTTDISPINFOW*>(lp);
            // The text goes into the notification's own buffer of 80 characters, which lives as
            // long as the tooltip needs it.
            if (TipText(nm, di->szText, 80)) {
                di->lpszText = di->szText;
                di->hinst = nullptr;
            }
            return 0;
        }
        // The tab control sends this for the user's choice but not for TabCtrl_SetCurSel, so the
        // call inside FxChainWnd_SelectPlugIn doesn't come back here.
        if (g_FxChainWnd && nm->idFrom == IDC_FXWND_STRIP && nm->code == TCN_SELCHANGE)
            FxChainWnd_SelectPlugIn(TabCtrl_GetCurSel(g_FxChainWnd->strip));
        if (g_FxChainWnd && nm->idFrom == IDC_FXWND_STRIP && nm->code == static_cast<UINT>(NM_RCLICK)) {
            // The right-click notification carries no position, so it is taken from the last
            // message. The casts keep the sign for monitors left of or above the primary one.
            const DWORD at = GetMessagePos();
            ShowPlugInMenu({static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))});
            return 1;
        }
        return 0;
    }
    case WM_HELP: {
        const auto* info = reinterpret_cast<const HELPINFO*>(lp);
        if (!info || info->iContextType != HELPINFO_WINDOW)
            return 0;
        // A control of the page asks for the page's topic.
        HWND control = static_cast<HWND>(info->hItemHandle);
        // Climbs from the control to the direct child of this window that contains it, so an edit
        // box deep in a plug-in's page ends at the page. The result is null if the control isn't
        // inside this window.
        while (control && GetParent(control) != hwnd)
            control = GetParent(control);
        g_FxChainLastHelp = 0;
        // Over the toolbar the button under the point asks for its own topic.
        const int id = control && g_FxChainWnd && (control == g_FxChainWnd->toolbar || control == g_FxChainWnd->presetBar)
                           ? FxChainWnd_ToolbarButtonAt(control, info->MousePos)
                           : (control ? GetDlgCtrlID(control) : 0);
        for (const auto& t : kHelpTopics)
            if (id && id == t.control)
                g_FxChainLastHelp = t.topic;
        if (g_FxChainLastHelp)
            NkHelp_ContextHelp(NKHELP_WINHELP, hwnd, static_cast<int32_t>(g_FxChainLastHelp), HELP_CONTEXTPOPUP, nullptr);
        return 1;
    }
    case WM_CONTEXTMENU:
        if (g_FxChainWnd && reinterpret_cast<HWND>(wp) == g_FxChainWnd->strip) {
            ShowPlugInMenu({static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))});
            return 0;
        }
        break;
    case WM_TIMER:
        // The preview can stop by itself at the end of the take. The timer compares the state the
        // record holds with the transport's and updates the buttons when they differ.
        if (wp == kPreviewTimer && FxChainWnd_TakeGraph() && g_FxChainWnd->previewing != Transport_IsPreviewPlaying())
            FxChainWnd_UpdateToolbar();
        return 0;
    case WM_COMMAND:
        if (!g_FxChainWnd)
            break;
        // The take form gets the first look at a command. What it doesn't claim falls through to
        // the shared handling below.
        if (FxChainWnd_TakeGraph() && FxChainWnd_OnTakeCommand(wp))
            return 0;
        if (LOWORD(wp) == IDC_FXWND_CHAIN) {
            // The chooser writes to a local and not to the record, because the window may be
            // closed while the chooser is open. FxChainWnd_RunChooser copies the value over once
            // it has seen that the record is still there.
            int32_t s = g_FxChainWnd->selected;
            FxChainWnd_RunChooser(&s);
            return 0;
        }
        if (LOWORD(wp) == IDC_FXWND_REMOVE) {
            FxChainWnd_RemovePlugIn(g_FxChainWnd->selected);
            return 0;
        }
        if (LOWORD(wp) == IDC_FXWND_MUTE || LOWORD(wp) == IDC_FXWND_SOLO) {
            FxChainWnd_ToggleStripSwitch(LOWORD(wp) == IDC_FXWND_SOLO);
            return 0;
        }
        if (LOWORD(wp) == IDC_FXWND_AUTOMATION) {
            FxChainWnd_ConfigureAutomation();
            return 0;
        }
        if (LOWORD(wp) == IDC_FXWND_PRESET && HIWORD(wp) == CBN_SELCHANGE) {
            FxChainWnd_SelectPreset(static_cast<int>(SendMessageW(g_FxChainWnd->presets, CB_GETCURSEL, 0, 0)));
            return 0;
        }
        if (LOWORD(wp) == IDC_FXWND_SAVEPRESET || LOWORD(wp) == IDC_FXWND_DELETEPRESET) {
            FxChainWnd_SaveOrDeletePreset(LOWORD(wp) == IDC_FXWND_SAVEPRESET);
            return 0;
        }
        if (LOWORD(wp) == IDC_FXWND_AUTOBYPASS) {
            ToggleAutomationBypass();
            return 0;
        }
        if (LOWORD(wp) == IDC_FXWND_HELP) {
            ShowPlugInHelp();
            return 0;
        }
        if (LOWORD(wp) == IDC_FXWND_BYPASS && HIWORD(wp) == BN_CLICKED) {
            // An automatic check box has already switched when BN_CLICKED arrives, so its state is
            // the one wanted.
            SetBypass(SendMessageW(g_FxChainWnd->bypass, BM_GETCHECK, 0, 0) == BST_CHECKED);
            return 0;
        }
        if (LOWORD(wp) == IDCANCEL) {
            // Esc ends a plug-in's drag along the strip first; else the window closes (after this
            // message, as its record goes with it).
            if (g_FxChainWnd->drag >= 0) {
                // StripProc goes by this value when the button is released, so without the reset
                // the cancelled drag would still move the plug-in.
                g_FxChainWnd->drag = -1;
                SendMessageW(g_FxChainWnd->strip, WM_CANCELMODE, 0, 0);
            } else {
                PostMessageW(hwnd, kCloseRequest, 0, 0);
            }
            return 0;
        }
        break;
    case kCloseRequest:
        // The take form is not closed this way; its record belongs to its runner.
        if (g_FxChainWnd && g_FxChainWnd->kind != FXCHAINWND_TAKE)
            FxChainWnd_Close();
        return 0;
    case WM_CLOSE:
        if (FxChainWnd_TakeGraph()) {
            // The take form isn't destroyed here: the preview ends and the result is set, and the
            // runner that owns the record does the rest.
            EventFxPreview_End(g_FxChainWnd->graph);
            g_FxChainWnd->result = 2;
            return 0;
        }
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        // Three ways to end: the take form leaves its record to the runner, a docked or floating
        // dock item leaves it to the item's destroy operation, and a plain window frees it here.
        // In each case closing is set before the page is destroyed, so refreshes that arrive
        // meanwhile turn back.
        if (g_FxChainWnd && g_FxChainWnd->kind == FXCHAINWND_TAKE) {
            // The runner owns the take form's record.
            g_FxChainWnd->closing = true;
            KillTimer(hwnd, kPreviewTimer);
            FxChainWnd_DestroyPage();
            return 0;
        }
        if (g_FxChainWnd && g_FxChainWnd->item) {
            // The dock item's destroy operation lets the record go once its window is gone.
            g_FxChainWnd->closing = true;
            FxChainWnd_DestroyPage();
            // Where it was and how large, for the next opening on a chain.
            (void)WindowHook_DockItemSavePlacement(g_FxChainWnd->item, kPlacementMetric);
            // From here on the entry points that use the modeless window find none, even though
            // the record may live a little longer.
            if (g_FxChainMain == g_FxChainWnd)
                g_FxChainMain = nullptr;
            return 0;
        }
        if (g_FxChainWnd) {
            g_FxChainWnd->closing = true;
            FxChainWnd_DestroyPage();
            if (g_FxChainWnd->target)
                g_FxChainWnd->target->Release();
            // The order matters: the address is noted while still valid, then the record is
            // deleted, then the global pointer is cleared so the code still running for this
            // message sees no window.
            g_FxChainDead = g_FxChainWnd;
            if (g_FxChainMain == g_FxChainWnd)
                g_FxChainMain = nullptr;
            delete g_FxChainWnd;
            g_FxChainWnd = nullptr;
        }
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

} // namespace

bool FxChainWnd_RegisterClasses()
{
    // Set only after both classes are registered, so a failed attempt is made again at the next
    // call. On that second try the first class already exists, which is why that error is
    // accepted.
    static bool done = false;
    if (done)
        return true;
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_TAB_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&icc);
    WNDCLASSW wc{};
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = Wnd_SystemCursor(IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpfnWndProc = WndProc;
    wc.lpszClassName = kWndClass;
    if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    // The structure is reused: the page class differs from the window's just in its procedure and
    // name.
    wc.lpfnWndProc = FxChainWnd_PageProc;
    wc.lpszClassName = kPageClass;
    if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    // The clip lamps' class is there for the window's meter slot, which stays empty here.
    ClipMeters_Register();
    done = true;
    return true;
}

// The window's controls, on the record shown.
void FxChainWnd_CreateChildren(HWND hwnd)
{
    g_FxChainWnd->hwnd = hwnd;
    HFONT font = NkGetUIFont(100);
    // Created hidden and at a token size. FxChainWnd_FillStrip shows the strip and the bypass box
    // when the chain has plug-ins, and FxChainWnd_Layout gives them their places.
    g_FxChainWnd->strip = CreateWindowExW(0, WC_TABCONTROLW, nullptr, WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP | TCS_TOOLTIPS, 0, 0,
                                   10, 10, hwnd, reinterpret_cast<HMENU>(IDC_FXWND_STRIP), nullptr, nullptr);
    SetWindowSubclass(g_FxChainWnd->strip, StripProc, 1, 0);
    g_FxChainWnd->bypass = CreateWindowExW(0, L"Button", L"Bypass", WS_CHILD | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 0, 10, 10, hwnd,
                                    reinterpret_cast<HMENU>(IDC_FXWND_BYPASS), nullptr, nullptr);
    wchar_t text[64];
    Model_LoadString(IDS_FXWND_PRESETLABEL, text, 64);
    g_FxChainWnd->presetLabel = CreateWindowExW(0, L"Static", text, WS_CHILD, 0, 0, 10, 10, hwnd, nullptr, nullptr, nullptr);
    g_FxChainWnd->presets = CreateWindowExW(0, WC_COMBOBOXW, nullptr,
                                     WS_CHILD | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL, 0, 0, 10, 10, hwnd,
                                     reinterpret_cast<HMENU>(IDC_FXWND_PRESET), nullptr, nullptr);
    SendMessageW(g_FxChainWnd->presets, CB_LIMITTEXT, kPresetNameChars, 0);
    g_FxChainWnd->presetBar = FxChainWnd_CreatePresetToolbar(hwnd);
    for (HWND w : {g_FxChainWnd->strip, g_FxChainWnd->bypass, g_FxChainWnd->presetLabel, g_FxChainWnd->presets})
        SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    // The buttons' tooltips ask the window for their text when they show.
    g_FxChainWnd->tips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd, nullptr, nullptr, nullptr);
    for (HWND w : {g_FxChainWnd->bypass}) {
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof(tool);
        // TTF_IDISHWND makes uId a window handle, which TipText compares with the bypass box.
        // TTF_SUBCLASS lets the tooltip watch the mouse itself, so no messages need relaying.
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = hwnd;
        tool.uId = reinterpret_cast<UINT_PTR>(w);
        tool.lpszText = LPSTR_TEXTCALLBACKW;
        SendMessageW(g_FxChainWnd->tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

// Opening or retargeting the window, and its own dialogs closing, bring it forward: its tab when
// docked, else it comes on top of the frame, active.
void FxChainWnd_BringForward()
{
    if (!g_FxChainWnd || !g_FxChainWnd->hwnd)
        return;
    // In the dock, activating the item brings its tab up and that is enough. A floating host also
    // needs to be made the foreground window.
    if (g_FxChainWnd->item) {
        WindowHook_DockItemActivate(g_FxChainWnd->item);
        if (!FxChainWnd_IsDocked()) {
            SetForegroundWindow(g_FxChainWnd->host);
            SetActiveWindow(g_FxChainWnd->host);
        }
        return;
    }
    // Without a dock item the window may sit inside a dialog, so its top-level ancestor is the one
    // raised.
    HWND top = GetAncestor(g_FxChainWnd->hwnd, GA_ROOT);
    if (!top)
        return;
    SetWindowPos(top, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    SetForegroundWindow(top);
    SetActiveWindow(top);
}

uint32_t FxChainWnd_GetLastHelpContext()
{
    return g_FxChainLastHelp;
}

HWND FxChainWnd_GetWindow()
{
    // Asks for the modeless window explicitly, so the answer is the same when the call comes while
    // a take form is handling a message.
    CShown use(g_FxChainMain);
    return g_FxChainWnd ? g_FxChainWnd->hwnd : nullptr;
}

int FxChainWnd_GetTitle(wchar_t* buffer, int capacity)
{
    CShown use(g_FxChainMain);
    if (!buffer || capacity < 1)
        return 0;
    // With no window open, the caller gets an empty string along with the length 0.
    buffer[0] = 0;
    return g_FxChainWnd ? TitleText(buffer, capacity) : 0;
}

uint32_t FxChainWnd_GetKind()
{
    CShown use(g_FxChainMain);
    return g_FxChainWnd ? g_FxChainWnd->kind : FXCHAINWND_NONE;
}

int32_t FxChainWnd_GetSelection()
{
    CShown use(g_FxChainMain);
    return g_FxChainWnd ? g_FxChainWnd->selected : -1;
}

void FxChainWnd_SelectPlugIn(int32_t index)
{
    // Works on the window whose message is being handled, or on the modeless one when called from
    // outside.
    CShown use(g_FxChainWnd ? g_FxChainWnd : g_FxChainMain);
    if (!g_FxChainWnd || index < 0 || index >= FxChainWnd_ShownCount())
        return;
    // Stored before the page is built, since FxChainWnd_ShowPage takes no index and has to find
    // the selection in the record.
    g_FxChainWnd->selected = index;
    g_FxChainRemembered[g_FxChainWnd->kind & 7] = index;
    TabCtrl_SetCurSel(g_FxChainWnd->strip, index);
    SendMessageW(g_FxChainWnd->bypass, BM_SETCHECK, FxChainWnd_ShownBypassed(index) ? BST_CHECKED : BST_UNCHECKED, 0);
    FxChainWnd_ShowPage();
    // Comes after the page, because without one the call returns at once.
    FxChainWnd_SyncParamsToCursor();
}

void FxChainWnd_SyncParamsToCursor()
{
    CShown use(g_FxChainWnd ? g_FxChainWnd : g_FxChainMain);
    // While the transport plays the engine moves the parameters itself.
    if (!g_FxChainWnd || g_FxChainWnd->closing || g_FxChainWnd->muted || (!g_FxChainWnd->page && !g_FxChainWnd->ownPage) || Transport_IsPlaying() ||
        !g_MainTrackView)
        return;
    // Only a track's envelopes are applied; for a strip or a take nothing happens here.
    if (tTRACK* t = FxChainWnd_ShownTrack())
        Automation_ApplyFxEnvelopesAt(t, TrackView_GetCursor(g_MainTrackView));
}

NKRESULT FxChainWnd_OpenTrack(HWND, CFxChainTarget* target, void*, tTRACK* track, int32_t, const int32_t*, HWND,
                              const RECT*, int openChooser, int activate, int ignoreShift, int32_t initialSelection)
{
    CShown use(g_FxChainMain);
    if (!track)
        return NK_E_INVALIDARG;
    wchar_t name[64];
    FxChainWnd_TrackName(track, name, 64);
    // A track that isn't audio has no audio chain: the window opens with its name and no target,
    // and the chooser is not run.
    if (track->nType != TRACKTYPE_AUDIO) {
        if (!FxChainWnd_EnsureWindow(activate, FXCHAINWND_NONE))
            return NK_S_OK;
        FxChainWnd_Retarget(FXCHAINWND_NONE, nullptr, name, 0);
        if (activate)
            FxChainWnd_BringForward();
        return NK_S_OK;
    }
    // Holding Shift asks for the chooser even when the chain has plug-ins, unless the caller rules
    // that out, for instance when Shift has another meaning in its gesture.
    bool shift = !ignoreShift && (GetKeyState(VK_SHIFT) & 0x8000);
    int32_t selection = initialSelection;
    if (TrackFx_GetCount(track) == 0 || openChooser || shift) {
        NKRESULT hr = FxChainWnd_RunChooserOn(target, track, &selection);
        // The chain is counted again instead of trusting the result: cancelling the chooser on a
        // filled chain still opens the window, while a chain left empty opens none.
        if (TrackFx_GetCount(track) == 0) {
            Model_OrChanges(track->pProject, 0x800000);
            return NK_FAILED(hr) ? hr : NK_S_OK;
        }
    }
    if (!FxChainWnd_EnsureWindow(activate, FXCHAINWND_TRACK))
        return NK_S_OK;
    FxChainWnd_Retarget(FXCHAINWND_TRACK, target, name, selection);
    if (activate)
        FxChainWnd_BringForward();
    return NK_S_OK;
}

NKRESULT FxChainWnd_OpenBus(HWND, CFxChainTarget* target, tMIXERSTRIP* strip, HWND, const RECT*, int openChooser,
                            int activate, int ignoreShift, int32_t initialSelection)
{
    CShown use(g_FxChainMain);
    tPROJECT* project = g_CurrentProject;
    const tMIXERHOOKS& h = MixerStrip_GetHooks();
    if (!strip || !project || !h.pfnHasFxGraph || !h.pfnHasFxGraph(strip))
        return NK_E_INVALIDARG;
    const uint32_t kind = strip->nKind == STRIPKIND_FX ? FXCHAINWND_ASSIGNABLE : FXCHAINWND_STRIP;
    wchar_t name[260];
    FxChainWnd_StripName(project, strip, name, 260);
    bool shift = !ignoreShift && (GetKeyState(VK_SHIFT) & 0x8000);
    int32_t selection = initialSelection;
    if (BusFx_GetCount(strip) == 0 || openChooser || shift) {
        // Copied before the chooser runs, because the strip pointer may be dangling afterwards.
        // Kind and index are enough to find the strip again.
        const int32_t stripKind = strip->nKind, index = strip->nIndex;
        NKRESULT hr = FxChainWnd_RunStripChooserOn(target, project, strip, &selection);
        // The chooser may have emptied the chain (and deleted an assignable FX strip).
        strip = BusModel_FindStrip(project, stripKind, index);
        if (!strip || BusFx_GetCount(strip) == 0 || (target && !target->HasPlugIns()))
            return NK_FAILED(hr) ? hr : NK_S_OK;
    }
    if (!FxChainWnd_EnsureWindow(activate, kind))
        return NK_S_OK;
    FxChainWnd_Retarget(kind, target, name, selection, project);
    if (activate)
        FxChainWnd_BringForward();
    return NK_S_OK;
}

NKRESULT FxChainWnd_RunChooser(int32_t* selection)
{
    CShown use(g_FxChainWnd ? g_FxChainWnd : g_FxChainMain);
    if (tMIXERSTRIP* strip = FxChainWnd_ShownStrip()) {
        CFxChainTarget* target = g_FxChainWnd->target;
        // The chooser can outlast the window, and closing the window releases the record's
        // reference. This extra one keeps the target valid until the end of the function.
        target->AddRef();
        NKRESULT hr = FxChainWnd_RunStripChooserOn(target, g_FxChainWnd->project, strip, selection);
        // Tested again, as the record may have gone while the chooser was open. The selection is
        // taken over only when the chooser reports plain success.
        if (g_FxChainWnd && hr == NK_S_OK) {
            if (selection)
                g_FxChainWnd->selected = *selection;
            if (target->HasPlugIns())
                FxChainWnd_FillStrip();
            else
                FxChainWnd_ShowEmpty(1);
        }
        target->Release();
        return hr;
    }
    tTRACK* t = FxChainWnd_ShownTrack();
    if (!t)
        return NK_E_FAIL;
    CFxChainTarget* target = g_FxChainWnd->target;
    target->AddRef();
    NKRESULT hr = FxChainWnd_RunChooserOn(target, t, selection);
    if (g_FxChainWnd && hr == NK_S_OK) {
        if (selection)
            g_FxChainWnd->selected = *selection;
        // An emptied chain keeps its target, so FxChainWnd_OnChanges can show the chain again when
        // an undo brings the plug-ins back.
        if (TrackFx_HasAny(t))
            FxChainWnd_FillStrip();
        else
            FxChainWnd_ShowEmpty(1);
    }
    target->Release();
    return hr;
}

int FxChainWnd_Toggle(HWND, int fromMenu)
{
    CShown use(g_FxChainMain);
    if (g_FxChainWnd) {
        // From the menu the command switches the window off; from elsewhere it brings an open
        // window forward.
        if (fromMenu)
            FxChainWnd_Close();
        else
            FxChainWnd_BringForward();
        // Read again and not assumed, since WM_DESTROY can have cleared the pointer during
        // FxChainWnd_Close.
        return g_FxChainWnd ? 1 : 0;
    }
    if (!FxChainWnd_EnsureWindow(1))
        return 0;
    wchar_t title[64];
    Model_LoadString(IDS_FXWND_TITLE, title, 64);
    FxChainWnd_Retarget(FXCHAINWND_EMPTY, nullptr, title, 0);
    FxChainWnd_BringForward();
    return 1;
}

void FxChainWnd_Close()
{
    CShown use(g_FxChainMain);
    // With a dock item the host is destroyed, and this window goes with it as its child. The
    // cleanup is done in WM_DESTROY.
    if (g_FxChainWnd)
        DestroyWindow(g_FxChainWnd->item && g_FxChainWnd->host ? g_FxChainWnd->host : g_FxChainWnd->hwnd);
}

void FxChainWnd_ShowEmpty(int keepTarget)
{
    CShown use(g_FxChainMain);
    if (!g_FxChainWnd)
        return;
    wchar_t name[64];
    Model_LoadString(IDS_FXWND_NOCONTEXT, name, 64);
    // With keepTarget the window remembers which chain it was on and can return to it; without it
    // the window stays empty until it is opened on something else.
    FxChainWnd_Retarget(FXCHAINWND_EMPTY, keepTarget ? g_FxChainWnd->target : nullptr, name, -1);
}

void FxChainWnd_OnChanges(uint32_t, uint32_t projectChanges)
{
    CShown use(g_FxChainMain);
    if (!g_FxChainWnd || g_FxChainWnd->closing)
        return;
    // A follow drag of an envelope ended: the page shows the values at the cursor again.
    if (projectChanges & PRJCHG_ENVELOPEFOLLOW)
        FxChainWnd_SyncParamsToCursor();
    // An empty window that still has a target is waiting for plug-ins to come back. The track is
    // looked for first, then the strip, and the name is built anew because it may have changed
    // meanwhile.
    if (g_FxChainWnd->kind == FXCHAINWND_EMPTY && g_FxChainWnd->target) {
        if (!g_FxChainWnd->target->HasPlugIns())
            return;
        if (tTRACK* t = g_FxChainWnd->target->FindTrack()) {
            wchar_t name[64];
            FxChainWnd_TrackName(t, name, 64);
            FxChainWnd_Retarget(FXCHAINWND_TRACK, g_FxChainWnd->target, name, -1);
        } else if (tMIXERSTRIP* strip = g_FxChainWnd->target->FindStrip()) {
            wchar_t name[260];
            FxChainWnd_StripName(g_FxChainWnd->project, strip, name, 260);
            FxChainWnd_Retarget(strip->nKind == STRIPKIND_FX ? FXCHAINWND_ASSIGNABLE : FXCHAINWND_STRIP, g_FxChainWnd->target, name, -1);
        }
        return;
    }
    if (g_FxChainWnd->kind != FXCHAINWND_TRACK && !FxChainWnd_IsStripKind(g_FxChainWnd->kind))
        return;
    // The track or strip has been deleted, or its last plug-in removed. The target is kept, so the
    // branch above can bring the chain back after an undo.
    if ((!FxChainWnd_ShownTrack() && !FxChainWnd_ShownStrip()) || !g_FxChainWnd->target->HasPlugIns()) {
        FxChainWnd_ShowEmpty(1);
        return;
    }
    // The tabs and the page are rebuilt only for a changed chain. Otherwise unrelated project
    // changes would tear down the page the user is working in.
    if (StripIsStale()) {
        FxChainWnd_FillStrip();
        return;
    }
    // A bypass undone or redone elsewhere, and the chain muted or sounding again.
    SendMessageW(g_FxChainWnd->bypass, BM_SETCHECK, FxChainWnd_ShownBypassed(g_FxChainWnd->selected) ? BST_CHECKED : BST_UNCHECKED, 0);
    // The page depends on the mute state, so it is rebuilt when that state differs from the one
    // last recorded.
    if (FxChainWnd_IsMuted() != g_FxChainWnd->muted)
        FxChainWnd_ShowPage();
    // Mute and solo switched elsewhere (the Mixer, a bus header).
    FxChainWnd_UpdateToolbar();
}

void FxChainWnd_Refresh()
{
    CShown use(g_FxChainMain);
    if (g_FxChainWnd && !g_FxChainWnd->closing)
        FxChainWnd_FillStrip();
}

void FxChainWnd_RefreshNames()
{
    CShown use(g_FxChainMain);
    if (g_FxChainWnd && !g_FxChainWnd->closing && (g_FxChainWnd->kind == FXCHAINWND_TRACK || FxChainWnd_IsStripKind(g_FxChainWnd->kind))) {
        // Kept in a local so that the same position can be selected again after the tabs are
        // rebuilt under their new names.
        int32_t s = g_FxChainWnd->selected;
        FxChainWnd_FillStrip();
        FxChainWnd_SelectPlugIn(s);
    }
}
