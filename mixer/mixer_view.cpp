// The Mixer's view: the window's side, routing and plug-in drops, the panes and the commands; the
// other concerns are the mixer_view_*.cpp sources around mixer_view_internal.h.
#include "mixer/mixer_view_internal.h"

#include <algorithm>

#include "include/prefs.h"
#include "mixer/mixer.h"
#include "model/bus_routing.h"
#include "model/bus_strips.h"
#include "model/model_util.h"
#include "nkprintf.h"
#include "persist/undo_buffer.h"
#include "plugins/chooser/audio_package.h"
#include "plugins/chooser/plugin_drag.h"
#include "timeline/window_hooks.h"
#include "tracks/strip_menus.h"
#include "transport/transport.h"

// ---- Routing and drops ----

NKRESULT MixerView_SetOutputForSelection(tMIXERSTRIP* strip, int32_t target)
{
    tPROJECT* p = MixerView_Project();
    if (!p || !strip)
        return NK_E_INVALIDARG;
    // The clicked strip counts even when it is not selected, and the selected strips of its kind
    // go along. With two buses and an assignable effect selected, a choice made on one bus
    // reroutes both buses and leaves the effect alone.
    std::vector<tMIXERSTRIPVIEW*> list;
    for (tMIXERSTRIPVIEW* r : MixerView_Columns())
        if (r->pStrip && (r->pStrip == strip || MixerView_Selected(r)) && r->nKind == strip->nKind)
            list.push_back(r);
    NKRESULT hr = EditTx_Begin(p, EDITKIND_MIXERROUTING, nullptr);
    if (NK_FAILED(hr))
        return hr;
    bool saved = false;
    for (tMIXERSTRIPVIEW* r : list) {
        const int32_t now = r->nKind == STRIPKIND_MASTER ? BusModel_GetMasterOutput(p, 0)
                                                          : BusModel_GetStripOutput(p, r->nKind, r->pStrip->nIndex);
        // Strips that already play to the target, or that the model refuses to route there, are
        // passed over before anything is saved, so they leave no before-image in the undo step.
        if (now == target || BusModel_RefusesRouting(p, r->nKind, r->pStrip->nIndex, target))
            continue;
        // The before-image has to be taken ahead of the change. The preview strip's output is
        // changed without one, so it takes no part in undo and does not mark the project dirty.
        if (r->nKind != STRIPKIND_PREVIEW) {
            EditTx_SaveBus(p, r->nKind, r->pStrip->nIndex, UNDOSAVE_STRIPOUTPUT);
            saved = true;
        }
        BusModel_SetStripOutput(p, r->pStrip->nIndex, target, r->nKind, 3, 0);
    }
    if (saved)
        EditTx_MarkDirty(p);
    (void)EditTx_End(p, 0);
    // NK_S_OK means that at least one undoable output was saved and changed.
    return saved ? NK_S_OK : NK_S_FALSE;
}

