// The kernel's menu manager: which items of a popup it takes over and gives back, how it measures
// and draws them (read back from a bitmap), and the keys of the items it draws.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nkmenu.h"

namespace {

// kSave stands on two items, one in the popup and one in its submenu, so the tests address items
// by position rather than by command.
constexpr UINT kSave = 100, kOpen = 101, kPlain = 102, kTheirs = 103, kChecked = 104, kRadio = 105;
// Plain solid colours that no look colour set in these tests repeats, so pixels counted in them
// can only come from an image.
constexpr COLORREF kImageRed = RGB(220, 0, 0);
constexpr COLORREF kImageBlue = RGB(0, 0, 220);

// Commands 100 and 104 have image 0; 101 image 1 (a plain image list of two solid squares).
class CTestManager : public CNkMenuManager {
public:
    // -1 means the command has no image. The tests see the same number again through
    // NkMenuMan_GetItemImage, so this mapping and the table of expected images must change
    // together.
    int MenuMan_GetImageIndex(UINT command) override
    {
        ++asked;
        if (command == kSave || command == kChecked)
            return 0;
        return command == kOpen ? 1 : -1;
    }
    // The return value is the number of accelerators found. Only kPlain gets one, Ctrl+P, and only
    // while withKey is set, which lets a test measure the same item without and with a key.
    int MenuMan_GetAcceleratorInfo(UINT command, ACCEL* accel) override
    {
        if (command != kPlain || !withKey)
            return 0;
        accel->fVirt = FVIRTKEY | FCONTROL;
        accel->key = 'P';
        accel->cmd = static_cast<WORD>(command);
        return 1;
    }
    void GiveImages(const tNKMENUIMAGES* images) { SetImages(images); }
    int asked = 0;
    bool withKey = false;
};

// Builds a list whose image 0 is the first colour and image 1 the second, since ImageList_Add
// appends in order. The caller owns the list; TearDown destroys both that SetUp makes.
HIMAGELIST SolidList(COLORREF first, COLORREF second)
{
    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR24, 2, 0);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    for (COLORREF c : {first, second}) {
        // Made from the screen DC, because a fresh memory DC holds a monochrome bitmap and one
        // compatible with it would lose the colours.
        HBITMAP b = CreateCompatibleBitmap(screen, 16, 16);
        HGDIOBJ old = SelectObject(dc, b);
        RECT r = {0, 0, 16, 16};
        HBRUSH brush = CreateSolidBrush(c);
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        // The bitmap must leave the DC before ImageList_Add reads it and before it is deleted. The
        // list takes a copy, so deleting the bitmap straight afterwards is fine.
        SelectObject(dc, old);
        ImageList_Add(list, b, nullptr);
        DeleteObject(b);
    }
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return list;
}

