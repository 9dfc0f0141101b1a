// Media records: opening a file or pseudo-file through its reader, its streams, its names and
// texts, and the online/offline state.
#include "media/media.h"
#include "media/media_detached.h"
#include "media/image_seq.h"
#include "framework/helpers.h"
#include "include/take.h"

#include "framework/mem.h"
#include "media/media_meta_readers.h"
#include "model/app_state.h"
#include "model/project_media.h"
#include "nkfileio.h"
#include "platform/fileio/fio_handle.h"
#include "resources/media_res.h"

#include <atomic>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

namespace {

// Holds the last id given out, so the first record gets 1 and 0 can mark a record that has no id
// yet. It is atomic because records may be constructed on several threads at once.
std::atomic<LONG> g_MediaIdCounter;

// Set while this thread opens a file for another thread's pool: no id is drawn and no reader but
// the manager's own is asked; t_Left tells that the open was declined for that reason.
thread_local bool t_Detached;
// Raised by OpenBuiltInReader and cleared by Media_OpenDetached before an open, so after the open
// it speaks of that one open on this thread.
thread_local bool t_Left;
// The check and its context belong to the thread that set them: a check installed on one thread
// has no effect on probes made by another.
thread_local PFNMEDIAABSENT t_AbsentCheck;
thread_local void* t_AbsentContext;

// A reader from the manager's own readers only, for a detached open (the handle is consumed);
// S_FALSE and t_Left set when the file is not for them or the manager cannot tell.
HRESULT OpenBuiltInReader(INkFileIOManager* manager, HANDLE file, const wchar_t* path, INkFileReader** out)
{
    *out = nullptr;
    // Not every manager offers this interface. Without it a detached open cannot go on, because
    // the general way through OpenReader may ask readers other than the manager's own.
    INkFileReaderBuiltIn* builtIn = nullptr;
    if (FAILED(manager->QueryInterface(IID_INkFileReaderBuiltIn, reinterpret_cast<void**>(&builtIn))) || !builtIn) {
        // INVALID_HANDLE_VALUE means the caller has no handle and wants the file opened by its
        // path. A real handle was handed over by the caller, so it has to be closed on this early
        // way out too.
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        t_Left = true;
        return S_FALSE;
    }
    HRESULT hr = builtIn->OpenBuiltInReader(file, path, out);
    builtIn->Release();
    // S_FALSE without a reader is a refusal, not a failure. The callers turn the missing reader
    // into NK_E_FAIL, so t_Left is what lets Media_OpenDetached tell "not for this thread" from a
    // broken file.
    if (hr == S_FALSE && !*out)
        t_Left = true;
    return hr;
}

// Packs four characters with the first one in the lowest byte: 'T','A','P','E' gives 0x45504154.
// The step through uint8_t keeps a negative char from spreading its sign bits over the other three
// bytes.
constexpr uint32_t FourCC(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

// Copies at most capacity - 1 characters and always ends the text: with capacity 5, "abcdef"
// becomes "abcd". A null text gives an empty one; a null buffer or a capacity below 1 leaves
// everything untouched.
void CopyBounded(wchar_t* buffer, int32_t capacity, const wchar_t* text)
{
    if (!buffer || capacity < 1)
        return;
    if (!text)
        text = L"";
    size_t n = wcslen(text);
    if (n > static_cast<size_t>(capacity) - 1)
        n = static_cast<size_t>(capacity) - 1;
    memcpy(buffer, text, n * sizeof(wchar_t));
    buffer[n] = 0;
}

// Sets a text buffer of a record, allocating it on first use; the text is cut to capacity - 2.
NKRESULT SetText(wchar_t** field, int32_t capacity, const wchar_t* text)
{
    // A field that was never set stays null when it is cleared again, so records without texts
    // cost no buffers. Once allocated, the buffer is kept and a null text merely empties it.
    if (!*field) {
        if (!text)
            return NK_S_OK;
        *field = static_cast<wchar_t*>(Mem_Alloc(static_cast<size_t>(capacity) * sizeof(wchar_t)));
        if (!*field)
            return NK_E_OUTOFMEMORY;
    }
    // The whole buffer is zeroed before the copy, so text must not point into this same field: it
    // would be wiped before it is read.
    memset(*field, 0, static_cast<size_t>(capacity) * sizeof(wchar_t));
    if (text)
        CopyBounded(*field, capacity - 1, text);
    return NK_S_OK;
}

// Sets the pointer to null after freeing, so a second call does nothing and SetText would allocate
// afresh.
void FreeText(wchar_t** field)
{
    if (*field) {
        Mem_Free(*field);
        *field = nullptr;
    }
}

// Used wherever the file may be about to change or go away: the points are dropped as a whole and
// the null pointer says that there are none.
void DropSnapPoints(tMEDIA* m)
{
    if (m->pSnapPoints) {
        NkList_Destroy(m->pSnapPoints);
        m->pSnapPoints = nullptr;
    }
}

// Stops peak building and lets go of the peaks of every audio stream.
void DiscardPeaks(tMEDIA* m)
{
    for (int32_t i = 0; i < Media_GetStreamCount(m); ++i) {
        tMEDIASTREAM* s = Media_GetStream(m, i);
        if (s->nType == MEDIASTREAM_AUDIO)
            Stream_StopPeaks(s, 0, 1);
    }
}

// Cuts at the last dot in place, but only when it lies beyond the first character of the file
// name. "clip.avi" becomes "clip"; ".avi" stays whole because its dot is the first character, and
// "a.b\clip" stays whole because its dot belongs to the folder.
void StripExtension(wchar_t* text)
{
    wchar_t* dot = wcsrchr(text, L'.');
    const wchar_t* name = Str_FileNamePart(text);
    if (dot && dot > name)
        *dot = 0;
}

// Picks the message for a failed open. A missing file and a changed stream layout have texts of
// their own; other codes share the general one, while the exact code is still kept by
// Media_SetError.
NKRESULT OpenFailureMessage(NKRESULT code)
{
    if (code == NK_E_NOTFOUND)
        return IDS_MEDIA_NOT_FOUND;
    if (code == NK_E_FORMATCONFLICT)
        return IDS_MEDIA_FORMAT_CONFLICT;
    return IDS_MEDIA_OPEN_ERROR;
}

void StoreFailure(tMEDIA* m, NKRESULT code)
{
    wchar_t text[512];
    Media_LoadString(static_cast<uint32_t>(OpenFailureMessage(code)), text, 512);
    Media_SetError(m, code, text);
}

// The stream number is put into the message by Media_FormatText, so the loaded text acts as a
// pattern and not as the final message.
void StoreStreamFailure(tMEDIA* m, NKRESULT code, int32_t messageId, int32_t stream)
{
    wchar_t format[256], text[300];
    Media_LoadString(static_cast<uint32_t>(messageId), format, 256);
    Media_FormatText(text, 300, format, stream);
    Media_SetError(m, code, text);
}

// The file name of the last image of a sequence (the first one's when it has no number).
void LastImageName(const wchar_t* pattern, int32_t count, wchar_t* out, int32_t capacity)
{
    // Frame names are counted from 0, so a sequence of 10 images asks for frame 9. With fewer than
    // two images, or a pattern from which no frame name can be made, the pattern itself serves as
    // the name.
    wchar_t last[MAX_PATH];
    if (count < 2 || !ImageSeq_FrameName(last, pattern, count - 1))
        CopyBounded(last, MAX_PATH, pattern);
    CopyBounded(out, capacity, Str_FileNamePart(last));
}

// Finds the record a subclip was cut from. The parent is looked up by the path inside the
// subclip's own pseudo-path, not held as a pointer, so the answer is null once the parent has left
// the pool. A null pool means the application's pool, and desc is filled as a by-product.
tMEDIA* ParentOf(const tMEDIA* m, const tMEDIAPOOL* pool, tMETADESC* desc)
{
    if (MetaPath_Parse(m->szPath, desc) != NK_S_OK || desc->nKind != METAKIND_SUBCLIP)
        return nullptr;
    if (!pool)
        pool = MediaPool_GetAppPool();
    tMEDIA* parent = nullptr;
    MediaPool_Find(pool, desc->szPayload, &parent);
    return parent;
}

// Callback for MediaPool_ForEachSubclip in Media_IsBusy: one busy subclip is enough to make its
// parent count as busy.
int SubclipBusy(tMEDIA* media, void*)
{
    return Media_IsBusy(media);
}

// The flags are asked before the path. The path is the fallback for offline pseudo-files:
// Media_OpenMeta sets the generator and image sequence flags only after a successful open, so a
// record that failed to open can be recognised by its path alone.
int32_t MetaKindOf(const tMEDIA* m)
{
    if (m->dwFlags & MEDIAF_GENERATED)
        return METAKIND_GENERATOR;
    if (m->dwFlags & MEDIAF_IMAGESEQUENCE)
        return METAKIND_IMAGESEQ;
    if (m->dwFlags & MEDIAF_SUBCLIP)
        return METAKIND_SUBCLIP;
    if (MetaPath_IsMeta(m->szPath)) {
        tMETADESC d;
        if (MetaPath_Parse(m->szPath, &d) == NK_S_OK)
            return d.nKind;
    }
    return METAKIND_NONE;
}

// The 64-bit id of an open file; false when the system cannot tell.
bool FileIdentity(HANDLE h, uint32_t* high, uint32_t* low)
{
    // FILE_ID_INFO (class 18), newer than the headers' target.
    struct {
        // The layout has to match what the system writes: an 8-byte volume number followed by a
        // 16-byte file id, 24 bytes together. The size passed to the call is that of this struct.
        ULONGLONG volume;
        BYTE id[16];
    } id = {};
    constexpr FILE_INFO_BY_HANDLE_CLASS kFileIdInfo = static_cast<FILE_INFO_BY_HANDLE_CLASS>(18);
    if (!GetFileInformationByHandleEx(h, kFileIdInfo, &id, sizeof(id))) {
        *high = *low = 0;
        return false;
    }
    uint64_t index = 0;
    // Only the first 8 of the 16 id bytes are kept, since the record has room for two 32-bit
    // halves. Both halves zero is the record's sign for "id not known".
    memcpy(&index, id.id, sizeof(index));
    *high = static_cast<uint32_t>(index >> 32);
    *low = static_cast<uint32_t>(index);
    return true;
}

// The probe of an ordinary file: writable when it opens for reading and writing unshared, else
// opened for reading; its last-write time against the stored one (NK_S_FALSE unchanged). With
// keep, a handle of the second kind is handed back instead of being closed: it is what the
// file's reader would open next (an unshared handle is never kept). Without askWritable the
// file is only opened for reading, and its writability is left unasked.
NKRESULT ProbeFile(tMEDIA* m, HANDLE* keep, bool askWritable = true)
{
    // Set before any way out, so the caller can test the handle whatever the result is.
    if (keep)
        *keep = INVALID_HANDLE_VALUE;
    // The thread's own check can spare the system calls for a file already known to be missing.
    if (Media_IsSurelyAbsent(m->szPath)) {
        m->bWritable = 0;
        return NK_E_NOTFOUND;
    }
    // The last-write time comes with the attributes by path: asked through a new handle it
    // costs a further round trip to the system (under Wine some 70 microseconds a file).
    // A file that is not there is not looked for twice.
    // The error mode of this thread only: files are probed on several threads at once.
    DWORD oldMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &oldMode);
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    if (!GetFileAttributesExW(m->szPath, GetFileExInfoStandard, &attributes)) {
        DWORD e = GetLastError();
        // Only these two errors prove that the file is missing. After another error, such as
        // refused access, the opens below still get their chance; the zeroed time then makes the
        // handle supply it.
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) {
            SetThreadErrorMode(oldMode, nullptr);
            m->bWritable = 0;
            return NK_E_NOTFOUND;
        }
        attributes.ftLastWriteTime = {};
    }
    // Sharing mode 0 means the open fails while someone else has the file open, so this asks
    // whether the file can be written right now, not merely whether its attributes allow it.
    HANDLE h = askWritable ? CreateFileW(m->szPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr)
                           : INVALID_HANDLE_VALUE;
    bool shared = false;
    if (h != INVALID_HANDLE_VALUE) {
        m->bWritable = 1;
    } else {
        m->bWritable = askWritable ? 0 : MEDIA_WRITABLE_UNASKED;
        // The same access, sharing and hint as the reader's own open.
        h = CreateFileW(m->szPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr);
        shared = true;
    }
    SetThreadErrorMode(oldMode, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return NK_E_NOTFOUND;
    FILETIME ft = attributes.ftLastWriteTime;
    // Attributes refused while the file opens (a folder that may not be listed): the handle
    // tells the time.
    BOOL ok = ft.dwLowDateTime || ft.dwHighDateTime || GetFileTime(h, nullptr, nullptr, &ft);
    // The size with the time; the file's id is not asked here (a query through the handle costs
    // some 0.25 ms a file under Wine): a reader that lists the folder notes it.
    uint64_t size = (static_cast<uint64_t>(attributes.nFileSizeHigh) << 32) | attributes.nFileSizeLow;
    // A handle is kept only when the time is known, the caller wants it and it was opened for
    // shared reading. In the other cases it is closed here, so the caller owes a close only for a
    // handle it actually received.
    if (ok && shared && keep)
        *keep = h;
    else
        CloseHandle(h);
    if (!ok)
        return NK_E_FAIL;
    // A newly constructed record has a zero time, so its first probe reports NK_S_OK. Later probes
    // give NK_S_FALSE while the last-write time stays the same.
    bool same = ft.dwLowDateTime == m->ftFile.dwLowDateTime && ft.dwHighDateTime == m->ftFile.dwHighDateTime;
    // The stored file id was noted for the earlier state of the file. With another time or size it
    // may belong to a different file under the same path, so it goes back to "not known".
    if (!same || size != m->nFileSize)
        m->dwFileIndexHigh = m->dwFileIndexLow = 0;
    m->ftFile = ft;
    m->nFileSize = size;
    return same ? NK_S_FALSE : NK_S_OK;
}

// A new reader becomes the record's: whether its file object offers metadata is noted.
// opened: the result of the reader's open; a reader of a damaged file says it reads only part of it.
void AdoptReader(tMEDIA* m, INkFileReader* reader, HRESULT opened)
{
    // Takes over the caller's reference without adding one: the record releases it in
    // Media_Destruct or Media_ReadAfresh, and the caller must not release it after this call.
    m->pReader = reader;
    Media_ForgetLoopAnswer(m);
    if (opened == NKFIO_S_READINPART)
        m->dwFlags |= MEDIAF_READINPART;
    else
        m->dwFlags &= ~MEDIAF_READINPART;
    // Only the presence of metadata is noted. Both objects asked for here are released again, and
    // whoever needs the metadata later fetches it anew.
    m->bReaderMetadata = 0;
    INkFileObject* file = nullptr;
    if (SUCCEEDED(reader->GetFileObject(&file)) && file) {
        INkMetadata* meta = nullptr;
        if (SUCCEEDED(file->GetMetadata(&meta)) && meta) {
            m->bReaderMetadata = 1;
            meta->Release();
        }
        file->Release();
    }
}

// The reader over a handle the probe kept, when the manager can take one; else the handle is
// closed and the reader opens the file by its path. The handle is consumed either way.
NKRESULT OpenReaderOnKept(tMEDIA* m, HANDLE kept)
{
    // Media_EnumStreams is meant to follow this call: when it succeeds with no reader set,
    // Media_GetReader opens the file by its path during the enumeration.
    INkFileIOManager* manager = Media_GetFileIOManager();
    INkFileReader* reader = nullptr;
    NKRESULT hr;
    if (manager && t_Detached) {
        hr = OpenBuiltInReader(manager, kept, m->szPath, &reader);
    } else {
        INkFileReaderOnHandle* onHandle = nullptr;
        if (!manager ||
            FAILED(manager->QueryInterface(IID_INkFileReaderOnHandle, reinterpret_cast<void**>(&onHandle))) ||
            !onHandle) {
            // Closing and reporting success is deliberate: pReader is still null, and that is the
            // sign for Media_GetReader to open by path.
            CloseHandle(kept);
            return NK_S_OK;
        }
        hr = onHandle->OpenReaderOnFile(kept, m->szPath, &reader);
        onHandle->Release();
    }
    if (FAILED(hr))
        return hr;
    // Also reached when a detached open was declined with S_FALSE: a success code without a reader
    // must not go on to the enumeration.
    if (!reader)
        return NK_E_FAIL;
    AdoptReader(m, reader, hr);
    return NK_S_OK;
}

// The result of an open or re-open that succeeded: a file read only in part says so in the code
// and the stored text; any other success drops the text.
NKRESULT FinishOpen(tMEDIA* m, NKRESULT hr)
{
    // Called after the streams are enumerated, because the text for a file read in part names the
    // longest stream length. NK_S_READINPART then replaces the code that came in, including
    // NK_S_SOMESTREAMS.
    if (!(m->dwFlags & MEDIAF_READINPART)) {
        Media_SetError(m, hr, nullptr);
        return hr;
    }
    wchar_t text[MEDIA_PATH_CHARS + 200];
    (void)Media_DescribeReadInPart(m, text, static_cast<int32_t>(sizeof(text) / sizeof(text[0])));
    Media_SetError(m, NK_S_READINPART, text);
    return NK_S_READINPART;
}

} // namespace

