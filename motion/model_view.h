// "ModelViewCtrl": one view of the 3D scene of a track's motion: the unit box placed by a motion
// key's box, its pivot, its rotation rings, the world axes and a dot grid in the plane of the view.
// The user moves, sizes and turns the box, moves its pivot, and zooms and pans the view; every change
// goes to the host through the box and camera callbacks, in phases, and through WM_NOTIFY.
// Drawn with GDI, or with OpenGL under the MVS_OPENGL option when the window can have a pixel
// format and a context (without them it keeps GDI); the pivot, label and buttons are GDI's always.
//
// Threading: user-interface thread only.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "nkgeom.h"
#include "result.h"

inline constexpr wchar_t kModelViewClass[] = L"ModelViewCtrl";

// View types.
enum : int32_t {
    MVV_NONE = 0, MVV_LEFT = 1, MVV_TOP = 2, MVV_RIGHT = 3, MVV_BOTTOM = 4, MVV_FRONT = 5, MVV_BACK = 6,
    MVV_PERSPECTIVE = 7, MVV_CAMERA = 8,
};

// Options.
enum : uint32_t {
    MVS_AXES = 0x1, MVS_GRID = 0x2, MVS_BOX = 0x8, MVS_LABEL = 0x10, MVS_RINGS = 0x20, MVS_BUTTONS = 0x40,
    MVS_OPENGL = 0x80, MVS_PIVOT = 0x200, MVS_REFBOX = 0x400,
};

// Constraints.
enum : uint32_t {
    MVC_LOCAL = 0x1, MVC_ROTATE = 0x2, MVC_SNAP = 0x4, MVC_LOCKMOVEX = 0x8, MVC_LOCKMOVEY = 0x10,
    MVC_LOCKMOVEZ = 0x20, MVC_SIZEABOUTCENTRE = 0x40, MVC_UNIFORM = 0x80, MVC_LOCKSIZEX = 0x100,
    MVC_LOCKSIZEY = 0x200, MVC_LOCKSIZEZ = 0x400, MVC_KEEPSIGN = 0x800, MVC_NOROTATEX = 0x1000,
    MVC_NOROTATEY = 0x2000, MVC_NOROTATEZ = 0x4000, MVC_PIVOTEDIT = 0x8000,
};

// Hit codes: the low byte, a ring's axis bit, a box corner's index + 1 in bits 16-19.
enum : uint32_t {
    MVHT_NONE = 0, MVHT_OUTSIDE = 1, MVHT_BACKGROUND = 2, MVHT_BOX = 4, MVHT_LABEL = 8, MVHT_RING = 0x10,
    MVHT_ZOOM = 0x20, MVHT_PAN = 0x40, MVHT_PIVOT = 0x80,
    MVHT_RINGX = 0x100, MVHT_RINGY = 0x200, MVHT_RINGZ = 0x400,
};
inline int32_t ModelViewHit_Corner(uint32_t hit)
{
    return static_cast<int32_t>((hit >> 16) & 0xF) - 1;
}

// Parts of a matrix, and change bits.
enum : uint32_t {
    MVB_CENTRE = 0x1, MVB_SIZE = 0x2, MVB_PIVOT = 0x4, MVB_ROTATION = 0x8, MVB_ORIENTATION = 0x10,
    MVB_VIEW = 0x20, MVB_CAMERA = 0x40, MVB_CLIP = 0x80, MVB_DEVICE = 0x100,
    MVB_BOXCHANGE = 0x1B,
};

// Phases of a change.
enum : int32_t { MVP_CHANGE = 1, MVP_BEGIN = 2, MVP_DRAG = 3, MVP_END = 4, MVP_CANCEL = 5 };

// Notification codes (WM_NOTIFY to the parent; tMODELVIEWNOTIFY but for NM_SETFOCUS).
enum : int { MVN_LABELCLICK = -100, MVN_CONTEXTBACKGROUND = -101, MVN_CONTEXTMENU = -102, MVN_CAMERACHANGED = -103 };

struct tMODELVIEWNOTIFY {
    NMHDR hdr;
    int32_t data[4];   // the label rectangle (screen), or the cursor position (screen x, y)
};

// The callbacks get copies; what they change in them has no effect on the control.
typedef void(__stdcall* PFNMODELVIEWBOX)(HWND view, const tBOUNDINGEDITBOX* box, uint32_t mask, uintptr_t data,
                                         int32_t phase);
typedef void(__stdcall* PFNMODELVIEWCAMERA)(HWND view, const tCAMERASETTINGS* camera, uint32_t mask, uintptr_t data,
                                            int32_t phase);

// 1 when the class is (or already was) registered, 0 on failure.
int ModelViewClassInitialize(HINSTANCE instance, const wchar_t* className);
int ModelViewClassTerminate(HINSTANCE instance, const wchar_t* className);

NKRESULT ModelView_SetView(HWND view, int32_t type, double aspect, const tCAMERASETTINGS* camera,
                           PFNMODELVIEWCAMERA callback, uintptr_t data);
NKRESULT ModelView_SetOptions(HWND view, uint32_t value, uint32_t mask);
NKRESULT ModelView_SetConstraints(HWND view, uint32_t value, uint32_t mask);
// A null box sets the default box and drops the callback; a reference box is drawn beside it.
NKRESULT ModelView_SetBox(HWND view, const tBOUNDINGEDITBOX* box, const tBOUNDINGEDITBOX* reference, IUnknown* mesh,
                          PFNMODELVIEWBOX callback, uintptr_t data);
// Each pointer may be null. 1 when a value does not apply to the view kind (a zoom for a
// perspective view, a field of view for an orthographic one); 0x8000FFFF for another window.
NKRESULT ModelView_SetViewParams(HWND view, const double* zoom, const int32_t* grid, const double* fieldOfView,
                                 const double* x, const double* y, const double* z, const double* rotationSnap);
NKRESULT ModelView_GetViewParams(HWND view, double* zoom, int32_t* grid, double* fieldOfView, double* x, double* y,
                                 double* z, double* rotationSnap);

// What the control holds, for its host and its tests.
uint32_t ModelView_GetHitCode(HWND view);
// The pixel format the OpenGL option asks of the window (double-buffered RGBA, 24 colour, 8 alpha
// and 16 depth bits).
PIXELFORMATDESCRIPTOR ModelView_PixelFormat();
// Whether the view renders with OpenGL (the option is on and a context could be made).
bool ModelView_HasGLContext(HWND view);
// A pixel of the scene as the view renders it (with GL, a pass drawn again and read back, for the
// window's own DC cannot be read; without the GDI parts drawn over it); false outside the view.
bool ModelView_ReadScenePixel(HWND view, POINT at, COLORREF* out);
NKRESULT ModelView_GetBox(HWND view, tBOUNDINGEDITBOX* box);
// A point of the unit box (corners at +-1), of a ring (axis 0-2 at an angle from its start point) or
// the pivot, in client pixels; false when its projection is clipped away.
bool ModelView_BoxPointToClient(HWND view, double x, double y, double z, POINT* out);
bool ModelView_RingPointToClient(HWND view, int axis, double angle, POINT* out);
bool ModelView_PivotToClient(HWND view, POINT* out);
