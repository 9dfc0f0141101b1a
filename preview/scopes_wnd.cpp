// The Video Scopes tool window: the layout combo box and toolbar, the scope view with its panes,
// the settings and their storage, and the frames handed over by the Video Preview's renderer.
#include "preview/scopes_internal.h"

#include <commctrl.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <new>

#include "framework/command_icons.h"
#include "framework/helpers.h"
#include "framework/nkapp.h"
#include "include/prefs.h"
#include "nkdib.h"
#include "nkhelp.h"
#include "nkkernel.h"
#include "nklang.h"
#include "preview/preview.h"
#include "preview/video_device.h"
#include "preview/video_preview.h"
#include "resources/preview_res.h"
#include "timeline/dock_client.h"
#include "timeline/window_hooks.h"

namespace scopes {

// Runs the tool window around the scope view and feeds it frames. Scopes_Show makes the record and
// the dock item; OnCreate then reads the settings, makes the children and registers the frame
// callback last, when the record is complete. Each frame goes through Analyse on the renderer's
// thread, which draws the traces into the off-screen picture under the record's lock and
// invalidates the view, and the window's thread paints later. Refresh is the common path after a
// change of size, layout or levels. OnDestroy withdraws the callback before it frees the picture.
const wchar_t* Text(UINT id, wchar_t* buffer, int capacity)
{
    buffer[0] = 0;
    WindowHook_LoadString(id, buffer, capacity);
    return buffer;
}

// Measures with the same font that PaintHeader draws with; another font here would make the
// header's boxes misfit their texts.
SIZE TextSize(const wchar_t* text)
{
    SIZE s = {};
    HDC dc = GetDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, NkGetUIFont(100));
    GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &s);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return s;
}

// Refresh and SetOption call this after wiping traces, and with the lock released.
void RefreshPreview()
{
    VideoPreview_RefreshIfIdle();
}

namespace {

constexpr uint32_t kDockFlags = 0x10001;
// One slot means one window: Create refuses a slot in use, and Scopes_Get finds the record by this
// number.
constexpr uint32_t kSlot = 11;
// ReadSettings and SaveSettings must use the same number, or stored settings are not found again.
constexpr int kSettingsMetric = 3900;

// Children and commands.
enum : int { SCOPESID_COMBO = 32980, SCOPESID_TOOLBAR = 1263 };
// These ids serve the toolbar buttons, their tooltips and the pop-up help alike, so HelpIdAt can
// return a button's command as it is.
enum : UINT { SCOPESCMD_SETTINGS = 32981, SCOPESCMD_WHILEPLAYING = 32982 };

// Help ids of the pop-up help.
constexpr tNKHELPID kHelpIds[] = {
    {SCOPESID_COMBO, 52000}, {SCOPESCMD_SETTINGS, 52050}, {SCOPESCMD_WHILEPLAYING, 52100}, {0, 0},
};
// In pane order. A 0 means no help for that pane's option, and WM_HELP leaves it out of its table.
constexpr int32_t kOptionHelp[SCOPE_PANES] = {52150, 52200, 52250, 0};
constexpr tNKHELPID kSettingsHelp[] = {{IDC_SCOPES_SETUP, 52450}, {IDC_SCOPES_STUDIORGB, 52451}, {0, 0}};

// The stored settings: layout, flags and each pane's option command.
struct tSTORED {
    // An index into kLayouts, so reordering that array changes what stored settings mean.
    int32_t  layout;
    uint32_t flags;
    // A 0 leaves the pane on its menu's first item.
    uint32_t options[SCOPE_PANES];
};
// Two fields of 4 bytes and four options of 4 bytes. ReadSettings drops a block of another size,
// so a changed struct loses the stored settings.
static_assert(sizeof(tSTORED) == 24, "the stored settings are 24 bytes");

// Counts the records alive; the view class is registered with the first and unregistered with the
// last.
int s_ViewClassCount = 0;

tSCOPES* Scopes_Of(const tDOCKITEM* item)
{
    return DockClient_Record<tSCOPES>(item);
}


// Returns what the dialog ended with. A dialog that cannot open gives no IDOK either, so
// RunSettings treats it like Cancel.
INT_PTR RunDialog(UINT id, HWND owner, DLGPROC proc, LPARAM data)
{
    if (HNKLANG lang = NkApp_GetLanguage())
        return NkDialogBoxParam(lang, id, owner, proc, data);
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), owner, proc, data);
}


// ---- The off-screen picture ----

