// The Customize Keyboard page: the key bindings of each keyboard context, seen, assigned, removed,
// reset, imported and exported on private working copies that are applied only when the user
// confirms. A page of its own (template IDD_CUSTOMIZEKEYBOARD) that any property sheet can carry:
// Options > Customize Keyboard shows it in a sheet of its own, the Preferences sheet as its Keyboard
// page.
#pragma once

#include <windows.h>
#include <prsht.h>

#include "framework/keymap.h"
#include "result.h"

// What the carrying sheet learns from the page (all optional).
struct tKEYBOARDPAGEHOST {
    // After the page applied changed bindings (the menus' key texts are already renewed, keyboard.ini
    // written): the Preferences sheet applies its preferences here when its page changed.
    void (*pfnApplied)(void* context);
    void* context;
};

// A page for a sheet: the template, KeyboardPage_DlgProc and the host (null for none; read when the
// sheet first shows the page, so it lives as long as the sheet). The page's tab reads "Keyboard". Null
// when the system cannot make the page.
HPROPSHEETPAGE KeyboardPage_CreatePage(const tKEYBOARDPAGEHOST* host);
// The page's procedure inside a sheet: CustomizeKeyboardPage plus the sheet's rules (PSN_APPLY
// confirms, PSN_RESET cancels, the shortcut field takes its keys past dialog navigation while the
// page is active, edits mark the page changed).
INT_PTR CALLBACK KeyboardPage_DlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
// The page itself: WM_COMMAND 1 applies the working copies to the live lists, 2 drops them.
INT_PTR CustomizeKeyboardPage(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);

// Options > Customize Keyboard: the page in a sheet of its own, modal over the owner.
NKRESULT Cmd_CustomizeKeyboard(HWND owner);
// The same sheet made and shown without its loop (tests drive it with messages); the caller runs
// App_RunModalLoop or pumps, and destroys it.
HWND KeyboardSheet_Create(HWND owner);

// Places a sheet over the middle of its owner (or of the screen without one), kept on the screen.
void Sheet_CentreOnOwner(HWND sheet, HWND owner);

// The Assign and Remove edits on a page row's working list (a copy of the live list is made first).
void AssignKeyBinding(HWND page, int row, const tKEYBINDING& binding, bool remove);

// Test hook: the file name Import or Export uses instead of the file dialogs (false: cancelled).
typedef bool (*PFNKEYBOARDFILEPICK)(HWND owner, bool save, wchar_t* path, int capacity);
void KeyboardPage_SetFilePicker(PFNKEYBOARDFILEPICK pick);
