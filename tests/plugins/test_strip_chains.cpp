// The audio FX chain window on the mixer's strips (master, buses, assignable effects), created
// for real and driven by messages: the strip's graph in the kernel mixer is what the window shows
// and edits, each edit is one undo step, and the chooser run on a strip is heard while it is open.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../persist/persist_fixture.h"
#include "chooser_driver.h"
#include "audio/audio_engine.h"
#include "include/envelope.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/bus_strips.h"
#include "model/bus_track_row.h"
#include "model/envelope_set.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/strip_data.h"
#include "model/track_fx.h"
#include "nkengine.h"
#include "nkerror.h"
#include "help_popups.h"
#include "../thread_dialog.h"
#include "nkhelp.h"
#include "nkmetric.h"
#include "nkplugin.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "plugins/catalog/plugin_catalog.h"
#include "plugins/chooser/plugin_chooser.h"
#include "plugins/fxchain/fx_chain.h"
#include "plugins/plugins.h"

using namespace plugintest;

namespace {

// These three constants name a settings store that belongs to the tests. SetUp deletes it before
// opening it and TearDown deletes it after closing it, so a selection remembered under this key
// cannot pass from one test to the next.
const wchar_t kRoot[] = L"Tovin Tests";
const wchar_t kSub[] = L"Strip Chains";
constexpr uint32_t kVersion = 0x5000086;

// Filled by RecordBox and cleared in SetUp, so within a fixture test its size is the number of
// questions asked so far.
std::vector<std::wstring> g_Boxes;

// Takes the place of the message box: it notes the text and answers Yes at once, so removing a
// plug-in that has an envelope goes on without a user. A null text is noted as an empty one, since
// a std::wstring cannot be built from null.
int NKCALL RecordBox(const wchar_t* text)
{
    g_Boxes.push_back(text ? text : L"");
    return IDYES;
}

// The gain value of a strip's plug-in.
float GainOf(IUnknown* plugIn)
{
    // Stays the result when the plug-in is null or lacks the interface. The gains the tests set
    // are all positive, so -1 cannot be mistaken for one of them.
    float v = -1;
    INkTrackPlugIn* run = nullptr;
    if (plugIn && SUCCEEDED(plugIn->QueryInterface(IID_INkTrackPlugIn, reinterpret_cast<void**>(&run))) && run) {
        run->GetParamValue(0, &v);
        run->Release();
    }
    return v;
}

// Synchronous: the command's handler has finished when this returns, so the caller can check the
// effect on the next line. The chooser scripts use Post where the command has to wait until the
// script is done.
void Send(HWND w, int id)
{
    SendMessageW(w, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

// Gives each test a new project with three buses and two assignable FX strips on the real mixer,
// and a chooser that is run by script_ instead of a user. The helpers prepare a chain behind the
// window's back and read it back from the strip, so the tests compare the window with the model
// and not with itself.
class StripChainTest : public persisttest::PersistTest {
protected:
    void SetUp() override
    {
        PersistTest::SetUp();
        CoInitialize(nullptr);
        UndoBuffer_SetServices(nullptr);
        // A run that stopped before its TearDown leaves a store behind, so it is deleted before
        // opening as well as after closing.
        NkMetric_DeleteStore(kRoot, kVersion, kSub);
        ASSERT_EQ(0, NkMetric_Open(&store_, kRoot, kVersion, kSub));
        PlugInStore_Set(store_);
        EnumeratePlugIns();
        previousBox_ = NkMsgBoxSetNoUIHook(RecordBox);
        g_Boxes.clear();
        ASSERT_EQ(S_OK, Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&mixer_)));
        mixer_->SetBusCount(0, 0);
        ASSERT_EQ(NK_S_OK, AudioEngine_Init());
        project_ = persisttest::NewEmptyProject();
        ASSERT_NE(nullptr, project_);
        // The counts have to be in the project before BusModel_SwitchProject, which makes the
        // strips from them. The tests address the buses as 1 to 3, index 1 being Bus A, and the FX
        // strips from 0, so FX index 1 is the second and last.
        project_->audio.nBusCount = 3;
        project_->audio.nFxCount = 2;
        // A strip's target finds its strip only while its project is the current one, so this has
        // to be set before a chain is opened.
        g_CurrentProject = project_;
        ASSERT_TRUE(NK_SUCCEEDED(BusModel_SwitchProject(project_, nullptr)));
        // The mixer's master outlives a test: it starts without plug-ins.
        for (int32_t i = 0, n = BusModel_GetStripCount(project_); i < n; ++i)
            if (tMIXERSTRIP* s = BusModel_GetStripAt(project_, i); s && s->pEngine)
                s->pEngine->RemoveAllFx();
        Project_SetModified(project_, 0);
        PlugInChooser_SetOpenedHook(OnOpened, &script_);
    }
    void TearDown() override
    {
        // The order matters. The hook goes first because it points at script_, a member of the
        // fixture; then the window closes and its last messages are handled while the project and
        // the engine still exist. The current project is cleared before it is destroyed, so the
        // global never points at freed memory.
        PlugInChooser_SetOpenedHook(nullptr, nullptr);
        FxChainWnd_Close();
        Pump();
        g_CurrentProject = nullptr;
        Project_Destroy(project_);
        AudioEngine_Shutdown();
        mixer_->CloseDevice();
        mixer_->SetBusCount(0, 0);
        mixer_->Release();
        NkMsgBoxSetNoUIHook(previousBox_);
        FreePlugInLists();
        PlugInStore_Set(nullptr);
        NkMetric_Close(store_);
        NkMetric_DeleteStore(kRoot, kVersion, kSub);
        // COM is closed only after the mixer reference taken in SetUp has been released.
        CoUninitialize();
        PersistTest::TearDown();
    }
    static void Pump()
    {
        MSG msg;
        // The limit of 50 keeps this from looping for ever when handling a message makes a new
        // one, as a window that is never done painting does.
        for (int i = 0; i < 50 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // A strip pointer from before an undo or redo is not used again: the tests look the strip up
    // by kind and index afterwards, since the run can rebuild it.
    NKRESULT Undo() { return UndoHistory_Run(project_, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr); }
    NKRESULT Redo() { return UndoHistory_Run(project_, UNDOCMD_REDO, 1, nullptr, nullptr, nullptr, nullptr); }
    // Gains and Envelopes leave this at 0, so a test can count its own edits from there. An undo
    // followed by a redo brings the count back to where it was.
    uint32_t Steps() { return UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_))); }
    HWND Tabs() { return GetDlgItem(FxChainWnd_GetWindow(), IDC_FXWND_STRIP); }
    tMIXERSTRIP* Strip(int32_t kind, int32_t index) { return BusModel_FindStrip(project_, kind, index); }
    // Gains of these values on the strip, without undo.
    void Gains(tMIXERSTRIP* s, std::initializer_list<float> values)
    {
        for (float v : values) {
            // Position -1 appends, which is why the new plug-in is then read back at count - 1.
            ASSERT_EQ(NK_S_OK, BusFx_Insert(project_, s, CLSID_NkGainPlugIn, -1, 0, 0));
            IUnknown* p = BusFx_GetAt(s, BusFx_GetCount(s) - 1);
            INkTrackPlugIn* run = nullptr;
            ASSERT_EQ(S_OK, p->QueryInterface(IID_INkTrackPlugIn, reinterpret_cast<void**>(&run)));
            // The gain also serves as the plug-in's name tag: a chain made as {0.5, 2, 3} that
            // reads {0.5, 3, 2} has had its last two plug-ins exchanged.
            run->SetParamValue(0, v);
            run->Release();
            p->Release();
        }
    }
    std::vector<float> GainsOf(tMIXERSTRIP* s)
    {
        std::vector<float> out;
        for (int32_t i = 0, n = BusFx_GetCount(s); i < n; ++i) {
            IUnknown* p = BusFx_GetAt(s, i);
            out.push_back(GainOf(p));
            // BusFx_GetAt hands out a reference of its own, which has to be given back for each
            // plug-in read.
            p->Release();
        }
        return out;
    }
    // The references are released before the pointers are returned, so the list owns nothing. It
    // serves to compare identity, whether these are the same objects in the same order, and its
    // entries are not to be called through.
    std::vector<IUnknown*> Instances(tMIXERSTRIP* s)
    {
        std::vector<IUnknown*> out;
        for (int32_t i = 0, n = BusFx_GetCount(s); i < n; ++i) {
            IUnknown* p = BusFx_GetAt(s, i);
            out.push_back(p);
            p->Release();
        }
        return out;
    }
    tENVELOPESET* RowEnvelopes(tMIXERSTRIP* s) { return BusTrackRow_GetEnvelopeSet(BusTrackRow_Get(s), 0); }
    // One gain envelope for each plug-in index given, kinds from the first effect kind on.
    void Envelopes(tMIXERSTRIP* s, std::initializer_list<int32_t> fxIndexes)
    {
        const float range[3] = {0.0f, 4.0f, 1.0f};
        // Held over the whole loop and released on every way out, including the early return of a
        // failing ASSERT.
        CProjectLock lock(project_, 1);
        // Each envelope gets the next kind, which then names it for good while its effect index
        // follows the chain. Envelopes(s, {1, 2}) gives the first kind to plug-in 1 and the next
        // kind to plug-in 2; if plug-in 0 is removed, the same kinds report 0 and 1.
        int32_t kind = ENVKIND_PLUGIN_FIRST;
        for (int32_t fx : fxIndexes)
            ASSERT_EQ(NK_S_OK, EnvelopeSet_AddFxParamEnvelope(project_, RowEnvelopes(s), kind++, 0, range, fx,
                                                              CLSID_NkGainPlugIn, 1.0f));
    }
    // Returns the index of the plug-in that the envelope of this kind belongs to, or -100 when the
    // row has no envelope of the kind.
    int32_t EffectIdOf(tMIXERSTRIP* s, int32_t kind)
    {
        const tENVELOPE* e = EnvelopeSet_Find(RowEnvelopes(s), kind);
        return e ? e->nEffectId : -100;
    }

