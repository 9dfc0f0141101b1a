// The bus rows' heights by steps, minimise and maximise, the commands of a focused bus row and the
// keys that reach the bus rows from the headers' column and the track area.
#include "bus_rows_fixture.h"

#include "include/envelope.h"
#include "model/bus_strips.h"
#include "model/envelope_set.h"
#include "model/param_set.h"
#include "editing/event_menu.h"
#include "editing/tools.h"
#include "model/project_lock.h"
#include "model/bus_routing.h"
#include "persist/undo_buffer.h"
#include "model/track.h"
#include "model/video_fx.h"
#include "nkplugin.h"
#include "nkvideofx.h"
#include "resources/command_ids.h"
#include "persist/undo_buffer.h"
#include "tracks/bus_keyframes.h"
#include "tracks/keyframes/keyframe_strip.h"
#include "view_picture.h"
#include "tracks/header_sliders.h"
#include "tracks/strip_menus.h"
#include "audio/mix/audio_pan.h"
#include "tracks/tracks.h"

namespace {

// The menu the headers last showed, and the command a test answers with.
struct tMENUSEEN {
    std::vector<UINT> ids, checked, greyed;
    wchar_t panText[64] = {};
    UINT answer = 0;
} s_Menu;

void CollectItems(HMENU menu)
{
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            CollectItems(sub);
            continue;
        }
        const UINT id = GetMenuItemID(menu, i);
        if (id == 0 || id == (UINT)-1)
            continue;
        s_Menu.ids.push_back(id);
        if (id == BUSCMD_PANENVELOPE)
            GetMenuStringW(menu, id, s_Menu.panText, 64, MF_BYCOMMAND);
        const UINT state = GetMenuState(menu, id, MF_BYCOMMAND);
        if (state & MF_CHECKED)
            s_Menu.checked.push_back(id);
        if (state & MF_GRAYED)
            s_Menu.greyed.push_back(id);
    }
}

UINT AnswerMenu(HMENU menu, UINT, int, int, HWND)
{
    s_Menu.ids.clear();
    s_Menu.checked.clear();
    s_Menu.greyed.clear();
    CollectItems(menu);
    return s_Menu.answer;
}

bool Has(const std::vector<UINT>& ids, UINT id)
{
    for (UINT i : ids)
        if (i == id)
            return true;
    return false;
}

TEST(BusHeightSteps, TheSequenceUnderAShownHeight)
{
    // H = 600: 600 450 300 200 150 120 100 85 75, then 64 56 48 40 32.
    // H = 150: 150 112, then 96 80 64 56 48 40 32.
    struct { int visible, direction, height, expected; } const cases[] = {
        {600, 0, 700, 600}, {600, 0, 600, 450}, {600, 0, 100, 85}, {600, 0, 64, 56}, {600, 0, 33, 32},
        {600, 0, 20, 32},   // none below: the lowest
        {600, 1, 100, 120}, {600, 1, 75, 85}, {600, 1, 30, 32}, {600, 1, 599, 600},
        {600, 1, 600, 600}, // none above: the shown height
        {150, 0, 112, 96}, {150, 1, 80, 96}, {150, 1, 112, 150}, {150, 0, 150, 112},
        {1000, 0, 71, 48}, {1000, 1, 48, 71}, {1000, 1, 90, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.visible << " " << c.direction << " " << c.height);
        EXPECT_EQ(c.expected, TrackList_HeightStep(c.visible, c.direction, c.height));
    }
}

class BusHeaders : public BusRowsFrame {
protected:
    void SetUp() override
    {
        BusRowsFrame::SetUp();
        InstallEngineHooks();
        g_Prefs.busTrackRulerHeight = 200;
        TrackView_Relayout(View());
        Flush();
        ASSERT_EQ(200, View()->busRows.span);
    }

    int Height(int row) { return BusTrack_GetRowHeight(View(), row); }
};

