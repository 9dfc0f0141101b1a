/* The kernel's key texts: a virtual key with its modifiers as a menu or help page shows it,
   "Ctrl+Shift+F5", and a two-key chord as "Ctrl+K, 1". */
#pragma once
#include "nkbase.h"

/* Modifier bits, as the keyboard map keeps them. */
#define NKKEY_SHIFT 0x02u
#define NKKEY_CTRL  0x04u
#define NKKEY_ALT   0x08u

/* Flags. By default the kernel's own names ("Page Up", "Num 5", "F12"; a punctuation key as its
   character, any other key as "Key 255"), the same on every keyboard layout. NKKEYTEXT_SYSTEM asks
   the keyboard layout for the name instead, as the system's own menus show it; a key the layout does
   not name then has no text at all. */
#define NKKEYTEXT_SYSTEM 0x1u

/* Writes "Ctrl+", "Shift+" and "Alt+" (in that order, for the modifiers given), the key's name and,
   when second is not 0, ", " and the second key's name. The text is cut to fit capacity with its
   terminating zero. Answers the characters written: 0 (an empty text) when text is null, capacity is
   not positive or, with NKKEYTEXT_SYSTEM, the layout has no name for a key. */
NKAPI int32_t NKCALL NkKey_GetText(uint16_t key, uint16_t second, uint32_t modifiers, uint32_t flags, wchar_t* text,
                                   int32_t capacity);
