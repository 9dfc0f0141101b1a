// A project to render: one second of a stereo ramp on an audio track and 25 numbered frames on a
// video track, with the audio and video engines set up as start-up sets them.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "include/event.h"
#include "include/project.h"
#include "include/track.h"
#include "media/media_fixtures.h"
#include "media/video_fixtures.h"
#include "render/writer_fixtures.h"

namespace fixtures {

class RenderProject {
public:
    // Sets up the engines and makes the project current; video adds the video track.
    explicit RenderProject(bool video = true);
    ~RenderProject();
    tPROJECT* project = nullptr;
    TempDir dir;
    std::wstring wav, avi;
    static constexpr int32_t kWidth = 128, kHeight = 72;

    // The project's mix of [start, start + length) as the audio engine renders it offline.
    std::vector<uint8_t> Reference(uint32_t rate, uint16_t bits, int64_t start, int64_t length, uint16_t channels = 2);

private:
    bool m_ownsHooks = false;
};

// The first event of the project's first track.
tEVENT* FirstEvent(tPROJECT* project);
// The largest difference between two images of 16-bit samples (a large number when their sizes
// differ or they are empty).
int MaxDifference16(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

// The samples of a file, read through the file layer's reader: its format and data bytes.
struct Samples {
    WAVEFORMATEX format = {};
    int64_t frames = 0;
    std::vector<uint8_t> bytes;
};
Samples ReadSamples(const RenderManager& rm, const std::wstring& path);

// The number stamped on frame n of a stream of 24-bit bottom-up frames (-2 when the frame does
// not read as one); width and height (may be null) get the frame's size.
int64_t FrameStamp(INkVideoStream* video, int64_t n, int32_t* width = nullptr, int32_t* height = nullptr);

// The chunks of an AVI file: segments, frame and audio chunks, indexes, the audio bytes.
struct AviWalk {
    int riffs = 0, avix = 0;
    int videoChunks = 0, idx1Entries = 0, ixChunks = 0;
    uint64_t audioBytes = 0;
    uint32_t avihFrames = 0, dmlhFrames = 0, strhVideoLength = 0;
    std::vector<uint8_t> audio;
    bool ok = true;
};
AviWalk WalkAvi(const std::vector<uint8_t>& bytes);

// The system's message boxes open on this thread (not the program's own, which tests answer
// through the frame's hook), but skip: each one's text into seen, answered No (OK when it has no
// No).
void AnswerSystemBoxes(HWND skip, std::vector<std::wstring>* seen);

} // namespace fixtures
