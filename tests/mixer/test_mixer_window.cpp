// The Mixer window in a real frame: View > Mixer docks a column per strip; a dragged fader changes
// the strip's level in the engine as one undo step (selected strips follow); mute, solo and the
// output selector are heard in an offline render; the meters follow the engine while the
// transport plays; plug-in drops land in the strip's chain; typed levels are brought into range;
// the toolbar's Dim, Downmix and Insert Bus. With TOVIN_MIXER_SHOT set to a path, pictures of a
// stereo and a 5.1 project's Mixer are written beside it (PNG).
#include "frame/dock_fixture.h"
#include "frame/frame_fixture.h"
#include "frame/view_picture.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editing/event_menu.h"
#include "framework/mem.h"
#include "framework/skin.h"
#include "framework/xptheme.h"
#include "include/prefs.h"
#include "include/track.h"
#include "mixer/mixer.h"
#include "mixer/mixer_view.h"
#include "mixer/mixer_view_internal.h"
#include "mixer/pane_view.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/bus_strip_state.h"
#include "model/bus_strips.h"
#include "model/envelope.h"
#include "model/project.h"
#include "model/strip_data.h"
#include "model/surround_envelopes.h"
#include "model/bus_track_row.h"
#include "model/param_set.h"
#include "audio/mix/audio_pan.h"
#include "audio/bus/bus_engine.h"
#include "nkengine.h"
#include "media/open_list.h"
#include "nkplugin.h"
#include "plugins/chooser/audio_package.h"
#include "plugins/chooser/plugin_drag.h"
#include "persist/undo_buffer.h"
#include "render/render_fixture.h"
#include "resources/command_ids.h"
#include "shell/app_loop.h"
#include "shell/current_project.h"
#include "timeline/inplace_edit.h"
#include "timeline/window_hooks.h"
#include "tracks/strip_menus.h"
#include "transport/transport.h"
#include "transport/transport_hooks.h"
#include "timeline/timeline.h"

using fixtures::RenderProject;

namespace {

const int64_t kSecond = 10000000;

tTRACK* TrackAt(tPROJECT* p, int32_t i)
{
    return static_cast<tTRACK**>(p->pTracks->pItems)[i];
}

// The popup answer of the output selector: the item with this text.
std::wstring s_MenuPick;

UINT PickByText(HMENU menu, UINT, int, int, HWND)
{
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t text[128] = L"";
        GetMenuStringW(menu, (UINT)i, text, 128, MF_BYPOSITION);
        if (HMENU sub = GetSubMenu(menu, i))
            if (UINT id = PickByText(sub, 0, 0, 0, nullptr))
                return id;
        if (s_MenuPick == text)
            return GetMenuItemID(menu, i);
    }
    return 0;
}

// Answers a popup with a command id, after noting the menu's items (greyed and checked ones too).
UINT s_MenuChoice = 0;
std::vector<UINT> s_MenuItems, s_MenuGreyed, s_MenuChecked;
UINT PickById(HMENU menu, UINT, int, int, HWND)
{
    s_MenuItems.clear();
    s_MenuGreyed.clear();
    s_MenuChecked.clear();
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        const UINT id = GetMenuItemID(menu, i);
        const UINT state = GetMenuState(menu, (UINT)i, MF_BYPOSITION);
        if (id == (UINT)-1 || id == 0)
            continue;
        s_MenuItems.push_back(id);
        if (state & MF_GRAYED)
            s_MenuGreyed.push_back(id);
        if (state & MF_CHECKED)
            s_MenuChecked.push_back(id);
    }
    return s_MenuChoice;
}
bool Has(const std::vector<UINT>& ids, UINT id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// A picture of the Mixer's client area, drawn as its paint draws.
struct CMixerPicture {
    CMixerPicture()
    {
        window = MixerWnd_GetWindow();
        GetClientRect(window, &client);
        HDC wdc = GetDC(window);
        dc = CreateCompatibleDC(wdc);
        bitmap = CreateCompatibleBitmap(wdc, client.right, client.bottom);
        old = SelectObject(dc, bitmap);
        ReleaseDC(window, wdc);
    }
    ~CMixerPicture()
    {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    void Print() { SendMessageW(window, WM_PRINTCLIENT, (WPARAM)dc, PRF_CLIENT); }
    HWND window = nullptr;
    RECT client = {};
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
};

class MixerWindow : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        ShowWindow(frame_, SW_SHOWNOACTIVATE);
        g_Prefs.masterShowPreviewFader = 0;
        rp_ = new RenderProject(false);
        ASSERT_NE(nullptr, rp_->project);
        project_ = rp_->project;
        project_->audio.nBusCount = 2;
        g_CurrentProject = nullptr;
        App_SetCurrentProject(project_);
        Flush();
        ASSERT_EQ(2, BusModel_GetBusCount(project_));
        savedPopup_ = g_TrackViewTrackPopup;
    }
    void TearDown() override
    {
        Transport_StopAll(1, 1);
        g_TrackViewTrackPopup = savedPopup_;
        MixerWnd_Show(frame_, 1, 0);
        Flush();
        App_SetCurrentProject(nullptr);
        Flush();
        delete rp_;
        g_Prefs.dimMixerOutput = 0;
        g_Prefs.masterShowPreviewFader = 0;
        FrameTest::TearDown();
    }
    static void Flush()
    {
        App_FlushChangesForced();
        Pump();
    }
    void OpenMixer()
    {
        SendMessageW(frame_, WM_COMMAND, ID_VIEW_MIXER, 0);
        Flush();
        ASSERT_NE(nullptr, MixerWnd_GetWindow());
        HWND w = MixerWnd_GetWindow();
        HWND top = GetAncestor(w, GA_ROOT);
        if (top != frame_)
            SetWindowPos(top, nullptr, 0, 0, 640, 420, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        UpdateWindow(w);
        Pump();
    }
    tMIXERSTRIPVIEW* Column(int32_t kind, int32_t index)
    {
        tMIXERSTRIP* s = BusModel_FindStrip(project_, kind, index);
        for (int32_t i = 0; i < MixerView_GetStripCount(); ++i)
            if (MixerView_GetStripView(i)->pStrip == s)
                return MixerView_GetStripView(i);
        return nullptr;
    }
    static void Mouse(UINT msg, int x, int y, WPARAM keys = 0)
    {
        SendMessageW(MixerWnd_GetWindow(), msg, keys, MAKELPARAM(x, y));
    }
    static void Click(const RECT& r, WPARAM keys = 0)
    {
        const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
        Mouse(WM_LBUTTONDOWN, x, y, keys | MK_LBUTTON);
        Mouse(WM_LBUTTONUP, x, y, keys);
        Flush();
    }
    // Drags a column's fader thumb by dy pixels (up is negative).
    void DragFader(tMIXERSTRIPVIEW* r, int dy)
    {
        const int x = (r->rcFader.left + r->rcFader.right) / 2, y = (r->rcFader.top + r->rcFader.bottom) / 2;
        Mouse(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
        for (int step = 1; step <= 4; ++step)
            Mouse(WM_MOUSEMOVE, x, y + dy * step / 4, MK_LBUTTON);
        Mouse(WM_LBUTTONUP, x, y + dy, 0);
        Flush();
    }
    double EngineLevel(int32_t kind, int32_t index, uint32_t mask = 1)
    {
        tMIXERSTRIP* s = BusModel_FindStrip(project_, kind, index);
        double g = -1;
        if (s && s->pEngine)
            s->pEngine->GetLevel(mask, &g);
        return g;
    }
    // The engine's strips again for this many buses and assignable effects.
    void Route(int buses, int effects)
    {
        INKMixer* mixer = nullptr;
        ASSERT_EQ(S_OK, Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&mixer)));
        mixer->SetBusCount(buses, effects);
        mixer->Release();
        project_->audio.nBusCount = buses;
        project_->audio.nFxCount = effects;
        ASSERT_TRUE(NK_SUCCEEDED(BusModel_LoadStrips(project_, 0)));
        Flush();
    }
    uint32_t UndoSteps() { return UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_))); }
    // The largest sample of a second's offline mix.
    int Peak()
    {
        const std::vector<uint8_t> mix = rp_->Reference(48000, 16, 0, kSecond);
        int peak = 0;
        for (size_t i = 0; i + 1 < mix.size(); i += 2)
            peak = std::max(peak, abs((int)(int16_t)(mix[i] | (mix[i + 1] << 8))));
        return mix.empty() ? -1 : peak;
    }
    void Shot(const char* suffix)
    {
        const char* base = getenv("TOVIN_MIXER_SHOT");
        if (!base || !*base)
            return;
        CMixerPicture picture;
        picture.Print();
        HDC wdc = GetDC(picture.window);
        BitBlt(picture.dc, 0, 0, picture.client.right, picture.client.bottom, wdc, 0, 0, SRCCOPY);
        ReleaseDC(picture.window, wdc);
        const std::string path = std::string(base) + suffix + ".png";
        frametest::SaveShot(picture.dc, picture.bitmap, picture.client.right, picture.client.bottom,
                            std::wstring(path.begin(), path.end()));
    }
    // Pumps as the main loop does, the periodic callback included, until the condition holds.
    template <class F>
    static bool PumpPolling(F&& done, DWORD timeoutMs)
    {
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < timeoutMs) {
            PumpOnce(10);
            if (g_Periodic.fn == Transport_PollPosition && (int32_t)(GetTickCount() - g_Periodic.due) >= 0) {
                g_Periodic.due = GetTickCount() + g_Periodic.period;
                g_Periodic.fn(g_Periodic.data);
            }
            if (done())
                return true;
        }
        return false;
    }

    RenderProject* rp_ = nullptr;
    tPROJECT* project_ = nullptr;
    UINT (*savedPopup_)(HMENU, UINT, int, int, HWND) = nullptr;
};

TEST_F(MixerWindow, ViewMixerDocksAColumnPerStripAndTheCommandCloses)
{
    EXPECT_EQ(nullptr, MixerWnd_GetWindow());
    OpenMixer();
    // Preview (hidden), master, buses A and B.
    ASSERT_EQ(4, MixerView_GetStripCount());
    EXPECT_EQ(STRIPKIND_PREVIEW, MixerView_GetStripView(0)->nKind);
    EXPECT_EQ(0, MixerView_GetStripView(0)->nWidth) << "the preview fader is hidden";
    EXPECT_STREQ(L"Master", Column(STRIPKIND_MASTER, 0)->szName);
    EXPECT_STREQ(L"Bus A", Column(STRIPKIND_BUS, 1)->szName);
    EXPECT_STREQ(L"Bus B", Column(STRIPKIND_BUS, 2)->szName);
    EXPECT_STREQ(L"48000 Hz, 16-bit", MixerView_GetFormatText());
    const tMIXERSTRIPVIEW* master = Column(STRIPKIND_MASTER, 0);
    EXPECT_FALSE(IsRectEmpty(&master->rcFader));
    EXPECT_FALSE(IsRectEmpty(&master->rcMeter));
    EXPECT_TRUE(IsRectEmpty(&master->rcPan)) << "the master has no pan";
    EXPECT_EQ(MixerView_GetStripView(1)->nIndex, MixerView_StripIndexAtX((master->rcColumn.left + master->rcColumn.right) / 2));
    int32_t index = -1;
    EXPECT_EQ(MIXPART_FADER, MixerView_HitTest(master->rcFader.left + 2, master->rcFader.top + 20, &index));
    EXPECT_EQ(1, index);
    EXPECT_EQ(MIXPART_MUTE, MixerView_HitTest(master->rcMute.left + 2, master->rcMute.top + 2, &index));
    Shot("-stereo");

    // The preview fader comes and goes with its command.
    EXPECT_FALSE(Mixer_IsPreviewFaderShown());
    SendMessageW(frame_, WM_COMMAND, ID_VIEW_MIXER_PREVIEW_FADER, 0);
    Flush();
    EXPECT_TRUE(Mixer_IsPreviewFaderShown());
    EXPECT_GT(MixerView_GetStripView(0)->nWidth, 0);
    SendMessageW(frame_, WM_COMMAND, ID_VIEW_MIXER_PREVIEW_FADER, 0);
    Flush();
    EXPECT_FALSE(Mixer_IsPreviewFaderShown());

    // Closing takes the columns' records with it.
    ASSERT_EQ(NK_S_OK, MixerWnd_Show(frame_, 1, 0));
    Flush();
    EXPECT_EQ(nullptr, MixerWnd_GetWindow());
    EXPECT_EQ(nullptr, MixerStrip_FindData(BusModel_GetMasterStrip(project_), STRIPDATA_MIXERWND));
    EXPECT_EQ(0, MixerView_GetStripCount());
}

