// The file types that render: their templates and what their writers leave on disk, read back by
// the file layer's own readers and walked byte by byte.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <mutex>
#include <string>
#include <vector>

#include "media/media_fixtures.h"
#include "media/video_fixtures.h"
#include "render/render_fixture.h"
#include "render/writer_fixtures.h"

using fixtures::CountingProgress;
using fixtures::RenderManager;
using fixtures::TempDir;

namespace {

// Writes sources through the selected template of a type into path.
HRESULT WriteWith(const RenderManager& rm, const wchar_t* type, const std::vector<IUnknown*>& sources,
                  const std::wstring& path, IRenderProgress* progress)
{
    INkWriteFileClass* c = rm.Class(type);
    if (!c)
        return E_FAIL;
    INkFileWriter* w = nullptr;
    HRESULT hr = c->CreateWriter(&w);
    c->Release();
    if (FAILED(hr))
        return hr;
    for (size_t i = 0; i < sources.size() && SUCCEEDED(hr); ++i)
        hr = w->AddStream(sources[i], static_cast<int32_t>(i));
    if (SUCCEEDED(hr))
        hr = w->SetFileName(path.c_str());
    if (SUCCEEDED(hr))
        hr = w->Write(progress);
    w->Close();
    w->Release();
    return hr;
}

std::vector<uint8_t> ReadAllSamples(INkAudioStream* a, int64_t frames, uint32_t align)
{
    std::vector<uint8_t> out(static_cast<size_t>(frames) * align);
    int32_t got = 0;
    a->ReadSamples(0, out.data(), static_cast<int32_t>(frames), &got);
    out.resize(static_cast<size_t>(got) * align);
    return out;
}

struct PcmCase {
    const wchar_t* type;
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;
    uint16_t tag;
};

class PcmWriters : public ::testing::TestWithParam<PcmCase> {};

// Whatever the source delivers is written as it stands: format, length and every sample byte.
TEST_P(PcmWriters, WriteTheSourceExactlyAndReadBack)
{
    const PcmCase& c = GetParam();
    TempDir dir;
    fixtures::WavSpec spec;
    spec.channels = c.channels;
    spec.rate = c.rate;
    spec.bits = c.bits;
    spec.tag = c.tag;
    spec.frames = 12345;
    const std::wstring in = dir.Path(L"in.wav");
    fixtures::WriteWav(in, spec);
    RenderManager rm;
    INkAudioStream* source = static_cast<INkAudioStream*>(rm.OpenStream(in, NKFIO_STREAM_AUDIO));
    ASSERT_NE(nullptr, source);
    const std::wstring out = dir.Path((std::wstring(L"out.") + c.type).c_str());
    CountingProgress progress;
    ASSERT_EQ(S_OK, WriteWith(rm, c.type, {source}, out, &progress));
    EXPECT_EQ(12345, progress.m_total);
    EXPECT_EQ(12345, progress.m_last);

    INkAudioStream* back = static_cast<INkAudioStream*>(rm.OpenStream(out, NKFIO_STREAM_AUDIO));
    ASSERT_NE(nullptr, back);
    WAVEFORMATEX f = {};
    back->GetFormat(&f, sizeof(f), nullptr);
    EXPECT_EQ(c.channels, f.nChannels);
    EXPECT_EQ(c.rate, f.nSamplesPerSec);
    EXPECT_EQ(c.bits, f.wBitsPerSample);
    int64_t frames = 0;
    back->GetSampleCount(&frames);
    EXPECT_EQ(12345, frames);
    const uint32_t align = c.channels * c.bits / 8;
    EXPECT_TRUE(ReadAllSamples(source, 12345, align) == ReadAllSamples(back, 12345, align));
    back->Release();
    source->Release();
    // Nothing is left beside the output.
    for (const std::wstring& name : fixtures::ListFolder(dir.Root()))
        EXPECT_NE(0u, name.compare(0, 3, L"tvr")) << "left beside the output";
}

INSTANTIATE_TEST_SUITE_P(Formats, PcmWriters,
                         ::testing::Values(PcmCase{L"wav", 2, 44100, 16, WAVE_FORMAT_PCM},
                                           PcmCase{L"wav", 1, 22050, 8, WAVE_FORMAT_PCM},
                                           PcmCase{L"wav", 2, 48000, 24, WAVE_FORMAT_PCM},
                                           PcmCase{L"wav", 6, 48000, 24, WAVE_FORMAT_PCM},
                                           PcmCase{L"wav", 2, 96000, 32, WAVE_FORMAT_IEEE_FLOAT},
                                           PcmCase{L"w64", 2, 44100, 16, WAVE_FORMAT_PCM},
                                           PcmCase{L"w64", 6, 48000, 24, WAVE_FORMAT_PCM},
                                           PcmCase{L"w64", 1, 48000, 32, WAVE_FORMAT_IEEE_FLOAT}));

TEST(AviWriter, InterleavesVideoAndAudioAndReadsBackFrameForFrame)
{
    TempDir dir;
    fixtures::AviSpec clip;
    clip.frames = 12;
    clip.bits = 32;
    fixtures::WriteAvi(dir.Path(L"clip.avi"), clip);
    fixtures::WavSpec wav;
    wav.rate = 48000;
    wav.frames = 48000 * 12 / 25 + 7;   // a little longer than the frames: the last chunk takes the rest
    fixtures::WriteWav(dir.Path(L"sound.wav"), wav);
    RenderManager rm;
    INkVideoStream* v = static_cast<INkVideoStream*>(rm.OpenStream(dir.Path(L"clip.avi"), NKFIO_STREAM_VIDEO));
    INkAudioStream* a = static_cast<INkAudioStream*>(rm.OpenStream(dir.Path(L"sound.wav"), NKFIO_STREAM_AUDIO));
    ASSERT_TRUE(v && a);
    const std::wstring out = dir.Path(L"out.avi");
    CountingProgress progress;
    ASSERT_EQ(S_OK, WriteWith(rm, L"avi", {v, a}, out, &progress));
    EXPECT_EQ(12, progress.m_total);
    EXPECT_EQ(12, progress.m_reports);

    const std::vector<uint8_t> bytes = fixtures::ReadBytes(out);
    const fixtures::AviWalk walk = fixtures::WalkAvi(bytes);
    EXPECT_TRUE(walk.ok);
    EXPECT_EQ(1, walk.riffs);
    EXPECT_EQ(12, walk.videoChunks);
    EXPECT_EQ(12u, walk.avihFrames);
    EXPECT_EQ(12u, walk.dmlhFrames);
    EXPECT_EQ(12u, walk.strhVideoLength);
    EXPECT_EQ(2 * 12, walk.idx1Entries);
    EXPECT_EQ(2, walk.ixChunks);
    EXPECT_EQ(uint64_t(wav.frames) * 4, walk.audioBytes);
    EXPECT_TRUE(walk.audio == ReadAllSamples(a, wav.frames, 4)) << "the audio chunks hold the source's samples in order";

    // Frames read back through the reader show the source's numbers, as 24-bit frames.
    INkVideoStream* back = static_cast<INkVideoStream*>(rm.OpenStream(out, NKFIO_STREAM_VIDEO));
    ASSERT_NE(nullptr, back);
    int64_t count = 0;
    double rate = 0;
    back->GetFrameCount(&count);
    back->GetFrameRate(&rate);
    EXPECT_EQ(12, count);
    EXPECT_DOUBLE_EQ(25.0, rate);
    for (int64_t n : {0, 5, 11})
        EXPECT_EQ(n, fixtures::FrameStamp(back, n)) << "frame " << n;
    back->Release();
    v->Release();
    a->Release();
}

// The pixels of a frame read through a stream, top row first, as 32-bit words (24-bit ones opaque).
std::vector<uint32_t> TopDownPixels(INkVideoStream* v, int64_t n)
{
    void* pixels = nullptr;
    const BITMAPINFOHEADER* h = nullptr;
    std::vector<uint32_t> out;
    if (v->GetFrame(n, &pixels, nullptr, &h, nullptr, nullptr, 0, nullptr) != S_OK || !pixels || !h)
        return out;
    const int32_t w = h->biWidth, height = h->biHeight < 0 ? -h->biHeight : h->biHeight, bpp = h->biBitCount / 8;
    const int32_t stride = ((w * h->biBitCount + 31) / 32) * 4;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(pixels) +
                             static_cast<size_t>(h->biHeight < 0 ? y : height - 1 - y) * stride;
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* p = row + x * bpp;
            out.push_back(p[0] | (p[1] << 8) | (p[2] << 16) | 0xFF000000u);
        }
    }
    v->ReleaseFrame(pixels);
    return out;
}

