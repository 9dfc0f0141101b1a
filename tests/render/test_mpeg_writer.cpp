// The Video CD file type: its templates, what its writer leaves on disk and the check of an
// existing file. The probe script (mpeg_probe.sh) decodes the file with ffmpeg against the source.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "media/media_fixtures.h"
#include "render/synthetic_streams.h"
#include "render/writer_fixtures.h"

using fixtures::CountingProgress;
using fixtures::RenderManager;
using fixtures::TempDir;

namespace {

// The movie gets stream 0 from v and, when a is not null, stream 1 from a. After the template is
// selected, each step runs only if the one before succeeded, so the first failure is what the
// caller gets back. The streams are borrowed: callers keep their own references, release them
// afterwards, and may pass the same stream to a second write.
HRESULT WriteVcd(const RenderManager& rm, const wchar_t* templateName, INkVideoStream* v, INkAudioStream* a,
                 const std::wstring& path, IRenderProgress* progress)
{
    INkWriteFileClass* c = nullptr;
    HRESULT hr = rm.Render()->FindClass(CLSID_NkMpegVcdWriter, &c);
    if (FAILED(hr))
        return hr;
    int32_t type = -1, index = -1;
    c->GetTypeIndex(&type);
    rm.Render()->FindTemplate(type, templateName, &index);
    hr = rm.Render()->SelectTemplate(type, index);
    INkFileWriter* w = nullptr;
    if (SUCCEEDED(hr))
        hr = c->CreateWriter(&w);
    // The class is released before the result is looked at, so the early return below does not
    // leak it. From here on the writer lives by its own reference.
    c->Release();
    if (FAILED(hr))
        return hr;
    hr = w->AddStream(v, 0);
    if (SUCCEEDED(hr) && a)
        hr = w->AddStream(a, 1);
    if (SUCCEEDED(hr))
        hr = w->SetFileName(path.c_str());
    if (SUCCEEDED(hr))
        hr = w->Write(progress);
    // Close and Release also run after a failed or cancelled write, and hr still holds the write's
    // result, not Close's. The cancel test looks for the file on disk as soon as this function
    // returns.
    w->Close();
    w->Release();
    return hr;
}

TEST(MpegWriter, TheVideoCdTypeOffersNtscAndPalTemplatesAtTheDiscsRates)
{
    RenderManager rm;
    INkWriteFileClass* c = nullptr;
    ASSERT_EQ(S_OK, rm.Render()->FindClassByText(L".mpg", &c));
    CLSID clsid = {};
    c->GetClassId(&clsid);
    EXPECT_TRUE(IsEqualCLSID(CLSID_NkMpegVcdWriter, clsid));
    uint32_t flags = 0;
    c->GetStreamFlags(&flags);
    EXPECT_EQ(uint32_t(NKFIO_WRITES_AUDIO | NKFIO_WRITES_VIDEO), flags);
    EXPECT_EQ(S_FALSE, c->AllowsCustomTemplates()) << "a Video CD's streams are fixed";
    int32_t type = -1;
    c->GetTypeIndex(&type);
    c->Release();
    int32_t count = 0;
    rm.Render()->GetTemplateCount(type, &count);
    // This must stop the test on a mismatch, because the loop below indexes the two entries of
    // want by template number.
    ASSERT_EQ(2, count);
    struct {
        const wchar_t* name;
        int32_t width, height;
        double rate;
    } want[] = {{L"Video CD NTSC (VCD)", 352, 240, 30000.0 / 1001.0}, {L"Video CD PAL (VCD)", 352, 288, 25.0}};
    for (int32_t i = 0; i < 2; ++i) {
        wchar_t name[260];
        rm.Render()->GetTemplateName(type, i, name, 260);
        EXPECT_STREQ(want[i].name, name);
        int32_t v = 0;
        auto attribute = [&](int32_t id) {
            // Resetting to -1 keeps a failed query from passing with the value the previous
            // attribute left in v.
            v = -1;
            rm.Render()->GetTemplateAttribute(type, i, id, &v, sizeof(v));
            return v;
        };
        EXPECT_EQ(want[i].width, attribute(NKFIO_TATTR_WIDTH));
        EXPECT_EQ(want[i].height, attribute(NKFIO_TATTR_HEIGHT));
        EXPECT_EQ(1150000, attribute(NKFIO_TATTR_VIDEOBITRATE));
        EXPECT_EQ(224000, attribute(NKFIO_TATTR_AUDIOBITRATE));
        EXPECT_EQ(1, attribute(NKFIO_TATTR_AUDIO));
        uint8_t timing[64];
        ASSERT_EQ(S_OK, rm.Render()->GetTemplateAttribute(type, i, NKFIO_TATTR_VIDEOFORMAT, timing, 64));
        double rate = 0;
        // The frame rate is a double 16 bytes into the format block. It is copied out with memcpy
        // because a byte array promises no alignment for a double.
        memcpy(&rate, timing + 16, 8);
        EXPECT_NEAR(want[i].rate, rate, 1e-9);
    }
    // Uncompressed AVI and PCM count their bytes.
    const int32_t wav = rm.Type(L"wav");
    const int32_t cd = rm.TemplateIndex(L"wav", L"44,100 Hz, 16 Bit, Stereo, PCM");
    int32_t audioRate = 0;
    rm.Render()->GetTemplateAttribute(wav, cd, NKFIO_TATTR_AUDIOBITRATE, &audioRate, 4);
    // 44100 samples x 2 channels x 16 bits = 1411200 bits a second.
    EXPECT_EQ(1411200, audioRate);
}

TEST(MpegWriter, WritesWholePacksThatPassTheVideoCdCheck)
{
    TempDir dir;
    RenderManager rm;
    struct {
        const wchar_t* name;
        int32_t srcWidth, srcHeight;
        double rate;
    } cases[] = {
        {L"Video CD NTSC (VCD)", 352, 240, 30000.0 / 1001.0},
        {L"Video CD PAL (VCD)", 320, 200, 25.0},   // other source sizes are scaled to the disc's
    };
    for (const auto& k : cases) {
        const int64_t frames = 40;
        auto* v = new fixtures::SyntheticVideo(k.srcWidth, k.srcHeight, k.rate, frames);
        // The sound lasts as long as the picture, rounded down to a whole sample: 40 frames at 25
        // a second are 1.6 seconds or 70560 samples, and at 30000/1001 they are 58858.
        auto* a = new fixtures::SyntheticAudio(static_cast<int64_t>(frames / k.rate * 44100));
        // Both cases use the same name in the same folder, so the PAL run also has to replace the
        // file the NTSC run left.
        const std::wstring out = dir.Path(L"movie.mpg");
        CountingProgress progress;
        ASSERT_EQ(S_OK, WriteVcd(rm, k.name, v, a, out, &progress)) << k.name;
        EXPECT_EQ(frames, progress.m_total);
        EXPECT_EQ(frames, progress.m_last);
        const std::vector<uint8_t> bytes = fixtures::ReadBytes(out);
        // An empty file would pass the remainder check below, since 0 % 2324 is 0, and reading its
        // first four bytes would run past the end.
        ASSERT_GT(bytes.size(), 10u * 2324);
        EXPECT_EQ(0u, bytes.size() % 2324) << "whole sectors";
        // The first four bytes, read high byte first, are the MPEG pack start code 00 00 01 BA.
        // The first byte is widened to unsigned before the shift by 24, which could otherwise
        // reach the sign bit of an int.
        EXPECT_EQ(0x000001BAu, (uint32_t(bytes[0]) << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3]);
        EXPECT_EQ(S_OK, NkValidateMPEGAsVCD(out.c_str())) << k.name;
        v->Release();
        a->Release();
    }
}

TEST(MpegWriter, TheCheckRefusesOtherFilesAndACancelledWriteLeavesNothing)
{
    TempDir dir;
    fixtures::WavSpec wav;
    wav.frames = 44100;
    fixtures::WriteWav(dir.Path(L"sound.wav"), wav);
    // S_FALSE is a success code, so SUCCEEDED cannot tell a refused file from an accepted one. A
    // readable file that is no Video CD gives S_FALSE, while a missing file gives a real failure.
    EXPECT_EQ(S_FALSE, NkValidateMPEGAsVCD(dir.Path(L"sound.wav").c_str()));
    EXPECT_TRUE(FAILED(NkValidateMPEGAsVCD(dir.Path(L"missing.mpg").c_str())));
    EXPECT_EQ(E_INVALIDARG, NkValidateMPEGAsVCD(L""));
    // A stream cut short: the packs are no longer whole.
    RenderManager rm;
    auto* v = new fixtures::SyntheticVideo(352, 240, 30000.0 / 1001.0, 20);
    ASSERT_EQ(S_OK, WriteVcd(rm, L"Video CD NTSC (VCD)", v, nullptr, dir.Path(L"silent.mpg"), nullptr));
    EXPECT_EQ(S_OK, NkValidateMPEGAsVCD(dir.Path(L"silent.mpg").c_str())) << "no audio source: silence";
    std::vector<uint8_t> bytes = fixtures::ReadBytes(dir.Path(L"silent.mpg"));
    // 1000 bytes is less than one 2324-byte sector, so a file of whole sectors ends with 1324
    // bytes of a broken one.
    bytes.resize(bytes.size() - 1000);
    FILE* f = _wfopen(dir.Path(L"cut.mpg").c_str(), L"wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    EXPECT_EQ(S_FALSE, NkValidateMPEGAsVCD(dir.Path(L"cut.mpg").c_str()));

    CountingProgress stop(5);
    // The stream v was already read by the first write and is used again here, so it has to
    // deliver its frames a second time.
    EXPECT_EQ(NKFIO_E_CANCELLED, WriteVcd(rm, L"Video CD NTSC (VCD)", v, nullptr, dir.Path(L"stopped.mpg"), &stop));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(dir.Path(L"stopped.mpg").c_str()));
    v->Release();
}

// For the probe script: a movie, and its source frames and samples as raw files.
TEST(MpegProbe, WritesTheMovieAndItsSource)
{
    char folder[MAX_PATH];
    // The call returns 0 when the variable is not set, so an ordinary test run skips here and
    // writes nothing.
    if (!GetEnvironmentVariableA("TOVIN_PROBE_DIR", folder, MAX_PATH))
        GTEST_SKIP() << "run by the probe script";
    wchar_t wide[MAX_PATH];
    MultiByteToWideChar(CP_UTF8, 0, folder, -1, wide, MAX_PATH);
    const std::wstring root = wide;
    const int64_t frames = 90;
    // 90 frames last 3.003 seconds, which gives 132432 whole samples.
    const int64_t samples = static_cast<int64_t>(frames * 1001.0 / 30000.0 * 44100);
    RenderManager rm;
    // 352x240 is the NTSC template's own frame size, so no scaling comes between the movie and the
    // raw frames it is compared with.
    auto* v = new fixtures::SyntheticVideo(352, 240, 30000.0 / 1001.0, frames);
    auto* a = new fixtures::SyntheticAudio(samples);
    ASSERT_EQ(S_OK, WriteVcd(rm, L"Video CD NTSC (VCD)", v, a, root + L"\\vcd.mpg", nullptr));
    FILE* f = _wfopen((root + L"\\source.rgb").c_str(), L"wb");
    std::vector<uint8_t> row(352 * 3);
    for (int64_t n = 0; n < frames; ++n)
        for (int32_t y = 0; y < 240; ++y) {
            for (int32_t x = 0; x < 352; ++x) {
                uint8_t bgr[3];
                fixtures::SyntheticPixel(n, x, y, 352, 240, bgr);
                // The synthetic pixel comes as blue, green, red and is stored as red, green, blue.
                // Rows go out from y = 0 down without padding, 1056 bytes each, so a frame takes
                // 253440 bytes and the file has no header.
                row[3 * x] = bgr[2];
                row[3 * x + 1] = bgr[1];
                row[3 * x + 2] = bgr[0];
            }
            fwrite(row.data(), 1, row.size(), f);
        }
    fclose(f);
    f = _wfopen((root + L"\\source.pcm").c_str(), L"wb");
    for (int64_t s = 0; s < samples; ++s) {
        // Both channels of one sample are written together, left index first, as 16-bit values: 4
        // bytes per step.
        const int16_t lr[2] = {fixtures::SyntheticSample(s, 0), fixtures::SyntheticSample(s, 1)};
        fwrite(lr, 2, 2, f);
    }
    fclose(f);
    v->Release();
    a->Release();
}

} // namespace
