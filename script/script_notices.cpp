/*
 * Passes notices from posting threads to a taker through one locked, bounded queue, with an event
 * to wake a waiter.
 */
#include "script/script_notices.h"
#include "nksync.h"

#include <deque>
#include <mutex>

namespace {

CSrwLock s_Lock;
std::deque<tSCRIPTNOTICE> s_Queue;
bool s_Open = false;
HANDLE s_Event = nullptr;

}  // namespace

HANDLE ScriptNotice_Event()
{
    std::lock_guard<CSrwLock> guard(s_Lock);
    if (!s_Event)
        s_Event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    return s_Event;
}

void ScriptNotice_Open(bool open)
{
    std::lock_guard<CSrwLock> guard(s_Lock);
    s_Open = open;
    // The event is not reset here, so a waiter can wake to an empty queue.
    s_Queue.clear();
}

void ScriptNotice_Post(const tSCRIPTNOTICE& notice)
{
    // Fetched before the guard below because ScriptNotice_Event takes s_Lock itself.
    HANDLE event = ScriptNotice_Event();
    {
        std::lock_guard<CSrwLock> guard(s_Lock);
        if (!s_Open)
            return;
        // Progress 10, 11, 12 in a row leaves one entry holding 12.
        if (notice.kind == SCRIPTNOTICE_PROGRESS && !s_Queue.empty() && s_Queue.back().kind == SCRIPTNOTICE_PROGRESS) {
            s_Queue.back().value = notice.value;
        } else {
            // A script that never reads its notices keeps only the newest.
            if (s_Queue.size() >= SCRIPTNOTICE_MAX)
                s_Queue.pop_front();
            s_Queue.push_back(notice);
        }
    }
    // Several posts can merge into one wake-up, so take until ScriptNotice_Take returns false.
    if (event)
        SetEvent(event);
}

bool ScriptNotice_Take(tSCRIPTNOTICE* out)
{
    std::lock_guard<CSrwLock> guard(s_Lock);
    if (s_Queue.empty())
        return false;
    *out = std::move(s_Queue.front());
    s_Queue.pop_front();
    return true;
}