TEST_F(MixerWindow, TheViewLivesOnTheSlotsItemAndClosingTwiceLeavesNothing)
{
    OpenMixer();
    tDOCKITEM* item = WindowHook_DockItemOfSlot(SLOT_MIXER);
    ASSERT_NE(nullptr, item);
    tMIXERVIEW* v = MixerView_Get();
    ASSERT_NE(nullptr, v);
    EXPECT_EQ(v, WindowHook_DockItemData(item)) << "the item's data is the Mixer's view";
    EXPECT_EQ(MixerWnd_GetWindow(), v->itemWindow);
    EXPECT_EQ(WindowHook_DockItemWindow(item), v->itemWindow);
    ASSERT_EQ(NK_S_OK, MixerWnd_Show(frame_, 1, 0));
    Flush();
    EXPECT_EQ(nullptr, MixerView_Get());
    EXPECT_EQ(nullptr, WindowHook_DockItemOfSlot(SLOT_MIXER));
    // Opened and closed again, the item, the view and the columns' records are freed.
    const int32_t live = Mem_GetLiveCount();
    OpenMixer();
    EXPECT_EQ(4, MixerView_GetStripCount());
    EXPECT_NE(nullptr, MixerStrip_FindData(BusModel_GetMasterStrip(project_), STRIPDATA_MIXERWND));
    // Shown again while open: still the one Mixer.
    item = WindowHook_DockItemOfSlot(SLOT_MIXER);
    v = MixerView_Get();
    ASSERT_EQ(NK_S_OK, MixerWnd_Show(frame_, 0, 0));
    Flush();
    EXPECT_EQ(item, WindowHook_DockItemOfSlot(SLOT_MIXER));
    EXPECT_EQ(v, MixerView_Get());
    ASSERT_EQ(NK_S_OK, MixerWnd_Show(frame_, 1, 0));
    Flush();
    EXPECT_EQ(nullptr, MixerView_Get());
    EXPECT_EQ(nullptr, MixerWnd_GetWindow());
    EXPECT_EQ(live, Mem_GetLiveCount());
}

TEST_F(MixerWindow, AFiveOneMasterShowsItsColumns)
{
    ASSERT_EQ(NK_S_OK, BusModel_SetMasterMode(project_, 2, 6));
    Flush();
    OpenMixer();
    EXPECT_EQ(4, MixerView_GetStripCount());
    tMIXERSTRIPVIEW* master = Column(STRIPKIND_MASTER, 0);
    EXPECT_EQ(2, master->nMasterMode);
    // Six channels: the front pair on the main fader, then the rear pair, the centre and the LFE.
    ASSERT_EQ(3, master->nGroups);
    EXPECT_STREQ(L"Rear", master->aGroups[0].szLabel);
    EXPECT_STREQ(L"Center", master->aGroups[1].szLabel);
    EXPECT_STREQ(L"LFE", master->aGroups[2].szLabel);
    EXPECT_EQ(2, master->aGroups[0].nChannels);
    EXPECT_GT(master->nWidth, Column(STRIPKIND_BUS, 1)->nWidth);
    int32_t index = -1;
    const RECT& centre = master->aGroups[1].rcFader;
    EXPECT_EQ(MIXPART_GROUPFADER + 1, MixerView_HitTest(centre.left + 2, (centre.top + centre.bottom) / 2, &index));
    // The centre's fader moves the centre alone.
    const int x = (centre.left + centre.right) / 2, y = (centre.top + centre.bottom) / 2;
    Mouse(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, x, y + 40, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, x, y + 40, 0);
    Flush();
    const int32_t lowered = MixerView_GetGroupLevel(master, 1);
    EXPECT_LT(lowered, 0);
    EXPECT_NEAR(Level_TenthDbToGain(lowered, -600), EngineLevel(STRIPKIND_MASTER, 0, 0x4), 1e-4);
    EXPECT_NEAR(1.0, EngineLevel(STRIPKIND_MASTER, 0, 0x1), 1e-6) << "the front stays";
    EXPECT_EQ(0, MixerView_GetGroupLevel(master, 0)) << "the rear stays";
    MixerWnd_ResetMeters();
    EXPECT_EQ(-1.0f, master->aGroups[2].afPeaks[0]);
    Shot("-surround");
}

TEST_F(MixerWindow, AFiveOneBusPansOnItsSurroundControl)
{
    ASSERT_EQ(NK_S_OK, BusModel_SetMasterMode(project_, 2, 6));
    Flush();
    OpenMixer();
    tMIXERSTRIPVIEW* bus = Column(STRIPKIND_BUS, 1);
    tMIXERSTRIPVIEW* master = Column(STRIPKIND_MASTER, 0);
    ASSERT_TRUE(bus && master);
    EXPECT_FALSE(MixerView_HasSurroundPan(master));
    ASSERT_TRUE(MixerView_HasSurroundPan(bus));
    const RECT field = bus->rcPan;
    ASSERT_GT(field.right - field.left, 30);
    EXPECT_EQ(field.right - field.left, field.bottom - field.top) << "a square field";
    int32_t index = -1;
    const int cx = (field.left + field.right) / 2, cy = (field.top + field.bottom) / 2;
    EXPECT_EQ(MIXPART_PAN, MixerView_HitTest(cx, cy, &index));
    // The bus's records are made anew when a step is recorded: read them through the strip each time.
    auto pan = [&](int32_t type) {
        return BusTrackRow_Get(BusModel_FindStrip(project_, STRIPKIND_BUS, 1))->GetParamSet()->GetValue(type, 0);
    };
    const int32_t tx = ParamType_Pair(0, PARAM_PAN), ty = ParamType_Pair(0, PARAM_SURROUNDY);
    ASSERT_EQ(0.0f, pan(tx));

    // A press and release that move nothing leave no undo step.
    const uint32_t steps = UndoSteps();
    Mouse(WM_LBUTTONDOWN, cx, cy, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, cx, cy, 0);
    Flush();
    EXPECT_EQ(steps, UndoSteps());
    // The puck dragged to the front left: both values written as one step.
    Mouse(WM_LBUTTONDOWN, cx, cy, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, cx - 8, cy - 8, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, field.left + 6, field.top + 6, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, field.left + 6, field.top + 6, 0);
    Flush();
    EXPECT_LT(pan(tx), -0.6f) << "left";
    EXPECT_GT(pan(ty), 0.6f) << "front";
    EXPECT_EQ(steps + 1, UndoSteps());
    bus = Column(STRIPKIND_BUS, 1);
    tNKPANPOS shown = {};
    PanInst_Message(&bus->pan, NKPAN_GETPOS, 0, reinterpret_cast<LPARAM>(&shown));
    EXPECT_NEAR(pan(tx), shown.x, 1e-6) << "the control shows the bus's pan";

    // Ctrl+click on the centre speaker: the bus stops feeding it.
    ASSERT_TRUE(MixerStrip_GetSpeakerMask(BusModel_FindStrip(project_, STRIPKIND_BUS, 1)) & PANSPK_CENTRE);
    POINT centre = {};
    NkPan_PointOfPos(&field, 0.0, 1.0, &centre);
    Mouse(WM_LBUTTONDOWN, centre.x, centre.y, MK_LBUTTON | MK_CONTROL);
    Mouse(WM_LBUTTONUP, centre.x, centre.y, MK_CONTROL);
    Flush();
    EXPECT_FALSE(MixerStrip_GetSpeakerMask(BusModel_FindStrip(project_, STRIPKIND_BUS, 1)) & PANSPK_CENTRE);
    EXPECT_LT(pan(tx), -0.6f) << "the position stays";
    Shot("-surround-bus");
    // Back in stereo the bus pans left-right again.
    ASSERT_EQ(NK_S_OK, BusModel_SetMasterMode(project_, 1, 2));
    Flush();
    tMIXERSTRIPVIEW* stereo = Column(STRIPKIND_BUS, 1);
    ASSERT_TRUE(stereo);
    EXPECT_FALSE(MixerView_HasSurroundPan(stereo));
    EXPECT_EQ(nullptr, stereo->pan.state) << "its control is gone";
}

TEST_F(MixerWindow, DraggingAFaderSetsTheEngineLevelAsOneUndoStepAndSelectedStripsFollow)
{
    OpenMixer();
    tMIXERSTRIPVIEW* a = Column(STRIPKIND_BUS, 1);
    tMIXERSTRIPVIEW* b = Column(STRIPKIND_BUS, 2);
    ASSERT_TRUE(a && b);
    ASSERT_NEAR(1.0, EngineLevel(STRIPKIND_BUS, 1), 1e-6);
    const uint32_t steps = UndoSteps();
    DragFader(a, -30);
    const int32_t raised = MixerView_GetFaderLevel(a);
    EXPECT_GT(raised, 0);
    EXPECT_NEAR(Level_TenthDbToGain(raised, -600), EngineLevel(STRIPKIND_BUS, 1), 1e-4) << "the engine's level";
    EXPECT_NEAR(Level_TenthDbToGain(raised, -600), EngineLevel(STRIPKIND_BUS, 1, 2), 1e-4) << "both channels";
    EXPECT_EQ(steps + 1, UndoSteps());
    EXPECT_EQ(0, MixerView_GetFaderLevel(b)) << "an unselected strip stays";

    // With both selected, B follows A's change.
    Click(a->rcNameText);
    Click(b->rcNameText, MK_CONTROL);
    ASSERT_TRUE((a->adwPersist[3] & 1) && (b->adwPersist[3] & 1));
    DragFader(a, 20);
    const int32_t moved = MixerView_GetFaderLevel(a) - raised;
    EXPECT_LT(moved, 0);
    EXPECT_EQ(moved, MixerView_GetFaderLevel(b));
    EXPECT_NEAR(Level_TenthDbToGain(moved, -600), EngineLevel(STRIPKIND_BUS, 2), 1e-4);

    // Far beyond the top stops at +12 dB.
    DragFader(a, -2000);
    EXPECT_EQ(MIXER_LEVEL_TOP, MixerView_GetFaderLevel(a));
}

