#include "framework/keymap.h"

#include <algorithm>
#include <new>

#include "framework/keymap_defaults.h"

namespace {

tKEYLIST* s_Lists[KEYCTX_COUNT] = {};
tKEYCHORD s_Chord = {};

struct tCONTEXTINFO {
    const wchar_t*         section;
    const tKEYBINDING*     defaults;
    const tKEYCOMMANDNAME* names;
    int                    nameCount;
};

const tCONTEXTINFO& Info(int context)
{
    static const tCONTEXTINFO kInfo[KEYCTX_COUNT] = {
        {L"Global", kGlobalDefaults, kGlobalCommandNames, kGlobalCommandNameCount},
        {L"TrackView", kTrackViewDefaults, kTrackViewCommandNames, kTrackViewCommandNameCount},
        {L"TrackList", kTrackListDefaults, kTrackViewCommandNames, kTrackViewCommandNameCount},
        {L"", kEditKeyTexts, kGlobalCommandNames, kGlobalCommandNameCount},
        {L"Explorer", nullptr, kGlobalCommandNames, kGlobalCommandNameCount},
        {L"Trimmer", nullptr, nullptr, 0},
        {L"Mixer", nullptr, nullptr, 0},
        {L"EditDetails", nullptr, nullptr, 0},
        {L"Transitions", nullptr, kGlobalCommandNames, kGlobalCommandNameCount},
        {L"Filters", nullptr, kGlobalCommandNames, kGlobalCommandNameCount},
        {L"Generators", nullptr, kGlobalCommandNames, kGlobalCommandNameCount},
        {L"PlugInManager", nullptr, kGlobalCommandNames, kGlobalCommandNameCount},
        {L"Scopes", nullptr, kGlobalCommandNames, kGlobalCommandNameCount},
        {L"TrackMotion", nullptr, nullptr, 0},
    };
    return kInfo[context];
}

bool KeyIsModifier(int key)
{
    return key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU;
}

// Whether an event's keys meet the binding (the second key only when one is asked for).
bool Matches(const tKEYBINDING& b, int key, int secondKey, int modifiers)
{
    if (b.key != key)
        return false;
    const int ignored = (b.flags & KBF_PASSMASK) >> 4;
    if ((b.flags & KBF_MODIFIERS) != (modifiers & KBF_MODIFIERS & ~ignored))
        return false;
    return secondKey == 0 || b.secondKey == secondKey;
}

} // namespace

int CompareKeyBindings(void*, const tKEYBINDING* a, const tKEYBINDING* b)
{
    if (a->key != b->key)
        return a->key < b->key ? -1 : 1;
    const int ma = a->flags & KBF_MODIFIERS, mb = b->flags & KBF_MODIFIERS;
    if (ma != mb)
        return ma < mb ? -1 : 1;
    const int sa = a->secondKey ? a->secondKey : 0xFFFF, sb = b->secondKey ? b->secondKey : 0xFFFF;
    return sa == sb ? 0 : sa < sb ? -1 : 1;
}

uint16_t KeyMap_EffectiveModifiers(uint16_t flags)
{
    return (uint16_t)(flags & KBF_MODIFIERS & ~((flags & KBF_PASSMASK) >> 4));
}

void KeyMap_Insert(tKEYLIST* list, const tKEYBINDING& binding)
{
    if (!list)
        return;
    auto at = std::upper_bound(list->items.begin(), list->items.end(), binding,
                               [](const tKEYBINDING& a, const tKEYBINDING& b) {
                                   return CompareKeyBindings(nullptr, &a, &b) < 0;
                               });
    list->items.insert(at, binding);
}

const tKEYBINDING* KeyMap_FindBinding(const tKEYLIST* list, int key, int secondKey, int modifiers)
{
    if (!list)
        return nullptr;
    // The entries of one key stand together; the earliest match is the chord before the plain entry.
    const tKEYBINDING probe = {(uint16_t)key, 0, 0, 0};
    auto it = std::lower_bound(list->items.begin(), list->items.end(), probe,
                               [](const tKEYBINDING& a, const tKEYBINDING& b) { return a.key < b.key; });
    for (; it != list->items.end() && it->key == key; ++it)
        if (Matches(*it, key, secondKey, modifiers))
            return &*it;
    return nullptr;
}

