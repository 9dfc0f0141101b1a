/* Recording from a plug-in's own window: the plug-in reports the controls the user takes hold of,
   moves and lets go, through a callback the host hands it. The interfaces follow the media
   parameter interfaces' conventions (indexes are those of IMediaParams). */
#pragma once
#include <windows.h>
#include <unknwn.h>
#include <medparam.h>

/* {5A6D3C21-7B4E-4F80-9C13-2E8B6A0D4F51} */
static const IID IID_INkParamsUICallback = {0x5A6D3C21, 0x7B4E, 0x4F80, {0x9C, 0x13, 0x2E, 0x8B, 0x6A, 0x0D, 0x4F, 0x51}};
/* {5A6D3C22-7B4E-4F80-9C13-2E8B6A0D4F51} */
static const IID IID_INkParamsSetUICallback = {0x5A6D3C22, 0x7B4E, 0x4F80, {0x9C, 0x13, 0x2E, 0x8B, 0x6A, 0x0D, 0x4F, 0x51}};

struct INkParamsUICallback : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE ParamsBeginCapture(DWORD count, DWORD* params) = 0;
    virtual HRESULT STDMETHODCALLTYPE ParamsChanged(DWORD count, DWORD* params, MP_DATA* values) = 0;
    virtual HRESULT STDMETHODCALLTYPE ParamsEndCapture(DWORD count, DWORD* params) = 0;
};

/* Offered by a plug-in; a null callback takes the last one back. */
struct INkParamsSetUICallback : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetUICallback(INkParamsUICallback* callback) = 0;
};