TEST_F(MixerWindow, TheOutputFadersTwoThumbsMoveApartWhenTheChannelsAreUnlocked)
{
    OpenMixer();
    tMIXERSTRIPVIEW* a = Column(STRIPKIND_BUS, 1);
    ASSERT_TRUE(a);
    ASSERT_TRUE(FaderInst_IsStereo(&a->fader)) << "trim levels show one thumb per channel";
    ASSERT_EQ(0, MixerStrip_SetChannelLock(a->pStrip, 0));
    InvalidateRect(MixerWnd_GetWindow(), nullptr, FALSE);
    Flush();
    const int y = (a->rcFader.top + a->rcFader.bottom) / 2;
    const int leftX = a->rcFader.left + 3, rightX = a->rcFader.right - 3;
    auto drag = [&](int x, int dy, WPARAM keys) {
        Mouse(WM_LBUTTONDOWN, x, y, MK_LBUTTON | keys);
        Mouse(WM_MOUSEMOVE, x, y + dy / 2, MK_LBUTTON | keys);
        Mouse(WM_MOUSEMOVE, x, y + dy, MK_LBUTTON | keys);
        Mouse(WM_LBUTTONUP, x, y + dy, keys);
        Flush();
    };
    // Unlocked, the right thumb moves the right channel alone: one undo step.
    const uint32_t steps = UndoSteps();
    drag(rightX, -30, 0);
    EXPECT_NEAR(1.0, EngineLevel(STRIPKIND_BUS, 1, 1), 1e-6) << "the left channel stays";
    EXPECT_GT(EngineLevel(STRIPKIND_BUS, 1, 2), 1.01) << "the right channel is raised";
    EXPECT_EQ(steps + 1, UndoSteps());
    const double right = EngineLevel(STRIPKIND_BUS, 1, 2);
    // Ctrl gangs them for one drag: both lowered by the same amount, their distance kept.
    drag(leftX, 20, MK_CONTROL);
    const double l = EngineLevel(STRIPKIND_BUS, 1, 1), r = EngineLevel(STRIPKIND_BUS, 1, 2);
    EXPECT_LT(l, 1.0);
    EXPECT_LT(r, right);
    EXPECT_NEAR(20.0 * log10(right / 1.0), 20.0 * log10(r / l), 0.15) << "the channels' distance in dB";
    EXPECT_EQ(steps + 2, UndoSteps());
    // A double click takes both back to 0 dB.
    Mouse(WM_LBUTTONDOWN, leftX, y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, leftX, y, 0);
    Mouse(WM_LBUTTONDBLCLK, leftX, y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, leftX, y, 0);
    Flush();
    EXPECT_NEAR(1.0, EngineLevel(STRIPKIND_BUS, 1, 1), 1e-6);
    EXPECT_NEAR(1.0, EngineLevel(STRIPKIND_BUS, 1, 2), 1e-6);
    MixerStrip_SetChannelLock(a->pStrip, 1);
}

TEST_F(MixerWindow, MuteAndSoloAreHeardInAnOfflineRender)
{
    OpenMixer();
    TrackAt(project_, 0)->block.audio.nOutputBus = 1;   // bus A
    const int full = Peak();
    ASSERT_GT(full, 10000);
    tMIXERSTRIPVIEW* a = Column(STRIPKIND_BUS, 1);
    tMIXERSTRIPVIEW* b = Column(STRIPKIND_BUS, 2);
    Click(a->rcMute);
    EXPECT_EQ(S_OK, a->pStrip->pEngine->IsMuted());
    EXPECT_EQ(0, Peak()) << "bus A muted";
    Click(a->rcMute);
    EXPECT_EQ(full, Peak());
    // Soloing B silences A; soloing A as well brings it back.
    Click(b->rcSolo);
    EXPECT_EQ(S_OK, b->pStrip->pEngine->IsSolo());
    EXPECT_EQ(0, Peak()) << "bus B soloed";
    Click(a->rcSolo);
    EXPECT_EQ(full, Peak());
    // Ctrl: exclusive, only B stays soloed.
    Click(b->rcSolo, MK_CONTROL);
    Click(b->rcSolo, MK_CONTROL);
    EXPECT_EQ(S_OK, b->pStrip->pEngine->IsSolo());
    EXPECT_NE(S_OK, a->pStrip->pEngine->IsSolo());
    EXPECT_EQ(0, Peak());
}

TEST_F(MixerWindow, TheOutputSelectorRoutesAndTheRenderFollows)
{
    OpenMixer();
    TrackAt(project_, 0)->block.audio.nOutputBus = 1;   // bus A
    const int full = Peak();
    tMIXERSTRIPVIEW* a = Column(STRIPKIND_BUS, 1);
    tMIXERSTRIPVIEW* b = Column(STRIPKIND_BUS, 2);
    ASSERT_FALSE(IsRectEmpty(&a->rcOutput));
    g_TrackViewTrackPopup = PickByText;
    s_MenuPick = L"Bus B";
    const uint32_t steps = UndoSteps();
    Click(a->rcOutput);
    EXPECT_EQ((int32_t)(BUSROUTE_TOBUS | 2), BusModel_GetStripOutput(project_, STRIPKIND_BUS, 1));
    EXPECT_EQ(steps + 1, UndoSteps());
    // A goes through B now: muting B silences it, and A's pan shows (it feeds a bus).
    EXPECT_EQ(full, Peak());
    Click(b->rcMute);
    EXPECT_EQ(0, Peak());
}

// Answers a popup with s_MenuChoice after noting the titles of its submenus.
std::vector<std::wstring> s_Submenus;
UINT PickAfterTitles(HMENU menu, UINT, int, int, HWND)
{
    s_Submenus.clear();
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t text[128] = L"";
        GetMenuStringW(menu, (UINT)i, text, 128, MF_BYPOSITION);
        if (GetSubMenu(menu, i))
            s_Submenus.push_back(text);
    }
    return s_MenuChoice;
}

// The clock device's channels give the engine its output ports: one per pair and, from six, one
// for the 5.1 group. A bus routed to a port through its selector is heard on that port's
// channels alone; a 5.1 master's port menu routes each part of the master to a port.
TEST_F(MixerWindow, TheDevicesChannelsGiveItsPortsAndEachBusIsHeardOnItsPort)
{
    const int32_t savedModel = g_Prefs.mixerDriverModel;
    g_Prefs.mixerDriverModel = 1;   // the clock without a device
    ASSERT_EQ(NK_S_OK, Transport_SelectDriverModel());
    ASSERT_EQ(NKDEVICE_NULL, Transport_GetDeviceKind());
    INKMixer* mixer = nullptr;
    ASSERT_EQ(S_OK, Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&mixer)));
    auto reopen = [&](uint16_t channels) {
        ASSERT_EQ(S_OK, NkDevice_SetTestChannels(channels));
        mixer->CloseDevice();
        ASSERT_TRUE(NK_SUCCEEDED(BusEngine_OpenMixer(project_, mixer)));
        ASSERT_TRUE(NK_SUCCEEDED(BusModel_LoadStrips(project_, 0)));
        Flush();
    };
    TrackAt(project_, 0)->block.audio.nOutputBus = 1;   // the track plays into bus A
    struct Case {
        uint16_t channels;
        int ports;
        const wchar_t* port;   // where bus A goes
        int index;             // that port's number
        int first;             // the first channel it plays on
    } const cases[] = {{6, 4, L"Output 3/4", 1, 2}, {8, 5, L"Output 7/8", 3, 6},
                       {6, 4, L"Outputs 1-6 (5.1)", 3, 0}};   // a stereo bus on the group: its front
    for (const Case& k : cases) {
        SCOPED_TRACE(k.channels);
        reopen(k.channels);
        ASSERT_EQ(k.ports, BusModel_GetOutputPortCount(project_));
        wchar_t name[64] = L"";
        ASSERT_NE(nullptr, BusModel_GetOutputPort(project_, k.ports - 1));
        BusModel_GetOutputPort(project_, k.ports - 1)->GetName(name, 64);
        EXPECT_STREQ(L"Outputs 1-6 (5.1)", name);
        OpenMixer();
        tMIXERSTRIPVIEW* a = Column(STRIPKIND_BUS, 1);
        ASSERT_NE(nullptr, a);
        ASSERT_FALSE(IsRectEmpty(&a->rcOutput));
        g_TrackViewTrackPopup = PickByText;
        s_MenuPick = k.port;
        Click(a->rcOutput);
        ASSERT_EQ(k.index, BusModel_GetStripOutput(project_, STRIPKIND_BUS, 1));
        NkDevice_ResetTestPeaks();
        ASSERT_EQ(NK_S_OK, Transport_Play(project_, 0, kSecond, -1, -1, 0, 1.0));
        float peaks[8] = {};
        EXPECT_TRUE(PumpUntil([&] {
            NkDevice_GetTestPeaks(peaks, 8);
            return peaks[k.first] > 0.1f && peaks[k.first + 1] > 0.1f;
        }, 20000));
        Transport_StopAll(1, 1);
        EXPECT_EQ(k.channels, NkDevice_GetTestPeaks(peaks, 8));
        for (int c = 0; c < k.channels; ++c) {
            if (c / 2 != k.first / 2) {
                EXPECT_EQ(0.0f, peaks[c]) << "channel " << c + 1 << " hears nothing";
            }
        }
        MixerWnd_Show(frame_, 1, 0);
        Flush();
    }
    // A 5.1 master on six channels: its port menu has the front, the rear and the centre with
    // the LFE; the rear routed to the third pair is one undo step.
    reopen(6);
    ASSERT_EQ(NK_S_OK, BusModel_SetMasterMode(project_, 2, 6));
    Flush();
    OpenMixer();
    tMIXERSTRIPVIEW* master = Column(STRIPKIND_MASTER, 0);
    ASSERT_NE(nullptr, master);
    ASSERT_FALSE(IsRectEmpty(&master->rcOutput));
    const int ports = BusModel_GetOutputPortCount(project_);
    ASSERT_EQ(4, ports);
    g_TrackViewTrackPopup = PickAfterTitles;
    s_MenuChoice = STRIPCMD_OUTPUT + (UINT)ports * 1 + 0;   // the rear to Output 1/2
    const uint32_t steps = UndoSteps();
    Click(master->rcOutput);
    EXPECT_EQ((std::vector<std::wstring>{L"Front Surround", L"Rear Surround", L"Center && LFE"}), s_Submenus);
    EXPECT_EQ(0, BusModel_GetMasterOutputByMask(project_, 0x30));
    EXPECT_EQ(steps + 1, UndoSteps());
    int32_t routed = -1;
    ASSERT_NE(nullptr, master->pStrip->pEngine);
    EXPECT_EQ(S_OK, master->pStrip->pEngine->GetOutput(0x30, &routed));
    EXPECT_EQ(0, routed) << "the engine's rear pair follows";
    s_MenuChoice = STRIPCMD_OUTPUT + (UINT)ports * 2 + 2;   // the centre and LFE to Output 5/6
    Click(master->rcOutput);
    EXPECT_EQ(2, BusModel_GetMasterOutputByMask(project_, 0xC));
    // Without a choice nothing changes.
    s_MenuChoice = 0;
    Click(master->rcOutput);
    EXPECT_EQ(steps + 2, UndoSteps());
    MixerWnd_Show(frame_, 1, 0);
    Flush();
    ASSERT_EQ(NK_S_OK, BusModel_SetMasterMode(project_, 1, 2));
    g_Prefs.mixerDriverModel = savedModel;
    (void)Transport_SelectDriverModel();
    reopen(2);
    mixer->Release();
}

TEST_F(MixerWindow, MetersFollowTheEngineWhileThePlayerRuns)
{
    OpenMixer();
    tMIXERSTRIPVIEW* master = Column(STRIPKIND_MASTER, 0);
    const double unity = Peak() / 32768.0;
    ASSERT_GT(unity, 0.6);
    // At -6 dB the played signal is half as loud, and so is the master's meter.
    ASSERT_EQ(NK_S_OK, MixerView_SetLevelText(master, L"-6.0206"));
    const double played = Peak() / 32768.0;
    EXPECT_NEAR(unity / 2, played, 0.01);
    MixerWnd_ResetMeters();
    EXPECT_EQ(-1.0f, master->afPeaks[0]);
    const uint32_t passes = MixerView_GetMeterPasses();
    ASSERT_EQ(NK_S_OK, Transport_Play(project_, 0, kSecond, -1, -1, 0, 1.0));
    float most = 0.0f;
    EXPECT_TRUE(PumpPolling([&] {
        most = std::max(most, master->afPeaks[0]);
        return most > 0.9 * played && MixerView_GetMeterPasses() > passes + 3;
    }, 20000));
    EXPECT_LE(most, played + 0.01) << "never above the played peak";
    EXPECT_GE(most, 0.9 * played);
    // Stopped, the meters go back to their reset value, those of every strip.
    Transport_StopAll(1, 1);
    EXPECT_TRUE(PumpUntil([&] {
        App_FlushChangesForced();
        return master->afPeaks[0] == -1.0f;
    }, 10000));
    EXPECT_EQ(-1.0f, Column(STRIPKIND_BUS, 2)->afPeaks[1]);
}

