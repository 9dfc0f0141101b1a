// The Event Pan/Crop window's workspace: keys, menus, zoom and its window procedure.
#include "motion/pancrop_wnd_internal.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>

#include "framework/helpers.h"
#include "persist/undo_ids.h"

namespace {

// ---- the workspace ----

void CloseItem(tPANCROPWND* w)
{
    if (w->host)
        PostMessageW(w->host, WM_CLOSE, 0, 0);
}

} // namespace

void PanCropWnd_EndDrag(tPANCROPWND* w)
{
    if (!w->dragging)
        return;
    w->dragging = false;
    w->hit = PCHIT_NONE;
    w->startAngle = 0;
    w->last = {0x7FFFFFFF, 0x7FFFFFFF};
    if (GetCapture() == w->workspace)
        ReleaseCapture();
    if (w->mdrag != PCMDRAG_NONE)
        PanCropWnd_EndMaskDrag(w);
    PanCropWnd_CloseEditStep(w);
    PanCropWnd_Refresh(w);
}

bool PanCropWnd_OnKey(tPANCROPWND* w, WPARAM key)
{
    const bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
    HWND frame = WindowHook_FrameWindow();
    switch (key) {
    case 'D':
        // D steps through the tools: all five on the mask, normal and zoom on the box.
        if (!ctrl && !shift && GetKeyState(VK_MENU) >= 0) {
            w->maskTool = PanCropWnd_MaskMode(w) ? (w->maskTool + 1) % 5
                                      : (w->maskTool == PCMTOOL_ZOOM ? PCMTOOL_NORMAL : PCMTOOL_ZOOM);
            PanCropWnd_UpdateToolbar(w);
        }
        return true;
    case 'X':
        if (ctrl)
            return false;
        w->moveConstraint = w->moveConstraint == PCMOVE_XONLY ? PCMOVE_FREE : PCMOVE_XONLY;
        return true;
    case 'Y':
        if (ctrl) {
            if (frame)
                SendMessageW(frame, WM_COMMAND, ID_EDIT_REDO, 0);
            return true;
        }
        w->moveConstraint = w->moveConstraint == PCMOVE_YONLY ? PCMOVE_FREE : PCMOVE_YONLY;
        return true;
    case 'Z':
        if (ctrl && frame)
            SendMessageW(frame, WM_COMMAND, shift ? ID_EDIT_REDO : ID_EDIT_UNDO, 0);
        return true;
    case VK_F8:
        w->snap = !w->snap;
        return true;
    case VK_DELETE:
        if (!PanCropWnd_MaskMode(w))
            return false;
        PanCropWnd_MaskDelete(w);
        return true;
    default:
        return false;
    }
}

namespace {

int MaskContextMenu(tPANCROPWND* w)
{
    HMENU menu = CreatePopupMenu(), mode = CreatePopupMenu(), feather = CreatePopupMenu();
    if (!menu || !mode || !feather) {
        DestroyMenu(menu);
        DestroyMenu(mode);
        DestroyMenu(feather);
        return 0;
    }
    CMaskShape* s = PanCropWnd_Work(w);
    const bool any = s && s->nPoints > 0, selected = s && s->nSelectedPoints > 0;
    AppendMenuW(menu, MF_STRING | (any ? 0 : MF_GRAYED), PCCMD_MASK_RESET, L"Reset Mask");
    AppendMenuW(menu, MF_STRING | (any ? 0 : MF_GRAYED), PCCMD_MASK_SELECTALL, L"Select All");
    AppendMenuW(menu, MF_STRING | (selected ? 0 : MF_GRAYED), PCCMD_MASK_DESELECTALL, L"Deselect All");
    AppendMenuW(menu, MF_STRING | (selected ? 0 : MF_GRAYED), PCCMD_MASK_DELETE, L"Delete All Selected");
    AppendMenuW(menu, MF_STRING | (any ? 0 : MF_GRAYED), PCCMD_MASK_CLOSE, L"Close Path");
    const wchar_t* modes[] = {L"Disabled", L"Positive", L"Negative"};
    const wchar_t* feathers[] = {L"None", L"In", L"Out", L"Both"};
    const CMaskPath* p = PanCropWnd_FieldPath(w);
    for (int i = 0; i < 3; ++i)
        AppendMenuW(mode, MF_STRING | (p && p->mode == i ? MF_CHECKED : 0), PCCMD_MASK_MODE + i, modes[i]);
    for (int i = 0; i < 4; ++i)
        AppendMenuW(feather, MF_STRING | (p && p->featherType == i ? MF_CHECKED : 0), PCCMD_MASK_FEATHERTYPE + i, feathers[i]);
    AppendMenuW(menu, MF_POPUP | (any ? 0 : MF_GRAYED), reinterpret_cast<UINT_PTR>(mode), L"Mode");
    AppendMenuW(menu, MF_POPUP | (any ? 0 : MF_GRAYED), reinterpret_cast<UINT_PTR>(feather), L"Feather");
    POINT pt;
    GetCursorPos(&pt);
    const int id = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, pt.x, pt.y + 4, 0, w->workspace, nullptr);
    DestroyMenu(menu);
    return id;
}

