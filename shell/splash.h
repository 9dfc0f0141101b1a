// The splash window shown while the program starts.
#pragma once

#include <windows.h>

// Shows the splash when the show-splash flag is set, "Min Splash Time (ms)" is not 0 and its image loads.
void Splash_Show(const WINDOWPLACEMENT* placement);
void Splash_Close();
// The product title and version over the splash image (white, at x 285, centred on its height).
void Splash_DrawText(HDC dc, int width, int height);
