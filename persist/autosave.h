// Autosave: the periodic save of a modified project.
#pragma once

struct tPROJECT;

// True when autosave is enabled, its interval has passed and nothing is busy.
bool Autosave_IsDue();
void Autosave_QueueSave(tPROJECT* project);
