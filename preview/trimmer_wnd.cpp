// The Trimmer window: a tool window of the frame (slot 2) holding the history box and the toolbar in
// its header row and, under them, a timeline control of its own that shows one media.
#include "preview/trimmer_internal.h"

#include <commctrl.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <iterator>
#include <new>

#include "editing/editing.h"
#include "editing/marker_bar.h"
#include "model/markers.h"
#include "framework/command_icons.h"
#include "include/media.h"
#include "include/prefs.h"
#include "include/event.h"
#include "include/take.h"
#include "include/track.h"
#include "video/video_cache.h"
#include "media/media.h"
#include "media/open_list.h"
#include "model/app_state.h"
#include "nkhelp.h"
#include "nklist.h"
#include "nkui.h"
#include "preview/preview.h"
#include "preview/video_preview.h"
#include "resources/command_ids.h"
#include "resources/preview_res.h"
#include "timeline/displaylist.h"
#include "timeline/dock_client.h"
#include "timeline/time_boxes.h"
#include "timeline/time_ruler.h"
#include "timeline/timeline.h"
#include "timeline/window_hooks.h"
#include "transport/transport.h"

namespace {

// Trimmer_Get finds the record through this slot, and Create refuses a second Trimmer while it is
// taken.
constexpr uint32_t kSlot = 2;
// The toolbar set of the strip in the time-box pane (the main timeline's is 102).
constexpr int kTransportStripSet = 103;
// Dockable, docked as a child, its plainly bound keys its own.
constexpr uint32_t kDockFlags = 0x1 | 0x2 | 0x100 | 0x200 | DOCKITEM_OWNKEYS;

tTRIMMER* Trimmer_Of(const tDOCKITEM* item)
{
    return DockClient_Record<tTRIMMER>(item);
}

// One entry of the toolbar. An image below 0 makes a separator, whose command 0 is passed over in
// the tooltip search.
struct tTOOLBUTTON {
    int image;
    int command;
    UINT tip;
};
const tTOOLBUTTON kButtons[] = {
    {97, ID_TRIMMER_HISTORY_SORT_DESCENDING, IDS_TRIMMER_TIP_SORT},
    {102, ID_TRIMMER_HISTORY_CLEAR, IDS_TRIMMER_TIP_CLEAR},
    {17, ID_TRIMMER_HISTORY_DELETE, IDS_TRIMMER_TIP_REMOVE},
    {-1, 0, 0},
    {2, ID_TRIMMER_SAVE_MARKERS, IDS_TRIMMER_TIP_SAVEMARKERS},
    {27, ID_TRIMMER_OPEN_IN_AUDIO_EDITOR, 16703},
    {-1, 0, 0},
    {159, ID_TRIMMER_CREATE_SUBCLIP, IDS_TRIMMER_TIP_SUBCLIP},
    {160, ID_TRIMMER_SELECT_PARENT_MEDIA, IDS_TRIMMER_TIP_PARENT},
};

constexpr int32_t kTrackAreaTopic = 9578;

// Control or command to topic; the rest are the Trimmer's own menu commands.
const tNKHELPID kHelpIds[] = {
    {ID_TRIMMER_COPY, 9561},           {ID_TRIMMER_INSERT_MARKER, 9562}, {ID_TRIMMER_INSERT_REGION, 9563},
    {33055, 9565},                     {33054, 9564},                    {ID_TRIMMER_SAVE_MARKERS, 38350},
    {ID_TRIMMER_OPEN_IN_AUDIO_EDITOR, 4350}, {TRIMMERID_HISTORY, 38400},
    {ID_TRIMMER_ADD_FROM_CURSOR, 38411}, {ID_TRIMMER_ADD_UP_TO_CURSOR, 38412},
    {ID_TRIMMER_HISTORY_SORT_DESCENDING, 9555}, {ID_TRIMMER_CREATE_SUBCLIP, 38414},
    {ID_TRIMMER_SELECT_PARENT_MEDIA, 38413}, {ID_TRIMMER_HISTORY_DELETE, 9556}, {32648, 9579},
    {ID_TRIMMER_HISTORY_CLEAR, 9557}, {33060, 9558}, {32468, 7405}, {32469, 7410}, {44530, 9559},
    {44531, 9560}, {32736, 9566}, {32737, 9567}, {32738, 9568}, {32739, 9569}, {32740, 9570},
    {32741, 9571}, {33061, 9575}, {33062, 9576}, {33063, 9577}, {0, 0},
};

// The view's callbacks get only the view, so this leads back to the record. It gives null for a
// foreign view and while the Trimmer is not open, which turns those callbacks into no-ops during
// setup and teardown.
tTRIMMER* OfView(tTRACKVIEW* view)
{
    tTRIMMER* t = Trimmer_Get();
    return t && &t->view == view ? t : nullptr;
}

// ---- The view's owner and transport callbacks ----

LRESULT OwnerCommand(tTRACKVIEW*, WPARAM wParam, LPARAM)
{
    const int id = LOWORD(wParam);
    // The Trimmer's own marker command is passed on as the general one, so both take the same path
    // in Trimmer_Command.
    if (id == ID_TRIMMER_INSERT_MARKER)
        return Trimmer_Command(ID_INSERT_MARKER, 0);
    return Trimmer_Command(id, HIWORD(wParam));
}

// Returns 1 for a message dealt with here and 0 for one left to the view.
LRESULT OwnerEdit(tTRACKVIEW* view, UINT msg, WPARAM wParam, LPARAM)
{
    tTRIMMER* t = OfView(view);
    if (!t)
        return 0;
    if (msg == WM_UNDO) {
        // Undo and redo belong to the frame, so the request is sent there; a nonzero wParam means
        // redo. It counts as handled even without a frame window.
        if (HWND frame = WindowHook_FrameWindow())
            SendMessageW(frame, WM_COMMAND, wParam ? ID_EDIT_REDO : ID_EDIT_UNDO, 0);
        return 1;
    }
    if (msg == WM_COPY) {
        int64_t start = 0, length = 0;
        TrackView_GetSelectionRange(view, &start, &length);
        (void)Trimmer_CopyToClipboard(t, start, length);
        return 1;
    }
    if (msg == TVM_SELECTALL) {
        // The flag is turned round: wParam 0 passes true to Trimmer_SelectAll, anything else
        // false.
        Trimmer_SelectAll(t, wParam == 0);
        return 1;
    }
    return 0;
}

void OwnerCursorMoved(tTRACKVIEW* view, uint32_t)
{
    tTRIMMER* t = OfView(view);
    if (!t)
        return;
    TrackView_DrawTimeBoxes(view, nullptr);
    // While a preview plays, the picture is left to the playback and the cursor pushes no frame of
    // its own.
    if (!Transport_IsPreviewPlaying())
        Trimmer_PushPreviewFrame(t);
}

void TransportPlay(tTRACKVIEW* view, int startMode)
{
    if (tTRIMMER* t = OfView(view))
        Trimmer_Play(t, startMode);
}

int TransportStop(tTRACKVIEW* view, int keep)
{
    tTRIMMER* t = OfView(view);
    return t ? Trimmer_Stop(t, keep) : 0;
}

void TransportSeek(tTRACKVIEW* view, int64_t position)
{
    tTRIMMER* t = OfView(view);
    // A seek needs audio and a running preview that this view follows; in other cases the cursor
    // move alone is enough.
    if (!t || !t->media || !t->audioLength || !TrackView_IsFollowingPlayback(view) || !Transport_IsPreviewPlaying())
        return;
    int64_t start = 0, length = 0;
    TrackView_GetSelectionRange(view, &start, &length);
    // With a selection playback ends at its end, otherwise at the end of the audio stream.
    const int64_t end = length > 0 ? start + length : t->audioRefLength;
    int64_t at = position < 0 ? -1 : position;
    // A seek exactly to the end would leave nothing to play, so it is moved back, though not
    // before the start. An end of 100000000 gives 80000000; with a selection starting at 90000000
    // it gives 90000000.
    if (at == end)
        at = std::max(end - 20000000, start);
    (void)Transport_SeekPreviewAndVideo(at, end, view->loopStart, view->loopLength, (view->state & TVS_LOOP) ? 1 : 0);
}

// Gives 0 unless the view is following playback, so that the position of a preview run from
// elsewhere is not taken for this view's.
int64_t TransportPosition(tTRACKVIEW* view)
{
    return TrackView_IsFollowingPlayback(view) ? Transport_GetPreviewPos() : 0;
}

// F1 in the view: the track area has one topic, the other panes answer through their help slots.
LRESULT Trimmer_HelpHitTest(tTRACKVIEW* view, UINT, WPARAM, LPARAM lParam)
{
    POINT pt;
    tTVPANE* pane = TrackView_HelpPane(view, reinterpret_cast<const HELPINFO*>(lParam), &pt);
    if (!pane)
        return 0;
    if (pane == view->panes[TVP_TRACKAREA]) {
        const tNKHELPID area[] = {{1, kTrackAreaTopic}, {0, 0}};
        return NkHelp_ContextPopupHelp(nullptr, view->hwnd, 0, 1, area, 0);
    }
    return pane->handlers && pane->handlers->contextHelp ? pane->handlers->contextHelp(view, pane, pt.x, pt.y) : 0;
}

// Filled by position, like kTransport below: inserting or dropping a null moves the later
// callbacks into the wrong slots.
const tTVOWNERCALLBACKS kOwner = {
    Trimmer_HelpHitTest, OwnerCommand, nullptr, nullptr, OwnerEdit, nullptr, nullptr, nullptr, nullptr, nullptr,
    OwnerCursorMoved, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};
const tTVTRANSPORTCALLBACKS kTransport = {TransportPlay, TransportStop, TransportSeek, nullptr,
                                          nullptr,       nullptr,       TransportPosition, nullptr};

// Installed as the view's ownMarkersChanged, so that marker edits made in the view count as
// unsaved changes.
void MarkersChanged(tTRACKVIEW*)
{
    Trimmer_MarkMarkersChanged(true);
}

// ---- The window ----

bool CreateToolbar(tTRIMMER* t)
{
    // A toolbar left from an earlier call is destroyed first, which lets this run again without
    // leaving two.
    if (t->toolbar)
        DestroyWindow(t->toolbar);
    // Created with no size; Trimmer_Layout sizes it later from what the buttons turn out to need.
    t->toolbar = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr,
                                 WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_NORESIZE | CCS_NODIVIDER
                                     | CCS_NOPARENTALIGN,
                                 0, 0, 0, 0, t->hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(TRIMMERID_TOOLBAR)),
                                 GetModuleHandleW(nullptr), nullptr);
    if (!t->toolbar)
        return false;
    // The toolbar control has to know the size of TBBUTTON before any button is added.
    SendMessageW(t->toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(t->toolbar, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_MIXEDBUTTONS);
    const tCOMMANDICONS* icons = CommandIcons_ApplyToToolbar(t->toolbar);
    TBBUTTON b[std::size(kButtons)] = {};
    for (size_t i = 0; i < std::size(kButtons); ++i) {
        if (kButtons[i].image < 0) {
            b[i].fsStyle = BTNS_SEP;
            continue;
        }
        // A button without a picture in the icon set gets I_IMAGENONE, which keeps a wrong image
        // from being drawn.
        const bool picture = icons && icons->normal && CommandIcons_HasPicture(kButtons[i].image);
        b[i].iBitmap = picture ? kButtons[i].image : I_IMAGENONE;
        b[i].idCommand = kButtons[i].command;
        b[i].fsState = TBSTATE_ENABLED;
        b[i].fsStyle = BTNS_BUTTON | BTNS_AUTOSIZE;
        b[i].iString = -1;
    }
    SendMessageW(t->toolbar, TB_ADDBUTTONSW, std::size(kButtons), reinterpret_cast<LPARAM>(b));
    SendMessageW(t->toolbar, TB_AUTOSIZE, 0, 0);
    return true;
}

