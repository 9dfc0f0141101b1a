// The Video FX window: target model, opening and retargeting, detaching and finding the target
// again, the tab per plug-in, the plug-in's page of sliders, the keyframe strip under it, the
// window's undo steps and its private messages.
#include "plugins/videofx/video_fx_wnd.h"

#include <commctrl.h>
#include <string.h>
#include <wchar.h>
#include <windowsx.h>

#include <vector>

#include "include/event.h"
#include "include/prefs.h"
#include "include/project.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/event_groups.h"
#include "model/model_util.h"
#include "model/output_fx.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/track.h"
#include "model/video_fx.h"
#include "nkkernel.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "plugins/chooser/plugin_chain.h"
#include "plugins/chooser/plugin_chooser.h"
#include "plugins/plugins.h"
#include "timeline/timeline.h"
#include "timeline/window_hooks.h"
#include "tracks/keyframes/keyframe_strip.h"

struct tVIDEOFXWND {
    HWND            hwnd;        // the tool window
    HWND            view;        // fills the client area and parents every control
    HWND            tabs, chainButton, removeButton, bypassButton, page;
    tKEYFRAMESTRIP* strip;
    tPROJECT*       project;
    uint32_t        flags;
    uint64_t        identity;
    int32_t         kind;
    void*           owner;
    int32_t         current;     // the current plug-in of the chain
    tNKVIDEOFILTERCACHE* currentFx;
    wchar_t         kindTitle[260];
    wchar_t         targetName[260];
    int             undoDepth;
    bool            undoChanged;
    bool            sliderGesture;
    int             pageParams;
    RECT            titleRect;
};

