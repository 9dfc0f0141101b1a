// The Video FX window: target model, opening and retargeting, detaching and finding the target
// again, the tab per plug-in, the plug-in's page of sliders, the keyframe strip under it, the
// window's undo steps and its private messages.
#include "plugins/videofx/video_fx_wnd.h"
#include "framework/helpers.h"
#include "plugins/videofx/video_fx_wnd_internal.h"

#include <commctrl.h>
#include <string.h>
#include <wchar.h>
#include <windowsx.h>

#include <algorithm>
#include <new>
#include <vector>

#include "framework/skin.h"
#include "include/event.h"
#include "include/media.h"
#include "include/take.h"
#include "media/media.h"
#include "media/media_meta_readers.h"
#include "include/prefs.h"
#include "include/project.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/event.h"
#include "model/event_groups.h"
#include "model/model_util.h"
#include "model/output_fx.h"
#include "model/param_set.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/track.h"
#include "model/video_fx.h"
#include "nkhelp.h"
#include "nkkernel.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "plugins/catalog/plugin_catalog.h"
#include "plugins/chooser/plugin_chain.h"
#include "plugins/chooser/plugin_chooser.h"
#include "plugins/plugins.h"
#include "timeline/timeline.h"
#include "timeline/dock_client.h"
#include "timeline/window_hooks.h"
#include "tracks/keyframes/keyframe_strip.h"

namespace {

const wchar_t kViewClass[] = L"Tovin.VFxViewParent";
const wchar_t kPageClass[] = L"vfx.PropPageSite";
const wchar_t kOverlayClass[] = L"Tovin.Class.VideoFx.Plexi";
constexpr UINT_PTR kTimerRefresh = VFX_TIMER_REFRESH;
// The dock slot that identifies this window: VideoFxWnd_Get looks the record up by it, and
// OnCreate refuses a second window while it is taken.
constexpr uint32_t kFrameSlot = 20;
constexpr int kPageWidth = 360;
// The item can be docked.
constexpr uint32_t DIF_DOCKABLE_ITEM = 0x1;

// What the newest parameter step was about: a change of the same plug-in at the same edit time
// joins it. One for the program; it outlives the window.
struct tUNDOMERGEKEY {
    void*   owner;
    int32_t extra;
    int32_t index;
    int64_t editTime;
};
// An index of -1 means there is no step to join. BeginUndoNamed fills the key for each new step;
// ResetUndoMerge clears it.
tUNDOMERGEKEY s_MergeKey = {nullptr, 0, -1, 0};

bool IsSingleFxTarget(int32_t kind)
{
    return VfxLayout_IsSingleFxTarget(kind);
}

// For these four kinds the owner pointer is a tEVENT. The casts in EventOf and in the length
// functions rest on this list, so a new event kind has to be added here.
bool IsEventKind(int32_t kind)
{
    return kind == VFXTARGET_EVENT || kind == VFXTARGET_GENERATOR || kind == VFXTARGET_FADEIN || kind == VFXTARGET_FADEOUT;
}

// For these four kinds the owner pointer is a tTRACK, which TrackOf and SaveUndoImage rely on when
// they cast.
bool IsTrackKind(int32_t kind)
{
    return kind == VFXTARGET_TRACK || kind == VFXTARGET_TRACKMASK || kind == VFXTARGET_COMPOSITE ||
           kind == VFXTARGET_PARENTCOMPOSITE;
}

// Doubles as a type test: any other kind gives null. It says nothing about whether the event still
// exists; CheckTarget finds that out.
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
    // The wanted pointer is compared and not read through, so an address whose track is already
    // gone simply gives false.
    tNKLIST* tracks = Tracks(p);
    for (int32_t i = 0; tracks && i < tracks->nCount; ++i)
        if (static_cast<tTRACK**>(tracks->pItems)[i] == track)
            return true;
    return false;
}

// Searches the events of each track by address. As with tracks, the pointer is not followed, so
// callers may ask about an event that was deleted and must do so before casting it.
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

// The generated media an event shows through its active take, when a generator plug-in draws it.
tMEDIA* GeneratedMediaOf(const tEVENT* e)
{
    // Null for an event that is not video, has no active take or media, or whose media has an
    // empty generator list. Callers use the result both as a test and as the media to work on.
    tMEDIA* m = IsVideoEvent(e) && e->pActiveTake ? e->pActiveTake->pMedia : nullptr;
    return m && m->ppGenPlugInList && VideoFx_GetCount(*reinterpret_cast<tNKLIST**>(m->ppGenPlugInList)) > 0 ? m : nullptr;
}

// Stays 0 when there is no generated media or no control to ask. SetTarget refuses a generator
// target with a length of 0 or less.
int64_t GeneratedLength(const tEVENT* e)
{
    tMEDIA* m = GeneratedMediaOf(e);
    INkMediaGenerator* control = nullptr;
    int64_t length = 0;
    if (m && NK_SUCCEEDED(MediaGen_GetControl(m, &control))) {
        control->GetLength(&length);
        control->Release();
    }
    return length;
}

// A media of the project's pool, by pointer (pointers from messages are checked this way).
tMEDIA* PoolMedia(tPROJECT* p, const void* media)
{
    if (!p || !media || !p->mediaPool.bTree)
        return nullptr;
    tMEDIA* found = nullptr;
    // The predicate answers 0 for a match and 1 to go on. It compares addresses alone, so a stale
    // pointer from a message is not followed.
    MediaPool_FindIf(
        &p->mediaPool, [](tMEDIA* m, void* wanted) { return m == wanted ? 0 : 1; }, const_cast<void*>(media), &found);
    return found == media ? found : nullptr;
}

// The longest video stream of a media.
int64_t LongestVideo(const tMEDIA* m)
{
    int64_t length = 0;
    for (int32_t i = 0; m && i < Media_GetStreamCount(m); ++i) {
        const tMEDIASTREAM* s = Media_GetStream(const_cast<tMEDIA*>(m), i);
        if (s->nType == MEDIASTREAM_VIDEO && s->tLength > length)
            length = s->tLength;
    }
    return length;
}

// The larger of the project's length and the extent of the main track view: a project of 60
// seconds in a view reaching 90 gives 90.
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
    // wcsncpy writes no terminator when the text fills the space, so the last character is set by
    // hand.
    wcsncpy(out, text, capacity - 1);
    out[capacity - 1] = 0;
}

// Zero-based position of the event on its track, -1 when it is not found. UpdateTitle adds one, so
// the first unnamed event reads "Event 1".
int32_t EventIndexInTrack(const tEVENT* e)
{
    tNKLIST* events = e && e->pTrack ? e->pTrack->pEvents : nullptr;
    for (int32_t i = 0; events && i < events->nCount; ++i)
        if (static_cast<tEVENT**>(events->pItems)[i] == e)
            return i;
    return -1;
}

// Fills the two strings the view paints and the window's caption. On a detached window both
// strings become empty and the caption is left as it was.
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
        } else if (w->kind == VFXTARGET_GENERATOR) {
            wcscpy(w->kindTitle, L"Video Media Generator");
            INkMediaGenerator* control = nullptr;
            tMEDIA* m = GeneratedMediaOf(e);
            if (m && NK_SUCCEEDED(MediaGen_GetControl(m, &control))) {
                // The generator's own name comes first; the plug-in's name is used when the
                // control cannot give one.
                if (FAILED(control->GetName(w->targetName, 260)) && w->currentFx)
                    PlugInTree_GetVideoPlugInName(w->targetName, w->currentFx, 260);
                control->Release();
            }
        } else if (e->pszName && e->pszName[0]) {
            wcsncpy(w->targetName, e->pszName, 259);
        } else {
            _snwprintf(w->targetName, 260, L"Event %d", EventIndexInTrack(e) + 1);
        }
    } else if (tTRACK* t = TrackOf(w)) {
        Track_GetDisplayName(t, w->targetName, 260);
    } else if (w->kind == VFXTARGET_MEDIA && w->owner) {
        Media_GetName(static_cast<tMEDIA*>(w->owner), w->targetName, 260, 4);
    }
    // The copies above can fill the buffer to its end without a terminator, so one is forced here
    // for all branches.
    w->targetName[259] = 0;
    wchar_t caption[260];
    // The caption is worked out again from the kind, because kindTitle may by now read
    // "Transition" or "Video Media Generator", while the caption keeps the general form.
    KindTitle(w->kind, caption, 260);
    SetWindowTextW(w->hwnd, caption);
    if (w->view)
        InvalidateRect(w->view, &w->slots[VFXSLOT_TITLE].rect, TRUE);
}

// Describes the present target for the keyframe strip. A detached window gives kind 0 and no
// owner, so nothing is handed out that may be gone; the index and the operations are filled in
// either case.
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
    // Empties the page but keeps the page window itself for the next plug-in. The next sibling is
    // fetched before the destroy, because a destroyed window can no longer be asked for it.
    HWND child = GetWindow(w->page, GW_CHILD);
    while (child) {
        HWND next = GetWindow(child, GW_HWNDNEXT);
        DestroyWindow(child);
        child = next;
    }
    // With a count of 0, RefreshPageValues and OnSlider turn back early and SelectPlugIn knows
    // that it has to build the page.
    w->pageParams = 0;
}

// Maps a value to the slider's 0 to 1000, rounded to the nearest step: 0.5 in a range of -1 to 1
// gives 750. An empty or reversed range gives 0 instead of a division by zero.
int SliderPos(float value, float lo, float hi)
{
    return hi > lo ? static_cast<int>((value - lo) / (hi - lo) * 1000.0f + 0.5f) : 0;
}

// Each parameter owns two control ids, the even offset for the slider and the odd one for its
// text: parameter 3 has offsets 6 and 7 from IDC_VFX_PARAM0.
void SetValueText(HWND page, int i, float value)
{
    wchar_t text[32];
    _snwprintf(text, 32, L"%.3f", value);
    SetDlgItemTextW(page, IDC_VFX_PARAM0 + 2 * i + 1, text);
}

