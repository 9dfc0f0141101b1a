/*
 * Keeps a project's groups of events: a group is a list of event ids, and an event carries in
 * nGroupCount how many group entries name it. EventGroup_AddEvent and EventGroup_RemoveEventFrom
 * change both sides together, while EventGroup_AppendRecord takes a ready group and leaves the
 * counts as they are. Lookups trust a zero count and skip the groups, so appended records need
 * EventGroup_RepairRead, which makes ids unique, recounts, drops ids without an event and then
 * prunes groups of one. Project_CreateEventGroups has to run before a group can be added.
 * Functions that take CProjectLock call one another while holding it, so the lock has to nest.
 */
#include "model/event_groups.h"

#include "include/event.h"
#include "model/app_state.h"
#include "model/model_util.h"
#include "model/project_lock.h"
#include "model/track.h"
#include "nklist.h"
#include "include/project.h"

#include <algorithm>
#include <new>
#include <unordered_map>
#include <vector>

namespace {

constexpr uint32_t kGroupListFlags = NKLIST_NOSHRINK | NKLIST_HEAP;
constexpr uint32_t kMemberListFlags = NKLIST_NOSHRINK | NKLIST_ZEROFILL;

// The pointer leads straight into the list's storage, so fetch it again after an insert or delete
// on that member list.
uint64_t* Members(tEVENTGROUP* group)
{
    return static_cast<uint64_t*>(group->pMembers->pItems);
}

int32_t IndexOfGroup(tPROJECT* project, tEVENTGROUP* group)
{
    tNKLIST* list = project->pEventGroups;
    return list ? NkList_FindSpecificItemRange(list, 0, -1, group) : -1;
}

// Returns the first match in list order, so of two events with one id the later one stays hidden.
// The skip event is passed over, which lets a search ask for another holder; nullptr passes over
// none.
tEVENT* FindInTrack(tTRACK* track, uint64_t id, const tEVENT* skip)
{
    if (!track || !track->pEvents)
        return nullptr;
    auto** events = static_cast<tEVENT**>(track->pEvents->pItems);
    for (int32_t i = 0; i < track->pEvents->nCount; ++i)
        if (events[i] != skip && events[i]->nId == id)
            return events[i];
    return nullptr;
}

// While an undo run or a roll-back applies before-images, groups are left alone.
bool ApplyingImages()
{
    return (g_AppFlags & (APPF_UNDOJOB | APPF_UNDOWRITING)) != 0;
}

} // namespace

// The low 60 bits are the counter and the top 4 bits the type. With the counter at 41 and type 3,
// the counter becomes 42 and the id is 0x300000000000002A. The lock keeps the increment and the
// read together, so two threads can't get the same number.
uint64_t Project_NewEventId(tPROJECT* project, int32_t type)
{
    CProjectLock lock(project, 1);
    ++project->nEventIdCounter;
    return (project->nEventIdCounter & 0x0FFFFFFFFFFFFFFFull) | (static_cast<uint64_t>(type & 0xF) << 60);
}

NKRESULT Project_CreateEventGroups(tPROJECT* project)
{
    if (project->pEventGroups)
        return NK_S_OK;
    // The item size of 4 is that of a tEVENTGROUP pointer in a 32-bit build; Project_GetEventGroup
    // reads the items as such pointers.
    return Model_CreateList(&project->pEventGroups, 4, 16, 16, kGroupListFlags);
}

tNKLIST* Project_GetEventGroups(tPROJECT* project)
{
    return project ? project->pEventGroups : nullptr;
}

int32_t Project_GetEventGroupCount(tPROJECT* project)
{
    return project && project->pEventGroups ? project->pEventGroups->nCount : 0;
}

// Checks nothing: the group list must exist and n must lie between 0 and the group count minus 1.
tEVENTGROUP* Project_GetEventGroup(tPROJECT* project, int32_t n)
{
    return static_cast<tEVENTGROUP**>(project->pEventGroups->pItems)[n];
}

