// The preview's and offline event processing's sources: one conversion chain each.
#include "audio/engine/varspeed.h"

#include <math.h>
#include <string.h>

#include <new>

#include "audio/io/audio_reader.h"
#include "audio/io/conv_chain.h"
#include "framework/mem.h"
#include "include/event.h"
#include "include/media.h"
#include "include/prefs.h"
#include "include/track.h"
#include "media/media.h"
#include "model/project.h"
#include "nkaudio.h"

namespace {

// Feeds the audio preview and offline event processing through one conversion chain each, turning
// a stream into stereo float and then into the caller's block. The preview path builds its chain
// lazily: each block derives a spec from the event and rate, and the chain is rebuilt only when
// that spec differs from the last one. The offline path fixes its spec once in EventRender_Begin,
// and the blocks that follow only pull frames. The preview state is guarded by a lock that must be
// initialised first, while the offline chain has none, so its Begin, Block and End calls must not
// overlap.
constexpr int32_t kDefaultStretchPreset = 2;
// Stretch method 1 (bits 2 and 3 of the audio flags): a tempo-matched loop.
constexpr uint32_t kLoopMethod = 0x4;

// spec describes what pChain was last built for. A zeroed spec (bPresent 0) forces a build at the
// next block, so whatever resets or replaces the chain must clear it too.
struct tPREVIEWSTATE {
    CRITICAL_SECTION lock;
    int bReady = 0;
    CConvChain* pChain = nullptr;
    tCONVSPEC spec = {};
    int32_t nBuilds = 0;
};

tPREVIEWSTATE g_Preview;
CConvChain* g_Offline;

// Raw allocation plus placement new, so the result must be released through FreeChain and not with
// delete. Returns null when memory runs out.
CConvChain* NewChain()
{
    void* mem = Mem_Alloc(sizeof(CConvChain));
    if (!mem)
        return nullptr;
    CConvChain* c = new (mem) CConvChain();
    ConvChainHolder_Init(c);
    return c;
}

// Accepts an empty holder and nulls it afterwards, so repeated calls are harmless.
void FreeChain(CConvChain** c)
{
    if (!*c)
        return;
    ConvChain_Destroy(*c, 0);
    (*c)->~CConvChain();
    Mem_Free(*c);
    *c = nullptr;
}


// Missing properties or a mode outside the known range fall back to unchanged channels.
int32_t ChannelMode(const tAUDIOEVENTPROPS* props)
{
    return props && props->nChannelMode >= CHANMODE_UNCHANGED && props->nChannelMode <= CHANMODE_SWAP
               ? props->nChannelMode
               : CHANMODE_UNCHANGED;
}

// The chain's output (stereo float) into the block's format.
void CopyOut(const WAVEFORMATEX* format, float* destination, const float* src, int32_t frames)
{
    if (format->nChannels == 2) {
        memcpy(destination, src, sizeof(float) * 2 * static_cast<size_t>(frames));
        return;
    }
    // Every channel count other than 2 is written as one float per frame, the mean of left and
    // right: 0.8 and 0.4 give 0.6.
    for (int32_t i = 0; i < frames; ++i)
        destination[i] = 0.5f * (src[i * 2] + src[i * 2 + 1]);
}

double Unit(double f)
{
    return f > 0.99999999999 && f < 1.00000000001 ? 1.0 : f;
}

} // namespace

void VarSpeed_InitLock()
{
    if (g_Preview.bReady)
        return;
    InitializeCriticalSection(&g_Preview.lock);
    g_Preview.bReady = 1;
}

void VarSpeed_DeleteLock()
{
    if (!g_Preview.bReady)
        return;
    // Must run while bReady is still set: VarSpeed_End returns at once otherwise, and the chain
    // would stay allocated.
    VarSpeed_End();
    g_Preview.bReady = 0;
    DeleteCriticalSection(&g_Preview.lock);
}

// Only prepares an empty chain; the first VarSpeed_RenderBlock builds it, as the cleared spec has
// bPresent 0.
int32_t VarSpeed_Begin(tPROJECT*, tMEDIASTREAM* stream, const WAVEFORMATEX*)
{
    if (!g_Preview.bReady || !stream)
        return 0;
    EnterCriticalSection(&g_Preview.lock);
    FreeChain(&g_Preview.pChain);
    g_Preview.pChain = NewChain();
    memset(&g_Preview.spec, 0, sizeof(g_Preview.spec));
    g_Preview.nBuilds = 0;
    LeaveCriticalSection(&g_Preview.lock);
    return 0;
}