// Adding 1 to the old value makes the returned id equal to the counter's new value. Relaxed
// ordering is enough: the ids need to differ, but they order no other memory between threads.
int32_t Media_NextId()
{
    return g_MediaIdCounter.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Lifts the counter to an id already in use so that Media_NextId cannot hand it out again. With
// the counter at 5, a used id of 9 makes the next id 10; a used id of 3 changes nothing.
void Media_RaiseIdCounter(int32_t usedId)
{
    LONG cur = g_MediaIdCounter.load(std::memory_order_relaxed);
    // A failed exchange loads the current value into cur, so the loop tests again and stops as
    // soon as another thread has raised the counter far enough. It never lowers the counter.
    while (cur < usedId && !g_MediaIdCounter.compare_exchange_weak(cur, usedId, std::memory_order_relaxed)) {
    }
}

// ---- life ----

tMEDIA* Media_Construct()
{
    // The pointers not set below, such as pStreams, pReader and the texts, are later tested for
    // null before use, so the record counts on Mem_Alloc handing out zeroed memory.
    tMEDIA* m = static_cast<tMEDIA*>(Mem_Alloc(sizeof(tMEDIA)));
    if (!m)
        return nullptr;
    m->nKind = 8;
    // Detached records get their id later through Media_NumberDetached, so that the ids follow the
    // order in which the owner takes the records and not the timing of the threads.
    m->nMediaId = t_Detached ? 0 : Media_NextId();
    m->nTimeFormat = 1;
    m->nVMaj = 1;
    m->nMediaFxIndex = -1;
    m->nThumbnailFrame = -1;
    // A record starts offline; Media_EnumStreams clears the flag once the streams have been read.
    m->dwFlags = MEDIAF_OFFLINE | MEDIAF_CHANGED;
    return m;
}

// Frees what the record owns but not the record itself; Media_Destroy does both. The peaks go
// first because DiscardPeaks walks the stream list that is taken down right after.
void Media_Destruct(tMEDIA* m)
{
    if (!m)
        return;
    DiscardPeaks(m);
    if (m->pStreams) {
        for (int32_t i = 0; i < m->pStreams->nCount; ++i) {
            // The list stores pointers, so destroying the list alone would leave the stream
            // records behind: they are destructed and freed one by one before it.
            tMEDIASTREAM* s = Media_GetStream(m, i);
            Stream_Destruct(s);
            Mem_Free(s);
        }
        NkList_Destroy(m->pStreams);
        m->pStreams = nullptr;
    }
    SafeRelease(m->pReader);
    Media_ForgetLoopAnswer(m);
    // These two are only set to null here and not freed.
    m->ppGenPlugInList = nullptr;
    m->pGenChangeCounter = nullptr;
    DropSnapPoints(m);
    FreeText(&m->pszDisplayName);
    FreeText(&m->pszCaptureComment);
    FreeText(&m->pszRating);
    FreeText(&m->pszComment);
    FreeText(&m->pszTapeName);
    FreeText(&m->pszError);
    if (m->pLoadTags) {
        NkList_Destroy(m->pLoadTags);
        m->pLoadTags = nullptr;
    }
    // The effect list is destroyed through a registered function, since this code does not know
    // its layout. Without such a function the pointer is merely dropped.
    const tMEDIAMETAREADERS* readers = Media_GetMetaReaders();
    if (m->pMediaFx && readers->pfnDestroyFxList)
        readers->pfnDestroyFxList(m->pMediaFx);
    m->pMediaFx = nullptr;
}

void Media_Destroy(tMEDIA* m)
{
    if (!m)
        return;
    Media_Destruct(m);
    Mem_Free(m);
}

// True for a pseudo-file. An online record is judged by its flag alone; an offline one also by its
// path, because its open may have failed before the flag could be set.
int Media_IsMeta(const tMEDIA* m)
{
    if (!m)
        return 0;
    if (m->dwFlags & MEDIAF_META)
        return 1;
    return (m->dwFlags & MEDIAF_OFFLINE) && MetaPath_IsMeta(m->szPath);
}

// ---- opening ----

namespace {

// The common way of opening. Pseudo-paths go to Media_OpenMeta; an ordinary file is probed, given
// a reader and enumerated. When the file cannot be opened, *out still receives an offline record
// carrying the error, so a failure code does not mean there is nothing to destroy. *out stays null
// for bad arguments or when no record could be allocated.
NKRESULT OpenMedia(const wchar_t* path, tMEDIA** out, tMEDIAPOOL* pool, bool askWritable)
{
    if (!out)
        return NK_E_POINTER;
    *out = nullptr;
    if (!path || !*path)
        return NK_E_INVALIDARG;
    if (MetaPath_IsMeta(path))
        return Media_OpenMeta(path, out, pool);
    // A path that does not fit is refused and not cut, because a shortened path would name another
    // file.
    if (wcslen(path) >= MEDIA_PATH_CHARS)
        return NK_E_INVALIDARG;
    tMEDIA* m = Media_Construct();
    if (!m)
        return NK_E_OUTOFMEMORY;
    CopyBounded(m->szPath, MEDIA_PATH_CHARS, path);
    // A file that another handle holds open is probed through a shared handle: the reader takes
    // that one rather than opening the file again.
    HANDLE kept = INVALID_HANDLE_VALUE;
    NKRESULT hr = ProbeFile(m, &kept, askWritable);
    // Without a kept handle this step is skipped and Media_EnumStreams opens the reader by path
    // through Media_GetReader.
    if (NK_SUCCEEDED(hr) && kept != INVALID_HANDLE_VALUE)
        hr = OpenReaderOnKept(m, kept);
    if (NK_SUCCEEDED(hr))
        hr = Media_EnumStreams(m);
    if (NK_SUCCEEDED(hr)) {
        *out = m;
        return FinishOpen(m, hr);
    }
    // The exact code is stored in the record before the result is narrowed: the caller sees
    // NK_E_NOTFOUND or NK_E_OPENFAILED, while Media_GetError still gives the original.
    StoreFailure(m, hr);
    m->dwFlags |= MEDIAF_OFFLINE;
    *out = m;
    return hr == NK_E_NOTFOUND ? NK_E_NOTFOUND : NK_E_OPENFAILED;
}

} // namespace

NKRESULT Media_Open(const wchar_t* path, tMEDIA** out, tMEDIAPOOL* pool)
{
    return OpenMedia(path, out, pool, true);
}

// Opens without trying for write access. The record is then marked MEDIA_WRITABLE_UNASKED, and
// Media_IsWritable finds out when someone first asks.
NKRESULT Media_OpenForRead(const wchar_t* path, tMEDIA** out, tMEDIAPOOL* pool)
{
    return OpenMedia(path, out, pool, false);
}

// Answers from the stored value when there is one and otherwise asks the file once and stores the
// result, so a later change of access goes unnoticed here until the file is probed again.
bool Media_IsWritable(tMEDIA* m)
{
    if (!m)
        return false;
    if (m->bWritable != MEDIA_WRITABLE_UNASKED)
        return m->bWritable != 0;
    if (MetaPath_IsMeta(m->szPath)) {
        // A subclip's file is its parent's.
        tMETADESC d;
        tMEDIA* parent = (m->dwFlags & MEDIAF_SUBCLIP) ? ParentOf(m, nullptr, &d) : nullptr;
        // Generators and image sequences have no parent and come out as not writable. The test
        // against m keeps a record that is found as its own parent from calling itself without
        // end.
        m->bWritable = parent && parent != m && Media_IsWritable(parent) ? 1 : 0;
        return m->bWritable != 0;
    }
    // The record's open reader shares the file for reading and writing: beside it the open for
    // writing shares reading only.
    const bool readerOpen = m->pReader && !(m->dwFlags & MEDIAF_OFFLINE);
    DWORD oldMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &oldMode);
    // Windows checks sharing both ways: the record's reader holds read access, so this open must
    // share reading or it would fail because of the record itself. With no reader open, nothing is
    // shared and any other user of the file makes the answer 0.
    HANDLE h = CreateFileW(m->szPath, GENERIC_READ | GENERIC_WRITE, readerOpen ? FILE_SHARE_READ : 0, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    SetThreadErrorMode(oldMode, nullptr);
    m->bWritable = h != INVALID_HANDLE_VALUE ? 1 : 0;
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    // The handle was opened only to learn the answer and is already closed; nothing is written and
    // an existing file keeps its contents.
    return m->bWritable != 0;
}

// Opens a file on a worker thread without touching the shared id counter. With *left set, the
// owner has to open the file itself in the ordinary way; *out may still hold the offline record of
// the declined attempt and has to be destroyed.
NKRESULT Media_OpenDetached(const wchar_t* path, tMEDIA** out, bool* left)
{
    *left = false;
    if (out)
        *out = nullptr;
    // Pseudo-files are always left to the owner, because opening them can need the pool, and a
    // detached open is given none.
    if (path && MetaPath_IsMeta(path)) {
        *left = true;
        return NK_S_FALSE;
    }
    // The flag reaches Media_Construct and Media_GetReader through the thread and not through
    // parameters, so it must be cleared again right after the open; otherwise later records of
    // this thread would get no id.
    t_Detached = true;
    t_Left = false;
    NKRESULT hr = Media_OpenForRead(path, out, nullptr);
    t_Detached = false;
    *left = t_Left;
    return hr;
}

// To be called once by the owner when it takes a record from Media_OpenDetached; until then the
// media id is 0.
void Media_NumberDetached(tMEDIA* m)
{
    if (!m)
        return;
    // In the order Media_Construct and the streams' construction draw them.
    m->nMediaId = Media_NextId();
    for (int32_t i = 0; i < Media_GetStreamCount(m); ++i)
        Media_GetStream(m, i)->nStreamId = Stream_NewId();
}

bool Media_IsOpeningDetached()
{
    return t_Detached;
}

// Installs a check for the current thread and hands back the old pair, so a caller can put it back
// when done and such uses can be nested. A null check turns the question off.
void Media_SetAbsentCheck(PFNMEDIAABSENT check, void* context, PFNMEDIAABSENT* oldCheck, void** oldContext)
{
    if (oldCheck)
        *oldCheck = t_AbsentCheck;
    if (oldContext)
        *oldContext = t_AbsentContext;
    t_AbsentCheck = check;
    t_AbsentContext = context;
}

// False means "not known to be missing", not "present": without a check set the answer is always
// false and the file has to be probed.
bool Media_IsSurelyAbsent(const wchar_t* path)
{
    return t_AbsentCheck && path && t_AbsentCheck(t_AbsentContext, path);
}

// Opens a pseudo-file: the path is parsed into a description, the function registered for its kind
// gives the record its reader, and the streams are then enumerated as for an ordinary file. On
// failure, a missing source or reader leaves an offline record in *out; other errors destroy the
// record and leave *out null.
NKRESULT Media_OpenMeta(const wchar_t* path, tMEDIA** out, tMEDIAPOOL* pool)
{
    if (!out)
        return NK_E_POINTER;
    *out = nullptr;
    if (!path || wcslen(path) >= MEDIA_PATH_CHARS)
        return NK_E_INVALIDARG;
    tMEDIA* m = Media_Construct();
    if (!m)
        return NK_E_OUTOFMEMORY;
    CopyBounded(m->szPath, MEDIA_PATH_CHARS, path);
    tMETADESC desc;
    NKRESULT hr = MetaPath_Parse(path, &desc);
    if (NK_SUCCEEDED(hr) && desc.nKind == METAKIND_GENERATOR) {
        // Two generators may be named by their plain names; they are replaced by their ids,
        // ignoring case. Only the parsed description changes, and the record keeps the path as it
        // was given.
        if (_wcsicmp(desc.szPayload, L"Text Surface") == 0)
            wcscpy(desc.szPayload, L"{B95592D6-8A2E-11d2-95F4-00C04F8EDC2D}");
        else if (_wcsicmp(desc.szPayload, L"Test Pattern Surface") == 0)
            wcscpy(desc.szPayload, L"{6D45EE23-8B30-11d2-95F5-00C04F8EDC2D}");
    }
    const tMEDIAMETAREADERS* readers = Media_GetMetaReaders();
    if (NK_SUCCEEDED(hr)) {
        PFNMEDIAOPENMETA open = nullptr;
        switch (desc.nKind) {
        case METAKIND_GENERATOR: open = readers->pfnOpenGenerator; break;
        case METAKIND_IMAGESEQ: open = readers->pfnOpenImageSequence; break;
        case METAKIND_SUBCLIP:
            // Set before the open function runs, and kept if it fails: an offline subclip still
            // needs its flag and range so that its parent can be found and Media_Reopen can try
            // again.
            m->dwFlags |= MEDIAF_SUBCLIP;
            m->bReversed = desc.sub.bReversed;
            m->tSubclipStart = desc.sub.tStart;
            m->tSubclipLength = desc.sub.tLength;
            open = readers->pfnOpenSubclip;
            break;
        default: hr = NK_E_INVALIDARG; break;
        }
        // A kind whose function is not registered gives NK_E_NOREADER, which below counts as a
        // missing reader and keeps the record.
        if (NK_SUCCEEDED(hr))
            hr = open ? open(m, &desc, pool) : NK_E_NOREADER;
    }
    if (NK_SUCCEEDED(hr))
        hr = Media_EnumStreams(m);
    if (NK_FAILED(hr)) {
        StoreFailure(m, hr);
        m->dwFlags |= MEDIAF_OFFLINE;
        if (hr == NK_E_NOTFOUND || hr == NK_E_NOREADER) {
            // A pseudo-file whose source or reader is missing stays as an offline record.
            *out = m;
            return hr == NK_E_NOREADER ? NK_E_OPENFAILED : hr;
        }
        Media_Destroy(m);
        return hr;
    }
    // These flags are set only after success, which is why MetaKindOf falls back on the path for
    // records that failed.
    if (desc.nKind == METAKIND_GENERATOR) {
        m->dwFlags |= MEDIAF_GENERATED;
        if (readers->pfnAfterGeneratorOpen)
            readers->pfnAfterGeneratorOpen(m);
    } else if (desc.nKind == METAKIND_IMAGESEQ) {
        m->dwFlags |= MEDIAF_IMAGESEQUENCE;
    }
    *out = m;
    return hr;
}

// Tells whether the source has changed since it was last looked at: NK_S_OK for changed,
// NK_S_FALSE for unchanged, or a failure. Media_Reopen uses the answer to decide whether the
// streams must be read again.
NKRESULT Media_CheckFile(tMEDIA* m)
{
    if (!m)
        return NK_E_POINTER;
    if (!MetaPath_IsMeta(m->szPath))
        return ProbeFile(m, nullptr);
    if (!(m->dwFlags & MEDIAF_SUBCLIP)) {
        tMETADESC d;
        MetaPath_Parse(m->szPath, &d);
        // A generator has no file that could change. An image sequence is reported as changed each
        // time, so a reopen enumerates its streams again.
        return d.nKind == METAKIND_GENERATOR ? NK_S_FALSE : NK_S_OK;
    }
    tMETADESC d;
    tMEDIA* parent = ParentOf(m, nullptr, &d);
    if (!parent)
        return NK_S_FALSE;
    // The parent's stored time is compared below, so an offline parent is opened again first; this
    // also refreshes its time. An online parent is taken as it stands.
    if (parent->dwFlags & MEDIAF_OFFLINE)
        Media_Reopen(parent, 0);
    m->bWritable = parent->bWritable;
    if (parent->ftFile.dwLowDateTime == m->ftFile.dwLowDateTime &&
        parent->ftFile.dwHighDateTime == m->ftFile.dwHighDateTime)
        return NK_S_FALSE;
    // The subclip keeps a copy of its parent's time. Storing the new one means the same change is
    // reported once, not at every check.
    m->ftFile = parent->ftFile;
    return NK_S_OK;
}

bool Media_IsShareable(const tMEDIA* m)
{
    const uint32_t refuse = MEDIAF_OFFLINE | MEDIAF_RECORDING | MEDIAF_META | MEDIAF_READINPART;
    // A record without a reader that is online is a closed copy, its file's id noted when a
    // listing showed the file it copies.
    return m && !(m->dwFlags & refuse) && (m->pReader || m->dwFileIndexHigh || m->dwFileIndexLow) && m->nFileSize &&
           Media_GetStreamCount(m) > 0 &&
           !MetaPath_IsMeta(m->szPath);
}

// Compares the file on disk with what the record noted: id, size and last-write time must all
// agree. A doubt of any kind, such as an unknown id, a zero size or a file that cannot be opened,
// gives false, so the answer errs towards "changed".
bool Media_FileUnchanged(const tMEDIA* m)
{
    if (!m || !m->nFileSize || !(m->dwFileIndexHigh || m->dwFileIndexLow) || MetaPath_IsMeta(m->szPath))
        return false;
    UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // Asks for attributes only and shares everything, deletion included, so the question neither
    // fails because of other users of the file nor gets in their way.
    HANDLE h = CreateFileW(m->szPath, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    SetErrorMode(oldMode);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    uint32_t high = 0, low = 0;
    FILE_BASIC_INFO basic = {};
    FILE_STANDARD_INFO standard = {};
    // All three answers come from one handle, so they describe the same file even if the path is
    // given to another one meanwhile.
    bool ok = FileIdentity(h, &high, &low) &&
              GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof(basic)) &&
              GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof(standard));
    CloseHandle(h);
    FILETIME written = {basic.LastWriteTime.LowPart, static_cast<DWORD>(basic.LastWriteTime.HighPart)};
    return ok && high == m->dwFileIndexHigh && low == m->dwFileIndexLow &&
           static_cast<uint64_t>(standard.EndOfFile.QuadPart) == m->nFileSize &&
           CompareFileTime(&written, &m->ftFile) == 0;
}

