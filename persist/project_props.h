// The Project Properties sheet: one record per opening, the pages that edit it, and the callbacks
// that load it from a target and apply a page of it back. One sheet serves the current project
// (one undo step per opening) and the record File New builds a project from.
#pragma once

#include <windows.h>

#include "include/project.h"
#include "include/timeformat.h"
#include "include/track.h"
#include "result.h"

enum : int32_t {
    PROPSPAGE_VIDEO = 0,
    PROPSPAGE_AUDIO = 1,
    PROPSPAGE_RULER = 2,
    PROPSPAGE_SUMMARY = 3,
    PROPSPAGE_CD = 4,
    PROPSPAGE_COUNT = 5,
};

// Once-per-opening marks: which before-image kinds this opening of the sheet saved already.
enum : uint32_t {
    PROPSMARK_SUMMARY = 0x1,
    PROPSMARK_AUDIOPROPS = 0x2,      // "prm "
    PROPSMARK_AUDIOONLY = 0x4,       // "prml"
    PROPSMARK_SETTINGS = 0x8,        // "prja" / "prjv"
};

// The video values of the sheet and of the new-project record, in one block.
struct tPROJVIDEOBLOCK {
    int32_t     nTemplate;           // template list position: built-in row, 20 + user template
    int32_t     nWidth, nHeight;     // 8 .. 2048
    int32_t     nFieldOrder;         // 0 progressive, 1 upper first, 2 lower first
    double      dPixelAspect;        // 0.5 .. 3
    int32_t     nQuality;            // 1 draft .. 4 best
    int32_t     nOption1;            // carried render options
    double      dOption2;
    int32_t     nMotionBlur;         // 0 .. 5
    double      dFrameRate;          // 0.05 .. 100
    double      dExtra;              // carried
    tMODELCOLOR background;          // 0 .. 1 each: blue, green, red, alpha
    int32_t     nPixelType;          // carried
    int32_t     nDeinterlace;        // 0 none, 1 blend, 2 interpolate
};

struct tPROJPROPSHEET;
// Fills the record from the target; applies the one page whose applied flag is set to the target;
// stores the record's values as the new-project defaults.
typedef int (*PFNPROPSLOAD)(void* target, tPROJPROPSHEET* sheet);
typedef int (*PFNPROPSAPPLY)(tPROJPROPSHEET* sheet);
typedef int (*PFNPROPSDEFAULTS)(tPROJPROPSHEET* sheet);

struct tPROJPROPSHEET {
    HWND hOwner;
    HWND hSheet;                     // the sheet window while it runs
    wchar_t szCaption[32];
    wchar_t szRecordFolder[260];
    wchar_t szPrerenderFolder[260];
    PFNPROPSAPPLY pfnApply;
    void* pTarget;
    tPROJECT* pProject;              // the target when it is a project, else null
    tPROJECTSUMMARY summary;
    tAUDIOPROPS audio;               // edited by the Audio page
    tAUDIOPROPS audioOpen;           // as the sheet opened
    int32_t nResampleQuality;        // 0 preview, 1 good, 2 best
    int32_t bLowPass;
    int32_t nCutoffHz;               // 20 .. 240
    int32_t nLowPassQuality;         // 0 .. 2
    tTIMEFORMAT ruler;
    int32_t bNewProject;             // the pages never enable Apply
    // page flags
    int32_t bAudioApplied, bVideoApplied, bRulerApplied, bSummaryApplied, bCdApplied;
    int32_t bDirty, bSomethingApplied, bCentre, bInitialising, bSaveDefaults;
    uint32_t dwMarks;                // PROPSMARK_*
    int32_t bVideoSwitch;            // carried
    double dVideoSwitchValue;
    int32_t bRecordFolderConfirmed;
    tPROJVIDEOBLOCK video;
    wchar_t szCdCode[260];           // 13 digits
    int32_t nFirstTrack;             // 1 .. 99
};