NKRESULT EventGroup_Create(tPROJECT* project, uint32_t flags, tEVENTGROUP** out, int32_t* index)
{
    if (out)
        *out = nullptr;
    if (index)
        *index = -1;
    if (!project || !project->pEventGroups)
        return NK_E_UNEXPECTED;
    CProjectLock lock(project, 1);
    tNKLIST* list = project->pEventGroups;
    void* block = nullptr;
    NKRESULT hr = NkList_AllocItem(list, sizeof(tEVENTGROUP), &block);
    if (NK_FAILED(hr))
        return hr;
    auto* group = static_cast<tEVENTGROUP*>(block);
    group->dwFlags = flags;
    hr = Model_CreateList(&group->pMembers, sizeof(uint64_t), 4, 16, kMemberListFlags);
    // The block is filled in first and added to the list last, so the list doesn't show a group
    // that has no member list. The index handed out below is read after this insert, as the last
    // position.
    if (NK_SUCCEEDED(hr))
        hr = NkList_InsertList(list, -1, nullptr, -1);
    if (NK_FAILED(hr)) {
        NkList_Destroy(group->pMembers);
        NkList_DeleteList(list, -1, -1, 1);
        return hr;
    }
    if (out)
        *out = group;
    if (index)
        *index = list->nCount - 1;
    return NK_S_OK;
}

NKRESULT EventGroup_AddEvent(tPROJECT* project, tEVENTGROUP* group, tEVENT* event)
{
    if (!project || !group || !event)
        return NK_E_INVALIDARG;
    CProjectLock lock(project, 1);
    // There is no test for an id already in the group: adding an event twice gives two entries and
    // raises its count by 2. nGroupCount therefore counts entries, not distinct groups, and it
    // rises only once the insert has succeeded.
    NKRESULT hr = NkList_InsertList(group->pMembers, -1, &event->nId, 1);
    if (NK_SUCCEEDED(hr))
        ++event->nGroupCount;
    return hr;
}

tEVENT* EventGroup_FindEventById(tPROJECT* project, tTRACK* track, uint64_t id)
{
    // With a track given, the type bits of the id play no part and only that track is searched.
    if (track)
        return FindInTrack(track, id, nullptr);
    if (!project || !project->pTracks)
        return nullptr;
    // Without a track, the top bits of the id choose which tracks are searched. An event whose id
    // carries another type than its track is not found this way, and FoundById below tests for
    // just that case.
    int32_t type = EventId_GetType(id);
    auto** tracks = static_cast<tTRACK**>(project->pTracks->pItems);
    for (int32_t i = 0; i < project->pTracks->nCount; ++i) {
        if (tracks[i]->nType != type)
            continue;
        if (tEVENT* e = FindInTrack(tracks[i], id, nullptr))
            return e;
    }
    return nullptr;
}

// Walks an event's groups one call at a time through position. Starting at 0 with a match in group
// 2, it returns that group and sets position to 3, where the next call goes on. When nothing more
// is found position stays as it was, and the end shows only in the null result. Without position
// the search starts at group 0 each time.
tEVENTGROUP* EventGroup_FindOfEvent(tPROJECT* project, int32_t* position, tEVENT* event)
{
    if (!project || !event || event->nGroupCount == 0)
        return nullptr;
    int32_t from = position ? *position : 0;
    int32_t count = Project_GetEventGroupCount(project);
    for (int32_t g = from < 0 ? 0 : from; g < count; ++g) {
        tEVENTGROUP* group = Project_GetEventGroup(project, g);
        const uint64_t* ids = Members(group);
        for (int32_t i = 0; i < group->pMembers->nCount; ++i) {
            if (ids[i] == event->nId) {
                if (position)
                    *position = g + 1;
                return group;
            }
        }
    }
    return nullptr;
}

// Counts from the groups themselves and ignores nGroupCount, so the result can be used to check
// that field. An id listed twice in a group counts twice.
int32_t EventGroup_CountMemberships(tPROJECT* project, tEVENT* event)
{
    int32_t n = 0;
    int32_t count = Project_GetEventGroupCount(project);
    for (int32_t g = 0; g < count; ++g) {
        tEVENTGROUP* group = Project_GetEventGroup(project, g);
        const uint64_t* ids = Members(group);
        for (int32_t i = 0; i < group->pMembers->nCount; ++i)
            if (ids[i] == event->nId)
                ++n;
    }
    return n;
}

