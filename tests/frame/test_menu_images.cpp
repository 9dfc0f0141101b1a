// Menu images: the frame's menus and the timeline's popups show the toolbar images of their commands
// while they are open, drawn by the frame's menu manager, and give the items back when they close.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "frame_fixture.h"
#include "framework/command_icons.h"
#include "nkmenu.h"
#include "resources/command_ids.h"
#include "include/prefs.h"
#include "shell/mainframe.h"
#include "shell/mainframe_dock.h"
#include "shell/mainframe_menu.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"

namespace {

constexpr COLORREF kSaveBlue = RGB(40, 96, 204);     // the disk of the Save image
constexpr COLORREF kPasteOrange = RGB(232, 132, 32); // the board of the Paste image

int PositionOf(HMENU menu, UINT id)
{
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
        if (GetMenuItemID(menu, i) == id)
            return i;
    return -1;
}

MENUITEMINFOW ItemAt(HMENU menu, int position)
{
    MENUITEMINFOW mii = {sizeof(mii), MIIM_FTYPE | MIIM_DATA | MIIM_ID};
    GetMenuItemInfoW(menu, position, TRUE, &mii);
    return mii;
}

int OwnerDrawnCount(HMENU menu)
{
    int n = 0;
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
        n += (ItemAt(menu, i).fType & MFT_OWNERDRAW) != 0;
    return n;
}

int ImageOf(HMENU menu, UINT id)
{
    return NkMenuMan_GetItemImage(g_MainFrame->menuManager->Kernel(), menu, static_cast<UINT>(PositionOf(menu, id)));
}

// Pixels of a screen rectangle, top row first.
std::vector<COLORREF> Capture(const RECT& r, const char* bmpPath)
{
    const int w = r.right - r.left, h = r.bottom - r.top;
    std::vector<COLORREF> out;
    if (w <= 0 || h <= 0)
        return out;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    GdiFlush();
    const uint32_t* p = static_cast<const uint32_t*>(bits);
    out.resize(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = RGB((p[i] >> 16) & 0xFF, (p[i] >> 8) & 0xFF, p[i] & 0xFF);
    if (bmpPath) {
        // A 24-bit bottom-up file for the documentation.
        const int stride = (w * 3 + 3) & ~3;
        std::vector<BYTE> rows(static_cast<size_t>(stride) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const COLORREF c = out[static_cast<size_t>(y) * w + x];
                BYTE* d = &rows[static_cast<size_t>(h - 1 - y) * stride + x * 3];
                d[0] = GetBValue(c);
                d[1] = GetGValue(c);
                d[2] = GetRValue(c);
            }
        BITMAPINFOHEADER fileHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        BITMAPFILEHEADER fh = {0x4d42, 0, 0, 0, sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)};
        fh.bfSize = fh.bfOffBits + static_cast<DWORD>(rows.size());
        if (FILE* f = fopen(bmpPath, "wb")) {
            fwrite(&fh, sizeof(fh), 1, f);
            fwrite(&fileHeader, sizeof(fileHeader), 1, f);
            fwrite(rows.data(), 1, rows.size(), f);
            fclose(f);
        }
    }
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return out;
}

int CountColour(const std::vector<COLORREF>& pixels, COLORREF c)
{
    int n = 0;
    for (COLORREF p : pixels)
        n += p == c;
    return n;
}

// What a timer saw while a popup was open, and the popup it closed.
struct tOPENMENU {
    HMENU menu = nullptr;
    HWND owner = nullptr;
    int selectDown = 0;     // Down keys pressed before the picture is taken
    bool keysSent = false;
    int ownerDrawn = -1;
    std::vector<COLORREF> pixels;
    const char* shot = nullptr;
    UINT_PTR timer = 0;
    int ticks = 0;
    COLORREF want = 0;      // a colour the painted menu shows
    bool painted = false;
};
tOPENMENU g_Open;

// How many looks (a quarter of a second apart) the menu gets to show painted.
constexpr int kLookTicks = 40;

void CALLBACK LookAtOpenMenu(HWND, UINT, UINT_PTR, DWORD)
{
    ++g_Open.ticks;
    HWND popup = FindWindowW(L"#32768", nullptr);
    if (popup && IsWindowVisible(popup) && g_Open.selectDown > 0 && !g_Open.keysSent) {
        // The menu loop takes the keys from the queue and moves its selection.
        for (int i = 0; i < g_Open.selectDown; ++i)
            PostMessageW(g_Open.owner, WM_KEYDOWN, VK_DOWN, 0);
        g_Open.keysSent = true;
        return;
    }
    if (popup && IsWindowVisible(popup)) {
        if (g_Open.ownerDrawn < 0)
            g_Open.ownerDrawn = OwnerDrawnCount(g_Open.menu);
        UpdateWindow(popup);
        RECT r;
        GetWindowRect(popup, &r);
        g_Open.pixels = Capture(r, g_Open.shot);
        // On a loaded machine the screen may not show the painted menu yet: look again later.
        const bool painted = CountColour(g_Open.pixels, g_Open.want) > 0 &&
                             (g_Open.selectDown == 0 || CountColour(g_Open.pixels, GetSysColor(COLOR_HIGHLIGHT)) > 0);
        g_Open.painted = painted;
        if (!painted && g_Open.ticks <= kLookTicks)
            return;
    }
    if (g_Open.ownerDrawn >= 0 || g_Open.ticks > kLookTicks) {
        KillTimer(nullptr, g_Open.timer);
        EndMenu();
    }
}

// Opens a popup for real at a point of the owner, looks at it from a timer, and closes it.
void OpenAndLook(HWND owner, HMENU menu, COLORREF want, const char* shot, int selectDown = 0)
{
    // Another program's window taking the front can close the menu or keep it from opening (and
    // with it the selection keys): open it again, a few times at most, until it was seen painted.
    for (int attempt = 0; attempt < 4; ++attempt) {
        g_Open = tOPENMENU{};
        g_Open.want = want;
        g_Open.menu = menu;
        g_Open.owner = owner;
        g_Open.selectDown = selectDown;
        g_Open.shot = shot;
        SetForegroundWindow(owner);
        g_Open.timer = SetTimer(nullptr, 0, 250, LookAtOpenMenu);
        POINT pt = {40, 40};
        ClientToScreen(owner, &pt);
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, pt.x, pt.y, 0, owner, nullptr);
        KillTimer(nullptr, g_Open.timer);
        if (g_Open.painted)
            break;
        Sleep(200);
    }
}