namespace {

const wchar_t kWndClass[] = L"Tovin.VideoFxWnd";
const wchar_t kViewClass[] = L"Tovin.VFxViewParent";
const wchar_t kPageClass[] = L"vfx.PropPageSite";
constexpr UINT_PTR kTimerRefresh = 103;

tVIDEOFXWND* s_Wnd;

bool IsSingleFxTarget(int32_t kind)
{
    return kind == VFXTARGET_GENERATOR || kind == VFXTARGET_FADEIN || kind == VFXTARGET_FADEOUT ||
           kind == VFXTARGET_COMPOSITE || kind == VFXTARGET_PARENTCOMPOSITE;
}

bool IsEventKind(int32_t kind)
{
    return kind == VFXTARGET_EVENT || kind == VFXTARGET_GENERATOR || kind == VFXTARGET_FADEIN || kind == VFXTARGET_FADEOUT;
}

bool IsTrackKind(int32_t kind)
{
    return kind == VFXTARGET_TRACK || kind == VFXTARGET_TRACKMASK || kind == VFXTARGET_COMPOSITE ||
           kind == VFXTARGET_PARENTCOMPOSITE;
}

tEVENT* EventOf(const tVIDEOFXWND* w)
{
    return w && IsEventKind(w->kind) ? static_cast<tEVENT*>(w->owner) : nullptr;
}

tTRACK* TrackOf(const tVIDEOFXWND* w)
{
    return w && IsTrackKind(w->kind) ? static_cast<tTRACK*>(w->owner) : nullptr;
}

tNKLIST* Tracks(tPROJECT* p)
{
    return p ? Project_GetTracks(p) : nullptr;
}

// Pointers that arrive in messages are used only when the project holds them.
bool ProjectHoldsTrack(tPROJECT* p, const void* track)
{
    tNKLIST* tracks = Tracks(p);
    for (int32_t i = 0; tracks && i < tracks->nCount; ++i)
        if (static_cast<tTRACK**>(tracks->pItems)[i] == track)
            return true;
    return false;
}

bool ProjectHoldsEvent(tPROJECT* p, const void* event)
{
    tNKLIST* tracks = Tracks(p);
    for (int32_t i = 0; tracks && i < tracks->nCount; ++i) {
        tTRACK* t = static_cast<tTRACK**>(tracks->pItems)[i];
        tNKLIST* events = t ? t->pEvents : nullptr;
        for (int32_t k = 0; events && k < events->nCount; ++k)
            if (static_cast<tEVENT**>(events->pItems)[k] == event)
                return true;
    }
    return false;
}

bool IsVideoEvent(const tEVENT* e)
{
    return e && e->nType == TRACKTYPE_VIDEO && e->props.pVideo;
}

int64_t TimelineLength(tVIDEOFXWND* w)
{
    int64_t length = w->project ? Project_GetLength(w->project) : 0;
    if (g_MainTrackView) {
        const int64_t extent = TrackView_GetTimeExtent(g_MainTrackView);
        if (extent > length)
            length = extent;
    }
    return length;
}

void KindTitle(int32_t kind, wchar_t* out, int capacity)
{
    const wchar_t* text = L"Video FX";
    switch (kind) {
    case VFXTARGET_EVENT: case VFXTARGET_GENERATOR: case VFXTARGET_FADEIN: case VFXTARGET_FADEOUT:
        text = L"Video Event FX";
        break;
    case VFXTARGET_TRACK: text = L"Video Track FX"; break;
    case VFXTARGET_TRACKMASK: text = L"Video Mask FX"; break;
    case VFXTARGET_OUTPUT: text = L"Video Output FX"; break;
    case VFXTARGET_MEDIA: text = L"Media FX"; break;
    case VFXTARGET_COMPOSITE: text = L"Track Composite Mode"; break;
    case VFXTARGET_PARENTCOMPOSITE: text = L"Parent Track Composite Mode"; break;
    default: break;
    }
    wcsncpy(out, text, capacity - 1);
    out[capacity - 1] = 0;
}

int32_t EventIndexInTrack(const tEVENT* e)
{
    tNKLIST* events = e && e->pTrack ? e->pTrack->pEvents : nullptr;
    for (int32_t i = 0; events && i < events->nCount; ++i)
        if (static_cast<tEVENT**>(events->pItems)[i] == e)
            return i;
    return -1;
}

void UpdateTitle(tVIDEOFXWND* w)
{
    w->kindTitle[0] = w->targetName[0] = 0;
    if (w->flags & VFXWF_DETACHED)
        return;
    KindTitle(w->kind, w->kindTitle, 260);
    if (tEVENT* e = EventOf(w)) {
        if (w->kind == VFXTARGET_FADEIN || w->kind == VFXTARGET_FADEOUT) {
            wcscpy(w->kindTitle, L"Transition");
            if (w->currentFx)
                PlugInTree_GetVideoPlugInName(w->targetName, w->currentFx, 260);
        } else if (e->pszName && e->pszName[0]) {
            wcsncpy(w->targetName, e->pszName, 259);
        } else {
            _snwprintf(w->targetName, 260, L"Event %d", EventIndexInTrack(e) + 1);
        }
    } else if (tTRACK* t = TrackOf(w)) {
        Track_GetDisplayName(t, w->targetName, 260);
    }
    w->targetName[259] = 0;
    wchar_t caption[260];
    KindTitle(w->kind, caption, 260);
    SetWindowTextW(w->hwnd, caption);
    if (w->view)
        InvalidateRect(w->view, &w->titleRect, TRUE);
}

tKEYFRAMESOURCE SourceOf(tVIDEOFXWND* w)
{
    tKEYFRAMESOURCE s = {};
    s.kind = (w->flags & VFXWF_DETACHED) ? 0 : w->kind;
    s.owner = (w->flags & VFXWF_DETACHED) ? nullptr : w->owner;
    s.index = w->current;
    VideoFxKeys_FillOps(&s.ops);
    return s;
}

// ---- The page of sliders ----

void DestroyPage(tVIDEOFXWND* w)
{
    if (!w->page)
        return;
    HWND child = GetWindow(w->page, GW_CHILD);
    while (child) {
        HWND next = GetWindow(child, GW_HWNDNEXT);
        DestroyWindow(child);
        child = next;
    }
    w->pageParams = 0;
}

int SliderPos(float value, float lo, float hi)
{
    return hi > lo ? static_cast<int>((value - lo) / (hi - lo) * 1000.0f + 0.5f) : 0;
}

void SetValueText(HWND page, int i, float value)
{
    wchar_t text[32];
    _snwprintf(text, 32, L"%.3f", value);
    SetDlgItemTextW(page, IDC_VFX_PARAM0 + 2 * i + 1, text);
}

void RefreshPageValues(tVIDEOFXWND* w)
{
    tNKVIDEOFILTERCACHE* fx = w->currentFx;
    if (!fx || !fx->pPlugin || !w->pageParams)
        return;
    INkVideoPlugIn* plugin = reinterpret_cast<INkVideoPlugIn*>(fx->pPlugin);
    INkVideoParamInfo* info = nullptr;
    if (FAILED(fx->pPlugin->QueryInterface(IID_INkVideoParamInfo, reinterpret_cast<void**>(&info))) || !info)
        return;
    for (int i = 0; i < w->pageParams; ++i) {
        float lo = 0, hi = 1, value = 0;
        info->GetParamInfo(i, nullptr, 0, &lo, &hi, nullptr);
        plugin->GetParamValue(i, &value);
        SendDlgItemMessageW(w->page, IDC_VFX_PARAM0 + 2 * i, TBM_SETPOS, TRUE, SliderPos(value, lo, hi));
        SetValueText(w->page, i, value);
    }
    info->Release();
}

void BuildPage(tVIDEOFXWND* w)
{
    DestroyPage(w);
    w->flags |= VFXWF_NOPAGE;
    tNKVIDEOFILTERCACHE* fx = w->currentFx;
    if (!w->page || !fx || !fx->pPlugin)
        return;
    INkVideoParamInfo* info = nullptr;
    if (FAILED(fx->pPlugin->QueryInterface(IID_INkVideoParamInfo, reinterpret_cast<void**>(&info))) || !info) {
        CreateWindowExW(0, L"Static", L"This plug-in has no settings page.", WS_CHILD | WS_VISIBLE, 8, 8, 300, 18, w->page,
                        nullptr, nullptr, nullptr);
        return;
    }
    DWORD count = 0;
    reinterpret_cast<INkVideoPlugIn*>(fx->pPlugin)->GetParamCount(&count);
    RECT r;
    GetClientRect(w->page, &r);
    const int width = r.right > 260 ? r.right : 260;
    HFONT font = NkGetUIFont(100);
    for (DWORD i = 0; i < count && i < 32; ++i) {
        wchar_t name[64] = L"";
        info->GetParamInfo(i, name, 64, nullptr, nullptr, nullptr);
        const int y = 8 + static_cast<int>(i) * 28;
        HWND label = CreateWindowExW(0, L"Static", name, WS_CHILD | WS_VISIBLE, 8, y + 4, 90, 18, w->page, nullptr, nullptr,
                                     nullptr);
        HWND slider = CreateWindowExW(0, TRACKBAR_CLASSW, nullptr, WS_CHILD | WS_VISIBLE | WS_TABSTOP | TBS_HORZ | TBS_NOTICKS,
                                      100, y, width - 180, 24, w->page,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_VFX_PARAM0 + 2 * i)), nullptr, nullptr);
        SendMessageW(slider, TBM_SETRANGE, FALSE, MAKELPARAM(0, 1000));
        SendMessageW(slider, TBM_SETPAGESIZE, 0, 50);
        HWND value = CreateWindowExW(0, L"Static", L"", WS_CHILD | WS_VISIBLE, width - 72, y + 4, 64, 18, w->page,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_VFX_PARAM0 + 2 * i + 1)), nullptr,
                                     nullptr);
        for (HWND c : {label, slider, value})
            SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    }
    info->Release();
    w->pageParams = static_cast<int>(count < 32 ? count : 32);
    w->flags &= ~VFXWF_NOPAGE;
    RefreshPageValues(w);
}

