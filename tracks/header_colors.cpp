#include "tracks/header_colors.h"

#include <commdlg.h>
#include <stdio.h>
#include <wchar.h>

#include <cmath>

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

const UINT kColorFirst = 41027, kColorLast = 41282;
const int kPaletteSize = 8;
// The project change bit of video settings and colours.
const uint32_t kVideoChanged = 0x20000;

COLORREF PaletteColor(int i)
{
    return g_Prefs.trackColors[i] & 0xffffff;
}

// The swatch of a palette entry beside its item; made again when the palette changed.
HBITMAP Swatch(int i)
{
    static HBITMAP s_Bitmaps[kPaletteSize];
    static COLORREF s_Colors[kPaletteSize];
    const COLORREF c = PaletteColor(i);
    if (s_Bitmaps[i] && s_Colors[i] == c)
        return s_Bitmaps[i];
    if (s_Bitmaps[i])
        DeleteObject(s_Bitmaps[i]);
    s_Bitmaps[i] = nullptr;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 12);
    if (dc && bitmap) {
        HGDIOBJ old = SelectObject(dc, bitmap);
        const RECT all = {0, 0, 16, 12}, inner = {1, 1, 15, 11};
        FillRect(dc, &all, GetSysColorBrush(COLOR_BTNSHADOW));
        HBRUSH brush = CreateSolidBrush(c);
        FillRect(dc, &inner, brush);
        DeleteObject(brush);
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
    if (WindowHook_LoadString(id, text, capacity) <= 0)
        wcsncpy(text, fallback, (size_t)capacity - 1);
    text[capacity - 1] = 0;
}

BYTE Channel(float v)
{
    if (!std::isfinite(v))
        return 0;
    const float c = v < 0 ? 0.0f : v > 1 ? 1.0f : v;
    return (BYTE)std::lround(c * 255.0f);
}

COLORREF ToColorRef(const tMODELCOLOR& c)
{
    return RGB(Channel(c.r), Channel(c.g), Channel(c.b));
}

// What the dialog's hook keeps: the caption, and whom to tell of each colour the boxes show.
struct tPICKER {
    const wchar_t* title;
    void (*preview)(void* context, const tMODELCOLOR& color);
    void* context;
    tMODELCOLOR color;
};

const wchar_t kPickerProp[] = L"TovinColorPicker";

UINT_PTR CALLBACK PickerHook(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        const auto* cc = reinterpret_cast<const CHOOSECOLORW*>(lParam);
        auto* picker = cc ? reinterpret_cast<tPICKER*>(cc->lCustData) : nullptr;
        SetPropW(dialog, kPickerProp, picker);
        if (picker && picker->title)
            SetWindowTextW(dialog, picker->title);
    } else if (msg == WM_COMMAND && HIWORD(wParam) == EN_CHANGE && LOWORD(wParam) >= 706 && LOWORD(wParam) <= 708) {
        // The red, green and blue boxes follow every pick in the dialog: the owner shows it at once.
        auto* picker = static_cast<tPICKER*>(GetPropW(dialog, kPickerProp));
        if (picker && picker->preview) {
            BOOL ok[3] = {};
            const UINT r = GetDlgItemInt(dialog, 706, &ok[0], FALSE), g = GetDlgItemInt(dialog, 707, &ok[1], FALSE),
                       b = GetDlgItemInt(dialog, 708, &ok[2], FALSE);
            if (ok[0] && ok[1] && ok[2] && r <= 255 && g <= 255 && b <= 255) {
                tMODELCOLOR c = picker->color;
                c.r = r / 255.0f, c.g = g / 255.0f, c.b = b / 255.0f;
                picker->preview(picker->context, c);
            }
        }
    } else if (msg == WM_DESTROY) {
        RemovePropW(dialog, kPickerProp);
    }
    return 0;
}

// The track showing a colour while its dialog is open.
struct tTRACKPREVIEW {
    tPROJECT* project;
    tTRACK* track;
    int32_t which;
};

