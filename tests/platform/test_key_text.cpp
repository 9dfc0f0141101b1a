// The kernel's key texts: its own names for help pages, the layout's names for menus, chords, and
// texts cut to the room given.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "nkkey.h"

namespace {

// Also checks on each call that the returned count is the text's length without its terminator. A
// negative return turns into a huge size_t and fails the same check.
std::wstring Text(uint16_t key, uint16_t second, uint32_t modifiers, uint32_t flags = 0)
{
    wchar_t text[128];
    const int32_t n = NkKey_GetText(key, second, modifiers, flags, text, 128);
    EXPECT_EQ(static_cast<size_t>(n), wcslen(text));
    return text;
}

// Flags stay at 0 here, which selects the built-in names. For a key without one the text falls
// back to its code in decimal, so 0xFF reads "Key 255".
TEST(KeyText, OwnNamesReadTheSameOnEveryLayout)
{
    const uint32_t C = NKKEY_CTRL, S = NKKEY_SHIFT, A = NKKEY_ALT;
    // A second key of 0 means there is no chord. The modifiers belong to the first key alone: 'K'
    // then '1' with Ctrl reads "Ctrl+K, 1".
    static const struct {
        const char*    what;
        uint16_t       key, second;
        // A bit mask, so the order in which a row combines the flags has no effect; the text puts
        // Ctrl first, then Shift, then Alt.
        uint32_t       modifiers;
        const wchar_t* want;
    } kCases[] = {
        {"letter", 'S', 0, 0, L"S"},
        {"digit", '7', 0, 0, L"7"},
        {"ctrl", 'S', 0, C, L"Ctrl+S"},
        {"modifiers in their order", VK_F5, 0, A | S | C, L"Ctrl+Shift+Alt+F5"},
        {"shift and alt", VK_DELETE, 0, S | A, L"Shift+Alt+Delete"},
        {"first F-key", VK_F1, 0, 0, L"F1"},
        {"last F-key", VK_F24, 0, 0, L"F24"},
        {"ctrl shift F-key", VK_F5, 0, C | S, L"Ctrl+Shift+F5"},
        {"numpad digit", VK_NUMPAD0, 0, 0, L"Num 0"},
        {"numpad nine", VK_NUMPAD9, 0, C, L"Ctrl+Num 9"},
        {"numpad star", VK_MULTIPLY, 0, 0, L"Num *"},
        {"numpad plus", VK_ADD, 0, 0, L"Num +"},
        {"numpad minus", VK_SUBTRACT, 0, 0, L"Num -"},
        {"numpad point", VK_DECIMAL, 0, 0, L"Num ."},
        {"numpad slash", VK_DIVIDE, 0, 0, L"Num /"},
        {"num lock", VK_NUMLOCK, 0, 0, L"Num Lock"},
        {"navigation", VK_PRIOR, 0, 0, L"Page Up"},
        {"arrow", VK_LEFT, 0, A, L"Alt+Left"},
        {"space", VK_SPACE, 0, 0, L"Space"},
        {"escape", VK_ESCAPE, 0, 0, L"Esc"},
        {"backspace", VK_BACK, 0, 0, L"Backspace"},
        {"application key", VK_APPS, 0, 0, L"Menu"},
        {"comma", VK_OEM_COMMA, 0, 0, L","},
        {"period", VK_OEM_PERIOD, 0, C, L"Ctrl+."},
        {"minus", VK_OEM_MINUS, 0, 0, L"-"},
        {"bracket", VK_OEM_4, 0, 0, L"["},
        {"unnamed key", 0xFF, 0, 0, L"Key 255"},
        {"chord", 'K', '1', C, L"Ctrl+K, 1"},
        {"chord of named keys", VK_F2, VK_NUMPAD5, S, L"Shift+F2, Num 5"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(std::wstring(c.want), Text(c.key, c.second, c.modifiers)) << c.what;
}

// With NKKEYTEXT_SYSTEM a key without a name empties the whole text. Neither a lone "Ctrl+" nor
// the first half of a chord is left behind.
TEST(KeyText, LayoutNamesAsMenusShowThemAndNoneForAKeyWithoutOne)
{
    const uint32_t C = NKKEY_CTRL, S = NKKEY_SHIFT, A = NKKEY_ALT;
    static const struct {
        const char*    what;
        uint16_t       key, second;
        uint32_t       modifiers;
        const wchar_t* want;
    } kCases[] = {
        {"letter", 'A', 0, C, L"Ctrl+A"},
        {"modifiers in their order", VK_F5, 0, A | S | C, L"Ctrl+Shift+Alt+F5"},
        {"F-key", VK_F12, 0, 0, L"F12"},
        {"arrow", VK_LEFT, 0, A, L"Alt+Left"},
        {"punctuation", VK_OEM_COMMA, 0, S, L"Shift+,"},
        {"chord", 'K', '1', C, L"Ctrl+K, 1"},
        {"no name, no modifiers either", 0xFF, 0, C, L""},
        {"a chord's second key without a name", 'K', 0xFF, C, L""},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(std::wstring(c.want), Text(c.key, c.second, c.modifiers, NKKEYTEXT_SYSTEM)) << c.what;

    // The block above the arrows is named as itself, not as the number-pad key of its scan code.
    const LONG scan = static_cast<LONG>(MapVirtualKeyW(VK_PRIOR, MAPVK_VK_TO_VSC) << 16);
    wchar_t pad[64] = {};
    GetKeyNameTextW(scan, pad, 64);
    const std::wstring prior = Text(VK_PRIOR, 0, 0, NKKEYTEXT_SYSTEM);
    // Needed beside the comparison below, because an empty name would also differ from the pad's.
    EXPECT_FALSE(prior.empty());
    EXPECT_NE(std::wstring(pad), prior);
}

TEST(KeyText, IsCutToTheRoomGivenAndNeverOverflows)
{
    // Capacity counts the terminator. "Ctrl+Shift+F12" has 14 characters, so 15 holds it all,
    // while 14 leaves room for 13 and gives "Ctrl+Shift+F1".
    static const struct {
        int32_t        capacity;
        const wchar_t* want;
    } kCases[] = {
        {1, L""}, {5, L"Ctrl"}, {11, L"Ctrl+Shift"}, {14, L"Ctrl+Shift+F1"}, {15, L"Ctrl+Shift+F12"}, {64, L"Ctrl+Shift+F12"},
    };
    for (const auto& c : kCases) {
        wchar_t text[64];
        // The filler makes a write beyond the text visible.
        wmemset(text, L'#', 64);
        const int32_t n = NkKey_GetText(VK_F12, 0, NKKEY_CTRL | NKKEY_SHIFT, 0, text, c.capacity);
        EXPECT_EQ(std::wstring(c.want), text) << c.capacity;
        // The count is what was written, not what the full text would have needed.
        EXPECT_EQ(static_cast<int32_t>(wcslen(c.want)), n) << c.capacity;
        // The first element that must be untouched. For capacity 5 it is min(5, 4 + 1) = 5, just
        // outside the room given; for 64 it is min(64, 14 + 1) = 15, just after the terminator.
        const size_t end = std::min<size_t>(c.capacity, wcslen(c.want) + 1);
        EXPECT_EQ(L'#', text[end]) << "nothing written past the text: " << c.capacity;
    }
    wchar_t text[4] = L"abc";
    // With a capacity of 0 there is no room even for a terminator, so the buffer keeps its old
    // text.
    EXPECT_EQ(0, NkKey_GetText('A', 0, 0, 0, text, 0));
    EXPECT_EQ(std::wstring(L"abc"), text) << "no room, nothing written";
    EXPECT_EQ(0, NkKey_GetText('A', 0, 0, 0, nullptr, 16));
}

} // namespace
