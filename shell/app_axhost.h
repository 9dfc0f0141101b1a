// The platform's ActiveX control hosting (the host window class of the web view).
#pragma once

// Starts the hosting support and registers its window class; nothing when the platform lacks it.
void App_InitControlHosting();
void App_EndControlHosting();
