// Key texts of the keyboard map: the shortcut texts of menus and tooltips, and the combinations as
// keyboard.ini writes and reads them.
#include "framework/keymap.h"

#include <wchar.h>
#include <wctype.h>

#include <string>

#include "framework/hotkey2.h"

namespace {

constexpr int kItemChars = 520;   // a menu item's text
constexpr int kKeyChars = 130;    // a binding's key text

// The length of the text before its key text: up to the first separator (or tab).
size_t TextPart(const wchar_t* text)
{
    size_t n = 0;
    while (text[n] && text[n] != KEYMAP_TEXTSEP && text[n] != L'\t')
        ++n;
    return n;
}

// The key text of the command's first binding in the lists; false when it has none (or no text).
bool CommandKeyText(int command, const tKEYLIST* const* lists, int count, wchar_t (&keys)[kKeyChars])
{
    if (command <= 0)
        return false;
    const tKEYBINDING* b = KeyMap_FindCommandBinding(lists, count, command);
    return b && KeyMap_GetBindingText(*b, keys, kKeyChars) > 0;
}

// Needs *length below capacity on entry, because the terminator is written even when nothing fits.
// With capacity 4, length 2 and the piece "abc", only "a" is added, length becomes 3 and text[3]
// holds the terminator.
void AppendCut(wchar_t* text, int capacity, size_t* length, const wchar_t* piece)
{
    while (*piece && *length + 1 < static_cast<size_t>(capacity))
        text[(*length)++] = *piece++;
    text[*length] = 0;
}

// The name keyboard.ini gives a key alone: its key name, or "VK_%03u" for the punctuation keys and for
// every key whose name reads back as another key (key 12 and the number pad's 5 are both "Num 5").
std::wstring FileKeyName(unsigned key)
{
    const wchar_t* name = Hotkey2_KeyName(key);
    bool plain = *name && !(key >= 184 && key <= 226);
    if (plain) {
        tKEYBINDING probe = {};
        const wchar_t* end = nullptr;
        // The name must come back as this very key with no modifier, or the file would load a
        // different binding.
        plain = KeyMap_ParseCombination(name, &probe, &end) && probe.key == key && (probe.flags & KBF_MODIFIERS) == 0;
    }
    if (plain)
        return name;
    wchar_t vk[16];
    // The padding to three digits matters to KeyOfName: "VK_008" reads back as key 8, while "VK_8"
    // would leave the single character "8" and give the digit key, code 56.
    swprintf(vk, 16, L"VK_%03u", key);
    return vk;
}

bool IsDelimiter(wchar_t c)
{
    return c == L',' || c == L':' || c == L';';
}

// A key's code from its name alone (no modifiers), 0 when it names none.
unsigned KeyOfName(std::wstring name)
{
    if (name.size() >= 2 && towlower(name[0]) == L'v' && towlower(name[1]) == L'k') {
        name.erase(0, 2);
        if (!name.empty() && name[0] == L'_')
            name.erase(0, 1);
    }
    if (name.empty())
        return 0;
    // A single character stands for the key that types it, so "7" is key 55 and not key 7; letters
    // of either case give the codes 65 to 90. Accented letters fail the range test and name no
    // key.
    if (name.size() == 1) {
        if (iswdigit(name[0]))
            return name[0];
        if (iswalpha(name[0]) && towupper(name[0]) >= L'A' && towupper(name[0]) <= L'Z')
            return towupper(name[0]);
        return 0;
    }
    if (iswdigit(name[0])) {
        // Only key codes: a number beyond them names no key (and 0xFFFF would end a table).
        unsigned long v = 0;
        for (wchar_t c : name) {
            if (!iswdigit(c))
                break;
            v = v * 10 + static_cast<unsigned>(c - L'0');
            if (v > 0xFFFF)
                return 0;
        }
        // Reading stops at the first character that is no digit, so "65x" gives 65; "0" and "300"
        // give 0.
        return v > 0 && v < 256 ? static_cast<unsigned>(v) : 0;
    }
    // The lowest code wins when several keys share a name. Digit and letter keys are left out,
    // since the single-character case has already dealt with them.
    for (unsigned k = 1; k < 256; ++k) {
        if ((k >= 48 && k <= 57) || (k >= 65 && k <= 90))
            continue;
        if (!_wcsicmp(Hotkey2_KeyName(k), name.c_str()))
            return k;
    }
    return 0;
}

} // namespace