// Builds the child windows, then lays them out. The view record is passed as the creation
// parameter, which ties the window to t->view. Returning -1 from WM_CREATE makes Windows give up
// the window.
LRESULT OnCreate(tTRIMMER* t, HWND hwnd)
{
    t->hwnd = hwnd;
    TrimmerHistory_CreateBox(t, hwnd);
    if (!CreateToolbar(t))
        return -1;
    t->viewWindow = CreateWindowExW(0, L"Quorvane_TrackView", nullptr, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 10, 10,
                                    hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(TRIMMERID_VIEW)),
                                    GetModuleHandleW(nullptr), &t->view);
    if (!t->viewWindow)
        return -1;
    Trimmer_Layout(t);
    Trimmer_UpdateToolbar(t);
    Trimmer_UpdateTitle(t);
    return 0;
}

// Order matters here: playback ends first, then the entry and markers are saved while media and
// rows are still present, and only then does the null media release the rows and clear the marker
// lists.
void OnDestroy(tTRIMMER* t)
{
    if (!Transport_IsPreviewPlaying())
        VideoPreview_ReleaseMediaSources(0);
    (void)Transport_EndPreviewOf(&t->view);
    Trimmer_SaveCurrentEntry(t);
    Trimmer_SetMedia(t, nullptr, 0, 0, nullptr, 0);
    // The view window is missing from this loop because, as a child, it is destroyed along with
    // its parent.
    for (HWND* w : {&t->toolbar, &t->history})
        if (*w) {
            DestroyWindow(*w);
            *w = nullptr;
        }
}

