// The project's audio routing block: defaults and teardown (the routing itself comes with the
// routing code and the mixer engine).
//
// Threading: no call locks; both run while the project is made or torn down, before or after any
// other thread sees it.
#pragma once

#include "include/project.h"

// Fills the block with its defaults.
void BusModel_InitProps(tAUDIOPROPS* props);
// Copies what a project file keeps of a block (format, device, counts, routing slots, recording
// format) into another; the engine lists and saved strips stay.
void BusModel_CopyStoredProps(tAUDIOPROPS* to, const tAUDIOPROPS* from);
// Releases the engine strips and ports the block holds and clears their lists.
void BusModel_ReleaseStrips(tAUDIOPROPS* props);
