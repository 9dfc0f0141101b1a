// A command marker's text: its type and its parameter joined by the first unescaped ":". In the
// type, a tab escapes the character after it (a colon or a tab).
#pragma once

#include <stdint.h>

#include "result.h"

// Splits the text (null: two empty texts); each output truncated to its capacity - 1 characters.
void CommandMarker_SplitText(wchar_t* type, int32_t typeCapacity, wchar_t* parameter, int32_t parameterCapacity,
                             const wchar_t* text);
// Joins a type (its tabs and colons escaped) and a parameter. 0, or 0x80070057 when it does not fit.
[[nodiscard]] NKRESULT CommandMarker_JoinText(wchar_t* out, int32_t capacity, const wchar_t* type,
                                              const wchar_t* parameter);
