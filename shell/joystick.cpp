#include "shell/joystick.h"

namespace {

struct tJOYSTICKSTATE {
    int open;
    HANDLE event;
};

tJOYSTICKSTATE g_Joystick;

} // namespace

void App_OpenJoystick(int on)
{
    if (!on) {
        if (g_Joystick.event)
            CloseHandle(g_Joystick.event);
        g_Joystick = tJOYSTICKSTATE();
    }
}

void App_PollJoystick()
{
}

HANDLE App_GetJoystickEvent()
{
    return g_Joystick.event;
}
