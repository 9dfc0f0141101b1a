// Offline render: the mixer engine renders the range in the calling thread straight into a file of
// the wanted format under a temporary name, which becomes the file's name only when everything was
// written.
#include "audio/engine/render_file.h"

#include <string>

#include "audio/engine/track_render.h"
#include "audio/io/audio_reader.h"
#include "framework/helpers.h"
#include "include/prefs.h"
#include "nkengine.h"
#include "nktempnote.h"
#include "project.h"
#include "track.h"

namespace {

uint32_t TakeStatus(tPROJECT* p)
{
    uint32_t status = 0;
    for (int32_t i = 0; p->pTracks && i < p->pTracks->nCount; ++i) {
        tTRACK* t = static_cast<tTRACK**>(p->pTracks->pItems)[i];
        if (t && t->nType == TRACKTYPE_AUDIO && (TrackRender_TakeStatus(t) & TRACKRENDER_READFAILED))
            status |= AUDIORENDER_READFAILED;
    }
    return status;
}

// The render set up by ProjectAudio_BeginRender; begin and end run on one thread (the caller's).
struct tRENDERSETUP {
    tPROJECT* pProject;
    uint32_t dwFlags;
    int64_t tStart, tLength;
    int32_t nBusMask;
    int32_t nRouted;                              // buses sent to port 0, in aBus order
    int32_t aBus[AUDIOPROPS_BUS_SLOTS];
    int32_t aRouting[AUDIOPROPS_BUS_SLOTS];       // what each of them fed before
};
tRENDERSETUP g_Setup;

bool InMask(int32_t mask, int32_t bus)
{
    return mask == -1 || (bus < 31 && (static_cast<uint32_t>(mask) & (2u << bus)) != 0);
}

void GiveRoutingBack(INKMixer* mixer)
{
    for (int32_t i = 0; i < g_Setup.nRouted; ++i) {
        INKMixerStrip* bus = nullptr;
        if (SUCCEEDED(mixer->FindStrip(&bus, NKSTRIP_BUS, g_Setup.aBus[i])) && bus) {
            bus->SetOutput(g_Setup.aRouting[i], 3);
            bus->Release();
        }
    }
    g_Setup.nRouted = 0;
}

} // namespace

NKRESULT ProjectAudio_BeginRender(tPROJECT* p, uint32_t flags, int64_t start, int64_t length, int32_t busMask)
{
    if (!p || start < 0 || length < 0)
        return NK_E_INVALIDARG;
    if (g_Setup.pProject)
        return NK_E_UNEXPECTED;
    INKMixer* mixer = nullptr;
    if (FAILED(Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&mixer))) || !mixer)
        return NK_E_UNEXPECTED;
    g_Setup = {p, flags, start, length, busMask, 0, {}, {}};
    NKRESULT result = NK_S_OK;
    const int32_t buses = mixer->GetStripCount(NKSTRIP_BUS);
    for (int32_t i = 0; busMask != -1 && i < buses && i < AUDIOPROPS_BUS_SLOTS; ++i) {
        if (!InMask(busMask, i))
            continue;
        INKMixerStrip* bus = nullptr;
        int32_t routing = 0;
        if (FAILED(mixer->FindStrip(&bus, NKSTRIP_BUS, i)) || !bus)
            continue;
        HRESULT hr = bus->GetOutput(3, &routing);
        if (SUCCEEDED(hr) && routing < 0) {
            hr = bus->SetOutput(0, 3);
            if (SUCCEEDED(hr)) {
                g_Setup.aBus[g_Setup.nRouted] = i;
                g_Setup.aRouting[g_Setup.nRouted++] = routing;
            }
        }
        bus->Release();
        if (FAILED(hr)) {
            result = static_cast<NKRESULT>(hr);
            break;
        }
    }
    if (NK_FAILED(result)) {
        // Never left half set up.
        GiveRoutingBack(mixer);
        g_Setup = {};
    }
    mixer->Release();
    return result;
}

NKRESULT ProjectAudio_EndRender(tPROJECT* p, int32_t)
{
    if (!p || g_Setup.pProject != p)
        return NK_S_FALSE;
    INKMixer* mixer = nullptr;
    if (SUCCEEDED(Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&mixer))) && mixer) {
        GiveRoutingBack(mixer);
        mixer->Release();
    }
    g_Setup = {};
    return NK_S_OK;
}

int ProjectAudio_IsRendering(const tPROJECT* p)
{
    return p && g_Setup.pProject == p ? 1 : 0;
}

