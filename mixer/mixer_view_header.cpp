// The Mixer view's header row: the title with the audio format and the toolbar's buttons.
#include "mixer/mixer_view_internal.h"

#include "include/prefs.h"
#include "mixer/mixer.h"
#include "model/bus_routing.h"
#include "nkkernel.h"

namespace {

// Places the buttons from the right edge leftwards and stores each rectangle in v->header. The hit
// tests read those rectangles, so a button can be hit only where the last paint put it. The title
// gets the width left over.
void PaintHeader(HDC dc, const RECT& row)
{
    tMIXERVIEW* v = MixerView_Get();
    RECT h = row;
    FillRect(dc, &h, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &h, EDGE_ETCHED, BF_BOTTOM);
    HFONT old = (HFONT)SelectObject(dc, NkGetUIFont(100));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    wchar_t title[96];
    swprintf(title, 96, L"Mixer  %ls", v->format);
    RECT t = h;
    t.left += 4;
    int x = h.right - 2;
    // Walks the table backwards so that its last entry ends up rightmost. With h.right at 400 and
    // a text 50 wide, the button spans 338 to 398 and the next one ends at 336. The font must
    // already be selected, since it decides the measured width.
    for (int i = (int)(sizeof(kHeaderButtons) / sizeof(kHeaderButtons[0])) - 1; i >= 0; --i) {
        SIZE sz = {};
        GetTextExtentPoint32W(dc, kHeaderButtons[i].text, (int)wcslen(kHeaderButtons[i].text), &sz);
        RECT b = {x - sz.cx - 10, h.top + 3, x, h.bottom - 4};
        v->header[i] = b;
        x = b.left - 2;
        const bool on = (kHeaderButtons[i].command == ID_MIXER_DIM && g_Prefs.dimMixerOutput) ||
                        (kHeaderButtons[i].command == ID_MIXER_DOWNMIX && Mixer_IsDownmixed());
        MixerView_DrawButton(dc, b, kHeaderButtons[i].text, on, RGB(255, 220, 120),
                   v->gesture == GESTURE_BUTTON && v->pressedPart == (int)(MIXPART_HEADER + i));
    }
    t.right = x;
    DrawTextW(dc, title, -1, &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    SelectObject(dc, old);
}

} // namespace

void MixerView_UpdateFormatText(tMIXERVIEW* v)
{
    tPROJECT* p = MixerView_Project();
    if (!v)
        return;
    if (!p) {
        v->format[0] = 0;
        return;
    }
    WAVEFORMATEX f = {};
    // A failed query empties the text, so the title shows no format from an earlier project. A
    // successful one gives, for example, "48000 Hz, 24-bit".
    if (NK_FAILED(BusModel_GetFileFormat(p, &f)))
        v->format[0] = 0;
    else
        swprintf(v->format, 64, L"%u Hz, %u-bit", (unsigned)f.nSamplesPerSec, (unsigned)f.wBitsPerSample);
}

void CMixerHeaderPane::Layout(CPaneView*, RECT* remaining)
{
    // When less height than kHeaderH remains, the row takes just what is there and leaves
    // remaining empty, not inverted.
    const int h = std::min<int>(kHeaderH, remaining->bottom - remaining->top);
    m_rc = {remaining->left, remaining->top, remaining->right, remaining->top + h};
    m_nWidth = remaining->right - remaining->left;
    m_nHeight = h;
    remaining->top += h;
}

int32_t CMixerHeaderPane::HitTest(CPaneView*, int x, int y)
{
    tMIXERVIEW* v = MixerView_Get();
    if (v)
        for (size_t i = 0; i < sizeof(kHeaderButtons) / sizeof(kHeaderButtons[0]); ++i)
            if (MixerView_RectHas(v->header[i], x, y))
                return (int32_t)i + 1;
    return 0;
}

LRESULT CMixerHeaderPane::Message(CPaneView* view, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The casts to short keep the sign: during a captured drag the pointer can be left of or above
    // the window, and -5 would otherwise read as 65531.
    const int x = (short)LOWORD(lParam), y = (short)HIWORD(lParam);
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE:
    case WM_CAPTURECHANGED:
        return MixerView_OnMouse(msg, wParam, x, y);
    case WM_RBUTTONDOWN:
        SetFocus(view->m_hwnd);
        return 0;
    case WM_RBUTTONUP:
        // Releasing the right button while the left is held opens no menu, so it cannot interrupt
        // a drag.
        if (!(wParam & MK_LBUTTON)) {
            POINT screen = {x, y};
            ClientToScreen(view->m_hwnd, &screen);
            view->ContextRequest(screen.x, screen.y, view->m_dwHitCode, 1);
        }
        return 0;
    case WM_CONTEXTMENU:
        MixerView_ContextMenu(view->m_ptContext);
        return 0;
    default:
        return 0;
    }
}

void CMixerHeaderPane::Paint(CPaneView*, HDC dc, const RECT&)
{
    PaintHeader(dc, m_rc);
}
