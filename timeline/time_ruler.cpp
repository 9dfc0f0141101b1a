// The time ruler: where its ticks go and how far apart in every time format, how it paints and
// pans, its format menu, grid snapping, and the cursor and selection callbacks of the edit tools.
#include "timeline/time_ruler.h"

#include "timeline/inplace_edit.h"

#include "timeline/displaylist.h"

#include <math.h>
#include <string.h>
#include <wchar.h>
#include <windowsx.h>

#include <algorithm>

#include "editing/snap.h"
#include "framework/skin.h"
#include "include/prefs.h"
#include "model/app_state.h"
#include "editing/editing.h"
#include "include/media.h"
#include "media/media.h"
#include "model/project.h"
#include "model/video_ctx.h"
#include "nkhelp.h"
#include "nkkernel.h"
#include "nklist.h"
#include "nktime.h"
#include "nkui.h"
#include "timeline/trackview.h"

namespace {

const int kLabelFont = 110;
// View state bit: the ruler's drag is armed.
const uint32_t kRulerArmed = 0x800;
enum : int { kModeIdle = 0, kModePressed = 1, kModePan = 4 };

int64_t Power10(int k)
{
    int64_t v = 1;
    for (int i = 0; i < k && v < ((int64_t)1 << 60) / 10; ++i)
        v *= 10;
    return v;
}

double FramesPerSecond(const tTIMEFORMAT& f)
{
    return f.dFrameRate > 0 ? f.dFrameRate : 30.0;
}

// A clock row: the split of the minimum by the kernel at fps (SMPTE types at their own rates).
double ClockOf(double m, int smpteType, double fps, int* n)
{
    tNKHMSF f = {};
    f.nType = smpteType;
    if (smpteType == NKSMPTE_CLOCK)
        NkNanoTimeToHMSF((int64_t)m, &f, fps);
    else
        NKSMPTE_NanoToSMPTE((int64_t)m, &f);
    return Ruler_ClockTickSpacing(f.nHours, f.nMinutes, f.nSeconds, f.nFrames, fps, n) * 1e7;
}

void Capture(tTRACKVIEW* view)
{
    if (view->hwnd)
        SetCapture(view->hwnd);
}

void Release(tTRACKVIEW* view)
{
    if (view->hwnd && GetCapture() == view->hwnd)
        ReleaseCapture();
}

const RECT* TrackAreaRect(const tTRACKVIEW* view)
{
    return &view->panes[TVP_TRACKAREA]->rect;
}

void ArmAutoScroll(tTRACKVIEW* view, tTVPANE* pane, int x, int y)
{
    if (!pane)
        pane = view->panes[TVP_TRACKAREA];
    RECT inset = {-5, pane->height, -5, pane->height};
    TrackView_StartAutoScroll(view, x, y, &pane->rect, &inset, 9);
}

// The label of a time in the view's format: sample counts are turned into time first.
int LabelOf(const tTRACKVIEW* view, const tTVPANE* pane, int64_t t, uint32_t flag, wchar_t* text)
{
    if (pane && (pane->flags & TRF_SAMPLES) && view->timeFormat.nSampleRate > 0)
        t = (int64_t)((double)t * 1e7 / view->timeFormat.nSampleRate);
    return NkNanoTimeToTextN(text, NKTIME_MAXCHARS, &view->timeFormat, t, flag);
}

} // namespace

double Ruler_DecimalTickSpacing(double x, int* divisions)
{
    int n = 10;
    double s = 1;
    if (x > 0) {
        const double a = log10(x);
        const int k = (int)a;
        const double base = k >= 0 ? (double)Power10(k) : pow(10.0, k);
        const int f = (int)(a * 100 - (double)(int)a * 100);
        if (f >= 80) {
            s = 10 * base;
            n = 10;
        } else if (f >= 40) {
            s = 5 * base;
            n = 5;
        } else if (f >= 10) {
            s = 2 * base;
            n = 20;
        } else {
            s = base;
            n = 10;
        }
    }
    if (s < 1)
        s = 1;
    if (divisions)
        *divisions = n;
    return s;
}