// Brings sliders and texts to the plug-in's present values. The callers move the plug-in to the
// wanted edit time first. TBM_SETPOS sends no WM_HSCROLL, so this does not come back through
// OnSlider as an edit.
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
        // The range starts as 0 to 1 and stands if the plug-in does not fill it in.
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
    // The flag is set first and cleared at the very end, so each early return leaves the plug-in
    // marked as having no page. ShowPlugInHelp reads the same flag.
    w->flags |= VFXWF_NOPAGE;
    tNKVIDEOFILTERCACHE* fx = w->currentFx;
    if (!w->page || !fx || !fx->pPlugin)
        return;
    INkVideoParamInfo* info = nullptr;
    // A plug-in that names no parameters has no page.
    if (FAILED(fx->pPlugin->QueryInterface(IID_INkVideoParamInfo, reinterpret_cast<void**>(&info))) || !info)
        return;
    DWORD count = 0;
    reinterpret_cast<INkVideoPlugIn*>(fx->pPlugin)->GetParamCount(&count);
    if (count == 0) {
        info->Release();
        return;
    }
    const int width = kPageWidth;
    HFONT font = NkGetUIFont(100);
    // At most 32 parameters get a row. Rows are 28 pixels apart from 8 down, so the third one
    // starts at y = 64.
    for (DWORD i = 0; i < count && i < 32; ++i) {
        wchar_t name[64] = L"";
        info->GetParamInfo(i, name, 64, nullptr, nullptr, nullptr);
        const int y = 8 + static_cast<int>(i) * 28;
        HWND label = CreateWindowExW(0, L"Static", name, WS_CHILD | WS_VISIBLE, 8, y + 4, 90, 18, w->page, nullptr, nullptr,
                                     nullptr);
        HWND slider = CreateWindowExW(0, TRACKBAR_CLASSW, nullptr, WS_CHILD | WS_VISIBLE | WS_TABSTOP | TBS_HORZ | TBS_NOTICKS,
                                      100, y, width - 180, 24, w->page,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_VFX_PARAM0 + 2 * i)), nullptr, nullptr);
        // The range has to match SliderPos and the reverse step in OnSlider, which both count in
        // thousandths.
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
    w->pageWidth = width;
    // Eight pixels above and below the rows: five parameters give 16 + 140 = 156.
    w->pageHeight = 16 + 28 * w->pageParams;
    // A plug-in with its own page shows it under the sliders.
    INkVideoPlugInPage* own = nullptr;
    if (SUCCEEDED(fx->pPlugin->QueryInterface(IID_INkVideoPlugInPage, reinterpret_cast<void**>(&own))) && own) {
        HWND extra = nullptr;
        // The plug-in's page goes in at the end of the last row, above the lower margin. Its
        // measured size then widens the page if needed and adds to the height.
        if (SUCCEEDED(own->CreatePage(w->page, 0, w->pageHeight - 8, &extra)) && extra) {
            SetWindowLongPtrW(extra, GWLP_ID, IDC_VFX_OWNPAGE);
            RECT r{};
            GetWindowRect(extra, &r);
            w->pageWidth = std::max<int>(w->pageWidth, r.right - r.left);
            w->pageHeight += r.bottom - r.top;
        }
        own->Release();
    }
    w->flags &= ~VFXWF_NOPAGE;
    RefreshPageValues(w);
}

// A slider moved: the plug-in takes the value at the strip's time, which makes it a keyframe there;
// a whole drag is one undo step.
void OnSlider(tVIDEOFXWND* w, HWND slider, int code)
{
    tNKVIDEOFILTERCACHE* fx = w->currentFx;
    const int id = GetDlgCtrlID(slider);
    // Undoes the id scheme of the page: an offset of 6 is parameter 3. Ids outside the rows that
    // were built are refused on the next line.
    const int i = (id - IDC_VFX_PARAM0) / 2;
    if (!fx || !fx->pPlugin || i < 0 || i >= w->pageParams)
        return;
    // The end of a drag closes the step opened by its first movement. If the plug-in accepted no
    // value, undoChanged is still false and the step is dropped.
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
    // The reverse of SliderPos: position 250 in a range of 10 to 50 gives 20.
    const float value = lo + (hi - lo) * static_cast<float>(pos) / 1000.0f;
    // The edit time is set before the undo step begins, because BeginUndoNamed compares the
    // plug-in's current key time to decide whether this change joins the newest step.
    VideoFxWnd_SetCurrentFxEditTime(w, KeyframeStrip_GetCursorTime(w->strip));
    // The first movement opens the step and stores the state before the drag. Later movements
    // change the value alone, so the image is not overwritten by half-dragged values.
    if (!w->sliderGesture) {
        w->sliderGesture = true;
        VideoFxWnd_BeginUndo(w, VFXEDIT_PARAM);
        VideoFxWnd_SaveUndoImage(w);
    }
    if (SUCCEEDED(reinterpret_cast<INkVideoPlugIn*>(fx->pPlugin)->SetParamValue(i, value)))
        w->undoChanged = true;
    SetValueText(w->page, i, value);
    KeyframeStrip_InvalidateKeys(w->strip);
}

LRESULT CALLBACK PageProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tVIDEOFXWND* open = VideoFxWnd_Get();
    // A trackbar reports to its parent with its window handle in lParam; a zero lParam would be
    // the page's own scroll bar and is left alone.
    if (msg == WM_HSCROLL && open && lParam)
        OnSlider(open, reinterpret_cast<HWND>(lParam), LOWORD(wParam));
    if (msg == WM_CTLCOLORSTATIC)
        return reinterpret_cast<LRESULT>(Skin_GetBackgroundBrush());
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// ---- Layout ----

void Layout(tVIDEOFXWND* w)
{
    // The buttons follow the target: a generator offers its media's properties and cannot be
    // removed or bypassed here. It needs the current plug-in and chain already settled, so callers
    // run it last.
    VfxLayout_Run(w);
    const bool any = VideoFx_GetCount(VideoFxWnd_GetChain(w)) > 0;
    const bool target = w->owner && !(w->flags & VFXWF_DETACHED);
    const bool generator = w->kind == VFXTARGET_GENERATOR;
    VfxLayout_ShowButton(w->toolbar, IDC_VFX_MEDIAPROPS, target && generator, target && generator);
    VfxLayout_ShowButton(w->toolbar, IDC_VFX_REMOVE, target && !generator, target && any);
    VfxLayout_ShowButton(w->toolbar, IDC_VFX_CHAIN, target, target);
    VfxLayout_ShowButton(w->toolbar, IDC_VFX_BYPASS, target && !generator, target && any);
    VfxLayout_ShowButton(w->toolbar, IDC_VFX_HELP, true, w->currentFx != nullptr);
    EnableWindow(w->tabs, any);
    if (w->page)
        EnableWindow(w->page, any);
    SendMessageW(w->toolbar, TB_CHECKBUTTON, IDC_VFX_BYPASS,
                 MAKELPARAM(w->currentFx && (w->currentFx->dwFlags & NKVFC_BYPASSED) ? TRUE : FALSE, 0));
}

// ---- Showing a target ----

void ShowTarget(tVIDEOFXWND* w, int32_t kind, void* owner)
{
    w->kind = kind;
    w->owner = owner;
    w->flags &= ~VFXWF_DETACHED;
    // The identity outlives the object. When an undo replaces the owner, RebindTarget looks for
    // the new one by this number; an output target needs none and stores 0.
    if (tEVENT* e = EventOf(w))
        w->identity = e->nId;
    else if (tTRACK* t = TrackOf(w))
        w->identity = t->dwId;
    else if (kind == VFXTARGET_MEDIA && owner)
        w->identity = static_cast<uint32_t>(static_cast<tMEDIA*>(owner)->nMediaId);
    else
        w->identity = 0;
    // Must come before the fade check and the title, since both look at currentFx, which this call
    // sets.
    VideoFxWnd_FillChainStrip(w);
    VideoFxWnd_ShowGeneratorBar(w, kind == VFXTARGET_GENERATOR);
    // A fade of no length whose transition is shown gets the default length, so it can be seen.
    if ((kind == VFXTARGET_FADEIN || kind == VFXTARGET_FADEOUT) && w->currentFx && g_Prefs.defaultTransitionSize > 0) {
        tEVENT* e = static_cast<tEVENT*>(owner);
        // The fades are copied, one of the two is changed through the reference, and the whole set
        // is handed back. A fade that already has a length is left untouched.
        tEVENTFADES fades = *e->pFades;
        int64_t& fade = kind == VFXTARGET_FADEIN ? fades.nFadeIn : fades.nFadeOut;
        if (fade == 0) {
            fade = g_Prefs.defaultTransitionSize;
            if (Event_SetFades(e, &fades) == NK_S_OK && w->project)
                Model_OrChanges(w->project, 0x08 | 0x80);
        }
    }
    UpdateTitle(w);
    VideoFxWnd_RefreshStripLength(w);
    InvalidateRect(w->view, nullptr, TRUE);
}

void HandStripTheSource(tVIDEOFXWND* w)
{
    // The source is a snapshot of kind, owner and current index, so this has to run again after
    // each of them changes, and after the change, not before.
    tKEYFRAMESOURCE src = SourceOf(w);
    KeyframeStrip_SelectRange(&src, 0, 1, -1, -1);
    KeyframeStrip_SetSource(w->strip, &src);
    Layout(w);
    KeyframeStrip_InvalidateKeys(w->strip);
}

// The close is posted and not sent, so the caller can finish its work on the record before the
// window goes away.
void CloseLater(tVIDEOFXWND* w)
{
    PostMessageW(w->hwnd, WM_CLOSE, 0, 0);
}

// ---- The chooser on the target's chain ----

// The chooser's kind for a target: its explorer shows the plug-ins (and packages) that fit.
int32_t ChooserKindOf(int32_t kind)
{
    // Event, track, output and media targets share the default, the ordinary video FX chooser.
    switch (kind) {
    case VFXTARGET_TRACKMASK: return PLUGINCHOOSER_VIDEOFX2;
    case VFXTARGET_FADEIN: case VFXTARGET_FADEOUT: return PLUGINCHOOSER_TRANSITIONS;
    case VFXTARGET_GENERATOR: return PLUGINCHOOSER_GENERATORS;
    case VFXTARGET_COMPOSITE: case VFXTARGET_PARENTCOMPOSITE: return PLUGINCHOOSER_TWOTOONE;
    default: return PLUGINCHOOSER_VIDEOFX;
    }
}

// The length a chain's keyframes are laid over: the event's, the fade's, or none.
int64_t ChainReferenceLength(tVIDEOFXWND* w)
{
    // Kinds other than event and fade, the generator included, get VIDEOFX_NO_LIMIT. The fades are
    // read from the owner, so the target must be attached.
    if (w->kind == VFXTARGET_EVENT)
        return static_cast<tEVENT*>(w->owner)->nLength;
    if (w->kind == VFXTARGET_FADEIN || w->kind == VFXTARGET_FADEOUT) {
        const tEVENT* e = static_cast<tEVENT*>(w->owner);
        return w->kind == VFXTARGET_FADEIN ? e->pFades->nFadeIn : e->pFades->nFadeOut;
    }
    return VIDEOFX_NO_LIMIT;
}

