// Edit Details: the project's events, the timeline's selected events, markers, regions, command
// markers and audio CD layout as a grid of one row per object and one column per field. Cells edit
// in place (double-click or F2, Enter keeps, Esc drops), check boxes toggle with a click or Space,
// a header click sorts, the columns come from named templates, and rows or cells cut, copy and
// paste through the clipboard. A value out of range for its column is refused with a message and
// nothing changes; every accepted edit is one undo step.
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
#include "timeline/trackview.h"
#include "timeline/window_hooks.h"
#include "transport/transport.h"
#include "media/open_list.h"
#include "framework/mem.h"
#include "resources/command_ids.h"
#include "resources/editing_res.h"

namespace {

constexpr uint32_t kDockFlags = 0x10001;   // dockable; the window record goes with the window
constexpr uint32_t kSlot = 6;
constexpr int kHeaderHeight = 28;
constexpr int kTemplateSlots = 14;
constexpr int kMaxPastedRows = 100000;
constexpr int kTextCap = 1000;
constexpr uint32_t kEventBits = PRJCHG_EVENT | PRJCHG_EVENTMOVED | PRJCHG_EVENTSWITCHES | PRJCHG_EVENTLIST;

// ---- Columns ----

enum : uint32_t { COL_RO = 0x1, COL_CHECK = 0x2, COL_TEXT = 0x4, COL_NOSORT = 0x8 };

struct tEDCOLUMN {
    int id;
    const wchar_t* header;
    uint32_t flags;
};

const tEDCOLUMN kColumns[] = {
    {1, L"Track", 0},           {4, L"Start", 0},          {5, L"End", 0},
    {6, L"Length", 0},          {7, L"Timecode In", COL_RO}, {8, L"Timecode Out", COL_RO},
    {10, L"Mute", COL_CHECK},   {12, L"Lock", COL_CHECK},  {13, L"Select", COL_CHECK},
    {16, L"Loop", COL_CHECK},   {17, L"Normalize", COL_CHECK}, {18, L"Snap Offset", 0},
    {26, L"Number of Takes", COL_RO}, {28, L"File Path", COL_TEXT},
    {29, L"Active Take Name", COL_TEXT}, {30, L"Take Start", 0}, {33, L"Tape Name", COL_TEXT},
    {56, L"Position", 0},       {57, L"Start", 0},         {58, L"End", 0},
    {59, L"Length", 0},         {61, L"Name", COL_TEXT},   {62, L"Command", COL_TEXT},
    {63, L"Parameters", COL_TEXT}, {64, L"Comment", COL_TEXT}, {73, L"Track", COL_RO},
    {74, L"Index", COL_RO},     {75, L"Name", COL_TEXT | COL_NOSORT}, {76, L"Prot", COL_CHECK},
    {77, L"Emph", COL_CHECK},   {78, L"ISRC", COL_TEXT},
};

const tEDCOLUMN* ColumnOf(int id)
{
    for (const tEDCOLUMN& c : kColumns)
        if (c.id == id)
            return &c;
    return nullptr;
}

// ---- Templates ----

struct tLAYOUTCOL {
    int id;
    int width;
};

struct tBUILTIN {
    UINT nameId;
    std::vector<tLAYOUTCOL> columns;
    int sortColumn;
};

const std::vector<tLAYOUTCOL> kEventFields = {{1, 64},   {4, 96},   {5, 96},   {6, 96},  {26, 144}, {29, 192},
                                              {30, 96},  {7, 112},  {8, 112},  {28, 192}, {33, 96},  {13, 64},
                                              {10, 40},  {16, 40},  {12, 56},  {17, 80}, {18, 96}};

const std::vector<tBUILTIN>& BuiltinsOf(int view)
{
    static const std::vector<tBUILTIN> none = {};
    static const std::vector<tBUILTIN> events = {
        {IDS_ED_ALL_FIELDS, kEventFields, 1},
        {IDS_ED_ACTIVE_TAKES, {{1, 56}, {4, 96}, {5, 96}, {6, 96}, {29, 192}, {30, 96}, {7, 112}, {8, 112}, {28, 192}}, 1}};
    static const std::vector<tBUILTIN> selected = {{IDS_ED_ALL_FIELDS, kEventFields, 0}};
    static const std::vector<tBUILTIN> markers = {{IDS_ED_ALL_FIELDS, {{56, 96}, {61, 192}}, 56}};
    static const std::vector<tBUILTIN> regions = {{IDS_ED_ALL_FIELDS, {{57, 96}, {58, 96}, {59, 96}, {61, 192}}, 57}};
    static const std::vector<tBUILTIN> commands = {
        {IDS_ED_ALL_FIELDS, {{56, 96}, {62, 192}, {63, 192}, {64, 192}}, 56}};
    static const std::vector<tBUILTIN> keyframes = {{IDS_ED_ALL_FIELDS, {{56, 96}, {61, 192}}, 56}};
    static const std::vector<tBUILTIN> cd = {
        {IDS_ED_ALL_FIELDS, {{73, 64}, {74, 64}, {56, 96}, {58, 96}, {59, 96}, {75, 192}, {76, 40}, {77, 40}, {78, 192}}, 56}};
    switch (view) {
    case EDVIEW_EVENTS: return events;
    case EDVIEW_SELECTEDEVENTS: return selected;
    case EDVIEW_MARKERS: return markers;
    case EDVIEW_REGIONS: return regions;
    case EDVIEW_COMMANDS: return commands;
    case EDVIEW_KEYFRAMES: return keyframes;
    case EDVIEW_CDTRACKS: return cd;
    default: return none;
    }
}

std::wstring LoadText(UINT id, const wchar_t* fallback)
{
    wchar_t text[300] = {};
    if (WindowHook_LoadString(id, text, 300) <= 0)
        return fallback;
    return text;
}

std::wstring BuiltinName(const tBUILTIN& b)
{
    return b.nameId == IDS_ED_ACTIVE_TAKES ? LoadText(b.nameId, L"Active takes") : LoadText(b.nameId, L"All fields");
}

HNKMETRIC s_Store = nullptr;

// The user templates' sub-store for one call.
class CTemplateStore {
public:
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
    CTemplateStore(const CTemplateStore&) = delete;
    CTemplateStore& operator=(const CTemplateStore&) = delete;
    HNKMETRIC get() const { return m_store; }

private:
    HNKMETRIC m_store = nullptr;
};

int SlotMetric(int view, int slot)
{
    return (view - 1) * kTemplateSlots + slot;
}

std::wstring SlotName(HNKMETRIC store, int view, int slot)
{
    wchar_t name[260] = {};
    if (!store || view < 1 || NkGetMetricString(store, SlotMetric(view, slot), name, 260) <= 0)
        return L"";
    return name;
}

// The user template names of a view: slots from 0 up to the first without a name.
std::vector<std::wstring> UserNames(HNKMETRIC store, int view)
{
    std::vector<std::wstring> names;
    for (int k = 0; k < kTemplateSlots; ++k) {
        std::wstring n = SlotName(store, view, k);
        if (n.empty())
            break;
        names.push_back(n);
    }
    return names;
}

// Removes a slot: the ones behind it move down by one.
void RemoveSlot(HNKMETRIC store, int view, int slot)
{
    int k = slot;
    for (; k + 1 < kTemplateSlots; ++k) {
        const std::wstring next = SlotName(store, view, k + 1);
        if (next.empty())
            break;
        uint8_t block[400] = {};
        const int32_t bytes = NkGetMetricBinary(store, SlotMetric(view, k + 1), block, sizeof(block));
        NkSetMetricString(store, SlotMetric(view, k), next.c_str());
        NkSetMetricBinary(store, SlotMetric(view, k), block, bytes);
    }
    NkDeleteMetric(store, SlotMetric(view, k), NKMETRIC_ANY);
}

bool SameNoCase(const std::wstring& a, const std::wstring& b)
{
    return _wcsicmp(a.c_str(), b.c_str()) == 0;
}

std::wstring Trimmed(std::wstring s)
{
    while (!s.empty() && iswspace(s.back()))
        s.pop_back();
    size_t i = 0;
    while (i < s.size() && iswspace(s[i]))
        ++i;
    return s.substr(i);
}

// ---- The window ----

struct tEDITDETAILS {
    tDOCKITEM* item = nullptr;
    HWND hwnd = nullptr, show = nullptr, templates = nullptr, save = nullptr, remove = nullptr, grid = nullptr,
         edit = nullptr;
    int view = EDVIEW_SELECTEDEVENTS;
    int templateIndex = 0;
    std::vector<tLAYOUTCOL> layout;
    int sortColumn = 0;
    bool ascending = true;
    std::vector<void*> rows;    // events or markers
    int cellColumn = -1;        // layout position of the selected cells, -1 whole rows
    int editRow = -1, editColumn = -1;
    WNDPROC editProc = nullptr;
    bool rowDrag = false;       // selected rows dragged: the selection moves where they are let go
};

tEDITDETAILS* s_Window = nullptr;
tDOCKITEM* s_Item = nullptr;
bool s_Batch = false;   // a paste fills a column inside its own undo step

tEDITDETAILS* Of(tDOCKITEM* item)
{
    return item && item == s_Item ? s_Window : nullptr;
}

tPROJECT* Project()
{
    return g_MainTrackView ? g_MainTrackView->project : nullptr;
}

bool EventView(int view)
{
    return view == EDVIEW_EVENTS || view == EDVIEW_SELECTEDEVENTS;
}

bool Recording()
{
    return (g_AppFlags & APPF_RECORDING) != 0;
}

const tTIMEFORMAT* Format(int view)
{
    static tTIMEFORMAT none = {};
    static tTIMEFORMAT cd = {};
    if (view == EDVIEW_CDTRACKS) {
        // The disc counts in CD frames from its first track's pregap.
        cd = {};
        cd.nKind = TIMEFMT_TIMEFRAMES;
        cd.dFrameRate = 75.0;
        cd.nOffset = Project() ? Project_GetCdPregapOffset(Project()) : 0;
        return &cd;
    }
    return g_MainTrackView ? &g_MainTrackView->timeFormat : &none;
}

tNKLIST* ListOfView(int view)
{
    tPROJECT* p = Project();
    if (!p)
        return nullptr;
    switch (view) {
    case EDVIEW_MARKERS: return Project_GetMarkers(p);
    case EDVIEW_REGIONS: return Project_GetRegions(p);
    case EDVIEW_COMMANDS: return Project_GetCommandMarkers(p);
    case EDVIEW_KEYFRAMES: return Project_GetKeyframeMarkers(p);
    case EDVIEW_CDTRACKS: return Project_GetCdTracks(p);
    default: return nullptr;
    }
}

int32_t SaveKindOf(int view)
{
    switch (view) {
    case EDVIEW_REGIONS: return UNDOSAVE_REGIONS;
    case EDVIEW_COMMANDS: return UNDOSAVE_COMMANDMARKERS;
    case EDVIEW_KEYFRAMES: return UNDOSAVE_KEYFRAMEMARKERS;
    case EDVIEW_CDTRACKS: return UNDOSAVE_CDTRACKS;
    default: return UNDOSAVE_MARKERS;
    }
}

// Every event of every track, in track order.
void CollectEvents(std::vector<void*>& out)
{
    tPROJECT* p = Project();
    tNKLIST* tracks = p ? Project_GetTracks(p) : nullptr;
    for (int i = 0; tracks && i < tracks->nCount; ++i) {
        tTRACK* t = static_cast<tTRACK**>(tracks->pItems)[i];
        if (!t)
            continue;
        for (int k = 0; k < Track_GetEventCount(t); ++k)
            out.push_back(Track_Events(t)[k]);
    }
}

bool EventExists(const void* object)
{
    tPROJECT* p = Project();
    tNKLIST* tracks = p ? Project_GetTracks(p) : nullptr;
    for (int i = 0; tracks && i < tracks->nCount; ++i) {
        tTRACK* t = static_cast<tTRACK**>(tracks->pItems)[i];
        for (int k = 0; t && k < Track_GetEventCount(t); ++k)
            if (Track_Events(t)[k] == object)
                return true;
    }
    return false;
}

// A row whose object went (an undo, another project) shows nothing until the rows are rebuilt.
bool StillThere(tEDITDETAILS* w, const void* object)
{
    if (w->view == EDVIEW_EVENTS)
        return EventExists(object);
    const tNKLIST* list = w->view == EDVIEW_SELECTEDEVENTS ? (g_MainTrackView ? g_MainTrackView->selectedEvents : nullptr)
                                                           : ListOfView(w->view);
    for (int i = 0; list && i < list->nCount; ++i)
        if (static_cast<void* const*>(list->pItems)[i] == object)
            return true;
    return false;
}

std::wstring TimeText(int view, int64_t t, bool length)
{
    wchar_t text[128] = {};
    NkNanoTimeToTextN(text, 128, Format(view), t, length ? NKTIME_DURATION : 0);
    return text;
}

tMEDIA* MediaOf(const tEVENT* e)
{
    return e->pActiveTake ? e->pActiveTake->pMedia : nullptr;
}

bool IsIndexMark(const _nkmarker* m)
{
    return CdLayout_IsIndexMark(m);
}

const tMARKERCDDATA* CdData(const _nkmarker* m)
{
    return static_cast<const tMARKERCDDATA*>(m->pCdData);
}

// Copy permitted (bit 0x2 set) shows the "Prot" box clear; a mark without CD data is protected.
bool CdFlag(const _nkmarker* m, int id)
{
    const uint32_t flags = CdData(m) ? CdData(m)->dwFlags : 0;
    return id == 76 ? (flags & 0x2) == 0 : (flags & 0x4) != 0;
}

bool EventFlag(const tEVENT* e, int id)
{
    switch (id) {
    case 10: return (e->dwFlags & EVF_MUTE) != 0;
    case 12: return (e->dwFlags & EVF_LOCK) != 0;
    case 13: return (e->dwFlags & EVF_SELECTED) != 0;
    case 16: return (e->dwFlags & EVF_LOOP) != 0;
    case 17: return (e->dwFlags & EVF_NORMALIZE) != 0;
    default: return false;
    }
}

void SplitCommand(const _nkmarker* m, std::wstring* type, std::wstring* parameter)
{
    wchar_t t[COMMANDMARKER_PART_MAX + 1] = {}, p[COMMANDMARKER_PART_MAX + 1] = {};
    CommandMarker_SplitText(t, COMMANDMARKER_PART_MAX + 1, p, COMMANDMARKER_PART_MAX + 1, m->pszSecond);
    if (type)
        *type = t;
    if (parameter)
        *parameter = p;
}

std::wstring EventCell(int view, const tEVENT* e, int id)
{
    const tTAKE* take = e->pActiveTake;
    const tMEDIA* media = MediaOf(e);
    switch (id) {
    case 1: return e->pTrack ? std::to_wstring(e->pTrack->nListIndex + 1) : L"";
    case 4: return TimeText(view, e->nStart, false);
    case 5: return TimeText(view, e->nStart + e->nLength, false);
    case 6: return TimeText(view, e->nLength, true);
    case 7: return take && media ? TimeText(view, media->tTimecodeIn + take->nOffset, true) : L"";
    case 8: return take && media ? TimeText(view, media->tTimecodeIn + take->nOffset + e->nLength, true) : L"";
    case 10: case 12: case 13: case 16: case 17: return EventFlag(e, id) ? L"X" : L"";
    case 18: return TimeText(view, e->nSnapOffset, true);
    case 26: return std::to_wstring(Event_GetTakeCount(e));
    case 28: return media ? std::wstring(media->szPath) : L"";
    case 29:
        if (!take)
            return L"";
        return take->pszName && take->pszName[0] ? std::wstring(take->pszName) : LoadText(IDS_TAKE_UNNAMED, L"<Unnamed Take>");
    case 30: return take ? TimeText(view, take->nOffset, true) : L"";
    case 33: return media && media->pszTapeName ? std::wstring(media->pszTapeName).substr(0, 259) : L"";
    default: return L"";
    }
}

std::wstring MarkerCell(int view, const _nkmarker* m, int id)
{
    const bool index = view == EDVIEW_CDTRACKS && IsIndexMark(m);
    switch (id) {
    case 56: case 57: return TimeText(view, m->nPosition, false);
    case 58: return index ? L"" : TimeText(view, m->nPosition + m->nLength, false);
    case 59: return index ? L"" : TimeText(view, m->nLength, true);
    case 61: case 64: case 75: return m->szName;
    case 62: case 63: {
        std::wstring type, parameter;
        SplitCommand(m, &type, &parameter);
        return id == 62 ? type : parameter;
    }
    case 73: case 74: {
        int track = -1, number = -1;
        CdLayout_GetTrackAndIndex(m, &track, &number);
        if (id == 73)
            return track < 1 ? std::wstring(L"Invalid Track") : std::to_wstring(track);
        if (number == 0)
            return L"";
        return number < 0 ? std::wstring(L"Invalid Index") : std::to_wstring(number);
    }
    case 76: case 77: return index ? L"" : CdFlag(m, id) ? L"X" : L"";
    case 78: return !index && CdData(m) ? std::wstring(CdData(m)->szIsrc) : L"";
    default: return L"";
    }
}

int IdAt(const tEDITDETAILS* w, int position)
{
    return position >= 0 && position < static_cast<int>(w->layout.size()) ? w->layout[static_cast<size_t>(position)].id : 0;
}

std::wstring CellText(tEDITDETAILS* w, int row, int position)
{
    if (row < 0 || row >= static_cast<int>(w->rows.size()) || !IdAt(w, position))
        return L"";
    if ((g_AppFlags & APPF_UNDOJOB) || !StillThere(w, w->rows[static_cast<size_t>(row)]))
        return L"";
    const int id = IdAt(w, position);
    if (EventView(w->view))
        return EventCell(w->view, static_cast<const tEVENT*>(w->rows[static_cast<size_t>(row)]), id);
    return MarkerCell(w->view, static_cast<const _nkmarker*>(w->rows[static_cast<size_t>(row)]), id);
}

// ---- Sorting ----

int Sign(int64_t d)
{
    return d < 0 ? -1 : d > 0 ? 1 : 0;
}

int Compare(const std::wstring& a, const std::wstring& b)
{
    const int r = wcscmp(a.c_str(), b.c_str());
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// A row without the take (or media) a column needs comes first.
int Missing(bool a, bool b)
{
    return a == b ? 0 : a ? -1 : 1;
}

int CompareEvents(int id, const tEVENT* a, const tEVENT* b)
{
    const tTAKE* ta = a->pActiveTake;
    const tTAKE* tb = b->pActiveTake;
    switch (id) {
    case 1: return Sign((a->pTrack ? a->pTrack->nListIndex : 0) - (b->pTrack ? b->pTrack->nListIndex : 0));
    case 4: return Sign(a->nStart - b->nStart);
    case 5: return Sign(a->nStart + a->nLength - b->nStart - b->nLength);
    case 6: return Sign(a->nLength - b->nLength);
    case 18: return Sign(a->nSnapOffset - b->nSnapOffset);
    case 7: case 8: {
        auto in = [id](const tEVENT* e) {
            const tMEDIA* m = MediaOf(e);
            const int64_t t = e->pActiveTake && m ? m->tTimecodeIn + e->pActiveTake->nOffset : 0;
            return id == 8 ? t + e->nLength : t;
        };
        return Sign(in(a) - in(b));
    }
    case 10: case 12: case 13: case 16: case 17: return EventFlag(a, id) == EventFlag(b, id) ? 0 : EventFlag(a, id) ? -1 : 1;
    case 26: return Sign(Event_GetTakeCount(a) - Event_GetTakeCount(b));
    case 28: case 33: {
        if (const int r = Missing(!MediaOf(a), !MediaOf(b)); r || !MediaOf(a))
            return r;
        return Compare(EventCell(EDVIEW_EVENTS, a, id).substr(0, 260), EventCell(EDVIEW_EVENTS, b, id).substr(0, 260));
    }
    case 29:
        if (const int r = Missing(!ta, !tb); r || !ta)
            return r;
        return Compare(EventCell(EDVIEW_EVENTS, a, 29), EventCell(EDVIEW_EVENTS, b, 29));
    case 30:
        if (const int r = Missing(!ta, !tb); r || !ta)
            return r;
        return Sign(ta->nOffset - tb->nOffset);
    default: return 0;
    }
}

// Same track: the earlier start first, then the longer event.
int TrackThenStart(const tEVENT* a, const tEVENT* b)
{
    if (const int r = CompareEvents(1, a, b))
        return r;
    if (a->nStart != b->nStart)
        return Sign(a->nStart - b->nStart);
    return Sign(b->nLength - a->nLength);
}

int CompareMarkers(int id, const _nkmarker* a, const _nkmarker* b)
{
    switch (id) {
    case 56: case 57: return Sign(a->nPosition - b->nPosition);
    case 58: return Sign(a->nPosition + a->nLength - b->nPosition - b->nLength);
    case 59: return Sign(a->nLength - b->nLength);
    case 61: case 64: return Compare(a->szName, b->szName);
    case 62: case 63: return Compare(MarkerCell(EDVIEW_COMMANDS, a, id), MarkerCell(EDVIEW_COMMANDS, b, id));
    case 73: case 74: {
        int ta = -1, ia = -1, tb = -1, ib = -1;
        CdLayout_GetTrackAndIndex(a, &ta, &ia);
        CdLayout_GetTrackAndIndex(b, &tb, &ib);
        return id == 73 ? Sign(ta - tb) : Sign(ia - ib);
    }
    case 76: case 77: return CdFlag(a, id) == CdFlag(b, id) ? 0 : CdFlag(a, id) ? -1 : 1;
    case 78: return Compare(CdData(a) ? CdData(a)->szIsrc : L"", CdData(b) ? CdData(b)->szIsrc : L"");
    default: return 0;
    }
}

// Numbered markers before unnumbered ones, numbers in order.
int CompareNumbers(const _nkmarker* a, const _nkmarker* b)
{
    if (a->dwNumber && b->dwNumber)
        return Sign(static_cast<int64_t>(a->dwNumber) - b->dwNumber);
    return a->dwNumber ? -1 : b->dwNumber ? 1 : 0;
}

bool Sortable(int id)
{
    const tEDCOLUMN* c = ColumnOf(id);
    return c && !(c->flags & COL_NOSORT);
}

void SortRows(tEDITDETAILS* w)
{
    const int id = w->sortColumn;
    if (!id || !Sortable(id) || w->view == EDVIEW_SELECTEDEVENTS)
        return;
    const bool up = w->ascending;
    const int view = w->view;
    auto less = [id, up, view](void* x, void* y) {
        int r = 0;
        if (EventView(view)) {
            const auto* a = static_cast<const tEVENT*>(x);
            const auto* b = static_cast<const tEVENT*>(y);
            r = id == 1 ? TrackThenStart(a, b) : CompareEvents(id, a, b);
            if (!r && id != 1)
                r = TrackThenStart(a, b);
        } else {
            const auto* a = static_cast<const _nkmarker*>(x);
            const auto* b = static_cast<const _nkmarker*>(y);
            r = CompareMarkers(id, a, b);
            if (!r && (view == EDVIEW_MARKERS || view == EDVIEW_REGIONS))
                r = CompareNumbers(a, b);
            else if (!r && (view == EDVIEW_COMMANDS || view == EDVIEW_KEYFRAMES))
                r = CompareMarkers(56, a, b);
        }
        return up ? r < 0 : r > 0;
    };
    std::stable_sort(w->rows.begin(), w->rows.end(), less);
}

void ShowSortArrow(tEDITDETAILS* w)
{
    HWND header = w->grid ? ListView_GetHeader(w->grid) : nullptr;
    for (int i = 0; header && i < static_cast<int>(w->layout.size()); ++i) {
        HDITEMW item = {};
        item.mask = HDI_FORMAT;
        Header_GetItem(header, i, &item);
        item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        if (w->layout[static_cast<size_t>(i)].id == w->sortColumn)
            item.fmt |= w->ascending ? HDF_SORTUP : HDF_SORTDOWN;
        Header_SetItem(header, i, &item);
    }
}

void Rebuild(tEDITDETAILS* w)
{
    w->rows.clear();
    if (w->view == EDVIEW_SELECTEDEVENTS) {
        const tNKLIST* selected = g_MainTrackView ? g_MainTrackView->selectedEvents : nullptr;
        for (int i = 0; selected && i < selected->nCount; ++i)
            w->rows.push_back(static_cast<void**>(selected->pItems)[i]);
    } else if (w->view == EDVIEW_EVENTS) {
        CollectEvents(w->rows);
    } else if (tNKLIST* list = ListOfView(w->view)) {
        for (int i = 0; i < list->nCount; ++i)
            w->rows.push_back(static_cast<void**>(list->pItems)[i]);
    }
    SortRows(w);
    if (w->grid) {
        SendMessageW(w->grid, LVM_SETITEMCOUNT, w->rows.size(), LVSICF_NOSCROLL);
        InvalidateRect(w->grid, nullptr, FALSE);
    }
}

// ---- Layout and templates ----

void ApplyColumns(tEDITDETAILS* w)
{
    SendMessageW(w->grid, WM_SETREDRAW, FALSE, 0);
    while (SendMessageW(w->grid, LVM_DELETECOLUMN, 0, 0))
        ;
    for (size_t i = 0; i < w->layout.size(); ++i) {
        const tEDCOLUMN* col = ColumnOf(w->layout[i].id);
        LVCOLUMNW c = {};
        c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        c.pszText = const_cast<wchar_t*>(col ? col->header : L"!Bogus!");
        c.cx = w->layout[i].width;
        c.iSubItem = static_cast<int>(i);
        SendMessageW(w->grid, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&c));
    }
    ShowSortArrow(w);
    SendMessageW(w->grid, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(w->grid, nullptr, TRUE);
}

// A user template is read from its slot and checked against the view's "All fields": a column of
// another view, a column twice, or a sort column not among the columns drops the template.
bool LoadUserTemplate(int view, int slot, std::vector<tLAYOUTCOL>* layout, int* sortColumn, bool* ascending)
{
    CTemplateStore store;
    if (!store.get() || slot < 0 || slot >= kTemplateSlots || SlotName(store.get(), view, slot).empty())
        return false;
    uint8_t block[400] = {};
    const int32_t bytes = NkGetMetricBinary(store.get(), SlotMetric(view, slot), block, sizeof(block));
    const std::vector<tLAYOUTCOL>& all = BuiltinsOf(view).front().columns;
    bool ok = bytes >= 8 && (bytes - 8) % 4 == 0 && (bytes - 8) / 4 <= static_cast<int>(all.size()) && bytes > 8;
    std::vector<tLAYOUTCOL> read;
    int32_t sort = 0, up = 1;
    if (ok) {
        memcpy(&sort, block, 4);
        memcpy(&up, block + 4, 4);
        for (int i = 8; i + 4 <= bytes && ok; i += 4) {
            uint16_t id = 0, width = 0;
            memcpy(&id, block + i, 2);
            memcpy(&width, block + i + 2, 2);
            const bool inView = std::any_of(all.begin(), all.end(), [id](const tLAYOUTCOL& c) { return c.id == id; });
            const bool twice = std::any_of(read.begin(), read.end(), [id](const tLAYOUTCOL& c) { return c.id == id; });
            ok = inView && !twice;
            read.push_back({id, std::min<int>(width, 2000)});
        }
        ok = ok && (sort == 0 || std::any_of(read.begin(), read.end(), [sort](const tLAYOUTCOL& c) { return c.id == sort; }));
    }
    if (!ok) {
        RemoveSlot(store.get(), view, slot);
        return false;
    }
    *layout = read;
    *sortColumn = sort;
    *ascending = up != 0;
    return true;
}

void FillTemplateCombo(tEDITDETAILS* w)
{
    if (!w->templates)
        return;
    SendMessageW(w->templates, CB_RESETCONTENT, 0, 0);
    const std::vector<tBUILTIN>& builtins = BuiltinsOf(w->view);
    auto add = [w](const std::wstring& name, int data) {
        const LRESULT i = SendMessageW(w->templates, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        SendMessageW(w->templates, CB_SETITEMDATA, i, data);
    };
    for (size_t i = 0; i < builtins.size(); ++i)
        add(BuiltinName(builtins[i]), static_cast<int>(i));
    CTemplateStore store;
    const std::vector<std::wstring> names = UserNames(store.get(), w->view);
    for (size_t k = 0; k < names.size(); ++k)
        add(names[k], static_cast<int>(builtins.size() + k));
    for (int i = 0; i < static_cast<int>(SendMessageW(w->templates, CB_GETCOUNT, 0, 0)); ++i)
        if (static_cast<int>(SendMessageW(w->templates, CB_GETITEMDATA, i, 0)) == w->templateIndex)
            SendMessageW(w->templates, CB_SETCURSEL, i, 0);
}

void StoreTemplateIndex(tEDITDETAILS* w)
{
    if (w->view >= 0 && w->view < 20)
        g_Prefs.editDetailsTemplates[w->view] = static_cast<uint32_t>(w->templateIndex);
}

// Loads the present template (falling back to "All fields") and hands its columns to the grid.
void ApplyTemplate(tEDITDETAILS* w)
{
    const std::vector<tBUILTIN>& builtins = BuiltinsOf(w->view);
    const int builtinCount = static_cast<int>(builtins.size());
    bool loaded = false;
    if (w->templateIndex >= builtinCount)
        loaded = LoadUserTemplate(w->view, w->templateIndex - builtinCount, &w->layout, &w->sortColumn, &w->ascending);
    if (!loaded) {
        if (w->templateIndex >= builtinCount || w->templateIndex < 0)
            w->templateIndex = 0;
        if (builtins.empty()) {
            w->layout.clear();
            w->sortColumn = 0;
        } else {
            w->layout = builtins[static_cast<size_t>(w->templateIndex)].columns;
            w->sortColumn = builtins[static_cast<size_t>(w->templateIndex)].sortColumn;
        }
        w->ascending = true;
    }
    StoreTemplateIndex(w);
    if (w->grid)
        ApplyColumns(w);
    FillTemplateCombo(w);
}

// The layout as the grid shows it now: its column order and widths.
std::vector<tLAYOUTCOL> PresentLayout(tEDITDETAILS* w)
{
    const int n = static_cast<int>(w->layout.size());
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[static_cast<size_t>(i)] = i;
    if (n > 0)
        SendMessageW(w->grid, LVM_GETCOLUMNORDERARRAY, n, reinterpret_cast<LPARAM>(order.data()));
    std::vector<tLAYOUTCOL> out;
    for (int i : order)
        if (i >= 0 && i < n)
            out.push_back({w->layout[static_cast<size_t>(i)].id,
                           static_cast<int>(SendMessageW(w->grid, LVM_GETCOLUMNWIDTH, i, 0))});
    return out;
}

std::wstring ComboText(HWND combo)
{
    wchar_t text[260] = {};
    GetWindowTextW(combo, text, 260);
    return Trimmed(text);
}

void Tell(tEDITDETAILS* w, UINT id, const wchar_t* fallback, const std::wstring& argument, UINT icon)
{
    std::wstring text = LoadText(id, fallback);
    if (!argument.empty()) {
        const size_t at = text.find(L"%s");
        if (at != std::wstring::npos)
            text.replace(at, 2, argument);
    }
    WindowHook_MsgBox(w->hwnd, MB_OK | icon, text.c_str());
}

void SaveTemplate(tEDITDETAILS* w)
{
    const std::wstring name = ComboText(w->templates);
    if (name.empty() || w->view < 1)
        return;
    const std::vector<tBUILTIN>& builtins = BuiltinsOf(w->view);
    for (const tBUILTIN& b : builtins)
        if (SameNoCase(BuiltinName(b), name)) {
            Tell(w, IDS_ED_CANT_SAVE_BUILTIN, L"Can't modify the built-in '%s' template. Please rename it before saving.",
                 BuiltinName(b), MB_ICONEXCLAMATION);
            return;
        }
    CTemplateStore store;
    if (!store.get())
        return;
    const std::vector<std::wstring> names = UserNames(store.get(), w->view);
    int slot = -1;
    for (size_t k = 0; k < names.size() && slot < 0; ++k)
        if (SameNoCase(names[k], name))
            slot = static_cast<int>(k);
    if (slot < 0 && static_cast<int>(names.size()) < kTemplateSlots)
        slot = static_cast<int>(names.size());
    if (slot < 0)
        return;   // every slot holds another name
    std::vector<uint8_t> block(8);
    const int32_t sort = w->sortColumn, up = w->ascending ? 1 : 0;
    memcpy(block.data(), &sort, 4);
    memcpy(block.data() + 4, &up, 4);
    for (const tLAYOUTCOL& c : PresentLayout(w)) {
        if (c.width <= 0)
            continue;   // a column dragged shut is left out
        const uint16_t id = static_cast<uint16_t>(c.id), width = static_cast<uint16_t>(std::min(c.width, 0xFFFF));
        block.insert(block.end(), reinterpret_cast<const uint8_t*>(&id), reinterpret_cast<const uint8_t*>(&id) + 2);
        block.insert(block.end(), reinterpret_cast<const uint8_t*>(&width), reinterpret_cast<const uint8_t*>(&width) + 2);
    }
    NkSetMetricString(store.get(), SlotMetric(w->view, slot), name.c_str());
    NkSetMetricBinary(store.get(), SlotMetric(w->view, slot), block.data(), static_cast<int32_t>(block.size()));
    w->templateIndex = static_cast<int>(builtins.size()) + slot;
    StoreTemplateIndex(w);
    FillTemplateCombo(w);
}

void DeleteTemplate(tEDITDETAILS* w)
{
    const std::wstring name = ComboText(w->templates);
    if (name.empty() || w->view < 1)
        return;
    for (const tBUILTIN& b : BuiltinsOf(w->view))
        if (SameNoCase(BuiltinName(b), name)) {
            Tell(w, IDS_ED_CANT_DELETE_BUILTIN, L"Can't delete the built-in '%s' template.", BuiltinName(b),
                 MB_ICONEXCLAMATION);
            return;
        }
    {
        CTemplateStore store;
        const std::vector<std::wstring> names = UserNames(store.get(), w->view);
        const auto it = std::find(names.begin(), names.end(), name);   // the exact name
        if (it == names.end())
            return;
        RemoveSlot(store.get(), w->view, static_cast<int>(it - names.begin()));
    }
    w->templateIndex = 0;
    ApplyTemplate(w);
}

// ---- Cell edits ----

void Refuse(tEDITDETAILS* w)
{
    Tell(w, IDS_ED_OUT_OF_RANGE, L"The value is out of range for this column.", L"", MB_ICONEXCLAMATION);
}

// A time typed into a cell; whole: nothing but blanks may follow it.
bool ParseTime(int view, const std::wstring& text, int64_t reference, bool length, bool whole, int64_t* t)
{
    const wchar_t* end = nullptr;
    if (NkTextToNanoTimeTokenEx(text.c_str(), Format(view), reference, length ? NKTIME_DURATION : 0, t, &end) != 0)
        return false;
    while (whole && end && iswspace(*end))
        ++end;
    return !whole || (end && *end == 0);
}

// The rows an edit of the row applies to: the selected rows when it is one of them.
std::vector<void*> EditedRows(tEDITDETAILS* w, int row)
{
    std::vector<void*> out;
    const bool selected = w->grid && (ListView_GetItemState(w->grid, row, LVIS_SELECTED) & LVIS_SELECTED);
    if (selected && !s_Batch) {
        for (int i = ListView_GetNextItem(w->grid, -1, LVNI_SELECTED); i >= 0; i = ListView_GetNextItem(w->grid, i, LVNI_SELECTED))
            if (i < static_cast<int>(w->rows.size()) && StillThere(w, w->rows[static_cast<size_t>(i)]))
                out.push_back(w->rows[static_cast<size_t>(i)]);
    }
    if (out.empty())
        out.push_back(w->rows[static_cast<size_t>(row)]);
    return out;
}

// One undo step unless a paste holds one for many cells.
class CCellEdit {
public:
    CCellEdit(tPROJECT* project, int32_t kind) : m_project(project)
    {
        if (!s_Batch)
            EditTx_Begin(project, kind, nullptr);
    }
    ~CCellEdit()
    {
        if (m_changed)
            EditTx_MarkDirty(m_project);
        if (!s_Batch)
            EditTx_End(m_project, m_changed ? 0 : 1);
        if (m_changed) {
            Project_OrChanges(m_project, m_projectBits);
            App_OrChanges(&g_PendingChanges, CHG_GENERAL);
        }
    }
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

void MarkersChanged()
{
    if (g_MainTrackView) {
        if (MarkerBar_NeedsLayout(g_MainTrackView))
            TrackView_Relayout(g_MainTrackView);
        TrackView_InvalidateParts(g_MainTrackView, TVPART_ALL);
    }
}

enum tEDITRESULT { ER_REFUSED, ER_SAME, ER_CHANGED };

// The event's active take gives way to takes of the media at the path (one for each of its streams
// of the event's type), from the old take's offset on.
tEDITRESULT ReplaceMedia(tPROJECT* project, tEVENT* e, const std::wstring& path)
{
    if (e->dwFlags & EVF_LOCK)
        return ER_SAME;
    tMEDIA* old = MediaOf(e);
    if (old && _wcsicmp(old->szPath, path.c_str()) == 0)
        return ER_SAME;
    tMEDIA* media = nullptr;
    {
        CProjectLock lock(project, 1);
        if (NK_FAILED(MediaPool_FindOrOpen(Project_GetMediaPool(project), path.c_str(), &media, 0, nullptr)) || !media)
            return ER_REFUSED;
    }
    if (Media_GetStreamCount(media) == 0)
        return ER_REFUSED;
    wchar_t name[MAX_PATH] = {};
    if (Media_GetRegionNameAt(media, 0, -1, name, MAX_PATH, 1) != 0)
        name[0] = 0;
    const int64_t base = e->pActiveTake ? e->pActiveTake->nOffset : 0;
    tTAKE* previous = e->pActiveTake;
    const int32_t type = e->nType == TRACKTYPE_VIDEO ? MEDIASTREAM_VIDEO : MEDIASTREAM_AUDIO;
    bool added = false;
    int32_t index = 0;
    for (int32_t i = 0; i < Media_GetStreamCount(media); ++i) {
        const tMEDIASTREAM* stream = Media_GetStream(media, i);
        if (!stream || stream->nType != type)
            continue;
        tTAKE source = {};
        source.nOffset = base;
        source.nLength = stream->tLength - base;
        if (type == MEDIASTREAM_VIDEO && stream->video.nFrameCount == 1 && Media_GetStreamCount(media) == 1)
            source.nLength = 50000000;   // a still image
        if (source.nLength < 0) {
            ++index;
            continue;
        }
        EditTx_SaveEvent(project, e, UNDOSAVE_EVENT, 0);
        CProjectLock lock(project, 1);
        if (NK_SUCCEEDED(Event_AddTake(project, e, media, &source, index, 1, 1)) && e->pActiveTake) {
            Take_SetName(e->pActiveTake, name);
            if (!added && previous)
                Event_DeleteTake(project, e, previous);
            added = true;
        }
        ++index;
    }
    return added ? ER_CHANGED : ER_REFUSED;
}

tEDITRESULT SetEventCell(tEDITDETAILS* w, int row, int id, const std::wstring& text)
{
    tPROJECT* project = Project();
    auto* e = static_cast<tEVENT*>(w->rows[static_cast<size_t>(row)]);
    if (!project || !e->pTrack || Recording())
        return ER_REFUSED;
    if ((e->dwFlags & EVF_LOCK) && id != 12 && id != 13)
        return ER_REFUSED;
    const std::vector<void*> rows = EditedRows(w, row);
    const bool many = rows.size() > 1;
    switch (id) {
    case 1: {
        tNKLIST* tracks = Project_GetTracks(project);
        const int count = tracks ? tracks->nCount : 0;
        wchar_t* end = nullptr;
        const long n = wcstol(text.c_str(), &end, 10);
        if (!end || end == text.c_str() || *end || n < 1 || n > count + 1)
            return ER_REFUSED;
        CCellEdit edit(project, many ? EDITKIND_MOVEEVENTS : EDITKIND_MOVEEVENT);
        tTRACK* target = n <= count ? static_cast<tTRACK**>(tracks->pItems)[n - 1] : nullptr;
        if (!target) {
            if (NK_FAILED(Track_Create(&target, project, e->nType, -1, nullptr)) || !target)
                return ER_REFUSED;
            EditTx_SaveTrack(project, target, UNDOSAVE_TRACKINSERTED, 0);
            edit.Changed(PRJCHG_TRACKLIST);
        } else {
            EditTx_SaveTrack(project, target, UNDOSAVE_TRACKEVENTS, 0);
        }
        for (void* r : rows) {
            auto* ev = static_cast<tEVENT*>(r);
            if ((ev->dwFlags & (EVF_LOCK | EVF_PROTECTED)) || ev->pTrack == target || ev->nType != target->nType)
                continue;
            EditTx_SaveTrack(project, ev->pTrack, UNDOSAVE_TRACKEVENTS, 0);
            if (NK_SUCCEEDED(Event_MoveToTrack(project, target, ev, ev->nStart, 1)))
                edit.Changed();
        }
        return edit.changed() ? ER_CHANGED : ER_SAME;
    }
    case 4: case 5: case 6: {
        int64_t t = 0;
        const int64_t reference = id == 4 ? e->nStart : id == 5 ? e->nStart + e->nLength : e->nLength;
        if (!ParseTime(w->view, text, reference, id == 6, id != 5, &t) || (id == 6 && t <= 0) || !Event_IsValidTime(t))
            return ER_REFUSED;
        CCellEdit edit(project, id == 6 ? EDITKIND_SIZEEVENT : many ? EDITKIND_MOVEEVENTS : EDITKIND_MOVEEVENT);
        for (void* r : rows) {
            auto* ev = static_cast<tEVENT*>(r);
            if (ev->dwFlags & EVF_LOCK)
                continue;
            if (id == 6) {
                if (ev->nLength == t)
                    continue;
                EditTx_SaveTrack(project, ev->pTrack, UNDOSAVE_TRACKEVENTS, 0);
                int64_t start = ev->nStart, length = t;
                if (NK_SUCCEEDED(Event_SetExtent(ev, &start, &length, 2, nullptr)))
                    edit.Changed(kEventBits);
            } else {
                // "End" moves the event so that it ends there, its length kept.
                const int64_t start = id == 4 ? t : std::max<int64_t>(0, t - ev->nLength);
                if (start == ev->nStart)
                    continue;
                EditTx_SaveTrack(project, ev->pTrack, UNDOSAVE_TRACKEVENTS, 0);
                if (NK_SUCCEEDED(Event_SetStart(project, ev, start, nullptr, 0)))
                    edit.Changed(kEventBits);
            }
        }
        return edit.changed() ? ER_CHANGED : ER_SAME;
    }
    case 18: {
        int64_t t = 0;
        if (!ParseTime(w->view, text, e->nSnapOffset, true, true, &t))
            return ER_REFUSED;
        CCellEdit edit(project, EDITKIND_SNAPOFFSET);
        for (void* r : rows) {
            auto* ev = static_cast<tEVENT*>(r);
            const int64_t v = std::clamp<int64_t>(t, 0, ev->nLength);
            if ((ev->dwFlags & EVF_LOCK) || v == ev->nSnapOffset)
                continue;
            EditTx_SaveEvent(project, ev, UNDOSAVE_EVENT, 0);
            CProjectLock lock(project, 1);
            ev->nSnapOffset = v;
            edit.Changed(kEventBits);
        }
        return edit.changed() ? ER_CHANGED : ER_SAME;
    }
    case 29: {
        tTAKE* take = e->pActiveTake;
        if (!take)
            return ER_REFUSED;
        if (text == (take->pszName ? take->pszName : L""))
            return ER_SAME;
        CCellEdit edit(project, EDITKIND_TAKENAME);
        EditTx_SaveEvent(project, e, UNDOSAVE_EVENT, 0);
        CProjectLock lock(project, 1);
        if (NK_SUCCEEDED(Take_SetName(take, text.c_str())))
            edit.Changed(kEventBits);
        return edit.changed() ? ER_CHANGED : ER_SAME;
    }
    case 30: {
        int64_t t = 0;
        if (!e->pActiveTake || !ParseTime(w->view, text, e->pActiveTake->nOffset, true, false, &t) || t < 0)
            return ER_REFUSED;
        CCellEdit edit(project, EDITKIND_EVENTOFFSET);
        for (void* r : rows) {
            auto* ev = static_cast<tEVENT*>(r);
            if ((ev->dwFlags & EVF_LOCK) || !ev->pActiveTake || ev->pActiveTake->nOffset == t)
                continue;
            EditTx_SaveEvent(project, ev, UNDOSAVE_EVENT, 0);
            int64_t offset = t, length = ev->pActiveTake->nLength;
            CProjectLock lock(project, 1);
            if (NK_SUCCEEDED(Event_SetTakeRange(ev, ev->pActiveTake, &offset, &length)))
                edit.Changed(kEventBits);
        }
        return edit.changed() ? ER_CHANGED : ER_SAME;
    }
    case 28: {
        if (text.empty() || text.size() >= MAX_PATH)
            return ER_REFUSED;
        CCellEdit edit(project, EDITKIND_ADDTAKE);
        EditTx_SaveMedia(project, UNDOSAVE_MEDIAPOOL, nullptr);
        bool refused = false;
        for (void* r : rows) {
            const tEDITRESULT done = ReplaceMedia(project, static_cast<tEVENT*>(r), text);
            if (done == ER_CHANGED)
                edit.Changed(kEventBits);
            refused = refused || done == ER_REFUSED;
        }
        return edit.changed() ? ER_CHANGED : refused ? ER_REFUSED : ER_SAME;
    }
    case 33: {
        tMEDIA* media = MediaOf(e);
        if (!media)
            return ER_REFUSED;
        if (text == (media->pszTapeName ? media->pszTapeName : L""))
            return ER_SAME;
        CCellEdit edit(project, EDITKIND_MEDIATAPENAME);
        EditTx_SaveMedia(project, UNDOSAVE_MEDIA, media);
        if (NK_SUCCEEDED(Media_SetTapeName(media, text.c_str())))
            edit.Changed(PRJCHG_EVENT);
        return edit.changed() ? ER_CHANGED : ER_SAME;
    }
    default: return ER_REFUSED;
    }
}

int32_t MarkerKind(int view, int id)
{
    const bool name = id == 61 || id == 64 || id == 75;
    switch (view) {
    case EDVIEW_REGIONS: return name ? EDITKIND_REGIONNAME : EDITKIND_MOVEREGION;
    case EDVIEW_COMMANDS:
        return id == 62 ? EDITKIND_COMMANDTYPE : id == 63 ? EDITKIND_COMMANDPARAMETER : name ? EDITKIND_COMMANDNAME
                                                                                              : EDITKIND_MOVECOMMAND;
    case EDVIEW_CDTRACKS: return id == 78 ? EDITKIND_CDITEMTYPE : name ? EDITKIND_CDITEMNAME : EDITKIND_MOVECDITEM;
    case EDVIEW_KEYFRAMES: return name ? EDITKIND_KEYFRAMENAME : EDITKIND_MOVEKEYFRAME;
    default: return name ? EDITKIND_MARKERNAME : EDITKIND_MOVEMARKER;
    }
}

// A mark of the CD layout gets its data block the first time one of its attributes is set.
tMARKERCDDATA* EnsureCdData(_nkmarker* m)
{
    if (!m->pCdData) {
        m->pCdData = Mem_Alloc(sizeof(tMARKERCDDATA));
        if (!m->pCdData)
            return nullptr;
        memset(m->pCdData, 0, sizeof(tMARKERCDDATA));
    }
    m->dwType = MARKER_TYPE_CD;
    return static_cast<tMARKERCDDATA*>(m->pCdData);
}

bool ValidIsrc(const std::wstring& code)
{
    if (code.empty())
        return true;
    if (code.size() != 12)
        return false;
    for (size_t i = 0; i < 12; ++i)
        if (!(i < 5 ? iswalnum(code[i]) : iswdigit(code[i])))
            return false;
    return true;
}

tEDITRESULT SetMarkerCell(tEDITDETAILS* w, int row, int id, const std::wstring& text)
{
    tPROJECT* project = Project();
    tNKLIST* list = ListOfView(w->view);
    auto* m = static_cast<_nkmarker*>(w->rows[static_cast<size_t>(row)]);
    if (!project || MarkerList_IndexOf(list, m) < 0)
        return ER_REFUSED;
    const bool region = w->view == EDVIEW_REGIONS || (w->view == EDVIEW_CDTRACKS && (m->wFlags & 1));
    const std::vector<void*> rows = EditedRows(w, row);
    int64_t t = 0;
    switch (id) {
    case 56: case 57: case 58: case 59: {
        if (!region && (id == 58 || id == 59))
            return ER_REFUSED;
        const int64_t reference = id == 59 ? m->nLength : id == 58 ? m->nPosition + m->nLength : m->nPosition;
        if (!ParseTime(w->view, text, reference, id == 59, id != 58, &t) || t < 0 || (id == 59 && t <= 0))
            return ER_REFUSED;
        if (w->view == EDVIEW_CDTRACKS)
            t = CdTime_RoundToFrame(t);
        break;
    }
    case 62: case 63:
        if (text.size() > COMMANDMARKER_PART_MAX || (id == 62 && text.empty()))
            return ER_REFUSED;
        break;
    case 78:
        if (IsIndexMark(m) || !ValidIsrc(text))
            return ER_REFUSED;
        break;
    case 61: case 64: case 75: break;
    default: return ER_REFUSED;
    }
    CCellEdit edit(project, MarkerKind(w->view, id));
    EditTx_SaveMarkers(project, -1, SaveKindOf(w->view));
    {
        CProjectLock lock(project, 1);
        for (void* r : rows) {
            auto* item = static_cast<_nkmarker*>(r);
            const int index = MarkerList_IndexOf(list, item);
            if (index < 0)
                continue;
            switch (id) {
            case 56: case 57:
                if (item->nPosition != t) {
                    item->nPosition = t;
                    edit.Changed(PRJCHG_MARKERS);
                }
                break;
            case 58: {
                const int64_t at = std::max<int64_t>(0, t - item->nLength);
                if (item->nPosition != at && (item->wFlags & 1)) {
                    item->nPosition = at;
                    edit.Changed(PRJCHG_MARKERS);
                }
                break;
            }
            case 59:
                if ((item->wFlags & 1) && item->nLength != t) {
                    item->nLength = t;
                    edit.Changed(PRJCHG_MARKERS);
                }
                break;
            case 61: case 64: case 75: {
                if (text == item->szName)
                    break;
                _nkmarker* renamed = nullptr;
                if (NK_SUCCEEDED(MarkerList_SetName(list, index, text.c_str(), &renamed)) && renamed) {
                    std::replace(w->rows.begin(), w->rows.end(), static_cast<void*>(item), static_cast<void*>(renamed));
                    edit.Changed(PRJCHG_MARKERS);
                }
                break;
            }
            case 62: case 63: {
                std::wstring type, parameter;
                SplitCommand(item, &type, &parameter);
                (id == 62 ? type : parameter) = text;
                std::vector<wchar_t> joined(COMMANDMARKER_TEXT_MAX);
                if (NK_FAILED(CommandMarker_JoinText(joined.data(), COMMANDMARKER_TEXT_MAX, type.c_str(), parameter.c_str())))
                    break;
                if (item->pszSecond && wcscmp(item->pszSecond, joined.data()) == 0)
                    break;
                const size_t n = wcslen(joined.data()) + 1;
                auto* copy = static_cast<wchar_t*>(Mem_Alloc(n * sizeof(wchar_t)));
                if (!copy)
                    break;
                wmemcpy(copy, joined.data(), n);
                Mem_Free(item->pszSecond);
                item->pszSecond = copy;
                edit.Changed(PRJCHG_MARKERS);
                break;
            }
            case 78: {
                if (IsIndexMark(item))
                    break;
                if (CdData(item) && text == CdData(item)->szIsrc)
                    break;
                if (tMARKERCDDATA* cd = EnsureCdData(item)) {
                    wmemset(cd->szIsrc, 0, 13);
                    wcsncpy(cd->szIsrc, text.c_str(), 12);
                    edit.Changed(PRJCHG_MARKERS);
                }
                break;
            }
            default: break;
            }
        }
        if (edit.changed())
            MarkerList_Sort(list);
    }
    const bool changed = edit.changed();
    return changed ? ER_CHANGED : ER_SAME;
}

bool CanEdit(tEDITDETAILS* w, int row, int position)
{
    const int id = IdAt(w, position);
    const tEDCOLUMN* c = ColumnOf(id);
    if (!c || (c->flags & (COL_RO | COL_CHECK)) || row < 0 || row >= static_cast<int>(w->rows.size()))
        return false;
    void* object = w->rows[static_cast<size_t>(row)];
    if (!StillThere(w, object))
        return false;
    if (EventView(w->view)) {
        const auto* e = static_cast<const tEVENT*>(object);
        if (Recording() || (e->dwFlags & EVF_LOCK))
            return false;
        return (id != 29 && id != 30) || e->pActiveTake;
    }
    const auto* m = static_cast<const _nkmarker*>(object);
    if (id == 78)
        return !IsIndexMark(m);
    if (id == 58 || id == 59)
        return (m->wFlags & 1) != 0;
    return true;
}

// Applies typed text to a cell (and the other selected rows of its column).
tEDITRESULT ApplyCell(tEDITDETAILS* w, int row, int position, const std::wstring& text)
{
    if (!CanEdit(w, row, position))
        return ER_REFUSED;
    const int id = IdAt(w, position);
    const tEDITRESULT r = EventView(w->view) ? SetEventCell(w, row, id, text) : SetMarkerCell(w, row, id, text);
    if (r == ER_CHANGED && !EventView(w->view))
        MarkersChanged();
    return r;
}

// ---- Check boxes ----

bool ToggleCell(tEDITDETAILS* w, int row, int position)
{
    const int id = IdAt(w, position);
    const tEDCOLUMN* c = ColumnOf(id);
    tPROJECT* project = Project();
    if (!c || !(c->flags & COL_CHECK) || !project || row < 0 || row >= static_cast<int>(w->rows.size())
        || !StillThere(w, w->rows[static_cast<size_t>(row)]))
        return false;
    if (EventView(w->view)) {
        auto* e = static_cast<tEVENT*>(w->rows[static_cast<size_t>(row)]);
        if (Recording() || (e->dwFlags & EVF_PROTECTED) || ((e->dwFlags & EVF_LOCK) && id != 12 && id != 13))
            return false;
        if (id == 13) {
            // Selection is no edit: no undo step.
            Event_SetFlagBits(e, EVF_SELECTED, !(e->dwFlags & EVF_SELECTED));
            if (g_MainTrackView)
                TrackView_CommitEventSelection(g_MainTrackView);
            App_OrChanges(&g_PendingChanges, CHG_GENERAL);
            return true;
        }
        if (id == 17 && e->nType != TRACKTYPE_AUDIO)
            return false;
        CCellEdit edit(project, EDITKIND_EVENTSWITCHES);
        EditTx_SaveEvent(project, e, UNDOSAVE_EVENT, 0);
        CProjectLock lock(project, 1);
        NKRESULT hr = NK_E_FAIL;
        if (id == 17) {
            const bool on = !(e->dwFlags & EVF_NORMALIZE);
            hr = Event_SetNormalize(e, on ? 1 : 0, on ? Event_ComputeNormalizeGain(e) : 1.0f);
        } else {
            const uint32_t bit = id == 10 ? EVF_MUTE : id == 12 ? EVF_LOCK : EVF_LOOP;
            hr = Event_SetFlagBits(e, bit, !(e->dwFlags & bit));
        }
        if (NK_SUCCEEDED(hr))
            edit.Changed(kEventBits);
        return edit.changed();
    }
    auto* m = static_cast<_nkmarker*>(w->rows[static_cast<size_t>(row)]);
    if (IsIndexMark(m))
        return false;
    // The disc's copy and emphasis bits are part of the project: one undo step like any edit.
    CCellEdit edit(project, EDITKIND_CDITEMTYPE);
    EditTx_SaveMarkers(project, -1, UNDOSAVE_CDTRACKS);
    CProjectLock lock(project, 1);
    if (tMARKERCDDATA* cd = EnsureCdData(m)) {
        cd->dwFlags ^= id == 76 ? 0x2u : 0x4u;
        edit.Changed(PRJCHG_MARKERS);
    }
    return edit.changed();
}

// ---- The in-place edit ----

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
    if (ApplyCell(w, row, column, text) == ER_REFUSED)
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
    if (!CanEdit(w, row, column))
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

// ---- Clipboard ----

std::vector<int> SelectedRows(tEDITDETAILS* w)
{
    std::vector<int> out;
    for (int i = ListView_GetNextItem(w->grid, -1, LVNI_SELECTED); i >= 0; i = ListView_GetNextItem(w->grid, i, LVNI_SELECTED))
        if (i < static_cast<int>(w->rows.size()))
            out.push_back(i);
    return out;
}

int FocusedRow(tEDITDETAILS* w)
{
    const int focused = ListView_GetNextItem(w->grid, -1, LVNI_FOCUSED);
    if (focused >= 0)
        return focused;
    const std::vector<int> rows = SelectedRows(w);
    return rows.empty() ? -1 : rows.front();
}

HGLOBAL TextBlock(const std::wstring& text)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, (text.size() + 1) * sizeof(wchar_t));
    if (void* p = block ? GlobalLock(block) : nullptr) {
        memcpy(p, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
        GlobalUnlock(block);
    }
    return block;
}

// The selected cells (or whole rows) as tab-separated text, one line a row.
std::wstring CopyText(tEDITDETAILS* w, const std::vector<int>& rows)
{
    std::wstring text;
    for (int row : rows) {
        if (w->cellColumn >= 0) {
            text += CellText(w, row, w->cellColumn);
        } else {
            for (size_t c = 0; c < w->layout.size(); ++c) {
                if (c)
                    text += L'\t';
                text += CellText(w, row, static_cast<int>(c));
            }
        }
        text += L"\r\n";
    }
    return text;
}

// The selected rows in the timeline's data format: the header item and the rows' events or markers.
HGLOBAL CopyRows(tEDITDETAILS* w, const std::vector<int>& rows)
{
    HGLOBAL block = nullptr;
    IStream* stream = ClipStream_BeginBlock(4096, &block);
    if (!stream)
        return nullptr;
    tCLIPHEADER h = {};
    h.kind = CLIPITEM_HEADER;
    h.content = EventView(w->view) ? CLIPITEM_EVENT : w->view == EDVIEW_CDTRACKS ? 0 : 10;
    h.items = w->view == EDVIEW_CDTRACKS ? 0 : static_cast<int32_t>(rows.size());
    h.view = w->view;
    h.firstRow = rows.empty() ? 0 : rows.front();
    h.wholeRows = w->cellColumn < 0 ? 1 : 0;
    h.column = w->cellColumn < 0 ? 0 : IdAt(w, w->cellColumn);
    if (EventView(w->view) && !rows.empty()) {
        int64_t lo = INT64_MAX, hi = INT64_MIN;
        int32_t first = INT32_MAX, last = INT32_MIN;
        for (int row : rows) {
            const auto* e = static_cast<const tEVENT*>(w->rows[static_cast<size_t>(row)]);
            lo = std::min(lo, e->nStart);
            hi = std::max(hi, e->nStart + e->nLength);
            const int32_t index = e->pTrack ? e->pTrack->nListIndex : 0;
            first = std::min(first, index);
            last = std::max(last, index);
        }
        h.lowestRow = first;
        h.rowSpan = last - first + 1;
        h.start = lo;
        h.length = hi - lo;
    }
    NKRESULT hr = ClipStream_WriteHeader(stream, h);
    std::vector<tEVENT*> events;
    for (size_t i = 0; i < rows.size() && NK_SUCCEEDED(hr) && w->view != EDVIEW_CDTRACKS; ++i) {
        void* object = w->rows[static_cast<size_t>(rows[i])];
        if (EventView(w->view)) {
            auto* e = static_cast<tEVENT*>(object);
            events.push_back(e);
            hr = ClipStream_WriteEvent(stream, e, 0, e->pTrack ? e->pTrack->nListIndex : 0, -1);
        } else {
            // The hotkey number stays with the marker it belongs to.
            auto* m = static_cast<_nkmarker*>(object);
            const uint32_t number = m->dwNumber;
            m->dwNumber = 0;
            hr = _nkmarker::Persist(m, stream, 0);
            m->dwNumber = number;
        }
    }
    int32_t refs = 0;
    if (NK_SUCCEEDED(hr) && !events.empty())
        hr = ClipStream_WriteMediaRefs(stream, events.data(), static_cast<int32_t>(events.size()), &refs);
    return ClipStream_EndBlock(stream, block, &h, refs, refs, hr);
}

void Copy(tEDITDETAILS* w)
{
    const std::vector<int> rows = SelectedRows(w);
    if (rows.empty() || !OpenClipboard(w->hwnd))
        return;
    EmptyClipboard();
    if (HGLOBAL data = CopyRows(w, rows))
        if (!SetClipboardData(ClipStream_DataFormat(), data))
            GlobalFree(data);
    if (HGLOBAL text = TextBlock(CopyText(w, rows)))
        if (!SetClipboardData(CF_UNICODETEXT, text))
            GlobalFree(text);
    CloseClipboard();
}

// One undo step around rows deleted, pasted or replaced.
int32_t RowKind(int view, int what)   // what: 0 delete, 1 cut, 2 paste
{
    static const int32_t kinds[8][3] = {
        {0, 0, 0},
        {EDITKIND_DELETEEVENT, EDITKIND_CUTEVENT, EDITKIND_PASTEEVENT},
        {0, 0, 0},
        {EDITKIND_DELETEMARKER, EDITKIND_CUTMARKER, EDITKIND_PASTEMARKER},
        {EDITKIND_DELETEREGION, EDITKIND_CUTREGION, EDITKIND_PASTEREGION},
        {EDITKIND_DELETECOMMAND, EDITKIND_CUTCOMMAND, EDITKIND_PASTECOMMAND},
        {EDITKIND_DELETEKEYFRAME, EDITKIND_CUTKEYFRAME, EDITKIND_PASTEKEYFRAME},
        {EDITKIND_DELETECDITEM, EDITKIND_CUTCDITEM, EDITKIND_PASTECDITEM},
    };
    return view >= 0 && view < 8 ? kinds[view][what] : 0;
}

// Deletes rows' objects from the project (the before-images are the caller's).
void DeleteRowObjects(tEDITDETAILS* w, const std::vector<void*>& objects, CCellEdit& edit)
{
    tPROJECT* project = Project();
    if (EventView(w->view)) {
        for (void* o : objects)
            if (EventExists(o) && NK_SUCCEEDED(Track_DeleteEvent(project, static_cast<tEVENT*>(o), 1)))
                edit.Changed(kEventBits);
        return;
    }
    tNKLIST* list = ListOfView(w->view);
    CProjectLock lock(project, 1);
    for (void* o : objects) {
        const int index = MarkerList_IndexOf(list, static_cast<_nkmarker*>(o));
        if (index < 0)
            continue;
        if (w->view == EDVIEW_CDTRACKS) {
            Mem_Free(static_cast<_nkmarker*>(o)->pCdData);
            static_cast<_nkmarker*>(o)->pCdData = nullptr;
        }
        MarkerList_Delete(list, index);
        edit.Changed(PRJCHG_MARKERS);
    }
}

void SaveRowImages(tEDITDETAILS* w, const std::vector<void*>& objects)
{
    tPROJECT* project = Project();
    if (!EventView(w->view)) {
        EditTx_SaveMarkers(project, -1, SaveKindOf(w->view));
        return;
    }
    std::vector<tTRACK*> saved;
    for (void* o : objects) {
        auto* e = static_cast<tEVENT*>(o);
        if (EventExists(e) && e->pTrack && std::find(saved.begin(), saved.end(), e->pTrack) == saved.end()) {
            EditTx_SaveTrack(project, e->pTrack, UNDOSAVE_TRACKEVENTS, 0);
            saved.push_back(e->pTrack);
        }
    }
}

// Delete (or cut) the selected rows: whole rows of a view that owns its rows.
void DeleteRows(tEDITDETAILS* w, bool cut)
{
    tPROJECT* project = Project();
    if (!project || w->view == EDVIEW_SELECTEDEVENTS || w->cellColumn >= 0 || (EventView(w->view) && Recording()))
        return;
    std::vector<void*> objects;
    for (int row : SelectedRows(w))
        if (StillThere(w, w->rows[static_cast<size_t>(row)]))
            objects.push_back(w->rows[static_cast<size_t>(row)]);
    if (objects.empty())
        return;
    {
        CCellEdit edit(project, RowKind(w->view, cut ? 1 : 0));
        SaveRowImages(w, objects);
        DeleteRowObjects(w, objects, edit);
    }
    if (!EventView(w->view))
        MarkersChanged();
    Rebuild(w);
}

// The clipboard's bytes of a format, copied (the caller frees them), or empty.
std::vector<uint8_t> ClipboardBytes(HWND owner, UINT format)
{
    std::vector<uint8_t> bytes;
    if (!IsClipboardFormatAvailable(format) || !OpenClipboard(owner))
        return bytes;
    if (HANDLE data = GetClipboardData(format)) {
        const SIZE_T size = GlobalSize(data);
        if (const void* from = GlobalLock(data)) {
            bytes.assign(static_cast<const uint8_t*>(from), static_cast<const uint8_t*>(from) + size);
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return bytes;
}

std::wstring ClipboardText(HWND owner)
{
    std::vector<uint8_t> bytes = ClipboardBytes(owner, CF_UNICODETEXT);
    bytes.resize(bytes.size() / sizeof(wchar_t) * sizeof(wchar_t));
    std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    const size_t end = text.find(L'\0');
    if (end != std::wstring::npos)
        text.resize(end);
    return text;
}

IStream* StreamOn(const std::vector<uint8_t>& bytes)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, std::max<size_t>(bytes.size(), 1));
    void* p = block ? GlobalLock(block) : nullptr;
    if (!p) {
        if (block)
            GlobalFree(block);
        return nullptr;
    }
    memcpy(p, bytes.data(), bytes.size());
    GlobalUnlock(block);
    IStream* stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream))) {
        GlobalFree(block);
        return nullptr;
    }
    ULARGE_INTEGER size;
    size.QuadPart = bytes.size();
    stream->SetSize(size);   // the block may be larger than what was copied
    return stream;
}

