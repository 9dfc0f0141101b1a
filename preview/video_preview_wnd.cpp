// The Video Preview tool window: a toolbar pane, the output pane the renderers draw into and a
// status pane; its commands, menus, picture placement and status texts.
#include "preview/video_preview_wnd.h"

#include <commctrl.h>
#include <commdlg.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "framework/helpers.h"
#include "include/prefs.h"
#include "media/media.h"
#include "media/open_list.h"
#include "model/app_state.h"
#include "model/output_fx.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "nkvideofx.h"
#include "render/render_job.h"
#include "model/video_ctx.h"
#include "model/video_fx.h"
#include "plugins/chooser/plugin_drag.h"
#include "nkvideopreview.h"
#include "persist/persist.h"
#include "plugins/plugins.h"
#include "preview/preview.h"
#include "preview/preview_display.h"
#include "preview/preview_renderer.h"
#include "preview/video_device.h"
#include "resources/command_ids.h"
#include "resources/preview_res.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "timeline/dock_client.h"
#include "timeline/window_hooks.h"
#include "transport/transport.h"

namespace {

// The open window's record as the render and renderer threads see it: set while its item holds it,
// cleared under the progress lock before it goes. The window's own code reads it from the item.
tVIDEOPREVIEWWND* s_Wnd;

constexpr uint32_t kDockFlags = 0x80301;
// The same slot number goes to DockClient_Create in VideoPreview_Show and to DockClient_SlotFree
// in Create. The two must agree, or the check that keeps this to one open window would look at the
// wrong slot.
constexpr uint32_t kSlot = 4;

// Null is an expected answer here: ClientProc, Reparent, Create, Destroy and Drop each test for it
// before they touch the record.
tVIDEOPREVIEWWND* VideoPreview_Of(const tDOCKITEM* item)
{
    return DockClient_Record<tVIDEOPREVIEWWND>(item);
}

// Taken by a render's thread while it draws into the window, and by the window as it goes.
CRITICAL_SECTION* ProgressLock()
{
    // The initialiser of a function static runs once even when two threads arrive together, so the
    // render thread and the window's thread get the same initialised section. It is not deleted,
    // so a late caller still finds a valid lock.
    static CRITICAL_SECTION* lock = [] {
        static CRITICAL_SECTION cs;
        InitializeCriticalSection(&cs);
        return &cs;
    }();
    return lock;
}

bool Busy()
{
    return g_BusyCount.load(std::memory_order_relaxed) > 0;
}

HFONT UiFont()
{
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// The preference fields do not carry the names of what they hold here: overlayDevice is the
// isolated channel, overlayOff the grid and overlaySwitch the safe areas. SaveOptions writes the
// same pairs back, so a change to one function needs the same change in the other.
void RestoreOptions(tVIDEOPREVIEWWND* w)
{
    w->overlays = g_Prefs.fEnableVideoOverlays != 0;
    w->grey = g_Prefs.fPreviousGrayscale != 0;
    w->channel = g_Prefs.overlayDevice;
    w->grid = g_Prefs.overlayOff != 0;
    w->safeAreas = g_Prefs.overlaySwitch != 0;
    w->histogram = g_Prefs.eHistogram;
}

void SaveOptions(const tVIDEOPREVIEWWND* w)
{
    g_Prefs.fEnableVideoOverlays = w->overlays ? 1 : 0;
    g_Prefs.fPreviousGrayscale = w->grey ? 1 : 0;
    g_Prefs.overlayDevice = w->channel;
    g_Prefs.overlayOff = w->grid ? 1 : 0;
    g_Prefs.overlaySwitch = w->safeAreas ? 1 : 0;
    g_Prefs.eHistogram = w->histogram;
}

// Resets every overlay choice but leaves the master switch w->overlays alone. The menu commands
// call this first, then set one choice and turn the switch on, so choices made by menu exclude
// each other, as the single radio mark in OverlaysMenu expects. Channel 0 is a real channel, hence
// -1 for none.
void ClearOptions(tVIDEOPREVIEWWND* w)
{
    w->grid = 0;
    w->safeAreas = 0;
    w->channel = -1;
    w->grey = 0;
    w->histogram = 0;
}

// Time -1 stands for the cursor position and renderer 0 is the timeline, so this asks for the
// timeline's current frame again after something that changes its look.
void ShowCursorFrame()
{
    VideoPreview_ShowFrame(-1, 0, 0, 0, 0);
}

// ---- The toolbar ----

struct tVPBUTTON {
    // Zero marks a separator. The tooltip lookup in ToolbarPaneProc skips such rows, since no
    // button has that command.
    int command;
    BYTE style;
    UINT tip;
    const wchar_t* text;
};

// The order of the rows is the order of the buttons. The strings are handed to the toolbar by
// pointer and must be static. The quality text is only a starting value:
// VideoPreview_UpdateToolbar replaces it with the one from QualityText.
const tVPBUTTON kButtons[] = {
    {ID_FILE_PROPERTIES, BTNS_BUTTON, IDS_VP_TIP_PROPERTIES, L"Properties"},
    {0, BTNS_SEP, 0, nullptr},
    {ID_PREVIEW_EXTERNAL_MONITOR, BTNS_CHECK, IDS_VP_TIP_EXTERNAL, L"External"},
    {0, BTNS_SEP, 0, nullptr},
    {ID_PREVIEW_VIDEO_OUTPUT_FX, BTNS_BUTTON, IDS_VP_TIP_OUTPUTFX, L"FX"},
    {ID_PREVIEW_SPLIT_SCREEN, BTNS_CHECK | BTNS_DROPDOWN, IDS_VP_TIP_SPLIT, L"Split"},
    {ID_PREVIEW_QUALITY, BTNS_WHOLEDROPDOWN | BTNS_AUTOSIZE, IDS_VP_TIP_QUALITY, L"Preview (Auto)"},
    {ID_PREVIEW_OVERLAYS, BTNS_CHECK | BTNS_DROPDOWN, IDS_VP_TIP_OVERLAYS, L"Overlays"},
    {0, BTNS_SEP, 0, nullptr},
    {ID_PREVIEW_COPY_SNAPSHOT, BTNS_BUTTON, IDS_VP_TIP_COPYSNAPSHOT, L"Copy"},
    {ID_PREVIEW_SAVE_SNAPSHOT, BTNS_BUTTON, IDS_VP_TIP_SAVESNAPSHOT, L"Save"},
};

// Indexed by quality minus one, so the order runs from the lowest quality, 1, to the highest, 4.
const wchar_t* const kQualityNames[] = {L"Draft", L"Preview", L"Good", L"Best"};

void QualityText(wchar_t* text, int capacity)
{
    // The preference is clamped before it becomes an index, so a stored 0 reads as Draft and a
    // stored 9 as Best instead of running off the name table. Quality 3 with previewProjectSize
    // set gives "Good (Auto)".
    const uint32_t q = std::clamp<uint32_t>(g_Prefs.videoPreviewQuality, 1, 4);
    swprintf(text, capacity, L"%ls (%ls)", kQualityNames[q - 1], g_Prefs.previewProjectSize ? L"Auto" : L"Full");
}

void CreateToolbar(tVIDEOPREVIEWWND* w)
{
    // The CCS_NORESIZE and CCS_NOPARENTALIGN styles stop the control from placing itself along its
    // parent's edge. VideoPreview_Layout gives it its position and size, so it can start out empty
    // at 0 by 0.
    w->toolbar = CreateWindowExW(0, TOOLBARCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_LIST |
                                     TBSTYLE_TOOLTIPS | CCS_NODIVIDER | CCS_NORESIZE | CCS_NOPARENTALIGN,
                                 0, 0, 0, 0, w->toolbarPane, reinterpret_cast<HMENU>(VPID_TOOLBAR), nullptr, nullptr);
    if (!w->toolbar)
        return;
    // The toolbar has to know the size of TBBUTTON before the first button is added, because it
    // uses that size to tell which version of the structure it is being given.
    SendMessageW(w->toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    // With drawn arrows, a BTNS_DROPDOWN button has two parts: its face sends WM_COMMAND and its
    // arrow sends TBN_DROPDOWN. With mixed buttons, text is shown only on buttons that have
    // BTNS_SHOWTEXT, which is why the loop below adds that style wherever there is a text.
    SendMessageW(w->toolbar, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS | TBSTYLE_EX_MIXEDBUTTONS);
    // The buttons have no images, so the image size is set to nothing and the text alone decides
    // how large a button is.
    SendMessageW(w->toolbar, TB_SETBITMAPSIZE, 0, MAKELPARAM(0, 0));
    for (const tVPBUTTON& b : kButtons) {
        TBBUTTON button = {};
        button.iBitmap = I_IMAGENONE;
        button.idCommand = b.command;
        button.fsState = TBSTATE_ENABLED;
        button.fsStyle = static_cast<BYTE>(b.style | (b.text ? BTNS_SHOWTEXT | BTNS_AUTOSIZE : 0));
        button.iString = reinterpret_cast<INT_PTR>(b.text);
        SendMessageW(w->toolbar, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&button));
    }
}

// ---- Layout ----

int StatusHeight(HWND pane)
{
    // The font has to be selected before measuring, and the old one put back before the DC is
    // released. The result holds two text rows and 2 spare pixels: a text height of 13 gives a
    // pane 28 high.
    HDC dc = GetDC(pane);
    HGDIOBJ old = SelectObject(dc, UiFont());
    SIZE s = {};
    GetTextExtentPoint32W(dc, VP_CLASS_STATUS, static_cast<int>(wcslen(VP_CLASS_STATUS)), &s);
    SelectObject(dc, old);
    ReleaseDC(pane, dc);
    return 2 * s.cy + 2;
}

// Computes where the four labels and four values go. textRects 0 to 3 are the labels and 4 to 7
// the values in the same order, so the value of label i is at 4 + i. It relies on statusRect, so
// VideoPreview_Layout calls it last.
void LayoutStatusTexts(tVIDEOPREVIEWWND* w)
{
    static const wchar_t* const labels[4] = {L"Project:", L"Preview:", L"Frame:", L"Display:"};
    const int width = w->statusRect.right - w->statusRect.left;
    const int height = w->statusRect.bottom - w->statusRect.top;
    HDC dc = GetDC(w->statusPane);
    HGDIOBJ old = SelectObject(dc, UiFont());
    int labelWidth = 0;
    for (int i = 0; i < 4; ++i) {
        wcscpy(w->labels[i], labels[i]);
        w->labelLength[i] = static_cast<int>(wcslen(labels[i]));
        SIZE s = {};
        GetTextExtentPoint32W(dc, labels[i], w->labelLength[i], &s);
        // All labels share the width of the widest one, which makes the values in a column start
        // at the same x.
        labelWidth = std::max<int>(labelWidth, s.cx);
    }
    SelectObject(dc, old);
    ReleaseDC(w->statusPane, dc);
    const int half = width / 2;
    // The 12 pixels are the 4 before the label, the 4 between label and value, and 4 more left
    // before the next column. With a width of 400 and labels 40 wide, half is 200 and a value gets
    // 148: the left value runs from 48 to 196 and the right label starts at 204. A narrow window
    // gives 0, not a negative width.
    w->valueWidth = std::max(0, half - labelWidth - 12);
    const int row = height / 2;
    // Project and Preview on the left, Frame and Display on the right, the top row first.
    for (int i = 0; i < 4; ++i) {
        const int column = i / 2, line = i % 2;
        const int x = 4 + column * half, y = 2 + line * row;
        w->textRects[i] = {x, y, x + labelWidth, y + row};
        w->textRects[4 + i] = {x + labelWidth + 4, y, x + labelWidth + 4 + w->valueWidth, y + row};
    }
    // Rectangle 6 is the value of "Frame:". VideoPreview_ShowRenderProgress writes its frame
    // number at this point from the render's thread.
    w->progressPos = {w->textRects[6].left, w->textRects[6].top};
}

} // namespace

SIZE VideoPreview_FitSize(int32_t a, int32_t b, int32_t W, int32_t H, double aspect)
{
    // The aspect is applied to the width before anything is fitted, with rounding to the nearest
    // pixel: 720 at 0.9091 becomes 655. An aspect of 0 or less leaves the width as it is.
    if (aspect > 0)
        a = static_cast<int32_t>(a * aspect + 0.5);
    // An empty picture is returned unchanged, which also keeps the divisions by a and b below from
    // dividing by zero.
    if (a <= 0 || b <= 0)
        return SIZE{a, b};
    if ((a > W || b > H) && W > 0 && H > 0) {
        // Both divisions round up and the larger divisor wins, so the result fits in both
        // directions. 1920x1080 in 640x400 gives 3 and 3, so 640x360; one more column, 1921, needs
        // 4 and gives 480x270. A very thin picture can shrink to a width or height of 0, so a
        // caller that draws has to test for that.
        const int32_t d = std::max((a + W - 1) / W, (b + H - 1) / H);
        return SIZE{a / d, b / d};
    }
    if (W > 0 && H > 0) {
        // Here the picture already fits, and the smaller whole factor keeps it fitting: 320x240 in
        // 1000x800 allows 3 and 3, so 960x720. The floor of 1 keeps the factor from being 0.
        const int32_t k = std::max(1, std::min(W / a, H / b));
        return SIZE{a * k, b * k};
    }
    // Reached when the space has no width or no height, as with a collapsed pane; the picture
    // keeps its own size.
    return SIZE{a, b};
}

tVIDEOPREVIEWWND* VideoPreview_Get()
{
    return s_Wnd;
}

HWND VideoPreview_GetWindow()
{
    tVIDEOPREVIEWWND* w = VideoPreview_Get();
    return w ? w->hwnd : nullptr;
}

HWND VideoPreview_GetPane(int id)
{
    tVIDEOPREVIEWWND* w = VideoPreview_Get();
    if (!w)
        return nullptr;
    switch (id) {
    case VPID_OUTPUT: return w->outputPaneWnd;
    case VPID_TOOLBARPANE: return w->toolbarPane;
    case VPID_TOOLBAR: return w->toolbar;
    case VPID_STATUS: return w->statusPane;
    default: return nullptr;
    }
}

RECT VideoPreview_GetPictureRect()
{
    tVIDEOPREVIEWWND* w = VideoPreview_Get();
    // The rectangle is in client coordinates of the output pane, not of the window or the screen.
    // Without a window, or while no picture is placed, it is empty.
    return w ? w->pane.video : RECT{};
}

INkAXVideoPreview* VideoPreview_GetRenderer(int32_t output)
{
    tVIDEOPREVIEWWND* w = VideoPreview_Get();
    // The pointer is lent without an added reference. Destroy releases the renderers, so a caller
    // that keeps the pointer beyond the window needs a reference of its own.
    return w && output >= 0 && output < 2 ? w->outputs[output].renderer : nullptr;
}

const wchar_t* VideoPreview_GetStatusValue(int index)
{
    tVIDEOPREVIEWWND* w = VideoPreview_Get();
    // The values are filled by VideoPreview_UpdateStatus, which runs when the status pane paints,
    // so they are as old as its last paint. An index out of range gives an empty text, not null.
    return w && index >= 0 && index < 4 ? w->values[index] : L"";
}

void VideoPreview_GetQualityText(wchar_t* text, int capacity)
{
    QualityText(text, capacity);
}

// Places the toolbar pane at the top, the status pane at the bottom and the output pane in what
// remains. Each step narrows top or bottom for the next, so the order matters. Resizing the output
// pane makes it place the picture again through its WM_SIZE.
void VideoPreview_Layout(tVIDEOPREVIEWWND* w)
{
    if (!w || !w->hwnd)
        return;
    RECT client;
    GetClientRect(w->hwnd, &client);
    const int width = client.right, height = client.bottom;
    int top = 0, bottom = height;
    // A window 120 pixels wide or less drops the toolbar whatever the preference says.
    // toolbarShown therefore holds what is really on screen, and SizeToVideo counts the toolbar's
    // height by it, not by the preference.
    w->toolbarShown = g_Prefs.videoPreviewShowTransport && width > 120 && height > 0;
    if (w->toolbarShown && w->toolbar) {
        const DWORD size = static_cast<DWORD>(SendMessageW(w->toolbar, TB_GETBUTTONSIZE, 0, 0));
        // The button size comes back packed with the height in the high word. Four pixels are
        // added around it, and 22 is the least height even if the control reports none.
        const int h = std::max<int>(HIWORD(size) + 4, 22);
        w->toolbarRect = {0, 0, width, h};
        top = h;
    } else {
        w->toolbarRect = {};
    }
    if (w->toolbarPane) {
        MoveWindow(w->toolbarPane, 0, 0, w->toolbarRect.right, w->toolbarRect.bottom, TRUE);
        ShowWindow(w->toolbarPane, w->toolbarShown ? SW_SHOWNA : SW_HIDE);
        if (w->toolbar)
            MoveWindow(w->toolbar, 0, 2, w->toolbarRect.right, w->toolbarRect.bottom - 2, TRUE);
    }
    w->statusShown = g_Prefs.previewShowStatusBar != 0;
    if (w->statusShown && w->statusPane) {
        const int h = StatusHeight(w->statusPane);
        // The status pane may not start above the toolbar's lower edge. In a very low window it
        // takes what is left, and the output pane then gets no height and is hidden.
        w->statusRect = {0, std::max(top, height - h), width, height};
        bottom = w->statusRect.top;
    } else {
        w->statusRect = {};
    }
    if (w->statusPane) {
        MoveWindow(w->statusPane, w->statusRect.left, w->statusRect.top, w->statusRect.right - w->statusRect.left,
                   w->statusRect.bottom - w->statusRect.top, TRUE);
        ShowWindow(w->statusPane, w->statusShown ? SW_SHOWNA : SW_HIDE);
    }
    w->outputRect = {0, top, width, bottom};
    w->outputShown = bottom > top && width > 0;
    if (w->outputPaneWnd) {
        if (w->outputShown) {
            // The pane hears its size even when its rectangle stayed the same.
            SetWindowPos(w->outputPaneWnd, nullptr, 0, top, width, bottom - top, SWP_NOZORDER | SWP_NOACTIVATE);
            // SetWindowPos sends WM_SIZE only when the size really changes, so it is sent here by
            // hand. Without it the picture would keep its old place after a relayout that changed
            // something else, such as the aspect preference.
            SendMessageW(w->outputPaneWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, bottom - top));
            ShowWindow(w->outputPaneWnd, SW_SHOWNA);
        } else {
            ShowWindow(w->outputPaneWnd, SW_HIDE);
        }
    }
    if (w->statusShown)
        LayoutStatusTexts(w);
}

