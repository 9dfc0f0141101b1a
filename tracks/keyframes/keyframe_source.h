// What a keyframe strip edits: an owner, its current row and a table of operations that the
// owning window fills in. The strip never touches a model directly; every keyframe it shows or
// changes goes through these operations, so one strip serves video effects, track motion and
// pan/crop alike.
//
// Times are 100-ns units from the owner's start (GetLength's origin); row -1 is the current row.
// Every operation gets the address of the strip's own copy of the record. Any slot may be null;
// the wrappers below and the strip give the neutral answer for a null slot.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <stdint.h>

#include "result.h"

struct tNKLIST;
struct tKEYFRAMESOURCE;

// The view of one keyframe that GetKeyframe and SetKeyframe exchange.
struct tKEYFRAMEREC {
    int64_t  time;
    int64_t  anchorTime;   // the owner keeps it; the strip stores the time here before a drag
    int32_t  type;         // interpolation of the segment that starts here (EKEYFRAMETYPE)
    uint32_t flags;        // KFRF_*
};

enum : uint32_t {
    KFRF_SELECTED = 0x1,
    KFRF_OWNER1   = 0x2,   // bits the owner keeps; written back unchanged
    KFRF_OWNER2   = 0x4,
};

// Row button kinds and states.
enum : int32_t {
    KFBUTTON_NONE = 0, KFBUTTON_CHECK = 1, KFBUTTON_PREPOST = 2,
    KFSTATE_CHECKED = 1, KFSTATE_UNCHECKED = 2, KFSTATE_PRE = 3, KFSTATE_POST = 4,
};

// PasteRawKeyframe options.
enum : uint32_t { KFPASTE_RELATIVE = 0x1, KFPASTE_SELECT = 0x2, KFPASTE_REPLACE = 0x4 };

// Owner kinds the strip itself looks at.
enum : int32_t {
    KFSOURCE_NONE = 0, KFSOURCE_EVENT = 1, KFSOURCE_GENERATOR = 5, KFSOURCE_MEDIA = 6,
    KFSOURCE_FADEIN = 7, KFSOURCE_FADEOUT = 8,
};

using tKEYFRAMESOURCE_P = tKEYFRAMESOURCE*;

struct tKEYFRAMESOURCEOPS {
    void     (*GetClipboardFormatName)(tKEYFRAMESOURCE_P src, int32_t row, wchar_t* buffer, int32_t capacity);
    void     (*GetRowName)(tKEYFRAMESOURCE_P src, int32_t row, wchar_t* buffer, int32_t capacity);
    int32_t  (*GetRowButtonKind)(tKEYFRAMESOURCE_P src, int32_t row);
    int32_t  (*GetRowButtonState)(tKEYFRAMESOURCE_P src, int32_t row);
    void     (*SetRowButtonState)(tKEYFRAMESOURCE_P src, int32_t row, int32_t state);
    int64_t  (*GetLength)(tKEYFRAMESOURCE_P src, int64_t* origin);
    int32_t  (*GetRowCount)(tKEYFRAMESOURCE_P src);
    int32_t  (*GetCurrentRow)(tKEYFRAMESOURCE_P src);
    void     (*SetCurrentRow)(tKEYFRAMESOURCE_P src, int32_t row);
    int32_t  (*SortKeyframes)(tKEYFRAMESOURCE_P src, int32_t row, int selectedFirst);
    int      (*IsRowEnabled)(tKEYFRAMESOURCE_P src, int32_t row);
    int32_t  (*GetKeyframeCount)(tKEYFRAMESOURCE_P src, int32_t row);
    int32_t  (*GetRawKeyframeSize)(tKEYFRAMESOURCE_P src, int32_t row);
    int32_t  (*InsertKeyframe)(tKEYFRAMESOURCE_P src, int32_t row, int64_t time);
    int32_t  (*SeekTo)(tKEYFRAMESOURCE_P src, int64_t time, int follow);
    void     (*DeleteKeyframe)(tKEYFRAMESOURCE_P src, int32_t row, int32_t index);
    NKRESULT (*GetKeyframe)(tKEYFRAMESOURCE_P src, tKEYFRAMEREC* out, int32_t row, int32_t index);
    NKRESULT (*SetKeyframe)(tKEYFRAMESOURCE_P src, const tKEYFRAMEREC* in, int32_t row, int32_t index);
    NKRESULT (*CopyRawKeyframe)(tKEYFRAMESOURCE_P src, void* out, int32_t size, int32_t row, int32_t index);
    NKRESULT (*FreeRawKeyframe)(tKEYFRAMESOURCE_P src, void* raw);
    NKRESULT (*WriteRawKeyframes)(tKEYFRAMESOURCE_P src, IStream* stream, const tNKLIST* raws, int32_t row);
    NKRESULT (*ReadRawKeyframes)(tKEYFRAMESOURCE_P src, tNKLIST* raws, int32_t row, IStream* stream);
    int64_t  (*PasteRawKeyframe)(tKEYFRAMESOURCE_P src, int32_t row, int64_t time, uint32_t options, const void* raw);
    NKRESULT (*BeginEdit)(tKEYFRAMESOURCE_P src, int32_t editKind);
    NKRESULT (*SaveBeforeImage)(tKEYFRAMESOURCE_P src);
    NKRESULT (*EndEdit)(tKEYFRAMESOURCE_P src, int changed);
    void     (*NotifyChanged)(tKEYFRAMESOURCE_P src);
};

// Copied by value; the owner zero-fills it and fills the fields.
struct tKEYFRAMESOURCE {
    int32_t            kind;
    void*              owner;
    int32_t            index;   // the owner's current row; negative: none
    tKEYFRAMESOURCEOPS ops;
};

// Neutral answers for empty slots.
int64_t  KeyframeSource_GetLength(tKEYFRAMESOURCE* src);
int64_t  KeyframeSource_GetOrigin(tKEYFRAMESOURCE* src);
int32_t  KeyframeSource_GetRowCount(tKEYFRAMESOURCE* src);
int32_t  KeyframeSource_GetKeyframeCount(tKEYFRAMESOURCE* src, int32_t row);
NKRESULT KeyframeSource_BeginEdit(tKEYFRAMESOURCE* src, int32_t kind);
NKRESULT KeyframeSource_SaveBeforeImage(tKEYFRAMESOURCE* src);
NKRESULT KeyframeSource_EndEdit(tKEYFRAMESOURCE* src, int changed);
void     KeyframeSource_NotifyChanged(tKEYFRAMESOURCE* src);
// A keyframe's type, time and selection; zeros (and false) when it cannot be read.
bool     KeyframeSource_GetKeyframeInfo(tKEYFRAMESOURCE* src, int32_t row, int32_t index, int32_t* type,
                                        int64_t* time, int* selected);
bool     KeyframeSource_GetKey(tKEYFRAMESOURCE* src, int32_t row, int32_t index, tKEYFRAMEREC* out);
// Selected keyframes of the current row; the row's count through total.
int32_t  KeyframeSource_CountSelected(tKEYFRAMESOURCE* src, int32_t* total);
