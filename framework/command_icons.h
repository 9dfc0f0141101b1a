// The application's shared command icons: the glyphs of the toolbar buttons, which the menus show
// beside their commands too. Made on first use, not at start-up.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <stdint.h>

struct tCOMMANDICONS {
    int32_t    iconWidth, iconHeight;
    HIMAGELIST normal;
    HIMAGELIST hot;        // hot or pressed buttons, the selected menu item
    HIMAGELIST disabled;   // greyed buttons and items
};

// Images in each list; an index without a picture is transparent.
constexpr int kCommandIconCount = 135;

extern tCOMMANDICONS g_CommandIcons;

// The icons, made on the first call (null lists when they could not be made).
const tCOMMANDICONS* CommandIcons_Get();
// Gives a toolbar the three lists (normal, hot, disabled); the icons, or null when there are none.
const tCOMMANDICONS* CommandIcons_ApplyToToolbar(HWND toolbar);
// Whether an image has a picture (false for a transparent one and out of range).
bool CommandIcons_HasPicture(int index);
// Appends an image (a 24- or 32-bit DIB, scaled to the icon size) to the three lists: its index,
// -1 when it could not be added. Script commands bring their own images this way.
int CommandIcons_AddImage(const BITMAPINFOHEADER* dib);
// Takes the appended images out again.
void CommandIcons_RemoveAddedImages();
// Frees the lists (at teardown); the next CommandIcons_Get makes them again.
void CommandIcons_Free();
