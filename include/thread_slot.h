// One object per thread, made on first use and destroyed as the thread ends.
//
// For objects with destructors, in place of thread_local: this compiler's thread_local destructors
// run after the thread's own storage is freed, and a fault there (swallowed while the thread ends)
// leaves the thread library's key lock held, so that the next key made or deleted (the process
// exit) waits for ever. Fiber-local storage ends with the thread instead, in the system's order.
#pragma once

#include <windows.h>

template <class T>
class CThreadSlot {
public:
    CThreadSlot() : m_fls(FlsAlloc(Free)), m_tls(m_fls == FLS_OUT_OF_INDEXES ? TlsAlloc() : TLS_OUT_OF_INDEXES) {}
    CThreadSlot(const CThreadSlot&) = delete;
    CThreadSlot& operator=(const CThreadSlot&) = delete;
    // The slot outlives every thread: freeing it at exit would run the callbacks of threads
    // still running.

    T& Get()
    {
        T* p = static_cast<T*>(m_fls != FLS_OUT_OF_INDEXES ? FlsGetValue(m_fls) : TlsGetValue(m_tls));
        if (!p) {
            p = new T();
            // Out of fiber slots (never seen): a plain thread slot, whose object outlives its thread.
            if (m_fls != FLS_OUT_OF_INDEXES)
                FlsSetValue(m_fls, p);
            else
                TlsSetValue(m_tls, p);
        }
        return *p;
    }

private:
    static void WINAPI Free(void* p) { delete static_cast<T*>(p); }
    DWORD m_fls;
    DWORD m_tls;
};