// The lines of a text, each cut at its first tab when a single column is pasted.
std::vector<std::wstring> Lines(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    std::wstring line;
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'\r' || c == L'\n') {
            lines.push_back(line.substr(0, kTextCap - 1));
            line.clear();
            if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')
                ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(line.substr(0, kTextCap - 1));
    return lines;
}

std::vector<std::wstring> Fields(const std::wstring& line)
{
    std::vector<std::wstring> fields;
    size_t at = 0;
    for (;;) {
        const size_t tab = line.find(L'\t', at);
        fields.push_back(line.substr(at, tab == std::wstring::npos ? std::wstring::npos : tab - at).substr(0, kTextCap));
        if (tab == std::wstring::npos)
            return fields;
        at = tab + 1;
    }
}

// Text into one column from the first selected row down: one line a row, one undo step.
void PasteTextColumn(tEDITDETAILS* w, const std::wstring& text)
{
    tPROJECT* project = Project();
    const int column = w->cellColumn;
    std::vector<int> rows = SelectedRows(w);
    if (!project || column < 0 || rows.empty())
        return;
    if (rows.size() < 2) {
        const int first = rows.front();
        rows.clear();
        for (int r = first; r < static_cast<int>(w->rows.size()); ++r)
            rows.push_back(r);
    }
    const std::vector<std::wstring> lines = Lines(text);
    std::vector<void*> objects;
    for (int r : rows)
        objects.push_back(w->rows[static_cast<size_t>(r)]);
    {
        CCellEdit step(project, EDITKIND_PASTECELL);
        s_Batch = true;
        for (size_t i = 0; i < objects.size() && i < lines.size(); ++i) {
            // The row list follows the edits (a rename moves a marker): find the row again.
            const auto it = std::find(w->rows.begin(), w->rows.end(), objects[i]);
            if (it == w->rows.end())
                continue;
            const int row = static_cast<int>(it - w->rows.begin());
            if (ApplyCell(w, row, column, Fields(lines[i]).front()) == ER_CHANGED)
                step.Changed();
            objects[i] = w->rows[static_cast<size_t>(row)];
        }
        s_Batch = false;
    }
    if (!EventView(w->view))
        MarkersChanged();
    Rebuild(w);
}

