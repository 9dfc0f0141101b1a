// The routines the Make Movie render settings share with the disc dialogs.
#include "render/movie_settings.h"

#include <commdlg.h>

#include <math.h>
#include <string.h>
#include <wchar.h>

#include <string>

#include "include/videoformat.h"
#include "model/project.h"
#include "model/video_ctx.h"
#include "nkfilewrite.h"
#include "resources/render_res.h"
#include "timeline/window_hooks.h"

// Works out what a render template would cost in bits, bytes and waiting time, picks the template
// closest to the project, and checks or asks for the destination path. Template_GetBitRate gives a
// bit rate that MakeMovie_EstimateSize turns into bytes, and MakeMovie_DownloadTime turns bytes
// into a duration; both durations are in 100 ns units. MakeMovie_ConfirmPath puts a dialog around
// Path_MakeValid, and the two browse functions share one common-dialog helper. The functions keep
// no state between calls. The table pairs a connection's label with a tenth of its bit rate, so 56
// k is 5600.
const tMOVIECONNECTION kMovieConnections[6] = {
    {L"14.4 k", 1440}, {L"28.8 k", 2880}, {L"56 k", 5600}, {L"ISDN", 12800}, {L"DSL", 38400}, {L"Cable", 51200},
};

// Bit 1 of streamFlags counts audio and bit 2 counts video, so 3 gives the sum. Without a project,
// a template whose values cannot be read gives 0; with one, it starts from zeroes and the
// attributes decide which streams are filled in.
uint32_t Template_GetBitRate(uint32_t streamFlags, INkFileIORender* types, int32_t type, int32_t index,
                             tPROJECT* project)
{
    tNKCUSTOMTEMPLATE v = {};
    if (!types)
        return 0;
    if (FAILED(types->GetTemplateValues(type, index, &v))) {
        if (!project)
            return 0;
        v = tNKCUSTOMTEMPLATE{};
    }
    // What the template fixes itself; the rest follows the project.
    const bool audioFixed = v.bAudio && v.nRate && v.wBits && v.nChannels;
    // Both flags must be taken before the project fills the gaps below, since afterwards a
    // borrowed format would look like one the template fixed.
    const bool videoFixed = v.bVideo && v.nWidth > 0 && v.nHeight > 0 && v.dFrameRate > 0;
    if (project) {
        // A template that follows the project: the project's frame size and rate, its mix at
        // 16 bits in stereo.
        int32_t audio = 0, video = 0;
        types->GetTemplateAttribute(type, index, NKFIO_TATTR_AUDIO, &audio, 4);
        types->GetTemplateAttribute(type, index, NKFIO_TATTR_VIDEO, &video, 4);
        tVIDEOFORMATDESC timing = {};
        SIZE size = {};
        int32_t pixel = 0;
        // Size and frame rate are borrowed separately: a template that fixes 320x240 but no rate
        // keeps its size and takes just the project's rate.
        if (video && (v.nWidth <= 0 || v.nHeight <= 0 || !(v.dFrameRate > 0))) {
            VideoCtx_GetFormat(project, Project_GetVideoCtxIndex(project, 0), &pixel, &timing, &size);
            v.bVideo = 1;
            if (v.nWidth <= 0 || v.nHeight <= 0) {
                v.nWidth = size.cx;
                v.nHeight = size.cy;
            }
            if (!(v.dFrameRate > 0))
                v.dFrameRate = timing.dFrameRate;
        }
        if (audio && !v.nRate) {
            v.bAudio = 1;
            v.nRate = project->audio.dwSampleRate ? project->audio.dwSampleRate : 48000;
            v.wBits = v.wBits ? v.wBits : 16;
            v.nChannels = v.nChannels ? v.nChannels : 2;
        }
    }
    // A compressing writer states the rate of a stream its template fixes (a Video CD's 1,150,000
    // and 224,000); a stream it states nothing for counts as the writer stores it.
    int32_t stated[2] = {0, 0};
    if (audioFixed)
        types->GetTemplateAttribute(type, index, NKFIO_TATTR_AUDIOBITRATE, &stated[0], 4);
    if (videoFixed)
        types->GetTemplateAttribute(type, index, NKFIO_TATTR_VIDEOBITRATE, &stated[1], 4);
    double rate = 0;
    if ((streamFlags & 1) && stated[0] > 0)
        rate += stated[0];
    else if ((streamFlags & 1) && v.bAudio && v.nRate && v.wBits && v.nChannels)
        rate += static_cast<double>(v.nRate) * v.wBits * v.nChannels;
    // Our video writers store frames uncompressed at 24 bits a pixel.
    if ((streamFlags & 2) && stated[1] > 0)
        rate += stated[1];
    else if ((streamFlags & 2) && v.bVideo && v.nWidth > 0 && v.nHeight > 0 && v.dFrameRate > 0)
        rate += static_cast<double>(v.nWidth) * v.nHeight * 24.0 * v.dFrameRate;
    // Large frames pass 32 bits (3840x2160 at 60 frames a second is about 11.9 billion), so the
    // result is held at the maximum instead of wrapping.
    return rate >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(rate);
}

