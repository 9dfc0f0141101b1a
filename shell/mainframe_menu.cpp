// The frame's menu manager: the kernel's manager with the command images of the toolbars.
#include "shell/mainframe_menu.h"

#include <new>

#include "framework/command_icons.h"
#include "include/prefs.h"
#include "nkmenu.h"
#include "resources/command_ids.h"
#include "shell/dispatch_unbuilt.h"
#include "shell/mainframe.h"
#include "shell/toolbar_buttons.h"

namespace {

// The skin's twelve menu colours; the built-in skin leaves each to the manager (system colours).
constexpr uint32_t kSkinMenuColors[NKMENU_CLR_COUNT] = {
    NKMENU_COLOR_DEFAULT, NKMENU_COLOR_DEFAULT, NKMENU_COLOR_DEFAULT, NKMENU_COLOR_DEFAULT,
    NKMENU_COLOR_DEFAULT, NKMENU_COLOR_DEFAULT, NKMENU_COLOR_DEFAULT, NKMENU_COLOR_DEFAULT,
    NKMENU_COLOR_DEFAULT, NKMENU_COLOR_DEFAULT, NKMENU_COLOR_DEFAULT, NKMENU_COLOR_DEFAULT,
};

// The base manager asks for a command's image through this override, which also hands it the image
// lists on first need.
class CMainMenuManager final : public CNkMenuManager {
public:
    int MenuMan_GetImageIndex(UINT command) override
    {
        // A negative index means no image, so a menu without any command images does not cause the
        // lists to be loaded.
        const int image = MainFrame_MenuImageIndex(command);
        // The images are drawn the first time a menu needs one, not at start-up.
        if (image >= 0 && !m_imagesGiven) {
            const tCOMMANDICONS* icons = CommandIcons_Get();
            const tNKMENUIMAGES images = {icons->iconWidth, icons->iconHeight, icons->normal, icons->hot,
                                          icons->disabled};
            SetImages(&images);
            m_imagesGiven = true;
        }
        return image;
    }

private:
    // Set once per manager object, so the lists are handed over a single time.
    bool m_imagesGiven = false;
};

// Null before the frame exists, before its manager is created and after it is destroyed; callers
// check for it.
CNkMenuManager* Manager()
{
    return g_MainFrame ? g_MainFrame->menuManager : nullptr;
}

} // namespace

int MainFrame_MenuImageIndex(UINT command)
{
    if (command == 0)
        return -1;
    // A script command carries its script's own image, when it has one.
    if (command >= ID_SCRIPT_FIRST && command <= ID_SCRIPT_LAST) {
        // Script images are numbered after the built-in ones. An index below kCommandIconCount
        // therefore counts as no image: with a count of 100, 99 gives -1 and 100 is passed on.
        const int image = ScriptTable_GetImage(static_cast<int>(command));
        return image >= kCommandIconCount ? image : -1;
    }
    return Toolbar_GetCommandImage(static_cast<int>(command));
}

bool MainFrame_CreateMenuManager(tMAINFRAME* frame)
{
    auto* manager = new (std::nothrow) CMainMenuManager();
    // On any failure the object is deleted and frame->menuManager is left untouched; deleting null
    // is harmless.
    if (!manager || !manager->Kernel() || manager->MenuMan_Init() < 0) {
        delete manager;
        return false;
    }
    frame->menuManager = manager;
    // Must follow the assignment above, since the colours are applied through frame->menuManager
    // and skipped while it is null.
    MainFrame_ApplyMenuColors(frame);
    return true;
}

void MainFrame_DestroyMenuManager(tMAINFRAME* frame)
{
    if (!frame || !frame->menuManager)
        return;
    frame->menuManager->MenuMan_DeInit();
    delete frame->menuManager;
    // Cleared so that later menu messages find no manager and a second call does nothing.
    frame->menuManager = nullptr;
}

// Reads g_Prefs.newMenus at the time of the call, so a changed preference reaches the manager only
// when this runs again.
void MainFrame_ApplyMenuColors(tMAINFRAME* frame)
{
    if (!frame || !frame->menuManager)
        return;
    tNKMENUMANINFO info = {};
    info.newMenus = g_Prefs.newMenus;
    for (int i = 0; i < NKMENU_CLR_COUNT; ++i)
        info.colors[i] = kSkinMenuColors[i];
    frame->menuManager->MenuMan_SetInfo(&info);
}

void MainFrame_RefreshMenuManager(tMAINFRAME* frame)
{
    if (!frame || !frame->menuManager)
        return;
    // Restarts the same object, so pointers to it stay valid, then refreshes the menu bar when the
    // window exists.
    frame->menuManager->MenuMan_DeInit();
    frame->menuManager->MenuMan_Init();
    if (frame->hwnd)
        frame->menuManager->RefreshMenus(GetMenu(frame->hwnd));
}

void MainFrame_MenuAddButtons(HMENU menu, LPARAM lParam)
{
    // In the lParam of WM_INITMENUPOPUP a nonzero high word marks the window menu, which is left
    // to the system. MainFrame_MenuFreeButtons makes the same test, so buttons are freed for the
    // same menus they were added to.
    if (HIWORD(lParam) != 0)
        return;
    if (CNkMenuManager* manager = Manager())
        manager->AddButtons(menu, 1);
}

void MainFrame_MenuFreeButtons(HMENU menu, LPARAM lParam)
{
    if (HIWORD(lParam) != 0)
        return;
    if (CNkMenuManager* manager = Manager())
        manager->FreeButtons(menu, 1);
}

// True means the message was dealt with and result, if given, holds the answer. On false result is
// not written, and the caller goes on with its own handling.
bool MainFrame_MenuOwnerDraw(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    CNkMenuManager* manager = Manager();
    if (!manager)
        return false;
    LRESULT answer = 0;
    bool handled = false;
    switch (msg) {
    case WM_MEASUREITEM:
        handled = manager->OnMeasureItem(window, reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)) != 0;
        answer = TRUE;
        break;
    case WM_DRAWITEM:
        handled = manager->OnDrawItem(window, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)) != 0;
        answer = TRUE;
        break;
    case WM_MENUCHAR:
        // Keys pressed in the window menu are not the manager's to answer.
        if (HIWORD(wParam) & MF_SYSMENU)
            return false;
        answer = manager->OnMenuChar(LOWORD(wParam), reinterpret_cast<HMENU>(lParam));
        // A zero answer means the manager found no match for the key, so the message counts as
        // unhandled.
        handled = answer != 0;
        break;
    default:
        return false;
    }
    if (handled && result)
        *result = answer;
    return handled;
}
