// The keyboard map: key bindings by context, the translation of keys into commands, and keyboard.ini
// with the command-name tables that store bindings by name.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "framework/keymap.h"

// A change word bit: the pending chord changed (the status bar shows it).
constexpr unsigned CHG_KEYCHORD = 0x800000;

// 1 when the key was consumed as a command; focusedSlot is the frame's focus slot.
int KeyMap_TranslateMessage(int focusedSlot, MSG* msg);
// The context whose list a tool window of the slot translates with, or -1.
int KeyMap_ContextOfSlot(int slot);

// ---- keyboard.ini ----

// The file: "keyboard.ini" in the program's folder. Test hook: TOVIN_TEST_KEYBOARDINI names another
// file (read each time the path is asked for).
std::wstring KeyboardFile_Path();

// Builds every context's list from its defaults and the file's section (frame creation, script
// menu rebuild). Lines that cannot be used are left out and listed in one report, shown once
// (Keyboard_PostLoadReport); the file as it was is then kept beside it as keyboard.ini.bak.
void LoadKeyboardMaps();
// Writes every context that has a list (not when running without a window), then frees the lists,
// the command-name lists and the script table.
void SaveKeyboardMaps();

// Writes every context now, as SaveKeyboardMaps does, keeping the lists (the Customize Keyboard page's
// OK: the user's keys are on disk at once).
void Keyboard_WriteFile();

// What the last load could not use, one line each (empty: the file was sound).
const std::vector<std::wstring>& Keyboard_LoadProblems();
// Posts the report of the last load to the frame once (WM_FRAME_KEYBOARDREPORT), when it found problems.
void Keyboard_PostLoadReport(HWND frame);
// Shows that report (the frame's answer to the posted message) and forgets it.
void Keyboard_ShowLoadReport(HWND owner);

// Problems met while a section is read: the section, the line's key and what was wrong.
struct tKEYFILEREPORT {
    std::vector<std::wstring> lines;
};
// An imported file's problems, in one message: its sections that are none of the map's, and the lines
// of the report; a file with no section of the map says that nothing was imported. Nothing is shown
// for a sound file.
void KeyboardFile_ShowImportReport(HWND owner, const wchar_t* file, tKEYFILEREPORT* report);

// A context's command names, sorted by name (case-insensitive), the script commands included.
struct tCOMMANDNAMELIST {
    std::vector<tKEYCOMMANDNAME> names;
};
// The list of the context with that section name (table 0 when none matches); built on first use,
// which also scans the script folder.
const tCOMMANDNAMELIST* GetCommandNameList(const wchar_t* section);
// An entry by name (case-insensitive) or by command, or null.
const tKEYCOMMANDNAME* CommandNameList_Find(const tCOMMANDNAMELIST* list, const wchar_t* name);
const tKEYCOMMANDNAME* CommandNameList_FindCommand(const tCOMMANDNAMELIST* list, int command);
// The built-in bindings of the context with that section name, or null.
const tKEYBINDING* GetDefaultKeyTable(const wchar_t* section);

// A new list of the defaults plus the section's changes, handed to the context's holder.
void LoadKeyboardSection(int context, const wchar_t* file, tKEYFILEREPORT* report);
// A new list of the section's bindings in file order (command 0 for "Null.%u" keys), or null for an
// empty section name. Problems go to report when one is given.
tKEYLIST* ReadKeyboardSection(const wchar_t* section, const wchar_t* file, tKEYFILEREPORT* report = nullptr);
// Modes of WriteKeyboardSection.
enum : int {
    KEYWRITE_CHANGES = 0,       // what differs from the built-in bindings
    KEYWRITE_WITHDEFAULTS = 1,  // and the built-in ones in "%s.Default"
    KEYWRITE_ALL = 2,           // every binding in the section itself (export)
};
// 1 when the list is empty (nothing touched), -1 when the file could not be written, else 0.
int WriteKeyboardSection(const tKEYLIST* list, const tKEYBINDING* defaults, const wchar_t* section,
                         const wchar_t* file, int mode);

// [Toolbar]: a toolbar button of a script follows the script by name. For commands of the script range
// the command now bound to the name stored for that number (0 when none); other commands unchanged.
int  GetToolbarScriptCommand(int command);
void SetToolbarScriptName(int command);

// The menus' key texts again after the bindings changed: the frame's menu and its submenus.
void KeyMap_RefreshMenuShortcuts(HMENU menu);