    HNKMETRIC store_ = nullptr;
    PFNNKMSGBOXHOOK previousBox_ = nullptr;
    tPROJECT* project_ = nullptr;
    INKMixer* mixer_ = nullptr;
    // The opened hook works on this object by pointer, so a test changes what the next chooser
    // does just by assigning run. Its opened count tells whether a chooser came up at all.
    tSCRIPT script_;
};

TEST_F(StripChainTest, EachKindOfStripOpensItsChainUnderItsCaption)
{
    const struct {
        int32_t kind, index;
        // The master and the buses share one window kind and the assignable FX strips have their
        // own. The selection is remembered by this kind, not by strip, which the end of the test
        // relies on.
        uint32_t windowKind;
        const wchar_t* caption;
    } cases[] = {
        {STRIPKIND_MASTER, 0, FXCHAINWND_STRIP, L"Master FX"},
        {STRIPKIND_BUS, 2, FXCHAINWND_STRIP, L"Bus FX"},
        {STRIPKIND_FX, 1, FXCHAINWND_ASSIGNABLE, L"Assignable FX"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "strip kind " << c.kind << " index " << c.index);
        tMIXERSTRIP* s = Strip(c.kind, c.index);
        ASSERT_NE(nullptr, s);
        Gains(s, {0.5f, 2.0f});
        // The last argument is the plug-in to select; -1 asks for the one remembered for the
        // window's kind.
        ASSERT_EQ(NK_S_OK, FxChainTarget_OpenBus(s, nullptr, 0, 1, 1, -1));
        EXPECT_EQ(0, script_.opened) << "a chain with plug-ins opens the window directly";
        ASSERT_NE(nullptr, FxChainWnd_GetWindow());
        EXPECT_EQ(c.windowKind, FxChainWnd_GetKind());
        EXPECT_EQ((std::vector<std::wstring>{L"Tovin Gain", L"Tovin Gain"}), TabTexts(Tabs()));
        EXPECT_EQ(0, FxChainWnd_GetSelection()) << "the plug-in remembered for the kind (none yet: the first)";
        HWND page = GetDlgItem(FxChainWnd_GetWindow(), IDC_FXWND_PAGE);
        ASSERT_NE(nullptr, page) << "the selected plug-in's page";
        EXPECT_NE(nullptr, GetDlgItem(page, IDC_FXWND_PARAM0));
    }
    // A selection past the end selects the last plug-in and is remembered for the kind.
    tMIXERSTRIP* bus = Strip(STRIPKIND_BUS, 2);
    // The bus has two plug-ins, so the request for index 5 is brought down to 1.
    ASSERT_EQ(NK_S_OK, FxChainTarget_OpenBus(bus, nullptr, 0, 1, 1, 5));
    EXPECT_EQ(1, FxChainWnd_GetSelection());
    // The master was never opened on its second plug-in. It shows 1 because the bus, which has the
    // same window kind, was left there.
    ASSERT_EQ(NK_S_OK, FxChainTarget_OpenBus(Strip(STRIPKIND_MASTER, 0), nullptr, 0, 1, 1, -1));
    EXPECT_EQ(1, FxChainWnd_GetSelection());
    ASSERT_EQ(NK_S_OK, FxChainTarget_OpenBus(Strip(STRIPKIND_FX, 1), nullptr, 0, 1, 1, -1));
    EXPECT_EQ(0, FxChainWnd_GetSelection()) << "assignable FX chains remember their own";
}

// The toolbar's buttons in order: command (0 for a plain separator) and whether it is hidden.
static std::vector<std::pair<int, bool>> ToolButtons(HWND toolbar)
{
    std::vector<std::pair<int, bool>> out;
    const int n = static_cast<int>(SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        TBBUTTON b{};
        SendMessageW(toolbar, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&b));
        out.emplace_back(b.idCommand, (b.fsState & TBSTATE_HIDDEN) != 0);
    }
    return out;
}

