// The Event Pan/Crop window: the dock item in frame slot 22, its main window with the event's name
// and the property list, and the workspace where the position key at the record's cursor is
// dragged over the source frame. This source holds the main window, the dock item and the public
// operations; the other concerns are the pancrop_wnd_*.cpp sources around pancrop_wnd_internal.h.
#include "motion/pancrop_wnd_internal.h"

#include <algorithm>

#include "motion/motion_keys.h"
#include "model/app_state.h"
#include "timeline/timeline.h"
#include "timeline/dock_client.h"

namespace {

// Each new record gets this number as its fitStamp in New, and OnDestroy raises it when the open
// window goes. The first window carries 1, and the one opened after it is closed carries 2.
int64_t s_Generation = 1;
} // namespace

// The expanded property groups outlive the window.
uint32_t g_PanCropGroupState = PCPROP_GROUPSTATE_DEFAULT;

namespace {

// ---- the main window ----

void Layout(tPANCROPWND* w)
{
    // Reached by WM_SIZE and by PanCropWnd_Show. Each child is tested before it is moved, so a
    // window with some of them not there can still be laid out.
    RECT c;
    GetClientRect(w->main, &c);
    const int row = kHeaderHeight + 2;
    if (w->presets)
        MoveWindow(w->presets, 6, row, 150, 200, TRUE);
    if (w->presetSave)
        MoveWindow(w->presetSave, 160, row, 44, kToolRowHeight - 6, TRUE);
    if (w->presetDelete)
        MoveWindow(w->presetDelete, 206, row, 48, kToolRowHeight - 6, TRUE);
    // The width is held at 0 or more: with a client 200 wide, 200 - 260 would be negative, and the
    // toolbar gets 0.
    if (w->toolbar)
        MoveWindow(w->toolbar, 260, kHeaderHeight, std::max<LONG>(0, c.right - 260), kToolRowHeight, TRUE);
    // Zero without a strip window, so the workspace and the property list then reach down to the
    // client's bottom edge.
    const LONG strip = w->strip && w->strip->view.hwnd ? kStripHeight : 0;
    if (w->workspace)
        MoveWindow(w->workspace, kPaneWidth, kTopHeight, std::max<LONG>(0, c.right - kPaneWidth),
                   std::max<LONG>(0, c.bottom - kTopHeight - strip), TRUE);
    // In a very low window the strip stays below kTopHeight and runs out of the client area
    // instead of covering the tool row.
    if (strip)
        MoveWindow(w->strip->view.hwnd, 0, std::max<LONG>(kTopHeight, c.bottom - strip), c.right, strip, TRUE);
    if (w->props && w->props->m_hWnd)
        MoveWindow(w->props->m_hWnd, 3, kTopHeight, kPaneWidth - 6, std::max<LONG>(0, c.bottom - kTopHeight - strip),
                   TRUE);
}

// False makes WM_CREATE return -1, so the main window is not created. Each child is needed for
// that except the strip.
bool CreateChildren(tPANCROPWND* w, HWND main)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    // The children start with no size, as Layout places them later. For a child window the menu
    // argument carries the control id.
    w->workspace = CreateWindowExW(0, kWorkspaceClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0, main,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(kWorkspaceId)), instance, nullptr);
    if (!w->workspace)
        return false;
    w->toolbar = PanCropWnd_CreateToolbar(main, kToolbarId);
    w->presets = CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL,
                                 0, 0, 0, 0, main, reinterpret_cast<HMENU>(static_cast<INT_PTR>(PCID_PRESETS)), instance,
                                 nullptr);
    // The button ids are the command numbers themselves, so a click comes to MainProc as
    // WM_COMMAND with that number.
    w->presetSave = CreateWindowExW(0, L"BUTTON", L"Save", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 0, 0, main,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(PCCMD_PRESETSAVE)), instance, nullptr);
    w->presetDelete = CreateWindowExW(0, L"BUTTON", L"Delete", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 0, 0, main,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(PCCMD_PRESETDELETE)), instance, nullptr);
    if (!w->toolbar || !w->presets || !w->presetSave || !w->presetDelete)
        return false;
    for (HWND h : {w->presets, w->presetSave, w->presetDelete})
        SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    PanCropWnd_FillPresets(w);
    // The list starts with the position groups (mask false), expanded as the last window left them
    // in g_PanCropGroupState.
    w->props = PanCropProps_Create(main, kPropsId, false, g_PanCropGroupState);
    if (!w->props)
        return false;
    // Without a strip the window still edits the key at the cursor.
    if (NK_SUCCEEDED(KeyframeStrip_Create(&w->strip, main))) {
        // Only a placeholder size; Layout gives the strip its place.
        RECT r = {0, 0, 10, 10};
        // A strip that has no window is freed and set to null at once, so the later tests of
        // w->strip see it as absent.
        if (!KeyframeStrip_CreateWindow(w->strip, main, kStripId, &r)) {
            KeyframeStrip_Free(w->strip);
            w->strip = nullptr;
        }
    }
    return true;
}

LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The record is found through the frame slot, not through hwnd. PanCropWnd_Get wants w->item
    // set, so OnCreate must have set it before this window is created; otherwise WM_CREATE would
    // go to the default handler and no children would be made.
    tPANCROPWND* w = PanCropWnd_Get();
    if (!w)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_CREATE:
        w->main = hwnd;
        return CreateChildren(w, hwnd) ? 0 : -1;
    case WM_SIZE:
        Layout(w);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT c;
        GetClientRect(hwnd, &c);
        FillRect(dc, &c, GetSysColorBrush(COLOR_BTNFACE));
        tEVENT* e = PanCropWnd_Target(w);
        wchar_t title[300] = L"";
        if (e)
            swprintf(title, 300, L"Event: %ls", e->pszName && e->pszName[0] ? e->pszName : L"(Untitled)");
        SetBkMode(dc, TRANSPARENT);
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        RECT t = {8, 0, c.right, kHeaderHeight};
        DrawTextW(dc, title, -1, &t, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
        // The stock font must not stay selected when the device context is given back, so the old
        // one returns before EndPaint.
        SelectObject(dc, old);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_COMMAND:
        // The notification code is not looked at, so a button, a menu entry and a shortcut with
        // the same number all run the command. Both ends of the range belong to it.
        if (LOWORD(wParam) >= PCCMD_RESTORE && LOWORD(wParam) <= PCCMD_MATCHSOURCE) {
            PanCropWnd_Command(w, LOWORD(wParam));
            return 0;
        }
        // Here the upper end is excluded: PCCMD_MASK_LAST itself is not a mask command.
        if (LOWORD(wParam) >= PCCMD_MASK_RESET && LOWORD(wParam) < PCCMD_MASK_LAST) {
            PanCropWnd_MaskCommand(w, LOWORD(wParam));
            return 0;
        }
        if (PanCropWnd_ToolCommand(w, LOWORD(wParam)))
            return 0;
        // Other notifications of the box, such as those from typing a name into its edit field,
        // fall through to the default handler.
        if (LOWORD(wParam) == PCID_PRESETS && HIWORD(wParam) == CBN_SELCHANGE) {
            const LRESULT sel = SendMessageW(w->presets, CB_GETCURSEL, 0, 0);
            // No selection (CB_ERR) is passed over silently; the beep is for a preset that was
            // chosen but could not be applied.
            if (sel != CB_ERR && !PanCropWnd_ApplyPreset(w, static_cast<int32_t>(sel)))
                MessageBeep(MB_ICONEXCLAMATION);
            return 0;
        }
        if (LOWORD(wParam) == PCCMD_PRESETSAVE) {
            (void)PanCropWnd_SavePreset(w);
            return 0;
        }
        if (LOWORD(wParam) == PCCMD_PRESETDELETE) {
            (void)PanCropWnd_DeleteChosenPreset(w);
            return 0;
        }
        break;
    // Posted by PanCropWnd_ReleaseTarget and PanCropWnd_OnChange, so it runs from the message loop
    // after their caller has finished. The strip is bound again and the old working copy dropped
    // before anything is shown.
    case PCWM_REFRESH:
        PanCropWnd_BindStrip(w, false);
        PanCropWnd_DropWork(w);
        PanCropWnd_Refresh(w);
        return 0;
    case WM_KEYDOWN:
        if (PanCropWnd_OnKey(w, wParam))
            return 0;
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// ---- the dock item ----

tPANCROPWND* PanCropWnd_Of(const tDOCKITEM* item)
{
    return DockClient_Record<tPANCROPWND>(item);
}

// A drag or an edit still open when the item goes ends with it.
void Ended(tPANCROPWND* w)
{
    // The drag ends before the edit step is closed, the same order as in PanCropWnd_Show.
    PanCropWnd_EndDrag(w);
    PanCropWnd_CloseEditStep(w);
}

LRESULT ClientProc(tDOCKITEM* item, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return MotionDock_ClientProc(PanCropWnd_Of(item), item, msg, wParam, lParam, kMainClass, Ended, PanCropWnd_OnKey);
}

void OnReparent(tDOCKITEM* item, HWND host)
{
    MotionDock_OnReparent(PanCropWnd_Of(item), host);
}

// Frees a record New made, whether or not an item took it.
void Free(void* record)
{
    // Takes a void pointer because MotionDock_Create is handed this function to dispose of the
    // record; null is allowed.
    auto* w = static_cast<tPANCROPWND*>(record);
    if (!w)
        return;
    // Cleared first: PanCropWnd_Get refuses a record without an item, so a message sent while the
    // list and the strip are destroyed finds no window instead of a half-freed record.
    w->item = nullptr;
    PanCropProps_Destroy(w->props);
    w->props = nullptr;
    KeyframeStrip_Free(w->strip);
    w->strip = nullptr;
    MaskShape_Delete(w->work);
    w->work = nullptr;
    delete w;
}

// The record of a new window; null when memory runs out.
tPANCROPWND* New()
{
    auto* w = new (std::nothrow) tPANCROPWND();
    if (w)
        w->fitStamp = s_Generation;
    return w;
}

NKRESULT OnCreate(tDOCKITEM* item, WINDOWPLACEMENT*, void*)
{
    tPANCROPWND* w = PanCropWnd_Of(item);
    // A refused record keeps a null item, and that is how OnDestroy tells it from the open window.
    if (!w || !DockClient_SlotFree(item, kFrameSlot))
        return NK_E_FAIL;   // one Event Pan/Crop window
    if (!MotionDock_RegisterClasses(kMainClass, MainProc, kWorkspaceClass, PanCropWnd_WorkspaceProc))
        return NK_E_FAIL;
    // Set last, once the slot and the window classes are assured; from here on PanCropWnd_Get can
    // return this record.
    w->item = item;
    return NK_S_OK;
}

void OnDestroy(tDOCKITEM* item)
{
    tPANCROPWND* w = PanCropWnd_Of(item);
    if (!w)
        return;
    // A record refused in favour of the open window leaves that window's classes and options alone.
    const bool open = w->item == item;
    // Kept in a local because it is needed again after Free has deleted the record.
    if (open) {
        // Both calls need the record whole: the step is closed and the group bits are read from
        // the list before Free destroys it.
        PanCropWnd_CloseEditStep(w);
        g_PanCropGroupState = PanCropProps_GetGroupState(w->props, g_PanCropGroupState);
    }
    Free(w);
    if (!open)
        return;
    // The next window fits the view of every record again.
    if (++s_Generation < 1)
        s_Generation = 1;
    // Only the window that was open gets here, so a refused second one cannot take the classes
    // away from it.
    MotionDock_UnregisterClasses(kMainClass, kWorkspaceClass);
}

// The entries go by position and must follow the order of the members in tDOCKITEMOPS.
const tDOCKITEMOPS kOps = {ClientProc, OnReparent, OnCreate, OnDestroy, nullptr, nullptr, nullptr, nullptr};

tPANCROPWND* Create()
{
    tPANCROPWND* w = New();
    if (!w)
        return nullptr;
    tDOCKITEM* item = MotionDock_Create(&kOps, w, Free, L"Event Pan/Crop", kFrameSlot, 480, 420);
    // The record is read again from the item, since the one from New may already have been freed
    // if creation was refused.
    w = item ? PanCropWnd_Of(item) : nullptr;
    // The item exists but its main window does not: the item is told to close by a posted message,
    // and the caller gets null as for any other failure.
    if (w && !w->main) {
        PostMessageW(WindowHook_DockItemWindow(item), WM_CLOSE, 0, 0);
        return nullptr;
    }
    return w;
}

} // namespace

