// The open list: entries, their order, and sniffing what each path is.
#include "media/open_list.h"

#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <string.h>
#include <wchar.h>

#include <vector>

#include "media/media.h"
#include "nkcd.h"
#include "nkfileio.h"
#include "nkkernel.h"
#include "persist/edl_import.h"
#include "persist/persist.h"

namespace {

// Builds and orders the list of files that one command opens, and works out from bytes, name and
// media streams what a path is. Adding an entry fills a local probe, sniffs it when no kind was
// given, then copies it into a list block at a position chosen by its kind. Sniffing replaces a
// shortcut by its target first, tests the file's bytes next, and turns to the application's media
// pool only when those tests leave the kind unknown. Classifying sniffs what is still unsniffed
// and then moves or removes entries, so it relies on the kind and result that sniffing stored in
// them.
bool IsDocument(int32_t kind)
{
    return kind == OPENKIND_PROJECT || (kind >= OPENKIND_EDL_OWN && kind <= OPENKIND_EDL_KWT) || kind == OPENKIND_ZIP;
}

// The range test needs the EDL kinds to stay consecutive in EOPENKIND, from OPENKIND_EDL_OWN (10)
// to OPENKIND_EDL_KWT (14).
bool IsEdl(int32_t kind)
{
    return kind >= OPENKIND_EDL_OWN && kind <= OPENKIND_EDL_KWT;
}

// The last dot counts only when no slash follows it, so a dot in a folder name is not taken for an
// extension: "C:\v1.2\clip" finds ".2\clip", sees the backslash and gives an empty string. The
// result keeps its dot and points into path, so it lives no longer than path does.
const wchar_t* Extension(const wchar_t* path)
{
    const wchar_t* dot = wcsrchr(path, L'.');
    const wchar_t* slash = wcspbrk(dot ? dot : path, L"\\/");
    return dot && !slash ? dot : L"";
}

// Reads up to size bytes from offset; the count read, -1 on a failure.
int32_t ReadAt(HANDLE file, uint64_t offset, void* buffer, uint32_t size)
{
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    DWORD got = 0;
    // A file that ends early is no failure: the count is then smaller than size, which is why
    // callers compare it with the size they need. With size 0 the call only moves the file
    // pointer, and SniffFile uses that to rewind.
    if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN) || !ReadFile(file, buffer, size, &got, nullptr))
        return -1;
    return static_cast<int32_t>(got);
}

bool IsPeFile(HANDLE file)
{
    uint8_t head[64];
    if (ReadAt(file, 0, head, 64) != 64 || head[0] != 0x4D || head[1] != 0x5A)
        return false;
    // The four bytes at 60 hold the offset of the PE signature, low byte first: 80 00 00 00 gives
    // 128, and "PE" must stand there. The top byte is widened to unsigned before the shift, since
    // shifting it as an int could reach the sign bit.
    uint32_t at = head[60] | (head[61] << 8) | (head[62] << 16) | (static_cast<uint32_t>(head[63]) << 24);
    uint8_t sig[2];
    return ReadAt(file, at, sig, 2) == 2 && sig[0] == 0x50 && sig[1] == 0x45;
}

bool At(const wchar_t* text, int32_t count, int32_t p, const wchar_t* word)
{
    size_t n = wcslen(word);
    // The length test comes first, so the comparison never reads beyond count; p must not exceed
    // count. The match is exact, including case.
    return static_cast<size_t>(count - p) >= n && wmemcmp(text + p, word, n) == 0;
}

