// Render-side services of start-up and shutdown: preview files and the optional publishing components.
#pragma once

#include <windows.h>

// Deletes leftover preview files from the temporary folder (only when no other instance runs).
void Render_CleanupPreviewFiles();

// The optional components from the program's folder; null when absent (not an error).
HMODULE Publish_Load();
void Publish_Release(HMODULE component);
HMODULE NetMedia_Load();
void NetMedia_Release(HMODULE component);