// Works out the picture's rectangle in the output pane and hands it to the active renderer. The
// rectangle is emptied first, so every early return leaves an empty one and not the place of an
// earlier picture.
void VideoPreview_PlacePicture(tVIDEOPREVIEWWND* w)
{
    tVPOUTPUTPANE& p = w->pane;
    p.video = {};
    if (w->active < 0 || !w->outputs[w->active].renderer || !w->project || !p.hwnd) {
        return;
    }
    RECT pane;
    GetClientRect(p.hwnd, &pane);
    SIZE size = {};
    tVIDEOFORMATDESC timing = {};
    VideoCtx_GetFormat(w->project, 0, nullptr, &timing, &size);
    // For single media the size and timing come from the media on top of the source stack, not
    // from the project. A top-down picture has a negative biHeight, hence the absolute value.
    if (w->active == 1 && w->sourceCount > 0) {
        const tVPMEDIADESC& d = w->descriptions[w->sourceCount - 1];
        size = {d.header.biWidth, std::abs(d.header.biHeight)};
        timing = d.format;
    }
    // An aspect of 0 means "do not widen", both for VideoPreview_FitSize and for the branch below.
    // A format without a usable pixel aspect therefore counts as square.
    const double aspect = g_Prefs.simulateDeviceAspect && timing.dPixelAspect > 0 ? timing.dPixelAspect : 0.0;
    if (g_Prefs.previewProjectSize)
        size = VideoPreview_FitSize(size.cx, size.cy, pane.right, pane.bottom, aspect);
    else if (aspect > 0)
        size.cx = static_cast<LONG>(size.cx * aspect + 0.5);
    // Centres the picture. At full size it can be larger than the pane, and left and top then go
    // negative so that its middle stays in view: 1920 in a pane of 800 gives -560.
    const int left = (pane.right - size.cx) / 2, top = (pane.bottom - size.cy) / 2;
    p.video = {left, top, left + size.cx, top + size.cy};
    w->outputs[w->active].renderer->SetOutputRect(&p.video, 0);
}

// Sends the overlay choices to both renderers. Each option is on only when the master switch and
// its own choice are, so turning w->overlays off hides them all but keeps the choices for the next
// time. Call it after any change to those fields; nothing else here passes them on.
void VideoPreview_ApplyOptions(tVIDEOPREVIEWWND* w)
{
    if (!w)
        return;
    struct {
        double title, action;
        int32_t a, b;
        float scale[8];
    } safe = {g_Prefs.titleSafeArea, g_Prefs.actionSafeArea, 2, 2, {1, 1, 1, 1, 1, 1, 1, 1}};
    struct {
        int32_t a, b, h, v;
        float scale[4];
    } grid = {1, 1, g_Prefs.gridDivisionsX, g_Prefs.gridDivisionsY, {1, 1, 1, 1}};
    // Channel 3, the alpha channel, is sent as greyscale whatever w->grey says, so a stored pair
    // of channel 3 without grey still gives a consistent request.
    const int32_t channel[2] = {w->channel, w->channel == 3 ? 1 : w->grey};
    const int32_t histogram[2] = {0, w->histogram};
    for (tVPOUTPUTPAIR& o : w->outputs) {
        INkAXVideoPreview* r = o.renderer;
        if (!r)
            continue;
        r->SetDisplayOption(PREVIEWOPT_SAFEAREAS, w->overlays && w->safeAreas, &safe, sizeof(safe));
        r->SetDisplayOption(PREVIEWOPT_GRID, w->overlays && w->grid, &grid, sizeof(grid));
        r->SetDisplayOption(PREVIEWOPT_CHANNEL, w->overlays && w->channel >= 0, channel, sizeof(channel));
        r->SetDisplayOption(PREVIEWOPT_HISTOGRAM, w->overlays && w->histogram > 0, histogram, sizeof(histogram));
    }
}

