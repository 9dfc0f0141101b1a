// When the current project is autosaved (the 1,000 ms check), the job that writes it, and the
// offer at start-up to restore what a run that ended abnormally autosaved.
#pragma once

#include "include/project.h"
#include "result.h"

// True when an autosave should start now: enabled, the interval passed, the program idle (no
// drag, job, playback, busy operation or undo run) and the keyboard in the main timeline.
bool Autosave_IsDue();
// Queues the autosave job unless the project has not changed since its last autosave. 1, or the
// failure to queue.
NKRESULT Autosave_QueueSave(tPROJECT* project);
// The job: the project written to path on the job worker; at its end the focus goes back where it
// was and the next interval starts.
NKRESULT Autosave_CreateJob(tPROJECT* project, const wchar_t* path, int value);
// Run once after start-up when the command line opened nothing: an autosave file of an ended run
// is offered (a damaged one or one of a later version is refused with a message) and, accepted,
// copied aside and opened. 0 when it opened a project (the last project is then not opened), else 1.
NKRESULT Autosave_OfferRestore();
