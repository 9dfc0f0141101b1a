// Loop information of audio streams: the loop type, beats and tempo, and note names.
#include "media/media.h"

#include "model/app_state.h"
#include "model/project.h"
#include "nkfileio.h"
#include "nkprintf.h"
#include "nktime.h"
#include "resources/media_res.h"

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

namespace {

// Both tables are indexed by note % 12 with C at 0, so their order must stay in step with the note
// numbers.
const wchar_t* const kSharps[12] = {L"C", L"C#", L"D", L"D#", L"E", L"F", L"F#", L"G", L"G#", L"A", L"A#", L"B"};
const wchar_t* const kFlats[12] = {L"C", L"Db", L"D", L"Eb", L"E", L"F", L"Gb", L"G", L"Ab", L"A", L"Bb", L"B"};

bool LanguageIsGerman()
{
    wchar_t code[8] = {};
    if (!GetLocaleInfoW(GetThreadLocale(), LOCALE_SABBREVLANGNAME, code, 8))
        return false;
    return _wcsicmp(code, L"deu") == 0;
}

} // namespace

// Flag order decides the type. 0x1 wins over everything, 0x8 means one-shot only without 0x4, and
// the beat count matters only when none of these bits is set. So 0xC is beatmapped, while 0x8 and
// 0xD are one-shots.
int32_t LoopInfo_GetType(const tLOOPINFO* info)
{
    uint32_t f = info->dwFlags;
    if ((f & 0x1) || ((f & 0x8) && !(f & 0x4)))
        return LOOPTYPE_ONESHOT;
    if (f & 0x4)
        return LOOPTYPE_BEATMAPPED;
    return info->nBeats ? LOOPTYPE_LOOP : LOOPTYPE_ONESHOT;
}

void LoopInfo_SetDefaults(tLOOPINFO* info)
{
    memset(info, 0, sizeof(*info));
    // The low byte, 0x3C, is note 60, shown as C4. Flag 0x2 stays clear here, so
    // Stream_FormatLoopInfo prints the no-root text instead.
    info->dwRootNote = 0x8000003C;
    info->nBeats = 4;
    info->wMeterNum = 4;
    info->wMeterDen = 4;
}

// Starts from one bar and only ever doubles. With 4 beats per bar, 441000 samples at 44100 Hz last
// 10 s: 4 beats give 24 BPM, 8 give 48, 16 give 96, so the result is 16. Short audio keeps one bar
// however fast that is: 1 s gives 4 beats at 240 BPM. Returns 0 when length, rate or meter is
// missing.
uint32_t LoopInfo_BeatsForLength(const tLOOPINFO* info, int64_t sampleCount, uint32_t rate)
{
    if (sampleCount <= 0 || !rate || !info->wMeterNum)
        return 0;
    uint64_t beats = info->wMeterNum;
    // Doubled while the tempo it gives stays below 75 BPM.
    while (static_cast<double>(beats) * 60.0 * rate / static_cast<double>(sampleCount) < 75.0 && beats < (1u << 30))
        beats *= 2;
    return static_cast<uint32_t>(beats);
}

void LoopInfo_Normalize(tLOOPINFO* info, int64_t sampleCount, uint32_t rate, int oneShotOnBadTempo)
{
    // The meter is repaired first because the beat count below is built from wMeterNum.
    if (!info->wMeterNum)
        info->wMeterNum = 4;
    if (!info->wMeterDen)
        info->wMeterDen = 4;
    if (!(info->dwFlags & 0x10) && info->nBeats == 0) {
        info->nBeats = (sampleCount < 1 || rate < 1) ? info->wMeterNum : LoopInfo_BeatsForLength(info, sampleCount, rate);
        // A count filled in here is an estimate, so the stream becomes a one-shot unless 0x4 and
        // 0x8 are both set.
        if ((info->dwFlags & 0xC) != 0xC)
            info->dwFlags |= 0x1;
    }
    // Written as a negated range test so that a NaN tempo is replaced too.
    if (!(info->fTempo >= 20.0f && info->fTempo <= 300.0f)) {
        info->fTempo = 120.0f;
        info->dwFlags &= ~0x4u;
        if (oneShotOnBadTempo)
            info->dwFlags |= 0x1;
    }
    // Must follow the tempo check, which may clear 0x4. Setting 0x10 keeps a later call from
    // filling the zeroed beat count again.
    if ((info->dwFlags & 0x4) && !(info->dwFlags & 0x10)) {
        info->dwFlags |= 0x10;
        info->nBeats = 0;
    }
}

