// The audio CD layout: CD time, track and index numbers, and sector alignment of the entries.
#include "render/cd.h"
#include "render/render.h"

#include <cmath>
#include <cstdio>

#include "include/project.h"
#include "model/app_state.h"
#include "model/markers.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "nklist.h"

namespace {

// Converts times in units of 1e-7 seconds to CD frames, 75 to the second, and derives track and
// index numbers by walking the list of CD entries. The numbers are not stored: they follow from
// the order of the list, where each index mark belongs to the nearest track entry before it.
// CdLayout_NumberOf takes no lock itself, so CdLayout_GetTrackAndIndex holds the project lock
// around it.
_nkmarker* At(const tNKLIST* list, int32_t i)
{
    return static_cast<_nkmarker**>(list->pItems)[i];
}

// Frame times are stored cut to whole units, so the small addition keeps them on their own frame:
// 133333 gives 0.9999975, which becomes frame 1 and not 0.
int FrameNumber(int64_t t)
{
    return static_cast<int>(static_cast<double>(t) * 1e-7 * 75.0 + 0.00001);
}

bool IsRegion(const _nkmarker* m)
{
    return (m->wFlags & 1) != 0;
}

} // namespace

bool CdLayout_IsIndexMark(const _nkmarker* m)
{
    return m && m->pCdData && (static_cast<const tMARKERCDDATA*>(m->pCdData)->dwFlags & 1);
}

// Nearest frame: 190000 is 1.425 frames and gives 133333, while 210000 is 1.575 frames and gives
// 266666.
int64_t CdTime_RoundToFrame(int64_t t)
{
    const int64_t n = static_cast<int64_t>(static_cast<double>(t) * 75.0 * 1e-7 + 0.5);
    return static_cast<int64_t>(static_cast<double>(n) * 10000000.0 * (1.0 / 75.0));
}

// Adding slightly less than 1 leaves a time already on a frame where it is: 133333 stays, while
// 140000 goes up to 266666.
int64_t CdTime_CeilToFrame(int64_t t)
{
    const int64_t n = static_cast<int64_t>(static_cast<double>(t) * 75.0 * 1e-7 + 0.999999);
    return static_cast<int64_t>(static_cast<double>(n) * 10000000.0 * (1.0 / 75.0));
}

void CdLayout_NumberOf(const tNKLIST* list, int firstTrack, const _nkmarker* entry, int* trackOut, int* indexOut)
{
    int track = 0, index = 1, previous = -1;
    int64_t start = 0, length = 0;
    bool found = false;
    for (int32_t i = 0; list && i < list->nCount; ++i) {
        const _nkmarker* m = At(list, i);
        if (!m)
            continue;
        const int f = FrameNumber(m->nPosition);
        if (CdLayout_IsIndexMark(m)) {
            // A track starts at index 1, so its first mark is index 2. A mark on the same frame as
            // the mark before it does not count again.
            if (f != previous)
                ++index;
        } else {
            ++track;
            index = 1;
            start = m->nPosition;
            length = m->nLength;
        }
        if (m == entry) {
            found = true;
            break;
        }
        // Set only after the comparison with entry, so on a match it still holds the frame of the
        // mark before.
        if (!IsRegion(m))
            previous = f;
    }
    if (!found) {
        track = index = -1;
    } else if (CdLayout_IsIndexMark(entry)) {
        const int f = FrameNumber(entry->nPosition);
        // An index mark needs a track and must lie strictly inside it. In a track from frame 0 to
        // 750, marks at 0 and 750 get -1 for both numbers.
        if (track == 0 || f <= FrameNumber(start) || f >= FrameNumber(start + length) || f == previous)
            track = index = -1;
    } else {
        index = 1;
    }
    // With a first track of 5, the second track of the list is number 6.
    if (track != -1 && firstTrack > 1)
        track += firstTrack - 1;
    // Numbers above 99 are reported as -1; track and index are limited separately.
    if (track > 99)
        track = -1;
    if (index > 99)
        index = -1;
    if (trackOut)
        *trackOut = track;
    if (indexOut)
        *indexOut = index;
}

void CdLayout_GetTrackAndIndex(const _nkmarker* entry, int* track, int* index)
{
    tPROJECT* p = g_CurrentProject;
    if (!p) {
        if (track)
            *track = -1;
        if (index)
            *index = -1;
        return;
    }
    CProjectLock lock(p, 0);
    CdLayout_NumberOf(Project_GetCdTracks(p), Project_GetCdDiscRecord(p)->nFirstTrack, entry, track, index);
}

bool CdLayout_HasTracks()
{
    tPROJECT* p = g_CurrentProject;
    if (!p)
        return false;
    CProjectLock lock(p, 0);
    const tNKLIST* list = Project_GetCdTracks(p);
    return list && list->nCount > 0;
}

void CdTime_FormatTrackRelative(int64_t t, wchar_t* out, int chars)
{
    if (!out || chars <= 0)
        return;
    int count = 0;
    int64_t start = 0;
    tPROJECT* p = g_CurrentProject;
    if (p) {
        CProjectLock lock(p, 0);
        const tNKLIST* list = Project_GetCdTracks(p);
        for (int32_t i = 0; list && i < list->nCount; ++i) {
            const _nkmarker* m = At(list, i);
            if (!m || CdLayout_IsIndexMark(m))
                continue;
            ++count;
            start = m->nPosition;
            // Stops at the first track that ends after t. In a gap that is the following track, so
            // the time counts down to its start; past the end, the last track remains.
            if (m->nPosition + m->nLength > t)
                break;
        }
    }
    const bool before = t < start;
    const int64_t d = before ? start - t : t - start;
    const int64_t frames = static_cast<int64_t>(static_cast<double>(d) * 75.0 * 1e-7 + 0.00001);
    // A minute has 4500 frames. A distance of 4590 frames after the start of track 2 reads
    // "02+01:01:15".
    swprintf(out, chars, L"%02d%lc%02d:%02d:%02d", count, before ? L'-' : L'+', static_cast<int>(frames / 4500),
             static_cast<int>((frames / 75) % 60), static_cast<int>(frames % 75));
}

int CdLayout_AlignToSectors(tNKLIST* list, int round, int report)
{
    tPROJECT* p = g_CurrentProject;
    // A null list stands for the CD tracks of the current project.
    if (!list && p) {
        CProjectLock lock(p, 0);
        list = Project_GetCdTracks(p);
    }
    return MarkerList_AlignToSectors(list, round, report) ? 1 : 0;
}
