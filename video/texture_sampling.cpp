/*
 * Reduces image pixels to float colours in two ways. One turns an 8-bit image into running sums,
 * after which the average over a rectangle takes four corner reads whatever its size. The other is
 * a reference-counted object with 256 slots of raw pixel pointers: SetImageList hands it a list,
 * RefreshSlots turns the list into slots, and SampleBilinear reads them. The slots hold no
 * reference to their frames, so the entries must stay in use while samples are taken.
 */
#include "video/texture_sampling.h"

#include "video/frame_cache.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <new>

namespace {

// 1.0 in 18.14 fixed point: the left edge of pixel 2 is 32768.
const int32_t kOne = 16384;

const tSATENTRY* Entry(const tSATENTRY* table, int32_t stride, int32_t x, int32_t y)
{
    return reinterpret_cast<const tSATENTRY*>(reinterpret_cast<const uint8_t*>(table) +
                                              static_cast<intptr_t>(stride) * y) +
           x;
}

} // namespace

// Each entry is the sum along its own row so far plus the entry right above it, so rows must be
// filled from row 0 down. A row 1, 2 over a row 3, 4 gives 1, 3 and then 4, 10.
void SummedAreaTable_Prepare(tSATENTRY* table, int32_t, int32_t, int32_t tableStride, const tNKRGBA* src,
                             int32_t width, int32_t height, int32_t srcStride)
{
    for (int32_t y = 0; y < height; ++y) {
        const tNKRGBA* s =
            reinterpret_cast<const tNKRGBA*>(reinterpret_cast<const uint8_t*>(src) + static_cast<intptr_t>(srcStride) * y);
        tSATENTRY* row = const_cast<tSATENTRY*>(Entry(table, tableStride, 0, y));
        const tSATENTRY* above = y > 0 ? Entry(table, tableStride, 0, y - 1) : nullptr;
        uint32_t run[4] = {0, 0, 0, 0};
        for (int32_t x = 0; x < width; ++x) {
            for (int c = 0; c < 4; ++c) {
                run[c] += s[x].c[c];
                row[x].c[c] = run[c] + (above ? above[x].c[c] : 0u);
            }
        }
    }
}

void SummedAreaTable_SampleCorner(double out[4], const tSATENTRY* table, int32_t tableStride, int32_t x, int32_t y)
{
    // An entry includes its own pixel, so the integral up to x blends columns c and c - 1 by the
    // fraction: x = 24576 is 1.5, so c = 1 and fx = 0.5, giving all of pixel 0 and half of pixel
    // 1. Column c is read even when fx is 0, so x must stay below the image's width.
    const int32_t c = x / kOne, r = y / kOne;
    const double fx = static_cast<double>(x % kOne) / kOne, fy = static_cast<double>(y % kOne) / kOne;
    auto at = [&](int32_t cx, int32_t ry, int ch) -> double {
        // Nothing lies before column 0 or row 0, so index -1 counts as an empty sum.
        return cx < 0 || ry < 0 ? 0.0 : static_cast<double>(Entry(table, tableStride, cx, ry)->c[ch]);
    };
    for (int ch = 0; ch < 4; ++ch)
        out[ch] = fy * fx * at(c, r, ch) + fy * (1 - fx) * at(c - 1, r, ch) + fx * (1 - fy) * at(c, r - 1, ch) +
                  (1 - fy) * (1 - fx) * at(c - 1, r - 1, ch);
}

void SummedAreaTable_GetIntegratedTexel(tNKDIBPIXEL* out, const tSATENTRY* table, int32_t width, int32_t height,
                                        int32_t tableStride, int32_t x, int32_t y, int32_t w, int32_t h)
{
    const int64_t ew = std::max(w, kOne), eh = std::max(h, kOne);
    // The left edge is clamped but right is measured from the unclamped x, so a rectangle hanging
    // over the left side averages only its part inside. Width and height must be at least 1 for
    // the clamp to have a valid range.
    const int32_t left = std::clamp(x, 0, (width - 1) * kOne);
    const int32_t top = std::clamp(y, 0, (height - 1) * kOne);
    int64_t right = x + ew, bottom = y + eh;
    // At least one unit past left, so the area below is never zero, and at most one unit short of
    // the far edge, so the corner read stays in the last column.
    right = right < left + 1 ? left + 1 : std::min<int64_t>(right, static_cast<int64_t>(width) * kOne - 1);
    bottom = bottom < top + 1 ? top + 1 : std::min<int64_t>(bottom, static_cast<int64_t>(height) * kOne - 1);
    double rb[4], rt[4], lb[4], lt[4];
    SummedAreaTable_SampleCorner(rb, table, tableStride, static_cast<int32_t>(right), static_cast<int32_t>(bottom));
    SummedAreaTable_SampleCorner(rt, table, tableStride, static_cast<int32_t>(right), top);
    SummedAreaTable_SampleCorner(lb, table, tableStride, left, static_cast<int32_t>(bottom));
    SummedAreaTable_SampleCorner(lt, table, tableStride, left, top);
    const double area = (static_cast<double>(bottom - top) / kOne) * (static_cast<double>(right - left) / kOne);
    for (int c = 0; c < 4; ++c)
        out->c[c] = static_cast<float>((rb[c] - rt[c] - lb[c] + lt[c]) / 255.0 / area);
}

