// Video templates: named combinations of frame size, field order, pixel aspect and frame rate. The
// built-in ones are a table; the user's own live in the preference store's sub-store
// "VideoProProfiles", template n as a text (its name) and a 40-byte block (its record) under id n.
#pragma once

#include <stdint.h>

#include "nkmetric.h"
#include "result.h"

// The stored form of a template (and of a built-in row); 40 bytes, little-endian.
struct tVIDEOTEMPLATE {
    uint32_t dwOne;          // always 1
    int32_t  nFieldOrder;    // 0 progressive, 1 upper field first, 2 lower field first
    int32_t  nWidth;
    int32_t  nHeight;
    double   dPixelAspect;
    double   dFrameRate;
    uint32_t nNameId;        // string id of a built-in template's name; 0 in user templates
    uint32_t dwZero;
};
static_assert(sizeof(tVIDEOTEMPLATE) == 40, "a template record is 40 bytes");

enum : int32_t {
    VIDEOTEMPLATE_BUILTIN = 20,   // user template n sits at position 20 + n of the template list
    VIDEOTEMPLATE_NAMEMAX = 260,
};

// The built-in templates, in their order.
extern const tVIDEOTEMPLATE g_VideoTemplates[VIDEOTEMPLATE_BUILTIN];

// The application's preference store, whose sub-store holds the user templates (null: none, and
// every user-template call does nothing).
void VideoTemplate_SetStore(HNKMETRIC store);

// A template record of the values (name id 0).
tVIDEOTEMPLATE VideoTemplate_Make(int32_t fieldOrder, int32_t width, int32_t height, double pixelAspect,
                                  double frameRate);

// The number of user templates: consecutive ids from 0 holding a block.
int32_t VideoTemplate_Count();
// The user template's name; false when it cannot be read.
bool VideoTemplate_GetName(int32_t n, wchar_t* buffer, int capacity);
// True only when the 40-byte record came back.
bool VideoTemplate_Read(int32_t n, tVIDEOTEMPLATE* record);
// NK_S_OK when written; NK_S_FALSE when there is no store (nothing written); a failure otherwise.
[[nodiscard]] NKRESULT VideoTemplate_Write(int32_t n, const wchar_t* name, const tVIDEOTEMPLATE* record);
// Deletes user template n and moves every later one down by one. 1.
int VideoTemplate_Delete(int32_t n);
// The first user template of that name, or -1.
int32_t VideoTemplate_FindByName(const wchar_t* name);
// The display text of a built-in row: "NTSC DV (720x480, 29.970 fps)".
void VideoTemplate_FormatName(const tVIDEOTEMPLATE* row, wchar_t* buffer, int capacity);
// The name of a built-in row alone.
void VideoTemplate_RowName(const tVIDEOTEMPLATE* row, wchar_t* buffer, int capacity);
// The position of the first template equal to the record: a built-in row (0..19), or with
// withUser a user template (20 + n); -1 when none.
int32_t VideoTemplate_FindRecord(const tVIDEOTEMPLATE* record, bool withUser);

// For scripts: a rate within 0.005 of a built-in rate, or an aspect within 0.0001 of a built-in
// aspect, becomes that exact value; 1 when snapped.
int VideoTemplate_SnapFrameRate(double* rate);
int VideoTemplate_SnapPixelAspect(double* aspect);