void FreePicture(tSCOPES* s)
{
    // Callers hold the lock, since an analysis may be drawing into these objects. The bitmap has
    // to leave the device context before it can be deleted.
    if (s->memDc) {
        SelectObject(s->memDc, s->oldBitmap);
        DeleteDC(s->memDc);
    }
    if (s->bitmap)
        DeleteObject(s->bitmap);
    s->memDc = nullptr;
    s->bitmap = nullptr;
    // The picture's pointer led into the deleted section, so it must not outlive it.
    s->picture = {};
}

// Makes the section for the view's size, with the lock held by Refresh. An empty side becomes
// kMinSide, because a section cannot be 0 wide or high.
NKRESULT MakePicture(tSCOPES* s, LONG width, LONG height)
{
    width = width > 0 ? width : kMinSide;
    height = height > 0 ? height : kMinSide;
    // The same size keeps the bitmap and its contents; clearing is left to DrawGraticules.
    if (s->memDc && s->picture.width == width && s->picture.height == height)
        return NK_S_OK;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;   // bottom-up
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    // The new bitmap is made before the old one is freed, so a failure leaves a working picture
    // behind.
    HBITMAP bitmap = dc ? CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    if (!bitmap) {
        if (dc)
            DeleteDC(dc);
        return NK_E_OUTOFMEMORY;   // the old picture stays
    }
    FreePicture(s);
    s->memDc = dc;
    s->bitmap = bitmap;
    s->oldBitmap = SelectObject(dc, bitmap);
    const int32_t stride = width * 4;
    // The section is stored bottom-up, so the top row is the last in memory and the step is
    // negative. At 100 by 50 the stride is 400, and the top row starts at byte 19600 with a step
    // of -400.
    s->picture = {static_cast<uint8_t*>(bits) + static_cast<intptr_t>(stride) * (height - 1), -stride, width, height};
    return NK_S_OK;
}

// ---- Frames ----