NKRESULT CTextureSource::Create(void* owner, int linearize, CTextureSource** out)
{
    *out = nullptr;
    auto* t = new (std::nothrow) CTextureSource();
    if (!t)
        return NK_E_OUTOFMEMORY;
    t->m_owner = owner;
    t->SetLinearize(linearize);
    // The object starts with no references; this query adds the caller's first one.
    const HRESULT hr = t->QueryInterface(IID_ITextureSource, reinterpret_cast<void**>(out));
    if (FAILED(hr)) {
        delete t;
        return hr;
    }
    return NK_S_OK;
}

HRESULT CTextureSource::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_ITextureSource) {
        AddRef();
        *out = this;
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG CTextureSource::AddRef()
{
    return static_cast<ULONG>(m_refs.fetch_add(1) + 1);
}

ULONG CTextureSource::Release()
{
    const LONG n = m_refs.fetch_sub(1) - 1;
    if (n == 0)
        delete this;
    return static_cast<ULONG>(n);
}

HRESULT CTextureSource::SetImageList(const std::vector<tTEXTUREIMAGE>* list)
{
    // Only the pointer is kept, so the vector must outlive every RefreshSlots that reads it.
    m_images = list;
    return S_OK;
}

HRESULT CTextureSource::RefreshSlots()
{
    if (!m_images)
        return S_OK;
    for (int32_t i = 0; i < 256; ++i) {
        const tTEXTUREIMAGE* found = nullptr;
        for (const tTEXTUREIMAGE& im : *m_images)
            if (im.entry && im.entry->useCount != 0 && im.slot == i) {
                found = &im;
                break;
            }
        if (!found)
            break;   // a gap ends the refresh
        const BITMAPINFOHEADER* h = FrameEntry_GetHeader(found->entry);
        const int32_t height = h->biHeight < 0 ? -h->biHeight : h->biHeight;
        const int32_t rowBytes = ((h->biWidth * h->biBitCount + 31) & ~31) / 8;
        const int32_t stride = found->entry->stride ? std::abs(found->entry->stride) : rowBytes;
        // Bottom-up frames: the top row is the last in memory.
        m_slots[i].top = FrameEntry_GetBits(found->entry) + static_cast<intptr_t>(stride) * (height - 1);
        // The step is negative, so adding it to top moves one row down the picture.
        m_slots[i].step = -stride;
        m_slots[i].maxX = h->biWidth - 1;
        m_slots[i].maxY = height - 1;
    }
    return S_OK;
}

HRESULT CTextureSource::SetLinearize(int on)
{
    m_linearize = on;
    return S_OK;
}

intptr_t CTextureSource::PassThrough(intptr_t value)
{
    return value;
}

HRESULT CTextureSource::SampleBilinear(float out[4], int32_t index, double u, double v)
{
    if (index < 0 || index > 255)
        return E_FAIL;
    const tSLOT& s = m_slots[index];
    if (!s.top)
        return E_FAIL;
    // maxX is the last column, so u = 1 lands exactly on it and c1 stays at c. With maxX = 3, u =
    // 0.5 gives 1.5, halfway between columns 1 and 2.
    const double fxr = s.maxX * std::clamp(u, 0.0, 1.0), fyr = s.maxY * std::clamp(v, 0.0, 1.0);
    const int32_t c = static_cast<int32_t>(fxr), r = static_cast<int32_t>(fyr);
    const double fx = fxr - c, fy = fyr - r;
    const int32_t c1 = c < s.maxX ? c + 1 : c, r1 = r < s.maxY ? r + 1 : r;
    auto p = [&](int32_t x, int32_t y, int ch) {
        return static_cast<double>(s.top[static_cast<intptr_t>(s.step) * y + x * 4 + ch]);
    };
    for (int ch = 0; ch < 4; ++ch) {
        double value = (fx * fy * p(c1, r1, ch) + (1 - fx) * fy * p(c, r1, ch) + fx * (1 - fy) * p(c1, r, ch) +
                        (1 - fx) * (1 - fy) * p(c, r, ch)) /
                       255.0;
        // Applied to the blended value, and to colour only: alpha stays linear.
        if (m_linearize && ch < 3)
            value = pow(value, 2.2);
        out[ch] = static_cast<float>(value);
    }
    return S_OK;
}
