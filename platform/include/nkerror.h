/* Error boxes and message boxes.
   The error box says what was being done (the operation context), what went wrong (the result code's
   text), then the detail lines collected since the last box, then the caller's detail. Detail lines
   and the last recorded error are shared by every thread. With a no-UI hook installed (running
   without a window, tests) no window appears: the hook receives the box's text and answers for it. */
#pragma once
#include "nkbase.h"
#include <stdarg.h>

/* One row of a table of result-code texts. */
typedef struct tNKERRORENTRY {
    int32_t hr;
    const wchar_t* text;
} tNKERRORENTRY;

/* The no-UI hook: receives the text of every box and returns the button pressed; 0 answers the box's
   default button. */
typedef int (NKCALL *PFNNKMSGBOXHOOK)(const wchar_t* text);

/* Owner value for boxes shown from a thread that owns no window: no owner, on top. */
#define NKMSGBOX_NOOWNER ((HWND)(LONG_PTR)-1)

/* The program's instance, its main window (the owner of boxes given no owner) and the caption. */
NKAPI void NKCALL NkMsgBoxSetAppData(HINSTANCE instance, HWND frame, const wchar_t* caption);
/* Installs (or with null removes) the no-UI hook; returns the previous one. */
NKAPI PFNNKMSGBOXHOOK NKCALL NkMsgBoxSetNoUIHook(PFNNKMSGBOXHOOK hook);

/* A message box with a formatted text (NkPrintF conversions and tokens); the button pressed. */
NKAPI int NKCALL NkMsgBox(HWND owner, UINT style, const wchar_t* format, ...);
NKAPI int NKCALL NkVMsgBox(HWND owner, UINT style, const wchar_t* format, va_list args);

/* The error box: owner (null: the main window; NKMSGBOX_NOOWNER: none), message-box style, the
   operation context, the result code, an optional detail, and fromLastError = 1 when hr is the
   error recorded by a called routine rather than the caller's own result. Shows the collected
   detail lines, then clears them and the last error. Returns the button pressed. */
NKAPI int NKCALL NkErrorHandler_MsgBox(HWND owner, UINT style, int32_t context, int32_t hr,
                                       const wchar_t* detail, int32_t fromLastError);
/* Starts a fresh list of detail lines and clears the last error. */
NKAPI void NKCALL NkErrorHandler_DetailsInit(void);
/* Adds a formatted detail line for the next box and records hr as the last error (a failure
   replaces a recorded success; a success does not replace a recorded failure). 0. */
NKAPI int32_t NKCALL NkErrorHandler_DetailsAddString(int32_t hr, const wchar_t* format, ...);
/* The number of detail lines waiting for the next box. */
NKAPI int32_t NKCALL NkErrorHandler_DetailsGetCount(void);
/* The last error recorded since the last box or DetailsInit; 0 when none. */
NKAPI int32_t NKCALL NkErrorHandler_GetLastError(void);
NKAPI void NKCALL NkErrorHandler_SetLastError(int32_t hr);

/* Registers a table of result-code texts that is searched before the kernel's own; the table must
   live as long as the program. 0, or 0x80070057. */
NKAPI int32_t NKCALL NkErrorHandler_AddErrorTable(const tNKERRORENTRY* table, int32_t count);
/* Replaces the text of an operation context (the text must live as long as the program). */
NKAPI int32_t NKCALL NkErrorHandler_SetContextText(int32_t context, const wchar_t* text);
/* The text of a result code: registered tables, the kernel's own, then the system's messages; a
   code nobody knows reads "Unknown error (0x....)". Returns the characters written. */
NKAPI int NKCALL NkErrorHandler_GetHresultString(int32_t hr, wchar_t* buffer, int capacity);
/* The text of an operation context; characters written. */
NKAPI int NKCALL NkErrorHandler_GetContextString(int32_t context, wchar_t* buffer, int capacity);

/* Describes an exception in ANSI text: code, address and module, thread name, registers and the top
   of the stack. Returns the characters written (the text is always terminated). */
NKAPI int NKCALL NkErrorHandler_DumpExceptionRecord(char* text, int size, const char* threadName,
                                                    const EXCEPTION_POINTERS* pointers, int flags);
