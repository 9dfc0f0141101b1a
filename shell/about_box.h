// The about box and the message dialog with its "Do not show this message again" box.
#pragma once

#include <windows.h>
#include <stdint.h>

// The kernel's about box with the product's picture, title, version and web address; its result
// (IDOK), -1 when it could not be shown.
INT_PTR App_ShowAboutBox(HWND owner);
// The message of a string id in a dialog over the frame with the box "Do not show this message
// again"; 1 when the box was checked, else 0. The caller keeps the answer.
int App_ShowDontShowAgain(UINT stringId);
// The same message once: shown unless the metric of the preference store is set, and the metric
// set to the answer when the user asked not to see it again. Nothing shows without a frame, or
// while the box is already up (a second caller returns at once). 1 when it was shown.
int App_ShowDontShowAgainOnce(UINT stringId, int32_t metric);
INT_PTR CALLBACK DontShowAgain_DlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
