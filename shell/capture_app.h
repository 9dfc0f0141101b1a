// The hand-off to the capture program: recapturing offline media from their tapes through a command
// file, and its plain start. The program is outside; only its command lines and files bind it.
#pragma once

#include <windows.h>

#include <vector>

#include "result.h"

struct tMEDIA;
struct tMAINFRAME;

// A media the companion capture program can capture again: the program is configured and is the
// companion, the file is an ".AVI" with a tape name and capture data of a version above 2.
bool CaptureApp_CanRecapture(const tMEDIA* media);
// A new hidden temporary command file (UTF-16, no byte-order mark) open for writing, its name in
// name (capacity 260); INVALID_HANDLE_VALUE when it cannot be made.
HANDLE CaptureApp_CreateCommandFile(wchar_t* name, int capacity);
// Writes the media's entry (five switches, each value quoted, each followed by a blank) when it can
// be recaptured; whether it wrote.
bool CaptureApp_WriteRecaptureLine(HANDLE file, const tMEDIA* media);
// Starts the program with the command file (it deletes the file when done); false, after telling
// the user, when it cannot be started.
bool CaptureApp_RunCommandFile(HWND frame, const wchar_t* path);
// The Media Pool's Recapture: one command file with an entry for each media that can be captured
// again (never a generated one), and one start of the program; nothing starts when none qualifies.
// Without a configured program the user is told so.
NKRESULT CaptureApp_Recapture(HWND frame, const std::vector<tMEDIA*>& media);
// File > Capture Video: starts the configured program (the companion with the frame to report to);
// tells the user when none is configured or it cannot be started.
NKRESULT Cmd_StartCaptureApp(tMAINFRAME* frame);
// The command lines, for the tests of them.
void CaptureApp_FormatRecaptureLine(const tMEDIA* media, wchar_t* buffer, int capacity);
void CaptureApp_FormatRunLine(HWND frame, const wchar_t* commandFile, wchar_t* buffer, int capacity);