// The messages a tool window's own procedure was given.
std::vector<UINT> g_ClientSaw;
const tDOCKITEMOPS* g_RealOps;

LRESULT SpyClient(tDOCKITEM* item, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_MEASUREITEM || msg == WM_DRAWITEM || msg == WM_INITMENUPOPUP || msg == WM_UNINITMENUPOPUP)
        g_ClientSaw.push_back(msg);
    if (g_RealOps && g_RealOps->wndProc)
        return g_RealOps->wndProc(item, msg, wParam, lParam);
    return DefWindowProcW(item->hwnd, msg, wParam, lParam);
}

class MenuImages : public FrameTest {
protected:
    HMENU File() { return GetSubMenu(GetMenu(frame_), 0); }
    void Init(HMENU popup, int windowMenu = 0)
    {
        SendMessageW(frame_, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), MAKELPARAM(0, windowMenu));
    }
    void Uninit(HMENU popup, int windowMenu = 0)
    {
        SendMessageW(frame_, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(popup), MAKELPARAM(0, windowMenu));
    }
};

} // namespace

TEST_F(MenuImages, CommandsShowTheImageOfTheirToolbarButton)
{
    struct Case {
        UINT command;
        int image;
    } cases[] = {
        {ID_FILE_OPEN, 1},     {ID_FILE_SAVE, 2},  {ID_FILE_SAVE_AS, 3}, {ID_FILE_RENDER_AS, 122},
        {ID_FILE_PROPERTIES, 7}, {31001, 43},       {31010, 40},          {32309, 29},
        {32311, 50},           {32722, 99},        {32744, 94},          // the keyframe and Trimmer rows
        {ID_FILE_EXIT, -1},    {0, -1},            {40300, -1},          {40500, -1}, {40501, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.image, MainFrame_MenuImageIndex(c.command)) << c.command;
}

TEST_F(MenuImages, AnOpeningPopupGetsImagesAndGivesThemBackWhenItCloses)
{
    ASSERT_NE(nullptr, g_MainFrame->menuManager);
    // The timeline's transport buttons made the images at its first paint; a popup that opens
    // after they are gone makes them again.
    CommandIcons_Free();
    EXPECT_EQ(nullptr, g_CommandIcons.normal);
    HMENU file = File();
    wchar_t before[64] = {};
    GetMenuStringW(file, ID_FILE_SAVE, before, 64, MF_BYCOMMAND);

    Init(file);
    const int items = GetMenuItemCount(file);   // after the frame prepared it
    ASSERT_GT(items, 5);
    EXPECT_EQ(items, OwnerDrawnCount(file));
    EXPECT_EQ(2, ImageOf(file, ID_FILE_SAVE));
    EXPECT_EQ(1, ImageOf(file, ID_FILE_OPEN));
    EXPECT_EQ(-1, ImageOf(file, ID_FILE_EXIT)) << "no toolbar button carries Exit";
    ASSERT_NE(nullptr, g_CommandIcons.normal);
    EXPECT_EQ(kCommandIconCount, ImageList_GetImageCount(g_CommandIcons.normal));
    EXPECT_TRUE(CommandIcons_HasPicture(2));

    Uninit(file);
    EXPECT_EQ(0, OwnerDrawnCount(file));
    wchar_t after[64] = {};
    GetMenuStringW(file, ID_FILE_SAVE, after, 64, MF_BYCOMMAND);
    EXPECT_STREQ(before, after);

    // The window menu keeps the system's look, and so does any menu opened as one.
    HMENU system = GetSystemMenu(frame_, FALSE);
    Init(system, 1);
    EXPECT_EQ(0, OwnerDrawnCount(system));
    Init(file, 1);
    EXPECT_EQ(0, OwnerDrawnCount(file));
}

TEST_F(MenuImages, FrameMeasuresAndDrawsItsMenuItems)
{
    HMENU file = File();
    Init(file);
    const MENUITEMINFOW save = ItemAt(file, PositionOf(file, ID_FILE_SAVE));
    MEASUREITEMSTRUCT mis = {ODT_MENU, 0, save.wID, 0, 0, save.dwItemData};
    EXPECT_EQ(TRUE, SendMessageW(frame_, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis)));
    EXPECT_GT(mis.itemWidth, 40u);
    EXPECT_GE(mis.itemHeight, 22u);

    const int w = static_cast<int>(mis.itemWidth), h = static_cast<int>(mis.itemHeight);
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bmp);
    DRAWITEMSTRUCT dis = {ODT_MENU, 0, save.wID, ODA_DRAWENTIRE, 0, reinterpret_cast<HWND>(file), dc, {0, 0, w, h},
                          save.dwItemData};
    EXPECT_EQ(TRUE, SendMessageW(frame_, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis)));
    GdiFlush();
    int blue = 0;
    const uint32_t* p = static_cast<const uint32_t*>(bits);
    for (int i = 0; i < w * h; ++i)
        blue += (p[i] & 0xFFFFFF) == 0x2860CC;
    EXPECT_GE(blue, 40) << "the Save image in its cell";
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);

    // An owner-drawn control of the frame's own is not the manager's.
    DRAWITEMSTRUCT button = dis;
    button.CtlType = ODT_BUTTON;
    button.itemData = 0;
    EXPECT_EQ(FALSE, SendMessageW(frame_, WM_DRAWITEM, 1, reinterpret_cast<LPARAM>(&button)));
    Uninit(file);
}

