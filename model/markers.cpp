#include "model/markers.h"

#include "framework/mem.h"
#include "nklist.h"

void MarkerList_Clear(tNKLIST* list)
{
    if (!list)
        return;
    for (int32_t i = 0; i < list->nCount; ++i) {
        auto* marker = static_cast<_nkmarker**>(list->pItems)[i];
        if (!marker)
            continue;
        Mem_Free(marker->pszSecond);
        marker->pszSecond = nullptr;
        Mem_Free(marker->pCdData);
        marker->pCdData = nullptr;
    }
    NkList_DeleteList(list, 0, -1, 1);
}
