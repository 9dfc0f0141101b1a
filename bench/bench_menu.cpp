// Times what a menu costs the first time and every time it opens: drawing the command images (done
// on the first menu that needs one), a popup of 17 items taking and giving back its images, and
// measuring and drawing each item. Medians of repeated runs.
#include "bench/bench_clock.h"
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <vector>

#include "framework/command_icons.h"
#include "nkmenu.h"
#include "shell/mainframe_menu.h"

namespace {

// Drives a menu manager by hand, with no menu window on screen. Real popup menus are built, the
// manager is given the command images, and its measure and draw handlers are called with
// structures filled in here. AddButtons comes before the items are measured or drawn, because the
// item data passed to the handlers is read back from the menu after it; FreeButtons ends that use.
// Times are gathered in seconds, reduced to a median and scaled only when printed.
class CBenchManager : public CNkMenuManager {
public:
    int MenuMan_GetImageIndex(UINT command) override { return MainFrame_MenuImageIndex(command); }
    void Give(const tNKMENUIMAGES* images) { SetImages(images); }
};

// Takes its own copy, so the sort leaves the caller's order alone. Of 21 values it returns the one
// at index 10, the middle; of 2,000 the one at index 1000, the upper of the two middle ones. The
// list must not be empty.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A popup like the File menu: commands with images, without, separators.
HMENU MakePopup()
{
    // A null text makes the row a separator: 14 commands and 3 separators here. The caller owns
    // the finished menu and has to destroy it.
    struct Row {
        UINT id;
        const wchar_t* text;
    } rows[] = {
        {32129, L"&New...\tCtrl+N"}, {32130, L"&Open...\tCtrl+O"}, {32131, L"&Close"}, {32132, L"&Save\tCtrl+S"},
        {32133, L"Save &As..."},     {32134, L"&Render As..."},    {0, nullptr},      {32866, L"&Import Media..."},
        {32186, L"&Capture Video..."}, {32865, L"Get &Photo..."}, {32622, L"E&xtract Audio from CD..."},
        {40047, L"Get Media from the &Web..."}, {0, nullptr},      {32141, L"Propert&ies..."}, {0, nullptr},
        {32142, L"E&xit"},           {32155, L"New"},
    };
    HMENU menu = CreatePopupMenu();
    for (const Row& r : rows)
        AppendMenuW(menu, r.text ? MF_STRING : MF_SEPARATOR, r.id, r.text);
    return menu;
}

} // namespace