// The EDL kind of a text file, 0 for none.
int32_t SniffTextEdl(HANDLE file)
{
    uint8_t bytes[1022];
    int32_t n = ReadAt(file, 0, bytes, sizeof bytes);
    ReadAt(file, 0, bytes, 0);
    if (n < 0)
        return 0;
    int32_t s = 0;
    // Leading zero bytes are skipped and more than 78 bytes must remain, because the scan below
    // needs room for a whole KWT header line.
    while (s < n && bytes[s] == 0)
        ++s;
    if (n - s <= 78)
        return 0;
    std::vector<wchar_t> text;
    int32_t count = 0;
    // Unicode text is copied from the start of the buffer, two bytes to a character, so a full
    // read of 1022 bytes gives 511 characters. Other text is converted from the first nonzero byte
    // with the system's ANSI code page; a failed conversion returns 0 and the scan then finds
    // nothing.
    if (Edl_SniffUnicode(bytes, static_cast<size_t>(n))) {
        count = n / 2;
        text.resize(static_cast<size_t>(count) + 1);
        memcpy(text.data(), bytes, static_cast<size_t>(count) * 2);
    } else {
        text.resize(static_cast<size_t>(n - s) + 1);
        count = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(bytes + s), n - s, text.data(), n - s);
    }
    static const wchar_t kKwtWide[] =
        L"EDT   REL   MODE  TYP P S  T     P-VTR IN    P-VTR OUT   R-VTR IN    R-VTR OUT";
    static const wchar_t kKwtNarrow[] =
        L"EDT REL MODE  TYP P S   T     P-VTR IN     P-VTR OUT    R-VTR IN     R-VTR OUT";
    static_assert(sizeof kKwtWide / sizeof(wchar_t) == 79 && sizeof kKwtNarrow / sizeof(wchar_t) == 79,
                  "the header lines are 78 characters");
    // A mark that settles the kind returns at once. TITLE only sets a provisional answer and the
    // scan goes on, so that a more telling mark further down can still win.
    int32_t answer = 0;
    bool premiere = false;
    bool kwt = false;
    const wchar_t* t = text.data();
    // The last 78 positions are not tried as starting points: with 511 characters p runs from 0 to
    // 432.
    for (int32_t p = 0; p < count - 78; ++p) {
        if (At(t, count, p, L"\"ID\""))
            return OPENKIND_EDL_OWN;
        if (At(t, count, p, L"REEL UND"))
            return OPENKIND_EDL_CMX_PREMIERE;
        if (At(t, count, p, L"TITLE"))
            answer = OPENKIND_EDL_CMX;
        if (At(t, count, p, L"ADOBE PREMIERE"))
            premiere = true;
        if (At(t, count, p, L"KWT-4530"))
            kwt = true;
        if (At(t, count, p, kKwtWide))
            return OPENKIND_EDL_KWT_PREMIERE;
        // The narrow header occurs in both KWT kinds, so the result depends on whether ADOBE
        // PREMIERE was met earlier in the text. The wide header needs no such help.
        if (At(t, count, p, kKwtNarrow))
            return premiere ? OPENKIND_EDL_KWT_PREMIERE : OPENKIND_EDL_KWT;
    }
    if (answer == 0 && premiere && kwt)
        answer = OPENKIND_EDL_KWT_PREMIERE;
    return answer;
}

// The tests on the file's bytes; the kind they found (1 when none).
int32_t SniffFile(HANDLE file, const wchar_t* path, int32_t kind)
{
    // The order of the tests decides the kind when several could match. A hit here also overrides
    // the kind passed in, so a file named .nkk that starts like a zip archive is reported as a
    // zip.
    if (OpenList_IsZipFile(file))
        return OPENKIND_ZIP;
    if (ProjectFile_CheckFileId(file, nullptr, nullptr))
        return OPENKIND_PROJECT;
    const wchar_t* ext = Extension(path);
    if (wcscmp(ext, L".cda") == 0 || wcscmp(ext, L".CDA") == 0)
        return OPENKIND_CDTRACK;
    if (uint32_t version = 0; NkCDProject_IsProject(file, &version) == 0) {
        ReadAt(file, 0, nullptr, 0);
        return OPENKIND_DISCLAYOUT;
    }
    ReadAt(file, 0, nullptr, 0);
    // An executable image ends the tests here, whether or not it registers itself, so its bytes
    // are not searched for EDL marks.
    if (IsPeFile(file))
        return NK_SUCCEEDED(NkSelfRegister_IsSupported(path)) ? OPENKIND_SELFREGISTER : kind;
    int32_t edl = SniffTextEdl(file);
    return edl ? edl : kind;
}

