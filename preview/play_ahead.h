// The preview's play-ahead: a client of the background frame cache whose worker renders the frames
// after the play position through the preview's own render callbacks, so that playback shows each
// frame at its time instead of rendering it late. The engine renders one frame at a time, so the
// worker is handed only frames it can finish before they are due (the lead follows the measured
// render time); frames it cannot reach in time are left out rather than shown late.
//
// Cached frames are keyed by frame number. They hold 32-bit pictures, and only frames the engine
// drew itself (never one a device delivered). The renderer's thread drives it; the render runs on
// the cache's worker.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <atomic>

#include "include/videoformat.h"
#include "nkvideopreview.h"

struct tVIDEOCACHECLIENT;
struct tVIDEOCACHEFRAME;

class CPreviewPlayAhead {
public:
    ~CPreviewPlayAhead() { Close(); }

    // Frames of the size for the output's callbacks; false (and nothing made) when the cache's
    // worker is not running or the size is unusable. Opening again with the same size keeps what
    // is cached.
    bool Open(PFNPREVIEWRENDER render, PFNPREVIEWRELEASE release, int32_t output, const tVIDEOFORMATDESC& format,
              int32_t width, int32_t height);
    void Close();
    bool IsOpen() const { return m_client != nullptr; }
    // Forgets every frame (the project or the format may have changed).
    void Forget();

    // The frame when it is cached, or when the worker is rendering it now (then waited for); held
    // until Release. Null otherwise.
    tVIDEOCACHEFRAME* Take(int64_t frame);
    void Release(tVIDEOCACHEFRAME* frame);
    // Hands the worker the frames after the one shown that it can have ready in time, in play
    // order; with a loop (end > first) the frames past its end continue from its first. lead: how
    // far ahead the first is (-1: as the render time asks; 0 from the frame shown on, while stopped).
    void Ahead(int64_t shown, int64_t loopFirst, int64_t loopEnd, int32_t lead = -1);
    // Frames the worker draws from now on are counted as drawn while the transport is stopped.
    void SetStopped(bool stopped) { m_stopped.store(stopped, std::memory_order_relaxed); }
    // The worker is rendering a frame for playback now.
    bool Working() const;
    // How many frames the worker is handed at a time, and how far ahead the first of them is.
    int32_t Depth() const { return m_depth; }
    int32_t Lead() const;

private:
    static int32_t Render(void* context, int64_t position, BITMAPINFOHEADER* dib, void* bits, void* argument);

    tVIDEOCACHECLIENT* m_client = nullptr;
    PFNPREVIEWRENDER m_render = nullptr;
    PFNPREVIEWRELEASE m_release = nullptr;
    int32_t m_output = 0;
    tVIDEOFORMATDESC m_format = {};
    int32_t m_width = 0, m_height = 0;
    int32_t m_depth = 0;
    std::atomic<int64_t> m_renderMicros{0};   // the worker's recent render time
    std::atomic<LONG> m_busy{0};
    std::atomic<bool> m_stopped{false};
};

// Process-wide counts of the frames playback took from the play-ahead (served), rendered itself
// because none was there (rendered) and left out (missed), and of those the worker drew while the
// transport was stopped (stoppedAhead), for tests and the benchmark.
struct tPREVIEWPLAYAHEADSTATS {
    int64_t served;
    int64_t rendered;
    int64_t missed;
    int64_t stoppedAhead;
};
void PreviewPlayAhead_GetStats(tPREVIEWPLAYAHEADSTATS* stats);
void PreviewPlayAhead_ResetStats();
void PreviewPlayAhead_Count(int served, int rendered, int missed);
