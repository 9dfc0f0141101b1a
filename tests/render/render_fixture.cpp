/*
 * Builds and tears down the project that render tests work on, and holds the helpers that read
 * back what was rendered. The constructor puts hooks and preferences in place, starts the audio
 * engine, then creates the project and fills it from media files it writes into its own temporary
 * folder. Reference renders the mix to a wave file there and loads it with ReadSamples, giving
 * bytes that MaxDifference16 can compare. WalkAvi and FrameStamp examine video output at the level
 * of chunks and of single frames, while AnswerSystemBoxes clears message boxes that would
 * otherwise wait for a user.
 */
#include "render/render_fixture.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "audio/audio_engine.h"
#include "audio/engine/engine_host.h"
#include "audio/engine/render_file.h"
#include "include/prefs.h"
#include "include/track.h"
#include "media/media.h"
#include "model/app_state.h"
#include "shell/mainframe.h"
#include "model/event.h"
#include "model/model_hooks.h"
#include "model/project.h"
#include "model/segments.h"
#include "model/take.h"
#include "model/track.h"
#include "model/video_ctx.h"
#include "nkengine.h"
#include "video/video_engine.h"

namespace fixtures {

namespace {

// Times count units of 100 ns, so 48000 samples at 48000 Hz and 25 frames at 25.0 a second each
// fill an event of this length exactly.
const int64_t kSecond = 10000000;

const tVIDEOCTXHOOKS kVideoHooks = {VideoEngine_BuildContext, VideoEngine_ReleaseContext};

// Returns null when no event could be created, and the constructor then skips building segments
// for that track.
tEVENT* PlaceEvent(tPROJECT* p, tTRACK* t, tMEDIA* m)
{
    tEVENT* e = nullptr;
    if (Event_CreateEmpty(&e, p, t, 0, kSecond) != NK_S_OK || !e)
        return nullptr;
    tTAKE source{};
    source.nLength = kSecond;
    Event_AddTake(p, e, m, &source, 0, 1, 1);
    // With looping off and both fades at zero, the event itself does not repeat or shape the
    // source.
    e->dwFlags &= ~EVF_LOOP;
    Event_EditFades(e)->nFadeIn = Event_EditFades(e)->nFadeOut = 0;
    return e;
}

} // namespace

RenderProject::RenderProject(bool video)
{
    // A frame test has the program's hooks installed already.
    m_ownsHooks = g_hFrame == nullptr;
    // Global preferences and model hooks are replaced only when no frame window exists;
    // m_ownsHooks keeps that answer for the destructor, which must not clear hooks it did not
    // install.
    if (m_ownsHooks) {
        g_Prefs = g_DefaultPrefs;
        tMODELHOOKS hooks = {};
        hooks.pfnTrackAudioCreate = TrackAudio_CreateEngineState;
        hooks.pfnTrackAudioFree = TrackAudio_FreeEngineState;
        Model_SetHooks(&hooks);
    }
    g_Prefs.projectBackups = 0;
    AudioEngine_Init();
    INKMixer* mixer = nullptr;
    Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&mixer));
    if (mixer) {
        mixer->SetBusCount(0, 0);
        mixer->Release();
    }
    VideoCtx_SetHooks(&kVideoHooks);
    project = Project_Create();
    // A failed creation leaves project null and both paths empty, so project has to be checked
    // before use.
    if (!project)
        return;
    project->audio.dwSampleRate = 48000;
    project->audio.dwBitsPerSample = 16;
    if (m_ownsHooks)
        g_CurrentProject = project;
    WavSpec spec;
    spec.rate = 48000;
    spec.frames = 48000;
    wav = dir.Path(L"ramp.wav");
    WriteWav(wav, spec);
    tMEDIA* m = nullptr;
    MediaPool_FindOrOpen(&project->mediaPool, wav.c_str(), &m, 0, nullptr);
    tTRACK* t = nullptr;
    Track_Create(&t, project, TRACKTYPE_AUDIO, -1, L"Ramp");
    if (m && t && PlaceEvent(project, t, m))
        TrackSegments_Build(t, 0);
    // Without video, avi stays empty and the project's video format is left as Project_Create made
    // it.
    if (!video)
        return;
    tVIDEOFORMATDESC timing;
    VideoFormatDesc_Init(&timing, 25.0, 0, 1.0);
    SIZE size = {kWidth, kHeight};
    VideoCtx_SetFormat(project, 0, 28, &timing, &size, 25.0);
    VideoCtx_SetQuality(project, 0, VIDEOQUALITY_GOOD, 1);
    VideoCtx_SetQuality(project, 0, VIDEOQUALITY_GOOD, 0);
    AviSpec clip;
    clip.width = kWidth;
    clip.height = kHeight;
    clip.frames = 25;
    avi = dir.Path(L"clip.avi");
    WriteAvi(avi, clip);
    tMEDIA* v = nullptr;
    MediaPool_FindOrOpen(&project->mediaPool, avi.c_str(), &v, 0, nullptr);
    tTRACK* vt = nullptr;
    Track_Create(&vt, project, TRACKTYPE_VIDEO, -1, L"Clip");
    if (v && vt && PlaceEvent(project, vt, v))
        Track_BuildSegments(vt, 1);
}