// What the sheet asks of the floors above (every entry may be null: a headless run does without).
struct tPROJPROPSHOOKS {
    // Before the sheet opens: record-input monitoring ends (armed tracks are disarmed).
    void (*pfnStopMonitoring)();
    // 0 when the engine can record in the block's format.
    NKRESULT (*pfnTestRecordFormat)(const tAUDIOPROPS* props);
    void (*pfnStopTransport)();
    // The application's time format follows the current project's.
    void (*pfnSetAppTimeFormat)(const tTIMEFORMAT* format);
    void (*pfnPauseRenderers)();
    void (*pfnResumeRenderers)();
    // The preview shows the project's new video settings (the frame at the cursor again).
    void (*pfnPreviewChanged)(tPROJECT* project);
    void (*pfnRebuildMetronome)(tPROJECT* project);
    bool (*pfnCdHasTracks)();
    void (*pfnCdSettingsChanged)();
    void (*pfnFlushChanges)();
    void (*pfnUpdateStatusBar)();
    // A media file for "Match Media Settings"; false when cancelled.
    bool (*pfnChooseMediaFile)(HWND owner, wchar_t* path, int capacity);
    int (*pfnMsgBox)(HWND owner, UINT style, const wchar_t* text);
    void (*pfnErrorBox)(HWND owner, UINT style, int context, NKRESULT result);
    HWND (*pfnFrameWindow)();
};
void ProjectProps_SetHooks(const tPROJPROPSHOOKS* hooks);

// A typed number of a video value: 1 with the value when the text reads as a number within the
// bounds, else 0.
int ProjectProps_ParseBounded(const wchar_t* text, double low, double high, double* value);

// Runs the sheet on a target, opening on the page asked (PROPSPAGE_*, at most the last). A project
// target (the load callback ProjectProps_LoadFromProject) is one undo step for the whole opening.
// 1 when a page applied something, 0 otherwise (also when refused: recording, or a sheet open).
int ProjectProps_ShowEx(HWND owner, int page, PFNPROPSLOAD load, PFNPROPSAPPLY apply, PFNPROPSDEFAULTS defaults,
                        void* target);
// The sheet on a project with the project's callbacks.
NKRESULT ProjectProps_Show(HWND owner, int page, void* reserved, tPROJECT* project);
// The callbacks for a project: fill the record, apply the one page whose applied flag is set, store
// the record's values as the defaults of new projects (shared with File New).
int ProjectProps_LoadFromProject(void* project, tPROJPROPSHEET* sheet);
int ProjectProps_ApplyToProject(tPROJPROPSHEET* sheet);
int ProjectProps_SaveAsDefaults(tPROJPROPSHEET* sheet);
void ProjectProps_Free(tPROJPROPSHEET* sheet);
// The sheet is open (at most one at a time).
bool ProjectProps_IsOpen();

// The project's share of applying the Audio page.
int ProjectAudio_ApplyPage(tPROJECT* project, tPROJPROPSHEET* sheet);
// Byte comparison of two whole blocks: 0 when equal, else -1 or 1.
int ProjectAudio_CompareProps(const tAUDIOPROPS* a, const tAUDIOPROPS* b);
// Rules of the Audio page's typed values: clamped, never refused.
uint32_t ProjectAudio_ClampRate(int64_t rate);
int32_t ProjectAudio_ClampCutoff(int64_t hz);
int32_t ProjectAudio_ClampBusCount(int64_t count);
// The Project Recorded Files Folder dialog: OK takes the folder into the project and marks it
// confirmed (the check box, when changed, sets "Do not prompt for Record Files Path"); 1 on OK, 0
// on Cancel.
int ProjectAudio_PromptRecordFolder(tPROJECT* project, HWND owner);
// Before a track is armed: the dialog when Shift is held, or when the project's folder was never
// confirmed and the preference does not say otherwise; 0 when the user cancelled (do not arm).
int ProjectAudio_ConfirmRecordFolder(tPROJECT* project, HWND owner, int shiftHeld);

// The Audio CD page's code: the text's digits into "0000000000000" (storage) or
// "0-0-0000-00000-0-0" (display) from the right; an empty text gives an empty result.
void ProjectProps_FormatUpc(const wchar_t* text, wchar_t* out, int display);

INT_PTR CALLBACK ProjectAudio_PageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ProjectProps_VideoPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ProjectProps_RulerPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ProjectProps_SummaryPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ProjectProps_CdPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
