/*
 * Flattens a media bin's subtree into a run of equal-sized records and rebuilds bins from such a
 * run. There are no end marks: a bin's record comes before its children and carries their number,
 * which alone tells a reader where the bin stops. Reading checks the whole block before it makes
 * anything, then goes through a short-lived bin tree whose import code makes the bins and opens
 * the media.
 */
#include "model/bin_transfer.h"

#include <string.h>
#include <wchar.h>

#include "include/media.h"
#include "include/project.h"
#include "media/media.h"
#include "model/bin_tree.h"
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
    // Zeroed first, and at most 259 characters are copied, so a longer name is cut and still ends
    // in a null, which BinTransfer_Check demands.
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
    // Appends exactly one record whether or not the media is found, because the bin's record has
    // already counted this child.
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
    // Zero can mean failure because a good end is at least index + 1. For a bin of 2 at index 0, a
    // media at 1 and an empty bin at 2, the children end at 2 and 3, and 3 is returned.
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
    if (topId)
        *topId = 0;
    if (!project)
        return NK_E_POINTER;
    NKRESULT hr = BinTransfer_Check(data, size);
    if (NK_FAILED(hr))
        return hr;
    // The bins are made through a tree of the project, as a drop onto the Media Pool's tree makes them.
    tBINTREEITEM* tree = nullptr;
    hr = BinTree_Build(&tree, project);
    if (NK_FAILED(hr))
        return hr;
    tBINTREEITEM* bins = BinTreeItem_FindMediaBinsChild(tree);
    tMEDIABIN* root = Project_GetMediaBinRoot(project);
    // An id that finds no bin falls back to the Media Bins item.
    tBINTREEITEM* parent = root ? BinTreeItem_FindBinItem(bins, MediaBin_FindBinById(project, root, parentId)) : nullptr;
    if (!parent)
        parent = bins;
    tBINTREEITEM* made = nullptr;
    hr = parent ? BinTreeItem_Import(parent, data, size, &made, nullptr) : NK_E_UNEXPECTED;
    // The top bin exists even when a media below it failed to open, so its id is reported beside
    // the failure code.
    if (made && topId)
        *topId = BinTreeItem_GetBin(made)->dwId;
    // Frees the tree's items only; the new bins stay in the project.
    BinTree_Destroy(tree);
    return hr;
}
