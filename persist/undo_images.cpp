// The before-images: what each image id writes of the model and how it restores it. Tracks and
// events are kept in the project file's own form (their lists), so that an undo brings back
// exactly what a save and a load would.
#include "persist/undo_internal.h"

#include "persist/mem_stream.h"
#include "persist/persist_internal.h"
#include "include/event.h"
#include "include/media.h"
#include "include/track.h"
#include "media/media.h"
#include "model/bus_routing.h"
#include "model/envelope_set.h"
#include "model/event.h"
#include "model/event_groups.h"
#include "model/markers.h"
#include "model/media_bin.h"
#include "model/model_hooks.h"
#include "model/model_util.h"
#include "model/pancrop.h"
#include "model/project.h"
#include "model/project_summary.h"
#include "model/project_lock.h"
#include "model/strip_data.h"
#include "model/track.h"
#include "model/track_fx.h"
#include "nkfile.h"
#include "nkvideofx.h"
#include "nklist.h"

#include <string.h>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// A track index is compared with a signed 32-bit count, so a list index can reach 0x7FFFFFFE at
// the highest. The top bit therefore marks the video ruler track without clashing with a place in
// the list.
const uint32_t kRulerIndex = 0x80000000u;
// The project change bits of a changed audio effect chain.
const uint32_t kChainChanged = 0x10000000u | 0x800000u;

// Turns the track key of an image into the track now at that place. The result is null when the
// index is past the end, and callers treat that as "no such track" when writing and as an error in
// most restores.
tTRACK* TrackAt(tPROJECT* p, uint32_t index)
{
    // The ruler is asked for before the range check, which would otherwise reject its index as too
    // large.
    if (index == kRulerIndex)
        return Project_GetVideoRulerTrack(p);
    tNKLIST* list = Project_GetTracks(p);
    if (!list || index >= static_cast<uint32_t>(list->nCount))
        return nullptr;
    return *static_cast<tTRACK**>(NkList_GetItemAddress(list, static_cast<int32_t>(index)));
}

// The low half of the id is in nKey[2] and the high half in nKey[3]. With nKey[2] = 5 and nKey[3]
// = 1 the id is 0x100000005. The first half is widened before the OR so that no bits are lost.
uint64_t EventIdOf(const tUNDOCHUNKHDR& h)
{
    return static_cast<uint64_t>(h.nKey[2]) | (static_cast<uint64_t>(h.nKey[3]) << 32);
}

// The event an "tkev" image names: by its id (events move within their track), at its index when
// that still holds it.
int32_t FindEvent(const tTRACK* t, const tUNDOCHUNKHDR& h)
{
    // The index in nKey[1] is just a hint. It is tried first to spare the scan, and it counts only
    // if the event there has the wanted id. Otherwise the track is searched from the start, and -1
    // says that the event is not on this track.
    const uint64_t id = EventIdOf(h);
    const int32_t n = Track_GetEventCount(t);
    const int32_t at = static_cast<int32_t>(h.nKey[1]);
    if (at >= 0 && at < n && Track_Events(t)[at]->nId == id)
        return at;
    for (int32_t i = 0; i < n; ++i)
        if (Track_Events(t)[i]->nId == id)
            return i;
    return -1;
}

// A short write counts as a failure too, so a truncated image cannot pass for a complete one. Zero
// bytes succeed without touching the stream, which leaves the image empty.
NKRESULT WriteBytes(tUNDOBUFFER* u, const void* data, uint32_t bytes)
{
    ULONG put = 0;
    if (!bytes)
        return NK_S_OK;
    return SUCCEEDED(u->pScratch->Write(data, bytes, &put)) && put == bytes ? NK_S_OK : NK_E_OUTOFMEMORY;
}

// A chunk tree built in a memory file and then copied into the scratch stream.
class CMemoryFile {
public:
    // Creation can fail and a constructor returns no code, so users of the class test Get() for
    // null before they do anything else with it.
    CMemoryFile() : m_file(NkFile_CreateMemory(4096)) {}
    ~CMemoryFile()
    {
        if (m_file)
            NkFile_Detach(m_file);
    }
    // The object owns its handle and the destructor detaches it. A copy would detach the same
    // handle a second time, so copying is ruled out.
    CMemoryFile(const CMemoryFile&) = delete;
    CMemoryFile& operator=(const CMemoryFile&) = delete;
    HANDLE Get() const { return m_file; }
    NKRESULT CopyTo(tUNDOBUFFER* u)
    {
        uint32_t size = 0;
        const uint8_t* data = NkFile_GetMemory(m_file, &size);
        return WriteBytes(u, data, size);
    }
    // Fills the file with the payload the scratch holds, positioned at 0.
    NKRESULT Load(tUNDOBUFFER* u, uint32_t bytes)
    {
        // The payload is taken straight from the scratch stream's buffer, starting at its first
        // byte. An empty payload skips the write and leaves an empty file.
        uint8_t* data = nullptr;
        u->pScratch->GetBuffer(&data, nullptr);
        if (bytes && NK_FAILED(NkFile_Write(m_file, data, bytes)))
            return NK_E_OUTOFMEMORY;
        // The write leaves the position behind the payload, so the file is wound back for the
        // reader that comes next.
        return NK_SUCCEEDED(NkFile_Seek(m_file, 0)) ? NK_S_OK : NK_E_FAIL;
    }

private:
    HANDLE m_file;
};

// The project file's lists of the objects, one after another.
template <class T, class F>
NKRESULT WriteLists(tUNDOBUFFER* u, T* const* objects, int32_t count, F write)
{
    CMemoryFile f;
    if (!f.Get())
        return NK_E_OUTOFMEMORY;
    NKRESULT hr = NK_S_OK;
    for (int32_t i = 0; i < count && NK_SUCCEEDED(hr); ++i)
        hr = write(f.Get(), u->pProject, objects[i]);
    return NK_FAILED(hr) ? hr : f.CopyTo(u);
}

NKRESULT WriteTracks(tUNDOBUFFER* u, tTRACK* const* tracks, int32_t count)
{
    return WriteLists(u, tracks, count, ProjectFile_WriteTrackImage);
}

