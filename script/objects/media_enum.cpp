// The media pool enumerator. It remembers the media it stands on by id and path, never by pool node:
// the pool may free or move its nodes between two calls (a media removed, another project made
// current), so every call finds its place in the pool that is current then.
#include "script/app/app_common.h"
#include "script/script_objects.h"

#include <new>
#include <string>

#include "include/media.h"
#include "media/media.h"
#include "model/project.h"

namespace {

class CScriptMediaEnum : public CDispatchObject {
public:
    static const tDISPCLASS kClass;
    explicit CScriptMediaEnum(IScriptOwner* owner) : CDispatchObject(&kClass, owner) {}

    // The node of the current media in the pool, or the end node when past the last media.
    // A media that went away is passed: the place is the first path after its own.
    tMEDIAPOOLNODE* Locate(tMEDIAPOOL* pool)
    {
        tMEDIAPOOLNODE* end = MediaPool_EndNode(pool);
        if (m_atStart)
            return MediaPool_First(pool);
        if (m_path.empty())
            return end;
        tMEDIA* media = nullptr;
        if (NK_SUCCEEDED(MediaPool_FindById(pool, m_mediaId, &media)) && media) {
            tMEDIAPOOLNODE* node = MediaPool_FindNode(pool, media->szPath);
            if (node && node != end && node->pMedia == media)
                return node;
        }
        m_gone = true;
        for (tMEDIAPOOLNODE* n = MediaPool_First(pool); n && n != end; n = MediaPoolIter_Next(pool, n))
            if (Media_ComparePath(n->pszKey, m_path.c_str()) > 0)
                return n;
        return end;
    }

    void StandOn(tMEDIAPOOL* pool, tMEDIAPOOLNODE* node)
    {
        m_atStart = false;
        m_gone = false;
        if (!node || node == MediaPool_EndNode(pool) || !node->pMedia) {
            m_path.clear();
            m_mediaId = 0;
            return;
        }
        m_mediaId = node->pMedia->nMediaId;
        m_path = node->pszKey;
    }

    bool m_atStart = true;
    bool m_gone = false;   // the media stood on went away: the located node is already the next one
    int32_t m_mediaId = 0;
    std::wstring m_path;
};

CScriptMediaEnum* AsEnum(CDispatchObject* self)
{
    return static_cast<CScriptMediaEnum*>(self);
}

tMEDIAPOOL* BoundPool(CScriptScope& s)
{
    if (!s.IsValid())
        return nullptr;
    tMEDIAPOOL* pool = Project_GetMediaPool(s.project);
    return pool && pool->bTree ? pool : nullptr;
}

HRESULT GetCurrent(CDispatchObject* self, tDISPCALL& c)
{
    CScriptScope s;
    tMEDIAPOOL* pool = BoundPool(s);
    if (!pool)
        return ScriptApp_NoProject(c);
    CScriptMediaEnum* e = AsEnum(self);
    tMEDIAPOOLNODE* node = e->Locate(pool);
    if (e->m_gone || node == MediaPool_EndNode(pool) || !node || !node->pMedia)
        return c.Fail(NK_E_FAIL, L"The enumerator stands on no media.");
    e->StandOn(pool, node);
    int32_t kind = 0;
    SCRIPT_CHECK(Media_GetMetaKind(node->pMedia, &kind));
    auto* r = new CDispatchRecord(self->Owner());
    r->AddInt32(L"MediaId", node->pMedia->nMediaId);
    r->AddInt32(L"Kind", kind);
    return c.ReturnObject(r);
}

HRESULT GetMediaId(CDispatchObject* self, tDISPCALL& c)
{
    CScriptScope s;
    tMEDIAPOOL* pool = BoundPool(s);
    if (!pool)
        return ScriptApp_NoProject(c);
    CScriptMediaEnum* e = AsEnum(self);
    tMEDIAPOOLNODE* node = e->Locate(pool);
    if (e->m_gone || !node || node == MediaPool_EndNode(pool) || !node->pMedia)
        return c.Fail(NK_E_FAIL, L"The enumerator stands on no media.");
    e->StandOn(pool, node);
    return c.ReturnInt32(node->pMedia->nMediaId);
}

HRESULT MoveNext(CDispatchObject* self, tDISPCALL& c)
{
    CScriptScope s;
    tMEDIAPOOL* pool = BoundPool(s);
    if (!pool)
        return ScriptApp_NoProject(c);
    CScriptMediaEnum* e = AsEnum(self);
    tMEDIAPOOLNODE* end = MediaPool_EndNode(pool);
    tMEDIAPOOLNODE* node = e->Locate(pool);
    // When the media stood on went away, the located node already is the one after it.
    if (!e->m_gone && node && node != end)
        node = MediaPoolIter_Next(pool, node);
    e->StandOn(pool, node);
    return c.ReturnBool(!node || node == end);
}

HRESULT AtEnd(CDispatchObject* self, tDISPCALL& c)
{
    CScriptScope s;
    tMEDIAPOOL* pool = BoundPool(s);
    if (!pool)
        return ScriptApp_NoProject(c);
    tMEDIAPOOLNODE* node = AsEnum(self)->Locate(pool);
    return c.ReturnBool(!node || node == MediaPool_EndNode(pool));
}

HRESULT Reset(CDispatchObject* self, tDISPCALL& c)
{
    CScriptScope s;
    if (!BoundPool(s))
        return ScriptApp_NoProject(c);
    CScriptMediaEnum* e = AsEnum(self);
    e->m_atStart = true;
    e->m_gone = false;
    e->m_path.clear();
    e->m_mediaId = 0;
    return S_OK;
}

const tDISPMEMBER kEnumMembers[] = {
    {L"GetCurrent", 3, GetCurrent, nullptr},
    {L"MoveNext", 4, MoveNext, nullptr},
    {L"Reset", 5, Reset, nullptr},
    {L"MediaId", 6, GetMediaId, nullptr},
    {L"AtEnd", 7, AtEnd, nullptr},
    {nullptr, 0, nullptr, nullptr},
};
const tDISPMEMBER* const kEnumTables[] = {kEnumMembers, nullptr};

}  // namespace

const tDISPCLASS CScriptMediaEnum::kClass = {L"MediaEnum", kEnumTables, &IID_IScriptMediaEnum};

CDispatchObject* ScriptMediaEnum_Create(IScriptOwner* owner)
{
    return new (std::nothrow) CScriptMediaEnum(owner);
}