// Removes the first entry that names the event and returns how many members are left. If the event
// isn't in the group, the unchanged member count comes back, which is how EventGroup_RemoveEvent
// notices that nothing was removed.
int32_t EventGroup_RemoveEventFrom(tPROJECT* project, tEVENTGROUP* group, tEVENT* event, int deleteIfEmptied)
{
    if (!project || !group || !event)
        return 0;
    CProjectLock lock(project, 1);
    const uint64_t* ids = Members(group);
    int32_t count = group->pMembers->nCount;
    for (int32_t i = 0; i < count; ++i) {
        if (ids[i] != event->nId)
            continue;
        NkList_DeleteList(group->pMembers, i, 1, 0);
        if (event->nGroupCount > 0)
            --event->nGroupCount;
        // Read before the group may be deleted: after EventGroup_Delete neither group nor its
        // member list may be touched.
        int32_t left = group->pMembers->nCount;
        if (deleteIfEmptied && left == 0)
            EventGroup_Delete(project, group);
        return left;
    }
    return count;
}

NKRESULT EventGroup_RemoveEvent(tPROJECT* project, tEVENT* event, int deleteIfEmptied)
{
    if (!event || event->nGroupCount == 0)
        return NK_S_FALSE;
    CProjectLock lock(project, 1);
    // Goes from the last group down, because EventGroup_RemoveEventFrom may delete group g and the
    // groups after it then move up. The walk ends early once the count reaches 0, so it relies on
    // a count no lower than the real number of entries.
    for (int32_t g = Project_GetEventGroupCount(project) - 1; g >= 0 && event->nGroupCount > 0; --g) {
        tEVENTGROUP* group = Project_GetEventGroup(project, g);
        int32_t before = group->pMembers->nCount;
        // Repeats because a group can list the event more than once. For members A, A, B and event
        // A with a count of 3, the calls leave 2, then 1, then 1 again; the unchanged number ends
        // the loop.
        while (event->nGroupCount > 0) {
            int32_t left = EventGroup_RemoveEventFrom(project, group, event, deleteIfEmptied);
            if (left == before)
                break;
            // The group has been deleted by now, so another round would use a dead pointer.
            if (left == 0 && deleteIfEmptied)
                break;
            before = left;
        }
    }
    // A count that no group backs any more is reset.
    event->nGroupCount = 0;
    return NK_S_OK;
}

NKRESULT EventGroup_CopyMemberships(tPROJECT* project, tEVENT* source, tEVENT* target)
{
    if (!project || !source || !target)
        return NK_E_INVALIDARG;
    CProjectLock lock(project, 1);
    NKRESULT hr = NK_S_FALSE;
    // The target's old memberships go first, so it ends up in the source's groups and not in a mix
    // of both. While before-images are being applied only the count is cleared and the entries
    // stay in the groups.
    if (target->nGroupCount > 0) {
        if (ApplyingImages())
            target->nGroupCount = 0;
        else
            hr = EventGroup_RemoveEvent(project, target, 1);
    }
    if (source->nGroupCount == 0)
        return hr;
    bool joined = false;
    int32_t count = Project_GetEventGroupCount(project);
    for (int32_t g = 0; g < count; ++g) {
        tEVENTGROUP* group = Project_GetEventGroup(project, g);
        const uint64_t* ids = Members(group);
        for (int32_t i = 0; i < group->pMembers->nCount; ++i) {
            // The target joins once per group even if the source is listed there twice. Leaving
            // the loop right after the add also matters because the insert may move the storage
            // that ids points into.
            if (ids[i] == source->nId) {
                NKRESULT add = EventGroup_AddEvent(project, group, target);
                // Groups joined before the failure keep the target; nothing is rolled back here.
                if (NK_FAILED(add))
                    return add;
                joined = true;
                break;
            }
        }
    }
    return joined ? NK_S_OK : hr;
}