int main()
{
    // The images: the first menu's cost, drawn again after each free.
    std::vector<double> build;
    for (int i = 0; i < 21; ++i) {
        // Freed before the clock starts, so that only the drawing is timed.
        CommandIcons_Free();
        const double t0 = Now();
        CommandIcons_Get();
        build.push_back(Now() - t0);
    }
    // The image lists handed to the manager come from this record, so the icons are not freed
    // again until the manager has been shut down.
    const tCOMMANDICONS* icons = CommandIcons_Get();
    std::printf("bench_menu: command images drawn  %7.2f ms (%d images in 3 lists, median of %zu)\n",
                Median(build) * 1e3, kCommandIconCount, build.size());

    CBenchManager manager;
    manager.MenuMan_Init();
    const tNKMENUIMAGES images = {icons->iconWidth, icons->iconHeight, icons->normal, icons->hot, icons->disabled};
    manager.Give(&images);
    HMENU menu = MakePopup();
    const int items = GetMenuItemCount(menu);

    std::vector<double> openClose;
    for (int i = 0; i < 2000; ++i) {
        const double t0 = Now();
        // Taking and giving back are paired within a round, so each round starts from a menu
        // without images.
        manager.AddButtons(menu, 1);
        manager.FreeButtons(menu, 1);
        openClose.push_back(Now() - t0);
    }
    std::printf("bench_menu: popup takes and gives back images %7.1f us (%d items)\n", Median(openClose) * 1e6,
                items);

    // Measuring and drawing every item of the open popup into a 32-bit surface, as the menu window does.
    manager.AddButtons(menu, 1);
    BITMAPINFO bi = {};
    // The negative height makes the surface top-down. It is the size of one item, 300 x 24, and
    // every item is drawn over the one before.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 300, -24, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP surface = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, surface);
    std::vector<double> measure, draw;
    for (int round = 0; round < 300; ++round) {
        double m = 0, d = 0;
        for (int i = 0; i < items; ++i) {
            MENUITEMINFOW mii = {sizeof(mii), MIIM_ID | MIIM_DATA};
            // TRUE looks the item up by position; the separators share id 0 and could not be told
            // apart by command.
            GetMenuItemInfoW(menu, i, TRUE, &mii);
            MEASUREITEMSTRUCT mis = {ODT_MENU, 0, mii.wID, 0, 0, mii.dwItemData};
            double t0 = Now();
            manager.OnMeasureItem(nullptr, &mis);
            m += Now() - t0;
            // The item at index 3, Save, is drawn as selected, so that the highlighted drawing is
            // part of the average.
            DRAWITEMSTRUCT dis = {ODT_MENU, 0, mii.wID, ODA_DRAWENTIRE, i == 3 ? (UINT)ODS_SELECTED : 0u,
                                  reinterpret_cast<HWND>(menu), dc, {0, 0, 300, 24}, mii.dwItemData};
            t0 = Now();
            manager.OnDrawItem(nullptr, &dis);
            // GDI may hold drawing calls back in a batch; flushing inside the timed span charges
            // them to the item that made them.
            GdiFlush();
            d += Now() - t0;
        }
        // One round gives one mean per item, separators included: 170 us over 17 items counts as
        // 10 us. The whole-popup figure multiplies by the item count again.
        measure.push_back(m / items);
        draw.push_back(d / items);
    }
    std::printf("bench_menu: measure one item %7.1f us, draw one item %7.1f us (whole popup %.2f ms)\n",
                Median(measure) * 1e6, Median(draw) * 1e6, (Median(measure) + Median(draw)) * items * 1e3);
    manager.FreeButtons(menu, 1);

    // A long popup (a script menu of 200 scripts): opening, and measuring and drawing all of it.
    HMENU longMenu = CreatePopupMenu();
    for (int i = 0; i < 200; ++i) {
        wchar_t text[32];
        swprintf(text, 32, L"Script &%d", i);
        AppendMenuW(longMenu, MF_STRING, 40300 + i, text);
    }
    std::vector<double> longOpen, longPaint;
    for (int round = 0; round < 15; ++round) {
        double t0 = Now();
        manager.AddButtons(longMenu, 1);
        longOpen.push_back(Now() - t0);
        t0 = Now();
        // Unlike the loop above, this span also covers the menu lookups, and GDI is flushed once
        // after all 200 items.
        for (int i = 0; i < 200; ++i) {
            MENUITEMINFOW mii = {sizeof(mii), MIIM_ID | MIIM_DATA};
            GetMenuItemInfoW(longMenu, i, TRUE, &mii);
            MEASUREITEMSTRUCT mis = {ODT_MENU, 0, mii.wID, 0, 0, mii.dwItemData};
            manager.OnMeasureItem(nullptr, &mis);
            DRAWITEMSTRUCT dis = {ODT_MENU, 0, mii.wID, ODA_DRAWENTIRE, 0, reinterpret_cast<HWND>(longMenu), dc,
                                  {0, 0, 300, 24}, mii.dwItemData};
            manager.OnDrawItem(nullptr, &dis);
        }
        GdiFlush();
        longPaint.push_back(Now() - t0);
        // Given back outside both timed spans, so that the next round's AddButtons meets the menu
        // without images again.
        manager.FreeButtons(longMenu, 1);
    }
    std::printf("bench_menu: 200-item popup opens in %7.2f ms, measured and drawn in %7.2f ms\n",
                Median(longOpen) * 1e3, Median(longPaint) * 1e3);
    DestroyMenu(longMenu);
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first. The menus belong to no window and have to be destroyed explicitly.
    SelectObject(dc, old);
    DeleteObject(surface);
    DeleteDC(dc);
    DestroyMenu(menu);
    manager.MenuMan_DeInit();
    CommandIcons_Free();
    return 0;
}
