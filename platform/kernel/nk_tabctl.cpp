// The kernel's tab control: a strip of slanted tabs with texts and data words, selected by index,
// clicked and pulled along the strip by the user, painted over a background its owner may draw.
#include "nktab.h"

#include <commctrl.h>
#include <string.h>
#include <wchar.h>

#include <string>
#include <vector>

#include "nkkernel.h"

namespace {

// Draws and runs a strip of slanted tabs. TabWndProc hangs a tTABCTL on the window and works from
// it: Layout measures the texts into rectangles, HitTest searches them, and Paint fills the tab
// bodies and then sets slant images between them. Those images come from the parent or from
// Generate, which has DrawTransition draw one for each pairing of neighbours. The rectangles are
// only as fresh as the last Layout, so it runs before they are used. The parent hears of clicks by
// WM_COMMAND and of finished moves by WM_NOTIFY.
constexpr int kTextChars = 260;
constexpr int kPadding = 6;        // text to slant, each side
constexpr int kMinTextWidth = 12;  // what a shrunk tab keeps for its text
constexpr int kStripInset = 2;     // first tab's distance from the strip's left

HINSTANCE OwnModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&OwnModule), &module);
    return module;
}

// Goes num/den of the way from a to b in each channel. From 240 to 160 at 1/3 it is 240 - 26 =
// 214; the channels are signed ints because the difference may be negative.
COLORREF Mix(COLORREF a, COLORREF b, int num, int den)
{
    auto ch = [&](int shift) {
        int x = (a >> shift) & 0xFF, y = (b >> shift) & 0xFF;
        return static_cast<COLORREF>(x + (y - x) * num / den) << shift;
    };
    return ch(0) | ch(8) | ch(16);
}

// The colours of a tab: face, outline and text; the selected tab takes the page's face.
COLORREF TabFace(bool selected)
{
    return selected ? GetSysColor(COLOR_BTNFACE) : Mix(GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNSHADOW), 1, 3);
}

// Gives the height for which images are made when there is no window to measure: the font's height
// plus 7, so a font 13 high gives 20.
int StripHeightFor(HFONT font)
{
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font ? font : NkGetUIFont(104));
    TEXTMETRICW tm = {};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return tm.tmHeight + 7;
}

// A strip 20 high has slants 11 wide. Layout, Generate and the check of the parent's images all
// rely on this one formula; with different widths the images would not meet the tab bodies.
int SlantFor(int height)
{
    return height / 2 + 1;
}

// One transition image: the left part belongs to tab state l, the right to r (0 none, 1 tab,
// 2 selected); the edge between them runs diagonally, the selected side's edge drawn over.
void DrawTransition(HDC dc, int x0, int w, int h, int kind, int l, int r)
{
    // Generate masks out the same colour when it adds the strip to the image list, so whatever no
    // tab covers becomes transparent. The two values have to change together.
    const COLORREF key = RGB(255, 0, 255);
    RECT all = {x0, 0, x0 + w, h};
    HBRUSH keyBrush = CreateSolidBrush(key);
    FillRect(dc, &all, keyBrush);
    DeleteObject(keyBrush);
    // Opening downwards the tab is wide at its top (where it meets the page), narrow at its bottom.
    const bool down = kind == 0;
    // Row 0 is the one at the page, whichever way the tabs open.
    auto yOf = [&](int row) { return down ? row : h - 1 - row; };
    // The left tab's right edge runs from the transition's right at the page to its left at the far
    // end; the right tab's left edge mirrors it.
    for (int row = 0; row < h; ++row) {
        int y = yOf(row);
        // With w 11 and h 20, row 0 has the left tab reaching to x 10 and the right one starting
        // at 0, a full overlap; at row 19 they are at 0 and 10, with a gap between. The test of h
        // avoids a division by zero.
        int leftEnd = w - 1 - (row * (w - 1)) / (h > 1 ? h - 1 : 1);    // last x of the left tab
        int rightStart = (row * (w - 1)) / (h > 1 ? h - 1 : 1);         // first x of the right tab
        // The selected tab lies over its neighbour.
        bool rightOnTop = r == 2 || (r != 0 && l == 0);
        if (l) {
            HBRUSH b = CreateSolidBrush(TabFace(l == 2));
            RECT span = {x0, y, x0 + leftEnd + 1, y + 1};
            // The tab underneath stops where the upper one begins. Near the page nothing may be
            // left of it, hence the test for an empty span.
            if (r && rightOnTop)
                span.right = x0 + rightStart;
            if (span.right > span.left)
                FillRect(dc, &span, b);
            DeleteObject(b);
        }
        if (r) {
            HBRUSH b = CreateSolidBrush(TabFace(r == 2));
            RECT span = {x0 + rightStart, y, x0 + w, y + 1};
            if (l && !rightOnTop)
                span.left = x0 + leftEnd + 1;
            if (span.right > span.left)
                FillRect(dc, &span, b);
            DeleteObject(b);
        }
        // The visible edges: the upper tab's slant in the dark shadow, the lower one's where it shows.
        auto dot = [&](int x, COLORREF c) {
            // The images lie side by side on one bitmap, so a dot outside this one would land in
            // its neighbour.
            if (x >= 0 && x < w)
                SetPixel(dc, x0 + x, y, c);
        };
        const COLORREF edge = GetSysColor(COLOR_3DDKSHADOW);
        if (r && (rightOnTop || !l))
            dot(rightStart, edge);
        if (l && (!rightOnTop || !r))
            dot(leftEnd, edge);
        // The lower tab's slant shows only in the rows where the two no longer overlap, towards
        // the far end.
        if (l && r && rightOnTop && leftEnd < rightStart)
            dot(leftEnd, GetSysColor(COLOR_BTNSHADOW));
        if (l && r && !rightOnTop && rightStart > leftEnd)
            dot(rightStart, GetSysColor(COLOR_BTNSHADOW));
    }
}

