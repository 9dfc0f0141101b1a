// The frame's menus show each command's key, and the Customize Keyboard page edits the keys: driven
// with the messages a user's clicks and keys send, checked in the keyboard map, keyboard.ini and the
// menus. With TOVIN_KEYS_SHOT set to a path, a picture of the page is written there.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include <string>
#include <vector>

#include "frame/frame_fixture.h"
#include "frame/view_picture.h"
#include "framework/hotkey2.h"
#include "resources/command_ids.h"
#include "resources/keys_res.h"
#include "shell/keyboard_page.h"
#include "shell/keymap.h"
#include "key_input.h"
#include "shell_test_util.h"

namespace {

// U+0008 separates an item's text from its key and would be invisible, or erase a character, in
// the test output. Here "&New...\bCtrl+N" becomes "&New...|Ctrl+N".
std::wstring Narrowable(const std::wstring& s)
{
    std::wstring out;
    for (wchar_t c : s)
        out += c == L'\b' ? L'|' : c;
    return out;
}

std::string Str(const std::wstring& s)
{
    // Cuts each character to a byte, which is enough for the ASCII names and menu texts here. It
    // is meant for messages and for comparisons in which both sides go through it.
    const std::wstring n = Narrowable(s);
    return std::string(n.begin(), n.end());
}

std::wstring ItemText(HMENU menu, int position)
{
    // Starts out empty, so an item whose text cannot be read gives an empty string and not stray
    // memory.
    wchar_t text[600] = L"";
    MENUITEMINFOW mii = {sizeof(mii)};
    mii.fMask = MIIM_STRING;
    mii.dwTypeData = text;
    mii.cch = 600;
    GetMenuItemInfoW(menu, position, TRUE, &mii);
    return text;
}

// The text of the command item, searched through the submenus.
std::wstring CommandItemText(HMENU menu, UINT id)
{
    // Goes down into each submenu before it moves on to the next item. An empty result means not
    // found there, so the search continues; the first item with the id and a text wins.
    for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            std::wstring t = CommandItemText(sub, id);
            if (!t.empty())
                return t;
        } else if (GetMenuItemID(menu, i) == id) {
            return ItemText(menu, i);
        }
    }
    return L"";
}

// Runs the page inside a real frame with a keyboard.ini of its own. A test opens the sheet, drives
// its controls through the helpers, which handle the waiting messages after each step, and then
// checks the map, the file or the menu.
class KeyboardTest : public FrameTest {
protected:
    void SetUp() override
    {
        // Named before the base class sets up the frame, so that whatever is loaded or saved from
        // then on uses the test's file.
        path_ = shelltest::TempFile(L"tovin-keyspage") + L".ini";
        SetEnvironmentVariableW(L"TOVIN_TEST_KEYBOARDINI", path_.c_str());
        FrameTest::SetUp();
    }
    void TearDown() override
    {
        // A test may have destroyed the sheet already, which leaves an old handle in sheet_, so
        // IsWindow is asked first. The sheet goes before the frame that owns it.
        if (sheet_ && IsWindow(sheet_))
            DestroyWindow(sheet_);
        FrameTest::TearDown();
        // The simulated modifier state would otherwise stay for the next test, whose plain keys
        // would then arrive as combinations.
        SetKeys(false, false, false);
        KeyboardPage_SetFilePicker(nullptr);
        KeyMap_LoadDefaults();
        SetEnvironmentVariableW(L"TOVIN_TEST_KEYBOARDINI", nullptr);
        DeleteFileW(path_.c_str());
        // In a test that exports nothing the name is empty and the call just fails.
        DeleteFileW(export_.c_str());
    }

    static void SetKeys(bool ctrl, bool shift, bool alt) { keytest::SetModifiers(ctrl, shift, alt); }

