// Key names of the keyboard map for every key code, and the hotkey edit control driven with the key
// messages a keyboard sends.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <map>
#include <string>
#include <vector>

#include "framework/hotkey2.h"
#include "framework/keymap.h"
#include "key_input.h"

namespace {

std::wstring Name(unsigned key, unsigned second = 0, unsigned modifiers = 0, unsigned capacity = 130)
{
    wchar_t text[130] = {};
    const unsigned n = Hotkey2_GetKeyName(text, capacity, static_cast<unsigned short>(key),
                                          static_cast<unsigned short>(second), static_cast<unsigned short>(modifiers));
    EXPECT_EQ(wcslen(text), n);
    return text;
}

// Every key code's name; codes not listed are "VK_%03u".
std::map<unsigned, std::wstring> ExpectedNames()
{
    std::map<unsigned, std::wstring> names = {
        {3, L"Break"}, {8, L"Back"}, {9, L"Tab"}, {12, L"Num 5"}, {13, L"Enter"}, {19, L"Pause"},
        {20, L"Caps Lock"}, {27, L"Esc"}, {32, L"Space"}, {33, L"Page Up"}, {34, L"Page Down"}, {35, L"End"},
        {36, L"Home"}, {37, L"Left"}, {38, L"Up"}, {39, L"Right"}, {40, L"Down"}, {41, L"Select"},
        {42, L"Print"}, {43, L"Execute"}, {44, L"Snapshot"}, {45, L"Insert"}, {46, L"Delete"}, {47, L"Help"},
        {91, L"LWin"}, {92, L"RWin"}, {93, L"Apps"}, {95, L"Sleep"}, {106, L"Num *"}, {107, L"Num +"},
        {108, L"Num Sep"}, {109, L"Num -"}, {110, L"Num Del"}, {111, L"Num /"}, {144, L"Num Lock"},
        {145, L"Scroll Lock"}, {166, L"Browse Back"}, {167, L"Browse Forward"}, {168, L"Browse Refresh"},
        {169, L"Browse Stop"}, {170, L"Browse Search"}, {171, L"Browse Favorites"}, {172, L"Browse Home"},
        {173, L"Volume Mute"}, {174, L"Volume Down"}, {175, L"Volume Up"}, {176, L"Next"}, {177, L"Prev"},
        {178, L"Stop"}, {179, L"Play"}, {180, L"Mail"}, {181, L"Media"}, {182, L"Launch1"}, {183, L"Launch2"},
        {186, L";"}, {187, L"="}, {188, L","}, {189, L"-"}, {190, L"."}, {191, L"/"}, {192, L"`"},
        {219, L"["}, {220, L"\\"}, {221, L"]"}, {222, L"'"},
    };
    for (unsigned k = 48; k <= 90; ++k)
        names[k] = std::wstring(1, static_cast<wchar_t>(k));
    for (unsigned k = 96; k <= 105; ++k)
        names[k] = L"Num " + std::to_wstring(k - 96);
    for (unsigned k = 112; k <= 135; ++k)
        names[k] = L"F" + std::to_wstring(k - 111);
    return names;
}

TEST(KeyNames, EveryKeyCodeHasItsName)
{
    const auto expected = ExpectedNames();
    EXPECT_EQ(L"", Name(0));
    for (unsigned key = 1; key < 256; ++key) {
        auto it = expected.find(key);
        wchar_t vk[16];
        swprintf(vk, 16, L"VK_%03u", key);
        EXPECT_EQ(it != expected.end() ? it->second : std::wstring(vk), Name(key)) << key;
    }
}

TEST(KeyNames, ModifiersComeFirstInOrderAndAChordAddsItsSecondKey)
{
    struct Case {
        unsigned key, second, modifiers, capacity;
        const wchar_t* text;
    } cases[] = {
        {'K', 0, 4, 130, L"Ctrl+K"},
        {VK_F12, 0, 2 | 4 | 8, 130, L"Ctrl+Shift+Alt+F12"},
        {'D', '1', 8, 130, L"Alt+D, 1"},
        {'K', '1', 4 | 2, 130, L"Ctrl+Shift+K, 1"},
        {VK_NEXT, 0, 2, 130, L"Shift+Page Down"},
        {0, 0, 4, 130, L"Ctrl+"},
        {VK_F12, 0, 2 | 4, 5, L"Ctrl"},        // cut to the capacity, never beyond
        {'D', '1', 8, 6, L"Alt+D"},            // no room for the chord's ", "
        {'D', '1', 8, 8, L"Alt+D, "},
        {'A', 0, 0, 1, L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, Name(c.key, c.second, c.modifiers, c.capacity)) << c.key << " " << c.capacity;
    EXPECT_EQ(0u, Hotkey2_GetKeyName(nullptr, 10, 'A', 0, 0));
}

// keyboard.ini writes each key in a form that reads back as that key, with or without modifiers.
TEST(KeyNames, EveryKeyRoundTripsThroughTheFileForm)
{
    for (unsigned key = 1; key < 256; ++key) {
        for (uint16_t mods : {uint16_t(0), uint16_t(KBF_CTRL | KBF_ALT), uint16_t(KBF_SHIFT)}) {
            tKEYBINDING b = {static_cast<uint16_t>(key), 0, mods, 1};
            wchar_t text[64];
            ASSERT_GT(KeyMap_FormatBinding(text, 64, b), 0) << key;
            tKEYBINDING back = {0, 0, KBF_PASSSHIFT, 0};
            const wchar_t* end = nullptr;
            ASSERT_TRUE(KeyMap_ParseCombination(text, &back, &end)) << key << " " << text;
            EXPECT_EQ(key, back.key) << text;
            EXPECT_EQ(mods | KBF_PASSSHIFT, back.flags) << text << ": the pass bits stay";
            EXPECT_EQ(0, *end) << text;
        }
    }
}

TEST(KeyNames, TheFileFormReadsNamesNumbersAndPrefixesInAnyCaseAndOrder)
{
    struct Case {
        const wchar_t* text;
        bool parses;
        unsigned key, modifiers;
    } cases[] = {
        {L"Ctrl+VK_186", true, 186, KBF_CTRL},
        {L"ctrl+vk186", true, 186, KBF_CTRL},
        {L"alt+SHIFT+ctrl+page down", true, VK_NEXT, KBF_CTRL | KBF_SHIFT | KBF_ALT},
        {L"Shift+Shift+x", true, 'X', KBF_SHIFT},
        {L";  Alt+7", true, '7', KBF_ALT},
        {L"Num 5", true, 12, 0},          // the first code of that name
        {L"VK_101", true, 101, 0},
        {L"  F24  ", true, VK_F24, 0},
        {L"VK_000", false, 0, 0},
        {L"VK_256", false, 0, 0},         // beyond the key codes
        {L"VK_999", false, 0, 0},
        {L"65535", false, 0, 0},
        {L"Ctrl+", false, 0, 0},
        {L"Ctrl+Nothing", false, 0, 0},
        {L"?", false, 0, 0},
        {L"", false, 0, 0},
    };
    for (const Case& c : cases) {
        tKEYBINDING b = {};
        EXPECT_EQ(c.parses, KeyMap_ParseCombination(c.text, &b, nullptr)) << c.text;
        if (c.parses) {
            EXPECT_EQ(c.key, b.key) << c.text;
            EXPECT_EQ(c.modifiers, b.flags) << c.text;
        }
    }
    tKEYBINDING b = {};
    EXPECT_EQ(L"Num 5", std::wstring(Hotkey2_KeyName(12)));
    wchar_t text[32];
    b = {101, 0, 0, 1};
    KeyMap_FormatBinding(text, 32, b);
    EXPECT_STREQ(L"VK_101", text) << "the number pad's 5 is not key 12";
    b = {'D', '1', KBF_CTRL | KBF_ALT, 1};
    KeyMap_FormatBinding(text, 32, b);
    EXPECT_STREQ(L"Ctrl+Alt+D,1", text);
    b = {186, 188, KBF_CTRL, 1};
    KeyMap_FormatBinding(text, 32, b);
    EXPECT_STREQ(L"Ctrl+VK_186,VK_188", text);
}

// ---- the control ----

// A host window that records the control's notices and may refuse a change.
struct tHOST {
    std::vector<int> changes;   // WM_COMMAND codes
    std::vector<tHOTKEY2VALUE> offered;
    std::vector<int> focus;     // NM_SETFOCUS, NM_KILLFOCUS
    bool refuse = false;
};
tHOST* g_Host;

LRESULT CALLBACK HostProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NOTIFY && g_Host) {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        if (static_cast<int>(hdr->code) == HKN_CHANGING) {
            auto* nm = reinterpret_cast<tNMHOTKEY2*>(hdr);
            g_Host->offered.push_back({nm->key, nm->secondKey, nm->modifiers});
            if (g_Host->refuse)
                nm->accept = 0;
        } else {
            g_Host->focus.push_back(static_cast<int>(hdr->code));
        }
        return 0;
    }
    if (msg == WM_COMMAND && g_Host && LOWORD(wParam) == 100) {
        g_Host->changes.push_back(HIWORD(wParam));
        return 0;
    }
    return DefWindowProcW(wnd, msg, wParam, lParam);
}

class HotkeyControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_Host = &host_;
        ASSERT_EQ(1, Hotkey2Class_Initialize(GetModuleHandleW(nullptr), HOTKEY2_CLASS));
        EXPECT_EQ(1, Hotkey2Class_Initialize(GetModuleHandleW(nullptr), HOTKEY2_CLASS)) << "already there";
        WNDCLASSW wc = {};
        wc.lpfnWndProc = HostProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"Tovin.Test.HotkeyHost";
        RegisterClassW(&wc);
        parent_ = CreateWindowExW(0, wc.lpszClassName, L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300, 120,
                                  nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(nullptr, parent_);
    }
    void TearDown() override
    {
        SetKeys(false, false, false);
        DestroyWindow(parent_);
        g_Host = nullptr;
    }
    HWND Make(DWORD style)
    {
        HWND w = CreateWindowExW(WS_EX_CLIENTEDGE, HOTKEY2_CLASS, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 10,
                                 10, 200, 22, parent_, reinterpret_cast<HMENU>(100), GetModuleHandleW(nullptr), nullptr);
        EXPECT_NE(nullptr, w);
        SetFocus(w);
        return w;
    }
    static void SetKeys(bool ctrl, bool shift, bool alt) { keytest::SetModifiers(ctrl, shift, alt); }
    // A key going down or up as the keyboard delivers it: through the queue to the focused control.
    void Key(HWND w, WPARAM vk, bool down)
    {
        keytest::PostKey(w, vk, down);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    }
    void Press(HWND w, WPARAM vk)
    {
        Key(w, vk, true);
        Key(w, vk, false);
    }
    static std::wstring Shown(HWND w)
    {
        tHOTKEY2VALUE v = {};
        SendMessageW(w, HKM_GETVALUE, 0, reinterpret_cast<LPARAM>(&v));
        wchar_t text[130];
        Hotkey2_GetKeyName(text, 130, v.key, v.secondKey, v.modifiers);
        return text;
    }

    tHOST host_;
    HWND parent_ = nullptr;
};

