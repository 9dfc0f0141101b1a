// The exported wildcard matcher. Its answers are part of the program's interface to hosted modules,
// so the one-position backtracking is kept exactly, even where a full matcher would answer otherwise.
#include "mediapool/wildcard.h"

#include <wchar.h>

// Exported under its decorated name; the program's own link gives it its ordinal (tovin.def).
__asm__(".section .drectve\n.ascii \" -export:_NkIsMatchWildCard@8=NkIsMatchWildCard@8\"\n.text\n");

extern "C" int __stdcall NkIsMatchWildCard(const wchar_t* pattern, const wchar_t* name)
{
    if (!pattern || !name)
        return 0;
    if (!pattern[0] || wcscmp(pattern, L"*") == 0 || wcscmp(pattern, L"*.*") == 0)
        return 1;

    // Literal run before the first wildcard: answers names that hold no wildcard part at all.
    const wchar_t* p = pattern;
    const wchar_t* n = name;
    for (;;) {
        if (!*p || !*n)
            return 0;
        if (*p == L'?' || *p == L'*')
            break;
        if (*p != *n)
            return 0;
        ++p;
        ++n;
        if (!*p && !*n)
            return 1;
    }
    const wchar_t* restart = p;

    p = pattern;
    n = name;
    const wchar_t* remembered = nullptr;
    for (;;) {
        if (!*n) {
            while (*p == L'*')
                ++p;
            return *p ? 0 : 1;
        }
        if (*p == L'*') {
            ++p;
            if (!*p)
                return 1;
            if (*p == L'*' || *p == L'?')
                continue;
            const wchar_t* found = wcschr(n, *p);
            if (found) {
                n = found;
                if (!remembered)
                    remembered = n;
            } else {
                n += wcslen(n);
            }
            continue;
        }
        if (*p == L'?') {
            ++p;
            ++n;
            continue;
        }
        if (!*p || *p != *n) {
            if (!remembered)
                return 0;
            n = remembered + 1;
            remembered = nullptr;
            p = restart;
            continue;
        }
        ++p;
        ++n;
    }
}
