// What the Make Movie render settings and the disc dialogs share: a template's bit rate, the best
// template for the project, the size and download-time estimates, a path made valid, and the Save
// and Open dialogs of a movie path.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <functional>

#include "result.h"

struct tPROJECT;
struct INkFileIORender;
struct INkWriteFileClass;

// A template's rate in bits per second of the kinds asked for (1 audio, 2 video); 0 when unknown.
// A stream the template fixes counts at the rate its writer states for it, else as stored
// uncompressed; what a template leaves to the project's formats is taken from the project when
// one is given.
uint32_t Template_GetBitRate(uint32_t streamFlags, INkFileIORender* types, int32_t type, int32_t index,
                             tPROJECT* project = nullptr);

// The template of a type that suits the project best: skipped without audio when the master is
// active (masterAudio) and without video when the project shows video (videoOutputs); frame size,
// rate, pixel aspect and field order as the project's score, the first template scores one less.
// Only templates the caller offers (offered, when given) are chosen from; -1 when none is.
int32_t MakeMovie_PickBestTemplate(tPROJECT* project, int masterAudio, int32_t videoOutputs, INkFileIORender* types,
                                   int32_t type, int32_t count, const std::function<bool(int32_t)>& offered = {});

// A template a Video CD takes: "VCD" in its name, video at 1,150,000 or 1,123,000 and audio at
// 224,000 bits per second.
bool MakeMovie_IsVideoCdTemplate(INkFileIORender* types, int32_t type, int32_t index);

// The connection rows of the download-time estimate: text and bytes per second.
struct tMOVIECONNECTION {
    const wchar_t* text;
    uint32_t bytesPerSecond;
};
extern const tMOVIECONNECTION kMovieConnections[6];
enum : int { MOVIECONNECTION_DEFAULT = 2 };   // "56 k"

// Bytes of a movie of the bit rate over the duration (100-ns).
int64_t MakeMovie_EstimateSize(uint32_t bitsPerSecond, int64_t duration);
// The time (100-ns) a file of size bytes takes at the rate.
int64_t MakeMovie_DownloadTime(int64_t size, uint32_t bytesPerSecond);

// A mail larger than this is questioned first.
enum : int64_t { MAKEMOVIE_MAILLIMIT = 1048576 };

// Rebuilds a folder path: its root must be an existing, writable folder; each part after it has
// the characters a file name cannot hold taken out, and a part that names a file fails it. 1 with
// out (size characters) the rebuilt path, else 0.
int Path_MakeValid(const wchar_t* path, wchar_t* out, int size);

// Asks about a folder path as the settings page does: refused with a message when it cannot be
// made valid; when it had to change, asks to take the rebuilt one (folder gets it). True when
// accepted.
bool MakeMovie_ConfirmPath(HWND owner, wchar_t* folder, int size);

// The Save dialog for a movie path (path in/out, size characters) with the extension's filter;
// the Open dialog with the caller's filter ("Name\t*.ext\t"). 1 on OK.
int MakeMovie_BrowseSavePath(HWND owner, wchar_t* path, int size, const wchar_t* extension, DWORD flags);
int MakeMovie_BrowseOpenPath(HWND owner, wchar_t* path, int size, const wchar_t* filter, DWORD flags);
