// The Mixer view's columns: the strips shown, their layout and scrolling, the values the controls
// show and write, and the strip's record.
#include "mixer/mixer_view_internal.h"

#include <math.h>

#include <algorithm>

#include "editing/tools.h"
#include "include/prefs.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/bus_strips.h"
#include "model/bus_track_row.h"
#include "model/envelope.h"
#include "model/surround_envelopes.h"
#include "audio/mix/audio_pan.h"
#include "tracks/strip_menus.h"
#include "transport/transport.h"

// Turns the project's strip list into the mixer's columns and gives the values their controls show
// and write. MixerView_LayoutAll is the main path: it syncs the scroll range, collects the
// columns, sizes them and places their rectangles, which painting and metering then read. Those
// rectangles live in the tMIXERSTRIPVIEW inside a strip's CMixerWndStrip record, which
// MixerView_Columns makes on demand and Notify refreshes. The level and pan functions convert
// between gains and tenths of a decibel, or hundredths of pan, and pick the automated or the
// static parameter from the track row's setting.
tPROJECT* MixerView_Project()
{
    return g_CurrentProject;
}

// An inverted rectangle counts as empty too. Layout hides a control by giving it RECT{}, so this
// test is also how painting and metering learn that a control is absent.
bool MixerView_RectEmpty(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// The right and bottom edges are outside: a rectangle from 10 to 20 holds 10 through 19, so two
// that touch never both claim a point.
bool MixerView_RectHas(const RECT& r, int x, int y)
{
    return !MixerView_RectEmpty(r) && x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Null for a preview strip, for a record without a strip and for a strip without a track row.
// Callers treat null as nothing to read or write, and the preview's level is therefore handled
// apart, through its engine strip.
CParamSet* MixerView_ParamsOf(const tMIXERSTRIPVIEW* r)
{
    if (!r || !r->pStrip || r->nKind == STRIPKIND_PREVIEW)
        return nullptr;
    CBusTrackRow* row = BusTrackRow_Get(r->pStrip);
    return row ? row->GetParamSet() : nullptr;
}

// The cast relies on STRIPDATA_MIXERWND being the kind CMixerWndStrip passes to its base
// constructor; data of another class under that kind would break it.
CMixerWndStrip* MixerView_RecordOf(tMIXERSTRIP* s)
{
    return static_cast<CMixerWndStrip*>(MixerStrip_FindData(s, STRIPDATA_MIXERWND));
}

// This choice must be the same for reading, writing and touching a control, or a drag would show
// one parameter and change another. A strip without a track row uses the static parameters.
bool MixerView_ShowsAutomation(const tMIXERSTRIPVIEW* r)
{
    CBusTrackRow* row = r && r->pStrip && r->nKind != STRIPKIND_PREVIEW ? BusTrackRow_Get(r->pStrip) : nullptr;
    return row && row->m_bShowAutomation;
}

namespace {

// Strips of other kinds get no column and, through MixerView_Columns, no record made for them.
bool Shown(int32_t kind)
{
    return kind == STRIPKIND_MASTER || kind == STRIPKIND_BUS || kind == STRIPKIND_FX || kind == STRIPKIND_SYNTH ||
           kind == STRIPKIND_PREVIEW;
}

} // namespace

// The project's shown strips, in column order, without making their records.
std::vector<tMIXERSTRIP*> MixerView_ShownStrips()
{
    std::vector<tMIXERSTRIP*> out;
    tPROJECT* p = MixerView_Project();
    tNKLIST* list = p ? BusModel_GetStripList(p) : nullptr;
    if (!list)
        return out;
    auto** items = static_cast<tMIXERSTRIP**>(list->pItems);
    // The list may hold null entries, which are passed over.
    for (int32_t i = 0; i < list->nCount; ++i)
        if (items[i] && Shown(items[i]->nKind))
            out.push_back(items[i]);
    return out;
}

// The columns in the strip list's order, every strip given its record first.
std::vector<tMIXERSTRIPVIEW*> MixerView_Columns()
{
    std::vector<tMIXERSTRIPVIEW*> out;
    for (tMIXERSTRIP* s : MixerView_ShownStrips()) {
        CMixerWndStrip* rec = MixerView_RecordOf(s);
        if (!rec) {
            // MixerWnd_CreateStrip hands the record back with m_pStrip cleared, so attaching it is
            // still to be done here.
            CStripData* made = MixerWnd_CreateStrip(nullptr, s, 0);
            if (!made || NK_FAILED(MixerStrip_AttachData(s, made))) {
                // If attaching failed before the record took this strip, nobody else owns it and
                // it is destroyed here. One that already points at the strip is left alone.
                if (made && made->m_pStrip != s)
                    made->Destroy(1);
                // A strip without a record is skipped before nIndex is given out, so the column
                // numbers stay without gaps.
                continue;
            }
            rec = MixerView_RecordOf(s);
            if (!rec)
                continue;
        }
        // A reload hands the record on to the strip's new model side.
        if (rec->m_view.pStrip != s)
            rec->Notify(STRIPNOTE_REBUILT);
        // This is the position among the columns, not the strip's own nIndex in the model. It is
        // renewed on each call, and painting compares it with the pressed and the hot column.
        rec->m_view.nIndex = (int32_t)out.size();
        out.push_back(&rec->m_view);
    }
    return out;
}

namespace {

// One bar needs its own width plus a pixel of margin on either side; two bars take the full meter
// width.
int GroupMeterW(const tMIXERCHANNELGROUP& g)
{
    return g.nChannels == 2 ? kMeterW : kMeterBar + 2;
}

// The 4 is the gap between fader and meter, the 6 the space after the meter. Layout advances by
// this same width, so the two must change together.
int GroupW(const tMIXERCHANNELGROUP& g)
{
    return kFaderW + 4 + GroupMeterW(g) + 6;
}

// A surround master's groups follow its channel count: 4 the rear pair, 5 and the centre, 6 and
// the LFE; every other strip has none.
void SetupGroups(tMIXERSTRIPVIEW* r)
{
    tPROJECT* p = MixerView_Project();
    r->nGroups = 0;
    if (!p || r->nKind != STRIPKIND_MASTER || BusModel_GetMasterMode(p) != 2)
        return;
    const uint32_t channels = BusModel_GetMasterChannels(p);
    // Fader levels and meter peaks number the channels differently: the rear pair has levels 2 and
    // 3 but peaks 4 and 5, while the centre has level 4 but peak 2. A group of one channel repeats
    // its index in the second place.
    struct { uint32_t mask; int32_t n, level0, level1, peak0, peak1; const wchar_t* label; } const kinds[] = {
        {0x30, 2, 2, 3, 4, 5, L"Rear"}, {0x4, 1, 4, 4, 2, 2, L"Center"}, {0x8, 1, 5, 5, 3, 3, L"LFE"},
    };
    // Channel counts below 4 give no groups, and counts above 6 still give three.
    const int count = channels >= 6 ? 3 : channels == 5 ? 2 : channels == 4 ? 1 : 0;
    for (int i = 0; i < count; ++i) {
        tMIXERCHANNELGROUP& g = r->aGroups[i];
        const float peaks[2] = {g.afPeaks[0], g.afPeaks[1]};
        // Compared before the group is cleared, so a new layout of the same group keeps its last
        // peaks, while a group that changed its role starts at the reset level of -1.
        const bool same = g.dwMask == kinds[i].mask;
        g = tMIXERCHANNELGROUP{};
        g.dwMask = kinds[i].mask;
        g.nChannels = kinds[i].n;
        g.anLevel[0] = kinds[i].level0;
        g.anLevel[1] = kinds[i].level1;
        g.anPeak[0] = kinds[i].peak0;
        g.anPeak[1] = kinds[i].peak1;
        wcscpy(g.szLabel, kinds[i].label);
        g.afPeaks[0] = same ? peaks[0] : -1.0f;
        g.afPeaks[1] = same ? peaks[1] : -1.0f;
    }
    r->nGroups = count;
}

} // namespace

int MixerView_WidthOf(tMIXERSTRIPVIEW* r)
{
    // A hidden preview has width 0, which MixerView_LayoutAll takes as no column at all.
    if (r->nKind == STRIPKIND_PREVIEW)
        return MixerView_IsPreviewShown() ? kFaderW + kMeterW + 24 : 0;
    // Measuring also rebuilds the groups, and Layout relies on nGroups and the channel counts set
    // here, so the width must be asked for first.
    SetupGroups(r);
    // The extra room holds the input fader and meter. Layout spends 6 + kFaderW + 3 + kMeterW + 5
    // on them, which is 14 plus the two widths, so the output section keeps about its usual width.
    if (r->nKind == STRIPKIND_FX && g_Prefs.masterShowFX)
        return kColumnW + kFaderW + kMeterW + 15;
    // With groups, the front fader and meter plus the gaps around them take the place of the
    // normal column width, and the groups are added to that.
    int w = r->nGroups ? kFaderW + kMeterW + 24 : kColumnW;
    for (int i = 0; i < r->nGroups; ++i)
        w += GroupW(r->aGroups[i]);
    return std::max(w, kColumnW);
}

// Decides between the square pan field and the slider in Layout. A strip sent to the LFE alone
// gets no field, and outside master mode 2 no strip has one.
bool MixerView_HasSurroundPan(const tMIXERSTRIPVIEW* r)
{
    tPROJECT* p = MixerView_Project();
    if (!p || !r || !r->pStrip || (r->nKind != STRIPKIND_BUS && r->nKind != STRIPKIND_FX) || BusModel_GetMasterMode(p) != 2)
        return false;
    return BusModel_HasSurroundPan(p, r->nKind, r->pStrip->nIndex) && MixerStrip_GetSpeakerMask(r->pStrip) != PANSPK_LFE;
}

namespace {

bool HasPan(const tMIXERSTRIPVIEW* r)
{
    tPROJECT* p = MixerView_Project();
    if (!p || r->nKind == STRIPKIND_MASTER || r->nKind == STRIPKIND_PREVIEW)
        return false;
    const int32_t index = r->nKind == STRIPKIND_BUS ? r->pStrip->nIndex : r->pStrip->nIndex;
    // A strip routed to a hardware output gets no pan slider even where the model would offer
    // stereo panning.
    return !BusModel_HasHardwareOutput(p, r->nKind, index) && BusModel_HasStereoPan(p, r->nKind, index);
}

} // namespace

// The strip area: what the header row and the scroll bar left.
RECT MixerView_StripArea()
{
    const tMIXERVIEW* v = MixerView_Get();
    return v ? v->panes.m_rcContent : RECT{};
}

int32_t MixerView_ScrollOffset()
{
    const tMIXERVIEW* v = MixerView_Get();
    return v ? v->panes.m_nStart : 0;
}

namespace {

void Layout(tMIXERSTRIPVIEW* r, const RECT& column)
{
    r->rcColumn = column;
    RECT w = {column.left + 2, column.top + 1, column.right - 2, column.bottom - 2};
    // A control that would run past the bottom or the right of the column becomes an empty
    // rectangle, so it is dropped whole instead of being drawn in part.
    auto cut = [&](RECT rc) { return rc.bottom > w.bottom || rc.right > column.right ? RECT{} : rc; };
    r->rcNameBar = cut({w.left, w.top + 1, w.right, w.top + 1 + kNameH});
    r->rcNameText = r->rcNameBar;
    w.top = r->rcNameBar.bottom + 2;
    int x = w.left;
    // Both x and w are captured by reference, so buttons placed later follow the current position.
    // A button that is off takes no room, and the next one moves left into its place.
    auto button = [&](RECT* out, bool on) {
        *out = {};
        if (!on)
            return;
        *out = cut({x, w.top, x + kButtonW, w.top + kButtonH});
        x += kButtonW + 1;
    };
    const bool preview = r->nKind == STRIPKIND_PREVIEW;
    tPROJECT* p = MixerView_Project();
    button(&r->rcOutput, p && !preview && MixerStrip_HasOutputChoice(p, r->pStrip));
    button(&r->rcFx, !preview && r->nKind != STRIPKIND_SYNTH);
    button(&r->rcMute, !preview);
    button(&r->rcSolo, !preview);
    w.top += kButtonH + 3;
    r->rcPan = r->rcPanText = {};
    if (MixerView_HasSurroundPan(r)) {
        // A square field as wide as the column allows.
        const int side = std::min<int>(w.right - w.left - 8, 61) | 1;
        const int left = w.left + (w.right - w.left - side) / 2;
        r->rcPan = cut({left, w.top, left + side, w.top + side});
        w.top += side + 4;
    } else if (HasPan(r)) {
        r->rcPan = cut({w.left + 4, w.top, w.right - 4, w.top + kPanH});
        r->rcPanText = cut({w.left, w.top + kPanH, w.right, w.top + kPanH + kPanTextH});
        w.top += kPanH + kPanTextH + 2;
    }
    // The level text keeps a strip of kLevelH at the foot, and the faders and meters end above it.
    const int bottom = w.bottom - kLevelH;
    // Pushes the faders down to make room for the group labels, and for the front label that
    // painting places above the main fader.
    if (r->nGroups)
        w.top += kGroupLabelH;
    // An assignable effect's input fader stands left of its output section.
    r->rcInFader = r->rcInLevel = r->rcInMeter = {};
    if (r->nKind == STRIPKIND_FX && g_Prefs.masterShowFX) {
        r->rcInFader = {w.left + 6, w.top, w.left + 6 + kFaderW, bottom};
        r->rcInMeter = {r->rcInFader.right + 3, w.top, r->rcInFader.right + 3 + kMeterW, bottom};
        r->rcInLevel = {w.left, bottom, r->rcInMeter.right + 2, w.bottom};
        // The output section is laid out in what remains to the right, so its centring below
        // ignores the input part.
        w.left = r->rcInMeter.right + 5;
    }
    // With groups the front fader stands at the left and the groups follow it; otherwise fader,
    // gap and meter are centred as one block.
    const int left = r->nGroups ? w.left + 4 : w.left + (w.right - w.left - (kFaderW + 6 + kMeterW)) / 2;
    r->rcFader = {left, w.top, left + kFaderW, bottom};
    r->rcMeter = {left + kFaderW + 6, w.top, left + kFaderW + 6 + kMeterW, bottom};
    r->rcLevel = {w.left, bottom, r->nGroups ? r->rcMeter.right + 2 : w.right, w.bottom};
    x = r->rcMeter.right + 8;
    for (int i = 0; i < r->nGroups; ++i) {
        tMIXERCHANNELGROUP& g = r->aGroups[i];
        g.rcFader = {x, w.top, x + kFaderW, bottom};
        g.rcMeter = {x + kFaderW + 4, w.top, x + kFaderW + 4 + GroupMeterW(g), bottom};
        g.rcLabel = {x, w.top - kGroupLabelH, g.rcMeter.right + 2, w.top};
        x += GroupW(g);
    }
    // A fader too short to be used is not shown.
    if (r->rcFader.bottom - r->rcFader.top < 36) {
        r->rcFader = r->rcMeter = r->rcLevel = r->rcInFader = r->rcInLevel = r->rcInMeter = {};
        for (int i = 0; i < r->nGroups; ++i)
            r->aGroups[i].rcFader = r->aGroups[i].rcMeter = r->aGroups[i].rcLabel = {};
    }
    r->dwFlags &= ~MIXSTRIP_LAYOUT;
    // Comes last, when the rectangles are final, including those just emptied for lack of height.
    MixerView_SyncFaders(r);
}

} // namespace

// Every column laid out in the strip area at the scroll offset; the visible ones flagged.
std::vector<tMIXERSTRIPVIEW*> MixerView_LayoutAll()
{
    // The scroll offset is read below, so the range is synced first and the columns are placed
    // from the offset it leaves.
    MixerView_SyncRange();
    std::vector<tMIXERSTRIPVIEW*> cols = MixerView_Columns();
    const RECT area = MixerView_StripArea();
    int x = area.left - MixerView_ScrollOffset();
    for (tMIXERSTRIPVIEW* r : cols) {
        const int w = MixerView_WidthOf(r);
        r->nWidth = w;
        // A column without width keeps its record but loses its rectangle and visible flag, and x
        // does not advance.
        if (w <= 0) {
            r->rcColumn = {};
            r->dwFlags &= ~MIXSTRIP_VISIBLE;
            continue;
        }
        Layout(r, {x, area.top, x + w, area.bottom});
        // Partly covered columns count as visible. With an area starting at 0, an offset of 80 and
        // columns 80 wide, the first spans -80 to 0 and is hidden, and the second starts at 0 and
        // is shown.
        if (x + w > area.left && x < area.right)
            r->dwFlags |= MIXSTRIP_VISIBLE;
        else
            r->dwFlags &= ~MIXSTRIP_VISIBLE;
        x += w;
    }
    return cols;
}

// The lower bound is fixed and only the top varies with the caller. The top must not lie below
// MIXER_LEVEL_FLOOR, since std::clamp requires ordered bounds.
int32_t MixerView_Clamp(int32_t v, int32_t top)
{
    return std::clamp(v, (int32_t)MIXER_LEVEL_FLOOR, top);
}

int32_t MixerView_TopOf(const tMIXERSTRIPVIEW* r)
{
    return MixerView_ShowsAutomation(r) ? MIXER_LEVEL_TOPAUTO : MIXER_LEVEL_TOP;
}

namespace {

// Uses the same floor as the Gain_ToDbTenths calls, so that a value written and read back can be
// compared in tenths.
double GainOf(int32_t tenths)
{
    return Level_TenthDbToGain(tenths, MIXER_LEVEL_FLOOR);
}

} // namespace

// A channel's level in tenths (0 left, 1 right).
int32_t MixerView_LevelOf(const tMIXERSTRIPVIEW* r, int channel)
{
    if (r->nKind == STRIPKIND_PREVIEW) {
        // Without an engine strip the preview reads as unity gain.
        double g = 1.0;
        if (r->pStrip && r->pStrip->pEngine)
            r->pStrip->pEngine->GetLevel(3, &g);
        return Gain_ToDbTenths(g, MIXER_LEVEL_FLOOR);
    }
    CParamSet* set = MixerView_ParamsOf(r);
    // Zero tenths is 0 dB, so a strip without parameters reads as unity and not as silence.
    if (!set)
        return 0;
    // The automated volume is one value for both channels, so the channel argument matters just
    // for the static volume.
    const float v = MixerView_ShowsAutomation(r) ? set->GetValue(PARAM_VOLUME, 0) : set->GetValue(PARAM_VOLUME_STATIC, channel);
    return Gain_ToDbTenths(v, MIXER_LEVEL_FLOOR);
}

int32_t MixerView_GroupLevelOf(const tMIXERSTRIPVIEW* r, int group, int channel)
{
    CParamSet* set = MixerView_ParamsOf(r);
    if (!set || group < 0 || group >= r->nGroups)
        return 0;
    // The group's own table turns its first or second channel into the index of the static volume
    // parameter.
    return Gain_ToDbTenths(set->GetValue(PARAM_VOLUME_STATIC, r->aGroups[group].anLevel[channel]), MIXER_LEVEL_FLOOR);
}

void MixerView_WriteGroupLevel(tMIXERSTRIPVIEW* r, int group, int32_t left, int32_t right)
{
    CParamSet* set = MixerView_ParamsOf(r);
    if (!set || group < 0 || group >= r->nGroups)
        return;
    const tMIXERCHANNELGROUP& g = r->aGroups[group];
    const int32_t values[2] = {MixerView_Clamp(left, MIXER_LEVEL_TOP), MixerView_Clamp(right, MIXER_LEVEL_TOP)};
    // Compared in tenths, so a drag that does not change the shown value writes nothing. A group
    // of one channel ignores the right value.
    for (int c = 0; c < g.nChannels; ++c)
        if (MixerView_GroupLevelOf(r, group, c) != values[c])
            ParamSet_WriteAutomationNow(set, PARAM_VOLUME_STATIC, g.anLevel[c], 2, (float)GainOf(values[c]), 1);
}

int32_t MixerView_InputLevelOf(const tMIXERSTRIPVIEW* r, int channel)
{
    // A strip that is no effect, has no engine strip or fails the query reads as 0 dB.
    double g = 1.0;
    if (!r->pStrip || !r->pStrip->pEngine || r->nKind != STRIPKIND_FX ||
        FAILED(r->pStrip->pEngine->GetInputLevel(channel ? 2u : 1u, &g)))
        return 0;
    return Gain_ToDbTenths(g, MIXER_LEVEL_FLOOR);
}

// The engine strip's input channels; each step merges into the effect's input-level undo record
// while the same strip is dragged.
void MixerView_WriteInputLevel(tMIXERSTRIPVIEW* r, int32_t left, int32_t right)
{
    tPROJECT* p = MixerView_Project();
    if (!p || r->nKind != STRIPKIND_FX)
        return;
    const int32_t values[2] = {MixerView_Clamp(left, MIXER_LEVEL_TOP), MixerView_Clamp(right, MIXER_LEVEL_TOP)};
    for (int c = 0; c < 2; ++c)
        if (MixerView_InputLevelOf(r, c) != values[c])
            MixerStrip_SetInputLevel(p, r->pStrip, GainOf(values[c]), c ? 2u : 1u, STRIPDATA_MIXERWND, 1);
}

// Both channels to the values (tenths), each written only when it differs.
void MixerView_WriteLevel(tMIXERSTRIPVIEW* r, int32_t left, int32_t right)
{
    // Clamped before the comparisons below; otherwise a value beyond the top would differ from the
    // stored one at every step and be written again.
    left = MixerView_Clamp(left, MixerView_TopOf(r));
    right = MixerView_Clamp(right, MixerView_TopOf(r));
    // The preview has a single level, so the right value is ignored. The gain also goes to the
    // preference and to the metronome, which keeps the three equal.
    if (r->nKind == STRIPKIND_PREVIEW) {
        if (!r->pStrip || !r->pStrip->pEngine || MixerView_LevelOf(r, 0) == left)
            return;
        const double g = GainOf(left);
        r->pStrip->pEngine->SetLevel(g, 3);
        g_Prefs.defaultPreviewLevel = (float)g;
        Mixer_SetMetronomeGain(g);
        return;
    }
    CParamSet* set = MixerView_ParamsOf(r);
    if (!set)
        return;
    // The automated volume has one value, taken from the left channel; the right one is not used.
    if (MixerView_ShowsAutomation(r)) {
        if (MixerView_LevelOf(r, 0) != left)
            ParamSet_WriteAutomationNow(set, PARAM_VOLUME, 0, 2, (float)GainOf(left), 1);
        return;
    }
    const int32_t values[2] = {left, right};
    for (int c = 0; c < 2; ++c)
        if (MixerView_LevelOf(r, c) != values[c])
            ParamSet_WriteAutomationNow(set, PARAM_VOLUME_STATIC, c, 2, (float)GainOf(values[c]), 1);
}

// Must be given the type that the writes use, from MixerView_LevelType or MixerView_PanType. The
// static volume is written per channel, so both of its channels are touched and released together.
void MixerView_Touch(tMIXERSTRIPVIEW* r, int32_t type, int on)
{
    CParamSet* set = MixerView_ParamsOf(r);
    if (!set)
        return;
    set->SetTouchNow(type, 0, TOUCH_MOUSE, on, 0);
    if (type == PARAM_VOLUME_STATIC)
        set->SetTouchNow(type, 1, TOUCH_MOUSE, on, 0);
}

int32_t MixerView_LevelType(const tMIXERSTRIPVIEW* r)
{
    return MixerView_ShowsAutomation(r) ? PARAM_VOLUME : PARAM_VOLUME_STATIC;
}

int32_t MixerView_PanType(const tMIXERSTRIPVIEW* r)
{
    return MixerView_ShowsAutomation(r) ? PARAM_PAN : PARAM_PAN_STATIC;
}

int32_t MixerView_PanOf(const tMIXERSTRIPVIEW* r)
{
    CParamSet* set = MixerView_ParamsOf(r);
    if (!set)
        return 0;
    const float v = set->GetValue(MixerView_PanType(r), 0);
    // Pan is rounded to whole hundredths, so 0.5 reads as 50 and -1.0 as -100.
    return (int32_t)lround(v * 100.0);
}

bool MixerView_Selected(const tMIXERSTRIPVIEW* r)
{
    // The selection is the lowest bit of a word that Save writes and Load keeps, so it outlives
    // the session with the strip.
    return (r->adwPersist[3] & 1) != 0;
}

bool MixerView_Muted(const tMIXERSTRIPVIEW* r)
{
    CParamSet* set = MixerView_ParamsOf(r);
    return set && set->GetValue(MixerView_ShowsAutomation(r) ? PARAM_MUTE : PARAM_MUTE_STATIC, 0) != 0.0f;
}

bool MixerView_Soloed(const tMIXERSTRIPVIEW* r)
{
    // Compared with S_OK because S_FALSE is a success code too and would pass a SUCCEEDED test.
    return r->pStrip && r->pStrip->pEngine && r->pStrip->pEngine->IsSolo() == S_OK;
}

void MixerView_SyncRange()
{
    tMIXERVIEW* mixer = MixerView_Get();
    if (!mixer)
        return;
    CMixerPaneView& v = mixer->panes;
    // The extent is set first, and the present start and page are then applied again against the
    // new total width.
    v.SetExtent(MixerView_TotalWidth());
    v.SetVisibleRange(v.m_nStart, v.m_nPage, 1 | 2);
}

// ---- The record ----

CMixerWndStrip::CMixerWndStrip() : CStripData(STRIPDATA_MIXERWND)
{
    m_view.nSize = sizeof(m_view);
    // A level of -1 means reset, which differs from silence at 0: drawing a negative peak also
    // clears the held one.
    m_view.afPeaks[0] = m_view.afPeaks[1] = -1.0f;
    m_view.afInPeaks[0] = m_view.afInPeaks[1] = -1.0f;
}

// The engine strip is the strip's own: the record dies with it.
CMixerWndStrip::~CMixerWndStrip()
{
    FaderInst_Deinit(&m_view.fader);
    FaderInst_Deinit(&m_view.inFader);
    // Goes through the whole array and not just nGroups, since the number of groups may have
    // dropped after a fader was set up.
    for (tNKFADERINST& f : m_view.aGroupFaders)
        FaderInst_Deinit(&f);
    PanInst_Deinit(&m_view.pan);
}

// Needs m_pStrip set beforehand, because Notify returns at once without it and would leave the
// view without kind and name.
NKRESULT CMixerWndStrip::Attach()
{
    m_view.pStrip = m_pStrip;
    Notify(STRIPNOTE_RENAMED);
    return NK_S_OK;
}

void CMixerWndStrip::Notify(int32_t code)
{
    tMIXERSTRIP* s = m_pStrip;
    if (!s)
        return;
    // The view keeps its own pointer to the strip. MixerView_Columns compares that pointer with
    // the listed strip to notice that the record has moved to another one.
    m_view.pStrip = s;
    m_view.nKind = s->nKind;
    tPROJECT* p = MixerView_Project();
    m_view.nMasterMode = p ? BusModel_GetMasterMode(p) : 1;
    // The engine's name comes first; if there is no engine strip, the query fails or the name is
    // empty, the model's name is used.
    if (s->nKind == STRIPKIND_PREVIEW)
        wcscpy(m_view.szName, L"Preview");
    else if (!s->pEngine || FAILED(s->pEngine->GetName(m_view.szName, 128)) || !m_view.szName[0])
        BusModel_GetStripName(p, s->nKind, s->nIndex, m_view.szName, 128);
    if (s->pEngine && s->nKind != STRIPKIND_PREVIEW) {
        int32_t n = 0;
        // The flag needs a graph with at least one effect in it; an empty graph clears it. Without
        // an engine strip the flag stays as it was.
        m_view.dwFlags = s->pEngine->HasFxGraph() == S_OK && NK_SUCCEEDED(s->pEngine->GetFxCount(&n)) && n > 0
                             ? m_view.dwFlags | MIXSTRIP_HASFX
                             : m_view.dwFlags & ~MIXSTRIP_HASFX;
    }
    // The code is not looked at: whatever the reason, the record is refreshed in full and marked
    // for layout. Layout clears the mark.
    m_view.dwFlags |= MIXSTRIP_LAYOUT;
    (void)code;
    MixerView_InvalidateStrip(&m_view);
}

NKRESULT CMixerWndStrip::Save(IStream* stream)
{
    NKRESULT hr = StripData_PersistKind(this, stream);
    if (NK_FAILED(hr))
        return hr;
    // The first and last words are written as zero, which keeps the block at five words, the size
    // Load insists on.
    uint32_t words[5] = {0, m_view.adwPersist[1], m_view.adwPersist[2], m_view.adwPersist[3], 0};
    ULONG put = 0;
    HRESULT w = stream->Write(words, sizeof(words), &put);
    // A stream can report success and still take fewer bytes, so the count is checked as well.
    return FAILED(w) ? w : put == sizeof(words) ? NK_S_OK : NK_E_WRITEFAILED;
}

NKRESULT CMixerWndStrip::Load(IStream* stream)
{
    uint32_t words[5] = {};
    ULONG got = 0;
    HRESULT hr = stream->Read(words, sizeof(words), &got);
    if (FAILED(hr))
        return hr;
    // Checked before the view is changed, so a short block leaves the record as it was. Load
    // begins at the words, so the kind that Save puts out first must already have been read.
    if (got != sizeof(words))
        return NK_E_BADDATA;
    m_view.adwPersist[1] = words[1];
    m_view.adwPersist[2] = words[2];
    // Keeps bits 0 and 2 and drops the others: a stored 7 comes back as 5, still selected.
    m_view.adwPersist[3] = words[3] & 0x5;
    return NK_S_OK;
}

CStripData* MixerWnd_CreateStrip(IStream* stream, tMIXERSTRIP* strip, int)
{
    if (!MixerView_Get() || !strip)
        return nullptr;
    auto* r = new (std::nothrow) CMixerWndStrip();
    if (!r)
        return nullptr;
    // Set for the time of the Attach call, which fills in the view's strip, kind and name from it.
    r->m_pStrip = strip;
    (void)r->Attach();
    if (stream && NK_FAILED(r->Load(stream))) {
        r->Destroy(1);
        return nullptr;
    }
    r->m_pStrip = nullptr;   // the caller attaches it
    return r;
}
