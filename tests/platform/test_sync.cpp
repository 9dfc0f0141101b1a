// The slim lock and its condition variable as the pools use them: a wake reaches each waiter, a
// timed wait never ends early and says whether its time ran out, and the lock keeps a counter
// whole under many threads.
#include "nksync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

TEST(SrwSync, WakesEveryWaiterAndKeepsCountsWhole)
{
    CSrwLock lock;
    CSrwCondition cv;
    int generation = 0;
    int woken = 0;
    int64_t counter = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            {
                std::unique_lock<CSrwLock> hold(lock);
                cv.wait(hold, [&] { return generation == 1; });
                ++woken;
            }
            cv.notify_all();
            for (int k = 0; k < 20000; ++k) {
                std::lock_guard<CSrwLock> hold(lock);
                ++counter;
            }
        });
    {
        std::lock_guard<CSrwLock> hold(lock);
        generation = 1;
    }
    cv.notify_all();
    {
        std::unique_lock<CSrwLock> hold(lock);
        EXPECT_TRUE(cv.wait_for(hold, std::chrono::seconds(60), [&] { return woken == 8; }));
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(counter, 8 * 20000);
    EXPECT_TRUE(lock.try_lock());
    EXPECT_FALSE(lock.try_lock()) << "the lock is not taken twice";
    lock.unlock();
}

TEST(SrwSync, TimedWaitsEndAtTheirTimeOrWhenWoken)
{
    CSrwLock lock;
    CSrwCondition cv;
    std::unique_lock<CSrwLock> hold(lock);
    const auto t0 = Clock::now();
    // A wake that nobody sent is allowed (the system's condition may wake early), so the wait is
    // taken again until its time, as every caller does.
    std::cv_status status = std::cv_status::no_timeout;
    for (int i = 0; i < 1000 && status == std::cv_status::no_timeout; ++i)
        status = cv.wait_until(hold, t0 + std::chrono::milliseconds(30));
    EXPECT_EQ(status, std::cv_status::timeout);
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(30));
    EXPECT_FALSE(cv.wait_for(hold, std::chrono::milliseconds(5), [] { return false; }));
    EXPECT_EQ(cv.wait_until(hold, Clock::now() - std::chrono::seconds(1)), std::cv_status::timeout)
        << "a time already past";

    bool ready = false;
    std::thread waker([&] {
        std::lock_guard<CSrwLock> h(lock);
        ready = true;
        cv.notify_one();
    });
    EXPECT_TRUE(cv.wait_for(hold, std::chrono::seconds(60), [&] { return ready; }));
    hold.unlock();
    waker.join();
}

}  // namespace
