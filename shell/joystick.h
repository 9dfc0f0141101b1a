// Game controller input.
#pragma once

#include <windows.h>

// Opens (1) or closes (0) the joystick; nothing when the state already matches.
void App_OpenJoystick(int on);
// Turns at most one buffered record into a posted message to the focused window.
void App_PollJoystick();
// The event the open device signals when it has new data, or null; the main loop waits on it.
HANDLE App_GetJoystickEvent();
