// Binding lists: their order, matching with ignored modifiers, chords before plain keys, and the lookup
// that windows reading their own keys use, on a small list and on the timeline's built-in bindings.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "framework/keymap.h"

namespace {

// The numbers must differ from each other and from 0, because the find cases write 0 for "no
// binding" and the order test tells the rows apart by command alone.
const int kCmdPlain = 100, kCmdChord1 = 101, kCmdChord2 = 102, kCmdShiftPassed = 103, kCmdCtrl = 104;

class KeyMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The rows stand out of order, with plain Alt+D before its chords and chord 2 before chord
        // 1, so the order test passes only if building the list sorts them. No count is passed
        // along; the row of 0xFFFF ends the table and does not become an item.
        const tKEYBINDING table[] = {
            {'D', 0, KBF_ALT, kCmdPlain},
            {'D', '2', KBF_ALT, kCmdChord2},
            {'D', '1', KBF_ALT, kCmdChord1},
            {'K', 0, KBF_PASSSHIFT | KBF_REPEAT, kCmdShiftPassed},
            {'K', 0, KBF_CTRL, kCmdCtrl},
            {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
        };
        // The fixture owns the list from here and deletes it in TearDown.
        list_ = KeyMap_BuildDefaultList(table);
        ASSERT_NE(nullptr, list_);
    }
    void TearDown() override
    {
        // The key state belongs to the thread and outlasts the test, so a modifier left down here
        // would reach the next one.
        Keys(false, false, false);
        delete list_;
    }
    // Sets the three modifiers in the calling thread's key table without real input. The whole
    // table is read first so that the other keys keep their state; 0x80 is the bit that means
    // "down".
    static void Keys(bool shift, bool ctrl, bool alt)
    {
        BYTE keys[256];
        GetKeyboardState(keys);
        keys[VK_SHIFT] = shift ? 0x80 : 0;
        keys[VK_CONTROL] = ctrl ? 0x80 : 0;
        keys[VK_MENU] = alt ? 0x80 : 0;
        SetKeyboardState(keys);
    }
    tKEYLIST* list_ = nullptr;
};

TEST_F(KeyMapTest, ListsKeepKeyModifierAndChordOrderWithThePlainEntryLast)
{
    std::vector<int> commands;
    for (const tKEYBINDING& b : list_->items)
        commands.push_back(b.command);
    // Plain Alt+D has second key 0 yet must come after '1' and '2'. A plain numeric compare of the
    // second keys would put it first and fail here.
    EXPECT_EQ((std::vector<int>{kCmdChord1, kCmdChord2, kCmdPlain, kCmdShiftPassed, kCmdCtrl}), commands);
    // Strictly less, so no two neighbours may compare equal; the five items give four pairs.
    for (size_t i = 1; i < list_->items.size(); ++i)
        EXPECT_LT(CompareKeyBindings(nullptr, &list_->items[i - 1], &list_->items[i]), 0) << i;
}

TEST_F(KeyMapTest, FindBindingMatchesModifiersLessTheIgnoredOnes)
{
    struct Case {
        const char* label;
        int key, second, modifiers;
        int command;   // 0: no binding
    } cases[] = {
        {"Alt+D finds the first chord before the plain entry", 'D', 0, KBF_ALT, kCmdChord1},
        {"Alt+D, 2 finds that chord", 'D', '2', KBF_ALT, kCmdChord2},
        {"Alt+D, 3 completes nothing", 'D', '3', KBF_ALT, 0},
        {"D without Alt is not bound", 'D', 0, 0, 0},
        {"K matches with Shift ignored", 'K', 0, 0, kCmdShiftPassed},
        {"Shift+K matches the same binding", 'K', 0, KBF_SHIFT, kCmdShiftPassed},
        {"Ctrl+K is its own binding", 'K', 0, KBF_CTRL, kCmdCtrl},
        {"Ctrl+Shift+K: Shift is not ignored there", 'K', 0, KBF_CTRL | KBF_SHIFT, 0},
    };
    for (const Case& c : cases) {
        // A second key of 0 asks about the first key alone. Alt+D then gives 101, the entry that
        // sorts first, and not the plain 100. With '3' no entry fits and the result is null.
        const tKEYBINDING* b = KeyMap_FindBinding(list_, c.key, c.second, c.modifiers);
        EXPECT_EQ(c.command, b ? b->command : 0) << c.label;
    }
}

