// Edit Details: the project's markers, regions and command markers, and the timeline's selected
// events, as a grid of one row per object and one column per field. A cell is edited in place
// (double-click or F2, Enter keeps, Esc drops); a value out of range for its column is refused with
// a message and nothing changes; every accepted edit is one undo step.
#include "editing/edit_details.h"

#include <commctrl.h>
#include <windowsx.h>
#include <wchar.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editing/editing.h"
#include "editing/marker_bar.h"
#include "include/event.h"
#include "include/project.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/event.h"
#include "model/markers.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "nkerror.h"
#include "nklist.h"
#include "nktime.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "timeline/window_hooks.h"
#include "framework/mem.h"
#include "resources/editing_res.h"

namespace {

constexpr uint32_t kDockFlags = 0x10001;   // dockable; the window record goes with the window
constexpr uint32_t kSlot = 6;
constexpr int kGridId = 20;
constexpr int kShowId = 1210;

// The columns a view shows, by field.
enum tFIELD { F_NUMBER, F_POSITION, F_END, F_LENGTH, F_NAME, F_COMMAND, F_PARAMETER, F_TRACK };

struct tCOLUMN {
    tFIELD field;
    const wchar_t* title;
    int width;
};

const tCOLUMN kMarkerColumns[] = {{F_NUMBER, L"#", 40}, {F_POSITION, L"Position", 110}, {F_NAME, L"Name", 200}};
const tCOLUMN kRegionColumns[] = {{F_NUMBER, L"#", 40},   {F_POSITION, L"Position", 110}, {F_END, L"End", 110},
                                  {F_LENGTH, L"Length", 110}, {F_NAME, L"Name", 200}};
const tCOLUMN kCommandColumns[] = {{F_POSITION, L"Position", 110}, {F_COMMAND, L"Command", 120},
                                   {F_PARAMETER, L"Parameter", 200}, {F_NAME, L"Comment", 160}};
const tCOLUMN kEventColumns[] = {{F_TRACK, L"Track", 50},   {F_POSITION, L"Start", 110}, {F_END, L"End", 110},
                                 {F_LENGTH, L"Length", 110}, {F_NAME, L"Name", 200}};

struct tVIEWDEF {
    int view;
    const wchar_t* name;
    const tCOLUMN* columns;
    int count;
};
const tVIEWDEF kViews[] = {
    {EDVIEW_SELECTEDEVENTS, L"Selected Events", kEventColumns, 5},
    {EDVIEW_MARKERS, L"Markers", kMarkerColumns, 3},
    {EDVIEW_REGIONS, L"Regions", kRegionColumns, 5},
    {EDVIEW_COMMANDS, L"Commands", kCommandColumns, 4},
};

const tVIEWDEF* DefOf(int view)
{
    for (const tVIEWDEF& d : kViews)
        if (d.view == view)
            return &d;
    return &kViews[0];
}

struct tEDITDETAILS {
    tDOCKITEM* item = nullptr;
    HWND hwnd = nullptr, show = nullptr, grid = nullptr, edit = nullptr;
    int view = EDVIEW_SELECTEDEVENTS;
    std::vector<void*> rows;    // markers or events
    int editRow = -1, editColumn = -1;
    WNDPROC editProc = nullptr;
};

tEDITDETAILS* s_Window = nullptr;
tDOCKITEM* s_Item = nullptr;

tEDITDETAILS* Of(tDOCKITEM* item)
{
    return item && item == s_Item ? s_Window : nullptr;
}

tPROJECT* Project()
{
    return g_MainTrackView ? g_MainTrackView->project : nullptr;
}

const tTIMEFORMAT* Format()
{
    static tTIMEFORMAT none = {};
    return g_MainTrackView ? &g_MainTrackView->timeFormat : &none;
}

tNKLIST* ListOfView(int view)
{
    tPROJECT* p = Project();
    if (!p)
        return nullptr;
    return view == EDVIEW_MARKERS ? Project_GetMarkers(p) : view == EDVIEW_REGIONS ? Project_GetRegions(p)
                                   : view == EDVIEW_COMMANDS                          ? Project_GetCommandMarkers(p)
                                                                                      : nullptr;
}

void Rebuild(tEDITDETAILS* w)
{
    w->rows.clear();
    if (w->view == EDVIEW_SELECTEDEVENTS) {
        const tNKLIST* selected = g_MainTrackView ? g_MainTrackView->selectedEvents : nullptr;
        for (int i = 0; selected && i < selected->nCount; ++i)
            w->rows.push_back(static_cast<void**>(selected->pItems)[i]);
    } else if (tNKLIST* list = ListOfView(w->view)) {
        for (int i = 0; i < list->nCount; ++i)
            w->rows.push_back(static_cast<void**>(list->pItems)[i]);
    }
    if (w->grid) {
        SendMessageW(w->grid, LVM_SETITEMCOUNT, w->rows.size(), LVSICF_NOSCROLL);
        InvalidateRect(w->grid, nullptr, FALSE);
    }
}

void ApplyColumns(tEDITDETAILS* w)
{
    while (SendMessageW(w->grid, LVM_DELETECOLUMN, 0, 0))
        ;
    const tVIEWDEF* d = DefOf(w->view);
    for (int i = 0; i < d->count; ++i) {
        LVCOLUMNW c = {};
        c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        c.pszText = const_cast<wchar_t*>(d->columns[i].title);
        c.cx = d->columns[i].width;
        c.iSubItem = i;
        SendMessageW(w->grid, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&c));
    }
}

