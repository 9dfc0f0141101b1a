// The recorder: input blocks from the engine's record callback into one record file per armed audio
// track, written by a thread of its own, and the files turned into events and takes at the end.
//
// Threads: the record callback runs on the engine thread and only copies the block into a buffer of
// the recorder's pool and queues it; the writer thread takes the queue out under the recorder's lock
// and writes the files outside it, so that no disk wait reaches the engine thread. Arming, start and
// finish run on the user-interface thread and take the project's exclusive lock before the
// recorder's.
#pragma once

#include <windows.h>
#include <mmreg.h>
#include <stdint.h>

#include "nkengine.h"
#include "nkpeaks.h"
#include "result.h"

struct tPROJECT;
struct tTRACK;
class CRecorder;

// At most this many record inputs are told apart; a block of a higher input index is refused.
#define RECORDER_MAXINPUTS 64

// Results.
#define RECORDER_E_NOTARGET  ((NKRESULT)0x8000FFFF)
#define RECORDER_E_FILE      ((NKRESULT)0x8004E007)
#define RECORDER_E_WRITE     ((NKRESULT)0x8004E009)
#define RECORDER_S_NOTOPEN   ((NKRESULT)0x0004E001)

// Recorder flags.
enum : uint32_t {
    RECF_WRITER     = 0x1,
    RECF_PUNCHARMED = 0x4,
    RECF_RECORDING  = 0x8,
    RECF_CREATED    = 0x30,
};

NKRESULT CRecorder_Create(CRecorder** out);
void     CRecorder_Destroy(CRecorder* recorder);
// The process's recorder (made by the audio engine), or null.
CRecorder* Recorder_Get();
void       Recorder_Set(CRecorder* recorder);

// Arms a track: a new record file named after it in the project's record folder, open for writing.
NKRESULT Recorder_ArmTrack(tPROJECT* project, tTRACK* track);
// Closes the track's record file (removed when nothing was recorded into it).
NKRESULT Recorder_DisarmTrack(tTRACK* track);
bool     Recorder_IsArmed(const tTRACK* track);
// A track that goes away: its record file is closed (removed when empty) without touching the model.
void     Recorder_ForgetTrack(tTRACK* track);
// Starts recording every armed track of the project from the start (end -1: open), looping with
// the engine's loop when asked.
NKRESULT Recorder_Start(tPROJECT* project, int64_t start, int64_t end, int32_t loop);
// The same while playback runs (a punch-in): the recording starts at the position, in the record
// clock of the playing run.
NKRESULT Recorder_StartPunch(tPROJECT* project, int64_t start, int64_t end, int32_t loop);
// Ends a punched-in recording at the position while playback goes on: the files hold what came
// before it and become takes; the tracks are armed again for the next punch-in.
NKRESULT Recorder_Stop(tPROJECT* project, int reserved, int64_t position);
// Ends a recording: the files get their headers and become takes.
NKRESULT Recorder_Finish(tPROJECT* project, int rearm, int syncStop, int64_t position);
bool     Recorder_IsRecording();

// Before the files of a recording become takes the user may review them (rename, or mark a
// target's discard); not after a stop by external sync or a punch-out.
struct tRECORDTARGET;
typedef void (*PFNRECORDREVIEW)(tPROJECT* project, tRECORDTARGET* const* targets, int32_t count);
void Recorder_SetReviewHook(PFNRECORDREVIEW review);
// Told when a recording made takes (the record folder holds new files).
struct tRECORDERNOTIFY {
    void (*pfnFolderChanged)(tPROJECT* project);
};
void Recorder_SetNotifyHooks(const tRECORDERNOTIFY* notify);
// While recording without an end: the recording events grow to the position (user-interface
// thread); true when one grew.
bool     Recorder_GrowEvents(tPROJECT* project, int64_t position);
void     Recorder_NotePlayStart(tPROJECT* project, int64_t position);
// The waveform so far of an event a recording in progress made, when it is drawn as it arrives
// (user-interface thread): the peaks (one reference for the caller), the record file's format, and
// the time from the recording's start to the event's. Frames are counted from the recording's start.
struct tEVENT;
struct tRECORDLIVEPEAKS {
    INkAudioPeaks* peaks;
    WAVEFORMATEX format;
    int64_t origin;
};
bool     Recorder_GetLivePeaks(const tEVENT* event, tRECORDLIVEPEAKS* out);
// True once after the writer fed the waveforms of the project's recording; their tracks are then
// marked changed, so that the timeline draws their rows again (user-interface thread).
bool     Recorder_NoteLiveData(tPROJECT* project);
void     Recorder_ClearPlayStart();
// The engine's record callback.
int32_t NKCALL Recorder_RecordCallback(tNKRECORDBLOCK* block, int32_t code, int32_t flag);

// The path of the record file a track writes (empty when not armed).
const wchar_t* Recorder_GetTrackPath(const tTRACK* track);
// Blocks refused and blocks dropped for want of a buffer since the recorder was made.
int32_t Recorder_GetRefusedBlocks();
int32_t Recorder_GetDroppedBlocks();

// The record files' writes go through this function (WriteFile's arguments and answer); null puts
// WriteFile back. A disk that runs full is simulated with it.
typedef BOOL (*PFNRECORDWRITE)(HANDLE file, const void* data, DWORD bytes, DWORD* written);
void RecordFile_SetWriter(PFNRECORDWRITE writer);