// The cache's stream form as a chain entry's state (what a package saved from the chooser keeps).
void SetEntryState(tPLUGINCHAINENTRY* entry, const tNKVIDEOFILTERCACHE* cache)
{
    // The stream owns its memory and frees it on release, so the bytes are copied into a block of
    // their own, which the entry then owns. If any step fails, the entry simply keeps no state.
    IStream* s = nullptr;
    if (!entry || FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &s)))
        return;
    STATSTG st = {};
    HGLOBAL memory = nullptr;
    // The size is stored in a 32-bit signed field, so an empty stream or one of 2 GB and more is
    // refused.
    if (NK_SUCCEEDED(NkVideoFilterCache_Persist(cache, s)) && SUCCEEDED(s->Stat(&st, STATFLAG_NONAME)) &&
        st.cbSize.QuadPart > 0 && st.cbSize.QuadPart < 0x7FFFFFFF && SUCCEEDED(GetHGlobalFromStream(s, &memory))) {
        const SIZE_T size = static_cast<SIZE_T>(st.cbSize.QuadPart);
        HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
        const void* from = copy ? GlobalLock(memory) : nullptr;
        void* to = from ? GlobalLock(copy) : nullptr;
        if (to) {
            memcpy(to, from, size);
            entry->hState1 = copy;
            entry->cbState1 = static_cast<int32_t>(size);
            // Clearing the variable marks the block as handed over: the free at the end is
            // skipped, and the unlock goes through the entry's handle.
            copy = nullptr;
        }
        if (to)
            GlobalUnlock(entry->hState1);
        if (from)
            GlobalUnlock(memory);
        if (copy)
            GlobalFree(copy);
    }
    s->Release();
}

// A cache made again from a chain entry's state (a loaded package's plug-in), or null.
tNKVIDEOFILTERCACHE* CacheFromState(const tPLUGINCHAINENTRY* entry)
{
    if (!entry->hState1 || entry->cbState1 <= 0)
        return nullptr;
    // The stream made below frees its memory on release, so it works on a copy and the entry keeps
    // its state.
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(entry->cbState1));
    if (!copy)
        return nullptr;
    const void* from = GlobalLock(entry->hState1);
    void* to = GlobalLock(copy);
    if (from && to)
        memcpy(to, from, static_cast<size_t>(entry->cbState1));
    GlobalUnlock(copy);
    GlobalUnlock(entry->hState1);
    IStream* s = nullptr;
    // No stream has taken the copy at this point, so it is freed by hand. Once the stream exists,
    // releasing it does that.
    if (!from || !to || FAILED(CreateStreamOnHGlobal(copy, TRUE, &s))) {
        GlobalFree(copy);
        return nullptr;
    }
    int32_t rows = 0;
    const tNKGUIDMAP* map = VideoFx_GuidMap(&rows);
    tNKVIDEOFILTERCACHE* cache = nullptr;
    const NKRESULT hr = NkVideoFilterCache_Create(s, static_cast<uint32_t>(entry->cbState1), map, rows, &cache);
    s->Release();
    if (!cache)
        return nullptr;
    // A cache that arrives together with a failure is kept if it has cbMissing set; otherwise it
    // is deleted and the caller falls back to making the plug-in afresh.
    if (NK_FAILED(hr) && !cache->cbMissing) {
        NkVideoFilterCache_Delete(cache);
        return nullptr;
    }
    // The restored plug-in gets a cookie of its own, so it does not share one with the plug-in its
    // state was saved from.
    cache->nCookie = NkVideoFilterCache_CreateNewCookie();
    return cache;
}

// Runs the chooser on the chain; on OK the chain is rebuilt from the list, keeping every plug-in
// that stayed (with its keyframes), making those of a loaded package from their states and the
// new ones afresh. 1 when the chain changed.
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
        // The position i goes into the entry as its graph index. After the chooser it leads back
        // to the very plug-in the entry stands for, wherever the user has moved it.
        if (NK_SUCCEEDED(PlugInChain_Insert(chain, -1, c->ident, name, i)))
            SetEntryState(PlugInChain_GetAt(chain, chain->nCount - 1), c);
    }
    chain->nAppliedCount = chain->nCount;
    chain->nTargetLength = ChainReferenceLength(w);
    // The copy is what the chooser's result is compared with. If it could not be made, the
    // condition below fails and the chain stays as it is.
    tPLUGINCHAIN* before = PlugInChain_Copy(chain);
    int32_t selected = w->current;
    tPLUGINCHOOSERREQUEST* request = PlugInChooser_CreateRequest(w->hwnd, L"Plug-In Chooser - Video", ChooserKindOf(w->kind),
                                                                 nullptr, 1, 1, 0, w->owner, &selected, 0);
    int changed = 0;
    // A generated media keeps its generator unless exactly one other generator was chosen.
    auto acceptable = [&] {
        if (w->kind != VFXTARGET_GENERATOR)
            return true;
        const tPLUGINCHAINENTRY* entry = chain->nCount == 1 ? PlugInChain_GetAt(chain, 0) : nullptr;
        return entry && PlugInTree_GetVideoPlugInKind(entry->clsid) == NKVPKIND_GENERATOR;
    };
    if (request && NK_SUCCEEDED(PlugInChooser_Run(request, chain)) && before && PlugInChain_DiffersFrom(chain, before) &&
        acceptable()) {
        tNKLIST* old = *slot;
        tNKLIST* fresh = nullptr;
        // The lock is held to the end of this block, which covers both the moving of the plug-ins
        // and the exchange of the list.
        CProjectLock lock(w->project, 1);
        NkVideoPlugin_CreateCacheList(&fresh);
        for (int32_t i = 0; fresh && i < chain->nCount; ++i) {
            tPLUGINCHAINENTRY* entry = PlugInChain_GetAt(chain, i);
            // Take a chain of A and B from which A was removed and C added: B's entry still
            // carries index 1 and is moved over with its keyframes, while C's index is negative
            // and it is made new.
            tNKVIDEOFILTERCACHE* kept = entry->nGraphIndex >= 0 ? NkVideoPlugin_GetCache(old, entry->nGraphIndex) : nullptr;
            if (kept) {
                NkList_InsertList(fresh, -1, &kept, 1);
                // Each plug-in has one owner. The emptied place in the old list keeps the moved
                // plug-in from being destroyed with it.
                static_cast<tNKVIDEOFILTERCACHE**>(old->pItems)[entry->nGraphIndex] = nullptr;
            } else if (tNKVIDEOFILTERCACHE* made = CacheFromState(entry)) {
                if (NK_SUCCEEDED(NkList_InsertList(fresh, -1, &made, 1)))
                    VideoFx_SetHostContext(made, w->owner, w->kind);
                else
                    NkVideoFilterCache_Delete(made);
            } else if (VideoFx_InsertPlugIn(&fresh, entry->clsid, -1, -1)) {
                VideoFx_SetHostContext(NkVideoPlugin_GetCache(fresh, fresh->nCount - 1), w->owner, w->kind);
            }
        }
        // What was not kept goes with the old list.
        if (old) {
            // Closes the gaps left by the moved plug-ins before the list is destroyed: A, null, C
            // becomes A, C with n = 2, and the one surplus place at the end is cut off.
            int32_t n = 0;
            for (int32_t i = 0; i < old->nCount; ++i) {
                tNKVIDEOFILTERCACHE* c = static_cast<tNKVIDEOFILTERCACHE**>(old->pItems)[i];
                if (c)
                    static_cast<tNKVIDEOFILTERCACHE**>(old->pItems)[n++] = c;
            }
            NkList_DeleteList(old, n, old->nCount - n, 0);
            NkVideoPlugin_DestroyCacheList(old);
        }
        // A generator takes its new plug-in through its control, which lets the frames in flight
        // finish with the old one.
        INkMediaGenerator* control = nullptr;
        tMEDIA* generated = w->kind == VFXTARGET_GENERATOR ? GeneratedMediaOf(static_cast<tEVENT*>(w->owner)) : nullptr;
        if (generated && NK_SUCCEEDED(MediaGen_GetControl(generated, &control))) {
            tNKLIST* released = nullptr;
            // When the control refuses the exchange, the list is put into the media's slot
            // directly, as for the other targets.
            if (FAILED(control->ReplacePlugInList(fresh, &released)))
                *slot = fresh;
            control->Release();
        } else {
            *slot = fresh;
        }
        // The chooser writes the selected row to the variable it was given. A row outside the new
        // chain falls back to the first plug-in.
        w->current = selected >= 0 && selected < VideoFx_GetCount(fresh) ? selected : 0;
        changed = 1;
    }
    if (request)
        PlugInChooser_FreeRequest(request);
    PlugInChain_Free(before, 1);
    PlugInChain_Free(chain, 1);
    if (changed) {
        // Sent once the new chain is in its slot and the lock has been released.
        VideoFx_NotifyChange(w->owner, nullptr);
        Model_OrGeneralChanges(VFX_CHANGE_KEYFRAMES);
    }
    return changed;
}

void RemoveCurrent(tVIDEOFXWND* w)
{
    // Without a tab control the index is -1, and RemovePlugIn then takes the current plug-in.
    VideoFxWnd_RemovePlugIn(w, w->tabs ? TabCtrl_GetCurSel(w->tabs) : -1);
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
    // Output targets are not looked up and count as held. For the others the owner is searched by
    // address before anything reads it.
    bool held = true;
    if (IsEventKind(w->kind))
        held = ProjectHoldsEvent(w->project, w->owner);
    else if (IsTrackKind(w->kind))
        held = ProjectHoldsTrack(w->project, w->owner);
    else if (w->kind == VFXTARGET_MEDIA)
        held = PoolMedia(w->project, w->owner) != nullptr;
    if (!held) {
        VideoFxWnd_Detach(w);
        // While UNDOAPP_MANYSTEP is set the window stays detached, since the objects may be
        // replaced again; the paint handler looks for the target once the flag is gone.
        if (!(g_AppFlags & UNDOAPP_MANYSTEP))
            VideoFxWnd_RebindTarget(w);
        return;
    }
    tNKLIST* chain = VideoFxWnd_GetChain(w);
    bool found = !w->currentFx;
    for (int32_t i = 0; !found && i < VideoFx_GetCount(chain); ++i)
        found = NkVideoPlugin_GetCache(chain, i) == w->currentFx;
    // Three cases call for a refill: the shown plug-in has left the chain, none is shown although
    // the chain has some, or the number of tabs no longer fits.
    if (!found || (!w->currentFx && VideoFx_GetCount(chain) > 0) ||
        TabCtrl_GetItemCount(w->tabs) != VideoFx_GetCount(chain)) {
        VideoFxWnd_FillChainStrip(w);
        HandStripTheSource(w);
    }
}

// ---- Window procedures ----

