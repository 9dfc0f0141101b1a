// The program's help file: topics of UTF-8 text keyed by the numbers the program asks for.
//
//   @title <name of the help>
//   == <id> [<id> ...] | <title>
//   lines of text; a paragraph is one line, blank lines part paragraphs
//   [[<id>]] or [[<id>|text]] links to another topic; a line "{name}" is made when shown
//
// Lines starting with '#' outside a topic's text are comments.
#pragma once

#include "nkhelp.h"

#include <cstdint>
#include <string>
#include <vector>

struct tHELPLINK {
    int32_t      topic;
    std::wstring title;   // the target's title
};

// One topic as it is shown.
struct tHELPPAGE {
    int32_t                topic = 0;
    std::wstring           name;    // the help's own name (the file's @title)
    std::wstring           title;
    std::wstring           text;    // CR LF lines, links as their text
    std::vector<tHELPLINK> links;   // each target once, in the order of the text
};

// Reads the topic of a help file (cached while the file is unchanged); NKHELP_FOUND, NKHELP_NOTOPIC
// (the page then has the file's name only), NKHELP_NOFILE or NKHELP_DAMAGED (line: the first bad line, 0
// for the whole file).
int HelpFile_ReadPage(const std::wstring& path, int32_t topic, tHELPPAGE* page, int* line = nullptr);

// The maker of "{name}" texts (NkHelp_SetTextSource).
PFNNKHELPTEXT NkHelp_CurrentTextSource();

// The viewer, opened or brought to the front at a topic of the file; false when it could not be made.
bool HelpView_Show(HWND owner, const std::wstring& path, int32_t topic);
// A pop-up of the topic at the pointer, owned by owner's window; false when it could not be made.
bool HelpView_Popup(HWND owner, const std::wstring& path, int32_t topic);
// Closes the viewer of the calling thread.
void HelpView_Close();
HWND HelpView_Window();
int32_t HelpView_Topic();
