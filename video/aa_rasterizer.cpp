/*
 * Turns rows of polygon pieces into pixels with 16 x 16 sub-pixel coverage. Render asks the source
 * for the pieces of one row, sorts them by first column and gives them to RenderRow, which keeps
 * the pieces touching the current column in front-to-back order. CompositeThrough then splits the
 * pixel's open sub-pixels among them, while UpdatePiece works out each piece's mask and shaded
 * colour on demand. The finished row of premultiplied floats is written to the destination, and
 * the source is advanced. Masks come from process-wide tables built once on first use; a source
 * must be set before Render draws anything.
 */
#include "video/aa_rasterizer.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

namespace {

// 16384 is 2 to the 14th, which the shifts by 14 in AaMask_Edge rely on. Divided by kSub it gives
// 16, the side of a mask.
constexpr int32_t kFix = 16384;    // 18.14: units per pixel
constexpr int32_t kSub = 1024;     // units per sub-pixel

uint8_t g_BitCount[256];
tAAMASK* g_EdgeMasks;              // 65,536 masks by (x0, y0, x1, y1) in sub-pixels
std::once_flag g_TablesOnce;

// Runs once, through EnsureTables. The bit counts are filled first, so they are valid even if the
// edge table cannot be allocated; Lookup then answers with empty masks.
void BuildTables()
{
    for (int i = 0; i < 256; ++i) {
        int n = 0;
        for (int b = i; b; b >>= 1)
            n += b & 1;
        g_BitCount[i] = static_cast<uint8_t>(n);
    }
    g_EdgeMasks = new (std::nothrow) tAAMASK[65536]();
    if (!g_EdgeMasks)
        return;
    for (int x0 = 0; x0 < 16; ++x0)
        for (int y0 = 0; y0 < 16; ++y0)
            for (int x1 = 0; x1 < 16; ++x1)
                for (int y1 = 0; y1 < 16; ++y1) {
                    // Lookup must build its index in this same order. For x0 = 1, y0 = 2, x1 = 3,
                    // y1 = 4 it is ((2 * 16 + 1) * 16 + 4) * 16 + 3 = 8515.
                    tAAMASK& m = g_EdgeMasks[((y0 * 16 + x0) * 16 + y1) * 16 + x1];
                    // Marks row r from a column to the right end; each word holds two rows. Row 3
                    // from column 12 sets bits 60 to 63, the top four bits of word 1.
                    auto setRow = [&](int r, int from) {
                        for (int c = std::max(from, 0); c < 16; ++c)
                            m.bits[(r * 16 + c) >> 5] |= 1u << ((r * 16 + c) & 31);
                    };
                    // An edge within one sub-row has no height to divide by, so it takes the
                    // middle of its two columns.
                    if (y0 == y1) {
                        setRow(y0, x0 + (x1 - x0) / 2);
                        continue;
                    }
                    // Both end rows are included. The edge from (0, 0) to (15, 15) starts row r at
                    // column r and covers 16 + 15 + ... + 1 = 136 sub-pixels.
                    for (int r = std::min(y0, y1); r <= std::max(y0, y1); ++r)
                        setRow(r, x0 + (r - y0) * (x1 - x0) / (y1 - y0));
                }
}

void EnsureTables()
{
    std::call_once(g_TablesOnce, BuildTables);
}

const tAAMASK kEmpty = {};

// Rounds up for either sign, since division truncates towards zero: with d = 1024, 1025 gives 2
// and -1500 gives -1.
int32_t CeilDiv(int64_t v, int32_t d)
{
    return static_cast<int32_t>(v >= 0 ? (v + d - 1) / d : -((-v) / d));
}

// The table entry of an edge given in 18.14 relative to the pixel's left side and the row's top.
void Lookup(tAAMASK* out, int64_t x0, int64_t y0, int64_t x1, int64_t y1)
{
    // Rows are half-open: an edge ending at y = 5000 takes sub-rows up to 4 and one starting there
    // begins at 5, so edges that meet share no row. The caller must pass the upper end first. An
    // edge from 5000 to 5100 crosses no sub-row start and gives an empty mask.
    int32_t X0 = CeilDiv(x0, kSub), Y0 = CeilDiv(y0, kSub), X1 = CeilDiv(x1, kSub), Y1 = CeilDiv(y1, kSub) - 1;
    if (Y1 < Y0 || !g_EdgeMasks) {
        *out = kEmpty;
        return;
    }
    // Rounding up can give 16, as for x = 16000, and the clamp keeps the table index in range.
    X0 = std::clamp(X0, 0, 15);
    Y0 = std::clamp(Y0, 0, 15);
    X1 = std::clamp(X1, 0, 15);
    Y1 = std::clamp(Y1, 0, 15);
    *out = g_EdgeMasks[((Y0 * 16 + X0) * 16 + Y1) * 16 + X1];
}

// A full mask carries zero bits, so the flag has to be looked at before the bits, here and in the
// other helpers.
void MaskOr(tAAMASK* out, const tAAMASK& a, const tAAMASK& b)
{
    if (a.full || b.full) {
        *out = kEmpty;
        out->full = 1;
        return;
    }
    for (int i = 0; i < 8; ++i)
        out->bits[i] = a.bits[i] | b.bits[i];
    out->full = 0;
}

void MaskAnd(tAAMASK* out, const tAAMASK& a, const tAAMASK& b)
{
    if (a.full) {
        *out = b;
        return;
    }
    if (b.full) {
        *out = a;
        return;
    }
    for (int i = 0; i < 8; ++i)
        out->bits[i] = a.bits[i] & b.bits[i];
    out->full = 0;
}

// Never sets the full flag, even when all 256 bits come out set; AaMask_Count still returns 256
// for such a mask.
void MaskXor(tAAMASK* out, const tAAMASK& a, const tAAMASK& b)
{
    for (int i = 0; i < 8; ++i) {
        const uint32_t x = a.full ? ~0u : a.bits[i];
        const uint32_t y = b.full ? ~0u : b.bits[i];
        out->bits[i] = x ^ y;
    }
    out->full = 0;
}

// a AND NOT b.
void MaskAndNot(tAAMASK* out, const tAAMASK& a, const tAAMASK& b)
{
    if (b.full) {
        *out = kEmpty;
        return;
    }
    for (int i = 0; i < 8; ++i)
        out->bits[i] = (a.full ? ~0u : a.bits[i]) & ~b.bits[i];
    out->full = 0;
}

bool MaskAny(const tAAMASK& m)
{
    if (m.full)
        return true;
    for (int i = 0; i < 8; ++i)
        if (m.bits[i])
            return true;
    return false;
}

int64_t Fix(double v)
{
    // To the nearest unit: a corner a hair short of a pixel boundary must not lose a column.
    return llround(v * kFix);
}

// A piece's mask and colour at column x.
void UpdatePiece(tAAFRAGMENT* f, int32_t x, uint32_t flags)
{
    // Compositing can reach the same piece twice in a column, through the covered and the open
    // sub-pixels, so the mask and colour are kept until the column changes.
    if (f->colourColumn == x)
        return;
    f->colourColumn = x;
    // Either depth flag empties the mask, so the piece adds nothing. Both are set in the initial
    // flags and have to be cleared with SetFlags before anything is drawn.
    if (flags & (AAF_DEPTHORDER | AAF_DEPTHMASK)) {
        f->mask = kEmpty;
    } else if (f->runCount > 0 && x >= f->runFirst && x < f->runFirst + f->runCount) {
        f->mask = kEmpty;
        f->mask.full = 1;
    } else {
        // Each edge mask holds what lies right of that edge, so their XOR is the part between
        // them: edges at sub-columns 4 and 12 leave columns 4 to 11, or 128 sub-pixels for a full
        // row. The 32-bit product needs x below 131,071.
        const int32_t a = x * kFix, b = a + kFix;
        const int32_t top = static_cast<int32_t>(Fix(f->v[0].y)), bottom = static_cast<int32_t>(Fix(f->v[1].y));
        tAAMASK l, r;
        AaMask_Edge(&l, static_cast<int32_t>(Fix(f->v[0].x)), top, static_cast<int32_t>(Fix(f->v[1].x)), bottom, a, b);
        AaMask_Edge(&r, static_cast<int32_t>(Fix(f->v[2].x)), top, static_cast<int32_t>(Fix(f->v[3].x)), bottom, a, b);
        MaskXor(&f->mask, l, r);
    }
    memset(f->colour, 0, sizeof(f->colour));
    uint32_t served = 0;
    tAASHADEINPUT in = {};
    for (IAaShader* s = f->shader; s; s = s->Next()) {
        // Inputs already computed for an earlier shader in the chain are reused. Each shader
        // receives the colour left by the one before it.
        const uint32_t needs = s->GetNeeds() & ~served;
        if (needs & AANEED_TEXCOORD) {
            // At the column's middle.
            const double d = x + 0.5 - f->xOrigin;
            // 1/w, u/w and v/w change linearly across the row, while u and v do not, so the
            // division happens at each column. With 1/w = 0.5 and u/w = 0.25, w is 2 and u is 0.5.
            const double w = 1.0 / (d * f->dwdx + f->w0);
            in.w = w;
            in.u = std::clamp(w * (d * f->dudx + f->u0), 0.0, 1.0);
            in.v = std::clamp(w * (d * f->dvdx + f->v0), 0.0, 1.0);
            if (needs & AANEED_FOOTPRINT) {
                // Takes the larger of the step per column and the step per row by magnitude, and
                // keeps its sign.
                in.du = w * f->dudx;
                if (fabs(w * f->altDu) > fabs(in.du))
                    in.du = w * f->altDu;
                in.dv = w * f->dvdx;
                if (fabs(w * f->altDv) > fabs(in.dv))
                    in.dv = w * f->altDv;
                in.zero = 0.0;
            }
        }
        served |= needs;
        in.needs = served;
        s->Shade(f->colour, &in);
    }
}

// The colour is premultiplied and already weighted by coverage; count is the number of sub-pixels
// covered, 0 to 256.
struct tCOLUMNRESULT {
    double  c[4];
    int32_t count;
};

// Composites the ordered pieces from k on through the open sub-pixels M.
tCOLUMNRESULT CompositeThrough(std::vector<tAAFRAGMENT*>& set, size_t k, const tAAMASK& M, int32_t x, uint32_t flags)
{
    // Splits M into the sub-pixels this piece covers and the rest, composites the later pieces
    // through each part and adds the two. k must be a valid index; the return for the last piece
    // ends the recursion.
    tAAFRAGMENT* p = set[k];
    UpdatePiece(p, x, flags);
    tCOLUMNRESULT out = {};
    if (p->mask.full && M.full && p->colour[3] >= 0.999999f) {
        // Covers the whole pixel and hides everything behind it.
        for (int i = 0; i < 4; ++i)
            out.c[i] = p->colour[i];
        out.count = 256;
        return out;
    }
    tAAMASK K;
    MaskAnd(&K, p->mask, M);
    const int32_t n = AaMask_Count(&K);
    if (k + 1 == set.size()) {
        for (int i = 0; i < 4; ++i)
            out.c[i] = n ? p->colour[i] * n / 256.0 : 0.0;
        out.count = n;
        return out;
    }
    tCOLUMNRESULT behind = {};
    tAAMASK rest;
    MaskAndNot(&rest, M, p->mask);
    if (MaskAny(rest))
        behind = CompositeThrough(set, k + 1, rest, x, flags);
    double covered[4] = {0, 0, 0, 0};
    const double alpha = p->colour[3];
    if (alpha < 0.999999 && n > 0) {
        // The result behind is already weighted by its coverage, so 256 / n scales it back to the
        // covered part before the whole is weighted again. With n = 128, alpha 0.5, a piece colour
        // of 0.5 and 0.5 from behind, the sum is (0.5 + 0.5 * 0.5 * 2) * 0.5 = 0.5.
        const tCOLUMNRESULT q = CompositeThrough(set, k + 1, K, x, flags);
        for (int i = 0; i < 4; ++i)
            covered[i] = q.count > 0 ? (p->colour[i] + (1 - alpha) * q.c[i] * 256.0 / n) * n / 256.0
                                     : p->colour[i] * n / 256.0;
    } else {
        for (int i = 0; i < 4; ++i)
            covered[i] = p->colour[i] * n / 256.0;
    }
    for (int i = 0; i < 4; ++i)
        out.c[i] = covered[i] + behind.c[i];
    // What shows through the translucent piece is not counted again, since n already includes
    // those sub-pixels.
    out.count = std::min(n + behind.count, 256);
    return out;
}

// Renders one row of pieces (sorted by first column) into four floats a pixel.
void RenderRow(std::vector<tAAFRAGMENT>& pieces, int32_t left, int32_t width, float* row, uint32_t flags)
{
    // The pieces touching the current column, as pointers into pieces, which must not grow or be
    // reordered while the row is drawn.
    std::vector<tAAFRAGMENT*> set;
    size_t next = 0;
    bool changed = true;
    auto step = [&](int32_t x) {
        // Goes backwards so that an erase does not shift the entries still to be checked. The end
        // column is exclusive.
        for (size_t i = set.size(); i-- > 0;)
            if (set[i]->endColumn <= x) {
                set.erase(set.begin() + static_cast<ptrdiff_t>(i));
                changed = true;
            }
        while (next < pieces.size() && pieces[next].firstColumn <= x) {
            if (pieces[next].endColumn > x) {
                set.push_back(&pieces[next]);
                changed = true;
            }
            ++next;
        }
    };
    for (int32_t x = std::min(0, left); x < left; ++x)
        step(x);
    changed = true;
    for (int32_t x = left; x < left + width; ++x) {
        step(x);
        if (set.size() >= 2 && changed) {
            // Bubble passes, larger order first.
            for (bool swapped = true; swapped;) {
                swapped = false;
                // The strict comparison keeps pieces of equal order as they arrived; swapping
                // equals would keep the passes going forever.
                for (size_t i = 0; i + 1 < set.size(); ++i)
                    if (set[i]->order < set[i + 1]->order) {
                        std::swap(set[i], set[i + 1]);
                        swapped = true;
                    }
            }
        }
        changed = false;
        float* px = row + static_cast<size_t>(x - left) * 4;
        if (set.empty()) {
            px[0] = px[1] = px[2] = px[3] = 0.0f;
            continue;
        }
        tAAMASK all = {};
        all.full = 1;
        const tCOLUMNRESULT r = CompositeThrough(set, 0, all, x, flags);
        for (int i = 0; i < 4; ++i)
            px[i] = static_cast<float>(r.c[i]);
    }
}

// Truncates and then clamps, so callers add 0.5 to round: 0.5 * 255 + 0.5 gives 128.
uint8_t Byte(double v)
{
    return static_cast<uint8_t>(std::clamp(static_cast<int32_t>(v), 0, 255));
}

} // namespace

