// The video-FX keyframe source: one row per plug-in of the chain the Video FX window shows, each row
// that plug-in's keyframes. Raw copies are the kernel's keyframe records with a state block of
// their own; their clipboard form is a count and the kernel's persisted records.
#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <vector>

#include "include/prefs.h"
#include "model/model_util.h"
#include "model/param_set.h"
#include "model/video_fx.h"
#include "nklist.h"
#include "plugins/videofx/video_fx_wnd.h"

namespace {

constexpr int32_t kRawSize = static_cast<int32_t>(sizeof(tNKVIDEOKEYFRAME));
constexpr wchar_t kFormatPrefix[] = L"Zarn Tovin Video FX Keyframes ";

tNKVIDEOKEYFRAME* KeyAt(tNKVIDEOFILTERCACHE* fx, int32_t k)
{
    return fx ? NkVideoKeyframe_Get(fx, k) : nullptr;
}

tNKVIDEOFILTERCACHE* Row(tKEYFRAMESOURCE* src, int32_t row)
{
    return VideoFxKeys_GetFx(src, row);
}

void GetClipboardFormatName(tKEYFRAMESOURCE* src, int32_t row, wchar_t* buffer, int32_t capacity)
{
    if (!buffer || capacity <= 0)
        return;
    buffer[0] = 0;
    tNKVIDEOFILTERCACHE* fx = Row(src, row);
    if (!fx)
        return;
    wcsncpy(buffer, kFormatPrefix, capacity - 1);
    buffer[capacity - 1] = 0;
    wchar_t id[40] = L"";
    StringFromGUID2(fx->ident, id, 40);
    const size_t used = wcslen(buffer);
    if (used + 1 < static_cast<size_t>(capacity))
        wcsncat(buffer, id, capacity - 1 - used);
}

void GetRowName(tKEYFRAMESOURCE* src, int32_t row, wchar_t* buffer, int32_t capacity)
{
    if (!buffer || capacity <= 0)
        return;
    buffer[0] = 0;
    if (tNKVIDEOFILTERCACHE* fx = Row(src, row))
        PlugInTree_GetVideoPlugInName(buffer, fx, capacity);
}

int32_t HasRowSwitch(tKEYFRAMESOURCE* src, int32_t)
{
    return src->kind == VFXTARGET_EVENT || src->kind == VFXTARGET_TRACK ? KFBUTTON_PREPOST : KFBUTTON_NONE;
}

int32_t GetRowSwitch(tKEYFRAMESOURCE* src, int32_t row)
{
    tNKVIDEOFILTERCACHE* fx = Row(src, row);
    if (!fx)
        return 0;
    if (src->kind == VFXTARGET_EVENT)
        return (fx->dwFlags & NKVFC_PRE) ? KFSTATE_PRE : KFSTATE_POST;
    if (src->kind == VFXTARGET_TRACK)
        return (fx->dwFlags & NKVFC_POST) ? KFSTATE_POST : KFSTATE_PRE;
    return 0;
}

// A change of the switch also moves the plug-in to its end of the chain; the window then shows
// it at its new place.
void SetRowSwitch(tKEYFRAMESOURCE* src, int32_t row, int32_t state)
{
    tNKVIDEOFILTERCACHE* fx = Row(src, row);
    tNKLIST* chain = VideoFxKeys_GetChain(src);
    if (!fx || !chain || GetRowSwitch(src, row) == state)
        return;
    int32_t index = row < 0 ? -1 : row;
    for (int32_t i = 0; index < 0 && i < chain->nCount; ++i)
        if (NkVideoPlugin_GetCache(chain, i) == fx)
            index = i;
    int32_t moved = -1;
    if (src->kind == VFXTARGET_EVENT)
        moved = VideoFx_TogglePrePost(chain, index, 1);
    else if (src->kind == VFXTARGET_TRACK)
        moved = VideoFx_TogglePrePost(chain, index, 2);
    if (moved >= 0 && index == (src->index < 0 ? 0 : src->index)) {
        src->index = moved;
        if (tVIDEOFXWND* wnd = VideoFxWnd_Get())
            VideoFxWnd_SetCurrentIndex(wnd, moved);
    }
    if (tVIDEOFXWND* wnd = VideoFxWnd_Get())
        VideoFxWnd_FillChainStrip(wnd);
}

int64_t GetLength(tKEYFRAMESOURCE* src, int64_t* start)
{
    if (start) {
        *start = 0;
        tEVENT* e = static_cast<tEVENT*>(src->owner);
        if (e && (src->kind == VFXTARGET_EVENT || src->kind == VFXTARGET_FADEIN || src->kind == VFXTARGET_FADEOUT))
            *start = e->nStart;
    }
    tVIDEOFXWND* wnd = VideoFxWnd_Get();
    return wnd ? VideoFxWnd_GetTargetLength(wnd) : 0;
}

int32_t GetRowCount(tKEYFRAMESOURCE* src)
{
    return VideoFx_GetCount(VideoFxKeys_GetChain(src));
}

int32_t GetCurrentRow(tKEYFRAMESOURCE* src)
{
    return src->index;
}

void SetCurrentRow(tKEYFRAMESOURCE* src, int32_t row)
{
    src->index = row;
    if (tVIDEOFXWND* wnd = VideoFxWnd_Get()) {
        VideoFxWnd_SetCurrentIndex(wnd, row);
        VideoFxWnd_SelectPlugIn(wnd, row);
    }
}

bool Before(const tNKVIDEOKEYFRAME& a, const tNKVIDEOKEYFRAME& b, bool selectedFirst)
{
    if (a.nTime != b.nTime)
        return a.nTime < b.nTime;
    return selectedFirst && (a.dwFlags & NKVKF_SELECTED) && !(b.dwFlags & NKVKF_SELECTED);
}

int32_t SortRow(tKEYFRAMESOURCE* src, int32_t row, int selectedFirst)
{
    tNKVIDEOFILTERCACHE* fx = Row(src, row);
    if (!fx || !fx->pKeyframes)
        return 0;
    tNKLIST* list = fx->pKeyframes;
    auto* keys = static_cast<tNKVIDEOKEYFRAME*>(list->pItems);
    std::stable_sort(keys, keys + list->nCount, [selectedFirst](const tNKVIDEOKEYFRAME& a, const tNKVIDEOKEYFRAME& b) {
        return Before(a, b, selectedFirst != 0);
    });
    int64_t previous = INT64_MIN;
    for (int32_t i = 0; i < list->nCount; ++i) {
        if (keys[i].nTime <= previous)
            keys[i].nTime = previous + 1;
        previous = keys[i].nTime;
    }
    return list->nCount;
}

int IsRowEnabled(tKEYFRAMESOURCE* src, int32_t row)
{
    tNKVIDEOFILTERCACHE* fx = Row(src, row);
    return fx && !(fx->dwFlags & NKVFC_BYPASSED) ? 1 : 0;
}

int32_t GetKeyCount(tKEYFRAMESOURCE* src, int32_t row)
{
    tNKVIDEOFILTERCACHE* fx = Row(src, row);
    if (!fx || (fx->dwFlags & NKVFC_NOKEYFRAMES) || !fx->pKeyframes)
        return 0;
    return fx->pKeyframes->nCount;
}

int32_t GetRawKeySize(tKEYFRAMESOURCE*, int32_t)
{
    return kRawSize;
}

int32_t InsertKey(tKEYFRAMESOURCE* src, int32_t row, int64_t time)
{
    tNKVIDEOFILTERCACHE* fx = Row(src, row);
    return fx ? NkVideoKeyframe_InsertSmart(fx, time, -1, -1) : -1;
}

int32_t SetCursorTime(tKEYFRAMESOURCE* src, int64_t time, int)
{
    if (tNKVIDEOFILTERCACHE* fx = Row(src, -1))
        VideoFxWnd_SetFxEditTime(fx, time);
    if (tVIDEOFXWND* wnd = VideoFxWnd_Get())
        VideoFxWnd_SelectPlugIn(wnd, -2);   // the page shows the values at the new time
    return src->kind == VFXTARGET_GENERATOR || src->kind == VFXTARGET_MEDIA ? 0 : 1;
}

void DeleteKey(tKEYFRAMESOURCE* src, int32_t row, int32_t k)
{
    if (tNKVIDEOFILTERCACHE* fx = Row(src, row))
        NkVideoKeyframe_Delete(fx, k);
}

NKRESULT GetKey(tKEYFRAMESOURCE* src, tKEYFRAMEREC* out, int32_t row, int32_t k)
{
    tNKVIDEOKEYFRAME* key = KeyAt(Row(src, row), k);
    memset(out, 0, sizeof(*out));
    if (!key)
        return NK_E_INVALIDARG;
    out->time = key->nTime;
    out->anchorTime = key->nSavedTime;
    out->type = key->nCurve;
    out->flags = ((key->dwFlags & NKVKF_SELECTED) ? static_cast<uint32_t>(KFRF_SELECTED) : 0u) | ((key->dwFlags & NKVKF_MOVED) ? static_cast<uint32_t>(KFRF_OWNER1) : 0u) |
                 ((key->dwFlags & NKVKF_SHIFTED) ? static_cast<uint32_t>(KFRF_OWNER2) : 0u);
    return NK_S_OK;
}

NKRESULT SetKey(tKEYFRAMESOURCE* src, const tKEYFRAMEREC* in, int32_t row, int32_t k)
{
    tNKVIDEOKEYFRAME* key = KeyAt(Row(src, row), k);
    if (!key || !in)
        return NK_E_INVALIDARG;
    key->nTime = in->time;
    key->nSavedTime = in->anchorTime;
    key->nCurve = in->type;
    key->dwFlags &= ~(NKVKF_SELECTED | NKVKF_OVERWRITTEN);
    if (in->flags & KFRF_SELECTED)
        key->dwFlags |= NKVKF_SELECTED;
    if (in->flags & KFRF_OWNER1)
        key->dwFlags |= NKVKF_MOVED;
    if (in->flags & KFRF_OWNER2)
        key->dwFlags |= NKVKF_SHIFTED;
    return NK_S_OK;
}

NKRESULT CopyRawKey(tKEYFRAMESOURCE* src, void* out, int32_t size, int32_t row, int32_t k)
{
    tNKVIDEOFILTERCACHE* fx = Row(src, row);
    tNKVIDEOKEYFRAME* key = KeyAt(fx, k);
    if (!out || size < kRawSize || !fx || !fx->pKeyframes || !key)
        return NK_E_INVALIDARG;
    return NkVideoKeyframe_CopyRecord(static_cast<tNKVIDEOKEYFRAME*>(out), key);
}

NKRESULT FreeRawKey(tKEYFRAMESOURCE*, void* raw)
{
    if (!raw)
        return NK_S_FALSE;
    NkVideoKeyframe_FreeState(static_cast<tNKVIDEOKEYFRAME*>(raw));
    return NK_S_OK;
}

NKRESULT WriteClip(tKEYFRAMESOURCE*, IStream* stream, const tNKLIST* raws, int32_t)
{
    if (!stream || !raws)
        return NK_E_POINTER;
    const uint32_t count = static_cast<uint32_t>(raws->nCount);
    HRESULT hr = stream->Write(&count, 4, nullptr);
    if (FAILED(hr))
        return hr;
    return count ? NkVideoKeyframe_Persist(stream, raws, 0, raws->nCount) : NK_S_OK;
}

NKRESULT ReadClip(tKEYFRAMESOURCE*, tNKLIST* raws, int32_t, IStream* stream)
{
    if (!stream || !raws)
        return NK_E_POINTER;
    uint32_t count = 0;
    ULONG got = 0;
    if (FAILED(stream->Read(&count, 4, &got)) || got != 4 || count > 0x7FFFFFFF)
        return static_cast<NKRESULT>(0x8004E008);
    return count ? NkVideoKeyframe_Load(raws, stream, static_cast<int32_t>(count)) : NK_S_OK;
}

// Pastes a raw keyframe: "replace" takes the place of a keyframe at exactly the time, otherwise
// the time moves up until it is free. A state the plug-in would not load is refused.
int64_t PasteRawKey(tKEYFRAMESOURCE* src, int32_t row, int64_t time, uint32_t options, const void* p)
{
    const auto* raw = static_cast<const tNKVIDEOKEYFRAME*>(p);
    tNKVIDEOFILTERCACHE* fx = Row(src, row);
    if (!raw)
        return 0;
    if (!fx)
        return raw->nTime;
    if (raw->hState && fx->pPlugin) {
        INkVideoPlugIn* plugin = reinterpret_cast<INkVideoPlugIn*>(fx->pPlugin);
        const void* state = GlobalLock(raw->hState);
        const bool ok = state && SUCCEEDED(plugin->CheckState(state, raw->cbState));
        GlobalUnlock(raw->hState);
        if (!ok)
            return raw->nTime;
    }
    int64_t t = time + ((options & KFPASTE_RELATIVE) ? raw->nTime : 0);
    tNKVIDEOKEYFRAME copy;
    if (NK_FAILED(NkVideoKeyframe_CopyRecord(&copy, raw)))
        return raw->nTime;
    int32_t at = -1;
    if (options & KFPASTE_REPLACE) {
        const int32_t found = NkVideoKeyframe_Find(fx, t);
        if (found >= 0) {
            NkVideoKeyframe_Delete(fx, found);
            at = NkVideoKeyframe_Insert(fx, t, copy.nCurve, 0, copy.hState, copy.cbState);
        }
    }
    if (at < 0) {
        while (NkVideoKeyframe_Find(fx, t) >= 0)
            ++t;
        at = NkVideoKeyframe_Insert(fx, t, copy.nCurve, 0, copy.hState, copy.cbState);
    }
    if (at < 0) {
        NkVideoKeyframe_FreeState(&copy);
        return raw->nTime;
    }
    tNKVIDEOKEYFRAME* key = KeyAt(fx, at);
    key->nSavedTime = t;
    if (options & KFPASTE_SELECT)
        key->dwFlags |= NKVKF_SELECTED;
    else
        key->dwFlags &= ~NKVKF_SELECTED;
    ++fx->nChangeCount;
    return raw->nTime;
}

NKRESULT BeginUndo(tKEYFRAMESOURCE*, int32_t kind)
{
    tVIDEOFXWND* wnd = VideoFxWnd_Get();
    return wnd ? VideoFxWnd_BeginUndo(wnd, kind ? kind : VFXEDIT_KEYFRAME) : NK_S_FALSE;
}

NKRESULT SaveUndoImage(tKEYFRAMESOURCE*)
{
    tVIDEOFXWND* wnd = VideoFxWnd_Get();
    return wnd ? VideoFxWnd_SaveUndoImage(wnd) : NK_S_FALSE;
}

NKRESULT EndUndo(tKEYFRAMESOURCE*, int changed)
{
    tVIDEOFXWND* wnd = VideoFxWnd_Get();
    return wnd ? VideoFxWnd_EndUndo(wnd, changed) : NK_S_FALSE;
}

void NotifyChanged(tKEYFRAMESOURCE* src)
{
    tVIDEOFXWND* wnd = VideoFxWnd_Get();
    tNKVIDEOFILTERCACHE* fx = Row(src, -1);
    if (fx)
        ++fx->nChangeCount;
    if (wnd && fx)
        PostMessageW(VideoFxWnd_GetWindow(wnd), VFXWM_KEYFRAMESCHANGED, 0x1FFFEF, reinterpret_cast<LPARAM>(fx));
    Model_OrGeneralChanges(VFX_CHANGE_KEYFRAMES);
}

} // namespace

