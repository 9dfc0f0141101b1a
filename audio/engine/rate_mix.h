// The source-rate submix of an offline render: tracks whose sources play at another rate than the
// render's, and that reach the stereo master at a constant matrix with no effects, are summed at
// their media's rate and resampled once per group instead of once per source. The resampler is
// linear and time-invariant, so a gain or matrix commutes with it; a fade does not (it is applied
// to the resampled frames), so a group's tracks share their segments' fades, event for event, and
// the group applies them once to its resampled sum. Each group resamples ahead on threads of its
// own (two or more, by the processors, each taking the next chunk) beside the render's workers,
// which fill and mix the other tracks; however many tracks a rate has, they make one group, and
// are resampled once. Anything else keeps the per-track path.
#pragma once

#include <stdint.h>

struct tENGINESTATE;
struct tMIXBLOCK;
struct tTRACK;

// Whether later offline renders sum alike sources before resampling them (on by default; the
// result is the same within rounding); answers the setting it replaced.
int32_t RateMix_SetEnabled(int32_t on);
// The lanes each group of later renders runs (0: by the processors; at most four); the frames are
// the same however many. Answers the setting it replaced.
int32_t RateMix_SetLanes(int32_t lanes);
// At a stereo master block of an offline render: the groups of the render found once (run: the
// render's number, raised as every render starts and ends).
void RateMix_Prepare(tENGINESTATE* state, const tMIXBLOCK* block, uint32_t run);
// Whether the calling thread's render mixes the track in a group (its own path then leaves it alone).
bool RateMix_Holds(const tTRACK* track);
// The groups' frames for the block added into the stereo dst (wrote 0: dst holds nothing yet and is
// cleared first); nonzero when dst holds the mix.
int RateMix_MixInto(tENGINESTATE* state, const tMIXBLOCK* block, float* dst, int32_t count, int wrote);
// The calling thread's groups let go (a render starts or ends).
void RateMix_Release();
// Tracks mixed in groups by the last offline render that started, and its groups.
int32_t RateMix_CountGrouped();
int32_t RateMix_CountGroups();