// Deletes a group found in the project's list and returns 1; a group that isn't in the list is
// left untouched and gives 0.
int32_t EventGroup_Delete(tPROJECT* project, tEVENTGROUP* group)
{
    int32_t index = project ? IndexOfGroup(project, group) : -1;
    if (index < 0)
        return 0;
    CProjectLock lock(project, 1);
    // The members' counts are lowered while the id list still exists. An id listed twice lowers
    // its event's count twice, matching what EventGroup_AddEvent added, and the count is not taken
    // below 0.
    const uint64_t* ids = Members(group);
    for (int32_t i = 0; i < group->pMembers->nCount; ++i) {
        tEVENT* e = EventGroup_FindEventById(project, nullptr, ids[i]);
        if (e && e->nGroupCount > 0)
            --e->nGroupCount;
    }
    NkList_Destroy(group->pMembers);
    NkList_DeleteList(project->pEventGroups, index, 1, 1);
    return 1;
}

void EventGroup_DestroyAll(tPROJECT* project)
{
    if (!project || !project->pEventGroups)
        return;
    // Each group goes through EventGroup_Delete, so the events' counts fall along with the groups.
    // Taking the last one each time means no other group has to move.
    while (project->pEventGroups->nCount > 0)
        EventGroup_Delete(project, Project_GetEventGroup(project, project->pEventGroups->nCount - 1));
    NkList_Destroy(project->pEventGroups);
    project->pEventGroups = nullptr;
}

// Copies the record as it is, including the pMembers pointer, so after success the project's group
// uses the caller's member list and the caller must not destroy it. No nGroupCount is raised for
// the members.
NKRESULT EventGroup_AppendRecord(tPROJECT* project, const tEVENTGROUP* record)
{
    // The item size has to be 8 because Members reads the list as 64-bit ids.
    if (!project || !record || !record->pMembers || record->pMembers->nItemSize != sizeof(uint64_t))
        return NK_E_INVALIDARG;
    if (!project->pEventGroups)
        return NK_E_UNEXPECTED;
    CProjectLock lock(project, 1);
    void* block = nullptr;
    NKRESULT hr = NkList_AllocItem(project->pEventGroups, sizeof(tEVENTGROUP), &block);
    if (NK_FAILED(hr))
        return hr;
    *static_cast<tEVENTGROUP*>(block) = *record;
    hr = NkList_InsertList(project->pEventGroups, -1, nullptr, -1);
    // Only the unfinished list item is dropped; unlike in EventGroup_Create, this function does
    // not destroy the member list.
    if (NK_FAILED(hr))
        NkList_DeleteList(project->pEventGroups, -1, -1, 1);
    return hr;
}

int32_t EventGroup_DeleteAt(tPROJECT* project, int32_t index)
{
    if (index < 0 || index >= Project_GetEventGroupCount(project))
        return 0;
    return EventGroup_Delete(project, Project_GetEventGroup(project, index));
}

NKRESULT EventGroup_PruneSingles(tPROJECT* project, int32_t first, int32_t count)
{
    int32_t groups = Project_GetEventGroupCount(project);
    if (!project || first < 0 || count < 0 || first + count > groups)
        return NK_E_INVALIDARG;
    CProjectLock lock(project, 1);
    // Runs backwards because a deletion moves later groups up: first 2 and count 3 visit groups 4,
    // 3 and 2. Only groups with exactly one member go; empty ones stay.
    for (int32_t g = first + count - 1; g >= first; --g)
        if (Project_GetEventGroup(project, g)->pMembers->nCount == 1)
            EventGroup_DeleteAt(project, g);
    return NK_S_OK;
}

