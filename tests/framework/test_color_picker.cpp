// Colours: the hue, saturation and luminance conversions against their arithmetic, the swatch's
// checkerboard pixel by pixel, the colour picker dialog driven through its fields and its picker,
// and the colour button with its drop-down picker and the Windows colour dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "test_app.h"
#include "framework/color_button.h"
#include "framework/color_picker.h"
#include "memory_dc.h"
#include "nkcolorpick.h"
#include "nkmetric.h"
#include "popup_driver.h"
#include "popup_shot.h"
#include "resources/framework_res.h"
#include "resources/editing_res.h"
#include "thread_dialog.h"

namespace {

// The channels are given in storage order, blue first, so red is the third argument: Bgra(0.2f,
// 0.4f, 0.6f) shows as red 153, green 102, blue 51. A caller that passes red first swaps red and
// blue without any error.
tNKDIBPIXEL Bgra(float b, float g, float r, float a = 1.0f)
{
    return tNKDIBPIXEL{{b, g, r, a}};
}

// ---- Conversions ----

TEST(ColorConversions, HueSaturationAndLuminanceFollowTheirArithmetic)
{
    struct tCASE {
        const char* what;
        float r, g, b;
        double h, s, l;
    } cases[] = {
        {"black", 0, 0, 0, 0, 0, 0},
        {"white", 1, 1, 1, 0, 0, 1},
        {"grey", 0.5f, 0.5f, 0.5f, 0, 0, 0.5},
        {"red", 1, 0, 0, 0, 1, 0.5},
        {"yellow", 1, 1, 0, 1.0 / 6, 1, 0.5},
        {"green", 0, 1, 0, 1.0 / 3, 1, 0.5},
        {"cyan", 0, 1, 1, 0.5, 1, 0.5},
        {"blue", 0, 0, 1, 2.0 / 3, 1, 0.5},
        {"magenta", 1, 0, 1, 5.0 / 6, 1, 0.5},
        // max 0.75, min 0.25: l = 0.5, s = 0.5 / (0.75 + 0.25), blue highest: h = (4 + (r - g) / d) / 6.
        {"violet", 0.5f, 0.25f, 0.75f, (4 + 0.25 / 0.5) / 6, 0.5, 0.5},
        // l = 0.8 > 0.5: s = d / (2 - max - min) = 0.2 / 0.4.
        {"pale red", 0.9f, 0.7f, 0.7f, 0, 0.5, 0.8},
        {"dark orange", 0.4f, 0.2f, 0.0f, (0.2 / 0.4) / 6, 1, 0.2},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.what);
        const tNKDIBPIXEL px = Bgra(c.b, c.g, c.r, 0.25f);
        // Starts at -1, which no case expects, so a component the conversion leaves unwritten
        // fails its check instead of passing as 0.
        double hsl[3] = {-1, -1, -1};
        NKDIBPIXEL_To_NKHSL(px.c, hsl);
        EXPECT_NEAR(c.h, hsl[0], 1e-6);
        EXPECT_NEAR(c.s, hsl[1], 1e-6);
        EXPECT_NEAR(c.l, hsl[2], 1e-6);
        // And back: the same channels, alpha untouched.
        tNKDIBPIXEL back = Bgra(-1, -1, -1, 0.25f);
        NKHSL_To_NKDIBPIXEL(hsl, back.c);
        EXPECT_NEAR(c.b, back.c[0], 1e-6);
        EXPECT_NEAR(c.g, back.c[1], 1e-6);
        EXPECT_NEAR(c.r, back.c[2], 1e-6);
        EXPECT_EQ(0.25f, back.c[3]);
    }
    // A hue wraps; saturation and luminance are held to 0..1; channels outside 0..1 count as their end.
    const double wrapped[3] = {1.0 + 1.0 / 3, 2.0, 0.5};
    // Hue 4/3 wraps to 1/3, saturation 2 counts as 1, and with luminance 0.5 that is pure green.
    tNKDIBPIXEL px = Bgra(0, 0, 0);
    NKHSL_To_NKDIBPIXEL(wrapped, px.c);
    EXPECT_NEAR(0, px.c[NKDIBPX_RED], 1e-6);
    EXPECT_NEAR(1, px.c[NKDIBPX_GREEN], 1e-6);
    double hsl[3];
    // Blue -3 counts as 0 and red 7 as 1, so this reads as pure red: hue 0, saturation 1,
    // luminance 0.5.
    const tNKDIBPIXEL over = Bgra(-3, 0, 7);
    NKDIBPIXEL_To_NKHSL(over.c, hsl);
    EXPECT_NEAR(0, hsl[0], 1e-9);
    EXPECT_NEAR(1, hsl[1], 1e-9);
    EXPECT_NEAR(0.5, hsl[2], 1e-9);
}

