// Missing media of a project just read: each offline file is looked for where the user points, or
// replaced, or left offline.
#pragma once

#include "include/project.h"
#include "result.h"

// Walks the offline media of the project's pool once. 0 when done (also when nothing was missing),
// 0x8004E00C when the user cancelled, 0x80004005 in a run without a window when media were
// missing (their paths went to the notify window).
NKRESULT Project_ResolveMissingMedia(tPROJECT* project);