int ContextMenu(tPANCROPWND* w)
{
    if (PanCropWnd_MaskMode(w))
        return MaskContextMenu(w);
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return 0;
    const wchar_t* texts[] = {L"Restore", L"Center", L"Flip Horizontal", L"Flip Vertical", L"Match Output Aspect",
                              L"Match Source Aspect"};
    for (int i = 0; i < 6; ++i)
        AppendMenuW(menu, MF_STRING, PCCMD_RESTORE + i, texts[i]);
    POINT p;
    GetCursorPos(&p);
    const int id = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, p.x, p.y + 4, 0, w->workspace, nullptr);
    DestroyMenu(menu);
    return id;
}

// The view zoomed by a factor (within 12.5 % and 800 %); with a point, the source point under it
// comes to the centre. The view is no edit: nothing goes to the undo list.
void ZoomView(tPANCROPWND* w, const POINT* at, double factor)
{
    tPANCROP* r = PanCropWnd_Record(w);
    tPANCROPVIEW v;
    if (!r || !PanCropWnd_ViewOf(w, &v))
        return;
    const double zoom = std::clamp(r->dZoom * factor, 0.125, 8.0);
    double ox = r->dOffsetX, oy = r->dOffsetY;
    if (at) {
        ox = r->nSourceWidth / 2.0 - (at->x - v.originX) * v.invScaleX;
        oy = r->nSourceHeight / 2.0 - (at->y - v.originY) * v.invScaleY;
    }
    if (zoom == r->dZoom && ox == r->dOffsetX && oy == r->dOffsetY)
        return;
    r->dZoom = zoom;
    r->dOffsetX = ox;
    r->dOffsetY = oy;
    InvalidateRect(w->workspace, nullptr, FALSE);
    PanCropProps_Refresh(w->props);
}

} // namespace

