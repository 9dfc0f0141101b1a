// The file-name wildcard matcher the program exports for the modules it hosts.
#pragma once

#include <windows.h>

// 1 when the name matches the pattern ("*" any run, also none; "?" one character), else 0.
// Case-sensitive; its backtracking returns to the first wildcard only, which hosted modules rely on.
// A null pointer answers 0.
extern "C" int __stdcall NkIsMatchWildCard(const wchar_t* pattern, const wchar_t* name);
