/*
 * Decides when a rendered file may replace composited frames, by hashing what each video track
 * contributes to the file's range and comparing that hash again later. An entry is registered by
 * AddRenderedFile or taken on by AttachLoaded, is served by Lookup while its hashes hold, goes
 * inactive through InvalidateTrack and returns through Revalidate. Both lists, the id counter and
 * the media pool are shared state, so the functions that move or remove entries hold the project
 * lock. An active entry normally has its media open; an inactive one has it closed, and its file
 * stays on disk.
 */
#include "video/prerender_cache.h"

#include <windows.h>
#include <string.h>
#include <wchar.h>

#include <vector>

#include "framework/helpers.h"
#include "framework/mem.h"
#include "include/event.h"
#include "include/media.h"
#include "include/prefs.h"
#include "include/take.h"
#include "include/track.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/video_ctx.h"
#include "nkvideofx.h"

namespace {

// Change bit of the pending-change word: the prerendered ranges changed.
constexpr uint32_t kChangePrerender = 0x10;
// An inactive entry with this bit is passed over by PrerenderCache_Revalidate and so never returns
// to the active list.
constexpr uint32_t kFlagDropped = 0x4;
// Live rejects an entry that carries this bit; PrerenderCache_AttachLoaded clears it by
// overwriting the whole flag word.
constexpr uint32_t kFlagLoaded = 0x8;
// Set by PrerenderCache_AttachLoaded and PrerenderCache_MarkKept, read when the lists are freed to
// decide whether the file outlives the project.
constexpr uint32_t kFlagKept = 0x10;
constexpr uint32_t kFlagOurs = 0x40000000;   // made or attached in this run (never stored)

tNKLIST* Active(tPROJECT* p)
{
    return p ? p->apPrerender[0] : nullptr;
}

tNKLIST* Inactive(tPROJECT* p)
{
    return p ? p->apPrerender[1] : nullptr;
}

// The index is not checked, and the list must not be null.
tPRERENDERFILE* At(const tNKLIST* list, int32_t i)
{
    return static_cast<tPRERENDERFILE**>(list->pItems)[i];
}

// Compares addresses only and never reads through e, so a pointer to an entry that is already gone
// gives -1 here.
int32_t Find(const tNKLIST* list, const tPRERENDERFILE* e)
{
    for (int32_t i = 0; list && i < list->nCount; ++i)
        if (At(list, i) == e)
            return i;
    return -1;
}

// The project's video tracks in track order.
int32_t VideoTracks(tPROJECT* p, tTRACK** out, int32_t capacity)
{
    tNKLIST* tracks = Project_GetTracks(p);
    int32_t n = 0;
    for (int32_t i = 0; tracks && i < tracks->nCount; ++i) {
        tTRACK* t = static_cast<tTRACK**>(tracks->pItems)[i];
        if (t->nType != TRACKTYPE_VIDEO)
            continue;
        if (out && n < capacity)
            out[n] = t;
        // Counts past the capacity too, so a first call with a null array returns the size to
        // allocate for the second. The track list must not change between the two calls.
        ++n;
    }
    return n;
}

// The running key both seeds the CRC and is added to its result, so the same values mixed in
// another order give a different key.
uint32_t Add(uint32_t key, const void* bytes, uint32_t count)
{
    return key + Crc32_Update(key, bytes, count);
}

// Hashes the raw bytes of the value. A type with padding would bring unset bytes into the key and
// make equal values differ, so pass plain scalars or packed structures.
template <class T>
uint32_t AddValue(uint32_t key, const T& value)
{
    return Add(key, &value, sizeof(T));
}

// An effect chain: each effect's state, class and how often its settings changed.
uint32_t AddChain(uint32_t key, const tNKLIST* chain)
{
    const int32_t n = chain ? chain->nCount : 0;
    // The count goes in first, so an empty chain still changes the key, and an effect moving from
    // one chain to the next does not look like the same sequence.
    key = AddValue(key, n);
    for (int32_t i = 0; i < n; ++i) {
        const auto* c = static_cast<tNKVIDEOFILTERCACHE* const*>(chain->pItems)[i];
        if (!c)
            continue;
        key = AddValue(key, c->dwFlags);
        key = AddValue(key, c->ident);
        key = AddValue(key, c->nChangeCount);
    }
    return key;
}

// Both the saved signature and the later check run through here, so a property left out is an edit
// that goes unnoticed, and one added needlessly drops entries for nothing. Every event must have
// its fades block, as it is read without a null test.
uint32_t AddEvent(uint32_t key, const tEVENT* e)
{
    key = AddValue(key, e->nStart);
    key = AddValue(key, e->nLength);
    key = AddValue(key, e->dRate);
    // What is drawn, not how the event is shown on the timeline.
    key = AddValue(key, e->dwFlags & (EVF_MUTE | EVF_REVERSE | EVF_LOOP | EVF_STRETCHFORMAT));
    key = Add(key, e->pFades, sizeof(*e->pFades));
    if (const tTAKE* take = e->pActiveTake) {
        key = AddValue(key, take->nOffset);
        key = AddValue(key, take->nLength);
        // The address stands for the media, so a signature means something only while the project
        // stays open. That is why PrerenderCache_AttachLoaded takes new signatures instead of
        // relying on stored ones.
        key = AddValue(key, reinterpret_cast<uintptr_t>(take->pMedia));
        key = AddValue(key, take->nStream);
    } else {
        key = AddValue(key, uint32_t(1));
    }
    // The props member is read as video properties only after the event type is checked; other
    // events contribute just the part above.
    if (const tVIDEOEVENTPROPS* v = e->nType == TRACKTYPE_VIDEO ? e->props.pVideo : nullptr) {
        key = AddValue(key, v->dwSwitches);
        key = AddValue(key, v->dUndersample);
        key = Add(key, &v->color, sizeof(v->color));
        key = AddChain(key, v->pFxChain);
        key = AddChain(key, v->pFadeInTransition);
        key = AddChain(key, v->pFadeOutTransition);
        key = AddValue(key, reinterpret_cast<uintptr_t>(v->pPanCrop ? v->pPanCrop : reinterpret_cast<void*>(1)));
    }
    return key;
}

// Everything a video track contributes to [start, last]: the video output, the track's own
// settings and every event that overlaps the range.
uint32_t TrackSignature(tPROJECT* p, const tTRACK* t, int64_t start, int64_t last)
{
    uint32_t key = 0;
    // The output effects and the bypass bit go into every track's signature, so changing either
    // one invalidates entries whichever track is checked.
    key = AddChain(key, p->pOutputFx);
    const int32_t index = Project_GetVideoCtxIndex(p, 0);
    const int bypassed = VideoCtx_GetFlagBit2(p, index < 0 ? 0 : index);
    key = AddValue(key, bypassed);
    key = AddValue(key, (t->dwFlags & TRKF_MUTE) ? 1 : 0);
    const tVIDEOTRACKBLOCK& vb = t->block.video;
    key = AddValue(key, vb.dwSwitches);
    key = Add(key, &vb.composite, sizeof(vb.composite));
    key = Add(key, &vb.parentComposite, sizeof(vb.parentComposite));
    key = AddChain(key, vb.pFxChain);
    key = AddChain(key, vb.pMaskChain);
    const tNKLIST* events = t->pEvents;
    for (int32_t i = 0; events && i < events->nCount; ++i) {
        const tEVENT* e = static_cast<tEVENT* const*>(events->pItems)[i];
        // Ending the loop here relies on the events being sorted by start. last is inclusive: with
        // start 100 and last 148, an event at 148 still counts and one at 149 ends the loop, while
        // an event that ends exactly at 100 is left out.
        if (e->nStart > last)
            break;
        if (e->nStart + e->nLength > start)
            key = AddEvent(key, e);
    }
    return key;
}

// The entry's nStart and nEnd must be set before this call, because the signatures cover that
// range. On failure pTracks may hold a block that is not filled in, so the caller has to free it
// and drop the entry, as both callers do. Without video tracks it succeeds with a null pTracks.
bool TakeSignatures(tPROJECT* p, tPRERENDERFILE* e)
{
    const int32_t n = VideoTracks(p, nullptr, 0);
    Mem_Free(e->pTracks);
    e->pTracks = nullptr;
    e->nTrackCount = n;
    if (n == 0)
        return true;
    e->pTracks = static_cast<tPRERENDERTRACK*>(Mem_Alloc(sizeof(tPRERENDERTRACK) * n));
    if (!e->pTracks)
        return false;
    tTRACK** tracks = static_cast<tTRACK**>(Mem_Alloc(sizeof(tTRACK*) * n));
    if (!tracks)
        return false;
    VideoTracks(p, tracks, n);
    for (int32_t i = 0; i < n; ++i)
        e->pTracks[i] = {tracks[i]->dwId, TrackSignature(p, tracks[i], e->nStart, e->nEnd), 1};
    Mem_Free(tracks);
    return true;
}

// Every signature still matches (the track at index only, when one is given); the matches bits
// are brought up to date.
bool Matches(tPROJECT* p, tPRERENDERFILE* e, tTRACK* only = nullptr)
{
    const int32_t n = VideoTracks(p, nullptr, 0);
    // A track added or removed fails the entry at once and leaves the bits as they were. A null
    // pTracks is accepted only when there are no video tracks.
    if (n != e->nTrackCount || (n > 0 && !e->pTracks))
        return false;
    std::vector<tTRACK*> tracks(static_cast<size_t>(n));
    VideoTracks(p, tracks.data(), n);
    bool all = true;
    for (int32_t i = 0; i < n; ++i) {
        // The other tracks keep their earlier bits and do not affect the result, which speaks for
        // the given track alone.
        if (only && tracks[i] != only)
            continue;
        tPRERENDERTRACK& k = e->pTracks[i];
        // Ids are compared by position, so reordering the tracks breaks the match even if no track
        // changed otherwise.
        const bool same =
            k.dwTrackId == tracks[i]->dwId && k.dwSignature == TrackSignature(p, tracks[i], e->nStart, e->nEnd);
        k.dwMatches = same ? 1 : 0;
        // There is no early exit on a mismatch, so that the bits of the remaining tracks are
        // refreshed as well.
        all = all && same;
    }
    return all;
}

// The index the entry goes to in the active list: by start, equal starts longest first.
int32_t SortedIndex(const tNKLIST* list, const tPRERENDERFILE* e)
{
    int32_t i = 0;
    while (i < list->nCount) {
        const tPRERENDERFILE* o = At(list, i);
        // Example: with (start 0, length 100), (0, 50) and (200, 10) in the list, a new (0, 80)
        // passes the first, stops at the second and gets index 1. An entry equal in both goes
        // before the existing one.
        if (o->nStart > e->nStart || (o->nStart == e->nStart && o->nLength <= e->nLength))
            break;
        ++i;
    }
    return i;
}

// Does nothing when the media is already closed, so it can run on inactive entries. It gives back
// the reference that OpenMedia took.
NKRESULT CloseMedia(tPRERENDERFILE* e)
{
    if (!e->pMedia)
        return NK_S_OK;
    tMEDIA* media = e->pMedia;
    e->pMedia = nullptr;
    // The last use closes the file (so that it can be deleted) and lets the pool forget it.
    return MediaPool_Release(MediaPool_GetAppPool(), media, 1, nullptr, 0);
}

// pMedia is set only on full success, and a success code without a media object is turned into a
// failure. Callers can therefore rely on pMedia after any success.
NKRESULT OpenMedia(tPRERENDERFILE* e)
{
    tMEDIA* media = nullptr;
    NKRESULT hr = MediaPool_FindOrOpen(MediaPool_GetAppPool(), e->szPath, &media, 0, nullptr);
    if (NK_FAILED(hr) || !media)
        return NK_FAILED(hr) ? hr : NK_E_FAIL;
    MediaPool_AddRef(MediaPool_GetAppPool(), media, 0);
    e->pMedia = media;
    return NK_S_OK;
}

// Closes the entry's media; deletes its file (and peak file) unless it changed since it was made.
void CloseAndDelete(tPRERENDERFILE* e, bool deleteFile)
{
    CloseMedia(e);
    // A stamp of 0 means the file could not be read when it was registered. Without the first
    // test, two zeros would compare equal and count as an unchanged file.
    if (deleteFile && e->dwStamp && PrerenderCache_FileStamp(e->szPath) == e->dwStamp) {
        DeleteFileW(e->szPath);
        wchar_t peaks[PROJECT_PATH_MAX + 8];
        swprintf(peaks, PROJECT_PATH_MAX + 8, L"%ls.nkk", e->szPath);
        DeleteFileW(peaks);
    }
    Mem_Free(e->pTracks);
    e->pTracks = nullptr;
}

// Frees what the entry owns before the list gives up the entry itself; the pointer is dead
// afterwards. Later entries move down by one, which is why the loops that call this run from the
// end.
void Remove(tNKLIST* list, int32_t i, bool deleteFile)
{
    CloseAndDelete(At(list, i), deleteFile);
    NkList_DeleteList(list, i, 1, 1);
}

// Active to inactive, before the first entry whose file is older.
NKRESULT Deactivate(tPROJECT* p, int32_t i)
{
    tNKLIST* a = Active(p);
    tNKLIST* in = Inactive(p);
    tPRERENDERFILE* e = At(a, i);
    const NKRESULT hr = CloseMedia(e);
    int32_t at = 0;
    // Stamps hold the date in the high word and the time in the low one, so comparing them as
    // numbers compares age. An entry with an equal stamp goes after those already there.
    while (at < in->nCount && At(in, at)->dwStamp >= e->dwStamp)
        ++at;
    NkList_MoveItemsBetweenHeapLists(a, i, in, at, 1);
    return hr;
}

NKRESULT Activate(tPROJECT* p, int32_t i)
{
    tNKLIST* a = Active(p);
    tNKLIST* in = Inactive(p);
    tPRERENDERFILE* e = At(in, i);
    // The media is opened before the move, so an entry whose file cannot be opened stays inactive
    // and no closed entry reaches the active list.
    const NKRESULT hr = OpenMedia(e);
    if (NK_FAILED(hr))
        return hr;
    NkList_MoveItemsBetweenHeapLists(in, i, a, SortedIndex(a, e), 1);
    return NK_S_OK;
}

// Deactivate closes the media, so an inactive entry fails this test by its null pMedia alone.
bool Live(const tPRERENDERFILE* e)
{
    return (e->dwFlags & kFlagOurs) && !(e->dwFlags & kFlagLoaded) && e->pMedia;
}

} // namespace