LRESULT CALLBACK PanCropWnd_WorkspaceProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tPANCROPWND* w = PanCropWnd_Get();
    if (!w || w->workspace != hwnd)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (w->bound && !PanCropWnd_Target(w)) {
            // The event went (deleted, or the project closed): the window goes with it.
            w->bound = false;
            CloseItem(w);
        }
        PanCropWnd_FitView(w);
        PanCropWnd_PaintWorkspace(w, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT) {
            POINT p;
            GetCursorPos(&p);
            ScreenToClient(hwnd, &p);
            if (PanCropWnd_MaskMode(w)) {
                const int32_t m = w->dragging ? w->mhit.code : PanCropWnd_MaskHitTest(w, p.x, p.y).code;
                SetCursor(Wnd_SystemCursor(w->maskTool == PCMTOOL_DELETE ? IDC_NO
                                               : m == PCMHIT_ANCHOR ? IDC_SIZEALL
                                               : (m == PCMHIT_IN || m == PCMHIT_OUT || m == PCMHIT_SEGMENT) ? IDC_HAND
                                                                                                              : IDC_CROSS));
                return TRUE;
            }
            const int32_t code = w->dragging ? w->hit : PanCropWnd_HitTest(w, p.x, p.y);
            LPCWSTR cursor = code == PCHIT_MOVE ? IDC_SIZEALL : code == PCHIT_ROTATE ? IDC_CROSS
                             : (code >= PCHIT_CORNER0 && code <= PCHIT_CORNER0 + 3) ? IDC_SIZENWSE
                             : (code >= PCHIT_EDGE0 && code <= PCHIT_EDGE0 + 3) ? ((code - PCHIT_EDGE0) % 2 ? IDC_SIZEWE : IDC_SIZENS)
                             : code == PCHIT_ROTCENTRE ? IDC_HAND : IDC_ARROW;
            SetCursor(Wnd_SystemCursor(cursor));
            return TRUE;
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        if (w->dragging)
            return 0;
        const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
        // The zoom tool zooms in on the button's release.
        if (w->maskTool == PCMTOOL_ZOOM) {
            if (GetFocus() != hwnd)
                SetFocus(hwnd);
            w->zoomPress = true;
            return 0;
        }
        if (PanCropWnd_MaskMode(w)) {
            if (GetFocus() != hwnd)
                SetFocus(hwnd);
            if (PanCropWnd_MaskClick(w, x, y, wParam)) {
                SetCapture(hwnd);
                w->dragging = true;
                w->last = {x, y};
            }
            return 0;
        }
        if (msg == WM_LBUTTONDBLCLK)
            return 0;
        const int32_t code = PanCropWnd_HitTest(w, x, y);
        if (code == PCHIT_NONE)
            return 0;
        if (NK_FAILED(PanCropWnd_OpenEditStep(w, code == PCHIT_PAN ? EDITKIND_PANCROPCHANGE : EDITKIND_PANCROPPOSITIONKEY)))
            return 0;
        w->hit = code;
        if (code == PCHIT_ROTATE) {
            tPANCROPVIEW v;
            tPANCROPKEY k;
            if (PanCropWnd_ViewOf(w, &v) && PanCropWnd_KeyAtCursor(w, &k)) {
                const POINT rc = PanCropWnd_ToWorkspace(v, k.dRotCentreX, k.dRotCentreY);
                w->startAngle = std::atan2(double(y - rc.y), double(x - rc.x));
            }
        }
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        SetCapture(hwnd);
        w->dragging = true;
        w->last = {x, y};
        return 0;
    }
    case WM_MOUSEMOVE:
        if (w->dragging) {
            const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
            if ((x != w->last.x || y != w->last.y) && w->mdrag != PCMDRAG_NONE)
                PanCropWnd_MaskDrag(w, x, y);
            else if (x != w->last.x || y != w->last.y)
                PanCropWnd_Drag(w, x, y);
        }
        return 0;
    case WM_LBUTTONUP:
        if (w->maskTool == PCMTOOL_ZOOM && w->zoomPress) {
            w->zoomPress = false;
            const POINT at = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ZoomView(w, &at, 2);
            return 0;
        }
        PanCropWnd_EndDrag(w);
        return 0;
    case WM_CAPTURECHANGED:
        if (w->dragging && reinterpret_cast<HWND>(lParam) != hwnd)
            PanCropWnd_EndDrag(w);
        return 0;
    case WM_RBUTTONUP: {
        if (w->dragging || !PanCropWnd_Target(w))
            return 0;
        if (w->maskTool == PCMTOOL_ZOOM) {
            const POINT at = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ZoomView(w, &at, 0.5);
            return 0;
        }
        if (const int id = ContextMenu(w))
            SendMessageW(w->main, WM_COMMAND, id, 0);
        return 0;
    }
    case WM_MOUSEWHEEL:
        if (PanCropWnd_Record(w)) {
            const int n = std::abs(GET_WHEEL_DELTA_WPARAM(wParam)) / WHEEL_DELTA;
            ZoomView(w, nullptr, std::pow(GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? 1.05 : 0.95, n));
        }
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (PanCropWnd_OnKey(w, wParam))
            return 0;
        break;
    case WM_GETDLGCODE:
        return DLGC_WANTALLKEYS;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}