// Hands out the record's reader with a reference of the caller's own, which the caller must
// release. The reader is created at the first request and then shared by later ones.
NKRESULT Media_GetReader(tMEDIA* m, INkFileReader** out)
{
    if (!out)
        return NK_E_POINTER;
    *out = nullptr;
    if (!m)
        return NK_E_POINTER;
    if (!m->pReader) {
        // A pseudo-path means nothing to the file manager: such a record gets its reader from the
        // functions used in Media_OpenMeta and Media_Reopen, so a missing one cannot be made here.
        if (MetaPath_IsMeta(m->szPath))
            return NK_E_FAIL;
        INkFileIOManager* manager = Media_GetFileIOManager();
        if (!manager)
            return NK_E_UNEXPECTED;
        INkFileReader* reader = nullptr;
        NKRESULT hr = t_Detached ? OpenBuiltInReader(manager, INVALID_HANDLE_VALUE, m->szPath, &reader)
                                 : manager->OpenReader(m->szPath, &reader);
        if (FAILED(hr))
            return hr;
        if (!reader)
            return NK_E_FAIL;
        // The code is passed along because a success may be NKFIO_S_READINPART, which AdoptReader
        // turns into the record's flag.
        AdoptReader(m, reader, hr);
    }
    m->pReader->AddRef();
    *out = m->pReader;
    return NK_S_OK;
}

