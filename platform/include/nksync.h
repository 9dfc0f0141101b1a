// A mutex and a condition variable on the system's slim reader/writer locks, for C++ code of
// every floor: the same use as std::mutex and std::condition_variable (std::lock_guard and
// std::unique_lock work with them), but a wait and a wake stay inside the process, where the
// standard library's threads go through the system's events (each a round trip to the Wine
// server, most of a millisecond to wake a pool of a dozen threads).
#pragma once

#ifdef __cplusplus

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

class CSrwLock {
public:
    CSrwLock() = default;
    CSrwLock(const CSrwLock&) = delete;
    CSrwLock& operator=(const CSrwLock&) = delete;
    void lock() { AcquireSRWLockExclusive(&m_lock); }
    void unlock() { ReleaseSRWLockExclusive(&m_lock); }
    bool try_lock() { return TryAcquireSRWLockExclusive(&m_lock) != 0; }
    SRWLOCK* native_handle() { return &m_lock; }

private:
    SRWLOCK m_lock = SRWLOCK_INIT;
};

class CSrwCondition {
public:
    CSrwCondition() = default;
    CSrwCondition(const CSrwCondition&) = delete;
    CSrwCondition& operator=(const CSrwCondition&) = delete;

    void notify_one() { WakeConditionVariable(&m_cv); }
    void notify_all() { WakeAllConditionVariable(&m_cv); }

    void wait(std::unique_lock<CSrwLock>& lock) { Sleep(lock, INFINITE); }
    template <class Pred>
    void wait(std::unique_lock<CSrwLock>& lock, Pred pred)
    {
        while (!pred())
            Sleep(lock, INFINITE);
    }
    template <class Clock, class Duration>
    std::cv_status wait_until(std::unique_lock<CSrwLock>& lock, const std::chrono::time_point<Clock, Duration>& until)
    {
        const auto now = Clock::now();
        if (now >= until)
            return std::cv_status::timeout;
        Sleep(lock, Millis(until - now));
        return Clock::now() >= until ? std::cv_status::timeout : std::cv_status::no_timeout;
    }
    template <class Clock, class Duration, class Pred>
    bool wait_until(std::unique_lock<CSrwLock>& lock, const std::chrono::time_point<Clock, Duration>& until, Pred pred)
    {
        while (!pred())
            if (wait_until(lock, until) == std::cv_status::timeout)
                return pred();
        return true;
    }
    template <class Rep, class Period>
    std::cv_status wait_for(std::unique_lock<CSrwLock>& lock, const std::chrono::duration<Rep, Period>& d)
    {
        return wait_until(lock, std::chrono::steady_clock::now() + d);
    }
    template <class Rep, class Period, class Pred>
    bool wait_for(std::unique_lock<CSrwLock>& lock, const std::chrono::duration<Rep, Period>& d, Pred pred)
    {
        return wait_until(lock, std::chrono::steady_clock::now() + d, pred);
    }

private:
    // Rounded up, so that a wait never ends before its time; at most about 49 days.
    template <class Rep, class Period>
    static DWORD Millis(const std::chrono::duration<Rep, Period>& d)
    {
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(d).count();
        return ms <= 0 ? 0 : ms >= static_cast<long long>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(ms);
    }
    void Sleep(std::unique_lock<CSrwLock>& lock, DWORD ms)
    {
        SleepConditionVariableSRW(&m_cv, lock.mutex()->native_handle(), ms, 0);
    }

    CONDITION_VARIABLE m_cv = CONDITION_VARIABLE_INIT;
};

#endif
