// The records of the mixer's routing that the project file does not hold but undo images do: the
// audio block's routing (kind 2) and one strip's routing values (kind 5), and the marker records
// (kind 10) of the marker, region, command-marker and CD lists. Each reader reads exactly what its
// writer wrote and checks the record's size first.
#include "persist/persist_internal.h"
#include "persist/rec_bytes.h"

#include "include/media.h"
#include "model/bus_model.h"
#include "model/bus_routing.h"
#include "model/markers.h"
#include "model/model_util.h"
#include "nklist.h"

#include <string.h>

#include <vector>

namespace {

using namespace recfield;

// ---- audio block (kind 2): u32 size, u32 form, then the fields in order ----

const uint32_t kPropsForm = 1;
const uint32_t kPropsFixed = 4 * 8;
const uint32_t kPropsBytes = kPropsFixed + 4 * (AUDIOPROPS_MASTER_OUTPUTS + AUDIOPROPS_BUS_SLOTS + 2 * AUDIOPROPS_FX_SLOTS + 1);

NKRESULT PropsPersist(void* object, void*, IStream* stream, int)
{
    const tPROJECT* p = static_cast<const tPROJECT*>(object);
    if (!p)
        return NK_E_POINTER;
    const tAUDIOPROPS& a = p->audio;
    uint8_t rec[kPropsBytes] = {};
    Put32(rec + 0, kPropsBytes);
    Put32(rec + 4, kPropsForm);
    Put32(rec + 8, static_cast<uint32_t>(a.nMasterMode));
    Put32(rec + 12, a.dwMasterChannels);
    Put32(rec + 16, static_cast<uint32_t>(a.nDriverModel));
    Put32(rec + 20, static_cast<uint32_t>(a.nBusCount));
    Put32(rec + 24, static_cast<uint32_t>(a.nFxCount));
    Put32(rec + 28, static_cast<uint32_t>(a.nSynthCount));
    uint8_t* at = rec + kPropsFixed;
    auto slots = [&](const int32_t* values, int n) {
        memcpy(at, values, 4u * n);
        at += 4 * n;
    };
    slots(a.aMasterOutputs, AUDIOPROPS_MASTER_OUTPUTS);
    slots(a.aBusRouting, AUDIOPROPS_BUS_SLOTS);
    slots(a.aFxRouting, AUDIOPROPS_FX_SLOTS);
    slots(a.aSynthRouting, AUDIOPROPS_FX_SLOTS);
    slots(&a.nPreviewOutput, 1);
    return Stream_WriteExact(stream, rec, kPropsBytes);
}

NKRESULT PropsRead(IStream* stream, int, tPROJIOARGS* args)
{
    if (Stream_PeekDword(stream) != kPropsBytes)
        return NK_E_RECORDSIZE;
    uint8_t rec[kPropsBytes];
    NKRESULT hr = Stream_ReadExact(stream, rec, kPropsBytes);
    if (NK_FAILED(hr))
        return hr;
    if (Get32(rec + 4) != kPropsForm)
        return NK_E_BADDATA;
    tAUDIOPROPS props = args->pProject->audio;
    props.nMasterMode = static_cast<int32_t>(Get32(rec + 8));
    props.dwMasterChannels = Get32(rec + 12);
    props.nDriverModel = static_cast<int32_t>(Get32(rec + 16));
    props.nBusCount = static_cast<int32_t>(Get32(rec + 20));
    props.nFxCount = static_cast<int32_t>(Get32(rec + 24));
    props.nSynthCount = static_cast<int32_t>(Get32(rec + 28));
    if (props.nBusCount < 0 || props.nBusCount > BUSMODEL_MAX_BUSES || props.nFxCount < 0 ||
        props.nFxCount > BUSMODEL_MAX_FX || props.nSynthCount < 0 || props.nSynthCount > AUDIOPROPS_FX_SLOTS)
        return NK_E_BADDATA;
    const uint8_t* at = rec + kPropsFixed;
    auto slots = [&](int32_t* values, int n) {
        memcpy(values, at, 4u * n);
        at += 4 * n;
    };
    slots(props.aMasterOutputs, AUDIOPROPS_MASTER_OUTPUTS);
    slots(props.aBusRouting, AUDIOPROPS_BUS_SLOTS);
    slots(props.aFxRouting, AUDIOPROPS_FX_SLOTS);
    slots(props.aSynthRouting, AUDIOPROPS_FX_SLOTS);
    slots(&props.nPreviewOutput, 1);
    return BusModel_ApplyProps(args->pProject, &props);
}

// ---- one strip's routing (kind 5): u32 size, kind, index, routing, the master's slots ----

const uint32_t kStripBytes = 16 + 4 * AUDIOPROPS_MASTER_OUTPUTS;
// The most effect-chain bytes a strip record carries.
const uint32_t kMaxStripChain = 1u << 20;

NKRESULT StripPersist(void* object, void*, IStream* stream, int)
{
    const tBUSSTRIPSTATE* s = static_cast<const tBUSSTRIPSTATE*>(object);
    if (!s)
        return NK_E_POINTER;
    // The effect chain, when the state holds one, follows the fixed part; the size covers both.
    STATSTG st = {};
    uint32_t chain = 0;
    if (s->pFxChain && SUCCEEDED(s->pFxChain->Stat(&st, STATFLAG_NONAME)) && st.cbSize.QuadPart <= kMaxStripChain)
        chain = static_cast<uint32_t>(st.cbSize.QuadPart);
    uint8_t rec[kStripBytes] = {};
    Put32(rec + 0, kStripBytes + chain);
    Put32(rec + 4, static_cast<uint32_t>(s->nKind));
    Put32(rec + 8, static_cast<uint32_t>(s->nIndex));
    Put32(rec + 12, static_cast<uint32_t>(s->nRouting));
    memcpy(rec + 16, s->aMasterOutputs, sizeof s->aMasterOutputs);
    NKRESULT hr = Stream_WriteExact(stream, rec, kStripBytes);
    if (NK_FAILED(hr) || !chain)
        return hr;
    HGLOBAL memory = nullptr;
    if (FAILED(GetHGlobalFromStream(s->pFxChain, &memory)) || !memory)
        return NK_E_FAIL;
    void* bytes = GlobalLock(memory);
    hr = bytes ? Stream_WriteExact(stream, bytes, chain) : NK_E_FAIL;
    GlobalUnlock(memory);
    return hr;
}

NKRESULT StripRead(IStream* stream, int, tPROJIOARGS* args)
{
    const uint32_t size = Stream_PeekDword(stream);
    if (size < kStripBytes || size - kStripBytes > kMaxStripChain)
        return NK_E_RECORDSIZE;
    uint8_t rec[kStripBytes];
    NKRESULT hr = Stream_ReadExact(stream, rec, kStripBytes);
    if (NK_FAILED(hr))
        return hr;
    tBUSSTRIPSTATE s = {};
    s.nKind = static_cast<int32_t>(Get32(rec + 4));
    s.nIndex = static_cast<int32_t>(Get32(rec + 8));
    s.nRouting = static_cast<int32_t>(Get32(rec + 12));
    memcpy(s.aMasterOutputs, rec + 16, sizeof s.aMasterOutputs);
    if (const uint32_t chain = size - kStripBytes) {
        std::vector<uint8_t> bytes(chain);
        hr = Stream_ReadExact(stream, bytes.data(), chain);
        if (NK_FAILED(hr))
            return hr;
        if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &s.pFxChain)) || !s.pFxChain)
            return NK_E_OUTOFMEMORY;
        ULONG put = 0;
        s.pFxChain->Write(bytes.data(), chain, &put);
    }
    hr = BusModel_ApplyStripState(args->pProject, &s);
    BusModel_FreeStripState(&s);
    return hr;
}

