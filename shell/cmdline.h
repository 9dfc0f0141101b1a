// The command line: the start-up pass over the switches and the run once initialisation is complete.
#pragma once

#include <windows.h>

#include <vector>

#include "include/timeformat.h"
#include "result.h"

struct tMAINFRAME;

// The token buffer: the text cut in place, and the token starts.
struct tCMDTOKENS {
    std::vector<wchar_t> text;
    std::vector<wchar_t*> tokens;
};

extern HWND g_NotifyWnd;
extern DWORD g_NotifyInterval;

// Splits a copy of text into tokens: white space ends a token outside double quotes; a quote opens or
// closes a quoted section, and two quotes inside one stand for one. False when there is no token.
bool CmdLine_Split(const wchar_t* text, tCMDTOKENS* out);
// The same over the text already in out->text (a terminating zero is added when missing).
bool CmdLine_SplitInPlace(tCMDTOKENS* out);

// The start-up pass: NOWINDOW, EXIT, NOLOGO, LOGO, NETRENDER and NOTIFYWINDOW; a line that does not parse
// applies nothing.
void App_ParseCommandLine();
// After that pass: whether the line asks for more than those switches (a line that does not parse
// runs nothing).
bool CmdLine_HasWork();
// A windowless run that ends with its command line when that line asks for nothing: what only play,
// a job or somebody at the screen needs is left out of it.
bool CmdLine_RunsNothing();
// Once the file-I/O manager is made: the first render of the process's command line lists its
// type's templates on a thread of its own, beside the rest of start-up and the project's open.
void App_PrepareCommandLineRender();
// An unattended run (App_IsUnattended): no message box waits for an answer. Their texts go to the
// notify window, whose reply (or else the box's default button) is the answer.
void App_AnswerBoxesUnattended();
// The part of a process's command line that a running instance should take over (after the program
// path), or null when this process runs it itself: batch runs, lines with nothing to open or run,
// lines that do not parse.
const wchar_t* CmdLine_HandOverText(const wchar_t* line);
// Runs a command line (skipFirst: the first token is a program path); 1 when there was nothing to run.
// With report, the line's own failure is told before a run that ends with its line is ended: as
// its jobs' failures are (in an unattended run to the notify window), and with a window and no
// notify window in a box on screen, since nobody else would hear why nothing ran.
NKRESULT CmdLine_RunText(const wchar_t* text, int skipFirst, int report = 0);
// The worst outcome of the command line's own actions so far (a file that did not open, a save, a
// render that could not be queued, a script that failed): 0 success, 1 cancelled, 2 failed. A run
// that ends with the command line (EXIT) ends with it unless its jobs ended worse.
int CmdLine_ExitCode();
// Counts a failure of something the command line asked for that ended elsewhere (a request of its
// XML message) toward that exit code.
void CmdLine_NoteOutcome(NKRESULT hr);
// The init-complete pass outside EXIT mode.
void App_RunStartupCommandLine(tMAINFRAME* frame);
// The command line that start-up reads: the process's own unless a test set another.
const wchar_t* CmdLine_GetProcessCommandLine();
void CmdLine_SetProcessCommandLine(const wchar_t* text);

// Sends a notice (WM_COPYDATA dwData 3, tokens expanded) to the notify window, when one is set.
void NotifyWindow_SendNotice(const wchar_t* format);

// The time format a command line names (TIMEFORMAT): the application's format with that kind, or
// null for a name it does not know.
tTIMEFORMAT* TimeFormat_FromName(tTIMEFORMAT* format, const wchar_t* name);
// Sets the kind and, for the SMPTE kinds, their frame rate; 0x80004005 (frame rate unchanged) for a
// kind without a fixed rate.
NKRESULT TimeFormat_SetKind(tTIMEFORMAT* format, int32_t kind);
// A TIMESELECT text: a start and a length separated by a semicolon, in the format (start 0 and
// length -1, to the end, when left out). 0x80070057 when either part holds more than a time.
NKRESULT CmdLine_ParseSelection(const wchar_t* text, const tTIMEFORMAT* format, int64_t* start, int64_t* length);
// The item ids a command line parses into (no program path), with 0 where a group ends.
NKRESULT CmdLine_ListGroups(const wchar_t* text, std::vector<int32_t>* ids);