HIMAGELIST Generate(int kind, int height, SIZE* size)
{
    // Very small heights are raised to 4, and the size reported is that of the images really made.
    if (height < 4)
        height = 4;
    const int w = SlantFor(height);
    if (size)
        *size = SIZE{w, height};
    HIMAGELIST list = ImageList_Create(w, height, ILC_COLOR24 | ILC_MASK, NKTAB_TRANSITIONS, 0);
    if (!list)
        return nullptr;
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w * NKTAB_TRANSITIONS;
    // A negative height makes the bitmap's rows run from the top down.
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP strip = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (!dc || !strip) {
        if (dc)
            DeleteDC(dc);
        if (strip)
            DeleteObject(strip);
        ImageList_Destroy(list);
        return nullptr;
    }
    HGDIOBJ old = SelectObject(dc, strip);
    // Left and right state of each image. The order is a contract: kImage in Paint holds indexes
    // into it, and a list supplied by the parent has to follow it as well.
    static const int kPairs[NKTAB_TRANSITIONS][2] = {{0, 1}, {1, 0}, {1, 1}, {0, 2}, {2, 0}, {2, 1}, {1, 2}};
    for (int i = 0; i < NKTAB_TRANSITIONS; ++i)
        DrawTransition(dc, i * w, w, height, kind, kPairs[i][0], kPairs[i][1]);
    // The bitmap has to leave the DC before the image list can read it. The list keeps its own
    // copy, so the strip is deleted afterwards.
    SelectObject(dc, old);
    DeleteDC(dc);
    int added = ImageList_AddMasked(list, strip, RGB(255, 0, 255));
    DeleteObject(strip);
    if (added < 0) {
        ImageList_Destroy(list);
        return nullptr;
    }
    return list;
}

struct tTAB {
    std::wstring text;
    uint32_t data = 0;
    RECT rect = {};   // its text area between the slants
};

struct tTABCTL {
    HWND hwnd = nullptr;
    std::vector<tTAB> tabs;
    // An index into tabs, or -1 when none is selected.
    int selected = -1;
    // Borrowed from whoever set it and not deleted here; null means the kernel's font of kind 104.
    HFONT font = nullptr;
    uint32_t options = 0;
    bool bottom = false;
    bool shrink = false;
    // The edges, made for the strip's height and the system colours in effect.
    HIMAGELIST edges = nullptr;
    // The height the control's own list was made for, 0 while there is none. A list from the
    // parent is not kept in these fields, so DropEdges destroys only what Generate made.
    int edgeHeight = 0;
    int slant = 0;
    // A press on a tab: where, which tab it began on, where that tab is now.
    bool pressed = false;
    int pressFrom = -1;
    int pressAt = -1;
};