// Markers from lines of text, one a line, their fields in the columns shown; the replaced rows go.
void PasteTextRows(tEDITDETAILS* w, const std::wstring& text)
{
    tPROJECT* project = Project();
    tNKLIST* list = ListOfView(w->view);
    if (!project || !list || EventView(w->view) || w->view == EDVIEW_CDTRACKS)
        return;   // events and disc items are not made from text
    std::vector<std::wstring> lines;
    for (const std::wstring& l : Lines(text))
        if (!l.empty())
            lines.push_back(l);
    if (lines.empty() || static_cast<int>(lines.size()) > kMaxPastedRows)
        return;
    std::vector<void*> replaced;
    for (int row : SelectedRows(w))
        if (replaced.size() < lines.size())
            replaced.push_back(w->rows[static_cast<size_t>(row)]);
    {
        CCellEdit step(project, RowKind(w->view, 2));
        EditTx_SaveMarkers(project, -1, SaveKindOf(w->view));
        DeleteRowObjects(w, replaced, step);
        s_Batch = true;
        for (const std::wstring& line : lines) {
            _nkmarker* made = nullptr;
            {
                CProjectLock lock(project, 1);
                if (NK_FAILED(MarkerList_Insert(list, 0, w->view == EDVIEW_REGIONS ? 1 : 0, 0, nullptr, nullptr, &made)) || !made)
                    break;
                if (w->view == EDVIEW_REGIONS)
                    made->wFlags |= 1;
            }
            step.Changed(PRJCHG_MARKERS);
            w->rows.push_back(made);
            const int row = static_cast<int>(w->rows.size()) - 1;
            const std::vector<std::wstring> fields = Fields(line);
            for (size_t k = 0; k < fields.size() && k < w->layout.size(); ++k)
                if (CanEdit(w, row, static_cast<int>(k)))
                    (void)ApplyCell(w, static_cast<int>(std::find(w->rows.begin(), w->rows.end(), made) - w->rows.begin()),
                                    static_cast<int>(k), fields[k]);
            made = static_cast<_nkmarker*>(w->rows.back());
        }
        s_Batch = false;
        CProjectLock lock(project, 1);
        MarkerList_Sort(list);
    }
    MarkersChanged();
    Rebuild(w);
}

