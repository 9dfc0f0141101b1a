// Video compositing in the track list: parents and children by depth, the composite modes and their
// menus, the confirmation before a track's motion changes dimension, and the buttons that show it.
#include "tracks/composite_modes.h"

#include <wchar.h>

#include <algorithm>
#include <vector>

#include "editing/event_menu.h"
#include "editing/main_timeline.h"
#include "include/prefs.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/keyframe_lanes.h"
#include "model/model_hooks.h"
#include "model/model_util.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/track.h"
#include "model/track_compute.h"
#include "model/track_motion.h"
#include "model/video_fx.h"
#include "nkkernel.h"
#include "nklist.h"
#include "nkplugin.h"
#include "nkvideofx.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "plugins/videofx/video_fx_wnd.h"
#include "resources/command_ids.h"
#include "resources/editing_res.h"
#include "framework/helpers.h"
#include "framework/skin.h"
#include "timeline/displaylist.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "tracks/header_layout.h"
#include "tracks/header_paint.h"
#include "tracks/track_selection.h"

// Nests video tracks for compositing and sets the mode each one is blended with. There are no
// parent links here: nesting is a depth number per track, read together with the list order, and a
// track may be nested at most one level deeper than the nearest video track above it. One mode
// table supplies menu items, command ids, list positions and button images, with compositor
// plug-ins numbered after its fixed rows. A menu choice runs from TrackList_RunCompositeModeMenu
// to TrackList_CompositeModeCommand, which opens the undo step and calls
// TrackList_ApplyCompositeMode per target track. The hook, when set, answers the dimension warning
// in place of the dialog.
int (*g_MotionDimensionDlgHook)(int to3D, int* dontAsk);

