/*
 * Helpers for edit list tests: they build the text of a list, write it to disk, run the importer
 * on it and turn the resulting project into lines of text. A test joins kEdlHeader and EdlLine
 * rows, saves them with WriteText and passes the path to Import. Events then gives one string per
 * event, so an expected timeline can be compared as plain strings. The importer's error details
 * are a global store, which Import empties before and after its work.
 */
#include "edl_fixture.h"

#include <math.h>
#include <stdio.h>

#include "include/event.h"
#include "include/take.h"
#include "include/track.h"
#include "model/project.h"
#include "model/track.h"
#include "nkerror.h"

namespace edltest {

// The 28 columns in the order EdlLine fills them; a change to one needs the same change to the
// other. The line break is part of the header, while EdlLine leaves its own to the caller.
const wchar_t kEdlHeader[] =
    L"\"ID\";\"Track\";\"StartTime\";\"Length\";\"PlayRate\";\"Locked\";\"Normalized\";\"StretchMethod\";"
    L"\"Looped\";\"OnRuler\";\"MediaType\";\"FileName\";\"Stream\";\"StreamStart\";\"StreamLength\";"
    L"\"FadeTimeIn\";\"FadeTimeOut\";\"SustainGain\";\"CurveIn\";\"GainIn\";\"CurveOut\";\"GainOut\";"
    L"\"Layer\";\"Color\";\"CurveInR\";\"CurveOutR\";\"PlayPitch\";\"LockPitch\"\r\n";

// Only the arguments vary; the rest are plain values such as rate 1, no fades and gain 1. The
// length is used twice, for the event and for the stretch of the stream it plays, which starts at
// 0.
std::wstring EdlLine(int id, int track, const wchar_t* start, const wchar_t* length, const wchar_t* type,
                     const std::wstring& file)
{
    return std::to_wstring(id) + L";    " + std::to_wstring(track) + L";    " + start + L";    " + length +
           L";    1.000000;    FALSE;    FALSE;    0;    FALSE;    FALSE;    " + type + L";    \"" + file +
           L"\";    0;    0.0000;    " + length + L";    0.0000;    0.0000;    1.000000;    1;    0.000000;    1;"
           L"    0.000000;    0;    -1;    1;    1;    0.000000;    FALSE";
}

// With unicode the UTF-16 units are written as they stand, and no byte order mark is added: a test
// that wants one puts it in the text. Otherwise the text goes through the system's ANSI code page,
// measured by a first call and converted by a second. Empty text gives an empty file.
void WriteText(const std::wstring& path, const std::wstring& text, bool unicode)
{
    std::vector<uint8_t> bytes;
    if (unicode) {
        bytes.resize(text.size() * 2);
        memcpy(bytes.data(), text.data(), bytes.size());
    } else {
        const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
        bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
        if (n > 0)
            WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), reinterpret_cast<char*>(bytes.data()),
                                n, nullptr, nullptr);
    }
    fixtures::WriteBytes(path, bytes);
}

// Kind 10 goes to Edl_Import; other kinds are handed on to CmxEdl_Import. If the file cannot be
// opened the result is a tIMPORTED as it was constructed.
tIMPORTED Import(tPROJECT* project, const std::wstring& path, int32_t kind)
{
    tIMPORTED out;
    NkErrorHandler_DetailsInit();
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return out;
    out.result = kind == 10 ? Edl_Import(file, path.c_str(), project, nullptr)
                            : CmxEdl_Import(file, path.c_str(), project, kind, nullptr);
    CloseHandle(file);
    // Read before the store is emptied again, so the count covers this import and nothing is left
    // for the next.
    out.details = NkErrorHandler_DetailsGetCount();
    NkErrorHandler_DetailsInit();
    return out;
}

// Characters outside ASCII become a question mark each, so the strings do not depend on the code
// page of the machine.
std::string Narrow(const std::wstring& text)
{
    std::string s;
    for (wchar_t c : text)
        s += c < 128 ? static_cast<char>(c) : '?';
    return s;
}

