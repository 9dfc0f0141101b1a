// The help viewer (a topic's title, text and related topics, Contents and Back) and the pop-up that
// shows one topic at the pointer until the next click or key.
#include "nk_helpfile.h"

#include <algorithm>

namespace {

constexpr int kMargin = 8;
constexpr int kButtonWidth = 84;
constexpr int kButtonHeight = 24;
constexpr int kRelatedRows = 6;
constexpr int kPopupWidth = 340;

// State of the one viewer. WM_CREATE sets hwnd and WM_DESTROY resets the whole struct, so a null
// hwnd means there is no viewer. topic is -1 while no topic is shown, which includes the "Topic
// not found" page. history holds the topics Back returns to, the latest last, and related tells
// LayoutViewer whether to leave room for the list.
struct tVIEWER {
    HWND                 hwnd = nullptr;
    std::wstring         path;
    int32_t              topic = -1;
    std::vector<int32_t> history;
    HFONT                font = nullptr;
    HFONT                titleFont = nullptr;
    bool                 related = false;
};

// Text, fonts and rectangles are filled in before the window is created, because PopupProc paints
// from them. The window's WM_DESTROY frees the fonts and empties the struct.
struct tPOPUP {
    HWND         hwnd = nullptr;
    std::wstring title, text;
    HFONT        font = nullptr;
    HFONT        bold = nullptr;
    RECT         titleRect = {}, textRect = {};
};

tVIEWER g_Viewer;
tPOPUP  g_Popup;

HINSTANCE OwnModule()
{
    HMODULE module = nullptr;
    // Looks the module up by an address inside it, so the window classes belong to the module that
    // holds their procedures, even when that is a DLL. The reference count is left alone, so there
    // is nothing to release.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&OwnModule), &module);
    return module;
}

// The message font, scaled and bold for titles.
HFONT MakeFont(int percent, bool bold)
{
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    LOGFONTW font = metrics.lfMessageFont;
    // A negative lfHeight, which asks for a character height, keeps its sign: -12 at 150 percent
    // becomes -18. The caller owns the font and must delete it.
    font.lfHeight = font.lfHeight * percent / 100;
    if (bold)
        font.lfWeight = FW_BOLD;
    return CreateFontIndirectW(&font);
}

RECT WorkAreaAt(POINT at)
{
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    // The nearest monitor is used, so a point outside the screens still gives a work area.
    GetMonitorInfoW(MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST), &info);
    return info.rcWork;
}

// Fills the controls of an existing viewer with a topic or, if it cannot be read, with a message
// in its place. remember puts the topic being left on the history; Back and the first page pass
// false.
void ShowViewerPage(int32_t topic, bool remember)
{
    tVIEWER& v = g_Viewer;
    tHELPPAGE page;
    const int result = HelpFile_ReadPage(v.path, topic, &page);
    // Must run before v.topic changes. Going from 5 to a missing 99 pushes 5 and sets the topic to
    // -1, so Back leads to 5 and the failed page itself never enters the history.
    if (remember && v.topic >= 0 && v.topic != topic)
        v.history.push_back(v.topic);
    if (result == NKHELP_FOUND) {
        v.topic = topic;
    } else {
        v.topic = -1;
        page.title = L"Topic not found";
        page.text = result == NKHELP_NOTOPIC
                        ? L"This help file has no topic for the item you asked about (number " + std::to_wstring(topic) +
                              L")."
                        : L"The help file can no longer be read.";
        // When just the topic is missing, topic 0, the contents, is offered as a related topic so
        // the reader has somewhere to go.
        tHELPPAGE contents;
        if (result == NKHELP_NOTOPIC && HelpFile_ReadPage(v.path, 0, &contents) == NKHELP_FOUND)
            page.links.push_back({0, contents.title});
    }
    SetDlgItemTextW(v.hwnd, NKHELP_IDC_TITLE, page.title.c_str());
    SetDlgItemTextW(v.hwnd, NKHELP_IDC_TEXT, page.text.c_str());
    const std::wstring caption = (page.name.empty() ? std::wstring(L"Help") : page.name) + L" - " + page.title;
    SetWindowTextW(v.hwnd, caption.c_str());
    HWND list = GetDlgItem(v.hwnd, NKHELP_IDC_RELATED);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (const tHELPLINK& link : page.links) {
        const LRESULT row = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(link.title.c_str()));
        // The topic number travels with the row, and OpenSelectedRelated reads it back from there.
        // A negative row means the string was not added.
        if (row >= 0)
            SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(row), static_cast<LPARAM>(link.topic));
    }
    v.related = !page.links.empty();
    EnableWindow(GetDlgItem(v.hwnd, NKHELP_IDC_BACK), !v.history.empty());
    EnableWindow(GetDlgItem(v.hwnd, NKHELP_IDC_CONTENTS), v.topic != 0);
    RECT client;
    GetClientRect(v.hwnd, &client);
    // The related list may have appeared or gone with this page, so the layout is run again
    // although the window kept its size.
    SendMessageW(v.hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
}

