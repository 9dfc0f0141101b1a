#include "render/render_queue.h"

#include <windows.h>

#include "shell/cmdline.h"
#include "shell/mainframe.h"
#include "jobs.h"

void App_QueueNotifyAndQuitJob(int quit)
{
    if (g_NotifyWnd) {
        COPYDATASTRUCT cds = {};
        cds.dwData = 2;
        SendMessageW(g_NotifyWnd, WM_COPYDATA, reinterpret_cast<WPARAM>(g_hFrame), reinterpret_cast<LPARAM>(&cds));
    }
    if (!quit)
        return;
    if (g_MainFrame && g_hFrame)
        PostMessageW(g_hFrame, WM_CLOSE, 0, 0);
    else
        PostQuitMessage(GetJobExitCode());
}