void VarSpeed_BuildSpec(tPROJECT* project, tMEDIASTREAM* stream, const WAVEFORMATEX* format, int32_t frames,
                        const tAUDIOEVENTPROPS* props, double rate, tCONVSPEC* spec, int32_t* outFrames)
{
    memset(spec, 0, sizeof(*spec));
    spec->nChannelMode = ChannelMode(props);
    spec->nStretchMode = props ? props->nStretchPreset : kDefaultStretchPreset;
    spec->dwOwnerBits = READOWNER_PREVIEW;
    spec->bPresent = 1;
    spec->pStream = stream;
    spec->nStreamId = stream ? stream->nStreamId : -1;
    spec->nReadKind = READKIND_DIRECT;
    spec->wfxDest = AudioFormat_Make(WAVE_FORMAT_IEEE_FLOAT, 2, format->nSamplesPerSec, 32);
    spec->nResampleQuality = project ? Project_GetResampleQuality(project) : 0;
    // No stretch stage: the pitch plays as varispeed, on top of the preview's rate.
    spec->dSpeed = Unit(rate * EventAudio_PitchFactor(props));
    spec->dStretch = 0.0;
    if (outFrames)
        *outFrames = frames;
}

// position counts frames of stream time and is divided by the speed for the chain: at speed 1.5,
// position 1000 becomes 667. Refused input and failed reads return 0, while the silent cases
// return the full frame count.
int32_t VarSpeed_RenderBlock(tPROJECT* project, tMEDIASTREAM* stream, const WAVEFORMATEX* format, float* destination,
                             int64_t position, int32_t frames, const tAUDIOEVENTPROPS* props, double rate)
{
    if (!g_Preview.bReady || !format || !destination || frames <= 0)
        return 0;
    EnterCriticalSection(&g_Preview.lock);
    int32_t result = frames;
    const double upper = g_Prefs.audioPlaybackSpeedUpperBound, lower = g_Prefs.audioPlaybackSpeedLowerBound;
    // Backwards preview has no chain of its own here: it is silent, as a rate out of bounds is.
    if (!g_Preview.pChain || !stream || rate > upper || rate < lower || rate <= 0.0) {
        NkAudio_Silence(format, destination, frames);
    } else {
        tCONVSPEC spec;
        int32_t n = frames;
        VarSpeed_BuildSpec(project, stream, format, frames, props, rate, &spec, &n);
        CConvChain* c = g_Preview.pChain;
        NKRESULT hr = NK_S_OK;
        // The block position is not part of the spec, so seeking keeps the chain; a rate going
        // from 1.0 to 1.25 changes dSpeed and rebuilds it.
        if (!g_Preview.spec.bPresent || ConvSpec_Differs(&g_Preview.spec, &spec)) {
            g_Preview.spec = spec;
            ConvChain_Reset(c);
            hr = ConvChain_Build(c, &spec);
            ++g_Preview.nBuilds;
        }
        // The chain's frames are the stream's time divided by the speed.
        const int64_t at = static_cast<int64_t>(floor(static_cast<double>(position) / spec.dSpeed + 0.5));
        void* data = nullptr;
        if (NK_SUCCEEDED(hr))
            hr = ConvChain_Process(c, stream, spec.nReadKind, at, n, CONVF_WAIT, &data);
        if (NK_FAILED(hr) || !data)
            result = 0;
        else
            CopyOut(format, destination, static_cast<const float*>(data), n);
    }
    LeaveCriticalSection(&g_Preview.lock);
    return result;
}

int32_t VarSpeed_End()
{
    if (!g_Preview.bReady)
        return 0;
    EnterCriticalSection(&g_Preview.lock);
    FreeChain(&g_Preview.pChain);
    memset(&g_Preview.spec, 0, sizeof(g_Preview.spec));
    LeaveCriticalSection(&g_Preview.lock);
    return 0;
}

// A null stream drops whatever is loaded. The chain object stays, and the next block builds it
// again.
void VarSpeed_DropStream(tMEDIASTREAM* stream)
{
    if (!g_Preview.bReady)
        return;
    EnterCriticalSection(&g_Preview.lock);
    if (g_Preview.pChain && g_Preview.spec.bPresent && (!stream || g_Preview.spec.pStream == stream)) {
        memset(&g_Preview.spec, 0, sizeof(g_Preview.spec));
        ConvChain_Reset(g_Preview.pChain);
    }
    LeaveCriticalSection(&g_Preview.lock);
}