// Rows of the timeline's data format. The stream is read whole before anything changes: a cut,
// forged or foreign stream is refused with the project as it was.
bool PasteRows(tEDITDETAILS* w, const std::vector<uint8_t>& bytes)
{
    tPROJECT* project = Project();
    if (!project || bytes.size() < sizeof(tCLIPHEADER))
        return false;
    tCLIPHEADER h = {};
    memcpy(&h, bytes.data(), sizeof(h));
    if (h.kind != CLIPITEM_HEADER || h.items < 0 || h.items > kMaxPastedRows || (h.wholeRows != 0 && h.wholeRows != 1)
        || h.mediaRefs < 0 || h.mediaRefs > h.items)
        return false;
    const int copied = h.items - h.mediaRefs;   // the rows, without the media they reference
    const std::vector<int> selected = SelectedRows(w);
    const bool cellsSelected = w->cellColumn >= 0;
    if (h.wholeRows && cellsSelected) {
        Tell(w, IDS_ED_ROWS_ONTO_CELLS, L"Rows cannot be pasted onto individual cells.", L"", MB_ICONHAND);
        return true;
    }
    if (!h.wholeRows && !cellsSelected) {
        Tell(w, IDS_ED_CELLS_ONTO_ROWS, L"Individual cells cannot be pasted onto rows.", L"", MB_ICONHAND);
        return true;
    }
    const int n = static_cast<int>(selected.size());
    if (n > 1 && n != copied) {
        if (h.wholeRows)
            Tell(w, IDS_ED_ROW_AREA_SIZE, L"The clipboard area and the paste area are not the same size.", L"", MB_ICONHAND);
        else
            Tell(w, IDS_ED_CELL_AREA_SIZE, L"The clipboard area and the paste area are not the same size.", L"", MB_ICONHAND);
        return true;
    }
    if (!h.wholeRows) {
        PasteTextColumn(w, ClipboardText(w->hwnd));
        return true;
    }
    if (w->view == EDVIEW_SELECTEDEVENTS)
        return true;
    const bool compatible = EventView(w->view) ? h.content == CLIPITEM_EVENT
                            : w->view == EDVIEW_CDTRACKS ? h.content == 0 && h.view == EDVIEW_CDTRACKS
                                                         : h.content == 10 && h.view == w->view;
    if (!compatible) {
        Tell(w, EventView(w->view) ? IDS_ED_EVENTS_INCOMPATIBLE : IDS_ED_ROWS_INCOMPATIBLE,
             L"The clipboard data is incompatible with current data in the Edit Details view.", L"", MB_ICONHAND);
        return true;
    }
    // A copy of the disc layout carries no rows: nothing to put in place of the selected ones.
    if (w->view == EDVIEW_CDTRACKS || copied == 0)
        return true;
    // The rows replaced: the selected ones, as many as the copy holds.
    std::vector<void*> replaced;
    for (int row : selected)
        replaced.push_back(w->rows[static_cast<size_t>(row)]);
    if (n == 1 && copied > 1)
        for (int r = selected.front() + 1; r < static_cast<int>(w->rows.size()) && static_cast<int>(replaced.size()) < copied; ++r)
            replaced.push_back(w->rows[static_cast<size_t>(r)]);
    IStream* stream = StreamOn(bytes);
    if (!stream)
        return false;
    bool ok = true;
    if (EventView(w->view)) {
        // Read into holder rows first; then each holder's events go to the track at its source
        // index when that has their type, else to a new track of their type at the end.
        struct tHOLDERS {
            tPROJECT* project;
            std::vector<std::pair<int32_t, tTRACK*>> rows;
        } holders = {project, {}};
        auto holderFor = [](void* context, int32_t type, int32_t row) -> tTRACK* {
            auto* hs = static_cast<tHOLDERS*>(context);
            for (auto& r : hs->rows)
                if (r.first == row)
                    return r.second->nType == type ? r.second : nullptr;
            tTRACK* t = nullptr;
            if (NK_FAILED(Track_AllocBare(&t, hs->project, type, nullptr)) || !t)
                return nullptr;
            hs->rows.push_back({row, t});
            return t;
        };
        tCLIPHEADER read = {};
        int32_t count = 0;
        const NKRESULT hr = ClipStream_Read(project, stream, holderFor, &holders, &read, &count);
        ok = NK_SUCCEEDED(hr) && count == copied;
        if (ok) {
            CCellEdit step(project, EDITKIND_PASTEEVENT);
            SaveRowImages(w, replaced);
            DeleteRowObjects(w, replaced, step);
            std::sort(holders.rows.begin(), holders.rows.end());
            for (auto& r : holders.rows) {
                tNKLIST* tracks = Project_GetTracks(project);
                tTRACK* target = r.first >= 0 && tracks && r.first < tracks->nCount
                                     ? static_cast<tTRACK**>(tracks->pItems)[r.first] : nullptr;
                if (target && target->nType != r.second->nType)
                    target = nullptr;
                if (!target) {
                    if (NK_FAILED(Track_Create(&target, project, r.second->nType, -1, nullptr)) || !target)
                        continue;
                    EditTx_SaveTrack(project, target, UNDOSAVE_TRACKINSERTED, 0);
                    step.Changed(PRJCHG_TRACKLIST);
                } else {
                    EditTx_SaveTrack(project, target, UNDOSAVE_TRACKEVENTS, 0);
                }
                for (int k = 0; k < Track_GetEventCount(r.second); ++k) {
                    tEVENT* from = Track_Events(r.second)[k];
                    tEVENT* copy = nullptr;
                    if (NK_SUCCEEDED(Event_Duplicate(from, &copy, target, read.start + from->nStart)) && copy) {
                        Event_SetFlags(copy, EVF_SELECTED, EVF_SELECTED | EVF_LOCK | EVF_POSITIONLOCK);
                        step.Changed(kEventBits);
                    }
                }
            }
        }
        for (auto& r : holders.rows)
            Track_Destroy(project, r.second);
        if (ok && g_MainTrackView)
            TrackView_CommitEventSelection(g_MainTrackView);
    } else {
        // Every marker is read into a list of its own before the view's list changes.
        tNKLIST* list = ListOfView(w->view);
        tNKLIST* read = nullptr;
        ok = list && NK_SUCCEEDED(Model_CreateList(&read, 4, 16, 16, NKLIST_NOSHRINK | NKLIST_HEAP)) && read;
        if (ok) {
            LARGE_INTEGER past;
            past.QuadPart = sizeof(tCLIPHEADER);
            stream->Seek(past, STREAM_SEEK_SET, nullptr);
            for (int i = 0; i < copied && ok; ++i) {
                int32_t index = -1;
                ok = NK_SUCCEEDED(_nkmarker::Create(stream, 0, read, &index));
            }
            // Regions paste as regions, markers as markers.
            for (int i = 0; ok && i < read->nCount; ++i) {
                auto* m = static_cast<_nkmarker**>(read->pItems)[i];
                ok = m && ((m->wFlags & 1) != 0) == (w->view == EDVIEW_REGIONS) && m->nPosition >= 0 && m->nLength >= 0;
            }
        }
        if (ok) {
            CCellEdit step(project, RowKind(w->view, 2));
            EditTx_SaveMarkers(project, -1, SaveKindOf(w->view));
            DeleteRowObjects(w, replaced, step);
            CProjectLock lock(project, 1);
            for (int i = 0; i < read->nCount; ++i) {
                auto* m = static_cast<_nkmarker**>(read->pItems)[i];
                _nkmarker* made = nullptr;
                if (NK_SUCCEEDED(MarkerList_Insert(list, m->nPosition, m->nLength, 0, m->szName, m->pszSecond, &made)) && made) {
                    made->wFlags = static_cast<uint16_t>((made->wFlags & ~1) | (m->wFlags & 1));
                    step.Changed(PRJCHG_MARKERS);
                }
            }
            MarkerList_Sort(list);
        }
        if (read) {
            MarkerList_Clear(read);
            NkList_Destroy(read);
        }
        if (ok)
            MarkersChanged();
    }
    stream->Release();
    if (!ok)
        Tell(w, IDS_ED_UNREADABLE, L"The clipboard data is damaged or comes from another program.", L"", MB_ICONHAND);
    Rebuild(w);
    return true;
}