// The whole list is compared, so a button that is missing, added, hidden or out of order fails the
// test. Only the assignable FX strip has Mute and Solo, set off by a plain separator in front of
// the chain button.
TEST_F(StripChainTest, TheToolbarHoldsTheButtonsOfTheKindShown)
{
    using B = std::vector<std::pair<int, bool>>;
    const struct {
        int32_t kind, index;
        B buttons;
    } cases[] = {
        {STRIPKIND_MASTER, 0,
         B{{IDC_FXWND_CHAIN, false}, {IDC_FXWND_REMOVE, false}, {IDC_FXWND_AUTOSEP, false},
           {IDC_FXWND_AUTOMATION, false}}},
        {STRIPKIND_FX, 1,
         B{{IDC_FXWND_MUTE, false}, {IDC_FXWND_SOLO, false}, {0, false}, {IDC_FXWND_CHAIN, false},
           {IDC_FXWND_REMOVE, false}, {IDC_FXWND_AUTOSEP, false}, {IDC_FXWND_AUTOMATION, false}}},
        {STRIPKIND_BUS, 2,
         B{{IDC_FXWND_CHAIN, false}, {IDC_FXWND_REMOVE, false}, {IDC_FXWND_AUTOSEP, false},
           {IDC_FXWND_AUTOMATION, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "strip kind " << c.kind);
        tMIXERSTRIP* s = Strip(c.kind, c.index);
        Gains(s, {1.0f});
        ASSERT_EQ(NK_S_OK, FxChainTarget_OpenBus(s, nullptr, 0, 1, 1, -1));
        HWND toolbar = GetDlgItem(FxChainWnd_GetWindow(), IDC_FXWND_TOOLBAR);
        ASSERT_NE(nullptr, toolbar);
        EXPECT_EQ(c.buttons, ToolButtons(toolbar));
        RECT r{};
        // TB_GETRECT takes the button's command and not its position, so the same call works for
        // toolbars with and without the Mute and Solo buttons.
        SendMessageW(toolbar, TB_GETRECT, IDC_FXWND_AUTOMATION, reinterpret_cast<LPARAM>(&r));
        RECT chain{};
        SendMessageW(toolbar, TB_GETRECT, IDC_FXWND_CHAIN, reinterpret_cast<LPARAM>(&chain));
        // The chain button gives the width of a button without text; the automation button has to
        // be wider than that.
        EXPECT_GT(r.right - r.left, chain.right - chain.left) << "the automation button shows its text";
    }
    // The empty window hides every button.
    FxChainWnd_ShowEmpty(0);
    HWND toolbar = GetDlgItem(FxChainWnd_GetWindow(), IDC_FXWND_TOOLBAR);
    ASSERT_NE(nullptr, toolbar);
    for (const auto& [command, hidden] : ToolButtons(toolbar)) {
        // Entries with command 0 are plain separators, which this check leaves out.
        if (command) {
            EXPECT_TRUE(hidden) << command;
        }
    }
}

TEST_F(StripChainTest, MuteAndSoloOfAnAssignableFxStripFollowTheStrip)
{
    tMIXERSTRIP* fx = Strip(STRIPKIND_FX, 1);
    Gains(fx, {1.0f});
    ASSERT_EQ(NK_S_OK, FxChainTarget_OpenBus(fx, nullptr, 0, 1, 1, -1));
    HWND wnd = FxChainWnd_GetWindow();
    HWND toolbar = GetDlgItem(wnd, IDC_FXWND_TOOLBAR);
    ASSERT_NE(nullptr, toolbar);
    auto checked = [&](int id) { return SendMessageW(toolbar, TB_ISBUTTONCHECKED, id, 0) != 0; };
    auto image = [&](int id) { return static_cast<int>(SendMessageW(toolbar, TB_GETBITMAP, id, 0)); };
    EXPECT_FALSE(checked(IDC_FXWND_MUTE));
    // Each button has a pair of images, and the picture has to change along with the checked
    // state: Mute uses 64 when off and 65 when on, Solo 66 and 67.
    EXPECT_EQ(64, image(IDC_FXWND_MUTE));
    Send(wnd, IDC_FXWND_MUTE);
    // S_OK means yes and S_FALSE means no. Both count as success, so the exact value has to be
    // compared; SUCCEEDED would hold for either.
    EXPECT_EQ(S_OK, fx->pEngine->IsMuted());
    EXPECT_TRUE(checked(IDC_FXWND_MUTE));
    EXPECT_EQ(65, image(IDC_FXWND_MUTE));
    Send(wnd, IDC_FXWND_MUTE);
    EXPECT_EQ(S_FALSE, fx->pEngine->IsMuted());
    EXPECT_FALSE(checked(IDC_FXWND_MUTE));

    Send(wnd, IDC_FXWND_SOLO);
    EXPECT_EQ(S_OK, fx->pEngine->IsSolo());
    EXPECT_TRUE(checked(IDC_FXWND_SOLO));
    EXPECT_EQ(67, image(IDC_FXWND_SOLO));
    Send(wnd, IDC_FXWND_SOLO);
    EXPECT_EQ(S_FALSE, fx->pEngine->IsSolo());
    EXPECT_EQ(66, image(IDC_FXWND_SOLO));

    // Switched elsewhere (the Mixer): the button follows once the change reaches the window.
    ASSERT_EQ(NK_S_OK, MixerStrip_SetMute(project_, fx, 1, 0));
    // A change made outside the window shows only once the window is told to look again, so the
    // tests call this by hand after changing the model or running undo.
    FxChainWnd_OnChanges(0, 0);
    EXPECT_TRUE(checked(IDC_FXWND_MUTE));
    ASSERT_EQ(NK_S_OK, MixerStrip_SetMute(project_, fx, 0, 0));
    FxChainWnd_OnChanges(0, 0);
    EXPECT_FALSE(checked(IDC_FXWND_MUTE));
}

// A timer procedure has no argument for the test's own data, so the dialog it found is handed back
// through this global.
static HWND g_SeenChooser = nullptr;

// Runs inside the modal dialog's own message loop, while the Send that opened the dialog is still
// waiting. A tick that comes before the dialog exists finds nothing and leaves the work to the
// next one.
static void CALLBACK CancelChooser(HWND, UINT, UINT_PTR, DWORD)
{
    if (HWND dlg = testdlg::FindThreadDialog()) {
        g_SeenChooser = dlg;
        // Posted, so the timer procedure returns before the dialog starts to close.
        PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
    }
}

TEST_F(StripChainTest, TheAutomationButtonRunsTheChooserOfTheShownChainsParameters)
{
    tMIXERSTRIP* bus = Strip(STRIPKIND_BUS, 1);
    Gains(bus, {0.5f, 2.0f});
    ASSERT_EQ(NK_S_OK, FxChainTarget_OpenBus(bus, nullptr, 0, 1, 1, 1));
    HWND wnd = FxChainWnd_GetWindow();
    g_SeenChooser = nullptr;
    // With no window given, SetTimer ignores the id passed and returns a new one, and that is the
    // id KillTimer needs.
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, CancelChooser);
    // Returns only after the chooser has been closed by the timer, so g_SeenChooser can be checked
    // right after it.
    Send(wnd, IDC_FXWND_AUTOMATION);
    KillTimer(nullptr, timer);
    ASSERT_NE(nullptr, g_SeenChooser) << "the FX Automation Chooser showed";
    // Its tabs are the chain's plug-ins, opened on the selected one.
    HWND tabs = FindWindowExW(g_SeenChooser, nullptr, WC_TABCONTROLW, nullptr);
    // The count is checked only if the tab control is a direct child of the dialog, as
    // FindWindowExW does not look deeper.
    if (tabs) {
        EXPECT_EQ(2, TabCtrl_GetItemCount(tabs));
    }
    EXPECT_EQ(0u, Steps()) << "cancelled: nothing changed";
    EXPECT_FALSE(IsWindow(g_SeenChooser));
}

// A plain TEST without the fixture, since the lamps need neither a project nor the engine. It
// compares pixels on the screen with the cells of the record's own bitmap, so no colour is written
// down here.
TEST(ClipMeters, TheTwoLampsShowTheirStatesFromTheirCells)
{
    ASSERT_TRUE(ClipMeters_Register());
    const struct {
        const char* label;
        int width, height;
        // The window's shape decides the layout: in a tall one the second lamp lies below the
        // first, at (4, 16), and in a wide one beside it, at (16, 4).
        POINT second;   // where the first state's lamp is drawn
    } shapes[] = {
        {"tall", 8, 20, {4, 16}},
        {"wide", 20, 8, {16, 4}},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.label);
        tCLIPMETERS* record = ClipMeters_CreateRecord(8, 8);
        ASSERT_NE(nullptr, record);
        // Each cell's colour, as the lamps should copy it.
        COLORREF cells[kClipMeterCells];
        for (int i = 0; i < kClipMeterCells; ++i)
            cells[i] = GetPixel(record->dc, i * 8 + 4, 4);
        // Visible and topmost, because a pixel covered by another window cannot be read back
        // through the window's DC.
        HWND w = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, L"Ruvo.ClipMeters", nullptr, WS_POPUP | WS_VISIBLE, 40,
                                 40, shape.width, shape.height, nullptr, nullptr, nullptr, record);
        ASSERT_NE(nullptr, w);
        auto look = [&](POINT at) {
            // InvalidateRect only marks the window for painting. This makes it paint now, before
            // the pixel is read.
            UpdateWindow(w);
            HDC dc = GetDC(w);
            const COLORREF c = GetPixel(dc, at.x, at.y);
            ReleaseDC(w, dc);
            return c;
        };
        const POINT first{4, 4};
        // The lamp at the first point follows b, with cell 5 for 0 and cell 2 for 1. The other
        // follows a, with cell 3 for 0 and cell 0 for 1. So the state {1, 0} expects cells 5 and
        // 0.
        const struct {
            int a, b;
            int topCell, otherCell;
        } states[] = {{0, 0, 5, 3}, {1, 0, 5, 0}, {0, 1, 2, 3}, {1, 1, 2, 0}};
        for (const auto& s : states) {
            ClipMeters_SetStates(w, s.a, s.b);
            InvalidateRect(w, nullptr, FALSE);
            EXPECT_EQ(cells[s.topCell], look(first)) << s.a << s.b;
            EXPECT_EQ(cells[s.otherCell], look(shape.second)) << s.a << s.b;
            // Read after look, which has forced the painting, so this holds the states last drawn.
            EXPECT_EQ(s.a, record->drawn[0]);
            EXPECT_EQ(s.b, record->drawn[1]);
        }
        DestroyWindow(w);
    }
}