// Counts the builds since the last VarSpeed_Begin; VarSpeed_End leaves the number standing.
int32_t VarSpeed_GetBuildCount()
{
    return g_Preview.nBuilds;
}

// Returns 0 on every path. A failed start shows only in g_Offline staying null, which makes
// EventRender_Block return 0.
int32_t EventRender_Begin(tPROJECT* project, tMEDIASTREAM* stream, const WAVEFORMATEX* format, const tEVENT* event)
{
    FreeChain(&g_Offline);
    if (!stream || !format)
        return 0;
    g_Offline = NewChain();
    if (!g_Offline)
        return 0;
    // props is read as audio properties only for audio events; other types are rendered with
    // defaults.
    const tAUDIOEVENTPROPS* props = event && event->nType == TRACKTYPE_AUDIO ? event->props.pAudio : nullptr;
    const double rate = event && event->dRate > 0.0 ? event->dRate : 1.0;
    const bool rateOnly = props && (props->dwAudioFlags & EVAUDIO_LOCKPITCH);
    // Rate only: varispeed. Otherwise the pitch resamples and the stretch gives the rate's duration.
    const double p = EventAudio_PitchFactor(props);
    const double speed = Unit(rateOnly ? rate : p);
    // With rate 1.5 and pitch factor 1.2, the speed is 1.2 and the stretch 0.8: 12 seconds become
    // 10 by resampling, then 8 by stretching, which is 12 / 1.5.
    const double stretch = rateOnly ? 0.0 : Unit(p / rate);
    tCONVSPEC spec;
    memset(&spec, 0, sizeof(spec));
    spec.bPresent = 1;
    spec.pStream = stream;
    spec.nStreamId = stream->nStreamId;
    spec.nReadKind = READKIND_SYNC;
    spec.dSpeed = speed;
    // Equal pitch factor and rate give a stretch of 1.0, stored as 0.0 so that no stretch stage is
    // used.
    spec.dStretch = stretch == 1.0 ? 0.0 : stretch;
    spec.nStretchMode = props ? props->nStretchPreset : 0;
    spec.nChannelMode = ChannelMode(props);
    spec.bLooped = event && (event->dwFlags & EVF_LOOP) ? 1 : 0;
    // Stretch method 1 on a stream with beats: the loop at its own tempo times the rate.
    const tLOOPINFO* loop = static_cast<const tLOOPINFO*>(stream->audio.pLoopResult);
    if (!rateOnly && props && (props->dwAudioFlags & EVAUDIO_STRETCH) == kLoopMethod && loop && loop->nBeats > 0 &&
        LoopInfo_GetType(loop) != LOOPTYPE_ONESHOT && stream->audio.pFormat && stream->audio.nSampleCount > 0) {
        const double seconds = static_cast<double>(stream->audio.nSampleCount) / stream->audio.pFormat->nSamplesPerSec;
        spec.pLoopInfo = const_cast<tLOOPINFO*>(loop);
        // With pLoopInfo set, dStretch carries a tempo in beats per minute instead of a ratio: 8
        // beats in 4 seconds are 120, and rate 1.5 makes it 180.
        spec.dStretch = loop->nBeats / (seconds / 60.0) * rate;
    }
    spec.wfxDest = AudioFormat_Make(WAVE_FORMAT_IEEE_FLOAT, 2, format->nSamplesPerSec, 32);
    spec.dwOwnerBits = READOWNER_OFFLINE;
    spec.nResampleQuality = project ? Project_GetResampleQuality(project) : 0;
    if (NK_FAILED(ConvChain_Build(g_Offline, &spec)))
        FreeChain(&g_Offline);
    return 0;
}

// Unlike in the preview, position goes to the chain undivided, so the caller counts it in output
// frames. On failure the destination is left unwritten.
int32_t EventRender_Block(tMEDIASTREAM* stream, const WAVEFORMATEX* format, float* destination, int64_t position,
                          int32_t frames)
{
    if (!g_Offline || !stream || !format || !destination || frames <= 0)
        return 0;
    void* data = nullptr;
    if (NK_FAILED(ConvChain_Process(g_Offline, stream, READKIND_SYNC, position, frames, CONVF_WAIT, &data)) || !data)
        return 0;
    CopyOut(format, destination, static_cast<const float*>(data), frames);
    return frames;
}

int32_t EventRender_End()
{
    FreeChain(&g_Offline);
    return 0;
}
