// Edit Details: the columns, the window record's helpers, the rows' cell text and their sorting.
#include "editing/edit_details_internal.h"

namespace editdetails {

// ---- Columns ----

namespace {

// An id listed here also needs a case in EventCell() or MarkerCell() and, unless it is COL_NOSORT,
// in the matching compare function. Without them the defaults give an empty cell and treat all
// rows as equal. Ids up to 33 belong to events, those from 56 to markers.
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

} // namespace

// The result points into the static table and stays valid. An unknown id, 0 included, gives null.
const tEDCOLUMN* ColumnOf(int id)
{
    for (const tEDCOLUMN& c : kColumns)
        if (c.id == id)
            return &c;
    return nullptr;
}

// ---- The window ----

bool s_Batch = false;   // a paste fills a column inside its own undo step

tEDITDETAILS* EditDetails_Of(const tDOCKITEM* item)
{
    return DockClient_Record<tEDITDETAILS>(item);
}

// Null while there is no main track view; the functions below then behave as if the lists were
// empty.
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

// The result is never null, but it points to shared storage. The CD format is filled in anew by
// each call because its offset depends on the current project, so use it before asking again.
const tTIMEFORMAT* Format(int view)
{
    static tTIMEFORMAT none = {};
    static tTIMEFORMAT cd = {};
    if (view == EDVIEW_CDTRACKS) {
        // The disc counts in CD frames from its first track's pregap.
        cd = {};
        cd.nKind = TIMEFMT_TIMEFRAMES;
        // An audio CD has 75 frames to the second, so 150 frames are two seconds.
        cd.dFrameRate = 75.0;
        cd.nOffset = Project() ? Project_GetCdPregapOffset(Project()) : 0;
        return &cd;
    }
    return g_MainTrackView ? &g_MainTrackView->timeFormat : &none;
}

// Null for the two event views as well as without a project, since events live in the tracks or
// the selection. Callers test the list before looping.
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
    // EDVIEW_MARKERS has no case of its own and is served here.
    default: return UNDOSAVE_MARKERS;
    }
}

namespace {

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

} // namespace

// Compares addresses only and never looks inside the object, so it can be asked about a pointer
// whose event is already gone. It walks the tracks until it finds a match.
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
    // The view decides where to look. In the selected events view an event that is still in the
    // project but no longer selected counts as gone, and its row goes blank until the next
    // Rebuild().
    if (w->view == EDVIEW_EVENTS)
        return EventExists(object);
    const tNKLIST* list = w->view == EDVIEW_SELECTEDEVENTS ? (g_MainTrackView ? g_MainTrackView->selectedEvents : nullptr)
                                                           : ListOfView(w->view);
    for (int i = 0; list && i < list->nCount; ++i)
        if (static_cast<void* const*>(list->pItems)[i] == object)
            return true;
    return false;
}

namespace {

// Starts, ends and positions pass false for length; lengths, snap and take offsets, and timecodes
// pass true.
std::wstring TimeText(int view, int64_t t, bool length)
{
    wchar_t text[128] = {};
    NkNanoTimeToTextN(text, 128, Format(view), t, length ? NKTIME_DURATION : 0);
    return text;
}

} // namespace

// Null when the event has no active take or the take has no media, so callers must check. The
// event itself must not be null.
tMEDIA* MediaOf(const tEVENT* e)
{
    return e->pActiveTake ? e->pActiveTake->pMedia : nullptr;
}

bool IsIndexMark(const _nkmarker* m)
{
    return CdLayout_IsIndexMark(m);
}

// Null for a mark that carries no CD data.
const tMARKERCDDATA* CdData(const _nkmarker* m)
{
    return static_cast<const tMARKERCDDATA*>(m->pCdData);
}

namespace {

// Copy permitted (bit 0x2 set) shows the "Prot" box clear; a mark without CD data is protected.
bool CdFlag(const _nkmarker* m, int id)
{
    const uint32_t flags = CdData(m) ? CdData(m)->dwFlags : 0;
    // The two boxes read their bits in opposite senses. Flags of 0 give "Prot" set and "Emph"
    // clear; flags of 0x6 give "Prot" clear and "Emph" set.
    return id == 76 ? (flags & 0x2) == 0 : (flags & 0x4) != 0;
}

// Both the cell text and the sorting ask here, so a ticked box and its place in the order agree.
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

} // namespace

