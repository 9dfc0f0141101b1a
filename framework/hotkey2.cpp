/*
 * Implements a control that captures a key combination, shows it as text and reports changes to a
 * notify window. It runs either as a window class, whose procedure creates and deletes the
 * instance, or as a windowless instance owned by its host; both send their messages through
 * Hotkey2Inst_Message. Key messages go to OnKey, which stores the new value unless the notify
 * window refuses it, and then asks for a repaint. Painting builds the text with Hotkey2_GetKeyName
 * from a name table made once, and records the text width that places the caret. The style sets
 * the state bits that steer all this.
 */
#include "framework/hotkey2.h"

#include <commctrl.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <new>
#include <string>

#include "framework/helpers.h"
#include "framework/nkapp.h"
#include "nkkernel.h"
#include "nklang.h"

namespace {

// String ids of the key names: the word names in key order from 17875, the three modifier
// prefixes at 17909 to 17911 (the word names step over them).
constexpr UINT IDS_KEYNAME_FIRST = 17875;
// These three ids lie inside the run of word names: the first 34 names take 17875 to 17908 and the
// other 30 go on at 17912, ending at 17941.
constexpr UINT IDS_KEY_CTRL = 17909;
constexpr UINT IDS_KEY_SHIFT = 17910;
constexpr UINT IDS_KEY_ALT = 17911;

// The keys with word names, in the order of their strings.
constexpr uint8_t kWordKeys[] = {
    3, 8, 9, 12, 13, 19, 20, 27,
    32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47,
    91, 92, 93, 95,
    96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,
    144, 145,
    166, 167, 168, 169, 170, 171, 172, 173, 174, 175, 176, 177, 178, 179, 180, 181, 182, 183,
};
static_assert(sizeof(kWordKeys) == 64, "64 word names and three prefixes fill strings 17875 to 17941");

// Punctuation keys named by the character they carry on the standard layout.
constexpr struct {
    uint8_t key;
    wchar_t name;
} kPunctuation[] = {
    {186, L';'}, {187, L'='}, {188, L','}, {189, L'-'}, {190, L'.'}, {191, L'/'},
    {192, L'`'}, {219, L'['}, {220, L'\\'}, {221, L']'}, {222, L'\''},
};

// The application's language module comes first. If there is none, one is opened here and kept in
// s_Own for good; a null result is allowed, as the names then use their fallbacks.
HNKLANG Language()
{
    if (HNKLANG lang = NkApp_GetLanguage())
        return lang;
    static HNKLANG s_Own;
    if (!s_Own)
        NkLang_Open(&s_Own, nullptr, 0, 0);
    return s_Own;
}

// Every key's name, made once from the language module.
struct tKEYNAMES {
    std::wstring key[256];
    std::wstring modifier[3];   // Ctrl, Shift, Alt

