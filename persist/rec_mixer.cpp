// The records of the mixer's routing that the project file does not hold but undo images do: the
// audio block's routing (kind 2) and one strip's whole snapshot (kind 5), and the marker records
// (kind 10) of the marker, region, command-marker and CD lists. Each reader reads exactly what its
// writer wrote and checks the record's size first.
#include "persist/persist_internal.h"
#include "persist/rec_bytes.h"

#include "include/media.h"
#include "model/bus_model.h"
#include "model/bus_routing.h"
#include "model/bus_strip_state.h"
#include "model/markers.h"
#include "model/model_util.h"
#include "nklist.h"

#include <string.h>

#include <vector>

namespace {

using namespace recfield;

// ---- audio block (kind 2): u32 size, u32 form, then the fields in order ----

// Form 2 adds the format (tag, rate, bits) after the slots, so that an undo image gives it back.
const uint32_t kPropsForm = 2;
const uint32_t kPropsFixed = 4 * 8;
const uint32_t kPropsBytes = kPropsFixed + 4 * (AUDIOPROPS_MASTER_OUTPUTS + AUDIOPROPS_BUS_SLOTS + 2 * AUDIOPROPS_FX_SLOTS + 1 + 3);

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
    const int32_t format[3] = {a.nFormatTag, static_cast<int32_t>(a.dwSampleRate), static_cast<int32_t>(a.dwBitsPerSample)};
    slots(format, 3);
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
    int32_t format[3];
    slots(format, 3);
    props.nFormatTag = format[0];
    if (format[1] > 0)
        props.dwSampleRate = static_cast<uint32_t>(format[1]);
    if (format[2] > 0)
        props.dwBitsPerSample = static_cast<uint32_t>(format[2]);
    return BusModel_ApplyProps(args->pProject, &props);
}

// ---- one strip (kind 5): u32 size, kind, index, routing, the master's slots, u32 form, then the
// tail: form 0 the effect chain's bytes (a strip the lists do not hold), form 1 the whole strip
// record (levels, pan, switches, names, the views' records, the chains) ----

const uint32_t kStripFixed = 16 + 4 * AUDIOPROPS_MASTER_OUTPUTS;
const uint32_t kStripBytes = kStripFixed + 4;
// The most tail bytes a strip record carries.
const uint32_t kMaxStripTail = 16u << 20;
enum : uint32_t { kTailChain = 0, kTailWhole = 1 };

IStream* MemoryStream()
{
    IStream* m = nullptr;
    return SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &m)) ? m : nullptr;
}

// The bytes of a memory stream from its start.
bool StreamBytes(IStream* m, std::vector<uint8_t>* out)
{
    STATSTG st = {};
    if (!m || FAILED(m->Stat(&st, STATFLAG_NONAME)) || st.cbSize.QuadPart > kMaxStripTail)
        return false;
    out->resize(static_cast<size_t>(st.cbSize.QuadPart));
    if (out->empty())
        return true;
    HGLOBAL memory = nullptr;
    if (FAILED(GetHGlobalFromStream(m, &memory)) || !memory)
        return false;
    void* bytes = GlobalLock(memory);
    if (!bytes)
        return false;
    memcpy(out->data(), bytes, out->size());
    GlobalUnlock(memory);
    return true;
}

NKRESULT StripPersist(void* object, void*, IStream* stream, int)
{
    const tBUSSTRIPSTATE* s = static_cast<const tBUSSTRIPSTATE*>(object);
    if (!s)
        return NK_E_POINTER;
    std::vector<uint8_t> tail;
    uint32_t form = kTailChain;
    if (s->bFull) {
        IStream* whole = MemoryStream();
        if (!whole)
            return NK_E_OUTOFMEMORY;
        NKRESULT hr = BusStripState_Write(s, whole, 0);
        const bool ok = NK_SUCCEEDED(hr) && StreamBytes(whole, &tail);
        whole->Release();
        if (NK_FAILED(hr))
            return hr;
        if (!ok)
            return NK_E_FAIL;
        form = kTailWhole;
    } else if (s->pFxChain && !StreamBytes(s->pFxChain, &tail)) {
        tail.clear();
    }
    uint8_t rec[kStripBytes] = {};
    Put32(rec + 0, kStripBytes + static_cast<uint32_t>(tail.size()));
    Put32(rec + 4, static_cast<uint32_t>(s->nKind));
    Put32(rec + 8, static_cast<uint32_t>(s->nIndex));
    Put32(rec + 12, static_cast<uint32_t>(s->nRouting));
    memcpy(rec + 16, s->aMasterOutputs, sizeof s->aMasterOutputs);
    Put32(rec + kStripFixed, form);
    NKRESULT hr = Stream_WriteExact(stream, rec, kStripBytes);
    if (NK_FAILED(hr) || tail.empty())
        return hr;
    return Stream_WriteExact(stream, tail.data(), static_cast<uint32_t>(tail.size()));
}

NKRESULT StripRead(IStream* stream, int, tPROJIOARGS* args)
{
    const uint32_t size = Stream_PeekDword(stream);
    if (size < kStripBytes || size - kStripBytes > kMaxStripTail)
        return NK_E_RECORDSIZE;
    uint8_t rec[kStripBytes];
    NKRESULT hr = Stream_ReadExact(stream, rec, kStripBytes);
    if (NK_FAILED(hr))
        return hr;
    const uint32_t form = Get32(rec + kStripFixed);
    if (form != kTailChain && form != kTailWhole)
        return NK_E_BADDATA;
    std::vector<uint8_t> bytes(size - kStripBytes);
    if (!bytes.empty()) {
        hr = Stream_ReadExact(stream, bytes.data(), static_cast<uint32_t>(bytes.size()));
        if (NK_FAILED(hr))
            return hr;
    }
    tBUSSTRIPSTATE s = {};
    IStream* tail = nullptr;
    if (!bytes.empty()) {
        tail = MemoryStream();
        if (!tail)
            return NK_E_OUTOFMEMORY;
        ULONG put = 0;
        tail->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &put);
        LARGE_INTEGER zero = {};
        tail->Seek(zero, STREAM_SEEK_SET, nullptr);
    }
    if (form == kTailWhole && tail) {
        hr = BusStripState_Read(tail, &s);
        tail->Release();
        if (NK_FAILED(hr))
            return hr;
    } else {
        s.pFxChain = tail;
    }
    // The routing of the fixed part holds: the whole record names the strip as the engine does.
    s.nKind = static_cast<int32_t>(Get32(rec + 4));
    s.nIndex = static_cast<int32_t>(Get32(rec + 8));
    s.nRouting = static_cast<int32_t>(Get32(rec + 12));
    memcpy(s.aMasterOutputs, rec + 16, sizeof s.aMasterOutputs);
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
