#include "model/bus_model.h"

#include "model/model_prefs.h"
#include "nklist.h"

#include <cstring>

namespace {

void ReleaseList(tNKLIST*& list)
{
    if (!list)
        return;
    auto** items = static_cast<IUnknown**>(list->pItems);
    for (int32_t i = 0; i < list->nCount; ++i)
        if (items[i])
            items[i]->Release();
    NkList_Destroy(list);
    list = nullptr;
}

} // namespace

void BusModel_InitProps(tAUDIOPROPS* p)
{
    int32_t resample = p->nResampleQuality;
    std::memset(p, 0, sizeof(*p));
    p->nResampleQuality = resample;
    p->nMasterMode = 1;
    p->dwMasterChannels = 2;
    p->nMidiDriverType = 1;
    p->nFormatTag = 1;
    p->dwSampleRate = g_ModelPrefs.dwSampleRate;
    p->dwBitsPerSample = 16;
    for (auto& slot : p->aBusRouting)
        slot = static_cast<int32_t>(0x80000000);
}

void BusModel_ReleaseStrips(tAUDIOPROPS* p)
{
    ReleaseList(p->pStrips);
    ReleaseList(p->pInputPorts);
    ReleaseList(p->pOutputPorts);
    if (p->pSavedStrips) {
        p->pSavedStrips->Release();
        p->pSavedStrips = nullptr;
    }
}
