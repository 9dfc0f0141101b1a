/* Video output drivers: DLLs in the "Video Hardware Drivers" folder beside the program, each
   reporting devices (a camcorder, a converter on a video output) that show frames of the preview.
   A driver exports the five functions below; each device it reports has an instance object. */
#pragma once
#include "nkbase.h"

#include <unknwn.h>

/* Device flags the driver reports (the low two bits of the query's flags). */
#define NKVIDEODEV_HOTPLUG   0x1u   /* present only while connected: probed on a refresh */
#define NKVIDEODEV_RENDERED  0x2u   /* takes rendered frames and recompresses them */

#define NKVIDEODRV_NAMECHARS 260

/* The frame buffer record a driver fills on request; nSize is 72. */
typedef struct tNKVIDEOFRAMEBUFFER {
    uint32_t nSize;
    int32_t  nWidth;
    int32_t  nHeight;
    int32_t  nStride;
    void*    pBits;
    uint32_t reserved[13];
} tNKVIDEOFRAMEBUFFER;

/* The object a driver makes for one device. Results: 0 (or positive) success, negative failure. */
struct INkVideoDriverInstance : public IUnknown {
    /* 3 */ virtual HRESULT STDMETHODCALLTYPE Open(SIZE size, double rate) = 0;
    /* 4 */ virtual HRESULT STDMETHODCALLTYPE GetFrameBuffer(tNKVIDEOFRAMEBUFFER* buffer, uint32_t* word) = 0;
    /* 5 */ virtual HRESULT STDMETHODCALLTYPE ShowFrame(const BITMAPINFOHEADER* header, const void* bits,
                                                        int32_t stride, double pixelAspect, int32_t repeat) = 0;
    /* 6: 0 when the device is there */
    virtual HRESULT STDMETHODCALLTYPE Probe() = 0;
    /* 7 */ virtual HRESULT STDMETHODCALLTYPE OpenOutput(const BITMAPINFOHEADER* header) = 0;
    /* 8 */ virtual HRESULT STDMETHODCALLTYPE CloseOutput() = 0;
    /* 9 */ virtual HRESULT STDMETHODCALLTYPE SettingsDialog(HWND owner) = 0;
    /* 10 */ virtual HRESULT STDMETHODCALLTYPE SettingsCall(intptr_t a, intptr_t b) = 0;
    /* 11 */ virtual HRESULT STDMETHODCALLTYPE Reserved11() = 0;
    /* 12 */ virtual uint32_t STDMETHODCALLTYPE GetSettingsSize() = 0;
    /* 13 */ virtual HRESULT STDMETHODCALLTYPE GetSettings(void* block) = 0;
    /* 14 */ virtual HRESULT STDMETHODCALLTYPE SetSettings(const void* block) = 0;
    /* 15 */ virtual HRESULT STDMETHODCALLTYPE RefreshSettings() = 0;
    /* 16 */ virtual HRESULT STDMETHODCALLTYPE GetLatency(int32_t* frames, uint32_t* word) = 0;
    /* 17 */ virtual HRESULT STDMETHODCALLTYPE Reserved17() = 0;
    /* 18 */ virtual HRESULT STDMETHODCALLTYPE BeginPlayback() = 0;
};

#ifdef __cplusplus
/* {22897909-D43B-43F9-8981-947458B4EE9D} A device's output: its state and the frames it takes
   already encoded. */
inline const IID IID_INkVideoDriverOutput = {0x22897909, 0xD43B, 0x43F9, {0x89, 0x81, 0x94, 0x74, 0x58, 0xB4, 0xEE, 0x9D}};
#define NKVIDEOOUT_STATE_OPEN 0x1u
struct INkVideoDriverOutput : public IUnknown {
    /* The state bits asked for by the mask (NKVIDEOOUT_STATE_*) as a result of 0 or more; negative:
       the query failed. */
    virtual HRESULT STDMETHODCALLTYPE QueryState(uint32_t mask) = 0;
    /* An encoded frame and what goes with it (the driver's own records). */
    virtual HRESULT STDMETHODCALLTYPE OutputEncodedFrame(const void* frame, const void* info) = 0;
};

