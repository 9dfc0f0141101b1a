// Help > Contents and Help > Keyboard: the program's help file through the kernel's help.
#include "shell/dispatch_unbuilt.h"

#include "nkhelp.h"

NKRESULT App_ContextHelp(int file, HWND owner, int topic, int kind)
{
    // A missing help file is the viewer's to report: the request itself always goes out.
    NkHelp_ContextHelp(file, owner, topic, static_cast<uint32_t>(kind), nullptr);
    return NK_S_OK;
}
