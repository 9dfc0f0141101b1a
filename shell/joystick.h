// Game controller input through DirectInput 8: axes, hat switches and buttons become messages posted
// to the focused window; a profile file per device maps each focus context's buttons to actions.
#pragma once

#include <windows.h>
#include <stdint.h>

#define DIRECTINPUT_VERSION 0x0800
#include <dinput.h>

// The messages posted to the focused window (never sent).
enum : UINT {
    JOYMSG_STATE  = 32522,   // wParam 0, lParam the tJOYSTICK: posted before every hat or button message
    JOYMSG_AXIS   = 32523,   // wParam the axis 0-7 (X, Y, Z, Rx, Ry, Rz, slider 0, slider 1), lParam its value
    JOYMSG_HAT    = 32524,   // wParam the hat 0-3, lParam hundredths of degrees or -1 centred
    JOYMSG_BUTTON = 32525,   // wParam the button 0-31, lParam 0x80 pressed or 0 released
};

enum : int { JOY_CONTEXTS = 9, JOY_BUTTONS = 32 };

// One button of a focus context: an unused word, the action code A and its parameters B to G.
struct tJOYACTION {
    int32_t unused;
    int32_t a, b, c, d, e, f, g;
};
using tJOYPROFILE = tJOYACTION[JOY_CONTEXTS][JOY_BUTTONS];

// The application's one joystick record.
struct tJOYSTICK {
    IDirectInput8W*       directInput;
    IDirectInputDevice8W* device;
    IDirectInputEffect*   spring;
    void*                 reserved;
    HANDLE                event;      // signalled by DirectInput when the device has new data
    DIJOYSTATE            state;      // read at every poll
    int32_t               contextCount;
    tJOYPROFILE*          profile;
};

// Opens (1) or closes (0) the joystick; nothing when the state already matches.
void App_OpenJoystick(int on);
// Turns at most one buffered record into a posted message to the focused window.
void App_PollJoystick();
// The event the open device signals when it has new data, or null; the main loop waits on it.
HANDLE App_GetJoystickEvent();
// The record (its fields none while closed).
const tJOYSTICK* App_GetJoystick();

// The message and index of a buffered record by its data offset; false for an offset of no input.
bool Joystick_ClassifyRecord(DWORD offset, UINT* message, WPARAM* index);
// Reads the nine focus contexts of a profile file into the table; a context without any button entry
// gets its default first button, written to the file too.
void Joystick_ReadProfile(const wchar_t* path, tJOYPROFILE* profile);
// The profile file of a device's product name: "Joystick Profiles\<name>.ini" in the program's folder,
// characters a file name cannot hold replaced. Empty when it would not fit.
void Joystick_ProfilePath(const wchar_t* productName, wchar_t* path, int capacity);

// Tests: the device the poll reads instead of an opened one (null: none), taking a reference.
void Joystick_SetDeviceForTest(IDirectInputDevice8W* device);
