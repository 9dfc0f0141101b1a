// CD project files: a RIFF form "NKCP" holding the disc-layout program's project (its media, the
// events of its track with their volume envelopes, the disc's summary), and the PQ list items that
// the program reads from the file's own "pqls" list.
//
// Body chunks: "vers" (32-bit version), "rate" (sample rate), "path" (UTF-16, where it was saved),
// LIST "medl" of "file" chunks (UTF-16 paths), LIST "trak" of "evnt" chunks (media index, start,
// offset, length in samples at 44,100 Hz, name characters and name, point count and points), LIST
// "INFO" of four-character texts (UTF-16).
#include "nkcd.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

const int32_t kBadData = static_cast<int32_t>(0x8004E008);
const int32_t kInvalidArg = static_cast<int32_t>(0x80070057);
const int32_t kOutOfMemory = static_cast<int32_t>(0x8007000E);
// Positive, unlike the three codes above, so a caller testing for negative results still takes the
// project: it was read, but something in it was cut short or dropped.
const int32_t kDamaged = 0x4E000;
// Used four times over as the limit on a project's whole body: 4 * 67,108,864 = 268,435,456 bytes,
// which still fits 32 bits.
const uint32_t kMaxChunk = 64u << 20;

// Packs the first character into the lowest byte, so the result equals what U32 reads from the
// same four bytes in a file: "RIFF" gives 0x46464952. It reads exactly four characters.
uint32_t Id(const char* s)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) | static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24;
}

// ReadFile succeeds at the end of a file with fewer bytes than asked, so the count is compared
// too: a short read is a failure here.
bool ReadAll(HANDLE f, void* p, DWORD n)
{
    DWORD got = 0;
    return ReadFile(f, p, n, &got, nullptr) && got == n;
}

