// The search index of a track's events.
#include "model/event_index.h"

#include "include/event.h"
#include "nksync.h"

#include <algorithm>
#include <new>

namespace {

// The sum as the list's own walk computes it: lengths may be negative.
int64_t EndOf(const tEVENT* e)
{
    return static_cast<int64_t>(static_cast<uint64_t>(e->nStart) + static_cast<uint64_t>(e->nLength));
}

} // namespace

bool CTrackEventIndex::Ensure(tEVENT* const* events, int32_t count)
{
    if (m_valid.load(std::memory_order_acquire) && m_count == count)
        return true;
    std::lock_guard<CSrwLock> hold(m_build);
    if (m_valid.load(std::memory_order_acquire) && m_count == count)
        return true;
    m_valid.store(false, std::memory_order_relaxed);
    try {
        int32_t blocks = (count + kBlock - 1) / kBlock;
        int32_t leaves = 1;
        while (leaves < blocks)
            leaves *= 2;
        m_run.resize(count);
        m_tree.assign(2 * static_cast<size_t>(leaves), INT64_MIN);
        m_leaves = leaves;
    } catch (const std::bad_alloc&) {
        m_run = {};
        m_tree = {};
        return false;
    }
    int64_t run = INT64_MIN, latest = INT64_MIN, content = 0;
    for (int32_t i = 0; i < count; ++i) {
        const tEVENT* e = events[i];
        if (i + 8 < count)
            __builtin_prefetch(events[i + 8]);
        int64_t end = EndOf(e);
        tRUN r = {0, e->nStart, end};
        int64_t key = KeyOf(r);
        run = std::max(run, key);
        r.nRunMax = run;
        m_run[i] = r;
        latest = std::max(latest, end);
        if (e->nLength != EVENT_UNBOUNDED_LENGTH)
            content = std::max(content, end);
        int64_t& leaf = m_tree[m_leaves + i / kBlock];
        leaf = std::max(leaf, key);
    }
    for (int32_t node = m_leaves - 1; node >= 1; --node)
        m_tree[node] = std::max(m_tree[2 * node], m_tree[2 * node + 1]);
    m_latestEnd = latest;
    m_contentEnd = content;
    m_count = count;
    m_valid.store(true, std::memory_order_release);
    return true;
}

int32_t CTrackEventIndex::FirstBlockAbove(int32_t block, int64_t time) const
{
    if (block >= m_leaves)
        return -1;
    uint32_t node = static_cast<uint32_t>(m_leaves + block);
    while (m_tree[node] <= time) {
        // On to the next subtree to the right: climb while a right child.
        while (node & 1)
            node >>= 1;
        if (node == 0)
            return -1;
        ++node;
    }
    while (node < static_cast<uint32_t>(m_leaves)) {
        node *= 2;
        if (m_tree[node] <= time)
            ++node;
    }
    return static_cast<int32_t>(node) - m_leaves;
}

int32_t CTrackEventIndex::FirstReachingPast(int32_t from, int64_t time) const
{
    const int32_t n = m_count;
    if (from < 0)
        from = 0;
    if (from >= n)
        return n;
    auto reachesPast = [](int64_t t, const tRUN& r) { return t < r.nRunMax; };
    // The running maxima rise: when nothing before from reaches past the time, the first event
    // that does is a binary search over them.
    if (from == 0 || m_run[from - 1].nRunMax <= time)
        return static_cast<int32_t>(std::upper_bound(m_run.begin() + from, m_run.end(), time, reachesPast) -
                                    m_run.begin());
    // Else the rest of from's block, then the first block after it whose greatest key reaches past.
    int32_t blockEnd = std::min(n, (from / kBlock + 1) * kBlock);
    for (int32_t i = from; i < blockEnd; ++i)
        if (KeyOf(m_run[i]) > time)
            return i;
    int32_t block = FirstBlockAbove(from / kBlock + 1, time);
    if (block < 0)
        return n;
    int32_t i = block * kBlock, end = std::min(n, i + kBlock);
    for (; i < end; ++i)
        if (KeyOf(m_run[i]) > time)
            return i;
    return n;
}