double Ruler_ClockTickSpacing(int h, int min, int s, int fr, double fps, int* divisions)
{
    if (h > 0) {
        if (min > 20)
            ++h;
        min = s = fr = 0;
        if (h >= 14)
            h = 24;
        else if (h >= 7)
            h = 12;
        else if (h >= 5)
            h = 6;
        else if (h >= 3)
            h = 4;
    } else if (min > 0) {
        if (s > 20)
            ++min;
        s = fr = 0;
        if (min >= 41) {
            h = 1;
            min = 0;
        } else if (min >= 26) {
            min = 30;
        } else if (min >= 11) {
            min = 15;
        } else if (min >= 6) {
            min = 10;
        } else if (min >= 3) {
            min = 5;
        }
    } else if (s > 0) {
        if (fr >= (int)(fps * 0.25))
            ++s;
        fr = 0;
        if (s >= 41) {
            min = 1;
            s = 0;
        } else if (s >= 26) {
            s = 30;
        } else if (s >= 11) {
            s = 15;
        } else if (s >= 6) {
            s = 10;
        } else if (s >= 3) {
            s = 5;
        }
    } else if (fr > (int)(fps * 0.6)) {
        s = 1;
        fr = 0;
    } else if (fps > 40) {
        static const double kSteps[][2] = {{0.25, 0.5},   {0.12, 0.2},   {0.065, 0.1},  {0.025, 0.05},
                                           {0.012, 0.02}, {0.0065, 0.01}, {0.0025, 0.005}};
        for (const auto& step : kSteps)
            if (fr > (int)(fps * step[0])) {
                fr = (int)(fps * step[1]);
                break;
            }
        if (fr < 1)
            fr = 1;
    } else {
        if (fr >= 11)
            fr = (int)((fps + 0.05) * 0.5);
        else if (fr >= 6)
            fr = 10;
        else if (fr >= 3)
            fr = (int)floor(fps + 0.5) == 24 ? 4 : 5;
        else if (fr == 0)
            fr = 1;
    }
    double seconds = 3600.0 * h + 60.0 * min + s;
    if (fps > 1)
        seconds += fr / fps;
    int n;
    if (s > 0) {
        n = s;
    } else if (min > 0) {
        n = min;
    } else if (h > 0) {
        n = h;
    } else {
        n = fr;
        while (n > 20 && n % 5 == 0)
            n /= 5;
    }
    if (divisions)
        *divisions = n;
    return seconds;
}

double Ruler_MeasureTickSpacing(const tTRACKVIEW* view, double m, int* divisions, uint32_t* labelFlag)
{
    tTIMEFORMAT f = view->timeFormat;
    f.nOffset = 0;
    tNKMEASURES ms = {};
    NkNanoTimeToMeasures((int64_t)m, &f, &ms);
    const int tpb = ms.nTicksPerBeat > 0 ? ms.nTicksPerBeat : NKTIME_TICKSPERBEAT;
    int beatsPerMeasure = (int)(f.nTimeSignature >> 16);
    if (beatsPerMeasure <= 0)
        beatsPerMeasure = 4;
    const double tempo = f.dTempo > 0 ? f.dTempo : 120.0;
    int measures = 0, beats = 0, ticks = 0, n;
    uint32_t c = 1;
    if (ms.nMeasure > 0) {
        const int v = ms.nBeat > 1 ? ms.nMeasure + 1 : ms.nMeasure;
        int p = 1;
        while (p * 2 <= v)
            p *= 2;
        measures = 2 * p;
        n = 4;
    } else if (ms.nBeat > 0) {
        beats = ms.nTick > 1 ? ms.nBeat + 1 : ms.nBeat;
        n = beats;
    } else if (ms.nTick > tpb / 2) {
        beats = 1;
        n = 4;
    } else {
        ticks = ms.nTick;
        if (ticks > 16 && (ticks & 1))
            ++ticks;
        if (ticks < 1)
            ticks = 1;
        n = ticks;
        c = 0;
    }
    if (divisions)
        *divisions = n;
    if (labelFlag)
        *labelFlag = c;
    return ((double)ticks / tpb + (double)beatsPerMeasure * measures + beats) / tempo * 60.0 * 1e7;
}

