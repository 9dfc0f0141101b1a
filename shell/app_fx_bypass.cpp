// Options > Bypass All Audio FX: the engine's switch, and the views that show it redrawn.
#include "shell/dispatch_unbuilt.h"

#include "model/app_state.h"
#include "model/project.h"
#include "transport/transport.h"

NKRESULT App_ToggleAudioFxBypass()
{
    const NKRESULT hr = Transport_ToggleFxBypass();
    if (g_CurrentProject)
        Project_OrChanges(g_CurrentProject, 0x4000);
    App_OrChanges(&g_PendingChanges, 0x200);
    return hr;
}

bool App_IsAudioFxBypassed()
{
    return Transport_IsFxBypassed();
}