TEST_F(StripChainTest, BypassMoveAndRemoveInTheWindowReachTheEngineAsOneStepEach)
{
    tMIXERSTRIP* bus = Strip(STRIPKIND_BUS, 1);
    Gains(bus, {0.5f, 2.0f, 3.0f});
    Envelopes(bus, {2});
    ASSERT_EQ(NK_S_OK, FxChainTarget_OpenBus(bus, nullptr, 0, 1, 1, 0));
    HWND wnd = FxChainWnd_GetWindow();
    ASSERT_NE(nullptr, wnd);
    ASSERT_EQ(0, FxChainWnd_GetSelection());

    // The bypass box bypasses the selected plug-in in the engine's graph.
    HWND box = GetDlgItem(wnd, IDC_FXWND_BYPASS);
    // BM_SETCHECK changes the box but notifies no one, so the click has to be sent to the window
    // as well, with the box already in its new state.
    SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(wnd, WM_COMMAND, MAKEWPARAM(IDC_FXWND_BYPASS, BN_CLICKED), reinterpret_cast<LPARAM>(box));
    // This reference is held over the undo and redo below and given back after them. The engine is
    // asked about the instance, the model about the index, and both have to agree.
    IUnknown* first = BusFx_GetAt(bus, 0);
    EXPECT_EQ(S_FALSE, bus->pEngine->IsFxEnabled(first));
    EXPECT_TRUE(BusFx_IsBypassed(bus, 0));
    EXPECT_EQ(1u, Steps());
    ASSERT_EQ(NK_S_OK, Undo());
    bus = Strip(STRIPKIND_BUS, 1);
    EXPECT_FALSE(BusFx_IsBypassed(bus, 0)) << "undo runs it again";
    ASSERT_EQ(NK_S_OK, Redo());
    bus = Strip(STRIPKIND_BUS, 1);
    EXPECT_TRUE(BusFx_IsBypassed(bus, 0)) << "the chain's image keeps the bypass";
    EXPECT_EQ((std::vector<float>{0.5f, 2.0f, 3.0f}), GainsOf(bus)) << "and the values";
    first->Release();
    FxChainWnd_OnChanges(0, 0);
    EXPECT_EQ(BST_CHECKED, SendMessageW(box, BM_GETCHECK, 0, 0)) << "the box follows the chain it shows";

    // Moving the last plug-in left through its menu: its envelope follows it.
    FxChainWnd_OnPlugInMenu(2, ID_FXMENU_MOVELEFT);
    // The plug-in at index 2, the gain of 3, changes places with its left neighbour. Its envelope
    // goes from 2 to 1 and the selection goes with it.
    EXPECT_EQ((std::vector<float>{0.5f, 3.0f, 2.0f}), GainsOf(bus));
    EXPECT_EQ(1, EffectIdOf(bus, ENVKIND_PLUGIN_FIRST));
    EXPECT_EQ(1, FxChainWnd_GetSelection());
    EXPECT_EQ(2u, Steps());

    // Removing it asks first (it has an envelope), and its envelope goes with it.
    FxChainWnd_RemovePlugIn(1);
    // The bypass and the move asked nothing; this one question comes from the removal, and
    // RecordBox answered Yes.
    EXPECT_EQ(1u, g_Boxes.size());
    EXPECT_EQ((std::vector<float>{0.5f, 2.0f}), GainsOf(bus));
    EXPECT_EQ(-100, EffectIdOf(bus, ENVKIND_PLUGIN_FIRST));
    EXPECT_EQ(3u, Steps());
    EXPECT_EQ(2, TabCtrl_GetItemCount(Tabs()));
    ASSERT_EQ(NK_S_OK, Undo());
    bus = Strip(STRIPKIND_BUS, 1);
    EXPECT_EQ((std::vector<float>{0.5f, 3.0f, 2.0f}), GainsOf(bus));
    FxChainWnd_OnChanges(0, 0);
    EXPECT_EQ(3, TabCtrl_GetItemCount(Tabs())) << "the window follows the undone chain";
}

