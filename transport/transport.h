// The transport front end, sync and external control: start and stop of the playback engine, its
// settings, state queries and the notices the shell calls.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "nkengine.h"
#include "result.h"

struct tPROJECT;

// Starts the transport with its creation flags and the mixer's; the settings are read from g_Prefs.
NKRESULT Transport_Startup(uint32_t transportFlags, uint32_t mixerFlags);
// Saves the engine preferences, destroys the video engine and closes the transport.
void     Transport_Shutdown();
// Asked before Transport_Startup: the record ports, the driver model and the mixer's device settings
// wait for the first play, record, preview, render or device question.
void     Transport_DeferDevices(int defer);
// The device steps start-up left; NK_S_OK when there were none. The first use calls it.
NKRESULT Transport_EnsureDevices();
// Whether start-up left the device steps and nothing has used them yet.
int      Transport_AreDevicesPending();
int      Transport_IsStarted();
// Chooses the driver model of the preferences (the first of its type when its name is gone, the
// first of type 0 when no model has the type) and the master port by its label; 0 when one was.
NKRESULT Transport_SelectDriverModel();
// The master mode of the preferences (anything but 1 or 2 becomes 1), the frame as the mixer's
// window, the engine preferences, and the device when a project is current.
NKRESULT Transport_OpenAudioDevice();
// The device kind of the chosen driver model (NKDEVICE_DEFAULT before one is chosen).
int32_t  Transport_GetDeviceKind();
// The mixer's preference callback: 0 with the value of an id it answers (64-bit for the times), 1
// for any other id.
int32_t NKCALL Transport_MixerPrefCallback(INKMixer* mixer, void* context, int32_t id, void* out);
// Sends the engine preferences to the mixer, every row in its order.
NKRESULT Transport_ApplyMixerPrefs(INKMixer* mixer);
void     Transport_ApplyMidiPorts();
void     Transport_ApplySyncSettings();

// Bits of the transport state word.
enum ETRANSPORTSTATE : uint32_t {
    TRANSPORT_PLAYING        = 0x1,
    TRANSPORT_RECORDING      = 0x2,
    TRANSPORT_PREVIEWPLAYING = 0x4,
    TRANSPORT_RECMONITOR     = 0x8,
    TRANSPORT_PREVIEWMONITOR = 0x10,
    TRANSPORT_RECMONITOR2    = 0x20,
    TRANSPORT_PUNCHEDIN      = 0x40,
    TRANSPORT_FASTFORWARD    = 0x80,
    TRANSPORT_REWIND         = 0x100,
    TRANSPORT_WINDFROMSTOP   = 0x200,
    TRANSPORT_WINDFROMMONITOR = 0x400,
    TRANSPORT_SCRUB          = 0x800,
    TRANSPORT_SHUTTLE        = 0x1000,
    TRANSPORT_ANYOPEN        = 0x3F,
    TRANSPORT_ANYPLAYING     = 0x15,
};

// Frame messages of the transport's notices.
enum : UINT {
    TRANSPORTMSG_STOPREQUEST   = 1556,
    TRANSPORTMSG_PLAYSTATE     = 1557,
    TRANSPORTMSG_STOPPED       = 1558,
    TRANSPORTMSG_PREVIEWSTATE  = 1559,
    TRANSPORTMSG_PREVIEWSTOP   = 1560,
    TRANSPORTMSG_RECORDSTARTED = 1561,
    TRANSPORTMSG_FINISHRECORD  = 1562,
    TRANSPORTMSG_ENGINEERROR   = 1565,
};

// Error-box contexts of the transport.
enum : int32_t { TRANSPORTCTX_PLAY = 11, TRANSPORTCTX_RECORD = 12 };
// The Properties sheet's Audio page.
enum : int32_t { TRANSPORT_PROPSPAGE_AUDIO = 1 };

// Results: a start refused while recording, a record file that could not be written.
#define TRANSPORT_S_BUSY        ((NKRESULT)0x0004E001)
#define TRANSPORT_E_NOPROJECT   ((NKRESULT)0x8004E001)
#define TRANSPORT_E_RECORDWRITE ((NKRESULT)0x8004E009)

