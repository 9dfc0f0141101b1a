// One plug-in at one preset rendered into a small picture, for the browsers' cells: plug-ins run
// through the kernel's guarded host (a fault is queued for the user once and the cell keeps its
// fill); the engine's own brightness and dissolve are drawn as the engine draws them.
#include "plugins/browsers/plugin_browser.h"

#include <algorithm>
#include <vector>

#include "model/video_fx.h"
#include "nkplugin.h"
#include "nkvideo.h"
#include "nkvideohost.h"
#include "video/video_pixels.h"

namespace {

// 100 x 60 gives 6000 pixels, the size the pictures passed to PresetPreview_Render must have.
constexpr int32_t kPixels = kThumbWidth * kThumbHeight;
// Upper limit on the parameter values read from a plug-in for one render.
constexpr int32_t kMaxValues = 32;

// Only describes the caller's memory: a stride of 400 bytes and the top row first. The pixels must
// outlive the view.
tPIXVIEW View(uint32_t* pixels)
{
    return {reinterpret_cast<uint8_t*>(pixels), kThumbWidth * 4, kThumbWidth, kThumbHeight, 28, nullptr};
}

// The descriptor points into the pixels without copying them, so what a plug-in writes to the
// frame lands directly in the caller's buffer.
bool Frame(uint32_t* pixels, int64_t time, tNKVIDEOFRAMEIO* io)
{
    *io = {28, kThumbWidth, kThumbHeight, kThumbWidth * 4, reinterpret_cast<uint8_t*>(pixels), time};
    return true;
}

// Every pixel laid over 8 x 8 squares of the two colours (0x00RRGGBB) by its alpha; alpha full after.
void OverCheckers(uint32_t* pixels, uint32_t c1, uint32_t c2)
{
    for (int32_t y = 0; y < kThumbHeight; ++y)
        for (int32_t x = 0; x < kThumbWidth; ++x) {
            uint32_t& p = pixels[y * kThumbWidth + x];
            // The square's parity picks the colour: (8, 0) gives 1 and c2, (8, 8) gives 2 and c1
            // again.
            const uint32_t back = ((x / 8 + y / 8) & 1) ? c2 : c1;
            const uint32_t a = p >> 24;
            uint32_t out = 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8) {
                const uint32_t f = (p >> shift) & 0xFF, g = (back >> shift) & 0xFF;
                // Adding 127 rounds to nearest: f = 200 over g = 100 at a = 128 is 38427 / 255 =
                // 150. At a = 255 the result is exactly f, at a = 0 exactly g.
                out |= ((f * a + g * (255 - a) + 127) / 255) << shift;
            }
            p = out;
        }
}

} // namespace

tNKVIDEOFILTERCACHE* PresetPreview_Create(const GUID& clsid, int32_t kind, int32_t preset, int32_t* outPreset)
{
    // Set before anything can fail, so that each early return reports that no preset was loaded.
    if (outPreset)
        *outPreset = -1;
    tNKVIDEOFILTERCACHE* cache = NkVideoFilterCache_New();
    if (!cache)
        return nullptr;
    // Both a zero result and a plug-in pointer are required. On failure the cache is deleted here
    // and the caller has nothing to free.
    if (NkVideoFilterCache_Init(cache, &clsid, kind, 0) != 0 || !cache->pPlugin) {
        NkVideoFilterCache_Delete(cache);
        return nullptr;
    }
    // No host context: loading the preset records nothing anywhere.
    if (NK_SUCCEEDED(VideoFx_ApplyPreset(nullptr, cache, preset < 0 ? 0 : preset)) && outPreset)
        *outPreset = preset < 0 ? 0 : preset;
    return cache;
}

// Null is accepted, so callers can free a preview they may never have made.
void PresetPreview_Free(tNKVIDEOFILTERCACHE* cache)
{
    if (cache)
        NkVideoFilterCache_Delete(cache);
}

