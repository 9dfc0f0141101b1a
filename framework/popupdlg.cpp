// The popup dialog base, its loop filter, and the placement of popups beside their anchors.
#include "framework/popupdlg.h"

#include <string.h>

#include <vector>

#include "framework/nkapp.h"
#include "nklang.h"

namespace {

// Counts client-area releases. WM_NCLBUTTONUP and its relatives are left out, so letting go of a
// button over a title bar neither ends a popup nor uses up NKPOPUP_IGNORENEXTRELEASE.
bool IsButtonRelease(UINT msg)
{
    return msg == WM_LBUTTONUP || msg == WM_RBUTTONUP || msg == WM_MBUTTONUP;
}

// The double-click messages belong here because the second press of a quick pair arrives as one of
// them instead of a button-down. The non-client ones let a press on another window's caption or
// scroll bar close the popup.
bool IsButtonPress(UINT msg)
{
    switch (msg) {
    case WM_NCLBUTTONDOWN: case WM_NCLBUTTONDBLCLK: case WM_NCRBUTTONDOWN: case WM_NCRBUTTONDBLCLK:
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK:
        return true;
    default:
        return false;
    }
}

// A null on either side gives false. IsChild covers descendants at any depth, not just direct
// children.
bool IsWithin(HWND wnd, HWND popupWnd)
{
    return wnd && popupWnd && (wnd == popupWnd || IsChild(popupWnd, wnd));
}

// Destroys the popup window; the loop then ends.
int End(CNkPopupDlg* popup)
{
    // Tolerates a window that is already gone, so CNkPopupDlg_Run can call this again after the
    // filter has done so. The 0 returned is the filter's value for leaving the loop.
    if (popup->m_hWnd && IsWindow(popup->m_hWnd))
        DestroyWindow(popup->m_hWnd);
    return 0;
}

// The style word of a template in memory: the extended form keeps it after its signature, help id
// and extended style.
DWORD* StyleOf(void* tmpl)
{
    uint16_t* words = static_cast<uint16_t*>(tmpl);
    // The plain form starts with the style itself. In the extended form the version (2), signature
    // (2), help id (4) and extended style (4) come first, which puts the style at byte 12.
    if (words[0] == 1 && words[1] == 0xFFFF)
        return reinterpret_cast<DWORD*>(static_cast<uint8_t*>(tmpl) + 12);
    return reinterpret_cast<DWORD*>(tmpl);
}

// Walks a dialog template in memory to its end: the header, its three names and font, then each item
// on a 4-byte boundary with its two names and its extra bytes.
size_t TemplateSize(const void* tmpl)
{
    const uint8_t* base = static_cast<const uint8_t*>(tmpl);
    const uint8_t* p = base;
    auto word = [&]() { uint16_t w; memcpy(&w, p, 2); return w; };
    // A name is a single 0 word when absent, 0xFFFF plus an ordinal word when given by number, or
    // else a string ending in a 0 word.
    auto skipName = [&]() {
        uint16_t w = word();
        if (w == 0)
            p += 2;
        else if (w == 0xFFFF)
            p += 4;
        else {
            while (word() != 0)
                p += 2;
            p += 2;
        }
    };
    // Rounds the offset from the template's start, not the memory address: offset 26 becomes 28,
    // and 28 stays 28.
    auto align = [&]() { p = base + ((p - base + 3) & ~static_cast<ptrdiff_t>(3)); };
    const uint16_t* words = static_cast<const uint16_t*>(tmpl);
    const bool extended = words[0] == 1 && words[1] == 0xFFFF;
    DWORD style = *StyleOf(const_cast<void*>(tmpl));
    uint16_t items;
    if (extended) {
        // The item count is followed by four 2-byte coordinates, so the names begin at 16 + 2 + 8
        // = 26 here and at 8 + 2 + 8 = 18 in the plain form.
        memcpy(&items, base + 16, 2);
        p = base + 26;
    } else {
        memcpy(&items, base + 8, 2);
        p = base + 18;
    }
    skipName();  // menu
    skipName();  // class
    skipName();  // title
    if (style & (DS_SETFONT | DS_SHELLFONT)) {
        // The extended form stores point size, weight, italic and character set (2 + 2 + 1 + 1
        // bytes) before the typeface name, the plain form just the point size.
        p += extended ? 6 : 2;
        skipName();
    }
    for (uint16_t i = 0; i < items; ++i) {
        align();
        p += extended ? 24 : 18;
        skipName();  // class
        skipName();  // title
        uint16_t extra = word();
        p += 2 + extra;
    }
    return static_cast<size_t>(p - base);
}

NKRESULT CreateFromTemplate(CNkPopupDlg* popup, const void* tmpl, size_t size, HWND owner, int controlId)
{
    popup->m_hOwner = owner;
    // Read before the dialog exists, since creating it can move the focus. The filter gives the
    // focus back to this window when a key ends the popup.
    popup->m_hRestoreFocus = GetFocus();
    const DLGTEMPLATE* use = static_cast<const DLGTEMPLATE*>(tmpl);
    // Declared out here because the modified template has to live until the create call below has
    // returned.
    std::vector<uint8_t> copy;
    // The style is changed in a copy, so the caller's template or the loaded resource stays
    // untouched. Sixteen bytes is the least that holds the extended form's style word at 12 to 15;
    // a smaller size uses the template as it is.
    if (!owner && size >= 16) {
        // A popup without an owner stands on its own.
        copy.assign(static_cast<const uint8_t*>(tmpl), static_cast<const uint8_t*>(tmpl) + size);
        DWORD* style = StyleOf(copy.data());
        *style = (*style & ~static_cast<DWORD>(WS_CHILD)) | WS_POPUP;
        use = reinterpret_cast<const DLGTEMPLATE*>(copy.data());
    }
    return CNkDialog_CreateIndirect(popup, use, owner, controlId);
}

// Along the side's axis: against the anchor's near or far edge, outside the anchor or inside it.
LONG AgainstEdge(LONG nearEdge, LONG farEdge, int size, bool againstFar, bool inside)
{
    // With an anchor from 100 to 180 and a size of 50, the near edge gives 50 outside and 100
    // inside, the far edge 180 outside and 130 inside.
    if (!againstFar)
        return inside ? nearEdge : nearEdge - size;
    return inside ? farEdge - size : farEdge;
}

// Across it: the start edges equal, centred, or the end edges equal.
LONG Aligned(LONG start, LONG end, int size, uint32_t align)
{
    // Same anchor and size: start gives 100, centre 100 + 40 - 25 = 115, end 130.
    return align == 0 ? start : align == 1 ? start + (end - start) / 2 - size / 2 : end - size;
}

} // namespace

