/*
 * Runs a project lock through its shared and exclusive modes on real threads and checks the return
 * codes, counters, writer thread and reader slots. The test thread initialises the lock and so
 * owns it; the owner's shared calls are not counted, which is why reads that must count are made
 * on other threads. A holder thread keeps the lock taken while a test looks at it, and an upgrade
 * scene makes a writer wait behind a reader's reads. Progress passes between threads in atomics,
 * and final counters are read after the joins.
 */
#include <gtest/gtest.h>

#include "model/project_lock.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// A lock state owned by the test thread, as a new project's is.
class ProjectLockTest : public ::testing::Test {
protected:
    void SetUp() override { ProjectLock_Init(&lock, GetCurrentThreadId()); }
    void TearDown() override { ProjectLock_Delete(&lock); }

    tPROJECTLOCK lock;
};

// Runs fn on a new thread and waits for it.
template <class F>
void OnThread(F fn)
{
    // The caller blocks until fn ends, so fn may use the test's locals by reference. A failing
    // ASSERT inside fn returns from fn only; the test body goes on after the join.
    std::thread t(fn);
    t.join();
}

// A thread that takes the lock, signals, and holds it until told to let go.
class CHolder {
public:
    // The lock is held once the constructor returns, so a test can check its state straight away.
    // The wait has no time limit.
    CHolder(tPROJECTLOCK* lock, int exclusive) : m_lock(lock), m_exclusive(exclusive)
    {
        // Started in the body, when all members are initialised, because the thread reads and
        // writes them at once.
        m_thread = std::thread([this] {
            ProjectLock_Acquire(m_lock, m_exclusive, INFINITE);
            m_held = true;
            while (!m_letGo)
                Sleep(1);
            // Released on the thread that took it: an exclusive release from another thread would
            // count as stray and leave the writer in place.
            ProjectLock_Release(m_lock, m_exclusive);
            m_held = false;
        });
        while (!m_held)
            Sleep(1);
    }
    // The join waits for the release, so the lock is free of this holder on return. A second call,
    // such as the destructor's, finds nothing to join.
    void LetGo()
    {
        m_letGo = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // A holder local to a test body is destroyed before TearDown, so its thread is done with the
    // lock before the lock is deleted, even when an ASSERT leaves the test early.
    ~CHolder() { LetGo(); }

private:
    tPROJECTLOCK* m_lock;
    int m_exclusive;
    std::atomic<bool> m_held{false};
    std::atomic<bool> m_letGo{false};
    std::thread m_thread;
};

TEST_F(ProjectLockTest, NewStateHasTheDefaults)
{
    EXPECT_EQ(GetCurrentThreadId(), lock.dwOwnerThread);
    EXPECT_EQ(10000, lock.nTries);
    EXPECT_EQ(10, lock.nWaitMs);
    EXPECT_EQ(0, lock.nSharedCount);
    EXPECT_EQ(0, lock.nWriterCount);
    EXPECT_EQ(0, lock.dwWriterThread);
}

TEST_F(ProjectLockTest, SharedOnOwnerThreadIsFreeEvenWhileAnotherThreadWrites)
{
    CHolder writer(&lock, 1);
    // A limit of 0 would fail if this call had to wait for the writer. The owner gets NK_S_OK but
    // neither a count nor a slot, so its release has nothing to take back and returns 0.
    EXPECT_EQ(NK_S_OK, ProjectLock_Acquire(&lock, 0, 0));
    EXPECT_EQ(0, lock.nSharedCount);
    EXPECT_EQ(nullptr, ProjectLock_FindReaderSlot(&lock, GetCurrentThreadId()));
    EXPECT_EQ(0, ProjectLock_Release(&lock, 0));
    EXPECT_EQ(1, lock.nWriterCount);
}

TEST_F(ProjectLockTest, NestedExclusiveOnOneThreadCounts)
{
    // An exclusive acquire returns the nesting depth, here 1 and then 2, and a release returns the
    // depth left, 1 and then 0. The writer thread is cleared only at depth 0.
    EXPECT_EQ(1, ProjectLock_Acquire(&lock, 1, INFINITE));
    EXPECT_EQ(2, ProjectLock_Acquire(&lock, 1, INFINITE));
    EXPECT_EQ(static_cast<LONG>(GetCurrentThreadId()), lock.dwWriterThread);
    EXPECT_EQ(1, ProjectLock_Release(&lock, 1));
    EXPECT_EQ(static_cast<LONG>(GetCurrentThreadId()), lock.dwWriterThread);
    EXPECT_EQ(0, ProjectLock_Release(&lock, 1));
    EXPECT_EQ(0, lock.dwWriterThread);
}

TEST_F(ProjectLockTest, SecondWriterThreadWaitsForTheFirst)
{
    CHolder writer(&lock, 1);
    EXPECT_EQ(NK_E_LOCKTIMEOUT, ProjectLock_Acquire(&lock, 1, 50));
    // The attempt that timed out leaves no count behind; a leftover one would keep the lock
    // looking taken after the holder lets go.
    EXPECT_EQ(1, lock.nWriterCount);
    EXPECT_NE(static_cast<LONG>(GetCurrentThreadId()), lock.dwWriterThread);

    std::atomic<bool> got{false};
    std::thread second([&] {
        ProjectLock_Acquire(&lock, 1, INFINITE);
        got = true;
        ProjectLock_Release(&lock, 1);
    });
    // Gives the second thread time to reach its wait. On a slow machine it may not have started
    // yet, and then the check below passes without showing anything, but it cannot fail wrongly.
    Sleep(30);
    EXPECT_FALSE(got);
    writer.LetGo();
    second.join();
    EXPECT_TRUE(got);
    EXPECT_EQ(0, lock.nWriterCount);
}

TEST_F(ProjectLockTest, ReleaseFromAnotherThreadLeavesTheWriterAlone)
{
    CHolder writer(&lock, 1);
    LONG before = ProjectLock_GetStrayReleaseCount();
    // The return value is the real writer's depth, still 1. The stray counter belongs to no single
    // lock, so the test compares it with its earlier value and not with 0.
    EXPECT_EQ(1, ProjectLock_Release(&lock, 1));
    EXPECT_EQ(1, lock.nWriterCount);
    EXPECT_EQ(before + 1, ProjectLock_GetStrayReleaseCount());
}

TEST_F(ProjectLockTest, ReaderWithoutSlotGivesWayToAWriter)
{
    CHolder writer(&lock, 1);
    OnThread([&] { EXPECT_EQ(NK_E_LOCKTIMEOUT, ProjectLock_Acquire(&lock, 0, 40)); });
    // A reader that gives up must leave neither a count nor a slot, or later writers would wait
    // for a read nobody holds.
    EXPECT_EQ(0, lock.nSharedCount);
    for (const auto& slot : lock.aReaders)
        EXPECT_EQ(0u, slot.dwThread);

    std::atomic<bool> got{false};
    std::thread reader([&] {
        ProjectLock_Acquire(&lock, 0, INFINITE);
        got = true;
        ProjectLock_Release(&lock, 0);
    });
    Sleep(30);
    EXPECT_FALSE(got);
    writer.LetGo();
    reader.join();
    EXPECT_TRUE(got);
    EXPECT_EQ(0, lock.nSharedCount);
}

TEST_F(ProjectLockTest, ReaderReentersWhileAWriterWaits)
{
    std::atomic<int> step{0};
    std::atomic<bool> writerIn{false};
    std::thread reader([&] {
        ProjectLock_Acquire(&lock, 0, INFINITE);
        step = 1;
        // A writer is counted as soon as it starts to wait for the reads, so a nonzero count here
        // means it is waiting, not that it is in.
        while (lock.nWriterCount == 0)
            Sleep(1);
        // The writer waits for us now; re-entering must not wait for it.
        EXPECT_EQ(NK_S_OK, ProjectLock_Acquire(&lock, 0, 0));
        EXPECT_EQ(2, ProjectLock_FindReaderSlot(&lock, GetCurrentThreadId())->nCount);
        EXPECT_FALSE(writerIn);
        ProjectLock_Release(&lock, 0);
        ProjectLock_Release(&lock, 0);
    });
    // The read must come first. A writer started earlier could come and go before it, and the
    // reader would then wait for a count that stays 0.
    while (step == 0)
        Sleep(1);
    std::thread writer([&] {
        ProjectLock_Acquire(&lock, 1, INFINITE);
        writerIn = true;
        EXPECT_EQ(0, lock.nSharedCount);
        ProjectLock_Release(&lock, 1);
    });
    reader.join();
    writer.join();
    EXPECT_TRUE(writerIn);
}

TEST_F(ProjectLockTest, WriterThatReadsCanTakeBothModes)
{
    OnThread([&] {
        ASSERT_EQ(NK_S_OK, ProjectLock_Acquire(&lock, 0, INFINITE));
        // The thread's own read must not block its exclusive request, nor its exclusive hold the
        // read after it. The limits turn such a self-deadlock into a failed ASSERT.
        ASSERT_EQ(1, ProjectLock_Acquire(&lock, 1, 1000));
        ASSERT_EQ(NK_S_OK, ProjectLock_Acquire(&lock, 0, 1000));
        ProjectLock_Release(&lock, 0);
        ProjectLock_Release(&lock, 1);
        ProjectLock_Release(&lock, 0);
    });
    EXPECT_EQ(0, lock.nSharedCount);
    EXPECT_EQ(0, lock.nWriterCount);
}

TEST_F(ProjectLockTest, SeventeenthReaderWaitsForAFreeSlot)
{
    std::vector<std::unique_ptr<CHolder>> readers;
    for (int i = 0; i < PROJECT_LOCK_READERS; ++i)
        readers.push_back(std::make_unique<CHolder>(&lock, 0));
    EXPECT_EQ(PROJECT_LOCK_READERS, lock.nSharedCount);
    // Each holder is a thread of its own and takes one slot. No writer is about, so only the lack
    // of a slot can make this reader time out.
    OnThread([&] { EXPECT_EQ(NK_E_LOCKTIMEOUT, ProjectLock_Acquire(&lock, 0, 40)); });
    readers[3]->LetGo();
    OnThread([&] {
        EXPECT_EQ(NK_S_OK, ProjectLock_Acquire(&lock, 0, 1000));
        ProjectLock_Release(&lock, 0);
    });
    // Destroys the holders one by one, each joining its thread; the one already let go is simply
    // skipped by the joinable check.
    readers.clear();
    EXPECT_EQ(0, lock.nSharedCount);
}

TEST_F(ProjectLockTest, ExtraReleasesLeaveTheCountersAtZero)
{
    ProjectLock_Acquire(&lock, 1, INFINITE);
    ProjectLock_Release(&lock, 1);
    EXPECT_EQ(0, ProjectLock_Release(&lock, 1));
    EXPECT_EQ(0, lock.nWriterCount);
    // On another thread, because the owner's shared calls would not touch nSharedCount and so
    // could not show an extra release taking it below 0.
    OnThread([&] {
        ProjectLock_Acquire(&lock, 0, INFINITE);
        ProjectLock_Release(&lock, 0);
        EXPECT_EQ(0, ProjectLock_Release(&lock, 0));
    });
    EXPECT_EQ(0, lock.nSharedCount);
}

// A reader asks for the exclusive lock while another thread is the writer and waits for that
// reader's reads. Returns once the writer waits; the writer takes the lock, notes it, holds it a
// little and lets go.
class CUpgradeScene {
public:
    explicit CUpgradeScene(tPROJECTLOCK* lock) : m_lock(lock) {}
    ~CUpgradeScene()
    {
        if (m_writer.joinable())
            m_writer.join();
    }
    // Call it from a thread that already holds a read. Without one the writer would go straight in
    // and could be gone before the loop below sees its count, and the loop would not end.
    void StartWriterAfterRead()
    {
        m_writer = std::thread([this] {
            ProjectLock_Acquire(m_lock, 1, INFINITE);
            writerIn = true;
            writerSawReads = m_lock->nSharedCount.load();
            Sleep(20);
            // Set before the release, so whoever gets the lock next is sure to see it.
            writerDone = true;
            ProjectLock_Release(m_lock, 1);
        });
        while (m_lock->nWriterCount == 0)
            Sleep(1);
    }
    void JoinWriter() { m_writer.join(); }