// A slider moved: the plug-in takes the value at the strip's time, which makes it a keyframe there;
// a whole drag is one undo step.
void OnSlider(tVIDEOFXWND* w, HWND slider, int code)
{
    tNKVIDEOFILTERCACHE* fx = w->currentFx;
    const int id = GetDlgCtrlID(slider);
    const int i = (id - IDC_VFX_PARAM0) / 2;
    if (!fx || !fx->pPlugin || i < 0 || i >= w->pageParams)
        return;
    if (code == TB_ENDTRACK) {
        if (w->sliderGesture) {
            w->sliderGesture = false;
            VideoFxWnd_EndUndo(w, w->undoChanged ? 1 : 0);
        }
        return;
    }
    INkVideoParamInfo* info = nullptr;
    if (FAILED(fx->pPlugin->QueryInterface(IID_INkVideoParamInfo, reinterpret_cast<void**>(&info))) || !info)
        return;
    float lo = 0, hi = 1;
    info->GetParamInfo(i, nullptr, 0, &lo, &hi, nullptr);
    info->Release();
    const int pos = static_cast<int>(SendMessageW(slider, TBM_GETPOS, 0, 0));
    const float value = lo + (hi - lo) * static_cast<float>(pos) / 1000.0f;
    if (!w->sliderGesture) {
        w->sliderGesture = true;
        VideoFxWnd_BeginUndo(w, VFXEDIT_PARAM);
        VideoFxWnd_SaveUndoImage(w);
    }
    VideoFxWnd_SetCurrentFxEditTime(w, KeyframeStrip_GetCursorTime(w->strip));
    if (SUCCEEDED(reinterpret_cast<INkVideoPlugIn*>(fx->pPlugin)->SetParamValue(i, value)))
        w->undoChanged = true;
    SetValueText(w->page, i, value);
    KeyframeStrip_InvalidateKeys(w->strip);
}

LRESULT CALLBACK PageProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_HSCROLL && s_Wnd && lParam)
        OnSlider(s_Wnd, reinterpret_cast<HWND>(lParam), LOWORD(wParam));
    if (msg == WM_CTLCOLORSTATIC)
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// ---- Layout and painting ----

void Layout(tVIDEOFXWND* w)
{
    if (!w->view)
        return;
    RECT r;
    GetClientRect(w->view, &r);
    const int width = r.right, height = r.bottom;
    w->titleRect = RECT{0, 0, width, 22};
    MoveWindow(w->chainButton, 4, 24, 110, 24, TRUE);
    MoveWindow(w->removeButton, 118, 24, 110, 24, TRUE);
    MoveWindow(w->bypassButton, 234, 26, 90, 20, TRUE);
    MoveWindow(w->tabs, 4, 50, width - 8, 24, TRUE);
    const bool strip = VideoFxWnd_GetTargetLength(w) > 0;
    const int rowHeight = KeyframeStrip_GetRowHeight(1);
    int stripHeight = static_cast<int>(height * (g_Prefs.pref10355 > 0.05f && g_Prefs.pref10355 < 0.95f ? g_Prefs.pref10355 : 0.4f));
    if (stripHeight < 4 * rowHeight + 20)
        stripHeight = 4 * rowHeight + 20;
    if (!strip)
        stripHeight = 0;
    const int pageTop = 78, pageBottom = height - stripHeight - (strip ? 4 : 0);
    MoveWindow(w->page, 4, pageTop, width - 8, pageBottom > pageTop ? pageBottom - pageTop : 0, TRUE);
    if (w->strip && w->strip->view.hwnd) {
        ShowWindow(w->strip->view.hwnd, strip ? SW_SHOWNA : SW_HIDE);
        MoveWindow(w->strip->view.hwnd, 0, height - stripHeight, width, stripHeight, TRUE);
    }
    const bool any = VideoFx_GetCount(VideoFxWnd_GetChain(w)) > 0;
    EnableWindow(w->removeButton, any && !IsSingleFxTarget(w->kind));
    EnableWindow(w->bypassButton, any);
    Button_SetCheck(w->bypassButton, w->currentFx && (w->currentFx->dwFlags & NKVFC_BYPASSED) ? BST_CHECKED : BST_UNCHECKED);
}

