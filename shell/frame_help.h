// The frame's help: topics of controls and commands, menu status texts, and context-help mode.
#pragma once

#include <windows.h>

#include "result.h"

struct tMAINFRAME;

// The topic of a control or command id (0: none).
int     MainFrame_FindHelpTopic(int id);
// WM_HELP: the topic of the control or command the request names, as a pop-up; answers 1.
LRESULT MainFrame_OnHelp(tMAINFRAME* frame, const HELPINFO* info);
// The status text of a menu item (empty when it has none).
void    MainFrame_GetMenuStatusText(int id, wchar_t* text, int capacity);
// WM_MENUSELECT: the highlighted item's text in the status bar; cleared for popups, disabled items
// and when the menu closes; nothing while a modal cover is up.
void    MainFrame_OnMenuSelect(tMAINFRAME* frame, int id, UINT flags, HMENU menu);

// Context-help mode: the next click, menu choice or system command shows help instead of acting.
// Command 32651: captures the mouse, shows the help cursor and routes the keys to the frame.
[[nodiscard]] NKRESULT HelpMode_Enter(tMAINFRAME* frame);
void    HelpMode_Leave(tMAINFRAME* frame);
bool    HelpMode_IsOn(const tMAINFRAME* frame);
// Offered every frame message first while the mode is on; nonzero when fully handled (*result the
// window procedure's answer).
int     HelpMode_HandleMessage(tMAINFRAME* frame, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