TEST_F(BusHeaders, ShiftAndTheArrowsStepEveryRowUntilTheyMaximiseOrMinimise)
{
    tTRACKVIEW* view = View();
    SetPlainRows({40, 40, 40, 40, 40}, 40);
    view->busRows.focusRow = 2;
    // The steps under 200: 200 150 100 64 56 48 40 32.
    const tTVPANE* rows = view->panes[TVP_BUSROWS];
    Click(rows->rect.left + 50, rows->rect.top + 6 + 40 + 40 + 5);
    ASSERT_EQ(TVP_BUSROWS, view->focusPane);
    ASSERT_EQ(2, view->busRows.focusRow);
    SetKeys(false, true, false);
    for (int expected : {48, 56, 64, 100, 150}) {
        SendMessageW(view->hwnd, WM_KEYDOWN, VK_UP, 0);
        for (int r = 0; r < BusTrack_ShownRowCount(view); ++r)
            EXPECT_EQ(expected, Height(r)) << r;
        EXPECT_FALSE(BusTrack_IsMaximised(view));
    }
    // The next step reaches the shown height: every row maximised, the focused one on top.
    SendMessageW(view->hwnd, WM_KEYDOWN, VK_UP, 0);
    EXPECT_TRUE(BusTrack_IsMaximised(view));
    EXPECT_EQ(200, Height(4));
    EXPECT_EQ(2, view->busRows.firstRow);
    // Down again: 150 for all, then down to the lowest step, and below it every row minimises.
    SendMessageW(view->hwnd, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_FALSE(BusTrack_IsMaximised(view));
    EXPECT_EQ(150, Height(1));
    for (int i = 0; i < 6; ++i)
        SendMessageW(view->hwnd, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(32, Height(3));
    SendMessageW(view->hwnd, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_TRUE(BusTrack_AreAllMinimized(view)) << "below the lowest step";
    for (int r = 0; r < BusTrack_ShownRowCount(view); ++r)
        EXPECT_EQ(24, Height(r)) << r;
    // Ctrl+Alt+Shift: a pixel at a time.
    SetKeys(false, false, false);
    SetPlainRows({40, 40, 40, 40, 40}, 40);
    SetKeys(true, true, true);
    SendMessageW(view->hwnd, WM_KEYDOWN, VK_UP, 0);
    EXPECT_EQ(41, Height(2));
    SendMessageW(view->hwnd, WM_KEYDOWN, VK_DOWN, 0);
    SendMessageW(view->hwnd, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(39, Height(0));
}

TEST_F(BusHeaders, MinimiseAndMaximiseCommandsOfARow)
{
    tTRACKVIEW* view = View();
    SetPlainRows({40, 60, 50, 40, 40});
    view->busRows.focusRow = 2;
    CBusTrackRow* bus = BusTrack_GetRow(project_, 2, 1);
    ASSERT_NE(nullptr, bus);
    // Minimise: the row minimises and keeps its height for coming back.
    BusTrack_HeaderCommand(view, nullptr, BUSCMD_MINIMISE, 0, nullptr);
    EXPECT_EQ(24, Height(2));
    EXPECT_EQ(60, bus->m_nHeight);
    EXPECT_EQ(50, Height(3)) << "the others stay";
    BusTrack_HeaderCommand(view, nullptr, BUSCMD_MINIMISE, 0, nullptr);
    EXPECT_EQ(60, Height(2));
    // Maximise: every row the shown height, the focused row on top; again restores them.
    BusTrack_HeaderCommand(view, nullptr, BUSCMD_MAXIMISE, 0, nullptr);
    EXPECT_TRUE(BusTrack_IsMaximised(view));
    EXPECT_EQ(view->busRows.span, Height(0));
    EXPECT_EQ(2, view->busRows.firstRow);
    BusTrack_LayoutRows(view);
    const tBUSROWRECT* top = BusTrack_GetRowRect(view, 2);
    ASSERT_NE(nullptr, top);
    EXPECT_EQ(view->panes[TVP_BUSROWS]->rect.top + 6, top->lane.top);
    BusTrack_HeaderCommand(view, nullptr, BUSCMD_MAXIMISE, 0, nullptr);
    EXPECT_FALSE(BusTrack_IsMaximised(view));
    EXPECT_EQ(50, Height(3));
    EXPECT_EQ(60, Height(2));
    // A minimised row maximises with the others and minimise while maximised minimises it.
    BusTrack_HeaderCommand(view, nullptr, BUSCMD_MINIMISE, 0, nullptr);
    BusTrack_HeaderCommand(view, nullptr, BUSCMD_MAXIMISE, 0, nullptr);
    EXPECT_FALSE(bus->m_bMinimised);
    BusTrack_HeaderCommand(view, nullptr, BUSCMD_MINIMISE, 0, nullptr);
    EXPECT_FALSE(BusTrack_IsMaximised(view));
    EXPECT_TRUE(bus->m_bMinimised);
}

TEST_F(BusHeaders, KeysReachAFocusedBusRowFromTheHeadersAndTheTrackArea)
{
    tTRACKVIEW* view = View();
    SetPlainRows({40, 40, 40, 40, 40}, 40);
    FocusRowByHeader(1);
    ASSERT_EQ(TVP_TRACKLIST, view->focusPane);
    // Keys in the headers' column: the arrows move the focus, Ctrl+Shift resizes.
    SendMessageW(view->hwnd, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(2, view->busRows.focusRow);
    SetKeys(true, true, false);
    SendMessageW(view->hwnd, WM_KEYDOWN, VK_UP, 0);
    SetKeys(false, false, false);
    EXPECT_EQ(48, Height(3));
    EXPECT_EQ(2, view->busRows.focusRow);
    // Key commands pass the track area on to the bus rows.
    EXPECT_NE(0, TrackView_KeyDispatchCommand(view, BUSKEY_MINHEIGHT, 0, 0));
    EXPECT_TRUE(BusTrack_AreAllMinimized(view));
    TrackView_KeyDispatchCommand(view, BUSKEY_MINHEIGHT, 0, 0);
    EXPECT_FALSE(BusTrack_AreAllMinimized(view)) << "it toggles";
    EXPECT_EQ(48, Height(1));
    TrackView_KeyDispatchCommand(view, BUSKEY_MINHEIGHT, 0, 0);
    TrackView_KeyDispatchCommand(view, BUSKEY_MAXHEIGHT, 0, 0);
    for (int r = 1; r < BusTrack_ShownRowCount(view); ++r)
        EXPECT_EQ(48, Height(r)) << r;
    TrackView_KeyDispatchCommand(view, BUSKEY_DEFAULTHEIGHT, 0, 0);
    EXPECT_EQ(g_Prefs.defaultAudioTrackHeight, Height(4));

    // Mute and the envelope commands act on the focused bus.
    CBusTrackRow* bus = BusTrack_GetRow(project_, 2, 1);
    ASSERT_NE(nullptr, bus);
    CParamSet* params = bus->GetParamSet();
    ASSERT_EQ(0.0f, params->GetValue(PARAM_MUTE_STATIC, 0));
    TrackView_KeyDispatchCommand(view, BUSCMD_TOGGLEMUTE, 0, 0);
    EXPECT_EQ(1.0f, params->GetValue(PARAM_MUTE_STATIC, 0));
    TrackView_KeyDispatchCommand(view, BUSCMD_TOGGLEMUTE, 0, 0);
    EXPECT_EQ(0.0f, params->GetValue(PARAM_MUTE_STATIC, 0));
    TrackView_KeyDispatchCommand(view, BUSKEY_VIEWVOLUME, 0, 0);
    EXPECT_NE(nullptr, EnvelopeSet_Find(&bus->m_envelopes, ENVKIND_VOLUME));
    TrackView_KeyDispatchCommand(view, BUSKEY_VIEWVOLUME, 0, 0);
    EXPECT_NE(nullptr, EnvelopeSet_Find(&bus->m_envelopes, ENVKIND_VOLUME)) << "without Shift it stays";
    TrackView_KeyDispatchCommand(view, BUSCMD_VOLUMEENVELOPE, 0, 0);
    EXPECT_EQ(nullptr, EnvelopeSet_Find(&bus->m_envelopes, ENVKIND_VOLUME));
    EXPECT_EQ(nullptr, EnvelopeSet_Find(&BusTrack_GetRow(project_, 3, 1)->m_envelopes, ENVKIND_VOLUME));

    // A press among the tracks takes the focus back: the arrows are the tracks' again.
    const RECT& area = view->panes[TVP_TRACKAREA]->rect;
    Click(area.left + 50, area.top + 5);
    EXPECT_FALSE(BusTrack_HasFocus(view));
    SendMessageW(view->hwnd, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(2, view->busRows.focusRow);
    TrackView_KeyDispatchCommand(view, BUSKEY_MINHEIGHT, 0, 0);
    EXPECT_FALSE(BusTrack_AreAllMinimized(view));
}

TEST_F(BusHeaders, FocusCyclesAmongTheHeadersTheTrackAreaAndTheBusRows)
{
    tTRACKVIEW* view = View();
    SetPlainRows({40, 40, 40, 40, 40});
    FocusRowByHeader(2);
    struct { int command; int pane; bool bus; } const steps[] = {
        {BUSKEY_FOCUSNEXT, TVP_TRACKLIST, false},   // a bus header: back to the tracks' headers
        {BUSKEY_FOCUSNEXT, TVP_TRACKAREA, false},
        {BUSKEY_FOCUSNEXT, TVP_BUSROWS, true},
        {BUSKEY_FOCUSNEXT, TVP_TRACKLIST, false},
        {BUSKEY_FOCUSPREV, TVP_TRACKLIST, true},    // backward: the bus rows' focused row
        {BUSKEY_FOCUSPREV, TVP_BUSROWS, true},
        {BUSKEY_FOCUSPREV, TVP_TRACKAREA, false},
        {BUSKEY_FOCUSPREV, TVP_TRACKLIST, false},
    };
    for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(0, TrackView_KeyDispatchCommand(view, steps[i].command, 0, 0));
        EXPECT_EQ(steps[i].pane, view->focusPane);
        EXPECT_EQ(steps[i].bus, BusTrack_HasFocus(view));
    }
    EXPECT_EQ(2, view->busRows.focusRow) << "the bus row's focus is kept";
    // Without bus rows the headers go to the track area.
    g_Prefs.audioBusTrackRulerVisible = 0;
    g_Prefs.videoBusTrackRulerVisible = 0;
    TrackView_Relayout(view);
    Flush();
    TrackView_KeyDispatchCommand(view, BUSKEY_FOCUSNEXT, 0, 0);
    EXPECT_EQ(TVP_TRACKAREA, view->focusPane);
}

// The parts of a row's header along a line, from the right: the stretches of equal part codes.
std::vector<uint32_t> PartsAlong(tTRACKVIEW* view, int y)
{
    const RECT& list = view->panes[TVP_TRACKLIST]->rect;
    std::vector<uint32_t> parts;
    for (int x = list.right - 1; x >= list.left; --x) {
        const uint32_t p = BusTrack_HeaderHitTest(view, list, x, y, nullptr);
        if (parts.empty() || parts.back() != p)
            parts.push_back(p);
    }
    return parts;
}

class BusHeaderControls : public BusHeaders {
protected:
    void SetUp() override
    {
        BusHeaders::SetUp();
        SetPlainRows({70, 70, 70, 70, 70});
        BusTrack_LayoutRows(View());
        g_TrackViewTrackPopup = AnswerMenu;
        s_Menu = tMENUSEEN{};
    }

    void TearDown() override
    {
        g_TrackViewTrackPopup = nullptr;
        BusHeaders::TearDown();
    }

    const RECT& List() { return View()->panes[TVP_TRACKLIST]->rect; }

    // The first point of a row's header whose part is the given one, scanning its lines.
    POINT Find(int row, uint32_t part)
    {
        BusTrack_LayoutRows(View());
        const tBUSROWRECT* rr = BusTrack_GetRowRect(View(), row);
        for (int y = rr->lane.top; y < rr->full.bottom - 3; ++y)
            for (int x = List().left; x < List().right; ++x)
                if (BusTrack_HeaderHitTest(View(), List(), x, y, nullptr) == part)
                    return {x + 1, y + 1};
        ADD_FAILURE() << "no part " << part << " in row " << row;
        return {0, 0};
    }

    CParamSet* Params(int row) { return BusTrack_GetRow(project_, row, 1)->GetParamSet(); }
};

TEST_F(BusHeaderControls, ARowsButtonsLieFromTheRightAndTheSlidersUnderThem)
{
    tTRACKVIEW* view = View();
    // Bus A (row 2): Solo, Mute, a gap, Automation Settings, FX, the device selector (a bus may
    // feed the master or another bus), then the name box.
    const tBUSROWRECT* rr = BusTrack_GetRowRect(view, 2);
    ASSERT_NE(nullptr, rr);
    std::vector<uint32_t> parts = PartsAlong(view, rr->lane.top + 8);
    std::vector<uint32_t> buttons;
    for (uint32_t p : parts)
        if (p != BUSHP_ROW)
            buttons.push_back(p);
    ASSERT_GE(buttons.size(), 7u);
    EXPECT_EQ((uint32_t)BUSCMD_SOLO, buttons[0]);
    EXPECT_EQ((uint32_t)BUSCMD_MUTE, buttons[1]);
    EXPECT_EQ((uint32_t)BUSCMD_AUTOMATION, buttons[2]);
    EXPECT_EQ((uint32_t)BUSCMD_FX, buttons[3]);
    EXPECT_EQ((uint32_t)BUSCMD_OUTPUT, buttons[4]);
    EXPECT_EQ((uint32_t)BUSHP_NAME, buttons[5]);
    EXPECT_EQ(BUSHP_BADGE, buttons[6]);
    // Hovering the parts shows their names; the badge shows the bus's.
    struct { int row; uint32_t part; const wchar_t* tip; } const tips[] = {
        {2, BUSCMD_MUTE, L"Mute"}, {2, BUSCMD_FX, L"Bus FX..."}, {1, BUSCMD_FX, L"Master FX..."},
        {2, BUSHP_NAME, L"Track Name"}, {2, BUSCMD_MINIMISE, L"Minimize Track Height"},
        {0, BUSCMD_FX, L"Video Output FX..."}, {0, BUSHP_BADGE, L"Video"},
        {2, BUSCMD_OUTPUT, L"Playback Device Selector"},
    };
    for (const auto& c : tips) {
        SCOPED_TRACE(c.tip);
        const POINT at = Find(c.row, c.part);
        TrackView_MarkChanged(view);
        TrackView_HitTest(view, at.x, at.y);
        EXPECT_TRUE(view->state & TVS_TIPWANTED);
        EXPECT_STREQ(c.tip, view->tipText);
    }
    const POINT badge = Find(2, BUSHP_BADGE);
    TrackView_MarkChanged(view);
    TrackView_HitTest(view, badge.x, badge.y);
    EXPECT_STREQ(BusTrack_GetRow(project_, 2, 1)->m_szName, view->tipText);

    // A bus has a level fader and a pan slider with their texts; the master (row 1) no pan.
    for (uint32_t part : {(uint32_t)BUSHP_FADER, (uint32_t)BUSHP_FADERTEXT, (uint32_t)BUSHP_SECOND, (uint32_t)BUSHP_PANTEXT})
        Find(2, part);
    BusTrack_LayoutRows(view);
    const tBUSROWRECT* master = BusTrack_GetRowRect(view, 1);
    bool pan = false;
    for (int y = master->lane.top; y < master->full.bottom - 3; ++y)
        for (int x = List().left; x < List().right; ++x)
            pan |= BusTrack_HeaderHitTest(view, List(), x, y, nullptr) == BUSHP_SECOND;
    EXPECT_FALSE(pan) << "the master feeds the hardware";
    // The edge of a row, the divider and the area under the last row.
    EXPECT_EQ(BUSHP_EDGE, BusTrack_HeaderHitTest(view, List(), List().left + 50, rr->full.bottom - 1, nullptr));
    const RECT area = BusTrack_HeaderRect(view, List());
    EXPECT_EQ(BUSHP_DIVIDER, BusTrack_HeaderHitTest(view, List(), List().left + 50, area.top + 3, nullptr));
    // The video row, its automation controls hidden: no sliders; shown: fade and the second slider.
    Project_SetOutputFxLaneCollapsed(project_, 0);
    Project_SetOutputFxLaneHeight(project_, 70);
    Project_SetShowVideoAutomation(project_, 0);
    BusTrack_SetVerticalRange(view, 0, view->busRows.span, 0);
    BusTrack_LayoutRows(view);
    const tBUSROWRECT* video = BusTrack_GetRowRect(view, 0);
    bool fade = false;
    for (int y = video->lane.top; y < video->full.bottom - 3; ++y)
        fade |= BusTrack_HeaderHitTest(view, List(), List().left + 150, y, nullptr) == BUSHP_FADE;
    EXPECT_FALSE(fade);
    Project_SetShowVideoAutomation(project_, 1);
    for (uint32_t part : {(uint32_t)BUSHP_FADE, (uint32_t)BUSHP_FADETEXT, (uint32_t)BUSHP_SECOND,
                          (uint32_t)BUSHP_SECONDMENU, (uint32_t)BUSCMD_BYPASSOUTPUT})
        Find(0, part);
}

TEST_F(BusHeaderControls, ButtonsActOnReleaseInsideAndMuteKeepsTheFocus)
{
    tTRACKVIEW* view = View();
    view->busRows.focusRow = 4;
    view->busRows.hasFocus = 1;
    CParamSet* bus = Params(2);
    const POINT mute = Find(2, BUSCMD_MUTE);
    Click(mute.x, mute.y);
    EXPECT_EQ(1.0f, bus->GetValue(PARAM_MUTE_STATIC, 0));
    EXPECT_EQ(4, view->busRows.focusRow) << "mute does not move the focus";
    // Pressed, then released outside: nothing.
    Mouse(WM_LBUTTONDOWN, mute.x, mute.y, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, mute.x - 60, mute.y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, mute.x - 60, mute.y);
    EXPECT_EQ(1.0f, bus->GetValue(PARAM_MUTE_STATIC, 0));
    Click(mute.x, mute.y);
    EXPECT_EQ(0.0f, bus->GetValue(PARAM_MUTE_STATIC, 0));
    // Solo focuses its row; the engine's strip is soloed.
    const POINT solo = Find(3, BUSCMD_SOLO);
    Click(solo.x, solo.y);
    EXPECT_EQ(3, view->busRows.focusRow);
    tMIXERSTRIP* strip = BusTrack_GetStripForRow(project_, 3, 1);
    ASSERT_TRUE(strip && strip->pEngine);
    EXPECT_EQ(S_OK, strip->pEngine->IsSolo());
    Click(solo.x, solo.y);
    EXPECT_EQ(S_FALSE, strip->pEngine->IsSolo());
    // Minimise on the header.
    const POINT minimise = Find(2, BUSCMD_MINIMISE);
    Click(minimise.x, minimise.y);
    EXPECT_TRUE(BusTrack_IsRowMinimised(view, 2));
    // Automation settings: its menu shows the state and sets it.
    s_Menu.answer = BUSCMD_AUTOMATIONREAD;
    const POINT automation = Find(4, BUSCMD_AUTOMATION);
    Click(automation.x, automation.y);
    EXPECT_TRUE(Has(s_Menu.ids, BUSCMD_SHOWAUTOMATION));
    EXPECT_TRUE(Has(s_Menu.checked, BUSCMD_AUTOMATIONOFF));
    EXPECT_EQ(AUTOSTATE_READ, ParamSet_GetAutomationState(Params(4)));
}

TEST_F(BusHeaderControls, TheFaderAndPanDragAsOneGestureAndFollowTheirAutomation)
{
    tTRACKVIEW* view = View();
    CParamSet* bus = Params(2);
    const POINT fader = Find(2, BUSHP_FADER);
    // Dragged to the left end: silence; a double-click: back to 0 dB.
    Mouse(WM_LBUTTONDOWN, fader.x + 20, fader.y, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, fader.x - 200, fader.y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, fader.x - 200, fader.y);
    EXPECT_EQ(0.0f, bus->GetValue(PARAM_VOLUME_STATIC, 0));
    EXPECT_EQ(0.0f, bus->GetValue(PARAM_VOLUME_STATIC, 1)) << "both channels";
    Mouse(WM_LBUTTONDBLCLK, fader.x + 20, fader.y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, fader.x + 20, fader.y);
    EXPECT_NEAR(1.0, bus->GetValue(PARAM_VOLUME_STATIC, 0), 1e-4);
    // Pan to the right end: fully right; Esc during a drag puts it back.
    const POINT pan = Find(2, BUSHP_SECOND);
    Mouse(WM_LBUTTONDOWN, pan.x, pan.y, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, pan.x + 300, pan.y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, pan.x + 300, pan.y);
    EXPECT_NEAR(1.0, bus->GetValue(PARAM_PAN_STATIC, 0), 1e-4);
    const float right = bus->GetValue(PARAM_PAN_STATIC, 0);
    Mouse(WM_LBUTTONDOWN, pan.x, pan.y, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, pan.x - 300, pan.y, MK_LBUTTON);
    SendMessageW(view->hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(BusTrack_HeaderGestureActive());
    EXPECT_NEAR(right, bus->GetValue(PARAM_PAN_STATIC, 0), 1e-4);

    // Automation shown and read: the fader follows the volume envelope; only that header repaints.
    CBusTrackRow* row = BusTrack_GetRow(project_, 2, 1);
    const int64_t s = 10000000;
    {
        CProjectLock hold(project_, 1);
        const tNKENVELOPE_PT volume[2] = {{0, 0.5f, ENVCURVE_LINEAR, {}, 0, 0}, {10 * s, 1.0f, 0, {}, 0, 0}};
        ASSERT_EQ(NK_S_OK, EnvelopeSet_CreateEnvelope(&row->m_envelopes, 0, ENVSET_SPAN_TRACK, 0.0f, 2.0f, 1.0f,
                                                      ENVKIND_VOLUME, 2, volume));
    }
    row->m_bShowAutomation = 1;
    bus = row->GetParamSet();
    bus->SetAutomationState(AUTOSTATE_READ);
    TrackList_UpdateAutomatedControls(view, 0, 1);
    UpdateWindow(view->hwnd);
    ValidateRect(view->hwnd, nullptr);
    EXPECT_EQ(1, TrackList_UpdateAutomatedControls(view, 5 * s, 0));
    RECT update{};
    ASSERT_TRUE(GetUpdateRect(view->hwnd, &update, FALSE));
    BusTrack_LayoutRows(view);
    const tBUSROWRECT* rr = BusTrack_GetRowRect(view, 2);
    EXPECT_EQ(List().left, update.left);
    EXPECT_EQ(rr->lane.top, update.top);
    EXPECT_EQ(rr->full.bottom, update.bottom);
    ValidateRect(view->hwnd, nullptr);
    EXPECT_EQ(0, TrackList_UpdateAutomatedControls(view, 5 * s, 0)) << "nothing changed";
    // Reading, the fader cannot be dragged.
    const float before = bus->GetValue(PARAM_VOLUME, 0);
    const POINT automated = Find(2, BUSHP_FADER);
    Mouse(WM_LBUTTONDOWN, automated.x, automated.y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, automated.x, automated.y);
    EXPECT_EQ(before, bus->GetValue(PARAM_VOLUME, 0));
}

TEST_F(BusHeaderControls, TheContextMenusOfABusAndTheVideoRow)
{
    tTRACKVIEW* view = View();
    CBusTrackRow* bus = BusTrack_GetRow(project_, 2, 1);
    const POINT name = Find(2, BUSHP_NAME);
    s_Menu.answer = BUSCMD_MUTEENVELOPE;
    Mouse(WM_RBUTTONDOWN, name.x, name.y, MK_RBUTTON);
    Mouse(WM_RBUTTONUP, name.x, name.y);
    for (UINT id : {(UINT)BUSCMD_RENAME, (UINT)BUSCMD_DELETE, (UINT)BUSCMD_VOLUMEENVELOPE, (UINT)BUSCMD_PANENVELOPE,
                    (UINT)BUSCMD_MUTEENVELOPE})
        EXPECT_TRUE(Has(s_Menu.ids, id)) << id;
    EXPECT_FALSE(Has(s_Menu.greyed, BUSCMD_DELETE)) << "a bus can go";
    EXPECT_FALSE(Has(s_Menu.greyed, BUSCMD_PANENVELOPE));
    EXPECT_NE(nullptr, EnvelopeSet_Find(&bus->m_envelopes, ENVKIND_MUTE)) << "the choice inserted it";
    EXPECT_EQ(2, view->busRows.focusRow);
    s_Menu.answer = 0;
    Mouse(WM_RBUTTONDOWN, name.x, name.y, MK_RBUTTON);
    Mouse(WM_RBUTTONUP, name.x, name.y);
    EXPECT_TRUE(Has(s_Menu.checked, BUSCMD_MUTEENVELOPE));
    EXPECT_STREQ(L"&Pan", s_Menu.panText);
    // A bus feeding a 5.1 master keys its pan as surround keyframes.
    project_->audio.nMasterMode = NKMIXER_51;
    Mouse(WM_RBUTTONDOWN, name.x, name.y, MK_RBUTTON);
    Mouse(WM_RBUTTONUP, name.x, name.y);
    project_->audio.nMasterMode = NKMIXER_STEREO;
    EXPECT_STREQ(L"Surround &Pan Keyframes", s_Menu.panText);
    // The master cannot be deleted and has no pan.
    const POINT master = Find(1, BUSHP_NAME);
    Mouse(WM_RBUTTONDOWN, master.x, master.y, MK_RBUTTON);
    Mouse(WM_RBUTTONUP, master.x, master.y);
    EXPECT_TRUE(Has(s_Menu.greyed, BUSCMD_DELETE));
    EXPECT_TRUE(Has(s_Menu.greyed, BUSCMD_PANENVELOPE));
    // The video row: its envelopes; the second slider's menu chooses what the slider shows.
    Project_SetOutputFxLaneCollapsed(project_, 0);
    Project_SetOutputFxLaneHeight(project_, 70);
    Project_SetShowVideoAutomation(project_, 1);
    BusTrack_SetVerticalRange(view, 0, view->busRows.span, 0);
    const POINT video = Find(0, BUSHP_NAME);
    s_Menu.answer = BUSCMD_BLURENVELOPE;
    Mouse(WM_RBUTTONDOWN, video.x, video.y, MK_RBUTTON);
    Mouse(WM_RBUTTONUP, video.x, video.y);
    for (UINT id : {(UINT)BUSCMD_VIDEOMUTEENVELOPE, (UINT)BUSCMD_FADEENVELOPE, (UINT)BUSCMD_BLURENVELOPE,
                    (UINT)BUSCMD_SUPERSAMPLEENVELOPE, (UINT)BUSCMD_FADETOP, (UINT)BUSCMD_FADEBOTTOM})
        EXPECT_TRUE(Has(s_Menu.ids, id)) << id;
    EXPECT_NE(nullptr, EnvelopeSet_Find(Project_GetOutputFxEnvelopes(project_), ENVKIND_MOTIONBLUR));
    ASSERT_EQ(131, BusTrack_GetVideoSliderMode());
    s_Menu.answer = BUSCMD_SHOWSUPERSAMPLING;
    const POINT second = Find(0, BUSHP_SECONDMENU);
    Click(second.x, second.y);
    EXPECT_EQ(132, BusTrack_GetVideoSliderMode());
    EXPECT_TRUE(Has(s_Menu.checked, BUSCMD_SHOWBLUR));
    BusTrack_SetVideoSliderMode(view, 131);
}

TEST_F(BusHeaderControls, DraggingARowsEdgeSetsItsHeightAndLowMinimisesIt)
{
    tTRACKVIEW* view = View();
    BusTrack_LayoutRows(view);
    const tBUSROWRECT* rr = BusTrack_GetRowRect(view, 1);
    const int x = List().left + 60, y = rr->full.bottom - 1;
    ASSERT_EQ(BUSHP_EDGE, BusTrack_HeaderHitTest(view, List(), x, y, nullptr));
    Mouse(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, x, y + 10, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, x, y + 20, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, x, y + 20);
    EXPECT_EQ(90, Height(1));
    EXPECT_EQ(70, Height(2));
    BusTrack_LayoutRows(view);
    const int y2 = BusTrack_GetRowRect(view, 1)->full.bottom - 1;
    Mouse(WM_LBUTTONDOWN, x, y2, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, x, y2 - 30, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, x, y2 - 70, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, x, y2 - 70);
    EXPECT_TRUE(BusTrack_IsRowMinimised(view, 1));
    EXPECT_EQ(90, BusTrack_StoredRowHeight(view, 1)) << "kept for coming back";
}

TEST_F(BusHeaderControls, AHeaderPicture)
{
    tTRACKVIEW* view = View();
    tTRACK* t = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&t, project_, TRACKTYPE_AUDIO, -1, L"Dialogue"));
    t->nHeight = 70;
    // Bus A a little down and to the left, bus B muted, the video row's controls shown.
    CParamSet* busA = Params(2);
    ParamSet_WriteAutomationNow(busA, PARAM_VOLUME_STATIC, 0, 2, 0.5f, 1);
    ParamSet_WriteAutomationNow(busA, PARAM_VOLUME_STATIC, 1, 2, 0.5f, 1);
    ParamSet_WriteAutomationNow(busA, PARAM_PAN_STATIC, 0, 2, -0.4f, 1);
    ParamSet_WriteAutomationNow(Params(3), PARAM_MUTE_STATIC, 0, 2, 1.0f, 1);
    // The master's right channel lower than its left; bus C feeds bus A.
    ParamSet_WriteAutomationNow(Params(1), PARAM_VOLUME_STATIC, 1, 2, 0.5f, 1);
    ASSERT_EQ(NK_S_OK, BusModel_SetStripOutput(project_, 3, (int32_t)(BUSROUTE_TOBUS | 1), STRIPKIND_BUS, 3, 0));
    SetPlainRows({60, 60, 60, 60, 60}, 60);
    Project_SetShowVideoAutomation(project_, 1);
    g_Prefs.busTrackRulerHeight = 300;
    TrackView_Relayout(view);
    view->busRows.focusRow = 2;
    view->busRows.hasFocus = 1;
    Flush();
    const int oldWidth = view->clientWidth, oldHeight = view->clientHeight;
    TrackView_Layout(view, 900, 470);
    Flush();
    frametest::ViewPicture picture(view);
    picture.Paint();
    // Bus B's mute button is lit; bus A's is not.
    const POINT muted = Find(3, BUSCMD_MUTE), open = Find(2, BUSCMD_MUTE);
    EXPECT_NE(picture.At(open.x + 2, open.y + 2), picture.At(muted.x + 2, muted.y + 2));
    picture.Shot("TOVIN_BUS_HEADERS_SHOT");
    TrackView_Layout(view, oldWidth, oldHeight);
}

class VideoBusKeyframes : public BusHeaders {
protected:
    void SetUp() override
    {
        BusHeaders::SetUp();
        g_Prefs.keyframeLaneMask |= 0x2;
        g_Prefs.enableSnapping = 0;
        g_Prefs.quantizeToFrames = 0;
        tNKLIST* chain = nullptr;
        for (int i = 0; i < 2; ++i)
            ASSERT_NE(nullptr, VideoFx_InsertPlugIn(&chain, CLSID_NkBrightnessFx, -1, -1));
        ASSERT_EQ(nullptr, Project_SetOutputFx(project_, chain));
        chain_ = chain;
        // Effect 1: keyframes at 0 and 2 s; effect 2: at 0 and 1 s.
        Keys(0, 2 * kSecond);
        Keys(1, kSecond);
        Project_ShowOutputFxLanes(project_, 1);
        SetPlainRows({40, 40, 40, 40, 40}, 120);
        TrackView_SetVisibleRange(View(), 0, 10 * kSecond, 0);
        Flush();
        BusTrack_LayoutRows(View());
    }

    void Keys(int lane, int64_t t)
    {
        tNKVIDEOFILTERCACHE* c = NkVideoPlugin_GetCache(chain_, lane);
        ASSERT_NE(nullptr, c);
        if (NkVideoKeyframe_GetCount(c) == 0)
            NkVideoKeyframe_InsertSmart(c, 0, -1, -1);
        NkVideoKeyframe_InsertSmart(c, t, -1, -1);
    }

    std::vector<int64_t> Times(int lane)
    {
        std::vector<int64_t> times;
        for (int k = 0; k < Project_GetOutputFxKeyframeCount(project_, lane); ++k) {
            int64_t t = 0;
            Project_GetOutputFxKeyframe(project_, lane, k, nullptr, &t, nullptr, nullptr, nullptr);
            times.push_back(t);
        }
        return times;
    }

    // The middle of a lane of the area, at the x of a time.
    POINT At(int lane, int64_t t)
    {
        BusTrack_LayoutRows(View());
        const tBUSROWRECT* rr = BusTrack_GetRowRect(View(), 0);
        const bool expanded = Project_IsOutputFxExpanded(project_) != 0;
        const int h = KeyframeStrip_GetRowHeight(expanded ? 1 : 0);
        return {TrackView_TimeToX(View(), t), (int)rr->full.top + (expanded ? lane * h : 0) + h / 2};
    }

    uint32_t Hit(POINT pt) { return TrackView_HitTest(View(), pt.x, pt.y); }

    static constexpr int64_t kSecond = 10000000;
    tNKLIST* chain_ = nullptr;
};

TEST_F(VideoBusKeyframes, TheAreaLiesUnderTheVideoRowsLaneAndHitsItsKeyframes)
{
    tTRACKVIEW* view = View();
    const tBUSROWRECT* rr = BusTrack_GetRowRect(view, 0);
    ASSERT_NE(nullptr, rr);
    const int lane = KeyframeStrip_GetRowHeight(1);
    EXPECT_EQ(2 * lane + 1, rr->full.bottom - rr->full.top) << "a lane per effect and a line";
    EXPECT_EQ(rr->lane.bottom, rr->full.top) << "the envelope lane ends where the area begins";
    EXPECT_EQ(120, rr->full.bottom - rr->lane.top);
    const uint32_t pane = (uint32_t)TVP_BUSROWS << 16;
    struct { int lane; int64_t t; uint32_t part; } const cases[] = {
        {0, 2 * kSecond, BUSP_KEYFRAMES | (uint32_t)VBKEY_KEYFRAME}, {1, 2 * kSecond, BUSP_KEYFRAMES | (uint32_t)VBKEY_AREA},
        {1, kSecond, BUSP_KEYFRAMES | (uint32_t)VBKEY_KEYFRAME}, {0, 5 * kSecond, BUSP_KEYFRAMES | (uint32_t)VBKEY_AREA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lane << " " << c.t);
        EXPECT_EQ(pane | c.part, Hit(At(c.lane, c.t)));
    }
    // A keyframe's tooltip names its effect and its time.
    TrackView_MarkChanged(view);
    Hit(At(1, kSecond));
    wchar_t name[128] = {};
    ASSERT_GT(Project_GetOutputFxName(project_, 1, name, 128, nullptr), 0);
    EXPECT_EQ(0, wcsncmp(name, view->tipText, wcslen(name))) << view->tipText;
    EXPECT_NE(nullptr, wcsstr(view->tipText, L" at "));
    // Collapsed: one row, every effect's keyframes in it; the row's lane keeps 41 pixels at least.
    Project_ShowOutputFxLanes(project_, 0);
    BusTrack_LayoutRows(view);
    EXPECT_EQ(KeyframeStrip_GetRowHeight(0), rr->full.bottom - rr->full.top);
    EXPECT_EQ(pane | BUSP_KEYFRAMES | (uint32_t)VBKEY_KEYFRAME, Hit(At(0, kSecond)));
    EXPECT_EQ(0, VideoBus_GetKeyframeAreaHeight(nullptr, 100));
    ASSERT_GT(KeyframeStrip_GetRowHeight(0), 4);
    EXPECT_EQ(4, VideoBus_GetKeyframeAreaHeight(project_, 45)) << "the lane above keeps 41";

    // Painted: the keyframe's marker shows in the band of its lane.
    Project_ShowOutputFxLanes(project_, 1);
    Flush();
    frametest::ViewPicture picture(view);
    picture.Paint();
    const POINT key = At(0, 2 * kSecond), none = At(0, 5 * kSecond);
    EXPECT_NE(picture.At(none.x, none.y), picture.At(key.x, key.y));
}

TEST_F(VideoBusKeyframes, TheAreasMenuSetsCurvesDeletesAndAdds)
{
    tTRACKVIEW* view = View();
    g_TrackViewTrackPopup = AnswerMenu;
    auto menuAt = [&](POINT pt, UINT answer) {
        s_Menu.answer = answer;
        Mouse(WM_RBUTTONDOWN, pt.x, pt.y, MK_RBUTTON);
        Mouse(WM_RBUTTONUP, pt.x, pt.y);
        Flush();
    };
    auto curve = [&](int lane, int k) {
        int32_t c = -1;
        Project_GetOutputFxKeyframe(project_, lane, k, &c, nullptr, nullptr, nullptr, nullptr);
        return c;
    };
    const int32_t fast = 3;
    Project_SetOutputFxKeyframe(project_, 1, 0, &fast, nullptr, nullptr, nullptr, nullptr, nullptr);
    // On a keyframe: its curve marked, a choice sets it.
    menuAt(At(0, 2 * kSecond), ID_KEYFRAMES_SHARP);
    EXPECT_TRUE(Has(s_Menu.checked, ID_KEYFRAMES_LINEAR + (UINT)0)) << "linear before";
    EXPECT_FALSE(Has(s_Menu.ids, ID_KEYFRAMES_ADD_KEYFRAME)) << "no adding on a keyframe";
    EXPECT_EQ(5, curve(0, 1));
    EXPECT_EQ(0, curve(0, 0)) << "only that keyframe";
    // Between two keyframes of an expanded lane: the earlier one's curve.
    menuAt(At(1, kSecond / 2), 0);
    EXPECT_TRUE(Has(s_Menu.checked, ID_KEYFRAMES_LINEAR + (UINT)fast));
    EXPECT_TRUE(Has(s_Menu.ids, ID_KEYFRAMES_ADD_KEYFRAME));
    EXPECT_FALSE(Has(s_Menu.greyed, ID_KEYFRAMES_DELETE_KEYFRAME));
    // Delete takes the keyframe, but a lane keeps its last one.
    menuAt(At(0, 2 * kSecond), ID_KEYFRAMES_DELETE_KEYFRAME);
    EXPECT_EQ(std::vector<int64_t>({0}), Times(0));
    menuAt(At(0, 0), ID_KEYFRAMES_DELETE_KEYFRAME);
    EXPECT_TRUE(Has(s_Menu.greyed, ID_KEYFRAMES_DELETE_KEYFRAME));
    EXPECT_EQ(std::vector<int64_t>({0}), Times(0));
    // Past the last keyframe of a lane the menu adds one where it was opened.
    const int64_t pixel = TrackView_XToTime(view, 101) - TrackView_XToTime(view, 100);
    menuAt(At(1, 4 * kSecond), ID_KEYFRAMES_ADD_KEYFRAME);
    ASSERT_EQ(3u, Times(1).size());
    EXPECT_NEAR((double)(4 * kSecond), (double)Times(1)[2], 2.0 * pixel);

    // With the Envelope tool the time selection picks the keyframes (every lane), and a curve chosen
    // on a picked one goes to the picked ones of its lane.
    TrackView_SelectTool(view, TVT_ENVELOPE);
    Keys(0, 3 * kSecond);
    view->cursor = kSecond / 2;
    view->selectionLength = 3 * kSecond;   // 0.5 s to 3.5 s
    VideoBus_SelectKeyframesInSelection(view);
    auto selected = [&](int lane, int k) {
        int on = 0;
        Project_GetOutputFxKeyframe(project_, lane, k, nullptr, nullptr, &on, nullptr, nullptr);
        return on != 0;
    };
    EXPECT_FALSE(selected(0, 0));
    EXPECT_TRUE(selected(0, 1)) << "3 s";
    EXPECT_TRUE(selected(1, 1)) << "1 s";
    EXPECT_FALSE(selected(1, 2)) << "4 s is past the selection";
    const uint32_t undo = UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_)));
    menuAt(At(0, 3 * kSecond), ID_KEYFRAMES_LINEAR + 1);
    EXPECT_EQ(1, curve(0, 1));
    EXPECT_EQ(0, curve(1, 1)) << "the other lane's picked keyframe keeps its curve";
    EXPECT_EQ(undo + 1, UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_))));
    TrackView_SelectTool(view, TVT_NORMAL);

    // Collapsed, the menu's first item expands the lanes.
    Project_ShowOutputFxLanes(project_, 0);
    BusTrack_LayoutRows(view);
    menuAt(At(0, 5 * kSecond), ID_KEYFRAMES_ADD_KEYFRAME);
    EXPECT_NE(0, Project_IsOutputFxExpanded(project_));
    g_TrackViewTrackPopup = nullptr;
}

