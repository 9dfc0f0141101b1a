// Trimmer services the model calls.
#pragma once

struct tPROJECT;

// Mode 0: the Trimmer remembers its media path and lets the media go (before a project is destroyed);
// mode 1: reopens it through the project's pool. No Trimmer yet: a no-op.
void Trimmer_SuspendMedia(tPROJECT* project, int mode);
// True when the pointer is one of the Trimmer's private tracks. No Trimmer yet: false.
bool Trimmer_HoldsMedia(const void* pointer);
