// An audio event rendered into a new take: through a chain of effects the user picks in the take
// chain dialog (Apply Non-Real-Time Event FX), or as a plain copy opened in the sound editor (Open
// Copy in Audio Editor). The file is written by a background job from the audio engine's offline
// processing of the event (its rate, pitch and channel mode included); the take is added on the
// user-interface thread as one undo step, which also resets the event's rate, pitch and channel
// mode, since the new file already carries them.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <stdint.h>

#include "result.h"

struct tPROJECT;
struct tEVENT;
struct tBGJOB;
class CEventFxGraph;

// Run after the take was added (user-interface thread); its result becomes the job's.
typedef NKRESULT (*PFNEVENTFXAFTER)(tBGJOB* job);

// Results of the take chain dialog.
enum : int {
    TAKECHAIN_APPLYASK = 1,    // apply and choose the file
    TAKECHAIN_CANCEL = 2,
    TAKECHAIN_APPLY = 3,       // apply under the automatic name
};

// The timeline commands on an event (the first selected one).
NKRESULT EventFx_ApplyNonRealTime(HWND owner, tEVENT* event);
// The same with the chain started from audio plug-ins (dropped on the event) by class id.
NKRESULT EventFx_ApplyPlugIns(HWND owner, tEVENT* event, const GUID* plugIns, int32_t count);
NKRESULT EventFx_OpenCopyInAudioEditor(HWND owner, tEVENT* event);

// The modal take chain dialog on the graph ("Take: name"), the chain window's take form, with the
// preview strip playing through the graph while it is open: OK applies under the automatic name,
// OK with Ctrl held asks for the file. One at a time: a second call ends the open one with
// TAKECHAIN_CANCEL and returns that. An empty chain counts as cancel.
int      EventFx_ShowTakeChainDialog(HWND owner, tEVENT* event, CEventFxGraph* graph);
// The open dialog, or null; tests drive it from the hook, called once its controls exist.
HWND     EventFx_GetTakeChainDialog();
void     EventFx_SetTakeChainDialogHook(void (*hook)(HWND dialog, CEventFxGraph* graph));

// The preview of an event's active take through a take graph (put on the preview strip): with
// the loop switch on it loops the event's part of the media, else it plays the whole media once.
// 0x80004005 without an active take. Seek moves a running preview to the range the switch gives.
NKRESULT EventFxPreview_Start(tEVENT* event, CEventFxGraph* graph);
void     EventFxPreview_End(CEventFxGraph* graph);
NKRESULT EventFxPreview_Seek(tEVENT* event, CEventFxGraph* graph);
// The loop switch: on at start, kept for the session.
bool     EventFxPreview_IsLooped();
void     EventFxPreview_SetLooped(bool looped);

// Chooses the file and format and queues the job (graph may be null: a plain copy). ask: the Save
// dialog always; otherwise only when the automatic name is a media of the project.
NKRESULT EventFx_PrepareRender(tPROJECT* project, tEVENT* event, CEventFxGraph* graph, int ask,
                               PFNEVENTFXAFTER after);
// "<folder>\<base> Take n.wav" for the first n from 2 whose file neither exists nor is a media of
// the project used more than once (base dropped when the whole would pass 259 characters). 0 with
// the path, 1 when a thousand names are taken.
int      EventFx_MakeTakeFileName(tPROJECT* project, const wchar_t* folder, const wchar_t* name, wchar_t* out);
// The format of the new file: the media's own (as PCM, the channel mode's count) with "Use media
// format on Copy External" on and no effects, else the project's rate and bits as PCM in stereo
// (or the channel mode's count).
WAVEFORMATEX EventFx_ChooseOutputFormat(tPROJECT* project, const tEVENT* event, bool effects);
// The new take's media path of a finished job (null before it exists).
const wchar_t* EventFx_GetNewMediaPath(const tBGJOB* job);