RenderProject::~RenderProject()
{
    // The project goes first, while the audio engine and the hooks are still there for whatever
    // its destruction calls; the engine and then the hooks follow.
    if (project) {
        if (g_CurrentProject == project)
            g_CurrentProject = nullptr;
        Project_Destroy(project);
    }
    AudioEngine_Shutdown();
    if (m_ownsHooks) {
        Model_SetHooks(nullptr);
        VideoCtx_SetHooks(nullptr);
    }
}

std::vector<uint8_t> RenderProject::Reference(uint32_t rate, uint16_t bits, int64_t start, int64_t length,
                                              uint16_t channels)
{
    // The counter is shared by all fixtures in the process, so each call writes a new file and
    // never overwrites an earlier reference. A failed render gives an empty vector.
    static int n = 0;
    const std::wstring path = dir.Path((L"reference" + std::to_wstring(++n) + L".wav").c_str());
    tAUDIORENDERREQUEST q = {start, length, rate, channels, bits, 0, path.c_str()};
    uint32_t status = 0;
    if (NK_FAILED(AudioRender_ToWave(project, &q, &status)))
        return {};
    RenderManager rm;
    return ReadSamples(rm, path).bytes;
}

// The project must have a first track holding at least one event, as neither count is checked.
tEVENT* FirstEvent(tPROJECT* project)
{
    tTRACK* t = static_cast<tTRACK**>(project->pTracks->pItems)[0];
    return static_cast<tEVENT**>(t->pEvents->pItems)[0];
}

int MaxDifference16(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    // Two 16-bit samples differ by at most 65535, so 1048576 cannot be mistaken for a measured
    // difference and fails any sensible tolerance.
    if (a.size() != b.size() || a.empty())
        return 1 << 20;
    int most = 0;
    for (size_t i = 0; i + 1 < a.size(); i += 2) {
        // Samples are little-endian and signed: bytes 0xFF 0xFF become -1, not 65535.
        const int x = static_cast<int16_t>(a[i] | (a[i + 1] << 8));
        const int y = static_cast<int16_t>(b[i] | (b[i + 1] << 8));
        most = std::max(most, abs(x - y));
    }
    return most;
}

Samples ReadSamples(const RenderManager& rm, const std::wstring& path)
{
    Samples s;
    INkAudioStream* a = static_cast<INkAudioStream*>(rm.OpenStream(path, NKFIO_STREAM_AUDIO));
    if (!a)
        return s;
    a->GetFormat(&s.format, sizeof(s.format), nullptr);
    a->GetSampleCount(&s.frames);
    s.bytes.resize(static_cast<size_t>(s.frames) * s.format.nBlockAlign);
    int32_t got = 0;
    a->ReadSamples(0, s.bytes.data(), static_cast<int32_t>(s.frames), &got);
    // The buffer is cut to what was really read, while frames keeps the count the stream reported;
    // after a short read the two disagree.
    s.bytes.resize(static_cast<size_t>(got) * s.format.nBlockAlign);
    a->Release();
    return s;
}

int64_t FrameStamp(INkVideoStream* video, int64_t n, int32_t* width, int32_t* height)
{
    void* p = nullptr;
    const BITMAPINFOHEADER* h = nullptr;
    if (!video || video->GetFrame(n, &p, nullptr, &h, nullptr, nullptr, 0, nullptr) != S_OK || !p || !h)
        return -2;
    if (width)
        *width = h->biWidth;
    if (height)
        *height = h->biHeight;
    int64_t stamp = -2;
    // Only 24-bit bottom-up frames are read, where the top row is stored last. At 128 by 72 the
    // stride is 384 bytes, so the top row starts at 384 * 71 = 27264. Other layouts leave the
    // stamp at -2, but the frame is still released.
    if (h->biBitCount == 24 && h->biHeight > 0) {
        const int32_t stride = ((h->biWidth * 24 + 31) / 32) * 4;
        const uint8_t* top = static_cast<const uint8_t*>(p) + size_t(stride) * (h->biHeight - 1);
        stamp = ReadStamp(top, h->biWidth, 3);
    }
    video->ReleaseFrame(p);
    return stamp;
}