void AaMask_Edge(tAAMASK* out, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t a, int32_t b)
{
    EnsureTables();
    // The edge lies left of the pixel, so every sub-row it spans is covered across the full width.
    if (x0 <= a && x1 <= a) {
        Lookup(out, 0, y0, 0, y1);
        return;
    }
    if (x0 >= b && x1 >= b) {
        *out = kEmpty;
        return;
    }
    if (x0 >= a && x0 < b && x1 >= a && x1 < b) {
        Lookup(out, x0 - a, y0, x1 - a, y1);
        return;
    }
    int64_t X0 = x0, Y0 = y0, X1 = x1, Y1 = y1;
    // Works from left to right from here on. The flag remembers that the edge then runs upwards,
    // because Lookup needs the upper end first.
    const bool swapped = X0 > X1;
    if (swapped) {
        std::swap(X0, X1);
        std::swap(Y0, Y1);
    }
    // The divisor cannot be 0: a vertical edge was settled by one of the three cases above. The
    // slope is in row units per pixel, scaled by 16384.
    const int64_t slope = ((Y1 - Y0) * kFix) / (X1 - X0);
    tAAMASK leftPart = kEmpty;
    bool hasLeft = false;
    // Where the edge is still left of the pixel, its sub-rows are covered in full. For a = 0, an
    // edge from (-16384, 0) to (16384, 16384) has slope 8192 and enters at ya = 8192, so the upper
    // eight sub-rows are full and the lower eight follow the edge.
    if (X0 < a) {
        const int64_t ya = Y0 + ((slope * (a - X0)) >> 14);
        if (swapped)
            Lookup(&leftPart, 0, ya, 0, Y0);
        else
            Lookup(&leftPart, 0, Y0, 0, ya);
        hasLeft = true;
        X0 = a;
        Y0 = ya;
    }
    // Past the right side the edge covers nothing in this pixel, so it is cut at the last unit
    // inside.
    if (X1 >= b) {
        Y1 = Y0 + ((slope * (b - 1 - X0)) >> 14);
        X1 = b - 1;
    }
    tAAMASK inside;
    if (swapped)
        Lookup(&inside, X1 - a, Y1, X0 - a, Y0);
    else
        Lookup(&inside, X0 - a, Y0, X1 - a, Y1);
    if (hasLeft)
        MaskOr(out, leftPart, inside);
    else
        *out = inside;
}