TEST(ColorConversions, WindowsColoursTruncateEachChannelAndComeBackOpaque)
{
    // 0.999 x 255 = 254.7 tells truncation from rounding: rounding would give 255, the expected
    // red is 254.
    EXPECT_EQ(RGB(254, 0, 255), NkColor_ToColorRef(Bgra(1.0f, 0.0f, 0.999f)));
    // Blue -0.5 is held to 0, 0.25 x 255 = 63.75 gives 63 and 0.5 x 255 = 127.5 gives 127. Alpha
    // 0.1 does not darken the result.
    EXPECT_EQ(RGB(127, 63, 0), NkColor_ToColorRef(Bgra(-0.5f, 0.25f, 0.5f, 0.1f)));
    const tNKDIBPIXEL back = NkColor_FromColorRef(RGB(51, 102, 255));
    EXPECT_FLOAT_EQ(51 / 255.0f, back.c[NKDIBPX_RED]);
    EXPECT_FLOAT_EQ(102 / 255.0f, back.c[NKDIBPX_GREEN]);
    EXPECT_FLOAT_EQ(1.0f, back.c[NKDIBPX_BLUE]);
    EXPECT_FLOAT_EQ(1.0f, back.c[NKDIBPX_ALPHA]);
    const tNKDIBPIXEL black = NkColor_Black();
    EXPECT_TRUE(NkColor_Same(Bgra(0, 0, 0, 1), black));
}

// ---- Swatches ----

COLORREF At(const CMemoryDC& dc, int x, int y)
{
    return GetPixel(dc, x, y);
}

// Gives the bitmap a known background, so that a pixel the swatch code did not touch can be told
// from one it painted.
void White(const CMemoryDC& dc, int width, int height)
{
    RECT all = {0, 0, width, height};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

TEST(ColorSwatch, TheCheckerboardMixesTheColourOverGreyAndWhite)
{
    struct tCASE {
        const char* what;
        tNKDIBPIXEL color;
        COLORREF grey, white;
    } cases[] = {
        // Alpha 0: the plain checkerboard of 50 % grey and white.
        {"transparent", Bgra(1, 0, 0, 0), RGB(127, 127, 127), RGB(255, 255, 255)},
        // Alpha 1: both squares the colour itself.
        {"opaque", Bgra(0.2f, 0.4f, 0.6f, 1), RGB(153, 102, 51), RGB(153, 102, 51)},
        // Half: grey c·a + 0.5·(1 − a) and white c·a + (1 − a), each x 255 and truncated.
        {"half", Bgra(0, 1, 0.5f, 0.5f), RGB(127, 191, 63), RGB(191, 255, 127)},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.grey, NkColor_CheckerGrey(c.color));
        EXPECT_EQ(c.white, NkColor_CheckerWhite(c.color));
        CMemoryDC dc(40, 30);
        White(dc, 40, 30);
        const RECT outer = {2, 3, 25, 20};  // inner 3..24 across, 4..19 down
        NkColor_DrawSwatch(dc, outer, c.color, true);
        EXPECT_EQ(RGB(0, 0, 0), At(dc, 2, 3)) << "the frame";
        EXPECT_EQ(RGB(0, 0, 0), At(dc, 24, 19));
        EXPECT_EQ(RGB(0, 0, 0), At(dc, 10, 19));
        // Band 0 is inner rows 0-3 (4 rows), band 1 rows 4-8; cells 5 wide, white first in band 0.
        EXPECT_EQ(c.white, At(dc, 3, 4));
        EXPECT_EQ(c.white, At(dc, 7, 7));
        EXPECT_EQ(c.grey, At(dc, 8, 4));
        EXPECT_EQ(c.grey, At(dc, 3, 8)) << "row 4 starts the second band";
        EXPECT_EQ(c.white, At(dc, 8, 8));
        EXPECT_EQ(c.white, At(dc, 3, 13)) << "row 9 starts the third band";
        // x 23 is inner column 20, the first of cell 4 and the only column left for it, since 21
        // columns hold four cells of 5 and one of 1. y 18 is inner row 14, the single row of band
        // 3. Cell 4 plus band 3 is odd, hence grey.
        EXPECT_EQ(c.grey, At(dc, 23, 18)) << "the last, narrower cell";
        EXPECT_EQ(RGB(255, 255, 255), At(dc, 30, 25)) << "nothing outside";
    }
    // A cell swatch of two pixels or less either way is not drawn at all.
    CMemoryDC dc(10, 10);
    White(dc, 10, 10);
    // Two pixels wide but eight high: one short side is enough to leave the swatch out.
    const RECT thin = {1, 1, 3, 9};
    NkColor_DrawSwatch(dc, thin, Bgra(0, 0, 0, 1), true);
    EXPECT_EQ(RGB(255, 255, 255), At(dc, 1, 1));
}