namespace {

// The mode table in menu order: mode, text, button image, command (the separator has none).
struct tMODEROW {
    int32_t mode;
    const wchar_t* text;
    // An index into the glyphs of IconText, not a resource id.
    int icon;
    UINT command;
};
// The row order is also the order of list positions, which CompositeMode_ToListIndex and
// CompositeMode_FromListIndex count from it. Moving a row changes the position of its mode.
constexpr tMODEROW kModes[] = {
    {COMPOSITE_3DSRCALPHA, L"&3D Source Alpha", 0, ID_COMPOSITE_3DSRCALPHA},
    {COMPOSITE_SEPARATOR, L"", 0, 0},
    {COMPOSITE_CUSTOM, L"Custom...", 5, ID_COMPOSITE_CUSTOM},
    {COMPOSITE_ADD, L"&Add", 1, ID_COMPOSITE_ADD},
    {COMPOSITE_SUBTRACT, L"&Subtract", 4, ID_COMPOSITE_SUBTRACT},
    {COMPOSITE_MULTIPLY, L"&Multiply (Mask)", 2, ID_COMPOSITE_MULTIPLY},
    {COMPOSITE_SRCALPHA, L"Source Al&pha", 3, ID_COMPOSITE_SRCALPHA},
};
// The rows of kModes without the separator. It has to change with the table, because list
// positions from this number on are taken as plug-ins.
constexpr int kFixedModes = 6;
// The same image number as Multiply. CompositeMode_IconOf also falls back to it for a mode that
// has no row.
constexpr int kPluginIcon = 2;

// The separator is not matched, which leaves COMPOSITE_SEPARATOR free to mean "no mode" elsewhere.
const tMODEROW* RowOf(int32_t mode)
{
    for (const tMODEROW& r : kModes)
        if (r.mode == mode && r.mode != COMPOSITE_SEPARATOR)
            return &r;
    return nullptr;
}

tNKLIST* TracksOf(tTRACKVIEW* view)
{
    return view && view->project ? Project_GetTracks(view->project) : nullptr;
}

// Null for an index outside the list or a missing list, so callers can test one pointer instead of
// checking bounds themselves.
tTRACK* TrackAt(tNKLIST* tracks, int i)
{
    return tracks && i >= 0 && i < tracks->nCount ? static_cast<tTRACK**>(tracks->pItems)[i] : nullptr;
}

bool IsVideo(const tTRACK* t)
{
    return t && t->nType == TRACKTYPE_VIDEO;
}

// A reference into the track itself, so writing through it changes the project and needs the write
// lock. The callers check IsVideo first.
tTRACKCOMPOSITE& CompositeOf(tTRACK* t, int parent)
{
    return parent ? t->block.video.parentComposite : t->block.video.composite;
}

// The index of a compositor plug-in by its id, -1 when none is.
int CompositorIndex(const GUID* id)
{
    if (!id)
        return -1;
    // Plug-ins beyond the range of command ids are ignored. The menu applies the same limit, so
    // every index returned here has a command.
    const int n = std::min<int>(NkOverlay_GetCompositorCount(), ID_COMPOSITE_PLUGIN_LAST - ID_COMPOSITE_PLUGIN_FIRST + 1);
    for (int i = 0; i < n; ++i) {
        GUID g;
        if (NkOverlay_GetCompositorGUID(i, &g) == 0 && IsEqualGUID(g, *id))
            return i;
    }
    return -1;
}

// A compositor's name as its plug-in list shows it; false when it has none.
bool CompositorName(const GUID* id, wchar_t* buffer, int length)
{
    tNKPLUGINNODE node;
    if (!id || NkPlugIn_FindNode(NKPLUGINLIST_VIDEO, id, &node) != 0)
        return false;
    wchar_t name[260] = {};
    PlugInName_GetDisplayName(name, node.szName, 260);
    if (!name[0])
        return false;
    // wcsncpy adds no terminator when the name fills the buffer, so the last character is set by
    // hand. The length has to be at least 1.
    wcsncpy(buffer, name, (size_t)length - 1);
    buffer[length - 1] = 0;
    return true;
}

// After depths changed: the nesting flags and compositing tree follow, the headers are laid out again.
void NestingChanged(tPROJECT* project, tTRACKVIEW* view)
{
    Project_UpdateCompositeNesting(project);
    Project_OrChanges(project, 0x800000);
    App_OrChanges(&g_PendingChanges, 0x18000);
    if (tTRACKLISTPANE* pane = TrackList_GetPane(view))
        pane->flags |= TLPF_RELAYOUT;
    TrackView_InvalidateParts(view, TVPART_ALL);
}

// Every video track's before-image, last to first, so that undo restores every depth.
void SaveAllVideo(tPROJECT* project, tNKLIST* tracks)
{
    for (int i = tracks->nCount - 1; i >= 0; --i)
        if (tTRACK* t = TrackAt(tracks, i); IsVideo(t))
            (void)EditTx_SaveTrack(project, t, UNDOSAVE_VIDEOBLOCK, 0);
}

// lParam points to the preference that holds the warning, kept in DWLP_USER until an answer comes.
// The dialog ends with 1 for Yes and 2 for No or Cancel; the last two leave the preference alone,
// even with the box ticked.
INT_PTR CALLBACK MotionDimensionDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG: {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        Dlg_CenterOverOwner(dialog);
        if (HWND owner = GetWindow(dialog, GW_OWNER)) {
            wchar_t title[260];
            // The title is taken from the main window that owns the dialog. If that has no text,
            // the template's own title stays.
            if (GetWindowTextW(GetAncestor(owner, GA_ROOTOWNER), title, 260) > 0)
                SetWindowTextW(dialog, title);
        }
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDYES) {
            // The warning stays on unless its box is ticked.
            if (uint32_t* warn = reinterpret_cast<uint32_t*>(GetWindowLongPtrW(dialog, DWLP_USER)))
                *warn = IsDlgButtonChecked(dialog, IDC_MD_DONTSHOW) == BST_CHECKED ? 0 : 1;
            EndDialog(dialog, 1);
        } else if (LOWORD(wParam) == IDNO || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 2);
        }
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

// ---- Depths ----

