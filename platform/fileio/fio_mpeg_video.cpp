// MPEG-1 video: I and P pictures, one slice a macroblock row, macroblocks predicted from the
// same place in the reference picture or coded intra where that costs less. The quantiser scale
// follows the bit rate slice by slice.
#include "platform/fileio/fio_mpeg.h"

#include <math.h>
#include <string.h>

#include <algorithm>

namespace fio {
namespace mpeg {

void CBitWriter::Put(uint32_t value, int bits)
{
    for (int i = bits - 1; i >= 0; --i) {
        m_acc = (m_acc << 1) | ((value >> i) & 1u);
        if (++m_used == 8) {
            m_bytes.push_back(static_cast<uint8_t>(m_acc));
            m_acc = 0;
            m_used = 0;
        }
    }
}

void CBitWriter::AlignZero()
{
    if (m_used)
        Put(0, 8 - m_used);
}

void CBitWriter::StartCode(uint32_t code)
{
    AlignZero();
    Put(0x000001, 24);
    Put(code & 0xFF, 8);
}

void CBitWriter::Flush()
{
    AlignZero();
}

namespace {

constexpr double kPi = 3.14159265358979323846;

struct tVLC {
    uint16_t code;
    uint8_t bits;
};

// Coded block patterns 1 to 63 (bit 5 the first luminance block, bit 0 Cr).
const tVLC kCodedBlockPattern[64] = {
    {0, 0},      {0xB, 5},    {0x9, 5},    {0xD, 6},    {0xD, 4},    {0x17, 7},   {0x13, 7},   {0x1F, 8},
    {0xC, 4},    {0x16, 7},   {0x12, 7},   {0x1E, 8},   {0x13, 5},   {0x1B, 8},   {0x17, 8},   {0x13, 8},
    {0xB, 4},    {0x15, 7},   {0x11, 7},   {0x1D, 8},   {0x11, 5},   {0x19, 8},   {0x15, 8},   {0x11, 8},
    {0xF, 6},    {0xF, 8},    {0xD, 8},    {0x3, 9},    {0xF, 5},    {0xB, 8},    {0x7, 8},    {0x7, 9},
    {0xA, 4},    {0x14, 7},   {0x10, 7},   {0x1C, 8},   {0xE, 6},    {0xE, 8},    {0xC, 8},    {0x2, 9},
    {0x10, 5},   {0x18, 8},   {0x14, 8},   {0x10, 8},   {0xE, 5},    {0xA, 8},    {0x6, 8},    {0x6, 9},
    {0x12, 5},   {0x1A, 8},   {0x16, 8},   {0x12, 8},   {0xD, 5},    {0x9, 8},    {0x5, 8},    {0x5, 9},
    {0xC, 5},    {0x8, 8},    {0x4, 8},    {0x4, 9},    {0x7, 3},    {0xA, 5},    {0x8, 5},    {0xC, 6},
};

// DCT coefficients as (run, level) pairs with level 1 to 4 and short codes; the sign bit follows.
// Anything else is escaped. (0, 1) has its own code as a block's first coefficient.
struct tCOEFVLC {
    uint8_t run, level;
    uint16_t code;
    uint8_t bits;
};
const tCOEFVLC kCoefficients[] = {
    {0, 1, 0x3, 2},    {1, 1, 0x3, 3},    {0, 2, 0x4, 4},    {2, 1, 0x5, 4},    {0, 3, 0x5, 5},
    {3, 1, 0x7, 5},    {4, 1, 0x6, 5},    {1, 2, 0x6, 6},    {5, 1, 0x7, 6},    {6, 1, 0x5, 6},
    {7, 1, 0x4, 6},    {0, 4, 0x6, 7},    {2, 2, 0x4, 7},    {8, 1, 0x7, 7},    {9, 1, 0x5, 7},
    {0, 5, 0x26, 8},   {0, 6, 0x21, 8},   {1, 3, 0x25, 8},   {3, 2, 0x24, 8},   {10, 1, 0x27, 8},
    {11, 1, 0x23, 8},  {12, 1, 0x22, 8},  {13, 1, 0x20, 8},  {0, 7, 0xA, 10},   {1, 4, 0xC, 10},
    {2, 3, 0xB, 10},   {4, 2, 0xF, 10},   {5, 2, 0x9, 10},   {14, 1, 0xE, 10},  {15, 1, 0xD, 10},
    {16, 1, 0x8, 10},
};

// The lookup by run and level (level 1 to 5 kept; 0 bits: escape).
struct tCOEFTABLE {
    tVLC at[64][8] = {};
    tCOEFTABLE()
    {
        for (const tCOEFVLC& c : kCoefficients)
            at[c.run][c.level] = {c.code, c.bits};
    }
};
const tCOEFTABLE kCoef;

const tVLC kDcLuma[9] = {{0x4, 3}, {0x0, 2}, {0x1, 2}, {0x5, 3}, {0x6, 3}, {0xE, 4}, {0x1E, 5}, {0x3E, 6}, {0x7E, 7}};
const tVLC kDcChroma[9] = {{0x0, 2}, {0x1, 2}, {0x2, 2}, {0x6, 3}, {0xE, 4}, {0x1E, 5}, {0x3E, 6}, {0x7E, 7}, {0xFE, 8}};

// The intra weights, sent in every sequence header (row by row).
const uint8_t kIntraWeights[64] = {
    8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37, 19, 22, 26, 27, 29, 34, 34, 38,
    22, 22, 26, 27, 29, 34, 37, 40, 22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32, 35, 40, 48, 58,
    26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83,
};

// The zig-zag order: scan position to row-major index.
struct tZIGZAG {
    uint8_t at[64];
    tZIGZAG()
    {
        int32_t i = 0;
        for (int32_t s = 0; s < 15; ++s) {
            for (int32_t k = 0; k <= s; ++k) {
                const int32_t a = (s & 1) ? k : s - k;   // row
                const int32_t b = s - a;
                if (a < 8 && b < 8)
                    at[i++] = static_cast<uint8_t>(a * 8 + b);
            }
        }
    }
};
const tZIGZAG kZigzag;

struct tDCTBASIS {
    float c[8][8];   // c[u][x]
    tDCTBASIS()
    {
        for (int u = 0; u < 8; ++u)
            for (int x = 0; x < 8; ++x)
                c[u][x] = static_cast<float>((u == 0 ? sqrt(0.5) : 1.0) * 0.5 * cos((2 * x + 1) * u * kPi / 16.0));
    }
};
const tDCTBASIS kBasis;

void ForwardDct(const float in[64], float out[64])
{
    float t[64];
    for (int y = 0; y < 8; ++y)
        for (int u = 0; u < 8; ++u) {
            float s = 0;
            for (int x = 0; x < 8; ++x)
                s += kBasis.c[u][x] * in[y * 8 + x];
            t[y * 8 + u] = s;
        }
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            float s = 0;
            for (int y = 0; y < 8; ++y)
                s += kBasis.c[v][y] * t[y * 8 + u];
            out[v * 8 + u] = s;
        }
}

void InverseDct(const int32_t in[64], float out[64])
{
    float t[64];
    for (int v = 0; v < 8; ++v)
        for (int x = 0; x < 8; ++x) {
            float s = 0;
            for (int u = 0; u < 8; ++u)
                s += kBasis.c[u][x] * static_cast<float>(in[v * 8 + u]);
            t[v * 8 + x] = s;
        }
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            float s = 0;
            for (int v = 0; v < 8; ++v)
                s += kBasis.c[v][y] * t[v * 8 + x];
            out[y * 8 + x] = s;
        }
}

int32_t Sign(int32_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// The decoder's reconstruction with its odd-value rule and range.
int32_t Oddify(int32_t v)
{
    if ((v & 1) == 0 && v != 0)
        v -= Sign(v);
    return std::clamp(v, -2048, 2047);
}

void PutCoefficient(CBitWriter& w, int32_t run, int32_t level, bool first)
{
    const int32_t a = level < 0 ? -level : level;
    if (first && run == 0 && a == 1) {
        w.Put(0x2 | (level < 0 ? 1u : 0u), 2);
        return;
    }
    if (a < 8 && kCoef.at[run][a].bits) {
        w.Put(kCoef.at[run][a].code, kCoef.at[run][a].bits);
        w.Put(level < 0 ? 1 : 0, 1);
        return;
    }
    w.Put(0x1, 6);   // escape
    w.Put(static_cast<uint32_t>(run), 6);
    if (a < 128) {
        w.Put(static_cast<uint32_t>(level) & 0xFF, 8);
    } else if (level > 0) {
        w.Put(0x00, 8);
        w.Put(static_cast<uint32_t>(level), 8);
    } else {
        w.Put(0x80, 8);
        w.Put(static_cast<uint32_t>(level + 256), 8);
    }
}

void PutDc(CBitWriter& w, int32_t diff, bool chroma)
{
    const int32_t a = diff < 0 ? -diff : diff;
    int32_t size = 0;
    while ((1 << size) <= a)
        ++size;
    const tVLC& v = chroma ? kDcChroma[size] : kDcLuma[size];
    w.Put(v.code, v.bits);
    if (size)
        w.Put(static_cast<uint32_t>(diff > 0 ? diff : diff + (1 << size) - 1), size);
}

uint8_t Clip255(float v)
{
    const int32_t i = static_cast<int32_t>(lrintf(v));
    return static_cast<uint8_t>(i < 0 ? 0 : (i > 255 ? 255 : i));
}

} // namespace

CVideoEncoder::CVideoEncoder(const tVIDEOSETTINGS& settings) : m_s(settings)
{
    m_mbw = (m_s.width + 15) / 16;
    m_mbh = (m_s.height + 15) / 16;
    const size_t luma = static_cast<size_t>(m_mbw) * 16 * m_mbh * 16;
    m_cur[0].assign(luma, 16);
    m_ref[0].assign(luma, 16);
    for (int i = 1; i < 3; ++i) {
        m_cur[i].assign(luma / 4, 128);
        m_ref[i].assign(luma / 4, 128);
    }
}

void CVideoEncoder::ToPlanes(const uint8_t* bgr, int32_t stride)
{
    const int32_t W = m_mbw * 16, H = m_mbh * 16;
    std::vector<int32_t> cb(static_cast<size_t>(W) * H), cr(cb.size());
    for (int32_t y = 0; y < H; ++y) {
        const uint8_t* row = bgr + static_cast<size_t>(std::min(y, m_s.height - 1)) * stride;
        for (int32_t x = 0; x < W; ++x) {
            const uint8_t* p = row + 3 * std::min(x, m_s.width - 1);
            const int32_t b = p[0], g = p[1], r = p[2];
            m_cur[0][static_cast<size_t>(y) * W + x] = static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
            cb[static_cast<size_t>(y) * W + x] = ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128;
            cr[static_cast<size_t>(y) * W + x] = ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;
        }
    }
    const int32_t cw = W / 2;
    for (int32_t y = 0; y < H / 2; ++y)
        for (int32_t x = 0; x < cw; ++x) {
            const size_t a = static_cast<size_t>(2 * y) * W + 2 * x;
            m_cur[1][static_cast<size_t>(y) * cw + x] = static_cast<uint8_t>((cb[a] + cb[a + 1] + cb[a + W] + cb[a + W + 1] + 2) >> 2);
            m_cur[2][static_cast<size_t>(y) * cw + x] = static_cast<uint8_t>((cr[a] + cr[a + 1] + cr[a + W] + cr[a + W + 1] + 2) >> 2);
        }
}

void CVideoEncoder::SequenceHeader(CBitWriter& w)
{
    w.StartCode(0xB3);
    w.Put(static_cast<uint32_t>(m_s.width), 12);
    w.Put(static_cast<uint32_t>(m_s.height), 12);
    w.Put(m_s.ntsc ? 12 : 8, 4);          // pel aspect of 525- and 625-line pictures
    w.Put(m_s.ntsc ? 4 : 3, 4);           // 29.97 or 25 pictures a second
    w.Put((m_s.bitRate + 399) / 400, 18);
    w.Put(1, 1);
    w.Put(20, 10);                        // a 40 KB buffer
    w.Put(1, 1);                          // constrained parameters
    w.Put(1, 1);                          // the intra weights follow
    for (int i = 0; i < 64; ++i)
        w.Put(kIntraWeights[kZigzag.at[i]], 8);
    w.Put(0, 1);                          // flat non-intra weights
}

// One macroblock: intra, or predicted from the same place with the residual coded.
void CVideoEncoder::Macroblock(CBitWriter& w, int32_t mx, int32_t my, bool intraPicture, int32_t q, int32_t dc[3])
{
    const int32_t W = m_mbw * 16, cw = m_mbw * 8;
    // The six blocks: four luminance, Cb, Cr.
    struct tBLOCK {
        int32_t plane, x, y, stride;
    } blocks[6] = {
        {0, mx * 16, my * 16, W},     {0, mx * 16 + 8, my * 16, W}, {0, mx * 16, my * 16 + 8, W},
        {0, mx * 16 + 8, my * 16 + 8, W}, {1, mx * 8, my * 8, cw},  {2, mx * 8, my * 8, cw},
    };
    bool intra = intraPicture;
    if (!intraPicture) {
        int32_t sad = 0, sum = 0;
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x) {
                const size_t at = static_cast<size_t>(my * 16 + y) * W + mx * 16 + x;
                sad += std::abs(m_cur[0][at] - m_ref[0][at]);
                sum += m_cur[0][at];
            }
        const int32_t mean = (sum + 128) / 256;
        int32_t dev = 0;
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x)
                dev += std::abs(m_cur[0][static_cast<size_t>(my * 16 + y) * W + mx * 16 + x] - mean);
        intra = sad > dev + 512;
    }
    int32_t levels[6][64];
    int32_t cbp = 0;
    for (int b = 0; b < 6; ++b) {
        const tBLOCK& k = blocks[b];
        float pix[64], coef[64];
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const size_t at = static_cast<size_t>(k.y + y) * k.stride + k.x + x;
                pix[y * 8 + x] = intra ? static_cast<float>(m_cur[k.plane][at])
                                       : static_cast<float>(m_cur[k.plane][at] - m_ref[k.plane][at]);
            }
        ForwardDct(pix, coef);
        int32_t* l = levels[b];
        bool any = false;
        for (int i = 0; i < 64; ++i) {
            if (intra) {
                if (i == 0) {
                    l[0] = std::clamp(static_cast<int32_t>(lrintf(coef[0] / 8.0f)), 0, 255);
                } else {
                    const float v = coef[i] * 8.0f / (static_cast<float>(q) * kIntraWeights[i]);
                    l[i] = std::clamp(static_cast<int32_t>(lrintf(v)), -255, 255);
                }
            } else {
                const float a = fabsf(coef[i]);
                const int32_t m = static_cast<int32_t>((a + 0.5f * q) / (2.0f * q));
                l[i] = std::min(m, 255) * (coef[i] < 0 ? -1 : 1);
                any = any || l[i] != 0;
            }
        }
        if (any)
            cbp |= 1 << (5 - b);
    }
    w.Put(1, 1);   // address increment 1
    if (intra) {
        w.Put(intraPicture ? 0x1 : 0x3, intraPicture ? 1 : 5);
    } else if (cbp) {
        w.Put(0x1, 2);   // no motion compensation, coded
        w.Put(kCodedBlockPattern[cbp].code, kCodedBlockPattern[cbp].bits);
    } else {
        w.Put(0x1, 3);   // a zero vector, not coded
        w.Put(1, 1);
        w.Put(1, 1);
    }
    if (!intra)
        dc[0] = dc[1] = dc[2] = 128;
    for (int b = 0; b < 6; ++b) {
        const tBLOCK& k = blocks[b];
        int32_t* l = levels[b];
        if (!intra && !(cbp & (1 << (5 - b))))
            continue;   // the prediction stands as it is
        int32_t first = 0;
        if (intra) {
            int32_t& pred = dc[k.plane];
            PutDc(w, l[0] - pred, k.plane != 0);
            pred = l[0];
            first = 1;
        }
        int32_t run = 0;
        bool firstCoded = !intra;
        for (int i = first; i < 64; ++i) {
            const int32_t v = l[kZigzag.at[i]];
            if (!v) {
                ++run;
                continue;
            }
            PutCoefficient(w, run, v, firstCoded);
            firstCoded = false;
            run = 0;
        }
        w.Put(0x2, 2);   // end of block
        // What the decoder makes of it.
        int32_t rec[64];
        for (int i = 0; i < 64; ++i) {
            if (intra)
                rec[i] = i == 0 ? l[0] * 8 : (l[i] ? Oddify((2 * l[i] * q * kIntraWeights[i]) / 16) : 0);
            else
                rec[i] = l[i] ? Oddify((2 * l[i] + Sign(l[i])) * q) : 0;
        }
        float pix[64];
        InverseDct(rec, pix);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                uint8_t& r = m_ref[k.plane][static_cast<size_t>(k.y + y) * k.stride + k.x + x];
                r = intra ? Clip255(pix[y * 8 + x]) : Clip255(static_cast<float>(r) + pix[y * 8 + x]);
            }
    }
}