TEST(AviWriter, ThirtyTwoBitFramesKeepEveryPixelAtEveryWidth)
{
    TempDir dir;
    RenderManager rm;
    for (int32_t width : {1, 3, 4, 5, 7, 8, 9, 13, 130})
        for (bool topDown : {false, true}) {
            SCOPED_TRACE(testing::Message() << "width " << width << (topDown ? " top-down" : " bottom-up"));
            fixtures::AviSpec clip;
            clip.width = width;
            clip.height = 5;
            clip.frames = 3;
            clip.bits = 32;
            clip.topDown = topDown;
            fixtures::WriteAvi(dir.Path(L"clip.avi"), clip);
            INkVideoStream* v = static_cast<INkVideoStream*>(rm.OpenStream(dir.Path(L"clip.avi"), NKFIO_STREAM_VIDEO));
            ASSERT_NE(nullptr, v);
            const std::wstring out = dir.Path(L"out.avi");
            ASSERT_EQ(S_OK, WriteWith(rm, L"avi", {v}, out, nullptr));
            INkVideoStream* back = static_cast<INkVideoStream*>(rm.OpenStream(out, NKFIO_STREAM_VIDEO));
            ASSERT_NE(nullptr, back);
            for (int64_t n = 0; n < 3; ++n) {
                const std::vector<uint32_t> want = TopDownPixels(v, n);
                ASSERT_EQ(size_t(width) * 5, want.size());
                EXPECT_EQ(want, TopDownPixels(back, n)) << "frame " << n;
            }
            back->Release();
            v->Release();
        }
}

