// The bin transfer block: a bin's subtree as consecutive 532-byte records in depth-first order, as
// bin drags carry it between windows and instances and as the capture application sends its bins.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "result.h"

struct tPROJECT;
struct tMEDIABIN;

enum : uint32_t {
    BINXFER_MAGIC = 0x00010001,
    BINXFER_BIN = 1,
    BINXFER_MEDIA = 2,
    BINXFER_MISSING = 4,
    BINXFER_RECORD_BYTES = 532,
};

// The bin and everything under it; a media entry is named by its media's path (kind 4 when the
// pool has no such media). The caller holds the project lock or owns the project.
void BinTransfer_Write(tPROJECT* project, const tMEDIABIN* bin, const wchar_t* name, std::vector<uint8_t>* out);
// A bin of the name holding the media (a search result dragged as a bin).
void BinTransfer_WriteMedia(tPROJECT* project, const wchar_t* name, const std::vector<int32_t>& mediaIds,
                            std::vector<uint8_t>* out);
// Checks a block from outside: whole records, the mark on each, names terminated, child counts that
// stay inside the block. NK_E_INVALIDARG (0x80070057) when any fails.
[[nodiscard]] NKRESULT BinTransfer_Check(const void* data, size_t size);
// Makes the block's bins under the parent (names made unique among siblings with " (n)"), opens its
// media into the project's pool and puts them in their bins. The new top bin's id goes to topId.
// The caller runs the undo step and holds no project lock.
[[nodiscard]] NKRESULT BinTransfer_Create(tPROJECT* project, uint32_t parentId, const void* data, size_t size,
                                          uint32_t* topId);
