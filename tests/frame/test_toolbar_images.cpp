// The pictures of the program's toolbars and image lists: every button and every image it shows
// has a picture (no cell is one colour, neither empty nor a black square), drawn as the controls
// draw them and as the screen shows them.
#include "frame_fixture.h"

#include <commctrl.h>
#include <stdio.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "framework/command_icons.h"
#include "mediapool/mediapool_wnd.h"
#include "plugins/fxchain/fx_chain.h"
#include "resources/command_ids.h"
#include "shell/toolbar_buttons.h"
#include "shell/toolbars.h"

namespace {

// Pixels of a cell of a list drawn as a control draws it, over the button face.
std::vector<COLORREF> DrawCell(HIMAGELIST list, int index, UINT style)
{
    // Both start at zero, so a size query that fills in nothing ends in the empty result, which
    // callers read as "not drawn".
    int w = 0, h = 0;
    ImageList_GetIconSize(list, &w, &h);
    std::vector<COLORREF> out;
    if (w <= 0 || h <= 0)
        return out;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    // The negative height makes the rows run top down, and 32 bits a pixel leaves no padding
    // between them, so pixel (x, y) is at y * w + x.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT r = {0, 0, w, h};
    // The ground is painted first: an image that draws nothing leaves this single colour behind,
    // which is what OneColour detects.
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    ImageList_Draw(list, index, dc, 0, 0, style);
    // GDI may still hold the drawing calls in its batch; the bitmap's memory is only up to date
    // after the flush.
    GdiFlush();
    const auto* p = static_cast<const uint32_t*>(bits);
    // The mask drops the top byte, which is no part of the colour. The values stay in the bitmap's
    // order, 0xRRGGBB, while a real COLORREF is 0xBBGGRR; that makes no difference when pixels are
    // compared with each other, but a system colour must be swapped first.
    for (int i = 0; i < w * h; ++i)
        out.push_back(p[i] & 0xFFFFFF);
    // The bitmap has to leave the device context before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return out;
}

// An empty vector also counts as one colour, since the loop never runs; callers that need to tell
// "nothing drawn" apart test for empty first.
bool OneColour(const std::vector<COLORREF>& pixels)
{
    for (COLORREF c : pixels)
        if (c != pixels.front())
            return false;
    return true;
}

std::wstring ClassOf(HWND hwnd)
{
    wchar_t name[64] = L"";
    GetClassNameW(hwnd, name, 64);
    return name;
}

BOOL CALLBACK AddChild(HWND child, LPARAM p)
{
    reinterpret_cast<std::vector<HWND>*>(p)->push_back(child);
    return TRUE;
}

BOOL CALLBACK AddTop(HWND top, LPARAM p)
{
    reinterpret_cast<std::vector<HWND>*>(p)->push_back(top);
    // EnumChildWindows descends into grandchildren by itself, so AddChild only collects and does
    // not recurse.
    EnumChildWindows(top, AddChild, p);
    return TRUE;
}

// Every window of this thread: the top-level ones and all their children.
std::vector<HWND> ThreadWindows()
{
    std::vector<HWND> out;
    // The enumeration finishes before the call returns, so handing the callbacks a pointer to a
    // local vector is enough. Hidden windows are enumerated too.
    EnumThreadWindows(GetCurrentThreadId(), AddTop, reinterpret_cast<LPARAM>(&out));
    return out;
}

// Collects bad cells rather than asserting at each one, so that a single run names all of them;
// the test checks the collected result at the end.
class ToolbarImages : public FrameTest {
protected:
    std::vector<std::string> failures_;
    // Cells examined, good or bad. It lets a test show that it really looked at something, as an
    // empty failure list alone would not.
    int cells_ = 0;

    void LookAtList(const std::string& where, HIMAGELIST list, int index, UINT style = ILD_NORMAL)
    {
        // A control without a list of this kind is no failure, and it does not count as a cell.
        if (!list)
            return;
        ++cells_;
        const std::vector<COLORREF> px = DrawCell(list, index, style);
        if (px.empty() || OneColour(px)) {
            char line[200];
            snprintf(line, sizeof(line), "%s: image %d is %s", where.c_str(), index,
                     px.empty() ? "not drawn" : "all one colour");
            failures_.push_back(line);
        }
    }

