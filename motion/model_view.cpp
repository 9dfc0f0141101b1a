// The 3D model view control: its record, camera and projection, painting, hover hit test and the
// drags that move, size and turn the box, move its pivot, zoom and pan.
#include "motion/model_view.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <windowsx.h>
#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "framework/helpers.h"
#include "framework/command_icons.h"
#include "model/keyframe_curve.h"
#include "motion/box_mesh.h"
#include "nkkernel.h"
#include "nkui.h"

namespace {

// Runs a window that shows a box in orthographic or perspective views and lets the mouse edit the
// box and the camera. Each window owns one tMODELVIEW from WM_CREATE to WM_DESTROY. Points pass
// through box parts, view orientation, camera, clip and device matrix, and GDI painting, hit tests
// and drags share that chain. A mouse move sets the hit code, a press saves the box or camera, and
// drag steps work from the saved state and the press point. Notify then tells the host and
// repaints. Layout rebuilds clip and device and must follow a change of size, view or field of
// view.
constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kDefaultFov = 0.8726646259971648;   // 50 degrees
constexpr int kRingSegments = 64;
// Pixels the mouse may stray from the press, on either axis, before a press becomes a drag.
constexpr int kDragThreshold = 4;
constexpr int kZoomIcon = 104, kPanIcon = 59;

// Paint flags.
enum : int {
    // MVPAINT_ALL has every bit set; MVPAINT_ALLBUTBACKGROUND is -2, which is every bit except bit
    // 0, the background.
    MVPAINT_BACKGROUND = 0x1, MVPAINT_AXES = 0x2, MVPAINT_LABEL = 0x4, MVPAINT_BOX = 0x8, MVPAINT_RINGS = 0x10,
    MVPAINT_BUTTONS = 0x20, MVPAINT_PIVOT = 0x40, MVPAINT_ALL = -1, MVPAINT_ALLBUTBACKGROUND = -2,
};
// Drag state and saved flags.
enum : uint32_t { DRAG_DOWN = 0x1, DRAG_MOVED = 0x2 };
// The first two say which saved state WM_CANCELMODE puts back. SAVED_BEGUN records that the host
// was sent MVP_BEGIN, so the drag has to close with MVP_END or MVP_CANCEL.
enum : uint32_t { SAVED_BOX = 0x1, SAVED_CAMERA = 0x2, SAVED_BEGUN = 0x4 };

// Indexed by view number; the readers clamp the view to 0 to 8 first.
const wchar_t* const kLabels[9] = {L"", L"Left", L"Top", L"Right", L"Bottom", L"Front", L"Back", L"Perspective",
                                   L"Camera"};

// The whole state of one control, reached through the window's extra bytes.
struct tMODELVIEW {
    HWND window = nullptr;
    int32_t id = 0;
    uint32_t options = 0;
    uint32_t drag = 0;
    uint32_t constraints = 0;
    // Constraints that hold while a key is down. They are kept apart from the host's, so releasing
    // Shift cannot clear a flag the host set itself.
    uint32_t keyFlags = 0;
    int32_t view = MVV_NONE;
    // Frame width over height. At 0 or less there is no frame: the guides are not drawn and the
    // grid uses 1.
    double aspect = 0;
    int32_t grid = 10;
    double rotationSnap = 0;
    tCAMERASETTINGS camera = {};
    // Points into the static table of ViewOrientation, so it is not freed, and it must not be null
    // once the window exists, because the matrix code reads through it.
    const tNKMATRIXDP* orientation = nullptr;
    // Layout rebuilds clip and device from the client size and the field of view; cameraMatrix
    // follows the camera record in perspective and holds zoom and pan itself in the orthographic
    // views.
    tNKMATRIXDP cameraMatrix = {}, clip = {}, device = {};
    tBOUNDINGEDITBOX box = {}, reference = {};
    // A reference of the control's own, released when the box is set again and in WM_DESTROY.
    ITriangleSource* mesh = nullptr;
    // Null while GDI draws the view.
    HGLRC gl = nullptr;
    // lastHit is where the hover was last tested; (-1, -1) makes the next mouse message test
    // again.
    POINT press = {}, lastHit = {-1, -1};
    tBOUNDINGEDITBOX savedBox = {};
    tNKMATRIXDP savedCameraMatrix = {};
    tCAMERASETTINGS savedCamera = {};
    // The Z angle of a ring drag before snapping. The box gets a snapped copy, so steps smaller
    // than the snap angle still add up.
    double runningZ = 0;
    uint32_t saved = 0;
    RECT label = {}, zoom = {}, pan = {};
    // The low byte names the part under the mouse, MVHT_RINGX shifted by the axis tells which
    // ring, and from bit 16 on stands the box corner plus 1.
    uint32_t hit = MVHT_NONE;
    PFNMODELVIEWBOX boxCallback = nullptr;
    uintptr_t boxData = 0;
    PFNMODELVIEWCAMERA cameraCallback = nullptr;
    uintptr_t cameraData = 0;

    uint32_t Constraints() const { return constraints | keyFlags; }
    bool Perspective() const { return view >= MVV_PERSPECTIVE; }
};

// Gives null for a null handle, for a window of another class and for a window without a record.
// The class name is checked before the extra bytes are read, because only this class is known to
// keep a tMODELVIEW pointer there.
tMODELVIEW* Of(HWND window)
{
    wchar_t name[32] = {};
    if (!window || !GetClassNameW(window, name, 32) || _wcsicmp(name, kModelViewClass) != 0)
        return nullptr;
    return reinterpret_cast<tMODELVIEW*>(GetWindowLongPtrW(window, 0));
}

// ---- matrices ----

const tNKMATRIXDP* ViewOrientation(int32_t view)
{
    // Filled at the first call and left alone afterwards, which lets a tMODELVIEW keep a pointer
    // into it. Views without a rotation below stay at the identity.
    static tNKMATRIXDP table[9];
    static bool built = false;
    if (!built) {
        for (tNKMATRIXDP& m : table)
            NkMatrixDP_Identity(&m);
        NkMatrixDP_AppendRotateY(&table[MVV_LEFT], kHalfPi);
        NkMatrixDP_AppendRotateX(&table[MVV_TOP], kHalfPi);
        NkMatrixDP_AppendRotateY(&table[MVV_RIGHT], -kHalfPi);
        NkMatrixDP_AppendRotateX(&table[MVV_BOTTOM], -kHalfPi);
        NkMatrixDP_AppendRotateY(&table[MVV_BACK], kPi);
        built = true;
    }
    return &table[view >= 0 && view <= MVV_CAMERA ? view : 0];
}

// Appends the chosen parts in a fixed order, each acting after those before it: size, pivot,
// rotation about the pivot, orientation, centre. With keep they are added to what m already holds;
// without it m starts as the identity. Changing the order changes where the box lands.
void BoxMatrix(tNKMATRIXDP* m, const tBOUNDINGEDITBOX& b, bool keep, uint32_t parts, bool nonZeroSize)
{
    if (!keep)
        NkMatrixDP_Identity(m);
    if (parts & MVB_SIZE) {
        double s[3] = {b.size.x, b.size.y, b.size.z};
        // A box with a size of 0 has a matrix without an inverse. Taking 1 instead keeps the chain
        // invertible for a size drag that starts from a flat box.
        for (double& v : s)
            if (nonZeroSize && std::fabs(v) <= 1e-8)
                v = 1;
        NkMatrixDP_AppendScale(m, s[0], s[1], s[2]);
    }
    // Carries the origin to the pivot. The rotation below turns about that same point and so
    // leaves it in place.
    if (parts & MVB_PIVOT)
        NkMatrixDP_AppendTranslate(m, b.pivot.x, b.pivot.y, b.pivot.z);
    if (parts & MVB_ROTATION) {
        // Moving the pivot to the origin, turning and moving back makes the pivot the fixed point
        // of the rotation. The angles are in radians, X first, then Y, then Z.
        NkMatrixDP_AppendTranslate(m, -b.pivot.x, -b.pivot.y, -b.pivot.z);
        NkMatrixDP_AppendRotateX(m, b.rotation.x);
        NkMatrixDP_AppendRotateY(m, b.rotation.y);
        NkMatrixDP_AppendRotateZ(m, b.rotation.z);
        NkMatrixDP_AppendTranslate(m, b.pivot.x, b.pivot.y, b.pivot.z);
    }
    if (parts & MVB_ORIENTATION) {
        // The orientation turns about the place the box origin has got to.
        const double t[3] = {m->m[3], m->m[7], m->m[11]};
        NkMatrixDP_AppendTranslate(m, -t[0], -t[1], -t[2]);
        tNKMATRIXDP q;
        NkQuaternion_ToMatrix(&q, &b.orientation);
        NkMatrixDP_Append(m, &q);
        NkMatrixDP_AppendTranslate(m, t[0], t[1], t[2]);
    }
    if (parts & MVB_CENTRE)
        NkMatrixDP_AppendTranslate(m, b.centre.x, b.centre.y, b.centre.z);
}

// Multiplies straight through, without the division by w that perspective needs between clip and
// device. Perspective points therefore go through a tVIEWTRANSFORM and ProjectPoint instead.
void ChainMatrix(const tMODELVIEW* v, tNKMATRIXDP* m, const tBOUNDINGEDITBOX& b, bool keep, uint32_t parts)
{
    BoxMatrix(m, b, keep, parts, false);
    if (parts & MVB_VIEW)
        NkMatrixDP_Append(m, v->orientation);
    if (parts & MVB_CAMERA)
        NkMatrixDP_Append(m, &v->cameraMatrix);
    if (parts & MVB_CLIP)
        NkMatrixDP_Append(m, &v->clip);
    if (parts & MVB_DEVICE)
        NkMatrixDP_Append(m, &v->device);
}

// Sets of MVB_ parts handed to Named, one for each kind of thing to be placed. Drawing and hit
// testing must use the same set for the same thing, or the mouse misses what is on the screen.
constexpr uint32_t kBoxParts = 0x7B, kAxesParts = 0x79, kPivotParts = 0x65, kCentreParts = 0x61, kWorldParts = 0x60;

// The chain kept in three pieces, since clipping and the division by w belong between the clip and
// the device matrix.
struct tVIEWTRANSFORM {
    bool perspective = false;
    tNKMATRIXDP modelView = {}, clip = {}, device = {};
};

tVIEWTRANSFORM Transform(const tMODELVIEW* v, const tNKMATRIXDP& modelView)
{
    tVIEWTRANSFORM t;
    t.perspective = v->Perspective();
    t.modelView = modelView;
    t.clip = v->clip;
    t.device = v->device;
    return t;
}

tVIEWTRANSFORM Named(const tMODELVIEW* v, uint32_t parts, const tBOUNDINGEDITBOX& b, double prescale = 0)
{
    tNKMATRIXDP m;
    NkMatrixDP_Identity(&m);
    if (prescale)
        NkMatrixDP_AppendScale(&m, prescale, prescale, prescale);
    ChainMatrix(v, &m, b, true, parts);
    return Transform(v, m);
}

// Ring drawing, ring hit test and ring drag all take the rings' place from here, so a change to
// the choice of parts reaches them together.
tVIEWTRANSFORM RingTransform(const tMODELVIEW* v)
{
    return Named(v, (v->Constraints() & MVC_LOCAL) ? kAxesParts : kPivotParts, v->box);
}

// w = 1 marks a position, which translations move; Axis below gives w = 0 for a pure direction.
tNKVECTORDP Point(double x, double y, double z)
{
    return {x, y, z, 1};
}

tNKVECTORDP CornerPoint(int corner)
{
    return Point(g_BoxCorners[corner][0], g_BoxCorners[corner][1], g_BoxCorners[corner][2]);
}

// Works in place: p goes in as a model point and comes out in client pixels, with depth in z. The
// divisor is returned through w because Unproject needs it to go back; in orthographic views it is
// 1. When the point is clipped away in perspective the result is false and p is unchanged.
bool ProjectPoint(const tVIEWTRANSFORM& t, tNKVECTORDP* p, double* w, int mode)
{
    tNKVECTORDP a, c;
    NkVectorDP_Transform(&a, &t.modelView, p);
    NkVectorDP_Transform(&c, &t.clip, &a);
    double ww = 1;
    if (t.perspective) {
        // The test on w keeps the division below away from zero.
        if (!Nk3D_ClipPointInHomogeneousSpace(&c, mode) || std::fabs(c.w) < 1e-300)
            return false;
        ww = c.w;
        c = {c.x / ww, c.y / ww, c.z / ww, 1};
    }
    if (w)
        *w = ww;
    NkVectorDP_Transform(p, &t.device, &c);
    return true;
}

// Line form of ProjectPoint. In perspective clipping may shorten the line, so the points that come
// back need not be the projections of the two ends passed in. On false both points are unchanged.
bool ProjectLine(const tVIEWTRANSFORM& t, tNKVECTORDP* a, tNKVECTORDP* b, int mode)
{
    tNKVECTORDP ca, cb, ta, tb;
    NkVectorDP_Transform(&ta, &t.modelView, a);
    NkVectorDP_Transform(&ca, &t.clip, &ta);
    NkVectorDP_Transform(&tb, &t.modelView, b);
    NkVectorDP_Transform(&cb, &t.clip, &tb);
    if (t.perspective) {
        if (!Nk3D_ClipLineInHomogeneousSpace(&ca, &cb, mode) || std::fabs(ca.w) < 1e-300 || std::fabs(cb.w) < 1e-300)
            return false;
        ca = {ca.x / ca.w, ca.y / ca.w, ca.z / ca.w, 1};
        cb = {cb.x / cb.w, cb.y / cb.w, cb.z / cb.w, 1};
    }
    NkVectorDP_Transform(a, &t.device, &ca);
    NkVectorDP_Transform(b, &t.device, &cb);
    return true;
}

// Runs ProjectPoint backwards: device inverse, multiplication by the w that was divided out, then
// the inverse of clip times model view. It fails when a matrix has no inverse, as with a box size
// of 0 in the chain.
bool Unproject(const tVIEWTRANSFORM& t, tNKVECTORDP* p, double w)
{
    tNKMATRIXDP inverseDevice, chain, inverseChain;
    NkMatrixDP_Multiply(&chain, &t.clip, &t.modelView);
    if (!NkMatrixDP_Invert(&inverseDevice, &t.device) || !NkMatrixDP_Invert(&inverseChain, &chain))
        return false;
    tNKVECTORDP c;
    NkVectorDP_Transform(&c, &inverseDevice, p);
    // Undoes the perspective division on all four components: (0.5, 0, 0.5, 1) with w = 4 becomes
    // (2, 0, 2, 4).
    c = {c.x * w, c.y * w, c.z * w, c.w * w};
    NkVectorDP_Transform(p, &inverseChain, &c);
    return true;
}

// Projects half the given length along X and measures it on the screen, so callers pass a diameter
// and get a radius in pixels: 0.1 yields the pixels covered by 0.05 units. 20 stands in when the
// line cannot be projected.
double PixelLength(const tMODELVIEW* v, double length)
{
    tVIEWTRANSFORM t = Named(v, kCentreParts, v->box);
    tNKVECTORDP a = Point(0, 0, 0), b = Point(length / 2, 0, 0);
    if (!ProjectLine(t, &a, &b, 0))
        return 20;
    return std::hypot(b.x - a.x, b.y - a.y);
}

// ---- OpenGL context and projection ----

// GL wants column order: the transpose of the row-major matrix.
void GLLoad(const tNKMATRIXDP& m)
{
    // The X translation in m[3] (row 0, column 3) ends up in t[12].
    double t[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t[c * 4 + r] = m.m[r * 4 + c];
    // Replaces the current matrix, so GL_MODELVIEW must be the active matrix mode. SetGLProjection
    // and GLOverlays both return to that mode for this reason.
    glLoadIdentity();
    glMultMatrixd(t);
}

// The control's context current on its window for one scope (the window's own DC when none is given).
class CGLCurrent {
public:
    // A DC passed in stays the caller's; only one fetched here is released again.
    CGLCurrent(const tMODELVIEW* v, HDC dc) : window_(v->window), dc_(dc ? dc : GetDC(v->window)), own_(!dc)
    {
        // Fails when there is no context, no DC or wglMakeCurrent refuses, so callers must ask
        // Ok() before they make GL calls.
        ok_ = v->gl && dc_ && wglMakeCurrent(dc_, v->gl);
    }
    ~CGLCurrent()
    {
        // The context lets go of the DC before the DC is released.
        if (ok_)
            wglMakeCurrent(nullptr, nullptr);
        if (own_ && dc_)
            ReleaseDC(window_, dc_);
    }
    // A copy would release the same DC and context a second time.
    CGLCurrent(const CGLCurrent&) = delete;
    CGLCurrent& operator=(const CGLCurrent&) = delete;
    bool Ok() const { return ok_; }

private:
    HWND window_;
    HDC dc_;
    bool own_;
    bool ok_ = false;
};

// Runs once for a new context. Drawing code that changes an enable, the culled side or the polygon
// mode wraps the change in glPushAttrib and glPopAttrib, so these settings carry over from pass to
// pass.
void InitGLState()
{
    glEnable(GL_BLEND);
    // Blends by alpha, on which the faint faces, axes and guides rely.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_CULL_FACE);
    // Without a depth test the drawing order alone decides what covers what, which is why GLBox
    // draws the far side first.
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_LINE_SMOOTH);
    // Only sets the dotted pattern; stippling is switched on for the focus frame alone.
    glLineStipple(1, 0xAAAA);
    glDisable(GL_LINE_STIPPLE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_TEXTURE_2D);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The wrap and filter modes belong to the default texture object, into which GLTriangles loads
    // its picture. Repeating is needed there because its texture coordinates go far beyond 1.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    const COLORREF c = GetSysColor(COLOR_WINDOW);
    glClearColor(GetRValue(c) / 255.0f, GetGValue(c) / 255.0f, GetBValue(c) / 255.0f, 1.0f);
}

// Without a pixel format or a context the control keeps drawing with GDI.
void CreateGLContext(tMODELVIEW* v)
{
    HDC dc = GetDC(v->window);
    if (!dc)
        return;
    const PIXELFORMATDESCRIPTOR pfd = ModelView_PixelFormat();
    const int format = ChoosePixelFormat(dc, &pfd);
    // A window takes a pixel format once: switched off and on again it keeps the first.
    const bool formatted = format > 0 && (GetPixelFormat(dc) == format || SetPixelFormat(dc, format, &pfd));
    HGLRC gl = formatted ? wglCreateContext(dc) : nullptr;
    if (gl) {
        if (wglMakeCurrent(dc, gl)) {
            InitGLState();
            wglMakeCurrent(nullptr, nullptr);
        } else {
            // A context that cannot be made current is thrown away, so v->gl is left null and the
            // painting code uses GDI.
            wglDeleteContext(gl);
            gl = nullptr;
        }
    }
    // The pixel format belongs to the window, so the context can later be made current on another
    // DC of the same window.
    ReleaseDC(v->window, dc);
    v->gl = gl;
}

void DeleteGLContext(tMODELVIEW* v)
{
    if (!v->gl)
        return;
    // Unbinds the context from this thread before it is deleted.
    if (wglGetCurrentContext() == v->gl)
        wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(v->gl);
    v->gl = nullptr;
}

// GL's counterpart of the clip and device matrices that Layout builds; both must describe the same
// view, because the hit tests use only those matrices. The height must not be 0, which Layout
// checks before it calls.
void SetGLProjection(const tMODELVIEW* v, int w, int h)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const double a = static_cast<double>(w) / h;
    if (v->Perspective()) {
        // gluPerspective wants degrees, hence the factor 180 / pi.
        gluPerspective(v->camera.dFieldOfView * 57.29577951308232, a, 0.001, 100);
        glScaled(1, 1, -1);   // the camera looks along +z
    } else {
        // In a client of 400 by 200, a is 2 and x from -2 to 2 fills the width while y from -1 to
        // 1 fills the height. Scaling z to 0 keeps depth from clipping anything in the
        // orthographic views.
        glScaled(1 / a, 1, 0);
    }
    // GLLoad expects this mode to be active.
    glMatrixMode(GL_MODELVIEW);
    glViewport(0, 0, w, h);
}

