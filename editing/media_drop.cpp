// Media files dropped on the main timeline become events: across time (one file after another on
// one track of each kind), across tracks (each file on its own track) or as takes of one event, in
// one undo step with the pool additions, new tracks, events, takes and groups inside it.
#include "editing/media_drop.h"
#include "timeline/timeline.h"

#include <wchar.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editing/snap.h"
#include "editing/tools.h"
#include "include/event.h"
#include "include/media.h"
#include "include/prefs.h"
#include "include/take.h"
#include "include/track.h"
#include "media/media.h"
#include "media/open_list.h"
#include "model/app_state.h"
#include "model/event.h"
#include "model/event_groups.h"
#include "model/project.h"
#include "model/take.h"
#include "model/track.h"
#include "nkerror.h"
#include "nklist.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "timeline/displaylist.h"
#include "timeline/trackview.h"

namespace {

const int32_t kEditKindMediaDrop = 598;
const LRESULT kCursorAccept = 16;
const LRESULT kCursorRefuse = 32648;
// The kinds of the open list a drop places (bit kind - 1): media of every sort.
const uint32_t kMediaKindBits = 0x2 | 0x4 | 0x8 | 0x10;

// Stream kinds in the order of places: video above audio.
const int32_t kKinds[] = {TRACKTYPE_VIDEO, TRACKTYPE_AUDIO};

tNKLIST* Tracks(tPROJECT* p)
{
    return p ? Project_GetTracks(p) : nullptr;
}

int TrackCount(tPROJECT* p)
{
    tNKLIST* t = Tracks(p);
    return t ? t->nCount : 0;
}

tTRACK* TrackAt(tPROJECT* p, int index)
{
    tNKLIST* t = Tracks(p);
    return t && index >= 0 && index < t->nCount ? static_cast<tTRACK**>(t->pItems)[index] : nullptr;
}

bool Accepts(const tTRACK* t, int32_t kind)
{
    return t && (t->nType == kind || t->nType == 0);
}

int PlaceOf(int32_t kind)
{
    return kind == TRACKTYPE_VIDEO ? 0 : 1;
}

// One stream of one dropped file.
struct tITEM {
    std::wstring path;
    int      fileIndex;
    int32_t  kind;
    tMEDIA*  media;
    int64_t  length;
    int64_t  rangeStart;
    int64_t  rangeLength;
    int64_t  start;
    tTRACK*  track;      // the target, once placed
    tEVENT*  event;      // the event made or the target of a takes drop
};

bool IsShortcut(const std::wstring& path)
{
    return path.size() > 4 && _wcsicmp(path.c_str() + path.size() - 4, L".lnk") == 0;
}

int64_t DropLength(tMEDIA* media, tMEDIASTREAM* stream)
{
    if (stream->nType == MEDIASTREAM_VIDEO && Media_IsStillImage(media))
        return g_Prefs.defVideoStillLength > 0 ? g_Prefs.defVideoStillLength : 50000000;
    return stream->tLength;
}

struct tDROPSTATE {
    int  mode = 0;
    bool hasMedia = false;
};

tDROPSTATE s_Drop;

// The files that could not be read join the drop's detail lines; the drop site shows them in one
// box with those it could not read itself.
void ReportUnreadable(const std::vector<std::wstring>& bad)
{
    for (const std::wstring& path : bad)
        NkErrorHandler_DetailsAddString((int32_t)NK_E_OPENFAILED, L"%s", path.c_str());
}

tTRACK* MakeTrack(tPROJECT* project, int32_t kind, int row)
{
    const int limit = Project_GetTrackLimit(kind);
    if (limit >= 0 && Project_CountTracksOfType(project, kind) >= limit)
        return nullptr;
    tTRACK* t = nullptr;
    const int index = std::clamp(row, 0, TrackCount(project));
    if (NK_FAILED(Track_Create(&t, project, kind, index, nullptr)) || !t)
        return nullptr;
    EditTx_SaveTrack(project, t, UNDOSAVE_TRACKINSERTED, 0);
    EditTx_MarkDirty(project);
    return t;
}

// The track a kind goes onto from row r: the track there when it takes the kind, else the neighbour
// on the kind's side (video above, audio below), else a new track on that side.
tTRACK* TrackForKind(tPROJECT* project, int32_t kind, int* row)
{
    const int r = *row;
    tTRACK* here = TrackAt(project, r);
    if (Accepts(here, kind))
        return here;
    if (!here)
        return MakeTrack(project, kind, r);
    const bool before = PlaceOf(kind) < PlaceOf(here->nType);
    const int neighbour = before ? r - 1 : r + 1;
    if (tTRACK* n = TrackAt(project, neighbour); n && Accepts(n, kind)) {
        *row = neighbour;
        return n;
    }
    if (before) {
        tTRACK* t = MakeTrack(project, kind, r);
        *row = r + 1;   // the row the pointer was over moved down
        return t;
    }
    *row = r + 1;
    return MakeTrack(project, kind, r + 1);
}

tEVENT* MakeEvent(tPROJECT* project, tTRACK* track, int64_t start, int64_t length, std::vector<tTRACK*>& saved)
{
    if (std::find(saved.begin(), saved.end(), track) == saved.end()) {
        saved.push_back(track);
        EditTx_SaveTrack(project, track, UNDOSAVE_TRACKEVENTS, 0);
    }
    tEVENT* e = nullptr;
    if (NK_FAILED(Event_CreateEmpty(&e, project, track, std::max<int64_t>(start, 0), std::max<int64_t>(length, 1))))
        return nullptr;
    EditTx_MarkDirty(project);
    return e;
}

bool AddTakeOf(tPROJECT* project, tEVENT* e, const tITEM& item)
{
    tTAKE source = {};
    source.nOffset = item.rangeStart;
    source.nLength = item.rangeLength >= 0 ? item.rangeLength : item.length;
    EditTx_SaveEvent(project, e, UNDOSAVE_EVENT, 0);
    if (NK_FAILED(Event_AddTake(project, e, item.media, &source, 0, 1, 1)))
        return false;
    EditTx_MarkDirty(project);
    return true;
}

// The media of the list's entries, opened into the project's pool; entries that cannot be read
// are named in bad.
std::vector<tITEM> OpenItems(tPROJECT* project, tNKLIST* list, uint32_t streamFilter, std::vector<std::wstring>& bad,
                             bool* hasProject)
{
    std::vector<tITEM> items;
    bool poolSaved = false;
    const int count = OpenList_GetCount(list);
    for (int i = 0; i < count; ++i) {
        const tOPENLISTENTRY* entry = OpenList_GetEntry(list, i);
        if (!entry)
            continue;
        if (entry->nKind == OPENKIND_PROJECT) {
            *hasProject = true;
            continue;
        }
        std::wstring path = entry->szPath;
        // The list resolved shortcuts already: one still named here points at nothing.
        if (IsShortcut(path)) {
            bad.push_back(path);
            continue;
        }
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            bad.push_back(entry->szPath);
            continue;
        }
        if (!poolSaved) {
            EditTx_SaveMedia(project, UNDOSAVE_MEDIAPOOL, nullptr);
            poolSaved = true;
        }
        tMEDIA* media = nullptr;
        int32_t added = 0;
        if (NK_FAILED(MediaPool_FindOrOpen(&project->mediaPool, path.c_str(), &media, 0, &added)) || !media) {
            bad.push_back(entry->szPath);
            continue;
        }
        if (added)
            EditTx_MarkDirty(project);
        bool any = false;
        for (int32_t kind : kKinds) {
            if (!(streamFilter & (kind == TRACKTYPE_AUDIO ? 1u : 2u)))
                continue;
            tMEDIASTREAM* stream = Media_FindStream(media, kind == TRACKTYPE_AUDIO ? MEDIASTREAM_AUDIO : MEDIASTREAM_VIDEO);
            if (!stream)
                continue;
            const uint32_t mask = entry->dwStreamMask;
            if (mask && !(mask & (1u << stream->nStreamNumber)) && !(mask & (kind == TRACKTYPE_AUDIO ? 1u : 2u)))
                continue;
            tITEM item = {};
            item.path = path;
            item.fileIndex = i;
            item.kind = kind;
            item.media = media;
            const bool ranged = (entry->dwFlags & 8) != 0;
            item.rangeStart = ranged ? entry->tStart : 0;
            item.rangeLength = ranged ? entry->tLength : -1;
            item.length = ranged && entry->tLength > 0 ? entry->tLength : DropLength(media, stream);
            if (item.length <= 0)
                continue;
            items.push_back(item);
            any = true;
        }
        if (!any)
            bad.push_back(entry->szPath);
    }
    return items;
}

} // namespace