// Composed engine start words.
enum : uint32_t {
    TRANSPORTSTART_PLAY        = 0xA0000000u,
    TRANSPORTSTART_PLAYMONITOR = 0xB0800000u,
    TRANSPORTSTART_RECORD      = 0xB0000000u,
    TRANSPORTSTART_RANGE       = 0x30000000u,
    TRANSPORTSTART_RECORDSTOP  = 0x10000000u,
};

// The client context the engine hands back with every notice.
struct tTRANSPORTCONTEXT;

// Playback. Every operation runs on the user-interface thread.
NKRESULT Transport_CheckMixerDevice();
// The larger of (project length + "Play past end of project") and "Min project display length".
int64_t  Transport_GetDefaultPlayEnd(tPROJECT* project);
NKRESULT Transport_Play(tPROJECT* project, int64_t start, int64_t end, int64_t loopStart, int64_t loopLength,
                        int32_t loop, double rate);
NKRESULT Transport_UpdatePlayRange(tPROJECT* project, int64_t start, int64_t end, int64_t loopStart,
                                   int64_t loopLength, int32_t loop);
double   Transport_GetPlayRate();
NKRESULT Transport_SetPlayRate(double rate, uint32_t flags);
NKRESULT Transport_SetPosition(int64_t time);
// The project's tempo to the engine (a beat's length in microseconds) and to the sync engine with
// the time format's offset; the offset alone. The Time Display is drawn again.
NKRESULT Transport_ApplyTempo(tPROJECT* project);
NKRESULT Transport_ApplyOffset(tPROJECT* project);
// An offline render of the project set up around renders to file (see ProjectAudio_BeginRender):
// the project becomes the mixer's context; refused while the transport plays. The end is for the
// current project, and does nothing without a begin.
NKRESULT Transport_BeginRender(tPROJECT* project, uint32_t flags, int64_t start, int64_t length, int32_t busMask);
NKRESULT Transport_EndRender(int32_t busMask);
// The current project's Properties sheet on its Audio page; 1 when the sheet answered 0.
int      Transport_ShowAudioProperties(HWND owner);
// The engine's position, also while stopped.
int64_t  Transport_GetPosEx(int32_t reserved);
// The length the transport plays within (the project's, or open while recording without an end).
NKRESULT Transport_SetLength(int64_t length);
int64_t  Transport_GetLength();

// Recording.
NKRESULT Transport_StartRecord(tPROJECT* project, int64_t start, int64_t end, int64_t loopStart, int64_t loopLength,
                               int32_t loop);
NKRESULT Transport_StopRecording(tPROJECT* project, int rearm, int keepArmed, int64_t position);
// While playback runs: records the armed tracks from the position (or from start when that is
// still ahead) to end (-1 open) without stopping; the punch-out ends it there (by itself at end)
// and playback goes on. Without a punch-in the punch-out stops the recording.
NKRESULT Transport_PunchIn(tPROJECT* project, int64_t start, int64_t end, int64_t loopStart, int64_t loopLength,
                           int32_t loop);
NKRESULT Transport_PunchOut(tPROJECT* project, int64_t reserved);

// Record input monitoring: the armed tracks' inputs reach the record callback while playback runs
// (so that a recording can be punched in). Start answers S_FALSE when already on.
struct tTRACKVIEW;
NKRESULT Transport_StartRecMonitor(tPROJECT* project, tTRACKVIEW* view);
NKRESULT Transport_StopRecMonitor(tPROJECT* project);

// Stopping: playback at a position (-1 keeps it), and everything at once (refused while busy).
NKRESULT Transport_StopPlayback(tPROJECT* project, int64_t position, int64_t reserved);
NKRESULT Transport_StopAll(int disarm, int reserved);
void     Transport_StopAllEntry(int disarm, int reserved);
// A view being destroyed: the transport no longer hands it to the track hooks (disarming,
// the cursor, the event selection), which would read it and its project after they are freed.
void     Transport_ForgetView(tTRACKVIEW* view);
// The view the transport's hooks are given now (null when none or forgotten).
tTRACKVIEW* Transport_GetContextView();

