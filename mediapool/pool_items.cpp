// The texts the Media Pool shows for a media, and the order of its columns.
#include "mediapool/pool_items.h"

#include <shellapi.h>
#include <shlwapi.h>
#include <stdio.h>
#include <wchar.h>

#include <cstdlib>
#include <map>

#include "include/project.h"
#include "media/media.h"
#include "model/project.h"
#include "nkprintf.h"
#include "nktime.h"
#include "resources/mediapool_res.h"
#include "timeline/window_hooks.h"

namespace {

// Default order (position) and width of every column, by id.
constexpr tPOOLCOLUMNDEF kColumns[POOLCOL_COUNT] = {
    {POOLCOL_NAME, IDS_POOL_COL_NAME, 0, 176},          {POOLCOL_USECOUNT, IDS_POOL_COL_USECOUNT, 1, 96},
    {POOLCOL_SIZE, IDS_POOL_COL_SIZE, 9, 80},           {POOLCOL_LENGTH, IDS_POOL_COL_LENGTH, 7, 96},
    {POOLCOL_MODIFIED, IDS_POOL_COL_MODIFIED, 10, 136}, {POOLCOL_PATH, IDS_POOL_COL_PATH, 11, 240},
    {POOLCOL_TYPE, IDS_POOL_COL_TYPE, 2, 128},          {POOLCOL_COMMENT, IDS_POOL_COL_COMMENT, 4, 200},
    {POOLCOL_TAPENAME, IDS_POOL_COL_TAPENAME, 8, 120},  {POOLCOL_TCIN, IDS_POOL_COL_TCIN, 5, 112},
    {POOLCOL_TCOUT, IDS_POOL_COL_TCOUT, 6, 128},        {POOLCOL_MEDIAFX, IDS_POOL_COL_MEDIAFX, 3, 88},
    {POOLCOL_TOTALRATE, IDS_POOL_COL_TOTALRATE, 12, 160}, {POOLCOL_SAMPLERATE, IDS_POOL_COL_SAMPLERATE, 15, 112},
    {POOLCOL_BITDEPTH, IDS_POOL_COL_BITDEPTH, 16, 80},  {POOLCOL_CHANNELS, IDS_POOL_COL_CHANNELS, 17, 80},
    {POOLCOL_AUDIORATE, IDS_POOL_COL_AUDIORATE, 13, 160}, {POOLCOL_AUDIOFORMAT, IDS_POOL_COL_AUDIOFMT, 18, 128},
    {POOLCOL_FRAMERATE, IDS_POOL_COL_FRAMERATE, 19, 112}, {POOLCOL_FIELDORDER, IDS_POOL_COL_FIELDORDER, 20, 168},
    {POOLCOL_ALPHA, IDS_POOL_COL_ALPHA, 21, 128},       {POOLCOL_PIXELASPECT, IDS_POOL_COL_ASPECT, 22, 112},
    {POOLCOL_FRAMESIZE, IDS_POOL_COL_FRAMESIZE, 23, 120}, {POOLCOL_COLORDEPTH, IDS_POOL_COL_COLORDEPTH, 24, 96},
    {POOLCOL_VIDEORATE, IDS_POOL_COL_VIDEORATE, 14, 160}, {POOLCOL_VIDEOFORMAT, IDS_POOL_COL_VIDEOFMT, 25, 128},
    {POOLCOL_DATESTAMP, IDS_POOL_COL_DATESTAMP, 26, 128}, {POOLCOL_RATING, IDS_POOL_COL_RATING, 27, 128},
    {POOLCOL_CAPTURECOMMENT, IDS_POOL_COL_CAPCOMMENT, 28, 128},
};

// The buffer starts empty, so a string that cannot be loaded shows as empty text.
std::wstring Str(UINT id)
{
    wchar_t text[256] = L"";
    WindowHook_LoadString(id, text, 256);
    return text;
}

// Arguments pass through C varargs, so they must match the pattern's types exactly, and a
// std::wstring has to be given as c_str(). The text is built in a buffer of 512 characters.
std::wstring Format(const wchar_t* pattern, ...)
{
    wchar_t text[512];
    va_list args;
    va_start(args, pattern);
    NkVPrintFN(text, 512, pattern, args);
    va_end(args);
    return text;
}

// Takes bytes per second. Up to 250000 it shows thousands of bits, above that millions of bytes:
// 176400 gives 176400 * 8 * 0.001 = 1411.2, and 3600000 gives 3.6. Zero or less means unknown and
// gives empty text.
std::wstring RateText(int64_t rate)
{
    if (rate <= 0)
        return {};
    if (rate > 250000)
        return Format(Str(IDS_POOL_MBYTES).c_str(), static_cast<double>(rate) * 0.000001);
    return Format(Str(IDS_POOL_KBITS).c_str(), static_cast<double>(rate) * 8 * 0.001);
}

std::wstring DateText(const SYSTEMTIME& t, LCID locale)
{
    wchar_t date[40] = L"", time[40] = L"";
    GetDateFormatW(locale, DATE_SHORTDATE, &t, nullptr, date, 40);
    GetTimeFormatW(locale, TIME_NOSECONDS, &t, nullptr, time, 40);
    std::wstring s = std::wstring(date) + L" " + time;
    // Date and time can take 39 characters each, so the joined text is cut to 39.
    return s.size() > 39 ? s.substr(0, 39) : s;
}

std::wstring TimeText(const tTIMEFORMAT* format, int64_t t, uint32_t mode)
{
    wchar_t text[NKTIME_MAXCHARS] = L"";
    // Without a project there is no time format, and the time columns stay empty.
    if (format)
        NkNanoTimeToTextEx(text, format, t, mode);
    return text;
}

std::wstring FieldOrderText(int32_t code)
{
    static constexpr UINT kIds[] = {IDS_MP_FIELD_NONE, IDS_MP_FIELD_UPPER, IDS_MP_FIELD_LOWER, IDS_POOL_FIELD_HALF,
                                    IDS_POOL_FIELD_DOUBLED};
    // The code indexes the table directly, so the order of the ids is the meaning of the codes. A
    // code outside 0 to 4 gets the text for unknown.
    return Str(code >= 0 && code < 5 ? kIds[code] : IDS_POOL_FIELD_UNKNOWN);
}

std::wstring AlphaText(int32_t code)
{
    static constexpr UINT kIds[] = {IDS_MP_ALPHA_NONE, IDS_MP_ALPHA_STRAIGHT, IDS_MP_ALPHA_PREMUL, IDS_MP_ALPHA_DIRTY};
    // Codes 0 to 3 index the table; anything else, negative codes included, reads as undefined.
    return Str(code >= 0 && code < 4 ? kIds[code] : IDS_MP_ALPHA_UNDEFINED);
}

struct tTYPEINFO {
    std::wstring name;
    int icon = -1;
};

// The shell's type name and icon by extension: asked once per extension, so that a pool of many
// files of a few kinds fills quickly.
const tTYPEINFO& TypeOf(const wchar_t* path, bool generated)
{
    // Lives as long as the program. Entries are not erased here, and a std::map does not move its
    // nodes when it grows, so the references handed out stay valid.
    static std::map<std::wstring, tTYPEINFO> cache;
    // Generated media are looked up as .avi whatever their path says. Lowering the key below lets
    // .WAV and .wav share one entry.
    const wchar_t* ext = generated ? L".avi" : PathFindExtensionW(path);
    std::wstring key = ext && *ext ? ext : L"";
    for (wchar_t& c : key)
        c = static_cast<wchar_t>(towlower(c));
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second;
    tTYPEINFO info;
    SHFILEINFOW sfi = {};
    // With SHGFI_USEFILEATTRIBUTES the shell goes by the name alone, so a made-up x.wav is enough
    // and no disk is touched, even for a file that is gone.
    const std::wstring probe = L"x" + key;
    if (SHGetFileInfoW(probe.c_str(), FILE_ATTRIBUTE_NORMAL, &sfi, sizeof sfi,
                       SHGFI_USEFILEATTRIBUTES | SHGFI_TYPENAME | SHGFI_SYSICONINDEX | SHGFI_SMALLICON)) {
        info.name = sfi.szTypeName;
        info.icon = sfi.iIcon;
    }
    // When the shell has no name, the extension supplies one: .xyz puts XYZ into the pattern. The
    // size test leaves out a missing extension and a lone dot, whose name stays empty.
    if (info.name.empty() && key.size() > 1) {
        std::wstring upper = key.substr(1);
        for (wchar_t& c : upper)
            c = static_cast<wchar_t>(towupper(c));
        info.name = Format(Str(IDS_POOL_FILETYPE).c_str(), upper.c_str());
    }
    // A failed lookup is stored as well, with icon -1, so the shell is not asked again for that
    // extension.
    return cache.emplace(key, info).first->second;
}

template <typename T>
int Cmp(T a, T b)
{
    return a < b ? -1 : b < a ? 1 : 0;
}

int CmpTime(const SYSTEMTIME& a, const SYSTEMTIME& b)
{
    // Fields are ordered from year down to millisecond, so the first difference decides. The day
    // of the week is left out, as it follows from the date.
    const WORD x[7] = {a.wYear, a.wMonth, a.wDay, a.wHour, a.wMinute, a.wSecond, a.wMilliseconds};
    const WORD y[7] = {b.wYear, b.wMonth, b.wDay, b.wHour, b.wMinute, b.wSecond, b.wMilliseconds};
    for (int i = 0; i < 7; ++i)
        if (x[i] != y[i])
            return x[i] < y[i] ? -1 : 1;
    return 0;
}

// Items without the stream sort before those with it; two without are equal.
template <typename T>
int CmpStream(bool has, bool otherHas, T a, T b)
{
    // Compares the two flags, and false is less than true: without against with gives -1, the
    // reverse gives 1, and neither gives 0. The values are not looked at, as the missing one would
    // have no meaning.
    if (!has || !otherHas)
        return Cmp(has, otherHas);
    return Cmp(a, b);
}

const wchar_t* Live(const wchar_t* text)
{
    return text ? text : L"";
}

// A column's text without a copy: sorting compares many pairs.
const wchar_t* TextOf(const tPOOLITEM* item, int32_t column)
{
    // Comment and tape name are read from the media at each call rather than from the item, so an
    // edit shows without refilling it. The pointer is good only while the media and its text live.
    if (column == POOLCOL_COMMENT)
        return item->media ? Live(item->media->pszComment) : L"";
    if (column == POOLCOL_TAPENAME)
        return item->media ? Live(item->media->pszTapeName) : L"";
    return item->text[column].c_str();
}

// Both the listing and the lookups build their keys with this function. They must go on sharing
// it, or names differing in case would no longer meet.
std::wstring Lower(const wchar_t* text, size_t n)
{
    std::wstring s(text, n);
    if (!s.empty())
        CharLowerBuffW(s.data(), static_cast<DWORD>(s.size()));
    return s;
}

// Counts the characters before the last backslash, which is itself left out: D:\clips\a.wav gives
// 8, the length of D:\clips. A path without a backslash gives 0, meaning no folder.
size_t FolderLength(const wchar_t* path)
{
    const wchar_t* slash = wcsrchr(path, L'\\');
    return slash ? static_cast<size_t>(slash - path) : 0;
}

// The file's size and times: from the listing when it covers the folder, else asked alone.
bool FindFile(const wchar_t* path, const tPOOLFILES* files, WIN32_FILE_ATTRIBUTE_DATA* data)
{
    if (files) {
        const size_t folder = FolderLength(path);
        // Once a folder has been listed, a name missing from the listing counts as a missing file
        // and the disk is not asked again. A folder that was not listed falls through to the
        // single query.
        if (folder && files->folders.count(Lower(path, folder))) {
            auto it = files->files.find(Lower(path, wcslen(path)));
            if (it == files->files.end())
                return false;
            *data = it->second;
            return true;
        }
    }
    return GetFileAttributesExW(path, GetFileExInfoStandard, data) != 0;
}

} // namespace

