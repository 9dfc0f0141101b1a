// The track headers' sliders: what each source controls in the track's parameter set, its units,
// range and text, and the owner-drawn slider itself.
#include "tracks/header_sliders.h"
#include "tracks/header_pictures.h"

#include <math.h>
#include <stdio.h>
#include <wchar.h>

#include <algorithm>
#include <vector>

#include "editing/main_timeline.h"
#include "editing/tools.h"
#include "include/envelope.h"
#include "include/prefs.h"
#include "include/track.h"
#include "model/bus_routing.h"
#include "model/envelope.h"
#include "model/param_set.h"
#include "model/project.h"
#include "model/track.h"
#include "nklist.h"
#include "timeline/displaylist.h"
#include "nknumber.h"
#include "timeline/inplace_edit.h"
#include "timeline/trackview.h"
#include "model/app_state.h"
#include "tracks/bus_rows.h"
#include "tracks/header_layout.h"
#include "tracks/surround_pan.h"

namespace {

bool ShowsAutomation(const tTRACK* track)
{
    return (track->dwFlags & TRKF_AUTOMATIONUI) != 0;
}

// The offset from SLIDERSRC_BUSSEND is the send's index, from 0 to TRACK_BUS_SENDS - 1.
bool IsBusSend(int32_t source)
{
    return source >= SLIDERSRC_BUSSEND && source < SLIDERSRC_BUSSEND + TRACK_BUS_SENDS;
}

bool IsFxSend(int32_t source)
{
    return source >= SLIDERSRC_FXSEND && source < SLIDERSRC_FXSEND + TRACK_FX_SENDS;
}

// These sources share one scale, tenths of a dB, and one way of being written as text.
bool IsDbSource(int32_t source)
{
    return source == SLIDERSRC_VOLUME || IsBusSend(source) || IsFxSend(source);
}

// The parameter a source writes: the automated value while the header shows automation, else the
// trim value.
int32_t TypeOf(int32_t source, const tTRACK* track, int32_t* index = nullptr)
{
    // Passing 0 for wantStatic lets the track's automation display choose the parameter. An
    // unknown source leaves PARAM_NONE, which callers test before touching the set.
    int32_t type = PARAM_NONE, i = 0;
    TrackList_SliderSourceToParam(track, 0, &type, &i, source);
    if (index)
        *index = i;
    return type;
}

// Null for a null track as well as for a track without a set, so one test in the caller covers
// both.
CParamSet* ParamsOf(tTRACK* track)
{
    return track ? static_cast<CParamSet*>(track->pParamSet) : nullptr;
}

// In tenths of a dB: +6.0 while automation is shown, +12.0 otherwise, also for a null track. The
// range, the writes and the typed values all take their limit from here.
int32_t UpperDb(const tTRACK* track)
{
    return track && ShowsAutomation(track) ? 60 : 120;
}

// The value a control position stands for.
float ValueOf(int32_t source, const tTRACK* track, int32_t v)
{
    // The clamp lets one step below the -600 floor through and holds the top to the track's own
    // limit.
    if (IsBusSend(source) || IsFxSend(source))
        return (float)Level_TenthDbToGain(std::clamp(v, -601, UpperDb(track)), -600);
    switch (source) {
    case SLIDERSRC_VOLUME:
        // The bottom of the scale means silence; the formula below would give a gain of 0.001 at
        // -600.
        if (v <= -600)
            return 0.0f;
        // Tenths of a dB, hence 200 and not 20: 60 gives about 1.995 and -60 about 0.501. Zero is
        // returned as exactly 1, without going through pow.
        return v == 0 ? 1.0f : (float)pow(10.0, std::min(v, UpperDb(track)) / 200.0);
    case SLIDERSRC_PAN:
    case SLIDERSRC_FADE:
        // Hundredths to a value from -1 to 1: -25 becomes -0.25.
        return (float)(std::clamp(v, -100, 100) * 0.01);
    case SLIDERSRC_LEVEL:
        return (float)(std::clamp(v, 0, 1000) * 0.001);
    default:
        return 0.0f;
    }
}

} // namespace

