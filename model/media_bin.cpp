/*
 * Keeps a project's tree of media bins, where a bin holds an ordered list of child bins and of
 * entries that refer to media by id, and turns that tree into byte records and back. Children are
 * untyped pointers, told apart by the kind number at the start of the item. Creation checks the
 * name, draws an id the tree doesn't use, links the item into its parent and marks the project
 * changed. Writing goes depth first, a bin's record before its children's, and reading rebuilds
 * items through the same creation calls before giving them their stored ids. Callers get pointers
 * into the live tree, which hold until the item or a bin above it is destroyed.
 */
#include "model/media_bin.h"

#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <new>

#include "framework/mem.h"
#include "include/media.h"
#include "include/project.h"
#include "model/app_state.h"
#include "model/model_util.h"
#include "model/project_lock.h"
#include "nklist.h"

namespace {

// Running counters for new ids, shared by every project; values a tree uses already are skipped.
uint32_t s_nextBinId = 1;
// Bins and entries are numbered separately, so a bin and an entry may carry the same id and a
// search has to know which kind it wants.
uint32_t s_nextEntryId = 1;

// Seven 32-bit fields: record size at 0, name bytes at 4, id at 8, media id at 12, zero at 16,
// kind at 20 and child count at 24. A bin's name follows the header and isn't counted in the
// record size.
constexpr uint32_t kRecordBytes = 28;

// Result codes of damaged records.
constexpr NKRESULT kShortRecord = static_cast<NKRESULT>(0x8004E008);
// Covers a name field of zero bytes as well as a stored name that PrepareName refuses.
constexpr NKRESULT kNamelessBin = static_cast<NKRESULT>(0x8004E00B);

void* const* Items(const tMEDIABIN* bin)
{
    return bin && bin->pChildren ? static_cast<void* const*>(bin->pChildren->pItems) : nullptr;
}

void Changed(tPROJECT* project)
{
    if (project)
        Model_OrChanges(project, PRJCHG_MEDIABINS);
}

// A name as the tree keeps it: blanks at either end dropped; empty or too long names refused.
bool PrepareName(const wchar_t* name, std::wstring* out)
{
    if (!name)
        return false;
    const wchar_t* first = name;
    while (*first == L' ' || *first == L'\t')
        ++first;
    // Counts from the first kept character: for "  Cuts " the length starts at 5 and drops to 4,
    // so the limit below applies to the trimmed name.
    size_t length = wcslen(first);
    while (length > 0 && (first[length - 1] == L' ' || first[length - 1] == L'\t'))
        --length;
    if (length == 0 || length > static_cast<size_t>(MEDIABIN_NAME_MAX))
        return false;
    out->assign(first, length);
    return true;
}

bool SameName(const wchar_t* a, const wchar_t* b, bool caseSensitive)
{
    return a && b && (caseSensitive ? wcscmp(a, b) : _wcsicmp(a, b)) == 0;
}

// Compares without regard to case, so "Cuts" and "cuts" can't both be made under one parent. A
// null parent has no items and so no clash, which lets a root through. except leaves out the bin
// being renamed.
tMEDIABIN* SiblingNamed(const tMEDIABIN* parent, const wchar_t* name, const tMEDIABIN* except)
{
    for (int32_t i = 0; i < MediaBin_GetItemCount(parent); ++i) {
        auto* bin = static_cast<tMEDIABIN*>(Items(parent)[i]);
        // The kind test must come first: an entry was cast to a bin just above, and its other
        // fields mustn't be read as a bin's.
        if (bin->nKind == MEDIABIN_KIND_BIN && bin != except && SameName(bin->pszName, name, false))
            return bin;
    }
    return nullptr;
}

// A null parent counts as success and leaves the item unlinked, which is how a root comes about.
// An index outside 0..nCount, such as the -1 used by callers, appends.
NKRESULT Insert(tMEDIABIN* parent, int32_t index, void* item)
{
    if (!parent)
        return NK_S_OK;
    if (index < 0 || index > parent->pChildren->nCount)
        index = parent->pChildren->nCount;
    return NkList_InsertList(parent->pChildren, index, &item, 1);
}

// Bins are passed here as well as entries, so pParent must lie at the same offset in both record
// types. The item is unlinked but not freed.
void TakeOut(void* item)
{
    tMEDIABIN* parent = static_cast<tMEDIABINENTRY*>(item)->pParent;
    const int32_t index = MediaBin_IndexOfItem(parent, item);
    if (index >= 0)
        NkList_DeleteList(parent->pChildren, index, 1, 0);
    static_cast<tMEDIABINENTRY*>(item)->pParent = nullptr;
}

// Frees from the leaves up, without unlinking anything. A bin that has a parent must go through
// TakeOut first, or the parent's list would keep a dangling pointer.
void FreeTree(tMEDIABIN* bin)
{
    for (int32_t i = MediaBin_GetItemCount(bin) - 1; i >= 0; --i) {
        void* item = Items(bin)[i];
        if (MediaBin_ItemKind(item) == MEDIABIN_KIND_BIN)
            FreeTree(static_cast<tMEDIABIN*>(item));
        else
            Mem_Free(item);
    }
    if (bin->pChildren)
        NkList_Destroy(bin->pChildren);
    Mem_Free(bin->pszName);
    Mem_Free(bin);
}

// Depth first, testing the bin itself before its children, so with equal ids the one met first
// wins.
tMEDIABIN* FindBin(tMEDIABIN* bin, uint32_t id)
{
    if (!bin)
        return nullptr;
    if (bin->dwId == id)
        return bin;
    for (int32_t i = 0; i < MediaBin_GetItemCount(bin); ++i) {
        void* item = Items(bin)[i];
        if (MediaBin_ItemKind(item) == MEDIABIN_KIND_BIN)
            if (tMEDIABIN* found = FindBin(static_cast<tMEDIABIN*>(item), id))
                return found;
    }
    return nullptr;
}

tMEDIABINENTRY* FindEntry(tMEDIABIN* bin, uint32_t id)
{
    for (int32_t i = 0; i < MediaBin_GetItemCount(bin); ++i) {
        void* item = Items(bin)[i];
        if (MediaBin_ItemKind(item) == MEDIABIN_KIND_BIN) {
            if (tMEDIABINENTRY* found = FindEntry(static_cast<tMEDIABIN*>(item), id))
                return found;
        } else if (static_cast<tMEDIABINENTRY*>(item)->dwId == id) {
            return static_cast<tMEDIABINENTRY*>(item);
        }
    }
    return nullptr;
}

// The tree a new item joins: from its parent up to the root.
tMEDIABIN* TreeOf(tMEDIABIN* bin)
{
    while (bin && bin->pParent)
        bin = bin->pParent;
    return bin;
}

// With 5 and 6 taken and the counter at 5, this returns 7 and leaves the counter at 8. Zero is
// passed over when the counter wraps, because the lookups by id treat 0 as no id. A null tree
// accepts the first nonzero number.
uint32_t NewBinId(tMEDIABIN* tree)
{
    for (;;) {
        const uint32_t id = s_nextBinId++;
        if (id != 0 && !FindBin(tree, id))
            return id;
    }
}

uint32_t NewEntryId(tMEDIABIN* tree)
{
    for (;;) {
        const uint32_t id = s_nextEntryId++;
        if (id != 0 && !FindEntry(tree, id))
            return id;
    }
}

// Lowest byte first, whatever the machine's byte order: 28 is stored as 1C 00 00 00.
void Put32(std::vector<uint8_t>* out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t Get32(const uint8_t* p)
{
    // The top byte is widened to unsigned before the shift, since a value of 0x80 or more would
    // otherwise be moved into the sign bit of an int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// One record and, for a bin, the records of its children after it; the new items under parent.
// depth bounds the nesting a damaged record could ask for.
NKRESULT ReadItem(tPROJECT* project, tMEDIABIN* parent, const uint8_t* data, uint32_t size, uint32_t* used, int depth)
{
    if (depth > 256)
        return kShortRecord;
    void* item = nullptr;
    uint32_t at = 0;
    // The item is already linked under parent when this returns, so a later failure leaves it in
    // the tree; MediaBin_ReadTree does the removal.
    NKRESULT hr = MediaBin_ReadRecord(project, parent, data, size, &item, &at);
    if (NK_FAILED(hr))
        return hr;
    if (MediaBin_ItemKind(item) == MEDIABIN_KIND_BIN) {
        // The count needs no check of its own. If it says 5 and the data ends after 2 children,
        // the third read gets too few bytes and fails with kShortRecord.
        const uint32_t children = Get32(data + 24);
        for (uint32_t i = 0; i < children; ++i) {
            uint32_t n = 0;
            if (NK_FAILED(hr = ReadItem(project, static_cast<tMEDIABIN*>(item), data + at, size - at, &n, depth + 1)))
                return hr;
            // ReadRecord and the nested calls report no more bytes than they were given, so at
            // stays within size and size - at can't wrap.
            at += n;
        }
    }
    *used = at;
    return NK_S_OK;
}

} // namespace

int32_t MediaBin_GetItemCount(const tMEDIABIN* bin)
{
    return bin && bin->pChildren ? bin->pChildren->nCount : 0;
}

void* MediaBin_GetItem(const tMEDIABIN* bin, int32_t index)
{
    return index >= 0 && index < MediaBin_GetItemCount(bin) ? Items(bin)[index] : nullptr;
}

// Relies on both record types beginning with their 32-bit kind. A null item gives 0.
int32_t MediaBin_ItemKind(const void* item)
{
    return item ? *static_cast<const int32_t*>(item) : 0;
}

int32_t MediaBin_IndexOfItem(const tMEDIABIN* bin, const void* item)
{
    for (int32_t i = 0; i < MediaBin_GetItemCount(bin); ++i)
        if (Items(bin)[i] == item)
            return i;
    return -1;
}

NKRESULT MediaBin_Create(tPROJECT* project, tMEDIABIN** out, tMEDIABIN* parent, const wchar_t* name)
{
    if (out)
        *out = nullptr;
    std::wstring prepared;
    if (!PrepareName(name, &prepared))
        return NK_E_INVALIDARG;
    // The lock spans both the name check and the insertion, so the name can't be taken between the
    // two.
    CProjectLock lock(project, 1);
    if (SiblingNamed(parent, prepared.c_str(), nullptr))
        return MEDIABIN_E_NAMEUSED;
    auto* bin = Model_AllocRecord<tMEDIABIN>();
    auto* text = static_cast<wchar_t*>(Mem_Alloc((prepared.size() + 1) * sizeof(wchar_t)));
    // The tests stop at the first failure, so the list isn't created for a null bin. Whichever of
    // the two blocks was obtained is then given back.
    if (!bin || !text || NK_FAILED(Model_CreateList(&bin->pChildren, sizeof(void*), 8, 8, 0))) {
        Mem_Free(text);
        Mem_Free(bin);
        return NK_E_OUTOFMEMORY;
    }
    wcscpy(text, prepared.c_str());
    bin->nKind = MEDIABIN_KIND_BIN;
    bin->pszName = text;
    bin->pParent = parent;
    bin->dwId = NewBinId(TreeOf(parent));
    NKRESULT hr = Insert(parent, -1, bin);
    if (NK_FAILED(hr)) {
        bin->pParent = nullptr;
        // The bin now owns its name and list, so the whole of it is released through FreeTree.
        FreeTree(bin);
        return hr;
    }
    Changed(project);
    if (out)
        *out = bin;
    return NK_S_OK;
}

// A refused name gives NK_E_FAIL here, whereas MediaBin_Create answers NK_E_INVALIDARG. The bin
// doesn't clash with itself, so changing "cuts" to "Cuts" works.
NKRESULT MediaBin_SetName(tPROJECT* project, tMEDIABIN* bin, const wchar_t* name)
{
    if (!bin)
        return NK_E_INVALIDARG;
    std::wstring prepared;
    if (!PrepareName(name, &prepared))
        return NK_E_FAIL;
    CProjectLock lock(project, 1);
    if (SiblingNamed(bin->pParent, prepared.c_str(), bin))
        return MEDIABIN_E_NAMEUSED;
    auto* text = static_cast<wchar_t*>(Mem_Alloc((prepared.size() + 1) * sizeof(wchar_t)));
    if (!text)
        return NK_E_OUTOFMEMORY;
    wcscpy(text, prepared.c_str());
    // The old name goes after the new one has been allocated and copied: running out of memory
    // leaves the bin named as before, and name may point at the bin's own text.
    Mem_Free(bin->pszName);
    bin->pszName = text;
    Changed(project);
    return NK_S_OK;
}

NKRESULT MediaBin_Destroy(tPROJECT* project, tMEDIABIN* bin)
{
    if (!bin)
        return NK_E_INVALIDARG;
    CProjectLock lock(project, 1);
    if (bin->pParent)
        TakeOut(bin);
    FreeTree(bin);
    Changed(project);
    return NK_S_OK;
}

// Media ids aren't checked for duplicates, so one media item may have several entries, even in the
// same bin.
NKRESULT MediaBin_AddEntry(tPROJECT* project, tMEDIABINENTRY** out, tMEDIABIN* parent, int32_t index, int32_t mediaId)
{
    if (out)
        *out = nullptr;
    CProjectLock lock(project, 1);
    auto* entry = Model_AllocRecord<tMEDIABINENTRY>();
    if (!entry)
        return NK_E_OUTOFMEMORY;
    entry->nKind = MEDIABIN_KIND_ENTRY;
    entry->pParent = parent;
    entry->nMediaId = mediaId;
    entry->dwId = NewEntryId(TreeOf(parent));
    NKRESULT hr = Insert(parent, index, entry);
    if (NK_FAILED(hr)) {
        Mem_Free(entry);
        return hr;
    }
    Changed(project);
    if (out)
        *out = entry;
    return NK_S_OK;
}

NKRESULT MediaBin_DeleteEntry(tPROJECT* project, tMEDIABINENTRY* entry)
{
    if (!entry)
        return NK_E_INVALIDARG;
    CProjectLock lock(project, 1);
    if (entry->pParent)
        TakeOut(entry);
    Mem_Free(entry);
    Changed(project);
    return NK_S_OK;
}

// Searches from bin downwards, bin included. The pointer is used after the lock is released, so
// the caller must keep the tree from changing meanwhile.
tMEDIABIN* MediaBin_FindBinById(tPROJECT* project, tMEDIABIN* bin, uint32_t id)
{
    CProjectLock lock(project, 0);
    return id ? FindBin(bin, id) : nullptr;
}

tMEDIABINENTRY* MediaBin_FindEntryById(tPROJECT* project, tMEDIABIN* bin, uint32_t id)
{
    CProjectLock lock(project, 0);
    return id ? FindEntry(bin, id) : nullptr;
}

// Looks at direct children and doesn't descend. The name is compared as given, without the
// trimming that PrepareName does.
tMEDIABIN* MediaBin_FindChildBin(tPROJECT* project, tMEDIABIN* bin, const wchar_t* name, int caseSensitive)
{
    CProjectLock lock(project, 0);
    for (int32_t i = 0; i < MediaBin_GetItemCount(bin); ++i) {
        auto* child = static_cast<tMEDIABIN*>(Items(bin)[i]);
        if (child->nKind == MEDIABIN_KIND_BIN && SameName(child->pszName, name, caseSensitive != 0))
            return child;
    }
    return nullptr;
}

// Returns the number of entries changed at this level and below.
int32_t MediaBin_ReplaceMediaId(tPROJECT* project, tMEDIABIN* bin, int32_t oldId, int32_t newId)
{
    CProjectLock lock(project, 0);
    int32_t changed = 0;
    for (int32_t i = 0; i < MediaBin_GetItemCount(bin); ++i) {
        void* item = Items(bin)[i];
        if (MediaBin_ItemKind(item) == MEDIABIN_KIND_BIN) {
            changed += MediaBin_ReplaceMediaId(project, static_cast<tMEDIABIN*>(item), oldId, newId);
        } else if (static_cast<tMEDIABINENTRY*>(item)->nMediaId == oldId) {
            static_cast<tMEDIABINENTRY*>(item)->nMediaId = newId;
            ++changed;
        }
    }
    if (changed)
        Changed(project);
    return changed;
}

int32_t MediaBin_ReplaceMediaRefs(tMEDIA* oldMedia, tMEDIA* newMedia, tPROJECT* project)
{
    if (!project)
        project = g_CurrentProject;
    tMEDIABIN* root = Project_GetMediaBinRoot(project);
    if (!root || !oldMedia || !newMedia)
        return 1;
    // The result is a status, not a count: 0 when at least one entry was changed, 1 when none
    // matched or something was missing.
    return MediaBin_ReplaceMediaId(project, root, oldMedia->nMediaId, newMedia->nMediaId) == 0 ? 1 : 0;
}

// Appends exactly size bytes, zero filled. With 2-byte characters, a size of 10 holds 5, so
// "abcdefgh" is cut to "abcd" and its NUL.
void MediaBin_WriteText(std::vector<uint8_t>* out, const wchar_t* text, uint32_t size)
{
    if (!out)
        return;
    const size_t at = out->size();
    out->resize(at + size, 0);
    const size_t chars = text ? wcsnlen(text, size / sizeof(wchar_t)) : 0;
    // The last character of the field stays the NUL.
    const size_t copied = std::min(chars, size / sizeof(wchar_t) ? size / sizeof(wchar_t) - 1 : 0);
    if (copied)
        memcpy(out->data() + at, text, copied * sizeof(wchar_t));
}

NKRESULT MediaBin_ReadText(const uint8_t* data, uint32_t available, std::wstring* text, uint32_t size)
{
    if (!text)
        return NK_E_POINTER;
    text->clear();
    if (size > available || (size && !data))
        return kShortRecord;
    text->resize(size / sizeof(wchar_t));
    if (!text->empty())
        memcpy(text->data(), data, text->size() * sizeof(wchar_t));
    // Cuts at the first NUL, so padding doesn't end up in the string; a field without one is kept
    // whole.
    text->resize(wcsnlen(text->c_str(), text->size()));
    return NK_S_OK;
}

void MediaBin_WriteRecord(const void* item, std::vector<uint8_t>* out)
{
    if (MediaBin_ItemKind(item) == MEDIABIN_KIND_ENTRY) {
        const auto* e = static_cast<const tMEDIABINENTRY*>(item);
        for (uint32_t v : {kRecordBytes, 0u, e->dwId, uint32_t(e->nMediaId), 0u, uint32_t(MEDIABIN_KIND_ENTRY), 0u})
            Put32(out, v);
        return;
    }
    const auto* bin = static_cast<const tMEDIABIN*>(item);
    if (!bin)
        return;
    const size_t length = bin->pszName ? wcslen(bin->pszName) : 0;
    // The terminator is counted, so even an empty name takes one character and the reader doesn't
    // meet a zero size. With 2-byte characters "Cuts" gives 10 bytes, and its record with the name
    // 38.
    const uint32_t nameBytes = static_cast<uint32_t>((length + 1) * sizeof(wchar_t));
    const uint32_t children = static_cast<uint32_t>(MediaBin_GetItemCount(bin));
    for (uint32_t v : {kRecordBytes, nameBytes, bin->dwId, 0u, 0u, uint32_t(MEDIABIN_KIND_BIN), children})
        Put32(out, v);
    MediaBin_WriteText(out, bin->pszName ? bin->pszName : L"", nameBytes);
}

NKRESULT MediaBin_ReadRecord(tPROJECT* project, tMEDIABIN* parent, const uint8_t* data, uint32_t size, void** out,
                             uint32_t* used)
{
    *out = nullptr;
    if (used)
        *used = 0;
    if (!data || size < 4)
        return kShortRecord;
    const uint32_t recordBytes = Get32(data);
    // A header longer than 28 bytes is accepted: reading goes on from the size it states, so extra
    // fields at its end are skipped. The lower bound makes the fixed offsets below readable.
    if (recordBytes < kRecordBytes || recordBytes > size)
        return kShortRecord;
    const uint32_t nameBytes = Get32(data + 4), id = Get32(data + 8), mediaId = Get32(data + 12);
    const uint32_t kind = Get32(data + 20);
    uint32_t at = recordBytes;
    if (kind == MEDIABIN_KIND_ENTRY) {
        tMEDIABINENTRY* entry = nullptr;
        NKRESULT hr = MediaBin_AddEntry(project, &entry, parent, -1, static_cast<int32_t>(mediaId));
        if (NK_FAILED(hr))
            return hr;
        // Replaces the number AddEntry has just drawn, so an entry keeps its id through writing
        // and reading.
        entry->dwId = id;
        *out = entry;
    } else if (kind == MEDIABIN_KIND_BIN) {
        if (nameBytes == 0)
            return kNamelessBin;
        if (nameBytes % 2)
            return kShortRecord;
        std::wstring name;
        NKRESULT read = MediaBin_ReadText(data + at, size - at, &name, nameBytes);
        if (NK_FAILED(read))
            return read;
        at += nameBytes;
        tMEDIABIN* bin = nullptr;
        NKRESULT hr = MediaBin_Create(project, &bin, parent, name.c_str());
        // NK_E_INVALIDARG is Create's answer to a refused name, such as one of blanks alone, and
        // is reported as a damaged record. Other errors, such as a name already used by a sibling,
        // pass through.
        if (NK_FAILED(hr))
            return hr == NK_E_INVALIDARG ? kNamelessBin : hr;
        bin->dwId = id;
        *out = bin;
    } else {
        return kShortRecord;
    }
    if (used)
        *used = at;
    return NK_S_OK;
}

void MediaBin_WriteTree(const tMEDIABIN* bin, std::vector<uint8_t>* out)
{
    if (!bin)
        return;
    MediaBin_WriteRecord(bin, out);
    for (int32_t i = 0; i < MediaBin_GetItemCount(bin); ++i) {
        void* item = Items(bin)[i];
        if (MediaBin_ItemKind(item) == MEDIABIN_KIND_BIN)
            MediaBin_WriteTree(static_cast<const tMEDIABIN*>(item), out);
        else
            MediaBin_WriteRecord(item, out);
    }
}

namespace {

// A bin with everything below it, or an entry.
void DestroyItem(tPROJECT* project, void* item)
{
    if (MediaBin_ItemKind(item) == MEDIABIN_KIND_BIN)
        MediaBin_Destroy(project, static_cast<tMEDIABIN*>(item));
    else
        MediaBin_DeleteEntry(project, static_cast<tMEDIABINENTRY*>(item));
}

} // namespace

NKRESULT MediaBin_ReadTree(tPROJECT* project, tMEDIABIN* parent, const uint8_t* data, uint32_t size, uint32_t* used)
{
    if (used)
        *used = 0;
    if (!data && size)
        return NK_E_POINTER;
    // The creating and destroying calls below take the project lock again, so it must allow
    // nesting within one thread.
    CProjectLock lock(project, 1);
    // New items are appended, so after a failure whatever lies beyond this count came from this
    // call and can be removed from the end.
    const int32_t before = MediaBin_GetItemCount(parent);
    uint32_t n = 0;
    NKRESULT hr = ReadItem(project, parent, data, size, &n, 0);
    if (NK_FAILED(hr)) {
        // All or nothing: what the damaged records had added goes again.
        while (MediaBin_GetItemCount(parent) > before)
            DestroyItem(project, MediaBin_GetItem(parent, MediaBin_GetItemCount(parent) - 1));
        return hr;
    }
    if (used)
        *used = n;
    return NK_S_OK;
}

void MediaBin_DestroyChildren(tPROJECT* project, tMEDIABIN* bin)
{
    CProjectLock lock(project, 1);
    while (MediaBin_GetItemCount(bin) > 0)
        DestroyItem(project, MediaBin_GetItem(bin, MediaBin_GetItemCount(bin) - 1));
}

NKRESULT MediaBin_RestoreChildren(tPROJECT* project, tMEDIABIN* root, const uint8_t* data, uint32_t size)
{
    if (!root || !data || size < kRecordBytes)
        return kShortRecord;
    // The records begin with the root's own: its children follow.
    const uint32_t recordBytes = Get32(data), nameBytes = Get32(data + 4), children = Get32(data + 24);
    // nameBytes is compared with size first so that the subtraction can't wrap: with size 100 and
    // nameBytes 4294967290 it would give 106 and let the record pass.
    if (Get32(data + 20) != MEDIABIN_KIND_BIN || recordBytes < kRecordBytes || nameBytes > size ||
        recordBytes > size - nameBytes)
        return kShortRecord;
    CProjectLock lock(project, 1);
    // The old children go before reading starts, since their names would clash with those of the
    // same bins being restored.
    MediaBin_DestroyChildren(project, root);
    root->dwId = Get32(data + 8);
    // The stored name is stepped over: the root takes the stored id but keeps its present name.
    uint32_t at = recordBytes + nameBytes;
    for (uint32_t i = 0; i < children; ++i) {
        uint32_t n = 0;
        NKRESULT hr = MediaBin_ReadTree(project, root, data + at, size - at, &n);
        if (NK_FAILED(hr))
            return hr;
        at += n;
    }
    Changed(project);
    return NK_S_OK;
}

NKRESULT MediaBin_CreateRoot(tPROJECT* project)
{
    if (!project)
        return NK_E_INVALIDARG;
    // A project that has a root keeps it, so calling this again is harmless.
    if (project->pMediaBins)
        return NK_S_OK;
    tMEDIABIN* root = nullptr;
    NKRESULT hr = MediaBin_Create(project, &root, nullptr, L"Media Bins");
    if (NK_SUCCEEDED(hr))
        project->pMediaBins = root;
    return hr;
}

void MediaBin_DestroyRoot(tPROJECT* project)
{
    if (!project || !project->pMediaBins)
        return;
    // The root goes through here because MediaBin_Destroy doesn't touch pMediaBins. Clearing the
    // pointer lets MediaBin_CreateRoot build a new tree later.
    FreeTree(static_cast<tMEDIABIN*>(project->pMediaBins));
    project->pMediaBins = nullptr;
}

tMEDIABIN* Project_GetMediaBinRoot(tPROJECT* project)
{
    return project ? static_cast<tMEDIABIN*>(project->pMediaBins) : nullptr;
}