    void Open()
    {
        // The call returns while the sheet stays open, so the test can go on working it. Such a
        // sheet is hidden but not destroyed by OK or Cancel, which is why tests that open it twice
        // call DestroyWindow in between.
        sheet_ = KeyboardSheet_Create(frame_);
        ASSERT_NE(nullptr, sheet_);
        // The controls are children of the page, not of the sheet, so their handles have to be
        // fetched from the page's window.
        page_ = reinterpret_cast<HWND>(SendMessageW(sheet_, PSM_GETCURRENTPAGEHWND, 0, 0));
        ASSERT_NE(nullptr, page_);
        hotkey_ = GetDlgItem(page_, IDC_KEYS_HOTKEY);
        bindings_ = GetDlgItem(page_, IDC_KEYS_BINDINGS);
        commands_ = GetDlgItem(page_, IDC_KEYS_COMMANDS);
        wchar_t cls[32] = L"";
        // The helpers send hot-key and list-view messages straight to these windows. Checking the
        // classes first makes a changed control fail here and not in some later, puzzling result.
        GetClassNameW(hotkey_, cls, 32);
        EXPECT_STREQ(HOTKEY2_CLASS, cls);
        GetClassNameW(bindings_, cls, 32);
        EXPECT_STREQ(WC_LISTVIEWW, cls);
        Pump();
    }
    void Press(int button)
    {
        SendMessageW(sheet_, PSM_PRESSBUTTON, button, 0);
        Pump();
    }
    void ChooseContext(const wchar_t* section)
    {
        HWND combo = GetDlgItem(page_, IDC_KEYS_CONTEXT);
        // The search for -1 begins at the top of the list and compares the whole entry, so
        // "Global" cannot pick an entry that merely starts with it.
        const LRESULT at = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(section));
        ASSERT_GE(at, 0) << Str(section);
        SendMessageW(combo, CB_SETCURSEL, at, 0);
        // Setting the selection by message sends no notification, so the page would keep showing
        // the old context. The one a user's choice causes is sent by hand.
        SendMessageW(page_, WM_COMMAND, MAKEWPARAM(IDC_KEYS_CONTEXT, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
        Pump();
    }
    // Types the name into the filter and clicks the first command the grid then shows.
    void ChooseCommand(const wchar_t* name)
    {
        // Changing the edit field's text notifies its parent just as typing does, so the filter
        // runs without further help.
        SetDlgItemTextW(page_, IDC_KEYS_FILTER, name);
        Pump();
        ASSERT_GE(SendMessageW(commands_, LVM_GETITEMCOUNT, 0, 0), 1) << Str(name);
        // A filter may leave several commands whose names contain the text. The click goes to row
        // 0, so that row must be the exact name.
        EXPECT_EQ(name, GridText(commands_, 0, 0));
        // The part of the item that is wanted goes in through the left field; the message then
        // overwrites the whole rectangle with the result.
        RECT r = {LVIR_LABEL};
        SendMessageW(commands_, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
        const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        // The press tracks the mouse until the release, which waits in the queue.
        PostMessageW(commands_, WM_LBUTTONUP, 0, at);
        SendMessageW(commands_, WM_LBUTTONDOWN, MK_LBUTTON, at);
        Pump();
        ASSERT_EQ(0, SendMessageW(commands_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    }
    // A key going down or up to the shortcut field, as the keyboard delivers it.
    void Key(WPARAM vk, bool down)
    {
        // Posted and then pumped, so the key passes through the message loop before the helper
        // returns and the next line can read the field.
        keytest::PostKey(hotkey_, vk, down);
        Pump();
    }
    // Keys typed in the emptied shortcut field: modifiers held around one key. (A key typed after a
    // combination would be its chord's second key.)
    void Type(WPARAM vk, bool ctrl = false, bool shift = false, bool alt = false)
    {
        // A value of all zeros is an empty field. It is set before each typed key, so a refused
        // key leaves the field empty instead of showing the previous combination.
        const tHOTKEY2VALUE none = {};
        SendMessageW(hotkey_, HKM_SETVALUE, 0, reinterpret_cast<LPARAM>(&none));
        SetFocus(hotkey_);
        // The modifiers go down before the key and come up after it in the opposite order, as a
        // hand does it. The field must see them held when the key arrives.
        if (ctrl)
            Key(VK_CONTROL, true);
        if (shift)
            Key(VK_SHIFT, true);
        if (alt)
            Key(VK_MENU, true);
        Key(vk, true);
        Key(vk, false);
        if (alt)
            Key(VK_MENU, false);
        if (shift)
            Key(VK_SHIFT, false);
        if (ctrl)
            Key(VK_CONTROL, false);
    }
    // Reads the value the field holds and turns it into text with the key namer, so the result
    // does not depend on how the field paints itself. An empty field gives an empty string.
    std::wstring Shortcut()
    {
        tHOTKEY2VALUE v = {};
        SendMessageW(hotkey_, HKM_GETVALUE, 0, reinterpret_cast<LPARAM>(&v));
        wchar_t text[130];
        Hotkey2_GetKeyName(text, 130, v.key, v.secondKey, v.modifiers);
        return text;
    }
    // One line for each command that has the key, joined by carriage return and line feed; the
    // tests compare the whole text, order included.
    std::wstring AlsoAssigned()
    {
        wchar_t text[1000] = L"";
        GetDlgItemTextW(page_, IDC_KEYS_ASSIGNED, text, 1000);
        return text;
    }
    static std::wstring GridText(HWND grid, int row, int column)
    {
        wchar_t text[300] = L"";
        LVITEMW item = {};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = 300;
        SendMessageW(grid, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
        return text;
    }
    // The bindings grid's row of a key text, -1 when none.
    int BindingRow(const wchar_t* keys, const wchar_t* command)
    {
        const int n = static_cast<int>(SendMessageW(bindings_, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < n; ++i)
            if (GridText(bindings_, i, 0) == keys && GridText(bindings_, i, 1) == command)
                return i;
        return -1;
    }
    void Click(int id)
    {
        // Checked before the click, so a disabled button fails here under its id and not later
        // through a missing effect.
        ASSERT_TRUE(IsWindowEnabled(GetDlgItem(page_, id))) << id;
        SendDlgItemMessageW(page_, id, BM_CLICK, 0, 0);
        Pump();
    }
    // Reads the file directly, which shows whether a change is already on disk and not only in the
    // live map.
    std::wstring FileValue(const wchar_t* section, const wchar_t* key)
    {
        wchar_t v[600] = L"";
        GetPrivateProfileStringW(section, key, L"", v, 600, path_.c_str());
        return v;
    }

    std::wstring path_, export_;
    HWND sheet_ = nullptr, page_ = nullptr, hotkey_ = nullptr, bindings_ = nullptr, commands_ = nullptr;
};

// Every command item of the main menu shows the key of its command's first binding in the timeline's,
// the global and the edit keys' lists, after U+0008; items without a binding show none.
TEST_F(KeyboardTest, EveryMenuItemShowsItsCommandsKey)
{
    HMENU menu = GetMenu(frame_);
    ASSERT_NE(nullptr, menu);
    int withKeys = 0, items = 0;
    // A stack of menus still to visit takes the place of recursion. The order of the visit does
    // not matter, as each item is checked by itself.
    std::vector<HMENU> stack = {menu};
    while (!stack.empty()) {
        HMENU m = stack.back();
        stack.pop_back();
        for (int i = 0, n = GetMenuItemCount(m); i < n; ++i) {
            if (HMENU sub = GetSubMenu(m, i)) {
                stack.push_back(sub);
                continue;
            }
            const UINT id = GetMenuItemID(m, i);
            // Separators report 0 and an item without a command id reports -1; neither can have a
            // key.
            if (id == 0 || id == static_cast<UINT>(-1))
                continue;
            ++items;
            const std::wstring text = ItemText(m, i);
            EXPECT_EQ(std::wstring::npos, text.find(L'\t')) << Str(text);
            // The three lists are searched in their order and the first binding found counts. A
            // command with several keys therefore shows one of them, and the menu has to pick the
            // same one.
            const tKEYBINDING* b = KeyMap_FindCommandBinding(KeyMap_MenuLists(), 3, static_cast<int>(id));
            const size_t sep = text.find(L'\b');
            if (!b) {
                EXPECT_EQ(std::wstring::npos, sep) << Str(text);
                continue;
            }
            wchar_t keys[130];
            KeyMap_GetBindingText(*b, keys, 130);
            ASSERT_NE(std::wstring::npos, sep) << Str(text) << " " << id;
            EXPECT_EQ(keys, text.substr(sep + 1)) << Str(text);
            // The first and the last mark are the same character, so the key was added once and
            // not appended again by a second update of the menu.
            EXPECT_EQ(sep, text.rfind(L'\b')) << Str(text);
            ++withKeys;
        }
    }
    // These lower bounds keep the walk from passing on an empty menu, or on one where no item has
    // a key.
    EXPECT_GT(items, 200);
    EXPECT_GT(withKeys, 50);
    // The walk takes its expected keys from the same functions the program uses. These fixed texts
    // check a sample against written-out values, the last two being items without a key.
    struct Case {
        UINT id;
        const wchar_t* text;
    } cases[] = {
        {ID_FILE_NEW, L"&New...\bCtrl+N"},
        {ID_FILE_SAVE, L"&Save\bCtrl+S"},
        {ID_FILE_CLOSE, L"&Close\bCtrl+F4"},
        {ID_FILE_PROPERTIES, L"Propert&ies...\bAlt+Enter"},
        {ID_EDIT_UNDO, L"&Undo\bCtrl+Z"},
        {ID_EDIT_DELETE, L"&Delete\bDelete"},
        {ID_EDIT_SPLIT, L"Spl&it\bS"},
        {ID_VIEW_EXPLORER, L"&Explorer\bAlt+1"},
        {ID_VIEW_REBUILD_AUDIO_PEAKS, L"Re&build Audio Peaks\bShift+F5"},
        {ID_TRANSPORT_LOOP_PLAYBACK, L"&Loop Playback\bCtrl+Shift+L"},   // the first of its keys, Q being later
        {ID_HELP_CONTENTS, L"&Contents and Index\bF1"},
        {ID_VIEW_TOOLBAR, L"&Toolbar"},
        {ID_OPTIONS_CUSTOMIZE_KEYBOARD, L"Customize &Keyboard..."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Str(c.text), Str(CommandItemText(menu, c.id))) << c.id;
}

// A timer procedure gets no argument of the caller's, so the test and the procedure exchange the
// owner and the sheet through these variables.
HWND s_SheetOwner;
HWND s_SheetSeen;
HWND s_SheetSeenOwner;

// Once the sheet is up, a look at it and Cancel.
void CALLBACK CancelTheSheet(HWND, UINT, UINT_PTR id, DWORD)
{
    // This returns the owner itself as long as it has no popup. The procedure then does nothing
    // and waits for the next tick, as it also does for a window with another caption.
    HWND sheet = GetLastActivePopup(s_SheetOwner);
    wchar_t caption[64] = L"";
    GetWindowTextW(sheet, caption, 64);
    if (sheet == s_SheetOwner || wcscmp(caption, L"Customize Keyboard") != 0)
        return;
    // Stopped before Cancel is pressed, so the procedure does not run again while the sheet is
    // closing. The id is the one the system chose, as the timer belongs to no window.
    KillTimer(nullptr, id);
    s_SheetSeen = sheet;
    s_SheetSeenOwner = GetWindow(sheet, GW_OWNER);
    SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
}

TEST_F(KeyboardTest, OptionsCustomizeKeyboardOpensThePageInASheetOfItsOwn)
{
    s_SheetSeen = s_SheetSeenOwner = nullptr;
    s_SheetOwner = frame_;
    // Has to be set before the command is sent: the next line does not return until the sheet is
    // closed, and only the timer, served by the sheet's own message loop, can close it.
    SetTimer(nullptr, 0, 50, CancelTheSheet);
    SendMessageW(frame_, WM_COMMAND, ID_OPTIONS_CUSTOMIZE_KEYBOARD, 0);
    ASSERT_NE(nullptr, s_SheetSeen);
    EXPECT_EQ(frame_, s_SheetSeenOwner);
    EXPECT_FALSE(IsWindow(s_SheetSeen)) << "the sheet goes when it is closed";
    // The command used to end in a box is no use here: opening the page must not bring up a
    // message of its own.
    EXPECT_TRUE(s_Boxes.empty());
}

std::vector<WPARAM> s_Commands;
WNDPROC s_FrameProc;

// The frame's commands noted instead of run.
LRESULT CALLBACK NoteCommands(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COMMAND) {
        // The low word is the command; the high word tells an accelerator from a menu item and
        // would spoil the comparison.
        s_Commands.push_back(LOWORD(wParam));
        return 0;
    }
    return CallWindowProcW(s_FrameProc, wnd, msg, wParam, lParam);
}

// A key typed in the shortcut field, a command clicked, Assign, OK.
TEST_F(KeyboardTest, AKeyAssignedOnThePageIsInTheMapInKeyboardIniAndInTheMenuAfterOk)
{
    Open();
    ChooseContext(L"Global");
    ChooseCommand(L"View.Toolbar");
    // Assign needs both a chosen command and a key, and so far there is only the command.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page_, IDC_KEYS_ASSIGN))) << "no key yet";
    Type('K', true);
    EXPECT_EQ(L"Ctrl+K", Shortcut());
    EXPECT_EQ(L"", AlsoAssigned());
    // Remove works on a key the chosen context has. Ctrl+K is not bound in Global yet, so there is
    // nothing to take away.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page_, IDC_KEYS_REMOVE)));
    Click(IDC_KEYS_ASSIGN);
    EXPECT_GE(BindingRow(L"Ctrl+K", L"View.Toolbar"), 0);
    EXPECT_EQ(L"View.Toolbar", AlsoAssigned()) << "the key is now the row's own";
    // The page edits copies of the lists. The grid above already shows the new row while the live
    // map must still be without it.
    EXPECT_EQ(nullptr, KeyMap_FindBinding(KeyMap_GetContextList(KEYCTX_GLOBAL), 'K', 0, KBF_CTRL))
        << "nothing is live before OK";
    Press(PSBTN_OK);
    const tKEYBINDING* b = KeyMap_FindBinding(KeyMap_GetContextList(KEYCTX_GLOBAL), 'K', 0, KBF_CTRL);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(ID_VIEW_TOOLBAR, b->command);
    EXPECT_FALSE(b->flags & KBF_NOPERSIST);
    EXPECT_EQ(L"Ctrl+K", FileValue(L"Global", L"View.Toolbar")) << "keyboard.ini holds it at once";
    // The menu text is changed by OK as well, without a restart.
    EXPECT_EQ(L"&Toolbar\bCtrl+K", CommandItemText(GetMenu(frame_), ID_VIEW_TOOLBAR));
    // The frame translates the new key into the command.
    s_Commands.clear();
    // The frame's procedure is replaced so that the command is recorded and does not really toggle
    // the toolbar. The old one is kept for the other messages and put back below, before the frame
    // is torn down.
    s_FrameProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(frame_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(NoteCommands)));
    SetKeys(true, false, false);
    // The message carries only the K. Ctrl comes from the key state set just above, which has to
    // be in place before the translation and is released after it.
    MSG msg = {frame_, WM_KEYDOWN, 'K', 1, 0, {}};
    EXPECT_EQ(1, KeyMap_TranslateMessage(-1, &msg));
    SetKeys(false, false, false);
    SetWindowLongPtrW(frame_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s_FrameProc));
    EXPECT_EQ(std::vector<WPARAM>{ID_VIEW_TOOLBAR}, s_Commands);
}

TEST_F(KeyboardTest, APlainKeyIsRefusedWhereTypingReachesTheWindowItself)
{
    Open();
    struct Case {
        const wchar_t* section;
        WPARAM vk;
        bool ctrl, shift;
        const wchar_t* shown;
    } cases[] = {
        {L"Global", 'Q', false, false, L""},
        {L"Global", 'Q', false, true, L""},        // Shift alone does not count
        {L"Global", 'Q', true, false, L"Ctrl+Q"},
        {L"Global", VK_F5, false, false, L"F5"},
        {L"Explorer", 'Q', false, false, L""},
        {L"TrackView", 'Q', false, false, L"Q"},
        {L"Mixer", 'Q', false, false, L"Q"},
    };
    for (const Case& c : cases) {
        ChooseContext(c.section);
        Type(c.vk, c.ctrl, c.shift);
        EXPECT_EQ(c.shown, Shortcut()) << Str(c.section) << " " << c.vk;
    }
}

// "Key is also assigned to:": the row's own command, then every other context's for the timeline's
// rows, and only the global keys' for a tool window's context.
TEST_F(KeyboardTest, ConflictsAreListedUnderKeyIsAlsoAssignedTo)
{
    Open();
    ChooseContext(L"TrackView");
    ChooseCommand(L"Edit.Tool.Zoom");
    Type('K', true);
    // Assigned in the page's copies only. The checks that follow must find it there, although OK
    // is never pressed in this test.
    Click(IDC_KEYS_ASSIGN);
    ChooseContext(L"Global");
    Type('K', true);
    // A command of another context is shown with that context in brackets; one of the chosen
    // context, like View.Explorer below, stands bare.
    EXPECT_EQ(L"(TrackView) Edit.Tool.Zoom", AlsoAssigned());
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page_, IDC_KEYS_REMOVE))) << "not the row's own";
    Type('1', false, false, true);
    EXPECT_EQ(L"View.Explorer", AlsoAssigned());
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page_, IDC_KEYS_REMOVE)));
    ChooseContext(L"TrackList");
    Type('1', false, false, true);
    EXPECT_EQ(L"(Global) View.Explorer", AlsoAssigned());
    Type('Z');
    EXPECT_EQ(L"(TrackView) TrackView.Track.ToggleMute\r\n(Mixer) ToggleMute\r\n(TrackMotion) Toggle.Constrain.Z", AlsoAssigned())
        << "the timeline's rows meet every other context";
    ChooseContext(L"Mixer");
    // TrackView still has Ctrl+K from the start of the test, yet nothing is listed. The same holds
    // for Z below, which TrackView and TrackMotion also use.
    Type('K', true);
    EXPECT_EQ(L"", AlsoAssigned()) << "a tool window's context meets only the global keys";
    Type('Z');
    EXPECT_EQ(L"ToggleMute", AlsoAssigned());
    Type('1', false, false, true);
    EXPECT_EQ(L"(Global) View.Explorer", AlsoAssigned());
    // Cancel: nothing of it is live.
    Press(PSBTN_CANCEL);
    const tKEYBINDING* b = KeyMap_FindBinding(KeyMap_GetContextList(KEYCTX_TRACKVIEW), 'K', 0, KBF_CTRL);
    EXPECT_EQ(nullptr, b);
    // Cancel must leave no trace on disk either, so the file has not even been created.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path_.c_str()));
}

