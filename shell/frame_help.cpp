// The frame's answers about commands: the help topic of a control or menu command (WM_HELP and
// context-help mode), the status text of a highlighted menu item, and context-help mode itself.
#include "shell/frame_help.h"

#include <commctrl.h>
#include <shlwapi.h>
#include <string.h>
#include <wchar.h>

#include "model/app_state.h"
#include "nkhelp.h"
#include "nkui.h"
#include "resources/command_ids.h"
#include "resources/frame_res.h"
#include "resources/mediapool_res.h"
#include "shell/app_loop.h"
#include "shell/dispatch_unbuilt.h"
#include "shell/mainframe.h"
#include "shell/mainframe_dock.h"
#include "shell/mainframe_glue.h"
#include "shell/mainframe_status.h"

namespace {

// Sizes both the loaded format string and the finished status text.
constexpr int kStatusChars = 340;
constexpr int kHelpCursor = 32651;
constexpr int kArrowCursor = 0x7F00;
constexpr UINT kHelpNotice = 0x4D;   // the F1 notice Windows sends ahead of WM_HELP
// Items with any of these flags show an empty status text. For a popup the reported id is a
// position in the menu rather than a command, so looking it up would find the wrong text.
constexpr UINT kMenuFlagsSkipped = MF_POPUP | MF_SYSMENU | MF_DISABLED;

// Both ends belong to the range; a single id is written with first equal to last, as in
// kSystemTopics.
struct tIDRANGE {
    int first, last;
    int value;
};

// Command ranges made at run time share one topic.
const tIDRANGE kTopicRanges[] = {
    {ID_FILE_RECENT_FIRST, ID_FILE_RECENT_LAST, 1450},
    {40103, 40134, 3150},
    {40135, 40161, 3200},
    {40203, 40234, 3801},
    {40235, 40261, 3802},
    {32108, 32117, 11150},
    {41027, 41282, 11200},
    {40768, 41024, 11400},
    {43600, 43857, 11400},
    {40512, 40767, 11450},
    {41539, 41794, 11550},
    {41795, 42050, 11600},
    {43300, 43499, 11950},
};

// The Time Display's commands.
const tNKHELPID kTimeDisplayTopics[] = {
    {40031, 1065}, {40032, 1066}, {40033, 1067}, {40034, 1068}, {40035, 1069}, {40036, 1070},
    {40037, 1071}, {40038, 1072}, {40039, 1073}, {40040, 1074}, {40041, 1075}, {40042, 1076},
    {40043, 1077}, {40044, 1078}, {40045, 1079}, {40046, 1080}, {40047, 1083}, {0, 0},
};

// The record-mode commands.
const tNKHELPID kRecordModeTopics[] = {
    {40001, 12200}, {40002, 12200}, {40003, 12200}, {40004, 12200}, {40005, 12200},
    {40006, 12200}, {40007, 12200}, {40008, 12200}, {40009, 12200}, {40010, 12250},
    {40011, 12150}, {40012, 12300}, {40013, 12350}, {0, 0},
};

// The menu commands.
const tNKHELPID kMenuTopics[] = {
    {IDCANCEL, 1090},
    {ID_FILE_NEW, 1100},
    {ID_FILE_NEW_QUICK, 1100},
    {ID_FILE_OPEN, 1150},
    {ID_FILE_EXIT, 1200},
    {ID_INSERT_AUDIO_TRACK, 37050},
    {ID_INSERT_VIDEO_TRACK, 37050},
    {ID_VIEW_STATUS_BAR, 1060},
    {ID_HELP_WHATS_THIS, 1205},
    {ID_HELP_KEYBOARD, 1001},
    {ID_VIEW_ENVELOPE_VIDEO_SUPERSAMPLING, 3143},
    {0, 0},
};

// Topics of the system commands, by code with its low four bits cleared.
const tIDRANGE kSystemTopics[] = {
    {SC_RESTORE, SC_RESTORE, 1050}, {SC_MOVE, SC_MOVE, 1051},         {SC_SIZE, SC_SIZE, 1052},
    {SC_MINIMIZE, SC_MINIMIZE, 1053}, {SC_MAXIMIZE, SC_MAXIMIZE, 1054}, {SC_CLOSE, SC_CLOSE, 1055},
    {SC_DEFAULT, SC_DEFAULT, 1055},
};

constexpr int kStatusBarTopic = 1060;
constexpr int kMainWindowTopic = 1000;

// The first matching row wins, so order matters if ranges ever overlap. With the rows of
// kTopicRanges, 40134 still gives 3150 while 40135 gives 3200.
int FindRange(const tIDRANGE* ranges, size_t count, int id, int fallback)
{
    for (size_t i = 0; i < count; ++i)
        if (id >= ranges[i].first && id <= ranges[i].last)
            return ranges[i].value;
    return fallback;
}

// The topic is already known here, unlike in ShowTableHelp, where the help library finds it from
// the id and a table ending in {0, 0}.
void ShowTopic(HWND owner, int kind, int topic, uint32_t command)
{
    NkHelp_ContextHelp(kind, owner, topic, command, nullptr);
}

void ShowTableHelp(HWND owner, int id, const tNKHELPID* table)
{
    NkHelp_ContextPopupHelp(nullptr, owner, 0, id, table, 0);
}

// Ties a run of command ids to one format string. With a base of 40102, command 40103 is formatted
// as 1; with 40071, command 40136 is formatted as 65, the character code of A.
struct tMENUTEXT {
    int  first, last;
    UINT text;       // 0: the id's own string
    int  base;       // the value formatted in is id - base; -1 none
    bool letter;     // the value is a character code
};

// Searched from the top, first match wins. A row with text 0 ends the search and sends its ids to
// their own strings, as 41022 to 41024 do right after the record device range.
const tMENUTEXT kMenuTexts[] = {
    {40135, 40161, IDS_MENU_BUS_ENVELOPES_SHOW, 40071, true},
    {40235, 40261, IDS_MENU_BUS_ENVELOPES_INSERT, 40171, true},
    {40103, 40134, IDS_MENU_FX_ENVELOPES_SHOW, 40102, false},
    {40203, 40234, IDS_MENU_FX_ENVELOPES_INSERT, 40202, false},
    {40768, 41021, IDS_MENU_RECORD_DEVICE, -1, false},
    {43600, 43857, IDS_MENU_RECORD_DEVICE, -1, false},
    {41022, 41024, 0, -1, false},
    {40512, 40767, IDS_MENU_SEND_TO_BUS, -1, false},
    {44000, 44255, IDS_MENU_BUS_DEVICE, -1, false},
    {41283, 42283, IDS_MENU_FADER_FUNCTION, -1, false},
    {41027, 41282, IDS_MENU_TRACK_COLOR, -1, false},
    {32794, 32806, IDS_MENU_TRANSITION, -1, false},
    {17666, 17677, 0, -1, false},
    {43500, 43599, IDS_MENU_OVERLAY_MODE, -1, false},
    {44350, 44479, IDS_MENU_FX_ENVELOPE_ONLY, -1, false},
    {32108, 32117, IDS_MENU_ACTIVE_TAKE, -1, false},
    {ID_SCRIPT_FIRST, ID_SCRIPT_LAST, IDS_MENU_RUN_SCRIPT, -1, false},
    {43300, 43499, IDS_MENU_PLUGIN_PROPERTIES, -1, false},
};

// The buffer is emptied first, so callers can test the first character to learn whether a string
// was found. The capacity must be at least 1.
void LoadText(UINT id, wchar_t* text, int capacity)
{
    text[0] = 0;
    Frame_LoadString(id, text, capacity);
}

} // namespace

