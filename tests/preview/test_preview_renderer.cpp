// The video preview renderer on a message-only window: the frames it asks for and the notices it
// posts, with the engine's callbacks and the playback position played by the test.
#include "include/prefs.h"
#include "nkvideo.h"
#include "preview/preview_display.h"
#include "preview/preview_renderer.h"
#include "preview/video_device.h"
#include "../media/media_fixtures.h"
#include "video/frame_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kW = 64, kH = 36;
// At 25 frames a second one frame lasts 400000 of the time units used here, 1e7 to the second.
constexpr double kRate = 25.0;

// Dividing by the double kRate keeps the fraction, and the added 0.5 makes the cast round to
// nearest instead of cutting off: frame 7 is 7 / 25 * 1e7 = 2800000.
int64_t TimeOf(int64_t n)
{
    return static_cast<int64_t>(n / kRate * 1e7 + 0.5);
}

// State shared by the test and the renderer's thread. The counters and switches are atomic and the
// list has a mutex, so a test may read or change them while a render is under way. The two plain
// members, dib and entry, have no such protection: they are set up before a frame is asked for.
struct tFAKEENGINE {
    std::mutex lock;
    std::vector<int64_t> rendered;
    std::atomic<int> released{0};
    std::atomic<int> slowMs{0};
    std::atomic<HANDLE> gate{nullptr};   // while set, a render waits for it (at most 20 s)
    std::atomic<int> inside{0};          // renders under way
    std::atomic<NKRESULT> answer{NK_S_OK};
    BITMAPINFOHEADER* dib = nullptr;
    tFRAMECACHEENTRY entry = {};
} g_Engine;

// Stands in for the engine's frame callback. The delay and the gate come before the frame is
// recorded, so a frame held at the gate counts in inside but is not yet in rendered.
NKRESULT Render(int64_t frame, int64_t, int32_t, BITMAPINFOHEADER** dib, void*, void** bits, int32_t* stride, void*,
                tFRAMECACHEENTRY** entry, uint32_t* fill, uint32_t, void*)
{
    if (g_Engine.slowMs)
        Sleep(g_Engine.slowMs);
    // The handle is read once into a local, so a test that clears the gate meanwhile does not
    // change what this render waits for. Renders that start after the clearing pass straight
    // through.
    if (HANDLE gate = g_Engine.gate) {
        ++g_Engine.inside;
        WaitForSingleObject(gate, 20000);
        --g_Engine.inside;
    }
    {
        // The lock covers the push alone. Holding it during the wait above would block a test that
        // calls Rendered() while a frame is at the gate.
        std::lock_guard<std::mutex> l(g_Engine.lock);
        g_Engine.rendered.push_back(frame);
    }
    // Read once, so the branch taken and the value returned agree even if the test changes the
    // answer in between.
    const NKRESULT hr = g_Engine.answer;
    // Any answer but NK_S_OK hands out no picture and no cache entry, just a fill colour, so there
    // is no frame to give back. The colour is red, which the pixel test looks for.
    if (hr != NK_S_OK) {
        *fill = 0x00FF0000;
        return hr;
    }
    *dib = g_Engine.dib;
    *bits = FrameEntry_GetBits(&g_Engine.entry);
    *stride = 0;
    *entry = &g_Engine.entry;
    return NK_S_OK;
}

// Counts the frames given back. Tests compare the count with the successful renders to see that no
// frame is kept or returned twice.
NKRESULT ReleaseFrame(int32_t, BITMAPINFOHEADER*, void*, tFRAMECACHEENTRY*)
{
    ++g_Engine.released;
    return NK_S_OK;
}

// The playback clock, moved by hand. It is a member of the fixture and its reference counts are
// constants, so Release never destroys it; the renderer has to be gone before the fixture is,
// which TearDown sees to.
class CPosition final : public IPlayPositionSource {
public:
    // Atomic because the test moves it while playback reads it.
    std::atomic<int64_t> time{0};
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetPosition(int64_t* t) override
    {
        *t = time;
        return S_OK;
    }
};

struct tNOTICE {
    UINT message;
    WPARAM w;
    LPARAM l;
};