tPANCROPWND* PanCropWnd_Get()
{
    tPANCROPWND* w = DockClient_RecordOfSlot<tPANCROPWND>(kFrameSlot);
    // A record in the slot counts only while its item is set, which leaves out one not yet
    // accepted and one being freed.
    return w && w->item ? w : nullptr;
}

// ---- public operations ----

int PanCropWnd_Show(const tKEYFRAMESOURCE* source, const RECT*)
{
    tEVENT* e = source ? static_cast<tEVENT*>(source->owner) : nullptr;
    // Anything but a video event of an open project returns 0 before the window is touched, so a
    // window already open keeps its event.
    if (!e || e->nType != TRACKTYPE_VIDEO || !g_CurrentProject)
        return 0;
    tPANCROPWND* w = PanCropWnd_Get();
    if (!w)
        w = Create();
    if (!w)
        return 0;
    // Whatever is still open belongs to the event shown so far, so it must end before eventId
    // changes.
    PanCropWnd_EndDrag(w);
    PanCropWnd_CloseEditStep(w);
    w->project = g_CurrentProject;
    // The id is kept, not the pointer, so an event deleted later is simply not found instead of
    // leaving a stale address.
    w->eventId = e->nId;
    w->bound = true;
    // The frame time, the mask hit and the working copy all stem from the previous event and are
    // reset together.
    w->frameTime = -1;
    w->mhit = {};
    PanCropWnd_DropWork(w);
    // An owner already entered in the record is left as it is; only an empty one is filled in.
    if (tPANCROP* r = Event_GetPanCrop(e, 1)) {
        if (r->pOwner == nullptr)
            r->pOwner = e;
    }
    // The zeros are ignored because of the no-move and no-size flags: the host is shown and raised
    // without taking the activation.
    if (w->host)
        SetWindowPos(w->host, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
    PanCropWnd_FitView(w);
    PanCropWnd_BindStrip(w, true);
    if (w->main)
        Layout(w);
    PanCropWnd_Refresh(w);
    // The result tells whether the event can be found again by its id, not whether the window is
    // open.
    return PanCropWnd_Target(w) ? 1 : 0;
}

void PanCropWnd_Close()
{
    tPANCROPWND* w = PanCropWnd_Get();
    if (w && w->host)
        DestroyWindow(w->host);
}

HWND PanCropWnd_GetMain()
{
    tPANCROPWND* w = PanCropWnd_Get();
    return w ? w->main : nullptr;
}
HWND PanCropWnd_GetWorkspace()
{
    tPANCROPWND* w = PanCropWnd_Get();
    return w ? w->workspace : nullptr;
}
CNkItemList* PanCropWnd_GetProps()
{
    tPANCROPWND* w = PanCropWnd_Get();
    return w ? w->props : nullptr;
}
uint32_t PanCropWnd_GetGroupState()
{
    tPANCROPWND* w = PanCropWnd_Get();
    // The shown groups come from the live list, the others from the stored state, which is not
    // written here.
    return PanCropProps_GetGroupState(w ? w->props : nullptr, g_PanCropGroupState);
}
tEVENT* PanCropWnd_GetTarget()
{
    return PanCropWnd_Target(PanCropWnd_Get());
}
int32_t PanCropWnd_GetMoveConstraint()
{
    tPANCROPWND* w = PanCropWnd_Get();
    return w ? w->moveConstraint : PCMOVE_FREE;
}

int PanCropWs_GetView(tPANCROPVIEW* view)
{
    tPANCROPWND* w = PanCropWnd_Get();
    return w && view && PanCropWnd_ViewOf(w, view) ? 1 : 0;
}

int32_t PanCropWs_HitTest(int x, int y)
{
    tPANCROPWND* w = PanCropWnd_Get();
    return w ? PanCropWnd_HitTest(w, x, y) : PCHIT_NONE;
}

void PanCropWnd_ReleaseTarget(tDOCKITEM* item)
{
    // The event is found again by its id at every use: only a drag in progress has to end.
    if (tPANCROPWND* w = PanCropWnd_Of(item)) {
        // The item's own record is used, not the slot's. The drag has to end while the event can
        // still be reached.
        PanCropWnd_EndDrag(w);
        w->frameTime = -1;
        w->mhit = {};
        PanCropWnd_DropWork(w);
        // The event may be about to go: the strip holds no address of it until the refresh.
        if (w->strip && w->strip->source.owner) {
            // An empty source replaces the strip's one at once; waiting for the posted refresh
            // would leave the address in use until then.
            tKEYFRAMESOURCE none;
            PanCropKeys_InitSource(&none, nullptr);
            KeyframeStrip_SetSource(w->strip, &none);
        }
        if (w->main)
            PostMessageW(w->main, PCWM_REFRESH, 0, 0);
    }
}

void PanCropWnd_OnChange(uint32_t changes, uint32_t projectChanges)
{
    tPANCROPWND* w = PanCropWnd_Get();
    if (!w || !w->bound || !w->main)
        return;
    (void)changes;
    // One of these bits is enough; other project changes leave the window alone.
    if (projectChanges & (PRJCHG_EVENT | PRJCHG_EVENTLIST | PRJCHG_EVENTMOVED | PRJCHG_TRACKLIST | PRJCHG_TRACKCONTENT)) {
        w->frameTime = -1;
        // The strip is bound at once, while the rest waits for the posted refresh, which binds it
        // once more.
        PanCropWnd_BindStrip(w, false);
        PostMessageW(w->main, PCWM_REFRESH, 0, 0);
    }
}

void PanCropWnd_KeysChanged(tEVENT* event, int modeChanged)
{
    tPANCROPWND* w = PanCropWnd_Get();
    // Key changes of an event other than the bound one are ignored.
    if (!w || !event || PanCropWnd_Target(w) != event)
        return;
    w->frameTime = -1;
    w->mhit = {};
    // During a drag the working copy holds the shape being dragged, so dropping it here would lose
    // the movement so far.
    if (!w->dragging)
        PanCropWnd_DropWork(w);
    (void)modeChanged;
    PanCropWnd_Refresh(w);
}

int32_t PanCropWs_MaskHitTest(int x, int y)
{
    tPANCROPWND* w = PanCropWnd_Get();
    return w ? PanCropWnd_MaskHitTest(w, x, y).code : 0;
}

HWND PanCropWnd_GetPresetCombo()
{
    tPANCROPWND* w = PanCropWnd_Get();
    return w ? w->presets : nullptr;
}
HWND PanCropWnd_GetToolbar()
{
    tPANCROPWND* w = PanCropWnd_Get();
    return w ? w->toolbar : nullptr;
}

void PanCropWnd_SetMaskTool(int32_t tool)
{
    tPANCROPWND* w = PanCropWnd_Get();
    // A number outside the range is ignored and the current tool stays. The test relies on
    // PCMTOOL_NORMAL being the lowest tool and PCMTOOL_ZOOM the highest.
    if (w && tool >= PCMTOOL_NORMAL && tool <= PCMTOOL_ZOOM)
        w->maskTool = tool;
}

tKEYFRAMESTRIP* PanCropWnd_GetStrip()
{
    tPANCROPWND* w = PanCropWnd_Get();
    return w ? w->strip : nullptr;
}

// ---- what the property list asks of the window ----

tPANCROP* PanCropWnd_GetRecord(tEVENT** event)
{
    tPANCROPWND* w = PanCropWnd_Get();
    // Cleared before the window is looked for, so the caller has a defined value even when there
    // is none.
    if (event)
        *event = nullptr;
    return w ? PanCropWnd_Record(w, event) : nullptr;
}

int64_t PanCropWnd_GetCursorTime()
{
    tPANCROPWND* w = PanCropWnd_Get();
    tEVENT* e = nullptr;
    tPANCROP* r = w ? PanCropWnd_Record(w, &e) : nullptr;
    // A real cursor time is held within the event, so -1 stands apart as the answer without a
    // window or record.
    return r ? PanCropWnd_CursorOf(r, e) : -1;
}

bool PanCropWnd_GetPositionKeyAtCursor(tPANCROPKEY* key)
{
    tPANCROPWND* w = PanCropWnd_Get();
    return w && PanCropWnd_KeyAtCursor(w, key);
}

bool PanCropWnd_StorePositionKey(const tPANCROPKEY* key)
{
    tPANCROPWND* w = PanCropWnd_Get();
    return w && key && PanCropWnd_StoreKey(w, *key);
}

CMaskShape* PanCropWnd_GetMaskWork()
{
    tPANCROPWND* w = PanCropWnd_Get();
    return w ? PanCropWnd_Work(w) : nullptr;
}

bool PanCropWnd_StoreMaskWork()
{
    tPANCROPWND* w = PanCropWnd_Get();
    return w && PanCropWnd_StoreMask(w);
}

NKRESULT PanCropWnd_BeginEdit(int32_t item, int32_t kind)
{
    tPANCROPWND* w = PanCropWnd_Get();
    if (!w)
        return NK_E_UNEXPECTED;
    // A drag or another edit still open: the undo manager is busy with it.
    if (w->edit.open)
        return static_cast<NKRESULT>(0x8004E005);
    // The step takes the kind first and the item second, the reverse of this function. Both are
    // int32_t, so swapping them would compile unnoticed. A successful call is to be paired with
    // PanCropWnd_EndEdit.
    return PanCropWnd_OpenEditStep(w, kind, item);
}

void PanCropWnd_MarkChanged()
{
    tPANCROPWND* w = PanCropWnd_Get();
    tEVENT* e = nullptr;
    if (w && PanCropWnd_Record(w, &e))
        PanCropWnd_Touched(w, e);
}

void PanCropWnd_EndEdit()
{
    if (tPANCROPWND* w = PanCropWnd_Get())
        PanCropWnd_CloseEditStep(w);
}

bool PanCropWnd_EditRecordNames(int32_t item, int32_t kind)
{
    tPANCROPWND* w = PanCropWnd_Get();
    tEVENT* e = nullptr;
    tPANCROP* r = w ? PanCropWnd_Record(w, &e) : nullptr;
    if (!r)
        return false;
    const tPANCROPEDIT& d = w->edit;
    // After a closed change of row 5 at time 1000, another of the same kind and list at 1000
    // matches and can join that step; with the cursor at 2000 it does not. Item 0 never matches,
    // so mouse and menu edits are not joined this way.
    return !d.open && item != 0 && d.item == item && d.kind == kind && d.list == r->nCurrentList &&
           d.time == PanCropWnd_CursorOf(r, e);
}

void PanCropWnd_ClearEditRecord()
{
    tPANCROPWND* w = PanCropWnd_Get();
    // An open edit is left alone: wiping it would lose the open flag by which it is later closed.
    if (w && !w->edit.open)
        w->edit = {};
}

bool PanCropWnd_GetLockAspect()
{
    tPANCROPWND* w = PanCropWnd_Get();
    return w && w->lockAspect;
}

void PanCropWnd_SetGridOption(int32_t spacing)
{
    tPANCROPWND* w = PanCropWnd_Get();
    // Out-of-range spacings are pulled to the nearest end: 4 becomes 8 and 100 becomes 64.
    if (w)
        w->grid = std::clamp<int32_t>(spacing, 8, 64);
}

void PanCropWnd_ShowChange(bool workspaceOnly)
{
    tPANCROPWND* w = PanCropWnd_Get();
    if (!w)
        return;
    if (workspaceOnly) {
        if (w->workspace) {
            InvalidateRect(w->workspace, nullptr, FALSE);
            // Paints at once instead of when the message queue runs empty, so the workspace keeps
            // up with a value that is changing continuously.
            UpdateWindow(w->workspace);
        }
        return;
    }
    // The timeline is only marked for repainting and draws itself when its turn comes.
    if (g_MainTrackView && g_MainTrackView->hwnd)
        InvalidateRect(g_MainTrackView->hwnd, nullptr, FALSE);
    PanCropWnd_Refresh(w);
}