namespace {

// Times are in units of 100 ns, turned into frames at 30 a second and rounded to the nearest:
// 10000000 gives 30, and 333667 gives 1.
long long Frames(int64_t t)
{
    return llround(static_cast<double>(t) * 30.0 / 1e7);
}

// The short form has times in frames, the bare file name and only what differs from the default,
// as in "V1 0+30 clip.avi 0+30 x0.50 in15". The exact form has raw times, the full path and all
// the settings. The event must have its fades; take and media may be missing.
std::string Line(const tTRACK* track, const char* name, const tEVENT* e, bool exact)
{
    char text[800];
    const tTAKE* take = e->pActiveTake;
    std::string media = take && take->pMedia ? Narrow(take->pMedia->szPath) : std::string("-");
    if (!exact) {
        const size_t slash = media.find_last_of("\\/");
        if (slash != std::string::npos)
            media = media.substr(slash + 1);
        snprintf(text, sizeof text, "%s %lld+%lld %s %lld+%lld", name, Frames(e->nStart), Frames(e->nLength),
                 media.c_str(), take ? Frames(take->nOffset) : 0, take ? Frames(take->nLength) : 0);
        std::string s = text;
        if (e->dRate != 1.0)
            s += " x" + std::to_string(e->dRate).substr(0, 4);
        if (e->pFades->nFadeIn > 0)
            s += " in" + std::to_string(Frames(e->pFades->nFadeIn));
        if (e->pFades->nFadeOut > 0)
            s += " out" + std::to_string(Frames(e->pFades->nFadeOut));
        return s;
    }
    const tEVENTFADES& f = *e->pFades;
    // Other flag bits are masked out, so they cannot upset a comparison.
    const uint32_t flags = e->dwFlags & (EVF_LOCK | EVF_NORMALIZE | EVF_LOOP | EVF_ONRULER);
    snprintf(text, sizeof text,
             "%s %lld+%lld rate %.6f flags %x fades %lld/%lld curves %d %d %d %d gain %.6f colour %d | %s %lld+%lld #%d",
             name, static_cast<long long>(e->nStart), static_cast<long long>(e->nLength), e->dRate, flags,
             static_cast<long long>(f.nFadeIn), static_cast<long long>(f.nFadeOut), f.nFadeInCurve, f.nFadeOutCurve,
             f.nCurve3, f.nCurve4, static_cast<double>(f.fGain), e->nColorIndex, media.c_str(),
             take ? static_cast<long long>(take->nOffset) : 0LL, take ? static_cast<long long>(take->nLength) : 0LL,
             take ? take->nStream : -1);
    std::string s = text;
    // The audio settings are looked at only on audio tracks. The stretch bits are shifted down by
    // two to print as a small number.
    if (track->nType == TRACKTYPE_AUDIO && e->props.pAudio) {
        snprintf(text, sizeof text, " | stretch %u pitch %.6f lock %u", (e->props.pAudio->dwAudioFlags & EVAUDIO_STRETCH) >> 2,
                 e->props.pAudio->dPitch, (e->props.pAudio->dwAudioFlags & EVAUDIO_LOCKPITCH) ? 1u : 0u);
        s += text;
    }
    return s;
}

} // namespace

// The ruler's events come first, then the tracks in project order. Audio is numbered from 0 and
// video from 1, each on its own count: audio, video, audio gives A0, V1, A1. Tracks of other types
// are left out and use up no number.
std::vector<std::string> Events(tPROJECT* project, bool exact)
{
    std::vector<std::string> out;
    auto add = [&](const tTRACK* t, const std::string& name) {
        for (int32_t i = 0; i < Track_GetEventCount(t); ++i)
            out.push_back(Line(t, name.c_str(), Track_GetEvent(t, i), exact));
    };
    if (const tTRACK* ruler = Project_GetVideoRulerTrack(project))
        add(ruler, "R");
    int audio = 0, video = 1;
    for (int32_t i = 0; project->pTracks && i < project->pTracks->nCount; ++i) {
        const tTRACK* t = static_cast<tTRACK**>(project->pTracks->pItems)[i];
        if (t->nType == TRACKTYPE_AUDIO)
            add(t, "A" + std::to_string(audio++));
        else if (t->nType == TRACKTYPE_VIDEO)
            add(t, "V" + std::to_string(video++));
    }
    return out;
}

} // namespace edltest
