// Chasing incoming MIDI timecode: quarter frames and full frames from the timecode input port are
// decoded on the MIDI thread; the transport is started, moved and stopped on the user-interface
// thread (from the position poll) so that it locks to the timecode and follows its jumps.
#pragma once

#include <stdint.h>

#include "result.h"

// Status bits (as in the transport's sync status word).
enum : uint32_t {
    MTCCHASE_WAITING     = 0x10000,
    MTCCHASE_WRONGFORMAT = 0x20000,
    MTCCHASE_LOCKED      = 0x40000,
};

// What the chase follows: read from the preferences by Transport_ApplySyncSettings.
struct tMTCCHASESETTINGS {
    int32_t port;              // the input port's index (-1: none)
    int32_t format;            // the SMPTE format expected (1-5)
    int64_t offset;            // timecode minus this is the transport's time
    int32_t freeWheel;         // keep playing through a dropout of up to freeWheelTime
    int64_t freeWheelTime;
    int64_t slack;             // a difference above this moves the transport
    int32_t ignoreFullFrames;
    int32_t quarterFrameAdjust;
    int32_t quarterFramesToLock;
};
void MidiChase_ApplySettings(const tMTCCHASESETTINGS* settings);
void MidiChase_GetSettings(tMTCCHASESETTINGS* settings);

// Incoming messages of an input port (the MIDI thread).
void MidiChase_OnShort(int32_t port, uint32_t word);
void MidiChase_OnLong(int32_t port, const uint8_t* data, uint32_t bytes);

// Listening on and off; off forgets the timecode received.
void     MidiChase_Enable(int on);
int      MidiChase_IsEnabled();
uint32_t MidiChase_GetStatus();
// The timecode last received, as the time it stands for now, and its format; 0 without one.
int64_t  MidiChase_GetTime(int32_t* format);
// The user-interface thread's part: starts, moves and stops the transport. 1 while chasing.
int      MidiChase_Poll();