// Brings the check marks, the quality text and the snapshot buttons in line with the preferences
// and the window. It only reads state, so it may be called at any time, also before the toolbar
// exists.
void VideoPreview_UpdateToolbar(tVIDEOPREVIEWWND* w)
{
    if (!w || !w->toolbar)
        return;
    auto check = [&](int id, bool on) { SendMessageW(w->toolbar, TB_CHECKBUTTON, id, MAKELPARAM(on ? 1 : 0, 0)); };
    check(ID_PREVIEW_EXTERNAL_MONITOR, g_Prefs.refreshVideoDevices != 0);
    check(ID_PREVIEW_SPLIT_SCREEN, g_Prefs.enableVideoBypassSelection != 0);
    check(ID_PREVIEW_OVERLAYS, w->overlays != 0);
    wchar_t text[64];
    QualityText(text, 64);
    TBBUTTONINFOW info = {sizeof(info)};
    info.dwMask = TBIF_TEXT;
    info.pszText = text;
    SendMessageW(w->toolbar, TB_SETBUTTONINFOW, ID_PREVIEW_QUALITY, reinterpret_cast<LPARAM>(&info));
    // Snapshot asks renderer 0 for its picture, so the buttons are offered only while the timeline
    // is the active output and playback stands still. The pane refreshes this on
    // PREVIEWMSG_PLAYSTATE.
    const bool snapshots = w->active == 0 && !Transport_IsPlaying();
    SendMessageW(w->toolbar, TB_ENABLEBUTTON, ID_PREVIEW_COPY_SNAPSHOT, MAKELPARAM(snapshots ? 1 : 0, 0));
    SendMessageW(w->toolbar, TB_ENABLEBUTTON, ID_PREVIEW_SAVE_SNAPSHOT, MAKELPARAM(snapshots ? 1 : 0, 0));
}

namespace {

// "%dx%dx%d, %.3f%c", or without the depth when it does not fit.
void FormatText(HDC dc, wchar_t* out, int width, int w, int h, int bits, double rate, wchar_t order, int valueWidth)
{
    if (rate > 0) {
        if (order)
            swprintf(out, 260, L"%dx%dx%d, %.3f%lc", w, h, bits, rate, order);
        else
            swprintf(out, 260, L"%dx%dx%d, %.3f", w, h, bits, rate);
    } else {
        swprintf(out, 260, L"%dx%dx%d", w, h, bits);
    }
    // The full text is measured in the font selected in the DC, so the caller must select the
    // status font first. When it is wider than the value's column, it is written again without the
    // bit depth: "1920x1080x32, 25.000p" becomes "1920x1080, 25.000p".
    SIZE s = {};
    GetTextExtentPoint32W(dc, out, static_cast<int>(wcslen(out)), &s);
    if (s.cx <= valueWidth || width < 0)
        return;
    if (rate > 0) {
        if (order)
            swprintf(out, 260, L"%dx%d, %.3f%lc", w, h, rate, order);
        else
            swprintf(out, 260, L"%dx%d, %.3f", w, h, rate);
    } else {
        swprintf(out, 260, L"%dx%d", w, h);
    }
}

int BitsOf(int32_t pixelType)
{
    // The argument is a code for the pixel type and not a depth. Type 32, which the floating-point
    // command selects, takes 128 bits a pixel; type 28, which the 8-bit command selects, takes 32.
    return pixelType == 24 ? 24 : pixelType == 32 ? 128 : 32;
}

} // namespace

// Rebuilds the four value texts from the project, the preview format and the active renderer.
// StatusPaneProc calls it on each paint, so other code only invalidates the pane when a value may
// have changed. Without a project the texts stay empty.
void VideoPreview_UpdateStatus(tVIDEOPREVIEWWND* w)
{
    for (int i = 0; i < 4; ++i)
        w->values[i][0] = 0;
    if (!w->project || !w->statusPane) {
        for (int i = 0; i < 4; ++i)
            w->valueLength[i] = 0;
        return;
    }
    HDC dc = GetDC(w->statusPane);
    HGDIOBJ old = SelectObject(dc, UiFont());
    int32_t type = 0;
    tVIDEOFORMATDESC timing = {};
    SIZE size = {};
    const double rate = VideoCtx_GetFormat(w->project, 0, &type, &timing, &size);
    const wchar_t order = timing.nCode == 1 || timing.nCode == 2 ? L'i' : L'p';
    FormatText(dc, w->values[0], 0, size.cx, size.cy, BitsOf(type), rate, order, w->valueWidth);
    BITMAPINFOHEADER header = {};
    tVIDEOFORMATDESC previewTiming = {};
    SIZE preview = {};
    VideoPreview_GetRenderFormat(w->project, 0, &header, &previewTiming, &preview, nullptr);
    const wchar_t previewOrder = previewTiming.nCode == 1 || previewTiming.nCode == 2 ? L'i' : L'p';
    FormatText(dc, w->values[1], 0, preview.cx, preview.cy, BitsOf(type), rate, previewOrder, w->valueWidth);
    INkAXVideoPreview* r = w->active >= 0 ? w->outputs[w->active].renderer : nullptr;
    // The project's rate is the starting value for both, so the texts stay sensible when no output
    // is active or it has no renderer.
    double rates[2] = {rate, rate};
    int32_t halves[2] = {};
    if (r) {
        r->GetRates(rates);
        r->GetLastFrameTime(halves);
    }
    // The renderer gives the time as two 32-bit halves, low one first. The low half goes through
    // uint32_t because a set top bit would otherwise be extended over the high half.
    const int64_t t = (static_cast<int64_t>(halves[1]) << 32) | static_cast<uint32_t>(halves[0]);
    const double shownRate = w->active == 0 ? rate : rates[0];
    // Times count units of 100 nanoseconds. At 25 frames a second, 20000000 is 2 seconds and so
    // frame 50. The small addition keeps a product such as 49.9999999 from being cut down to 49.
    swprintf(w->values[2], 260, L"%lld", static_cast<long long>(static_cast<double>(t) * 1e-7 * shownRate + 0.00001));
    // OnTimer keeps dots between 0 and 7. The length test leaves room for the terminator in the
    // 260 characters of the text.
    for (int i = 0; i < w->dots && wcslen(w->values[2]) < 258; ++i)
        wcscat(w->values[2], L".");
    const int pw = w->pane.video.right - w->pane.video.left, ph = w->pane.video.bottom - w->pane.video.top;
    const int screenBits = GetDeviceCaps(dc, BITSPIXEL);
    // The display rate is the renderer's second rate and is shown only during playback; otherwise
    // 0 makes FormatText leave the rate out. The depth here is that of the screen, taken from the
    // DC.
    FormatText(dc, w->values[3], 0, pw, ph, screenBits, Transport_IsPlaying() ? rates[1] : 0.0, 0, w->valueWidth);
    SelectObject(dc, old);
    ReleaseDC(w->statusPane, dc);
    for (int i = 0; i < 4; ++i)
        w->valueLength[i] = static_cast<int>(wcslen(w->values[i]));
}

namespace {

// ---- Menus ----

// A whole-pane drop-down of the toolbar: the menu of the button, run below it.
int RunMenu(HWND owner, HMENU menu, const RECT* below)
{
    // The rectangle is in client coordinates of the owner, and the menu opens at its lower left
    // corner. Because of TPM_RETURNCMD no WM_COMMAND is sent: the caller gets the chosen id, or 0
    // when the menu is dismissed, and has to act on it.
    POINT p = {below ? below->left : 4, below ? below->bottom : 4};
    ClientToScreen(owner, &p);
    return TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, p.x, p.y, 0, owner, nullptr);
}

HMENU SplitMenu()
{
    HMENU m = CreatePopupMenu();
    AppendMenuW(m, MF_STRING, ID_PREVIEW_SPLIT_FX_BYPASSED, L"FX Bypassed");
    AppendMenuW(m, MF_STRING, ID_PREVIEW_SPLIT_CLIPBOARD, L"Clipboard");
    AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(m, MF_STRING, ID_PREVIEW_SPLIT_LEFT_HALF, L"Select Left Half");
    AppendMenuW(m, MF_STRING, ID_PREVIEW_SPLIT_RIGHT_HALF, L"Select Right Half");
    AppendMenuW(m, MF_STRING, ID_PREVIEW_SPLIT_ALL, L"Select All");
    const int mark = g_Prefs.auxilaryVideoSource ? ID_PREVIEW_SPLIT_CLIPBOARD : ID_PREVIEW_SPLIT_FX_BYPASSED;
    CheckMenuRadioItem(m, ID_PREVIEW_SPLIT_FX_BYPASSED, ID_PREVIEW_SPLIT_CLIPBOARD, mark, MF_BYCOMMAND);
    return m;
}

HMENU QualityMenu()
{
    // Two entries for each quality, best first, Auto before Full. ToolbarCommand turns an id back
    // into quality and size by this same order, so the list and its table must be changed
    // together.
    static const wchar_t* const items[] = {L"Best (Auto)",    L"Best (Full)",  L"Good (Auto)",  L"Good (Full)",
                                           L"Preview (Auto)", L"Preview (Full)", L"Draft (Auto)", L"Draft (Full)"};
    HMENU m = CreatePopupMenu();
    for (int i = 0; i < 8; ++i)
        AppendMenuW(m, MF_STRING, ID_PREVIEW_QUALITY_FIRST + i, items[i]);
    const int q = static_cast<int>(std::clamp<uint32_t>(g_Prefs.videoPreviewQuality, 1, 4));
    // Quality 3 at full size gives (4 - 3) * 2 + 1 = 3, which is the entry "Good (Full)".
    const int mark = ID_PREVIEW_QUALITY_FIRST + (4 - q) * 2 + (g_Prefs.previewProjectSize ? 0 : 1);
    CheckMenuRadioItem(m, ID_PREVIEW_QUALITY_FIRST, ID_PREVIEW_QUALITY_LAST, mark, MF_BYCOMMAND);
    return m;
}

HMENU OverlaysMenu(const tVIDEOPREVIEWWND* w)
{
    HMENU m = CreatePopupMenu();
    AppendMenuW(m, MF_STRING, ID_PREVIEW_GRID, L"Grid");
    AppendMenuW(m, MF_STRING, ID_PREVIEW_SAFE_AREAS, L"Safe Areas");
    AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(m, MF_STRING, ID_PREVIEW_ISOLATE_RED, L"Red Only");
    AppendMenuW(m, MF_STRING, ID_PREVIEW_ISOLATE_GREEN, L"Green Only");
    AppendMenuW(m, MF_STRING, ID_PREVIEW_ISOLATE_BLUE, L"Blue Only");
    AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(m, MF_STRING, ID_PREVIEW_GREY_RED, L"Red as Grayscale");
    AppendMenuW(m, MF_STRING, ID_PREVIEW_GREY_GREEN, L"Green as Grayscale");
    AppendMenuW(m, MF_STRING, ID_PREVIEW_GREY_BLUE, L"Blue as Grayscale");
    AppendMenuW(m, MF_STRING, ID_PREVIEW_GREY_ALPHA, L"Alpha as Grayscale");
    // At most one entry gets the mark. ClearOptions leaves only one choice set, but the stored
    // preferences may hold several, and then the first match in this chain wins. With no choice,
    // mark stays 0 and the menu shows none.
    int mark = 0;
    if (w->grid)
        mark = ID_PREVIEW_GRID;
    else if (w->safeAreas)
        mark = ID_PREVIEW_SAFE_AREAS;
    else if (w->channel == 3)
        mark = ID_PREVIEW_GREY_ALPHA;
    else if (w->channel >= 0)
        mark = (w->grey ? ID_PREVIEW_GREY_BLUE : ID_PREVIEW_ISOLATE_BLUE) - w->channel;
    if (mark)
        CheckMenuRadioItem(m, ID_PREVIEW_GRID, ID_PREVIEW_GREY_ALPHA, mark, MF_BYCOMMAND);
    return m;
}

// The order matters: the layout sets the size of the output pane, the preview scale is worked out
// for that size, and the picture is placed last. All panes are then repainted, since a changed
// preference may affect any of them.
void RelayoutAll(tVIDEOPREVIEWWND* w, int force)
{
    VideoPreview_Layout(w);
    VideoPreview_UpdatePreviewScale(force);
    VideoPreview_PlacePicture(w);
    for (HWND h : {w->hwnd, w->toolbarPane, w->outputPaneWnd, w->statusPane})
        if (h)
            InvalidateRect(h, nullptr, TRUE);
}