// Places the label and the two buttons, then rebuilds the projection for GL and for the matrix
// chain. The hit test reads the same rectangles, so an option that is off leaves its rectangle
// empty.
void Layout(tMODELVIEW* v, int w, int h)
{
    const int e = GetSystemMetrics(SM_CXEDGE), f = GetSystemMetrics(SM_CYEDGE);
    v->label = {};
    if (v->options & MVS_LABEL) {
        HDC dc = GetDC(v->window);
        // The font must be the one Text draws with, or the label's hit area does not fit the
        // words.
        HGDIOBJ old = SelectObject(dc, NkGetUIFont(100));
        const wchar_t* text = kLabels[std::clamp(v->view, 0, 8)];
        SIZE size = {};
        GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &size);
        SelectObject(dc, old);
        ReleaseDC(v->window, dc);
        v->label = {2 * e, 2 * f, 2 * e + size.cx, 2 * f + size.cy};
    }
    v->zoom = v->pan = {};
    if (v->options & MVS_BUTTONS) {
        // 16 by 16 stands in when no icons are loaded.
        const tCOMMANDICONS* icons = CommandIcons_Get();
        const int iw = icons ? icons->iconWidth : 16, ih = icons ? icons->iconHeight : 16;
        // In a client of 300 by 200 with edges of 2 and icons of 16, zoom spans x 262 to 278 and
        // pan x 280 to 296, both y 180 to 196.
        v->zoom = {w - 3 * e - 2 * iw, h - 2 * f - ih, w - 3 * e - iw, h - 2 * f};
        v->pan = {w - 2 * e - iw, h - 2 * f - ih, w - 2 * e, h - 2 * f};
    }
    // An empty client keeps the previous matrices, because the projection divides by the height.
    if (w <= 0 || h <= 0)
        return;
    // The GL projection is stored in the context, so it can only be changed while that context is
    // current.
    if (v->gl) {
        CGLCurrent current(v, nullptr);
        if (current.Ok())
            SetGLProjection(v, w, h);
    }
    // A field of view of 0 is passed for the orthographic views.
    Nk3D_CreateClipspaceMatrix(&v->clip, w, h, 1.0, v->Perspective() ? v->camera.dFieldOfView : 0.0);
    Nk3D_CreateDeviceMatrix(&v->device, w, h);
}

void LayoutNow(tMODELVIEW* v)
{
    RECT c;
    GetClientRect(v->window, &c);
    Layout(v, c.right, c.bottom);
}

// Sends a WM_NOTIFY to the parent and waits for it to be handled. When data is given it must hold
// as many bytes as n.data; without it those values go out as zero.
void SendNotify(tMODELVIEW* v, int code, const int32_t* data = nullptr)
{
    HWND parent = GetParent(v->window);
    if (!parent)
        return;
    tMODELVIEWNOTIFY n = {};
    n.hdr.hwndFrom = v->window;
    n.hdr.idFrom = static_cast<UINT_PTR>(v->id);
    n.hdr.code = static_cast<UINT>(code);
    if (data)
        std::memcpy(n.data, data, sizeof n.data);
    SendMessageW(parent, WM_NOTIFY, static_cast<WPARAM>(v->id), reinterpret_cast<LPARAM>(&n));
}

