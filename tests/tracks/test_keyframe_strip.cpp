// The keyframe strip as a window over a source of plain vectors, and the gradient images it paints
// segments with: created for real under the display, driven by messages, pixels read back.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "include/prefs.h"
#include "plugins/videofx/keyframe_curves.h"
#include "resources/command_ids.h"
#include "timeline/timeline.h"
#include "tracks/keyframes/keyframe_strip.h"
#include "tracks/memory_keyframe_source.h"

namespace {

// Times in these tests count 10,000,000 units to the second, that is 100 ns each.
const int64_t kSecond = 10000000;

// Delivers what is already in the queue and returns once it is empty, so it cannot block a test.
void Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Draws into a 32-bit top-down DIB section and hands back its pixels.
struct CCanvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr, old = nullptr;
    uint32_t* bits = nullptr;
    int width, height;
    CCanvas(int w, int h) : width(w), height(h)
    {
        BITMAPINFO bi = {};
        // The minus before the height makes row 0 the top one. At 32 bits a pixel the rows need no
        // padding, which is what lets At() index by y * width + x.
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB};
        dc = CreateCompatibleDC(nullptr);
        // The bits belong to the bitmap and go away with it, so they are not freed separately.
        bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
        // The previous bitmap is kept because ours cannot be deleted while it is still selected
        // into the DC.
        old = static_cast<HBITMAP>(SelectObject(dc, bitmap));
        // Every byte becomes 0x11, so a pixel nobody drew on reads 0x111111 through At(). The
        // Sharp check below relies on that.
        memset(bits, 0x11, size_t(w) * h * 4);
    }
    ~CCanvas()
    {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // The mask drops the unused top byte, leaving only blue, green and red to compare.
    uint32_t At(int x, int y) const { return bits[y * width + x] & 0xFFFFFF; }
};

// Gives the level of a grey pixel, or -1 when its channels differ. It takes DIB pixels and
// COLORREFs alike: they hold red and blue in opposite places, but equal channels read the same
// either way.
int Grey(uint32_t pixel)
{
    const int b = pixel & 0xFF, g = (pixel >> 8) & 0xFF, r = (pixel >> 16) & 0xFF;
    return r == g && g == b ? r : -1;
}

} // namespace

TEST(KeyframeCurves, ImagesFollowTheirCurvesAndDirections)
{
    // Constant bands for Hold, ramps for the others; every level in 51..240.
    EXPECT_EQ(51, KeyframeCurves_Level(0, 0));
    EXPECT_EQ(51, KeyframeCurves_Level(0, 255));
    EXPECT_EQ(240, KeyframeCurves_Level(1, 0));
    // Each rising image has an even number and the falling one of the same type is the next odd
    // number. Types outside 0..4 have no image and give -1.
    struct {
        int type, falling, image;
    } const map[] = {{0, 0, 2}, {1, 0, 0}, {2, 0, 4}, {3, 0, 6}, {4, 0, 8},
                     {0, 1, 3}, {1, 1, 1}, {2, 1, 5}, {3, 1, 7}, {4, 1, 9}, {5, 0, -1}, {5, 1, -1}, {-1, 0, -1}};
    for (const auto& c : map)
        EXPECT_EQ(c.image, KeyframeCurves_ImageOf(c.type, c.falling)) << c.type << "/" << c.falling;
    // Smooth rising runs from 51 to 240, symmetric around the middle.
    EXPECT_EQ(51, KeyframeCurves_Level(8, 0));
    EXPECT_EQ(240, KeyframeCurves_Level(8, 255));
    // The two ends add up to 51 + 240 = 291, and so must every mirrored pair; the tolerance of 1
    // allows for rounding. Going to 127 meets each pair once.
    for (int k = 0; k < 128; ++k)
        EXPECT_NEAR(291, KeyframeCurves_Level(8, k) + KeyframeCurves_Level(8, 255 - k), 1) << k;
    // Slow rises late (x^3.4), fast early; the falling images mirror them.
    EXPECT_LT(KeyframeCurves_Level(4, 128), KeyframeCurves_Level(2, 128) - 40);
    EXPECT_GT(KeyframeCurves_Level(6, 128), KeyframeCurves_Level(2, 128) + 40);
    // 255 is 15 * 17, so the steps land on both the first and the last column.
    for (int k = 0; k < 256; k += 17) {
        EXPECT_EQ(KeyframeCurves_Level(2, 255 - k), KeyframeCurves_Level(3, k));
        // The mirror crosses types: image 4 is the rising one of type 2, image 7 the falling one
        // of type 3. A curve that climbs late changes early when read backwards.
        EXPECT_EQ(KeyframeCurves_Level(4, 255 - k), KeyframeCurves_Level(7, k));
        const double x = (k + 0.5) / 256;
        // Levels are taken at the middle of a column. For k = 136, x is 136.5 / 256 = 0.533, x^3.4
        // is about 0.118, times 189 about 22.3, so the level is 22 + 51 = 73.
        EXPECT_EQ(int(std::pow(x, 3.4) * 189 + 0.5) + 51, KeyframeCurves_Level(4, k));
    }
}

