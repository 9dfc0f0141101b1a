// The hotkey edit control: an edit-like box that captures a key combination, optionally a two-key
// chord, and shows it as text; and the key names that every key text of the keyboard map uses
// (menus, tooltips, keyboard.ini, the status bar's pending chord). The four functions are exported
// from the program for companion modules.
#pragma once

#include <windows.h>
#include <stdint.h>

// Window class of the control on the Customize Keyboard page.
#define HOTKEY2_CLASS L"NkHotkey2"

// Control styles.
enum : uint32_t {
    HKS_CHORDS        = 0x0001,   // a second key makes a chord
    HKS_WANTTAB       = 0x0010,   // Tab, Esc and Enter are keys, not dialog navigation
    HKS_WANTESC       = 0x0020,
    HKS_WANTENTER     = 0x0040,
    HKS_WANTSYSKEYS   = 0x0080,   // Alt-key (system) messages too
    HKS_ASKCHANGE     = 0x2000,   // a key change is offered to the notify window first (HKN_CHANGING)
    HKS_NOREDRAW      = 0x4000,
    HKS_FOCUSCOMMANDS = 0x8000,   // a windowless instance reports focus changes by WM_COMMAND
};

// Instance state bits.
enum : uint32_t {
    HKST_DISABLED     = 0x001,
    HKST_FOCUSED      = 0x002,
    HKST_WINDOWLESS   = 0x004,
    HKST_NOFILL       = 0x008,   // only when preset before Hotkey2Inst_Init
    HKST_CHORDS       = 0x010,
    HKST_ASKCHANGE    = 0x020,
    HKST_FOCUSCMDS    = 0x040,
    HKST_NOREDRAW     = 0x080,
    HKST_FIRSTHELD    = 0x100,
    HKST_SECONDHELD   = 0x200,
};

// Messages and notifications of the control.
enum : UINT {
    HKM_GETVALUE = 1546,          // lParam tHOTKEY2VALUE* (may be null); answers the key
    HKM_SETVALUE = 1547,          // lParam const tHOTKEY2VALUE*; answers the key
};
constexpr int HKN_CHANGING = -15;   // WM_NOTIFY before a key change (tNMHOTKEY2); accept = 0 refuses
constexpr int HKN_CHANGED  = 3;     // WM_COMMAND notification code after a change

// The control's value: the first three fields of a key binding.
#pragma pack(push, 2)
struct tHOTKEY2VALUE {
    uint16_t key;
    uint16_t secondKey;
    uint16_t modifiers;   // 2 Shift, 4 Ctrl, 8 Alt
};
#pragma pack(pop)
static_assert(sizeof(tHOTKEY2VALUE) == 6, "the value is the first six bytes of a binding");

struct tNMHOTKEY2 {
    NMHDR    hdr;
    uint16_t key;
    uint16_t secondKey;
    uint16_t modifiers;
    int32_t  accept;      // 1; the receiver sets 0 to refuse the change
};

// The control's instance record, zero-filled.
struct tNKHOTKEY2INST {
    uint32_t style;
    uint32_t state;       // HKST_*
    HWND     window;      // the control's window, or the host of a windowless instance
    uint32_t id;
    HWND     notify;      // null: the window's parent
    RECT     rect;        // the drawing area
    HFONT    font;        // null: the user-interface font
    HANDLE   theme;       // visual-style data, null (no theme layer in this system)
    uint32_t dialogCode;  // 0x81
    int32_t  textWidth;   // width of the shown text plus 1, for the caret
    void*    userData;
    uint16_t key;
    uint16_t secondKey;
    uint16_t modifiers;
};

// The text of a key combination: "Ctrl+", "Shift+", "Alt+" for modifiers 4, 2, 8, the key's name
// and, with a second key, ", " and its name. Cut to the capacity (with its terminating zero); the
// text's length.
__declspec(dllexport) unsigned int __stdcall Hotkey2_GetKeyName(wchar_t* text, unsigned int capacity,
                                                                unsigned short key, unsigned short secondKey,
                                                                unsigned short modifiers);
// 1 when the class exists or was registered, 0 when registration failed.
__declspec(dllexport) int __stdcall Hotkey2Class_Initialize(HINSTANCE instance, const wchar_t* className);
__declspec(dllexport) int __stdcall Hotkey2Class_Terminate(HINSTANCE instance, const wchar_t* className);
// Prepares a windowless instance drawn inside window at rect; its messages come through
// Hotkey2Inst_Message. Answers 1.
__declspec(dllexport) int __stdcall Hotkey2Inst_Init(tNKHOTKEY2INST* inst, long style, RECT* rect, HWND window,
                                                     unsigned int id, void* userData);
// The control's handling of a message for an instance (windowed or windowless).
LRESULT Hotkey2Inst_Message(tNKHOTKEY2INST* inst, UINT msg, WPARAM wParam, LPARAM lParam);

// The name of one key without modifiers (an empty text for 0); the same names Hotkey2_GetKeyName uses.
const wchar_t* Hotkey2_KeyName(unsigned key);
// The modifier prefix of one modifier bit (2, 4 or 8).
const wchar_t* Hotkey2_ModifierText(unsigned modifier);