TEST_F(StripChainTest, TheChoosersTitleNamesTheWholeStrip)
{
    struct {
        int32_t kind, index;
        const wchar_t* title;
    } cases[] = {
        {STRIPKIND_MASTER, 0, L"Plug-In Chooser - Master"},
        {STRIPKIND_BUS, 1, L"Plug-In Chooser - Bus A"},
    };
    for (const auto& c : cases) {
        // Declared inside the loop, so each case starts with an empty title and cannot pass on the
        // one before.
        std::wstring title;
        // These strips have no plug-ins, so opening the chain brings up the chooser first.
        // Cancelling leaves the strip empty and makes no window.
        script_.run = NoteTitleAndCancel(&title);
        ASSERT_EQ(NK_S_OK, FxChainTarget_OpenBus(Strip(c.kind, c.index), nullptr, 0, 1, 1, -1));
        EXPECT_EQ(c.title, title);
    }
}

TEST_F(StripChainTest, AnEmptyStripRunsTheChooserFirstAndItsTargetOutlivesTheChain)
{
    tMIXERSTRIP* master = Strip(STRIPKIND_MASTER, 0);
    script_.run = [](HWND chooser, HWND explorer) {
        // The script picks the plug-in and then posts its commands. Posted messages keep their
        // order, so Add is handled before the command that closes the chooser.
        Pick(explorer, L"Tovin Gain");
        Post(chooser, IDC_CHOOSER_ADD);
        Post(chooser, IDC_CHOOSER_CANCEL);
    };
    // Cancelling counts as success here, so the result does not tell whether a window was made;
    // FxChainWnd_GetWindow does.
    ASSERT_EQ(NK_S_OK, FxChainTarget_OpenBus(master, nullptr, 0, 1, 1, -1));
    EXPECT_EQ(1, script_.opened);
    EXPECT_EQ(nullptr, FxChainWnd_GetWindow()) << "cancelled on an empty chain: no window";
    EXPECT_EQ(0, BusFx_GetCount(master));
    EXPECT_EQ(0u, Steps());

    script_.run = [](HWND chooser, HWND explorer) {
        Pick(explorer, L"Tovin Gain");
        Post(chooser, IDC_CHOOSER_ADD);
        Post(chooser, IDC_CHOOSER_OK);
    };
    ASSERT_EQ(NK_S_OK, FxChainTarget_OpenBus(master, nullptr, 0, 1, 1, -1));
    ASSERT_EQ(1, BusFx_GetCount(master));
    ASSERT_NE(nullptr, FxChainWnd_GetWindow());
    EXPECT_EQ(FXCHAINWND_STRIP, FxChainWnd_GetKind());
    EXPECT_EQ(1u, Steps());

    // Undo empties the chain: the window shows its empty state and keeps the target, and redo
    // brings the chain back into it.
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_EQ(0, BusFx_GetCount(Strip(STRIPKIND_MASTER, 0)));
    FxChainWnd_OnChanges(0, 0);
    // The window is still there with its target, and only its kind has changed. That is why the
    // redo below needs no new call to open the chain.
    EXPECT_EQ(FXCHAINWND_EMPTY, FxChainWnd_GetKind());
    ASSERT_EQ(NK_S_OK, Redo());
    FxChainWnd_OnChanges(0, 0);
    EXPECT_EQ(FXCHAINWND_STRIP, FxChainWnd_GetKind());
    EXPECT_EQ((std::vector<std::wstring>{L"Tovin Gain"}), TabTexts(Tabs()));
}

TEST_F(StripChainTest, ABusTargetFindsTheStripThatNowStandsAtItsIndex)
{
    tMIXERSTRIP* b = Strip(STRIPKIND_BUS, 2);
    CFxChainTarget* target = FxChainTarget_CreateForStrip(project_, b);
    ASSERT_NE(nullptr, target);
    EXPECT_EQ(b, target->FindStrip());
    EXPECT_EQ(0, target->HasPlugIns());
    // Marks bus C, so that it can be recognised once it has moved to another index.
    Gains(Strip(STRIPKIND_BUS, 3), {2.0f});
    int32_t muted = -1;
    EXPECT_EQ(NK_S_OK, target->IsMuted(&muted));
    EXPECT_EQ(0, muted);

    // Bus A goes: the target of index 2 finds what was bus C.
    ASSERT_EQ(NK_S_OK, BusModel_DeleteStrip(project_, 1, STRIPKIND_BUS, 0));
    // With index 1 deleted, the buses behind it move down by one and bus C goes from 3 to 2. The
    // target goes by kind and index, so it now answers for bus C.
    tMIXERSTRIP* now = target->FindStrip();
    ASSERT_NE(nullptr, now);
    EXPECT_EQ(2, now->nIndex);
    EXPECT_EQ(1, target->HasPlugIns()) << "the gain of the former bus C";
    ASSERT_EQ(NK_S_OK, MixerStrip_SetMute(project_, now, 1, 0));
    EXPECT_EQ(NK_S_OK, target->IsMuted(&muted));
    EXPECT_EQ(1, muted);

    // Bus B goes too: nothing stands at index 2 any more.
    ASSERT_EQ(NK_S_OK, BusModel_DeleteStrip(project_, 2, STRIPKIND_BUS, 0));
    EXPECT_EQ(nullptr, target->FindStrip());
    EXPECT_EQ(0, target->HasPlugIns());
    EXPECT_EQ(static_cast<NKRESULT>(0x8000FFFF), target->IsMuted(&muted));
    // Asking for the mute state fails without a strip, but the change count belongs to the target
    // itself and goes on working.
    EXPECT_EQ(NK_S_OK, target->BumpChangeCount());
    int32_t count = 0;
    EXPECT_EQ(NK_S_OK, target->GetChangeCount(&count));
    // The count starts at 0 and the one bump makes it 1; the two deleted strips have not added to
    // it.
    EXPECT_EQ(1, count) << "a strip's target counts its own changes";
    // Another project current: the target finds nothing (its own project may be gone).
    CFxChainTarget* other = FxChainTarget_CreateForStrip(project_, Strip(STRIPKIND_BUS, 1));
    ASSERT_NE(nullptr, other);
    g_CurrentProject = nullptr;
    EXPECT_EQ(nullptr, other->FindStrip());
    EXPECT_EQ(0, other->HasPlugIns());
    // Put back so that the same target is seen to find its strip again, and so that TearDown
    // starts from the usual state.
    g_CurrentProject = project_;
    EXPECT_NE(nullptr, other->FindStrip());
    other->Release();
    target->Release();
}