// Gives each test a started renderer with the fake engine behind it and a window that collects its
// notices.
class PreviewRendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The bitmap has to exist first: the cache entry points to it, and the init structure
        // below takes it as the output format.
        g_Engine.dib = FrameDib_Alloc(28, kW, kH);
        g_Engine.entry = {};
        g_Engine.entry.dib = g_Engine.dib;
        // Cleared without the lock, as this test's renderer does not exist yet. The engine is a
        // global, so what an earlier test left has to be reset here.
        g_Engine.rendered.clear();
        g_Engine.released = 0;
        g_Engine.slowMs = 0;
        g_Engine.answer = NK_S_OK;
        // Preferences are global too. With both at 0 a test starts from ordinary behaviour, and
        // the seek wait test turns its own setting on.
        g_Prefs.videoSeekScrubUpdateInterval = 0;
        g_Prefs.videoRenderSeekSwait = 0;
        // A message-only window is never seen, but it has a queue, and Notices() reads what the
        // renderer posts there.
        window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, window);
        ASSERT_EQ(NK_S_OK, NkAXFunc_GetVideoPreviewClass2(&renderer));
        tVIDEOPREVIEWINIT init = {g_Engine.dib, nullptr, kRate, 0, Render, ReleaseFrame, 0, &position, nullptr};
        ASSERT_EQ(S_OK, renderer->Init(window, &init));
        const RECT r = {0, 0, kW, kH};
        renderer->SetOutputRect(&r, 0);
    }
    void TearDown() override
    {
        // Null when the test has released the renderer itself, as the destroy test does. The
        // release comes before the window and the bitmap go, because the renderer's thread uses
        // both.
        if (renderer)
            renderer->Release();
        // Takes out the hook that the range test installs, so that it does not decide over the
        // cache room of later tests.
        VideoPreviewRenderer_SetHooks(nullptr);
        DestroyWindow(window);
        FrameDib_Free(g_Engine.dib);
    }
    // Takes everything out of the window's queue without dispatching it, so each call returns what
    // arrived since the one before. Tests also call it and drop the result to start from an empty
    // queue. It has to run on the thread that made the window, since PeekMessage sees just that
    // thread's messages.
    std::vector<tNOTICE> Notices()
    {
        std::vector<tNOTICE> out;
        MSG m;
        while (PeekMessageW(&m, window, 0, 0, PM_REMOVE))
            out.push_back({m.message, m.wParam, m.lParam});
        return out;
    }
    std::vector<int64_t> Rendered()
    {
        // Returns a copy made under the lock, so the caller can walk through it while the renderer
        // goes on adding frames.
        std::lock_guard<std::mutex> l(g_Engine.lock);
        return g_Engine.rendered;
    }
    // Waits (at most half a minute) until the renderer has asked for n frames.
    void WaitRendered(size_t n)
    {
        // Running out of time is no failure here: the loop simply ends, and the caller has to
        // check the number of frames itself.
        for (int i = 0; i < 3000 && Rendered().size() < n; ++i)
            Sleep(10);
    }

    HWND window = nullptr;
    // Holds one reference. A test that gives it up must set this to null, or TearDown releases it
    // a second time.
    INkAXVideoPreview* renderer = nullptr;
    CPosition position;
};

// Even IID_IUnknown is refused, and a refused query must leave null in the output pointer. The
// second half uses a renderer without Init: its commands fail with E_FAIL, while GetRates already
// answers.
TEST_F(PreviewRendererTest, OnlyItsOwnInterfaceAndNothingBeforeInit)
{
    void* out = nullptr;
    EXPECT_EQ(E_NOINTERFACE, renderer->QueryInterface(IID_IUnknown, &out));
    EXPECT_EQ(nullptr, out);
    ASSERT_EQ(S_OK, renderer->QueryInterface(IID_INkAXVideoPreview, &out));
    // A successful query adds a reference; it is given back here so that the fixture's one remains
    // the last.
    static_cast<INkAXVideoPreview*>(out)->Release();
    INkAXVideoPreview* fresh = nullptr;
    ASSERT_EQ(NK_S_OK, NkAXFunc_GetVideoPreviewClass2(&fresh));
    EXPECT_EQ(E_FAIL, fresh->Sync());
    EXPECT_EQ(E_FAIL, fresh->ShowFrame(0));
    EXPECT_EQ(E_FAIL, fresh->Pause());
    double rates[2];
    EXPECT_EQ(E_POINTER, fresh->GetRates(nullptr));
    EXPECT_EQ(S_OK, fresh->GetRates(rates));
    fresh->Release();
}

