// The records of the project file's bus list: the audio routing block (master format, device,
// counts, every routing slot, the recording format) and one strip record per mixer strip. A read
// list leaves the engine alone: its strip records wait in a stream of the audio block until the
// first routing rebuild applies them.
#include "persist/chunk_ids.h"
#include "persist/persist_internal.h"
#include "persist/rec_bytes.h"

#include "include/prefs.h"
#include "model/bus_model.h"
#include "model/bus_routing.h"
#include "model/bus_strip_state.h"

#include <string.h>
#include <wchar.h>

namespace {

using namespace recfield;

constexpr uint32_t kVersion = 4;
constexpr uint32_t kLight = 0x80000000u;
constexpr uint32_t kBody = 1764;
constexpr NKRESULT kOtherVersion = static_cast<NKRESULT>(0x8004E01C);

// Body offsets (from the record's start).
enum : uint32_t {
    AT_MODE = 12, AT_CHANNELS = 16, AT_DRIVER = 20, AT_DRIVERNAME = 24, AT_MIDI = 544, AT_MIDI2 = 548,
    AT_BUSES = 552, AT_FX = 556, AT_SYNTHS = 560, AT_MASTEROUT = 564, AT_BUSROUTE = 604, AT_FXROUTE = 732,
    AT_SYNTHROUTE = 1244, AT_PREVIEW = 1756, AT_TAG = 1760, AT_RATE = 1764, AT_BITS = 1768, AT_END = 1772,
};

NKRESULT PropsWrite(void* object, void*, IStream* stream)
{
    const tPROJECT* p = static_cast<const tPROJECT*>(object);
    if (!p)
        return NK_E_POINTER;
    const tAUDIOPROPS& a = p->audio;
    uint8_t rec[AT_END] = {};
    Put32(rec + 0, kVersion);
    Put32(rec + 4, AT_END - 8);
    Put32(rec + 8, kBody);
    Put32(rec + AT_MODE, static_cast<uint32_t>(a.nMasterMode));
    Put32(rec + AT_CHANNELS, a.dwMasterChannels);
    Put32(rec + AT_DRIVER, static_cast<uint32_t>(a.nDriverModel));
    wchar_t name[260] = {};
    wcsncpy(name, a.szDriverModelName, 259);
    memcpy(rec + AT_DRIVERNAME, name, sizeof name);
    Put32(rec + AT_MIDI, static_cast<uint32_t>(a.nMidiDriverType));
    Put32(rec + AT_MIDI2, static_cast<uint32_t>(a.nMidiValue2));
    Put32(rec + AT_BUSES, static_cast<uint32_t>(a.nBusCount));
    Put32(rec + AT_FX, static_cast<uint32_t>(a.nFxCount));
    Put32(rec + AT_SYNTHS, static_cast<uint32_t>(a.nSynthCount));
    memcpy(rec + AT_MASTEROUT, a.aMasterOutputs, sizeof a.aMasterOutputs);
    memcpy(rec + AT_BUSROUTE, a.aBusRouting, sizeof a.aBusRouting);
    memcpy(rec + AT_FXROUTE, a.aFxRouting, sizeof a.aFxRouting);
    memcpy(rec + AT_SYNTHROUTE, a.aSynthRouting, sizeof a.aSynthRouting);
    Put32(rec + AT_PREVIEW, static_cast<uint32_t>(a.nPreviewOutput));
    Put32(rec + AT_TAG, static_cast<uint32_t>(a.nFormatTag));
    Put32(rec + AT_RATE, a.dwSampleRate);
    Put32(rec + AT_BITS, a.dwBitsPerSample);
    return Stream_WriteExact(stream, rec, AT_END);
}

// Into the block the owner names (made by BusModel_InitProps).
NKRESULT PropsRead(IStream* stream, tPROJIOARGS* args)
{
    tAUDIOPROPS* a = static_cast<tAUDIOPROPS*>(args->pOwner);
    if (!a)
        return NK_E_INVALIDARG;
    if ((Stream_PeekDword(stream) & ~kLight) != kVersion)
        return kOtherVersion;
    uint8_t rec[AT_END];
    NKRESULT hr = Stream_ReadExact(stream, rec, 8);
    if (NK_FAILED(hr))
        return hr;
    if (Get32(rec + 4) < kBody)
        return NK_E_RECORDSIZE;
    hr = Stream_ReadExact(stream, rec + 8, kBody);
    if (NK_FAILED(hr))
        return hr;
    const int32_t mode = static_cast<int32_t>(Get32(rec + AT_MODE));
    const int32_t buses = static_cast<int32_t>(Get32(rec + AT_BUSES));
    const int32_t fx = static_cast<int32_t>(Get32(rec + AT_FX));
    const int32_t synths = static_cast<int32_t>(Get32(rec + AT_SYNTHS));
    if ((mode != 1 && mode != 2) || buses < 0 || buses > BUSMODEL_MAX_BUSES || fx < 0 || fx > BUSMODEL_MAX_FX ||
        synths < 0 || synths > AUDIOPROPS_FX_SLOTS)
        return NK_E_BADDATA;
    a->nMasterMode = mode;
    a->dwMasterChannels = mode == 2 ? 6 : 2;
    a->nDriverModel = static_cast<int32_t>(Get32(rec + AT_DRIVER));
    memcpy(a->szDriverModelName, rec + AT_DRIVERNAME, sizeof a->szDriverModelName);
    a->szDriverModelName[259] = 0;
    a->nMidiDriverType = 1;
    a->nMidiValue2 = static_cast<int32_t>(Get32(rec + AT_MIDI2));
    a->nBusCount = buses;
    a->nFxCount = fx;
    a->nSynthCount = synths;
    memcpy(a->aMasterOutputs, rec + AT_MASTEROUT, sizeof a->aMasterOutputs);
    memcpy(a->aBusRouting, rec + AT_BUSROUTE, sizeof a->aBusRouting);
    memcpy(a->aFxRouting, rec + AT_FXROUTE, sizeof a->aFxRouting);
    memcpy(a->aSynthRouting, rec + AT_SYNTHROUTE, sizeof a->aSynthRouting);
    for (int32_t& v : a->aFxRouting)
        v = v < 0 ? 0 : v;
    for (int32_t& v : a->aSynthRouting)
        v = v < 0 ? 0 : v;
    a->nPreviewOutput = static_cast<int32_t>(Get32(rec + AT_PREVIEW));
    a->nFormatTag = static_cast<int32_t>(Get32(rec + AT_TAG));
    a->dwSampleRate = Get32(rec + AT_RATE);
    a->dwBitsPerSample = Get32(rec + AT_BITS);
    if (!a->dwSampleRate)
        a->dwSampleRate = g_Prefs.projectSampleRate;
    if (!a->dwBitsPerSample)
        a->dwBitsPerSample = g_Prefs.projectBitsPerSample;
    return NK_S_OK;
}

NKRESULT StripWrite(void* object, void*, IStream* stream)
{
    return BusStripState_Write(static_cast<const tBUSSTRIPSTATE*>(object), stream, 0);
}

// Appends the record read to the saved-strip stream the owner names and counts it.
NKRESULT StripRead(IStream* stream, tPROJIOARGS* args)
{
    IStream* saved = static_cast<IStream*>(args->pOwner);
    uint32_t* count = static_cast<uint32_t*>(args->pExtra);
    if (!saved || !count)
        return NK_E_INVALIDARG;
    tBUSSTRIPSTATE s;
    NKRESULT hr = BusStripState_Read(stream, &s);
    if (NK_SUCCEEDED(hr))
        hr = BusStripState_Write(&s, saved, 0);
    if (NK_SUCCEEDED(hr))
        ++*count;
    BusStripState_Clear(&s);
    return hr;
}

} // namespace

void Persist_RegisterBusListRecords()
{
    ProjectFile_RegisterChunk(&CHUNKID_BUS_ROUTING, PropsWrite, PropsRead);
    ProjectFile_RegisterChunk(&CHUNKID_BUS_STRIP, StripWrite, StripRead);
}

void BusList_ResetDeviceRouting(tAUDIOPROPS* a)
{
    const tPREFS& prefs = g_Prefs;
    if (a->nDriverModel == prefs.mixerDriverModel && wcscmp(a->szDriverModelName, prefs.mixerDriverModelName) == 0)
        return;
    a->nDriverModel = prefs.mixerDriverModel;
    wcsncpy(a->szDriverModelName, prefs.mixerDriverModelName, 259);
    a->szDriverModelName[259] = 0;
    a->aMasterOutputs[0] = prefs.defaultMasterPort;
    a->aMasterOutputs[1] = prefs.defaultCenterPort;
    a->aMasterOutputs[2] = prefs.defaultRearPort;
    for (int32_t& v : a->aBusRouting)
        v = BUSROUTE_MASTER;
    a->nPreviewOutput = prefs.defaultMasterPort;
}