    // Each button's image in the toolbar's normal, hot and disabled lists.
    void LookAtToolbar(const std::string& where, HWND tb)
    {
        const int n = static_cast<int>(SendMessageW(tb, TB_BUTTONCOUNT, 0, 0));
        HIMAGELIST lists[3] = {
            reinterpret_cast<HIMAGELIST>(SendMessageW(tb, TB_GETIMAGELIST, 0, 0)),
            reinterpret_cast<HIMAGELIST>(SendMessageW(tb, TB_GETHOTIMAGELIST, 0, 0)),
            reinterpret_cast<HIMAGELIST>(SendMessageW(tb, TB_GETDISABLEDIMAGELIST, 0, 0)),
        };
        for (int i = 0; i < n; ++i) {
            TBBUTTON b = {};
            SendMessageW(tb, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&b));
            // A separator's iBitmap is its width, not an image index. Negative values mean no
            // image or one supplied by callback, so there is no cell to draw.
            if ((b.fsStyle & BTNS_SEP) || b.iBitmap == I_IMAGENONE || b.iBitmap < 0)
                continue;
            char name[160];
            snprintf(name, sizeof(name), "%s button %d (command %d)", where.c_str(), i, b.idCommand);
            for (HIMAGELIST list : lists)
                LookAtList(name, list, b.iBitmap);
        }
    }

    // The toolbars and the lists of the list views, trees and tabs of every window shown.
    void LookAtWindows()
    {
        // Controls can share an image list; each list is examined once and reported under the
        // first control found with it. Toolbars do not go through this set.
        std::set<HIMAGELIST> seen;
        for (HWND hwnd : ThreadWindows()) {
            const std::wstring cls = ClassOf(hwnd);
            char where[160];
            snprintf(where, sizeof(where), "%ls %d of '%ls'", cls.c_str(), GetDlgCtrlID(hwnd),
                     [&] {
                         // Static because the pointer is used after the lambda has returned. It is
                         // cleared on each call so that an untitled window does not show the
                         // previous title.
                         static wchar_t title[80];
                         title[0] = 0;
                         GetWindowTextW(GetAncestor(hwnd, GA_ROOT), title, 80);
                         return title;
                     }());
            std::vector<HIMAGELIST> lists;
            if (cls == TOOLBARCLASSNAMEW) {
                // Toolbars are checked by button, not by list: only the images their buttons use
                // are drawn, each in up to three lists.
                LookAtToolbar(where, hwnd);
                continue;
            }
            if (cls == WC_LISTVIEWW) {
                // The Media Pool's thumbnails are drawn over a blank box of their own size.
                tMEDIAPOOLSTATE pool;
                // The state is read only after the call reports success. Just the normal list of
                // the pool's own list view is left out, and only in thumbnail view; its small and
                // state lists are still checked.
                const bool thumbnails = MediaPoolWnd_GetState(&pool) && pool.list == hwnd && pool.view == POOLVIEW_THUMBNAILS;
                for (int kind : {LVSIL_NORMAL, LVSIL_SMALL, LVSIL_STATE})
                    if (!(thumbnails && kind == LVSIL_NORMAL))
                        lists.push_back(ListView_GetImageList(hwnd, kind));
            }
            else if (cls == WC_TREEVIEWW)
                for (int kind : {TVSIL_NORMAL, TVSIL_STATE})
                    lists.push_back(TreeView_GetImageList(hwnd, kind));
            else if (cls == WC_TABCONTROLW)
                lists.push_back(TabCtrl_GetImageList(hwnd));
            else if (cls == WC_COMBOBOXEXW)
                lists.push_back(reinterpret_cast<HIMAGELIST>(SendMessageW(hwnd, CBEM_GETIMAGELIST, 0, 0)));
            for (HIMAGELIST list : lists) {
                if (!list || !seen.insert(list).second)
                    continue;
                for (int i = 0; i < ImageList_GetImageCount(list); ++i)
                    LookAtList(where, list, i);
            }
        }
    }

    std::string Failures() const
    {
        std::string all;
        for (const std::string& f : failures_)
            all += f + "\n";
        return all;
    }
};

} // namespace

