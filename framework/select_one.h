// The "Select one" list dialog: the user picks one or several entries of a list that the caller
// supplies through a callback. Resizable (the size is remembered for the next time within the
// process), always centred over its owner, run in the shell's nested modal loop; optionally a small
// toolbar plays the media of the selected entry. One runs at a time. User-interface thread only.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "nklist.h"

// Flags of SelectOneDlg_Run.
enum : uint32_t {
    SELECTONE_SINGLE = 0x01,         // one entry (otherwise an extended multiple selection)
    SELECTONE_NOBUTTONS = 0x04,      // no OK and Cancel: the list reaches down to where they were
    SELECTONE_CHANGECHOOSES = 0x08,  // a selection change acts as OK
    SELECTONE_DBLCLKCHOOSES = 0x10,  // a double click acts as OK
    SELECTONE_PREVIEW = 0x20,        // the play and stop toolbar
};

// Callback operations: (data, operation, index, buffer, size).
enum : int32_t {
    SELECTONE_OP_TEXT = 0,   // the text of entry index into buffer (size characters); 1: no data item
    SELECTONE_OP_COUNT = 1,  // the number of entries (index 0xFFFF, no buffer)
    SELECTONE_OP_HELP = 2,   // WM_HELP (index 0xFFFF, buffer the HELPINFO)
    SELECTONE_OP_ITEM = 3,   // the data item of entry index (for the preview, what to play)
};
typedef int32_t (*PFNSELECTONECALLBACK)(void* data, int32_t operation, int32_t index, void* buffer, int32_t size);

// The most characters an entry's text may have, and the most selected entries handed back.
enum : int32_t { SELECTONE_MAXTEXT = 1000, SELECTONE_MAXSELECTED = 1000 };
// The preview toolbar's window id.
enum : int { SELECTONE_TOOLBAR_ID = 200 };

// What the dialog needs of the shell and the transport, filled at start-up. Without a table the
// dialog runs a plain loop of its own and plays nothing.
struct tSELECTONEHOOKS {
    // The shell's nested modal loop, its end, the window it runs (null when none runs), and the
    // main loop's modeless dialog.
    int (*pfnRunModalLoop)(HWND wnd, int popup, int isPropertySheet, const RECT* exclusion, int* clickedInside,
                           HWND refocus);
    void (*pfnEndModal)(HWND wnd, int result);
    HWND (*pfnModalWindow)();
    int (*pfnSetModelessDialog)(HWND wnd);
    // The preview of a data item at rate 1.0 (any preview that plays is ended first), and its end.
    void (*pfnPreviewStart)(void* item);
    void (*pfnPreviewStop)();
};
// Installs the table (copied); null clears it.
void SelectOneDlg_SetHooks(const tSELECTONEHOOKS* hooks);

// Runs the dialog: true when the user chose OK (the selection list, when given, then holds the
// chosen entry indexes as 32-bit items). Preselects the indexes the list holds on entry. A call while
// one runs cancels the running one and answers false; so does a call while another modal loop runs.
bool SelectOneDlg_Run(void* data, uint32_t flags, const wchar_t* title, const wchar_t* label,
                      PFNSELECTONECALLBACK callback, tNKLIST* selection, HWND owner, const RECT* exclusion);

// For tests and callers that ask: whether a dialog runs, whether its preview plays, and the size
// the next one opens at (0, 0 until one was closed).
bool SelectOneDlg_IsRunning();
bool SelectOneDlg_IsPlaying();
SIZE SelectOneDlg_GetRememberedSize();
