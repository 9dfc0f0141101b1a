// Video media profiles: for a kind of video file (format id, frame size, frame rate, bit depth and
// an optional name) the field order, pixel aspect and alpha the user gave it, kept in
// "Tovin Profiles.INI" beside the program, section "Video Media Profiles", entries "Key%d" and
// "Attributes%d" numbered from 1 without gaps. Every later file of that kind opens with them.
//
// Threading: any thread (the file is read and written with the private-profile functions).
#pragma once

#include <windows.h>
#include <stdint.h>

#include "include/videoformat.h"
#include "result.h"

#define VIDEOPROFILE_NAME_CHARS 260

// One parsed entry.
struct tVIDEOPROFILE {
    GUID    formatId;                        // zero: any
    wchar_t szName[VIDEOPROFILE_NAME_CHARS]; // empty: any
    int32_t nWidth;                          // 0 any, else 8 to 8,192
    int32_t nHeight;
    double  dFrameRate;                      // 0 any, else 0.05 to 100
    int32_t nBitDepth;                       // 0 any, else to 32
    int32_t nFieldOrder;                     // -1 undefined, 0 to 4
    double  dPixelAspect;                    // 0.5 to 3
    int32_t nAlpha;                          // -1 undefined, 0 to 3
    double  dFourth;                         // 0 to 2: the description's extra value
};

// The INI's path: the program's folder and "Tovin Profiles.INI", built on first use.
const wchar_t* VideoProfile_GetIniPath();
// Another file instead (tests, a portable set-up); null goes back to the one beside the program.
void VideoProfile_SetIniPath(const wchar_t* path);
// The number of consecutive entries from 1.
int32_t VideoProfile_Count();
// Entry number's key and attributes: 0x8004E008 when either is missing, else the parse's result.
[[nodiscard]] NKRESULT VideoProfile_Read(int32_t number, tVIDEOPROFILE* profile);
// Zeroes the profile and parses what is given: 0x80004005 for a missing token, an unknown name or a
// value out of range; the GUID parser's failure for a format id it cannot read.
[[nodiscard]] NKRESULT VideoProfile_Parse(const wchar_t* key, const wchar_t* attributes, tVIDEOPROFILE* profile);
// The newest entry whose key matches the key part of the profile: 0 and its number, 1 when none.
[[nodiscard]] NKRESULT VideoProfile_Find(const tVIDEOPROFILE* key, int32_t* number);
// Adds the profile as a new entry unless the newest matching one holds the same attributes (then
// nothing is written); its number. 0x8004E009 when the file cannot be written (no half entry stays).
[[nodiscard]] NKRESULT VideoProfile_Save(const tVIDEOPROFILE* profile, int32_t* number);
// Completes a reader's video description from the newest matching profile; nothing without one.
void VideoProfile_ApplyToDescription(tVIDEOFORMATDESC* desc, const GUID* formatId, const wchar_t* name, int32_t width,
                                     int32_t height, double frameRate, int32_t bitDepth);
// The tokenizer of the values: a text starts a scan, null goes on with the previous one. Blanks,
// tabs, line ends and commas separate; a token in double quotes runs to the next quote. Null at the
// end (and for an open quote).
wchar_t* VideoProfile_NextToken(wchar_t* text);
// A number as the values write them (a point as the decimal separator); false when the token is
// no number.
bool VideoProfile_ParseNumber(const wchar_t* text, double* value);
// The key and attribute texts of a profile, as written.
void VideoProfile_FormatKey(const tVIDEOPROFILE* profile, wchar_t* buffer, int32_t capacity);
void VideoProfile_FormatAttributes(const tVIDEOPROFILE* profile, wchar_t* buffer, int32_t capacity);