TEST_F(PreviewRendererTest, ShowFrameDrawsTheFrameAtItsTimeAndABurstDrawsOnlyTheLast)
{
    // Atomic members, as the callback writes them while the renderer draws and the test reads
    // them.
    struct tSHOWN {
        std::atomic<int> frames{0};
        std::atomic<int64_t> time{-1};
    } shown;
    // The lambda captures nothing, so it converts to a plain function pointer; the counters reach
    // it through the context argument. A frame counts only with bitmap, pixels and the expected
    // width, whereas the time is noted in either case.
    renderer->SetFrameCallback(
        [](void* c, const BITMAPINFOHEADER* dib, const void* bits, int32_t, int32_t, int64_t time) {
            auto* s = static_cast<tSHOWN*>(c);
            if (dib && bits && dib->biWidth == kW)
                ++s->frames;
            s->time = time;
        },
        &shown);
    ASSERT_EQ(S_OK, renderer->ShowFrame(TimeOf(7)));
    // ShowFrame merely queues the request. Sync waits until it has been carried out, so the counts
    // checked next are final.
    ASSERT_EQ(S_OK, renderer->Sync());
    EXPECT_EQ(std::vector<int64_t>{7}, Rendered());
    EXPECT_EQ(1, g_Engine.released);
    EXPECT_EQ(1, shown.frames);
    EXPECT_EQ(TimeOf(7), shown.time);
    int32_t halves[2];
    renderer->GetLastFrameTime(halves);
    // The time comes back as two 32-bit halves, the low one first. The low half is cast to
    // unsigned before the two are joined: a negative int32_t would be sign-extended to 64 bits and
    // overwrite the high half with ones.
    EXPECT_EQ(TimeOf(7), (static_cast<int64_t>(halves[1]) << 32) | static_cast<uint32_t>(halves[0]));
    int frameTimes = 0, shownStatus = 0;
    // Each comparison adds 0 or 1, so the sums count the matching notices, and exactly one of each
    // kind is expected for one frame.
    for (const tNOTICE& n : Notices()) {
        frameTimes += n.message == PREVIEWMSG_FRAMETIME;
        shownStatus += n.message == PREVIEWMSG_DISPLAYSTATUS && n.l == PREVIEWSTATUS_SHOWN;
    }
    EXPECT_EQ(1, frameTimes);
    EXPECT_EQ(1, shownStatus);

    // Ten while the thread is busy drawing: at most one more frame, the last one. The drawing is
    // held at a gate until all ten are asked for, however slow the machine.
    HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // A manual-reset event: once set it stays set, so a render that still picked up the handle is
    // not held again.
    g_Engine.gate = gate;
    renderer->ShowFrame(TimeOf(20));
    // Frame 20 must have left the queue before the burst begins. If it were still waiting, the
    // later requests would replace it and it would never be drawn.
    for (int i = 0; i < 3000 && g_Engine.inside == 0; ++i)
        Sleep(10);
    ASSERT_EQ(1, g_Engine.inside) << "the thread is drawing frame 20";
    for (int64_t n = 30; n < 40; ++n)
        renderer->ShowFrame(TimeOf(n));
    // Cleared before the event is set, so the frame drawn after the burst meets no gate. The
    // handle is closed after Sync, when no render can be waiting on it.
    g_Engine.gate = nullptr;
    SetEvent(gate);
    renderer->Sync();
    CloseHandle(gate);
    const std::vector<int64_t> r = Rendered();
    // Frames 30 to 38 were each replaced by the next request while 20 was held, which leaves 39.
    EXPECT_EQ((std::vector<int64_t>{7, 20, 39}), r);

    // No picture, and a failure that shows the fill colour.
    g_Engine.slowMs = 0;
    Notices();
    // Each request is followed by Sync before the answer changes. Otherwise the second request
    // could replace the first, or the first be rendered with the second's answer.
    g_Engine.answer = NK_S_FALSE;
    renderer->ShowFrame(TimeOf(3));
    renderer->Sync();
    g_Engine.answer = NK_E_FAIL;
    renderer->ShowFrame(TimeOf(4));
    renderer->Sync();
    std::vector<LPARAM> statuses;
    for (const tNOTICE& n : Notices())
        if (n.message == PREVIEWMSG_DISPLAYSTATUS)
            statuses.push_back(n.l);
    // NK_S_FALSE means there is nothing to show and is reported as no frame. NK_E_FAIL paints the
    // fill colour, and that counts as shown.
    EXPECT_EQ((std::vector<LPARAM>{PREVIEWSTATUS_NOFRAME, PREVIEWSTATUS_SHOWN}), statuses);
}