TEST_F(KeyboardTest, RemoveAndDefaultAllEditTheWorkingCopiesUntilOk)
{
    Open();
    ChooseContext(L"Global");
    Type('N', true);
    EXPECT_EQ(L"File.New", AlsoAssigned());
    Click(IDC_KEYS_REMOVE);
    EXPECT_EQ(-1, BindingRow(L"Ctrl+N", L"File.New"));
    Press(PSBTN_OK);
    EXPECT_EQ(nullptr, KeyMap_FindBinding(KeyMap_GetContextList(KEYCTX_GLOBAL), 'N', 0, KBF_CTRL));
    // The file holds differences from the built-in map, so a built-in key that was taken away
    // needs a line of its own. Without it the next load would bring Ctrl+N back.
    EXPECT_EQ(L"Ctrl+N", FileValue(L"Global", L"Null.0")) << "the removal is written";
    EXPECT_EQ(L"&New...", CommandItemText(GetMenu(frame_), ID_FILE_NEW));
    // OK leaves the window in existence, and Open stores a new handle in sheet_, so the first
    // sheet has to be destroyed here.
    DestroyWindow(sheet_);

    Open();
    // Resets the copies, like the other buttons; the map and the file follow with OK.
    Click(IDC_KEYS_DEFAULTALL);
    Press(PSBTN_OK);
    ASSERT_NE(nullptr, KeyMap_FindBinding(KeyMap_GetContextList(KEYCTX_GLOBAL), 'N', 0, KBF_CTRL));
    EXPECT_EQ(L"", FileValue(L"Global", L"Null.0"));
    wchar_t names[200] = L"";
    GetPrivateProfileSectionNamesW(names, 200, path_.c_str());
    // The names come as a list ended by an empty string, so an empty first name means that no
    // section is left.
    EXPECT_STREQ(L"", names) << "the built-in bindings alone: no section";
    EXPECT_EQ(L"&New...\bCtrl+N", CommandItemText(GetMenu(frame_), ID_FILE_NEW));
}