// Lists each folder of the media once, so many files in one folder cost one enumeration instead of
// a query apiece. Null media, meta media and paths without a folder are passed over.
void PoolFiles_Collect(tPOOLFILES* files, const std::vector<tMEDIA*>& media)
{
    // The error mode belongs to the whole process, so the old one is kept and put back after the
    // loop. An early return added in between would leave it changed.
    const UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    for (const tMEDIA* m : media) {
        if (!m || (m->dwFlags & MEDIAF_META))
            continue;
        const size_t n = FolderLength(m->szPath);
        if (!n)
            continue;
        std::wstring folder = Lower(m->szPath, n);
        if (files->folders.count(folder))
            continue;
        WIN32_FIND_DATAW fd = {};
        // The basic level omits the short 8.3 names and the large fetch reads bigger blocks; both
        // speed up long listings.
        HANDLE find = FindFirstFileExW((std::wstring(m->szPath, n) + L"\\*").c_str(), FindExInfoBasic, &fd,
                                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
        if (find == INVALID_HANDLE_VALUE)
            continue;   // each file of it is asked alone
        do {
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                continue;
            WIN32_FILE_ATTRIBUTE_DATA d = {};
            d.dwFileAttributes = fd.dwFileAttributes;
            d.ftCreationTime = fd.ftCreationTime;
            d.ftLastAccessTime = fd.ftLastAccessTime;
            d.ftLastWriteTime = fd.ftLastWriteTime;
            d.nFileSizeHigh = fd.nFileSizeHigh;
            d.nFileSizeLow = fd.nFileSizeLow;
            const std::wstring name = Lower(fd.cFileName, wcslen(fd.cFileName));
            // The key is the lowered folder, a backslash and the lowered name, the same string
            // FindFile gets by lowering the whole path.
            files->files.emplace(folder + L"\\" + name, d);
        } while (FindNextFileW(find, &fd));
        FindClose(find);
        // The folder is entered after its files, and last of all because the move empties the
        // string that the keys above were built from.
        files->folders.insert(std::move(folder));
    }
    SetErrorMode(mode);
}

const tPOOLCOLUMNDEF* PoolColumn_Get(int32_t id)
{
    // The id is used as an index, so the table's rows must stay in the order of the ids; the
    // position on screen is a separate value within the row.
    return id >= 0 && id < POOLCOL_COUNT ? &kColumns[id] : nullptr;
}

// Gathers what the media already holds in memory. File size and date wait for PoolItem_LoadFile,
// and most formatted texts for PoolItem_FillDisplay, so filling a large pool stays quick. The item
// is reset first, which also clears the marks that those two have run.
void PoolItem_Fill(tPOOLITEM* item, tMEDIA* media, tPROJECT* project)
{
    *item = tPOOLITEM();
    item->media = media;
    if (!media)
        return;
    item->mediaId = media->nMediaId;
    std::wstring* text = item->text;
    const tTIMEFORMAT* format = project ? &project->timeFormat : nullptr;
    // The pool's own hold is not a use.
    item->useCount = project ? MediaPool_GetUseCount(&project->mediaPool, media) : 0;
    // The text shows one less than the stored count: a count of 3 reads as 2. Sorting uses the
    // stored count, and the constant difference does not affect the order.
    text[POOLCOL_USECOUNT] = std::to_wstring(item->useCount - 1);

    wchar_t name[MEDIA_PATH_CHARS] = L"";
    const bool meta = (media->dwFlags & MEDIAF_META) != 0;
    Media_GetName(media, name, MEDIA_PATH_CHARS, meta ? 1 : 0);
    text[POOLCOL_PATH] = name;
    // The buffer is emptied between the two calls, so a failing second call cannot show the path
    // as the name.
    name[0] = 0;
    Media_GetName(media, name, MEDIA_PATH_CHARS, meta ? 3 : 4);
    text[POOLCOL_NAME] = name;

    item->format = format;
    item->offline = (media->dwFlags & MEDIAF_OFFLINE) != 0;
    if (!item->offline) {
        const int32_t n = Media_GetStreamCount(media);
        for (int32_t i = 0; i < n; ++i) {
            const tMEDIASTREAM* s = Media_GetStream(media, i);
            if (!s || (s->dwFlags & STREAMF_UNUSABLE) || (s->pMedia && (s->pMedia->dwFlags & MEDIAF_OFFLINE)))
                continue;
            // The media is as long as its longest usable stream: 10 s of audio beside 12 s of
            // video gives 12 s.
            if (s->tLength > item->length)
                item->length = s->tLength;
            // The first usable audio stream that has a format describes the media. Later ones
            // still count towards the length but do not replace its values.
            if (s->nType == MEDIASTREAM_AUDIO && item->audioIndex < 0 && s->audio.pFormat) {
                const WAVEFORMATEX* f = s->audio.pFormat;
                item->audioIndex = i;
                item->sampleRate = f->nSamplesPerSec;
                // The stream's own bit depth wins, and the wave format's is used when that is 0.
                // If both are 0 the column stays empty.
                item->bitsPerSample = s->audio.wBitsPerSample ? s->audio.wBitsPerSample : f->wBitsPerSample;
                item->channels = f->nChannels;
                item->audioRate = f->nAvgBytesPerSec;
                text[POOLCOL_SAMPLERATE] = std::to_wstring(item->sampleRate);
                text[POOLCOL_BITDEPTH] = item->bitsPerSample ? std::to_wstring(item->bitsPerSample) : L"";
                text[POOLCOL_CHANNELS] = std::to_wstring(item->channels);
                item->audioLength = s->tLength;
            } else if (s->nType == MEDIASTREAM_VIDEO && item->videoIndex < 0) {
                const tVIDEOFORMATDESC& d = s->video.desc;
                item->videoIndex = i;
                item->frameRate = d.dFrameRate;
                item->pixelAspect = d.dPixelAspect;
                if (s->video.pFormat) {
                    item->width = s->video.pFormat->bmiHeader.biWidth;
                    // Bitmap headers use a negative height for rows stored top down, so -1080 has
                    // to become 1080 for display and sorting.
                    item->height = std::abs(s->video.pFormat->bmiHeader.biHeight);
                    item->bitCount = s->video.pFormat->bmiHeader.biBitCount;
                }
                text[POOLCOL_FRAMERATE] = Format(L"%.3f", d.dFrameRate);
                text[POOLCOL_FIELDORDER] = FieldOrderText(d.nCode);
                text[POOLCOL_ALPHA] = AlphaText(d.nAlphaType);
                text[POOLCOL_PIXELASPECT] = Format(L"%.3f", d.dPixelAspect);
                text[POOLCOL_FRAMESIZE] = Format(L"%dx%d", item->width, item->height);
                text[POOLCOL_COLORDEPTH] = std::to_wstring(item->bitCount);
                item->videoLength = s->tLength;
                // Rating and capture comment belong to the media, yet they are copied here, so a
                // media without a usable video stream leaves both columns empty.
                if (media->pszRating)
                    text[POOLCOL_RATING] = media->pszRating;
                if (media->pszCaptureComment)
                    text[POOLCOL_CAPTURECOMMENT] = media->pszCaptureComment;
            }
        }
        // Must follow the loop, which settles the length.
        item->timecodeOut = media->tTimecodeIn + item->length;
        // Asked of an open reader only: filling a column opens no file.
        int64_t rate = 0;
        // Without an open reader, or when it cannot tell the rate, the audio stream's bytes per
        // second stand in for the total.
        if (media->pReader && NK_SUCCEEDED(Media_GetDataRate(media, &rate)))
            item->totalRate = rate;
        else
            item->totalRate = item->audioRate;
    }

    const bool generated = (media->dwFlags & MEDIAF_GENERATED) != 0;
    const tTYPEINFO& type = TypeOf(media->szPath, generated);
    item->icon = type.icon;
    text[POOLCOL_TYPE] = generated ? Str(IDS_POOL_GENERATED) : type.name;
    // The effects column is filled only for media with a video stream; for others it is empty, not
    // 0.
    if (item->videoIndex >= 0) {
        item->mediaFx = media->pMediaFx ? 1 : 0;
        text[POOLCOL_MEDIAFX] = std::to_wstring(item->mediaFx);
    }
}

void PoolItem_LoadFile(tPOOLITEM* item, const tPOOLFILES* files)
{
    if (!item || item->fileKnown)
        return;
    // Set before the lookup, so a missing file is asked for once and not at each later display or
    // sort.
    item->fileKnown = true;
    if (!item->media || (item->media->dwFlags & MEDIAF_META))
        return;
    // A file that is gone leaves size and date empty; no critical-error box asks for a disk.
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    const UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    const bool found = FindFile(item->media->szPath, files, &data);
    SetErrorMode(mode);
    if (found) {
        item->modifiedTime = data.ftLastWriteTime;
        // Joins the two 32-bit halves: high 1 and low 5 give 4294967296 + 5 = 4294967301. The
        // widening must come before the shift, or the high half would be lost.
        item->fileSize = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        // Tells a file of 0 bytes from one that was not found; the display shows size and date
        // only when this is set.
        item->hasFile = true;
    }
}

// Has to run before sorting by size or date, because PoolItem_Compare takes constant items and
// loads nothing. Other columns return at once, without touching the disk.
void PoolItems_PrepareSort(const std::vector<tPOOLITEM*>& items, const tPOOLSORT* sort)
{
    const auto needs = [](int32_t c) { return c == POOLCOL_SIZE || c == POOLCOL_MODIFIED; };
    if (!needs(sort->primary) && !needs(sort->secondary))
        return;
    std::vector<tMEDIA*> media;
    for (const tPOOLITEM* item : items)
        if (!item->fileKnown)
            media.push_back(item->media);
    if (media.empty())
        return;
    tPOOLFILES files;
    PoolFiles_Collect(&files, media);
    for (tPOOLITEM* item : items)
        PoolItem_LoadFile(item, &files);
}

// Builds the costlier texts once, when an item is first shown. Sorting does not need them, as the
// columns formatted here are compared by their numbers.
void PoolItem_FillDisplay(tPOOLITEM* item)
{
    if (!item || item->displayReady)
        return;
    item->displayReady = true;
    // No listing is passed, so the file is asked for alone unless an earlier sort has loaded it
    // already.
    PoolItem_LoadFile(item, nullptr);
    std::wstring* text = item->text;
    if (item->hasFile) {
        FILETIME local = {};
        SYSTEMTIME modified = {};
        if (FileTimeToLocalFileTime(&item->modifiedTime, &local) && FileTimeToSystemTime(&local, &modified))
            text[POOLCOL_MODIFIED] = DateText(modified, LOCALE_USER_DEFAULT);
        wchar_t size[32] = L"";
        StrFormatByteSizeW(item->fileSize, size, 32);
        text[POOLCOL_SIZE] = size;
    }
    item->statusCount = 0;
    if (item->offline) {
        // An offline media gets this single status line, and the return leaves its stream, length
        // and timecode texts empty. Size and date were handled above, since the file itself may
        // still be there.
        item->status[item->statusCount++] = Str(IDS_POOL_OFFLINEFILE);
        return;
    }
    const tTIMEFORMAT* format = item->format;
    if (item->audioIndex >= 0) {
        text[POOLCOL_AUDIORATE] = RateText(item->audioRate);
        item->status[item->statusCount++] =
            Format(L"%s: %u Hz, %u Bit, %u ch, %s", Str(IDS_MP_AUDIO).c_str(), item->sampleRate, item->bitsPerSample,
                   item->channels, TimeText(format, item->audioLength, NKTIME_DURATION).c_str());
    }
    if (item->videoIndex >= 0) {
        text[POOLCOL_VIDEORATE] = RateText(item->videoRate);
        // A frame rate of 0 marks a still image, whose status line leaves out frame rate, duration
        // and field order.
        const std::wstring kind = Str(item->frameRate == 0 ? IDS_MP_STILL : IDS_MP_VIDEO);
        item->status[item->statusCount++] =
            item->frameRate == 0
                ? Format(L"%s: %dx%dx%d, Alpha = %s", kind.c_str(), item->width, item->height, item->bitCount,
                         text[POOLCOL_ALPHA].c_str())
                : Format(L"%s: %dx%dx%d, %.3f fps, %s, Alpha = %s, Field Order = %s", kind.c_str(), item->width,
                         item->height, item->bitCount, item->frameRate,
                         TimeText(format, item->videoLength, NKTIME_DURATION).c_str(), text[POOLCOL_ALPHA].c_str(),
                         text[POOLCOL_FIELDORDER].c_str());
    }
    text[POOLCOL_LENGTH] = TimeText(format, item->length, NKTIME_DURATION);
    text[POOLCOL_TCIN] = TimeText(format, item->media ? item->media->tTimecodeIn : 0, 0);
    text[POOLCOL_TCOUT] = TimeText(format, item->timecodeOut, 0);
    text[POOLCOL_TOTALRATE] = RateText(item->totalRate);
}

std::wstring PoolItem_GetColumnText(tPOOLITEM* item, int32_t column)
{
    if (!item || column < 0 || column >= POOLCOL_COUNT)
        return {};
    // Filling comes first, because TextOf hands out whatever the item holds and would give empty
    // text for columns not yet formatted. The result is a copy, so the caller may keep it.
    PoolItem_FillDisplay(item);
    return TextOf(item, column);
}

int PoolItem_Compare(const tPOOLITEM* a, const tPOOLITEM* b, int32_t column)
{
    const bool audio = !a->offline && a->audioIndex >= 0, otherAudio = !b->offline && b->audioIndex >= 0;
    const bool video = !a->offline && a->videoIndex >= 0, otherVideo = !b->offline && b->videoIndex >= 0;
    // Numbers are compared as numbers: as text, 10 would sort before 9. The item must have been
    // filled, but its display texts are not needed.
    switch (column) {
    case POOLCOL_USECOUNT: return Cmp(a->useCount, b->useCount);
    case POOLCOL_SIZE: return Cmp(a->fileSize, b->fileSize);
    case POOLCOL_TOTALRATE: return Cmp(a->totalRate, b->totalRate);
    case POOLCOL_AUDIORATE: return Cmp(a->audioRate, b->audioRate);
    case POOLCOL_VIDEORATE: return Cmp(a->videoRate, b->videoRate);
    case POOLCOL_LENGTH: return Cmp(a->length, b->length);
    case POOLCOL_TCOUT: return Cmp(a->timecodeOut, b->timecodeOut);
    case POOLCOL_MODIFIED: return CompareFileTime(&a->modifiedTime, &b->modifiedTime);
    case POOLCOL_DATESTAMP: return CmpTime(a->stamp, b->stamp);
    case POOLCOL_TCIN: return Cmp(a->media ? a->media->tTimecodeIn : 0, b->media ? b->media->tTimecodeIn : 0);
    case POOLCOL_MEDIAFX: return Cmp(a->mediaFx, b->mediaFx);
    case POOLCOL_SAMPLERATE: return CmpStream(audio, otherAudio, a->sampleRate, b->sampleRate);
    case POOLCOL_BITDEPTH: return CmpStream(audio, otherAudio, a->bitsPerSample, b->bitsPerSample);
    case POOLCOL_CHANNELS: return CmpStream(audio, otherAudio, a->channels, b->channels);
    case POOLCOL_FRAMERATE: return CmpStream(video, otherVideo, a->frameRate, b->frameRate);
    case POOLCOL_PIXELASPECT: return CmpStream(video, otherVideo, a->pixelAspect, b->pixelAspect);
    case POOLCOL_FRAMESIZE:
        // Width goes into the upper half and height into the lower, so width decides and height
        // breaks ties: 720x576 sorts after 720x480 and before 1280x720. The unsigned cast keeps a
        // height's sign bits from spilling into the width.
        return CmpStream(video, otherVideo, (static_cast<int64_t>(a->width) << 32) | static_cast<uint32_t>(a->height),
                         (static_cast<int64_t>(b->width) << 32) | static_cast<uint32_t>(b->height));
    case POOLCOL_COLORDEPTH: return CmpStream(video, otherVideo, a->bitCount, b->bitCount);
    default: break;
    }
    // Text columns compare by code unit.
    const wchar_t* x = TextOf(a, column);
    const wchar_t* y = TextOf(b, column);
    // Upper case sorts before lower case, so B comes before a. The result is reduced to -1, 0 or 1
    // like that of the numeric columns.
    const int c = wcscmp(x, y);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Each column has its own direction, applied by negating its result. The secondary column is
// consulted only on a tie, and without one the items count as equal, leaving their order to the
// sort used.
int PoolSort_Compare(const tPOOLSORT* sort, const tPOOLITEM* a, const tPOOLITEM* b)
{
    int c = PoolItem_Compare(a, b, sort->primary);
    if (c)
        return sort->primaryUp ? c : -c;
    if (sort->secondary == POOLCOL_NONE)
        return 0;
    c = PoolItem_Compare(a, b, sort->secondary);
    return sort->secondaryUp ? c : -c;
}

void PoolSort_SetColumn(tPOOLSORT* sort, int32_t column, bool ascending)
{
    if (column < 0 || column >= POOLCOL_COUNT)
        column = POOLCOL_NAME;
    sort->primary = column;
    sort->primaryUp = ascending;
    // Ties are broken by name, except when sorting by name or path, which get no second column. An
    // unknown column was turned into the name column above.
    sort->secondary = column == POOLCOL_NAME || column == POOLCOL_PATH ? POOLCOL_NONE : POOLCOL_NAME;
    sort->secondaryUp = ascending;
}

void PoolSort_OnHeaderClick(tPOOLSORT* sort, int32_t column)
{
    // Clicking the current column reverses both directions, so tied items turn round together with
    // the rest. Another column starts afresh, ascending.
    if (column == sort->primary) {
        sort->primaryUp = !sort->primaryUp;
        sort->secondaryUp = !sort->secondaryUp;
    } else {
        PoolSort_SetColumn(sort, column, true);
    }
}
