// The application's state words: written by the shell at start-up and by the user-interface thread,
// read by every floor. They live here, at the lowest floor that reads them.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <atomic>

struct tPROJECT;

// Application state flags (g_AppFlags).
enum : uint32_t {
    APPF_INITCOMPLETE    = 0x1,
    APPF_ACTIVE          = 0x2,
    APPF_FOREGROUND      = 0x4,
    APPF_POPUPLOOP       = 0x8,
    APPF_NOWINDOW        = 0x10,
    APPF_EXIT            = 0x20,
    APPF_SHOWSPLASH      = 0x40,
    APPF_SPLASHCHOSEN    = 0x80,
    APPF_FRAMESDISABLED  = 0x100,
    APPF_UNDOJOB         = 0x200,
    APPF_UNDOWRITING     = 0x400,
    APPF_RECORDING       = 0x800,
    APPF_FAILALLOC       = 0x2000,
    APPF_SPLASHINACTIVE  = 0x8000,
    APPF_BYPASSALLFX     = 0x10000,
    APPF_SCRIPTDIRECT    = 0x20000,
};

// Bits of the two pending-change words.
enum : uint32_t {
    CHG_DEVICES          = 0x2,        // a device interface came or went
    CHG_GENERAL          = 0x200,      // general refresh
    CHG_MODIFIED         = 0x208,      // project modified
    CHG_MEDIAPOOL        = 0x20,
    CHG_VIDEOTRACK       = 0x10000,
    CHG_VIDEOREMOVED     = 0x18000,
    PCHG_SOLOMUTE        = 0x4000,
    PCHG_VIDEO           = 0x10000,
    PCHG_TRACKORDER      = 0x400000,
    PCHG_DROPREMOVED     = 0x8000,
    PCHG_FRAMETIMER      = 0x20000000,
};

extern uint32_t g_AppFlags;                 // user-interface thread
// Any thread ORs bits in (release, after the change it reports); the user-interface thread takes
// them out by exchange (acquire), so the flush sees the changes the bits report.
extern std::atomic<LONG> g_PendingChanges;  // the user-interface change word
extern std::atomic<LONG> g_ProjectChanges;  // the word the current project's change pointer designates
// Operations that keep the program busy. Begun relaxed; ended with release, so a reader that loads
// it (acquire) and sees it drop also sees what the ended operation wrote. Never below 0.
extern std::atomic<LONG> g_BusyCount;
extern DWORD g_UIThreadId;
extern tPROJECT* g_CurrentProject;
// The name of the current project (empty while untitled); the title names the project from it, also
// after the project was closed. The model writes it when a project closes or publishes its path.
extern wchar_t g_CurrentProjectName[260];
// The application's recording folders; a new project's settings copy "Record Path" into both.
extern wchar_t g_RecordFolder[260];
extern wchar_t g_RecordFolder2[260];

// ORs change bits into a change word from any thread.
inline void App_OrChanges(std::atomic<LONG>* word, uint32_t bits)
{
    if (word && bits)
        word->fetch_or(static_cast<LONG>(bits), std::memory_order_release);
}

inline bool App_IsUIThread()
{
    return GetCurrentThreadId() == g_UIThreadId;
}

// A run nobody attends: without a window, or one that ends when its command line is done. Nothing
// asks the user anything; the message boxes' texts go to the notify window, when there is one.
inline bool App_IsUnattended()
{
    return (g_AppFlags & (APPF_NOWINDOW | APPF_EXIT)) != 0;
}

void App_BeginBusy();
void App_EndBusy();