int TrackList_PrevVideoDepthPlusOne(tTRACKVIEW* view, int index)
{
    // The deepest level the track at this index may take. With video tracks at depths 0 and 1 and
    // an audio track above it, the audio track is passed over and the result is 1 + 1 = 2. With no
    // video track above, it is 0. An index past the end is treated as the end of the list.
    tNKLIST* tracks = TracksOf(view);
    for (int i = std::min(index, tracks ? tracks->nCount : 0) - 1; tracks && i >= 0; --i)
        if (const tTRACK* t = TrackAt(tracks, i); IsVideo(t))
            return std::max(0, t->nNestingDepth) + 1;
    return 0;
}

// Returns 0 both when the next video track is at the top level and when there is none, so the two
// cannot be told apart.
int TrackList_NextVideoDepth(tTRACKVIEW* view, int index)
{
    tNKLIST* tracks = TracksOf(view);
    for (int i = index + 1; tracks && i < tracks->nCount; ++i)
        if (const tTRACK* t = TrackAt(tracks, i); IsVideo(t))
            return std::max(0, t->nNestingDepth);
    return 0;
}

bool TrackList_IsCompositeGroupSelected(tTRACKVIEW* view, int index)
{
    tNKLIST* tracks = TracksOf(view);
    const int last = TrackList_FindCompositeGroupEnd(view, index);
    for (int i = index; i <= last; ++i) {
        const tTRACK* t = TrackAt(tracks, i);
        // Tracks of other types inside the group do not count, but an index without a track makes
        // the answer false.
        if (!t || (IsVideo(t) && !(t->dwFlags & TRKF_SELECTED)))
            return false;
    }
    return tracks != nullptr;
}

// Has three cases: ctrl takes the track with its whole group, a selected track takes the rest of
// the selection with it, and otherwise only this track moves. NK_S_FALSE means that no depth
// changed.
NKRESULT TrackList_MakeCompositingChild(tPROJECT* project, tTRACKVIEW* view, tTRACK* track, int ctrl)
{
    tNKLIST* tracks = TracksOf(view);
    if (!project || !tracks || !IsVideo(track))
        return NK_S_FALSE;
    const int index = track->nListIndex;
    // Below a track of depth 0 the limit is 1: a track at 0 passes with 1, and a track at 1 would
    // need 2 and is refused.
    if (track->nNestingDepth + 1 > TrackList_PrevVideoDepthPlusOne(view, index))
        return NK_S_FALSE;   // nothing above to nest under, or already as deep as it may go
    NKRESULT hr = EditTx_Begin(project, EDITKIND_COMPOSITENESTING, nullptr);
    if (NK_FAILED(hr))
        return hr;
    bool changed = false;
    // Has to come before the first depth changes, or undo would store the new values.
    SaveAllVideo(project, tracks);
    {
        CProjectLock lock(project, 1);
        if (!ctrl && (track->dwFlags & TRKF_SELECTED)) {
            // Top to bottom, so that each track's limit sees the depth the one above just got.
            for (int i = 0; i < tracks->nCount; ++i) {
                tTRACK* t = TrackAt(tracks, i);
                if (!IsVideo(t) || !(t->dwFlags & TRKF_SELECTED))
                    continue;
                // If the first two video tracks are selected at depth 0, the first has a limit of
                // 0 and stays, and the second gets min(1, 1) = 1. A selected track that is deeper
                // than its limit is brought up to it here.
                const int depth = std::min(t->nNestingDepth + 1, TrackList_PrevVideoDepthPlusOne(view, i));
                changed |= depth != t->nNestingDepth;
                t->nNestingDepth = depth;
            }
        } else {
            if (ctrl) {
                // The tracks under this one go down with it, so a group at depths 1 and 2 becomes
                // 2 and 3 and keeps its shape.
                const int last = TrackList_FindCompositeGroupEnd(view, index);
                for (int i = index + 1; i <= last; ++i)
                    if (tTRACK* t = TrackAt(tracks, i); IsVideo(t))
                        ++t->nNestingDepth;
            }
            ++track->nNestingDepth;
            changed = true;
        }
    }
    // If no depth changed, the step is still closed but the project is not marked dirty.
    if (changed)
        EditTx_MarkDirty(project);
    (void)EditTx_End(project, 0);
    NestingChanged(project, view);
    return changed ? NK_S_OK : NK_S_FALSE;
}

