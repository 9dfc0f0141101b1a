// Sends a window F1 for one of its controls and answers the help topics it popped up, through the
// kernel's help hook, so that nothing shows.
#pragma once

#include <windows.h>

#include <vector>

#include "nkhelp.h"

namespace helptest {

inline std::vector<int32_t>& PoppedTopics()
{
    static std::vector<int32_t> topics;
    return topics;
}

inline int NKCALL TakePopup(const tNKHELPREQUEST* r)
{
    if (r->command == HELP_CONTEXTPOPUP)
        PoppedTopics().push_back(r->topic);
    return 1;
}

inline std::vector<int32_t> SendHelp(HWND window, HWND control, int id, POINT at)
{
    HELPINFO info = {sizeof(info)};
    info.iContextType = HELPINFO_WINDOW;
    info.iCtrlId = id;
    info.hItemHandle = control;
    info.MousePos = at;
    PoppedTopics().clear();
    const PFNNKHELPHOOK previous = NkHelp_SetHook(TakePopup);
    SendMessageW(window, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    NkHelp_SetHook(previous);
    return PoppedTopics();
}

} // namespace helptest