void SetTrackColor(tPROJECT* project, tTRACK* track, int32_t which, const tMODELCOLOR& c)
{
    const float channels[4] = {c.b, c.g, c.r, c.a};
    Track_SetVideoColor(project, track, which, channels);
}

void TrackPreview(void* context, const tMODELCOLOR& color)
{
    const auto* p = static_cast<const tTRACKPREVIEW*>(context);
    SetTrackColor(p->project, p->track, p->which, color);
}

const tMODELCOLOR* TrackColor(const tTRACK* t, int32_t which)
{
    const tVIDEOTRACKBLOCK& v = t->block.video;
    return which == TRACKCOLOR_VIDEO ? &v.color : which == TRACKCOLOR_FADETOP ? &v.fadeTop : &v.fadeBottom;
}

// The title of a fade colour's dialog (none for the track's own colour).
const wchar_t* Title(int32_t which, wchar_t* text, int capacity)
{
    if (which == TRACKCOLOR_FADETOP)
        LoadText(IDS_HDR_FADE_TOP_TITLE, L"Track Fade Top Color", text, capacity);
    else if (which == TRACKCOLOR_FADEBOTTOM)
        LoadText(IDS_HDR_FADE_BOTTOM_TITLE, L"Track Fade Bottom Color", text, capacity);
    else
        return nullptr;
    return text;
}

} // namespace

bool ColorPickerDlg_Run(HWND owner, const wchar_t* title, tMODELCOLOR* color,
                        void (*preview)(void* context, const tMODELCOLOR& color), void* context)
{
    if (!color)
        return false;
    static COLORREF s_Custom[16];
    tPICKER picker = {title, preview, context, *color};
    CHOOSECOLORW cc = {};
    cc.lStructSize = sizeof(cc);
    cc.hwndOwner = owner;
    cc.rgbResult = ToColorRef(*color);
    cc.lpCustColors = s_Custom;
    cc.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ENABLEHOOK;
    cc.lCustData = reinterpret_cast<LPARAM>(&picker);
    cc.lpfnHook = PickerHook;
    if (!ChooseColorW(&cc))
        return false;
    color->r = GetRValue(cc.rgbResult) / 255.0f;
    color->g = GetGValue(cc.rgbResult) / 255.0f;
    color->b = GetBValue(cc.rgbResult) / 255.0f;
    return true;
}