std::wstring TimeText(int64_t t)
{
    wchar_t text[128] = {};
    NkNanoTimeToTextN(text, 128, Format(), t, 0);
    return text;
}

bool StillThere(tEDITDETAILS* w, const void* object)
{
    const tNKLIST* list = w->view == EDVIEW_SELECTEDEVENTS ? (g_MainTrackView ? g_MainTrackView->selectedEvents : nullptr)
                                                           : ListOfView(w->view);
    for (int i = 0; list && i < list->nCount; ++i)
        if (static_cast<void* const*>(list->pItems)[i] == object)
            return true;
    return false;
}

std::wstring CellText(tEDITDETAILS* w, int row, int column)
{
    const tVIEWDEF* d = DefOf(w->view);
    if (row < 0 || row >= static_cast<int>(w->rows.size()) || column < 0 || column >= d->count)
        return L"";
    const tFIELD f = d->columns[column].field;
    // A row whose object went (an undo, another project) shows nothing until the rows are rebuilt.
    if (!StillThere(w, w->rows[static_cast<size_t>(row)]))
        return L"";
    if (w->view == EDVIEW_SELECTEDEVENTS) {
        const auto* e = static_cast<const tEVENT*>(w->rows[static_cast<size_t>(row)]);
        switch (f) {
        case F_TRACK: return e->pTrack ? std::to_wstring(e->pTrack->nListIndex + 1) : L"";
        case F_POSITION: return TimeText(e->nStart);
        case F_END: return TimeText(e->nStart + e->nLength);
        case F_LENGTH: return TimeText(e->nLength);
        case F_NAME: return e->pszName ? e->pszName : L"";
        default: return L"";
        }
    }
    const auto* m = static_cast<const _nkmarker*>(w->rows[static_cast<size_t>(row)]);
    wchar_t type[COMMANDMARKER_PART_MAX + 1] = {}, parameter[COMMANDMARKER_PART_MAX + 1] = {};
    if (f == F_COMMAND || f == F_PARAMETER)
        CommandMarker_SplitText(type, COMMANDMARKER_PART_MAX + 1, parameter, COMMANDMARKER_PART_MAX + 1, m->pszSecond);
    switch (f) {
    case F_NUMBER: return m->dwNumber ? std::to_wstring(m->dwNumber) : L"";
    case F_POSITION: return TimeText(m->nPosition);
    case F_END: return TimeText(m->nPosition + m->nLength);
    case F_LENGTH: return TimeText(m->nLength);
    case F_NAME: return m->szName;
    case F_COMMAND: return type;
    case F_PARAMETER: return parameter;
    default: return L"";
    }
}

void Refuse(tEDITDETAILS* w)
{
    wchar_t text[128] = L"The value is out of range for this column.";
    WindowHook_LoadString(IDS_ED_OUT_OF_RANGE, text, 128);
    WindowHook_MsgBox(w->hwnd, MB_OK | MB_ICONEXCLAMATION, text);
}