void OpenSelectedRelated(HWND list)
{
    const LRESULT row = SendMessageW(list, LB_GETCURSEL, 0, 0);
    // The number is read before ShowViewerPage runs, which empties this list. With no selection
    // the row is negative and nothing happens.
    if (row >= 0)
        ShowViewerPage(static_cast<int32_t>(SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(row), 0)), true);
}

// Places the controls from top to bottom: buttons, title, text, then the related topics if there
// are any. Row heights come from the fonts in g_Viewer, so WM_CREATE must have made them first.
void LayoutViewer(HWND hwnd, int width, int height)
{
    const tVIEWER& v = g_Viewer;
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, v.titleFont);
    TEXTMETRICW metrics = {};
    GetTextMetricsW(dc, &metrics);
    const int titleHeight = metrics.tmHeight + 6;
    SelectObject(dc, v.font);
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    const int row = metrics.tmHeight + 2;
    const int inner = std::max(0, width - 2 * kMargin);
    int y = kMargin;
    MoveWindow(GetDlgItem(hwnd, NKHELP_IDC_CONTENTS), kMargin, y, kButtonWidth, kButtonHeight, TRUE);
    MoveWindow(GetDlgItem(hwnd, NKHELP_IDC_BACK), kMargin * 2 + kButtonWidth, y, kButtonWidth, kButtonHeight, TRUE);
    y += kButtonHeight + kMargin;
    MoveWindow(GetDlgItem(hwnd, NKHELP_IDC_TITLE), kMargin, y, inner, titleHeight, TRUE);
    y += titleHeight + 4;
    // One row for the label, six for the list, 8 pixels for the list's frame and a margin. With a
    // text height of 16, row is 18 and this is 18 + 108 + 8 + 8 = 142.
    const int relatedHeight = v.related ? row + kRelatedRows * row + 8 + kMargin : 0;
    // The text keeps at least three rows; in a very low window the related list then runs past the
    // bottom edge instead.
    const int textHeight = std::max(row * 3, height - y - kMargin - relatedHeight);
    MoveWindow(GetDlgItem(hwnd, NKHELP_IDC_TEXT), kMargin, y, inner, textHeight, TRUE);
    y += textHeight + kMargin;
    HWND label = GetDlgItem(hwnd, NKHELP_IDC_RELATEDLABEL);
    HWND list = GetDlgItem(hwnd, NKHELP_IDC_RELATED);
    ShowWindow(label, v.related ? SW_SHOWNA : SW_HIDE);
    ShowWindow(list, v.related ? SW_SHOWNA : SW_HIDE);
    if (v.related) {
        MoveWindow(label, kMargin, y, inner, row, TRUE);
        MoveWindow(list, kMargin, y + row, inner, kRelatedRows * row + 8, TRUE);
    }
}

// Controls start with no size because LayoutViewer places them. For a child window the menu
// argument carries the control's id, which GetDlgItem and WM_COMMAND use. WM_SETFONT does not hand
// over the font, so the viewer still has to delete it.
HWND Child(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, DWORD exStyle, int id, HFONT font)
{
    HWND child = CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), OwnModule(), nullptr);
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return child;
}