void VideoFxKeys_FillOps(tKEYFRAMESOURCEOPS* ops)
{
    *ops = {GetClipboardFormatName, GetRowName, HasRowSwitch, GetRowSwitch, SetRowSwitch, GetLength, GetRowCount,
            GetCurrentRow, SetCurrentRow, SortRow, IsRowEnabled, GetKeyCount, GetRawKeySize, InsertKey, SetCursorTime,
            DeleteKey, GetKey, SetKey, CopyRawKey, FreeRawKey, WriteClip, ReadClip, PasteRawKey, BeginUndo,
            SaveUndoImage, EndUndo, NotifyChanged};
}

tNKLIST* VideoFxKeys_GetChain(tKEYFRAMESOURCE* src)
{
    if (!src || !src->owner || src->kind == VFXTARGET_PARENTMOTION)
        return nullptr;
    tNKLIST** slot = VideoFx_ChainSlot(src->kind, src->owner);
    return slot ? *slot : nullptr;
}

tNKVIDEOFILTERCACHE* VideoFxKeys_GetFx(tKEYFRAMESOURCE* src, int32_t index)
{
    tNKLIST* chain = VideoFxKeys_GetChain(src);
    const int32_t n = VideoFx_GetCount(chain);
    if (n <= 0)
        return nullptr;
    if (index < 0) {
        index = src->index;
        if (index < 0)
            index = 0;
        if (index >= n)
            index = n - 1;
    }
    return index < n ? NkVideoPlugin_GetCache(chain, index) : nullptr;
}

tNKVIDEOKEYFRAME* VideoFxKeys_FindLastAtOrAfter(const tNKVIDEOFILTERCACHE* fx, int64_t time)
{
    return VideoFx_FindKeyframeAtOrAfter(fx, time);
}
