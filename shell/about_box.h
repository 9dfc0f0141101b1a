// The about box and the message dialog with its "Do not show this message again" box.
#pragma once

#include <windows.h>

// The kernel's about box with the product's picture, title, version and web address; its result
// (IDOK), -1 when it could not be shown.
INT_PTR App_ShowAboutBox(HWND owner);
// The message of a string id in a dialog over the frame with the box "Do not show this message
// again"; 1 when the box was checked, else 0. The caller keeps the answer.
int App_ShowDontShowAgain(UINT stringId);
INT_PTR CALLBACK DontShowAgain_DlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
