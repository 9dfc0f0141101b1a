// The unit box's tables and the triangle source made of its faces.
#include "motion/box_mesh.h"

#include <new>

// Holds the corner and face tables of the cube from -1 to +1 and walks the faces as triangles. A
// counter runs over twelve triangles, two to a face, and each vertex is looked up first in the
// face table, then in the corner table. Begin puts the counter back to the start, so two passes
// over one object cannot overlap.
const double g_BoxCorners[kBoxCornerCount][3] = {{-1, 1, -1}, {1, 1, -1}, {1, -1, -1}, {-1, -1, -1},
                                                  {-1, 1, 1},  {1, 1, 1},  {1, -1, 1},  {-1, -1, 1}};
// The corner order fixes the winding, on which the model view's face culling and its inside test
// depend.
const int g_BoxFaces[kBoxFaceCount][4] = {{0, 1, 2, 3}, {7, 6, 5, 4}, {4, 0, 3, 7},
                                          {1, 5, 6, 2}, {4, 5, 1, 0}, {3, 2, 6, 7}};

const IID IID_ITriangleSource = {0x6726A4D7, 0xE4C9, 0x43FA, {0xB7, 0xC5, 0x30, 0x40, 0x46, 0x38, 0x99, 0x72}};

namespace {

class CBoxTriangles final : public ITriangleSource {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_ITriangleSource)) {
            *out = static_cast<ITriangleSource*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG n = InterlockedDecrement(&refs_);
        if (n == 0)
            delete this;
        return static_cast<ULONG>(n);
    }
    // One iteration at a time: the handle is always 1 and the object keeps the place.
    uintptr_t STDMETHODCALLTYPE Begin() override
    {
        next_ = 0;
        return 1;
    }
    void STDMETHODCALLTYPE End(uintptr_t) override {}
    int32_t STDMETHODCALLTYPE Next(uintptr_t handle, tMESHTRIANGLE* triangle, uint32_t* flags) override
    {
        if (handle != 1 || !triangle || next_ >= 2 * kBoxFaceCount)
            return 1;
        // Triangle 7 is the second half of face 3.
        const int face = next_ / 2, half = next_ % 2;
        ++next_;
        // Corners 0, 1, 2 and 0, 2, 3 of the face, with the face's texture square under them.
        static const int kPick[2][3] = {{0, 1, 2}, {0, 2, 3}};
        static const double kUV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 3; ++i) {
            const int k = kPick[half][i], c = g_BoxFaces[face][k];
            // The position gets w = 1, so matrices with a translation move it.
            triangle->v[i] = {g_BoxCorners[c][0], g_BoxCorners[c][1], g_BoxCorners[c][2], 1, kUV[k][0], kUV[k][1], {0, 0}};
        }
        if (flags)
            *flags = 0;
        return 0;
    }

private:
    // Starts with the creator's reference, which BoxMesh_CreateTriangleSource hands to its caller.
    LONG refs_ = 1;
    int next_ = 0;
};

} // namespace

NKRESULT BoxMesh_CreateTriangleSource(ITriangleSource** out)
{
    if (!out)
        return NK_E_POINTER;
    *out = new (std::nothrow) CBoxTriangles();
    return *out ? NK_S_OK : NK_E_OUTOFMEMORY;
}