// Opens as many windows with pictures as it can, then walks them all in one pass. Application
// toolbars are toggled only when they have no window, because toggling an open one would close it.
TEST_F(ToolbarImages, EveryToolbarAndImageListOfTheProgramHasAPictureInEveryCell)
{
    // Shows the frame without activating it.
    ShowWindow(frame_, SW_SHOWNA);
    Pump();
    // The application's toolbars, and the tool windows with toolbars and lists of their own.
    for (int index = 0; index <= TOOLBAR_LAST - TOOLBAR_MAIN; ++index)
        if (!Toolbar_GetWindow(TOOLBAR_MAIN + index))
            Toolbar_Toggle(frame_, index);
    for (int command : {ID_VIEW_MEDIA_POOL, ID_VIEW_TRIMMER, ID_VIEW_VIDEO_SCOPES, ID_VIEW_EXPLORER, ID_VIEW_MIXER,
                        ID_VIEW_TRANSITIONS, ID_VIEW_VIDEO_FX, ID_VIEW_MEDIA_GENERATORS, ID_VIEW_PLUG_IN_MANAGER,
                        ID_VIEW_VIDEO_PREVIEW, ID_VIEW_SURROUND_PANNER, ID_VIEW_EDIT_DETAILS}) {
        // Sent in the form of a menu choice: notification code and control handle are both zero.
        // Pumping after each command lets the new window handle its messages before the next one
        // opens.
        SendMessageW(frame_, WM_COMMAND, MAKEWPARAM(command, 0), 0);
        Pump();
    }
    // Every button a user can put on a toolbar (the Customize dialog offers the whole table), and
    // the chain windows' toolbars of each kind.
    HWND host = CreateWindowExW(0, L"STATIC", L"host", WS_POPUP, 0, 0, 800, 100, frame_, nullptr, nullptr, nullptr);
    int rows = 0;
    const TBBUTTON* table = Toolbar_GetButtonTable(&rows);
    HWND tip = nullptr;
    // Built from the whole table, so the walk meets buttons that no default toolbar need contain.
    // The host is never shown, but it is a top-level window of this thread and is therefore found.
    HWND all = Toolbar_Create(host, 4242, table, rows, &tip, 1);
    ASSERT_NE(nullptr, all);
    for (uint32_t kind : {uint32_t(FXCHAINWND_ASSIGNABLE), uint32_t(FXCHAINWND_TAKE), uint32_t(FXCHAINWND_TRACK)})
        ASSERT_NE(nullptr, FxChainWnd_CreateToolbar(host, kind));
    Pump();

    // Has to follow the creation of all the windows above, as it sees only those that exist now.
    LookAtWindows();
    // The looks buttons take on by state: Media FX while the media has effects, the strips' Mute and
    // Solo while on.
    const tCOMMANDICONS* icons = CommandIcons_Get();
    // The walk sees just the image a button carries at that moment, so these are drawn by index: 3
    // images in 3 lists, 9 cells.
    for (int image : {69, 65, 67})
        for (HIMAGELIST list : {icons->normal, icons->hot, icons->disabled})
            LookAtList("state image", list, image);
    // Missing lists are skipped silently, so without this lower bound the test could pass having
    // drawn nothing.
    EXPECT_GT(cells_, 200);
    EXPECT_TRUE(failures_.empty()) << failures_.size() << " cells without a picture:\n" << Failures();
    DestroyWindow(host);
}

TEST_F(ToolbarImages, AnImageWithoutAPictureLeavesTheGroundAsItWas)
{
    const tCOMMANDICONS* icons = CommandIcons_Get();
    ASSERT_NE(nullptr, icons->normal);
    // Takes the first index reported as having no picture; -1 remains if there is none, and the
    // assertion below then stops the test.
    int empty = -1;
    for (int i = 0; i < kCommandIconCount && empty < 0; ++i)
        if (!CommandIcons_HasPicture(i))
            empty = i;
    ASSERT_GE(empty, 0);
    // Six draws in all. ILD_NORMAL would fill in a background colour set on the list, while
    // ILD_TRANSPARENT ignores it; the ground must survive both.
    for (HIMAGELIST list : {icons->normal, icons->hot, icons->disabled})
        for (UINT style : {ILD_NORMAL, ILD_TRANSPARENT}) {
            const std::vector<COLORREF> px = DrawCell(list, empty, style);
            ASSERT_FALSE(px.empty());
            const COLORREF face = GetSysColor(COLOR_BTNFACE);
            // Red and blue are swapped to match DrawCell's order: a face of red 212, green 208,
            // blue 200 is the COLORREF 0xC8D0D4 but reads back as 0xD4D0C8. Together with the next
            // check this means every pixel is still the ground.
            EXPECT_EQ(RGB(GetBValue(face), GetGValue(face), GetRValue(face)), px.front()) << "image " << empty;
            EXPECT_TRUE(OneColour(px)) << "image " << empty;
        }
}

