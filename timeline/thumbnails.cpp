// The thumbnail strips of video events. Each event shown owns a client of the background frame
// cache that renders its frames small on the cache's worker; an arrival posts a command to the
// view, which repaints the event's row, so the strip fills in without the paint ever waiting.
#include "timeline/displaylist.h"

#include <windows.h>

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <new>

#include "include/event.h"
#include "include/media.h"
#include "include/prefs.h"
#include "include/take.h"
#include "include/track.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/envelope_set.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/event.h"
#include "model/segments.h"
#include "model/take.h"
#include "nkkernel.h"
#include "nkui.h"
#include "resources/command_ids.h"
#include "timeline/trackview.h"
#include "video/video_cache.h"
#include "video/video_engine.h"

// What an event's strip keeps between paints.
struct tTHUMBCACHE {
    // The width is that of the slot in the strip, the height that of the rendered picture.
    int                 thumbW, thumbH;   // a slot's picture
    int64_t             start, length;    // the event's when the record was set up
    // Compared with the event's nChangeCount at each paint. A difference means that the cached
    // pictures may show outdated content.
    int32_t             stamp;            // its change count then
    tVIDEOCACHECLIENT*  client;
    std::atomic<LONG>   busy;
    // RenderFrame reads both pointers on the cache's worker, so they must stay valid for as long
    // as the client exists.
    tPROJECT*           project;
    tEVENT*             event;
};