bool ParseTime(const std::wstring& text, int64_t reference, int64_t* t)
{
    const wchar_t* end = nullptr;
    if (NkTextToNanoTimeTokenEx(text.c_str(), Format(), reference, 0, t, &end) != 0)
        return false;
    while (end && *end == L' ')
        ++end;
    return end && *end == 0;
}

int32_t SaveKindOf(int view)
{
    return view == EDVIEW_MARKERS ? UNDOSAVE_MARKERS : view == EDVIEW_REGIONS ? UNDOSAVE_REGIONS
                                                                              : UNDOSAVE_COMMANDMARKERS;
}

// A marker cell's new value: checked, then one undo step on its list.
bool SetMarkerCell(tEDITDETAILS* w, _nkmarker* m, tFIELD f, const std::wstring& text)
{
    tPROJECT* project = Project();
    tNKLIST* list = ListOfView(w->view);
    const int index = MarkerList_IndexOf(list, m);
    if (!project || index < 0)
        return false;
    const bool region = w->view == EDVIEW_REGIONS;
    int64_t position = m->nPosition, length = m->nLength;
    uint32_t number = m->dwNumber;
    std::wstring name = m->szName, second = m->pszSecond ? m->pszSecond : L"";
    int32_t kind = 0;
    switch (f) {
    case F_NUMBER: {
        wchar_t* end = nullptr;
        const long n = text.empty() ? 0 : wcstol(text.c_str(), &end, 10);
        if ((!text.empty() && (!end || *end)) || n < 0 || n > 99)
            return false;
        number = static_cast<uint32_t>(n);
        kind = region ? EDITKIND_REGIONNAME : EDITKIND_MARKERNAME;
        break;
    }
    case F_POSITION:
    case F_END:
    case F_LENGTH: {
        int64_t t = 0;
        if (!ParseTime(text, f == F_LENGTH ? 0 : m->nPosition, &t) || t < 0)
            return false;
        if (f == F_POSITION)
            position = t;
        else if (f == F_LENGTH)
            length = t;
        else if (t < m->nPosition)
            return false;   // a region cannot end before it starts
        else
            length = t - m->nPosition;
        if (region && length <= 0)
            return false;
        kind = w->view == EDVIEW_COMMANDS ? EDITKIND_MOVECOMMAND : region ? EDITKIND_MOVEREGION : EDITKIND_MOVEMARKER;
        break;
    }
    case F_NAME:
        name = text;
        kind = w->view == EDVIEW_COMMANDS ? EDITKIND_COMMANDNAME : region ? EDITKIND_REGIONNAME : EDITKIND_MARKERNAME;
        break;
    case F_COMMAND:
    case F_PARAMETER: {
        wchar_t type[COMMANDMARKER_PART_MAX + 1] = {}, parameter[COMMANDMARKER_PART_MAX + 1] = {};
        CommandMarker_SplitText(type, COMMANDMARKER_PART_MAX + 1, parameter, COMMANDMARKER_PART_MAX + 1, m->pszSecond);
        const std::wstring t = f == F_COMMAND ? text : std::wstring(type);
        const std::wstring p = f == F_PARAMETER ? text : std::wstring(parameter);
        if (t.empty() || t.size() > COMMANDMARKER_PART_MAX || p.size() > COMMANDMARKER_PART_MAX)
            return false;
        std::vector<wchar_t> joined(COMMANDMARKER_TEXT_MAX);
        if (NK_FAILED(CommandMarker_JoinText(joined.data(), COMMANDMARKER_TEXT_MAX, t.c_str(), p.c_str())))
            return false;
        second = joined.data();
        kind = EDITKIND_COMMANDPROPS;
        break;
    }
    default:
        return false;
    }
    if (position == m->nPosition && length == m->nLength && number == m->dwNumber && name == m->szName
        && second == (m->pszSecond ? m->pszSecond : L""))
        return true;   // unchanged: no step
    EditTx_Begin(project, kind, nullptr);
    EditTx_SaveMarkers(project, -1, SaveKindOf(w->view));
    NKRESULT hr = NK_S_OK;
    {
        CProjectLock lock(project, 1);
        _nkmarker* item = m;
        if (name != m->szName)
            hr = MarkerList_SetName(list, index, name.c_str(), &item);
        if (NK_SUCCEEDED(hr) && item) {
            if (second != (item->pszSecond ? item->pszSecond : L"")) {
                auto* copy = static_cast<wchar_t*>(Mem_Alloc((second.size() + 1) * sizeof(wchar_t)));
                if (copy) {
                    wmemcpy(copy, second.c_str(), second.size() + 1);
                    Mem_Free(item->pszSecond);
                    item->pszSecond = copy;
                } else {
                    hr = NK_E_OUTOFMEMORY;
                }
            }
            item->nPosition = position;
            item->nLength = length;
            item->dwNumber = number;
            MarkerList_Sort(list);
        }
    }
    if (NK_SUCCEEDED(hr))
        EditTx_MarkDirty(project);
    EditTx_End(project, NK_SUCCEEDED(hr) ? 0 : 1);
    Project_OrChanges(project, PRJCHG_MARKERS);
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
    return NK_SUCCEEDED(hr);
}

