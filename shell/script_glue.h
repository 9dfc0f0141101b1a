// The shell's side of the script host: the hooks it fills at start-up.
#pragma once

// Fills the script host's table of frame and timeline services.
void App_InstallScriptHooks();