// Gives the tests one popup with fixed positions: 0 Save, 1 Open, 2 separator, 3 Plain, 4 the
// owner's own, 5 Checked, 6 Radio, 7 the submenu. Inserting an item in SetUp shifts the numbers
// used throughout the tests.
class MenuManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, mm_.MenuMan_Init());
        normal_ = SolidList(kImageRed, RGB(0, 200, 0));
        // Blue at both indices, so an item drawn from the disabled list is told from a normal one
        // by colour alone.
        disabled_ = SolidList(kImageBlue, kImageBlue);
        const tNKMENUIMAGES images = {16, 16, normal_, normal_, disabled_};
        mm_.GiveImages(&images);
        menu_ = CreatePopupMenu();
        AppendMenuW(menu_, MF_STRING, kSave, L"&Save\tCtrl+S");
        AppendMenuW(menu_, MF_STRING, kOpen, L"&Open...");
        AppendMenuW(menu_, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu_, MF_STRING, kPlain, L"&Plain item");
        // For an owner-drawn item the last argument is its item data, not a text; 0x5151 marks the
        // item as another's and must never change.
        AppendMenuW(menu_, MF_OWNERDRAW, kTheirs, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(0x5151)));
        AppendMenuW(menu_, MF_STRING | MF_CHECKED, kChecked, L"&Checked");
        AppendMenuW(menu_, MF_STRING, kRadio, L"&Radio");
        sub_ = CreatePopupMenu();
        AppendMenuW(sub_, MF_STRING, kSave, L"Save &too");
        AppendMenuW(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(sub_), L"&More");
        // MIIM_DATA alone leaves text and type as they are. The 777 plays the owner's own item
        // data, which has to come back once the manager's record leaves the item.
        MENUITEMINFOW mii = {sizeof(mii), MIIM_DATA};
        mii.dwItemData = 777;
        SetMenuItemInfoW(menu_, kOpen, FALSE, &mii);
    }
    void TearDown() override
    {
        // Destroying the popup destroys the attached submenu too, so sub_ is not destroyed by
        // itself. The manager may still have items taken over here and is shut down only
        // afterwards, before its image lists go.
        DestroyMenu(menu_);
        mm_.MenuMan_DeInit();
        ImageList_Destroy(normal_);
        ImageList_Destroy(disabled_);
    }

    MENUITEMINFOW Item(HMENU menu, int position)
    {
        MENUITEMINFOW mii = {sizeof(mii), MIIM_FTYPE | MIIM_DATA | MIIM_ID};
        GetMenuItemInfoW(menu, position, TRUE, &mii);
        return mii;
    }
    std::wstring Text(int position)
    {
        wchar_t text[64] = {};
        GetMenuStringW(menu_, position, text, 64, MF_BYPOSITION);
        return text;
    }
    // Plays the system's WM_MEASUREITEM for one item. The item data read from the menu is what
    // leads the manager to its record, so AddButtons must have run first.
    MEASUREITEMSTRUCT Measure(int position)
    {
        const MENUITEMINFOW mii = Item(menu_, position);
        MEASUREITEMSTRUCT mis = {ODT_MENU, 0, mii.wID, 0, 0, mii.dwItemData};
        EXPECT_TRUE(mm_.OnMeasureItem(nullptr, &mis));
        return mis;
    }
    // Draws an item into a white 32-bit bitmap and answers the colour of every pixel.
    std::vector<COLORREF> Draw(int position, UINT state, int width = 200, int height = 24)
    {
        const MENUITEMINFOW mii = Item(menu_, position);
        BITMAPINFO bi = {};
        // The negative height makes the rows run from the top down, so pixel i lies at column i %
        // width, which Count relies on.
        bi.bmiHeader = {sizeof(bi.bmiHeader), width, -height, 1, 32, BI_RGB};
        void* bits = nullptr;
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP b = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(dc, b);
        // For a menu item the window field of this structure carries the menu handle, hence the
        // cast.
        DRAWITEMSTRUCT dis = {ODT_MENU, 0, mii.wID, ODA_DRAWENTIRE, state, reinterpret_cast<HWND>(menu_), dc,
                              {0, 0, width, height}, mii.dwItemData};
        EXPECT_TRUE(mm_.OnDrawItem(nullptr, &dis));
        // GDI may batch its drawing; without the flush the bits could be read before the item is
        // in them.
        GdiFlush();
        std::vector<COLORREF> pixels(static_cast<size_t>(width) * height);
        const uint32_t* p = static_cast<const uint32_t*>(bits);
        // A 32-bit bitmap keeps blue in the low byte while a COLORREF keeps red there, so the
        // channels are swapped to compare with RGB values.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = RGB((p[i] >> 16) & 0xFF, (p[i] >> 8) & 0xFF, p[i] & 0xFF);
        SelectObject(dc, old);
        DeleteObject(b);
        DeleteDC(dc);
        return pixels;
    }
    // Counts exact matches in columns x0 up to but not including x1. The width must be the one
    // given to Draw, or columns are computed wrongly.
    static int Count(const std::vector<COLORREF>& pixels, COLORREF c, int x0 = 0, int x1 = 10000, int width = 200)
    {
        int n = 0;
        for (size_t i = 0; i < pixels.size(); ++i) {
            const int x = static_cast<int>(i % width);
            if (x >= x0 && x < x1 && pixels[i] == c)
                ++n;
        }
        return n;
    }

    CTestManager mm_;
    HIMAGELIST normal_ = nullptr, disabled_ = nullptr;
    HMENU menu_ = nullptr, sub_ = nullptr;
};

