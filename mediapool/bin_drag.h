// Bins dragged inside the Media Pool's tree (or to another running instance) by OLE drag and drop:
// the dragged bin travels as a bin transfer block; a drop copies or moves it.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <vector>

// The clipboard format of the block (registered by name, so no other program's data is taken for it).
UINT BinDrag_Format();
// Runs the drag of the block (copy and move offered); the effect the drop reported.
DWORD BinDrag_Run(std::vector<uint8_t> block);
// The tree's drop target: the hooks tell what the point means and do the drop.
struct tBINDROPHOOKS {
    void* context;
    // The effect a drop at the client point would have (DROPEFFECT_NONE, _COPY or _MOVE); highlights.
    DWORD (*hitTest)(void* context, POINT client, bool ctrl);
    // The drop of the block at the point with the effect; the effect done.
    DWORD (*drop)(void* context, POINT client, DWORD effect, const void* block, size_t size);
    void (*leave)(void* context);
};
// Registers the target for the window (undone by BinDrag_Revoke).
bool BinDrag_Register(HWND window, const tBINDROPHOOKS& hooks);
void BinDrag_Revoke(HWND window);