// The one place that maps slider sources to parameters. A non-zero wantStatic asks for the trim
// value whatever the header shows. The output pointers may be null, and an unknown source gives
// PARAM_NONE and index 0.
void TrackList_SliderSourceToParam(const tTRACK* track, int wantStatic, int32_t* type, int32_t* index, int32_t source)
{
    int32_t t = PARAM_NONE, i = 0;
    if (source == SLIDERSRC_VOLUME)
        t = PARAM_VOLUME;
    else if (source == SLIDERSRC_PAN)
        t = PARAM_PAN;
    else if (source == SLIDERSRC_LEVEL)
        t = PARAM_COMPOSITE;
    else if (IsBusSend(source))
        t = PARAM_BUSSEND, i = source - SLIDERSRC_BUSSEND;
    else if (IsFxSend(source))
        t = PARAM_FXSEND, i = source - SLIDERSRC_FXSEND;
    // Volume, pan, level and sends come in pairs, trim and automated. Fade has a single type, so
    // it is set below without going through the pairing.
    if (t != PARAM_NONE)
        t = ParamType_Pair(!wantStatic && track && ShowsAutomation(track) ? 1 : 0, t);
    else if (source == SLIDERSRC_FADE)
        t = PARAM_FADETOCOLOR;
    if (type)
        *type = t;
    if (index)
        *index = i;
}

// The inverse of ValueOf, in control units. It returns 0 without a parameter set, which reads the
// same as 0 dB or centre, so callers that care must test the set.
int32_t TrackList_GetSliderValue(int32_t source, tTRACK* track)
{
    CParamSet* set = ParamsOf(track);
    if (!set)
        return 0;
    int32_t index = 0;
    const int32_t type = TypeOf(source, track, &index);
    if (type == PARAM_NONE)
        return 0;
    const float value = set->GetValue(type, index);
    if (IsBusSend(source) || IsFxSend(source))
        return Gain_ToDbTenths(value, -600);
    switch (source) {
    case SLIDERSRC_VOLUME: return Gain_ToDbTenths(value, -600);
    case SLIDERSRC_PAN:
    // Rounded to the nearest step, for negative values too. A float 0.29 times 100 is slightly
    // under 29 and would be cut to 28 without the half.
    case SLIDERSRC_FADE: return (int32_t)floor(value * 100.0 + 0.5);
    case SLIDERSRC_LEVEL: return (int32_t)floor(value * 1000.0 + 0.5);
    default: return 0;
    }
}

int TrackList_UpdateAutomatedControls(tTRACKVIEW* view, int64_t time, int force)
{
    tNKLIST* tracks = view && view->project ? Project_GetTracks(view->project) : nullptr;
    // A view without project tracks still has its bus rows brought up to date.
    if (!tracks)
        return BusTrack_UpdateAutomatedControls(view, time, force);
    // A negative time stands for the transport's present position.
    if (time < 0)
        time = ParamSet_TransportPosition();
    static const int32_t kAudio[] = {PARAM_VOLUME, PARAM_PAN, PARAM_MUTE};
    static const int32_t kVideo[] = {PARAM_COMPOSITE, PARAM_FADETOCOLOR, PARAM_MUTE};
    // The rows read further down come from this layout, so it has to be current before the loop.
    TrackView_UpdateTrackLayout(view);
    const RECT& list = view->panes[TVP_TRACKLIST]->rect;
    const int32_t secondSource = TrackList_GetAudioSliderSource(view);
    int repainted = 0;
    for (int i = 0; i < tracks->nCount; ++i) {
        tTRACK* track = static_cast<tTRACK**>(tracks->pItems)[i];
        CParamSet* set = ParamsOf(track);
        if (!set || (track->nType != TRACKTYPE_AUDIO && track->nType != TRACKTYPE_VIDEO))
            continue;
        ParamSet_UpdateTouchAutomation(set, time);
        bool changed = false;
        // The |= does not stop at the first change, so every parameter in the list is brought to
        // this time.
        for (int32_t type : track->nType == TRACKTYPE_AUDIO ? kAudio : kVideo)
            changed |= ParamSet_UpdateFromEnvelope(set, type, 0, time) != 0;
        // A send on the second slider follows its envelope as the pan does.
        if (track->nType == TRACKTYPE_AUDIO && secondSource != SLIDERSRC_PAN) {
            // TrackList_GetAudioSliderSource returns pan, a bus send or an FX send, so with pan
            // ruled out whatever is not a bus send is an FX send.
            const bool bus = IsBusSend(secondSource);
            changed |= ParamSet_UpdateFromEnvelope(set, bus ? PARAM_BUSSEND : PARAM_FXSEND,
                                                   secondSource - (bus ? SLIDERSRC_BUSSEND : SLIDERSRC_FXSEND), time) != 0;
        }
        // A surround-panned track's control follows the rest of its pan.
        if (TrackList_HasSurroundPan(view, track))
            for (int32_t type : {PARAM_SURROUNDY, PARAM_CENTER, PARAM_SMOOTHNESS})
                changed |= ParamSet_UpdateFromEnvelope(set, type, 0, time) != 0;
        // The header shows the automated values only while its automation controls are shown; the
        // mute box shows the automated mute always.
        if (!force && !changed)
            continue;
        const tTRACKROW* row = TrackView_GetTrackRow(view, i);
        // The values are already updated by now; only the repaint is skipped for rows that are
        // hidden, empty or scrolled out of the list.
        if (!view->hwnd || !row || row->fullBottom <= row->top || row->top >= list.bottom || row->fullBottom <= list.top)
            continue;
        const RECT r = {list.left, row->top, list.right, row->fullBottom};
        // FALSE leaves the background unerased before the repaint.
        InvalidateRect(view->hwnd, &r, FALSE);
        ++repainted;
    }
    // Then the bus rows' headers.
    repainted += BusTrack_UpdateAutomatedControls(view, time, force);
    // The result counts the repaints of tracks and bus rows together.
    repainted += BusTrack_UpdateAllSurroundPans(view, force);
    return repainted;
}