TEST_F(MenuManagerTest, TakesOverPlainItemsAndGivesThemBackAsTheyWere)
{
    EXPECT_EQ(7, mm_.AddButtons(menu_, 0));   // the item drawn by its owner stays its owner's
    // Every item is owner-drawn now; all but the owner's own carry the manager's record.
    struct Case {
        int position;
        bool ours;
        int image;
    } cases[] = {
        {0, true, 0}, {1, true, 1}, {2, true, -1}, {3, true, -1}, {4, false, -1}, {5, true, 0}, {6, true, -1},
        {7, true, -1},
    };
    for (const Case& c : cases) {
        const MENUITEMINFOW mii = Item(menu_, c.position);
        EXPECT_NE(0u, mii.fType & MFT_OWNERDRAW) << c.position;
        // The three values excluded are the ones the items held before: the other owner's mark,
        // nothing, and 777. Anything else is taken as the manager's record.
        EXPECT_EQ(c.ours, mii.dwItemData != 0x5151 && mii.dwItemData != 0 && mii.dwItemData != 777) << c.position;
        EXPECT_EQ(c.image, NkMenuMan_GetItemImage(mm_.Kernel(), menu_, c.position)) << c.position;
    }
    EXPECT_EQ(0x5151u, Item(menu_, 4).dwItemData);
    EXPECT_EQ(0, Item(sub_, 0).fType & MFT_OWNERDRAW) << "not recursive: the submenu waits for its own opening";
    EXPECT_EQ(0, mm_.AddButtons(menu_, 0)) << "a menu that has them already";

    EXPECT_EQ(7, mm_.FreeButtons(menu_, 0));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(i == 4, (Item(menu_, i).fType & MFT_OWNERDRAW) != 0) << i;
    EXPECT_EQ(777u, Item(menu_, 1).dwItemData);
    EXPECT_EQ(0u, Item(menu_, 0).dwItemData);
    EXPECT_EQ(MFT_SEPARATOR, Item(menu_, 2).fType);
    EXPECT_EQ(L"&Save\tCtrl+S", Text(0));
    EXPECT_EQ(L"&Open...", Text(1));
    // Giving back a second time finds nothing, and the other owner's item is still untouched.
    EXPECT_EQ(0, mm_.FreeButtons(menu_, 0));
    EXPECT_EQ(0x5151u, Item(menu_, 4).dwItemData);

    // Recursive: the submenu too; and a menu destroyed while it holds images is forgotten.
    EXPECT_EQ(8, mm_.AddButtons(menu_, 1));
    // The eight items are the seven from before and the single one in the submenu.
    EXPECT_NE(0u, Item(sub_, 0).fType & MFT_OWNERDRAW);
    // The submenu dies with its parent, so sub_ is stale from here on. menu_ is filled again at
    // once, because TearDown destroys it.
    DestroyMenu(menu_);
    menu_ = CreatePopupMenu();
    AppendMenuW(menu_, MF_STRING, kSave, L"Again");
    // The system may hand out the old handle value again; a record left from the destroyed menu
    // would then make this 0.
    EXPECT_EQ(1, mm_.AddButtons(menu_, 0));
    EXPECT_EQ(1, mm_.FreeButtons(menu_, 0));
}

TEST_F(MenuManagerTest, ItemsRewrittenOrDeletedWhileOpenStayRight)
{
    mm_.AddButtons(menu_, 0);
    // The owner rewrites an item as a plain string while the popup is open, and deletes another.
    ModifyMenuW(menu_, kOpen, MF_BYCOMMAND | MF_STRING, kOpen, L"&Open again");
    EXPECT_EQ(0u, Item(menu_, 1).fType & MFT_OWNERDRAW);
    // Whether rewriting kept the item data (the manager's record) or cleared it is the system's.
    const ULONG_PTR own = Item(menu_, 1).dwItemData ? 777u : 0u;
    // Positions after 2 move up by one: the other owner's item is now at 3 and the submenu at 6.
    DeleteMenu(menu_, kPlain, MF_BYCOMMAND);
    EXPECT_EQ(1, mm_.AddButtons(menu_, 0)) << "only the rewritten item";
    EXPECT_NE(0u, Item(menu_, 1).fType & MFT_OWNERDRAW);
    EXPECT_EQ(1, NkMenuMan_GetItemImage(mm_.Kernel(), menu_, 1));
    // Seven items are left after the deletion, less the one of the other owner.
    EXPECT_EQ(6, mm_.FreeButtons(menu_, 0));
    EXPECT_EQ(own, Item(menu_, 1).dwItemData) << "its own data, not the manager's record";
    EXPECT_EQ(L"&Open again", Text(1));
}

