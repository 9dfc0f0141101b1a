/*
 * Keeps the list of view records a mixer strip owns and passes notices between them. Attaching a
 * record first detaches the strip's record of the same kind, so a strip holds at most one of each;
 * the list itself is made on the first attach and made known to the engine strip. A record is
 * taken out of the list before its Destroy runs, so the list never holds a record that is being
 * destroyed.
 */
#include "model/strip_data.h"

#include <objidl.h>

#include "model/bus_routing.h"
#include "nkengine.h"
#include "nklist.h"

namespace {

CStripData** Records(const tMIXERSTRIP* s)
{
    return static_cast<CStripData**>(s->pData->pItems);
}

int32_t IndexOf(const tMIXERSTRIP* s, int32_t kind)
{
    if (!s || !s->pData)
        return -1;
    for (int32_t i = 0; i < s->pData->nCount; ++i)
        if (Records(s)[i]->m_nKind == kind)
            return i;
    return -1;
}

// Kinds 0 and 7 mark sources, not records: as no record can have kind 0, a notice from source 0
// reaches every record.
bool Attachable(int32_t kind)
{
    return kind != 0 && kind != STRIPDATA_NONOTIFY;
}

} // namespace

NKRESULT CStripData::Save(IStream* stream)
{
    return StripData_PersistKind(this, stream);
}

CStripData* MixerStrip_FindData(tMIXERSTRIP* s, int32_t kind)
{
    if (!Attachable(kind))
        return nullptr;
    int32_t i = IndexOf(s, kind);
    return i < 0 ? nullptr : Records(s)[i];
}

NKRESULT MixerStrip_AttachData(tMIXERSTRIP* s, CStripData* record)
{
    if (!s || !record || !Attachable(record->m_nKind))
        return NK_E_UNEXPECTED;
    // The old record of this kind is destroyed here, so the caller must not pass the record that
    // is already attached.
    MixerStrip_DetachData(s, record->m_nKind);
    if (!s->pData) {
        if (NkList_CreateExZ(&s->pData, 4, -1, -1, NKLIST_NOSHRINK, 0, nullptr, nullptr) < 0)
            return NK_E_OUTOFMEMORY;
        if (s->pEngine)
            s->pEngine->SetDataList(s->pData, 4);
    }
    record->m_pStrip = s;
    return NkList_InsertList(s->pData, -1, &record, 1) < 0 ? NK_E_OUTOFMEMORY : NK_S_OK;
}

NKRESULT MixerStrip_DetachData(tMIXERSTRIP* s, int32_t kind)
{
    if (!Attachable(kind))
        return NK_E_UNEXPECTED;
    int32_t i = IndexOf(s, kind);
    if (i < 0)
        return NK_S_FALSE;
    CStripData* record = Records(s)[i];
    NkList_DeleteList(s->pData, i, 1, 0);
    record->Destroy(1);
    return NK_S_OK;
}

NKRESULT MixerStrip_NotifyData(tMIXERSTRIP* s, int32_t sourceKind, int32_t code)
{
    if (sourceKind == STRIPDATA_NONOTIFY)
        return NK_S_FALSE;
    if (!s)
        return NK_E_INVALIDARG;
    // The list and its count are read again on each pass, so the loop still ends when a Notify
    // detaches records or drops the list.
    for (int32_t i = 0; s->pData && i < s->pData->nCount; ++i)
        if (Records(s)[i]->m_nKind != sourceKind)
            Records(s)[i]->Notify(code);
    return NK_S_OK;
}

void MixerStrip_DestroyData(tMIXERSTRIP* s)
{
    if (!s || !s->pData)
        return;
    while (s->pData->nCount > 0) {
        CStripData* record = Records(s)[0];
        NkList_DeleteList(s->pData, 0, 1, 0);
        record->Destroy(1);
    }
    NkList_Destroy(s->pData);
    s->pData = nullptr;
    // The engine strip is told too, or it would keep a pointer to the destroyed list.
    if (s->pEngine)
        s->pEngine->SetDataList(nullptr, 0);
}

NKRESULT StripData_PersistKind(const CStripData* record, IStream* stream)
{
    if (!record || !stream)
        return NK_E_INVALIDARG;
    int32_t kind = record->m_nKind;
    ULONG put = 0;
    HRESULT hr = stream->Write(&kind, 4, &put);
    return FAILED(hr) ? hr : put == 4 ? NK_S_OK : NK_E_WRITEFAILED;
}

bool MixerStrip_IsDeletable(const tMIXERSTRIP* s)
{
    return s && s->nKind != STRIPKIND_MASTER && s->nKind != STRIPKIND_PREVIEW;
}

bool MixerStrip_IsMasterOrBus(const tMIXERSTRIP* s)
{
    return s && (s->nKind == STRIPKIND_MASTER || s->nKind == STRIPKIND_BUS);
}

bool MixerStrip_IsMasterBusOrPreview(const tMIXERSTRIP* s)
{
    return MixerStrip_IsMasterOrBus(s) || (s && s->nKind == STRIPKIND_PREVIEW);
}
