// The kernel library's services and the preference values as the frame, the dispatcher and the job
// queue use them: one place that knows where each comes from.
#pragma once

#include <windows.h>
#include <stdint.h>
#include <stdarg.h>

#include "nklang.h"
#include "result.h"

// Resources of the language module.
int   Frame_LoadString(UINT id, wchar_t* buffer, int capacity);
HMENU Frame_LoadMenu(UINT id);
HICON Frame_LoadIcon(UINT id);
// The icon at the small icon size (null when the resource has none).
HICON Frame_LoadSmallIcon(UINT id);
// The language module of start-up (one over the program when start-up did not run).
HNKLANG Frame_GetLanguage();
HINSTANCE Frame_GetResourceModule();

// Registers a window class of the instance with double clicks, the system cursor, the background
// (a brush, or a system colour + 1, or null) and the icon and its small form (or none: the small
// one is then made from the icon); the class atom or 0.
ATOM  Frame_RegisterClass(HINSTANCE instance, const wchar_t* name, WNDPROC proc, LPCWSTR cursor,
                          HBRUSH background, HICON icon = nullptr, HICON smallIcon = nullptr);

// Formats with the kernel's conventions: "$" introduces a conversion as "%" does, and "$(AppName)",
// "$(AppName.Full)" and "$(AppName.Title)" insert the product names. Returns the characters written.
int   Frame_PrintF(wchar_t* buffer, int capacity, const wchar_t* format, ...);
int   Frame_VPrintF(wchar_t* buffer, int capacity, const wchar_t* format, va_list args);
// Formats string id of the string table.
int   Frame_FormatString(wchar_t* buffer, int capacity, UINT id, ...);

// The kernel's error box: owner, style, operation context, result, detail text, take the detail lines
// from the last recorded error. Every failure report of the frame goes through here.
void     Frame_ErrorBox(HWND owner, UINT style, int context, NKRESULT result, const wchar_t* detail, int fromLast);
// The last error a routine recorded with the kernel (0 when none), and recording one.
NKRESULT Frame_GetLastError();
void     Frame_SetLastError(NKRESULT result);
// A message box with the product's caption; returns the button pressed.
int      Frame_MsgBox(HWND owner, UINT style, const wchar_t* text);

// Hooks for a host without a user (tests, batch runs): when set, they take the place of the boxes.
typedef void (*PFNFRAMEERRORBOX)(HWND owner, UINT style, int context, NKRESULT result, const wchar_t* detail,
                                 int fromLast);
typedef int  (*PFNFRAMEMSGBOX)(HWND owner, UINT style, const wchar_t* text);
void Frame_SetErrorBoxHook(PFNFRAMEERRORBOX hook);
void Frame_SetMsgBoxHook(PFNFRAMEMSGBOX hook);

// Preference values by metric number (the frame's, the dispatcher's toggles).
int64_t Frame_GetPref(int metric);
void    Frame_SetPref(int metric, int64_t value);
inline bool Frame_GetPrefBool(int metric) { return Frame_GetPref(metric) != 0; }
inline void Frame_TogglePref(int metric) { Frame_SetPref(metric, Frame_GetPref(metric) ? 0 : 1); }

// Byte-block metrics of the preference store (the frame placement, the layout).
int  Frame_ReadMetricBlock(int metric, void* buffer, int bytes);   // bytes read, 0 when absent
void Frame_WriteMetricBlock(int metric, const void* buffer, int bytes);
// The same with the store's result; no buffer (or no bytes) deletes the metric.
[[nodiscard]] NKRESULT Frame_StoreMetricBlock(int metric, const void* buffer, int bytes);

// Kernel milliseconds.
uint32_t Frame_GetMilliseconds();

// Menu helpers: remove the items with the given ids (submenus searched), then redundant separators.
void Frame_CullMenu(HMENU menu, const UINT* ids, int count);
void Frame_CleanMenu(HMENU menu);

// Writes the time of 100-ns units as text of the given format kind.
void Frame_TimeToText(wchar_t* buffer, int capacity, int64_t time, int kind, int flags);
