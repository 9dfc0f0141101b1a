// Record targets: one armed track's record file (named after the track, a 512-byte header, then the
// samples), written in whole buffers and finished with a header that holds exactly the frames it
// received; and the take a finished recording becomes.
#pragma once

#include <windows.h>
#include <mmreg.h>
#include <stdint.h>

#include "result.h"

struct tPROJECT;
struct tTRACK;
struct tMEDIA;

#define RECORDFILE_HEADER 512

// The folder recordings of a project go to, ending in a backslash: the project's record folder, else
// the one chosen last, else the temporary folder.
void Record_GetFolder(tPROJECT* project, wchar_t* folder, int capacity);

struct tEVENT;
class CRecordPeakSource;

struct tRECORDTARGET {
    tTRACK*  owner;
    tEVENT*  recordingEvent;   // the event that shows the recording, or null
    uint64_t recordingEventId;
    int32_t  input;            // the record port
    wchar_t  path[MAX_PATH];
    WAVEFORMATEX inFormat;     // the port's
    WAVEFORMATEX format;       // the file's: the input's, or its mono form for channel modes 1 to 3
    int32_t  channelMode;      // 0 as the input, 1 left, 2 right, 3 mono mix
    HANDLE   file;
    uint8_t* buffers[2];
    int32_t  current;
    uint32_t bufferSize;
    uint32_t fill;             // bytes in the current buffer
    int64_t  received;         // frames received from the input
    int64_t  written;          // bytes written after the header (whole buffers)
    int64_t  firstFrame;       // in the engine's clock; -1 until the first block
    int64_t  startTime, length;  // the recording range (length -1: open)
    int32_t  loopRecord;
    int32_t  fileOpen;
    int32_t  failed;           // a write failed: what was written before stays
    int32_t  wasRecording;
    int32_t  recordable;       // chosen at the start: an armed track of the recording project
    int64_t  dataBytes;        // the data length of the finished file
    // Loop recording: the loop at the start, the time from the start to the loop when recording
    // began before it, and whether it began inside.
    int64_t  loopStart, loopLength;
    int64_t  preOffset;
    int32_t  inLoop;
    int32_t  beforeLoop;
    int32_t  discard;          // the user threw the recording away: no takes, no file
    int32_t  madeTakes;        // takes were made of it
    CRecordPeakSource* peaks;  // the waveform so far, fed with what the file receives; null when none
};

// The loop of the engine when a recording starts.
struct tRECORDLOOP {
    int32_t on;
    int64_t start, length;
};

// Makes the target of an armed track: its file, created with an empty header and open for writing.
NKRESULT RecordFile_Arm(tPROJECT* project, tTRACK* track, tRECORDTARGET** out);
// Appends frames of the input's format; a failed write ends the target's writing (0x8004E009).
NKRESULT RecordFile_Append(tRECORDTARGET* t, const WAVEFORMATEX* wfx, const uint8_t* samples, int32_t frames);
bool     RecordFile_HasData(const tRECORDTARGET* t);
// True while the file's name still holds the track's display name.
bool     RecordFile_NameMatches(const tRECORDTARGET* t);
// Moves a closed record file to a new path (same folder rules as the rename of a file); the
// target's path follows. False when the move failed.
bool     RecordFile_Move(tRECORDTARGET* t, const wchar_t* path);
// A fixed-length recording keeps no more than its length.
void     RecordFile_CutAtEnd(tRECORDTARGET* t);
// Writes what is buffered, the header for the data and closes the file; an empty file is removed
// when asked.
NKRESULT RecordFile_Close(tRECORDTARGET* t, int deleteWhenEmpty);
void     RecordFile_Free(tRECORDTARGET* t);
// The first free "<folder><name> Recording N.wav" (neither .wav nor .w64 exists).
NKRESULT RecordFile_ChooseName(const wchar_t* folder, const wchar_t* base, wchar_t* path, int capacity);
// True when a data length is written as Wave64 ("Bytes Before Writing RIFF64", at most what a RIFF
// size holds).
bool     RecordFile_NeedsWave64(int64_t dataBytes);
// A closed file written as Wave64 takes the ".w64" name (the last two characters of its path
// become "64"); false when it needs none or the move failed (it then keeps its name).
bool     RecordFile_PromoteWave64(tRECORDTARGET* t);
// Writes the 512-byte header of a data length (RIFF/WAVE, or Wave64 above the RIFF limit).
NKRESULT RecordFile_WriteHeader(HANDLE file, const WAVEFORMATEX* format, int64_t dataBytes);

// Writes regions (cue points with labels and lengths, in frames) after the data of a finished
// RIFF/WAVE record file.
struct tRECORDREGION {
    int64_t offset, length;   // frames
    wchar_t name[64];
};
NKRESULT RecordFile_WriteRegions(const wchar_t* path, const tRECORDREGION* regions, int32_t count);

// The events a recording fills, made at its start (the caller holds the recording's edit step):
// in take mode (an event of an armed track is selected) the selected events under the range, split
// at its edges; otherwise a new event per track over the range (the loop region when looping).
// start is the recording's start, length -1 open. True in *changed when an event was made or split.
NKRESULT RecordEvents_Create(tPROJECT* project, tRECORDTARGET* const* targets, int32_t count, int64_t start,
                             int64_t length, const tRECORDLOOP& loop, bool* changed);
// A finished recording: its file opened in the project's pool and its takes given to the events
// that the recording filled: one take each, or with loop recording one per pass, with the passes
// as regions in the file. Events the recording made that got no take go again.
NKRESULT RecordTakes_Make(tPROJECT* project, tRECORDTARGET* t, int syncStop);
// A recording thrown away: its events lose their marks, the events it made go, the file goes.
void     RecordTakes_Discard(tPROJECT* project, tRECORDTARGET* t);
