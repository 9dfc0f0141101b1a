// The built-in key bindings of each context and the command-name tables of the keyboard file.
#pragma once

#include "framework/keymap.h"

extern const tKEYBINDING kGlobalDefaults[];
extern const tKEYBINDING kTrackViewDefaults[];
extern const tKEYBINDING kTrackListDefaults[];
extern const tKEYBINDING kEditKeyTexts[];
extern const tKEYCOMMANDNAME kGlobalCommandNames[];
extern const int kGlobalCommandNameCount;
extern const tKEYCOMMANDNAME kTrackViewCommandNames[];
extern const int kTrackViewCommandNameCount;
