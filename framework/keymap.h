// Key bindings: sorted lists of key combinations (optionally two-key chords) and their commands, one
// list per keyboard context, and the lookup that windows reading their own keys use.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <vector>

// One binding; a default table ends with an entry of four 0xFFFF.
struct tKEYBINDING {
    uint16_t key;         // virtual key of the (first) key
    uint16_t secondKey;   // second key of a chord, 0 none
    uint16_t flags;       // KBF_*
    uint16_t command;     // 0 only in removal entries
};

enum : uint16_t {
    KBF_SHIFT     = 0x02,
    KBF_CTRL      = 0x04,
    KBF_ALT       = 0x08,
    KBF_MODIFIERS = 0x0E,
    KBF_REPEAT    = 0x10,    // the lookup reports the key's auto-repeat
    KBF_PASSSHIFT = 0x20,    // Shift is ignored when matching and passed to the caller
    KBF_PASSCTRL  = 0x40,
    KBF_PASSALT   = 0x80,
    KBF_PASSMASK  = 0xF0,
    KBF_NOPERSIST = 0x100,   // a built-in binding
};

// Keyboard contexts, in order.
enum eKEYCONTEXT {
    KEYCTX_GLOBAL = 0,
    KEYCTX_TRACKVIEW,
    KEYCTX_TRACKLIST,
    KEYCTX_EDITKEYTEXTS,   // display only: texts of the keys the timeline reads itself
    KEYCTX_EXPLORER,
    KEYCTX_TRIMMER,
    KEYCTX_MIXER,
    KEYCTX_EDITDETAILS,
    KEYCTX_TRANSITIONS,
    KEYCTX_FILTERS,
    KEYCTX_GENERATORS,
    KEYCTX_PLUGINMANAGER,
    KEYCTX_SCOPES,
    KEYCTX_TRACKMOTION,
    KEYCTX_COUNT
};

// A binding list, kept in CompareKeyBindings order.
struct tKEYLIST {
    std::vector<tKEYBINDING> items;
};

// A command's name in the keyboard file and the pass bits its bindings get.
struct tKEYCOMMANDNAME {
    const wchar_t* name;
    uint16_t       flags;
    uint16_t       command;
};

// Pending-chord state of the process: the first key (low word) and its modifiers (high word), the
// list the chord started in, the window that got the first key and the tool window owning the list.
struct tKEYCHORD {
    uint32_t  pending;
    tKEYLIST* list;
    HWND      window;
    void*     toolWindow;
};

// Key, then modifiers (bits 0x0E), then second key with 0 after every other; -1, 0 or 1.
int  CompareKeyBindings(void* context, const tKEYBINDING* a, const tKEYBINDING* b);
// The binding's modifiers without the ones it ignores.
uint16_t KeyMap_EffectiveModifiers(uint16_t flags);
// Inserts at the sorted position (after equal entries).
void KeyMap_Insert(tKEYLIST* list, const tKEYBINDING& binding);
// The first matching binding (with second key 0 the first chord of the combination, else the plain
// one), or null.
const tKEYBINDING* KeyMap_FindBinding(const tKEYLIST* list, int key, int secondKey, int modifiers);
// The first binding of the command in the lists, searched in order, or null.
const tKEYBINDING* KeyMap_FindCommandBinding(const tKEYLIST* const* lists, int count, int command);
// For windows that read their own keys. Without a binding the command is the key itself; a chord's
// first key gives command 0 and a pending word (key | modifiers << 16) the caller keeps. Shift, Ctrl,
// Alt and repeat come back as the binding lets them through.
void KeyMap_LookupKey(const tKEYLIST* list, int key, LPARAM lParam, uint32_t* pending, int* command, int* shift,
                      int* ctrl, int* alt, int* repeat);
// Current modifiers (2 Shift, 4 Ctrl, 8 Alt) from the key state.
int  KeyMap_CurrentModifiers();