// Frames go to the file from a thread of its own while the next ones are made: a write that stops
// half way, or a disk that fills, still leaves nothing behind.
TEST(AviWriter, StoppedOrFullWritesLeaveNothingBehind)
{
    TempDir dir;
    fixtures::AviSpec clip;
    clip.width = 320;
    clip.height = 240;
    clip.frames = 20;
    fixtures::WriteAvi(dir.Path(L"clip.avi"), clip);
    const std::vector<std::wstring> before = fixtures::ListFolder(dir.Root());
    struct Case {
        const char* what;
        int64_t stopAt;
        int64_t space;
        HRESULT expected;
    } cases[] = {
        {"cancelled at the fifth frame", 5, -1, NKFIO_E_CANCELLED},
        {"a disk that fills with the tenth frame", -1, 9 * 320 * 240 * 3, NKFIO_E_DISKFULL},
        {"a disk that fills at once", -1, 100, NKFIO_E_DISKFULL},
    };
    RenderManager rm;
    for (const Case& c : cases) {
        INkVideoStream* v = static_cast<INkVideoStream*>(rm.OpenStream(dir.Path(L"clip.avi"), NKFIO_STREAM_VIDEO));
        ASSERT_NE(nullptr, v);
        CountingProgress progress(c.stopAt);
        NkFileIO_SetWriteSpaceLimit(c.space);
        EXPECT_EQ(c.expected, WriteWith(rm, L"avi", {v}, dir.Path(L"out.avi"), &progress)) << c.what;
        NkFileIO_SetWriteSpaceLimit(-1);
        v->Release();
        EXPECT_EQ(before, fixtures::ListFolder(dir.Root())) << c.what;
    }
}