NKRESULT WriteEvents(tUNDOBUFFER* u, tEVENT* const* events, int32_t count)
{
    return WriteLists(u, events, count, ProjectFile_WriteEventImage);
}

// The index is the place in the track list handed on to the reader: the track's own index for a
// single track, 0 when the whole list is read back.
NKRESULT ReadTracks(tUNDOBUFFER* u, uint32_t bytes, int32_t index)
{
    CMemoryFile f;
    if (!f.Get())
        return NK_E_OUTOFMEMORY;
    NKRESULT hr = f.Load(u, bytes);
    return NK_FAILED(hr) ? hr : ProjectFile_ReadTrackImage(f.Get(), u->pProject, bytes, index);
}

// The payload may hold several events, and the reader reports how many it found. A count that
// differs from expected makes the image bad data; a negative expected turns that check off.
NKRESULT ReadEvents(tUNDOBUFFER* u, tTRACK* track, uint32_t bytes, int32_t expected)
{
    CMemoryFile f;
    if (!f.Get())
        return NK_E_OUTOFMEMORY;
    NKRESULT hr = f.Load(u, bytes);
    int32_t count = 0;
    if (NK_SUCCEEDED(hr))
        hr = ProjectFile_ReadEventImages(f.Get(), u->pProject, track, bytes, &count);
    if (NK_SUCCEEDED(hr) && expected >= 0 && count != expected)
        hr = NK_E_BADDATA;
    // The track stays flagged changed: the run's completion rebuilds it once, not every step.
    return hr;
}

// A null track, which is what TrackAt gives for an index out of range, is refused here, so callers
// can pass its result on unchecked. The video ruler track is refused as well.
NKRESULT RemoveTrack(tPROJECT* p, tTRACK* t)
{
    if (!t || t == Project_GetVideoRulerTrack(p))
        return NK_E_UNEXPECTED;
    return Track_Remove(p, t, 1);
}

// ---- media ----

// Takes a media out of the project's pool whatever uses it had: its takes went before it.
NKRESULT DropMedia(tMEDIAPOOL* pool, tMEDIAPOOLNODE* node)
{
    // The path is copied because releasing the node can take it and its media away, and the path
    // is needed afterwards to look the node up again.
    const std::wstring path = node->pMedia->szPath;
    while (node && node->nUseCount > 0) {
        NKRESULT hr = MediaPool_ReleaseNode(pool, node, 1, nullptr, 0);
        if (NK_FAILED(hr))
            return hr;
        // The old pointer may be dead after a release, so the node is found anew by path. With a
        // use count of 3 the loop releases up to three times. If a release removes the node, the
        // lookup gives the end node and the work is done; if it stays with a count of 0, it is
        // erased below.
        node = MediaPool_FindNode(pool, path.c_str());
        if (node == MediaPool_EndNode(pool))
            return NK_S_OK;
    }
    return node && node != MediaPool_EndNode(pool) ? MediaPool_EraseNode(pool, node) : NK_S_OK;
}

// Reads one media from the current position of the scratch stream. RestoreAllMedia depends on
// this: it calls the method once per stored media, and each call goes on where the last one
// stopped.
NKRESULT ReadMedia(tUNDOBUFFER* u)
{
    tMEDIAPOOL* pool = &u->pProject->mediaPool;
    tMEDIA* m = nullptr;
    // The image is of this session: every stream takes its stored settings back, also where the
    // stored description was the reader's own (an edit may have replaced it since).
    NKRESULT hr = Media_Read(u->pScratch, pool, &m, u->pProject->szPath, nullptr, nullptr, 1, 0);
    if (NK_FAILED(hr))
        return hr;
    // A media that comes back into the pool has the use it had of its own there (else it would
    // leave again with the last take that goes).
    tMEDIAPOOLNODE* node = m ? MediaPool_FindNode(pool, m->szPath) : nullptr;
    if (node && node != MediaPool_EndNode(pool) && node->nUseCount == 0)
        MediaPool_AddRefNode(pool, node, 0);
    return NK_S_OK;
}

// The media are written back to back with nothing between them, so their number has to travel in
// nKey[0]. A pool without a tree gives a count of 0 and an empty payload.
NKRESULT WriteAllMedia(tUNDOBUFFER* u, tUNDOCHUNKHDR& h)
{
    tMEDIAPOOL* pool = &u->pProject->mediaPool;
    uint32_t count = 0;
    if (pool->bTree) {
        for (tMEDIAPOOLNODE* n = MediaPool_Begin(pool); n != MediaPool_End(pool); n = MediaPoolIter_Next(pool, n)) {
            NKRESULT hr = Media_Persist(n->pMedia, u->pScratch, nullptr);
            if (NK_FAILED(hr))
                return hr;
            ++count;
        }
    }
    h.nKey[0] = count;
    return NK_S_OK;
}

NKRESULT RestoreAllMedia(tUNDOBUFFER* u, const tUNDOCHUNKHDR& h)
{
    tMEDIAPOOL* pool = &u->pProject->mediaPool;
    if (!pool->bTree)
        return NK_E_UNEXPECTED;
    // Mark and sweep: every media now in the pool is marked, reading one back clears its mark, and
    // what is still marked afterwards was not in the image. With A, B and C in the pool and A and
    // C in the image, B keeps its mark and is dropped.
    for (tMEDIAPOOLNODE* n = MediaPool_Begin(pool); n != MediaPool_End(pool); n = MediaPoolIter_Next(pool, n))
        n->pMedia->dwFlags |= MEDIAF_RESTOREMARK;
    NKRESULT hr = NK_S_OK;
    for (uint32_t i = 0; i < h.nKey[0] && NK_SUCCEEDED(hr); ++i)
        hr = ReadMedia(u);
    // What the image does not hold leaves the pool (marks are cleared by the reader).
    for (tMEDIAPOOLNODE* n = MediaPool_Begin(pool); n != MediaPool_End(pool);) {
        // The next node is fetched before the current one can be dropped, since the iterator
        // cannot step on from an erased node.
        tMEDIAPOOLNODE* next = MediaPoolIter_Next(pool, n);
        if (n->pMedia->dwFlags & MEDIAF_RESTOREMARK) {
            // The mark is cleared even after a failure, so that no media carries it into a later
            // restore. Dropping, however, stops at the first error, and the media left over then
            // stay in the pool.
            n->pMedia->dwFlags &= ~MEDIAF_RESTOREMARK;
            if (NK_SUCCEEDED(hr))
                hr = DropMedia(pool, n);
        }
        n = next;
    }
    return hr;
}