// Brings the stream list into line with the reader. Stream records that exist are matched and
// filled again, so pointers to them stay valid over a reopen; missing ones are added. Streams that
// cannot be used stay in the list with their flags set, and the result is then NK_S_SOMESTREAMS
// where a format could not be read or set up.
NKRESULT Media_EnumStreams(tMEDIA* m)
{
    INkFileReader* reader = nullptr;
    NKRESULT hr = Media_GetReader(m, &reader);
    if (FAILED(hr))
        return hr;
    int32_t count = 0;
    hr = reader->GetStreamCount(&count);
    if (FAILED(hr)) {
        reader->Release();
        return hr;
    }
    // The upper limit matches the size of the reused array below, which is indexed by position in
    // the list.
    if (count < 0 || count > 256) {
        reader->Release();
        return NK_E_BADDATA;
    }
    bool existed = m->pStreams != nullptr && m->pStreams->nCount > 0;
    if (!m->pStreams && NK_FAILED(NkList_CreateExZ(&m->pStreams, -1, -1, -1, 0, 0, nullptr, nullptr))) {
        reader->Release();
        return NK_E_OUTOFMEMORY;
    }
    // A file that now has another number of streams is not fitted to the old list, since events
    // may refer to the streams by their place: the caller gets a format conflict and the list
    // stays as it was.
    if (existed && m->pStreams->nCount != count) {
        reader->Release();
        return NK_E_FORMATCONFLICT;
    }
    bool partly = false;
    // Records reused in this pass, so that each is matched once.
    bool reused[256] = {};
    // Both buffers serve all streams of the pass and only grow, so a later stream with a smaller
    // format costs no new allocation. They are freed once after the loop.
    uint8_t* format = nullptr;
    uint8_t* extra = nullptr;
    uint32_t formatCap = 0, extraCap = 0;
    hr = NK_S_OK;
    for (int32_t i = 0; i < count && NK_SUCCEEDED(hr); ++i) {
        int32_t readerType = 0, typeIndex = 0;
        if (FAILED(reader->GetStreamType(i, &readerType, &typeIndex))) {
            // A placeholder: the next unused record of type 0, or a new one without format area.
            tMEDIASTREAM* ph = nullptr;
            for (int32_t j = 0; j < m->pStreams->nCount; ++j) {
                tMEDIASTREAM* s = Media_GetStream(m, j);
                // Unknown streams have no type index to be found by, so they are matched in list
                // order. The reused mark keeps two of them from landing on the same record.
                if (s->nType == MEDIASTREAM_UNKNOWN && !reused[j]) {
                    ph = s;
                    reused[j] = true;
                    break;
                }
            }
            if (!ph) {
                ph = Stream_Construct(MEDIASTREAM_UNKNOWN, 0);
                if (!ph || NK_FAILED(NkList_InsertList(m->pStreams, -1, &ph, 1))) {
                    Mem_Free(ph);
                    hr = NK_E_OUTOFMEMORY;
                    break;
                }
                ph->pMedia = m;
                reused[m->pStreams->nCount - 1] = true;
            }
            ph->dwFlags |= STREAMF_UNUSABLE;
            ph->nStreamNumber = i;
            continue;
        }
        int32_t type = readerType == NKFIO_STREAM_AUDIO   ? MEDIASTREAM_AUDIO
                       : readerType == NKFIO_STREAM_VIDEO ? MEDIASTREAM_VIDEO
                       : readerType == 4                  ? MEDIASTREAM_TYPE4
                       : readerType == 8                  ? MEDIASTREAM_TYPE5
                                                          : MEDIASTREAM_UNKNOWN;
        // The format is read in two calls: the first, without buffers, tells the sizes, and the
        // second fills buffers of at least these sizes.
        tNKFORMATREQUEST req = {};
        bool formatRead = SUCCEEDED(reader->GetStreamFormat(&req, i, 1));
        if (formatRead) {
            // Sizes are bounded: a format record beyond 64 KB is not a format.
            if (req.cbFormat > 65536 || req.cbExtra > 65536) {
                formatRead = false;
            } else {
                if (req.cbFormat > formatCap) {
                    Mem_Free(format);
                    format = static_cast<uint8_t*>(Mem_Alloc(req.cbFormat));
                    formatCap = format ? req.cbFormat : 0;
                }
                if (req.cbExtra > extraCap) {
                    Mem_Free(extra);
                    extra = static_cast<uint8_t*>(Mem_Alloc(req.cbExtra));
                    extraCap = extra ? req.cbExtra : 0;
                }
                if ((req.cbFormat && !format) || (req.cbExtra && !extra)) {
                    hr = NK_E_OUTOFMEMORY;
                    break;
                }
                uint32_t wantFormat = req.cbFormat, wantExtra = req.cbExtra;
                // The request is cleared before the second call, so the wanted sizes are saved
                // first. They are compared afterwards, and a reader that now reports more than it
                // announced is treated as having no readable format.
                req = {};
                req.pFormat = format;
                req.cbFormatCap = formatCap;
                req.pExtra = extra;
                req.cbExtraCap = extraCap;
                formatRead = SUCCEEDED(reader->GetStreamFormat(&req, i, 1)) && req.cbFormat <= wantFormat &&
                             req.cbExtra <= wantExtra;
            }
        }
        uint32_t minimum = type == MEDIASTREAM_AUDIO ? MEDIA_AUDIOFORMAT_BYTES
                           : type == MEDIASTREAM_VIDEO ? MEDIA_VIDEOFORMAT_BYTES
                                                       : 0;
        // The area is at least the standard size for audio and video, even when the reader's
        // format is shorter or could not be read. With a minimum of 40 bytes, a format of 16 gets
        // 40 and one of 60 gets 60.
        uint32_t areaSize = formatRead ? (req.cbFormat > minimum ? req.cbFormat : minimum) : minimum;
        // Matched by type and place within the type, not by place in the file, so a stream keeps
        // its record even if the reader lists the streams in another order.
        tMEDIASTREAM* s = Media_FindNthStream(m, type, typeIndex);
        int32_t listIndex = -1;
        if (s) {
            listIndex = NkList_FindSpecificItemRange(m->pStreams, 0, -1, s);
            // An existing audio stream may still hold objects from before; they are let go before
            // the stream is set up from this reader.
            if (type == MEDIASTREAM_AUDIO)
                Stream_ReleaseInterfaces(s);
        } else {
            s = Stream_Construct(type, areaSize);
            if (!s || NK_FAILED(NkList_InsertList(m->pStreams, -1, &s, 1))) {
                Mem_Free(s);
                hr = NK_E_OUTOFMEMORY;
                break;
            }
            listIndex = m->pStreams->nCount - 1;
        }
        if (listIndex >= 0 && listIndex < 256)
            reused[listIndex] = true;
        s->nType = type;
        s->nStreamNumber = i;
        s->nTypeIndex = typeIndex;
        s->pMedia = m;
        if (formatRead) {
            int32_t messageId = 0;
            NKRESULT sr = Stream_InitFromReader(s, m, reader, &req, &messageId);
            if (FAILED(sr)) {
                StoreStreamFailure(m, sr, messageId ? messageId : IDS_MEDIA_STREAM_ERROR, i);
                partly = true;
            }
        } else {
            // The stream stays in the list although it cannot be decoded, so the numbering of the
            // others holds and the other streams remain usable.
            StoreStreamFailure(m, NK_E_NOCODEC,
                               type == MEDIASTREAM_VIDEO ? IDS_MEDIA_STREAM_NOVIDEOCODEC : IDS_MEDIA_STREAM_NOAUDIOCODEC, i);
            s->dwFlags |= STREAMF_UNUSABLE | STREAMF_FAILED;
            partly = true;
        }
    }
    Mem_Free(format);
    Mem_Free(extra);
    reader->Release();
    if (NK_FAILED(hr))
        return hr;
    // The offline flag is cleared before the two calls below because Media_AlignAudioToVideo does
    // nothing for an offline record.
    m->dwFlags &= ~MEDIAF_OFFLINE;
    Media_ReadCaptureInfo(m);
    Media_AlignAudioToVideo(m);
    return partly ? NK_S_SOMESTREAMS : NK_S_OK;
}

