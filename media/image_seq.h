// The numbering of image sequences: a run of still images img0007.png, img0008.png ... that opens as
// one video media. What the Open dialog measures, the media's display name and the renderer use.
#pragma once

#include <windows.h>
#include <stdint.h>

// The parts of a path (each buffer MAX_PATH characters): the stem (folder included), the run of
// digits ending the file name before its extension, and the extension with its dot. True when the
// digits are not empty.
bool ImageSeq_SplitName(wchar_t* stem, wchar_t* digits, wchar_t* extension, const wchar_t* path);
// The name of number: the stem as it stands, number with leading zeros to at least digitCount
// digits, the extension (path: MAX_PATH characters). False when it does not fit.
bool ImageSeq_FormatName(int32_t digitCount, wchar_t* path, const wchar_t* stem, int64_t number,
                         const wchar_t* extension);
// The number of the path; -1 without digits, and with checkNext -1 unless the file of the next
// number (same digit count) exists.
int64_t ImageSeq_FirstNumber(const wchar_t* path, int checkNext);
// From the path's number on, the largest n such that every file up to n exists; -1 and a digit
// count of 0 without digits.
int64_t ImageSeq_LastNumber(const wchar_t* path, int32_t* digitCount);
// The name of the path's number + offset (MAX_PATH characters): 0 without digits, else 1.
int ImageSeq_FrameName(wchar_t* out, const wchar_t* path, int64_t offset);
// The same for the first image of a "META:\" image-sequence path.
int ImageSeq_FrameNameFromMeta(wchar_t* out, const wchar_t* metaPath, int64_t offset);
