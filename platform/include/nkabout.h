/* The kernel library's about box: the product's picture with its title, version, a notice line and
   the maker's web address under it, and an OK button. */
#pragma once
#include "nkbase.h"

/* What the about box shows (84 bytes). Any text may be null; without an image the box shows only
   the texts. */
typedef struct tNKABOUTDESC {
    uint32_t cbSize;                     /* 84 */
    const BITMAPINFOHEADER* image;       /* a packed DIB (header, colours, bits) */
    int32_t imageWidth, imageHeight;
    const wchar_t* title;
    const wchar_t* version;
    const wchar_t* notice;
    const wchar_t* webAddress;
    uint32_t flags;                      /* 0 */
    uint32_t reserved[12];
} tNKABOUTDESC;

#define NKABOUT_DESCSIZE 84

/* The about box's controls, for those who drive it. */
#define NKABOUT_ID_TITLE   1001
#define NKABOUT_ID_VERSION 1002
#define NKABOUT_ID_NOTICE  1003
#define NKABOUT_ID_WEB     1004

/* Runs the about box modally over the owner (centred on it); the button that closed it (IDOK, or
   IDCANCEL for Esc and the close box); -1 when the description is not of the size given or the
   box could not be made. */
NKAPI INT_PTR NKCALL NkAboutBox(HWND owner, const tNKABOUTDESC* desc, uint32_t descSize);
