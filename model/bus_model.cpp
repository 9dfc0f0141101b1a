/*
 * Fills an audio routing block from the preferences, copies its stored fields to another block and
 * releases the engine objects it holds. A block owns what its pointers name: filling clears them
 * without a release, so a block in use is released first, and copying leaves them out.
 */
#include "model/bus_model.h"

#include "include/prefs.h"
#include "model/bus_strips.h"
#include "nklist.h"

#include <cstring>
#include <cwchar>

namespace {

constexpr uint32_t kMaxBuses = 26;
constexpr int32_t kRecordFormatPcm = 1;
constexpr uint32_t kBusToMaster = 0x80000000u;

} // namespace

void BusModel_InitProps(tAUDIOPROPS* p)
{
    // Carried over the memset, as no preference below sets it again.
    int32_t resample = p->nResampleQuality;
    std::memset(p, 0, sizeof(*p));
    p->nResampleQuality = resample;
    const tPREFS& prefs = g_Prefs;
    p->nMasterMode = prefs.masterMode == 2 ? 2 : 1;
    p->dwMasterChannels = p->nMasterMode == 2 ? 6 : 2;
    p->nDriverModel = prefs.mixerDriverModel;
    wcsncpy(p->szDriverModelName, prefs.mixerDriverModelName, 259);
    p->szDriverModelName[259] = 0;
    p->nMidiDriverType = static_cast<int32_t>(prefs.midiDriverType);
    // A preference of 40 buses becomes 26, so the count stays within kMaxBuses.
    p->nBusCount = static_cast<int32_t>(prefs.defaultBusCount < kMaxBuses ? prefs.defaultBusCount : kMaxBuses);
    p->nFormatTag = kRecordFormatPcm;
    p->dwSampleRate = prefs.projectSampleRate;
    p->dwBitsPerSample = prefs.projectBitsPerSample;
    p->aMasterOutputs[0] = prefs.defaultMasterPort;
    p->aMasterOutputs[1] = prefs.defaultCenterPort;
    p->aMasterOutputs[2] = prefs.defaultRearPort;
    p->nPreviewOutput = prefs.defaultMasterPort;
    // Slots past nBusCount are filled too. As a signed number the value is negative, which marks a
    // bus target, and its low bits of 0 mean the master.
    for (auto& slot : p->aBusRouting)
        slot = static_cast<int32_t>(kBusToMaster);
}

void BusModel_CopyStoredProps(tAUDIOPROPS* to, const tAUDIOPROPS* from)
{
    // Copied field by field: a struct assignment would take the strip and port pointers as well,
    // and both blocks would then release the same objects.
    to->nMasterMode = from->nMasterMode;
    to->dwMasterChannels = from->dwMasterChannels;
    to->nDriverModel = from->nDriverModel;
    std::memcpy(to->szDriverModelName, from->szDriverModelName, sizeof to->szDriverModelName);
    to->nMidiDriverType = from->nMidiDriverType;
    to->nMidiValue2 = from->nMidiValue2;
    to->nBusCount = from->nBusCount;
    to->nFxCount = from->nFxCount;
    to->nSynthCount = from->nSynthCount;
    to->nFormatTag = from->nFormatTag;
    to->dwSampleRate = from->dwSampleRate;
    to->dwBitsPerSample = from->dwBitsPerSample;
    std::memcpy(to->aMasterOutputs, from->aMasterOutputs, sizeof to->aMasterOutputs);
    std::memcpy(to->aBusRouting, from->aBusRouting, sizeof to->aBusRouting);
    std::memcpy(to->aFxRouting, from->aFxRouting, sizeof to->aFxRouting);
    std::memcpy(to->aSynthRouting, from->aSynthRouting, sizeof to->aSynthRouting);
    to->nPreviewOutput = from->nPreviewOutput;
}

void BusModel_ReleaseStrips(tAUDIOPROPS* p)
{
    BusModel_FreeStripList(&p->pStrips, 1);
    BusModel_ReleaseObjectList(&p->pInputPorts);
    BusModel_ReleaseObjectList(&p->pOutputPorts);
    // Cleared after the release, so that a second call finds nothing to release.
    if (p->pSavedStrips) {
        p->pSavedStrips->Release();
        p->pSavedStrips = nullptr;
    }
}
