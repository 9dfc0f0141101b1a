// Splitting and joining a command marker's type and parameter.
#include "framework/command_marker_text.h"

#include <wchar.h>

namespace {

// Turns a marker's single string into its type and parameter and back: joining puts a tab before
// each tab or colon of the type, so splitting can take the first bare colon as the boundary and
// copy the rest verbatim.
constexpr wchar_t kEscape = L'\t';
constexpr wchar_t kSeparator = L':';

// Appends one character when there is room for it and the terminator.
void Put(wchar_t* out, int32_t capacity, int32_t* length, wchar_t c)
{
    if (out && *length < capacity - 1)
        out[(*length)++] = c;
}

void Terminate(wchar_t* out, int32_t capacity, int32_t length)
{
    if (out && capacity > 0)
        out[length < capacity ? length : capacity - 1] = 0;
}

} // namespace

void CommandMarker_SplitText(wchar_t* type, int32_t typeCapacity, wchar_t* parameter, int32_t parameterCapacity,
                             const wchar_t* text)
{
    int32_t t = 0, p = 0;
    const wchar_t* c = text ? text : L"";
    for (; *c; ++c) {
        // A tab that ends the text has nothing to escape, so it is kept as an ordinary character.
        if (*c == kEscape && c[1]) {
            ++c;
            Put(type, typeCapacity, &t, *c == kSeparator ? kSeparator : kEscape);
            continue;
        }
        if (*c == kSeparator)
            break;
        Put(type, typeCapacity, &t, *c);
    }
    if (*c == kSeparator)
        for (++c; *c; ++c)
            Put(parameter, parameterCapacity, &p, *c);
    Terminate(type, typeCapacity, t);
    Terminate(parameter, parameterCapacity, p);
}

NKRESULT CommandMarker_JoinText(wchar_t* out, int32_t capacity, const wchar_t* type, const wchar_t* parameter)
{
    if (!type)
        type = L"";
    if (!parameter)
        parameter = L"";
    // The 2 covers the separator and the terminator. Type "a:b" with parameter "c" needs 3 + 1 +
    // 2, plus 1 for the escaped colon: 7.
    size_t needed = wcslen(type) + wcslen(parameter) + 2;
    for (const wchar_t* c = type; *c; ++c)
        if (*c == kEscape || *c == kSeparator)
            ++needed;
    // Tested before the first write, so a failed call leaves the output untouched.
    if (!out || capacity <= 0 || needed > static_cast<size_t>(capacity))
        return NK_E_INVALIDARG;
    int32_t n = 0;
    for (const wchar_t* c = type; *c; ++c) {
        if (*c == kEscape || *c == kSeparator)
            out[n++] = kEscape;
        out[n++] = *c;
    }
    out[n++] = kSeparator;
    for (const wchar_t* c = parameter; *c; ++c)
        out[n++] = *c;
    out[n] = 0;
    return NK_S_OK;
}
