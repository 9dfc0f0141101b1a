// Media files dropped on the main timeline become events: across time (one file after another on
// one track of each kind), across tracks (each file on its own track) or as takes of one event, in
// one undo step with the pool additions, new tracks, events, takes and groups inside it.
#include "editing/media_drop.h"

#include "editing/fx_drop.h"
#include "plugins/chooser/plugin_drag.h"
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
#include "mediapool/mediapool.h"
#include "model/app_state.h"
#include "model/event.h"
#include "model/event_groups.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/ripple.h"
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
    double   rate;       // 0: the event's own; else the rate a loop plays at to fill its length
    tTRACK*  track;      // the target, once placed
    tEVENT*  event;      // the event made or the target of a takes drop
    int      rowId = -1; // the planned row
};

bool IsShortcut(const std::wstring& path)
{
    return path.size() > 4 && _wcsicmp(path.c_str() + path.size() - 4, L".lnk") == 0;
}

// A path media can come from: an existing file, or a pseudo-path the media model opens itself
// (an image sequence, a generated media, a subclip). A shortcut still named here could not be
// read: shortcuts are resolved before.
bool IsMediaPath(const std::wstring& path)
{
    if (IsShortcut(path))
        return false;
    if (MetaPath_IsMeta(path.c_str()))
        return true;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// What a media gets once it arrived: its loop analysis, and its peaks when they are wanted now.
void MediaArrived(tMEDIA* media)
{
    Media_QueueLoopAnalysis(media);
    if (Media_WantsPeaksOnArrival())
        Media_BuildMissingPeaks(media);
}

// The length a stream takes on the timeline: its own, the default length of a still image, or
// for a loop tagged with its tempo (or beats) its length at the project's tempo.
int64_t DropLength(tMEDIA* media, const tMEDIASTREAM* stream, double projectTempo)
{
    if (stream->nType == MEDIASTREAM_VIDEO && Media_IsStillImage(media))
        return g_Prefs.defVideoStillLength > 0 ? g_Prefs.defVideoStillLength : 50000000;
    if (stream->nType != MEDIASTREAM_AUDIO || (stream->dwFlags & STREAMF_FAILED) || !(projectTempo > 0))
        return stream->tLength;
    tLOOPINFO info = {};
    const uint32_t rate = stream->audio.pFormat ? stream->audio.pFormat->nSamplesPerSec : 0;
    const int64_t samples = stream->audio.nSampleCount;
    if (!rate || samples <= 0 || Media_ReadLoopInfo(media, &info) != NK_S_OK)
        return stream->tLength;
    const uint32_t f = info.dwFlags;
    double tempo = 0.0;
    if ((f & 0x1) || ((f & 0x8) && !(f & 0x4)))
        tempo = 0.0;   // a one-shot keeps its length
    else if (f & 0x4)
        tempo = info.fTempo;
    else if (info.nBeats)
        tempo = info.nBeats / (static_cast<double>(samples) / rate) * 60.0;
    if (!(tempo > 0.0))
        return stream->tLength;
    return static_cast<int64_t>(tempo / projectTempo * (static_cast<double>(samples) * 1e7 / rate));
}

double TempoOf(tPROJECT* project)
{
    return project ? Project_GetTempo(project) : 0.0;
}

// A loop laid out at the project's tempo plays at the rate that fills its length.
double MatchingRate(const tMEDIASTREAM* stream, int64_t dropLength)
{
    if (stream->nType != MEDIASTREAM_AUDIO || dropLength <= 0 || dropLength == stream->tLength)
        return 0.0;
    return std::clamp(static_cast<double>(stream->tLength) / static_cast<double>(dropLength), EVENT_RATE_MIN,
                      EVENT_RATE_MAX);
}

// One stream of a file from the range start, for the range length or (negative) to its end.
tITEM ItemOf(const std::wstring& path, int fileIndex, int32_t kind, tMEDIA* media, const tMEDIASTREAM* stream,
             int64_t rangeStart, int64_t rangeLength, double tempo)
{
    tITEM item = {};
    item.path = path;
    item.fileIndex = fileIndex;
    item.kind = kind;
    item.media = media;
    item.rangeStart = rangeStart;
    item.rangeLength = rangeLength;
    const int64_t whole = DropLength(media, stream, tempo);
    item.length = rangeLength > 0 ? rangeLength : whole - rangeStart;
    if (rangeLength < 0)
        item.rate = MatchingRate(stream, whole);
    return item;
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

// The rows a drop plans on: the project's tracks, with the new tracks it would make inserted where
// they would go. A drop is planned first (for its ghosts and for the drop itself) and then made.
struct tPLANROW {
    int32_t type;
    tTRACK* track;    // null: a new track of the type
    int     id;       // stays with the row while rows are inserted above it
};

struct tPLAN {
    std::vector<tPLANROW> rows;
    int newTracks[2] = {};   // by place
    int nextId = 0;
};

tPLAN PlanRows(tPROJECT* project)
{
    tPLAN plan;
    for (int i = 0; i < TrackCount(project); ++i) {
        tTRACK* t = TrackAt(project, i);
        plan.rows.push_back({t->nType, t, i});
    }
    plan.nextId = (int)plan.rows.size();
    return plan;
}

int IdAt(const tPLAN& plan, int index)
{
    return index >= 0 && index < (int)plan.rows.size() ? plan.rows[index].id : -1;
}

int IndexOfId(const tPLAN& plan, int id)
{
    for (int i = 0; id >= 0 && i < (int)plan.rows.size(); ++i)
        if (plan.rows[i].id == id)
            return i;
    return -1;
}

const tPLANROW* RowOf(const tPLAN& plan, int index)
{
    return index >= 0 && index < (int)plan.rows.size() ? &plan.rows[index] : nullptr;
}

bool RowAccepts(const tPLANROW* r, int32_t kind)
{
    return r && (r->type == kind || r->type == 0);
}

// A new track of the kind at the row, within the kind's track limit: its row's id, -1 when none may
// be made.
int PlanTrack(tPROJECT* project, tPLAN& plan, int32_t kind, int row)
{
    const int limit = Project_GetTrackLimit(kind);
    if (limit >= 0 && Project_CountTracksOfType(project, kind) + plan.newTracks[PlaceOf(kind)] >= limit)
        return -1;
    const int index = std::clamp(row, 0, (int)plan.rows.size());
    plan.rows.insert(plan.rows.begin() + index, tPLANROW{kind, nullptr, plan.nextId++});
    ++plan.newTracks[PlaceOf(kind)];
    return plan.rows[index].id;
}

// The row (its id) a kind goes onto from row r: the track there when it takes the kind, else the
// neighbour on the kind's side (video above, audio below), else a new track on that side.
int PlanRowForKind(tPROJECT* project, tPLAN& plan, int32_t kind, int* row)
{
    const int r = *row;
    const tPLANROW* here = RowOf(plan, r);
    if (RowAccepts(here, kind))
        return here->id;
    if (!here)
        return PlanTrack(project, plan, kind, r);
    const bool before = PlaceOf(kind) < PlaceOf(here->type);
    const int neighbour = before ? r - 1 : r + 1;
    if (RowAccepts(RowOf(plan, neighbour), kind)) {
        *row = neighbour;
        return IdAt(plan, neighbour);
    }
    if (before) {
        const int made = PlanTrack(project, plan, kind, r);
        *row = r + 1;   // the row the pointer was over moved down
        return made;
    }
    *row = r + 1;
    return PlanTrack(project, plan, kind, r + 1);
}

// The steps of a drop. Each opens an edit of its own: inside a drop's edit they join it, and when
// media are added without a drop (opening a file) each is an undo step.

// A new track of the kind at the row (limited to the track list), focused; null at the kind's
// track limit or when it cannot be made.
tTRACK* MakeTrack(tTRACKVIEW* view, tPROJECT* project, int32_t kind, int row)
{
    const int limit = Project_GetTrackLimit(kind);
    if (limit >= 0 && Project_CountTracksOfType(project, kind) >= limit)
        return nullptr;
    tTRACK* t = nullptr;
    if (NK_FAILED(Track_Create(&t, project, kind, std::clamp(row, 0, TrackCount(project)), nullptr)) || !t)
        return nullptr;
    if (view && view->mainExt)
        view->mainExt->focusTrack = t->nListIndex;
    (void)EditTx_Begin(project, EDITKIND_ADDTRACK, L"DDSMakeDropTrack");
    (void)EditTx_SaveTrack(project, t, UNDOSAVE_TRACKINSERTED, 0);
    EditTx_MarkDirty(project);
    (void)EditTx_End(project, 0);
    return t;
}

// Makes the planned new tracks, top to bottom, so that each lands at its planned index.
void MakePlannedTracks(tTRACKVIEW* view, tPROJECT* project, tPLAN& plan)
{
    for (int i = 0; i < (int)plan.rows.size(); ++i)
        if (!plan.rows[i].track)
            plan.rows[i].track = MakeTrack(view, project, plan.rows[i].type, i);
}

tEVENT* MakeEvent(tPROJECT* project, tTRACK* track, int64_t start, int64_t length, std::vector<tTRACK*>& saved)
{
    (void)EditTx_Begin(project, EDITKIND_ADDEVENT, L"DDSMakeEmptyEvent");
    if (std::find(saved.begin(), saved.end(), track) == saved.end()) {
        saved.push_back(track);
        (void)EditTx_SaveTrack(project, track, UNDOSAVE_TRACKEVENTS, 0);
    }
    tEVENT* e = nullptr;
    if (NK_FAILED(Event_CreateEmpty(&e, project, track, std::max<int64_t>(start, 0), std::max<int64_t>(length, 1))))
        e = nullptr;
    else
        EditTx_MarkDirty(project);
    (void)EditTx_End(project, e ? 0 : 1);
    return e;
}

bool AddTakeOf(tPROJECT* project, tEVENT* e, const tITEM& item)
{
    tTAKE source = {};
    source.nOffset = item.rangeStart;
    source.nLength = item.rangeLength >= 0 ? item.rangeLength : item.length;
    (void)EditTx_Begin(project, EDITKIND_ADDTAKE, L"DDSDropStream");
    EditTx_SaveEvent(project, e, UNDOSAVE_EVENT, 0);
    const bool added = NK_SUCCEEDED(Event_AddTake(project, e, item.media, &source, 0, 1, 1));
    // The take is named after the media's region its range matches, else after the media.
    wchar_t name[260];
    if (added && e->pActiveTake
        && Media_GetRegionNameAt(item.media, item.rangeStart, item.rangeLength, name, 260, 1) == NK_S_OK && name[0]) {
        CProjectLock hold(project, 1);
        Take_SetName(e->pActiveTake, name);
    }
    if (added && item.rate > 0.0 && item.rate != 1.0 && e->nType == TRACKTYPE_AUDIO) {
        // The loop keeps its pitch at the new rate.
        Event_SetPlaybackRate(e, item.rate, 0);
        Event_SetStretchMethod(e, 1, (e->props.pAudio->dwAudioFlags & EVAUDIO_LOCKPITCH) ? 1 : 0);
    }
    if (added)
        EditTx_MarkDirty(project);
    (void)EditTx_End(project, added ? 0 : 1);
    return added;
}

// One new group of the events.
void GroupEvents(tPROJECT* project, const std::vector<tEVENT*>& events, const wchar_t* text)
{
    (void)EditTx_Begin(project, EDITKIND_CREATEGROUP, text);
    EditTx_SaveEventGroups(project);
    tEVENTGROUP* group = nullptr;
    const bool made = NK_SUCCEEDED(EventGroup_Create(project, 0, &group, nullptr)) && group;
    for (tEVENT* e : events) {
        if (!made)
            break;
        EditTx_SaveEvent(project, e, UNDOSAVE_EVENT, 0);
        EventGroup_AddEvent(project, group, e);
    }
    if (made)
        EditTx_MarkDirty(project);
    (void)EditTx_End(project, made ? 0 : 1);
}

// The media of a path in the project's pool, opened when it is not there yet, and put into the
// Media Pool's selected bin; the pool's growth is its own step ("Media Added To Project").
NKRESULT AddForDrop(tPROJECT* project, const wchar_t* path, tMEDIA** media)
{
    *media = nullptr;
    (void)EditTx_Begin(project, EDITKIND_MEDIAADDED, path);
    EditTx_SaveMedia(project, UNDOSAVE_MEDIAPOOL, nullptr);
    int32_t added = 0;
    NKRESULT hr;
    {
        CProjectLock hold(project, 1);
        hr = MediaPool_FindOrOpen(&project->mediaPool, path, media, 0, &added);
    }
    if (NK_SUCCEEDED(hr) && *media)
        MediaPoolWnd_AddMediaToSelectedBin((*media)->szPath);
    if (NK_SUCCEEDED(hr) && *media && added)
        EditTx_MarkDirty(project);
    (void)EditTx_End(project, 0);
    if (NK_SUCCEEDED(hr) && *media)
        MediaArrived(*media);
    return NK_SUCCEEDED(hr) && !*media ? NK_E_FAIL : hr;
}

// The media of the list's entries, opened into the project's pool; entries that cannot be read
// are named in bad.
std::vector<tITEM> OpenItems(tPROJECT* project, tMEDIAPOOL* pool, tNKLIST* list, uint32_t streamFilter,
                             std::vector<std::wstring>& bad, bool* hasProject, double tempo)
{
    std::vector<tITEM> items;
    const int count = OpenList_GetCount(list);
    for (int i = 0; i < count; ++i) {
        const tOPENLISTENTRY* entry = OpenList_GetEntry(list, i);
        if (!entry)
            continue;
        if (entry->nKind == OPENKIND_PROJECT) {
            *hasProject = true;
            continue;
        }
        // A shortcut dropped stands for its target (the Explorer hands its files on unsniffed).
        wchar_t resolved[OPENLIST_PATH_CHARS];
        (void)Explorer_ResolveShortcut(entry->szPath, resolved, OPENLIST_PATH_CHARS);
        std::wstring path = resolved;
        if (!IsMediaPath(path)) {
            bad.push_back(path);
            continue;
        }
        // Without a project (the ghosts of a drag) the media are only read, no edit records them.
        tMEDIA* media = nullptr;
        NKRESULT opened = NK_E_FAIL;
        if (project) {
            opened = AddForDrop(project, path.c_str(), &media);
        } else if (pool) {
            opened = MediaPool_FindOrOpen(pool, path.c_str(), &media, 0, nullptr);
            if (NK_SUCCEEDED(opened) && media)
                MediaArrived(media);
        }
        if (NK_FAILED(opened) || !media) {
            bad.push_back(entry->szPath);
            continue;
        }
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
            const bool ranged = (entry->dwFlags & 8) != 0;
            tITEM item = ItemOf(path, i, kind, media, stream, ranged ? entry->tStart : 0, ranged ? entry->tLength : -1,
                                tempo);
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

bool InGroup(const tEVENTGROUP* group, const tEVENT* e)
{
    const tNKLIST* m = group ? group->pMembers : nullptr;
    for (int32_t i = 0; m && i < m->nCount; ++i)
        if (static_cast<const uint64_t*>(m->pItems)[i] == e->nId)
            return true;
    return false;
}

// Takes dropped on an event: its kind's items become its takes, the other streams stay out. Over an
// event of a kind no file has, the drop goes in as over empty space.
void KeepKindOfTarget(std::vector<tITEM>& items, tEVENT*& target)
{
    if (!target)
        return;
    const int32_t kind = target->nType;
    if (std::none_of(items.begin(), items.end(), [&](const tITEM& i) { return i.kind == kind; })) {
        target = nullptr;
        return;
    }
    items.erase(std::remove_if(items.begin(), items.end(), [&](const tITEM& i) { return i.kind != kind; }),
                items.end());
}

// The rows and starts of the items: across tracks each stream on its own row from the row under
// the pointer; across time and as takes one row for each kind (the hit event's track for its
// kind in a takes drop), the files one after another across time.
void PlanDrop(tPROJECT* project, tPLAN& plan, std::vector<tITEM>& items, int mode, int row, int64_t time,
              tEVENT* hitEvent, bool onRuler)
{
    if (row < 0)
        row = 0;
    if (time < 0)
        time = 0;
    if (mode == TVDROP_ACROSSTRACKS) {
        int r = row;
        for (tITEM& item : items) {
            const tPLANROW* here = onRuler ? nullptr : RowOf(plan, r);
            item.rowId = here && RowAccepts(here, item.kind) ? here->id : PlanTrack(project, plan, item.kind, r);
            item.start = time;
            ++r;
        }
        return;
    }
    int kindRow[2] = {-1, -1};
    int r = row;
    for (int32_t kind : kKinds) {
        if (std::none_of(items.begin(), items.end(), [&](const tITEM& i) { return i.kind == kind; }))
            continue;
        if (hitEvent && hitEvent->nType == kind && hitEvent->pTrack) {
            kindRow[PlaceOf(kind)] = IdAt(plan, hitEvent->pTrack->nListIndex);
            continue;
        }
        if (onRuler) {
            kindRow[PlaceOf(kind)] = PlanTrack(project, plan, kind, r);
            ++r;
            continue;
        }
        int at = r;
        kindRow[PlaceOf(kind)] = PlanRowForKind(project, plan, kind, &at);
        r = at;
    }
    int64_t t = time;
    int file = -1;
    int64_t longest = 0;
    for (tITEM& item : items) {
        item.rowId = kindRow[PlaceOf(item.kind)];
        if (mode == TVDROP_ASTAKES) {
            item.start = hitEvent && hitEvent->nType == item.kind ? hitEvent->nStart : time;
            continue;
        }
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
        item.start = t;
    }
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
    std::vector<tITEM> items =
        OpenItems(project, &project->mediaPool, list, streamFilter ? streamFilter : 3, bad, &hasProject,
                  TempoOf(project));
    tTOOLSTATE* st = Tools_Of(view);
    tEVENT* hitEvent = mode == TVDROP_ASTAKES ? st->hit.event : nullptr;
    if (hasProject) {
        onRuler = 1;   // with a project among the files every stream goes to a new track
        hitEvent = nullptr;
    }
    KeepKindOfTarget(items, hitEvent);
    if (row < 0)
        row = 0;
    if (onRuler)
        row = std::min(std::max(view->firstRow, 0), TrackCount(project));
    std::vector<tTRACK*> saved;
    int64_t earliest = -1, latest = -1;
    tPLAN plan = PlanRows(project);
    PlanDrop(project, plan, items, mode, row, time, hitEvent, onRuler != 0);
    MakePlannedTracks(view, project, plan);
    tEVENT* target[2] = {};
    for (tITEM& item : items) {
        const int index = IndexOfId(plan, item.rowId);
        item.track = index >= 0 ? plan.rows[index].track : nullptr;
        if (!item.track)
            continue;
        if (mode == TVDROP_ASTAKES) {
            const int place = PlaceOf(item.kind);
            if (!target[place])
                target[place] = hitEvent && hitEvent->nType == item.kind
                                    ? hitEvent
                                    : MakeEvent(project, item.track, item.start, item.length, saved);
            item.event = target[place];
        } else {
            item.event = MakeEvent(project, item.track, item.start, item.length, saved);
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
    if (mode == TVDROP_ASTAKES && target[0] && target[1]) {
        // The takes of both kinds play together: one group, the one a target already belongs to.
        EditTx_SaveEventGroups(project);
        tEVENTGROUP* group = nullptr;
        for (tEVENT* e : target) {
            int32_t position = 0;
            if (!group && e->nGroupCount > 0)
                group = EventGroup_FindOfEvent(project, &position, e);
        }
        if (group || (NK_SUCCEEDED(EventGroup_Create(project, 0, &group, nullptr)) && group))
            for (tEVENT* e : target)
                if (!InGroup(group, e)) {
                    EditTx_SaveEvent(project, e, UNDOSAVE_EVENT, 0);
                    EventGroup_AddEvent(project, group, e);
                }
        EditTx_MarkDirty(project);
    }
    for (size_t i = 0; i < items.size(); ++i) {
        if (mode == TVDROP_ASTAKES)
            break;
        std::vector<tEVENT*> mates;
        for (size_t k = 0; k < items.size(); ++k)
            if (items[k].fileIndex == items[i].fileIndex && items[k].event)
                mates.push_back(items[k].event);
        if (mates.size() >= 2 && (i == 0 || items[i - 1].fileIndex != items[i].fileIndex))
            GroupEvents(project, mates, L"DDSDropMakeGroups");
    }
    // What lay after the drop point makes room for it when post-edit ripple is on.
    if (mode != TVDROP_ASTAKES && earliest >= 0 && latest > earliest) {
        Ripple_Record(project, nullptr, earliest, earliest, 0, 0, 0, 1);
        for (const tITEM& item : items)
            if (item.event && item.track) {
                Ripple_AddEvent(project, item.event);
                Ripple_AddAffectedTrack(project, item.track);
            }
        Ripple_SetSpan(project, -1, latest - earliest);
        Ripple_ApplyByMode(project, 1);
    }
    if (end)
        *end = latest;
    Project_UpdateLength(project, 0, 0);
    hr = EditTx_End(project, 0);
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
    TrackView_InvalidateParts(view, TVPART_ALL);
    ReportUnreadable(bad);
    return hr;
}

namespace {

// The ghosts of a drag over the view: the dragged files are read once, at the first move over the
// view, for their streams and lengths; every move places them as the drop would.
struct tDRAGGHOSTS {
    const tNKLIST*     list = nullptr;
    int                count = 0;
    bool               hasProject = false;
    std::vector<tITEM> items;
    std::vector<RECT>  rects;
    std::vector<uint8_t> kinds;
    POINT              point = {};
    int                dropClass = 0;
};
tDRAGGHOSTS s_Ghosts;

void ClearDragGhosts(tTRACKVIEW* view)
{
    if (view && view->ghostRects == s_Ghosts.rects.data() && view->ghostCount) {
        view->ghostRects = nullptr;
        view->ghostCount = 0;
        view->ghostKinds = nullptr;
        TrackView_InvalidateParts(view, TVPART_TRACKAREA);
    }
    s_Ghosts = tDRAGGHOSTS{};
}

// The row and time a drop at the client point lands on.
void DropTarget(tTRACKVIEW* view, POINT pt, int* row, int64_t* time)
{
    const RECT& area = view->panes[TVP_TRACKAREA]->rect;
    *row = TrackView_TrackAtY(view, pt.y);
    if (*row < 0)
        *row = pt.y < area.top ? 0 : TrackCount(view->project);
    *time = TrackView_XToTime(view, pt.x);
    if (!(GetKeyState(VK_SHIFT) & 0x8000))
        *time = TrackView_SnapTimeAll(view, *time);
}

void PlaceDragGhosts(tTRACKVIEW* view)
{
    tPROJECT* project = view->project;
    if (!project || s_Ghosts.items.empty())
        return;
    int row;
    int64_t time;
    TrackArea_HitTest(view, view->panes[TVP_TRACKAREA], s_Ghosts.point.x, s_Ghosts.point.y);
    DropTarget(view, s_Ghosts.point, &row, &time);
    const int mode = view->dropMode;
    const bool onRuler = s_Ghosts.dropClass == 10 || s_Ghosts.hasProject;
    if (onRuler)
        row = std::min(std::max(view->firstRow, 0), TrackCount(project));
    tEVENT* hitEvent = mode == TVDROP_ASTAKES && !s_Ghosts.hasProject ? Tools_Of(view)->hit.event : nullptr;
    tPLAN plan = PlanRows(project);
    std::vector<tITEM> items = s_Ghosts.items;
    KeepKindOfTarget(items, hitEvent);
    PlanDrop(project, plan, items, mode, row, time, hitEvent, onRuler);
    const RECT& area = view->panes[TVP_TRACKAREA]->rect;
    int lastBottom = area.top;
    for (int i = 0; i < TrackCount(project); ++i)
        if (const tTRACKROW* r = TrackView_GetTrackRow(view, i))
            lastBottom = std::max(lastBottom, r->fullBottom);
    s_Ghosts.rects.clear();
    s_Ghosts.kinds.clear();
    bool kindShown[2] = {};
    // Across tracks, the new tracks going in above one row share its band: one double frame stands
    // for them all (drawn twice, inverted frames would wipe each other out).
    std::vector<std::pair<const tTRACKROW*, size_t>> bands;
    for (const tITEM& item : items) {
        const int index = IndexOfId(plan, item.rowId);
        if (index < 0)
            continue;
        if (mode == TVDROP_ASTAKES) {
            if (kindShown[PlaceOf(item.kind)])
                continue;   // the first of each kind stands for all its takes
            kindShown[PlaceOf(item.kind)] = true;
        }
        const int x0 = TrackView_TimeToX(view, item.start);
        const int x1 = std::max(x0 + 1, TrackView_TimeToXCeil(view, item.start + item.length));
        RECT r = {};
        const tPLANROW& planned = plan.rows[index];
        if (planned.track) {
            const tTRACKROW* tr = TrackView_GetTrackRow(view, planned.track->nListIndex);
            if (!tr || tr->bottom - tr->top <= 6)
                continue;
            r = {x0, tr->top + 3, x1, tr->bottom - 4};
            if (hitEvent && hitEvent->nType == item.kind)
                TrackArea_EventRect(view, hitEvent, &r);
        } else {
            // A new track: a band where it goes in between rows, or a row below the last one.
            const tTRACKROW* next = nullptr;
            int newBelow = 0;
            for (int j = index + 1; j < (int)plan.rows.size() && !next; ++j)
                if (plan.rows[j].track)
                    next = TrackView_GetTrackRow(view, plan.rows[j].track->nListIndex);
            if (next && mode == TVDROP_ACROSSTRACKS) {
                auto shared = std::find_if(bands.begin(), bands.end(), [&](const auto& b) { return b.first == next; });
                if (shared != bands.end()) {
                    RECT& first = s_Ghosts.rects[shared->second];
                    first.right = std::max(first.right, (LONG)x1);
                    s_Ghosts.kinds[shared->second] = TVGHOST_DOUBLE;
                    continue;
                }
                bands.emplace_back(next, s_Ghosts.rects.size());
                r = {x0, next->top - 3, x1, next->top + 2};
            } else if (next) {
                r = {x0, next->top - 2, x1, next->top + 2};
            } else {
                for (int j = index - 1; j >= 0 && !plan.rows[j].track; --j)
                    ++newBelow;
                const int top = lastBottom + newBelow * 60;
                r = {x0, top + 3, x1, top + 56};
            }
        }
        s_Ghosts.rects.push_back(r);
        // The first take of a kind stands for several.
        s_Ghosts.kinds.push_back(mode == TVDROP_ASTAKES ? TVGHOST_DOUBLE : TVGHOST_FRAME);
    }
    if (onRuler && !s_Ghosts.rects.empty()) {
        // On the ruler everything goes to new tracks at the top: one bar along the track area's top
        // from the drop time to the furthest end.
        RECT bar = s_Ghosts.rects.front();
        for (const RECT& r : s_Ghosts.rects)
            bar.right = std::max(bar.right, r.right);
        bar.left = TrackView_TimeToX(view, std::max<int64_t>(time, 0));
        bar.right = std::max(bar.right, bar.left + 1);
        bar.top = area.top;
        bar.bottom = area.top + 8;
        s_Ghosts.rects.assign(1, bar);
        s_Ghosts.kinds.assign(1, TVGHOST_FRAME);
    }
    view->ghostRects = s_Ghosts.rects.empty() ? nullptr : s_Ghosts.rects.data();
    view->ghostCount = (int)s_Ghosts.rects.size();
    view->ghostKinds = s_Ghosts.kinds.empty() ? nullptr : s_Ghosts.kinds.data();
    TrackView_InvalidateParts(view, TVPART_TRACKAREA);
}

// Reads the dragged files once per drag.
void OpenDragItems(tNKLIST* list, double tempo)
{
    if (s_Ghosts.list == list && s_Ghosts.count == OpenList_GetCount(list))
        return;
    s_Ghosts.items.clear();
    s_Ghosts.list = list;
    s_Ghosts.count = OpenList_GetCount(list);
    std::vector<std::wstring> bad;
    s_Ghosts.hasProject = false;
    s_Ghosts.items = OpenItems(nullptr, MediaPool_GetAppPool(), list, 3, bad, &s_Ghosts.hasProject, tempo);
}

} // namespace

LRESULT TrackView_Drop(tTRACKVIEW* view, void* openList, int screenX, int screenY, int phase)
{
    tNKLIST* list = static_cast<tNKLIST*>(openList);
    if (!view || !view->hwnd)
        return kCursorRefuse;
    // Plug-ins dragged from the plug-in browser go into chains, not onto the timeline as media.
    if (const tOPENLISTENTRY* first = OpenList_GetCount(list) > 0 ? OpenList_GetEntry(list, 0) : nullptr;
        first && first->nKind == OPENKIND_PLUGIN) {
        const int own = phase == TVDROP_OVER    ? PLUGINDROP_OVER
                        : phase == TVDROP_DROP  ? PLUGINDROP_DROP
                        : phase == TVDROP_DROPRIGHT ? PLUGINDROP_DROPRIGHT
                                                : PLUGINDROP_LEAVE;
        return TrackView_PlugInDrop(view, list, screenX, screenY, own);
    }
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
        const bool accept = s_Drop.hasMedia && dropClass != 0 && !(g_AppFlags & APPF_RECORDING) && view->project;
        if (!accept) {
            ClearDragGhosts(view);
            return kCursorRefuse;
        }
        OpenDragItems(list, TempoOf(view->project));
        // A project among the files cannot go in as takes.
        if (s_Ghosts.hasProject && view->dropMode == TVDROP_ASTAKES)
            view->dropMode = TVDROP_ACROSSTIME;
        s_Ghosts.point = pt;
        s_Ghosts.dropClass = dropClass;
        PlaceDragGhosts(view);
        return kCursorAccept;
    }
    case TVDROP_LEAVE:
        ClearDragGhosts(view);
        view->dropMode = g_Prefs.defaultExplorerDragMode;
        return 0;
    case TVDROP_QUERY: {
        // The right button during a drag another window runs: the next placement.
        view->dropMode = (view->dropMode + 1) % 3;
        if (view->dropMode == TVDROP_ASTAKES && s_Ghosts.hasProject)
            view->dropMode = TVDROP_ACROSSTIME;
        if (!s_Ghosts.items.empty())
            PlaceDragGhosts(view);
        return 0;
    }
    case TVDROP_DROP:
    case TVDROP_DROPRIGHT: {
        ClearDragGhosts(view);
        if (dropClass == 0 || !OpenList_GetCount(list) || (g_AppFlags & APPF_RECORDING))
            return 0;
        int mode = view->dropMode;
        uint32_t filter = 3;
        if (phase == TVDROP_DROPRIGHT) {
            HMENU menu = TrackView_CreateDropMenu();
            if (menu) {
                TrackArea_HitTest(view, view->panes[TVP_TRACKAREA], pt.x, pt.y);
                const tEVENT* hit = Tools_Of(view)->hit.event;
                TrackView_PrepareDropMenu(menu, list, hit ? hit->nType : 0);
            }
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
        int row;
        int64_t time;
        DropTarget(view, pt, &row, &time);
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

void TrackView_PrepareDropMenu(HMENU menu, tNKLIST* list, int32_t hitEventType)
{
    bool project = false, video = false, audio = false;
    for (int i = 0; i < OpenList_GetCount(list); ++i)
        if (const tOPENLISTENTRY* e = OpenList_GetEntry(list, i)) {
            project |= e->nKind == OPENKIND_PROJECT;
            video |= e->nKind == OPENKIND_VIDEO || e->nKind == OPENKIND_AUDIOVIDEO;
            audio |= e->nKind == OPENKIND_AUDIO || e->nKind == OPENKIND_AUDIOVIDEO;
        }
    EnableMenuItem(menu, ID_DROP_ASTAKES, MF_BYCOMMAND | (project ? MF_GRAYED : MF_ENABLED));
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        HMENU sub = GetSubMenu(menu, i);
        if (!sub)
            continue;
        const bool isVideo = GetMenuItemID(sub, 0) == ID_DROP_VIDEOACROSSTIME;
        EnableMenuItem(menu, (UINT)i, MF_BYPOSITION | ((isVideo ? video : audio) ? MF_ENABLED : MF_GRAYED));
        // Takes of one kind go onto an event of that kind only.
        const int32_t kind = isVideo ? TRACKTYPE_VIDEO : TRACKTYPE_AUDIO;
        const bool takes = project || hitEventType == 0 || hitEventType == kind;
        EnableMenuItem(sub, isVideo ? ID_DROP_VIDEOASTAKES : ID_DROP_AUDIOASTAKES,
                       MF_BYCOMMAND | (takes ? MF_ENABLED : MF_GRAYED));
    }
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

namespace {

bool Accepts(const tTRACK* t, int32_t kind)
{
    return t && (t->nType == kind || t->nType == 0);
}

// The track a kind of an added file goes onto from the row: the track there when it takes the
// kind, else the neighbour on the kind's side when that takes it, else a new track on that side.
tTRACK* TrackForKind(tTRACKVIEW* view, tPROJECT* project, int32_t kind, int row)
{
    const int count = TrackCount(project);
    const int r = std::clamp(row, 0, count);
    tTRACK* here = TrackAt(project, r);
    if (Accepts(here, kind))
        return here;
    if (!here)
        return MakeTrack(view, project, kind, count);
    const bool before = PlaceOf(kind) < PlaceOf(here->nType);
    const int neighbour = before ? r - 1 : r + 1;
    if (neighbour < 0)
        return MakeTrack(view, project, kind, 0);
    if (neighbour >= count)
        return MakeTrack(view, project, kind, count);
    if (Accepts(TrackAt(project, neighbour), kind))
        return TrackAt(project, neighbour);
    return MakeTrack(view, project, kind, before ? r : r + 1);
}

} // namespace

NKRESULT TrackView_AddMediaEntry(const tOPENLISTENTRY* entry)
{
    tTRACKVIEW* view = g_MainTrackView;
    if (!view || !view->project)
        return NK_S_FALSE;
    if (!entry || !entry->szPath[0])
        return NK_E_INVALIDARG;
    tPROJECT* project = view->project;
    wchar_t resolved[OPENLIST_PATH_CHARS];
    (void)Explorer_ResolveShortcut(entry->szPath, resolved, OPENLIST_PATH_CHARS);
    const std::wstring path = resolved;
    if (!IsMediaPath(path))
        return NK_E_OPENFAILED;
    tMEDIA* media = nullptr;
    NKRESULT hr = AddForDrop(project, path.c_str(), &media);
    if (NK_FAILED(hr))
        return hr;
    // A new image sequence asks for its frame rate and settings before it is placed.
    if ((media->dwFlags & MEDIAF_IMAGESEQUENCE) && !(media->dwFlags & MEDIAF_RATECONFIRMED))
        MediaProperties_Show(view->hwnd ? GetAncestor(view->hwnd, GA_ROOT) : nullptr, media, 1);
    int64_t time = 0, selection = 0;
    TrackView_GetSelectionRange(view, &time, &selection);
    int row = view->mainExt ? std::max(view->mainExt->focusTrack, 0) : 0;
    const bool ranged = (entry->dwFlags & 8) != 0;
    const int64_t rangeStart = ranged ? entry->tStart : 0;
    const int64_t rangeLength = ranged ? entry->tLength : -1;
    tMEDIASTREAM* streams[2] = {};
    for (int32_t kind : kKinds) {
        tMEDIASTREAM* s = Media_FindStream(media, kind == TRACKTYPE_AUDIO ? MEDIASTREAM_AUDIO : MEDIASTREAM_VIDEO);
        if (s && !(s->dwFlags & STREAMF_FAILED))
            streams[PlaceOf(kind)] = s;
    }
    const bool newTracks = entry->callerData == TVADD_NEWTRACKS;
    if (newTracks) {
        // Tracks of their own at the end (or the top): the audio track first, then the video track
        // at the same row, so that the picture lies above its sound.
        row = Project_GetInsertTracksAtTop(project) ? 0 : TrackCount(project);
        if (streams[PlaceOf(TRACKTYPE_AUDIO)])
            MakeTrack(view, project, TRACKTYPE_AUDIO, row);
        if (streams[PlaceOf(TRACKTYPE_VIDEO)])
            MakeTrack(view, project, TRACKTYPE_VIDEO, row);
    }
    std::vector<tEVENT*> made;
    std::vector<tTRACK*> saved;
    int64_t longest = 0;
    for (int32_t kind : kKinds) {
        tMEDIASTREAM* stream = streams[PlaceOf(kind)];
        if (!stream)
            continue;
        tTRACK* track = TrackForKind(view, project, kind, row);
        if (!track)
            continue;
        const tITEM item = ItemOf(path, 0, kind, media, stream, rangeStart, rangeLength, TempoOf(project));
        if (item.length <= 0)
            continue;
        tEVENT* e = MakeEvent(project, track, time, item.length, saved);
        if (!e || !AddTakeOf(project, e, item))
            continue;
        if (view->mainExt)
            view->mainExt->focusTrack = track->nListIndex;
        made.push_back(e);
        longest = std::max(longest, e->nLength);
    }
    if (made.size() >= 2)
        GroupEvents(project, made, L"tvAddMedia");   // the streams of one file play together
    if (!newTracks && !made.empty()) {
        // What lay after the time makes room for the new events when post-edit ripple is on: a
        // step of its own when anything moves.
        (void)EditTx_Begin(project, EDITKIND_POSTEDITRIPPLE, nullptr);
        Ripple_Record(project, nullptr, time, time, longest, 0, 3, 1);
        for (tEVENT* e : made) {
            Ripple_AddEvent(project, e);
            Ripple_AddAffectedTrack(project, e->pTrack);
        }
        Ripple_ApplyByMode(project, 1);
        (void)EditTx_End(project, 0);
    }
    Project_UpdateLength(project, 0, 0);
    int64_t end = time;
    if (longest > 0) {
        end = time + longest;
        if (g_Prefs.autoOverlapMedia && end > g_Prefs.defaultTransitionSize)
            end -= g_Prefs.defaultTransitionSize;
        if (end > TrackView_GetTimeExtent(view))
            TrackView_SetTimeExtent(view, end);
    }
    TrackView_SetCursor(view, end, 0);
    TrackView_ScrollToCursor(view, 15);
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
    TrackView_InvalidateParts(view, TVPART_ALL);
    return made.empty() ? NK_S_FALSE : NK_S_OK;
}

NKRESULT TrackView_AddMedia(const wchar_t* path, int)
{
    if (!g_MainTrackView || !g_MainTrackView->project)
        return NK_S_FALSE;
    if (!path || !*path)
        return NK_E_INVALIDARG;
    tNKLIST* list = nullptr;
    NKRESULT hr = OpenList_AddEntry(&list, path, 0, 0, -1, 0, OPENLIST_NODATA, 0, 0);
    if (NK_FAILED(hr))
        return hr;
    hr = TrackView_AddMediaEntry(OpenList_GetEntry(list, 0));
    OpenList_Destroy(list);
    return hr;
}