// The transport hands the view it played in to the track hooks (disarming all tracks when
// everything stops); once that view's frame is gone it hands none, so a later stop reads no
// freed view or project.
std::vector<tTRACKVIEW*> s_DisarmedViews;
void NoteDisarm(tTRACKVIEW* view)
{
    s_DisarmedViews.push_back(view);
}

TEST_F(MixerWindow, AStopAfterThePlayedFrameWentHandsNoViewToTheTrackHooks)
{
    OpenMixer();
    ASSERT_EQ(NK_S_OK, Transport_Play(project_, 0, kSecond, -1, -1, 0, 1.0));
    EXPECT_TRUE(PumpUntil([] { return Transport_IsPlaying(); }, 20000));
    Transport_StopAll(1, 1);
    tTRACKVIEW* played = Transport_GetContextView();
    ASSERT_NE(nullptr, played);
    EXPECT_EQ(g_MainTrackView, played);
    // The frame goes as a test's teardown takes it (its timeline with it).
    MixerWnd_Show(frame_, 1, 0);
    App_SetCurrentProject(nullptr);
    Flush();
    DestroyWindow(frame_);
    Pump();
    EXPECT_EQ(nullptr, Transport_GetContextView());
    tTRANSPORTHOOKS hooks = *Transport_GetHooks();
    const tTRANSPORTHOOKS saved = hooks;
    hooks.pfnDisarmAllTracks = NoteDisarm;
    Transport_SetHooks(&hooks);
    s_DisarmedViews.clear();
    EXPECT_EQ(NK_S_OK, Transport_StopAll(1, 1));
    Transport_SetHooks(&saved);
    EXPECT_TRUE(s_DisarmedViews.empty()) << "the freed view was handed on";
}

// Right clicks open the menu of the part under the pointer: the Mixer's own over empty room, the
// effect chain's over FX, the automation modes over the name, the meters' floor over a meter.
TEST_F(MixerWindow, RightClicksOpenTheMenusOfThePartsUnderThePointer)
{
    OpenMixer();
    g_TrackViewTrackPopup = PickById;
    auto rightClick = [&](int x, int y, UINT choice) {
        s_MenuChoice = choice;
        s_MenuItems.clear();
        Mouse(WM_RBUTTONDOWN, x, y, MK_RBUTTON);
        Mouse(WM_RBUTTONUP, x, y, 0);
        Flush();
    };
    tMIXERSTRIPVIEW* a = Column(STRIPKIND_BUS, 1);
    ASSERT_TRUE(a);
    // Past the last column: the Mixer's menu; Dim from it.
    const int total = MixerView_TotalWidth();
    const int emptyX = total + 10, emptyY = (a->rcFader.top + a->rcFader.bottom) / 2;
    const int dim = g_Prefs.dimMixerOutput;
    rightClick(emptyX, emptyY, ID_MIXER_DIM);
    EXPECT_TRUE(Has(s_MenuItems, ID_INSERT_AUDIO_BUS));
    EXPECT_TRUE(Has(s_MenuItems, ID_TOOLS_AUDIO_INSERT_FX));
    EXPECT_TRUE(Has(s_MenuGreyed, ID_TOOLS_AUDIO_REMOVE_FX)) << "Delete with nothing selected";
    EXPECT_EQ(dim ? 1 : 0, Has(s_MenuChecked, ID_MIXER_DIM) ? 1 : 0);
    EXPECT_NE(dim, g_Prefs.dimMixerOutput);
    rightClick(emptyX, emptyY, ID_MIXER_DIM);
    EXPECT_EQ(dim, g_Prefs.dimMixerOutput);
    const int32_t strips = MixerView_GetStripCount();
    rightClick(emptyX, emptyY, ID_INSERT_AUDIO_BUS);
    EXPECT_EQ(strips + 1, MixerView_GetStripCount());

    // The effect chain: Bypass All and Enable All, one undo step each.
    a = Column(STRIPKIND_BUS, 1);
    const GUID two[2] = {CLSID_NkGainPlugIn, CLSID_NkGainPlugIn};
    ASSERT_EQ(NK_S_OK, MixerView_DropPlugIns(a->nIndex, two, 2));
    uint32_t steps = UndoSteps();
    a = Column(STRIPKIND_BUS, 1);
    const int fx = (a->rcFx.left + a->rcFx.right) / 2, fy = (a->rcFx.top + a->rcFx.bottom) / 2;
    rightClick(fx, fy, STRIPCMD_FXBYPASSALL);
    EXPECT_TRUE(Has(s_MenuItems, STRIPCMD_FXPOSTVOLUME)) << "a bus's chain menu";
    tMIXERSTRIP* strip = BusModel_FindStrip(project_, STRIPKIND_BUS, 1);
    EXPECT_TRUE(BusFx_IsBypassed(strip, 0) && BusFx_IsBypassed(strip, 1));
    EXPECT_EQ(steps + 1, UndoSteps());
    rightClick(fx, fy, STRIPCMD_FXENABLEALL);
    EXPECT_FALSE(BusFx_IsBypassed(strip, 0) || BusFx_IsBypassed(strip, 1));
    EXPECT_EQ(steps + 2, UndoSteps());
    rightClick(fx, fy, STRIPCMD_FXDELETEALL);
    EXPECT_EQ(0, BusFx_GetCount(strip));

    // The automation modes over the name: Read, then the automation controls shown (one thumb).
    a = Column(STRIPKIND_BUS, 1);
    const int nx = (a->rcNameText.left + a->rcNameText.right) / 2, ny = (a->rcNameText.top + a->rcNameText.bottom) / 2;
    CParamSet* set = BusTrackRow_Get(strip)->GetParamSet();
    set->SetAutomationState(AUTOSTATE_WRITE, 0);
    set->SetWriteMode(AUTOWRITE_LATCH, 0);
    rightClick(nx, ny, STRIPCMD_AUTOREAD);
    EXPECT_TRUE(Has(s_MenuChecked, STRIPCMD_AUTOLATCH)) << "the present mode is marked";
    EXPECT_TRUE(Has(s_MenuItems, STRIPCMD_SHOWAUTOMATION));
    EXPECT_EQ(AUTOSTATE_READ, ParamSet_GetAutomationState(set));
    rightClick(nx, ny, STRIPCMD_SHOWAUTOMATION);
    EXPECT_TRUE(BusTrackRow_Get(strip)->m_bShowAutomation);
    a = Column(STRIPKIND_BUS, 1);
    EXPECT_FALSE(FaderInst_IsStereo(&a->fader)) << "one automated level";
    rightClick(nx, ny, STRIPCMD_AUTOOFF);
    rightClick(nx, ny, STRIPCMD_SHOWAUTOMATION);
    EXPECT_FALSE(BusTrackRow_Get(strip)->m_bShowAutomation);

    // The meters' floor.
    const int32_t floor = g_Prefs.mixerMeterFloor;
    a = Column(STRIPKIND_BUS, 1);
    rightClick((a->rcMeter.left + a->rcMeter.right) / 2, (a->rcMeter.top + a->rcMeter.bottom) / 2, 33105);
    EXPECT_EQ(-96, g_Prefs.mixerMeterFloor);
    g_Prefs.mixerMeterFloor = floor;
}

// The meter menu switches the meters' style bits, kept in the preference: with peak hold the
// loudest level stays marked after the level falls, a clip light burns after a level above 0 dB,
// and a reset forgets both.
TEST_F(MixerWindow, TheMeterMenuSwitchesPeakHoldAndClipLights)
{
    const int32_t saved = g_Prefs.mixerMeterStyle;
    g_Prefs.mixerMeterStyle = 0;
    OpenMixer();
    g_TrackViewTrackPopup = PickById;
    tMIXERSTRIPVIEW* a = Column(STRIPKIND_BUS, 1);
    ASSERT_NE(nullptr, a);
    const RECT m = a->rcMeter;
    auto rightClick = [&](UINT choice) {
        s_MenuChoice = choice;
        Mouse(WM_RBUTTONDOWN, (m.left + m.right) / 2, (m.top + m.bottom) / 2, MK_RBUTTON);
        Mouse(WM_RBUTTONUP, (m.left + m.right) / 2, (m.top + m.bottom) / 2, 0);
        Flush();
    };
    rightClick(ID_MIXER_METER_PEAKHOLD);
    EXPECT_TRUE(Has(s_MenuItems, ID_MIXER_METER_SCALE));
    EXPECT_FALSE(Has(s_MenuChecked, ID_MIXER_METER_PEAKHOLD));
    EXPECT_EQ((int32_t)MIXMETER_PEAKHOLD, g_Prefs.mixerMeterStyle);
    rightClick(ID_MIXER_METER_CLIP);
    EXPECT_TRUE(Has(s_MenuChecked, ID_MIXER_METER_PEAKHOLD));
    EXPECT_EQ((int32_t)(MIXMETER_PEAKHOLD | MIXMETER_CLIP), g_Prefs.mixerMeterStyle);
    // The meter drawn into a picture of the window, as its paint draws it.
    CMixerPicture picture;
    HDC dc = picture.dc;
    auto draw = [&](float left, float right) {
        a = Column(STRIPKIND_BUS, 1);
        a->afPeaks[0] = left;
        a->afPeaks[1] = right;
        picture.Print();
    };
    // The held mark: the highest white row of a bar (-1 none).
    auto markAt = [&](int x) {
        for (int y = m.top + 1; y < m.bottom - 1; ++y)
            if (GetPixel(dc, x, y) == RGB(255, 255, 255))
                return y;
        return -1;
    };
    const int x0 = m.left + 3;   // inside the left bar
    draw(0.05f, 0.05f);
    const int low = markAt(x0);
    ASSERT_GT(low, 0) << "a mark where the level is";
    draw(1.5f, 0.5f);
    draw(0.05f, 0.05f);
    EXPECT_LT(markAt(x0), low - 10) << "the loudest level stays marked";
    EXPECT_EQ(RGB(255, 0, 0), GetPixel(dc, x0, m.top + 2)) << "the left channel clipped";
    MixerWnd_ResetMeters();
    draw(0.05f, 0.05f);
    EXPECT_EQ(low, markAt(x0)) << "forgotten at the reset";
    EXPECT_NE(RGB(255, 0, 0), GetPixel(dc, x0, m.top + 2));
    // Switched off, nothing is marked.
    MixerView_SetMeterStyle((uint32_t)g_Prefs.mixerMeterStyle, 0);
    EXPECT_EQ(0, g_Prefs.mixerMeterStyle);
    draw(1.5f, 0.5f);
    draw(0.05f, 0.05f);
    EXPECT_EQ(-1, markAt(x0));
    g_Prefs.mixerMeterStyle = saved;
}

// A 5.1 bus's surround pan menu: the LFE channel alone takes its control away, Surround Pan
// brings it back; the pan models hang under Pan Type.
TEST_F(MixerWindow, AFiveOneBussSurroundPanMenuSwitchesToTheLfeAlone)
{
    ASSERT_EQ(NK_S_OK, BusModel_SetMasterMode(project_, 2, 6));
    Flush();
    OpenMixer();
    g_TrackViewTrackPopup = PickById;
    tMIXERSTRIPVIEW* bus = Column(STRIPKIND_BUS, 1);
    ASSERT_TRUE(bus && MixerView_HasSurroundPan(bus));
    const int x = (bus->rcPan.left + bus->rcPan.right) / 2, y = (bus->rcPan.top + bus->rcPan.bottom) / 2;
    s_MenuChoice = STRIPCMD_LFEONLY;
    Mouse(WM_RBUTTONDOWN, x, y, MK_RBUTTON);
    Mouse(WM_RBUTTONUP, x, y, 0);
    Flush();
    EXPECT_TRUE(Has(s_MenuItems, STRIPCMD_PANNER));
    EXPECT_TRUE(Has(s_MenuChecked, STRIPCMD_SURROUNDPAN));
    tMIXERSTRIP* strip = BusModel_FindStrip(project_, STRIPKIND_BUS, 1);
    EXPECT_TRUE(MixerStrip_IsLfeOnly(strip));
    bus = Column(STRIPKIND_BUS, 1);
    EXPECT_FALSE(MixerView_HasSurroundPan(bus)) << "no field for the LFE alone";
    s_MenuChoice = STRIPCMD_SURROUNDPAN;
    EXPECT_EQ(0, MixerStrip_SurroundPanMenu(project_, strip, MixerWnd_GetWindow(), POINT{0, 0}, nullptr));
    EXPECT_TRUE(Has(s_MenuGreyed, STRIPCMD_PANNER)) << "no panner while LFE only";
    EXPECT_FALSE(MixerStrip_IsLfeOnly(strip));
    Flush();
    EXPECT_TRUE(MixerView_HasSurroundPan(Column(STRIPKIND_BUS, 1)));
}

