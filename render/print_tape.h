// Printing the timeline to tape through the current video output device: the print wizard chooses
// the template the frames are conformed to, the test pattern, tone, leader and trailer and the
// device control mode; a job renders the range's mix into a temporary file, opens the device,
// registers the stills and sounds and sends the pattern, the black leader, every frame of the range
// with its sound and the black trailer, in that order.
#pragma once

#include <windows.h>

#include <stdint.h>

#include "include/videoformat.h"
#include "nkfileio.h"
#include "result.h"

struct tPROJECT;
struct tVIDEODEVICE;
struct INkVideoDriverPrint;
struct INkWriteFileClass;

enum : uint32_t {
    PRINTF_TONE = 0x1,            // a 1 kHz tone with the test pattern
    PRINTF_DEVICECONTROL = 0x2,   // the device is cued and started by the program
};
enum : uint32_t {
    PRINTW_LOOPONLY = 0x1,        // print the loop region only
    PRINTW_NOLOOP = 0x2,          // there is no loop region (the choice is disabled)
    PRINTW_CANCELLED = 0x4,
    PRINTW_TIMER = 0x10,          // the device timecode is being read
};

struct tPRINTOPTIONS {
    uint32_t flags;               // PRINTF_*
    double   patternSeconds;
    double   leaderSeconds;
    double   trailerSeconds;
    int32_t  patternPreset;
    int64_t  startTimecode;
    int64_t  deviceValue;
    int32_t  width, height, bits;
    tVIDEOFORMATDESC videoFormat;
    uint32_t wizardFlags;         // PRINTW_*
    INkWriteFileClass* dvClass;   // the type whose templates the format page lists (one reference)
    int32_t  templateIndex;
    int32_t  deviceChanges;
    int64_t  deviceTimecode;
    // The device connection, from PrintConnection_Open to PrintConnection_Close.
    tVIDEODEVICE* device;         // locked
    INkVideoDriverPrint* output;
    INkAudioStream* fileSound;
    int64_t  patternFrames, leaderFrames, trailerFrames;
    int32_t  fileSoundId, silenceId, toneId, patternStillId, blackStillId;
};

// The options from the print preferences (the connection cleared).
void PrintOptions_FromPrefs(tPRINTOPTIONS* options);
// The wizard's choices back into the preferences.
void PrintOptions_ToPrefs(const tPRINTOPTIONS* options);

// An endless sine (or silence, at -100 dB) in a 16-bit format: the sound of stills.
INkAudioStream* ToneSource_Create(const WAVEFORMATEX& format, double levelDb, double frequency);

// The test pattern styles and one drawn into a 24- or 32-bit frame.
int32_t PrintPattern_GetCount();
const wchar_t* PrintPattern_GetName(int32_t preset);
void PrintPattern_Draw(void* bits, const BITMAPINFOHEADER* header, int32_t preset);

// Connects to the current device at the options' format: the sounds and stills registered, the
// output started. audioPath (may be null) is the range's mix, read from offset (100-ns) on.
// 0x8004E015 without a device that prints. Everything is undone on failure.
[[nodiscard]] NKRESULT PrintConnection_Open(tPRINTOPTIONS* options, const wchar_t* audioPath, int64_t offset);
// Sends pattern, leader, the project's frames [startFrame, startFrame + count) and trailer. cancel
// (may be null) is asked after each output; progress (may be null) gets outputs done and the total.
[[nodiscard]] NKRESULT PrintConnection_PushFrames(tPROJECT* project, int64_t startFrame, int64_t count, tPRINTOPTIONS* options,
                                    bool (*cancel)(void* data), void (*progress)(void* data, int64_t done, int64_t total),
                                    void* data);
// Safe on a connection opened part way.
void PrintConnection_Close(tPRINTOPTIONS* options);

// The three-page wizard on the options: 0, 0x8004E00C when cancelled, 0x80004005 when the sheet
// does not run.
NKRESULT PrintWizard_Run(HWND owner, tPRINTOPTIONS* options);
// The open wizard (tests drive it), null when none.
HWND PrintWizard_GetSheet();
// The countdown before a manual print: 1 when the user started it (the delay and beep written
// back to the preferences), 2 when cancelled.
int PrintCountdown_Run(HWND owner, double delaySeconds, int beep);

// The request of a print: the options' template, the loop region or the whole project; typeText
// (may be null) gets "avi;template". 0x4E001 when the range is empty.
struct tRENDERREQUEST;
NKRESULT PrintRequest_Build(tPROJECT* project, const tPRINTOPTIONS* options, tRENDERREQUEST* request,
                            wchar_t* typeText, int capacity);
// Queues the print of the options (their template, loop or whole project) as a job: the mix (the
// project's print mix of an earlier print when nothing changed since, which a print keeps), then
// the device opened on the user-interface thread, then the frames. Without a job worker it runs here.
NKRESULT DeviceRender_QueuePrint(tPROJECT* project, tPRINTOPTIONS* options);
// Print Video to Tape (the command): the wizard, then the print job. 0x4E001 when nothing was
// done (no video, no device).
NKRESULT PrintToTape_Start(tPROJECT* project);