TEST(KeyframeCurves, DrawStretchesTheVisiblePartAndSkipsSharp)
{
    tKEYFRAMECURVES curves;
    ASSERT_EQ(NK_S_OK, KeyframeCurves_Init(&curves));
    // Video for Windows is first needed by the first draw.
    EXPECT_EQ(nullptr, curves.drawDib);
    CCanvas canvas(512, 24);
    // The whole smooth rise over 256 pixels: each column its level.
    RECT full = {0, 0, 256, 8};
    // Type 4 rising is image 8. All 256 of its columns go onto 256 pixels, so the pixel at x can
    // be held against level x.
    KeyframeCurves_DrawWith(&curves, canvas.dc, &full, 0.0, 1.0, 4, 0);
    EXPECT_NE(nullptr, curves.drawDib);
    for (int x : {0, 40, 128, 200, 255})
        EXPECT_NEAR(KeyframeCurves_Level(8, x), Grey(canvas.At(x, 4)), 1) << x;
    // A sliver thinner than one column still paints one column, stretched.
    RECT thin = {300, 0, 340, 8};
    // The part from 0.5 to 0.5001 covers about 0.03 of a column. Without widening it would round
    // to nothing; it becomes column 128 (0.5 * 256).
    KeyframeCurves_DrawWith(&curves, canvas.dc, &thin, 0.5, 0.5001, 0, 0);
    EXPECT_NEAR(KeyframeCurves_Level(2, 128), Grey(canvas.At(320, 4)), 1);
    // One column stretched over the whole rectangle leaves no ramp, so both ends are equal.
    EXPECT_EQ(Grey(canvas.At(301, 4)), Grey(canvas.At(338, 4)));
    // At the right end the extra column goes to the left.
    RECT end = {350, 0, 360, 8};
    // 1.0 * 256 would be column 256, one past the last, so column 255 has to be used.
    KeyframeCurves_DrawWith(&curves, canvas.dc, &end, 1.0, 1.0, 0, 1);
    EXPECT_NEAR(KeyframeCurves_Level(3, 255), Grey(canvas.At(355, 4)), 1);
    // Sharp has no image: nothing is drawn.
    RECT sharp = {400, 10, 500, 20};
    KeyframeCurves_DrawWith(&curves, canvas.dc, &sharp, 0.0, 1.0, 5, 0);
    EXPECT_EQ(0x111111u, canvas.At(450, 15));
    // Freeing also clears the pointers, both the DrawDib handle and every image, so nothing stale
    // is left in the structure.
    KeyframeCurves_Free(&curves);
    EXPECT_EQ(nullptr, curves.drawDib);
    for (auto* image : curves.images)
        EXPECT_EQ(nullptr, image);
}

TEST(KeyframeStripGeometry, RowsMarkersAndTimeMapping)
{
    // The argument chooses the parity of the row height: even with 1, odd with 0. With markers on,
    // a marker is one pixel smaller than its row.
    const int h = KeyframeStrip_GetRowHeight(1);
    EXPECT_EQ(0, h % 2);
    EXPECT_EQ(1, KeyframeStrip_GetRowHeight(0) % 2);
    EXPECT_EQ(h - 1, KeyframeStrip_GetMarkerSize(h, 1));
    tKEYFRAMESTRIP* strip = nullptr;
    // No window is made here. The mapping needs only the view's fields, which the test fills in by
    // hand below.
    ASSERT_EQ(NK_S_OK, KeyframeStrip_Create(&strip, nullptr));
    tTRACKVIEW* view = &strip->view;
    // No span yet: nothing maps.
    EXPECT_EQ(-1, KeyframeStrip_TimeToX(view, 0));
    // Without a span the cursor cannot be placed either, and the call reports 0.
    EXPECT_EQ(0, KeyframeStrip_SetCursorTime(strip, 5, 0));
    // The area is 1000 pixels wide and starts at x = 100. With 10 s across it a second takes 100
    // pixels, so 5 s falls at 100 + 500 = 600 and one pixel is worth a hundredth of a second.
    view->panes[TVP_TRACKAREA]->rect = RECT{100, 0, 1100, 50};
    view->timeWidth = 1000;
    view->leftTime = 0;
    view->visibleSpan = 10 * kSecond;
    EXPECT_EQ(100, KeyframeStrip_TimeToX(view, 0));
    EXPECT_EQ(600, KeyframeStrip_TimeToX(view, 5 * kSecond));
    EXPECT_EQ(5 * kSecond, KeyframeStrip_XToTime(view, 600));
    EXPECT_EQ(kSecond / 100, KeyframeStrip_PixelsToTime(view, 1));
    // A time this far off would be about 11 billion pixels away, more than an int holds, so the
    // result is capped at 16383.
    EXPECT_EQ(16383, KeyframeStrip_TimeToX(view, int64_t(1) << 50));
    // Half the width of a marker, h - 1 pixels, expressed as time.
    EXPECT_EQ((int64_t)(h - 1) * (kSecond / 100) / 2, KeyframeStrip_GetMarkerHalfTime(view, 1));
    KeyframeStrip_Free(strip);
}