TEST_F(VideoBusKeyframes, AKeyframeDragsAsOneStepAndShiftAddsOne)
{
    tTRACKVIEW* view = View();
    const POINT key = At(0, 2 * kSecond);
    const int64_t pixel = TrackView_XToTime(view, key.x + 1) - TrackView_XToTime(view, key.x);
    Mouse(WM_LBUTTONDOWN, key.x, key.y, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, key.x + 20, key.y, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, key.x + 50, key.y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, key.x + 50, key.y);
    std::vector<int64_t> lane0 = Times(0);
    ASSERT_EQ(2u, lane0.size());
    EXPECT_NEAR((double)(2 * kSecond + 50 * pixel), (double)lane0[1], 2.0 * pixel);
    EXPECT_EQ(std::vector<int64_t>({0, kSecond}), Times(1)) << "the other effect stays";
    EXPECT_FALSE(VideoBus_KeyframeDragActive());
    // Esc during a drag puts it back.
    const POINT moved = At(0, lane0[1]);
    Mouse(WM_LBUTTONDOWN, moved.x, moved.y, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, moved.x + 40, moved.y, MK_LBUTTON);
    SendMessageW(view->hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(lane0, Times(0));
    // Shift and a click on the second lane adds a keyframe there.
    const POINT add = At(1, 4 * kSecond);
    Mouse(WM_LBUTTONDOWN, add.x, add.y, MK_LBUTTON | MK_SHIFT);
    Mouse(WM_LBUTTONUP, add.x, add.y, MK_SHIFT);
    const std::vector<int64_t> lane1 = Times(1);
    ASSERT_EQ(3u, lane1.size());
    EXPECT_NEAR((double)(4 * kSecond), (double)lane1[2], 2.0 * pixel);
    // Collapsed, the keyframes that share a time move together.
    Project_ShowOutputFxLanes(project_, 0);
    Keys(0, 6 * kSecond);
    Keys(1, 6 * kSecond);
    const POINT shared = At(0, 6 * kSecond);
    Mouse(WM_LBUTTONDOWN, shared.x, shared.y, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, shared.x + 20, shared.y, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, shared.x + 30, shared.y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, shared.x + 30, shared.y);
    EXPECT_NEAR((double)(6 * kSecond + 30 * pixel), (double)Times(0).back(), 2.0 * pixel);
    EXPECT_EQ(Times(0).back(), Times(1).back());
}

} // namespace