void Paste(tEDITDETAILS* w)
{
    if (!Project() || (EventView(w->view) && Recording()))
        return;
    const std::vector<uint8_t> data = ClipboardBytes(w->hwnd, ClipStream_DataFormat());
    if (!data.empty()) {
        if (!PasteRows(w, data))
            Tell(w, IDS_ED_UNREADABLE, L"The clipboard data is damaged or comes from another program.", L"", MB_ICONHAND);
        return;
    }
    const std::wstring text = ClipboardText(w->hwnd);
    if (text.empty())
        return;
    if (w->cellColumn >= 0)
        PasteTextColumn(w, text);
    else
        PasteTextRows(w, text);
}

// ---- The window ----

void Place(tEDITDETAILS* w)
{
    RECT r = {};
    GetClientRect(w->hwnd, &r);
    const int e = std::min<int>(160, std::max<int>(10, static_cast<int>(r.right) / 3));
    int x = 4;
    if (w->show)
        MoveWindow(w->show, x, 4, e, 200, TRUE);
    x += e + 4;
    const int c = std::max<int>(60, static_cast<int>(r.right) - x - 2 * 64 - 12);
    if (w->templates)
        MoveWindow(w->templates, x, 4, c, 200, TRUE);
    x += c + 4;
    if (w->save)
        MoveWindow(w->save, x, 4, 60, 21, TRUE);
    if (w->remove)
        MoveWindow(w->remove, x + 64, 4, 60, 21, TRUE);
    if (w->grid)
        MoveWindow(w->grid, 0, kHeaderHeight, r.right, std::max<int>(0, r.bottom - kHeaderHeight), TRUE);
}