void PaintView(tVIDEOFXWND* w, HDC dc)
{
    RECT r = w->titleRect;
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    wchar_t text[540];
    if (w->targetName[0])
        _snwprintf(text, 540, L"%ls: %ls", w->kindTitle, w->targetName);
    else
        _snwprintf(text, 540, L"%ls", w->kindTitle);
    text[539] = 0;
    HGDIOBJ old = SelectObject(dc, NkGetUIFont(100));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    r.left += 6;
    DrawTextW(dc, text, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    SelectObject(dc, old);
}

// ---- Showing a target ----

void ShowTarget(tVIDEOFXWND* w, int32_t kind, void* owner)
{
    w->kind = kind;
    w->owner = owner;
    w->flags &= ~VFXWF_DETACHED;
    if (tEVENT* e = EventOf(w))
        w->identity = e->nId;
    else if (tTRACK* t = TrackOf(w))
        w->identity = t->dwId;
    else
        w->identity = 0;
    VideoFxWnd_FillChainStrip(w);
    UpdateTitle(w);
    VideoFxWnd_RefreshStripLength(w);
    InvalidateRect(w->view, nullptr, TRUE);
}

void HandStripTheSource(tVIDEOFXWND* w)
{
    tKEYFRAMESOURCE src = SourceOf(w);
    KeyframeStrip_SelectRange(&src, 0, 1, -1, -1);
    KeyframeStrip_SetSource(w->strip, &src);
    Layout(w);
    KeyframeStrip_InvalidateKeys(w->strip);
}

void CloseLater(tVIDEOFXWND* w)
{
    PostMessageW(w->hwnd, WM_CLOSE, 0, 0);
}

// ---- The chooser on the target's chain ----

// Runs the chooser on the chain; on OK the chain is rebuilt from the list, keeping every plug-in
// that stayed (with its keyframes) and making the new ones. 1 when the chain changed.
int RunChooser(tVIDEOFXWND* w)
{
    tNKLIST** slot = VideoFx_ChainSlot(w->kind, w->owner);
    if (!slot)
        return 0;
    tPLUGINCHAIN* chain = PlugInChain_Create(IsSingleFxTarget(w->kind) ? 1 : VIDEOFX_DROP_MAX);
    if (!chain)
        return 0;
    for (int32_t i = 0; i < VideoFx_GetCount(*slot); ++i) {
        tNKVIDEOFILTERCACHE* c = NkVideoPlugin_GetCache(*slot, i);
        wchar_t name[260] = L"";
        PlugInTree_GetVideoPlugInName(name, c, 260);
        PlugInChain_Insert(chain, -1, c->ident, name, i);
    }
    chain->nAppliedCount = chain->nCount;
    tPLUGINCHAIN* before = PlugInChain_Copy(chain);
    int32_t selected = w->current;
    tPLUGINCHOOSERREQUEST* request = PlugInChooser_CreateRequest(w->hwnd, L"Plug-In Chooser - Video", PLUGINCHOOSER_VIDEOFX,
                                                                 nullptr, 1, 1, 0, w->owner, &selected, 0);
    int changed = 0;
    if (request && NK_SUCCEEDED(PlugInChooser_Run(request, chain)) && before && PlugInChain_DiffersFrom(chain, before)) {
        tNKLIST* old = *slot;
        tNKLIST* fresh = nullptr;
        CProjectLock lock(w->project, 1);
        NkVideoPlugin_CreateCacheList(&fresh);
        for (int32_t i = 0; fresh && i < chain->nCount; ++i) {
            tPLUGINCHAINENTRY* entry = PlugInChain_GetAt(chain, i);
            tNKVIDEOFILTERCACHE* kept = entry->nGraphIndex >= 0 ? NkVideoPlugin_GetCache(old, entry->nGraphIndex) : nullptr;
            if (kept) {
                NkList_InsertList(fresh, -1, &kept, 1);
                static_cast<tNKVIDEOFILTERCACHE**>(old->pItems)[entry->nGraphIndex] = nullptr;
            } else {
                VideoFx_InsertPlugIn(&fresh, entry->clsid, -1, -1);
                VideoFx_SetHostContext(NkVideoPlugin_GetCache(fresh, fresh->nCount - 1), w->owner, w->kind);
            }
        }
        // What was not kept goes with the old list.
        if (old) {
            int32_t n = 0;
            for (int32_t i = 0; i < old->nCount; ++i) {
                tNKVIDEOFILTERCACHE* c = static_cast<tNKVIDEOFILTERCACHE**>(old->pItems)[i];
                if (c)
                    static_cast<tNKVIDEOFILTERCACHE**>(old->pItems)[n++] = c;
            }
            NkList_DeleteList(old, n, old->nCount - n, 0);
            NkVideoPlugin_DestroyCacheList(old);
        }
        *slot = fresh;
        w->current = selected >= 0 && selected < VideoFx_GetCount(fresh) ? selected : 0;
        changed = 1;
    }
    if (request)
        PlugInChooser_FreeRequest(request);
    PlugInChain_Free(before, 1);
    PlugInChain_Free(chain, 1);
    if (changed) {
        VideoFx_NotifyChange(w->owner, nullptr);
        Model_OrGeneralChanges(VFX_CHANGE_KEYFRAMES);
    }
    return changed;
}

void RemoveCurrent(tVIDEOFXWND* w)
{
    tNKLIST** slot = VideoFx_ChainSlot(w->kind, w->owner);
    tNKVIDEOFILTERCACHE* fx = w->currentFx;
    if (!slot || !*slot || !fx)
        return;
    VideoFxWnd_BeginUndo(w, VFXEDIT_REMOVE);
    VideoFxWnd_SaveUndoImage(w);
    {
        CProjectLock lock(w->project, 1);
        for (int32_t i = 0; i < (*slot)->nCount; ++i) {
            if (NkVideoPlugin_GetCache(*slot, i) == fx) {
                NkList_DeleteList(*slot, i, 1, 0);
                NkVideoFilterCache_Delete(fx);
                break;
            }
        }
    }
    w->currentFx = nullptr;
    w->undoChanged = true;
    VideoFxWnd_EndUndo(w, 1);
    const int32_t n = VideoFx_GetCount(*slot);
    if (w->current >= n)
        w->current = n - 1;
    VideoFxWnd_FillChainStrip(w);
    HandStripTheSource(w);
    if (n == 0)
        CloseLater(w);
}

void ToggleBypass(tVIDEOFXWND* w)
{
    tNKVIDEOFILTERCACHE* fx = w->currentFx;
    if (!fx)
        return;
    VideoFxWnd_BeginUndo(w, VFXEDIT_CHAIN);
    VideoFxWnd_SaveUndoImage(w);
    {
        CProjectLock lock(w->project, 1);
        fx->dwFlags ^= NKVFC_BYPASSED;
        ++fx->nChangeCount;
    }
    w->undoChanged = true;
    VideoFxWnd_EndUndo(w, 1);
    Layout(w);
    KeyframeStrip_InvalidateKeys(w->strip);
}

// After an undo or any edit that replaced objects: an owner the project no longer holds lets the
// window go (it finds the target again by its identity), and a plug-in no longer in the chain
// makes the tabs and the page be filled again.
void CheckTarget(tVIDEOFXWND* w)
{
    if ((w->flags & VFXWF_DETACHED) || !w->owner)
        return;
    bool held = true;
    if (IsEventKind(w->kind))
        held = ProjectHoldsEvent(w->project, w->owner);
    else if (IsTrackKind(w->kind))
        held = ProjectHoldsTrack(w->project, w->owner);
    if (!held) {
        VideoFxWnd_Detach(w);
        if (!(g_AppFlags & UNDOAPP_MANYSTEP))
            VideoFxWnd_RebindTarget(w);
        return;
    }
    tNKLIST* chain = VideoFxWnd_GetChain(w);
    bool found = !w->currentFx;
    for (int32_t i = 0; !found && i < VideoFx_GetCount(chain); ++i)
        found = NkVideoPlugin_GetCache(chain, i) == w->currentFx;
    if (!found || (!w->currentFx && VideoFx_GetCount(chain) > 0) ||
        TabCtrl_GetItemCount(w->tabs) != VideoFx_GetCount(chain)) {
        VideoFxWnd_FillChainStrip(w);
        HandStripTheSource(w);
    }
}

// ---- Window procedures ----

LRESULT OnPrivate(tVIDEOFXWND* w, UINT msg, WPARAM wParam, LPARAM lParam)
{
    void* p = reinterpret_cast<void*>(lParam);
    tKEYFRAMESOURCE src = {};
    switch (msg) {
    case VFXWM_SHOWEVENT:
    case VFXWM_SHOWFADEIN:
    case VFXWM_SHOWFADEOUT:
        if (!ProjectHoldsEvent(w->project, p) || !IsVideoEvent(static_cast<tEVENT*>(p)))
            return 0;
        src.kind = msg == VFXWM_SHOWEVENT ? VFXTARGET_EVENT : msg == VFXWM_SHOWFADEIN ? VFXTARGET_FADEIN : VFXTARGET_FADEOUT;
        src.owner = p;
        VideoFxWnd_SetTarget(w, &src);
        return 1;
    case VFXWM_SHOWTRACK:
        if (!ProjectHoldsTrack(w->project, p) || !IsTrackKind(static_cast<int32_t>(wParam)) ||
            static_cast<tTRACK*>(p)->nType != TRACKTYPE_VIDEO)
            return 0;
        src.kind = static_cast<int32_t>(wParam);
        src.owner = p;
        VideoFxWnd_SetTarget(w, &src);
        return 1;
    case VFXWM_SHOWOUTPUT:
        src.kind = VFXTARGET_OUTPUT;
        src.owner = g_CurrentProject;
        VideoFxWnd_SetTarget(w, &src);
        return 1;
    case VFXWM_RELEASEOWNER:
        if ((w->flags & VFXWF_DETACHED) || (lParam != 1 && p != w->owner))
            return 0;
        VideoFxWnd_Detach(w);
        return 1;
    case VFXWM_REFRESHOWNER:
        if ((w->flags & VFXWF_DETACHED) || (lParam != 1 && p != w->owner))
            return 0;
        ShowTarget(w, w->kind, w->owner);
        HandStripTheSource(w);
        return 1;
    case VFXWM_KEYFRAMESCHANGED:
        // Only a plug-in of the shown chain counts; anything else is ignored.
        if (!p || p != w->currentFx)
            return 0;
        VideoFxWnd_SetCurrentFxEditTime(w, KeyframeStrip_GetCursorTime(w->strip));
        RefreshPageValues(w);
        VideoFxWnd_RefreshStripLength(w);
        return 1;
    case VFXWM_CURSORMOVED: {
        // The time comes by value: low half in wParam, high half in lParam.
        const int64_t t = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(lParam)) << 32) |
                                               static_cast<uint32_t>(wParam));
        if (!w->currentFx || w->kind == VFXTARGET_GENERATOR || w->kind == VFXTARGET_MEDIA || !g_Prefs.syncCursor)
            return 0;
        tKEYFRAMESOURCE s = SourceOf(w);
        const int64_t local = t - KeyframeSource_GetOrigin(&s);
        KeyframeStrip_SetCursorTime(w->strip, local < 0 ? 0 : local, 1);
        return 1;
    }
    default:
        return 0;
    }
}