// The reason starts as NKPOPUP_OUTSIDE, so a popup destroyed by other code, or run without a
// window, reports that unless something set another value.
CNkPopupDlg::CNkPopupDlg(uint32_t endFlags)
    : m_nEndReason(NKPOPUP_OUTSIDE), m_dwEndFlags(endFlags), m_hOwner(nullptr), m_hRestoreFocus(nullptr)
{
}

CNkPopupDlg::~CNkPopupDlg() = default;

NKRESULT CNkPopupDlg_CreateFromId(CNkPopupDlg* popup, int32_t resourceId, HWND owner, int controlId)
{
    if (!popup)
        return NK_E_INVALIDARG;
    HNKLANG lang = NkApp_GetLanguage();
    // Type 5 is RT_DIALOG. A missing resource and one that fails to load both end in
    // NK_E_NODIALOG.
    HRSRC found = NkFindResource(lang, MAKEINTRESOURCEW(resourceId), MAKEINTRESOURCEW(5));
    const void* tmpl = found ? NkLoadResource(lang, found) : nullptr;
    if (!tmpl)
        return NK_E_NODIALOG;
    NKRESULT hr = CreateFromTemplate(popup, tmpl, NkSizeofResource(lang, found), owner, controlId);
    if (NK_SUCCEEDED(hr))
        popup->m_nResourceId = resourceId;
    return hr;
}

NKRESULT CNkPopupDlg_CreateIndirect(CNkPopupDlg* popup, const DLGTEMPLATE* tmpl, HWND owner, int controlId)
{
    if (!popup || !tmpl)
        return NK_E_INVALIDARG;
    // The size matters just for the copy made without an owner, so the template is walked in that
    // case alone.
    return CreateFromTemplate(popup, tmpl, owner ? 0 : TemplateSize(tmpl), owner, controlId);
}

int32_t CNkPopupDlg_Run(CNkPopupDlg* popup)
{
    if (!popup || !popup->m_hWnd)
        return popup ? popup->m_nEndReason : NKPOPUP_OUTSIDE;
    CNkApp* app = g_NkApp;
    // Popups can nest: the outer one is remembered here and becomes the current popup again once
    // this loop ends.
    HWND previous = app ? app->m_hPopupWnd : nullptr;
    if (app) {
        app->m_hPopupWnd = popup->m_hWnd;
        CNkApp_RunMessageLoop(app, CNkPopupDlg_Filter, popup, NKLOOP_NOACCELERATORS);
        app->m_hPopupWnd = previous;
    }
    // Covers a loop that ended without the filter destroying the window, and the case of no
    // application object. The reason lives in the object, so it can still be read afterwards.
    End(popup);
    return popup->m_nEndReason;
}