// Gives each test a real strip window over rows held in memory. Input goes in as window messages;
// results are read from the strip's state, from the source's rows and its counts of edits, and
// from painted pixels.
class KeyframeStripWindow : public ::testing::Test {
protected:
    // The window class and the shared gradient images are set up once for all tests of the suite,
    // before the first strip window is created.
    static void SetUpTestSuite()
    {
        ASSERT_NE(0, TrackView_RegisterClass(GetModuleHandleW(nullptr)));
        ASSERT_EQ(NK_S_OK, KeyframeCurves_Init(&g_KeyframeCurves));
    }
    static void TearDownTestSuite() { KeyframeCurves_Free(&g_KeyframeCurves); }

    void SetUp() override
    {
        // The preferences are global and several tests change them, so each one starts from the
        // defaults.
        g_Prefs = g_DefaultPrefs;
        // Snapping and frame rounding would shift times away from what the pixel mapping gives,
        // and the tests compare exact times.
        g_Prefs.enableSnapping = 0;
        g_Prefs.quantizeToFrames = 0;
        g_Prefs.headerWidth = 140;
        // In each key the first value is the time, the third the type and the fourth the flags,
        // where 1 means selected. Row 0 has a key at 2 s and a selected one at 5 s; row 1 has its
        // selected key at 1 s.
        mem_.rows = {{{2 * kSecond, 0, 1, 0, 0}, {5 * kSecond, 0, 3, 1, 0}},
                     {{1 * kSecond, 0, 0, 1, 0}, {4 * kSecond, 0, 0, 0, 0}},
                     {{0, 0, 0, 0, 0}}};
        mem_.names = {L"Brightness", L"A name far too long to fit into the header column of the strip", L"Third"};
        mem_.buttons = {KFBUTTON_PREPOST, KFBUTTON_CHECK, KFBUTTON_NONE};
        mem_.states = {KFSTATE_POST, KFSTATE_CHECKED, 0};
        // The parent is shown because the colour tests read back what is really painted.
        parent_ = CreateWindowExW(0, L"Static", L"", WS_POPUP | WS_VISIBLE, 0, 0, 640, 200, nullptr, nullptr, nullptr, nullptr);
        ASSERT_EQ(NK_S_OK, KeyframeStrip_Create(&strip_, parent_));
        RECT r = {0, 0, 640, 200};
        hwnd_ = KeyframeStrip_CreateWindow(strip_, parent_, 1009, &r);
        ASSERT_NE(nullptr, hwnd_);
        // The 0 makes row 0 the current row, the one that the keys, commands and marker hits of
        // most tests act on.
        tKEYFRAMESOURCE src = mem_.Source(KFSOURCE_EVENT, 0);
        EXPECT_EQ(1, KeyframeStrip_SetSource(strip_, &src));
        SetFocus(hwnd_);
        Pump();
    }

    void TearDown() override
    {
        // The strip goes first, while its parent window and the rows in mem_ still exist.
        KeyframeStrip_Free(strip_);
        DestroyWindow(parent_);
        // A test that stops at a failed assertion may leave Ctrl down. That state belongs to the
        // thread and would carry over into the next test.
        while (GetKeyState(VK_CONTROL) & 0x8000)
            Key(VK_CONTROL, false);
    }

    // Sets a key in the thread's own key table, which GetKeyState reads. Sent key messages do not
    // touch that table, so a modifier such as Ctrl has to be held this way around Press().
    static void Key(int key, bool down)
    {
        BYTE state[256];
        GetKeyboardState(state);
        state[key] = down ? 0x80 : 0;
        SetKeyboardState(state);
    }

    const RECT& Area() const { return strip_->view.panes[TVP_TRACKAREA]->rect; }
    int X(int64_t t) const { return KeyframeStrip_TimeToX(&strip_->view, t); }
    // The middle of a row, counted from the top of the track area with no scrolling taken into
    // account.
    int Y(int row) const { return Area().top + row * strip_->rowHeight + strip_->rowHeight / 2; }