NKRESULT TrackView_PerformMediaDrop(tTRACKVIEW* view, tNKLIST* list, int mode, int row, int64_t time,
                                    uint32_t streamFilter, int onRuler, int64_t* end)
{
    if (end)
        *end = -1;
    tPROJECT* project = view ? view->project : nullptr;
    if (!project || !OpenList_GetCount(list))
        return NK_S_FALSE;
    NKRESULT hr = EditTx_Begin(project, kEditKindMediaDrop, L"DropOpDrop");
    if (NK_FAILED(hr))
        return hr;
    std::vector<std::wstring> bad;
    bool hasProject = false;
    std::vector<tITEM> items = OpenItems(project, list, streamFilter ? streamFilter : 3, bad, &hasProject);
    tTOOLSTATE* st = Tools_Of(view);
    tEVENT* hitEvent = mode == TVDROP_ASTAKES ? st->hit.event : nullptr;
    if (hasProject)
        onRuler = 1;   // with a project among the files every stream goes to a new track
    if (row < 0)
        row = 0;
    if (onRuler)
        row = std::min(std::max(view->firstRow, 0), TrackCount(project));
    std::vector<tTRACK*> saved;
    int64_t earliest = -1, latest = -1;
    if (time < 0)
        time = 0;
    if (mode == TVDROP_ACROSSTRACKS) {
        int r = row;
        for (tITEM& item : items) {
            tTRACK* t = onRuler ? nullptr : TrackAt(project, r);
            if (!Accepts(t, item.kind))
                t = MakeTrack(project, item.kind, r);
            ++r;
            if (!t)
                continue;
            item.track = t;
            item.start = time;
            item.event = MakeEvent(project, t, time, item.length, saved);
        }
    } else {
        // One track for each kind, found from the row under the pointer in the order of places.
        tTRACK* kindTrack[2] = {};
        int r = row;
        for (int32_t kind : kKinds) {
            if (std::none_of(items.begin(), items.end(), [&](const tITEM& i) { return i.kind == kind; }))
                continue;
            if (hitEvent && hitEvent->nType == kind) {
                kindTrack[PlaceOf(kind)] = hitEvent->pTrack;
                continue;
            }
            if (onRuler) {
                kindTrack[PlaceOf(kind)] = MakeTrack(project, kind, r);
                ++r;
                continue;
            }
            int at = r;
            kindTrack[PlaceOf(kind)] = TrackForKind(project, kind, &at);
            r = at;
        }
        if (mode == TVDROP_ASTAKES) {
            tEVENT* target[2] = {};
            for (tITEM& item : items) {
                const int place = PlaceOf(item.kind);
                if (!kindTrack[place])
                    continue;
                if (!target[place]) {
                    target[place] = hitEvent && hitEvent->nType == item.kind
                                        ? hitEvent
                                        : MakeEvent(project, kindTrack[place], time, item.length, saved);
                }
                item.track = kindTrack[place];
                item.event = target[place];
            }
        } else {
            int64_t t = time;
            int file = -1;
            int64_t longest = 0;
            for (tITEM& item : items) {
                if (item.fileIndex != file) {
                    t += longest;
                    if (file >= 0 && g_Prefs.autoOverlapMedia)
                        t -= g_Prefs.defaultTransitionSize;
                    if (t < 0)
                        t = 0;
                    longest = 0;
                    file = item.fileIndex;
                }
                longest = std::max(longest, item.length);
                tTRACK* track = kindTrack[PlaceOf(item.kind)];
                if (!track)
                    continue;
                item.track = track;
                item.start = t;
                item.event = MakeEvent(project, track, t, item.length, saved);
            }
        }
    }
    // Takes, and the files' events grouped.
    for (tITEM& item : items) {
        if (!item.event)
            continue;
        if (!AddTakeOf(project, item.event, item)) {
            bad.push_back(item.path);
            continue;
        }
        if (mode != TVDROP_ASTAKES) {
            if (earliest < 0 || item.event->nStart < earliest)
                earliest = item.event->nStart;
            latest = std::max(latest, item.event->nStart + item.event->nLength);
        }
    }
    bool groupsSaved = false;
    for (size_t i = 0; i < items.size(); ++i) {
        if (mode == TVDROP_ASTAKES)
            break;
        std::vector<tEVENT*> mates;
        for (size_t k = 0; k < items.size(); ++k)
            if (items[k].fileIndex == items[i].fileIndex && items[k].event)
                mates.push_back(items[k].event);
        if (mates.size() < 2 || (i > 0 && items[i - 1].fileIndex == items[i].fileIndex))
            continue;
        if (!groupsSaved) {
            EditTx_SaveEventGroups(project);
            groupsSaved = true;
        }
        tEVENTGROUP* group = nullptr;
        if (NK_SUCCEEDED(EventGroup_Create(project, 0, &group, nullptr)) && group)
            for (tEVENT* e : mates) {
                EditTx_SaveEvent(project, e, UNDOSAVE_EVENT, 0);
                EventGroup_AddEvent(project, group, e);
            }
        EditTx_MarkDirty(project);
    }
    (void)earliest;
    if (end)
        *end = latest;
    Project_UpdateLength(project, 0, 0);
    hr = EditTx_End(project, 0);
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
    TrackView_InvalidateParts(view, 0x7fff);
    ReportUnreadable(bad);
    return hr;
}

