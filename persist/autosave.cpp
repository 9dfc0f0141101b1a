#include "persist/autosave.h"

bool Autosave_IsDue()
{
    return false;
}

void Autosave_QueueSave(tPROJECT*)
{
}
