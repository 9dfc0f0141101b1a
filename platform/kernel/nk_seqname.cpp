// Numbered file names of image sequences: the split of a name and the name of another number.
#include "nkseqname.h"
#include "result.h"

#include <cwchar>

// Finds the run of digits that ends a file's base name and builds the name of another number from
// it. NkSeqName_Split reports offsets into the whole path, NkSeqName_Format joins stem, padded
// number and extension, and NkSeqName_Offset chains the two. "shot_0098.png" has its digits at 5,
// four of them, and its extension at 9; an offset of 3 gives "shot_0101.png".
NKAPI int32_t NKCALL NkSeqName_Split(const wchar_t* path, int32_t* digitsAt, int32_t* digitCount, int32_t* extensionAt)
{
    int32_t at = 0, count = 0, ext = 0;
    if (path) {
        const wchar_t* name = path;
        for (const wchar_t* p = path; *p; ++p)
            if (*p == L'\\' || *p == L'/' || *p == L':')
                name = p + 1;
        // Sought from the last separator on, so a dot in a folder name is not taken for an
        // extension.
        const wchar_t* dot = std::wcsrchr(name, L'.');
        const wchar_t* end = dot ? dot : name + std::wcslen(name);
        const wchar_t* d = end;
        while (d > name && d[-1] >= L'0' && d[-1] <= L'9')
            --d;
        at = static_cast<int32_t>(d - path);
        count = static_cast<int32_t>(end - d);
        ext = static_cast<int32_t>(end - path);
    }
    if (digitsAt)
        *digitsAt = at;
    if (digitCount)
        *digitCount = count;
    if (extensionAt)
        *extensionAt = ext;
    return count > 0 ? 1 : 0;
}

NKAPI int32_t NKCALL NkSeqName_Format(wchar_t* out, int32_t capacity, const wchar_t* stem, int32_t stemLength,
                                      int64_t number, int32_t digitCount, const wchar_t* extension)
{
    if (!out || capacity < 1 || number < 0 || stemLength < 0 || (stemLength > 0 && !stem))
        return NK_E_INVALIDARG;
    wchar_t digits[24];
    int32_t n = 0;
    // Testing n == 0 makes zero yield one digit. The lowest digit comes first, so they are written
    // out backwards below.
    for (int64_t v = number; n == 0 || v > 0; v /= 10)
        digits[n++] = static_cast<wchar_t>(L'0' + v % 10);
    // The digit count is a minimum: 1000 at a count of 3 keeps its four digits.
    const int32_t width = digitCount > n ? digitCount : n;
    const int32_t extLength = extension ? static_cast<int32_t>(std::wcslen(extension)) : 0;
    // Summed in 64 bits so that a huge stem length cannot wrap; the 1 is the terminator.
    if (digitCount > 64 || static_cast<int64_t>(stemLength) + width + extLength + 1 > capacity)
        return NK_E_INVALIDARG;
    // The stem is copied as it stands: no character of it is a format.
    wchar_t* p = out;
    std::wmemcpy(p, stem ? stem : L"", static_cast<size_t>(stemLength));
    p += stemLength;
    for (int32_t i = n; i < width; ++i)
        *p++ = L'0';
    while (n > 0)
        *p++ = digits[--n];
    std::wmemcpy(p, extension ? extension : L"", static_cast<size_t>(extLength));
    p[extLength] = 0;
    return NK_S_OK;
}

NKAPI int32_t NKCALL NkSeqName_Offset(wchar_t* out, int32_t capacity, const wchar_t* path, int64_t offset)
{
    int32_t at = 0, count = 0, ext = 0;
    // Eighteen digits at most, so the number read below fits an int64_t.
    if (!NkSeqName_Split(path, &at, &count, &ext) || count > 18)
        return NK_E_INVALIDARG;
    int64_t number = 0;
    for (int32_t i = 0; i < count; ++i)
        number = number * 10 + (path[at + i] - L'0');
    return NkSeqName_Format(out, capacity, path, at, number + offset, count, path + ext);
}
