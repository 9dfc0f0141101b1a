// The chain window's toolbar (its buttons by kind of chain, and their states) and the clip lamps'
// window class.
#include "plugins/fxchain/fx_chain.h"

#include <commctrl.h>

#include <cwchar>
#include <new>

#include "framework/helpers.h"
#include "framework/command_icons.h"
#include "model/model_util.h"
#include "nkkernel.h"
#include "resources/editing_res.h"

namespace {

// Builds the chain window's two toolbars, sets their button states, and implements the small
// window that shows two clip lamps. The chain toolbar is filled from a table chosen by the kind of
// chain, and the state functions later address its buttons by command id, so a separator that must
// come and go has an id too. The lamp window paints from a bitmap prepared in advance: a record is
// created first, passed as the window's creation parameter, and from then on owned and freed by
// the window. Setting lamp states only stores them and asks for a repaint when the picture would
// change.
const tFXTOOLBUTTON kStripButtons[] = {
    {IDC_FXWND_MUTE, 64, BTNS_BUTTON},    {IDC_FXWND_SOLO, 66, BTNS_BUTTON}, {0, 0, BTNS_SEP},
    {IDC_FXWND_CHAIN, 98, BTNS_BUTTON},   {IDC_FXWND_REMOVE, 108, BTNS_BUTTON},
    {IDC_FXWND_AUTOSEP, 0, BTNS_SEP},     {IDC_FXWND_AUTOMATION, 37, BTNS_BUTTON},
};
// A take has no automation button, which is why the state function returns before it reaches that
// part.
const tFXTOOLBUTTON kTakeButtons[] = {
    {IDC_FXWND_CHAIN, 98, BTNS_BUTTON}, {IDC_FXWND_REMOVE, 108, BTNS_BUTTON}, {0, 0, BTNS_SEP},
    {IDC_FXWND_LOOP, 38, BTNS_BUTTON},  {0, 0, BTNS_SEP},                     {IDC_FXWND_PREVIEW, 43, BTNS_BUTTON},
};
// Used for every kind other than a strip or a take, the empty window included; there the buttons
// exist but are hidden by their state.
const tFXTOOLBUTTON kChainButtons[] = {
    {IDC_FXWND_CHAIN, 98, BTNS_BUTTON},
    {IDC_FXWND_REMOVE, 108, BTNS_BUTTON},
    {IDC_FXWND_AUTOSEP, 0, BTNS_SEP},
    {IDC_FXWND_AUTOMATION, 37, BTNS_BUTTON},
};

// The size is deduced from the array, so the count follows when a table is edited. Either output
// may be null. The strip table, for example, gives 7 entries, 2 of them separators.
template <size_t N>
const tFXTOOLBUTTON* Table(const tFXTOOLBUTTON (&table)[N], int32_t* count, int32_t* separators)
{
    int32_t seps = 0;
    for (const auto& b : table)
        seps += b.style == BTNS_SEP;
    if (count)
        *count = static_cast<int32_t>(N);
    if (separators)
        *separators = seps;
    return table;
}

// Replaces the whole state of the button, so flags left out are cleared: 0 gives a button that is
// visible but greyed. A negative image leaves the picture as it is.
void SetButton(HWND toolbar, int id, BYTE state, int image)
{
    TBBUTTONINFOW info{};
    info.cbSize = sizeof(info);
    info.dwMask = TBIF_STATE | (image >= 0 ? TBIF_IMAGE : 0);
    info.fsState = state;
    info.iImage = image;
    SendMessageW(toolbar, TB_SETBUTTONINFOW, id, reinterpret_cast<LPARAM>(&info));
}

} // namespace

const tFXTOOLBUTTON* FxChainWnd_GetToolbarButtons(uint32_t kind, int32_t* count, int32_t* separators)
{
    if (kind == FXCHAINWND_ASSIGNABLE)
        return Table(kStripButtons, count, separators);
    if (kind == FXCHAINWND_TAKE)
        return Table(kTakeButtons, count, separators);
    return Table(kChainButtons, count, separators);
}