// Posting instead of destroying directly lets a handler inside the popup finish first; the filter
// acts when the message comes round. A negative reason survives the trip through WPARAM because
// the filter casts it back to 32 bits.
void CNkPopupDlg_PostEnd(CNkPopupDlg* popup, int32_t reason)
{
    if (popup && popup->m_hWnd && IsWindow(popup->m_hWnd))
        PostMessageW(popup->m_hWnd, NKWM_POPUPEND, static_cast<WPARAM>(reason), 0);
}

bool CNkPopupDlg_IsInside(HWND wnd, HWND popupWnd)
{
    if (IsWithin(wnd, popupWnd))
        return true;
    // Longer class names are cut to 15 characters and so cannot match the 9 of ComboLBox.
    wchar_t name[16] = {};
    // A combo box's drop-down list is a child of the desktop, so IsChild misses it. Without this
    // test, picking an entry would count as a click outside and close the popup.
    return wnd && GetClassNameW(wnd, name, 16) && wcscmp(name, L"ComboLBox") == 0 && GetParent(wnd) == GetDesktopWindow();
}

// Returns 1 to keep the loop running and 0 to end it. Keys and end messages are handled in the
// navigated and dispatch phases, mouse clicks and deactivation in the waiting phase while the
// message is still queued.
int CNkPopupDlg_Filter(MSG* msg, int phase, void* data)
{
    CNkPopupDlg* popup = static_cast<CNkPopupDlg*>(data);
    // Destroyed by other code: the loop ends with the reason the popup had.
    if (!popup || !popup->m_hWnd || !IsWindow(popup->m_hWnd))
        return 0;
    HWND self = popup->m_hWnd;
    if (!msg)
        return 1;
    if (phase == NKLOOP_POPUPNAVIGATED || phase == NKLOOP_DISPATCH) {
        // In the dispatch phase the message is delivered before the popup ends.
        auto end = [&]() {
            if (phase == NKLOOP_DISPATCH) {
                TranslateMessage(msg);
                DispatchMessageW(msg);
            }
            return End(popup);
        };
        if (msg->message == WM_QUIT || (msg->message == WM_DESTROY && IsWithin(msg->hwnd, self)))
            return end();
        // Compares with the popup itself, not its children, so a reason posted to another window
        // does not end this one.
        if (msg->message == NKWM_POPUPEND && msg->hwnd == self) {
            popup->m_nEndReason = static_cast<int32_t>(msg->wParam);
            return end();
        }
        if (msg->message == WM_KEYDOWN && IsWithin(msg->hwnd, self)) {
            // With nested popups, keys end the current popup, or one lying inside the current one.
            // Without an application object there is no current popup and keys end nothing.
            HWND current = g_NkApp ? g_NkApp->m_hPopupWnd : nullptr;
            if (current != self && !IsWithin(self, current))
                return 1;
            // -1 means the key does not end the popup, since 0 is already a reason. Shift+Tab
            // gives 4 with NKPOPUP_ENDONTAB set, and leaves -1 without it.
            int32_t reason = -1;
            if (msg->wParam == VK_RETURN && (popup->m_dwEndFlags & NKPOPUP_ENDONENTER))
                reason = NKPOPUP_ENTER;
            else if (msg->wParam == VK_ESCAPE && (popup->m_dwEndFlags & NKPOPUP_ENDONESC))
                reason = NKPOPUP_ESC;
            else if (msg->wParam == VK_TAB && (popup->m_dwEndFlags & NKPOPUP_ENDONTAB))
                reason = (GetKeyState(VK_SHIFT) & 0x8000) ? NKPOPUP_SHIFTTAB : NKPOPUP_TAB;
            if (reason < 0)
                return 1;
            popup->m_nEndReason = reason;
            // Done while the popup still exists; destroying the focused window first would leave
            // the choice of the next focus to Windows. The remembered window may have gone in the
            // meantime.
            if (popup->m_hRestoreFocus && IsWindow(popup->m_hRestoreFocus))
                SetFocus(popup->m_hRestoreFocus);
            return end();
        }
        return 1;
    }
    if (phase != NKLOOP_WAITING)
        return 1;
    UINT m = msg->message;
    if (IsButtonRelease(m)) {
        // Works once: the first release clears the flag wherever it lands, so flags 0x13 become
        // 0x03 and the next release counts.
        if (popup->m_dwEndFlags & NKPOPUP_IGNORENEXTRELEASE) {
            popup->m_dwEndFlags &= ~static_cast<uint32_t>(NKPOPUP_IGNORENEXTRELEASE);
            return 1;
        }
        if (popup->m_dwEndFlags & NKPOPUP_IGNORERELEASES)
            return 1;
    }
    if (IsButtonPress(m) || IsButtonRelease(m)) {
        if (CNkPopupDlg_IsInside(msg->hwnd, self))
            return 1;
        // The click stays in the queue for the window it was meant for.
        popup->m_nEndReason = NKPOPUP_OUTSIDE;
        // Takes the focus from a child control, so that it gets its WM_KILLFOCUS while the popup's
        // windows still exist.
        SetFocus(self);
        // Must be read before End, as a destroyed window has no parent to ask for. The parent then
        // repaints the uncovered area at once, ahead of the waiting click.
        HWND parent = GetParent(self);
        End(popup);
        if (parent)
            UpdateWindow(parent);
        return 0;
    }
    if (m == NKWM_ACTIVATERELAY && LOWORD(msg->wParam) == 0) {
        popup->m_nEndReason = NKPOPUP_OUTSIDE;
        return End(popup);
    }
    return 1;
}