TEST(ColorSwatch, TheDialogSwatchIsACheckerboardOverBlackAndWhitePixelByPixel)
{
    struct tCASE {
        const char* what;
        tNKDIBPIXEL color;
        RECT rect;
    } cases[] = {
        {"half red, wide", Bgra(0.0f, 0.25f, 1.0f, 0.5f), {3, 2, 40, 18}},   // cells of 8
        {"transparent, tall", Bgra(1, 1, 1, 0), {1, 1, 10, 31}},             // cells of 4
        {"opaque, odd", Bgra(0.3f, 0.6f, 0.9f, 1), {0, 0, 7, 5}},            // cells of 2
        {"one column", Bgra(0.5f, 0.5f, 0.5f, 0.5f), {4, 4, 5, 20}},         // no cells: over black
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.what);
        const float b = c.color.c[0], g = c.color.c[1], r = c.color.c[2], a = c.color.c[3];
        // Premultiplied, x 255, truncated; over white adds (1 - alpha) x 255.
        auto byte = [](double v) { return static_cast<int>(v); };
        const COLORREF dark = RGB(byte(r * a * 255.0), byte(g * a * 255.0), byte(b * a * 255.0));
        // For half red the dark square is 127, 31, 0 (0.25 x 0.5 x 255 = 31.9) and the light one
        // 255, 159, 127, because white adds 127.5 to each channel before the cut. Cutting the two
        // parts separately could lose one level.
        const COLORREF light = RGB(byte(r * a * 255.0 + (1 - a) * 255.0), byte(g * a * 255.0 + (1 - a) * 255.0),
                                   byte(b * a * 255.0 + (1 - a) * 255.0));
        EXPECT_EQ(dark, ColourSwatch_OverBlack(c.color));
        EXPECT_EQ(light, ColourSwatch_OverWhite(c.color));
        CMemoryDC dc(48, 40);
        RECT all = {0, 0, 48, 40};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
        // The background is read back from the bitmap, not assumed. The corner at 47, 39 lies
        // outside all four rectangles, the furthest of which end at x 40 and y 31.
        const COLORREF untouched = At(dc, 47, 39);
        ColourSwatch_Draw(dc, &c.rect, c.color);
        // Half the shorter side, rounded down: 37 x 16 gives 8, 9 x 30 gives 4, 7 x 5 gives 2 and
        // 1 x 16 gives 0. The 0 has to be tested before the divisions below.
        const int cell = std::min(c.rect.right - c.rect.left, c.rect.bottom - c.rect.top) / 2;
        // Mismatches are counted, so that a broken pattern gives one failure per case and not up
        // to 1920.
        int wrong = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 48; ++x) {
                const bool inside = x >= c.rect.left && x < c.rect.right && y >= c.rect.top && y < c.rect.bottom;
                COLORREF want = untouched;
                if (inside) {
                    const int col = x - c.rect.left, row = y - c.rect.top;
                    // The top left cell is dark, and a pixel is dark when its cell column and cell
                    // row are both even or both odd. With cells of 8, column 8 in row 0 is cell 1
                    // against 0, so it is light.
                    want = cell == 0 || (col / cell) % 2 == (row / cell) % 2 ? dark : light;
                }
                wrong += At(dc, x, y) != want;
            }
        EXPECT_EQ(0, wrong);
    }
    // An empty rectangle paints nothing.
    CMemoryDC dc(4, 4);
    White(dc, 4, 4);
    const RECT empty = {2, 2, 2, 4};
    ColourSwatch_Draw(dc, &empty, Bgra(0, 0, 0, 1));
    EXPECT_EQ(RGB(255, 255, 255), At(dc, 2, 2));
}

// ---- The picker dialog ----