    // The strip looks up what lies under the pointer when it gets WM_NCHITTEST, so this alone
    // updates hitCode and currentKey. The message carries screen coordinates, hence the
    // conversion.
    void Hover(int x, int y)
    {
        POINT pt = {x, y};
        ClientToScreen(hwnd_, &pt);
        SendMessageW(hwnd_, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
    }
    // With a real mouse the system asks for a hit test before the button message; a sent message
    // skips that. Without the Hover() the press would act on whatever was hit last.
    void Down(int x, int y, UINT msg = WM_LBUTTONDOWN, WPARAM keys = MK_LBUTTON)
    {
        Hover(x, y);
        SendMessageW(hwnd_, msg, keys, MAKELPARAM(x, y));
    }
    // Sends no hit test, so during a drag the marker found at the press stays the one that is
    // held.
    void Move(int x, int y, WPARAM keys = MK_LBUTTON) { SendMessageW(hwnd_, WM_MOUSEMOVE, keys, MAKELPARAM(x, y)); }
    void Up(int x, int y, WPARAM keys = 0) { SendMessageW(hwnd_, WM_LBUTTONUP, keys, MAKELPARAM(x, y)); }
    void Click(int x, int y)
    {
        Down(x, y);
        Up(x, y);
    }
    void Press(int key)
    {
        SendMessageW(hwnd_, WM_KEYDOWN, key, 1);
        // The low bit is the repeat count of 1; the two top bits say that the key was down and is
        // now being released, as in a real WM_KEYUP.
        SendMessageW(hwnd_, WM_KEYUP, key, 0xC0000001);
    }
    COLORREF Pixel(int x, int y)
    {
        // Repaints at once, so changes a test has just made to preferences or rows show in the
        // pixel. x and y are client coordinates.
        RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        HDC dc = GetDC(hwnd_);
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(hwnd_, dc);
        return c;
    }

    CMemorySource mem_;
    HWND parent_ = nullptr, hwnd_ = nullptr;
    tKEYFRAMESTRIP* strip_ = nullptr;
};

TEST_F(KeyframeStripWindow, LaysOutRowsUnderTheHeaderAndShowsTheOwnersSpan)
{
    // The header preference's 140 and the splitter's 6, or more where the corner's buttons need it.
    SIZE buttons = {};
    ASSERT_NE(nullptr, strip_->toolbar);
    SendMessageW(strip_->toolbar, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&buttons));
    // The header never gets narrower than the toolbar's full width plus 10.
    const int corner = static_cast<int>(buttons.cx) + 10;
    EXPECT_EQ(std::max(146, corner), strip_->view.panes[TVP_TRACKLIST]->width);
    EXPECT_EQ(std::max(146, corner), Area().left);
    EXPECT_EQ(0, strip_->view.leftTime);
    EXPECT_EQ(mem_.length, strip_->view.visibleSpan);
    EXPECT_EQ(3, strip_->rowTotal);
    EXPECT_GE(strip_->visibleRows, 3);
    // Header width preference 0: the corner's buttons still show whole; a huge one is cut to the
    // client less 50.
    KeyframeStrip_SetHeaderWidth(strip_, 0, 0);
    EXPECT_EQ(corner, strip_->view.panes[TVP_TRACKLIST]->width);
    KeyframeStrip_SetHeaderWidth(strip_, 5000, 0);
    EXPECT_EQ(strip_->view.clientWidth - 50, strip_->view.panes[TVP_TRACKLIST]->width);
    // Only the pane is cut to fit this window; the preference keeps the width asked for.
    EXPECT_EQ(5000, g_Prefs.headerWidth);
}

TEST_F(KeyframeStripWindow, PaintsMarkersInTheirTypesColourSelectedOnlyOnTheCurrentRow)
{
    g_Prefs.keyframeHoldColor = RGB(0xA5, 0, 0);
    g_Prefs.keyframeFastColor = RGB(0, 0xC0, 0x40);
    g_Prefs.keyframeLinearColor = RGB(0x20, 0x40, 0xE0);
    // Row 0: a Hold key in its colour; the selected Fast key gets a white centre.
    EXPECT_EQ(RGB(0xA5, 0, 0), Pixel(X(2 * kSecond), Y(0)));
    // Two pixels inside the left tip of the marker: clear of the white centre but still on the
    // marker's own colour.
    EXPECT_EQ(RGB(0, 0xC0, 0x40), Pixel(X(5 * kSecond) - strip_->rowHeight / 2 + 2, Y(0)));
    EXPECT_EQ(RGB(255, 255, 255), Pixel(X(5 * kSecond), Y(0)));
    // Row 1's selected key is not current: no white centre.
    EXPECT_EQ(RGB(0x20, 0x40, 0xE0), Pixel(X(1 * kSecond), Y(1)));
    // Between keys the row's own shade, not a marker colour.
    const COLORREF band = Pixel(X(3 * kSecond + kSecond / 2), Y(0));
    EXPECT_NE(RGB(0xA5, 0, 0), band);
    EXPECT_NE(RGB(255, 255, 255), band);
}

