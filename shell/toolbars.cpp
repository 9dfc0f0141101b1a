// The application's toolbars: construction, the wrapper window, button sets and their store.
#include "shell/toolbars.h"

#include <shlwapi.h>
#include <string.h>
#include <wchar.h>

#include <iterator>

#include "framework/helpers.h"
#include "framework/command_icons.h"
#include "include/prefs.h"
#include "resources/command_ids.h"
#include "resources/desk_res.h"
#include "shell/dispatch_unbuilt.h"
#include "shell/keymap.h"
#include "shell/mainframe.h"
#include "shell/mainframe_glue.h"
#include "shell/toolbar_buttons.h"

namespace {

// The texts of the buttons: {command, string id}.
struct tTEXTROW {
    int command;
    UINT stringId;
};
// The included list is expanded by TBTEXT into command and string id; its third argument is
// dropped here.
const tTEXTROW kTexts[] = {
#define TBTEXT(command, id, text) {command, id},
#include "resources/toolbar_texts.inc"
#undef TBTEXT
};

// Command 0 stands for a separator throughout: in the built-in sets, in stored sets and in what
// Toolbar_ReadButtons returns.
constexpr int kSep = 0;

// The built-in sets by toolbar id; {command, group}.
const tTOOLBARENTRY kMainSet[] = {
    {ID_FILE_NEW_QUICK, 0}, {ID_FILE_OPEN, 0}, {ID_FILE_SAVE, 0}, {ID_FILE_PROPERTIES, 0}, {kSep, 0},
    {ID_EDIT_CUT, 0}, {ID_EDIT_COPY, 0}, {ID_EDIT_PASTE, 0}, {kSep, 0},
    {ID_EDIT_UNDO, 0}, {ID_EDIT_REDO, 0}, {kSep, 0},
    {ID_OPTIONS_ENABLE_SNAPPING, 0}, {ID_OPTIONS_AUTO_CROSSFADE, 0}, {ID_OPTIONS_DO_AUTO_RIPPLE, 0},
    {ID_OPTIONS_LOCK_ENVELOPES_TO_EVENTS, 0}, {ID_OPTIONS_IGNORE_EVENT_GROUPING, 0}, {kSep, 0},
    {ID_EDIT_TOOL_NORMAL, 0}, {ID_EDIT_TOOL_ENVELOPE, 0}, {ID_EDIT_TOOL_SELECTION, 0}, {ID_EDIT_TOOL_ZOOM, 0},
    {kSep, 0}, {ID_HELP_WHATS_THIS, 0},
};
const tTOOLBARENTRY kTransportSet[] = {
    {ID_TRANSPORT_RECORD, 0}, {kSep, 0}, {ID_TRANSPORT_LOOP_PLAYBACK, 0}, {kSep, 0},
    {ID_TRANSPORT_PLAY_FROM_START, 0}, {ID_TRANSPORT_PLAY, 0}, {ID_TRANSPORT_PAUSE, 0}, {ID_TRANSPORT_STOP, 0},
    {kSep, 0}, {ID_TRANSPORT_STEP_BACK, 0}, {ID_TRANSPORT_STEP_FORWARD, 0},
};
// The one built-in set with groups other than 0. Toolbar_MakeButtonRecords passes the group on in
// the button's dwData.
const tTOOLBARENTRY kTrimmerSet[] = {
    {ID_TRANSPORT_LOOP_PLAYBACK, 3}, {kSep, 0}, {ID_TRANSPORT_PLAY_FROM_START, 1}, {ID_TRANSPORT_PLAY, 0},
    {ID_TRANSPORT_PAUSE, 1}, {ID_TRANSPORT_STOP, 0}, {kSep, 0}, {ID_TRANSPORT_STEP_BACK, 6},
    {ID_TRANSPORT_STEP_FORWARD, 6}, {ID_TRANSPORT_REWIND, 7}, {ID_TRANSPORT_FASTFORWARD, 7}, {kSep, 0},
    {ID_TRIMMER_ADD_FROM_CURSOR, 2}, {ID_TRIMMER_ADD_UP_TO_CURSOR, 2},
};
const tTOOLBARENTRY kKeyframeSet[] = {
    {ID_KEYFRAME_SYNC_CURSOR, 0}, {kSep, 0}, {ID_KEYFRAME_FIRST, 0}, {ID_KEYFRAME_PREVIOUS, 0},
    {ID_KEYFRAME_NEXT, 0}, {ID_KEYFRAME_LAST, 0}, {ID_KEYFRAME_CREATE, 0}, {ID_KEYFRAME_DELETE, 0},
};

// Ids other than these four have no built-in set: they get null and a count of 0, and callers loop
// over the count without touching the pointer.
const tTOOLBARENTRY* DefaultSet(int id, int* count)
{
    switch (id) {
    case TOOLBAR_MAIN: *count = static_cast<int>(std::size(kMainSet)); return kMainSet;
    case TOOLBAR_TRANSPORT: *count = static_cast<int>(std::size(kTransportSet)); return kTransportSet;
    case TOOLBAR_TRIMMER: *count = static_cast<int>(std::size(kTrimmerSet)); return kTrimmerSet;
    case TOOLBAR_KEYFRAMES: *count = static_cast<int>(std::size(kKeyframeSet)); return kKeyframeSet;
    default: *count = 0; return nullptr;
    }
}

bool IsScriptCommand(uint32_t command)
{
    return command >= ID_SCRIPT_FIRST && command <= ID_SCRIPT_LAST;
}

// The button record of a command: the table's row, or the shared row of a script with an image.
bool ButtonFor(uint32_t command, TBBUTTON* out)
{
    // Scripts aren't looked up in the button table. Their record is built here, and an image of 0
    // or less means the script gets no button.
    if (IsScriptCommand(command)) {
        const int image = ScriptTable_GetImage(static_cast<int>(command));
        if (image <= 0)
            return false;
        *out = {image, static_cast<int>(command), TBSTATE_ENABLED, BTNS_AUTOSIZE, {}, 0, 0};
        return true;
    }
    // Command 0 finds the table's first separator, so separators need no case of their own. The
    // row is copied, and callers can change the copy without touching the table.
    const TBBUTTON* row = Toolbar_FindButton(static_cast<int>(command));
    if (!row)
        return false;
    *out = *row;
    return true;
}

constexpr wchar_t kWrapperClass[] = L"RUVO.ToolbarWrapper";

// The wrapper window's own record, made in WM_NCCREATE, kept in the window's user data and deleted
// in WM_NCDESTROY.
struct tWRAPPER {
    HWND toolbar;
};

LRESULT CALLBACK WrapperProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Null for messages that come before WM_NCCREATE or after WM_NCDESTROY, which is why the cases
    // below test it.
    auto* w = reinterpret_cast<tWRAPPER*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
    case WM_NCCREATE: {
        w = new tWRAPPER{};
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(w));
        break;
    }
    case WM_CREATE: {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        // The three pointers live on the stack of Toolbar_Create. That is long enough, because
        // CreateWindowExW sends WM_CREATE before it returns.
        const auto* args = static_cast<const void* const*>(cs->lpCreateParams);
        // The inner toolbar: the arguments of Toolbar_Create passed through.
        const auto* buttons = static_cast<const TBBUTTON*>(args[0]);
        const int count = static_cast<int>(reinterpret_cast<INT_PTR>(args[1]));
        HWND* tooltip = static_cast<HWND*>(const_cast<void*>(args[2]));
        // The last argument, 1, asks for the real toolbar; 0 would make another wrapper inside
        // this one. The toolbar gets the wrapper's control id.
        w->toolbar = Toolbar_Create(hwnd, static_cast<int>(reinterpret_cast<INT_PTR>(cs->hMenu)), buttons, count,
                                    tooltip, 1);
        // -1 cancels the window. WM_NCDESTROY still follows and frees the record.
        return w->toolbar ? 0 : -1;
    }
    case WM_SIZE:
        // The toolbar is created without a size and doesn't resize itself, so it gets one here and
        // fills the wrapper.
        if (w && w->toolbar)
            MoveWindow(w->toolbar, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        return 0;
    // The window class has no background brush, so the button face colour is painted here.
    case WM_ERASEBKGND: {
        RECT rc;
        GetClientRect(hwnd, &rc);
        FillRect(reinterpret_cast<HDC>(wParam), &rc, GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    case WM_MOUSEACTIVATE:
        // When the click lands in a window that isn't in the foreground, the focus goes to the
        // frame instead of staying with the toolbar's window.
        if (GetForegroundWindow() != GetAncestor(hwnd, GA_ROOT)) {
            if (HWND frame = g_hFrame)
                SetFocus(frame);
        }
        break;
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        // The parent knows the wrapper's handle, not the toolbar's, so the notice is made to look
        // as if the wrapper had sent it.
        if (w && hdr->hwndFrom == w->toolbar)
            hdr->hwndFrom = hwnd;
        // A tip about to show is raised above other windows without being moved, resized or
        // activated.
        if (hdr->code == TTN_SHOW)
            SetWindowPos(hdr->hwndFrom, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        LRESULT r = SendMessageW(GetParent(hwnd), WM_NOTIFY, wParam, lParam);
        // The header belongs to the toolbar that sent it, so its handle is put back before
        // returning.
        if (w && hdr->hwndFrom == hwnd)
            hdr->hwndFrom = w->toolbar;
        return r;
    }
    case WM_COMMAND:
        return SendMessageW(GetParent(hwnd), WM_COMMAND, wParam, lParam);
    case WM_NCDESTROY:
        // The user data is set to 0 after the delete, so that a later message finds null and not a
        // freed record.
        delete w;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        break;
    default:
        // Toolbar messages lie above WM_USER. Passing them on lets callers send TB_ messages to
        // the wrapper as if it were the toolbar.
        if (msg >= WM_USER && w && w->toolbar)
            return SendMessageW(w->toolbar, msg, wParam, lParam);
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool RegisterWrapper()
{
    WNDCLASSW wc = {};
    HINSTANCE instance = GetModuleHandleW(nullptr);
    // The class is registered once; later calls find it here and succeed at once.
    if (GetClassInfoW(instance, kWrapperClass, &wc))
        return true;
    wc.lpfnWndProc = WrapperProc;
    wc.hInstance = instance;
    wc.hCursor = Wnd_SystemCursor(IDC_ARROW);
    wc.lpszClassName = kWrapperClass;
    return RegisterClassW(&wc) != 0;
}

// The toolbar only refers to the lists and doesn't free them. Null lists detach it, as
// Toolbar_Destroy does.
void SetImageLists(HWND toolbar, HIMAGELIST normal, HIMAGELIST hot, HIMAGELIST disabled)
{
    SendMessageW(toolbar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(normal));
    SendMessageW(toolbar, TB_SETHOTIMAGELIST, 0, reinterpret_cast<LPARAM>(hot));
    SendMessageW(toolbar, TB_SETDISABLEDIMAGELIST, 0, reinterpret_cast<LPARAM>(disabled));
}

HWND MakeToolbar(HWND parent, DWORD style, DWORD exStyle, int id, HWND* tooltip)
{
    HWND tb = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr, style, 0, 0, 0, 0, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (!tb)
        return nullptr;
    // The toolbar must know the size of the button record before buttons are added.
    SendMessageW(tb, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(tb, TB_SETEXTENDEDSTYLE, 0, exStyle);
    HWND tip = reinterpret_cast<HWND>(SendMessageW(tb, TB_GETTOOLTIPS, 0, 0));
    // With this style the tip shows even when the toolbar's top-level window isn't active.
    if (tip)
        SetWindowLongW(tip, GWL_STYLE, GetWindowLongW(tip, GWL_STYLE) | TTS_ALWAYSTIP);
    // The caller may pass null if it doesn't need the tip. A toolbar without a tooltip control
    // reports null.
    if (tooltip)
        *tooltip = tip;
    return tb;
}

} // namespace

int Toolbar_GetCommandText(int command, wchar_t* text, int capacity)
{
    if (!text || capacity <= 0)
        return 0;
    // The text is emptied before the lookups, so the caller has a valid empty string when 0 is
    // returned for an unknown command.
    text[0] = 0;
    if (command == 0)
        return 0;
    if (command == ID_TOOLS_AUDIO_OPEN_IN_AUDIO_EDITOR) {
        static const UINT kByEditor[] = {IDS_TB_OPEN_AUDIO_EDITOR, IDS_TB_OPEN_BRASK, IDS_TB_OPEN_BRASK_XP};
        const int32_t kind = g_Prefs.soundEditorKind;
        // The preference is used as an index into three strings, so a value outside 0 to 2 gives
        // no text.
        if (kind < 0 || kind > 2)
            return 0;
        return Frame_LoadString(kByEditor[kind], text, capacity);
    }
    if (command >= ID_SCRIPT_FIRST && command <= ID_SCRIPT_LAST + 1) {
        wchar_t path[MAX_PATH];
        ScriptTable_GetPath(command, path, MAX_PATH);
        PathRemoveExtensionW(path);
        // The script's file name without folder and extension is its text: "Scripts\Fade Edges.js"
        // gives "Fade Edges". wcsncpy writes no final zero when the name fills the room, so the
        // next line sets it.
        wcsncpy(text, PathFindFileNameW(path), static_cast<size_t>(capacity) - 1);
        text[capacity - 1] = 0;
        return static_cast<int>(wcslen(text));
    }
    for (const tTEXTROW& row : kTexts)
        if (row.command == command)
            return Frame_LoadString(row.stringId, text, capacity);
    return 0;
}

// With plain 0 the result is the wrapper, whose WM_CREATE calls this function again with plain 1
// for the toolbar inside. With plain 1 the result is the toolbar itself. Callers must know which
// of the two they hold.
HWND Toolbar_Create(HWND parent, int id, const TBBUTTON* buttons, int count, HWND* tooltip, int plain)
{
    if (!plain) {
        if (!RegisterWrapper())
            return nullptr;
        const void* args[3] = {buttons, reinterpret_cast<void*>(static_cast<INT_PTR>(count)), tooltip};
        return CreateWindowExW(WS_EX_CONTROLPARENT, kWrapperClass, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                               0, 0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               GetModuleHandleW(nullptr), args);
    }
    // Child, visible, clip siblings and children, list and flat, tooltips, no divider, no parent
    // alignment or resizing.
    HWND tb = MakeToolbar(parent, 0x5600194C, TBSTYLE_EX_DRAWDDARROWS | TBSTYLE_EX_MIXEDBUTTONS, id, tooltip);
    if (!tb)
        return nullptr;
    const tCOMMANDICONS* icons = CommandIcons_Get();
    SetImageLists(tb, icons->normal, icons->hot, icons->disabled);
    if (count > 0 && buttons) {
        // The records are copied because iString is rewritten below and the caller's array is
        // const.
        TBBUTTON* copy = new TBBUTTON[static_cast<size_t>(count)];
        for (int i = 0; i < count; ++i) {
            copy[i] = buttons[i];
            // In the input iString is a string resource id. The toolbar wants the index that
            // TB_ADDSTRINGW returns, so it is replaced; 0 and -1 go through unchanged.
            if (copy[i].iString != 0 && copy[i].iString != -1) {
                wchar_t text[259] = L"";
                Frame_LoadString(static_cast<UINT>(copy[i].iString), text, 259);
                text[wcslen(text) + 1] = 0;   // the list of strings ends with two zeros
                copy[i].iString = SendMessageW(tb, TB_ADDSTRINGW, 0, reinterpret_cast<LPARAM>(text));
            }
        }
        SendMessageW(tb, TB_ADDBUTTONSW, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(copy));
        delete[] copy;
    }
    return tb;
}

// The variant for callers with their own styles and image lists. It makes a bare toolbar without a
// wrapper, and the caller keeps the lists.
HWND Toolbar_CreateEx(HWND parent, DWORD style, DWORD exStyle, int id, const TBBUTTON* buttons, int count,
                      HIMAGELIST normal, HIMAGELIST hot, HIMAGELIST disabled, HWND* tooltip)
{
    HWND tb = MakeToolbar(parent, style, exStyle, id, tooltip);
    if (!tb)
        return nullptr;
    SetImageLists(tb, normal, hot, disabled);
    if (count > 0 && buttons) {
        TBBUTTON* copy = new TBBUTTON[static_cast<size_t>(count)];
        for (int i = 0; i < count; ++i) {
            copy[i] = buttons[i];
            // -1 gives the buttons no text, whatever the caller's records say.
            copy[i].iString = -1;
        }
        SendMessageW(tb, TB_ADDBUTTONSW, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(copy));
        delete[] copy;
    }
    return tb;
}

int Toolbar_Recreate(HWND* toolbar, HWND* tooltip, HWND parent)
{
    if (!toolbar || !*toolbar)
        return 1;
    HWND old = *toolbar;
    const int n = static_cast<int>(SendMessageW(old, TB_BUTTONCOUNT, 0, 0));
    // At least one record is allocated, even for a toolbar without buttons.
    TBBUTTON* buttons = new TBBUTTON[static_cast<size_t>(n > 0 ? n : 1)];
    for (int i = 0; i < n; ++i) {
        // The live buttons are read, not the stored set, so their present states carry over to the
        // new toolbar.
        SendMessageW(old, TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&buttons[i]));
        // A string index belongs to the old toolbar, and Toolbar_Create would take it for a
        // resource id.
        buttons[i].iString = 0;
    }
    // The control id has to be read before the old window is destroyed.
    const int id = GetDlgCtrlID(old);
    Toolbar_Destroy(old);
    *toolbar = Toolbar_Create(parent, id, buttons, n, tooltip, 1);
    delete[] buttons;
    return 1;
}

BOOL Toolbar_Destroy(HWND toolbar)
{
    if (!toolbar)
        return FALSE;
    // The image lists can be shared with other toolbars, so they are detached before the window
    // goes.
    SetImageLists(toolbar, nullptr, nullptr, nullptr);
    return DestroyWindow(toolbar);
}

void Toolbar_SetButtonState(HWND toolbar, int command, int state)
{
    if (!toolbar)
        return;
    const LRESULT now = SendMessageW(toolbar, TB_GETSTATE, static_cast<WPARAM>(command), 0);
    // -1 means the toolbar has no button for the command, so callers can pass commands without
    // checking first.
    if (now == -1)
        return;
    // The pressed bit comes from the button, not the caller, so an update doesn't let go of a
    // button being clicked. With 6 now (enabled, pressed) and 5 asked for (enabled, checked) the
    // result is 7.
    const int next = (state & ~TBSTATE_PRESSED) | (static_cast<int>(now) & TBSTATE_PRESSED);
    // An unchanged state isn't sent, which matters because the main toolbar's update goes through
    // its buttons one after the other.
    if (next != now)
        SendMessageW(toolbar, TB_SETSTATE, static_cast<WPARAM>(command), MAKELPARAM(next, 0));
}

int Toolbar_GetDefaultSet(int id, tTOOLBARENTRY* entries, int capacity)
{
    int count = 0;
    const tTOOLBARENTRY* set = DefaultSet(id, &count);
    if (count > capacity)
        count = capacity;
    for (int i = 0; i < count; ++i)
        entries[i] = set[i];
    // A negative capacity would leave a negative count; it is returned as 0 with no entry written.
    return count < 0 ? 0 : count;
}

int Toolbar_IsDefaultSet(int id, const tTOOLBARENTRY* entries, int count)
{
    int n = 0;
    const tTOOLBARENTRY* set = DefaultSet(id, &n);
    // The order, the commands and the groups must all match. For an id without a built-in set,
    // only an empty set counts as the default.
    if (n != count)
        return 0;
    for (int i = 0; i < n; ++i)
        if (set[i].command != entries[i].command || set[i].group != entries[i].group)
            return 0;
    return 1;
}

int Toolbar_LoadSet(int id, tTOOLBARENTRY* entries, int capacity)
{
    if (!entries || capacity <= 0)
        return 0;
    // The built-in set is written first, so each return of builtIn below leaves the right entries
    // in place.
    const int builtIn = Toolbar_GetDefaultSet(id, entries, capacity);
    tTOOLBARENTRY stored[TOOLBAR_MAXBUTTONS];
    const int room = capacity < TOOLBAR_MAXBUTTONS ? capacity : TOOLBAR_MAXBUTTONS;
    int bytes = Frame_ReadMetricBlock(id + TOOLBAR_SETMETRIC, stored, room * static_cast<int>(sizeof(tTOOLBARENTRY)));
    if (bytes == 0)
        return builtIn;
    // The reader may report more bytes than fit, so the count is cut to what was really read into
    // the array.
    if (bytes > room * static_cast<int>(sizeof(tTOOLBARENTRY)))
        bytes = room * static_cast<int>(sizeof(tTOOLBARENTRY));
    // A partial entry at the end is dropped: at 8 bytes an entry, 20 bytes give 2.
    const int n = bytes / static_cast<int>(sizeof(tTOOLBARENTRY));
    if (n < 1)
        return builtIn;
    for (int i = 0; i < n; ++i) {
        // Only separators may repeat. A command below 256 or one that occurs twice makes the whole
        // stored set invalid, and the built-in one is used.
        const uint32_t c = stored[i].command;
        if (c == 0)
            continue;
        if (c < 256)
            return builtIn;
        for (int k = 0; k < i; ++k)
            if (stored[k].command == c)
                return builtIn;
    }
    // From here the stored set is accepted and overwrites the built-in entries. count trails i
    // when script buttons are left out.
    int count = 0;
    for (int i = 0; i < n && count < capacity; ++i) {
        tTOOLBARENTRY entry = stored[i];
        // A script button follows its script by name, wherever the script folder now numbers it; one
        // whose script is gone leaves the set.
        if (IsScriptCommand(entry.command)) {
            // The stored number is turned into the script's present one. An empty path, as when
            // there is no such number, drops the button.
            const int now = GetToolbarScriptCommand(static_cast<int>(entry.command));
            wchar_t path[MAX_PATH] = L"";
            if (now > 0)
                ScriptTable_GetPath(now, path, MAX_PATH);
            if (!path[0])
                continue;
            entry.command = static_cast<uint32_t>(now);
            // Two stored numbers may now lead to the same script; the first keeps its place and
            // the second is dropped.
            bool twice = false;
            for (int k = 0; k < count && !twice; ++k)
                twice = entries[k].command == entry.command;
            if (twice)
                continue;
        }
        entries[count++] = entry;
    }
    return count;
}

void Toolbar_SaveSet(int id, const tTOOLBARENTRY* entries, int count)
{
    if (count > TOOLBAR_MAXBUTTONS)
        count = TOOLBAR_MAXBUTTONS;
    // A set equal to the built-in one, or an empty one, is stored as an empty block.
    // Toolbar_LoadSet then returns the built-in set.
    if (!entries || count <= 0 || Toolbar_IsDefaultSet(id, entries, count)) {
        Frame_WriteMetricBlock(id + TOOLBAR_SETMETRIC, nullptr, 0);
        return;
    }
    // Written field by field: little-endian command, then group.
    uint8_t bytes[TOOLBAR_MAXBUTTONS * 8];
    // Command 0x1234 with group 2 becomes the bytes 34 12 00 00 02 00 00 00.
    for (int i = 0; i < count; ++i) {
        for (int b = 0; b < 4; ++b) {
            bytes[i * 8 + b] = static_cast<uint8_t>(entries[i].command >> (8 * b));
            bytes[i * 8 + 4 + b] = static_cast<uint8_t>(entries[i].group >> (8 * b));
        }
    }
    Frame_WriteMetricBlock(id + TOOLBAR_SETMETRIC, bytes, count * 8);
    // The set keeps script numbers; keyboard.ini keeps which script each number meant.
    for (int i = 0; i < count; ++i)
        if (IsScriptCommand(entries[i].command))
            SetToolbarScriptName(static_cast<int>(entries[i].command));
}

int Toolbar_ReadButtons(HWND toolbar, tTOOLBARENTRY* entries, int capacity)
{
    if (!toolbar)
        return 0;
    const int n = static_cast<int>(SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0));
    // At most capacity entries are written, but the toolbar's full count is returned, so callers
    // must limit it before using it as a length.
    for (int i = 0; i < n && i < capacity; ++i) {
        TBBUTTON b = {};
        SendMessageW(toolbar, TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&b));
        // Separators are told by their style, since idCommand needn't be 0 for them.
        entries[i] = {(b.fsStyle & BTNS_SEP) ? 0u : static_cast<uint32_t>(b.idCommand), 0};
    }
    return n;
}

