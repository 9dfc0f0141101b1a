// Result codes of the system: COM-style, zero or positive is success.
#pragma once

#include <stdint.h>

typedef int32_t NKRESULT;

#define NK_SUCCEEDED(hr) ((NKRESULT)(hr) >= 0)
#define NK_FAILED(hr) ((NKRESULT)(hr) < 0)

// Common platform codes.
#define NK_S_OK            ((NKRESULT)0x00000000)
#define NK_S_FALSE         ((NKRESULT)0x00000001)   // nothing changed, or the change does not apply
#define NK_E_FAIL          ((NKRESULT)0x80004005)
#define NK_E_INVALIDARG    ((NKRESULT)0x80070057)
#define NK_E_OUTOFMEMORY   ((NKRESULT)0x8007000E)
#define NK_E_UNEXPECTED    ((NKRESULT)0x8000FFFF)
#define NK_E_NOTIMPL       ((NKRESULT)0x80004001)
#define NK_E_POINTER       ((NKRESULT)0x80004003)

// The system's own failures (facility 0x4E0).
#define NK_E_OPENFAILED    ((NKRESULT)0x8004E007)   // opening a file or module failed
#define NK_E_BADDATA       ((NKRESULT)0x8004E008)   // read error or bad data
#define NK_E_WRITEFAILED   ((NKRESULT)0x8004E009)
#define NK_E_NOTFOUND      ((NKRESULT)0x8004E00A)
#define NK_E_FORMATCONFLICT ((NKRESULT)0x8004E00B)
#define NK_E_CANCELLED     ((NKRESULT)0x8004E00C)   // cancelled by the user
#define NK_E_PATHTOOLONG   ((NKRESULT)0x8004E00D)   // no room below 260 characters for the backup names
#define NK_E_NODIALOG      ((NKRESULT)0x8004E00E)   // a modeless dialog was not created
#define NK_E_NOWINDOW      ((NKRESULT)0x8004E00F)   // window creation failed
#define NK_E_TRACKLIMIT    ((NKRESULT)0x8004E014)
#define NK_E_EXCEPTION     ((NKRESULT)0x8004E017)   // unhandled exception
#define NK_E_CHAINFULL     ((NKRESULT)0x8004E02E)
#define NK_E_ENGINEBUSY    ((NKRESULT)0x8004E0D0)   // the audio engine plays or renders already
#define NK_E_COMMCTRL      ((NKRESULT)0x8004E701)   // the common controls could not be initialised
#define NK_E_NOKEYLIST     ((NKRESULT)0x8004E704)   // the record has no key list

// Successes that need attention; their meaning depends on the operation.
#define NK_S_NEXTSTEP      ((NKRESULT)0x0004E002)   // a job's next step runs on the user-interface thread
#define NK_S_MISSINGMEDIA  ((NKRESULT)0x0004E002)   // the project reader found missing media
#define NK_S_SHOWMESSAGE   ((NKRESULT)0x0004E005)   // show the result as a message