double Ruler_TickSpacing(tTRACKVIEW* view, HDC dc, int* divisions, uint32_t* labelFlag, int* labelWidth)
{
    wchar_t text[NKTIME_MAXCHARS + 2] = L"(";
    NkNanoTimeToTextN(text + 1, NKTIME_MAXCHARS, &view->timeFormat, TrackView_GetTimeExtent(view), 0);
    wcscat(text, L")");
    SIZE size = {}, zero = {};
    GetTextExtentPoint32W(dc, text, (int)wcslen(text), &size);
    GetTextExtentPoint32W(dc, L"0", 1, &zero);
    const int z = zero.cx > 0 ? zero.cx : 1;
    const int w = (size.cx + z) / (2 * z) * (2 * z);
    if (labelWidth)
        *labelWidth = w;
    const int width = view->timeWidth > 0 ? view->timeWidth : 1;
    const double m = w * ((double)view->visibleSpan / width) * 1.8;
    const tTIMEFORMAT& f = view->timeFormat;
    int n = 10;
    uint32_t c = 0;
    double S;
    switch (f.nKind) {
    case TIMEFMT_SAMPLES: {
        const double rate = f.nSampleRate > 0 ? f.nSampleRate : 44100;
        S = Ruler_DecimalTickSpacing(m * rate * 1e-7, &n) / rate * 1e7;
        break;
    }
    case TIMEFMT_TIME:
        S = ClockOf(m, NKSMPTE_CLOCK, 1000, &n);
        c = S > 1e7;
        break;
    case TIMEFMT_SECONDS:
        S = Ruler_DecimalTickSpacing(m, &n);
        c = S > 1e7;
        break;
    case TIMEFMT_TIMEFRAMES:
        S = ClockOf(m, NKSMPTE_CLOCK, floor(FramesPerSecond(f) + 0.5), &n);
        if (S < 0.00001)
            S = 1e7;
        c = S > 1e7;
        break;
    case TIMEFMT_FRAMES:
    case TIMEFMT_FEET16:
    case TIMEFMT_FEET35: {
        const double fps = FramesPerSecond(f);
        const double frames = Ruler_DecimalTickSpacing(m * fps * 1e-7, &n);
        S = frames / fps * 1e7;
        c = frames > 1;
        break;
    }
    case TIMEFMT_MEASURES:
    case TIMEFMT_MEASURES_DEC:
    case TIMEFMT_BEATS:
        S = Ruler_MeasureTickSpacing(view, m, &n, &c);
        break;
    case TIMEFMT_SMPTE_ND2997:
        S = ClockOf(m, NKSMPTE_ND2997, 29.97002997, &n);
        break;
    case TIMEFMT_SMPTE_30:
        S = ClockOf(m, NKSMPTE_30, 30, &n);
        break;
    case TIMEFMT_SMPTE_DF2997:
        S = ClockOf(m, NKSMPTE_DF2997, 29.97002997, &n);
        break;
    case TIMEFMT_SMPTE_EBU:
        S = ClockOf(m, NKSMPTE_EBU25, 25, &n);
        break;
    case TIMEFMT_SMPTE_FILM:
        S = ClockOf(m, NKSMPTE_FILM24, 24, &n);
        break;
    case TIMEFMT_SMPTE_IVTC:
        S = ClockOf(m, NKSMPTE_IVTC, 23.976023976, &n);
        break;
    case TIMEFMT_MICROSECONDS:
        S = Ruler_DecimalTickSpacing(m * 0.1, &n) * 10;
        break;
    case TIMEFMT_CDTIME:
        S = ClockOf(m, NKSMPTE_CLOCK, 75, &n);
        if (S < 0.00001)
            S = 1e7;
        c = S > 1e7;
        break;
    default:
        S = Ruler_DecimalTickSpacing(m, &n);
        break;
    }
    if (S < 1)
        S = 1;
    // The largest spacings of the tables (a day of clock time) still leave millions of ticks when
    // the view spans centuries: the spacing doubles until the labels are apart again.
    while (S < 4.0e18 && S * 2 < m)
        S *= 2;
    if (divisions)
        *divisions = n;
    if (labelFlag)
        *labelFlag = c;
    return S;
}

namespace {

void PaintTicks(tTRACKVIEW* view, tTVPANE* pane, HDC dc, const RECT* clip)
{
    const RECT& r = pane->rect;
    int n = 10, labelWidth = 0;
    uint32_t c = 0;
    if (view->visibleSpan <= 0 || pane->width < 1)
        return;
    const double S = Ruler_TickSpacing(view, dc, &n, &c, &labelWidth);
    if (pane->width < labelWidth + 2)
        return;
    const int width = view->timeWidth > 0 ? view->timeWidth : 1;
    const double P = S * width / (double)view->visibleSpan;
    if (n < 2)
        n = 1;
    double q = P / n;
    while (q > 60 && n < 16) {
        n *= 2;
        q /= 2;
    }
    while (q < 9 && (n % 2) == 0) {
        n /= 2;
        q *= 2;
    }
    const bool bottom = (pane->flags & TRF_BOTTOM) != 0;
    const double offset = (double)view->timeFormat.nOffset;
    const double phase = offset - floor(offset / S) * S;
    const double start = (double)view->leftTime;
    const int64_t first = (int64_t)floor(start / S);
    const int64_t last = first + (int64_t)ceil((double)view->visibleSpan / S) + 2;
    HBRUSH frame = GetSysColorBrush(COLOR_WINDOWFRAME), light = GetSysColorBrush(COLOR_BTNHIGHLIGHT);
    auto column = [&](int x, int top, int h, HBRUSH brush) {
        if (x < r.left || x >= r.right || x < clip->left || x >= clip->right)
            return;
        RECT c1 = {x, top, x + 1, top + h};
        FillRect(dc, &c1, brush);
    };
    const int tickTop = bottom ? r.top : r.bottom - 2 - 6;
    const int minorTop = bottom ? r.top : r.bottom - 1 - 3;
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    SetBkMode(dc, TRANSPARENT);
    TEXTMETRICW tm = {};
    GetTextMetricsW(dc, &tm);
    const int labelY = bottom ? r.top + 4 : r.bottom - 3 - tm.tmHeight;
    bool drew = false;
    for (int64_t k = first - 1; k < last; ++k) {
        const double t = (double)k * S + phase;
        const int x = TrackView_TimeToX(view, (int64_t)floor(t + 0.5));
        if (x >= r.left && x < r.right && t >= 0) {
            wchar_t text[NKTIME_MAXCHARS];
            const int len = LabelOf(view, pane, (int64_t)floor(t + 0.5), c, text);
            RECT lr = {x, r.top, std::min<LONG>(std::min<LONG>(x + labelWidth + 6, clip->right), r.right), r.bottom};
            ExtTextOutW(dc, x + 2, labelY, ETO_CLIPPED, &lr, text, len, nullptr);
            drew = true;
        }
        column(x, tickTop, 6, frame);
        column(x + 1, tickTop, 6, light);
        for (int i = 1; i < n; ++i) {
            const int mx = x + (int)floor(q * i + 0.5);
            column(mx, minorTop, 3, frame);
            column(mx + 1, minorTop, 3, light);
        }
    }
    if (!drew && first >= 0) {
        wchar_t text[NKTIME_MAXCHARS + 2] = L"(";
        LabelOf(view, pane, (int64_t)floor((double)first * S + phase + 0.5), c, text + 1);
        wcscat(text, L")");
        TextOutW(dc, r.left + 2, labelY, text, (int)wcslen(text));
    }
    SetBkMode(dc, OPAQUE);
}

} // namespace

