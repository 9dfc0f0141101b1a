// The 44-byte header of a PCM WAV file, for the timing programs that write their own media.
#pragma once

#include <stdint.h>

#include <vector>

inline std::vector<uint8_t> Bench_WavHeader(uint32_t rate, uint16_t channels, uint16_t bits, uint32_t frames)
{
    std::vector<uint8_t> h;
    auto put32 = [&h](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            h.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    const uint32_t align = channels * bits / 8u, data = frames * align;
    h.insert(h.end(), {'R', 'I', 'F', 'F'});
    put32(36 + data);
    h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(16);
    put32(1u | (static_cast<uint32_t>(channels) << 16));
    put32(rate);
    put32(rate * align);
    put32(align | (static_cast<uint32_t>(bits) << 16));
    h.insert(h.end(), {'d', 'a', 't', 'a'});
    put32(data);
    return h;
}