// Whether a row's header has a part anywhere.
bool HasPart(tTRACKVIEW* view, int row, uint32_t part)
{
    BusTrack_LayoutRows(view);
    const RECT& list = view->panes[TVP_TRACKLIST]->rect;
    const tBUSROWRECT* rr = BusTrack_GetRowRect(view, row);
    for (int y = rr->lane.top; y < rr->full.bottom - 3; ++y)
        for (int x = list.left; x < list.right; ++x)
            if (BusTrack_HeaderHitTest(view, list, x, y, nullptr) == part)
                return true;
    return false;
}

TEST_F(BusHeaderControls, TheDeviceSelectorRoutesTheBusWithoutMovingTheFocus)
{
    tTRACKVIEW* view = View();
    tMIXERSTRIP* busA = BusTrack_GetStripForRow(project_, 2, 1);
    ASSERT_TRUE(busA && busA->nKind == STRIPKIND_BUS && busA->nIndex == 1);
    // The master feeds its one output: no choice, no selector.
    ASSERT_LE(BusModel_GetOutputPortCount(project_), 1);
    EXPECT_FALSE(HasPart(view, 1, BUSCMD_OUTPUT));
    view->busRows.focusRow = 4;
    view->busRows.hasFocus = 1;
    // Bus A lists the master and the other buses (not itself), the master marked; it goes to bus B.
    s_Menu.answer = STRIPCMD_OUTPUT + 2;
    const POINT selector = Find(2, BUSCMD_OUTPUT);
    Click(selector.x, selector.y);
    for (UINT id : {(UINT)STRIPCMD_OUTPUT, STRIPCMD_OUTPUT + 2u, STRIPCMD_OUTPUT + 3u, STRIPCMD_OUTPUT + 4u})
        EXPECT_TRUE(Has(s_Menu.ids, id)) << id;
    EXPECT_FALSE(Has(s_Menu.ids, STRIPCMD_OUTPUT + 1)) << "not into itself";
    EXPECT_TRUE(Has(s_Menu.checked, STRIPCMD_OUTPUT));
    EXPECT_EQ((int32_t)(BUSROUTE_TOBUS | 2), BusModel_GetBusOutput(project_, 0));
    EXPECT_EQ(4, view->busRows.focusRow) << "the selector does not move the focus";
    // Bus B cannot feed bus A now (a loop), and shows bus A's choice on its selector.
    s_Menu.answer = 0;
    const POINT selectorB = Find(3, BUSCMD_OUTPUT);
    Click(selectorB.x, selectorB.y);
    EXPECT_FALSE(Has(s_Menu.ids, STRIPCMD_OUTPUT + 1)) << "bus A feeds bus B";
    EXPECT_TRUE(Has(s_Menu.ids, STRIPCMD_OUTPUT));
    wchar_t badge[8];
    EXPECT_EQ(1, MixerStrip_GetOutputBadge(project_, busA, nullptr, badge, 8));
    EXPECT_STREQ(L"B", badge);
    // Choosing the current target records nothing; the routing is one undo step.
    s_Menu.answer = STRIPCMD_OUTPUT + 2;
    Click(selector.x, selector.y);
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project_, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
    Flush();
    EXPECT_EQ(BUSROUTE_MASTER, BusModel_GetBusOutput(project_, 0));
    // Released outside the selector: no menu.
    s_Menu.ids.clear();
    Mouse(WM_LBUTTONDOWN, selector.x, selector.y, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, selector.x - 80, selector.y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, selector.x - 80, selector.y);
    EXPECT_TRUE(s_Menu.ids.empty());
}