void TimeRuler_Layout(tTRACKVIEW*, tTVPANE* pane, RECT* area)
{
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, NkGetUIFont(kLabelFont));
    TEXTMETRICW tm = {};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    const int fontHeight = tm.tmHeight > 0 ? tm.tmHeight : 13;
    int height = fontHeight + 6;
    if (area->bottom - area->top < fontHeight + 7)
        height = 0;
    pane->rect.left = area->left;
    pane->rect.right = area->right;
    if (pane->flags & TRF_BOTTOM) {
        pane->rect.bottom = area->bottom;
        pane->rect.top = area->bottom - height;
        area->bottom -= height;
    } else {
        pane->rect.top = area->top;
        pane->rect.bottom = area->top + height;
        area->top += height;
    }
    pane->width = std::max<int>(area->right - area->left, 1);
    pane->height = height;
}

void TimeRuler_Paint(tTRACKVIEW* view, tTVPANE* pane, HDC dc, const RECT* clip)
{
    if (pane->height <= 0 || pane->width <= 0)
        return;
    RECT r = pane->rect;
    // The skin background, lined up with the view's other panes, in a raised frame.
    Skin_DrawBitmap(dc, &r, nullptr, &g_Skin.background);
    DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
    if (view->visibleSpan <= 0 || view->timeWidth <= 0)
        return;
    HGDIOBJ old = SelectObject(dc, NkGetUIFont(kLabelFont));
    PaintTicks(view, pane, dc, clip);
    SelectObject(dc, old);
    if ((pane->flags & TRF_INVERTSEL) && view->selectionLength != 0) {
        const int left = std::max<int>(view->selPixelLeft, r.left);
        const int right = std::min<int>(r.right, view->selPixelLeft + view->selPixelWidth + 1);
        if (right > left)
            PatBlt(dc, left, r.top, right - left, r.bottom - r.top, DSTINVERT);
    }
    if (pane->flags & TVPF_MARKERLINEBITS)
        TrackView_DrawMarkerLines(view, pane, dc, clip);
    RECT sides = r;
    DrawEdge(dc, &sides, BDR_RAISEDINNER, BF_LEFT | BF_RIGHT);
}

void TrackView_ScrollByPixels(tTRACKVIEW* view, int dx, int dy)
{
    dx = std::clamp(dx, -16384, 16384);
    const int width = view->timeWidth > 0 ? view->timeWidth : 1;
    const int64_t dt = Time_MulDivRound(view->visibleSpan, dx, width);
    int dv = 0;
    if (dy && view->verticalHeight > 0) {
        const double v = (double)dy * view->verticalSpan / view->verticalHeight;
        dv = (int)(v < 0 ? v - 0.5 : v + 0.5);
    }
    if (dt || dv)
        TrackView_ScrollBy(view, dt, dv);
}

void TimeRuler_DragPan(tTRACKVIEW* view, tTVPANE* pane, int x, int y)
{
    if (x < pane->rect.left || x >= pane->rect.right) {
        view->edgeScroll.lowerLimit = view->edgeScroll.upperLimit = 0;
        RECT inset = {0, pane->height, 0, pane->height};
        TrackView_StartAutoScroll(view, x, y, &pane->rect, &inset, 17);
        return;
    }
    TrackView_ScrollByPixels(view, view->dragState.bar.origin - x, 0);
    view->dragState.bar.origin = x;
}

