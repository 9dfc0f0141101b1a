// The framework application object: the framework's view of the program.
#pragma once

#include <windows.h>

// The instance the framework registers classes and creates windows for: the application object's,
// or the program's own before one is attached.
HINSTANCE NkApp_GetInstance();
// The module the framework loads dialog templates from.
HINSTANCE NkApp_GetResourceInstance();