// Returns 0 for every failure, so callers must treat 0 as no stamp. DOS time counts in steps of
// two seconds, so two writes within one step cannot be told apart.
uint32_t PrerenderCache_FileStamp(const wchar_t* path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!path || !GetFileAttributesExW(path, GetFileExInfoStandard, &data))
        return 0;
    FILETIME local;
    WORD date = 0, time = 0;
    if (!FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) || !FileTimeToDosDateTime(&local, &date, &time))
        return 0;
    return (static_cast<uint32_t>(date) << 16) | time;
}

NKRESULT PrerenderCache_AddRenderedFile(tPROJECT* p, const wchar_t* path, int64_t start, int64_t length,
                                        int32_t renderKind, tPRERENDERFILE** out)
{
    if (out)
        *out = nullptr;
    // Two units are taken off the length below, so 3 is the shortest that leaves a range that is
    // not empty.
    if (!p || !path || length <= 2)
        return NK_E_INVALIDARG;
    if (!Active(p) || !Inactive(p))
        return NK_E_FAIL;
    CProjectLock lock(p, 1);
    void* block = nullptr;
    NKRESULT hr = NkList_AllocItem(Active(p), sizeof(tPRERENDERFILE), &block);
    if (NK_FAILED(hr))
        return hr;
    auto* e = static_cast<tPRERENDERFILE*>(block);
    memset(e, 0, sizeof(*e));
    e->nKind = OBJKIND_PRERENDERFILE;
    e->dwFlags = kFlagOurs;
    // The 64-bit counter is kept as two 32-bit words, low word first. Joining them carries
    // correctly: low 0xFFFFFFFF with high 0 becomes low 0 with high 1.
    uint64_t id = (static_cast<uint64_t>(p->adwPrerenderIds[1]) << 32) | p->adwPrerenderIds[0];
    ++id;
    p->adwPrerenderIds[0] = static_cast<uint32_t>(id);
    p->adwPrerenderIds[1] = static_cast<uint32_t>(id >> 32);
    e->adwId[0] = static_cast<uint32_t>(id);
    e->adwId[1] = static_cast<uint32_t>(id >> 32);
    // A range that starts where this one ends is not covered by it.
    e->nStart = start;
    // Example: start 100 and length 50 give nLength 48 and nEnd 148, so an event or range that
    // starts at 150 stays outside both the signatures and the lookup.
    e->nLength = length - 2;
    e->nEnd = start + length - 2;
    e->nRenderKind = renderKind;
    e->dwStamp = PrerenderCache_FileStamp(path);
    // The copy stops one character short, and the zeroed block supplies the terminator. pszName
    // then points into this same buffer, so it lives exactly as long as the entry.
    wcsncpy(e->szPath, path, PROJECT_PATH_MAX - 1);
    const wchar_t* name = wcsrchr(e->szPath, L'\\');
    e->pszName = name ? name + 1 : e->szPath;
    if (!TakeSignatures(p, e)) {
        Mem_Free(e->pTracks);
        NkList_DeleteList(Active(p), -1, -1, 1);
        return NK_E_OUTOFMEMORY;
    }
    hr = NkList_InsertList(Active(p), SortedIndex(Active(p), e), nullptr, -1);
    if (NK_FAILED(hr)) {
        Mem_Free(e->pTracks);
        NkList_DeleteList(Active(p), -1, -1, 1);
        return hr;
    }
    // The entry is already in the list at this point, so a failure has to undo it through Remove,
    // which also deletes the rendered file if its stamp still matches.
    hr = OpenMedia(e);
    if (NK_FAILED(hr)) {
        Remove(Active(p), Find(Active(p), e), true);
        return hr;
    }
    Project_SetDirtyFlag(p, 1);
    App_OrChanges(&g_PendingChanges, kChangePrerender);
    if (out)
        *out = e;
    return NK_S_OK;
}