// Filters work in place, so dst first becomes a copy of a and is then drawn over. A transition
// without both pictures returns before the checkerboard is laid, the other paths all end with it.
bool PresetPreview_Render(tNKVIDEOFILTERCACHE* cache, uint32_t* dst, const uint32_t* a, const uint32_t* b, double x,
                          uint32_t checker1, uint32_t checker2)
{
    if (!cache || !cache->pPlugin || !dst)
        return false;
    float values[kMaxValues] = {};
    // The clamp keeps the count inside the array whatever number the plug-in reports.
    const int32_t count = std::clamp(NkVideoPlugin_GetParamValues(cache->pPlugin, values, kMaxValues), 0, kMaxValues);
    // Seconds become 100 ns units: x = 0.5 gives 5000000.
    const int64_t time = static_cast<int64_t>(x * 10000000.0);
    tNKVIDEORENDERINFO info = {};
    info.nWidth = kThumbWidth;
    info.nHeight = kThumbHeight;
    info.dPixelAspect = 1.0;
    info.dFrameRate = 30.0;
    info.nQuality = 4;
    info.nTimeOffset = time;
    uint32_t result = 0;
    tNKVIDEOFXFAULT fault = {};
    bool drawn = false;
    const tPIXVIEW out = View(dst);
    if (a)
        std::copy(a, a + kPixels, dst);
    if (cache->nKind == NKVPKIND_TRANSITION) {
        if (!a || !b)
            return false;
        // The inputs are const but a frame needs writable pixels. The copies keep a plug-in that
        // writes to its inputs from changing the caller's source pictures, which are used again
        // for the next cell.
        std::vector<uint32_t> first(a, a + kPixels), second(b, b + kPixels);
        if (IsEqualGUID(cache->ident, CLSID_NkDissolve)) {
            const tPIXVIEW va = View(first.data()), vb = View(second.data());
            // The two weights sum to 1: x = 0.25 mixes 0.75 of the first picture with 0.25 of the
            // second.
            Pixels_CrossFade(&out, &va, static_cast<float>(1.0 - x), &vb, static_cast<float>(x));
            drawn = true;
        } else {
            tNKVIDEOFRAMEIO o, f, s;
            Frame(dst, time, &o);
            Frame(first.data(), time, &f);
            Frame(second.data(), time, &s);
            drawn = NkVideoPlugin_ApplyTransitionCooked(nullptr, cache->pPlugin, nullptr, values, count, x, &info, &o, &f,
                                                        &s, 4, &result, &fault) == 0;
        }
    } else if (cache->nKind == NKVPKIND_GENERATOR) {
        // A generator that offers the generate interface draws into a buffer of its own; one
        // without it is run as a filter over dst.
        INkVideoGenerate* gen = nullptr;
        if (SUCCEEDED(cache->pPlugin->QueryInterface(IID_INkVideoGenerate, reinterpret_cast<void**>(&gen))) && gen) {
            // The generator draws bottom-up.
            std::vector<uint32_t> up(kPixels);
            drawn = SUCCEEDED(gen->GenerateFrame(values, count, up.data(), kThumbWidth, kThumbHeight, std::min(x, 1.0)));
            gen->Release();
            // Rows are reversed, so row 0 of dst comes from row 59 of the buffer. When generating
            // failed, dst is left as it was.
            if (drawn)
                for (int32_t y = 0; y < kThumbHeight; ++y)
                    std::copy_n(&up[(kThumbHeight - 1 - y) * kThumbWidth], kThumbWidth, &dst[y * kThumbWidth]);
        } else {
            tNKVIDEOFRAMEIO o;
            Frame(dst, time, &o);
            drawn = NkVideoPlugin_ApplyFilterAutoCooked(nullptr, cache->pPlugin, nullptr, values, count, &info, &o, 4,
                                                        &result, &fault) == 0;
        }
    } else if (IsEqualGUID(cache->ident, CLSID_NkBrightnessFx)) {
        // The drawing needs the first two parameter values; with fewer the picture stays
        // unprocessed and the call reports false.
        if (count >= 2)
            Pixels_Brighten(&out, values[0], values[1]);
        drawn = count >= 2;
    } else {
        tNKVIDEOFRAMEIO o;
        Frame(dst, time, &o);
        drawn = NkVideoPlugin_ApplyFilterAutoCooked(nullptr, cache->pPlugin, nullptr, values, count, &info, &o, 4, &result,
                                                    &fault) == 0;
    }
    // Laid after a failed draw as well, so the picture ends up opaque either way.
    OverCheckers(dst, checker1, checker2);
    return drawn;
}
