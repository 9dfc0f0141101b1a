// Edit Details' record and what its sources share: the columns, the templates, the rows, the cell
// edits and the clipboard.
#pragma once

#include "editing/edit_details.h"

#include <commctrl.h>
#include <windowsx.h>
#include <wchar.h>
#include <wctype.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editing/clip_stream.h"
#include "editing/clipboard.h"
#include "editing/track_commands.h"
#include "editing/editing.h"
#include "editing/marker_bar.h"
#include "editing/tools.h"
#include "include/event.h"
#include "include/media.h"
#include "include/prefs.h"
#include "include/project.h"
#include "include/take.h"
#include "include/track.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/event.h"
#include "model/markers.h"
#include "model/model_util.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/take.h"
#include "model/track.h"
#include "nkerror.h"
#include "nklist.h"
#include "nktime.h"
#include "persist/persist.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "mediapool/mediapool.h"
#include "preview/trimmer.h"
#include "render/cd.h"
#include "timeline/timeline.h"
#include "timeline/dock_client.h"
#include "timeline/trackview.h"
#include "timeline/window_hooks.h"
#include "transport/transport.h"
#include "media/open_list.h"
#include "framework/mem.h"
#include "resources/command_ids.h"
#include "resources/editing_res.h"

namespace editdetails {

constexpr uint32_t kEventBits = PRJCHG_EVENT | PRJCHG_EVENTMOVED | PRJCHG_EVENTSWITCHES | PRJCHG_EVENTLIST;

// The flags are bits that combine: column 75 carries COL_TEXT | COL_NOSORT, and a column with none
// of them holds 0. Sortable() reads only COL_NOSORT.
enum : uint32_t { COL_RO = 0x1, COL_CHECK = 0x2, COL_TEXT = 0x4, COL_NOSORT = 0x8 };

// The id identifies a column, not the header, because headers repeat: 4 and 57 both read "Start",
// one for events and one for markers.
struct tEDCOLUMN {
    int id;
    const wchar_t* header;
    uint32_t flags;
};

// A column's place in the layout vector is its position in the grid's header. IdAt() turns such a
// position into the id.
struct tLAYOUTCOL {
    int id;
    int width;
};

struct tBUILTIN {
    UINT nameId;
    std::vector<tLAYOUTCOL> columns;
    int sortColumn;
};

extern HNKMETRIC s_Store;

// The user templates' sub-store for one call.
class CTemplateStore {
public:
    // A null s_Store or a failed open both leave get() returning null, so test it before use.
    CTemplateStore()
    {
        if (s_Store && NkMetric_OpenSubKey(&m_store, s_Store, L"Edit Details") != 0)
            m_store = nullptr;
    }
    ~CTemplateStore()
    {
        if (m_store)
            NkMetric_Close(m_store);
    }
    // A copy would close the same handle a second time in its destructor.
    CTemplateStore(const CTemplateStore&) = delete;
    CTemplateStore& operator=(const CTemplateStore&) = delete;
    HNKMETRIC get() const { return m_store; }

private:
    HNKMETRIC m_store = nullptr;
};

// The record holds a view's choices together with the rows Rebuild() derives from them. After a
// change of view or sorting the rows are out of date until Rebuild() runs again.
struct tEDITDETAILS {
    tDOCKITEM* item = nullptr;
    HWND hwnd = nullptr, show = nullptr, templates = nullptr, save = nullptr, remove = nullptr, grid = nullptr,
         edit = nullptr;
    // Also decides what the pointers in rows are: tEVENT for the two event views, _nkmarker for
    // the others.
    int view = EDVIEW_SELECTEDEVENTS;
    int templateIndex = 0;
    std::vector<tLAYOUTCOL> layout;
    // A column id, not a layout position, so it survives columns being moved. 0 leaves the rows in
    // their list's order.
    int sortColumn = 0;
    bool ascending = true;
    // Borrowed pointers. The project can drop an object while its row is still here, so ask
    // StillThere() before dereferencing one.
    std::vector<void*> rows;    // events or markers
    int cellColumn = -1;        // layout position of the selected cells, -1 whole rows
    int editRow = -1, editColumn = -1;
    WNDPROC editProc = nullptr;
    bool rowDrag = false;       // selected rows dragged: the selection moves where they are let go
};

// While true, CCellEdit neither opens nor closes an undo step, so whoever sets it must hold a step
// open around the edits.
extern bool s_Batch;

// One undo step unless a paste holds one for many cells.
class CCellEdit {
public:
    // s_Batch must have the same value here and in the destructor, or Begin and End no longer pair
    // up.
    CCellEdit(tPROJECT* project, int32_t kind) : m_project(project)
    {
        if (!s_Batch)
            (void)EditTx_Begin(project, kind, nullptr);
    }
    // The step is marked dirty before it is ended, and the change bits are raised only after that.
    // Inside a batch the dirty mark is still set, so the surrounding step learns of the change
    // while its End is left to its owner. Without a call to Changed() the step ends with 1 and no
    // change bits are raised.
    ~CCellEdit()
    {
        if (m_changed)
            EditTx_MarkDirty(m_project);
        if (!s_Batch)
            (void)EditTx_End(m_project, m_changed ? 0 : 1);
        if (m_changed) {
            Project_OrChanges(m_project, m_projectBits);
            App_OrChanges(&g_PendingChanges, CHG_GENERAL);
        }
    }
    // May be called several times, as the bits add up. Calling it with 0 still counts as a change
    // and raises CHG_GENERAL at the end.
    void Changed(uint32_t bits = 0)
    {
        m_changed = true;
        m_projectBits |= bits;
    }
    bool changed() const { return m_changed; }

private:
    tPROJECT* m_project;
    bool m_changed = false;
    uint32_t m_projectBits = 0;
};

enum tEDITRESULT { ER_REFUSED, ER_SAME, ER_CHANGED };

// Columns, rows and sorting (edit_details_rows.cpp).
const tEDCOLUMN* ColumnOf(int id);
// The record of an item Edit Details made.
tEDITDETAILS* EditDetails_Of(const tDOCKITEM* item);
tPROJECT* Project();
bool EventView(int view);
bool Recording();
const tTIMEFORMAT* Format(int view);
tNKLIST* ListOfView(int view);
int32_t SaveKindOf(int view);
bool EventExists(const void* object);
bool StillThere(tEDITDETAILS* w, const void* object);
tMEDIA* MediaOf(const tEVENT* e);
bool IsIndexMark(const _nkmarker* m);
const tMARKERCDDATA* CdData(const _nkmarker* m);
void SplitCommand(const _nkmarker* m, std::wstring* type, std::wstring* parameter);
int IdAt(const tEDITDETAILS* w, int position);
// Row indexes w->rows and position indexes w->layout; neither is a column id. Out of range gives
// an empty string.
std::wstring CellText(tEDITDETAILS* w, int row, int position);
bool Sortable(int id);
void ShowSortArrow(tEDITDETAILS* w);
void Rebuild(tEDITDETAILS* w);

// Templates (edit_details_templates.cpp).
const std::vector<tBUILTIN>& BuiltinsOf(int view);
std::wstring LoadText(UINT id, const wchar_t* fallback);
void ApplyTemplate(tEDITDETAILS* w);
void Tell(tEDITDETAILS* w, UINT id, const wchar_t* fallback, const std::wstring& argument, UINT icon);
void SaveTemplate(tEDITDETAILS* w);
void DeleteTemplate(tEDITDETAILS* w);

// Cell edits (edit_details_cells.cpp).
void MarkersChanged();
bool CanEdit(tEDITDETAILS* w, int row, int position);
tEDITRESULT ApplyCell(tEDITDETAILS* w, int row, int position, const std::wstring& text);
bool ToggleCell(tEDITDETAILS* w, int row, int position);
void EndEdit(tEDITDETAILS* w, bool keep);
void BeginEdit(tEDITDETAILS* w, int row, int column);

// Clipboard (edit_details_clipboard.cpp).
std::vector<int> SelectedRows(tEDITDETAILS* w);
int FocusedRow(tEDITDETAILS* w);
void Copy(tEDITDETAILS* w);
int32_t RowKind(int view, int what);   // what: 0 delete, 1 cut, 2 paste
void DeleteRows(tEDITDETAILS* w, bool cut);
void Paste(tEDITDETAILS* w);

} // namespace editdetails