TEST_F(BusHeaderControls, ThePanModelFromTheHeaderMenuAndThePanSlider)
{
    InstallEngineHooks();
    tMIXERSTRIP* busA = BusTrack_GetStripForRow(project_, 2, 1);
    ASSERT_TRUE(busA && busA->pEngine);
    ASSERT_EQ(S_OK, busA->pEngine->SetPanType(PANTYPE_BALANCE0));
    // The header menu's Pan Type lists the six models in their order, the present one marked.
    const POINT name = Find(2, BUSHP_NAME);
    s_Menu.answer = STRIPCMD_PANMODEL + 5;
    Mouse(WM_RBUTTONDOWN, name.x, name.y, MK_RBUTTON);
    Mouse(WM_RBUTTONUP, name.x, name.y);
    for (UINT i = 0; i < 6; ++i)
        EXPECT_TRUE(Has(s_Menu.ids, STRIPCMD_PANMODEL + i)) << i;
    EXPECT_TRUE(Has(s_Menu.checked, STRIPCMD_PANMODEL + (UINT)PANTYPE_BALANCE0));
    EXPECT_FALSE(Has(s_Menu.greyed, BUSCMD_PANTYPE));
    EXPECT_EQ(5, busA->pEngine->GetPanType()) << "Film";
    // One undo step puts the model back.
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project_, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(PANTYPE_BALANCE0, busA->pEngine->GetPanType());
    // A right press on the pan slider shows the models alone; no header menu follows its release.
    const POINT pan = Find(2, BUSHP_SECOND);
    s_Menu.answer = STRIPCMD_PANMODEL + 1;
    Mouse(WM_RBUTTONDOWN, pan.x, pan.y, MK_RBUTTON);
    EXPECT_EQ(6u, s_Menu.ids.size());
    s_Menu.ids.clear();
    Mouse(WM_RBUTTONUP, pan.x, pan.y);
    EXPECT_TRUE(s_Menu.ids.empty());
    EXPECT_EQ(1, busA->pEngine->GetPanType()) << "Constant Power";
    // The master has no pan: greyed.
    const POINT master = Find(1, BUSHP_NAME);
    s_Menu.answer = 0;
    Mouse(WM_RBUTTONDOWN, master.x, master.y, MK_RBUTTON);
    Mouse(WM_RBUTTONUP, master.x, master.y);
    EXPECT_TRUE(Has(s_Menu.greyed, BUSCMD_PANTYPE));
    EXPECT_FALSE(Has(s_Menu.ids, STRIPCMD_PANMODEL));
}