// The media tests: streams and length from the application pool's record of the path.
NKRESULT SniffMedia(const wchar_t* path, int32_t* kind, tOPENLISTENTRY* entry)
{
    tMEDIAPOOL* pool = MediaPool_GetAppPool();
    if (!pool)
        return NK_E_OUTOFMEMORY;
    tMEDIA* media = nullptr;
    bool wasOpen = false;
    NKRESULT hr = NK_S_OK;
    // A path the pool already knows is not opened again: its last open result is taken over, and
    // whether it was online is remembered for the close at the end.
    if (NK_SUCCEEDED(MediaPool_Find(pool, path, &media)) && media) {
        hr = media->hrLastOpen;
        wasOpen = !(media->dwFlags & MEDIAF_OFFLINE);
    } else {
        hr = MediaPool_FindOrOpen(pool, path, &media, 0, nullptr);
    }
    // Leaving here keeps the caller's kind as it was, which is OPENKIND_UNKNOWN when called from
    // OpenList_SniffPath.
    if (NK_FAILED(hr) || !media)
        return NK_FAILED(hr) ? hr : NK_E_FAIL;

    // The bits add up over the streams: one video and two audio streams give bits 3, a count of 3
    // and OPENKIND_AUDIOVIDEO. The kind is set before the length is read, so a failure there
    // returns an error together with a known kind.
    int32_t streams = Media_GetStreamCount(media);
    uint32_t bits = 0;
    int64_t longest = 0;
    for (int32_t i = 0; i < streams; ++i) {
        const tMEDIASTREAM* s = Media_GetStream(media, i);
        if (s->nType == MEDIASTREAM_AUDIO)
            bits |= 1;
        else if (s->nType == MEDIASTREAM_VIDEO)
            bits |= 2;
        if (s->tLength > longest)
            longest = s->tLength;
    }
    *kind = bits == 3 ? OPENKIND_AUDIOVIDEO : bits == 2 ? OPENKIND_VIDEO : bits == 1 ? OPENKIND_AUDIO : OPENKIND_MEDIA;
    if (entry) {
        entry->nStreamCount = streams;
        entry->dwStreamBits = bits;
    }
    // An entry with a range keeps the length its caller gave; only whole files get the media's own
    // length.
    if (entry && !(entry->dwFlags & OPENLIST_RANGE)) {
        INkFileReader* reader = nullptr;
        NKRESULT got = Media_GetReader(media, &reader);
        int64_t length = 0;
        if (NK_SUCCEEDED(got) && reader)
            got = reader->GetDuration(&length);
        if (NK_SUCCEEDED(got)) {
            entry->tLength = length;
        } else if (MetaPath_IsMeta(path)) {
            // Generated and derived media have no file reader: their streams tell the length.
            entry->tLength = longest;
        } else {
            hr = got;
        }
    }
    // Sniffing keeps no file open that was not open before.
    if (!wasOpen && !(media->dwFlags & MEDIAF_OFFLINE))
        Media_CloseFile(media, 0);
    return hr;
}

} // namespace

bool OpenList_IsZipFile(HANDLE file)
{
    uint8_t b[4];
    if (ReadAt(file, 0, b, 4) != 4)
        return false;
    // The bytes are joined low byte first, so a file starting 50 4B 03 04 gives 0x04034B50.
    uint32_t id = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    return id == 0x04034B50u || id == 0x30304B50u;
}

tOPENLISTENTRY* OpenList_GetEntry(const tNKLIST* list, int32_t index)
{
    if (!list || index < 0 || index >= list->nCount)
        return nullptr;
    // The list stores pointers, so the item's address is that of a pointer and has to be read once
    // more to reach the entry.
    return *static_cast<tOPENLISTENTRY**>(NkList_GetItemAddress(list, index));
}

int32_t OpenList_GetCount(const tNKLIST* list)
{
    return list ? list->nCount : 0;
}