TEST(AviWriter, GrowsPastTheFirstSegmentWithItsIndexes)
{
    TempDir dir;
    fixtures::AviSpec clip;
    clip.frames = 40;
    fixtures::WriteAvi(dir.Path(L"clip.avi"), clip);
    RenderManager rm;
    INkVideoStream* v = static_cast<INkVideoStream*>(rm.OpenStream(dir.Path(L"clip.avi"), NKFIO_STREAM_VIDEO));
    ASSERT_NE(nullptr, v);
    // Segments of about ten frames of 128x72x3 bytes.
    NkFileIO_SetAviSegmentBytes(300000);
    const HRESULT hr = WriteWith(rm, L"avi", {v}, dir.Path(L"big.avi"), nullptr);
    NkFileIO_SetAviSegmentBytes(0);
    ASSERT_EQ(S_OK, hr);
    const std::vector<uint8_t> bytes = fixtures::ReadBytes(dir.Path(L"big.avi"));
    const fixtures::AviWalk walk = fixtures::WalkAvi(bytes);
    EXPECT_TRUE(walk.ok);
    EXPECT_GE(walk.avix, 3);
    EXPECT_EQ(walk.riffs, walk.avix + 1);
    EXPECT_EQ(40, walk.videoChunks);
    EXPECT_EQ(walk.riffs, walk.ixChunks);
    // The first segment's frames are in the old-style index and the main header; the whole count
    // in the extended header and the stream header.
    EXPECT_EQ(uint32_t(walk.idx1Entries), walk.avihFrames);
    EXPECT_LT(walk.avihFrames, 40u);
    EXPECT_EQ(40u, walk.dmlhFrames);
    EXPECT_EQ(40u, walk.strhVideoLength);
    v->Release();
}

// A writer that is stopped, or that cannot write, leaves nothing new behind: no file under the
// target's name, no file beside it, and a file that was there before stays as it was.
TEST(FileWriters, FailedAndCancelledWritesLeaveNothingBehind)
{
    TempDir dir;
    fixtures::WavSpec wav;
    wav.frames = 100000;
    fixtures::WriteWav(dir.Path(L"in.wav"), wav);
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    fixtures::WriteBytes(dir.Path(L"kept.wav"), old);
    fixtures::WriteBytes(dir.Path(L"readonly.wav"), old);
    SetFileAttributesW(dir.Path(L"readonly.wav").c_str(), FILE_ATTRIBUTE_READONLY);
    fixtures::WriteBytes(dir.Path(L"locked.wav"), old);
    HANDLE lock = CreateFileW(dir.Path(L"locked.wav").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, lock);
    const std::vector<std::wstring> before = fixtures::ListFolder(dir.Root());

    struct Case {
        const char* what;
        std::wstring target;
        int64_t stopAt;
        int64_t space;
        HRESULT expected;
    } cases[] = {
        {"cancelled half way", dir.Path(L"new.wav"), 50000, -1, NKFIO_E_CANCELLED},
        {"cancelled over a file", dir.Path(L"kept.wav"), 1, -1, NKFIO_E_CANCELLED},
        {"a folder that does not exist", dir.Path(L"nowhere\\new.wav"), -1, -1, NKFIO_E_CREATEFAILED},
        {"a name the file system refuses", dir.Path(L"a?b.wav"), -1, -1, NKFIO_E_CREATEFAILED},
        {"another refused name", dir.Path(L"a<b>.wav"), -1, -1, NKFIO_E_CREATEFAILED},
        {"a name ending in a dot", dir.Path(L"new."), -1, -1, NKFIO_E_CREATEFAILED},
        {"a read-only file", dir.Path(L"readonly.wav"), -1, -1, NKFIO_E_CREATEFAILED},
        {"a file in use", dir.Path(L"locked.wav"), -1, -1, NKFIO_E_CREATEFAILED},
        {"a disk that fills", dir.Path(L"new.wav"), -1, 150000, NKFIO_E_DISKFULL},
        {"a disk that fills over a file", dir.Path(L"kept.wav"), -1, 150000, NKFIO_E_DISKFULL},
    };
    RenderManager rm;
    for (const Case& c : cases) {
        INkAudioStream* a = static_cast<INkAudioStream*>(rm.OpenStream(dir.Path(L"in.wav"), NKFIO_STREAM_AUDIO));
        ASSERT_NE(nullptr, a);
        CountingProgress progress(c.stopAt);
        NkFileIO_SetWriteSpaceLimit(c.space);
        EXPECT_EQ(c.expected, WriteWith(rm, L"wav", {a}, c.target, &progress)) << c.what;
        NkFileIO_SetWriteSpaceLimit(-1);
        a->Release();
        EXPECT_EQ(before, fixtures::ListFolder(dir.Root())) << c.what;
        EXPECT_EQ(old, fixtures::ReadBytes(dir.Path(L"kept.wav"))) << c.what;
    }
    CloseHandle(lock);
    SetFileAttributesW(dir.Path(L"readonly.wav").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(old, fixtures::ReadBytes(dir.Path(L"readonly.wav")));
    EXPECT_EQ(old, fixtures::ReadBytes(dir.Path(L"locked.wav")));
}

// What the kernel library asks of the file system as it finishes a file: its calls of
// FlushFileBuffers and MoveFileExW, caught in its import table, by file name.
std::mutex g_FileCallsLock;
std::vector<std::wstring> g_FileCalls;
BOOL(WINAPI* g_RealFlush)(HANDLE);
BOOL(WINAPI* g_RealMove)(LPCWSTR, LPCWSTR, DWORD);

std::wstring NamePart(const wchar_t* path)
{
    const wchar_t* name = path;
    for (const wchar_t* p = path; *p; ++p)
        if (*p == L'\\' || *p == L'/')
            name = p + 1;
    return name;
}

BOOL WINAPI NotedFlush(HANDLE file)
{
    wchar_t path[MAX_PATH] = L"";
    if (GetFinalPathNameByHandleW(file, path, MAX_PATH, 0)) {
        std::lock_guard<std::mutex> lock(g_FileCallsLock);
        g_FileCalls.push_back(L"flush " + NamePart(path));
    }
    return g_RealFlush(file);
}

BOOL WINAPI NotedMove(LPCWSTR from, LPCWSTR to, DWORD flags)
{
    {
        std::lock_guard<std::mutex> lock(g_FileCallsLock);
        g_FileCalls.push_back(L"move " + NamePart(from) + L" " + NamePart(to));
    }
    return g_RealMove(from, to, flags);
}

// Points the kernel library's import of a KERNEL32 function at another; the one it held.
void* PatchKernelImport(const char* function, void* replacement)
{
    uint8_t* base = reinterpret_cast<uint8_t*>(GetModuleHandleW(L"tovin50k.dll"));
    if (!base)
        return nullptr;
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name; ++d) {
        if (_stricmp(reinterpret_cast<const char*>(base + d->Name), "KERNEL32.dll") != 0 || !d->OriginalFirstThunk)
            continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0)
                continue;
            DWORD old = 0;
            VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), PAGE_READWRITE, &old);
            void* held = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), old, &old);
            return held;
        }
    }
    return nullptr;
}

