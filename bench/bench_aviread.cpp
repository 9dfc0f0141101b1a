// Times the AVI reader over a large file that scripts/bench.sh has ffmpeg write: the open (index and
// all), then every frame (a byte of each page touched) and every audio sample, the best of three
// passes. Then, outside the timing, the MD5 of all frames and of all samples for the script to
// compare with ffmpeg's.
#include "bench/bench_clock.h"

#include <windows.h>
#include <wincrypt.h>

#include "nkfileio.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Counts and time of one walk through the file; Pass adds to the counters, so each run needs a
// fresh one.
struct tPASS {
    double seconds = 0;
    int64_t frames = 0;
    int64_t samples = 0;
    uint64_t touched = 0;
};

template <class I>
I* StreamOf(INkFileReader* r, int32_t type)
{
    INkMediaStream* obj = nullptr;
    I* s = nullptr;
    if (SUCCEEDED(r->CreateStream(&obj, type, 0, 0, 0, nullptr)) && obj) {
        obj->QueryInterface(type == NKFIO_STREAM_AUDIO ? IID_INkAudioStream : IID_INkVideoStream,
                            reinterpret_cast<void**>(&s));
        // Drops the creation reference only; the one QueryInterface added keeps the stream alive
        // for the caller.
        obj->Release();
    }
    return s;
}

// An MD5 fed in pieces through the CryptoAPI. Both handles stay 0 when set-up fails, and Text then
// gives an empty string. The destructor releases them, so pass it by pointer, as Pass does, and
// not by copy.
class CMd5 {
public:
    CMd5()
    {
        // Hashing needs no stored keys, so the context is opened without a key container.
        if (CryptAcquireContextW(&m_provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
            CryptCreateHash(m_provider, CALG_MD5, 0, 0, &m_hash);
    }
    ~CMd5()
    {
        // The hash was made from the provider, so it goes first.
        if (m_hash)
            CryptDestroyHash(m_hash);
        if (m_provider)
            CryptReleaseContext(m_provider, 0);
    }
    void Add(const void* data, size_t bytes) { CryptHashData(m_hash, static_cast<const BYTE*>(data), static_cast<DWORD>(bytes), 0); }
    std::string Text()
    {
        BYTE digest[16];
        DWORD size = sizeof(digest);
        std::string text;
        // Reading the value finishes the hash: nothing can be added after this.
        if (m_hash && CryptGetHashParam(m_hash, HP_HASHVAL, digest, &size, 0))
            for (BYTE b : digest) {
                char hex[3];
                std::snprintf(hex, sizeof(hex), "%02x", b);
                text += hex;
            }
        return text;
    }

private:
    HCRYPTPROV m_provider = 0;
    HCRYPTHASH m_hash = 0;
};

// One pass: open, every frame, every sample; md5 (when given) gets the frames' and the samples' bytes.
bool Pass(INkFileIOManager* manager, const wchar_t* path, tPASS* pass, CMd5* frames, CMd5* samples)
{
    // Started before the open, so that the reading of the index counts.
    const double t0 = Now();
    INkFileReader* r = nullptr;
    if (FAILED(manager->OpenReader(path, &r)) || !r)
        return false;
    INkVideoStream* v = StreamOf<INkVideoStream>(r, NKFIO_STREAM_VIDEO);
    INkAudioStream* a = StreamOf<INkAudioStream>(r, NKFIO_STREAM_AUDIO);
    bool ok = v && a;
    int64_t count = 0;
    if (ok)
        v->GetFrameCount(&count);
    for (int64_t n = 0; ok && n < count; ++n) {
        void* p = nullptr;
        const BITMAPINFOHEADER* h = nullptr;
        // Stricter than FAILED: a success code other than S_OK ends the pass too, so p and h are
        // read only after a full success.
        if (v->GetFrame(n, &p, nullptr, &h, nullptr, nullptr, 0, nullptr) != S_OK) {
            ok = false;
            break;
        }
        const uint8_t* bytes = static_cast<const uint8_t*>(p);
        // One read per 4096 bytes brings in each page without the cost of a full copy: a frame of
        // 6,220,800 bytes takes 1519 reads.
        for (uint32_t k = 0; k < h->biSizeImage; k += 4096)
            pass->touched += bytes[k];
        if (frames)
            frames->Add(bytes, h->biSizeImage);
        // The pixels belong to the stream, so they are given back only after the last read of
        // them.
        v->ReleaseFrame(p);
        ++pass->frames;
    }
    if (ok) {
        WAVEFORMATEX f = {};
        a->GetFormat(&f, sizeof(f), nullptr);
        int64_t total = 0;
        a->GetSampleCount(&total);
        const int32_t block = 48000;
        // Room for one block of whole samples: at 16-bit stereo (4 bytes each) that is 192,000
        // bytes.
        std::vector<uint8_t> buffer(static_cast<size_t>(block) * f.nBlockAlign);
        for (int64_t at = 0; at < total; at += block) {
            int32_t got = 0;
            if (FAILED(a->ReadSamples(at, buffer.data(), block, &got)) || got <= 0) {
                ok = false;
                break;
            }
            pass->touched += buffer[0];
            // Only what was read is hashed. With 100,000 samples the last block yields 4,000, and
            // the rest of the buffer still holds the block before.
            if (samples)
                samples->Add(buffer.data(), static_cast<size_t>(got) * f.nBlockAlign);
            pass->samples += got;
        }
    }
    if (v)
        v->Release();
    if (a)
        a->Release();
    r->Release();
    // Taken after the releases, so closing the file is timed as well.
    pass->seconds = Now() - t0;
    return ok;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        std::printf("usage: bench_aviread <file.avi>\n");
        return 2;
    }
    INkFileIOManager* manager = nullptr;
    if (FAILED(NkFileIO_CreateFileIOManagerKeyedEx2(reinterpret_cast<void**>(&manager), nullptr, 0, 0)))
        return 1;
    tPASS best;
    for (int i = 0; i < 3; ++i) {
        tPASS pass;
        if (!Pass(manager, argv[1], &pass, nullptr, nullptr)) {
            std::printf("the file could not be read\n");
            return 1;
        }
        // The first pass is taken unconditionally, because best starts at 0 seconds and no real
        // time would be below that.
        if (i == 0 || pass.seconds < best.seconds)
            best = pass;
    }
    // A fourth pass feeds the hashes; its own seconds are never printed.
    CMd5 frames, samples;
    tPASS check;
    if (!Pass(manager, argv[1], &check, &frames, &samples))
        return 1;
    manager->Release();
    std::printf("tovin_seconds %.3f\n", best.seconds);
    std::printf("frames %lld\n", static_cast<long long>(best.frames));
    std::printf("samples %lld\n", static_cast<long long>(best.samples));
    std::printf("video_md5 %s\n", frames.Text().c_str());
    std::printf("audio_md5 %s\n", samples.Text().c_str());
    return 0;
}
