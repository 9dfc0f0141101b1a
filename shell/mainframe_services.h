// What the frame and the dispatcher call in the other subsystems and in the shell's other parts.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"

#include "audio/audio_frame.h"
#include "editing/editing.h"
#include "mediapool/mediapool.h"
#include "mixer/mixer.h"
#include "motion/motion.h"
#include "persist/persist.h"
#include "plugins/plugins.h"
#include "preview/preview.h"
#include "render/render.h"
#include "script/script.h"
#include "timeline/timeline.h"
#include "tracks/tracks.h"
#include "transport/transport.h"
#include "video/video.h"

#include "shell/app_exception.h"
#include "shell/app_loop.h"
#include "shell/app_programs.h"
#include "shell/cmdline.h"
#include "shell/current_project.h"
#include "shell/splash.h"

struct tMAINFRAME;
struct tPROJECT;

// ---- The shell's other parts ----