TEST_F(HotkeyControl, CtrlThenKMakesCtrlKAChordAddsItsSecondKeyAndANewKeyStartsOver)
{
    HWND w = Make(HKS_CHORDS);
    Key(w, VK_CONTROL, true);
    EXPECT_EQ(L"Ctrl+", Shown(w));
    Press(w, 'K');
    Key(w, VK_CONTROL, false);
    EXPECT_EQ(L"Ctrl+K", Shown(w)) << "releasing Ctrl after the key keeps the combination";
    Press(w, '1');
    EXPECT_EQ(L"Ctrl+K, 1", Shown(w));
    Key(w, VK_SHIFT, true);
    Press(w, 'L');
    Key(w, VK_SHIFT, false);
    EXPECT_EQ(L"Shift+L", Shown(w)) << "the modifiers held at that moment";
    tHOTKEY2VALUE v = {};
    EXPECT_EQ('L', SendMessageW(w, HKM_GETVALUE, 0, reinterpret_cast<LPARAM>(&v)));
    EXPECT_EQ(2, v.modifiers);
    EXPECT_FALSE(host_.changes.empty());
    for (int code : host_.changes)
        EXPECT_EQ(HKN_CHANGED, code);
}

TEST_F(HotkeyControl, WithoutChordsEveryKeyStartsANewCombination)
{
    HWND w = Make(0);
    Press(w, 'K');
    Press(w, '1');
    EXPECT_EQ(L"1", Shown(w));
}

TEST_F(HotkeyControl, AltKeysArriveAsSystemKeys)
{
    HWND w = Make(HKS_WANTSYSKEYS);
    Key(w, VK_MENU, true);
    Press(w, 'X');
    Key(w, VK_MENU, false);
    EXPECT_EQ(L"Alt+X", Shown(w));
}

TEST_F(HotkeyControl, AnAutoRepeatOfTheHeldKeyIsNotASecondKey)
{
    HWND w = Make(HKS_CHORDS);
    Key(w, 'K', true);
    PostMessageW(w, WM_KEYDOWN, 'K', 1 | (1 << 30));
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&m);
    Key(w, 'K', false);
    EXPECT_EQ(L"K", Shown(w));
}

TEST_F(HotkeyControl, ARefusedChangeLeavesTheCombinationAsItWas)
{
    HWND w = Make(HKS_CHORDS | HKS_ASKCHANGE);
    Press(w, VK_F5);
    ASSERT_EQ(L"F5", Shown(w));
    ASSERT_FALSE(host_.offered.empty());
    EXPECT_EQ(VK_F5, host_.offered.back().key);
    host_.refuse = true;
    host_.changes.clear();
    Press(w, 'Q');
    EXPECT_EQ(L"F5", Shown(w));
    EXPECT_TRUE(host_.changes.empty()) << "no change notice";
}