// Toolbar buttons are not windows, so the control id would name only the bar. The mouse position
// is tested against the buttons to get the command; a separator or empty spot gives a negative
// index and so 0.
int HelpIdAt(tTRIMMER* t, const HELPINFO* info)
{
    if (t->toolbar && info->hItemHandle == t->toolbar) {
        POINT pt = info->MousePos;
        ScreenToClient(t->toolbar, &pt);
        const int index = static_cast<int>(SendMessageW(t->toolbar, TB_HITTEST, 0, reinterpret_cast<LPARAM>(&pt)));
        TBBUTTON b = {};
        if (index >= 0 && SendMessageW(t->toolbar, TB_GETBUTTON, index, reinterpret_cast<LPARAM>(&b)))
            return b.idCommand;
        return 0;
    }
    return info->iCtrlId;
}

LRESULT ClientProc(tDOCKITEM* item, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tTRIMMER* t = Trimmer_Of(item);
    if (!t)
        return DockClient_DefProc(item, msg, wParam, lParam);
    HWND hwnd = WindowHook_DockItemWindow(item);
    switch (msg) {
    case WM_CREATE:
        return OnCreate(t, hwnd);
    case WM_DESTROY:
        OnDestroy(t);
        return 0;
    case WM_SIZE:
        Trimmer_Layout(t);
        return 0;
    case WM_SETFOCUS:
        // The host has nothing to type into, so focus goes straight on to the timeline view, where
        // the keys are handled.
        if (t->viewWindow)
            SetFocus(t->viewWindow);
        return 0;
    case WM_ERASEBKGND: {
        RECT r;
        GetClipBox(reinterpret_cast<HDC>(wParam), &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, GetSysColorBrush(COLOR_3DFACE));
        return 1;
    }
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        if (hdr->code == TTN_GETDISPINFOW) {
            auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
            // For a toolbar tooltip idFrom is the button's command, which selects the text. The 80
            // is the capacity of szText.
            for (const tTOOLBUTTON& b : kButtons)
                if (b.command && static_cast<UINT_PTR>(b.command) == hdr->idFrom) {
                    WindowHook_LoadString(b.tip, info->szText, 80);
                    SetWindowPos(hdr->hwndFrom, HWND_TOP, 0, 0, 0, 0,
                                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
                    return 0;
                }
        }
        break;
    }
    case WM_HELP: {
        const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
        if (info && info->iContextType == HELPINFO_WINDOW) {
            NkHelp_ContextPopupHelp(nullptr, hwnd, 0, HelpIdAt(t, info), kHelpIds, 0);
            return TRUE;
        }
        break;
    }
    case TVM_SELECTALL:
        return OwnerEdit(&t->view, msg, wParam, 0);
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id == TRIMMERID_HISTORY && reinterpret_cast<HWND>(lParam) == t->history) {
            // Other notifications of the box, such as opening its list, end here and do not reach
            // Trimmer_Command.
            if (HIWORD(wParam) != CBN_SELCHANGE)
                return 0;
            const int chosen = static_cast<int>(SendMessageW(t->history, CB_GETCURSEL, 0, 0));
            // The entry being left is saved before SelectItem replaces its media. Picking the item
            // already shown, or leaving the empty item 0, needs no save.
            if (t->historyIndex > 0 && t->historyIndex != chosen)
                Trimmer_SaveCurrentEntry(t);
            TrimmerHistory_SelectItem(t, chosen);
            // Returns the focus from the box, so that keys typed next act on the timeline and not
            // on the list.
            if (t->viewWindow)
                SetFocus(t->viewWindow);
            return 0;
        }
        (void)Trimmer_Command(id, HIWORD(wParam));
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void Reparent(tDOCKITEM* item, HWND host)
{
    tTRIMMER* t = Trimmer_Of(item);
    if (!t)
        return;
    // Without a host only the back buffer is freed; the windows stay until a new host arrives.
    if (!host) {
        TrackView_FreeBackBuffer(&t->view);
        return;
    }
    if (t->hwnd == host)
        return;
    t->hwnd = host;
    // The tooltip is made anew only if the view really moved, since it was created for the former
    // parent.
    if (DockClient_MoveInto(host, &t->viewWindow, 1))
        TrackView_RecreateTooltip(&t->view);
    DockClient_MoveInto(host, &t->toolbar, 1);
    // The history box is created again in the new host, whereas the view and the toolbar are
    // moved.
    if (t->history)
        TrimmerHistory_CreateBox(t, host);
    // Comes last, because it measures the toolbar and the box in their new host.
    Trimmer_Layout(t);
}

void InitView(tTRIMMER* t)
{
    tTRACKVIEW* v = &t->view;
    TrackView_Init(v, &t->frameWindow);
    tTVPANE** p = v->panes;
    // The empty pane handlers here and on the vertical scroll bars leave those places without
    // content: the Trimmer has no track headers and no vertical scrolling.
    p[TVP_TRACKLIST]->handlers = &g_TrackViewEmptyPane;
    p[TVP_HSCROLL]->handlers = &g_TrackViewHScrollBar;
    p[TVP_HSCROLL]->flags = (p[TVP_HSCROLL]->flags & ~0x4u) | 0x3;
    p[TVP_VSCROLL]->handlers = &g_TrackViewEmptyPane;
    p[TVP_VSCROLL]->flags |= 0x40;
    p[TVP_BUSVSCROLL]->handlers = &g_TrackViewEmptyPane;
    p[TVP_MARKERBAR]->handlers = &g_MarkerBarPane;
    p[TVP_MARKERBAR]->flags |= 0x50;
    p[TVP_RULER]->handlers = &g_TimeRulerPane;
    p[TVP_RULER]->flags |= 0x10000000;
    p[TVP_TIMEBOXES]->handlers = &g_TrimmerTimeBoxPane;
    p[TVP_TIMEBOXES]->flags |= 8;
    // The transport strip beside the time boxes: the Trimmer's own button set.
    TimeBox_SetButtonLayout(v, kTransportStripSet);
    p[TVP_TRACKAREA]->handlers = &g_TrimmerTrackArea;
    // The same handlers serve as the pane's own and as its normal tool, and the tool index is set
    // to match.
    p[TVP_TRACKAREA]->tools[TVT_NORMAL] = &g_TrimmerTrackArea;
    p[TVP_TRACKAREA]->toolIndex = TVT_NORMAL;
    p[TVP_TRACKAREA]->flags |= 0x10000000;
    p[TVP_SPARE5]->flags |= 0x10000000;
    if (g_Prefs.smoothScrollTrimmer)
        v->state |= TVS_SMOOTHFOLLOW;
    v->ownerCallbacks = &kOwner;
    v->transport = &kTransport;
    v->rightMargin = 24;
    // The current project's lock guards the rows' edits; its tracks and markers are not shown.
    v->project = g_CurrentProject;
    // The view shares these lists by pointer, so changes made by Trimmer_SetMedia show without
    // copying. The lists must outlive the panes; Free tears the panes down first for that reason.
    v->ownTracks = t->rowList;
    v->ownMarkers = t->markers;
    v->ownRegions = t->regions;
    v->ownMarkersChanged = MarkersChanged;
    TrackView_SetGridSpacing(v, g_Prefs.gridSpacing);
    // -1 means no stream. As audioStream also starts at -1, the first media with index 0 differs
    // from it and leads to a rebuild.
    t->streamIndex[0] = t->streamIndex[1] = -1;
    t->selectMode = TRIMSEL_NONE;
    t->audioStream = -1;
}

// Frees a record New made, whether or not an item took it.
void Free(void* record)
{
    auto* t = static_cast<tTRIMMER*>(record);
    if (!t)
        return;
    // The panes go while the lists they draw from still exist; the lists are destroyed at the end.
    TrackView_TeardownPanes(&t->view);
    TrackView_FreeBackBuffer(&t->view);
    TimeBox_SetButtonLayout(&t->view, 0);
    OpenList_Destroy(t->dragList);
    t->dragList = nullptr;
    t->view.ghostRects = nullptr;
    // From here the Trimmer is closed to whoever asks.
    t->item = nullptr;
    MarkerList_Clear(t->markers);
    MarkerList_Clear(t->regions);
    NkList_Destroy(t->markers);
    NkList_Destroy(t->regions);
    NkList_Destroy(t->rowList);
    delete t;
}

// The record of a new Trimmer with its lists and view; null when memory runs out.
tTRIMMER* New()
{
    // The parentheses zero the record's plain members, so the pointers start out null and a partly
    // built record can be told from a full one.
    auto* t = new (std::nothrow) tTRIMMER();
    if (!t)
        return nullptr;
    if (NkList_CreateExZ(&t->rowList, sizeof(tTRACK*), 2, 2, 0, 0, nullptr, nullptr) < 0
        || NkList_CreateExZ(&t->markers, 4, 16, 16, NKLIST_NOSHRINK | NKLIST_HEAP, 0, nullptr, nullptr) < 0
        || NkList_CreateExZ(&t->regions, 4, 16, 16, NKLIST_NOSHRINK | NKLIST_HEAP, 0, nullptr, nullptr) < 0) {
        // The region list is not mentioned because it is created last: if any of the three failed,
        // it does not exist.
        NkList_Destroy(t->rowList);
        NkList_Destroy(t->markers);
        delete t;
        return nullptr;
    }
    t->frameWindow = WindowHook_FrameWindow();
    InitView(t);
    return t;
}

NKRESULT Create(tDOCKITEM* item, WINDOWPLACEMENT*, void*)
{
    tTRIMMER* t = Trimmer_Of(item);
    // Checked here rather than in New, because only now is there an item to ask about the slot.
    if (!t || !DockClient_SlotFree(item, kSlot))
        return NK_E_FAIL;   // one Trimmer
    // Setting the item is what opens the Trimmer to Trimmer_Get; before this the record exists but
    // is not found.
    t->item = item;
    WindowHook_DockItemAddState(item, DOCKITEM_OWNKEYS);
    return NK_S_OK;
}

void Destroy(tDOCKITEM* item)
{
    Free(Trimmer_Of(item));
}

void KeyCommand(tDOCKITEM* item, int command, uint32_t argument, LPARAM extra)
{
    if (tTRIMMER* t = Trimmer_Of(item))
        TrackView_KeyDispatchCommand(&t->view, command, static_cast<int>(argument), extra);
}

LRESULT Drop(tDOCKITEM* item, void* list, int x, int y, int phase)
{
    tTRIMMER* t = Trimmer_Of(item);
    if (!t)
        return phase == 0 ? 32648 : 0;
    return Trimmer_OnDrop(t, static_cast<tNKLIST*>(list), x, y, phase);
}

// Filled by position; a null marks an operation the Trimmer does not supply.
const tDOCKITEMOPS kOps = {ClientProc, Reparent, Create, Destroy, nullptr, Drop, nullptr, KeyCommand};

} // namespace