// Copies instead of casting because chunk fields can sit at any alignment. The caller has to make
// sure that four bytes are there.
uint32_t U32(const uint8_t* p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

bool Rewind(HANDLE f)
{
    LARGE_INTEGER zero = {};
    return SetFilePointerEx(f, zero, nullptr, FILE_BEGIN) != 0;
}

// The chunks of a block: id, and the bytes.
struct tCHUNK {
    uint32_t id;
    std::vector<uint8_t> data;
};

// Splits a LIST or form body into chunks; false at the first damaged one.
bool Chunks(const uint8_t* p, size_t n, std::vector<tCHUNK>& out)
{
    size_t at = 0;
    while (at + 8 <= n) {
        const uint32_t id = U32(p + at), size = U32(p + at + 4);
        // Comparing with the bytes left, rather than adding size to at, keeps a huge size from
        // wrapping past the check. The chunks already in out stay there, and ReadProject goes on
        // to use them.
        if (size > n - at - 8)
            return false;
        out.push_back({id, std::vector<uint8_t>(p + at + 8, p + at + 8 + size)});
        // Chunks are padded to an even length, which the size field does not count: a size of 5
        // moves on by 8 + 5 + 1 = 14 bytes.
        at += 8 + size + (size & 1);
    }
    // A tail of up to 7 bytes is too short for a header and does not count as damage. When the
    // last odd chunk lacks its pad byte, at ends one past n, so that case is tested before the
    // subtraction.
    return at >= n || n - at < 8;
}

// The result is a GlobalAlloc block that the caller releases with GlobalFree. An odd last byte is
// dropped (7 bytes give 3 characters), and empty input gives an empty string; null means that
// memory ran out.
wchar_t* CopyText(const uint8_t* p, size_t bytes)
{
    const size_t chars = bytes / 2;
    auto* t = static_cast<wchar_t*>(GlobalAlloc(GPTR, (chars + 1) * sizeof(wchar_t)));
    if (!t)
        return nullptr;
    memcpy(t, p, chars * 2);
    t[chars] = 0;
    for (size_t i = 0; i < chars; ++i)
        if (!t[i])
            break;
    return t;
}

// The list's items are the pointers themselves, so the address of p is passed; the freeing code
// reads them back through a pointer-to-pointer cast.
int32_t AddPointer(tNKLIST* list, void* p)
{
    return NkList_InsertList(list, -1, &p, 1);
}

// Turns a failed creation into null, so that callers have a single thing to test.
tNKLIST* NewList()
{
    tNKLIST* l = nullptr;
    return NkList_CreateExZ(&l, 4, 0, 16, 0, 0, nullptr, nullptr) < 0 ? nullptr : l;
}

// Also takes a half-built event: ReadEvent allocates it zeroed, so whatever was not reached yet is
// null and is skipped. Points go before their envelope, and envelopes before the list that holds
// them.
void FreeEvent(tNKCDPRJ_EVENT* e)
{
    if (!e)
        return;
    if (e->pszName)
        GlobalFree(e->pszName);
    if (e->pEnvelopes) {
        for (int32_t i = 0; i < e->pEnvelopes->nCount; ++i) {
            auto* env = static_cast<tNKCDPRJ_ENVELOPE**>(e->pEnvelopes->pItems)[i];
            if (env) {
                if (env->pPoints)
                    GlobalFree(env->pPoints);
                GlobalFree(env);
            }
        }
        NkList_Destroy(e->pEnvelopes);
    }
    GlobalFree(e);
}

// One "evnt" chunk; null when it is damaged.
tNKCDPRJ_EVENT* ReadEvent(const std::vector<uint8_t>& d)
{
    // Five 32-bit fields and the point count make 24 bytes, the size of an event with no name and
    // no points.
    if (d.size() < 24)
        return nullptr;
    auto* e = static_cast<tNKCDPRJ_EVENT*>(GlobalAlloc(GPTR, sizeof(tNKCDPRJ_EVENT)));
    if (!e)
        return nullptr;
    e->nMedia = static_cast<int32_t>(U32(d.data()));
    e->nStart = U32(d.data() + 4);
    e->nOffset = U32(d.data() + 8);
    e->nLength = U32(d.data() + 12);
    const uint32_t chars = U32(d.data() + 16);
    size_t at = 20;
    // The limit on chars comes first and keeps the product small. The extra 4 is the point count
    // behind the name: a name of 3 characters needs 20 + 6 + 4 = 30 bytes.
    if (chars > 4096 || at + size_t(chars) * 2 + 4 > d.size()) {
        FreeEvent(e);
        return nullptr;
    }
    if (chars) {
        e->pszName = CopyText(d.data() + at, size_t(chars) * 2);
        // Counts the terminating zero, and stops at a zero inside the stored name: the characters
        // a, b, zero, c give 3.
        e->nNameChars = e->pszName ? static_cast<int32_t>(wcslen(e->pszName) + 1) : 0;
    }
    at += size_t(chars) * 2;
    const uint32_t points = U32(d.data() + at);
    at += 4;
    if (points > 0x100000 || at + size_t(points) * 12 > d.size()) {
        FreeEvent(e);
        return nullptr;
    }
    // All points go into a single envelope; an event without points keeps a null pEnvelopes, which
    // FreeEvent accepts.
    if (points) {
        e->pEnvelopes = NewList();
        auto* env = static_cast<tNKCDPRJ_ENVELOPE*>(GlobalAlloc(GPTR, sizeof(tNKCDPRJ_ENVELOPE)));
        auto* pts = static_cast<tNKCDPRJ_POINT*>(GlobalAlloc(GPTR, size_t(points) * sizeof(tNKCDPRJ_POINT)));
        // The envelope and its points are not in the list yet, so FreeEvent could not reach them
        // and they are freed separately.
        if (!e->pEnvelopes || !env || !pts) {
            if (env)
                GlobalFree(env);
            if (pts)
                GlobalFree(pts);
            FreeEvent(e);
            return nullptr;
        }
        memcpy(pts, d.data() + at, size_t(points) * 12);
        env->dwId = Id("fenv");
        env->nPoints = static_cast<int32_t>(points);
        env->pPoints = pts;
        AddPointer(e->pEnvelopes, env);
    }
    return e;
}

} // namespace

// Checks the form only: a file whose first chunk is not a 4-byte "vers" still passes, with the
// version left at 0. The file's position is moved to the start and then past what was read.
NKAPI int32_t NKCALL NkCDProject_IsProject(HANDLE file, uint32_t* version)
{
    if (version)
        *version = 0;
    if (!file || file == INVALID_HANDLE_VALUE || !Rewind(file))
        return kInvalidArg;
    uint8_t head[12];
    if (!ReadAll(file, head, 12) || U32(head) != Id("RIFF") || U32(head + 8) != Id("NKCP"))
        return kBadData;
    // The version chunk comes first.
    uint8_t vers[12];
    if (ReadAll(file, vers, 12) && U32(vers) == Id("vers") && U32(vers + 4) == 4 && version)
        *version = U32(vers + 8);
    return 0;
}