// Answers the topic without showing anything. The ranges are tried first, then the small tables;
// MainFrame_OnHelp makes the same choices in the same order, so a new range or table has to be
// added to both.
int MainFrame_FindHelpTopic(int id)
{
    int topic = FindRange(kTopicRanges, sizeof(kTopicRanges) / sizeof(kTopicRanges[0]), id, 0);
    if (topic)
        return topic;
    if (id >= 40031 && id <= 40047)
        return NkHelp_FindTopic(kTimeDisplayTopics, id, 0);
    if (id >= 40001 && id <= 40013)
        return NkHelp_FindTopic(kRecordModeTopics, id, 0);
    return NkHelp_FindTopic(kMenuTopics, id, 0);
}

// Serves WM_HELP as well as a command picked in context-help mode, and answers 1 even when it had
// nothing to work with.
LRESULT MainFrame_OnHelp(tMAINFRAME* frame, const HELPINFO* info)
{
    if (!frame || !info)
        return 1;
    const int id = info->iCtrlId;
    // A range hit goes to help by topic number; other ids go by table, because the table lookup
    // takes the id itself.
    const int topic = FindRange(kTopicRanges, sizeof(kTopicRanges) / sizeof(kTopicRanges[0]), id, 0);
    if (topic)
        ShowTopic(frame->hwnd, 0, topic, HELP_CONTEXTPOPUP);
    else if (id >= 40031 && id <= 40047)
        ShowTableHelp(frame->hwnd, id, kTimeDisplayTopics);
    else if (id >= 40001 && id <= 40013)
        ShowTableHelp(frame->hwnd, id, kRecordModeTopics);
    else
        ShowTableHelp(frame->hwnd, id, kMenuTopics);
    return 1;
}

