/*
 * Hands a new record over to the hook that makes the dock item, and puts slot checks, default
 * message handling and the moving of child windows on top of the same item hooks.
 */
#include "timeline/dock_client.h"

tDOCKITEM* DockClient_Create(uint32_t flags, void* record, void (*freeRecord)(void* record), const tDOCKITEMOPS* ops,
                             const wchar_t* title, const WINDOWPLACEMENT* placement, uint32_t slot,
                             int32_t clientBytes)
{
    if (!record)
        return nullptr;
    // freeRecord runs on this path alone; past it the item answers for the record, and freeing it
    // here too would free it twice.
    if (!Windows_GetHooks()->pfnDockItemCreate) {
        if (freeRecord)
            freeRecord(record);
        return nullptr;
    }
    return WindowHook_DockItemCreate(flags, record, ops, title, placement, slot, 0, clientBytes, nullptr);
}

bool DockClient_SlotFree(const tDOCKITEM* item, uint32_t slot)
{
    const tDOCKITEM* holder = WindowHook_DockItemOfSlot(slot);
    return !holder || holder == item;
}

LRESULT DockClient_DefProc(tDOCKITEM* item, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(WindowHook_DockItemWindow(item), msg, wParam, lParam);
}

bool DockClient_MoveInto(HWND host, const HWND* windows, int count)
{
    bool moved = false;
    for (int i = 0; host && i < count; ++i)
        if (windows[i] && GetParent(windows[i]) != host) {
            SetParent(windows[i], host);
            moved = true;
        }
    return moved;
}
