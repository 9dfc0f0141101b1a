// The frame's status bar: a message text, and while jobs run a progress bar with a Cancel button.
#pragma once

#include <windows.h>

#define TOVIN_CLASS_STATUSBAR L"NkStatusBar"

HWND StatusBar_Create(HWND frame, int id);
void StatusBar_Destroy(HWND window);
int  StatusBar_GetHeight();
// Takes the text in normal mode; in progress mode the job's text stays.
void StatusBar_SetText(const wchar_t* text);
void StatusBar_SetProgressMode(int on, const wchar_t* text);
bool StatusBar_IsProgressMode();
void StatusBar_SetProgress(int percent, int index, int count);
void UpdateStatusBar();
// What the bar shows: the message text and the progress text.
void StatusBar_GetText(wchar_t* buffer, int capacity);
void StatusBar_GetProgressText(wchar_t* buffer, int capacity);
int  StatusBar_GetProgress();
// The Cancel button while in progress mode, else null.
HWND StatusBar_GetCancelButton();