LRESULT CALLBACK ViewerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    tVIEWER& v = g_Viewer;
    switch (msg) {
    case WM_CREATE: {
        // Set here, while CreateWindowExW is still running, so that g_Viewer is complete before
        // the first layout or page.
        v.hwnd = hwnd;
        v.font = MakeFont(100, false);
        v.titleFont = MakeFont(150, true);
        Child(hwnd, L"Button", L"&Contents", WS_TABSTOP | BS_PUSHBUTTON, 0, NKHELP_IDC_CONTENTS, v.font);
        Child(hwnd, L"Button", L"&Back", WS_TABSTOP | BS_PUSHBUTTON, 0, NKHELP_IDC_BACK, v.font);
        Child(hwnd, L"Static", L"", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, 0, NKHELP_IDC_TITLE, v.titleFont);
        HWND text = Child(hwnd, L"Edit", L"",
                          WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_NOHIDESEL,
                          WS_EX_CLIENTEDGE, NKHELP_IDC_TEXT, v.font);
        // Key lists are two columns: a key, a tab, what it does.
        const int stops[] = {96};
        // With a count of 1 the control repeats the stop every 96 dialog units.
        SendMessageW(text, EM_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(stops));
        SendMessageW(text, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(6, 6));
        Child(hwnd, L"Static", L"Related topics:", SS_LEFT, 0, NKHELP_IDC_RELATEDLABEL, v.font);
        Child(hwnd, L"ListBox", L"",
              WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_WANTKEYBOARDINPUT, WS_EX_CLIENTEDGE,
              NKHELP_IDC_RELATED, v.font);
        return 0;
    }
    case WM_SIZE:
        LayoutViewer(hwnd, LOWORD(lp), HIWORD(lp));
        return 0;
    case WM_GETMINMAXINFO:
        reinterpret_cast<MINMAXINFO*>(lp)->ptMinTrackSize = {300, 260};
        return 0;
    // A read-only edit control asks for its colours with this message, not with WM_CTLCOLOREDIT.
    case WM_CTLCOLORSTATIC:
        // The topic's text reads as a page, not as a disabled box.
        if (reinterpret_cast<HWND>(lp) == GetDlgItem(hwnd, NKHELP_IDC_TEXT)) {
            SetBkColor(reinterpret_cast<HDC>(wp), GetSysColor(COLOR_WINDOW));
            SetTextColor(reinterpret_cast<HDC>(wp), GetSysColor(COLOR_WINDOWTEXT));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
        }
        break;
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case NKHELP_IDC_CONTENTS: ShowViewerPage(0, true); return 0;
        case NKHELP_IDC_BACK:
            if (!v.history.empty()) {
                const int32_t back = v.history.back();
                // Popped before the page is shown, so ShowViewerPage sees the shorter history and
                // disables Back once it is empty.
                v.history.pop_back();
                ShowViewerPage(back, false);
            }
            return 0;
        case NKHELP_IDC_RELATED:
            if (HIWORD(wp) == LBN_DBLCLK)
                OpenSelectedRelated(reinterpret_cast<HWND>(lp));
            return 0;
        // IsDialogMessage turns Escape into this command, so the key closes the viewer from the
        // other controls too.
        case IDCANCEL: DestroyWindow(hwnd); return 0;
        default: break;
        }
        break;
    case WM_VKEYTOITEM:
        // The list box sends this because of LBS_WANTKEYBOARDINPUT. Returning -2 tells it the key
        // has been dealt with, -1 leaves the key to its default action.
        if (LOWORD(wp) == VK_RETURN) {
            OpenSelectedRelated(reinterpret_cast<HWND>(lp));
            return -2;
        }
        if (LOWORD(wp) == VK_ESCAPE) {
            DestroyWindow(hwnd);
            return -2;
        }
        return -1;
    case WM_DESTROY:
        DeleteObject(v.font);
        DeleteObject(v.titleFont);
        // Clears hwnd along with the rest, so the next HelpView_Show makes a new window with an
        // empty history.
        v = tVIEWER();
        return 0;
    default: break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

void ClosePopup()
{
    // DestroyWindow runs WM_DESTROY before it returns, so g_Popup is empty again afterwards and
    // can be filled anew.
    if (g_Popup.hwnd)
        DestroyWindow(g_Popup.hwnd);
}