// An event's name (renaming an event makes no undo step, as on the timeline).
bool SetEventCell(tEDITDETAILS*, tEVENT* e, tFIELD f, const std::wstring& text)
{
    tPROJECT* project = Project();
    if (!project || f != F_NAME || !e->pTrack)
        return false;
    if (NK_FAILED(Event_SetName(project, e->pTrack, e, text.c_str())))
        return false;
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
    return true;
}

bool CanEdit(tEDITDETAILS* w, int column)
{
    const tVIEWDEF* d = DefOf(w->view);
    if (column < 0 || column >= d->count)
        return false;
    const tFIELD f = d->columns[column].field;
    if (w->view == EDVIEW_SELECTEDEVENTS)
        return f == F_NAME;
    if (w->view == EDVIEW_MARKERS && (f == F_END || f == F_LENGTH))
        return false;
    return f != F_TRACK;
}

void EndEdit(tEDITDETAILS* w, bool keep)
{
    if (!w->edit)
        return;
    HWND edit = w->edit;
    w->edit = nullptr;
    const int row = w->editRow, column = w->editColumn;
    const int n = GetWindowTextLengthW(edit);
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    GetWindowTextW(edit, text.data(), n + 1);
    text.resize(static_cast<size_t>(n));
    DestroyWindow(edit);
    if (!keep || row < 0 || row >= static_cast<int>(w->rows.size()) || !StillThere(w, w->rows[static_cast<size_t>(row)]))
        return;
    const tFIELD f = DefOf(w->view)->columns[column].field;
    const bool ok = w->view == EDVIEW_SELECTEDEVENTS
                        ? SetEventCell(w, static_cast<tEVENT*>(w->rows[static_cast<size_t>(row)]), f, text)
                        : SetMarkerCell(w, static_cast<_nkmarker*>(w->rows[static_cast<size_t>(row)]), f, text);
    if (!ok)
        Refuse(w);
    Rebuild(w);
}

LRESULT CALLBACK EditProc(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tEDITDETAILS* w = s_Window;
    WNDPROC base = w ? w->editProc : DefWindowProcW;
    if (w && w->edit == edit) {
        if (msg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
            EndEdit(w, wParam == VK_RETURN);
            return 0;
        }
        if (msg == WM_GETDLGCODE)
            return DLGC_WANTALLKEYS;
        if (msg == WM_KILLFOCUS) {
            const LRESULT r = CallWindowProcW(base, edit, msg, wParam, lParam);
            EndEdit(w, true);
            return r;
        }
    }
    return CallWindowProcW(base, edit, msg, wParam, lParam);
}

void BeginEdit(tEDITDETAILS* w, int row, int column)
{
    EndEdit(w, true);
    if (row < 0 || row >= static_cast<int>(w->rows.size()) || !CanEdit(w, column))
        return;
    RECT r = {};
    r.top = column;
    r.left = LVIR_LABEL;
    if (!SendMessageW(w->grid, LVM_GETSUBITEMRECT, row, reinterpret_cast<LPARAM>(&r)))
        return;
    if (column == 0)
        r.right = r.left + static_cast<LONG>(SendMessageW(w->grid, LVM_GETCOLUMNWIDTH, 0, 0));
    w->editRow = row;
    w->editColumn = column;
    w->edit = CreateWindowExW(0, L"EDIT", CellText(w, row, column).c_str(),
                              WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, r.left, r.top, r.right - r.left,
                              r.bottom - r.top, w->grid, nullptr, nullptr, nullptr);
    if (!w->edit)
        return;
    SendMessageW(w->edit, WM_SETFONT, SendMessageW(w->grid, WM_GETFONT, 0, 0), 0);
    SendMessageW(w->edit, EM_LIMITTEXT, COMMANDMARKER_PART_MAX, 0);
    w->editProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(w->edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditProc)));
    SendMessageW(w->edit, EM_SETSEL, 0, -1);
    SetFocus(w->edit);
}

