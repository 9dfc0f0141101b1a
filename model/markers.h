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
