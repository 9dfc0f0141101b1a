// The Mixer's view: the columns of the current project's strips, their layout, painting, hit test,
// gestures (faders, pan, buttons, selection), meters, the header row and the scroll bar.
#include "mixer/mixer_view.h"

#include <commctrl.h>
#include <math.h>
#include <stdio.h>
#include <wchar.h>

#include <algorithm>
#include <new>
#include <vector>

#include "editing/event_menu.h"
#include "framework/skin.h"
#include "editing/tools.h"
#include "include/prefs.h"
#include "include/project.h"
#include "mixer/mixer.h"
#include "mixer/pane_view.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/bus_strips.h"
#include "model/bus_track_row.h"
#include "model/envelope.h"
#include "model/surround_envelopes.h"
#include "audio/mix/audio_pan.h"
#include "mixer/surround_panner.h"
#include "model/model_util.h"
#include "model/param_set.h"
#include "model/strip_data.h"
#include "nkengine.h"
#include "nkkernel.h"
#include "nkprintf.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "plugins/chooser/audio_package.h"
#include "plugins/chooser/plugin_drag.h"
#include "plugins/fxchain/fx_chain.h"
#include "resources/command_ids.h"
#include "resources/editing_res.h"
#include "resources/mixer_res.h"
#include "timeline/inplace_edit.h"
#include "timeline/timeline.h"
#include "timeline/trackview.h"
#include "timeline/window_hooks.h"
#include "tracks/bus_rows.h"
#include "tracks/strip_menus.h"
#include "transport/transport.h"

namespace {

// Column metrics, in pixels.
constexpr int kButtonW = 20, kButtonH = 18;
constexpr int kColumnW = 4 * kButtonW + 14;
constexpr int kNameH = 18;
constexpr int kFaderW = 22;
constexpr int kMeterBar = 7, kMeterW = 2 * kMeterBar + 3;
constexpr int kLevelH = 16, kPanH = 14, kPanTextH = 14;
constexpr int kHeaderH = 26;
// A wheel notch scrolls the strips by a quarter of its delta, in pixels.
constexpr int kWheelDivisor = 4;
// The meter's scale: its floor and top in dB.
constexpr double kMeterTopDb = 6.0;
// The meters' floors offered, in dB, and their menu commands.
constexpr int kMeterFloors[] = {-24, -48, -60, -78, -96};
constexpr UINT kMeterFloorFirst = 33101;

struct tHEADERBUTTON {
    UINT        command;
    const wchar_t* text;
};
const tHEADERBUTTON kHeaderButtons[] = {
    {ID_INSERT_AUDIO_BUS, L"Insert Bus"},
    {ID_TOOLS_AUDIO_INSERT_FX, L"Insert FX..."},
    {ID_MIXER_DIM, L"Dim Output"},
    {ID_MIXER_DOWNMIX, L"Downmix"},
};

enum : int { GESTURE_NONE = 0, GESTURE_BUTTON = 3, GESTURE_FADER = 4, GESTURE_PAN = 5, GESTURE_SURROUND = 6 };

// A hot code: the strip's column (plus one) above its part code.
constexpr uint32_t HotCode(int32_t index, int32_t part)
{
    return ((uint32_t)(index + 1) << 8) | (uint32_t)part;
}

// The header row: the title with the audio format and the toolbar's buttons; its part codes are
// the buttons' (1 + their index).
class CMixerHeaderPane : public CViewPane {
public:
    void    Layout(CPaneView* view, RECT* remaining) override;
    int32_t HitTest(CPaneView* view, int x, int y) override;
    LRESULT Message(CPaneView* view, UINT msg, WPARAM wParam, LPARAM lParam) override;
    void    Paint(CPaneView* view, HDC dc, const RECT& dirty) override;
};

// The Mixer's view: the strips are pane 0; the scroll bar pane 1, the header row pane 3.
class CMixerPaneView : public CPaneView {
public:
    CMixerPaneView();
    int32_t HitTest(CPaneView* view, int x, int y) override;
    LRESULT Message(CPaneView* view, UINT msg, WPARAM wParam, LPARAM lParam) override;
    void    Paint(CPaneView* view, HDC dc, const RECT& dirty) override;
    LRESULT OnCommand(UINT command, LPARAM lParam) override;
    LRESULT OnKey(UINT msg, WPARAM key, LPARAM lParam) override;
    LRESULT OnEdit(UINT msg) override;
    void    FocusGained() override;
    void    FocusLost() override;