// Any value may be passed: ValueOf holds it to the source's range before it is written. The gang
// and key steps rely on this and pass plain sums. Returns 0, with nothing written, when there is
// no set or no parameter for the source.
int TrackList_SetSliderValue(int32_t source, tTRACK* track, int32_t value)
{
    CParamSet* set = ParamsOf(track);
    int32_t index = 0;
    const int32_t type = TypeOf(source, track, &index);
    if (!set || type == PARAM_NONE)
        return 0;
    ParamSet_WriteAutomationNow(set, type, index, 2, ValueOf(source, track, value), 0);
    return 1;
}

void TrackList_GetSliderRange(int32_t source, const tTRACK* track, int32_t* minimum, int32_t* maximum,
                              int32_t* defaultValue)
{
    int32_t lo = 0, hi = 0, def = 0;
    // An unknown source keeps the range 0 to 0, which HeaderSlider_Draw refuses to draw and
    // HeaderSlider_PosAtX answers with the minimum.
    if (IsBusSend(source) || IsFxSend(source))
        lo = -600, hi = UpperDb(track), def = 0;
    switch (source) {
    case SLIDERSRC_VOLUME: lo = -600; hi = UpperDb(track); def = 0; break;
    case SLIDERSRC_PAN:
    case SLIDERSRC_FADE: lo = -100; hi = 100; def = 0; break;
    // Tenths of a percent, with full level as the default.
    case SLIDERSRC_LEVEL: lo = 0; hi = 1000; def = 1000; break;
    default: break;
    }
    if (minimum)
        *minimum = lo;
    if (maximum)
        *maximum = hi;
    if (defaultValue)
        *defaultValue = def;
}

int TrackList_GetSliderLabel(const tTRACK*, int32_t source, wchar_t* buffer, int capacity)
{
    // Sends are lettered from A, so index 2 reads "Bus C:". FX sends are numbered from 1, so index
    // 0 reads "FX 1:".
    if (IsBusSend(source))
        return swprintf(buffer, (size_t)capacity, L"Bus %lc:", (wchar_t)(L'A' + (source - SLIDERSRC_BUSSEND)));
    if (IsFxSend(source))
        return swprintf(buffer, (size_t)capacity, L"FX %d:", (int)(source - SLIDERSRC_FXSEND + 1));
    const wchar_t* text = source == SLIDERSRC_VOLUME ? L"Vol:" : source == SLIDERSRC_PAN ? L"Pan:"
                          : source == SLIDERSRC_LEVEL ? L"Level:" : source == SLIDERSRC_FADE ? L"Fade:" : L"";
    return swprintf(buffer, (size_t)capacity, L"%ls", text);
}