// Overwrites *p without freeing it, so a project already held there must go through
// NkCDProject_FreeProject first. That function also releases the result, including one returned as
// kDamaged.
NKAPI int32_t NKCALL NkCDProject_ReadProject(HANDLE file, tagNKCDPRJ_PROJECT* p, uint32_t* version)
{
    if (!p)
        return kInvalidArg;
    memset(p, 0, sizeof *p);
    const int32_t is = NkCDProject_IsProject(file, version);
    if (is != 0)
        return is;
    LARGE_INTEGER size = {};
    GetFileSizeEx(file, &size);
    Rewind(file);
    uint8_t head[12];
    if (!ReadAll(file, head, 12))
        return kBadData;
    // The size in the header counts the 4-byte form type, which is already in head: a size of 104
    // leaves a body of 100.
    uint64_t body = U32(head + 4) >= 4 ? U32(head + 4) - 4 : 0;
    bool damaged = false;
    // A file shorter than its header claims is read as far as it goes: with 1,000 bytes on the
    // disk and 2,000 claimed, the body becomes 988 and the result kDamaged.
    if (body > static_cast<uint64_t>(size.QuadPart) - 12) {
        body = static_cast<uint64_t>(size.QuadPart) - 12;
        damaged = true;
    }
    // Checked before the vector is sized, so that a large claim does not become a large
    // allocation.
    if (body > kMaxChunk * 4u)
        return kBadData;
    std::vector<uint8_t> bytes(static_cast<size_t>(body));
    if (body && !ReadAll(file, bytes.data(), static_cast<DWORD>(body)))
        return kBadData;
    std::vector<tCHUNK> chunks;
    if (!Chunks(bytes.data(), bytes.size(), chunks))
        damaged = true;
    // Both lists exist even when the file has no media or tracks, so a project that was read can
    // be walked without testing them for null.
    p->pMedia = NewList();
    p->pTracks = NewList();
    if (!p->pMedia || !p->pTracks) {
        NkCDProject_FreeProject(p);
        return kOutOfMemory;
    }
    std::vector<tNKCDPRJ_SUMMARYITEM> summary;
    for (const tCHUNK& c : chunks) {
        if (c.id == Id("vers") && c.data.size() >= 4) {
            p->dwVersion = U32(c.data.data());
        } else if (c.id == Id("rate") && c.data.size() >= 4) {
            p->dwSampleRate = U32(c.data.data());
        } else if (c.id == Id("path")) {
            // Cuts the path to 259 characters, leaving room for the zero that makes 260.
            const size_t chars = std::min<size_t>(c.data.size() / 2, 259);
            memcpy(p->szPath, c.data.data(), chars * 2);
            p->szPath[chars] = 0;
        } else if (c.id == Id("LIST") && c.data.size() >= 4) {
            // A LIST body starts with its four-character type; the inner chunks follow it.
            const uint32_t type = U32(c.data.data());
            std::vector<tCHUNK> inner;
            if (!Chunks(c.data.data() + 4, c.data.size() - 4, inner))
                damaged = true;
            if (type == Id("medl")) {
                for (const tCHUNK& f : inner)
                    if (f.id == Id("file"))
                        if (wchar_t* t = CopyText(f.data.data(), f.data.size()))
                            AddPointer(p->pMedia, t);
            } else if (type == Id("trak")) {
                auto* track = static_cast<tagNKCDPRJ_TRACK_PROJECT*>(GlobalAlloc(GPTR, sizeof(tagNKCDPRJ_TRACK_PROJECT)));
                if (!track)
                    continue;
                track->pEvents = NewList();
                AddPointer(p->pTracks, track);
                for (const tCHUNK& e : inner) {
                    if (e.id != Id("evnt"))
                        continue;
                    // A damaged event is left out and the rest of the track is still read.
                    if (tNKCDPRJ_EVENT* ev = ReadEvent(e.data))
                        AddPointer(track->pEvents, ev);
                    else
                        damaged = true;
                }
            } else if (type == Id("INFO")) {
                for (const tCHUNK& t : inner)
                    if (wchar_t* text = CopyText(t.data.data(), t.data.size()))
                        summary.push_back({t.id, text});
            }
        }
    }
    // The number of texts is known only now, so they move from the vector into one block that
    // NkCDProject_FreeProject can release. The texts' ownership moves along with the copied
    // pointers.
    if (!summary.empty()) {
        auto* items = static_cast<tNKCDPRJ_SUMMARYITEM*>(GlobalAlloc(GPTR, summary.size() * sizeof(tNKCDPRJ_SUMMARYITEM)));
        if (items) {
            memcpy(items, summary.data(), summary.size() * sizeof(tNKCDPRJ_SUMMARYITEM));
            p->pSummary = items;
            p->nSummaryCount = static_cast<int32_t>(summary.size());
        } else {
            // Without the array the vector holds the only pointers to these texts.
            for (auto& s : summary)
                GlobalFree(s.pszText);
        }
    }
    return damaged ? kDamaged : 0;
}