TEST_F(KeyframeStripWindow, GradientsRiseAndFallInTurn)
{
    g_Prefs.drawKeyframeGradients = 1;
    // The samples sit half a second from the ends of 4 s segments, an eighth of the way in. On a
    // straight rise from 51 to 240 that is about 75, and about 216 at seven eighths, so the limits
    // below leave room on both sides.
    mem_.rows[2] = {{0, 0, 4, 0, 0}, {4 * kSecond, 0, 0, 0, 0}, {8 * kSecond, 0, 1, 0, 0}};
    // The first curve falls (light to dark), the next one rises; Hold after it is a flat band.
    const int a = Grey(Pixel(X(kSecond / 2), Y(2)));
    const int b = Grey(Pixel(X(3 * kSecond + kSecond / 2), Y(2)));
    const int c = Grey(Pixel(X(4 * kSecond + kSecond / 2), Y(2)));
    const int d = Grey(Pixel(X(7 * kSecond + kSecond / 2), Y(2)));
    const int e = Grey(Pixel(X(9 * kSecond), Y(2)));
    const int f = Grey(Pixel(X(9 * kSecond + kSecond / 2), Y(2)));
    EXPECT_GT(a, 200);
    EXPECT_LT(b, 80);
    EXPECT_LT(c, 100);
    EXPECT_GT(d, 180);
    // Grey() gives -1 for a coloured pixel, so this makes sure that the equality after it compares
    // two real levels.
    EXPECT_NE(-1, e);
    EXPECT_EQ(e, f);
}

TEST_F(KeyframeStripWindow, OnlyTheCurrentRowsMarkersAreHitAndTheNearerOneWins)
{
    Hover(X(2 * kSecond), Y(0));
    // The kind of hit is in the low word of hitCode, so the rest is masked off.
    EXPECT_EQ(KFHIT_MARKER, strip_->view.hitCode & 0xffff);
    EXPECT_EQ(0, strip_->currentKey);
    Hover(X(5 * kSecond) + 2, Y(0));
    EXPECT_EQ(1, strip_->currentKey);
    // Row 1 does have a key here, but row 0 is current, so it does not count as a hit.
    Hover(X(1 * kSecond), Y(1));
    EXPECT_EQ(0u, strip_->view.hitCode & 0xffff);
    Hover(X(3 * kSecond + kSecond / 2), Y(0));
    EXPECT_EQ(0u, strip_->view.hitCode & 0xffff);
    // Two keyframes one unit apart: one stacked diamond; the earlier wins on a tie.
    mem_.rows[0] = {{kSecond, 0, 0, 0, 0}, {kSecond + 1, 0, 0, 0, 0}};
    // One unit is far less than a pixel, so both keys share one x and are equally near the
    // pointer.
    Hover(X(kSecond), Y(0));
    EXPECT_EQ(0, strip_->currentKey);
}

TEST_F(KeyframeStripWindow, ClickingAnotherRowMakesItCurrentAndFindsItsMarker)
{
    // The hit test before the press finds nothing, as row 0 is still current. The press switches
    // rows and has to look again, or the click would miss the key it landed on.
    Down(X(4 * kSecond), Y(1));
    EXPECT_EQ(1, strip_->source.index);
    EXPECT_EQ(KFHIT_MARKER, strip_->view.hitCode & 0xffff);
    Up(X(4 * kSecond), Y(1));
    EXPECT_EQ(std::vector<int>{1}, mem_.Selected(1));
    EXPECT_EQ(4 * kSecond, strip_->view.cursor);
    // Selecting a key and moving the cursor to it is not an edit, so the owner is never asked to
    // begin one.
    EXPECT_EQ(0, mem_.begins);
}