tTABCTL* Of(HWND hwnd)
{
    return reinterpret_cast<tTABCTL*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

HFONT FontOf(const tTABCTL* t)
{
    return t->font ? t->font : NkGetUIFont(104);
}

void DropEdges(tTABCTL* t)
{
    if (t->edges)
        ImageList_Destroy(t->edges);
    t->edges = nullptr;
    t->edgeHeight = 0;
}

// The tabs' rectangles: left to right, each its text's width plus the padding, neighbours sharing
// one slant; shrunk to the strip when the style asks for it.
void Layout(tTABCTL* t)
{
    RECT client;
    GetClientRect(t->hwnd, &client);
    const int h = client.bottom;
    // A window without height still needs a slant, so the height suited to the font stands in.
    t->slant = SlantFor(h > 0 ? h : StripHeightFor(FontOf(t)));
    HDC dc = GetDC(t->hwnd);
    HGDIOBJ old = SelectObject(dc, FontOf(t));
    std::vector<int> widths;
    // With slants of 11 and texts 40 and 60 wide, the widths are 52 and 72 and the total is 2 + 11
    // + 63 + 83 = 159. The tabs then lie at 13 to 65 and 76 to 148.
    int total = kStripInset + t->slant;
    for (const tTAB& tab : t->tabs) {
        SIZE s = {};
        GetTextExtentPoint32W(dc, tab.text.c_str(), static_cast<int>(tab.text.size()), &s);
        int w = s.cx + 2 * kPadding;
        widths.push_back(w);
        total += w + t->slant;
    }
    SelectObject(dc, old);
    ReleaseDC(t->hwnd, dc);
    // Only the widths shrink, in proportion; inset and slants are fixed. For the same two tabs in
    // a strip of 120, fixed is 35, room 85 and want 124, so 52 becomes 35 and 72 becomes 49.
    if (t->shrink && total > client.right && !widths.empty()) {
        int fixed = kStripInset + t->slant * static_cast<int>(widths.size() + 1);
        int room = client.right - fixed;
        int want = total - fixed;
        for (int& w : widths) {
            int shrunk = want > 0 ? w * (room > 0 ? room : 0) / want : w;
            // The lower limit wins over the fit: with many tabs the strip still runs past its
            // right end.
            w = shrunk < kMinTextWidth ? kMinTextWidth : shrunk;
        }
    }
    int x = kStripInset + t->slant;
    for (size_t i = 0; i < t->tabs.size(); ++i) {
        t->tabs[i].rect = {x, 0, x + widths[i], h};
        x += widths[i] + t->slant;
    }
}

int HitTest(const tTABCTL* t, POINT client)
{
    RECT r;
    GetClientRect(t->hwnd, &r);
    if (!PtInRect(&r, client))
        return -1;
    // Each slant is shared between its two neighbours with no gap or overlap. With a slant of 11,
    // a tab from 13 to 65 answers for x 8 to 70, and the next one, starting at 76, for 71 onwards.
    const int half = t->slant / 2;
    for (size_t i = 0; i < t->tabs.size(); ++i) {
        const RECT& tr = t->tabs[i].rect;
        if (client.x >= tr.left - half && client.x < tr.right + t->slant - half)
            return static_cast<int>(i);
    }
    return -1;
}

// The edges to draw at the strip's height: the owner's list when it gives one that fits, else the
// control's own.
HIMAGELIST EnsureEdges(tTABCTL* t, int height)
{
    // The parent is asked at every paint that has tabs to draw, so it can change its images at any
    // time without telling the control.
    tNMNKTABEDGES ask = {};
    ask.hdr.hwndFrom = t->hwnd;
    ask.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(t->hwnd));
    ask.hdr.code = NKTCN_GETEDGES;
    // Kind 0 has the page along the top of the strip, kind 1 along the bottom.
    ask.kind = t->bottom ? 0 : 1;
    ask.height = height;
    HWND parent = GetParent(t->hwnd);
    HIMAGELIST given =
        parent ? reinterpret_cast<HIMAGELIST>(SendMessageW(parent, WM_NOTIFY, ask.hdr.idFrom, reinterpret_cast<LPARAM>(&ask)))
               : nullptr;
    int w = 0, h = 0;
    // Images of another height or slant would not line up with the tab bodies, and a short list
    // would lack pairings that Paint asks for.
    if (given && ImageList_GetIconSize(given, &w, &h) && h == height && w == SlantFor(height) &&
        ImageList_GetImageCount(given) >= NKTAB_TRANSITIONS)
        return given;
    if (t->edges && t->edgeHeight == height)
        return t->edges;
    DropEdges(t);
    SIZE s;
    t->edges = Generate(t->bottom ? 0 : 1, height, &s);
    // A failed generation leaves 0 here, so the next paint tries again; until then the tabs are
    // drawn without slants.
    t->edgeHeight = t->edges ? height : 0;
    return t->edges;
}

