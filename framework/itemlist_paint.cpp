// The item list's label parts, the value cell base, painting, the tooltips over cut-off labels and
// the windows that cells embed.
#include "framework/itemlist.h"

#include <algorithm>
#include <cstring>

#include "framework/itemlist_internal.h"
#include "framework/nkapp.h"
#include "framework/xptheme.h"
#include "nkkernel.h"
#include "nklang.h"

namespace {

const wchar_t kCellPrevProp[] = L"Tovin.CellPrev";

// Per channel: a + (b - a) x f / 256.
COLORREF Mix(COLORREF a, COLORREF b, int f)
{
    auto ch = [&](int shift) {
        const int x = (a >> shift) & 0xFF;
        const int y = (b >> shift) & 0xFF;
        return static_cast<COLORREF>((x + (y - x) * f / 256) & 0xFF) << shift;
    };
    return ch(0) | ch(8) | ch(16);
}

void Fill(HDC dc, const RECT& r, COLORREF colour)
{
    SetBkColor(dc, colour);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

RECT Shifted(const RECT& r, int dx, int dy)
{
    RECT s = r;
    OffsetRect(&s, -dx, -dy);
    return s;
}

// The descriptor's label: a text, or a string id below 0x10000.
const wchar_t* DescriptorLabel(const tNKITEMDESC* d)
{
    const uintptr_t value = reinterpret_cast<uintptr_t>(d->pszLabel);
    if (!value)
        return L"";
    if (value < 0x10000) {
        const wchar_t* text = NkGetString(NkApp_GetLanguage(), static_cast<UINT>(value));
        return text ? text : L"";
    }
    return d->pszLabel;
}

// The expand glyph, classic: a box with a minus, and a plus when closed.
void DrawExpandGlyph(HDC dc, const RECT& r, bool open)
{
    const int size = std::min(r.right - r.left, r.bottom - r.top);
    if (size < 5)
        return;
    RECT box = {r.left, r.top + (r.bottom - r.top - size) / 2, r.left + size, 0};
    box.bottom = box.top + size;
    FrameRect(dc, &box, GetSysColorBrush(COLOR_BTNSHADOW));
    const int cx = (box.left + box.right) / 2;
    const int cy = (box.top + box.bottom) / 2;
    const int arm = size / 2 - 2;
    Fill(dc, RECT{cx - arm, cy, cx + arm + 1, cy + 1}, GetSysColor(COLOR_WINDOWTEXT));
    if (!open)
        Fill(dc, RECT{cx, cy - arm, cx + 1, cy + arm + 1}, GetSysColor(COLOR_WINDOWTEXT));
}

// Top-level group rows fade from a caption tint into the window colour.
void DrawGroupShading(HDC dc, RECT r)
{
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    COLORREF g = Mix(GetSysColor(COLOR_GRADIENTACTIVECAPTION), GetSysColor(COLOR_ACTIVECAPTION), 64);
    g = Mix(g, window, 172);
    r.left -= 1;
    const int middle = (r.left + r.right) / 2;
    Fill(dc, RECT{r.left, r.top, middle, r.bottom}, g);
    const int span = r.right - middle + 1;
    for (int x = middle; x < r.right; x += 2) {
        const int e = (r.right - x) * 255 / span;
        Fill(dc, RECT{x, r.top, std::min(x + 2, static_cast<int>(r.right)), r.bottom}, Mix(window, g, e));
    }
}

WNDPROC PreviousProc(HWND wnd)
{
    return reinterpret_cast<WNDPROC>(GetPropW(wnd, kCellPrevProp));
}

LRESULT CallPrevious(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WNDPROC prev = PreviousProc(wnd);
    if (msg == WM_NCDESTROY && prev) {
        SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(prev));
        RemovePropW(wnd, kCellPrevProp);
    }
    return prev ? CallWindowProcW(prev, wnd, msg, wParam, lParam) : DefWindowProcW(wnd, msg, wParam, lParam);
}

} // namespace

// ---- Label parts ----

CNkItemLabel::CNkItemLabel()
    : m_pList(nullptr), m_pRow(nullptr), m_bMarker(0), m_nTextWidth(0), m_nTextWidthSerial(-1)
{
}
CNkItemLabel::~CNkItemLabel() {}

