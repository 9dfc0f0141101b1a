// Plugs the records of this build into the object dispatch and the chunk table.
#include "persist/persist_internal.h"

void Persist_RegisterSettingsRecord();
void Persist_RegisterTrackRecords();
void Persist_RegisterEventRecords();
void Persist_RegisterTakeChunk();
void Persist_RegisterProjectRecords();
void Persist_RegisterAudioFxRecord();
void Persist_RegisterMixerRecords();
void Persist_RegisterVideoFxRecords();
void Persist_MarkRegistered();

namespace {
volatile LONG g_Once;
volatile LONG g_Done;
}

void Persist_RegisterRecords()
{
    if (g_Done)
        return;
    if (InterlockedCompareExchange(&g_Once, 1, 0) == 0) {
        Persist_MarkRegistered();
        Persist_RegisterSettingsRecord();
        Persist_RegisterTrackRecords();
        Persist_RegisterAudioFxRecord();
        Persist_RegisterEventRecords();
        Persist_RegisterTakeChunk();
        Persist_RegisterProjectRecords();
        Persist_RegisterMixerRecords();
        Persist_RegisterVideoFxRecords();
        InterlockedExchange(&g_Done, 1);
        return;
    }
    while (!g_Done)
        Sleep(0);
}
