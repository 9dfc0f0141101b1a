// The Track Motion window: the dock item in frame slot 15, the output frame with the track's
// position box at the timeline's cursor, and the fields of that box.
#include "motion/track_motion_wnd.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <new>

#include "motion/motion.h"
#include "motion/motion_dock.h"
#include "model/app_state.h"
#include "model/model_util.h"
#include "model/project.h"
#include "model/segments.h"
#include "model/track.h"
#include "model/track_motion.h"
#include "model/video_ctx.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "timeline/timeline.h"
#include "timeline/window_hooks.h"
#include "include/project.h"
#include "include/track.h"

namespace {

constexpr wchar_t kMainClass[] = L"Tovin.Class.TrackMotion.Main";
constexpr wchar_t kWorkspaceClass[] = L"Tovin.Class.TrackMotion.Workspace";
constexpr uint32_t kFrameSlot = 15;
constexpr int kPaneWidth = 190, kRowHeight = 24, kTop = 8;
constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kPreviewChanged = 0x40000;
constexpr int32_t kKindParent = 10;

enum : UINT { TMWM_REFRESH = WM_APP + 0x12 };

struct tTRACKMOTIONWND {
    tDOCKITEM* item = nullptr;
    HWND host = nullptr, main = nullptr, workspace = nullptr;
    HWND fields[TMFIELD_COUNT] = {};
    WNDPROC fieldProc = nullptr;
    tPROJECT* project = nullptr;
    uint32_t trackId = 0;
    bool parent = false;
    // The drag: its hit, its last point, one edit open from press to release.
    int32_t hit = TMHIT_NONE;
    POINT last = {};
    bool dragging = false, editOpen = false, changed = false;
};

tTRACKMOTIONWND* s_Wnd;

tTRACK* Target(tTRACKMOTIONWND* w)
{
    if (!w || !w->project || w->project != g_CurrentProject)
        return nullptr;
    tTRACK* t = Project_FindTrackById(w->project, w->trackId);
    return t && t->nType == TRACKTYPE_VIDEO ? t : nullptr;
}

tTRACKMOTION* MotionOf(tTRACKMOTIONWND* w, tTRACK* t)
{
    return w->parent ? &t->block.video.parentMotion : &t->block.video.motion;
}

int64_t CursorTime()
{
    int64_t cursor = 0, length = 0;
    if (g_MainTrackView)
        TrackView_GetSelection(g_MainTrackView, &cursor, &length);
    return std::max<int64_t>(0, cursor);
}

bool BoxAtCursor(tTRACKMOTIONWND* w, tBOUNDINGEDITBOX* box, tTRACK** track = nullptr)
{
    tTRACK* t = Target(w);
    if (!t)
        return false;
    TrackMotion_GetBoxAt(box, MotionOf(w, t), w->parent, TRACKMOTION_POSITION, CursorTime(), 0, 0);
    if (track)
        *track = t;
    return true;
}

double AspectOf(tTRACKMOTIONWND* w)
{
    const double a = w->project ? VideoCtx_GetDisplayAspect(w->project, 0) : 0;
    return a > 0 ? a : 4.0 / 3.0;
}

// Workspace pixels per half frame height, and the frame's centre, with the frame at 60 % of the
// workspace.
double Scale(tTRACKMOTIONWND* w, POINT* centre)
{
    RECT c = {};
    if (w->workspace)
        GetClientRect(w->workspace, &c);
    *centre = {c.right / 2, c.bottom / 2};
    return std::max(1.0, 0.3 * std::min(c.right / AspectOf(w), double(c.bottom)));
}

POINT ToWs(tTRACKMOTIONWND* w, double x, double y)
{
    POINT c;
    const double s = Scale(w, &c);
    return {static_cast<LONG>(std::lround(c.x + s * x)), static_cast<LONG>(std::lround(c.y - s * y))};
}

void Corners(tTRACKMOTIONWND* w, const tBOUNDINGEDITBOX& b, POINT out[4])
{
    const double ca = std::cos(b.rotation.z), sa = std::sin(b.rotation.z);
    const double sx[4] = {-1, 1, 1, -1}, sy[4] = {1, 1, -1, -1};
    for (int i = 0; i < 4; ++i) {
        const double x = sx[i] * b.size.x, y = sy[i] * b.size.y;
        out[i] = ToWs(w, b.centre.x + x * ca - y * sa, b.centre.y + x * sa + y * ca);
    }
}

int32_t HitTest(tTRACKMOTIONWND* w, int x, int y)
{
    tBOUNDINGEDITBOX b;
    if (!BoxAtCursor(w, &b))
        return TMHIT_NONE;
    POINT p[4];
    Corners(w, b, p);
    const POINT c = ToWs(w, b.centre.x, b.centre.y);
    double far2 = 0;
    for (int i = 0; i < 4; ++i) {
        const double d2 = double(p[i].x - x) * (p[i].x - x) + double(p[i].y - y) * (p[i].y - y);
        if (d2 <= 49)
            return TMHIT_CORNER + i;
        far2 = std::max(far2, double(p[i].x - c.x) * (p[i].x - c.x) + double(p[i].y - c.y) * (p[i].y - c.y));
    }
    // Inside the turned box: the point in the box's own axes.
    POINT o;
    const double s = Scale(w, &o);
    const double ux = (x - c.x) / s, uy = -(y - c.y) / s;
    const double ca = std::cos(b.rotation.z), sa = std::sin(b.rotation.z);
    const double bx = ux * ca + uy * sa, by = -ux * sa + uy * ca;
    if (std::fabs(bx) <= std::fabs(b.size.x) && std::fabs(by) <= std::fabs(b.size.y))
        return TMHIT_MOVE;
    const double d2 = double(x - c.x) * (x - c.x) + double(y - c.y) * (y - c.y);
    return d2 < 1.21 * far2 ? TMHIT_ROTATE : TMHIT_NONE;
}

// ---- edits ----

void Refresh(tTRACKMOTIONWND* w, bool allFields = false);

NKRESULT BeginEdit(tTRACKMOTIONWND* w)
{
    tTRACK* t = Target(w);
    if (!t)
        return NK_E_UNEXPECTED;
    NKRESULT hr = EditTx_Begin(w->project, EDITKIND_TRACKMOTIONKEYFRAME, nullptr);
    if (NK_FAILED(hr))
        return hr;
    hr = EditTx_SaveTrack(w->project, t, UNDOSAVE_VIDEOBLOCK, 0);
    if (NK_FAILED(hr)) {
        EditTx_End(w->project, 1);
        return hr;
    }
    w->editOpen = true;
    w->changed = false;
    return NK_S_OK;
}

void EndEdit(tTRACKMOTIONWND* w)
{
    if (!w->editOpen)
        return;
    if (w->changed)
        EditTx_MarkDirty(w->project);
    (void)EditTx_End(w->project, w->changed ? 0 : 1);
    w->editOpen = w->changed = false;
}

void StoreBox(tTRACKMOTIONWND* w, const tBOUNDINGEDITBOX& box)
{
    tTRACK* t = Target(w);
    if (!t)
        return;
    (void)TrackMotion_SetBoxAt(MotionOf(w, t), TRACKMOTION_POSITION, CursorTime(), &box, 0);
    t->nChangeCount = Model_BumpCounter(t->nChangeCount, 1);
    Model_OrChanges(w->project, PRJCHG_EVENT);
    (void)Track_BuildSegments(t, 1);
    App_OrChanges(&g_PendingChanges, kPreviewChanged);
    w->changed = true;
}

void Drag(tTRACKMOTIONWND* w, int x, int y)
{
    tBOUNDINGEDITBOX b;
    if (!BoxAtCursor(w, &b))
        return;
    POINT o;
    const double s = Scale(w, &o);
    if (w->hit == TMHIT_MOVE) {
        b.centre.x += (x - w->last.x) / s;
        b.centre.y -= (y - w->last.y) / s;
    } else if (w->hit >= TMHIT_CORNER && w->hit < TMHIT_CORNER + 4) {
        // The corner follows the mouse; the opposite one stays where it mirrors it about the centre.
        const POINT c = ToWs(w, b.centre.x, b.centre.y);
        const double ux = (x - c.x) / s, uy = -(y - c.y) / s;
        const double ca = std::cos(b.rotation.z), sa = std::sin(b.rotation.z);
        b.size.x = std::max(0.01, std::fabs(ux * ca + uy * sa));
        b.size.y = std::max(0.01, std::fabs(-ux * sa + uy * ca));
    } else if (w->hit == TMHIT_ROTATE) {
        const POINT c = ToWs(w, b.centre.x, b.centre.y);
        const double before = std::atan2(-(w->last.y - c.y), double(w->last.x - c.x));
        const double after = std::atan2(-(y - c.y), double(x - c.x));
        double delta = after - before;
        while (delta <= -kPi)
            delta += 2 * kPi;
        while (delta > kPi)
            delta -= 2 * kPi;
        b.rotation.z += delta;
    } else {
        return;
    }
    w->last = {x, y};
    StoreBox(w, b);
    Refresh(w);
}

// ---- fields ----

constexpr const wchar_t* kFieldNames[TMFIELD_COUNT] = {L"X:", L"Y:", L"Width:", L"Height:", L"Angle:"};

double OutputHeight(tTRACKMOTIONWND* w)
{
    SIZE size = {};
    tVIDEOFORMATDESC timing = {};
    if (w->project)
        VideoCtx_GetFormat(w->project, 0, nullptr, &timing, &size);
    return size.cy > 0 ? size.cy : 480;
}

void FillFields(tTRACKMOTIONWND* w, bool all)
{
    tBOUNDINGEDITBOX b;
    const bool have = BoxAtCursor(w, &b);
    const double h = OutputHeight(w);
    const double values[TMFIELD_COUNT] = {b.centre.x * h / 2, b.centre.y * h / 2, 2 * b.size.x * h / 2,
                                          2 * b.size.y * h / 2, b.rotation.z * 180 / kPi};
    for (int i = 0; i < TMFIELD_COUNT; ++i) {
        if (!w->fields[i] || (!all && GetFocus() == w->fields[i]))
            continue;
        wchar_t text[64] = L"";
        if (have)
            swprintf(text, 64, L"%.1f", values[i]);
        SetWindowTextW(w->fields[i], text);
        EnableWindow(w->fields[i], have);
    }
}

// A typed value: one undo step; what is no number, or a size below a pixel, changes nothing.
void ApplyField(tTRACKMOTIONWND* w, int index)
{
    wchar_t text[64] = L"";
    GetWindowTextW(w->fields[index], text, 64);
    wchar_t* end = nullptr;
    const double value = std::wcstod(text, &end);
    while (end && *end == L' ')
        ++end;
    tBOUNDINGEDITBOX b;
    const double h = OutputHeight(w);
    bool ok = end && end != text && *end == 0 && std::isfinite(value) && std::fabs(value) < 1e6 && BoxAtCursor(w, &b);
    if (ok) {
        switch (index) {
        case 0: b.centre.x = value * 2 / h; break;
        case 1: b.centre.y = value * 2 / h; break;
        case 2: ok = value >= 1; b.size.x = value / h; break;
        case 3: ok = value >= 1; b.size.y = value / h; break;
        default: b.rotation.z = value * kPi / 180; break;
        }
    }
    if (ok && NK_SUCCEEDED(BeginEdit(w))) {
        StoreBox(w, b);
        EndEdit(w);
    } else if (!ok) {
        MessageBeep(MB_ICONEXCLAMATION);
    }
    Refresh(w, true);
    SendMessageW(w->fields[index], EM_SETSEL, 0, -1);
}

LRESULT CALLBACK FieldProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tTRACKMOTIONWND* w = s_Wnd;
    if (!w || !w->fieldProc)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    const int index = GetDlgCtrlID(hwnd) - TMFIELD_X;
    if (msg == WM_KEYDOWN && wParam == VK_RETURN && index >= 0 && index < TMFIELD_COUNT) {
        ApplyField(w, index);
        return 0;
    }
    if (msg == WM_CHAR && wParam == L'\r')
        return 0;
    return CallWindowProcW(w->fieldProc, hwnd, msg, wParam, lParam);
}

