// The colour picker dialog (its template is resources' IDD_COLORPICKER).
#include "framework/color_picker.h"

#include <cmath>
#include <cstring>
#include <cwchar>

#include "framework/helpers.h"
#include "framework/nkapp.h"
#include "framework/nkwnd.h"
#include "nkcolorpick.h"
#include "nklang.h"
#include "nknumber.h"
#include "nkprintf.h"
#include "resources/framework_res.h"

namespace {

// Runs a modal dialog that shows one colour both in a picker control and as seven numbers. The
// dialog object holds the colour; Fill pushes it to the picker and the fields, while a picker
// notification or a field losing the focus pulls a new value in, followed by Fill and Preview. The
// caller's colour is written only after OK.
enum tCHANNEL { CH_RED, CH_GREEN, CH_BLUE, CH_HUE, CH_SAT, CH_LUM, CH_ALPHA, CH_COUNT };

struct tFIELD {
    int id;
    tCHANNEL channel;
};
// Hue, saturation and luminance must stay consecutive in the enum, because channel - CH_HUE
// indexes the three hsl doubles; kByteSlot is indexed by the channel too.
constexpr tFIELD kFields[CH_COUNT] = {
    {IDC_COLORPICKER_RED, CH_RED},   {IDC_COLORPICKER_GREEN, CH_GREEN}, {IDC_COLORPICKER_BLUE, CH_BLUE},
    {IDC_COLORPICKER_HUE, CH_HUE},   {IDC_COLORPICKER_SAT, CH_SAT},     {IDC_COLORPICKER_LUM, CH_LUM},
    {IDC_COLORPICKER_ALPHA, CH_ALPHA},
};
// The float of each byte channel in DIB order.
constexpr int kByteSlot[] = {NKDIBPX_RED, NKDIBPX_GREEN, NKDIBPX_BLUE, -1, -1, -1, NKDIBPX_ALPHA};
constexpr int kTextMax = 64;

class CColorPickerDlg : public CNkDialog {
public:
    INT_PTR DialogProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

