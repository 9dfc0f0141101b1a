// The splash window shown while the program starts.
#pragma once

#include <windows.h>

// Shows the splash when the show-splash flag is set, "Min Splash Time (ms)" is not 0 and its image loads.
// The window is made, and lives, on a thread of its own; Splash_Show returns at once.
void Splash_Show(const WINDOWPLACEMENT* placement);
// Waits until the splash is made (or could not be); true when it is up.
bool Splash_WaitShown();
// Whether a splash was asked for: its thread runs, and its window may not be made yet.
bool Splash_IsAsked();
// Whether Splash_Show would start a splash: the show-splash flag and a "Min Splash Time (ms)".
bool Splash_IsWanted();
// Takes the splash down, from any thread, without waiting for it.
void Splash_Close();
// Takes the splash down and waits for its thread to end.
void Splash_End();
// The product title and version over the splash image (white, at x 285, centred on its height).
void Splash_DrawText(HDC dc, int width, int height);