// Raises the track by one level, or the whole selection if the track is part of it. Unlike the
// ctrl case of TrackList_MakeCompositingChild, it does not take unselected children along.
NKRESULT TrackList_MakeCompositingParent(tPROJECT* project, tTRACKVIEW* view, tTRACK* track)
{
    tNKLIST* tracks = TracksOf(view);
    if (!project || !tracks || !IsVideo(track) || track->nNestingDepth < 1)
        return NK_S_FALSE;
    NKRESULT hr = EditTx_Begin(project, EDITKIND_COMPOSITENESTING, nullptr);
    if (NK_FAILED(hr))
        return hr;
    // Chooses both what is saved and what is changed below. The two have to agree, or a track
    // could change without a before-image.
    const bool selected = (track->dwFlags & TRKF_SELECTED) != 0;
    if (selected)
        SaveAllVideo(project, tracks);
    else
        (void)EditTx_SaveTrack(project, track, UNDOSAVE_VIDEOBLOCK, 0);
    {
        CProjectLock lock(project, 1);
        // Direction does not matter here, since each new depth depends only on the track's own. A
        // selected track already at 0 stays there.
        for (int i = tracks->nCount - 1; i >= 0; --i) {
            tTRACK* t = TrackAt(tracks, i);
            if (IsVideo(t) && (selected ? (t->dwFlags & TRKF_SELECTED) != 0 : t == track))
                t->nNestingDepth = std::max(t->nNestingDepth - 1, 0);
        }
    }
    EditTx_MarkDirty(project);
    (void)EditTx_End(project, 0);
    NestingChanged(project, view);
    return NK_S_OK;
}

// ---- The mode table ----

int CompositeMode_FixedCount()
{
    return kFixedModes;
}

// Returns 0 and leaves the buffer as it was when the mode has no name. Fixed names keep their menu
// ampersand, so Add comes back as "&Add"; a caller showing the text outside a menu has to allow
// for that.
int CompositeMode_GetName(wchar_t* buffer, int length, int32_t mode, const GUID* id)
{
    if (!buffer || length <= 0)
        return 0;
    if (mode == COMPOSITE_PLUGIN)
        return CompositorName(id, buffer, length) ? 1 : 0;
    const tMODEROW* row = RowOf(mode);
    if (!row)
        return 0;
    wcsncpy(buffer, row->text, (size_t)length - 1);
    buffer[length - 1] = 0;
    return 1;
}

// Returns 0 when the mode has no row or its compositor is not found. CompositeMode_BuildMenu
// relies on that to leave all items unmarked.
UINT CompositeMode_CommandOf(int32_t mode, const GUID* id)
{
    if (mode == COMPOSITE_PLUGIN) {
        const int i = CompositorIndex(id);
        return i < 0 ? 0 : ID_COMPOSITE_PLUGIN_FIRST + (UINT)i;
    }
    const tMODEROW* row = RowOf(mode);
    return row ? row->command : 0;
}

// The inverse of CompositeMode_CommandOf. The id is cleared first, so it is GUID_NULL for each
// fixed mode and on failure, and COMPOSITE_SEPARATOR is the answer for a command that stands for
// no mode, including 0 from a dismissed menu.
int32_t CompositeMode_FromCommand(UINT command, GUID* id)
{
    if (id)
        *id = GUID_NULL;
    if (command >= ID_COMPOSITE_PLUGIN_FIRST && command <= ID_COMPOSITE_PLUGIN_LAST) {
        GUID g = GUID_NULL;
        if (NkOverlay_GetCompositorGUID((int32_t)(command - ID_COMPOSITE_PLUGIN_FIRST), &g) != 0)
            return COMPOSITE_SEPARATOR;
        if (id)
            *id = g;
        return COMPOSITE_PLUGIN;
    }
    for (const tMODEROW& r : kModes)
        if (r.command && r.command == command)
            return r.mode;
    return COMPOSITE_SEPARATOR;
}