LRESULT OnPrivate(tVIDEOFXWND* w, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The pointer in lParam comes from outside, so each case looks it up in the project before
    // casting it. The answer is 1 when the request was carried out and 0 when it was refused.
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
    case VFXWM_SHOWGENERATOR:
        if (!ProjectHoldsEvent(w->project, p) || !GeneratedMediaOf(static_cast<tEVENT*>(p)))
            return 0;
        src.kind = VFXTARGET_GENERATOR;
        src.owner = p;
        VideoFxWnd_SetTarget(w, &src);
        // SetTarget can turn a generator down for having no length, so the answer is read from
        // what the window shows afterwards.
        return w->kind == VFXTARGET_GENERATOR && w->owner == p ? 1 : 0;
    case VFXWM_SHOWTRACK:
        if (!ProjectHoldsTrack(w->project, p) || !IsTrackKind(static_cast<int32_t>(wParam)) ||
            static_cast<tTRACK*>(p)->nType != TRACKTYPE_VIDEO)
            return 0;
        src.kind = static_cast<int32_t>(wParam);
        src.owner = p;
        VideoFxWnd_SetTarget(w, &src);
        return 1;
    case VFXWM_SHOWMEDIA:
        if (wParam != 1 || !PoolMedia(w->project, p))
            return 0;
        src.kind = VFXTARGET_MEDIA;
        src.owner = p;
        // The media remembers which of its plug-ins was shown last, and the window opens on that
        // one.
        src.index = static_cast<tMEDIA*>(p)->nMediaFxIndex;
        VideoFxWnd_SetTarget(w, &src);
        return 1;
    case VFXWM_SHOWOUTPUT:
        src.kind = VFXTARGET_OUTPUT;
        src.owner = g_CurrentProject;
        VideoFxWnd_SetTarget(w, &src);
        return 1;
    case VFXWM_RELEASEOWNER:
        // An lParam of 1 means whatever owner is shown; any other value has to be the shown owner
        // itself. A detached window has nothing to release.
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
        // Bit 0x10 asks for the list to be rebuilt. Other notices reset the field to "(Untitled)",
        // because the values have moved on, unless LoadPreset asked for that to be skipped.
        VideoFxWnd_FillPresetList((wParam & 0x10) ? 1 : 0, w, nullptr);
        VideoFxWnd_RefreshStripLength(w);
        return 1;
    case VFXWM_CURSORMOVED: {
        // The time comes by value: low half in wParam, high half in lParam.
        const int64_t t = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(lParam)) << 32) |
                                               static_cast<uint32_t>(wParam));
        if (!w->currentFx || w->kind == VFXTARGET_GENERATOR || w->kind == VFXTARGET_MEDIA || !g_Prefs.syncCursor)
            return 0;
        tKEYFRAMESOURCE s = SourceOf(w);
        // Timeline time becomes time within the target: a cursor at 15 seconds on an event
        // starting at 10 gives 5. A cursor before the start is held at 0.
        const int64_t local = t - KeyframeSource_GetOrigin(&s);
        KeyframeStrip_SetCursorTime(w->strip, local < 0 ? 0 : local, 1);
        return 1;
    }
    default:
        return 0;
    }
}

const wchar_t* TooltipText(tVIDEOFXWND* w, UINT_PTR id)
{
    switch (id) {
    case VFX_BADGE_TOOL: return w->targetName;
    case IDC_VFX_STRIPSTART: return L"Go to Beginning of Event";
    case IDC_VFX_STRIPEND: return L"Go to End of Event";
    case IDC_VFX_SAVEPRESET: return L"Save Preset";
    case IDC_VFX_DELETEPRESET: return L"Delete Preset";
    case IDC_VFX_HELP: return L"Plug-In Help";
    case IDC_VFX_REMOVE: return L"Remove Selected Plug-In";
    case IDC_VFX_CHAIN: return IsSingleFxTarget(w->kind) ? L"Replace Plug-In..." : L"Plug-In Chain...";
    case IDC_VFX_BYPASS: return L"Bypass Plug-In";
    case IDC_VFX_MEDIAPROPS: return L"Media Properties...";
    default: return L"";
    }
}

void RunChooserCommand(tVIDEOFXWND* w)
{
    // The step is opened and its image taken before the chooser runs, so that undo returns to the
    // chain as it was. If nothing was changed, the step is dropped.
    VideoFxWnd_BeginUndo(w, VFXEDIT_CHAIN);
    VideoFxWnd_SaveUndoImage(w);
    w->undoChanged = RunChooser(w) != 0;
    VideoFxWnd_EndUndo(w, w->undoChanged ? 1 : 0);
    VideoFxWnd_FillChainStrip(w);
    HandStripTheSource(w);
    // A window with no plug-in left has nothing to show and closes, which also happens when the
    // chooser is cancelled on an empty chain.
    if (VideoFx_GetCount(VideoFxWnd_GetChain(w)) == 0)
        CloseLater(w);
}