LRESULT TrackView_Drop(tTRACKVIEW* view, void* openList, int screenX, int screenY, int phase)
{
    tNKLIST* list = static_cast<tNKLIST*>(openList);
    if (!view || !view->hwnd)
        return kCursorRefuse;
    POINT pt = {screenX, screenY};
    ScreenToClient(view->hwnd, &pt);
    const RECT& area = view->panes[TVP_TRACKAREA]->rect;
    if (pt.x < area.left && pt.x >= area.left - 4)
        pt.x = area.left;
    const uint32_t code = TrackView_HitTestPoint(view, pt.x, pt.y);
    const int pane = (int)((code >> 16) & 0xf);
    int dropClass = 0;
    if (pane == TVP_TRACKAREA)
        dropClass = HitPart_DropClass(code & 0xffff);
    else if (pane == TVP_TRACKLIST)
        dropClass = 8;
    else if (pane == TVP_MARKERBAR || pane == TVP_RULER || pane == TVP_MARKERBAR2 || pane == TVP_MARKERBAR3)
        dropClass = 10;
    switch (phase) {
    case TVDROP_OVER: {
        uint32_t bits = 0;
        for (int i = 0; i < OpenList_GetCount(list); ++i)
            if (const tOPENLISTENTRY* e = OpenList_GetEntry(list, i))
                if (e->nKind >= 1 && e->nKind <= 31)
                    bits |= 1u << (e->nKind - 1);
        s_Drop.hasMedia = (bits & (kMediaKindBits | 0x20)) != 0;
        return s_Drop.hasMedia && dropClass != 0 && !(g_AppFlags & APPF_RECORDING) ? kCursorAccept : kCursorRefuse;
    }
    case TVDROP_LEAVE:
        view->dropMode = g_Prefs.defaultExplorerDragMode;
        return 0;
    case TVDROP_QUERY: {
        // The right button during a drag another window runs: the next placement.
        view->dropMode = (view->dropMode + 1) % 3;
        return 0;
    }
    case TVDROP_DROP:
    case TVDROP_DROPRIGHT: {
        if (dropClass == 0 || !OpenList_GetCount(list) || (g_AppFlags & APPF_RECORDING))
            return 0;
        int mode = view->dropMode;
        uint32_t filter = 3;
        if (phase == TVDROP_DROPRIGHT) {
            HMENU menu = TrackView_CreateDropMenu();
            const UINT chosen = menu ? (UINT)TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screenX, screenY,
                                                            0, view->hwnd, nullptr)
                                     : 0;
            if (menu)
                DestroyMenu(menu);
            if (!TrackView_DropMenuPlacement(chosen, &mode, &filter))
                return 0;
        }
        // The hit record names the track and event under the drop.
        TrackArea_HitTest(view, view->panes[TVP_TRACKAREA], pt.x, pt.y);
        int row = TrackView_TrackAtY(view, pt.y);
        if (row < 0)
            row = pt.y < area.top ? 0 : TrackCount(view->project);
        int64_t time = TrackView_XToTime(view, pt.x);
        if (!(GetKeyState(VK_SHIFT) & 0x8000))
            time = TrackView_SnapTimeAll(view, time);
        TrackView_PerformMediaDrop(view, list, mode, row, time, filter, dropClass == 10);
        if (phase == TVDROP_DROP)
            view->dropMode = g_Prefs.defaultExplorerDragMode;
        return 0;
    }
    default:
        return 0;
    }
}

