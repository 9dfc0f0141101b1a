// Times the media reader on 32 streams read at once (one thread per stream, direct overlapped reads
// through the cache, every block waited for) next to 32 threads reading the same files with plain
// ReadFile in blocks of the same size. Prints MB/s of sample data for both and the ratio.
#include "bench/bench_clock.h"
#include "bench/bench_wav.h"
#include <windows.h>

#include "audio/io/audio_reader.h"
#include "media/media.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

const int kStreams = 32;
const uint32_t kFrames = 44100 * 48;   // 48 s of stereo 16-bit: 8.1 MB a file

// Builds the whole file in memory and writes it with one call. False when the file can't be
// created or the write fails or falls short.
bool WriteFileOf(const std::wstring& path, int seed)
{
    std::vector<uint8_t> b = Bench_WavHeader(44100, 2, 16, kFrames);
    uint32_t data = kFrames * 4;
    size_t at = b.size();
    b.resize(at + data);
    // Each file starts its generator from another state, so the streams hold different bytes and a
    // block served for the wrong stream would be likely to show in the checksum.
    uint32_t x = 0x9E3779B9u * (seed + 1);
    for (size_t i = at; i < b.size(); ++i) {
        x = x * 1664525u + 1013904223u;
        // Takes the top byte because the low bits of a generator that wraps at 32 bits repeat
        // quickly: the lowest byte alone has a period of at most 256.
        b[i] = static_cast<uint8_t>(x >> 24);
    }
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    DWORD w = 0;
    bool ok = WriteFile(f, b.data(), static_cast<DWORD>(b.size()), &w, nullptr) && w == b.size();
    CloseHandle(f);
    return ok;
}

// Returns the wall time from before the first thread starts until the last one has joined. The
// checksum adds up every sample byte of every stream, so it doesn't depend on block borders or
// thread order and can be held against PlainPass.
double ReaderPass(tAUDIOREADER* reader, const std::vector<tMEDIASTREAM*>& streams, int32_t kind, uint64_t* checksum)
{
    // One slot per thread, written once at the thread's end and read after the joins, so no lock
    // is needed. The vector must not be resized while threads run.
    std::vector<uint64_t> sums(streams.size());
    const double start = Now();
    std::vector<std::thread> threads;
    for (size_t i = 0; i < streams.size(); ++i) {
        // The index is captured by value since the loop changes it; the rest is captured by
        // reference and outlives the threads because they are joined below.
        threads.emplace_back([&, i] {
            uint64_t sum = 0;
            // There is no fixed step: the position moves to the end of whichever block came back.
            for (int64_t at = 0; at < kFrames;) {
                NKRESULT hr = 0;
                tREADREQUEST q = {READOWNER_READAHEAD, reader, streams[i], kind, at, 0, &hr};
                tREADBLOCK* b = AudioReader_FindOrRead(q);
                // No block this time: the thread gives up its time slice and asks again for the
                // same frame.
                if (!b) {
                    Sleep(0);
                    continue;
                }
                ReadBlock_WaitReady(b);
                // A block may begin before the wanted frame, so the frames already passed are
                // skipped. With 4 bytes a frame, a position of 5000 in a block that starts at 4096
                // gives an offset of 904 * 4 = 3616 bytes.
                const uint8_t* p = b->pData + static_cast<size_t>(at - b->nFirstFrame) * 4;
                size_t bytes = static_cast<size_t>(b->nFirstFrame + b->nFrames - at) * 4;
                for (size_t k = 0; k < bytes; ++k)
                    sum += p[k];
                // The block's fields are read before the release; after it the block is no longer
                // this thread's to use.
                at = b->nFirstFrame + b->nFrames;
                ReadBlock_Release(b);
            }
            sums[i] = sum;
        });
    }
    for (auto& t : threads)
        t.join();
    const double seconds = Now() - start;
    *checksum = 0;
    for (uint64_t s : sums)
        *checksum += s;
    return seconds;
}

