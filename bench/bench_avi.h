// Uncompressed 24-bit AVI clips at 25 frames per second for the video benchmarks.
#pragma once

#include <windows.h>

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

inline void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline void PutId(std::vector<uint8_t>& b, const char* id)
{
    // Byte by byte: an insert of the four makes GCC see a write past a fresh vector's end.
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(id[i]));
}

inline bool WriteAll(HANDLE f, const void* p, size_t n)
{
    DWORD w = 0;
    return WriteFile(f, p, static_cast<DWORD>(n), &w, nullptr) && w == n;
}

// fill(pixels, n) writes frame n's rows as the file stores them (bottom row first).
template <class F>
bool WriteAvi24(const std::wstring& path, int32_t width, int32_t height, int32_t frames, F&& fill)
{
    const uint32_t stride = static_cast<uint32_t>(width) * 3, image = stride * height;
    std::vector<uint8_t> h;
    PutId(h, "RIFF");
    Put32(h, 0);
    PutId(h, "AVI ");
    PutId(h, "LIST");
    Put32(h, 4 + 64 + 12 + 64 + 48);
    PutId(h, "hdrl");
    PutId(h, "avih");
    Put32(h, 56);
    const uint32_t avih[14] = {40000, 0, 0, 0x10, static_cast<uint32_t>(frames), 0, 1, image,
                               static_cast<uint32_t>(width), static_cast<uint32_t>(height), 0, 0, 0, 0};
    for (uint32_t v : avih)
        Put32(h, v);
    PutId(h, "LIST");
    Put32(h, 4 + 64 + 48);
    PutId(h, "strl");
    PutId(h, "strh");
    Put32(h, 56);
    PutId(h, "vids");
    const uint32_t strh[13] = {0, 0, 0, 0, 1, 25, 0, static_cast<uint32_t>(frames), image, 0xFFFFFFFFu, 0, 0,
                               (static_cast<uint32_t>(height) << 16) | static_cast<uint32_t>(width)};
    for (uint32_t v : strh)
        Put32(h, v);
    PutId(h, "strf");
    Put32(h, 40);
    const uint32_t bih[10] = {40, static_cast<uint32_t>(width), static_cast<uint32_t>(height), (24u << 16) | 1, 0,
                              image, 0, 0, 0, 0};
    for (uint32_t v : bih)
        Put32(h, v);
    const uint32_t movi = 4 + frames * (8 + image);
    PutId(h, "LIST");
    Put32(h, movi);
    PutId(h, "movi");
    const uint32_t riff = static_cast<uint32_t>(h.size()) - 8 + (movi - 4) + 8 + 16 * frames;
    memcpy(&h[4], &riff, 4);
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    bool ok = WriteAll(f, h.data(), h.size());
    std::vector<uint8_t> frame(8 + image);
    memcpy(frame.data(), "00db", 4);
    memcpy(frame.data() + 4, &image, 4);
    for (int32_t n = 0; n < frames && ok; ++n) {
        fill(frame.data() + 8, n);
        ok = WriteAll(f, frame.data(), frame.size());
    }
    std::vector<uint8_t> idx;
    PutId(idx, "idx1");
    Put32(idx, 16 * frames);
    for (int32_t n = 0; n < frames; ++n) {
        PutId(idx, "00db");
        Put32(idx, 0x10);
        Put32(idx, 4 + n * (8 + image));
        Put32(idx, image);
    }
    ok = ok && WriteAll(f, idx.data(), idx.size());
    // On the disk before anything is timed: writing it back while a run reads it slows that run.
    ok = ok && FlushFileBuffers(f);
    CloseHandle(f);
    return ok;
}
