/* Numbered file names (img0007.png, img0008.png ...): a path splits into the stem (everything before
   the run of decimal digits that ends the file name without its extension, folder included), the
   digits (may be none) and the extension (from the file name's last dot, dot included). */
#pragma once
#include "nkbase.h"

/* The split of path as character offsets: the digits start at *digitsAt and count *digitCount, the
   extension starts at *extensionAt (the path's end without one). 1 when there are digits, else 0. */
NKAPI int32_t NKCALL NkSeqName_Split(const wchar_t* path, int32_t* digitsAt, int32_t* digitCount,
                                     int32_t* extensionAt);
/* The name of number (not negative): the stem's first stemLength characters as they stand, number
   padded with zeros to at least digitCount digits (none without digits), then the extension. 0, or
   0x80070057 when the number is negative or the name does not fit capacity characters. */
NKAPI int32_t NKCALL NkSeqName_Format(wchar_t* out, int32_t capacity, const wchar_t* stem, int32_t stemLength,
                                      int64_t number, int32_t digitCount, const wchar_t* extension);
/* The name of the path's number + offset (digit count kept as the least width). 0, or 0x80070057
   without digits, for a negative number or when it does not fit. */
NKAPI int32_t NKCALL NkSeqName_Offset(wchar_t* out, int32_t capacity, const wchar_t* path, int64_t offset);
