#include "timeline/window_hooks.h"

namespace {

// Written once at start-up, before any window exists; read on the user-interface thread afterwards.
tWINDOWHOOKS g_Hooks;

} // namespace

void Windows_SetHooks(const tWINDOWHOOKS* hooks)
{
    g_Hooks = hooks ? *hooks : tWINDOWHOOKS{};
}

const tWINDOWHOOKS* Windows_GetHooks()
{
    return &g_Hooks;
}

tDOCKITEM* WindowHook_DockItemCreate(uint32_t flags, void* data, const tDOCKITEMOPS* ops, const wchar_t* title,
                                     const WINDOWPLACEMENT* placement, uint32_t slot, uint32_t reserved,
                                     int32_t clientBytes, void* param)
{
    if (!g_Hooks.pfnDockItemCreate)
        return nullptr;
    return g_Hooks.pfnDockItemCreate(flags, data, ops, title, placement, slot, reserved, clientBytes, param);
}

int WindowHook_ReadMetricBlock(int metric, void* buffer, int bytes)
{
    return g_Hooks.pfnReadMetricBlock ? g_Hooks.pfnReadMetricBlock(metric, buffer, bytes) : 0;
}

void WindowHook_WriteMetricBlock(int metric, const void* buffer, int bytes)
{
    if (g_Hooks.pfnWriteMetricBlock)
        g_Hooks.pfnWriteMetricBlock(metric, buffer, bytes);
}

HWND WindowHook_DockItemWindow(const tDOCKITEM* item)
{
    return g_Hooks.pfnDockItemWindow && item ? g_Hooks.pfnDockItemWindow(item) : nullptr;
}

void* WindowHook_DockItemData(const tDOCKITEM* item)
{
    return g_Hooks.pfnDockItemData && item ? g_Hooks.pfnDockItemData(item) : nullptr;
}

tDOCKITEM* WindowHook_DockItemOfSlot(uint32_t slot)
{
    return g_Hooks.pfnDockItemOfSlot ? g_Hooks.pfnDockItemOfSlot(slot) : nullptr;
}

void WindowHook_SetModelessDialog(HWND wnd)
{
    if (g_Hooks.pfnSetModelessDialog)
        (void)g_Hooks.pfnSetModelessDialog(wnd);
}

void WindowHook_ReleaseModelessDialog(HWND wnd)
{
    if (g_Hooks.pfnReleaseModelessDialog && wnd)
        g_Hooks.pfnReleaseModelessDialog(wnd);
}

void WindowHook_ToggleOpenDockItem(tDOCKITEM* item, int close)
{
    HWND h = WindowHook_DockItemWindow(item);
    if (!h)
        return;
    const bool docked = (GetWindowLongW(h, GWL_STYLE) & WS_CHILD) != 0;
    if (close || (!docked && GetForegroundWindow() == h)) {
        DestroyWindow(h);
    } else {
        WindowHook_DockItemActivate(item);
    }
}

void WindowHook_DockItemActivate(tDOCKITEM* item)
{
    if (g_Hooks.pfnDockItemActivate && item)
        g_Hooks.pfnDockItemActivate(item);
}

NKRESULT WindowHook_DockItemSavePlacement(tDOCKITEM* item, int metric)
{
    return g_Hooks.pfnDockItemSavePlacement && item ? g_Hooks.pfnDockItemSavePlacement(item, metric) : NK_E_FAIL;
}

int WindowHook_DockItemLoadPlacement(tDOCKITEM* item, int metric, WINDOWPLACEMENT* placement)
{
    return g_Hooks.pfnDockItemLoadPlacement && item ? g_Hooks.pfnDockItemLoadPlacement(item, metric, placement) : 1;
}

void WindowHook_DockItemSetClientSize(tDOCKITEM* item, int width, int height)
{
    if (g_Hooks.pfnDockItemSetClientSize && item)
        g_Hooks.pfnDockItemSetClientSize(item, width, height);
}

HDC WindowHook_DockItemBeginFilledPaint(tDOCKITEM* item, PAINTSTRUCT* ps, int sysColor, RECT* client)
{
    return g_Hooks.pfnDockItemBeginFilledPaint ? g_Hooks.pfnDockItemBeginFilledPaint(item, ps, sysColor, client)
                                               : nullptr;
}

uint32_t WindowHook_DockItemAddState(tDOCKITEM* item, uint32_t bits)
{
    return g_Hooks.pfnDockItemAddState && item ? g_Hooks.pfnDockItemAddState(item, bits) : 0;
}

void WindowHook_DockItemDrawEmptyText(tDOCKITEM* item, HDC dc, UINT stringId)
{
    if (g_Hooks.pfnDockItemDrawEmptyText)
        g_Hooks.pfnDockItemDrawEmptyText(item, dc, stringId);
}

void WindowHook_TimeChanged()
{
    if (g_Hooks.pfnTimeChanged)
        g_Hooks.pfnTimeChanged();
}

int WindowHook_OpenInAudioEditor(const wchar_t* path, int64_t start, int64_t length, uint32_t flags)
{
    return g_Hooks.pfnOpenInAudioEditor ? g_Hooks.pfnOpenInAudioEditor(path, start, length, flags) : 0;
}

int WindowHook_ToolbarButtons(int layout, TBBUTTON* records, int capacity)
{
    return g_Hooks.pfnToolbarButtons ? g_Hooks.pfnToolbarButtons(layout, records, capacity) : 0;
}

