/*
 * Makes the capture a no-op: the project is neither read nor changed.
 */
#include "persist/project_mutesolo.h"

void Project_CaptureSavedMuteSolo(tPROJECT*)
{
}
