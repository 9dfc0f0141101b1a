// Media bins: folders the user sorts a project's media into. A project owns one root bin ("Media
// Bins"); bins hold further bins and entries, each entry naming a media by its media id (it holds no
// use of the media). Every change raises the project's change bit PRJCHG_MEDIABINS.
//
// Threading: changes take the project lock exclusively, lookups take it shared; the caller may hold
// either already.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "result.h"

struct tPROJECT;
struct tNKLIST;

enum : int32_t {
    MEDIABIN_KIND_BIN = 1,
    MEDIABIN_KIND_ENTRY = 2,
};

// A sibling bin has that name already (names compare ignoring case).
#define MEDIABIN_E_NAMEUSED ((NKRESULT)0x8004E032)

// Items of a bin's children list begin with kind and parent.
struct tMEDIABIN {
    int32_t nKind;            // MEDIABIN_KIND_BIN
    tMEDIABIN* pParent;       // null for the root
    uint32_t dwId;            // never 0, unique among the tree's bins
    wchar_t* pszName;
    tNKLIST* pChildren;       // tMEDIABIN* and tMEDIABINENTRY*, in display order
};

struct tMEDIABINENTRY {
    int32_t nKind;            // MEDIABIN_KIND_ENTRY
    tMEDIABIN* pParent;       // null for an entry that sits in no bin
    uint32_t dwId;            // never 0, unique among the tree's entries
    int32_t nMediaId;
};

// The longest bin name, in characters.
constexpr int MEDIABIN_NAME_MAX = 259;

// A new bin under parent (none: a root that belongs to no tree yet); MEDIABIN_E_NAMEUSED when a
// sibling has the name, NK_E_INVALIDARG for an empty or too long name.
NKRESULT MediaBin_Create(tPROJECT* project, tMEDIABIN** out, tMEDIABIN* parent, const wchar_t* name);
NKRESULT MediaBin_SetName(tPROJECT* project, tMEDIABIN* bin, const wchar_t* name);
// Takes the bin out of its parent and frees it with every bin and entry below it.
NKRESULT MediaBin_Destroy(tPROJECT* project, tMEDIABIN* bin);
// A new entry at index of the parent's children (negative: at the end).
NKRESULT MediaBin_AddEntry(tPROJECT* project, tMEDIABINENTRY** out, tMEDIABIN* parent, int32_t index, int32_t mediaId);
NKRESULT MediaBin_DeleteEntry(tPROJECT* project, tMEDIABINENTRY* entry);

// Searches below bin (the bin itself first), depth first in display order.
tMEDIABIN* MediaBin_FindBinById(tPROJECT* project, tMEDIABIN* bin, uint32_t id);
tMEDIABINENTRY* MediaBin_FindEntryById(tPROJECT* project, tMEDIABIN* bin, uint32_t id);
// A direct child bin of that name.
tMEDIABIN* MediaBin_FindChildBin(tPROJECT* project, tMEDIABIN* bin, const wchar_t* name, int caseSensitive);
// Every entry below bin that names one media names another; the number changed.
int32_t MediaBin_ReplaceMediaId(tPROJECT* project, tMEDIABIN* bin, int32_t oldId, int32_t newId);

// The children of a bin and their count.
int32_t MediaBin_GetItemCount(const tMEDIABIN* bin);
void* MediaBin_GetItem(const tMEDIABIN* bin, int32_t index);
int32_t MediaBin_ItemKind(const void* item);
// The index of an item among its bin's children, -1 when it is not there.
int32_t MediaBin_IndexOfItem(const tMEDIABIN* bin, const void* item);

// Re-points every entry of the project's bins (none: the current project's) from the old media to
// the new one; nonzero when no entry changed. Every replacement of a media goes through it.
struct tMEDIA;
int32_t MediaBin_ReplaceMediaRefs(tMEDIA* oldMedia, tMEDIA* newMedia, tPROJECT* project);

// A text with its NUL as a field of size bytes (the text's bytes with the NUL; a longer text is cut,
// a shorter one padded with zeros), and such a field read back: size / 2 characters, up to the first
// NUL. A field running past the data gives 0x8004E008.
void MediaBin_WriteText(std::vector<uint8_t>* out, const wchar_t* text, uint32_t size);
NKRESULT MediaBin_ReadText(const uint8_t* data, uint32_t available, std::wstring* text, uint32_t size);

// One item's record (a bin's children not included).
void MediaBin_WriteRecord(const void* item, std::vector<uint8_t>* out);
// Reads one record into a new item at the end of parent's children (its id as stored); the bytes
// the record took in *used.
NKRESULT MediaBin_ReadRecord(tPROJECT* project, tMEDIABIN* parent, const uint8_t* data, uint32_t size, void** out,
                             uint32_t* used);
// The tree below a bin as records (bin: size 28, name size, id, 0, 0, kind, child count, name;
// entry: size 28, 0, id, media id, 0, kind, 0), depth first, the bin itself first.
void MediaBin_WriteTree(const tMEDIABIN* bin, std::vector<uint8_t>* out);
// Reads such records into parent's children (ids as stored); used bytes in *used. A short or damaged
// record gives 0x8004E008 (0x8004E00B for a bin without a name) and adds nothing.
NKRESULT MediaBin_ReadTree(tPROJECT* project, tMEDIABIN* parent, const uint8_t* data, uint32_t size, uint32_t* used);
// Every bin and entry below a bin, freed; the bin stays.
void MediaBin_DestroyChildren(tPROJECT* project, tMEDIABIN* bin);
// The root's children replaced by those of records written from another root.
NKRESULT MediaBin_RestoreChildren(tPROJECT* project, tMEDIABIN* root, const uint8_t* data, uint32_t size);

// The project's root ("Media Bins"), made with the project; freed with it.
NKRESULT MediaBin_CreateRoot(tPROJECT* project);
void MediaBin_DestroyRoot(tPROJECT* project);
tMEDIABIN* Project_GetMediaBinRoot(tPROJECT* project);