int WindowHook_ToolbarCommandText(int command, wchar_t* text, int capacity)
{
    if (g_Hooks.pfnToolbarCommandText)
        return g_Hooks.pfnToolbarCommandText(command, text, capacity);
    if (text && capacity > 0)
        text[0] = 0;
    return 0;
}

int WindowHook_DropSiteDragEnter(void* openList, int sourceSlot)
{
    return g_Hooks.pfnDropSiteDragEnter ? g_Hooks.pfnDropSiteDragEnter(openList, sourceSlot) : 0;
}

LRESULT WindowHook_DropSiteDragOver(void* openList, int x, int y)
{
    return g_Hooks.pfnDropSiteDragOver ? g_Hooks.pfnDropSiteDragOver(openList, x, y) : 32648;
}

void WindowHook_DropSiteDragLeave()
{
    if (g_Hooks.pfnDropSiteDragLeave)
        g_Hooks.pfnDropSiteDragLeave();
}

NKRESULT WindowHook_DropSiteDrop(void* openList, int x, int y, int rightButton)
{
    return g_Hooks.pfnDropSiteDrop ? g_Hooks.pfnDropSiteDrop(openList, x, y, rightButton) : NK_E_FAIL;
}

int WindowHook_OpenInImageEditor(const wchar_t* path)
{
    return g_Hooks.pfnOpenInImageEditor ? g_Hooks.pfnOpenInImageEditor(path) : 0;
}

NKRESULT WindowHook_OpenFileList(void* openList)
{
    return g_Hooks.pfnOpenFileList ? g_Hooks.pfnOpenFileList(openList) : NK_E_FAIL;
}

NKRESULT WindowHook_ReplaceOrRenameMedia(tMEDIA* media, int32_t* mediaId, const wchar_t* newName, int withUndo)
{
    return g_Hooks.pfnReplaceOrRenameMedia ? g_Hooks.pfnReplaceOrRenameMedia(media, mediaId, newName, withUndo)
                                           : NK_E_FAIL;
}

void WindowHook_SetDefaultTrackProperties(tTRACK* track)
{
    if (g_Hooks.pfnSetDefaultTrackProperties)
        g_Hooks.pfnSetDefaultTrackProperties(track);
}

void WindowHook_ErrorBox(HWND owner, UINT style, int context, NKRESULT result, const wchar_t* detail)
{
    if (g_Hooks.pfnErrorBox)
        g_Hooks.pfnErrorBox(owner, style, context, result, detail);
}

int WindowHook_MsgBox(HWND owner, UINT style, const wchar_t* text)
{
    return g_Hooks.pfnMsgBox ? g_Hooks.pfnMsgBox(owner, style, text) : 0;
}

int WindowHook_LoadString(UINT id, wchar_t* buffer, int capacity)
{
    if (g_Hooks.pfnLoadString)
        return g_Hooks.pfnLoadString(id, buffer, capacity);
    if (buffer && capacity > 0)
        buffer[0] = 0;
    return 0;
}

bool WindowHook_FrameOpen()
{
    return g_Hooks.pfnFrameOpen && g_Hooks.pfnFrameOpen();
}

HWND WindowHook_FrameWindow()
{
    return g_Hooks.pfnFrameWindow ? g_Hooks.pfnFrameWindow() : nullptr;
}

HWND WindowHook_NotifyWindow()
{
    return g_Hooks.pfnNotifyWindow ? g_Hooks.pfnNotifyWindow() : nullptr;
}

int WindowHook_SetIdleHook(int (*fn)(MSG* msg, void* data), void* data)
{
    return g_Hooks.pfnSetIdleHook ? g_Hooks.pfnSetIdleHook(fn, data) : 0;
}

bool WindowHook_IsIdleHook(int (*fn)(MSG* msg, void* data), void* data)
{
    return g_Hooks.pfnIsIdleHook && g_Hooks.pfnIsIdleHook(fn, data);
}

void WindowHook_SetMouseLeaveOwner(HWND window)
{
    if (g_Hooks.pfnSetMouseLeaveOwner)
        g_Hooks.pfnSetMouseLeaveOwner(window);
}

HWND WindowHook_GetMouseLeaveOwner()
{
    return g_Hooks.pfnGetMouseLeaveOwner ? g_Hooks.pfnGetMouseLeaveOwner() : nullptr;
}

void WindowHook_MenuAddButtons(HMENU menu, LPARAM lParam)
{
    if (g_Hooks.pfnMenuAddButtons)
        g_Hooks.pfnMenuAddButtons(menu, lParam);
}

void WindowHook_MenuFreeButtons(HMENU menu, LPARAM lParam)
{
    if (g_Hooks.pfnMenuFreeButtons)
        g_Hooks.pfnMenuFreeButtons(menu, lParam);
}

bool WindowHook_MenuOwnerDraw(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    return g_Hooks.pfnMenuOwnerDraw && g_Hooks.pfnMenuOwnerDraw(window, msg, wParam, lParam, result);
}

bool WindowHook_MenuMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    switch (msg) {
    case WM_INITMENUPOPUP:
        WindowHook_MenuAddButtons(reinterpret_cast<HMENU>(wParam), lParam);
        return false;
    case WM_UNINITMENUPOPUP:
        WindowHook_MenuFreeButtons(reinterpret_cast<HMENU>(wParam), lParam);
        return false;
    case WM_MEASUREITEM:
    case WM_DRAWITEM:
    case WM_MENUCHAR:
        return WindowHook_MenuOwnerDraw(window, msg, wParam, lParam, result);
    default:
        return false;
    }
}