void Paint(tTABCTL* t, HDC dc)
{
    RECT client;
    GetClientRect(t->hwnd, &client);
    const int h = client.bottom;
    tNMNKTABPAINT note = {};
    note.hdr.hwndFrom = t->hwnd;
    note.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(t->hwnd));
    note.hdr.code = NKTCN_PAINTBACK;
    note.dc = dc;
    note.rect = &client;
    HWND parent = GetParent(t->hwnd);
    // An answer of 0 means the parent has drawn nothing, and the plain face is filled in.
    if (!parent || SendMessageW(parent, WM_NOTIFY, note.hdr.idFrom, reinterpret_cast<LPARAM>(&note)) == 0)
        FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    // Comes after the background, so a strip without tabs is still painted.
    if (t->tabs.empty() || h <= 0)
        return;
    // Sets the rectangles and the slant width that the drawing below reads.
    Layout(t);
    HIMAGELIST edges = EnsureEdges(t, h);

    // The page's edge runs along the side the tabs open from, broken by the selected tab.
    const int pageY = t->bottom ? 0 : h - 1;
    RECT line = {0, pageY, client.right, pageY + 1};
    FillRect(dc, &line, GetSysColorBrush(COLOR_3DDKSHADOW));

    HGDIOBJ oldFont = SelectObject(dc, FontOf(t));
    SetBkMode(dc, TRANSPARENT);
    const int n = static_cast<int>(t->tabs.size());
    for (int i = 0; i < n; ++i) {
        const bool sel = i == t->selected;
        RECT body = t->tabs[i].rect;
        HBRUSH face = CreateSolidBrush(TabFace(sel));
        FillRect(dc, &body, face);
        DeleteObject(face);
        // The far side's edge.
        RECT farEdge = body;
        if (t->bottom)
            farEdge.top = farEdge.bottom - 1;
        else
            farEdge.bottom = farEdge.top + 1;
        FillRect(dc, &farEdge, GetSysColorBrush(COLOR_3DDKSHADOW));
        if (sel) {
            RECT open = {body.left, pageY, body.right, pageY + 1};
            FillRect(dc, &open, GetSysColorBrush(COLOR_BTNFACE));
        }
        RECT text = body;
        text.left += kPadding - 2;
        text.right -= kPadding - 2;
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        // Texts too long for a shrunk tab end in an ellipsis, and an ampersand is shown as it is.
        DrawTextW(dc, t->tabs[i].text.c_str(), static_cast<int>(t->tabs[i].text.size()), &text,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
    SelectObject(dc, oldFont);
    // The slants, each between two neighbours (or a tab and the bare strip).
    if (edges) {
        // There is one slant more than there are tabs. Three tabs with the middle one selected
        // give the pairs 0-1, 1-2, 2-1 and 1-0, which are images 0, 6, 5 and 1.
        for (int i = 0; i <= n; ++i) {
            int l = i > 0 ? (i - 1 == t->selected ? 2 : 1) : 0;
            int r = i < n ? (i == t->selected ? 2 : 1) : 0;
            // Indexed by left and right state. The two -1 entries are pairs that do not come up:
            // nothing on both sides, and two selected tabs.
            static const int kImage[3][3] = {{-1, 0, 3}, {1, 2, 6}, {4, 5, -1}};
            int image = kImage[l][r];
            // The last slant has no tab to its right, so it is placed from the right edge of the
            // last one.
            int x = i < n ? t->tabs[i].rect.left - t->slant : t->tabs[n - 1].rect.right;
            if (image >= 0)
                ImageList_Draw(edges, image, dc, x, 0, ILD_TRANSPARENT);
        }
    }
}

void Notify(tTABCTL* t, UINT code, int from, int to)
{
    tNMNKTABMOVE note = {};
    note.hdr.hwndFrom = t->hwnd;
    note.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(t->hwnd));
    note.hdr.code = code;
    note.from = from;
    note.to = to;
    if (HWND parent = GetParent(t->hwnd))
        SendMessageW(parent, WM_NOTIFY, note.hdr.idFrom, reinterpret_cast<LPARAM>(&note));
}