// Inserts the plug-ins in list order into the chain of the strip at the column index. The preview
// and synth strips are refused here too, so a direct caller gets the same answer as a drag.
NKRESULT MixerView_DropPlugIns(int32_t index, const GUID* clsids, int32_t count)
{
    tPROJECT* p = MixerView_Project();
    tMIXERSTRIPVIEW* r = MixerView_Get() ? MixerView_ColumnAt(index) : nullptr;
    if (!p || !r || !r->pStrip || !clsids || count <= 0 || r->nKind == STRIPKIND_PREVIEW ||
        r->nKind == STRIPKIND_SYNTH)
        return NK_E_INVALIDARG;
    // One undo step for the whole drop, the chain's before-image first.
    NKRESULT hr = EditTx_Begin(p, EditTx_BusEditKind(r->nKind, r->pStrip->nIndex, EDITKIND_MASTERFXCHAIN), nullptr);
    if (NK_FAILED(hr))
        return hr;
    EditTx_SaveBus(p, r->nKind, r->pStrip->nIndex, UNDOSAVE_STRIPROUTING);
    int32_t added = 0;
    // A plug-in that fails to insert does not stop the others: of three with one failing, two stay
    // in the chain and the drop counts as done. Only when none goes in does the call fail.
    for (int32_t i = 0; i < count; ++i)
        if (NK_SUCCEEDED(BusFx_Insert(p, r->pStrip, clsids[i], -1, 0, 1)))
            ++added;
    if (added)
        EditTx_MarkDirty(p);
    (void)EditTx_End(p, added ? 0 : 1);
    if (!added)
        return NK_E_INVALIDARG;
    // Reached only after a successful insertion: the column's persisted counter moves on, the
    // project's change bits are raised, and the strip's window record is told to rebuild what it
    // shows.
    ++r->adwPersist[2];
    Model_OrChanges(p, 0x2000);
    static_cast<CMixerWndStrip*>(MixerView_RecordOf(r->pStrip))->Notify(STRIPNOTE_REBUILT);
    return NK_S_OK;
}

namespace {

// Answers both the hover question and the drop for a package, using the same test, so the cursor
// promises what the drop then tries. Its caller has already checked that the view and its window
// exist.
LRESULT PackageDrop(const GUID& id, int screenX, int screenY, int phase)
{
    tPROJECT* p = MixerView_Project();
    POINT pt = {screenX, screenY};
    ScreenToClient(MixerView_Get()->hwnd, &pt);
    int32_t index = -1;
    MixerView_HitTest(pt.x, pt.y, &index);
    tMIXERSTRIPVIEW* r = MixerView_ColumnAt(index);
    const bool onStrip = r && r->pStrip;
    // Over a strip its kind decides; over empty space a new assignable effect is needed, so the
    // project must still have fewer than BUSMODEL_MAX_FX of them.
    const bool takes = p && (onStrip ? r->nKind != STRIPKIND_PREVIEW && r->nKind != STRIPKIND_SYNTH
                                     : BusModel_GetFxCount(p) < BUSMODEL_MAX_FX);
    if (phase == PLUGINDROP_OVER)
        return takes ? PLUGINDROP_YES : PLUGINDROP_NO;
    if (!takes)
        return 0;
    HWND owner = GetAncestor(MixerView_Get()->hwnd, GA_ROOT);
    const NKRESULT hr = onStrip ? AudioPackage_ApplyToStrip(p, r->pStrip, id, owner) : AudioPackage_ApplyToNewFx(p, id, owner);
    // Stricter than a failure test: a success code other than NK_S_OK, such as NK_S_FALSE, also
    // reports the drop as not taken and leaves the change bits alone.
    if (hr != NK_S_OK)
        return 0;
    if (onStrip) {
        ++r->adwPersist[2];
        static_cast<CMixerWndStrip*>(MixerView_RecordOf(r->pStrip))->Notify(STRIPNOTE_REBUILT);
    }
    Model_OrChanges(p, 0x2000);
    return 1;
}

} // namespace

