// The XML messages the script host takes from other programs and from the command line. Only a fixed
// vocabulary is acted on:
//
//     <Top><ScriptHost><RunScript>C:\Scripts\build.js</RunScript></ScriptHost></Top>
//
// (any number of RunScript elements; each runs the named script file), and a render for this
// program to make as a node of a network render:
//
//     <Top><NetRender><Render><Output>C:\Out\a.wav</Output><Start>0</Start><Length>10000000</Length>
//     <Markers>false</Markers><Renderer>{class id}</Renderer><SaveType>0</SaveType></Render></NetRender></Top>
//
// (each field once, in any order; times in 100-ns units). Anything else is refused whole: another
// element, attributes, a document type or entity declaration, a handler named by the message, a path
// of 260 characters or more, a number that is not one. The parser is msxml3 with DTDs, external
// resources and validation off.
#pragma once

#include <string>
#include <vector>

#include "result.h"

#include <windows.h>

// One render of a network render: the output file, the range, the file format's class id and its
// save type, and whether markers go into the file.
struct tSCRIPTNETRENDER {
    std::wstring output;
    int64_t start = 0;
    int64_t length = 0;
    bool markers = false;
    GUID renderer = {};
    uint32_t saveType = 0;
};

struct tSCRIPTXMLREQUEST {
    std::vector<std::wstring> scripts;
    std::vector<tSCRIPTNETRENDER> renders;
};

// 0 with the request, or a failure (nothing taken).
NKRESULT ScriptXml_Parse(const wchar_t* text, tSCRIPTXMLREQUEST* request);
// The reply sent to the notify window after a run: the path escaped for XML and the result.
void ScriptXml_BuildRunReply(const wchar_t* path, NKRESULT result, std::wstring* reply);
// The message that asks a render node for a render, its texts escaped.
void ScriptXml_BuildNetRender(const tSCRIPTNETRENDER& render, std::wstring* text);
// The reply sent to the notify window after a node's render.
void ScriptXml_BuildNetRenderReply(const wchar_t* output, NKRESULT result, std::wstring* reply);
// Text with &, <, >, " and ' written as XML entities.
std::wstring ScriptXml_Escape(const wchar_t* text);
