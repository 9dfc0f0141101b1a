/*
 * Builds WAV, Wave64 and BMP files as byte vectors in memory and writes each to disk in one go.
 * For the audio formats, a WavSpec goes through FormatBytes and SampleBytes, the writer wraps both
 * results in chunks, patches the total size once it is known, cuts the tail if asked and hands the
 * image to WriteBytes. Sample values come from RampSample, so a test can compute what it should
 * read back without keeping the data. TempDir owns the folder that Path names files in, so it must
 * outlive their use.
 */
#include "media_fixtures.h"

#include <shellapi.h>

#include <algorithm>
#include <stdio.h>
#include <string.h>

namespace fixtures {

// Shifts put the low byte first whatever the host's byte order: 0x1234 is stored as 34 12.
void Put16(std::vector<uint8_t>& b, uint16_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put64(std::vector<uint8_t>& b, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Copies exactly four bytes and no terminator, so id must hold at least four characters; short
// names need trailing spaces, as in "fmt ".
void PutId(std::vector<uint8_t>& b, const char* id)
{
    b.insert(b.end(), id, id + 4);
}

namespace {

// Builds the body of the format chunk for both audio writers. It is 16 bytes for plain PCM, 18 for
// another tag and 40 when extensible.
std::vector<uint8_t> FormatBytes(const WavSpec& s)
{
    std::vector<uint8_t> f;
    uint16_t align = static_cast<uint16_t>(s.channels * s.bits / 8);
    // Tag 2 is block-compressed ADPCM, so the alignment is a block's size, 256 bytes per channel,
    // and does not follow from the bit count.
    if (s.tag == 2)
        align = static_cast<uint16_t>(s.channels * 256);
    Put16(f, s.extensible ? WAVE_FORMAT_EXTENSIBLE : s.tag);
    Put16(f, s.channels);
    Put32(f, s.rate);
    Put32(f, align * s.rate);
    Put16(f, align);
    Put16(f, s.bits);
    if (s.extensible) {
        // Only the number written here varies with extensibleSize. The bytes that follow are
        // always 22 (2 + 4 + 16), so a test can make the header disagree with its contents.
        Put16(f, s.extensibleSize);
        Put16(f, s.bits);
        Put32(f, s.channels == 2 ? 3 : 4);
        static const uint8_t pcm[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        static const uint8_t flt[16] = {3, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        // A caller's subFormat must point to 16 readable bytes; it takes precedence over the
        // choice by tag.
        const uint8_t* g = s.subFormat ? s.subFormat : s.tag == WAVE_FORMAT_IEEE_FLOAT ? flt : pcm;
        f.insert(f.end(), g, g + 16);
    } else if (s.tag != WAVE_FORMAT_PCM) {
        // A non-PCM format carries an extra-size field even when nothing follows it; plain PCM
        // ends without one.
        Put16(f, 0);
    }
    return f;
}

// Interleaves the channels frame by frame, each sample derived from the same 16-bit ramp value, so
// files of different depths can be compared with one expected sequence.
std::vector<uint8_t> SampleBytes(const WavSpec& s)
{
    std::vector<uint8_t> d;
    uint32_t bytes = s.bits / 8;
    if (s.tag == 2) {
        // Compressed data is all zero bytes, one per frame and channel, and does not carry the
        // ramp: 4410 stereo frames give 8820 bytes.
        d.assign(static_cast<size_t>(s.frames) * s.channels * 256 / 256, 0);
        return d;
    }
    d.reserve(static_cast<size_t>(s.frames) * s.channels * bytes);
    for (uint32_t i = 0; i < s.frames; ++i) {
        for (uint16_t c = 0; c < s.channels; ++c) {
            int16_t v = RampSample(i, c);
            if (s.tag == WAVE_FORMAT_IEEE_FLOAT) {
                if (s.bits == 32) {
                    // Dividing by 32768 maps the ramp into -1.0 up to just below 1.0, and is exact
                    // in a float because the divisor is a power of two.
                    float f = v / 32768.0f;
                    uint32_t u;
                    memcpy(&u, &f, 4);
                    Put32(d, u);
                } else {
                    double f = v / 32768.0;
                    uint64_t u;
                    memcpy(&u, &f, 8);
                    Put64(d, u);
                }
            } else if (s.bits == 8) {
                // 8-bit WAV samples are unsigned, so the high byte is shifted up by 128: -32768
                // becomes 0 and 0 becomes 128.
                d.push_back(static_cast<uint8_t>((v >> 8) + 128));
            } else if (s.bits == 16) {
                Put16(d, static_cast<uint16_t>(v));
            } else if (s.bits == 24) {
                // The ramp fills the upper 16 bits and a fixed non-zero byte lies below it. A
                // reader that drops or misplaces the low byte therefore gives a visibly different
                // result. The 32-bit case does the same with 0x1234.
                d.push_back(0x5A);
                Put16(d, static_cast<uint16_t>(v));
            } else {
                Put16(d, 0x1234);
                Put16(d, static_cast<uint16_t>(v));
            }
        }
    }
    return d;
}

} // namespace

std::vector<uint8_t> LoopChunk(uint32_t flags, uint32_t beats, float tempo)
{
    std::vector<uint8_t> b;
    Put32(b, flags);
    Put32(b, 0x8000003Cu);
    Put32(b, 0);
    Put32(b, beats);
    Put16(b, 4);
    Put16(b, 4);
    uint32_t bits;
    // Copies the float's bit pattern; a cast would store the tempo rounded to an integer.
    memcpy(&bits, &tempo, 4);
    Put32(b, bits);
    return b;
}

// Rises by 37 per frame and 1000 per channel, wrapping at 65536: frame 0 of channel 0 is -32768,
// frame 1 of channel 1 is 37 + 1000 - 32768 = -31731. Changing the formula changes every
// uncompressed audio fixture.
int16_t RampSample(uint32_t frame, uint16_t channel)
{
    return static_cast<int16_t>(static_cast<int32_t>((frame * 37u + channel * 1000u) % 65536u) - 32768);
}

TempDir::TempDir()
{
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    wchar_t name[MAX_PATH];
    static LONG serial;
    // A folder of its own: process ids come back under Wine, and a run that crashed leaves its
    // folders behind.
    do {
        // The counter is shared by all instances and advanced atomically, so each attempt in this
        // process tries a new name. Only a name already taken repeats the loop; any other error
        // ends it, so it cannot spin on a folder that refuses writes.
        swprintf(name, MAX_PATH, L"%lstovin_media_%lu_%ld", base, GetCurrentProcessId(), InterlockedIncrement(&serial));
    } while (!CreateDirectoryW(name, nullptr) && GetLastError() == ERROR_ALREADY_EXISTS);
    m_root = name;
}

TempDir::~TempDir()
{
    std::wstring from = m_root;
    // The shell takes a list of paths ended by an empty one, so the string needs a second null
    // after the one c_str() supplies.
    from.push_back(L'\0');
    SHFILEOPSTRUCTW op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NO_UI;
    SHFileOperationW(&op);
}

std::wstring TempDir::Path(const wchar_t* name) const
{
    return m_root + L"\\" + name;
}

void WriteBytes(const std::wstring& path, const std::vector<uint8_t>& bytes)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD w = 0;
    if (!bytes.empty())
        WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &w, nullptr);
    CloseHandle(h);
}

std::vector<std::wstring> ListFolder(const std::wstring& folder, const wchar_t* pattern)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((folder + L"\\" + pattern).c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (wcscmp(fd.cFileName, L".") && wcscmp(fd.cFileName, L".."))
            names.push_back(fd.cFileName);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    // The order in which a search returns names depends on the file system; sorting lets tests
    // compare whole lists. The comparison is by character code, so capitals come before small
    // letters.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<uint8_t> ReadBytes(const std::wstring& path)
{
    std::vector<uint8_t> out;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return out;
    DWORD size = GetFileSize(h, nullptr);
    out.resize(size);
    DWORD r = 0;
    if (size)
        ReadFile(h, out.data(), size, &r, nullptr);
    CloseHandle(h);
    return out;
}

void WriteWav(const std::wstring& path, const WavSpec& s)
{
    std::vector<uint8_t> fmt = FormatBytes(s), data = SampleBytes(s), list;
    if (!s.info.empty()) {
        PutId(list, "INFO");
        for (auto& item : s.info) {
            PutId(list, item.first.c_str());
            // The size counts the terminating null but not the pad byte: "Demo" gives 5 and is
            // followed by one pad byte, "Abc" gives 4 and needs none.
            uint32_t n = static_cast<uint32_t>(item.second.size() + 1);
            Put32(list, n);
            list.insert(list.end(), item.second.begin(), item.second.end());
            list.push_back(0);
            if (n & 1)
                list.push_back(0);
        }
    }
    std::vector<uint8_t> cue, labels;
    if (!s.cues.empty()) {
        Put32(cue, static_cast<uint32_t>(s.cues.size()));
        PutId(labels, "adtl");
        for (size_t i = 0; i < s.cues.size(); ++i) {
            const WavSpec::Cue& c = s.cues[i];
            // Ids start at 1 and tie the label and region entries below to their cue point.
            uint32_t id = static_cast<uint32_t>(i + 1);
            Put32(cue, id);
            Put32(cue, c.sample);
            PutId(cue, "data");
            Put32(cue, 0);
            Put32(cue, 0);
            Put32(cue, c.sample);
            if (!c.name.empty()) {
                PutId(labels, "labl");
                uint32_t n = static_cast<uint32_t>(4 + c.name.size() + 1);
                Put32(labels, n);
                Put32(labels, id);
                labels.insert(labels.end(), c.name.begin(), c.name.end());
                labels.push_back(0);
                if (n & 1)
                    labels.push_back(0);
            }
            if (c.length) {
                PutId(labels, "ltxt");
                // The 20 bytes are the id, the length, the purpose code and two zero words; only a
                // cue with a length gets this entry, which is what makes it a region.
                Put32(labels, 20);
                Put32(labels, id);
                Put32(labels, c.length);
                PutId(labels, "rgn ");
                Put32(labels, 0);
                Put32(labels, 0);
            }
        }
    }
    std::vector<uint8_t> b;
    PutId(b, "RIFF");
    // Placeholder for the RIFF size, filled in at offset 4 once all chunks are appended.
    Put32(b, 0);
    PutId(b, "WAVE");
    PutId(b, "fmt ");
    Put32(b, static_cast<uint32_t>(fmt.size()));
    b.insert(b.end(), fmt.begin(), fmt.end());
    if (!list.empty()) {
        PutId(b, "LIST");
        Put32(b, static_cast<uint32_t>(list.size()));
        b.insert(b.end(), list.begin(), list.end());
    }
    PutId(b, "data");
    Put32(b, static_cast<uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    if (data.size() & 1)
        b.push_back(0);
    // The cue points after the samples, as recorders add them.
    if (!cue.empty()) {
        PutId(b, "cue ");
        Put32(b, static_cast<uint32_t>(cue.size()));
        b.insert(b.end(), cue.begin(), cue.end());
        PutId(b, "LIST");
        Put32(b, static_cast<uint32_t>(labels.size()));
        b.insert(b.end(), labels.begin(), labels.end());
    }
    if (!s.loop.empty()) {
        PutId(b, "loop");
        Put32(b, static_cast<uint32_t>(s.loop.size()));
        b.insert(b.end(), s.loop.begin(), s.loop.end());
        if (s.loop.size() & 1)
            b.push_back(0);
    }
    // Taken before the cut below, so a truncated file still claims its full length, as an
    // interrupted recording would. The RIFF size leaves out its own 8-byte header.
    uint32_t riff = static_cast<uint32_t>(b.size() - 8);
    memcpy(&b[4], &riff, 4);
    if (s.truncate && s.truncate < b.size())
        b.resize(b.size() - s.truncate);
    WriteBytes(path, b);
}

void WriteWave64(const std::wstring& path, const WavSpec& s)
{
    static const uint8_t riff[16] = {0x72, 0x69, 0x66, 0x66, 0x2E, 0x91, 0xCF, 0x11,
                                     0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
    static const uint8_t wave[16] = {0x77, 0x61, 0x76, 0x65, 0xF3, 0xAC, 0xD3, 0x11,
                                     0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
    static const uint8_t fmtId[16] = {0x66, 0x6D, 0x74, 0x20, 0xF3, 0xAC, 0xD3, 0x11,
                                      0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
    static const uint8_t dataId[16] = {0x64, 0x61, 0x74, 0x61, 0xF3, 0xAC, 0xD3, 0x11,
                                       0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
    std::vector<uint8_t> fmt = FormatBytes(s), data = SampleBytes(s);
    std::vector<uint8_t> b(riff, riff + 16);
    Put64(b, 0);
    b.insert(b.end(), wave, wave + 16);
    b.insert(b.end(), fmtId, fmtId + 16);
    // Wave64 chunk sizes include their own 24-byte header, unlike RIFF, but not the padding to 8
    // bytes: an 18-byte format gives 42, followed by 6 pad bytes.
    Put64(b, 24 + fmt.size());
    b.insert(b.end(), fmt.begin(), fmt.end());
    while (b.size() % 8)
        b.push_back(0);
    b.insert(b.end(), dataId, dataId + 16);
    Put64(b, 24 + data.size());
    b.insert(b.end(), data.begin(), data.end());
    while (b.size() % 8)
        b.push_back(0);
    // The total covers the whole file including this header, and is also taken before truncation.
    uint64_t total = b.size();
    memcpy(&b[16], &total, 8);
    if (s.truncate && s.truncate < b.size())
        b.resize(b.size() - s.truncate);
    WriteBytes(path, b);
}

void WriteBmp(const std::wstring& path, int32_t width, int32_t height, uint16_t bits, bool topDown)
{
    // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits are 120 bits, which gives
    // 16 bytes, one of them padding.
    uint32_t stride = ((static_cast<uint32_t>(width) * bits + 31) / 32) * 4;
    uint32_t image = stride * static_cast<uint32_t>(height);
    std::vector<uint8_t> b;
    b.push_back('B');
    b.push_back('M');
    Put32(b, 14 + 40 + image);
    Put32(b, 0);
    Put32(b, 14 + 40);
    Put32(b, 40);
    Put32(b, static_cast<uint32_t>(width));
    // A negative height marks rows stored top first. The pixel bytes are the same either way, so
    // the two variants show vertically mirrored pictures.
    Put32(b, static_cast<uint32_t>(topDown ? -height : height));
    Put16(b, 1);
    Put16(b, bits);
    Put32(b, BI_RGB);
    Put32(b, image);
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, 0);
    Put32(b, 0);
    for (int32_t y = 0; y < height; ++y) {
        // y counts rows in stored order, and the pattern runs through the padding bytes too.
        for (uint32_t x = 0; x < stride; ++x)
            b.push_back(static_cast<uint8_t>(y * 7 + x));
    }
    WriteBytes(path, b);
}

std::vector<std::wstring> WithoutPeakFiles(std::vector<std::wstring> names)
{
    const std::wstring peaks = L".nkk";
    std::erase_if(names, [&](const std::wstring& n) {
        // The length test must come first, or a name shorter than the suffix would make the
        // pointer start before the string. Case is ignored, and the remaining names keep their
        // order.
        return n.size() >= peaks.size() && _wcsicmp(n.c_str() + n.size() - peaks.size(), peaks.c_str()) == 0;
    });
    return names;
}

} // namespace fixtures
