// The clipboard service the document floor calls through its hooks, until editing is built.
#include "editing/clipboard.h"

void TrackView_ClearClipboard(tTRACKVIEW*)
{
}
