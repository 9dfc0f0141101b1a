// The Recorded Files dialog: after a recording the user may rename its files or delete them before
// they become takes. The dialog changes nothing on disk itself; the recorder moves renamed files
// and throws deleted recordings away when it has closed.
#pragma once

#include <windows.h>
#include <stdint.h>

struct tPROJECT;
struct tRECORDTARGET;

// What the dialog asks of the floors above it (filled by the shell; entries may be null).
struct tRECORDEDFILESHOOKS {
    HWND (*pfnOwner)();
    void (*pfnErrorBox)(HWND owner, UINT style, int context, int32_t result, const wchar_t* detail, int fromLast);
    int  (*pfnMsgBox)(HWND owner, UINT style, const wchar_t* text);
};

// Installs the hooks and the dialog as the recorder's review of a finished recording (shown when
// "Show Post Record Dialog" is on and a file of the recording holds data); null removes both.
void RecordedFiles_Install(const tRECORDEDFILESHOOKS* hooks);

// Runs the dialog over the targets that recorded: deleted ones are marked for discarding, renamed
// files move to their new names when it closes. Answers the button that closed it (IDOK, or
// IDCANCEL for Esc and after Delete All), 0 when there was nothing to show.
INT_PTR RecordedFiles_Show(HWND owner, tPROJECT* project, tRECORDTARGET* const* targets, int32_t count);
// The recorder's review: the dialog, when "Show Post Record Dialog" is on.
void RecordedFiles_Review(tPROJECT* project, tRECORDTARGET* const* targets, int32_t count);

// A new name for a recorded file keeps its extension: none is appended, another is replaced (the
// comparison ignores case). False when the name is no valid file name.
bool RecordedFiles_FixName(const wchar_t* oldName, const wchar_t* typed, wchar_t* name, int32_t capacity);

// Results.
#define RECORDEDFILES_E_BADNAME ((int32_t)0x8004E00D)
#define RECORDEDFILES_E_EXISTS  ((int32_t)0x8004E032)
#define RECORDEDFILES_CONTEXT   23