namespace {

// Reads a little-endian value, or 0 when fewer than four bytes remain, so a truncated chunk cannot
// cause a read past the end.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at)
{
    return at + 4 <= b.size() ? b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24) : 0;
}

// Goes through the chunks in [from, end) and calls itself for the contents of lists. A chunk that
// claims more than its parent holds clears ok and ends that level only; the outer levels carry on,
// and ok stays false.
void Walk(const std::vector<uint8_t>& b, size_t from, size_t end, AviWalk* w)
{
    while (from + 8 <= end) {
        const uint32_t id = Get32(b, from), size = Get32(b, from + 4);
        const size_t body = from + 8;
        if (body + size > end) {
            w->ok = false;
            return;
        }
        if (id == 0x5453494C /* LIST */ || id == 0x46464952 /* RIFF */) {
            const uint32_t type = Get32(b, body);
            if (id == 0x46464952) {
                ++w->riffs;
                w->avix += type == 0x58495641;   // AVIX
            }
            // The four-byte list type comes before the child chunks, so it is skipped.
            Walk(b, body + 4, body + size, w);
        } else if (id == 0x68697661 /* avih */) {
            w->avihFrames = Get32(b, body + 16);
        } else if (id == 0x686C6D64 /* dmlh */) {
            w->dmlhFrames = Get32(b, body);
        } else if (id == 0x68727473 /* strh */ && Get32(b, body) == 0x73646976 /* vids */) {
            w->strhVideoLength = Get32(b, body + 32);
        } else if (id == 0x62643030 /* 00db */) {
            ++w->videoChunks;
        } else if (id == 0x62773130 /* 01wb */) {
            w->audioBytes += size;
            w->audio.insert(w->audio.end(), b.begin() + static_cast<ptrdiff_t>(body),
                            b.begin() + static_cast<ptrdiff_t>(body + size));
        } else if (id == 0x31786469 /* idx1 */) {
            w->idx1Entries += static_cast<int>(size / 16);
        } else if ((id & 0xFFFF) == 0x7869 /* ix.. */) {
            ++w->ixChunks;
        }
        // Chunks start on even offsets: a body of 5 bytes is followed by one pad byte, moving from
        // on by 8 + 5 + 1 = 14.
        from = body + size + (size & 1);
    }
}

} // namespace

AviWalk WalkAvi(const std::vector<uint8_t>& bytes)
{
    AviWalk w;
    Walk(bytes, 0, bytes.size(), &w);
    return w;
}

namespace {

struct tBOXSWEEP {
    HWND skip;
    std::vector<std::wstring>* seen;
};

BOOL CALLBACK AnswerBox(HWND w, LPARAM context)
{
    const auto* sweep = reinterpret_cast<const tBOXSWEEP*>(context);
    wchar_t cls[16] = L"";
    GetClassNameW(w, cls, 16);
    // A message box is a dialog with its text in the static 0xFFFF.
    if (w == sweep->skip || wcscmp(cls, L"#32770") != 0 || !IsWindowVisible(w) || !GetDlgItem(w, 0xFFFF))
        return TRUE;
    wchar_t text[512] = L"";
    GetDlgItemTextW(w, 0xFFFF, text, 512);
    sweep->seen->push_back(text);
    // Posting returns at once, so the sweep never waits for a box to close. A box that has not yet
    // handled the message would be recorded again by another sweep.
    PostMessageW(w, WM_COMMAND, GetDlgItem(w, IDNO) ? IDNO : IDOK, 0);
    return TRUE;
}

} // namespace

void AnswerSystemBoxes(HWND skip, std::vector<std::wstring>* seen)
{
    tBOXSWEEP sweep = {skip, seen};
    // The enumeration finishes before the call returns, so passing the address of a local is
    // sound.
    EnumThreadWindows(GetCurrentThreadId(), AnswerBox, reinterpret_cast<LPARAM>(&sweep));
}

} // namespace fixtures
