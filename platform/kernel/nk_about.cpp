// The about box: a dialog made from a template in memory, laid out in pixels around the product's
// picture when it opens.
#include "nkabout.h"

#include <string.h>
#include <wchar.h>

#include <string>
#include <vector>

#include "nkkernel.h"

// Shows a modal about box and returns the id of the command that closed it. NkAboutBox checks the
// caller's description, keeps it with the picture's size in a state on its own stack and runs the
// dialog from an empty template. The state's address arrives with WM_INITDIALOG, is stored in
// DWLP_USER and is read back for later messages. OnInit creates the text lines and the button from
// top to bottom, and Place sizes the window last, once the height is known.
static_assert(sizeof(tNKABOUTDESC) == NKABOUT_DESCSIZE, "the description is 84 bytes");
namespace {

// Layout in pixels.
enum : int {
    kMargin = 14,
    kLineGap = 4,
    kButtonWidth = 80,
    kButtonHeight = 24,
    kMinWidth = 360,
};

// The dialog's template: a bare modal frame; the controls are made at WM_INITDIALOG.
std::vector<WORD> MakeTemplate()
{
    // The header takes 18 bytes, 9 words, so 12 words are allocated. Position and size stay 0 as
    // well; Place sets them after the controls exist.
    std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD) + 3, 0);
    auto* t = reinterpret_cast<DLGTEMPLATE*>(words.data());
    t->style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t->cdit = 0;
    // No menu, the dialog class, no title: the three words after the header stay 0.
    return words;
}

// Lives in NkAboutBox's stack frame, which outlasts the modal dialog. Both sizes stay 0 without a
// usable picture, so the text starts at the top and OnPaint draws nothing.
struct tABOUTSTATE {
    const tNKABOUTDESC* desc;
    int imageWidth, imageHeight;
};

HWND MakeText(HWND dialog, int id, const wchar_t* text, int x, int y, int width, int fontKind)
{
    // SS_NOPREFIX shows an ampersand in the text as it is instead of underlining the next letter.
    // For a child window the menu parameter carries the control's id.
    HWND w = CreateWindowExW(0, L"STATIC", text ? text : L"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, x, y,
                             width, NkGetUIFontSize(fontKind).cy + 2, dialog,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    if (w)
        SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(NkGetUIFont(fontKind)), 0);
    return w;
}

