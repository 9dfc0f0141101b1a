// Keys as a user presses them: virtual keys one after the other, and text typed character by
// character (each goes to the window that has the focus).
#pragma once

#include <windows.h>

#include <initializer_list>

namespace keyinput {

inline void Keys(std::initializer_list<WORD> keys, int times = 1)
{
    for (int n = 0; n < times; ++n)
        for (WORD vk : keys) {
            INPUT in[2] = {};
            in[0].type = in[1].type = INPUT_KEYBOARD;
            in[0].ki.wVk = in[1].ki.wVk = vk;
            in[1].ki.dwFlags = KEYEVENTF_KEYUP;
            SendInput(2, in, sizeof(INPUT));
        }
}

inline void Type(const wchar_t* text)
{
    for (; *text; ++text) {
        INPUT in[2] = {};
        in[0].type = in[1].type = INPUT_KEYBOARD;
        in[0].ki.wScan = in[1].ki.wScan = *text;
        in[0].ki.dwFlags = KEYEVENTF_UNICODE;
        in[1].ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
        SendInput(2, in, sizeof(INPUT));
    }
}

} // namespace keyinput
