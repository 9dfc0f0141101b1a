// The Event Pan/Crop window's context menu commands, its refresh and the workspace's painting.
#include "motion/pancrop_wnd_internal.h"

#include <cmath>

#include "motion/motion_keys.h"
#include "model/app_state.h"
#include "model/segments.h"
#include "model/video_ctx.h"
#include "persist/undo_ids.h"
#include "video/video_engine.h"

namespace {

// ---- the context menu's commands ----

void MirrorAngle(double* a)
{
    if (*a == 0)
        return;
    // Whole turns (n) and the rest are split so that the mirrored angle is the equivalent of -a
    // nearest to the old value, never more than half a turn away. In degrees: 30 becomes -30, 200
    // becomes 160, and 300 becomes 420 rather than 60. Negative angles go the same way with the
    // sign flipped.
    const double s = *a < 0 ? -1 : 1, m = std::fabs(*a);
    const double n = std::floor(m / (2 * kPi)) * 2 * kPi, rest = m - n;
    *a = rest <= kPi / 2 ? s * (n - rest) : rest <= 3 * kPi / 2 ? s * (n + 2 * kPi - rest) : s * (n + 4 * kPi - rest);
}

} // namespace

void PanCropWnd_Command(tPANCROPWND* w, int id)
{
    tPANCROPKEY k;
    tPANCROP* r = nullptr;
    if (!PanCropWnd_KeyAtCursor(w, &k, &r))
        return;
    // The key is in square pixels, so the source width is scaled by the pixel aspect while the
    // height stays as it is.
    const double aspect = PanCropWnd_AspectOf(r), W = r->nSourceWidth * aspect, H = r->nSourceHeight;
    double ratio = 0;
    switch (id) {
    case PCCMD_RESTORE:
        PanCropKey_Init(&k, r->nSourceWidth, r->nSourceHeight, k.h.nTime);
        PanCropKey_ToSquarePixels(&k, aspect);
        break;
    case PCCMD_CENTER: {
        // The rotation centre moves by the same amount as the box, so the pivot keeps its place
        // relative to it. In a 1920 x 1080 source, a centre at (900, 500) shifts both by (60, 40).
        const double mx = W / 2 - k.dCentreX, my = H / 2 - k.dCentreY;
        k.dCentreX += mx;
        k.dCentreY += my;
        k.dRotCentreX += mx;
        k.dRotCentreY += my;
        break;
    }
    case PCCMD_FLIPH:
        // A negative width marks the flip. The centre is reflected about the rotation centre, so
        // with the pivot at 960 a centre at 900 goes to 1020, and the angle is mirrored to match.
        k.dWidth = -k.dWidth;
        k.dCentreX = 2 * k.dRotCentreX - k.dCentreX;
        MirrorAngle(&k.dAngle);
        break;
    case PCCMD_FLIPV:
        k.dHeight = -k.dHeight;
        k.dCentreY = 2 * k.dRotCentreY - k.dCentreY;
        MirrorAngle(&k.dAngle);
        break;
    case PCCMD_MATCHOUTPUT: {
        tVIDEOFORMATDESC timing = {};
        SIZE size = {};
        VideoCtx_GetFormat(w->project, Project_GetVideoCtxIndex(w->project, 0), nullptr, &timing, &size);
        // Without an output height there is no ratio to divide out. Returning here leaves the key
        // untouched and opens no edit step.
        if (size.cy == 0)
            return;
        ratio = size.cx * (timing.dPixelAspect > 0 ? timing.dPixelAspect : 1.0) / (size.cy * aspect);
        break;
    }
    case PCCMD_MATCHSOURCE:
        if (r->nSourceHeight == 0)
            return;
        ratio = double(r->nSourceWidth) / r->nSourceHeight;
        break;
    default:
        return;
    }
    if (id == PCCMD_MATCHOUTPUT || id == PCCMD_MATCHSOURCE) {
        if (ratio == 1.0 || std::fabs(ratio) <= 0.001)
            return;
        // The shown box is in display units: the ratio is of display widths.
        ratio *= aspect;
        const double bw = std::fabs(k.dWidth), bh = std::fabs(k.dHeight);
        // The new box is fitted inside the old one: one side is kept and the other shrinks. With a
        // ratio of 16:9 a 1000 x 1000 box becomes 1000 x 562.5, and a 1000 x 400 box becomes about
        // 711 x 400.
        if (ratio * bh > bw) {
            k.dWidth = bw;
            k.dHeight = bw / ratio;
        } else {
            k.dWidth = ratio * bh;
            k.dHeight = bh;
        }
    }
    // Opened only once the new key is complete, so the early returns above leave no step behind.
    if (NK_FAILED(PanCropWnd_OpenEditStep(w, EDITKIND_PANCROPPOSITIONKEY)))
        return;
    PanCropWnd_StoreKey(w, k);
    PanCropWnd_CloseEditStep(w);
    PanCropWnd_Refresh(w);
}