TEST_F(KeyframeStripWindow, DraggingAKeyframeMovesItAsOneEdit)
{
    const int x = X(2 * kSecond), y = Y(0);
    Down(x, y);
    // Ten separate moves, so that an edit begun or committed per move would show in the counts.
    for (int dx = 5; dx <= 50; dx += 5)
        Move(x + dx, y);
    Up(x + 50, y);
    EXPECT_EQ(1, mem_.begins);
    EXPECT_EQ(1, mem_.commits);
    EXPECT_EQ(0, mem_.open);
    // The keyframe moves by the pointer's distance, not to the pointer.
    EXPECT_EQ(KeyframeStrip_XToTime(&strip_->view, x + 50) - KeyframeStrip_XToTime(&strip_->view, x) + 2 * kSecond,
              mem_.rows[0][0].time);
    EXPECT_EQ(std::vector<int>{0}, mem_.Selected(0));
    // Escape in the middle of a drag puts the keyframe back through the owner's abandon.
    Down(X(mem_.rows[0][0].time), y);
    Move(X(mem_.rows[0][0].time) + 30, y);
    // WM_CANCELMODE stands in for Escape. The edit that was begun must be dropped, not committed,
    // and none may stay open.
    SendMessageW(hwnd_, WM_CANCELMODE, 0, 0);
    EXPECT_EQ(1, mem_.drops);
    EXPECT_EQ(0, mem_.open);
}

TEST_F(KeyframeStripWindow, AGroupDraggedPastTheStartStopsWithItsSpacing)
{
    mem_.rows[0][0].flags = 1;   // both keys of row 0 selected: 2 s and 5 s
    const int x = X(5 * kSecond), y = Y(0);
    Down(x, y);
    Move(x - 200, y);
    // The later key is held and pulled beyond the left edge. The earliest stops at 0, having moved
    // 2 s, so the other moves 2 s as well and ends at 3 s.
    Move(Area().left - 100, y);
    Up(Area().left - 100, y);
    EXPECT_EQ((std::vector<int64_t>{0, 3 * kSecond}), mem_.Times(0));
    EXPECT_EQ(1, mem_.commits);
}

TEST_F(KeyframeStripWindow, DoubleClickOnEmptySpaceInsertsOneSelectedKeyframe)
{
    const int x = X(7 * kSecond);
    // Windows sends a double click as down, up, double click, up. The first click must leave the
    // row unedited, or there would be more than one commit.
    Down(x, Y(0));
    Up(x, Y(0));
    Down(x, Y(0), WM_LBUTTONDBLCLK);
    Up(x, Y(0));
    ASSERT_EQ(3u, mem_.rows[0].size());
    // Compared with the time of the pixel, not with 7 s, since going to a whole pixel and back may
    // lose a little.
    EXPECT_EQ(KeyframeStrip_XToTime(&strip_->view, x), mem_.rows[0][2].time);
    EXPECT_EQ(std::vector<int>{2}, mem_.Selected(0));
    EXPECT_EQ(1, mem_.commits);
    EXPECT_EQ(mem_.rows[0][2].time, mem_.lastSeek);
}

TEST_F(KeyframeStripWindow, KeysInsertDeleteAndGoToKeyframes)
{
    KeyframeStrip_SetCursorTime(strip_, 8 * kSecond, 0);
    Press(VK_INSERT);
    EXPECT_EQ((std::vector<int64_t>{2 * kSecond, 5 * kSecond, 8 * kSecond}), mem_.Times(0));
    EXPECT_EQ(std::vector<int>{2}, mem_.Selected(0));
    // A keyframe under the cursor: Insert does nothing.
    Press(VK_INSERT);
    EXPECT_EQ(3u, mem_.rows[0].size());
    EXPECT_EQ(1, mem_.commits);
    // Ctrl+Left goes back through the keyframes; Ctrl+Right past the last stays on it.
    Key(VK_CONTROL, true);
    Press(VK_LEFT);
    EXPECT_EQ(5 * kSecond, strip_->view.cursor);
    EXPECT_EQ(std::vector<int>{1}, mem_.Selected(0));
    Press(VK_RIGHT);
    Press(VK_RIGHT);
    EXPECT_EQ(8 * kSecond, strip_->view.cursor);
    Press(VK_END);   // on the last keyframe: to the end of the span
    // Ctrl is still held here.
    EXPECT_EQ(mem_.length, strip_->view.cursor);
    Key(VK_CONTROL, false);
    // Delete with every keyframe selected keeps the first.
    for (auto& k : mem_.rows[0])
        k.flags |= 1;
    // A row is never left without a keyframe: of 2, 5 and 8 s only the one at 2 s remains.
    Press(VK_DELETE);
    EXPECT_EQ(std::vector<int64_t>{2 * kSecond}, mem_.Times(0));
    // One commit for the insert and one for the delete; moving about among the keys adds none.
    EXPECT_EQ(2, mem_.commits);
}

