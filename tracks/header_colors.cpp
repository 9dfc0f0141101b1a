/*
 * Handles two separate kinds of track colour: an index into an eight-entry palette, kept on the
 * track, and four-float video colours, kept in the track's video block or in a video output
 * context. The palette menu numbers its items upward from kColorFirst, and the command handler
 * subtracts that base again to get the index. The pickers save the old state in an edit
 * transaction, run the modal dialog and mark the transaction dirty when the colour really changed.
 * The menu swatches are kept between calls in static storage, so the code belongs to one thread.
 */
#include "tracks/header_colors.h"
#include "tracks/track_selection.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "framework/color_picker.h"
#include "include/prefs.h"
#include "include/project.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/bus_track_row.h"
#include "model/project.h"
#include "model/track.h"
#include "model/video_ctx.h"
#include "nklist.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "resources/command_ids.h"
#include "resources/editing_res.h"
#include "timeline/trackview.h"
#include "timeline/window_hooks.h"

namespace {

// The range spans 256 ids although the menu makes eight items. An id further up, such as 41037, is
// accepted and stores index 10, which the menu shows as entry 2 by folding it.
const UINT kColorFirst = 41027, kColorLast = 41282;
const int kPaletteSize = 8;
// The project change bit of video settings and colours.
const uint32_t kVideoChanged = 0x20000;

// The top byte is masked off so that the swatch cache compares, and the brush receives, a plain
// RGB value. i must be 0 to 7.
COLORREF PaletteColor(int i)
{
    return g_Prefs.trackColors[i] & 0xffffff;
}

// The swatch of a palette entry beside its item; made again when the palette changed.
HBITMAP Swatch(int i)
{
    // The cache owns these bitmaps; destroying a menu does not delete its items' bitmaps, so the
    // next menu can use them again. A colour entry means something only while its bitmap is not
    // null.
    static HBITMAP s_Bitmaps[kPaletteSize];
    static COLORREF s_Colors[kPaletteSize];
    const COLORREF c = PaletteColor(i);
    if (s_Bitmaps[i] && s_Colors[i] == c)
        return s_Bitmaps[i];
    if (s_Bitmaps[i])
        DeleteObject(s_Bitmaps[i]);
    // Cleared before the new one is made: if that fails, the slot holds null instead of a deleted
    // handle, and the next call tries again.
    s_Bitmaps[i] = nullptr;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen DC, because a new memory DC holds a monochrome bitmap and a bitmap
    // compatible with it would have no colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 12);
    if (dc && bitmap) {
        HGDIOBJ old = SelectObject(dc, bitmap);
        // FillRect leaves out the right and bottom edges, so the inner fill covers 14 by 10 pixels
        // and a frame one pixel wide remains.
        const RECT all = {0, 0, 16, 12}, inner = {1, 1, 15, 11};
        FillRect(dc, &all, GetSysColorBrush(COLOR_BTNSHADOW));
        HBRUSH brush = CreateSolidBrush(c);
        FillRect(dc, &inner, brush);
        DeleteObject(brush);
        // The bitmap has to leave the DC before it can be used elsewhere, here by the menu.
        SelectObject(dc, old);
        s_Bitmaps[i] = bitmap;
        s_Colors[i] = c;
    } else if (bitmap) {
        DeleteObject(bitmap);
    }
    if (dc)
        DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return s_Bitmaps[i];
}

void LoadText(UINT id, const wchar_t* fallback, wchar_t* text, int capacity)
{
    // wcsncpy writes no terminator when the fallback fills the buffer, hence the explicit one
    // below. capacity must be at least 1.
    if (WindowHook_LoadString(id, text, capacity) <= 0)
        wcsncpy(text, fallback, (size_t)capacity - 1);
    text[capacity - 1] = 0;
}

// The model's colour and the framework's are the same four floats.
static_assert(sizeof(tMODELCOLOR) == sizeof(tNKDIBPIXEL), "one colour layout");

tNKDIBPIXEL ToPixel(const tMODELCOLOR& c)
{
    tNKDIBPIXEL p;
    memcpy(&p, &c, sizeof p);
    return p;
}

tMODELCOLOR FromPixel(const tNKDIBPIXEL& p)
{
    tMODELCOLOR c;
    memcpy(&c, &p, sizeof c);
    return c;
}

bool SameColor(const tMODELCOLOR& a, const tMODELCOLOR& b)
{
    // Compares bits, without tolerance: a colour that went through ToPixel and FromPixel unchanged
    // still counts as the same.
    return memcmp(&a, &b, sizeof a) == 0;
}

// The track showing a colour while its dialog is open.
struct tTRACKPREVIEW {
    // Lives on the stack of TrackList_PickTrackColor and is valid just while its dialog runs.
    tPROJECT* project;
    tTRACK* track;
    int32_t which;
};

void SetTrackColor(tPROJECT* project, tTRACK* track, int32_t which, const tMODELCOLOR& c)
{
    // The setter is given blue first and alpha last.
    const float channels[4] = {c.b, c.g, c.r, c.a};
    Track_SetVideoColor(project, track, which, channels);
}

// Writes straight into the model without an undo record of its own; the transaction its caller
// opened covers it.
void TrackPreview(void* context, const tNKDIBPIXEL* color)
{
    const auto* p = static_cast<const tTRACKPREVIEW*>(context);
    SetTrackColor(p->project, p->track, p->which, FromPixel(*color));
}

// Any value other than the first two yields the bottom fade colour, so callers check which
// beforehand. The pointer leads into the live track, where a preview changes what it shows.
const tMODELCOLOR* TrackColor(const tTRACK* t, int32_t which)
{
    const tVIDEOTRACKBLOCK& v = t->block.video;
    return which == TRACKCOLOR_VIDEO ? &v.color : which == TRACKCOLOR_FADETOP ? &v.fadeTop : &v.fadeBottom;
}

// The title of a fade colour's dialog (none for the track's own colour).
UINT Title(int32_t which)
{
    return which == TRACKCOLOR_FADETOP ? IDS_HDR_FADE_TOP_TITLE
         : which == TRACKCOLOR_FADEBOTTOM ? IDS_HDR_FADE_BOTTOM_TITLE : 0;
}

} // namespace

