// The generator bar of the Video FX window: one row under the toolbar while a generated media is
// shown, with its frame size and length. An edit applies when the field loses the focus or the
// user presses Enter; a changed value is one undo step of the media.
#include "plugins/videofx/video_fx_wnd.h"
#include "framework/helpers.h"
#include "plugins/videofx/video_fx_wnd_internal.h"

#include <stdio.h>
#include <wchar.h>

#include "framework/skin.h"
#include "include/event.h"
#include "include/media.h"
#include "include/take.h"
#include "media/media.h"
#include "media/media_meta_readers.h"
#include "mediapool/mediapool.h"
#include "model/app_state.h"
#include "model/model_util.h"
#include "model/project_lock.h"
#include "nknumber.h"
#include "nktime.h"
#include "nkvideofx.h"
#include "tracks/keyframes/keyframe_strip.h"

namespace {

const wchar_t kBarClass[] = L"Tovin.VFxGeneratorBar";
constexpr int kEditKind = 51;   // "Event/Media Properties Change"
constexpr int kLabelSize = 1630, kLabelTimes = 1635, kLabelLength = 1631;

struct tFIELD {
    int id;
    const wchar_t* text;   // null for an edit
    int width;
};
const tFIELD kFields[] = {{kLabelSize, L"Frame size:", 62}, {IDC_VFX_GENWIDTH, nullptr, 44}, {kLabelTimes, L"x", 12},
                          {IDC_VFX_GENHEIGHT, nullptr, 44}, {kLabelLength, L"Length:", 44}, {IDC_VFX_GENLENGTH, nullptr, 96}};

tMEDIA* MediaOf(tVIDEOFXWND* w)
{
    if (!w || w->kind != VFXTARGET_GENERATOR || (w->flags & VFXWF_DETACHED) || !w->owner)
        return nullptr;
    auto* e = static_cast<tEVENT*>(w->owner);
    tMEDIA* m = e->pActiveTake ? e->pActiveTake->pMedia : nullptr;
    return m && m->ppGenPlugInList ? m : nullptr;
}

// The stream the bar shows: the media's first, when it is a video stream that is not offline.
tMEDIASTREAM* StreamOf(tMEDIA* m)
{
    tMEDIASTREAM* s = m && Media_GetStreamCount(m) > 0 ? Media_GetStream(m, 0) : nullptr;
    return s && s->nType == MEDIASTREAM_VIDEO && !Stream_IsOffline(s) && s->video.pFormat ? s : nullptr;
}

const tTIMEFORMAT* TimeFormat(tVIDEOFXWND* w)
{
    return &w->strip->view.timeFormat;
}

void Fill(tVIDEOFXWND* w, HWND bar, bool enable)
{
    tMEDIASTREAM* s = StreamOf(MediaOf(w));
    if (s) {
        const BITMAPINFOHEADER& h = s->video.pFormat->bmiHeader;
        wchar_t text[NKTIME_MAXCHARS];
        swprintf(text, 32, L"%d", static_cast<int>(h.biWidth));
        SetDlgItemTextW(bar, IDC_VFX_GENWIDTH, text);
        swprintf(text, 32, L"%d", static_cast<int>(h.biHeight < 0 ? -h.biHeight : h.biHeight));
        SetDlgItemTextW(bar, IDC_VFX_GENHEIGHT, text);
        NkNanoTimeToTextEx(text, TimeFormat(w), s->tLength, NKTIME_DURATION);
        SetDlgItemTextW(bar, IDC_VFX_GENLENGTH, text);
    }
    if (enable)
        for (const tFIELD& f : kFields)
            EnableWindow(GetDlgItem(bar, f.id), s != nullptr);
}

// One changed value in one undo step; the window is marked detached meanwhile so that the change
// does not let it go.
template <class F>
bool Apply(tVIDEOFXWND* w, F change)
{
    VideoFxWnd_BeginUndoNamed(w, kEditKind, nullptr);
    VideoFxWnd_SaveUndoImage(w);
    bool changed = false;
    {
        CProjectLock lock(w->project, 1);
        w->flags |= VFXWF_DETACHED;
        changed = change();
        w->flags &= ~VFXWF_DETACHED;
    }
    VideoFxWnd_EndUndo(w, changed ? 1 : 0);
    if (changed) {
        App_OrChanges(&g_PendingChanges, CHG_MEDIAPOOL | 0x40000);
        if (w->project)
            Model_OrChanges(w->project, 0x08);
        VideoFxWnd_RefreshStripLength(w);
    }
    return changed;
}

// 0 when a change was applied, else 1.
int OnEdit(tVIDEOFXWND* w, HWND bar, int id)
{
    tMEDIA* m = MediaOf(w);
    tMEDIASTREAM* s = StreamOf(m);
    if (!s)
        return 1;
    wchar_t text[64] = L"";
    GetDlgItemTextW(bar, id, text, 61);
    bool changed = false;
    if (id == IDC_VFX_GENWIDTH || id == IDC_VFX_GENHEIGHT) {
        const BITMAPINFOHEADER& h = s->video.pFormat->bmiHeader;
        const int32_t width = h.biWidth, height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
        const int32_t old = id == IDC_VFX_GENWIDTH ? width : height;
        const int32_t value = NkTextToLongTokenEx(text, old, 8, 2048, nullptr);
        if (value != old)
            changed = Apply(w, [&] {
                return MediaGen_SetFrameSize(w->project, s, id == IDC_VFX_GENWIDTH ? value : width,
                                             id == IDC_VFX_GENWIDTH ? height : value) == NK_S_OK;
            });
    } else if (id == IDC_VFX_GENLENGTH) {
        int64_t length = s->tLength;
        if (NkTextToNanoTimeTokenEx(text, TimeFormat(w), s->tLength, NKTIME_DURATION, &length, nullptr) < 0 || length <= 0)
            length = s->tLength;
        if (length != s->tLength)
            changed = Apply(w, [&] { return MediaGen_SetLength(w->project, s, length) == NK_S_OK; });
    }
    // The field shows what the media has now (a text that did not read, or the same value, is put back).
    Fill(w, bar, false);
    return changed ? 0 : 1;
}

LRESULT CALLBACK BarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* w = reinterpret_cast<tVIDEOFXWND*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
    case WM_CREATE:
        SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
        return 0;
    case WM_COMMAND:
        if (w && (HIWORD(wParam) == EN_KILLFOCUS) &&
            (LOWORD(wParam) == IDC_VFX_GENWIDTH || LOWORD(wParam) == IDC_VFX_GENHEIGHT || LOWORD(wParam) == IDC_VFX_GENLENGTH))
            OnEdit(w, hwnd, LOWORD(wParam));
        return 0;
    case WM_CTLCOLORSTATIC:
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        SetTextColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNTEXT));
        return reinterpret_cast<LRESULT>(Skin_GetBackgroundBrush());
    case WM_PAINT:
        if (w)
            Fill(w, hwnd, true);
        break;
    case WM_CONTEXTMENU:
        return 0;
    case WM_DESTROY:
        if (GetFocus() && IsChild(hwnd, GetFocus()))
            SetFocus(GetParent(hwnd));
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Enter in a field applies it as leaving it does.
LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    if (msg == WM_GETDLGCODE)
        return DefSubclassProc(hwnd, msg, wParam, lParam) | DLGC_WANTALLKEYS;
    if (msg == WM_KEYDOWN && wParam == VK_RETURN) {
        HWND bar = GetParent(hwnd);
        SendMessageW(bar, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), EN_KILLFOCUS), reinterpret_cast<LPARAM>(hwnd));
        return 0;
    }
    if (msg == WM_CHAR && wParam == VK_RETURN)
        return 0;
    return DefSubclassProc(hwnd, msg, wParam, lParam);
}

} // namespace