TEST_F(HotkeyControl, LosingTheFocusAfterOnlyCtrlLeavesItEmpty)
{
    HWND w = Make(0);
    ASSERT_FALSE(host_.focus.empty());
    EXPECT_EQ(NM_SETFOCUS, host_.focus.back());
    Key(w, VK_CONTROL, true);
    EXPECT_EQ(L"Ctrl+", Shown(w));
    SetFocus(parent_);
    EXPECT_EQ(NM_KILLFOCUS, host_.focus.back());
    EXPECT_EQ(L"", Shown(w));
    SetKeys(false, false, false);
}

TEST_F(HotkeyControl, DialogNavigationKeysAreKeysOnlyWhereTheStyleOrAHeldModifierSaysSo)
{
    struct Case {
        const char* label;
        DWORD style;
        UINT msg;
        WPARAM vk;
        bool ctrl;
        bool wantsAll;
    } cases[] = {
        {"Tab navigates", 0, WM_KEYDOWN, VK_TAB, false, false},
        {"Tab is a key with its style", HKS_WANTTAB, WM_KEYDOWN, VK_TAB, false, true},
        {"Ctrl+Tab is a key: Ctrl is held and no key is set", 0, WM_KEYDOWN, VK_TAB, true, true},
        {"Esc with its style", HKS_WANTESC, WM_KEYDOWN, VK_ESCAPE, false, true},
        {"Esc closes the dialog otherwise", 0, WM_KEYDOWN, VK_ESCAPE, false, false},
        {"Enter with its style", HKS_WANTENTER, WM_KEYUP, VK_RETURN, false, true},
        {"Alt keys with their style", HKS_WANTSYSKEYS, WM_SYSKEYDOWN, 'X', false, true},
        {"Alt keys otherwise", 0, WM_SYSKEYDOWN, 'X', false, false},
    };
    for (const Case& c : cases) {
        HWND w = Make(c.style);
        SetKeys(c.ctrl, false, false);
        MSG m = {w, c.msg, c.vk, 1, 0, {}};
        const LRESULT code = SendMessageW(w, WM_GETDLGCODE, c.vk, reinterpret_cast<LPARAM>(&m));
        EXPECT_EQ(static_cast<LRESULT>(DLGC_WANTARROWS | DLGC_WANTCHARS), code & ~DLGC_WANTALLKEYS) << c.label;
        EXPECT_EQ(c.wantsAll, (code & DLGC_WANTALLKEYS) != 0) << c.label;
        SetKeys(false, false, false);
        DestroyWindow(w);
    }
}

TEST_F(HotkeyControl, TheValueMessagesSetAndReadTheCombination)
{
    HWND w = Make(HKS_CHORDS);
    const tHOTKEY2VALUE set = {'D', '3', 0xFF};
    EXPECT_EQ('D', SendMessageW(w, HKM_SETVALUE, 0, reinterpret_cast<LPARAM>(&set)));
    tHOTKEY2VALUE got = {};
    EXPECT_EQ('D', SendMessageW(w, HKM_GETVALUE, 0, reinterpret_cast<LPARAM>(&got)));
    EXPECT_EQ('3', got.secondKey);
    EXPECT_EQ(0x0E, got.modifiers) << "only the modifier bits";
    EXPECT_EQ(L"Ctrl+Shift+Alt+D, 3", Shown(w));
    EXPECT_EQ(0, SendMessageW(w, WM_USER + 77, 0, 0));
    EXPECT_EQ(1, SendMessageW(w, WM_APPCOMMAND, 0, 0));
}

TEST_F(HotkeyControl, AWindowlessInstanceKeepsItsStateInTheRecord)
{
    tNKHOTKEY2INST inst = {};
    inst.state = HKST_NOFILL;
    RECT r = {50, 60, 250, 82};
    EXPECT_EQ(1, Hotkey2Inst_Init(&inst, HKS_CHORDS | HKS_FOCUSCOMMANDS, &r, parent_, 100, nullptr));
    EXPECT_EQ(HKST_WINDOWLESS | HKST_NOFILL | HKST_CHORDS | HKST_FOCUSCMDS, inst.state);
    EXPECT_EQ(200, inst.rect.right);
    EXPECT_EQ(22, inst.rect.bottom);
    EXPECT_EQ(0x81u, inst.dialogCode);
    Hotkey2Inst_Message(&inst, WM_SETFOCUS, 0, 0);
    EXPECT_EQ(1, host_.changes.empty() ? 0 : host_.changes.back()) << "focus by WM_COMMAND";
    Hotkey2Inst_Message(&inst, WM_KEYDOWN, 'K', 1);
    Hotkey2Inst_Message(&inst, WM_KEYDOWN, '2', 1);
    EXPECT_EQ('K', inst.key);
    EXPECT_EQ('2', inst.secondKey);
    Hotkey2Inst_Message(&inst, WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(2, host_.changes.back());
}

} // namespace