// A rendered file reaches the disk before it takes its name, as a saved project does: a stop of
// the machine right after the rename must not leave a short file in the old one's place.
TEST(FileWriters, AFileIsOnTheDiskBeforeItTakesItsName)
{
    TempDir dir;
    fixtures::WavSpec wav;
    wav.frames = 50000;
    fixtures::WriteWav(dir.Path(L"in.wav"), wav);
    RenderManager rm;
    INkAudioStream* a = static_cast<INkAudioStream*>(rm.OpenStream(dir.Path(L"in.wav"), NKFIO_STREAM_AUDIO));
    ASSERT_NE(nullptr, a);
    g_FileCalls.clear();
    g_RealFlush = reinterpret_cast<BOOL(WINAPI*)(HANDLE)>(PatchKernelImport("FlushFileBuffers", reinterpret_cast<void*>(NotedFlush)));
    g_RealMove = reinterpret_cast<BOOL(WINAPI*)(LPCWSTR, LPCWSTR, DWORD)>(
        PatchKernelImport("MoveFileExW", reinterpret_cast<void*>(NotedMove)));
    if (!g_RealFlush) {
        if (g_RealMove)
            PatchKernelImport("MoveFileExW", reinterpret_cast<void*>(g_RealMove));
        a->Release();
        FAIL() << "the kernel library never flushes a file";
    }
    ASSERT_NE(nullptr, g_RealMove);
    CountingProgress progress;
    const HRESULT hr = WriteWith(rm, L"wav", {a}, dir.Path(L"out.wav"), &progress);
    PatchKernelImport("FlushFileBuffers", reinterpret_cast<void*>(g_RealFlush));
    PatchKernelImport("MoveFileExW", reinterpret_cast<void*>(g_RealMove));
    a->Release();
    ASSERT_EQ(S_OK, hr);
    std::vector<std::wstring> calls;
    {
        std::lock_guard<std::mutex> lock(g_FileCallsLock);
        calls = g_FileCalls;
    }
    // The file written beside the target, flushed, then renamed.
    std::wstring temp;
    size_t moved = calls.size();
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].compare(0, 8, L"move tvr") == 0 && calls[i].size() > 8 &&
            calls[i].substr(calls[i].size() - 8) == L" out.wav") {
            moved = i;
            temp = calls[i].substr(5, calls[i].size() - 5 - 8);
        }
    ASSERT_LT(moved, calls.size()) << "renamed into place";
    bool flushed = false;
    for (size_t i = 0; i < moved; ++i)
        flushed = flushed || calls[i] == L"flush " + temp;
    EXPECT_TRUE(flushed) << "flushed before the rename";
}

