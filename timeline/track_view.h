// Timeline services the model calls.
#pragma once

struct tTRACKVIEW;

// The main timeline view, or null while none exists (no timeline yet: null).
tTRACKVIEW* TrackView_GetMain();