HMENU TrackView_CreateDropMenu()
{
    HMENU menu = CreatePopupMenu();
    HMENU video = CreatePopupMenu(), audio = CreatePopupMenu();
    if (!menu || !video || !audio) {
        for (HMENU m : {menu, video, audio})
            if (m)
                DestroyMenu(m);
        return nullptr;
    }
    AppendMenuW(menu, MF_STRING, ID_DROP_ACROSSTIME, L"Add Across &Time");
    AppendMenuW(menu, MF_STRING, ID_DROP_ACROSSTRACKS, L"Add Across T&racks");
    AppendMenuW(menu, MF_STRING, ID_DROP_ASTAKES, L"Add as Ta&kes");
    AppendMenuW(video, MF_STRING, ID_DROP_VIDEOACROSSTIME, L"Add Across &Time");
    AppendMenuW(video, MF_STRING, ID_DROP_VIDEOACROSSTRACKS, L"Add Across T&racks");
    AppendMenuW(video, MF_STRING, ID_DROP_VIDEOASTAKES, L"Add as Ta&kes");
    AppendMenuW(audio, MF_STRING, ID_DROP_AUDIOACROSSTIME, L"Add Across &Time");
    AppendMenuW(audio, MF_STRING, ID_DROP_AUDIOACROSSTRACKS, L"Add Across T&racks");
    AppendMenuW(audio, MF_STRING, ID_DROP_AUDIOASTAKES, L"Add as Ta&kes");
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(video), L"&Video Only");
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(audio), L"&Audio Only");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, IDCANCEL, L"Cancel");
    return menu;
}