TEST_F(StripChainTest, TheChooserOnAStripIsHeardWhileOpenAndCancelPutsEverythingBack)
{
    tMIXERSTRIP* bus = Strip(STRIPKIND_BUS, 2);
    Gains(bus, {0.5f, 2.0f, 3.0f});
    Envelopes(bus, {1, 2});
    const std::vector<IUnknown*> before = Instances(bus);
    ASSERT_EQ(NK_S_OK, FxChainTarget_OpenBus(bus, nullptr, 0, 1, 1, 0));
    script_.run = [&](HWND c, HWND) {
        // Each change is in the strip's graph at once, the same objects for the plug-ins kept, and
        // the row's envelopes follow their plug-ins.
        Send(c, IDC_CHOOSER_REMOVE);
        // The chooser opened on plug-in 0, so Remove took the gain of 0.5. The envelopes that
        // belonged to plug-ins 1 and 2 now report 0 and 1.
        EXPECT_EQ((std::vector<IUnknown*>{before[1], before[2]}), Instances(bus));
        EXPECT_EQ(0, EffectIdOf(bus, ENVKIND_PLUGIN_FIRST));
        EXPECT_EQ(1, EffectIdOf(bus, ENVKIND_PLUGIN_FIRST + 1));
        // Moves the selected gain of 2 from 0 to 1, and the selection goes along, so the next
        // Remove takes that same plug-in.
        Send(c, IDC_CHOOSER_MOVERIGHT);
        EXPECT_EQ((std::vector<float>{3.0f, 2.0f}), GainsOf(bus));
        EXPECT_EQ(1, EffectIdOf(bus, ENVKIND_PLUGIN_FIRST));
        EXPECT_EQ(0, EffectIdOf(bus, ENVKIND_PLUGIN_FIRST + 1));
        Send(c, IDC_CHOOSER_REMOVE);   // the gain of 2, with its envelope (asked first)
        EXPECT_EQ((std::vector<float>{3.0f}), GainsOf(bus));
        EXPECT_GT(0, EffectIdOf(bus, ENVKIND_PLUGIN_FIRST)) << "set aside, not yet gone";
        EXPECT_EQ(0, EffectIdOf(bus, ENVKIND_PLUGIN_FIRST + 1));
        Post(c, IDC_CHOOSER_CANCEL);
    };
    // Passes in the plug-in the chooser starts on.
    int32_t s = 0;
    // NK_S_FALSE tells a cancel from an OK, which gives NK_S_OK. The call returns only after the
    // chooser has closed, so the script and its checks have run by then.
    EXPECT_EQ(NK_S_FALSE, FxChainWnd_RunChooser(&s));
    EXPECT_EQ(1u, g_Boxes.size()) << "the removal of an automated plug-in was asked about";
    // Compares objects and not gains: cancelling has to bring back the very instances from before,
    // not new ones with equal values.
    EXPECT_EQ(before, Instances(bus)) << "cancel: the same plug-ins in the same order";
    EXPECT_EQ(1, EffectIdOf(bus, ENVKIND_PLUGIN_FIRST));
    EXPECT_EQ(2, EffectIdOf(bus, ENVKIND_PLUGIN_FIRST + 1));
    EXPECT_EQ(0u, Steps());

    // OK after removing the middle plug-in: its envelope goes, the last one's follows it down,
    // as one step that undo takes back.
    script_.run = [&](HWND c, HWND) {
        Send(c, IDC_CHOOSER_MOVERIGHT);   // the selection from 0 to 1
        Send(c, IDC_CHOOSER_MOVELEFT);
        Post(c, IDC_CHOOSER_REMOVE);
        Post(c, IDC_CHOOSER_OK);
    };
    // The chooser starts on plug-in 1, the gain of 2. Moving right gives {0.5, 3, 2}, moving left
    // gives {0.5, 2, 3} again, and Remove takes the gain of 2, which leaves {0.5, 3}.
    s = 1;
    ASSERT_EQ(NK_S_OK, FxChainWnd_RunChooser(&s));
    EXPECT_EQ((std::vector<float>{0.5f, 3.0f}), GainsOf(bus));
    EXPECT_EQ(-100, EffectIdOf(bus, ENVKIND_PLUGIN_FIRST));
    // This envelope belongs to the gain of 3, which went from index 2 to 1 when the plug-in before
    // it was removed.
    EXPECT_EQ(1, EffectIdOf(bus, ENVKIND_PLUGIN_FIRST + 1));
    EXPECT_EQ(1u, Steps());
    EXPECT_EQ(2, TabCtrl_GetItemCount(Tabs()));
    ASSERT_EQ(NK_S_OK, Undo());
    bus = Strip(STRIPKIND_BUS, 2);
    EXPECT_EQ((std::vector<float>{0.5f, 2.0f, 3.0f}), GainsOf(bus));
    EXPECT_EQ(1, EffectIdOf(bus, ENVKIND_PLUGIN_FIRST));
    EXPECT_EQ(2, EffectIdOf(bus, ENVKIND_PLUGIN_FIRST + 1));
}

TEST_F(StripChainTest, AnAssignableFxStripLeftEmptyByTheChooserIsDeleted)
{
    tMIXERSTRIP* fx = Strip(STRIPKIND_FX, 1);
    Gains(fx, {2.0f});
    // The strip has a plug-in, so this opens the window without the chooser; the script set next
    // runs only in FxChainWnd_RunChooser.
    ASSERT_EQ(NK_S_OK, FxChainTarget_OpenBus(fx, nullptr, 0, 1, 1, -1));
    script_.run = [](HWND c, HWND) {
        Post(c, IDC_CHOOSER_REMOVE);
        Post(c, IDC_CHOOSER_OK);
    };
    int32_t s = 0;
    ASSERT_EQ(NK_S_OK, FxChainWnd_RunChooser(&s));
    EXPECT_EQ(1, BusModel_GetFxCount(project_));
    EXPECT_EQ(nullptr, Strip(STRIPKIND_FX, 1));
    EXPECT_EQ(FXCHAINWND_EMPTY, FxChainWnd_GetKind());
    // A bus left empty stays.
    tMIXERSTRIP* bus = Strip(STRIPKIND_BUS, 1);
    Gains(bus, {2.0f});
    ASSERT_EQ(NK_S_OK, FxChainTarget_OpenBus(bus, nullptr, 0, 1, 1, -1));
    // The script from above is still set, so the bus gets the same Remove and OK as the FX strip
    // did.
    ASSERT_EQ(NK_S_OK, FxChainWnd_RunChooser(&s));
    EXPECT_EQ(3, BusModel_GetBusCount(project_));
    EXPECT_EQ(0, BusFx_GetCount(Strip(STRIPKIND_BUS, 1)));
    EXPECT_EQ(FXCHAINWND_EMPTY, FxChainWnd_GetKind());
}

