// The 3D model view control on a window of the test's own: what lies under the mouse, what each drag
// does to the box (with its phases), Escape, the wheel's limits, the view parameters and what it draws.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../window_shot.h"
#include "motion/model_view.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kSize = 300;
// In an orthographic view a unit is a quarter of the height (zoom 0.5 of a frame two high).
constexpr double kUnit = kSize / 4.0;

struct tSEEN {
    std::vector<int32_t> phases;
    tBOUNDINGEDITBOX last = {};
    int cameraNotices = 0;
};
tSEEN g_seen;

void __stdcall OnBox(HWND, const tBOUNDINGEDITBOX* box, uint32_t, uintptr_t, int32_t phase)
{
    g_seen.phases.push_back(phase);
    g_seen.last = *box;
}

LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == static_cast<UINT>(MVN_CAMERACHANGED))
        g_seen.cameraNotices++;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class ModelViewTest : public ::testing::Test {
protected:
    static void Pump()
    {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    }
    void SetUp() override
    {
        HINSTANCE instance = GetModuleHandleW(nullptr);
        ASSERT_EQ(1, ModelViewClassInitialize(instance, kModelViewClass));
        ASSERT_EQ(1, ModelViewClassInitialize(instance, kModelViewClass)) << "a second call finds the class";
        WNDCLASSW wc = {};
        wc.lpfnWndProc = HostProc;
        wc.hInstance = instance;
        wc.lpszClassName = L"Tovin.Test.ModelViewHost";
        RegisterClassW(&wc);
        host_ = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 20, 20, kSize, kSize, nullptr,
                                nullptr, instance, nullptr);
        ASSERT_NE(nullptr, host_);
        view_ = CreateWindowExW(0, kModelViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, kSize, kSize, host_,
                                reinterpret_cast<HMENU>(1000), instance, nullptr);
        ASSERT_NE(nullptr, view_);
        ModelView_SetOptions(view_, MVS_BOX | MVS_RINGS | MVS_PIVOT | MVS_LABEL | MVS_AXES, 0xFFFFFFFFu);
        ModelView_SetConstraints(view_, MVC_ROTATE | MVC_PIVOTEDIT, 0xFFFFFFFFu);
        ModelView_SetView(view_, MVV_FRONT, 1.0, nullptr, nullptr, 0);
        tBOUNDINGEDITBOX box;
        box.SetToDefault();
        ModelView_SetBox(view_, &box, nullptr, nullptr, OnBox, 0);
        g_seen = {};
        Pump();
    }
    void TearDown() override
    {
        Pump();
        DestroyWindow(host_);
        UnregisterClassW(L"Tovin.Test.ModelViewHost", GetModuleHandleW(nullptr));
        ModelViewClassTerminate(GetModuleHandleW(nullptr), kModelViewClass);
    }
    uint32_t HoverAt(POINT p)
    {
        SendMessageW(view_, WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
        return ModelView_GetHitCode(view_);
    }
    POINT Box(double x, double y, double z)
    {
        POINT p = {};
        EXPECT_TRUE(ModelView_BoxPointToClient(view_, x, y, z, &p));
        return p;
    }
    void Drag(POINT from, POINT to, int steps = 5, bool release = true)
    {
        HoverAt(from);
        SendMessageW(view_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
        for (int i = 1; i <= steps; ++i)
            SendMessageW(view_, WM_MOUSEMOVE, MK_LBUTTON,
                         MAKELPARAM(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps));
        if (release)
            SendMessageW(view_, WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
    }
    tBOUNDINGEDITBOX Current()
    {
        tBOUNDINGEDITBOX b = {};
        EXPECT_EQ(NK_S_OK, ModelView_GetBox(view_, &b));
        return b;
    }
    COLORREF PixelAt(POINT p)
    {
        UpdateWindow(view_);
        HDC dc = GetDC(view_);
        const COLORREF c = GetPixel(dc, p.x, p.y);
        ReleaseDC(view_, dc);
        return c;
    }
    HWND host_ = nullptr, view_ = nullptr;
};

TEST_F(ModelViewTest, TheHoverFindsLabelPivotRingBoxCornerAndBackground)
{
    EXPECT_EQ(MVHT_LABEL, HoverAt({6, 6}));
    POINT pivot;
    ASSERT_TRUE(ModelView_PivotToClient(view_, &pivot));
    EXPECT_EQ(kSize / 2, pivot.x);
    EXPECT_EQ(MVHT_PIVOT, HoverAt(pivot));
    POINT ring;
    ASSERT_TRUE(ModelView_RingPointToClient(view_, 2, kPi / 4, &ring));
    EXPECT_EQ(MVHT_RING | MVHT_RINGZ, HoverAt(ring));
    const uint32_t inside = HoverAt(Box(0.7, 0.7, 0));
    EXPECT_EQ(MVHT_BOX, inside & 0xFF);
    EXPECT_EQ(-1, ModelViewHit_Corner(inside)) << "far from the corners";
    const uint32_t corner = HoverAt(Box(1, -1, 0));
    EXPECT_EQ(MVHT_BOX, corner & 0xFF);
    EXPECT_TRUE(ModelViewHit_Corner(corner) == 2 || ModelViewHit_Corner(corner) == 6) << ModelViewHit_Corner(corner);
    EXPECT_EQ(MVHT_BACKGROUND, HoverAt({kSize - 10, 10}));
    // A ring of a disabled axis is neither drawn nor hit.
    ModelView_SetConstraints(view_, MVC_NOROTATEZ, MVC_NOROTATEZ);
    EXPECT_EQ(MVHT_BOX, HoverAt({ring.x, ring.y + 1}) & 0xFF);
    SendMessageW(view_, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(MVHT_NONE, ModelView_GetHitCode(view_));
}

TEST_F(ModelViewTest, DragsMoveSizeAndTurnTheBoxInPhases)
{
    struct Case {
        const char* what;
        uint32_t constraints;
        POINT from, to;
        double centreX, centreY, sizeX, sizeY;
    };
    const POINT inside = Box(0.6, 0.6, 0), corner = Box(1, -1, 0);
    const Case cases[] = {
        {"a move", 0, inside, {inside.x + 30, inside.y - 15}, 30 / kUnit, 15 / kUnit, 1, 1},
        {"a move along y only", MVC_LOCKMOVEX, inside, {inside.x + 30, inside.y - 15}, 0, 15 / kUnit, 1, 1},
        {"a corner about the centre", MVC_SIZEABOUTCENTRE, corner, {corner.x + 15, corner.y + 15}, 0, 0,
         1 + 15 / kUnit, 1 + 15 / kUnit},
        {"a corner, the opposite one staying", 0, corner, {corner.x + 30, corner.y + 30}, 15 / kUnit, -15 / kUnit,
         1 + 15 / kUnit, 1 + 15 / kUnit},
        {"a corner with x locked", MVC_SIZEABOUTCENTRE | MVC_LOCKSIZEX, corner, {corner.x + 15, corner.y + 15}, 0, 0, 1,
         1 + 15 / kUnit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tBOUNDINGEDITBOX box;
        box.SetToDefault();
        ModelView_SetBox(view_, &box, nullptr, nullptr, OnBox, 0);
        ModelView_SetConstraints(view_, MVC_ROTATE | c.constraints, 0xFFFFFFFFu);
        g_seen = {};
        Drag(c.from, c.to);
        const tBOUNDINGEDITBOX b = Current();
        EXPECT_NEAR(c.centreX, b.centre.x, 0.02);
        EXPECT_NEAR(c.centreY, b.centre.y, 0.02);
        EXPECT_NEAR(c.sizeX, b.size.x, 0.02);
        EXPECT_NEAR(c.sizeY, b.size.y, 0.02);
        ASSERT_GE(g_seen.phases.size(), 3u);
        EXPECT_EQ(MVP_BEGIN, g_seen.phases.front());
        EXPECT_EQ(MVP_DRAG, g_seen.phases[1]);
        EXPECT_EQ(MVP_END, g_seen.phases.back());
        EXPECT_EQ(nullptr, GetCapture());
    }

    // A quarter turn round the z ring turns the box a quarter about z.
    tBOUNDINGEDITBOX box;
    box.SetToDefault();
    ModelView_SetBox(view_, &box, nullptr, nullptr, OnBox, 0);
    ModelView_SetConstraints(view_, MVC_ROTATE, 0xFFFFFFFFu);
    POINT start;
    ASSERT_TRUE(ModelView_RingPointToClient(view_, 2, kPi / 4, &start));
    HoverAt(start);
    SendMessageW(view_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(start.x, start.y));
    for (int i = 1; i <= 8; ++i) {
        POINT p;
        ModelView_RingPointToClient(view_, 2, kPi / 4 + kPi / 2 * i / 8, &p);
        SendMessageW(view_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    }
    SendMessageW(view_, WM_LBUTTONUP, 0, 0);
    EXPECT_NEAR(kPi / 2, std::fabs(Current().rotation.z), 0.05);
    EXPECT_NEAR(0, Current().centre.x, 1e-9);
}

TEST_F(ModelViewTest, EscapeAndShortDragsLeaveTheBoxAsItWas)
{
    const POINT inside = Box(0.6, 0.6, 0);
    Drag(inside, {inside.x + 40, inside.y}, 4, false);
    EXPECT_GT(Current().centre.x, 0.3);
    SendMessageW(view_, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_DOUBLE_EQ(0, Current().centre.x);
    EXPECT_EQ(MVP_CANCEL, g_seen.phases.back());
    EXPECT_DOUBLE_EQ(0, g_seen.last.centre.x) << "the host hears the box put back";
    EXPECT_NE(view_, GetCapture());
    // A press that never passes the threshold still begins and ends, with no step between.
    g_seen = {};
    Drag(inside, {inside.x + 4, inside.y + 4}, 2);
    EXPECT_EQ((std::vector<int32_t>{MVP_BEGIN, MVP_END}), g_seen.phases);
    EXPECT_DOUBLE_EQ(0, Current().centre.x);
}

TEST_F(ModelViewTest, TheWheelAndViewParametersKeepTheCameraInRange)
{
    double zoom = 0;
    ASSERT_EQ(NK_S_OK, ModelView_GetViewParams(view_, &zoom, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_DOUBLE_EQ(0.5, zoom);
    POINT centre = {kSize / 2, kSize / 2};
    ClientToScreen(view_, &centre);
    auto wheel = [&](int delta, int times) {
        for (int i = 0; i < times; ++i)
            SendMessageW(view_, WM_MOUSEWHEEL, MAKEWPARAM(0, delta), MAKELPARAM(centre.x, centre.y));
        ModelView_GetViewParams(view_, &zoom, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        return zoom;
    };
    EXPECT_DOUBLE_EQ(0.5, wheel(60, 3)) << "less than a notch zooms by 1";
    EXPECT_NEAR(0.5 * 1.075, wheel(120, 1), 1e-12);
    EXPECT_DOUBLE_EQ(10, wheel(120, 100));
    EXPECT_DOUBLE_EQ(0.01, wheel(-120, 200));
    EXPECT_GT(g_seen.cameraNotices, 0);

    // A perspective view takes no zoom, but a camera position, which it reports once.
    ModelView_SetView(view_, MVV_PERSPECTIVE, 1.0, nullptr, nullptr, 0);
    g_seen.cameraNotices = 0;
    const double z = -5, fov = 0.5;
    EXPECT_EQ(NK_S_FALSE, ModelView_SetViewParams(view_, &zoom, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(0, g_seen.cameraNotices);
    EXPECT_EQ(NK_S_OK, ModelView_SetViewParams(view_, nullptr, nullptr, &fov, nullptr, nullptr, &z, nullptr));
    EXPECT_EQ(1, g_seen.cameraNotices);
    double gotZ = 0, gotFov = 0;
    ModelView_GetViewParams(view_, &zoom, nullptr, &gotFov, nullptr, nullptr, &gotZ, nullptr);
    EXPECT_DOUBLE_EQ(0, zoom);
    EXPECT_DOUBLE_EQ(-5, gotZ);
    EXPECT_DOUBLE_EQ(0.5, gotFov);
    for (int i = 0; i < 100; ++i)
        SendMessageW(view_, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(centre.x, centre.y));
    ModelView_GetViewParams(view_, nullptr, nullptr, &gotFov, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NEAR(0.017453292519943295, gotFov, 1e-12) << "not below one degree";
    EXPECT_EQ(static_cast<NKRESULT>(0x8000FFFF), ModelView_SetViewParams(host_, &zoom, nullptr, nullptr, nullptr,
                                                                          nullptr, nullptr, nullptr));
}

TEST_F(ModelViewTest, TheBoxIsDrawnGreyAndDarkWhenHovered)
{
    // The middle of the box's top edge, and a point of the window inside the box but off its lines.
    const POINT edge = Box(0.3, 1, 0), open = Box(0.3, 0.8, 0);
    const COLORREF window = GetSysColor(COLOR_WINDOW) & 0xFFFFFF;
    EXPECT_EQ(GetSysColor(COLOR_GRAYTEXT) & 0xFFFFFF, PixelAt(edge));
    EXPECT_EQ(window, PixelAt(open));
    HoverAt(open);
    EXPECT_EQ(GetSysColor(COLOR_BTNTEXT) & 0xFFFFFF, PixelAt(edge)) << "the hovered box is dark";
    EXPECT_EQ(window, PixelAt(open));
    frametest::WriteWindowShot(host_, "TOVIN_MODELVIEW_SHOT");
}

}  // namespace