// The answer depends on the phase: while hovering it is PLUGINDROP_YES or PLUGINDROP_NO, on a drop
// 1 for taken and 0 for not. The point comes in screen coordinates and is converted before the hit
// test.
LRESULT MixerView_PlugInDrop(const tNKLIST* list, int screenX, int screenY, int phase)
{
    tMIXERVIEW* v = MixerView_Get();
    if (!v || !v->hwnd)
        return phase == PLUGINDROP_OVER ? PLUGINDROP_NO : 0;
    // A right-button drop is reported as taken without inserting anything, and before the list is
    // looked at.
    if (phase == PLUGINDROP_DROPRIGHT)
        return 1;
    if (phase != PLUGINDROP_OVER && phase != PLUGINDROP_DROP)
        return 0;
    // An audio FX package (the first item) loads onto the strip under the point, or makes a new
    // assignable FX strip over empty space.
    if (const tPLUGINDRAGITEM* first = PlugInDrag_GetItem(list, 0);
        first && (first->info.dwFlags & PIF_PACKAGE) && !(first->dwFlags & PLUGINDRAG_VIDEO))
        return PackageDrop(first->info.guid, screenX, screenY, phase);
    // The audio plug-ins of the list; video effects, folders and packages do not go on a strip.
    std::vector<GUID> clsids;
    for (int32_t i = 0, n = PlugInDrag_GetCount(list); i < n; ++i) {
        const tPLUGINDRAGITEM* item = PlugInDrag_GetItem(list, i);
        if (item && !(item->dwFlags & PLUGINDRAG_VIDEO) && PlugInDrag_IsPlugIn(item))
            clsids.push_back(item->info.guid);
    }
    POINT pt = {screenX, screenY};
    ScreenToClient(v->hwnd, &pt);
    int32_t index = -1;
    MixerView_HitTest(pt.x, pt.y, &index);
    tMIXERSTRIPVIEW* r = MixerView_ColumnAt(index);
    // Unlike a package, plain plug-ins need a strip under the point; over empty space, or when
    // filtering left no audio plug-in, the drop is refused.
    const bool takes = r && r->nKind != STRIPKIND_PREVIEW && r->nKind != STRIPKIND_SYNTH && !clsids.empty();
    if (phase == PLUGINDROP_OVER)
        return takes ? PLUGINDROP_YES : PLUGINDROP_NO;
    if (!takes)
        return 0;
    return NK_SUCCEEDED(MixerView_DropPlugIns(index, clsids.data(), (int32_t)clsids.size())) ? 1 : 0;
}

namespace {

bool DropContains(HWND hwnd)
{
    const tMIXERVIEW* v = MixerView_Get();
    // Child windows of the Mixer count as the Mixer, so a drag over one of them still finds this
    // target.
    return v && v->hwnd && hwnd && (hwnd == v->hwnd || IsChild(v->hwnd, hwnd));
}

LRESULT DropAt(const tNKLIST* list, POINT screen, int phase)
{
    return MixerView_PlugInDrop(list, screen.x, screen.y, phase);
}

// The chooser is given this object's address, and the same address is used to take it out again,
// so it has to live as long as the program.
const tPLUGINDROPTARGET kDropTarget = {DropContains, nullptr, DropAt};
} // namespace

// ---- The window's side, for mixer_wnd.cpp ----

tMIXERVIEW* MixerView_New()
{
    // Gives null instead of throwing when memory runs out; attaching and freeing both accept that
    // null.
    return new (std::nothrow) tMIXERVIEW();
}

void MixerView_Free(tMIXERVIEW* v)
{
    if (!v)
        return;
    // Detaching first takes back the drop target, the record factory and the strips' window
    // records while the view's memory is still valid.
    MixerView_Detach(v);
    delete v;
}

void MixerView_Attach(tMIXERVIEW* v, HWND hwnd)
{
    if (!v)
        return;
    // The registrations are made once per attachment, while the lines below run on each call, so
    // attaching again with another window does not register the drop target twice.
    if (!v->attached) {
        v->attached = true;
        PlugInChooser_AddDropTarget(&kDropTarget);
        MixerStrip_SetWindowRecordFactory([](IStream* stream, tMIXERSTRIP* strip) {
            return MixerWnd_CreateStrip(stream, strip, 1);
        });
    }
    v->hwnd = hwnd;
    // The strips present now are the baseline for MixerView_OnChange. Without it the first change
    // would take the existing strips for newly added ones and scroll to one of them.
    v->stripsOf = MixerView_Project();
    v->strips = MixerView_ShownStrips();
    MixerView_UpdateFormatText(v);
    if (hwnd)
        v->panes.Attach(hwnd);
}