int KeyMap_GetBindingText(const tKEYBINDING& binding, wchar_t* text, int capacity)
{
    if (!text || capacity <= 0)
        return 0;
    return static_cast<int>(Hotkey2_GetKeyName(text, static_cast<unsigned>(capacity), binding.key, binding.secondKey,
                                               binding.flags & KBF_MODIFIERS));
}

void KeyMap_AppendShortcut(wchar_t* text, int capacity, int command, const tKEYLIST* const* lists, int count)
{
    if (!text || capacity <= 0)
        return;
    // An old key text is cut off before the lookup, so calling this again replaces the shortcut,
    // and a command without a binding ends up with none.
    size_t length = TextPart(text);
    text[length] = 0;
    if (length + 1 >= static_cast<size_t>(capacity))
        return;
    wchar_t keys[kKeyChars];
    if (!CommandKeyText(command, lists, count, keys))
        return;
    const wchar_t sep[2] = {KEYMAP_TEXTSEP, 0};
    AppendCut(text, capacity, &length, sep);
    AppendCut(text, capacity, &length, keys);
}

void KeyMap_AppendShortcutParen(wchar_t* text, int capacity, int command, const tKEYLIST* const* lists, int count)
{
    if (!text || capacity <= 0)
        return;
    size_t length = wcslen(text);
    // Asks for room for three more characters and the terminator before anything is added;
    // otherwise the text stays as it was. Nothing is stripped here, so a second call would append
    // a second bracket.
    if (length + 3 >= static_cast<size_t>(capacity))
        return;
    wchar_t keys[kKeyChars];
    if (!CommandKeyText(command, lists, count, keys))
        return;
    if (length)
        AppendCut(text, capacity, &length, L" ");
    AppendCut(text, capacity, &length, L"(");
    AppendCut(text, capacity, &length, keys);
    AppendCut(text, capacity, &length, L")");
}

void KeyMap_AddMenuShortcuts(HMENU menu, const tKEYLIST* const* lists, int count, bool recurse)
{
    if (!menu)
        return;
    // A failed count is -1, which skips the loop.
    const int items = GetMenuItemCount(menu);
    for (int i = 0; i < items; ++i) {
        wchar_t text[kItemChars];
        // Built anew for each item, because GetMenuItemInfoW overwrites cch with the length of the
        // text it returned.
        MENUITEMINFOW mii = {sizeof(mii)};
        mii.fMask = MIIM_FTYPE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
        mii.dwTypeData = text;
        mii.cch = kItemChars;
        text[0] = 0;
        if (!GetMenuItemInfoW(menu, i, TRUE, &mii) || (mii.fType & (MFT_SEPARATOR | MFT_BITMAP)))
            continue;
        if (mii.hSubMenu) {
            if (recurse)
                KeyMap_AddMenuShortcuts(mii.hSubMenu, lists, count, true);
            continue;
        }
        wchar_t keys[kKeyChars];
        const bool bound = CommandKeyText(static_cast<int>(mii.wID), lists, count, keys);
        const tKEYBINDING* b = KeyMap_FindCommandBinding(lists, count, static_cast<int>(mii.wID));
        if (b && !bound)
            continue;   // a binding without a key text leaves the item as it is
        wchar_t made[kItemChars];
        // An item whose command has no binding at all still passes through here and loses its old
        // key text.
        size_t length = TextPart(text);
        wmemcpy(made, text, length);
        made[length] = 0;
        if (bound) {
            const wchar_t sep[2] = {KEYMAP_TEXTSEP, 0};
            AppendCut(made, kItemChars, &length, sep);
            AppendCut(made, kItemChars, &length, keys);
        }
        // An unchanged text is not written back to the menu.
        if (wcscmp(made, text) == 0)
            continue;
        MENUITEMINFOW set = {sizeof(set)};
        set.fMask = MIIM_STRING;
        set.dwTypeData = made;
        SetMenuItemInfoW(menu, i, TRUE, &set);
    }
}