class ColorDialogTest : public testing::Test {
protected:
    CTestApp app{L"TovinColorDialogTest"};
    HWND owner = nullptr;
    // Every colour the dialog reported through Preview, in order; the tests check both how many
    // there are and what they hold.
    std::vector<tNKDIBPIXEL> previews;

    void SetUp() override
    {
        owner = CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP | WS_VISIBLE, 100, 100, 500, 400, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(nullptr, owner);
    }
    void TearDown() override
    {
        DestroyWindow(owner);
        // Empties the thread's queue after the window is gone, so that messages a test posted are
        // not left for the next test on the same thread.
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&m);
    }
    // The dialog hands back the data pointer given to ColorPickerDlg_Run, so the tests have to
    // pass the fixture itself there. The colour is copied and stays valid after the call.
    static void Preview(void* data, const tNKDIBPIXEL* color)
    {
        static_cast<ColorDialogTest*>(data)->previews.push_back(*color);
    }
    // Looks the dialog up afresh on each call and accepts it only once its red field exists. Null
    // therefore means not open yet, which is what the drivers' first step waits on; the helpers
    // below need it open.
    static HWND Dialog()
    {
        HWND d = testdlg::FindThreadDialog();
        return d && GetDlgItem(d, IDC_COLORPICKER_RED) ? d : nullptr;
    }
    static std::wstring Text(int id)
    {
        wchar_t text[64] = L"";
        GetDlgItemTextW(Dialog(), id, text, 64);
        return text;
    }
    // Types into a field and leaves it, as the user does.
    static void Type(int id, const wchar_t* text)
    {
        HWND d = Dialog();
        SetDlgItemTextW(d, id, text);
        // Sent, not posted: the dialog has dealt with the field being left before Type returns, so
        // a step can count previews or ask the picker for its colour straight away.
        SendMessageW(d, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(GetDlgItem(d, id)));
    }
};

// The dialog runs its own loop until it closes, so the driver's step reads the fields from inside
// that loop into locals captured by reference, and the checks follow once the call has returned.
TEST_F(ColorDialogTest, FieldsShowTheColourAndTypedNumbersAreHeldToTheirRange)
{
    tNKDIBPIXEL color = Bgra(0.2f, 0.4f, 0.6f, 1.0f);
    std::wstring caption, red, green, blue, hue, sat, lum, alpha;
    size_t previewsAfterTyping = 0;
    tNKDIBPIXEL afterRed = {}, afterHue = {};
    CPopupDriver drive;
    drive.Then("open", [&] { return Dialog() != nullptr; })
        .Then("read", [&] {
            wchar_t text[64] = L"";
            GetWindowTextW(Dialog(), text, 64);
            caption = text;
            red = Text(IDC_COLORPICKER_RED), green = Text(IDC_COLORPICKER_GREEN), blue = Text(IDC_COLORPICKER_BLUE);
            hue = Text(IDC_COLORPICKER_HUE), sat = Text(IDC_COLORPICKER_SAT), lum = Text(IDC_COLORPICKER_LUM);
            alpha = Text(IDC_COLORPICKER_ALPHA);
            PopupShot({Dialog()}, L"color_picker");
            // An empty field and a field left as it shows change nothing.
            Type(IDC_COLORPICKER_GREEN, L"");
            Type(IDC_COLORPICKER_BLUE, Text(IDC_COLORPICKER_BLUE).c_str());
            // Text that holds no number is treated like an empty field: the alpha is still 1 at
            // the end.
            Type(IDC_COLORPICKER_ALPHA, L"none");
            previewsAfterTyping = previews.size();
            // 300 is held to 255; -1 in Hue to 0.
            Type(IDC_COLORPICKER_RED, L"300");
            SendDlgItemMessageW(Dialog(), IDC_COLORPICKER_PICKER, NKCOLORPICK_GETCOLOR, 0,
                                reinterpret_cast<LPARAM>(afterRed.c));
            Type(IDC_COLORPICKER_HUE, L"-1");
            SendDlgItemMessageW(Dialog(), IDC_COLORPICKER_PICKER, NKCOLORPICK_GETCOLOR, 0,
                                reinterpret_cast<LPARAM>(afterHue.c));
            // Posted, so that the step first returns true and the driver counts it as done; the
            // dialog sees OK when its loop next runs.
            PostMessageW(Dialog(), WM_COMMAND, IDOK, 0);
            return true;
        });
    // Has to come before the call below, which returns only when the dialog has closed; the timer
    // ticks are delivered by the dialog's loop.
    drive.Start();
    EXPECT_EQ(0, ColorPickerDlg_Run(owner, &color, this, Preview, IDS_HDR_FADE_TOP_TITLE, 0));
    // Done() is also true after the driver has given up, but giving up adds a test failure of its
    // own.
    EXPECT_TRUE(drive.Done()) << drive.Pending();
    EXPECT_EQ(L"Track Fade Top Color", caption);
    EXPECT_EQ(L"153.0", red);
    EXPECT_EQ(L"102.0", green);
    EXPECT_EQ(L"51.0", blue);
    EXPECT_EQ(L"0.083", hue) << "(0.4 - 0.2) / 0.4 / 6";
    // The largest channel is 0.6 and the smallest 0.2: luminance is their mean, 0.4, and
    // saturation 0.4 / (0.6 + 0.2) = 0.5.
    EXPECT_EQ(L"0.500", sat);
    EXPECT_EQ(L"0.400", lum);
    EXPECT_EQ(L"255.0", alpha);
    EXPECT_EQ(0u, previewsAfterTyping) << "nothing typed, nothing previewed";
    EXPECT_FLOAT_EQ(1.0f, afterRed.c[NKDIBPX_RED]) << "300 is stored as 1.0";
    // One preview for the red field and one for the hue field; the three entries before them added
    // none.
    ASSERT_EQ(2u, previews.size());
    EXPECT_FLOAT_EQ(1.0f, previews[0].c[NKDIBPX_RED]);
    // Red 1.0, green 0.4, blue 0.2: hue 0.0667; hue 0 keeps saturation 1 and luminance 0.6.
    EXPECT_NEAR(1.0, afterHue.c[NKDIBPX_RED], 1e-5);
    EXPECT_NEAR(0.2, afterHue.c[NKDIBPX_GREEN], 1e-5);
    EXPECT_NEAR(0.2, afterHue.c[NKDIBPX_BLUE], 1e-5);
    EXPECT_NEAR(1.0, color.c[NKDIBPX_RED], 1e-5) << "OK hands the colour back";
    EXPECT_NEAR(0.2, color.c[NKDIBPX_GREEN], 1e-5);
    EXPECT_FLOAT_EQ(1.0f, color.c[NKDIBPX_ALPHA]);
}