LRESULT CALLBACK ViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tVIDEOFXWND* w = s_Wnd;
    if (!w)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_SIZE:
        Layout(w);
        return 0;
    case WM_PAINT: {
        if ((w->flags & VFXWF_DETACHED) && !(g_AppFlags & UNDOAPP_MANYSTEP))
            VideoFxWnd_RebindTarget(w);
        else
            CheckTarget(w);
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        PaintView(w, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_VFX_CHAIN:
            VideoFxWnd_BeginUndo(w, VFXEDIT_CHAIN);
            VideoFxWnd_SaveUndoImage(w);
            w->undoChanged = RunChooser(w) != 0;
            VideoFxWnd_EndUndo(w, w->undoChanged ? 1 : 0);
            VideoFxWnd_FillChainStrip(w);
            HandStripTheSource(w);
            return 0;
        case IDC_VFX_REMOVE:
            RemoveCurrent(w);
            return 0;
        case IDC_VFX_BYPASS:
            ToggleBypass(w);
            return 0;
        default:
            return 0;
        }
    case WM_NOTIFY: {
        const NMHDR* n = reinterpret_cast<const NMHDR*>(lParam);
        if (n->hwndFrom == w->tabs && n->code == TCN_SELCHANGE) {
            const int32_t index = TabCtrl_GetCurSel(w->tabs);
            VideoFxWnd_SetCurrentIndex(w, index);
            VideoFxWnd_SelectPlugIn(w, index);
            KeyframeStrip_SelectRow(w->strip, index, 0);
            HandStripTheSource(w);
        }
        return 0;
    }
    case WM_CONTEXTMENU:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tVIDEOFXWND* w = s_Wnd;
    if (w && msg >= VFXWM_SHOWEVENT && msg <= VFXWM_SHOWFADEOUT)
        return OnPrivate(w, msg, wParam, lParam);
    switch (msg) {
    case WM_SIZE:
        if (w && w->view)
            MoveWindow(w->view, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        return 0;
    case WM_GETMINMAXINFO:
        reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {100, 100};
        return 0;
    case WM_TIMER:
        if (w && wParam == kTimerRefresh) {
            KillTimer(hwnd, kTimerRefresh);
            if (!(w->flags & VFXWF_DETACHED)) {
                VideoFxWnd_SetCurrentFxEditTime(w, KeyframeStrip_GetCursorTime(w->strip));
                VideoFxWnd_RefreshStripLength(w);
            }
        }
        return 0;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        if (w) {
            w->flags |= VFXWF_DESTROYING;
            KillTimer(hwnd, kTimerRefresh);
            if (w->undoDepth > 0) {
                w->undoDepth = 1;
                VideoFxWnd_EndUndo(w, w->undoChanged ? 1 : 0);
            }
            KeyframeStrip_Free(w->strip);
            w->strip = nullptr;
            s_Wnd = nullptr;
            delete w;
        }
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

bool RegisterClasses()
{
    static bool done = false;
    if (done)
        return true;
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES | ICC_TAB_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&icc);
    if (!TrackView_RegisterClass(GetModuleHandleW(nullptr)))
        return false;
    WNDCLASSW wc = {};
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpfnWndProc = WndProc;
    wc.lpszClassName = kWndClass;
    if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    wc.style = CS_DBLCLKS;
    wc.hbrBackground = nullptr;
    wc.lpfnWndProc = ViewProc;
    wc.lpszClassName = kViewClass;
    if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpfnWndProc = PageProc;
    wc.lpszClassName = kPageClass;
    if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    done = true;
    return true;
}

tVIDEOFXWND* Create()
{
    if (!RegisterClasses())
        return nullptr;
    auto* w = new tVIDEOFXWND();
    w->project = g_CurrentProject;
    w->current = 0;
    if (NK_FAILED(KeyframeStrip_Create(&w->strip, nullptr))) {
        delete w;
        return nullptr;
    }
    s_Wnd = w;
    HWND owner = WindowHook_FrameWindow();
    w->hwnd = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_CONTROLPARENT, kWndClass, L"Video FX",
                              WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 60, 40, 550, 450, owner, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    if (!w->hwnd) {
        KeyframeStrip_Free(w->strip);
        s_Wnd = nullptr;
        delete w;
        return nullptr;
    }
    w->strip->ownerWindow = w->hwnd;
    RECT client;
    GetClientRect(w->hwnd, &client);
    w->view = CreateWindowExW(WS_EX_CONTROLPARENT, kViewClass, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                              client.right, client.bottom, w->hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_VFX_VIEW)),
                              nullptr, nullptr);
    HFONT font = NkGetUIFont(100);
    w->chainButton = CreateWindowExW(0, L"Button", L"Plug-In Chain...", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 10, 10,
                                     w->view, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_VFX_CHAIN)), nullptr, nullptr);
    w->removeButton = CreateWindowExW(0, L"Button", L"Remove Plug-In", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 10, 10,
                                      w->view, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_VFX_REMOVE)), nullptr, nullptr);
    w->bypassButton = CreateWindowExW(0, L"Button", L"Bypass", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_CHECKBOX, 0, 0, 10,
                                      10, w->view, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_VFX_BYPASS)), nullptr,
                                      nullptr);
    w->tabs = CreateWindowExW(0, WC_TABCONTROLW, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP, 0, 0, 10,
                              10, w->view, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_VFX_TABS)), nullptr, nullptr);
    w->page = CreateWindowExW(WS_EX_CONTROLPARENT, kPageClass, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 10,
                              10, w->view, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_VFX_PAGE)), nullptr, nullptr);
    for (HWND c : {w->chainButton, w->removeButton, w->bypassButton, w->tabs})
        SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    RECT stripRect = {0, 0, 10, 10};
    KeyframeStrip_CreateWindow(w->strip, w->view, IDC_VFX_STRIP, &stripRect);
    Layout(w);
    return w;
}

