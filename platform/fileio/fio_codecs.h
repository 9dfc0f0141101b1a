// The installed compressors the render types offer templates for. Asking the drivers loads each of
// them (30 ms and more under Wine); what they answered is kept in a file beside the user's templates
// with the drivers' registration and files it came from, and asked again once those change.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <stdint.h>

#include <string>
#include <vector>

namespace fio {

// A video compressor that takes 24-bit frames: its handler and its name.
struct tVFWCODEC {
    uint32_t fcc;
    std::wstring name;
};

// An audio compressor that encodes 16-bit PCM: its name, the format it suggests for 44,100 Hz
// stereo (some only take other rates or mono) and the PCM it takes for that format.
struct tACMCODEC {
    std::wstring name;
    WAVEFORMATEX pcm;
    std::vector<uint8_t> format;
};

struct tCODECLIST {
    std::vector<tVFWCODEC> video;
    std::vector<tACMCODEC> audio;
};

// The list from the file when its signature still holds, else probed and the file written anew
// (beside, then swapped in). An empty path only probes.
tCODECLIST CodecList_Get(const std::wstring& file);

} // namespace fio
