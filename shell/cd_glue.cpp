// The shell's services to the disc commands: the frame's modal cover, opening extracted files,
// the Preferences sheet at a page.
#include "render/cd.h"

#include "include/prefs.h"
#include "shell/file_commands.h"
#include "shell/app.h"
#include "shell/mainframe.h"
#include "shell/preferences.h"

void App_InstallCdHooks()
{
    tCDSHELLHOOKS hooks = {};
    hooks.pfnBeginModalCover = [] {
        if (g_MainFrame)
            MainFrame_BeginModalCover(g_MainFrame);
    };
    hooks.pfnEndModalCover = [] {
        if (g_MainFrame)
            MainFrame_EndModalCover(g_MainFrame);
    };
    hooks.pfnOpenFile = Cmd_OpenPath;
    hooks.pfnShowCdSettings = [](HWND owner) { (void)ShowPreferences(owner, &g_Prefs, PREFPAGE_CDSETTINGS); };
    Cd_SetShellHooks(&hooks);
}