namespace {

// A frame must be wider than this many pixels before ticks are drawn for it.
const int kMinFrameTicks = 3;

// slot is the place a picture takes in the strip, frame the size it is rendered at, which does not
// exceed the height of the source.
struct tTHUMBSIZES {
    SIZE slot, frame;
};

bool HasVelocity(const tEVENT* e)
{
    return EnvelopeSet_Find(Event_Envelopes(e), ENVKIND_VELOCITY) != nullptr;
}

// Limits x before it is narrowed to int, so that a time far outside the view cannot wrap round to
// a visible place.
int ClampX(int64_t x)
{
    return x < -0x4000 ? -0x4000 : x > 0x3fff ? 0x3fff : (int)x;
}

// Scales the width to the height, rounded to the nearest pixel and at least 1. Height 54 for a
// 1920 by 1080 frame gives (103680 + 540) / 1080 = 96. The product is formed in 64 bits so it
// cannot overflow.
int WidthFor(int height, int frameW, int frameH)
{
    if (frameH <= 0)
        return 1;
    const int w = (int)(((int64_t)height * frameW + frameH / 2) / frameH);
    return w > 1 ? w : 1;
}

// The context is the tTHUMBCACHE given to VideoCache_SetClientCallbacks, so the record must
// outlive its client.
int32_t RenderFrame(void* context, int64_t position, BITMAPINFOHEADER* dib, void* bits, void*)
{
    auto* cache = static_cast<tTHUMBCACHE*>(context);
    // An editor holding the project while it waits for this worker to pause must not wait for
    // ever: the frame is declined then, and the next paint asks for it again.
    if (NK_FAILED(Project_TryLock(cache->project, 0, 200)))
        return 1;
    // 0 drawn, 1 nothing there (declined: the strip keeps its background), negative drawn in the
    // error colour.
    const NKRESULT hr =
        VideoEngine_DrawSourceFrame(cache->project, cache->event, position, dib, bits, nullptr, 0, -1, 0, 0);
    Project_Unlock(cache->project, 0);
    return hr;
}

// A cached picture into its slot: copied as it is when the sizes agree (the usual case, the cache
// renders at the slot's size), stretched by nearest pixel otherwise; halftoning a strip of many
// small pictures would cost more than the whole paint may take.
bool DrawPicture(HDC dc, const RECT& dst, const tVIDEOCACHEFRAME* frame, int sx, int sy, int sw, int sh)
{
    const BITMAPINFO* info = reinterpret_cast<const BITMAPINFO*>(frame->dib);
    const int w = dst.right - dst.left, h = dst.bottom - dst.top;
    // biHeight is negative for a bitmap stored from the top down.
    const int fh = abs(frame->dib->biHeight);
    // sy counts from the top while GDI counts source rows from the bottom: 48 rows from sy 3 of a
    // picture 54 high start at 54 - 3 - 48 = 3.
    if (w == sw && h == sh)
        return SetDIBitsToDevice(dc, dst.left, dst.top, w, h, sx, fh - sy - sh, 0, fh, frame->bits, info,
                                 DIB_RGB_COLORS) != 0;
    const int oldMode = SetStretchBltMode(dc, COLORONCOLOR);
    const int lines = StretchDIBits(dc, dst.left, dst.top, w, h, sx, fh - sy - sh, sw, sh, frame->bits, info,
                                    DIB_RGB_COLORS, SRCCOPY);
    SetStretchBltMode(dc, oldMode);
    return lines != 0 && lines != (int)GDI_ERROR;
}

void FillRect32(HDC dc, int l, int t, int r, int b, COLORREF c)
{
    TrackArea_Fill(dc, l, t, r, b, c);
}

// Records the size and the event state the pictures belong to. TrackView_DrawVideoItem compares
// against these values to decide when the client must be set up anew.
void Init(tTHUMBCACHE* cache, const tEVENT* e, const tTHUMBSIZES& sizes)
{
    cache->thumbW = sizes.slot.cx;
    cache->thumbH = sizes.frame.cy;
    cache->start = e->nStart;
    cache->length = e->nLength;
    cache->stamp = e->nChangeCount;
}

// A frame number (or time) along the thumbnail's bottom text line.
void DrawFrameNumber(HDC dc, const RECT& thumb, const RECT& drawn, int64_t frame, double rate, int centreX,
                     COLORREF back)
{
    TEXTMETRICW tm = {};
    GetTextMetricsW(dc, &tm);
    // The number needs a thumbnail at least one and a half text lines high. With a text height of
    // 16 nothing is drawn below 24 pixels.
    if ((thumb.bottom - thumb.top) * 2 < tm.tmHeight * 3)
        return;
    wchar_t text[64];
    if (g_Prefs.videoFrameNumFormat == 0 || rate <= 0) {
        swprintf(text, 64, L"%I64d", (long long)frame);
    } else {
        // Minutes, seconds and hundredths: frame 1875 at 30 frames a second is 62.5 seconds and
        // reads 1:02.50.
        const double seconds = (double)frame / rate;
        const int whole = (int)seconds;
        swprintf(text, 64, L"%d:%02d.%02d", whole / 60, whole % 60, (int)((seconds - whole) * 100));
    }
    SIZE size = {};
    const int n = (int)wcslen(text);
    GetTextExtentPoint32W(dc, text, n, &size);
    // Centred, then pushed inside the slot. The left edge is tested last, so a number too wide for
    // the slot keeps its beginning.
    int x = centreX - size.cx / 2;
    if (x + size.cx > thumb.right - 1)
        x = thumb.right - 1 - size.cx;
    if (x < thumb.left + 1)
        x = thumb.left + 1;
    RECT box = {x, thumb.bottom - tm.tmHeight + 1, x + size.cx, thumb.bottom - 1};
    RECT shown;
    // Limits the text to the part of the slot that is drawn, so that it does not spill over the
    // edge of the event.
    if (!IntersectRect(&shown, &box, &drawn))
        return;
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, back);
    ExtTextOutW(dc, x, box.top, ETO_OPAQUE | ETO_CLIPPED, &shown, text, (UINT)n, nullptr);
}

void DrawZigzag(HDC dc, const tTVDISPLAYITEM* item, double rate)
{
    // The waves get tighter as the rate rises: 8 pixels at 0.5, 4 at 1, 2 at 2. The minimum of 2
    // also keeps the loop below moving for high or negative rates.
    int half = rate == 0 ? 4 : (int)lround(4.0 / rate);
    if (half < 2)
        half = 2;
    const int mid = (item->display->rect.top + item->display->rect.bottom) / 2;
    HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_PEN));
    int x = item->rect.left, dy = -4;
    MoveToEx(dc, x, mid, nullptr);
    while (x < item->rect.right) {
        x += half;
        LineTo(dc, x < item->rect.right ? x : item->rect.right, mid + dy);
        dy = -dy;
    }
    SelectObject(dc, old);
}