TEST_F(ColorDialogTest, ThePickerPreviewsEveryColourAndCancelLeavesTheColourAsGiven)
{
    // Mid grey has luminance 0.5, at which a fully saturated pick at hue 0 is pure red.
    const tNKDIBPIXEL given = Bgra(0.5f, 0.5f, 0.5f, 1.0f);
    tNKDIBPIXEL color = given;
    std::wstring alphaText;
    CPopupDriver drive;
    drive.Then("open", [&] { return Dialog() != nullptr; })
        .Then("drag", [&] {
            HWND picker = GetDlgItem(Dialog(), IDC_COLORPICKER_PICKER);
            // The field's top-left corner is red at full saturation; its middle top is cyan.
            PostMessageW(picker, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(0, 0));
            PostMessageW(picker, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(40, 0));
            PostMessageW(picker, WM_LBUTTONUP, 0, MAKELPARAM(40, 0));
            // The mouse messages are still queued here and are handled only when the dialog's loop
            // runs again, so the next step waits until two previews have come in.
            return true;
        })
        .Then("previewed", [&] { return previews.size() >= 2; })
        .Then("alpha", [&] {
            // Read before the new alpha is typed: it shows that the drag left alpha at 255.
            alphaText = Text(IDC_COLORPICKER_ALPHA);
            // 51 / 255 = 0.2, the alpha expected in the last preview, although Cancel then drops
            // it from the result.
            Type(IDC_COLORPICKER_ALPHA, L"51");
            PostMessageW(Dialog(), WM_COMMAND, IDCANCEL, 0);
            return true;
        });
    drive.Start();
    EXPECT_EQ(1, ColorPickerDlg_Run(owner, &color, this, Preview, 0, 0));
    EXPECT_TRUE(drive.Done()) << drive.Pending();
    EXPECT_TRUE(NkColor_Same(given, color)) << "Cancel hands nothing back";
    ASSERT_GE(previews.size(), 3u);
    EXPECT_NEAR(1.0, previews[0].c[NKDIBPX_RED], 1e-6) << "the field's corner: red";
    EXPECT_NEAR(0.0, previews[0].c[NKDIBPX_GREEN], 1e-6);
    EXPECT_NEAR(0.5, previews[0].c[NKDIBPX_BLUE] + 0.5, 0.5);
    EXPECT_GT(previews[1].c[NKDIBPX_GREEN], previews[0].c[NKDIBPX_GREEN]) << "the drag moved the hue on";
    EXPECT_NEAR(0.2, previews.back().c[NKDIBPX_ALPHA], 1e-6);
    EXPECT_EQ(L"255.0", alphaText);
    // Without a colour the dialog starts from black and OK hands nothing back.
    CPopupDriver again;
    std::wstring red;
    again.Then("open", [&] { return Dialog() != nullptr; }).Then("ok", [&] {
        red = Text(IDC_COLORPICKER_RED);
        PostMessageW(Dialog(), WM_COMMAND, IDOK, 0);
        return true;
    });
    // Tick works on the driver constructed last, so ticks of the first driver's timer, which has
    // not been stopped, also run these steps and count towards this driver's limit.
    again.Start();
    // The result is 1 although OK was pressed, the same as for Cancel: with no colour to fill in,
    // nothing was handed back.
    EXPECT_EQ(1, ColorPickerDlg_Run(owner, nullptr, nullptr, nullptr, 0, NKCOLORDLG_NOALPHA));
    EXPECT_TRUE(again.Done());
    EXPECT_EQ(L"0.0", red);
}