// Clears the mark on all events, then marks the members of the first group that holds each listed
// event, the listed event included. Further groups of the same event are not followed. With a null
// list it just clears the marks.
NKRESULT EventGroup_MarkGroupMates(tPROJECT* project, tNKLIST* events)
{
    if (!project)
        return NK_E_INVALIDARG;
    CProjectLock lock(project, 1);
    for (int32_t i = 0; project->pTracks && i < project->pTracks->nCount; ++i) {
        tTRACK* t = static_cast<tTRACK**>(project->pTracks->pItems)[i];
        const int32_t count = t->pEvents ? t->pEvents->nCount : 0;
        tEVENT** events = count ? Track_Events(t) : nullptr;
        for (int32_t k = 0; k < count; ++k) {
            Track_PrefetchAhead(events, k, count, offsetof(tEVENT, dwFlags));
            // Only marked records are written: the others' pages stay clean.
            if (events[k]->dwFlags & EVF_GROUPMATE)
                events[k]->dwFlags &= ~EVF_GROUPMATE;
        }
    }
    for (int32_t i = 0; events && i < events->nCount; ++i) {
        tEVENT* e = static_cast<tEVENT**>(events->pItems)[i];
        if (!e || e->nGroupCount == 0)
            continue;
        tEVENTGROUP* group = EventGroup_FindOfEvent(project, nullptr, e);
        if (!group) {
            e->nGroupCount = 0;    // a count no group backs
            continue;
        }
        const uint64_t* ids = Members(group);
        // The flag that says there are no group mates is dropped before the first mark of this
        // group is set.
        if (group->pMembers->nCount > 0)
            project->dwFreshEvents.fetch_and(~PRJFRESH_NOGROUPMATES);
        for (int32_t m = 0; m < group->pMembers->nCount; ++m)
            if (tEVENT* mate = EventGroup_FindEventById(project, nullptr, ids[m]))
                mate->dwFlags |= EVF_GROUPMATE;
    }
    return NK_S_OK;
}