TEST_F(BusHeaderControls, ARightPressOnTheFaderChoosesTheFaderPosition)
{
    InstallEngineHooks();
    tMIXERSTRIP* master = BusTrack_GetStripForRow(project_, 1, 1);
    ASSERT_TRUE(master && master->nKind == STRIPKIND_MASTER);
    MixerStrip_SetFxPostFader(project_, master, 0);
    const POINT fader = Find(1, BUSHP_FADER);
    s_Menu.answer = STRIPCMD_PREFX;
    Mouse(WM_RBUTTONDOWN, fader.x, fader.y, MK_RBUTTON);
    Mouse(WM_RBUTTONUP, fader.x, fader.y);
    EXPECT_TRUE(Has(s_Menu.checked, STRIPCMD_POSTFX)) << "the effects ran before the fader";
    EXPECT_FALSE(Has(s_Menu.ids, BUSCMD_RENAME)) << "no header menu";
    EXPECT_TRUE(MixerStrip_IsFxPostFader(master));
    s_Menu.answer = STRIPCMD_POSTFX;
    Mouse(WM_RBUTTONDOWN, fader.x, fader.y, MK_RBUTTON);
    Mouse(WM_RBUTTONUP, fader.x, fader.y);
    EXPECT_TRUE(Has(s_Menu.checked, STRIPCMD_PREFX));
    EXPECT_FALSE(MixerStrip_IsFxPostFader(master));
}

