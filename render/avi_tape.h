// The tape name and timecodes of a stretch of DV video, written into an AVI file that the writer
// has already made: a LIST "INFO" (TAPE, TCOD, TCDO, VMAJ, VMIN) directly after the header list,
// in the room of the JUNK chunks there and of the spare slots of the OpenDML super indexes, so
// that the movie data does not move.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"

struct tAVITAPEENTRY {
    uint32_t id;            // four characters, as in the file
    const wchar_t* text;
};

// The whole operation on a file: 0x8004E007 when it cannot be opened alone; 1 (a success) when
// there is no room after the header list, and the file is then left as it was.
NKRESULT AviTape_WriteInfo(const wchar_t* path, const wchar_t* tape, const wchar_t* startText, const wchar_t* endText);
// The same with the numbers: the media's start timecode plus the stretch's start, and that plus its
// length (100-ns units).
NKRESULT AviTape_WriteInfoForRange(const wchar_t* path, const wchar_t* tape, int64_t timecodeIn, int64_t start,
                                   int64_t length);
// The spare room of the header list gathered into one JUNK chunk after it (spare index slots kept
// per super index); out the JUNK chunk's data size.
NKRESULT AviTape_CompactHeader(HANDLE file, int32_t spare, uint32_t* junkSize);
// In memory: a buffer that begins with LIST "hdrl" (and the JUNK after it, when there is one).
// 0 with out set when a JUNK chunk follows the list; 1 when none did (no room was gathered).
NKRESULT AviTape_CompactHdrl(uint32_t size, uint8_t* buffer, int32_t spare, uint32_t* junkSize);
NKRESULT AviTape_WriteInfoList(HANDLE file, const tAVITAPEENTRY* entries, int32_t count);
// LIST "INFO" into a region of size bytes, closed by a JUNK chunk (or, under 8 bytes left, by a
// longer list); the entries that do not fit are left out. 0x8000FFFF below 12 bytes.
NKRESULT AviTape_BuildInfoList(uint32_t size, uint8_t* buffer, const tAVITAPEENTRY* entries, int32_t count);
