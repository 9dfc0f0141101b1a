// Searching the Media Pool's bins: a media matches when one of the searched properties contains
// the text (or none does, for "Does not contain"), or compares with the numbers or times given.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <vector>

struct tMEDIA;
struct tPOOLITEM;

enum : int32_t {
    POOLSEARCH_CONTAINS = 0, POOLSEARCH_NOTCONTAINS = 1, POOLSEARCH_LESS = 2, POOLSEARCH_GREATER = 3,
    POOLSEARCH_EQUAL = 4, POOLSEARCH_BETWEEN = 5,
};
// Field codes: Name (the full path), Comment, Use Count, Type, Media FX, Timecode In, Timecode
// Out, Length, Tape Name, Size, Modified, Path, the three data rates, Sample Rate, Bit Depth,
// Channels, Frame Rate, Field Order, Alpha, Pixel Aspect, Frame Size, Color Depth, Video Format,
// Audio Format, Date/Time Stamp, Rating, Video Capture Comment.
constexpr int32_t POOLSEARCH_FIELDS = 29;

struct tPOOLSEARCH {
    std::vector<int32_t> fields;   // every field for "All"
    int32_t condition = POOLSEARCH_CONTAINS;
    wchar_t value[260] = L"";
    wchar_t from[260] = L"";
    wchar_t to[260] = L"";
};

// A size text: the number at its start times 1,024,000,000 for GB, 1,024,000 for MB, 1,024 for KB.
int64_t PoolSearch_ParseSize(const wchar_t* text);
// The item is filled (texts and values) for its media.
bool PoolSearch_Matches(tPOOLITEM* item, const tPOOLSEARCH* search);
// Fields searched as numbers (counts, sizes, rates, times) rather than as text.
bool PoolSearch_IsNumericField(int32_t field);
// The fields in the order the search dialog lists them (and "All" searches them).
extern const int32_t g_PoolSearchFieldOrder[POOLSEARCH_FIELDS];
// The Search Media Bins dialog over the owner: true when the user pressed "&Search", the request
// then filled (condition, fields, and the phrase, or the from and to texts for In Between).
bool MediaBins_SearchDialog(HWND owner, tPOOLSEARCH* request);
// The name of a search's result: the value text, or "from-to" for In Between.
void PoolSearch_ResultName(const tPOOLSEARCH* search, wchar_t* name, int capacity);