NKRESULT LoopInfo_FormatNoteName(wchar_t* buffer, int32_t capacity, uint32_t note, int withOctave, int flats)
{
    if (!buffer || capacity < 1)
        return NK_E_INVALIDARG;
    buffer[0] = 0;
    // The error text is written even though the call fails, so a caller that ignores the result
    // still has something to show.
    if (note >= 128) {
        Media_LoadString(IDS_MEDIA_NOTE_ERROR, buffer, capacity);
        return NK_E_FAIL;
    }
    if (note == 0) {
        Media_LoadString(IDS_MEDIA_NOTE_NONE, buffer, capacity);
        return NK_S_OK;
    }
    // Note 61 becomes C#4 or Db4: 61 % 12 is 1, and 61 / 12 - 1 is 4.
    const wchar_t* name = (flats ? kFlats : kSharps)[note % 12];
    // German calls this note H, so 71 reads H4 there; note 70 keeps its A# or Bb.
    if (note % 12 == 11 && LanguageIsGerman())
        name = L"H";
    if (withOctave)
        swprintf(buffer, static_cast<size_t>(capacity), L"%ls%d", name, static_cast<int>(note / 12) - 1);
    else
        swprintf(buffer, static_cast<size_t>(capacity), L"%ls", name);
    return NK_S_OK;
}

// Anything short of a complete read gives NK_S_FALSE, or NK_E_POINTER for null arguments, and
// leaves *info untouched.
NKRESULT Media_ReadLoopInfo(tMEDIA* media, tLOOPINFO* info)
{
    if (!media || !info)
        return NK_E_POINTER;
    if (!Media_FindStream(media, MEDIASTREAM_AUDIO) || !media->pReader)
        return NK_S_FALSE;
    INkMetadata* meta = nullptr;
    if (FAILED(media->pReader->GetMetadata(&meta)) || !meta)
        return NK_S_FALSE;
    INkLoopInfo* loop = nullptr;
    HRESULT hr = meta->QueryInterface(IID_INkLoopInfo, reinterpret_cast<void**>(&loop));
    // The loop interface holds its own reference, so the metadata object can go before the query
    // result is checked.
    meta->Release();
    if (FAILED(hr) || !loop)
        return NK_S_FALSE;
    tLOOPINFO read = {};
    hr = loop->GetLoopInfo(&read, sizeof(read));
    loop->Release();
    // Success codes other than S_OK also count as no information.
    if (hr != S_OK)
        return NK_S_FALSE;
    *info = read;
    return NK_S_OK;
}

int32_t Media_GuessLoopType(const tMEDIA* media)
{
    if (Media_FindStream(media, MEDIASTREAM_VIDEO))
        return LOOPTYPE_ONESHOT;
    const tMEDIASTREAM* a = Media_FindStream(media, MEDIASTREAM_AUDIO);
    if (!a || !a->audio.pFormat || !a->audio.pFormat->nSamplesPerSec)
        return LOOPTYPE_ONESHOT;
    // Both limits are exclusive: 22050 samples at 44100 Hz are exactly 500 ms and still a
    // one-shot, while 30 s is beatmapped.
    double ms = static_cast<double>(a->audio.nSampleCount) / a->audio.pFormat->nSamplesPerSec * 1000.0;
    if (ms > 29999.0)
        return LOOPTYPE_BEATMAPPED;
    if (ms > 500.0)
        return LOOPTYPE_LOOP;
    return LOOPTYPE_ONESHOT;
}

int32_t Media_GetLoopType(tMEDIA* media, int* noInformation)
{
    if (noInformation)
        *noInformation = 1;
    if (!Media_FindStream(media, MEDIASTREAM_AUDIO))
        return LOOPTYPE_ONESHOT;
    tLOOPINFO info = {};
    if (Media_ReadLoopInfo(media, &info) == NK_S_OK) {
        if (noInformation)
            *noInformation = 0;
        return LoopInfo_GetType(&info);
    }
    return Media_GuessLoopType(media);
}

