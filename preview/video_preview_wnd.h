// The Video Preview window's records, shared by the window and its control operations.
#pragma once

#include <windows.h>
#include <vfw.h>
#include <stdint.h>

#include "preview/video_preview.h"

struct tDOCKITEM;
struct tPROJECT;
struct INKVideoOutput;
struct tVIDEOPREVIEWWND;

struct tVPOUTPUTPAIR {
    INkAXVideoPreview* renderer;
    INKVideoOutput*    output;
};

// The output pane's own record.
struct tVPOUTPUTPANE {
    tVIDEOPREVIEWWND* owner;
    HWND   hwnd;
    RECT   video;          // the picture inside the pane
    int32_t status;        // the last display status received
    POINT  dragStart;
    int    dragging;
    RECT   lastSelection;
    int    drawFocus;      // the drag began while nothing played
    int    selectionDrawn;
};

struct tVIDEOPREVIEWWND {
    tPROJECT* project;
    int       scaleKnown;
    int32_t   active;              // 0 timeline, 1 single media, -1 none
    tVPOUTPUTPAIR outputs[2];
    int       toolbarShown;
    RECT      toolbarRect;
    HWND      toolbarPane;
    HWND      toolbar;
    int       statusShown;
    RECT      statusRect;
    HWND      statusPane;
    int       outputShown;
    RECT      outputRect;
    HWND      outputPaneWnd;
    // Display options.
    int       overlays;
    int       grid;
    int       safeAreas;
    int32_t   channel;             // -1 none, 0 blue, 1 green, 2 red, 3 alpha
    int       grey;
    int32_t   histogram;           // 0 none, 1 blue, 2 green, 3 red, 4 alpha, 5 luminance
    wchar_t   labels[4][260];
    wchar_t   values[4][260];
    int       labelLength[4];
    int       valueLength[4];
    RECT      textRects[8];
    int       valueWidth;
    POINT     progressPos;
    int       dots;                // frame-wait dots, 0 to 7
    int64_t   lastTickTime;
    int       frozen;
    HDRAWDIB  drawDib;
    int       pauseCount;
    int       rangeBuild;
    int64_t   rangeStart;
    IUnknown* sources[16];
    tVPMEDIADESC descriptions[16];
    int32_t   sourceCount;
    // Ours: the window, the output pane's record, the pending requests.
    tDOCKITEM* item;
    HWND      hwnd;
    tVPOUTPUTPANE pane;
    int       addSnapshotToPool;   // scripts clear it
};

// The open window's record, or null.
tVIDEOPREVIEWWND* VideoPreview_Get();
// Lays the client out at its size (the panes and status texts).
void VideoPreview_Layout(tVIDEOPREVIEWWND* wnd);
// The picture rectangle in the output pane, given to the active renderer.
void VideoPreview_PlacePicture(tVIDEOPREVIEWWND* wnd);
// The display options to both renderers.
void VideoPreview_ApplyOptions(tVIDEOPREVIEWWND* wnd);
void VideoPreview_UpdateToolbar(tVIDEOPREVIEWWND* wnd);
// The status values from the project, the preview format, the renderer and the display.
void VideoPreview_UpdateStatus(tVIDEOPREVIEWWND* wnd);
// The RAM preview's build is over: the output cache keeps only slow frames again.
void VideoPreview_EndRangeBuild(tVIDEOPREVIEWWND* wnd);
void VideoPreview_SetupFormat(tVIDEOPREVIEWWND* wnd, tPROJECT* project, const SIZE* size, int32_t pixelType, double rate);