LRESULT CALLBACK PopupProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    tPOPUP& p = g_Popup;
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT client;
        GetClientRect(hwnd, &client);
        // The class has no background brush, so the whole client area is filled here before the
        // text is drawn.
        FillRect(dc, &client, GetSysColorBrush(COLOR_INFOBK));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
        HGDIOBJ old = SelectObject(dc, p.bold);
        RECT r = p.titleRect;
        // These flags have to match the ones HelpView_Popup measures with, or the text would wrap
        // differently from the rectangles.
        DrawTextW(dc, p.title.c_str(), -1, &r, DT_WORDBREAK | DT_NOPREFIX);
        SelectObject(dc, p.font);
        r = p.textRect;
        DrawTextW(dc, p.text.c_str(), -1, &r, DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
        SelectObject(dc, old);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_CANCELMODE:
        // The struct is reset during this call, so p must not be used for the old pop-up after it.
        DestroyWindow(hwnd);
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wp) == WA_INACTIVE) {
            // Gone when the user turns to another window; after the activation has moved.
            PostMessageW(hwnd, WM_CLOSE, 0, 0);
            return 0;
        }
        break;
    case WM_DESTROY:
        DeleteObject(p.font);
        DeleteObject(p.bold);
        p = tPOPUP();
        return 0;
    default: break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

bool Register(const wchar_t* name, WNDPROC proc, HBRUSH background)
{
    WNDCLASSEXW existing = {};
    existing.cbSize = sizeof(existing);
    // Registering a name twice fails, so a class left from an earlier call counts as success.
    if (GetClassInfoExW(OwnModule(), name, &existing))
        return true;
    WNDCLASSEXW cls = {};
    cls.cbSize = sizeof(cls);
    cls.style = CS_HREDRAW | CS_VREDRAW;
    cls.lpfnWndProc = proc;
    cls.hInstance = OwnModule();
    cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    cls.hbrBackground = background;
    cls.lpszClassName = name;
    return RegisterClassExW(&cls) != 0;
}

// The window a help window of owner's belongs to: the top of its owners.
HWND TopOwner(HWND owner)
{
    // GA_ROOTOWNER climbs through parents and owners, so help asked for from a control in a dialog
    // belongs to the main window and can outlive the dialog.
    HWND top = owner ? GetAncestor(owner, GA_ROOTOWNER) : nullptr;
    return top && IsWindow(top) ? top : nullptr;
}

} // namespace

HWND HelpView_Window()
{
    tVIEWER& v = g_Viewer;
    // A viewer made by another thread counts as none here, since its window can be destroyed only
    // by the thread that made it.
    return v.hwnd && IsWindow(v.hwnd) && GetWindowThreadProcessId(v.hwnd, nullptr) == GetCurrentThreadId() ? v.hwnd
                                                                                                          : nullptr;
}

int32_t HelpView_Topic()
{
    // Also -1 while the viewer shows the page for a missing topic.
    return HelpView_Window() ? g_Viewer.topic : -1;
}

void HelpView_Close()
{
    // A viewer of another thread is closed as well: WM_CLOSE is sent to it, and its own thread
    // then destroys the window. SendMessageW waits until that is done.
    if (HWND hwnd = g_Viewer.hwnd) {
        if (GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId())
            DestroyWindow(hwnd);
        else
            SendMessageW(hwnd, WM_CLOSE, 0, 0);
    }
    // WM_DESTROY has normally reset the struct already; this also drops a handle whose window no
    // longer exists.
    g_Viewer = tVIEWER();
}

bool HelpView_Show(HWND owner, const std::wstring& path, int32_t topic)
{
    ClosePopup();
    // The viewer is reused just for the same file, compared without case, and on the same thread.
    // Otherwise it is closed, which empties hwnd and leads to the creation below.
    if (!HelpView_Window() || _wcsicmp(g_Viewer.path.c_str(), path.c_str()) != 0)
        HelpView_Close();
    if (!g_Viewer.hwnd) {
        if (!Register(NKHELP_VIEWER_CLASS, ViewerProc, GetSysColorBrush(COLOR_BTNFACE)))
            return false;
        HWND top = TopOwner(owner);
        RECT beside = {0, 0, 0, 0};
        if (top)
            GetWindowRect(top, &beside);
        POINT at = {beside.right, beside.top};
        const RECT work = WorkAreaAt(at);
        // Limiting the size to the work area also keeps the upper bounds of the clamps below from
        // falling under the lower ones, which std::clamp requires.
        const int width = std::min<int>(560, work.right - work.left);
        const int height = std::min<int>(620, work.bottom - work.top);
        // Beside the right edge of the owner, inside the screen.
        const int x = std::clamp<int>(top ? beside.right - width - 24 : work.right - width - 40, work.left,
                                      work.right - width);
        // On a 1920 by 1040 work area at 0,0, an owner with right edge 1000 and top 100 puts the
        // viewer at x = 1000 - 560 - 24 = 416 and y = 160.
        const int y = std::clamp<int>(top ? beside.top + 60 : work.top + 40, work.top, work.bottom - height);
        g_Viewer.path = path;
        g_Viewer.topic = -1;
        HWND hwnd = CreateWindowExW(0, NKHELP_VIEWER_CLASS, L"Help", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, x, y,
                                    width, height, top, nullptr, OwnModule(), nullptr);
        if (!hwnd) {
            g_Viewer = tVIEWER();
            return false;
        }
        // The page is filled while the window is still hidden, so it first appears with its text.
        // A missing topic shows as a message and the function still returns true.
        ShowViewerPage(topic, false);
        ShowWindow(hwnd, SW_SHOWNORMAL);
    } else {
        // The topic shown until now goes on the history, so Back returns to what was being read.
        ShowViewerPage(topic, true);
        if (IsIconic(g_Viewer.hwnd))
            ShowWindow(g_Viewer.hwnd, SW_RESTORE);
    }
    SetForegroundWindow(g_Viewer.hwnd);
    SetActiveWindow(g_Viewer.hwnd);
    return true;
}