void TimeRuler_PrepareFormatMenu(tTRACKVIEW* view, HMENU menu)
{
    // CD time counts from the disc's tracks: without one it has nothing to count from.
    const tNKLIST* cd = view->project ? Project_GetCdTracks(view->project) : nullptr;
    EnableMenuItem(menu, ID_RULER_FORMAT_FIRST + (UINT)TIMEFMT_CDTIME,
                   MF_BYCOMMAND | (cd && cd->nCount > 0 ? MF_ENABLED : MF_GRAYED));
    CheckMenuRadioItem(menu, ID_RULER_FORMAT_FIRST, ID_RULER_FORMAT_LAST,
                       ID_RULER_FORMAT_FIRST + (UINT)view->timeFormat.nKind, MF_BYCOMMAND);
    // Where the frame rate comes from is a choice only in a view of one media.
    if (view->media) {
        CheckMenuRadioItem(menu, ID_RULER_MEDIA_FRAME_RATE, ID_RULER_PROJECT_FRAME_RATE,
                           g_Prefs.trimmerUsesMediaFrameRate ? ID_RULER_MEDIA_FRAME_RATE : ID_RULER_PROJECT_FRAME_RATE,
                           MF_BYCOMMAND);
        return;
    }
    for (UINT id : {ID_RULER_MEDIA_FRAME_RATE, ID_RULER_PROJECT_FRAME_RATE}) {
        // The item and the separator that would then stand alone at the end or before another.
        for (int i = GetMenuItemCount(menu) - 1; i >= 0; --i) {
            if (GetMenuItemID(menu, i) != id)
                continue;
            DeleteMenu(menu, (UINT)i, MF_BYPOSITION);
            const int n = GetMenuItemCount(menu);
            auto separator = [&](int at) {
                MENUITEMINFOW info = {sizeof(info), MIIM_FTYPE};
                return at >= 0 && at < n && GetMenuItemInfoW(menu, (UINT)at, TRUE, &info) && (info.fType & MFT_SEPARATOR);
            };
            if (separator(i - 1) && (i == n || separator(i)))
                DeleteMenu(menu, (UINT)(i - 1), MF_BYPOSITION);
            break;
        }
    }
}

namespace {

HMENU BuildFormatMenu(tTRACKVIEW* view)
{
    static const struct {
        int code;
        const wchar_t* name;
    } kItems[] = {
        {TIMEFMT_SAMPLES, L"&Samples"}, {TIMEFMT_TIME, L"&Time"}, {TIMEFMT_SECONDS, L"S&econds"},
        {TIMEFMT_TIMEFRAMES, L"Time && &Frames"}, {TIMEFMT_FRAMES, L"&Absolute Frames"},
        {TIMEFMT_MEASURES, L"&Measures && Beats"}, {TIMEFMT_SMPTE_FILM, L"SMPTE Film Sync (24 fps)"},
        {TIMEFMT_SMPTE_EBU, L"SMPTE EBU (25 fps, Video)"}, {TIMEFMT_SMPTE_ND2997, L"SMPTE Non-Drop (29.97 fps, Video)"},
        {TIMEFMT_SMPTE_DF2997, L"SMPTE Drop (29.97 fps, Video)"}, {TIMEFMT_SMPTE_30, L"SMPTE 30 (30 fps, Audio)"},
        {TIMEFMT_SMPTE_IVTC, L"SMPTE Film Sync IVTC (23.976 fps)"}, {TIMEFMT_FEET16, L"Feet && Frames 16mm"},
        {TIMEFMT_FEET35, L"Feet && Frames 35mm"}, {TIMEFMT_CDTIME, L"Audio CD Time"},
        {TIMEFMT_NANOTIME, L"Nanoseconds"}, {TIMEFMT_MICROSECONDS, L"Microseconds"},
    };
    HMENU menu = CreatePopupMenu();
    for (const auto& item : kItems)
        AppendMenuW(menu, MF_STRING, ID_RULER_FORMAT_FIRST + item.code, item.name);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, ID_RULER_MEDIA_FRAME_RATE, L"Use &Media Frame Rate");
    AppendMenuW(menu, MF_STRING, ID_RULER_PROJECT_FRAME_RATE, L"Use &Project Frame Rate");
    TimeRuler_PrepareFormatMenu(view, menu);
    return menu;
}

} // namespace