    // Names are laid down from general to special, and later steps overwrite earlier ones: VK_nnn
    // for each code, then digits and letters, F1 to F24, punctuation and last the word names. The
    // order also matters for fallbacks, since a missing string leaves key 8 as "VK_008". Entry 0
    // stays empty.
    tKEYNAMES()
    {
        HNKLANG lang = Language();
        auto text = [lang](UINT id, const wchar_t* fallback) {
            const wchar_t* s = lang ? NkGetString(lang, id) : L"";
            return std::wstring(s && *s ? s : fallback);
        };
        wchar_t buf[16];
        for (unsigned k = 1; k < 256; ++k) {
            swprintf(buf, 16, L"VK_%03u", k);
            key[k] = buf;
        }
        for (unsigned k = 48; k <= 90; ++k)
            key[k] = std::wstring(1, static_cast<wchar_t>(k));
        for (unsigned k = 112; k <= 135; ++k) {
            swprintf(buf, 16, L"F%u", k - 111);
            key[k] = buf;
        }
        for (const auto& p : kPunctuation)
            key[p.key] = std::wstring(1, p.name);
        UINT id = IDS_KEYNAME_FIRST;
        for (uint8_t k : kWordKeys) {
            // Jumps over the modifier ids when the run reaches them: key 101 takes 17908 and key
            // 102 takes 17912. Without the jump the later keys would get the wrong names.
            if (id == IDS_KEY_CTRL)
                id = IDS_KEY_ALT + 1;
            // A module without the string still names the key in the form the reader takes back.
            key[k] = text(id++, key[k].c_str());
        }
        modifier[0] = text(IDS_KEY_CTRL, L"Ctrl+");
        modifier[1] = text(IDS_KEY_SHIFT, L"Shift+");
        modifier[2] = text(IDS_KEY_ALT, L"Alt+");
    }
};

// The table is built on first use and the language guarantees a single construction even with
// several threads. It is not rebuilt, so a later change of language leaves the names as they are.
const tKEYNAMES& Names()
{
    static const tKEYNAMES s_Names;
    return s_Names;
}

// Appends a piece while the text is shorter than the capacity, cut to fit with its zero.
void Append(wchar_t* text, unsigned capacity, unsigned* length, const std::wstring& piece)
{
    if (*length + 1 >= capacity)
        return;
    // The test above keeps this subtraction from wrapping below zero. With capacity 8 and length
    // 5, room is 2 and "Shift+" goes in as "Sh".
    const size_t room = capacity - 1 - *length;
    const size_t n = piece.size() < room ? piece.size() : room;
    wmemcpy(text + *length, piece.data(), n);
    *length += static_cast<unsigned>(n);
    text[*length] = 0;
}

constexpr UINT kDialogCode = DLGC_WANTARROWS | DLGC_WANTCHARS;   // 0x81

bool IsModifierKey(WPARAM key)
{
    return key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU || key == VK_LSHIFT || key == VK_RSHIFT ||
           key == VK_LCONTROL || key == VK_RCONTROL || key == VK_LMENU || key == VK_RMENU;
}

// Shift is 2, Ctrl 4 and Alt 8, so Ctrl+Shift is 6. GetKeyState is negative while a key is down,
// as of the message now being handled.
uint16_t KeyboardModifiers()
{
    return static_cast<uint16_t>((GetKeyState(VK_SHIFT) < 0 ? 2 : 0) | (GetKeyState(VK_CONTROL) < 0 ? 4 : 0) |
                                 (GetKeyState(VK_MENU) < 0 ? 8 : 0));
}

// An explicit notify window wins, then the host of a windowless instance, then the control's
// parent. The result can be null, which callers must check.
HWND NotifyWindow(const tNKHOTKEY2INST* inst)
{
    if (inst->notify)
        return inst->notify;
    if (inst->state & HKST_WINDOWLESS)
        return inst->window;
    return GetParent(inst->window);
}

// A windowless instance marks just its own rectangle of the host and waits for the host to paint;
// a real window is painted at once.
void Redraw(tNKHOTKEY2INST* inst)
{
    if (inst->state & HKST_NOREDRAW)
        return;
    InvalidateRect(inst->window, (inst->state & HKST_WINDOWLESS) ? &inst->rect : nullptr, TRUE);
    if (!(inst->state & HKST_WINDOWLESS))
        UpdateWindow(inst->window);
}

// A windowed control reports focus with WM_NOTIFY. A windowless one sends WM_COMMAND with code 1
// for gained or 2 for lost, and just when its style asked for it.
void SendFocusNotice(tNKHOTKEY2INST* inst, bool gained)
{
    HWND to = NotifyWindow(inst);
    if (!to)
        return;
    if (inst->state & HKST_WINDOWLESS) {
        if (inst->state & HKST_FOCUSCMDS)
            SendMessageW(to, WM_COMMAND, MAKEWPARAM(inst->id, gained ? 1 : 2), reinterpret_cast<LPARAM>(inst->window));
        return;
    }
    NMHDR hdr = {inst->window, inst->id, static_cast<UINT>(gained ? NM_SETFOCUS : NM_KILLFOCUS)};
    SendMessageW(to, WM_NOTIFY, inst->id, reinterpret_cast<LPARAM>(&hdr));
}

// The held bits as the keyboard has them now, for the stored keys.
uint32_t HeldFromKeyboard(const tNKHOTKEY2INST* inst)
{
    uint32_t held = 0;
    if (inst->key && GetKeyState(inst->key) < 0)
        held |= HKST_FIRSTHELD;
    if (inst->secondKey && GetKeyState(inst->secondKey) < 0)
        held |= HKST_SECONDHELD;
    return held;
}

// Works on copies of the value and the held bits, so that a refused change leaves the instance's
// value as it was. Pressing Ctrl stores modifiers 4 and no key; K then makes the value 75 with
// modifiers 4. Releasing K clears its held bit, and releasing Ctrl is ignored because a key is
// stored, so Ctrl+K remains. With no key stored, releasing a modifier updates the bits to those
// still down.
void OnKey(tNKHOTKEY2INST* inst, UINT msg, WPARAM vk, LPARAM lParam)
{
    const bool down = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
    tHOTKEY2VALUE value = {inst->key, inst->secondKey, inst->modifiers};
    uint32_t held = inst->state & (HKST_FIRSTHELD | HKST_SECONDHELD);
    if (IsModifierKey(vk)) {
        // A modifier after a finished combination starts a new one.
        if (value.key && (!down || held))
            return;
        value.modifiers = KeyboardModifiers();
        value.key = value.secondKey = 0;
        held = 0;
    } else if (down) {
        // Auto-repeat of the key being held is not a second key.
        if ((lParam & (1 << 30)) && (vk == value.key || vk == value.secondKey))
            return;
        // With chords on, a key after a finished first one becomes the second and the modifiers
        // stay those of the first: Ctrl+K, then C gives 75, 67 and 4. A third key finds secondKey
        // taken and starts a new combination.
        if ((inst->state & HKST_CHORDS) && value.key && !value.secondKey) {
            value.secondKey = static_cast<uint16_t>(vk);
            held |= HKST_SECONDHELD;
        } else {
            value.modifiers = KeyboardModifiers();
            value.key = static_cast<uint16_t>(vk);
            value.secondKey = 0;
            held = (held & ~HKST_SECONDHELD) | HKST_FIRSTHELD;
        }
    } else {
        if (vk == value.key)
            held &= ~HKST_FIRSTHELD;
        if (vk == value.secondKey)
            held &= ~HKST_SECONDHELD;
    }
    const bool changed =
        value.key != inst->key || value.secondKey != inst->secondKey || value.modifiers != inst->modifiers;
    // The notify window is asked before anything is stored. accept starts at 1, so a receiver that
    // ignores the message agrees to the change.
    if (changed && (inst->state & HKST_ASKCHANGE)) {
        tNMHOTKEY2 nm = {};
        nm.hdr = {inst->window, inst->id, static_cast<UINT>(HKN_CHANGING)};
        nm.key = value.key;
        nm.secondKey = value.secondKey;
        nm.modifiers = value.modifiers;
        nm.accept = 1;
        if (HWND to = NotifyWindow(inst))
            SendMessageW(to, WM_NOTIFY, inst->id, reinterpret_cast<LPARAM>(&nm));
        if (!nm.accept) {
            // After a refusal the stored keys stand, so the held bits are read for them and not
            // for the refused key.
            inst->state = (inst->state & ~(HKST_FIRSTHELD | HKST_SECONDHELD)) | HeldFromKeyboard(inst);
            return;
        }
    }
    // The held bits must be stored before the early return, because a key release changes them but
    // not the value.
    inst->state = (inst->state & ~(HKST_FIRSTHELD | HKST_SECONDHELD)) | held;
    if (!changed)
        return;
    // The value is stored before the notice goes out, so a receiver that answers with HKM_GETVALUE
    // reads the new one.
    inst->key = value.key;
    inst->secondKey = value.secondKey;
    inst->modifiers = value.modifiers;
    if (HWND to = NotifyWindow(inst))
        SendMessageW(to, WM_COMMAND, MAKEWPARAM(inst->id, HKN_CHANGED), reinterpret_cast<LPARAM>(inst->window));
    Redraw(inst);
}

UINT DialogCode(const tNKHOTKEY2INST* inst, const MSG* m)
{
    UINT code = inst->dialogCode;
    if (!m)
        return code;
    const bool ctrlOrAlt = (KeyboardModifiers() & 0x0C) != 0;
    switch (m->message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
        // With Ctrl or Alt down and no key stored yet, the dialog must not take the key that would
        // finish the combination. Otherwise Tab, Esc and Enter are claimed just where the style
        // asks for them.
        if ((ctrlOrAlt && !inst->key) || (m->wParam == VK_TAB && (inst->style & HKS_WANTTAB)) ||
            (m->wParam == VK_ESCAPE && (inst->style & HKS_WANTESC)) ||
            (m->wParam == VK_RETURN && (inst->style & HKS_WANTENTER)))
            code |= DLGC_WANTALLKEYS;
        break;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        if (inst->style & HKS_WANTSYSKEYS)
            code |= DLGC_WANTALLKEYS;
        break;
    default:
        break;
    }
    return code;
}

void PlaceCaret(tNKHOTKEY2INST* inst)
{
    SetCaretPos(inst->rect.left + inst->textWidth + 2, inst->rect.top + 2);
}

void OnPaint(tNKHOTKEY2INST* inst, HDC target)
{
    const RECT& r = inst->rect;
    const int width = r.right - r.left, height = r.bottom - r.top;
    // Drawing goes to a bitmap first, to avoid flicker. When the bitmap cannot be made, dc and
    // origin stay on the target and the same code draws there directly.
    HDC memory = width > 0 && height > 0 ? CreateCompatibleDC(target) : nullptr;
    HBITMAP bitmap = memory ? CreateCompatibleBitmap(target, width, height) : nullptr;
    HDC dc = target;
    HGDIOBJ oldBitmap = nullptr;
    POINT origin = {r.left, r.top};
    if (bitmap) {
        oldBitmap = SelectObject(memory, bitmap);
        dc = memory;
        origin = {0, 0};
    }
    RECT area = {origin.x, origin.y, origin.x + width, origin.y + height};
    SetBkColor(dc, GetSysColor((inst->state & HKST_DISABLED) ? COLOR_BTNFACE : COLOR_WINDOW));
    if (!(inst->state & HKST_NOFILL)) {
        HWND to = NotifyWindow(inst);
        HBRUSH brush = to ? reinterpret_cast<HBRUSH>(SendMessageW(to, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                                                                   reinterpret_cast<LPARAM>(inst->window)))
                          : nullptr;
        FillRect(dc, &area, brush ? brush : GetSysColorBrush(COLOR_WINDOW));
    }
    wchar_t text[260];
    const unsigned n = Hotkey2_GetKeyName(text, 260, inst->key, inst->secondKey, inst->modifiers);
    HGDIOBJ oldFont = SelectObject(dc, inst->font ? inst->font : NkGetUIFont(100));
    SetTextColor(dc, GetSysColor((inst->state & HKST_DISABLED) ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
    SIZE extent = {};
    GetTextExtentPoint32W(dc, text, static_cast<int>(n), &extent);
    ExtTextOutW(dc, area.left + 2, area.top + 2, ETO_CLIPPED | ((inst->state & HKST_NOFILL) ? 0 : ETO_OPAQUE), &area,
                text, n, nullptr);
    // The old font goes back before the memory context is deleted, and a target context returns to
    // its owner with its own font.
    SelectObject(dc, oldFont);
    if (bitmap) {
        BitBlt(target, r.left, r.top, width, height, memory, 0, 0, SRCCOPY);
        SelectObject(memory, oldBitmap);
        DeleteObject(bitmap);
    }
    if (memory)
        DeleteDC(memory);
    // PlaceCaret depends on this width, so it must be updated first; the caret then stands just
    // behind the text drawn here.
    inst->textWidth = extent.cx + 1;
    if (inst->state & HKST_FOCUSED)
        PlaceCaret(inst);
}

// The state bits a style gives; the focused, windowless and no-fill bits stay as they were.
void InitFromStyle(tNKHOTKEY2INST* inst, uint32_t style)
{
    inst->style = style;
    uint32_t state = inst->state & (HKST_FOCUSED | HKST_WINDOWLESS | HKST_NOFILL);
    if (style & WS_DISABLED)
        state |= HKST_DISABLED;
    if (style & HKS_CHORDS)
        state |= HKST_CHORDS;
    if (style & HKS_ASKCHANGE)
        state |= HKST_ASKCHANGE;
    if (style & HKS_FOCUSCOMMANDS)
        state |= HKST_FOCUSCMDS;
    if (style & HKS_NOREDRAW)
        state |= HKST_NOREDRAW;
    inst->state = state;
    inst->dialogCode = kDialogCode;
}

// The first extra bytes of the window hold the instance. They are zero before WM_CREATE has stored
// it and after WM_DESTROY, and the window procedure then uses default handling.
tNKHOTKEY2INST* InstanceOf(HWND wnd)
{
    return reinterpret_cast<tNKHOTKEY2INST*>(GetWindowLongPtrW(wnd, 0));
}

LRESULT CALLBACK Hotkey2WndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_CREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* inst = new (std::nothrow) tNKHOTKEY2INST();
        if (!inst)
            return -1;
        inst->window = wnd;
        inst->id = static_cast<uint32_t>(reinterpret_cast<UINT_PTR>(cs->hMenu));
        inst->userData = cs->lpCreateParams;
        inst->notify = cs->hwndParent != GetParent(wnd) ? cs->hwndParent : nullptr;
        GetClientRect(wnd, &inst->rect);
        InitFromStyle(inst, static_cast<uint32_t>(cs->style));
        SetWindowLongPtrW(wnd, 0, reinterpret_cast<LONG_PTR>(inst));
        return 0;
    }
    tNKHOTKEY2INST* inst = InstanceOf(wnd);
    if (!inst)
        return DefWindowProcW(wnd, msg, wParam, lParam);
    if (msg == WM_DESTROY) {
        // The pointer is cleared before the delete, so that messages still to come, such as
        // WM_NCDESTROY, do not reach a freed instance.
        SetWindowLongPtrW(wnd, 0, 0);
        delete inst;
        return 0;
    }
    return Hotkey2Inst_Message(inst, msg, wParam, lParam);
}

} // namespace