namespace {

// The proxies closed with the file are opened again. One that cannot be is let go: a stream that
// needs it waits for a new one, one that only gains from it reads its own file.
void ReconnectProxies(tMEDIA* m)
{
    for (int32_t i = 0; i < Media_GetStreamCount(m); ++i) {
        tMEDIASTREAM* s = Media_GetStream(m, i);
        // Streams without a proxy reader are passed over: there is nothing to connect again.
        if (s->nType != MEDIASTREAM_AUDIO || !(s->dwFlags & STREAMF_PROXY) || !s->pProxyReader)
            continue;
        HRESULT hr = s->pProxyReader->Reconnect();
        // S_FALSE from Reconnect means the reader has to be opened in full, the same rule that
        // Media_Reopen follows for the media's own reader.
        if (hr == S_FALSE)
            hr = s->pProxyReader->Open(12, 32);
        if (FAILED(hr)) {
            Stream_ReleaseInterfaces(s);
            if (s->dwFlags & STREAMF_PROXYOPTIONAL)
                s->dwFlags &= ~(STREAMF_UNUSABLE | STREAMF_FAILED);
            else
                s->dwFlags |= STREAMF_UNUSABLE;
        }
    }
}

} // namespace

// Brings a record online again. The source is checked first, a missing reader is made, the reader
// is connected and the streams are read again if anything changed. With force set, an unchanged
// file is treated as a changed one.
NKRESULT Media_Reopen(tMEDIA* m, int force)
{
    if (!m)
        return NK_E_POINTER;
    DropSnapPoints(m);
    if (m->dwFlags & MEDIAF_RECORDING)
        return NK_E_RECORDING;
    // Open again, or offline for a reason of its own from here on; what the file says is asked again.
    m->dwFlags &= ~MEDIAF_RELEASED;
    Media_ForgetLoopAnswer(m);
    // For a subclip this may reopen the parent first, so one call can bring two records online.
    NKRESULT check = Media_CheckFile(m);
    if (NK_FAILED(check)) {
        DiscardPeaks(m);
        m->dwFlags |= MEDIAF_CONTENTCHANGED;
        StoreFailure(m, check);
        return check;
    }
    // NK_S_FALSE from the check means unchanged; in that case peaks and stream setup are kept and
    // only the proxies are connected again.
    bool changed = check == NK_S_OK || force;
    NKRESULT hr = NK_S_OK;
    if (!m->pReader) {
        const tMEDIAMETAREADERS* readers = Media_GetMetaReaders();
        if (m->dwFlags & MEDIAF_SUBCLIP) {
            tMETADESC d;
            hr = MetaPath_Parse(m->szPath, &d);
            if (NK_SUCCEEDED(hr))
                hr = readers->pfnOpenSubclip ? readers->pfnOpenSubclip(m, &d, MediaPool_GetAppPool()) : NK_E_NOREADER;
        } else if (MetaPath_IsMeta(m->szPath)) {
            tMETADESC d;
            hr = MetaPath_Parse(m->szPath, &d);
            PFNMEDIAOPENMETA open = d.nKind == METAKIND_GENERATOR  ? readers->pfnOpenGenerator
                                    : d.nKind == METAKIND_IMAGESEQ ? readers->pfnOpenImageSequence
                                                                   : nullptr;
            if (NK_SUCCEEDED(hr))
                hr = open ? open(m, &d, MediaPool_GetAppPool()) : NK_E_NOREADER;
        } else {
            INkFileReader* r = nullptr;
            hr = Media_GetReader(m, &r);
            // Media_GetReader stored the reader in the record and added a reference for the
            // caller. Only that second one is given up here.
            SafeRelease(r);
        }
        if (NK_FAILED(hr)) {
            StoreFailure(m, hr);
            return hr;
        }
        // A fresh reader: every stream needs its objects again.
        changed = true;
    }
    if (changed) {
        // Peaks were built from the old contents and would no longer fit the sound.
        DiscardPeaks(m);
        m->dwFlags |= MEDIAF_CONTENTCHANGED;
    }
    hr = m->pReader->Reconnect();
    // A reader that cannot simply pick up its file again says so with NK_S_FALSE and is then
    // opened in full. The mode depends on whether the service reports overlapped I/O as disabled.
    if (hr == NK_S_FALSE) {
        const tMEDIASERVICES* sv = Media_GetServices();
        int32_t mode = (sv->pfnReaderDisableOverlappedIO && sv->pfnReaderDisableOverlappedIO()) ? 4 : 12;
        hr = m->pReader->Open(mode, 32);
    }
    if (NK_SUCCEEDED(hr)) {
        m->dwFlags &= ~(MEDIAF_OFFLINE | MEDIAF_LEFTOFFLINE);
        m->dwFlags |= MEDIAF_CHANGED;
        hr = NK_S_OK;
        if (changed)
            hr = Media_EnumStreams(m);
        else
            ReconnectProxies(m);
    }
    if (NK_SUCCEEDED(hr))
        return FinishOpen(m, hr);
    m->dwFlags |= MEDIAF_OFFLINE;
    StoreFailure(m, hr);
    return hr;
}

// Reads the file again from nothing by giving up the reader first. The recording and busy tests
// have to come before that, because afterwards the record has no reader to go back to.
NKRESULT Media_ReadAfresh(tMEDIA* m)
{
    if (!m)
        return NK_E_POINTER;
    if (m->dwFlags & MEDIAF_RECORDING)
        return NK_E_RECORDING;
    if (Media_IsBusy(m))
        return NK_E_MEDIABUSY;
    // A reader keeps what it parsed of the file it opened: a new one reads the file as it is now.
    SafeRelease(m->pReader);
    return Media_Reopen(m, 1);
}

// Busy means that a stream is building its proxy or is being previewed, or that the same holds for
// a subclip of this media. Media_CloseFile and Media_ReadAfresh refuse to work on a busy record.
int Media_IsBusy(const tMEDIA* m)
{
    if (!m)
        return 0;
    const tMEDIASERVICES* sv = Media_GetServices();
    for (int32_t i = 0; i < Media_GetStreamCount(m); ++i) {
        const tMEDIASTREAM* s = Media_GetStream(m, i);
        if (s->nType == MEDIASTREAM_AUDIO && (s->dwFlags & STREAMF_PROXYBUILDING))
            return 1;
        if (sv->pfnTransportIsPreviewing && sv->pfnTransportIsPreviewing(s))
            return 1;
    }
    // Only ordinary files ask their subclips. A subclip stops here, which ends the mutual calls
    // between this function and SubclipBusy after one level.
    if (!(m->dwFlags & MEDIAF_SUBCLIP) && !MetaPath_IsMeta(m->szPath)) {
        tMEDIAPOOL* app = MediaPool_GetAppPool();
        if (app && MediaPool_ForEachSubclip(app, m->szPath, SubclipBusy, nullptr))
            return 1;
    }
    return 0;
}

