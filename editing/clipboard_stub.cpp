/*
 * Defines the clipboard-clearing call as a no-op that ignores its view.
 */
#include "editing/clipboard.h"

void TrackView_ClearClipboard(tTRACKVIEW*)
{
}