TEST_F(KeyboardTest, SelectingABindingShowsItsKeysAndItsCommand)
{
    Open();
    ChooseContext(L"Mixer");
    const int row = BindingRow(L"Shift+X", L"ToggleSoloExclusive");
    ASSERT_GE(row, 0);
    // The focus goes to the grid first, as it does with a user's click, so the selection is not
    // treated as one made from elsewhere.
    SetFocus(bindings_);
    RECT r = {LVIR_LABEL};
    SendMessageW(bindings_, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r));
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    // The release is put in the queue before the press is sent, because the list waits for it
    // while it handles the press.
    PostMessageW(bindings_, WM_LBUTTONUP, 0, at);
    SendMessageW(bindings_, WM_LBUTTONDOWN, MK_LBUTTON, at);
    Pump();
    EXPECT_EQ(L"Shift+X", Shortcut());
    // No filter is set here, so the command may stand in any row. The selected one is looked up
    // and then compared by name.
    const int sel = static_cast<int>(SendMessageW(commands_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    ASSERT_GE(sel, 0);
    EXPECT_EQ(L"ToggleSoloExclusive", GridText(commands_, sel, 0));
    EXPECT_EQ(L"ToggleSoloExclusive", AlsoAssigned());
}

TEST_F(KeyboardTest, AnExportImportedIntoAFreshMapReproducesEveryBinding)
{
    export_ = shelltest::TempFile(L"tovin-keymap");
    // The page has to add the extension itself, which can only be seen if the picked name has
    // none.
    export_.erase(export_.rfind(L'.'));   // a name without an extension
    // The picker captures nothing and cannot see the test's locals, so the path reaches it through
    // a static, which the test can change between two clicks.
    static std::wstring s_File;
    s_File = export_;
    KeyboardPage_SetFilePicker([](HWND, bool, wchar_t* path, int capacity) {
        wcsncpy(path, s_File.c_str(), capacity - 1);
        // wcsncpy leaves no terminator when the path fills the space, so the last character is set
        // by hand.
        path[capacity - 1] = 0;
        return true;
    });
    Open();
    ChooseContext(L"Trimmer");
    // One binding is added and one built-in binding removed, so the import has to reproduce both
    // kinds of difference and not just the defaults.
    ChooseCommand(L"Trimmer.CreateSubclip");
    Type('B', true, true);
    Click(IDC_KEYS_ASSIGN);
    ChooseContext(L"Global");
    Type('N', true);
    Click(IDC_KEYS_REMOVE);
    Press(PSBTN_OK);
    // Copied after OK, when the live lists hold both changes. LoadDefaults and the import change
    // those lists later.
    std::vector<std::vector<tKEYBINDING>> before;
    for (int c = 0; c < KEYCTX_COUNT; ++c)
        before.push_back(KeyMap_GetContextList(c) ? KeyMap_GetContextList(c)->items : std::vector<tKEYBINDING>());
    DestroyWindow(sheet_);

    Open();
    Click(IDC_KEYS_EXPORT);
    export_ += L".ini";   // the extension the page adds
    s_File = export_;
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(export_.c_str()));
    wchar_t v[100] = L"";
    // An export lists the whole map, so File.New is missing only because its key was removed,
    // while File.Open is there without having been changed.
    GetPrivateProfileStringW(L"Global", L"File.New", L"", v, 100, export_.c_str());
    EXPECT_STREQ(L"", v) << "removed";
    GetPrivateProfileStringW(L"Global", L"File.Open", L"", v, 100, export_.c_str());
    EXPECT_STREQ(L"Ctrl+O", v) << "the built-in bindings too";
    EXPECT_TRUE(s_Questions.empty()) << "written: nothing to say";
    // A folder that cannot take the file: the export says so.
    s_Questions.clear();
    const std::wstring exported = s_File;
    // The folder in this path does not exist, so the file cannot be created. The good path is put
    // back afterwards, since the import reads from it.
    s_File = export_ + L"-missing-folder\\map.ini";
    Click(IDC_KEYS_EXPORT);
    ASSERT_EQ(1u, s_Questions.size());
    EXPECT_NE(std::wstring::npos, s_Questions[0].find(L"could not be written")) << Str(s_Questions[0]);
    s_File = exported;
    Press(PSBTN_CANCEL);
    DestroyWindow(sheet_);

    // Removes the two changes from the live map, so that anything found after the import must have
    // come from the exported file.
    KeyMap_LoadDefaults();   // a fresh installation
    Open();
    Click(IDC_KEYS_IMPORT);
    Press(PSBTN_OK);
    for (int c = 0; c < KEYCTX_COUNT; ++c) {
        if (c == KEYCTX_EDITKEYTEXTS)
            continue;
        std::vector<tKEYBINDING> now = KeyMap_GetContextList(c) ? KeyMap_GetContextList(c)->items : std::vector<tKEYBINDING>();
        // Each binding as its text, command and pass bits, so that a difference names itself.
        auto texts = [](const std::vector<tKEYBINDING>& items) {
            std::vector<std::string> out;
            for (const tKEYBINDING& b : items) {
                wchar_t keys[130];
                KeyMap_GetBindingText(b, keys, 130);
                // The built-in mark is left out: the same binding may be built in on one side and
                // imported on the other, and only its keys, command and pass bits have to agree.
                out.push_back(Str(keys) + " " + std::to_string(b.command) + " " + std::to_string(b.flags & ~KBF_NOPERSIST));
            }
            return out;
        };
        EXPECT_EQ(texts(before[c]), texts(now)) << c;
    }
}

