// The transport front end, sync and external control: start and stop of the playback engine, its
// settings, state queries and the notices the shell calls.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"

struct tPROJECT;

// Starts the transport with its creation flags and the mixer's; the settings are read from g_Prefs.
NKRESULT Transport_Startup(uint32_t transportFlags, uint32_t mixerFlags);
// Saves the engine preferences, destroys the video engine and closes the transport.
void     Transport_Shutdown();
int      Transport_IsStarted();
void     Transport_ApplyMidiPorts();
void     Transport_ApplySyncSettings();

void     Transport_StopAllEntry(int stopRecord, int stopSync);
NKRESULT Transport_StopPlayback(tPROJECT* project, int64_t cursor, int64_t reserved);
bool     Transport_IsStopped();
bool     Transport_IsPlaying();
bool     Transport_IsRecording();
bool     Transport_IsRecMonitoring();
NKRESULT Transport_ToggleExternalSync();
NKRESULT Transport_ToggleMtcOutput();
NKRESULT Transport_ToggleClockOutput();
void     Transport_UpdateSyncMenu(HMENU popup, int mtcOutput, int clockOutput, int chase);

// Notices the transport posts to the frame (messages 1557-1562, 1565).
void     Transport_OnPlayStateMsg(WPARAM wParam);
void     Transport_OnStopped(WPARAM wParam, LPARAM lParam);
void     Transport_OnPreviewStarted(WPARAM wParam);
void     Transport_OnPreviewStopped(WPARAM wParam, LPARAM lParam);
void     Transport_OnRecordStarted(WPARAM wParam, LPARAM lParam);
void     Transport_FinishRecording(WPARAM wParam, LPARAM lParam);
void     Transport_OnEngineErrorMsg(WPARAM wParam, LPARAM lParam);

void     ExtCtl_Init();
void     ExtCtl_Enable(int on);
void     ExtCtl_RunQueuedRequest(WPARAM wParam, LPARAM lParam);
void     ExtCtl_OnChangeFlags(uint32_t changes, uint32_t projectChanges);
void     ExtCtl_NotifyModal(int entering, int reserved);
void     ExtCtl_UpdateMenu(HMENU popup);
NKRESULT ExtCtl_OnMenuCommand(int id);

// Hands an application event to the external-control drivers; 0 when no manager exists.
int32_t  ExtCtl_Notify(int32_t code, uint32_t mask, uint32_t subCode, void* object, void* data);
