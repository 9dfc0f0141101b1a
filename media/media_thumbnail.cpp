// The picture a media shows in the Media Pool: one frame fitted into a small image, chosen among the
// first frames so that it is not a black or flat one; and which video can be cut into trimmed copies.
#include "media/media.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "nkdib.h"
#include "nkfileio.h"

namespace {

constexpr int32_t kTries = 8;
constexpr double kAcceptedSpread = 0.3;
constexpr int32_t kDefaultWidth = 30;

// A decoded frame as rows of pixels, any of the layouts readers hand out.
struct tFRAMEVIEW {
    const uint8_t* bits;
    const RGBQUAD* palette;
    int32_t width, height, stride, bpp;
    bool topDown;

    bool Init(const BITMAPINFOHEADER* h, const void* pixels)
    {
        if (!h || !pixels || h->biWidth <= 0 || h->biHeight == 0 || h->biCompression != BI_RGB)
            return false;
        bpp = h->biBitCount;
        if (bpp != 8 && bpp != 24 && bpp != 32)
            return false;
        width = h->biWidth;
        height = h->biHeight < 0 ? -h->biHeight : h->biHeight;
        topDown = h->biHeight < 0;
        stride = ((width * bpp + 31) / 32) * 4;
        bits = static_cast<const uint8_t*>(pixels);
        palette = bpp == 8 ? reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(h) + h->biSize) : nullptr;
        return true;
    }
    // Row y counted from the top.
    const uint8_t* Row(int32_t y) const { return bits + (size_t)(topDown ? y : height - 1 - y) * stride; }
    // Blue, green, red of a pixel.
    void At(int32_t x, int32_t y, uint8_t* bgr) const
    {
        const uint8_t* row = Row(y);
        if (bpp == 8) {
            const RGBQUAD q = palette[row[x]];
            bgr[0] = q.rgbBlue;
            bgr[1] = q.rgbGreen;
            bgr[2] = q.rgbRed;
        } else {
            memcpy(bgr, row + (size_t)x * (bpp / 8), 3);
        }
    }
};

// The output image's rows top first.
uint8_t* OutRow(BITMAPINFOHEADER* dib, int32_t y)
{
    const int32_t h = dib->biHeight < 0 ? -dib->biHeight : dib->biHeight;
    uint8_t* bits = static_cast<uint8_t*>(NkDibGetBits(dib));
    return bits + (size_t)(dib->biHeight < 0 ? y : h - 1 - y) * NkDibGetStride(dib);
}

// The frame into the rectangle, each output pixel the average of the frame's pixels it covers.
void Draw(const tFRAMEVIEW& f, BITMAPINFOHEADER* dib, const RECT& r)
{
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    for (int32_t y = 0; y < h; ++y) {
        const int32_t y0 = (int32_t)((int64_t)y * f.height / h);
        int32_t y1 = (int32_t)((int64_t)(y + 1) * f.height / h);
        if (y1 <= y0)
            y1 = y0 + 1;
        uint8_t* out = OutRow(dib, r.top + y) + (size_t)r.left * 4;
        for (int32_t x = 0; x < w; ++x, out += 4) {
            const int32_t x0 = (int32_t)((int64_t)x * f.width / w);
            int32_t x1 = (int32_t)((int64_t)(x + 1) * f.width / w);
            if (x1 <= x0)
                x1 = x0 + 1;
            uint32_t sum[3] = {0, 0, 0}, n = 0;
            // At most 4 x 4 samples of the covered block.
            const int32_t sy = std::max(1, (y1 - y0) / 4), sx = std::max(1, (x1 - x0) / 4);
            for (int32_t yy = y0; yy < y1 && yy < f.height; yy += sy)
                for (int32_t xx = x0; xx < x1 && xx < f.width; xx += sx) {
                    uint8_t bgr[3];
                    f.At(xx, yy, bgr);
                    sum[0] += bgr[0];
                    sum[1] += bgr[1];
                    sum[2] += bgr[2];
                    ++n;
                }
            for (int c = 0; c < 3; ++c)
                out[c] = (uint8_t)(n ? sum[c] / n : 0);
            out[3] = 0xFF;   // the picture is opaque; the bars keep the background's alpha
        }
    }
}

// How much of a picture the rectangle holds: over blue, green and red, the sum of (mean - minimum)
// times (maximum - mean), each value 0 to 1. A black or flat frame gives 0.
double Spread(BITMAPINFOHEADER* dib, const RECT& r)
{
    double sum[3] = {0, 0, 0};
    int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    int64_t n = 0;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const uint8_t* p = OutRow(dib, y) + (size_t)r.left * 4;
        for (int32_t x = r.left; x < r.right; ++x, p += 4, ++n)
            for (int c = 0; c < 3; ++c) {
                sum[c] += p[c];
                lo[c] = std::min<int>(lo[c], p[c]);
                hi[c] = std::max<int>(hi[c], p[c]);
            }
    }
    if (!n)
        return 0.0;
    double spread = 0.0;
    for (int c = 0; c < 3; ++c) {
        const double mean = sum[c] / (double)n / 255.0;
        spread += (mean - lo[c] / 255.0) * (hi[c] / 255.0 - mean);
    }
    return spread;
}

void FillBackground(BITMAPINFOHEADER* dib, const uint8_t colour[4])
{
    const int32_t w = dib->biWidth, h = dib->biHeight < 0 ? -dib->biHeight : dib->biHeight;
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = OutRow(dib, y);
        for (int32_t x = 0; x < w; ++x)
            memcpy(row + (size_t)x * 4, colour, 4);
    }
}