// The common way out for changes made with the mouse. The layout comes first, since a new field of
// view needs a new clip matrix before a callback or the repaint uses it; then come the box
// callback, the camera notification, the camera callback and last the redraw, so that a change the
// host makes in a callback is already in the picture.
void Notify(tMODELVIEW* v, uint32_t mask, int32_t phase, bool redraw)
{
    if (mask & MVB_CAMERA)
        LayoutNow(v);
    if (v->boxCallback && (mask & MVB_BOXCHANGE)) {
        // The callback gets a copy, so its argument stays the same even if the host sets the box
        // again while the callback runs.
        const tBOUNDINGEDITBOX copy = v->box;
        v->boxCallback(v->window, &copy, mask, v->boxData, phase);
    }
    if (mask & MVB_CAMERA)
        SendNotify(v, MVN_CAMERACHANGED);
    if (v->cameraCallback && (mask & MVB_CAMERA)) {
        const tCAMERASETTINGS copy = v->camera;
        v->cameraCallback(v->window, &copy, mask, v->cameraData, phase);
    }
    // Paints before returning, so that a drag shows its steps as they happen.
    if (redraw)
        RedrawWindow(v->window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// Starts an orthographic view without pan at scale 0.5. A span of -1 to 1 then takes half the
// height of the view.
void OrthoCamera(tMODELVIEW* v)
{
    NkMatrixDP_Identity(&v->cameraMatrix);
    NkMatrixDP_AppendScale(&v->cameraMatrix, 0.5, 0.5, 0.5);
}

// A factor above 1 enlarges. With fromSaved the factor counts from the state at the press, as in a
// zoom drag, which passes the total each time; without it the factor is a step on the current
// state, as with the wheel.
void Zoom(tMODELVIEW* v, double factor, bool fromSaved)
{
    factor = std::clamp(factor, 1e-8, 1000.0);
    if (v->Perspective()) {
        const tCAMERASETTINGS& source = fromSaved ? v->savedCamera : v->camera;
        // Enlarging in perspective means a narrower field of view. The limits are 1 and 160
        // degrees in radians.
        v->camera.dFieldOfView = std::clamp(source.dFieldOfView / factor, 0.017453292519943295, 2.792526803190927);
        NkCamera_GetMatrix(&v->camera, &v->cameraMatrix, 0);
    } else {
        tNKMATRIXDP m;
        NkMatrixDP_Identity(&m);
        NkMatrixDP_AppendScale(&m, factor, factor, factor);
        // The scale is applied after the camera's own matrix, so the pan is scaled too and the
        // middle of the view stays in place.
        NkMatrixDP_Multiply(&v->cameraMatrix, &m, fromSaved ? &v->savedCameraMatrix : &v->cameraMatrix);
        // Elements 0, 5 and 10 are the X, Y and Z scale. The pan in elements 3, 7 and 11 is not
        // limited.
        for (int i = 0; i < 3; ++i)
            v->cameraMatrix.m[i * 5] = std::clamp(v->cameraMatrix.m[i * 5], 0.01, 10.0);
    }
    // The picture has moved under a mouse that may be standing still, so the last hover position
    // no longer counts as tested.
    v->lastHit = {-1, -1};
    Notify(v, MVB_CAMERA, MVP_CHANGE, true);
}

// Turns the press and the current pixel into camera space with the inverse of clip and device, and
// shifts the view by the difference.
void DragPan(tMODELVIEW* v, POINT at)
{
    tNKMATRIXDP chain, inverse;
    NkMatrixDP_Multiply(&chain, &v->device, &v->clip);
    if (!NkMatrixDP_Invert(&inverse, &chain))
        return;
    tNKVECTORDP a = Point(v->press.x, v->press.y, 0), b = Point(at.x, at.y, 0), ia, ib;
    NkVectorDP_Transform(&ia, &inverse, &a);
    NkVectorDP_Transform(&ib, &inverse, &b);
    const double d[3] = {ib.x - ia.x, ib.y - ia.y, ib.z - ia.z};
    if (v->Perspective()) {
        // The camera moves against the mouse, so that the picture moves with it.
        for (int i = 0; i < 3; ++i)
            v->camera.adPosition[i] = v->savedCamera.adPosition[i] - d[i];
        NkCamera_GetMatrix(&v->camera, &v->cameraMatrix, 0);
    } else {
        // Starting again from the saved matrix keeps the steps from adding up: each call carries
        // the whole distance since the press.
        v->cameraMatrix = v->savedCameraMatrix;
        NkMatrixDP_AppendTranslate(&v->cameraMatrix, d[0], d[1], d[2]);
    }
    Notify(v, MVB_CAMERA, MVP_CHANGE, true);
}

// ---- painting ----

COLORREF Grey()
{
    return GetSysColor(COLOR_GRAYTEXT);
}
COLORREF Dark()
{
    return GetSysColor(COLOR_BTNTEXT);
}
// Colour kinds: 1 dark, 3 none, others grey.
bool KindColour(int kind, COLORREF* out)
{
    // The colour is left unset here, so a caller must skip the drawing when the result is false.
    if (kind == 3)
        return false;
    *out = kind == 1 ? Dark() : Grey();
    return true;
}

COLORREF BlendColor(COLORREF a, COLORREF b, int w)
{
    // w runs from 0 (all a) to 256 (all b): channels 100 and 200 with w = 90 give 100 + 35 = 135.
    auto mix = [w](int x, int y) { return x + ((y - x) * w) / 256; };
    return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)), mix(GetBValue(a), GetBValue(b)));
}

int Round(double v)
{
    return static_cast<int>(std::lround(v));
}

void Line(HDC dc, const tNKVECTORDP& a, const tNKVECTORDP& b, COLORREF colour, int width = 1)
{
    HPEN pen = CreatePen(PS_SOLID, width, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, Round(a.x), Round(a.y), nullptr);
    LineTo(dc, Round(b.x), Round(b.y));
    // The pen has to be out of the DC before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(pen);
}

void Circle(HDC dc, double x, double y, double r, COLORREF colour)
{
    HPEN pen = CreatePen(PS_SOLID, 2, colour);
    // The hollow brush keeps what lies inside the circle visible.
    HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Ellipse(dc, Round(x - r), Round(y - r), Round(x + r), Round(y + r));
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

// Puts the DC's font, colours and alignment back, as the DC may belong to the caller. The window
// colour is painted behind the letters, so the label can be drawn again in another colour without
// a background pass.
void Text(HDC dc, int x, int y, const wchar_t* text, COLORREF colour)
{
    HGDIOBJ oldFont = SelectObject(dc, NkGetUIFont(100));
    const COLORREF oldColour = SetTextColor(dc, colour), oldBack = SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    const UINT oldAlign = SetTextAlign(dc, TA_TOP | TA_LEFT);
    ExtTextOutW(dc, x, y, ETO_OPAQUE, nullptr, text, static_cast<UINT>(wcslen(text)), nullptr);
    SetTextAlign(dc, oldAlign);
    SetBkColor(dc, oldBack);
    SetTextColor(dc, oldColour);
    SelectObject(dc, oldFont);
}

// The grid's 3n x 3n points in camera space (orthographic views only), each with its colour: dark
// within the frame, grey outside it.
template <class F>
void ForEachGridPoint(const tMODELVIEW* v, F&& point)
{
    if (v->Perspective() || v->grid <= 0)
        return;
    const int n = v->grid;
    // The left and right views look along X, so the frame's width does not show there and the grid
    // uses 1.
    const double a = (v->view == MVV_LEFT || v->view == MVV_RIGHT || v->aspect <= 0) ? 1 : v->aspect, b = 1;
    const COLORREF dark = Dark(), grey = Grey();
    // Steps 0 to n cover the frame, with n more before it and almost n after it: with n = 10 and b
    // = 1, y starts at -3, is -1 at step 0 and 1 at step 10, and ends at 2.8.
    for (int i = -n; i < 2 * n; ++i)
        for (int j = -n; j < 2 * n; ++j)
            point(Point(i * 2 * a / n - a, j * 2 * b / n - b, 0),
                  (i >= 0 && i <= n && j >= 0 && j <= n) ? dark : grey);
}

void DrawGrid(tMODELVIEW* v, HDC dc)
{
    // The plain product of camera, clip and device is enough, because grid points come only in
    // orthographic views, where no division by w is needed.
    tNKMATRIXDP m = v->cameraMatrix;
    NkMatrixDP_Append(&m, &v->clip);
    NkMatrixDP_Append(&m, &v->device);
    ForEachGridPoint(v, [&](const tNKVECTORDP& p, COLORREF colour) {
        tNKVECTORDP q;
        NkVectorDP_Transform(&q, &m, &p);
        SetPixel(dc, Round(q.x), Round(q.y), colour);
    });
}

// A colour of 0 leaves that axis out. Callers therefore add kHasColour to the axes they want, and
// the bit is masked off again before drawing.
void DrawAxes(HDC dc, const tVIEWTRANSFORM& t, const COLORREF* colours, bool alwaysLabel)
{
    static const wchar_t* const names[3] = {L"X", L"Y", L"Z"};
    for (int axis = 0; axis < 3; ++axis) {
        if (!colours[axis])
            continue;
        tNKVECTORDP a = Point(0, 0, 0), b = Point(axis == 0, axis == 1, axis == 2);
        if (!ProjectLine(t, &a, &b, 0))
            continue;
        const COLORREF c = colours[axis] & 0xFFFFFF;
        Line(dc, a, b, c);
        double l = std::hypot(b.x - a.x, b.y - a.y);
        // An axis that points at the viewer shrinks to a dot and gets no letter unless the caller
        // insists, as DrawRings does for the hovered ring.
        if (l <= 1 && !alwaysLabel)
            continue;
        // Keeps the division below away from zero when the letter is wanted on such a dot.
        l = std::max(l, 1.0);
        HDC screen = dc;
        HGDIOBJ old = SelectObject(screen, NkGetUIFont(100));
        SIZE size = {};
        GetTextExtentPoint32W(screen, names[axis], 1, &size);
        SelectObject(screen, old);
        // Sets the letter's centre beyond the tip in the axis's direction, by 0.65 of the text
        // size: a level axis with a letter 8 pixels wide has it 5.2 pixels past the end.
        const double cx = b.x + (b.x - a.x) * size.cx * 0.65 / l, cy = b.y + (b.y - a.y) * size.cy * 0.65 / l;
        Text(dc, Round(cx) - size.cx / 2, Round(cy) - size.cy / 2, names[axis], c);
    }
}

// Colours in DrawAxes carry a set bit above the colour so that black still counts as a colour.
constexpr COLORREF kHasColour = 0x1000000;

// An edge shared by two faces is drawn twice, both times in the same colour, since the choice
// depends only on its corners. A corner of -1 highlights nothing and draws no handle.
void DrawWire(HDC dc, const tVIEWTRANSFORM& t, COLORREF first, COLORREF second, int corner)
{
    for (int f = 0; f < kBoxFaceCount; ++f)
        for (int k = 0; k < 4; ++k) {
            int a, b;
            BoxMesh_FaceEdge(f, k, &a, &b);
            tNKVECTORDP pa = CornerPoint(a);
            tNKVECTORDP pb = CornerPoint(b);
            if (!ProjectLine(t, &pa, &pb, 0))
                continue;
            Line(dc, pa, pb, BoxMesh_EdgeTouches(a, b, corner) ? second : first);
        }
    if (corner < 0)
        return;
    tNKVECTORDP p = CornerPoint(corner);
    // The handle goes on last so that no edge crosses over it.
    if (ProjectPoint(t, &p, nullptr, 0))
        Circle(dc, p.x, p.y, kBoxHandleRadius, second);
}

// The box's colours by the hover: the first for its edges, the second for its axes and the
// hovered corner's handle and edges.
struct tBOXCOLOURS {
    COLORREF first = 0, second = 0;
    int corner = -1;
};
// Used by both the GDI and the GL box, so the hover looks alike in both.
tBOXCOLOURS BoxColours(const tMODELVIEW* v)
{
    tBOXCOLOURS c;
    const bool boxHit = (v->hit & 0xFF) == MVHT_BOX;
    c.corner = boxHit ? ModelViewHit_Corner(v->hit) : -1;
    // Hovering the body darkens all edges; over a corner they stay grey, and only the handle and
    // the edges at it take the dark second colour.
    KindColour(boxHit && c.corner < 0 ? 1 : 0, &c.first);
    KindColour(boxHit ? 1 : 0, &c.second);
    return c;
}

void DrawBox(tMODELVIEW* v, HDC dc)
{
    const tBOXCOLOURS colours = BoxColours(v);
    const COLORREF first = colours.first, second = colours.second;
    const int corner = colours.corner;
    const COLORREF axes[3] = {second | kHasColour, second | kHasColour, second | kHasColour};
    // Axes first, then the pale reference box, then the box itself, so the box being edited is on
    // top.
    DrawAxes(dc, Named(v, kAxesParts, v->box, 0.5), axes, false);
    if (v->options & MVS_REFBOX) {
        tNKMATRIXDP m;
        // The reference box supplies its own matrix, so view and camera are appended by hand to
        // bring it into the same space as the box.
        v->reference.GetMatrix(&m);
        NkMatrixDP_Append(&m, v->orientation);
        NkMatrixDP_Append(&m, &v->cameraMatrix);
        const COLORREF c = BlendColor(Grey(), GetSysColor(COLOR_WINDOW), 90);
        DrawWire(dc, Transform(v, m), c, c, -1);
    }
    DrawWire(dc, Named(v, kBoxParts, v->box), first, second, corner);
}

// Painting, hit test and ModelView_PivotToClient all take the pivot's pixel position from here.
bool PivotPoint(const tMODELVIEW* v, tNKVECTORDP* out)
{
    tVIEWTRANSFORM t = Named(v, kPivotParts, v->box);
    *out = Point(0, 0, 0);
    return ProjectPoint(t, out, nullptr, 0);
}

void DrawPivot(tMODELVIEW* v, HDC dc)
{
    tNKVECTORDP p;
    if (!PivotPoint(v, &p))
        return;
    // HitPivot uses the same radius plus a margin; the two belong together.
    Circle(dc, p.x, p.y, PixelLength(v, 0.1), (v->hit & 0xFF) == MVHT_PIVOT ? Dark() : Grey());
}

// With w = 0 a matrix turns the direction but does not shift it.
tNKVECTORDP Axis(int axis)
{
    return {double(axis == 0), double(axis == 1), double(axis == 2), 0};
}

// The point of the ring about an axis (radius 0.5) at an angle from its start point.
tNKVECTORDP RingPoint(int axis, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    switch (axis) {
    case 0: return Point(0, -0.5 * s, 0.5 * c);        // from (0, 0, 0.5)
    case 1: return Point(-0.5 * s, 0, -0.5 * c);       // from (0, 0, -0.5)
    default: return Point(-0.5 * s, 0.5 * c, 0);       // from (0, 0.5, 0)
    }
}

bool RingDisabled(const tMODELVIEW* v, int axis)
{
    // Relies on the X, Y and Z flags being neighbouring bits in that order.
    return (v->Constraints() & (MVC_NOROTATEX << axis)) != 0;
}

// Each ring's colour kind (3 for a disabled axis, 1 the hovered one); the hovered axis or -1.
int RingKinds(const tMODELVIEW* v, int kinds[3])
{
    const bool ringHit = (v->hit & 0xFF) == MVHT_RING;
    int hovered = -1;
    for (int axis = 0; axis < 3; ++axis) {
        kinds[axis] = RingDisabled(v, axis) ? 3 : 0;
        // A disabled ring stays at kind 3 even if the hit code still names it, since constraints
        // can change under a resting mouse.
        if (kinds[axis] != 3 && ringHit && (v->hit & (MVHT_RINGX << axis)))
            kinds[axis] = 1, hovered = axis;
    }
    return hovered;
}

// The ring axis is drawn at half length through the ring matrix.
tNKMATRIXDP RingAxisMatrix(const tVIEWTRANSFORM& ring)
{
    // Scaling first brings the axis to half length, which is the radius of the rings.
    tNKMATRIXDP m;
    NkMatrixDP_Identity(&m);
    NkMatrixDP_AppendScale(&m, 0.5, 0.5, 0.5);
    NkMatrixDP_Append(&m, &ring.modelView);
    return m;
}

void DrawRings(tMODELVIEW* v, HDC dc)
{
    const tVIEWTRANSFORM t = RingTransform(v);
    int kinds[3];
    const int hovered = RingKinds(v, kinds);
    for (int axis = 0; axis < 3; ++axis) {
        COLORREF c;
        if (!KindColour(kinds[axis], &c))
            continue;
        const double step = 2 * kPi / kRingSegments;
        // Drawn as 64 separate chords, so a ring partly behind the camera loses only the chords
        // that are clipped away.
        for (int k = 0; k < kRingSegments; ++k) {
            tNKVECTORDP a = RingPoint(axis, k * step), b = RingPoint(axis, (k + 1) * step);
            if (ProjectLine(t, &a, &b, 0))
                Line(dc, a, b, c);
        }
    }
    // The hovered ring also shows the axis it turns about, with its letter even when the axis
    // points at the viewer.
    if (hovered >= 0) {
        COLORREF axes[3] = {};
        axes[hovered] = Dark() | kHasColour;
        DrawAxes(dc, Transform(v, RingAxisMatrix(t)), axes, true);
    }
}

void DrawButtons(tMODELVIEW* v, HDC dc)
{
    const tCOMMANDICONS* icons = CommandIcons_Get();
    if (!icons)
        return;
    auto draw = [&](const RECT& r, int icon, uint32_t code) {
        // The rectangles are empty while MVS_BUTTONS is off.
        if (IsRectEmpty(&r))
            return;
        HIMAGELIST list = (v->hit & 0xFF) == code ? icons->hot : icons->normal;
        if (list)
            ImageList_DrawEx(list, icon, dc, r.left, r.top, 0, 0, CLR_NONE, CLR_NONE, ILD_NORMAL);
    };
    draw(v->zoom, kZoomIcon, MVHT_ZOOM);
    draw(v->pan, kPanIcon, MVHT_PAN);
}

// Shared by the GDI and the GL pass. A part is drawn only when both the option and the paint flag
// ask for it.
void PaintLabelAndButtons(tMODELVIEW* v, HDC dc, int flags)
{
    if ((v->options & MVS_LABEL) && (flags & MVPAINT_LABEL))
        Text(dc, v->label.left, v->label.top, kLabels[std::clamp(v->view, 0, 8)],
             (v->hit & 0xFF) == MVHT_LABEL ? Dark() : Grey());
    if ((v->options & MVS_BUTTONS) && (flags & MVPAINT_BUTTONS))
        DrawButtons(v, dc);
}

// The aspect guides' left and right edges: a frame aspect x height wide, centred.
void AspectGuides(const tMODELVIEW* v, const RECT& c, int* xl, int* xr)
{
    *xl = static_cast<int>((c.right - v->aspect * c.bottom + 1) / 2);
    *xr = static_cast<int>((c.right + v->aspect * c.bottom + 1) / 2);
}

bool ShowsAspectGuides(const tMODELVIEW* v)
{
    // A missing aspect would put both guides on the centre line.
    return v->view == MVV_CAMERA && v->aspect > 0;
}

// Draws the requested parts from back to front: background and grid, world axes, box, pivot,
// rings, guides and focus frame, then label and buttons. A part needs its option as well as its
// flag.
void PaintParts(tMODELVIEW* v, HDC dc, int flags)
{
    RECT c;
    GetClientRect(v->window, &c);
    if (flags & MVPAINT_BACKGROUND) {
        const COLORREF old = SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        // An empty text with ETO_OPAQUE fills the rectangle in the background colour.
        ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &c, nullptr, 0, nullptr);
        SetBkColor(dc, old);
        if (v->options & MVS_GRID)
            DrawGrid(v, dc);
    }
    if ((v->options & MVS_AXES) && (flags & MVPAINT_AXES)) {
        const COLORREF grey = Grey() | kHasColour, axes[3] = {grey, grey, grey};
        DrawAxes(dc, Named(v, kWorldParts, v->box, 0.4), axes, false);
    }
    if ((v->options & MVS_BOX) && (flags & MVPAINT_BOX))
        DrawBox(v, dc);
    if ((v->options & MVS_PIVOT) && (flags & MVPAINT_PIVOT))
        DrawPivot(v, dc);
    if ((v->options & MVS_RINGS) && (v->Constraints() & MVC_ROTATE) && (flags & MVPAINT_RINGS))
        DrawRings(v, dc);
    if (flags & MVPAINT_BACKGROUND) {
        if (ShowsAspectGuides(v)) {
            int xl, xr;
            // In a client of 800 by 400 with aspect 1.5 the frame is 600 wide, so the guides stand
            // at 100 and 700.
            AspectGuides(v, c, &xl, &xr);
            MoveToEx(dc, xl, 0, nullptr);
            LineTo(dc, xl, c.bottom);
            MoveToEx(dc, xr, 0, nullptr);
            LineTo(dc, xr, c.bottom);
        }
        if (GetFocus() == v->window) {
            RECT f = c;
            InflateRect(&f, -2, -2);
            // DrawFocusRect inverts pixels, so a second call over the first would erase it. It
            // runs only in a pass that has just filled the background.
            DrawFocusRect(dc, &f);
        }
    }
    PaintLabelAndButtons(v, dc, flags);
}