void MixerView_Detach(tMIXERVIEW* v)
{
    // The flag makes a second detach harmless, for example when the view is detached by its window
    // and then freed.
    if (!v || !v->attached)
        return;
    // Every strip's record goes with the window.
    tPROJECT* p = MixerView_Project();
    tNKLIST* list = p ? BusModel_GetStripList(p) : nullptr;
    if (list) {
        auto** items = static_cast<tMIXERSTRIP**>(list->pItems);
        for (int32_t i = 0; i < list->nCount; ++i)
            if (items[i])
                MixerStrip_DetachData(items[i], STRIPDATA_MIXERWND);
    }
    PlugInChooser_RemoveDropTarget(&kDropTarget);
    MixerStrip_SetWindowRecordFactory(nullptr);
    v->panes.Detach();
    // From here the view is closed to whoever asks.
    v->attached = false;
}

bool MixerView_Exists()
{
    return MixerView_Get() != nullptr;
}

LRESULT MixerView_WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tMIXERVIEW* v = MixerView_Get();
    if (!v)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    // The panes are bound to the window at the first message that arrives for it, so handling does
    // not depend on MixerView_Attach having been given the handle already.
    if (v->panes.m_hwnd != hwnd)
        v->panes.Attach(hwnd);
    return v->panes.WndProc(hwnd, msg, wParam, lParam);
}

// ---- The panes ----

namespace {

// The part under the point, as the view's hit test routes it: a strip's (the column kept).
int32_t StripPartAt(int x, int y, int32_t* index)
{
    const int32_t part = MixerView_HitTest(x, y, index);
    // Parts from MIXPART_SCROLL upwards do not belong to a strip and are reported as none, but the
    // column index the hit test found is still handed back.
    return part >= MIXPART_SCROLL ? MIXPART_NONE : part;
}

} // namespace

CMixerPaneView::CMixerPaneView()
{
    m_hscroll.m_dwOptions = HSCROLL_NOZOOM | HSCROLL_NOEDGES | HSCROLL_AUTOHIDE;
    SetPane(3, &header);
}

int32_t CMixerPaneView::HitTest(CPaneView*, int x, int y)
{
    int32_t index = -1;
    const int32_t part = StripPartAt(x, y, &index);
    wchar_t tip[128];
    // An empty tip is not passed on; the text is set only where the Mixer has something to say
    // about the point.
    if (MixerView_GetTipText(x, y, tip, 128) > 0)
        SetTipText(tip);
    return part;
}