NKRESULT ProjectAudio_CreateRenderSource(tPROJECT* p, tAUDIORENDERREQUEST* source, int32_t strip, uint32_t flags,
                                         int64_t start, int64_t length)
{
    if (!p || !source)
        return NK_E_INVALIDARG;
    source->tStart = start;
    source->tLength = length;
    source->nStrip = strip < 0 ? 0 : strip;
    source->dwFlags = flags;
    if (g_Prefs.useThreadedRenderingMixer)
        source->dwFlags |= AUDIORENDERF_THREADED;
    if (g_Prefs.useHighPriorityRenderingThread)
        source->dwFlags |= AUDIORENDERF_HIGHPRIORITY;
    return NK_S_OK;
}

int64_t AudioRender_GetProjectEnd(tPROJECT* p)
{
    int64_t end = 0;
    for (int32_t i = 0; p && p->pTracks && i < p->pTracks->nCount; ++i) {
        const tTRACK* t = static_cast<tTRACK**>(p->pTracks->pItems)[i];
        if (t && t->nType == TRACKTYPE_AUDIO && t->nEnd > end)
            end = t->nEnd;
    }
    return end;
}

std::wstring AudioRender_PartialName(const wchar_t* file)
{
    return std::wstring(file ? file : L"") + L".tmp";
}

NKRESULT AudioRender_ToWave(tPROJECT* p, const tAUDIORENDERREQUEST* q, uint32_t* status)
{
    if (status)
        *status = 0;
    if (!p || !q || !q->pszFile || !*q->pszFile || q->nRate < 8000 || q->nRate > 384000 ||
        (q->nChannels != 2 && q->nChannels != 6) || (q->wBits != 16 && q->wBits != 24 && q->wBits != 32) ||
        q->tStart < 0 || q->nStrip < 0 || (q->nStrip > 0 && q->nChannels != 2))
        return NK_E_INVALIDARG;
    const int64_t length = q->tLength >= 0 ? q->tLength : AudioRender_GetProjectEnd(p) - q->tStart;
    const int64_t frames = length > 0 ? Time_ToSampleCount(length, q->nRate) : 0;
    INKMixer* mixer = nullptr;
    if (FAILED(Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&mixer))) || !mixer)
        return NK_E_UNEXPECTED;
    const std::wstring target = q->pszFile;
    const std::wstring partial = AudioRender_PartialName(target.c_str());
    // A render the caller set up (with its bus mask) stays theirs; otherwise this one sets up its
    // own for every bus, which leaves the routing as it plays.
    const bool own = !ProjectAudio_IsRendering(p);
    if (own) {
        const NKRESULT begun = ProjectAudio_BeginRender(p, 0, q->tStart, length > 0 ? length : 0, -1);
        if (NK_FAILED(begun)) {
            mixer->Release();
            return begun;
        }
    }
    TakeStatus(p);
    const int32_t damaged = AudioReader_GetDamagedReads();
    // The partial file is made here, so that it is noted before the mixer writes it (the mixer
    // writes into the file that is there): a render ended part way leaves it to the next start.
    HANDLE made = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE note = nullptr;
    if (made != INVALID_HANDLE_VALUE) {
        note = NkTempNote_Add(partial.c_str(), made);
        CloseHandle(made);
    }
    tNKRENDERREQUEST r = {Time_ToSampleCount(q->tStart, q->nRate), frames, q->nRate, q->nChannels,
                          q->nBlockFrames > 0 ? q->nBlockFrames : 2048, partial.c_str(), q->wBits, 0, q->nStrip};
    // The engine renders in the calling thread: above normal while it does, when asked.
    HANDLE thread = GetCurrentThread();
    const int priority = GetThreadPriority(thread);
    const bool raise = (q->dwFlags & AUDIORENDERF_HIGHPRIORITY) && priority < THREAD_PRIORITY_ABOVE_NORMAL;
    if (raise)
        SetThreadPriority(thread, THREAD_PRIORITY_ABOVE_NORMAL);
    const HRESULT hr = mixer->Render(&r);
    if (raise)
        SetThreadPriority(thread, priority);
    mixer->Release();
    if (own)
        ProjectAudio_EndRender(p, -1);
    // The engine refuses a render while a run plays or another render goes on: said as such.
    NKRESULT result = SUCCEEDED(hr) ? NK_S_OK : hr == E_UNEXPECTED ? NK_E_ENGINEBUSY : static_cast<NKRESULT>(hr);
    if (NK_SUCCEEDED(result) && !MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
        result = NK_E_FAIL;
    if (NK_FAILED(result))
        DeleteFileW(partial.c_str());
    NkTempNote_Remove(note);
    if (NK_FAILED(result))
        return result;
    uint32_t s = TakeStatus(p);
    if (AudioReader_GetDamagedReads() != damaged)
        s |= AUDIORENDER_READFAILED;
    if (status)
        *status = s;
    return s ? NK_S_FALSE : NK_S_OK;
}