// The split area is given in fractions of the picture, so it stays in place when the picture is
// resized or the preview scale changes. Choosing an area also turns the split on.
void SetSplit(float x, float y, float width, float height)
{
    g_Prefs.videoBypassSelectionX = x;
    g_Prefs.videoBypassSelectionY = y;
    g_Prefs.videoBypassSelectionWidth = width;
    g_Prefs.videoBypassSelectionHeight = height;
    g_Prefs.enableVideoBypassSelection = 1;
}

// ---- Snapshots ----

// folder + "Image" + the first n whose file does not exist (with the extension, when one is given).
std::wstring FirstFreeName(const std::wstring& folder, const wchar_t* ext)
{
    // The word is preset and checked again after loading, so a missing or empty string resource
    // cannot lead to names made of a number alone.
    wchar_t word[32] = L"Image";
    WindowHook_LoadString(IDS_VP_IMAGE, word, 32);
    if (!word[0])
        wcscpy(word, L"Image");
    for (int n = 0;; ++n) {
        wchar_t name[MAX_PATH + 40];
        swprintf(name, MAX_PATH + 40, L"%ls%ls%d%ls", folder.c_str(), word, n, ext);
        // The returned name may lack an extension, as the Save dialog wants it, but the test on
        // disk needs one. The probe then takes the extension of the preferred format. With
        // Image0.png and Image1.png present and PNG preferred, the answer is "Image2".
        wchar_t probe[MAX_PATH + 40];
        swprintf(probe, MAX_PATH + 40, L"%ls%ls%d%ls", folder.c_str(), word, n,
                 ext[0] ? ext : (g_Prefs.saveSnapshotAsPNG ? L".png" : L".jpg"));
        // The count also ends the search after 100000 tries, in which case the returned name may
        // belong to an existing file.
        if (GetFileAttributesW(probe) == INVALID_FILE_ATTRIBUTES || n > 100000)
            return name;
    }
}

std::wstring WithSlash(std::wstring folder)
{
    // An empty folder stays empty; adding a backslash to it would turn it into the root of the
    // current drive.
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/')
        folder += L'\\';
    return folder;
}

std::wstring RecordFolder(tPROJECT* project)
{
    const wchar_t* f = project ? Project_EnsureRecordFolder(project) : nullptr;
    return WithSlash(f ? f : L"");
}

