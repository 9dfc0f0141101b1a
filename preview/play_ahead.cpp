#include "preview/play_ahead.h"

#include "model/app_state.h"
#include "result.h"
#include "video/frame_cache.h"
#include "video/video_cache.h"
#include "video/video_engine.h"
#include "video/video_pixels.h"

#include <algorithm>
#include <cmath>

namespace {

// What the pictures ahead may take of a 32-bit address space, and the frames handed over at most.
constexpr int64_t kAheadBytes = 48ll << 20;
constexpr int32_t kMostAhead = 30, kLeastAhead = 2;

std::atomic<int64_t> g_Served{0}, g_Rendered{0}, g_Missed{0}, g_StoppedAhead{0};

int64_t NowMicros()
{
    static const int64_t rate = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return static_cast<int64_t>(static_cast<double>(c.QuadPart) * 1e6 / static_cast<double>(rate));
}

} // namespace

bool CPreviewPlayAhead::Open(PFNPREVIEWRENDER render, PFNPREVIEWRELEASE release, int32_t output,
                             const tVIDEOFORMATDESC& format, int32_t width, int32_t height)
{
    if (m_client && width == m_width && height == m_height && render == m_render && output == m_output) {
        m_format = format;
        return true;
    }
    Close();
    if (!render || !VideoCache_IsRunning() || width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return false;
    const int64_t frameBytes = static_cast<int64_t>(width) * height * 4;
    m_depth = static_cast<int32_t>(std::clamp<int64_t>(kAheadBytes / frameBytes - 2, kLeastAhead, kMostAhead));
    tVIDEOCACHECLIENT* client = nullptr;
    if (NK_FAILED(VideoCache_CreateClient(&client, m_depth)) || !client)
        return false;
    m_render = render;
    m_release = release;
    m_output = output;
    m_format = format;
    m_width = width;
    m_height = height;
    m_renderMicros = 0;
    VideoCache_SetClientFormat(client, 28);
    VideoCache_SetClientFrameSize(client, SIZE{width, height}, 0);
    VideoCache_SetClientCallbacks(client, Render, this, nullptr, nullptr, nullptr, 0);
    m_client = client;
    return true;
}

void CPreviewPlayAhead::Close()
{
    if (!m_client)
        return;
    m_busy = 0;
    VideoCache_DestroyClient(m_client, &m_busy);
    m_client = nullptr;
    m_width = m_height = 0;
}

void CPreviewPlayAhead::Forget()
{
    if (m_client)
        VideoCache_FlushClient(m_client);
}

int32_t CPreviewPlayAhead::Lead() const
{
    // The worker starts a frame when it ends the one in hand, up to a frame after the one shown
    // was due: as many frames later as a render takes, a quarter more for its spread, and two.
    const double rate = m_format.dFrameRate > 0 ? m_format.dFrameRate : 25.0;
    const double frames = static_cast<double>(m_renderMicros.load(std::memory_order_relaxed)) * 1e-6 * rate * 1.25;
    return 2 + static_cast<int32_t>(std::ceil(std::min(frames, static_cast<double>(kMostAhead))));
}

bool CPreviewPlayAhead::Working() const
{
    return m_client && VideoCache_IsRendering(m_client, -1);
}

tVIDEOCACHEFRAME* CPreviewPlayAhead::Take(int64_t frame)
{
    if (!m_client || frame < 0)
        return nullptr;
    const tVIDEOCACHEREQUEST r = {frame, VIDEOCACHE_EXACT, 1, 1, nullptr};
    tVIDEOCACHEFRAME* f = nullptr;
    if (VideoCache_LookupFrame(m_client, &r, &f, 0) == 0)
        return f;
    // Being drawn now: sooner there than drawn again here, where the engine would wait for it anyway.
    if (VideoCache_IsRendering(m_client, frame) && VideoCache_LookupFrame(m_client, &r, &f, 1) == 0)
        return f;
    return nullptr;
}

void CPreviewPlayAhead::Release(tVIDEOCACHEFRAME* frame)
{
    if (m_client && frame)
        (void)VideoCache_ReleaseFrame(m_client, frame);
}

void CPreviewPlayAhead::Ahead(int64_t shown, int64_t loopFirst, int64_t loopEnd, int32_t lead)
{
    if (!m_client || shown < 0)
        return;
    const bool loop = loopEnd > loopFirst && loopFirst >= 0;
    int64_t n = shown + (lead >= 0 ? lead : Lead());
    for (int32_t i = 0; i < m_depth; ++i, ++n) {
        if (loop && n >= loopEnd)
            n = loopFirst + (n - loopEnd) % (loopEnd - loopFirst);
        const tVIDEOCACHEREQUEST r = {n, VIDEOCACHE_EXACT, 0, 1, nullptr};
        (void)VideoCache_QueueRequest(m_client, &r);
    }
    (void)VideoCache_SubmitRequests(m_client);
    // A submission makes room for itself and more; the frames ahead keep to their share of the
    // address space (the one playback holds and the ones behind it are taken again first).
    VideoCache_SetClientCapacity(m_client, m_depth + 2);
}

int32_t CPreviewPlayAhead::Render(void* context, int64_t position, BITMAPINFOHEADER* dib, void* bits, void*)
{
    auto* self = static_cast<CPreviewPlayAhead*>(context);
    // An edit in progress: nothing is drawn from a model half changed.
    if (g_BusyCount.load(std::memory_order_relaxed) > 0)
        return 1;
    const int64_t began = NowMicros();
    BITMAPINFOHEADER* frame = nullptr;
    void* pixels = nullptr;
    int32_t stride = 0, word = -1;
    tFRAMECACHEENTRY* entry = nullptr;
    uint32_t fill = 0;
    tVIDEOFORMATDESC format = self->m_format;
    const NKRESULT hr = self->m_render(position, position, self->m_output, &frame, &format, &pixels, &stride, &word,
                                       &entry, &fill, 0, nullptr);
    int32_t result = 1;
    // A frame a device delivered itself is only the device's to show; a failed frame is drawn by
    // playback itself, with its error colour.
    if (hr == NK_S_OK && frame && !(entry && (entry->flags & FRAMEF_EXTERNAL))) {
        tPIXVIEW from, to;
        if (PixView_FromDib(&from, frame, pixels, stride) && PixView_FromDib(&to, dib, bits, 0)) {
            Pixels_Copy(&to, nullptr, &from, nullptr);
            result = 0;
            if (self->m_stopped.load(std::memory_order_relaxed))
                ++g_StoppedAhead;
        }
    }
    if (hr == NK_S_OK && self->m_release)
        self->m_release(self->m_output, frame, pixels, entry);
    const int64_t took = NowMicros() - began;
    // The render time steers playback's lead: frames drawn while stopped, beside the user's own
    // drawing, say nothing of it.
    if (self->m_stopped.load(std::memory_order_relaxed))
        return result;
    const int64_t was = self->m_renderMicros.load(std::memory_order_relaxed);
    self->m_renderMicros.store(was ? (was * 3 + took) / 4 : took, std::memory_order_relaxed);
    return result;
}

void PreviewPlayAhead_GetStats(tPREVIEWPLAYAHEADSTATS* stats)
{
    if (stats)
        *stats = tPREVIEWPLAYAHEADSTATS{g_Served.load(), g_Rendered.load(), g_Missed.load(), g_StoppedAhead.load()};
}

void PreviewPlayAhead_ResetStats()
{
    g_Served = 0;
    g_Rendered = 0;
    g_Missed = 0;
    g_StoppedAhead = 0;
}

void PreviewPlayAhead_Count(int served, int rendered, int missed)
{
    g_Served += served;
    g_Rendered += rendered;
    g_Missed += missed;
}