TEST_F(ToolbarImages, TheMediaPoolToolbarShowsEveryButtonsPictureOnTheScreen)
{
    SendMessageW(frame_, WM_COMMAND, MAKEWPARAM(ID_VIEW_MEDIA_POOL, 0), 0);
    Pump();
    tMEDIAPOOLSTATE state;
    ASSERT_TRUE(MediaPoolWnd_GetState(&state));
    HWND root = GetAncestor(state.window, GA_ROOT);
    SetWindowPos(root, HWND_TOP, 20, 20, 900, 420, SWP_SHOWWINDOW);
    Pump();
    HWND tb = state.toolbar;
    ASSERT_NE(nullptr, tb);
    // The toolbar as it paints itself, into a picture of its own.
    RECT client;
    GetClientRect(tb, &client);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), client.right, -client.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bmp);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    // The toolbar draws into the memory bitmap, so windows lying over it on the screen do not
    // affect the pixels.
    SendMessageW(tb, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
    GdiFlush();
    const auto* px = static_cast<const uint32_t*>(bits);
    // Optional: the file is written only when the variable is set, and the checks below do not
    // depend on it.
    if (const char* shot = std::getenv("TOVIN_POOL_TOOLBAR_SHOT")) {
        // A 32-bit file for the eye.
        BITMAPFILEHEADER fh = {0x4d42, 0, 0, 0, sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)};
        const DWORD bytes = static_cast<DWORD>(client.right * client.bottom * 4);
        // The pixels start after both headers, at 14 + 40 = 54 bytes. The info header keeps its
        // negative height, so the file is stored top down like the memory.
        fh.bfSize = fh.bfOffBits + bytes;
        if (FILE* f = fopen(shot, "wb")) {
            fwrite(&fh, sizeof(fh), 1, f);
            fwrite(&bi.bmiHeader, sizeof(bi.bmiHeader), 1, f);
            fwrite(px, 1, bytes, f);
            fclose(f);
        }
    }
    const int n = static_cast<int>(SendMessageW(tb, TB_BUTTONCOUNT, 0, 0));
    int buttons = 0;
    for (int i = 0; i < n; ++i) {
        TBBUTTON b = {};
        SendMessageW(tb, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&b));
        if (b.fsStyle & BTNS_SEP)
            continue;
        ++buttons;
        RECT r;
        SendMessageW(tb, TB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r));
        // The picture sits in the middle of the button: its central 12 by 12 pixels.
        const int cx = (r.left + r.right) / 2 - ((b.fsStyle & BTNS_DROPDOWN) ? 6 : 0), cy = (r.top + r.bottom) / 2;
        // For a drop-down button the centre is moved 6 pixels left, away from the arrow: with
        // edges at 0 and 36 it is 18 - 6 = 12, and columns 6 to 17 are sampled.
        std::vector<COLORREF> cell;
        int black = 0;
        for (int y = cy - 6; y < cy + 6; ++y)
            for (int x = cx - 6; x < cx + 6; ++x) {
                const uint32_t p = px[y * client.right + x] & 0xFFFFFF;
                cell.push_back(p);
                black += p == 0;
            }
        EXPECT_FALSE(OneColour(cell)) << "button " << i << " (command " << b.idCommand << ") shows no picture";
        // Of the 144 sampled pixels up to 99 may be black, which leaves room for dark outlines but
        // not for a filled square.
        EXPECT_LT(black, 100) << "button " << i << " (command " << b.idCommand << ") is a black square";
    }
    // Separators are not counted. The exact number also catches a toolbar with no buttons, for
    // which the loop would check nothing.
    EXPECT_EQ(14, buttons);
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
}
