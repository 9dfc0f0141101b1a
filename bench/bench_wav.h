// The 44-byte header of a PCM WAV file, for the timing programs that write their own media.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <cmath>
#include <cstring>
#include <string>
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

inline bool Bench_WriteAll(HANDLE f, const void* p, size_t n)
{
    DWORD w = 0;
    return WriteFile(f, p, static_cast<DWORD>(n), &w, nullptr) && w == n;
}

// -1..1 to a 16-bit sample, rounded and clipped.
inline int16_t Bench_ToPcm16(double v)
{
    double s = std::floor(v * 32768.0 + 0.5);
    return static_cast<int16_t>(s > 32767 ? 32767 : s < -32768 ? -32768 : s);
}

// The 16-bit samples of a WAV file's data chunk (empty when it cannot be read).
inline std::vector<int16_t> Bench_ReadPcm16(const wchar_t* path)
{
    std::vector<int16_t> out;
    HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return out;
    LARGE_INTEGER size;
    GetFileSizeEx(f, &size);
    std::vector<uint8_t> all(static_cast<size_t>(size.QuadPart));
    DWORD r = 0;
    ReadFile(f, all.data(), static_cast<DWORD>(all.size()), &r, nullptr);
    CloseHandle(f);
    for (size_t p = 12; p + 8 <= all.size();) {
        uint32_t n;
        std::memcpy(&n, &all[p + 4], 4);
        if (!std::memcmp(&all[p], "data", 4)) {
            size_t bytes = n < all.size() - p - 8 ? n : all.size() - p - 8;
            out.resize(bytes / 2);
            std::memcpy(out.data(), &all[p + 8], out.size() * 2);
            break;
        }
        p += 8 + n + (n & 1);
    }
    return out;
}

// A command-line argument as a wide string.
inline std::wstring Bench_Wide(const char* s)
{
    wchar_t buffer[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, s, -1, buffer, MAX_PATH);
    return buffer;
}