TEST_F(MenuManagerTest, MeasuresItemsByTextKeysAndImageCell)
{
    mm_.AddButtons(menu_, 0);
    const MEASUREITEMSTRUCT save = Measure(0), open = Measure(1), separator = Measure(2), plain = Measure(3);
    EXPECT_EQ(7u, separator.itemHeight);
    EXPECT_GE(save.itemHeight, 22u) << "the 16-pixel image with its cell";
    EXPECT_EQ(save.itemHeight, open.itemHeight);
    EXPECT_GT(save.itemWidth, open.itemWidth) << "the key text takes room";
    EXPECT_GT(plain.itemWidth, open.itemWidth) << "a longer text";

    // A key the owner knows shows for an item whose text names none.
    mm_.FreeButtons(menu_, 0);
    // Switched while the items are given back, so the next AddButtons takes kPlain anew with
    // Ctrl+P known; items already taken would be passed over.
    mm_.withKey = true;
    mm_.AddButtons(menu_, 0);
    EXPECT_GT(Measure(3).itemWidth, plain.itemWidth);

    // Another's item is not measured.
    MEASUREITEMSTRUCT theirs = {ODT_MENU, 0, kTheirs, 0, 0, 0x5151};
    EXPECT_FALSE(mm_.OnMeasureItem(nullptr, &theirs));
    EXPECT_EQ(0u, theirs.itemWidth);
}

TEST_F(MenuManagerTest, DrawsImagesStatesAndColoursOfTheLook)
{
    tNKMENUMANINFO info = {};
    info.newMenus = 1;
    // Start from the default for the whole table, so only the colours named below differ from it.
    for (uint32_t& c : info.colors)
        c = NKMENU_COLOR_DEFAULT;
    const COLORREF face = RGB(250, 250, 250), gutter = RGB(230, 230, 200), selection = RGB(200, 220, 255);
    info.colors[NKMENU_CLR_BACKGROUND] = face;
    info.colors[NKMENU_CLR_GUTTER] = gutter;
    info.colors[NKMENU_CLR_SELECTION] = selection;
    info.colors[NKMENU_CLR_CHECKMARK] = RGB(10, 20, 30);
    info.colors[NKMENU_CLR_TEXT] = NKMENU_COLOR_SYSTEM | COLOR_MENUTEXT;
    mm_.MenuMan_SetInfo(&info);
    mm_.AddButtons(menu_, 0);

    // The image in its cell at the left, the gutter colour around it, the face beyond.
    std::vector<COLORREF> px = Draw(0, 0);
    // 16 by 16 is 256: the image is drawn whole, unscaled and unblended, within the first 28
    // columns. Columns 28 to 39 are left unchecked, as the gutter's exact edge is not fixed here.
    EXPECT_EQ(256, Count(px, kImageRed, 0, 28));
    EXPECT_GT(Count(px, gutter, 0, 28), 0);
    EXPECT_GT(Count(px, face, 40), 0);
    EXPECT_EQ(0, Count(px, selection));

    // Selected: the selection fill; greyed: the disabled images; checked without an image: a mark.
    px = Draw(0, ODS_SELECTED);
    // The bitmap has 200 * 24 = 4800 pixels, so 1000 leaves ample room for text, image and
    // borders.
    EXPECT_GT(Count(px, selection), 1000);
    EXPECT_EQ(256, Count(px, kImageRed, 0, 28));
    px = Draw(0, ODS_GRAYED);
    EXPECT_EQ(256, Count(px, kImageBlue, 0, 28));
    EXPECT_EQ(0, Count(px, kImageRed));
    // Position 6 has no image, so the check mark appears in the image cell; drawn again without
    // the state, the cell must hold none of its colour.
    px = Draw(6, ODS_CHECKED);
    EXPECT_GT(Count(px, RGB(10, 20, 30), 0, 28), 6);
    px = Draw(6, 0);
    EXPECT_EQ(0, Count(px, RGB(10, 20, 30), 0, 28));
    // A separator is one line across, right of the gutter in the new look.
    px = Draw(2, 0, 200, 7);
    EXPECT_GT(Count(px, face, 40), 0);
    EXPECT_EQ(0, Count(px, kImageRed));

    // The classic look: no gutter.
    info.newMenus = 0;
    // The items stay taken over; a change of look reaches them without AddButtons being called
    // again.
    mm_.MenuMan_SetInfo(&info);
    px = Draw(0, 0);
    EXPECT_EQ(0, Count(px, gutter));
    EXPECT_EQ(256, Count(px, kImageRed, 0, 28));

    // Not one of its items: left to the window.
    DRAWITEMSTRUCT theirs = {ODT_MENU, 0, kTheirs, ODA_DRAWENTIRE, 0, reinterpret_cast<HWND>(menu_), nullptr,
                             {0, 0, 10, 10}, 0x5151};
    EXPECT_FALSE(mm_.OnDrawItem(nullptr, &theirs));
    DRAWITEMSTRUCT button = theirs;
    button.CtlType = ODT_BUTTON;
    EXPECT_FALSE(mm_.OnDrawItem(nullptr, &button));
}