// The preset list drops down over the page, as tall as its items.
void SizePresetDropDown(tVIDEOFXWND* w, bool open)
{
    const RECT& r = w->slots[VFXSLOT_PRESETS].rect;
    const int h = r.bottom - r.top;
    const int items = static_cast<int>(SendMessageW(w->presets, CB_GETCOUNT, 0, 0));
    // The drop-down's height is part of the combo box's own size. With five items and a row of 21
    // pixels it opens to 147 and shrinks back to 21 when it closes.
    SetWindowPos(w->presets, nullptr, 0, 0, r.right - r.left, open ? h * (items + 2) : h,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void OnCommand(tVIDEOFXWND* w, WPARAM wParam)
{
    const int id = LOWORD(wParam);
    switch (id) {
    case IDC_VFX_PRESETS:
        if (HIWORD(wParam) == CBN_SELCHANGE) {
            VideoFxWnd_LoadPreset(w, static_cast<int>(SendMessageW(w->presets, CB_GETCURSEL, 0, 0)));
            Model_OrGeneralChanges(VFX_CHANGE_KEYFRAMES);
        } else if (HIWORD(wParam) == CBN_DROPDOWN || HIWORD(wParam) == CBN_CLOSEUP) {
            SizePresetDropDown(w, HIWORD(wParam) == CBN_DROPDOWN);
        }
        break;
    case IDC_VFX_SAVEPRESET:
        VideoFxWnd_SavePreset(w);
        break;
    case IDC_VFX_DELETEPRESET:
        VideoFxWnd_DeletePreset(w);
        break;
    case IDC_VFX_HELP:
        VideoFxWnd_ShowPlugInHelp(w);
        break;
    case IDC_VFX_CHAIN:
        RunChooserCommand(w);
        break;
    case IDC_VFX_REMOVE:
        RemoveCurrent(w);
        if (VideoFx_GetCount(VideoFxWnd_GetChain(w)) == 0)
            CloseLater(w);
        break;
    case IDC_VFX_BYPASS:
        ToggleBypass(w);
        break;
    case IDC_VFX_MEDIAPROPS:
        VideoFxWnd_ShowMediaProperties(w);
        break;
    default:
        break;
    }
}

LRESULT CALLBACK ViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tVIDEOFXWND* w = VideoFxWnd_Get();
    // During the creation of the view its handle is not stored yet, so w->view is null and its
    // first messages are let through.
    if (!w || (w->view && hwnd != w->view))
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    LRESULT answer = 0;
    if (WindowHook_MenuMessage(hwnd, msg, wParam, lParam, &answer))
        return answer;
    switch (msg) {
    case WM_SIZE:
        Layout(w);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_PAINT: {
        // Painting is when a detached window looks for its target again. This comes before
        // BeginPaint, so whatever the search invalidates is painted in this same pass.
        if ((w->flags & VFXWF_DETACHED) && !(g_AppFlags & UNDOAPP_MANYSTEP))
            VideoFxWnd_RebindTarget(w);
        else
            CheckTarget(w);
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        // The work above can change windows, so the record is looked up again before it is
        // painted.
        if (VideoFxWnd_Get() == w)
            VfxLayout_Paint(w, dc, &ps.rcPaint);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        // Also asked by the flat toolbars for what lies under them.
        RECT box;
        HDC dc = reinterpret_cast<HDC>(wParam);
        if (GetClipBox(dc, &box) != ERROR)
            Skin_DrawBitmap(dc, &box, nullptr, &g_Skin.background);
        return 1;
    }
    case WM_SETCURSOR: {
        POINT pt;
        GetCursorPos(&pt);
        ScreenToClient(hwnd, &pt);
        // The wParam check leaves child windows their own cursors. During a drag the sizing cursor
        // stays even when the mouse runs ahead of the splitter.
        if (reinterpret_cast<HWND>(wParam) == hwnd && (w->splitterDrag || VfxLayout_InSplitter(w, pt.x, pt.y))) {
            SetCursor(Wnd_SystemCursor(IDC_SIZENS));
            return TRUE;
        }
        break;
    }
    case WM_LBUTTONDOWN:
        if (VfxLayout_InSplitter(w, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))) {
            w->splitterDrag = true;
            SetCapture(hwnd);
        }
        return 0;
    case WM_MOUSEMOVE:
        if (w->splitterDrag && GetCapture() == hwnd)
            VfxLayout_DragSplitter(w, GET_Y_LPARAM(lParam));
        return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        if (w->splitterDrag) {
            // Cleared before the capture is released, because ReleaseCapture sends
            // WM_CAPTURECHANGED, which enters this same case again.
            w->splitterDrag = false;
            if (GetCapture() == hwnd)
                ReleaseCapture();
        }
        return 0;
    case WM_LBUTTONDBLCLK:
        if (VfxLayout_InSplitter(w, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)))
            VfxLayout_ToggleCollapsed(w);
        return 0;
    case WM_HELP: {
        const HELPINFO* info = reinterpret_cast<const HELPINFO*>(lParam);
        if (info && info->iContextType == HELPINFO_WINDOW) {
            w->lastHelpContext = VfxLayout_HelpContext(w, static_cast<HWND>(info->hItemHandle), info->MousePos);
            if (w->lastHelpContext)
                NkHelp_ContextHelp(NKHELP_WINHELP, hwnd, w->lastHelpContext, HELP_CONTEXTPOPUP, nullptr);
            return 1;
        }
        return 0;
    }
    case WM_COMMAND:
        OnCommand(w, wParam);
        return 0;
    case WM_NOTIFY: {
        const NMHDR* n = reinterpret_cast<const NMHDR*>(lParam);
        if (n->code == TTN_GETDISPINFOW) {
            auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
            // For a tool that is itself a window, idFrom holds the window's handle and not an id,
            // so the control id is fetched from it.
            const UINT_PTR id = (info->uFlags & TTF_IDISHWND) ? static_cast<UINT_PTR>(GetDlgCtrlID(
                                                                     reinterpret_cast<HWND>(n->idFrom)))
                                                              : n->idFrom;
            // The tooltip's buffer has 80 characters: 79 for the text and one for the terminator,
            // which wcsncpy does not write for longer names.
            wcsncpy(info->szText, TooltipText(w, id), 79);
            info->szText[79] = 0;
            info->lpszText = info->szText;
            return 0;
        }
        if (n->hwndFrom == w->tabs && n->code == TCN_SELCHANGE) {
            const int32_t index = TabCtrl_GetCurSel(w->tabs);
            // The order matters: the index is stored first, then the plug-in and its page are
            // changed, and the strip gets its source last because that source is built from the
            // stored index.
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
    case WM_DESTROY:
        w->flags |= VFXWF_DESTROYING;
        // Detaching on the way out lets the strip and the page drop the owner while their windows
        // can still be reached.
        VideoFxWnd_Detach(w);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK OverlayProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The overlay turns a click into a command carrying its own control id and posts it to the
    // parent, so it behaves like a button without being one.
    if (msg == WM_LBUTTONUP)
        PostMessageW(GetParent(hwnd), WM_COMMAND, GetDlgCtrlID(hwnd), 0);
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool RegisterClasses()
{
    static bool done = false;
    // The mark is set after everything has succeeded, so a failed attempt is tried again the next
    // time. A class that is already there counts as success.
    if (done)
        return true;
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES | ICC_TAB_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&icc);
    if (!TrackView_RegisterClass(GetModuleHandleW(nullptr)))
        return false;
    WNDCLASSW wc = {};
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = Wnd_SystemCursor(IDC_ARROW);
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = ViewProc;
    wc.lpszClassName = kViewClass;
    if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    wc.style = 0;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpfnWndProc = PageProc;
    wc.lpszClassName = kPageClass;
    if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    done = true;
    return true;
}

void CreateChildren(tVIDEOFXWND* w, HWND host)
{
    RECT client;
    GetClientRect(host, &client);
    w->view = CreateWindowExW(WS_EX_CONTROLPARENT, kViewClass, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                              client.right, client.bottom, host, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_VFX_VIEW)),
                              nullptr, nullptr);
    // Returning without a view makes WM_CREATE answer -1, which ends the creation of the host
    // window.
    if (!w->view)
        return;
    HFONT font = NkGetUIFont(100);
    // The children start with token sizes; the layout at the end of this function places them, so
    // it must stay the last step.
    RECT stripRect = {0, 0, 10, 10};
    KeyframeStrip_CreateWindow(w->strip, w->view, IDC_VFX_STRIP, &stripRect);
    w->tabs = CreateWindowExW(0, WC_TABCONTROLW, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP, 0, 0, 10,
                              10, w->view, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_VFX_TABS)), nullptr, nullptr);
    SendMessageW(w->tabs, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    // In both fields -1 means none: no tab is being dragged and no drop mark is shown. Zero would
    // be the first tab.
    w->tabDragFrom = -1;
    w->dropMark = -1;
    // The record travels as the subclass's reference data, so the tab procedure gets it without a
    // lookup.
    SetWindowSubclass(w->tabs, VfxTabs_SubclassProc, 1, reinterpret_cast<DWORD_PTR>(w));
    TabCtrl_SetImageList(w->tabs, VfxLayout_CreateSwitchImages());
    static const int kButtons[] = {IDC_VFX_MEDIAPROPS, IDC_VFX_CHAIN, IDC_VFX_REMOVE, IDC_VFX_BYPASS, IDC_VFX_HELP};
    w->toolbar = VfxLayout_CreateToolbar(w, IDC_VFX_TOOLBAR, kButtons, 5);
    w->slots[VFXSLOT_TOOLBAR].flags |= VFXSLOTF_KEEPALIVE;
    w->presets = CreateWindowExW(0, L"Combobox", nullptr,
                                 WS_CHILD | WS_TABSTOP | WS_VSCROLL | WS_CLIPSIBLINGS | CBS_DROPDOWN | CBS_AUTOHSCROLL, 0,
                                 0, 10, 200, w->view, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_VFX_PRESETS)),
                                 nullptr, nullptr);
    SendMessageW(w->presets, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    // Keeps typed names within the 260-character buffers of the preset functions, terminator
    // included.
    SendMessageW(w->presets, CB_LIMITTEXT, 259, 0);
    static const int kPresetButtons[] = {IDC_VFX_SAVEPRESET, IDC_VFX_DELETEPRESET};
    w->presetBar = VfxLayout_CreateToolbar(w, IDC_VFX_PRESETBAR, kPresetButtons, 2);
    VfxLayout_ShowButton(w->toolbar, IDC_VFX_MEDIAPROPS, false, false);
    w->page = CreateWindowExW(WS_EX_CONTROLPARENT | WS_EX_WINDOWEDGE, kPageClass, nullptr,
                              WS_CHILD | WS_TABSTOP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 10, 10, w->view,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_VFX_PAGE)), nullptr, nullptr);
    w->slots[VFXSLOT_OVERLAY].hwnd = CreateWindowExW(WS_EX_TRANSPARENT, kOverlayClass, L"Plexi", WS_CHILD, 0, 0, 0, 0,
                                                     w->view,
                                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_VFX_OVERLAY)),
                                                     nullptr, nullptr);
    w->slots[VFXSLOT_GRIP].hwnd = CreateWindowExW(0, L"Scrollbar", nullptr, WS_CHILD | SBS_SIZEGRIP, 0, 0, 0, 0, w->view,
                                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_VFX_GRIP)), nullptr,
                                                  nullptr);
    for (int slot : {VFXSLOT_BADGE, VFXSLOT_TITLE, VFXSLOT_PAGEAREA, VFXSLOT_PRESETLABEL})
        w->slots[slot].flags |= VFXSLOTF_PAINTED;
    // The badge's tooltip: the target's name, held up for a minute.
    w->tooltip = w->toolbar ? reinterpret_cast<HWND>(SendMessageW(w->toolbar, TB_GETTOOLTIPS, 0, 0)) : nullptr;
    if (w->tooltip) {
        TOOLINFOW ti = {};
        ti.cbSize = TTTOOLINFOW_V1_SIZE;
        ti.uFlags = TTF_SUBCLASS;
        ti.hwnd = w->view;
        ti.uId = VFX_BADGE_TOOL;
        ti.lpszText = LPSTR_TEXTCALLBACKW;
        SendMessageW(w->tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
        SendMessageW(w->tooltip, TTM_SETDELAYTIME, TTDT_AUTOPOP, 60000);
        SendMessageW(w->tooltip, TTM_ACTIVATE, TRUE, 0);
    }
    w->strip->ownerWindow = host;
    Layout(w);
}

// ---- The dock item ----

tVIDEOFXWND* VideoFxWnd_Of(const tDOCKITEM* item)
{
    return DockClient_Record<tVIDEOFXWND>(item);
}

void OnTimer(tVIDEOFXWND* w)
{
    // Killing the timer first makes it fire once. OnChange starts it anew with the same id, so a
    // burst of changes ends in one refresh 250 ms after the last.
    KillTimer(w->hwnd, kTimerRefresh);
    if (!(w->flags & VFXWF_DETACHED)) {
        VideoFxWnd_SetCurrentFxEditTime(w, KeyframeStrip_GetCursorTime(w->strip));
        VideoFxWnd_RefreshStripLength(w);
    }
}