void CVideoEncoder::Picture(CBitWriter& w, bool intra)
{
    w.StartCode(0x00);
    w.Put(static_cast<uint32_t>(m_gopIndex) & 0x3FF, 10);
    w.Put(intra ? 1 : 2, 3);
    w.Put(0xFFFF, 16);                    // variable delay
    if (!intra) {
        w.Put(0, 1);                      // half-pel vectors
        w.Put(1, 3);                      // forward f code 1
    }
    w.Put(0, 1);
    const double fps = m_s.ntsc ? 30000.0 / 1001.0 : 25.0;
    const double perPicture = m_s.bitRate / fps;
    // I pictures take about three times a P picture's share of the group's bits.
    const double gop = m_s.gopLength;
    const double target = (intra ? 3.0 : 1.0) * perPicture * gop / (gop + 2.0);
    const size_t start = w.BitCount();
    // Bits above the budget so far pull the scale up, over about a second.
    double q = m_q * (intra ? 1.6 : 1.0) * (1.0 + m_fullness / m_s.bitRate);
    for (int32_t my = 0; my < m_mbh; ++my) {
        const double expected = target * my / m_mbh;
        const double spent = static_cast<double>(w.BitCount() - start);
        double qs = q * (1.0 + (spent - expected) / target);
        const int32_t iq = std::clamp(static_cast<int32_t>(lrint(qs)), intra ? 2 : 2, 31);
        w.StartCode(static_cast<uint32_t>(my + 1));
        w.Put(static_cast<uint32_t>(iq), 5);
        w.Put(0, 1);
        int32_t dc[3] = {128, 128, 128};
        for (int32_t mx = 0; mx < m_mbw; ++mx)
            Macroblock(w, mx, my, intra, iq, dc);
    }
    w.AlignZero();
    const double spent = static_cast<double>(w.BitCount() - start);
    m_fullness += spent - perPicture;
    if (!intra) {
        // The P scale learns from each P picture.
        const double ratio = std::clamp(spent / target, 0.5, 2.0);
        m_q = std::clamp(m_q * pow(ratio, 0.5), 1.5, 31.0);
    }
}