// The video FX hooks of the model.
bool HookIsOpen()
{
    return s_Wnd != nullptr;
}

NKRESULT HookBeginUndo(int32_t kind)
{
    if (!s_Wnd)
        return NK_S_FALSE;
    NKRESULT hr = VideoFxWnd_BeginUndo(s_Wnd, kind);
    if (NK_SUCCEEDED(hr))
        VideoFxWnd_SaveUndoImage(s_Wnd);
    return hr;
}

void HookEndUndo(int abandon)
{
    if (!s_Wnd)
        return;
    if (!abandon)
        s_Wnd->undoChanged = true;
    VideoFxWnd_EndUndo(s_Wnd, abandon ? 0 : 1);
}

void HookPostMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (s_Wnd)
        PostMessageW(s_Wnd->hwnd, msg, wParam, lParam);
}

void HookOpen(int32_t kind, void* owner, const RECT* from)
{
    tKEYFRAMESOURCE src = {};
    src.kind = kind;
    src.owner = owner;
    src.index = -1;
    VideoFxWnd_OpenSource(&src, 0, from);
}

void HookDetach()
{
    if (s_Wnd)
        VideoFxWnd_Detach(s_Wnd);
}

} // namespace

// ---- Public operations ----

tVIDEOFXWND* VideoFxWnd_Get()
{
    return s_Wnd;
}

HWND VideoFxWnd_GetWindow(tVIDEOFXWND* wnd)
{
    return wnd ? wnd->hwnd : nullptr;
}

tKEYFRAMESTRIP* VideoFxWnd_GetStrip(tVIDEOFXWND* wnd)
{
    return wnd ? wnd->strip : nullptr;
}

int32_t VideoFxWnd_GetKind(tVIDEOFXWND* wnd)
{
    return wnd && !(wnd->flags & VFXWF_DETACHED) ? wnd->kind : 0;
}

void* VideoFxWnd_GetOwner(tVIDEOFXWND* wnd)
{
    return wnd && !(wnd->flags & VFXWF_DETACHED) ? wnd->owner : nullptr;
}

tNKLIST* VideoFxWnd_GetChain(tVIDEOFXWND* wnd)
{
    if (!wnd || (wnd->flags & VFXWF_DETACHED) || !wnd->owner)
        return nullptr;
    tNKLIST** slot = VideoFx_ChainSlot(wnd->kind, wnd->owner);
    return slot ? *slot : nullptr;
}

int32_t VideoFxWnd_GetCurrentIndex(tVIDEOFXWND* wnd)
{
    return wnd ? wnd->current : -1;
}

void VideoFxWnd_SetCurrentIndex(tVIDEOFXWND* wnd, int32_t index)
{
    if (!wnd)
        return;
    const int32_t n = VideoFx_GetCount(VideoFxWnd_GetChain(wnd));
    if (index >= n)
        index = n - 1;
    if (index < 0)
        index = 0;
    wnd->current = index;
    if (wnd->kind == VFXTARGET_OUTPUT && wnd->project)
        Project_SetCurrentOutputFx(wnd->project, index);
}

void VideoFxWnd_SelectPlugIn(tVIDEOFXWND* wnd, int32_t index)
{
    if (!wnd)
        return;
    // -2: the same plug-in, its values at the present edit time.
    if (index == -2) {
        RefreshPageValues(wnd);
        return;
    }
    tNKLIST* chain = VideoFxWnd_GetChain(wnd);
    tNKVIDEOFILTERCACHE* fx = index >= 0 && index < VideoFx_GetCount(chain) ? NkVideoPlugin_GetCache(chain, index) : nullptr;
    if (fx != wnd->currentFx || !wnd->pageParams) {
        wnd->currentFx = fx;
        VideoFxWnd_SetCurrentFxEditTime(wnd, KeyframeStrip_GetCursorTime(wnd->strip));
        BuildPage(wnd);
    }
    if (wnd->tabs && index >= 0)
        TabCtrl_SetCurSel(wnd->tabs, index);
    Layout(wnd);
}

