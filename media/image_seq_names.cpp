// The numbering of image sequences: names split, names of other numbers, and the run of files that
// exists from a name on.
#include "media/image_seq.h"

#include <wchar.h>

#include "media/media.h"
#include "nkseqname.h"

namespace {

// Splits a path into stem, digits and extension, makes the names of other numbers, and probes the
// disk for the files that carry them. The NkSeqName functions do the splitting, formatting and
// offsetting. ImageSeq_FirstNumber and ImageSeq_LastNumber both ask ImageSeq_FrameName for a
// neighbour, and a name it cannot make ends their search just as a missing file does. Nothing is
// kept between calls, so an answer holds for the disk as it was then.
bool Exists(const wchar_t* path)
{
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The path's number; -1 without digits (or with more than a number holds).
int64_t NumberOf(const wchar_t* path, int32_t* digitCount)
{
    int32_t at = 0, count = 0, ext = 0;
    if (digitCount)
        *digitCount = 0;
    // Eighteen nines still fit an int64_t, while nineteen digits could overflow it, so a longer
    // run counts as no number.
    if (!NkSeqName_Split(path, &at, &count, &ext) || count > 18)
        return -1;
    int64_t number = 0;
    for (int32_t i = 0; i < count; ++i)
        number = number * 10 + (path[at + i] - L'0');
    // Set after the checks, so that a refused path leaves the 0 from above.
    if (digitCount)
        *digitCount = count;
    return number;
}

} // namespace

bool ImageSeq_SplitName(wchar_t* stem, wchar_t* digits, wchar_t* extension, const wchar_t* path)
{
    int32_t at = 0, count = 0, ext = 0;
    const bool numbered = NkSeqName_Split(path, &at, &count, &ext) != 0;
    auto copy = [&](wchar_t* to, int32_t from, int32_t n) {
        // A caller may pass null for a part it does not want.
        if (!to)
            return;
        if (n >= MAX_PATH)
            n = MAX_PATH - 1;
        wmemcpy(to, path + from, static_cast<size_t>(n));
        to[n] = 0;
    };
    const int32_t length = path ? static_cast<int32_t>(wcslen(path)) : 0;
    copy(stem, 0, at);
    copy(digits, at, count);
    copy(extension, ext, length - ext);
    return numbered;
}

bool ImageSeq_FormatName(int32_t digitCount, wchar_t* path, const wchar_t* stem, int64_t number,
                         const wchar_t* extension)
{
    return NkSeqName_Format(path, MAX_PATH, stem, stem ? static_cast<int32_t>(wcslen(stem)) : 0, number,
                            digitCount, extension) == NK_S_OK;
}

int64_t ImageSeq_FirstNumber(const wchar_t* path, int checkNext)
{
    const int64_t number = NumberOf(path, nullptr);
    if (number < 0 || !checkNext)
        return number;
    wchar_t next[MAX_PATH];
    return ImageSeq_FrameName(next, path, 1) && Exists(next) ? number : -1;
}

int64_t ImageSeq_LastNumber(const wchar_t* path, int32_t* digitCount)
{
    const int64_t first = NumberOf(path, digitCount);
    if (first < 0)
        return -1;
    int64_t last = first;
    wchar_t name[MAX_PATH];
    // Names are made from the original path with a growing offset: from img0007 with 0008 and 0009
    // present, offsets 1 and 2 succeed, 3 fails, and 9 is returned. The path's own file is not
    // probed.
    while (ImageSeq_FrameName(name, path, last - first + 1) && Exists(name))
        ++last;
    return last;
}

int ImageSeq_FrameName(wchar_t* out, const wchar_t* path, int64_t offset)
{
    return out && path && NkSeqName_Offset(out, MAX_PATH, path, offset) == NK_S_OK ? 1 : 0;
}

int ImageSeq_FrameNameFromMeta(wchar_t* out, const wchar_t* metaPath, int64_t offset)
{
    tMETADESC desc;
    if (!metaPath || MetaPath_Parse(metaPath, &desc) != NK_S_OK || desc.nKind != METAKIND_IMAGESEQ)
        return 0;
    return ImageSeq_FrameName(out, desc.szPayload, offset);
}