HMENU TrackList_BuildColorMenu(tTRACKVIEW*, tTRACK* track)
{
    HMENU menu = CreatePopupMenu();
    if (!menu || !track)
        return menu;
    // The % operator keeps the sign, so the second step lifts negative indices: -1 becomes 7, and
    // 10 becomes 2.
    const int current = ((track->nColorIndex % kPaletteSize) + kPaletteSize) % kPaletteSize;
    for (int i = 0; i < kPaletteSize; ++i) {
        wchar_t text[32];
        swprintf(text, 32, L"Color &%d", i + 1);
        AppendMenuW(menu, MF_STRING | (i == current ? MF_CHECKED : 0), kColorFirst + (UINT)i, text);
        MENUITEMINFOW mi = {};
        mi.cbSize = sizeof(mi);
        mi.fMask = MIIM_BITMAP;
        // A null swatch leaves the item with its text alone.
        mi.hbmpItem = Swatch(i);
        SetMenuItemInfoW(menu, kColorFirst + (UINT)i, FALSE, &mi);
    }
    return menu;
}

void TrackList_AppendColorMenu(tTRACKVIEW* view, tTRACK* track, HMENU menu)
{
    HMENU colors = menu && track ? TrackList_BuildColorMenu(view, track) : nullptr;
    if (!colors)
        return;
    wchar_t text[64];
    LoadText(IDS_HDR_TRACK_COLOR, L"Trac&k Display Color", text, 64);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    // From here the submenu belongs to the header menu and is destroyed with it.
    AppendMenuW(menu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(colors), text);
}

// Stores the index as given, without range check or undo record; TrackList_ColorCommand does the
// recording.
void Track_SetColorIndex(tTRACKVIEW* view, tTRACK* track, int32_t index)
{
    if (!track)
        return;
    track->nColorIndex = index;
    if (view)
        TrackView_InvalidateParts(view, TVPART_ALL);
}