TEST(RenderTypes, TypesAreFoundByIdentifierExtensionDescriptionAndClass)
{
    RenderManager rm;
    ASSERT_NE(nullptr, rm.Render());
    int32_t count = 0;
    rm.Render()->GetTypeCount(&count);
    EXPECT_EQ(4, count);
    struct {
        const wchar_t* text;
        const wchar_t* identifier;
    } found[] = {{L"wav", L"wav"}, {L".WAV", L"wav"}, {L"*.w64", L"w64"}, {L"  avi", L"avi"}, {L"AVI Video", L"avi"}};
    for (const auto& f : found) {
        INkWriteFileClass* c = nullptr;
        ASSERT_EQ(S_OK, rm.Render()->FindClassByText(f.text, &c)) << f.text;
        wchar_t id[16];
        c->GetIdentifier(id, 16);
        EXPECT_STREQ(f.identifier, id);
        c->Release();
    }
    INkWriteFileClass* c = nullptr;
    EXPECT_EQ(NKFIO_E_NOTINSTALLED, rm.Render()->FindClassByText(L"mp3", &c));
    EXPECT_EQ(nullptr, c);
    const CLSID unknown = {0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_EQ(NKFIO_E_NOTINSTALLED, rm.Render()->FindClass(unknown, &c));
    ASSERT_EQ(S_OK, rm.Render()->FindClass(CLSID_NkAviWriter, &c));
    uint32_t flags = 0;
    c->GetStreamFlags(&flags);
    EXPECT_EQ(uint32_t(NKFIO_WRITES_AUDIO | NKFIO_WRITES_VIDEO), flags);
    c->Release();
}

// The manager's type list: every type in order, narrowed by stream kind or class, with pseudo-types
// after them, as a filter text of description and pattern pairs.
TEST(RenderTypes, TheTypeListBuildsTheSaveDialogsFilter)
{
    RenderManager rm;
    struct {
        uint32_t restrict;
        bool excludeWav, pseudo;
        std::vector<int32_t> types;
    } cases[] = {
        {0, false, false, {0, 1, 2, 3}},
        {NKFIO_WRITES_VIDEO, false, false, {2, 3}},
        {NKFIO_WRITES_AUDIO, true, false, {1, 2, 3}},
        {0, false, true, {0, 1, 2, 3, NKFIO_PSEUDO_PROJECT, NKFIO_PSEUDO_EDL}},
    };
    for (const auto& c : cases) {
        INkFileTypeList* list = nullptr;
        ASSERT_EQ(S_OK, rm.Manager()->QueryInterface(IID_INkFileTypeList, reinterpret_cast<void**>(&list)));
        if (c.restrict)
            list->Restrict(c.restrict);
        if (c.excludeWav)
            list->ExcludeClasses(&CLSID_NkWaveWriter, 1);
        if (c.pseudo) {
            list->AddPseudoType(NKFIO_PSEUDO_PROJECT, L"Project", L"*.tov");
            list->AddPseudoType(NKFIO_PSEUDO_EDL, L"EDL", L"*.txt");
        }
        EXPECT_EQ(E_INVALIDARG, list->AddPseudoType(3, L"not negative", L"*.x"));
        ASSERT_EQ(S_OK, list->Build());
        int32_t count = 0;
        list->GetCount(&count);
        std::vector<int32_t> types;
        for (int32_t row = 0; row < count; ++row) {
            int32_t type = 99;
            list->GetItem(row, &type, nullptr, 0);
            types.push_back(type);
        }
        EXPECT_EQ(c.types, types) << c.restrict;
        int32_t row = 7;
        EXPECT_EQ(c.excludeWav || c.restrict == NKFIO_WRITES_VIDEO ? S_FALSE : S_OK,
                  list->IndexOfClass(CLSID_NkWaveWriter, &row));
        HGLOBAL text = nullptr;
        ASSERT_EQ(S_OK, list->GetFilterText(&text));
        const wchar_t* p = static_cast<const wchar_t*>(GlobalLock(text));
        std::vector<std::wstring> parts;
        for (; *p; p += wcslen(p) + 1)
            parts.push_back(p);
        GlobalUnlock(text);
        GlobalFree(text);
        ASSERT_EQ(2 * types.size(), parts.size());
        if (types[0] == 0) {
            EXPECT_EQ(L"WAV Audio (*.wav)", parts[0]);
            EXPECT_EQ(L"*.wav", parts[1]);
            wchar_t extension[20] = L"";
            list->GetItem(0, nullptr, extension, 20);
            EXPECT_STREQ(L"wav", extension);
        }
        list->Release();
    }
    // The selected template of a type checks as writable; a type that does not exist does not.
    EXPECT_EQ(S_OK, NkFioValidateTemplate(nullptr, rm.Manager(), rm.Type(L"wav"), 0));
    EXPECT_TRUE(FAILED(NkFioValidateTemplate(nullptr, rm.Manager(), 42, 0)));
}

// Template 0 follows the project's formats; the fixed templates keep their own; the record the
// render plans from says the same as the attributes.
TEST(RenderTypes, TemplatesDescribeTheirFormatsWithTheProjectsFilledIn)
{
    RenderManager rm;
    INkFileIORender* r = rm.Render();
    ASSERT_NE(nullptr, r);
    const int32_t wav = rm.Type(L"wav"), avi = rm.Type(L"avi");
    WAVEFORMATEX project = {WAVE_FORMAT_PCM, 6, 44100, 44100 * 18, 18, 24, 0};
    BITMAPINFOHEADER frame = {sizeof(BITMAPINFOHEADER), 320, 180, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    uint8_t timing[64] = {};
    const double fps = 30000.0 / 1001.0, aspect = 1.0;
    memcpy(timing + 16, &fps, 8);
    memcpy(timing + 24, &aspect, 8);
    ASSERT_EQ(S_OK, r->SetProjectFormats(wav, &project, &frame, timing, 1));
    ASSERT_EQ(S_OK, r->SetProjectFormats(avi, &project, &frame, timing, 1));

    auto attr = [&](int32_t type, int32_t index, int32_t id) {
        int32_t v = -1;
        EXPECT_EQ(S_OK, r->GetTemplateAttribute(type, index, id, &v, sizeof(v)));
        return v;
    };
    struct {
        int32_t type;
        const wchar_t* name;
        int32_t layout, audio, video, width, height;
    } rows[] = {
        {wav, L"Project Audio", 63, 1, 0, 0, 0},
        {wav, L"44,100 Hz, 16 Bit, Mono, PCM", 1, 1, 0, 0, 0},
        {wav, L"48,000 Hz, 24 Bit, Stereo, PCM", 3, 1, 0, 0, 0},
        {wav, L"48,000 Hz, 24 Bit, 5.1 Surround, PCM", 63, 1, 0, 0, 0},
        {avi, L"Project Video, Uncompressed", 3, 1, 1, 320, 180},
        {avi, L"HD 1080-25p, Uncompressed", 3, 1, 1, 1920, 1080},
        {avi, L"Project Video, Uncompressed, No Audio", 0, 0, 1, 320, 180},
    };
    for (const auto& row : rows) {
        int32_t index = -1;
        ASSERT_EQ(S_OK, r->FindTemplate(row.type, row.name, &index)) << row.name;
        EXPECT_EQ(row.layout, attr(row.type, index, NKFIO_TATTR_CHANNELLAYOUT)) << row.name;
        EXPECT_EQ(row.audio, attr(row.type, index, NKFIO_TATTR_AUDIO)) << row.name;
        EXPECT_EQ(row.video, attr(row.type, index, NKFIO_TATTR_VIDEO)) << row.name;
        EXPECT_EQ(row.width, attr(row.type, index, NKFIO_TATTR_WIDTH)) << row.name;
        EXPECT_EQ(row.height, attr(row.type, index, NKFIO_TATTR_HEIGHT)) << row.name;
        uint32_t size = 0;
        EXPECT_EQ(S_OK, r->GetTemplateSize(row.type, index, &size));
        EXPECT_LT(size, NKFIO_TEMPLATE_SIZE_LIMIT);
        wchar_t text[1024];
        EXPECT_EQ(S_OK, r->GetTemplateDescription(row.type, index, text, 1024));
        EXPECT_GT(wcslen(text), 10u);
    }
    int32_t none = 0;
    EXPECT_EQ(S_FALSE, r->FindTemplate(wav, L"No Such Template", &none));
    EXPECT_EQ(-1, none);
    EXPECT_EQ(E_INVALIDARG, r->SelectTemplate(wav, 999));

    // The project template's record: the project's rate and depth, six channels; the frame size
    // and rate of the project for the video template.
    INkWriteFileClass* c = rm.Class(L"wav");
    ASSERT_EQ(S_OK, r->SelectTemplate(wav, 0));
    tNKTEMPLATERECORD* rec = nullptr;
    ASSERT_EQ(S_OK, c->GetTemplateRecord(&rec));
    ASSERT_NE(nullptr, rec->pAudio);
    EXPECT_EQ(nullptr, rec->pVideo);
    EXPECT_EQ(6, rec->pAudio->format.nChannels);
    EXPECT_EQ(44100u, rec->pAudio->format.nSamplesPerSec);
    EXPECT_EQ(24, rec->pAudio->format.wBitsPerSample);
    c->FreeTemplateRecord(rec);
    c->Release();
    c = rm.Class(L"avi");
    ASSERT_EQ(S_OK, r->SelectTemplate(avi, 0));
    ASSERT_EQ(S_OK, c->GetTemplateRecord(&rec));
    ASSERT_TRUE(rec->pAudio && rec->pVideo);
    EXPECT_EQ(2, rec->pAudio->format.nChannels);
    EXPECT_EQ(320, rec->pVideo->header[0].biWidth);
    EXPECT_EQ(180, rec->pVideo->header[0].biHeight);
    double rate = 0;
    memcpy(&rate, rec->pVideo->format[0] + 16, 8);
    EXPECT_DOUBLE_EQ(fps, rate);
    c->FreeTemplateRecord(rec);
    c->Release();
}

// Files for the probe script (tests/render/probe_files.sh), which reads them with ffprobe; only
// when it asks for them.
TEST(RenderProbe, WritesFilesForTheProbe)
{
    char folder[MAX_PATH];
    if (!GetEnvironmentVariableA("TOVIN_PROBE_DIR", folder, MAX_PATH))
        GTEST_SKIP() << "run by the probe script";
    wchar_t wide[MAX_PATH];
    MultiByteToWideChar(CP_UTF8, 0, folder, -1, wide, MAX_PATH);
    const std::wstring root = wide;
    TempDir dir;
    fixtures::WavSpec wav;
    wav.rate = 48000;
    wav.bits = 24;
    wav.frames = 48000;
    fixtures::WriteWav(dir.Path(L"in.wav"), wav);
    fixtures::AviSpec clip;
    clip.frames = 25;
    fixtures::WriteAvi(dir.Path(L"clip.avi"), clip);
    RenderManager rm;
    auto audio = [&] { return static_cast<IUnknown*>(rm.OpenStream(dir.Path(L"in.wav"), NKFIO_STREAM_AUDIO)); };
    auto video = [&] { return static_cast<IUnknown*>(rm.OpenStream(dir.Path(L"clip.avi"), NKFIO_STREAM_VIDEO)); };
    std::vector<IUnknown*> held;
    auto write = [&](const wchar_t* type, std::vector<IUnknown*> s, const wchar_t* name) {
        held.insert(held.end(), s.begin(), s.end());
        EXPECT_EQ(S_OK, WriteWith(rm, type, s, root + L"\\" + name, nullptr)) << name;
    };
    write(L"wav", {audio()}, L"writer.wav");
    write(L"w64", {audio()}, L"writer.w64");
    write(L"avi", {video(), audio()}, L"writer.avi");
    NkFileIO_SetAviSegmentBytes(200000);
    write(L"avi", {video(), audio()}, L"segments.avi");
    NkFileIO_SetAviSegmentBytes(0);
    for (IUnknown* u : held)
        if (u)
            u->Release();
}

} // namespace