void VideoFxWnd_FillChainStrip(tVIDEOFXWND* wnd)
{
    if (!wnd || !wnd->tabs)
        return;
    TabCtrl_DeleteAllItems(wnd->tabs);
    tNKLIST* chain = VideoFxWnd_GetChain(wnd);
    const int32_t n = VideoFx_GetCount(chain);
    for (int32_t i = 0; i < n && i < 33; ++i) {
        wchar_t name[260] = L"";
        PlugInTree_GetVideoPlugInName(name, NkVideoPlugin_GetCache(chain, i), 260);
        if (!name[0])
            wcscpy(name, L"(missing plug-in)");
        TCITEMW item = {};
        item.mask = TCIF_TEXT;
        item.pszText = name;
        TabCtrl_InsertItem(wnd->tabs, i, &item);
    }
    if (wnd->current >= n)
        wnd->current = n - 1;
    if (wnd->current < 0)
        wnd->current = 0;
    wnd->currentFx = nullptr;
    VideoFxWnd_SelectPlugIn(wnd, n > 0 ? wnd->current : -1);
}

int64_t VideoFxWnd_GetTargetLength(tVIDEOFXWND* wnd)
{
    if (!wnd || (wnd->flags & VFXWF_DETACHED) || !wnd->owner)
        return 0;
    if (wnd->currentFx && (wnd->currentFx->dwFlags & NKVFC_NOKEYFRAMES))
        return 0;
    switch (wnd->kind) {
    case VFXTARGET_EVENT: return static_cast<tEVENT*>(wnd->owner)->nLength;
    case VFXTARGET_FADEIN:
    case VFXTARGET_FADEOUT: {
        tEVENT* e = static_cast<tEVENT*>(wnd->owner);
        const int64_t fade = wnd->kind == VFXTARGET_FADEIN ? e->fades.nFadeIn : e->fades.nFadeOut;
        return fade > 0 ? fade : 0;
    }
    case VFXTARGET_TRACK: case VFXTARGET_TRACKMASK: case VFXTARGET_OUTPUT: case VFXTARGET_COMPOSITE:
    case VFXTARGET_PARENTCOMPOSITE:
        return TimelineLength(wnd);
    default:
        return 0;
    }
}

void VideoFxWnd_RefreshStripLength(tVIDEOFXWND* wnd)
{
    if (!wnd || !wnd->strip)
        return;
    KeyframeStrip_SetLength(wnd->strip, VideoFxWnd_GetTargetLength(wnd));
    KeyframeStrip_InvalidateKeys(wnd->strip);
}

void VideoFxWnd_SetTarget(tVIDEOFXWND* wnd, tKEYFRAMESOURCE* source)
{
    if (!wnd || !source)
        return;
    VideoFxKeys_FillOps(&source->ops);
    wnd->flags &= ~VFXWF_DESTROYING;
    const int32_t kind = source->kind;
    if (kind < 1 || kind > 11 || kind == VFXTARGET_PARENTMOTION)
        return;
    wnd->project = VideoFx_ProjectOf(kind, source->owner);
    if (!wnd->project)
        wnd->project = g_CurrentProject;
    wnd->kind = kind;
    wnd->owner = source->owner;
    wnd->flags &= ~VFXWF_DETACHED;
    const int32_t n = VideoFx_GetCount(VideoFxWnd_GetChain(wnd));
    if (kind == VFXTARGET_OUTPUT && source->index <= 0)
        wnd->current = Project_GetCurrentOutputFx(wnd->project);
    else if (source->index > 0 || kind == VFXTARGET_MEDIA)
        wnd->current = source->index < n ? source->index : n - 1;
    else if (source->index < 0 || IsSingleFxTarget(kind))
        wnd->current = IsSingleFxTarget(kind) ? 0 : wnd->current;
    if (wnd->current < 0 || wnd->current >= n)
        wnd->current = 0;
    source->index = wnd->current;
    ShowTarget(wnd, kind, source->owner);
    // The strip cursor: the main timeline's, when Sync Cursor is on and it lies in the target.
    tKEYFRAMESOURCE src = SourceOf(wnd);
    const int64_t origin = KeyframeSource_GetOrigin(&src);
    int64_t cursor = 0;
    if (g_Prefs.syncCursor && g_MainTrackView && g_MainTrackView->cursor >= origin)
        cursor = g_MainTrackView->cursor - origin;
    HandStripTheSource(wnd);
    KeyframeStrip_SetCursorTime(wnd->strip, cursor, 0);
    VideoFxWnd_SetCurrentFxEditTime(wnd, KeyframeStrip_GetCursorTime(wnd->strip));
    RefreshPageValues(wnd);
}

void VideoFxWnd_GetTarget(tVIDEOFXWND* wnd, tKEYFRAMESOURCE* out)
{
    if (!out)
        return;
    memset(out, 0, sizeof(*out));
    if (wnd)
        *out = SourceOf(wnd);
}

