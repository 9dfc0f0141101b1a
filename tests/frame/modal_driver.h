// Driving the dialog a modal call shows on the test's own thread: a timer running inside the
// dialog's loop hands the dialog to the test's function once it shows, until that answers true.
#pragma once

#include <windows.h>

#include <functional>

#include "thread_dialog.h"

namespace modaldrv {

inline std::function<bool(HWND)>& Action()
{
    static std::function<bool(HWND)> action;
    return action;
}

inline void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND dialog = testdlg::FindThreadDialog();
    if (dialog && Action() && Action()(dialog)) {
        KillTimer(nullptr, id);
        Action() = nullptr;
    }
}

// Arms the driver for the next modal call; the timer ends with the action (or with Disarm).
inline UINT_PTR Arm(std::function<bool(HWND)> action)
{
    Action() = std::move(action);
    return SetTimer(nullptr, 0, 20, Tick);
}

inline void Disarm(UINT_PTR timer)
{
    KillTimer(nullptr, timer);
    Action() = nullptr;
}

} // namespace modaldrv
