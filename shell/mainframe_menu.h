// The frame's menu manager: popup menus of the frame and of the windows show their commands'
// toolbar images, drawn in the menu look and colours of the preferences and the skin.
#pragma once

#include <windows.h>

struct tMAINFRAME;

// Made at the frame's creation (false when it cannot be made or initialised), with the menu colours.
bool MainFrame_CreateMenuManager(tMAINFRAME* frame);
// At the frame's destruction.
void MainFrame_DestroyMenuManager(tMAINFRAME* frame);
// The look and colours: the preference "fNewMenus" and the skin's menu colours.
void MainFrame_ApplyMenuColors(tMAINFRAME* frame);
// After a system colour or settings change: the manager starts afresh and the main menu is measured anew.
void MainFrame_RefreshMenuManager(tMAINFRAME* frame);
// WM_INITMENUPOPUP and WM_UNINITMENUPOPUP (wParam, lParam): images for a popup that opens, not for
// a window menu; released when it closes.
void MainFrame_MenuAddButtons(HMENU menu, LPARAM lParam);
void MainFrame_MenuFreeButtons(HMENU menu, LPARAM lParam);
// WM_MEASUREITEM, WM_DRAWITEM and WM_MENUCHAR for the items the manager converted: true when it
// handled the message, its answer in result. Other owner-drawn items are the window's own.
bool MainFrame_MenuOwnerDraw(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
// The image the menus show beside a command, -1 for none.
int MainFrame_MenuImageIndex(UINT command);
