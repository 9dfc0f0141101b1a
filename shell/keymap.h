// The keyboard map: key bindings by context and the translation of keys into commands.
#pragma once

#include <windows.h>

#include "framework/keymap.h"

// A change word bit: the pending chord changed (the status bar shows it).
constexpr unsigned CHG_KEYCHORD = 0x800000;

// 1 when the key was consumed as a command; focusedSlot is the frame's focus slot.
int KeyMap_TranslateMessage(int focusedSlot, MSG* msg);
// The context whose list a tool window of the slot translates with, or -1.
int KeyMap_ContextOfSlot(int slot);
// Loads the binding lists (frame creation).
void LoadKeyboardMaps();
// Writes every context (not under NOWINDOW) and frees the lists.
void SaveKeyboardMaps();
