// Stand-ins for the shell's other parts that the frame calls (start-up, command line, current project,
// splash, companion programs), until those parts are merged; each is deleted on that merge.
#include "shell/mainframe_services.h"

#include "shell/mainframe.h"
#include "shell/mainframe_glue.h"

HWND g_NotifyWnd;
DWORD g_NotifyInterval = 1000;

NKRESULT CmdLine_RunText(const wchar_t*, int) { return NK_E_NOTIMPL; }
void App_RunStartupCommandLine(tMAINFRAME*) {}
void NotifyWindow_SendNotice(const wchar_t*) {}

void App_UpdateWindowTitle(tPROJECT*, const wchar_t* prefix)
{
    if (!g_hFrame)
        return;
    wchar_t title[520];
    bool hasPrefix = prefix && *prefix;
    Frame_PrintF(title, 520, L"%s%sUntitled - $(AppName.Title)", hasPrefix ? prefix : L"", hasPrefix ? L" - " : L"");
    SetWindowTextW(g_hFrame, title);
}

void Splash_Close() {}
bool App_CanReleaseMedia() { return true; }
void App_ReleaseProjectMedia(tPROJECT*) {}
void App_FlushChangesForced() {}
int App_ReportException(EXCEPTION_POINTERS*, const char*) { return 1; }