// Frees from the innermost blocks outwards, since each list is needed to find its items. The
// structure itself stays the caller's, and clearing it at the end makes a second call do nothing.
NKAPI void NKCALL NkCDProject_FreeProject(tagNKCDPRJ_PROJECT* p)
{
    if (!p)
        return;
    if (p->pMedia) {
        for (int32_t i = 0; i < p->pMedia->nCount; ++i)
            if (void* t = static_cast<void**>(p->pMedia->pItems)[i])
                GlobalFree(t);
        NkList_Destroy(p->pMedia);
    }
    if (p->pTracks) {
        for (int32_t i = 0; i < p->pTracks->nCount; ++i) {
            auto* t = static_cast<tagNKCDPRJ_TRACK_PROJECT**>(p->pTracks->pItems)[i];
            if (!t)
                continue;
            if (t->pEvents) {
                for (int32_t k = 0; k < t->pEvents->nCount; ++k)
                    FreeEvent(static_cast<tNKCDPRJ_EVENT**>(t->pEvents->pItems)[k]);
                NkList_Destroy(t->pEvents);
            }
            GlobalFree(t);
        }
        NkList_Destroy(p->pTracks);
    }
    auto* items = static_cast<tNKCDPRJ_SUMMARYITEM*>(p->pSummary);
    for (int32_t i = 0; items && i < p->nSummaryCount; ++i)
        if (items[i].pszText)
            GlobalFree(items[i].pszText);
    if (items)
        GlobalFree(items);
    memset(p, 0, sizeof *p);
}

// Stores the item and its text in one block, so a single GlobalFree releases both. The text
// "Intro" adds (5 + 1) * 2 = 12 bytes behind the structure; a null text is stored as an empty one.
NKAPI int32_t NKCALL NkPQList_InsertItem(tNKLIST* list, int32_t index, const cditemtag* item, const wchar_t* text)
{
    if (!list || !item)
        return kInvalidArg;
    const size_t chars = text ? wcslen(text) : 0;
    auto* block = static_cast<uint8_t*>(GlobalAlloc(GPTR, sizeof(cditemtag) + (chars + 1) * sizeof(wchar_t)));
    if (!block)
        return kOutOfMemory;
    memcpy(block, item, sizeof(cditemtag));
    // Replaces whatever count the caller's item carried. Unlike an event's nNameChars, this one
    // leaves out the terminating zero.
    reinterpret_cast<cditemtag*>(block)->nTextChars = static_cast<int32_t>(chars);
    if (chars)
        memcpy(block + sizeof(cditemtag), text, chars * sizeof(wchar_t));
    const int32_t r = NkList_InsertList(list, index < 0 ? -1 : index, &block, 1);
    // The list did not take the block, so it is still owned here.
    if (r < 0)
        GlobalFree(block);
    return r < 0 ? r : 0;
}

// Works only on items made by NkPQList_InsertItem, as it reads the memory right behind the
// structure. The pointer lasts as long as the item's block.
NKAPI const wchar_t* NKCALL NkPQList_GetItemText(const cditemtag* item)
{
    return item ? reinterpret_cast<const wchar_t*>(reinterpret_cast<const uint8_t*>(item) + sizeof(cditemtag)) : L"";
}

// The blocks are freed while the list can still name them, and then its entries are deleted.
// NkList_Destroy is not called, so the list itself remains the caller's to destroy.
NKAPI void NKCALL NkPQList_FreeItems(tNKLIST* list)
{
    if (!list)
        return;
    for (int32_t i = 0; i < list->nCount; ++i)
        if (void* b = static_cast<void**>(list->pItems)[i])
            GlobalFree(b);
    NkList_DeleteList(list, 0, list->nCount, 0);
}
