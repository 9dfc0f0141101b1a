// The bus rows' headers in the track list's column: each header's layout (buttons, name, the level
// fader and pan slider of an audio row, the fade and second slider of the video row), painting, hit
// parts, the mouse on them and their context menus, and following the rows' values and automation.
#include "tracks/bus_rows.h"

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <windowsx.h>

#include <algorithm>
#include <vector>

#include "editing/event_menu.h"
#include "editing/tools.h"
#include "framework/skin.h"
#include "include/envelope.h"
#include "include/prefs.h"
#include "mixer/mixer.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/bus_strips.h"
#include "model/bus_track_row.h"
#include "model/envelope.h"
#include "model/envelope_set.h"
#include "model/fx_automation.h"
#include "model/model_util.h"
#include "model/output_fx.h"
#include "model/param_set.h"
#include "model/project.h"
#include "model/strip_data.h"
#include "model/video_ctx.h"
#include "nkengine.h"
#include "nkfader.h"
#include "nkkernel.h"
#include "plugins/fxchain/fx_chain.h"
#include "plugins/plugins.h"
#include "resources/editing_res.h"
#include "resources/tracks_res.h"
#include "timeline/inplace_edit.h"
#include "timeline/trackview.h"
#include "timeline/window_hooks.h"
#include "tracks/bus_keyframes.h"
#include "tracks/bus_surround_rows.h"
#include "tracks/fx_button.h"
#include "tracks/header_menus.h"
#include "tracks/header_sliders.h"
#include "tracks/strip_menus.h"
#include "tracks/surround_pan.h"