TEST_F(KeyMapTest, LookupPassesOnlyWhatTheBindingLetsThroughAndStartsChords)
{
    struct Case {
        const char* label;
        int key;
        bool shift, ctrl, alt, repeat;
        // A pending chord packs its first key in the low 16 bits and the modifiers held with it in
        // the high 16 bits. Alt+D is stored as 'D' | (KBF_ALT << 16), and 0 means that no chord is
        // waiting.
        uint32_t pendingIn;
        int command;
        uint32_t pendingOut;
        int shiftOut, ctrlOut, altOut, repeatOut;
    } cases[] = {
        {"Shift+K passes Shift and the repeat", 'K', true, false, false, true, 0, kCmdShiftPassed, 0, 1, 0, 0, 1},
        {"Ctrl+K passes neither", 'K', false, true, false, true, 0, kCmdCtrl, 0, 0, 0, 0, 0},
        {"an unbound key comes back as itself with its modifiers", 'Q', true, false, false, false, 0, 'Q', 0, 1, 0,
         0, 0},
        {"Alt+D begins a chord", 'D', false, false, true, false, 0, 0, 'D' | (KBF_ALT << 16), 0, 0, 1, 0},
        {"its second key completes it", '2', false, false, false, false, 'D' | (KBF_ALT << 16), kCmdChord2, 0, 0, 0,
         0, 0},
        {"a second key that completes nothing clears the chord", 'Z', false, false, false, false,
         'D' | (KBF_ALT << 16), 'Z', 0, 0, 0, 0, 0},
        {"Shift alone keeps a pending chord", VK_SHIFT, true, false, false, false, 'D' | (KBF_ALT << 16), VK_SHIFT,
         'D' | (KBF_ALT << 16), 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The lookup takes no modifiers as arguments, so they have to be in the thread's key state
        // before the call.
        Keys(c.shift, c.ctrl, c.alt);
        uint32_t pending = c.pendingIn;
        // No case expects -1, so an output that the lookup leaves unwritten fails its check.
        int command = -1, shift = -1, ctrl = -1, alt = -1, repeat = -1;
        // Bit 30 of a key message's lParam is set when the key was already down, which marks an
        // auto-repeat.
        KeyMap_LookupKey(list_, c.key, c.repeat ? (1 << 30) : 0, &pending, &command, &shift, &ctrl, &alt, &repeat);
        EXPECT_EQ(c.command, command) << c.label;
        EXPECT_EQ(c.pendingOut, pending) << c.label;
        EXPECT_EQ(c.shiftOut, shift) << c.label;
        EXPECT_EQ(c.ctrlOut, ctrl) << c.label;
        EXPECT_EQ(c.altOut, alt) << c.label;
        EXPECT_EQ(c.repeatOut, repeat) << c.label;
    }
}

// The timeline's built-in bindings as its track area looks keys up.
TEST(KeyMapDefaults, TheTimelinesBindingsGiveTheirCommands)
{
    const tKEYLIST* list = KeyMap_GetContextList(KEYCTX_TRACKVIEW);
    ASSERT_NE(nullptr, list);
    // The three counts are exact, so adding or removing a built-in binding in one of these
    // contexts means changing its number here.
    EXPECT_EQ(147u, list->items.size());
    ASSERT_NE(nullptr, KeyMap_GetContextList(KEYCTX_TRACKLIST));
    EXPECT_EQ(33u, KeyMap_GetContextList(KEYCTX_TRACKLIST)->items.size());
    ASSERT_NE(nullptr, KeyMap_GetContextList(KEYCTX_GLOBAL));
    EXPECT_EQ(61u, KeyMap_GetContextList(KEYCTX_GLOBAL)->items.size());
    EXPECT_EQ(nullptr, KeyMap_GetContextList(KEYCTX_EXPLORER));
    struct Case {
        const char* label;
        int key, modifiers;
        int command;
        uint16_t pass;
    } cases[] = {
        {"Tab: focus to the next pane, Shift passed", VK_TAB, 0, 30003, KBF_PASSSHIFT},
        {"Shift+Tab is the same binding", VK_TAB, KBF_SHIFT, 30003, KBF_PASSSHIFT},
        {"L scrubs right", 'L', 0, 31022, 0},
        {"Ctrl+Shift+L loops playback", 'L', KBF_CTRL | KBF_SHIFT, 31015, 0},
        {"Ctrl+Shift+Left: left by marker, extending", VK_LEFT, KBF_CTRL | KBF_SHIFT, 30120, KBF_PASSSHIFT},
        {"S splits, repeat reported", 'S', 0, 32357, KBF_REPEAT},
        {"Num 4 nudges left with every modifier passed", VK_NUMPAD4, KBF_CTRL | KBF_ALT, 30164,
         KBF_PASSSHIFT | KBF_PASSCTRL | KBF_PASSALT},
        {"Num 5 leaves trim mode", VK_NUMPAD5, 0, 30163, KBF_PASSSHIFT | KBF_PASSCTRL},
        {"the media next-track key moves the track focus down", VK_MEDIA_NEXT_TRACK, 0, 30186, KBF_PASSSHIFT},
        {"Ctrl+Shift+= resets the pitch", VK_OEM_PLUS, KBF_CTRL | KBF_SHIFT, 32565, 0},
        {"plain Left is left to the view", VK_LEFT, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Passed modifiers are also ignored in matching: Num 4 is found with Ctrl and Alt held
        // because its binding passes all three, while L needs an exact match and so has separate
        // entries for plain and Ctrl+Shift.
        const tKEYBINDING* b = KeyMap_FindBinding(list, c.key, 0, c.modifiers);
        EXPECT_EQ(c.command, b ? b->command : 0) << c.label;
        if (b) {
            // The mask has to cover KBF_REPEAT as well as the three modifier flags, since the S
            // case expects it to remain.
            EXPECT_EQ(c.pass, b->flags & (KBF_PASSMASK)) << c.label;
            EXPECT_TRUE(b->flags & KBF_NOPERSIST) << c.label;
        }
    }
}

} // namespace