// Draws a small triangle pointing down, in rows of 5, 3 and 1 pixels, cut off at the sides of the
// item.
void DrawPointer(HDC dc, int x, int bottom, const RECT& item, COLORREF colour)
{
    const int widths[3] = {5, 3, 1};
    for (int row = 0; row < 3; ++row) {
        int l = x - widths[row] / 2, r = l + widths[row];
        l = l < item.left ? item.left : l;
        r = r > item.right ? item.right : r;
        FillRect32(dc, l, bottom - 4 + row, r, bottom - 3 + row, colour);
    }
}

} // namespace

// The record is detached from the display first and deleted last. The client has to go before it,
// because its render callback receives the record as context.
void ThumbCache_Release(tTVEVENTDISPLAY* display)
{
    tTHUMBCACHE* cache = display ? static_cast<tTHUMBCACHE*>(display->thumbs) : nullptr;
    if (!cache)
        return;
    display->thumbs = nullptr;
    VideoCache_DestroyClient(cache->client, &cache->busy);
    delete cache;
}

// Only posts a message, so the caller does not wait for the window. It carries the event's id and
// not a pointer: if the event is deleted before the message arrives, the search in
// TrackView_OnThumbnailArrived simply finds nothing.
void ThumbCache_FrameReady(void* window, void* eventId)
{
    HWND hwnd = static_cast<HWND>(window);
    if (hwnd && IsWindow(hwnd))
        PostMessageW(hwnd, WM_COMMAND, ID_ASYNCVIDEO_UPDATE, (LPARAM)(uintptr_t)eventId);
}

void ThumbCache_ComputeSize(int displayHeight, int frameW, int frameH, SIZE* slot, SIZE* frame)
{
    // Six pixels go to the margins above and below. Below a height of 7 everything shrinks to 1 by
    // 1.
    const int th = displayHeight >= 7 ? displayHeight - 6 : 1;
    slot->cy = th;
    slot->cx = displayHeight >= 7 ? WidthFor(th, frameW, frameH) : 1;
    // Pictures are not rendered larger than the source. For a 320 by 240 source at display height
    // 406 the slot is 533 by 400 but the frame 320 by 240, and DrawPicture stretches it.
    const int fh = displayHeight >= 7 ? (th < frameH ? th : frameH) : 1;
    frame->cy = fh > 0 ? fh : 1;
    frame->cx = WidthFor(frame->cy, frameW, frameH);
}

// Null if the event has no display, or no strip has been set up for it yet.
tVIDEOCACHECLIENT* ThumbCache_GetClient(tEVENT* event)
{
    tTVEVENTDISPLAY* d = event ? Event_GetViewDisplay(event) : nullptr;
    tTHUMBCACHE* cache = d ? static_cast<tTHUMBCACHE*>(d->thumbs) : nullptr;
    return cache ? cache->client : nullptr;
}

void TrackView_OnThumbnailArrived(tTRACKVIEW* view, uint32_t eventId)
{
    // During recording arrivals are ignored; the pictures stay in the cache for a later paint.
    if ((g_AppFlags & APPF_RECORDING) || !view->project)
        return;
    // A view of one media draws rows of its own, which no project track list holds.
    tNKLIST* tracks = view->ownTracks ? view->ownTracks : Project_GetTracks(view->project);
    for (int i = 0; tracks && i < tracks->nCount; ++i) {
        tTRACK* t = static_cast<tTRACK**>(tracks->pItems)[i];
        if (t->nType != TRACKTYPE_VIDEO || !t->pEvents)
            continue;
        for (int k = 0; k < t->pEvents->nCount; ++k) {
            const tEVENT* e = static_cast<tEVENT**>(t->pEvents->pItems)[k];
            if ((uint32_t)e->nId != eventId)
                continue;
            // Rows of a view with its own tracks are found by place in that list, those of a
            // project by the track's list index.
            const tTRACKROW* row = view->ownTracks ? TrackView_GetTrackRow(view, i)
                                                   : TrackView_GetTrackRow(view, t->nListIndex);
            if (!row && view->ownTracks && view->hwnd) {
                // The back buffer is marked invalid along with the window, so that the paint draws
                // the new picture instead of reusing the old image.
                view->backBufferValid = 0;
                InvalidateRect(view->hwnd, nullptr, FALSE);
            } else if (row && view->hwnd) {
                RECT r = {row->left, row->top, row->right, row->fullBottom};
                view->backBufferValid = 0;
                InvalidateRect(view->hwnd, &r, FALSE);
            }
            return;
        }
    }
}