namespace {

// ---- refresh and paint ----

// The property list shows the groups of the record's mode, filled from the record.
void SyncProps(tPANCROPWND* w)
{
    if (!w->props)
        return;
    PanCropProps_SetMode(w->props, PanCropWnd_MaskMode(w), &g_PanCropGroupState);
    PanCropProps_Refresh(w->props);
}

} // namespace

void PanCropWnd_Refresh(tPANCROPWND* w)
{
    if (!w)
        return;
    if (w->main)
        InvalidateRect(w->main, nullptr, FALSE);
    if (w->workspace) {
        // UpdateWindow paints at once instead of waiting for the message queue to run empty, so
        // the workspace keeps up with the mouse during a drag.
        InvalidateRect(w->workspace, nullptr, FALSE);
        UpdateWindow(w->workspace);
    }
    SyncProps(w);
    PanCropWnd_UpdateToolbar(w);
    PanCropWnd_SyncPresets(w);
    if (w->strip)
        KeyframeStrip_InvalidateKeys(w->strip);
    App_OrChanges(&g_PendingChanges, kPreviewChanged);
}

// The strip over the window's event, found again by its id (undo makes events anew).
void PanCropWnd_BindStrip(tPANCROPWND* w, bool force)
{
    if (!w->strip)
        return;
    tEVENT* e = PanCropWnd_Target(w);
    tPANCROP* r = e ? Event_GetPanCrop(e, 1) : nullptr;
    // The source is set again only if the event's address has changed. A caller that changed
    // something else, such as the current list, has to pass force.
    if (!force && w->strip->source.owner == e)
        return;
    tKEYFRAMESOURCE src;
    PanCropKeys_InitSource(&src, r ? e : nullptr);
    // The strip shows the keys of the list being edited, so a change of nCurrentList needs a new
    // binding.
    if (r)
        src.index = r->nCurrentList;
    KeyframeStrip_SetSource(w->strip, &src);
    if (r)
        KeyframeStrip_SetCursorTime(w->strip, PanCropWnd_CursorOf(r, e), 0);
}

