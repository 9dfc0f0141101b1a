// The Video Preview window and the operations through which the rest of the program drives it and
// its two renderers (output 0 the timeline, output 1 single media). Every operation finds the open
// window and does nothing without one (returning 1, or 0 for the questions).
#pragma once

#include <windows.h>
#include <stdint.h>

#include "include/videoformat.h"
#include "nklist.h"
#include "result.h"

struct tPROJECT;
struct tNKLIST;
struct INkAXVideoPreview;
typedef void (*PFNPREVIEWFRAME)(void* context, const BITMAPINFOHEADER* dib, const void* bits, int32_t stride,
                                int32_t toDevice, int64_t time);

// A media source's description: its picture (width and height are read) and its timing.
struct tVPMEDIADESC {
    BITMAPINFOHEADER header;
    tVIDEOFORMATDESC format;
};

// Messages of the window and its panes.
enum : UINT {
    VPMSG_UPDATESCALE   = 1538,   // recompute the preview scale
    VPMSG_SIZETOVIDEO   = 1564,   // size the window to the video (again: half size)
    VPMSG_VIDEOFXCHAIN  = 1643,   // to the Video FX window: the output chain goes
};

// Child ids.
enum : int { VPID_OUTPUT = 100, VPID_TOOLBARPANE = 101, VPID_TOOLBAR = 1263, VPID_STATUS = 65003 };

// The window's classes.
#define VP_CLASS_TRANSPORT L"Tovin.Class.VideoPreview.Transport"
#define VP_CLASS_OUTPUT    L"Tovin.Class.VideoPreview.Output"
#define VP_CLASS_STATUS    L"Tovin.VideoPreviewStatus"

// The frame timer of the window (frame-wait dots), 200 ms.
enum : UINT_PTR { VPTIMER_DOTS = 102 };

// Phases of a drop on the window (those of the frame's drop site) and the cursors it answers.
enum : int { VPDROP_OVER = 0, VPDROP_LEAVE = 1, VPDROP_DROP = 2, VPDROP_DROPRIGHT = 3, VPDROP_QUERY = 4 };
enum : LRESULT { VPDROP_COPY = 16, VPDROP_REFUSE = 32648 };

// The picture fitted into a space at a whole reduction or enlargement; aspect (when not 0) widens
// the picture first (simulated device aspect).
SIZE VideoPreview_FitSize(int32_t width, int32_t height, int32_t spaceWidth, int32_t spaceHeight, double aspect);

NKRESULT VideoPreview_ShowFrame(int64_t time, int renderer, int reserved, int wait, int reserved2);
// While a render writes frames (on its own thread): the frame number at the status pane's progress
// place and, when the preferences ask for it on every so many frames (or when forced), the frame
// fitted and centred into the output pane.
void     VideoPreview_ShowRenderProgress(int64_t frame, int forced, const BITMAPINFOHEADER* dib, const void* bits);
void     VideoPreview_RefreshIfIdle();
// A drag over or a drop on the window: video plug-ins join the project's output chain (at its
// end) and the cursor frame is shown again; anything else is refused.
LRESULT  VideoPreview_OnDrop(const tNKLIST* list, int phase);
// Whether the window is the Video Preview or one of its panes.
bool     VideoPreview_Contains(HWND hwnd);
void     VideoPreview_CancelRangeBuild();
int      VideoPreview_IsBuildingRamPreview();
NKRESULT VideoPreview_SyncRenderer(int renderer);
// A script's frame image: the frame at time through renderer 0, saved to path (format 1 PNG, 2 JPEG,
// other the snapshot preference) or, with an empty path, copied to the clipboard; the renderer posts
// 1637 when it is done. The end puts the format switch back and drops a request never answered.
NKRESULT VideoPreview_BeginScriptSnapshot(const wchar_t* path, int format, int64_t time);
void     VideoPreview_EndScriptSnapshot();
void     VideoPreview_PauseRenderers();
void     VideoPreview_ResumeRenderers();
NKRESULT VideoPreview_SetPlayRange(int loop, int64_t playStart, int64_t loopStart, int64_t loopLength);
void     VideoPreview_StopRenderers();
NKRESULT VideoPreview_RegisterFrameCallback(PFNPREVIEWFRAME callback, void* context);
// The render format of an output (its size divided by the preview scale): the frame rate.
double   VideoPreview_GetRenderFormat(tPROJECT* project, int32_t output, BITMAPINFOHEADER* header,
                                      tVIDEOFORMATDESC* format, SIZE* size, void* reserved);
double   VideoPreview_SetDisplayRate(double rate);
// Pane 1 the toolbar pane, 2 the status pane, anything else everything.
void     VideoPreview_Invalidate(int pane, int flag);
void     VideoPreview_Relayout(int recompute, int force);
void     VideoPreview_SetProject(tPROJECT* project, int force);
void     VideoPreview_AttachProject(tPROJECT* project);
void     VideoPreview_SetActiveOutput(int32_t output, const SIZE* size, const tVIDEOFORMATDESC* format);
NKRESULT VideoPreview_PushMediaSource(IUnknown* source, const tVPMEDIADESC* description);
int32_t  VideoPreview_ReleaseMediaSources(int all);
int      VideoPreview_HasCacheRoom(int64_t frame);
int32_t  VideoPreview_GetActiveOutput();
int      VideoPreview_IsActiveRenderer(INkAXVideoPreview* renderer);
int      VideoPreview_AreOverlaysOn();
void     VideoPreview_OnBroadcast();
// 1 when it acted; nothing while recording, busy, without a project or picture rectangle.
int      VideoPreview_UpdatePreviewScale(int force);
NKRESULT VideoPreview_ConnectRenderers();
void     VideoPreview_DisconnectRenderers();

// The preview renderer's own palette, or null when it supplies none.
HPALETTE VideoPreview_GetPalette();
void VideoPreview_SetPalette();

// The open window's parts (tests and the scopes read them): its window, a pane (a child id above),
// the picture rectangle in the output pane, a renderer.
HWND VideoPreview_GetWindow();
HWND VideoPreview_GetPane(int id);
RECT VideoPreview_GetPictureRect();
INkAXVideoPreview* VideoPreview_GetRenderer(int32_t output);
// The status pane's value texts: 0 Project, 1 Preview, 2 Frame, 3 Display.
const wchar_t* VideoPreview_GetStatusValue(int index);
// The text of the quality button.
void VideoPreview_GetQualityText(wchar_t* text, int capacity);