// The rectangle of a row's fader: the stretch of fader hits through its first hit's column.
RECT FaderRect(tTRACKVIEW* view, int row)
{
    BusTrack_LayoutRows(view);
    const RECT& list = view->panes[TVP_TRACKLIST]->rect;
    const tBUSROWRECT* rr = BusTrack_GetRowRect(view, row);
    RECT r = {};
    for (int y = rr->lane.top; y < rr->full.bottom - 3 && r.right == 0; ++y)
        for (int x = list.left; x < list.right; ++x)
            if (BusTrack_HeaderHitTest(view, list, x, y, nullptr) == BUSHP_FADER) {
                r = {x, y, x, y};
                while (BusTrack_HeaderHitTest(view, list, (int)r.right, y, nullptr) == BUSHP_FADER)
                    ++r.right;
                while (BusTrack_HeaderHitTest(view, list, x, (int)r.bottom, nullptr) == BUSHP_FADER)
                    ++r.bottom;
                break;
            }
    return r;
}

TEST_F(BusHeaderControls, TheMastersTwoThumbFaderMovesItsChannelsTogetherOrApart)
{
    tTRACKVIEW* view = View();
    tMIXERSTRIP* strip = BusTrack_GetStripForRow(project_, 1, 1);
    // The row's record is read anew when a drag is undone: its values through the strip each time.
    auto tenths = [&](int channel) { return Gain_ToDbTenths(Params(1)->GetValue(PARAM_VOLUME_STATIC, channel), -600); };
    // The master feeds the hardware: one thumb per channel, twice a slider's height.
    const RECT r = FaderRect(view, 1);
    ASSERT_EQ(BUSTRACK_STEREOFADER_HEIGHT, r.bottom - r.top);
    const int upper = r.top + 5, lower = r.bottom - 5, middle = (r.left + r.right) / 2;
    ASSERT_TRUE(MixerStrip_IsChannelLocked(strip));
    struct { const char* what; int y; WPARAM keys; int dx; } const drags[] = {
        // Ganged: the upper thumb to the pointer, the lower one along.
        {"ganged", upper, 0, -40},
        // Ctrl: the lower thumb alone.
        {"apart", lower, MK_CONTROL, 30},
        // Ganged again: both by the same amount, the distance kept.
        {"ganged with a distance", lower, 0, -20},
    };
    for (const auto& d : drags) {
        SCOPED_TRACE(d.what);
        const int32_t before[2] = {tenths(0), tenths(1)};
        const int thumb = d.y == upper ? 0 : 1;
        // Grab the thumb where it is, then move.
        const RECT grip = BusTrack_GetFaderThumbRect(1, thumb);
        ASSERT_FALSE(IsRectEmpty(&grip));
        const int at = (grip.left + grip.right) / 2;
        Mouse(WM_LBUTTONDOWN, at, d.y, MK_LBUTTON | d.keys);
        Mouse(WM_MOUSEMOVE, at + d.dx, d.y, MK_LBUTTON | d.keys);
        Mouse(WM_LBUTTONUP, at + d.dx, d.y, d.keys);
        const int32_t moved = tenths(thumb) - before[thumb];
        EXPECT_NE(0, moved);
        if (d.keys & MK_CONTROL) {
            EXPECT_EQ(before[1 - thumb], tenths(1 - thumb)) << "the other channel stays";
        } else {
            EXPECT_NEAR(moved, tenths(1 - thumb) - before[1 - thumb], 1) << "the other channel moves along";
        }
    }
    const int32_t distance = tenths(1) - tenths(0);
    ASSERT_GT(distance, 10);
    // Ganged to the far left: the lower channel stops at silence, the other keeps the distance.
    Mouse(WM_LBUTTONDOWN, middle, upper, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, r.left - 300, upper, MK_LBUTTON);
    EXPECT_EQ(0.0f, Params(1)->GetValue(PARAM_VOLUME_STATIC, 0));
    EXPECT_NEAR(-600 + distance, tenths(1), 1);
    // Esc puts both back.
    SendMessageW(view->hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(BusTrack_HeaderGestureActive());
    EXPECT_NEAR(distance, tenths(1) - tenths(0), 1);
    // Unlocked, a plain drag moves one thumb.
    ASSERT_EQ(0, MixerStrip_SetChannelLock(strip, 0));
    const int32_t right = tenths(1);
    Mouse(WM_LBUTTONDOWN, middle, upper, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, middle + 15, upper, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, middle + 15, upper);
    EXPECT_EQ(right, tenths(1));
    MixerStrip_SetChannelLock(strip, 1);
    // A double-click brings both to 0 dB.
    Mouse(WM_LBUTTONDBLCLK, middle, lower, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, middle, lower);
    EXPECT_EQ(0, tenths(0));
    EXPECT_EQ(0, tenths(1));
    // Showing automation controls: one thumb for the automated level.
    BusTrack_GetRow(project_, 1, 1)->m_bShowAutomation = 1;
    const RECT mono = FaderRect(view, 1);
    EXPECT_EQ(14, mono.bottom - mono.top);
    BusTrack_GetRow(project_, 1, 1)->m_bShowAutomation = 0;
}

TEST_F(BusHeaderControls, ANarrowHeaderShowsItsSlidersValuesAsTooltips)
{
    tTRACKVIEW* view = View();
    // Wide enough: the texts show beside the sliders, no tooltip.
    const POINT wide = Find(2, BUSHP_FADER);
    view->state &= ~(TVS_TIPWANTED | TVS_TIPTEXT);
    TrackView_MarkChanged(view);
    TrackView_HitTest(view, wide.x, wide.y);
    EXPECT_FALSE(view->state & TVS_TIPWANTED);
    // Narrow: the sliders lose their texts and tell their values on hovering.
    const int oldWidth = view->clientWidth, oldHeight = view->clientHeight;
    TrackView_Layout(view, 150, oldHeight);
    Flush();
    ASSERT_LT(List().right - List().left, 160);
    ParamSet_WriteAutomationNow(Params(1), PARAM_VOLUME_STATIC, 1, 2, 0.5f, 1);
    struct { int row; uint32_t part; const wchar_t* tip; } const cases[] = {
        {2, BUSHP_FADER, L"Vol: 0.0 dB"},
        {2, BUSHP_SECOND, L"Pan: Center"},
        {1, BUSHP_FADER, L"Vol: 0.0 dB / -6.0 dB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tip);
        EXPECT_FALSE(HasPart(view, c.row, c.part == BUSHP_FADER ? BUSHP_FADERTEXT : BUSHP_PANTEXT));
        const POINT at = Find(c.row, c.part);
        view->state &= ~(TVS_TIPWANTED | TVS_TIPTEXT);
        TrackView_MarkChanged(view);
        TrackView_HitTest(view, at.x, at.y);
        EXPECT_TRUE(view->state & TVS_TIPWANTED);
        EXPECT_STREQ(c.tip, view->tipText);
    }
    TrackView_Layout(view, oldWidth, oldHeight);
}

TEST_F(BusHeaderControls, TheFxButtonsArrowOpensTheEffectAutomationMenu)
{
    InstallEngineHooks();
    tTRACKVIEW* view = View();
    tMIXERSTRIP* busA = BusTrack_GetStripForRow(project_, 2, 1);
    // The FX button's width along its line: the button alone, then with its arrow.
    auto fxWidth = [&]() {
        const POINT at = Find(2, BUSCMD_FX);
        int width = 0;
        for (int x = List().left; x < List().right; ++x)
            width += BusTrack_HeaderHitTest(view, List(), x, at.y, nullptr) == (uint32_t)BUSCMD_FX ? 1 : 0;
        return width;
    };
    const int plain = fxWidth();
    ASSERT_EQ(NK_S_OK, BusFx_Insert(project_, busA, CLSID_NkGainPlugIn, -1, 0, 0));
    EXPECT_EQ(plain + 10, fxWidth()) << "an effect to automate: the arrow part";
    // A press on the arrow shows the menu under the button (the effect's envelopes and the
    // chooser) and focuses the row.
    view->busRows.focusRow = 4;
    const POINT at = Find(2, BUSCMD_FX);
    int right = at.x;
    while (BusTrack_HeaderHitTest(view, List(), right + 1, at.y, nullptr) == (uint32_t)BUSCMD_FX)
        ++right;
    s_Menu.answer = 0;
    s_Menu.ids.clear();
    Click(right - 2, at.y);
    EXPECT_TRUE(Has(s_Menu.ids, ID_FXAUTOMATION_CHOOSER));
    EXPECT_EQ(2, view->busRows.focusRow);
}