// Finds the record by slot and also asks for its item. This gives null before Create has run and
// again once Free has begun, even if the slot still holds the record.
tTRIMMER* Trimmer_Get()
{
    tTRIMMER* t = DockClient_RecordOfSlot<tTRIMMER>(kSlot);
    return t && t->item ? t : nullptr;
}

void Trimmer_Layout(tTRIMMER* t)
{
    if (!t->hwnd)
        return;
    RECT client;
    GetClientRect(t->hwnd, &client);
    SIZE bar = {};
    if (t->toolbar)
        SendMessageW(t->toolbar, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&bar));
    RECT box = {};
    if (t->history)
        GetWindowRect(t->history, &box);
    const int boxHeight = box.bottom - box.top;
    // The header is as high as the taller control plus 2. For a client 400 wide, a bar of 200 by
    // 30 and a box 24 high, the header is 32, the box sits at y 4 with width 196, and the bar
    // starts at x 198.
    const int header = std::max<int>(bar.cy, boxHeight) + 2;
    // The box keeps at least 48 pixels, so in a narrow window the toolbar runs past the right edge
    // instead of squeezing the box to nothing.
    const int boxWidth = std::max<int>(client.right - bar.cx - 4, 6 * 8);
    // For a combo box the height given includes the dropped list, so 300 sizes the list and not
    // the closed box.
    if (t->history)
        SetWindowPos(t->history, nullptr, 0, (header - boxHeight) / 2, boxWidth, 300, SWP_NOZORDER | SWP_NOACTIVATE);
    if (t->toolbar)
        SetWindowPos(t->toolbar, nullptr, boxWidth + 2, 0, bar.cx, bar.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    if (t->viewWindow)
        SetWindowPos(t->viewWindow, nullptr, 0, header, client.right, std::max<int>(client.bottom - header, 0),
                     SWP_NOZORDER | SWP_NOACTIVATE);
}

