// A take: one source of an event, a counted use of a pool media and the part of it that plays.
#pragma once

#include <stdint.h>

struct tEVENT;
struct tMEDIA;

// Packed to 4 bytes: the 64-bit fields still fall on 8 within the record, and no tail is left
// unused where a take lies in its event's block before the event's name.
#pragma pack(push, 4)
struct tTAKE {
    int32_t  nKind;         // OBJKIND_TAKE (16)
    tEVENT*  pEvent;
    int64_t  nOffset;       // where the event's start lies in the media, in timeline units
    int64_t  nLength;       // how much of the media the take covers, in timeline units
    tMEDIA*  pMedia;        // one use of it is held in the take's pool
    int32_t  nStream;       // index among the media's streams of the event's type
    wchar_t* pszName;       // heap name, or null
    uint32_t dwWord;
    int32_t  bInEvent;      // held by pEvent: its active take or in its take list
};
#pragma pack(pop)
static_assert(sizeof(void*) != 4 || sizeof(tTAKE) == 44, "a take record is 44 bytes in a 32-bit build");
