// Envelope lanes: the colours of envelope kinds, the handle glyph swatch, the mapping between
// envelope time and value and lane pixels, and the drawing of every shown envelope of a set.
//
// Threading: user-interface thread; the callers hold the project lock at least shared.
#pragma once

#include <windows.h>
#include <stdint.h>

struct tENVELOPE;
struct tENVELOPESET;

// Envelope colour index of a kind (0-26).
int32_t  EnvelopeKind_ColourIndex(int32_t kind);
// Rebuilds the normal, dimmed and highlight colours of every index from the preferences; mode 1
// while the Envelope tool is current, else 0.
void     EnvelopeColors_Rebuild(int32_t mode);
void     EnvelopeColors_SetEntry(int32_t index, COLORREF base, int32_t mode);
// Colours of an index: which 0 normal, 1 dimmed, 2 highlight.
COLORREF EnvelopeColors_Get(int32_t index, int32_t which);
// Creates the handle swatch (216 x 216 pixels); 1 on success. Free frees it.
int32_t  EnvelopeLane_RebuildColours();
void     EnvelopeLane_FreeColours();

// Pixel of a point of the envelope in the set's last drawn lane (the index held in the list);
// with clampToEnd the point's time is held to the set's end time.
POINT    EnvelopeSet_PointToPixel(const tENVELOPESET* set, const tENVELOPE* envelope, int32_t index, int clampToEnd);
// The curve's value at a time on the segment that starts at point index.
double   Envelope_ValueOnSegment(const tENVELOPE* envelope, int32_t index, int64_t time);

// Draws every shown envelope of the set into the lane rectangle, whose left edge shows set time
// visibleStart and whose width spans visibleSpan; the selected envelope on top in a thick pen,
// selected points marked. Dimmed draws the dimmed colours. Stores the lane's geometry in the set.
void     EnvelopeSet_Draw(tENVELOPESET* set, HDC dc, void* host, const RECT* lane, int64_t visibleStart,
                          int64_t visibleSpan, const RECT* clip, int dimmed);

// The value text of an effect parameter's value by its type, with the parameter's units.
void     Envelope_FormatValue(const tENVELOPE* envelope, double value, wchar_t* buffer, int capacity);
// The texts of the envelope's lowest, highest and default values ("-&Inf dB", "&6.0 dB", "&0.0 dB"
// for levels; the side names for pans; the parameter's own texts for effect parameters).
void     Envelope_GetEndLabels(const tENVELOPE* envelope, wchar_t* minimum, wchar_t* maximum, wchar_t* byDefault,
                               int capacity);
// The value items of a point's menu named by the labels ("Set to &Left"): the minimum and maximum
// items go when they equal the default; the default item is the menu's default.
void     EnvelopeLane_SetPointMenuTexts(const tENVELOPE* envelope, HMENU menu);
