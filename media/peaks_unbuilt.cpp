// The peak state of the media pool, until the media model builds it: no media missing peaks.
#include "media/media_frame.h"

bool MediaPool_AnyMissingPeaks() { return false; }