int TrackView_TimeFormatCommand(tTRACKVIEW* view, tTVPANE*, UINT command)
{
    if (command >= ID_RULER_FORMAT_FIRST && command <= ID_RULER_FORMAT_LAST) {
        view->timeFormat.nKind = (int32_t)(command - ID_RULER_FORMAT_FIRST);
        if (view->mainExt && view->project) {
            g_Prefs.defaultTimeFormat = (uint32_t)view->timeFormat.nKind;
            App_OrChanges(&g_PendingChanges, 0x80);
            if (tTIMEFORMAT* projectFormat = Project_GetTimeFormat(view->project))
                *projectFormat = view->timeFormat;
        }
        TrackView_InvalidateParts(view, TVPART_ALL);
        return 1;
    }
    if (command == ID_RULER_SETTIME) {
        TimeRuler_SetTimeAtCursor(view, view->panes[TVP_RULER]);
        return 1;
    }
    if (command == ID_RULER_MEDIA_FRAME_RATE || command == ID_RULER_PROJECT_FRAME_RATE) {
        if (!view->media)
            return 0;
        // Without a picture there is no frame rate to choose between.
        const tMEDIASTREAM* video = Media_FindStream(view->media, MEDIASTREAM_VIDEO);
        if (!video)
            return 1;
        double rate = 0;
        if (command == ID_RULER_MEDIA_FRAME_RATE) {
            rate = video->video.desc.dFrameRate;
            g_Prefs.trimmerUsesMediaFrameRate = 1;
        } else {
            if (tPROJECT* project = g_CurrentProject)
                rate = VideoCtx_GetFrameRate(project, Project_GetVideoCtxIndex(project, 0));
            g_Prefs.trimmerUsesMediaFrameRate = 0;
        }
        if (rate > 0) {
            view->timeFormat.dFrameRate = rate;
            TrackView_SetGridSpacing(view, g_Prefs.gridSpacing);
            TrackView_InvalidateParts(view, TVPART_ALL);
        }
        return 1;
    }
    return 0;
}

void TimeRuler_SetTimeAtCursor(tTRACKVIEW* view, tTVPANE* pane)
{
    TrackView_ScrollToCursor(view, 0);
    if (view->hwnd)
        UpdateWindow(view->hwnd);
    wchar_t before[64] = L"", text[64];
    NkNanoTimeToTextN(before, 64, &view->timeFormat, view->cursor, 0);
    wcscpy(text, before);
    // The box stands at the cursor on the ruler, 16 characters wide, held inside the pane.
    const SIZE average = NkGetUIFontSize(110);
    const SIZE line = NkGetUIFontSize(100);
    const RECT& bar = pane ? pane->rect : view->clientRect;
    RECT box = {TrackView_TimeToX(view, view->cursor), bar.top + 1, 0, bar.top + 1 + line.cy + 2};
    box.right = box.left + 16 * (average.cx > 0 ? average.cx : 7);
    if (box.right > bar.right - 2) {
        box.left -= box.right - (bar.right - 2);
        box.right = bar.right - 2;
    }
    const bool taken = InPlaceEdit_Run(view->hwnd, box, NkGetUIFont(100), text, 41);
    if (taken && wcscmp(text, before) != 0) {
        // The typed text read in the view's format from the pregap: the cursor then reads as typed.
        tTIMEFORMAT format = view->timeFormat;
        format.nOffset = view->mainExt && view->project ? Project_GetCdPregapOffset(view->project) : 0;
        int64_t t = 0;
        const wchar_t* end = nullptr;
        if (NkTextToNanoTimeToken(text, &format, &t, &end) == 0) {
            view->timeFormat.nOffset = view->cursor - t;
            if (view->mainExt && view->project) {
                if (tTIMEFORMAT* projectFormat = Project_GetTimeFormat(view->project))
                    *projectFormat = view->timeFormat;
                App_OrChanges(&g_PendingChanges, 0x80);
            }
        } else {
            MessageBeep(MB_ICONWARNING);
        }
    }
    TrackView_InvalidateParts(view, TVPART_ALL);
}

void TrackView_SetRulerOriginAtCursor(tTRACKVIEW* view)
{
    view->timeFormat.nOffset = view->cursor;
    if (view->mainExt && view->project) {
        view->timeFormat.nOffset -= Project_GetCdPregapOffset(view->project);
        if (tTIMEFORMAT* projectFormat = Project_GetTimeFormat(view->project))
            *projectFormat = view->timeFormat;
        App_OrChanges(&g_PendingChanges, 0x80);
    }
    TrackView_InvalidateParts(view, TVPART_ALL);
}

