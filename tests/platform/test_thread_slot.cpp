/*
 * Runs groups of short-lived threads that each use two thread slots, and checks that no thread
 * sees another's object and that the objects are destroyed with their threads. Workers report
 * through their exit codes, which RunRound collects after waiting for the whole group. The
 * counters run on across tests, so they are compared as differences.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <windows.h>

#include <atomic>
#include <vector>

#include "include/thread_slot.h"

namespace {

std::atomic<int> g_made{0};
std::atomic<int> g_gone{0};

struct tCOUNTED {
    tCOUNTED() { g_made.fetch_add(1); }
    ~tCOUNTED() { g_gone.fetch_add(1); }
    std::vector<float> samples;
    DWORD owner = 0;
};

CThreadSlot<tCOUNTED> g_Slot;
CThreadSlot<std::vector<float>> g_Other;

DWORD WINAPI UseSlots(void* param)
{
    tCOUNTED& c = g_Slot.Get();
    // A new object has owner 0, which is no valid thread id, so another value means the object was
    // already used.
    if (c.owner != 0)
        return 1;   // another thread's object
    c.owner = GetCurrentThreadId();
    // Sizes vary by thread, from 1000 to 4663 floats: parameter 23 gives 1000 + 37 * 23 = 1851.
    c.samples.resize(1000 + 37 * (reinterpret_cast<uintptr_t>(param) % 100));
    g_Other.Get().resize(300);
    return &g_Slot.Get() == &c && g_Slot.Get().owner == GetCurrentThreadId() ? 0 : 2;
}

DWORD WINAPI MakeAndDeleteKey(void*)
{
    pthread_key_t key;
    if (pthread_key_create(&key, nullptr) != 0)
        return 1;
    return pthread_key_delete(key) == 0 ? 0 : 2;
}

void RunRound(int threads, int round)
{
    std::vector<HANDLE> h;
    for (int i = 0; i < threads; ++i)
        h.push_back(CreateThread(nullptr, 64 * 1024, UseSlots, reinterpret_cast<void*>(static_cast<uintptr_t>(round * threads + i)),
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    for (HANDLE t : h)
        ASSERT_NE(nullptr, t);
    // One wait takes at most 64 handles, which limits the threads in a round.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(static_cast<DWORD>(h.size()), h.data(), TRUE, 60000));
    for (HANDLE t : h) {
        // UseSlots never returns 99, so a failed query cannot pass for success.
        DWORD code = 99;
        GetExitCodeThread(t, &code);
        EXPECT_EQ(0u, code) << "each thread has its own object";
        CloseHandle(t);
    }
}

} // namespace

TEST(ThreadSlotTest, EachThreadHasItsOwnObjectAndItGoesWithTheThread)
{
    const int made = g_made.load(), gone = g_gone.load();
    RunRound(7, 0);
    EXPECT_EQ(7, g_made.load() - made);
    EXPECT_EQ(7, g_gone.load() - gone) << "destroyed as each thread ended";
}

// Worker threads with per-thread buffers end by the hundred during renders; afterwards the thread
// library must still make and delete keys (the process exit deletes one).
TEST(ThreadSlotTest, ThreadsEndingTogetherLeaveTheThreadLibraryUsable)
{
    for (int round = 0; round < 200; ++round) {
        RunRound(7, round);
        // A failed ASSERT inside RunRound leaves only that function, so the loop has to stop
        // itself.
        if (HasFatalFailure())
            return;
    }
    HANDLE t = CreateThread(nullptr, 0, MakeAndDeleteKey, nullptr, 0, nullptr);
    ASSERT_NE(nullptr, t);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t, 60000)) << "a key could not be made: the key lock is held";
    DWORD code = 99;
    GetExitCodeThread(t, &code);
    EXPECT_EQ(0u, code);
    CloseHandle(t);
}
