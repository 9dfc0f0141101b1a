// The Media Pool's thumbnail pictures: a cache of 32-bit images sorted by media id, kept small by
// the window's paint passes (least recently used pictures go once it holds 50; up to 100 stay
// while all were seen in the last five passes).
#pragma once

#include <windows.h>
#include <stdint.h>

#include <vector>

#include "result.h"

struct tMEDIA;

// Draws a media's picture (the reusable image in, the picture out): Media_RenderThumbnail's form.
typedef NKRESULT (*tPOOLTHUMBRENDER)(tMEDIA* media, BITMAPINFOHEADER** image, int32_t width, int32_t height,
                                     const uint8_t background[4], RECT* picture);

struct tPOOLTHUMBENTRY {
    tMEDIA* media;
    uint32_t mediaId;
    uint32_t lastUse;
    RECT picture;
    BITMAPINFOHEADER* dib;
};

struct tPOOLTHUMBCACHE {
    std::vector<tPOOLTHUMBENTRY>* entries = nullptr;   // made on first use
    uint32_t paintCounter = 0;                         // advanced once per paint pass of the view
    int32_t lowMark = 50, highMark = 100;
    tPOOLTHUMBRENDER render = nullptr;                 // null: Media_RenderThumbnail
};

void PoolThumbCache_Init(tPOOLTHUMBCACHE* cache);
bool PoolThumbCache_Contains(const tPOOLTHUMBCACHE* cache, const tMEDIA* media);
// The media's picture for a box of width x height (owned by the cache until a later get or drop).
// 0x80004005 for an offline media; a failed render leaves no entry.
[[nodiscard]] NKRESULT PoolThumbCache_Get(tPOOLTHUMBCACHE* cache, tMEDIA* media, BITMAPINFOHEADER** dib, int32_t width,
                                          int32_t height, const uint8_t background[4], RECT* picture);
// Forgets the pictures of the given media (those whose content changed).
void PoolThumbCache_DropStale(tPOOLTHUMBCACHE* cache, const std::vector<const tMEDIA*>& changed);
int32_t PoolThumbCache_GetCount(const tPOOLTHUMBCACHE* cache);
void PoolThumbCache_Destroy(tPOOLTHUMBCACHE* cache);