// Takes the file offline but keeps the reader object and the streams, so Media_Reopen can connect
// the same reader again. It refuses while recording or while the media is busy.
NKRESULT Media_CloseFile(tMEDIA* m, int closeProxies)
{
    if (!m)
        return NK_E_POINTER;
    DropSnapPoints(m);
    if (m->dwFlags & MEDIAF_RECORDING)
        return NK_E_RECORDING;
    App_BeginBusy();
    NKRESULT hr = NK_S_OK;
    if (Media_IsBusy(m)) {
        // App_BeginBusy has to be matched on this early way out as well as at the end.
        App_EndBusy();
        return NK_E_MEDIABUSY;
    }
    for (int32_t i = 0; i < Media_GetStreamCount(m); ++i) {
        tMEDIASTREAM* s = Media_GetStream(m, i);
        if (s->nType == MEDIASTREAM_AUDIO && closeProxies && (s->dwFlags & STREAMF_PROXY) && s->pProxyReader)
            s->pProxyReader->Close();
        // A cancelled proxy marked the stream as unusable. Once nobody uses the media the marks
        // are cleared, so a later use starts afresh.
        if (m->nUseCount == 0 && (s->dwFlags & STREAMF_PROXYCANCELLED))
            s->dwFlags &= ~(STREAMF_UNUSABLE | STREAMF_FAILED | STREAMF_PROXYCANCELLED);
    }
    m->dwFlags |= MEDIAF_OFFLINE | MEDIAF_CHANGED;
    Media_ForgetLoopAnswer(m);
    if (m->pReader) {
        hr = m->pReader->Close();
        // The file is still open if the reader could not close it, so the record must not stay
        // marked as offline.
        if (FAILED(hr))
            m->dwFlags &= ~(MEDIAF_OFFLINE | MEDIAF_CHANGED);
        else
            hr = NK_S_OK;
    }
    App_EndBusy();
    return hr;
}

// Makes audio that ends within one frame of the longest video end with it. At 25 frames a second a
// frame is 400000 units of 100 ns; with video of 100000000 units, audio of 99800000 lies within
// the range and is set to the video's length, which is 480000 samples at 48000 Hz.
void Media_AlignAudioToVideo(tMEDIA* m)
{
    if (!m || !m->pReader || (m->dwFlags & MEDIAF_OFFLINE))
        return;
    int64_t longest = -1;
    int64_t frame = 0;
    for (int32_t i = 0; i < Media_GetStreamCount(m); ++i) {
        tMEDIASTREAM* s = Media_GetStream(m, i);
        // Still images have a frame rate of 0 and are passed over: they have no frame length, and
        // the division below would fail on them.
        if (s->nType != MEDIASTREAM_VIDEO || (s->dwFlags & STREAMF_FAILED) || !(s->video.desc.dFrameRate > 0.0))
            continue;
        if (s->tLength > longest)
            longest = s->tLength;
        int64_t d = static_cast<int64_t>(floor(1e7 / s->video.desc.dFrameRate + 0.5));
        if (d > frame)
            frame = d;
    }
    // No usable video was found, so there is nothing to align to.
    if (longest < 0)
        return;
    for (int32_t i = 0; i < Media_GetStreamCount(m); ++i) {
        tMEDIASTREAM* s = Media_GetStream(m, i);
        if (s->nType != MEDIASTREAM_AUDIO || (s->dwFlags & STREAMF_FAILED) || !s->audio.pFormat)
            continue;
        uint32_t rate = s->audio.pFormat->nSamplesPerSec;
        if (s->tLength >= longest - frame && s->tLength <= longest + frame) {
            // The count is worked out from the video's length first and the length then from the
            // count, so both describe a whole number of samples.
            s->audio.nSampleCount = Media_TimeToSamples(longest, rate);
            s->tLength = Media_SamplesToTime(s->audio.nSampleCount, rate);
        }
        if (s->tLength > longest && s->audio.nSampleCount > 0) {
            s->audio.nSampleCount -= 1;
            s->tLength = Media_SamplesToTime(s->audio.nSampleCount, rate);
        }
    }
}

// A frame rate of exactly 0 is the mark of a still image. Only the first video stream is asked,
// and media without video is not a still.
int Media_IsStillImage(const tMEDIA* m)
{
    const tMEDIASTREAM* v = Media_FindStream(m, MEDIASTREAM_VIDEO);
    return v && v->video.desc.dFrameRate == 0.0;
}

// ---- streams ----

int32_t Media_GetStreamCount(const tMEDIA* m)
{
    // A null record or one without a list counts as having no streams, so loops over the count
    // need no test of their own.
    return m && m->pStreams ? m->pStreams->nCount : 0;
}

tMEDIASTREAM* Media_GetStream(const tMEDIA* m, int32_t index)
{
    if (!m || !m->pStreams || index < 0 || index >= m->pStreams->nCount)
        return nullptr;
    // The list holds pointers to streams, so the item's address is a pointer to that pointer and
    // is followed once.
    return *static_cast<tMEDIASTREAM**>(NkList_GetItemAddress(m->pStreams, index));
}

// n counts among the streams of one type, starting at 0, and not over the whole list.
tMEDIASTREAM* Media_FindNthStream(const tMEDIA* m, int32_t type, int32_t n)
{
    for (int32_t i = 0; i < Media_GetStreamCount(m); ++i) {
        tMEDIASTREAM* s = Media_GetStream(m, i);
        if (s->nType == type && s->nTypeIndex == n)
            return s;
    }
    return nullptr;
}

tMEDIASTREAM* Media_FindStream(const tMEDIA* m, int32_t type)
{
    for (int32_t i = 0; i < Media_GetStreamCount(m); ++i) {
        tMEDIASTREAM* s = Media_GetStream(m, i);
        if (s->nType == type)
            return s;
    }
    return nullptr;
}

tMEDIASTREAM* Take_FindMediaStream(const tTAKE* take, int32_t type)
{
    return take ? Media_FindStream(take->pMedia, type) : nullptr;
}

// Appends a stream without a reader. It gets a standard format area for its type, its place in the
// list as number and its rank within the type as type index.
NKRESULT Media_AddStream(tMEDIA* m, int32_t type, tMEDIASTREAM** out)
{
    if (out)
        *out = nullptr;
    if (!m)
        return NK_E_POINTER;
    if (!m->pStreams && NK_FAILED(NkList_CreateExZ(&m->pStreams, -1, -1, -1, 0, 0, nullptr, nullptr)))
        return NK_E_OUTOFMEMORY;
    uint32_t area = type == MEDIASTREAM_AUDIO ? MEDIA_AUDIOFORMAT_BYTES
                    : type == MEDIASTREAM_VIDEO ? MEDIA_VIDEOFORMAT_BYTES
                                                : 0;
    tMEDIASTREAM* s = Stream_Construct(type, area);
    if (!s)
        return NK_E_OUTOFMEMORY;
    // Counted before the stream is put into the list, so it does not count itself: with two audio
    // streams present, a new audio stream gets type index 2.
    int32_t same = 0;
    for (int32_t i = 0; i < Media_GetStreamCount(m); ++i)
        same += Media_GetStream(m, i)->nType == type;
    s->pMedia = m;
    s->nStreamNumber = m->pStreams->nCount;
    s->nTypeIndex = same;
    if (NK_FAILED(NkList_InsertList(m->pStreams, -1, &s, 1))) {
        Mem_Free(s);
        return NK_E_OUTOFMEMORY;
    }
    if (out)
        *out = s;
    return NK_S_OK;
}

// Writes the format into the audio streams that differ from it. NK_S_OK says that at least one was
// changed, NK_S_FALSE that none was.
NKRESULT Media_SetAudioFormat(tMEDIA* m, const WAVEFORMATEX* f)
{
    if (!m || !f)
        return NK_E_POINTER;
    if (!m->pStreams)
        return NK_E_FAIL;
    NKRESULT result = NK_S_FALSE;
    // Plain PCM and float formats are copied up to and including the bits per sample, 16 bytes,
    // which leaves the cbSize field out. Other formats take their cbSize extra bytes along.
    uint32_t bytes = (f->wFormatTag == WAVE_FORMAT_PCM || f->wFormatTag == WAVE_FORMAT_IEEE_FLOAT)
                         ? 16
                         : static_cast<uint32_t>(sizeof(WAVEFORMATEX)) + f->cbSize;
    for (int32_t i = 0; i < Media_GetStreamCount(m); ++i) {
        tMEDIASTREAM* s = Media_GetStream(m, i);
        if (s->nType != MEDIASTREAM_AUDIO || !s->audio.pFormat)
            continue;
        WAVEFORMATEX* w = s->audio.pFormat;
        if (w->nBlockAlign == f->nBlockAlign && w->wBitsPerSample == f->wBitsPerSample &&
            w->nSamplesPerSec == f->nSamplesPerSec && w->nAvgBytesPerSec == f->nAvgBytesPerSec)
            continue;
        // The stream's format area has a fixed size, so a longer format is cut to it and does not
        // run past its end.
        memcpy(w, f, bytes < s->cbFormatArea ? bytes : s->cbFormatArea);
        result = NK_S_OK;
    }
    return result;
}

// Streams are paired by their place in the list, so both records need the same number of them. The
// first failure ends the loop, and the streams before it keep their new settings.
NKRESULT Media_ApplyStreamSettingsFrom(tMEDIA* m, const tMEDIA* other)
{
    if (!m || !other)
        return NK_E_POINTER;
    int32_t n = Media_GetStreamCount(m);
    if (n < 1 || n != Media_GetStreamCount(other))
        return NK_E_FAIL;
    for (int32_t i = 0; i < n; ++i) {
        NKRESULT hr = Media_ApplyStreamSettings(m, Media_GetStream(other, i));
        if (NK_FAILED(hr))
            return hr;
    }
    return NK_S_OK;
}

// Takes over texts, capture date, a timecode set by the user and the stream settings. The two must
// be different records, because SetText clears its target before it reads the text.
NKRESULT Media_ApplySettingsFrom(tMEDIA* m, const tMEDIA* other)
{
    if (!m || !other)
        return NK_E_POINTER;
    NKRESULT hr = Media_SetTapeName(m, other->pszTapeName);
    // The display name is taken over only for pseudo-files; checked is passed as 1 because
    // Media_SetDisplayName refuses them otherwise.
    if (NK_SUCCEEDED(hr) && Media_IsMeta(m))
        hr = Media_SetDisplayName(m, other->pszDisplayName, 1);
    if (NK_SUCCEEDED(hr))
        hr = Media_SetComment(m, other->pszComment);
    if (NK_SUCCEEDED(hr))
        hr = Media_SetRating(m, other->pszRating);
    if (NK_SUCCEEDED(hr))
        hr = Media_SetCaptureComment(m, other->pszCaptureComment);
    if (NK_FAILED(hr))
        return hr;
    m->dwCaptureDateLow = other->dwCaptureDateLow;
    m->dwCaptureDateHigh = other->dwCaptureDateHigh;
    if (other->dwFlags & MEDIAF_USERTIMECODE) {
        m->dwFlags |= MEDIAF_USERTIMECODE;
        m->tTimecodeIn = other->tTimecodeIn;
        m->nTimeFormat = other->nTimeFormat;
    }
    // The stream counts are compared last, so NK_E_FAIL here means that the texts, date and
    // timecode have already been taken over.
    if (Media_GetStreamCount(m) != Media_GetStreamCount(other))
        return NK_E_FAIL;
    for (int32_t i = 0; i < Media_GetStreamCount(other); ++i) {
        hr = Media_ApplyStreamSettings(m, Media_GetStream(other, i));
        if (NK_FAILED(hr))
            return hr;
    }
    return NK_S_OK;
}

