// The recent-files entries and the peak state, until the media model builds them: no entries, no
// media missing peaks, and opening an entry answers "not implemented".
#include "media/media_frame.h"

#include "notbuilt.h"

NKRESULT RecentFiles_OpenEntry(HWND, int, void*) { return Service_NotBuilt(); }
void RecentFiles_Rebuild(HWND, void*) {}
void RecentFiles_Save(void*) {}
bool MediaPool_AnyMissingPeaks() { return false; }
