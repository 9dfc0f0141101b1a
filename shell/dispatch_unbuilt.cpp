// The shell's command handlers that are not built yet: each answers "not implemented" through the
// dispatcher's one failure report, and the queries answer "nothing there".
#include "shell/dispatch_unbuilt.h"

#include "notbuilt.h"


