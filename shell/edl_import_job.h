// Opening an edit decision list (the project's own EDL text or a CMX-style list) into a project.
#pragma once

#include <windows.h>

#include "include/project.h"
#include "result.h"

// The error box's operation context of an EDL import.
enum : int { EDLCTX_IMPORT = 9 };

// Reads the list at path (kind 10 the project's own EDL text, 11-14 the CMX-style dialects) into the
// project, replacing its events in one undo step. The result of the import (0x4E000 when some lines
// were not imported; 0x8004E007 when the file cannot be opened).
[[nodiscard]] NKRESULT Edl_ImportFile(const wchar_t* path, tPROJECT* project, int32_t kind);
// Edl_ImportFile once the jobs queued before it are done, then the changes are delivered, the
// missing media offered and the loops analysed; what was not imported and what stayed offline is
// told in one box (a failure is left to the caller's box, its details kept for it).
[[nodiscard]] NKRESULT Edl_QueueImportJob(const wchar_t* path, tPROJECT* project, int32_t kind);