const tKEYBINDING* KeyMap_FindCommandBinding(const tKEYLIST* const* lists, int count, int command)
{
    for (int i = 0; i < count; ++i) {
        if (!lists[i])
            continue;
        for (const tKEYBINDING& b : lists[i]->items)
            if (b.command == command)
                return &b;
    }
    return nullptr;
}

int KeyMap_CurrentModifiers()
{
    return (GetKeyState(VK_SHIFT) < 0 ? KBF_SHIFT : 0) | (GetKeyState(VK_CONTROL) < 0 ? KBF_CTRL : 0)
           | (GetKeyState(VK_MENU) < 0 ? KBF_ALT : 0);
}

void KeyMap_LookupKey(const tKEYLIST* list, int key, LPARAM lParam, uint32_t* pending, int* command, int* shift,
                      int* ctrl, int* alt, int* repeat)
{
    const int modifiers = KeyMap_CurrentModifiers();
    *shift = (modifiers & KBF_SHIFT) != 0;
    *ctrl = (modifiers & KBF_CTRL) != 0;
    *alt = (modifiers & KBF_ALT) != 0;
    int first = key, second = 0, mods = modifiers;
    if (*pending) {
        first = (int)(*pending & 0xFFFF);
        second = key;
        mods = (int)(*pending >> 16);
    }
    *command = key;
    *repeat = (lParam & (1 << 30)) != 0;
    const tKEYBINDING* b = KeyMap_FindBinding(list, first, second, mods);
    if (!b) {
        if (!KeyIsModifier(key))
            *pending = 0;
        return;
    }
    if (b->secondKey == second) {
        *command = b->command;
        *pending = 0;
        if (!(b->flags & KBF_PASSSHIFT))
            *shift = 0;
        if (!(b->flags & KBF_PASSCTRL))
            *ctrl = 0;
        if (!(b->flags & KBF_PASSALT))
            *alt = 0;
        if (!(b->flags & KBF_REPEAT))
            *repeat = 0;
        return;
    }
    *command = 0;
    *pending = (uint32_t)key | ((uint32_t)modifiers << 16);
}

tKEYLIST* KeyMap_BuildDefaultList(const tKEYBINDING* defaults)
{
    tKEYLIST* list = new (std::nothrow) tKEYLIST();
    if (!list)
        return nullptr;
    for (const tKEYBINDING* d = defaults; d && d->key != 0xFFFF; ++d)
        KeyMap_Insert(list, *d);
    return list;
}

tKEYLIST* KeyMap_GetContextList(int context)
{
    if (context < 0 || context >= KEYCTX_COUNT)
        return nullptr;
    if (!s_Lists[context] && Info(context).defaults)
        s_Lists[context] = KeyMap_BuildDefaultList(Info(context).defaults);
    return s_Lists[context];
}

const tKEYBINDING* KeyMap_GetDefaults(int context)
{
    return context >= 0 && context < KEYCTX_COUNT ? Info(context).defaults : nullptr;
}

const wchar_t* KeyMap_GetSectionName(int context)
{
    return context >= 0 && context < KEYCTX_COUNT ? Info(context).section : L"";
}

const tKEYCOMMANDNAME* KeyMap_GetCommandNames(int context, int* count)
{
    if (context < 0 || context >= KEYCTX_COUNT) {
        if (count)
            *count = 0;
        return nullptr;
    }
    if (count)
        *count = Info(context).nameCount;
    return Info(context).names;
}

void KeyMap_LoadDefaults()
{
    for (int i = 0; i < KEYCTX_COUNT; ++i) {
        delete s_Lists[i];
        s_Lists[i] = KeyMap_BuildDefaultList(Info(i).defaults);
    }
}

void KeyMap_FreeLists()
{
    for (tKEYLIST*& list : s_Lists) {
        delete list;
        list = nullptr;
    }
    s_Chord = {};
}

tKEYCHORD* KeyMap_GetChord()
{
    return &s_Chord;
}