// Suspension around routing and undo: the outermost suspend stops what runs (a recording is
// finished), the matching last resume restarts playback where it stopped; abandon restarts nothing.
NKRESULT Transport_Suspend();
NKRESULT Transport_Resume(int abandon);
bool     Transport_IsSuspended();

// Scrub, shuttle, fast-forward and rewind (1: refused, nothing changed). A scrub plays the travel
// of its steps (frames, signed); ending scrub or shuttle stops at the position with the cursor there.
NKRESULT Transport_StartScrub(tPROJECT* project, int64_t position);
NKRESULT Transport_ScrubStep(tPROJECT* project, int32_t step, double reserved);
NKRESULT Transport_EndScrub(tPROJECT* project, int64_t position);
NKRESULT Transport_StartShuttle(tPROJECT* project, int64_t position);
NKRESULT Transport_EndShuttle(tPROJECT* project, int64_t position);
// A press winds at the preference's rate; the next press returns to stop or to normal playback.
NKRESULT Transport_FastForward(tPROJECT* project, int64_t position, int64_t end, int64_t loopStart,
                               int64_t loopLength, int32_t loop);
NKRESULT Transport_Rewind(tPROJECT* project, int64_t position, int64_t end, int64_t loopStart, int64_t loopLength,
                          int32_t loop);

// The preview: one take of a media played through the preview strip beside the timeline, its
// owner view following it. A preview while another plays, or of a take with nothing playable,
// answers 1; without a take 0x80004005. Only the audio of a take is heard (there is no video
// preview here); with an event the preview plays the event's audio for the event's length.
struct tTAKE;
struct tEVENT;
struct tPREVIEWREQUEST {
    tTAKE*      pTake;
    tTRACKVIEW* pOwner;
    int64_t     nLoopStart;
    int64_t     nLoopLength;
    int32_t     bLoop;
    double      dRate;
    tEVENT*     pEvent;
};
NKRESULT Transport_StartPreview(const tPREVIEWREQUEST* request);
NKRESULT Transport_EndPreview(int reserved);
// Ends the preview only when the owner started it (else 1).
NKRESULT Transport_EndPreviewOf(tTRACKVIEW* owner);
NKRESULT Transport_SeekPreview(int64_t position, int64_t end, int64_t loopStart, int64_t loopLength, int32_t loop);
NKRESULT Transport_SeekPreviewAndVideo(int64_t position, int64_t end, int64_t loopStart, int64_t loopLength,
                                       int32_t loop);
int64_t  Transport_GetPreviewPos();
tTRACKVIEW* Transport_GetPreviewOwner();

// State queries; the state word is read without a lock.
uint32_t Transport_GetState();
// Sets and clears bits of the state word (the rate modes keep theirs there).
void     Transport_ChangeState(uint32_t set, uint32_t clear);
bool     Transport_IsAnyOpen();
bool     Transport_IsAnyPlaying();
bool     Transport_IsStopped();
bool     Transport_IsPlaying();
bool     Transport_IsRecording();
bool     Transport_IsRecMonitoring();
bool     Transport_IsPreviewPlaying();
bool     Transport_IsPreviewStopped();
bool     Transport_IsPreviewMonitoring();
// Preview playing or monitoring; idle is neither.
bool     Transport_IsPreviewActive();
bool     Transport_IsPreviewIdle();
bool     Transport_IsFastForwarding();
bool     Transport_IsRewinding();
bool     Transport_IsScrubbing();
bool     Transport_IsShuttling();
bool     Transport_IsStopPending();
// Stops the main transport at the position (-1 where it is), or the preview when the main one did
// not run; NK_S_NOTRUNNING when neither ran.
NKRESULT Transport_StopAny(tPROJECT* project, int64_t position);
// "Bypass All Audio FX": no track effects run while it is on; external control hears of a change.
NKRESULT Transport_SetFxBypass(int on);
NKRESULT Transport_ToggleFxBypass();
bool     Transport_IsFxBypassed();

// The engine's notices (installed with the context on every start).
int32_t NKCALL Transport_ClientCallback(INKTransport* transport, uint32_t code, uint32_t* flags, void* context,
                                        void* data, int32_t result);
