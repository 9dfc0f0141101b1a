#include "model/model_util.h"

#include "model/app_state.h"
#include "nklist.h"
#include "include/prefs.h"
#include "include/project.h"
#include "include/track.h"

#include <cmath>
#include <cwctype>
#include <cwchar>

void Model_OrChanges(tPROJECT* project, uint32_t bits)
{
    // A change may give events what a fresh read showed none had (a new length alone gives none).
    if (project && (bits & ~PRJCHG_LENGTH) && project->dwFreshEvents.load(std::memory_order_relaxed))
        project->dwFreshEvents.store(0, std::memory_order_relaxed);
    if (project && project->pChangeWord)
        App_OrChanges(project->pChangeWord, bits);
}

void Model_OrGeneralChanges(uint32_t bits)
{
    App_OrChanges(&g_PendingChanges, bits);
}

int Model_LoadString(UINT id, wchar_t* buffer, int capacity)
{
    if (!buffer || capacity <= 0)
        return 0;
    buffer[0] = 0;
    int n = LoadStringW(GetModuleHandleW(nullptr), id, buffer, capacity);
    if (n < 0)
        n = 0;
    buffer[n < capacity ? n : capacity - 1] = 0;
    return n;
}

int Model_PrepareName(const wchar_t* name, wchar_t* buffer, int capacity)
{
    if (!buffer || capacity <= 0)
        return 0;
    buffer[0] = 0;
    if (!name)
        return 0;
    while (*name && std::iswspace(*name))
        ++name;
    int n = 0;
    for (; *name && n < capacity - 1; ++name)
        buffer[n++] = (*name < 0x20 || *name == 0x7F) ? L' ' : *name;
    while (n > 0 && std::iswspace(buffer[n - 1]))
        --n;
    buffer[n] = 0;
    return n;
}

namespace {

// Room for the cleaned form of any of the model's names.
constexpr int kNameRoom = 512;

// The cleaned form of the name, cut to maxChars, into clean; its length.
int CleanName(const wchar_t* name, int maxChars, wchar_t (&clean)[kNameRoom])
{
    return Model_PrepareName(name, clean, maxChars + 1 < kNameRoom ? maxChars + 1 : kNameRoom);
}

// A heap copy of the n characters of a cleaned name; null when memory is short (*failed set).
wchar_t* CopyName(const wchar_t* clean, int n, bool* failed)
{
    auto* copy = static_cast<wchar_t*>(Mem_Alloc((static_cast<size_t>(n) + 1) * sizeof(wchar_t)));
    if (!copy) {
        if (failed)
            *failed = true;
        return nullptr;
    }
    std::wmemcpy(copy, clean, static_cast<size_t>(n) + 1);
    return copy;
}

} // namespace

wchar_t* Model_DupName(const wchar_t* name, int maxChars, bool* failed)
{
    if (failed)
        *failed = false;
    wchar_t clean[kNameRoom];
    int n = CleanName(name, maxChars, clean);
    return n == 0 ? nullptr : CopyName(clean, n, failed);
}

void Model_FreeName(wchar_t*& name)
{
    if (name) {
        Mem_Free(name);
        name = nullptr;
    }
}

NKRESULT Model_NameChange(const wchar_t* current, const wchar_t* name, int maxChars, const wchar_t* meansNone,
                          wchar_t** copy)
{
    *copy = nullptr;
    wchar_t clean[kNameRoom];
    int n = CleanName(name, maxChars, clean);
    if (n > 0 && meansNone && std::wcscmp(clean, meansNone) == 0)
        n = 0;
    bool hasName = current && current[0];
    if (n == 0 ? !hasName : (hasName && std::wcscmp(current, clean) == 0))
        return NK_S_FALSE;
    if (n == 0)
        return NK_S_OK;
    bool failed = false;
    *copy = CopyName(clean, n, &failed);
    return failed ? NK_E_OUTOFMEMORY : NK_S_OK;
}

NKRESULT Model_CreateList(tNKLIST** list, int32_t itemSize, int32_t initial, int32_t growth, uint32_t flags)
{
    return NkList_CreateExZ(list, itemSize, initial, growth, flags, 0, nullptr, nullptr);
}

tMODELCOLOR Model_ColorFromPrefs(const tPREFCOLOR& c)
{
    return tMODELCOLOR{c.blue, c.green, c.red, c.alpha};
}

bool Model_IsFiniteColor(const float color[4])
{
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(color[i]))
            return false;
    return true;
}

bool Model_SameColor(const tMODELCOLOR& c, const float v[4])
{
    return c.b == v[0] && c.g == v[1] && c.r == v[2] && c.a == v[3];
}

namespace {

int HexDigit(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

// Reads n hexadecimal digits; false when one is not a digit.
bool ReadHex(const wchar_t*& p, int n, uint64_t* value)
{
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) {
        int d = HexDigit(*p);
        if (d < 0)
            return false;
        v = (v << 4) | static_cast<uint64_t>(d);
        ++p;
    }
    *value = v;
    return true;
}

} // namespace

bool Model_ParseClassId(const wchar_t* text, GUID* out)
{
    *out = GUID_NULL;
    if (!text)
        return false;
    const wchar_t* p = text;
    while (*p == L' ')
        ++p;
    bool braced = *p == L'{';
    if (braced)
        ++p;
    GUID g;
    uint64_t v = 0;
    if (!ReadHex(p, 8, &v) || *p++ != L'-')
        return false;
    g.Data1 = static_cast<uint32_t>(v);
    if (!ReadHex(p, 4, &v) || *p++ != L'-')
        return false;
    g.Data2 = static_cast<uint16_t>(v);
    if (!ReadHex(p, 4, &v) || *p++ != L'-')
        return false;
    g.Data3 = static_cast<uint16_t>(v);
    for (int i = 0; i < 8; ++i) {
        if (!ReadHex(p, 2, &v))
            return false;
        g.Data4[i] = static_cast<uint8_t>(v);
        if (i == 1 && *p++ != L'-')
            return false;
    }
    if (braced && *p++ != L'}')
        return false;
    while (*p == L' ')
        ++p;
    if (*p)
        return false;
    *out = g;
    return true;
}
