// The Explorer's services and the Media Pool's hand-overs to the frame and the dispatcher, until they
// are built: preparation succeeds, the Explorer answers "not implemented", no request is ever live.
#include "mediapool/mediapool.h"

#include "nklist.h"
#include "notbuilt.h"

void* MediaPoolWnd_TakeRequest(LPARAM) { return nullptr; }