int TrackView_DrawVideoItem(HDC dc, const RECT* clip, tTVDISPLAYITEM* item, tTVDISPLAYLIST* list)
{
    if (!g_Prefs.drawVideoFrames || item->rect.bottom - item->rect.top < 5 || !item->display || !list->view)
        return 0;
    tEVENT* e = static_cast<tEVENT*>(item->object);
    tTVEVENTDISPLAY* d = item->display;
    tTRACKVIEW* view = list->view;
    // An event of another type on this path gets a plain coloured bar and no cache.
    if (e->nType != TRACKTYPE_VIDEO) {
        FillRect32(dc, d->rect.left, d->rect.top + 5, d->rect.right, d->rect.bottom - 5, RGB(0x80, 0, 0x80));
        return 1;
    }
    int32_t pixelType = 0;
    tVIDEOFORMATDESC desc = {};
    SIZE size = {};
    Event_GetVideoFormat(view->project, e, &pixelType, &desc, &size);
    const int frameH = size.cy > 0 ? size.cy : 1;
    // Corrects for pixels that are not square: 720 pixels at an aspect of 1.0667 are shown as 768.
    const int frameW = (int)lround(size.cx * (desc.dPixelAspect > 0 ? desc.dPixelAspect : 1.0));
    tTHUMBSIZES sizes;
    ThumbCache_ComputeSize(d->height, frameW, frameH, &sizes.slot, &sizes.frame);
    // While frozen, the strip is drawn from what the cache already holds: no new size is set and
    // no frames are asked for.
    const bool freeze = list->barApply != 0;
    const uint32_t capacity = g_Prefs.defaultCachedThumbnailsPerEvent > 0 ? g_Prefs.defaultCachedThumbnailsPerEvent : 6;

    auto* cache = static_cast<tTHUMBCACHE*>(d->thumbs);
    if (!cache) {
        // The parentheses zero the record, so client is null and the block below creates it.
        cache = new (std::nothrow) tTHUMBCACHE();
        if (!cache)
            return 0;
        d->thumbs = cache;
        cache->project = view->project;
        cache->event = e;
    }
    // Also reached again if an earlier attempt to create the client failed. Init comes first, so
    // the strip has valid slot sizes even without a client.
    if (!cache->client) {
        Init(cache, e, sizes);
        tVIDEOCACHECLIENT* client = nullptr;
        if (NK_SUCCEEDED(VideoCache_CreateClient(&client, (int32_t)capacity)) && client) {
            cache->client = client;
            VideoCache_SetClientFrameSize(client, sizes.frame, 0);
            // The event's id travels as the callback's pointer argument and is turned back into a
            // number by the message handler.
            VideoCache_SetClientCallbacks(client, RenderFrame, cache, ThumbCache_FrameReady, view->hwnd,
                                          (void*)(uintptr_t)(uint32_t)e->nId, 200);
        }
    } else if (!freeze && d->height != cache->thumbH + 6) {
        Init(cache, e, sizes);
        VideoCache_SetClientCapacity(cache->client, (int32_t)capacity);
        VideoCache_SetClientFrameSize(cache->client, sizes.frame, 0);
    }
    // The pictures are drawn in 32 bits whatever the media's own depth.
    if (cache->client && pixelType != 0 && pixelType != -1)
        VideoCache_SetClientFormat(cache->client, 28);
    // The flush has to come before Init, which stores the new stamp and with it the mark that the
    // pictures are current.
    if (cache->client && cache->stamp != e->nChangeCount) {
        VideoCache_FlushClient(cache->client);
        Init(cache, e, sizes);
    }
    tTAKE* take = e->pActiveTake;
    if (!take || !take->pMedia || (take->pMedia->dwFlags & MEDIAF_LEFTOFFLINE))
        return 0;
    // 0x10 hands the frozen state on to the drawing below.
    return TrackView_DrawEventThumbnails(view->project, dc, item, e, clip, list, cache, freeze ? 0x10 | 0x8 : 0x8);
}

