// Collections of ids that scripts walk with For Each or JScript's Enumerator: the project's tracks,
// a track's events and the media of the pool. Each holds only what names it (a track id) and asks the
// current project again for every count and item, so edits between two steps are seen.
#include "script/app/app_common.h"
#include "script/script_objects.h"

#include <new>

#include "include/event.h"
#include "include/media.h"
#include "include/track.h"
#include "media/media.h"
#include "model/project.h"
#include "model/track.h"
#include "nklist.h"

namespace {

// Gives scripts lists of ids, each served by a collection object that answers a count and an item
// by index. The three functions at the end check the project or track and create the object, which
// then opens a fresh scope in GetCount and GetItem, so a list can shrink between the two and
// GetItem must check its range itself. Ids leave through PutNumber as doubles, which hold any
// 32-bit id exactly, even one above the signed 32-bit range.
void PutNumber(VARIANT* out, double value)
{
    V_VT(out) = VT_R8;
    V_R8(out) = value;
}

// The null entry ends the list of tables. All three classes share it, as they differ only in their
// names and overrides.
const tDISPMEMBER* const kIdCollectionTables[] = {Dispatch_CollectionMembers, nullptr};

// Reads the track list in the project's order and hands out each track's dwId.
class CTrackIds : public CDispatchCollection {
public:
    static const tDISPCLASS kClass;
    explicit CTrackIds(IScriptOwner* owner) : CDispatchCollection(&kClass, owner) {}
    HRESULT GetCount(int32_t* count) override
    {
        CScriptScope s;
        tNKLIST* tracks = s.IsValid() ? Project_GetTracks(s.project) : nullptr;
        *count = tracks ? tracks->nCount : 0;
        // An empty project gives 0 with success; no project also gives 0, but with a failure.
        return s.IsValid() ? S_OK : NK_E_FAIL;
    }
    HRESULT GetItem(int32_t index, VARIANT* out) override
    {
        CScriptScope s;
        tNKLIST* tracks = s.IsValid() ? Project_GetTracks(s.project) : nullptr;
        // Checked against the list as it is now, so an index that was good before a track was
        // deleted ends in DISP_E_BADINDEX.
        if (!tracks || index < 0 || index >= tracks->nCount)
            return DISP_E_BADINDEX;
        PutNumber(out, static_cast<tTRACK**>(tracks->pItems)[index]->dwId);
        return S_OK;
    }
};
const tDISPCLASS CTrackIds::kClass = {L"Tracks", kIdCollectionTables};

// Stays bound to one track by id. Once that track is gone the count fails and each index is a bad
// one.
class CEventIds : public CDispatchCollection {
public:
    static const tDISPCLASS kClass;
    CEventIds(IScriptOwner* owner, uint32_t trackId) : CDispatchCollection(&kClass, owner), m_trackId(trackId) {}
    HRESULT GetCount(int32_t* count) override
    {
        CTrackScope s(m_trackId);
        *count = s.IsValid() ? Track_GetEventCount(s.track) : 0;
        return s.IsValid() ? S_OK : NK_E_FAIL;
    }
    HRESULT GetItem(int32_t index, VARIANT* out) override
    {
        CTrackScope s(m_trackId);
        if (!s.IsValid() || index < 0 || index >= Track_GetEventCount(s.track))
            return DISP_E_BADINDEX;
        // Event ids go out through ScriptId_FromEvent, unlike track and media ids, which are
        // handed out as stored.
        PutNumber(out, (double)ScriptId_FromEvent(Track_GetEvent(s.track, index)->nId));
        return S_OK;
    }

private:
    uint32_t m_trackId;
};
const tDISPCLASS CEventIds::kClass = {L"Events", kIdCollectionTables};

// The pool in its own order; an item by index walks from the first media (pools are small beside
// the cost of a script call).
class CMediaIds : public CDispatchCollection {
public:
    static const tDISPCLASS kClass;
    explicit CMediaIds(IScriptOwner* owner) : CDispatchCollection(&kClass, owner) {}
    // A pool without its tree is treated as no pool, so the walk in GetItem does not start on it.
    static tMEDIAPOOL* Pool(CScriptScope& s)
    {
        tMEDIAPOOL* pool = s.IsValid() ? Project_GetMediaPool(s.project) : nullptr;
        return pool && pool->bTree ? pool : nullptr;
    }
    HRESULT GetCount(int32_t* count) override
    {
        CScriptScope s;
        tMEDIAPOOL* pool = Pool(s);
        *count = pool ? pool->nCount : 0;
        // A project without a pool counts as an empty collection; only a missing project is a
        // failure.
        return s.IsValid() ? S_OK : NK_E_FAIL;
    }
    HRESULT GetItem(int32_t index, VARIANT* out) override
    {
        CScriptScope s;
        tMEDIAPOOL* pool = Pool(s);
        if (!pool || index < 0)
            return DISP_E_BADINDEX;
        tMEDIAPOOLNODE* end = MediaPool_EndNode(pool);
        tMEDIAPOOLNODE* node = MediaPool_First(pool);
        // Index 2 takes two steps from the first node. Reading all of 100 media this way takes 0 +
        // 1 + ... + 99 = 4950 steps.
        for (int32_t i = 0; node && node != end && i < index; i++)
            node = MediaPoolIter_Next(pool, node);
        // The walk stops at the end node, which is not an item, so an index past the last media
        // must be caught here before pMedia is read.
        if (!node || node == end || !node->pMedia)
            return DISP_E_BADINDEX;
        PutNumber(out, node->pMedia->nMediaId);
        return S_OK;
    }
};
const tDISPCLASS CMediaIds::kClass = {L"MediaPool", kIdCollectionTables};

// The scope only proves that a project is open now; the new object keeps no link to it.
HRESULT Tracks(CDispatchObject* self, tDISPCALL& c)
{
    CScriptScope s;
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    CDispatchObject* o = new (std::nothrow) CTrackIds(self->Owner());
    return o ? c.ReturnObject(o) : E_OUTOFMEMORY;
}

// The track must exist when the collection is made, so a wrong id fails here and not at the first
// step of a loop.
HRESULT Events(CDispatchObject* self, tDISPCALL& c)
{
    uint32_t id = 0;
    SCRIPT_CHECK(c.UInt32(0, &id));
    CTrackScope s(id);
    if (!s.IsValid())
        return ScriptApp_Missing(c, L"track");
    CDispatchObject* o = new (std::nothrow) CEventIds(self->Owner(), id);
    return o ? c.ReturnObject(o) : E_OUTOFMEMORY;
}

HRESULT MediaPool(CDispatchObject* self, tDISPCALL& c)
{
    CScriptScope s;
    if (!s.IsValid())
        return ScriptApp_NoProject(c);
    CDispatchObject* o = new (std::nothrow) CMediaIds(self->Owner());
    return o ? c.ReturnObject(o) : E_OUTOFMEMORY;
}

}  // namespace

// Each row gives a script name, its member id and the function that serves it; the null row ends
// the table and must stay last.
const tDISPMEMBER ScriptApp_CollectionMembers[] = {
    {L"Tracks", 300, Tracks, nullptr},
    {L"Events", 301, Events, nullptr},
    {L"MediaPool", 302, MediaPool, nullptr},
    {nullptr, 0, nullptr, nullptr},
};
