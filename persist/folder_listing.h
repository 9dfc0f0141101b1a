// One listing of a folder instead of a question per file: under Wine asking for a file by path
// costs a round trip, and a file that is not there a search of its whole folder.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <string>
#include <unordered_map>

// A file of a folder as one listing of the folder found it.
struct tFILESEEN {
    uint64_t id;
    uint64_t size;
    FILETIME written;
};

struct tFOLDERSEEN {
    bool listed = false;    // the whole folder was read; else each file is asked for on its own
    bool gone = false;      // the folder itself is not there (nothing in it can be)
    std::unordered_map<std::wstring, tFILESEEN> files;   // names in lower case
};

// The path in lower case, as the pools' keys and the listings' names are (both ignore case).
std::wstring Persist_LowerPath(const wchar_t* path);
void Persist_LowerPathInto(const wchar_t* path, std::wstring* key);

// Every file of the folder (a path ending in a backslash or not) with its id, size and last-write
// time, by its long name and by its short one; false unless the whole folder was read.
bool Persist_ListFolder(const std::wstring& folder, tFOLDERSEEN* seen);