bool HelpView_Popup(HWND owner, const std::wstring& path, int32_t topic)
{
    // Must come first: the old pop-up's fonts and text live in the same g_Popup that is filled
    // below.
    ClosePopup();
    tHELPPAGE page;
    const int result = HelpFile_ReadPage(path, topic, &page);
    if (!Register(NKHELP_POPUP_CLASS, PopupProc, nullptr))
        return false;
    tPOPUP& p = g_Popup;
    p.font = MakeFont(100, false);
    p.bold = MakeFont(100, true);
    if (result == NKHELP_FOUND) {
        p.title = page.title;
        p.text = page.text;
    } else {
        p.title = L"No help";
        p.text = L"No help topic is associated with this item.";
    }
    // The size the text needs at the pop-up's width.
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, p.bold);
    RECT title = {kMargin, kMargin, kPopupWidth - kMargin, kMargin};
    // DT_CALCRECT draws nothing and sets the rectangle to the size the text needs. The title comes
    // first because the text starts 4 pixels below its bottom.
    DrawTextW(dc, p.title.c_str(), -1, &title, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, p.font);
    RECT text = {kMargin, title.bottom + 4, kPopupWidth - kMargin, title.bottom + 4};
    DrawTextW(dc, p.text.c_str(), -1, &text, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    p.titleRect = title;
    p.textRect = text;
    // The rectangles already start at the left margin, so just the right one is added, plus 2 for
    // the one-pixel border on both sides: a right edge of 332 gives 332 + 8 + 2 = 342.
    const int width = std::max<int>(title.right, text.right) + kMargin + 2;
    const int height = text.bottom + kMargin + 2;
    POINT at;
    GetCursorPos(&at);
    const RECT work = WorkAreaAt(at);
    // A pop-up larger than the work area starts at its left or top edge; the inner max keeps the
    // clamp's bounds in order. With the pointer at 1900, a width of 342 and a right edge of 1920,
    // x becomes 1578.
    const int x = std::clamp<int>(at.x + 12, work.left, std::max<int>(work.left, work.right - width));
    const int y = std::clamp<int>(at.y + 16, work.top, std::max<int>(work.top, work.bottom - height));
    // GA_ROOT stops at the window the control is in, so a pop-up asked for in a dialog belongs to
    // that dialog, unlike the viewer.
    HWND top = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
    // The window has no title bar, so this is not seen, but the content can be read as the
    // window's text.
    const std::wstring caption = p.title + L"\r\n" + p.text;
    p.hwnd = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, NKHELP_POPUP_CLASS, caption.c_str(),
                             WS_POPUP | WS_BORDER, x, y, width, height, top, nullptr, OwnModule(), nullptr);
    if (!p.hwnd) {
        // With no window left to get WM_DESTROY, the fonts are deleted here.
        DeleteObject(p.font);
        DeleteObject(p.bold);
        p = tPOPUP();
        return false;
    }
    ShowWindow(p.hwnd, SW_SHOW);
    // Without the focus the pop-up would not get the key press that closes it.
    SetFocus(p.hwnd);
    return true;
}
