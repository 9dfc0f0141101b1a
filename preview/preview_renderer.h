// The video preview renderer: one per video output of the transport, with a "VideoRender" thread
// that takes commands from a queue, fetches frames at the pace of the playback position (from the
// video engine, or from a media stream's reader) and draws them into its window.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "include/videoformat.h"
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

// Where playback is: the transport's position (100-ns).
struct IPlayPositionSource : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetPosition(int64_t* time) = 0;
};

// The engine's frame callbacks (those of the video render engine).
typedef NKRESULT (*PFNPREVIEWRENDER)(int64_t frame, int64_t frameTime, int32_t output, BITMAPINFOHEADER** dib,
                                     void* format, void** bits, int32_t* stride, void* word,
                                     tFRAMECACHEENTRY** entry, uint32_t* fillColour, uint32_t flags,
                                     void* deviceBuffer);
typedef NKRESULT (*PFNPREVIEWRELEASE)(int32_t output, BITMAPINFOHEADER* dib, void* bits, tFRAMECACHEENTRY* entry);
// Called after a frame was shown: the frame, its time and the context given with it.
typedef void (*PFNPREVIEWFRAME)(void* context, const BITMAPINFOHEADER* dib, const void* bits, int32_t stride,
                                int64_t time);

struct tVIDEOPREVIEWINIT {
    const BITMAPINFOHEADER*  header;   // the output's width, height and pixel type
    const tVIDEOFORMATDESC*  format;   // null: zero
    double                   rate;
    int32_t                  reserved;
    PFNPREVIEWRENDER         render;
    PFNPREVIEWRELEASE        release;
    int32_t                  context;  // the output index
    IPlayPositionSource*     positionA;   // engine mode
    IPlayPositionSource*     positionB;   // media-source mode
};

// {FF70CB11-5891-11D2-89ED-00C04F8EF356}
inline const GUID IID_INkAXVideoPreview = {0xFF70CB11, 0x5891, 0x11D2, {0x89, 0xED, 0x00, 0xC0, 0x4F, 0x8E, 0xF3, 0x56}};

struct INkAXVideoPreview : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Init(HWND window, const tVIDEOPREVIEWINIT* init) = 0;
    virtual HRESULT STDMETHODCALLTYPE Play() = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    // 1 while paused.
    virtual HRESULT STDMETHODCALLTYPE Sync() = 0;
    virtual HRESULT STDMETHODCALLTYPE Seek(int64_t time) = 0;
    // Draws the frame at the time; queued, a later call replaces an earlier one still waiting.
    virtual HRESULT STDMETHODCALLTYPE ShowFrame(int64_t time) = 0;
    virtual HRESULT STDMETHODCALLTYPE Pause() = 0;
    virtual HRESULT STDMETHODCALLTYPE Resume() = 0;
    // Renders every frame of the range into the output cache while it has room (RAM preview).
    virtual HRESULT STDMETHODCALLTYPE BuildRange(int64_t start, int64_t length, double rate) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMediaSource(IUnknown* source) = 0;
    virtual HRESULT STDMETHODCALLTYPE PlaySource() = 0;
    virtual HRESULT STDMETHODCALLTYPE StopSource() = 0;
    virtual HRESULT STDMETHODCALLTYPE SyncSource() = 0;
    virtual HRESULT STDMETHODCALLTYPE PostFrameNotice(int32_t low, int32_t high) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSourcePositionSource(IPlayPositionSource* source) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFormat(const BITMAPINFOHEADER* header, const tVIDEOFORMATDESC* format) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFrameRate(double rate) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetOutputRect(const RECT* rect, int32_t ignored) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetWindow(HWND window) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPositionSource(IPlayPositionSource* source) = 0;
    // [0] the rate in effect, [1] the rate frames are shown at while playing.
    virtual HRESULT STDMETHODCALLTYPE GetRates(double rates[2]) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsIdle() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLastFrameTime(int32_t halves[2]) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMode(int32_t engine) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPlayRange(int32_t loop, int64_t start, int64_t length) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFrameCallback(PFNPREVIEWFRAME callback, void* context) = 0;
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