TEST_F(StripChainTest, TabsDragAlongTheStripAndTooltipsTellWhatAClickDoes)
{
    tMIXERSTRIP* bus = Strip(STRIPKIND_BUS, 1);
    Gains(bus, {0.5f, 2.0f, 3.0f});
    Envelopes(bus, {2});
    ASSERT_EQ(NK_S_OK, FxChainTarget_OpenBus(bus, nullptr, 0, 1, 1, 0));
    HWND wnd = FxChainWnd_GetWindow();
    SetWindowPos(wnd, nullptr, 20, 20, 480, 320, SWP_NOZORDER | SWP_NOACTIVATE);
    // Gives a point in the tab control's own coordinates, as mouse messages carry it. The
    // rectangle is asked for at each call, so it also holds after the tabs have changed.
    auto centre = [&](int tab) {
        RECT r{};
        TabCtrl_GetItemRect(Tabs(), tab, &r);
        return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };
    // The last tab dragged onto the first: the plug-in and its envelope move to the front.
    SendMessageW(Tabs(), WM_LBUTTONDOWN, MK_LBUTTON, centre(2));
    SendMessageW(Tabs(), WM_LBUTTONUP, 0, centre(0));
    // The dragged plug-in is put in front and the others move up by one: {0.5, 2, 3} becomes {3,
    // 0.5, 2}. Exchanging the two ends would have given {3, 2, 0.5}.
    EXPECT_EQ((std::vector<float>{3.0f, 0.5f, 2.0f}), GainsOf(bus));
    EXPECT_EQ(0, EffectIdOf(bus, ENVKIND_PLUGIN_FIRST));
    EXPECT_EQ(0, FxChainWnd_GetSelection());
    EXPECT_EQ(1u, Steps());
    // A click that ends where it began moves nothing.
    SendMessageW(Tabs(), WM_LBUTTONDOWN, MK_LBUTTON, centre(1));
    SendMessageW(Tabs(), WM_LBUTTONUP, 0, centre(1));
    EXPECT_EQ(1u, Steps());
    // The click still selects its tab, although it adds no step.
    EXPECT_EQ(1, FxChainWnd_GetSelection());

    // Asks for a text the way a tooltip control does. The sender and the id together choose it:
    // the window's own tips go by the control's handle, those of the toolbars by the button's
    // command.
    auto tip = [&](HWND from, UINT_PTR id) {
        NMTTDISPINFOW di{};
        di.hdr.hwndFrom = from;
        di.hdr.idFrom = id;
        di.hdr.code = TTN_GETDISPINFOW;
        SendMessageW(wnd, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&di));
        // Copied at once, because the text may lie in di itself, which is gone when the lambda
        // returns.
        return std::wstring(di.lpszText ? di.lpszText : L"");
    };
    HWND box = GetDlgItem(wnd, IDC_FXWND_BYPASS);
    EXPECT_EQ(L"Bypass", tip(wnd, reinterpret_cast<UINT_PTR>(box)));
    // The toolbars' tips come by command.
    HWND toolbar = GetDlgItem(wnd, IDC_FXWND_TOOLBAR);
    HWND presetBar = GetDlgItem(wnd, IDC_FXWND_PRESETBAR);
    ASSERT_NE(nullptr, toolbar);
    ASSERT_NE(nullptr, presetBar);
    const struct {
        HWND bar;
        int command;
        const wchar_t* text;
    } toolCases[] = {
        {toolbar, IDC_FXWND_CHAIN, L"Plug-In Chain..."},
        {toolbar, IDC_FXWND_REMOVE, L"Remove Selected Plug-In"},
        {toolbar, IDC_FXWND_AUTOMATION, L"Configure FX Automation..."},
        {presetBar, IDC_FXWND_SAVEPRESET, L"Save Preset"},
        {presetBar, IDC_FXWND_DELETEPRESET, L"Delete Preset"},
        {presetBar, IDC_FXWND_AUTOBYPASS, L"Bypass FX Automation"},
        {presetBar, IDC_FXWND_HELP, L"Plug-In Help"},
    };
    for (const auto& c : toolCases) {
        HWND toolTips = reinterpret_cast<HWND>(SendMessageW(c.bar, TB_GETTOOLTIPS, 0, 0));
        ASSERT_NE(nullptr, toolTips);
        EXPECT_EQ(c.text, tip(toolTips, static_cast<UINT_PTR>(c.command))) << c.command;
    }
    // Plug-in 1 is the one the click above selected, so the bypass box speaks for it.
    FxChainWnd_OnPlugInMenu(1, ID_FXMENU_BYPASS);
    EXPECT_EQ(L"Enable", tip(wnd, reinterpret_cast<UINT_PTR>(box))) << "a bypassed plug-in's box enables it";

    // F1 over a control asks for its topic; over the page's sliders, the page's.
    auto help = [&](HWND control) {
        const std::vector<int32_t> popped = helptest::SendHelp(wnd, control, GetDlgCtrlID(control), POINT{});
        const uint32_t topic = FxChainWnd_GetLastHelpContext();
        // The topic pops up from the help file.
        EXPECT_EQ(topic ? std::vector<int32_t>{static_cast<int32_t>(topic)} : std::vector<int32_t>{}, popped);
        return topic;
    };
    const struct {
        HWND control;
        uint32_t topic;
    } topics[] = {
        {Tabs(), 0x8E62},
        {GetDlgItem(wnd, IDC_FXWND_PRESET), 0x8E94},
        {GetDlgItem(GetDlgItem(wnd, IDC_FXWND_PAGE), IDC_FXWND_PARAM0), 0x9065},
        {box, 0},
    };
    for (const auto& t : topics) {
        ASSERT_NE(nullptr, t.control);
        EXPECT_EQ(t.topic, help(t.control)) << GetDlgCtrlID(t.control);
    }
    // Over the toolbar, the topic of the button under the point.
    auto buttonCentre = [&](int command) {
        RECT r{};
        SendMessageW(toolbar, TB_GETRECT, command, reinterpret_cast<LPARAM>(&r));
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(toolbar, &p);
        return p;
    };
    const struct {
        int command;
        uint32_t topic;
    } buttonTopics[] = {{IDC_FXWND_CHAIN, 0x8F2A}, {IDC_FXWND_REMOVE, 0x26AC}, {IDC_FXWND_AUTOMATION, 0x8FE8}};
    for (const auto& t : buttonTopics) {
        const std::vector<int32_t> popped =
            helptest::SendHelp(wnd, toolbar, IDC_FXWND_TOOLBAR, buttonCentre(t.command));
        EXPECT_EQ(t.topic, FxChainWnd_GetLastHelpContext()) << t.command;
        EXPECT_EQ(std::vector<int32_t>{static_cast<int32_t>(t.topic)}, popped);
    }
    if (HWND tabTips = TabCtrl_GetToolTips(Tabs())) {
        EXPECT_EQ(L"Select/Drag Plug-In", tip(tabTips, 0));
    }
}