int VideoFxWnd_OpenSource(const tKEYFRAMESOURCE* source, int forceChooser, const RECT*)
{
    if (!source)
        return 0;
    tVIDEOFXWND* w = s_Wnd;
    if (!w) {
        if (GetKeyState(VK_SHIFT) & 0x8000)
            return 0;
        w = Create();
        if (!w)
            return 0;
        ShowWindow(w->hwnd, SW_SHOWNORMAL);
    } else {
        SetWindowPos(w->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    }
    tKEYFRAMESOURCE copy = *source;
    VideoFxWnd_SetTarget(w, &copy);
    if (!forceChooser && w->currentFx)
        return 1;
    VideoFxWnd_BeginUndo(w, VFXEDIT_CHAIN);
    VideoFxWnd_SaveUndoImage(w);
    w->undoChanged = RunChooser(w) != 0;
    VideoFxWnd_EndUndo(w, w->undoChanged ? 1 : 0);
    if (s_Wnd != w)
        return 0;
    VideoFxWnd_FillChainStrip(w);
    HandStripTheSource(w);
    if (VideoFx_GetCount(VideoFxWnd_GetChain(w)) == 0)
        CloseLater(w);
    return 1;
}

int VideoFxWnd_Detach(tVIDEOFXWND* wnd)
{
    if (!wnd || !wnd->owner || (wnd->flags & VFXWF_DETACHED))
        return 21;
    HWND focus = GetFocus();
    wnd->flags |= VFXWF_DETACHED;
    DestroyPage(wnd);
    wnd->currentFx = nullptr;
    wnd->owner = nullptr;
    tKEYFRAMESOURCE empty = {};
    KeyframeStrip_SetSource(wnd->strip, &empty);
    if (wnd->tabs)
        TabCtrl_DeleteAllItems(wnd->tabs);
    UpdateTitle(wnd);
    InvalidateRect(wnd->view, nullptr, TRUE);
    if (focus && IsWindow(focus))
        SetFocus(focus);
    return 0;
}

int VideoFxWnd_RebindTarget(tVIDEOFXWND* wnd)
{
    if (!wnd)
        return 21;
    wnd->project = g_CurrentProject;
    void* owner = nullptr;
    if (IsEventKind(wnd->kind)) {
        tEVENT* e = wnd->project ? EventGroup_FindEventById(wnd->project, nullptr, wnd->identity) : nullptr;
        owner = IsVideoEvent(e) ? e : nullptr;
    } else if (IsTrackKind(wnd->kind)) {
        owner = wnd->project ? Project_FindTrackById(wnd->project, static_cast<uint32_t>(wnd->identity)) : nullptr;
    } else if (wnd->kind == VFXTARGET_OUTPUT) {
        owner = wnd->project;
    }
    if (!owner) {
        CloseLater(wnd);
        return 21;
    }
    tKEYFRAMESOURCE src = {};
    src.kind = wnd->kind;
    src.owner = owner;
    src.index = wnd->current;
    VideoFxWnd_SetTarget(wnd, &src);
    return 0;
}

void VideoFxWnd_Close()
{
    if (s_Wnd)
        DestroyWindow(s_Wnd->hwnd);
}

NKRESULT VideoFxWnd_BeginUndo(tVIDEOFXWND* wnd, int32_t editKind)
{
    if (!wnd || !wnd->project)
        return NK_S_FALSE;
    if (wnd->undoDepth++ > 0)
        return NK_S_OK;
    wnd->undoChanged = false;
    wchar_t name[260] = L"";
    if (wnd->currentFx)
        PlugInTree_GetVideoPlugInName(name, wnd->currentFx, 260);
    NKRESULT hr = EditTx_Begin(wnd->project, editKind, name);
    if (NK_FAILED(hr)) {
        wnd->undoDepth = 0;
        return hr;
    }
    wnd->flags |= VFXWF_UNDOOPEN;
    return hr;
}

NKRESULT VideoFxWnd_SaveUndoImage(tVIDEOFXWND* wnd)
{
    if (!wnd || !wnd->project || !(wnd->flags & VFXWF_UNDOOPEN) || (wnd->flags & VFXWF_DETACHED))
        return NK_S_FALSE;
    tPROJECT* p = wnd->project;
    switch (wnd->kind) {
    case VFXTARGET_EVENT:
        return EditTx_SaveEvent(p, static_cast<tEVENT*>(wnd->owner), UNDOSAVE_EVENTFX, 0);
    case VFXTARGET_FADEIN:
    case VFXTARGET_FADEOUT:
    case VFXTARGET_GENERATOR:
        return EditTx_SaveEvent(p, static_cast<tEVENT*>(wnd->owner), UNDOSAVE_EVENT, 0);
    case VFXTARGET_TRACK: case VFXTARGET_TRACKMASK: case VFXTARGET_COMPOSITE: case VFXTARGET_PARENTCOMPOSITE:
        return EditTx_SaveTrack(p, static_cast<tTRACK*>(wnd->owner), UNDOSAVE_VIDEOBLOCK, 0);
    case VFXTARGET_OUTPUT:
        return EditTx_SaveProjectPart(p, nullptr, UNDOSAVE_OUTPUTFX, 0);
    default:
        return NK_S_FALSE;
    }
}

NKRESULT VideoFxWnd_EndUndo(tVIDEOFXWND* wnd, int changed)
{
    if (!wnd || wnd->undoDepth <= 0)
        return NK_S_FALSE;
    if (changed)
        wnd->undoChanged = true;
    if (--wnd->undoDepth > 0)
        return NK_S_OK;
    wnd->flags &= ~VFXWF_UNDOOPEN;
    tPROJECT* p = wnd->project;
    // Unchanged: the step is dropped without restoring anything.
    if (wnd->undoChanged)
        EditTx_MarkDirty(p);
    const NKRESULT hr = EditTx_End(p, 0);
    wnd->undoChanged = false;
    return hr;
}

void VideoFxWnd_SetFxEditTime(tNKVIDEOFILTERCACHE* fx, int64_t time)
{
    if (fx)
        NkVideoKeyframe_SetTransformParam(fx, time, -1, -1);
}

void VideoFxWnd_SetCurrentFxEditTime(tVIDEOFXWND* wnd, int64_t time)
{
    if (wnd && wnd->currentFx)
        VideoFxWnd_SetFxEditTime(wnd->currentFx, time);
}

void VideoFxWnd_InstallHooks()
{
    tVIDEOFXHOOKS hooks = VideoFx_GetHooks();
    hooks.pfnWndIsOpen = HookIsOpen;
    hooks.pfnWndBeginUndo = HookBeginUndo;
    hooks.pfnWndEndUndo = HookEndUndo;
    hooks.pfnWndPostMessage = HookPostMessage;
    hooks.pfnWndOpen = HookOpen;
    hooks.pfnWndDetachTarget = HookDetach;
    VideoFx_SetHooks(&hooks);
}

// ---- The shell's services ----

void VideoFxWnd_DetachTarget(tDOCKITEM*)
{
    if (s_Wnd)
        VideoFxWnd_Detach(s_Wnd);
}

void VideoFxWnd_OnChange(uint32_t changes, uint32_t projectChanges)
{
    tVIDEOFXWND* w = s_Wnd;
    if (!w || (w->flags & VFXWF_DETACHED))
        return;
    CheckTarget(w);
    if (w->flags & VFXWF_DETACHED)
        return;
    const bool timeline = IsTrackKind(w->kind) || w->kind == VFXTARGET_OUTPUT;
    if ((timeline && ((projectChanges & 0x200000) || (changes & 0x800))) || (projectChanges & 0x88))
        SetTimer(w->hwnd, kTimerRefresh, 250, nullptr);
    if (changes & VFX_CHANGE_KEYFRAMES)
        KeyframeStrip_InvalidateKeys(w->strip);
}

NKRESULT VideoFxWnd_Open(int targetKind, tPROJECT* project, int index)
{
    tKEYFRAMESOURCE src = {};
    src.kind = targetKind;
    src.owner = project ? project : g_CurrentProject;
    src.index = index;
    return VideoFxWnd_OpenSource(&src, 0, nullptr) ? NK_S_OK : NK_S_FALSE;
}
