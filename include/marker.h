// The marker record of the project's marker, region, command-marker and CD lists (and of the range
// metadata handed to file writers): an item of a kernel heap list, the name inline at its end. Its
// stream form and the list operations are the project model's (model/markers.h).
#pragma once

#include <windows.h>
#include <objidl.h>
#include <stdint.h>

#include "result.h"

struct tNKLIST;

#define MARKER_TYPE_CD 0x676E6463u   // "cdng": a CD mark with a CD data block

// A CD mark's extra block (32 bytes).
struct tMARKERCDDATA {
    uint32_t dwFlags;
    wchar_t  szIsrc[13];
    uint16_t wReserved;
};
static_assert(sizeof(tMARKERCDDATA) == 32, "the CD data block is 32 bytes");

// One marker, region, command marker or CD mark: an item of a heap list, the name inline at its end.
struct _nkmarker {
    int64_t  nPosition;
    int64_t  nLength;        // regions; 0 for markers
    uint32_t dwNumber;
    uint32_t adwReserved[3];
    uint16_t wFlags;         // bit 0 region
    uint16_t wReserved;
    wchar_t* pszSecond;      // global-heap text, or null
    void*    pCdData;        // global-heap tMARKERCDDATA of a CD mark, or null
    uint32_t dwType;         // four-character code; 0 for ordinary markers
    wchar_t  szName[1];

    // Writes one record; the first write failure, else 0.
    static NKRESULT Persist(const _nkmarker* marker, IStream* stream, int32_t unused);
    // Reads one record into item *index of the list when that is a valid index (replacing it), else
    // appends it and stores its index. 0x8004E083 for an unknown header size, 0x8004E008 for a
    // short header or texts that reach past the stream's end (nothing is added then).
    static NKRESULT Create(IStream* stream, int32_t unused, tNKLIST* list, int32_t* index);
};
