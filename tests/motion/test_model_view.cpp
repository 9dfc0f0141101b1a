// The 3D model view control on a window of the test's own: what lies under the mouse, what each drag
// does to the box (with its phases), Escape, the wheel's limits, the view parameters and what it draws,
// with GDI and with OpenGL where the platform gives a context (else the OpenGL option keeps GDI).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "../window_shot.h"
#include "motion/box_mesh.h"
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
    // What the screen shows at a point of the view (a GL window's own DC cannot be read back).
    COLORREF ScreenPixelAt(POINT p)
    {
        UpdateWindow(view_);
        GdiFlush();
        ClientToScreen(view_, &p);
        HDC dc = GetDC(nullptr);
        const COLORREF c = GetPixel(dc, p.x, p.y);
        ReleaseDC(nullptr, dc);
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

// ---- the box mesh and the OpenGL path ----

// The box's own triangles, counting what the view asks of them and the references it holds.
class CCountedMesh final : public ITriangleSource {
public:
    CCountedMesh() { EXPECT_EQ(NK_S_OK, BoxMesh_CreateTriangleSource(&inner_)); }
    ~CCountedMesh() { inner_->Release(); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override
    {
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_ITriangleSource)) {
            *out = static_cast<ITriangleSource*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }   // lives on the test's stack
    uintptr_t STDMETHODCALLTYPE Begin() override
    {
        ++begun;
        return inner_->Begin();
    }
    void STDMETHODCALLTYPE End(uintptr_t handle) override
    {
        ++ended;
        inner_->End(handle);
    }
    int32_t STDMETHODCALLTYPE Next(uintptr_t handle, tMESHTRIANGLE* t, uint32_t* flags) override
    {
        const int32_t r = inner_->Next(handle, t, flags);
        triangles += r == 0;
        return r;
    }
    ULONG refs = 1;
    int begun = 0, ended = 0, triangles = 0;

private:
    ITriangleSource* inner_ = nullptr;
};

class CNotAMesh final : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override
    {
        if (IsEqualIID(id, IID_IUnknown)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    ULONG refs = 1;
};

// Whether this platform gives a window the pixel format and context the view asks for.
bool PlatformOffersOpenGL()
{
    HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 8, 8, nullptr, nullptr, nullptr, nullptr);
    HDC dc = GetDC(probe);
    const PIXELFORMATDESCRIPTOR pfd = ModelView_PixelFormat();
    const int format = ChoosePixelFormat(dc, &pfd);
    HGLRC gl = format > 0 && SetPixelFormat(dc, format, &pfd) ? wglCreateContext(dc) : nullptr;
    if (gl)
        wglDeleteContext(gl);
    ReleaseDC(probe, dc);
    DestroyWindow(probe);
    return gl != nullptr;
}

TEST(BoxMesh, TheBoxsTrianglesCoverEachFaceTwiceWoundAsTheFace)
{
    ITriangleSource* mesh = nullptr;
    ASSERT_EQ(NK_S_OK, BoxMesh_CreateTriangleSource(&mesh));
    IUnknown* unknown = nullptr;
    ASSERT_EQ(S_OK, mesh->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)));
    unknown->Release();
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, mesh->QueryInterface(IID_IDispatch, &other));
    EXPECT_EQ(nullptr, other);
    for (int round = 0; round < 2; ++round) {   // Begin starts the iteration again
        const uintptr_t h = mesh->Begin();
        ASSERT_NE(0u, h);
        tMESHTRIANGLE t;
        uint32_t flags = 7;
        for (int i = 0; i < 2 * kBoxFaceCount; ++i) {
            ASSERT_EQ(0, mesh->Next(h, &t, &flags)) << i;
            EXPECT_EQ(0u, flags);
            const int* face = g_BoxFaces[i / 2];
            // Corners 0-1-2 and 0-2-3 of the face: the face's own turning, with its texture square.
            const int pick[2][3] = {{0, 1, 2}, {0, 2, 3}};
            for (int k = 0; k < 3; ++k) {
                const double* c = g_BoxCorners[face[pick[i % 2][k]]];
                EXPECT_EQ(c[0], t.v[k].x);
                EXPECT_EQ(c[1], t.v[k].y);
                EXPECT_EQ(c[2], t.v[k].z);
                EXPECT_EQ(1.0, t.v[k].w);
                EXPECT_TRUE(t.v[k].u == 0 || t.v[k].u == 1);
                EXPECT_TRUE(t.v[k].v == 0 || t.v[k].v == 1);
            }
        }
        EXPECT_NE(0, mesh->Next(h, &t, &flags)) << "twelve triangles and no more";
        mesh->End(h);
    }
    EXPECT_EQ(0u, mesh->Release());
    EXPECT_EQ(NK_E_POINTER, BoxMesh_CreateTriangleSource(nullptr));
}

