// The record File New builds a project from: the new-project defaults of the preferences, edited
// by the Project Properties sheet titled "New Project" and put into a new, empty project.
#pragma once

#include "include/project.h"
#include "include/timeformat.h"
#include "persist/project_props.h"
#include "result.h"

struct tNEWPROJECTPROPS {
    tAUDIOPROPS audio;
    tPROJECTSUMMARY summary;
    int32_t nResampleQuality;
    tTIMEFORMAT timeFormat;
    wchar_t szRecordFolder[260];
    int32_t bRecordFolderConfirmed;     // the user chose the folder on the sheet
    wchar_t szPrerenderFolder[260];
    int32_t bVideoSwitch;
    double dVideoSwitchValue;
    tPROJVIDEOBLOCK video;
    int32_t bCancelled;                 // set when the sheet loads the record, cleared by its apply
    int32_t bLowPass;
    int32_t nCutoffHz;
    int32_t nLowPassQuality;
    wchar_t szCdCode[260];
    int32_t nFirstTrack;
};

// Fills the record from the preferences. 0.
NKRESULT NewProjectProps_InitDefaults(tNEWPROJECTPROPS* record);
void NewProjectProps_Free(tNEWPROJECTPROPS* record);
// The sheet's callbacks for the record (the save-defaults one is ProjectProps_SaveAsDefaults).
int NewProjectProps_LoadIntoSheet(void* record, tPROJPROPSHEET* sheet);
int NewProjectProps_ApplyFromSheet(tPROJPROPSHEET* sheet);
// Every setting of the record into a project that is not current yet (audio, ruler, folders,
// low-pass, CD, the preview context's video settings, the summary, the ruler's frame rate).
void NewProjectProps_ApplyToProject(const tNEWPROJECTPROPS* record, tPROJECT* project);
