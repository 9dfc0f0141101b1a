// A take: one source of an event, a counted use of a pool media and the part of it that plays.
#pragma once

#include <stdint.h>

struct tEVENT;
struct tMEDIA;

struct tTAKE {
    int32_t  nKind;         // OBJKIND_TAKE (16)
    tEVENT*  pEvent;
    int64_t  nOffset;       // where the event's start lies in the media, in timeline units
    int64_t  nLength;       // how much of the media the take covers, in timeline units
    tMEDIA*  pMedia;        // one use of it is held in the take's pool
    int32_t  nStream;       // index among the media's streams of the event's type
    wchar_t* pszName;       // heap name, or null (or szEmpty, never freed)
    uint32_t dwWord;
    wchar_t  szEmpty[1];    // the inline empty name
    int32_t  bInEvent;      // held by pEvent: its active take or in its take list
};