TEST(BoxMesh, AnEdgeLightsUpWithTheHandleOfACornerItTouches)
{
    // Every corner of the cube meets three edges; each face edge is named twice, by its two faces.
    for (int corner = 0; corner < kBoxCornerCount; ++corner) {
        int touching = 0;
        for (int f = 0; f < kBoxFaceCount; ++f)
            for (int k = 0; k < 4; ++k) {
                int a, b;
                BoxMesh_FaceEdge(f, k, &a, &b);
                touching += BoxMesh_EdgeTouches(a, b, corner);
            }
        EXPECT_EQ(6, touching) << corner;
    }
    EXPECT_FALSE(BoxMesh_EdgeTouches(0, 1, -1)) << "no corner, no handle";
}

// The view holds one reference to a mesh and lets go of it with the next box and when it closes;
// something that is no triangle source is not held.
TEST_F(ModelViewTest, TheViewHoldsOneReferenceToItsBoxMesh)
{
    CCountedMesh mesh;
    tBOUNDINGEDITBOX box;
    box.SetToDefault();
    ModelView_SetBox(view_, &box, nullptr, &mesh, OnBox, 0);
    EXPECT_EQ(2u, mesh.refs);
    ModelView_SetBox(view_, nullptr, nullptr, &mesh, nullptr, 0);
    EXPECT_EQ(1u, mesh.refs) << "a mesh with no box is not held";
    ModelView_SetBox(view_, &box, nullptr, &mesh, OnBox, 0);
    CNotAMesh other;
    ModelView_SetBox(view_, &box, nullptr, &other, OnBox, 0);
    EXPECT_EQ(1u, mesh.refs) << "the old mesh is let go";
    EXPECT_EQ(1u, other.refs) << "no triangle source: not held";
    ModelView_SetBox(view_, &box, nullptr, &mesh, OnBox, 0);
    DestroyWindow(view_);
    EXPECT_EQ(1u, mesh.refs) << "closing lets go";
}