// Entries already taken on are skipped by their kFlagOurs bit, so a second call changes nothing
// for them. Entries that fail any step are removed without touching their files.
NKRESULT PrerenderCache_AttachLoaded(tPROJECT* p)
{
    tNKLIST* a = Active(p);
    if (!a)
        return NK_E_FAIL;
    CProjectLock lock(p, 1);
    int32_t attached = 0;
    for (int32_t i = a->nCount; i-- > 0;) {
        tPRERENDERFILE* e = At(a, i);
        if (e->dwFlags & kFlagOurs)
            continue;
        const uint32_t stamp = PrerenderCache_FileStamp(e->szPath);
        if (!stamp || stamp != e->dwStamp || e->nLength <= 0) {
            // Gone or changed since the project was saved: forgotten, the file left alone.
            Remove(a, i, false);
            continue;
        }
        uint64_t id = (static_cast<uint64_t>(p->adwPrerenderIds[1]) << 32) | p->adwPrerenderIds[0];
        ++id;
        p->adwPrerenderIds[0] = static_cast<uint32_t>(id);
        p->adwPrerenderIds[1] = static_cast<uint32_t>(id >> 32);
        e->adwId[0] = static_cast<uint32_t>(id);
        e->adwId[1] = static_cast<uint32_t>(id >> 32);
        // Has to be set before the signatures are taken, since TakeSignatures hashes up to nEnd.
        e->nEnd = e->nStart + e->nLength;
        e->dwFlags = kFlagOurs | kFlagKept;   // it belongs to the saved project
        const wchar_t* name = wcsrchr(e->szPath, L'\\');
        e->pszName = name ? name + 1 : e->szPath;
        if (!TakeSignatures(p, e) || NK_FAILED(OpenMedia(e))) {
            Remove(a, i, false);
            continue;
        }
        ++attached;
    }
    // By start, equal starts longest first.
    NkList_Sort(
        a,
        [](void*, const void* x, const void* y) -> int {
            const auto* l = static_cast<const tPRERENDERFILE*>(x);
            const auto* r = static_cast<const tPRERENDERFILE*>(y);
            if (l->nStart != r->nStart)
                return l->nStart < r->nStart ? -1 : 1;
            return l->nLength > r->nLength ? -1 : (l->nLength < r->nLength ? 1 : 0);
        },
        nullptr);
    if (attached)
        App_OrChanges(&g_PendingChanges, kChangePrerender);
    return NK_S_OK;
}

