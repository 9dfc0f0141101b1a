// The language module over the program's resources.
#include "nklang.h"
#include "result.h"

#include <map>
#include <memory>
#include <new>
#include <string>

struct tNKLANG {
    HINSTANCE instance;
    LCID lcid;
    SRWLOCK lock;
    std::map<UINT, std::wstring> strings;  // node-based: a text keeps its address while the module lives
};

namespace {

const wchar_t kEmpty[] = L"";

BOOL CALLBACK FirstLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR param)
{
    *reinterpret_cast<WORD*>(param) = language;
    return FALSE;
}

BOOL CALLBACK FirstStringBlock(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param)
{
    EnumResourceLanguagesW(module, type, name, FirstLanguage, param);
    return FALSE;
}

LCID ModuleLocale(HINSTANCE instance)
{
    WORD language = 0;
    EnumResourceNamesW(instance, RT_STRING, FirstStringBlock, reinterpret_cast<LONG_PTR>(&language));
    if (!language || PRIMARYLANGID(language) == LANG_NEUTRAL)
        language = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
    return MAKELCID(language, SORT_DEFAULT);
}

// The stored text of an id without copying: pointer and length, or false when missing.
bool RawString(HINSTANCE instance, UINT id, const wchar_t** text, int* length)
{
    const wchar_t* p = nullptr;
    int n = LoadStringW(instance, id, reinterpret_cast<LPWSTR>(&p), 0);
    if (n <= 0 || !p)
        return false;
    *text = p;
    *length = n;
    return true;
}

}  // namespace

NKAPI int32_t NKCALL NkLang_Open(HNKLANG* lang, HINSTANCE instance, int32_t, int32_t)
{
    if (!lang)
        return NK_E_POINTER;
    *lang = nullptr;
    if (!instance)
        instance = GetModuleHandleW(nullptr);
    auto* l = new (std::nothrow) tNKLANG{};
    if (!l)
        return NK_E_OUTOFMEMORY;
    l->instance = instance;
    l->lcid = ModuleLocale(instance);
    InitializeSRWLock(&l->lock);
    *lang = l;
    return NK_S_OK;
}

NKAPI int32_t NKCALL NkLang_Close(HNKLANG lang)
{
    if (!lang)
        return NK_S_FALSE;
    delete lang;
    return NK_S_OK;
}

NKAPI HINSTANCE NKCALL NkLang_GetInstance(HNKLANG lang) { return lang ? lang->instance : nullptr; }

NKAPI LCID NKCALL NkLang_GetLCID(HNKLANG lang)
{
    return lang ? lang->lcid : MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT);
}

NKAPI const wchar_t* NKCALL NkGetString(HNKLANG lang, UINT id)
{
    if (!lang)
        return kEmpty;
    AcquireSRWLockShared(&lang->lock);
    auto it = lang->strings.find(id);
    const wchar_t* cached = it != lang->strings.end() ? it->second.c_str() : nullptr;
    ReleaseSRWLockShared(&lang->lock);
    if (cached)
        return cached;

    const wchar_t* raw = nullptr;
    int n = 0;
    if (!RawString(lang->instance, id, &raw, &n))
        return kEmpty;
    const wchar_t* result = kEmpty;
    AcquireSRWLockExclusive(&lang->lock);
    try {
        auto [pos, added] = lang->strings.try_emplace(id, raw, static_cast<size_t>(n));
        result = pos->second.c_str();
    } catch (...) {
        result = kEmpty;  // out of memory: an empty text rather than a failure
    }
    ReleaseSRWLockExclusive(&lang->lock);
    return result;
}

NKAPI int32_t NKCALL NkLoadString(HNKLANG lang, UINT id, wchar_t* buffer, int32_t characters)
{
    if (!buffer || characters <= 0)
        return 0;
    buffer[0] = 0;
    const wchar_t* raw = nullptr;
    int n = 0;
    if (!lang || !RawString(lang->instance, id, &raw, &n))
        return 0;
    if (n > characters - 1)
        n = characters - 1;
    wmemcpy(buffer, raw, static_cast<size_t>(n));
    buffer[n] = 0;
    return n;
}

NKAPI HMENU NKCALL NkLoadMenu(HNKLANG lang, UINT id)
{
    return lang ? LoadMenuW(lang->instance, MAKEINTRESOURCEW(id)) : nullptr;
}

NKAPI HICON NKCALL NkLoadIcon(HNKLANG lang, UINT id)
{
    return LoadIconW(lang ? lang->instance : nullptr, MAKEINTRESOURCEW(id));
}

NKAPI HCURSOR NKCALL NkLoadCursor(HNKLANG lang, UINT id)
{
    return LoadCursorW(lang ? lang->instance : nullptr, MAKEINTRESOURCEW(id));
}

NKAPI HANDLE NKCALL NkLoadImage(HNKLANG lang, const wchar_t* name, UINT type, int cx, int cy, UINT flags)
{
    HINSTANCE instance = (flags & LR_LOADFROMFILE) || !lang ? nullptr : lang->instance;
    return LoadImageW(instance, name, type, cx, cy, flags);
}

NKAPI HRSRC NKCALL NkFindResource(HNKLANG lang, const wchar_t* name, const wchar_t* type)
{
    return lang ? FindResourceW(lang->instance, name, type) : nullptr;
}

NKAPI const void* NKCALL NkLoadResource(HNKLANG lang, HRSRC resource)
{
    if (!lang || !resource)
        return nullptr;
    HGLOBAL data = LoadResource(lang->instance, resource);
    return data ? LockResource(data) : nullptr;
}

NKAPI DWORD NKCALL NkSizeofResource(HNKLANG lang, HRSRC resource)
{
    return lang && resource ? SizeofResource(lang->instance, resource) : 0;
}

NKAPI HRSRC NKCALL NkFindResourceMulti(HNKLANG lang, UINT id, const wchar_t* const* types, int32_t count,
                                       int32_t* matched)
{
    if (matched)
        *matched = -1;
    if (!lang || !types)
        return nullptr;
    for (int32_t i = 0; i < count; ++i) {
        if (!types[i])
            continue;
        if (HRSRC r = FindResourceW(lang->instance, MAKEINTRESOURCEW(id), types[i])) {
            if (matched)
                *matched = i;
            return r;
        }
    }
    return nullptr;
}

NKAPI HINSTANCE NKCALL NkFindResInstance(HINSTANCE fallback, HNKLANG lang, UINT id, UINT type)
{
    if (lang && FindResourceW(lang->instance, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(type)))
        return lang->instance;
    return fallback ? fallback : (lang ? lang->instance : nullptr);
}

NKAPI INT_PTR NKCALL NkDialogBoxParam(HNKLANG lang, UINT id, HWND parent, DLGPROC proc, LPARAM data)
{
    if (!lang)
        return -1;
    return DialogBoxParamW(lang->instance, MAKEINTRESOURCEW(id), parent, proc, data);
}

NKAPI HWND NKCALL NkCreateDialogParam(HNKLANG lang, UINT id, HWND owner, DLGPROC proc, LPARAM data)
{
    if (!lang)
        return nullptr;
    return CreateDialogParamW(lang->instance, MAKEINTRESOURCEW(id), owner, proc, data);
}
