// Help > Contents and Help > Keyboard: the program's help file through the kernel's help; and the
// texts of the help file that the program makes when they are shown.
#include "shell/app.h"
#include "shell/dispatch_unbuilt.h"

#include "nkhelp.h"

#include <string>

NKRESULT App_ContextHelp(int file, HWND owner, int topic, int kind)
{
    // A missing help file is the viewer's to report: the request itself always goes out.
    NkHelp_ContextHelp(file, owner, topic, static_cast<uint32_t>(kind), nullptr);
    return NK_S_OK;
}

int32_t NKCALL App_HelpText(const wchar_t* name, wchar_t* text, int32_t capacity)
{
    std::wstring made;
    if (!name)
        return -1;
    if (made.empty())
        return -1;
    if (text && capacity > static_cast<int32_t>(made.size()))
        text[made.copy(text, made.size())] = 0;
    return static_cast<int32_t>(made.size());
}