// ---- track order ----

NKRESULT WriteTrackOrder(tUNDOBUFFER* u, tUNDOCHUNKHDR& h)
{
    tNKLIST* list = Project_GetTracks(u->pProject);
    int32_t n = list ? list->nCount : 0;
    for (int32_t i = 0; i < n; ++i) {
        uint32_t id = (*static_cast<tTRACK**>(NkList_GetItemAddress(list, i)))->dwId;
        NKRESULT hr = WriteBytes(u, &id, 4);
        if (NK_FAILED(hr))
            return hr;
    }
    h.nKey[0] = static_cast<uint32_t>(n);
    return NK_S_OK;
}

NKRESULT RestoreTrackOrder(tUNDOBUFFER* u, const tUNDOCHUNKHDR& h, uint32_t bytes)
{
    tNKLIST* list = Project_GetTracks(u->pProject);
    uint32_t n = h.nKey[0];
    // The product is formed in 64 bits. In 32 bits a count of 0x40000001 would wrap to 4 bytes and
    // match a tiny payload, and the loop would then read far beyond it.
    if (!list || bytes != 4ull * n)
        return NK_E_BADDATA;
    uint8_t* data = nullptr;
    u->pScratch->GetBuffer(&data, nullptr);
    tTRACK** items = static_cast<tTRACK**>(list->pItems);
    bool moved = false;
    // Selection by swapping: step i looks for the stored id from place i onwards and swaps that
    // track into place i, so the places before i are final. For a list C, A, B and a stored order
    // A, B, C, step 0 gives A, C, B, step 1 gives A, B, C, and step 2 finds C already in place.
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t id;
        memcpy(&id, data + 4 * i, 4);
        int32_t j = static_cast<int32_t>(i);
        while (j < list->nCount && items[j]->dwId != id)
            ++j;
        if (j >= list->nCount)
            return NK_E_UNEXPECTED;
        if (j != static_cast<int32_t>(i)) {
            tTRACK* t = items[j];
            items[j] = items[i];
            items[i] = t;
            moved = true;
        }
    }
    // Renumbering and the change bit are left out when the order already matched, so such a
    // restore causes no refresh of the track list.
    if (moved) {
        Project_RenumberTracks(u->pProject);
        Project_OrChanges(u->pProject, PRJCHG_TRACKLIST);
    }
    return NK_S_OK;
}

// ---- settings ----

// The settings image carries what the project file does not keep of the settings: the LFE
// low-pass filter's switch, cutoff and quality, after the settings record.
const uint32_t kLowPassTail = 16;

NKRESULT WriteSettings(tUNDOBUFFER* u)
{
    tPROJECT* p = u->pProject;
    NKRESULT hr = ProjIo_WriteObject(p, OBJKIND_PROJECTSETTINGS, nullptr, u->pScratch, 0, nullptr);
    if (NK_FAILED(hr))
        return hr;
    // The tail has to follow the settings record directly, because the restore looks for it at the
    // position where reading that record ends.
    const uint32_t tail[4] = {kLowPassTail, static_cast<uint32_t>(p->lowPass.bEnabled),
                              static_cast<uint32_t>(p->lowPass.nCutoffHz), static_cast<uint32_t>(p->lowPass.nOrder)};
    return Stream_WriteExact(u->pScratch, tail, sizeof tail);
}

// Must run right after the settings record has been read, as it takes the stream's current
// position for the start of the tail. When the tail is absent or not recognised it returns quietly
// and the filter keeps its present values.
void RestoreLowPass(tUNDOBUFFER* u, uint32_t bytes)
{
    LARGE_INTEGER zero = {};
    ULARGE_INTEGER at = {};
    // The tail must fit into the image. With a record of 1000 bytes and an image of 1016, the
    // position is 1000 and 1000 + 16 just fits; with an image of 1000 bytes there is no tail to
    // read.
    if (FAILED(u->pScratch->Seek(zero, STREAM_SEEK_CUR, &at)) || at.QuadPart + kLowPassTail > bytes)
        return;
    uint32_t tail[4] = {};
    if (NK_FAILED(Stream_ReadExact(u->pScratch, tail, sizeof tail)) || tail[0] != kLowPassTail)
        return;
    tLOWPASSSETTINGS& lp = u->pProject->lowPass;
    lp.bEnabled = static_cast<int32_t>(tail[1]);
    lp.nCutoffHz = static_cast<int32_t>(tail[2]);
    lp.nOrder = static_cast<int32_t>(tail[3]);
}

NKRESULT RestoreSettings(tUNDOBUFFER* u, uint32_t bytes)
{
    tPROJECT* p = u->pProject;
    // Event ids are never given out twice: the counter only moves on.
    const uint64_t ids = p->nEventIdCounter;
    uint32_t version = 0;
    // The version and the stored path only give the reader a place to put these values; neither is
    // used after the read, so the project keeps its own path.
    wchar_t storedPath[260];
    tPROJIOARGS a = {};
    a.pProject = p;
    a.pExtra = &version;
    a.pOut = storedPath;
    NKRESULT hr = ProjIo_ReadObjectEx(OBJKIND_PROJECTSETTINGS, &a, u->pScratch, 0, nullptr);
    if (NK_SUCCEEDED(hr))
        RestoreLowPass(u, bytes);
    if (p->nEventIdCounter < ids)
        p->nEventIdCounter = ids;
    Project_OrChanges(p, PRJCHG_LENGTH | PRJCHG_VIDEOCTX);
    return hr;
}

// ---- objects in their stream form ----

NKRESULT WriteObject(tUNDOBUFFER* u, void* object, int32_t kind, int deep)
{
    return ProjIo_WriteObject(object, kind, u->pProject, u->pScratch, deep, nullptr);
}

// Packs the arguments for the reader of the given kind. Owner, index and extra mean what that kind
// needs, and callers without a particular place pass -1 as the index.
NKRESULT ReadObject(tUNDOBUFFER* u, int32_t kind, void* owner, int32_t index, void* extra, int deep)
{
    tPROJIOARGS a = {};
    a.pProject = u->pProject;
    a.pOwner = owner;
    a.nIndex = index;
    a.pExtra = extra;
    return ProjIo_ReadObjectEx(kind, &a, u->pScratch, deep, nullptr);
}