NKRESULT Rect_PlaceBeside(const RECT* anchor, RECT* out, int width, int height, uint32_t flags)
{
    if (!anchor || !out || !flags)
        return NK_E_INVALIDARG;
    const uint32_t side = flags & 3;
    const bool inside = (flags & NKPLACE_INSIDE) != 0;
    // The other axis's alignment bits are ignored. 0x16 is top (2) with alignment 1, centred; 0x21
    // is right (1) with alignment 2, end edges equal.
    const uint32_t align = side >= NKPLACE_TOP ? (flags >> 2) & 3 : (flags >> 4) & 3;
    if (align == 3)
        return NK_E_FAIL;
    // Built aside and copied at the end, so a failure leaves out unchanged and out may be the
    // anchor itself.
    RECT r = {};
    if (side == NKPLACE_LEFT || side == NKPLACE_RIGHT) {
        r.left = AgainstEdge(anchor->left, anchor->right, width, side == NKPLACE_RIGHT, inside);
        r.top = Aligned(anchor->top, anchor->bottom, height, align);
    } else {
        r.top = AgainstEdge(anchor->top, anchor->bottom, height, side == NKPLACE_BOTTOM, inside);
        r.left = Aligned(anchor->left, anchor->right, width, align);
    }
    r.right = r.left + width;
    r.bottom = r.top + height;
    *out = r;
    return NK_S_OK;
}

NKRESULT Rect_FitPopup(const RECT* bounds, const RECT* anchor, int width, int height, RECT* out,
                       const uint32_t* placements, int count)
{
    if (!bounds || !anchor || !out || !placements || count <= 0)
        return NK_E_FAIL;
    // Shrinks the popup to the bounds, which guarantees that the shift at the end can bring it
    // wholly inside.
    width = width < bounds->right - bounds->left ? width : bounds->right - bounds->left;
    height = height < bounds->bottom - bounds->top ? height : bounds->bottom - bounds->top;
    RECT first;
    // The first entry is the fallback, so it must be valid even if a later one would fit. Invalid
    // later entries are merely skipped.
    if (NK_FAILED(Rect_PlaceBeside(anchor, &first, width, height, placements[0])))
        return NK_E_FAIL;
    for (int i = 0; i < count; ++i) {
        RECT r, common;
        if (NK_FAILED(Rect_PlaceBeside(anchor, &r, width, height, placements[i])))
            continue;
        // The intersection equals the rectangle just when no part of it sticks out.
        if (IntersectRect(&common, &r, bounds) && EqualRect(&common, &r)) {
            *out = r;
            return NK_S_OK;
        }
    }
    // One shift per axis is enough because the size already fits: in bounds 0 to 800, a popup from
    // 780 to 900 moves by -100 to 680 to 800.
    int dx = first.left < bounds->left ? bounds->left - first.left
           : first.right > bounds->right ? bounds->right - first.right : 0;
    int dy = first.top < bounds->top ? bounds->top - first.top
           : first.bottom > bounds->bottom ? bounds->bottom - first.bottom : 0;
    OffsetRect(&first, dx, dy);
    *out = first;
    return NK_S_OK;
}

void Draw_FrameBetween(HDC dc, const RECT* outer, const RECT* inner)
{
    if (!dc || !outer || !inner)
        return;
    // ExtTextOutW with ETO_OPAQUE and no text fills a rectangle in the background colour without
    // needing a brush. Empty or inverted bands are dropped.
    auto fill = [dc](int l, int t, int r, int b) {
        if (r > l && b > t) {
            RECT band = {l, t, r, b};
            ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &band, nullptr, 0, nullptr);
        }
    };
    // The top and bottom bands take the full width and the side bands just the height between
    // them, so the corners are not painted twice.
    fill(outer->left, outer->top, outer->right, inner->top);
    fill(outer->left, inner->bottom, outer->right, outer->bottom);
    fill(outer->left, inner->top, inner->left, inner->bottom);
    fill(inner->right, inner->top, outer->right, inner->bottom);
}