void MainFrame_GetMenuStatusText(int id, wchar_t* text, int capacity)
{
    if (!text || capacity <= 0)
        return;
    // The caller gets an empty string whenever nothing below supplies a text.
    text[0] = 0;
    wchar_t format[kStatusChars];
    for (const tMENUTEXT& t : kMenuTexts) {
        if (id < t.first || id > t.last)
            continue;
        // Leaves the loop, not the function, so the id's own string is loaded further down.
        if (!t.text)
            break;
        LoadText(t.text, format, kStatusChars);
        if (t.text == IDS_MENU_RUN_SCRIPT) {
            // The script's name: its file's name without folder and extension.
            wchar_t path[MAX_PATH] = L"";
            // path starts empty, so a script without a stored path ends up with the IDS_MP_NONE
            // text as its name.
            ScriptTable_GetPath(id, path, MAX_PATH);
            wchar_t name[MAX_PATH];
            // The file name is a tail of path, so a buffer of the same size holds it. The
            // extension is cut from this copy: C:\Scripts\Fade.js becomes Fade.
            wcscpy(name, PathFindFileNameW(path));
            PathRemoveExtensionW(name);
            if (!name[0])
                LoadText(IDS_MP_NONE, name, MAX_PATH);
            Frame_PrintF(text, capacity, format, name);
        } else if (t.base >= 0) {
            Frame_PrintF(text, capacity, format, id - t.base);
        } else {
            Frame_PrintF(text, capacity, format);
        }
        return;
    }
    // The command's own description.
    LoadText(static_cast<UINT>(id), format, kStatusChars);
    if (format[0])
        Frame_PrintF(text, capacity, format);
}

void MainFrame_OnMenuSelect(tMAINFRAME* frame, int id, UINT flags, HMENU menu)
{
    // While coverCount is above zero the status text is left exactly as it stands, not even
    // cleared.
    if (!frame || frame->coverCount > 0)
        return;
    // Windows reports a closed menu with flags 0xFFFF and no menu handle; the text is cleared
    // then, as it is for separators, whose id is 0.
    if ((!menu && flags == 0xFFFF) || (flags & kMenuFlagsSkipped) || id == 0) {
        StatusBar_SetText(L"");
        return;
    }
    wchar_t text[kStatusChars];
    MainFrame_GetMenuStatusText(id, text, kStatusChars);
    StatusBar_SetText(text);
}

// ---- Context-help mode ----