    std::atomic<bool> writerIn{false};
    std::atomic<bool> writerDone{false};
    // Starts at -1 so that a writer that never ran is not mistaken for one that saw 0 reads.
    std::atomic<LONG> writerSawReads{-1};

private:
    tPROJECTLOCK* m_lock;
    std::thread m_writer;
};

TEST_F(ProjectLockTest, AReaderUpgradingWithATimeLimitFailsAtOnceWhileAnotherThreadWaitsToWrite)
{
    CUpgradeScene scene(&lock);
    LONG before = ProjectLock_GetUpgradeConflictCount();
    OnThread([&] {
        ASSERT_EQ(NK_S_OK, ProjectLock_Acquire(&lock, 0, INFINITE));
        scene.StartWriterAfterRead();
        // The bound of 2000 ms lies well below the 5000 ms limit, so waiting out the limit would
        // fail the test. The unsigned subtraction stays right when the tick count wraps.
        DWORD start = GetTickCount();
        EXPECT_EQ(NK_E_LOCKUPGRADE, ProjectLock_Acquire(&lock, 1, 5000));
        EXPECT_LT(GetTickCount() - start, 2000u) << "a wait that could never end is not waited out";
        EXPECT_FALSE(scene.writerIn);
        // The reads are still held; letting them go lets the writer in.
        EXPECT_EQ(1, ProjectLock_FindReaderSlot(&lock, GetCurrentThreadId())->nCount);
        ProjectLock_Release(&lock, 0);
    });
    scene.JoinWriter();
    EXPECT_TRUE(scene.writerDone);
    EXPECT_EQ(before + 1, ProjectLock_GetUpgradeConflictCount());
    EXPECT_EQ(0, lock.nSharedCount);
    EXPECT_EQ(0, lock.nWriterCount);
}

TEST_F(ProjectLockTest, AReaderUpgradingWithoutATimeLimitLetsTheWaitingWriterGoFirst)
{
    CUpgradeScene scene(&lock);
    LONG before = ProjectLock_GetUpgradeConflictCount();
    std::atomic<bool> upgraded{false};
    std::atomic<bool> writerWasDone{false};
    std::atomic<LONG> readsWhileWriting{-1};
    // Not run through OnThread, since the test thread has to stay free to watch for a deadlock.
    std::thread reader([&] {
        ProjectLock_Acquire(&lock, 0, INFINITE);
        scene.StartWriterAfterRead();
        EXPECT_EQ(1, ProjectLock_Acquire(&lock, 1, INFINITE));
        // Both values are read while the exclusive lock is still held; after the release they
        // would no longer tell what the upgraded reader saw.
        writerWasDone = scene.writerDone.load();
        readsWhileWriting = lock.nSharedCount.load();
        upgraded = true;
        ProjectLock_Release(&lock, 1);
        ProjectLock_Release(&lock, 0);
    });
    // Should the two wait for each other after all, the test takes the reads away by hand so that
    // both threads end and the failure is reported rather than hung.
    for (DWORD start = GetTickCount(); !upgraded && GetTickCount() - start < 30000;)
        Sleep(5);
    if (!upgraded) {
        ADD_FAILURE() << "the upgrade and the waiting writer wait for each other";
        lock.nSharedCount = lock.nSharedCount - 1;
    }
    reader.join();
    EXPECT_TRUE(writerWasDone) << "the writer that waited went first";
    EXPECT_EQ(0, scene.writerSawReads) << "the reader's reads stepped aside while it wrote";
    EXPECT_EQ(1, readsWhileWriting) << "and count again once the reader writes";
    EXPECT_EQ(before + 1, ProjectLock_GetUpgradeConflictCount());
    EXPECT_EQ(0, lock.nSharedCount);
    EXPECT_EQ(0, lock.nWriterCount);
    EXPECT_EQ(0, lock.dwWriterThread);
}

// Two readers ask for the exclusive lock at once: one writes first, then the other.
TEST_F(ProjectLockTest, TwoReadersUpgradingAtOnceWriteOneAfterTheOther)
{
    std::atomic<int> reading{0};
    std::atomic<int> writersIn{0};
    std::atomic<int> violations{0};
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back([&] {
            ProjectLock_Acquire(&lock, 0, INFINITE);
            // Neither thread asks to write until both hold a read, so each request meets the
            // other's read and the conflict is certain to arise.
            ++reading;
            while (reading < 2)
                Sleep(1);
            ProjectLock_Acquire(&lock, 1, INFINITE);
            // fetch_add returns the value before the addition, so anything but 0 means the other
            // thread is inside too. The sleep below widens the window in which an overlap would
            // show.
            if (writersIn.fetch_add(1) != 0)
                ++violations;
            Sleep(10);
            writersIn.fetch_sub(1);
            ProjectLock_Release(&lock, 1);
            ProjectLock_Release(&lock, 0);
            ++done;
        });
    }
    for (DWORD start = GetTickCount(); done < 2 && GetTickCount() - start < 30000;)
        Sleep(5);
    if (done < 2) {
        ADD_FAILURE() << "the two upgrades wait for each other";
        lock.nSharedCount = lock.nSharedCount - 1;
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(0, violations);
    EXPECT_EQ(0, lock.nSharedCount);
    EXPECT_EQ(0, lock.nWriterCount);
}

// Readers share and a writer is alone, over many cycles on eight threads.
TEST_F(ProjectLockTest, StressReadersShareWritersExclude)
{
    constexpr int kThreads = 8;
    constexpr int kCycles = 10000;
    std::atomic<int> readersIn{0};
    std::atomic<int> writersIn{0};
    std::atomic<int> violations{0};
    LONG stallsBefore = ProjectLock_GetStallCount();

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCycles; ++i) {
                // Each thread writes in one cycle of 16, shifted by its number: thread 0 at i = 0,
                // 16, 32, thread 3 at i = 13, 29, 45. That makes 625 writes in 10000 cycles per
                // thread.
                bool write = (i + t) % 16 == 0;
                if (write) {
                    ProjectLock_Acquire(&lock, 1, INFINITE);
                    // Only thread 0 nests here: when i is a multiple of 32, i + t is a multiple of
                    // 16 just for t = 0 among the eight threads.
                    if (i % 32 == 0)
                        ProjectLock_Acquire(&lock, 1, INFINITE);
                    if (writersIn.fetch_add(1) != 0 || readersIn.load() != 0)
                        ++violations;
                    writersIn.fetch_sub(1);
                    if (i % 32 == 0)
                        ProjectLock_Release(&lock, 1);
                    ProjectLock_Release(&lock, 1);
                } else {
                    ProjectLock_Acquire(&lock, 0, INFINITE);
                    if (i % 7 == 0)
                        ProjectLock_Acquire(&lock, 0, INFINITE);
                    // Readers and writers both announce themselves before they look for the other
                    // side, so if the two overlap, at least one of them sees it.
                    readersIn.fetch_add(1);
                    if (writersIn.load() != 0)
                        ++violations;
                    readersIn.fetch_sub(1);
                    if (i % 7 == 0)
                        ProjectLock_Release(&lock, 0);
                    ProjectLock_Release(&lock, 0);
                }
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(0, violations);
    EXPECT_EQ(0, lock.nSharedCount);
    EXPECT_EQ(0, lock.nWriterCount);
    EXPECT_EQ(0, lock.dwWriterThread);
    EXPECT_EQ(stallsBefore, ProjectLock_GetStallCount());
    for (const auto& slot : lock.aReaders)
        EXPECT_EQ(0u, slot.dwThread);
}

} // namespace