void VideoFxWnd_ShowGeneratorBar(tVIDEOFXWND* w, int create)
{
    if (!w)
        return;
    tVFXSLOT& slot = w->slots[VFXSLOT_GENBAR];
    if (slot.hwnd) {
        HWND old = slot.hwnd;
        slot.hwnd = nullptr;
        slot.flags &= ~VFXSLOTF_VISIBLE;
        DestroyWindow(old);
    }
    if (!create || !MediaOf(w) || !w->view)
        return;
    static bool registered = false;
    if (!registered) {
        WNDCLASSEXW wc = {sizeof(wc)};
        wc.lpfnWndProc = BarProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = Wnd_SystemCursor(IDC_ARROW);
        wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        wc.lpszClassName = kBarClass;
        registered = RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }
    const HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    const int height = 22;
    int total = 0;
    for (const tFIELD& f : kFields)
        total += f.width + 4;
    HWND bar = CreateWindowExW(WS_EX_CONTROLPARENT, kBarClass, nullptr, WS_CHILD | WS_CLIPCHILDREN, 0, 0, total, height,
                               w->view, nullptr, GetModuleHandleW(nullptr), w);
    if (!bar)
        return;
    int x = 0;
    for (const tFIELD& f : kFields) {
        HWND c = f.text ? CreateWindowExW(0, L"Static", f.text, WS_CHILD | WS_VISIBLE | SS_CENTERIMAGE | SS_RIGHT, x, 1,
                                          f.width, height - 2, bar, reinterpret_cast<HMENU>(static_cast<INT_PTR>(f.id)),
                                          nullptr, nullptr)
                        : CreateWindowExW(WS_EX_CLIENTEDGE, L"Edit", L"",
                                          WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, x, 1, f.width,
                                          height - 2, bar, reinterpret_cast<HMENU>(static_cast<INT_PTR>(f.id)), nullptr,
                                          nullptr);
        if (c) {
            SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
            if (!f.text)
                SetWindowSubclass(c, EditProc, 1, 0);
        }
        x += f.width + 4;
    }
    Fill(w, bar, true);
    slot.hwnd = bar;
}

void VideoFxWnd_ShowMediaProperties(tVIDEOFXWND* w)
{
    tMEDIA* m = MediaOf(w);
    if (!m)
        return;
    tKEYFRAMESOURCE target = {};
    VideoFxWnd_GetTarget(w, &target);
    // The button stays pressed while the sheet shows; the window keeps its target through the edit.
    if (w->toolbar)
        SendMessageW(w->toolbar, TB_SETSTATE, IDC_VFX_MEDIAPROPS, MAKELPARAM(TBSTATE_ENABLED | TBSTATE_PRESSED, 0));
    w->flags |= VFXWF_DETACHED;
    MediaProperties_Show(w->hwnd, m, 1);
    w->flags &= ~VFXWF_DETACHED;
    VideoFxWnd_SetTarget(w, &target);
    if (w->toolbar)
        SendMessageW(w->toolbar, TB_SETSTATE, IDC_VFX_MEDIAPROPS, MAKELPARAM(TBSTATE_ENABLED, 0));
    VideoFxWnd_RefreshStripLength(w);
    if (HWND bar = w->slots[VFXSLOT_GENBAR].hwnd)
        InvalidateRect(bar, nullptr, TRUE);
}
