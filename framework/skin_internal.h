// Shared by the skin's sources only.
#pragma once

#include <windows.h>
#include <stddef.h>
#include <stdint.h>

#include "framework/skin.h"

// The layout of a packed DIB the skin can draw and process (uncompressed, 1 to 32 bits, sides within
// the kernel's limits): its colour-table entries, row stride and total size. sound is false for any
// other header, so that nothing reads past a lying one.
struct tSKINDIBLAYOUT {
    bool sound;
    uint32_t colours;
    int32_t stride;
    int32_t width, height;   // height positive; topDown says which way the rows run
    bool topDown;
    size_t bitsOffset;       // from the header's start
    size_t size;             // header, colour table and bits
};
tSKINDIBLAYOUT SkinDib_Layout(const BITMAPINFOHEADER* dib);

// The memory row of a visual row (0 is the top).
inline int32_t SkinDib_MemoryRow(const tSKINDIBLAYOUT& l, int32_t visualRow)
{
    return l.topDown ? visualRow : l.height - 1 - visualRow;
}

// The preferences the current glyph work reads (the record being loaded, else g_Skin's).
const tSKINPREFS& Skin_ActivePrefs();
void Skin_SetActivePrefs(const tSKINPREFS* prefs);

// Releases an image's DIB the way it was obtained (resource loader, global block or file view).
void SkinImage_ReleaseDib(tSKINIMAGE* image);
// The language module of the resource hooks (null without them).
HNKLANG Skin_GetLanguage();