LRESULT CMixerPaneView::Message(CPaneView*, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tMIXERVIEW* v = MixerView_Get();
    if (!v)
        return 0;
    // The casts to short keep the sign: with the mouse captured, a point left of or above the
    // window has negative coordinates, which would otherwise turn into values near 65535.
    const int x = (short)LOWORD(lParam), y = (short)HIWORD(lParam);
    switch (msg) {
    case WM_MOUSEMOVE:
        // During a gesture or while this window holds the capture, the highlight stays as it is,
        // so dragging a fader across a neighbour's buttons does not light them up.
        if (v->gesture == GESTURE_NONE && GetCapture() != m_hwnd) {
            // Over a strip's button its rectangle is drawn hot; anywhere else nothing is.
            int32_t index = -1;
            const int32_t part = StripPartAt(x, y, &index);
            const tMIXERSTRIPVIEW* r = index >= 0 ? MixerView_ColumnAt(index) : nullptr;
            const RECT* button = !r                        ? nullptr
                                 : part == MIXPART_MUTE   ? &r->rcMute
                                 : part == MIXPART_SOLO   ? &r->rcSolo
                                 : part == MIXPART_FX     ? &r->rcFx
                                 : part == MIXPART_OUTPUT ? &r->rcOutput
                                                          : nullptr;
            SetHotRect(button, button ? HotCode(index, part) : 0);
        }
        return MixerView_OnMouse(msg, wParam, x, y);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // A press takes the highlight away before the Mixer handles it, since no move has to
        // follow that would clear it.
        SetHotRect(nullptr, 0);
        return MixerView_OnMouse(msg, wParam, x, y);
    case WM_LBUTTONUP:
    // Losing the capture is handed on like a button release, because a window whose capture is
    // taken away may never receive the release itself.
    case WM_CAPTURECHANGED:
        return MixerView_OnMouse(msg, wParam, x, y);
    // The sign is turned round: wheel up has a positive delta and so scrolls by a negative amount,
    // wheel down by a positive one.
    case WM_MOUSEWHEEL:
        (void)Scroll(-GET_WHEEL_DELTA_WPARAM(wParam) / kWheelDivisor);
        return 0;
    case WM_RBUTTONDOWN:
        SetFocus(m_hwnd);
        return 0;
    case WM_RBUTTONUP:
        // No menu opens while the left button is down or a gesture runs, so a right click cannot
        // interrupt a drag.
        if (!(wParam & MK_LBUTTON) && v->gesture == GESTURE_NONE) {
            POINT screen = {x, y};
            ClientToScreen(m_hwnd, &screen);
            ContextRequest(screen.x, screen.y, m_dwHitCode, 1);
        }
        return 0;
    case WM_CONTEXTMENU: {
        if (!m_bContextFromMouse) {
            // From the keyboard: the Mixer's own menu near the strips' corner.
            MixerView_ContextMenu(m_ptContext);
            return 0;
        }
        // The stored point is in screen coordinates. The keyboard branch passes it on as it is,
        // while the right-click handler takes client coordinates.
        POINT client = m_ptContext;
        ScreenToClient(m_hwnd, &client);
        MixerView_RightClick(client.x, client.y);
        return 0;
    }
    default:
        return 0;
    }
}

void CMixerPaneView::Paint(CPaneView*, HDC dc, const RECT& dirty)
{
    // Tracks the right edge of the last column with a width, including columns outside the dirty
    // area, since the background starts there. Without strips it stays at the content's left edge
    // and the background fills the whole content.
    int right = m_rcContent.left;
    RECT meet;
    for (tMIXERSTRIPVIEW* r : MixerView_LayoutAll()) {
        if (r->nWidth > 0)
            right = std::max<int>(right, r->rcColumn.right);
        // Strips outside the dirty rectangle are laid out but not painted, which keeps the repaint
        // of a single strip cheap.
        if ((r->dwFlags & MIXSTRIP_VISIBLE) && IntersectRect(&meet, &r->rcColumn, &dirty))
            MixerView_PaintStrip(dc, r);
    }
    MixerView_PaintBackground(dc, RECT{std::max<LONG>(right, m_rcContent.left), m_rcContent.top, m_rcContent.right,
                             m_rcContent.bottom});
}

LRESULT CMixerPaneView::OnCommand(UINT command, LPARAM)
{
    MixerView_OnCommand(command);
    // The whole window is repainted after any command, handled or not, without erasing the
    // background first.
    InvalidateRect(m_hwnd, nullptr, FALSE);
    return 0;
}

LRESULT CMixerPaneView::OnKey(UINT msg, WPARAM key, LPARAM)
{
    if (msg == WM_KEYDOWN && key == VK_DELETE)
        (void)MixerView_DeleteSelectedStrips();
    return 0;
}

LRESULT CMixerPaneView::OnEdit(UINT msg)
{
    // An Edit menu's clear and the Delete key take the same path, and both rely on the delete call
    // to refuse a selection that cannot go.
    if (msg == WM_CLEAR)
        (void)MixerView_DeleteSelectedStrips();
    return 0;
}

void CMixerPaneView::FocusGained()
{
    if (tMIXERVIEW* v = MixerView_Get())
        v->focus = true;
    InvalidateRect(m_hwnd, nullptr, FALSE);
}