// Either output may be null when only one part is wanted. The extra element in each buffer leaves
// room for the terminator.
void SplitCommand(const _nkmarker* m, std::wstring* type, std::wstring* parameter)
{
    wchar_t t[COMMANDMARKER_PART_MAX + 1] = {}, p[COMMANDMARKER_PART_MAX + 1] = {};
    CommandMarker_SplitText(t, COMMANDMARKER_PART_MAX + 1, p, COMMANDMARKER_PART_MAX + 1, m->pszSecond);
    if (type)
        *type = t;
    if (parameter)
        *parameter = p;
}

namespace {

std::wstring EventCell(int view, const tEVENT* e, int id)
{
    const tTAKE* take = e->pActiveTake;
    const tMEDIA* media = MediaOf(e);
    switch (id) {
    // nListIndex counts from 0, the column from 1: index 0 shows as "1".
    case 1: return e->pTrack ? std::to_wstring(e->pTrack->nListIndex + 1) : L"";
    case 4: return TimeText(view, e->nStart, false);
    case 5: return TimeText(view, e->nStart + e->nLength, false);
    case 6: return TimeText(view, e->nLength, true);
    // The timecode is the media's own start plus how far into it the take begins. Media starting
    // at 01:00:00 with a take offset of 5 s shows 01:00:05, and an event 10 s long then has
    // 01:00:15 in the next column.
    case 7: return take && media ? TimeText(view, media->tTimecodeIn + take->nOffset, true) : L"";
    case 8: return take && media ? TimeText(view, media->tTimecodeIn + take->nOffset + e->nLength, true) : L"";
    case 10: case 12: case 13: case 16: case 17: return EventFlag(e, id) ? L"X" : L"";
    case 18: return TimeText(view, e->nSnapOffset, true);
    case 26: return std::to_wstring(Event_GetTakeCount(e));
    case 28: return media ? std::wstring(media->szPath) : L"";
    case 29:
        if (!take)
            return L"";
        // A null name and an empty one both show the placeholder. Sorting by this column goes
        // through this text too, so unnamed takes sort under the placeholder.
        return take->pszName && take->pszName[0] ? std::wstring(take->pszName) : LoadText(IDS_TAKE_UNNAMED, L"<Unnamed Take>");
    case 30: return take ? TimeText(view, take->nOffset, true) : L"";
    case 33: return media && media->pszTapeName ? std::wstring(media->pszTapeName).substr(0, 259) : L"";
    default: return L"";
    }
}

std::wstring MarkerCell(int view, const _nkmarker* m, int id)
{
    // In the CD view an index mark shows no end, length, boxes or ISRC; those cells stay blank for
    // it.
    const bool index = view == EDVIEW_CDTRACKS && IsIndexMark(m);
    switch (id) {
    case 56: case 57: return TimeText(view, m->nPosition, false);
    case 58: return index ? L"" : TimeText(view, m->nPosition + m->nLength, false);
    case 59: return index ? L"" : TimeText(view, m->nLength, true);
    // Three columns of different views show the same field, szName.
    case 61: case 64: case 75: return m->szName;
    case 62: case 63: {
        std::wstring type, parameter;
        SplitCommand(m, &type, &parameter);
        return id == 62 ? type : parameter;
    }
    case 73: case 74: {
        // Starting at -1 makes a value the call leaves unset read as invalid. A track below 1
        // shows "Invalid Track"; for the index, 0 is a blank cell and only a negative number is
        // invalid.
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

} // namespace

// Returns 0 for a position outside the layout. No column has that id, so callers can test it as
// "no column".
int IdAt(const tEDITDETAILS* w, int position)
{
    return position >= 0 && position < static_cast<int>(w->layout.size()) ? w->layout[static_cast<size_t>(position)].id : 0;
}

std::wstring CellText(tEDITDETAILS* w, int row, int position)
{
    if (row < 0 || row >= static_cast<int>(w->rows.size()) || !IdAt(w, position))
        return L"";
    // This test must come before the row is dereferenced. While an undo job runs, the flag alone
    // answers and the project's lists are not walked.
    if ((g_AppFlags & APPF_UNDOJOB) || !StillThere(w, w->rows[static_cast<size_t>(row)]))
        return L"";
    const int id = IdAt(w, position);
    // StillThere() has just found the pointer in this view's own list, so the cast fits the object
    // even if the view changed after the rows were built.
    if (EventView(w->view))
        return EventCell(w->view, static_cast<const tEVENT*>(w->rows[static_cast<size_t>(row)]), id);
    return MarkerCell(w->view, static_cast<const _nkmarker*>(w->rows[static_cast<size_t>(row)]), id);
}

// ---- Sorting ----

namespace {

// Reduces a 64-bit difference to its sign. Returning it as an int would cut it off: a difference
// of 4294967296 would become 0 and look like a tie.
int Sign(int64_t d)
{
    return d < 0 ? -1 : d > 0 ? 1 : 0;
}

// Compares by character code, not by language, so capitals come first: "Zebra" (Z is 90) sorts
// before "apple" (a is 97).
int Compare(const std::wstring& a, const std::wstring& b)
{
    const int r = wcscmp(a.c_str(), b.c_str());
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// A row without the take (or media) a column needs comes first.
int Missing(bool a, bool b)
{
    // The arguments say what is absent. Missing(true, false) is -1; when both are absent it is 0,
    // and callers then need a second check before they dereference either side.
    return a == b ? 0 : a ? -1 : 1;
}

int CompareEvents(int id, const tEVENT* a, const tEVENT* b)
{
    const tTAKE* ta = a->pActiveTake;
    const tTAKE* tb = b->pActiveTake;
    switch (id) {
    // An event without a track counts as index 0, the same as the first track.
    case 1: return Sign((a->pTrack ? a->pTrack->nListIndex : 0) - (b->pTrack ? b->pTrack->nListIndex : 0));
    case 4: return Sign(a->nStart - b->nStart);
    case 5: return Sign(a->nStart + a->nLength - b->nStart - b->nLength);
    case 6: return Sign(a->nLength - b->nLength);
    case 18: return Sign(a->nSnapOffset - b->nSnapOffset);
    case 7: case 8: {
        auto in = [id](const tEVENT* e) {
            const tMEDIA* m = MediaOf(e);
            // Without a take or media the timecode counts as 0 here, although the cell is blank.
            const int64_t t = e->pActiveTake && m ? m->tTimecodeIn + e->pActiveTake->nOffset : 0;
            return id == 8 ? t + e->nLength : t;
        };
        return Sign(in(a) - in(b));
    }
    // Ascending order puts the ticked rows first.
    case 10: case 12: case 13: case 16: case 17: return EventFlag(a, id) == EventFlag(b, id) ? 0 : EventFlag(a, id) ? -1 : 1;
    case 26: return Sign(Event_GetTakeCount(a) - Event_GetTakeCount(b));
    case 28: case 33: {
        // A nonzero r means one side lacks media. If r is 0 and a lacks it, so does b, and the
        // rows tie.
        if (const int r = Missing(!MediaOf(a), !MediaOf(b)); r || !MediaOf(a))
            return r;
        // These columns hold plain text, so the view passed makes no difference. Texts that agree
        // in their first 260 characters tie and fall through to the track order.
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

// Returns 0 for a tie, which SortRows() then settles by view. Column 75 has no case because it is
// marked COL_NOSORT.
int CompareMarkers(int id, const _nkmarker* a, const _nkmarker* b)
{
    switch (id) {
    case 56: case 57: return Sign(a->nPosition - b->nPosition);
    case 58: return Sign(a->nPosition + a->nLength - b->nPosition - b->nLength);
    case 59: return Sign(a->nLength - b->nLength);
    case 61: case 64: return Compare(a->szName, b->szName);
    case 62: case 63: return Compare(MarkerCell(EDVIEW_COMMANDS, a, id), MarkerCell(EDVIEW_COMMANDS, b, id));
    case 73: case 74: {
        // The raw numbers are compared, not the cell text, so 10 follows 9, and invalid values of
        // -1 come before valid ones.
        int ta = -1, ia = -1, tb = -1, ib = -1;
        CdLayout_GetTrackAndIndex(a, &ta, &ia);
        CdLayout_GetTrackAndIndex(b, &tb, &ib);
        return id == 73 ? Sign(ta - tb) : Sign(ia - ib);
    }
    case 76: case 77: return CdFlag(a, id) == CdFlag(b, id) ? 0 : CdFlag(a, id) ? -1 : 1;
    // A mark without CD data compares as an empty ISRC and so comes before any filled one.
    case 78: return Compare(CdData(a) ? CdData(a)->szIsrc : L"", CdData(b) ? CdData(b)->szIsrc : L"");
    default: return 0;
    }
}

// Numbered markers before unnumbered ones, numbers in order.
int CompareNumbers(const _nkmarker* a, const _nkmarker* b)
{
    // 0 stands for unnumbered. The cast makes the subtraction signed and 64 bits wide; in unsigned
    // 32-bit arithmetic 2 - 5 would wrap to a large positive number and reverse the order.
    if (a->dwNumber && b->dwNumber)
        return Sign(static_cast<int64_t>(a->dwNumber) - b->dwNumber);
    return a->dwNumber ? -1 : b->dwNumber ? 1 : 0;
}

} // namespace

bool Sortable(int id)
{
    const tEDCOLUMN* c = ColumnOf(id);
    return c && !(c->flags & COL_NOSORT);
}

namespace {

void SortRows(tEDITDETAILS* w)
{
    const int id = w->sortColumn;
    // The selected events view keeps the order of the selection list whatever sort column is set.
    if (!id || !Sortable(id) || w->view == EDVIEW_SELECTEDEVENTS)
        return;
    const bool up = w->ascending;
    const int view = w->view;
    auto less = [id, up, view](void* x, void* y) {
        int r = 0;
        if (EventView(view)) {
            const auto* a = static_cast<const tEVENT*>(x);
            const auto* b = static_cast<const tEVENT*>(y);
            // Column 1 already uses the full track and start order, so the tie-break below would
            // only repeat it.
            r = id == 1 ? TrackThenStart(a, b) : CompareEvents(id, a, b);
            if (!r && id != 1)
                r = TrackThenStart(a, b);
        } else {
            const auto* a = static_cast<const _nkmarker*>(x);
            const auto* b = static_cast<const _nkmarker*>(y);
            r = CompareMarkers(id, a, b);
            // Ties go to the marker number for markers and regions, and to the position for
            // commands and keyframes. CD tracks have no second key.
            if (!r && (view == EDVIEW_MARKERS || view == EDVIEW_REGIONS))
                r = CompareNumbers(a, b);
            else if (!r && (view == EDVIEW_COMMANDS || view == EDVIEW_KEYFRAMES))
                r = CompareMarkers(56, a, b);
        }
        // Descending order reverses the tie-breaks too. Equal rows must give false in both
        // directions, since the sort requires a strict ordering; negating the ascending test would
        // break that.
        return up ? r < 0 : r > 0;
    };
    // Being stable, the sort leaves rows that tie on every key in the order Rebuild() collected
    // them, ascending or descending.
    std::stable_sort(w->rows.begin(), w->rows.end(), less);
}

} // namespace

void ShowSortArrow(tEDITDETAILS* w)
{
    HWND header = w->grid ? ListView_GetHeader(w->grid) : nullptr;
    // The index serves as both layout position and header item, so the header must hold the
    // layout's columns in the same order.
    for (int i = 0; header && i < static_cast<int>(w->layout.size()); ++i) {
        HDITEMW item = {};
        item.mask = HDI_FORMAT;
        Header_GetItem(header, i, &item);
        // The format is read, altered and written back so that its other bits, such as alignment,
        // survive. Clearing both arrows on each column removes the one left by an earlier sort.
        item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        if (w->layout[static_cast<size_t>(i)].id == w->sortColumn)
            item.fmt |= w->ascending ? HDF_SORTUP : HDF_SORTDOWN;
        Header_SetItem(header, i, &item);
    }
}

// Row indexes kept elsewhere, such as editRow, are not adjusted here and may mean a different
// object afterwards.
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
        // The grid is told only the number of rows, and the flag keeps its scroll position. The
        // repaint is needed even when the count is unchanged, because the same row numbers may now
        // stand for other objects.
        SendMessageW(w->grid, LVM_SETITEMCOUNT, w->rows.size(), LVSICF_NOSCROLL);
        InvalidateRect(w->grid, nullptr, FALSE);
    }
}

} // namespace editdetails