namespace {

// The counter part of an id, the same 60 bits that Project_NewEventId fills.
constexpr uint64_t kIdNumber = 0x0FFFFFFFFFFFFFFFull;

// Whether a search by the event's id finds it: only tracks of the id's type are searched.
bool FoundById(const tTRACK* t, const tEVENT* e)
{
    return t->nType == EventId_GetType(e->nId);
}

// The item pointer is read once per track, so f may change events but must not insert into or
// delete from the event lists.
template <typename F> void ForEachEvent(tTRACK** tracks, int32_t trackCount, F f)
{
    for (int32_t i = 0; i < trackCount; ++i) {
        tTRACK* t = tracks[i];
        if (!t->pEvents)
            continue;
        auto** events = static_cast<tEVENT**>(t->pEvents->pItems);
        for (int32_t k = 0; k < t->pEvents->nCount; ++k)
            f(t, events[k]);
    }
}

// The id numbers that two events may share: those a search finds twice, and those of events a
// search does not find that a search finds on another event. Sorted; empty when no two events
// can share an id (every sound project: one pass over the events, a bit per id number). Without
// groups the same pass sets each event's membership count to 0.
std::vector<uint64_t> SharedIdNumbers(tPROJECT* project, tTRACK** tracks, int32_t trackCount, bool noGroups,
                                      uint64_t* largest)
{
    size_t count = 0;
    for (int32_t i = 0; i < trackCount; ++i)
        count += tracks[i]->pEvents ? static_cast<size_t>(tracks[i]->pEvents->nCount) : 0;
    // Ids come from the project's counter, which is past every id read: a bit per number up to it
    // is small beside the events. Numbers past it (or all, when it is far out) are sorted instead.
    uint64_t bound = project->nEventIdCounter & kIdNumber;
    // Limits the bit table to 64 bytes per event plus 4096. For 1000 events that is 68096 bytes,
    // so a counter up to 544775 keeps the table. Beyond that bound becomes 0 and all numbers but 0
    // take the sorted way.
    if (bound / 8 > 64 * count + 4096)
        bound = 0;
    // The extra word makes room for bound itself: with bound 64 there are 3 words, and number 64
    // is bit 0 of the last one.
    std::vector<uint32_t> seen(static_cast<size_t>(bound / 32) + 1, 0u);
    std::vector<uint64_t> shared, past, unfound;
    ForEachEvent(tracks, trackCount, [&](tTRACK* t, tEVENT* e) {
        uint64_t n = e->nId & kIdNumber;
        if (noGroups && e->nGroupCount)
            e->nGroupCount = 0;
        // Such an id can't be judged yet, since the event it clashes with may come later in the
        // walk. It is kept and tested once all the findable ids are in.
        if (!FoundById(t, e)) {
            unfound.push_back(n);
        } else if (n <= bound) {
            uint32_t& word = seen[static_cast<size_t>(n / 32)];
            const uint32_t bit = 1u << (n % 32);
            // Compares numbers without the type, so number 5 of type 1 and number 5 of type 2 land
            // here too. That is harmless, as RepairSharedIds compares whole ids before it changes
            // anything.
            if (word & bit)
                shared.push_back(n);
            word |= bit;
        } else {
            past.push_back(n);
        }
    });
    // Sorting puts equal numbers side by side for the loop below and is also what the binary
    // search for the unfound ids needs.
    std::sort(past.begin(), past.end());
    for (size_t i = 1; i < past.size(); ++i)
        if (past[i] == past[i - 1])
            shared.push_back(past[i]);
    for (uint64_t n : unfound)
        if (n <= bound ? (seen[static_cast<size_t>(n / 32)] & (1u << (n % 32))) != 0
                       : std::binary_search(past.begin(), past.end(), n))
            shared.push_back(n);
    *largest = past.empty() ? bound : (past.back() > bound ? past.back() : bound);
    // Three events with one number push it twice. RepairSharedIds looks numbers up by binary
    // search, so the list must leave here sorted.
    std::sort(shared.begin(), shared.end());
    shared.erase(std::unique(shared.begin(), shared.end()), shared.end());
    return shared;
}

// Gives the first of two events with one id a new one, in track order, as a search by id for each
// event in turn would find them; only events whose id number may be shared are looked at.
void RepairSharedIds(tPROJECT* project, tTRACK** tracks, int32_t trackCount, const std::vector<uint64_t>& shared,
                     uint64_t largest)
{
    auto isShared = [&](uint64_t id) { return std::binary_search(shared.begin(), shared.end(), id & kIdNumber); };
    // How many events a search by each of those ids finds.
    std::unordered_map<uint64_t, int32_t> holders;
    // Keyed by the whole id, type included, so numbers shared only across types get a count of 1
    // each and lead to no change.
    ForEachEvent(tracks, trackCount, [&](tTRACK* t, tEVENT* e) {
        if (FoundById(t, e) && isShared(e->nId))
            ++holders[e->nId];
    });
    ForEachEvent(tracks, trackCount, [&](tTRACK* t, tEVENT* e) {
        if (!isShared(e->nId))
            return;
        for (;;) {
            uint64_t id = e->nId;
            auto it = holders.find(id);
            // Events other than this one that a search by its id finds. For two findable events
            // with one id the first sees 2 - 1 = 1 and is renumbered, which lowers the count to 1;
            // the second then sees 0 and keeps the id. An event that a search does not find was
            // never counted, so nothing is subtracted for it.
            int32_t others = (it == holders.end() ? 0 : it->second) - (FoundById(t, e) ? 1 : 0);
            if (others <= 0)
                break;
            // Leaves its groups without deleting any; an entry is its own only where the group
            // lists the id twice, so the other event keeps its memberships.
            for (int32_t g = 0; g < Project_GetEventGroupCount(project); ++g) {
                tEVENTGROUP* group = Project_GetEventGroup(project, g);
                uint64_t* ids = Members(group);
                int32_t first = -1, seen = 0;
                for (int32_t m = 0; m < group->pMembers->nCount; ++m)
                    if (ids[m] == id && seen++ == 0)
                        first = m;
                if (seen >= 2)
                    NkList_DeleteList(group->pMembers, first, 1, 0);
            }
            // The iterator can't be end() here: a findable event with a shared number was counted
            // above, or when it got its new id.
            if (FoundById(t, e))
                --it->second;
            // A new id is taken only where no other event holds it.
            for (;;) {
                // Cleared so that the search below can't take this event itself for another holder
                // of the fresh id.
                e->nId = 0;
                uint64_t fresh = Project_NewEventId(project, e->nType);
                bool held = holders.count(fresh) && holders[fresh] > 0;
                // The holders map knows only shared ids and those given out here, so other numbers
                // need a real search. Above largest no findable event had a number at the start:
                // with largest 500, number 501 skips the slow walk over the tracks.
                if (!held && (fresh & kIdNumber) <= largest)
                    held = EventGroup_FindEventById(project, nullptr, fresh) != nullptr;
                e->nId = fresh;
                if (!held)
                    break;
            }
            // The event has left its groups. RepairIds counts again from the entries afterwards
            // when there are groups.
            e->nGroupCount = 0;
            if (FoundById(t, e))
                ++holders[e->nId];
        }
    });
}

// Unique ids, true membership counts and no dangling ids (the lock is held); idsOwn and uncounted
// as EventGroup_RepairRead takes them.
void RepairIds(tPROJECT* project, tTRACK** tracks, int32_t trackCount, bool idsOwn, bool uncounted)
{
    // Duplicate ids: the first of two events with one id leaves its groups and gets a new one.
    const int32_t groups = Project_GetEventGroupCount(project);
    // With idsOwn set the ids are taken as unique and the search is left out. Without groups the
    // same pass also clears the counts, so it still runs unless uncounted says that they are 0
    // already. With both set and no groups, nothing is touched.
    if (!idsOwn || (!groups && !uncounted)) {
        uint64_t largest = 0;
        std::vector<uint64_t> shared = SharedIdNumbers(project, tracks, trackCount, groups == 0, &largest);
        if (!shared.empty())
            RepairSharedIds(project, tracks, trackCount, shared, largest);
    }
    if (!groups)
        return;
    // Counts: the entries of the groups that name each event.
    std::unordered_map<uint64_t, int32_t> entries;
    // Has to follow the id repair, since the entries are matched to events by whole id. If A is in
    // two groups and B in one of them, the map holds 2 for A and 1 for B.
    for (int32_t g = 0; g < groups; ++g) {
        tEVENTGROUP* group = Project_GetEventGroup(project, g);
        for (int32_t m = 0; m < group->pMembers->nCount; ++m)
            ++entries[Members(group)[m]];
    }
    ForEachEvent(tracks, trackCount, [&](tTRACK*, tEVENT* e) {
        auto it = entries.find(e->nId);
        int32_t n = it == entries.end() ? 0 : it->second;
        // Written only when different, so events that already have the right count are not
        // touched.
        if (n != e->nGroupCount)
            e->nGroupCount = n;
    });
    // Dangling ids: entries no search finds an event for.
    {
        // Starts with all entry ids as not found, then one pass over the events ticks off those
        // that exist. This replaces a search through the tracks for each entry.
        std::unordered_map<uint64_t, bool> found;
        for (const auto& entry : entries)
            found.emplace(entry.first, false);
        ForEachEvent(tracks, trackCount, [&](tTRACK* t, tEVENT* e) {
            if (!FoundById(t, e))
                return;
            auto it = found.find(e->nId);
            if (it != found.end())
                it->second = true;
        });
        for (int32_t g = 0; g < groups; ++g) {
            tEVENTGROUP* group = Project_GetEventGroup(project, g);
            // Backwards, so that a deletion doesn't shift entries still to be tested; Members is
            // called anew each time because the storage may have changed. A group emptied here is
            // left in place.
            for (int32_t m = group->pMembers->nCount - 1; m >= 0; --m)
                if (!found[Members(group)[m]])
                    NkList_DeleteList(group->pMembers, m, 1, 0);
        }
    }
}

} // namespace

