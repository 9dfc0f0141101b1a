// What the program knows of media files it read before: closed records of them (formats and
// streams, and the file each read), kept past the records and across runs, so that a project read
// later can take one instead of opening its file where the file is still the same.
#pragma once

#include "media/media.h"

#include <string>
#include <vector>

// The file a closed record read: its id (0 when none was noted), size and last-write time.
struct tCLOSEDFILE {
    uint64_t id;
    uint64_t size;
    FILETIME written;
};

// A closed record as bytes (what Media_CopyClosed keeps), and a closed record made of them again;
// bytes that hold no record a reader could have made are refused (NK_E_BADDATA).
NKRESULT Media_SaveClosed(const tMEDIA* media, std::vector<uint8_t>* bytes);
NKRESULT Media_LoadClosed(const uint8_t* bytes, size_t size, tMEDIA** media);
// The path and file of closed-record bytes without making the record.
bool Media_PeekClosed(const uint8_t* bytes, size_t size, std::wstring* path, tCLOSEDFILE* file);

// The path in lower case, as the pools' keys and the folders' listings are (both ignore case).
std::wstring KnownMedia_Key(const wchar_t* path);
// The same into a string kept for it: one that held a path as long before takes it without a new block.
void KnownMedia_KeyInto(const wchar_t* path, std::wstring* key);
void KnownMedia_LowerInPlace(std::wstring* key);
// Keeps what a record that read its file whole knows (the record is going); others are passed by.
void KnownMedia_Note(const tMEDIA* media);
// The file the record known at the key read; false when none is known.
bool KnownMedia_Find(const std::wstring& key, tCLOSEDFILE* file);
// A closed record of the one known at the key (the knowledge stays).
NKRESULT KnownMedia_Take(const std::wstring& key, tMEDIA** media);
// Writes what is known to the store's file when something changed (beside it first, then swapped).
NKRESULT KnownMedia_Save();
// The store's file: null the user's own (read on first need), empty none; forgets what is known.
void KnownMedia_UseFile(const wchar_t* path);
int32_t KnownMedia_Count();