// ---- OpenGL painting ----

void GLColour(COLORREF c, double alpha)
{
    glColor4d(GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0, alpha);
}

void GLVertex(const tNKVECTORDP& p)
{
    glVertex3d(p.x, p.y, p.z);
}

void GLAxes(const tNKMATRIXDP& modelView, const COLORREF* colours, double alpha, float width)
{
    // Matrix and line width must be set before glBegin, because GL refuses such calls between
    // glBegin and glEnd.
    GLLoad(modelView);
    glLineWidth(width);
    glBegin(GL_LINES);
    for (int axis = 0; axis < 3; ++axis) {
        if (!colours[axis])
            continue;
        GLColour(colours[axis] & 0xFFFFFF, alpha);
        glVertex3d(0, 0, 0);
        glVertex3d(axis == 0, axis == 1, axis == 2);
    }
    glEnd();
}

void GLGrid(tMODELVIEW* v)
{
    GLLoad(v->cameraMatrix);
    glPointSize(1);
    glBegin(GL_POINTS);
    // No grid colour equals this value, so the first point sets its colour; later points do so
    // only when the colour changes.
    COLORREF last = CLR_INVALID;
    ForEachGridPoint(v, [&](const tNKVECTORDP& p, COLORREF colour) {
        if (colour != last)
            GLColour(colour, 0.5);
        last = colour;
        GLVertex(p);
    });
    glEnd();
}

// The six faces, filled in their shades of blue or as outlines in the edge colour.
void GLFaces(bool filled, COLORREF edge)
{
    for (int f = 0; f < kBoxFaceCount; ++f) {
        // Opacity runs from 0.025 for the first face to 0.15 for the last, which makes the sides
        // tell apart.
        if (filled)
            glColor4d(0, 0, 1, 0.025 * (f + 1));
        else
            GLColour(edge, 0.45);
        glBegin(GL_POLYGON);
        for (int k = 0; k < 4; ++k)
            glVertex3dv(g_BoxCorners[g_BoxFaces[f][k]]);
        glEnd();
    }
}

// The host's mesh on the box, under a small checked texture.
void GLTriangles(tMODELVIEW* v)
{
    if (!v->mesh)
        return;
    const uintptr_t handle = v->mesh->Begin();
    // A handle of 0 means there is nothing to draw, and no iteration is open that End would have
    // to close.
    if (!handle)
        return;
    static const unsigned char kTexels[4][4][4] = {
        {{0, 0, 0, 128}, {255, 255, 255, 255}, {0, 0, 0, 128}, {255, 255, 255, 255}},
        {{255, 255, 255, 255}, {0, 0, 0, 128}, {255, 255, 255, 255}, {0, 0, 0, 128}},
        {{0, 0, 0, 128}, {255, 255, 255, 255}, {0, 0, 0, 128}, {255, 255, 255, 255}},
        {{255, 255, 255, 255}, {0, 0, 0, 128}, {255, 255, 255, 255}, {0, 0, 0, 128}},
    };
    // Confines texturing to this function; the faces and lines drawn afterwards must stay plain.
    glPushAttrib(GL_ENABLE_BIT);
    glEnable(GL_TEXTURE_2D);
    glColor4d(1, 1, 1, 1);
    // Loaded on each call into the default texture object, so no texture name has to be kept or
    // deleted.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, kTexels);
    glBegin(GL_TRIANGLES);
    tMESHTRIANGLE t;
    uint32_t flags = 0;
    // Next runs between glBegin and glEnd, so a host's implementation must not make GL calls that
    // are forbidden there.
    while (v->mesh->Next(handle, &t, &flags) == 0)
        for (const tMESHVERTEX& p : t.v) {
            // Across u the texture repeats 12 times, or 48 texels, while v covers 0.15 of it, less
            // than one texel, so the check shows as stripes.
            glTexCoord2d(p.u * 12, p.v * 0.15);
            glVertex3d(p.x, p.y, p.z);
        }
    glEnd();
    glPopAttrib();
    v->mesh->End(handle);
}

void GLBox(tMODELVIEW* v)
{
    const tBOXCOLOURS c = BoxColours(v);
    const COLORREF axes[3] = {c.second | kHasColour, c.second | kHasColour, c.second | kHasColour};
    GLAxes(Named(v, kAxesParts, v->box, 0.5).modelView, axes, 0.75, 1);
    GLLoad(Named(v, kBoxParts, v->box).modelView);
    // The far side first (front faces culled), then the near side over it.
    auto side = [&](GLenum face) {
        // Fills the faces, then draws them again as outlines. The polygon mode is changed only for
        // the side that culling lets through and is restored at once.
        GLFaces(true, c.first);
        glPushAttrib(GL_POLYGON_BIT);
        glPolygonMode(face, GL_LINE);
        GLFaces(false, c.first);
        glPopAttrib();
    };
    // Saves the culled side, so the glPopAttrib after the first mesh pass brings back the culling
    // of back faces for the near side.
    glPushAttrib(GL_POLYGON_BIT);
    glCullFace(GL_FRONT);
    side(GL_BACK);
    // The mesh is walked twice, here for the triangles facing away and below for those facing the
    // viewer. A triangle source must therefore be able to start over at Begin.
    GLTriangles(v);
    glPopAttrib();
    GLTriangles(v);
    side(GL_FRONT);
    glPushAttrib(GL_LINE_BIT);
    glLineWidth(2);
    glBegin(GL_LINES);
    GLColour(c.second, 0.35);
    for (int f = 0; f < kBoxFaceCount; ++f)
        for (int k = 0; k < 4; ++k) {
            int a, b;
            BoxMesh_FaceEdge(f, k, &a, &b);
            // Without a hovered corner no edge touches, and the loop adds no vertices.
            if (!BoxMesh_EdgeTouches(a, b, c.corner))
                continue;
            glVertex3dv(g_BoxCorners[a]);
            glVertex3dv(g_BoxCorners[b]);
        }
    glEnd();
    glPopAttrib();
    // The GL counterpart of DrawWire's handle, a square point instead of a circle.
    if (c.corner >= 0) {
        glPointSize(6);
        GLColour(c.second, 0.5);
        glBegin(GL_POINTS);
        glVertex3dv(g_BoxCorners[c.corner]);
        glEnd();
    }
}