bool Explorer_ResolveShortcut(const wchar_t* path, wchar_t* out, size_t capacity)
{
    if (!out || capacity < 1)
        return false;
    if (!path) {
        out[0] = 0;
        return false;
    }
    // The shortcut is read from the whole path, also when out holds only part of it.
    const std::wstring shortcut = path;
    if (out != path) {
        wcsncpy(out, path, capacity - 1);
        // wcsncpy writes no terminator when the text fills the space, so the last character is set
        // by hand. From here on a false return leaves the possibly shortened path in out.
        out[capacity - 1] = 0;
    }
    if (_wcsicmp(Extension(shortcut.c_str()), L".lnk") != 0)
        return false;
    IShellLinkW* link = nullptr;
    // This needs COM to be initialized on the calling thread; without it the creation fails and
    // the shortcut's own path stays in out.
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))) ||
        !link)
        return false;
    bool replaced = false;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) && file) {
        if (SUCCEEDED(file->Load(shortcut.c_str(), STGM_READ))) {
            // No user interface, and at most 4 ms looking for a moved target; a target that is gone
            // still names the file, so that opening it says which one is missing.
            (void)link->Resolve(nullptr, SLR_NO_UI | (4u << 16));
            wchar_t target[MAX_PATH] = L"";
            // A shortcut to something that is no file has no path to give, so an empty target
            // leaves out unchanged.
            if (SUCCEEDED(link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH)) && target[0]) {
                target[MAX_PATH - 1] = 0;
                wcsncpy(out, target, capacity - 1);
                out[capacity - 1] = 0;
                replaced = true;
            }
        }
        file->Release();
    }
    link->Release();
    return replaced;
}

NKRESULT OpenList_SniffPath(const wchar_t* path, int32_t* kindOut, tOPENLISTENTRY* entry)
{
    int32_t kind = OPENKIND_UNKNOWN;
    if (kindOut)
        *kindOut = kind;
    if (!path)
        return NK_E_POINTER;
    wchar_t local[OPENLIST_PATH_CHARS];
    // With an entry, its own path buffer is the working copy, so the resolved target ends up
    // there. The caller may pass that same buffer as path, as OpenList_AddEntry and
    // OpenList_Classify do, and the copy is then skipped because source and destination must not
    // overlap.
    wchar_t* p = entry ? entry->szPath : local;
    if (p != path) {
        wcsncpy(p, path, OPENLIST_PATH_CHARS - 1);
        p[OPENLIST_PATH_CHARS - 1] = 0;
    }
    (void)Explorer_ResolveShortcut(p, p, OPENLIST_PATH_CHARS);

    NKRESULT hr = NK_S_OK;
    // Meta paths skip the byte tests and go straight to the media pool.
    if (!MetaPath_IsMeta(p)) {
        if (_wcsicmp(Extension(p), L".nkk") == 0)
            kind = OPENKIND_PEAKS;
        HANDLE file = CreateFileW(p, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            if (kindOut)
                *kindOut = kind;
            return NK_E_OPENFAILED;
        }
        kind = SniffFile(file, p, kind);
        // The handle is closed before the media test, so the pool never opens the path while this
        // function still holds it.
        CloseHandle(file);
        if (kind != OPENKIND_UNKNOWN) {
            if (kindOut)
                *kindOut = kind;
            return NK_S_OK;
        }
    }
    hr = SniffMedia(p, &kind, entry);
    if (kindOut)
        *kindOut = kind;
    return hr;
}