LRESULT TimeRuler_Mouse(tTRACKVIEW* view, tTVPANE* pane, UINT msg, WPARAM wParam, LPARAM lParam)
{
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    const bool captured = view->hwnd && GetCapture() == view->hwnd;
    switch (msg) {
    case WM_CANCELMODE:
        TrackView_StopAutoScroll(view);
        view->state &= ~kRulerArmed;
        view->mouseMode = kModeIdle;
        Release(view);
        return 0;
    case WM_CONTEXTMENU: {
        HMENU menu = BuildFormatMenu(view);
        if (view->mainExt) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            AppendMenuW(menu, MF_STRING | (view->timeFormat.nKind == TIMEFMT_CDTIME ? MF_GRAYED : 0), ID_RULER_SETTIME,
                        L"Set Time &at Cursor...");
        }
        const UINT chosen = view->hwnd ? (UINT)TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, x, y, 0,
                                                              view->hwnd, nullptr)
                                       : 0;
        DestroyMenu(menu);
        if (chosen)
            TrackView_TimeFormatCommand(view, pane, chosen);
        return 0;
    }
    case WM_LBUTTONDOWN:
        if (wParam & MK_RBUTTON)
            return 0;
        view->dragState.bar.origin = x;
        view->state |= kRulerArmed;
        view->mouseMode = kModePressed;
        Capture(view);
        return 0;
    case WM_MOUSEMOVE:
        if (!captured)
            return 0;
        if (view->mouseMode == kModePressed) {
            TrackView_InvalidateParts(view, TVPART_ALL);
            view->mouseMode = kModePan;
        }
        if (view->mouseMode == kModePan && (view->state & kRulerArmed))
            TimeRuler_DragPan(view, pane, x, y);
        return 0;
    case TVQ_AUTOSCROLL:
        return 0;
    case WM_LBUTTONUP:
        if (!captured)
            return 0;
        Release(view);
        TrackView_StopAutoScroll(view);
        view->state &= ~kRulerArmed;
        TrackView_InvalidateParts(view, TVPART_ALL);
        view->mouseMode = kModeIdle;
        return 0;
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        if (!(wParam & MK_LBUTTON))
            Capture(view);
        return 0;
    case WM_RBUTTONUP:
        if (!(wParam & MK_LBUTTON)) {
            Release(view);
            TrackView_RouteContextMenu(view, x, y, TrackView_HitTestPoint(view, x, y), 1);
        }
        return 0;
    default:
        return 0;
    }
}

int TimeRuler_ContextHelp(tTRACKVIEW* view, tTVPANE*, int, int)
{
    HWND owner = view->hwnd ? GetParent(view->hwnd) : nullptr;
    NkHelp_ContextHelp(NKHELP_WINHELP, owner ? owner : view->hwnd, IDH_TIME_RULER, HELP_CONTEXTPOPUP, nullptr);
    return 1;
}

const tTVPANEHANDLERS g_TimeRulerPane = {nullptr, TimeRuler_Layout, nullptr, TimeRuler_Mouse, TimeRuler_Paint,
                                         [](tTRACKVIEW*, tTVPANE*, uint32_t) { return 110; }, nullptr, nullptr,
                                         TimeRuler_ContextHelp};

// ---- Grid ----

int64_t TrackView_SnapToGridSpacing(const tTRACKVIEW* view, int64_t t)
{
    const double g = view->gridSpacing;
    if (g <= 0)
        return t;
    const double o = (double)view->timeFormat.nOffset;
    return (int64_t)(o + floor(floor(((double)t - o) / g + 0.5) * g));
}

int64_t TrackView_CeilToGridSpacing(const tTRACKVIEW* view, int64_t t)
{
    const double g = view->gridSpacing;
    if (g <= 0)
        return t;
    const double o = (double)view->timeFormat.nOffset;
    return (int64_t)(o + floor(floor(((double)t - o + g - 0.9) / g) * g));
}

// ---- The edit tools' cursor and selection callbacks ----

void TrackView_ClickSetCursor(tTRACKVIEW* view, tTVPANE* pane, WPARAM keys, int x, int y)
{
    const int64_t t = TrackView_SnapTimeFull(view, TrackView_XToTime(view, x));
    const bool extend = (keys & MK_SHIFT) && !(keys & MK_CONTROL);
    TrackView_SetSelectionEx(view, t, 0, TVSEL_SCRUB | (extend ? TVSEL_EXTEND : 0));
    ArmAutoScroll(view, pane, x, y);
    if (view->hwnd)
        UpdateWindow(view->hwnd);
}

void TrackView_BeginSelectionDrag(tTRACKVIEW* view, WPARAM keys, int x, int y, uint32_t hit, bool doubleClick)
{
    view->edgeScroll.lowerLimit = -((int64_t)1 << 61);
    view->edgeScroll.upperLimit = (int64_t)1 << 61;
    view->mouseMode = TVM_MODE_SELDRAG;
    if (!doubleClick)
        SetCursor(NkGetUICursor(13));
    TrackView_AnchorSelectionDrag(view, doubleClick ? 1 : 0, x, y, (int)(hit & 0xffff));
    if ((keys & MK_SHIFT) && !doubleClick)
        TrackView_DragSelectTo(view, x, y, 0);
}