void CMixerPaneView::FocusLost()
{
    if (tMIXERVIEW* v = MixerView_Get())
        v->focus = false;
    InvalidateRect(m_hwnd, nullptr, FALSE);
}

bool MixerView_CanDeleteSelection()
{
    tMIXERSTRIPVIEW* focused = nullptr;
    int selected = 0;
    bool all = true;
    for (tMIXERSTRIPVIEW* r : MixerView_Columns()) {
        if (r->dwFlags & MIXSTRIP_FOCUS)
            focused = r;
        if (MixerView_Selected(r)) {
            ++selected;
            all = all && MixerStrip_IsDeletable(r->pStrip);
        }
    }
    // A focused strip outside the selection stands alone: with A and B selected and the focus on
    // C, only C is judged. MixerView_DeleteSelectedStrips picks its strips by the same rule, so
    // the two must change together.
    if (focused && !MixerView_Selected(focused))
        return MixerStrip_IsDeletable(focused->pStrip);
    // One strip that cannot be deleted blocks the whole selection, and so does an empty one.
    return selected > 0 && all;
}

NKRESULT MixerView_DeleteSelectedStrips()
{
    tPROJECT* p = MixerView_Project();
    if (!p || !MixerView_CanDeleteSelection())
        return NK_S_FALSE;
    // Kind and number are copied before the first deletion, so the loop below does not touch
    // column records that a deletion may have changed.
    struct tKEY {
        int32_t kind, number;
    };
    std::vector<tKEY> keys;
    tMIXERSTRIPVIEW* focused = nullptr;
    for (tMIXERSTRIPVIEW* r : MixerView_Columns())
        if (r->dwFlags & MIXSTRIP_FOCUS)
            focused = r;
    for (tMIXERSTRIPVIEW* r : MixerView_Columns())
        if (focused && !MixerView_Selected(focused) ? r == focused : MixerView_Selected(r))
            keys.push_back({r->nKind, r->pStrip->nIndex});
    // Assignable effects before buses, higher numbers first: the numbers left stay valid.
    std::sort(keys.begin(), keys.end(), [](const tKEY& a, const tKEY& b) {
        // With buses 1 and 3 chosen, 3 goes first and 1 still names the same bus; the other way
        // round, 3 could by then stand for another bus or none.
        return a.kind != b.kind ? a.kind > b.kind : a.number > b.number;
    });
    NKRESULT hr = NK_S_OK;
    // A failure does not stop the rest; the last failing code is the one returned, and the routing
    // change is announced either way.
    for (const tKEY& k : keys) {
        const NKRESULT one = BusModel_DeleteStrip(p, k.number, k.kind, 1);
        if (NK_FAILED(one))
            hr = one;
    }
    Model_OrChanges(p, PRJCHG_ROUTING);
    return hr;
}

void MixerView_UpdateAutomatedControls()
{
    tMIXERVIEW* v = MixerView_Get();
    if (!v || !v->hwnd)
        return;
    // Only the strips whose controls show automation values follow the position.
    for (tMIXERSTRIPVIEW* r : MixerView_Columns())
        if ((r->dwFlags & MIXSTRIP_VISIBLE) && MixerView_ShowsAutomation(r))
            MixerView_InvalidateStrip(r);
}