void Trimmer_UpdateTitle(tTRIMMER* t)
{
    if (!t->hwnd)
        return;
    wchar_t title[64] = L"Trimmer";
    WindowHook_LoadString(IDS_TRIMMER_TITLE, title, 64);
    const bool docked = (GetWindowLongW(t->hwnd, GWL_STYLE) & WS_CHILD) != 0;
    std::wstring text = title;
    wchar_t name[260] = L"";
    // The media name appears only in a floating window's title. WS_CHILD tells that the window is
    // docked, and then the plain title stays.
    if (!docked && t->media && NK_SUCCEEDED(Media_GetName(t->media, name, 260, 3)) && name[0])
        text += std::wstring(L" - ") + name;
    SetWindowTextW(t->hwnd, text.c_str());
}

void Trimmer_UpdateToolbar(tTRIMMER* t)
{
    if (!t->toolbar)
        return;
    const bool online = t->media && !(t->media->dwFlags & MEDIAF_OFFLINE);
    // The sort and clear buttons depend on the project's history and not on the media, so they
    // work with an empty Trimmer.
    const tTRIMMERHISTORY* h = TrimmerHistory_Of(g_CurrentProject);
    const bool entries = h && !h->entries.empty();
    tMEDIASTREAM* video = t->media ? Media_FindStream(t->media, MEDIASTREAM_VIDEO) : nullptr;
    // Media without video can always give a subclip as long as it is online; media with video also
    // needs a positive frame rate and must not be a still.
    const bool subclip = online && (!video || (video->video.desc.dFrameRate > 0 && !Media_IsStillImage(t->media)));
    const struct {
        int id;
        bool on;
    } states[] = {
        {ID_TRIMMER_SAVE_MARKERS, online},
        {ID_TRIMMER_OPEN_IN_AUDIO_EDITOR, online},
        {ID_TRIMMER_HISTORY_DELETE, online},
        {ID_TRIMMER_CREATE_SUBCLIP, subclip},
        {ID_TRIMMER_SELECT_PARENT_MEDIA, online && (t->media->dwFlags & MEDIAF_SUBCLIP)},
        {ID_TRIMMER_HISTORY_CLEAR, entries},
        {ID_TRIMMER_HISTORY_SORT_DESCENDING, entries},
    };
    for (const auto& s : states)
        SendMessageW(t->toolbar, TB_ENABLEBUTTON, static_cast<WPARAM>(s.id), MAKELPARAM(s.on ? TRUE : FALSE, 0));
}

