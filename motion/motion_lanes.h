// The motion lanes of the timeline: a video track's own and parent motion (Position, 2D Shadow,
// 2D Glow) shown and edited as keyframe lanes under its header, through the same keyframe source
// the Track Motion window's strip uses. The lane rows open their undo steps themselves; these
// calls only change the keys and tell the preview and the window.
#pragma once

// Fills the model's lane hooks with the motion provider and the Track Motion window; start-up.
void MotionLanes_Install();
