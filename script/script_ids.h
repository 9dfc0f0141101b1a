// Named numbers of the script objects: the kinds of change a script run notes, the change bits the
// objects set, the fade selectors and the error texts' limits.
#pragma once

#include <stdint.h>

// Kinds handed to IScriptOwner::NoteChanges.
enum : uint32_t {
    SCRIPTNOTE_MODEL = 0x1,   // the model changed: the run is one undo step
    SCRIPTNOTE_BINS  = 0x2,   // media bins changed: the Media Pool window rebuilds its bin tree
    SCRIPTNOTE_SAVED = 0x4,   // the project was saved
};

// Bits of the user-interface pending-change word set by script operations (besides app_state.h's).
enum : uint32_t {
    SCRIPTCHG_STREAM      = 0x40,      // a stream's properties
    SCRIPTCHG_TIMEFORMAT  = 0x80,      // the ruler's time format
    SCRIPTCHG_PRERENDER   = 0x8000,    // the prerendered-files folder
    SCRIPTCHG_VIDEOREDRAW = 0x40000,   // the video preview draws again
    SCRIPTCHG_STREAMADDED = 0x8041,    // a media got a new stream
};

// The fade selectors of the event operations.
enum : int32_t {
    SCRIPTFADE_IN  = 7,
    SCRIPTFADE_OUT = 8,
};

// Bits of the project's change word set by script operations (besides include/project.h's).
enum : uint32_t {
    SCRIPTPRJCHG_DISC    = 0x100,   // the disc texts
    SCRIPTPRJCHG_STREAMS = 0x400,   // a media's stream list
};