void MixerView_OnCommand(UINT command)
{
    tMIXERSTRIPVIEW* focused = nullptr;
    for (tMIXERSTRIPVIEW* r : MixerView_Columns())
        if (r->dwFlags & MIXSTRIP_FOCUS)
            focused = r;
    // Mute and solo need a focused strip and do nothing without one. Each exclusive variant shares
    // its branch with the plain command and differs by the flag passed on; the preview strip has
    // no solo.
    switch (command) {
    case ID_MIXER_DIM: (void)Mixer_ToggleDim(); break;
    case ID_MIXER_DOWNMIX: (void)Mixer_ToggleDownmix(); break;
    case ID_VIEW_MIXER_PREVIEW_FADER: (void)Mixer_TogglePreviewFader(); break;
    case ID_INSERT_AUDIO_BUS: (void)Mixer_InsertAudioBus(); break;
    case MIXCMD_TOGGLEMUTE:
    case MIXCMD_MUTEEXCLUSIVE:
        if (focused)
            MixerView_ToggleMute(focused, command == MIXCMD_MUTEEXCLUSIVE);
        break;
    case MIXCMD_TOGGLESOLO:
    case MIXCMD_SOLOEXCLUSIVE:
        if (focused && focused->nKind != STRIPKIND_PREVIEW)
            MixerView_ToggleSolo(focused, command == MIXCMD_SOLOEXCLUSIVE);
        break;
    default: break;   // the frame's own commands do not come back here
    }
}

void MixerView_OnChange(uint32_t, uint32_t)
{
    tMIXERVIEW* v = MixerView_Get();
    if (!v || !v->hwnd)
        return;
    // Another project, or nothing playing any more: the meters show nothing.
    if (v->project != MixerView_Project() || (!Transport_IsAnyOpen() && v->fed)) {
        v->project = MixerView_Project();
        v->fed = false;
        MixerView_ResetMeters();
    }
    MixerView_UpdateFormatText(v);
    // A strip added to the same project (a bus from the menu, the toolbar, a script) is scrolled
    // into view: a narrow dock would leave it beyond the right edge. A reload hands every strip
    // on without adding one, and scrolls nothing.
    std::vector<tMIXERSTRIP*> strips = MixerView_ShownStrips();
    int32_t added = -1;
    // Both conditions matter: a larger project being opened changes stripsOf, and an exchange of
    // one strip for another keeps the count, so neither scrolls. Going from five strips to six in
    // the same project does.
    const bool grew = v->stripsOf == MixerView_Project() && strips.size() > v->strips.size();
    for (tMIXERSTRIPVIEW* r : MixerView_Columns()) {
        // Each column is marked for a new layout, whether or not the strip list changed.
        r->dwFlags |= MIXSTRIP_LAYOUT;
        if (grew && std::find(v->strips.begin(), v->strips.end(), r->pStrip) == v->strips.end())
            added = r->nIndex;
    }
    v->stripsOf = MixerView_Project();
    v->strips = std::move(strips);
    // The scroll range has to include the new strip before the view can scroll to it; with the old
    // range the target could lie beyond its end.
    MixerView_SyncRange();
    if (added >= 0)
        (void)MixerView_ScrollStripIntoView(added);
    InvalidateRect(v->hwnd, nullptr, FALSE);
}

