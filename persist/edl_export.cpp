// Exporting the project's events as an edit decision list of text lines.
#include "persist/edl_export.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <string>

#include "include/event.h"
#include "include/take.h"
#include "include/track.h"
#include "media/media.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/track.h"

namespace {

// Writes a project's events as semicolon-separated text, one line per event that has an active
// take. Edl_Export takes the project lock, writes the header, then hands the ruler track and the
// project's audio and video tracks to Edl_ExportTrackEvents. That builds a line from pieces with
// Append and sends it out through WriteLine, which picks the encoding. One running id is shared by
// the tracks, while audio and video tracks are numbered apart. The first failing write ends the
// export, and its result goes back to the caller.
const NKRESULT kNothingToExport = static_cast<NKRESULT>(0x0004E001);

// The column order is a contract with ParseEdlLine, which reads fields by position, 0 to 27. The
// leading quote is what lets Edl_Import pass over this line as no event.
const wchar_t kHeader[] =
    L"\"ID\";\"Track\";\"StartTime\";\"Length\";\"PlayRate\";\"Locked\";\"Normalized\";\"StretchMethod\";"
    L"\"Looped\";\"OnRuler\";\"MediaType\";\"FileName\";\"Stream\";\"StreamStart\";\"StreamLength\";"
    L"\"FadeTimeIn\";\"FadeTimeOut\";\"SustainGain\";\"CurveIn\";\"GainIn\";\"CurveOut\";\"GainOut\";"
    L"\"Layer\";\"Color\";\"CurveInR\";\"CurveOutR\";\"PlayPitch\";\"LockPitch\"\r\n";

NKRESULT WriteLine(HANDLE file, const std::wstring& line, int unicode)
{
    DWORD written = 0;
    if (unicode) {
        const DWORD bytes = static_cast<DWORD>(line.size() * sizeof(wchar_t));
        return WriteFile(file, line.data(), bytes, &written, nullptr) && written == bytes ? NK_S_OK : NK_E_WRITEFAILED;
    }
    // The first call only measures and the second converts. The length is passed in, so no
    // terminator is counted or written.
    const int n = WideCharToMultiByte(CP_ACP, 0, line.data(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_ACP, 0, line.data(), static_cast<int>(line.size()), &narrow[0], n, nullptr, nullptr);
    return WriteFile(file, narrow.data(), static_cast<DWORD>(narrow.size()), &written, nullptr) &&
                   written == narrow.size()
               ? NK_S_OK
               : NK_E_WRITEFAILED;
}

const wchar_t* Flag(bool on)
{
    return on ? L"TRUE" : L"FALSE";
}

double Ms(int64_t t)
{
    // One unit is 100 ns, so 15005000 gives 1500.5. The four decimals the lines print are exactly
    // one unit fine, which lets ReadTime get the same number back.
    return static_cast<double>(t) * 0.0001;
}

void Append(std::wstring* line, const wchar_t* format, ...)
{
    wchar_t part[600];
    va_list args;
    va_start(args, format);
    // On overflow _vsnwprintf returns a negative number, and at exactly 600 characters it writes
    // no terminator. Both cases fall to the wcslen branch, so the last element must be zeroed
    // first. A piece is cut at 599 characters, which is why a line is built in several calls.
    const int n = _vsnwprintf(part, 600, format, args);
    va_end(args);
    part[599] = 0;
    line->append(part, n >= 0 && n < 600 ? static_cast<size_t>(n) : wcslen(part));
}

// A name inside double quotes: each quote in it is written twice.
std::wstring Quote(const wchar_t* name)
{
    std::wstring q;
    for (const wchar_t* p = name; *p; ++p) {
        q += *p;
        if (*p == L'"')
            q += L'"';
    }
    return q;
}

} // namespace

NKRESULT Edl_ExportTrackEvents(HANDLE file, tPROJECT* project, tTRACK* track, int32_t number, int32_t* id,
                               int unicode)
{
    const bool audio = track->nType == TRACKTYPE_AUDIO, video = track->nType == TRACKTYPE_VIDEO;
    std::wstring line;
    for (int32_t i = 0; i < Track_GetEventCount(track); ++i) {
        const tEVENT* e = Track_GetEvent(track, i);
        // Counted before the take is checked, so the ids may have gaps: of three events whose
        // second has no take, the lines carry 1 and 3.
        const int32_t n = (*id)++;
        const tTAKE* take = e ? e->pActiveTake : nullptr;
        if (!take)
            continue;
        // The audio properties are read on audio tracks only. Elsewhere this stays null and the
        // stretch, pitch and pitch lock columns get 0, 0.0 and FALSE.
        const tAUDIOEVENTPROPS* a = audio ? e->props.pAudio : nullptr;
        wchar_t name[MAX_PATH] = L"";
        int64_t offset = take->nOffset;
        if (take->pMedia) {
            // A subclip's offset is from its parent's start, in its parent's file; generated media and
            // image sequences are named by their "META:\" paths, the only names that open them again.
            tMEDIA* parent = nullptr;
            int64_t start = 0;
            // For a take 2 s into a subclip that starts 10 s into its parent, the line names the
            // parent's file with a StreamStart of 12000.0000.
            if (NK_SUCCEEDED(Media_GetSubclipInfo(take->pMedia, &project->mediaPool, &parent, &start, nullptr, nullptr)) && parent) {
                offset += start;
                Media_GetName(parent, name, MAX_PATH, Media_IsMeta(parent) ? 0 : 1);
            } else {
                Media_GetName(take->pMedia, name, MAX_PATH, Media_IsMeta(take->pMedia) ? 0 : 1);
            }
        }
        line.clear();
        Append(&line, L"%i;    %i;    %.4f;    %.4f;    %f;    ", n, number, Ms(e->nStart), Ms(e->nLength), e->dRate);
        // The stretch method sits two bits up in the audio flags and is written as a plain number;
        // MakeEvent shifts it back.
        Append(&line, L"%s;    %s;    %d;    %s;    %s;    ", Flag(e->dwFlags & EVF_LOCK), Flag(e->dwFlags & EVF_NORMALIZE),
               a ? static_cast<int>((a->dwAudioFlags & EVAUDIO_STRETCH) >> 2) : 0, Flag(e->dwFlags & EVF_LOOP),
               Flag(e->dwFlags & EVF_ONRULER));
        Append(&line, L"%s;    ", audio ? L"AUDIO" : video ? L"VIDEO" : L"");
        Append(&line, L"\"%s\";    %i;    %.4f;    %.4f;    ", Quote(name).c_str(), take->nStream, Ms(offset),
               Ms(take->nLength));
        // GainIn and GainOut are written as constant zeros to keep the columns in place;
        // ParseEdlLine does not read them.
        Append(&line, L"%.4f;    %.4f;    %f;    %i;    %f;    %i;    %f;    ", Ms(e->pFades->nFadeIn),
               Ms(e->pFades->nFadeOut), static_cast<double>(e->pFades->fGain), e->pFades->nFadeInCurve, 0.0,
               e->pFades->nFadeOutCurve, 0.0);
        Append(&line, L"%i;    %i;    ", e->nLayer, e->nColorIndex);
        Append(&line, L"%i;    %i;    ", e->pFades->nCurve3, e->pFades->nCurve4);
        Append(&line, L"%f;    %s\r\n", a ? a->dPitch : 0.0, Flag(a && (a->dwAudioFlags & EVAUDIO_LOCKPITCH)));
        const NKRESULT hr = WriteLine(file, line, unicode);
        if (NK_FAILED(hr))
            return hr;
    }
    return NK_S_OK;
}

NKRESULT Edl_Export(HANDLE file, tPROJECT* project, int unicode, const tEDLPROGRESS* progress)
{
    if (!project || file == INVALID_HANDLE_VALUE || !file)
        return NK_E_INVALIDARG;
    CProjectLock lock(project, 0);
    tTRACK* ruler = Project_GetVideoRulerTrack(project);
    const int32_t tracks = project->pTracks ? project->pTracks->nCount : 0;
    // Decided before the header is written, so a project with nothing to list leaves the file
    // untouched.
    const bool rulerEvents = ruler && Track_GetEventCount(ruler) > 0;
    if (tracks == 0 && !rulerEvents)
        return kNothingToExport;
    NKRESULT hr = WriteLine(file, kHeader, unicode);
    int32_t id = 1;
    // The ruler's events are video track 0 and the video tracks count from 1.
    int32_t audioNumber = 0, videoNumber = 0;
    if (NK_SUCCEEDED(hr) && ruler) {
        hr = Edl_ExportTrackEvents(file, project, ruler, 0, &id, unicode);
        videoNumber = 1;
    }
    // Lines follow the project's track order, but each type has its own count. With a ruler, the
    // tracks audio, video, audio, video get the numbers 0, 1, 1, 2.
    for (int32_t i = 0; NK_SUCCEEDED(hr) && i < tracks; ++i) {
        tTRACK* t = static_cast<tTRACK**>(project->pTracks->pItems)[i];
        if (t && t->nType == TRACKTYPE_AUDIO)
            hr = Edl_ExportTrackEvents(file, project, t, audioNumber++, &id, unicode);
        else if (t && t->nType == TRACKTYPE_VIDEO)
            hr = Edl_ExportTrackEvents(file, project, t, videoNumber++, &id, unicode);
        if (NK_FAILED(hr))
            break;
        // Asked once after each track, so a cancel leaves the lines of the finished tracks in the
        // file.
        if (progress && progress->isCancelled && progress->isCancelled(progress->context))
            return NK_E_CANCELLED;
        if (progress && progress->setProgress)
            progress->setProgress(progress->context, (i + 1) * 100 / tracks);
    }
    return hr;
}