NKRESULT CNkItemLabel::Attach(CNkItemList* list, tNKITEMROW* row)
{
    m_pList = list;
    m_pRow = row;
    return NK_S_OK;
}

void CNkItemLabel::Detach()
{
    m_pList = nullptr;
    m_pRow = nullptr;
}

void CNkItemLabel::SetMarker(int32_t marker)
{
    m_bMarker = marker;
}

CNkItemLabel* CNkItemLabel_Create()
{
    return new CNkItemLabel;
}

int32_t CNkItemLabel_GetText(const CNkItemLabel* label, wchar_t* buffer, int32_t capacity)
{
    if (capacity <= 0)
        return 0;
    const wchar_t* text = !label->m_strText.IsEmpty() ? label->m_strText.c_str()
                          : label->m_pRow                 ? DescriptorLabel(label->m_pRow->pDesc)
                                                          : L"";
    int32_t n = 0;
    while (text[n] && text[n] != L'\n' && n < capacity - 1) {
        buffer[n] = text[n];
        ++n;
    }
    // A carriage return before the line feed is not shown either.
    if (n && text[n] == L'\n' && buffer[n - 1] == L'\r')
        --n;
    buffer[n] = 0;
    return n;
}

void CNkItemLabel::Layout(tNKITEMLAYOUT* layout)
{
    tNKITEMROW* row = m_pRow;
    if (!row)
        return;
    const int32_t h = layout->nTextHeight;
    const int32_t depth = std::clamp(row->nDepth, 0, NKITEM_MAXDEPTH - 1);
    int32_t x;
    if (layout->nLastDepth == row->nDepth)
        x = layout->anIndent[depth];
    else if (depth == 0)
        x = 0;
    else
        x = layout->anIndent[depth - 1] + NKITEM_INDENT;
    layout->anIndent[depth] = x;

    const int32_t top = layout->nNextTop;
    row->rcRow = RECT{0, top, layout->nWidth, top + h + 4};
    SetRectEmpty(&row->rcButton);
    if (CNkItemList_CanToggle(row) && x + 11 < layout->nSplit) {
        const int32_t inset = (h - 5) / 2;
        row->rcButton = RECT{x + 2, row->rcRow.top + inset, x + 11, row->rcRow.bottom - inset};
    }
    const int32_t limit = row->pCell ? layout->nSplit : layout->nWidth;
    row->rcLabel = RECT{std::min(x + 14, limit - 2), top + 2, limit - 2, top + 2 + h};
    row->rcValue = RECT{limit + 1, top, layout->nWidth - 1, row->rcRow.bottom - 1};
}

