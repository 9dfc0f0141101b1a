// The pictures of the Media Pool's bins tree: the system's small folder (closed for a bin, open for
// the selected one), the search results' glass and the "All Media" picture.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <stdint.h>

enum : int {
    BINIMAGE_FOLDER = 0,
    BINIMAGE_FOLDEROPEN = 1,
    BINIMAGE_SEARCH = 2,
    BINIMAGE_ALLMEDIA = 3,
};

// Makes the image list, sets it on the tree and deletes all the tree's items; null when no list
// could be made (the tree then shows text only).
HIMAGELIST BinTree_InitImages(HWND tree);
// Takes the image list off the tree and destroys it.
void BinTree_FreeImages(HWND tree);
// The normal and selected pictures of a bin tree item of the kind.
void BinTree_ItemImages(int32_t kind, int* image, int* selected);