TEST_F(MixerWindow, PlugInsDroppedOnAStripLandInItsChainAsOneUndoStep)
{
    OpenMixer();
    tMIXERSTRIPVIEW* a = Column(STRIPKIND_BUS, 1);
    const uint32_t steps = UndoSteps();
    // A package: two plug-ins at once.
    const GUID two[2] = {CLSID_NkGainPlugIn, CLSID_NkGainPlugIn};
    ASSERT_EQ(NK_S_OK, MixerView_DropPlugIns(a->nIndex, two, 2));
    EXPECT_EQ(2, BusFx_GetCount(a->pStrip));
    EXPECT_EQ(steps + 1, UndoSteps());
    EXPECT_EQ(1u, a->adwPersist[2]) << "the drop counter";
    EXPECT_TRUE(a->dwFlags & MIXSTRIP_HASFX);
    // Something that is no plug-in is refused and changes nothing.
    const GUID none = {0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_EQ(NK_E_INVALIDARG, MixerView_DropPlugIns(a->nIndex, &none, 1));
    EXPECT_EQ(NK_E_INVALIDARG, MixerView_DropPlugIns(a->nIndex, two, 0));
    EXPECT_EQ(NK_E_INVALIDARG, MixerView_DropPlugIns(0, two, 1)) << "the preview takes none";
    EXPECT_EQ(2, BusFx_GetCount(a->pStrip));
    EXPECT_EQ(steps + 1, UndoSteps());
}

// A plug-in dragged from the plug-in windows: over a strip the Mixer says yes, over the preview
// no; the drop adds it as one step; a list of nothing but a video effect is refused.
TEST_F(MixerWindow, APlugInDraggedFromThePlugInWindowsDropsOnTheStripUnderThePointer)
{
    OpenMixer();
    tMIXERSTRIPVIEW* b = Column(STRIPKIND_BUS, 2);
    static tPLUGINNODE node = {};
    auto entry = [](uint32_t flags, const GUID& clsid) {
        auto* item = static_cast<tPLUGINDRAGITEM*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(tPLUGINDRAGITEM)));
        item->dwFlags = flags;
        item->info.guid = clsid;
        item->pNode = &node;
        return item;
    };
    tNKLIST* audio = nullptr;
    ASSERT_EQ(NK_S_OK, OpenList_AddEntry(&audio, L"Plug-In", 0, 0, -1, 0,
                                         reinterpret_cast<intptr_t>(entry(0, CLSID_NkGainPlugIn)), OPENKIND_PLUGIN, 0));
    tNKLIST* video = nullptr;
    ASSERT_EQ(NK_S_OK, OpenList_AddEntry(&video, L"Plug-In", 0, 0, -1, 0,
                                         reinterpret_cast<intptr_t>(entry(PLUGINDRAG_VIDEO, CLSID_NkGainPlugIn)),
                                         OPENKIND_PLUGIN, 0));
    auto screen = [](const RECT& r) {
        POINT p = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(MixerWnd_GetWindow(), &p);
        return p;
    };
    const POINT onB = screen(b->rcFader);
    const uint32_t steps = UndoSteps();
    EXPECT_EQ(PLUGINDROP_YES, MixerView_PlugInDrop(audio, onB.x, onB.y, PLUGINDROP_OVER));
    EXPECT_EQ(PLUGINDROP_NO, MixerView_PlugInDrop(video, onB.x, onB.y, PLUGINDROP_OVER));
    EXPECT_EQ(0, MixerView_PlugInDrop(video, onB.x, onB.y, PLUGINDROP_DROP));
    EXPECT_EQ(0, BusFx_GetCount(b->pStrip)) << "refused: no change";
    EXPECT_EQ(steps, UndoSteps());
    EXPECT_EQ(1, MixerView_PlugInDrop(audio, onB.x, onB.y, PLUGINDROP_DROP));
    EXPECT_EQ(1, BusFx_GetCount(b->pStrip));
    EXPECT_EQ(steps + 1, UndoSteps());
    PlugInDrag_FreeList(audio);
    PlugInDrag_FreeList(video);
}

// An audio FX package dragged from the plug-in windows: over a strip it loads in place of the
// strip's chain, over empty space it makes a new assignable FX strip, each one step.
TEST_F(MixerWindow, AnAudioPackageDropsOnAStripOrMakesANewAssignableFx)
{
    OpenMixer();
    tMIXERSTRIPVIEW* a = Column(STRIPKIND_BUS, 1);
    ASSERT_EQ(NK_S_OK, BusFx_Insert(project_, a->pStrip, CLSID_NkGainPlugIn, -1, 0, 0));
    ASSERT_EQ(NK_S_OK, BusFx_Insert(project_, a->pStrip, CLSID_NkDelayPlugIn, -1, 0, 0));
    tFXPACKAGEINFO info = {};
    ASSERT_EQ(NK_S_OK, AudioPackage_SaveStripChain(a->pStrip, L"Mixer Drop", &info));
    static tPLUGINNODE node = {};
    node.info.guid = info.clsid;
    wcscpy(node.info.szName, L"Mixer Drop");
    node.info.dwFlags = PIF_PACKAGE;
    tPLUGINNODE* nodes[] = {&node};
    tNKLIST* drag = PlugInDrag_CreateList(nodes, 1);
    ASSERT_NE(nullptr, drag);
    tMIXERSTRIPVIEW* b = Column(STRIPKIND_BUS, 2);
    ASSERT_EQ(NK_S_OK, BusFx_Insert(project_, b->pStrip, CLSID_NkEqPlugIn, -1, 0, 0));
    POINT onB = {(b->rcFader.left + b->rcFader.right) / 2, (b->rcFader.top + b->rcFader.bottom) / 2};
    ClientToScreen(MixerWnd_GetWindow(), &onB);
    const uint32_t steps = UndoSteps();
    EXPECT_EQ(PLUGINDROP_YES, MixerView_PlugInDrop(drag, onB.x, onB.y, PLUGINDROP_OVER));
    EXPECT_EQ(1, MixerView_PlugInDrop(drag, onB.x, onB.y, PLUGINDROP_DROP));
    ASSERT_EQ(2, BusFx_GetCount(b->pStrip)) << "the package's two in place of the equaliser";
    EXPECT_EQ(steps + 1, UndoSteps());
    EXPECT_EQ(1u, b->adwPersist[2]) << "the drop counter";

    // Over no column: a new assignable FX strip.
    RECT client = {};
    GetClientRect(MixerWnd_GetWindow(), &client);
    POINT empty = {-1, (client.top + client.bottom) / 2};
    for (int x = client.right - 2; x > 0 && empty.x < 0; x -= 4) {
        int32_t index = -1;
        MixerView_HitTest(x, empty.y, &index);
        if (index < 0)
            empty.x = x;
    }
    ASSERT_GE(empty.x, 0) << "the Mixer shows space beside its strips";
    ClientToScreen(MixerWnd_GetWindow(), &empty);
    const int32_t fx = BusModel_GetFxCount(project_);
    EXPECT_EQ(PLUGINDROP_YES, MixerView_PlugInDrop(drag, empty.x, empty.y, PLUGINDROP_OVER));
    EXPECT_EQ(1, MixerView_PlugInDrop(drag, empty.x, empty.y, PLUGINDROP_DROP));
    ASSERT_EQ(fx + 1, BusModel_GetFxCount(project_));
    EXPECT_EQ(2, BusFx_GetCount(BusModel_GetFxStrip(project_, fx)));
    EXPECT_EQ(steps + 2, UndoSteps());
    PlugInDrag_FreeList(drag);
    FXPackage_DeletePackage(&info.clsid);
    EXPECT_TRUE(s_Boxes.empty());
}

TEST_F(MixerWindow, ATypedLevelIsBroughtIntoRange)
{
    OpenMixer();
    tMIXERSTRIPVIEW* a = Column(STRIPKIND_BUS, 1);
    struct { const wchar_t* text; NKRESULT hr; int32_t level; } const cases[] = {
        {L"-6", NK_S_OK, -60},     {L"+3.5 dB", NK_S_OK, 35}, {L"40", NK_S_OK, MIXER_LEVEL_TOP},
        {L"-100", NK_S_OK, -600},  {L"-Inf.", NK_S_OK, -600},  {L"12", NK_S_OK, 120},
        {L"loud", NK_E_INVALIDARG, 120}, {L"", NK_E_INVALIDARG, 120}, {L"3 x", NK_E_INVALIDARG, 120},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.hr, MixerView_SetLevelText(a, c.text)) << c.text;
        EXPECT_EQ(c.level, MixerView_GetFaderLevel(a)) << c.text;
    }
    wchar_t text[32];
    MixerView_FormatLevel(-600, text, 32);
    EXPECT_STREQ(L"-Inf.", text);
    MixerView_FormatPan(0, text, 32);
    EXPECT_STREQ(L"Center", text);
    MixerView_FormatPan(-30, text, 32);
    EXPECT_STREQ(L"30 % L", text);
    MixerView_FormatPan(45, text, 32);
    EXPECT_STREQ(L"45 % R", text);
}

TEST_F(MixerWindow, DimDownmixAndInsertBusWorkFromTheToolbarAndTheKeys)
{
    // Closed, Dim still toggles and is remembered.
    SendMessageW(frame_, WM_COMMAND, ID_MIXER_DIM, 0);
    Flush();
    EXPECT_EQ(1u, g_Prefs.dimMixerOutput);
    OpenMixer();
    INKMixer* mixer = nullptr;
    ASSERT_EQ(S_OK, Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&mixer)));
    int64_t v = -1;
    mixer->GetPref(NKPREF_DIMOUTPUT, &v);
    EXPECT_EQ(1, v) << "the engine dims";
    Click(MixerView_GetHeaderButton(ID_MIXER_DIM));
    EXPECT_EQ(0u, g_Prefs.dimMixerOutput);
    mixer->GetPref(NKPREF_DIMOUTPUT, &v);
    EXPECT_EQ(0, v);

    const bool down = Mixer_IsDownmixed();
    Click(MixerView_GetHeaderButton(ID_MIXER_DOWNMIX));
    EXPECT_NE(down, Mixer_IsDownmixed());
    SendMessageW(frame_, WM_COMMAND, ID_MIXER_DOWNMIX, 0);
    Flush();
    EXPECT_EQ(down, Mixer_IsDownmixed());
    mixer->Release();

    const int32_t columns = MixerView_GetStripCount();
    Click(MixerView_GetHeaderButton(ID_INSERT_AUDIO_BUS));
    Flush();
    EXPECT_EQ(3, BusModel_GetBusCount(project_));
    EXPECT_EQ(columns + 1, MixerView_GetStripCount());
    EXPECT_STREQ(L"Bus C", Column(STRIPKIND_BUS, 3)->szName);
}

