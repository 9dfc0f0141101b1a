// Times the thumbnails of one long clip filling a view: a 2-hour 1920 x 1080 AVI at 25 frames per
// second (uncompressed, OpenDML) as one event on a track filling a 1920-wide view, from the first
// paint until every thumbnail in view has arrived from the background frame cache.
//
// The clip would take 1.1 TB: it is written sparse. Every chunk header and index is there, so the
// file reads as a whole one; the frames' pixels are holes (black) except those of the frames the
// strip shows, which carry their frame number as 18 white or black bands. A first, untimed pass
// finds which frames the strip asks for; the timed pass opens the clip again in a new project.
//
// Prints the thumbnails' size and times for scripts/bench.sh, which has ffmpeg extract the same
// frames with -ss before -i; "--stamps W H file..." reads ffmpeg's bgr24 pictures back and prints
// the frame number each carries.
#include "bench/bench_avi.h"
#include "bench/bench_clock.h"
#include "bench/bench_trackview.h"

#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <string>
#include <vector>

#include "include/media.h"
#include "include/prefs.h"
#include "include/take.h"
#include "include/track.h"
#include "media/media.h"
#include "model/event.h"
#include "model/project.h"
#include "model/segments.h"
#include "model/take.h"
#include "model/track.h"
#include "model/video_ctx.h"
#include "timeline/displaylist.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "video/video_cache.h"
#include "video/video_engine.h"

