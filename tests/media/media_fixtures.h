// Small media files made by the tests, in a temporary folder of their own.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <stdint.h>
#include <string>
#include <vector>

namespace fixtures {

// A fresh folder under the temporary-files folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    std::wstring Path(const wchar_t* name) const;
    const std::wstring& Root() const { return m_root; }

private:
    std::wstring m_root;
};

struct WavSpec {
    uint16_t tag = WAVE_FORMAT_PCM;
    uint16_t channels = 2;
    uint32_t rate = 44100;
    uint16_t bits = 16;
    uint32_t frames = 4410;
    bool extensible = false;
    // Of an extensible format: the extra size its header names, and a sub-format (null: PCM or float by tag).
    uint16_t extensibleSize = 22;
    const uint8_t* subFormat = nullptr;
    // Texts of a LIST/INFO chunk: four-character id and text.
    std::vector<std::pair<std::string, std::string>> info;
    // Cue points: a marker (length 0) or a region, with its label ("" for none).
    struct Cue {
        uint32_t sample;
        uint32_t length;
        std::string name;
    };
    std::vector<Cue> cues;
    // A "loop" chunk after the samples: its 24 bytes (empty: none).
    std::vector<uint8_t> loop;
    // Bytes cut from the end of the file (a damaged recording).
    uint32_t truncate = 0;
};

// Little-endian bytes appended to a file image: 16 and 32 bits, a four-character id.
void Put16(std::vector<uint8_t>& bytes, uint16_t value);
void Put32(std::vector<uint8_t>& bytes, uint32_t value);
void PutId(std::vector<uint8_t>& bytes, const char* id);

// Writes a RIFF WAVE file; sample i of channel c holds a ramp that tests can check.
void WriteWav(const std::wstring& path, const WavSpec& spec);
// The 24 bytes of a "loop" chunk: flags, root note C4 (set), beats, a 4/4 meter, the tempo.
std::vector<uint8_t> LoopChunk(uint32_t flags, uint32_t beats, float tempo);
// Writes a Wave64 file with the same content rules.
void WriteWave64(const std::wstring& path, const WavSpec& spec);
// Writes an uncompressed BMP of the given size and bit count (24 or 32), bottom-up or top-down.
void WriteBmp(const std::wstring& path, int32_t width, int32_t height, uint16_t bits, bool topDown = false);
// Writes raw bytes.
void WriteBytes(const std::wstring& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const std::wstring& path);
// The names in a folder that match a pattern (files and folders, without "." and ".."), sorted.
std::vector<std::wstring> ListFolder(const std::wstring& folder, const wchar_t* pattern = L"*");
// The names without the peak files (".nkk") that opening a project writes beside its media.
std::vector<std::wstring> WithoutPeakFiles(std::vector<std::wstring> names);

// The 16-bit value the ramp has at frame i, channel c (as written for 16-bit files).
int16_t RampSample(uint32_t frame, uint16_t channel);

} // namespace fixtures