void TrackView_DragStartSelection(tTRACKVIEW* view, WPARAM keys, int x, int y, uint32_t hit, bool doubleClick)
{
    const uint32_t part = hit & 0xffff;
    if (g_Prefs.edgeGrabWithoutSelection && view->selectionLength == 0 && (part == 253 || part == 254)) {
        view->mouseMode = TVM_MODE_MARKERDRAG;
        if (!doubleClick)
            SetCursor(NkGetUICursor(13));
        return;
    }
    TrackView_BeginSelectionDrag(view, keys, x, y, hit, doubleClick);
}

void TrackView_DragSelection(tTRACKVIEW* view, tTVPANE* pane, WPARAM, int x, int y)
{
    TrackView_DragSelectTo(view, x, y, 0);
    ArmAutoScroll(view, pane, x, y);
    if (view->hwnd)
        UpdateWindow(view->hwnd);
}

void TrackView_EndSelectionDrag(tTRACKVIEW* view, tTVPANE*, int x, int y, int cancelled)
{
    if (cancelled)
        TrackView_CancelSelectionDrag(view);
    else
        TrackView_FinishSelectionDrag(view, x, y);
    TrackView_StopAutoScroll(view);
}

void TrackView_DragAbort(tTRACKVIEW* view)
{
    TrackView_StopAutoScroll(view);
}

// ---- The selection ruler (marker bars that set the cursor and select time) ----

namespace {

struct tSELRULERPRESS {
    POINT   press;
    bool    doubleClick;
    DWORD   lastDoubleTime;
    POINT   lastDouble;
} s_SelPress;

} // namespace

LRESULT SelectionRuler_Mouse(tTRACKVIEW* view, tTVPANE* pane, UINT msg, WPARAM wParam, LPARAM lParam)
{
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    const bool captured = view->hwnd && GetCapture() == view->hwnd;
    const RECT& area = *TrackAreaRect(view);
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        if (view->mouseMode != kModeIdle)
            return 0;
        TrackView_StopFollowingPlayback(view);
        s_SelPress.doubleClick = msg == WM_LBUTTONDBLCLK;
        const DWORD now = (DWORD)GetMessageTime();
        bool third = false;
        if (s_SelPress.doubleClick) {
            s_SelPress.lastDoubleTime = now;
            s_SelPress.lastDouble = {x, y};
        } else if (s_SelPress.lastDoubleTime && now - s_SelPress.lastDoubleTime <= GetDoubleClickTime()
                   && abs(x - s_SelPress.lastDouble.x) <= GetSystemMetrics(SM_CXDOUBLECLK)
                   && abs(y - s_SelPress.lastDouble.y) <= GetSystemMetrics(SM_CYDOUBLECLK)) {
            third = true;
            s_SelPress.lastDoubleTime = 0;
        }
        s_SelPress.press = {x, y};
        if (third || (s_SelPress.doubleClick && (wParam & MK_CONTROL))) {
            const int64_t length = view->project ? Project_GetLength(view->project) : TrackView_GetTimeExtent(view);
            TrackView_SetSelection(view, 0, length);
            return 0;
        }
        Capture(view);
        if (s_SelPress.doubleClick)
            TrackView_BeginSelectionDrag(view, wParam, x, y, 0, true);
        else
            view->mouseMode = TVM_MODE_SELPENDING_RULER;
        return 0;
    }
    case WM_MOUSEMOVE:
        if (!captured)
            return 0;
        if (view->mouseMode == TVM_MODE_SELPENDING_RULER && abs(x - s_SelPress.press.x) > view->dragThresholdX)
            TrackView_BeginSelectionDrag(view, wParam, s_SelPress.press.x, s_SelPress.press.y, 0, false);
        if (view->mouseMode == TVM_MODE_SELDRAG)
            TrackView_DragSelection(view, pane, wParam, x, y);
        return 0;
    case WM_LBUTTONUP:
        if (view->mouseMode == TVM_MODE_SELPENDING_RULER && !s_SelPress.doubleClick) {
            POINT pt = {x, y};
            const int64_t t = TrackView_SnapTime(view, &pt, TrackView_XToTime(view, x));
            TrackView_SetSelectionEx(view, t, 0, TVSEL_JUMP | ((wParam & MK_SHIFT) ? TVSEL_EXTEND : 0));
        } else if (view->mouseMode == TVM_MODE_SELDRAG) {
            TrackView_EndSelectionDrag(view, pane, x, y, 0);
        }
        view->mouseMode = kModeIdle;
        Release(view);
        return 0;
    case WM_CANCELMODE:
        if (view->mouseMode == TVM_MODE_SELDRAG)
            TrackView_EndSelectionDrag(view, pane, x, y, 1);
        view->mouseMode = kModeIdle;
        Release(view);
        return 0;
    case TVQ_AUTOSCROLL:
        if (captured && view->mouseMode == TVM_MODE_SELDRAG)
            TrackView_DragSelectTo(view, std::clamp<int>(x, area.left, area.right - 1), y, 0);
        return 0;
    default:
        return 0;
    }
}