// Scores the templates that carry the needed streams and pass the optional offered test, and
// returns the index of the highest, or -1 when none qualifies. A full match earns 11: two each for
// width, height, frame rate, pixel aspect and format code, and one for not being template 0.
int32_t MakeMovie_PickBestTemplate(tPROJECT* project, int masterAudio, int32_t videoOutputs, INkFileIORender* types,
                                   int32_t type, int32_t count, const std::function<bool(int32_t)>& offered)
{
    if (!types || count <= 0)
        return -1;
    tVIDEOFORMATDESC timing = {};
    SIZE size = {};
    int32_t pixel = 0;
    if (project)
        VideoCtx_GetFormat(project, Project_GetVideoCtxIndex(project, 0), &pixel, &timing, &size);
    const double aspect = timing.dPixelAspect > 0 ? timing.dPixelAspect : 1.0;
    // Starting at -1 lets a template that scores 0 still win, and tells "none qualified" apart
    // from "template 0".
    int32_t best = 0, bestScore = -1;
    for (int32_t i = 0; i < count; ++i) {
        int32_t audio = 0, video = 0, width = 0, height = 0;
        tVIDEOFORMATDESC t = {};
        types->GetTemplateAttribute(type, i, NKFIO_TATTR_AUDIO, &audio, 4);
        types->GetTemplateAttribute(type, i, NKFIO_TATTR_VIDEO, &video, 4);
        if ((masterAudio && !audio) || (videoOutputs > 0 && !video) || (offered && !offered(i)))
            continue;
        types->GetTemplateAttribute(type, i, NKFIO_TATTR_WIDTH, &width, 4);
        types->GetTemplateAttribute(type, i, NKFIO_TATTR_HEIGHT, &height, 4);
        types->GetTemplateAttribute(type, i, NKFIO_TATTR_VIDEOFORMAT, &t, sizeof(t));
        // What a template leaves open it takes from the project.
        if (width <= 0 || height <= 0) {
            width = size.cx;
            height = size.cy;
        }
        // The format code goes along with the rate, so a template that leaves its rate open
        // matches the project on both.
        if (!(t.dFrameRate > 0)) {
            t.dFrameRate = timing.dFrameRate;
            t.nCode = timing.nCode;
        }
        const double tAspect = t.dPixelAspect > 0 ? t.dPixelAspect : aspect;
        int score = 0;
        // Widths are compared after pixel aspect is applied, so frames with different pixel shapes
        // but the same displayed width match. Half size earns one point: 360x240 against a 720x480
        // project, all else equal, scores 9 beyond template 0.
        const double wide = width * tAspect, projectWide = size.cx * aspect;
        if (fabs(wide - projectWide) < 0.5)
            score += 2;
        else if (fabs(wide - projectWide / 2) < 0.5)
            score += 1;
        if (height == size.cy)
            score += 2;
        else if (height == size.cy / 2)
            score += 1;
        if (fabs(t.dFrameRate - timing.dFrameRate) < 1e-6)
            score += 2;
        if (fabs(tAspect - aspect) < 1e-6)
            score += 2;
        if (t.nCode == timing.nCode)
            score += 2;
        // Puts template 0 behind a later one that matches equally well.
        if (i > 0)
            score += 1;
        // Strictly greater, so among equal scores the earliest template is kept.
        if (score > bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return bestScore < 0 ? -1 : best;
}

// The name must contain "VCD" in capitals and both rates must match exactly; the name alone is not
// enough, and a failed name lookup counts as no.
bool MakeMovie_IsVideoCdTemplate(INkFileIORender* types, int32_t type, int32_t index)
{
    wchar_t name[261] = L"";
    if (!types || FAILED(types->GetTemplateName(type, index, name, 260)) || !wcsstr(name, L"VCD"))
        return false;
    const uint32_t video = Template_GetBitRate(2, types, type, index), audio = Template_GetBitRate(1, types, type, index);
    return (video == 1150000 || video == 1123000) && audio == 224000;
}

int64_t MakeMovie_EstimateSize(uint32_t bitsPerSecond, int64_t duration)
{
    if (duration <= 0)
        return 0;
    // Eight bits a byte times 10,000,000 units a second gives the divisor. At 1,374,000 bits per
    // second, one minute (600,000,000 units) is 10,305,000 bytes. Working in double keeps the
    // product from overflowing.
    return static_cast<int64_t>(static_cast<double>(bitsPerSecond) * static_cast<double>(duration) / 80000000.0);
}

int64_t MakeMovie_DownloadTime(int64_t size, uint32_t bytesPerSecond)
{
    if (!bytesPerSecond || size <= 0)
        return 0;
    // 56,000 bytes at 5,600 a second take 10 seconds, returned as 100,000,000. An unknown speed or
    // empty size gives 0 rather than a division by zero.
    return static_cast<int64_t>(static_cast<double>(size) * 10000000.0 / bytesPerSecond);
}

// Rebuilds a folder path from its root, dropping what a name cannot hold, and returns 1 with a
// closing backslash in out, or 0. "C:/My?Movies./Trip" becomes "C:\MyMovies\Trip\". The folders
// need not exist and are not created. Relative paths are refused.
int Path_MakeValid(const wchar_t* path, wchar_t* out, int size)
{
    if (!path || !out || size < 4)
        return 0;
    // From here on a failure leaves out empty; the argument check above leaves it untouched.
    out[0] = 0;
    std::wstring p = path;
    for (wchar_t& c : p)
        if (c == L'/')
            c = L'\\';
    // The root: "C:\" or "\\server\share\".
    size_t rootEnd;
    if (p.size() >= 3 && p[1] == L':' && p[2] == L'\\') {
        rootEnd = 3;
    } else if (p.compare(0, 2, L"\\\\") == 0) {
        const size_t share = p.find(L'\\', 2);
        const size_t end = share == std::wstring::npos ? std::wstring::npos : p.find(L'\\', share + 1);
        // "\\server\share" without a closing backslash is all root, so the loop below has nothing
        // to do.
        rootEnd = end == std::wstring::npos ? p.size() : end + 1;
    } else {
        return 0;
    }
    std::wstring rebuilt = p.substr(0, rootEnd);
    if (rebuilt.back() != L'\\')
        rebuilt += L'\\';
    const DWORD rootAttributes = GetFileAttributesW(rebuilt.c_str());
    if (rootAttributes == INVALID_FILE_ATTRIBUTES || !(rootAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (rootAttributes & FILE_ATTRIBUTE_READONLY))
        return 0;
    // The figure is what the calling user may still write, so a full disc or a used-up quota
    // refuses the path too.
    ULARGE_INTEGER freeBytes = {};
    if (!GetDiskFreeSpaceExW(rebuilt.c_str(), &freeBytes, nullptr, nullptr) || freeBytes.QuadPart == 0)
        return 0;
    size_t at = rootEnd;
    while (at < p.size()) {
        size_t end = p.find(L'\\', at);
        if (end == std::wstring::npos)
            end = p.size();
        std::wstring part;
        for (size_t i = at; i < end; ++i)
            if (p[i] >= 32 && !wcschr(L"\\/:*?\"<>|", p[i]))
                part += p[i];
        // Trailing dots and spaces are dropped by the system: a part made of them is no name.
        while (!part.empty() && (part.back() == L'.' || part.back() == L' '))
            part.pop_back();
        // Empty parts are skipped, which folds doubled backslashes and also removes "." and "..":
        // "C:\A\..\B" becomes "C:\A\B\", not "C:\B\".
        if (!part.empty()) {
            rebuilt += part;
            // A part that names an existing file cannot serve as a folder; one that does not exist
            // yet is accepted.
            const DWORD a = GetFileAttributesW(rebuilt.c_str());
            if (a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY))
                return 0;
            rebuilt += L'\\';
        }
        at = end + 1;
    }
    // Equality fails as well, because the terminating null needs a place.
    if (static_cast<int>(rebuilt.size()) >= size)
        return 0;
    wcscpy(out, rebuilt.c_str());
    return 1;
}

// Returns true when the folder can be used. The buffer is rewritten only after the user agrees to
// the corrected path; on every other way out it stays as typed, so a caller may get back forward
// slashes or no closing backslash.
bool MakeMovie_ConfirmPath(HWND owner, wchar_t* folder, int size)
{
    if (!folder || size <= 0)
        return false;
    wchar_t rebuilt[MAX_PATH] = L"", text[600] = L"";
    if (!Path_MakeValid(folder, rebuilt, MAX_PATH) || static_cast<int>(wcslen(rebuilt)) >= size) {
        if (!WindowHook_LoadString(IDS_MOVIE_INVALIDPATH, text, 600))
            wcscpy(text, L"Read only or invalid path. Please correct it.");
        WindowHook_MsgBox(owner, MB_OK | MB_ICONEXCLAMATION, text);
        return false;
    }
    // The typed path gets the same slashes and ending as the rebuilt one, so the user is not asked
    // about differences of that kind, nor about letter case.
    std::wstring given = folder;
    for (wchar_t& c : given)
        if (c == L'/')
            c = L'\\';
    if (!given.empty() && given.back() != L'\\')
        given += L'\\';
    if (_wcsicmp(given.c_str(), rebuilt) == 0)
        return true;
    wchar_t format[300] = L"";
    if (!WindowHook_LoadString(IDS_MOVIE_CHANGEPATH, format, 300))
        wcscpy(format, L"Invalid characters in path. Change to %s?");
    _snwprintf(text, 600, format, rebuilt);
    // _snwprintf writes no terminator when the text fills the buffer.
    text[599] = 0;
    if (WindowHook_MsgBox(owner, MB_YESNO | MB_ICONEXCLAMATION, text) != IDYES)
        return false;
    wcscpy(folder, rebuilt);
    return true;
}

namespace {

// Turns tabs into the nulls the file dialogs expect between filter entries. The replacing happens
// inside a std::wstring because it keeps its length across embedded nulls; the extra null at the
// end closes the list.
std::wstring Filter(const wchar_t* tabbed)
{
    std::wstring f = tabbed ? tabbed : L"";
    for (wchar_t& c : f)
        if (c == L'\t')
            c = 0;
    f.push_back(0);
    return f;
}

// path is both input and output: its text is the name first shown, so it must be terminated before
// the call. Cancelling and a dialog error both return 0.
int Browse(HWND owner, wchar_t* path, int size, const std::wstring& filter, const wchar_t* extension, DWORD flags,
           bool save)
{
    if (!path || size <= 0)
        return 0;
    OPENFILENAMEW o = {};
    o.lStructSize = sizeof(o);
    o.hwndOwner = owner;
    o.lpstrFilter = filter.c_str();
    o.nFilterIndex = 1;
    o.lpstrFile = path;
    o.nMaxFile = static_cast<DWORD>(size);
    o.lpstrDefExt = extension;
    o.Flags = flags | OFN_EXPLORER | OFN_HIDEREADONLY;
    return (save ? GetSaveFileNameW(&o) : GetOpenFileNameW(&o)) ? 1 : 0;
}

} // namespace

int MakeMovie_BrowseSavePath(HWND owner, wchar_t* path, int size, const wchar_t* extension, DWORD flags)
{
    // Accepts "wmv" or ".wmv", since both the pattern and the default extension are built without
    // the dot. A null or empty extension shows all files and adds none to the typed name.
    const std::wstring ext = extension && *extension == L'.' ? extension + 1 : (extension ? extension : L"");
    const std::wstring filter = ext.empty() ? Filter(L"All Files\t*.*\t")
                                            : Filter((L"Movie (*." + ext + L")\t*." + ext + L"\t").c_str());
    return Browse(owner, path, size, filter, ext.empty() ? nullptr : ext.c_str(), flags | OFN_OVERWRITEPROMPT, true);
}

// The filter is given as tab-separated pairs of label and pattern, ending in a tab; null or empty
// shows all files.
int MakeMovie_BrowseOpenPath(HWND owner, wchar_t* path, int size, const wchar_t* filter, DWORD flags)
{
    return Browse(owner, path, size, Filter(filter && *filter ? filter : L"All Files\t*.*\t"), nullptr,
                  flags | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST, false);
}