// A damaged file imported: its good lines are imported, the rest said in one message; a file with no
// keyboard map in it imports nothing and says so.
TEST_F(KeyboardTest, AnImportedFileWithBadLinesImportsTheRestAndSaysWhatWasLeftOut)
{
    export_ = shelltest::TempFile(L"tovin-import");
    static std::wstring s_File;
    s_File = export_;
    KeyboardPage_SetFilePicker([](HWND, bool, wchar_t* path, int capacity) {
        wcsncpy(path, s_File.c_str(), capacity - 1);
        path[capacity - 1] = 0;
        return true;
    });
    // Replaces the file on each call and puts the UTF-16 mark in front. An ASSERT in the lambda
    // ends only the lambda.
    auto write = [&](const std::wstring& text) {
        HANDLE f = CreateFileW(export_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, f);
        const std::wstring all = L"\xFEFF" + text;
        DWORD n = 0;
        WriteFile(f, all.data(), static_cast<DWORD>(all.size() * sizeof(wchar_t)), &n, nullptr);
        CloseHandle(f);
    };
    write(L"[Global]\r\nView.Toolbar=Ctrl+K\r\nNo.Such.Command=Ctrl+J\r\nView.Mixer=Ctrl+Nowhere\r\n"
          L"[Mixer]\r\nToggleMute=M\r\n[Bogus]\r\nx=y\r\n");
    Open();
    // Emptied so that the count below covers the import alone.
    s_Questions.clear();
    Click(IDC_KEYS_IMPORT);
    ASSERT_EQ(1u, s_Questions.size());
    const std::wstring& text = s_Questions[0];
    // All the bad lines have to appear in the single message, together with the sentence that the
    // rest was taken over.
    for (const wchar_t* part : {L"No.Such.Command", L"Ctrl+Nowhere", L"[Bogus]", L"The other lines are imported"})
        EXPECT_NE(std::wstring::npos, text.find(part)) << Str(part) << "\n" << Str(text);
    Press(PSBTN_OK);
    const tKEYBINDING* b = KeyMap_FindBinding(KeyMap_GetContextList(KEYCTX_GLOBAL), 'K', 0, KBF_CTRL);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(ID_VIEW_TOOLBAR, b->command);
    ASSERT_NE(nullptr, KeyMap_FindBinding(KeyMap_GetContextList(KEYCTX_MIXER), 'M', 0, 0));
    // Ctrl+J stood beside an unknown command name, so the line is dropped whole and the key stays
    // free.
    EXPECT_EQ(nullptr, KeyMap_FindBinding(KeyMap_GetContextList(KEYCTX_GLOBAL), 'J', 0, KBF_CTRL));
    DestroyWindow(sheet_);

    // Not a keyboard map at all: the working lists stay as they were.
    const std::vector<tKEYBINDING> global = KeyMap_GetContextList(KEYCTX_GLOBAL)->items;
    // One byte repeated, with no bracket, equals sign or line end, so there is neither a section
    // nor a key for the reader to find.
    const std::string noise(4096, '\x9C');
    HANDLE f = CreateFileW(export_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    WriteFile(f, noise.data(), static_cast<DWORD>(noise.size()), &n, nullptr);
    CloseHandle(f);
    Open();
    s_Questions.clear();
    Click(IDC_KEYS_IMPORT);
    ASSERT_EQ(1u, s_Questions.size());
    EXPECT_NE(std::wstring::npos, s_Questions[0].find(L"holds no keyboard map")) << Str(s_Questions[0]);
    // OK is pressed after the failed import on purpose: it makes the page's lists live, which
    // shows that the import has not emptied them.
    Press(PSBTN_OK);
    const auto& now = KeyMap_GetContextList(KEYCTX_GLOBAL)->items;
    ASSERT_EQ(global.size(), now.size());
    for (size_t i = 0; i < now.size(); ++i)
        EXPECT_TRUE(global[i].key == now[i].key && global[i].command == now[i].command) << i;
}

TEST_F(KeyboardTest, ThePagesPicture)
{
    // An empty value counts as unset. The test then reports itself as skipped, so a normal run
    // writes no picture.
    const char* shot = getenv("TOVIN_KEYS_SHOT");
    if (!shot || !*shot)
        GTEST_SKIP() << "TOVIN_KEYS_SHOT names the picture";
    Open();
    ChooseContext(L"TrackView");
    ChooseCommand(L"Edit.Tool.Zoom");
    // Gives Ctrl+K to a TrackView command first, so that typing it again under Global fills the
    // list of other commands with the same key in the picture.
    Type('K', true);
    Click(IDC_KEYS_ASSIGN);
    ChooseContext(L"Global");
    // Empties the filter again, so the picture shows the commands of the context and not the one
    // match.
    SetDlgItemTextW(page_, IDC_KEYS_FILTER, L"");
    Pump();
    Type('K', true);
    SetWindowPos(sheet_, HWND_TOP, 40, 40, 0, 0, SWP_NOSIZE);
    // Draws the sheet and its children at once, and the pump after it handles paints still
    // waiting, so the picture is not taken of a half-drawn page.
    RedrawWindow(sheet_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Pump(200);
    frametest::WriteWindowShot(sheet_, "TOVIN_KEYS_SHOT");
}

} // namespace
