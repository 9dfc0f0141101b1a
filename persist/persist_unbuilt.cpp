// Persistence's services to the frame and the dispatcher that are not built yet: the commands
// answer "not implemented".
#include "persist/persist.h"

#include "notbuilt.h"

void AutoSave_DeleteOwnFiles() {}
NKRESULT NewProject(int) { return Service_NotBuilt(); }