// Returns null if the window cannot be made. The toolbar does not fit itself to its parent, so 10
// by 10 is just a starting size.
HWND FxChainWnd_CreateToolbar(HWND parent, uint32_t kind)
{
    HWND tb = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr,
                              WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | TBSTYLE_FLAT | TBSTYLE_LIST | TBSTYLE_TOOLTIPS |
                                  CCS_NORESIZE | CCS_NODIVIDER | CCS_NOPARENTALIGN,
                              0, 0, 10, 10, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_FXWND_TOOLBAR)),
                              nullptr, nullptr);
    if (!tb)
        return nullptr;
    // The control must know the structure size before the first button is added.
    SendMessageW(tb, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    // Together with the list style this hides text except on buttons marked BTNS_SHOWTEXT; without
    // it, button texts would be displayed rather than serve as tooltips.
    SendMessageW(tb, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_MIXEDBUTTONS);
    SendMessageW(tb, WM_SETFONT, reinterpret_cast<WPARAM>(NkGetUIFont(100)), 0);
    CommandIcons_ApplyToToolbar(tb);
    // Only the automation button shows its text beside the picture.
    wchar_t automation[64] = {};
    Model_LoadString(IDS_HDR_FX_AUTOMATION, automation, 63);
    // TB_ADDSTRINGW reads a list of strings that ends with a second null. A text of 62 characters
    // puts that null at index 63, the last one in the array.
    automation[lstrlenW(automation) + 1] = 0;
    const INT_PTR text = SendMessageW(tb, TB_ADDSTRINGW, 0, reinterpret_cast<LPARAM>(automation));
    int32_t count = 0;
    const tFXTOOLBUTTON* buttons = FxChainWnd_GetToolbarButtons(kind, &count, nullptr);
    for (int32_t i = 0; i < count; ++i) {
        TBBUTTON b{};
        // For a separator this field is its width in pixels, not a picture.
        b.iBitmap = buttons[i].style == BTNS_SEP ? 6 : buttons[i].image;
        b.idCommand = buttons[i].command;
        b.fsState = TBSTATE_ENABLED;
        b.fsStyle = buttons[i].style;
        b.iString = -1;
        // Separators are left out so that they keep the width given above.
        if (buttons[i].style != BTNS_SEP)
            b.fsStyle |= BTNS_AUTOSIZE;
        // A negative index means that the string was not added; the button then shows just its
        // picture.
        if (buttons[i].command == IDC_FXWND_AUTOMATION && text >= 0) {
            b.fsStyle |= BTNS_SHOWTEXT;
            b.iString = text;
        }
        SendMessageW(tb, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&b));
    }
    SendMessageW(tb, TB_AUTOSIZE, 0, 0);
    return tb;
}

// Writes all states afresh from s, so it can be called after any change. A missing toolbar is
// ignored.
void FxChainWnd_SetToolbarStates(HWND toolbar, const tFXTOOLSTATE& s)
{
    if (!toolbar)
        return;
    // The empty window shows no buttons at all.
    const BYTE base = s.kind == FXCHAINWND_EMPTY || s.kind == FXCHAINWND_NONE ? TBSTATE_HIDDEN : TBSTATE_ENABLED;
    if (s.hasStrip) {
        // The picture changes along with the pressed look, 64 to 65 for mute and 66 to 67 for
        // solo. In a hidden toolbar the checked flag has no visible effect, as the base state
        // hides the button.
        SetButton(toolbar, IDC_FXWND_MUTE, s.muted ? BYTE(base | TBSTATE_CHECKED) : base, s.muted ? 65 : 64);
        SetButton(toolbar, IDC_FXWND_SOLO, s.soloed ? BYTE(base | TBSTATE_CHECKED) : base, s.soloed ? 67 : 66);
    }
    SetButton(toolbar, IDC_FXWND_CHAIN, base, -1);
    if (s.kind == FXCHAINWND_TAKE) {
        // With no plug-in in the chain there is nothing to preview, so the button stays visible
        // but greyed.
        SetButton(toolbar, IDC_FXWND_PREVIEW, s.count > 0 ? base : BYTE(0), s.previewing ? 45 : 43);
        SetButton(toolbar, IDC_FXWND_LOOP, s.loop ? BYTE(base | TBSTATE_CHECKED) : base, -1);
        // A take's only plug-in cannot go: the chain would be left empty.
        SetButton(toolbar, IDC_FXWND_REMOVE, s.count == 1 ? BYTE(TBSTATE_INDETERMINATE) : base, -1);
        return;
    }
    SetButton(toolbar, IDC_FXWND_REMOVE, base, -1);
    // Without automation the button is hidden, not greyed, and its separator gets the same state
    // so that no stray gap remains.
    const BYTE automation = s.automatable && base == TBSTATE_ENABLED ? base : BYTE(TBSTATE_HIDDEN);
    SetButton(toolbar, IDC_FXWND_AUTOMATION, automation, -1);
    SetButton(toolbar, IDC_FXWND_AUTOSEP, automation, -1);
}