void SetView(tEDITDETAILS* w, int view)
{
    EndEdit(w, false);
    if (view != EDVIEW_EVENTS && BuiltinsOf(view).empty())
        view = EDVIEW_SELECTEDEVENTS;
    w->view = view;
    g_Prefs.editDetailsView = view;
    w->templateIndex = static_cast<int>(g_Prefs.editDetailsTemplates[view]);
    w->cellColumn = -1;
    w->rows.clear();
    if (w->grid)
        SendMessageW(w->grid, LVM_SETITEMCOUNT, 0, 0);
    ApplyTemplate(w);
    Rebuild(w);
    for (int i = 0; w->show && i < static_cast<int>(SendMessageW(w->show, CB_GETCOUNT, 0, 0)); ++i)
        if (static_cast<int>(SendMessageW(w->show, CB_GETITEMDATA, i, 0)) == view)
            SendMessageW(w->show, CB_SETCURSEL, i, 0);
}

void SetTemplate(tEDITDETAILS* w, int index)
{
    EndEdit(w, false);
    w->templateIndex = index;
    ApplyTemplate(w);
    Rebuild(w);
}

void SortBy(tEDITDETAILS* w, int position)
{
    const int id = IdAt(w, position);
    if (!Sortable(id) || w->view == EDVIEW_SELECTEDEVENTS)
        return;
    w->ascending = id == w->sortColumn ? !w->ascending : true;
    w->sortColumn = id;
    ShowSortArrow(w);
    Rebuild(w);
}

