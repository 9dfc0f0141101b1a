#include "model/model_util.h"

#include "nklist.h"
#include "include/project.h"
#include "shell/shell.h"

#include <cwctype>
#include <cwchar>

void Model_OrChanges(tPROJECT* project, uint32_t bits)
{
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

wchar_t* Model_DupName(const wchar_t* name, int maxChars, bool* failed)
{
    if (failed)
        *failed = false;
    wchar_t clean[512];
    int cap = maxChars + 1 < 512 ? maxChars + 1 : 512;
    int n = Model_PrepareName(name, clean, cap);
    if (n == 0)
        return nullptr;
    auto* copy = static_cast<wchar_t*>(Mem_Alloc((static_cast<size_t>(n) + 1) * sizeof(wchar_t)));
    if (!copy) {
        if (failed)
            *failed = true;
        return nullptr;
    }
    std::wmemcpy(copy, clean, static_cast<size_t>(n) + 1);
    return copy;
}

void Model_FreeName(wchar_t*& name)
{
    if (name) {
        Mem_Free(name);
        name = nullptr;
    }
}

NKRESULT Model_CreateList(tNKLIST** list, int32_t itemSize, int32_t initial, int32_t growth, uint32_t flags)
{
    return NkList_CreateExZ(list, itemSize, initial, growth, flags, 0, nullptr, nullptr);
}
