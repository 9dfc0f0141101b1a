// The Event Pan/Crop window's record and the operations its sources share: the target and its edits,
// the view and the drag, painting, mask mode, the toolbar and presets, the workspace and the window.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "framework/itemlist.h"
#include "include/event.h"
#include "include/project.h"
#include "model/mask_shape.h"
#include "model/pancrop.h"
#include "motion/motion_dock.h"
#include "motion/pancrop_props.h"
#include "motion/pancrop_wnd.h"
#include "tracks/keyframes/keyframe_strip.h"

constexpr wchar_t kMainClass[] = L"Tovin.Class.EventPanCrop.Main";
constexpr wchar_t kWorkspaceClass[] = L"Tovin.Class.EventPanCrop.Workspace";
constexpr uint32_t kFrameSlot = 22;
constexpr int kHeaderHeight = 26, kToolRowHeight = 28, kTopHeight = kHeaderHeight + kToolRowHeight, kPaneWidth = 200,
              kToolbarId = 1004;
constexpr NKRESULT kAccessDenied = static_cast<NKRESULT>(0x80070005);
constexpr int kWorkspaceId = 1005, kStripId = 1006, kStripHeight = 86, kPropsId = 1007;
constexpr double kPi = 3.14159265358979323846;
constexpr double kSnapAngle = 0.08726646259971647;   // 5 degrees
constexpr double kMaxAngle = 628.3185307179586;       // 100 turns
// What the preview must redraw after a change of the picture.
constexpr uint32_t kPreviewChanged = 0x40000;

enum : UINT { PCWM_REFRESH = WM_APP + 0x11 };

constexpr uint64_t kNoId = ~uint64_t(0);

inline int32_t IdLow(uint64_t id) { return static_cast<int32_t>(uint32_t(id)); }
inline int32_t IdHigh(uint64_t id) { return static_cast<int32_t>(uint32_t(id >> 32)); }

// What a mask-mode point is over: the path and point ids, and t along a segment.
struct tPANCROPMASKHIT {
    int32_t  code = 0;
    uint64_t path = kNoId, point = kNoId;
    double   t = 0;
};

enum : int32_t { PCMDRAG_NONE = 0, PCMDRAG_MOVE, PCMDRAG_HANDLE, PCMDRAG_BEND };
enum : int32_t { PCMSTYLE_MIRRORED = 0, PCMSTYLE_ALIGNED, PCMSTYLE_FREE };

// The open edit; after a changed one its list, cursor time, row and kind stay, so that the next
// change of the same row at the same time can join its undo step.
struct tPANCROPEDIT {
    bool open = false;
    bool changed = false;
    int32_t kind = 0;
    int32_t list = -1;
    int64_t time = -1;
    int32_t item = 0;   // the property row that opened it; 0 for mouse and menu edits
};

struct tPANCROPWND {
    tDOCKITEM* item = nullptr;
    HWND host = nullptr, main = nullptr, workspace = nullptr;
    CNkItemList* props = nullptr;
    tPROJECT* project = nullptr;
    uint64_t eventId = 0;
    bool bound = false;
    int64_t fitStamp = 0;
    // The drag.
    int32_t hit = PCHIT_NONE;
    POINT last = {0x7FFFFFFF, 0x7FFFFFFF};
    double startAngle = 0;
    bool dragging = false;
    tPANCROPEDIT edit;
    // Options.
    bool snap = false, lockAspect = true, aboutCentre = true;
    int32_t moveConstraint = PCMOVE_FREE;
    int32_t grid = PANCROP_GRID_DEFAULT;
    // The source frame at the cursor.
    std::vector<uint32_t> frame;
    int32_t frameW = 0, frameH = 0;
    int64_t frameTime = -1;
    // The keyframe strip of the record's Position and Mask rows.
    tKEYFRAMESTRIP* strip = nullptr;
    // Mask mode: the working copy of the shape at the cursor, the hit, the drag and the tool.
    CMaskShape* work = nullptr;
    bool workValid = false;
    int64_t workTime = -1;
    uint64_t workEvent = 0;
    tPANCROPMASKHIT mhit;
    int32_t mdrag = PCMDRAG_NONE, mstyle = PCMSTYLE_ALIGNED;
    int32_t maskTool = PCMTOOL_NORMAL;
    bool zoomPress = false;   // the zoom tool's button is down in the workspace
    // The tool toolbar and the preset chooser with its two buttons.
    HWND toolbar = nullptr, presets = nullptr, presetSave = nullptr, presetDelete = nullptr;
    bool presetsMask = false, quiet = false;
};

// The expanded property groups outlive the window.
extern uint32_t g_PanCropGroupState;

