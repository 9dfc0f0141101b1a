// The Media Pool's thumbnail cache.
#include "mediapool/pool_thumbs.h"

#include <algorithm>
#include <new>

#include "framework/dib_exports.h"
#include "framework/dibpixel.h"
#include "include/media.h"
#include "media/media.h"
#include "nkdib.h"

namespace {

// Keeps rendered thumbnails in a list sorted by media id, so that look-ups are binary searches and
// new entries go in at the position found. PoolThumbCache_Get answers from the list or renders a
// picture, and on both paths takes out old pictures through Evict. Age is measured against the
// cache's paint counter, which this code stamps on entries but does not advance. The cache owns
// the pictures in its list and frees them on eviction, on a change of the media and on
// destruction.
std::vector<tPOOLTHUMBENTRY>::iterator Find(std::vector<tPOOLTHUMBENTRY>& list, uint32_t id)
{
    return std::lower_bound(list.begin(), list.end(), id,
                            [](const tPOOLTHUMBENTRY& e, uint32_t key) { return e.mediaId < key; });
}

// The least recently used picture once the cache is full enough, taken out of it; else null.
// `keep` is never taken: the picture just answered by a hit.
BITMAPINFOHEADER* Evict(tPOOLTHUMBCACHE* cache, const BITMAPINFOHEADER* keep)
{
    std::vector<tPOOLTHUMBENTRY>& list = *cache->entries;
    if (static_cast<int32_t>(list.size()) < cache->lowMark)
        return nullptr;
    auto oldest = list.end();
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->dib != keep && (oldest == list.end() || it->lastUse < oldest->lastUse))
            oldest = it;
    if (oldest == list.end())
        return nullptr;
    // Unsigned on purpose: below four passes nothing counts as recent.
    const uint32_t recent = cache->paintCounter - 4u;
    // With the counter at 10, a picture last used at 5 is taken, while one used at 6 stays until
    // the list reaches the high mark.
    if (oldest->lastUse >= recent && static_cast<int32_t>(list.size()) < cache->highMark)
        return nullptr;
    BITMAPINFOHEADER* dib = oldest->dib;
    list.erase(oldest);
    return dib;
}

// A negative height marks a top-down bitmap, so only the magnitude can be compared with the height
// asked for.
int32_t AbsHeight(const BITMAPINFOHEADER* h)
{
    return h->biHeight < 0 ? -h->biHeight : h->biHeight;
}

} // namespace

void PoolThumbCache_Init(tPOOLTHUMBCACHE* cache)
{
    if (!cache)
        return;
    // The pointer is overwritten without freeing anything, so a cache that holds pictures must be
    // destroyed first.
    cache->entries = nullptr;
    cache->paintCounter = 0;
    cache->lowMark = 50;
    cache->highMark = 100;
}

bool PoolThumbCache_Contains(const tPOOLTHUMBCACHE* cache, const tMEDIA* media)
{
    if (!cache || !cache->entries || !media)
        return false;
    const uint32_t id = static_cast<uint32_t>(media->nMediaId);
    // Only a probe: the entry's last use stays as it was, so asking does not protect a picture
    // from eviction.
    auto it = Find(*cache->entries, id);
    return it != cache->entries->end() && it->mediaId == id;
}