// The caller owns the menu and has to destroy it.
HMENU CompositeMode_BuildMenu(int32_t mode, const GUID* id)
{
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return nullptr;
    for (const tMODEROW& r : kModes) {
        if (r.mode == COMPOSITE_SEPARATOR)
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        else
            AppendMenuW(menu, MF_STRING, r.command, r.text);
    }
    const int n = std::min<int>(NkOverlay_GetCompositorCount(), ID_COMPOSITE_PLUGIN_LAST - ID_COMPOSITE_PLUGIN_FIRST + 1);
    for (int i = 0; i < n; ++i) {
        GUID g;
        wchar_t name[260];
        // A compositor without a name is left out, but its number is not reused. The command has
        // to stay tied to the index i, as CompositeMode_FromCommand turns it straight back into
        // that index.
        if (NkOverlay_GetCompositorGUID(i, &g) == 0 && CompositorName(&g, name, 260))
            AppendMenuW(menu, MF_STRING, ID_COMPOSITE_PLUGIN_FIRST + (UINT)i, name);
    }
    if (const UINT current = CompositeMode_CommandOf(mode, id))
        CheckMenuRadioItem(menu, ID_COMPOSITE_FIRST, ID_COMPOSITE_CUSTOM, current, MF_BYCOMMAND);
    return menu;
}

// Positions skip the separator: 3D Source Alpha is 0, Custom 1, Add 2, and Source Alpha 5. The
// compositor with index 1 is then 6 + 1 = 7. The result is -1 for a mode or compositor that is not
// found.
int CompositeMode_ToListIndex(int32_t mode, const GUID* id)
{
    if (mode == COMPOSITE_PLUGIN) {
        const int i = CompositorIndex(id);
        return i < 0 ? -1 : kFixedModes + i;
    }
    int position = 0;
    for (const tMODEROW& r : kModes) {
        if (r.mode == COMPOSITE_SEPARATOR)
            continue;
        if (r.mode == mode)
            return position;
        ++position;
    }
    return -1;
}

// The inverse of CompositeMode_ToListIndex: position 7 asks for compositor 7 - 6 = 1. Either
// output may be null, and neither is written when the result is 0.
int CompositeMode_FromListIndex(int position, int32_t* mode, GUID* id)
{
    if (position < 0)
        return 0;
    if (position >= kFixedModes) {
        GUID g = GUID_NULL;
        if (NkOverlay_GetCompositorGUID(position - kFixedModes, &g) != 0)
            return 0;
        if (mode)
            *mode = COMPOSITE_PLUGIN;
        if (id)
            *id = g;
        return 1;
    }
    int n = 0;
    for (const tMODEROW& r : kModes) {
        if (r.mode == COMPOSITE_SEPARATOR)
            continue;
        // Counts only the rows that are not separators, so n runs in step with the list positions.
        if (n++ == position) {
            if (mode)
                *mode = r.mode;
            if (id)
                *id = GUID_NULL;
            return 1;
        }
    }
    return 0;
}

int CompositeMode_IconOf(int32_t mode)
{
    const tMODEROW* row = mode == COMPOSITE_PLUGIN ? nullptr : RowOf(mode);
    return row ? row->icon : kPluginIcon;
}

// ---- Applying a mode ----

