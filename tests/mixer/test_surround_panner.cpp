// The Surround Panner window on a 5.1 project's audio track and on a bus: the speaker layouts, the
// field's drags and speaker switches, the centre and smoothness sliders, LFE only, the pan model,
// automation values written at the transport position, and the target dropped when its track goes
// or another project becomes current. With TOVIN_PANNER_SHOT set to a path, a picture of the window
// is written there (a PNG).
#include "../frame/bus_rows_fixture.h"
#include "../frame/view_picture.h"

#include <commctrl.h>
#include <math.h>

#include <algorithm>
#include <vector>
#include <stdlib.h>

#include "audio/mix/audio_pan.h"
#include "framework/mem.h"
#include "mixer/mixer.h"
#include "mixer/pan_field.h"
#include "nktrackbar.h"
#include "mixer/surround_panner.h"
#include "model/envelope.h"
#include "model/envelope_kinds.h"
#include "model/envelope_set.h"
#include "model/project_lock.h"
#include "model/surround_envelopes.h"
#include "model/track.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "help_popups.h"
#include "nkhelp.h"
#include "nkkernel.h"
#include "resources/command_ids.h"
#include "resources/mixer_res.h"
#include "timeline/window_hooks.h"
#include "tracks/surround_pan.h"
#include "tracks/tracks.h"

namespace {

TEST(SpeakerLayouts, MasterLayoutsAndTheFieldsNumbering)
{
    struct { uint32_t channels, mask; } const layouts[] = {
        {2, 0x3}, {4, 0x33}, {6, 0x3F}, {0, 0x4FFC0000}, {1, 0x4FFC0000}, {3, 0x4FFC0000}, {5, 0x4FFC0000},
        {7, 0x4FFC0000}, {8, 0x4FFC0000},
    };
    for (const auto& l : layouts)
        EXPECT_EQ(l.mask, SpeakerMask_ForChannelCount(l.channels)) << l.channels;
    // The odd counts show no speaker at all.
    EXPECT_EQ(0u, SpeakerMask_ToPanBits(0x4FFC0000));
    struct { uint32_t mask, bits; } const places[] = {
        {0x1, 0x1}, {0x4, 0x2}, {0x2, 0x4}, {0x400, 0x8}, {0x20, 0x10}, {0x100, 0x20}, {0x10, 0x40}, {0x200, 0x80},
    };
    for (const auto& p : places) {
        EXPECT_EQ(p.bits, SpeakerMask_ToPanBits(p.mask)) << std::hex << p.mask;
        EXPECT_EQ(p.mask, SpeakerMask_FromPanBits(p.bits)) << std::hex << p.bits;
        EXPECT_EQ(p.bits, g_SurroundPanBitTables[0][__builtin_ctz(p.mask)]);
        EXPECT_EQ(p.mask, g_SurroundPanBitTables[1][__builtin_ctz(p.bits)]);
    }
    // The LFE and the bits without a place are dropped; 5.1 is the five corners and the front centre.
    EXPECT_EQ(0u, SpeakerMask_ToPanBits(0x8 | 0x40 | 0x80));
    EXPECT_EQ(0x1u | 0x2 | 0x4 | 0x10 | 0x40, SpeakerMask_ToPanBits(0x3F));
    EXPECT_EQ(0x37u, SpeakerMask_FromPanBits(SpeakerMask_ToPanBits(0x3F)));
}

TEST(SpeakerLayouts, ColourBlendsAndSpeakerGains)
{
    EXPECT_EQ(RGB(0, 0, 0), Color_BlendByFraction(RGB(0, 0, 0), RGB(255, 255, 255), 0.0));
    // k = 127 of 256; the division truncates toward zero, downwards too.
    EXPECT_EQ(RGB(126, 126, 126), Color_BlendByFraction(RGB(0, 0, 0), RGB(255, 255, 255), 0.5));
    EXPECT_EQ(RGB(254, 1, 100), Color_BlendByFraction(RGB(0, 255, 100), RGB(255, 0, 100), 1.0));
    EXPECT_EQ(RGB(200, 200, 200), Color_BlendByFraction(RGB(200, 200, 200), RGB(0, 0, 0), 2.0 / 255 + 1.0))
        << "k wraps at 256";
    // A speaker shows the mean of its pair's two gains into it: a full-left source gives 0.5.
    struct { double x, y, center; double gains[5]; } const cases[] = {
        {-1.0, 1.0, 0.0, {0.5, 0, 0, 0, 0}},     // front left
        {1.0, -1.0, 0.0, {0, 0, 0.5, 0, 0}},     // rear right
        {-1.0, -1.0, 0.0, {0, 0, 0, 0.5, 0}},    // rear left
    };
    for (const auto& c : cases) {
        double g[5];
        SurroundPanner_SpeakerGains(g, c.x, c.y, c.center, PANTYPE_CONSTANTPOWER, 0x37);
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(c.gains[i], g[i], 1e-5) << c.x << "," << c.y << " speaker " << i;
    }
    // A switched-off speaker gets nothing.
    double g[5];
    SurroundPanner_SpeakerGains(g, -1.0, 1.0, 0.0, PANTYPE_CONSTANTPOWER, 0x37 & ~0x1);
    EXPECT_NEAR(0.0, g[0], 1e-6);
}

class SurroundPanner : public BusRowsFrame {
protected:
    void SetUp() override
    {
        BusRowsFrame::SetUp();
        InstallEngineHooks();
        project_->audio.nMasterMode = NKMIXER_51;
        project_->audio.dwMasterChannels = 6;
        ASSERT_EQ(NK_S_OK, Track_Create(&track_, project_, TRACKTYPE_AUDIO, -1, L"Dialogue"));
        track_->block.audio.nSpeakerMask = 0x3F;
        TrackView_Relayout(View());
        Flush();
        SetPlainRows({50, 50, 50, 50, 50});
        g_SurroundPannerPopup = [](HMENU, UINT, int, int, HWND) -> UINT { return s_MenuAnswer; };
    }
    void TearDown() override
    {
        if (SurroundPanner_GetWindow())
            SurroundPanner_Show(frame_, 1);
        Pump();
        g_SurroundPannerPopup = nullptr;
        project_->audio.nMasterMode = NKMIXER_STEREO;
        BusRowsFrame::TearDown();
    }