namespace {

// Runs on the main loop's hook while the mode is on. It changes only the window a key message is
// addressed to and answers 0 in every case.
int HelpModeFilter(MSG* msg, void* data)
{
    auto* frame = static_cast<tMAINFRAME*>(data);
    if (!msg)
        return 0;
    // A hook that outlives the mode takes itself off at the next message.
    if (!frame || !frame->helpMode) {
        App_SetIdleHook(nullptr, nullptr);
        return 0;
    }
    switch (msg->message) {
    case kHelpNotice:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
    case WM_SYSDEADCHAR:
        // Every key goes to the frame, which swallows it or ends the mode.
        msg->hwnd = frame->hwnd;
        break;
    default:
        break;
    }
    return 0;
}

// True only if App_SetIdleHook accepted the filter, so RemoveFilter does not clear a hook that
// belongs to someone else.
bool s_FilterInstalled;

void RemoveFilter()
{
    if (s_FilterInstalled) {
        App_SetIdleHook(nullptr, nullptr);
        s_FilterInstalled = false;
    }
}

// The mode is left before the popup appears, so mouse capture and the help cursor are already
// given back.
void ShowSystemCommandHelp(tMAINFRAME* frame, int topic)
{
    HelpMode_Leave(frame);
    ShowTopic(frame->hwnd, 0, topic, HELP_CONTEXTPOPUP);
}

LRESULT HandleCommand(tMAINFRAME* frame, WPARAM wParam)
{
    const int id = LOWORD(wParam);
    HelpMode_Leave(frame);
    if (id == ID_HELP_WHATS_THIS) {
        // Choosing the command again just ends the mode.
        MSG pending;
        // Takes a waiting F1 notice off the queue, so it is not handled as a fresh help request
        // now that the mode is over.
        PeekMessageW(&pending, frame->hwnd, kHelpNotice, kHelpNotice, PM_REMOVE);
        return 1;
    }
    // Packs the command like a WM_HELP request for a menu item. The answer 1 tells the caller the
    // command is dealt with, so it is explained instead of carried out.
    HELPINFO info = {};
    info.cbSize = sizeof(info);
    info.iContextType = HELPINFO_MENUITEM;
    info.iCtrlId = id;
    GetCursorPos(&info.MousePos);
    MainFrame_OnHelp(frame, &info);
    return 1;
}

// The click on a caption or border: the caption shows the main window's help; the click proceeds.
void OnNcButtonDown(tMAINFRAME* frame, WPARAM hit)
{
    // Other hits, such as the menu bar or the close button, leave the mode on, so the command that
    // follows can still be explained.
    if (hit == HTCAPTION) {
        HelpMode_Leave(frame);
        ShowTopic(frame->hwnd, 1, kMainWindowTopic, HELP_CONTEXTPOPUP);
    } else if (hit >= HTSIZEFIRST && hit <= HTSIZELAST) {
        HelpMode_Leave(frame);
    }
}

LRESULT HandleSysCommand(tMAINFRAME* frame, WPARAM wParam, LPARAM lParam)
{
    // Windows uses the low four bits of a system command internally: 0xF012, a move by the mouse,
    // becomes 0xF010, SC_MOVE.
    UINT code = static_cast<UINT>(wParam) & 0xFFF0;
    if (code == SC_KEYMENU || code == SC_MOUSEMENU) {
        // The frame's capture is given up before a menu opened by key runs, since the menu needs
        // the mouse itself.
        if (code == SC_KEYMENU && frame->helpCapture && GetCapture() == frame->hwnd)
            ReleaseCapture();
        // Runs the menu and returns once it closes. The choice is then waiting in the queue as
        // WM_COMMAND or WM_SYSCOMMAND, and is taken out below before it can be carried out.
        DefWindowProcW(frame->hwnd, WM_SYSCOMMAND, wParam, lParam);
        MSG next;
        if (PeekMessageW(&next, frame->hwnd, WM_COMMAND, WM_COMMAND, PM_REMOVE))
            return HandleCommand(frame, next.wParam);
        if (PeekMessageW(&next, frame->hwnd, WM_SYSCOMMAND, WM_SYSCOMMAND, PM_REMOVE)) {
            // A system command chosen in the menu replaces the code that opened it and is looked
            // up like a direct one.
            code = static_cast<UINT>(next.wParam) & 0xFFF0;
        } else {
            // Closing the menu without a choice ends the mode.
            HelpMode_Leave(frame);
            return 1;
        }
    }
    const int topic = FindRange(kSystemTopics, sizeof(kSystemTopics) / sizeof(kSystemTopics[0]), static_cast<int>(code), 0);
    // A system command without a topic answers 0 and is left to normal handling, with the mode
    // unchanged.
    if (!topic)
        return 0;
    ShowSystemCommandHelp(frame, topic);
    return 1;
}

// The command of the toolbar button under a point, or 0.
int ToolbarButtonAt(HWND toolbar, POINT screen)
{
    wchar_t cls[32] = L"";
    // The toolbar messages below have a meaning only for the toolbar class, so any other window
    // answers 0 first.
    GetClassNameW(toolbar, cls, 32);
    if (_wcsicmp(cls, TOOLBARCLASSNAMEW) != 0)
        return 0;
    POINT pt = screen;
    ScreenToClient(toolbar, &pt);
    const int index = static_cast<int>(SendMessageW(toolbar, TB_HITTEST, 0, reinterpret_cast<LPARAM>(&pt)));
    // A negative index means the point is on a separator or on no button at all.
    if (index < 0)
        return 0;
    TBBUTTON button = {};
    if (!SendMessageW(toolbar, TB_GETBUTTON, index, reinterpret_cast<LPARAM>(&button)))
        return 0;
    return button.fsStyle & TBSTYLE_SEP ? 0 : button.idCommand;
}

// The help of what the click hit: a toolbar button's command from the frame, else WM_HELP to the
// window itself (which passes it up to its parent when it has no help of its own).
void HelpForWindow(tMAINFRAME* frame, HWND hit, POINT screen)
{
    HELPINFO info = {};
    info.cbSize = sizeof(info);
    info.iContextType = HELPINFO_WINDOW;
    info.hItemHandle = hit;
    info.iCtrlId = GetDlgCtrlID(hit);
    info.dwContextId = GetWindowContextHelpId(hit);
    info.MousePos = screen;
    // Left before WM_HELP is sent, so the receiver handles it with the mode off and the capture
    // released.
    HelpMode_Leave(frame);
    if (const int command = ToolbarButtonAt(hit, screen)) {
        // The button's command replaces the toolbar's control id, so the frame finds the same
        // topic as for the matching menu command.
        info.iCtrlId = command;
        info.iContextType = HELPINFO_MENUITEM;
        SendMessageW(frame->hwnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        return;
    }
    SendMessageW(hit, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
}

LRESULT HandleButtonDown(tMAINFRAME* frame, LPARAM lParam)
{
    // The casts keep the sign. With the mouse captured, a click left of or above the client area
    // has negative coordinates: 0xFFF0 means -16, not 65520.
    POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    ClientToScreen(frame->hwnd, &pt);
    HWND hit = WindowFromPoint(pt);
    if (hit == frame->hwnd) {
        const LRESULT code = SendMessageW(frame->hwnd, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
        // A click on the frame's bare client area is swallowed and the mode stays on.
        if (code != HTCLIENT) {
            // Capture is released first because the default handling of a caption or border press
            // runs its own move or size loop, which takes the capture.
            ReleaseCapture();
            OnNcButtonDown(frame, static_cast<WPARAM>(code));
            DefWindowProcW(frame->hwnd, WM_NCLBUTTONDOWN, static_cast<WPARAM>(code), MAKELPARAM(pt.x, pt.y));
        }
        return 1;
    }
    if (hit && frame->statusBar && (hit == frame->statusBar || IsChild(frame->statusBar, hit))) {
        HelpMode_Leave(frame);
        ShowTopic(frame->hwnd, 0, kStatusBarTopic, HELP_CONTEXTPOPUP);
        return 1;
    }
    // A floating tool window has a root other than the frame, so it is recognized through its dock
    // item instead.
    if (hit && (GetAncestor(hit, GA_ROOT) == frame->hwnd || MainFrame_FindDockItemByWindow(hit))) {
        HelpForWindow(frame, hit, pt);
        return 1;
    }
    // A click outside the program's own windows ends the mode without showing help.
    HelpMode_Leave(frame);
    return 1;
}

} // namespace

NKRESULT HelpMode_Enter(tMAINFRAME* frame)
{
    if (!frame || !frame->hwnd)
        return NK_E_FAIL;
    // With the capture set, clicks over the program's other windows reach the frame, which works
    // out in HandleButtonDown what lies under the cursor.
    SetCapture(frame->hwnd);
    frame->helpMode = 1;
    frame->helpCapture = 1;
    SetCursor(NkGetUICursor(kHelpCursor));
    // With the main loop's hook taken by someone else the mode runs without re-addressing keys.
    s_FilterInstalled = App_SetIdleHook(HelpModeFilter, frame) != 0;
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
    return NK_S_OK;
}

void HelpMode_Leave(tMAINFRAME* frame)
{
    if (!frame || !frame->helpMode)
        return;
    // Cleared before the capture is released: ReleaseCapture sends WM_CAPTURECHANGED straight to
    // the frame, and a nested call must find the mode already off.
    frame->helpMode = 0;
    RemoveFilter();
    // A capture held by another window is left alone.
    if (frame->hwnd && GetCapture() == frame->hwnd)
        ReleaseCapture();
    frame->helpCapture = 0;
    SetCursor(NkGetUICursor(kArrowCursor));
    App_OrChanges(&g_PendingChanges, CHG_GENERAL);
}

bool HelpMode_IsOn(const tMAINFRAME* frame)
{
    return frame && frame->helpMode;
}

// Answers 1 when the message is used up, with the window procedure's value in result, and 0 when
// normal handling should continue. Both frame and result must be valid.
int HelpMode_HandleMessage(tMAINFRAME* frame, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    *result = 0;
    switch (msg) {
    // The mode ends, but the message itself still takes its normal course.
    case WM_CLOSE:
    case WM_ACTIVATEAPP:
    case WM_CANCELMODE:
        HelpMode_Leave(frame);
        return 0;
    case WM_SETCURSOR:
        SetCursor(NkGetUICursor(kHelpCursor));
        *result = TRUE;
        return 1;
    case WM_KEYDOWN:
        // Escape ends the mode; any other key is swallowed without effect.
        if (wParam == VK_ESCAPE)
            HelpMode_Leave(frame);
        return 1;
    case kHelpNotice:
    case WM_KEYUP:
    case WM_CHAR:
        return 1;
    // System keys keep their default handling so that Alt and F10 still open the menu, which comes
    // back as SC_KEYMENU in HandleSysCommand.
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
    case WM_SYSDEADCHAR:
        *result = DefWindowProcW(frame->hwnd, msg, wParam, lParam);
        return 1;
    case WM_INITMENU:
    case WM_INITMENUPOPUP:
        // The menu opens with the mode still on; its choice comes back as a command.
        if (GetCapture() == frame->hwnd)
            ReleaseCapture();
        return 0;
    case WM_COMMAND:
        return static_cast<int>(HandleCommand(frame, wParam));
    case WM_NCLBUTTONDOWN:
        OnNcButtonDown(frame, wParam);
        return 0;
    case WM_SYSCOMMAND:
        return static_cast<int>(HandleSysCommand(frame, wParam, lParam));
    // Swallowed just while the frame holds the capture, so the mouse works normally once a menu
    // has taken it.
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
        return frame->helpCapture ? 1 : 0;
    case WM_LBUTTONDOWN:
        if (!frame->helpCapture)
            return 0;
        return static_cast<int>(HandleButtonDown(frame, lParam));
    // Losing the capture does not end the mode: helpMode stays set so a menu choice can still be
    // explained, but keys are no longer re-addressed and clicks are no longer intercepted.
    case WM_CAPTURECHANGED:
        frame->helpCapture = 0;
        RemoveFilter();
        return 1;
    default:
        return 0;
    }
}