// Whether the preview's frames go to an external device now instead of the window.
// Whether some analysed pane can be seen: its data area on the screen and not clipped away by
// the windows around the view.
bool AnyPaneOnScreen(const tSCOPES* s)
{
    if (!s->view || !IsWindowVisible(s->view) || IsIconic(GetAncestor(s->view, GA_ROOT)))
        return false;
    // The virtual screen can start below zero: a 1920 wide monitor to the left of an equal primary
    // one gives -1920 to 1920.
    const RECT screen = {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                         GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                         GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    HDC dc = GetDC(s->view);
    bool seen = false;
    for (const tSCOPEPANE& p : s->panes) {
        if (!(p.flags & SCOPEPANE_VALID) || IsRectEmpty(&p.data))
            continue;
        RECT r = p.data, onScreen;
        MapWindowPoints(s->view, HWND_DESKTOP, reinterpret_cast<POINT*>(&r), 2);
        // RectVisible tests against the view's clip region. Without a device context the screen
        // test alone decides.
        if (IntersectRect(&onScreen, &r, &screen) && (!dc || RectVisible(dc, &p.data))) {
            seen = true;
            break;
        }
    }
    if (dc)
        ReleaseDC(s->view, dc);
    return seen;
}

// Measures one frame in every pane that has a saved scale. It runs on the renderer's thread as
// well as for Scopes_AnalyseFrame, and the lock keeps it apart from layout, painting and closing.
// A frame that is passed over gives NK_S_FALSE, which is no failure.
NKRESULT Analyse(tSCOPES* s, const BITMAPINFOHEADER* dib, const void* bits, int32_t stride, bool toDevice)
{
    if (!s || !dib || !bits)
        return NK_S_FALSE;
    NKRESULT result = NK_S_FALSE;
    {
        CLock lock(s);
        // Frames that go to an external device are measured only when asked to while playing.
        if (toDevice && !((s->flags & SCOPEF_WHILEPLAYING) && AnyPaneOnScreen(s)))
            return NK_S_FALSE;
        if (!s->view || !IsWindowVisible(s->view) || !s->memDc)
            return NK_S_FALSE;
        // A negative height marks a top-down bitmap; the instruments need the count of rows, so
        // the sign is dropped.
        tSCOPEFRAME frame = {static_cast<const uint8_t*>(bits), stride, dib->biWidth, std::abs(dib->biHeight)};
        if (dib->biBitCount != 32 || dib->biCompression != BI_RGB) {
            // The copy is kept between frames and made anew only when the frame size changes.
            if (!s->frameCopy || s->frameCopy->biWidth != frame.width || std::abs(s->frameCopy->biHeight) != frame.height) {
                NkDibFree(s->frameCopy, 0);
                s->frameCopy = NkDibCreate32(frame.width, frame.height);
                if (!s->frameCopy)
                    return NK_E_OUTOFMEMORY;
            }
            const int32_t copyStride = NkDibGetStride(s->frameCopy);
            const NKRESULT hr = NkDibCopy(s->frameCopy, NkDibGetBits(s->frameCopy), nullptr, copyStride, dib, bits,
                                          nullptr, stride, NKDIBCOPY_CONVERT);
            if (NK_FAILED(hr))
                return hr;
            frame.first = static_cast<const uint8_t*>(NkDibGetBits(s->frameCopy));
            frame.step = copyStride;
        } else if (frame.step < 1) {
            // Rows of 32-bit pixels need no padding, so a stride of 0 is taken as the packed
            // width: 1920 pixels give 7680 bytes.
            frame.step = frame.width * 4;
        }
        for (tSCOPEPANE& p : s->panes)
            if (p.flags & SCOPEPANE_VALID)
                Scope_Fill(&s->picture, p.data, kScopeBackground);
        // The flushes around the analysis put GDI's drawing and direct writes to the pixels in
        // order.
        GdiFlush();
        for (tSCOPEPANE& p : s->panes)
            if (p.flags & SCOPEPANE_VALID)
                p.ops->analyse(&p, s->memDc, &s->picture, &s->levels, &frame);
        GdiFlush();
        // Only a counter, on which no other data depends, so relaxed order is enough.
        s->frames.fetch_add(1, std::memory_order_relaxed);
        result = NK_S_OK;
    }
    // The window's thread does the painting; this call only marks the view, after the lock is
    // released.
    InvalidateRect(s->view, nullptr, FALSE);
    return result;
}

// The Video Preview renderer's frame callback (its thread).
void FrameCallback(void* context, const BITMAPINFOHEADER* dib, const void* bits, int32_t stride, int32_t toDevice,
                   int64_t)
{
    (void)Analyse(static_cast<tSCOPES*>(context), dib, bits, stride, toDevice != 0);
}

// Registers again even when already connected, since the preview window may be a new one. The
// refresh is skipped only when the scopes were disconnected and stay so.
void Connect(tSCOPES* s)
{
    const bool had = s->connected;
    // Without a preview window the registration is not tried, and the scopes count as
    // disconnected.
    s->connected = VideoPreview_GetWindow() && VideoPreview_RegisterFrameCallback(FrameCallback, s) == NK_S_OK;
    if (had != s->connected || s->connected)
        (void)Refresh(s, false, true);
}

void Disconnect(tSCOPES* s)
{
    if (!VideoPreview_GetWindow())
        return;
    // The callback carries a bare pointer to the record, so it must be withdrawn before the record
    // is freed. The change is made between pausing and resuming the renderers.
    VideoPreview_PauseRenderers();
    (void)VideoPreview_RegisterFrameCallback(nullptr, nullptr);
    VideoPreview_ResumeRenderers();
    s->connected = false;
}

// ---- The settings dialog ----

struct tSETTINGSDLG {
    // A copy of the window's levels; the dialog writes to it on OK alone, so Cancel changes
    // nothing.
    tSCOPELEVELS levels;
};

INT_PTR CALLBACK SettingsProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* d = reinterpret_cast<tSETTINGSDLG*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG:
        d = reinterpret_cast<tSETTINGSDLG*>(lParam);
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        // Exact comparison works here, because 7.5, 16 and 219 have exact values as doubles and
        // the dialog stores these same constants.
        CheckDlgButton(dialog, IDC_SCOPES_SETUP, d->levels.setup == 7.5 ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, IDC_SCOPES_STUDIORGB,
                       d->levels.black == 16.0 && d->levels.range == 219.0 ? BST_CHECKED : BST_UNCHECKED);
        Dlg_CenterOverOwner(dialog);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            d->levels.setup = IsDlgButtonChecked(dialog, IDC_SCOPES_SETUP) == BST_CHECKED ? 7.5 : 0.0;
            // Black and range change together: 16 with 219, or 0 with 255.
            if (IsDlgButtonChecked(dialog, IDC_SCOPES_STUDIORGB) == BST_CHECKED) {
                d->levels.black = 16.0;
                d->levels.range = 219.0;
            } else {
                d->levels.black = 0.0;
                d->levels.range = 255.0;
            }
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        default:
            break;
        }
        break;
    case WM_HELP: {
        const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
        if (info && info->iContextType == HELPINFO_WINDOW)
            NkHelp_ContextPopupHelp(nullptr, dialog, 0, info->iCtrlId, kSettingsHelp, 0);
        return TRUE;
    }
    default:
        break;
    }
    return FALSE;
}