int TrackView_DrawEventThumbnails(tPROJECT* project, HDC dc, tTVDISPLAYITEM* item, tEVENT* e, const RECT* clip,
                                  tTVDISPLAYLIST* list, tTHUMBCACHE* cache, uint32_t drawFlags)
{
    const tTVEVENTDISPLAY* d = item->display;
    tTAKE* take = e->pActiveTake;
    tMEDIA* media = take->pMedia;
    const tMEDIASTREAM* stream = Media_FindStream(media, MEDIASTREAM_VIDEO);
    tVIDEOCACHECLIENT* client = cache ? cache->client : nullptr;
    // Without a usable source no picture is requested or looked up, but ticks, pointers and frame
    // numbers are still drawn.
    const bool available = client && stream && !(media->dwFlags & MEDIAF_OFFLINE)
                           && !(stream->dwFlags & (STREAMF_UNUSABLE | STREAMF_FAILED));
    const bool still = Event_IsStillImage(e);
    const bool velocity = HasVelocity(e);
    const bool freeze = (drawFlags & 0x10) != 0;
    const bool secondary = (list->flags & TVDL_SECONDARY) != 0;
    const bool selected = (item->flags & TVDI_SELECTED) != 0;
    const double mediaRate = still ? 1.0 : Event_GetVideoFormat(project, e, nullptr, nullptr, nullptr);
    // Source frames per second of timeline time. A 25 fps source played at rate 2 gives 50, so
    // each frame lasts 200000 units.
    const double fps = mediaRate * e->dRate;
    if (fps <= 0)
        return 0;
    const int64_t frameDur = llround(1e7 / fps);
    if (e->dRate != 1.0)
        DrawZigzag(dc, item, e->dRate);

    const int tw = cache ? cache->thumbW : 1;
    const double upp = list->unitsPerPixel > 0 ? list->unitsPerPixel : 1;
    // Gap between slots, wider for secondary rows and for events with a changed rate, where the
    // zigzag shows through.
    const int spacing = 2 + (secondary ? 12 : 0) + (e->dRate != 1.0 ? 8 : 0);
    const int slotW = spacing + tw;
    int64_t slotTime = (int64_t)(slotW * upp);
    if (slotTime < 1)
        slotTime = 1;
    // How many slots fit with a gap kept free at both ends, but at least one however short the
    // event is.
    int64_t count = (int64_t)((e->nLength - 2 * spacing * upp) / slotTime);
    if (count < 1)
        count = 1;
    // Chooses how slots relate to frames. With frames of 400000 units, a slot worth 300000 shows
    // each frame (1), 600000 every second one (2), and 900000 spreads the slots evenly (0). Stills
    // and events with a velocity envelope are spread too, as their frames do not advance at a
    // fixed pace.
    int step = 0;
    if (!velocity && !still) {
        if (slotTime < frameDur)
            step = 1;
        else if (slotTime < 2 * frameDur)
            step = 2;
        else
            list->flags |= TVDL_SPACEDTHUMBS;
    }
    // Whole frames in a time. The small addend keeps a time exactly on a frame boundary from being
    // cut to the frame before.
    auto framesOf = [fps](int64_t t) { return (int64_t)trunc((double)t * 1e-7 * fps + 0.00001); };
    const int64_t takeOffset = take->nOffset;
    // Slightly before the end, so that the last slot does not map to the frame that follows the
    // event.
    const int64_t lastOffset = std::max<int64_t>(e->nLength - frameDur / 16, 0);
    const int top = d->rect.top + 3, bottom = d->rect.bottom - 3;
    const bool muted = (item->flags & TVDI_MUTED) != 0;

    // Frame ticks along the bottom where a frame is more than a few pixels wide.
    if (!velocity && !still && frameDur / upp > kMinFrameTicks) {
        // Wider frames get stronger ticks: 4 pixels a plain dot, 5 to 9 a taller one, from 10 on
        // one with a crossbar.
        int style = (int)trunc(frameDur / upp * 0.2);
        style = style < 0 ? 0 : style > 2 ? 2 : style;
        const COLORREF tick = secondary ? RGB(0x80, 0x80, 0x80) : selected ? RGB(0xc0, 0xc0, 0xc0) : RGB(0x40, 0x40, 0x40);
        const int64_t from = list->leftTime > e->nStart ? list->leftTime : e->nStart;
        const int b = d->rect.bottom;
        // k counts frames from the start of the media, not of the event, so the ticks sit on real
        // frame boundaries even when the take starts within a frame.
        for (int64_t k = framesOf(from - e->nStart + takeOffset);; ++k) {
            const int x = ClampX(DisplayList_TimeToX(list, e->nStart + llround(k / fps * 1e7) - takeOffset));
            if (x >= item->rect.right || x >= clip->right)
                break;
            if (x < item->rect.left)
                continue;
            FillRect32(dc, x, b - 2, x + 1, b - 1, tick);
            if (style >= 1)
                FillRect32(dc, x, b - 3, x + 1, b - 2, tick);
            if (style == 2)
                FillRect32(dc, x - 1, b - 3, x + 2, b - 2, tick);
        }
    }

    const COLORREF mark = secondary ? RGB(0x80, 0x80, 0x80) : selected ? RGB(255, 255, 255) : RGB(0, 0, 0);
    HGDIOBJ oldFont = SelectObject(dc, NkGetUIFont(110));
    const int64_t frameCount = stream && stream->video.nFrameCount > 0 ? stream->video.nFrameCount : 1;
    int64_t firstK = 0, endK = count;
    if (step) {
        // Frames scrolled off to the left, rounded down to an even number. With a step of 2 the
        // strip thus keeps showing the same frames while it scrolls: 6 and 7 hidden frames both
        // skip 6.
        int64_t skip = e->nStart < list->leftTime ? (framesOf(list->leftTime - e->nStart) & ~(int64_t)1) : 0;
        firstK = skip + framesOf(takeOffset);
        endK = firstK - skip + framesOf(e->nLength) + 2;
    } else {
        // The slot nearest the left edge of the view, by proportion. It is negative when the event
        // starts inside the view.
        firstK = (int64_t)trunc((double)(list->leftTime - e->nStart) * count / (double)e->nLength);
        if (firstK < 0)
            firstK = 0;
    }
    const int64_t P = (int64_t)upp;
    bool first = true;
    bool queued = false;
    for (int64_t k = firstK; k < endK; k += step ? step : 1) {
        int64_t slotT;
        int left;
        if (step) {
            slotT = e->nStart + llround(k / fps * 1e7) - takeOffset;
            left = ClampX(DisplayList_TimeToX(list, slotT));
        } else if (count == 1) {
            // A single slot is centred in the event. This case also keeps the division by count -
            // 1 below from being one by zero.
            slotT = e->nStart + e->nLength / 2;
            left = ClampX(DisplayList_TimeToX(list, slotT)) - tw / 2;
        } else {
            // Spreads the slots evenly: the first starts 3 pixels into the event and the last ends
            // 2 pixels before its end. Adding (count - 1) / 2 rounds to the nearest unit.
            slotT = e->nStart + 3 * P + ((e->nLength - (tw + 5) * P) * k + (count - 1) / 2) / (count - 1);
            left = ClampX(DisplayList_TimeToX(list, slotT));
        }
        // Slots run from left to right, so none after this one can be visible.
        if (left > clip->right)
            break;
        int64_t offset = slotT - e->nStart;
        offset = offset < 0 ? 0 : offset > lastOffset ? lastOffset : offset;
        int64_t loops = 0;
        int64_t frame = Event_MapToSourceFrame(project, e, offset, nullptr, nullptr, &loops, nullptr, nullptr);
        if (frame < 0)
            frame = 0;
        // The way back from a source frame to its time on the timeline: adds the passes of a
        // looped source already played, takes off the take's offset and divides by the rate. The
        // pointer marks sit at this time.
        auto frameStart = [&](int64_t f) {
            const double media = f / (mediaRate > 0 ? mediaRate : 1.0) * 1e7 + (double)loops * stream->tLength;
            return e->nStart + (int64_t)((media - (double)takeOffset) / (e->dRate > 0 ? e->dRate : 1.0));
        };
        // Evenly spread slots rarely begin on a frame. One that started before the slot is
        // replaced by the next, so that its mark does not lie left of the picture. The first slot
        // may keep the frame the event opens with.
        if (!step && !velocity && stream && !still) {
            const int64_t before = first ? e->nStart - 2 : slotT;
            if (frameStart(frame) < before)
                frame = std::min<int64_t>(frame + 1, frameCount - 1);
        }
        first = false;
        const int64_t position = mediaRate > 0 ? llround(frame / mediaRate * 1e7) : 0;
        const tVIDEOCACHEREQUEST request = {position, VIDEOCACHE_EXACT, 0, 1, nullptr};
        RECT slot = {left, top, left + tw, bottom};
        // Slots outside the item are still requested, so that their pictures may be ready once
        // scrolling brings them in.
        if (slot.right <= item->rect.left || slot.left >= item->rect.right) {
            if (available && !freeze)
                queued |= NK_SUCCEEDED(VideoCache_QueueRequest(client, &request));
            continue;
        }
        RECT drawn = {std::max(slot.left, item->rect.left), slot.top, std::min(slot.right, item->rect.right), slot.bottom};
        if (slot.right - slot.left < 9 && cache->thumbH <= 6) {
            FillRect32(dc, drawn.left, drawn.top, drawn.right, drawn.bottom, RGB(0x40, 0x40, 0x40));
            continue;
        }
        bool approximate = false, painted = false;
        if (available) {
            // Requested before the lookup, so a frame that is missing now gets rendered for a
            // later paint.
            if (!freeze)
                queued |= NK_SUCCEEDED(VideoCache_QueueRequest(client, &request));
            tVIDEOCACHEFRAME* got = nullptr;
            if (VideoCache_LookupFrame(client, &request, &got, 0) != 0) {
                // Until the exact frame has arrived, the closest one in the cache takes its place.
                // The frame number's grey background tells the two apart.
                const tVIDEOCACHEREQUEST nearest = {position, VIDEOCACHE_NEAREST, 0, 1, nullptr};
                if (VideoCache_LookupFrame(client, &nearest, &got, 0) == 0)
                    approximate = true;
                else
                    got = nullptr;
            }
            if (got) {
                const int fw = got->dib->biWidth, fh = abs(got->dib->biHeight);
                // A slot cut by the item's edges shows the matching part of the picture.
                int sx = (int)((int64_t)(drawn.left - slot.left) * fw / (slot.right - slot.left));
                // Source columns in proportion to the visible part: with a slot and picture 96
                // wide and 24 pixels cut off on the left, sx is 24 and sw 72.
                int sw = (int)((int64_t)(drawn.right - drawn.left) * fw / (slot.right - slot.left));
                RECT dst = drawn;
                int sy = 0, sh = fh;
                // Leaves a border of 3 pixels round a muted picture. The source is trimmed by the
                // same amount, so the picture is cropped and not shrunk.
                if (muted) {
                    InflateRect(&dst, -3, -3);
                    sx += 3, sy += 3, sw -= 6, sh -= 6;
                }
                if (dst.right > dst.left && dst.bottom > dst.top && sw > 0 && sh > 0)
                    painted = DrawPicture(dc, dst, got, sx, sy, sw, sh);
                (void)VideoCache_ReleaseFrame(client, got);
            }
        }
        if (!still) {
            // The mark shows where the displayed frame really begins, which may be away from the
            // slot's left edge.
            const int fx = DisplayList_TimeToX(list, frameStart(frame));
            if (!velocity && fx >= item->rect.left && fx < item->rect.right)
                DrawPointer(dc, fx, d->rect.bottom, item->rect, mark);
            if (g_Prefs.drawVideoFrameNums) {
                const bool grey = !painted || approximate;
                DrawFrameNumber(dc, slot, drawn, frame, mediaRate, (slot.left + slot.right) / 2,
                                grey ? RGB(0x80, 0x80, 0x80) : RGB(255, 255, 255));
            }
        }
    }
    // The caller's font goes back into the device context before the function returns.
    SelectObject(dc, oldFont);
    // The requests are gathered during the loop and handed over together at its end.
    if (available && queued)
        (void)VideoCache_SubmitRequests(client);
    return 1;
}