// ---- markers ----

tNKLIST* MarkerListOf(tPROJECT* p, uint32_t id)
{
    switch (id) {
    case UNDOIMG_MKLS: case UNDOIMG_MARK: return p->pMarkers;
    case UNDOIMG_CMLS: case UNDOIMG_CMRK: return p->pRegions;
    case UNDOIMG_KMLS: case UNDOIMG_KMRK: return p->pCommandMarkers;
    case UNDOIMG_FMLS: case UNDOIMG_FMRK: return p->pKeyframeMarkers;
    default: return p->pCdTracks;
    }
}

_nkmarker* MarkerAt(tNKLIST* list, uint32_t index)
{
    // The index comes from a stored header, so it is checked before use. A null result means an
    // empty slot, for which the writer leaves an empty image.
    if (!list || index >= static_cast<uint32_t>(list->nCount))
        return nullptr;
    return static_cast<_nkmarker**>(list->pItems)[index];
}

NKRESULT WriteMarkers(tUNDOBUFFER* u, tUNDOCHUNKHDR& h)
{
    tNKLIST* list = MarkerListOf(u->pProject, h.dwId);
    const int32_t n = list ? list->nCount : 0;
    for (int32_t i = 0; i < n; ++i) {
        NKRESULT hr = WriteObject(u, MarkerAt(list, static_cast<uint32_t>(i)), OBJKIND_MARKER, 1);
        if (NK_FAILED(hr))
            return hr;
    }
    h.nKey[0] = static_cast<uint32_t>(n);
    return NK_S_OK;
}

NKRESULT RestoreMarkers(tUNDOBUFFER* u, const tUNDOCHUNKHDR& h)
{
    tNKLIST* list = MarkerListOf(u->pProject, h.dwId);
    // The list itself is not created here, so a project without it cannot take the image back.
    if (!list)
        return NK_E_UNEXPECTED;
    MarkerList_Clear(list);
    // The views rebuild their marker times and bars.
    Project_OrChanges(u->pProject, PRJCHG_MARKERS);
    NKRESULT hr = NK_S_OK;
    for (uint32_t i = 0; i < h.nKey[0] && NK_SUCCEEDED(hr); ++i)
        hr = ReadObject(u, OBJKIND_MARKER, list, -1, nullptr, 1);
    return hr;
}

// One item: an empty image says the slot was empty (the item was just inserted there).
NKRESULT RestoreMarker(tUNDOBUFFER* u, const tUNDOCHUNKHDR& h, uint32_t bytes)
{
    tNKLIST* list = MarkerListOf(u->pProject, h.dwId);
    if (!list || h.nKey[0] > static_cast<uint32_t>(list->nCount))
        return NK_E_UNEXPECTED;
    const int32_t at = static_cast<int32_t>(h.nKey[0]);
    Project_OrChanges(u->pProject, PRJCHG_MARKERS);
    if (!bytes) {
        _nkmarker* m = MarkerAt(list, h.nKey[0]);
        if (!m)
            return NK_S_OK;
        // The texts are freed while the marker can still be reached; after the deletion its
        // pointer is no longer usable.
        Marker_FreeTexts(m);
        return NkList_DeleteList(list, at, 1, 1) < 0 ? NK_E_FAIL : NK_S_OK;
    }
    if (at == list->nCount)
        return ReadObject(u, OBJKIND_MARKER, list, -1, nullptr, 1);
    return ReadObject(u, OBJKIND_MARKER, list, at, nullptr, 1);
}

// ---- event groups ----

// Membership counts follow the groups: each event counts the entries listing its id.
void RecountMemberships(tPROJECT* p)
{
    std::unordered_map<uint64_t, int32_t> counts;
    for (int32_t g = 0; g < Project_GetEventGroupCount(p); ++g) {
        tEVENTGROUP* group = Project_GetEventGroup(p, g);
        const uint64_t* ids = group->pMembers ? static_cast<const uint64_t*>(group->pMembers->pItems) : nullptr;
        for (int32_t m = 0; ids && m < group->pMembers->nCount; ++m)
            ++counts[ids[m]];
    }
    auto recount = [&](tTRACK* t) {
        for (int32_t i = 0; t && i < Track_GetEventCount(t); ++i) {
            tEVENT* e = Track_Events(t)[i];
            auto it = counts.find(e->nId);
            e->nGroupCount = it == counts.end() ? 0 : it->second;
        }
    };
    // The video ruler track is reached through its own call, so its events are recounted
    // separately after those of the track list.
    tNKLIST* tracks = Project_GetTracks(p);
    for (int32_t i = 0; tracks && i < tracks->nCount; ++i)
        recount(*static_cast<tTRACK**>(NkList_GetItemAddress(tracks, i)));
    recount(Project_GetVideoRulerTrack(p));
}

NKRESULT WriteGroups(tUNDOBUFFER* u, tUNDOCHUNKHDR& h)
{
    const int32_t n = Project_GetEventGroupCount(u->pProject);
    for (int32_t i = 0; i < n; ++i) {
        NKRESULT hr = WriteObject(u, Project_GetEventGroup(u->pProject, i), OBJKIND_EVENTGROUP, 1);
        if (NK_FAILED(hr))
            return hr;
    }
    h.nKey[0] = static_cast<uint32_t>(n);
    return NK_S_OK;
}

NKRESULT RestoreGroups(tUNDOBUFFER* u, const tUNDOCHUNKHDR& h)
{
    tPROJECT* p = u->pProject;
    EventGroup_DestroyAll(p);
    NKRESULT hr = Project_CreateEventGroups(p);
    for (uint32_t i = 0; i < h.nKey[0] && NK_SUCCEEDED(hr); ++i)
        hr = ReadObject(u, OBJKIND_EVENTGROUP, nullptr, -1, nullptr, 1);
    // Done even when a group failed to read: the old groups are already destroyed, and the events'
    // counts must agree with the groups that exist now.
    RecountMemberships(p);
    Project_OrChanges(p, PRJCHG_EVENT);
    return hr;
}

