// A frame window under test: created as start-up creates it, torn down as shutdown does, with the
// error and message boxes recorded instead of shown.
#pragma once

#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobs.h"
#include "shell/mainframe.h"

struct tBOXRECORD {
    int context;
    NKRESULT result;
    std::wstring detail;
    int fromLast;
    bool covered;       // a modal cover was up when the box came
};

class FrameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Dispatches waiting messages until none came for a short while.
    static void Pump(DWORD quietMs = 30);
    // Dispatches messages until the condition holds or the time is up; the condition's last answer.
    template <class F>
    static bool PumpUntil(F condition, DWORD timeoutMs = 5000)
    {
        DWORD start = GetTickCount();
        while (!condition()) {
            if (GetTickCount() - start > timeoutMs)
                return condition();
            PumpOnce(10);
        }
        return true;
    }
    static void PumpOnce(DWORD waitMs);
    // Closes the frame the way the user does and runs the shutdown of its side; the quit code.
    int CloseFrame();

public:
    static std::vector<tBOXRECORD> s_Boxes;
    static std::vector<std::wstring> s_Questions;
    static int s_Answer;          // the button the message box answers
    static int s_QuitCode;        // the WM_QUIT code seen by the pump, -1 none

    HWND frame_ = nullptr;
};