namespace {

// The bypass button is of the check style and toggles itself on a click;
// FxChainWnd_SetPresetToolbarStates then sets it to the real state.
const tFXTOOLBUTTON kPresetButtons[] = {
    {IDC_FXWND_SAVEPRESET, 2, BTNS_BUTTON},  {IDC_FXWND_DELETEPRESET, 17, BTNS_BUTTON},
    {0, 0, BTNS_SEP},                        {IDC_FXWND_AUTOBYPASS, 36, BTNS_CHECK},
    {IDC_FXWND_AUTOBYPASSSEP, 0, BTNS_SEP},  {IDC_FXWND_HELP, 9, BTNS_BUTTON},
};

} // namespace

// Unlike the chain toolbar this one is created hidden and has to be shown by the caller. Its
// buttons carry pictures only.
HWND FxChainWnd_CreatePresetToolbar(HWND parent)
{
    HWND tb = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr,
                              WS_CHILD | WS_CLIPSIBLINGS | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_NORESIZE |
                                  CCS_NODIVIDER | CCS_NOPARENTALIGN,
                              0, 0, 10, 10, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_FXWND_PRESETBAR)),
                              nullptr, nullptr);
    if (!tb)
        return nullptr;
    SendMessageW(tb, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    CommandIcons_ApplyToToolbar(tb);
    for (const tFXTOOLBUTTON& button : kPresetButtons) {
        TBBUTTON b{};
        b.iBitmap = button.style == BTNS_SEP ? 6 : button.image;
        b.idCommand = button.command;
        b.fsState = button.style == BTNS_SEP ? 0 : TBSTATE_ENABLED;
        b.fsStyle = button.style;
        b.iString = -1;
        SendMessageW(tb, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&b));
    }
    SendMessageW(tb, TB_AUTOSIZE, 0, 0);
    return tb;
}

// Greys the preset buttons when there are no presets, but leaves the help button alone.
void FxChainWnd_SetPresetToolbarStates(HWND toolbar, const tFXPRESETSTATE& s)
{
    if (!toolbar)
        return;
    const BYTE presets = s.presets ? BYTE(TBSTATE_ENABLED) : BYTE(0);
    SetButton(toolbar, IDC_FXWND_SAVEPRESET, presets, -1);
    SetButton(toolbar, IDC_FXWND_DELETEPRESET, presets, -1);
    BYTE automation = TBSTATE_HIDDEN;
    // There are three cases: hidden if the plug-in cannot be automated, greyed if it can but is
    // not, and enabled once it is. The check mark shows only in the last case, when the automation
    // is bypassed.
    if (s.automatable)
        automation = BYTE((s.automated ? TBSTATE_ENABLED : 0) | (s.automated && s.bypassed ? TBSTATE_CHECKED : 0));
    SetButton(toolbar, IDC_FXWND_AUTOBYPASS, automation, -1);
    SetButton(toolbar, IDC_FXWND_AUTOBYPASSSEP, s.automatable ? BYTE(0) : BYTE(TBSTATE_HIDDEN), -1);
}