const wchar_t* Hotkey2_KeyName(unsigned key)
{
    return key > 0 && key < 256 ? Names().key[key].c_str() : L"";
}

const wchar_t* Hotkey2_ModifierText(unsigned modifier)
{
    switch (modifier) {
    case 4: return Names().modifier[0].c_str();
    case 2: return Names().modifier[1].c_str();
    case 8: return Names().modifier[2].c_str();
    default: return L"";
    }
}

// Returns the length without the zero. Key 75, second key 67 and modifiers 6 give "Ctrl+Shift+K,
// C" with the fallback prefixes, so 15. A key of 0 leaves the prefixes alone, as shown while just
// modifiers are down.
unsigned int __stdcall Hotkey2_GetKeyName(wchar_t* text, unsigned int capacity, unsigned short key,
                                          unsigned short secondKey, unsigned short modifiers)
{
    if (!text || capacity == 0)
        return 0;
    text[0] = 0;
    unsigned length = 0;
    const tKEYNAMES& names = Names();
    if (modifiers & 4)
        Append(text, capacity, &length, names.modifier[0]);
    if (modifiers & 2)
        Append(text, capacity, &length, names.modifier[1]);
    if (modifiers & 8)
        Append(text, capacity, &length, names.modifier[2]);
    Append(text, capacity, &length, Hotkey2_KeyName(key));
    // The separator goes in whole or not at all: at length 12 it needs a capacity of at least 15,
    // counting the zero.
    if (secondKey && length + 2 < capacity) {
        Append(text, capacity, &length, L", ");
        Append(text, capacity, &length, Hotkey2_KeyName(secondKey));
    }
    return length;
}