// ---- a track's audio effect chain ----

// A plug-in that is not there stays in the chain as a missing one, as it does when a project loads.
bool KeptFxEntry(NKRESULT hr)
{
    return NK_SUCCEEDED(hr) || hr == NK_E_PLUGINMISSING;
}

// The count goes to nKey[1] because nKey[0] already holds the track index. Each entry is written
// through the address of its pointer, the form this object kind is given throughout this file.
NKRESULT WriteFxChain(tUNDOBUFFER* u, tUNDOCHUNKHDR& h, tTRACK* t)
{
    const int32_t n = TrackFx_GetCount(t);
    for (int32_t i = 0; i < n; ++i) {
        tFXCHAINENTRY* e = TrackFx_GetAt(t, i);
        NKRESULT hr = WriteObject(u, &e, OBJKIND_AUDIOFXSTATE, 0);
        if (NK_FAILED(hr))
            return hr;
    }
    h.nKey[1] = static_cast<uint32_t>(n);
    return NK_S_OK;
}

NKRESULT RestoreFxChain(tUNDOBUFFER* u, const tUNDOCHUNKHDR& h, tTRACK* t)
{
    if (!t || t->nType != TRACKTYPE_AUDIO)
        return NK_E_UNEXPECTED;
    TrackFx_Clear(t);
    // Flagged as soon as the chain is cleared, so that an empty stored chain and a failed read are
    // announced as changes too.
    Project_OrChanges(u->pProject, kChainChanged);
    if (!h.nKey[1])
        return NK_S_OK;
    NKRESULT hr = TrackFx_EnsureList(t);
    // The loop goes on past a plug-in that is not there, since stopping would lose the entries
    // behind it. After the loop such a code is turned into success; other failures are returned.
    for (uint32_t i = 0; i < h.nKey[1] && KeptFxEntry(hr); ++i)
        hr = ReadObject(u, OBJKIND_AUDIOFXSTATE, t, -1, nullptr, 0);
    if (!KeptFxEntry(hr))
        return hr;
    ModelHook_ExtCtlNotify(4, 0x200000, 2, t, nullptr);
    return NK_S_OK;
}

NKRESULT WriteFxEntry(tUNDOBUFFER* u, const tUNDOCHUNKHDR& h, tTRACK* t)
{
    tFXCHAINENTRY* e = TrackFx_GetAt(t, static_cast<int32_t>(h.nKey[1]));
    return e ? WriteObject(u, &e, OBJKIND_AUDIOFXSTATE, 0) : NK_E_UNEXPECTED;
}

// The entry at the index is replaced by the one read (appended, then moved into its place).
NKRESULT RestoreFxEntry(tUNDOBUFFER* u, const tUNDOCHUNKHDR& h, tTRACK* t)
{
    const int32_t at = static_cast<int32_t>(h.nKey[1]);
    if (!TrackFx_GetAt(t, at))
        return NK_E_UNEXPECTED;
    // The old entry is still in the chain while the stored one is read, so a failed read leaves it
    // where it was. Replacing comes after that and relies on the new entry being the last in the
    // chain.
    NKRESULT hr = ReadObject(u, OBJKIND_AUDIOFXSTATE, t, -1, nullptr, 0);
    if (!KeptFxEntry(hr))
        return hr;
    hr = TrackFx_ReplaceWithLast(t, at);
    Project_OrChanges(u->pProject, kChainChanged);
    return hr;
}

// ---- the rest of the project ----

NKRESULT WriteOutputEnvelopes(tUNDOBUFFER* u)
{
    tENVELOPESET* set = &u->pProject->outputLanes.envelopes;
    // A set without its list is not in the project file either: nothing to keep.
    if (set->dwKind != OBJKIND_ENVELOPESET || !set->pEnvelopes)
        return NK_S_OK;
    return WriteObject(u, set, OBJKIND_ENVELOPESET, 1);
}

NKRESULT RestoreOutputEnvelopes(tUNDOBUFFER* u, uint32_t bytes)
{
    tENVELOPESET* set = &u->pProject->outputLanes.envelopes;
    Project_OrChanges(u->pProject, PRJCHG_VIDEOCTX);
    // An empty image says there was no envelope list at the time, so the present set is destroyed
    // rather than left alone.
    if (!bytes) {
        EnvelopeSet_Destroy(set);
        return NK_S_OK;
    }
    // The set is initialised only if it is not one already; the reader gets it as both owner and
    // extra and needs it in that state.
    if (set->dwKind != OBJKIND_ENVELOPESET)
        EnvelopeSet_Init(set, &u->pProject->videoOutput);
    return ReadObject(u, OBJKIND_ENVELOPESET, set, -1, set, 1);
}

// ---- video effect chains ----

// A chain that does not exist leaves the image empty; the file tells an empty chain from none.
NKRESULT WriteVideoChain(tUNDOBUFFER* u, void* owner, tNKLIST* const* slot)
{
    // The slot decides whether there is something to write, while the owner is what the object
    // writer is given. A null slot means that the owner has no place for a chain at all.
    return slot && *slot ? WriteObject(u, owner, OBJKIND_VIDEOFXCHAIN, 1) : NK_S_OK;
}

NKRESULT RestoreVideoChain(tUNDOBUFFER* u, void* owner, tNKLIST** slot, uint32_t bytes)
{
    if (!slot)
        return NK_E_UNEXPECTED;
    Project_OrChanges(u->pProject, PRJCHG_EVENT);
    if (!bytes) {
        NkVideoPlugin_DestroyCacheList(*slot);
        *slot = nullptr;
        return NK_S_OK;
    }
    NKRESULT hr = ReadObject(u, OBJKIND_VIDEOFXCHAIN, owner, -1, nullptr, 1);
    // A payload that is not empty says the chain existed, even if it had no effects. If the reader
    // left the slot null, an empty list is created so that the two cases stay distinct after an
    // undo.
    if (NK_SUCCEEDED(hr) && !*slot)
        hr = NkVideoPlugin_CreateCacheList(slot) < 0 ? NK_E_OUTOFMEMORY : NK_S_OK;
    return hr;
}