int TrackList_FormatSliderValue(tTRACK* track, int32_t source, wchar_t* buffer, int capacity)
{
    if (!buffer || capacity <= 0)
        return 0;
    const int32_t v = TrackList_GetSliderValue(source, track);
    // Folding the sends into volume here leaves one dB case in the switch.
    if (IsDbSource(source))
        source = SLIDERSRC_VOLUME;   // every dB source reads alike
    switch (source) {
    case SLIDERSRC_VOLUME:
        // The same limit at which ValueOf writes a gain of 0, so the text agrees with what is
        // stored.
        if (v <= -600)
            return swprintf(buffer, (size_t)capacity, L"-Inf. dB");
        return swprintf(buffer, (size_t)capacity, L"%.1f dB", v / 10.0);
    case SLIDERSRC_PAN:
        if (v == 0)
            return swprintf(buffer, (size_t)capacity, L"Center");
        // The sign becomes a letter: -25 reads "25 % L" and 25 reads "25 % R".
        return swprintf(buffer, (size_t)capacity, L"%d %% %lc", v < 0 ? -v : v, v < 0 ? L'L' : L'R');
    case SLIDERSRC_LEVEL:
        return Track_FormatLevelText(v * 0.001f, buffer, capacity);
    case SLIDERSRC_FADE:
        return Track_FormatFadeText(v * 0.01f, buffer, capacity);
    default:
        buffer[0] = 0;
        return 0;
    }
}

