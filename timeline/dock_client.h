// A tool window of the frame whose record rides on its dock item (the item's data). The record is
// made before the item; once the item is made it owns the record, and the kind's destroy op frees it.
#pragma once

#include "timeline/window_hooks.h"

// The record of an item, as its kind made it; null without an item.
template <class T>
T* DockClient_Record(const tDOCKITEM* item)
{
    return static_cast<T*>(WindowHook_DockItemData(item));
}

// The record of the window the frame's slot holds open; null when none is.
template <class T>
T* DockClient_RecordOfSlot(uint32_t slot)
{
    return DockClient_Record<T>(WindowHook_DockItemOfSlot(slot));
}

// Makes the tool window of a new record in its slot. The item takes the record: its destroy op frees
// it, also when making the window fails. Without a frame no item is made and freeRecord frees it here.
// clientBytes are the kind's own bytes after the item. The item, or null.
tDOCKITEM* DockClient_Create(uint32_t flags, void* record, void (*freeRecord)(void* record), const tDOCKITEMOPS* ops,
                             const wchar_t* title, const WINDOWPLACEMENT* placement, uint32_t slot,
                             int32_t clientBytes = 0);

// Whether a kind's create op may adopt the item: no other item of the kind holds its slot.
bool DockClient_SlotFree(const tDOCKITEM* item, uint32_t slot);

// The item's window and what the client procedure answers a message its record does not take.
LRESULT DockClient_DefProc(tDOCKITEM* item, UINT msg, WPARAM wParam, LPARAM lParam);

// Docking and floating give the item a new window: the client's own windows move into it (null ones
// are skipped). Whether any moved.
bool DockClient_MoveInto(HWND host, const HWND* windows, int count);