// Works as a toggle for a floating window: a call while it is in the foreground closes it, a call
// while it lies behind activates it. A docked Trimmer is closed only on request. When none is
// open, a new one is made.
NKRESULT Trimmer_Show(HWND, int close)
{
    if (tTRIMMER* open = Trimmer_Get()) {
        HWND h = WindowHook_DockItemWindow(open->item);
        const bool docked = h && (GetWindowLongW(h, GWL_STYLE) & WS_CHILD);
        if (close || (!docked && h && GetForegroundWindow() == h)) {
            if (h)
                DestroyWindow(h);
        } else if (h) {
            WindowHook_DockItemActivate(open->item);
            if (open->viewWindow)
                SetFocus(open->viewWindow);
        }
        return NK_S_OK;
    }
    wchar_t title[64] = L"Trimmer";
    WindowHook_LoadString(IDS_TRIMMER_TITLE, title, 64);
    WINDOWPLACEMENT wp = {sizeof(wp)};
    wp.showCmd = SW_SHOWNORMAL;
    wp.rcNormalPosition = {40, 20, 440, 320};
    tTRIMMER* t = New();
    if (!t)
        return NK_E_OUTOFMEMORY;
    // Free goes along with the record, so the cleanup lies with the dock item and this function
    // does not delete the record itself when creation fails.
    tDOCKITEM* item = DockClient_Create(kDockFlags, t, Free, &kOps, title, &wp, kSlot);
    if (!item)
        return NK_E_FAIL;
    // A null view window shows that OnCreate stopped early, so the host is taken down again if it
    // still exists.
    if (!t->viewWindow) {
        if (t->hwnd && IsWindow(t->hwnd))
            DestroyWindow(t->hwnd);
        return NK_E_FAIL;
    }
    // Shows the window without activating it, so a caller keeps the focus until it moves it on
    // purpose.
    ShowWindow(t->hwnd, SW_SHOWNA);
    return NK_S_OK;
}