void GLRings(tMODELVIEW* v)
{
    const tVIEWTRANSFORM t = RingTransform(v);
    int kinds[3];
    const int hovered = RingKinds(v, kinds);
    // All three rings use one matrix, so it is loaded once before the loop.
    GLLoad(t.modelView);
    glLineWidth(1.6f);
    const double step = 2 * kPi / kRingSegments;
    for (int axis = 0; axis < 3; ++axis) {
        COLORREF c;
        if (!KindColour(kinds[axis], &c))
            continue;
        GLColour(c, 0.65);
        glBegin(GL_LINE_LOOP);
        for (int k = 0; k <= kRingSegments; ++k)
            GLVertex(RingPoint(axis, k * step));
        glEnd();
    }
    if (hovered >= 0) {
        COLORREF axes[3] = {};
        axes[hovered] = Dark() | kHasColour;
        // GLAxes draws no letters, so in GL mode the hovered ring's axis has no name beside it.
        GLAxes(RingAxisMatrix(t), axes, 0.75, 1);
    }
}

// The aspect guides and the focus frame lie in client pixels: drawn under a pixel projection.
void GLOverlays(tMODELVIEW* v, const RECT& c)
{
    const bool guides = ShowsAspectGuides(v), focus = GetFocus() == v->window;
    if (!guides && !focus)
        return;
    glMatrixMode(GL_PROJECTION);
    // The projection is set only by Layout, so it must be pushed here and popped at the end, or
    // the next pass would draw the box in pixel units. The model view matrix needs no saving, as
    // the drawing steps load their own.
    glPushMatrix();
    glLoadIdentity();
    // Puts the origin at the top left with y downwards, as in client coordinates.
    glOrtho(0, c.right, c.bottom, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT);
    // Turning y downwards reverses the winding, and glRecti's rectangles would be culled as back
    // faces.
    glDisable(GL_CULL_FACE);
    if (guides) {
        int xl, xr;
        AspectGuides(v, c, &xl, &xr);
        GLColour(Grey(), 0.5);
        // Shades what lies outside the frame on both sides, where the GDI pass draws two lines.
        glRecti(0, 0, xl, c.bottom);
        glRecti(xr, 0, c.right, c.bottom);
    }
    if (focus) {
        glDisable(GL_LINE_SMOOTH);
        glEnable(GL_LINE_STIPPLE);
        glLineWidth(1);
        glColor4d(0, 0, 0, 0.75);
        glBegin(GL_LINE_LOOP);
        // The half pixel puts the line on pixel centres, two pixels inside the client as in the
        // GDI pass.
        glVertex2d(2.5, 2.5);
        glVertex2d(c.right - 2.5, 2.5);
        glVertex2d(c.right - 2.5, c.bottom - 2.5);
        glVertex2d(2.5, c.bottom - 2.5);
        glEnd();
    }
    glPopAttrib();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

// The GL part of a pass, into the back buffer (the context current).
void GLScene(tMODELVIEW* v, const RECT& c)
{
    // Draws back to front, since there is no depth test. PaintGL swaps the result to the screen,
    // while ModelView_ReadScenePixel reads it from the back buffer.
    glClear(GL_COLOR_BUFFER_BIT);
    if (v->options & MVS_GRID)
        GLGrid(v);
    if (v->options & MVS_AXES) {
        const COLORREF grey = Grey() | kHasColour, axes[3] = {grey, grey, grey};
        GLAxes(Named(v, kWorldParts, v->box, 0.4).modelView, axes, 0.25, 1);
    }
    if (v->options & MVS_BOX)
        GLBox(v);
    if ((v->options & MVS_RINGS) && (v->Constraints() & MVC_ROTATE))
        GLRings(v);
    GLOverlays(v, c);
}

// One full GL pass; false when the context cannot be made current (GDI paints instead).
bool PaintGL(tMODELVIEW* v, HDC dc)
{
    RECT c;
    GetClientRect(v->window, &c);
    {
        // The inner block ends the use of the context before GDI draws on the same DC.
        CGLCurrent current(v, dc);
        if (!current.Ok())
            return false;
        GLScene(v, c);
        glFlush();
        // Must come while the scene is finished and before the GDI parts, which the swap would
        // otherwise cover.
        SwapBuffers(dc);
    }
    // The pivot, the label and the buttons are GDI's in both modes, over the swapped picture.
    if (v->options & MVS_PIVOT)
        DrawPivot(v, dc);
    // The swap has replaced the whole picture, so label and buttons are drawn again whatever part
    // changed.
    PaintLabelAndButtons(v, dc, MVPAINT_ALL);
    return true;
}

// Chooses between a GL pass, a buffered GDI pass and direct GDI drawing. Without a DC it paints on
// the window at once, which HitTest uses to show a hover change without waiting for WM_PAINT.
void Paint(tMODELVIEW* v, HDC given, int flags)
{
    HDC dc = given ? given : GetDC(v->window);
    if (v->gl && PaintGL(v, dc)) {
        // every GL pass is whole
    } else if (v->gl || (flags & MVPAINT_BACKGROUND)) {
        RECT c;
        GetClientRect(v->window, &c);
        // A pass that fills the background is composed off screen and copied in one go, so the
        // cleared state does not flash. It also serves when a GL pass fails, and then with all
        // parts, because a partial pass needs an existing GDI picture.
        HDC memory = CreateCompatibleDC(dc);
        // A width or height of 0 would not give a bitmap of the DC's colour format.
        HBITMAP bitmap = CreateCompatibleBitmap(dc, std::max<LONG>(1, c.right), std::max<LONG>(1, c.bottom));
        HGDIOBJ old = SelectObject(memory, bitmap);
        PaintParts(v, memory, v->gl ? MVPAINT_ALL : flags);
        BitBlt(dc, 0, 0, c.right, c.bottom, memory, 0, 0, SRCCOPY);
        // The bitmap must be out of the DC before it is deleted.
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
    } else {
        // Only small parts such as the label or buttons come this way, drawn over the picture
        // already there.
        PaintParts(v, dc, flags);
    }
    if (!given)
        ReleaseDC(v->window, dc);
}

// ---- hit testing ----

bool InRect(const RECT& r, POINT p)
{
    // Right and bottom edges lie outside, so rectangles that touch do not both claim a pixel and
    // an empty one claims none.
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

bool HitPivot(const tMODELVIEW* v, POINT p)
{
    if (!(v->Constraints() & MVC_PIVOTEDIT))
        return false;
    tNKVECTORDP c;
    if (!PivotPoint(v, &c))
        return false;
    // The drawn radius plus 5 pixels, so a small circle can still be taken.
    return std::hypot(p.x - c.x, p.y - c.y) < PixelLength(v, 0.1) + 5;
}

// Measures the distance from the mouse to the ring's chords and returns the first axis within 5
// pixels, in the order X, Y, Z. The result is -1 when no ring is near or rotation is not allowed.
int HitRing(const tMODELVIEW* v, POINT p)
{
    if (!(v->Constraints() & MVC_ROTATE))
        return -1;
    const tVIEWTRANSFORM t = RingTransform(v);
    const double step = 2 * kPi / kRingSegments;
    for (int axis = 0; axis < 3; ++axis) {
        if (RingDisabled(v, axis))
            continue;
        for (int k = 0; k < kRingSegments; ++k) {
            tNKVECTORDP a = RingPoint(axis, k * step), b = RingPoint(axis, (k + 1) * step);
            if (!ProjectLine(t, &a, &b, 1))
                continue;
            const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
            // A chord seen end on has no length and would cause a division by zero.
            if (l2 <= 0)
                continue;
            // u is the nearest place on the chord, held between its ends. For a chord from (0, 0)
            // to (10, 0) and the mouse at (4, 3), u is 0.4 and the squared distance 9, below 25,
            // so it is a hit.
            const double u = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0);
            const double ex = a.x + u * dx - p.x, ey = a.y + u * dy - p.y;
            if (ex * ex + ey * ey < 25)
                return axis;
        }
    }
    return -1;
}

// The box hit: -2 none, -1 the box without a corner, else the corner.
int HitBox(const tMODELVIEW* v, POINT p)
{
    const tVIEWTRANSFORM t = Named(v, kBoxParts, v->box);
    int containing = -1, nearCorner[kBoxFaceCount];
    // The mouse is within a face when it lies on the same side of all its visible edges. Faces
    // that wind the other way on the screen, those turned away, fail this test, so only a face
    // towards the viewer can contain the mouse.
    for (int f = 0; f < kBoxFaceCount; ++f) {
        nearCorner[f] = -1;
        int visible = 0, inside = 0;
        for (int k = 0; k < 4; ++k) {
            int ia, ib;
            BoxMesh_FaceEdge(f, k, &ia, &ib);
            tNKVECTORDP a = CornerPoint(ia);
            tNKVECTORDP b = CornerPoint(ib);
            // Edges clipped away are left out of both counts, so a face partly behind the camera
            // is judged by its remaining edges.
            if (!ProjectLine(t, &a, &b, 1))
                continue;
            ++visible;
            const double ex = b.x - a.x, ey = b.y - a.y;
            if (ex * ex + ey * ey > 1e-8 && ex * (p.y - a.y) - ey * (p.x - a.x) > 1e-8)
                ++inside;
            // Only the edge's start is tested: over the four edges each corner of the face has its
            // turn. The reach is a square, less than 5 pixels on each axis.
            if (std::fabs(p.x - a.x) < kBoxHandleReach && std::fabs(p.y - a.y) < kBoxHandleReach)
                nearCorner[f] = ia;
        }
        if (visible > 0 && inside == visible)
            containing = f;
    }
    // A face under the mouse settles it: its near corner if there is one, otherwise -1 for the
    // body.
    if (containing >= 0)
        return nearCorner[containing];
    // Outside the faces a corner can still be taken by the outer part of its handle. Of several
    // near ones, the one with the greatest projected z wins.
    int best = -2;
    double depth = 0;
    for (int f = 0; f < 6; ++f) {
        if (nearCorner[f] < 0)
            continue;
        tNKVECTORDP q = Point(g_BoxCorners[nearCorner[f]][0], g_BoxCorners[nearCorner[f]][1], g_BoxCorners[nearCorner[f]][2]);
        if (!ProjectPoint(t, &q, nullptr, 1))
            continue;
        if (best == -2 || q.z > depth) {
            best = nearCorner[f];
            depth = q.z;
        }
    }
    return best;
}

// Finds the part under the point, stores its code and repaints when the code changed. A null point
// means the mouse has left. The order of the tests is the priority: label and buttons first, then
// pivot and rings, and the box last, because it would otherwise hide the pivot and rings drawn
// over it.
void HitTest(tMODELVIEW* v, const POINT* point)
{
    uint32_t code = MVHT_NONE;
    if (point) {
        const POINT p = *point;
        RECT c;
        GetClientRect(v->window, &c);
        int ring = -1, box = -2;
        if ((v->options & MVS_LABEL) && InRect(v->label, p))
            code = MVHT_LABEL;
        else if ((v->options & MVS_BUTTONS) && InRect(v->zoom, p))
            code = MVHT_ZOOM;
        else if ((v->options & MVS_BUTTONS) && InRect(v->pan, p))
            code = MVHT_PAN;
        else if ((v->options & MVS_PIVOT) && HitPivot(v, p))
            code = MVHT_PIVOT;
        else if ((v->options & MVS_RINGS) && (ring = HitRing(v, p)) >= 0)
            code = MVHT_RING | (MVHT_RINGX << ring);
        else if ((v->options & MVS_BOX) && (box = HitBox(v, p)) > -2)
            code = MVHT_BOX | (static_cast<uint32_t>(box + 1) << 16);
        else
            code = InRect(c, p) ? MVHT_BACKGROUND : MVHT_OUTSIDE;
    }
    // The bits that differ tell which parts lost or gained the hover, so the old and the new part
    // both get repainted.
    const uint32_t changed = v->hit ^ code;
    v->hit = code;
    int flags = 0;
    if (changed & MVHT_LABEL)
        flags |= MVPAINT_LABEL;
    if (changed & (MVHT_ZOOM | MVHT_PAN))
        flags |= MVPAINT_BUTTONS;
    // The second half catches a move within the box, for example from the body to a corner, where
    // the part's code stays the same and only the corner bits change.
    if ((changed & MVHT_BOX) || ((code & MVHT_BOX) && (changed & 0xFFF00)))
        flags = (changed & 0xF0000) ? MVPAINT_ALL : MVPAINT_ALLBUTBACKGROUND;
    if ((changed & MVHT_RING) || ((code & MVHT_RING) && (changed & 0xFFF00)))
        flags = MVPAINT_ALL;
    if (changed & MVHT_PIVOT)
        flags = MVPAINT_ALL;
    // A part drawn again over itself would keep its old colour beneath: all but the quick parts
    // repaint the whole view.
    if (flags == MVPAINT_ALLBUTBACKGROUND)
        flags = MVPAINT_ALL;
    // Nothing is painted while the mouse moves within the same part.
    if (flags)
        Paint(v, nullptr, flags);
}

// ---- drags ----

double Snap(double value, double step)
{
    // Rounds to the nearest multiple: 0.37 with step 0.25 gives 0.25. A step near 0 returns the
    // value as it is, which the drags use for locked axes: their step is multiplied by a mask of
    // 0, so they keep their place instead of jumping to the grid.
    return step >= 0.00001 ? step * std::floor(value / step + 0.5) : value;
}

bool Snapping(const tMODELVIEW* v)
{
    // Perspective views do not snap, just as they show no grid.
    return (v->Constraints() & MVC_SNAP) && !v->Perspective();
}

void MoveMask(const tMODELVIEW* v, double m[3])
{
    // 1 for a free axis, 0 for a locked one. The three lock flags must be neighbouring bits in the
    // order X, Y, Z.
    for (int i = 0; i < 3; ++i)
        m[i] = (v->Constraints() & (MVC_LOCKMOVEX << i)) ? 0 : 1;
}

void GridSteps(const tMODELVIEW* v, double s[3])
{
    // The spacing matches the grid points across the frame: aspect 1.5 and a grid of 10 give steps
    // of 0.3, 0.2 and 0.2. A missing grid counts as 10, which also avoids dividing by 0.
    const double a = v->aspect > 0 ? v->aspect : 1, n = v->grid > 0 ? v->grid : 10;
    s[0] = a * 2 / n;
    s[1] = s[2] = 2 / n;
}

double Component(const tNKVECTORDP& p, int i)
{
    return i == 0 ? p.x : i == 1 ? p.y : p.z;
}
double& Component(tNKVECTORDP& p, int i)
{
    return i == 0 ? p.x : i == 1 ? p.y : p.z;
}

// The press and the current point unprojected through t at the depth of reference (perspective) or
// 0: their difference.
bool UnprojectedDelta(const tMODELVIEW* v, const tVIEWTRANSFORM& t, tNKVECTORDP reference, POINT at, double d[3])
{
    double w = 1, z = 0;
    // In perspective a pixel covers more space the farther away it is, so both points are taken at
    // the reference's depth and with its w. In orthographic views depth makes no difference.
    if (t.perspective) {
        if (!ProjectPoint(t, &reference, &w, 0))
            return false;
        z = reference.z;
    }
    tNKVECTORDP a = Point(v->press.x, v->press.y, z), b = Point(at.x, at.y, z);
    if (!Unproject(t, &a, w) || !Unproject(t, &b, w))
        return false;
    d[0] = b.x - a.x;
    d[1] = b.y - a.y;
    d[2] = b.z - a.z;
    return true;
}

tNKMATRIXDP TurnOf(const tBOUNDINGEDITBOX& b)
{
    tNKMATRIXDP m;
    // The rotation and orientation of the box as a matrix for directions. Turning about the pivot
    // leaves a translation behind, which is cleared because it would shift a direction.
    BoxMatrix(&m, b, false, MVB_ROTATION | MVB_ORIENTATION, false);
    m.m[3] = m.m[7] = m.m[11] = 0;
    return m;
}

// Moves the centre by the mouse's distance since the press. With MVC_LOCAL the chain starts with
// the box's own turn, so the distance comes out along the box's axes and the move locks apply to
// those.
void DragMove(tMODELVIEW* v, POINT at)
{
    const bool local = (v->Constraints() & MVC_LOCAL) != 0;
    tNKMATRIXDP m;
    if (local)
        m = TurnOf(v->savedBox);
    else
        NkMatrixDP_Identity(&m);
    NkMatrixDP_Append(&m, v->orientation);
    NkMatrixDP_Append(&m, &v->cameraMatrix);
    tVIEWTRANSFORM t = Transform(v, m);
    double d[3], mask[3];
    tNKVECTORDP reference = Point(0, 0, v->savedBox.centre.z);
    if (!UnprojectedDelta(v, t, reference, at, d))
        return;
    MoveMask(v, mask);
    tNKVECTORDP delta = {d[0] * mask[0], d[1] * mask[1], d[2] * mask[2], 0};
    if (local) {
        // The locks have been applied in box axes; the centre is kept in world axes, so the
        // distance is turned back.
        const tNKMATRIXDP turn = TurnOf(v->savedBox);
        tNKVECTORDP world;
        NkVectorDP_Transform(&world, &turn, &delta);
        delta = world;
    }
    double steps[3];
    GridSteps(v, steps);
    for (int i = 0; i < 3; ++i) {
        // Counting from the saved centre keeps the steps from adding up. Snapping takes the
        // resulting position, not the distance, so the centre lands on grid lines even if it
        // started between them.
        double c = Component(v->savedBox.centre, i) + Component(delta, i);
        if (Snapping(v))
            c = Snap(c, steps[i] * mask[i]);
        Component(v->box.centre, i) = c;
    }
    Notify(v, MVB_BOXCHANGE, MVP_DRAG, true);
}

// Like DragMove without the local axes, with the depth taken at the pivot.
void DragPivot(tMODELVIEW* v, POINT at)
{
    tNKMATRIXDP m;
    NkMatrixDP_Identity(&m);
    NkMatrixDP_Append(&m, v->orientation);
    NkMatrixDP_Append(&m, &v->cameraMatrix);
    tVIEWTRANSFORM t = Transform(v, m);
    double d[3], mask[3], steps[3];
    if (!UnprojectedDelta(v, t, Point(0, 0, v->savedBox.centre.z + v->savedBox.pivot.z), at, d))
        return;
    MoveMask(v, mask);
    GridSteps(v, steps);
    for (int i = 0; i < 3; ++i) {
        double p = Component(v->savedBox.pivot, i) + d[i] * mask[i];
        if (Snapping(v)) {
            // The pivot is stored relative to the centre but snaps by its place in the world:
            // centre 0.15, pivot 0.1 and step 0.2 make 0.25, which snaps to 0.2 and leaves a pivot
            // of 0.05.
            const double centre = Component(v->savedBox.centre, i);
            p = Snap(centre + p, steps[i] * mask[i]) - centre;
        }
        Component(v->box.pivot, i) = p;
    }
    Notify(v, MVB_BOXCHANGE, MVP_DRAG, true);
}

// Scales the saved box by the drag of corner k, either about its centre or with the far side held.
// Two measures are taken: g, one screen distance ratio for uniform sizing, and d, the mouse's
// movement in the box's own coordinates, for a separate ratio on each axis.
void DragSize(tMODELVIEW* v, POINT at, int k)
{
    const uint32_t cons = v->Constraints();
    const bool aboutCentre = (cons & MVC_SIZEABOUTCENTRE) != 0;
    // The corner from which g is measured, or -1 for the centre. For k = 5 this is corner 3, at
    // the other end of the cube's diagonal.
    const int ref = aboutCentre ? -1 : (k + 2) % 4;
    const tNKVECTORDP c = CornerPoint(k);
    const tNKVECTORDP r0 = ref < 0 ? Point(0, 0, 0) : CornerPoint(ref);
    // The screen factor: how far the mouse is from the fixed point against the corner's distance.
    tNKMATRIXDP m;
    BoxMatrix(&m, v->savedBox, false, MVB_CENTRE | MVB_SIZE | MVB_ROTATION | MVB_ORIENTATION, false);
    NkMatrixDP_Append(&m, v->orientation);
    NkMatrixDP_Append(&m, &v->cameraMatrix);
    const tVIEWTRANSFORM t = Transform(v, m);
    tNKVECTORDP pr = r0, pc = c;
    // Stays 2 when the points cannot be projected or coincide on the screen.
    double g = 2;
    if (ProjectPoint(t, &pr, nullptr, 0) && ProjectPoint(t, &pc, nullptr, 0)) {
        const double den = std::hypot(pc.x - pr.x, pc.y - pr.y);
        if (den > 1e-8)
            g = std::hypot(at.x - pr.x, at.y - pr.y) / den;
    }
    // The mouse's movement in the saved unit box's coordinates.
    tNKMATRIXDP mz;
    // The same chain as above but with 1 for sizes near 0, because this one has to be inverted.
    BoxMatrix(&mz, v->savedBox, false, MVB_CENTRE | MVB_SIZE | MVB_ROTATION | MVB_ORIENTATION, true);
    NkMatrixDP_Append(&mz, v->orientation);
    NkMatrixDP_Append(&mz, &v->cameraMatrix);
    double d[3];
    if (!UnprojectedDelta(v, Transform(v, mz), c, at, d))
        return;
    // With the far side held the box grows on one side only. Moving the corner by d widens it by
    // d, which is half as much for each half of the box.
    if (!aboutCentre)
        for (double& x : d)
            x /= 2;
    double ratio[3];
    for (int i = 0; i < 3; ++i) {
        const double ci = Component(c, i);
        // The corner coordinate is 1 or -1, so this cannot divide by zero: at 1 a movement of 0.5
        // gives 1.5, and at -1 a movement of -0.5 gives 1.5 as well. Dragging past the middle
        // makes the ratio negative and mirrors the box.
        double q = (ci + d[i]) / ci;
        // Keeps the ratio off 0 without changing its sign, so a size does not collapse to nothing.
        if (q >= 0 && q <= 1e-8)
            q = 1e-8;
        else if (q < 0 && q >= -1e-8)
            q = -1e-8;
        ratio[i] = q;
    }
    // A locked size wins over uniform sizing. g is a distance ratio and never negative, so a
    // mirrored result takes its sign from the axis's own ratio, and only with MVC_KEEPSIGN.
    for (int i = 0; i < 3; ++i) {
        if (cons & (MVC_LOCKSIZEX << i))
            ratio[i] = 1;
        else if (cons & MVC_UNIFORM)
            ratio[i] = ((cons & MVC_KEEPSIGN) && ratio[i] < 0) ? -g : g;
    }
    for (int i = 0; i < 3; ++i)
        Component(v->box.size, i) = Component(v->savedBox.size, i) * ratio[i];
    if (!aboutCentre) {
        // The corner opposite c through the origin stays where it was.
        tNKMATRIXDP s, n;
        BoxMatrix(&s, v->savedBox, false, MVB_SIZE | MVB_ROTATION | MVB_ORIENTATION, false);
        BoxMatrix(&n, v->box, false, MVB_SIZE | MVB_ROTATION | MVB_ORIENTATION, false);
        tNKVECTORDP sc, nc;
        NkVectorDP_Transform(&sc, &s, &c);
        NkVectorDP_Transform(&nc, &n, &c);
        // The centre moves by as much as the corner's offset from it grew, which cancels out on
        // the far side: without rotation, size 1 and ratio 1.5 move the centre from 0 to 0.5, and
        // the far side stays at 0.5 - 1.5 = -1.
        v->box.centre.x = v->savedBox.centre.x + (nc.x - sc.x);
        v->box.centre.y = v->savedBox.centre.y + (nc.y - sc.y);
        v->box.centre.z = v->savedBox.centre.z + (nc.z - sc.z);
    }
    Notify(v, MVB_BOXCHANGE, MVP_DRAG, true);
}

double Clamp10Pi(double a)
{
    // The limit is 10 pi, five full turns either way.
    return std::clamp(a, -31.41592653589793, 31.41592653589793);
}

// Turns the box about one ring's axis. The axis is projected first: a ring seen at a slant follows
// the angle of the mouse about its centre, a ring seen edge-on follows the distance along its
// diameter. The angle then goes into the orientation with MVC_LOCAL, otherwise into one of the
// three rotation angles.
void DragRotate(tMODELVIEW* v, POINT at, int axis)
{
    const tVIEWTRANSFORM t = RingTransform(v);
    tNKVECTORDP o = Point(0, 0, 0), e = Point(axis == 0, axis == 1, axis == 2);
    if (!ProjectLine(t, &o, &e, 0))
        return;
    const double ex = e.x - o.x, ey = e.y - o.y, ez = e.z - o.z;
    // The depth of the axis's tip tells from which side the ring is seen, and the sign is chosen
    // so that the ring follows the mouse from both.
    const double sense = ez > 1e-8 ? -1 : 1;
    double theta = 0;
    const bool local = (v->Constraints() & MVC_LOCAL) != 0;
    if (ez > -1e-8 && ez <= 1e-8) {
        // Edge-on: the drag across the ring's diameter turns it by half a turn.
        const double r = PixelLength(v, 1), l = std::hypot(ex, ey);
        if (l <= 0)
            return;
        // At right angles to the axis on the screen, which is how the ring lies when seen edge-on.
        const double ux = -ey / l * r, uy = ex / l * r;
        const double l1x = o.x - ux, l1y = o.y - uy, lx = 2 * ux, ly = 2 * uy, ll = lx * lx + ly * ly;
        if (ll <= 0)
            return;
        // Places along the diameter, 0 at one end and 1 at the other. A drag from 0.25 to 0.75
        // turns by minus a quarter turn.
        const double t1 = ((v->press.x - l1x) * lx + (v->press.y - l1y) * ly) / ll;
        const double t2 = ((at.x - l1x) * lx + (at.y - l1y) * ly) / ll;
        theta = (t1 - t2) * kPi;
        if (local)
            theta = std::fmod(theta, 2 * kPi);
    } else {
        double px = v->press.x - o.x, py = v->press.y - o.y, qx = at.x - o.x, qy = at.y - o.y;
        const double lp = std::hypot(px, py), lq = std::hypot(qx, qy);
        // On the ring's centre the mouse has no direction, so the step is skipped.
        if (lp <= 0 || lq <= 0)
            return;
        px /= lp, py /= lp, qx /= lq, qy /= lq;
        const double c = px * qx + py * qy;
        // Rounding can take the cosine slightly past 1, where acos has no result; the angle then
        // stays 0.
        if (c >= -1 && c <= 1) {
            theta = sense * std::acos(c);
            // acos gives only the size of the angle; the sign of the cross product adds the
            // direction.
            if (px * qy - py * qx > 0)
                theta = -theta;
        }
    }
    const bool snap = Snapping(v) && v->rotationSnap > 1e-8;
    // The ring's axis is turned with the saved box, and a quaternion about it is multiplied onto
    // the saved orientation. The three rotation angles stay as they were, and snapping applies to
    // the turn since the press.
    if (local) {
        tNKVECTORDP a = Axis(axis), turned;
        const tNKMATRIXDP turn = TurnOf(v->savedBox);
        NkVectorDP_Transform(&turned, &turn, &a);
        const double l = std::hypot(turned.x, turned.y, turned.z);
        if (l <= 0)
            return;
        if (snap)
            theta = Snap(theta, v->rotationSnap);
        // Dividing by the length makes the axis a unit vector, as a rotation quaternion needs.
        const double s = std::sin(theta / 2) / l;
        const tNKQUATERNION q = {turned.x * s, turned.y * s, turned.z * s, std::cos(theta / 2)};
        NkQuaternion_Multiply(&v->box.orientation, &q, &v->savedBox.orientation);
    } else if (axis == 0 || axis == 1) {
        double& target = axis == 0 ? v->box.rotation.x : v->box.rotation.y;
        // X and Y measure one angle from the press to the mouse and add it to the saved value;
        // snapping applies to the resulting angle.
        double value = (axis == 0 ? v->savedBox.rotation.x : v->savedBox.rotation.y) + theta;
        if (snap)
            value = Snap(value, v->rotationSnap);
        target = Clamp10Pi(value);
    } else {
        // Z adds its steps up in runningZ instead, with the press point moving along, so a drag
        // can go on past half a turn.
        double value = v->runningZ + theta;
        v->runningZ = value;
        if (std::fabs(at.x - o.x) > 2 || std::fabs(at.y - o.y) > 2)
            v->press = at;   // the next step turns on from here
        if (snap)
            value = Snap(value, v->rotationSnap);
        v->box.rotation.z = Clamp10Pi(value);
        v->runningZ = Clamp10Pi(v->runningZ);
    }
    Notify(v, MVB_BOXCHANGE, MVP_DRAG, true);
}

// Starts what the current hit code calls for, so HitTest must have run for this point. The code
// then stays fixed for the whole drag, because captured mouse moves go to OnDrag and not to
// HitTest.
void OnButtonDown(tMODELVIEW* v, POINT p)
{
    const uint32_t low = v->hit & 0xFF;
    if (low == MVHT_BOX || low == MVHT_PIVOT || low == MVHT_RING) {
        SetCapture(v->window);
        v->drag = DRAG_DOWN;
        v->press = p;
        // The state from which the drag steps are computed and to which a cancel returns.
        v->savedBox = v->box;
        v->saved = SAVED_BOX;
        v->runningZ = v->box.rotation.z;
    } else if (low == MVHT_BACKGROUND || low == MVHT_ZOOM || low == MVHT_PAN) {
        SetCapture(v->window);
        v->drag = DRAG_DOWN;
        v->press = p;
        v->savedCameraMatrix = v->cameraMatrix;
        v->savedCamera = v->camera;
        v->saved = SAVED_CAMERA;
    } else if (low == MVHT_LABEL) {
        RECT r = v->label;
        // The host gets the label's rectangle in screen coordinates, which suits a menu opened
        // beneath it. No capture is taken, so no drag follows.
        MapWindowPoints(v->window, nullptr, reinterpret_cast<POINT*>(&r), 2);
        const int32_t data[4] = {r.left, r.top, r.right, r.bottom};
        SendNotify(v, MVN_LABELCLICK, data);
    }
    if (v->saved & SAVED_BOX) {
        v->saved |= SAVED_BEGUN;
        // Sent before anything has changed, so there is nothing to redraw.
        Notify(v, MVB_BOXCHANGE, MVP_BEGIN, false);
    }
}

void OnDrag(tMODELVIEW* v, POINT p)
{
    if (!(v->drag & DRAG_MOVED)) {
        // Moving by 4 pixels is still a click, 5 starts the drag. Once DRAG_MOVED is set the test
        // is skipped, so the mouse can also be brought back to where it started.
        if (std::abs(p.x - v->press.x) <= kDragThreshold && std::abs(p.y - v->press.y) <= kDragThreshold)
            return;
        v->drag |= DRAG_MOVED;
    }
    const uint32_t low = v->hit & 0xFF;
    if (low == MVHT_BOX) {
        const int corner = ModelViewHit_Corner(v->hit);
        if (corner >= 0)
            DragSize(v, p, corner);
        else
            DragMove(v, p);
    } else if (low == MVHT_PIVOT) {
        DragPivot(v, p);
    } else if (low == MVHT_RING) {
        // Turns one ring only, the first whose bit is set.
        for (int axis = 0; axis < 3; ++axis)
            if (v->hit & (MVHT_RINGX << axis)) {
                DragRotate(v, p, axis);
                break;
            }
    } else if (low == MVHT_ZOOM) {
        const int dy = p.y - v->press.y;
        // Dragging down enlarges and dragging up shrinks: 100 pixels down give about 1.49, 100 up
        // about 0.67. The power is taken over the whole distance, hence the zoom from the saved
        // state.
        Zoom(v, dy < 1 ? Int_Power(0.996, -dy) : Int_Power(1.004, dy), true);
    } else if (low == MVHT_BACKGROUND || low == MVHT_PAN) {
        DragPan(v, p);
    }
}

// Closes a drag after a button release or a cancel. Without the capture no drag is running, and
// the call does nothing.
void EndDrag(tMODELVIEW* v, bool cancelled)
{
    if (GetCapture() != v->window)
        return;
    // The drag state is cleared before the host is told, so a callback that sends messages back
    // finds no drag in progress.
    const uint32_t saved = v->saved;
    v->drag = 0;
    v->saved = 0;
    ReleaseCapture();
    if (saved) {
        const int32_t phase = cancelled ? MVP_CANCEL : (saved & SAVED_BEGUN) ? MVP_END : MVP_CHANGE;
        // A mask with every bit makes both the box and the camera callback run, whichever of the
        // two was dragged.
        Notify(v, 0xFFFFFFFFu, phase, true);
    }
    // What was dragged may now lie elsewhere, so the next mouse message tests the hover afresh.
    v->lastHit = {-1, -1};
}

LRESULT Key(tMODELVIEW* v, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The host hears every key, as when its own window had the focus.
    HWND parent = GetParent(v->window);
    return parent ? SendMessageW(parent, msg, wParam, lParam) : 1;
}

// Creates the record in WM_CREATE, deletes it in WM_DESTROY and turns mouse and key messages into
// hover tests, drags and notifications.
LRESULT CALLBACK ModelView_WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tMODELVIEW* v = reinterpret_cast<tMODELVIEW*>(GetWindowLongPtrW(hwnd, 0));
    if (msg == WM_CREATE) {
        auto* created = new (std::nothrow) tMODELVIEW();
        // -1 makes the creation of the window fail, so no window of this class goes on without a
        // record.
        if (!created)
            return -1;
        created->window = hwnd;
        created->id = static_cast<int32_t>(GetDlgCtrlID(hwnd));
        created->orientation = ViewOrientation(MVV_NONE);
        NkBox_SetToDefault(&created->box);
        // The matrices get usable values here, because messages can come before the first WM_SIZE
        // has run Layout.
        NkMatrixDP_Identity(&created->cameraMatrix);
        NkMatrixDP_Identity(&created->clip);
        Nk3D_CreateDeviceMatrix(&created->device, 1, 1);
        NkCamera_Init(&created->camera, kDefaultFov, 1);
        SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(created));
        return 0;
    }
    // Some messages come before WM_CREATE and after WM_DESTROY, when there is no record.
    if (!v)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    // Only meaningful for mouse messages. These are client coordinates, except in WM_NCHITTEST and
    // WM_MOUSEWHEEL, where they are screen coordinates.
    const POINT at = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (msg) {
    case WM_DESTROY:
        // Needs the record and the window, so it comes before either is gone.
        DeleteGLContext(v);
        if (v->mesh)
            v->mesh->Release();
        // Cleared before the delete, so that later messages to the dying window take the default
        // path above.
        SetWindowLongPtrW(hwnd, 0, 0);
        delete v;
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_SIZE:
        Layout(v, LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_SETFOCUS: {
        HWND parent = GetParent(hwnd);
        NMHDR n = {hwnd, static_cast<UINT_PTR>(v->id), static_cast<UINT>(NM_SETFOCUS)};
        if (parent)
            SendMessageW(parent, WM_NOTIFY, static_cast<WPARAM>(v->id), reinterpret_cast<LPARAM>(&n));
        // Adds the focus frame, as WM_KILLFOCUS removes it.
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    }
    case WM_KILLFOCUS:
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        Paint(v, dc, MVPAINT_ALL);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        // Paint fills the background itself; erasing it first would make the view flicker.
        return 1;
    case WM_CANCELMODE:
        if (GetCapture() == hwnd) {
            // The saved state is put back before EndDrag, which forgets what was saved and passes
            // the restored values to the host with MVP_CANCEL.
            if (v->saved & SAVED_BOX)
                v->box = v->savedBox;
            if (v->saved & SAVED_CAMERA) {
                v->cameraMatrix = v->savedCameraMatrix;
                v->camera = v->savedCamera;
            }
            EndDrag(v, true);
        } else {
            v->lastHit = {-1, -1};
        }
        return 0;
    case WM_LBUTTONUP:
        EndDrag(v, false);
        return 0;
    case WM_SETCURSOR: {
        const uint32_t low = v->hit & 0xFF;
        HCURSOR c = NkGetUICursor(low == MVHT_RING ? 113 : low == MVHT_ZOOM ? 12 : low == MVHT_PAN ? 105 : 0x7F00);
        if (c && GetCursor() != c) {
            SetCursor(c);
            return 1;
        }
        return c ? 1 : 0;
    }
    case WM_CONTEXTMENU: {
        POINT p;
        // No menu during a drag. The position comes from the cursor, so the message's own
        // parameters are not used.
        if (GetCapture() == hwnd || !GetCursorPos(&p))
            return 0;
        const int32_t data[4] = {p.x, p.y, 0, 0};
        SendNotify(v, (v->hit & 0xFF) == MVHT_BACKGROUND ? MVN_CONTEXTBACKGROUND : MVN_CONTEXTMENU, data);
        return 0;
    }
    case WM_RBUTTONUP:
        // The right button does not reach DefWindowProcW, which would otherwise send
        // WM_CONTEXTMENU, so it is sent here.
        if (GetCapture() != hwnd)
            SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), -1);
        return 0;
    case WM_RBUTTONDOWN:
        return 0;
    case WM_KEYDOWN:
        // Shift keeps the sign of a mirrored axis in uniform sizing for as long as it is held.
        if (wParam == VK_SHIFT)
            v->keyFlags |= MVC_KEEPSIGN;
        else if (wParam == VK_ESCAPE)
            SendMessageW(hwnd, WM_CANCELMODE, 0, 0);
        return Key(v, msg, wParam, lParam);
    case WM_KEYUP:
        if (wParam == VK_SHIFT)
            v->keyFlags &= ~MVC_KEEPSIGN;
        return Key(v, msg, wParam, lParam);
    case WM_MOUSEMOVE:
        if (GetCapture() == hwnd && (v->drag & DRAG_DOWN)) {
            OnDrag(v, at);
        } else {
            // The hover follows the mouse (also when no non-client hit test came first).
            if (at.x != v->lastHit.x || at.y != v->lastHit.y) {
                v->lastHit = at;
                HitTest(v, &at);
            }
            // Windows drops the request once it has sent WM_MOUSELEAVE, so it is made again with
            // the moves.
            TRACKMOUSEEVENT t = {sizeof(t), TME_LEAVE, hwnd, 0};
            TrackMouseEvent(&t);
        }
        return 0;
    case WM_LBUTTONDOWN:
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        // A click can arrive without a move before it, and OnButtonDown acts on the hit code.
        if (at.x != v->lastHit.x || at.y != v->lastHit.y) {
            v->lastHit = at;
            HitTest(v, &at);
        }
        OnButtonDown(v, at);
        return 0;
    case WM_MOUSEWHEEL: {
        if (!NkWheel_PassToHover(hwnd, msg, wParam, lParam))
            return 0;
        // Whole notches of 120, signed through the short. Smaller movements give 0 and are
        // ignored.
        const int n = static_cast<short>(HIWORD(wParam)) / 120;
        if (n)
            Zoom(v, n > 0 ? Int_Power(1.075, n) : Int_Power(0.925, -n), false);
        return 0;
    }
    case WM_MOUSELEAVE:
        // During a drag the hit code must stay, since OnDrag reads from it what is being dragged.
        if (GetCapture() != hwnd) {
            v->lastHit = {-1, -1};
            HitTest(v, nullptr);
        }
        return 0;
    case WM_NCHITTEST: {
        const LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
        if (!GetCapture() && (at.x != v->lastHit.x || at.y != v->lastHit.y)) {
            // HitTest expects client coordinates, and this message carries screen coordinates.
            POINT client = at;
            ScreenToClient(hwnd, &client);
            v->lastHit = at;
            HitTest(v, &client);
        }
        return r;
    }
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

} // namespace

