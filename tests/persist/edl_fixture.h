// What the EDL import tests share: lists written to files, imported into a project, and the
// project's events described as text lines that a test compares.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "persist/edl_import.h"
#include "persist/persist_fixture.h"

namespace edltest {

// A text as the 8-bit form (system code page) or as UTF-16 without a byte-order mark.
void WriteText(const std::wstring& path, const std::wstring& text, bool unicode = false);

// The header line of the program's own EDL text, with its line end.
extern const wchar_t kEdlHeader[];
// An event line of that text without its line end: the file (ms texts for start and length), rate 1,
// no fades, the take as long as the event.
std::wstring EdlLine(int id, int track, const wchar_t* start, const wchar_t* length, const wchar_t* type,
                     const std::wstring& file);

// The result of an import and how many detail lines it left for the box (cleared after).
struct tIMPORTED {
    NKRESULT result = NK_E_FAIL;
    int32_t details = 0;
};

// Imports the list at path (kind 10 the project's own text, 11-14 a CMX dialect).
tIMPORTED Import(tPROJECT* project, const std::wstring& path, int32_t kind);

// Every event of the project, one line each, tracks in list order (the ruler first as "R"):
// "A0 ..." the first audio track, "V1 ..." the first video track. exact gives every field in
// 100-ns units; otherwise times are frames at 30 per second and only what a CMX edit gives.
std::vector<std::string> Events(tPROJECT* project, bool exact);

std::string Narrow(const std::wstring& text);

} // namespace edltest