// The full repair: ids are checked for duplicates and counts are not taken as 0.
NKRESULT EventGroup_Repair(tPROJECT* project)
{
    return EventGroup_RepairRead(project, 0, 0);
}

NKRESULT EventGroup_RepairRead(tPROJECT* project, int idsOwn, int uncounted)
{
    if (!project)
        return NK_E_INVALIDARG;
    CProjectLock lock(project, 1);
    auto** tracks = project->pTracks ? static_cast<tTRACK**>(project->pTracks->pItems) : nullptr;
    int32_t trackCount = project->pTracks ? project->pTracks->nCount : 0;
    // Each pass below goes over the events once (a search by id for each event of a big project
    // would take hours).
    try {
        // The vectors and maps inside may throw when memory runs out, which is turned into an
        // error code here. Repairs made up to that point stay, and the pruning is skipped.
        RepairIds(project, tracks, trackCount, idsOwn != 0, uncounted != 0);
    } catch (const std::bad_alloc&) {
        return NK_E_OUTOFMEMORY;
    }
    // Comes last because dropping dangling ids can leave a group with one member. A group of A and
    // a missing event first shrinks to A with a count of 1; the pruning then deletes it and A's
    // count falls to 0.
    return EventGroup_PruneSingles(project, 0, Project_GetEventGroupCount(project));
}