// The default dock's narrow Mixer shows only the first columns: a bus inserted from the frame's
// menu is scrolled into view, each one of several in turn.
TEST_F(MixerWindow, ABusInsertedFromTheMenuScrollsIntoTheNarrowDock)
{
    SendMessageW(frame_, WM_COMMAND, ID_VIEW_MIXER, 0);
    Flush();
    HWND w = MixerWnd_GetWindow();
    ASSERT_NE(nullptr, w);
    // The default layout's Mixer column: its preferred width and a margin.
    const int width = Mixer_GetPreferredWidth() + 26;
    HWND top = GetAncestor(w, GA_ROOT);
    if (top != frame_)
        SetWindowPos(top, nullptr, 0, 0, width, 420, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    else
        SetWindowPos(w, nullptr, 0, 0, width, 380, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Flush();
    UpdateWindow(w);
    Pump();
    RECT c;
    GetClientRect(w, &c);
    ASSERT_LE(c.right, width);
    EXPECT_EQ(0, MixerView_GetScrollOffset());
    for (int32_t bus = 3; bus <= 5; ++bus) {
        SendMessageW(frame_, WM_COMMAND, ID_INSERT_AUDIO_BUS, 0);
        Flush();
        ASSERT_EQ(bus, BusModel_GetBusCount(project_));
        const tMIXERSTRIPVIEW* r = Column(STRIPKIND_BUS, bus);
        ASSERT_NE(nullptr, r);
        ASSERT_GT(r->nWidth, 0);
        EXPECT_GE(r->rcColumn.left, c.left) << "bus " << bus;
        EXPECT_LE(r->rcColumn.right, c.right) << "bus " << bus;
        EXPECT_NE(0u, r->dwFlags & MIXSTRIP_VISIBLE);
    }
    EXPECT_GT(MixerView_TotalWidth(), c.right) << "the dock is narrower than the columns";
    EXPECT_GT(MixerView_GetScrollOffset(), 0);
}

} // namespace

namespace {

std::wstring s_Typed;
RECT s_EditRect;

bool TypeIn(const RECT* rect, wchar_t* text, int capacity)
{
    s_EditRect = *rect;
    wcsncpy(text, s_Typed.c_str(), (size_t)capacity - 1);
    text[capacity - 1] = 0;
    return true;
}

// A double click on the level label types a level; one out of range is brought into range.
TEST_F(MixerWindow, ALevelTypedIntoTheLabelIsBroughtIntoRange)
{
    OpenMixer();
    tMIXERSTRIPVIEW* a = Column(STRIPKIND_BUS, 1);
    bool (*saved)(const RECT*, wchar_t*, int) = g_InPlaceEditHook;
    g_InPlaceEditHook = TypeIn;
    const int x = (a->rcLevel.left + a->rcLevel.right) / 2, y = (a->rcLevel.top + a->rcLevel.bottom) / 2;
    s_Typed = L"+30";
    Mouse(WM_LBUTTONDBLCLK, x, y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, x, y, 0);
    Flush();
    EXPECT_TRUE(EqualRect(&s_EditRect, &a->rcLevel));
    EXPECT_EQ(MIXER_LEVEL_TOP, MixerView_GetFaderLevel(a));
    EXPECT_NEAR(Level_TenthDbToGain(MIXER_LEVEL_TOP, -600), EngineLevel(STRIPKIND_BUS, 1), 1e-4);
    s_Typed = L"nonsense";
    Mouse(WM_LBUTTONDBLCLK, x, y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, x, y, 0);
    EXPECT_EQ(MIXER_LEVEL_TOP, MixerView_GetFaderLevel(a)) << "unchanged";
    g_InPlaceEditHook = saved;
}

// A bus that feeds the master shows a pan; dragging it writes the bus's pan.
TEST_F(MixerWindow, DraggingThePanWritesTheBussPan)
{
    OpenMixer();
    tMIXERSTRIPVIEW* a = Column(STRIPKIND_BUS, 1);
    ASSERT_FALSE(IsRectEmpty(&a->rcPan));
    const int y = (a->rcPan.top + a->rcPan.bottom) / 2;
    Mouse(WM_LBUTTONDOWN, (a->rcPan.left + a->rcPan.right) / 2, y, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, a->rcPan.left, y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, a->rcPan.left, y, 0);
    Flush();
    tSTRIPPAN pan = {};
    ASSERT_TRUE(MixerStrip_GetHooks().pfnGetPan);
    ASSERT_EQ(NK_S_OK, MixerStrip_GetHooks().pfnGetPan(a->pStrip, &pan));
    EXPECT_NEAR(-1.0, pan.x, 0.02) << "full left";
}

// More columns than the window shows: the drawn scroll bar comes along the bottom, its thumb
// dragged scrolls the columns, a strip scrolled into view is, and widening the window until all
// fit takes the bar away and gives the strips the whole height.
TEST_F(MixerWindow, TheScrollBarShowsWhenTheColumnsDoNotFit)
{
    ASSERT_NO_FATAL_FAILURE(Route(20, 0));
    OpenMixer();
    HWND w = MixerWnd_GetWindow();
    EXPECT_EQ(nullptr, FindWindowExW(w, nullptr, L"ScrollBar", nullptr)) << "the view draws its own bar";
    CPaneView* view = MixerView_GetPaneView();
    ASSERT_NE(nullptr, view);
    const CViewHScrollBar& bar = view->m_hscroll;
    RECT c;
    GetClientRect(w, &c);
    ASSERT_GT(MixerView_TotalWidth(), c.right);
    EXPECT_EQ(MixerView_TotalWidth(), bar.m_nExtent);
    ASSERT_GT(bar.m_nHeight, 0);
    EXPECT_EQ(c.bottom, bar.m_rc.bottom);
    EXPECT_EQ(bar.m_rc.top, view->m_rcContent.bottom);
    // The first column shown (the preview's, hidden, has no width).
    int32_t shown = 0;
    while (shown < MixerView_GetStripCount() && MixerView_GetStripView(shown)->nWidth <= 0)
        ++shown;
    const tMIXERSTRIPVIEW* first = MixerView_GetStripView(shown);
    ASSERT_NE(nullptr, first);
    const int firstLeft = first->rcColumn.left;
    EXPECT_EQ(view->m_rcContent.bottom, first->rcColumn.bottom);
    // A drag of the thumb.
    const RECT thumb = bar.ThumbRect(view);
    const int x = (thumb.left + thumb.right) / 2, y = (bar.m_rc.top + bar.m_rc.bottom) / 2;
    Mouse(WM_MOUSEMOVE, x, y);
    Mouse(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, x + 30, y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, x + 30, y, 0);
    Flush();
    const int32_t offset = MixerView_GetScrollOffset();
    EXPECT_GT(offset, 0);
    EXPECT_EQ(firstLeft - offset, MixerView_GetStripView(shown)->rcColumn.left) << "the columns follow the range";
    // Into view and back.
    const int32_t last = MixerView_GetStripCount() - 1;
    EXPECT_EQ(NK_S_OK, MixerView_ScrollStripIntoView(last));
    const tMIXERSTRIPVIEW* r = MixerView_GetStripView(last);
    EXPECT_LE(r->rcColumn.right, c.right);
    EXPECT_EQ(NK_S_FALSE, MixerView_ScrollStripIntoView(last)) << "already in view";
    EXPECT_EQ(NK_E_INVALIDARG, MixerView_ScrollStripIntoView(last + 1));
    EXPECT_EQ(NK_S_OK, MixerView_ScrollStripIntoView(shown));
    EXPECT_EQ(0, MixerView_GetScrollOffset());
    // The wheel scrolls too.
    SendMessageW(w, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), MAKELPARAM(0, 0));
    EXPECT_EQ(WHEEL_DELTA / 4, MixerView_GetScrollOffset());
    // Wide enough for every column: no bar, the strips to the bottom.
    HWND top = GetAncestor(w, GA_ROOT);
    if (top != frame_) {
        SetWindowPos(top, nullptr, 0, 0, MixerView_TotalWidth() + 200, 420, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        Flush();
        GetClientRect(w, &c);
        if (c.right >= MixerView_TotalWidth()) {
            UpdateWindow(w);
            EXPECT_EQ(0, bar.m_nHeight);
            EXPECT_EQ(0, MixerView_GetScrollOffset());
            EXPECT_EQ(c.bottom, MixerView_GetStripView(shown)->rcColumn.bottom);
        }
    }
}

// A visual-style library that paints each scroll bar part and state in a colour of its own.
COLORREF ThemedColour(int part, int state)
{
    switch (part * 100 + state) {
    case 401: return RGB(10, 200, 10);     // track left of the thumb
    case 501: return RGB(10, 10, 200);     // track right of it
    case 201: return RGB(200, 200, 10);    // the thumb
    case 203: return RGB(200, 10, 200);    // ... pressed
    case 109: return RGB(250, 100, 0);     // left arrow
    case 111: return RGB(0, 100, 250);     // ... pressed
    case 113: return RGB(100, 250, 0);     // right arrow
    case 115: return RGB(100, 0, 250);     // ... pressed
    default: return RGB(1, 2, 3);
    }
}
HRESULT WINAPI PaintThemedPart(void*, HDC dc, int part, int state, const RECT* rect, const RECT*)
{
    HBRUSH b = CreateSolidBrush(ThemedColour(part, state));
    FillRect(dc, rect, b);
    DeleteObject(b);
    return S_OK;
}

// The bar scrolled with the mouse as a hand moves it (an arrow held, the thumb dragged), the
// position read back from the view, and the bar's pixels in the themed look: each part where the
// layout puts it, the held part pressed; without visual styles the classic look.
TEST_F(MixerWindow, TheScrollBarScrollsByTheMouseAndPaintsInTheThemedLook)
{
    ASSERT_NO_FATAL_FAILURE(Route(20, 0));
    OpenMixer();
    HWND w = MixerWnd_GetWindow();
    CPaneView* view = MixerView_GetPaneView();
    ASSERT_NE(nullptr, view);
    const CViewHScrollBar& bar = view->m_hscroll;
    ASSERT_GT(bar.m_nHeight, 0);
    ASSERT_GT(bar.m_nArrow, 0);
    const tXPTHEME saved = g_XPTheme;
    g_XPTheme.active = 1;
    g_XPTheme.handles[XPTHEME_SCROLLBAR] = reinterpret_cast<void*>(0x5B);
    g_XPTheme.entry[XPTHEMEFN_DRAWTHEMEBACKGROUND] = reinterpret_cast<void*>(PaintThemedPart);
    g_XPTheme.entry[XPTHEMEFN_ISTHEMEBACKGROUNDPARTIALLYTRANSPARENT] = nullptr;
    auto onScreen = [&](int x, int y) {
        POINT p = {x, y};
        ClientToScreen(w, &p);
        return p;
    };
    auto shown = [&](int x, int y) {
        CMixerPicture picture;
        picture.Print();
        return GetPixel(picture.dc, x, y);
    };
    const int y = (bar.m_rc.top + bar.m_rc.bottom - 1) / 2;
    const int leftArrow = bar.m_rc.left + bar.m_nArrow / 2, rightArrow = bar.m_nRightEnd - bar.m_nArrow / 2;
    SetForegroundWindow(frame_);
    Pump();
    EXPECT_EQ(RGB(250, 100, 0), shown(leftArrow, y));
    EXPECT_EQ(RGB(100, 250, 0), shown(rightArrow, y));
    {
        const RECT thumb = bar.ThumbRect(view);
        EXPECT_EQ(RGB(200, 200, 10), shown((thumb.left + thumb.right) / 2, y));
        EXPECT_EQ(RGB(10, 10, 200), shown(thumb.right + 2, y)) << "the track right of the thumb";
    }

    // The right arrow held: a twentieth of the visible width at the press, the arrow drawn pressed.
    const int32_t step = view->m_nLength / 20;
    ASSERT_GT(step, 0);
    {
        docktest::CHand hand(frame_);
        hand.MoveTo(onScreen(rightArrow, y)).Down();
        hand.Play();
        ASSERT_TRUE(PumpUntil([&] { return hand.Done(); }));
        hand.Join();
    }
    ASSERT_TRUE(PumpUntil([&] { return MixerView_GetScrollOffset() >= step; }));
    EXPECT_EQ(RGB(100, 0, 250), shown(rightArrow, y)) << "pressed while held";
    {
        docktest::CHand hand(frame_);
        hand.Up();
        hand.Play();
        ASSERT_TRUE(PumpUntil([&] { return hand.Done(); }));
        hand.Join();
    }
    Flush();
    const int32_t stepped = MixerView_GetScrollOffset();
    EXPECT_EQ(0, stepped % step) << "whole steps only";
    EXPECT_EQ(nullptr, GetCapture());
    EXPECT_EQ(RGB(100, 250, 0), shown(rightArrow, y)) << "released";

    // The thumb dragged 30 pixels right: the start moves by 30 pixels' share of the extent.
    const RECT thumb = bar.ThumbRect(view);
    ASSERT_GT(thumb.left, bar.m_nTrackLeft) << "scrolled away from the start";
    EXPECT_EQ(RGB(10, 200, 10), shown(bar.m_nTrackLeft + 1, y)) << "the track left of the thumb";
    const int x = (thumb.left + thumb.right) / 2;
    {
        docktest::CHand hand(frame_);
        hand.MoveTo(onScreen(x, y)).Down().MoveTo(onScreen(x + 10, y)).MoveTo(onScreen(x + 30, y + 20));
        hand.Play();
        ASSERT_TRUE(PumpUntil([&] { return hand.Done(); }));
        hand.Join();
    }
    Flush();
    const int32_t expected = std::min(stepped + Int_MulDivRound(30, bar.m_nExtent, bar.m_nScale),
                                      bar.m_nExtent - view->m_nLength);
    EXPECT_EQ(expected, MixerView_GetScrollOffset()) << "off the bar the drag goes on";
    const RECT held = bar.ThumbRect(view);
    EXPECT_EQ(RGB(200, 10, 200), shown((held.left + held.right) / 2, y)) << "the held thumb is pressed";
    {
        docktest::CHand hand(frame_);
        hand.MoveTo(onScreen(x + 30, y)).Up();
        hand.Play();
        ASSERT_TRUE(PumpUntil([&] { return hand.Done(); }));
        hand.Join();
    }
    Flush();
    EXPECT_EQ(expected, MixerView_GetScrollOffset());
    EXPECT_EQ(RGB(200, 200, 10), shown((held.left + held.right) / 2, y));

    // Without visual styles: the classic look, a face-coloured raised thumb over the patterned track.
    g_XPTheme = saved;
    g_XPTheme.active = 0;
    const RECT classic = bar.ThumbRect(view);
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), shown((classic.left + classic.right) / 2, y));
    const COLORREF track = shown(bar.m_nTrackLeft + 1, y);
    EXPECT_TRUE(track == GetSysColor(COLOR_SCROLLBAR) || track == GetSysColor(COLOR_BTNHIGHLIGHT));
    g_XPTheme = saved;
}

