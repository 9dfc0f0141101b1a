// File Open and File Save as the user runs them: through the frame and the job worker start-up
// makes, the file read or written on the worker and the job handed back to the user-interface
// thread, the changes flushed to the windows and the frame painted. Also the machine's load, which
// every figure of a shared machine needs beside it.
#pragma once

#include "bench/bench_clock.h"
#include <windows.h>

#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "jobs.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/project.h"
#include "model/record_pool.h"
#include "nkerror.h"
#include "shell/app.h"
#include "shell/app_loop.h"
#include "shell/current_project.h"
#include "shell/mainframe.h"
#include "shell/mainframe_glue.h"
#include "shell/project_jobs.h"
#include "shell/shell.h"

// The frame, its hooks and the job worker, made as start-up makes them and shown.
class CBenchFrame {
public:
    CBenchFrame()
    {
        g_UIThreadId = GetCurrentThreadId();
        NkMsgBoxSetNoUIHook(AnswerNothing);
        Frame_SetErrorBoxHook(PrintBox);
        App_InstallModelHooks();
        App_InstallWindowHooks();
        m_instance = GetModuleHandleW(nullptr);
        StartJobThread(m_instance);
        WINDOWPLACEMENT wp = {sizeof(wp)};
        wp.showCmd = SW_SHOWNORMAL;
        wp.rcNormalPosition = {0, 0, 1200, 800};
        m_frame = MainFrame_Create(m_instance, &wp);
        if (m_frame)
            ShowWindow(m_frame, SW_SHOWNORMAL);
        if (!g_CurrentProject)
            App_SetCurrentProject(Project_Create());
        Settle();
    }
    ~CBenchFrame()
    {
        Settle();
        if (tPROJECT* current = g_CurrentProject) {
            App_SetCurrentProject(nullptr);
            Project_Destroy(current, 1);
        }
        if (g_hFrame)
            DestroyWindow(g_hFrame);
        Pump();
        MainFrame_Teardown(m_instance);
        StopJobThread(m_instance);
    }
    CBenchFrame(const CBenchFrame&) = delete;
    CBenchFrame& operator=(const CBenchFrame&) = delete;

    bool Made() const { return m_frame != nullptr; }

