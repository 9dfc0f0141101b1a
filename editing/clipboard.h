// Timeline clipboard services the model calls.
#pragma once

struct tTRACKVIEW;

// Frees the view's clip list and empties the system clipboard when the view owns it. No clipboard
// yet: a no-op.
void TrackView_ClearClipboard(tTRACKVIEW* view);