// A context's current list (built from its defaults on first use; null for a context that has none
// and was never loaded), its defaults (null when none) and its section name (empty for the display
// context). KeyMap_SetContextList hands a list to the context (the old one is freed).
tKEYLIST*          KeyMap_GetContextList(int context);
const tKEYBINDING* KeyMap_GetDefaults(int context);
const wchar_t*     KeyMap_GetSectionName(int context);
void               KeyMap_SetContextList(int context, tKEYLIST* list);
// The context of a section name (case-insensitive), or -1.
int                KeyMap_ContextOfSection(const wchar_t* section);
// The six command-name tables: Global (also the display context and the contexts without defaults),
// TrackView and TrackList, Trimmer, Mixer, EditDetails, TrackMotion.
constexpr int KEYMAP_NAMETABLES = 6;
// The command-name table of a context and its length.
const tKEYCOMMANDNAME* KeyMap_GetCommandNames(int context, int* count);
// A context's table index, -1 outside the contexts; a table by index and its length.
int                    KeyMap_GetNameTableIndex(int context);
const tKEYCOMMANDNAME* KeyMap_GetNameTable(int table, int* count);
// Builds every context's list from its defaults (replacing what was there).
void KeyMap_LoadDefaults();
// Frees every list.
void KeyMap_FreeLists();
// A new list holding the defaults (the caller owns it).
tKEYLIST* KeyMap_BuildDefaultList(const tKEYBINDING* defaults);

tKEYCHORD* KeyMap_GetChord();

// Where a command was carried out. The frame's dispatcher and the windows' key tables note each
// command they take, with where it went; a watcher (a test, a trace) sees every note. None at first.
enum : int { KEYCMD_FRAME = 0, KEYCMD_TIMELINE = 1, KEYCMD_TRIMMER = 2 };
using PFNKEYCOMMANDWATCHER = void (*)(int command, int where);
void KeyMap_SetCommandWatcher(PFNKEYCOMMANDWATCHER watcher);
void KeyMap_NoteCommand(int command, int where);

// WM_APPCOMMAND (commands 1-18 stand for the keys 166 "Browse Back" to 183 "Launch2"): whether the
// list binds that key with the message's modifiers.
bool KeyMap_IsAppCommandBound(const tKEYLIST* list, WPARAM wParam, LPARAM lParam);

// Applies changes to a sorted list, in order: a change replaces the same binding (same key, effective
// modifiers and second key) or is inserted, a plain one removing the chords its combination starts;
// a change with command 0 deletes the same binding. Entries with key 0xFFFF are skipped.
void KeyMap_MergeBindings(tKEYLIST* list, const tKEYLIST* changes);
// The Assign and Remove edits of the Customize Keyboard page on one list.
void KeyMap_AssignBinding(tKEYLIST* list, const tKEYBINDING& binding, bool remove);

// Shortcut texts. The text of a menu item and its key text are separated by U+0008 (the menu shows
// the key text right-aligned); a tab that the item's own text carries is taken as that separator.
constexpr wchar_t KEYMAP_TEXTSEP = L'\x0008';
// The key text of a binding (Hotkey2_GetKeyName of its keys and modifiers).
int  KeyMap_GetBindingText(const tKEYBINDING& binding, wchar_t* text, int capacity);
// Every command item of the menu (and of its submenus when recurse) gets the key of its command's
// first binding in the lists, searched in order.
void KeyMap_AddMenuShortcuts(HMENU menu, const tKEYLIST* const* lists, int count, bool recurse);
// The same on a text of capacity characters: cut at its separator, the key text appended.
void KeyMap_AppendShortcut(wchar_t* text, int capacity, int command, const tKEYLIST* const* lists, int count);
// For tooltips: " (key)" appended when the command has a binding and it fits.
void KeyMap_AppendShortcutParen(wchar_t* text, int capacity, int command, const tKEYLIST* const* lists,
                                int count);
// The lists menus and toolbar tooltips use: TrackView, Global and the display-only context; count 3.
const tKEYLIST* const* KeyMap_MenuLists();

// keyboard.ini's text of a binding's keys: the modifiers and key name of the first key, then "," and
// the second key's name. A key whose name would not read back as that key is written "VK_%03u".
// The text's length (0 for key 0).
int  KeyMap_FormatBinding(wchar_t* text, int capacity, const tKEYBINDING& binding);
// Reads one key combination at text (one leading ",", ":" or ";" and white space skipped): its
// modifiers replace the binding's bits 0x0E and its key the binding's key. False when it does not
// parse; *end is where reading stopped.
bool KeyMap_ParseCombination(const wchar_t* text, tKEYBINDING* binding, const wchar_t** end);