void CNkItemLabel::Paint(HDC dc, int scrollX, int scrollY)
{
    const tNKITEMROW* row = m_pRow;
    if (!row || !m_pList)
        return;
    const RECT rowRect = Shifted(row->rcRow, scrollX, scrollY);
    const RECT text = Shifted(row->rcLabel, scrollX, scrollY);
    Fill(dc, rowRect, GetSysColor(COLOR_WINDOW));

    const bool focused = (row->dwState & NKITEMROW_FOCUSED) != 0;
    COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
    if (focused) {
        const bool active = ItemList_HasFocus(m_pList);
        Fill(dc, text, GetSysColor(active ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
        ink = GetSysColor(active ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
    } else {
        if (row->dwState & NKITEMROW_DISABLED)
            ink = GetSysColor(COLOR_GRAYTEXT);
        if (!row->pCell && row->rcLabel.left <= 19)
            DrawGroupShading(dc, text);
    }

    wchar_t shown[512];
    const int32_t n = CNkItemLabel_GetText(this, shown, 512);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ink);
    RECT textRect = text;
    DrawTextW(dc, shown, n, &textRect, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_WORD_ELLIPSIS);
    SetBkMode(dc, OPAQUE);

    if (!IsRectEmpty(&row->rcButton))
        DrawExpandGlyph(dc, Shifted(row->rcButton, scrollX, scrollY), (row->dwState & NKITEMROW_EXPANDED) != 0);

    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    Fill(dc, RECT{text.left, rowRect.bottom - 1, rowRect.right, rowRect.bottom}, face);
    if (row->pCell)
        Fill(dc, RECT{text.right, rowRect.top, text.right + 1, rowRect.bottom}, face);
}

namespace {

// Measured on a device context that has the label font selected.
bool IsTextCutOn(const CNkItemLabel* label, HDC dc)
{
    const int32_t serial = label->m_pList->m_nTipSerial;
    if (label->m_nTextWidthSerial != serial) {
        wchar_t shown[512];
        const int32_t n = CNkItemLabel_GetText(label, shown, 512);
        RECT measured = {0, 0, 0, 0};
        if (n)
            DrawTextW(dc, shown, n, &measured, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        label->m_nTextWidth = measured.right - measured.left;
        label->m_nTextWidthSerial = serial;
    }
    return label->m_nTextWidth > label->m_pRow->rcLabel.right - label->m_pRow->rcLabel.left;
}

// A device context of the list with the label font, for a pass of measurements.
class CLabelDC {
public:
    explicit CLabelDC(HWND wnd) : m_wnd(wnd), m_dc(GetDC(wnd)), m_old(SelectObject(m_dc, NkGetUIFont(NKITEM_LABELFONT))) {}
    ~CLabelDC()
    {
        SelectObject(m_dc, m_old);
        ReleaseDC(m_wnd, m_dc);
    }
    CLabelDC(const CLabelDC&) = delete;
    CLabelDC& operator=(const CLabelDC&) = delete;
    operator HDC() const { return m_dc; }

private:
    HWND m_wnd;
    HDC m_dc;
    HGDIOBJ m_old;
};

} // namespace

bool CNkItemLabel_IsTextCut(const CNkItemLabel* label)
{
    if (!label->m_pRow || !label->m_pList || !label->m_pList->m_hWnd)
        return false;
    CLabelDC dc(label->m_pList->m_hWnd);
    return IsTextCutOn(label, dc);
}

// ---- Value cells ----

CNkItemCell::CNkItemCell() : m_pList(nullptr), m_pRow(nullptr), m_bFocused(0) {}
void CNkItemCell::Notify(int32_t, int32_t, int32_t) {}
CNkItemCell::~CNkItemCell() {}

NKRESULT CNkItemCell::Attach(CNkItemList* list, tNKITEMROW* row)
{
    m_pList = list;
    m_pRow = row;
    return NK_S_OK;
}

void CNkItemCell::Detach()
{
    m_pList = nullptr;
    m_pRow = nullptr;
}

void CNkItemCell::Layout(tNKITEMLAYOUT*) {}

void CNkItemCell::Paint(HDC dc, int scrollX, int scrollY)
{
    if (m_pRow)
        Fill(dc, Shifted(m_pRow->rcValue, scrollX, scrollY), GetSysColor(COLOR_WINDOW));
}

BOOL CNkItemCell::Command(HWND, WPARAM, LPARAM)
{
    return FALSE;
}
BOOL CNkItemCell::NotifyMessage(NMHDR*, LRESULT*)
{
    return FALSE;
}
BOOL CNkItemCell::SetFocus(int32_t gain)
{
    m_bFocused = gain;
    return TRUE;
}
BOOL CNkItemCell::Mouse(UINT, int, int)
{
    return FALSE;
}
BOOL CNkItemCell::Drop(void*, BOOL)
{
    return FALSE;
}

// ---- Painting ----

bool ItemList_HasFocus(const CNkItemList* list)
{
    HWND focus = GetFocus();
    return focus && list->m_hWnd && (focus == list->m_hWnd || IsChild(list->m_hWnd, focus));
}

void ItemList_Paint(CNkItemList* list)
{
    HWND wnd = list->m_hWnd;
    PAINTSTRUCT ps;
    HDC screen = BeginPaint(wnd, &ps);
    RECT client;
    GetClientRect(wnd, &client);
    const RECT update = ps.rcPaint;
    HDC dc = CreateCompatibleDC(screen);
    if (list->m_hPaintBitmap && (list->m_PaintSize.cx != client.right || list->m_PaintSize.cy != client.bottom)) {
        DeleteObject(list->m_hPaintBitmap);
        list->m_hPaintBitmap = nullptr;
    }
    if (dc && !list->m_hPaintBitmap && client.right > 0 && client.bottom > 0) {
        list->m_hPaintBitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
        list->m_PaintSize = SIZE{client.right, client.bottom};
    }
    HBITMAP bitmap = dc ? list->m_hPaintBitmap : nullptr;
    HGDIOBJ oldBitmap = nullptr;
    if (bitmap)
        oldBitmap = SelectObject(dc, bitmap);
    HDC target = bitmap ? dc : screen;
    HGDIOBJ oldFont = SelectObject(target, NkGetUIFont(NKITEM_LABELFONT));
    Fill(target, update, GetSysColor(COLOR_WINDOW));

    // Only the rows that overlap the part being painted.
    const int32_t bandTop = list->m_nScrollY + update.top;
    const int32_t bandBottom = list->m_nScrollY + update.bottom;
    for (int32_t at = ItemList_FirstShownBelow(list, bandTop); at < list->m_nShown; ++at) {
        tNKITEMROW* row = CNkItemList_GetRow(list, list->m_pShown[at]);
        if (row->rcRow.top >= bandBottom)
            break;
        if (row->pLabel)
            row->pLabel->Paint(target, list->m_nScrollX, list->m_nScrollY);
        if (row->pCell)
            row->pCell->Paint(target, list->m_nScrollX, list->m_nScrollY);
    }
    SelectObject(target, oldFont);
    if (bitmap) {
        BitBlt(screen, update.left, update.top, update.right - update.left, update.bottom - update.top, dc,
               update.left, update.top, SRCCOPY);
        SelectObject(dc, oldBitmap);
    }
    if (dc)
        DeleteDC(dc);
    EndPaint(wnd, &ps);
}

void Draw_ThemedListBorder(HWND wnd, HRGN update)
{
    HDC dc = update ? GetDCEx(wnd, update, DCX_WINDOW | DCX_INTERSECTRGN | DCX_CACHE | DCX_CLIPSIBLINGS)
                    : GetWindowDC(wnd);
    if (!dc)
        return;
    RECT window, client;
    GetWindowRect(wnd, &window);
    GetClientRect(wnd, &client);
    MapWindowPoints(wnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
    OffsetRect(&client, -window.left, -window.top);
    OffsetRect(&window, -window.left, -window.top);
    ExcludeClipRect(dc, client.left, client.top, client.right, client.bottom);
    // The tree view's border part in the classic look: a sunken edge.
    DrawEdge(dc, &window, EDGE_SUNKEN, BF_RECT);
    ReleaseDC(wnd, dc);
}

void Draw_ComboButton(HDC dc, const RECT* rect, BOOL pressed)
{
    if (!rect || IsRectEmpty(rect))
        return;
    ThemeParts_GetComboBox()->DrawBackground(dc, XPPART_COMBODROP, pressed ? XPSTATE_PRESSED : XPSTATE_NORMAL, rect,
                                             nullptr);
}

// ---- Tooltips ----

LRESULT CNkToolTip::WindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_DESTROY)
        CNkToolTip_DeleteAllTools(this);
    return CNkSubclassWnd::WindowProc(wnd, msg, wParam, lParam);
}

NKRESULT CNkToolTip_Create(CNkToolTip* tip, HWND owner, DWORD style)
{
    return CNkSubclassWnd_Create(tip, TOOLTIPS_CLASSW, L"", style, 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, owner, nullptr, nullptr);
}

void CNkToolTip_DeleteAllTools(CNkToolTip* tip)
{
    HWND wnd = tip->m_hWnd;
    if (!wnd)
        return;
    for (;;) {
        TOOLINFOW ti = {};
        ti.cbSize = TTTOOLINFOW_V2_SIZE;
        if (!SendMessageW(wnd, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&ti)))
            break;
        SendMessageW(wnd, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    }
}

void CNkItemList_UpdateTooltips(CNkItemList* list)
{
    HWND tip = list->m_ToolTip.m_hWnd;
    if (!tip || !list->m_hWnd)
        return;
    int32_t top, bottom;
    ItemList_VisibleBand(list, &top, &bottom);
    // The same rows in the same places with the same texts: the tools stand.
    RECT client;
    GetClientRect(list->m_hWnd, &client);
    const int32_t key[4] = {list->m_nScrollY, client.right, client.bottom, list->m_nShown};
    if (std::equal(key, key + 4, list->m_nTipKey) && list->m_nTipSerial == list->m_nTipSerialShown)
        return;
    std::copy(key, key + 4, list->m_nTipKey);
    list->m_nTipSerialShown = list->m_nTipSerial;
    CNkToolTip_DeleteAllTools(&list->m_ToolTip);
    CLabelDC dc(list->m_hWnd);
    for (int32_t at = ItemList_FirstShownBelow(list, top); at < list->m_nShown; ++at) {
        const int32_t index = list->m_pShown[at];
        tNKITEMROW* row = CNkItemList_GetRow(list, index);
        if (row->rcRow.top >= bottom)
            break;
        if (!row->pLabel || !row->pLabel->m_pRow || !IsTextCutOn(row->pLabel, dc))
            continue;
        wchar_t text[512];
        CNkItemLabel_GetText(row->pLabel, text, 512);
        TOOLINFOW ti = {};
        ti.cbSize = TTTOOLINFOW_V2_SIZE;  // 44 bytes
        ti.uFlags = TTF_SUBCLASS | TTF_TRANSPARENT;
        ti.hwnd = list->m_hWnd;
        ti.uId = static_cast<UINT_PTR>(index);
        ti.rect = Shifted(row->rcLabel, list->m_nScrollX, list->m_nScrollY);
        ti.lpszText = text;
        SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    }
}

BOOL ItemList_OnTooltipShow(CNkItemList* list, const NMHDR* header)
{
    tNKITEMROW* row = CNkItemList_GetRow(list, static_cast<int32_t>(header->idFrom));
    if (!row || !row->pLabel || !CNkItemLabel_IsTextCut(row->pLabel))
        return FALSE;
    RECT r = Shifted(row->rcLabel, list->m_nScrollX, list->m_nScrollY);
    MapWindowPoints(list->m_hWnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
    SendMessageW(list->m_ToolTip.m_hWnd, TTM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&r));
    SetWindowPos(list->m_ToolTip.m_hWnd, nullptr, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

// ---- Cell windows ----

bool CNkCellWnd_Subclass(HWND wnd, WNDPROC proc)
{
    if (!wnd || PreviousProc(wnd))
        return false;
    auto prev = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(wnd, GWLP_WNDPROC));
    if (!SetPropW(wnd, kCellPrevProp, reinterpret_cast<HANDLE>(prev)))
        return false;
    SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
    return true;
}

LRESULT CALLBACK CNkCellEditWnd_Proc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_GETDLGCODE: return CallPrevious(wnd, msg, wParam, lParam) | DLGC_WANTTAB;
    case WM_KEYDOWN:
        if (wParam == VK_TAB) {
            PostMessageW(GetParent(wnd), WM_NEXTDLGCTL, GetKeyState(VK_SHIFT) < 0 ? 1 : 0, 0);
            return 0;
        }
        break;
    case WM_CHAR:
        if (wParam == L'\t')
            return 0;
        break;
    default: break;
    }
    return CallPrevious(wnd, msg, wParam, lParam);
}

LRESULT CALLBACK CNkCellHostWnd_Proc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_SIZE:
    case WM_WINDOWPOSCHANGED:
        if (HWND embedded = GetWindow(wnd, GW_CHILD)) {
            RECT r;
            GetClientRect(wnd, &r);
            SetWindowPos(embedded, nullptr, 0, 0, r.right, r.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
        }
        break;
    case WM_NOTIFY:
    case WM_COMMAND:
    case WM_HSCROLL:
        if (HWND owner = GetParent(wnd))
            SendMessageW(owner, msg, wParam, lParam);
        break;
    case WM_GETDLGCODE: return CallPrevious(wnd, msg, wParam, lParam) | DLGC_WANTTAB;
    case WM_DESTROY:
        if (HWND embedded = GetWindow(wnd, GW_CHILD))
            DestroyWindow(embedded);
        break;
    default: break;
    }
    return CallPrevious(wnd, msg, wParam, lParam);
}
