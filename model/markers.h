// Marker records of the project's marker, region, command-marker and CD lists, with their stream form.
//
// Threading: no call locks; the lists are edited on the owner thread under the exclusive lock. A list
// does not know its project, so these calls cannot check it: Project_GetMarkers and the other list
// accessors do.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <stdint.h>

#include "include/marker.h"
#include "result.h"

struct tNKLIST;

// Frees a marker's two texts (the item itself stays).
void Marker_FreeTexts(_nkmarker* marker);
// Frees the two texts of every marker of the list and empties it.
void MarkerList_Clear(tNKLIST* list);
// Shifts the list's items for time inserted at t (insert) or the range [t, t + d) removed: points
// after t move; regions reaching t grow or shrink; items inside a removed range go. The CD list
// (cdList) keeps a region ending exactly at t and moves one starting at t when inserting. True when
// anything changed.
bool MarkerList_RippleForEdit(tNKLIST* list, bool cdList, bool insert, int64_t t, int64_t d);

// The CD list's entries on whole sectors (588 samples at 44,100 Hz): true when every start and
// length is one. round moves them to the nearest sector (one unit past it, so that truncating to
// samples lands on it); report adds a detail line to the error box for each that is not.
bool MarkerList_AlignToSectors(tNKLIST* list, int round, int report);

// The longest marker name kept; a longer one is cut.
constexpr int MARKER_NAME_MAX = 259;
// The longest command-marker text (type, colon and parameter), terminator included.
constexpr int COMMANDMARKER_TEXT_MAX = 4000;
constexpr int COMMANDMARKER_PART_MAX = 1023;

// Appends a marker (length 0) or a region at position with the name (cut to MARKER_NAME_MAX) and
// the second text (copied; may be null), sorts the list by position and gives the new item.
[[nodiscard]] NKRESULT MarkerList_Insert(tNKLIST* list, int64_t position, int64_t length, uint32_t number,
                                         const wchar_t* name, const wchar_t* second, _nkmarker** out);
// Sorts by position (stable for equal positions).
void MarkerList_Sort(tNKLIST* list);
// The item's index, or -1.
int32_t MarkerList_IndexOf(const tNKLIST* list, const _nkmarker* item);
// Frees the item's texts and removes it.
void MarkerList_Delete(tNKLIST* list, int32_t index);
// Replaces the name (cut to MARKER_NAME_MAX), reallocating the item; the item's new address.
[[nodiscard]] NKRESULT MarkerList_SetName(tNKLIST* list, int32_t index, const wchar_t* name, _nkmarker** out);
// The smallest number from 1 no item uses (numbers above 127 count as used).
uint32_t MarkerList_NextFreeNumber(const tNKLIST* list);
// The first item numbered so, or null.
_nkmarker* MarkerList_FindByNumber(const tNKLIST* list, uint32_t number);

// A command marker's text: the type with tabs doubled and colons escaped by a tab, ":" and the
// parameter. NK_E_INVALIDARG when it does not fit capacity characters with its terminator.
[[nodiscard]] NKRESULT CommandMarker_JoinText(wchar_t* out, int capacity, const wchar_t* type, const wchar_t* parameter);
void CommandMarker_SplitText(wchar_t* type, int typeCapacity, wchar_t* parameter, int parameterCapacity,
                             const wchar_t* text);
