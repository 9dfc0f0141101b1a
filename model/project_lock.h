// The project's reader/writer lock: exclusive for edits, shared for worker threads, recursive per
// thread; shared locking is free on the project's owner thread.
//
// The threading contract of the model: every model header says which of its calls take the lock
// themselves and which expect the caller to hold it. A "caller holds" function checks that with
// PROJECT_EXPECT_LOCK in builds with TOVIN_CHECK_LOCKS (the test build); a miss is reported once per
// call to the miss handler and counted, and the call goes on as before. Threads that render read the
// published forms (segment lists, published envelope point lists, render contexts) or take the
// shared lock, and never wait for the exclusive lock inside a real-time callback.
#pragma once

#include "include/project.h"
#include "result.h"

struct tPROJECT;

// The lock could not be had within the caller's time limit (nothing is held).
#define NK_E_LOCKTIMEOUT ((NKRESULT)0x80070102)
// A reader asked, with a time limit, for the exclusive lock while another thread writes: waiting
// could never end. Nothing more is held; the caller's reads stay.
#define NK_E_LOCKUPGRADE ((NKRESULT)0x80070021)

// Sets up the lock state of a new project; the owner is the given thread.
void ProjectLock_Init(tPROJECTLOCK* lock, DWORD ownerThread);
// Deletes the reader-table section and clears every field.
void ProjectLock_Delete(tPROJECTLOCK* lock);
// Acquires; timeoutMs INFINITE waits for as long as it takes (a stall is reported each time the
// tries run out). Exclusive: the writer count after the increment; shared: 0. NK_E_LOCKTIMEOUT when
// the time limit passed, and then nothing is held. A thread that reads and asks for the exclusive
// lock while another thread writes: without a time limit its reads step aside until the other
// writer is done (what it read may change meanwhile); with one, NK_E_LOCKUPGRADE at once.
NKRESULT ProjectLock_Acquire(tPROJECTLOCK* lock, int exclusive, DWORD timeoutMs);
// Releases one acquisition; the counter after the decrement (0 for shared on the owner thread).
int32_t ProjectLock_Release(tPROJECTLOCK* lock, int exclusive);
// The reader slot of a thread, or null.
tPROJECTREADER* ProjectLock_FindReaderSlot(tPROJECTLOCK* lock, DWORD thread);

// Acquisitions that ran out of tries and went on waiting, and releases that matched no acquisition
// of the releasing thread, since the process started (diagnostics and tests).
LONG ProjectLock_GetStallCount();
LONG ProjectLock_GetStrayReleaseCount();
// Exclusive requests of a reading thread that met another writer (each is reported once).
LONG ProjectLock_GetUpgradeConflictCount();

// The project's lock. A null project is accepted and does nothing.
void     Project_Lock(tPROJECT* project, int exclusive);
int32_t  Project_LockEx(tPROJECT* project, int exclusive);
// As Project_LockEx, but gives up after timeoutMs with NK_E_LOCKTIMEOUT (then nothing is held and
// the caller must not release).
NKRESULT Project_TryLock(tPROJECT* project, int exclusive, DWORD timeoutMs);
int32_t  Project_Unlock(tPROJECT* project, int exclusive);
// Mode 0: some thread reads; mode 1: some thread writes; other modes: 0.
int      Project_IsLocked(tPROJECT* project, int mode);
DWORD    Project_GetOwnerThread(tPROJECT* project);
// Hands the project to another thread; waits until no other thread writes (the caller's own edit
// does not count: a hand-over from inside it would wait for itself). Returns the old owner.
DWORD    Project_SetOwnerThread(tPROJECT* project, DWORD thread);
tPROJECTREADER* Project_FindReaderSlot(tPROJECT* project, DWORD thread);

// True when the calling thread holds the project's lock: exclusively (exclusive != 0), or at least
// shared (the owner thread always may read). A null project counts as held.
bool Project_HoldsLock(tPROJECT* project, int exclusive);

// Called for each "caller holds" function entered without the lock (checking builds only).
typedef void (*PFNPROJECTLOCKMISS)(const char* function, int exclusive);
// Installs the miss handler (null: the default, which writes a debug line); returns the old one.
PFNPROJECTLOCKMISS ProjectLock_SetMissHandler(PFNPROJECTLOCKMISS handler);
void ProjectLock_ReportMiss(const char* function, int exclusive);
// Misses reported since the process started.
LONG ProjectLock_GetMissCount();

#if defined(TOVIN_CHECK_LOCKS)
#define PROJECT_EXPECT_LOCK(project, exclusive) \
    (Project_HoldsLock((project), (exclusive)) ? (void)0 : ProjectLock_ReportMiss(__func__, (exclusive)))
#else
#define PROJECT_EXPECT_LOCK(project, exclusive) ((void)0)
#endif

// Holds a project lock for a scope.
class CProjectLock {
public:
    CProjectLock(tPROJECT* project, int exclusive) : m_project(project), m_exclusive(exclusive)
    {
        Project_Lock(project, exclusive);
    }
    ~CProjectLock() { Project_Unlock(m_project, m_exclusive); }
    CProjectLock(const CProjectLock&) = delete;
    CProjectLock& operator=(const CProjectLock&) = delete;

private:
    tPROJECT* m_project;
    int m_exclusive;
};
