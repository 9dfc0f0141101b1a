/*
 * Leaves suspending without effect and answers false for any pointer.
 */
#include "preview/trimmer.h"

void Trimmer_SuspendMedia(tPROJECT*, int)
{
}

bool Trimmer_HoldsMedia(const void*)
{
    return false;
}
