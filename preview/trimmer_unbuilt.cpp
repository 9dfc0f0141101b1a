// The Trimmer services the document floor calls through its hooks, until the Trimmer is built.
#include "preview/trimmer.h"

void Trimmer_SuspendMedia(tPROJECT*, int)
{
}

bool Trimmer_HoldsMedia(const void*)
{
    return false;
}
