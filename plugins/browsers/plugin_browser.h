// The plug-in browsers: Transitions, Video FX and Media Generators. Each is a tool window with the
// installed plug-ins of its kind in a list and, beside it, the thumbnail view: one cell per preset
// of the chosen plug-in, its picture rendered lazily and animated under the pointer. A plug-in is
// applied by dragging it, with the selected preset, onto an event, a track or a chain window.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "nkvideofx.h"

struct tDOCKITEM;

enum : int32_t { PLUGINBROWSER_TRANSITIONS = 0, PLUGINBROWSER_VIDEOFX = 1, PLUGINBROWSER_GENERATORS = 2 };
enum : int { IDC_BROWSER_VIEW = 100, IDC_BROWSER_LIST = 101 };

constexpr const wchar_t* kThumbViewClass = L"Zarn.Tovin.Class.ThumbnailView";
constexpr int32_t kThumbWidth = 100, kThumbHeight = 60;

// The browser window of a kind while it is open, else null.
HWND PlugInBrowser_GetWindow(int32_t kind);
void PlugInBrowser_OnPresetsChanged(tDOCKITEM* item);

// What a thumbnail view shows (for its browser and tests).
int32_t ThumbView_GetItemCount(HWND view);
// The item's still is rendered.
bool    ThumbView_HasImage(HWND view, int32_t item);
// The selected item, -1 none.
int32_t ThumbView_GetSelected(HWND view);
int32_t ThumbView_GetItemPreset(HWND view, int32_t item);
bool    ThumbView_GetItemName(HWND view, int32_t item, wchar_t* name, int32_t capacity);
// The item's cell in the view's client coordinates.
bool    ThumbView_GetCellRect(HWND view, int32_t item, RECT* cell);
// The number of columns of the last layout.
int32_t ThumbView_GetColumns(HWND view);
// The pixel (0x00RRGGBB) of the item's still at (x, y) of the 100 x 60 picture; -1 when not rendered.
int32_t ThumbView_GetImagePixel(HWND view, int32_t item, int32_t x, int32_t y);

// A preview plug-in at a preset (the plug-in's own first, then the user's): null when it cannot be
// made; out preset gets the preset loaded (-1 none).
tNKVIDEOFILTERCACHE* PresetPreview_Create(const GUID& clsid, int32_t kind, int32_t preset, int32_t* outPreset);
void    PresetPreview_Free(tNKVIDEOFILTERCACHE* cache);
// Renders the plug-in into a 32-bit 100 x 60 picture (blue, green, red, alpha; top row first):
// a transition from a to b at progress x, an effect over a, a generator at x seconds; the result
// lies over a checkerboard. False when the plug-in did not draw (dst then shows a, or the fill).
bool    PresetPreview_Render(tNKVIDEOFILTERCACHE* cache, uint32_t* dst, const uint32_t* a, const uint32_t* b,
                             double x, uint32_t checker1, uint32_t checker2);