TEST_F(MenuImages, AColourChangeStartsTheManagerAfresh)
{
    HMENU file = File();
    Init(file);
    ASSERT_EQ(GetMenuItemCount(file), OwnerDrawnCount(file));
    SendMessageW(frame_, WM_SYSCOLORCHANGE, 0, 0);
    EXPECT_EQ(0, OwnerDrawnCount(file)) << "the old manager gave every item back";
    Init(file);
    EXPECT_EQ(GetMenuItemCount(file), OwnerDrawnCount(file));
    EXPECT_EQ(2, ImageOf(file, ID_FILE_SAVE));
    Uninit(file);
}

TEST_F(MenuImages, OpenMenusShowTheirImages)
{
    // The frame's File menu, opened for real: its items are drawn with their images.
    ShowWindow(frame_, SW_SHOWNA);
    Pump();
    HMENU file = File();
    OpenAndLook(frame_, file, kSaveBlue, std::getenv("TOVIN_MENU_SHOT"), 4);
    // A freshly booted prefix may open no popup for a window that never had the front.
    if (g_Open.ownerDrawn < 0)
        GTEST_SKIP() << "this desktop opens no popup menu";
    EXPECT_EQ(GetMenuItemCount(file), g_Open.ownerDrawn);
    ASSERT_FALSE(g_Open.pixels.empty()) << "the menu did not show";
    EXPECT_GT(CountColour(g_Open.pixels, kSaveBlue), 50);
    // The fourth item is selected: its face and frame in the selection colours of the new look.
    EXPECT_GT(CountColour(g_Open.pixels, GetSysColor(COLOR_HIGHLIGHT)), 100) << "the selection frame";
    EXPECT_EQ(0, OwnerDrawnCount(file)) << "given back when it closed";

    // A popup of the timeline, opened on its window.
    HMENU popup = CreatePopupMenu();
    AppendMenuW(popup, MF_STRING, ID_EDIT_CUT, L"Cu&t");
    AppendMenuW(popup, MF_STRING, ID_EDIT_COPY, L"&Copy");
    AppendMenuW(popup, MF_STRING, ID_EDIT_PASTE, L"&Paste");
    ASSERT_NE(nullptr, g_MainTrackView);
    OpenAndLook(g_MainTrackView->hwnd, popup, kPasteOrange, nullptr);
    EXPECT_EQ(3, g_Open.ownerDrawn);
    EXPECT_GT(CountColour(g_Open.pixels, kPasteOrange), 30);
    EXPECT_EQ(0, OwnerDrawnCount(popup));
    DestroyMenu(popup);
}

