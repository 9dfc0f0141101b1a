// The built-in key bindings of each context and the command-name tables of the keyboard file.
#pragma once

#include "framework/keymap.h"

extern const tKEYBINDING kGlobalDefaults[];
extern const tKEYBINDING kTrackViewDefaults[];
extern const tKEYBINDING kTrackListDefaults[];
extern const tKEYBINDING kEditKeyTexts[];
extern const tKEYBINDING kTrimmerDefaults[];
extern const tKEYBINDING kMixerDefaults[];
extern const tKEYBINDING kEditDetailsDefaults[];
extern const tKEYBINDING kTrackMotionDefaults[];
extern const tKEYCOMMANDNAME kGlobalCommandNames[];
extern const int kGlobalCommandNameCount;
extern const tKEYCOMMANDNAME kTrackViewCommandNames[];
extern const int kTrackViewCommandNameCount;
extern const tKEYCOMMANDNAME kTrimmerCommandNames[];
extern const int kTrimmerCommandNameCount;
extern const tKEYCOMMANDNAME kMixerCommandNames[];
extern const int kMixerCommandNameCount;
extern const tKEYCOMMANDNAME kEditDetailsCommandNames[];
extern const int kEditDetailsCommandNameCount;
extern const tKEYCOMMANDNAME kTrackMotionCommandNames[];
extern const int kTrackMotionCommandNameCount;