// Writes the help folder registered for a plug-in class and returns its length, or 0 with an empty
// buffer if none is found. The registered HelpDir comes first; failing that, the folder of the
// server file is used.
int PlugInHelp_FindHelpDir(const GUID& clsid, wchar_t* buffer, int length)
{
    if (!buffer || length <= 0)
        return 0;
    buffer[0] = 0;
    // A class id in text form takes 38 characters, so it fits in 40 with its null, and the path
    // takes 6 more, 44 in all.
    wchar_t id[40] = {}, path[64] = {};
    StringFromGUID2(clsid, id, 40);
    lstrcpyW(path, L"CLSID\\");
    lstrcatW(path, id);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    auto read = [&](const wchar_t* sub) {
        // The registry counts in bytes, not characters. A value too long for the buffer fails the
        // call and is treated as absent, not cut short.
        LONG bytes = static_cast<LONG>(length * sizeof(wchar_t));
        if (RegQueryValueW(key, sub, buffer, &bytes) != ERROR_SUCCESS) {
            buffer[0] = 0;
            return false;
        }
        // Registry text need not be stored with a null, so one is forced before the buffer is read
        // as a string.
        buffer[length - 1] = 0;
        // An empty value counts as missing, so an empty HelpDir still leads to the server's
        // folder.
        return buffer[0] != 0;
    };
    if (!read(L"HelpDir") && read(L"InprocServer32")) {
        // The server's folder: its file name goes.
        wchar_t* slash = wcsrchr(buffer, L'\\');
        if (slash)
            *slash = 0;
        else
            buffer[0] = 0;
    }
    RegCloseKey(key);
    return lstrlenW(buffer);
}

// Returns the command under a screen point, or 0 outside the buttons and on separators. The point
// is passed by value, so converting it does not alter the caller's copy.
int FxChainWnd_ToolbarButtonAt(HWND toolbar, POINT screen)
{
    if (!toolbar)
        return 0;
    ScreenToClient(toolbar, &screen);
    const int index = static_cast<int>(SendMessageW(toolbar, TB_HITTEST, 0, reinterpret_cast<LPARAM>(&screen)));
    TBBUTTON b{};
    // The hit test gives a negative number when the point is not on a button, so that is checked
    // before the index is used.
    if (index < 0 || !SendMessageW(toolbar, TB_GETBUTTON, index, reinterpret_cast<LPARAM>(&b)) || (b.fsStyle & BTNS_SEP))
        return 0;
    return b.idCommand;
}

// ---- the clip lamps ---------------------------------------------------------------------------------

namespace {

const wchar_t kClipMetersClass[] = L"Ruvo.ClipMeters";

// Lit and unlit lamps: cells 0 to 2 lit, 3 to 5 the same unlit.
constexpr COLORREF kLampColours[kClipMeterCells] = {RGB(230, 30, 30),  RGB(240, 160, 20), RGB(250, 220, 40),
                                                    RGB(90, 20, 20),   RGB(90, 64, 16),   RGB(96, 88, 24)};

// Copes with a half-made record. The old bitmap is selected back first, because a bitmap still
// selected into a device context cannot be deleted, and the fields are cleared so that nothing is
// freed twice.
void FreeImages(tCLIPMETERS* m)
{
    if (m->dc) {
        if (m->old)
            SelectObject(m->dc, m->old);
        DeleteDC(m->dc);
    }
    if (m->bitmap)
        DeleteObject(m->bitmap);
    m->dc = nullptr;
    m->bitmap = nullptr;
    m->old = nullptr;
}

} // namespace