bool TrackMotion_ConfirmDimensionSwitch(HWND owner, tTRACK* track, int to3D)
{
    // True means the switch may go ahead. Nothing on the track is changed here, and a track that
    // is not video has nothing to ask about.
    if (!IsVideo(track))
        return true;
    const tVIDEOTRACKBLOCK& v = track->block.video;
    // Entering 3D drops shadow and glow; leaving it drops the 3D position keyframes.
    uint32_t& warn = to3D ? g_Prefs.warnAboutDataLossWhenEntering3DMode : g_Prefs.warnAboutDataLossWhenEntering2DMode;
    // Asks only while the warning is on and the motion really holds something that the switch
    // would drop.
    if (!warn || !TrackMotion_DimensionSwitchLoses(&v.motion, &v.parentMotion, to3D))
        return true;
    int answer;
    if (g_MotionDimensionDlgHook) {
        int dontAsk = 0;
        answer = g_MotionDimensionDlgHook(to3D, &dontAsk);
        // As in the dialog, the preference changes only when the switch is accepted.
        if (answer == 1)
            warn = dontAsk ? 0 : 1;
    } else {
        answer = (int)DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(to3D ? IDD_MOTION_TO3D : IDD_MOTION_TO2D),
                                      owner, MotionDimensionDlgProc, reinterpret_cast<LPARAM>(&warn));
    }
    // DialogBoxParamW returns 0 or -1 when it fails, so a dialog that could not open counts as a
    // refusal.
    return answer == 1;
}

// Returns 1 only if the track was changed. It saves the track into the current undo step but does
// not open one, so the caller has to do so first, as TrackList_CompositeModeCommand does.
int TrackList_ApplyCompositeMode(tTRACK* track, int parent, int32_t mode, const GUID* id, const RECT* from)
{
    if (!IsVideo(track) || !track->pProject)
        return 0;
    // The parent mode can be set only on a track whose switches mark it as a compositing parent.
    if (parent && !(track->block.video.dwSwitches & VTRKSW_COMPOSITEPARENT))
        return 0;
    tPROJECT* project = track->pProject;
    tTRACKCOMPOSITE& c = CompositeOf(track, parent);
    // Cleared for the fixed modes, so that no compositor id is left behind when a track changes
    // from a plug-in to, say, Add.
    const GUID newId = mode == COMPOSITE_PLUGIN && id ? *id : GUID_NULL;
    if (mode == COMPOSITE_CUSTOM && !VideoFxWnd_OpenCompositeMode(track, from, parent)
        && !(c.pCompositorChain && c.pCompositorChain->nCount > 0))
        return 0;   // no compositor was chosen
    // All plug-ins share one mode value, so for them the ids have to match as well before the
    // choice counts as unchanged.
    if (c.nMode == mode && (mode != COMPOSITE_PLUGIN || IsEqualGUID(c.clsidCompositor, newId)))
        return 0;
    // True only when exactly one side is 3D: going from 3D Source Alpha to Add crosses the
    // dimension, going from Add to Multiply does not.
    const bool dimension = (c.nMode == COMPOSITE_3DSRCALPHA) != (mode == COMPOSITE_3DSRCALPHA);
    if (dimension) {
        // Asked before the track is saved or the lock taken, so a refusal leaves the track as it
        // was and no lock is held while the dialog waits.
        if (!TrackMotion_ConfirmDimensionSwitch(g_MainTrackView ? g_MainTrackView->hwnd : nullptr, track, mode == COMPOSITE_3DSRCALPHA))
            return 0;
    }
    (void)EditTx_SaveTrack(project, track, UNDOSAVE_VIDEOBLOCK, 0);
    {
        CProjectLock lock(project, 1);
        c.nMode = mode;
        c.clsidCompositor = newId;
        // The motion the mode places the track by takes the new dimension's form.
        if (dimension)
            TrackMotion_SetCompositeMode3D(parent ? &track->block.video.parentMotion : &track->block.video.motion,
                                           mode == COMPOSITE_3DSRCALPHA);
        track->nChangeCount = Model_BumpCounter(track->nChangeCount, 1);
    }
    Project_UpdateCompositeNesting(project);
    ModelHook_ExtCtlNotify(4, 0x10000, 0x1000000, track, nullptr);
    App_OrChanges(&g_PendingChanges, 0x8000);
    Project_OrChanges(project, 0x800000);
    if (g_MainTrackView)
        TrackView_InvalidateParts(g_MainTrackView, TVPART_ALL);
    App_OrChanges(&g_PendingChanges, 0x10000);
    return 1;
}

