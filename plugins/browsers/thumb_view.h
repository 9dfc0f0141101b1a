// The thumbnail view's state, shared by the view and its browser.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <vector>

#include "nklist.h"
#include "plugins/browsers/plugin_browser.h"
#include "plugins/catalog/plugin_catalog.h"
#include "plugins/catalog/plugin_tree.h"

enum : uint32_t {
    THUMBF_FOCUS = 0x002,
    THUMBF_RIGHTDRAG = 0x200,
    THUMBF_RESTART = 0x800,
    THUMBF_FOCUSANIM = 0x1000,
    THUMBF_HOVERANIM = 0x2000,
};
enum : int32_t { THUMBMOUSE_IDLE = 0, THUMBMOUSE_LEFT = 1, THUMBMOUSE_RIGHT = 2, THUMBMOUSE_DRAG = 5, THUMBMOUSE_HOVER = 9 };

struct tTHUMBPLUGIN {
    bool              isCurrent;
    tVIDEOPLUGINENTRY entry;
    int32_t           remembered;   // the position of the item selected for it, -1 none
};

struct tTHUMBITEM {
    wchar_t  name[260];
    int32_t  position;
    RECT     cell, label, thumb;
    int32_t  preset;
    bool     selected;
    std::vector<uint32_t> image;   // the still, empty until rendered
};

struct tTHUMBVIEW {
    HWND     hwnd = nullptr;
    HWND     scroll = nullptr;
    int32_t  kind = 0;
    uint32_t flags = 0;
    int32_t  mouse = THUMBMOUSE_IDLE;
    POINT    press = {};
    int32_t  dragX = 2, dragY = 2;
    int32_t  hover = -1;
    int32_t  fontHeight = 0;
    int32_t  cellHeight = 1;
    int32_t  columns = 1;
    int32_t  scrollPos = 0;
    std::vector<tTHUMBPLUGIN> plugins;
    int32_t  current = 0;
    std::vector<tTHUMBITEM> items;
    tNKLIST* dragList = nullptr;
    tPLUGINNODE dragNode = {};
    bool     rendering = false;
    std::vector<uint32_t> sourceA, sourceB;
    tNKVIDEOFILTERCACHE* preview = nullptr;
    GUID     previewClsid = {};
    std::vector<uint32_t> animation;
    int32_t  counter = 0, direction = 0;
};

bool        ThumbView_Register(HINSTANCE instance);
tTHUMBVIEW* ThumbView_Get(HWND view);
void        ThumbView_BuildPresetItems(tTHUMBVIEW* v);
void        ThumbView_Layout(tTHUMBVIEW* v);
void        ThumbView_SelectPreset(tTHUMBVIEW* v, int32_t index, bool scroll, bool repaint);
void        ThumbView_StopAnimation(tTHUMBVIEW* v);
// Shows another plug-in of the list: its presets, its remembered one selected.
void        ThumbView_ShowPlugIn(tTHUMBVIEW* v, int32_t index);
// Starts dragging the current plug-in with its selected preset; false when no drag could start.
bool        ThumbView_BeginDrag(tTHUMBVIEW* v);