// Recomputes the signatures of each candidate at every call, so its cost grows with the events in
// the range. A stale entry is only passed over here; InvalidateTrack is what moves it.
tPRERENDERFILE* PrerenderCache_Lookup(tPROJECT* p, int64_t t)
{
    tNKLIST* a = Active(p);
    if (!a)
        return nullptr;
    CProjectLock lock(p, 0);
    // Of the entries that hold the time, the first in sort order (the longest of equal starts).
    for (int32_t i = 0; i < a->nCount; ++i) {
        tPRERENDERFILE* e = At(a, i);
        if (e->nStart > t)
            break;
        if (t < e->nStart + e->nLength && Live(e) && !(e->pMedia->dwFlags & MEDIAF_OFFLINE)) {
            // An edit that did not report itself must not show a stale picture.
            if (!Matches(p, e))
                continue;
            return e;
        }
    }
    return nullptr;
}

// The result counts the entries moved to the inactive list and those removed because their file
// changed; entries revived at the end are not subtracted. A track that is not a video track
// returns 0 at once.
int32_t PrerenderCache_InvalidateTrack(tPROJECT* p, tTRACK* track, int32_t revalidate)
{
    tNKLIST* a = Active(p);
    if (!a || !Inactive(p))
        return 0;
    if (track && track->nType != TRACKTYPE_VIDEO)
        return 0;
    CProjectLock lock(p, 1);
    int32_t dropped = 0;
    const int32_t videoTracks = VideoTracks(p, nullptr, 0);
    for (int32_t i = a->nCount; i-- > 0;) {
        tPRERENDERFILE* e = At(a, i);
        if (!Live(e))
            continue;
        if (!track && revalidate && PrerenderCache_FileStamp(e->szPath) != e->dwStamp) {
            // Changed on disk: no longer ours to show or to delete.
            Remove(a, i, false);
            ++dropped;
            continue;
        }
        // Matches alone would accept an entry taken without any tracks, hence the separate test
        // for a project that has no video tracks.
        if (videoTracks == 0 || !Matches(p, e, track)) {
            Deactivate(p, i);
            ++dropped;
        }
    }
    // Revalidate takes the project lock again while this function holds it, so the lock has to
    // allow nesting on one thread.
    if (revalidate)
        PrerenderCache_Revalidate(p);
    if (dropped)
        App_OrChanges(&g_PendingChanges, kChangePrerender);
    return dropped;
}

