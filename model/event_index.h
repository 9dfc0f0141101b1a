// The search index of a track's events: answers the first event that reaches past a time in
// logarithmic time. Built on the first search after an edit; every edit of the list or of an
// event's start or length drops it (Track_InvalidateEventIndex).
#pragma once

#include <stdint.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "nksync.h"

struct tEVENT;

class CTrackEventIndex {
public:
    // Drops what was built; the caller holds the project's exclusive lock (or owns the track alone).
    void Invalidate() { m_valid.store(false, std::memory_order_release); }
    // Builds the index of the list when an edit dropped it. Safe from several readers at once.
    // False when there is no memory for it: the caller walks the list instead.
    bool Ensure(tEVENT* const* events, int32_t count);
    // The first index at or after from whose event reaches past time: its end lies after the time,
    // or, for an event of length 0, its start lies at or after it. count when none.
    int32_t FirstReachingPast(int32_t from, int64_t time) const;
    // The start and end of the event at index (below the count), as the index holds them.
    int64_t StartAt(int32_t index) const { return m_run[index].nStart; }
    int64_t EndAt(int32_t index) const { return m_run[index].nEnd; }
    // The latest end of any event (the earliest possible when there are none).
    int64_t LatestEnd() const { return m_latestEnd; }
    // The latest end of the events of bounded length, at least 0.
    int64_t ContentEnd() const { return m_contentEnd; }

private:
    static constexpr int32_t kBlock = 16;
    int32_t FirstBlockAbove(int32_t block, int64_t time) const;

    std::atomic<bool> m_valid{false};
    CSrwLock m_build;
    int32_t m_count = 0;
    int32_t m_leaves = 0;             // leaf count of the block tree, a power of two
    // Per event: the greatest key up to and with it, beside its start and end, so that the search's
    // last probe brings what the answer needs. An event's key is its end, or its start + 1 when it
    // has length 0 (end equal to start).
    struct tRUN {
        int64_t nRunMax;
        int64_t nStart;
        int64_t nEnd;
    };
    static int64_t KeyOf(const tRUN& r) { return r.nEnd != r.nStart ? r.nEnd : (r.nStart == INT64_MAX ? r.nStart : r.nStart + 1); }
    std::vector<tRUN> m_run;
    std::vector<int64_t> m_tree;      // maxima of blocks of kBlock keys, tree from node 1
    int64_t m_latestEnd = INT64_MIN;
    int64_t m_contentEnd = 0;
};
