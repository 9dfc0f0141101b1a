// Audio CDs: the layout of CD tracks and index marks, burning it (to a drive or to a disc image),
// extraction, the CD project file and the disc commands.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "include/marker.h"
#include "result.h"

struct tNKLIST;
struct tPROJECT;
struct tPREFS;
struct tNKOPENLIST;
struct INkCDAudioSource;

// ---- Layout and CD time ----
// 75 frames a second; 588 samples at 44,100 Hz a sector.
constexpr int64_t CDTIME_SECOND = 10000000;
int64_t CdTime_RoundToFrame(int64_t t);
int64_t CdTime_CeilToFrame(int64_t t);
// "NN+mm:ss:ff": the track holding t and the distance from its start ("-" inside its pregap).
void    CdTime_FormatTrackRelative(int64_t t, wchar_t* out, int chars);
// Track and index numbers of an entry of the current project's layout (-1 where none applies).
void    CdLayout_GetTrackAndIndex(const _nkmarker* entry, int* track, int* index);
// The same on a given list and first track number.
void    CdLayout_NumberOf(const tNKLIST* list, int firstTrack, const _nkmarker* entry, int* track, int* index);
bool    CdLayout_IsIndexMark(const _nkmarker* entry);

// ---- Devices ----
// Builds the device list unless it exists: 1 when it existed, else 0.
int      CdDevices_Initialize(HWND owner, uint32_t* doNotWarn);
tNKLIST* CdDevices_GetList();
int      CdDevices_ChooseDefaultBurner(tPREFS* prefs, tNKLIST* devices);
[[nodiscard]] NKRESULT CdDevice_OpenBurner(HANDLE* handle);
void     CdDevice_Close(HANDLE handle);
void     CdExtract_GetDevice(void* description);
[[nodiscard]] NKRESULT CdDevice_WaitForBlankDisc(HANDLE handle, int refuseRewritable, int noWait);
[[nodiscard]] NKRESULT CdDevice_CheckDiscSpace(HWND owner, HANDLE handle, int videoCd, int64_t bytes);
// "You need to select a CD-R drive...": Yes opens the CD Settings page.
void     CdDevice_AskToChooseBurner(HWND owner);
// The CD Settings page of the Preferences sheet.
INT_PTR CALLBACK CdSettings_DlgProc(HWND page, UINT msg, WPARAM wp, LPARAM lp);
void     CdSettings_FillSpeedList(HWND combo, HANDLE device, uint32_t rate);
void     CdSettings_SelectSpeed(HWND combo, uint32_t rate);
// The drives that write CD-R discs with the saved burn device selected; the drive and speed boxes
// loaded from the preference record, and stored into it.
void     CdSettings_FillDriveList(HWND combo, const tPREFS* prefs);
void     CdSettings_LoadControls(HWND drive, HWND speed, const tPREFS* prefs);
void     CdSettings_StoreControls(HWND drive, HWND speed, tPREFS* prefs);

// ---- Burning ----
INkCDAudioSource* CdBurnSource_CreateTrackAtOnce(tPROJECT* project, int64_t length, int64_t loopStart, int64_t loopLength);
INkCDAudioSource* CdBurnSource_CreateDiscAtOnce(tPROJECT* project, int64_t length, int64_t leadIn);
NKRESULT CdBurn_DiscAtOnceCommand(HWND owner);
NKRESULT CdBurn_DiscAtOnce(HWND owner, tPROJECT* project, int64_t length);
NKRESULT CdBurn_TrackAtOnce(HWND owner);
int      CdBurn_DeleteDaoTempFile();
// The kept path of the disc-at-once temporary file (empty until the first burn).
const wchar_t* CdBurn_GetDaoTempPath();

// ---- Extraction ----
NKRESULT CdExtract_Command(HWND owner);

// ---- Layout commands ----
NKRESULT CdLayout_CheckOfflineMedia(HWND owner);
NKRESULT CdLayout_FromEvents(HWND owner);
NKRESULT CdLayout_FromMarkers();
// The files of the open list as consecutive CD tracks from the selection's start, each an event of
// its audio with time opened for it (two seconds apart): one undo step. Files without audio add
// nothing; a file that cannot be opened ends it with its result, the earlier ones staying added.
[[nodiscard]] NKRESULT CdLayout_AddFilesAsTracks(tNKLIST* openList);

// The record of the "PQ Item Properties" dialog.
struct tCDITEMPROPS {
    HWND    hwnd;
    int64_t nPosition;
    int64_t nLength;
    wchar_t szName[260];
    wchar_t szIsrc[260];
    int     bIndex;
    int     bEmphasis;
    int     bCopyProtect;
};
[[nodiscard]] NKRESULT CdMarker_ShowPropertiesDialog(HWND owner, tCDITEMPROPS* props);
// Fills the record from an entry / applies an accepted record to it (one undo step).
void     CdMarker_FillProps(const _nkmarker* entry, tCDITEMPROPS* props);
[[nodiscard]] NKRESULT CdMarker_ApplyProps(tPROJECT* project, int32_t index, const tCDITEMPROPS* props);

// The shell's services the disc commands use.
struct tCDSHELLHOOKS {
    void (*pfnBeginModalCover)();
    void (*pfnEndModalCover)();
    NKRESULT (*pfnOpenFile)(const wchar_t* path);
    // The Preferences sheet opened at its CD Settings page.
    void (*pfnShowCdSettings)(HWND owner);
};
void Cd_SetShellHooks(const tCDSHELLHOOKS* hooks);
// The CD Settings page works on the sheet's copy of the preference record: the page's lParam
// (PROPSHEETPAGE::lParam) points to this.
struct tCDPAGEHOST {
    tPREFS* work;
    void (*pfnChanged)(HWND page, void* context);
    void (*pfnApply)(void* context);
    void* context;
};

// ---- CD project files ----
// 1 when the open file is a CD project file (its version stored), else 0.
int      CdProject_IsProjectFile(HANDLE file, uint32_t* version);
// Reads the file into the project: its media, two "CD Audio" tracks of its events (the second only
// when events overlap), markers, regions, the CD layout and catalogue number, summary and rate.
// *missingMedia when a media file was found nowhere (it stays offline).
[[nodiscard]] NKRESULT CdProject_Read(HANDLE file, const wchar_t* path, tPROJECT* project, bool* missingMedia);