TEST_F(StripChainTest, AMutedChainShowsFxMutedInPlaceOfItsPageAndPresets)
{
    tMIXERSTRIP* bus = Strip(STRIPKIND_BUS, 1);
    Gains(bus, {2.0f});
    tTRACK* track = AddTrack(project_, TRACKTYPE_AUDIO, L"Voice");
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(track, CLSID_NkGainPlugIn));
    const struct {
        const char* label;
        bool onTrack;
        // A std::function, because the last case's lambda captures the bus and the project and the
        // others capture nothing; one plain function pointer type could not hold them all.
        std::function<void(bool)> mute;
    } cases[] = {
        {"Bypass All Audio FX, a bus", false,
         [](bool on) { g_AppFlags = on ? g_AppFlags | APPF_BYPASSALLFX : g_AppFlags & ~APPF_BYPASSALLFX; }},
        {"Bypass All Audio FX, a track", true,
         [](bool on) { g_AppFlags = on ? g_AppFlags | APPF_BYPASSALLFX : g_AppFlags & ~APPF_BYPASSALLFX; }},
        {"the bus muted", false, [&](bool on) { MixerStrip_SetMute(project_, bus, on ? 1 : 0, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.onTrack)
            ASSERT_EQ(NK_S_OK, FxChainTarget_OpenTrack(nullptr, track, nullptr, nullptr, 0, 1, 1, 0));
        else
            ASSERT_EQ(NK_S_OK, FxChainTarget_OpenBus(bus, nullptr, 0, 1, 1, 0));
        HWND wnd = FxChainWnd_GetWindow();
        // Looks the control up afresh at each call, so one that has been destroyed counts as not
        // shown just like one that is hidden.
        auto shown = [&](int id) { return GetDlgItem(wnd, id) && IsWindowVisible(GetDlgItem(wnd, id)); };
        ASSERT_TRUE(shown(IDC_FXWND_PAGE));
        ASSERT_TRUE(shown(IDC_FXWND_PRESET));
        c.mute(true);
        FxChainWnd_OnChanges(0, 0);
        EXPECT_FALSE(shown(IDC_FXWND_PAGE));
        EXPECT_FALSE(shown(IDC_FXWND_PRESET));
        EXPECT_TRUE(shown(IDC_FXWND_STRIP)) << "the plug-ins stay listed";
        // Also keeps the global bypass flag from staying on for later cases and tests. The checks
        // since it was set are EXPECTs, which go on after a failure, so this line is still
        // reached.
        c.mute(false);
        FxChainWnd_OnChanges(0, 0);
        EXPECT_TRUE(shown(IDC_FXWND_PAGE));
        EXPECT_TRUE(shown(IDC_FXWND_PRESET));
    }
}

} // namespace

TEST_F(StripChainTest, InsertAssignableFxAddsAStripWithTheChosenPlugInsAsOneStep)
{
    // The number of FX strips is also the index the new one will get, as they count from 0.
    const int before = BusModel_GetFxCount(project_);
    std::wstring title;
    script_.run = [&](HWND c, HWND explorer) {
        wchar_t text[128] = {};
        GetWindowTextW(c, text, 128);
        title = text;
        Pick(explorer, L"Tovin Gain");
        // Sent and not posted, so the first plug-in is in the list before the next one is picked.
        // This fixes the order Gain, Delay that is checked below.
        Send(c, IDC_CHOOSER_ADD);
        Pick(explorer, L"Tovin Delay");
        Send(c, IDC_CHOOSER_ADD);
        // Posted, so the chooser closes only after the script has returned.
        Post(c, IDC_CHOOSER_OK);
    };
    ASSERT_EQ(NK_S_OK, AssignableFx_InsertWithChooser(0));
    // Names the strip as it will be counted once it exists: with two strips present the title says
    // FX 3, although the new strip's index is 2.
    EXPECT_EQ(L"Plug-In Chooser - FX " + std::to_wstring(before + 1), title);
    ASSERT_EQ(before + 1, BusModel_GetFxCount(project_));
    tMIXERSTRIP* added = Strip(STRIPKIND_FX, before);
    ASSERT_NE(nullptr, added);
    ASSERT_EQ(2, BusFx_GetCount(added)) << "the engine's strip holds the chosen plug-ins";
    // The new strip and its two plug-ins together make one step, so a single undo takes them all
    // away.
    EXPECT_EQ(1u, Steps());
    // The names are appended to the text already in the buffer, so it has to hold the strip's
    // label beforehand. The size passed is the whole buffer's, in characters.
    wchar_t row[256] = L"FX 3";
    AssignableFx_AppendPlugInNames(before, row, 256);
    EXPECT_STREQ(L"FX 3:  Tovin Gain, Tovin Delay", row);
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_EQ(before, BusModel_GetFxCount(project_)) << "undo takes the strip away whole";
    ASSERT_EQ(NK_S_OK, Redo());
    ASSERT_EQ(before + 1, BusModel_GetFxCount(project_));
    EXPECT_EQ(2, BusFx_GetCount(Strip(STRIPKIND_FX, before))) << "and redo brings its plug-ins back";
}

TEST_F(StripChainTest, InsertAssignableFxAddsNothingWhenCancelledEmptyOrFull)
{
    const int before = BusModel_GetFxCount(project_);
    const struct {
        const char* what;
        std::function<void(HWND, HWND)> run;
    } cases[] = {
        {"cancelled", [](HWND c, HWND explorer) {
             Pick(explorer, L"Tovin Gain");
             Send(c, IDC_CHOOSER_ADD);
             Post(c, IDC_CHOOSER_CANCEL);
         }},
        {"nothing chosen", [](HWND c, HWND) { Post(c, IDC_CHOOSER_OK); }},
    };
    for (const auto& k : cases) {
        script_.run = k.run;
        // Cancelling and choosing nothing give the same result, and neither leaves an empty strip
        // or an undo step behind.
        EXPECT_EQ(NK_S_FALSE, AssignableFx_InsertWithChooser(1)) << k.what;
        EXPECT_EQ(before, BusModel_GetFxCount(project_)) << k.what;
    }
    EXPECT_EQ(0u, Steps());
    // Only the count is raised, with no strips made to match it, which is enough to reach the
    // limit. The true count is put back at the end, before TearDown uses the project.
    project_->audio.nFxCount = BUSMODEL_MAX_FX;
    // The runs above have already been counted. Should a chooser open all the same, the last
    // script is still set and closes it with OK, so the test fails without hanging.
    script_.opened = 0;
    EXPECT_EQ(NK_S_FALSE, AssignableFx_InsertWithChooser(1));
    EXPECT_EQ(0, script_.opened) << "with 32 the chooser does not open";
    project_->audio.nFxCount = before;
}
