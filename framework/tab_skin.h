// The skin's part of the dock columns' tab strips: the application's tab font and the kernel's tab
// transition lists, made again at every skin load. User-interface thread only.
#pragma once

#include <windows.h>
#include <commctrl.h>

// The tab font the strips take; null until a skin load made it (the strips then take the kernel's
// caption font 104).
extern HFONT g_TabFont;

// Destroys the two transition lists when present (the next request has the kernel make them
// again: the common controls then load after the frame shows, not with the skin) and makes the tab
// font anew from the system's caption font.
void TabSkin_Load(HIMAGELIST* transitions0, HIMAGELIST* transitions1);
// A transition list of kind 0 or 1, made by the kernel when it is missing (its image size out).
HIMAGELIST TabSkin_Transitions(HIMAGELIST* list, SIZE* size, int kind);
// Only the lists, made again (the system's colours changed).
void TabSkin_MakeTransitions(HIMAGELIST* transitions0, SIZE* size0, HIMAGELIST* transitions1, SIZE* size1);
// Releases the lists and the font.
void TabSkin_Free(HIMAGELIST* transitions0, HIMAGELIST* transitions1);
// The font to give a tab strip: the tab font, else the kernel's caption font.
HFONT TabSkin_Font();