TEST_F(PreviewRendererTest, PlaybackDrawsTheFrameOfEachNewPositionOnce)
{
    position.time = 0;
    ASSERT_EQ(S_OK, renderer->Play());
    for (int64_t n = 1; n <= 5; ++n) {
        // The position stands still during this sleep. A renderer that drew the same position
        // again would leave two equal numbers in the list, and the strict comparison below would
        // fail.
        Sleep(30);
        // The position lies a little inside the frame, not on its boundary: frame 1 covers 400000
        // to 799999 and the clock says 401000. Rounding can't turn that into frame 0.
        position.time = TimeOf(n) + 1000;
        // The clock moves on only after frame n has been drawn, or after half a minute, so a slow
        // machine does not skip frames.
        for (int i = 0; i < 6000 && (Rendered().empty() || Rendered().back() != n); ++i)
            Sleep(5);
    }
    ASSERT_EQ(S_OK, renderer->Stop());
    const std::vector<int64_t> r = Rendered();
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(5, r.back());
    for (size_t i = 1; i < r.size(); ++i)
        EXPECT_LT(r[i - 1], r[i]) << "each position drawn once, in order";
    std::vector<LPARAM> states;
    for (const tNOTICE& n : Notices())
        if (n.message == PREVIEWMSG_PLAYSTATE)
            states.push_back(n.l);
    // One notice for the start, with 1, and one for the stop, with 0; nothing is reported per
    // frame.
    EXPECT_EQ((std::vector<LPARAM>{1, 0}), states);
    // After Stop no render is under way, so as many frames have come back as were handed out.
    EXPECT_EQ(static_cast<int>(r.size()), g_Engine.released);
}

TEST_F(PreviewRendererTest, ARangeBuildDrawsEveryFrameWhileTheCacheHasRoom)
{
    // The range includes both ends: one second at 30 frames gives 31 frames, the last one number
    // 30. With room for 10 the build ends after frames 0 to 9.
    const struct {
        int room;
        size_t frames;
        LPARAM last;
    } cases[] = {{1000, 31, 30}, {10, 10, 9}};
    // Static, because the hook is a plain function pointer and its lambda cannot capture a local.
    static std::atomic<int> s_room;
    for (const auto& c : cases) {
        g_Engine.rendered.clear();
        Notices();
        s_room = c.room;
        tPREVIEWRENDERERHOOKS hooks = {};
        // Each question uses up one place. From 10, the first ten calls see 10 down to 1 and say
        // yes; the eleventh sees 0 and says no, which ends the build.
        hooks.pfnHasCacheRoom = [](int64_t) { return s_room-- > 0; };
        VideoPreviewRenderer_SetHooks(&hooks);
        // One second at 30 frames per second: frames 0 to 30.
        // (A command queued meanwhile would end the build: the test waits for its last notice.)
        ASSERT_EQ(S_OK, renderer->BuildRange(0, 10000000, 30.0));
        std::vector<tNOTICE> ram;
        // A notice with w equal to 2 is the last of a build. The notices are collected over
        // several rounds, as they arrive while the build is still running.
        for (int i = 0; i < 3000 && (ram.empty() || ram.back().w != 2); ++i) {
            Sleep(10);
            for (const tNOTICE& n : Notices())
                if (n.message == PREVIEWMSG_RAMPREVIEW)
                    ram.push_back(n);
        }
        EXPECT_EQ(c.frames, Rendered().size());
        // One notice more than frames: 31 frames give 32. The first carries w = 0, the next one 1,
        // and the closing one 2 with the last frame's number in l.
        ASSERT_EQ(c.frames + 1, ram.size());
        EXPECT_EQ(0u, ram.front().w);
        EXPECT_EQ(1u, ram[1].w);
        EXPECT_EQ(2u, ram.back().w);
        EXPECT_EQ(c.last, ram.back().l);
    }
}