// ---- painting ----

void Refresh(tTRACKMOTIONWND* w, bool allFields)
{
    if (!w)
        return;
    if (w->workspace) {
        InvalidateRect(w->workspace, nullptr, FALSE);
        UpdateWindow(w->workspace);
    }
    FillFields(w, allFields);
}

void Paint(tTRACKMOTIONWND* w, HDC target)
{
    MotionDock_PaintBuffered(w->workspace, target, [&](HDC dc, const RECT& c) {
        FillRect(dc, &c, GetSysColorBrush(COLOR_APPWORKSPACE));
        tBOUNDINGEDITBOX b;
        if (!BoxAtCursor(w, &b))
            return;
        const double a = AspectOf(w);
        const POINT tl = ToWs(w, -a, 1), br = ToWs(w, a, -1);
        const RECT frame = {tl.x, tl.y, br.x, br.y};
        FillRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        POINT p[5];
        Corners(w, b, p);
        p[4] = p[0];
        HPEN pen = CreatePen(PS_DOT, 1, RGB(255, 255, 255));
        HGDIOBJ oldPen = SelectObject(dc, pen);
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        SetBkColor(dc, RGB(0, 0, 0));
        Polyline(dc, p, 5);
        // The side that is up in the box.
        const POINT top = {(p[0].x + p[1].x) / 2, (p[0].y + p[1].y) / 2}, centre = ToWs(w, b.centre.x, b.centre.y);
        MoveToEx(dc, centre.x, centre.y, nullptr);
        LineTo(dc, top.x, top.y);
        for (int i = 0; i < 4; ++i) {
            const RECT h = {p[i].x - 4, p[i].y - 4, p[i].x + 5, p[i].y + 5};
            FillRect(dc, &h, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        }
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        DeleteObject(pen);
    });
}

void EndDrag(tTRACKMOTIONWND* w)
{
    if (!w->dragging)
        return;
    w->dragging = false;
    w->hit = TMHIT_NONE;
    if (GetCapture() == w->workspace)
        ReleaseCapture();
    EndEdit(w);
    Refresh(w);
}

LRESULT CALLBACK WorkspaceProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tTRACKMOTIONWND* w = s_Wnd;
    if (!w || w->workspace != hwnd)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (w->trackId && !Target(w)) {
            // The track went: so does the window.
            w->trackId = 0;
            PostMessageW(w->host, WM_CLOSE, 0, 0);
        }
        Paint(w, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_LBUTTONDOWN: {
        const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
        const int32_t hit = w->dragging ? TMHIT_NONE : HitTest(w, x, y);
        if (hit == TMHIT_NONE || NK_FAILED(BeginEdit(w)))
            return 0;
        w->hit = hit;
        w->dragging = true;
        w->last = {x, y};
        SetFocus(hwnd);
        SetCapture(hwnd);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (w->dragging && (GET_X_LPARAM(lParam) != w->last.x || GET_Y_LPARAM(lParam) != w->last.y))
            Drag(w, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_LBUTTONUP:
        EndDrag(w);
        return 0;
    case WM_CAPTURECHANGED:
        if (w->dragging && reinterpret_cast<HWND>(lParam) != hwnd)
            EndDrag(w);
        return 0;
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT) {
            POINT p;
            GetCursorPos(&p);
            ScreenToClient(hwnd, &p);
            const int32_t hit = w->dragging ? w->hit : HitTest(w, p.x, p.y);
            SetCursor(LoadCursorW(nullptr, hit == TMHIT_MOVE ? IDC_SIZEALL : hit == TMHIT_ROTATE ? IDC_CROSS
                                           : hit != TMHIT_NONE ? IDC_SIZENWSE : IDC_ARROW));
            return TRUE;
        }
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tTRACKMOTIONWND* w = s_Wnd;
    if (!w)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_CREATE: {
        w->main = hwnd;
        HINSTANCE instance = GetModuleHandleW(nullptr);
        HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        for (int i = 0; i < TMFIELD_COUNT; ++i) {
            const int y = kTop + i * kRowHeight;
            HWND label = CreateWindowExW(0, L"STATIC", kFieldNames[i], WS_CHILD | WS_VISIBLE, 6, y + 3, 70, kRowHeight - 6,
                                         hwnd, nullptr, instance, nullptr);
            w->fields[i] = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
                                           80, y, kPaneWidth - 90, kRowHeight - 3, hwnd,
                                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(TMFIELD_X + i)), instance, nullptr);
            if (!label || !w->fields[i])
                return -1;
            SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
            SendMessageW(w->fields[i], WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
            w->fieldProc = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(w->fields[i], GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FieldProc)));
        }
        w->workspace = CreateWindowExW(0, kWorkspaceClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, hwnd, nullptr,
                                       instance, nullptr);
        return w->workspace ? 0 : -1;
    }
    case WM_SIZE:
        if (w->workspace)
            MoveWindow(w->workspace, kPaneWidth, 0, std::max(0, LOWORD(lParam) - kPaneWidth), HIWORD(lParam), TRUE);
        return 0;
    case WM_ERASEBKGND: {
        RECT c;
        GetClientRect(hwnd, &c);
        FillRect(reinterpret_cast<HDC>(wParam), &c, GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    case TMWM_REFRESH:
        Refresh(w);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// ---- the dock item ----

tTRACKMOTIONWND* Of(tDOCKITEM* item)
{
    return s_Wnd && s_Wnd->item == item ? s_Wnd : nullptr;
}

LRESULT ClientProc(tDOCKITEM* item, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tTRACKMOTIONWND* w = Of(item);
    HWND hwnd = WindowHook_DockItemWindow(item);
    if (!w)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_CREATE:
        w->host = hwnd;
        MotionDock_CreateMain(hwnd, kMainClass);
        return w->main ? 0 : -1;
    case WM_SIZE:
        if (w->main)
            MoveWindow(w->main, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        return 0;
    case WM_DESTROY:
        EndDrag(w);
        EndEdit(w);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void OnReparent(tDOCKITEM* item, HWND host)
{
    tTRACKMOTIONWND* w = Of(item);
    if (!w || !host)
        return;
    w->host = host;
    MotionDock_Reparent(w->main, host);
}

NKRESULT OnCreate(tDOCKITEM* item, WINDOWPLACEMENT*, void*)
{
    if (s_Wnd)
        return NK_E_FAIL;
    if (!MotionDock_RegisterClasses(kMainClass, MainProc, kWorkspaceClass, WorkspaceProc))
        return NK_E_FAIL;
    auto* w = new (std::nothrow) tTRACKMOTIONWND();
    if (!w)
        return NK_E_OUTOFMEMORY;
    w->item = item;
    s_Wnd = w;
    return NK_S_OK;
}

void OnDestroy(tDOCKITEM* item)
{
    tTRACKMOTIONWND* w = Of(item);
    if (!w)
        return;
    EndEdit(w);
    s_Wnd = nullptr;
    delete w;
    MotionDock_UnregisterClasses(kMainClass, kWorkspaceClass);
}

const tDOCKITEMOPS kOps = {ClientProc, OnReparent, OnCreate, OnDestroy, nullptr, nullptr, nullptr, nullptr};

} // namespace

NKRESULT TrackMotionWnd_Show(int32_t kind, tTRACK* track, int32_t, const RECT*)
{
    if (!track || track->nType != TRACKTYPE_VIDEO || !g_CurrentProject || (kind != 2 && kind != kKindParent))
        return NK_E_INVALIDARG;
    tTRACKMOTIONWND* w = s_Wnd;
    if (!w) {
        tDOCKITEM* item = MotionDock_Create(&kOps, L"Track Motion", kFrameSlot, 560, 360);
        w = item ? Of(item) : nullptr;
        if (!w || !w->main)
            return NK_E_FAIL;
    }
    EndDrag(w);
    w->project = g_CurrentProject;
    w->trackId = track->dwId;
    w->parent = kind == kKindParent;
    if (w->host)
        SetWindowPos(w->host, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
    Refresh(w, true);
    return NK_S_OK;
}

void TrackMotionWnd_OnChange(uint32_t, uint32_t projectChanges)
{
    if (s_Wnd && s_Wnd->main && projectChanges)
        PostMessageW(s_Wnd->main, TMWM_REFRESH, 0, 0);
}

void TrackMotionWnd_ReleaseTarget(tDOCKITEM* item)
{
    // The track is found again by its id at every use: only a drag has to end.
    if (tTRACKMOTIONWND* w = Of(item))
        EndDrag(w);
}

void TrackMotionWnd_Close()
{
    if (s_Wnd && s_Wnd->host)
        DestroyWindow(s_Wnd->host);
}

HWND TrackMotionWnd_GetWorkspace() { return s_Wnd ? s_Wnd->workspace : nullptr; }
HWND TrackMotionWnd_GetField(int32_t index)
{
    return s_Wnd && index >= 0 && index < TMFIELD_COUNT ? s_Wnd->fields[index] : nullptr;
}
tTRACK* TrackMotionWnd_GetTarget() { return Target(s_Wnd); }
POINT TrackMotionWs_ToWorkspace(double x, double y) { return s_Wnd ? ToWs(s_Wnd, x, y) : POINT{}; }
int32_t TrackMotionWs_HitTest(int x, int y) { return s_Wnd ? HitTest(s_Wnd, x, y) : TMHIT_NONE; }
