// The unit box the model view edits: its corners, faces and edges, the corner handles that light
// up under the mouse, and the box mesh a host may hand the view (ITriangleSource), with one made
// of the box's own faces. Drawing (GDI and OpenGL) and the hit tests all read these tables.
#pragma once

#include <windows.h>
#include <unknwn.h>
#include <stdint.h>

#include "result.h"

inline constexpr int kBoxCornerCount = 8, kBoxFaceCount = 6;
// A corner's handle: the circle drawn round it, and how near the mouse must come to take it.
inline constexpr int kBoxHandleRadius = 7, kBoxHandleReach = 5;

// The cube from -1 to +1: corners by index, faces as four corner indexes in order.
extern const double g_BoxCorners[kBoxCornerCount][3];
extern const int g_BoxFaces[kBoxFaceCount][4];

// Edge k of a face joins its corner k to its corner (k + 1) mod 4.
inline void BoxMesh_FaceEdge(int face, int k, int* a, int* b)
{
    *a = g_BoxFaces[face][k];
    *b = g_BoxFaces[face][(k + 1) % 4];
}
// An edge lights up with the handle of a corner it touches (none: corner < 0).
inline bool BoxMesh_EdgeTouches(int a, int b, int corner)
{
    return corner >= 0 && (a == corner || b == corner);
}

// A mesh vertex: position (x, y, z, w), texture (u, v) and two values the view does not read.
struct tMESHVERTEX {
    double x, y, z, w, u, v, extra[2];
};
struct tMESHTRIANGLE {
    tMESHVERTEX v[3];
};

// {6726A4D7-E4C9-43FA-B7C5-304046389972}
extern const IID IID_ITriangleSource;
struct ITriangleSource : public IUnknown {
    // An iteration handle; 0 when there is nothing to draw.
    virtual uintptr_t STDMETHODCALLTYPE Begin() = 0;
    virtual void STDMETHODCALLTYPE End(uintptr_t handle) = 0;
    // 0 when a triangle was delivered, non-zero when the iteration is over.
    virtual int32_t STDMETHODCALLTYPE Next(uintptr_t handle, tMESHTRIANGLE* triangle, uint32_t* flags) = 0;
};

// The box's six faces as twelve triangles (two a face, wound as the face), the texture running
// from 0 to 1 across each face. One reference for the caller.
[[nodiscard]] NKRESULT BoxMesh_CreateTriangleSource(ITriangleSource** out);
