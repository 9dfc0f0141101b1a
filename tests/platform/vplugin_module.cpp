// A video plug-in module for the host's tests: three plug-ins, one of them under a class the second
// one repeats, and one name that is not of the maker's brand.
#include <cwchar>

#include "nkvideo.h"

namespace {

struct tENTRY {
    CLSID clsid;
    int32_t kind;
    const wchar_t* name;
};

const tENTRY kEntries[] = {
    {{0x11111111, 0x1111, 0x1111, {1, 1, 1, 1, 1, 1, 1, 1}}, NKVPKIND_EFFECT, L"Zarn Test Glow"},
    {{0x22222222, 0x2222, 0x2222, {2, 2, 2, 2, 2, 2, 2, 2}}, NKVPKIND_TRANSITION, L"Other Maker Wipe"},
    {{0x11111111, 0x1111, 0x1111, {1, 1, 1, 1, 1, 1, 1, 1}}, NKVPKIND_EFFECT, L"Zarn Test Glow Again"},
    {{0x33333333, 0x3333, 0x3333, {3, 3, 3, 3, 3, 3, 3, 3}}, NKVPKIND_GENERATOR, L"Zarn Test Colour"},
};

} // namespace

extern "C" __declspec(dllexport) int32_t __cdecl NkVideoPlugIn_Describe(int32_t index, tNKVIDEOPLUGININFO* info)
{
    if (index < 0 || index >= static_cast<int32_t>(sizeof kEntries / sizeof kEntries[0]))
        return 1;
    info->clsid = kEntries[index].clsid;
    info->nKind = kEntries[index].kind;
    wcsncpy(info->szName, kEntries[index].name, 259);
    // Bits the host does not know must not reach its list.
    info->dwFlags = 0xFFFFFFF0u | NKVPF_NAMECHANGED;
    return 0;
}

// The module registers itself, as COM plug-ins do (the host never calls it).
extern "C" __declspec(dllexport) HRESULT __stdcall DllRegisterServer()
{
    return S_OK;
}