// The array is static and refilled on each call: the caller must not free it, and has to pass 3 as
// the count that goes with it. Its order is the search order, so a track view binding is found
// before a global one.
const tKEYLIST* const* KeyMap_MenuLists()
{
    static const tKEYLIST* s_Lists[3];
    s_Lists[0] = KeyMap_GetContextList(KEYCTX_TRACKVIEW);
    s_Lists[1] = KeyMap_GetContextList(KEYCTX_GLOBAL);
    s_Lists[2] = KeyMap_GetContextList(KEYCTX_EDITKEYTEXTS);
    return s_Lists;
}

int KeyMap_FormatBinding(wchar_t* text, int capacity, const tKEYBINDING& binding)
{
    if (!text || capacity <= 0)
        return 0;
    text[0] = 0;
    if (binding.key == 0)
        return 0;
    size_t length = 0;
    // The parser compares against these same modifier texts, which is what lets a written
    // combination be read again.
    for (unsigned m : {4u, 2u, 8u})
        if (binding.flags & m)
            AppendCut(text, capacity, &length, Hotkey2_ModifierText(m));
    AppendCut(text, capacity, &length, FileKeyName(binding.key).c_str());
    // Goes ahead only if the comma, at least one character of the second key and the terminator
    // fit.
    if (binding.secondKey && length + 2 < static_cast<size_t>(capacity)) {
        AppendCut(text, capacity, &length, L",");
        AppendCut(text, capacity, &length, FileKeyName(binding.secondKey).c_str());
    }
    return static_cast<int>(length);
}

bool KeyMap_ParseCombination(const wchar_t* text, tKEYBINDING* binding, const wchar_t** end)
{
    const wchar_t* p = text ? text : L"";
    // Skipping one leading delimiter lets a caller pass the returned end back in: for "A,B" the
    // first call stops at the comma and the second one reads B.
    if (IsDelimiter(*p))
        ++p;
    while (iswspace(*p))
        ++p;
    uint16_t modifiers = 0;
    // Passes repeat until one finds no modifier, so they may come in any order. An empty modifier
    // text is skipped by the test of n, as it would match forever without moving p.
    for (bool more = true; more;) {
        more = false;
        for (unsigned m : {4u, 2u, 8u}) {
            const wchar_t* prefix = Hotkey2_ModifierText(m);
            const size_t n = wcslen(prefix);
            if (n && !_wcsnicmp(p, prefix, n)) {
                modifiers |= static_cast<uint16_t>(m);
                p += n;
                more = true;
            }
        }
    }
    const wchar_t* nameStart = p;
    while (*p && !IsDelimiter(*p))
        ++p;
    // Set before the name is looked up, so the caller can step past a name that is not a key.
    if (end)
        *end = p;
    std::wstring name(nameStart, static_cast<size_t>(p - nameStart) < 259 ? static_cast<size_t>(p - nameStart) : 259);
    size_t first = 0, last = name.size();
    while (first < last && iswspace(name[first]))
        ++first;
    while (last > first && iswspace(name[last - 1]))
        --last;
    const unsigned key = KeyOfName(name.substr(first, last - first));
    if (!key)
        return false;
    if (binding) {
        // Flags other than the modifiers and the second key are left alone, and a failed parse
        // changes nothing in the binding.
        binding->flags = static_cast<uint16_t>((binding->flags & ~KBF_MODIFIERS) | modifiers);
        binding->key = static_cast<uint16_t>(key);
    }
    return true;
}
