// The keyboard map: key bindings by context and the translation of keys into commands.
#pragma once

#include <windows.h>

// 1 when the key was consumed as a command; focusedSlot is the frame's focus slot.
int KeyMap_TranslateMessage(int focusedSlot, MSG* msg);
// Loads the binding lists (frame creation).
void LoadKeyboardMaps();
// Writes every context (not under NOWINDOW) and frees the lists.
void SaveKeyboardMaps();
