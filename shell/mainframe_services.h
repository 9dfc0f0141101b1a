// What the frame and the dispatcher call in the other subsystems and in the shell's other parts.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"

#include "audio/audio_frame.h"
#include "editing/editing.h"
#include "mediapool/mediapool.h"
#include "mixer/mixer.h"
#include "motion/motion.h"
#include "persist/persist.h"
#include "plugins/plugins.h"
#include "preview/preview.h"
#include "render/render.h"
#include "script/script.h"
#include "timeline/timeline.h"
#include "tracks/tracks.h"
#include "transport/transport.h"
#include "video/video.h"

struct tMAINFRAME;
struct tPROJECT;

// ---- The shell's other parts ----

// The notify window named on the command line, or null.
extern HWND g_NotifyWnd;
// The least time between two progress notices to the notify window (ms).
extern DWORD g_NotifyInterval;
NKRESULT CmdLine_RunText(const wchar_t* text, int skipFirst);
void     App_RunStartupCommandLine(tMAINFRAME* frame);
// Sends a notice (formatted with the version text) to the notify window, when one is set.
void     NotifyWindow_SendNotice(const wchar_t* format);
void     App_UpdateWindowTitle(tPROJECT* project, const wchar_t* prefix);
void     Splash_Close();
// True when nothing renders or plays, so that media files may be released.
bool     App_CanReleaseMedia();
void     App_ReleaseProjectMedia(tPROJECT* project);
// Delivers both change words at once, even while a cover is up.
void     App_FlushChangesForced();
// Reports a fault of the named thread; 1 when it was reported (the caller then ends the process).
int      App_ReportException(EXCEPTION_POINTERS* info, const char* threadName);