namespace {

// Lays out, paints and hit-tests the bus rows' headers and runs the mouse gestures on them. Layout
// turns a row's rectangle into a tBUSHEADER, and painting, hit tests, tips and menus call it
// afresh, so what is drawn and what is clicked agree; BusTrack_LayoutRows must have placed the
// rows before. A press fills s_Gesture: a button acts on release through BusTrack_RunHeaderButton,
// a slider writes its parameter set on every move. s_Shown holds the values last painted, which
// BusTrack_UpdateAutomatedControls compares to find headers that need repainting.
const int kDivider = 6;
const int kButtonGap = 4;
const int kArrowWidth = 10;
const int kStereoFaderHeight = BUSTRACK_STEREOFADER_HEIGHT;

// A row's header laid out: every part's rectangle (empty: not shown).
struct tBUSHEADER {
    int  row = -1;
    bool video = false;
    RECT full{};       // from the row's top to its bottom edge
    RECT minimise{}, maximise{}, badge{}, name{}, mute{}, solo{}, automation{}, fx{}, bypass{}, lanes{};
    RECT device{};     // the device selector of a strip with an output choice
    bool fxArrow = false;   // the FX button's right part opens the effect automation menu
    RECT faderText{}, fader{}, secondText{}, second{};
    RECT labels{};     // the video row's effect names beside its keyframe lanes
    RECT surround{};   // the surround pan control
};

// The one gesture of the headers' column.
enum : int { DRAG_NONE = 0, DRAG_PRESS = 1, DRAG_BUTTON = 3, DRAG_SLIDER = 4, DRAG_HEIGHT = 15, DRAG_DIVIDER = 16 };

// Filled at the left press and reset to its defaults when the gesture ends. The two DRAG_PRESS
// cases, edge and divider, turn into a drag once the pointer passes the view's threshold; buttons
// and sliders get their final state at the press.
struct tHEADERGESTURE {
    int      state = DRAG_NONE;
    uint32_t part = 0;
    int      row = -1;
    bool     pressedInside = false;
    // For a button, the area in which a release counts; for a slider, its track at the press, from
    // which later pointer positions are converted even if the header is laid out again.
    RECT     rect{};
    POINT    down{};
    int      savedHeight = 0;   // the row's stored height (or the area's) at the press
    int      shownHeight = 0;   // the row's shown height at the press
    int32_t  before = 0;        // the slider's value at the press
    int      thumb = -1;        // 0 for a two-thumb fader, whose channels a cancel puts back
    int32_t  start[2] = {};     // both channels at the press
};

// One gesture serves the whole module, not one per view, which matches the single mouse capture
// that it runs under.
tHEADERGESTURE s_Gesture;

// What each row's header showed at its last paint: the values the automation refresh compares.
struct tSHOWN {
    // fader holds the level or fade in control units and fader1 the right channel of a two-thumb
    // fader. For a row with one thumb fader1 is 0, so it never causes a repaint there.
    int32_t fader, second, mute, fader1;
    bool operator!=(const tSHOWN& o) const
    {
        return fader != o.fader || second != o.second || mute != o.mute || fader1 != o.fader1;
    }
};
// Matches no real row: MuteShown yields 0 or 1, never -1, so the first comparison always reports a
// change.
const tSHOWN kUnknownShown = {0x7fffffff, 0x7fffffff, -1, 0x7fffffff};
// Indexed by row number and grown on demand. Entries are not removed when rows go away; a row that
// later takes the number is compared with the old values and repainted if they differ.
std::vector<tSHOWN> s_Shown;

// The video row's second slider: 131 motion blur, 132 supersampling; its menu open.
int s_VideoSliderMode = 131;
// True while the menu's own message loop runs, so a repaint in that time draws the drop-down
// sunken.
bool s_MenuOpen = false;
// A right press showed a slider's own menu: its release opens no context menu.
bool s_SliderMenuShown = false;

bool Empty(const RECT& r)
{
    // A zeroed rectangle and one whose edges crossed in a tight layout both count as empty, so
    // Layout can drop a part just by leaving its rectangle alone.
    return r.right <= r.left || r.bottom <= r.top;
}

bool Inside(const RECT& r, int x, int y)
{
    // Left and top belong to the rectangle, right and bottom do not, so neighbouring buttons that
    // share an edge never both claim a pixel. An empty rectangle contains no point.
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

int FontHeight()
{
    return NkGetUIFontSize(100).cy;
}

bool IsVideoRow(tTRACKVIEW* view, int row)
{
    return view->project && BusTrack_GetVideoBus(view->project, row, nullptr, 1) != 0;
}

tMIXERSTRIP* StripOf(tTRACKVIEW* view, int row)
{
    // Null for the video row as well as for a row without a strip, so a caller that tests the
    // strip has excluded the video row too.
    return view->project && !IsVideoRow(view, row) ? BusTrack_GetStripForRow(view->project, row, 1) : nullptr;
}

CBusTrackRow* RowObject(tTRACKVIEW* view, int row)
{
    tMIXERSTRIP* strip = StripOf(view, row);
    return strip ? BusTrackRow_Get(strip) : nullptr;
}

CParamSet* ParamsOf(tTRACKVIEW* view, int row)
{
    // The video row's parameters belong to the project, an audio row's to its row object. Null
    // means that there is nothing to read or write, and the callers below take it as value 0 or do
    // nothing.
    if (IsVideoRow(view, row))
        return Project_GetParamSet(view->project);
    CBusTrackRow* o = RowObject(view, row);
    return o ? o->GetParamSet() : nullptr;
}

bool ShowsAutomation(tTRACKVIEW* view, int row)
{
    if (IsVideoRow(view, row))
        return Project_GetShowVideoAutomation(view->project) != 0;
    const CBusTrackRow* o = RowObject(view, row);
    return o && o->m_bShowAutomation;
}

// The controls follow their envelopes and are not moved by hand while they read automation.
bool ControlsEnabled(tTRACKVIEW* view, int row)
{
    CParamSet* set = ParamsOf(view, row);
    return set && !(ShowsAutomation(view, row) && ParamSet_GetAutomationState(set) == AUTOSTATE_READ);
}

bool HasPanSlider(tTRACKVIEW* view, int row)
{
    // The master never has this slider. A strip feeding the hardware shows its balance as two
    // fader thumbs instead, and a strip with surround pan has its own control at the right of the
    // header.
    const tMIXERSTRIP* s = StripOf(view, row);
    if (!s || s->nKind == STRIPKIND_MASTER)
        return false;
    return !BusModel_HasHardwareOutput(view->project, s->nKind, s->nIndex)
           && !BusModel_HasSurroundPan(view->project, s->nKind, s->nIndex);
}

// ---- Slider sources: what each of a row's two sliders controls ----

struct tSOURCE {
    int32_t type;      // parameter type written
    // Integer control units: tenths of a dB for a level, percent for pan and fade, thousandths for
    // motion blur and whole steps for supersampling. lo is the slider's left end and hi its right
    // end.
    int32_t lo, hi;    // control units
    int32_t def;
    bool    centred;
    int32_t label;     // SLIDERSRC_* of the label text
};

tSOURCE SourceOf(tTRACKVIEW* view, int row, int which)
{
    // The automation display decides which parameter a slider edits: the automated one while it
    // shows, else the static trim. Reading, writing, touching and drawing must all go through this
    // function so that they mean the same parameter.
    const bool show = ShowsAutomation(view, row);
    if (IsVideoRow(view, row)) {
        if (which == 0)
            return {PARAM_FADETOCOLOR, -100, 100, 0, true, SLIDERSRC_FADE};
        if (s_VideoSliderMode == 132)
            return {PARAM_SUPERSAMPLING, 1, 8, 1, false, 132};
        return {PARAM_MOTIONBLUR, 0, 1000, 0, false, 131};
    }
    // The automated level ends at 60, which is +6.0 dB, and the trim at 120, which is +12.0 dB.
    // Both start at -600, which FormatValue shows as minus infinity.
    if (which == 0)
        return {ParamType_Pair(show ? 1 : 0, PARAM_VOLUME), -600, show ? 60 : 120, 0, false, SLIDERSRC_VOLUME};
    return {ParamType_Pair(show ? 1 : 0, PARAM_PAN), -100, 100, 0, true, SLIDERSRC_PAN};
}

int32_t ControlValue(tTRACKVIEW* view, int row, int which)
{
    CParamSet* set = ParamsOf(view, row);
    if (!set)
        return 0;
    const tSOURCE src = SourceOf(view, row, which);
    // Channel 0 stands for the whole control here; the right channel of a two-thumb fader is read
    // by ChannelValue.
    const float v = set->GetValue(src.type, 0);
    switch (src.type) {
    case PARAM_VOLUME:
    case PARAM_VOLUME_STATIC: return Gain_ToDbTenths(v, -600);
    // The added half rounds to the nearest step, as the cast alone would cut off the fraction:
    // 0.25 gives 250.5 and then 250.
    case PARAM_MOTIONBLUR: return (int32_t)(v * 1000.0f + 0.5f);
    case PARAM_SUPERSAMPLING: return (int32_t)(v + 0.5f);
    // The half takes the sign of the value because the cast cuts towards zero. Example: -0.337
    // gives -33.7, then -34.2 and -34; adding +0.5 instead would give -33.
    default: return (int32_t)(v * 100.0f + (v < 0 ? -0.5f : 0.5f));
    }
}

float ValueOfControl(const tSOURCE& src, int32_t v)
{
    // Levels may go one step under their range, to -601, so that a position below the -600 floor
    // reaches the conversion as it is. Other sources are held to lo and hi.
    v = std::clamp(v, src.type == PARAM_VOLUME || src.type == PARAM_VOLUME_STATIC ? -601 : src.lo, src.hi);
    switch (src.type) {
    case PARAM_VOLUME:
    case PARAM_VOLUME_STATIC: return (float)Level_TenthDbToGain(v, -600);
    // Inverse of ControlValue: 250 gives 0.25 for motion blur, and in the default case -35 gives
    // -0.35 for pan or fade.
    case PARAM_MOTIONBLUR: return v * 0.001f;
    case PARAM_SUPERSAMPLING: return v > 0 ? (float)v : 1.0f;
    default: return v * 0.01f;
    }
}

// The value written through the parameter set (both channels of a trim level).
void WriteControl(tTRACKVIEW* view, int row, int which, int32_t v)
{
    CParamSet* set = ParamsOf(view, row);
    if (!set)
        return;
    const tSOURCE src = SourceOf(view, row, which);
    const float value = ValueOfControl(src, v);
    // Writes through the automation path rather than setting the value directly, so a drag on an
    // automated parameter goes the same way as the mute button's write.
    ParamSet_WriteAutomationNow(set, src.type, 0, 2, value, 1);
    // One thumb stands for both trim channels, so writing it makes them equal. The automated level
    // is a single value and is written once.
    if (src.type == PARAM_VOLUME_STATIC)
        ParamSet_WriteAutomationNow(set, src.type, 1, 2, value, 1);
}

// A strip feeding the hardware shows its two trim channels on a two-thumb fader (its automation
// controls: one automated level).
bool IsStereo(tTRACKVIEW* view, int row)
{
    // The automation display rules the second thumb out, because the automated level has no
    // channels. Toggling it can therefore change the number of thumbs, and SyncFader then makes
    // the fader again.
    const tMIXERSTRIP* s = StripOf(view, row);
    return s && !ShowsAutomation(view, row) && BusModel_HasHardwareOutput(view->project, s->nKind, s->nIndex);
}

// A trim channel of the level, in tenths of a dB.
int32_t ChannelValue(tTRACKVIEW* view, int row, int channel)
{
    CParamSet* set = ParamsOf(view, row);
    // The floor matches the fader's lower end, so a silent channel lands on -600 and not on some
    // far lower value.
    return set ? Gain_ToDbTenths(set->GetValue(PARAM_VOLUME_STATIC, channel), -600) : 0;
}

void WriteChannels(tTRACKVIEW* view, int row, const int32_t values[2])
{
    CParamSet* set = ParamsOf(view, row);
    if (!set)
        return;
    // This is for rows where IsStereo holds. They do not show automation, so source 0 is the
    // static level and its range of -600 to 120 clamps both channels.
    const tSOURCE src = SourceOf(view, row, 0);
    for (int channel = 0; channel < 2; ++channel)
        ParamSet_WriteAutomationNow(set, PARAM_VOLUME_STATIC, channel, 2, ValueOfControl(src, values[channel]), 1);
}

// ---- The level fader of each audio row: a kernel fader, its id the row ----

struct tROWFADER {
    tNKFADERINST inst = {};
    HWND host = nullptr;
};
// Indexed by row number, with the state member telling whether an entry has been created. Growing
// the vector moves its elements, so a pointer to a fader must not be kept while a higher row may
// be added.
std::vector<tROWFADER> s_Faders;

void InvalidateHeader(tTRACKVIEW* view, int row);

bool FaderDragging(const tROWFADER& f)
{
    // The answer is the grabbed thumb's index or a negative number for none, hence the test
    // against zero. The cast is needed because the message call takes a non-const instance even
    // for a query.
    return f.inst.state && FaderInst_Message(const_cast<tNKFADERINST*>(&f.inst), NKFADER_GETGRABBED, 0, 0) >= 0;
}

// The fader's moves written to the row: both trim channels of a two-thumb fader, else its level.
void CALLBACK OnFaderScroll(tNKFADERINST* fader, uint32_t row, void* user, int code, const int32_t positions[2])
{
    auto* view = static_cast<tTRACKVIEW*>(user);
    // The begin and end codes carry no move to store. Writing for them would add values outside
    // the slider's own BeginSlider and EndSlider pair.
    if (code == NKFADER_SB_BEGIN || code == SB_ENDSCROLL || !view)
        return;   // the header's gesture begins and ends the undo step
    // The fader's default handling runs first and the positions are then read back, so the values
    // written are the ones the fader has settled on, not the raw ones in the call.
    FaderInst_DefScrollProc(fader, code, positions[0], 1, 10);
    int32_t pos[2] = {};
    FaderInst_Message(fader, NKFADER_GETPOS2, 0, reinterpret_cast<LPARAM>(pos));
    // Both channels are written even when one thumb moved; the other gets its present position
    // again. A one-thumb fader goes through WriteControl, which also picks between trim and
    // automated level.
    if (FaderInst_IsStereo(fader))
        WriteChannels(view, (int)row, pos);
    else
        WriteControl(view, (int)row, 0, pos[0]);
    InvalidateHeader(view, (int)row);
}

// The row's fader in step with its rectangle and values (made again for another window or when
// the row changes between one thumb and two); null for a video row or none shown.
tNKFADERINST* SyncFader(tTRACKVIEW* view, int row, const RECT& rect)
{
    if (row < 0 || IsVideoRow(view, row) || !StripOf(view, row))
        return nullptr;
    if ((size_t)row >= s_Faders.size())
        s_Faders.resize((size_t)row + 1);
    // This reference is taken after the resize above, since resizing may move the elements.
    tROWFADER& f = s_Faders[(size_t)row];
    const bool stereo = IsStereo(view, row), dragging = FaderDragging(f);
    // A fader being dragged is never torn down, as its grabbed thumb would be lost in mid-gesture.
    // A change of window or thumb count is picked up by the first call after the drag.
    if (f.inst.state && !dragging && (f.host != view->hwnd || (FaderInst_IsStereo(&f.inst) != 0) != stereo))
        FaderInst_Deinit(&f.inst);
    // A header too small for the slider needs no fader, but during a drag the existing one stays
    // alive so that the gesture can still finish.
    if (Empty(rect) && !dragging)
        return nullptr;
    if (!f.inst.state) {
        // The row number is the fader's id and comes back in OnFaderScroll, and the view comes
        // back as user. On failure null is returned, and PaintHeader then draws the plain slider
        // instead.
        if (FaderInst_Init(&f.inst, 0x1280 | (stereo ? NKFADER_STEREO : 0), &rect, view->hwnd, (uint32_t)row, OnFaderScroll,
                           view) != 0)
            return nullptr;
        f.host = view->hwnd;
    }
    const tSOURCE src = SourceOf(view, row, 0);
    FaderInst_Move(&f.inst, &rect);
    // The range is set again each time because it depends on the automation display: 60 at the top
    // with it, 120 without. It comes before the positions, which belong to the new range.
    FaderInst_Message(&f.inst, NKFADER_SETMIN, 0, src.lo);
    FaderInst_Message(&f.inst, NKFADER_SETMAX, 0, src.hi);
    FaderInst_Message(&f.inst, NKFADER_SETDEFAULT, 0, src.def);
    FaderInst_Message(&f.inst, NKFADER_SETLOCKED, 0, MixerStrip_IsChannelLocked(StripOf(view, row)) ? 1 : 0);
    FaderInst_Message(&f.inst, WM_ENABLE, ControlsEnabled(view, row) ? 1 : 0, 0);
    // The positions are left alone during a drag, so that a repaint does not pull the thumb from
    // under the pointer.
    if (!dragging) {
        const int32_t v = ControlValue(view, row, 0);
        // Both entries are always filled: a one-thumb fader gets its value twice, a two-thumb
        // fader its left and right channel.
        const int32_t pos[2] = {stereo ? ChannelValue(view, row, 0) : v, stereo ? ChannelValue(view, row, 1) : v};
        FaderInst_Message(&f.inst, NKFADER_SETPOS2, 0, reinterpret_cast<LPARAM>(pos));
    }
    return &f.inst;
}

tNKFADERINST* ActiveFader(int row)
{
    // Finds a fader that exists already and never creates one. A row beyond the vector or an entry
    // not initialised gives null, as does a video row, for which SyncFader makes none.
    return row >= 0 && (size_t)row < s_Faders.size() && s_Faders[(size_t)row].inst.state ? &s_Faders[(size_t)row].inst
                                                                                          : nullptr;
}

int Label(int32_t source, wchar_t* text, int capacity)
{
    // An unknown source yields an empty label and length 0, which measuring and drawing accept.
    const wchar_t* s = source == SLIDERSRC_VOLUME ? L"Vol:" : source == SLIDERSRC_PAN ? L"Pan:"
                       : source == SLIDERSRC_FADE ? L"Fade:" : source == 131 ? L"Motion Blur:"
                       : source == 132 ? L"Supersampling:" : L"";
    return swprintf(text, (size_t)capacity, L"%ls", s);
}

int FormatValue(int32_t source, int32_t v, wchar_t* text, int capacity)
{
    // Examples: a level of -60 gives "-6.0 dB" and -600 gives "-Inf. dB"; a pan of -35 gives "35 %
    // L"; a fade of 40 gives "40 % T"; motion blur 250 gives "0.250 S". The sign is shown by the
    // letter, so the number itself is made positive.
    switch (source) {
    case SLIDERSRC_VOLUME:
        if (v <= -600)
            return swprintf(text, (size_t)capacity, L"-Inf. dB");
        return swprintf(text, (size_t)capacity, L"%.1f dB", v / 10.0);
    case SLIDERSRC_PAN:
        if (v == 0)
            return swprintf(text, (size_t)capacity, L"Center");
        return swprintf(text, (size_t)capacity, L"%d %% %lc", v < 0 ? -v : v, v < 0 ? L'L' : L'R');
    case SLIDERSRC_FADE:
        if (v == 0)
            return swprintf(text, (size_t)capacity, L"None");
        return swprintf(text, (size_t)capacity, L"%d %% %lc", v < 0 ? -v : v, v < 0 ? L'B' : L'T');
    case 131: return swprintf(text, (size_t)capacity, L"%0.3f S", v / 1000.0);
    case 132: return swprintf(text, (size_t)capacity, L"%d x", v);
    default: text[0] = 0; return 0;
    }
}

// The value column: the widest label and value of the rows' sliders, measured once per row set.
int ValueColumnWidth(tTRACKVIEW* view)
{
    static int s_key = 0x7fffffff, s_width = 0;
    const int n = BusTrack_ShownRowCount(view);
    const bool video = n > 0 && IsVideoRow(view, 0);
    // The sign records whether a video row is present: four audio rows give 4, four rows led by
    // the video row give -4. The two sets need different widths because the fade text is measured
    // for the second alone.
    const int key = video ? -n : n;
    if (key == s_key)
        return s_width;
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, NkGetUIFont(100));
    int widest = 0;
    // Measures label and value with a space between, just as SliderText joins them, and keeps the
    // widest seen so far.
    auto measure = [&](int32_t source, int32_t v, int extra) {
        wchar_t label[32], value[32], text[72];
        Label(source, label, 32);
        FormatValue(source, v, value, 32);
        const int len = swprintf(text, 72, L"%ls %ls", label, value);
        SIZE size{};
        GetTextExtentPoint32W(dc, text, len, &size);
        widest = std::max(widest, (int)size.cx + extra);
    };
    // The video row's second slider shows its value alone when its label does not fit.
    measure(SLIDERSRC_VOLUME, -599, 0);
    // The samples are long texts of their kind, "Vol: -59.9 dB" and "Pan: 100 % R". Longer ones
    // that turn up still draw, but DrawValueText may drop the label.
    measure(SLIDERSRC_PAN, 100, 0);
    if (video)
        measure(SLIDERSRC_FADE, 100, 0);
    // The old font goes back before the screen DC is released, so the shared UI font is not left
    // selected in it.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    s_key = key;
    s_width = widest + 4;
    return s_width;
}

// ---- Layout ----

// Right to left from right: each button b wide; once one does not fit it and the rest are dropped.
struct tBUTTONROW {
    int right, left, top, size;
    // Once set, it stays set, so a narrower button later in the row cannot slip into the gap that
    // a wider one left. Example: with left 100 and right 150, width 20 gives 130 to 150, then 110
    // to 130; the third would start at 90 and comes back empty, as does each one after it.
    bool full = false;
    RECT Next(int width)
    {
        if (full || right - width < left) {
            full = true;
            return RECT{};
        }
        RECT r = {right - width, top, right, top + size};
        right -= width;
        return r;
    }
    // Moves the edge without testing it; the next button's own test finds out whether room is
    // left.
    void Gap(int g) { right -= g; }
};

// A strip with effects, or with effect envelopes left, offers their automation.
bool HasAutomatableFx(tTRACKVIEW* view, int row)
{
    tMIXERSTRIP* s = StripOf(view, row);
    CBusTrackRow* o = RowObject(view, row);
    // Envelopes are checked as well as effects because they can outlive the effect they belonged
    // to, and the menu must still reach them.
    return s && o && (BusFx_GetCount(s) > 0 || Automation_HasFxEnvelopes(&o->m_envelopes));
}

// The device selector left of the FX button, for a strip whose output has a choice (not the 5.1
// master); the name box then ends left of it. The name box's new right edge.
int LayoutDeviceSelector(tTRACKVIEW* view, int row, tBUSHEADER* h, int right, int left, int top, int size)
{
    tMIXERSTRIP* s = StripOf(view, row);
    // The selector sits directly left of the FX button's gap, so it needs that button to be laid
    // out. When it is refused, the unchanged right edge lets the name box take the room.
    if (!s || Empty(h->fx) || !MixerStrip_HasOutputChoice(view->project, s)
        || (s->nKind == STRIPKIND_MASTER && BusModel_GetMasterMode(view->project) == NKMIXER_51)
        || right - size < left)
        return right;
    h->device = {right - size, top, right, top + size};
    return right - size - 4;
}

bool Layout(tTRACKVIEW* view, const RECT& column, int row, tBUSHEADER* h)
{
    *h = tBUSHEADER{};
    // Row rectangles come from the last BusTrack_LayoutRows. After a change in heights or
    // scrolling that must run first, or this places the parts where the row used to be.
    const tBUSROWRECT* rr = BusTrack_GetRowRect(view, row);
    const tTVPANE* pane = view->panes[TVP_BUSROWS];
    if (!rr || !pane)
        return false;
    h->row = row;
    h->video = IsVideoRow(view, row);
    // The row runs from lane.top to full.bottom; full.top is not the row's top but is used below
    // as the start of the keyframe lanes. The visible bottom is cut at the pane, while the parts
    // are placed by the uncut row.
    h->full = {column.left, rr->lane.top, column.right, std::min<LONG>(rr->full.bottom, pane->rect.bottom)};
    if (Empty(h->full) || (!h->video && !RowObject(view, row)))
        return false;
    const int F = FontHeight();
    const int bottom = rr->full.bottom - 2;
    const int t = rr->lane.top + 2;
    int l = column.left + 4;
    int R = std::max<int>(column.right - 5, l);
    // Button size follows the font and is made even. Example: a font height of 13 gives max(15,
    // 14) + 4 = 19, then 20.
    int B = std::max(F + 2, 14) + 4;
    B += B & 1;
    const int L1 = std::max(F + 4, 18);
    if (R >= l + 16) {
        // Two buttons of 16 by 8 pixels, one above the other with a pixel between. The lower one
        // needs 24 pixels from t, so a very low row keeps the minimise button, with which it is
        // restored.
        h->minimise = {l, t, l + 16, t + 8};
        if (t + 8 + 16 <= bottom)
            h->maximise = {l, t + 9, l + 16, t + 17};
        l += 18;
    }
    h->badge = {l, t, l + 16, std::min(t + 16, bottom)};
    // Kept because l moves on past the badge, while the slider texts and the lanes button line up
    // with the badge's left edge.
    const int badgeLeft = l;
    l = std::min(l + 16 + 4, R);
    // In 5.1 the surround pan column at the right of every audio row.
    if (!h->video)
        R -= BusTrack_LayoutSurroundPan(view, row, l, R, t, bottom, &h->surround);
    // Room is handed out from the right edge, so the first buttons asked for survive longest in a
    // narrow column: bypass or solo, then mute, then automation, and FX is the first to go.
    tBUTTONROW buttons{R, l, t, B};
    if (h->video) {
        h->bypass = buttons.Next(B);
        h->mute = buttons.Next(B);
        buttons.Gap(kButtonGap);
        h->automation = buttons.Next(B);
        h->fx = buttons.Next(B);
    } else {
        h->solo = buttons.Next(B);
        h->mute = buttons.Next(B);
        buttons.Gap(kButtonGap);
        h->automation = buttons.Next(B);
        // The FX button's room has an arrow part, used while the strip has effects to automate.
        h->fx = buttons.Next(B + kArrowWidth);
        // The arrow's room is reserved first and given back at the right if it is not used. The
        // button thus keeps its left edge, and the name box does not jump when a strip gains its
        // first effect.
        h->fxArrow = !Empty(h->fx) && HasAutomatableFx(view, row);
        if (!Empty(h->fx) && !h->fxArrow)
            h->fx.right = h->fx.left + B;
    }
    // The name ends four pixels left of the leftmost button that was laid out. With neither FX nor
    // automation shown it may run up to where the button row stopped.
    int nameRight = !Empty(h->fx) ? h->fx.left - 4 : !Empty(h->automation) ? h->automation.left - 4 : buttons.right;
    if (!h->video)
        nameRight = LayoutDeviceSelector(view, row, h, nameRight, l, t, B);
    // Centred on the first text line: with a font height of 13, L1 is 18, the box starts at t + 1
    // and is 15 high. The max keeps it from turning inside out when the buttons reach over its
    // left edge.
    h->name = {l, t + (L1 - F - 2) / 2, std::max(l, nameRight), t + (L1 - F - 2) / 2 + F + 2};
    // Under three average characters the box is closed to zero width, which hides it from
    // painting, hit testing and renaming alike.
    if (h->name.right - h->name.left < 3 * NkGetUIFontSize(100).cx)
        h->name.right = h->name.left;
    // Two slider lines under the first: the level (or fade) and the pan (or second slider).
    const bool sliders = !h->video || ShowsAutomation(view, row);
    // The video row has neither slider until its automation display is on; an audio row always has
    // its level, and the pan depends on the kind of strip.
    const bool second = h->video ? sliders : HasPanSlider(view, row);
    const bool stereo = !h->video && IsStereo(view, row);
    const int wv = ValueColumnWidth(view);
    int y = t + L1 + 2;
    for (int which = 0; which < 2 && sliders; ++which) {
        if (which == 1 && !second)
            break;
        const int line = L1 - 1;
        // A two-thumb fader is twice a slider's height; its value text grows with it.
        const int a = which == 0 && stereo ? kStereoFaderHeight : 14;
        // A tall fader reaches three pixels past its line at the top and bottom, and its text
        // grows by the same amount. The line's height counts the fader without these margins,
        // which keeps the rows of controls tight.
        const int grow = a > 14 ? 3 : 0;
        const int size = std::max(line, a - 2 * grow);
        // A slider that would pass the row's bottom is dropped, and the pan with it, since the
        // loop stops here and never skips ahead to a lower line.
        if (y + a - grow > bottom)
            break;
        RECT& text = which == 0 ? h->faderText : h->secondText;
        RECT& slider = which == 0 ? h->fader : h->second;
        const int ty = y + std::max(0, (size - (F + 2)) / 2);
        const int sy = y + std::max(0, (size - a) / 2) - grow;
        // Both are centred on the line. Example: with font height 13 the line is 17, the text 15
        // and a plain slider 14, so each starts one pixel below y and the next line follows 18
        // pixels on.
        text = {badgeLeft, ty - grow, std::min(badgeLeft + wv, R), ty + F + 2 + grow};
        slider = {text.right + 6, sy, std::max<int>(text.right + 6, R - 1), sy + a};
        y += size + 1;
    }
    // Narrow sliders lose their texts, narrower ones themselves; both share one extent.
    auto narrow = [&](RECT& text, RECT& slider) {
        if (Empty(slider))
            return;
        // The second test sees the width after the text's room was added. Example: a slider of 50
        // behind a text of 90 loses the text and grows to 146, so it stays; one that is still
        // under 30 disappears.
        if (slider.right - slider.left < 60) {
            text = RECT{};
            slider.left = badgeLeft;
        }
        if (slider.right - slider.left < 30)
            slider = RECT{};
    };
    narrow(h->faderText, h->fader);
    narrow(h->secondText, h->second);
    if (!Empty(h->fader) && !Empty(h->second)) {
        // One of the two may have lost its text while the other kept it. Taking the inner edges of
        // both lets equal positions line up.
        const LONG left = std::max(h->fader.left, h->second.left), right = std::min(h->fader.right, h->second.right);
        h->fader.left = h->second.left = left;
        h->fader.right = h->second.right = right;
    }
    // The keyframe-lanes button, when the output has effect lanes (or the strip surround keyframes)
    // to show.
    if (h->video ? Project_GetOutputFxCount(view->project, 1) > 0 : BusSurround_GetLaneCount(view, row) > 0) {
        // With the lanes open the button sits at their top left, otherwise at the row's bottom
        // left. It moves to the bottom as well when the lanes are lower than the button.
        const int lb = rr->full.bottom;
        const bool expanded = h->video ? Project_IsOutputFxExpanded(view->project) != 0 : BusSurround_IsExpanded(view, row);
        const bool shown = expanded && rr->full.top < lb;
        RECT b = shown ? RECT{badgeLeft, rr->full.top, badgeLeft + B, rr->full.top + B} : RECT{badgeLeft, lb - B, badgeLeft + B, lb};
        if (b.bottom > lb)
            b = {badgeLeft, lb - B, badgeLeft + B, lb};
        // The button is left out when it would cover the badge or the level's text; the labels do
        // not depend on it and are placed whenever the lanes show.
        if (b.top >= h->badge.bottom && (Empty(h->faderText) || b.top >= h->faderText.bottom))
            h->lanes = b;
        if (shown)
            h->labels = {badgeLeft + B, rr->full.top, column.right - 3, lb};
    }
    return true;
}

// ---- Hit parts ----

uint32_t HitPart(const tBUSHEADER& h, int x, int y)
{
    // The first match wins, so the order matters where parts overlap, as a tall fader can reach up
    // into the button line. Buttons are named by their command codes, so a hit part can go
    // straight to BusTrack_HeaderCommand; parts without a command use the BUSHP codes.
    struct { const RECT* r; uint32_t part; } const parts[] = {
        {&h.fader, h.video ? BUSHP_FADE : BUSHP_FADER}, {&h.faderText, h.video ? BUSHP_FADETEXT : BUSHP_FADERTEXT},
        {&h.second, BUSHP_SECOND}, {&h.secondText, h.video ? BUSHP_SECONDMENU : BUSHP_PANTEXT},
        {&h.mute, BUSCMD_MUTE}, {&h.solo, BUSCMD_SOLO}, {&h.minimise, BUSCMD_MINIMISE}, {&h.maximise, BUSCMD_MAXIMISE},
        {&h.device, BUSCMD_OUTPUT}, {&h.fx, BUSCMD_FX}, {&h.automation, BUSCMD_AUTOMATION}, {&h.bypass, BUSCMD_BYPASSOUTPUT},
        {&h.lanes, BUSCMD_KEYFRAMES}, {&h.surround, BUSHP_SURROUNDPAN},
    };
    for (const auto& p : parts)
        if (Inside(*p.r, x, y))
            return p.part;
    if (Inside(h.name, x, y))
        return BUSHP_NAME;
    if (Inside(h.badge, x, y))
        return BUSHP_BADGE;
    // Any other point belongs to the row itself, and a press there still focuses it.
    return BUSHP_ROW;
}

// ---- Painting ----

void Fill(HDC dc, const RECT& r, COLORREF color)
{
    SetBkColor(dc, color);
    // An opaque text call with no text fills the rectangle in the background colour and needs no
    // brush to be created or deleted.
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

void DrawButton(HDC dc, const RECT& r, const wchar_t* text, bool on, COLORREF lit, bool enabled, bool pressed)
{
    if (Empty(r))
        return;
    // lit is used only while on is true, which is why buttons that never light pass 0 for it. A
    // lit button is drawn sunken as well, like one being pressed.
    Fill(dc, r, on ? lit : GetSysColor(COLOR_BTNFACE));
    RECT e = r;
    DrawEdge(dc, &e, pressed || on ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    RECT t = r;
    DrawTextW(dc, text, -1, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

// The minimise and maximise marks: a bar, or a frame; the restore mark is two frames.
void DrawSizeButton(HDC dc, const RECT& r, bool restore, bool maximise)
{
    if (Empty(r))
        return;
    Fill(dc, r, GetSysColor(COLOR_BTNFACE));
    RECT e = r;
    DrawEdge(dc, &e, BDR_RAISEDINNER, BF_RECT);
    HBRUSH ink = GetSysColorBrush(COLOR_BTNTEXT);
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    // restore is tested before maximise, since a maximised row passes true for both and must show
    // the two frames.
    if (restore) {
        RECT a = {cx - 3, cy - 2, cx + 2, cy + 2}, b = {cx - 1, cy - 3, cx + 4, cy + 1};
        FrameRect(dc, &a, ink);
        FrameRect(dc, &b, ink);
    } else if (maximise) {
        RECT a = {cx - 4, cy - 2, cx + 4, cy + 2};
        FrameRect(dc, &a, ink);
    } else {
        RECT a = {cx - 4, cy, cx + 4, cy + 1};
        FillRect(dc, &a, ink);
    }
}

// The label at the left, the value at the right (alone when both do not fit); a drop-down has its
// arrow at the right end.
void DrawValueText(HDC dc, const RECT& r, int32_t source, int32_t v, bool dropDown, bool open)
{
    if (Empty(r))
        return;
    wchar_t label[32], value[32];
    const int ll = Label(source, label, 32);
    const int vl = FormatValue(source, v, value, 32);
    RECT t = r;
    if (dropDown) {
        RECT e = r;
        DrawEdge(dc, &e, open ? EDGE_SUNKEN : BDR_RAISEDINNER, BF_RECT);
        const int ax = r.right - 8, ay = (r.top + r.bottom) / 2 - 1;
        HBRUSH ink = GetSysColorBrush(COLOR_BTNTEXT);
        // Three lines, 5, 3 and 1 pixels wide, form the downward arrow.
        for (int i = 0; i < 3; ++i) {
            RECT line = {ax - 2 + i, ay + i, ax + 3 - i, ay + i + 1};
            FillRect(dc, &line, ink);
        }
        // The text gives up the arrow's room before the fit test below, so a long value never runs
        // under the arrow.
        t.left += 2;
        t.right -= 11;
    }
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    SIZE ls{}, vs{};
    GetTextExtentPoint32W(dc, label, ll, &ls);
    GetTextExtentPoint32W(dc, value, vl, &vs);
    // Example: a label of 25 and a value of 50 need 79 pixels with the gap; a box of 90 shows
    // both, one of 70 the value alone at its right.
    if (ls.cx + vs.cx + 4 <= t.right - t.left)
        DrawTextW(dc, label, ll, &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    DrawTextW(dc, value, vl, &t, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

// The level's label and its two channels' values: one value while they agree, else the left
// channel's above the right's.
void DrawStereoValueText(HDC dc, const RECT& r, const int32_t values[2])
{
    if (Empty(r))
        return;
    wchar_t label[32], value[32];
    const int ll = Label(SLIDERSRC_VOLUME, label, 32);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    RECT t = r;
    SIZE ls{};
    GetTextExtentPoint32W(dc, label, ll, &ls);
    DrawTextW(dc, label, ll, &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    RECT v = {r.left + ls.cx + 2, r.top, r.right, r.bottom};
    // The comparison is made in tenths of a dB, so channels that differ by less than the display
    // can show still appear as one value.
    if (values[0] == values[1]) {
        const int vl = FormatValue(SLIDERSRC_VOLUME, values[0], value, 32);
        DrawTextW(dc, value, vl, &v, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        return;
    }
    const LONG middle = r.top + (r.bottom - r.top) / 2;
    for (int channel = 0; channel < 2; ++channel) {
        RECT half = {v.left, channel == 0 ? v.top : middle, v.right, channel == 0 ? middle : v.bottom};
        const int vl = FormatValue(SLIDERSRC_VOLUME, values[channel], value, 32);
        DrawTextW(dc, value, vl, &half, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
}

const wchar_t* AutomationMark(CParamSet* set)
{
    // A missing set is drawn like one that is off. The write state splits into latch and touch by
    // the write mode, the same pair that the automation menu sets.
    switch (set ? ParamSet_GetAutomationState(set) : AUTOSTATE_OFF) {
    case AUTOSTATE_READ: return L"R";
    case AUTOSTATE_WRITE: return ParamSet_GetWriteMode(set) == 1 ? L"L" : L"W";
    default: return L"A";
    }
}

bool MuteShown(tTRACKVIEW* view, int row)
{
    CParamSet* set = ParamsOf(view, row);
    // Picks the automated or the static mute by the automation display, the same rule by which the
    // mute command picks the one it switches, so the lit button always shows what a press will
    // change.
    return set && set->GetValue(ShowsAutomation(view, row) ? PARAM_MUTE : PARAM_MUTE_STATIC, 0) != 0.0f;
}

bool Soloed(tTRACKVIEW* view, int row)
{
    const tMIXERSTRIP* s = StripOf(view, row);
    return s && s->pEngine && s->pEngine->IsSolo() == S_OK;
}

void RowName(tTRACKVIEW* view, int row, wchar_t* name, int capacity)
{
    name[0] = 0;
    if (IsVideoRow(view, row)) {
        wcsncpy(name, L"Video", (size_t)capacity - 1);
    } else if (const CBusTrackRow* o = RowObject(view, row)) {
        wcsncpy(name, o->m_szName, (size_t)capacity - 1);
    }
    // wcsncpy writes no terminator when it cuts a long name, so the last place is set here in
    // every case.
    name[capacity - 1] = 0;
}

bool Pressed(int row, uint32_t part)
{
    // The button follows the pointer during the press: dragged off it pops up, dragged back it
    // sinks again, which tells the user whether a release will act.
    return s_Gesture.state == DRAG_BUTTON && s_Gesture.row == row && s_Gesture.part == part && s_Gesture.pressedInside;
}

void PaintHeader(tTRACKVIEW* view, HDC dc, const tBUSHEADER& h)
{
    const int row = h.row;
    const tTVBUSROWS& s = view->busRows;
    // The focused look needs both the row and the area's focus, so the highlight goes when the
    // focus moves elsewhere while focusRow is kept.
    const bool focused = s.hasFocus && s.focusRow == row;
    if (focused)
        Fill(dc, h.full, GetSysColor(COLOR_BTNHIGHLIGHT));
    else
        Skin_DrawBitmap(dc, &h.full, nullptr, &g_Skin.trackHeader);
    // The badge: the strip's colour, marked while the row holds the focus.
    if (!Empty(h.badge)) {
        Fill(dc, h.badge, h.video ? RGB(120, 80, 200) : RGB(40, 140, 90));
        if (focused)
            PatBlt(dc, h.badge.left + 2, h.badge.top + 2, 4, 4, WHITENESS);
    }
    const bool minimised = BusTrack_IsRowMinimised(view, row), maximised = BusTrack_IsMaximised(view);
    // The restore mark shows just when a press would restore: minimised and not maximised, the
    // same condition as in the command.
    DrawSizeButton(dc, h.minimise, minimised && !maximised, false);
    DrawSizeButton(dc, h.maximise, maximised, true);
    CParamSet* set = ParamsOf(view, row);
    const bool enabled = ControlsEnabled(view, row);
    DrawButton(dc, h.mute, L"M", MuteShown(view, row), RGB(255, 200, 0), enabled, Pressed(row, BUSCMD_MUTE));
    DrawButton(dc, h.solo, L"S", Soloed(view, row), RGB(80, 220, 80), true, Pressed(row, BUSCMD_SOLO));
    DrawButton(dc, h.automation, AutomationMark(set), set && ParamSet_GetAutomationState(set) != AUTOSTATE_OFF,
               RGB(160, 190, 255), true, Pressed(row, BUSCMD_AUTOMATION));
    if (h.fxArrow) {
        // With an arrow the rectangle is split in two drawn buttons, and the mouse code makes the
        // same split at fx.right less the arrow's width. Both must use kArrowWidth.
        const RECT main = {h.fx.left, h.fx.top, h.fx.right - kArrowWidth, h.fx.bottom};
        const RECT arrow = {main.right, h.fx.top, h.fx.right, h.fx.bottom};
        DrawButton(dc, main, L"FX", false, 0, true, Pressed(row, BUSCMD_FX));
        DrawButton(dc, arrow, L"", false, 0, true,
                   TrackList_GetOpenFxMenuOwner() && TrackList_GetOpenFxMenuOwner() == StripOf(view, row));
        HBRUSH ink = GetSysColorBrush(COLOR_BTNTEXT);
        const int ax = (arrow.left + arrow.right) / 2, ay = (arrow.top + arrow.bottom) / 2 - 1;
        for (int i = 0; i < 3; ++i) {
            RECT line = {ax - 2 + i, ay + i, ax + 3 - i, ay + i + 1};
            FillRect(dc, &line, ink);
        }
    } else {
        DrawButton(dc, h.fx, L"FX", false, 0, true, Pressed(row, BUSCMD_FX));
    }
    if (!Empty(h.device)) {
        // The badge of what the strip feeds, on a button.
        wchar_t target[8];
        MixerStrip_GetOutputBadge(view->project, StripOf(view, row), nullptr, target, 8);
        const bool pressed = Pressed(row, BUSCMD_OUTPUT);
        Fill(dc, h.device, GetSysColor(COLOR_BTNFACE));
        RECT e = h.device;
        DrawEdge(dc, &e, pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT | BF_ADJUST);
        InflateRect(&e, -2, -2);
        Fill(dc, e, RGB(40, 140, 90));
        SetTextColor(dc, RGB(255, 255, 255));
        DrawTextW(dc, target, -1, &e, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    if (h.video) {
        int32_t context = 0;
        // The context number is needed to read the bypass flag; it is looked up at each paint and
        // not kept.
        BusTrack_GetVideoBus(view->project, row, &context, 1);
        DrawButton(dc, h.bypass, L"B", VideoCtx_GetFlagBit2(view->project, context) != 0, RGB(255, 150, 50), true,
                   Pressed(row, BUSCMD_BYPASSOUTPUT));
        DrawButton(dc, h.lanes, L"K", Project_IsOutputFxExpanded(view->project) != 0, RGB(160, 190, 255), true,
                   Pressed(row, BUSCMD_KEYFRAMES));
    } else {
        DrawButton(dc, h.lanes, L"K", BusSurround_IsExpanded(view, row), RGB(160, 190, 255), true,
                   Pressed(row, BUSCMD_KEYFRAMES));
    }
    if (!Empty(h.name)) {
        RECT box = {h.name.left - 1, h.name.top - 1, h.name.right + 1, h.name.bottom + 1};
        Fill(dc, box, GetSysColor(COLOR_WINDOW));
        DrawEdge(dc, &box, BDR_SUNKENOUTER, BF_RECT);
        wchar_t name[BUSROW_NAME_CHARS];
        RowName(view, row, name, BUSROW_NAME_CHARS);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        RECT t = {h.name.left + 2, h.name.top, h.name.right - 1, h.name.bottom};
        DrawTextW(dc, name, -1, &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
    for (int which = 0; which < 2; ++which) {
        const RECT& text = which == 0 ? h.faderText : h.secondText;
        const RECT& slider = which == 0 ? h.fader : h.second;
        // Worked out for both sliders even when one is not laid out; the text and slider calls
        // skip empty rectangles.
        const tSOURCE src = SourceOf(view, row, which);
        const int32_t v = ControlValue(view, row, which);
        if (which == 0 && IsStereo(view, row)) {
            const int32_t values[2] = {ChannelValue(view, row, 0), ChannelValue(view, row, 1)};
            DrawStereoValueText(dc, text, values);
        } else {
            DrawValueText(dc, text, src.label, v, h.video && which == 1, s_MenuOpen && which == 1);
        }
        if (Empty(slider))
            continue;
        // An audio row's level is the kernel fader, which draws itself.
        if (tNKFADERINST* fader = which == 0 ? SyncFader(view, row, slider) : nullptr)
            FaderInst_Draw(fader, dc);
        else
            HeaderSlider_Draw(dc, slider, src.lo, src.hi, v, nullptr, enabled, src.centred);
    }
    // The lanes' labels are painted by the code that owns the lanes, which gets the row's
    // rectangle so that its lines meet the lanes beside them.
    if (!Empty(h.labels))
        if (const tBUSROWRECT* rr = BusTrack_GetRowRect(view, row)) {
            if (h.video)
                VideoBus_PaintLaneLabels(view, dc, h.labels, *rr);
            else
                BusSurround_PaintLaneLabels(view, dc, row, h.labels, *rr);
        }
    BusTrack_DrawSurroundPan(view, dc, row, h.surround);
    RECT edge = h.full;
    DrawEdge(dc, &edge, BDR_RAISEDINNER, BF_RECT);
}

tSHOWN Shown(tTRACKVIEW* view, int row)
{
    const bool stereo = IsStereo(view, row);
    // Reads through the same functions as the painting, so a change on screen and a change in this
    // record go together.
    return {ControlValue(view, row, 0), ControlValue(view, row, 1), MuteShown(view, row) ? 1 : 0,
            stereo ? ChannelValue(view, row, 1) : 0};
}

void Remember(tTRACKVIEW* view, int row)
{
    if (row < 0)
        return;
    // Called right after a header is painted, so a value that was just drawn, for instance by a
    // drag, does not cause a second repaint at the next automation refresh.
    if ((size_t)row >= s_Shown.size())
        s_Shown.resize((size_t)row + 1, kUnknownShown);
    s_Shown[(size_t)row] = Shown(view, row);
}

void InvalidateHeader(tTRACKVIEW* view, int row)
{
    if (!view->hwnd)
        return;
    // Rows may have moved or changed height since the last layout, so they are placed again before
    // the rectangle is read; otherwise the wrong strip of the window would be repainted.
    BusTrack_LayoutRows(view);
    const tBUSROWRECT* rr = BusTrack_GetRowRect(view, row);
    const RECT column = BusTrack_HeaderRect(view, view->panes[TVP_TRACKLIST]->rect);
    if (!rr)
        return;
    // Cut to the column, so that a row scrolled partly out does not repaint the divider's
    // surroundings or the panes next to it.
    RECT r = {column.left, std::max<LONG>(rr->lane.top, column.top), column.right,
              std::min<LONG>(rr->full.bottom, column.bottom)};
    if (!Empty(r))
        InvalidateRect(view->hwnd, &r, FALSE);
}

// ---- Menus ----

UINT Track(tTRACKVIEW* view, HMENU menu, POINT screen, UINT how)
{
    // With this flag the call returns the chosen command, or 0 when the menu is dismissed, and no
    // WM_COMMAND is posted. The callers run the command themselves, so it would otherwise never be
    // carried out.
    how |= TPM_RETURNCMD;
    return g_TrackViewTrackPopup ? g_TrackViewTrackPopup(menu, how, screen.x, screen.y, view->hwnd)
                                 : (UINT)TrackPopupMenu(menu, how, screen.x, screen.y, 0, view->hwnd, nullptr);
}

POINT ScreenPoint(tTRACKVIEW* view, int x, int y)
{
    POINT pt = {x, y};
    if (view->hwnd)
        ClientToScreen(view->hwnd, &pt);
    return pt;
}

void Check(HMENU menu, UINT id, bool on)
{
    CheckMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}

void Grey(HMENU menu, UINT id, bool grey)
{
    EnableMenuItem(menu, id, MF_BYCOMMAND | (grey ? MF_GRAYED : MF_ENABLED));
}

// The automation settings: the controls shown, then the state (off, read, touch, latch).
void AutomationMenu(tTRACKVIEW* view, int row, const RECT& button, tMIXERSTRIP* strip)
{
    HMENU menus = TrackView_LoadPopupMenus(IDM_TIMELINE_POPUPS);
    HMENU menu = menus ? GetSubMenu(menus, TLMENU_BUSAUTOMATION) : nullptr;
    CParamSet* set = ParamsOf(view, row);
    if (menu && set) {
        Check(menu, BUSCMD_SHOWAUTOMATION, ShowsAutomation(view, row));
        const int state = ParamSet_GetAutomationState(set);
        // Latch is the write state with mode 1 and has its own command; the other three are found
        // by adding the state to the first command. That holds as long as the command ids run in
        // the order of the state values.
        const UINT on = state == AUTOSTATE_WRITE && ParamSet_GetWriteMode(set) == 1 ? (UINT)BUSCMD_AUTOMATIONLATCH
                                                                                  : (UINT)BUSCMD_AUTOMATIONOFF + (UINT)state;
        CheckMenuRadioItem(menu, BUSCMD_AUTOMATIONOFF, BUSCMD_AUTOMATIONLATCH, on, MF_BYCOMMAND);
        const UINT command = Track(view, menu, ScreenPoint(view, button.left + 5, button.bottom + 1), TPM_LEFTBUTTON);
        if (command)
            BusTrack_HeaderCommand(view, nullptr, (int)command, 0, strip);
    }
    // Destroying the loaded menu destroys its submenus too, so menu itself is not freed.
    if (menus)
        DestroyMenu(menus);
}

// The effect automation menu under a row's FX button; the choice is the row's command.
void FxArrowMenu(tTRACKVIEW* view, int row, const tBUSHEADER& h)
{
    CBusTrackRow* o = RowObject(view, row);
    tMIXERSTRIP* strip = StripOf(view, row);
    // A row without its object has no envelope set to offer, so no menu opens and 0 is taken as no
    // choice.
    const UINT command = o ? TrackList_RunFxAutomationButton(view, &o->m_envelopes, h.fx, strip) : 0;
    if (command)
        BusTrack_HeaderCommand(view, nullptr, (int)command, 0, strip);
}

// Motion blur or supersampling on the video row's second slider.
void VideoSliderMenu(tTRACKVIEW* view, int row, const RECT& text)
{
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return;
    // The choice is sent below without a strip, and BusTrack_HeaderCommand then acts on the
    // focused row, so this row must have the focus first.
    BusTrack_SetFocusRow(view, row);
    for (int32_t mode : {131, 132}) {
        const int saved = s_VideoSliderMode;
        // ControlValue reads whichever parameter the current mode selects, so the mode is switched
        // for a moment to get each value and put back at once. Nothing is painted in between.
        s_VideoSliderMode = mode;
        wchar_t label[32], value[32], item[72];
        Label(mode, label, 32);
        FormatValue(mode, ControlValue(view, row, 1), value, 32);
        s_VideoSliderMode = saved;
        swprintf(item, 72, L"%ls %ls", label, value);
        AppendMenuW(menu, MF_STRING, mode == 131 ? BUSCMD_SHOWBLUR : BUSCMD_SHOWSUPERSAMPLING, item);
    }
    CheckMenuRadioItem(menu, BUSCMD_SHOWBLUR, BUSCMD_SHOWSUPERSAMPLING,
                       s_VideoSliderMode == 131 ? BUSCMD_SHOWBLUR : BUSCMD_SHOWSUPERSAMPLING, MF_BYCOMMAND);
    s_MenuOpen = true;
    // The update paints the sunken state immediately, before the menu takes over the message loop.
    if (view->hwnd) {
        InvalidateRect(view->hwnd, &text, FALSE);
        UpdateWindow(view->hwnd);
    }
    const UINT command = Track(view, menu, ScreenPoint(view, text.left + 5, text.bottom + 1), TPM_LEFTBUTTON);
    // Cleared before the second invalidation so that the repaint draws the drop-down raised again.
    s_MenuOpen = false;
    if (view->hwnd)
        InvalidateRect(view->hwnd, &text, FALSE);
    DestroyMenu(menu);
    if (command)
        BusTrack_HeaderCommand(view, nullptr, (int)command, 0, nullptr);
}

void ContextMenu(tTRACKVIEW* view, int row, int x, int y)
{
    const bool video = IsVideoRow(view, row);
    tMIXERSTRIP* strip = StripOf(view, row);
    if (!video && !strip)
        return;
    HMENU menus = TrackView_LoadPopupMenus(IDM_TIMELINE_POPUPS);
    HMENU menu = menus ? GetSubMenu(menus, video ? TLMENU_VIDEOBUSHEADER : TLMENU_BUSHEADER) : nullptr;
    UINT command = 0;
    if (menu) {
        // Checks, greyed items and texts are set each time on a freshly loaded menu, so nothing
        // carries over from the row that opened it before.
        BusTrack_PrepareEnvelopeMenu(view, row, menu);
        if (!video) {
            Grey(menu, BUSCMD_DELETE, !MixerStrip_IsDeletable(strip));
            BusTrack_SetFxEnvelopeSubmenu(view, strip, menu);
            MixerStrip_AttachPanModels(view->project, strip, menu);
        }
        command = Track(view, menu, ScreenPoint(view, x, y), TPM_RIGHTBUTTON);
    }
    // The menu is gone before the command runs; command is a plain number and does not depend on
    // it. The 1 passed on below lets the envelope items act as toggles: choosing a checked one
    // removes that envelope.
    if (menus)
        DestroyMenu(menus);
    if (command)
        BusTrack_HeaderCommand(view, nullptr, (int)command, 1, strip);
}

// ---- Rename ----

void Rename(tTRACKVIEW* view, int row, const RECT& box)
{
    CBusTrackRow* o = RowObject(view, row);
    tMIXERSTRIP* strip = StripOf(view, row);
    if (!o || !strip || !view->hwnd || Empty(box))
        return;
    wchar_t text[BUSROW_NAME_CHARS];
    wcsncpy(text, o->m_szName, BUSROW_NAME_CHARS - 1);
    text[BUSROW_NAME_CHARS - 1] = 0;
    // Cancelling the edit or leaving the text as it was returns here, so no empty undo step is
    // made.
    if (!InPlaceEdit_Run(view->hwnd, box, view->font, text, BUSROW_NAME_CHARS) || wcscmp(text, o->m_szName) == 0)
        return;
    BusTrack_RenameRow(view, strip, text);
}

// ---- Slider gestures ----

void BeginSlider(tTRACKVIEW* view, int row, int which)
{
    CParamSet* set = ParamsOf(view, row);
    if (!set)
        return;
    const tSOURCE src = SourceOf(view, row, which);
    // The gesture opens before the touch is set and EndSlider undoes the two in the opposite
    // order, so each BeginSlider needs exactly one EndSlider for the same row and slider.
    set->BeginGesture();
    set->SetTouchNow(src.type, 0, TOUCH_MOUSE, 1, 0);
    if (src.type == PARAM_VOLUME_STATIC)
        set->SetTouchNow(src.type, 1, TOUCH_MOUSE, 1, 0);
}

void EndSlider(tTRACKVIEW* view, int row, int which, int cancel)
{
    CParamSet* set = ParamsOf(view, row);
    if (!set)
        return;
    // The source is worked out again and not remembered, so the automation display and the video
    // slider's mode must be the same as at BeginSlider; otherwise the touch would be released on
    // another parameter.
    const tSOURCE src = SourceOf(view, row, which);
    set->SetTouchNow(src.type, 0, TOUCH_MOUSE, 0, 0);
    if (src.type == PARAM_VOLUME_STATIC)
        set->SetTouchNow(src.type, 1, TOUCH_MOUSE, 0, 0);
    set->EndGesture(cancel);
}

// A slider (or a two-thumb fader's grabbed thumb) to the pointer's x.
int WhichSlider(uint32_t part);

void DragSlider(tTRACKVIEW* view, const tHEADERGESTURE& g, UINT msg, WPARAM keys, int x, int y)
{
    const int which = WhichSlider(g.part);
    // An audio row's level hands the raw mouse message to its fader, whose moves come back through
    // OnFaderScroll. The other sliders have no fader and are written here directly from x.
    if (tNKFADERINST* fader = which == 0 ? ActiveFader(g.row) : nullptr) {
        FaderInst_Message(fader, msg, keys, MAKELPARAM(x, y));
        return;
    }
    const tSOURCE src = SourceOf(view, g.row, which);
    // Converts with the track stored at the press, so the value under the pointer does not shift
    // if the header is laid out anew during the drag.
    WriteControl(view, g.row, which, HeaderSlider_PosAtX(g.rect, src.lo, src.hi, x));
}

int WhichSlider(uint32_t part)
{
    // Returns 0 for the first slider, 1 for the second and -1 for any other part, which the
    // callers use to tell a slider from a button.
    return part == BUSHP_FADER || part == BUSHP_FADE ? 0 : part == BUSHP_SECOND ? 1 : -1;
}

// A slider's label and value ("Vol: -6.0 dB"; a two-thumb fader's channels "Vol: 0.0 dB / -6.0 dB").
void SliderText(tTRACKVIEW* view, int row, int which, wchar_t* tip, int capacity)
{
    wchar_t label[32], value[32];
    const tSOURCE src = SourceOf(view, row, which);
    Label(src.label, label, 32);
    FormatValue(src.label, ControlValue(view, row, which), value, 32);
    swprintf(tip, (size_t)capacity, L"%ls %ls", label, value);
    // In this case ControlValue has given the left channel, so the text only needs the right one
    // added. It is shown even when both are equal, unlike the header's own value text.
    if (which == 0 && IsStereo(view, row)) {
        wchar_t right[32];
        FormatValue(src.label, ChannelValue(view, row, 1), right, 32);
        swprintf(tip, (size_t)capacity, L"%ls %ls / %ls", label, value, right);
    }
}

void SliderTip(tTRACKVIEW* view, int row, int which, int x, const RECT& slider)
{
    wchar_t tip[72];
    SliderText(view, row, which, tip, 72);
    // The tip follows the pointer's x but keeps four pixels under the slider, so it does not cover
    // the thumb.
    TrackView_ShowTipAt(view, x, slider.bottom + 4, tip, nullptr);
}

// The slider's text when the header has no room for its value text; false when it shows.
bool HiddenValueTip(tTRACKVIEW* view, int row, int which, wchar_t* tip, int capacity)
{
    tBUSHEADER h;
    if (which < 0 || !Layout(view, view->panes[TVP_TRACKLIST]->rect, row, &h))
        return false;
    const RECT& slider = which == 0 ? h.fader : h.second;
    const RECT& text = which == 0 ? h.faderText : h.secondText;
    // No tip when the slider is missing, as nothing is there to point at, nor when its text is
    // visible, as that would show the value twice.
    if (Empty(slider) || !Empty(text))
        return false;
    SliderText(view, row, which, tip, capacity);
    return true;
}

void EndGesture(tTRACKVIEW* view, int cancel)
{
    const tHEADERGESTURE g = s_Gesture;
    // Copied and cleared before the capture is released, because ReleaseCapture sends
    // WM_CAPTURECHANGED to the window at once. A handler that looks at the gesture then finds none
    // and does not end it a second time.
    s_Gesture = tHEADERGESTURE{};
    if (view->hwnd && GetCapture() == view->hwnd)
        ReleaseCapture();
    if (g.state == DRAG_SLIDER) {
        const int which = WhichSlider(g.part);
        // A fader still dragging ends here: cancelled with no report, or ended as a release.
        if (tNKFADERINST* fader = which == 0 ? ActiveFader(g.row) : nullptr)
            FaderInst_Message(fader, cancel ? NKFADER_CANCEL : WM_CANCELMODE, 0, 0);
        // On cancel the old values are written while the touch and the gesture are still open, so
        // they belong to the same step that EndSlider then ends as cancelled. A two-thumb fader
        // puts back both channels, any other slider its single value.
        if (cancel && g.thumb >= 0)
            WriteChannels(view, g.row, g.start);
        else if (cancel)
            WriteControl(view, g.row, which, g.before);
        EndSlider(view, g.row, which, cancel);
        TrackView_HideTrackingTip(view);
    } else if (g.state == DRAG_HEIGHT && cancel) {
        BusTrack_SetRowHeight(view, g.row, g.savedHeight, 0);
    } else if (g.state == DRAG_DIVIDER && cancel) {
        BusTrack_SetAreaHeight(view, g.savedHeight, 0);
    }
    InvalidateHeader(view, g.row);
}

// A row's edge dragged: under 36 pixels the row minimises and keeps the height it had.
void DragHeight(tTRACKVIEW* view, int y, int dragging)
{
    const tTVPANE* pane = view->panes[TVP_BUSROWS];
    // Held two pixels above the pane's bottom, so a row cannot be pulled past the visible area in
    // one drag.
    const int to = std::min<int>(y, pane->rect.bottom - 2);
    // Example: a row shown 60 high and pressed at y 200 becomes 90 high at y 230. At y 170 it
    // would be 30, which is under 36, so it is minimised and its stored height is written back
    // unchanged.
    int h = s_Gesture.shownHeight + to - s_Gesture.down.y;
    const bool minimised = h < 36;
    if (minimised)
        h = s_Gesture.savedHeight;
    BusTrack_SetRowMinimised(view, s_Gesture.row, minimised ? 1 : 0);
    BusTrack_SetRowHeight(view, s_Gesture.row, h, dragging);
}

} // namespace

// ---- The column's entry points ----

RECT BusTrack_HeaderRect(tTRACKVIEW* view, const RECT& column)
{
    const tTVPANE* pane = view->panes[TVP_BUSROWS];
    // Without a bus pane the result is an empty strip at the column's bottom; painting stops on it
    // and the hit test finds no point inside it.
    if (!pane || pane->height <= 0)
        return RECT{column.left, column.bottom, column.right, column.bottom};
    return RECT{column.left, pane->rect.top, column.right, pane->rect.bottom};
}

void BusTrack_PaintHeaders(tTRACKVIEW* view, const RECT& column, HDC dc, const RECT* clip)
{
    const RECT area = BusTrack_HeaderRect(view, column);
    RECT visible;
    // Leaves early when the area is empty or outside the region to repaint, before the DC is
    // changed.
    if (area.bottom <= area.top || !IntersectRect(&visible, &area, clip))
        return;
    // The saved state covers the clip region, font, background mode and colours set below, so
    // RestoreDC hands the DC back as it came.
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
    SelectObject(dc, NkGetUIFont(100));
    Skin_DrawBitmap(dc, &area, nullptr, &g_Skin.background);
    RECT bar = {area.left, area.top, area.right, area.top + kDivider};
    DrawEdge(dc, &bar, BDR_RAISEDINNER, BF_TOP | BF_BOTTOM | BF_MIDDLE);
    // Places the rows before Layout reads their rectangles in the loop.
    BusTrack_LayoutRows(view);
    SetBkMode(dc, TRANSPARENT);
    const int n = BusTrack_ShownRowCount(view);
    for (int r = view->busRows.firstRow; r < n; ++r) {
        tBUSHEADER h;
        // A row that has no rectangle or object is skipped without ending the loop, since later
        // rows may still be visible.
        if (!Layout(view, column, r, &h))
            continue;
        // Rows run from top to bottom, so the first one below the area or the clip ends the loop;
        // rows above the clip are just passed over.
        if (h.full.top >= area.bottom || h.full.top >= clip->bottom)
            break;
        if (h.full.bottom <= clip->top)
            continue;
        PaintHeader(view, dc, h);
        Remember(view, r);
    }
    RestoreDC(dc, saved);
}

uint32_t BusTrack_HeaderHitTest(tTRACKVIEW* view, const RECT& column, int x, int y, int* row)
{
    if (row)
        *row = -1;
    const RECT area = BusTrack_HeaderRect(view, column);
    // The column reaches two pixels above its top, so that the divider can be grabbed from either
    // side.
    if (x < area.left || x >= area.right || y < area.top - 2 || y >= area.bottom)
        return 0;
    // Together with the two pixels above, this gives the divider a band eight pixels high, from
    // top - 2 to top + 5. It is tested before the rows, so a row scrolled under the bar cannot
    // take the press.
    if (y <= area.top + 5)
        return BUSHP_DIVIDER;
    const int r = BusTrack_RowAtY(view, y);
    if (r < 0)
        return BUSHP_NOROW;
    if (row)
        *row = r;
    tBUSHEADER h;
    if (!Layout(view, column, r, &h))
        return BUSHP_ROW;
    const tBUSROWRECT* rr = BusTrack_GetRowRect(view, r);
    // The edge wins over the buttons and sliders near the bottom. While the rows are maximised
    // their heights are not set by hand, so the edge counts as plain row, and an edge below the
    // pane cannot be grabbed.
    if (rr && y >= rr->full.bottom - 2 && y < rr->full.bottom + 2 && rr->full.bottom <= view->panes[TVP_BUSROWS]->rect.bottom)
        return BusTrack_IsMaximised(view) ? BUSHP_ROW : BUSHP_EDGE;
    return HitPart(h, x, y);
}

void BusTrack_SetHeaderTip(tTRACKVIEW* view, uint32_t part, int row)
{
    // The divider and the empty space below the rows have no row number and so get no tip from
    // here.
    if (!view || row < 0)
        return;
    const bool video = IsVideoRow(view, row);
    const tMIXERSTRIP* strip = StripOf(view, row);
    UINT id = 0;
    wchar_t text[BUSROW_NAME_CHARS] = {};
    switch (part) {
    case BUSHP_NAME: id = IDS_BUSTIP_TRACKNAME; break;
    case BUSHP_FADER:
    case BUSHP_FADE:
    case BUSHP_SECOND:
        // A slider too narrow for its value text shows the value as its tooltip.
        if (!HiddenValueTip(view, row, WhichSlider(part), text, BUSROW_NAME_CHARS))
            return;
        break;
    case BUSHP_BADGE:
        if (video) {
            id = IDS_BUSTIP_VIDEO;
        } else {
            RowName(view, row, text, BUSROW_NAME_CHARS);
            if (!text[0])
                id = IDS_BUSTIP_BUSNAME;
        }
        break;
    case BUSCMD_MUTE: id = IDS_BUSTIP_MUTE; break;
    case BUSCMD_SOLO: id = IDS_BUSTIP_SOLO; break;
    case BUSCMD_MINIMISE:
        id = BusTrack_IsRowMinimised(view, row) && !BusTrack_IsMaximised(view) ? IDS_BUSTIP_RESTORE : IDS_BUSTIP_MINIMIZE;
        break;
    case BUSCMD_MAXIMISE: id = BusTrack_IsMaximised(view) ? IDS_BUSTIP_RESTORE : IDS_BUSTIP_MAXIMIZE; break;
    case BUSCMD_KEYFRAMES:
        id = (video ? Project_IsOutputFxExpanded(view->project) != 0 : BusSurround_IsExpanded(view, row))
                 ? IDS_BUSTIP_COLLAPSEKEYS : IDS_BUSTIP_EXPANDKEYS;
        break;
    case BUSCMD_BYPASSOUTPUT: id = IDS_BUSTIP_BYPASS; break;
    case BUSCMD_AUTOMATION: id = IDS_BUSTIP_AUTOMATION; break;
    case BUSHP_SURROUNDPAN: id = IDS_TIP_SURROUNDPAN; break;
    case BUSCMD_OUTPUT: id = IDS_BUSTIP_DEVICE; break;
    case BUSCMD_FX:
        id = video ? IDS_BUSTIP_OUTPUTFX
             : !strip ? 0
             : strip->nKind == STRIPKIND_MASTER ? IDS_BUSTIP_MASTERFX
             : strip->nKind == STRIPKIND_BUS ? IDS_BUSTIP_BUSFX
             : strip->nKind == STRIPKIND_FX ? IDS_BUSTIP_ASSIGNABLEFX : 0;
        break;
    default: break;
    }
    // Most cases pick a string id, while the sliders and the badge fill the text themselves and
    // leave id at 0. An unknown strip kind leaves both empty, and the tip is then not requested.
    if (id)
        WindowHook_LoadString(id, text, BUSROW_NAME_CHARS);
    if (!text[0])
        return;
    wcsncpy(view->tipText, text, 255);
    // Ends a text that was cut at 255 characters, since wcsncpy adds no terminator in that case.
    view->tipText[255] = 0;
    view->state |= TVS_TIPWANTED | TVS_TIPTEXT;
}

RECT BusTrack_GetFaderThumbRect(int row, int thumb)
{
    RECT r = {};
    // A row whose fader has not been created yet gives an empty rectangle.
    if (tNKFADERINST* fader = ActiveFader(row))
        FaderInst_Message(fader, NKFADER_GETTHUMBRECT, (WPARAM)thumb, reinterpret_cast<LPARAM>(&r));
    return r;
}

bool BusTrack_HeaderGestureActive()
{
    // The surround pan control keeps its own drag outside s_Gesture, so both must be asked.
    return s_Gesture.state != DRAG_NONE || BusTrack_SurroundPanDragging();
}

LRESULT BusTrack_HeaderMouse(tTRACKVIEW* view, const RECT& column, UINT msg, WPARAM keys, LPARAM lParam)
{
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    tHEADERGESTURE& g = s_Gesture;
    // A running surround pan drag gets each message first, wherever the pointer is; row -1 and the
    // empty rectangle say that this is no new press.
    if (BusTrack_SurroundPanDragging())
        return BusTrack_SurroundPanMouse(view, -1, RECT{}, msg, x, y);
    if (g.state != DRAG_NONE) {
        switch (msg) {
        case WM_MOUSEMOVE:
            // Below the threshold the press stays a press, so a click on the edge with a slightly
            // unsteady hand leaves the height as it was. The edge and the divider follow the same
            // rule.
            if (g.state == DRAG_PRESS && g.part == BUSHP_EDGE
                && (abs(y - g.down.y) > view->dragThresholdY || abs(x - g.down.x) > view->dragThresholdX))
                g.state = DRAG_HEIGHT;
            if (g.state == DRAG_PRESS && g.part == BUSHP_DIVIDER
                && (abs(y - g.down.y) > view->dragThresholdY || abs(x - g.down.x) > view->dragThresholdX))
                g.state = DRAG_DIVIDER;
            if (g.state == DRAG_HEIGHT) {
                DragHeight(view, y, 1);
            } else if (g.state == DRAG_DIVIDER) {
                // Upward movement enlarges the area, as its top edge is the one being dragged.
                // Example: 200 high, pressed at y 400 and moved to 370, gives 230.
                BusTrack_SetAreaHeight(view, g.savedHeight + g.down.y - y, 1);
            } else if (g.state == DRAG_BUTTON) {
                const bool inside = Inside(g.rect, x, y);
                // Repaints when the pointer crosses the button's border and not on every move.
                if (inside != g.pressedInside) {
                    g.pressedInside = inside;
                    if (view->hwnd)
                        InvalidateRect(view->hwnd, &g.rect, FALSE);
                }
            } else if (g.state == DRAG_SLIDER) {
                const int which = WhichSlider(g.part);
                DragSlider(view, g, WM_MOUSEMOVE, keys, x, y);
                SliderTip(view, g.row, which, x, g.rect);
                InvalidateHeader(view, g.row);
            }
            return 1;
        case WM_LBUTTONUP: {
            if (g.state == DRAG_SLIDER) {
                // The fader sees the release itself before EndGesture closes the undo step, so its
                // last position still falls within the gesture.
                DragSlider(view, g, WM_LBUTTONUP, keys, x, y);
                EndGesture(view, 0);
                return 1;
            }
            // EndGesture resets s_Gesture, to which g refers, so the copy is what remains to tell
            // which button to run.
            const tHEADERGESTURE done = g;
            if (done.state == DRAG_HEIGHT)
                DragHeight(view, y, 0);
            else if (done.state == DRAG_DIVIDER)
                BusTrack_SetAreaHeight(view, done.savedHeight + done.down.y - y, 0);
            // With the state cleared, EndGesture just releases the capture and repaints the
            // header.
            g.state = DRAG_NONE;
            EndGesture(view, 0);
            if (done.state == DRAG_BUTTON && done.pressedInside) {
                TrackView_MarkChanged(view);
                // Runs after the gesture and the capture have ended, because the command may open
                // a menu or a window with its own message loop.
                BusTrack_RunHeaderButton(view, column, done.row, done.part);
            }
            return 1;
        }
        case WM_CANCELMODE:
            // Puts back the slider values or the height from the press. A button press is dropped
            // without running its command.
            EndGesture(view, 1);
            return 1;
        default:
            return 1;
        }
    }
    int row = -1;
    const uint32_t part = BusTrack_HeaderHitTest(view, column, x, y, &row);
    if (!part)
        return 0;
    if (part == BUSHP_SURROUNDPAN && (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK)) {
        // The layout supplies the control's rectangle, which the surround pan code needs to place
        // the press inside it.
        tBUSHEADER h;
        Layout(view, column, row, &h);
        return BusTrack_SurroundPanMouse(view, row, h.surround, msg, x, y) ? 1 : 0;
    }
    // Reached when the menu belonged to the press and the release arrives here; taking it keeps
    // the row's context menu from opening on top. The flag is also cleared at the next right
    // press, so a release that went elsewhere does not swallow a later one.
    if (msg == WM_RBUTTONUP && s_SliderMenuShown) {
        // The press showed the slider's own menu.
        s_SliderMenuShown = false;
        return 1;
    }
    // A right click while the left button is held opens nothing, so a menu cannot interrupt a left
    // press.
    if (msg == WM_RBUTTONUP && !(keys & MK_LBUTTON)) {
        if (row >= 0) {
            BusTrack_SetFocusRow(view, row);
            ContextMenu(view, row, x, y);
        }
        return 1;
    }
    if (msg == WM_RBUTTONDOWN) {
        s_SliderMenuShown = false;
        // Only the level and second slider parts are offered their own menu, and the press falls
        // through to focusing the row when that menu was not shown.
        if (row >= 0 && !(keys & MK_LBUTTON) && (part == BUSHP_FADER || part == BUSHP_SECOND)
            && BusTrack_SliderMenu(view, part, row, StripOf(view, row), POINT{x, y})) {
            s_SliderMenuShown = true;
            InvalidateHeader(view, row);
            return 1;
        }
        if (row >= 0 && !(keys & MK_LBUTTON) && part == BUSHP_SURROUNDPAN && BusTrack_HasSurroundPanControl(view, row)) {
            // The strip's surround pan menu, as the Mixer's pan box shows it.
            tBUSHEADER h;
            Layout(view, column, row, &h);
            POINT screen = {x, y};
            if (view->hwnd)
                ClientToScreen(view->hwnd, &screen);
            // Set before the menu opens, so that a release arriving while it runs already finds
            // the flag.
            s_SliderMenuShown = true;
            MixerStrip_SurroundPanMenu(view->project, StripOf(view, row), view->hwnd, screen, &h.surround);
            TrackView_InvalidateParts(view, TVPART_NOTRACKAREA | TVPART_BUSROWS | TVPART_TRACKLIST | TVPART_VSCROLL);
            return 1;
        }
        if (row >= 0)
            BusTrack_SetFocusRow(view, row);
        return 1;
    }
    // Plain moves over the headers are reported as not handled, so the caller can go on with
    // hovering; every other message over the column is taken.
    if (msg != WM_LBUTTONDOWN && msg != WM_LBUTTONDBLCLK)
        return msg == WM_MOUSEMOVE ? 0 : 1;
    const bool dbl = msg == WM_LBUTTONDBLCLK;
    // From here the gesture is filled in step by step, and each path that starts no drag must
    // reset it before returning, or later messages would be taken for a running gesture.
    g = tHEADERGESTURE{};
    g.down = {x, y};
    g.part = part;
    g.row = row;
    if (part == BUSHP_DIVIDER) {
        if (dbl) {
            // A double click fits the area to its first row. Example: a row 60 high gives 67; with
            // no rows shown 24 is assumed, which gives 31.
            const int first = BusTrack_ShownRowCount(view) > 0 ? BusTrack_GetRowHeight(view, 0) : 24;
            BusTrack_SetAreaHeight(view, first + 7, 0);
            g = tHEADERGESTURE{};
            return 1;
        }
        g.state = DRAG_PRESS;
        g.savedHeight = view->panes[TVP_BUSROWS]->height;
    } else if (part == BUSHP_EDGE) {
        g.state = DRAG_PRESS;
        // Two heights are kept because they can differ, as for a minimised row: the drag starts
        // from the height on screen, while cancelling or minimising goes back to the stored one.
        g.savedHeight = BusTrack_StoredRowHeight(view, row);
        g.shownHeight = BusTrack_GetRowHeight(view, row);
    } else if (row < 0) {
        g = tHEADERGESTURE{};
        return 1;
    } else {
        tBUSHEADER h;
        Layout(view, column, row, &h);
        // Mute and the device selector are pressed without moving the focus; every other part
        // focuses its row.
        if (part != BUSCMD_MUTE && part != BUSCMD_OUTPUT)
            BusTrack_SetFocusRow(view, row);
        const int which = WhichSlider(part);
        if (which >= 0) {
            const RECT& slider = which == 0 ? h.fader : h.second;
            // The row has taken the focus by now, but a slider that is following its envelope
            // starts no gesture and no undo step.
            if (!ControlsEnabled(view, row)) {
                g = tHEADERGESTURE{};
                return 1;
            }
            const tSOURCE src = SourceOf(view, row, which);
            BeginSlider(view, row, which);
            // The reset is a complete gesture of its own, begun and ended in this one message, so
            // it makes one undo step and needs no capture.
            if (dbl) {
                // Back to the default.
                WriteControl(view, row, which, src.def);
                EndSlider(view, row, which, 0);
                g = tHEADERGESTURE{};
                InvalidateHeader(view, row);
                return 1;
            }
            g.state = DRAG_SLIDER;
            g.rect = slider;
            // Read before DragSlider below moves the slider to the pointer, so a cancel returns to
            // the value from before the press.
            g.before = ControlValue(view, row, which);
            if (which == 0 && IsStereo(view, row)) {
                // Both channels, for a cancel; the fader gangs them while locked (Ctrl: apart).
                g.thumb = 0;
                g.start[0] = ChannelValue(view, row, 0);
                g.start[1] = ChannelValue(view, row, 1);
            }
            // Creates the fader or brings it up to date before it gets its first message. Without
            // it ActiveFader could find none, and the level would be moved by the plain slider
            // code.
            if (which == 0)
                SyncFader(view, row, slider);
            DragSlider(view, g, WM_LBUTTONDOWN, keys, x, y);
            InvalidateHeader(view, row);
        } else if (part == BUSHP_SECONDMENU) {
            g = tHEADERGESTURE{};
            if (!dbl)
                VideoSliderMenu(view, row, h.secondText);
            return 1;
        } else if (part == BUSHP_NAME || part == BUSHP_BADGE || part == BUSHP_ROW || part == BUSHP_NOROW
                   || part == BUSHP_FADERTEXT || part == BUSHP_PANTEXT || part == BUSHP_FADETEXT) {
            // These parts act on a double click or not at all, so a single press ends here with
            // the row focused.
            g = tHEADERGESTURE{};
            if (dbl && part == BUSHP_NAME)
                Rename(view, row, h.name);
            else if (dbl && part == BUSHP_BADGE)
                MixerWnd_Show(WindowHook_FrameWindow(), 0, 0);
            return 1;
        } else if (part == BUSCMD_FX && !dbl && h.fxArrow && x >= h.fx.right - kArrowWidth) {
            g = tHEADERGESTURE{};
            FxArrowMenu(view, row, h);
            return 1;
        } else {
            // A button: pressed until the release, carried out when released inside it.
            const RECT* rects[] = {&h.mute, &h.solo, &h.minimise, &h.maximise, &h.fx, &h.automation, &h.bypass, &h.lanes,
                                   &h.device};
            const uint32_t codes[] = {BUSCMD_MUTE, BUSCMD_SOLO, BUSCMD_MINIMISE, BUSCMD_MAXIMISE, BUSCMD_FX,
                                      BUSCMD_AUTOMATION, BUSCMD_BYPASSOUTPUT, BUSCMD_KEYFRAMES, BUSCMD_OUTPUT};
            for (size_t i = 0; i < sizeof(codes) / sizeof(codes[0]); ++i)
                if (codes[i] == part)
                    g.rect = *rects[i];
            // The two arrays above run in parallel, so a new button needs its rectangle and its
            // code at the same place in both. A missing entry would leave g.rect empty and the
            // button without its pressed look.
            g.state = DRAG_BUTTON;
            g.pressedInside = true;
            if (view->hwnd)
                InvalidateRect(view->hwnd, &g.rect, FALSE);
        }
    }
    // Captures the mouse for the drags and button presses that got this far, so their moves and
    // release arrive even outside the window.
    if (view->hwnd)
        SetCapture(view->hwnd);
    return 1;
}

void BusTrack_RunHeaderButton(tTRACKVIEW* view, const RECT& column, int row, uint32_t part)
{
    // Laid out again at the release, since the rows may have changed since the press and the menus
    // open at the button's present place.
    tBUSHEADER h;
    if (row < 0 || !Layout(view, column, row, &h))
        return;
    tMIXERSTRIP* strip = StripOf(view, row);
    if (part == BUSCMD_AUTOMATION) {
        AutomationMenu(view, row, h.automation, strip);
        return;
    }
    if (part == BUSCMD_OUTPUT) {
        BusTrack_StripCommand(view, BUSCMD_OUTPUT, strip, &h.device);
        InvalidateHeader(view, row);
        return;
    }
    // The focus is set for the length of the command because the video row has no strip to pass;
    // BusTrack_HeaderCommand then finds its row through focusRow. Mute alone puts the old focus
    // back, while the other buttons have focused the row at the press already.
    const int saved = view->busRows.focusRow;
    // The command acts on the pressed row (mute did not move the focus to it).
    view->busRows.focusRow = row;
    BusTrack_HeaderCommand(view, nullptr, (int)part, 0, strip);
    if (part == BUSCMD_MUTE)
        view->busRows.focusRow = saved;
    InvalidateHeader(view, row);
}

// ---- Following values and automation ----

int BusTrack_UpdateAutomatedControls(tTRACKVIEW* view, int64_t time, int force)
{
    if (!view || !view->project || !view->mainExt)
        return 0;
    // A negative time asks for the transport's current position.
    if (time < 0)
        time = ParamSet_TransportPosition();
    // The rows' automation at the time (also while the transport stands), then the video output's.
    BusTrackRow_UpdateAutomation(view->project, time);
    if (CParamSet* video = Project_GetParamSet(view->project)) {
        // The touch state is brought up to date before the values are taken from the envelopes.
        ParamSet_UpdateTouchAutomation(video, time);
        for (int32_t type : {PARAM_FADETOCOLOR, PARAM_MOTIONBLUR, PARAM_SUPERSAMPLING, PARAM_MUTE})
            ParamSet_UpdateFromEnvelope(video, type, 0, time);
    }
    const int n = BusTrack_ShownRowCount(view);
    int repainted = 0;
    for (int r = 0; r < n; ++r) {
        if (!ParamsOf(view, r))
            continue;
        const tSHOWN now = Shown(view, r);
        const bool known = (size_t)r < s_Shown.size();
        // A row that has never been recorded counts as changed; with force set, unchanged rows are
        // treated the same way.
        const bool changed = !known || s_Shown[(size_t)r] != now;
        if (!force && !changed)
            continue;
        if ((size_t)r >= s_Shown.size())
            s_Shown.resize((size_t)r + 1, kUnknownShown);
        // Stored even for a row that is scrolled out or has no height. It needs no repaint now,
        // and PaintHeaders reads the values afresh when it comes into view.
        s_Shown[(size_t)r] = now;
        const tBUSROWRECT* rr = BusTrack_GetRowRect(view, r);
        if (!rr || rr->full.bottom <= rr->lane.top || r < view->busRows.firstRow)
            continue;
        InvalidateHeader(view, r);
        // Counts the headers that were marked for repainting, not the rows whose values changed.
        ++repainted;
    }
    return repainted;
}

int32_t BusTrack_HeaderUiCommand(tTRACKVIEW* view, int command, int row, bool video, tMIXERSTRIP* strip)
{
    if (!view || !view->project)
        return 1;
    switch (command) {
    case BUSCMD_FX: {
        RECT from{};
        tBUSHEADER h;
        // The window opens beside the button when the header can be laid out; otherwise from stays
        // empty and a strip's effects open with no position given.
        if (Layout(view, view->panes[TVP_TRACKLIST]->rect, row, &h) && view->hwnd) {
            from = h.fx;
            // Mapping to a null window gives screen coordinates, and the count of 2 treats the
            // rectangle as its two corner points.
            MapWindowPoints(view->hwnd, nullptr, reinterpret_cast<POINT*>(&from), 2);
        }
        if (video)
            VideoFxWnd_Open(4, view->project, Project_GetCurrentOutputFx(view->project));
        else if (strip)
            FxChainTarget_OpenBus(strip, Empty(from) ? nullptr : &from, 0, 1, 0, -1);
        return 1;
    }
    case BUSCMD_RENAMENAME:
    case BUSCMD_RENAME: {
        tBUSHEADER h;
        // A key command can arrive before the next paint, so the rows are placed first; the edit
        // box opens exactly over the name box. The video row's name is fixed and has no rename.
        BusTrack_LayoutRows(view);
        if (!video && Layout(view, view->panes[TVP_TRACKLIST]->rect, row, &h))
            Rename(view, row, h.name);
        return 1;
    }
    case BUSCMD_AUTOMATION: {
        tBUSHEADER h;
        BusTrack_LayoutRows(view);
        if (Layout(view, view->panes[TVP_TRACKLIST]->rect, row, &h))
            AutomationMenu(view, row, h.automation, strip);
        return 1;
    }
    case BUSCMD_SHOWBLUR:
    case BUSCMD_SHOWSUPERSAMPLING:
        BusTrack_SetVideoSliderMode(view, command == BUSCMD_SHOWBLUR ? 131 : 132);
        return 1;
    case BUSCMD_OUTPUT: {
        tBUSHEADER h;
        BusTrack_LayoutRows(view);
        if (!video && Layout(view, view->panes[TVP_TRACKLIST]->rect, row, &h))
            BusTrack_StripCommand(view, command, strip, Empty(h.device) ? nullptr : &h.device);
        return 1;
    }
    default:
        // The mode travels in the command number: BUSCMD_SLIDERMODE + 132 selects supersampling.
        // Values in this range that name neither slider are taken but change nothing.
        if (command >= BUSCMD_SLIDERMODE && command <= BUSCMD_SLIDERMODE + 1000) {
            BusTrack_SetVideoSliderMode(view, command - BUSCMD_SLIDERMODE);
            return 1;
        }
        // What is left over can only concern a strip, so the video row reports it as done.
        return video ? 1 : BusTrack_StripCommand(view, command, strip, nullptr);
    }
}

void BusTrack_SetVideoSliderMode(tTRACKVIEW* view, int mode)
{
    // Any other number is ignored, which keeps SourceOf's choice to the two known parameters.
    if (mode != 131 && mode != 132)
        return;
    s_VideoSliderMode = mode;
    TrackView_InvalidateParts(view, TVPART_NOTRACKAREA | TVPART_TRACKLIST);
}

int BusTrack_GetVideoSliderMode()
{
    return s_VideoSliderMode;
}

void BusTrack_PrepareEnvelopeMenu(tTRACKVIEW* view, int row, HMENU menu)
{
    tENVELOPESET* set = nullptr;
    const bool video = IsVideoRow(view, row);
    if (video)
        set = Project_GetOutputFxEnvelopes(view->project);
    else if (CBusTrackRow* o = RowObject(view, row))
        set = &o->m_envelopes;
    // A row without an envelope set has none of the envelopes, so each check mark is cleared
    // instead of failing.
    auto has = [set](int32_t kind) { return set && EnvelopeSet_Find(set, kind) != nullptr; };
    if (video) {
        Check(menu, BUSCMD_FADEENVELOPE, has(ENVKIND_FADETOCOLOR));
        Check(menu, BUSCMD_VIDEOMUTEENVELOPE, has(ENVKIND_MUTE));
        Check(menu, BUSCMD_BLURENVELOPE, has(ENVKIND_MOTIONBLUR));
        Check(menu, BUSCMD_SUPERSAMPLEENVELOPE, has(ENVKIND_SUPERSAMPLING));
        return;
    }
    Check(menu, BUSCMD_VOLUMEENVELOPE, has(ENVKIND_VOLUME));
    Check(menu, BUSCMD_MUTEENVELOPE, has(ENVKIND_MUTE));
    tMIXERSTRIP* s = StripOf(view, row);
    // Either kind of pan enables the item, matching the test with which the command itself refuses
    // a strip that has neither.
    const bool pan = s && (BusModel_HasStereoPan(view->project, s->nKind, s->nIndex)
                           || BusModel_HasSurroundPan(view->project, s->nKind, s->nIndex));
    // A bus that feeds the surround panner keys its pan as surround keyframes.
    const bool surround = s && BusModel_HasSurroundPan(view->project, s->nKind, s->nIndex);
    wchar_t text[64] = {};
    // ModifyMenuW replaces the whole item and with it the greyed and checked states, so those two
    // are set after it.
    if (WindowHook_LoadString(surround ? IDS_HDR_SURROUND_PAN_ITEM : IDS_HDR_PAN_ITEM, text, 64) > 0)
        ModifyMenuW(menu, BUSCMD_PANENVELOPE, MF_BYCOMMAND | MF_STRING, BUSCMD_PANENVELOPE, text);
    Grey(menu, BUSCMD_PANENVELOPE, !pan);
    Check(menu, BUSCMD_PANENVELOPE, pan && has(ENVKIND_PAN));
    // The envelope submenu ends with the chooser of the effects' parameter envelopes.
    HMENU envelopes = Menu_FindSubmenuOf(menu, BUSCMD_MUTEENVELOPE);
    // GetMenuState gives -1 for an id that is not there, so the separator and the chooser are
    // added just once to a menu that already holds them.
    if (envelopes && GetMenuState(envelopes, BUSCMD_FXAUTOMATION, MF_BYCOMMAND) == (UINT)-1
        && WindowHook_LoadString(IDS_BUS_FX_AUTOMATION_ITEM, text, 64) > 0) {
        AppendMenuW(envelopes, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(envelopes, MF_STRING, BUSCMD_FXAUTOMATION, text);
    }
    // Comes after the append, because greying an item that does not exist yet would have no
    // effect.
    Grey(menu, BUSCMD_FXAUTOMATION, !FxAutomation_StripHasParams(s));
}