int32_t AaMask_Count(const tAAMASK* m)
{
    EnsureTables();
    if (m->full)
        return 256;
    int32_t n = 0;
    for (int i = 0; i < 8; ++i) {
        const uint32_t w = m->bits[i];
        n += g_BitCount[w & 0xFF] + g_BitCount[(w >> 8) & 0xFF] + g_BitCount[(w >> 16) & 0xFF] + g_BitCount[w >> 24];
    }
    return n;
}

// The count starts at 0, so the AddRef gives the caller the one reference it must release. Returns
// null when memory runs out.
CAaRasterizer* CAaRasterizer::Create()
{
    EnsureTables();
    auto* r = new (std::nothrow) CAaRasterizer();
    if (r)
        r->AddRef();
    return r;
}

CAaRasterizer::~CAaRasterizer()
{
    if (m_source)
        m_source->Release();
}

HRESULT CAaRasterizer::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IAaRasterizer)) {
        *out = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG CAaRasterizer::AddRef()
{
    return static_cast<ULONG>(m_refs.fetch_add(1) + 1);
}

ULONG CAaRasterizer::Release()
{
    // The count is kept in a local because the object may be gone by the return.
    const LONG n = m_refs.fetch_sub(1) - 1;
    if (n == 0)
        delete this;
    return static_cast<ULONG>(n);
}

HRESULT CAaRasterizer::SetSource(IUnknown* source)
{
    // The new source is referenced before the old one is released, so setting the same source
    // again cannot destroy it. Null clears the source.
    if (source)
        source->AddRef();
    if (m_source)
        m_source->Release();
    m_source = source;
    return S_OK;
}

HRESULT CAaRasterizer::SetFlags(uint32_t mask, uint32_t value)
{
    // Changes only the bits in mask: from the initial 7, a mask of 3 with value 0 leaves 4.
    m_flags = (m_flags & ~mask) | (value & mask);
    return S_OK;
}

HRESULT CAaRasterizer::SetGammaMode(int32_t mode)
{
    m_gammaMode = mode;
    // The curve is the same for every mode but 4, and the table is filled when such a mode first
    // arrives. Entry 1024, about a quarter of full brightness, becomes 136.
    if (mode != 4 && mode != m_gammaTableMode) {
        for (int i = 0; i < 4096; ++i)
            m_gamma[i] = static_cast<uint8_t>(static_cast<int32_t>(pow(i / 4095.0, 1 / 2.2) * 255 + 0.5));
        m_gammaTableMode = mode;
    }
    return S_OK;
}

HRESULT CAaRasterizer::Reserved()
{
    return S_OK;
}

HRESULT CAaRasterizer::Render(uint8_t* top, int32_t width, int32_t height, int32_t rowStep, int32_t pixelType,
                              double, const RECT* rect, int32_t rowStepCount, int64_t)
{
    const bool blend = (m_flags & AAF_BLEND) != 0;
    // Blending over float rows is allowed too: a 3D group over a float frame must not lose it.
    if (pixelType != 28 && pixelType != 29 && pixelType != 32)
        return E_NOTIMPL;
    // Without a source the call succeeds and leaves the destination untouched, even when not
    // blending.
    if (!m_source)
        return S_OK;
    if (!top || width <= 0 || height <= 0)
        return E_INVALIDARG;
    IAaRowSource* rows = nullptr;
    HRESULT hr = m_source->QueryInterface(IID_IAaRowSource, reinterpret_cast<void**>(&rows));
    if (FAILED(hr))
        return hr;
    RECT region = rect ? *rect : RECT{0, 0, width, height};
    // A rectangle outside the frame leaves no rows or no width; the loop is then skipped, but the
    // frame is still begun and ended.
    region.left = std::max<LONG>(region.left, 0);
    region.top = std::max<LONG>(region.top, 0);
    region.right = std::min<LONG>(region.right, width);
    region.bottom = std::min<LONG>(region.bottom, height);
    const int32_t rw = region.right - region.left;
    const int32_t stepRows = rowStepCount > 0 ? rowStepCount : 1;
    void* handle = nullptr;
    hr = rows->BeginFrame(&handle, region.top);
    if (FAILED(hr)) {
        rows->Release();
        return hr;
    }
    HRESULT result = S_OK;
    std::vector<tAAFRAGMENT> pieces;
    std::vector<float> scratch;
    try {
        // The width is held at 0 or more because a negative one would turn into a huge size.
        scratch.assign(static_cast<size_t>(std::max(rw, 0)) * 4, 0.0f);
    } catch (const std::bad_alloc&) {
        result = E_OUTOFMEMORY;
    }
    for (int32_t y = region.top; SUCCEEDED(result) && y < region.bottom && rw > 0; y += stepRows) {
        // Widened before multiplying, so a negative row step works for images stored bottom up.
        uint8_t* dst = top + static_cast<intptr_t>(rowStep) * y;
        pieces.clear();
        for (;;) {
            tAAFRAGMENT f = {};
            f.colourColumn = -1;
            IAaShader* shader = nullptr;
            const HRESULT got = rows->NextFragment(&f, &shader, handle);
            // Negative is an error that ends the frame, 0 delivers a piece, and a positive value
            // ends the row. Each piece's shader reference is owned here and released once the row
            // is drawn or given up.
            if (got < 0) {
                result = got;
                break;
            }
            if (got != 0)
                break;
            f.shader = shader;
            try {
                pieces.push_back(f);
            } catch (const std::bad_alloc&) {
                if (shader)
                    shader->Release();
                result = E_OUTOFMEMORY;
                break;
            }
        }
        if (FAILED(result)) {
            for (tAAFRAGMENT& f : pieces)
                if (f.shader)
                    f.shader->Release();
            break;
        }
        if (!pieces.empty()) {
            std::stable_sort(pieces.begin(), pieces.end(),
                             [](const tAAFRAGMENT& a, const tAAFRAGMENT& b) { return a.firstColumn < b.firstColumn; });
            RenderRow(pieces, region.left, rw, scratch.data(), m_flags);
            for (tAAFRAGMENT& f : pieces)
                if (f.shader)
                    f.shader->Release();
            for (int32_t i = 0; i < rw; ++i) {
                const float* c = &scratch[static_cast<size_t>(i) * 4];
                const double a = c[3];
                if (pixelType == 32) {
                    float* p = reinterpret_cast<float*>(dst) + static_cast<size_t>(region.left + i) * 4;
                    // A pixel with practically no alpha keeps its old content when blending and is
                    // cleared otherwise.
                    if (a <= 0.000001) {
                        if (!blend)
                            p[0] = p[1] = p[2] = p[3] = 0.0f;
                        continue;
                    }
                    for (int ch = 0; ch < 4; ++ch)
                        p[ch] = blend ? static_cast<float>(p[ch] * (1 - a) + c[ch]) : c[ch];
                    continue;
                }
                uint8_t* p = dst + static_cast<size_t>(region.left + i) * 4;
                if (a <= 0.000001) {
                    if (!blend)
                        p[0] = p[1] = p[2] = p[3] = 0;
                    continue;
                }
                if (blend) {
                    // The colour is premultiplied, so only the destination is scaled: 200 under
                    // alpha 0.5 and colour 0.25 becomes 100 + 63.75 + 0.5, stored as 164. The
                    // gamma table is not used when blending.
                    for (int ch = 0; ch < 4; ++ch)
                        p[ch] = Byte(p[ch] * (1 - a) + c[ch] * 255.0 + 0.5);
                } else if (m_gammaMode != 4) {
                    for (int ch = 0; ch < 3; ++ch)
                        p[ch] = m_gamma[std::clamp(static_cast<int32_t>(c[ch] * 4095.0 + 0.5), 0, 4095)];
                    p[3] = Byte(a * 255.0 + 0.5);
                } else {
                    for (int ch = 0; ch < 4; ++ch)
                        p[ch] = Byte(c[ch] * 255.0 + 0.5);
                }
            }
        } else if (!blend) {
            memset(dst + static_cast<size_t>(region.left) * (pixelType == 32 ? 16 : 4), 0,
                   static_cast<size_t>(rw) * (pixelType == 32 ? 16 : 4));
        }
        // Keeps the source in step with y: with a row step count of 2, rows 0, 2, 4 are drawn and
        // the source advances twice after each. A failure here also ends the outer loop.
        for (int32_t k = 0; k < stepRows; ++k) {
            const HRESULT adv = rows->AdvanceRow(handle);
            if (FAILED(adv)) {
                result = adv;
                break;
            }
        }
    }
    // Reached after errors as well, so each successful BeginFrame is matched; the result reported
    // is that of the drawing.
    rows->EndFrame(handle);
    rows->Release();
    return result;
}