// The high word of wParam has room for just the low 16 bits of the tab's data; NKTCM_GETDATA
// returns the whole value. The index has to be valid, as HitTest's is.
void Click(tTABCTL* t, int index)
{
    const UINT id = static_cast<UINT>(GetDlgCtrlID(t->hwnd));
    const uint32_t data = t->tabs[static_cast<size_t>(index)].data;
    if (HWND parent = GetParent(t->hwnd))
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, data & 0xFFFF), reinterpret_cast<LPARAM>(t->hwnd));
}

// Takes the tabs from the creation parameter; none at all is fine and gives an empty strip. False
// makes the creation fail.
bool ReadBlock(tTABCTL* t, const void* param)
{
    if (!param)
        return true;
    const auto* block = static_cast<const tNKTABBLOCK*>(param);
    const uint32_t n = block->count;
    // The count is limited first, so the expected size is worked out from a small number only.
    if (n > NKTAB_MAXTABS || block->size != NKTAB_BLOCKSIZE(n))
        return false;
    for (uint32_t i = 0; i < n; ++i) {
        const tNKTABENTRY& e = block->tabs[i];
        tTAB tab;
        // The length is bounded, so a text that fills its field without a terminator is read no
        // further than that.
        tab.text.assign(e.text, wcsnlen(e.text, NKTAB_TEXTCHARS));
        tab.data = e.data;
        t->tabs.push_back(tab);
    }
    return true;
}

// Ignores an index out of range; -1 removes the selection. The parent gets no notice from here, so
// selecting by message stays silent.
void Select(tTABCTL* t, int index)
{
    if (index < -1 || index >= static_cast<int>(t->tabs.size()))
        return;
    if (index != t->selected) {
        t->selected = index;
        InvalidateRect(t->hwnd, nullptr, FALSE);
    }
}