// The target and its edits, one undo step each (pancrop_wnd_edit.cpp).
// The window's event, found again by its id: undo and structural edits make events anew.
tEVENT* PanCropWnd_Target(tPANCROPWND* w);
tPANCROP* PanCropWnd_Record(tPANCROPWND* w, tEVENT** event = nullptr);
double PanCropWnd_AspectOf(const tPANCROP* r);
int64_t PanCropWnd_CursorOf(const tPANCROP* r, const tEVENT* e);
// The position key at the cursor in display units (x times the pixel aspect).
bool PanCropWnd_KeyAtCursor(tPANCROPWND* w, tPANCROPKEY* key, tPANCROP** record = nullptr, tEVENT** event = nullptr);
NKRESULT PanCropWnd_OpenEditStep(tPANCROPWND* w, int32_t kind, int32_t item = 0);
void PanCropWnd_CloseEditStep(tPANCROPWND* w);
// Something of the record changed: the renders and the preview see it.
void PanCropWnd_Touched(tPANCROPWND* w, tEVENT* e);
// Stores a display-unit key at the cursor.
bool PanCropWnd_StoreKey(tPANCROPWND* w, tPANCROPKEY key);

// The view, the hit test and the drag (pancrop_wnd_drag.cpp).
bool PanCropWnd_ViewOf(tPANCROPWND* w, tPANCROPVIEW* v);
// A display-unit point of the key in the workspace.
POINT PanCropWnd_ToWorkspace(const tPANCROPVIEW& v, double x, double y);
// Fits the source into the workspace the first time this window shows the record.
void PanCropWnd_FitView(tPANCROPWND* w);
int32_t PanCropWnd_HitTest(tPANCROPWND* w, int x, int y);
double PanCropWnd_Snap(double value, double cell);
void PanCropWnd_Drag(tPANCROPWND* w, int x, int y);

// The context menu's commands, refresh and paint (pancrop_wnd_paint.cpp).
void PanCropWnd_Command(tPANCROPWND* w, int id);
void PanCropWnd_Refresh(tPANCROPWND* w);
// The strip over the window's event, found again by its id (undo makes events anew).
void PanCropWnd_BindStrip(tPANCROPWND* w, bool force);
void PanCropWnd_PaintWorkspace(tPANCROPWND* w, HDC target);

// Mask mode (pancrop_wnd_mask.cpp).
bool PanCropWnd_MaskMode(tPANCROPWND* w);
// The working copy: the mask shape at the cursor, selections included. It is made again from the
// record after every change from outside; the window's own edits store it back.
CMaskShape* PanCropWnd_Work(tPANCROPWND* w);
void PanCropWnd_DropWork(tPANCROPWND* w);
// Stores a copy of the working shape as the mask key at the cursor; an empty shape stores a key
// without one (the frame is not masked there).
bool PanCropWnd_StoreMask(tPANCROPWND* w);
// Handles of selected points first, then anchors, then segments; the workspace last.
tPANCROPMASKHIT PanCropWnd_MaskHitTest(tPANCROPWND* w, int x, int y);
// A button-down in mask mode: selects, makes or closes; returns whether a drag may follow.
bool PanCropWnd_MaskClick(tPANCROPWND* w, int x, int y, WPARAM keys);
void PanCropWnd_MaskDrag(tPANCROPWND* w, int x, int y);
void PanCropWnd_EndMaskDrag(tPANCROPWND* w);
// Delete in mask mode: the selected points and the paths left empty, one step.
void PanCropWnd_MaskDelete(tPANCROPWND* w);
// Commands on the paths: the selected ones, or every path when none is selected.
void PanCropWnd_MaskCommand(tPANCROPWND* w, int id);
// The path whose settings the menu shows: the first selected one, else the first.
const CMaskPath* PanCropWnd_FieldPath(tPANCROPWND* w);
void PanCropWnd_DrawMask(tPANCROPWND* w, HDC dc, const tPANCROPVIEW& v);

// The tool toolbar and the presets (pancrop_wnd_presets.cpp).
HWND PanCropWnd_CreateToolbar(HWND parent, int id);
void PanCropWnd_UpdateToolbar(tPANCROPWND* w);
bool PanCropWnd_ToolCommand(tPANCROPWND* w, int id);
void PanCropWnd_FillPresets(tPANCROPWND* w);
// Entry 0 when the key at the cursor is the default one; a stored preset stays selected; else
// "(Untitled)".
void PanCropWnd_SyncPresets(tPANCROPWND* w);
bool PanCropWnd_ApplyPreset(tPANCROPWND* w, int32_t index);
// Saves the key at the cursor under the combobox's name: a built-in name cannot be replaced.
NKRESULT PanCropWnd_SavePreset(tPANCROPWND* w);
// Deletes the selected stored preset; the later ones move down a place.
NKRESULT PanCropWnd_DeleteChosenPreset(tPANCROPWND* w);

// The workspace (pancrop_wnd_workspace.cpp).
void PanCropWnd_EndDrag(tPANCROPWND* w);
bool PanCropWnd_OnKey(tPANCROPWND* w, WPARAM key);
LRESULT CALLBACK PanCropWnd_WorkspaceProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
