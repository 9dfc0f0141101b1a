// The Project Properties sheet: one record per opening, the pages that edit it, and the callbacks
// that load it from a project and apply a page of it back (one undo step per opening).
#pragma once

#include <windows.h>

#include "include/project.h"
#include "include/timeformat.h"
#include "result.h"

enum : int32_t {
    PROPSPAGE_VIDEO = 0,
    PROPSPAGE_AUDIO = 1,
    PROPSPAGE_RULER = 2,
    PROPSPAGE_SUMMARY = 3,
    PROPSPAGE_COUNT = 4,
};

// Once-per-opening marks: which before-image kinds this opening of the sheet saved already.
enum : uint32_t {
    PROPSMARK_SUMMARY = 0x1,
    PROPSMARK_AUDIOPROPS = 0x2,      // "prm "
    PROPSMARK_AUDIOONLY = 0x4,       // "prml"
    PROPSMARK_SETTINGS = 0x8,        // "prja" / "prjv"
};

struct tPROJPROPSHEET {
    HWND hOwner;
    wchar_t szCaption[32];
    wchar_t szRecordFolder[260];
    wchar_t szPrerenderFolder[260];
    tPROJECT* pProject;
    tPROJECTSUMMARY summary;
    tAUDIOPROPS audio;               // edited by the Audio page
    tAUDIOPROPS audioOpen;           // as the sheet opened
    int32_t nResampleQuality;        // 0 preview, 1 good, 2 best
    int32_t bLowPass;
    int32_t nCutoffHz;               // 20 .. 240
    int32_t nLowPassQuality;         // 0 .. 2
    tTIMEFORMAT ruler;
    int32_t bNewProject;
    int32_t bRecordFolderConfirmed;
    // page flags
    int32_t bAudioApplied, bVideoApplied, bRulerApplied, bSummaryApplied;
    int32_t bDirty, bSomethingApplied, bCentre, bInitialising, bSaveDefaults;
    uint32_t dwMarks;                // PROPSMARK_*
    int32_t bVideoApplyPending;
    // video values
    int32_t nTemplate;               // built-in row, -1 none
    int32_t nWidth, nHeight;         // 8 .. 2048
    int32_t nFieldOrder;             // 0 progressive, 1 upper first, 2 lower first
    double dPixelAspect;             // 0.5 .. 3
    int32_t nQuality;                // 1 draft .. 4 best
    int32_t nOption1;                // carried render options
    double dOption2;
    int32_t nMotionBlur;             // 0 .. 5
    double dFrameRate;               // 0.05 .. 100
    double dExtra;                   // carried
    int32_t nPixelType;              // carried
    int32_t nDeinterlace;            // 0 none, 1 blend, 2 interpolate
};

// One built-in video template.
struct tVIDEOTEMPLATEROW {
    UINT nName;
    int32_t nFieldOrder;
    int32_t nWidth, nHeight;
    double dPixelAspect;
    double dFrameRate;
};
extern const tVIDEOTEMPLATEROW g_VideoTemplates[20];
// The first built-in row with the record's size, field order, aspect and rate, else -1.
int32_t VideoTemplate_Find(const tPROJPROPSHEET* sheet);
// A typed number of a video value: 1 with the value when the text reads as a number within the
// bounds, else 0.
int ProjectProps_ParseBounded(const wchar_t* text, double low, double high, double* value);

// Runs the sheet on the project, opening on the page asked (PROPSPAGE_*, at most the last).
// 1 when a page applied something, 0 otherwise (also when refused: recording, or a sheet open).
NKRESULT ProjectProps_Show(HWND owner, int page, void* reserved, tPROJECT* project);
// The callbacks for a project: fill the record, and apply the one page whose applied flag is set.
int ProjectProps_LoadFromProject(tPROJECT* project, tPROJPROPSHEET* sheet);
int ProjectProps_ApplyToProject(tPROJPROPSHEET* sheet);
void ProjectProps_Free(tPROJPROPSHEET* sheet);
// The project's share of applying the Audio page.
int ProjectAudio_ApplyPage(tPROJECT* project, tPROJPROPSHEET* sheet);
// Rules of the Audio page's typed values: clamped, never refused.
uint32_t ProjectAudio_ClampRate(int64_t rate);
int32_t ProjectAudio_ClampCutoff(int64_t hz);
int32_t ProjectAudio_ClampBusCount(int64_t count);
// The sheet is open (at most one at a time).
bool ProjectProps_IsOpen();

INT_PTR CALLBACK ProjectAudio_PageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ProjectProps_VideoPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ProjectProps_RulerPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ProjectProps_SummaryPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