// ---- marker (kind 10) ----

NKRESULT MarkerPersist(void* object, void*, IStream* stream, int)
{
    return _nkmarker::Persist(static_cast<const _nkmarker*>(object), stream, 0);
}

// The owner is the marker list; the index, when it names an item, is replaced, else one is appended.
NKRESULT MarkerRead(IStream* stream, int, tPROJIOARGS* args)
{
    tNKLIST* list = static_cast<tNKLIST*>(args->pOwner);
    if (!list)
        return NK_E_INVALIDARG;
    int32_t index = args->nIndex;
    NKRESULT hr = _nkmarker::Create(stream, 0, list, &index);
    if (NK_SUCCEEDED(hr))
        args->pOut = static_cast<_nkmarker**>(list->pItems)[index];
    return hr;
}

} // namespace

void Persist_RegisterMixerRecords()
{
    ProjIo_RegisterKind(OBJKIND_AUDIOPROPS, PropsPersist, PropsRead, PROJIO_OWNER_NONE);
    ProjIo_RegisterKind(OBJKIND_STRIPSTATE, StripPersist, StripRead, PROJIO_OWNER_NONE);
    ProjIo_RegisterKind(OBJKIND_MARKER, MarkerPersist, MarkerRead, PROJIO_OWNER_ANY);
}