// ---- names ----

namespace {

// The checks both name getters start with; the buffer is left empty.
NKRESULT StartName(const tMEDIA* m, wchar_t* buffer, int32_t capacity)
{
    if (!buffer || capacity < 1)
        return NK_E_INVALIDARG;
    buffer[0] = 0;
    return m ? NK_S_OK : NK_E_POINTER;
}

} // namespace

// Makes the name of a pseudo-file from its description. Form 1 is the source path, form 2 a
// subclip's path with its range, and forms 3 to 5 are for reading: with the source's path, with
// its file name, and without extension. Success is NK_S_FALSE, and the buffer stays empty where a
// kind has no text for a form.
NKRESULT Media_GetDisplayName(const tMEDIA* m, wchar_t* buffer, int32_t capacity, int32_t form)
{
    NKRESULT hr = StartName(m, buffer, capacity);
    if (NK_FAILED(hr))
        return hr;
    // A name given by the user wins over a made one, but only in the readable forms; forms 1 and 2
    // must still lead to the source.
    if (m->pszDisplayName && m->pszDisplayName[0] && form >= 3) {
        CopyBounded(buffer, capacity, m->pszDisplayName);
        return NK_S_FALSE;
    }
    tMETADESC d;
    if (MetaPath_Parse(m->szPath, &d) != NK_S_OK)
        return NK_S_FALSE;
    wchar_t text[1200];
    text[0] = 0;
    switch (d.nKind) {
    case METAKIND_GENERATOR:
        if (form >= 3)
            swprintf(text, 1200, L"%ls %lld", d.szPayload, static_cast<long long>(d.nId));
        break;
    case METAKIND_IMAGESEQ:
        if (form == 1) {
            CopyBounded(text, 1200, d.szPayload);
        } else if (form >= 3) {
            wchar_t last[MAX_PATH];
            LastImageName(d.szPayload, d.seq.nCount, last, MAX_PATH);
            const wchar_t* first = form == 3 ? d.szPayload : Str_FileNamePart(d.szPayload);
            if (d.seq.nCount > 1)
                swprintf(text, 1200, L"%ls - %ls", first, last);
            else
                CopyBounded(text, 1200, first);
            if (form == 5)
                StripExtension(text);
        }
        break;
    case METAKIND_SUBCLIP: {
        tMEDIA* parent = nullptr;
        MediaPool_Find(MediaPool_GetAppPool(), d.szPayload, &parent);
        bool parentMeta = MetaPath_IsMeta(d.szPayload);
        if (form == 1) {
            if (parentMeta && parent)
                Media_GetName(parent, text, 1200, 1);
            else
                CopyBounded(text, 1200, d.szPayload);
        } else if (form == 2) {
            wchar_t suffix[80];
            swprintf(suffix, 80, L"-%lld-%lld-%d", static_cast<long long>(m->tSubclipStart),
                     static_cast<long long>(m->tSubclipLength), m->bReversed);
            // The range tells subclips of one parent apart, so when room is short the path is cut
            // and the suffix kept. With capacity 20 and the suffix "-0-100-0" of 8 characters, 11
            // characters of the path remain.
            size_t room = static_cast<size_t>(capacity) - 1;
            size_t sl = wcslen(suffix);
            size_t keep = room > sl ? room - sl : 0;
            size_t pl = wcslen(d.szPayload);
            if (pl > keep)
                pl = keep;
            memcpy(text, d.szPayload, pl * sizeof(wchar_t));
            text[pl] = 0;
            wcscat(text, suffix);
        } else if (form >= 3) {
            wchar_t parentName[MEDIA_PATH_CHARS];
            // A parent that is itself a pseudo-file has no useful file name, so it is asked for
            // its own; this is possible only while it is in the pool.
            if (parentMeta && parent)
                Media_GetName(parent, parentName, MEDIA_PATH_CHARS, 4);
            else
                CopyBounded(parentName, MEDIA_PATH_CHARS, form == 3 ? d.szPayload : Str_FileNamePart(d.szPayload));
            // The extension is removed from the parent's name before the pattern adds the number,
            // so "clip.avi" enters the pattern as "clip".
            if (form == 5)
                StripExtension(parentName);
            wchar_t pattern[128], reversed[64];
            Media_LoadString(IDS_MEDIA_SUBCLIP_NAME, pattern, 128);
            Media_FormatText(text, 1200, pattern, parentName, static_cast<long long>(d.nId));
            if (m->bReversed) {
                Media_LoadString(IDS_MEDIA_SUBCLIP_REVERSED, reversed, 64);
                // wcsncat writes the closing zero in addition to its limit, so 1199 less the used
                // length fills the 1200 characters exactly.
                wcsncat(text, reversed, 1199 - wcslen(text));
            }
        }
        break;
    }
    }
    CopyBounded(buffer, capacity, text);
    return NK_S_FALSE;
}

// The name of a record in one of six forms. Form 0 is always the raw path; pseudo-files leave the
// others to Media_GetDisplayName. For ordinary files 1 to 3 give the full path, 4 the file name
// and 5 the file name without extension. An unknown form leaves the buffer empty.
NKRESULT Media_GetName(const tMEDIA* m, wchar_t* buffer, int32_t capacity, int32_t form)
{
    NKRESULT hr = StartName(m, buffer, capacity);
    if (NK_FAILED(hr))
        return hr;
    if (form < 0 || form > 5)
        return NK_S_FALSE;
    if (form == 0) {
        CopyBounded(buffer, capacity, m->szPath);
        return NK_S_FALSE;
    }
    if (MetaKindOf(m) != METAKIND_NONE)
        return Media_GetDisplayName(m, buffer, capacity, form);
    switch (form) {
    case 1:
    case 2:
    case 3: CopyBounded(buffer, capacity, m->szPath); break;
    case 4: CopyBounded(buffer, capacity, Str_FileNamePart(m->szPath)); break;
    case 5: {
        // Stripped in a local copy of full size first. In a short target the name could be cut
        // behind a dot, and the wrong part would be taken for the extension.
        wchar_t name[MEDIA_PATH_CHARS];
        CopyBounded(name, MEDIA_PATH_CHARS, Str_FileNamePart(m->szPath));
        StripExtension(name);
        CopyBounded(buffer, capacity, name);
        break;
    }
    }
    return NK_S_FALSE;
}

// A pseudo-file's name is refused with NK_E_UNEXPECTED unless the caller passes checked to say it
// has done its own checks. A real change also marks the record as changed.
NKRESULT Media_SetDisplayName(tMEDIA* m, const wchar_t* text, int checked)
{
    if (!m)
        return NK_E_POINTER;
    if (Media_IsMeta(m) && !checked)
        return NK_E_UNEXPECTED;
    if (!text && !m->pszDisplayName)
        return NK_S_OK;
    NKRESULT hr = SetText(&m->pszDisplayName, MEDIA_TEXT_CHARS, text);
    if (NK_SUCCEEDED(hr))
        m->dwFlags |= MEDIAF_CHANGED;
    return hr;
}

NKRESULT Media_SetComment(tMEDIA* m, const wchar_t* text)
{
    return m ? SetText(&m->pszComment, MEDIA_TEXT_CHARS, text) : NK_E_POINTER;
}

NKRESULT Media_SetTapeName(tMEDIA* m, const wchar_t* text)
{
    return m ? SetText(&m->pszTapeName, MEDIA_TAPENAME_CHARS, text) : NK_E_POINTER;
}

NKRESULT Media_SetRating(tMEDIA* m, const wchar_t* text)
{
    return m ? SetText(&m->pszRating, MEDIA_TEXT_CHARS, text) : NK_E_POINTER;
}

NKRESULT Media_SetCaptureComment(tMEDIA* m, const wchar_t* text)
{
    return m ? SetText(&m->pszCaptureComment, MEDIA_TEXT_CHARS, text) : NK_E_POINTER;
}

// Stores the code of the last open with its text, replacing what was there. The code is kept even
// when the text cannot be allocated. The old text is freed first, so text must not be the record's
// own pszError.
NKRESULT Media_SetError(tMEDIA* m, NKRESULT code, const wchar_t* text)
{
    if (!m)
        return NK_E_POINTER;
    m->hrLastOpen = code;
    FreeText(&m->pszError);
    if (text && *text) {
        size_t n = wcslen(text) + 1;
        m->pszError = static_cast<wchar_t*>(Mem_Alloc(n * sizeof(wchar_t)));
        if (!m->pszError)
            return NK_E_OUTOFMEMORY;
        memcpy(m->pszError, text, n * sizeof(wchar_t));
    }
    return NK_S_OK;
}

// Writes the message for a file read only in part, with the length that could be read, taken from
// the longest stream. Lengths count units of 100 ns: 125000000 becomes "12.50 seconds".
NKRESULT Media_DescribeReadInPart(const tMEDIA* m, wchar_t* buffer, int32_t capacity)
{
    if (!m || !buffer || capacity < 1)
        return NK_E_INVALIDARG;
    buffer[0] = 0;
    if (!(m->dwFlags & MEDIAF_READINPART))
        return NK_S_FALSE;
    int64_t longest = 0;
    for (int32_t i = 0; i < Media_GetStreamCount(m); ++i) {
        const tMEDIASTREAM* s = Media_GetStream(m, i);
        if (s->tLength > longest)
            longest = s->tLength;
    }
    wchar_t length[64], format[256];
    swprintf(length, 64, L"%.2f seconds", static_cast<double>(longest) / 10000000.0);
    Media_LoadString(IDS_MEDIA_READINPART, format, 256);
    Media_FormatText(buffer, capacity, format, length, m->szPath);
    return NK_S_OK;
}

// Returns the stored code itself, so a failure code normally describes the last open and not this
// call. A text that does not fit is not cut: the buffer stays empty and the result is
// NK_E_INVALIDARG.
NKRESULT Media_GetError(const tMEDIA* m, NKRESULT* code, wchar_t* buffer, int32_t capacity)
{
    if (!m)
        return NK_E_POINTER;
    if (code)
        *code = m->hrLastOpen;
    if (buffer && capacity > 0) {
        buffer[0] = 0;
        if (m->pszError) {
            size_t n = wcslen(m->pszError);
            if (n >= static_cast<size_t>(capacity))
                return NK_E_INVALIDARG;
            memcpy(buffer, m->pszError, (n + 1) * sizeof(wchar_t));
        }
    }
    return m->hrLastOpen;
}

