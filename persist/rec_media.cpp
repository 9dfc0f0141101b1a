// Media records in project files: the fixed part, texts, the settings of a generated media's
// generator and the stream records round-trip, and a moved media file is looked for beside the
// project, and the media's own video plug-ins follow the streams. Not yet: the reader state of
// image sequences and the rebasing of paths relative to a moved project folder.
#include "persist/persist_internal.h"
#include "framework/helpers.h"
#include "model/app_state.h"
#include "persist/rec_bytes.h"
#include "persist/rec_videofx.h"
#include "model/video_fx.h"

#include "media/media.h"
#include "media/media_detached.h"
#include "media/media_meta_readers.h"
#include "nkfileio.h"
#include "nkvideofx.h"
#include "resources/media_res.h"

#include <string.h>
#include <wchar.h>

namespace {

using namespace recfield;

// The first word of a generator's stored settings: the size of its reader record.
constexpr uint32_t kGeneratorRecord = 548;

// Whether a file is there. Its attributes are asked rather than the file opened: the media
// record opens it next anyway, and every open costs a round trip to the system (under Wine
// some hundred microseconds per file).
bool FileExists(const wchar_t* path)
{
    // A path already reported absent is answered here, without asking the system for its
    // attributes.
    if (Media_IsSurelyAbsent(path))
        return false;
    WIN32_FILE_ATTRIBUTE_DATA a;
    // A folder of that name does not count as the file, so a path that now names a directory is
    // treated as missing.
    return GetFileAttributesExW(path, GetFileExInfoStandard, &a) && !(a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

// Finds the file behind path and rewrites path in place if it now lies in the project's folder or
// in extraFolder. NK_S_OK means path can be used, changed or not; NK_S_MEDIAOFFLINE means nothing
// was found and path is left as it was. That is a success code, so callers testing with NK_FAILED
// go on with the old path. The buffer needs room for MEDIA_PATH_CHARS, as a rebuilt subclip text
// is copied back into it.
NKRESULT Media_RetargetPath(wchar_t* path, const wchar_t* projectPath, const wchar_t*, const wchar_t*,
                            const wchar_t* extraFolder)
{
    if (!path)
        return NK_E_POINTER;
    tMETADESC desc;
    // A subclip is the one kind of meta path handled further, because its payload can name a real
    // file. Other meta paths return at once with NK_S_OK, with no file looked for.
    bool subclip = MetaPath_Parse(path, &desc) == NK_S_OK && desc.nKind == METAKIND_SUBCLIP;
    if (MetaPath_IsMeta(path) && !subclip)
        return NK_S_OK;
    const wchar_t* target = subclip ? desc.szPayload : path;
    if (MetaPath_IsMeta(target))
        return NK_S_OK;
    // This thread's error mode: moved files are looked for on several threads at once.
    DWORD oldMode = 0;
    // The old mode is put back after the search. The returns in the lambda leave only the lambda,
    // so keep any new early return of the function itself out of this stretch, or the thread keeps
    // the changed mode.
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &oldMode);
    bool found = FileExists(target);
    wchar_t candidate[MAX_PATH] = L"";
    // Tries the target's file name in one folder. The first hit wins: once found is set, later
    // calls return at once, as they do for a null or empty folder.
    auto tryFolder = [&](const wchar_t* folderPath, bool isFile) {
        if (found || !folderPath || !*folderPath)
            return;
        wchar_t folder[MAX_PATH];
        wcsncpy(folder, folderPath, MAX_PATH - 1);
        // wcsncpy adds no terminator when the source fills the buffer, so it is set by hand.
        folder[MAX_PATH - 1] = 0;
        // projectPath names the project file, so its name is cut off and the folder with its
        // trailing backslash stays: D:\Show\cut.x becomes D:\Show\. A plain folder gets a
        // backslash if it lacks one.
        if (isFile) {
            wchar_t* name = const_cast<wchar_t*>(Str_FileNamePart(folder));
            *name = 0;
        } else if (folder[0] && folder[wcslen(folder) - 1] != L'\\') {
            wcsncat(folder, L"\\", MAX_PATH - 1 - wcslen(folder));
        }
        const wchar_t* file = Str_FileNamePart(target);
        // At most 258 characters plus the terminator take 259 places, which fits the MAX_PATH
        // buffers joined and candidate. A longer combination is skipped, not cut short.
        if (wcslen(folder) + wcslen(file) > 258)
            return;
        wchar_t joined[MAX_PATH];
        wcscpy(joined, folder);
        wcscat(joined, file);
        // The same place again was asked already (a missing file costs a search of its folder).
        if (_wcsicmp(joined, target) == 0)
            return;
        if (FileExists(joined)) {
            wcscpy(candidate, joined);
            found = true;
        }
    };
    bool moved = false;
    if (!found) {
        // The project's own folder goes before the extra one, so it wins when both hold a file of
        // that name.
        tryFolder(projectPath, true);
        tryFolder(extraFolder, false);
        // moved tells a file found elsewhere from one still in its place; only the former has a
        // candidate to copy into path.
        moved = found;
    }
    SetThreadErrorMode(oldMode, nullptr);
    if (!found)
        return NK_S_MEDIAOFFLINE;
    if (!moved)
        return NK_S_OK;
    if (!subclip) {
        wcscpy(path, candidate);
        return NK_S_OK;
    }
    // The copy keeps all other fields of the subclip's description; only the file it refers to is
    // exchanged.
    tMETADESC rebuilt = desc;
    wchar_t braced[METADESC_PAYLOAD_CHARS];
    // The two braces and the terminator must fit as well, so a candidate is refused once its
    // length plus 2 reaches the payload size. The media then counts as offline and path stays
    // unchanged.
    if (wcslen(candidate) + 2 >= METADESC_PAYLOAD_CHARS)
        return NK_S_MEDIAOFFLINE;
    braced[0] = L'{';
    wcscpy(braced + 1, candidate);
    wcscat(braced, L"}");
    wcscpy(rebuilt.szPayload, braced);
    wchar_t text[MEDIA_PATH_CHARS];
    // The text is built in a separate buffer, so a failed format cannot leave a half-written path
    // behind.
    if (MetaPath_Format(&rebuilt, 260, text) != NK_S_OK)
        return NK_S_MEDIAOFFLINE;
    wcscpy(path, text);
    return NK_S_OK;
}

// Writes one media record in the order Media_ReadAhead expects: the 72-byte head, four texts, the
// generator's settings if there is one, the stream records, then the video plug-ins. The first
// failure skips all later writes and is returned, and what was already written stays in the
// stream.
NKRESULT Media_Persist(tMEDIA* m, IStream* stream, const wchar_t* replacementPath)
{
    if (!m || !stream)
        return NK_E_POINTER;
    const wchar_t* path = replacementPath ? replacementPath : m->szPath;
    // A record written for another path describes a different media, so it takes a fresh id
    // instead of sharing that of m. The media itself keeps its own path and id.
    int32_t id = replacementPath ? Media_NextId() : m->nMediaId;
    // The array starts zeroed, so bytes no field fills, such as 68 to 71, are written as zero.
    uint8_t rec[72] = {};
    Put32(rec + 0, 72);
    Put32(rec + 4, (m->dwFlags & MEDIAF_USERTIMECODE) ? 1 : 0);
    memcpy(rec + 8, &m->tTimecodeIn, 8);
    memcpy(rec + 16, &m->tFileTimecodeOut, 8);
    Put32(rec + 24, static_cast<uint32_t>(m->nVMaj));
    Put32(rec + 28, static_cast<uint32_t>(m->nVMin));
    Put32(rec + 32, static_cast<uint32_t>(m->nTimeFormat));
    // The head comes before the texts and carries their sizes, so they are measured first. The
    // same sizes go to WriteText below; if the two differed, a reader would lose its place in the
    // stream.
    uint32_t pathSize = Stream_TextSize(path);
    uint32_t commentSize = Stream_TextSize(m->pszComment);
    uint32_t tapeSize = Stream_TextSize(m->pszTapeName);
    uint32_t displaySize = Stream_TextSize(m->pszDisplayName);
    Put32(rec + 36, pathSize);
    Put32(rec + 40, commentSize);
    Put32(rec + 44, tapeSize);
    Put32(rec + 48, static_cast<uint32_t>(m->nMediaFxIndex));
    const tNKLIST* fx = static_cast<const tNKLIST*>(m->pMediaFx);
    // The count stored in the head also bounds the plug-in loop at the end, so the two agree.
    const int32_t fxCount = VideoFx_GetCount(fx);
    Put32(rec + 52, static_cast<uint32_t>(fxCount));
    int32_t streams = Media_GetStreamCount(m);
    Put32(rec + 56, static_cast<uint32_t>(streams));
    Put32(rec + 60, static_cast<uint32_t>(id));
    Put32(rec + 64, displaySize);
    NKRESULT hr = Stream_WriteExact(stream, rec, 72);
    if (NK_SUCCEEDED(hr))
        hr = WriteText(stream, path, pathSize);
    if (NK_SUCCEEDED(hr))
        hr = WriteText(stream, m->pszComment, commentSize);
    if (NK_SUCCEEDED(hr))
        hr = WriteText(stream, m->pszTapeName, tapeSize);
    if (NK_SUCCEEDED(hr))
        hr = WriteText(stream, m->pszDisplayName, displaySize);
    INkMediaGenerator* generator = nullptr;
    // A media without a generator control writes nothing here, and no field in the head says so.
    // The reader tells the cases apart by the next size word.
    if (NK_SUCCEEDED(hr) && NK_SUCCEEDED(MediaGen_GetControl(m, &generator))) {
        hr = generator->SaveSettings(stream);
        generator->Release();
    }
    for (int32_t i = 0; i < streams && NK_SUCCEEDED(hr); ++i) {
        const tMEDIASTREAM* s = Media_GetStream(m, i);
        uint8_t sr[64] = {};
        Put32(sr + 0, 64);
        Put32(sr + 4, static_cast<uint32_t>(s->nType));
        Put32(sr + 8, static_cast<uint32_t>(s->nTypeIndex));
        // The flags are stored as separate words of 0 or 1, so the bit values of the STREAMF
        // constants do not become part of the file format.
        Put32(sr + 12, (s->dwFlags & STREAMF_FULLDESC) ? 1 : 0);
        Put32(sr + 16, (s->dwFlags & STREAMF_PROXYCANCELLED) ? 1 : 0);
        // For audio the description fields stay zero; the reader applies them to video streams
        // only.
        if (s->nType == MEDIASTREAM_VIDEO) {
            Put32(sr + 24, static_cast<uint32_t>(s->video.desc.nCode));
            Put32(sr + 28, static_cast<uint32_t>(s->video.desc.nAlphaType));
            memcpy(sr + 32, s->video.desc.abAlphaDetail, 16);
            memcpy(sr + 56, &s->video.desc.dPixelAspect, 8);
        }
        hr = Stream_WriteExact(stream, sr, 64);
    }
    for (int32_t i = 0; i < fxCount && NK_SUCCEEDED(hr); ++i)
        hr = VideoFxRecord_WriteCache(NkVideoPlugin_GetCache(fx, i), stream);
    return hr;
}

namespace {

// Applies one stored stream record to the media's stream of that type and index.
NKRESULT ApplyStreamRecord(tMEDIA* m, IStream* stream, int applyAll, int proxyState, bool* matched)
{
    *matched = true;
    // The size is peeked, not consumed, since it is the first word of the record read just below.
    // It also picks the layout: the 56-byte form has no word for a cancelled proxy, and its
    // description starts at 16 instead of 24, so all its later fields lie 8 bytes lower.
    uint32_t size = Stream_PeekDword(stream);
    if (size != 64 && size != 56)
        return NK_E_RECORDSIZE;
    uint8_t sr[64] = {};
    NKRESULT hr = Stream_ReadExact(stream, sr, size);
    if (NK_FAILED(hr))
        return hr;
    int32_t type = static_cast<int32_t>(Get32(sr + 4));
    int32_t index = static_cast<int32_t>(Get32(sr + 8));
    uint32_t fullDesc = Get32(sr + 12);
    uint32_t cancelled = size == 64 ? Get32(sr + 16) : 0;
    int32_t code, alpha;
    const uint8_t* detail;
    double extra, aspect;
    if (size == 64) {
        code = static_cast<int32_t>(Get32(sr + 24));
        alpha = static_cast<int32_t>(Get32(sr + 28));
        detail = sr + 32;
        extra = GetD(sr + 48);
        aspect = GetD(sr + 56);
    } else {
        code = static_cast<int32_t>(Get32(sr + 16));
        alpha = static_cast<int32_t>(Get32(sr + 20));
        detail = sr + 24;
        extra = GetD(sr + 40);
        aspect = GetD(sr + 48);
    }
    // A record of another type is skipped without an error. Its bytes are consumed by now, so the
    // next record is read from the right place.
    if (type != MEDIASTREAM_AUDIO && type != MEDIASTREAM_VIDEO)
        return NK_S_OK;
    // The index comes from the file and drives the loop that adds streams to offline media, so its
    // range is checked before use.
    if (index < 0 || index > 255)
        return NK_E_BADDATA;
    // Copies the stored description onto a stream. Audio streams take just the full-description
    // flag, video streams the rest too.
    auto apply = [&](tMEDIASTREAM* s) {
        s->dwFlags = fullDesc ? (s->dwFlags | STREAMF_FULLDESC) : (s->dwFlags & ~STREAMF_FULLDESC);
        if (s->nType == MEDIASTREAM_VIDEO) {
            s->video.desc.nCode = code;
            s->video.desc.nAlphaType = alpha;
            memcpy(s->video.desc.abAlphaDetail, detail, 16);
            // NaN differs from itself, so this test turns a stored NaN into 0.
            s->video.desc.dExtra = extra == extra ? extra : 0.0;
            // The ratio must lie strictly between 0 and 100. NaN fails both comparisons and
            // infinity the second, so these become 1.0, as do zero and negative values.
            s->video.desc.dPixelAspect = aspect > 0.0 && aspect < 100.0 ? aspect : 1.0;
            m->dwFlags |= MEDIAF_CONTENTCHANGED;
        }
    };
    // Offline media has no file to tell its streams, so the records create them. A record for
    // index 2 adds streams of its type until one answers to that index, which keeps the numbering
    // without gaps. If an added stream's index passes the wanted one, the loop gives up instead of
    // running on.
    if (m->dwFlags & MEDIAF_OFFLINE) {
        tMEDIASTREAM* s = Media_FindNthStream(m, type, index);
        while (!s) {
            tMEDIASTREAM* added = nullptr;
            hr = Media_AddStream(m, type, &added);
            if (NK_FAILED(hr))
                return hr;
            s = Media_FindNthStream(m, type, index);
            if (!s && added && added->nTypeIndex > index)
                return NK_E_BADDATA;
        }
        apply(s);
        return NK_S_OK;
    }
    tMEDIASTREAM* s = Media_FindNthStream(m, type, index);
    // The file opened, but lacks a stream the project knew. This is reported as a detail and the
    // read goes on, so the other streams still get their settings.
    if (!s) {
        *matched = false;
        wchar_t format[300], line[600], name[MEDIA_PATH_CHARS];
        Media_GetName(m, name, MEDIA_PATH_CHARS, 4);
        Media_LoadString(IDS_PERSIST_STREAMMISMATCH, format, 300);
        Media_FormatText(line, 600, format, name);
        Persist_AddDetail(NK_S_STREAMMISMATCH, line);
        return NK_S_OK;
    }
    // This comes before the length check below: clearing STREAMF_UNUSABLE here lets that check run
    // for the stream. A 56-byte record counts as not cancelled.
    if (proxyState) {
        s->dwFlags = cancelled ? (s->dwFlags | STREAMF_PROXYCANCELLED) : (s->dwFlags & ~STREAMF_PROXYCANCELLED);
        if ((s->dwFlags & STREAMF_PROXYOPTIONAL) && (s->dwFlags & STREAMF_PROXYCANCELLED) &&
            !(s->dwFlags & (STREAMF_PROXY | STREAMF_FAILED)))
            s->dwFlags &= ~(STREAMF_UNUSABLE | STREAMF_FAILED);
    }
    // The file may have changed since the project was saved. The length its object reports now
    // replaces the one held, and the change is marked on the media and in the pending changes.
    if (!(s->dwFlags & STREAMF_UNUSABLE) && s->pObject) {
        int64_t length = 0;
        if (SUCCEEDED(s->pObject->GetDuration(&length)) && length != s->tLength) {
            s->tLength = length;
            m->dwFlags |= MEDIAF_CONTENTCHANGED | MEDIAF_CHANGED;
            App_OrChanges(&g_PendingChanges, CHG_GENERAL);
        }
    }
    // Without applyAll, a stream whose record carries the full-description word keeps the
    // description it got from its file.
    if (applyAll || fullDesc == 0)
        apply(s);
    return NK_S_OK;
}

// The fixed part of a media record and its texts, as the record holds them.
struct tMEDIAHEAD {
    // The size doubles as the layout's name; the read uses it later to tell whether the record
    // held a file timecode out.
    uint32_t size = 0;
    uint32_t flagWord = 0, streams = 0, plugins = 0;
    int64_t tcIn = 0, tcOut = 0;
    // These defaults stand for fields a shorter layout lacks: a 40-byte record leaves version 1.0
    // and time format 1.
    int32_t vmaj = 1, vmin = 0, timeFormat = 1, fxIndex = -1, id = 0;
    bool haveId = true;
    // The texts have no initial value, so they may be used only after ReadHead has succeeded.
    wchar_t path[MEDIA_PATH_CHARS];
    wchar_t comment[MEDIA_TEXT_CHARS], tape[MEDIA_TAPENAME_CHARS], display[MEDIA_TEXT_CHARS];
};

// Over the chunk's stream or its bytes in memory, failing alike on a record cut short.
template <class SOURCE>
NKRESULT ReadHead(SOURCE& in, tMEDIAHEAD* h)
{
    const uint32_t size = in.Peek32();
    h->size = size;
    uint8_t rec[72] = {};
    uint32_t pathSize = 0, commentSize = 0, tapeSize = 0, displaySize = 0;
    // Only these sizes are accepted, all within the 72 bytes of rec, so the read below cannot
    // overrun it.
    switch (size) {
    case 72: case 64: case 56: case 48: case 40: case 24: break;
    default: return NK_E_RECORDSIZE;
    }
    NKRESULT hr = in.Read(rec, size);
    if (NK_FAILED(hr))
        return hr;
    h->flagWord = Get32(rec + 4);
    h->tcIn = GetI64(rec + 8);
    switch (size) {
    case 72:
    case 64:
        h->tcOut = GetI64(rec + 16);
        h->vmaj = static_cast<int32_t>(Get32(rec + 24));
        h->vmin = static_cast<int32_t>(Get32(rec + 28));
        h->timeFormat = static_cast<int32_t>(Get32(rec + 32));
        pathSize = Get32(rec + 36);
        commentSize = Get32(rec + 40);
        tapeSize = Get32(rec + 44);
        h->fxIndex = static_cast<int32_t>(Get32(rec + 48));
        h->plugins = Get32(rec + 52);
        h->streams = Get32(rec + 56);
        h->id = static_cast<int32_t>(Get32(rec + 60));
        // The 64-byte layout matches the 72-byte one except for the display name, whose size is
        // then 0.
        displaySize = size == 72 ? Get32(rec + 64) : 0;
        break;
    case 56:
        h->timeFormat = static_cast<int32_t>(Get32(rec + 16));
        pathSize = Get32(rec + 20);
        commentSize = Get32(rec + 24);
        tapeSize = Get32(rec + 28);
        h->fxIndex = static_cast<int32_t>(Get32(rec + 32));
        h->plugins = Get32(rec + 36);
        h->streams = Get32(rec + 40);
        h->id = static_cast<int32_t>(Get32(rec + 44));
        break;
    case 48:
        h->timeFormat = static_cast<int32_t>(Get32(rec + 16));
        pathSize = Get32(rec + 20);
        commentSize = Get32(rec + 24);
        h->fxIndex = static_cast<int32_t>(Get32(rec + 28));
        h->plugins = Get32(rec + 32);
        h->streams = Get32(rec + 36);
        h->id = static_cast<int32_t>(Get32(rec + 40));
        break;
    case 40:
        pathSize = Get32(rec + 16);
        commentSize = Get32(rec + 20);
        h->fxIndex = static_cast<int32_t>(Get32(rec + 24));
        h->plugins = Get32(rec + 28);
        h->streams = Get32(rec + 32);
        h->id = static_cast<int32_t>(Get32(rec + 36));
        break;
    case 24:
        pathSize = Get32(rec + 16);
        // The shortest layout stores no id, so the media keeps the one it has, and its flag word
        // is dropped.
        h->haveId = false;
        h->flagWord = 0;
        break;
    }
    // A media record must name its media. The size is tested before reading, and the text again
    // afterwards, as a nonzero size can still hold an empty string.
    if (!pathSize)
        return NK_E_BADDATA;
    hr = in.ReadText(h->path, 260, pathSize);
    if (NK_SUCCEEDED(hr))
        hr = in.ReadText(h->comment, 255, commentSize);
    if (NK_SUCCEEDED(hr))
        hr = in.ReadText(h->tape, MEDIA_TAPENAME_CHARS - 1, tapeSize);
    if (NK_SUCCEEDED(hr))
        hr = in.ReadText(h->display, MEDIA_TEXT_CHARS - 1, displaySize);
    if (NK_FAILED(hr))
        return hr;
    if (!h->path[0])
        return NK_E_BADDATA;
    return NK_S_OK;
}

// Opens the record's file on this thread, after the reading thread's other opens are done with
// their files (ahead may stand in line).
NKRESULT OpenHere(const wchar_t* path, tMEDIA** m, tMEDIAPOOL* pool, const tMEDIAREADAHEAD* ahead)
{
    // The callback comes first because it may have to wait for other opens to finish with the same
    // file.
    if (ahead && ahead->pfnBeforeOpen)
        ahead->pfnBeforeOpen(ahead->context, path);
    return Media_OpenForRead(path, m, pool);
}

// What a helper opened, taken by the read and numbered where an open here would be.
NKRESULT TakeOpened(tMEDIA** from, NKRESULT hr, tMEDIA** m)
{
    *m = *from;
    *from = nullptr;
    // Clearing the source pointer moves ownership to the reader, so Media_FreeOpened does not
    // destroy a media now in use.
    Media_NumberDetached(*m);
    return hr;
}

} // namespace

// Gets the stored path from a record in memory without opening anything. The whole head with its
// texts is parsed, so a record cut short there is refused as in the real read. On failure path is
// empty; it needs room for MEDIA_PATH_CHARS.
bool Media_ReadRecordPath(const uint8_t* bytes, uint32_t size, wchar_t* path)
{
    path[0] = 0;
    tMEDIAHEAD h;
    CRecordBytes in(bytes, size);
    if (!bytes || NK_FAILED(ReadHead(in, &h)))
        return false;
    wcscpy(path, h.path);
    return true;
}

// The helper thread's half of Media_ReadAhead: it opens the stored path, and if the file is not
// there, looks for it beside the project and opens that one. The results wait in out until the
// reader takes them.
void Media_OpenAhead(const wchar_t* path, const wchar_t* projectPath, bool (*mayOpenMoved)(void*, const wchar_t*),
                     void* context, tMEDIAOPENED* out)
{
    out->hr = Media_OpenDetached(path, &out->media, &out->left);
    // A file left alone is opened later by the reader. Errors other than a missing file are passed
    // on as they are, since a search would not help.
    if (out->left || out->hr != NK_E_NOTFOUND)
        return;
    wcscpy(out->moved, path);
    out->found = Media_RetargetPath(out->moved, projectPath, nullptr, nullptr, nullptr);
    // If opening the moved file is not allowed, movedOpened is not set here, and the reader opens
    // the file itself using the path found.
    if (out->found != NK_S_OK || wcscmp(out->moved, path) == 0 || !mayOpenMoved(context, out->moved))
        return;
    bool left = false;
    out->movedHr = Media_OpenDetached(out->moved, &out->movedMedia, &left);
    out->movedOpened = !left;
}

// Destroys whatever the read did not take, for instance when the pool or a shared record already
// supplied the media.
void Media_FreeOpened(tMEDIAOPENED* opened)
{
    Media_Destroy(opened->media);
    Media_Destroy(opened->movedMedia);
    opened->media = opened->movedMedia = nullptr;
}

NKRESULT Media_Read(IStream* stream, tMEDIAPOOL* pool, tMEDIA** out, const wchar_t* projectPath,
                    const wchar_t* newToOld, const wchar_t* oldToNew, int applyAll, int proxyState)
{
    return Media_ReadAhead(stream, pool, out, projectPath, newToOld, oldToNew, applyAll, proxyState, nullptr);
}

// Reads one media record and returns its media from the pool, opening and inserting it if needed.
// On success the pool owns the media and out merely points to it.
NKRESULT Media_ReadAhead(IStream* stream, tMEDIAPOOL* pool, tMEDIA** out, const wchar_t* projectPath,
                         const wchar_t* newToOld, const wchar_t* oldToNew, int applyAll, int proxyState,
                         const tMEDIAREADAHEAD* ahead)
{
    if (out)
        *out = nullptr;
    if (!stream || !pool)
        return NK_E_POINTER;
    tMEDIAHEAD head;
    CRecordStream in(stream);
    NKRESULT hr = ReadHead(in, &head);
    if (NK_FAILED(hr))
        return hr;
    const uint32_t size = head.size, flagWord = head.flagWord, streams = head.streams, plugins = head.plugins;
    const int64_t tcIn = head.tcIn, tcOut = head.tcOut;
    const int32_t vmaj = head.vmaj, vmin = head.vmin, timeFormat = head.timeFormat, fxIndex = head.fxIndex, id = head.id;
    const bool haveId = head.haveId;
    wchar_t* path = head.path;
    const wchar_t* comment = head.comment;
    const wchar_t* tape = head.tape;
    const wchar_t* display = head.display;
    tMEDIAOPENED* opened = ahead ? ahead->opened : nullptr;

    tMEDIA* m = nullptr;
    bool inserted = false;
    // A media already in the pool under this path is reused, but the stored settings below are
    // still applied to it.
    if (NK_FAILED(MediaPool_Find(pool, path, &m))) {
        // The file where it was stored is opened at once; only a file that is not there is
        // looked for where the project moved, so a file that stayed is not asked for twice.
        // A record the application holds for the same file is copied, not opened again.
        // A file a helper opened ahead is taken as it is (numbered now, as an open here would be).
        bool shared = Persist_TakeSharedMedia(pool, path, &m);
        const bool takeOpened = !shared && opened && !opened->left;
        if (shared)
            hr = NK_S_OK;
        else
            hr = takeOpened ? TakeOpened(&opened->media, opened->hr, &m) : OpenHere(path, &m, pool, ahead);
        if (!shared && hr == NK_S_OK)
            Persist_NoteFileIdentity(pool, m);
        bool pooled = false;   // the moved file's record is in the pool already
        if (hr == NK_E_NOTFOUND) {
            wchar_t moved[MEDIA_PATH_CHARS];
            wcscpy(moved, takeOpened ? opened->moved : path);
            NKRESULT found = takeOpened ? opened->found
                                        : Media_RetargetPath(moved, projectPath, newToOld, oldToNew, nullptr);
            if (NK_FAILED(found)) {
                Media_Destroy(m);
                return found;
            }
            // Only a path that really changed is opened again. Otherwise the media from the failed
            // open, if any, goes on as the offline one.
            if (found == NK_S_OK && wcscmp(moved, path) != 0) {
                Media_Destroy(m);
                m = nullptr;
                wcscpy(path, moved);
                // Another record may have brought in the moved file already; a second media for
                // the same path would be a duplicate.
                pooled = NK_SUCCEEDED(MediaPool_Find(pool, path, &m));
                if (!pooled && takeOpened && opened->movedOpened)
                    hr = TakeOpened(&opened->movedMedia, opened->movedHr, &m);
                else if (!pooled)
                    hr = OpenHere(path, &m, pool, ahead);
            }
        }
        if (!pooled) {
            // A file that is missing or cannot be opened does not end the read if a media came
            // back with the error: it is kept, so the project retains its settings. Other errors
            // end the read.
            if (NK_FAILED(hr) && hr != NK_E_NOTFOUND && hr != NK_E_OPENFAILED) {
                Media_Destroy(m);
                return hr;
            }
            if (!m)
                return hr;
            if (haveId)
                Media_RaiseIdCounter(id);
            hr = MediaPool_Insert(pool, m);
            if (NK_FAILED(hr)) {
                Media_Destroy(m);
                return hr;
            }
            // From here a failure must take the media out of the pool again, which only the call
            // that inserted it may do.
            inserted = true;
        }
    }
    if (haveId && id)
        m->nMediaId = id;
    m->dwFlags &= ~MEDIAF_RESTOREMARK;
    m->dwFlags |= MEDIAF_CHANGED;
    hr = Media_SetComment(m, comment[0] ? comment : nullptr);
    if (NK_SUCCEEDED(hr))
        hr = Media_SetTapeName(m, tape[0] ? tape : nullptr);
    // The name is set when the record has one or the media has one to be cleared.
    if (NK_SUCCEEDED(hr) && (display[0] || m->pszDisplayName))
        hr = Media_SetDisplayName(m, display[0] ? display : nullptr, 1);
    if (NK_SUCCEEDED(hr)) {
        m->dwFlags = (flagWord & 1) ? (m->dwFlags | MEDIAF_USERTIMECODE) : (m->dwFlags & ~MEDIAF_USERTIMECODE);
        m->tTimecodeIn = tcIn;
        // Shorter layouts hold no such value, so the media keeps its own.
        if (size >= 64)
            m->tFileTimecodeOut = tcOut;
        m->nVMaj = vmaj < 1 ? 1 : vmaj;
        m->nVMin = vmin < 0 ? 0 : vmin;
        m->nTimeFormat = timeFormat;
    }
    // A generated media's generator settings; damaged ones are refused and the generator keeps
    // its own. Only a record whose sizes cannot be read ends the read.
    if (NK_SUCCEEDED(hr) && Stream_PeekDword(stream) == kGeneratorRecord) {
        uint64_t left = 0;
        hr = Stream_GetLeft(stream, &left);
        if (NK_SUCCEEDED(hr))
            hr = MediaGen_LoadSettings(m, stream, left > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(left));
        if (hr == NK_E_PLUGINMISSING) {
            wchar_t label[64];
            Persist_AddDetail(NK_E_PLUGINMISSING, Media_LoadString(IDS_PERSIST_MEDIAGENERATOR, label, 64));
            hr = NK_S_OK;
        }
    }
    bool lastMatched = true;
    // A stream count the file cannot hold fails on the first short read, inside the chunk.
    for (uint32_t i = 0; i < streams && NK_SUCCEEDED(hr); ++i)
        hr = ApplyStreamRecord(m, stream, applyAll, proxyState, &lastMatched);
    if (NK_SUCCEEDED(hr)) {
        m->nMediaFxIndex = fxIndex;
        // The media's own video plug-ins, each bounded by what the record has left; one that cannot
        // be made stays as a missing plug-in keeping its bytes, and is reported.
        const tMEDIAMETAREADERS* readers = Media_GetMetaReaders();
        // A media reused from the pool may already have plug-ins; reading on top of them would
        // list them twice.
        if (m->pMediaFx && readers->pfnDestroyFxList)
            readers->pfnDestroyFxList(m->pMediaFx);
        m->pMediaFx = nullptr;
        uint64_t left = 0;
        // The count is checked against at least 16 bytes for each plug-in: with 40 bytes left, 2
        // pass and 3 are refused before any is read.
        if (plugins && (NK_FAILED(Stream_GetLeft(stream, &left)) || plugins > left / 16))
            hr = NK_E_BADDATA;
        for (uint32_t i = 0; i < plugins && NK_SUCCEEDED(hr); ++i)
            hr = VideoFxRecord_ReadCache(stream, reinterpret_cast<tNKLIST**>(&m->pMediaFx), m, VFXCHAIN_MEDIA,
                                         IDS_PERSIST_MEDIAFILTER);
    }
    if (NK_FAILED(hr)) {
        // A media that was in the pool before stays there, with whatever was set up to the
        // failure.
        if (inserted)
            MediaPool_EraseByPath(pool, m->szPath);
        return hr;
    }
    if (m->ppGenPlugInList)
        MediaGen_SyncStream(m);
    if (m->dwFlags & MEDIAF_IMAGESEQUENCE)
        m->dwFlags |= MEDIAF_RATECONFIRMED;
    // The pointer is set before the offline result, so a caller gets the media with
    // NK_S_MEDIAOFFLINE too.
    if (out)
        *out = m;
    if (m->dwFlags & MEDIAF_OFFLINE)
        return NK_S_MEDIAOFFLINE;
    return lastMatched || plugins ? NK_S_OK : NK_S_STREAMMISMATCH;
}
