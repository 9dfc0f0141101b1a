// Key texts for menus and help pages: modifiers, the key's name and a chord's second key.
#include "nkkey.h"

#include <algorithm>
#include <string>

namespace {

// The kernel's own name of a key: the same on every layout, but for punctuation, which reads as the
// character it types there.
std::wstring OwnName(uint16_t key)
{
    static const struct {
        uint16_t       key;
        const wchar_t* name;
    } kNames[] = {
        {VK_BACK, L"Backspace"},    {VK_TAB, L"Tab"},           {VK_RETURN, L"Enter"},     {VK_PAUSE, L"Pause"},
        {VK_ESCAPE, L"Esc"},        {VK_SPACE, L"Space"},       {VK_PRIOR, L"Page Up"},    {VK_NEXT, L"Page Down"},
        {VK_END, L"End"},           {VK_HOME, L"Home"},         {VK_LEFT, L"Left"},        {VK_UP, L"Up"},
        {VK_RIGHT, L"Right"},       {VK_DOWN, L"Down"},         {VK_INSERT, L"Insert"},    {VK_DELETE, L"Delete"},
        {VK_APPS, L"Menu"},         {VK_MULTIPLY, L"Num *"},    {VK_ADD, L"Num +"},        {VK_SUBTRACT, L"Num -"},
        {VK_DECIMAL, L"Num ."},     {VK_DIVIDE, L"Num /"},      {VK_NUMLOCK, L"Num Lock"}, {VK_SCROLL, L"Scroll Lock"},
        {VK_CAPITAL, L"Caps Lock"},
    };
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
        return std::wstring(1, static_cast<wchar_t>(key));
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9)
        return L"Num " + std::to_wstring(key - VK_NUMPAD0);
    if (key >= VK_F1 && key <= VK_F24)
        return L"F" + std::to_wstring(key - VK_F1 + 1);
    for (const auto& n : kNames)
        if (n.key == key)
            return n.name;
    const UINT c = MapVirtualKeyW(key, MAPVK_VK_TO_CHAR) & 0xFFFF;
    return c > L' ' ? std::wstring(1, static_cast<wchar_t>(c)) : L"Key " + std::to_wstring(key);
}

// The layout's name of a key, empty when it has none. The arrows and the block above them are named
// as themselves, not as the number pad's keys that share their scan codes.
std::wstring SystemName(uint16_t key)
{
    const UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
    LONG lp = static_cast<LONG>(scan << 16);
    switch (key) {
    case VK_INSERT: case VK_DELETE: case VK_HOME: case VK_END: case VK_PRIOR: case VK_NEXT:
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN:
        lp |= 1 << 24;
        break;
    default:
        break;
    }
    wchar_t name[64] = {};
    if (GetKeyNameTextW(lp, name, 64) <= 0)
        return {};
    return name;
}

} // namespace

NKAPI int32_t NKCALL NkKey_GetText(uint16_t key, uint16_t second, uint32_t modifiers, uint32_t flags, wchar_t* text,
                                   int32_t capacity)
{
    if (!text || capacity <= 0)
        return 0;
    text[0] = L'\0';
    const bool system = (flags & NKKEYTEXT_SYSTEM) != 0;
    auto name = [&](uint16_t k) { return system ? SystemName(k) : OwnName(k); };
    std::wstring keys;
    if (modifiers & NKKEY_CTRL)
        keys += L"Ctrl+";
    if (modifiers & NKKEY_SHIFT)
        keys += L"Shift+";
    if (modifiers & NKKEY_ALT)
        keys += L"Alt+";
    const std::wstring first = name(key);
    if (first.empty())
        return 0;
    keys += first;
    if (second) {
        const std::wstring next = name(second);
        if (next.empty())
            return 0;
        keys += L", " + next;
    }
    const size_t n = std::min<size_t>(keys.size(), static_cast<size_t>(capacity) - 1);
    keys.copy(text, n);
    text[n] = L'\0';
    return static_cast<int32_t>(n);
}