NKRESULT TrackList_CompositeModeCommand(tTRACKVIEW* view, tTRACK* track, UINT command, int parent)
{
    if (!view || !IsVideo(track) || !view->project)
        return NK_S_FALSE;
    tPROJECT* project = view->project;
    GUID id;
    const int32_t mode = CompositeMode_FromCommand(command, &id);
    NKRESULT result = NK_S_FALSE;
    if (mode != COMPOSITE_SEPARATOR) {
        // Custom on a track already custom opens its compositor rather than choosing again.
        const RECT button = TrackList_GetControlRect(view, track, parent ? TLH_PARENTCOMPOSITE : TLH_COMPOSITEMODE);
        // The button's rectangle in screen coordinates, its two corners mapped as two points. It
        // shows the compositor window where the click came from.
        RECT from = button;
        if (view->hwnd)
            MapWindowPoints(view->hwnd, nullptr, reinterpret_cast<POINT*>(&from), 2);
        if (mode == COMPOSITE_CUSTOM && CompositeOf(track, parent).nMode == COMPOSITE_CUSTOM) {
            VideoFxWnd_OpenCompositeMode(track, &from, parent);
            return NK_S_OK;
        }
        // One step covers all the target tracks, so a single undo takes the choice back on each of
        // them.
        NKRESULT hr = EditTx_Begin(project, EDITKIND_TRACKOVERLAYTYPE, nullptr);
        if (NK_FAILED(hr))
            return hr;
        bool changed = false;
        // Only the clicked track passes its button rectangle. A track that refuses the mode does
        // not stop the others.
        for (tTRACK* t : TrackList_CommandTargets(view, track, TRACKTYPE_VIDEO))
            if (TrackList_ApplyCompositeMode(t, parent, mode, &id, t == track ? &from : nullptr))
                changed = true;
        if (changed) {
            EditTx_MarkDirty(project);
            result = NK_S_OK;
        }
        (void)EditTx_End(project, 0);
    }
    App_OrChanges(&g_PendingChanges, 0x10000);
    return result;
}

// Shows the menu for one button and applies the choice through TrackList_CompositeModeCommand. The
// header flag is set for as long as the menu is open, which both draws the button as held and
// blocks a second menu.
NKRESULT TrackList_RunCompositeModeMenu(tTRACKVIEW* view, tTRACK* track, int parent)
{
    tTRACKLISTPANE* pane = TrackList_GetPane(view);
    tTRACKROWUI* ui = TrackList_GetRowUi(view, track);
    if (!pane || !ui || !IsVideo(track))
        return NK_S_FALSE;
    const uint32_t bit = parent ? THC_VIDEO_PARENTMENU : THC_VIDEO_MODEMENU;
    if (ui->controls.flags & bit)
        return NK_S_FALSE;   // its menu is open already
    const RECT button = TrackList_GetControlRect(view, track, parent ? TLH_PARENTCOMPOSITE : TLH_COMPOSITEMODE);
    const tTRACKCOMPOSITE& c = CompositeOf(track, parent);
    HMENU menu = CompositeMode_BuildMenu(c.nMode, &c.clsidCompositor);
    if (!menu)
        return NK_E_OUTOFMEMORY;
    // Taken before the menu opens, as the track pointer may be stale afterwards and only the id
    // can be looked up again.
    const uint32_t trackId = track->dwId;
    ui->controls.flags |= bit;
    TrackView_SetHotRect(view, nullptr, 0, nullptr, nullptr);
    if (view->hwnd) {
        InvalidateRect(view->hwnd, &button, FALSE);
        // Paints the held button at once, since the popup call does not return until the menu
        // closes.
        UpdateWindow(view->hwnd);
    }
    const UINT command = TrackView_TrackPopup(view, menu, TPM_LEFTBUTTON, POINT{button.left + 5, button.bottom + 1});
    DestroyMenu(menu);
    // The track may have gone while the menu was open.
    track = view->project ? Project_FindTrackById(view->project, trackId) : nullptr;
    // The row state is fetched again for the same reason as the track; the earlier ui pointer is
    // not used after the menu.
    if (tTRACKROWUI* again = track ? TrackList_GetRowUi(view, track) : nullptr)
        again->controls.flags &= ~bit;
    if (view->hwnd)
        InvalidateRect(view->hwnd, &button, FALSE);
    if (!command || !track)
        return NK_S_FALSE;
    return TrackList_CompositeModeCommand(view, track, command, parent);
}