TEST_F(PreviewRendererTest, PauseRemembersWhatToResume)
{
    ASSERT_EQ(S_OK, renderer->Play());
    Sleep(20);
    ASSERT_EQ(S_OK, renderer->Pause());
    EXPECT_EQ(S_FALSE, renderer->Sync()) << "paused: at once";
    // Drops the notice of the first start, so that the one counted below can come only from
    // Resume.
    Notices();
    ASSERT_EQ(S_OK, renderer->Resume());
    int starts = 0;
    for (int i = 0; i < 3000 && starts == 0; ++i) {
        Sleep(10);
        for (const tNOTICE& n : Notices())
            starts += n.message == PREVIEWMSG_PLAYSTATE && n.l == 1;
    }
    EXPECT_EQ(1, starts) << "playback starts again";

    // A frame shown while paused replaces the playback it interrupted.
    ASSERT_EQ(S_OK, renderer->Pause());
    // While paused the request is kept and not drawn. It takes the place of the interrupted
    // playback as the thing to resume.
    renderer->ShowFrame(TimeOf(12));
    // Removes what playback drew before the pause, so the list afterwards holds just what Resume
    // caused.
    g_Engine.rendered.clear();
    Notices();
    ASSERT_EQ(S_OK, renderer->Resume());
    renderer->Sync();
    EXPECT_EQ(std::vector<int64_t>{12}, Rendered());
    for (const tNOTICE& n : Notices())
        EXPECT_FALSE(n.message == PREVIEWMSG_PLAYSTATE && n.l == 1);
}

TEST_F(PreviewRendererTest, TheSeekWaitSettingDrawsConsecutiveFramesWithoutTheClock)
{
    g_Prefs.videoRenderSeekSwait = 1234;
    // The clock stays at 0 for the whole test. Frames beyond 0 can therefore come only from the
    // renderer counting on by itself.
    position.time = 0;
    ASSERT_EQ(S_OK, renderer->Play());
    WaitRendered(8);
    renderer->Stop();
    // Put back before the checks, since a failing ASSERT leaves the test at once.
    g_Prefs.videoRenderSeekSwait = 0;
    const std::vector<int64_t> r = Rendered();
    ASSERT_GE(r.size(), 8u);
    // The first frame is 0 and each index equals its frame number, so none is skipped or repeated.
    for (size_t i = 0; i < r.size(); ++i)
        EXPECT_EQ(static_cast<int64_t>(i), r[i]);
}

} // namespace