NKRESULT OpenList_AddEntry(tNKLIST** list, const wchar_t* path, uint32_t streamMask, int64_t start, int64_t length,
                           uint32_t callerFlags, intptr_t callerData, int32_t kind, int allowSecondProject)
{
    if (!list || !path)
        return NK_E_POINTER;
    if (!path[0] || wcslen(path) >= OPENLIST_PATH_CHARS)
        return NK_E_INVALIDARG;
    tOPENLISTENTRY probe = {};
    probe.dwFlags = callerFlags & OPENLIST_CALLERFLAGS;
    probe.callerData = callerData;
    probe.dwStreamMask = streamMask;
    probe.tStart = start;
    probe.tLength = length;
    // The flag has to be set before sniffing, because SniffMedia reads it to decide whether it may
    // overwrite tLength. Start 0 with length -1 and mask 0 is a whole file; length 0 already
    // counts as a range.
    if (streamMask != 0 || start > 0 || length >= 0)
        probe.dwFlags |= OPENLIST_RANGE;
    wcsncpy(probe.szPath, path, OPENLIST_PATH_CHARS - 1);
    // A failed sniff does not stop the entry from being added: the result is kept in hrResult,
    // while the function's own result speaks only of the list.
    if (kind == OPENKIND_UNSNIFFED)
        probe.hrResult = OpenList_SniffPath(probe.szPath, &probe.nKind, &probe);
    else
        probe.nKind = kind;

    NKRESULT hr = NK_S_OK;
    if (!*list) {
        hr = NkList_CreateExZ(list, -1, -1, -1, NKLIST_HEAP, 0, nullptr, nullptr);
        if (NK_FAILED(hr))
            return hr;
    }
    tNKLIST* l = *list;
    int32_t index = -1;
    if (probe.nKind == OPENKIND_PROJECT) {
        // Looking at the first entry is enough, since projects are inserted at the front. The
        // refusal returns success with nothing added.
        const tOPENLISTENTRY* first = OpenList_GetEntry(l, 0);
        if (first && first->nKind == OPENKIND_PROJECT && !allowSecondProject)
            return NK_S_OK;
        index = 0;
    } else if (IsEdl(probe.nKind)) {
        // The index stops behind the leading projects, so an EDL added to project, clip lands
        // between them, and a newer EDL comes before an older one. Past the end OpenList_GetEntry
        // returns null, which ends the loop.
        index = 0;
        while (const tOPENLISTENTRY* e = OpenList_GetEntry(l, index)) {
            if (e->nKind != OPENKIND_PROJECT)
                break;
            ++index;
        }
    }
    void* block = nullptr;
    hr = NkList_AllocItem(l, sizeof(tOPENLISTENTRY), &block);
    if (NK_FAILED(hr))
        return hr;
    memcpy(block, &probe, sizeof probe);
    hr = NkList_InsertList(l, index, nullptr, -1);
    if (NK_FAILED(hr))
        NkList_DeleteList(l, -1, -1, 0);
    return hr;
}

NKRESULT OpenList_AddPath(tNKLIST** list, const wchar_t* path, uint32_t flags, intptr_t data, int32_t kind, uint32_t)
{
    // Mask 0, start 0 and length -1 keep the range flag off, and the final 0 refuses a second
    // project.
    return OpenList_AddEntry(list, path, 0, 0, -1, flags, data, kind, 0);
}

NKRESULT OpenList_Classify(tNKLIST* list, int keepDocumentsFirst, uint32_t* kindBits, int dropUnopenable)
{
    uint32_t bits = 0;
    bool haveDocument = false;
    // The index advances only when the entry stays, since a removal brings the next one to the
    // same place. With documents kept first, video clip, CMX EDL, project becomes EDL, clip: the
    // EDL moves to the front, the project is removed, and the bits are still 0x828 for all three.
    for (int32_t i = 0; list && i < list->nCount;) {
        tOPENLISTENTRY* e = OpenList_GetEntry(list, i);
        if (e->nKind == OPENKIND_UNSNIFFED)
            e->hrResult = OpenList_SniffPath(e->szPath, &e->nKind, e);
        if (e->nKind >= 1 && e->nKind <= 32)
            bits |= 1u << (e->nKind - 1);
        bool remove = false;
        if (e->nKind <= OPENKIND_UNKNOWN) {
            // An entry whose type merely lacks a reader stays, so its hrResult can still tell why
            // it cannot be opened.
            remove = dropUnopenable && e->hrResult != OPENLIST_E_NOREADER;
        } else if (keepDocumentsFirst && IsDocument(e->nKind)) {
            if (haveDocument) {
                remove = true;
            } else {
                haveDocument = true;
                if (i > 0)
                    NkList_MoveRange(list, i, 0, 1);
            }
        }
        if (remove)
            NkList_DeleteList(list, i, 1, 1);
        else
            ++i;
    }
    if (kindBits)
        *kindBits = bits;
    return NK_S_OK;
}

void OpenList_Destroy(tNKLIST* list)
{
    NkList_Destroy(list);
}
