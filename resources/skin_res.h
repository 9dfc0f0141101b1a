// Resource ids of the skin: its two private fonts (type RT_FONT). Made by scripts/make_skin_fonts.py.
#pragma once

#define IDF_SKIN_HANDLE             1       // "NkHandle": event corner glyphs and the fade handle
#define IDF_SKIN_LOGO               2       // "NkLogo": the two-glyph logo mark