// Returns 1 only when an output was really changed; a missing choice, the port already in use, or
// a situation in which the menu does not apply gives 0.
int MixerView_SurroundOutputMenu(tMIXERSTRIPVIEW* r)
{
    tPROJECT* p = MixerView_Project();
    WAVEFORMATEX format{};
    const int ports = p ? BusModel_GetOutputPortCount(p) : 0;
    if (!r || !p || r->nKind != STRIPKIND_MASTER || ports <= 1 || g_Prefs.mixerDriverModel == 0
        || g_Prefs.mixerDriverModel == 11 || NK_FAILED(BusModel_GetFileFormat(p, &format)))
        return 0;
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return 0;
    // Each submenu lists the ports; its ids follow the previous one's. The masks it routes.
    std::vector<uint32_t> masks;
    auto submenu = [&](const wchar_t* title, uint32_t mask) {
        HMENU sub = CreatePopupMenu();
        // A submenu that cannot be created adds no mask either, so the ids of the following ones
        // still match their place in masks.
        if (!sub)
            return;
        // With 4 ports the first submenu uses offsets 0 to 3 and the second 4 to 7. The division
        // after the menu closes undoes exactly this numbering.
        const UINT first = STRIPCMD_OUTPUT + (UINT)(masks.size() * (size_t)ports);
        const int32_t now = BusModel_GetMasterOutputByMask(p, mask);
        for (int port = 0; port < ports; ++port) {
            wchar_t name[260] = L"";
            INKMixerStrip* s = BusModel_GetOutputPort(p, port);
            if (s)
                s->GetName(name, 260);
            // A port without a name is numbered from one, so port 0 reads "Output 1".
            if (!name[0])
                swprintf(name, 260, L"Output %d", port + 1);
            // A port plays the project's format unless it is the 5.1 group and the part is not the front.
            const bool group = wcsstr(name, L"5.1") != nullptr;
            AppendMenuW(sub, MF_STRING | (group && mask != NKMASK_FRONT ? MF_GRAYED : 0), first + (UINT)port, name);
        }
        // The radio mark is set only when the mask has a single valid port; a value outside the
        // range leaves the submenu unmarked.
        if (now >= 0 && now < ports)
            CheckMenuRadioItem(sub, first, first + (UINT)ports - 1, first + (UINT)now, MF_BYCOMMAND);
        // From here the submenu belongs to the parent menu, and the one DestroyMenu call below
        // frees both.
        AppendMenuW(menu, MF_POPUP | MF_STRING, (UINT_PTR)sub, title);
        masks.push_back(mask);
    };
    wchar_t format1[64], title[128];
    WindowHook_LoadString(IDS_MIXER_FRONT_SURROUND, title, 128);
    submenu(title, NKMASK_FRONT);
    // No further submenu is begun once 256 ids or more are taken, which bounds the id range the
    // menu uses.
    for (int i = 0; i < r->nGroups && masks.size() * (size_t)ports < 256; ++i) {
        const tMIXERCHANNELGROUP& g = r->aGroups[i];
        if (g.nChannels == 2) {
            WindowHook_LoadString(IDS_MIXER_GROUP_SURROUND, format1, 64);
            NkPrintFN(title, 128, format1, g.szLabel);
            submenu(title, g.dwMask);
        } else if (i + 1 < r->nGroups) {
            // A single channel with the next group: both on one port.
            WindowHook_LoadString(IDS_MIXER_GROUP_PAIR, format1, 64);
            NkPrintFN(title, 128, format1, g.szLabel, r->aGroups[i + 1].szLabel);
            submenu(title, g.dwMask | r->aGroups[i + 1].dwMask);
            // The next group was used up by the pair, so it is skipped. Groups of 1, 1 and 2
            // channels give two submenus, the pair and the stereo group; a single channel left at
            // the end gets its own.
            ++i;
        } else {
            WindowHook_LoadString(IDS_MIXER_GROUP_CHANNEL, format1, 64);
            NkPrintFN(title, 128, format1, g.szLabel);
            submenu(title, g.dwMask);
        }
    }
    POINT pt = {r->rcOutput.left + 16, r->rcOutput.bottom};
    ClientToScreen(MixerView_Get()->hwnd, &pt);
    const UINT chosen = StripMenu_Track(menu, TPM_LEFTBUTTON, pt, MixerView_Get()->hwnd);
    DestroyMenu(menu);
    // Ids outside the range handed out are dropped, which also covers a menu closed without a
    // choice.
    if (chosen < STRIPCMD_OUTPUT || chosen >= STRIPCMD_OUTPUT + (UINT)(masks.size() * (size_t)ports))
        return 0;
    // With 4 ports, offset 6 gives part 1 and port 2: the second submenu's third entry.
    const size_t part = (chosen - STRIPCMD_OUTPUT) / (UINT)ports;
    const int32_t port = (int32_t)((chosen - STRIPCMD_OUTPUT) % (UINT)ports);
    if (BusModel_GetMasterOutputByMask(p, masks[part]) == port)
        return 0;
    return BusModel_SetStripOutput(p, 0, port, STRIPKIND_MASTER, masks[part], 1) == NK_S_OK ? 1 : 0;
}