bool TrackList_ColorCommand(tTRACKVIEW* view, tTRACK* track, UINT id)
{
    if (id == ID_TRACK_VIDEO_COLOR || id == ID_TRACK_FADE_COLOR_TOP || id == ID_TRACK_FADE_COLOR_BOTTOM) {
        if (track && track->nType == TRACKTYPE_VIDEO)
            TrackList_PickTrackColor(view, track, id == ID_TRACK_VIDEO_COLOR ? TRACKCOLOR_VIDEO
                                                  : id == ID_TRACK_FADE_COLOR_TOP ? TRACKCOLOR_FADETOP
                                                                                  : TRACKCOLOR_FADEBOTTOM);
        // True means the id belongs here, even when the track is missing or is no video track and
        // nothing was done.
        return true;
    }
    if (id < kColorFirst || id > kColorLast)
        return false;
    tPROJECT* project = view ? view->project : nullptr;
    if (!track || !project)
        return true;
    const int32_t index = (int32_t)(id - kColorFirst);
    bool changed = false;
    (void)EditTx_Begin(project, EDITKIND_TRACKCOLOR, nullptr);
    // Tracks that already have the index are skipped, so they are not saved, and if that holds for
    // all targets the transaction closes without being marked.
    for (tTRACK* t : TrackList_CommandTargets(view, track, 0)) {
        if (t->nColorIndex == index)
            continue;
        (void)EditTx_SaveTrack(project, t, UNDOSAVE_TRACKHEADER, 0);
        Track_SetColorIndex(view, t, index);
        changed = true;
    }
    if (changed)
        EditTx_MarkDirty(project);
    (void)EditTx_End(project, 0);
    return true;
}

NKRESULT TrackList_PickTrackColor(tTRACKVIEW* view, tTRACK* track, int32_t which)
{
    if (which != TRACKCOLOR_VIDEO && which != TRACKCOLOR_FADETOP && which != TRACKCOLOR_FADEBOTTOM)
        return NK_E_NOTIMPL;
    if (!track || track->nType != TRACKTYPE_VIDEO)
        return NK_E_INVALIDARG;
    tPROJECT* project = view && view->project ? view->project : track->pProject;
    // A copy, because the previews overwrite the colour TrackColor points to.
    const tMODELCOLOR before = *TrackColor(track, which);
    tNKDIBPIXEL color = ToPixel(before);
    (void)EditTx_Begin(project, EDITKIND_TRACKFADECOLOR, nullptr);
    (void)EditTx_SaveTrack(project, track, UNDOSAVE_VIDEOBLOCK, 0);
    tTRACKPREVIEW preview = {project, track, which};
    const bool ok = ColorPickerDlg_Run(view ? view->hwnd : nullptr, &color, &preview, TrackPreview, Title(which), 0) == 0;
    // The colour the dialog ends on; Cancel puts the one before back. The same colour again
    // records nothing.
    const tMODELCOLOR after = ok ? FromPixel(color) : before;
    SetTrackColor(project, track, which, after);
    // Only the end points count: a drag from red through blue back to red, left with OK, is no
    // change.
    if (!SameColor(after, before))
        EditTx_MarkDirty(project);
    (void)EditTx_End(project, 0);
    // Raised after Cancel too, since previews may have changed the colour in between.
    Project_OrChanges(project, kVideoChanged);
    if (view)
        TrackView_InvalidateParts(view, TVPART_TRACKAREA);
    return ok ? NK_S_OK : NK_S_FALSE;
}

NKRESULT BusTrack_PickFadeColor(tTRACKVIEW* view, int32_t context, int32_t which)
{
    tPROJECT* project = view ? view->project : nullptr;
    if (!project || (which != TRACKCOLOR_FADETOP && which != TRACKCOLOR_FADEBOTTOM))
        return NK_E_NOTIMPL;
    const int32_t kind = which == TRACKCOLOR_FADETOP ? VIDEOCOLOR_FADETOP : VIDEOCOLOR_FADEBOTTOM;
    tMODELCOLOR before = {};
    // Read before the transaction opens, so a failure can return with nothing to close.
    if (NK_FAILED(VideoCtx_GetColor(project, context, kind, &before)))
        return NK_E_FAIL;
    tNKDIBPIXEL picked = ToPixel(before);
    (void)EditTx_Begin(project, EDITKIND_TRACKFADECOLOR, nullptr);
    EditTx_SaveProjectPart(project, nullptr, UNDOSAVE_VIDEOSETTINGS, 0);
    // Runs without a preview callback: the model stays untouched until OK, and Cancel has nothing
    // to put back.
    const bool ok = ColorPickerDlg_Run(view->hwnd, &picked, nullptr, nullptr, Title(which), 0) == 0;
    tMODELCOLOR color = FromPixel(picked);
    if (ok && !SameColor(color, before) && NK_SUCCEEDED(VideoCtx_SetColor(project, context, kind, &color)))
        EditTx_MarkDirty(project);
    (void)EditTx_End(project, 0);
    Project_OrChanges(project, kVideoChanged);
    TrackView_InvalidateParts(view, TVPART_TRACKAREA);
    return ok ? NK_S_OK : NK_S_FALSE;
}