namespace {

// Both positions are in the DC's coordinates, as the rectangle is. The text is borrowed from the
// caller and is read only while the body is being drawn.
struct tSLIDERLOOK {
    int x, from;   // the thumb's centre and where the fill starts
    const wchar_t* text;
    bool enabled;
};

void DrawSliderBody(HDC dc, const RECT& r, const void* context)
{
    const auto& s = *static_cast<const tSLIDERLOOK*>(context);
    RECT groove = r;
    // BF_ADJUST shrinks the groove to the inside of the edge, so the fills below do not paint over
    // it.
    DrawEdge(dc, &groove, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    FillRect(dc, &groove, GetSysColorBrush(COLOR_WINDOW));
    // The thumb may stand on either side of the start, as with a pan left of centre, so the ends
    // are put in order first.
    RECT fill = {std::min(s.from, s.x), groove.top, std::max(s.from, s.x), groove.bottom};
    FillRect(dc, &fill, GetSysColorBrush(s.enabled ? COLOR_HIGHLIGHT : COLOR_BTNSHADOW));
    if (s.text && s.text[0]) {
        // Without a transparent mode the text cells would cover the fill. The font is the one
        // HeaderPicture_Draw selected from the target.
        const int oldMode = SetBkMode(dc, TRANSPARENT);
        const COLORREF oldColour = SetTextColor(dc, GetSysColor(s.enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
        HeaderText_Draw(dc, groove, s.text, DT_CENTER);
        SetTextColor(dc, oldColour);
        SetBkMode(dc, oldMode);
    }
}

// Reads nothing but its rectangle and the system colours, so the thumb's look needs no position or
// state.
void DrawSliderThumb(HDC dc, const RECT& thumb, const void*)
{
    FillRect(dc, &thumb, GetSysColorBrush(COLOR_BTNFACE));
    RECT edge = thumb;
    DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT);
}

} // namespace

// The body (groove, fill and value text) and the thumb are each drawn once for each look and
// copied after; the thumb may stand a pixel or two past the body's ends.
void HeaderSlider_Draw(HDC dc, const RECT& r, int32_t minimum, int32_t maximum, int32_t position, const wchar_t* text,
                       bool enabled, bool fromCentre)
{
    // The smallest size still leaves a groove of 4 by 2 inside the edge. Requiring maximum above
    // minimum keeps the division in xOf from being by zero.
    if (r.right - r.left < 8 || r.bottom - r.top < 6 || maximum <= minimum)
        return;
    // The groove lies inside the sunken edge's two pixels.
    const int left = r.left + 2, span = r.right - r.left - 4;
    // For a slider 104 wide at 0, left is 2 and span 100. On a range of -600 to 120, position 0
    // lands at 2 + 600 * 100 / 720 = 85.
    auto xOf = [&](int32_t v) {
        return left + (int)((int64_t)(std::clamp(v, minimum, maximum) - minimum) * span / (maximum - minimum));
    };
    // The fill starts at value 0 for a centred slider, otherwise at the groove's left end.
    const tSLIDERLOOK s = {xOf(position), fromCentre ? xOf(0) : left, text, enabled};
    CHeaderLook body;
    // Positions go in relative to the slider's left, so equal sliders in different places share a
    // picture. 'S' here and 'T' for the thumb keep the two kinds of look apart.
    body.Add('S').Add(s.x - r.left).Add(s.from - r.left).Add(enabled).Text(text).SystemColours();
    HeaderPicture_Draw(dc, r, body, DrawSliderBody, &s);
    // Seven pixels wide around the centre. At the minimum it stands one pixel past the left end,
    // at the maximum two past the right.
    const RECT thumb = {s.x - 3, r.top, s.x + 4, r.bottom};
    CHeaderLook knob;
    knob.Add('T').SystemColours();
    // After the body, so that the thumb lies on top of it.
    HeaderPicture_Draw(dc, thumb, knob, DrawSliderThumb, nullptr);
}

// Turns a pointer position into a value, the reverse of xOf, and holds it to the range when the
// pointer is outside the slider.
int32_t HeaderSlider_PosAtX(const RECT& r, int32_t minimum, int32_t maximum, int x)
{
    const int left = r.left + 2, span = r.right - r.left - 4;
    if (span <= 0 || maximum <= minimum)
        return minimum;
    // Half the span rounds to the nearest step. On the slider of 100 pixels for 720 steps, x 85
    // gives -2 and not 0: a pixel stands for 7.2 steps, so the way there and back is not exact.
    const int64_t v = minimum + ((int64_t)(x - left) * (maximum - minimum) + span / 2) / span;
    return (int32_t)std::clamp<int64_t>(v, minimum, maximum);
}

namespace {

// Level and fade belong to video tracks; every other source is taken as audio.
bool SameKind(const tTRACK* a, int32_t source)
{
    const bool video = source == SLIDERSRC_LEVEL || source == SLIDERSRC_FADE;
    return a && a->nType == (video ? TRACKTYPE_VIDEO : TRACKTYPE_AUDIO);
}

// The track's before-image in the gesture's step: a value written just before (still touched by
// that write) would otherwise join the gesture without one, and undo would not restore it.
void SaveBefore(tTRACK* track, int32_t source)
{
    CParamSet* set = ParamsOf(track);
    int32_t index = 0;
    const int32_t type = TypeOf(source, track, &index);
    if (set && type != PARAM_NONE)
        set->RecordParamUndo(type, index);
}

// Uses the same parameter the writes use, so switching the automation display between the on and
// the off call would release a different one.
void Touch(tTRACK* track, int32_t source, int on)
{
    CParamSet* set = ParamsOf(track);
    int32_t index = 0;
    const int32_t type = TypeOf(source, track, &index);
    if (set && type != PARAM_NONE)
        set->SetTouchNow(type, index, TOUCH_MOUSE, on, 0);
}

// The gang is kept by track id, so a track deleted during the drag is passed over. The callback
// must not change gangStarts, which is being walked.
template <typename F> void ForEachGanged(tTRACKVIEW* view, tTRACKLISTPANE* pane, F f)
{
    for (const auto& [id, start] : pane->gangStarts)
        if (tTRACK* t = view->project ? Project_FindTrackById(view->project, id) : nullptr)
            f(t, start);
}

} // namespace

void TrackList_BeginSliderGesture(tTRACKVIEW* view, tTRACK* track, int32_t source, int grabbed, int gang)
{
    tTRACKLISTPANE* pane = TrackList_GetPane(view);
    CParamSet* set = ParamsOf(track);
    if (!pane || !set)
        return;
    // Flags left by an earlier gesture are cleared before the new ones are set.
    pane->flags = (pane->flags & ~(TLPF_GANGED | TLPF_GRABBED)) | (grabbed ? TLPF_GRABBED : 0u);
    pane->gestureTrackId = track->dwId;
    pane->gestureSource = source;
    // The gang's moves are measured from this value, so it has to be read before the first write.
    pane->gestureStart = TrackList_GetSliderValue(source, track);
    pane->gangStarts.clear();
    // One gesture for the whole drag: the moves of every ganged track join its one undo step.
    set->BeginGesture();
    tNKLIST* tracks = view->project ? Project_GetTracks(view->project) : nullptr;
    // Ganging starts only from a selected track; dragging an unselected one moves it alone,
    // whatever else is selected.
    if (gang && (track->dwFlags & TRKF_SELECTED) && tracks) {
        // Every other selected track of the type moves by the same amount from its own start.
        for (int i = 0; i < tracks->nCount; ++i) {
            tTRACK* t = static_cast<tTRACK**>(tracks->pItems)[i];
            if (t != track && (t->dwFlags & TRKF_SELECTED) && SameKind(t, source) && ParamsOf(t))
                pane->gangStarts[t->dwId] = TrackList_GetSliderValue(source, t);
        }
        if (!pane->gangStarts.empty())
            pane->flags |= TLPF_GANGED;
    }
    // Runs after the gesture is opened, so the images join its step, and after gangStarts is
    // filled, since the next line walks it.
    SaveBefore(track, source);
    ForEachGanged(view, pane, [&](tTRACK* t, int32_t) { SaveBefore(t, source); });
    // Only a drag holds the parameters as touched. A typed value passes 0 here and is written
    // without a touch.
    if (grabbed) {
        Touch(track, source, 1);
        ForEachGanged(view, pane, [&](tTRACK* t, int32_t) { Touch(t, source, 1); });
    }
}

// Takes the dragged track's new value, not a difference, and returns how many other tracks moved
// with it.
int TrackList_GangSliderMove(tTRACKVIEW* view, tTRACK* track, int32_t source, int32_t value)
{
    tTRACKLISTPANE* pane = TrackList_GetPane(view);
    if (!pane || !track)
        return 0;
    TrackList_SetSliderValue(source, track, value);
    int walked = 0;
    // If the dragged track goes from -100 to -40, one that began at -300 goes to -240. Measuring
    // from the starts lets a track that met its limit regain its distance when the drag comes
    // back.
    if (pane->flags & TLPF_GANGED)
        ForEachGanged(view, pane, [&](tTRACK* t, int32_t start) {
            // Each is held to its own range by the write.
            TrackList_SetSliderValue(source, t, start + (value - pane->gestureStart));
            ++walked;
        });
    if (source == SLIDERSRC_LEVEL || source == SLIDERSRC_FADE)
        App_OrChanges(&g_PendingChanges, 0x40000);
    return walked;
}

// Must be given the track and source the gesture began with, as that track's set holds the open
// gesture.
void TrackList_EndSliderGesture(tTRACKVIEW* view, tTRACK* track, int32_t source, int cancel)
{
    tTRACKLISTPANE* pane = TrackList_GetPane(view);
    CParamSet* set = ParamsOf(track);
    if (!pane || !set)
        return;
    // The touches are released before gangStarts is cleared below; afterwards the ganged tracks
    // could no longer be found.
    if (pane->flags & TLPF_GRABBED) {
        Touch(track, source, 0);
        ForEachGanged(view, pane, [&](tTRACK* t, int32_t) { Touch(t, source, 0); });
    }
    pane->flags &= ~(TLPF_GANGED | TLPF_GRABBED);
    pane->gangStarts.clear();
    pane->gestureTrackId = 0;
    set->EndGesture(cancel);
    if (view->project && (source == SLIDERSRC_LEVEL || source == SLIDERSRC_FADE))
        Project_OrChanges(view->project, 0x20000);
}

// Returns true only for a readable value that differs from the present one. On false the output is
// left as it was.
bool TrackList_ParseSliderText(tTRACK* track, int32_t source, const wchar_t* text, int32_t* value)
{
    const int32_t now = TrackList_GetSliderValue(source, track);
    const wchar_t* end = text;
    int32_t v;
    if (source == SLIDERSRC_VOLUME) {
        // dB; at or below -60.1 dB the track is silent.
        const double upper = UpperDb(track) / 10.0;
        // The lower limit lies a step under -60.0 dB, so "-70" is held to -60.1 and then becomes
        // -600, the silent position.
        const double db = NkTextToDoubleTokenEx(text, now / 10.0, -60.1, upper, &end, NKNUMBER_CLAMP);
        // Rounds to the nearest tenth of a dB: "-3.46" gives -35, that is -3.5 dB.
        v = std::clamp((int32_t)floor(db * 10.0 + 0.5), -601, UpperDb(track));
        if (v < -600)
            v = -600;
    } else if (source == SLIDERSRC_LEVEL) {
        // Typed in percent and kept in tenths, so "62.5" becomes 625.
        const double percent = NkTextToDoubleTokenEx(text, now / 10.0, 0.0, 100.0, &end, NKNUMBER_CLAMP);
        v = std::clamp((int32_t)floor(percent * 10.0 + 0.5), 0, 1000);
    } else {
        // Pan and fade, like the sends, are not typed in.
        return false;
    }
    // The parser leaves end at the start when it reads no number. An unchanged value is refused
    // too, so confirming the box as it was adds no undo step.
    if (end == text || v == now)
        return false;
    *value = v;
    return true;
}

int TrackList_EditSliderValue(const RECT& rect, tTRACK* track, int, tTRACKVIEW* view, int32_t source)
{
    if (!track || !view || !view->hwnd || (source != SLIDERSRC_VOLUME && source != SLIDERSRC_LEVEL))
        return 0;
    // The box lies over the slider, a little wider, so that the value is typed where it shows.
    const RECT box = {rect.left - 2, rect.top + 1, rect.right + 8, rect.bottom - 1};
    wchar_t text[40];
    TrackList_FormatSliderValue(track, source, text, 40);
    int32_t value;
    // The buffer goes in with the present text and comes back with the typed one.
    if (!InPlaceEdit_Run(view->hwnd, box, view->font, text, 40) || !TrackList_ParseSliderText(track, source, text, &value))
        return 0;
    // Goes through the same three calls as a drag, which makes it one undo step. With grabbed and
    // gang both 0, only this track is written.
    TrackList_BeginSliderGesture(view, track, source, 0, 0);
    TrackList_GangSliderMove(view, track, source, value);
    TrackList_EndSliderGesture(view, track, source, 0);
    return 1;
}

namespace {

// Whether the project offers the source on the audio second slider.
bool Offered(tPROJECT* project, int32_t source)
{
    if (source == SLIDERSRC_PAN)
        return true;
    // With three buses the indices 0 to 2 are offered; more buses than the track has sends for are
    // cut off.
    if (IsBusSend(source))
        return source - SLIDERSRC_BUSSEND < std::min<int32_t>(BusModel_GetBusCount(project), TRACK_BUS_SENDS);
    if (IsFxSend(source))
        return source - SLIDERSRC_FXSEND < std::min(BusModel_GetFxCount(project), TRACK_FX_SENDS);
    return false;
}

} // namespace

// The choice belongs to the view, not to a track, so all audio headers show the same second
// slider.
int32_t TrackList_GetAudioSliderSource(tTRACKVIEW* view)
{
    if (!view || !view->mainExt)
        return SLIDERSRC_PAN;
    // The stored source may be a send the project no longer has. Pan is then shown, but the stored
    // code is kept.
    const int32_t source = view->mainExt->focusCode;
    return Offered(view->project, source) ? source : SLIDERSRC_PAN;
}

int TrackList_SetSliderSource(tTRACKVIEW* view, tTRACK* track, int32_t source)
{
    if (!view || !view->mainExt)
        return 0;
    // A video track's second slider can only be the fade, so nothing is stored and the list is
    // just repainted.
    if (track && track->nType == TRACKTYPE_VIDEO) {
        if (source != SLIDERSRC_FADE)
            return 0;
    } else {
        // A null track also comes this way and sets the audio source.
        if (!Offered(view->project, source))
            return 0;
        TrackList_SetFocusCode(view, source);
        if (view->project)
            Project_OrChanges(view->project, 0x800000);
    }
    TrackView_InvalidateParts(view, TVPART_NOTRACKAREA | TVPART_TRACKLIST);
    return 1;
}

void TrackList_ShowSendOnSlider(tTRACKVIEW* view, tTRACK* track, int32_t kind)
{
    if (!track || track->nType != TRACKTYPE_AUDIO)
        return;
    // Kinds outside both send ranges pass through unchanged, and TrackList_SetSliderSource then
    // accepts or refuses them.
    int32_t source = kind;
    if (kind >= ENVKIND_BUSSEND_A && kind <= ENVKIND_BUSSEND_Z)
        source = SLIDERSRC_BUSSEND + (kind - ENVKIND_BUSSEND_A);
    else if (kind >= ENVKIND_FXSEND_FIRST && kind <= ENVKIND_FXSEND_LAST)
        source = SLIDERSRC_FXSEND + (kind - ENVKIND_FXSEND_FIRST);
    if (source != kind) {
        // A send that is off would give the new envelope nothing to move: it starts at the default.
        int32_t type = PARAM_NONE, index = 0;
        // Asks for the trim value whatever the header shows.
        TrackList_SliderSourceToParam(track, 1, &type, &index, source);
        CParamSet* set = ParamsOf(track);
        // Only a send at exactly zero is raised; a level already set is kept.
        if (set && set->GetValue(type, index) == 0.0f)
            set->SetValue(type, index, 0, ParamSet_DefaultSendLevel());
    }
    TrackList_SetSliderSource(view, nullptr, source);
}

int TrackList_StepSlider(tTRACKVIEW* view, tTRACK* track, int second, int32_t delta)
{
    if (!view || !view->project || !track || !ParamsOf(track))
        return 0;
    // What a track's key step moves: a video track's fade (while its automation controls show it)
    // or level, an audio track's second slider or fader.
    auto sourceOf = [&](const tTRACK* t) -> int32_t {
        // The fade can be stepped only while automation is shown; otherwise the second slider's
        // key moves the level as well.
        if (t->nType == TRACKTYPE_VIDEO)
            return second && ShowsAutomation(t) ? SLIDERSRC_FADE : SLIDERSRC_LEVEL;
        return second ? TrackList_GetAudioSliderSource(view) : SLIDERSRC_VOLUME;
    };
    // Applied to the track given and to each selected one: with automation shown in the read state
    // a track is not stepped.
    auto readOnly = [](tTRACK* t) {
        return ShowsAutomation(t) && ParamSet_GetAutomationState(ParamsOf(t)) == AUTOSTATE_READ;
    };
    if ((track->nType != TRACKTYPE_AUDIO && track->nType != TRACKTYPE_VIDEO) || readOnly(track))
        return 0;
    std::vector<tTRACK*> targets;
    // A selected track takes the other selected tracks of its type along and is itself found by
    // the loop. An unselected one is stepped alone.
    if (track->dwFlags & TRKF_SELECTED) {
        tNKLIST* tracks = Project_GetTracks(view->project);
        // Only audio faders go by the armed state; pans, sends and video sliders step across the
        // whole selection.
        const bool fader = track->nType == TRACKTYPE_AUDIO && !second;
        for (int i = 0; tracks && i < tracks->nCount; ++i) {
            tTRACK* t = static_cast<tTRACK**>(tracks->pItems)[i];
            if (t->nType != track->nType || !(t->dwFlags & TRKF_SELECTED) || !ParamsOf(t) || readOnly(t))
                continue;
            // A fader step moves the faders of the tracks armed as this one is (or not armed).
            if (fader && ((t->dwFlags ^ track->dwFlags) & TRKF_ARMED))
                continue;
            targets.push_back(t);
        }
    } else {
        targets.push_back(track);
    }
    // One gesture, one undo step, for every track the key moves.
    ParamsOf(track)->BeginGesture();
    for (tTRACK* t : targets) {
        const int32_t source = sourceOf(t);
        // The before-image has to be taken ahead of the write, inside the gesture already open.
        SaveBefore(t, source);
        // Each track steps from its own value, so differences are kept until one meets its limit.
        // At -595 a step of -10 asks for -605, which is written as silence.
        TrackList_SetSliderValue(source, t, TrackList_GetSliderValue(source, t) + delta);
    }
    ParamsOf(track)->EndGesture(0);
    TrackView_InvalidateParts(view, TVPART_TRACKLIST);
    // The number of tracks stepped, including any already at their limit.
    return (int)targets.size();
}
