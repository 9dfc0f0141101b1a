// Marker records of the project's marker, region, command-marker and CD lists.
//
// Threading: no call locks; the lists are edited on the owner thread under the exclusive lock.
#pragma once

#include <stdint.h>

struct tNKLIST;

// One marker, region, command marker or CD mark: an item of a heap list, the name inline at its end.
struct _nkmarker {
    int64_t  nPosition;
    int64_t  nLength;        // regions; 0 for markers
    uint32_t dwNumber;
    uint32_t adwReserved[3];
    uint16_t wFlags;         // bit 0 region
    uint16_t wReserved;
    wchar_t* pszSecond;      // global-heap text, or null
    void*    pCdData;        // global-heap 32-byte block of a CD mark, or null
    uint32_t dwType;         // four-character code; 0 for ordinary markers
    wchar_t  szName[1];
};

// Frees the two texts of every marker of the list and empties it.
void MarkerList_Clear(tNKLIST* list);