// Signatures are compared before the disk is asked, so a file's stamp is read only for entries
// that would come back. A matching entry whose file has changed is forgotten and the file is left
// in place.
NKRESULT PrerenderCache_Revalidate(tPROJECT* p)
{
    tNKLIST* in = Inactive(p);
    if (!Active(p) || !in)
        return NK_E_FAIL;
    CProjectLock lock(p, 1);
    bool any = false;
    for (int32_t i = in->nCount; i-- > 0;) {
        tPRERENDERFILE* e = At(in, i);
        if (!(e->dwFlags & kFlagOurs) || (e->dwFlags & kFlagDropped) || !Matches(p, e))
            continue;
        if (PrerenderCache_FileStamp(e->szPath) != e->dwStamp) {
            Remove(in, i, false);
            continue;
        }
        // Activate stands first in the expression so that it runs for every entry; with any in
        // front, the first success would skip the rest.
        any = NK_SUCCEEDED(Activate(p, i)) || any;
    }
    if (any)
        App_OrChanges(&g_PendingChanges, kChangePrerender);
    return NK_S_OK;
}

// Works on the active list only; an inactive entry gives NK_E_PRERENDERNOTFOUND.
NKRESULT PrerenderCache_DeleteEntry(tPROJECT* p, tPRERENDERFILE* e)
{
    tNKLIST* a = Active(p);
    if (!a)
        return NK_E_FAIL;
    if (!e)
        return NK_E_INVALIDARG;
    CProjectLock lock(p, 1);
    const int32_t i = Find(a, e);
    if (i < 0)
        return NK_E_PRERENDERNOTFOUND;
    Remove(a, i, true);
    App_OrChanges(&g_PendingChanges, kChangePrerender);
    return NK_S_OK;
}