// The main loop's periodic callback while a transport is open: moves what follows playback.
int      Transport_PollPosition(void* context);
tTRANSPORTCONTEXT* Transport_GetContext();
// The frame's error box for a transport failure (exclamation, the frame as owner).
void     Transport_ErrorBox(int32_t context, NKRESULT hr, const wchar_t* detail);

// Sync: chasing incoming MIDI timecode (kind 1) and the MIDI timecode (1) and clock (2) outputs.
// The status word: 0x70000 external sync on (0x10000 waiting, 0x20000 wrong format, 0x40000
// locked), 0x100000 timecode output on, 0x400000 clock output on.
enum : uint32_t {
    SYNCSTATUS_EXTERNAL = 0x70000,
    SYNCSTATUS_LOCKED = 0x40000,
    SYNCSTATUS_MTCOUT = 0x100000,
    SYNCSTATUS_CLOCKOUT = 0x400000,
    SYNCSTATUS_MTCOUTMASK = 0x300000,
    SYNCSTATUS_CLOCKOUTMASK = 0xC00000,
};
// No port for that kind of sync.
#define TRANSPORT_S_NOSYNCPORT ((NKRESULT)0x0004E005)
uint32_t Transport_GetSyncStatus();
int      Transport_IsMtcInputLocked();
NKRESULT Transport_IsSyncIdle(int kind, int outputs);
NKRESULT Transport_CanChaseSync(int kind);
NKRESULT Transport_CanEnableExternalSync(int kind);
[[nodiscard]] NKRESULT Transport_EnableExternalSync(int on, int kind);
NKRESULT Transport_CanEnableSyncOutput(int kind);
[[nodiscard]] NKRESULT Transport_EnableSyncOutput(int on, int kind);
// The menu and toolbar switches (1: refused while playing or recording, or the Sync page opened
// for a missing port).
NKRESULT Transport_ToggleExternalSync();
NKRESULT Transport_ToggleMtcOutput();
NKRESULT Transport_ToggleClockOutput();
void     Transport_UpdateSyncMenu(HMENU popup, int mtcOutput, int clockOutput, int chase);
void     Transport_UpdateSyncButtons(HWND toolbar, int mtcOutput, int clockOutput, int chase);
// Around the Preferences sheet: what syncs stops, and comes back when the transport allows it.
void     Transport_SuspendSync();
void     Transport_ResumeSync();
// The chase switch: the project and main timeline become the transport's, the poll stays
// installed while it is on.
void     Transport_SetChaseSwitch(int on, tPROJECT* project);
int      Transport_GetChaseSwitch();
// The loop of the running playback (loop 0 while stopped).
void     Transport_GetLoop(int64_t* start, int64_t* length, int32_t* loop);

// Notices the transport posts to the frame (messages 1557-1562, 1565).
void     Transport_OnPlayStateMsg(WPARAM wParam);
void     Transport_OnStopped(WPARAM wParam, LPARAM lParam);
void     Transport_OnPreviewStarted(WPARAM wParam);
void     Transport_OnPreviewStopped(WPARAM wParam, LPARAM lParam);
void     Transport_OnRecordStarted(WPARAM wParam, LPARAM lParam);
void     Transport_FinishRecording(WPARAM wParam, LPARAM lParam);
void     Transport_OnEngineErrorMsg(WPARAM wParam, LPARAM lParam);

void     ExtCtl_Init();
void     ExtCtl_Shutdown();
void     ExtCtl_Enable(int on);
void     ExtCtl_RunQueuedRequest(WPARAM wParam, LPARAM lParam);
void     ExtCtl_OnChangeFlags(uint32_t changes, uint32_t projectChanges);
void     ExtCtl_NotifyModal(int entering, int fileDialog);
void     ExtCtl_UpdateMenu(HMENU popup);
// Control surfaces show the mixer's strips anew (after a rebuild that changed device or format).
void     ExtCtl_RefreshStrips();
NKRESULT ExtCtl_OnMenuCommand(int id);

// Hands an application event to the external-control drivers; 0 when no manager exists.
int32_t  ExtCtl_Notify(int32_t code, uint32_t mask, uint32_t subCode, void* object, void* data);