// ---- Drawing ----

namespace {

// The glyph of a mode's button image.
const wchar_t* IconText(int icon)
{
    // The order has to match the icon column of kModes: 0 is 3D, 1 Add, 2 Multiply, 3 Source
    // Alpha, 4 Subtract and 5 Custom.
    static const wchar_t* const kGlyphs[] = {L"3D", L"+", L"\x00d7", L"\x03b1", L"\x2212", L"C"};
    return icon >= 0 && icon < (int)(sizeof kGlyphs / sizeof kGlyphs[0]) ? kGlyphs[icon] : L"P";
}

bool Empty(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

} // namespace

// Draws from the track's present state and changes nothing in the project. Which buttons look
// enabled follows the same depth rules that the commands check.
void TrackList_DrawCompositeButtons(HDC dc, tTRACKVIEW* view, tTRACK* track, int index)
{
    const tTRACKROWUI* ui = TrackList_GetRowUi(view, track);
    if (!ui || !IsVideo(track))
        return;
    auto R = [&](uint32_t code) { return TrackList_GetControlRect(view, track, code); };
    // The gutter of a parent: the selected look when the whole group is selected.
    RECT gutter = R(TLH_GUTTER);
    if (!Empty(gutter)) {
        gutter.top -= 1;
        gutter.right -= 2;
        const bool all = TrackList_IsCompositeGroupSelected(view, index);
        Skin_DrawBitmap(dc, &gutter, nullptr, all ? &g_Skin.selectedTrackHeader : &g_Skin.trackHeader);
        RECT line = {gutter.right - 1, gutter.top, gutter.right, gutter.bottom};
        SetBkColor(dc, GetSysColor(COLOR_BTNSHADOW));
        // With ETO_OPAQUE and no text, this fills the one-pixel rectangle with the background
        // colour, giving the line at the gutter's right edge.
        ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &line, nullptr, 0, nullptr);
    }
    const tVIDEOTRACKBLOCK& v = track->block.video;
    const uint32_t flags = ui->controls.flags;
    // The own mode, lit unless it is plain Source Alpha; held while its menu is open.
    TrackList_DrawHeaderButton(view, dc, R(TLH_COMPOSITEMODE), TLH_COMPOSITEMODE, track,
                               IconText(CompositeMode_IconOf(v.composite.nMode)),
                               v.composite.nMode != COMPOSITE_SRCALPHA, (flags & THC_VIDEO_MODEMENU) != 0);
    TrackList_DrawHeaderButton(view, dc, R(TLH_PARENTCOMPOSITE), TLH_PARENTCOMPOSITE, track,
                               IconText(CompositeMode_IconOf(v.parentComposite.nMode)),
                               v.parentComposite.nMode != COMPOSITE_SRCALPHA, (flags & THC_VIDEO_PARENTMENU) != 0);
    TrackList_DrawHeaderButton(view, dc, R(TLH_PARENTMOTION), TLH_PARENTMOTION, track, L"P",
                               TrackMotion_HasEffect(&v.parentMotion, 0xffffffffu) != 0, false);
    // The same test that TrackList_MakeCompositingChild starts with, so the button is not offered
    // when the command would refuse. The parent button likewise needs a depth above 0.
    const bool canChild = track->nNestingDepth + 1 <= TrackList_PrevVideoDepthPlusOne(view, index);
    TrackList_DrawHeaderButton(view, dc, R(TLH_MAKEPARENT), TLH_MAKEPARENT, track, L"\x2190", false, false,
                               track->nNestingDepth > 0);
    TrackList_DrawHeaderButton(view, dc, R(TLH_MAKECHILD), TLH_MAKECHILD, track, L"\x2192", false, false, canChild);
}
