#include "model/bin_transfer.h"

#include <string.h>
#include <wchar.h>

#include "include/media.h"
#include "include/project.h"
#include "media/media.h"
#include "model/media_bin.h"
#include "model/project_lock.h"

namespace {

constexpr size_t kNameChars = 260;

struct tRECORD {
    uint32_t magic;
    uint32_t kind;
    wchar_t name[kNameChars];
    uint32_t children;
};
static_assert(sizeof(tRECORD) == BINXFER_RECORD_BYTES, "a transfer record is 532 bytes");

void Append(std::vector<uint8_t>* out, uint32_t kind, const wchar_t* name, uint32_t children)
{
    tRECORD r = {};
    r.magic = BINXFER_MAGIC;
    r.kind = kind;
    wcsncpy(r.name, name ? name : L"", kNameChars - 1);
    r.children = children;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&r);
    out->insert(out->end(), bytes, bytes + sizeof r);
}

void AppendMedia(tPROJECT* project, int32_t id, std::vector<uint8_t>* out)
{
    tMEDIA* media = nullptr;
    if (project && NK_SUCCEEDED(MediaPool_FindById(&project->mediaPool, id, &media)) && media)
        Append(out, BINXFER_MEDIA, media->szPath, 0);
    else
        Append(out, BINXFER_MISSING, L"", 0);
}

void WriteBin(tPROJECT* project, const tMEDIABIN* bin, const wchar_t* name, std::vector<uint8_t>* out)
{
    const int32_t count = MediaBin_GetItemCount(bin);
    Append(out, BINXFER_BIN, name ? name : bin->pszName, static_cast<uint32_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const void* item = MediaBin_GetItem(bin, i);
        if (MediaBin_ItemKind(item) == MEDIABIN_KIND_BIN) {
            WriteBin(project, static_cast<const tMEDIABIN*>(item), nullptr, out);
            continue;
        }
        AppendMedia(project, static_cast<const tMEDIABINENTRY*>(item)->nMediaId, out);
    }
}

// The records of one subtree starting at index: where the next subtree begins, or 0 when the counts
// run past the block (or nest deeper than any bin tree could).
size_t SubtreeEnd(const tRECORD* records, size_t count, size_t index, int depth)
{
    if (index >= count || depth > 256)
        return 0;
    const tRECORD& r = records[index];
    if (r.kind != BINXFER_BIN)
        return r.children == 0 ? index + 1 : 0;
    size_t next = index + 1;
    for (uint32_t i = 0; i < r.children; ++i) {
        next = SubtreeEnd(records, count, next, depth + 1);
        if (!next)
            return 0;
    }
    return next;
}

std::wstring FreeName(tPROJECT* project, tMEDIABIN* parent, const wchar_t* wanted)
{
    std::wstring base = wanted && wanted[0] ? wanted : L"Bin";
    if (base.size() > static_cast<size_t>(MEDIABIN_NAME_MAX) - 8)
        base.resize(static_cast<size_t>(MEDIABIN_NAME_MAX) - 8);
    std::wstring name = base;
    for (int n = 2; MediaBin_FindChildBin(project, parent, name.c_str(), 0); ++n)
        name = base + L" (" + std::to_wstring(n) + L")";
    return name;
}

NKRESULT CreateSubtree(tPROJECT* project, tMEDIABIN* parent, const tRECORD* records, size_t* index, uint32_t* madeId)
{
    const tRECORD& r = records[(*index)++];
    tMEDIABIN* bin = nullptr;
    {
        CProjectLock hold(project, 1);
        NKRESULT hr = MediaBin_Create(project, &bin, parent, FreeName(project, parent, r.name).c_str());
        if (NK_FAILED(hr))
            return hr;
    }
    if (madeId)
        *madeId = bin->dwId;
    NKRESULT first = NK_S_OK;
    for (uint32_t i = 0; i < r.children; ++i) {
        const tRECORD& child = records[*index];
        if (child.kind == BINXFER_BIN) {
            const NKRESULT hr = CreateSubtree(project, bin, records, index, nullptr);
            if (NK_FAILED(hr))
                return hr;
            continue;
        }
        ++*index;
        if (child.kind != BINXFER_MEDIA || !child.name[0])
            continue;   // a media the sender did not find: nothing to make
        CProjectLock hold(project, 1);
        tMEDIA* media = nullptr;
        NKRESULT hr = MediaPool_FindOrOpen(&project->mediaPool, child.name, &media, 0, nullptr);
        if (NK_SUCCEEDED(hr) && media)
            hr = MediaBin_AddEntry(project, nullptr, bin, -1, media->nMediaId);
        if (NK_FAILED(hr) && NK_SUCCEEDED(first))
            first = hr;   // the rest still come
    }
    return first;
}

} // namespace

void BinTransfer_Write(tPROJECT* project, const tMEDIABIN* bin, const wchar_t* name, std::vector<uint8_t>* out)
{
    if (bin && out)
        WriteBin(project, bin, name, out);
}

void BinTransfer_WriteMedia(tPROJECT* project, const wchar_t* name, const std::vector<int32_t>& mediaIds,
                            std::vector<uint8_t>* out)
{
    if (!out)
        return;
    Append(out, BINXFER_BIN, name, static_cast<uint32_t>(mediaIds.size()));
    for (int32_t id : mediaIds)
        AppendMedia(project, id, out);
}

NKRESULT BinTransfer_Check(const void* data, size_t size)
{
    if (!data || size < sizeof(tRECORD) || size % sizeof(tRECORD) != 0)
        return NK_E_INVALIDARG;
    const auto* records = static_cast<const tRECORD*>(data);
    const size_t count = size / sizeof(tRECORD);
    for (size_t i = 0; i < count; ++i) {
        const tRECORD& r = records[i];
        if (r.magic != BINXFER_MAGIC || wmemchr(r.name, 0, kNameChars) == nullptr)
            return NK_E_INVALIDARG;
        if (r.kind != BINXFER_BIN && r.kind != BINXFER_MEDIA && r.kind != BINXFER_MISSING)
            return NK_E_INVALIDARG;
    }
    if (records[0].kind != BINXFER_BIN || SubtreeEnd(records, count, 0, 0) == 0)
        return NK_E_INVALIDARG;
    return NK_S_OK;
}

NKRESULT BinTransfer_Create(tPROJECT* project, uint32_t parentId, const void* data, size_t size, uint32_t* topId)
{
    if (!project)
        return NK_E_POINTER;
    NKRESULT hr = BinTransfer_Check(data, size);
    if (NK_FAILED(hr))
        return hr;
    // The records are copied: a sender's block may go while media open.
    const size_t count = size / sizeof(tRECORD);
    std::vector<tRECORD> records(count);
    memcpy(records.data(), data, count * sizeof(tRECORD));
    tMEDIABIN* root = Project_GetMediaBinRoot(project);
    tMEDIABIN* parent = root ? MediaBin_FindBinById(project, root, parentId) : nullptr;
    if (!parent)
        parent = root;
    if (!parent)
        return NK_E_UNEXPECTED;
    size_t index = 0;
    return CreateSubtree(project, parent, records.data(), &index, topId);
}
