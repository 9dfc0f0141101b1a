// Plugs the records of this build into the object dispatch and the chunk table.
#include "persist/persist_internal.h"

#include <atomic>

void Persist_RegisterSettingsRecord();
void Persist_RegisterTrackRecords();
void Persist_RegisterEventRecords();
void Persist_RegisterTakeChunk();
void Persist_RegisterProjectRecords();
void Persist_RegisterAudioFxRecord();
void Persist_RegisterMixerRecords();
void Persist_RegisterBusListRecords();
void Persist_RegisterVideoFxRecords();
void Persist_RegisterMotionRecords();
void Persist_MarkRegistered();

namespace {
// The first caller registers (acq_rel claim); the others wait for the release store of g_Done.
std::atomic<LONG> g_Once;
std::atomic<LONG> g_Done;
}

void Persist_RegisterRecords()
{
    if (g_Done.load(std::memory_order_acquire))
        return;
    LONG unclaimed = 0;
    if (g_Once.compare_exchange_strong(unclaimed, 1, std::memory_order_acq_rel)) {
        Persist_MarkRegistered();
        Persist_RegisterSettingsRecord();
        Persist_RegisterTrackRecords();
        Persist_RegisterAudioFxRecord();
        Persist_RegisterEventRecords();
        Persist_RegisterTakeChunk();
        Persist_RegisterProjectRecords();
        Persist_RegisterMixerRecords();
        Persist_RegisterBusListRecords();
        Persist_RegisterVideoFxRecords();
        Persist_RegisterMotionRecords();
        g_Done.store(1, std::memory_order_release);
        return;
    }
    while (!g_Done.load(std::memory_order_acquire))
        Sleep(0);
}