LRESULT CALLBACK TabWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tTABCTL* t = Of(hwnd);
    if (msg == WM_NCCREATE) {
        t = new tTABCTL();
        t->hwnd = hwnd;
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        t->bottom = (cs->style & NKTABS_BOTTOM) != 0;
        t->shrink = (cs->style & NKTABS_SHRINK) != 0;
        if (!ReadBlock(t, cs->lpCreateParams)) {
            // The state is not yet attached to the window at this point, so nothing else would
            // free it.
            delete t;
            return FALSE;
        }
        if (!t->tabs.empty())
            t->selected = 0;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(t));
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    if (!t)
        return DefWindowProcW(hwnd, msg, wParam, lParam);

    switch (msg) {
    case WM_NCDESTROY:
        // The image list has to be destroyed by hand, as deleting the state does not do it.
        DropEdges(t);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        delete t;
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_ERASEBKGND:
        // Paint fills the background or has the parent draw it, so nothing is erased here.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        Paint(t, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        Paint(t, reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_SIZE:
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
        // The generated images have the system colours drawn into them and must be made anew.
        DropEdges(t);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        Layout(t);
        // The words are signed: with the mouse captured, the pointer can be left of or above the
        // window.
        POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        int hit = HitTest(t, pt);
        if (hit < 0)
            return 0;
        // The selection and the press are in place before Click, so a parent that queries the
        // control while handling the command sees the new tab. A click on the tab already selected
        // is reported too.
        Select(t, hit);
        t->pressed = true;
        t->pressFrom = t->pressAt = hit;
        SetCapture(hwnd);
        Click(t, hit);
        return 0;
    }
    case WM_MOUSEMOVE: {
        if (!t->pressed || !(t->options & NKTABO_DRAGMOVE) || GetCapture() != hwnd)
            return 0;
        Layout(t);
        POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        int at = t->pressAt;
        const int n = static_cast<int>(t->tabs.size());
        // The pressed tab changes places with a neighbour once the pointer passes that one's middle.
        while (at + 1 < n && pt.x > (t->tabs[at + 1].rect.left + t->tabs[at + 1].rect.right) / 2) {
            std::swap(t->tabs[at], t->tabs[at + 1]);
            ++at;
            // The two widths may differ, so the rectangles are measured again before the next
            // comparison. For tabs at 13 to 65 and 76 to 148 the swap comes once x passes 112; the
            // wider one then lies at 13 to 85, and it takes an x below 49 to swap back.
            Layout(t);
        }
        while (at > 0 && pt.x < (t->tabs[at - 1].rect.left + t->tabs[at - 1].rect.right) / 2) {
            std::swap(t->tabs[at], t->tabs[at - 1]);
            --at;
            Layout(t);
        }
        if (at != t->pressAt) {
            t->pressAt = at;
            // The press selected this tab, so the selection travels along with it.
            t->selected = at;
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    }
    case WM_LBUTTONUP:
    case WM_CANCELMODE:
    case WM_CAPTURECHANGED: {
        if (!t->pressed)
            return 0;
        // Cleared before the capture is released, because ReleaseCapture sends WM_CAPTURECHANGED
        // straight back to this case. The second pass then leaves at the top, and the move is
        // reported once.
        t->pressed = false;
        int from = t->pressFrom, to = t->pressAt;
        t->pressFrom = t->pressAt = -1;
        if (GetCapture() == hwnd && msg != WM_CAPTURECHANGED)
            ReleaseCapture();
        // The tabs were already reordered while dragging. A cancelled drag is not undone but
        // reported like any other, so the owner's order can follow.
        if (from >= 0 && to >= 0 && from != to)
            Notify(t, NKTCN_MOVED, from, to);
        return 0;
    }
    case NKTCM_SELECT: {
        // Returned even when the new index is refused and the selection stays.
        int previous = t->selected;
        Select(t, static_cast<int>(wParam));
        return previous;
    }
    case NKTCM_GETSELECT:
        return t->selected;
    case NKTCM_SETTEXT: {
        size_t i = wParam;
        if (i >= t->tabs.size())
            return 0;
        const wchar_t* text = reinterpret_cast<const wchar_t*>(lParam);
        t->tabs[i].text.assign(text ? text : L"", text ? wcsnlen(text, kTextChars) : 0);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 1;
    }
    case NKTCM_GETDATA:
        return wParam < t->tabs.size() ? static_cast<LRESULT>(t->tabs[wParam].data) : -1;
    case NKTCM_GETCOUNT:
        return static_cast<LRESULT>(t->tabs.size());
    case NKTCM_GETTEXT: {
        wchar_t* out = reinterpret_cast<wchar_t*>(lParam);
        if (wParam >= t->tabs.size() || !out)
            return -1;
        // The caller's buffer needs room for kTextChars characters whatever the text's length,
        // since wcsncpy fills the rest with zeros.
        wcsncpy(out, t->tabs[wParam].text.c_str(), kTextChars - 1);
        out[kTextChars - 1] = 0;
        return static_cast<LRESULT>(wcslen(out));
    }
    case NKTCM_GETITEMRECT: {
        RECT* out = reinterpret_cast<RECT*>(lParam);
        if (wParam >= t->tabs.size() || !out)
            return 0;
        Layout(t);
        *out = t->tabs[wParam].rect;
        return 1;
    }
    case NKTCM_HITTEST: {
        POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        // The point arrives in screen coordinates, unlike those of the mouse messages above.
        ScreenToClient(hwnd, &pt);
        Layout(t);
        return HitTest(t, pt);
    }
    case NKTCM_SETOPTIONS:
        t->options = static_cast<uint32_t>(wParam);
        return 0;
    case NKTCM_SETFONT:
        t->font = reinterpret_cast<HFONT>(wParam);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;

    case WM_SETFONT:
        t->font = reinterpret_cast<HFONT>(wParam);
        if (lParam)
            InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(t->font);
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

} // namespace

NKAPI int NKCALL NkTabControl_Register(void)
{
    WNDCLASSEXW existing = {};
    existing.cbSize = sizeof(existing);
    // A repeated call finds the class and counts as success.
    if (GetClassInfoExW(OwnModule(), NKTAB_CLASS, &existing))
        return 1;
    WNDCLASSEXW cls = {};
    cls.cbSize = sizeof(cls);
    // The global style lets other modules of the process create the control by name; the redraw
    // styles repaint the whole strip when its size changes.
    cls.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    cls.lpfnWndProc = TabWndProc;
    cls.hInstance = OwnModule();
    cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    cls.lpszClassName = NKTAB_CLASS;
    return RegisterClassExW(&cls) != 0 ? 1 : 0;
}

// Makes a new list at each call, sized for the kernel's font of kind 104. A control of another
// strip height will not accept it in EnsureEdges. Any kind but 0 is taken as 1, and size may be
// null.
NKAPI HIMAGELIST NKCALL TabControl_GenerateTransitions(int kind, SIZE* size)
{
    return Generate(kind == 0 ? 0 : 1, StripHeightFor(nullptr), size);
}
