// The Video CD system stream: packs of 2,324 bytes (a mode 2 form 2 sector's data), 75 a second,
// each holding one packet of the stream whose next data is due first, or padding while neither
// is due within a second.
#include "platform/fileio/fio_mpeg.h"

#include <string.h>

#include <algorithm>

namespace fio {
namespace mpeg {

namespace {

// Queues coded pictures and audio frames under 90 kHz time stamps, cuts them into fixed-size
// packs, and separately reads such a stream back to check its layout and recover its picture and
// sound parameters. Drain drives the writer: it emits one header pack, then calls Pack, which
// picks a queue by time stamp and lets Packet take bytes from its front. The pack counter is the
// clock, so a pack moves stream time on by the same step whether it holds data or padding. A last
// Drain empties both queues, writes the end pack and turns later calls into no-ops. The probing
// functions share only constants with the writer.
const uint32_t kMuxRate = 2352 * 75 / 50;    // in units of 50 bytes a second
const int64_t kTicksPerPack = 90000 / 75;
const int64_t kStartDelay = 90000 / 2;       // the decoder's buffers fill for half a second first

void Put32(std::vector<uint8_t>* out, uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutTime(std::vector<uint8_t>* out, uint8_t prefix, int64_t t)
{
    // A time is 33 bits, split 3, 15 and 15 over five bytes, with a 1 bit closing each group so
    // that a run of zeros cannot imitate a start code. Larger values wrap.
    const uint64_t v = static_cast<uint64_t>(t) & 0x1FFFFFFFFull;
    out->push_back(static_cast<uint8_t>(prefix | ((v >> 29) & 0x0E) | 1));
    out->push_back(static_cast<uint8_t>(v >> 22));
    out->push_back(static_cast<uint8_t>(((v >> 14) & 0xFE) | 1));
    out->push_back(static_cast<uint8_t>(v >> 7));
    out->push_back(static_cast<uint8_t>(((v << 1) & 0xFE) | 1));
}

} // namespace

CSystemMuxer::CSystemMuxer(const tMUXSETTINGS& settings) : m_s(settings) {}

void CSystemMuxer::AddPicture(std::vector<uint8_t>&& bytes)
{
    tUNIT u;
    u.bytes = std::move(bytes);
    // Computed from the picture count rather than by adding rounded steps, so rounding never
    // builds up. At 25 pictures a second, picture 2 gets 45000 + 7200 = 52200. Units must be added
    // in display order.
    u.pts = kStartDelay + static_cast<int64_t>(m_pictures * 90000.0 / m_s.frameRate + 0.5);
    ++m_pictures;
    m_video.push_back(std::move(u));
}

void CSystemMuxer::AddAudioFrame(std::vector<uint8_t>&& bytes)
{
    tUNIT u;
    u.bytes = std::move(bytes);
    u.pts = kStartDelay + static_cast<int64_t>(m_audioFrames * m_s.audioFrameSeconds * 90000.0 + 0.5);
    ++m_audioFrames;
    m_audio.push_back(std::move(u));
}

void CSystemMuxer::Header(std::vector<uint8_t>* out, int64_t scr) const
{
    Put32(out, 0x000001BA);
    PutTime(out, 0x20, scr);
    // The 22-bit rate sits between two marker bits: 3528 goes out as 80 1B 91. With the start code
    // and the clock the header is 12 bytes, which Pack and Drain subtract as a plain number.
    out->push_back(static_cast<uint8_t>(0x80 | (kMuxRate >> 15)));
    out->push_back(static_cast<uint8_t>(kMuxRate >> 7));
    out->push_back(static_cast<uint8_t>((kMuxRate << 1) | 1));
}

// Needs at least 6 bytes; a smaller count would turn negative and become a huge fill size.
void CSystemMuxer::Padding(std::vector<uint8_t>* out, int32_t bytes) const
{
    // bytes counts the packet's own six.
    Put32(out, 0x000001BE);
    out->push_back(static_cast<uint8_t>((bytes - 6) >> 8));
    out->push_back(static_cast<uint8_t>(bytes - 6));
    out->insert(out->end(), static_cast<size_t>(bytes - 6), 0xFF);
}

// Writes exactly room bytes: one packet from the front of the queue, plus a padding packet if the
// data runs short. Units may span packets; sent records how far each has gone.
void CSystemMuxer::Packet(std::vector<uint8_t>* out, std::vector<tUNIT>& queue, uint8_t id, int32_t room)
{
    const bool video = id == 0xE0;
    // The time stamp of the first unit that starts here.
    int64_t pts = -1;
    {
        // Sized for the longest header used here, 2 buffer bytes and 5 of time stamp, so a unit
        // found by this scan is sure to have its first byte in the packet. A unit already begun is
        // stepped over, as its stamp went out earlier.
        const int32_t capacity = room - 6 - 7;
        int32_t at = 0;
        for (const tUNIT& u : queue) {
            if (at >= capacity)
                break;
            if (u.sent == 0) {
                pts = u.pts;
                break;
            }
            at += static_cast<int32_t>(u.bytes.size() - u.sent);
        }
    }
    const int32_t header = 2 + (pts >= 0 ? 5 : 1);
    int32_t capacity = room - 6 - header;
    std::vector<uint8_t> payload;
    payload.reserve(static_cast<size_t>(capacity));
    while (!queue.empty() && static_cast<int32_t>(payload.size()) < capacity) {
        tUNIT& u = queue.front();
        const size_t n = std::min(u.bytes.size() - u.sent, static_cast<size_t>(capacity) - payload.size());
        payload.insert(payload.end(), u.bytes.begin() + static_cast<ptrdiff_t>(u.sent),
                       u.bytes.begin() + static_cast<ptrdiff_t>(u.sent + n));
        // Must precede the erase below, after which u no longer refers to this unit.
        u.sent += n;
        if (u.sent == u.bytes.size())
            queue.erase(queue.begin());
    }
    int32_t left = capacity - static_cast<int32_t>(payload.size());
    // A short packet leaves the rest of the pack to padding, or to stuffing when too little.
    const int32_t stuffing = left > 0 && left < 6 ? left : 0;
    // The length leaves out the 6 bytes before it. With room 2312, a time stamp and 2296 payload
    // bytes, 3 bytes are left, too few for a padding packet, so they become stuffing: 7 + 3 + 2296
    // = 2306, and 6 more make 2312.
    const int32_t length = header + stuffing + static_cast<int32_t>(payload.size());
    Put32(out, 0x00000100u | id);
    out->push_back(static_cast<uint8_t>(length >> 8));
    out->push_back(static_cast<uint8_t>(length));
    out->insert(out->end(), static_cast<size_t>(stuffing), 0xFF);
    // The decoder's buffer: 46 KB of video, 4 KB of audio.
    if (video) {
        out->push_back(0x60 | (46 >> 8));
        out->push_back(46 & 0xFF);
    } else {
        // Without the 0x20 bit the size counts units of 128 bytes, so 32 means 4,096; with it, as
        // for video, units of 1,024.
        out->push_back(0x40 | (32 >> 8));
        out->push_back(32 & 0xFF);
    }
    if (pts >= 0)
        PutTime(out, 0x20, pts);
    else
        out->push_back(0x0F);
    out->insert(out->end(), payload.begin(), payload.end());
    left -= stuffing;
    if (left >= 6)
        Padding(out, left);
}

void CSystemMuxer::Pack(std::vector<uint8_t>* out, bool last)
{
    // The output may already hold earlier packs, so the padding below is measured from here.
    const size_t start = out->size();
    const int64_t scr = m_packs * kTicksPerPack;
    Header(out, scr);
    if (m_packs == 0) {
        // The system header: the bounds of both streams.
        Put32(out, 0x000001BB);
        out->push_back(0);
        // Counts the bytes after the length field: three of rate, three of bounds and flags, and
        // three for each stream.
        out->push_back(12);
        out->push_back(static_cast<uint8_t>(0x80 | (kMuxRate >> 15)));
        out->push_back(static_cast<uint8_t>(kMuxRate >> 7));
        out->push_back(static_cast<uint8_t>((kMuxRate << 1) | 1));
        out->push_back((1 << 2) | 0x3);        // one audio stream, fixed rate, constrained
        out->push_back(0xC0 | 0x20 | 1);       // locked to the clock, one video stream
        out->push_back(0xFF);
        out->push_back(0xE0);
        out->push_back(0xE0 | (46 >> 8));
        out->push_back(46 & 0xFF);
        out->push_back(0xC0);
        out->push_back(0xC0 | (32 >> 8));
        out->push_back(32 & 0xFF);
        // 12 bytes of pack header and 18 of system header leave 2,294 to pad. This pack carries no
        // stream data.
        Padding(out, kPackBytes - static_cast<int32_t>(out->size() - start));
        ++m_packs;
        return;
    }
    const int32_t room = kPackBytes - 12;
    const int64_t nextVideo = m_video.empty() ? INT64_MAX : m_video.front().pts;
    const int64_t nextAudio = m_audio.empty() ? INT64_MAX : m_audio.front().pts;
    const int64_t next = std::min(nextVideo, nextAudio);
    // At 25 pictures a second picture 13 is due at 91800: pack 1 (clock 1200) is 90600 ahead and
    // is padded, pack 2 is 89400 ahead and may carry it. With last set the limit is not applied.
    if (next == INT64_MAX || (!last && next - scr > 90000)) {
        Padding(out, room);
    } else if (nextAudio <= nextVideo) {
        Packet(out, m_audio, 0xC0, room);
    } else {
        Packet(out, m_video, 0xE0, room);
    }
    ++m_packs;
}

void CSystemMuxer::Drain(bool last, std::vector<uint8_t>* out)
{
    if (m_ended)
        return;
    // The header pack comes first even when nothing has been queued.
    if (m_packs == 0)
        Pack(out, false);
    if (!last) {
        // Only while both streams have data is it known which is due first, and a pack waits
        // until its stream has enough to fill it.
        auto queued = [](const std::vector<tUNIT>& q) {
            size_t n = 0;
            for (const tUNIT& u : q)
                n += u.bytes.size() - u.sent;
            return n;
        };
        // Pack may write only padding here when the next unit is over a second away; the loop
        // still ends, since that pack advances the clock.
        while (!m_video.empty() && !m_audio.empty()) {
            // Must choose as Pack does, ties to audio, or the fill test would measure the wrong
            // queue.
            const bool audio = m_audio.front().pts <= m_video.front().pts;
            if (queued(audio ? m_audio : m_video) < static_cast<size_t>(kPackBytes))
                break;
            Pack(out, false);
        }
        return;
    }
    while (!m_video.empty() || !m_audio.empty())
        Pack(out, true);
    // The last pack carries the end code.
    const size_t start = out->size();
    // 12 bytes of header, 2,308 of padding and the 4-byte end code make a full pack.
    Header(out, m_packs * kTicksPerPack);
    Padding(out, kPackBytes - 12 - 4);
    Put32(out, 0x000001B9);
    (void)start;
    ++m_packs;
    m_ended = true;
}

// ---- reading ----

namespace {

uint32_t Be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

void ReadSequenceHeader(const uint8_t* p, size_t n, tMPEGINFO* info)
{
    // Twelve bytes from the start code cover the fields read below. If no header is found, info
    // keeps its values.
    for (size_t i = 0; i + 12 <= n; ++i)
        if (Be32(p + i) == 0x000001B3) {
            const uint8_t* s = p + i + 4;
            info->width = (s[0] << 4) | (s[1] >> 4);
            info->height = ((s[1] & 0x0F) << 8) | s[2];
            info->pictureRate = s[3] & 0x0F;
            // An 18-bit count of 400 bits a second: bytes 02 D0 00 give 2880, or 1,152,000.
            info->videoBitRate = ((uint32_t(s[4]) << 10) | (uint32_t(s[5]) << 2) | (s[6] >> 6)) * 400;
            return;
        }
}

void ReadAudioHeader(const uint8_t* p, size_t n, tMPEGINFO* info)
{
    static const uint32_t kRates[15] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
    static const uint32_t kFreq[3] = {44100, 48000, 32000};
    // Twelve sync bits and the MPEG-1 bit. Payload bytes can match by chance, so reserved or
    // unusable field values make the search go on.
    for (size_t i = 0; i + 4 <= n; ++i)
        if (p[i] == 0xFF && (p[i + 1] & 0xF8) == 0xF8) {
            // The layer is stored inverted: 3 is Layer I, 2 is Layer II, and 0 gives 4, which is
            // rejected.
            const int layer = 4 - ((p[i + 1] >> 1) & 3);
            const uint32_t rate = p[i + 2] >> 4, freq = (p[i + 2] >> 2) & 3;
            if (layer > 3 || rate == 0 || rate == 15 || freq == 3)
                continue;
            info->audioLayer = layer;
            info->audioBitRate = kRates[rate] * 1000;   // the Layer II rates
            info->audioRate = kFreq[freq];
            info->audioChannels = (p[i + 3] >> 6) == 3 ? 1 : 2;
            return;
        }
}

} // namespace

bool Mpeg_Probe(const uint8_t* data, size_t bytes, tMPEGINFO* info)
{
    *info = tMPEGINFO();
    if (bytes < static_cast<size_t>(CSystemMuxer::kPackBytes))
        return false;
    bool ok = true;
    std::vector<uint8_t> video, audio;
    size_t at = 0;
    for (; at + CSystemMuxer::kPackBytes <= bytes; at += CSystemMuxer::kPackBytes) {
        const uint8_t* p = data + at;
        if (Be32(p) != 0x000001BA || (p[4] & 0xF0) != 0x20) {
            ok = false;
            break;
        }
        const uint32_t mux = ((p[9] & 0x7F) << 15) | (p[10] << 7) | (p[11] >> 1);
        // A wrong rate fails the probe but does not stop it, so info is still filled in.
        if (mux != kMuxRate)
            ok = false;
        ++info->packs;
        size_t i = 12;
        // An end code in the pack's last four bytes is never taken for a packet, as six bytes must
        // remain.
        while (i + 6 <= static_cast<size_t>(CSystemMuxer::kPackBytes)) {
            const uint32_t code = Be32(p + i);
            if ((code >> 8) != 1)
                break;
            const size_t len = (size_t(p[i + 4]) << 8) | p[i + 5];
            const uint8_t id = static_cast<uint8_t>(code);
            if (i + 6 + len > static_cast<size_t>(CSystemMuxer::kPackBytes)) {
                ok = false;
                break;
            }
            // The limit is tested before appending, so a buffer can pass 8,192 bytes by part of a
            // packet.
            if ((id == 0xE0 || id == 0xC0) && (id == 0xE0 ? video.size() : audio.size()) < 8192) {
                size_t h = i + 6;
                const size_t end = i + 6 + len;
                // Undoes Packet's header: stuffing, the buffer size, then 5 bytes for one time
                // stamp, 10 for two, or the single byte that says none. A damaged header can carry
                // h past end, hence the test before copying.
                while (h < end && p[h] == 0xFF)
                    ++h;
                if (h < end && (p[h] & 0xC0) == 0x40)
                    h += 2;
                if (h < end && (p[h] & 0xF0) == 0x20)
                    h += 5;
                else if (h < end && (p[h] & 0xF0) == 0x30)
                    h += 10;
                else
                    h += 1;
                if (h < end) {
                    std::vector<uint8_t>& into = id == 0xE0 ? video : audio;
                    into.insert(into.end(), p + h, p + end);
                }
            }
            i += 6 + len;
        }
    }
    // The data must end on a pack boundary, or have just a bare end code after it.
    if (at != bytes && !(bytes - at == 4 && Be32(data + at) == 0x000001B9))
        ok = false;
    ReadSequenceHeader(video.data(), video.size(), info);
    ReadAudioHeader(audio.data(), audio.size(), info);
    info->packsOk = ok && info->packs > 0;
    return info->packsOk;
}

bool Mpeg_IsVcd(const tMPEGINFO& info)
{
    // Rate codes 4 and 3 stand for 29.97 and 25 pictures a second, each accepted only with its own
    // height.
    const bool ntsc = info.width == 352 && info.height == 240 && info.pictureRate == 4;
    const bool pal = info.width == 352 && info.height == 288 && info.pictureRate == 3;
    return info.packsOk && (ntsc || pal) && info.videoBitRate > 0 && info.videoBitRate <= 1152000 &&
           info.audioLayer == 2 && info.audioRate == 44100 && info.audioChannels == 2 && info.audioBitRate == 224000;
}

} // namespace mpeg
} // namespace fio