TEST_F(MenuManagerTest, MnemonicsOfItsItemsAnswerTheMenuKey)
{
    // These two land at positions 8 and 9, after the submenu at 7.
    AppendMenuW(menu_, MF_STRING, 106, L"Sa&ve copy");
    AppendMenuW(menu_, MF_STRING, 107, L"Fish && &Chips");
    mm_.AddButtons(menu_, 0);
    // The answer is that of WM_MENUCHAR: the item's position in the low word and the action in the
    // high word. A key with one match executes it; 'c' matches 5 and 9, so 5 is only selected. The
    // doubled ampersand in "Fish && &Chips" is a literal sign, so '&' finds nothing.
    struct Case {
        WCHAR key;
        LRESULT answer;
    } cases[] = {
        {L'o', MAKELRESULT(1, MNC_EXECUTE)},
        {L'O', MAKELRESULT(1, MNC_EXECUTE)},
        {L'p', MAKELRESULT(3, MNC_EXECUTE)},
        {L'm', MAKELRESULT(7, MNC_EXECUTE)},
        {L'c', MAKELRESULT(5, MNC_SELECT)},   // "&Checked" and "Fish && &Chips"
        {L'v', MAKELRESULT(8, MNC_EXECUTE)},
        {L'x', 0},
        {L'&', 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.answer, mm_.OnMenuChar(c.key, menu_)) << static_cast<char>(c.key);
    mm_.FreeButtons(menu_, 0);
    EXPECT_EQ(0, mm_.OnMenuChar(L'o', menu_)) << "the system finds mnemonics of items it draws";
}

TEST_F(MenuManagerTest, DeInitGivesBackEveryItemAndFontsComeAgain)
{
    // Recursive, so that the shutdown below has items in two menus to give back.
    mm_.AddButtons(menu_, 1);
    HFONT font = mm_.GetMenuFont(0);
    HFONT bold = mm_.GetMenuFont(1);
    ASSERT_NE(nullptr, font);
    ASSERT_NE(nullptr, bold);
    EXPECT_NE(font, bold);
    LOGFONTW lf = {};
    GetObjectW(bold, sizeof(lf), &lf);
    EXPECT_EQ(FW_BOLD, lf.lfWeight);
    // Shuts down without FreeButtons before it, so the manager itself must restore type and item
    // data. It also has to be started again before TearDown shuts it down once more.
    mm_.MenuMan_DeInit();
    EXPECT_EQ(0, Item(menu_, 0).fType & MFT_OWNERDRAW);
    EXPECT_EQ(0, Item(sub_, 0).fType & MFT_OWNERDRAW);
    EXPECT_EQ(777u, Item(menu_, 1).dwItemData);
    EXPECT_EQ(0, mm_.AddButtons(menu_, 0)) << "not ready until it is initialised again";
    ASSERT_EQ(0, mm_.MenuMan_Init());
    EXPECT_EQ(7, mm_.AddButtons(menu_, 0));
    EXPECT_NE(nullptr, mm_.GetMenuFont(0));
}

} // namespace