// ---- The colour button ----

class ColorButtonTest : public testing::Test {
protected:
    CTestApp app{L"TovinColorButtonTest"};
    HWND parent = nullptr;
    CNkColorButton button;
    // Notification codes of the button in the order the parent received them; the tests compare
    // the whole list, so an extra or missing code fails.
    std::vector<UINT> codes;
    std::vector<UINT> parentClicks;
    // The fixture of the running test, by which the static window procedure finds its lists.
    static ColorButtonTest* s_this;

    void SetUp() override
    {
        // Set before the parent is created, as ParentProc already receives messages during
        // creation; it is cleared only after TearDown has emptied the queue.
        s_this = this;
        WNDCLASSW wc = {};
        wc.lpfnWndProc = ParentProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TovinColorButtonParent";
        // The class stays registered between tests, so later calls in the same process fail and
        // the windows use the first registration. That is why the result is not checked.
        RegisterClassW(&wc);
        parent = CreateWindowExW(0, wc.lpszClassName, L"parent", WS_POPUP | WS_VISIBLE, 300, 200, 300, 200, nullptr,
                                 nullptr, wc.hInstance, nullptr);
        ASSERT_NE(nullptr, parent);
        ASSERT_EQ(NK_S_OK, ColorButton_Create(&button, parent, 77,
                                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | NKCOLORBTN_DROPARROW |
                                                  NKCOLORBTN_NOTIFY | 0x0006 | 0x0100,
                                              0));
        // At 80 pixels wide with a 12 pixel arrow part, the swatch ends at 68, so the x of 75 in
        // ClickArrow falls on the arrow.
        MoveWindow(button.m_hWnd, 20, 20, 80, 22, TRUE);
        SetForegroundWindow(parent);
        SetFocus(button.m_hWnd);
    }
    void TearDown() override
    {
        DestroyWindow(parent);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&m);
        s_this = nullptr;
    }
    static LRESULT CALLBACK ParentProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        if (s_this && msg == WM_COMMAND && LOWORD(wParam) == 77)
            s_this->codes.push_back(HIWORD(wParam));
        if (s_this && msg == WM_LBUTTONDOWN)
            s_this->parentClicks.push_back(msg);
        return DefWindowProcW(wnd, msg, wParam, lParam);
    }
    // Null while no drop-down is open, and also when the thread's dialog has no such child. The
    // wait loops use this to see that the drop-down has closed.
    static HWND Picker()
    {
        HWND drop = testdlg::FindThreadDialog();
        return drop ? GetDlgItem(drop, NKCOLORBTN_PICKERID) : nullptr;
    }
    void ClickArrow()
    {
        // Posted, because the drop-down's loop runs inside the button's handling of the release: a
        // sent message would not return until the drop-down had closed, and the driver step would
        // hang in it.
        PostMessageW(button.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(75, 10));
        PostMessageW(button.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(75, 10));
    }
    static void Pump()
    {
        MSG m;
        // Takes what is queued and returns without waiting. Dispatching a thread timer's message
        // is also what calls the driver's Tick.
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&m);
    }
};
ColorButtonTest* ColorButtonTest::s_this;