    tNKDIBPIXEL color = {};
    void* userData = nullptr;
    PFNNKCOLORPREVIEW preview = nullptr;
    UINT titleId = 0;
    uint32_t flags = 0;
    // What each field was last filled with: a field left as it shows changes nothing.
    wchar_t shown[CH_COUNT][kTextMax] = {};
    bool filling = false;
};

// NaN and both infinities give lo, so even a positive infinity becomes the minimum; a finite 300
// in 0..255 becomes 255.
double Clamp(double v, double lo, double hi)
{
    return std::isfinite(v) ? std::fmin(hi, std::fmax(lo, v)) : lo;
}

// The picker gets the colour before it is asked for hue, saturation and luminance, so the answer
// belongs to this colour. The direct conversion serves only when the picker does not answer.
void Fill(CColorPickerDlg* d, HWND wnd)
{
    HWND picker = GetDlgItem(wnd, IDC_COLORPICKER_PICKER);
    SendMessageW(picker, NKCOLORPICK_SETCOLOR, 0, reinterpret_cast<LPARAM>(d->color.c));
    double hsl[3] = {};
    if (!SendMessageW(picker, NKCOLORPICK_GETHSL, 0, reinterpret_cast<LPARAM>(hsl)))
        NKDIBPIXEL_To_NKHSL(d->color.c, hsl);
    d->filling = true;
    for (const tFIELD& f : kFields) {
        wchar_t* text = d->shown[f.channel];
        // Byte channels show on a 0..255 scale with one decimal, so 0.5 reads 127.5; the other
        // three show as 0..1 with three decimals.
        if (kByteSlot[f.channel] >= 0)
            NkPrintFN(text, kTextMax, L"$.1f", d->color.c[kByteSlot[f.channel]] * 255.0);
        else
            NkPrintFN(text, kTextMax, L"$.3f", hsl[f.channel - CH_HUE]);
        SetDlgItemTextW(wnd, f.id, text);
    }
    d->filling = false;
}

void Preview(CColorPickerDlg* d)
{
    if (d->preview) {
        const tNKDIBPIXEL copy = d->color;
        d->preview(d->userData, &copy);
    }
}

// A field that lost the focus: a number in it replaces its part of the colour.
void TakeField(CColorPickerDlg* d, HWND wnd, const tFIELD& f)
{
    wchar_t text[kTextMax] = L"";
    GetDlgItemTextW(wnd, f.id, text, kTextMax);
    const wchar_t* end = text;
    const double typed = NkTextToDoubleToken(text, &end);
    const bool number = end != text;
    // The shown text is rounded, so reading it back would shift the colour: 0.251 shows as 64.0,
    // which is 0.25098. Unchanged, empty or non-numeric text therefore only refills the fields.
    if (!text[0] || wcscmp(text, d->shown[f.channel]) == 0 || !number) {
        Fill(d, wnd);
        return;
    }
    if (kByteSlot[f.channel] >= 0) {
        d->color.c[kByteSlot[f.channel]] = static_cast<float>(Clamp(typed, 0, 255) / 255.0);
    } else {
        double hsl[3];
        // This result stands if the picker leaves hsl unwritten.
        NKDIBPIXEL_To_NKHSL(d->color.c, hsl);
        // The picker keeps a grey's hue: start from its view of the colour.
        SendMessageW(GetDlgItem(wnd, IDC_COLORPICKER_PICKER), NKCOLORPICK_GETHSL, 0, reinterpret_cast<LPARAM>(hsl));
        hsl[f.channel - CH_HUE] = Clamp(typed, 0, 1);
        NKHSL_To_NKDIBPIXEL(hsl, d->color.c);
    }
    Fill(d, wnd);
    Preview(d);
}

INT_PTR CColorPickerDlg::DialogProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG:
        SendDlgItemMessageW(wnd, IDC_COLORPICKER_PICKER, NKCOLORPICK_SHOWALPHA, (flags & NKCOLORDLG_NOALPHA) ? 0 : 1,
                            0);
        if (titleId)
            SetWindowTextW(wnd, NkGetString(NkApp_GetLanguage(), titleId));
        Dlg_CenterOverOwner(wnd);
        Fill(this, wnd);
        return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const UINT code = HIWORD(wParam);
        if (id == IDOK || id == IDCANCEL) {
            EndDialog(wnd, id);
            return TRUE;
        }
        if (id == IDC_COLORPICKER_PICKER && code == NKCOLORPICK_N_CHANGED) {
            SendMessageW(reinterpret_cast<HWND>(lParam), NKCOLORPICK_GETCOLOR, 0, reinterpret_cast<LPARAM>(color.c));
            Fill(this, wnd);
            Preview(this);
            return TRUE;
        }
        // Fill sets the filling flag while it writes the fields, so a focus notice during that
        // time is not taken as typing.
        if (code == EN_KILLFOCUS && !filling) {
            for (const tFIELD& f : kFields) {
                if (f.id == id) {
                    TakeField(this, wnd, f);
                    return TRUE;
                }
            }
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

} // namespace

int32_t ColorPickerDlg_Run(HWND owner, tNKDIBPIXEL* color, void* userData, PFNNKCOLORPREVIEW preview, UINT titleId,
                           uint32_t flags)
{
    CColorPickerDlg dlg;
    dlg.color = color ? *color : tNKDIBPIXEL{{0, 0, 0, 1.0f}};
    dlg.userData = userData;
    dlg.preview = preview;
    dlg.titleId = titleId;
    dlg.flags = flags;
    // With a null colour even OK returns 1, as there is nowhere to store the choice.
    if (CNkDialog_DoModal(&dlg, IDD_COLORPICKER, owner) != IDOK || !color)
        return 1;
    *color = dlg.color;
    return 0;
}
