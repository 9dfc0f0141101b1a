// Event ids and event groups: groups list events by their 64-bit id; events count their memberships.
//
// Threading: new ids, group creation, adding, removing, copying memberships and deletion take the
// project lock exclusively themselves; the lookups do not lock (owner thread, or the caller holds it).
#pragma once

#include <stdint.h>

#include "result.h"

struct tPROJECT;
struct tTRACK;
struct tEVENT;
struct tNKLIST;

struct tEVENTGROUP {
    tNKLIST* pMembers;   // 64-bit event ids, in insertion order
    uint32_t dwFlags;
};

// The next event id: the counter + 1 with the type in the top 4 bits.
uint64_t Project_NewEventId(tPROJECT* project, int32_t type);
// The type part of an event id.
inline int32_t EventId_GetType(uint64_t id)
{
    return static_cast<int32_t>(id >> 60);
}

NKRESULT Project_CreateEventGroups(tPROJECT* project);
tNKLIST* Project_GetEventGroups(tPROJECT* project);
int32_t Project_GetEventGroupCount(tPROJECT* project);
tEVENTGROUP* Project_GetEventGroup(tPROJECT* project, int32_t n);

// Appends an empty group; 0x8000FFFF without a group list.
NKRESULT EventGroup_Create(tPROJECT* project, uint32_t flags, tEVENTGROUP** group, int32_t* index);
NKRESULT EventGroup_AddEvent(tPROJECT* project, tEVENTGROUP* group, tEVENT* event);
// The event with that id in the track or, without one, in the tracks of the id's type.
tEVENT* EventGroup_FindEventById(tPROJECT* project, tTRACK* track, uint64_t id);
// From *position, the next group listing the event (its count is trusted); *position moves past it.
tEVENTGROUP* EventGroup_FindOfEvent(tPROJECT* project, int32_t* position, tEVENT* event);
int32_t EventGroup_CountMemberships(tPROJECT* project, tEVENT* event);
// Removes the event's first entry; returns the members left.
int32_t EventGroup_RemoveEventFrom(tPROJECT* project, tEVENTGROUP* group, tEVENT* event, int deleteIfEmptied);
// Leaves every group; 1 when the event was in none.
NKRESULT EventGroup_RemoveEvent(tPROJECT* project, tEVENT* event, int deleteIfEmptied);
// The target joins exactly the groups of the source.
NKRESULT EventGroup_CopyMemberships(tPROJECT* project, tEVENT* source, tEVENT* target);
// 1 when the group was found and deleted.
int32_t EventGroup_Delete(tPROJECT* project, tEVENTGROUP* group);
void EventGroup_DestroyAll(tPROJECT* project);
// Appends a group record; its member list is taken over.
NKRESULT EventGroup_AppendRecord(tPROJECT* project, const tEVENTGROUP* record);
int32_t EventGroup_DeleteAt(tPROJECT* project, int32_t index);
// Deletes the single-member groups of the range; 0x80070057 past the last group (nothing deleted).
NKRESULT EventGroup_PruneSingles(tPROJECT* project, int32_t first, int32_t count);
// Marks (event flag bit 31) every member of the first group of each listed event, after clearing the
// mark on every event.
NKRESULT EventGroup_MarkGroupMates(tPROJECT* project, tNKLIST* events);
// After a load or a paste: unique ids, true membership counts, no dangling ids, no single groups.
NKRESULT EventGroup_Repair(tPROJECT* project);
// EventGroup_Repair of a project just read, told what its read saw: idsOwn, each id number is one
// event's and a search by the id finds it; uncounted, no event has a membership count. The pass
// over the events that finds shared ids is left out when those say it has nothing to do.
NKRESULT EventGroup_RepairRead(tPROJECT* project, int idsOwn, int uncounted);