    CMixerHeaderPane header;
};

struct tVIEW {
    HWND     hwnd = nullptr;
    CMixerPaneView panes;
    int      gesture = GESTURE_NONE;
    int      pressedPart = 0;
    int      pressedIndex = -1;
    int      group = -1;      // the channel group whose fader is dragged, -1 the main fader
    POINT    start = {};
    int32_t  startValue[2] = {};
    bool     gang = false;
    bool     focus = false;
    double   panStart[2] = {};        // a surround drag's position at the press
    bool     panWrote = false;
    uint32_t meterPasses = 0;
    tPROJECT* project = nullptr;   // whose strips the meters last showed
    bool     fed = false;          // a meter pass ran since the last reset
    RECT     header[sizeof(kHeaderButtons) / sizeof(kHeaderButtons[0])] = {};
    wchar_t  format[64] = {};
    // The shown strips of stripsOf at the last change: a strip added since scrolls into view.
    tPROJECT* stripsOf = nullptr;
    std::vector<tMIXERSTRIP*> strips;
};

tVIEW* s_View = nullptr;

tPROJECT* Project()
{
    return g_CurrentProject;
}

bool Empty(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

bool In(const RECT& r, int x, int y)
{
    return !Empty(r) && x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

CParamSet* ParamsOf(const tMIXERSTRIPVIEW* r)
{
    if (!r || !r->pStrip || r->nKind == STRIPKIND_PREVIEW)
        return nullptr;
    CBusTrackRow* row = BusTrackRow_Get(r->pStrip);
    return row ? row->GetParamSet() : nullptr;
}

CMixerWndStrip* RecordOf(tMIXERSTRIP* s)
{
    return static_cast<CMixerWndStrip*>(MixerStrip_FindData(s, STRIPDATA_MIXERWND));
}

bool ShowsAutomation(const tMIXERSTRIPVIEW* r)
{
    CBusTrackRow* row = r && r->pStrip && r->nKind != STRIPKIND_PREVIEW ? BusTrackRow_Get(r->pStrip) : nullptr;
    return row && row->m_bShowAutomation;
}

bool Shown(int32_t kind)
{
    return kind == STRIPKIND_MASTER || kind == STRIPKIND_BUS || kind == STRIPKIND_FX || kind == STRIPKIND_SYNTH ||
           kind == STRIPKIND_PREVIEW;
}

// The project's shown strips, in column order, without making their records.
std::vector<tMIXERSTRIP*> ShownStrips()
{
    std::vector<tMIXERSTRIP*> out;
    tPROJECT* p = Project();
    tNKLIST* list = p ? BusModel_GetStripList(p) : nullptr;
    if (!list)
        return out;
    auto** items = static_cast<tMIXERSTRIP**>(list->pItems);
    for (int32_t i = 0; i < list->nCount; ++i)
        if (items[i] && Shown(items[i]->nKind))
            out.push_back(items[i]);
    return out;
}

// The columns in the strip list's order, every strip given its record first.
std::vector<tMIXERSTRIPVIEW*> Columns()
{
    std::vector<tMIXERSTRIPVIEW*> out;
    for (tMIXERSTRIP* s : ShownStrips()) {
        CMixerWndStrip* rec = RecordOf(s);
        if (!rec) {
            CStripData* made = MixerWnd_CreateStrip(nullptr, s, 0);
            if (!made || NK_FAILED(MixerStrip_AttachData(s, made))) {
                if (made && made->m_pStrip != s)
                    made->Destroy(1);
                continue;
            }
            rec = RecordOf(s);
            if (!rec)
                continue;
        }
        // A reload hands the record on to the strip's new model side.
        if (rec->m_view.pStrip != s)
            rec->Notify(STRIPNOTE_REBUILT);
        rec->m_view.nIndex = (int32_t)out.size();
        out.push_back(&rec->m_view);
    }
    return out;
}

constexpr int kGroupLabelH = 14;

int GroupMeterW(const tMIXERCHANNELGROUP& g)
{
    return g.nChannels == 2 ? kMeterW : kMeterBar + 2;
}

int GroupW(const tMIXERCHANNELGROUP& g)
{
    return kFaderW + 4 + GroupMeterW(g) + 6;
}

// A surround master's groups follow its channel count: 4 the rear pair, 5 and the centre, 6 and
// the LFE; every other strip has none.
void SetupGroups(tMIXERSTRIPVIEW* r)
{
    tPROJECT* p = Project();
    r->nGroups = 0;
    if (!p || r->nKind != STRIPKIND_MASTER || BusModel_GetMasterMode(p) != 2)
        return;
    const uint32_t channels = BusModel_GetMasterChannels(p);
    struct { uint32_t mask; int32_t n, level0, level1, peak0, peak1; const wchar_t* label; } const kinds[] = {
        {0x30, 2, 2, 3, 4, 5, L"Rear"}, {0x4, 1, 4, 4, 2, 2, L"Center"}, {0x8, 1, 5, 5, 3, 3, L"LFE"},
    };
    const int count = channels >= 6 ? 3 : channels == 5 ? 2 : channels == 4 ? 1 : 0;
    for (int i = 0; i < count; ++i) {
        tMIXERCHANNELGROUP& g = r->aGroups[i];
        const float peaks[2] = {g.afPeaks[0], g.afPeaks[1]};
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

int WidthOf(tMIXERSTRIPVIEW* r)
{
    if (r->nKind == STRIPKIND_PREVIEW)
        return MixerView_IsPreviewShown() ? kFaderW + kMeterW + 24 : 0;
    SetupGroups(r);
    if (r->nKind == STRIPKIND_FX && g_Prefs.masterShowFX)
        return kColumnW + kFaderW + kMeterW + 15;
    int w = r->nGroups ? kFaderW + kMeterW + 24 : kColumnW;
    for (int i = 0; i < r->nGroups; ++i)
        w += GroupW(r->aGroups[i]);
    return std::max(w, kColumnW);
}

} // namespace

bool MixerView_HasSurroundPan(const tMIXERSTRIPVIEW* r)
{
    tPROJECT* p = Project();
    if (!p || !r || !r->pStrip || (r->nKind != STRIPKIND_BUS && r->nKind != STRIPKIND_FX) || BusModel_GetMasterMode(p) != 2)
        return false;
    return BusModel_HasSurroundPan(p, r->nKind, r->pStrip->nIndex) && MixerStrip_GetSpeakerMask(r->pStrip) != PANSPK_LFE;
}

namespace {

bool HasPan(const tMIXERSTRIPVIEW* r)
{
    tPROJECT* p = Project();
    if (!p || r->nKind == STRIPKIND_MASTER || r->nKind == STRIPKIND_PREVIEW)
        return false;
    const int32_t index = r->nKind == STRIPKIND_BUS ? r->pStrip->nIndex : r->pStrip->nIndex;
    return !BusModel_HasHardwareOutput(p, r->nKind, index) && BusModel_HasStereoPan(p, r->nKind, index);
}

// The strip area: what the header row and the scroll bar left.
RECT StripArea()
{
    return s_View ? s_View->panes.m_rcContent : RECT{};
}

int32_t ScrollOffset()
{
    return s_View ? s_View->panes.m_nStart : 0;
}

// The visible range follows the strips' total width: a page of the strip area wide.
void SyncRange();

void SyncFaders(tMIXERSTRIPVIEW* r);

void Layout(tMIXERSTRIPVIEW* r, const RECT& column)
{
    r->rcColumn = column;
    RECT w = {column.left + 2, column.top + 1, column.right - 2, column.bottom - 2};
    auto cut = [&](RECT rc) { return rc.bottom > w.bottom || rc.right > column.right ? RECT{} : rc; };
    r->rcNameBar = cut({w.left, w.top + 1, w.right, w.top + 1 + kNameH});
    r->rcNameText = r->rcNameBar;
    w.top = r->rcNameBar.bottom + 2;
    int x = w.left;
    auto button = [&](RECT* out, bool on) {
        *out = {};
        if (!on)
            return;
        *out = cut({x, w.top, x + kButtonW, w.top + kButtonH});
        x += kButtonW + 1;
    };
    const bool preview = r->nKind == STRIPKIND_PREVIEW;
    tPROJECT* p = Project();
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
    const int bottom = w.bottom - kLevelH;
    if (r->nGroups)
        w.top += kGroupLabelH;
    // An assignable effect's input fader stands left of its output section.
    r->rcInFader = r->rcInLevel = r->rcInMeter = {};
    if (r->nKind == STRIPKIND_FX && g_Prefs.masterShowFX) {
        r->rcInFader = {w.left + 6, w.top, w.left + 6 + kFaderW, bottom};
        r->rcInMeter = {r->rcInFader.right + 3, w.top, r->rcInFader.right + 3 + kMeterW, bottom};
        r->rcInLevel = {w.left, bottom, r->rcInMeter.right + 2, w.bottom};
        w.left = r->rcInMeter.right + 5;
    }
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
    SyncFaders(r);
}

// Every column laid out in the strip area at the scroll offset; the visible ones flagged.
std::vector<tMIXERSTRIPVIEW*> LayoutAll()
{
    SyncRange();
    std::vector<tMIXERSTRIPVIEW*> cols = Columns();
    const RECT area = StripArea();
    int x = area.left - ScrollOffset();
    for (tMIXERSTRIPVIEW* r : cols) {
        const int w = WidthOf(r);
        r->nWidth = w;
        if (w <= 0) {
            r->rcColumn = {};
            r->dwFlags &= ~MIXSTRIP_VISIBLE;
            continue;
        }
        Layout(r, {x, area.top, x + w, area.bottom});
        if (x + w > area.left && x < area.right)
            r->dwFlags |= MIXSTRIP_VISIBLE;
        else
            r->dwFlags &= ~MIXSTRIP_VISIBLE;
        x += w;
    }
    return cols;
}

int32_t Clamp(int32_t v, int32_t top)
{
    return std::clamp(v, (int32_t)MIXER_LEVEL_FLOOR, top);
}

int32_t TopOf(const tMIXERSTRIPVIEW* r)
{
    return ShowsAutomation(r) ? MIXER_LEVEL_TOPAUTO : MIXER_LEVEL_TOP;
}

double GainOf(int32_t tenths)
{
    return Level_TenthDbToGain(tenths, MIXER_LEVEL_FLOOR);
}

// A channel's level in tenths (0 left, 1 right).
int32_t LevelOf(const tMIXERSTRIPVIEW* r, int channel)
{
    if (r->nKind == STRIPKIND_PREVIEW) {
        double g = 1.0;
        if (r->pStrip && r->pStrip->pEngine)
            r->pStrip->pEngine->GetLevel(3, &g);
        return Gain_ToDbTenths(g, MIXER_LEVEL_FLOOR);
    }
    CParamSet* set = ParamsOf(r);
    if (!set)
        return 0;
    const float v = ShowsAutomation(r) ? set->GetValue(PARAM_VOLUME, 0) : set->GetValue(PARAM_VOLUME_STATIC, channel);
    return Gain_ToDbTenths(v, MIXER_LEVEL_FLOOR);
}

int32_t GroupLevelOf(const tMIXERSTRIPVIEW* r, int group, int channel)
{
    CParamSet* set = ParamsOf(r);
    if (!set || group < 0 || group >= r->nGroups)
        return 0;
    return Gain_ToDbTenths(set->GetValue(PARAM_VOLUME_STATIC, r->aGroups[group].anLevel[channel]), MIXER_LEVEL_FLOOR);
}

void WriteGroupLevel(tMIXERSTRIPVIEW* r, int group, int32_t left, int32_t right)
{
    CParamSet* set = ParamsOf(r);
    if (!set || group < 0 || group >= r->nGroups)
        return;
    const tMIXERCHANNELGROUP& g = r->aGroups[group];
    const int32_t values[2] = {Clamp(left, MIXER_LEVEL_TOP), Clamp(right, MIXER_LEVEL_TOP)};
    for (int c = 0; c < g.nChannels; ++c)
        if (GroupLevelOf(r, group, c) != values[c])
            ParamSet_WriteAutomationNow(set, PARAM_VOLUME_STATIC, g.anLevel[c], 2, (float)GainOf(values[c]), 1);
}

int32_t InputLevelOf(const tMIXERSTRIPVIEW* r, int channel)
{
    double g = 1.0;
    if (!r->pStrip || !r->pStrip->pEngine || r->nKind != STRIPKIND_FX ||
        FAILED(r->pStrip->pEngine->GetInputLevel(channel ? 2u : 1u, &g)))
        return 0;
    return Gain_ToDbTenths(g, MIXER_LEVEL_FLOOR);
}

// The engine strip's input channels; each step merges into the effect's input-level undo record
// while the same strip is dragged.
void WriteInputLevel(tMIXERSTRIPVIEW* r, int32_t left, int32_t right)
{
    tPROJECT* p = Project();
    if (!p || r->nKind != STRIPKIND_FX)
        return;
    const int32_t values[2] = {Clamp(left, MIXER_LEVEL_TOP), Clamp(right, MIXER_LEVEL_TOP)};
    for (int c = 0; c < 2; ++c)
        if (InputLevelOf(r, c) != values[c])
            MixerStrip_SetInputLevel(p, r->pStrip, GainOf(values[c]), c ? 2u : 1u, STRIPDATA_MIXERWND, 1);
}

// Both channels to the values (tenths), each written only when it differs.
void WriteLevel(tMIXERSTRIPVIEW* r, int32_t left, int32_t right)
{
    left = Clamp(left, TopOf(r));
    right = Clamp(right, TopOf(r));
    if (r->nKind == STRIPKIND_PREVIEW) {
        if (!r->pStrip || !r->pStrip->pEngine || LevelOf(r, 0) == left)
            return;
        const double g = GainOf(left);
        r->pStrip->pEngine->SetLevel(g, 3);
        g_Prefs.defaultPreviewLevel = (float)g;
        Mixer_SetMetronomeGain(g);
        return;
    }
    CParamSet* set = ParamsOf(r);
    if (!set)
        return;
    if (ShowsAutomation(r)) {
        if (LevelOf(r, 0) != left)
            ParamSet_WriteAutomationNow(set, PARAM_VOLUME, 0, 2, (float)GainOf(left), 1);
        return;
    }
    const int32_t values[2] = {left, right};
    for (int c = 0; c < 2; ++c)
        if (LevelOf(r, c) != values[c])
            ParamSet_WriteAutomationNow(set, PARAM_VOLUME_STATIC, c, 2, (float)GainOf(values[c]), 1);
}

void Touch(tMIXERSTRIPVIEW* r, int32_t type, int on)
{
    CParamSet* set = ParamsOf(r);
    if (!set)
        return;
    set->SetTouchNow(type, 0, TOUCH_MOUSE, on, 0);
    if (type == PARAM_VOLUME_STATIC)
        set->SetTouchNow(type, 1, TOUCH_MOUSE, on, 0);
}

int32_t LevelType(const tMIXERSTRIPVIEW* r)
{
    return ShowsAutomation(r) ? PARAM_VOLUME : PARAM_VOLUME_STATIC;
}

int32_t PanType(const tMIXERSTRIPVIEW* r)
{
    return ShowsAutomation(r) ? PARAM_PAN : PARAM_PAN_STATIC;
}

int32_t PanOf(const tMIXERSTRIPVIEW* r)
{
    CParamSet* set = ParamsOf(r);
    if (!set)
        return 0;
    const float v = set->GetValue(PanType(r), 0);
    return (int32_t)lround(v * 100.0);
}

bool Selected(const tMIXERSTRIPVIEW* r)
{
    return (r->adwPersist[3] & 1) != 0;
}

bool Muted(const tMIXERSTRIPVIEW* r)
{
    CParamSet* set = ParamsOf(r);
    return set && set->GetValue(ShowsAutomation(r) ? PARAM_MUTE : PARAM_MUTE_STATIC, 0) != 0.0f;
}

bool Soloed(const tMIXERSTRIPVIEW* r)
{
    return r->pStrip && r->pStrip->pEngine && r->pStrip->pEngine->IsSolo() == S_OK;
}

// ---- Painting ----

// The meters' floor: the preference, one of the offered floors (-60 dB otherwise).
double MeterFloorDb()
{
    for (int f : kMeterFloors)
        if (g_Prefs.mixerMeterFloor == f)
            return f;
    return -60.0;
}

int MeterHeight(const RECT& m, float peak)
{
    if (peak <= 0.0f)
        return 0;
    const double db = 20.0 * log10((double)peak);
    const double floorDb = MeterFloorDb();
    const double t = std::clamp((db - floorDb) / (kMeterTopDb - floorDb), 0.0, 1.0);
    return (int)lround(t * (m.bottom - m.top - 2));
}

void Fill(HDC dc, const RECT& r, COLORREF colour)
{
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    SetBkColor(dc, colour);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

// The bars of a meter, with what the style bits add: the held peak's mark, the scale's ticks and
// the clip lights. A reset level (-1) forgets what was held.
void DrawBars(HDC dc, const RECT& m, const float* peaks, float* held, int32_t* drawn, int channels, bool dim)
{
    if (Empty(m))
        return;
    const uint32_t style = (uint32_t)g_Prefs.mixerMeterStyle;
    const COLORREF oldBack = GetBkColor(dc);
    for (int c = 0; c < channels; ++c) {
        held[c] = peaks[c] < 0.0f ? -1.0f : std::max(held[c], peaks[c]);
        RECT bar = {m.left + 1 + c * (kMeterBar + 1), m.top + 1, m.left + 1 + c * (kMeterBar + 1) + kMeterBar,
                    m.bottom - 1};
        const int h = MeterHeight(m, peaks[c]);
        drawn[c] = h;
        RECT off = bar, on = bar;
        off.bottom = bar.bottom - h;
        on.top = bar.bottom - h;
        Fill(dc, off, RGB(24, 32, 24));
        if (h > 0) {
            // Above 0 dB the bar turns red.
            const int zero = bar.bottom - MeterHeight(m, 1.0f);
            RECT low = on, high = on;
            low.top = std::max<LONG>(on.top, zero);
            high.bottom = std::max<LONG>(on.top, zero);
            Fill(dc, low, dim ? RGB(90, 110, 90) : RGB(40, 210, 60));
            Fill(dc, high, RGB(230, 40, 30));
        }
        if ((style & MIXMETER_PEAKHOLD) && held[c] > 0.0f) {
            const int y = bar.bottom - MeterHeight(m, held[c]);
            Fill(dc, RECT{bar.left, std::max<LONG>(bar.top, y - 1), bar.right, std::max<LONG>(bar.top, y - 1) + 1},
                 RGB(255, 255, 255));
        }
        if (style & MIXMETER_SCALE)
            for (double db = 0.0; db > MeterFloorDb(); db -= 6.0) {
                const int y = bar.bottom - MeterHeight(m, (float)pow(10.0, db / 20.0));
                Fill(dc, RECT{bar.left, y, bar.left + 2, y + 1}, RGB(160, 160, 160));
            }
        if (style & MIXMETER_CLIP)
            Fill(dc, RECT{bar.left, bar.top, bar.right, std::min<LONG>(bar.bottom, bar.top + 3)},
                 held[c] > 1.0f ? RGB(255, 0, 0) : RGB(70, 0, 0));
    }
    SetBkColor(dc, oldBack);
    FrameRect(dc, &m, (HBRUSH)GetStockObject(GRAY_BRUSH));
}

void DrawMeter(HDC dc, tMIXERSTRIPVIEW* r)
{
    const bool dim = Muted(r);
    DrawBars(dc, r->rcMeter, r->afPeaks, r->afHold, r->anDrawn, 2, dim);
    DrawBars(dc, r->rcInMeter, r->afInPeaks, r->afInHold, r->anInDrawn, 2, dim);
    for (int i = 0; i < r->nGroups; ++i) {
        tMIXERCHANNELGROUP& g = r->aGroups[i];
        DrawBars(dc, g.rcMeter, g.afPeaks, g.afHold, g.anDrawn, g.nChannels, dim);
    }
}

void DrawFader(HDC dc, tNKFADERINST* fader, const RECT& rect)
{
    if (!Empty(rect))
        FaderInst_Draw(fader, dc);
}

void DrawButton(HDC dc, const RECT& rc, const wchar_t* text, bool checked, COLORREF on, bool pressed)
{
    if (Empty(rc))
        return;
    RECT r = rc;
    HBRUSH b = CreateSolidBrush(checked ? on : GetSysColor(COLOR_BTNFACE));
    FillRect(dc, &r, b);
    DeleteObject(b);
    DrawEdge(dc, &r, pressed || checked ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    DrawTextW(dc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

// A skin image that draws something of its own: a picture or a brush.
bool SkinHasImage(const tSKINIMAGE& image)
{
    return image.dib || ((image.flags & SKINIMG_BRUSH) && image.gdiObject);
}

// The strip skin behind a column, tiled from the column's top left; without one the face colour.
void PaintStripBackground(HDC dc, const RECT& col)
{
    RECT back = col;
    back.bottom = std::max(back.top, back.bottom - 3);
    if (SkinHasImage(g_Skin.busBackground)) {
        const RECT origin = {0, 0, 0, 0};
        Skin_DrawBitmap(dc, &back, &origin, &g_Skin.busBackground);
        RECT rest = {col.left, back.bottom, col.right, col.bottom};
        FillRect(dc, &rest, GetSysColorBrush(COLOR_BTNFACE));
    } else {
        FillRect(dc, &col, GetSysColorBrush(COLOR_BTNFACE));
    }
}

// Right of the last column: the view's background skin, else a sunken edge and a filled middle.
void PaintBackground(HDC dc, const RECT& area)
{
    if (area.right <= area.left || area.bottom <= area.top)
        return;
    if (SkinHasImage(g_Skin.background)) {
        Skin_DrawBitmap(dc, &area, nullptr, &g_Skin.background);
        return;
    }
    RECT r = area;
    FillRect(dc, &r, GetSysColorBrush(COLOR_APPWORKSPACE));
    DrawEdge(dc, &r, EDGE_SUNKEN, BF_LEFT);
}

void PaintStrip(HDC dc, tMIXERSTRIPVIEW* r)
{
    tPROJECT* p = Project();
    RECT col = r->rcColumn;
    PaintStripBackground(dc, col);
    DrawEdge(dc, &col, EDGE_ETCHED, BF_RIGHT);
    HFONT old = (HFONT)SelectObject(dc, NkGetUIFont(100));
    SetBkMode(dc, TRANSPARENT);
    if (!Empty(r->rcNameBar)) {
        const bool sel = Selected(r);
        FillRect(dc, &r->rcNameBar, GetSysColorBrush(sel ? (s_View->focus ? COLOR_HIGHLIGHT : COLOR_BTNSHADOW) : COLOR_WINDOW));
        SetTextColor(dc, sel ? GetSysColor(COLOR_HIGHLIGHTTEXT) : RGB(0, 0, 0));
        RECT t = r->rcNameText;
        t.left += 2;
        DrawTextW(dc, r->szName, -1, &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
        if ((r->dwFlags & MIXSTRIP_FOCUS) && s_View->focus)
            DrawFocusRect(dc, &r->rcNameText);
    }
    const bool pressed = s_View->gesture == GESTURE_BUTTON && s_View->pressedIndex == r->nIndex;
    if (!Empty(r->rcOutput) && p) {
        wchar_t badge[16] = L"";
        bool port = false;
        MixerStrip_GetOutputBadge(p, r->pStrip, &port, badge, 16);
        DrawButton(dc, r->rcOutput, badge, false, 0, pressed && s_View->pressedPart == MIXPART_OUTPUT);
    }
    DrawButton(dc, r->rcFx, L"FX", (r->dwFlags & MIXSTRIP_HASFX) != 0, RGB(120, 170, 255),
               pressed && s_View->pressedPart == MIXPART_FX);
    DrawButton(dc, r->rcMute, L"M", Muted(r), RGB(255, 200, 0), pressed && s_View->pressedPart == MIXPART_MUTE);
    DrawButton(dc, r->rcSolo, L"S", Soloed(r), RGB(80, 220, 80), pressed && s_View->pressedPart == MIXPART_SOLO);
    // The button under the pointer.
    const CMixerPaneView& view = s_View->panes;
    if (view.m_dwHotCode && MixerView_HotStripIndex(view.m_dwHotCode) == r->nIndex) {
        RECT hot = view.m_rcHot;
        FrameRect(dc, &hot, GetSysColorBrush(COLOR_HOTLIGHT));
    }
    if (!Empty(r->rcPan) && r->pan.state) {
        PanInst_Draw(&r->pan, dc);
    } else if (!Empty(r->rcPan)) {
        RECT track = r->rcPan;
        track.top += (track.bottom - track.top) / 2 - 2;
        track.bottom = track.top + 4;
        DrawEdge(dc, &track, EDGE_SUNKEN, BF_RECT);
        const int v = PanOf(r);
        const int x = r->rcPan.left + (int)lround((v + 100) / 200.0 * (r->rcPan.right - r->rcPan.left - 6));
        RECT thumb = {x, r->rcPan.top, x + 6, r->rcPan.bottom};
        DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT | BF_MIDDLE);
        wchar_t text[32];
        MixerView_FormatPan(v, text, 32);
        SetTextColor(dc, RGB(0, 0, 0));
        DrawTextW(dc, text, -1, &r->rcPanText, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    if (!Empty(r->rcInFader)) {
        DrawFader(dc, &r->inFader, r->rcInFader);
        wchar_t text[32];
        MixerView_FormatLevel(InputLevelOf(r, 0), text, 32);
        SetTextColor(dc, RGB(0, 0, 0));
        DrawTextW(dc, text, -1, &r->rcInLevel, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    if (!Empty(r->rcFader)) {
        DrawFader(dc, &r->fader, r->rcFader);
        SetTextColor(dc, RGB(92, 92, 92));
        for (int i = 0; i < r->nGroups; ++i) {
            const tMIXERCHANNELGROUP& g = r->aGroups[i];
            DrawFader(dc, &r->aGroupFaders[i], g.rcFader);
            DrawTextW(dc, g.szLabel, -1, const_cast<RECT*>(&g.rcLabel), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
        if (r->nGroups) {
            RECT front = {r->rcFader.left, r->rcFader.top - kGroupLabelH, r->rcMeter.right + 2, r->rcFader.top};
            DrawTextW(dc, L"Front", -1, &front, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
        DrawMeter(dc, r);
        wchar_t text[32];
        const bool silenced = r->nKind != STRIPKIND_PREVIEW && Muted(r);
        if (silenced) {
            SetTextColor(dc, RGB(255, 0, 0));
            wcscpy(text, L"MUTED");
        } else {
            SetTextColor(dc, RGB(0, 0, 0));
            MixerView_FormatLevel(MixerView_GetFaderLevel(r), text, 32);
        }
        DrawTextW(dc, text, -1, &r->rcLevel, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    SelectObject(dc, old);
}

void PaintHeader(HDC dc, const RECT& row)
{
    RECT h = row;
    FillRect(dc, &h, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &h, EDGE_ETCHED, BF_BOTTOM);
    HFONT old = (HFONT)SelectObject(dc, NkGetUIFont(100));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    wchar_t title[96];
    swprintf(title, 96, L"Mixer  %ls", s_View->format);
    RECT t = h;
    t.left += 4;
    int x = h.right - 2;
    for (int i = (int)(sizeof(kHeaderButtons) / sizeof(kHeaderButtons[0])) - 1; i >= 0; --i) {
        SIZE sz = {};
        GetTextExtentPoint32W(dc, kHeaderButtons[i].text, (int)wcslen(kHeaderButtons[i].text), &sz);
        RECT b = {x - sz.cx - 10, h.top + 3, x, h.bottom - 4};
        s_View->header[i] = b;
        x = b.left - 2;
        const bool on = (kHeaderButtons[i].command == ID_MIXER_DIM && g_Prefs.dimMixerOutput) ||
                        (kHeaderButtons[i].command == ID_MIXER_DOWNMIX && Mixer_IsDownmixed());
        DrawButton(dc, b, kHeaderButtons[i].text, on, RGB(255, 220, 120),
                   s_View->gesture == GESTURE_BUTTON && s_View->pressedPart == (int)(MIXPART_HEADER + i));
    }
    t.right = x;
    DrawTextW(dc, title, -1, &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    SelectObject(dc, old);
}

void UpdateFormatText()
{
    tPROJECT* p = Project();
    if (!s_View)
        return;
    if (!p) {
        s_View->format[0] = 0;
        return;
    }
    WAVEFORMATEX f = {};
    if (NK_FAILED(BusModel_GetFileFormat(p, &f)))
        s_View->format[0] = 0;
    else
        swprintf(s_View->format, 64, L"%u Hz, %u-bit", (unsigned)f.nSamplesPerSec, (unsigned)f.wBitsPerSample);
}

void SyncRange()
{
    if (!s_View)
        return;
    CMixerPaneView& v = s_View->panes;
    v.SetExtent(MixerView_TotalWidth());
    v.SetVisibleRange(v.m_nStart, v.m_nPage, 1 | 2);
}

// ---- Gestures ----

std::vector<tMIXERSTRIPVIEW*> SelectedOthers(const tMIXERSTRIPVIEW* grabbed)
{
    std::vector<tMIXERSTRIPVIEW*> out;
    if (!Selected(grabbed) || grabbed->nKind == STRIPKIND_PREVIEW)
        return out;
    for (tMIXERSTRIPVIEW* r : Columns())
        if (r != grabbed && Selected(r) && r->nKind != STRIPKIND_PREVIEW && ParamsOf(r))
            out.push_back(r);
    return out;
}

tMIXERSTRIPVIEW* At(int32_t index)
{
    std::vector<tMIXERSTRIPVIEW*> cols = LayoutAll();
    return index >= 0 && index < (int32_t)cols.size() ? cols[(size_t)index] : nullptr;
}

void InvalidateStrip(const tMIXERSTRIPVIEW* r)
{
    if (s_View && s_View->hwnd && r && !Empty(r->rcColumn))
        InvalidateRect(s_View->hwnd, &r->rcColumn, FALSE);
}

constexpr int kInputFader = -2;

void TouchGroup(tMIXERSTRIPVIEW* r, int group, int on)
{
    CParamSet* set = ParamsOf(r);
    if (!set || group < 0 || group >= r->nGroups)
        return;
    for (int c = 0; c < r->aGroups[group].nChannels; ++c)
        set->SetTouchNow(PARAM_VOLUME_STATIC, r->aGroups[group].anLevel[c], TOUCH_MOUSE, on, 0);
}

void BeginFader(tMIXERSTRIPVIEW* r, int group)
{
    tVIEW* v = s_View;
    v->gesture = GESTURE_FADER;
    v->pressedIndex = r->nIndex;
    v->group = group;
    v->startValue[0] = group == kInputFader ? InputLevelOf(r, 0) : group < 0 ? LevelOf(r, 0) : GroupLevelOf(r, group, 0);
    v->startValue[1] = group == kInputFader ? InputLevelOf(r, 1) : group < 0 ? LevelOf(r, 1) : GroupLevelOf(r, group, 1);
    v->gang = false;
    if (group == kInputFader)
        return;   // the engine's input level: no touches
    CParamSet* set = ParamsOf(r);
    if (set)
        set->BeginGesture();
    if (group >= 0) {
        // A channel group moves alone.
        TouchGroup(r, group, 1);
        return;
    }
    Touch(r, LevelType(r), 1);
    for (tMIXERSTRIPVIEW* o : SelectedOthers(r)) {
        o->anStart[0] = LevelOf(o, 0);
        o->anStart[1] = LevelOf(o, 1);
        Touch(o, LevelType(o), 1);
        v->gang = true;
    }
}

tNKFADERINST* FaderOf(tMIXERSTRIPVIEW* r, int group)
{
    return group == kInputFader ? &r->inFader : group >= 0 && group < MIXER_MAX_GROUPS ? &r->aGroupFaders[group] : &r->fader;
}

// The fader's positions written: a one-thumb fader moves both channels by its change from the
// press (their distance kept), a two-thumb one gives each channel.
void ApplyFader(tMIXERSTRIPVIEW* r, tNKFADERINST* fader)
{
    tVIEW* v = s_View;
    int32_t pos[2] = {};
    FaderInst_Message(fader, NKFADER_GETPOS2, 0, reinterpret_cast<LPARAM>(pos));
    int32_t left = pos[0], right = pos[1];
    if (!FaderInst_IsStereo(fader)) {
        left = v->startValue[0] + (pos[0] - v->startValue[0]);
        right = v->startValue[1] + (pos[0] - v->startValue[0]);
    }
    if (v->group == kInputFader) {
        WriteInputLevel(r, left, right);
        InvalidateStrip(r);
        return;
    }
    if (v->group >= 0) {
        WriteGroupLevel(r, v->group, left, right);
        InvalidateStrip(r);
        return;
    }
    left = Clamp(left, TopOf(r));
    right = Clamp(right, TopOf(r));
    WriteLevel(r, left, right);
    if (v->gang) {
        // The others follow by the grabbed thumb's change, as far as their own range allows.
        const bool second = FaderInst_Message(fader, NKFADER_GETGRABBED, 0, 0) == 1;
        const int32_t moved = second ? right - v->startValue[1] : left - v->startValue[0];
        for (tMIXERSTRIPVIEW* o : SelectedOthers(r)) {
            WriteLevel(o, o->anStart[0] + moved, o->anStart[1] + moved);
            InvalidateStrip(o);
        }
    }
    InvalidateStrip(r);
}

void EndFader(tMIXERSTRIPVIEW* r, bool cancel)
{
    if (s_View->gesture != GESTURE_FADER)
        return;
    tVIEW* v = s_View;
    if (v->group == kInputFader) {
        if (cancel)
            WriteInputLevel(r, v->startValue[0], v->startValue[1]);
        v->group = -1;
        v->gesture = GESTURE_NONE;
        return;
    }
    if (v->group >= 0) {
        if (cancel)
            WriteGroupLevel(r, v->group, v->startValue[0], v->startValue[1]);
        TouchGroup(r, v->group, 0);
    } else {
        if (cancel)
            WriteLevel(r, v->startValue[0], v->startValue[1]);
        Touch(r, LevelType(r), 0);
    }
    v->group = -1;
    if (v->gang)
        for (tMIXERSTRIPVIEW* o : SelectedOthers(r))
            Touch(o, LevelType(o), 0);
    CParamSet* set = ParamsOf(r);
    if (set)
        set->EndGesture(cancel ? 1 : 0);
    v->gang = false;
    v->gesture = GESTURE_NONE;
    if (Project())
        Model_OrChanges(Project(), 0x4000);
}

// The kernel faders' ids: the output, the input, then the channel groups.
enum : uint32_t { FADERID_OUTPUT = 0, FADERID_INPUT = 1, FADERID_GROUP = 2 };

void CALLBACK OnFader(tNKFADERINST* fader, uint32_t id, void* user, int code, const int32_t positions[2])
{
    auto* r = static_cast<tMIXERSTRIPVIEW*>(user);
    if (!s_View || !r)
        return;
    const int group = id == FADERID_OUTPUT ? -1 : id == FADERID_INPUT ? kInputFader : (int)(id - FADERID_GROUP);
    if (code == NKFADER_SB_BEGIN) {
        if (s_View->gesture == GESTURE_NONE)
            BeginFader(r, group);
        return;
    }
    if (s_View->gesture != GESTURE_FADER || s_View->pressedIndex != r->nIndex || s_View->group != group)
        return;
    if (code == SB_ENDSCROLL) {
        EndFader(r, false);
        return;
    }
    FaderInst_DefScrollProc(fader, code, positions[0], 1, 10);
    ApplyFader(r, fader);
}

// One kernel fader in step with its rectangle and values: made (again for a new window or a
// change between one and two thumbs), moved, ranged and positioned; a fader with no room goes.
void SyncFader(tMIXERSTRIPVIEW* r, tNKFADERINST* fader, uint32_t id, const RECT& rect, bool stereo, int32_t top,
               const int32_t levels[2], bool locked, bool enabled)
{
    const uint32_t style = NKFADER_VERTICAL | NKFADER_TICKS | NKFADER_RELATIVE | 0x1280 | (stereo ? NKFADER_STEREO : 0);
    const bool dragging = fader->state && FaderInst_Message(fader, NKFADER_GETGRABBED, 0, 0) >= 0;
    if (fader->state && !dragging && (Empty(rect) || (FaderInst_IsStereo(fader) != 0) != stereo))
        FaderInst_Deinit(fader);
    if (Empty(rect) && !dragging)
        return;
    if (!fader->state) {
        if (FaderInst_Init(fader, style, &rect, s_View->hwnd, id, OnFader, r) != 0)
            return;
        FaderInst_Message(fader, NKFADER_SETDBLCLK, 0, 1);
    }
    FaderInst_Move(fader, &rect);
    FaderInst_Message(fader, NKFADER_SETMIN, 0, MIXER_LEVEL_FLOOR);
    FaderInst_Message(fader, NKFADER_SETMAX, 0, top);
    FaderInst_Message(fader, NKFADER_SETDEFAULT, 0, 0);
    FaderInst_Message(fader, NKFADER_SETLOCKED, 0, locked ? 1 : 0);
    FaderInst_Message(fader, WM_ENABLE, enabled ? 1 : 0, 0);
    if (!dragging)
        FaderInst_Message(fader, NKFADER_SETPOS2, 0, reinterpret_cast<LPARAM>(levels));
}

void CALLBACK OnPanControl(tNKPANINST* pan, uint32_t, void* user, int code, int passive)
{
    auto* r = static_cast<tMIXERSTRIPVIEW*>(user);
    tPROJECT* p = Project();
    CParamSet* set = ParamsOf(r);
    if (!s_View || !r || !p || !set)
        return;
    tNKPANPOS pos = {};
    PanInst_Message(pan, NKPAN_GETPOS, 0, reinterpret_cast<LPARAM>(&pos));
    const int a = ShowsAutomation(r) ? 1 : 0;
    const int32_t tx = ParamType_Pair(a, PARAM_PAN), ty = ParamType_Pair(a, PARAM_SURROUNDY);
    switch (code) {
    case NKPAN_CODE_DBLCLK:
        (void)SurroundPanner_OpenBus(r->pStrip, s_View->hwnd, &r->rcPan, a);
        return;
    case NKPAN_CODE_SPEAKERS:
        // The strip stops (or starts) feeding a speaker: its routing, one undo step of its own.
        // (Recording the step may give the strip new records: the record is not read after.)
        InvalidateRect(s_View->hwnd, nullptr, FALSE);
        MixerStrip_SetSpeakerMutes(p, r->pStrip, (int32_t)pos.speakers);
        return;
    case NKPAN_CODE_BEGIN:
        s_View->gesture = GESTURE_SURROUND;
        s_View->pressedIndex = r->nIndex;
        s_View->panStart[0] = set->GetValue(tx, 0);
        s_View->panStart[1] = set->GetValue(ty, 0);
        s_View->panWrote = false;
        set->BeginGesture();
        set->SetTouchNow(tx, 0, TOUCH_MOUSE, 1, 0);
        set->SetTouchNow(ty, 0, TOUCH_MOUSE, 1, 0);
        return;
    case NKPAN_CODE_MOVE:
        if (s_View->gesture == GESTURE_SURROUND && SurroundPan_WritePosition(set, a, (float)pos.x, (float)pos.y))
            s_View->panWrote = true;
        InvalidateStrip(r);
        return;
    case NKPAN_CODE_END: {
        if (s_View->gesture != GESTURE_SURROUND)
            return;
        // A press that moved nothing (and wrote no automation pass) leaves no undo step.
        const bool none = !s_View->panWrote && ParamSet_GetParamMode(set, tx, 0) != PARAMMODE_WRITING &&
                          ParamSet_GetParamMode(set, ty, 0) != PARAMMODE_WRITING;
        set->SetTouchNow(tx, 0, TOUCH_MOUSE, 0, 0);
        set->SetTouchNow(ty, 0, TOUCH_MOUSE, 0, 0);
        s_View->gesture = GESTURE_NONE;
        s_View->pressedIndex = -1;
        InvalidateStrip(r);
        Model_OrChanges(p, 0x4000);
        // Last: recording the step may give the strip new records.
        set->EndGesture(none ? 1 : 0);
        return;
    }
    default: return;
    }
}

// The surround pan control in step with the strip: made while the strip has one, given the
// master's speakers, the strip's position and routing, its look and whether it can move.
void SyncPan(tMIXERSTRIPVIEW* r, bool enabled)
{
    tPROJECT* p = Project();
    if (!MixerView_HasSurroundPan(r) || Empty(r->rcPan)) {
        if (r->pan.state && !PanInst_Message(&r->pan, NKPAN_ISDRAGGING, 0, 0))
            PanInst_Deinit(&r->pan);
        return;
    }
    const bool film = MixerStrip_GetHooks().pfnGetPanType && MixerStrip_GetHooks().pfnGetPanType(r->pStrip) == PANTYPE_FILM;
    if (!r->pan.state && PanInst_Init(&r->pan, 13 | (film ? NKPAN_FILM : 0), &r->rcPan, s_View->hwnd,
                                      (uint32_t)r->nIndex, OnPanControl, r) != 0)
        return;
    PanInst_SetId(&r->pan, (uint32_t)r->nIndex);
    PanInst_Move(&r->pan, &r->rcPan);
    // The control's speaker bits are the channel mask's.
    PanInst_Message(&r->pan, NKPAN_SETLAYOUT, 0,
                    (LPARAM)(SpeakerMask_ForChannelCount(BusModel_GetMasterChannels(p)) & NKPAN_SPK_ALL & ~NKPAN_SPK_LFE));
    PanInst_Message(&r->pan, NKPAN_SETFILM, 0, film ? 1 : 0);
    PanInst_SetAutomationLook(&r->pan, ShowsAutomation(r) ? TRUE : FALSE);
    PanInst_Message(&r->pan, NKPAN_ENABLE, 0, enabled ? 1 : 0);
    CParamSet* set = ParamsOf(r);
    const int a = ShowsAutomation(r) ? 1 : 0;
    const tNKPANPOS pos = {set ? set->GetValue(ParamType_Pair(a, PARAM_PAN), 0) : 0.0,
                           set ? set->GetValue(ParamType_Pair(a, PARAM_SURROUNDY), 0) : 0.0, -1,
                           (uint32_t)MixerStrip_GetSpeakerMask(r->pStrip)};
    PanInst_Message(&r->pan, NKPAN_SETPOS, 0, reinterpret_cast<LPARAM>(&pos));
}

void SyncFaders(tMIXERSTRIPVIEW* r)
{
    if (!s_View || !s_View->hwnd)
        return;
    if (r->hFaderHost != s_View->hwnd) {
        // Made for a window that has gone.
        FaderInst_Deinit(&r->fader);
        FaderInst_Deinit(&r->inFader);
        for (tNKFADERINST& f : r->aGroupFaders)
            FaderInst_Deinit(&f);
        PanInst_Deinit(&r->pan);
        r->hFaderHost = s_View->hwnd;
    }
    CParamSet* set = ParamsOf(r);
    const bool automated = ShowsAutomation(r);
    // Under read automation the fader follows the envelope and cannot be moved.
    const bool enabled = !(automated && set && ParamSet_GetAutomationState(set) == AUTOSTATE_READ);
    const bool locked = r->pStrip && r->nKind != STRIPKIND_PREVIEW ? MixerStrip_IsChannelLocked(r->pStrip) : true;
    const int32_t out[2] = {LevelOf(r, 0), LevelOf(r, 1)};
    // Two thumbs while the trim levels of both channels show; one for an automated level.
    SyncFader(r, &r->fader, FADERID_OUTPUT, r->rcFader, r->nKind != STRIPKIND_PREVIEW && !automated, TopOf(r), out,
              locked, enabled);
    const int32_t in[2] = {InputLevelOf(r, 0), InputLevelOf(r, 1)};
    SyncFader(r, &r->inFader, FADERID_INPUT, r->rcInFader, false, MIXER_LEVEL_TOP, in, true, true);
    for (int i = 0; i < MIXER_MAX_GROUPS; ++i) {
        const bool shown = i < r->nGroups;
        const int32_t levels[2] = {shown ? GroupLevelOf(r, i, 0) : 0, shown ? GroupLevelOf(r, i, 1) : 0};
        SyncFader(r, &r->aGroupFaders[i], FADERID_GROUP + (uint32_t)i, shown ? r->aGroups[i].rcFader : RECT{},
                  false, MIXER_LEVEL_TOP, levels, true, true);
    }
    SyncPan(r, enabled);
}

int32_t PanAtX(const tMIXERSTRIPVIEW* r, int x)
{
    const int span = std::max(1L, r->rcPan.right - r->rcPan.left - 6);
    return std::clamp((int32_t)lround(double(x - r->rcPan.left - 3) * 200.0 / span) - 100, -100, 100);
}

void WritePan(tMIXERSTRIPVIEW* r, int32_t hundredths)
{
    CParamSet* set = ParamsOf(r);
    if (set && PanOf(r) != hundredths)
        ParamSet_WriteAutomationNow(set, PanType(r), 0, 2, hundredths * 0.01f, 1);
    InvalidateStrip(r);
}

void ToggleMute(tMIXERSTRIPVIEW* r, bool exclusive)
{
    CParamSet* set = ParamsOf(r);
    if (!set)
        return;
    const bool automated = ShowsAutomation(r);
    if (automated && ParamSet_GetAutomationState(set) == AUTOSTATE_READ)
        return;
    const int32_t type = automated ? PARAM_MUTE : PARAM_MUTE_STATIC;
    const float value = set->GetValue(type, 0) == 0.0f ? 1.0f : 0.0f;
    ParamSet_WriteAutomationNow(set, type, 0, 2, value, 1);
    for (tMIXERSTRIPVIEW* o : Columns()) {
        if (o == r || o->nKind == STRIPKIND_PREVIEW)
            continue;
        CParamSet* os = ParamsOf(o);
        if (!os)
            continue;
        // Exclusive: only this one stays muted; else the selection follows the clicked strip.
        if (exclusive && value != 0.0f && os->GetValue(type, 0) != 0.0f)
            ParamSet_WriteAutomationNow(os, type, 0, 2, 0.0f, 1);
        else if (!exclusive && Selected(r) && Selected(o) && os->GetValue(type, 0) != value)
            ParamSet_WriteAutomationNow(os, type, 0, 2, value, 1);
    }
    Model_OrChanges(Project(), 0x4000);
}

void ToggleSolo(tMIXERSTRIPVIEW* r, bool exclusive)
{
    tPROJECT* p = Project();
    if (!r->pStrip || !p)
        return;
    const bool on = !Soloed(r);
    for (tMIXERSTRIPVIEW* o : Columns()) {
        if (o == r || o->nKind == STRIPKIND_PREVIEW)
            continue;
        if (exclusive && Soloed(o))
            MixerStrip_SetSolo(p, o->pStrip, 0, STRIPDATA_MIXERWND);
        else if (!exclusive && Selected(r) && Selected(o))
            MixerStrip_SetSolo(p, o->pStrip, Soloed(o) ? 0 : 1, STRIPDATA_MIXERWND);
    }
    MixerStrip_SetSolo(p, r->pStrip, on ? 1 : 0, STRIPDATA_MIXERWND);
    Model_OrChanges(p, 0x4000);
}

void ChooseOutput(tMIXERSTRIPVIEW* r)
{
    tPROJECT* p = Project();
    int32_t target = 0;
    if (p && r->nKind == STRIPKIND_MASTER && BusModel_GetMasterMode(p) == 2) {
        if (MixerView_SurroundOutputMenu(r))
            Model_OrChanges(p, PRJCHG_ROUTING);
        return;
    }
    if (!p || MixerStrip_ChooseOutput(p, r->pStrip, s_View->hwnd, r->rcOutput.left + 16, r->rcOutput.bottom, &target) != 0)
        return;
    if (Selected(r)) {
        (void)MixerView_SetOutputForSelection(r->pStrip, target);
    } else {
        const int32_t now = r->nKind == STRIPKIND_MASTER ? BusModel_GetMasterOutput(p, 0)
                                                          : BusModel_GetStripOutput(p, r->nKind, r->pStrip->nIndex);
        if (target != now)
            BusModel_SetStripOutput(p, r->pStrip->nIndex, target, r->nKind, 3, 1);
    }
    Model_OrChanges(p, PRJCHG_ROUTING);
}

void ClickSelect(tMIXERSTRIPVIEW* r, bool shift, bool ctrl)
{
    std::vector<tMIXERSTRIPVIEW*> cols = Columns();
    int anchor = -1;
    for (tMIXERSTRIPVIEW* o : cols)
        if (o->dwFlags & MIXSTRIP_ANCHOR)
            anchor = o->nIndex;
    if (shift && anchor >= 0) {
        const int lo = std::min(anchor, r->nIndex), hi = std::max(anchor, r->nIndex);
        for (tMIXERSTRIPVIEW* o : cols) {
            const bool inRange = o->nIndex >= lo && o->nIndex <= hi;
            if (inRange)
                o->adwPersist[3] |= 1;
            else if (!ctrl)
                o->adwPersist[3] &= ~1u;
            o->dwFlags &= ~MIXSTRIP_FOCUS;
        }
        r->dwFlags |= MIXSTRIP_FOCUS;
    } else {
        for (tMIXERSTRIPVIEW* o : cols) {
            if (o != r && !ctrl)
                o->adwPersist[3] &= ~1u;
            o->dwFlags &= ~(MIXSTRIP_FOCUS | MIXSTRIP_ANCHOR);
        }
        if (ctrl)
            r->adwPersist[3] ^= 1;
        else
            r->adwPersist[3] |= 1;
        r->dwFlags |= MIXSTRIP_FOCUS | MIXSTRIP_ANCHOR;
    }
    InvalidateRect(s_View->hwnd, nullptr, FALSE);
}

void RunButton(tMIXERSTRIPVIEW* r, int part, bool ctrl)
{
    switch (part) {
    case MIXPART_MUTE: ToggleMute(r, ctrl); break;
    case MIXPART_SOLO: ToggleSolo(r, ctrl); break;
    case MIXPART_OUTPUT: ChooseOutput(r); break;
    case MIXPART_FX:
        r->dwFlags |= MIXSTRIP_FXLATCH;
        (void)FxChainTarget_OpenBus(r->pStrip, &r->rcFx, 1, 1, 0, -1);
        r->dwFlags &= ~MIXSTRIP_FXLATCH;
        break;
    default: break;
    }
    InvalidateRect(s_View->hwnd, nullptr, FALSE);
}

// A bus's or an assignable effect's name, typed over its name bar, as one undo step.
void TypeName(tMIXERSTRIPVIEW* r)
{
    tTRACKVIEW* view = g_MainTrackView;
    if (!view || view->project != Project() || !MixerStrip_IsDeletable(r->pStrip))
        return;
    wchar_t text[128];
    wcscpy(text, r->szName);
    if (!InPlaceEdit_Run(s_View->hwnd, r->rcNameText, NkGetUIFont(100), text, 128) || !wcscmp(text, r->szName))
        return;
    BusTrack_RenameRow(view, r->pStrip, text);
    InvalidateStrip(r);
}

void TypeLevel(tMIXERSTRIPVIEW* r)
{
    wchar_t text[32];
    MixerView_FormatLevel(MixerView_GetFaderLevel(r), text, 32);
    if (!InPlaceEdit_Run(s_View->hwnd, r->rcLevel, NkGetUIFont(100), text, 32))
        return;
    (void)MixerView_SetLevelText(r, text);
}

// The Mixer's own menu: inserting buses and assignable effects, Delete, the preview fader, Downmix
// and Dim; a choice goes to the view's commands.
void ContextMenu(POINT screen)
{
    tPROJECT* p = Project();
    HMENU menu = StripMenu_LoadPopup(IDM_MIXER_POPUPS, MIXERMENU_CONTEXT);
    if (!menu)
        return;
    auto enable = [&](UINT id, bool on) { EnableMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); };
    auto check = [&](UINT id, bool on) { CheckMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED)); };
    enable(ID_INSERT_AUDIO_BUS, p && BusModel_CanAddBus(p));
    enable(ID_TOOLS_AUDIO_INSERT_FX, p && BusModel_CanAddFx(p));
    enable(ID_TOOLS_AUDIO_REMOVE_FX, MixerView_CanDeleteSelection());
    check(ID_VIEW_MIXER_PREVIEW_FADER, MixerView_IsPreviewShown());
    check(ID_MIXER_DOWNMIX, Mixer_IsDownmixed());
    check(ID_MIXER_DIM, g_Prefs.dimMixerOutput != 0);
    const UINT chosen = StripMenu_Track(menu, TPM_RIGHTBUTTON, screen, s_View->hwnd);
    DestroyMenu(menu);
    if (chosen == ID_TOOLS_AUDIO_REMOVE_FX)
        (void)MixerView_DeleteSelectedStrips();
    else if (chosen == ID_TOOLS_AUDIO_INSERT_FX)
        PostMessageW(GetAncestor(s_View->hwnd, GA_ROOT), WM_COMMAND, chosen, 0);   // the frame's dialog
    else if (chosen)
        MixerView_OnCommand(chosen);
    InvalidateRect(s_View->hwnd, nullptr, FALSE);
}

// The meters' floor, for every meter of the Mixer (kept in the preference).
void MeterMenu(POINT screen)
{
    HMENU menu = StripMenu_LoadPopup(IDM_MIXER_POPUPS, MIXERMENU_METER);
    if (!menu)
        return;
    const int n = (int)(sizeof(kMeterFloors) / sizeof(kMeterFloors[0]));
    for (int i = 0; i < n; ++i)
        if (kMeterFloors[i] == (int)MeterFloorDb())
            CheckMenuRadioItem(menu, kMeterFloorFirst, kMeterFloorFirst + n - 1, kMeterFloorFirst + i, MF_BYCOMMAND);
    const uint32_t style = (uint32_t)g_Prefs.mixerMeterStyle;
    static const struct { UINT id; uint32_t bit; } kStyles[] = {
        {ID_MIXER_METER_PEAKHOLD, MIXMETER_PEAKHOLD}, {ID_MIXER_METER_SCALE, MIXMETER_SCALE},
        {ID_MIXER_METER_CLIP, MIXMETER_CLIP},
    };
    for (const auto& k : kStyles)
        CheckMenuItem(menu, k.id, MF_BYCOMMAND | ((style & k.bit) ? MF_CHECKED : MF_UNCHECKED));
    const UINT chosen = StripMenu_Track(menu, TPM_RIGHTBUTTON, screen, s_View->hwnd);
    DestroyMenu(menu);
    if (chosen >= kMeterFloorFirst && chosen < kMeterFloorFirst + (UINT)n) {
        g_Prefs.mixerMeterFloor = kMeterFloors[chosen - kMeterFloorFirst];
        InvalidateRect(s_View->hwnd, nullptr, FALSE);
    }
    for (const auto& k : kStyles)
        if (chosen == k.id)
            MixerView_SetMeterStyle(style, style ^ k.bit);
}

// The strip's automation modes and its show-automation switch; a selected strip passes the same
// to every other selected strip.
void AutomationMenu(tMIXERSTRIPVIEW* r, POINT screen)
{
    tPROJECT* p = Project();
    CBusTrackRow* row = r->pStrip ? BusTrackRow_Get(r->pStrip) : nullptr;
    if (!p || !row)
        return;
    int show = row->m_bShowAutomation ? 1 : 0, changed = 0;
    const int before = show;
    if (MixerStrip_AutomationMenu(r->pStrip, s_View->hwnd, screen, &show, &changed, Selected(r) ? 1 : 0) != 0)
        return;
    std::vector<tMIXERSTRIPVIEW*> strips = {r};
    if (Selected(r))
        for (tMIXERSTRIPVIEW* o : SelectedOthers(r))
            strips.push_back(o);
    CParamSet* set = row->GetParamSet();
    for (tMIXERSTRIPVIEW* o : strips) {
        CBusTrackRow* other = BusTrackRow_Get(o->pStrip);
        if (!other)
            continue;
        if (show != before)
            other->m_bShowAutomation = show;
        if (changed && other != row) {
            other->GetParamSet()->SetAutomationState(ParamSet_GetAutomationState(set), 0);
            other->GetParamSet()->SetWriteMode(ParamSet_GetWriteMode(set), 0);
        }
        MixerStrip_NotifyData(o->pStrip, STRIPDATA_MIXERWND, show != before ? 13 : 14);
        o->dwFlags |= MIXSTRIP_LAYOUT;
    }
    Model_OrChanges(p, 0x800000);
    if (g_MainTrackView && g_MainTrackView->project == p)
        TrackView_InvalidateParts(g_MainTrackView,
                                  TVPART_NOTRACKAREA | TVPART_BUSROWS | TVPART_TRACKLIST | TVPART_VSCROLL);
    InvalidateRect(s_View->hwnd, nullptr, FALSE);
}

// A right click: the menu of the part under the pointer, else the Mixer's own.
void RightClick(int x, int y)
{
    tPROJECT* p = Project();
    POINT screen = {x, y};
    ClientToScreen(s_View->hwnd, &screen);
    int32_t index = -1;
    const int32_t part = MixerView_HitTest(x, y, &index);
    tMIXERSTRIPVIEW* r = At(index);
    if (r && p && r->nKind != STRIPKIND_PREVIEW) {
        switch (part) {
        // A menu's choice may record an undo step, which can give the strip new records: the
        // record is not read after it.
        case MIXPART_FADER:
            MixerStrip_FaderPositionMenu(p, r->pStrip, s_View->hwnd, POINT{x, y});
            InvalidateRect(s_View->hwnd, nullptr, FALSE);
            return;
        case MIXPART_PAN: {
            const RECT pan = r->rcPan;
            if (r->pan.state)
                (void)MixerStrip_SurroundPanMenu(p, r->pStrip, s_View->hwnd, screen, &pan);
            else
                (void)MixerStrip_PanModelsMenu(p, r->pStrip, s_View->hwnd, screen);
            InvalidateRect(s_View->hwnd, nullptr, FALSE);
            return;
        }
        case MIXPART_FX: {
            const RECT button = r->rcFx;
            (void)MixerStrip_FxMenu(p, r->pStrip, s_View->hwnd, screen, &button);
            InvalidateRect(s_View->hwnd, nullptr, FALSE);
            return;
        }
        case MIXPART_METER:
        case MIXPART_INMETER:
            MeterMenu(screen);
            return;
        case MIXPART_NAMETEXT:
            AutomationMenu(r, screen);
            return;
        default:
            if (part >= MIXPART_GROUPMETER && part < MIXPART_GROUPMETER + MIXER_MAX_GROUPS) {
                MeterMenu(screen);
                return;
            }
            if (part >= MIXPART_NAMEBAR && part <= MIXPART_NAMEBAR + 4) {
                AutomationMenu(r, screen);
                return;
            }
            break;
        }
    }
    if (r && (part == MIXPART_METER || part == MIXPART_FADER) && r->nKind == STRIPKIND_PREVIEW) {
        if (part == MIXPART_METER)
            MeterMenu(screen);
        return;
    }
    ContextMenu(screen);
}

LRESULT OnMouse(UINT msg, WPARAM keys, int x, int y)
{
    tVIEW* v = s_View;
    const bool ctrl = (keys & MK_CONTROL) != 0, shift = (keys & MK_SHIFT) != 0;
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        SetFocus(v->hwnd);
        if (v->gesture != GESTURE_NONE)
            return 0;
        int32_t index = -1;
        const int32_t part = MixerView_HitTest(x, y, &index);
        if (part >= MIXPART_HEADER && part < MIXPART_HEADER + 16) {
            v->gesture = GESTURE_BUTTON;
            v->pressedPart = part;
            v->pressedIndex = -1;
            SetCapture(v->hwnd);
            InvalidateRect(v->hwnd, nullptr, FALSE);
            return 0;
        }
        tMIXERSTRIPVIEW* r = At(index);
        if (!r)
            return 0;
        if (msg == WM_LBUTTONDBLCLK && part == MIXPART_LEVEL) {
            TypeLevel(r);
            return 0;
        }
        if (msg == WM_LBUTTONDBLCLK && part == MIXPART_NAMETEXT) {
            TypeName(r);
            return 0;
        }
        if (part == MIXPART_FADER || part == MIXPART_INFADER ||
            (part >= MIXPART_GROUPFADER && part < MIXPART_GROUPFADER + MIXER_MAX_GROUPS)) {
            // The fader's own drag (begun, moved and ended through its callback).
            const int group = part == MIXPART_FADER ? -1 : part == MIXPART_INFADER ? kInputFader : part - MIXPART_GROUPFADER;
            FaderInst_Message(FaderOf(r, group), msg, keys, MAKELPARAM(x, y));
            return 0;
        }
        if (part == MIXPART_PAN && r->pan.state) {
            // The surround pan control's own drag (through its callback).
            PanInst_Message(&r->pan, msg, keys, MAKELPARAM(x, y));
            return 0;
        }
        if (part == MIXPART_PAN) {
            v->gesture = GESTURE_PAN;
            v->pressedIndex = r->nIndex;
            CParamSet* set = ParamsOf(r);
            if (set)
                set->BeginGesture();
            Touch(r, PanType(r), 1);
            WritePan(r, PanAtX(r, x));
            SetCapture(v->hwnd);
            return 0;
        }
        if (part >= MIXPART_MUTE && part <= MIXPART_OUTPUT) {
            v->gesture = GESTURE_BUTTON;
            v->pressedPart = part;
            v->pressedIndex = r->nIndex;
            SetCapture(v->hwnd);
            InvalidateStrip(r);
            return 0;
        }
        ClickSelect(r, shift, ctrl);
        return 0;
    }
    case WM_MOUSEMOVE: {
        tMIXERSTRIPVIEW* r = v->pressedIndex >= 0 ? At(v->pressedIndex) : nullptr;
        if (v->gesture == GESTURE_FADER && r)
            FaderInst_Message(FaderOf(r, v->group), WM_MOUSEMOVE, keys, MAKELPARAM(x, y));
        else if (v->gesture == GESTURE_SURROUND && r)
            PanInst_Message(&r->pan, WM_MOUSEMOVE, keys, MAKELPARAM(x, y));
        else if (v->gesture == GESTURE_PAN && r)
            WritePan(r, PanAtX(r, x));
        return 0;
    }
    case WM_LBUTTONUP: {
        const int gesture = v->gesture, part = v->pressedPart;
        tMIXERSTRIPVIEW* r = v->pressedIndex >= 0 ? At(v->pressedIndex) : nullptr;
        if (gesture == GESTURE_FADER && r) {
            FaderInst_Message(FaderOf(r, v->group), WM_LBUTTONUP, keys, MAKELPARAM(x, y));
            EndFader(r, false);
        } else if (gesture == GESTURE_SURROUND && r) {
            PanInst_Message(&r->pan, WM_LBUTTONUP, keys, MAKELPARAM(x, y));
        } else if (gesture == GESTURE_PAN && r) {
            WritePan(r, PanAtX(r, x));
            Touch(r, PanType(r), 0);
            if (CParamSet* set = ParamsOf(r))
                set->EndGesture(0);
            Model_OrChanges(Project(), 0x4000);
        }
        v->gesture = GESTURE_NONE;
        v->pressedPart = 0;
        v->pressedIndex = -1;
        if (GetCapture() == v->hwnd)
            ReleaseCapture();
        if (gesture == GESTURE_BUTTON) {
            int32_t index = -1;
            const int32_t now = MixerView_HitTest(x, y, &index);
            if (now == part && part >= MIXPART_HEADER && part < MIXPART_HEADER + 16) {
                // The toolbar's commands are the frame's.
                HWND frame = GetAncestor(v->hwnd, GA_ROOT);
                const UINT command = kHeaderButtons[part - MIXPART_HEADER].command;
                if (command == ID_MIXER_DIM || command == ID_MIXER_DOWNMIX)
                    SendMessageW(v->hwnd, WM_COMMAND, command, 0);
                else
                    PostMessageW(frame, WM_COMMAND, command, 0);
            } else if (now == part && (r = At(index)) != nullptr) {
                RunButton(r, part, ctrl);
            }
        }
        InvalidateRect(v->hwnd, nullptr, FALSE);
        return 0;
    }
    case WM_CAPTURECHANGED:
        if (v->gesture == GESTURE_FADER) {
            if (tMIXERSTRIPVIEW* r = At(v->pressedIndex)) {
                FaderInst_Message(FaderOf(r, v->group), WM_CAPTURECHANGED, 0, 0);
                EndFader(r, false);
            }
        } else if (v->gesture == GESTURE_SURROUND) {
            if (tMIXERSTRIPVIEW* r = At(v->pressedIndex))
                PanInst_Message(&r->pan, WM_CAPTURECHANGED, 0, 0);
        } else if (v->gesture == GESTURE_PAN) {
            if (tMIXERSTRIPVIEW* r = At(v->pressedIndex)) {
                Touch(r, PanType(r), 0);
                if (CParamSet* set = ParamsOf(r))
                    set->EndGesture(0);
            }
        }
        v->gesture = GESTURE_NONE;
        v->pressedPart = 0;
        v->pressedIndex = -1;
        InvalidateRect(v->hwnd, nullptr, FALSE);
        return 0;
    default:
        return 0;
    }
}

} // namespace

// ---- The record ----

CMixerWndStrip::CMixerWndStrip() : CStripData(STRIPDATA_MIXERWND)
{
    m_view.nSize = sizeof(m_view);
    m_view.afPeaks[0] = m_view.afPeaks[1] = -1.0f;
    m_view.afInPeaks[0] = m_view.afInPeaks[1] = -1.0f;
}

// The engine strip is the strip's own: the record dies with it.
CMixerWndStrip::~CMixerWndStrip()
{
    FaderInst_Deinit(&m_view.fader);
    FaderInst_Deinit(&m_view.inFader);
    for (tNKFADERINST& f : m_view.aGroupFaders)
        FaderInst_Deinit(&f);
    PanInst_Deinit(&m_view.pan);
}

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
    m_view.pStrip = s;
    m_view.nKind = s->nKind;
    tPROJECT* p = Project();
    m_view.nMasterMode = p ? BusModel_GetMasterMode(p) : 1;
    if (s->nKind == STRIPKIND_PREVIEW)
        wcscpy(m_view.szName, L"Preview");
    else if (!s->pEngine || FAILED(s->pEngine->GetName(m_view.szName, 128)) || !m_view.szName[0])
        BusModel_GetStripName(p, s->nKind, s->nIndex, m_view.szName, 128);
    if (s->pEngine && s->nKind != STRIPKIND_PREVIEW) {
        int32_t n = 0;
        m_view.dwFlags = s->pEngine->HasFxGraph() == S_OK && NK_SUCCEEDED(s->pEngine->GetFxCount(&n)) && n > 0
                             ? m_view.dwFlags | MIXSTRIP_HASFX
                             : m_view.dwFlags & ~MIXSTRIP_HASFX;
    }
    m_view.dwFlags |= MIXSTRIP_LAYOUT;
    (void)code;
    InvalidateStrip(&m_view);
}

NKRESULT CMixerWndStrip::Save(IStream* stream)
{
    NKRESULT hr = StripData_PersistKind(this, stream);
    if (NK_FAILED(hr))
        return hr;
    uint32_t words[5] = {0, m_view.adwPersist[1], m_view.adwPersist[2], m_view.adwPersist[3], 0};
    ULONG put = 0;
    HRESULT w = stream->Write(words, sizeof(words), &put);
    return FAILED(w) ? w : put == sizeof(words) ? NK_S_OK : NK_E_WRITEFAILED;
}

NKRESULT CMixerWndStrip::Load(IStream* stream)
{
    uint32_t words[5] = {};
    ULONG got = 0;
    HRESULT hr = stream->Read(words, sizeof(words), &got);
    if (FAILED(hr))
        return hr;
    if (got != sizeof(words))
        return NK_E_BADDATA;
    m_view.adwPersist[1] = words[1];
    m_view.adwPersist[2] = words[2];
    m_view.adwPersist[3] = words[3] & 0x5;
    return NK_S_OK;
}

CStripData* MixerWnd_CreateStrip(IStream* stream, tMIXERSTRIP* strip, int)
{
    if (!s_View || !strip)
        return nullptr;
    auto* r = new (std::nothrow) CMixerWndStrip();
    if (!r)
        return nullptr;
    r->m_pStrip = strip;
    (void)r->Attach();
    if (stream && NK_FAILED(r->Load(stream))) {
        r->Destroy(1);
        return nullptr;
    }
    r->m_pStrip = nullptr;   // the caller attaches it
    return r;
}

// ---- Queries ----

int32_t MixerView_GetStripCount()
{
    return s_View ? (int32_t)Columns().size() : 0;
}

tMIXERSTRIPVIEW* MixerView_GetStripView(int32_t index)
{
    return s_View ? At(index) : nullptr;
}

int32_t MixerView_FindStripIndex(int32_t kind, int32_t number)
{
    if (!s_View)
        return -1;
    for (tMIXERSTRIPVIEW* r : Columns())
        if (r->nKind == kind && r->pStrip && r->pStrip->nIndex == number)
            return r->nIndex;
    return -1;
}

int32_t MixerView_TotalWidth()
{
    int32_t w = 0;
    if (s_View)
        for (tMIXERSTRIPVIEW* r : Columns())
            w += WidthOf(r);
    return w;
}

int32_t MixerView_StripIndexAtX(int x)
{
    if (!s_View)
        return -1;
    for (tMIXERSTRIPVIEW* r : LayoutAll())
        if (r->nWidth > 0 && x >= r->rcColumn.left && x < r->rcColumn.right)
            return r->nIndex;
    return -1;
}

int32_t MixerView_HitTest(int x, int y, int32_t* index)
{
    if (index)
        *index = -1;
    if (!s_View)
        return MIXPART_NONE;
    const CMixerPaneView& v = s_View->panes;
    if (In(v.header.m_rc, x, y)) {
        for (size_t i = 0; i < sizeof(kHeaderButtons) / sizeof(kHeaderButtons[0]); ++i)
            if (In(s_View->header[i], x, y))
                return MIXPART_HEADER + (int32_t)i;
        return MIXPART_HEADER + 16;
    }
    if (In(v.m_hscroll.m_rc, x, y))
        return MIXPART_SCROLL;
    if (!In(v.m_rcContent, x, y))
        return MIXPART_NONE;
    const int32_t i = MixerView_StripIndexAtX(x);
    tMIXERSTRIPVIEW* r = i >= 0 ? At(i) : nullptr;
    if (!r)
        return MIXPART_NONE;
    if (index)
        *index = i;
    struct { const RECT* rc; int32_t part; } const parts[] = {
        {&r->rcFader, MIXPART_FADER}, {&r->rcInFader, MIXPART_INFADER}, {&r->rcPan, MIXPART_PAN},
        {&r->rcMeter, MIXPART_METER}, {&r->rcInMeter, MIXPART_INMETER},
        {&r->rcOutput, MIXPART_OUTPUT}, {&r->rcMute, MIXPART_MUTE}, {&r->rcSolo, MIXPART_SOLO},
        {&r->rcFx, MIXPART_FX}, {&r->rcNameText, MIXPART_NAMETEXT}, {&r->rcLevel, MIXPART_LEVEL},
    };
    for (const auto& p : parts)
        if (In(*p.rc, x, y))
            return p.part;
    for (int32_t g = 0; g < r->nGroups; ++g) {
        if (In(r->aGroups[g].rcFader, x, y))
            return MIXPART_GROUPFADER + g;
        if (In(r->aGroups[g].rcMeter, x, y))
            return MIXPART_GROUPMETER + g;
    }
    return MIXPART_COLUMN;
}

NKRESULT MixerView_ScrollStripIntoView(int32_t index)
{
    tMIXERSTRIPVIEW* r = s_View ? At(index) : nullptr;
    if (!r)
        return NK_E_INVALIDARG;
    const RECT area = StripArea();
    if (r->nWidth <= 0 || (r->rcColumn.left >= area.left && r->rcColumn.right <= area.right))
        return NK_S_FALSE;
    CMixerPaneView& v = s_View->panes;
    if (r->rcColumn.left < area.left)
        (void)v.Scroll(r->rcColumn.left - area.left);
    else
        (void)v.Scroll(r->rcColumn.right - area.right);
    InvalidateRect(s_View->hwnd, nullptr, FALSE);
    UpdateWindow(s_View->hwnd);
    return NK_S_OK;
}

int32_t MixerView_GetScrollOffset()
{
    return ScrollOffset();
}

int32_t MixerView_HotStripIndex(uint32_t code)
{
    return code ? (int32_t)((code & 0xFFFF) >> 8) - 1 : -1;
}

CPaneView* MixerView_GetPaneView()
{
    return s_View ? &s_View->panes : nullptr;
}

RECT MixerView_GetHeaderButton(UINT command)
{
    if (s_View)
        for (size_t i = 0; i < sizeof(kHeaderButtons) / sizeof(kHeaderButtons[0]); ++i)
            if (kHeaderButtons[i].command == command)
                return s_View->header[i];
    return RECT{};
}

const wchar_t* MixerView_GetFormatText()
{
    return s_View ? s_View->format : L"";
}

int32_t MixerView_GetFaderLevel(const tMIXERSTRIPVIEW* r)
{
    return r ? LevelOf(r, 0) : 0;
}

int32_t MixerView_GetGroupLevel(const tMIXERSTRIPVIEW* r, int32_t group)
{
    return r ? GroupLevelOf(r, group, 0) : 0;
}

int32_t MixerView_GetInputLevel(const tMIXERSTRIPVIEW* r)
{
    return r ? InputLevelOf(r, 0) : 0;
}

int MixerView_FormatLevel(int32_t tenths, wchar_t* text, int capacity)
{
    if (tenths <= MIXER_LEVEL_FLOOR)
        return swprintf(text, (size_t)capacity, L"-Inf.");
    return swprintf(text, (size_t)capacity, L"%.1f", tenths / 10.0);
}

int MixerView_FormatPan(int32_t v, wchar_t* text, int capacity)
{
    if (v == 0)
        return swprintf(text, (size_t)capacity, L"Center");
    return swprintf(text, (size_t)capacity, L"%d %% %lc", v < 0 ? -v : v, v < 0 ? L'L' : L'R');
}

NKRESULT MixerView_SetLevelText(tMIXERSTRIPVIEW* r, const wchar_t* text)
{
    if (!r || !text)
        return NK_E_INVALIDARG;
    while (*text == L' ')
        ++text;
    int32_t tenths = 0;
    if (_wcsnicmp(text, L"-inf", 4) == 0) {
        tenths = MIXER_LEVEL_FLOOR;
    } else {
        wchar_t* end = nullptr;
        const double db = wcstod(text, &end);
        while (end && *end == L' ')
            ++end;
        if (end == text || (end && _wcsicmp(end, L"") != 0 && _wcsicmp(end, L"dB") != 0) || !isfinite(db))
            return NK_E_INVALIDARG;
        // Out of range is brought into range.
        tenths = (int32_t)lround(std::clamp(db, -1000.0, 1000.0) * 10.0);
    }
    tenths = Clamp(tenths, TopOf(r));
    CParamSet* set = ParamsOf(r);
    if (set)
        set->BeginGesture();
    Touch(r, LevelType(r), 1);
    WriteLevel(r, tenths, tenths);
    Touch(r, LevelType(r), 0);
    if (set)
        set->EndGesture(0);
    if (Project())
        Model_OrChanges(Project(), 0x4000);
    InvalidateStrip(r);
    return NK_S_OK;
}

bool MixerView_IsPreviewShown()
{
    return g_Prefs.masterShowPreviewFader != 0;
}

// ---- Meters ----

namespace {
bool (*s_PeakSource)(tMIXERSTRIP* strip, float* peaks) = nullptr;
}

void MixerView_SetPeakSource(bool (*source)(tMIXERSTRIP* strip, float* peaks))
{
    s_PeakSource = source;
}

void MixerView_UpdateMeters(int64_t, int64_t)
{
    if (!s_View || !s_View->hwnd)
        return;
    HDC dc = nullptr;
    for (tMIXERSTRIPVIEW* r : Columns()) {
        if (!(r->dwFlags & MIXSTRIP_VISIBLE) || Empty(r->rcMeter) || !r->pStrip || !r->pStrip->pEngine)
            continue;
        // One query for the front pair and every group of a surround master.
        float peaks[6] = {};
        if (s_PeakSource ? !s_PeakSource(r->pStrip, peaks)
                         : FAILED(r->pStrip->pEngine->GetPeaks(peaks, r->nGroups ? 6 : 2)))
            continue;
        r->afPeaks[0] = peaks[0];
        r->afPeaks[1] = peaks[1];
        const RECT& m = r->rcMeter;
        // Drawn only when a bar moved.
        bool moved = MeterHeight(m, peaks[0]) != r->anDrawn[0] || MeterHeight(m, peaks[1]) != r->anDrawn[1];
        for (int i = 0; i < r->nGroups; ++i) {
            tMIXERCHANNELGROUP& g = r->aGroups[i];
            for (int c = 0; c < g.nChannels; ++c) {
                g.afPeaks[c] = peaks[g.anPeak[c]];
                moved = moved || MeterHeight(g.rcMeter, g.afPeaks[c]) != g.anDrawn[c];
            }
        }
        if (!Empty(r->rcInMeter)) {
            // An assignable effect's input meter: what enters it.
            float in[2] = {};
            if (SUCCEEDED(r->pStrip->pEngine->GetInputPeaks(in, 2))) {
                r->afInPeaks[0] = in[0];
                r->afInPeaks[1] = in[1];
                moved = moved || MeterHeight(r->rcInMeter, in[0]) != r->anInDrawn[0] ||
                        MeterHeight(r->rcInMeter, in[1]) != r->anInDrawn[1];
            }
        }
        if (!moved)
            continue;
        if (!dc) {
            dc = GetDC(s_View->hwnd);
            const RECT area = StripArea();
            IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
        }
        DrawMeter(dc, r);
    }
    if (dc)
        ReleaseDC(s_View->hwnd, dc);
    ++s_View->meterPasses;
    s_View->fed = true;
}

void MixerView_ResetMeters()
{
    if (!s_View)
        return;
    HDC dc = s_View->hwnd ? GetDC(s_View->hwnd) : nullptr;
    for (tMIXERSTRIPVIEW* r : Columns()) {
        r->afPeaks[0] = r->afPeaks[1] = -1.0f;
        r->afInPeaks[0] = r->afInPeaks[1] = -1.0f;
        for (int i = 0; i < r->nGroups; ++i)
            r->aGroups[i].afPeaks[0] = r->aGroups[i].afPeaks[1] = -1.0f;
        if (dc && (r->dwFlags & MIXSTRIP_VISIBLE))
            DrawMeter(dc, r);
    }
    if (dc)
        ReleaseDC(s_View->hwnd, dc);
}

uint32_t MixerView_GetMeterPasses()
{
    return s_View ? s_View->meterPasses : 0;
}

// ---- Routing and drops ----

NKRESULT MixerView_SetOutputForSelection(tMIXERSTRIP* strip, int32_t target)
{
    tPROJECT* p = Project();
    if (!p || !strip)
        return NK_E_INVALIDARG;
    std::vector<tMIXERSTRIPVIEW*> list;
    for (tMIXERSTRIPVIEW* r : Columns())
        if (r->pStrip && (r->pStrip == strip || Selected(r)) && r->nKind == strip->nKind)
            list.push_back(r);
    NKRESULT hr = EditTx_Begin(p, EDITKIND_MIXERROUTING, nullptr);
    if (NK_FAILED(hr))
        return hr;
    bool saved = false;
    for (tMIXERSTRIPVIEW* r : list) {
        const int32_t now = r->nKind == STRIPKIND_MASTER ? BusModel_GetMasterOutput(p, 0)
                                                          : BusModel_GetStripOutput(p, r->nKind, r->pStrip->nIndex);
        if (now == target || BusModel_RefusesRouting(p, r->nKind, r->pStrip->nIndex, target))
            continue;
        if (r->nKind != STRIPKIND_PREVIEW) {
            EditTx_SaveBus(p, r->nKind, r->pStrip->nIndex, UNDOSAVE_STRIPOUTPUT);
            saved = true;
        }
        BusModel_SetStripOutput(p, r->pStrip->nIndex, target, r->nKind, 3, 0);
    }
    if (saved)
        EditTx_MarkDirty(p);
    EditTx_End(p, 0);
    return saved ? NK_S_OK : NK_S_FALSE;
}

NKRESULT MixerView_DropPlugIns(int32_t index, const GUID* clsids, int32_t count)
{
    tPROJECT* p = Project();
    tMIXERSTRIPVIEW* r = s_View ? At(index) : nullptr;
    if (!p || !r || !r->pStrip || !clsids || count <= 0 || r->nKind == STRIPKIND_PREVIEW ||
        r->nKind == STRIPKIND_SYNTH)
        return NK_E_INVALIDARG;
    // One undo step for the whole drop, the chain's before-image first.
    NKRESULT hr = EditTx_Begin(p, EditTx_BusEditKind(r->nKind, r->pStrip->nIndex, EDITKIND_MASTERFXCHAIN), nullptr);
    if (NK_FAILED(hr))
        return hr;
    EditTx_SaveBus(p, r->nKind, r->pStrip->nIndex, UNDOSAVE_STRIPROUTING);
    int32_t added = 0;
    for (int32_t i = 0; i < count; ++i)
        if (NK_SUCCEEDED(BusFx_Insert(p, r->pStrip, clsids[i], -1, 0, 1)))
            ++added;
    if (added)
        EditTx_MarkDirty(p);
    EditTx_End(p, added ? 0 : 1);
    if (!added)
        return NK_E_INVALIDARG;
    ++r->adwPersist[2];
    Model_OrChanges(p, 0x2000);
    static_cast<CMixerWndStrip*>(RecordOf(r->pStrip))->Notify(STRIPNOTE_REBUILT);
    return NK_S_OK;
}

namespace {

LRESULT PackageDrop(const GUID& id, int screenX, int screenY, int phase)
{
    tPROJECT* p = Project();
    POINT pt = {screenX, screenY};
    ScreenToClient(s_View->hwnd, &pt);
    int32_t index = -1;
    MixerView_HitTest(pt.x, pt.y, &index);
    tMIXERSTRIPVIEW* r = At(index);
    const bool onStrip = r && r->pStrip;
    const bool takes = p && (onStrip ? r->nKind != STRIPKIND_PREVIEW && r->nKind != STRIPKIND_SYNTH
                                     : BusModel_GetFxCount(p) < BUSMODEL_MAX_FX);
    if (phase == PLUGINDROP_OVER)
        return takes ? PLUGINDROP_YES : PLUGINDROP_NO;
    if (!takes)
        return 0;
    HWND owner = GetAncestor(s_View->hwnd, GA_ROOT);
    const NKRESULT hr = onStrip ? AudioPackage_ApplyToStrip(p, r->pStrip, id, owner) : AudioPackage_ApplyToNewFx(p, id, owner);
    if (hr != NK_S_OK)
        return 0;
    if (onStrip) {
        ++r->adwPersist[2];
        static_cast<CMixerWndStrip*>(RecordOf(r->pStrip))->Notify(STRIPNOTE_REBUILT);
    }
    Model_OrChanges(p, 0x2000);
    return 1;
}

} // namespace

LRESULT MixerView_PlugInDrop(const tNKLIST* list, int screenX, int screenY, int phase)
{
    if (!s_View || !s_View->hwnd)
        return phase == PLUGINDROP_OVER ? PLUGINDROP_NO : 0;
    if (phase == PLUGINDROP_DROPRIGHT)
        return 1;
    if (phase != PLUGINDROP_OVER && phase != PLUGINDROP_DROP)
        return 0;
    // An audio FX package (the first item) loads onto the strip under the point, or makes a new
    // assignable FX strip over empty space.
    if (const tPLUGINDRAGITEM* first = PlugInDrag_GetItem(list, 0);
        first && (first->info.dwFlags & PIF_PACKAGE) && !(first->dwFlags & PLUGINDRAG_VIDEO))
        return PackageDrop(first->info.guid, screenX, screenY, phase);
    // The audio plug-ins of the list; video effects, folders and packages do not go on a strip.
    std::vector<GUID> clsids;
    for (int32_t i = 0, n = PlugInDrag_GetCount(list); i < n; ++i) {
        const tPLUGINDRAGITEM* item = PlugInDrag_GetItem(list, i);
        if (item && !(item->dwFlags & PLUGINDRAG_VIDEO) && PlugInDrag_IsPlugIn(item))
            clsids.push_back(item->info.guid);
    }
    POINT pt = {screenX, screenY};
    ScreenToClient(s_View->hwnd, &pt);
    int32_t index = -1;
    MixerView_HitTest(pt.x, pt.y, &index);
    tMIXERSTRIPVIEW* r = At(index);
    const bool takes = r && r->nKind != STRIPKIND_PREVIEW && r->nKind != STRIPKIND_SYNTH && !clsids.empty();
    if (phase == PLUGINDROP_OVER)
        return takes ? PLUGINDROP_YES : PLUGINDROP_NO;
    if (!takes)
        return 0;
    return NK_SUCCEEDED(MixerView_DropPlugIns(index, clsids.data(), (int32_t)clsids.size())) ? 1 : 0;
}

namespace {

bool DropContains(HWND hwnd)
{
    return s_View && s_View->hwnd && hwnd && (hwnd == s_View->hwnd || IsChild(s_View->hwnd, hwnd));
}

LRESULT DropAt(const tNKLIST* list, POINT screen, int phase)
{
    return MixerView_PlugInDrop(list, screen.x, screen.y, phase);
}

const tPLUGINDROPTARGET kDropTarget = {DropContains, nullptr, DropAt};

} // namespace

int MixerView_GetTipText(int x, int y, wchar_t* text, int capacity)
{
    if (!text || capacity <= 0)
        return 0;
    text[0] = 0;
    int32_t index = -1;
    const int32_t part = MixerView_HitTest(x, y, &index);
    tMIXERSTRIPVIEW* r = index >= 0 ? At(index) : nullptr;
    if (!r)
        return 0;
    const wchar_t* fixed = nullptr;
    switch (part) {
    case MIXPART_FADER: fixed = L"Output Fader"; break;
    case MIXPART_INFADER: fixed = L"Input Fader"; break;
    case MIXPART_INMETER: fixed = L"Input Meter"; break;
    case MIXPART_METER: fixed = L"Output Meter"; break;
    case MIXPART_PAN: fixed = L"Bus Pan"; break;
    case MIXPART_MUTE: fixed = L"Mute"; break;
    case MIXPART_SOLO: fixed = L"Solo"; break;
    case MIXPART_FX:
        fixed = r->nKind == STRIPKIND_MASTER ? L"Master FX..." : r->nKind == STRIPKIND_FX ? L"Assignable FX..." : L"Bus FX...";
        break;
    case MIXPART_NAMETEXT: fixed = r->szName[0] ? r->szName : L"Bus Name"; break;
    case MIXPART_OUTPUT:
        if (r->pStrip && r->pStrip->pEngine && SUCCEEDED(r->pStrip->pEngine->GetOutputName(text, capacity)))
            return (int)wcslen(text);
        return 0;
    default:
        if (part >= MIXPART_GROUPFADER && part < MIXPART_GROUPFADER + MIXER_MAX_GROUPS)
            return swprintf(text, (size_t)capacity, L"%ls Output Fader", r->aGroups[part - MIXPART_GROUPFADER].szLabel);
        if (part >= MIXPART_GROUPMETER && part < MIXPART_GROUPMETER + MIXER_MAX_GROUPS)
            return swprintf(text, (size_t)capacity, L"%ls Output Meter", r->aGroups[part - MIXPART_GROUPMETER].szLabel);
        return 0;
    }
    return swprintf(text, (size_t)capacity, L"%ls", fixed);
}

// ---- The window's side, for mixer_wnd.cpp ----

void MixerView_Attach(HWND hwnd)
{
    if (!s_View) {
        s_View = new (std::nothrow) tVIEW();
        if (!s_View)
            return;
        PlugInChooser_AddDropTarget(&kDropTarget);
        MixerStrip_SetWindowRecordFactory([](IStream* stream, tMIXERSTRIP* strip) {
            return MixerWnd_CreateStrip(stream, strip, 1);
        });
    }
    s_View->hwnd = hwnd;
    s_View->stripsOf = Project();
    s_View->strips = ShownStrips();
    UpdateFormatText();
    if (hwnd)
        s_View->panes.Attach(hwnd);
}

void MixerView_Detach()
{
    if (!s_View)
        return;
    // Every strip's record goes with the window.
    tPROJECT* p = Project();
    tNKLIST* list = p ? BusModel_GetStripList(p) : nullptr;
    if (list) {
        auto** items = static_cast<tMIXERSTRIP**>(list->pItems);
        for (int32_t i = 0; i < list->nCount; ++i)
            if (items[i])
                MixerStrip_DetachData(items[i], STRIPDATA_MIXERWND);
    }
    PlugInChooser_RemoveDropTarget(&kDropTarget);
    MixerStrip_SetWindowRecordFactory(nullptr);
    s_View->panes.Detach();
    delete s_View;
    s_View = nullptr;
}

bool MixerView_Exists()
{
    return s_View != nullptr;
}

LRESULT MixerView_WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!s_View)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    if (s_View->panes.m_hwnd != hwnd)
        s_View->panes.Attach(hwnd);
    return s_View->panes.WndProc(hwnd, msg, wParam, lParam);
}

// ---- The panes ----

namespace {

// The part under the point, as the view's hit test routes it: a strip's (the column kept).
int32_t StripPartAt(int x, int y, int32_t* index)
{
    const int32_t part = MixerView_HitTest(x, y, index);
    return part >= MIXPART_SCROLL ? MIXPART_NONE : part;
}

} // namespace

CMixerPaneView::CMixerPaneView()
{
    m_hscroll.m_dwOptions = HSCROLL_NOZOOM | HSCROLL_NOEDGES | HSCROLL_AUTOHIDE;
    SetPane(3, &header);
}

int32_t CMixerPaneView::HitTest(CPaneView*, int x, int y)
{
    int32_t index = -1;
    const int32_t part = StripPartAt(x, y, &index);
    wchar_t tip[128];
    if (MixerView_GetTipText(x, y, tip, 128) > 0)
        SetTipText(tip);
    return part;
}

LRESULT CMixerPaneView::Message(CPaneView*, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tVIEW* v = s_View;
    if (!v)
        return 0;
    const int x = (short)LOWORD(lParam), y = (short)HIWORD(lParam);
    switch (msg) {
    case WM_MOUSEMOVE:
        if (v->gesture == GESTURE_NONE && GetCapture() != m_hwnd) {
            // Over a strip's button its rectangle is drawn hot; anywhere else nothing is.
            int32_t index = -1;
            const int32_t part = StripPartAt(x, y, &index);
            const tMIXERSTRIPVIEW* r = index >= 0 ? At(index) : nullptr;
            const RECT* button = !r                        ? nullptr
                                 : part == MIXPART_MUTE   ? &r->rcMute
                                 : part == MIXPART_SOLO   ? &r->rcSolo
                                 : part == MIXPART_FX     ? &r->rcFx
                                 : part == MIXPART_OUTPUT ? &r->rcOutput
                                                          : nullptr;
            SetHotRect(button, button ? HotCode(index, part) : 0);
        }
        return OnMouse(msg, wParam, x, y);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        SetHotRect(nullptr, 0);
        return OnMouse(msg, wParam, x, y);
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        return OnMouse(msg, wParam, x, y);
    case WM_MOUSEWHEEL:
        (void)Scroll(-GET_WHEEL_DELTA_WPARAM(wParam) / kWheelDivisor);
        return 0;
    case WM_RBUTTONDOWN:
        SetFocus(m_hwnd);
        return 0;
    case WM_RBUTTONUP:
        if (!(wParam & MK_LBUTTON) && v->gesture == GESTURE_NONE) {
            POINT screen = {x, y};
            ClientToScreen(m_hwnd, &screen);
            ContextRequest(screen.x, screen.y, m_dwHitCode, 1);
        }
        return 0;
    case WM_CONTEXTMENU: {
        if (!m_bContextFromMouse) {
            // From the keyboard: the Mixer's own menu near the strips' corner.
            ContextMenu(m_ptContext);
            return 0;
        }
        POINT client = m_ptContext;
        ScreenToClient(m_hwnd, &client);
        RightClick(client.x, client.y);
        return 0;
    }
    default:
        return 0;
    }
}

void CMixerPaneView::Paint(CPaneView*, HDC dc, const RECT& dirty)
{
    int right = m_rcContent.left;
    RECT meet;
    for (tMIXERSTRIPVIEW* r : LayoutAll()) {
        if (r->nWidth > 0)
            right = std::max<int>(right, r->rcColumn.right);
        if ((r->dwFlags & MIXSTRIP_VISIBLE) && IntersectRect(&meet, &r->rcColumn, &dirty))
            PaintStrip(dc, r);
    }
    PaintBackground(dc, RECT{std::max<LONG>(right, m_rcContent.left), m_rcContent.top, m_rcContent.right,
                             m_rcContent.bottom});
}

LRESULT CMixerPaneView::OnCommand(UINT command, LPARAM)
{
    MixerView_OnCommand(command);
    InvalidateRect(m_hwnd, nullptr, FALSE);
    return 0;
}

LRESULT CMixerPaneView::OnKey(UINT msg, WPARAM key, LPARAM)
{
    if (msg == WM_KEYDOWN && key == VK_DELETE)
        (void)MixerView_DeleteSelectedStrips();
    return 0;
}

LRESULT CMixerPaneView::OnEdit(UINT msg)
{
    if (msg == WM_CLEAR)
        (void)MixerView_DeleteSelectedStrips();
    return 0;
}

void CMixerPaneView::FocusGained()
{
    if (s_View)
        s_View->focus = true;
    InvalidateRect(m_hwnd, nullptr, FALSE);
}

void CMixerPaneView::FocusLost()
{
    if (s_View)
        s_View->focus = false;
    InvalidateRect(m_hwnd, nullptr, FALSE);
}

void CMixerHeaderPane::Layout(CPaneView*, RECT* remaining)
{
    const int h = std::min<int>(kHeaderH, remaining->bottom - remaining->top);
    m_rc = {remaining->left, remaining->top, remaining->right, remaining->top + h};
    m_nWidth = remaining->right - remaining->left;
    m_nHeight = h;
    remaining->top += h;
}

int32_t CMixerHeaderPane::HitTest(CPaneView*, int x, int y)
{
    if (s_View)
        for (size_t i = 0; i < sizeof(kHeaderButtons) / sizeof(kHeaderButtons[0]); ++i)
            if (In(s_View->header[i], x, y))
                return (int32_t)i + 1;
    return 0;
}

LRESULT CMixerHeaderPane::Message(CPaneView* view, UINT msg, WPARAM wParam, LPARAM lParam)
{
    const int x = (short)LOWORD(lParam), y = (short)HIWORD(lParam);
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE:
    case WM_CAPTURECHANGED:
        return OnMouse(msg, wParam, x, y);
    case WM_RBUTTONDOWN:
        SetFocus(view->m_hwnd);
        return 0;
    case WM_RBUTTONUP:
        if (!(wParam & MK_LBUTTON)) {
            POINT screen = {x, y};
            ClientToScreen(view->m_hwnd, &screen);
            view->ContextRequest(screen.x, screen.y, view->m_dwHitCode, 1);
        }
        return 0;
    case WM_CONTEXTMENU:
        ContextMenu(view->m_ptContext);
        return 0;
    default:
        return 0;
    }
}

void CMixerHeaderPane::Paint(CPaneView*, HDC dc, const RECT&)
{
    PaintHeader(dc, m_rc);
}

bool MixerView_CanDeleteSelection()
{
    tMIXERSTRIPVIEW* focused = nullptr;
    int selected = 0;
    bool all = true;
    for (tMIXERSTRIPVIEW* r : Columns()) {
        if (r->dwFlags & MIXSTRIP_FOCUS)
            focused = r;
        if (Selected(r)) {
            ++selected;
            all = all && MixerStrip_IsDeletable(r->pStrip);
        }
    }
    if (focused && !Selected(focused))
        return MixerStrip_IsDeletable(focused->pStrip);
    return selected > 0 && all;
}

NKRESULT MixerView_DeleteSelectedStrips()
{
    tPROJECT* p = Project();
    if (!p || !MixerView_CanDeleteSelection())
        return NK_S_FALSE;
    struct tKEY {
        int32_t kind, number;
    };
    std::vector<tKEY> keys;
    tMIXERSTRIPVIEW* focused = nullptr;
    for (tMIXERSTRIPVIEW* r : Columns())
        if (r->dwFlags & MIXSTRIP_FOCUS)
            focused = r;
    for (tMIXERSTRIPVIEW* r : Columns())
        if (focused && !Selected(focused) ? r == focused : Selected(r))
            keys.push_back({r->nKind, r->pStrip->nIndex});
    // Assignable effects before buses, higher numbers first: the numbers left stay valid.
    std::sort(keys.begin(), keys.end(), [](const tKEY& a, const tKEY& b) {
        return a.kind != b.kind ? a.kind > b.kind : a.number > b.number;
    });
    NKRESULT hr = NK_S_OK;
    for (const tKEY& k : keys) {
        const NKRESULT one = BusModel_DeleteStrip(p, k.number, k.kind, 1);
        if (NK_FAILED(one))
            hr = one;
    }
    Model_OrChanges(p, PRJCHG_ROUTING);
    return hr;
}

void MixerView_UpdateAutomatedControls()
{
    if (!s_View || !s_View->hwnd)
        return;
    // Only the strips whose controls show automation values follow the position.
    for (tMIXERSTRIPVIEW* r : Columns())
        if ((r->dwFlags & MIXSTRIP_VISIBLE) && ShowsAutomation(r))
            InvalidateStrip(r);
}

void MixerView_OnCommand(UINT command)
{
    tMIXERSTRIPVIEW* focused = nullptr;
    for (tMIXERSTRIPVIEW* r : Columns())
        if (r->dwFlags & MIXSTRIP_FOCUS)
            focused = r;
    switch (command) {
    case ID_MIXER_DIM: (void)Mixer_ToggleDim(); break;
    case ID_MIXER_DOWNMIX: (void)Mixer_ToggleDownmix(); break;
    case ID_VIEW_MIXER_PREVIEW_FADER: (void)Mixer_TogglePreviewFader(); break;
    case ID_INSERT_AUDIO_BUS: (void)Mixer_InsertAudioBus(); break;
    case MIXCMD_TOGGLEMUTE:
    case MIXCMD_MUTEEXCLUSIVE:
        if (focused)
            ToggleMute(focused, command == MIXCMD_MUTEEXCLUSIVE);
        break;
    case MIXCMD_TOGGLESOLO:
    case MIXCMD_SOLOEXCLUSIVE:
        if (focused && focused->nKind != STRIPKIND_PREVIEW)
            ToggleSolo(focused, command == MIXCMD_SOLOEXCLUSIVE);
        break;
    default: break;   // the frame's own commands do not come back here
    }
}

void MixerView_OnChange(uint32_t, uint32_t)
{
    if (!s_View || !s_View->hwnd)
        return;
    // Another project, or nothing playing any more: the meters show nothing.
    if (s_View->project != Project() || (!Transport_IsAnyOpen() && s_View->fed)) {
        s_View->project = Project();
        s_View->fed = false;
        MixerView_ResetMeters();
    }
    UpdateFormatText();
    // A strip added to the same project (a bus from the menu, the toolbar, a script) is scrolled
    // into view: a narrow dock would leave it beyond the right edge. A reload hands every strip
    // on without adding one, and scrolls nothing.
    std::vector<tMIXERSTRIP*> strips = ShownStrips();
    int32_t added = -1;
    const bool grew = s_View->stripsOf == Project() && strips.size() > s_View->strips.size();
    for (tMIXERSTRIPVIEW* r : Columns()) {
        r->dwFlags |= MIXSTRIP_LAYOUT;
        if (grew && std::find(s_View->strips.begin(), s_View->strips.end(), r->pStrip) == s_View->strips.end())
            added = r->nIndex;
    }
    s_View->stripsOf = Project();
    s_View->strips = std::move(strips);
    SyncRange();
    if (added >= 0)
        (void)MixerView_ScrollStripIntoView(added);
    InvalidateRect(s_View->hwnd, nullptr, FALSE);
}

int MixerView_SurroundOutputMenu(tMIXERSTRIPVIEW* r)
{
    tPROJECT* p = Project();
    WAVEFORMATEX format{};
    const int ports = p ? BusModel_GetOutputPortCount(p) : 0;
    if (!r || !p || r->nKind != STRIPKIND_MASTER || ports <= 1 || g_Prefs.mixerDriverModel == 0
        || g_Prefs.mixerDriverModel == 11 || NK_FAILED(BusModel_GetFileFormat(p, &format)))
        return 0;
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return 0;
    // Each submenu lists the ports; its ids follow the previous one's. The masks it routes.
    std::vector<uint32_t> masks;
    auto submenu = [&](const wchar_t* title, uint32_t mask) {
        HMENU sub = CreatePopupMenu();
        if (!sub)
            return;
        const UINT first = STRIPCMD_OUTPUT + (UINT)(masks.size() * (size_t)ports);
        const int32_t now = BusModel_GetMasterOutputByMask(p, mask);
        for (int port = 0; port < ports; ++port) {
            wchar_t name[260] = L"";
            INKMixerStrip* s = BusModel_GetOutputPort(p, port);
            if (s)
                s->GetName(name, 260);
            if (!name[0])
                swprintf(name, 260, L"Output %d", port + 1);
            // A port plays the project's format unless it is the 5.1 group and the part is not the front.
            const bool group = wcsstr(name, L"5.1") != nullptr;
            AppendMenuW(sub, MF_STRING | (group && mask != NKMASK_FRONT ? MF_GRAYED : 0), first + (UINT)port, name);
        }
        if (now >= 0 && now < ports)
            CheckMenuRadioItem(sub, first, first + (UINT)ports - 1, first + (UINT)now, MF_BYCOMMAND);
        AppendMenuW(menu, MF_POPUP | MF_STRING, (UINT_PTR)sub, title);
        masks.push_back(mask);
    };
    wchar_t format1[64], title[128];
    WindowHook_LoadString(IDS_MIXER_FRONT_SURROUND, title, 128);
    submenu(title, NKMASK_FRONT);
    for (int i = 0; i < r->nGroups && masks.size() * (size_t)ports < 256; ++i) {
        const tMIXERCHANNELGROUP& g = r->aGroups[i];
        if (g.nChannels == 2) {
            WindowHook_LoadString(IDS_MIXER_GROUP_SURROUND, format1, 64);
            NkPrintFN(title, 128, format1, g.szLabel);
            submenu(title, g.dwMask);
        } else if (i + 1 < r->nGroups) {
            // A single channel with the next group: both on one port.
            WindowHook_LoadString(IDS_MIXER_GROUP_PAIR, format1, 64);
            NkPrintFN(title, 128, format1, g.szLabel, r->aGroups[i + 1].szLabel);
            submenu(title, g.dwMask | r->aGroups[i + 1].dwMask);
            ++i;
        } else {
            WindowHook_LoadString(IDS_MIXER_GROUP_CHANNEL, format1, 64);
            NkPrintFN(title, 128, format1, g.szLabel);
            submenu(title, g.dwMask);
        }
    }
    POINT pt = {r->rcOutput.left + 16, r->rcOutput.bottom};
    ClientToScreen(s_View->hwnd, &pt);
    const UINT chosen = StripMenu_Track(menu, TPM_LEFTBUTTON, pt, s_View->hwnd);
    DestroyMenu(menu);
    if (chosen < STRIPCMD_OUTPUT || chosen >= STRIPCMD_OUTPUT + (UINT)(masks.size() * (size_t)ports))
        return 0;
    const size_t part = (chosen - STRIPCMD_OUTPUT) / (UINT)ports;
    const int32_t port = (int32_t)((chosen - STRIPCMD_OUTPUT) % (UINT)ports);
    if (BusModel_GetMasterOutputByMask(p, masks[part]) == port)
        return 0;
    return BusModel_SetStripOutput(p, 0, port, STRIPKIND_MASTER, masks[part], 1) == NK_S_OK ? 1 : 0;
}

void MixerView_SetMeterStyle(uint32_t oldStyle, uint32_t newStyle)
{
    const uint32_t changed = (oldStyle ^ newStyle) & MIXMETER_STYLEBITS;
    const uint32_t now = (uint32_t)g_Prefs.mixerMeterStyle;
    g_Prefs.mixerMeterStyle = (int32_t)(((now & ~changed) | (newStyle & changed)) & MIXMETER_STYLEBITS);
    if (s_View && s_View->hwnd)
        InvalidateRect(s_View->hwnd, nullptr, FALSE);
}
