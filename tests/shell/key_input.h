// Keys as the keyboard delivers them to a window, for the tests of the keyboard map's controls.
#pragma once

#include <windows.h>

namespace keytest {

// The keyboard as the thread sees it: the modifiers held.
inline void SetModifiers(bool ctrl, bool shift, bool alt)
{
    BYTE state[256] = {};
    GetKeyboardState(state);
    state[VK_CONTROL] = ctrl ? 0x80 : 0;
    state[VK_SHIFT] = shift ? 0x80 : 0;
    state[VK_MENU] = alt ? 0x80 : 0;
    SetKeyboardState(state);
}

// A key going down or up, posted to the window: a system key while Alt is held. The key's state is
// set first, as the keyboard's would be.
inline void PostKey(HWND w, WPARAM vk, bool down)
{
    BYTE state[256] = {};
    GetKeyboardState(state);
    const bool alt = (state[VK_MENU] & 0x80) || (vk == VK_MENU && down);
    state[vk] = down ? 0x80 : 0;
    SetKeyboardState(state);
    const UINT msg = alt ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
    PostMessageW(w, msg, vk, 1 | (alt ? (1 << 29) : 0) | (down ? 0 : (3u << 30)));
}

} // namespace keytest