NKRESULT Stream_GetLoopTempo(const tMEDIASTREAM* stream, double* tempo)
{
    if (!stream || !tempo)
        return NK_E_POINTER;
    *tempo = 0.0;
    if (stream->nType != MEDIASTREAM_AUDIO || !stream->audio.pLoopResult)
        return NK_S_FALSE;
    const tLOOPINFO* info = static_cast<const tLOOPINFO*>(stream->audio.pLoopResult);
    switch (LoopInfo_GetType(info)) {
    case LOOPTYPE_BEATMAPPED: *tempo = info->fTempo; break;
    case LOOPTYPE_ONESHOT: *tempo = 0.0; break;
    default: {
        uint32_t rate = stream->audio.pFormat ? stream->audio.pFormat->nSamplesPerSec : 0;
        // Eight beats over 176400 samples at 44100 Hz last 4 s, giving 120 BPM. Without a length
        // or rate the tempo stays 0 and the call still succeeds.
        if (stream->audio.nSampleCount > 0 && rate)
            *tempo = info->nBeats * 60.0 / (static_cast<double>(stream->audio.nSampleCount) / rate);
        break;
    }
    }
    return NK_S_OK;
}

NKRESULT Stream_FormatLoopInfo(tMEDIASTREAM* stream, const tLOOPINFO* info, wchar_t* buffer, int32_t capacity)
{
    if (!buffer || capacity < 1)
        return NK_E_INVALIDARG;
    buffer[0] = 0;
    if (!stream || !info)
        return NK_E_POINTER;
    wchar_t attributes[128] = L"";
    if (NK_FAILED(Stream_GetAttributeText(stream, attributes, 128)))
        attributes[0] = 0;
    // The length in the time format the user reads the project in (clock time without a project).
    tTIMEFORMAT clock = {};
    clock.nKind = TIMEFMT_TIME;
    clock.nSampleRate = 44100;
    clock.dFrameRate = 30.0;
    clock.dTempo = 120.0;
    clock.nTimeSignature = 0x40004;
    const tTIMEFORMAT* format = g_CurrentProject ? Project_GetTimeFormat(g_CurrentProject) : &clock;
    wchar_t length[64] = L"";
    NkNanoTimeToTextN(length, 64, format ? format : &clock, stream->tLength, 0);
    wchar_t root[32];
    // The mask drops the high bits of dwRootNote, turning 0x8000003C into 60. The result can be
    // ignored because root receives text in every case.
    if (info->dwFlags & 0x2)
        LoopInfo_FormatNoteName(root, 32, info->dwRootNote & 0xFF, 1, 0);
    else
        Media_LoadString(IDS_MEDIA_LOOP_NOROOT, root, 32);
    wchar_t pattern[128];
    switch (LoopInfo_GetType(info)) {
    case LOOPTYPE_ONESHOT:
        // The arguments differ by type and must match the placeholders of each resource string;
        // the loop case passes beats and tempo instead of the length.
        NkPrintFN(buffer, capacity, Media_LoadString(IDS_MEDIA_LOOP_ONESHOT, pattern, 128), length, attributes);
        break;
    case LOOPTYPE_BEATMAPPED:
        NkPrintFN(buffer, capacity, Media_LoadString(IDS_MEDIA_LOOP_BEATMAPPED, pattern, 128), length,
                  static_cast<double>(info->fTempo), root, attributes);
        break;
    default: {
        const tMEDIASTREAM* s = stream;
        uint32_t rate = s->nType == MEDIASTREAM_AUDIO && s->audio.pFormat ? s->audio.pFormat->nSamplesPerSec : 0;
        double seconds = rate ? static_cast<double>(s->audio.nSampleCount) / rate : 0.0;
        double bpm = seconds > 0.0 ? info->nBeats * 60.0 / seconds : 0.0;
        NkPrintFN(buffer, capacity, Media_LoadString(IDS_MEDIA_LOOP_LOOP, pattern, 128), static_cast<int>(info->nBeats),
                  bpm, root, attributes);
        break;
    }
    }
    buffer[capacity - 1] = 0;
    return NK_S_OK;
}
