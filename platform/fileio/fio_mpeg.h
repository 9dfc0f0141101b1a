// MPEG-1 for Video CDs: a video encoder (I and P pictures), a Layer II audio encoder and the
// system stream of 2,324-byte packs a Video CD sector carries. Plain C++: no system calls.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace fio {
namespace mpeg {

// Bits written most significant first.
class CBitWriter {
public:
    void Put(uint32_t value, int bits);
    void AlignZero();
    // A start code (byte aligned first).
    void StartCode(uint32_t code);
    std::vector<uint8_t>& Bytes() { Flush(); return m_bytes; }
    size_t BitCount() const { return m_bytes.size() * 8 + m_used; }
    void Clear() { m_bytes.clear(); m_acc = 0; m_used = 0; }

private:
    void Flush();
    std::vector<uint8_t> m_bytes;
    uint32_t m_acc = 0;
    int m_used = 0;
};

struct tVIDEOSETTINGS {
    int32_t width = 352, height = 240;
    bool ntsc = true;                 // 29.97 frames a second, else 25
    uint32_t bitRate = 1150000;
    int32_t gopLength = 15;           // an I picture every this many
};

// A picture as it is coded: Y, Cb and Cr at the size of whole macroblocks.
struct tPLANES {
    std::vector<uint8_t> at[3];
};

// Frames in, one picture's bytes out (with the sequence and group headers before each I picture).
class CVideoEncoder {
public:
    explicit CVideoEncoder(const tVIDEOSETTINGS& settings);
    // rgb: 24-bit pixels, top row first, stride bytes a row.
    void Encode(const uint8_t* rgb, int32_t stride, std::vector<uint8_t>* out);
    // The same in two steps, which may run on different threads: the pixels (3 or 4 bytes each,
    // top row first, stride bytes a row, negative for rows stored bottom-up) into planes, then
    // the planes coded. Encoding takes the planes and leaves the previous picture's in their place.
    void ToPlanes(const uint8_t* pixels, int32_t stride, int32_t bytesPerPixel, tPLANES* into) const;
    void Encode(tPLANES* planes, std::vector<uint8_t>* out);
    // The sequence end code.
    void Finish(std::vector<uint8_t>* out);
    // The reconstruction the decoder makes of the last picture (Y plane), for checks.
    const std::vector<uint8_t>& ReconstructedLuma() const { return m_ref[0]; }

private:
    void SequenceHeader(CBitWriter& w);
    void Picture(CBitWriter& w, bool intra);
    void Macroblock(CBitWriter& w, int32_t mx, int32_t my, bool intraPicture, int32_t q, int32_t dc[3]);

    tVIDEOSETTINGS m_s;
    int32_t m_mbw, m_mbh;
    std::vector<uint8_t> m_cur[3];   // Y, Cb, Cr of the picture being coded
    std::vector<uint8_t> m_ref[3];   // what the decoder holds as the reference
    int64_t m_frame = 0;
    int32_t m_gopIndex = 0;
    double m_q = 8.0;                // running quantiser scale
    double m_fullness = 0;           // bits spent above the budget so far
};

struct tAUDIOSETTINGS {
    uint32_t sampleRate = 44100;
    uint32_t bitRate = 224000;
};

// 16-bit stereo PCM in, Layer II frames (1,152 samples each) out.
class CAudioEncoder {
public:
    explicit CAudioEncoder(const tAUDIOSETTINGS& settings);
    // interleaved stereo samples; whole frames are encoded as they fill.
    void Encode(const int16_t* pcm, int32_t frames, std::vector<std::vector<uint8_t>>* out);
    // Pads the last frame with silence.
    void Finish(std::vector<std::vector<uint8_t>>* out);
    static const int32_t kFrameSamples = 1152;

private:
    void EncodeFrame(std::vector<uint8_t>* out);
    void Analyse(int32_t ch, const float* in32, float* out32);

    tAUDIOSETTINGS m_s;
    std::vector<float> m_pending[2];
    std::vector<float> m_history[2];   // the analysis window's 512 newest samples
    int32_t m_historyAt[2] = {0, 0};
    uint64_t m_padAcc = 0;
    int64_t m_frames = 0;
};

struct tMUXSETTINGS {
    double frameRate = 30000.0 / 1001.0;
    double audioFrameSeconds = 1152.0 / 44100.0;
    uint32_t videoBitRate = 1150000;
    uint32_t audioBitRate = 224000;
};

// Interleaves the pictures and audio frames into packs of 2,324 bytes, 75 a second.
class CSystemMuxer {
public:
    static const int32_t kPackBytes = 2324;
    explicit CSystemMuxer(const tMUXSETTINGS& settings);
    void AddPicture(std::vector<uint8_t>&& bytes);
    void AddAudioFrame(std::vector<uint8_t>&& bytes);
    // Packs that are due; with last, all the rest and the end code.
    void Drain(bool last, std::vector<uint8_t>* out);

private:
    struct tUNIT {
        std::vector<uint8_t> bytes;
        int64_t pts;
        size_t sent = 0;
    };
    void Pack(std::vector<uint8_t>* out, bool last);
    void Header(std::vector<uint8_t>* out, int64_t scr) const;
    void Padding(std::vector<uint8_t>* out, int32_t bytes) const;
    void Packet(std::vector<uint8_t>* out, std::vector<tUNIT>& queue, uint8_t id, int32_t room);

    tMUXSETTINGS m_s;
    std::vector<tUNIT> m_video, m_audio;
    int64_t m_pictures = 0, m_audioFrames = 0;
    int64_t m_packs = 0;
    bool m_ended = false;
};

// What a file's first packs say; see Mpeg_Probe.
struct tMPEGINFO {
    bool packsOk = false;        // every pack 2,324 bytes, MPEG-1, at the Video CD mux rate
    int32_t packs = 0;
    int32_t width = 0, height = 0;
    int32_t pictureRate = 0;     // the header's code: 3 for 25, 4 for 29.97
    uint32_t videoBitRate = 0;
    uint32_t audioBitRate = 0, audioRate = 0;
    int32_t audioLayer = 0, audioChannels = 0;
};

// Reads a system stream's packs (at most maxBytes of it).
bool Mpeg_Probe(const uint8_t* data, size_t bytes, tMPEGINFO* info);
// Whether the streams are those a Video CD plays.
bool Mpeg_IsVcd(const tMPEGINFO& info);

} // namespace mpeg
} // namespace fio
