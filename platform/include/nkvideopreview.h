/* The video preview renderer's interface and the transport's video outputs that drive it. A
   renderer draws the frames of one output into a window; the output initialises it, hands it the
   transport clock as its position and plays and stops it with the transport. */
#pragma once
#include "nkbase.h"

#include <unknwn.h>

#ifdef __cplusplus
struct tFRAMECACHEENTRY;
struct tVIDEOFORMATDESC;

/* Where playback is: the transport's position (100-ns). */
struct IPlayPositionSource : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetPosition(int64_t* time) = 0;
};

/* The engine's frame callbacks (those of the video render engine). */
typedef int32_t (*PFNPREVIEWRENDER)(int64_t frame, int64_t frameTime, int32_t output, BITMAPINFOHEADER** dib,
                                     void* format, void** bits, int32_t* stride, void* word,
                                     tFRAMECACHEENTRY** entry, uint32_t* fillColour, uint32_t flags,
                                     void* deviceBuffer);
typedef int32_t (*PFNPREVIEWRELEASE)(int32_t output, BITMAPINFOHEADER* dib, void* bits, tFRAMECACHEENTRY* entry);
/* Called as a frame is shown: the frame, whether it goes on to the external video device (1) or
   only to the window (0), its time and the context given with it. */
typedef void (*PFNPREVIEWFRAME)(void* context, const BITMAPINFOHEADER* dib, const void* bits, int32_t stride,
                                int32_t toDevice, int64_t time);

struct tVIDEOPREVIEWINIT {
    const BITMAPINFOHEADER*  header;   /* the output's width, height and pixel type */
    const tVIDEOFORMATDESC*  format;   /* null: zero */
    double                   rate;
    int32_t                  reserved;
    PFNPREVIEWRENDER         render;
    PFNPREVIEWRELEASE        release;
    int32_t                  context;  /* the output index */
    IPlayPositionSource*     positionA;   /* engine mode */
    IPlayPositionSource*     positionB;   /* media-source mode */
};

/* {FF70CB11-5891-11D2-89ED-00C04F8EF356} */
static const GUID IID_INkAXVideoPreview = {0xFF70CB11, 0x5891, 0x11D2, {0x89, 0xED, 0x00, 0xC0, 0x4F, 0x8E, 0xF3, 0x56}};

struct INkAXVideoPreview : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Init(HWND window, const tVIDEOPREVIEWINIT* init) = 0;
    virtual HRESULT STDMETHODCALLTYPE Play() = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    /* 1 while paused. */
    virtual HRESULT STDMETHODCALLTYPE Sync() = 0;
    virtual HRESULT STDMETHODCALLTYPE Seek(int64_t time) = 0;
    /* Draws the frame at the time; queued, a later call replaces an earlier one still waiting. */
    virtual HRESULT STDMETHODCALLTYPE ShowFrame(int64_t time) = 0;
    virtual HRESULT STDMETHODCALLTYPE Pause() = 0;
    virtual HRESULT STDMETHODCALLTYPE Resume() = 0;
    /* Renders every frame of the range into the output cache while it has room (RAM preview). */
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
    /* [0] the rate in effect, [1] the rate frames are shown at while playing. */
    virtual HRESULT STDMETHODCALLTYPE GetRates(double rates[2]) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsIdle() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLastFrameTime(int32_t halves[2]) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMode(int32_t engine) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPlayRange(int32_t loop, int64_t start, int64_t length) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFrameCallback(PFNPREVIEWFRAME callback, void* context) = 0;
    /* The frame of the next ShowFrame is also copied: kind 1 to the clipboard, 2 to the file (PNG,
       or JPEG for a ".jpg" name), 3 to the file as PNG, 4 as JPEG; kind 0 takes back a request not
       yet answered. The window then hears 1637 (1 and the path, CoTaskMemAlloc'd, or 0 and none). */
    virtual HRESULT STDMETHODCALLTYPE RequestSnapshot(int32_t kind, const wchar_t* path) = 0;
    /* Display options drawn with every frame: 1 grid, 2 safe areas, 3 one channel kept (data: two
       32-bit values, the channel and the grey flag), 4 histogram (data: 0 and the mode). Others:
       E_NOTIMPL. */
    virtual HRESULT STDMETHODCALLTYPE SetDisplayOption(int32_t option, int32_t on, const void* data,
                                                       uint32_t size) = 0;
};

/* {5B0E7C31-8F2A-4D6B-9C3E-21A4D07F6E52} */
static const GUID IID_INKVideoOutput = {0x5B0E7C31, 0x8F2A, 0x4D6B, {0x9C, 0x3E, 0x21, 0xA4, 0xD0, 0x7F, 0x6E, 0x52}};

/* One video output of the transport. */
struct INKVideoOutput : public IUnknown {
    /* Initialises the renderer for the window with the record (the transport clock as its engine
       position), holds a reference and plays and stops it with the transport from then on. A
       renderer already connected is disconnected first; the renderer's failure is returned. */
    virtual HRESULT STDMETHODCALLTYPE Connect(HWND window, INkAXVideoPreview* renderer,
                                              const tVIDEOPREVIEWINIT* init) = 0;
    /* Stops and lets go of the renderer; S_FALSE when none was connected. */
    virtual HRESULT STDMETHODCALLTYPE Disconnect() = 0;
    /* The connected renderer (a new reference), or null. */
    virtual INkAXVideoPreview* STDMETHODCALLTYPE GetRenderer() = 0;
};

/* The transport's video outputs: 2 (0 the timeline, 1 single media). Fills up to capacity
   pointers (the outputs live as long as the process) and returns the number of outputs. */
NKAPI int32_t NKCALL Transport_GetVideoOutputs(INKVideoOutput** outputs, int32_t capacity);
#endif