TEST_F(KeyframeStripWindow, CopyAndPasteKeepSpacingAndReplaceAKeyframeAtTheLandingTime)
{
    mem_.rows[0] = {{1 * kSecond, 0, 2, 1, 0}, {2 * kSecond, 0, 3, 1, 0}, {6 * kSecond, 0, 0, 0, 0}};
    SendMessageW(hwnd_, WM_COPY, 0, 0);
    // The earliest copied key lands on the cursor and the others keep their distance: 1 s and 2 s
    // become 6 s and 7 s.
    KeyframeStrip_SetCursorTime(strip_, 6 * kSecond, 0);
    SendMessageW(hwnd_, WM_PASTE, 0, 0);
    EXPECT_EQ((std::vector<int64_t>{1 * kSecond, 2 * kSecond, 6 * kSecond, 7 * kSecond}), mem_.Times(0));
    EXPECT_EQ((std::vector<int>{2, 3}), mem_.Selected(0));
    EXPECT_EQ(2, mem_.rows[0][2].type);   // the key at 6 s was replaced by the copy of the 1 s one
    EXPECT_EQ(1, mem_.commits);
    // A source of another format finds nothing to paste.
    mem_.format = L"Other Keyframes";
    SendMessageW(hwnd_, WM_PASTE, 0, 0);
    EXPECT_EQ(4u, mem_.rows[0].size());
    // Still the one edit of the first paste: a paste with nothing to insert must not even begin
    // one.
    EXPECT_EQ(1, mem_.begins);
}

TEST_F(KeyframeStripWindow, InterpolationCommandsSetEverySelectedKeyframe)
{
    // The command's offset from the first is the type, here 4. Only the selected key at 5 s takes
    // it; the one at 2 s stays at type 1.
    SendMessageW(hwnd_, WM_COMMAND, ID_KEYFRAMES_LINEAR + 4, 0);
    EXPECT_EQ(1, mem_.rows[0][0].type);
    EXPECT_EQ(4, mem_.rows[0][1].type);
    EXPECT_EQ(1, mem_.commits);
}

TEST_F(KeyframeStripWindow, RowButtonsToggleAsOneEditEach)
{
    RECT check;
    ASSERT_TRUE(KeyframeStrip_GetRowButtonRect(strip_, 1, &check));
    Click((check.left + check.right) / 2, (check.top + check.bottom) / 2);
    EXPECT_EQ(KFSTATE_UNCHECKED, mem_.states[1]);
    RECT toggle;
    ASSERT_TRUE(KeyframeStrip_GetRowButtonRect(strip_, 0, &toggle));
    Click((toggle.left + toggle.right) / 2, (toggle.top + toggle.bottom) / 2);
    EXPECT_EQ(KFSTATE_PRE, mem_.states[0]);
    EXPECT_EQ(2, mem_.commits);
    // A long name shows in full only as the tip.
    Hover(Area().left - 40, Y(1));
    EXPECT_STREQ(mem_.names[1].c_str(), strip_->view.tipText);
}

TEST_F(KeyframeStripWindow, MovingAndScalingSelectionsKeepTheirLimits)
{
    // A move shifts the selected keys by newTime - anchor, limited for the group as a whole. For
    // {2, 4} that is -10 - 2 = -12, cut to -2, giving {0, 2}; for {50, 80} it is +40, cut to +20.
    // A group as wide as the span cannot fit anywhere else, so it is not held back.
    struct {
        const char* what;
        std::vector<int64_t> times;
        std::vector<int> selected;
        int64_t newTime, anchor;
        // Scaling holds the earliest key still. With 30 pulled to 50 the factor is (50 - 10) / (30
        // - 10) = 2, so 20 goes to 30. Grabbing the earliest itself changes nothing, and keys
        // pulled onto it stay one unit apart.
        bool scale;
        std::vector<int64_t> want;
    } const cases[] = {
        {"move right", {1, 5}, {0}, 3, 1, false, {3, 5}},
        {"passes an unselected key", {1, 5}, {0}, 7, 1, false, {5, 7}},
        {"group below 0", {2, 4}, {0, 1}, -10, 2, false, {0, 2}},
        {"group past the end", {50, 80}, {0, 1}, 90, 50, false, {70, 100}},
        {"group wider than the span", {0, 100}, {0, 1}, 10, 0, false, {10, 110}},
        {"scale from the earliest", {10, 20, 30}, {0, 1, 2}, 50, 30, true, {10, 30, 50}},
        {"scale grabbing the earliest", {10, 20}, {0, 1}, 40, 10, true, {10, 20}},
        {"collapse onto the earliest", {10, 20}, {0, 1}, 5, 20, true, {10, 11}},
    };
    // A span of 100 units lets the cases above use small whole numbers.
    mem_.length = 100;
    for (const auto& c : cases) {
        mem_.rows[0].clear();
        for (size_t i = 0; i < c.times.size(); ++i)
            mem_.rows[0].push_back({c.times[i], 0, 0, 0, 0});
        for (int i : c.selected)
            mem_.rows[0][i].flags = 1;
        // Has to follow the setting up of the row and its selection and come before the change, so
        // that each case starts from its own times and not from those of the case before.
        KeyframeStrip_SaveAnchorTimes(strip_);
        if (c.scale)
            KeyframeStrip_ScaleSelected(strip_, c.newTime, c.anchor);
        else
            KeyframeStrip_MoveSelected(strip_, c.newTime, c.anchor);
        EXPECT_EQ(c.want, mem_.Times(0)) << c.what;
    }
}