HWND Child(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, int id)
{
    return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

LRESULT OnCreate(tEDITDETAILS* w, HWND hwnd)
{
    w->hwnd = hwnd;
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    w->show = Child(hwnd, L"COMBOBOX", L"", WS_TABSTOP | CBS_DROPDOWNLIST, EDCTL_SHOW);
    w->templates = Child(hwnd, L"COMBOBOX", L"", WS_TABSTOP | CBS_DROPDOWN | CBS_AUTOHSCROLL | CBS_SORT, EDCTL_TEMPLATE);
    w->save = Child(hwnd, L"BUTTON", LoadText(IDS_ED_SAVE, L"Save").c_str(), WS_TABSTOP | BS_PUSHBUTTON, EDCTL_SAVE);
    w->remove = Child(hwnd, L"BUTTON", LoadText(IDS_ED_DELETE, L"Delete").c_str(), WS_TABSTOP | BS_PUSHBUTTON, EDCTL_DELETE);
    const struct {
        int view;
        const wchar_t* name;
    } views[] = {{EDVIEW_EVENTS, L"Events"},   {EDVIEW_SELECTEDEVENTS, L"Selected Events"}, {EDVIEW_MARKERS, L"Markers"},
                 {EDVIEW_REGIONS, L"Regions"}, {EDVIEW_COMMANDS, L"Commands"}, {EDVIEW_CDTRACKS, L"Audio CD Track List"}};
    for (const auto& v : views) {
        const LRESULT i = SendMessageW(w->show, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(v.name));
        SendMessageW(w->show, CB_SETITEMDATA, i, v.view);
    }
    w->grid = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS, 0,
                              0, 10, 10, hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(EDCTL_GRID)), nullptr, nullptr);
    if (!w->show || !w->grid || !w->templates)
        return -1;
    SendMessageW(w->grid, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_HEADERDRAGDROP);
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    for (HWND c : {w->show, w->templates, w->save, w->remove})
        if (c)
            SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    int view = g_Prefs.editDetailsView;
    if (view < 0 || view > 7)
        view = EDVIEW_SELECTEDEVENTS;
    SetView(w, view);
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

void HitCell(tEDITDETAILS* w, POINT pt, int* row, int* column)
{
    LVHITTESTINFO hit = {};
    hit.pt = pt;
    SendMessageW(w->grid, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    *row = hit.iItem >= 0 ? hit.iItem : RowAt(w, pt);
    *column = hit.iSubItem;
    if (*column <= 0) {
        // Past the last column or on the first: find the column by its rectangle.
        *column = 0;
        for (int c = 0; *row >= 0 && c < static_cast<int>(w->layout.size()); ++c) {
            RECT r = {};
            r.top = c;
            r.left = LVIR_BOUNDS;
            if (SendMessageW(w->grid, LVM_GETSUBITEMRECT, *row, reinterpret_cast<LPARAM>(&r))) {
                if (c == 0)
                    r.right = r.left + static_cast<LONG>(SendMessageW(w->grid, LVM_GETCOLUMNWIDTH, 0, 0));
                if (pt.x >= r.left && pt.x < r.right)
                    *column = c;
            }
        }
    }
}

void Command(tEDITDETAILS* w, int id)
{
    switch (id) {
    case ID_EDITDETAILS_CUT:
        Copy(w);
        DeleteRows(w, true);
        break;
    case ID_EDITDETAILS_COPY: Copy(w); break;
    case ID_EDITDETAILS_PASTE: Paste(w); break;
    case ID_EDITDETAILS_DELETE: DeleteRows(w, false); break;
    case ID_EDITDETAILS_EDITCELL: BeginEdit(w, FocusedRow(w), std::max(0, w->cellColumn)); break;
    case ID_EDIT_OPEN_IN_TRIMMER:
    case ID_EDIT_TAKE_CHOOSE_ACTIVE: {
        const int row = FocusedRow(w);
        if (w->view != EDVIEW_EVENTS || row < 0 || !StillThere(w, w->rows[static_cast<size_t>(row)]))
            break;
        auto* e = static_cast<tEVENT*>(w->rows[static_cast<size_t>(row)]);
        if (id == ID_EDIT_OPEN_IN_TRIMMER) {
            Trimmer_ShowEvent(nullptr, e);
        } else if (!Recording() && g_MainTrackView) {
            TrackView_ChooseActiveTake(g_MainTrackView, e);
            Rebuild(w);
        }
        break;
    }
    case ID_EDIT_SELECT_IN_MEDIA_POOL: {
        // The selected rows' events, the focused one first; the pool's other media deselected.
        if (w->view != EDVIEW_EVENTS)
            break;
        std::vector<tEVENT*> events;
        const int focused = FocusedRow(w);
        if (focused >= 0 && StillThere(w, w->rows[static_cast<size_t>(focused)]))
            events.push_back(static_cast<tEVENT*>(w->rows[static_cast<size_t>(focused)]));
        for (int row : SelectedRows(w))
            if (row != focused && StillThere(w, w->rows[static_cast<size_t>(row)]))
                events.push_back(static_cast<tEVENT*>(w->rows[static_cast<size_t>(row)]));
        if (events.empty())
            break;
        tNKLIST list = {};
        list.nCount = static_cast<int32_t>(events.size());
        list.nItemSize = sizeof(tEVENT*);
        list.pItems = events.data();
        (void)MediaPoolWnd_ShowAndSelect(WindowHook_FrameWindow(), &list, 0);
        break;
    }
    default: break;
    }
}

// Rows dragged to row target (the row count: past the last): the rows stay where they are and the
// selection moves, to start at the target above it or to end just before the target below it.
void MoveSelection(tEDITDETAILS* w, int target)
{
    const std::vector<int> selected = SelectedRows(w);
    const int count = static_cast<int>(w->rows.size());
    if (selected.empty() || count == 0)
        return;
    target = std::clamp(target, 0, count);
    const int first = selected.front(), last = selected.back();
    const int delta = target < first ? target - first : target > last + 1 ? target - last - 1 : 0;
    if (delta == 0)
        return;
    ListView_SetItemState(w->grid, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    for (int row : selected)
        if (row + delta >= 0 && row + delta < count)
            ListView_SetItemState(w->grid, row + delta, LVIS_SELECTED, LVIS_SELECTED);
    ListView_SetItemState(w->grid, std::clamp(first + delta, 0, count - 1), LVIS_FOCUSED, LVIS_FOCUSED);
    InvalidateRect(w->grid, nullptr, FALSE);
}

// The row a drag lets go over (a point of the grid): above the rows the first, below them past the
// last.
int DropRow(tEDITDETAILS* w, POINT pt)
{
    const int row = RowAt(w, pt);
    if (row >= 0)
        return row;
    const int count = static_cast<int>(w->rows.size());
    RECT r = {};
    r.left = LVIR_BOUNDS;
    if (count > 0 && SendMessageW(w->grid, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r)) && pt.y < r.top)
        return 0;
    return count;
}

void EndRowDrag(tEDITDETAILS* w, const POINT* at)
{
    if (!w->rowDrag)
        return;
    w->rowDrag = false;
    if (GetCapture() == w->hwnd)
        ReleaseCapture();
    if (at) {
        POINT pt = *at;
        MapWindowPoints(w->hwnd, w->grid, &pt, 1);
        MoveSelection(w, DropRow(w, pt));
    }
}

// While the transport plays, the current row's marker takes the play position (one undo step) and
// the next row becomes current: marks are set in time with what is heard.
void StampPlayPosition(tEDITDETAILS* w)
{
    tPROJECT* project = Project();
    tNKLIST* list = ListOfView(w->view);
    const int row = FocusedRow(w);
    if (!project || !list || !g_MainTrackView || !Transport_IsPlaying() || row < 0
        || row >= static_cast<int>(w->rows.size()) || !StillThere(w, w->rows[static_cast<size_t>(row)]))
        return;
    auto* m = static_cast<_nkmarker*>(w->rows[static_cast<size_t>(row)]);
    int64_t t = std::max<int64_t>(0, g_MainTrackView->playPosition);
    if (w->view == EDVIEW_CDTRACKS)
        t = CdTime_RoundToFrame(t);
    {
        CCellEdit edit(project, RowKind(w->view, 2));
        EditTx_SaveMarkers(project, -1, SaveKindOf(w->view));
        CProjectLock lock(project, 1);
        if (m->nPosition != t) {
            m->nPosition = t;
            MarkerList_Sort(list);
            edit.Changed(PRJCHG_MARKERS);
        }
    }
    MarkersChanged();
    Rebuild(w);
    const int next = std::min(row + 1, static_cast<int>(w->rows.size()) - 1);
    ListView_SetItemState(w->grid, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemState(w->grid, next, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(w->grid, next, FALSE);
}

void ContextMenu(tEDITDETAILS* w, POINT screen)
{
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return;
    const bool rows = w->cellColumn < 0 && !SelectedRows(w).empty();
    const bool owned = w->view != EDVIEW_SELECTEDEVENTS && !(EventView(w->view) && Recording());
    const bool cell = w->cellColumn >= 0 && CanEdit(w, FocusedRow(w), w->cellColumn);
    AppendMenuW(menu, MF_STRING | (cell ? 0 : MF_GRAYED), ID_EDITDETAILS_EDITCELL, L"&Edit Cell\tF2");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING | (rows && owned ? 0 : MF_GRAYED), ID_EDITDETAILS_CUT, L"Cu&t\tCtrl+X");
    AppendMenuW(menu, MF_STRING | (SelectedRows(w).empty() ? MF_GRAYED : 0), ID_EDITDETAILS_COPY, L"&Copy\tCtrl+C");
    AppendMenuW(menu, MF_STRING | (owned || w->cellColumn >= 0 ? 0 : MF_GRAYED), ID_EDITDETAILS_PASTE, L"&Paste\tCtrl+V");
    AppendMenuW(menu, MF_STRING | (rows && owned ? 0 : MF_GRAYED), ID_EDITDETAILS_DELETE, L"&Delete\tDel");
    if (w->view == EDVIEW_EVENTS) {
        const bool row = FocusedRow(w) >= 0 && !Recording();
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING | (row ? 0 : MF_GRAYED), ID_EDIT_TAKE_CHOOSE_ACTIVE, L"C&hoose Active Take...");
        AppendMenuW(menu, MF_STRING | (row ? 0 : MF_GRAYED), ID_EDIT_OPEN_IN_TRIMMER, L"Open in T&rimmer");
        AppendMenuW(menu, MF_STRING | (row ? 0 : MF_GRAYED), ID_EDIT_SELECT_IN_MEDIA_POOL, L"Select in &Media Pool");
    }
    SetMenuDefaultItem(menu, ID_EDITDETAILS_EDITCELL, FALSE);
    const int chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, 0, w->hwnd, nullptr);
    DestroyMenu(menu);
    if (chosen)
        Command(w, chosen);
}