// With the OpenGL option the view renders with GL where the platform gives a context, and keeps
// GDI otherwise; the hover finds the same parts either way; switched off it is GDI's again.
TEST_F(ModelViewTest, TheOpenGLOptionRendersWithGLWhereOfferedAndKeepsGDIWhereNot)
{
    const bool offered = PlatformOffersOpenGL();
    std::printf("[ model view ] OpenGL %s here: the %s path runs\n", offered ? "offered" : "not offered",
                offered ? "GL" : "GDI");
    CCountedMesh mesh;
    tBOUNDINGEDITBOX box;
    box.SetToDefault();
    ModelView_SetBox(view_, &box, nullptr, &mesh, OnBox, 0);
    const POINT edge = Box(0.3, 1, 0), open = Box(0.3, 0.8, 0), outside = {kSize - 12, 40};
    const COLORREF window = GetSysColor(COLOR_WINDOW) & 0xFFFFFF, grey = GetSysColor(COLOR_GRAYTEXT) & 0xFFFFFF;
    const COLORREF gdiEdge = ScreenPixelAt(edge), gdiOpen = ScreenPixelAt(open);
    ASSERT_EQ(grey, gdiEdge);
    ASSERT_EQ(window, gdiOpen);
    EXPECT_EQ(0, mesh.begun) << "GDI draws no mesh";
    const uint32_t gdiHits[3] = {HoverAt(open), HoverAt(Box(1, -1, 0)), HoverAt(outside)};
    HoverAt({-5, -5});

    ModelView_SetOptions(view_, MVS_OPENGL, MVS_OPENGL);
    EXPECT_EQ(offered, ModelView_HasGLContext(view_));
    RedrawWindow(view_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    if (offered) {
        // The mesh is drawn twice a pass (far side, then near side), all twelve triangles each time.
        EXPECT_GE(mesh.begun, 2);
        EXPECT_EQ(mesh.begun, mesh.ended);
        EXPECT_EQ(12 * mesh.begun, mesh.triangles);
        // Inside the box the mesh's checks and the blue faces lie over the window colour; outside
        // it the cleared window colour shows, and the box's edges are greyish.
        COLORREF inside = 0, clear = 0, line = 0;
        ASSERT_TRUE(ModelView_ReadScenePixel(view_, open, &inside));
        ASSERT_TRUE(ModelView_ReadScenePixel(view_, outside, &clear));
        ASSERT_TRUE(ModelView_ReadScenePixel(view_, edge, &line));
        std::printf("[ model view ] GL pixels: inside %06lX, outside %06lX, edge %06lX\n", inside, clear, line);
        EXPECT_NE(window, inside);
        EXPECT_GT(GetBValue(inside), GetRValue(inside)) << "the faces are blue";
        EXPECT_EQ(window, clear);
        EXPECT_LT(GetRValue(line), GetRValue(window)) << "an edge darker than the window";
        // GL draws the box where the hit tests' projection puts it, in every kind of view.
        for (int32_t type : {MVV_TOP, MVV_LEFT, MVV_PERSPECTIVE}) {
            SCOPED_TRACE(type);
            ModelView_SetView(view_, type, 1.0, nullptr, nullptr, 0);
            const double wide = 2.5;   // the perspective box small enough to leave a corner clear
            if (type == MVV_PERSPECTIVE)
                ModelView_SetViewParams(view_, nullptr, nullptr, &wide, nullptr, nullptr, nullptr, nullptr);
            const POINT in = Box(0.7, 0.65, 0.6);   // clear of the pivot and the rings
            EXPECT_EQ(MVHT_BOX, HoverAt(in) & 0xFF);
            EXPECT_EQ(MVHT_BACKGROUND, HoverAt(outside));
            HoverAt({-5, -5});
            ASSERT_TRUE(ModelView_ReadScenePixel(view_, in, &inside));
            EXPECT_GT(GetBValue(inside), GetRValue(inside));
            ASSERT_TRUE(ModelView_ReadScenePixel(view_, outside, &clear));
            EXPECT_EQ(window, clear);
        }
        ModelView_SetView(view_, MVV_FRONT, 1.0, nullptr, nullptr, 0);
        frametest::WriteWindowShot(host_, "TOVIN_MODELVIEW_GL_SHOT");
    } else {
        EXPECT_EQ(0, mesh.begun);
        EXPECT_EQ(gdiEdge, ScreenPixelAt(edge)) << "the same GDI picture";
        EXPECT_EQ(gdiOpen, ScreenPixelAt(open));
    }
    const uint32_t label = HoverAt({6, 6});
    EXPECT_EQ(MVHT_LABEL, label);
    EXPECT_EQ(gdiHits[0], HoverAt(open));
    EXPECT_EQ(gdiHits[1], HoverAt(Box(1, -1, 0)));
    EXPECT_EQ(gdiHits[2], HoverAt(outside));
    // A drag edits the box as it does with GDI.
    g_seen = {};
    Drag(Box(0.5, 0.5, 0), {Box(0.5, 0.5, 0).x + 30, Box(0.5, 0.5, 0).y});
    EXPECT_NEAR(30 / kUnit, Current().centre.x, 0.02);
    ASSERT_FALSE(g_seen.phases.empty());
    EXPECT_EQ(MVP_END, g_seen.phases.back());

    ModelView_SetOptions(view_, 0, MVS_OPENGL);
    EXPECT_FALSE(ModelView_HasGLContext(view_));
    const int begun = mesh.begun;
    ModelView_SetBox(view_, &box, nullptr, &mesh, OnBox, 0);
    HoverAt({-5, -5});
    EXPECT_EQ(grey, ScreenPixelAt(edge)) << "GDI's again";
    EXPECT_EQ(begun, mesh.begun);
    // On again, the window keeps the pixel format it was given the first time.
    ModelView_SetOptions(view_, MVS_OPENGL, MVS_OPENGL);
    EXPECT_EQ(offered, ModelView_HasGLContext(view_));
}

}  // namespace