void Place(tEDITDETAILS* w)
{
    RECT r = {};
    GetClientRect(w->hwnd, &r);
    const int top = 28;
    if (w->show)
        MoveWindow(w->show, 4, 4, std::min<int>(200, r.right - 8), 200, TRUE);
    if (w->grid)
        MoveWindow(w->grid, 0, top, r.right, std::max<int>(0, r.bottom - top), TRUE);
}

void SetView(tEDITDETAILS* w, int view)
{
    EndEdit(w, false);
    w->view = view;
    ApplyColumns(w);
    Rebuild(w);
    for (int i = 0; i < static_cast<int>(SendMessageW(w->show, CB_GETCOUNT, 0, 0)); ++i)
        if (static_cast<int>(SendMessageW(w->show, CB_GETITEMDATA, i, 0)) == view)
            SendMessageW(w->show, CB_SETCURSEL, i, 0);
}

LRESULT OnCreate(tEDITDETAILS* w, HWND hwnd)
{
    w->hwnd = hwnd;
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    w->show = CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 0, 0, 10, 10,
                              hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kShowId)), nullptr, nullptr);
    for (const tVIEWDEF& d : kViews) {
        const LRESULT i = SendMessageW(w->show, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(d.name));
        SendMessageW(w->show, CB_SETITEMDATA, i, d.view);
    }
    w->grid = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS, 0,
                              0, 10, 10, hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kGridId)), nullptr, nullptr);
    if (!w->show || !w->grid)
        return -1;
    SendMessageW(w->grid, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    SendMessageW(w->show, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    SetView(w, w->view);
    Place(w);
    return 0;
}

// The row under a point of the grid from the rows' own rectangles (the list's hit test misses
// rows of a list that holds only a few).
int RowAt(tEDITDETAILS* w, POINT pt)
{
    const int first = static_cast<int>(SendMessageW(w->grid, LVM_GETTOPINDEX, 0, 0));
    const int page = static_cast<int>(SendMessageW(w->grid, LVM_GETCOUNTPERPAGE, 0, 0)) + 1;
    for (int row = std::max(0, first); row < static_cast<int>(w->rows.size()) && row < first + page; ++row) {
        RECT r = {};
        r.left = LVIR_BOUNDS;
        if (SendMessageW(w->grid, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r)) && pt.y >= r.top && pt.y < r.bottom)
            return row;
    }
    return -1;
}

