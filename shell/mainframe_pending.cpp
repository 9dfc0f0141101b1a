// Stand-ins for the shell's companion-program services that the frame calls, until that part is built;
// each is deleted when it lands.
#include "shell/mainframe_services.h"

bool App_CanReleaseMedia() { return true; }
void App_ReleaseProjectMedia(tPROJECT*) {}