// An event without video properties has no slot. The write then leaves an empty image, and the
// restore reports an error.
tNKLIST** EventChainSlot(tEVENT* e)
{
    return e && e->props.pVideo ? &e->props.pVideo->pFxChain : nullptr;
}

// The strip is captured into a local state that is freed again once it has been written, also if
// the writing fails. An empty image makes the restore leave the mixer as it is.
NKRESULT WriteStrip(tUNDOBUFFER* u, const tUNDOCHUNKHDR& h)
{
    tBUSSTRIPSTATE s;
    NKRESULT hr = BusModel_CaptureStripState(u->pProject, static_cast<int32_t>(h.nKey[1]), static_cast<int32_t>(h.nKey[0]), &s);
    if (hr == NK_S_FALSE)
        return NK_S_OK;   // no such strip: nothing
    if (NK_SUCCEEDED(hr))
        hr = WriteObject(u, &s, OBJKIND_STRIPSTATE, 0);
    BusModel_FreeStripState(&s);
    return hr;
}

} // namespace

// Has to be kept in step with the two switches below: an id listed here needs a case in both,
// since their default is an error.
bool UndoImage_IsKnown(uint32_t id)
{
    switch (id) {
    case UNDOIMG_TKLS: case UNDOIMG_TKEV: case UNDOIMG_TRAK: case UNDOIMG_TKHD: case UNDOIMG_TKAU:
    case UNDOIMG_TKVH: case UNDOIMG_TKES: case UNDOIMG_TKLI: case UNDOIMG_TKLO: case UNDOIMG_PRJA:
    case UNDOIMG_PRJV: case UNDOIMG_MED: case UNDOIMG_MEDP: case UNDOIMG_EDTC:
    case UNDOIMG_MKLS: case UNDOIMG_CMLS: case UNDOIMG_KMLS: case UNDOIMG_DMLS: case UNDOIMG_FMLS:
    case UNDOIMG_MARK: case UNDOIMG_CMRK: case UNDOIMG_KMRK: case UNDOIMG_DMRK: case UNDOIMG_FMRK:
    case UNDOIMG_EGLS: case UNDOIMG_TKFL: case UNDOIMG_TKFX: case UNDOIMG_PRJS: case UNDOIMG_PVES:
    case UNDOIMG_PRPL: case UNDOIMG_PRM: case UNDOIMG_PRML: case UNDOIMG_MXB: case UNDOIMG_MXRG:
    case UNDOIMG_MXBL: case UNDOIMG_EVFX: case UNDOIMG_PVFX: case UNDOIMG_MEDB: case UNDOIMG_EVPC:
        return true;
    default:
        return false;
    }
}

// Besides the payload, this fills in header keys such as counts and current event indexes, so the
// header must be stored after the call and not before. Success with an empty payload is a valid
// image; for many ids it says that the object did not exist.
NKRESULT UndoImage_Write(tUNDOBUFFER* u, tUNDOCHUNKHDR& h)
{
    tPROJECT* p = u->pProject;
    switch (h.dwId) {
    case UNDOIMG_TKLS: {
        tTRACK* t = TrackAt(p, h.nKey[0]);
        if (!t)
            return NK_S_OK;
        // The event count is kept so that the restore can check that as many events came back.
        h.nKey[1] = static_cast<uint32_t>(Track_GetEventCount(t));
        return WriteEvents(u, Track_Events(t), Track_GetEventCount(t));
    }
    case UNDOIMG_TKEV: {
        tTRACK* t = TrackAt(p, h.nKey[0]);
        int32_t i = t ? FindEvent(t, h) : -1;
        if (i < 0)
            return NK_S_OK;  // not there (yet): the restore takes it away
        // The index is brought up to date, so that the restore's search probably succeeds at its
        // first try.
        h.nKey[1] = static_cast<uint32_t>(i);
        return WriteEvents(u, Track_Events(t) + i, 1);
    }
    case UNDOIMG_TRAK:
    case UNDOIMG_TKHD:
    case UNDOIMG_TKAU:
    case UNDOIMG_TKVH:
    case UNDOIMG_TKES: {
        tTRACK* t = TrackAt(p, h.nKey[0]);
        if (!t)
            return NK_S_OK;
        // These ids name parts of a track, yet the whole track is written for each, because the
        // restore replaces the track as a whole.
        return WriteTracks(u, &t, 1);
    }
    case UNDOIMG_TKLI: {
        tNKLIST* list = Project_GetTracks(p);
        int32_t n = list ? list->nCount : 0;
        h.nKey[0] = static_cast<uint32_t>(n);
        return n ? WriteTracks(u, static_cast<tTRACK**>(list->pItems), n) : NK_S_OK;
    }
    case UNDOIMG_TKLO:
        return WriteTrackOrder(u, h);
    case UNDOIMG_PRJA:
    case UNDOIMG_PRJV:
        return WriteSettings(u);
    case UNDOIMG_MED: {
        // An inserted media needs no payload: undoing the insertion takes it out of the pool, for
        // which the id in nKey[0] is enough.
        if (h.nSubtype == UNDOSUB_INSERTED)
            return NK_S_OK;
        tMEDIA* m = nullptr;
        if (NK_FAILED(MediaPool_FindById(&p->mediaPool, static_cast<int32_t>(h.nKey[0]), &m)) || !m)
            return NK_E_NOTFOUND;
        return Media_Persist(m, u->pScratch, nullptr);
    }
    case UNDOIMG_MEDP:
        return WriteAllMedia(u, h);
    case UNDOIMG_EDTC:
        return NK_S_OK;
    case UNDOIMG_MKLS: case UNDOIMG_CMLS: case UNDOIMG_KMLS: case UNDOIMG_DMLS: case UNDOIMG_FMLS:
        return WriteMarkers(u, h);
    case UNDOIMG_MARK: case UNDOIMG_CMRK: case UNDOIMG_KMRK: case UNDOIMG_DMRK: case UNDOIMG_FMRK: {
        _nkmarker* m = MarkerAt(MarkerListOf(p, h.dwId), h.nKey[0]);
        return m ? WriteObject(u, m, OBJKIND_MARKER, 1) : NK_S_OK;
    }
    case UNDOIMG_EGLS:
        return WriteGroups(u, h);
    case UNDOIMG_TKFL: {
        tTRACK* t = TrackAt(p, h.nKey[0]);
        if (!t)
            return NK_S_OK;
        return WriteFxChain(u, h, t);
    }
    case UNDOIMG_TKFX: {
        tTRACK* t = TrackAt(p, h.nKey[0]);
        return t ? WriteFxEntry(u, h, t) : NK_S_OK;
    }
    case UNDOIMG_PRJS:
        return WriteObject(u, &p->summary, OBJKIND_SUMMARY, 1);
    case UNDOIMG_PVES:
        return WriteOutputEnvelopes(u);
    case UNDOIMG_PRPL:
        return WriteObject(u, &p->ripple, OBJKIND_RIPPLESTATE, 1);
    case UNDOIMG_PRM:
    case UNDOIMG_PRML:
        // The two ids share one object kind and differ in the deep argument, which is 1 for the
        // first and 0 for the second. The restore uses the same comparison and has to agree with
        // it.
        return WriteObject(u, p, OBJKIND_AUDIOPROPS, h.dwId == UNDOIMG_PRM);
    case UNDOIMG_MXB:
        // The subtype picks the form: a changed bus is stored as a single strip state, other
        // subtypes as the full audio properties. The restore must branch on the same test, or it
        // would read one form as the other.
        if (h.nSubtype != UNDOSUB_CHANGED)
            return WriteObject(u, p, OBJKIND_AUDIOPROPS, 1);
        return WriteStrip(u, h);
    case UNDOIMG_MXRG:
        return WriteStrip(u, h);
    case UNDOIMG_MXBL: {
        tSTRIPLEVELS levels;
        NKRESULT hr = MixerStrip_CaptureLevels(p, static_cast<int32_t>(h.nKey[1]), static_cast<int32_t>(h.nKey[0]), &levels);
        // A success code other than NK_S_OK means that there is no strip. It is turned into plain
        // success with an empty image, while real failures go back to the caller.
        if (hr != NK_S_OK)
            return NK_FAILED(hr) ? hr : NK_S_OK;   // no such strip: nothing
        return WriteBytes(u, &levels, sizeof levels);
    }
    case UNDOIMG_EVFX: {
        tTRACK* t = TrackAt(p, h.nKey[0]);
        int32_t i = t ? FindEvent(t, h) : -1;
        if (i < 0)
            return NK_S_OK;
        h.nKey[1] = static_cast<uint32_t>(i);
        tEVENT* e = Track_Events(t)[i];
        return WriteVideoChain(u, e, EventChainSlot(e));
    }
    case UNDOIMG_EVPC: {
        tTRACK* t = TrackAt(p, h.nKey[0]);
        int32_t i = t ? FindEvent(t, h) : -1;
        if (i < 0)
            return NK_S_OK;
        h.nKey[1] = static_cast<uint32_t>(i);
        tPANCROP* r = Event_GetPanCrop(Track_Events(t)[i], 1);
        // The upper half of the subtype says which parts to store. A mask of 3 is kept as 0x30000
        // and comes back as 3 after the shift by 16.
        return r ? PanCrop_Save(r, u->pScratch, UndoImage_PanCropParts(h.nSubtype)) : NK_E_OUTOFMEMORY;
    }
    case UNDOIMG_PVFX:
        return WriteVideoChain(u, &p->videoOutput, &p->pOutputFx);
    case UNDOIMG_MEDB: {
        std::vector<uint8_t> tree;
        MediaBin_WriteTree(Project_GetMediaBinRoot(p), &tree);
        return tree.empty() ? NK_S_OK : WriteBytes(u, tree.data(), static_cast<uint32_t>(tree.size()));
    }
    default:
        return NK_E_UNEXPECTED;
    }
}

