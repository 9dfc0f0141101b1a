// The Command Properties dialog of a command marker (its type, parameter, comment and position) and
// the named templates it keeps in cmdtemp.xml beside the program.
//
// User-interface thread only.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "result.h"

constexpr int CMDPROPS_TEXT_MAX = 1024;
constexpr int CMDTEMPLATE_NAME_MAX = 256;

struct tCMDPROPS {
    HWND    window;                            // the open dialog, null when closed
    int64_t position;
    wchar_t comment[CMDPROPS_TEXT_MAX];
    wchar_t parameter[CMDPROPS_TEXT_MAX];
    wchar_t command[CMDPROPS_TEXT_MAX];        // the command type
};

struct tCMDTEMPLATE {
    wchar_t name[CMDTEMPLATE_NAME_MAX];
    wchar_t type[CMDPROPS_TEXT_MAX];
    wchar_t parameter[CMDPROPS_TEXT_MAX];
    wchar_t comment[CMDPROPS_TEXT_MAX];
};

// Runs the dialog: NK_S_OK with the record edited on OK, 0x8004E00C when cancelled or when one is
// already open (that one is cancelled), 0x8004E00F when it cannot be created.
[[nodiscard]] NKRESULT CommandProperties_Show(HWND owner, tCMDPROPS* record);
// Tests answer the dialog here instead of the user (null: the dialog runs).
extern NKRESULT (*g_CommandPropertiesHook)(HWND owner, tCMDPROPS* record);

// The template list, read from the file on first use.
[[nodiscard]] NKRESULT LoadCommandTemplates();
void     SaveCommandTemplates();
// Writes the list (when it has templates) and frees it; the frame calls it as the program closes.
void     CommandTemplates_Shutdown(HINSTANCE instance);
int      CmdTemplates_Count();
const tCMDTEMPLATE* CmdTemplates_At(int index);
// Adds or replaces (names compared without case; the name takes the letters as given).
void     CmdTemplates_Put(const tCMDPROPS* record, const wchar_t* name);
void     CmdTemplates_Remove(const wchar_t* name);
// The name of the template equal to the record's type, parameter and comment; false when none.
bool     CmdTemplates_FindName(const tCMDPROPS* record, wchar_t* name, int capacity);
// The file the templates live in (the program's folder unless a test named another); an empty or
// null path restores the default and forgets the list.
void     CommandTemplates_SetFile(const wchar_t* path);
// Escapes &, < and > for an element's text ("&amp;" already there stays).
void     CommandTemplates_Escape(const wchar_t* text, wchar_t* out, int capacity);