namespace {

// The event's source frame at the cursor, kept while the cursor shows the same time.
bool FetchFrame(tPANCROPWND* w, tEVENT* e, tPANCROP* r)
{
    const int32_t W = r->nSourceWidth, H = r->nSourceHeight;
    // Frames of more than 16,777,216 pixels are not fetched: 4096 x 4096 just passes, 7680 x 4320
    // does not. The product is taken in 64 bits so that it cannot overflow before the test.
    if (W <= 0 || H <= 0 || int64_t(W) * H > 16 * 1024 * 1024)
        return false;
    const int64_t t = PanCropWnd_CursorOf(r, e);
    if (W == w->frameW && H == w->frameH && t == w->frameTime)
        return true;
    w->frame.assign(size_t(W) * H, 0);
    w->frameW = W;
    w->frameH = H;
    // Marked as not fetched until the drawing succeeds, so a blank buffer left by a failure is not
    // taken for the frame at this time.
    w->frameTime = -1;
    int64_t media = 0;
    Event_MapToSourceFrame(w->project, e, t, nullptr, nullptr, nullptr, nullptr, &media);
    BITMAPINFOHEADER bih = {sizeof(bih), W, H, 1, 32, BI_RGB};
    if (NK_FAILED(VideoEngine_DrawSourceFrame(w->project, e, std::max<int64_t>(0, media), &bih, w->frame.data(),
                                              nullptr, 0, -1, 0, 0)))
        return false;
    w->frameTime = t;
    return true;
}

void DrawBox(tPANCROPWND* w, HDC dc, const tPANCROPVIEW& v)
{
    tPANCROPKEY k;
    if (!PanCropWnd_KeyAtCursor(w, &k))
        return;
    double c[4][2];
    PanCropKey_GetCorners(&k, c);
    POINT p[5];
    for (int i = 0; i < 4; ++i)
        p[i] = PanCropWnd_ToWorkspace(v, c[i][0], c[i][1]);
    // Repeating the first corner closes the outline and lets the loop below take p[i + 1] for the
    // fourth side as well.
    p[4] = p[0];
    HPEN dotted = CreatePen(PS_DOT, 1, RGB(255, 255, 255));
    HGDIOBJ oldPen = SelectObject(dc, dotted);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    SetBkColor(dc, RGB(0, 0, 0));
    // In opaque mode GDI fills the gaps of a dotted pen with the background colour, so the white
    // and black dots show up on light and dark pictures alike.
    SetBkMode(dc, OPAQUE);
    Polyline(dc, p, 5);
    const POINT rc = PanCropWnd_ToWorkspace(v, k.dRotCentreX, k.dRotCentreY);
    double far2 = 0;
    for (int i = 0; i < 4; ++i)
        far2 = std::max(far2, double(p[i].x - rc.x) * (p[i].x - rc.x) + double(p[i].y - rc.y) * (p[i].y - rc.y));
    // The ring clears the farthest corner by a tenth: with that corner 100 pixels from the
    // rotation centre, the radius is 110. It therefore grows and shrinks with the box on screen.
    const int ring = static_cast<int>(std::lround(1.1 * std::sqrt(far2)));
    Ellipse(dc, rc.x - ring, rc.y - ring, rc.x + ring + 1, rc.y + ring + 1);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    HBRUSH light = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    for (int i = 0; i < 4; ++i) {
        const RECT h = {p[i].x - 4, p[i].y - 4, p[i].x + 5, p[i].y + 5};
        FillRect(dc, &h, light);
        FrameRect(dc, &h, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        // Corners get filled squares of 9 pixels, the middles of the sides hollow ones of 7.
        const POINT m = {(p[i].x + p[i + 1].x) / 2, (p[i].y + p[i + 1].y) / 2};
        const RECT e = {m.x - 3, m.y - 3, m.x + 4, m.y + 4};
        FrameRect(dc, &e, light);
    }
    const POINT bc = PanCropWnd_ToWorkspace(v, k.dCentreX, k.dCentreY);
    SelectObject(dc, GetStockObject(WHITE_PEN));
    // The box centre is drawn as a hollow circle because the null brush is still selected. The
    // rotation centre gets the white brush just after, which tells the two apart.
    Ellipse(dc, bc.x - 4, bc.y - 4, bc.x + 5, bc.y + 5);
    SelectObject(dc, light);
    Ellipse(dc, rc.x - 4, rc.y - 4, rc.x + 5, rc.y + 5);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(dotted);
}

} // namespace

void PanCropWnd_PaintWorkspace(tPANCROPWND* w, HDC target)
{
    MotionDock_PaintBuffered(w->workspace, target, [&](HDC dc, const RECT& c) {
        tEVENT* e = nullptr;
        tPANCROP* r = PanCropWnd_Record(w, &e);
        tPANCROPVIEW v;
        // Without a record or a usable view there is nothing to place, so the area is filled with
        // plain grey. Both branches cover the whole client area.
        if (!r || !PanCropWnd_ViewOf(w, &v)) {
            HBRUSH grey = CreateSolidBrush(RGB(0xC0, 0xC0, 0xC0));
            FillRect(dc, &c, grey);
            DeleteObject(grey);
            return;
        }
        FillRect(dc, &c, GetSysColorBrush(COLOR_APPWORKSPACE));
        const POINT a = PanCropWnd_ToWorkspace(v, 0, 0);
        // The width is multiplied by the pixel aspect because PanCropWnd_ToWorkspace is given
        // square-pixel coordinates, as it is for the box's corners.
        const POINT b = PanCropWnd_ToWorkspace(v, r->nSourceWidth * v.aspect, r->nSourceHeight);
        const RECT f = {a.x, a.y, b.x, b.y};
        if (FetchFrame(w, e, r)) {
            // The header has the same size, depth and positive height as the one the frame was
            // drawn with, so rows are read in the order they were written.
            BITMAPINFOHEADER bih = {sizeof(bih), w->frameW, w->frameH, 1, 32, BI_RGB};
            SetStretchBltMode(dc, COLORONCOLOR);
            StretchDIBits(dc, f.left, f.top, f.right - f.left, f.bottom - f.top, 0, 0, w->frameW, w->frameH,
                          w->frame.data(), reinterpret_cast<BITMAPINFO*>(&bih), DIB_RGB_COLORS, SRCCOPY);
        } else {
            HBRUSH grey = CreateHatchBrush(HS_DIAGCROSS, RGB(0x80, 0x80, 0x80));
            FillRect(dc, &f, grey);
            DeleteObject(grey);
        }
        // FrameRect leaves out the right and bottom edge, so the extra pixel puts those two lines
        // just outside the picture instead of over its last column and row.
        const RECT edge = {f.left, f.top, f.right + 1, f.bottom + 1};
        FrameRect(dc, &edge, GetSysColorBrush(COLOR_3DDKSHADOW));
        if (r->nCurrentList == PANCROPLIST_MASK)
            PanCropWnd_DrawMask(w, dc, v);
        else
            DrawBox(w, dc, v);
    });
}