NKRESULT PoolThumbCache_Get(tPOOLTHUMBCACHE* cache, tMEDIA* media, BITMAPINFOHEADER** dib, int32_t width,
                            int32_t height, const uint8_t background[4], RECT* picture)
{
    if (!cache || !media || !dib || !picture)
        return NK_E_INVALIDARG;
    *dib = nullptr;
    if (!cache->entries) {
        cache->entries = new (std::nothrow) std::vector<tPOOLTHUMBENTRY>();
        if (!cache->entries)
            return NK_E_OUTOFMEMORY;
        cache->entries->reserve(12);
    }
    std::vector<tPOOLTHUMBENTRY>& list = *cache->entries;
    const uint32_t id = static_cast<uint32_t>(media->nMediaId);
    auto it = Find(list, id);
    if (it != list.end() && it->mediaId == id) {
        // A hit is answered whatever size or background is asked for. The outputs are copied
        // before Evict runs, because its erase can invalidate the iterator.
        it->lastUse = cache->paintCounter;
        *dib = it->dib;
        *picture = it->picture;
        NkDibFree(Evict(cache, *dib), 0);
        return NK_S_OK;
    }
    // Checked after the look-up, so media that went offline still show a picture already cached.
    if (media->dwFlags & MEDIAF_OFFLINE)
        return NK_E_FAIL;
    // The first picture taken out is offered to the renderer for reuse, the second is freed. With
    // 60 old entries a miss takes out two and adds one, leaving 59, so the list shrinks gradually.
    BITMAPINFOHEADER* image = Evict(cache, nullptr);
    if (image)
        NkDibFree(Evict(cache, nullptr), 0);
    // A reused picture of another size would be drawn in the wrong box.
    if (image && (image->biWidth != width || AbsHeight(image) != height)) {
        NkDibFree(image, 0);
        image = nullptr;
    }
    RECT r = {};
    const tPOOLTHUMBRENDER render = cache->render ? cache->render : Media_RenderThumbnail;
    const NKRESULT hr = render(media, &image, width, height, background, &r);
    if (NK_FAILED(hr) || !image) {
        // An evicted picture no longer belongs to the list, so it must be released here. Success
        // without a picture is turned into a failure, so callers never get NK_S_OK with a null
        // picture.
        NkDibFree(image, 0);
        return NK_FAILED(hr) ? hr : NK_E_FAIL;
    }
    // Transparent parts show as a checkerboard.
    static const tNKDIBPIXEL kLight = {{0.8f, 0.8f, 0.8f, 1.0f}};
    static const tNKDIBPIXEL kDark = {{0.6f, 0.6f, 0.6f, 1.0f}};
    (void)NkDibAlphaToCheckers(image, nullptr, &r, 0, nullptr, nullptr, 0, 8, 8, &kLight, &kDark);
    try {
        // The position is searched again because the evictions may have moved the entries. If the
        // list cannot grow, nothing else owns the new picture, hence the free in the handler.
        list.insert(Find(list, id), tPOOLTHUMBENTRY{media, id, cache->paintCounter, r, image});
    } catch (...) {
        NkDibFree(image, 0);
        return NK_E_OUTOFMEMORY;
    }
    *dib = image;
    *picture = r;
    // The caller only borrows the picture: it must not free it, and a later call on the cache may.
    return NK_S_OK;
}

void PoolThumbCache_DropStale(tPOOLTHUMBCACHE* cache, const std::vector<const tMEDIA*>& changed)
{
    if (!cache || !cache->entries)
        return;
    for (const tMEDIA* m : changed) {
        if (!m)
            continue;
        const uint32_t id = static_cast<uint32_t>(m->nMediaId);
        auto it = Find(*cache->entries, id);
        if (it != cache->entries->end() && it->mediaId == id) {
            // Entries hold plain pointers, so the picture is freed before its entry goes. The next
            // Get for this media renders it anew.
            NkDibFree(it->dib, 0);
            cache->entries->erase(it);
        }
    }
}

int32_t PoolThumbCache_GetCount(const tPOOLTHUMBCACHE* cache)
{
    return cache && cache->entries ? static_cast<int32_t>(cache->entries->size()) : 0;
}

void PoolThumbCache_Destroy(tPOOLTHUMBCACHE* cache)
{
    if (!cache || !cache->entries)
        return;
    for (tPOOLTHUMBENTRY& e : *cache->entries)
        NkDibFree(e.dib, 0);
    delete cache->entries;
    // Clearing the pointer makes a second call harmless and lets a later Get start a new list.
    cache->entries = nullptr;
}
