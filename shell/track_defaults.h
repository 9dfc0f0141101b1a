// Set Default Track Properties: the settings of a track, as far as the user ticks them, become the
// preferences new tracks of its type take.
#pragma once

#include <windows.h>
#include <stdint.h>

struct tTRACK;
struct tPREFS;

// The dialog's check boxes as bits of the remembered choice (preference 10577): the restore box,
// then the audio rows and the video rows.
enum : uint32_t {
    TRACKDEF_RESTORE      = 0x1,
    TRACKDEF_VOLUME       = 0x2,
    TRACKDEF_PANTYPE      = 0x4,
    TRACKDEF_AUDIOHEIGHT  = 0x8,
    TRACKDEF_AUDIOFX      = 0x10,
    TRACKDEF_MONITOR      = 0x20,
    TRACKDEF_AUDIOAUTO    = 0x40,
    TRACKDEF_COMPOSITE    = 0x80,
    TRACKDEF_VIDEOHEIGHT  = 0x100,
    TRACKDEF_VIDEOFX      = 0x200,
    TRACKDEF_VIDEOAUTO    = 0x400,
};

// Runs the dialog over the frame for the track; after OK the ticked rows of the track's type take the
// track's values (or, with the restore box, every row of its type its default) and the choice is
// remembered. Returns 1.
int32_t Cmd_SetDefaultTrackProperties(tTRACK* track);
// What OK does: the rows of the track's type that the bits name take the track's values, or with
// TRACKDEF_RESTORE their defaults; the other type's rows stay as they are.
void TrackDefaults_Apply(const tTRACK* track, uint32_t flags, tPREFS* prefs);
INT_PTR CALLBACK TrackDefaults_DlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
