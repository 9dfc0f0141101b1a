// The Event Pan/Crop window: a tool window of the frame that edits one video event's pan/crop
// record, its position key at the record's cursor dragged in a workspace over the source frame, or
// typed into the property fields. Every drag, typed value and menu command is one undo step.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"

struct tEVENT;
struct tKEYFRAMESOURCE;

// The workspace's mapping between source pixels and workspace pixels.
struct tPANCROPVIEW {
    double originX, originY;     // where source point (0, 0) is shown
    double scaleX, scaleY;       // workspace pixels per source pixel (x with the pixel aspect)
    double invScaleX, invScaleY;
    double aspect, invAspect;
};

// What a workspace point is over.
enum EPANCROPHIT : int32_t {
    PCHIT_NONE     = 0,
    PCHIT_CORNER0  = 1,   // 1 to 4: top-left, top-right, bottom-right, bottom-left of the unturned box
    PCHIT_ROTCENTRE = 5,
    PCHIT_EDGE0    = 6,   // 6 to 9: top, right, bottom, left edge
    PCHIT_MOVE     = 10,
    PCHIT_ROTATE   = 11,
    PCHIT_PAN      = 12,
};

// Commands of the main window (its context menu, its toolbar keys) and its property fields.
enum : int32_t {
    PCCMD_RESTORE = 1300,
    PCCMD_CENTER,
    PCCMD_FLIPH,
    PCCMD_FLIPV,
    PCCMD_MATCHOUTPUT,
    PCCMD_MATCHSOURCE,
    // Mask mode: the path commands of the workspace's menu.
    PCCMD_MASK_RESET = 1320,
    PCCMD_MASK_SELECTALL,
    PCCMD_MASK_DESELECTALL,
    PCCMD_MASK_DELETE,
    PCCMD_MASK_CLOSE,
    PCCMD_MASK_MODE,                       // + EMASKMODE
    PCCMD_MASK_FEATHERTYPE = PCCMD_MASK_MODE + 3,   // + EMASKFEATHER
    PCCMD_MASK_LAST = PCCMD_MASK_FEATHERTYPE + 4,
    // The preset chooser and its buttons, and the tool toolbar's buttons.
    PCID_PRESETS = 1000,
    PCCMD_PRESETSAVE = 1200,
    PCCMD_PRESETDELETE = 1201,
    PCCMD_TOOL_NORMAL = 1251,
    PCCMD_TOOL_ADD = 1252,
    PCCMD_TOOL_DELETE = 1253,
    PCCMD_TOOL_SPLIT = 1254,
    PCCMD_TOOL_ZOOM = 1255,
    PCCMD_SNAP = 1256,
    PCCMD_LOCKASPECT = 1257,
    PCCMD_ABOUTCENTRE = 1258,
    PCCMD_MOVEFREE = 1259,   // shown while moves are free; a press makes them X only
    PCCMD_MOVEX = 1260,      // then Y only
    PCCMD_MOVEY = 1261,      // then free again
};

// The property list: its groups and rows. Sizes and centres are source pixels, angles degrees,
// percentages 0-100. Position mode shows groups 1, 2, 3, 7, 8; mask mode 4, 6, 8.
enum : int32_t {
    PCPROP_GROUP_POSITION = 1, PCPROP_GROUP_ROTATION = 2, PCPROP_GROUP_INTERPOLATION = 3,
    PCPROP_GROUP_MASKPOSITION = 4, PCPROP_GROUP_PATH = 6, PCPROP_GROUP_SOURCE = 7, PCPROP_GROUP_WORKSPACE = 8,
    PCPROP_WIDTH = 10, PCPROP_HEIGHT = 11, PCPROP_CENTERX = 12, PCPROP_CENTERY = 13, PCPROP_ANGLE = 14,
    PCPROP_ROTCENTERX = 15, PCPROP_ROTCENTERY = 16, PCPROP_SMOOTHNESS = 17,
    PCPROP_MASKX = 18, PCPROP_MASKY = 19, PCPROP_MODE = 25, PCPROP_ANTIALIAS = 26, PCPROP_OPACITY = 27,
    PCPROP_FEATHERTYPE = 28, PCPROP_FEATHER = 29, PCPROP_KEEPASPECT = 30, PCPROP_STRETCH = 31,
    PCPROP_ZOOM = 32, PCPROP_OFFSETX = 33, PCPROP_OFFSETY = 34, PCPROP_GRID = 35,
};
// The expanded groups, one bit each (group 1 0x1, 2 0x2, 3 0x4, 4 0x8, 5 0x20 ... 9 0x200); 11 until
// the user changes them. They outlive the window for as long as the program runs.
enum : uint32_t { PCPROP_GROUPSTATE_DEFAULT = 11 };

// What a workspace point is over in mask mode (the record's current list is the mask list).
enum : int32_t {
    PCMHIT_SPACE   = 12,   // the workspace: a Ctrl+click makes a path or extends the selected end
    PCMHIT_ANCHOR  = 13,
    PCMHIT_IN      = 14,   // a selected point's in and out handles
    PCMHIT_OUT     = 15,
    PCMHIT_SEGMENT = 16,
};
// Workspace tools: normal, anchor creation (makes points without Ctrl), anchor deletion, split
// tangent (a handle drags free of its opposite), zoom (a click zooms in, a right click out). Only
// the normal and the zoom tools work on the position box.
enum : int32_t { PCMTOOL_NORMAL = 0, PCMTOOL_ADD = 1, PCMTOOL_DELETE = 2, PCMTOOL_SPLIT = 3, PCMTOOL_ZOOM = 4 };

// Move constraints of a drag.
enum : int32_t { PCMOVE_XONLY = 0, PCMOVE_YONLY = 1, PCMOVE_FREE = 2 };

// The open window's record, which its slot's dock item holds; null while none is open.
struct tPANCROPWND;
tPANCROPWND* PanCropWnd_Get();

// Shows the window for the event the source names (its owner); from: a screen rectangle the
// window opens from, or none. 1 when the window shows the event.
int      PanCropWnd_Show(const tKEYFRAMESOURCE* source, const RECT* from);
void     PanCropWnd_Close();
HWND     PanCropWnd_GetMain();
HWND     PanCropWnd_GetWorkspace();
// The property list (null without the window) and the group-state bits as they stand.
class CNkItemList;
CNkItemList* PanCropWnd_GetProps();
uint32_t PanCropWnd_GetGroupState();
tEVENT*  PanCropWnd_GetTarget();
int32_t  PanCropWnd_GetMoveConstraint();
// The workspace's mapping now, and the hit code of a workspace point.
int      PanCropWs_GetView(tPANCROPVIEW* view);
// The window's keyframe strip (Position and Mask rows); null without the window.
struct tKEYFRAMESTRIP;
tKEYFRAMESTRIP* PanCropWnd_GetStrip();
int32_t  PanCropWs_HitTest(int x, int y);
int32_t  PanCropWs_MaskHitTest(int x, int y);
void     PanCropWnd_SetMaskTool(int32_t tool);
// User presets live in this preference store (none: no stored presets).
typedef struct tNKMETRICSTORE* HNKMETRIC;
void     PanCropWnd_SetPresetStore(HNKMETRIC store);
HWND     PanCropWnd_GetPresetCombo();
HWND     PanCropWnd_GetToolbar();
// The Save and Delete buttons without their message boxes: 0x80070005 for a built-in preset.
NKRESULT PanCropWnd_SavePresetAs(const wchar_t* name);
NKRESULT PanCropWnd_DeletePreset(int32_t index);