    // The panner's own window: its dock item's frame while it floats.
    static HWND Top(HWND w)
    {
        HWND top = GetAncestor(w, GA_ROOT);
        return top && !(GetWindowLongW(w, GWL_STYLE) & WS_CHILD) ? top : w;
    }
    static HWND Panner() { return SurroundPanner_GetWindow(); }
    static HWND Control(int id) { return GetDlgItem(Panner(), id); }
    static bool Shown(int id) { return Control(id) && IsWindowVisible(Control(id)); }
    static float Value(CParamSet* set, int32_t type) { return set->GetValue(type, 0); }
    CParamSet* TrackParams() { return static_cast<CParamSet*>(track_->pParamSet); }
    CParamSet* RowParams(int row) { return BusTrack_GetRow(project_, row, 1)->GetParamSet(); }
    tMIXERSTRIP* Strip(int row) { return BusTrack_GetStripForRow(project_, row, 1); }
    uint32_t UndoCount() { return UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_))); }
    int32_t TopKind()
    {
        int32_t kind = 0;
        UndoStack_GetTopEditKind(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_)), &kind);
        return kind;
    }
    void Undo()
    {
        ASSERT_EQ(NK_S_OK, UndoHistory_Run(project_, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
        Flush();
    }
    // A drag on the field from one position to another, as the mouse sends it.
    void DragField(double x0, double y0, double x1, double y1)
    {
        HWND f = Control(PANNERID_FIELD);
        const POINT a = PanField_PointOfPos(f, x0, y0), b = PanField_PointOfPos(f, x1, y1);
        SendMessageW(f, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(a.x, a.y));
        for (int i = 1; i <= 4; ++i)
            SendMessageW(f, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(a.x + (b.x - a.x) * i / 4, a.y + (b.y - a.y) * i / 4));
        SendMessageW(f, WM_LBUTTONUP, 0, MAKELPARAM(b.x, b.y));
        Flush();
    }
    void ClickPlace(uint32_t bit)
    {
        HWND f = Control(PANNERID_FIELD);
        const POINT p = PanField_PointOfPlace(f, bit);
        SendMessageW(f, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
        SendMessageW(f, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
        Flush();
    }
    // A slider dragged by its thumb to a position and let go: the press, the drag, the release.
    void Slide(int id, int pos)
    {
        HWND s = Control(id);
        SendMessageW(Panner(), WM_HSCROLL, MAKEWPARAM(NKTRACK_SB_BEGIN, 0), reinterpret_cast<LPARAM>(s));
        SendMessageW(s, NKTRACK_SETPOS, 1, pos);
        SendMessageW(Panner(), WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 0), reinterpret_cast<LPARAM>(s));
        SendMessageW(Panner(), WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(s));
        Flush();
    }
    std::wstring Text(int id)
    {
        wchar_t t[64] = L"";
        GetWindowTextW(Control(id), t, 64);
        return t;
    }
    void OpenOnTrack()
    {
        ASSERT_EQ(NK_S_OK, SurroundPanner_OpenTrack(track_, nullptr, nullptr, 0));
        Flush();
        ASSERT_NE(nullptr, Panner());
    }

    static UINT s_MenuAnswer;
    tTRACK* track_ = nullptr;
};
UINT SurroundPanner::s_MenuAnswer = 0;

TEST_F(SurroundPanner, TheViewCommandShowsItEmptyAndTheMenuClosesIt)
{
    SendMessageW(frame_, WM_COMMAND, MAKEWPARAM(ID_VIEW_SURROUND_PANNER, 1), 0);   // a key binding
    Flush();
    ASSERT_NE(nullptr, Panner());
    ASSERT_NE(nullptr, SurroundPanner_GetTarget());
    EXPECT_EQ(PANNERTARGET_NONE, SurroundPanner_GetTarget()->kind);
    for (int id = PANNERID_FIELD; id <= PANNERID_SMOOTHVALUE; ++id)
        EXPECT_FALSE(Shown(id)) << id;
    EXPECT_FALSE(Shown(PANNERID_TOOLBAR));
    // From the menu it closes.
    SendMessageW(frame_, WM_COMMAND, MAKEWPARAM(ID_VIEW_SURROUND_PANNER, 0), 0);
    Flush();
    EXPECT_EQ(nullptr, Panner());
}

TEST_F(SurroundPanner, TheRecordLivesOnTheSlotsItemAndClosingTwiceLeavesNothing)
{
    ASSERT_NO_FATAL_FAILURE(OpenOnTrack());
    tDOCKITEM* item = WindowHook_DockItemOfSlot(12);
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(Panner(), WindowHook_DockItemWindow(item));
    EXPECT_NE(nullptr, WindowHook_DockItemData(item)) << "the item holds the panner's record";
    EXPECT_EQ(PANNERTARGET_TRACK, SurroundPanner_GetTarget()->kind) << "the opener's target reached the record";
    SurroundPanner_Show(frame_, 1);
    Flush();
    EXPECT_EQ(nullptr, Panner());
    EXPECT_EQ(nullptr, WindowHook_DockItemOfSlot(12));
    // Opened and closed again, the item and what the panner held are freed.
    const int32_t live = Mem_GetLiveCount();
    ASSERT_NO_FATAL_FAILURE(OpenOnTrack());
    SurroundPanner_Show(frame_, 1);
    Flush();
    EXPECT_EQ(nullptr, Panner());
    EXPECT_EQ(nullptr, SurroundPanner_GetTarget());
    EXPECT_EQ(live, Mem_GetLiveCount());
}

TEST_F(SurroundPanner, ATrackDragIsOneStepAndTheFieldShowsTheLayout)
{
    OpenOnTrack();
    const tPANNERTARGET* t = SurroundPanner_GetTarget();
    EXPECT_EQ(PANNERTARGET_TRACK, t->kind);
    EXPECT_EQ(track_, t->target);
    for (int id : {PANNERID_FIELD, PANNERID_CENTERLABEL, PANNERID_CENTER, PANNERID_CENTERVALUE})
        EXPECT_TRUE(Shown(id)) << id;
    EXPECT_FALSE(Shown(PANNERID_SMOOTH)) << "smoothness is automation's";
    tPANFIELDPOS pos = {};
    SendMessageW(Control(PANNERID_FIELD), PANFM_GETPOS, 0, reinterpret_cast<LPARAM>(&pos));
    EXPECT_EQ((int32_t)SpeakerMask_ToPanBits(0x3F), pos.bits);
    const uint32_t steps = UndoCount();
    DragField(0, 0, -1, 1);
    EXPECT_FLOAT_EQ(-1.0f, Value(TrackParams(), PARAM_PAN_STATIC));
    EXPECT_FLOAT_EQ(1.0f, Value(TrackParams(), PARAM_SURROUNDY_STATIC));
    EXPECT_EQ(steps + 1, UndoCount());
    EXPECT_EQ(nullptr, GetCapture());
    DragField(-1, 1, 1, -1);
    EXPECT_FLOAT_EQ(1.0f, Value(TrackParams(), PARAM_PAN_STATIC));
    EXPECT_FLOAT_EQ(-1.0f, Value(TrackParams(), PARAM_SURROUNDY_STATIC));
    EXPECT_EQ(steps + 2, UndoCount());
    // Undo reads the track back as a new record: the window follows it.
    Undo();
    track_ = static_cast<tTRACK**>(Project_GetTracks(project_)->pItems)[0];
    EXPECT_FLOAT_EQ(-1.0f, Value(TrackParams(), PARAM_PAN_STATIC));
    EXPECT_EQ(track_, SurroundPanner_GetTarget()->target);
    EXPECT_FLOAT_EQ(-1.0f, SurroundPanner_GetState()->x);
    // Left/right only: the front-back value stays.
    SendMessageW(Control(PANNERID_FIELD), WM_KEYUP, 'X', 0);
    EXPECT_EQ(1, SendMessageW(Control(PANNERID_FIELD), PANFM_GETMOVEMODE, 0, 0));
    DragField(-1, 1, 0.5, -0.5);
    EXPECT_NEAR(0.5f, Value(TrackParams(), PARAM_PAN_STATIC), 0.05);
    EXPECT_FLOAT_EQ(1.0f, Value(TrackParams(), PARAM_SURROUNDY_STATIC));
    // X again: free; then Y: front/back only.
    SendMessageW(Control(PANNERID_FIELD), WM_KEYUP, 'X', 0);
    EXPECT_EQ(0, SendMessageW(Control(PANNERID_FIELD), PANFM_GETMOVEMODE, 0, 0));
    SendMessageW(Control(PANNERID_FIELD), WM_KEYUP, 'Y', 0);
    EXPECT_EQ(2, SendMessageW(Control(PANNERID_FIELD), PANFM_GETMOVEMODE, 0, 0));
    // The toolbar's button cycles on.
    SendMessageW(Panner(), WM_COMMAND, PANNERCMD_MOVEY, 0);
    EXPECT_EQ(0, SendMessageW(Control(PANNERID_FIELD), PANFM_GETMOVEMODE, 0, 0));
}

TEST_F(SurroundPanner, CentreAndSmoothnessSlidersAreAStepEach)
{
    OpenOnTrack();
    uint32_t steps = UndoCount();
    Slide(PANNERID_CENTER, -60);
    EXPECT_NEAR(pow(10.0, -60 / 200.0), Value(TrackParams(), PARAM_CENTER_STATIC), 1e-5);
    EXPECT_EQ(L"-6.0 dB", Text(PANNERID_CENTERVALUE));
    EXPECT_EQ(steps + 1, UndoCount());
    // The lowest position stores no centre at all.
    Slide(PANNERID_CENTER, -600);
    EXPECT_FLOAT_EQ(0.0f, Value(TrackParams(), PARAM_CENTER_STATIC));
    EXPECT_EQ(L"-Inf. dB", Text(PANNERID_CENTERVALUE));
    EXPECT_EQ(steps + 2, UndoCount());
    // The keys step the kernel trackbar by one tenth of a dB, ten with the page keys; each is a step.
    SendMessageW(Control(PANNERID_CENTER), WM_KEYDOWN, VK_RIGHT, 0);
    Flush();
    EXPECT_EQ(L"-59.9 dB", Text(PANNERID_CENTERVALUE));
    SendMessageW(Control(PANNERID_CENTER), WM_KEYDOWN, VK_PRIOR, 0);
    Flush();
    EXPECT_EQ(L"-58.9 dB", Text(PANNERID_CENTERVALUE));
    EXPECT_EQ(steps + 4, UndoCount());
    Slide(PANNERID_CENTER, -600);
    steps += 3;
    // A release that changed nothing is no step.
    SendMessageW(Panner(), WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(Control(PANNERID_CENTER)));
    EXPECT_EQ(steps + 2, UndoCount());
    // Smoothness shows with automation values: p is stored as p / 100 + 0.000005 and read back as p.
    track_->dwFlags |= TRKF_AUTOMATIONUI;
    SurroundPanner_Refresh(1);
    Flush();
    ASSERT_TRUE(Shown(PANNERID_SMOOTH));
    EXPECT_EQ(0, SendMessageW(Control(PANNERID_CENTER), NKTRACK_GETMAX, 0, 0)) << "no boost on automation";
    steps = UndoCount();
    for (int p : {37, 100, 1}) {
        Slide(PANNERID_SMOOTH, p);
        EXPECT_NEAR(std::min(1.0, p * 0.01 + 0.000005), SurroundPanner_GetState()->smoothness, 1e-7) << p;
        EXPECT_EQ(p, (int)(Value(TrackParams(), PARAM_SMOOTHNESS) * 100.0f)) << p;
        EXPECT_EQ(std::to_wstring(p) + L" %", Text(PANNERID_SMOOTHVALUE));
        EXPECT_EQ(p, SendMessageW(Control(PANNERID_SMOOTH), NKTRACK_GETPOS, 0, 0));
    }
    EXPECT_EQ(steps + 3, UndoCount());
}

TEST_F(SurroundPanner, ASpeakerSwitchedOffKeepsTheLfeAndIsAStep)
{
    OpenOnTrack();
    const uint32_t steps = UndoCount();
    const float x = Value(TrackParams(), PARAM_PAN_STATIC);
    ClickPlace(0x4);   // the front right place
    EXPECT_EQ(0x3F & ~0x2, track_->block.audio.nSpeakerMask);
    EXPECT_EQ(steps + 1, UndoCount());
    EXPECT_EQ(96, TopKind()) << "Track Surround Pan Speaker Mutes";
    EXPECT_FLOAT_EQ(x, Value(TrackParams(), PARAM_PAN_STATIC)) << "no position written";
    ClickPlace(0x4);
    EXPECT_EQ(0x3F, track_->block.audio.nSpeakerMask);
    EXPECT_EQ(steps + 2, UndoCount());
    // The last speaker of the layout stays on.
    track_->block.audio.nSpeakerMask = 0x1 | 0x8;
    SurroundPanner_Refresh(0);
    ClickPlace(0x1);
    EXPECT_EQ(0x9, track_->block.audio.nSpeakerMask);
    EXPECT_EQ(steps + 2, UndoCount());
}

TEST_F(SurroundPanner, LfeOnlyHidesTheControlsAndTheModelMenuSetsTheModel)
{
    OpenOnTrack();
    SendMessageW(Panner(), WM_COMMAND, PANNERCMD_LFEOFF, 0);
    Flush();
    EXPECT_EQ(0x8, track_->block.audio.nSpeakerMask);
    EXPECT_TRUE(SurroundPanner_GetTarget()->lfeOnly);
    EXPECT_FALSE(Shown(PANNERID_FIELD));
    EXPECT_FALSE(Shown(PANNERID_CENTER));
    // LFE only: the models are greyed and a choice changes nothing.
    s_MenuAnswer = (UINT)PANNERCMD_MODEL_FIRST + (UINT)PANTYPE_FILM;
    SendMessageW(Panner(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Panner()), MAKELPARAM(100, 100));
    EXPECT_NE(PANTYPE_FILM, track_->block.audio.nPanType);
    SendMessageW(Panner(), WM_COMMAND, PANNERCMD_LFEON, 0);
    Flush();
    EXPECT_EQ(g_Prefs.defaultSpeakerMask, track_->block.audio.nSpeakerMask);
    EXPECT_TRUE(Shown(PANNERID_FIELD));
    const uint32_t steps = UndoCount();
    SendMessageW(Panner(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Panner()), MAKELPARAM(100, 100));
    EXPECT_EQ(PANTYPE_FILM, track_->block.audio.nPanType);
    EXPECT_EQ(steps + 1, UndoCount());
    EXPECT_EQ(90, TopKind()) << "Track Pan Type Change";
    // Film: a stored position outside the circle is shown on it.
    TrackParams()->SetValue(PARAM_PAN_STATIC, 0, 0, 1.0f);
    TrackParams()->SetValue(PARAM_SURROUNDY_STATIC, 0, 0, 1.0f);
    SurroundPanner_Refresh(0);
    tPANFIELDPOS pos = {};
    SendMessageW(Control(PANNERID_FIELD), PANFM_GETPOS, 0, reinterpret_cast<LPARAM>(&pos));
    EXPECT_NEAR(sqrt(0.5), pos.x, 1e-6);
    EXPECT_NEAR(sqrt(0.5), pos.y, 1e-6);
    // Outside surround the menu does nothing.
    project_->audio.nMasterMode = NKMIXER_STEREO;
    s_MenuAnswer = PANNERCMD_MODEL_FIRST;
    SendMessageW(Panner(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Panner()), MAKELPARAM(100, 100));
    EXPECT_EQ(PANTYPE_FILM, track_->block.audio.nPanType);
    project_->audio.nMasterMode = NKMIXER_51;
}

TEST_F(SurroundPanner, AutomationValuesAreWrittenAtTheTransportPosition)
{
    track_->dwFlags |= TRKF_AUTOMATIONUI;
    ASSERT_EQ(NK_S_OK, SurroundPanner_OpenTrack(track_, nullptr, nullptr, 1));
    Flush();
    EXPECT_TRUE(SurroundPanner_GetTarget()->showAutomation);
    DragField(0, 0, 0.5, 0.5);
    const int64_t at = ParamSet_TransportPosition();
    for (int32_t kind : {ENVKIND_PAN, ENVKIND_SURROUNDPAN}) {
        tENVELOPE* e = EnvelopeSet_Find(&track_->envelopes, kind);
        ASSERT_NE(nullptr, e) << kind;
        bool found = false;
        for (int32_t i = 0; i < Envelope_GetCount(e); ++i)
            found = found || Envelope_Points(e)[i].nTime == at;
        EXPECT_TRUE(found) << kind;
    }
    EXPECT_NEAR(0.5f, Value(TrackParams(), PARAM_PAN), 0.05);
    // Reading automation: shown, not editable.
    TrackParams()->SetAutomationState(AUTOSTATE_READ);
    SurroundPanner_Refresh(0);
    EXPECT_FALSE(IsWindowEnabled(Control(PANNERID_CENTER)));
    TrackParams()->SetAutomationState(AUTOSTATE_OFF);
}

TEST_F(SurroundPanner, ABusDragSpeakersAndTheHeaderOpener)
{
    ASSERT_EQ(NK_S_OK, SurroundPanner_OpenBus(Strip(2), nullptr, nullptr, 0));
    Flush();
    EXPECT_EQ(PANNERTARGET_STRIP, SurroundPanner_GetTarget()->kind);
    uint32_t steps = UndoCount();
    DragField(0, 0, -1, -1);
    EXPECT_FLOAT_EQ(-1.0f, Value(RowParams(2), PARAM_PAN_STATIC));
    EXPECT_FLOAT_EQ(-1.0f, Value(RowParams(2), PARAM_SURROUNDY_STATIC));
    EXPECT_FLOAT_EQ(0.0f, Value(RowParams(3), PARAM_PAN_STATIC)) << "the other buses keep theirs";
    EXPECT_EQ(steps + 1, UndoCount());
    EXPECT_EQ(EDITKIND_BUSSURROUNDPAN, TopKind());
    // A speaker off: the strip's mask, its LFE bit kept, as one step; undo brings it back.
    const int32_t before = MixerStrip_GetSpeakerMask(Strip(2));
    EXPECT_EQ(MixerStrip_SetSpeakerMutes(project_, Strip(2), before | 0x8), 1);
    steps = UndoCount();
    ClickPlace(0x4);   // the front right place (the puck sits on the rear left one)
    EXPECT_EQ((before | 0x8) & ~0x2, MixerStrip_GetSpeakerMask(Strip(2)));
    EXPECT_EQ(steps + 1, UndoCount());
    EXPECT_EQ(556, TopKind()) << "Bus Surround Pan Speaker Mutes";
    EXPECT_EQ(0, MixerStrip_SetSpeakerMutes(project_, Strip(2), ((before | 0x8) & ~0x2) & ~0x8))
        << "the same speakers again: no step";
    Undo();
    EXPECT_EQ(before | 0x8, MixerStrip_GetSpeakerMask(Strip(2)));
    // LFE only on the strip, and back.
    SendMessageW(Panner(), WM_COMMAND, PANNERCMD_LFEOFF, 0);
    Flush();
    EXPECT_TRUE(MixerStrip_IsLfeOnly(Strip(2)));
    EXPECT_FALSE(Shown(PANNERID_FIELD));
    SendMessageW(Panner(), WM_COMMAND, PANNERCMD_LFEON, 0);
    Flush();
    EXPECT_FALSE(MixerStrip_IsLfeOnly(Strip(2)));
    // The track header's panner item and button 3 open it on the track.
    EXPECT_EQ(1, TrackList_SurroundPanCommand(View(), track_, SURROUNDCMD_PANNER));
    EXPECT_EQ(track_, SurroundPanner_GetTarget()->target);
    ASSERT_EQ(NK_S_OK, SurroundPanner_OpenBus(Strip(3), nullptr, nullptr, 0));
    EXPECT_EQ(NK_S_OK, TrackList_PressTrackButton(View(), track_, 3, 1));
    EXPECT_EQ(track_, SurroundPanner_GetTarget()->target);
}

TEST_F(SurroundPanner, TheTargetGoesWithItsTrackAndWithTheProject)
{
    OpenOnTrack();
    ASSERT_EQ(NK_S_OK, Track_Remove(project_, track_, 1));
    Flush();
    EXPECT_EQ(PANNERTARGET_NONE, SurroundPanner_GetTarget()->kind);
    EXPECT_FALSE(Shown(PANNERID_FIELD));
    ASSERT_EQ(NK_S_OK, SurroundPanner_OpenBus(Strip(2), nullptr, nullptr, 0));
    tPROJECT* other = Project_Create();
    ASSERT_NE(nullptr, other);
    App_SetCurrentProject(other);
    Flush();
    EXPECT_EQ(PANNERTARGET_NONE, SurroundPanner_GetTarget()->kind);
    App_SetCurrentProject(project_);
    Flush();
    Project_Destroy(other);
    // A bus that no longer pans in surround empties the window at its next refresh.
    ASSERT_EQ(NK_S_OK, SurroundPanner_OpenBus(Strip(2), nullptr, nullptr, 0));
    project_->audio.nMasterMode = NKMIXER_STEREO;
    SurroundPanner_Refresh(1);
    EXPECT_EQ(PANNERTARGET_NONE, SurroundPanner_GetTarget()->kind);
    project_->audio.nMasterMode = NKMIXER_51;
}

// The window's texts are the string table's: the labels, the tooltips, the header's suffixes, the
// empty texts and the pan models' names.
TEST_F(SurroundPanner, ItsTextsComeFromTheStringTable)
{
    track_->dwFlags |= TRKF_AUTOMATIONUI;
    ASSERT_EQ(NK_S_OK, SurroundPanner_OpenTrack(track_, nullptr, nullptr, 1));
    Flush();
    EXPECT_EQ(L"&Center:", Text(PANNERID_CENTERLABEL));
    EXPECT_EQ(L"&Smoothness:", Text(PANNERID_SMOOTHLABEL));
    Slide(PANNERID_SMOOTH, 37);
    EXPECT_EQ(L"37 %", Text(PANNERID_SMOOTHVALUE));
    const struct {
        int command;
        const wchar_t* tip;
    } tips[] = {
        {PANNERCMD_MOVEFREE, L"Move Freely (X or Y)"}, {PANNERCMD_MOVEX, L"Move left/right only (X)"},
        {PANNERCMD_MOVEY, L"Move front/back only (Y)"}, {PANNERCMD_LFEON, L"LFE Only"},
        {PANNERCMD_LFEOFF, L"LFE Only"},                {PANNERID_FIELD, L""},
    };
    for (const auto& t : tips) {
        NMTTDISPINFOW di = {};
        di.hdr.hwndFrom = Panner();
        di.hdr.idFrom = t.command;
        di.hdr.code = TTN_GETDISPINFOW;
        SendMessageW(Panner(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&di));
        EXPECT_EQ(t.tip, std::wstring(di.lpszText ? di.lpszText : L"")) << t.command;
    }
    const struct {
        UINT id;
        const wchar_t* text;
    } strings[] = {
        {IDS_PANNER_TRIM, L"(Trim)"},
        {IDS_PANNER_AUTOMATION, L"(Automation)"},
        {IDS_PANNER_NO_TARGET, L"No Panner Selected"},
        {IDS_PANNER_NO_SURROUND, L"No Surround Project"},
        {IDS_PANNER_TITLE, L"Surround Panner"},
        {IDS_PANNER_LFE, L"LFE"},
        {IDS_PANNER_MODEL_FIRST + 0, L"Add Channels (0 dB Center)"},
        {IDS_PANNER_MODEL_FIRST + 1, L"Constant Power"},
        {IDS_PANNER_MODEL_FIRST + 2, L"Balance (0 dB Center)"},
        {IDS_PANNER_MODEL_FIRST + 3, L"Balance (-3 dB Center)"},
        {IDS_PANNER_MODEL_FIRST + 4, L"Balance (-6 dB Center)"},
        {IDS_PANNER_MODEL_FIRST + 5, L"Film"},
    };
    for (const auto& c : strings) {
        wchar_t text[64] = L"";
        WindowHook_LoadString(c.id, text, 64);
        EXPECT_EQ(std::wstring(c.text), text) << c.id;
    }
}

// F1 pops up the topic of the control's row or of the toolbar button under the pointer; the field
// and the rest of the window get the window's topic. Every topic is in the shipped help file.
TEST_F(SurroundPanner, F1PopsUpTheTopicOfTheRowOrButtonUnderThePointer)
{
    track_->dwFlags |= TRKF_AUTOMATIONUI;
    ASSERT_EQ(NK_S_OK, SurroundPanner_OpenTrack(track_, nullptr, nullptr, 1));
    HWND top = Top(Panner());
    SetWindowPos(top, HWND_TOP, 40, 40, 320, 420, SWP_SHOWWINDOW);
    Flush();
    HWND toolbar = Control(PANNERID_TOOLBAR);
    ASSERT_NE(nullptr, toolbar);
    auto help = [&](HWND item, int id, POINT at) {
        const std::vector<int32_t> topics = helptest::SendHelp(Panner(), item, id, at);
        return topics.size() == 1 ? topics[0] : -1;
    };
    auto button = [&](int command) {
        RECT r = {};
        SendMessageW(toolbar, TB_GETRECT, command, reinterpret_cast<LPARAM>(&r));
        POINT pt = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(toolbar, &pt);
        return help(toolbar, PANNERID_TOOLBAR, pt);
    };
    const struct {
        int control;
        int32_t topic;
    } controls[] = {
        {PANNERID_FIELD, 47005},      {PANNERID_CENTERLABEL, 47020}, {PANNERID_CENTER, 47020},
        {PANNERID_CENTERVALUE, 47020}, {PANNERID_SMOOTHLABEL, 47025}, {PANNERID_SMOOTH, 47025},
        {PANNERID_SMOOTHVALUE, 47025},
    };
    for (const auto& c : controls)
        EXPECT_EQ(c.topic, help(Control(c.control), c.control, POINT{0, 0})) << c.control;
    // The buttons shown: the free move mode and LFE only off; then the x-only mode.
    EXPECT_EQ(47010, button(PANNERCMD_MOVEFREE));
    EXPECT_EQ(47015, button(PANNERCMD_LFEOFF));
    SendMessageW(Panner(), WM_COMMAND, PANNERCMD_MOVEFREE, 0);
    Flush();
    EXPECT_EQ(47010, button(PANNERCMD_MOVEX));
    // Off every button: the window's own topic.
    POINT outside = {-5000, -5000};
    EXPECT_EQ(47005, help(toolbar, PANNERID_TOOLBAR, outside));
    for (int32_t topic : {47005, 47010, 47015, 47020, 47025}) {
        wchar_t title[128] = L"";
        EXPECT_EQ(NKHELP_FOUND, NkHelp_GetTopicText(nullptr, topic, title, 128, nullptr, 0)) << topic;
        EXPECT_NE(0, title[0]) << topic;
    }
}

// Floating, the window sizes itself to its content when asked: a field of 18 text heights, then,
// asked again at that width, of 27.
TEST_F(SurroundPanner, AFloatingPannerFitsItsContent)
{
    OpenOnTrack();
    ASSERT_FALSE(GetWindowLongW(Panner(), GWL_STYLE) & WS_CHILD) << "the tests' panner floats";
    const int h = std::max<int>(8, NkGetUIFontSize(100).cy);
    auto client = [&] {
        RECT r = {};
        GetClientRect(Panner(), &r);
        return r;
    };
    SendMessageW(Panner(), PANNERMSG_FIT, 0, 0);
    Flush();
    const RECT first = client();
    EXPECT_EQ(18 * h + 8, first.right);
    SendMessageW(Panner(), PANNERMSG_FIT, 0, 0);
    Flush();
    const RECT second = client();
    EXPECT_EQ(27 * h + 8, second.right);
    EXPECT_EQ(9 * h, second.bottom - first.bottom) << "the header and slider rows keep their height";
    EXPECT_GT(first.bottom, 18 * h) << "the field's side and the rows";
    // The field is laid out in the new size: a square below the header.
    RECT field = {};
    GetWindowRect(Control(PANNERID_FIELD), &field);
    EXPECT_EQ(field.right - field.left, field.bottom - field.top);
}

// A strip target's header shows the strip's badge before its name; a track's does not.
TEST_F(SurroundPanner, AStripsHeaderShowsItsBadge)
{
    const int h = NkGetUIFontSize(100).cy;
    const RECT badge = SurroundPanner_BadgeRect(h >= 23 ? h + 2 : 25);
    ASSERT_GT(badge.right - badge.left, 2);
    auto centre = [&] {
        RedrawWindow(Panner(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        HDC dc = GetDC(Panner());
        const COLORREF c = GetPixel(dc, (badge.left + badge.right) / 2, (badge.top + badge.bottom) / 2);
        ReleaseDC(Panner(), dc);
        return c;
    };
    ASSERT_EQ(NK_S_OK, SurroundPanner_OpenBus(Strip(2), nullptr, nullptr, 0));
    SetWindowPos(Top(Panner()), HWND_TOP, 40, 40, 320, 420, SWP_SHOWWINDOW);
    Flush();
    EXPECT_EQ(RGB(40, 140, 90), centre());
    OpenOnTrack();
    EXPECT_NE(RGB(40, 140, 90), centre());
}

TEST_F(SurroundPanner, Picture)
{
    const char* shot = getenv("TOVIN_PANNER_SHOT");
    if (!shot || !*shot)
        GTEST_SKIP() << "TOVIN_PANNER_SHOT names the picture";
    // An automation path through four positions, the cursor between the second and third.
    const int64_t second = 10000000LL;
    {
        CProjectLock hold(project_, 1);
        const int32_t l = ENVCURVE_LINEAR;
        const tNKENVELOPE_PT x[4] = {{0, -0.8f, l, {}, 0, 0}, {2 * second, -0.3f, l, {}, 0, 0},
                                     {4 * second, 0.4f, l, {}, 0, 0}, {6 * second, 0.7f, l, {}, 0, 0}};
        const tNKENVELOPE_PT y[4] = {{0, -0.6f, l, {}, 0, 0}, {2 * second, 0.5f, l, {}, 0, 0},
                                     {4 * second, 0.6f, l, {}, 0, 0}, {6 * second, -0.4f, l, {}, 0, 0}};
        const tNKENVELOPE_PT one[1] = {{0, 0.5f, 0, {}, 0, 0}};
        tENVELOPESET* set = &track_->envelopes;
        ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(set, 0, ENVSET_SPAN_TRACK, -1, 1, 0, ENVKIND_PAN, 4, x));
        ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(set, 0, ENVSET_SPAN_TRACK, -1, 1, 0, ENVKIND_SURROUNDPAN, 4, y));
        ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(set, 0, ENVSET_SPAN_TRACK, 0, 1, 0, ENVKIND_CENTER, 1, one));
        ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(set, 0, ENVSET_SPAN_TRACK, 0, 1, 0, ENVKIND_SMOOTHNESS, 1, one));
    }
    track_->dwFlags |= TRKF_AUTOMATIONUI;
    track_->block.audio.nPanType = PANTYPE_CONSTANTPOWER;
    TrackParams()->SetAutomationState(AUTOSTATE_WRITE);
    TrackView_SetCursor(View(), 3 * second, 0);
    ASSERT_EQ(NK_S_OK, SurroundPanner_OpenTrack(track_, nullptr, nullptr, 1));
    HWND top = Top(Panner());
    SetWindowPos(top, HWND_TOP, 40, 40, 320, 420, SWP_SHOWWINDOW);
    Flush();
    SurroundPanner_Refresh(1);
    RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
    Pump();
    frametest::WriteWindowShot(top, "TOVIN_PANNER_SHOT");
}

} // namespace