TEST_F(MenuImages, ToolWindowsOfferItemMessagesToTheManagerFirst)
{
    // The timeline's tool window, with a spy in place of its own procedure.
    tDOCKITEM* item = g_MainFrame->trackViewItem;
    ASSERT_NE(nullptr, item);
    HWND window = item->hwnd;
    g_RealOps = item->ops;
    tDOCKITEMOPS spy = *item->ops;
    spy.wndProc = SpyClient;
    item->ops = &spy;
    g_ClientSaw.clear();

    HMENU popup = CreatePopupMenu();
    AppendMenuW(popup, MF_STRING, ID_EDIT_CUT, L"Cu&t");
    AppendMenuW(popup, MF_OWNERDRAW, 41027, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(0x77)));
    SendMessageW(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
    EXPECT_EQ(std::vector<UINT>{WM_INITMENUPOPUP}, g_ClientSaw) << "the window prepares its menu first";
    EXPECT_EQ(2, OwnerDrawnCount(popup));
    EXPECT_EQ(14, NkMenuMan_GetItemImage(g_MainFrame->menuManager->Kernel(), popup, 0));

    // Its own item goes to it; the manager's does not.
    g_ClientSaw.clear();
    const MENUITEMINFOW cut = ItemAt(popup, 0);
    MEASUREITEMSTRUCT mine = {ODT_MENU, 0, cut.wID, 0, 0, cut.dwItemData};
    EXPECT_EQ(TRUE, SendMessageW(window, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mine)));
    EXPECT_GT(mine.itemWidth, 0u);
    EXPECT_TRUE(g_ClientSaw.empty());
    MEASUREITEMSTRUCT theirs = {ODT_MENU, 0, 41027, 0, 0, 0x77};
    SendMessageW(window, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&theirs));
    EXPECT_EQ(std::vector<UINT>{WM_MEASUREITEM}, g_ClientSaw);

    SendMessageW(window, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
    EXPECT_EQ(1, OwnerDrawnCount(popup)) << "only its own item stays owner-drawn";
    EXPECT_EQ(0x77u, ItemAt(popup, 1).dwItemData);
    SendMessageW(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), MAKELPARAM(0, 1));
    EXPECT_EQ(1, OwnerDrawnCount(popup)) << "a window menu";
    item->ops = g_RealOps;
    g_RealOps = nullptr;
    DestroyMenu(popup);
}

TEST_F(MenuImages, TheMenuLookFollowsItsPreference)
{
    tNKMENUMANINFO info = {};
    NkMenuMan_GetInfo(g_MainFrame->menuManager->Kernel(), &info);
    EXPECT_EQ(g_Prefs.newMenus, info.newMenus);
    const uint32_t saved = g_Prefs.newMenus;
    for (uint32_t look : {0u, 1u}) {
        g_Prefs.newMenus = look;
        SendMessageW(frame_, WM_SYSCOLORCHANGE, 0, 0);   // the skin is applied again, menu colours with it
        NkMenuMan_GetInfo(g_MainFrame->menuManager->Kernel(), &info);
        EXPECT_EQ(look, info.newMenus);
        for (uint32_t c : info.colors)
            EXPECT_EQ(NKMENU_COLOR_DEFAULT, c) << "the built-in skin leaves the colours to the manager";
    }
    g_Prefs.newMenus = saved;
}