int __stdcall Hotkey2Class_Initialize(HINSTANCE instance, const wchar_t* className)
{
    WNDCLASSEXW existing = {sizeof(existing)};
    if (GetClassInfoExW(instance, className, &existing))
        return 1;
    WNDCLASSEXW wc = {sizeof(wc)};
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_GLOBALCLASS;
    wc.lpfnWndProc = Hotkey2WndProc;
    // Room for the instance pointer; without it the window could not keep its instance.
    wc.cbWndExtra = sizeof(void*);
    wc.hInstance = instance;
    wc.hCursor = Wnd_SystemCursor(IDC_IBEAM);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = className;
    return RegisterClassExW(&wc) ? 1 : 0;
}

int __stdcall Hotkey2Class_Terminate(HINSTANCE instance, const wchar_t* className)
{
    return UnregisterClassW(className, instance) ? 1 : 0;
}

// Sets up an instance whose memory the caller provides and keeps. The windowless bit must be set
// before InitFromStyle, which carries it over. That also reads the earlier focused and no-fill
// bits, so state must hold a defined value on entry. Just the size of rect is used: {10, 5, 110,
// 25} becomes {0, 0, 100, 20}.
int __stdcall Hotkey2Inst_Init(tNKHOTKEY2INST* inst, long style, RECT* rect, HWND window, unsigned int id,
                               void* userData)
{
    if (!inst)
        return 0;
    inst->state |= HKST_WINDOWLESS;
    inst->window = window;
    inst->id = id;
    inst->notify = nullptr;
    inst->userData = userData;
    inst->theme = nullptr;
    inst->rect = rect ? RECT{0, 0, rect->right - rect->left, rect->bottom - rect->top} : RECT{};
    InitFromStyle(inst, static_cast<uint32_t>(style));
    return 1;
}

