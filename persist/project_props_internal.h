// What the Project Properties pages share: the hooks, the record's place in each page, the change
// and apply notifications every page handles alike, and small control helpers.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "persist/project_props.h"

namespace propsheet {

extern tPROJPROPSHOOKS g_Hooks;

std::wstring Str(UINT id);
// The record a page keeps in its user slot.
tPROJPROPSHEET* SheetOf(HWND page);
// WM_INITDIALOG: keeps the record, centres the sheet on its owner once.
tPROJPROPSHEET* InitPage(HWND page, LPARAM lParam);
// A user change: the page is dirty and, outside new-project mode, Apply is enabled.
void Changed(HWND page, tPROJPROPSHEET* s);
// PSN_SETACTIVE, PSN_APPLY (the applied flag set, then the apply callback) and PSN_RESET; true
// when handled (the result is in the page's DWLP_MSGRESULT).
bool PageNotify(HWND page, tPROJPROPSHEET* s, const NMHDR* n, int32_t* appliedFlag);
// The "Start all new projects with these settings" check box of any page.
bool DefaultsClicked(HWND page, tPROJPROPSHEET* s, WPARAM wParam);

int64_t ParseInt(const wchar_t* text, int64_t fallback);
int64_t ControlInt(HWND page, int id, int64_t fallback);
// Fills a drop-down list with count strings from firstId on and selects one.
void FillList(HWND combo, UINT firstId, int count, int selected);
int32_t Selection(HWND page, int id);
void ShowFolder(HWND page, int edit, int freeLabel, const wchar_t* folder);
// The folder chooser; a folder other than the one shown (without case) is taken and marks the page.
void BrowseFolder(HWND page, tPROJPROPSHEET* s, wchar_t* folder, int edit, int freeLabel, UINT title);

// A before-image of the project settings, once an opening of the sheet.
void SaveSettingsOnce(tPROJPROPSHEET* s, int32_t kind);
void CopySummary(const tPROJECTSUMMARY* from, tPROJECTSUMMARY* to);
bool SameSummary(const tPROJECTSUMMARY* a, const tPROJECTSUMMARY* b);
// A box through the application (or the kernel's when no application is there).
int MsgBox(HWND owner, UINT style, const wchar_t* text);
void ErrorBox(HWND owner, UINT style, int context, NKRESULT result);

// The video values of a project's preview context, as the Video page shows them.
void LoadVideo(tPROJECT* project, tPROJPROPSHEET* s);
// The video block into the project's preview context, rebuilt once.
void SetPreviewVideo(tPROJECT* project, const tPROJVIDEOBLOCK& video);
// The Video page's share of applying to a project.
void ApplyVideo(tPROJECT* project, tPROJPROPSHEET* s);

} // namespace propsheet