void RunSettings(tSCOPES* s)
{
    // The dialog runs on a copy without the lock. Holding the lock while it is open would stall
    // the renderer's thread in Analyse.
    tSETTINGSDLG d = {s->levels};
    if (RunDialog(IDD_SCOPES_SETTINGS, s->hwnd, SettingsProc, reinterpret_cast<LPARAM>(&d)) != IDOK)
        return;
    if (d.levels.setup == s->levels.setup && d.levels.black == s->levels.black && d.levels.range == s->levels.range)
        return;
    CLock lock(s);
    s->levels = d.levels;
    // Just the two bits the dialog decides are rebuilt, so SCOPEF_WHILEPLAYING keeps its state.
    // These bits are what SaveSettings stores; ReadSettings turns them back into levels.
    s->flags &= ~(SCOPEF_SETUP | SCOPEF_STUDIORGB);
    if (d.levels.setup == 7.5)
        s->flags |= SCOPEF_SETUP;
    if (d.levels.black == 16.0 && d.levels.range == 219.0)
        s->flags |= SCOPEF_STUDIORGB;
}

// ---- The client window ----

void PlaceView(tSCOPES* s)
{
    RECT client = {};
    GetClientRect(s->hwnd, &client);
    RECT cr = {}, tr = {};
    if (s->combo) {
        GetWindowRect(s->combo, &cr);
        MapWindowPoints(nullptr, s->hwnd, reinterpret_cast<POINT*>(&cr), 2);
    }
    if (s->toolbar) {
        GetWindowRect(s->toolbar, &tr);
        MapWindowPoints(nullptr, s->hwnd, reinterpret_cast<POINT*>(&tr), 2);
    }
    s->comboRect = cr;
    // With the combo box ending at 25, the toolbar at 27 and an edge of 2, the view starts at 35
    // and the etched line lies from 31 to 33. A missing child counts as 0.
    const LONG top = std::max(cr.bottom, tr.bottom) + GetSystemMetrics(SM_CYEDGE) + 6;
    s->etch = {client.left, top - 4, client.right, top - 2};
    LONG w = client.right, h = client.bottom - top;
    if (w <= 0)
        w = kMinSide;
    if (h <= 0)
        h = kMinSide;
    s->viewRect = {0, top, w, top + h};
    // A changed size sends the view WM_SIZE, which rebuilds the picture. While OnCreate runs there
    // is no view yet, and viewRect gives it its first place.
    if (s->view)
        SetWindowPos(s->view, nullptr, 0, top, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

bool CreateCombo(tSCOPES* s)
{
    LONG widest = 0;
    wchar_t texts[kLayoutCount][64];
    for (int i = 0; i < kLayoutCount; ++i)
        widest = std::max(widest, TextSize(Text(kLayouts[i].text, texts[i], 64)).cx);
    // Room for the longest layout name, the drop-down button and a margin, but at least 50.
    const LONG width = std::max<LONG>(50, widest + GetSystemMetrics(SM_CXVSCROLL) + 10);
    s->combo = CreateWindowExW(0, WC_COMBOBOXEXW, nullptr, WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 2, 2,
                               width, 240, s->hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(SCOPESID_COMBO)),
                               GetModuleHandleW(nullptr), nullptr);
    if (!s->combo)
        return false;
    SendMessageW(s->combo, WM_SETFONT, reinterpret_cast<WPARAM>(NkGetUIFont(100)), 0);
    for (int i = 0; i < kLayoutCount; ++i) {
        COMBOBOXEXITEMW item = {};
        item.mask = CBEIF_TEXT;
        // The items keep the order of kLayouts, so the selected index is the layout itself.
        item.iItem = i;
        item.pszText = texts[i];
        SendMessageW(s->combo, CBEM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    // Setting the selection by message sends no CBN_SELCHANGE, so no refresh starts before the
    // view exists.
    SendMessageW(s->combo, CB_SETCURSEL, s->layout, 0);
    return true;
}

bool CreateToolbar(tSCOPES* s)
{
    // The toolbar is placed to the right of the combo box, so CreateCombo has to come first.
    RECT cr = {};
    GetWindowRect(s->combo, &cr);
    MapWindowPoints(nullptr, s->hwnd, reinterpret_cast<POINT*>(&cr), 2);
    s->toolbar = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr,
                                 WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | TBSTYLE_LIST | CCS_NORESIZE |
                                     CCS_NODIVIDER | CCS_NOPARENTALIGN,
                                 cr.right + 4, 0, 0, 0, s->hwnd,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(SCOPESID_TOOLBAR)),
                                 GetModuleHandleW(nullptr), nullptr);
    if (!s->toolbar)
        return false;
    // The toolbar must know the structure's size before buttons are added.
    SendMessageW(s->toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    // With the list style, this limits text to the buttons that ask for it with BTNS_SHOWTEXT.
    SendMessageW(s->toolbar, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_MIXEDBUTTONS);
    const tCOMMANDICONS* icons = CommandIcons_ApplyToToolbar(s->toolbar);
    // Static, so that the pointers handed over in iString stay good after this function returns.
    static wchar_t settingsText[64], playingText[64];
    Text(IDS_SCOPES_TIP_SETTINGS, settingsText, 64);
    Text(IDS_SCOPES_TIP_PLAYING, playingText, 64);
    TBBUTTON b[3] = {};
    const int images[2] = {7, 135};
    const UINT ids[2] = {SCOPESCMD_SETTINGS, SCOPESCMD_WHILEPLAYING};
    wchar_t* texts[2] = {settingsText, playingText};
    // i counts buttons and k counts commands: button 0 is command 0, button 1 the separator and
    // button 2 command 1.
    for (int i = 0, k = 0; i < 3; ++i) {
        if (i == 1) {
            b[i].fsStyle = BTNS_SEP;
            continue;
        }
        // A button without its picture shows its text.
        const bool picture = icons && icons->normal && CommandIcons_HasPicture(images[k]);
        b[i].iBitmap = picture ? images[k] : I_IMAGENONE;
        b[i].idCommand = static_cast<int>(ids[k]);
        b[i].fsState = TBSTATE_ENABLED;
        b[i].fsStyle = static_cast<BYTE>(BTNS_BUTTON | BTNS_AUTOSIZE | (picture ? 0 : BTNS_SHOWTEXT) |
                                         (k == 1 ? BTNS_CHECK : 0));
        b[i].iString = picture ? -1 : reinterpret_cast<INT_PTR>(texts[k]);
        if (k == 1 && (s->flags & SCOPEF_WHILEPLAYING))
            b[i].fsState |= TBSTATE_CHECKED;
        ++k;
    }
    SendMessageW(s->toolbar, TB_ADDBUTTONSW, 3, reinterpret_cast<LPARAM>(b));
    SIZE size = {};
    SendMessageW(s->toolbar, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&size));
    // The toolbar was made with no size and CCS_NORESIZE, so it gets its size here, at least as
    // low as the combo box reaches.
    SetWindowPos(s->toolbar, nullptr, cr.right + 4, 0, size.cx, std::max<LONG>(size.cy, cr.bottom), SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

void ReadSettings(tSCOPES* s)
{
    tSTORED stored = {};
    // A missing block, one of another size or a layout out of range gives the defaults as a whole;
    // nothing is kept of the bad block.
    if (WindowHook_ReadMetricBlock(kSettingsMetric, &stored, sizeof(stored)) != static_cast<int>(sizeof(stored)) ||
        stored.layout < 0 || stored.layout >= kLayoutCount)
        stored = {0, SCOPEF_STUDIORGB, {}};
    s->layout = stored.layout;
    // Unknown bits in a stored block are dropped.
    s->flags = stored.flags & (SCOPEF_SETUP | SCOPEF_STUDIORGB | SCOPEF_WHILEPLAYING);
    s->levels = Scope_LevelsOf(s->flags);
    for (int i = 0; i < SCOPE_PANES; ++i) {
        // InitPane picks the first option. A stored one replaces it when the menu has it, and
        // otherwise the first one stays. No lock is needed, because no callback is registered yet.
        InitPane(&s->panes[i], i);
        if (stored.options[i] && stored.options[i] != s->panes[i].optionId)
            TakeOption(&s->panes[i], stored.options[i]);
    }
}

void SaveSettings(const tSCOPES* s)
{
    tSTORED stored = {s->layout, s->flags, {}};
    for (int i = 0; i < SCOPE_PANES; ++i)
        stored.options[i] = s->panes[i].optionId;
    WindowHook_WriteMetricBlock(kSettingsMetric, &stored, sizeof(stored));
}

LRESULT OnCreate(tSCOPES* s, HWND hwnd)
{
    s->hwnd = hwnd;
    // The settings come first, since the combo box shows the layout and the toolbar the state of
    // the while-playing flag.
    ReadSettings(s);
    if (!CreateCombo(s) || !CreateToolbar(s))
        return -1;
    PlaceView(s);
    // The record goes along as the creation parameter. The view's WM_CREATE makes the first
    // picture and scales before this call returns.
    s->view = CreateWindowExW(0, kViewClass, nullptr, WS_CHILD | WS_VISIBLE, s->viewRect.left, s->viewRect.top,
                              s->viewRect.right - s->viewRect.left, s->viewRect.bottom - s->viewRect.top, hwnd, nullptr,
                              GetModuleHandleW(nullptr), s);
    if (!s->view)
        return -1;
    // A missing preview window is no error: the scopes open unconnected, and
    // Scopes_OnPreviewWindowChanged connects them later.
    const NKRESULT hr = VideoPreview_GetWindow() ? VideoPreview_RegisterFrameCallback(FrameCallback, s) : NK_S_FALSE;
    if (NK_FAILED(hr))
        return -1;
    s->connected = hr == NK_S_OK;
    return 0;
}

void OnDestroy(tSCOPES* s)
{
    // Set first, so that Scopes_OnPreviewWindowChanged does not connect or refresh a window that
    // is going away.
    s->closing = true;
    if (s->connected)
        Disconnect(s);
    SaveSettings(s);
    // An analysis in progress finishes before the picture goes.
    {
        CLock lock(s);
        FreePicture(s);
        NkDibFree(s->frameCopy, 0);
        s->frameCopy = nullptr;
        for (tSCOPEPANE& p : s->panes) {
            p.runs.clear();
            p.runs.shrink_to_fit();
            // With the flags at 0 and no memory device context, a late paint or frame finds
            // nothing to draw.
            p.flags = 0;
        }
    }
    for (HWND* w : {&s->combo, &s->toolbar, &s->view}) {
        if (*w)
            DestroyWindow(*w);
        *w = nullptr;
    }
}

// Turns the place of a help request into an id for the help table; 0 means there is nothing to
// show.
int32_t HelpIdAt(tSCOPES* s, const HELPINFO* info)
{
    if (s->toolbar && (info->hItemHandle == s->toolbar || info->iCtrlId == SCOPESID_TOOLBAR)) {
        POINT pt = info->MousePos;
        ScreenToClient(s->toolbar, &pt);
        const int index = static_cast<int>(SendMessageW(s->toolbar, TB_HITTEST, 0, reinterpret_cast<LPARAM>(&pt)));
        TBBUTTON b = {};
        // TB_HITTEST gives a negative number on a separator or outside the buttons.
        if (index >= 0 && SendMessageW(s->toolbar, TB_GETBUTTON, index, reinterpret_cast<LPARAM>(&b)))
            return b.idCommand;
        return 0;
    }
    if (s->view && info->hItemHandle == s->view) {
        POINT pt = info->MousePos;
        ScreenToClient(s->view, &pt);
        // The option boxes are only painted on the view, so the mouse position has to tell which
        // one is meant.
        for (int i = 0; i < SCOPE_PANES; ++i)
            if (PtInRect(&s->panes[i].optionBox, pt))
                return kOptionHelp[i];
        return 0;
    }
    return info->iCtrlId;
}

LRESULT ClientProc(tDOCKITEM* item, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Until the item has its record, messages get the default handling.
    tSCOPES* s = Scopes_Of(item);
    HWND hwnd = WindowHook_DockItemWindow(item);
    if (!s)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_CREATE:
        return OnCreate(s, hwnd);
    case WM_DESTROY:
        OnDestroy(s);
        return 0;
    case WM_SIZE:
        PlaceView(s);
        {
            CLock lock(s);   // an analysis in progress finishes first
        }
        if (s->view)
            InvalidateRect(s->view, nullptr, FALSE);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT line = s->etch;
        DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
        // Windows sends these messages to top-level windows only, so the children must be told
        // from here.
        for (HWND w : {s->toolbar, s->combo, s->view})
            if (w)
                SendMessageW(w, msg, wParam, lParam);
        break;
    case WM_SHOWWINDOW:
        // Frames are skipped while the window is hidden, so showing it redraws the scales and asks
        // the preview for a refresh.
        if (wParam)
            (void)Refresh(s, false, true);
        break;
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        if (hdr->code == TTN_GETDISPINFOW) {
            auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
            const UINT id = static_cast<UINT>(hdr->idFrom);
            if (id == SCOPESCMD_SETTINGS || id == SCOPESCMD_WHILEPLAYING) {
                // The tooltip structure's own buffer holds 80 characters.
                Text(id == SCOPESCMD_SETTINGS ? IDS_SCOPES_TIP_SETTINGS : IDS_SCOPES_TIP_PLAYING, info->szText, 80);
                return 0;
            }
        }
        break;
    }
    case WM_HELP: {
        const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
        if (info && info->iContextType == HELPINFO_WINDOW) {
            const int32_t id = HelpIdAt(s, info);
            // The option boxes are no controls: their help ids stand for themselves.
            tNKHELPID table[std::size(kHelpIds) + SCOPE_PANES] = {};
            // Three control entries and three option entries fill six of the eight places, and the
            // zeroed rest ends the table.
            int n = 0;
            for (const tNKHELPID& h : kHelpIds)
                if (h.id)
                    table[n++] = h;
            for (int32_t help : kOptionHelp)
                if (help)
                    table[n++] = {help, help};
            NkHelp_ContextPopupHelp(nullptr, hwnd, 0, id, table, 0);
        }
        return TRUE;
    }
    case WM_COMMAND: {
        const UINT id = LOWORD(wParam);
        if (id == SCOPESID_COMBO) {
            if (HIWORD(wParam) != CBN_SELCHANGE)
                return 0;
            const int sel = static_cast<int>(SendMessageW(s->combo, CB_GETCURSEL, 0, 0));
            // Analyse does not read the layout index, so it changes without the lock; the
            // rectangles follow in Refresh, which takes it.
            if (sel >= 0 && sel < kLayoutCount)
                s->layout = sel;
        } else if (id == SCOPESCMD_SETTINGS) {
            RunSettings(s);
        } else if (id == SCOPESCMD_WHILEPLAYING) {
            {
                // The renderer's thread reads this flag in Analyse.
                CLock lock(s);
                s->flags ^= SCOPEF_WHILEPLAYING;
            }
            // The button is set from the flag, so the two cannot drift apart. Layout and levels
            // are unchanged, so no refresh is needed.
            SendMessageW(s->toolbar, TB_CHECKBUTTON, SCOPESCMD_WHILEPLAYING,
                         MAKELPARAM((s->flags & SCOPEF_WHILEPLAYING) != 0, 0));
            return 0;
        } else {
            break;
        }
        (void)Refresh(s, false, true);
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void Reparent(tDOCKITEM* item, HWND host)
{
    tSCOPES* s = Scopes_Of(item);
    if (!s || !host || s->hwnd == host)
        return;
    // The new host must be stored before PlaceView, which converts the children's places into its
    // coordinates.
    s->hwnd = host;
    const HWND own[] = {s->combo, s->toolbar, s->view};
    DockClient_MoveInto(host, own, 3);
    PlaceView(s);
}

// The record of a new window, its view class registered; null when memory runs out.
tSCOPES* New()
{
    auto* s = new (std::nothrow) tSCOPES();
    if (!s)
        return nullptr;
    if (s_ViewClassCount++ == 0) {
        WNDCLASSW wc = {};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = ViewProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = Wnd_SystemCursor(IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNSHADOW + 2));
        wc.lpszClassName = kViewClass;
        RegisterClassW(&wc);
    }
    // Made before anything can use the record. Free deletes it without asking, so Free may be
    // given only records from New.
    InitializeCriticalSection(&s->lock);
    return s;
}

// Frees a record New made, whether or not an item took it.
void Free(void* record)
{
    auto* s = static_cast<tSCOPES*>(record);
    if (!s)
        return;
    s->item = nullptr;
    DeleteCriticalSection(&s->lock);
    delete s;
    if (--s_ViewClassCount == 0)
        UnregisterClassW(kViewClass, GetModuleHandleW(nullptr));
}

NKRESULT Create(tDOCKITEM* item, WINDOWPLACEMENT*, void*)
{
    tSCOPES* s = Scopes_Of(item);
    if (!s || !DockClient_SlotFree(item, kSlot))
        return NK_E_FAIL;   // one window
    // From here on Scopes_Get finds the window; a record without an item does not count as open.
    s->item = item;
    return NK_S_OK;
}

void Destroy(tDOCKITEM* item)
{
    Free(Scopes_Of(item));
}

void MouseOver(tDOCKITEM*, int, int) {}
LRESULT Drop(tDOCKITEM*, void*, int, int, int) { return 0; }

// The dock item's operations, handed over in Scopes_Show. The scopes do nothing on mouse-over or
// drop.
const tDOCKITEMOPS kOps = {ClientProc, Reparent, Create, Destroy, MouseOver, Drop, nullptr, nullptr};

} // namespace

tSCOPES* Scopes_Get()
{
    tSCOPES* s = DockClient_RecordOfSlot<tSCOPES>(kSlot);
    return s && s->item ? s : nullptr;
}

// With rebuild the picture is fitted to the view, and with redraw the panes are laid out and the
// scales drawn anew. A new bitmap holds no scales, so callers that rebuild also redraw.
NKRESULT Refresh(tSCOPES* s, bool rebuild, bool redraw)
{
    {
        CLock lock(s);
        if (rebuild) {
            RECT r = {};
            GetClientRect(s->view, &r);
            const NKRESULT hr = MakePicture(s, r.right, r.bottom);
            if (NK_FAILED(hr))
                return hr;
        }
        if (redraw && s->memDc) {
            // Both steps run in one hold of the lock, so an analysis cannot meet new rectangles
            // with old runs. Layout clears the flags that DrawGraticules then completes.
            Layout(s);
            DrawGraticules(s);
        }
    }
    // The traces were wiped with the scales, so the preview is asked once the lock is free.
    if (redraw)
        RefreshPreview();
    InvalidateRect(s->view, nullptr, FALSE);
    return NK_S_OK;
}

} // namespace scopes

using namespace scopes;

NKRESULT Scopes_Show(HWND, int close)
{
    if (tSCOPES* open = Scopes_Get()) {
        WindowHook_ToggleOpenDockItem(open->item, close);
        return NK_S_OK;
    }
    // Shown without taking the focus from the window the user works in, as the Video Preview is.
    WINDOWPLACEMENT wp = {sizeof(wp)};
    wp.showCmd = SW_SHOWNA;
    wp.rcNormalPosition = {120, 120, 120 + 520, 120 + 360};
    wchar_t title[64];
    tSCOPES* s = New();
    if (!s)
        return NK_E_OUTOFMEMORY;
    // Free is handed over together with the record, so this function does not free the record
    // itself when creation fails.
    if (!DockClient_Create(kDockFlags, s, Free, &kOps, Text(IDS_SCOPES_TITLE, title, 64), &wp, kSlot))
        return NK_E_FAIL;
    // No view means that OnCreate did not get through, so a host window left behind is taken down.
    if (!s->view) {
        if (s->hwnd && IsWindow(s->hwnd))
            DestroyWindow(s->hwnd);
        return NK_E_FAIL;
    }
    // Shown before the refresh, because Analyse passes over frames while the view is not visible.
    ShowWindow(s->hwnd, SW_SHOWNA);
    (void)Refresh(s, true, true);
    return NK_S_OK;
}

void Scopes_OnPreviewWindowChanged(tDOCKITEM* item)
{
    tSCOPES* s = Scopes_Of(item);
    if (!s || s->closing)
        return;
    // The preview window is gone, so there is nothing to unregister from; only the state and the
    // scales are brought up to date.
    if (s->connected && !VideoPreview_GetWindow()) {
        s->connected = false;
        (void)Refresh(s, false, true);
        return;
    }
    if (VideoPreview_GetWindow())
        Connect(s);
}

bool Scopes_GetState(tSCOPESSTATE* state)
{
    tSCOPES* s = Scopes_Get();
    if (!s || !state)
        return false;
    state->window = s->hwnd;
    state->combo = s->combo;
    state->toolbar = s->toolbar;
    state->view = s->view;
    state->layout = s->layout;
    state->flags = s->flags;
    state->connected = s->connected;
    state->setup = s->levels.setup;
    state->black = s->levels.black;
    state->range = s->levels.range;
    state->framesAnalysed = s->frames.load(std::memory_order_relaxed);
    // The panes and the picture's pixels belong to the record: the pixels last until the next
    // change of size, the panes until the window closes.
    state->panes = s->panes;
    state->picture = s->picture;
    return true;
}

NKRESULT Scopes_AnalyseFrame(const BITMAPINFOHEADER* dib, const void* bits, int32_t stride, bool toDevice)
{
    // With no window open the record is null, and Analyse answers NK_S_FALSE.
    return Analyse(Scopes_Get(), dib, bits, stride, toDevice);
}
