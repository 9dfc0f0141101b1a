// Make Movie: the wizard that renders the project to a movie file, alone, with a web page that
// plays it (written from the "MovieViewer<type>.htm" template beside the program), attached to an
// e-mail, handed to the capture application to print to tape, or burnt to a Video CD or a CD-ROM.
#pragma once

#include <windows.h>
#include <mapi.h>

#include <string>

#include "result.h"

struct tPROJECT;

// The wizard: kind 0 from the File menu, else started straight at a destination with only its
// pages (1 print to tape, 2 create CD, 3 web page, 4 e-mail). The render's or the burn's failure,
// 0 when it was cancelled.
NKRESULT MakeMovieWizard_Run(int kind, HWND frame);
// The open wizard (tests drive it), null when none.
HWND MakeMovie_GetSheet();
// In place of the system's mail hand-off (MAPISendMail of mapi32) and of starting the capture
// application (tests); null goes back to the system's.
void MakeMovie_SetMailHook(LPMAPISENDMAIL send);
void MakeMovie_SetProgramHook(bool (*run)(const wchar_t* commandLine));

// The template a movie's page is made from: "MovieViewerMOV.htm", "MovieViewerRM.htm", else
// "MovieViewerWMV.htm", in the program's folder.
std::wstring WebPage_TemplatePath(const wchar_t* movie);
// The page beside the movie: "D:\Movies\Trip.wmv" gives "D:\Movies\Trip_wmv.htm".
std::wstring WebPage_PagePath(const wchar_t* movie);
// Writes the page with the project's summary, the movie's name and the frame size in place of the
// template's $$tokens$$; pagePath (MAX_PATH) gets its path. E_ABORT when the user keeps a page that
// is there; a missing template or a page that cannot be written is told and fails.
NKRESULT WebPage_Write(tPROJECT* project, HWND owner, int width, int height, const wchar_t* movie, wchar_t* pagePath);