// ---- subclips ----

NKRESULT Media_GetSubclipInfo(const tMEDIA* m, const tMEDIAPOOL* pool, tMEDIA** parent, int64_t* start,
                              int64_t* length, int32_t* reversed)
{
    if (parent)
        *parent = nullptr;
    if (!m || !(m->dwFlags & MEDIAF_SUBCLIP))
        return NK_E_UNEXPECTED;
    if (start)
        *start = m->tSubclipStart;
    if (length)
        *length = m->tSubclipLength;
    if (reversed)
        *reversed = m->bReversed;
    // The parent is looked up only when asked for. If it is not found the call fails, but start,
    // length and direction have been filled by then.
    if (parent) {
        if (!pool)
            pool = MediaPool_GetAppPool();
        if (!pool)
            return NK_E_UNEXPECTED;
        tMETADESC d;
        *parent = ParentOf(m, pool, &d);
        if (!*parent)
            return NK_E_UNEXPECTED;
    }
    return NK_S_OK;
}

// Turns a place in a subclip into the place in its parent and swaps the record for the parent.
// Nothing changes when the media is no subclip or its parent is not in the pool.
void Subclip_MapToParent(tMEDIA** media, int64_t* start, int64_t length, int32_t* reversed)
{
    if (!media || !*media || !((*media)->dwFlags & MEDIAF_SUBCLIP))
        return;
    tMEDIA* sub = *media;
    tMETADESC d;
    tMEDIA* parent = ParentOf(sub, nullptr, &d);
    if (!parent)
        return;
    if (start) {
        if (!sub->bReversed) {
            *start += sub->tSubclipStart;
        } else {
            // A reversed subclip runs from its end backwards. For a subclip at 100 with length 50,
            // a piece at 10 with length 20 starts at 100 + 50 - 10 - 20 = 120 in the parent;
            // played forwards it would start at 110. A start before the parent's beginning becomes
            // 0.
            int64_t s = sub->tSubclipStart + sub->tSubclipLength - *start - length;
            *start = s < 0 ? 0 : s;
        }
    }
    // The direction is flipped and not set, so a reversed piece of a reversed subclip plays
    // forwards in the parent.
    if (reversed && sub->bReversed)
        *reversed = !*reversed;
    *media = parent;
}

// Builds the name for a new subclip from the parent's file name and the next serial number. A
// subclip is refused as parent, so default names are not stacked.
NKRESULT Subclip_FormatDefaultName(wchar_t* buffer, int32_t capacity, const tMEDIA* parent, int reversed)
{
    if (!buffer || capacity < 1)
        return NK_E_INVALIDARG;
    buffer[0] = 0;
    if (!parent || (parent->dwFlags & MEDIAF_SUBCLIP))
        return NK_E_UNEXPECTED;
    wchar_t name[MEDIA_PATH_CHARS];
    Media_GetName(parent, name, MEDIA_PATH_CHARS, 4);
    wchar_t pattern[128];
    Media_LoadString(IDS_MEDIA_SUBCLIP_NAME, pattern, 128);
    long long serial = Project_NextSubclipSerial(parent->szPath, MediaPool_GetAppPool());
    Media_FormatText(buffer, capacity, pattern, name, serial);
    if (reversed) {
        wchar_t suffix[64];
        Media_LoadString(IDS_MEDIA_SUBCLIP_REVERSED, suffix, 64);
        size_t used = wcslen(buffer);
        // Room is needed for at least one character besides the closing zero. With capacity 20 and
        // 15 characters used, at most 4 of the suffix are added.
        if (used + 1 < static_cast<size_t>(capacity))
            wcsncat(buffer, suffix, static_cast<size_t>(capacity) - 1 - used);
    }
    return NK_S_OK;
}

// ---- file metadata ----

NKRESULT Media_ReadCaptureInfo(tMEDIA* m)
{
    if (!m || !m->pReader)
        return NK_S_FALSE;
    INkMetadata* meta = nullptr;
    if (FAILED(m->pReader->GetMetadata(&meta)) || !meta)
        return NK_S_FALSE;
    wchar_t text[100];
    NKRESULT hr = NK_S_OK;
    if (SUCCEEDED(meta->GetText(FourCC('T', 'A', 'P', 'E'), text, 100))) {
        hr = Media_SetTapeName(m, text);
        if (NK_FAILED(hr)) {
            meta->Release();
            return hr;
        }
    }
    if (SUCCEEDED(meta->GetText(FourCC('D', 'T', 'I', 'M'), text, 100))) {
        wchar_t* end = nullptr;
        // The date is two decimal numbers in one text, the high half first. The second parse
        // starts where the first one stopped.
        unsigned long high = wcstoul(text, &end, 10);
        unsigned long low = end ? wcstoul(end, nullptr, 10) : 0;
        m->dwCaptureDateHigh = static_cast<uint32_t>(high);
        m->dwCaptureDateLow = static_cast<uint32_t>(low);
    }
    if (SUCCEEDED(meta->GetText(FourCC('R', 'A', 'T', 'E'), text, 100)))
        Media_SetRating(m, text);
    else if (m->pszRating)
        Media_SetRating(m, nullptr);
    if (SUCCEEDED(meta->GetText(FourCC('C', 'M', 'N', 'T'), text, 100)))
        Media_SetCaptureComment(m, text);
    else if (m->pszCaptureComment)
        Media_SetCaptureComment(m, nullptr);
    if (SUCCEEDED(meta->GetText(FourCC('T', 'C', 'O', 'D'), text, 100))) {
        long long v = wcstoll(text, nullptr, 10);
        m->tFileTimecodeIn = v < 0 ? 0 : v;
        // The file's own timecode is always noted separately, but it becomes the one in use only
        // when the user has not set another.
        if (!(m->dwFlags & MEDIAF_USERTIMECODE))
            m->tTimecodeIn = m->tFileTimecodeIn;
    }
    if (SUCCEEDED(meta->GetText(FourCC('T', 'C', 'D', 'O'), text, 100))) {
        long long v = wcstoll(text, nullptr, 10);
        m->tFileTimecodeOut = v < 0 ? 0 : v;
    }
    if (SUCCEEDED(meta->GetText(FourCC('V', 'M', 'A', 'J'), text, 100))) {
        long v = wcstol(text, nullptr, 10);
        // Text that is not a number parses as 0, so the major version falls back to 1; the minor
        // one below goes no lower than 0.
        m->nVMaj = v < 1 ? 1 : static_cast<int32_t>(v);
    }
    if (SUCCEEDED(meta->GetText(FourCC('V', 'M', 'I', 'N'), text, 100))) {
        long v = wcstol(text, nullptr, 10);
        m->nVMin = v < 0 ? 0 : static_cast<int32_t>(v);
    }
    meta->Release();
    return NK_S_OK;
}

// Gives the metadata object of the media's file, which the caller must release, and on request a
// description of the format. A null or empty buffer skips the description; if the description
// fails, no object is fetched.
NKRESULT Media_GetFormatObject(tMEDIA* m, INkMetadata** object, wchar_t* buffer, int32_t capacity)
{
    if (object)
        *object = nullptr;
    if (!m || !object)
        return NK_E_POINTER;
    INkFileReader* reader = nullptr;
    NKRESULT hr = Media_GetReader(m, &reader);
    if (NK_FAILED(hr))
        return hr;
    INkFileObject* file = nullptr;
    hr = reader->GetFileObject(&file);
    if (SUCCEEDED(hr) && file && buffer && capacity > 0)
        hr = reader->GetFormatDescription(buffer, capacity);
    if (SUCCEEDED(hr) && file)
        hr = file->GetMetadata(object);
    else if (SUCCEEDED(hr))
        hr = NK_E_FAIL;
    // The file object was needed only to reach the metadata and is let go on success and failure
    // alike.
    SafeRelease(file);
    reader->Release();
    return hr;
}

// May open the file: Media_GetReader makes a reader if the record has none, so the call can fail
// for reasons that have nothing to do with the attribute.
NKRESULT Media_GetAttributeText(tMEDIA* m, int32_t attribute, wchar_t* buffer, int32_t capacity)
{
    INkFileReader* r = nullptr;
    NKRESULT hr = Media_GetReader(m, &r);
    if (FAILED(hr))
        return hr;
    hr = r->GetAttributeText(buffer, capacity, attribute, 1);
    r->Release();
    return hr;
}

NKRESULT Media_GetDataRate(tMEDIA* m, int64_t* rate)
{
    INkFileReader* r = nullptr;
    NKRESULT hr = Media_GetReader(m, &r);
    if (FAILED(hr))
        return hr;
    hr = r->GetDataRate(rate, 8, 1);
    r->Release();
    return hr;
}

// The length of five samples in units of 100 ns, rounded: 1134 at 44100 Hz and 1042 at 48000 Hz.
// Media without audio is reckoned at 44100 Hz, while an audio stream without a format or with a
// rate of 0 gives no tolerance.
int64_t Media_RegionTolerance(const tMEDIA* m)
{
    const tMEDIASTREAM* a = Media_FindStream(m, MEDIASTREAM_AUDIO);
    uint32_t rate = 44100;
    if (a)
        rate = a->audio.pFormat ? a->audio.pFormat->nSamplesPerSec : 0;
    if (!rate)
        return 0;
    return static_cast<int64_t>(floor(5.0 * 1e7 / rate + 0.5));
}

// The list is made at the first tag, so records without tags keep a null pointer. Duplicates are
// not looked for: the same number can be added twice.
NKRESULT Media_AddLoadTag(tMEDIA* m, int32_t number)
{
    if (!m)
        return NK_E_POINTER;
    if (!m->pLoadTags && NK_FAILED(NkList_CreateExZ(&m->pLoadTags, -1, -1, -1, 0, 0, nullptr, nullptr)))
        return NK_E_OUTOFMEMORY;
    return NkList_InsertList(m->pLoadTags, -1, &number, 1);
}

int Media_HasLoadTag(const tMEDIA* m, int32_t number)
{
    if (!m || !m->pLoadTags)
        return 0;
    return NkList_FindSpecificItemRange(m->pLoadTags, 0, -1, reinterpret_cast<const void*>(static_cast<intptr_t>(number))) >= 0;
}