NKRESULT UndoImage_Restore(tUNDOBUFFER* u, const tUNDOCHUNKHDR& h, uint32_t bytes)
{
    tPROJECT* p = u->pProject;
    switch (h.dwId) {
    case UNDOIMG_TKLS: {
        tTRACK* t = TrackAt(p, h.nKey[0]);
        if (!t)
            return NK_E_UNEXPECTED;
        // The events are cleared first, so the track ends up with those of the image and no
        // others.
        Track_DeleteAllEvents(p, t);
        return ReadEvents(u, t, bytes, static_cast<int32_t>(h.nKey[1]));
    }
    case UNDOIMG_TKEV: {
        tTRACK* t = TrackAt(p, h.nKey[0]);
        if (!t)
            return NK_E_UNEXPECTED;
        // The present event goes first, then the stored one is read. This covers three cases: an
        // inserted event is found and removed with nothing to read, a deleted one is not found and
        // is read back, and a changed one is replaced.
        int32_t i = FindEvent(t, h);
        if (i >= 0)
            Track_DeleteEventAt(p, t, i, 1, 0);
        if (!bytes)
            return NK_S_OK;
        return ReadEvents(u, t, bytes, 1);
    }
    case UNDOIMG_TRAK: {
        // For an inserted track the payload does not matter; undoing the insertion means removing
        // the track at that index.
        if (h.nSubtype == UNDOSUB_INSERTED)
            return RemoveTrack(p, TrackAt(p, h.nKey[0]));
        tNKLIST* list = Project_GetTracks(p);
        // An index equal to the count is accepted, as the removed track may have been the last.
        // With 3 tracks and track 2 deleted, the list now holds 2, and index 2 puts the track back
        // at the end.
        if (!list || h.nKey[0] > static_cast<uint32_t>(list->nCount))
            return NK_E_UNEXPECTED;
        return ReadTracks(u, bytes, static_cast<int32_t>(h.nKey[0]));
    }
    case UNDOIMG_TKHD:
    case UNDOIMG_TKAU:
    case UNDOIMG_TKVH:
    case UNDOIMG_TKES: {
        // The track is read back whole in its place.
        NKRESULT hr = RemoveTrack(p, TrackAt(p, h.nKey[0]));
        return NK_FAILED(hr) ? hr : ReadTracks(u, bytes, static_cast<int32_t>(h.nKey[0]));
    }
    case UNDOIMG_TKLI: {
        tNKLIST* list = Project_GetTracks(p);
        // The tracks are removed from the end, so the index for the next step follows directly
        // from the shrinking count. The video ruler track is not in this list and stays.
        while (list && list->nCount > 0) {
            NKRESULT hr = RemoveTrack(p, TrackAt(p, static_cast<uint32_t>(list->nCount - 1)));
            if (NK_FAILED(hr))
                return hr;
        }
        return bytes ? ReadTracks(u, bytes, 0) : NK_S_OK;
    }
    case UNDOIMG_TKLO:
        return RestoreTrackOrder(u, h, bytes);
    case UNDOIMG_PRJA:
    case UNDOIMG_PRJV:
        return RestoreSettings(u, bytes);
    case UNDOIMG_MED: {
        if (h.nSubtype != UNDOSUB_INSERTED)
            return ReadMedia(u);
        tMEDIA* m = nullptr;
        // A media that has already left the pool counts as success here, as its removal was the
        // aim. When writing, the same lookup failing is an error.
        if (NK_FAILED(MediaPool_FindById(&p->mediaPool, static_cast<int32_t>(h.nKey[0]), &m)) || !m)
            return NK_S_OK;
        tMEDIAPOOLNODE* node = MediaPool_FindNode(&p->mediaPool, m->szPath);
        return node && node != MediaPool_EndNode(&p->mediaPool) ? DropMedia(&p->mediaPool, node) : NK_S_OK;
    }
    case UNDOIMG_MEDP:
        return RestoreAllMedia(u, h);
    case UNDOIMG_EDTC:
        return NK_S_OK;
    case UNDOIMG_MKLS: case UNDOIMG_CMLS: case UNDOIMG_KMLS: case UNDOIMG_DMLS: case UNDOIMG_FMLS:
        return RestoreMarkers(u, h);
    case UNDOIMG_MARK: case UNDOIMG_CMRK: case UNDOIMG_KMRK: case UNDOIMG_DMRK: case UNDOIMG_FMRK:
        return RestoreMarker(u, h, bytes);
    case UNDOIMG_EGLS:
        return RestoreGroups(u, h);
    case UNDOIMG_TKFL:
        return RestoreFxChain(u, h, TrackAt(p, h.nKey[0]));
    case UNDOIMG_TKFX: {
        tTRACK* t = TrackAt(p, h.nKey[0]);
        return t ? RestoreFxEntry(u, h, t) : NK_E_UNEXPECTED;
    }
    case UNDOIMG_PRJS:
        // The present summary is released before the stored one is read into the project.
        Summary_Free(&p->summary);
        return ReadObject(u, OBJKIND_SUMMARY, nullptr, -1, nullptr, 1);
    case UNDOIMG_PVES:
        return RestoreOutputEnvelopes(u, bytes);
    case UNDOIMG_PRPL:
        Model_OrGeneralChanges(GENCHG_RIPPLE);
        return ReadObject(u, OBJKIND_RIPPLESTATE, nullptr, -1, &p->ripple, 1);
    case UNDOIMG_PRM:
    case UNDOIMG_PRML:
        return ReadObject(u, OBJKIND_AUDIOPROPS, nullptr, -1, nullptr, h.dwId == UNDOIMG_PRM);
    case UNDOIMG_MXB:
        if (h.nSubtype != UNDOSUB_CHANGED)
            return ReadObject(u, OBJKIND_AUDIOPROPS, nullptr, -1, nullptr, 1);
        return bytes ? ReadObject(u, OBJKIND_STRIPSTATE, nullptr, -1, nullptr, 0) : NK_S_OK;
    case UNDOIMG_MXBL: {
        if (!bytes)
            return NK_S_OK;
        // The levels were stored as the raw bytes of the structure, so a payload of another size
        // cannot be one and is refused before the copy.
        if (bytes != sizeof(tSTRIPLEVELS))
            return NK_E_BADDATA;
        uint8_t* data = nullptr;
        u->pScratch->GetBuffer(&data, nullptr);
        tSTRIPLEVELS levels;
        memcpy(&levels, data, sizeof levels);
        return MixerStrip_ApplyLevels(p, &levels);
    }
    case UNDOIMG_MXRG: {
        if (!bytes)
            return NK_S_OK;
        NKRESULT hr = ReadObject(u, OBJKIND_STRIPSTATE, nullptr, -1, nullptr, 0);
        if (NK_SUCCEEDED(hr))
            ModelHook_ExtCtlNotify(4, 0x200000, 4, nullptr, nullptr);
        return hr;
    }
    case UNDOIMG_EVFX: {
        tTRACK* t = TrackAt(p, h.nKey[0]);
        int32_t i = t ? FindEvent(t, h) : -1;
        // The chain belongs to an event that must still be on the track; unlike a whole event, it
        // cannot be restored without it.
        if (i < 0)
            return NK_E_UNEXPECTED;
        tEVENT* e = Track_Events(t)[i];
        return RestoreVideoChain(u, e, EventChainSlot(e), bytes);
    }
    case UNDOIMG_EVPC: {
        tTRACK* t = TrackAt(p, h.nKey[0]);
        int32_t i = t ? FindEvent(t, h) : -1;
        if (i < 0)
            return NK_E_UNEXPECTED;
        tEVENT* e = Track_Events(t)[i];
        tPANCROP* r = Event_GetPanCrop(e, 1);
        if (!r)
            return NK_E_OUTOFMEMORY;
        Project_OrChanges(p, PRJCHG_EVENT);
        // The track's own counter is moved on as well as the project's change bit, since the
        // pan/crop data of one of its events is about to change.
        t->nChangeCount = Model_BumpCounter(t->nChangeCount, 1);
        return bytes ? PanCrop_Load(r, u->pScratch, e) : NK_S_OK;
    }
    case UNDOIMG_PVFX:
        return RestoreVideoChain(u, &p->videoOutput, &p->pOutputFx, bytes);
    case UNDOIMG_MEDB: {
        tMEDIABIN* root = Project_GetMediaBinRoot(p);
        // An empty image or a project without a root bin leaves the present bins untouched, so an
        // empty payload does not clear the tree.
        if (!bytes || !root)
            return NK_S_OK;
        uint8_t* data = nullptr;
        u->pScratch->GetBuffer(&data, nullptr);
        return MediaBin_RestoreChildren(p, root, data, bytes);
    }
    default:
        return NK_E_UNEXPECTED;
    }
}