void Place(HWND dialog, int clientWidth, int clientHeight)
{
    // The sizes passed in are the client area; the caption and frame of the dialog's styles are
    // added to get the window size.
    RECT r = {0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongW(dialog, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(dialog, GWL_EXSTYLE)));
    const int w = r.right - r.left, h = r.bottom - r.top;
    // Centred on the owner (or on the work area without one), kept on the desktop.
    RECT around;
    HWND owner = GetWindow(dialog, GW_OWNER);
    if (!owner || !GetWindowRect(owner, &around))
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &around, 0);
    // An owner from 100 to 900 and a window 400 wide give left = 100 + (800 - 400) / 2 = 300. A
    // window wider than its owner sticks out equally on both sides.
    RECT place = {around.left + (around.right - around.left - w) / 2, around.top + (around.bottom - around.top - h) / 2,
                  0, 0};
    place.right = place.left + w;
    place.bottom = place.top + h;
    NkForceRectOntoDesktop(&place, 0, 0);
    SetWindowPos(dialog, nullptr, place.left, place.top, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

void OnInit(HWND dialog, tABOUTSTATE* state)
{
    const tNKABOUTDESC* d = state->desc;
    std::wstring caption = L"About";
    if (d->title && d->title[0])
        caption += std::wstring(L" ") + d->title;
    SetWindowTextW(dialog, caption.c_str());

    // A picture 300 wide still gives a client width of 360 and text 332 wide; one of 500 widens
    // the dialog to 500.
    const int width = state->imageWidth > kMinWidth ? state->imageWidth : kMinWidth;
    const int textWidth = width - 2 * kMargin;
    int y = state->imageHeight + kMargin;
    const struct {
        int id;
        const wchar_t* text;
        int font;
    } lines[] = {
        {NKABOUT_ID_TITLE, d->title, 101},
        {NKABOUT_ID_VERSION, d->version, 100},
        {NKABOUT_ID_NOTICE, d->notice, 100},
        {NKABOUT_ID_WEB, d->webAddress, 100},
    };
    for (const auto& line : lines) {
        // A missing line gets no control and takes no height, so the lines below move up.
        if (!line.text || !line.text[0])
            continue;
        MakeText(dialog, line.id, line.text, kMargin, y, textWidth, line.font);
        y += NkGetUIFontSize(line.font).cy + kLineGap;
    }
    // The last line already added kLineGap below itself; this makes the space above the button a
    // full kMargin.
    y += kMargin - kLineGap;
    HWND ok = CreateWindowExW(0, L"BUTTON", L"OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                              width - kMargin - kButtonWidth, y, kButtonWidth, kButtonHeight, dialog,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDOK)), nullptr, nullptr);
    if (ok)
        SendMessageW(ok, WM_SETFONT, reinterpret_cast<WPARAM>(NkGetUIFont(100)), 0);
    Place(dialog, width, y + kButtonHeight + kMargin);
    if (ok)
        SetFocus(ok);
}

void OnPaint(HWND dialog, const tABOUTSTATE* state)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(dialog, &ps);
    const BITMAPINFOHEADER* image = state->desc->image;
    if (image && state->imageWidth > 0 && state->imageHeight > 0) {
        RECT client;
        GetClientRect(dialog, &client);
        const int x = (client.right - state->imageWidth) / 2;
        // The colours follow the header; the bits follow the colours.
        const int colours = image->biClrUsed ? static_cast<int>(image->biClrUsed)
                                             : (image->biBitCount <= 8 ? 1 << image->biBitCount : 0);
        const int masks = image->biCompression == BI_BITFIELDS ? 3 : 0;
        const uint8_t* bits = reinterpret_cast<const uint8_t*>(image) + image->biSize +
                              static_cast<size_t>(colours + masks) * sizeof(RGBQUAD);
        // The picture fills the top edge to edge: its last column repeats out to the sides.
        if (x > 0) {
            RECT band = {0, 0, client.right, state->imageHeight};
            HBRUSH fill = CreateSolidBrush(RGB(18, 36, 66));
            FillRect(dc, &band, fill);
            DeleteObject(fill);
        }
        StretchDIBits(dc, x > 0 ? x : 0, 0, state->imageWidth, state->imageHeight, 0, 0, state->imageWidth,
                      state->imageHeight, bits, reinterpret_cast<const BITMAPINFO*>(image), DIB_RGB_COLORS, SRCCOPY);
    }
    EndPaint(dialog, &ps);
}

INT_PTR CALLBACK AboutProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* state = reinterpret_cast<tABOUTSTATE*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG:
        state = reinterpret_cast<tABOUTSTATE*>(lParam);
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        OnInit(dialog, state);
        // FALSE keeps the focus OnInit gave the button; TRUE would let the dialog manager choose
        // the control.
        return FALSE;
    case WM_PAINT:
        // DWLP_USER is 0 until WM_INITDIALOG has stored the state.
        if (!state)
            return FALSE;
        OnPaint(dialog, state);
        return TRUE;
    case WM_CTLCOLORSTATIC: {
        HWND control = reinterpret_cast<HWND>(lParam);
        if (GetDlgCtrlID(control) == NKABOUT_ID_WEB) {
            SetTextColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_HOTLIGHT));
            SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
            // For this message the dialog procedure returns the brush itself. A system colour
            // brush is shared and must not be deleted.
            return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
        }
        return FALSE;
    }
    case WM_COMMAND:
        // Esc and the caption's close button arrive as IDCANCEL although no control has that id.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace

NKAPI INT_PTR NKCALL NkAboutBox(HWND owner, const tNKABOUTDESC* desc, uint32_t descSize)
{
    // -1 is also what DialogBoxIndirectParamW returns when it fails, so callers see one failure
    // value for both.
    if (!desc || descSize != NKABOUT_DESCSIZE || desc->cbSize != NKABOUT_DESCSIZE)
        return -1;
    tABOUTSTATE state = {desc, 0, 0};
    if (desc->image && desc->image->biSize >= sizeof(BITMAPINFOHEADER)) {
        state.imageWidth = desc->imageWidth;
        state.imageHeight = desc->imageHeight;
    }
    std::vector<WORD> dialogTemplate = MakeTemplate();
    return DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<DLGTEMPLATE*>(dialogTemplate.data()),
                                   owner, AboutProc, reinterpret_cast<LPARAM>(&state));
}