TEST_F(KeyframeStripWindow, SourcesWithoutATimelinePlaceDisableSyncAndEmptySourcesDrawNothing)
{
    tKEYFRAMESOURCE media = mem_.Source(KFSOURCE_MEDIA, 0);
    KeyframeStrip_SetSource(strip_, &media);
    EXPECT_EQ(KFSYNC_DISABLED, strip_->syncState);
    // The command cannot switch syncing on either while the source has no place on the timeline.
    SendMessageW(hwnd_, WM_COMMAND, ID_KEYFRAME_SYNC_CURSOR, 0);
    EXPECT_EQ(KFSYNC_DISABLED, strip_->syncState);
    // An all-zero source stands for none at all. Setting it returns 0, and after that neither hits
    // nor Insert reach the old rows.
    tKEYFRAMESOURCE none = {};
    EXPECT_EQ(0, KeyframeStrip_SetSource(strip_, &none));
    Hover(X(2 * kSecond), Y(0));
    EXPECT_EQ(0u, strip_->view.hitCode & 0xffff);
    Press(VK_INSERT);
    EXPECT_EQ(2u, mem_.rows[0].size());
}

TEST_F(KeyframeStripWindow, TheCornerToolbarGoesToKeyframesCreatesDeletesAndSyncs)
{
    ASSERT_NE(nullptr, strip_->toolbar);
    RECT tb;
    GetWindowRect(strip_->toolbar, &tb);
    // Two points are mapped because a RECT is laid out as two POINTs.
    MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&tb), 2);
    EXPECT_LE(tb.right, strip_->view.panes[TVP_TRACKLIST]->rect.right);
    EXPECT_GE(tb.top, Area().top + 3 * strip_->rowHeight);
    auto press = [&](int command) {
        // TB_GETITEMRECT wants a button's index, not its command, so the command is looked up
        // first.
        const int index = static_cast<int>(SendMessageW(strip_->toolbar, TB_COMMANDTOINDEX, command, 0));
        RECT r;
        ASSERT_TRUE(SendMessageW(strip_->toolbar, TB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r)));
        const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        // The click goes to the toolbar itself, which turns it into a command for its parent, so
        // the whole path from button to edit is run.
        SendMessageW(strip_->toolbar, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageW(strip_->toolbar, WM_LBUTTONUP, 0, at);
    };
    press(ID_KEYFRAME_LAST);
    EXPECT_EQ(5 * kSecond, strip_->view.cursor);
    press(ID_KEYFRAME_PREVIOUS);
    EXPECT_EQ(2 * kSecond, strip_->view.cursor);
    EXPECT_EQ(std::vector<int>{0}, mem_.Selected(0));
    press(ID_KEYFRAME_FIRST);   // already on the first: to 0
    EXPECT_EQ(0, strip_->view.cursor);
    KeyframeStrip_SetCursorTime(strip_, 7 * kSecond, 0);
    press(ID_KEYFRAME_CREATE);
    EXPECT_EQ((std::vector<int64_t>{2 * kSecond, 5 * kSecond, 7 * kSecond}), mem_.Times(0));
    // A key just created is the selected one, so this removes the key at 7 s and leaves the
    // others.
    press(ID_KEYFRAME_DELETE);
    EXPECT_EQ((std::vector<int64_t>{2 * kSecond, 5 * kSecond}), mem_.Times(0));
    EXPECT_EQ(2, mem_.commits);
    press(ID_KEYFRAME_SYNC_CURSOR);
    EXPECT_EQ(1u, g_Prefs.syncCursor);
    EXPECT_TRUE(SendMessageW(strip_->toolbar, TB_ISBUTTONCHECKED, ID_KEYFRAME_SYNC_CURSOR, 0));
    // With a media source the button is greyed out, matching the strip's disabled sync state.
    tKEYFRAMESOURCE media = mem_.Source(KFSOURCE_MEDIA, 0);
    KeyframeStrip_SetSource(strip_, &media);
    EXPECT_FALSE(SendMessageW(strip_->toolbar, TB_ISBUTTONENABLED, ID_KEYFRAME_SYNC_CURSOR, 0));
}