LRESULT ClientProc(tDOCKITEM* item, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tVIDEOFXWND* w = VideoFxWnd_Of(item);
    HWND hwnd = WindowHook_DockItemWindow(item);
    if (!w)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    if (msg >= VFXWM_SHOWEVENT && msg <= VFXWM_SHOWFADEOUT)
        return OnPrivate(w, msg, wParam, lParam);
    switch (msg) {
    case WM_CREATE:
        w->hwnd = hwnd;
        CreateChildren(w, hwnd);
        // An answer of -1 stops the window from being created when the view could not be made.
        return w->view ? 0 : -1;
    case WM_SIZE:
        if (w->view)
            MoveWindow(w->view, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        return 0;
    case WM_ACTIVATE:
        // Parameter changes merge only while the user stays in the window.
        VideoFxWnd_ResetUndoMerge();
        if (LOWORD(wParam) != WA_INACTIVE && w->owner && !(w->flags & (VFXWF_DESTROYING | VFXWF_DETACHED)) &&
            w->presets && IsWindowVisible(w->presets))
            SetFocus(w->presets);
        break;
    case WM_GETMINMAXINFO:
        reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {100, 100};
        return 0;
    case WM_TIMER:
        if (wParam == kTimerRefresh) {
            OnTimer(w);
            return 0;
        }
        break;
    case WM_NCLBUTTONDBLCLK:
    case WM_LBUTTONDBLCLK:
        // Double clicks on client and caption are swallowed; on a floating caption they fit the page.
        if (msg == WM_NCLBUTTONDBLCLK && wParam == HTCAPTION)
            VfxLayout_FitToPage(w);
        return 0;
    case VFXWM_FITTOPAGE:
        VfxLayout_FitToPage(w);
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) {
            // Escape first ends a tab drag. Otherwise a docked window passes the key on to the
            // main track view, and a floating one does nothing with it.
            if (VideoFxWnd_IsTabDragging(w)) {
                VideoFxWnd_CancelTabDrag(w);
            } else if (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) {
                if (g_MainTrackView && g_MainTrackView->hwnd)
                    SendMessageW(g_MainTrackView->hwnd, WM_KEYDOWN, VK_ESCAPE, 1);
            }
            return 0;
        }
        break;
    case WM_MENUSELECT:
    case WM_ENTERIDLE:
        // Menu help and idle notices belong to the main frame, so they go there when there is one.
        if (HWND frame = WindowHook_FrameWindow())
            return SendMessageW(frame, msg, wParam, lParam);
        break;
    case WM_DESTROY:
        KillTimer(hwnd, kTimerRefresh);
        w->flags |= VFXWF_DESTROYING;
        if (w->undoDepth > 0) {
            // Whatever the nesting, one call has to close the step: a depth of 3 is cut to 1 and
            // EndUndo takes it to 0. Otherwise the project would be left with an open step.
            w->undoDepth = 1;
            VideoFxWnd_EndUndo(w, w->undoChanged ? 1 : 0);
        }
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void OnReparent(tDOCKITEM* item, HWND host)
{
    tVIDEOFXWND* w = VideoFxWnd_Of(item);
    if (!w || !host)
        return;
    // Docking and undocking give the window a new host, so the handle, the view's size, the
    // strip's owner and the caption are all brought to the new one.
    w->hwnd = host;
    if (DockClient_MoveInto(host, &w->view, 1)) {
        RECT r;
        GetClientRect(host, &r);
        MoveWindow(w->view, 0, 0, r.right, r.bottom, TRUE);
    }
    if (w->strip)
        w->strip->ownerWindow = host;
    UpdateTitle(w);
}

// Frees a record New made, whether or not an item took it.
void Free(void* record)
{
    auto* w = static_cast<tVIDEOFXWND*>(record);
    if (!w)
        return;
    // With no item the record no longer counts as open for VideoFxWnd_Get, so code called during
    // the teardown does not pick it up.
    w->item = nullptr;
    // Tab controls and toolbars do not destroy the image lists they were given, so this is done by
    // hand.
    if (HIMAGELIST switches = w->tabs ? TabCtrl_GetImageList(w->tabs) : nullptr)
        ImageList_Destroy(switches);
    for (HWND toolbar : {w->toolbar, w->presetBar}) {
        if (HIMAGELIST images = toolbar ? reinterpret_cast<HIMAGELIST>(SendMessageW(toolbar, TB_GETIMAGELIST, 0, 0))
                                        : nullptr)
            ImageList_Destroy(images);
    }
    KeyframeStrip_Free(w->strip);
    w->strip = nullptr;
    delete w;
}

// The record of a new window with its keyframe strip; null when it cannot be made.
tVIDEOFXWND* New()
{
    auto* w = new (std::nothrow) tVIDEOFXWND();
    if (!w)
        return nullptr;
    w->project = g_CurrentProject;
    if (NK_FAILED(KeyframeStrip_Create(&w->strip, nullptr))) {
        // The strip could not be made, so the record is all there is to free; callers get either a
        // complete record or null.
        delete w;
        return nullptr;
    }
    return w;
}

NKRESULT OnCreate(tDOCKITEM* item, WINDOWPLACEMENT*, void*)
{
    tVIDEOFXWND* w = VideoFxWnd_Of(item);
    // The slot test keeps the program to a single window of this sort.
    if (!w || !DockClient_SlotFree(item, kFrameSlot))
        return NK_E_FAIL;   // one Video FX window
    WNDCLASSW wc = {};
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = Wnd_SystemCursor(IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    wc.lpfnWndProc = OverlayProc;
    wc.lpszClassName = kOverlayClass;
    if (!RegisterClasses() || (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS))
        return -1;
    // Set once everything else has worked. Until then VideoFxWnd_Get answers null, as it asks for
    // a record that has an item.
    w->item = item;
    return NK_S_OK;
}

void OnDestroyClient(tDOCKITEM* item)
{
    // The overlay class is registered for each window in OnCreate, so it is given back here; the
    // view and page classes stay registered.
    UnregisterClassW(kOverlayClass, GetModuleHandleW(nullptr));
    Free(VideoFxWnd_Of(item));
}

LRESULT OnDockDrop(tDOCKITEM* item, void* list, int x, int y, int phase)
{
    return VideoFxWnd_OnDrop(VideoFxWnd_Of(item), list, x, y, phase);
}

const tDOCKITEMOPS kOps = {ClientProc, OnReparent, OnCreate, OnDestroyClient, nullptr, OnDockDrop, nullptr, nullptr};

tVIDEOFXWND* Create()
{
    HWND frame = WindowHook_FrameWindow();
    if (!WindowHook_FrameOpen() || !frame)
        return nullptr;
    // 550 x 450 over the main window.
    RECT main;
    GetWindowRect(frame, &main);
    WINDOWPLACEMENT wp = {sizeof(wp)};
    wp.showCmd = SW_SHOWNORMAL;
    // Half of 550 by 450 is taken from the middle of the main window: a frame from 100 to 1100 has
    // its middle at 600, so x is 325. Negative positions are moved to 0.
    const int x = (main.left + main.right) / 2 - 275, y = (main.top + main.bottom) / 2 - 225;
    wp.rcNormalPosition = {x > 0 ? x : 0, y > 0 ? y : 0, (x > 0 ? x : 0) + 550, (y > 0 ? y : 0) + 450};
    tVIDEOFXWND* w = New();
    if (!w)
        return nullptr;
    // The record goes to the dock item together with Free, the function that disposes of it, so it
    // is not deleted here when the item fails.
    tDOCKITEM* item = DockClient_Create(DIF_DOCKABLE_ITEM, w, Free, &kOps, L"", &wp, kFrameSlot);
    return item ? VideoFxWnd_Of(item) : nullptr;
}

// The video FX hooks of the model.
bool HookIsOpen()
{
    return VideoFxWnd_Get() != nullptr;
}

NKRESULT HookBeginUndo(int32_t kind)
{
    tVIDEOFXWND* w = VideoFxWnd_Get();
    if (!w)
        return NK_S_FALSE;
    NKRESULT hr = VideoFxWnd_BeginUndo(w, kind);
    // The image is taken right after the step opens, before the caller makes its change. On
    // failure the caller gets the result and nothing is stored.
    if (NK_SUCCEEDED(hr))
        VideoFxWnd_SaveUndoImage(w);
    return hr;
}

void HookEndUndo(int abandon)
{
    tVIDEOFXWND* w = VideoFxWnd_Get();
    if (!w)
        return;
    // Abandoning does not take back a change already noted: if an inner edit has set undoChanged,
    // the step is still kept.
    if (!abandon)
        w->undoChanged = true;
    VideoFxWnd_EndUndo(w, abandon ? 0 : 1);
}

void HookPostMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (tVIDEOFXWND* w = VideoFxWnd_Get())
        PostMessageW(w->hwnd, msg, wParam, lParam);
}

void HookOpen(int32_t kind, void* owner, const RECT* from)
{
    tKEYFRAMESOURCE src = {};
    src.kind = kind;
    src.owner = owner;
    // A negative index leaves the choice to SetTarget: the first plug-in for targets with a single
    // one, otherwise the current index if it fits the chain.
    src.index = -1;
    VideoFxWnd_OpenSource(&src, 0, from);
}

int HookRunChainMenu(int32_t kind, void* owner, HWND ownerWindow, POINT screen)
{
    if (!VideoFx_RunChainMenu(kind, owner, ownerWindow, screen))
        return 0;
    tKEYFRAMESOURCE src = {};
    src.kind = kind;
    src.owner = owner;
    src.index = -1;
    // The window opens with the chooser forced, even when the chain already has plug-ins.
    VideoFxWnd_OpenSource(&src, 1, nullptr);
    return 1;
}

void HookShowTarget(int32_t kind, void* owner, int32_t index)
{
    tVIDEOFXWND* w = VideoFxWnd_Get();
    // A target that is already shown with the same index is left alone, which avoids rebuilding
    // the tabs and the page.
    if (!w || (!(w->flags & VFXWF_DETACHED) && w->kind == kind && w->owner == owner && w->current == index))
        return;
    tKEYFRAMESOURCE src = {};
    src.kind = kind;
    src.owner = owner;
    src.index = index;
    // Index 0 is the chain's first plug-in, not "keep the one shown".
    if (index == 0)
        w->current = 0;
    VideoFxWnd_SetTarget(w, &src);
}

void HookFollowCursor(int64_t time)
{
    tVIDEOFXWND* w = VideoFxWnd_Get();
    // Sent and not posted, so the strip has moved when this returns. The 64-bit time is split into
    // two halves, which the handler of VFXWM_CURSORMOVED joins again.
    if (w && w->hwnd)
        SendMessageW(w->hwnd, VFXWM_CURSORMOVED, static_cast<WPARAM>(static_cast<uint32_t>(time)),
                     static_cast<LPARAM>(static_cast<uint32_t>(static_cast<uint64_t>(time) >> 32)));
}

void HookDetach()
{
    if (tVIDEOFXWND* w = VideoFxWnd_Get())
        VideoFxWnd_Detach(w);
}

} // namespace

// ---- Public operations ----

tVIDEOFXWND* VideoFxWnd_Get()
{
    // A record without an item is still being made or already being freed and does not count as an
    // open window.
    tVIDEOFXWND* w = DockClient_RecordOfSlot<tVIDEOFXWND>(kFrameSlot);
    return w && w->item ? w : nullptr;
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

// Null stands both for no target and for a target without a chain slot. The chain belongs to the
// owner, so the pointer must be fetched again after an edit and not kept.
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
    // Clamps to the chain: with three plug-ins, 7 becomes 2 and -4 becomes 0. An empty chain also
    // gives 0, so an index of 0 does not prove that a plug-in exists.
    const int32_t n = VideoFx_GetCount(VideoFxWnd_GetChain(wnd));
    if (index >= n)
        index = n - 1;
    if (index < 0)
        index = 0;
    wnd->current = index;
    // Output and media targets store the index on their side too, which is how the window returns
    // to the same plug-in next time.
    if (wnd->kind == VFXTARGET_OUTPUT && wnd->project)
        Project_SetCurrentOutputFx(wnd->project, index);
    if (wnd->kind == VFXTARGET_MEDIA && wnd->owner && !(wnd->flags & VFXWF_DETACHED))
        static_cast<tMEDIA*>(wnd->owner)->nMediaFxIndex = index;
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
    // The page is rebuilt for another plug-in, or when there are no sliders to go on with.
    // Otherwise the page and its preset list stay.
    if (fx != wnd->currentFx || !wnd->pageParams) {
        wnd->currentFx = fx;
        // The edit time has to be set before the page is built, since BuildPage ends by reading
        // the plug-in's values.
        VideoFxWnd_SetCurrentFxEditTime(wnd, KeyframeStrip_GetCursorTime(wnd->strip));
        BuildPage(wnd);
        VideoFxWnd_FillPresetList(1, wnd, nullptr);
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
    // At most 33 tabs are made.
    for (int32_t i = 0; i < n && i < 33; ++i) {
        wchar_t name[260] = L"";
        PlugInTree_GetVideoPlugInName(name, NkVideoPlugin_GetCache(chain, i), 260);
        if (!name[0])
            wcscpy(name, L"(missing plug-in)");
        TCITEMW item = {};
        item.mask = TCIF_TEXT | TCIF_IMAGE;
        item.pszText = name;
        item.iImage = (NkVideoPlugin_GetCache(chain, i)->dwFlags & NKVFC_BYPASSED) ? 1 : 0;
        TabCtrl_InsertItem(wnd->tabs, i, &item);
    }
    if (wnd->current >= n)
        wnd->current = n - 1;
    if (wnd->current < 0)
        wnd->current = 0;
    // Forgetting the plug-in makes SelectPlugIn build the page anew even if the same one is chosen
    // again. An empty chain passes -1, which leaves no plug-in current.
    wnd->currentFx = nullptr;
    VideoFxWnd_SelectPlugIn(wnd, n > 0 ? wnd->current : -1);
}

void VideoFxWnd_RemovePlugIn(tVIDEOFXWND* w, int32_t index)
{
    tNKLIST** slot = w ? VideoFx_ChainSlot(w->kind, w->owner) : nullptr;
    const int32_t n = slot ? VideoFx_GetCount(*slot) : 0;
    // The plug-in at the index, else the current one.
    tNKVIDEOFILTERCACHE* fx = index >= 0 && index < n ? NkVideoPlugin_GetCache(*slot, index) : w ? w->currentFx : nullptr;
    if (!fx || n == 0)
        return;
    const bool fade = w->kind == VFXTARGET_FADEIN || w->kind == VFXTARGET_FADEOUT;
    if (NK_FAILED(VideoFxWnd_BeginUndo(w, fade ? VFXEDIT_REMOVETRANSITION : VFXEDIT_REMOVE)))
        return;
    // Nothing has been touched yet, so without an image the removal is given up and the empty step
    // dropped; going on would delete something undo could not bring back.
    if (NK_FAILED(VideoFxWnd_SaveUndoImage(w))) {
        VideoFxWnd_EndUndo(w, 0);
        return;
    }
    // The page and currentFx are let go before the plug-in is deleted, so that nothing in the
    // window still points at it.
    DestroyPage(w);
    w->currentFx = nullptr;
    {
        CProjectLock lock(w->project, 1);
        for (int32_t i = 0; i < (*slot)->nCount; ++i) {
            if (NkVideoPlugin_GetCache(*slot, i) == fx) {
                // Under the lock the plug-in leaves the list first and is deleted after that, so
                // the list at no time holds a deleted entry.
                NkList_DeleteList(*slot, i, 1, 0);
                NkVideoFilterCache_Delete(fx);
                break;
            }
        }
    }
    const int32_t left = VideoFx_GetCount(*slot);
    // Removing the last of three leaves two, and index 2 becomes 1. With none left, the index ends
    // at 0.
    if (w->current >= left)
        w->current = left - 1;
    if (w->current < 0)
        w->current = 0;
    ShowTarget(w, w->kind, w->owner);
    HandStripTheSource(w);
    Model_OrChanges(w->project, 0x08 | 0x800000);
    Model_OrGeneralChanges(VFX_CHANGE_KEYFRAMES);
    if (left == 0)
        KeyframeStrip_SetLength(w->strip, 0);
    // The window already shows the new chain here, so the change count EndUndo raises is that of
    // the plug-in now current, if there is one.
    VideoFxWnd_EndUndo(w, 1);
    Model_OrChanges(w->project, 0x8000000);
}

void VfxWnd_HandStripTheSource(tVIDEOFXWND* w)
{
    HandStripTheSource(w);
}

// The span the strip covers. It is 0 without a target, for a plug-in flagged NKVFC_NOKEYFRAMES and
// for unknown kinds; track and output targets use the whole timeline.
int64_t VideoFxWnd_GetTargetLength(tVIDEOFXWND* wnd)
{
    if (!wnd || (wnd->flags & VFXWF_DETACHED) || !wnd->owner)
        return 0;
    if (wnd->currentFx && (wnd->currentFx->dwFlags & NKVFC_NOKEYFRAMES))
        return 0;
    switch (wnd->kind) {
    case VFXTARGET_EVENT: return static_cast<tEVENT*>(wnd->owner)->nLength;
    case VFXTARGET_GENERATOR: return GeneratedLength(static_cast<tEVENT*>(wnd->owner));
    case VFXTARGET_MEDIA: return LongestVideo(static_cast<tMEDIA*>(wnd->owner));
    case VFXTARGET_FADEIN:
    case VFXTARGET_FADEOUT: {
        tEVENT* e = static_cast<tEVENT*>(wnd->owner);
        const int64_t fade = wnd->kind == VFXTARGET_FADEIN ? e->pFades->nFadeIn : e->pFades->nFadeOut;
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
    // The source is also written to: it gets the operations and the index that was really chosen.
    // A caller that needs its own values must pass a copy.
    if (!wnd || !source)
        return;
    VideoFxKeys_FillOps(&source->ops);
    wnd->flags &= ~VFXWF_DESTROYING;
    const int32_t kind = source->kind;
    if (kind < 1 || kind > 11 || kind == VFXTARGET_PARENTMOTION)
        return;
    // A generated media shows only with a generator that has a length.
    if (kind == VFXTARGET_GENERATOR && GeneratedLength(static_cast<tEVENT*>(source->owner)) <= 0)
        return;
    wnd->project = VideoFx_ProjectOf(kind, source->owner);
    if (!wnd->project)
        wnd->project = g_CurrentProject;
    wnd->kind = kind;
    wnd->owner = source->owner;
    wnd->flags &= ~VFXWF_DETACHED;
    const int32_t n = VideoFx_GetCount(VideoFxWnd_GetChain(wnd));
    // Example with three plug-ins: index 5 becomes 2, and -1 keeps the current one. Index 0 on an
    // ordinary chain matches no branch and keeps it too, which is why HookShowTarget sets current
    // to 0 beforehand.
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
    // With the target starting at 10 and the cursor at 14 the strip starts at 4. A cursor before
    // the start, a generator, or Sync Cursor turned off gives 0.
    if (kind != VFXTARGET_GENERATOR && g_Prefs.syncCursor && g_MainTrackView && g_MainTrackView->cursor >= origin)
        cursor = g_MainTrackView->cursor - origin;
    // The strip gets its source before its cursor. The plug-in's edit time is then read back from
    // the strip, and the page shows the values last, for that time.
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
    tVIDEOFXWND* w = VideoFxWnd_Get();
    if (!w) {
        // With Shift held no new window is opened; one that is open already still takes the
        // target.
        if (GetKeyState(VK_SHIFT) & 0x8000)
            return 0;
        w = Create();
        if (!w)
            return 0;
    } else if (GetWindowLongW(w->hwnd, GWL_STYLE) & WS_CHILD) {
        SetFocus(w->hwnd);
    } else {
        SetWindowPos(w->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    }
    // SetTarget writes into the source, and the caller's is const.
    tKEYFRAMESOURCE copy = *source;
    VideoFxWnd_SetTarget(w, &copy);
    // Without force, a target that already has a plug-in is just shown; an empty chain goes on to
    // the chooser.
    if (!forceChooser && w->currentFx)
        return 1;
    VideoFxWnd_BeginUndo(w, VFXEDIT_CHAIN);
    VideoFxWnd_SaveUndoImage(w);
    w->undoChanged = RunChooser(w) != 0;
    VideoFxWnd_EndUndo(w, w->undoChanged ? 1 : 0);
    // The chooser hands control to the user for a while, so the window is looked up again before
    // the record is used further.
    if (VideoFxWnd_Get() != w)
        return 0;
    VideoFxWnd_FillChainStrip(w);
    HandStripTheSource(w);
    if (VideoFx_GetCount(VideoFxWnd_GetChain(w)) == 0)
        CloseLater(w);
    return 1;
}

tNKVIDEOFILTERCACHE* VideoFxWnd_OpenCompositeMode(tTRACK* track, const RECT* from, int parent)
{
    if (!track)
        return nullptr;
    tKEYFRAMESOURCE src = {};
    src.kind = parent ? VFXTARGET_PARENTCOMPOSITE : VFXTARGET_COMPOSITE;
    src.owner = track;
    src.index = 0;
    VideoFxWnd_OpenSource(&src, 0, from);
    // The chain is read from the track and not from the window, so the result is right even if the
    // window did not open. It is null when the chain is empty.
    tNKLIST** slot = VideoFx_ChainSlot(src.kind, track);
    tNKVIDEOFILTERCACHE* first = slot ? NkVideoPlugin_GetCache(*slot, 0) : nullptr;
    if (first)
        App_OrChanges(&g_PendingChanges, 0x40800);
    return first;
}

int VideoFxWnd_Detach(tVIDEOFXWND* wnd)
{
    // Answers 21 when there was nothing to let go and 0 when the target was released, so a second
    // call does no harm.
    if (!wnd || !wnd->owner || (wnd->flags & VFXWF_DETACHED))
        return 21;
    // Destroying the page and emptying the tabs can move the focus, so it is noted and given back
    // if its window still exists.
    HWND focus = GetFocus();
    wnd->flags |= VFXWF_DETACHED;
    VideoFxWnd_ShowGeneratorBar(wnd, 0);
    DestroyPage(wnd);
    wnd->currentFx = nullptr;
    // The owner is dropped, but kind, identity and current index stay, because RebindTarget needs
    // them to find the target again.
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
        // The event found again must still suit the kind: a generator target also needs its
        // generated media to be there.
        owner = IsVideoEvent(e) && (wnd->kind != VFXTARGET_GENERATOR || GeneratedMediaOf(e)) ? e : nullptr;
    } else if (IsTrackKind(wnd->kind)) {
        owner = wnd->project ? Project_FindTrackById(wnd->project, static_cast<uint32_t>(wnd->identity)) : nullptr;
    } else if (wnd->kind == VFXTARGET_OUTPUT) {
        owner = wnd->project;
    } else if (wnd->kind == VFXTARGET_MEDIA && wnd->project) {
        tMEDIA* m = nullptr;
        if (NK_SUCCEEDED(MediaPool_FindById(&wnd->project->mediaPool, static_cast<int32_t>(wnd->identity), &m)))
            owner = m;
    }
    // With the target gone for good the window closes; 21 tells the caller that nothing is shown.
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
    if (tVIDEOFXWND* w = VideoFxWnd_Get())
        DestroyWindow(w->hwnd);
}

NKRESULT VideoFxWnd_BeginUndo(tVIDEOFXWND* wnd, int32_t editKind)
{
    return VideoFxWnd_BeginUndoNamed(wnd, editKind, nullptr);
}

NKRESULT VideoFxWnd_BeginUndoNamed(tVIDEOFXWND* wnd, int32_t editKind, const wchar_t* text)
{
    if (!wnd || !wnd->project)
        return NK_S_FALSE;
    if (editKind == 0)
        editKind = VFXEDIT_PARAM;
    const int64_t editTime = wnd->currentFx ? wnd->currentFx->nCurrentKeyTime : 0;
    // Two drags at time 5 on the same plug-in become one step. Moving to time 6, choosing another
    // plug-in or leaving the window in between starts a new one.
    if (editKind == VFXEDIT_PARAM && wnd->undoDepth == 0 && s_MergeKey.index >= 0 && s_MergeKey.owner == wnd->owner &&
        s_MergeKey.extra == 0 && s_MergeKey.index == wnd->current && s_MergeKey.editTime == editTime) {
        // Only onto the newest step, and never with steps to redo: they were made after it.
        tUNDOBUFFER* undo = Project_GetUndoManager(wnd->project);
        int32_t top = 0;
        if (undo && UndoStack_GetRecordCount(UndoBuffer_GetRedoStack(undo)) == 0 &&
            NK_SUCCEEDED(UndoStack_GetTopEditKind(UndoBuffer_GetUndoStack(undo), &top)) && top == VFXEDIT_PARAM) {
            // No transaction is opened and VFXWF_UNDOOPEN stays clear, so SaveUndoImage does
            // nothing and the newest step keeps its older image.
            wnd->undoDepth = 1;
            wnd->undoMerged = true;
            wnd->undoChanged = false;
            return NK_S_OK;
        }
    }
    // Steps nest by counting: the outermost call opens the transaction and the inner ones join it,
    // so each Begin needs its End.
    if (wnd->undoDepth++ > 0)
        return NK_S_OK;   // part of the step that is open
    wnd->undoChanged = false;
    wnd->undoMerged = false;
    wchar_t name[260] = L"";
    if (text) {
        wcsncpy(name, text, 259);
        name[259] = 0;
    } else if (wnd->currentFx) {
        PlugInTree_GetVideoPlugInName(name, wnd->currentFx, 260);
    }
    // Noted for every kind of step; whether a later change may join is decided by the kind of the
    // newest step on the stack.
    s_MergeKey = tUNDOMERGEKEY{wnd->owner, 0, wnd->current, editTime};
    NKRESULT hr = EditTx_Begin(wnd->project, editKind, name);
    if (NK_FAILED(hr)) {
        // A step that did not open leaves neither depth nor key behind, so a stray EndUndo does
        // nothing and no later change joins it.
        wnd->undoDepth = 0;
        s_MergeKey.index = -1;
        return hr;
    }
    wnd->flags |= VFXWF_UNDOOPEN;
    return hr;
}

NKRESULT VideoFxWnd_SaveUndoImage(tVIDEOFXWND* wnd)
{
    // Works just inside a step opened by BeginUndoNamed. A merged step, a detached window or no
    // open step gives NK_S_FALSE, which is not a failure.
    if (!wnd || !wnd->project || !(wnd->flags & VFXWF_UNDOOPEN) || (wnd->flags & VFXWF_DETACHED))
        return NK_S_FALSE;
    tPROJECT* p = wnd->project;
    switch (wnd->kind) {
    case VFXTARGET_EVENT:
        return EditTx_SaveEvent(p, static_cast<tEVENT*>(wnd->owner), UNDOSAVE_EVENTFX, 0);
    case VFXTARGET_FADEIN:
    case VFXTARGET_FADEOUT:
        // Transition steps store the event under UNDOSAVE_EVENT, while plain event FX use
        // UNDOSAVE_EVENTFX.
        return EditTx_SaveEvent(p, static_cast<tEVENT*>(wnd->owner), UNDOSAVE_EVENT, 0);
    case VFXTARGET_MEDIA:
        return EditTx_SaveMedia(p, UNDOSAVE_MEDIA, static_cast<tMEDIA*>(wnd->owner));
    case VFXTARGET_GENERATOR: {
        // The generator lives in its media: the step restores the media's settings.
        tMEDIA* m = GeneratedMediaOf(static_cast<tEVENT*>(wnd->owner));
        return m ? EditTx_SaveMedia(p, UNDOSAVE_MEDIA, m) : NK_S_FALSE;
    }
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
    // The mark sticks: once any nested part reports a change, the whole step is kept, even if the
    // outermost call passes 0.
    if (changed)
        wnd->undoChanged = true;
    if (--wnd->undoDepth > 0)
        return NK_S_OK;
    if (wnd->currentFx && wnd->undoChanged) {
        // Never 0: a count of 0 stands for a plug-in never changed.
        wnd->currentFx->nChangeCount = wnd->currentFx->nChangeCount == INT32_MAX ? 1 : wnd->currentFx->nChangeCount + 1;
    }
    // A merged step has no transaction of its own, so it must leave before EditTx_End.
    if (wnd->undoMerged) {
        // The change went into the newest step, which already holds the state before it.
        wnd->undoMerged = false;
        wnd->undoChanged = false;
        return NK_S_OK;
    }
    wnd->flags &= ~VFXWF_UNDOOPEN;
    tPROJECT* p = wnd->project;
    // Unchanged: the step is dropped without restoring anything.
    if (wnd->undoChanged)
        EditTx_MarkDirty(p);
    // The generator is refreshed before the transaction ends, and only if the target is still
    // attached, since the owner pointer is read here.
    if (wnd->undoChanged && wnd->kind == VFXTARGET_GENERATOR && !(wnd->flags & VFXWF_DETACHED))
        VideoFxWnd_GeneratorChanged(static_cast<tEVENT*>(wnd->owner));
    const NKRESULT hr = EditTx_End(p, 0);
    wnd->undoChanged = false;
    return hr;
}

void VideoFxWnd_GeneratorChanged(tEVENT* event)
{
    tMEDIA* m = GeneratedMediaOf(event);
    INkMediaGenerator* control = nullptr;
    if (!m || NK_FAILED(MediaGen_GetControl(m, &control)))
        return;
    // The control draws the media anew, then the media and its subclips are marked as changed, so
    // that other users of it take the new picture.
    control->Refresh();
    control->Release();
    m->dwFlags |= MEDIAF_CONTENTCHANGED;
    if (tPROJECT* p = Event_GetProject(event))
        MediaPool_MarkSubclipsChanged(&p->mediaPool, m);
    App_OrChanges(&g_PendingChanges, CHG_MEDIAPOOL);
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

void VideoFxWnd_ResetUndoMerge()
{
    // The index alone is enough to switch joining off, because BeginUndoNamed asks for it to be 0
    // or more.
    s_MergeKey.index = -1;
}

int VideoFxWnd_GetLastHelpContext(tVIDEOFXWND* wnd)
{
    return wnd ? wnd->lastHelpContext : 0;
}

void VideoFxWnd_FollowPlayPosition(int64_t time)
{
    tVIDEOFXWND* w = VideoFxWnd_Get();
    if (!w || !g_Prefs.syncCursor || !w->currentFx || (w->flags & VFXWF_DETACHED) || !w->owner)
        return;
    int32_t type = 0;
    switch (w->kind) {
    case VFXTARGET_TRACK: type = 23; break;
    case VFXTARGET_COMPOSITE: type = 25; break;
    case VFXTARGET_PARENTCOMPOSITE: type = 24; break;
    // Event, fade, generator, media, mask and output targets are left out: the strip does not
    // follow playback for them.
    default: return;
    }
    tTRACK* t = static_cast<tTRACK*>(w->owner);
    CParamSet* set = reinterpret_cast<CParamSet*>(t->pParamSet);
    const int32_t mode = set ? ParamSet_GetParamMode(set, type, w->current) : 0;
    // The strip follows when the track's parameter set reports mode 1, 2 or 3 for the current
    // plug-in; without a parameter set the mode is 0. Track time is used as it is, held at 0 from
    // below.
    if (mode >= 1 && mode <= 3)
        KeyframeStrip_SetCursorTime(w->strip, time < 0 ? 0 : time, 0);
}

void VideoFxWnd_InstallHooks()
{
    // Starts from the hooks already installed and replaces its own entries, so hooks set by others
    // are kept.
    tVIDEOFXHOOKS hooks = VideoFx_GetHooks();
    hooks.pfnWndIsOpen = HookIsOpen;
    hooks.pfnWndBeginUndo = HookBeginUndo;
    hooks.pfnWndEndUndo = HookEndUndo;
    hooks.pfnWndPostMessage = HookPostMessage;
    hooks.pfnWndOpen = HookOpen;
    hooks.pfnWndDetachTarget = HookDetach;
    hooks.pfnWndShowTarget = HookShowTarget;
    hooks.pfnWndFollowCursor = HookFollowCursor;
    hooks.pfnRunChainMenu = HookRunChainMenu;
    VideoFx_SetHooks(&hooks);
}

// ---- The shell's services ----

void VideoFxWnd_DetachTarget(tDOCKITEM*)
{
    if (tVIDEOFXWND* w = VideoFxWnd_Get())
        VideoFxWnd_Detach(w);
}

void VideoFxWnd_OnChange(uint32_t changes, uint32_t projectChanges)
{
    tVIDEOFXWND* w = VideoFxWnd_Get();
    if (!w || (w->flags & VFXWF_DETACHED))
        return;
    CheckTarget(w);
    // CheckTarget may have let the target go, and the code below needs an attached one.
    if (w->flags & VFXWF_DETACHED)
        return;
    const bool timeline = IsTrackKind(w->kind) || w->kind == VFXTARGET_OUTPUT;
    // Length changes are not handled at once: setting the timer again restarts its 250 ms, so a
    // long drag on the timeline leads to one refresh at its end.
    if ((timeline && ((projectChanges & 0x200000) || (changes & 0x800))) || (projectChanges & 0x88))
        SetTimer(w->hwnd, kTimerRefresh, 250, nullptr);
    if (changes & VFX_CHANGE_KEYFRAMES)
        KeyframeStrip_InvalidateKeys(w->strip);
    // The generator bar shows the media's frame size and length as they are now.
    HWND bar = w->slots[VFXSLOT_GENBAR].hwnd;
    // The bar is looked up each time and may be absent, as it belongs to generator targets.
    if (bar && ((changes & CHG_MEDIAPOOL) || (projectChanges & 0x400)))
        InvalidateRect(bar, nullptr, TRUE);
    // The time display changed: the strip shows times as the timeline does, on its grid.
    if ((changes & VFX_CHANGE_TIMEDISPLAY) && w->strip && g_MainTrackView) {
        // The strip is a track view of its own, so format and grid are copied over and its layout
        // is run again.
        w->strip->view.timeFormat = g_MainTrackView->timeFormat;
        w->strip->view.gridSpacing = static_cast<double>(g_Prefs.gridSpacing);
        TrackView_Relayout(&w->strip->view);
    }
}

NKRESULT VideoFxWnd_Open(int targetKind, tPROJECT* project, int index)
{
    tKEYFRAMESOURCE src = {};
    src.kind = targetKind;
    // The owner handed over is a project, so the kind has to be one whose owner is a project, as
    // VFXTARGET_OUTPUT is; event and track kinds would cast the pointer to something else.
    src.owner = project ? project : g_CurrentProject;
    src.index = index;
    return VideoFxWnd_OpenSource(&src, 0, nullptr) ? NK_S_OK : NK_S_FALSE;
}
