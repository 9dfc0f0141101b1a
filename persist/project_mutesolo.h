// The mute and solo state of the saved project, for the modified test.
#pragma once

struct tPROJECT;

void Project_CaptureSavedMuteSolo(tPROJECT* project);