void Trimmer_OnChange(tDOCKITEM* item, uint32_t changes, uint32_t projectChanges)
{
    tTRIMMER* t = Trimmer_Of(item);
    if (!t)
        return;
    if ((projectChanges & 0x200) && t->view.project != g_CurrentProject) {
        // Another project became current: its own history, the rows rebuilt in it.
        tMEDIA* media = t->media;
        tMEDIAPOOL* app = MediaPool_GetAppPool();
        // Releasing the rows gives up their use of the media, so an extra reference holds it until
        // the rows exist in the new project. The release at the end of this block balances it.
        if (media && app)
            MediaPool_AddRef(app, media, 0);
        Trimmer_SaveCurrentEntry(t);
        // The rows belong to the former project and have to go before the view switches. Markers
        // are kept in both calls, so edits to them survive the change.
        Trimmer_SetMedia(t, nullptr, 0, 0, nullptr, 1);
        t->view.project = g_CurrentProject;
        if (g_CurrentProject && !TrimmerHistory_Of(g_CurrentProject))
            (void)Trimmer_ResetHistory(g_CurrentProject);
        // The box is refilled before the media is set again, because Trimmer_SetMedia selects the
        // item of the new history.
        TrimmerHistory_FillBox(t, 0);
        if (media && g_CurrentProject)
            Trimmer_SetMedia(t, media, 0, 0, nullptr, 1);
        if (media && app)
            (void)MediaPool_Release(app, media, 0, nullptr, 0);
    }
    if ((changes & 0x40) && t->audioLength)
        TrackView_InvalidateParts(&t->view, TVPART_MARKERBARS);
    if (changes & 0x20) {
        Trimmer_UpdateToolbar(t);
        TrackView_InvalidateParts(&t->view, TVPART_ALL);
    }
    if (changes & 0x4000)
        Trimmer_PushPreviewFrame(t);
    if (changes & 0x2000) {
        if (!Transport_IsPreviewPlaying())
            VideoPreview_ReleaseMediaSources(0);
        // Markers are written here only if the preference allows it.
        if (g_Prefs.saveTrimmerMarkers)
            (void)Trimmer_SaveMarkers(t, false, TrimmerHistory_Current(t));
    }
}