LRESULT OnNotify(tEDITDETAILS* w, NMHDR* hdr)
{
    // A column moved or resized by hand: the layout is no longer the built-in template's.
    if (w->grid && hdr->hwndFrom == ListView_GetHeader(w->grid)
        && (hdr->code == HDN_ENDDRAG || hdr->code == HDN_ENDTRACKW || hdr->code == HDN_ENDTRACKA)) {
        if (w->templateIndex < static_cast<int>(BuiltinsOf(w->view).size()))
            SetWindowTextW(w->templates, LoadText(IDS_ED_UNTITLED, L"(Untitled)").c_str());
        return 0;
    }
    if (hdr->idFrom != EDCTL_GRID)
        return 0;
    switch (hdr->code) {
    case LVN_GETDISPINFOW: {
        auto* info = reinterpret_cast<NMLVDISPINFOW*>(hdr);
        if (info->item.mask & LVIF_TEXT) {
            const std::wstring text = CellText(w, info->item.iItem, info->item.iSubItem);
            wcsncpy(info->item.pszText, text.c_str(), static_cast<size_t>(std::max(0, info->item.cchTextMax - 1)));
            if (info->item.cchTextMax > 0)
                info->item.pszText[std::min<int>(static_cast<int>(text.size()), info->item.cchTextMax - 1)] = 0;
        }
        return 0;
    }
    case NM_CLICK: {
        // A click picks a cell (and toggles a check box); Shift or Ctrl on another column picks rows.
        auto* act = reinterpret_cast<NMITEMACTIVATE*>(hdr);
        int row = -1, column = -1;
        HitCell(w, act->ptAction, &row, &column);
        const bool extend = (act->uKeyFlags & (LVKF_SHIFT | LVKF_CONTROL)) != 0;
        w->cellColumn = extend && column != w->cellColumn ? -1 : column;
        if (!extend && row >= 0 && ToggleCell(w, row, column))
            Rebuild(w);
        return 0;
    }
    case NM_DBLCLK: {
        auto* act = reinterpret_cast<NMITEMACTIVATE*>(hdr);
        int row = -1, column = -1;
        HitCell(w, act->ptAction, &row, &column);
        const tEDCOLUMN* c = ColumnOf(IdAt(w, column));
        if (c && !(c->flags & COL_CHECK))
            BeginEdit(w, row, column);
        return 0;
    }
    case NM_RCLICK: {
        POINT pt;
        GetCursorPos(&pt);
        ContextMenu(w, pt);
        return 0;
    }
    case LVN_COLUMNCLICK:
        SortBy(w, reinterpret_cast<NMLISTVIEW*>(hdr)->iSubItem);
        return 0;
    case LVN_BEGINDRAG:
        if (!SelectedRows(w).empty()) {
            w->rowDrag = true;
            SetCapture(w->hwnd);
        }
        return 0;
    case LVN_KEYDOWN: {
        const WORD key = reinterpret_cast<NMLVKEYDOWN*>(hdr)->wVKey;
        const bool ctrl = GetKeyState(VK_CONTROL) < 0;
        if (key == VK_F2) {
            BeginEdit(w, FocusedRow(w), std::max(0, w->cellColumn));
        } else if (key == VK_SPACE && w->cellColumn >= 0) {
            if (ToggleCell(w, FocusedRow(w), w->cellColumn))
                Rebuild(w);
        } else if (key == VK_DELETE) {
            Command(w, ID_EDITDETAILS_DELETE);
        } else if (ctrl && (key == 'C' || key == 'X' || key == 'V')) {
            Command(w, key == 'C' ? ID_EDITDETAILS_COPY : key == 'X' ? ID_EDITDETAILS_CUT : ID_EDITDETAILS_PASTE);
        } else if (ctrl && key == 'A') {
            w->cellColumn = -1;
            ListView_SetItemState(w->grid, -1, LVIS_SELECTED, LVIS_SELECTED);
        }
        return 0;
    }
    default: return 0;
    }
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
    case WM_LBUTTONUP:
        if (w->rowDrag) {
            const POINT at = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            EndRowDrag(w, &at);
            return 0;
        }
        break;
    case WM_CAPTURECHANGED:
    case WM_CANCELMODE:
        if (w->rowDrag && reinterpret_cast<HWND>(lParam) != w->hwnd)
            EndRowDrag(w, nullptr);
        break;
    case WM_COMMAND: {
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        if (id == ID_EDIT_DETAILS_COMMAND) {
            StampPlayPosition(w);
            return 0;
        }
        if (id == EDCTL_SHOW && code == CBN_SELCHANGE) {
            const LRESULT i = SendMessageW(w->show, CB_GETCURSEL, 0, 0);
            if (i >= 0)
                SetView(w, static_cast<int>(SendMessageW(w->show, CB_GETITEMDATA, i, 0)));
            return 0;
        }
        if (id == EDCTL_TEMPLATE && code == CBN_SELCHANGE) {
            const LRESULT i = SendMessageW(w->templates, CB_GETCURSEL, 0, 0);
            if (i >= 0)
                SetTemplate(w, static_cast<int>(SendMessageW(w->templates, CB_GETITEMDATA, i, 0)));
            return 0;
        }
        if (id == EDCTL_SAVE && code == BN_CLICKED) {
            SaveTemplate(w);
            return 0;
        }
        if (id == EDCTL_DELETE && code == BN_CLICKED) {
            DeleteTemplate(w);
            return 0;
        }
        if ((id >= ID_EDITDETAILS_CUT && id <= ID_EDITDETAILS_EDITCELL) || id == ID_EDIT_OPEN_IN_TRIMMER
            || id == ID_EDIT_TAKE_CHOOSE_ACTIVE || id == ID_EDIT_SELECT_IN_MEDIA_POOL) {
            Command(w, id);
            return 0;
        }
        break;
    }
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
    for (HWND c : {w->show, w->templates, w->save, w->remove, w->grid})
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
    g_Prefs.editDetailsView = w->view;
    s_Window = nullptr;
    s_Item = nullptr;
    delete w;
}

void MouseOver(tDOCKITEM*, int, int) {}
// Files dragged onto the window open as File > Open opens them.
enum : int { EDDROP_OVER = 0, EDDROP_DROP = 2, EDDROP_DROPRIGHT = 3 };
enum : LRESULT { EDDROP_ACCEPT = 16, EDDROP_REFUSE = 32648 };
LRESULT Drop(tDOCKITEM* item, void* openList, int x, int y, int phase)
{
    tEDITDETAILS* w = Of(item);
    if (!w || !w->hwnd)
        return 0;
    RECT r = {};
    GetWindowRect(w->hwnd, &r);
    const bool inside = PtInRect(&r, POINT{x, y}) != FALSE;
    auto* list = static_cast<tNKLIST*>(openList);
    switch (phase) {
    case EDDROP_OVER: return inside ? EDDROP_ACCEPT : EDDROP_REFUSE;
    case EDDROP_DROP:
    case EDDROP_DROPRIGHT:
        if (inside && list && OpenList_GetCount(list) > 0)
            (void)WindowHook_OpenFileList(list);
        return 1;
    default: return 0;
    }
}

const tDOCKITEMOPS kOps = {ClientProc, Reparent, Create, Destroy, MouseOver, Drop, nullptr, nullptr};

} // namespace

int EditDetails_InitModule(HINSTANCE)
{
    return 1;
}

void EditDetails_Cleanup(HINSTANCE) {}

void EditDetails_SetTemplateStore(HNKMETRIC store)
{
    s_Store = store;
}

NKRESULT EditDetails_Show(HWND, int close)
{
    if (s_Item) {
        WindowHook_ToggleOpenDockItem(s_Item, close);
        return NK_S_OK;
    }
    WINDOWPLACEMENT wp = {sizeof(wp)};
    wp.showCmd = SW_SHOWNORMAL;
    wp.rcNormalPosition = {40, 20, 700, 320};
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
    // The rows follow the project, its lists and the selection; a cell being edited keeps its edit.
    if (tEDITDETAILS* w = Of(item))
        if (!w->edit)
            Rebuild(w);
}

bool EditDetails_GetState(tEDITDETAILSSTATE* state)
{
    tEDITDETAILS* w = s_Window;
    if (!w || !state)
        return false;
    *state = {};
    state->window = w->hwnd;
    state->show = w->show;
    state->grid = w->grid;
    state->edit = w->edit;
    state->templates = w->templates;
    state->save = w->save;
    state->remove = w->remove;
    state->view = w->view;
    state->rows = static_cast<int>(w->rows.size());
    state->templateIndex = w->templateIndex;
    state->sortColumn = w->sortColumn;
    state->ascending = w->ascending ? 1 : 0;
    state->cellColumn = w->cellColumn;
    state->columnCount = std::min<int>(static_cast<int>(w->layout.size()), 32);
    for (int i = 0; i < state->columnCount; ++i)
        state->columns[i] = w->layout[static_cast<size_t>(i)].id;
    return true;
}

void EditDetails_SetView(int view)
{
    if (s_Window)
        SetView(s_Window, view);
}

void* EditDetails_RowObject(int row)
{
    tEDITDETAILS* w = s_Window;
    if (!w || row < 0 || row >= static_cast<int>(w->rows.size()))
        return nullptr;
    return w->rows[static_cast<size_t>(row)];
}
