/*
 * Builds the small icons of a tree view and picks the icon indexes for each kind of item.
 * BinTree_InitImages replaces the tree's list and empties the tree, so the items have to be added
 * after it. The tree does not destroy its list, so BinTree_FreeImages must run before the window
 * goes.
 */
#include "mediapool/bin_tree_view.h"

#include <shellapi.h>

#include "model/bin_tree.h"
#include "resources/mediapool_res.h"

namespace {

// With SHGFI_USEFILEATTRIBUTES the name need not exist on disk. The caller owns the icon.
HICON FolderIcon(bool open)
{
    SHFILEINFOW info = {};
    const UINT flags = SHGFI_ICON | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES | (open ? SHGFI_OPENICON : 0);
    if (SHGetFileInfoW(L"folder", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info, flags) && info.hIcon)
        return info.hIcon;
    return nullptr;
}

HICON ResourceIcon(UINT id, int cx, int cy)
{
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_ICON, cx, cy, 0));
}

} // namespace

HIMAGELIST BinTree_InitImages(HWND tree)
{
    if (!tree)
        return nullptr;
    BinTree_FreeImages(tree);
    TreeView_DeleteAllItems(tree);
    const int cx = GetSystemMetrics(SM_CXSMICON), cy = GetSystemMetrics(SM_CYSMICON);
    HIMAGELIST images = ImageList_Create(cx, cy, ILC_COLOR32 | ILC_MASK, 4, 0);
    if (!images)
        return nullptr;
    // In index order; a picture the system lacks falls back to the next best, so indexes hold.
    HICON closed = FolderIcon(false);
    HICON open = FolderIcon(true);
    HICON search = ResourceIcon(IDI_POOL_SEARCH, cx, cy);
    HICON all = ResourceIcon(IDI_POOL_ALLMEDIA, cx, cy);
    HICON fallback = all ? all : search;
    // If, for example, only the closed folder and the search icon load, the order is closed,
    // closed, search, search.
    HICON order[] = {closed ? closed : fallback, open ? open : closed ? closed : fallback, search ? search : fallback,
                     all ? all : fallback};
    bool whole = true;
    // A missing icon or a failed add makes the whole list fail, since later indexes would shift.
    for (HICON icon : order)
        whole = whole && icon && ImageList_AddIcon(images, icon) >= 0;
    // The image list keeps its own copies.
    for (HICON icon : {closed, open, search, all})
        if (icon)
            DestroyIcon(icon);
    if (!whole) {
        ImageList_Destroy(images);
        return nullptr;
    }
    TreeView_SetImageList(tree, images, TVSIL_NORMAL);
    return images;
}

void BinTree_FreeImages(HWND tree)
{
    if (!tree)
        return;
    if (HIMAGELIST old = TreeView_SetImageList(tree, nullptr, TVSIL_NORMAL))
        ImageList_Destroy(old);
}

void BinTree_ItemImages(int32_t kind, int* image, int* selected)
{
    int normal = BINIMAGE_FOLDER, chosen = BINIMAGE_FOLDEROPEN;
    if (kind == BINITEM_ALLMEDIA)
        normal = chosen = BINIMAGE_ALLMEDIA;
    else if (kind == BINITEM_SEARCH)
        normal = chosen = BINIMAGE_SEARCH;
    if (image)
        *image = normal;
    if (selected)
        *selected = chosen;
}
