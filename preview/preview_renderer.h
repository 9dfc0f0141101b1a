// The video preview renderer: one per video output of the transport, with a "VideoRender" thread
// that takes commands from a queue, fetches frames at the pace of the playback position (from the
// video engine, or from a media stream's reader) and draws them into its window.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "include/videoformat.h"
#include "nkvideopreview.h"
#include "result.h"

struct tFRAMECACHEENTRY;

// Notices posted to the renderer's window.
enum : UINT {
    PREVIEWMSG_DISPLAYSTATUS = 1636,   // lParam: 0 to the device, 1 passed to it, 2 shown, 3 no picture
    PREVIEWMSG_SNAPSHOT      = 1637,
    PREVIEWMSG_RAMPREVIEW    = 1638,   // wParam 0 first frame, 1 next, 2 finished; lParam the frame
    PREVIEWMSG_PLAYSTATE     = 1639,   // lParam 1 started, 0 stopped
    PREVIEWMSG_FRAMETIME     = 1640,   // a new frame time is available
};

enum : int32_t {
    PREVIEWSTATUS_DEVICE   = 0,
    PREVIEWSTATUS_PASSED   = 1,
    PREVIEWSTATUS_SHOWN    = 2,
    PREVIEWSTATUS_NOFRAME  = 3,
};

// Queued command codes.
enum : int32_t {
    PREVIEWCMD_NONE         = 0,
    PREVIEWCMD_PLAY         = 1,
    PREVIEWCMD_BUILDRANGE   = 2,
    PREVIEWCMD_SEEK         = 3,
    PREVIEWCMD_SHOWFRAME    = 4,
    PREVIEWCMD_SYNC         = 5,
    PREVIEWCMD_STOP         = 6,
    PREVIEWCMD_PLAYSOURCE   = 7,
    PREVIEWCMD_FRAMENOTICE  = 8,
    PREVIEWCMD_SYNCSOURCE   = 9,
    PREVIEWCMD_STOPSOURCE   = 10,
    PREVIEWCMD_PAUSE        = 11,
    PREVIEWCMD_RESUMED      = 12,
    PREVIEWCMD_EXIT         = 13,
};

struct tVIDEOPREVIEWCMD {
    int32_t code;
    int64_t arg1;
    int64_t arg2;
    double  rate;
};

// A new renderer (one reference); 0x8007000E when memory is short.
NKRESULT NkAXFunc_GetVideoPreviewClass2(INkAXVideoPreview** out);

// What the renderer asks of the Video Preview: whether it is the renderer that draws now (none
// named: every renderer draws), and whether the output cache has room for a frame at a time.
struct tPREVIEWRENDERERHOOKS {
    bool (*pfnIsActiveRenderer)(INkAXVideoPreview* renderer);
    bool (*pfnHasCacheRoom)(int64_t time);
};
void VideoPreviewRenderer_SetHooks(const tPREVIEWRENDERERHOOKS* hooks);
// How long a command that waits for the renderer's thread, and the destroy of a renderer, wait for
// it (10 s; 0 sets that again); the old limit.
DWORD VideoPreviewRenderer_SetWaitLimit(DWORD milliseconds);
// Renderers destroyed while their thread would not end within the limit (each reported on the
// debug output; the thread frees its renderer when it ends), and renderers not yet freed.
int32_t VideoPreviewRenderer_GetAbandonedThreads();
int32_t VideoPreviewRenderer_GetLiveCount();
