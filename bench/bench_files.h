// Files the timing programs make and measure: silent stereo WAV media, still images and file sizes.
#pragma once

#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

// 16-bit stereo silence at 44.1 kHz, frames long.
inline void WriteSilentWav(const std::wstring& path, uint32_t frames)
{
    const uint32_t data = frames * 4;
    uint8_t header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                          1,   0,   2,   0,   0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0, 'd', 'a', 't', 'a'};
    uint32_t riff = 36 + data;
    memcpy(header + 4, &riff, 4);
    memcpy(header + 40, &data, 4);
    std::vector<uint8_t> bytes(header, header + 44);
    bytes.resize(44 + data);
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD put = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    CloseHandle(h);
}

// A 24-bit bottom-up BMP file of width x height; pixel(x, y, bgr) fills each pixel.
template <typename F> inline void Bench_WriteBmp24(const std::wstring& path, int32_t width, int32_t height, F pixel)
{
    const uint32_t row = static_cast<uint32_t>(width) * 3, bytes = row * static_cast<uint32_t>(height);
    std::vector<uint8_t> file(54 + bytes);
    BITMAPFILEHEADER* fh = reinterpret_cast<BITMAPFILEHEADER*>(file.data());
    fh->bfType = 0x4D42;
    fh->bfSize = static_cast<DWORD>(file.size());
    fh->bfOffBits = 54;
    BITMAPINFOHEADER* h = reinterpret_cast<BITMAPINFOHEADER*>(file.data() + 14);
    h->biSize = 40;
    h->biWidth = width;
    h->biHeight = height;
    h->biPlanes = 1;
    h->biBitCount = 24;
    h->biSizeImage = bytes;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            pixel(x, y, file.data() + 54 + static_cast<size_t>(y) * row + static_cast<size_t>(x) * 3);
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD put = 0;
    WriteFile(f, file.data(), static_cast<DWORD>(file.size()), &put, nullptr);
    CloseHandle(f);
}

inline uint64_t FileSize(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &a))
        return 0;
    return (static_cast<uint64_t>(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
}

// A trace the program wrote with TOVIN_TRACE_CLOCK=1 ("<process id> <step>\t<microseconds>"), each
// step with its time in seconds, in the order written.
struct tBENCHSTEP {
    unsigned long process;
    std::string step;
    double at;
};
inline std::vector<tBENCHSTEP> Bench_ReadTrace(const std::wstring& path)
{
    std::vector<tBENCHSTEP> steps;
    FILE* f = _wfopen(path.c_str(), L"r");
    if (!f)
        return steps;
    char line[512];
    while (fgets(line, sizeof line, f)) {
        char* tab = strrchr(line, '\t');
        char* space = strchr(line, ' ');
        if (!tab || !space || space > tab)
            continue;
        steps.push_back({strtoul(line, nullptr, 10), std::string(space + 1, tab), atof(tab + 1) / 1e6});
    }
    fclose(f);
    return steps;
}