// The rectangle the frame fills in the image with its display aspect kept, centred.
RECT Fit(int32_t imageW, int32_t imageH, int32_t frameW, int32_t frameH, double aspect)
{
    const double display = (double)frameW * aspect / (double)frameH;
    int32_t w = imageW, h = (int32_t)floor(imageW / display + 0.5);
    if (h > imageH) {
        h = imageH;
        w = (int32_t)floor(imageH * display + 0.5);
    }
    w = std::max(1, std::min(w, imageW));
    h = std::max(1, std::min(h, imageH));
    RECT r;
    r.left = (imageW - w) / 2;
    r.top = (imageH - h) / 2;
    r.right = r.left + w;
    r.bottom = r.top + h;
    return r;
}

} // namespace

bool Stream_IsTrimmableVideo(const tMEDIASTREAM* s)
{
    if (!s || s->nType != MEDIASTREAM_VIDEO || !s->video.pFormat)
        return false;
    // The codec code without case (only its letters are folded).
    uint32_t c = s->video.pFormat->bmiHeader.biCompression;
    char code[4];
    for (int i = 0; i < 4; ++i) {
        char ch = (char)((c >> (8 * i)) & 0xFF);
        code[i] = ch >= 'A' && ch <= 'Z' ? (char)(ch + 32) : ch;
    }
    static const char kDv[][5] = {"dvsd", "_dvn", "wdvn", "wdvp", "dvhd", "dvsl", "dv25", "dv50", "dvh1", "cdvc"};
    for (const char* dv : kDv)
        if (memcmp(code, dv, 4) == 0)
            return true;
    return false;
}

NKRESULT Media_RenderThumbnail(tMEDIA* media, BITMAPINFOHEADER** image, int32_t width, int32_t height,
                               const uint8_t background[4], RECT* picture)
{
    if (!media || !image || height <= 0)
        return NK_E_INVALIDARG;
    tMEDIASTREAM* s = Media_FindStream(media, MEDIASTREAM_VIDEO);
    INkVideoStream* video = nullptr;
    if (!s || NK_FAILED(Stream_GetVideoInterface(s, &video)) || !video)
        return NK_E_FAIL;
    int64_t count = 0;
    if (FAILED(video->GetFrameCount(&count)) || count < 1)
        count = 1;
    double aspect = s->video.desc.dPixelAspect;
    if (!(aspect >= 0.01 && aspect <= 100.0))
        aspect = 1.0;
    const bool generated = (media->dwFlags & MEDIAF_GENERATED) && MetaPath_IsMeta(media->szPath);
    int64_t index = media->nThumbnailFrame;
    const bool choose = index < 0;
    if (index >= count)
        index = count - 1;
    if (choose)
        index = 0;
    const uint8_t clear[4] = {0, 0, 0, 0};
    const uint8_t* bg = background ? background : clear;
    RECT fit = {};
    bool made = false, rendered = false;
    int64_t best = -1;
    double bestSpread = -1.0;
    int64_t chosen = index;
    for (int32_t i = 0; i < kTries; ++i) {
        void* pixels = nullptr;
        const BITMAPINFOHEADER* format = nullptr;
        const HRESULT hr = video->GetFrame(index, &pixels, nullptr, &format, nullptr, nullptr, 0, nullptr);
        tFRAMEVIEW f;
        if (hr == S_OK && pixels && f.Init(format, pixels)) {
            if (!made) {
                if (!*image) {
                    *image = NkDibCreate32(width > 0 ? width : kDefaultWidth, height);
                    if (!*image) {
                        video->ReleaseFrame(pixels);
                        video->Release();
                        return NK_E_OUTOFMEMORY;
                    }
                }
                const int32_t w = (*image)->biWidth, h = (*image)->biHeight < 0 ? -(*image)->biHeight : (*image)->biHeight;
                FillBackground(*image, bg);
                fit = Fit(w, h, f.width, f.height, aspect);
                made = true;
            }
            Draw(f, *image, fit);
            rendered = true;
            chosen = index;
            if (!choose) {
                video->ReleaseFrame(pixels);
                break;
            }
            const double spread = Spread(*image, fit);
            if (spread > bestSpread) {
                bestSpread = spread;
                best = index;
            }
            video->ReleaseFrame(pixels);
            if (spread > kAcceptedSpread) {
                best = -1;   // this one stays drawn
                break;
            }
        } else if (hr == S_OK && pixels) {
            video->ReleaseFrame(pixels);
        }
        // The next frame to try: spread over a generated media, in steps of ten frames otherwise;
        // never past the last frame.
        int64_t next = generated ? (int64_t)((double)(i + 1) * (i + 1) / 49.0 * 0.3 * (double)count)
                                 : index + (count < 20 ? 1 : 10);
        if (next <= index)
            next = index + 1;
        if (next >= count)
            break;
        index = next;
    }
    if (!rendered) {
        video->Release();
        return NK_E_FAIL;
    }
    // No frame was picture enough: the best one once more.
    if (choose && best >= 0 && best != chosen) {
        void* pixels = nullptr;
        const BITMAPINFOHEADER* format = nullptr;
        tFRAMEVIEW f;
        if (video->GetFrame(best, &pixels, nullptr, &format, nullptr, nullptr, 0, nullptr) == S_OK && pixels) {
            if (f.Init(format, pixels)) {
                Draw(f, *image, fit);
                chosen = best;
            }
            video->ReleaseFrame(pixels);
        }
    } else if (choose && best >= 0) {
        chosen = best;
    }
    video->Release();
    media->nThumbnailFrame = chosen;
    if (picture)
        *picture = fit;
    return NK_S_OK;
}