namespace {

// A renderer that draws the engine's frame (dib) into a visible window, over an output rectangle of
// the given size; null (with the failure recorded) when it cannot be made.
INkAXVideoPreview* DisplayRenderer(HWND w, BITMAPINFOHEADER* dib, int width, int height)
{
    // These tests have no fixture, so the engine is prepared here, before Init starts a renderer
    // that can call it. No position source is given, as they show single frames and never play.
    // The caller owns the result and must release it before destroying the window or freeing the
    // bitmap.
    g_Engine.dib = dib;
    g_Engine.entry = {};
    g_Engine.entry.dib = dib;
    g_Engine.answer = NK_S_OK;
    g_Engine.slowMs = 0;
    INkAXVideoPreview* r = nullptr;
    if (NkAXFunc_GetVideoPreviewClass2(&r) != NK_S_OK || !r) {
        ADD_FAILURE() << "no renderer";
        return nullptr;
    }
    tVIDEOPREVIEWINIT init = {dib, nullptr, kRate, 0, Render, ReleaseFrame, 0, nullptr, nullptr};
    if (r->Init(w, &init) != S_OK) {
        ADD_FAILURE() << "the renderer did not start";
        r->Release();
        return nullptr;
    }
    const RECT out = {0, 0, width, height};
    r->SetOutputRect(&out, 0);
    return r;
}

// The display step for real: a frame shown in a visible window is there in the window's pixels,
// scaled into the output rectangle; a failed frame shows the fill colour.
TEST(PreviewRendererDisplay, AShownFrameIsInTheWindowsPixels)
{
    // A popup without a border, so its client area is the full 128 by 72 pixels, twice the frame
    // in each direction.
    HWND w = CreateWindowExW(0, L"STATIC", L"preview", WS_POPUP | WS_VISIBLE, 10, 10, 2 * kW, 2 * kH, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, w);
    UpdateWindow(w);
    BITMAPINFOHEADER* dib = FrameDib_Alloc(28, kW, kH);
    ASSERT_NE(nullptr, dib);
    // Left half blue, right half red (bottom-up rows, BGRA).
    uint8_t* p = reinterpret_cast<uint8_t*>(dib) + dib->biSize;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            // Four bytes a pixel with blue first. The two halves are the same in every row, so the
            // bottom-up order does not affect the result.
            uint8_t* q = p + (size_t(y) * kW + x) * 4;
            q[0] = x < kW / 2 ? 255 : 0;
            q[1] = 0;
            q[2] = x < kW / 2 ? 0 : 255;
            q[3] = 255;
        }
    INkAXVideoPreview* r = DisplayRenderer(w, dib, 2 * kW, 2 * kH);
    ASSERT_NE(nullptr, r);
    r->ShowFrame(0);
    r->Sync();
    HDC dc = GetDC(w);
    // Window column 32 shows source column 16, in the blue half, and column 96 shows column 48, in
    // the red half. Without scaling, column 32 would be the first red one and column 96 would lie
    // outside the picture.
    EXPECT_EQ(RGB(0, 0, 255), GetPixel(dc, kW / 2, kH)) << "left: blue, scaled twice";
    EXPECT_EQ(RGB(255, 0, 0), GetPixel(dc, 3 * kW / 2, kH)) << "right: red";
    g_Engine.answer = NK_E_FAIL;   // fill colour red from the callback
    r->ShowFrame(TimeOf(1));
    r->Sync();
    // Checked on the left, which was blue a moment ago; the right half was red already and would
    // prove nothing.
    EXPECT_EQ(RGB(255, 0, 0), GetPixel(dc, kW / 2, kH));
    ReleaseDC(w, dc);
    r->Release();
    DestroyWindow(w);
    FrameDib_Free(dib);
    // The engine is global and must not keep a pointer to the freed bitmap.
    g_Engine.dib = nullptr;
}

// The histogram replaces the picture of 8-bit output; floating-point output shows the frame itself,
// the option having no effect there.
TEST(PreviewRendererDisplay, TheHistogramIsDrawnForEightBitOutputOnly)
{
    HWND w = CreateWindowExW(0, L"STATIC", L"preview", WS_POPUP | WS_VISIBLE, 10, 10, kW, kH, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(nullptr, w);
    UpdateWindow(w);
    BITMAPINFOHEADER* dib = FrameDib_Alloc(28, kW, kH);
    ASSERT_NE(nullptr, dib);
    uint8_t* p = reinterpret_cast<uint8_t*>(dib) + dib->biSize;
    // An even green, so any sampled pixel of another colour must come from the histogram.
    for (size_t i = 0; i < size_t(kW) * kH; ++i) {
        p[i * 4 + 0] = 0;
        p[i * 4 + 1] = 128;
        p[i * 4 + 2] = 0;
        p[i * 4 + 3] = 255;
    }
    INkAXVideoPreview* r = DisplayRenderer(w, dib, kW, kH);
    ASSERT_NE(nullptr, r);
    const int32_t luminance[2] = {0, 5};
    ASSERT_EQ(S_OK, r->SetDisplayOption(PREVIEWOPT_HISTOGRAM, 1, luminance, sizeof(luminance)));
    // Pixels of the window that are not the frame's green.
    auto changed = [&]() {
        HDC dc = GetDC(w);
        int n = 0;
        // Every second pixel in both directions: 32 by 18, or 576 samples.
        for (int y = 0; y < kH; y += 2)
            for (int x = 0; x < kW; x += 2)
                n += GetPixel(dc, x, y) != RGB(0, 128, 0);
        ReleaseDC(w, dc);
        return n;
    };
    BITMAPINFO info = {};
    // The option is set once, before the loop. Going back to format 28 shows that the
    // floating-point output in between did not switch it off.
    struct {
        int32_t type;
        bool histogram;
    } cases[] = {{28, true}, {32, false}, {28, true}};
    int64_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        ASSERT_EQ(0, NkVideo_InitBitmapInfo(&info, c.type, kW, kH, nullptr, 0, 0));
        ASSERT_EQ(S_OK, r->SetFormat(&info.bmiHeader, nullptr));
        r->ShowFrame(TimeOf(++n));
        r->Sync();
        if (c.histogram)
            EXPECT_GT(changed(), 0) << "the histogram is drawn";
        else
            EXPECT_EQ(0, changed()) << "the frame as it is";
    }
    r->Release();
    DestroyWindow(w);
    FrameDib_Free(dib);
    g_Engine.dib = nullptr;
}

