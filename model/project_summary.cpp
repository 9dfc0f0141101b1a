/*
 * Keeps a project's summary texts in an unsorted heap array of id and string pairs, where the
 * array and each string are separate blocks that the summary owns.
 */
#include "model/project_summary.h"

#include "framework/mem.h"

#include <cstring>
#include <cwchar>

namespace {

int32_t Find(const tPROJECTSUMMARY* s, uint32_t id)
{
    for (int32_t i = 0; i < s->nCount; ++i)
        if (s->pItems[i].dwId == id)
            return i;
    return -1;
}

} // namespace

NKRESULT Summary_SetItem(tPROJECTSUMMARY* s, uint32_t id, const wchar_t* text)
{
    if (!s)
        return NK_E_POINTER;
    int32_t i = Find(s, id);
    if (!text || !*text) {
        if (i >= 0) {
            Mem_Free(s->pItems[i].pszText);
            // With 4 items and i = 1, the last two move down one place; the array keeps its size,
            // so it can stay allocated with a count of 0.
            std::memmove(&s->pItems[i], &s->pItems[i + 1], (s->nCount - i - 1) * sizeof(tPROJECTSUMMARYITEM));
            --s->nCount;
        }
        return NK_S_OK;
    }
    size_t n = std::wcslen(text) + 1;
    // Copying before anything is freed leaves the old item intact when memory runs out, and lets
    // the text be the item's own current string.
    auto* copy = static_cast<wchar_t*>(Mem_Alloc(n * sizeof(wchar_t)));
    if (!copy)
        return NK_E_OUTOFMEMORY;
    std::wmemcpy(copy, text, n);
    if (i < 0) {
        auto* grown = static_cast<tPROJECTSUMMARYITEM*>(Mem_Alloc((s->nCount + 1) * sizeof(tPROJECTSUMMARYITEM)));
        if (!grown) {
            Mem_Free(copy);
            return NK_E_OUTOFMEMORY;
        }
        if (s->nCount)
            std::memcpy(grown, s->pItems, s->nCount * sizeof(tPROJECTSUMMARYITEM));
        Mem_Free(s->pItems);
        s->pItems = grown;
        i = s->nCount++;
        s->pItems[i].dwId = id;
    } else {
        Mem_Free(s->pItems[i].pszText);
    }
    s->pItems[i].pszText = copy;
    return NK_S_OK;
}

const wchar_t* Summary_GetItem(const tPROJECTSUMMARY* s, uint32_t id)
{
    if (!s)
        return nullptr;
    int32_t i = Find(s, id);
    // The pointer is the summary's own string, valid until that item is set again or removed, or
    // the summary is freed.
    return i >= 0 ? s->pItems[i].pszText : nullptr;
}

void Summary_Free(tPROJECTSUMMARY* s)
{
    if (!s)
        return;
    for (int32_t i = 0; i < s->nCount; ++i)
        Mem_Free(s->pItems[i].pszText);
    Mem_Free(s->pItems);
    s->pItems = nullptr;
    s->nCount = 0;
}