NKRESULT PrerenderCache_DeleteRange(tPROJECT* p, int64_t start, int64_t length)
{
    tNKLIST* a = Active(p);
    if (!a)
        return NK_E_FAIL;
    CProjectLock lock(p, 1);
    // Brings the lists up to date first: stale entries go inactive and keep their files, while
    // inactive ones that match again become active and can be deleted below.
    PrerenderCache_InvalidateTrack(p, nullptr, 1);
    const int64_t end = start + length;
    for (int32_t i = a->nCount; i-- > 0;) {
        const tPRERENDERFILE* e = At(a, i);
        const int64_t eEnd = e->nStart + e->nLength;
        // Ends are exclusive: for 100 to 150, an entry covering 90 to 120 is removed, but one
        // ending at 100 or starting at 150 stays. With length 0, an entry that holds the start is
        // still removed.
        const bool overlaps = (e->nStart >= start && e->nStart < end) || (start >= e->nStart && start < eEnd) ||
                              (eEnd > start && eEnd <= end);
        if (overlaps)
            Remove(a, i, true);
    }
    App_OrChanges(&g_PendingChanges, kChangePrerender);
    return NK_S_OK;
}

// Raises no change bit, since inactive entries are not part of the ranges in use.
NKRESULT PrerenderCache_DeleteInactive(tPROJECT* p)
{
    tNKLIST* in = Inactive(p);
    if (!in)
        return NK_E_FAIL;
    CProjectLock lock(p, 1);
    for (int32_t i = in->nCount; i-- > 0;)
        Remove(in, i, true);
    return NK_S_OK;
}