// The same work without the reader: a thread, a handle and a buffer per file. It sums the bytes
// the way ReaderPass does, so both loops carry the same summing cost.
double PlainPass(const std::vector<std::wstring>& paths, uint32_t blockBytes, uint64_t* checksum)
{
    std::vector<uint64_t> sums(paths.size());
    const double start = Now();
    std::vector<std::thread> threads;
    for (size_t i = 0; i < paths.size(); ++i) {
        threads.emplace_back([&, i] {
            HANDLE f = CreateFileW(paths[i].c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            std::vector<uint8_t> buffer(blockBytes);
            uint64_t sum = 0;
            // Skips the 44 bytes of the WAV header, so that only sample data enters the sum.
            SetFilePointer(f, 44, nullptr, FILE_BEGIN);
            for (;;) {
                DWORD got = 0;
                // A read that succeeds with zero bytes is the end of the file. The last block is
                // usually shorter, which is why the sum below runs to the count read and not to
                // the buffer size.
                if (!ReadFile(f, buffer.data(), blockBytes, &got, nullptr) || !got)
                    break;
                for (size_t k = 0; k < got; ++k)
                    sum += buffer[k];
            }
            CloseHandle(f);
            sums[i] = sum;
        });
    }
    for (auto& t : threads)
        t.join();
    const double seconds = Now() - start;
    *checksum = 0;
    for (uint64_t s : sums)
        *checksum += s;
    return seconds;
}

} // namespace

int main()
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The temp path already ends in a backslash. A folder left by an earlier run makes the
    // creation fail harmlessly, and its files are overwritten.
    std::wstring folder = std::wstring(temp) + L"tovin_bench_reader";
    CreateDirectoryW(folder.c_str(), nullptr);
    std::vector<std::wstring> paths;
    for (int i = 0; i < kStreams; ++i) {
        paths.push_back(folder + L"\\s" + std::to_wstring(i) + L".wav");
        if (!WriteFileOf(paths.back(), i)) {
            std::printf("could not write the files\n");
            return 1;
        }
    }
    tAUDIOREADER* reader = nullptr;
    if (NK_FAILED(AudioReader_Create(0, &reader)))
        return 1;
    std::vector<tMEDIA*> media;
    std::vector<tMEDIASTREAM*> streams;
    for (const std::wstring& p : paths) {
        tMEDIA* m = nullptr;
        if (NK_FAILED(Media_Open(p.c_str(), &m, nullptr)) || !m)
            return 1;
        media.push_back(m);
        streams.push_back(Media_FindStream(m, MEDIASTREAM_AUDIO));
    }
    // 2116800 frames * 4 bytes * 32 streams is 270950400 bytes, or about 258.4 MB of 1048576
    // bytes.
    const double mb = static_cast<double>(kFrames) * 4 * kStreams / 1048576.0;
    uint64_t a = 0, b = 0, c = 0;
    // The shortest of three passes counts for each method, which keeps out passes slowed by other
    // work on the machine. The start values only have to exceed any real time.
    double best = 1e9, plain = 1e9, sync = 1e9;
    for (int pass = 0; pass < 3; ++pass) {
        AudioReader_DropStream(reader, nullptr);
        double t = ReaderPass(reader, streams, READKIND_DIRECT, &a);
        best = t < best ? t : best;
        AudioReader_DropStream(reader, nullptr);
        t = ReaderPass(reader, streams, READKIND_SYNC, &c);
        sync = t < sync ? t : sync;
        t = PlainPass(paths, AudioReader_GetBlockSize(reader), &b);
        plain = t < plain ? t : plain;
    }
    // The ratio divides times, plain by overlapped, so above 1 means the reader is faster: 0.2 s
    // against 0.1 s prints 2.00.
    std::printf("reader: 32 streams, %.0f MB, blocks of %u bytes: overlapped %.0f MB/s, synchronous %.0f MB/s; "
                "plain ReadFile %.0f MB/s; overlapped / plain %.2f; %s\n",
                mb, AudioReader_GetBlockSize(reader), mb / best, mb / sync, mb / plain, plain / best,
                a == b && c == b ? "same bytes" : "BYTES DIFFER");
    AudioReader_DropStream(reader, nullptr);
    for (tMEDIA* m : media)
        Media_Destroy(m);
    AudioReader_Destroy(&reader);
    // The files go last, after the media and the reader are destroyed, because an open handle can
    // block the deletion and the folder can be removed only once it is empty.
    for (const std::wstring& p : paths)
        DeleteFileW(p.c_str());
    RemoveDirectoryW(folder.c_str());
    return a == b && c == b ? 0 : 1;
}
