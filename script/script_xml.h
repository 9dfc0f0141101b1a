// The XML messages the script host takes from other programs and from the command line. Only a fixed
// vocabulary is acted on:
//
//     <Top><ScriptHost><RunScript>C:\Scripts\build.js</RunScript></ScriptHost></Top>
//
// (any number of RunScript elements; each runs the named script file). Anything else is refused
// whole: another element, attributes, a document type or entity declaration, a path of 260
// characters or more. The parser is msxml3 with DTDs, external resources and validation off.
#pragma once

#include <string>
#include <vector>

#include "result.h"

struct tSCRIPTXMLREQUEST {
    std::vector<std::wstring> scripts;
};

// 0 with the request, or a failure (nothing taken).
NKRESULT ScriptXml_Parse(const wchar_t* text, tSCRIPTXMLREQUEST* request);
// The reply sent to the notify window after a run: the path escaped for XML and the result.
void ScriptXml_BuildRunReply(const wchar_t* path, NKRESULT result, std::wstring* reply);
// Text with &, <, >, " and ' written as XML entities.
std::wstring ScriptXml_Escape(const wchar_t* text);