bool ClipMeters_Register()
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = ClipMeters_WndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = Wnd_SystemCursor(IDC_ARROW);
    wc.lpszClassName = kClipMetersClass;
    // A class that is already registered counts as success, so this may be called more than once.
    return RegisterClassW(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Paints all lamp cells side by side into one bitmap. Returns null for an empty cell size or when
// a resource cannot be made, after freeing what was. The caller owns the record until a window
// takes it over.
tCLIPMETERS* ClipMeters_CreateRecord(int cellWidth, int cellHeight)
{
    if (cellWidth <= 0 || cellHeight <= 0)
        return nullptr;
    auto* m = new (std::nothrow) tCLIPMETERS();
    if (!m)
        return nullptr;
    m->cell = {cellWidth, cellHeight};
    HDC screen = GetDC(nullptr);
    m->dc = CreateCompatibleDC(screen);
    // Made compatible with the screen, not with the new memory context, which starts out
    // monochrome and would yield a bitmap without colours.
    m->bitmap = CreateCompatibleBitmap(screen, cellWidth * kClipMeterCells, cellHeight);
    ReleaseDC(nullptr, screen);
    if (!m->dc || !m->bitmap) {
        FreeImages(m);
        delete m;
        return nullptr;
    }
    m->old = SelectObject(m->dc, m->bitmap);
    for (int i = 0; i < kClipMeterCells; ++i) {
        // The right edge is not filled, so neighbouring cells touch without overlapping. With a
        // width of 10, cell 3 covers 30 to 39.
        RECT r{i * cellWidth, 0, (i + 1) * cellWidth, cellHeight};
        HBRUSH brush = CreateSolidBrush(kLampColours[i]);
        FillRect(m->dc, &r, brush);
        DeleteObject(brush);
    }
    return m;
}

void ClipMeters_SetStates(HWND hwnd, int first, int second)
{
    auto* m = reinterpret_cast<tCLIPMETERS*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!m)
        return;
    m->state[0] = first != 0;
    m->state[1] = second != 0;
    // Compares with what was last painted, not with the previous call, so repeated calls with the
    // same states cost no repaint.
    if (m->state[0] != m->drawn[0] || m->state[1] != m->drawn[1])
        InvalidateRect(hwnd, nullptr, FALSE);
}

// The record is null until WM_CREATE has stored it and again after WM_DESTROY, so messages outside
// that span must manage without it.
LRESULT CALLBACK ClipMeters_WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    auto* m = reinterpret_cast<tCLIPMETERS*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
    case WM_CREATE:
        SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
        return 0;
    case WM_DESTROY:
        // The window owns the record it was made with.
        if (m) {
            FreeImages(m);
            delete m;
            // Messages still arrive after WM_DESTROY; clearing the pointer keeps them from
            // reaching the freed record.
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        }
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // Called even without a record, since otherwise the area would stay invalid and WM_PAINT
        // would keep coming.
        HDC dc = BeginPaint(hwnd, &ps);
        if (m && m->dc) {
            RECT rc;
            GetClientRect(hwnd, &rc);
            const int w = m->cell.cx, h = m->cell.cy;
            // The lamp in the top left corner shows state[1], from cell 2 when lit and cell 5 when
            // not; state[0] goes to the far end from cell 0 or 3. With a width of 10, a lit
            // state[1] copies from x = 20.
            BitBlt(dc, 0, 0, w, h, m->dc, (m->state[1] ? 2 : 5) * w, 0, SRCCOPY);
            // The second lamp sits under the first in a tall window, beside it in a wide one.
            const bool tall = rc.bottom - rc.top >= rc.right - rc.left;
            const int x = tall ? 0 : rc.right - w, y = tall ? rc.bottom - h : 0;
            BitBlt(dc, x, y, w, h, m->dc, (m->state[0] ? 0 : 3) * w, 0, SRCCOPY);
            // Noted only after the lamps are drawn, so ClipMeters_SetStates compares with what is
            // really on the screen.
            m->drawn[0] = m->state[0];
            m->drawn[1] = m->state[1];
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_SIZE:
    case WM_SHOWWINDOW:
    // The default handling of this message is what sends WM_SIZE and WM_MOVE, so returning here
    // stops them for these windows.
    case WM_WINDOWPOSCHANGED:
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}