// An entry that goes inactive after the save keeps its bit until the next save, so
// PrerenderCache_FreeLists can still spare the file that the saved project names.
NKRESULT PrerenderCache_MarkKept(tPROJECT* p)
{
    tNKLIST* a = Active(p);
    tNKLIST* in = Inactive(p);
    if (!a || !in)
        return NK_E_FAIL;
    for (int32_t i = 0; i < a->nCount; ++i)
        if (At(a, i)->dwFlags & kFlagOurs)
            At(a, i)->dwFlags |= kFlagKept;
    for (int32_t i = 0; i < in->nCount; ++i)
        At(in, i)->dwFlags &= ~kFlagKept;
    return NK_S_OK;
}

int32_t PrerenderCache_CreateLists(tPROJECT* p)
{
    // The project makes both lists; the cache only needs them to exist.
    return Active(p) && Inactive(p) ? NK_S_OK : NK_E_FAIL;
}

// Empties both lists but does not free the lists themselves. Each entry's media is closed whether
// or not its file is kept.
void PrerenderCache_FreeLists(tPROJECT* p)
{
    if (!p)
        return;
    CProjectLock lock(p, 1);
    for (tNKLIST* list : {Active(p), Inactive(p)}) {
        for (int32_t i = list ? list->nCount : 0; i-- > 0;) {
            tPRERENDERFILE* e = At(list, i);
            // Files the saved project names survive it when the preference keeps them; entries
            // read from a project file were never made here.
            const bool keep = !(e->dwFlags & kFlagOurs) || (g_Prefs.keepPrerenders && (e->dwFlags & kFlagKept));
            Remove(list, i, !keep);
        }
    }
}