HMENU TrackList_BuildColorMenu(tTRACKVIEW*, tTRACK* track)
{
    HMENU menu = CreatePopupMenu();
    if (!menu || !track)
        return menu;
    const int current = ((track->nColorIndex % kPaletteSize) + kPaletteSize) % kPaletteSize;
    for (int i = 0; i < kPaletteSize; ++i) {
        wchar_t text[32];
        swprintf(text, 32, L"Color &%d", i + 1);
        AppendMenuW(menu, MF_STRING | (i == current ? MF_CHECKED : 0), kColorFirst + (UINT)i, text);
        MENUITEMINFOW mi = {};
        mi.cbSize = sizeof(mi);
        mi.fMask = MIIM_BITMAP;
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
    AppendMenuW(menu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(colors), text);
}

void Track_SetColorIndex(tTRACKVIEW* view, tTRACK* track, int32_t index)
{
    if (!track)
        return;
    track->nColorIndex = index;
    if (view)
        TrackView_InvalidateParts(view, 0x7fff);
}

bool TrackList_ColorCommand(tTRACKVIEW* view, tTRACK* track, UINT id)
{
    if (id == ID_TRACK_VIDEO_COLOR || id == ID_TRACK_FADE_COLOR_TOP || id == ID_TRACK_FADE_COLOR_BOTTOM) {
        if (track && track->nType == TRACKTYPE_VIDEO)
            TrackList_PickTrackColor(view, track, id == ID_TRACK_VIDEO_COLOR ? TRACKCOLOR_VIDEO
                                                  : id == ID_TRACK_FADE_COLOR_TOP ? TRACKCOLOR_FADETOP
                                                                                  : TRACKCOLOR_FADEBOTTOM);
        return true;
    }
    if (id < kColorFirst || id > kColorLast)
        return false;
    tPROJECT* project = view ? view->project : nullptr;
    if (!track || !project)
        return true;
    const int32_t index = (int32_t)(id - kColorFirst);
    const bool all = (track->dwFlags & TRKF_SELECTED) != 0;
    bool changed = false;
    EditTx_Begin(project, EDITKIND_TRACKCOLOR, nullptr);
    tNKLIST* tracks = Project_GetTracks(project);
    for (int i = 0; tracks && i < tracks->nCount; ++i) {
        tTRACK* t = static_cast<tTRACK**>(tracks->pItems)[i];
        if ((t != track && !(all && (t->dwFlags & TRKF_SELECTED))) || t->nColorIndex == index)
            continue;
        EditTx_SaveTrack(project, t, UNDOSAVE_TRACKHEADER, 0);
        Track_SetColorIndex(view, t, index);
        changed = true;
    }
    if (changed)
        EditTx_MarkDirty(project);
    EditTx_End(project, 0);
    return true;
}

NKRESULT TrackList_PickTrackColor(tTRACKVIEW* view, tTRACK* track, int32_t which)
{
    if (which != TRACKCOLOR_VIDEO && which != TRACKCOLOR_FADETOP && which != TRACKCOLOR_FADEBOTTOM)
        return NK_E_NOTIMPL;
    if (!track || track->nType != TRACKTYPE_VIDEO)
        return NK_E_INVALIDARG;
    tPROJECT* project = view && view->project ? view->project : track->pProject;
    const tMODELCOLOR before = *TrackColor(track, which);
    tMODELCOLOR color = before;
    wchar_t title[64];
    EditTx_Begin(project, EDITKIND_TRACKFADECOLOR, nullptr);
    EditTx_SaveTrack(project, track, UNDOSAVE_VIDEOBLOCK, 0);
    tTRACKPREVIEW preview = {project, track, which};
    const bool ok = ColorPickerDlg_Run(view ? view->hwnd : nullptr, Title(which, title, 64), &color, TrackPreview,
                                       &preview);
    // The colour the dialog ends on; Cancel puts the one before back. The same colour again
    // records nothing.
    SetTrackColor(project, track, which, ok ? color : before);
    if (ok && ToColorRef(color) != ToColorRef(before))
        EditTx_MarkDirty(project);
    EditTx_End(project, 0);
    Project_OrChanges(project, kVideoChanged);
    if (view)
        TrackView_InvalidateParts(view, 0);
    return ok ? NK_S_OK : NK_S_FALSE;
}

NKRESULT BusTrack_PickFadeColor(tTRACKVIEW* view, int32_t context, int32_t which)
{
    tPROJECT* project = view ? view->project : nullptr;
    if (!project || (which != TRACKCOLOR_FADETOP && which != TRACKCOLOR_FADEBOTTOM))
        return NK_E_NOTIMPL;
    const int32_t kind = which == TRACKCOLOR_FADETOP ? VIDEOCOLOR_FADETOP : VIDEOCOLOR_FADEBOTTOM;
    tMODELCOLOR before = {};
    if (NK_FAILED(VideoCtx_GetColor(project, context, kind, &before)))
        return NK_E_FAIL;
    tMODELCOLOR color = before;
    wchar_t title[64];
    EditTx_Begin(project, EDITKIND_TRACKFADECOLOR, nullptr);
    EditTx_SaveProjectPart(project, nullptr, UNDOSAVE_VIDEOSETTINGS, 0);
    const bool ok = ColorPickerDlg_Run(view->hwnd, Title(which, title, 64), &color, nullptr, nullptr);
    if (ok && ToColorRef(color) != ToColorRef(before) && NK_SUCCEEDED(VideoCtx_SetColor(project, context, kind, &color)))
        EditTx_MarkDirty(project);
    EditTx_End(project, 0);
    Project_OrChanges(project, kVideoChanged);
    TrackView_InvalidateParts(view, 0);
    return ok ? NK_S_OK : NK_S_FALSE;
}