// With the preview on the external monitor, a current device that takes rendered frames gets the
// frame and the window is not drawn; with the preference off the window shows it again.
TEST(PreviewRendererDisplay, FramesGoToTheCurrentExternalDeviceInsteadOfTheWindow)
{
    // The driver is copied into an empty folder of its own, so loading from there finds exactly
    // one.
    fixtures::TempDir dir;
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    *(wcsrchr(program, L'\\') + 1) = 0;
    const std::wstring folder = dir.Path(L"");
    ASSERT_TRUE(CopyFileW((std::wstring(program) + L"TovinNullVideo.dll").c_str(), (folder + L"TovinNullVideo.dll").c_str(), FALSE));
    ASSERT_EQ(1, VideoDevice_LoadDrivers(&g_VideoDeviceMgr, folder.c_str()));
    VideoDevice_RefreshAll(&g_VideoDeviceMgr);
    VideoDevice_SelectByGuid(&g_VideoDeviceMgr, VideoDevice_Get(&g_VideoDeviceMgr, 0)->guid);
    // The driver fills this structure through a raw pointer, so order and types must match its own
    // declaration. The eight integers in front put the rate at byte 32.
    struct tSTATS {
        int32_t opens, outputOpens, outputCloses, frames, repeats, playbacks, width, height;
        double rate;
        uint32_t lastPixel;
        int32_t lastWidth;
        int32_t encoded, pulldown, settingsCalls, refreshes;
    };
    // Loading the drivers has already brought the module into the process, so its handle can be
    // looked up by name.
    auto stats = reinterpret_cast<void(__cdecl*)(tSTATS*)>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"TovinNullVideo.dll"), "NkNullVideo_GetStats")));
    ASSERT_NE(nullptr, stats);
    HWND w = CreateWindowExW(0, L"STATIC", L"preview", WS_POPUP | WS_VISIBLE, 10, 10, kW, kH, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(nullptr, w);
    BITMAPINFOHEADER* dib = FrameDib_Alloc(28, kW, kH);
    ASSERT_NE(nullptr, dib);
    uint32_t* p = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dib) + dib->biSize);
    for (int32_t i = 0; i < kW * kH; ++i)
        p[i] = 0xFF00FF00u;   // green
    INkAXVideoPreview* r = DisplayRenderer(w, dib, kW, kH);
    ASSERT_NE(nullptr, r);
    // A frame the device delivered itself goes to it even without recompression, and never into
    // the window.
    struct {
        uint32_t externalMonitor, recompress, delivered;
        int32_t deviceFrames;
        bool windowDrawn;
    } cases[] = {{1, 1, 0, 1, false}, {0, 1, 0, 1, true}, {1, 0, 0, 1, true}, {1, 1, 0, 2, false},
                 {1, 0, 1, 3, false}, {0, 0, 1, 3, false}};
    int64_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.externalMonitor << " " << c.recompress << " " << c.delivered);
        HDC dc = GetDC(w);
        RECT all = {0, 0, kW, kH};
        // Painted black before each case, so green left from the case before can't pass for a new
        // drawing.
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        g_Prefs.refreshVideoDevices = c.externalMonitor;
        g_Prefs.recompressEditedFrames = c.recompress;
        g_Engine.entry.flags = c.delivered ? uint32_t(FRAMEF_EXTERNAL) : 0u;
        r->ShowFrame(TimeOf(++n));
        r->Sync();
        tSTATS s = {};
        stats(&s);
        EXPECT_EQ(c.deviceFrames, s.frames);
        // Holds in the window cases too, as the device still remembers the green of the first
        // frame.
        EXPECT_EQ(0xFF00FF00u, s.lastPixel);
        EXPECT_EQ(c.windowDrawn ? RGB(0, 255, 0) : RGB(0, 0, 0), GetPixel(dc, kW / 2, kH / 2));
        ReleaseDC(w, dc);
    }
    // The preferences and the entry's flags are global, so they are put back for the tests that
    // follow.
    g_Prefs.refreshVideoDevices = 0;
    g_Prefs.recompressEditedFrames = 1;
    g_Engine.entry.flags = 0;
    r->Release();
    DestroyWindow(w);
    FrameDib_Free(dib);
    g_Engine.dib = nullptr;
    // The devices are shut down after the renderer is released, as it is the one that sends them
    // frames.
    VideoDevice_Shutdown(&g_VideoDeviceMgr);
}