int ModelViewClassInitialize(HINSTANCE instance, const wchar_t* className)
{
    WNDCLASSW existing;
    // A class that is already registered counts as success, so repeated calls do no harm.
    if (GetClassInfoW(instance, className, &existing))
        return 1;
    WNDCLASSW wc = {};
    // The two redraw styles repaint the whole window on a change of size, which is needed because
    // the picture is scaled to the client area.
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_GLOBALCLASS;
    wc.lpfnWndProc = ModelView_WndProc;
    // Room for the one pointer that Of and the window procedure read at offset 0.
    wc.cbWndExtra = sizeof(void*);
    wc.hInstance = instance;
    wc.hCursor = Wnd_SystemCursor(IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = className;
    return RegisterClassW(&wc) ? 1 : 0;
}

int ModelViewClassTerminate(HINSTANCE instance, const wchar_t* className)
{
    return UnregisterClassW(className, instance) ? 1 : 0;
}

// Switches the view and starts its camera anew: perspective views build the matrix from the camera
// record, orthographic ones go back to the default zoom without pan. A null camera removes the
// callback and leaves the record as it was.
NKRESULT ModelView_SetView(HWND view, int32_t type, double aspect, const tCAMERASETTINGS* camera,
                           PFNMODELVIEWCAMERA callback, uintptr_t data)
{
    tMODELVIEW* v = Of(view);
    if (!v)
        return NK_E_UNEXPECTED;
    // Keeps the view within the label and orientation tables.
    v->view = std::clamp(type, 0, static_cast<int32_t>(MVV_CAMERA));
    v->aspect = aspect;
    v->orientation = ViewOrientation(v->view);
    if (camera) {
        v->camera = *camera;
        v->cameraCallback = callback;
        v->cameraData = data;
    } else {
        v->cameraCallback = nullptr;
        v->cameraData = 0;
    }
    if (v->Perspective())
        NkCamera_GetMatrix(&v->camera, &v->cameraMatrix, 0);
    else
        OrthoCamera(v);
    // Needed after the switch, as the clip matrix differs between perspective and orthographic
    // views and the label's width has changed.
    LayoutNow(v);
    InvalidateRect(view, nullptr, FALSE);
    return NK_S_OK;
}

NKRESULT ModelView_SetOptions(HWND view, uint32_t value, uint32_t mask)
{
    tMODELVIEW* v = Of(view);
    if (!v)
        return NK_E_UNEXPECTED;
    const uint32_t before = v->options;
    // Bits outside the mask keep their value, so a caller can change one option without knowing
    // the others.
    v->options = (v->options & ~mask) | (value & mask);
    // The context is created or deleted only when the option really changes. If creation fails the
    // option stays set and GDI draws.
    if (!(before & MVS_OPENGL) && (v->options & MVS_OPENGL))
        CreateGLContext(v);
    else if ((before & MVS_OPENGL) && !(v->options & MVS_OPENGL))
        DeleteGLContext(v);
    LayoutNow(v);
    InvalidateRect(view, nullptr, FALSE);
    return NK_S_OK;
}

NKRESULT ModelView_SetConstraints(HWND view, uint32_t value, uint32_t mask)
{
    tMODELVIEW* v = Of(view);
    if (!v)
        return NK_E_UNEXPECTED;
    v->constraints = (v->constraints & ~mask) | (value & mask);
    InvalidateRect(view, nullptr, FALSE);
    return NK_S_OK;
}

// Replaces box, mesh, callback and reference together: what is not passed is reset, not kept. The
// old mesh is released in any case, and a new one is taken only along with a box.
NKRESULT ModelView_SetBox(HWND view, const tBOUNDINGEDITBOX* box, const tBOUNDINGEDITBOX* reference, IUnknown* mesh,
                          PFNMODELVIEWBOX callback, uintptr_t data)
{
    tMODELVIEW* v = Of(view);
    if (!v)
        return NK_E_UNEXPECTED;
    if (v->mesh)
        v->mesh->Release();
    v->mesh = nullptr;
    if (box) {
        v->box = *box;
        v->boxCallback = callback;
        // The query gives the control its own reference to the mesh, which the next call or
        // WM_DESTROY releases.
        v->boxData = data;
        // A mesh that is no triangle source has nothing to draw.
        if (mesh && FAILED(mesh->QueryInterface(IID_ITriangleSource, reinterpret_cast<void**>(&v->mesh))))
            v->mesh = nullptr;
    } else {
        NkBox_SetToDefault(&v->box);
        v->boxCallback = nullptr;
        v->boxData = 0;
    }
    if (reference) {
        v->reference = *reference;
        // The option follows the argument, so the reference box is drawn only while there is one.
        v->options |= MVS_REFBOX;
    } else {
        v->options &= ~MVS_REFBOX;
    }
    RedrawWindow(view, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    return NK_S_OK;
}

// A null pointer leaves its value alone. NK_S_FALSE reports a value that has no meaning in the
// current view, zoom in perspective or field of view in an orthographic one; the other values are
// set all the same.
NKRESULT ModelView_SetViewParams(HWND view, const double* zoom, const int32_t* grid, const double* fieldOfView,
                                 const double* x, const double* y, const double* z, const double* rotationSnap)
{
    tMODELVIEW* v = Of(view);
    if (!v)
        return NK_E_UNEXPECTED;
    if (grid)
        v->grid = *grid;
    if (rotationSnap)
        v->rotationSnap = *rotationSnap;
    NKRESULT result = NK_S_OK;
    if (v->Perspective()) {
        if (zoom)
            result = NK_S_FALSE;
        if (fieldOfView)
            v->camera.dFieldOfView = *fieldOfView;
        if (x)
            v->camera.adPosition[0] = *x;
        if (y)
            v->camera.adPosition[1] = *y;
        if (z)
            v->camera.adPosition[2] = *z;
        if (fieldOfView || x || y || z) {
            NkCamera_GetMatrix(&v->camera, &v->cameraMatrix, 0);
            // Rebuilds the layout for the new field of view and tells the host. The redraw is left
            // to the InvalidateRect at the end.
            Notify(v, MVB_CAMERA, MVP_CHANGE, false);
        }
    } else {
        if (fieldOfView)
            result = NK_S_FALSE;
        if (zoom)
            for (int i = 0; i < 3; ++i)
                v->cameraMatrix.m[i * 5] = *zoom;
        // In orthographic views elements 3, 7 and 11 of the camera matrix hold the pan.
        if (x)
            v->cameraMatrix.m[3] = *x;
        if (y)
            v->cameraMatrix.m[7] = *y;
        if (z)
            v->cameraMatrix.m[11] = *z;
    }
    InvalidateRect(view, nullptr, FALSE);
    return result;
}

// Counterpart of ModelView_SetViewParams: null pointers are skipped, and a value without meaning
// in the current view comes back as 0.
NKRESULT ModelView_GetViewParams(HWND view, double* zoom, int32_t* grid, double* fieldOfView, double* x, double* y,
                                 double* z, double* rotationSnap)
{
    tMODELVIEW* v = Of(view);
    if (!v)
        return NK_E_UNEXPECTED;
    if (rotationSnap)
        *rotationSnap = v->rotationSnap;
    if (grid)
        *grid = v->grid;
    const bool p = v->Perspective();
    // The three scales are set together, so the first one stands for the zoom.
    if (zoom)
        *zoom = p ? 0.0 : v->cameraMatrix.m[0];
    if (fieldOfView)
        *fieldOfView = p ? v->camera.dFieldOfView : 0.0;
    if (x)
        *x = p ? v->camera.adPosition[0] : v->cameraMatrix.m[3];
    if (y)
        *y = p ? v->camera.adPosition[1] : v->cameraMatrix.m[7];
    if (z)
        *z = p ? v->camera.adPosition[2] : v->cameraMatrix.m[11];
    return NK_S_OK;
}

uint32_t ModelView_GetHitCode(HWND view)
{
    tMODELVIEW* v = Of(view);
    return v ? v->hit : MVHT_NONE;
}

NKRESULT ModelView_GetBox(HWND view, tBOUNDINGEDITBOX* box)
{
    tMODELVIEW* v = Of(view);
    if (!v || !box)
        return NK_E_UNEXPECTED;
    *box = v->box;
    return NK_S_OK;
}

// Goes through the same chain as DrawBox, so a point given in unit box coordinates lands where it
// is drawn: corner 1 is (1, 1, -1).
bool ModelView_BoxPointToClient(HWND view, double x, double y, double z, POINT* out)
{
    tMODELVIEW* v = Of(view);
    if (!v || !out)
        return false;
    tNKVECTORDP p = Point(x, y, z);
    if (!ProjectPoint(Named(v, kBoxParts, v->box), &p, nullptr, 0))
        return false;
    *out = {Round(p.x), Round(p.y)};
    return true;
}

// The angle is in radians and counts from the ring's start point as in RingPoint.
bool ModelView_RingPointToClient(HWND view, int axis, double angle, POINT* out)
{
    tMODELVIEW* v = Of(view);
    if (!v || !out || axis < 0 || axis > 2)
        return false;
    tNKVECTORDP p = RingPoint(axis, angle);
    if (!ProjectPoint(RingTransform(v), &p, nullptr, 0))
        return false;
    *out = {Round(p.x), Round(p.y)};
    return true;
}

bool ModelView_PivotToClient(HWND view, POINT* out)
{
    tMODELVIEW* v = Of(view);
    tNKVECTORDP p;
    if (!v || !out || !PivotPoint(v, &p))
        return false;
    *out = {Round(p.x), Round(p.y)};
    return true;
}

bool ModelView_HasGLContext(HWND view)
{
    tMODELVIEW* v = Of(view);
    // False also when MVS_OPENGL is set but no context could be made.
    return v && v->gl;
}

bool ModelView_ReadScenePixel(HWND view, POINT at, COLORREF* out)
{
    tMODELVIEW* v = Of(view);
    if (!v || !out)
        return false;
    RECT c;
    GetClientRect(view, &c);
    if (!PtInRect(&c, at))
        return false;
    // Without GL the pixel is read from the window itself, so it includes the pivot, label and
    // buttons; the GL way below reads the scene without them.
    if (!v->gl) {
        HDC dc = GetDC(view);
        const COLORREF pixel = GetPixel(dc, at.x, at.y);
        ReleaseDC(view, dc);
        *out = pixel;
        return pixel != CLR_INVALID;
    }
    CGLCurrent current(v, nullptr);
    if (!current.Ok())
        return false;
    // Draws the scene again without a swap, because the back buffer's contents are undefined after
    // SwapBuffers.
    GLScene(v, c);
    glFinish();
    glReadBuffer(GL_BACK);
    unsigned char rgba[4] = {};
    // GL counts rows from the bottom: with a height of 200, client row 10 is GL row 189.
    glReadPixels(at.x, c.bottom - 1 - at.y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    *out = RGB(rgba[0], rgba[1], rgba[2]);
    return glGetError() == GL_NO_ERROR;
}

// The format asked for when a context is created. Double buffering is required, since PaintGL
// draws into the back buffer and swaps.
PIXELFORMATDESCRIPTOR ModelView_PixelFormat()
{
    PIXELFORMATDESCRIPTOR pfd = {};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 24;
    pfd.cAlphaBits = 8;
    pfd.cDepthBits = 16;
    pfd.iLayerType = PFD_MAIN_PLANE;
    return pfd;
}