void CVideoEncoder::Encode(const uint8_t* bgr, int32_t stride, std::vector<uint8_t>* out)
{
    ToPlanes(bgr, stride);
    CBitWriter w;
    const bool intra = m_frame % m_s.gopLength == 0;
    if (intra) {
        SequenceHeader(w);
        // The group's time code counts whole seconds of the nominal rate.
        const int32_t fps = m_s.ntsc ? 30 : 25;
        const int64_t f = m_frame;
        const int64_t secs = f / fps;
        w.StartCode(0xB8);
        w.Put(0, 1);
        w.Put(static_cast<uint32_t>((secs / 3600) % 24), 5);
        w.Put(static_cast<uint32_t>((secs / 60) % 60), 6);
        w.Put(1, 1);
        w.Put(static_cast<uint32_t>(secs % 60), 6);
        w.Put(static_cast<uint32_t>(f % fps), 6);
        w.Put(1, 1);                      // closed: no picture refers outside the group
        w.Put(0, 1);
        w.Put(0, 5);
        m_gopIndex = 0;
    }
    Picture(w, intra);
    ++m_gopIndex;
    ++m_frame;
    out->swap(w.Bytes());
}

void CVideoEncoder::Finish(std::vector<uint8_t>* out)
{
    CBitWriter w;
    w.StartCode(0xB7);
    out->swap(w.Bytes());
}

} // namespace mpeg
} // namespace fio