// The header row sits at the top at every size, the strip area below it to the bottom; a window
// too narrow for the columns gets the bar, and the strip area ends above it.
TEST_F(MixerWindow, TheHeaderRowStripsAndBarAreLaidOutAtEverySize)
{
    ASSERT_NO_FATAL_FAILURE(Route(4, 0));
    OpenMixer();
    HWND w = MixerWnd_GetWindow();
    HWND top = GetAncestor(w, GA_ROOT);
    CPaneView* view = MixerView_GetPaneView();
    ASSERT_NE(nullptr, view);
    const CViewPane* header = view->Pane(3);
    ASSERT_NE(nullptr, header);
    for (int width : {900, 500, 260}) {
        SCOPED_TRACE(width);
        if (top != frame_)
            SetWindowPos(top, nullptr, 0, 0, width, 420, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        else
            SetWindowPos(w, nullptr, 0, 0, width, 380, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        Flush();
        RECT c;
        GetClientRect(w, &c);
        UpdateWindow(w);
        EXPECT_EQ((RECT{0, 0, c.right, 26}).right, header->m_rc.right);
        EXPECT_EQ(0, header->m_rc.top);
        EXPECT_EQ(26, header->m_rc.bottom);
        EXPECT_EQ(26, view->m_rcContent.top);
        EXPECT_EQ(c.right, view->m_rcContent.right);
        const bool fits = MixerView_TotalWidth() <= c.right;
        EXPECT_EQ(fits, view->m_hscroll.m_nHeight == 0) << "total " << MixerView_TotalWidth() << " client " << c.right;
        EXPECT_EQ(c.bottom - view->m_hscroll.m_nHeight, view->m_rcContent.bottom);
        // Every header button inside the row, every column inside the strip area's height.
        const RECT dim = MixerView_GetHeaderButton(ID_MIXER_DIM);
        EXPECT_GE(dim.top, 0);
        EXPECT_LE(dim.bottom, 26);
        for (int32_t i = 0; i < MixerView_GetStripCount(); ++i) {
            const RECT& col = MixerView_GetStripView(i)->rcColumn;
            if (col.right > col.left) {
                EXPECT_EQ(26, col.top);
                EXPECT_EQ(view->m_rcContent.bottom, col.bottom);
            }
        }
    }
}

// A solid 8 x 8 BMP file of one colour (24 bits, bottom-up).
std::wstring WriteSolidBmp(COLORREF colour)
{
    wchar_t dir[MAX_PATH], path[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    GetTempFileNameW(dir, L"skn", 0, path);
    const int w = 8, h = 8, stride = w * 3;
    BITMAPFILEHEADER fh = {};
    BITMAPINFOHEADER ih = {sizeof(ih), w, h, 1, 24, BI_RGB};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof(fh) + sizeof(ih);
    fh.bfSize = fh.bfOffBits + stride * h;
    std::vector<uint8_t> pixels((size_t)(stride * h));
    for (size_t i = 0; i + 2 < pixels.size(); i += 3) {
        pixels[i] = GetBValue(colour);
        pixels[i + 1] = GetGValue(colour);
        pixels[i + 2] = GetRValue(colour);
    }
    FILE* f = _wfopen(path, L"wb");
    if (!f)
        return L"";
    fwrite(&fh, sizeof(fh), 1, f);
    fwrite(&ih, sizeof(ih), 1, f);
    fwrite(pixels.data(), 1, pixels.size(), f);
    fclose(f);
    return path;
}

// The strip skin is painted behind every column and the view's background skin right of the last
// one, as a picture or a brush; without them the columns are the face colour and the rest the work
// space's, with a sunken edge.
TEST_F(MixerWindow, SkinImagesPaintBehindTheStripsAndDrawnColoursWithout)
{
    OpenMixer();
    HWND w = MixerWnd_GetWindow();
    HWND top = GetAncestor(w, GA_ROOT);
    if (top != frame_) {
        SetWindowPos(top, nullptr, 0, 0, MixerView_TotalWidth() + 160, 420, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        Flush();
    }
    const tSKINIMAGE savedStrip = g_Skin.busBackground, savedBack = g_Skin.background;
    const COLORREF kStrip = RGB(10, 90, 200), kBack = RGB(180, 120, 20);
    const std::wstring stripFile = WriteSolidBmp(kStrip), backFile = WriteSolidBmp(kBack);
    ASSERT_FALSE(stripFile.empty());
    enum { NONE, BRUSH, PICTURE } const kinds[] = {NONE, BRUSH, PICTURE};
    for (auto kind : kinds) {
        SCOPED_TRACE(kind);
        g_Skin.busBackground = tSKINIMAGE{};
        g_Skin.background = tSKINIMAGE{};
        if (kind == BRUSH) {
            g_Skin.busBackground = {nullptr, nullptr, SKINIMG_BRUSH, CreateSolidBrush(kStrip)};
            g_Skin.background = {nullptr, nullptr, SKINIMG_BRUSH, CreateSolidBrush(kBack)};
        } else if (kind == PICTURE) {
            Skin_LoadImageFile(stripFile.c_str(), &g_Skin.busBackground);
            Skin_LoadImageFile(backFile.c_str(), &g_Skin.background);
            ASSERT_NE(nullptr, g_Skin.busBackground.dib);
            g_Skin.busBackground.flags |= SKINIMG_TILE;
            g_Skin.background.flags |= SKINIMG_TILE;
        }
        MixerWnd_ApplySkin(0);
        CMixerPicture picture;
        picture.Print();
        const tMIXERSTRIPVIEW* first = nullptr;
        int right = 0;
        for (int32_t i = 0; i < MixerView_GetStripCount(); ++i) {
            const tMIXERSTRIPVIEW* r = MixerView_GetStripView(i);
            if (r->nWidth <= 0)
                continue;
            first = first ? first : r;
            right = std::max<int>(right, r->rcColumn.right);
        }
        ASSERT_NE(nullptr, first);
        const int x = first->rcColumn.left + 1, y = (first->rcColumn.top + first->rcColumn.bottom) / 2;
        EXPECT_EQ(kind == NONE ? GetSysColor(COLOR_BTNFACE) : kStrip, GetPixel(picture.dc, x, y));
        const CPaneView* view = MixerView_GetPaneView();
        if (right + 10 < view->m_rcContent.right) {
            const int bx = right + 6, by = (view->m_rcContent.top + view->m_rcContent.bottom) / 2;
            EXPECT_EQ(kind == NONE ? GetSysColor(COLOR_APPWORKSPACE) : kBack, GetPixel(picture.dc, bx, by));
        }
        Skin_FreeImage(&g_Skin.busBackground);
        Skin_FreeImage(&g_Skin.background);
    }
    g_Skin.busBackground = savedStrip;
    g_Skin.background = savedBack;
    MixerWnd_ApplySkin(0);
    DeleteFileW(stripFile.c_str());
    DeleteFileW(backFile.c_str());
}

// The pointer over a strip's button draws it hot and names it in the tooltip; over the fader the
// highlight goes and the tip names the fader; a press takes the highlight away.
TEST_F(MixerWindow, TheButtonUnderThePointerIsHotAndItsTipShows)
{
    OpenMixer();
    CPaneView* view = MixerView_GetPaneView();
    ASSERT_NE(nullptr, view);
    tMIXERSTRIPVIEW* a = Column(STRIPKIND_BUS, 1);
    ASSERT_NE(nullptr, a);
    const RECT mute = a->rcMute, fader = a->rcFader;
    const int32_t index = a->nIndex;
    Mouse(WM_MOUSEMOVE, (mute.left + mute.right) / 2, (mute.top + mute.bottom) / 2);
    EXPECT_EQ(index, MixerView_HotStripIndex(view->m_dwHotCode));
    EXPECT_EQ((uint32_t)MIXPART_MUTE, view->m_dwHotCode & 0xFF);
    EXPECT_TRUE(EqualRect(&mute, &view->m_rcHot));
    EXPECT_STREQ(L"Mute", view->m_szTip);
    EXPECT_TRUE(view->m_dwViewFlags & PVF_TIPACTIVE);
    Mouse(WM_MOUSEMOVE, (fader.left + fader.right) / 2, (fader.top + fader.bottom) / 2);
    EXPECT_EQ(0u, view->m_dwHotCode);
    EXPECT_STREQ(L"Output Fader", view->m_szTip);
    Mouse(WM_MOUSEMOVE, (mute.left + mute.right) / 2, (mute.top + mute.bottom) / 2);
    ASSERT_NE(0u, view->m_dwHotCode);
    Mouse(WM_LBUTTONDOWN, (mute.left + mute.right) / 2, (mute.top + mute.bottom) / 2, MK_LBUTTON);
    EXPECT_EQ(0u, view->m_dwHotCode) << "a press clears it";
    Mouse(WM_LBUTTONUP, (mute.left + mute.right) / 2, (mute.top + mute.bottom) / 2, 0);
    Flush();
}

// Delete removes the selected buses; with the master among them nothing goes.
TEST_F(MixerWindow, DeleteRemovesTheSelectedBusesButNeverTheMaster)
{
    OpenMixer();
    tMIXERSTRIPVIEW* master = Column(STRIPKIND_MASTER, 0);
    tMIXERSTRIPVIEW* a = Column(STRIPKIND_BUS, 1);
    tMIXERSTRIPVIEW* b = Column(STRIPKIND_BUS, 2);
    Click(master->rcNameText);
    Click(b->rcNameText, MK_CONTROL);
    EXPECT_FALSE(MixerView_CanDeleteSelection());
    SendMessageW(MixerWnd_GetWindow(), WM_KEYDOWN, VK_DELETE, 0);
    Flush();
    EXPECT_EQ(2, BusModel_GetBusCount(project_));
    Click(a->rcNameText);
    Click(Column(STRIPKIND_BUS, 2)->rcNameText, MK_SHIFT);
    EXPECT_TRUE(MixerView_CanDeleteSelection());
    SendMessageW(MixerWnd_GetWindow(), WM_KEYDOWN, VK_DELETE, 0);
    Flush();
    EXPECT_EQ(0, BusModel_GetBusCount(project_));
    EXPECT_EQ(2, MixerView_GetStripCount());
}

// The keys' mute and solo act on the focused strip.
TEST_F(MixerWindow, TheMuteAndSoloKeysActOnTheFocusedStrip)
{
    OpenMixer();
    tMIXERSTRIPVIEW* a = Column(STRIPKIND_BUS, 1);
    Click(a->rcNameText);
    ASSERT_TRUE(a->dwFlags & MIXSTRIP_FOCUS);
    SendMessageW(MixerWnd_GetWindow(), WM_COMMAND, MIXCMD_TOGGLEMUTE, 0);
    EXPECT_EQ(S_OK, a->pStrip->pEngine->IsMuted());
    SendMessageW(MixerWnd_GetWindow(), WM_COMMAND, MIXCMD_TOGGLESOLO, 0);
    EXPECT_EQ(S_OK, a->pStrip->pEngine->IsSolo());
    SendMessageW(MixerWnd_GetWindow(), WM_COMMAND, MIXCMD_TOGGLEMUTE, 0);
    EXPECT_NE(S_OK, a->pStrip->pEngine->IsMuted());
}

// A double click on a bus's name renames it (one undo step); the master keeps its name.
TEST_F(MixerWindow, ADoubleClickOnTheNameRenamesTheBus)
{
    OpenMixer();
    tMIXERSTRIPVIEW* a = Column(STRIPKIND_BUS, 1);
    bool (*saved)(const RECT*, wchar_t*, int) = g_InPlaceEditHook;
    g_InPlaceEditHook = TypeIn;
    s_Typed = L"Drums";
    const uint32_t steps = UndoSteps();
    auto doubleClick = [&](const RECT& r) {
        const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
        Mouse(WM_LBUTTONDBLCLK, x, y, MK_LBUTTON);
        Mouse(WM_LBUTTONUP, x, y, 0);
        Flush();
    };
    doubleClick(a->rcNameText);
    EXPECT_STREQ(L"Drums", a->szName);
    EXPECT_EQ(steps + 1, UndoSteps());
    tMIXERSTRIPVIEW* master = Column(STRIPKIND_MASTER, 0);
    doubleClick(master->rcNameText);
    EXPECT_STREQ(L"Master", master->szName);
    g_InPlaceEditHook = saved;
}

// A Mixer hidden behind another tab is not fed.
TEST_F(MixerWindow, AHiddenMixerIsNotFed)
{
    OpenMixer();
    const uint32_t passes = MixerView_GetMeterPasses();
    MixerWnd_UpdateMeters(0, 0);
    EXPECT_EQ(passes + 1, MixerView_GetMeterPasses());
    ShowWindow(MixerWnd_GetWindow(), SW_HIDE);
    MixerWnd_UpdateMeters(0, 0);
    EXPECT_EQ(passes + 1, MixerView_GetMeterPasses());
    ShowWindow(MixerWnd_GetWindow(), SW_SHOW);
}

// The Mixer's record of a strip is kept with the strip's saved state (its selection) and read back
// while the window is open.
TEST_F(MixerWindow, AStripsSavedStateKeepsItsMixerSelection)
{
    OpenMixer();
    Click(Column(STRIPKIND_BUS, 1)->rcNameText);
    tBUSSTRIPSTATE state;
    BusStripState_Init(&state);
    ASSERT_EQ(NK_S_OK, BusStripState_Capture(project_, BusModel_FindStrip(project_, STRIPKIND_BUS, 1), 0, &state));
    Click(Column(STRIPKIND_BUS, 2)->rcNameText);
    EXPECT_FALSE(Column(STRIPKIND_BUS, 1)->adwPersist[3] & 1);
    ASSERT_TRUE(NK_SUCCEEDED(BusStripState_Apply(project_, &state, 0)));
    BusStripState_Clear(&state);
    EXPECT_TRUE(Column(STRIPKIND_BUS, 1)->adwPersist[3] & 1) << "selected again";
    EXPECT_STREQ(L"Bus A", Column(STRIPKIND_BUS, 1)->szName);
}

// Each part of a column names itself in its tooltip.
TEST_F(MixerWindow, ThePartsOfAColumnHaveTheirTooltips)
{
    ASSERT_EQ(NK_S_OK, BusModel_SetMasterMode(project_, 2, 6));
    Flush();
    OpenMixer();
    const tMIXERSTRIPVIEW* master = Column(STRIPKIND_MASTER, 0);
    const tMIXERSTRIPVIEW* a = Column(STRIPKIND_BUS, 1);
    auto tip = [](const RECT& r) {
        wchar_t text[128];
        MixerView_GetTipText((r.left + r.right) / 2, (r.top + r.bottom) / 2, text, 128);
        return std::wstring(text);
    };
    EXPECT_EQ(L"Output Fader", tip(a->rcFader));
    EXPECT_EQ(L"Output Meter", tip(a->rcMeter));
    EXPECT_EQ(L"Mute", tip(a->rcMute));
    EXPECT_EQ(L"Solo", tip(a->rcSolo));
    EXPECT_EQ(L"Bus FX...", tip(a->rcFx));
    EXPECT_EQ(L"Master FX...", tip(master->rcFx));
    EXPECT_EQ(L"Bus A", tip(a->rcNameText));
    EXPECT_EQ(L"Rear Output Fader", tip(master->aGroups[0].rcFader));
    EXPECT_EQ(L"LFE Output Meter", tip(master->aGroups[2].rcMeter));
    EXPECT_FALSE(tip(a->rcOutput).empty()) << "the output's name";
}

// Routing a selected strip routes every selected strip of its kind, as one undo step.
TEST_F(MixerWindow, RoutingASelectedBusRoutesTheWholeSelectionInOneStep)
{
    OpenMixer();
    ASSERT_EQ(NK_S_OK, Mixer_InsertAudioBus());
    Flush();
    ASSERT_EQ(3, BusModel_GetBusCount(project_));
    Click(Column(STRIPKIND_BUS, 1)->rcNameText);
    Click(Column(STRIPKIND_BUS, 2)->rcNameText, MK_CONTROL);
    g_TrackViewTrackPopup = PickByText;
    s_MenuPick = L"Bus C";
    const uint32_t steps = UndoSteps();
    Click(Column(STRIPKIND_BUS, 1)->rcOutput);
    EXPECT_EQ((int32_t)(BUSROUTE_TOBUS | 3), BusModel_GetStripOutput(project_, STRIPKIND_BUS, 1));
    EXPECT_EQ((int32_t)(BUSROUTE_TOBUS | 3), BusModel_GetStripOutput(project_, STRIPKIND_BUS, 2));
    EXPECT_EQ(steps + 1, UndoSteps());
    // Again: nothing differs, no step.
    Click(Column(STRIPKIND_BUS, 1)->rcOutput);
    EXPECT_EQ(steps + 1, UndoSteps());
}

// An assignable effect shows an input fader: dragging it sets the engine's input level, and two
// drags in a row on the same effect are one undo record.
// An assignable effect's input meter shows what enters it: a track's send, nothing without one.
TEST_F(MixerWindow, AnAssignableEffectsInputMeterFollowsWhatEntersIt)
{
    ASSERT_NO_FATAL_FAILURE(Route(2, 1));
    TrackAt(project_, 0)->block.audio.aFxSends[0] = {0x1, 1.0f};
    OpenMixer();
    tMIXERSTRIPVIEW* fx = Column(STRIPKIND_FX, 0);
    ASSERT_NE(nullptr, fx);
    ASSERT_FALSE(IsRectEmpty(&fx->rcInMeter));
    int32_t index = -1;
    const int mx = (fx->rcInMeter.left + fx->rcInMeter.right) / 2, my = (fx->rcInMeter.top + fx->rcInMeter.bottom) / 2;
    EXPECT_EQ(MIXPART_INMETER, MixerView_HitTest(mx, my, &index));
    wchar_t text[64];
    MixerView_GetTipText(mx, my, text, 64);
    EXPECT_STREQ(L"Input Meter", text);
    // A mix through the engine (an offline one here) leaves the last block's input peaks for the
    // meter pass; a reset empties the meter.
    MixerWnd_ResetMeters();
    EXPECT_EQ(-1.0f, Column(STRIPKIND_FX, 0)->afInPeaks[0]);
    ASSERT_GT(Peak(), 0);
    MixerView_UpdateMeters(0, 0);
    fx = Column(STRIPKIND_FX, 0);
    EXPECT_GT(fx->afInPeaks[0], 0.05f);
    EXPECT_LE(fx->afInPeaks[0], 1.0f);
    // Without the send nothing enters it.
    TrackAt(project_, 0)->block.audio.aFxSends[0] = {0, 0.0f};
    ASSERT_GT(Peak(), 0);
    MixerView_UpdateMeters(0, 0);
    EXPECT_EQ(0.0f, Column(STRIPKIND_FX, 0)->afInPeaks[0]);
    MixerWnd_ResetMeters();
    EXPECT_EQ(-1.0f, Column(STRIPKIND_FX, 0)->afInPeaks[0]);
}

TEST_F(MixerWindow, AnAssignableEffectsInputFaderSetsItsInputLevel)
{
    ASSERT_NO_FATAL_FAILURE(Route(2, 1));
    OpenMixer();
    tMIXERSTRIPVIEW* fx = Column(STRIPKIND_FX, 0);
    ASSERT_NE(nullptr, fx);
    ASSERT_FALSE(IsRectEmpty(&fx->rcInFader));
    wchar_t text[64];
    MixerView_GetTipText(fx->rcInFader.left + 2, (fx->rcInFader.top + fx->rcInFader.bottom) / 2, text, 64);
    EXPECT_STREQ(L"Input Fader", text);
    const uint32_t steps = UndoSteps();
    auto drag = [&](int dy) {
        const int x = (fx->rcInFader.left + fx->rcInFader.right) / 2, y = (fx->rcInFader.top + fx->rcInFader.bottom) / 2;
        Mouse(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
        Mouse(WM_MOUSEMOVE, x, y + dy, MK_LBUTTON);
        Mouse(WM_LBUTTONUP, x, y + dy, 0);
        Flush();
    };
    drag(30);
    const int32_t first = MixerView_GetInputLevel(fx);
    EXPECT_LT(first, 0);
    double g = 0;
    ASSERT_EQ(S_OK, fx->pStrip->pEngine->GetInputLevel(2, &g));
    EXPECT_NEAR(Level_TenthDbToGain(first, -600), g, 1e-4) << "both channels";
    drag(20);
    EXPECT_LT(MixerView_GetInputLevel(fx), first);
    EXPECT_EQ(steps + 1, UndoSteps()) << "one record for both drags";
    EXPECT_EQ(0, MixerView_GetFaderLevel(fx)) << "the output stays";
}

} // namespace