// Drops cached pictures and waveform data of rows whose media is flagged as changed in content.
// The flag is only read, not cleared, here.
void Trimmer_InvalidateCaches()
{
    tTRIMMER* t = Trimmer_Get();
    if (!t)
        return;
    bool changed = false;
    for (int i = 0; i < t->rowCount; ++i) {
        tTRACK* row = t->rows[i];
        for (int k = 0; row && row->pEvents && k < row->pEvents->nCount; ++k) {
            tEVENT* e = static_cast<tEVENT**>(row->pEvents->pItems)[k];
            tMEDIA* media = e->pActiveTake ? e->pActiveTake->pMedia : nullptr;
            if (!media || !(media->dwFlags & MEDIAF_CONTENTCHANGED))
                continue;
            changed = true;
            if (row->nType == TRACKTYPE_VIDEO) {
                // An event without a thumbnail client has nothing cached, so there is nothing to
                // flush.
                if (tVIDEOCACHECLIENT* client = ThumbCache_GetClient(e))
                    VideoCache_FlushClient(client);
            } else {
                EventDisplay_ResetEdges(&t->view, e);
            }
        }
    }
    if (changed) {
        // The back buffer still holds the old drawing; marking it invalid forces the rows to be
        // drawn afresh and not copied from it.
        t->view.backBufferValid = 0;
        TrackView_InvalidateParts(&t->view, TVPART_MARKERBARS);
    }
}

// Applies the icons again and discards the back buffer, since both carry the old colors;
// invalidating the windows alone would bring the old drawing back.
void Trimmer_ApplyUiColors()
{
    tTRIMMER* t = Trimmer_Get();
    if (!t)
        return;
    if (t->toolbar) {
        (void)CommandIcons_ApplyToToolbar(t->toolbar);
        InvalidateRect(t->toolbar, nullptr, TRUE);
    }
    t->view.backBufferValid = 0;
    TrackView_InvalidateParts(&t->view, TVPART_ALL);
    if (t->hwnd)
        InvalidateRect(t->hwnd, nullptr, TRUE);
}

// Fills in a snapshot for the caller. The windows, media and rows are borrowed, so they hold only
// until the next change of media or the closing of the Trimmer. On false the structure is left
// untouched.
bool Trimmer_GetState(tTRIMMERSTATE* s)
{
    tTRIMMER* t = Trimmer_Get();
    if (!t || !s)
        return false;
    s->window = t->hwnd;
    s->view = t->viewWindow;
    s->history = t->history;
    s->toolbar = t->toolbar;
    s->media = t->media;
    s->rowCount = t->rowCount;
    s->selectMode = t->selectMode;
    s->rows[0] = t->rows[0];
    s->rows[1] = t->rows[1];
    s->historyIndex = t->historyIndex;
    const tTRIMMERHISTORY* h = TrimmerHistory_Of(g_CurrentProject);
    // Counted from the current project's history, so it can be above 0 while no media is shown.
    s->historyCount = h ? static_cast<int>(h->entries.size()) : 0;
    return true;
}