// The Save dialog for a snapshot; the chosen path, or empty when cancelled.
std::wstring AskSnapshotPath(tVIDEOPREVIEWWND* w)
{
    // The last used folder is taken if it still exists as a directory, otherwise the project's
    // record folder. A missing path gives INVALID_FILE_ATTRIBUTES, which has all bits set and so
    // passes the directory test; that is why it is compared separately.
    std::wstring folder = WithSlash(g_Prefs.snapshotSavePath);
    if (folder.empty() || !(GetFileAttributesW(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY) ||
        GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES)
        folder = RecordFolder(w->project);
    wchar_t file[MAX_PATH] = {};
    wcsncpy(file, FirstFreeName(folder, L"").c_str(), MAX_PATH - 1);
    wchar_t filter[256] = {}, title[128] = {}, ext[16] = {};
    // The resource holds the filter with tabs between its parts, and the loop turns them into the
    // null characters the dialog wants. The buffer starts zeroed and one character is held back
    // from the load, so the list ends in the required double null.
    WindowHook_LoadString(IDS_VP_SNAPSHOTFILTER, filter, 255);
    for (wchar_t* c = filter; *c; ++c)
        if (*c == L'\t')
            *c = 0;
    WindowHook_LoadString(IDS_VP_SNAPSHOTTITLE, title, 128);
    WindowHook_LoadString(g_Prefs.saveSnapshotAsPNG ? IDS_VP_EXT_PNG : IDS_VP_EXT_JPG, ext, 16);
    OPENFILENAMEW ofn = {sizeof(ofn)};
    ofn.hwndOwner = w->hwnd;
    ofn.lpstrFilter = filter;
    // The filter's first entry is JPEG and its second PNG. The same numbering is read back below,
    // so the format chosen in the dialog becomes the preference for the next snapshot.
    ofn.nFilterIndex = g_Prefs.saveSnapshotAsPNG ? 2 : 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrTitle = title;
    ofn.lpstrDefExt = ext;
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER;
    if (!GetSaveFileNameW(&ofn))
        return L"";
    std::wstring chosen = file;
    const size_t slash = chosen.find_last_of(L"\\/");
    // The folder is stored without its last backslash, and WithSlash puts one back on the next
    // use: "C:\a.png" is kept as "C:" and becomes "C:\" again.
    if (slash != std::wstring::npos)
        wcsncpy(g_Prefs.snapshotSavePath, chosen.substr(0, slash).c_str(), 259);
    g_Prefs.saveSnapshotAsPNG = ofn.nFilterIndex != 1 ? 1 : 0;
    return chosen;
}

// Both snapshots are only requested here. The result arrives later as PREVIEWMSG_SNAPSHOT at the
// output pane, which adds a saved file to the media pool because addSnapshotToPool is set below.
void Snapshot(tVIDEOPREVIEWWND* w, int id)
{
    INkAXVideoPreview* r = w->outputs[0].renderer;
    if (!r || !w->project)
        return;
    if (id == ID_PREVIEW_COPY_SNAPSHOT) {
        r->RequestSnapshot(1, nullptr);
    } else {
        std::wstring path;
        // With Shift held the file goes straight into the record folder under the first free name,
        // without the dialog. Here the extension must be part of the name, since no dialog adds
        // it.
        if (GetKeyState(VK_SHIFT) < 0)
            path = FirstFreeName(RecordFolder(w->project), g_Prefs.saveSnapshotAsPNG ? L".png" : L".jpg");
        else
            path = AskSnapshotPath(w);
        if (path.empty())
            return;
        r->RequestSnapshot(2, path.c_str());
    }
    w->addSnapshotToPool = 1;
}

// ---- Toolbar pane commands ----

void ToolbarCommand(tVIDEOPREVIEWWND* w, int id, LPARAM lParam)
{
    // The states from before the command are kept so that the notification at the end is sent only
    // when the external monitor, the split or the overlay switch really changed.
    const uint32_t extBefore = g_Prefs.refreshVideoDevices, splitBefore = g_Prefs.enableVideoBypassSelection;
    const int overlaysBefore = w->overlays;
    switch (id) {
    case ID_FILE_PROPERTIES:
        if (w->project)
            ProjectProps_Show(WindowHook_FrameWindow(), 0, nullptr, w->project);
        break;
    case ID_OPTIONS_PREFERENCES:
        if (HWND frame = WindowHook_FrameWindow())
            PostMessageW(frame, WM_COMMAND, ID_OPTIONS_PREFERENCES, 0);
        App_OrChanges(&g_PendingChanges, CHG_GENERAL);
        break;
    case ID_PREVIEW_EXTERNAL_MONITOR:
        g_Prefs.refreshVideoDevices = g_Prefs.refreshVideoDevices ? 0 : 1;
        // Turned on again: a device that failed to open gets another chance.
        if (g_Prefs.refreshVideoDevices) {
            if (tVIDEODEVICE* d = VideoDevice_LockCurrent(&g_VideoDeviceMgr)) {
                VideoDevice_ClearFailure(d);
                VideoDevice_Unlock(&g_VideoDeviceMgr, d);
            }
        }
        if (w->outputPaneWnd)
            InvalidateRect(w->outputPaneWnd, nullptr, TRUE);
        break;
    case ID_PREVIEW_VIDEO_OUTPUT_FX:
        if (w->project) {
            // The button is drawn pressed for as long as the call that opens the effects window
            // takes, and released after it.
            if (w->toolbar)
                SendMessageW(w->toolbar, TB_PRESSBUTTON, id, MAKELPARAM(1, 0));
            VideoFxWnd_Open(4, w->project, Project_GetCurrentOutputFx(w->project));
            if (w->toolbar)
                SendMessageW(w->toolbar, TB_PRESSBUTTON, id, MAKELPARAM(0, 0));
        }
        (void)lParam;
        break;
    case ID_PREVIEW_SPLIT_SCREEN:
        g_Prefs.enableVideoBypassSelection = g_Prefs.enableVideoBypassSelection ? 0 : 1;
        break;
    case ID_PREVIEW_OVERLAYS:
        w->overlays = !w->overlays;
        VideoPreview_ApplyOptions(w);
        break;
    case ID_PREVIEW_GRID:
    case ID_PREVIEW_SAFE_AREAS:
        ClearOptions(w);
        (id == ID_PREVIEW_GRID ? w->grid : w->safeAreas) = 1;
        w->overlays = 1;
        VideoPreview_ApplyOptions(w);
        break;
    case ID_PREVIEW_ISOLATE_RED:
    case ID_PREVIEW_ISOLATE_GREEN:
    case ID_PREVIEW_ISOLATE_BLUE:
        ClearOptions(w);
        // The inverse of the sum in OverlaysMenu: blue gives 0, green 1 and red 2. The greyscale
        // entries below count the same way, with alpha set apart as 3.
        w->channel = ID_PREVIEW_ISOLATE_BLUE - id;
        w->overlays = 1;
        VideoPreview_ApplyOptions(w);
        break;
    case ID_PREVIEW_GREY_RED:
    case ID_PREVIEW_GREY_GREEN:
    case ID_PREVIEW_GREY_BLUE:
    case ID_PREVIEW_GREY_ALPHA:
        ClearOptions(w);
        w->channel = id == ID_PREVIEW_GREY_ALPHA ? 3 : ID_PREVIEW_GREY_BLUE - id;
        w->grey = 1;
        w->overlays = 1;
        VideoPreview_ApplyOptions(w);
        break;
    case ID_PREVIEW_SPLIT_FX_BYPASSED:
    case ID_PREVIEW_SPLIT_CLIPBOARD:
        g_Prefs.auxilaryVideoSource = id == ID_PREVIEW_SPLIT_CLIPBOARD ? 1 : 0;
        g_Prefs.enableVideoBypassSelection = 1;
        break;
    case ID_PREVIEW_SPLIT_LEFT_HALF: SetSplit(0, 0, 0.5f, 1); break;
    case ID_PREVIEW_SPLIT_RIGHT_HALF: SetSplit(0.5f, 0, 0.5f, 1); break;
    case ID_PREVIEW_SPLIT_ALL: SetSplit(0, 0, 1, 1); break;
    case ID_PREVIEW_COPY_SNAPSHOT:
    case ID_PREVIEW_SAVE_SNAPSHOT:
        Snapshot(w, id);
        break;
    default:
        if (id >= ID_PREVIEW_HISTOGRAM_FIRST && id <= ID_PREVIEW_HISTOGRAM_LAST) {
            // The place in the menu is not the mode's number: the first entry gives 4 and the
            // following ones 5, 3, 2 and 1. The 0 at the start of the table is not read, as the
            // first entry is handled apart. A mode of 0 means no histogram, so no entry may map to
            // it.
            static const int32_t modes[] = {0, 5, 3, 2, 1};
            ClearOptions(w);
            w->histogram = id == ID_PREVIEW_HISTOGRAM_FIRST ? 4 : modes[id - ID_PREVIEW_HISTOGRAM_FIRST];
            w->overlays = 1;
            VideoPreview_ApplyOptions(w);
        } else if (id >= ID_PREVIEW_QUALITY_FIRST && id <= ID_PREVIEW_QUALITY_LAST) {
            static const int32_t qualities[] = {4, 4, 3, 3, 2, 2, 1, 1};
            // Undoes the order of QualityMenu: k = 3 gives quality 3 and, being odd, full size.
            // Even entries are the Auto ones, which fit the picture to the pane.
            const int k = id - ID_PREVIEW_QUALITY_FIRST;
            g_Prefs.videoPreviewQuality = static_cast<uint32_t>(qualities[k]);
            g_Prefs.previewProjectSize = (k % 2) == 0 ? 1 : 0;
            if (w->project) {
                // The divisors now in use are passed along with the new quality, or 1 by 1 when
                // the project has no video context.
                POINT current = {1, 1};
                if (tVIDEORENDERCTX* ctx = Project_GetVideoCtx(w->project, 0))
                    current = {ctx->format.nDivisorX, ctx->format.nDivisorY};
                VideoCtx_SetPreviewScale(w->project, 0, &current, qualities[k], 1);
            }
            // The preview scale is not changed while recording, so the relayout is left out then;
            // the new quality still stands in the preferences.
            if (!(g_AppFlags & APPF_RECORDING)) {
                RelayoutAll(w, 1);
                VideoPreview_ApplyOptions(w);
            }
        } else {
            // An unknown id leaves at once, without the refresh that follows every handled
            // command.
            return;
        }
        break;
    }
    // The shared end of every handled command: the frame is shown again with the new settings and
    // the toolbar follows them. Commands that leave by return skip it.
    ShowCursorFrame();
    VideoPreview_UpdateToolbar(w);
    if (extBefore != g_Prefs.refreshVideoDevices || splitBefore != g_Prefs.enableVideoBypassSelection ||
        overlaysBefore != w->overlays)
        ExtCtl_Notify(13, 0, 0, nullptr, nullptr);
    if (w->outputPaneWnd)
        InvalidateRect(w->outputPaneWnd, nullptr, FALSE);
}

LRESULT CALLBACK ToolbarPaneProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The record's pointer lies in the window's extra bytes, which start as zero. A message before
    // WM_NCCREATE therefore sees null, and the cases that need the record test for it.
    tVIDEOPREVIEWWND* w = reinterpret_cast<tVIDEOPREVIEWWND*>(GetWindowLongPtrW(hwnd, 0));
    switch (msg) {
    case WM_NCCREATE:
        SetWindowLongPtrW(hwnd, 0,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
        break;
    case WM_COMMAND:
        if (w)
            ToolbarCommand(w, LOWORD(wParam), lParam);
        return 0;
    case WM_NOTIFY:
        if (w) {
            const NMHDR* h = reinterpret_cast<const NMHDR*>(lParam);
            if (h->code == TBN_DROPDOWN) {
                const NMTOOLBARW* tb = reinterpret_cast<const NMTOOLBARW*>(lParam);
                // Only the three buttons with a drop-down style have a menu here; any other button
                // leaves menu null. The menu is built anew each time, so its marks always show the
                // current state.
                HMENU menu = tb->iItem == ID_PREVIEW_SPLIT_SCREEN ? SplitMenu()
                             : tb->iItem == ID_PREVIEW_QUALITY    ? QualityMenu()
                             : tb->iItem == ID_PREVIEW_OVERLAYS   ? OverlaysMenu(w)
                                                                  : nullptr;
                if (menu) {
                    RECT r = tb->rcButton;
                    // The button's rectangle is in client coordinates of the toolbar, so the
                    // toolbar has to be the owner that RunMenu converts from. The menu is
                    // destroyed before the command runs, as the command may take long or open
                    // windows.
                    const int id = RunMenu(w->toolbar, menu, &r);
                    DestroyMenu(menu);
                    if (id)
                        ToolbarCommand(w, id, 0);
                }
                return TBDDRET_DEFAULT;
            }
            if (h->code == TTN_GETDISPINFOW) {
                auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
                // The tooltip's idFrom is the command of the button under the mouse. The text goes
                // into the structure's own buffer, which has 80 characters.
                for (const tVPBUTTON& b : kButtons)
                    if (b.command && static_cast<UINT_PTR>(b.command) == h->idFrom)
                        WindowHook_LoadString(b.tip, info->szText, 80);
                return 0;
            }
        }
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// ---- The output pane ----

void FillRectColour(HDC dc, const RECT* r, COLORREF c)
{
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, r, b);
    DeleteObject(b);
}

// Paints what the renderer does not. Black covers the picture while nothing can be shown, a note
// takes its place when playback goes to the external monitor, and during other playback the
// picture is left to the renderer. When playback stands still, a fresh frame is asked for. The
// surroundings are filled in every case.
void PaintOutput(tVPOUTPUTPANE* p, HDC dc)
{
    tVIDEOPREVIEWWND* w = p->owner;
    RECT client;
    GetClientRect(p->hwnd, &client);
    const COLORREF background = g_Prefs.previewBackground == 1   ? RGB(255, 255, 255)
                                : g_Prefs.previewBackground == 2 ? RGB(0, 0, 0)
                                                                 : GetSysColor(COLOR_APPWORKSPACE);
    const RECT& v = p->video;
    if (w->frozen || Busy() || p->status == PREVIEWSTATUS_NOFRAME) {
        FillRectColour(dc, &v, RGB(0, 0, 0));
    } else if (w->project && Transport_IsPlaying()) {
        if (g_Prefs.refreshVideoDevices && p->status != PREVIEWSTATUS_SHOWN) {
            FillRectColour(dc, &v, RGB(0, 0, 0));
            HGDIOBJ old = SelectObject(dc, UiFont());
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, RGB(255, 255, 255));
            RECT t = {v.left, v.top + (v.bottom - v.top) / 3, v.right, v.bottom};
            DrawTextW(dc, L"Preview on External Monitor", -1, &t, DT_CENTER | DT_SINGLELINE | DT_TOP);
            if (p->status == PREVIEWSTATUS_PASSED) {
                SetTextColor(dc, RGB(255, 0, 0));
                t.top += 25;
                DrawTextW(dc, L"(Frame Recompressed)", -1, &t, DT_CENTER | DT_SINGLELINE | DT_TOP);
            }
            SelectObject(dc, old);
        }
    } else {
        // The timeline's frame can be requested directly. For single media a pending change is
        // raised instead, and the redraw is left to whoever handles it.
        if (w->active != 0)
            App_OrChanges(&g_PendingChanges, 0x200000);
        else if (!Transport_IsSuspended())
            ShowCursorFrame();
    }
    // Everything around the picture.
    const int saved = SaveDC(dc);
    // The picture is cut out of the clip region before the background is filled, so the fill
    // cannot wipe or flash over what the renderer has drawn. SaveDC and RestoreDC bring the old
    // clip region back.
    ExcludeClipRect(dc, v.left, v.top, v.right, v.bottom);
    FillRectColour(dc, &client, background);
    RestoreDC(dc, saved);
}

void DrawSelection(tVPOUTPUTPANE* p, const RECT& r)
{
    // DrawFocusRect inverts pixels, so drawing the same rectangle a second time removes it.
    // WM_MOUSEMOVE uses that to erase the last outline before it draws the next.
    if (!p->drawFocus)
        return;
    HDC dc = GetDC(p->hwnd);
    DrawFocusRect(dc, &r);
    ReleaseDC(p->hwnd, dc);
}

RECT DragRect(const tVPOUTPUTPANE* p, POINT at)
{
    // The corners are sorted, so a drag may go in any direction. The result is cut to the picture;
    // a drag wholly outside it gives an empty rectangle, which EndSelection does not store.
    RECT r = {std::min(p->dragStart.x, at.x), std::min(p->dragStart.y, at.y), std::max(p->dragStart.x, at.x),
              std::max(p->dragStart.y, at.y)};
    IntersectRect(&r, &r, &p->video);
    return r;
}

void EndSelection(tVPOUTPUTPANE* p, const RECT& r)
{
    const double pw = p->video.right - p->video.left, ph = p->video.bottom - p->video.top;
    // A drag of 4 pixels or less in either direction keeps the old area, so a plain click does not
    // destroy it. With a picture from x = 40 to 680, a drag from 200 to 360 stores x = 0.25 and
    // width = 0.25. A double click passes the whole picture and so stores 0, 0, 1, 1.
    if (r.right - r.left > 4 && r.bottom - r.top > 4 && pw > 0 && ph > 0) {
        g_Prefs.videoBypassSelectionWidth = static_cast<float>((r.right - r.left) / pw);
        g_Prefs.videoBypassSelectionHeight = static_cast<float>((r.bottom - r.top) / ph);
        g_Prefs.videoBypassSelectionX = static_cast<float>(std::clamp((r.left - p->video.left) / pw, 0.0, 1.0));
        g_Prefs.videoBypassSelectionY = static_cast<float>(std::clamp((r.top - p->video.top) / ph, 0.0, 1.0));
    }
    InvalidateRect(p->owner->hwnd, nullptr, FALSE);
    InvalidateRect(p->hwnd, nullptr, FALSE);
    ShowCursorFrame();
}

// Follows the building of a RAM preview. State 0 is the start, 1 progress and any other state the
// end; only 2 clears rangeBuild directly. The cursor moves along with the frames, and at the end
// the built range becomes the selection.
void OnRangeBuildNotice(tVIDEOPREVIEWWND* w, WPARAM state, LPARAM frame)
{
    w->rangeBuild = state != 2;
    if (!w->project)
        return;
    const double rate = VideoCtx_GetFrameRate(w->project, 0);
    // The frame number is taken as unsigned 32 bits and turned into units of 100 nanoseconds:
    // frame 30 at 25 a second is 1.2 seconds, so 12000000. A rate of 0 gives time 0 and not a
    // division by zero.
    const int64_t t = rate > 0 ? static_cast<int64_t>(static_cast<double>(static_cast<uint32_t>(frame)) / rate * 1e7 + 0.5)
                               : 0;
    // The start of the loop is kept at the first notice, since the end notice carries only the
    // last frame and the selection needs both ends.
    if (state == 0 && g_MainTrackView)
        w->rangeStart = g_MainTrackView->loopStart;
    if (state == 0 || state == 1) {
        if (g_MainTrackView)
            TrackView_SetCursor(g_MainTrackView, t, 0x100);
    } else {
        if (g_MainTrackView)
            TrackView_SetSelection(g_MainTrackView, w->rangeStart, t - w->rangeStart);
        // The count is lowered only while it is above zero, so an end notice without a counted
        // render does not drive it negative.
        if (g_ActiveRenders.load() > 0)
            g_ActiveRenders.fetch_sub(1);
        VideoPreview_EndRangeBuild(w);
    }
}

LRESULT CALLBACK OutputPaneProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* p = reinterpret_cast<tVPOUTPUTPANE*>(GetWindowLongPtrW(hwnd, 0));
    switch (msg) {
    case WM_NCCREATE:
        p = static_cast<tVPOUTPUTPANE*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        // The handle is stored during creation already, because messages such as WM_SIZE reach the
        // pane before CreateWindowExW has returned it to OnCreate.
        p->hwnd = hwnd;
        SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(p));
        break;
    case WM_SIZE:
        if (p && p->owner)
            VideoPreview_PlacePicture(p->owner);
        return 0;
    // Erasing is refused because PaintOutput covers the whole area around the picture itself; an
    // erase in between would make the picture flicker.
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        if (p && p->owner) {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            PaintOutput(p, dc);
            EndPaint(hwnd, &ps);
            return 0;
        }
        break;
    case WM_SETCURSOR:
        if (g_Prefs.enableVideoBypassSelection && LOWORD(lParam) == HTCLIENT) {
            SetCursor(Wnd_SystemCursor(IDC_CROSS));
            return TRUE;
        }
        break;
    case WM_LBUTTONDOWN:
        if (p && g_Prefs.enableVideoBypassSelection) {
            // The coordinates go through short because they are signed. With the mouse captured, a
            // drag can leave the pane to the left or top, and -5 would otherwise arrive as 65531.
            p->dragStart = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            p->dragging = 1;
            // The outline is drawn only while playback stands still. During playback new frames
            // would paint over it, and the inverting erase would then leave traces.
            p->drawFocus = !Transport_IsPlaying();
            p->selectionDrawn = 0;
            SetCapture(hwnd);
            return 0;
        }
        break;
    case WM_MOUSEMOVE:
        if (p && p->dragging) {
            const RECT r = DragRect(p, {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
            if (p->selectionDrawn)
                DrawSelection(p, p->lastSelection);
            DrawSelection(p, r);
            p->lastSelection = r;
            p->selectionDrawn = 1;
            return 0;
        }
        break;
    case WM_LBUTTONUP:
        if (p && p->dragging) {
            const RECT r = DragRect(p, {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
            // The last outline has to go before the selection ends, because the repaint that
            // follows does not erase it in every state.
            if (p->selectionDrawn)
                DrawSelection(p, p->lastSelection);
            p->dragging = 0;
            p->selectionDrawn = 0;
            ReleaseCapture();
            EndSelection(p, r);
            return 0;
        }
        break;
    case WM_LBUTTONDBLCLK:
        if (p && g_Prefs.enableVideoBypassSelection) {
            EndSelection(p, p->video);
            return 0;
        }
        break;
    case WM_RBUTTONUP:
    case WM_CONTEXTMENU:
        if (p && p->owner && p->owner->hwnd) {
            POINT at = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            // The two messages differ: WM_RBUTTONUP brings client coordinates and WM_CONTEXTMENU
            // screen ones, or -1, -1 from the keyboard. All are passed on as screen coordinates.
            // Returning 0 for the button keeps the default procedure from making a second
            // WM_CONTEXTMENU out of it.
            if (msg == WM_RBUTTONUP)
                ClientToScreen(hwnd, &at);
            else if (at.x == -1 && at.y == -1) {
                at = {4, 4};
                ClientToScreen(hwnd, &at);
            }
            SendMessageW(p->owner->hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(at.x, at.y));
            return 0;
        }
        break;
    case PREVIEWMSG_DISPLAYSTATUS:
        // The repaint happens only on a change of status, so a renderer that reports the same
        // status for each frame does not cause a paint each time.
        if (p && p->status != static_cast<int32_t>(lParam)) {
            p->status = static_cast<int32_t>(lParam);
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    case PREVIEWMSG_SNAPSHOT:
        if (wParam && lParam && p && p->owner && p->owner->project && p->owner->addSnapshotToPool) {
            // A saved snapshot becomes media of the project.
            tMEDIA* media = nullptr;
            if (NK_SUCCEEDED(MediaPool_FindOrOpen(&p->owner->project->mediaPool,
                                                  reinterpret_cast<const wchar_t*>(lParam), &media, 0, nullptr)))
                App_OrChanges(&g_PendingChanges, CHG_MEDIAPOOL);
        }
        // The path belongs to the receiver once the message arrives, so it is freed here whether
        // or not it was added to the pool.
        if (lParam)
            CoTaskMemFree(reinterpret_cast<void*>(lParam));
        return 0;
    case PREVIEWMSG_RAMPREVIEW:
        if (p && p->owner)
            OnRangeBuildNotice(p->owner, wParam, lParam);
        return 0;
    case PREVIEWMSG_PLAYSTATE:
        if (p && p->owner) {
            if (lParam)
                InvalidateRect(hwnd, nullptr, FALSE);
            VideoPreview_UpdateToolbar(p->owner);
        }
        return 0;
    case PREVIEWMSG_FRAMETIME:
        // Only the pane is invalidated; the frame number itself is read from the renderer when the
        // pane paints.
        if (p && p->owner && p->owner->statusPane)
            InvalidateRect(p->owner->statusPane, nullptr, FALSE);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// ---- The status pane ----

LRESULT CALLBACK StatusPaneProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT client;
        GetClientRect(hwnd, &client);
        FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(dc, &client, BDR_SUNKENOUTER, BF_RECT);
        // This class is registered apart from the other two and its pane gets no record at
        // creation, so the open window is looked up instead. The comparison below makes sure that
        // this pane is the window's own.
        tVIDEOPREVIEWWND* w = VideoPreview_Get();
        if (w && w->statusPane == hwnd) {
            VideoPreview_UpdateStatus(w);
            HGDIOBJ old = SelectObject(dc, UiFont());
            SetBkMode(dc, TRANSPARENT);
            BITMAPINFOHEADER header = {};
            SIZE preview = {}, project = {};
            if (w->project) {
                VideoCtx_GetFormat(w->project, 0, nullptr, nullptr, &project);
                VideoPreview_GetRenderFormat(w->project, 0, &header, nullptr, &preview, nullptr);
            }
            const SIZE shown = {w->pane.video.right - w->pane.video.left, w->pane.video.bottom - w->pane.video.top};
            for (int i = 0; i < 4; ++i) {
                SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
                DrawTextW(dc, w->labels[i], w->labelLength[i], &w->textRects[i], DT_LEFT | DT_SINGLELINE | DT_TOP);
                // Two values turn dark red as a hint: Preview when its size is not the project's,
                // and Display when the picture on screen is not the preview's size, so that it is
                // being scaled.
                const bool differs = (i == 1 && (preview.cx != project.cx || preview.cy != project.cy)) ||
                                     (i == 3 && (shown.cx != preview.cx || shown.cy != preview.cy));
                SetTextColor(dc, differs ? RGB(128, 0, 0) : GetSysColor(COLOR_BTNTEXT));
                DrawTextW(dc, w->values[i], w->valueLength[i], &w->textRects[4 + i],
                          DT_LEFT | DT_SINGLELINE | DT_TOP | DT_END_ELLIPSIS);
            }
            SelectObject(dc, old);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    if (msg == WM_ERASEBKGND)
        return 1;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// ---- The client window ----

void ContextMenu(tVIDEOPREVIEWWND* w, POINT at)
{
    HMENU m = CreatePopupMenu();
    AppendMenuW(m, MF_STRING, ID_PREVIEW_DEFAULT_BACKGROUND, L"&Default Background");
    AppendMenuW(m, MF_STRING, ID_PREVIEW_BLACK_BACKGROUND, L"&Black Background");
    AppendMenuW(m, MF_STRING, ID_PREVIEW_WHITE_BACKGROUND, L"&White Background");
    const int mark = g_Prefs.previewBackground == 1   ? ID_PREVIEW_WHITE_BACKGROUND
                     : g_Prefs.previewBackground == 2 ? ID_PREVIEW_BLACK_BACKGROUND
                                                      : ID_PREVIEW_DEFAULT_BACKGROUND;
    CheckMenuRadioItem(m, ID_PREVIEW_WHITE_BACKGROUND, ID_PREVIEW_DEFAULT_BACKGROUND, mark, MF_BYCOMMAND);
    AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(m, MF_STRING | (g_Prefs.simulateDeviceAspect ? MF_CHECKED : 0), ID_PREVIEW_SIMULATE_ASPECT,
                L"Simulate Device Aspect &Ratio");
    AppendMenuW(m, MF_STRING | (g_Prefs.videoPreviewShowTransport ? MF_CHECKED : 0), ID_PREVIEW_SHOW_TOOLBAR,
                L"Show &Toolbar");
    AppendMenuW(m, MF_STRING | (g_Prefs.previewShowStatusBar ? MF_CHECKED : 0), ID_PREVIEW_SHOW_STATUS,
                L"Show &Status Bar");
    // The debug entries appear only when Ctrl is down as the menu opens. The submenu belongs to
    // the main menu once appended, so destroying the main one frees both.
    if (GetKeyState(VK_CONTROL) < 0) {
        HMENU debug = CreatePopupMenu();
        AppendMenuW(debug, MF_STRING | (g_Prefs.previewBurnIn ? MF_CHECKED : 0), ID_PREVIEW_BURN_IN, L"Debug Burn In");
        AppendMenuW(debug, MF_STRING, ID_PREVIEW_ISOLATE_FIELD_FIRST, L"Isolate Field: None");
        AppendMenuW(debug, MF_STRING, ID_PREVIEW_ISOLATE_FIELD_FIRST + 1, L"Isolate Field: 0");
        AppendMenuW(debug, MF_STRING, ID_PREVIEW_ISOLATE_FIELD_FIRST + 2, L"Isolate Field: 1");
        CheckMenuRadioItem(debug, ID_PREVIEW_ISOLATE_FIELD_FIRST, ID_PREVIEW_ISOLATE_FIELD_LAST,
                           ID_PREVIEW_ISOLATE_FIELD_FIRST + std::clamp(g_Prefs.previewIsolateField, 0, 2),
                           MF_BYCOMMAND);
        AppendMenuW(m, MF_POPUP, reinterpret_cast<UINT_PTR>(debug), L"Debug");
    }
    // The choice is sent to the window as an ordinary command after the menu is gone, so
    // ClientCommand handles it like one from a menu or key elsewhere.
    const int id = TrackPopupMenu(m, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, w->hwnd, nullptr);
    DestroyMenu(m);
    if (id)
        SendMessageW(w->hwnd, WM_COMMAND, id, 0);
}

void ClientCommand(tVIDEOPREVIEWWND* w, int id)
{
    switch (id) {
    case ID_PREVIEW_WHITE_BACKGROUND:
    case ID_PREVIEW_BLACK_BACKGROUND:
    case ID_PREVIEW_DEFAULT_BACKGROUND:
        // 1 is white, 2 is black and 0 the system colour; PaintOutput and ContextMenu read the
        // same numbers.
        g_Prefs.previewBackground = id == ID_PREVIEW_WHITE_BACKGROUND ? 1 : id == ID_PREVIEW_BLACK_BACKGROUND ? 2 : 0;
        RedrawWindow(w->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
        return;
    case ID_PREVIEW_SIMULATE_ASPECT:
        g_Prefs.simulateDeviceAspect = g_Prefs.simulateDeviceAspect ? 0 : 1;
        if (w->project)
            App_OrChanges(&g_ProjectChanges, 0x40000);
        RelayoutAll(w, 0);
        return;
    case ID_PREVIEW_SHOW_TOOLBAR:
        g_Prefs.videoPreviewShowTransport = g_Prefs.videoPreviewShowTransport ? 0 : 1;
        RelayoutAll(w, 0);
        return;
    case ID_PREVIEW_SHOW_STATUS:
        g_Prefs.previewShowStatusBar = g_Prefs.previewShowStatusBar ? 0 : 1;
        RelayoutAll(w, 0);
        return;
    case ID_PREVIEW_FIT:
        g_Prefs.previewProjectSize = 1;
        RelayoutAll(w, 0);
        return;
    case ID_PREVIEW_PROJECT_PROPERTIES_VIDEO:
        if (w->project)
            ProjectProps_Show(WindowHook_FrameWindow(), 2, nullptr, w->project);
        RelayoutAll(w, 0);
        return;
    case ID_PREVIEW_BURN_IN:
        g_Prefs.previewBurnIn = g_Prefs.previewBurnIn ? 0 : 1;
        App_OrChanges(&g_PendingChanges, 0x10000);
        return;
    case ID_PREVIEW_REMOVE_OUTPUT_FX:
        if (w->project) {
            // The message is sent, not posted, so the effects window has let go of the output
            // chain before the next call removes it.
            if (HWND frame = WindowHook_FrameWindow())
                SendMessageW(frame, VPMSG_VIDEOFXCHAIN, 0, 0);
            (void)VideoFx_RemoveOutputChain(w->project);
        }
        RedrawWindow(w->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
        return;
    case ID_PREVIEW_PIXELS_8BIT:
    case ID_PREVIEW_PIXELS_FLOAT:
        if (w->project)
            VideoPreview_SetupFormat(w, w->project, nullptr, id == ID_PREVIEW_PIXELS_8BIT ? 28 : 32, 0);
        return;
    case ID_PREVIEW_VIDEO_OUTPUT_FX:
    case ID_PREVIEW_SPLIT_SCREEN:
    case ID_PREVIEW_OVERLAYS:
    case ID_PREVIEW_EXTERNAL_MONITOR:
        ToolbarCommand(w, id, 0);
        return;
    default:
        if (id >= ID_PREVIEW_ISOLATE_FIELD_FIRST && id <= ID_PREVIEW_ISOLATE_FIELD_LAST) {
            g_Prefs.previewIsolateField = id - ID_PREVIEW_ISOLATE_FIELD_FIRST;
            App_OrChanges(&g_PendingChanges, 0x10000);
            return;
        }
        // The ids begin one below 1737, so the index passed on begins at -1: with two contexts,
        // 1736 to 1738 are accepted and give -1, 0 and 1.
        if (w->project && id >= 1737 - 1 && id <= 1737 - 1 + Project_GetVideoCtxCount(w->project, 0)) {
            Project_SetVideoCtxIndex(w->project, id - 1737, 0);
            return;
        }
        if (id >= ID_PREVIEW_QUALITY_FIRST && id <= ID_PREVIEW_QUALITY_LAST)
            ToolbarCommand(w, id, 0);
        return;
    }
}

// Size to video: the whole picture at project size, or half of it when the window already is.
void SizeToVideo(tVIDEOPREVIEWWND* w)
{
    // The toolbar and the status pane take height from the client area, so their heights are added
    // to the video's. Only the shown ones count.
    int extra = 0;
    if (w->toolbarShown)
        extra += w->toolbarRect.bottom - w->toolbarRect.top;
    if (w->statusShown)
        extra += w->statusRect.bottom - w->statusRect.top;
    SIZE size = {320, 240};
    tVIDEOFORMATDESC timing = {};
    if (w->project) {
        SIZE s = {};
        VideoCtx_GetFormat(w->project, 0, nullptr, &timing, &s);
        if (s.cx > 0 && s.cy > 0)
            size = s;
    }
    if (g_Prefs.simulateDeviceAspect && timing.dPixelAspect > 0)
        size.cx = static_cast<LONG>(size.cx * timing.dPixelAspect + 2.5);
    // A picture larger than the whole desktop is halved once, rounding up. If the client area
    // already has the resulting size, the next test halves it again, which makes the command
    // switch between two sizes: 1920x1080 first, then 960x540.
    if (size.cx > GetSystemMetrics(SM_CXVIRTUALSCREEN) || size.cy + extra > GetSystemMetrics(SM_CYVIRTUALSCREEN))
        size = {(size.cx + 1) / 2, (size.cy + 1) / 2};
    RECT client;
    GetClientRect(w->hwnd, &client);
    if (client.right == size.cx && client.bottom == size.cy + extra)
        size = {(size.cx + 1) / 2, (size.cy + 1) / 2};
    size.cx = std::max<LONG>(size.cx, 8);
    size.cy = std::max<LONG>(size.cy, 8);
    RECT r = {0, 0, size.cx, size.cy + extra};
    // The size so far is that of the client area. SetWindowPos wants the outer size, so the frame
    // for the window's present styles is added.
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongW(w->hwnd, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(w->hwnd, GWL_EXSTYLE)));
    SetWindowPos(w->hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Posted, so the preview scale is worked out after the messages of the resize have been dealt
    // with.
    PostMessageW(w->hwnd, VPMSG_UPDATESCALE, 0, 0);
}

void OnTimer(tVIDEOPREVIEWWND* w)
{
    if (Busy())
        return;
    INkAXVideoPreview* r = w->outputs[0].renderer;
    int32_t halves[2] = {};
    if (r)
        r->GetLastFrameTime(halves);
    const int64_t t = (static_cast<int64_t>(halves[1]) << 32) | static_cast<uint32_t>(halves[0]);
    // The dots advance only while the timeline is active, its renderer reports idle and its time
    // has not moved since the last tick. The remainder makes them run from 0 to 7 and start over,
    // which takes 1.6 seconds at 200 ms a tick. Any other state clears them.
    if (w->active == 0 && r && r->IsIdle() == S_OK && t == w->lastTickTime) {
        w->dots = (w->dots + 1) % 8;
        if (w->statusPane)
            InvalidateRect(w->statusPane, nullptr, FALSE);
    } else {
        // The status pane is repainted only if there were dots to remove, so the timer causes no
        // paints while frames keep coming.
        if (w->dots != 0 && w->statusPane)
            InvalidateRect(w->statusPane, nullptr, FALSE);
        w->dots = 0;
        w->lastTickTime = t;
    }
}

HWND MakePane(const wchar_t* cls, HWND parent, int id, void* param)
{
    // The panes start at size 0; the first VideoPreview_Layout gives them their places. The output
    // pane alone has a window text.
    return CreateWindowExW(0, cls, id == VPID_OUTPUT ? L"Video Preview Window" : L"",
                           WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 0, 0, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), param);
}

void OnCreate(tVIDEOPREVIEWWND* w, HWND hwnd)
{
    w->hwnd = hwnd;
    RestoreOptions(w);
    w->toolbarPane = MakePane(VP_CLASS_TRANSPORT, hwnd, VPID_TOOLBARPANE, w);
    if (w->toolbarPane)
        CreateToolbar(w);
    w->statusPane = MakePane(VP_CLASS_STATUS, hwnd, VPID_STATUS, nullptr);
    // The owner and the status are set before the output pane is made, as its procedure already
    // runs during creation and reads them.
    w->pane.owner = w;
    w->pane.status = PREVIEWSTATUS_SHOWN;
    w->outputPaneWnd = MakePane(VP_CLASS_OUTPUT, hwnd, VPID_OUTPUT, &w->pane);
    // The renderers are connected first and then held while the options are set, so no frame is
    // shown with only part of the overlay settings.
    VideoPreview_ConnectRenderers();
    VideoPreview_PauseRenderers();
    VideoPreview_ApplyOptions(w);
    VideoPreview_ResumeRenderers();
    SetTimer(hwnd, VPTIMER_DOTS, 200, nullptr);
    App_OrChanges(&g_PendingChanges, 0x80000);
    ExtCtl_Notify(13, 0, 0, nullptr, nullptr);
}

void OnDestroy(tVIDEOPREVIEWWND* w)
{
    // Playback is stopped before the renderers are taken away from under it. Only if it was really
    // stopped here is the transport suspended for the time of the disconnect, and resumed after
    // it, so the two calls stay paired.
    const bool stopped = w->project && Transport_IsAnyPlaying() &&
                         NK_SUCCEEDED(Transport_StopPlayback(w->project, -1, 0));
    if (stopped)
        Transport_Suspend();
    KillTimer(w->hwnd, VPTIMER_DOTS);
    VideoPreview_ReleaseMediaSources(1);
    VideoPreview_DisconnectRenderers();
    if (stopped)
        Transport_Resume(0);
    // VideoPreview_ShowRenderProgress draws with this handle on another thread. Under the lock, it
    // is closed only between two drawings.
    EnterCriticalSection(ProgressLock());
    if (w->drawDib) {
        DrawDibClose(w->drawDib);
        w->drawDib = nullptr;
    }
    LeaveCriticalSection(ProgressLock());
    SaveOptions(w);
    App_OrChanges(&g_PendingChanges, 0x80000);
}

LRESULT ClientProc(tDOCKITEM* item, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Messages can come while the item has no record; these go to the default procedure.
    tVIDEOPREVIEWWND* w = VideoPreview_Of(item);
    HWND hwnd = WindowHook_DockItemWindow(item);
    if (!w)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_CREATE:
        OnCreate(w, hwnd);
        return 0;
    case WM_DESTROY:
        OnDestroy(w);
        return 0;
    case WM_SIZE:
        VideoPreview_Layout(w);
        // The first size forces the preview scale; later ones change it when the fit changed.
        VideoPreview_UpdatePreviewScale(!w->scaleKnown);
        w->scaleKnown = 1;
        VideoPreview_PlacePicture(w);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT client;
        GetClientRect(hwnd, &client);
        FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
        // The text appears only when neither output has a renderer. It is placed below the
        // toolbar, whose rectangle is empty when it is hidden.
        if (!w->outputs[0].renderer && !w->outputs[1].renderer) {
            wchar_t text[64] = {};
            WindowHook_LoadString(IDS_VP_NOVIDEO, text, 64);
            HGDIOBJ old = SelectObject(dc, UiFont());
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
            RECT r = {0, w->toolbarRect.bottom + 8, client.right, client.bottom};
            DrawTextW(dc, text, -1, &r, DT_CENTER | DT_TOP | DT_SINGLELINE);
            SelectObject(dc, old);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_COMMAND:
        ClientCommand(w, LOWORD(wParam));
        return 0;
    case WM_CONTEXTMENU:
        ContextMenu(w, {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE && g_MainTrackView) {
            TrackView_TransportStop(g_MainTrackView, nullptr);
            return 0;
        }
        if (wParam == VK_SPACE && g_MainTrackView) {
            TrackView_TransportPlayStop(g_MainTrackView, GetKeyState(VK_SHIFT) < 0);
            return 0;
        }
        break;
    case WM_TIMER:
        if (wParam == VPTIMER_DOTS) {
            OnTimer(w);
            return 0;
        }
        break;
    case VPMSG_UPDATESCALE:
        VideoPreview_UpdatePreviewScale(0);
        return 0;
    case VPMSG_SIZETOVIDEO:
        SizeToVideo(w);
        return 0;
    case WM_ENTERIDLE:
        if (HWND frame = WindowHook_FrameWindow())
            return SendMessageW(frame, msg, wParam, lParam);
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void Reparent(tDOCKITEM* item, HWND window)
{
    // Moves the panes to a new host window. The timer belongs to a window, so it is ended on the
    // old one before the handle is replaced and started again on the new one; otherwise the dots
    // would stop.
    tVIDEOPREVIEWWND* w = VideoPreview_Of(item);
    if (!w || !window || !w->hwnd || window == w->hwnd)
        return;
    for (HWND h : {w->toolbarPane, w->statusPane, w->outputPaneWnd})
        if (h)
            SetParent(h, window);
    KillTimer(w->hwnd, VPTIMER_DOTS);
    w->hwnd = window;
    SetTimer(window, VPTIMER_DOTS, 200, nullptr);
}

bool RegisterPane(const wchar_t* name, WNDPROC proc, UINT style, int background,
                  HINSTANCE instance = GetModuleHandleW(nullptr))
{
    WNDCLASSEXW wc = {sizeof(wc)};
    wc.style = style;
    wc.lpfnWndProc = proc;
    // Room for one pointer at offset 0, where the toolbar and output panes keep their record.
    wc.cbWndExtra = sizeof(void*);
    wc.hInstance = instance;
    wc.hCursor = Wnd_SystemCursor(IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(background + 1));
    wc.lpszClassName = name;
    // A class that is already there counts as success, so registering again does not stop the
    // window from opening.
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

LRESULT Drop(tDOCKITEM* item, void* list, int x, int y, int phase)
{
    return VideoPreview_Of(item) ? VideoPreview_OnDrop(static_cast<const tNKLIST*>(list), phase) : VPDROP_REFUSE;
}

// A drag of the Plug-In Manager over the window, in its own phases and answers.
LRESULT ChooserDrop(const tNKLIST* list, int phase)
{
    // The two interfaces number their phases and answers differently, so both are translated. Any
    // phase other than over, leave and drop counts as a drop with the right button. Only the
    // answer to "over" is turned into yes or no; the others are passed on as they are.
    const int own = phase == PLUGINDROP_OVER    ? VPDROP_OVER
                    : phase == PLUGINDROP_LEAVE ? VPDROP_LEAVE
                    : phase == PLUGINDROP_DROP  ? VPDROP_DROP
                                                : VPDROP_DROPRIGHT;
    const LRESULT answer = VideoPreview_OnDrop(list, own);
    return phase == PLUGINDROP_OVER ? (answer == VPDROP_COPY ? PLUGINDROP_YES : PLUGINDROP_NO) : answer;
}

const tPLUGINDROPTARGET kChooserTarget = {VideoPreview_Contains, ChooserDrop, nullptr};

void Free(void* record)
{
    delete static_cast<tVIDEOPREVIEWWND*>(record);
}

NKRESULT Create(tDOCKITEM* item, WINDOWPLACEMENT*, void*)
{
    tVIDEOPREVIEWWND* w = VideoPreview_Of(item);
    // Every test comes before the record is made known. On failure w->item stays null, which tells
    // Destroy that this record never became the open window.
    if (!w || !DockClient_SlotFree(item, kSlot))
        return NK_E_FAIL;   // one Video Preview
    if (!RegisterPane(VP_CLASS_TRANSPORT, ToolbarPaneProc, CS_DBLCLKS, 6) ||
        !RegisterPane(VP_CLASS_OUTPUT, OutputPaneProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, 6))
        return NK_E_FAIL;
    w->item = item;
    s_Wnd = w;
    PlugInChooser_AddDropTarget(&kChooserTarget);
    return NK_S_OK;
}

void Destroy(tDOCKITEM* item)
{
    tVIDEOPREVIEWWND* w = VideoPreview_Of(item);
    if (!w)
        return;
    // Without this test, a second window refused by Create would clear s_Wnd and remove the drop
    // target and the classes of the first one.
    if (!w->item) {
        Free(w);   // never opened
        return;
    }
    for (tVPOUTPUTPAIR& o : w->outputs) {
        if (o.renderer)
            o.renderer->Release();
        o.renderer = nullptr;
    }
    PlugInChooser_RemoveDropTarget(&kChooserTarget);
    // A render's thread holds this lock for a whole drawing, so this waits for the one under way.
    // Later calls find s_Wnd null and draw nothing, which is why the record may be freed right
    // after the lock is released.
    EnterCriticalSection(ProgressLock());
    w->project = nullptr;
    w->item = nullptr;
    s_Wnd = nullptr;
    LeaveCriticalSection(ProgressLock());
    Free(w);
    UnregisterClassW(VP_CLASS_TRANSPORT, GetModuleHandleW(nullptr));
    UnregisterClassW(VP_CLASS_OUTPUT, GetModuleHandleW(nullptr));
}


// The table is by position: Drop has to stay in its place and the unused operations are null.
const tDOCKITEMOPS kOps = {ClientProc, Reparent, Create, Destroy, nullptr, Drop, nullptr, nullptr};

} // namespace

int VideoPreview_RegisterStatusClass(HINSTANCE instance)
{
    return RegisterPane(VP_CLASS_STATUS, StatusPaneProc, 0, 16, instance) ? 1 : 0;
}

void VideoPreview_UnregisterStatusClass(HINSTANCE instance)
{
    UnregisterClassW(VP_CLASS_STATUS, instance);
}

NKRESULT VideoPreview_Show(HWND, int close)
{
    if (tVIDEOPREVIEWWND* open = VideoPreview_Get()) {
        HWND h = WindowHook_DockItemWindow(open->item);
        const bool docked = h && (GetWindowLongW(h, GWL_STYLE) & WS_CHILD);
        // The same call toggles the window: a floating one that is already in front is closed,
        // while a docked one or one in the background is activated and focused. The result is
        // looked up again afterwards, as the window may be gone.
        if (close || (!docked && h && GetForegroundWindow() == h)) {
            if (h)
                DestroyWindow(h);
        } else if (h) {
            WindowHook_DockItemActivate(open->item);
            SetFocus(h);
        }
        return VideoPreview_Get() ? NK_S_OK : NK_S_FALSE;
    }
    wchar_t title[64] = L"Video Preview";
    WindowHook_LoadString(IDS_VP_TITLE, title, 64);
    WINDOWPLACEMENT wp = {sizeof(wp)};
    wp.showCmd = SW_SHOWNA;
    wp.rcNormalPosition = {60, 60, 420, 360};
    auto* w = new (std::nothrow) tVIDEOPREVIEWWND();
    if (!w)
        return NK_E_OUTOFMEMORY;
    // The record starts zeroed. The active output is the timeline, and the channel is set to -1
    // because 0 would mean the blue channel.
    w->project = g_CurrentProject;
    w->active = 0;
    w->channel = -1;
    tDOCKITEM* item = DockClient_Create(kDockFlags, w, Free, &kOps, title, &wp, kSlot);
    return item ? NK_S_OK : NK_S_FALSE;
}

void VideoPreview_Redraw(tDOCKITEM* item)
{
    tVIDEOPREVIEWWND* w = VideoPreview_Of(item);
    if (w && w->outputPaneWnd)
        InvalidateRect(w->outputPaneWnd, nullptr, FALSE);
}

namespace {

// The video plug-ins of a drag list, as chain items.
std::vector<tVIDEOFXITEM> DroppedVideoPlugIns(const tNKLIST* list)
{
    // Entries that are not plug-ins, folders of plug-ins and plug-ins without the video flag are
    // passed over without an error, so a mixed drag still yields its usable part. An empty result
    // makes VideoPreview_OnDrop refuse.
    std::vector<tVIDEOFXITEM> items;
    for (int32_t i = 0, n = OpenList_GetCount(list); i < n; ++i) {
        const tOPENLISTENTRY* e = OpenList_GetEntry(list, i);
        if (!e || e->nKind != OPENKIND_PLUGIN)
            continue;
        const tPLUGINDRAGITEM* d = PlugInDrag_GetItem(list, i);
        if (d && (d->dwFlags & PLUGINDRAG_VIDEO) && !(d->dwFlags & PLUGINDRAG_FOLDER) && PlugInDrag_IsPlugIn(d))
            items.push_back(tVIDEOFXITEM{0, d->info.guid, -1});
    }
    return items;
}

} // namespace

bool VideoPreview_Contains(HWND hwnd)
{
    tVIDEOPREVIEWWND* w = VideoPreview_Get();
    // IsChild also covers windows deeper down, so the toolbar inside its pane counts as part of
    // the window.
    return w && w->hwnd && hwnd && (hwnd == w->hwnd || IsChild(w->hwnd, hwnd));
}

LRESULT VideoPreview_OnDrop(const tNKLIST* list, int phase)
{
    tVIDEOPREVIEWWND* w = VideoPreview_Get();
    // Nothing can be dropped without a window or a project, or while recording. This is tested
    // again at the drop itself, as the state may have changed since the drag passed over.
    const bool usable = w && w->project && !(g_AppFlags & APPF_RECORDING);
    switch (phase) {
    case VPDROP_OVER:
        return usable && !DroppedVideoPlugIns(list).empty() ? VPDROP_COPY : VPDROP_REFUSE;
    case VPDROP_DROP:
    case VPDROP_DROPRIGHT: {
        if (!usable)
            return 0;
        const std::vector<tVIDEOFXITEM> items = DroppedVideoPlugIns(list);
        if (items.empty())
            return 0;
        const int32_t added = VideoFx_AddToOutputChain(w->project, items.data(), static_cast<int32_t>(items.size()),
                                                       VIDEOFX_APPEND_POSITION);
        ShowCursorFrame();
        return added > 0 ? 1 : 0;
    }
    default:
        return 0;
    }
}

void VideoPreview_ShowRenderProgress(int64_t frame, int forced, const BITMAPINFOHEADER* dib, const void* bits)
{
    // The lock is held until the end, so the record and its DrawDib handle cannot go while they
    // are in use. The window's own thread waits for it when it closes, so the work in here should
    // stay short.
    EnterCriticalSection(ProgressLock());
    tVIDEOPREVIEWWND* w = VideoPreview_Get();
    if (w && w->statusPane && w->statusShown && IsWindow(w->statusPane)) {
        wchar_t text[32];
        // The function need not write a terminator when the text fills the buffer, so the last
        // character is set by hand.
        _snwprintf(text, 32, L"%I64d", static_cast<long long>(frame));
        text[31] = 0;
        // This thread does not own the pane, so it draws straight into its DC and does not wait
        // for a paint. The old number is filled over first, because a new one may be narrower.
        HDC dc = GetDC(w->statusPane);
        RECT r = w->textRects[6];
        r.left = w->progressPos.x;
        r.top = w->progressPos.y;
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
        HGDIOBJ old = SelectObject(dc, UiFont());
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        DrawTextW(dc, text, -1, &r, DT_LEFT | DT_SINGLELINE | DT_TOP);
        SelectObject(dc, old);
        ReleaseDC(w->statusPane, dc);
    }
    // At least 1, so the remainder below never divides by zero. With 10, the frames 0, 10, 20 and
    // so on are shown; a forced call shows its frame in any case.
    const uint32_t every = std::max<uint32_t>(1, g_Prefs.updatePreviewEveryXFrames);
    const bool due = forced || frame % every == 0;
    if (w && dib && bits && g_Prefs.renderProgressInPreview && due && w->outputPaneWnd && IsWindow(w->outputPaneWnd)) {
        // Opened at the first frame that needs it and kept for the next ones; OnDestroy closes it.
        if (!w->drawDib)
            w->drawDib = DrawDibOpen();
        RECT pane;
        GetClientRect(w->outputPaneWnd, &pane);
        tVIDEOFORMATDESC timing = {};
        if (w->project)
            VideoCtx_GetFormat(w->project, 0, nullptr, &timing, nullptr);
        const double aspect = g_Prefs.simulateDeviceAspect && timing.dPixelAspect > 0 ? timing.dPixelAspect : 0.0;
        // A top-down picture has a negative height, but the fitting and the source rectangle need
        // the number of rows.
        const int32_t height = std::abs(dib->biHeight);
        const SIZE size = VideoPreview_FitSize(dib->biWidth, height, pane.right, pane.bottom, aspect);
        HDC dc = GetDC(w->outputPaneWnd);
        // The fitted size is tested because strong reduction of a thin picture can leave it
        // without width or height.
        if (w->drawDib && dc && size.cx > 0 && size.cy > 0)
            DrawDibDraw(w->drawDib, dc, (pane.right - size.cx) / 2, (pane.bottom - size.cy) / 2, size.cx, size.cy,
                        const_cast<BITMAPINFOHEADER*>(dib), const_cast<void*>(bits), 0, 0, dib->biWidth, height, 0);
        if (dc)
            ReleaseDC(w->outputPaneWnd, dc);
    }
    LeaveCriticalSection(ProgressLock());
}
