// The file-properties dialog: the shell's context menu of the file's item in its namespace, and
// the "properties" command of it, which shows the shell's sheet.
#include "nkfileprops.h"

#include <ole2.h>
#include <shlobj.h>

static_assert(sizeof(tNKFILEPROPSINFO) == NKFILEPROPS_INFOSIZE, "the record is 64 bytes");

NKAPI int32_t NKCALL NkFileProperties(HWND owner, const tNKFILEPROPSINFO* info, uint32_t size)
{
    if (!info || size != NKFILEPROPS_INFOSIZE || info->kind != NKFILEPROPS_PATH || !info->path ||
        GetFileAttributesW(info->path) == INVALID_FILE_ATTRIBUTES)
        return 0;
    // The shell's objects want the apartment of the calling thread.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    LPITEMIDLIST pidl = nullptr;
    IShellFolder* parent = nullptr;
    IContextMenu* menu = nullptr;
    LPCITEMIDLIST child = nullptr;
    HRESULT hr = SHParseDisplayName(info->path, nullptr, &pidl, 0, nullptr);
    if (SUCCEEDED(hr))
        hr = SHBindToParent(pidl, IID_IShellFolder, reinterpret_cast<void**>(&parent), &child);
    if (SUCCEEDED(hr))
        hr = parent->GetUIObjectOf(owner, 1, &child, IID_IContextMenu, nullptr, reinterpret_cast<void**>(&menu));
    if (SUCCEEDED(hr) && menu) {
        CMINVOKECOMMANDINFO command = {};
        command.cbSize = sizeof(command);
        command.hwnd = owner;
        command.lpVerb = "properties";
        command.nShow = SW_SHOWNORMAL;
        hr = menu->InvokeCommand(&command);
    }
    if (menu)
        menu->Release();
    if (parent)
        parent->Release();
    if (pidl)
        CoTaskMemFree(pidl);
    if (SUCCEEDED(com))
        CoUninitialize();
    return SUCCEEDED(hr) && menu ? 1 : 0;
}