namespace {

const int32_t kW = 1920, kH = 1080, kRate = 25;
const int32_t kFrames = 2 * 3600 * kRate;
const int32_t kPerRiff = 160;   // frames of one RIFF: under a gigabyte each
const int kViewWidth = 1920, kRowHeight = 120;
const uint32_t kImage = kW * 3 * kH;
const uint32_t kChunk = 8 + kImage;
// The stamp: band 0 white, band kBands - 1 black, the 18 between the frame number's bits (high first).
const int kBands = 20, kBits = 18;

void Put16(std::vector<uint8_t>& b, uint16_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void Put64(std::vector<uint8_t>& b, uint64_t v)
{
    Put32(b, static_cast<uint32_t>(v));
    Put32(b, static_cast<uint32_t>(v >> 32));
}

void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    memcpy(&b[at], &v, 4);
}

bool WriteAt(HANDLE f, uint64_t offset, const void* p, uint32_t n)
{
    OVERLAPPED o = {};
    o.Offset = static_cast<DWORD>(offset);
    o.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD w = 0;
    return WriteFile(f, p, n, &w, &o) && w == n;
}

int32_t RiffCount()
{
    return (kFrames + kPerRiff - 1) / kPerRiff;
}

int32_t FramesIn(int32_t riff)
{
    const int32_t left = kFrames - riff * kPerRiff;
    return left < kPerRiff ? left : kPerRiff;
}

uint32_t IndexChunkBytes()
{
    return 8 + 24 + 8 * kPerRiff;
}

// The first RIFF's headers up to its movi list's type word; its size is the same whatever the offsets.
std::vector<uint8_t> Headers(const std::vector<uint64_t>& indexAt)
{
    const int32_t riffs = RiffCount();
    std::vector<uint8_t> h;
    PutId(h, "RIFF");
    Put32(h, 0);
    PutId(h, "AVI ");
    PutId(h, "LIST");
    const size_t hdrlSize = h.size();
    Put32(h, 0);
    PutId(h, "hdrl");
    PutId(h, "avih");
    Put32(h, 56);
    const uint32_t avih[14] = {1000000 / kRate, kImage * kRate, 0, 0x10 | 0x20, static_cast<uint32_t>(FramesIn(0)), 0,
                               1, kChunk, kW, kH, 0, 0, 0, 0};
    for (uint32_t v : avih)
        Put32(h, v);
    PutId(h, "LIST");
    const size_t strlSize = h.size();
    Put32(h, 0);
    PutId(h, "strl");
    PutId(h, "strh");
    Put32(h, 56);
    PutId(h, "vids");
    const uint32_t strh[13] = {0, 0, 0, 0, 1, static_cast<uint32_t>(kRate), 0, static_cast<uint32_t>(kFrames), kChunk,
                               0xFFFFFFFFu, 0, 0, (static_cast<uint32_t>(kH) << 16) | static_cast<uint32_t>(kW)};
    for (uint32_t v : strh)
        Put32(h, v);
    PutId(h, "strf");
    Put32(h, 40);
    const uint32_t bih[10] = {40, kW, kH, (24u << 16) | 1, 0, kImage, 0, 0, 0, 0};
    for (uint32_t v : bih)
        Put32(h, v);
    // The super index: one standard index per RIFF.
    PutId(h, "indx");
    Put32(h, 24 + 16 * static_cast<uint32_t>(riffs));
    Put16(h, 4);
    h.push_back(0);
    h.push_back(0);
    Put32(h, static_cast<uint32_t>(riffs));
    PutId(h, "00db");
    Put32(h, 0);
    Put32(h, 0);
    Put32(h, 0);
    for (int32_t r = 0; r < riffs; ++r) {
        Put64(h, indexAt.empty() ? 0 : indexAt[static_cast<size_t>(r)]);
        Put32(h, IndexChunkBytes());
        Put32(h, static_cast<uint32_t>(FramesIn(r)));
    }
    Set32(h, strlSize, static_cast<uint32_t>(h.size() - strlSize - 4));
    PutId(h, "LIST");
    Put32(h, 4 + 8 + 248);
    PutId(h, "odml");
    PutId(h, "dmlh");
    Put32(h, 248);
    Put32(h, static_cast<uint32_t>(kFrames));
    h.resize(h.size() + 244, 0);
    Set32(h, hdrlSize, static_cast<uint32_t>(h.size() - hdrlSize - 4));
    PutId(h, "LIST");
    Put32(h, 0);
    PutId(h, "movi");
    return h;
}

// One RIFF's movi list head at `at` (its type word's offset is at + head's size - 4): the standard
// index of its frames, which follow it. Returns the bytes up to the first frame's header.
std::vector<uint8_t> MoviHead(int32_t riff, uint64_t firstFrame, std::vector<uint8_t> head)
{
    const int32_t n = FramesIn(riff);
    PutId(head, "ix00");
    Put32(head, IndexChunkBytes() - 8);
    Put16(head, 2);
    head.push_back(0);
    head.push_back(1);
    Put32(head, static_cast<uint32_t>(n));
    PutId(head, "00db");
    Put64(head, firstFrame);
    Put32(head, 0);
    for (int32_t i = 0; i < kPerRiff; ++i) {
        Put32(head, i < n ? 8 + static_cast<uint32_t>(i) * kChunk : 0);
        Put32(head, i < n ? kImage : 0);
    }
    return head;
}

void Stamp(std::vector<uint8_t>& pixels, int32_t frame)
{
    const int bandW = kW / kBands;
    for (int b = 0; b < kBands; ++b) {
        const bool white = b == 0 || (b < kBands - 1 && ((frame >> (kBits - b)) & 1));
        for (int y = 0; y < kH; ++y)
            memset(&pixels[static_cast<size_t>(y) * kW * 3 + static_cast<size_t>(b) * bandW * 3], white ? 255 : 0,
                   static_cast<size_t>(bandW) * 3);
    }
}

// The frame number a picture's middle row carries, -1 without a stamp. pixel(x) gives that row's
// green at x of a picture w wide.
template <class F>
int32_t ReadStamp(int w, F pixel)
{
    auto bit = [&](int band) { return pixel((2 * band + 1) * w / (2 * kBands)) > 128; };
    if (!bit(0) || bit(kBands - 1))
        return -1;
    int32_t n = 0;
    for (int b = 1; b <= kBits; ++b)
        n = n * 2 + (bit(b) ? 1 : 0);
    return n;
}

struct tCLIP {
    std::wstring path;
    std::vector<uint64_t> frameAt;   // each frame's chunk header
};

// The sparse clip: headers, indexes and every frame's chunk header, no pixels.
bool WriteClip(tCLIP* clip)
{
    const int32_t riffs = RiffCount();
    const size_t headerBytes = Headers({}).size();
    std::vector<uint64_t> riffAt, indexAt;
    clip->frameAt.clear();
    uint64_t p = 0;
    for (int32_t r = 0; r < riffs; ++r) {
        riffAt.push_back(p);
        p += r == 0 ? headerBytes : 24;
        indexAt.push_back(p);
        p += IndexChunkBytes();
        for (int32_t i = 0; i < FramesIn(r); ++i, p += kChunk)
            clip->frameAt.push_back(p);
    }
    const uint64_t end = p;
    HANDLE f = CreateFileW(clip->path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    const uint8_t chunkHead[8] = {'0', '0', 'd', 'b', static_cast<uint8_t>(kImage), static_cast<uint8_t>(kImage >> 8),
                                  static_cast<uint8_t>(kImage >> 16), static_cast<uint8_t>(kImage >> 24)};
    for (int32_t r = 0; r < riffs && ok; ++r) {
        const uint64_t riffEnd = r + 1 < riffs ? riffAt[static_cast<size_t>(r) + 1] : end;
        std::vector<uint8_t> head;
        if (r == 0) {
            head = Headers(indexAt);
        } else {
            PutId(head, "RIFF");
            Put32(head, 0);
            PutId(head, "AVIX");
            PutId(head, "LIST");
            Put32(head, 0);
            PutId(head, "movi");
        }
        Set32(head, 4, static_cast<uint32_t>(riffEnd - riffAt[static_cast<size_t>(r)] - 8));
        const uint64_t moviType = riffAt[static_cast<size_t>(r)] + head.size() - 4;
        Set32(head, head.size() - 8, static_cast<uint32_t>(riffEnd - moviType));
        const uint64_t firstFrame = clip->frameAt[static_cast<size_t>(r) * kPerRiff];
        head = MoviHead(r, firstFrame, std::move(head));
        ok = WriteAt(f, riffAt[static_cast<size_t>(r)], head.data(), static_cast<uint32_t>(head.size()));
        for (int32_t i = 0; i < FramesIn(r) && ok; ++i)
            ok = WriteAt(f, clip->frameAt[static_cast<size_t>(r) * kPerRiff + i], chunkHead, 8);
    }
    // The last frame's pixels end the file.
    LARGE_INTEGER size;
    size.QuadPart = static_cast<LONGLONG>(end);
    if (!ok)
        printf("bench_thumbs_long: a header could not be written (error %lu)\n", GetLastError());
    ok = ok && SetFilePointerEx(f, size, nullptr, FILE_BEGIN) && SetEndOfFile(f);
    if (!ok)
        printf("bench_thumbs_long: the size could not be set (error %lu)\n", GetLastError());
    ok = ok && FlushFileBuffers(f);
    CloseHandle(f);
    return ok;
}

bool StampFrames(const tCLIP& clip, const std::vector<int32_t>& frames)
{
    HANDLE f = CreateFileW(clip.path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    std::vector<uint8_t> pixels(kImage);
    bool ok = true;
    for (int32_t n : frames) {
        Stamp(pixels, n);
        ok = ok && WriteAt(f, clip.frameAt[static_cast<size_t>(n)] + 8, pixels.data(), kImage);
    }
    // On the disk before anything is timed: writing it back while a run reads it slows that run.
    ok = ok && FlushFileBuffers(f);
    CloseHandle(f);
    return ok;
}

int64_t TimeOf(int32_t frame)
{
    return (static_cast<int64_t>(frame) * 10000000 + kRate / 2) / kRate;
}

// A project holding the clip as one event on one video track, shown in a view of the whole clip.
struct tSETUP {
    tPROJECT* project = nullptr;
    tEVENT* event = nullptr;
    tTRACKVIEW* view = nullptr;
    HWND hwnd = nullptr;
    HDC mem = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    double openMs = 0;
};

bool SetUp(const tCLIP& clip, tSETUP* s)
{
    const double t0 = Now();
    s->project = Project_Create();
    tMEDIA* media = nullptr;
    if (!s->project || NK_FAILED(MediaPool_FindOrOpen(&s->project->mediaPool, clip.path.c_str(), &media, 0, nullptr)))
        return false;
    s->openMs = (Now() - t0) * 1000;
    const tMEDIASTREAM* stream = Media_FindStream(media, MEDIASTREAM_VIDEO);
    if (!stream || stream->video.nFrameCount != kFrames) {
        printf("bench_thumbs_long: the clip opened with %lld frames, not %d\n",
               stream ? (long long)stream->video.nFrameCount : 0LL, kFrames);
        return false;
    }
    const int64_t length = stream->tLength;
    tTRACK* track = nullptr;
    if (Track_Create(&track, s->project, TRACKTYPE_VIDEO, -1, L"Video") != NK_S_OK)
        return false;
    track->nHeight = kRowHeight;
    Event_CreateEmpty(&s->event, s->project, track, 0, length);
    tTAKE source{};
    source.nOffset = 0;
    source.nLength = length;
    if (!s->event || Event_AddTake(s->project, s->event, media, &source, 0, 1, 1) != NK_S_OK)
        return false;
    Track_BuildSegments(track, 1);
    Project_UpdateLength(s->project, 1, 0);
    s->view = BenchView_Create(s->project, length, length, kViewWidth, kRowHeight, &s->hwnd);
    if (!s->view)
        return false;
    HDC screen = GetDC(s->hwnd);
    s->mem = CreateCompatibleDC(screen);
    s->bitmap = CreateCompatibleBitmap(screen, kViewWidth, kRowHeight);
    s->old = SelectObject(s->mem, s->bitmap);
    ReleaseDC(s->hwnd, screen);
    // What the window asked for while it was made is not timed.
    ValidateRect(s->hwnd, nullptr);
    return true;
}

void TearDown(tSETUP* s)
{
    if (s->mem) {
        SelectObject(s->mem, s->old);
        DeleteObject(s->bitmap);
        DeleteDC(s->mem);
    }
    if (s->hwnd)
        DestroyWindow(s->hwnd);
    BenchView_Pump();
    if (s->project)
        Project_Destroy(s->project);
    *s = tSETUP{};
}

bool Cached(tVIDEOCACHECLIENT* client, int64_t position)
{
    const tVIDEOCACHEREQUEST exact = {position, VIDEOCACHE_EXACT, 0, 1, nullptr};
    tVIDEOCACHEFRAME* f = nullptr;
    if (!client || VideoCache_LookupFrame(client, &exact, &f, 0) != 0)
        return false;
    (void)VideoCache_ReleaseFrame(client, f);
    return true;
}

// The view's paints go to a memory bitmap as wide as the view (the screen is narrower): the
// messages but WM_PAINT are handled, and a paint the window asks for is done there.
void Step(tSETUP* s)
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, WM_PAINT - 1, PM_REMOVE) ||
           PeekMessageW(&msg, nullptr, WM_PAINT + 1, 0xFFFF, PM_REMOVE))
        DispatchMessageW(&msg);
    RECT asked;
    if (!GetUpdateRect(s->hwnd, &asked, FALSE))
        return;
    ValidateRect(s->hwnd, nullptr);
    const RECT all = {0, 0, kViewWidth, kRowHeight};
    TrackView_Paint(s->view, s->mem, &all, 1);
}