TEST_F(ColorButtonTest, HoldsAColourAndTheDropDownEditsItLiveEscPuttingItBack)
{
    tNKDIBPIXEL set = Bgra(0.1f, 0.2f, 0.3f, 0.5f), got = {};
    SendMessageW(button.m_hWnd, NKCOLORBTN_SETCOLOR, 0, reinterpret_cast<LPARAM>(&set));
    EXPECT_EQ(1, SendMessageW(button.m_hWnd, NKCOLORBTN_GETCOLOR, 0, reinterpret_cast<LPARAM>(&got)));
    EXPECT_TRUE(NkColor_Same(set, got));
    EXPECT_EQ(0, SendMessageW(button.m_hWnd, NKCOLORBTN_GETCOLOR, 0, 0));
    EXPECT_EQ(68, button.m_nSwatchRight) << "the arrow part is 12 pixels wide";

    RECT drop = {}, anchor = {};
    GetWindowRect(button.m_hWnd, &anchor);
    tNKDIBPIXEL live = {};
    CPopupDriver drive;
    drive.Then("arrow", [&] {
             ClickArrow();
             return true;
         })
        .Then("dropped", [&] { return Picker() != nullptr; })
        .Then("pick", [&] {
            // Taken while the drop-down is open, as its window no longer exists when the position
            // is checked.
            GetWindowRect(GetParent(Picker()), &drop);
            PostMessageW(Picker(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(0, 0));
            PostMessageW(Picker(), WM_LBUTTONUP, 0, MAKELPARAM(0, 0));
            return true;
        })
        .Then("live", [&] {
            // Two codes mean dropped and changed; before the second, the button may still hold the
            // opening colour. Escape is posted only after the live colour has been read.
            if (codes.size() < 2)
                return false;
            live = button.m_Color;
            PostMessageW(Picker(), WM_KEYDOWN, VK_ESCAPE, 0);
            return true;
        });
    drive.Start();
    // The drop-down runs its own loop inside the button's release.
    while (!drive.Done() || Picker())
        WaitMessage(), Pump();
    // Stopped only once the drop-down is gone: the timer goes on ticking after the last step, and
    // those ticks keep waking WaitMessage.
    drive.Stop();
    EXPECT_EQ(200, drop.right - drop.left);
    EXPECT_EQ(120, drop.bottom - drop.top);
    EXPECT_EQ(anchor.bottom, drop.top) << "below the button, left edges equal";
    EXPECT_EQ(anchor.left, drop.left);
    // The field's corner is hue 0 at full saturation, at the colour's luminance 0.2.
    EXPECT_NEAR(0.4, live.c[NKDIBPX_RED], 1e-6) << "the button shows the picker's colour while it is open";
    // The opening luminance is (0.3 + 0.1) / 2 = 0.2; at saturation 1 the largest channel is 0.2 x
    // 2 = 0.4 and the smallest 0.
    EXPECT_NEAR(0.0, live.c[NKDIBPX_GREEN], 1e-6);
    EXPECT_NEAR(0.5, live.c[NKDIBPX_ALPHA], 1e-6) << "the picker keeps the alpha";
    EXPECT_TRUE(NkColor_Same(set, button.m_Color)) << "Esc puts the opening colour back";
    // Putting the colour back is reported by the cancel code alone, without a second changed code.
    EXPECT_EQ((std::vector<UINT>{NKCOLORBTN_N_DROPPED, NKCOLORBTN_N_CHANGED, NKCOLORBTN_N_CANCEL}), codes);
    EXPECT_FALSE(button.m_bDropActive);
}

TEST_F(ColorButtonTest, AClickOutsideTheDropDownKeepsTheColourAndReachesTheWindowClicked)
{
    CPopupDriver drive;
    drive.Then("down key", [&] { return PostMessageW(button.m_hWnd, WM_KEYDOWN, VK_DOWN, 0) != 0; })
        .Then("dropped", [&] { return Picker() != nullptr; })
        .Then("pick", [&] {
            // A swatch of the row under the field: the first is black, alpha kept or made 1.
            RECT rc;
            GetClientRect(Picker(), &rc);
            // Two pixels in from the bottom right corner is the last swatch of the row.
            PostMessageW(Picker(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(rc.right - 2, rc.bottom - 2));
            return true;
        })
        .Then("changed", [&] { return codes.size() >= 2; })
        .Then("outside", [&] { return PostMessageW(parent, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(250, 150)) != 0; });
    drive.Start();
    while (!drive.Done() || Picker())
        WaitMessage(), Pump();
    drive.Stop();
    // Handles whatever is still queued after the drop-down has closed, so that the click has
    // reached the parent before it is checked.
    Pump();
    EXPECT_EQ((std::vector<UINT>{NKCOLORBTN_N_DROPPED, NKCOLORBTN_N_CHANGED, NKCOLORBTN_N_OK}), codes);
    EXPECT_EQ(std::vector<UINT>{WM_LBUTTONDOWN}, parentClicks) << "the click reached the window clicked";
    // The last swatch is purple (0x8000FF as a Windows colour: red 255, blue 128).
    EXPECT_NEAR(1.0, button.m_Color.c[NKDIBPX_RED], 1e-6);
    EXPECT_NEAR(128 / 255.0, button.m_Color.c[NKDIBPX_BLUE], 1e-6);
    EXPECT_EQ(1.0f, button.m_Color.c[NKDIBPX_ALPHA]);
}

TEST_F(ColorButtonTest, TheWindowsColourDialogSetsAnOpaqueColourAndKeepsItsCustomColours)
{
    // Starts at alpha 0.5, so that a cancelled dialog, which keeps it, differs from an accepted
    // one, which makes it 1.
    tNKDIBPIXEL half = Bgra(0, 0, 0, 0.5f);
    SendMessageW(button.m_hWnd, NKCOLORBTN_SETCOLOR, 0, reinterpret_cast<LPARAM>(&half));
    // One session with the Windows colour dialog: opens it from the button, enters the three
    // channels, adds the colour to the custom ones, then closes it with OK or Cancel.
    auto run = [&](bool ok, int r, int g, int b) {
        CPopupDriver drive;
        drive.Then("open", [&] {
                 HWND d = testdlg::FindThreadDialog();
                 return d && GetDlgItem(d, 706);
             })
            .Then("set", [&] {
                HWND d = testdlg::FindThreadDialog();
                SetDlgItemInt(d, 706, r, FALSE);
                SetDlgItemInt(d, 707, g, FALSE);
                SetDlgItemInt(d, 708, b, FALSE);
                // "Add to Custom Colors".
                SendMessageW(d, WM_COMMAND, MAKEWPARAM(712, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(d, 712)));
                PostMessageW(d, WM_COMMAND, ok ? IDOK : IDCANCEL, 0);
                return true;
            });
        drive.Start();
        // Posted, so that the dialog opens inside Pump. Its own loop delivers the driver's ticks,
        // and control comes back here only when it has closed, so the wait below need not check
        // for an open dialog.
        PostMessageW(button.m_hWnd, WM_KEYDOWN, VK_RETURN, 0);
        while (!drive.Done())
            WaitMessage(), Pump();
        drive.Stop();
        Pump();
    };
    COLORREF stored[16] = {};
    // Goes first, while nothing is stored and no code has arrived; the accepted run can then
    // expect exactly two codes.
    run(false, 10, 20, 30);
    EXPECT_TRUE(codes.empty());
    EXPECT_EQ(0.5f, button.m_Color.c[NKDIBPX_ALPHA]);
    EXPECT_EQ(0, NkGetMetricBinary(app.App()->m_hMetric, NKCOLORBTN_CUSTOMMETRIC, stored, sizeof stored))
        << "a cancelled dialog stores no custom colours";
    run(true, 255, 128, 0);
    EXPECT_EQ((std::vector<UINT>{NKCOLORBTN_N_CHANGED, NKCOLORBTN_N_OK}), codes);
    EXPECT_EQ(RGB(255, 128, 0), NkColor_ToColorRef(button.m_Color));
    EXPECT_EQ(1.0f, button.m_Color.c[NKDIBPX_ALPHA]) << "alpha becomes 1 without the keep-alpha style";
    // The metric holds the whole table: 16 colours of 4 bytes.
    ASSERT_EQ(64, NkGetMetricBinary(app.App()->m_hMetric, NKCOLORBTN_CUSTOMMETRIC, stored, sizeof stored));
    // All sixteen entries are searched, so the test does not depend on which one the dialog fills.
    bool found = false;
    for (COLORREF c : stored)
        found = found || c == RGB(255, 128, 0);
    EXPECT_TRUE(found) << "the custom colour survives in metric 8001";
}

} // namespace
