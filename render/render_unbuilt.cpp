// Rendering's services to the frame and the dispatcher, until rendering is built: nothing is left
// to clean up, no render runs, the commands answer "not implemented".
#include "render/render.h"

#include "notbuilt.h"

void Publish_DeleteTempMedia() {}
NKRESULT Project_Save(tPROJECT*, void*) { return Service_NotBuilt(); }
