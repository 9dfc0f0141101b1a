// The project's video output: its effect chain (applied to the composited output of all video
// tracks), the current output effect the Video FX window shows, and the video bus row whose
// keyframe lanes show one lane per output effect.
//
// Threading: user-interface thread. The keyframe setters, insert, delete and sort take the
// exclusive project lock; the getters read without it.
#pragma once

#include <stdint.h>

#include "include/envelope.h"
#include "include/project.h"
#include "result.h"

#define OUTPUTLANES_COLLAPSED_HEIGHT 24

tNKLIST* Project_GetOutputFx(tPROJECT* project);
// Replaces the chain and returns the old one, which the caller then owns.
tNKLIST* Project_SetOutputFx(tPROJECT* project, tNKLIST* chain);
int32_t Project_GetCurrentOutputFx(tPROJECT* project);
int32_t Project_SetCurrentOutputFx(tPROJECT* project, int32_t index);
// With onlyShown, 0 unless the video keyframe lanes are shown (bit 0x2 of preference 10564).
int32_t Project_GetOutputFxCount(tPROJECT* project, int onlyShown);
int Project_GetOutputFxName(tPROJECT* project, int32_t n, wchar_t* text, int32_t capacity, int* enabled);
int32_t Project_GetOutputFxKeyframeCount(tPROJECT* project, int32_t n);
int Project_GetOutputFxKeyframe(tPROJECT* project, int32_t n, int32_t k, int32_t* curve, int64_t* time, int* selected,
                                int* overwritten, int64_t* savedTime);
int Project_SetOutputFxKeyframe(tPROJECT* project, int32_t n, int32_t k, const int32_t* curve, const int64_t* time,
                                const int* selected, const int* overwritten, const int64_t* savedTime,
                                const int* moved);
int Project_InsertOutputFxKeyframe(tPROJECT* project, int32_t n, int64_t time);
int Project_DeleteOutputFxKeyframe(tPROJECT* project, int32_t n, int32_t k);
int Project_SortOutputFxKeyframes(tPROJECT* project, int32_t n, int32_t* selected);
tENVELOPESET* Project_GetOutputFxEnvelopes(tPROJECT* project);
void** Project_GetOutputFxRowDisplay(tPROJECT* project);
int32_t Project_GetShowVideoAutomation(tPROJECT* project);
void Project_SetShowVideoAutomation(tPROJECT* project, int32_t show);
int Project_IsOutputFxLaneCollapsed(tPROJECT* project);
void Project_SetOutputFxLaneCollapsed(tPROJECT* project, int collapsed);
void Project_SetOutputFxLaneHeight(tPROJECT* project, int32_t height);
int32_t Project_GetOutputFxLaneHeight(tPROJECT* project);
int Project_IsOutputFxExpanded(tPROJECT* project);
// Shows or hides the lanes, growing or shrinking the row by a lane per effect of the interface
// font (the "Ex" form takes that font's height).
void Project_ShowOutputFxLanes(tPROJECT* project, int show);
void Project_ShowOutputFxLanesEx(tPROJECT* project, int show, int32_t fontHeight);
