// What the transport front end asks of the floors above it: the frame that takes its notices, the
// main loop's periodic slot, and the main timeline that follows playback. The shell fills the table
// at start-up; every entry may be null (no frame, a headless run), and the callers below then do
// what an absent window would.
#pragma once

#include <windows.h>
#include <stdint.h>

struct tTRACKVIEW;
struct tTIMEFORMAT;

typedef int (*PFNTRANSPORTPERIODIC)(void* data);

struct tTRANSPORTHOOKS {
    // The frame whose window procedure runs the posted notices (messages 1556 to 1565).
    HWND (*pfnFrameWindow)();
    // The main loop's periodic callback: set (null removes), and which one runs.
    int  (*pfnSetPeriodic)(PFNTRANSPORTPERIODIC fn, DWORD periodMs, void* data);
    PFNTRANSPORTPERIODIC (*pfnGetPeriodic)();
    int  (*pfnEnableAutoSave)(int on);
    void (*pfnUpdateStatusBar)();
    // The frame's error box (owner, style, context, result, detail, detail lines from the last error).
    void (*pfnErrorBox)(HWND owner, UINT style, int context, int32_t result, const wchar_t* detail, int fromLast);
    void (*pfnUpdateTimeDisplay)();
    // The main timeline and what follows playback on it.
    tTRACKVIEW* (*pfnMainView)();
    void    (*pfnBeginPlayback)(tTRACKVIEW* view, int64_t time);
    void    (*pfnEndPlayback)(tTRACKVIEW* view);
    void    (*pfnSetPlayPosition)(tTRACKVIEW* view, int64_t time);
    int64_t (*pfnGetCursor)(tTRACKVIEW* view);
    void    (*pfnSetCursor)(tTRACKVIEW* view, int64_t time, int flags);
    void    (*pfnShowCursor)(tTRACKVIEW* view, int centre);
    void    (*pfnRedrawTimeBoxes)(tTRACKVIEW* view);
    void    (*pfnDisarmAllTracks)(tTRACKVIEW* view);
    void    (*pfnCommitEventSelection)(tTRACKVIEW* view);
    // The view's selection (start and length, -1 without one) and its loop switch.
    void    (*pfnGetSelectionLoop)(tTRACKVIEW* view, int64_t* start, int64_t* length, int32_t* loop);
    // The track list's rate display.
    void    (*pfnSetRateDisplay)(double rate);
    // The input meters of the armed tracks in the track list, and the Mixer window's meters at the
    // play and preview positions.
    void    (*pfnDrawRecordMeters)(tTRACKVIEW* view);
    void    (*pfnUpdateMixerMeters)(int64_t play, int64_t preview);
    // Tool windows whose cursor follows the play position of the main timeline.
    void    (*pfnFollowPlayPosition)(int64_t time);
    // The track headers' controls follow their automation at the play position.
    void    (*pfnUpdateAutomatedControls)(tTRACKVIEW* view, int64_t time);
    // The armed tracks' record meters, at each poll while recording or monitoring.
    void    (*pfnUpdateInputMeters)(tTRACKVIEW* view);
    // The time format the frame shows times in (its ruler offset counts for the sync outputs).
    const tTIMEFORMAT* (*pfnGetTimeFormat)();
    // The Video Preview's renderers learn the range a run plays (start, and the loop when on).
    void    (*pfnVideoPreviewSetPlayRange)(int loop, int64_t start, int64_t loopStart, int64_t loopLength);
    // The Preferences sheet on its Sync page (a sync switch without a port sends the user there).
    void    (*pfnShowSyncPreferences)(HWND owner);
};

// Installs the table (copied); null clears it.
void Transport_SetHooks(const tTRANSPORTHOOKS* hooks);
const tTRANSPORTHOOKS* Transport_GetHooks();
// The audio engine's calls up into the transport and the control surfaces (audio/audio_hooks.h);
// made by Transport_SetHooks and at start-up.
void Transport_InstallAudioHooks();
