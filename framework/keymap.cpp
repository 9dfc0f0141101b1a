/*
 * Holds a sorted list of key bindings for each context and turns key presses into commands. Lists
 * come from the default tables, on first request or all together, and can then be replaced whole
 * or changed binding by binding. Inserting and changing keep the order of CompareKeyBindings,
 * which the binary searches and the chord lookup rely on. A two-key chord takes two lookups, with
 * the first key carried between them in the caller's pending word. The lists, the chord record and
 * the watcher are shared by all callers without a lock.
 */
#include "framework/keymap.h"

#include <wchar.h>

#include <algorithm>
#include <new>

#include "framework/keymap_defaults.h"

namespace {

// The lists are owned here and stay null until built or set. Replacing, reloading or freeing one
// invalidates the list pointers and binding pointers handed out earlier.
tKEYLIST* s_Lists[KEYCTX_COUNT] = {};
tKEYCHORD s_Chord = {};

struct tCONTEXTINFO {
    const wchar_t*         section;
    const tKEYBINDING*     defaults;
    int                    table;   // index of the command-name table
};

struct tNAMETABLE {
    const tKEYCOMMANDNAME* names;
    const int*             count;
};

const tNAMETABLE kNameTables[KEYMAP_NAMETABLES] = {
    {kGlobalCommandNames, &kGlobalCommandNameCount},   {kTrackViewCommandNames, &kTrackViewCommandNameCount},
    {kTrimmerCommandNames, &kTrimmerCommandNameCount}, {kMixerCommandNames, &kMixerCommandNameCount},
    {kEditDetailsCommandNames, &kEditDetailsCommandNameCount},
    {kTrackMotionCommandNames, &kTrackMotionCommandNameCount},
};

const tCONTEXTINFO& Info(int context)
{
    // The rows are indexed by context number, so their order must follow the KEYCTX values. Info
    // does no range check; its callers do.
    static const tCONTEXTINFO kInfo[KEYCTX_COUNT] = {
        {L"Global", kGlobalDefaults, 0},
        {L"TrackView", kTrackViewDefaults, 1},
        {L"TrackList", kTrackListDefaults, 1},
        {L"", kEditKeyTexts, 0},
        {L"Explorer", nullptr, 0},
        {L"Trimmer", kTrimmerDefaults, 2},
        {L"Mixer", kMixerDefaults, 3},
        {L"EditDetails", kEditDetailsDefaults, 4},
        {L"Transitions", nullptr, 0},
        {L"Filters", nullptr, 0},
        {L"Generators", nullptr, 0},
        {L"PlugInManager", nullptr, 0},
        {L"Scopes", nullptr, 0},
        {L"TrackMotion", kTrackMotionDefaults, 5},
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
    // Each pass flag sits four bits above its modifier, so the shift turns pass flags into
    // modifiers to leave out. A plain binding that passes Shift therefore matches with Shift up or
    // down.
    const int ignored = (b.flags & KBF_PASSMASK) >> 4;
    if ((b.flags & KBF_MODIFIERS) != (modifiers & KBF_MODIFIERS & ~ignored))
        return false;
    // With no second key asked for, a chord matches on its first key alone, which is how the
    // lookup notices that a chord is starting.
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
    // A missing second key counts as 0xFFFF, so a plain binding sorts behind the chords with the
    // same key and modifiers: second keys 65, 66 and 0 stand in that order.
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
    // The upper bound puts an equal binding behind those already there, so the one inserted first
    // is found first.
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

// The order of the lists decides between contexts. Within a list the first in sort order wins, not
// the first inserted.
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
    // The pending word has the first key in its low 16 bits and the modifiers held with it above.
    // For Ctrl+K then C, the second call searches for K, C and Ctrl; the modifiers held with C are
    // not compared.
    if (*pending) {
        first = (int)(*pending & 0xFFFF);
        second = key;
        mods = (int)(*pending >> 16);
    }
    *command = key;
    *repeat = (lParam & (1 << 30)) != 0;
    const tKEYBINDING* b = KeyMap_FindBinding(list, first, second, mods);
    if (!b) {
        // Pressing a modifier on the way to the second key must not drop a started chord; any
        // other unmatched key does. The command stays the raw key in both cases.
        if (!KeyIsModifier(key))
            *pending = 0;
        return;
    }
    // Equality means a plain binding (0 and 0) or a completed chord. Otherwise this is a chord's
    // first key: command becomes 0 and the key is kept as pending.
    if (b->secondKey == second) {
        *command = b->command;
        *pending = 0;
        // A modifier the binding does not pass on is used up by it and is reported as not held.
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
    // The table ends at key 0xFFFF. A null table gives an empty list, while null is returned only
    // when the list cannot be allocated.
    for (const tKEYBINDING* d = defaults; d && d->key != 0xFFFF; ++d)
        KeyMap_Insert(list, *d);
    return list;
}

tKEYLIST* KeyMap_GetContextList(int context)
{
    if (context < 0 || context >= KEYCTX_COUNT)
        return nullptr;
    // A context without defaults stays null here, unlike after KeyMap_LoadDefaults, which gives it
    // an empty list.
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
    const int table = KeyMap_GetNameTableIndex(context);
    // An invalid context falls back to the first name table instead of returning null.
    return KeyMap_GetNameTable(table < 0 ? 0 : table, count);
}

int KeyMap_GetNameTableIndex(int context)
{
    return context >= 0 && context < KEYCTX_COUNT ? Info(context).table : -1;
}

const tKEYCOMMANDNAME* KeyMap_GetNameTable(int table, int* count)
{
    if (table < 0 || table >= KEYMAP_NAMETABLES) {
        if (count)
            *count = 0;
        return nullptr;
    }
    if (count)
        *count = *kNameTables[table].count;
    return kNameTables[table].names;
}

void KeyMap_SetContextList(int context, tKEYLIST* list)
{
    // Ownership passes in every case, so a list for an invalid context is deleted. Setting null
    // makes the next KeyMap_GetContextList build the defaults again, if the context has any.
    if (context < 0 || context >= KEYCTX_COUNT) {
        delete list;
        return;
    }
    if (s_Lists[context] != list)
        delete s_Lists[context];
    s_Lists[context] = list;
}

int KeyMap_ContextOfSection(const wchar_t* section)
{
    if (!section || !*section)
        return -1;
    for (int i = 0; i < KEYCTX_COUNT; ++i)
        if (Info(i).section[0] && !_wcsicmp(Info(i).section, section))
            return i;
    return -1;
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

bool KeyMap_IsAppCommandBound(const tKEYLIST* list, WPARAM, LPARAM lParam)
{
    // The mask drops the device bits above the command number. The low word carries the Shift and
    // Control state but not Alt, which is read from the keyboard.
    const int command = (int)((lParam >> 16) & 0x0FFF);
    if (command < 1 || command > 18)
        return false;
    int modifiers = 0;
    if (lParam & MK_SHIFT)
        modifiers |= KBF_SHIFT;
    if (lParam & MK_CONTROL)
        modifiers |= KBF_CTRL;
    if (GetKeyState(VK_MENU) < 0)
        modifiers |= KBF_ALT;
    // Commands 1 to 18 run parallel to the virtual keys 166 to 183: 1 is browser back (166) and 8
    // is volume mute (173).
    return KeyMap_FindBinding(list, 165 + command, 0, modifiers) != nullptr;
}

namespace {

// One change at its sorted place: the same binding (key, effective modifiers and no second key or
// the same one) is replaced or deleted; otherwise a new one is inserted, and a plain one takes the
// place of the chords its combination starts.
void ApplyChange(tKEYLIST* list, const tKEYBINDING& change, bool remove)
{
    auto& items = list->items;
    auto at = std::lower_bound(items.begin(), items.end(), change, [](const tKEYBINDING& a, const tKEYBINDING& b) {
        return CompareKeyBindings(nullptr, &a, &b) < 0;
    });
    const uint16_t mods = KeyMap_EffectiveModifiers(change.flags);
    // A removal of a chord is of that chord alone: it never takes the plain binding of its first keys
    // (a file that binds Alt+D and lists the removed Alt+D chords would lose Alt+D when read again).
    auto same = [&](const tKEYBINDING& e) {
        return e.key == change.key && KeyMap_EffectiveModifiers(e.flags) == mods &&
               (e.secondKey == change.secondKey || (e.secondKey == 0 && !(remove && change.secondKey)));
    };
    // When a chord is added, the position found can be the plain binding of its first keys, which
    // the chord then replaces. Overwriting in place keeps the order, since the change sorts no
    // later than the entry it replaces.
    if (at != items.end() && same(*at)) {
        if (remove)
            items.erase(at);
        else
            *at = change;
        return;
    }
    if (remove)
        return;
    // Inserting can move the storage, so the walk below must start from the returned iterator.
    at = items.insert(at, change);
    if (change.secondKey)
        return;
    auto first = at;
    // The chords stand directly before their plain binding. Adding plain Ctrl+K removes Ctrl+K,C
    // and Ctrl+K,D, which would otherwise be found first and hide it.
    while (first != items.begin()) {
        const tKEYBINDING& before = *(first - 1);
        if (before.key != change.key || KeyMap_EffectiveModifiers(before.flags) != mods)
            break;
        --first;
    }
    items.erase(first, at);
}

} // namespace

void KeyMap_MergeBindings(tKEYLIST* list, const tKEYLIST* changes)
{
    if (!list || !changes)
        return;
    for (const tKEYBINDING& change : changes->items) {
        if (change.key == 0xFFFF)
            continue;
        // In a list of changes, command 0 marks a binding to remove.
        ApplyChange(list, change, change.command == 0);
    }
}

void KeyMap_AssignBinding(tKEYLIST* list, const tKEYBINDING& binding, bool remove)
{
    if (list && binding.key && binding.key != 0xFFFF)
        ApplyChange(list, binding, remove);
}

namespace {
PFNKEYCOMMANDWATCHER s_CommandWatcher = nullptr;
} // namespace

void KeyMap_SetCommandWatcher(PFNKEYCOMMANDWATCHER watcher)
{
    s_CommandWatcher = watcher;
}

void KeyMap_NoteCommand(int command, int where)
{
    if (s_CommandWatcher && command)
        s_CommandWatcher(command, where);
}