void Toolbar_ApplySet(HWND toolbar, const tTOOLBARENTRY* entries, int count)
{
    if (!toolbar)
        return;
    // Drawing is off while the buttons are replaced, which avoids a redraw for each one; it is
    // turned on again before the final repaint.
    SendMessageW(toolbar, WM_SETREDRAW, FALSE, 0);
    // The first button is deleted until none is left. Stopping at a failed delete keeps the loop
    // from running forever.
    while (SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0) > 0)
        if (!SendMessageW(toolbar, TB_DELETEBUTTON, 0, 0))
            break;
    TBBUTTON buttons[TOOLBAR_MAXBUTTONS];
    int n = 0;
    // n moves on only for a command that has a button, so the next one reuses the slot and no gap
    // is left.
    for (int i = 0; i < count && i < TOOLBAR_MAXBUTTONS; ++i)
        if (ButtonFor(entries[i].command, &buttons[n]))
            ++n;
    if (n > 0)
        SendMessageW(toolbar, TB_ADDBUTTONSW, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(buttons));
    SendMessageW(toolbar, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(toolbar, nullptr, TRUE);
}

int Toolbar_GetButtonRecords(int id, TBBUTTON* records, int capacity)
{
    // The set passes through a local array, so the caller gets finished records and needs no room
    // for the entries.
    tTOOLBARENTRY set[TOOLBAR_MAXBUTTONS];
    const int n = Toolbar_LoadSet(id, set, TOOLBAR_MAXBUTTONS);
    return Toolbar_MakeButtonRecords(set, n, records, capacity);
}

int Toolbar_MakeButtonRecords(const tTOOLBARENTRY* set, int n, TBBUTTON* records, int capacity)
{
    int count = 0;
    for (int i = 0; i < n && count < capacity; ++i) {
        if (!ButtonFor(set[i].command, &records[count]))
            continue;
        // The group is set after ButtonFor, which fills the whole record and would overwrite it.
        records[count].dwData = set[i].group;
        ++count;
    }
    return count;
}