LRESULT Hotkey2Inst_Message(tNKHOTKEY2INST* inst, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND wnd = inst->window;
    switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
        OnKey(inst, msg, wParam, lParam);
        return 0;
    case WM_CHAR:
        return 0;
    case WM_SYSCHAR:
        // An Alt key being captured is not a menu key: Alt+Space would open the window menu.
        if (inst->style & HKS_WANTSYSKEYS)
            return 0;
        break;
    case WM_GETDLGCODE:
        return DialogCode(inst, reinterpret_cast<const MSG*>(lParam));
    case WM_SETFOCUS:
        // Held bits start afresh because a key released while another window had the focus sent no
        // message here.
        inst->state = (inst->state | HKST_FOCUSED) & ~(HKST_FIRSTHELD | HKST_SECONDHELD);
        SendFocusNotice(inst, true);
        CreateCaret(wnd, nullptr, 1, inst->rect.bottom - inst->rect.top - 4);
        PlaceCaret(inst);
        ShowCaret(wnd);
        return 0;
    case WM_KILLFOCUS:
        inst->state &= ~(HKST_FOCUSED | HKST_FIRSTHELD | HKST_SECONDHELD);
        SendFocusNotice(inst, false);
        DestroyCaret();
        // Only modifiers pressed: nothing was captured.
        if (!inst->key) {
            inst->modifiers = 0;
            Redraw(inst);
        }
        return 0;
    case WM_PAINT: {
        if (inst->state & HKST_WINDOWLESS) {
            OnPaint(inst, reinterpret_cast<HDC>(wParam));
            return 0;
        }
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(wnd, &ps);
        OnPaint(inst, dc);
        EndPaint(wnd, &ps);
        return 0;
    }
    // Reports the background as erased, so that the class brush is not drawn before OnPaint and
    // does not flicker.
    case WM_ERASEBKGND:
        return 1;
    case WM_SIZE:
        if (!(inst->state & HKST_WINDOWLESS))
            GetClientRect(wnd, &inst->rect);
        return 0;
    case WM_ENABLE:
        inst->state = wParam ? (inst->state & ~HKST_DISABLED) : (inst->state | HKST_DISABLED);
        Redraw(inst);
        return 0;
    case WM_SETFONT:
        inst->font = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(lParam))
            Redraw(inst);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(inst->font);
    case WM_LBUTTONDOWN:
        SetFocus(wnd);
        return 0;
    // Answering 1 marks the command as handled; default handling would pass it on to the parent.
    case WM_APPCOMMAND:
        return 1;
    case WM_CANCELMODE:
        return 0;
    case HKM_GETVALUE:
        if (auto* out = reinterpret_cast<tHOTKEY2VALUE*>(lParam))
            *out = {inst->key, inst->secondKey, inst->modifiers};
        return inst->key;
    case HKM_SETVALUE:
        if (const auto* in = reinterpret_cast<const tHOTKEY2VALUE*>(lParam)) {
            inst->key = in->key;
            inst->secondKey = in->secondKey;
            // Keeps the Shift, Ctrl and Alt bits and drops the rest, so 0x0F becomes 0x0E. A value
            // set this way sends no change notice.
            inst->modifiers = static_cast<uint16_t>(in->modifiers & 0x0E);
        }
        Redraw(inst);
        return inst->key;
    default:
        break;
    }
    if (msg >= WM_USER && msg <= 0x7FFF)
        return 0;
    // For a windowless instance wnd is the host's window, and default handling here would act on
    // the host itself.
    if (inst->state & HKST_WINDOWLESS)
        return 0;
    return DefWindowProcW(wnd, msg, wParam, lParam);
}