/* {8F3A2C61-5B7E-4D19-9C4A-2E6B1D0F7A35} The device's own settings as property pages, which edit
   the device's instance object. */
inline const IID IID_INkVideoDriverPages = {0x8F3A2C61, 0x5B7E, 0x4D19, {0x9C, 0x4A, 0x2E, 0x6B, 0x1D, 0x0F, 0x7A, 0x35}};
struct IPropertyPage;
struct INkVideoDriverPages : public IUnknown {
    virtual int32_t STDMETHODCALLTYPE GetPageCount() = 0;
    /* A new page object (the caller releases it). */
    virtual HRESULT STDMETHODCALLTYPE CreatePage(int32_t index, IPropertyPage** page) = 0;
};

/* {6CC55176-7C3F-4FEC-8F33-21AE795BD675} How film frames are spread over the device's fields. */
inline const IID IID_INkVideoDriverPulldown = {0x6CC55176, 0x7C3F, 0x4FEC, {0x8F, 0x33, 0x21, 0xAE, 0x79, 0x5B, 0xD6, 0x75}};
struct INkVideoDriverPulldown : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetPulldown(int32_t id, int32_t a, int32_t b, int32_t c) = 0;
};
/* {9B4E2A17-6C3D-4F85-A0E1-7D29C4B81F53} Printing to tape: stills and sounds are registered once,
   then every frame goes out in order with the sound it carries. A sound is an INkAudioStream the
   device reads on from where it stopped, one frame's worth of samples per frame. */
inline const IID IID_INkVideoDriverPrint = {0x9B4E2A17, 0x6C3D, 0x4F85, {0xA0, 0xE1, 0x7D, 0x29, 0xC4, 0xB8, 0x1F, 0x53}};
struct INkVideoDriverPrint : public IUnknown {
    /* The frames' size and depth and their rate; a null header clears it. */
    virtual HRESULT STDMETHODCALLTYPE SetOutputFormat(const BITMAPINFOHEADER* header, double rate) = 0;
    /* A picture the device copies and can show again by its id. */
    virtual HRESULT STDMETHODCALLTYPE RegisterStill(const BITMAPINFOHEADER* header, const void* bits, int32_t* id) = 0;
    /* An audio source (INkAudioStream, one reference kept until SetOutputFormat clears). */
    virtual HRESULT STDMETHODCALLTYPE RegisterSound(IUnknown* source, int32_t* id) = 0;
    /* With device control the device is cued and waits for BeginRecording. */
    virtual HRESULT STDMETHODCALLTYPE Start(int32_t deviceControl) = 0;
    virtual HRESULT STDMETHODCALLTYPE BeginRecording() = 0;
    virtual HRESULT STDMETHODCALLTYPE OutputStill(int32_t still, int32_t sound) = 0;
    virtual HRESULT STDMETHODCALLTYPE OutputFrame(const BITMAPINFOHEADER* header, const void* bits, int32_t sound) = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    /* S_FALSE when the device has no timecode (no device control). */
    virtual HRESULT STDMETHODCALLTYPE ReadTimecode(int64_t* time, int64_t* second) = 0;
};
#endif

/* The driver's exports, found by these names. */
typedef uint8_t(NKCALL* PFNNKVIDEODRIVER_SETPARENTMETRIC)(void* store);
typedef void(NKCALL* PFNNKVIDEODRIVER_RESETLANGID)(uint32_t lcid);
typedef int32_t(NKCALL* PFNNKVIDEODRIVER_GETDEVICECOUNT)(void);
typedef int32_t(NKCALL* PFNNKVIDEODRIVER_QUERYDEVICEINFO)(uint8_t instanceData[16], GUID* device, uint32_t* flags,
                                                          wchar_t* name, int32_t nameChars, int32_t index);
typedef int32_t(NKCALL* PFNNKVIDEODRIVER_CREATEINSTANCE)(INkVideoDriverInstance** out, const uint8_t instanceData[16],
                                                         int32_t index);
