// The Event Pan/Crop window's property list, and what the list asks of the window. Both halves
// are private to motion/; the window is the only instance and runs on the user-interface thread.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"

class CNkItemList;
class CMaskShape;
struct tEVENT;
struct tPANCROP;
struct tPANCROPKEY;

// ---- the list (pancrop_props.cpp) ----

// Makes the list as a child of parent with the groups of a mode, expanded by the group state.
CNkItemList* PanCropProps_Create(HWND parent, int controlId, bool mask, uint32_t groupState);
void PanCropProps_Destroy(CNkItemList* list);
// The mode's group table in place of the other's: the shown groups' bits go into the state first,
// and the new groups open by it. Nothing when the mode is already shown.
void PanCropProps_SetMode(CNkItemList* list, bool mask, uint32_t* groupState);
bool PanCropProps_IsMask(const CNkItemList* list);
// The state with the shown groups' bits taken from the list (the other mode's bits kept).
uint32_t PanCropProps_GetGroupState(const CNkItemList* list, uint32_t groupState);
// Every row filled from the window's record again.
void PanCropProps_Refresh(CNkItemList* list);

// ---- what the window does for it (pancrop_wnd.cpp) ----

// The record of the bound event and the event (none: null).
tPANCROP* PanCropWnd_GetRecord(tEVENT** event);
// The record's cursor time, held within the event.
int64_t PanCropWnd_GetCursorTime();
// The position key at the cursor in display units (x times the pixel aspect); false without a record.
bool PanCropWnd_GetPositionKeyAtCursor(tPANCROPKEY* key);
// Stores a display-unit key at the cursor.
bool PanCropWnd_StorePositionKey(const tPANCROPKEY* key);
// The working copy of the mask at the cursor (null without paths), and storing it back.
CMaskShape* PanCropWnd_GetMaskWork();
bool PanCropWnd_StoreMaskWork();
// An undo step of an edit kind opened by a row (item 0: a mouse or menu edit).
[[nodiscard]] NKRESULT PanCropWnd_BeginEdit(int32_t item, int32_t kind);
// Marks the record changed for the renders and the preview (and an open edit changed).
void PanCropWnd_MarkChanged();
// Closes an open edit. After a changed one the edit record keeps naming its row, kind, list and
// cursor time, so that a continuing change of the same row joins that step.
void PanCropWnd_EndEdit();
// Whether the last changed edit was of this row and kind at the record's current list and cursor,
// with no edit open now.
bool PanCropWnd_EditRecordNames(int32_t item, int32_t kind);
void PanCropWnd_ClearEditRecord();
bool PanCropWnd_GetLockAspect();
// One side of a display-unit key set; with lock the other follows by the old aspect (the source's,
// W x H in display units, for a side of 0), both held within 8 times the source.
void PanCropDrag_SetSide(tPANCROPKEY* key, bool horizontal, double size, bool lock, double W, double H);
// The grid spacing later records start with.
void PanCropWnd_SetGridOption(int32_t spacing);
// After a change: the workspace, the timeline, the presets, the strip and the preview (all), or
// the workspace alone.
void PanCropWnd_ShowChange(bool workspaceOnly);