bool TrackView_DropMenuPlacement(UINT command, int* mode, uint32_t* filter)
{
    static const struct {
        UINT id;
        int mode;
        uint32_t filter;
    } kPlacements[] = {
        {ID_DROP_ACROSSTIME, TVDROP_ACROSSTIME, 3},       {ID_DROP_ACROSSTRACKS, TVDROP_ACROSSTRACKS, 3},
        {ID_DROP_ASTAKES, TVDROP_ASTAKES, 3},             {ID_DROP_VIDEOACROSSTIME, TVDROP_ACROSSTIME, 2},
        {ID_DROP_VIDEOACROSSTRACKS, TVDROP_ACROSSTRACKS, 2}, {ID_DROP_VIDEOASTAKES, TVDROP_ASTAKES, 2},
        {ID_DROP_AUDIOACROSSTIME, TVDROP_ACROSSTIME, 1},  {ID_DROP_AUDIOACROSSTRACKS, TVDROP_ACROSSTRACKS, 1},
        {ID_DROP_AUDIOASTAKES, TVDROP_ASTAKES, 1},
    };
    for (const auto& p : kPlacements)
        if (p.id == command) {
            *mode = p.mode;
            *filter = p.filter;
            return true;
        }
    return false;
}

NKRESULT TrackView_AddMedia(const wchar_t* path, int)
{
    tTRACKVIEW* view = g_MainTrackView;
    if (!view || !view->project)
        return NK_S_FALSE;
    if (!path || !*path)
        return NK_E_INVALIDARG;
    tNKLIST* list = nullptr;
    NKRESULT hr = OpenList_AddEntry(&list, path, 0, 0, -1, 0, OPENLIST_NODATA, 0, 0);
    if (NK_FAILED(hr))
        return hr;
    int64_t start = 0, length = 0;
    TrackView_GetSelectionRange(view, &start, &length);
    const int row = view->mainExt ? view->mainExt->focusTrack : 0;
    int64_t end = -1;
    hr = TrackView_PerformMediaDrop(view, list, TVDROP_ACROSSTIME, row < 0 ? 0 : row, start, 3, 0, &end);
    OpenList_Destroy(list);
    if (NK_FAILED(hr))
        return hr;
    if (end > start && g_Prefs.autoOverlapMedia && end - start > g_Prefs.defaultTransitionSize)
        end -= g_Prefs.defaultTransitionSize;
    TrackView_SetCursor(view, end > start ? end : start, 0);
    TrackView_ScrollToCursor(view, 15);
    return hr;
}