void FirstPaint(tSETUP* s)
{
    InvalidateRect(s->hwnd, nullptr, FALSE);
    Step(s);
}

// The frames the strip asks for: once the cache has nothing left to do after a paint, those it holds.
bool FindShownFrames(tSETUP* s, std::vector<int32_t>* frames)
{
    FirstPaint(s);
    const double start = Now();
    for (int quiet = 0; quiet < 2 && Now() - start < 120;) {
        Step(s);
        tVIDEOCACHECLIENT* client = ThumbCache_GetClient(s->event);
        tVIDEOCACHESTATS st = {};
        VideoCache_GetClientStats(client, &st);
        if (client && st.queued == 0 && !VideoCache_IsRendering(client, -1)) {
            ++quiet;
            FirstPaint(s);
        } else {
            quiet = 0;
            MsgWaitForMultipleObjectsEx(0, nullptr, 10, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        }
    }
    tVIDEOCACHECLIENT* client = ThumbCache_GetClient(s->event);
    frames->clear();
    for (int32_t n = 0; n < kFrames; ++n)
        if (Cached(client, TimeOf(n)))
            frames->push_back(n);
    return !frames->empty();
}

int32_t StampOf(tVIDEOCACHECLIENT* client, int64_t position, SIZE* size)
{
    const tVIDEOCACHEREQUEST exact = {position, VIDEOCACHE_EXACT, 0, 1, nullptr};
    tVIDEOCACHEFRAME* f = nullptr;
    if (VideoCache_LookupFrame(client, &exact, &f, 0) != 0)
        return -2;
    const BITMAPINFOHEADER* h = f->dib;
    const int w = h->biWidth, rows = h->biHeight < 0 ? -h->biHeight : h->biHeight, bpp = h->biBitCount / 8;
    const uint32_t stride = (static_cast<uint32_t>(w) * h->biBitCount + 31) / 32 * 4;
    const uint8_t* row = f->bits + static_cast<size_t>(rows / 2) * stride;
    const int32_t n = bpp >= 3 ? ReadStamp(w, [&](int x) { return row[x * bpp + 1]; }) : -3;
    size->cx = w;
    size->cy = rows;
    (void)VideoCache_ReleaseFrame(client, f);
    return n;
}

int ReadFfmpegStamps(int argc, wchar_t** argv)
{
    const int w = _wtoi(argv[2]), h = _wtoi(argv[3]);
    int status = 0;
    for (int i = 4; i < argc; ++i) {
        std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 3);
        FILE* f = _wfopen(argv[i], L"rb");
        const bool read = f && fread(pixels.data(), 1, pixels.size(), f) == pixels.size();
        if (f)
            fclose(f);
        if (!read) {
            printf("stamp %d unreadable\n", i - 4);
            status = 1;
            continue;
        }
        const uint8_t* row = &pixels[static_cast<size_t>(h / 2) * w * 3];
        printf("stamp %d %d\n", i - 4, ReadStamp(w, [&](int x) { return row[x * 3 + 1]; }));
    }
    return status;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc >= 4 && wcscmp(argv[1], L"--stamps") == 0)
        return ReadFfmpegStamps(argc, argv);
    // bench.sh names the folder and keeps the clip for ffmpeg; alone, the program cleans up.
    bool keep = false;
    std::wstring dir;
    for (int i = 1; i < argc; ++i) {
        if (wcscmp(argv[i], L"--keep") == 0)
            keep = true;
        else
            dir = argv[i];
    }
    bool madeDir = false;
    if (dir.empty()) {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        dir = std::wstring(temp) + L"tovin_bench_thumbs_long";
        madeDir = CreateDirectoryW(dir.c_str(), nullptr) != 0;
    }
    tCLIP clip;
    clip.path = dir + L"\\long.avi";
    auto cleanUp = [&] {
        if (!keep)
            DeleteFileW(clip.path.c_str());
        if (madeDir && !keep)
            RemoveDirectoryW(dir.c_str());
    };
    const double w0 = Now();
    if (!WriteClip(&clip)) {
        printf("bench_thumbs_long: could not write the clip (error %lu)\n", GetLastError());
        cleanUp();
        return 1;
    }
    const double writeS = Now() - w0;

    g_Prefs = g_DefaultPrefs;
    static const tVIDEOCTXHOOKS hooks = {VideoEngine_BuildContext, VideoEngine_ReleaseContext};
    VideoCtx_SetHooks(&hooks);
    if (NK_FAILED(VideoCache_Startup())) {
        printf("bench_thumbs_long: the cache's worker did not start\n");
        cleanUp();
        return 1;
    }
    int status = 1;
    std::vector<int32_t> frames;
    tSETUP s;
    if (!SetUp(clip, &s) || !FindShownFrames(&s, &frames)) {
        printf("bench_thumbs_long: the strip showed no frames\n");
    } else {
        TearDown(&s);
        if (!StampFrames(clip, frames)) {
            printf("bench_thumbs_long: could not stamp the frames\n");
        } else if (SetUp(clip, &s)) {
            // Timed: the first paint, the arrivals and their repaints, until the strip shows every frame.
            const double t0 = Now();
            FirstPaint(&s);
            auto allThere = [&] {
                tVIDEOCACHECLIENT* client = ThumbCache_GetClient(s.event);
                for (int32_t n : frames)
                    if (!Cached(client, TimeOf(n)))
                        return false;
                return true;
            };
            while (!allThere() && Now() - t0 < 60) {
                Step(&s);
                MsgWaitForMultipleObjectsEx(0, nullptr, 1, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            }
            const bool arrived = allThere();
            // The last arrivals' repaint.
            Step(&s);
            const double fillMs = (Now() - t0) * 1000;
            if (!arrived) {
                printf("bench_thumbs_long: the thumbnails did not arrive within a minute\n");
            } else {
                tVIDEOCACHECLIENT* client = ThumbCache_GetClient(s.event);
                SIZE size = {};
                int wrong = 0;
                for (size_t i = 0; i < frames.size(); ++i) {
                    const int32_t got = StampOf(client, TimeOf(frames[i]), &size);
                    wrong += got != frames[i];
                    printf("thumb %d %.6f %d %d\n", (int)i, frames[i] / (double)kRate, frames[i], got);
                }
                tVIDEOCACHESTATS st = {};
                VideoCache_GetClientStats(client, &st);
                printf("thumb_size %d %d\n", (int)size.cx, (int)size.cy);
                printf("bench_thumbs_long: clip of %d frames of %dx%d (%.2f TB as its size, sparse), written in %.1f s; "
                       "opened in %.0f ms\n",
                       kFrames, kW, kH, (double)clip.frameAt.back() / 1e12, writeS, s.openMs);
                printf("bench_thumbs_long: %d thumbnails of %dx%d in a %d-pixel view: all arrived %.0f ms after the "
                       "first paint (goal under 1000 ms); %lld rendered\n",
                       (int)frames.size(), (int)size.cx, (int)size.cy, kViewWidth, fillMs, (long long)st.rendered);
                printf("tovin_fill_ms %.1f\n", fillMs);
                printf("tovin_open_ms %.1f\n", s.openMs);
                if (wrong)
                    printf("bench_thumbs_long: %d thumbnails show another frame than asked for\n", wrong);
                else
                    status = 0;
            }
        }
    }
    TearDown(&s);
    VideoCache_Shutdown();
    cleanUp();
    return status;
}