// Destroying a renderer waits for its thread no longer than its commands do: a thread stuck in a
// frame that does not finish is reported and left the renderer, which it frees once the frame
// comes back, giving the frame back and drawing nothing more.
TEST_F(PreviewRendererTest, ADestroyWaitsForItsThreadOnlyAsLongAsACommandDoes)
{
    // Returns the limit in force before, which is put back at the end.
    const DWORD limit = VideoPreviewRenderer_SetWaitLimit(300);
    HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_Engine.gate = gate;
    // Both counters are shared by the whole process, so the test compares them with their values
    // at this point. The live count already includes the fixture's renderer.
    const int32_t abandoned = VideoPreviewRenderer_GetAbandonedThreads();
    const int32_t live = VideoPreviewRenderer_GetLiveCount();
    ASSERT_EQ(S_OK, renderer->ShowFrame(TimeOf(3)));
    // The thread must be inside the frame before the destroy begins; an idle thread would end in
    // time and nothing would be abandoned.
    for (int i = 0; i < 1000 && !g_Engine.inside; ++i)
        Sleep(5);
    ASSERT_EQ(1, g_Engine.inside.load()) << "the thread is in the frame";

    HANDLE destroyed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    INkAXVideoPreview* last = renderer;
    renderer = nullptr;
    // The release runs on its own thread, so a destroy that hangs shows up as a timeout here while
    // the gate can still be opened.
    std::thread destroy([last, destroyed] {
        last->Release();
        SetEvent(destroyed);
    });
    // Expected, not asserted: leaving the test now would destroy a thread that has not been
    // joined, and that ends the whole program.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(destroyed, 5000)) << "the destroy waited for the stuck frame";
    EXPECT_EQ(abandoned + 1, VideoPreviewRenderer_GetAbandonedThreads());
    EXPECT_EQ(live, VideoPreviewRenderer_GetLiveCount()) << "the thread still has the renderer";
    EXPECT_EQ(1, g_Engine.inside.load());

    SetEvent(gate);
    destroy.join();
    for (int i = 0; i < 1000 && VideoPreviewRenderer_GetLiveCount() >= live; ++i)
        Sleep(5);
    EXPECT_EQ(live - 1, VideoPreviewRenderer_GetLiveCount()) << "freed by its thread";
    // The held render succeeds once the gate opens, so its frame has to go back although the owner
    // has let the renderer go.
    EXPECT_EQ(1, g_Engine.released.load()) << "the frame went back";
    int shown = 0;
    // The window still exists, as TearDown destroys it later, so a notice posted after the destroy
    // would be found.
    for (const tNOTICE& n : Notices())
        shown += n.message == PREVIEWMSG_DISPLAYSTATUS && n.l == PREVIEWSTATUS_SHOWN;
    EXPECT_EQ(0, shown) << "nothing drawn after the destroy";
    // SetUp does not reset the gate. Left in place, it would make the next test's renders wait on
    // a closed handle.
    g_Engine.gate = nullptr;
    CloseHandle(gate);
    CloseHandle(destroyed);
    VideoPreviewRenderer_SetWaitLimit(limit);
}

} // namespace