    // What the main loop does once the job handed back: the changes go to the windows, which
    // rebuild what they show, and the frame paints.
    static void Settle()
    {
        Pump();
        App_FlushChangesForced();
        Pump();
        if (g_hFrame)
            RedrawWindow(g_hFrame, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        Pump();
    }

    // A new empty project becomes the current one, as after start-up, and the pages of the one
    // before are back with the system (giving them back meanwhile would slow what is timed next).
    static void StartAfresh()
    {
        if (tPROJECT* current = g_CurrentProject) {
            App_SetCurrentProject(Project_Create());
            Project_Destroy(current, 1);
            Settle();
        }
        RecordPool_WaitForReleases();
    }

    // Seconds of File Open of path, from the call to the painted frame; the job's result in *hr.
    static double Open(const wchar_t* path, NKRESULT* hr)
    {
        double t0 = Now();
        *hr = Project_Open(path, 0, PROJJOB_WAIT, nullptr);
        double t1 = Now();
        Pump();
        double t2 = Now();
        App_FlushChangesForced();
        double t3 = Now();
        Pump();
        if (g_hFrame)
            RedrawWindow(g_hFrame, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        Pump();
        double t4 = Now();
        s_lastSteps = {t1 - t0, t2 - t1, t3 - t2, t4 - t3};
        return t4 - t0;
    }

    // The steps of the last Open: the job with its hand-back, the messages waiting after it, the
    // changes flushed to the windows, and the paint.
    struct tSTEPS {
        double job, pump, flush, paint;
    };
    static tSTEPS LastSteps() { return s_lastSteps; }

    // Seconds of File Save of the current project under path, from the call to the painted frame.
    static double Save(const wchar_t* path, NKRESULT* hr)
    {
        double t0 = Now();
        *hr = Project_QueueSave(g_CurrentProject, path, JOBCTX_SAVE, PROJJOB_WAIT, nullptr);
        double t1 = Now();
        Settle();
        double t2 = Now();
        s_lastSaveSteps = {t1 - t0, t2 - t1};
        return t2 - t0;
    }

    // The steps of the last Save: the job with its hand-back, and the windows' update and paint.
    struct tSAVESTEPS {
        double job, settle;
    };
    static tSAVESTEPS LastSaveSteps() { return s_lastSaveSteps; }

    // Seconds until the peaks the windows asked for after an open are built and drawn (false in
    // *done after a minute): what a save timed on its own waits for first.
    static double WaitForPeaks(bool* done)
    {
        const double t0 = Now();
        *done = false;
        while (Now() - t0 < 60) {
            bool pending = false;
            tMEDIAPOOL* pool = MediaPool_GetAppPool();
            for (tMEDIAPOOLNODE* n = pool && pool->bTree ? MediaPool_First(pool) : nullptr;
                 n && n != MediaPool_EndNode(pool) && !pending; n = MediaPoolIter_Next(pool, n))
                for (int32_t i = 0; n->pMedia && i < Media_GetStreamCount(n->pMedia) && !pending; ++i) {
                    const tMEDIASTREAM* st = Media_GetStream(n->pMedia, i);
                    pending = st && st->nType == MEDIASTREAM_AUDIO && st->audio.pPeakJob &&
                              !Media_AllPeaksReady(n->pMedia);
                }
            if (!pending && !IsJobRunning()) {
                Settle();
                *done = true;
                break;
            }
            Settle();
            Sleep(5);
        }
        return Now() - t0;
    }

private:
    static void Pump()
    {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT)
                continue;
            App_ProcessMessage(&msg);
        }
    }
    static int NKCALL AnswerNothing(const wchar_t*) { return 0; }
    static void PrintBox(HWND, UINT, int context, NKRESULT result, const wchar_t* detail, int)
    {
        std::printf("error box %d, 0x%08lX %ls\n", context, static_cast<unsigned long>(result),
                    detail ? detail : L"");
    }

    static inline tSTEPS s_lastSteps{};
    static inline tSAVESTEPS s_lastSaveSteps{};
    HINSTANCE m_instance = nullptr;
    HWND m_frame = nullptr;
};

// The machine's load averages (1, 5 and 15 minutes) as the system underneath tells them, or a
// note that it does not.
inline void Bench_PrintMachineLoad(const char* when)
{
    char text[128] = {};
    HANDLE f = CreateFileW(L"Z:\\proc\\loadavg", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    DWORD got = 0;
    if (f != INVALID_HANDLE_VALUE) {
        ReadFile(f, text, sizeof text - 1, &got, nullptr);
        CloseHandle(f);
    }
    float one = 0, five = 0, fifteen = 0;
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    if (got && std::sscanf(text, "%f %f %f", &one, &five, &fifteen) == 3)
        std::printf("machine load %s: %.1f %.1f %.1f (1, 5, 15 min) on %lu processors\n", when, one, five, fifteen,
                    static_cast<unsigned long>(si.dwNumberOfProcessors));
    else
        std::printf("machine load %s: not known\n", when);
}

// The reference reader: the whole file in one ReadFile into memory already touched.
inline double Bench_PlainRead(const std::wstring& path, std::vector<uint8_t>& into)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr);
    double t0 = Now();
    DWORD got = 0;
    ReadFile(h, into.data(), static_cast<DWORD>(into.size()), &got, nullptr);
    double s = Now() - t0;
    CloseHandle(h);
    return s;
}

// The reference writer: the same bytes to a new file in one WriteFile, flushed as a save is.
inline double Bench_PlainWrite(const std::wstring& path, const std::vector<uint8_t>& bytes)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    double t0 = Now();
    DWORD put = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    FlushFileBuffers(h);
    double s = Now() - t0;
    CloseHandle(h);
    return s;
}
