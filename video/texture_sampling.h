// Texture reads of the 3D compositor: a box-filtered average over a rectangle through a
// summed-area table (so that a shrunk image does not alias), and a bilinear sample at a point of
// one of the frame's images, handed to the rasteriser by index through a texture source.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <atomic>
#include <vector>

#include "framework/dibpixel.h"
#include "result.h"

struct tFRAMECACHEENTRY;

// One 8-bit pixel, channels in memory order (blue, green, red, alpha for the engine's frames).
struct tNKRGBA {
    uint8_t c[4];
};
// One table entry: per channel, the sum of the source over columns 0..x and rows 0..y. The sums
// are whole numbers (exact up to 16.8 million pixels of 255), 16 bytes an entry.
struct tSATENTRY {
    uint32_t c[4];
};

// Builds the table of a width x height image (rows srcStride bytes apart, negative for bottom-up
// memory; row 0 of the table is the row at src). tableWidth and tableHeight are not read.
void SummedAreaTable_Prepare(tSATENTRY* table, int32_t tableWidth, int32_t tableHeight, int32_t tableStride,
                             const tNKRGBA* src, int32_t width, int32_t height, int32_t srcStride);
// The integral of the image over [0, x) x [0, y), x and y in 18.14 fixed point.
void SummedAreaTable_SampleCorner(double out[4], const tSATENTRY* table, int32_t tableStride, int32_t x, int32_t y);
// The average over the rectangle (x, y, w, h in 18.14 fixed point, w and h not negative), never
// smaller than one pixel and clamped to the image, each channel divided by 255.
void SummedAreaTable_GetIntegratedTexel(tNKDIBPIXEL* out, const tSATENTRY* table, int32_t width, int32_t height,
                                        int32_t tableStride, int32_t x, int32_t y, int32_t w, int32_t h);

// {7CDAF24C-DA1A-42F0-A5A1-7F651A5D45E1}
inline const GUID IID_ITextureSource = {0x7CDAF24C, 0xDA1A, 0x42F0, {0xA5, 0xA1, 0x7F, 0x65, 0x1A, 0x5D, 0x45, 0xE1}};

// An image of the frame for the texture slots: a frame entry in use and the slot it fills.
struct tTEXTUREIMAGE {
    tFRAMECACHEENTRY* entry;
    int32_t           slot;
};

// The images of one render slice, by slot index (0 to 255).
class CTextureSource : public IUnknown {
public:
    static NKRESULT Create(void* owner, int linearize, CTextureSource** out);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    virtual HRESULT STDMETHODCALLTYPE SetImageList(const std::vector<tTEXTUREIMAGE>* list);
    // Fills slots 0, 1, 2 ... from the list up to the first index no image in use has; the slots
    // after it keep what they had.
    virtual HRESULT STDMETHODCALLTYPE RefreshSlots();
    virtual HRESULT STDMETHODCALLTYPE SetLinearize(int on);
    virtual intptr_t STDMETHODCALLTYPE PassThrough(intptr_t value);
    // The bilinear texel of a slot at u, v (0 left/top to 1 right/bottom), channels / 255 (colour
    // raised to 2.2 when linearising); E_FAIL for an index above 255.
    virtual HRESULT STDMETHODCALLTYPE SampleBilinear(float out[4], int32_t index, double u, double v);

    struct tSLOT {
        const uint8_t* top;
        int32_t        step;
        int32_t        maxX;
        int32_t        maxY;
    };
    const tSLOT& Slot(int32_t i) const { return m_slots[i]; }

private:
    CTextureSource() = default;
    virtual ~CTextureSource() = default;

    std::atomic<LONG>                  m_refs{0};
    void*                              m_owner = nullptr;
    const std::vector<tTEXTUREIMAGE>* m_images = nullptr;
    int                                m_linearize = 0;
    tSLOT                              m_slots[256] = {};
};