LRESULT OnNotify(tEDITDETAILS* w, NMHDR* hdr)
{
    if (hdr->idFrom != kGridId)
        return 0;
    if (hdr->code == LVN_GETDISPINFOW) {
        auto* info = reinterpret_cast<NMLVDISPINFOW*>(hdr);
        if (info->item.mask & LVIF_TEXT) {
            const std::wstring text = CellText(w, info->item.iItem, info->item.iSubItem);
            wcsncpy(info->item.pszText, text.c_str(), static_cast<size_t>(std::max(0, info->item.cchTextMax - 1)));
            if (info->item.cchTextMax > 0)
                info->item.pszText[std::min<int>(static_cast<int>(text.size()), info->item.cchTextMax - 1)] = 0;
        }
        return 0;
    }
    if (hdr->code == NM_DBLCLK) {
        auto* act = reinterpret_cast<NMITEMACTIVATE*>(hdr);
        LVHITTESTINFO hit = {};
        hit.pt = act->ptAction;
        SendMessageW(w->grid, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
        BeginEdit(w, hit.iItem >= 0 ? hit.iItem : RowAt(w, act->ptAction), hit.iSubItem);
        return 0;
    }
    if (hdr->code == LVN_KEYDOWN && reinterpret_cast<NMLVKEYDOWN*>(hdr)->wVKey == VK_F2) {
        const int row = static_cast<int>(SendMessageW(w->grid, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
        const tVIEWDEF* d = DefOf(w->view);
        for (int c = 0; c < d->count; ++c)
            if (d->columns[c].field == F_NAME)
                BeginEdit(w, row, c);
        return 0;
    }
    return 0;
}

LRESULT ClientProc(tDOCKITEM* item, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tEDITDETAILS* w = Of(item);
    HWND hwnd = WindowHook_DockItemWindow(item);
    if (!w)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_CREATE:
        return OnCreate(w, hwnd);
    case WM_SIZE:
        Place(w);
        return 0;
    case WM_SETFOCUS:
        if (w->grid)
            SetFocus(w->grid);
        return 0;
    case WM_NOTIFY:
        return OnNotify(w, reinterpret_cast<NMHDR*>(lParam));
    case WM_COMMAND:
        if (LOWORD(wParam) == kShowId && HIWORD(wParam) == CBN_SELCHANGE) {
            const LRESULT i = SendMessageW(w->show, CB_GETCURSEL, 0, 0);
            if (i >= 0)
                SetView(w, static_cast<int>(SendMessageW(w->show, CB_GETITEMDATA, i, 0)));
            return 0;
        }
        break;
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void Reparent(tDOCKITEM* item, HWND host)
{
    tEDITDETAILS* w = Of(item);
    if (!w || !host || w->hwnd == host)
        return;
    EndEdit(w, false);
    w->hwnd = host;
    for (HWND c : {w->show, w->grid})
        if (c && GetParent(c) != host)
            SetParent(c, host);
    Place(w);
}

NKRESULT Create(tDOCKITEM* item, WINDOWPLACEMENT*, void*)
{
    if (s_Window)
        return NK_E_FAIL;
    auto* w = new (std::nothrow) tEDITDETAILS();
    if (!w)
        return NK_E_OUTOFMEMORY;
    w->item = item;
    s_Window = w;
    s_Item = item;
    return NK_S_OK;
}

void Destroy(tDOCKITEM* item)
{
    tEDITDETAILS* w = Of(item);
    if (!w)
        return;
    s_Window = nullptr;
    s_Item = nullptr;
    delete w;
}

void MouseOver(tDOCKITEM*, int, int) {}
LRESULT Drop(tDOCKITEM*, void*, int, int, int) { return 0; }

const tDOCKITEMOPS kOps = {ClientProc, Reparent, Create, Destroy, MouseOver, Drop, nullptr, nullptr};

} // namespace

int EditDetails_InitModule(HINSTANCE)
{
    return 1;
}

void EditDetails_Cleanup(HINSTANCE) {}

NKRESULT EditDetails_Show(HWND, int close)
{
    if (s_Item) {
        WindowHook_ToggleOpenDockItem(s_Item, close);
        return NK_S_OK;
    }
    WINDOWPLACEMENT wp = {sizeof(wp)};
    wp.showCmd = SW_SHOWNORMAL;
    wp.rcNormalPosition = {40, 20, 640, 320};
    wchar_t title[64] = L"Edit Details";
    WindowHook_LoadString(IDS_ED_TITLE, title, 64);
    tDOCKITEM* item = WindowHook_DockItemCreate(kDockFlags, nullptr, &kOps, title, &wp, kSlot, 0, 0, nullptr);
    if (!item || !s_Window || !s_Window->grid) {
        if (s_Window && s_Window->hwnd && IsWindow(s_Window->hwnd))
            DestroyWindow(s_Window->hwnd);
        return NK_E_FAIL;
    }
    ShowWindow(s_Window->hwnd, SW_SHOWNORMAL);
    return NK_S_OK;
}

void EditDetails_OnProjectChanged(tDOCKITEM* item, uint32_t, uint32_t)
{
    // The rows follow the lists and the selection; a cell being edited keeps its edit.
    if (tEDITDETAILS* w = Of(item))
        if (!w->edit)
            Rebuild(w);
}

bool EditDetails_GetState(tEDITDETAILSSTATE* state)
{
    tEDITDETAILS* w = s_Window;
    if (!w || !state)
        return false;
    state->window = w->hwnd;
    state->show = w->show;
    state->grid = w->grid;
    state->edit = w->edit;
    state->view = w->view;
    state->rows = static_cast<int>(w->rows.size());
    return true;
}

void EditDetails_SetView(int view)
{
    if (s_Window)
        SetView(s_Window, view);
}
