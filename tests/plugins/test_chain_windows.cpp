// The Plug-In Chooser and the audio FX chain window, created for real and driven by messages: a
// track's chain is built through the chooser, shown as tabs with the plug-in's page, and each change
// is one undo step.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "../frame/modal_driver.h"
#include "../persist/persist_fixture.h"
#include "chooser_driver.h"
#include "include/envelope.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/strip_data.h"
#include "model/envelope.h"
#include "model/envelope_set.h"
#include "model/model_util.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "model/track_fx.h"
#include "nkerror.h"
#include "nkfxpackage.h"
#include "nkmetric.h"
#include "nkplugin.h"
#include "persist/undo_buffer.h"
#include "persist/undo_ids.h"
#include "plugins/catalog/plugin_catalog.h"
#include "plugins/catalog/plugin_tree.h"
#include "plugins/chooser/plugin_chooser.h"
#include "plugins/chooser/plugin_drag.h"
#include "plugins/chooser/plugin_provider.h"
#include "plugins/fxchain/fx_chain.h"
#include "plugins/plugins.h"
#include "resources/command_ids.h"
#include "resources/tracks_res.h"

using namespace plugintest;

namespace {

// The root, sub-key and version together name the metric store that the fixture deletes, opens and
// deletes again. The three calls must be given the same values, or the cleanup would miss the
// store that was opened.
const wchar_t kRoot[] = L"Tovin Tests";
const wchar_t kSub[] = L"Plug-In Windows";
constexpr uint32_t kVersion = 0x5000086;

// Texts of the message boxes raised since the last clear, in order. It is a global because the
// hook is a plain function that gets the text and no context. Tests check both the count and the
// wording.
std::vector<std::wstring> g_Boxes;

// Takes the place of the message box: it notes the text and answers Yes, so a question such as the
// one before removing a plug-in with envelopes lets the action go on. A null text is kept as an
// empty string, so the count still equals the number of boxes.
int NKCALL RecordBox(const wchar_t* text)
{
    g_Boxes.push_back(text ? text : L"");
    return IDYES;
}

// Reads parameter 0 of the entry's live plug-in. For a null entry, or one without an instance, the
// answer is -1, which lies outside the 0 to 4 used for gains here and so cannot match an expected
// value by chance.
float GainOf(const tFXCHAINENTRY* e)
{
    float v = -1;
    if (e && e->pPlugIn)
        e->pPlugIn->GetParamValue(0, &v);
    return v;
}

// Each test starts with an empty project holding one audio track named Voice, a fresh metric
// store, the message box hook and a scripted chooser. The tests then drive the real windows
// through messages and read the result back from the track, the envelopes and the undo stack.
class ChainWindowTest : public persisttest::PersistTest {
protected:
    void SetUp() override
    {
        PersistTest::SetUp();
        CoInitialize(nullptr);
        UndoBuffer_SetServices(nullptr);
        // A run that ended before TearDown leaves its store behind. Without this delete, its saved
        // folders and last shown paths would appear in the new test's explorer.
        NkMetric_DeleteStore(kRoot, kVersion, kSub);
        ASSERT_EQ(0, NkMetric_Open(&store_, kRoot, kVersion, kSub));
        // The plug-in code is given the store before the plug-ins are enumerated. TearDown goes
        // the other way: the lists are freed, the pointer is cleared, and then the store is
        // closed.
        PlugInStore_Set(store_);
        EnumeratePlugIns();
        // The hook that was set before is kept and put back in TearDown, as it belongs to the
        // whole process and not to this fixture.
        previousBox_ = NkMsgBoxSetNoUIHook(RecordBox);
        g_Boxes.clear();
        project_ = persisttest::NewEmptyProject();
        ASSERT_NE(nullptr, project_);
        // Chain targets look for their track through the current project, so it must be set before
        // a test opens a chain. A target whose project is not current finds nothing.
        g_CurrentProject = project_;
        track_ = AddTrack(project_, TRACKTYPE_AUDIO, L"Voice");
        // The track belongs to the setup, so the modified mark is reset after it has been added.
        Project_SetModified(project_, 0);
        // The hook holds the address of a member. It is removed as the first step of TearDown, so
        // a chooser opened later cannot reach a script that is gone.
        PlugInChooser_SetOpenedHook(OnOpened, &script_);
    }
    void TearDown() override
    {
        PlugInChooser_SetOpenedHook(nullptr, nullptr);
        // The windows go first, while the project, the plug-in lists and the store they work on
        // still exist. Closing the manager also saves the tree, which needs the store to be open.
        FxChainWnd_Close();
        if (PlugInManager_GetWindow())
            PlugInManager_Toggle(nullptr, 1);
        // Messages queued by the closing windows are handled here, before the project they may
        // refer to is destroyed.
        Pump();
        // The pointer is cleared before the project is destroyed, so a lookup through the current
        // project cannot reach freed memory.
        g_CurrentProject = nullptr;
        Project_Destroy(project_);
        NkMsgBoxSetNoUIHook(previousBox_);
        FreePlugInLists();
        PlugInStore_Set(nullptr);
        NkMetric_Close(store_);
        NkMetric_DeleteStore(kRoot, kVersion, kSub);
        CoUninitialize();
        PersistTest::TearDown();
    }
    // Handles what is already queued without waiting for more. The limit of 50 messages ends the
    // loop even when a window keeps posting to itself or a paint message keeps coming back.
    static void Pump()
    {
        MSG msg;
        for (int i = 0; i < 50 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // Takes back one step. The track may be another object afterwards, so pointers to the track,
    // its entries or its envelopes from before the call must be fetched again through Track().
    NKRESULT Undo() { return UndoHistory_Run(project_, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr); }
    NKRESULT Redo() { return UndoHistory_Run(project_, UNDOCMD_REDO, 1, nullptr, nullptr, nullptr, nullptr); }
    // The tab control is looked up at each call, so the result fits the window that is open now,
    // also after it was closed and opened again.
    HWND Tabs() { return GetDlgItem(FxChainWnd_GetWindow(), IDC_FXWND_STRIP); }
    // Two gains on the track, an envelope on the second; the chain window open on them.
    void TwoGainsTheSecondAutomated()
    {
        // A fatal assertion in this helper returns from the helper and not from the test that
        // called it. A caller that relies on both plug-ins has to look at HasFatalFailure or check
        // the window afterwards.
        ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(Track(), CLSID_NkGainPlugIn));
        ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(Track(), CLSID_NkGainPlugIn));
        const float range[3] = {0.0f, 4.0f, 1.0f};
        {
            // The envelope set is changed under the project lock. The braces end the lock before
            // the chain window is opened.
            CProjectLock lock(project_, 1);
            // The argument after the range is the plug-in's index: 1 binds the envelope to the
            // second gain. Later tests follow this number, the envelope's nEffectId, as plug-ins
            // are put in, moved or undone.
            ASSERT_EQ(NK_S_OK, EnvelopeSet_AddFxParamEnvelope(project_, &Track()->envelopes, ENVKIND_PLUGIN_FIRST, 0,
                                                              range, 1, CLSID_NkGainPlugIn, 1.0f));
        }
        ASSERT_EQ(NK_S_OK, FxChainTarget_OpenTrack(nullptr, Track(), nullptr, nullptr, 0, 1, 1, -1));
    }
    // Undo puts back a track as a new object: the track of the project as it is now.
    tTRACK* Track() { return *static_cast<tTRACK**>(NkList_GetItemAddress(project_->pTracks, 0)); }

    HNKMETRIC store_ = nullptr;
    PFNNKMSGBOXHOOK previousBox_ = nullptr;
    tPROJECT* project_ = nullptr;
    // The track as SetUp made it. The pointer holds until the first undo or redo; after that the
    // tests have to use Track().
    tTRACK* track_ = nullptr;
    // Holds the steps for the next chooser that opens and counts the openings. Tests replace run
    // before each opening and reset the count where they check it again.
    tSCRIPT script_;
};

TEST_F(ChainWindowTest, AnEffectPickedInTheChooserIsShownInTheChainWindowAndUndoRemovesIt)
{
    // These steps are called from the opened hook while the call that opened the modal chooser is
    // still waiting. They have to end with OK, Cancel or a close, or that call would not return.
    script_.run = [](HWND chooser, HWND explorer) {
        Pick(explorer, L"Tovin Gain");
        Post(chooser, IDC_CHOOSER_ADD);
        Post(chooser, IDC_CHOOSER_OK);
    };
    // The call returns after the chooser has closed. By then the picked plug-in is on the track
    // and the chain window is open on it, so the lines below need no waiting.
    ASSERT_EQ(NK_S_OK, FxChainTarget_OpenTrack(nullptr, track_, nullptr, nullptr, 0, 1, 1, -1));
    EXPECT_EQ(1, script_.opened) << "an empty chain opens the chooser first";
    ASSERT_EQ(1, TrackFx_GetCount(track_));
    EXPECT_EQ(CLSID_NkGainPlugIn, TrackFx_GetAt(track_, 0)->clsid);
    ASSERT_NE(nullptr, FxChainWnd_GetWindow());
    EXPECT_EQ(FXCHAINWND_TRACK, FxChainWnd_GetKind());
    EXPECT_EQ((std::vector<std::wstring>{L"Tovin Gain"}), TabTexts(Tabs()));
    // A plug-in without a window of its own is shown as a page of sliders. The page is a child of
    // the chain window, and the slider of parameter 0 is a child of the page.
    HWND page = GetDlgItem(FxChainWnd_GetWindow(), IDC_FXWND_PAGE);
    ASSERT_NE(nullptr, page) << "the gain's page of sliders";
    EXPECT_NE(nullptr, GetDlgItem(page, IDC_FXWND_PARAM0));

    // Undo takes the plug-in away; the window shows its empty state and keeps the track.
    ASSERT_EQ(NK_S_OK, Undo());
    // Track() is used from here on in place of track_, since the undo has put a new track object
    // into the project.
    EXPECT_EQ(0, TrackFx_GetCount(Track()));
    // The test delivers the change notice itself, and the window then reads the chain again from
    // its target. Its kind and tabs are checked after this call, not straight after the undo.
    FxChainWnd_OnChanges(0, 0);
    EXPECT_EQ(FXCHAINWND_EMPTY, FxChainWnd_GetKind());
    ASSERT_EQ(NK_S_OK, Redo());
    ASSERT_EQ(1, TrackFx_GetCount(Track()));
    FxChainWnd_OnChanges(0, 0);
    EXPECT_EQ(FXCHAINWND_TRACK, FxChainWnd_GetKind()) << "the kept target brings the chain back";
    EXPECT_EQ((std::vector<std::wstring>{L"Tovin Gain"}), TabTexts(Tabs()));
}

// The chooser's title names the track as the user named it, whole; a track without a name of its
// own is "Track N" by its place (the title once said "Track 1" for a renamed first track).
TEST_F(ChainWindowTest, TheChoosersTitleNamesTheWholeTrack)
{
    // A null name leaves the track unnamed. It is the second track of the project, which gives the
    // title "Track 2" in the last row.
    tTRACK* second = AddTrack(project_, TRACKTYPE_AUDIO, nullptr);
    ASSERT_NE(nullptr, second);
    const struct {
        tTRACK* track;
        const wchar_t* rename;   // given with Track_SetName first, or none
        const wchar_t* title;
    } cases[] = {
        {track_, nullptr, L"Plug-In Chooser - Voice"},
        {track_, L"Drums and Bass", L"Plug-In Chooser - Drums and Bass"},
        {second, nullptr, L"Plug-In Chooser - Track 2"},
    };
    // The order of the rows matters: the first needs the track's name from SetUp, and the second
    // renames that same track for good. No undo runs in the loop, so the track pointers in the
    // table stay good.
    for (const auto& c : cases) {
        // The title is narrowed character by character for the trace, which works because the
        // titles in the table are plain ASCII.
        SCOPED_TRACE(testing::Message() << std::string(c.title, c.title + wcslen(c.title)));
        if (c.rename) {
            ASSERT_EQ(NK_S_OK, Track_SetName(project_, c.track, c.rename));
        }
        std::wstring title;
        // The count starts again for each row, so the check for 1 below speaks of this opening and
        // not of the sum.
        script_.opened = 0;
        script_.run = NoteTitleAndCancel(&title);
        // The script cancels, so the chain stays empty and the next row goes through the chooser
        // again. With a plug-in left on the track, the window would open directly and no title
        // would be noted.
        ASSERT_EQ(NK_S_OK, FxChainTarget_OpenTrack(nullptr, c.track, nullptr, nullptr, 0, 1, 1, -1));
        ASSERT_EQ(1, script_.opened);
        EXPECT_EQ(c.title, title);
        FxChainWnd_Close();
        Pump();
    }
}

TEST_F(ChainWindowTest, CancellingTheChooserOnAnEmptyChainOpensNoWindow)
{
    // The plug-in is added before the cancel, so this shows that the chooser edits a chain of its
    // own: what was added there does not reach the track unless OK is pressed.
    script_.run = [](HWND chooser, HWND explorer) {
        Pick(explorer, L"Tovin Gain");
        Post(chooser, IDC_CHOOSER_ADD);
        Post(chooser, IDC_CHOOSER_CANCEL);
    };
    ASSERT_EQ(NK_S_OK, FxChainTarget_OpenTrack(nullptr, Track(), nullptr, nullptr, 0, 1, 1, -1));
    EXPECT_EQ(0, TrackFx_GetCount(Track()));
    EXPECT_EQ(nullptr, FxChainWnd_GetWindow());
    // A cancelled chooser must not leave even an empty record, which would show up as an undo step
    // that does nothing.
    EXPECT_EQ(0u, UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_))));
}

TEST_F(ChainWindowTest, CancelKeepsTheSameInstancesAndOkWithoutChangeIsNoStep)
{
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(Track(), CLSID_NkGainPlugIn));
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(Track(), CLSID_NkGainPlugIn));
    // The entries' addresses are kept, not their contents. Comparing them later proves that the
    // same instances are on the track, where a rebuilt chain with equal plug-ins would fail.
    const tFXCHAINENTRY* a = TrackFx_GetAt(Track(), 0);
    const tFXCHAINENTRY* b = TrackFx_GetAt(Track(), 1);
    // No steps are needed, as the chooser should stay closed. The count of openings below catches
    // it if it does open.
    script_.run = nullptr;
    ASSERT_EQ(NK_S_OK, FxChainTarget_OpenTrack(nullptr, Track(), nullptr, nullptr, 0, 1, 1, -1));
    ASSERT_EQ(0, script_.opened) << "a chain with plug-ins opens the window directly";
    ASSERT_EQ(2, TabCtrl_GetItemCount(Tabs()));

    const struct {
        const char* label;
        std::function<void(HWND, HWND)> run;
    } cases[] = {
        {"remove, then cancel", [](HWND c, HWND) { Post(c, IDC_CHOOSER_REMOVE); Post(c, IDC_CHOOSER_CANCEL); }},
        {"move and move back, then OK", [](HWND c, HWND) {
             Post(c, IDC_CHOOSER_MOVERIGHT);
             Post(c, IDC_CHOOSER_MOVELEFT);
             Post(c, IDC_CHOOSER_OK);
         }},
        {"Esc", [](HWND c, HWND) { PostMessageW(c, WM_CLOSE, 0, 0); }},
    };
    // The three cases end without a change in different ways: a change that is cancelled, two
    // moves that cancel out and are confirmed, and a closed window. All of them must give
    // NK_S_FALSE and leave both entries and the undo stack alone.
    for (const auto& c : cases) {
        script_.run = c.run;
        // Passed in as the plug-in selected in the chooser, by index. With 0 the remove and move
        // buttons in the steps act on the first gain.
        int32_t s = 0;
        EXPECT_EQ(NK_S_FALSE, FxChainWnd_RunChooser(&s)) << c.label;
        ASSERT_EQ(2, TrackFx_GetCount(Track())) << c.label;
        EXPECT_EQ(a, TrackFx_GetAt(Track(), 0)) << c.label;
        EXPECT_EQ(b, TrackFx_GetAt(Track(), 1)) << c.label;
    }
    EXPECT_EQ(0u, UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_))));
}

TEST_F(ChainWindowTest, ReorderingAndRemovingInTheChooserCarriesTheEnvelopesAlong)
{
    // The plug-ins are all of one class, so their gains serve as marks: 2, 3 and 0.5 tell after
    // the reordering which instance stands where.
    for (float gain : {2.0f, 3.0f, 0.5f}) {
        ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(Track(), CLSID_NkGainPlugIn));
        // A new plug-in goes to the end of the chain, so the one just added is at the count minus
        // one.
        TrackFx_GetAt(Track(), TrackFx_GetCount(Track()) - 1)->pPlugIn->SetParamValue(0, gain);
    }
    const float range[3] = {0.0f, 4.0f, 1.0f};
    {
        CProjectLock lock(project_, 1);
        // Envelope kind first plus n is bound to plug-in n. The kind stays with an envelope for
        // good, while its nEffectId changes with the place of its plug-in, so the checks below
        // find by kind and compare the index.
        for (int32_t fx = 0; fx < 3; ++fx)
            ASSERT_EQ(NK_S_OK, EnvelopeSet_AddFxParamEnvelope(project_, &Track()->envelopes, ENVKIND_PLUGIN_FIRST + fx, 0,
                                                              range, fx, CLSID_NkGainPlugIn, 1.0f));
    }
    ASSERT_EQ(NK_S_OK, FxChainTarget_OpenTrack(nullptr, Track(), nullptr, nullptr, 0, 1, 1, -1));
    // Remove the first plug-in (its envelope goes); the selection falls on the next, which moves
    // behind the last.
    script_.run = [](HWND c, HWND) {
        // The gains go from 2, 3, 0.5 to 3, 0.5 after the removal. The selection is then on 3, and
        // the move to the right gives 0.5, 3.
        Post(c, IDC_CHOOSER_REMOVE);
        Post(c, IDC_CHOOSER_MOVERIGHT);
        Post(c, IDC_CHOOSER_OK);
    };
    int32_t s = 0;
    // NK_S_OK means that the chain was changed and applied. The three steps in the chooser become
    // one change of the track.
    ASSERT_EQ(NK_S_OK, FxChainWnd_RunChooser(&s));
    EXPECT_EQ(1u, g_Boxes.size()) << "removing a plug-in with envelopes asks first";
    ASSERT_EQ(2, TrackFx_GetCount(Track()));
    EXPECT_FLOAT_EQ(0.5f, GainOf(TrackFx_GetAt(Track(), 0)));
    EXPECT_FLOAT_EQ(3.0f, GainOf(TrackFx_GetAt(Track(), 1)));
    EXPECT_EQ(nullptr, EnvelopeSet_Find(&Track()->envelopes, ENVKIND_PLUGIN_FIRST)) << "the removed plug-in's envelope";
    // The plug-in with gain 3 was at 1, moved to 0 by the removal and back to 1 by the move, so
    // its envelope ends with the index it had. The one with 0.5 went from 2 to 0, and its envelope
    // with it.
    EXPECT_EQ(1, EnvelopeSet_Find(&Track()->envelopes, ENVKIND_PLUGIN_FIRST + 1)->nEffectId);
    EXPECT_EQ(0, EnvelopeSet_Find(&Track()->envelopes, ENVKIND_PLUGIN_FIRST + 2)->nEffectId);
    FxChainWnd_OnChanges(0, 0);
    EXPECT_EQ(2, TabCtrl_GetItemCount(Tabs()));

    // A single undo brings back the removed plug-in, the old order and all the envelopes, which
    // shows that the removal and the move were recorded together.
    ASSERT_EQ(NK_S_OK, Undo());
    ASSERT_EQ(3, TrackFx_GetCount(Track()));
    // The value is checked as well as the count: the plug-in that comes back must have its gain of
    // 2 and not a default.
    EXPECT_FLOAT_EQ(2.0f, GainOf(TrackFx_GetAt(Track(), 0)));
    EXPECT_NE(nullptr, EnvelopeSet_Find(&Track()->envelopes, ENVKIND_PLUGIN_FIRST));
    EXPECT_EQ(2, EnvelopeSet_Find(&Track()->envelopes, ENVKIND_PLUGIN_FIRST + 2)->nEffectId);
}

TEST_F(ChainWindowTest, ThePageShowsEachValueWithItsUnit)
{
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(Track(), CLSID_NkDelayPlugIn));
    ASSERT_EQ(NK_S_OK, FxChainTarget_OpenTrack(nullptr, Track(), nullptr, nullptr, 0, 1, 1, -1));
    HWND page = GetDlgItem(FxChainWnd_GetWindow(), IDC_FXWND_PAGE);
    ASSERT_NE(nullptr, page);
    // The value texts have consecutive control ids, so parameter i is read from the first id plus
    // i. A missing control leaves the buffer empty and the comparison fails.
    auto shown = [&](int i) {
        wchar_t text[64] = {};
        GetDlgItemTextW(page, IDC_FXWND_VALUE0 + i, text, 64);
        return std::wstring(text);
    };
    EXPECT_EQ(L"250 ms", shown(0)) << "the delay";
    EXPECT_EQ(L"0.35", shown(1)) << "the feedback has no unit";
    // Dragged to the end of its range, the text follows with its unit.
    HWND slider = GetDlgItem(page, IDC_FXWND_PARAM0);
    // The end of the range is asked from the slider, so the test does not depend on how many
    // positions the page gives it.
    const int end = static_cast<int>(SendMessageW(slider, TBM_GETRANGEMAX, 0, 0));
    // TBM_SETPOS moves the thumb without telling the parent. The scroll messages a user's drag
    // would cause are therefore sent to the page by hand, first the tracking and then the end of
    // the scroll.
    SendMessageW(slider, TBM_SETPOS, TRUE, end);
    SendMessageW(page, WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, end), reinterpret_cast<LPARAM>(slider));
    SendMessageW(page, WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(slider));
    EXPECT_EQ(L"2000 ms", shown(0));
}

TEST_F(ChainWindowTest, ASliderDragOnThePageIsOneUndoStep)
{
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(Track(), CLSID_NkGainPlugIn));
    ASSERT_EQ(NK_S_OK, FxChainTarget_OpenTrack(nullptr, Track(), nullptr, nullptr, 0, 1, 1, -1));
    HWND page = GetDlgItem(FxChainWnd_GetWindow(), IDC_FXWND_PAGE);
    ASSERT_NE(nullptr, page);
    HWND slider = GetDlgItem(page, IDC_FXWND_PARAM0);
    // Three tracking messages without an end between them make one drag. The gain is the position
    // divided by 250 here, so 300, 400 and 500 stand for 1.2, 1.6 and 2.
    for (int pos : {300, 400, 500}) {
        SendMessageW(slider, TBM_SETPOS, TRUE, pos);
        SendMessageW(page, WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, pos), reinterpret_cast<LPARAM>(slider));
    }
    // The end of the scroll closes the drag. The value and the number of undo records are checked
    // after it.
    SendMessageW(page, WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(slider));
    EXPECT_FLOAT_EQ(2.0f, GainOf(TrackFx_GetAt(Track(), 0)));
    EXPECT_EQ(1u, UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_))));
    ASSERT_EQ(NK_S_OK, Undo());
    // The undo goes back to 1, the gain before the drag, and not to the 1.6 of the position before
    // the last.
    EXPECT_FLOAT_EQ(1.0f, GainOf(TrackFx_GetAt(Track(), 0)));
}

TEST_F(ChainWindowTest, AnEnvelopeBoundToAPlugInParameterTakesItsDescription)
{
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(Track(), CLSID_NkGainPlugIn));
    const float range[3] = {0.0f, 4.0f, 1.0f};
    // The hooks are read as a set, one of them is changed and the set is written back, so the
    // others stay as they were.
    tENVELOPEHOOKS hooks = Envelope_GetHooks();
    // The loader must be in place before the envelope is made, since the name, label and type
    // checked below are expected to be there right after the binding.
    hooks.pfnLoadParamInfo = Plugins_LoadParamInfo;
    Envelope_SetHooks(&hooks);
    {
        CProjectLock lock(project_, 1);
        ASSERT_EQ(NK_S_OK, EnvelopeSet_AddFxParamEnvelope(project_, &Track()->envelopes, ENVKIND_PLUGIN_FIRST, 0, range, 0,
                                                          CLSID_NkGainPlugIn, 1.0f));
    }
    tENVELOPE* e = EnvelopeSet_Find(&Track()->envelopes, ENVKIND_PLUGIN_FIRST);
    ASSERT_NE(nullptr, e);
    EXPECT_STREQ(L"Tovin Gain", e->szName);
    EXPECT_STREQ(L"Gain", e->szLabel);
    EXPECT_EQ(1u, e->dwParamType);
    EXPECT_TRUE(e->bParamInfoValid);
    wchar_t name[64];
    // The full name is put together from the name of the plug-in at index 0 and the envelope's
    // label: "Tovin Gain" and "Gain" give "Tovin Gain: Gain".
    Automation_FormatFxEnvelopeName(Track(), 0, e->szLabel, name, 64);
    EXPECT_STREQ(L"Tovin Gain: Gain", name);
    // The hooks are shared by the whole process, so the loader is taken out again before the next
    // test runs.
    hooks.pfnLoadParamInfo = nullptr;
    Envelope_SetHooks(&hooks);
}

} // namespace

namespace {

TEST_F(ChainWindowTest, APlugInThatCannotBeMadeIsDroppedAndAMissingOneIsKept)
{
    // A class id that no plug-in in the test has, so that making an instance of it fails.
    const GUID unknown = {0x7E1D0C3B, 0x2A19, 0x4F08, {0x97, 0x86, 0x75, 0x64, 0x53, 0x42, 0x31, 0x20}};
    // A chain read from a project that names a plug-in not installed keeps it as missing.
    tFXCHAINENTRY* missing = nullptr;
    {
        CProjectLock lock(project_, 1);
        ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(Track(), CLSID_NkGainPlugIn));
        ASSERT_EQ(NK_S_OK, TrackFx_EnsureList(Track()));
    }
    const uint8_t block[] = {1, 2, 3};
    wchar_t name[64] = L"Vanished FX";
    // This appends an entry that is known by a name and a block of data and not by a plug-in that
    // was made. It stands at index 1, after the gain.
    TrackFx_AppendBlock(Track(), block, sizeof(block), name, 64);
    missing = TrackFx_GetAt(Track(), 1);
    // A chain built from the track is a working copy to be edited and then applied. It is freed by
    // the test after the track has taken it over.
    tPLUGINCHAIN* chain = PlugInChain_FromTrack(Track(), TRACKFX_MAX);
    ASSERT_NE(nullptr, chain);
    ASSERT_EQ(NK_S_OK, PlugInChain_Insert(chain, 0, unknown, L"Not Here", -1));
    int32_t dropped = 0;
    // The chain holds the unknown class, the gain and the missing plug-in. The first cannot be
    // made and is left out, so the track ends with two entries. That is still a success, and the
    // count in dropped is the sign that something was left out.
    ASSERT_EQ(NK_S_OK, FxChain_ApplyToTrack(project_, Track(), chain, &dropped));
    PlugInChain_Free(chain, 1);
    EXPECT_EQ(1, dropped);
    ASSERT_EQ(2, TrackFx_GetCount(Track()));
    EXPECT_EQ(CLSID_NkGainPlugIn, TrackFx_GetAt(Track(), 0)->clsid);
    // The address is compared, so the entry must be the same object with its data and not one made
    // anew under the same name.
    EXPECT_EQ(missing, TrackFx_GetAt(Track(), 1)) << "the missing plug-in stays as it was";
}

} // namespace

namespace {

TEST_F(ChainWindowTest, ThePlugInManagerMakesAndRenamesFoldersAndKeepsTheDefaults)
{
    // The manager is a window that stays open beside the test, not a modal one. With 0 as the
    // second argument the call opens it, with 1 it closes it, and both answer 1.
    ASSERT_EQ(1, PlugInManager_Toggle(nullptr, 0));
    HWND manager = PlugInManager_GetWindow();
    ASSERT_NE(nullptr, manager);
    HWND tv = GetDlgItem(manager, IDC_CHOOSER_EXPLORER);
    Pick(tv, L"Audio");
    // The new folder is made in the folder that is current, here Audio, and becomes the selected
    // item. That is why the next lines read the selection to find it.
    SendMessageW(manager, WM_COMMAND, IDC_MANAGER_NEWFOLDER, 0);
    ASSERT_EQ(L"New Folder", ItemText(tv, TreeView_GetSelection(tv)));
    ASSERT_TRUE(EditItemLabel(tv, TreeView_GetSelection(tv), L"Favourites"));
    Pump();
    EXPECT_NE(nullptr, FindItem(tv, TreeView_GetRoot(tv), L"Favourites"));

    // A fixed folder can be neither renamed nor deleted.
    Pick(tv, L"All");
    // A refused edit gives a null edit control, which is how the tree view reports that its parent
    // did not allow the label to be changed.
    EXPECT_EQ(nullptr, TreeView_EditLabel(tv, TreeView_GetSelection(tv)));
    // The command is sent straight to the window, whatever state its button has, so the refusal
    // must come from the command's own code.
    SendMessageW(manager, WM_COMMAND, IDC_MANAGER_DELETE, 0);
    EXPECT_NE(nullptr, FindItem(tv, TreeView_GetRoot(tv), L"All"));

    // Any other user of the tree sees the manager's edits, saved first.
    tPLUGINNODE* root = CreatePlugInTree(0);
    tPLUGINNODE* folder = PlugInTree_FindNodeByName(root, L"Favourites", 0);
    ASSERT_NE(nullptr, folder);
    // The tree built here is a second one with nodes of its own. Finding the folder below Audio in
    // it proves that the name and the place went through the store.
    EXPECT_EQ(PlugInTree_FindAudioFolder(root), PlugInTree_FindParent(root, folder));
    // CreatePlugInTree hands its tree to the caller, so each tree made in these tests is freed by
    // the test.
    PlugInTree_Free(root);

    Pick(tv, L"Favourites");
    SendMessageW(manager, WM_COMMAND, IDC_MANAGER_DELETE, 0);
    EXPECT_EQ(nullptr, FindItem(tv, TreeView_GetRoot(tv), L"Favourites"));
    EXPECT_EQ(1, PlugInManager_Toggle(nullptr, 1));
    EXPECT_EQ(nullptr, PlugInManager_GetWindow());
    root = CreatePlugInTree(0);
    EXPECT_EQ(nullptr, PlugInTree_FindNodeByName(root, L"Favourites", 0)) << "the deletion was saved on closing";
    PlugInTree_Free(root);
}

TEST_F(ChainWindowTest, ThePlugInManagerNumbersNewFoldersAndRefusesNamesWithSeparators)
{
    ASSERT_EQ(1, PlugInManager_Toggle(nullptr, 0));
    HWND manager = PlugInManager_GetWindow();
    ASSERT_NE(nullptr, manager);
    HWND tv = GetDlgItem(manager, IDC_CHOOSER_EXPLORER);
    // Three new folders in one folder: the second and third are numbered.
    for (const wchar_t* expected : {L"New Folder", L"New Folder (2)", L"New Folder (3)"}) {
        // Audio is selected again for every folder, because the one just made has become the
        // selection and the next would otherwise not be made directly in Audio.
        Pick(tv, L"Audio");
        SendMessageW(manager, WM_COMMAND, IDC_MANAGER_NEWFOLDER, 0);
        EXPECT_EQ(expected, ItemText(tv, TreeView_GetSelection(tv)));
    }
    // Names holding a path or list separator are refused and the folder keeps its name; so is the
    // name of a plug-in beside it. A plain name is taken.
    tPLUGINNODE* root = CreatePlugInTree(0);
    tPLUGINNODE* audio = PlugInTree_FindAudioFolder(root);
    ASSERT_NE(nullptr, audio);
    tPLUGINNODE* all = PlugInTree_FindAllFolder(root);
    // A name is checked against those already in the folder, and the class id passed in says whose
    // name it is. The delay's name is refused for the gain, while the gain's own name is no clash.
    EXPECT_EQ(0, PlugInTree_IsValidName(all, L"Tovin Delay", CLSID_NkGainPlugIn)) << "another plug-in's name";
    EXPECT_EQ(1, PlugInTree_IsValidName(all, L"Tovin Gain", CLSID_NkGainPlugIn)) << "its own";
    EXPECT_EQ(1, PlugInTree_IsValidName(audio, L"New Folder", GUID_NULL)) << "user folders may share names";
    PlugInTree_Free(root);
    struct {
        const wchar_t* name;
        const wchar_t* shown;
    } cases[] = {
        {L"Left\\Right", L"New Folder"},
        {L"Two\nLines", L"New Folder"},
        {L"Drive:", L"New Folder"},
        {L"One;Two", L"New Folder"},
        {L"Mine", L"Mine"},
    };
    // The refused rows leave the folder named New Folder, so the next row finds it again. The
    // accepted name has to come last, as no item with the old name is left after it.
    for (const auto& c : cases) {
        HTREEITEM item = FindItem(tv, TreeView_GetRoot(tv), L"New Folder");
        ASSERT_NE(nullptr, item);
        // EditItemLabel tells that the edit was carried out and not that the name was accepted, so
        // it is true for the refused names too. The text looked up below tells the outcome.
        ASSERT_TRUE(EditItemLabel(tv, item, c.name));
        Pump();
        EXPECT_NE(nullptr, FindItem(tv, TreeView_GetRoot(tv), c.shown)) << "renamed to case " << (&c - cases);
    }
    EXPECT_EQ(nullptr, FindItem(tv, TreeView_GetRoot(tv), L"New Folder")) << "renamed to the plain name at last";
    EXPECT_EQ(1, PlugInManager_Toggle(nullptr, 1));
    root = CreatePlugInTree(0);
    // The stored tree is checked as well as the window, so a refused name may not slip in when the
    // manager saves on closing.
    for (const wchar_t* bad : {L"Left\\Right", L"Two\nLines", L"Drive:", L"One;Two"})
        EXPECT_EQ(nullptr, PlugInTree_FindNodeByName(root, bad, 0));
    EXPECT_NE(nullptr, PlugInTree_FindNodeByName(root, L"Mine", 0)) << "the rename was saved on closing";
    PlugInTree_Free(root);
}

} // namespace

namespace {

// Deletes the stored packages of that name (left by a run that was ended halfway: the store is the
// prefix's and outlives a run).
void DeleteStoredPackages(const wchar_t* name)
{
    INkFXPackageEnum* e = nullptr;
    ASSERT_EQ(S_OK, FXPackage_CreateEnumerator(&e));
    // The ids are gathered first and the packages deleted after the enumerator is released, so the
    // store does not change while it is being enumerated.
    std::vector<GUID> found;
    tFXPACKAGEINFO item;
    while (e->Next(1, &item, nullptr) == S_OK)
        if (std::wcscmp(item.szName, name) == 0)
            found.push_back(item.clsid);
    e->Release();
    for (const GUID& id : found)
        FXPackage_DeletePackage(&id);
}

TEST_F(ChainWindowTest, ThePlugInManagerRenamesAndDeletesAStoredPackage)
{
    // Both names are cleared, since an earlier run may have stopped before or after the rename. A
    // package left over would be found in place of the new one.
    DeleteStoredPackages(L"Manager Package");
    DeleteStoredPackages(L"Manager Renamed");
    // A video filter package in the store is filed under Filter Packages.
    tFXPACKAGEINFO info = {};
    wcscpy(info.szName, L"Manager Package");
    info.nKind = NKFXPKG_VIDEOFX;
    info.nCompatibility = NKFXPKG_COMPAT_VIDEO;
    const uint8_t data[] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The info goes in without a class id. The lookups further down use the id it holds after the
    // save.
    ASSERT_EQ(S_OK, FXPackage_SavePackageData(data, sizeof(data), &info, L".nkv"));
    ASSERT_EQ(1, PlugInManager_Toggle(nullptr, 0));
    HWND manager = PlugInManager_GetWindow();
    HWND tv = GetDlgItem(manager, IDC_CHOOSER_EXPLORER);
    HTREEITEM item = FindItem(tv, TreeView_GetRoot(tv), L"Manager Package");
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(L"Filter Packages", ItemText(tv, TreeView_GetParent(tv, item)));
    // The handle is used while the tree is unchanged. After the rename the item is looked up again
    // by its new name.
    TreeView_SelectItem(tv, item);
    ASSERT_TRUE(EditItemLabel(tv, item, L"Manager Renamed"));
    Pump();
    // The store's lookup takes the class id as four 32-bit words, so the 16 bytes of the GUID are
    // copied into an array of four.
    uint32_t w[4];
    memcpy(w, &info.clsid, 16);
    tFXPACKAGEINFO stored = {};
    ASSERT_EQ(S_OK, FXPackage_GetPackageInfo(w[0], w[1], w[2], w[3], &stored));
    EXPECT_STREQ(L"Manager Renamed", stored.szName) << "renamed in the store";
    Pick(tv, L"Manager Renamed");
    SendMessageW(manager, WM_COMMAND, IDC_MANAGER_DELETE, 0);
    EXPECT_EQ(nullptr, FindItem(tv, TreeView_GetRoot(tv), L"Manager Renamed"));
    // The id is the one from before the rename: renaming keeps the package's identity, and the
    // delete takes that same package out of the store, not just its item out of the tree.
    EXPECT_EQ(NKFXPKG_E_NOTFOUND, FXPackage_GetPackageInfo(w[0], w[1], w[2], w[3], &stored)) << "gone from the store";
    EXPECT_EQ(1, PlugInManager_Toggle(nullptr, 1));
    tPLUGINNODE* root = CreatePlugInTree(0);
    EXPECT_EQ(nullptr, PlugInTree_FindNodeByGuid(root, info.clsid));
    PlugInTree_Free(root);
    // If the manager's delete did not work, the checks above have failed without ending the test.
    // This call then keeps the package from staying in the store for later runs.
    FXPackage_DeletePackage(&info.clsid);
}

TEST_F(ChainWindowTest, EffectEnvelopesPushTheirValuesAndTheirAutomationCanBeBypassed)
{
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(Track(), CLSID_NkGainPlugIn));
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(Track(), CLSID_NkGainPlugIn));
    const float range[3] = {0.0f, 4.0f, 1.0f};
    tENVELOPE* e = nullptr;
    {
        CProjectLock lock(project_, 1);
        ASSERT_EQ(NK_S_OK, EnvelopeSet_AddFxParamEnvelope(project_, &Track()->envelopes, ENVKIND_PLUGIN_FIRST, 0, range,
                                                          1, CLSID_NkGainPlugIn, 1.0f));
        e = EnvelopeSet_Find(&Track()->envelopes, ENVKIND_PLUGIN_FIRST);
        ASSERT_NE(nullptr, e);
        // The point has the value 3, while the envelope was made with 1. Applying the envelopes at
        // the time of this point must therefore give 3 on the plug-in it belongs to.
        Envelope_InsertPoint(&Track()->envelopes, e, 10000000, 3.0f, 0);
    }
    // The pointer is kept for the whole test, which works because no undo runs here to replace the
    // track.
    tENVELOPESET* set = &Track()->envelopes;
    EXPECT_TRUE(Automation_HasFxEnvelopes(set));
    // The second argument is a plug-in's index. The first effect envelope belongs to the plug-in
    // at 1, so the answer is true for 1 and false for 0.
    EXPECT_TRUE(Automation_FirstFxEnvelopeIsPlugIn(set, 1));
    EXPECT_FALSE(Automation_FirstFxEnvelopeIsPlugIn(set, 0));

    Automation_ApplyFxEnvelopesAt(Track(), 10000000);
    EXPECT_FLOAT_EQ(1.0f, GainOf(TrackFx_GetAt(Track(), 0))) << "a plug-in without envelopes keeps its value";
    EXPECT_NEAR(3.0f, GainOf(TrackFx_GetAt(Track(), 1)), 1e-5);

    int exists = -1;
    // The return value tells whether automation is active and the out parameter whether there is
    // an envelope at all. Both are needed to tell a plug-in whose automation is bypassed from one
    // that has none.
    EXPECT_EQ(1, Automation_IsFxAutomationActive(set, 1, &exists));
    EXPECT_EQ(1, exists);
    EXPECT_EQ(0, Automation_IsFxAutomationActive(set, 0, &exists));
    EXPECT_EQ(0, exists);
    EXPECT_EQ(1, Automation_ToggleFxAutomationBypass(set, 0, project_)) << "no envelopes: nothing changes";
    // The return value is the state after the call: 0 for bypassed, 1 for active. The call for
    // plug-in 0 above answers 1, as there was nothing to bypass.
    EXPECT_EQ(0, Automation_ToggleFxAutomationBypass(set, 1, project_)) << "now bypassed";
    // The gain is set to 2 by hand, away from the envelope's 3, so a value pushed in spite of the
    // bypass would be noticed.
    TrackFx_GetAt(Track(), 1)->pPlugIn->SetParamValue(0, 2.0f);
    Automation_ApplyFxEnvelopesAt(Track(), 10000000);
    EXPECT_FLOAT_EQ(2.0f, GainOf(TrackFx_GetAt(Track(), 1))) << "a bypassed plug-in's automation pushes nothing";
    EXPECT_EQ(1, Automation_ToggleFxAutomationBypass(set, 1, project_));

    Automation_RemoveAllFxEnvelopes(Track());
    EXPECT_FALSE(Automation_HasFxEnvelopes(set));
}

TEST_F(ChainWindowTest, AnExplorerItemDraggedOntoTheChainBarGoesInWhereItIsDropped)
{
    TwoGainsTheSecondAutomated();
    // The helper's fatal assertions do not stop this test, so it stops here by itself when the two
    // plug-ins or the window are missing.
    ASSERT_FALSE(HasFatalFailure());
    script_.run = [](HWND chooser, HWND explorer) {
        HWND bar = GetDlgItem(chooser, IDC_CHOOSER_CHAINBAR);
        HTREEITEM delay = FindItem(explorer, TreeView_GetRoot(explorer), L"Tovin Delay");
        ASSERT_NE(nullptr, delay);
        // Released outside the chooser: nothing happens.
        ASSERT_TRUE(DragItemTo(chooser, explorer, delay, {1590, 990}));
        EXPECT_EQ(2, PlugInChooser_GetChain(chooser)->nCount);
        // Released on the second tab: the plug-in goes before it.
        ASSERT_TRUE(DragItemTo(chooser, explorer, delay, TabPoint(bar, 1)));
        // The chooser's own working chain, not the track's. The pointer is read again after the
        // drag along the bar, while the chooser is still open.
        const tPLUGINCHAIN* chain = PlugInChooser_GetChain(chooser);
        ASSERT_EQ(3, chain->nCount);
        EXPECT_EQ(CLSID_NkDelayPlugIn, PlugInChain_GetAt(chain, 1)->clsid);
        // nGraphIndex tells where an entry stood in the track's chain when the chooser opened; -1
        // marks a new one. After the drop the chain reads 0, -1, 1.
        EXPECT_EQ(-1, PlugInChain_GetAt(chain, 1)->nGraphIndex);
        EXPECT_EQ(1, PlugInChain_GetAt(chain, 2)->nGraphIndex);
        // Along the bar: the last tab dragged onto the first.
        RECT first{}, last{};
        TabCtrl_GetItemRect(bar, 0, &first);
        TabCtrl_GetItemRect(bar, 2, &last);
        // The press is three pixels inside the left edge of the last tab, and the release at the
        // same place on the first, so the entry goes in before it. The chain changes from 0, -1, 1
        // to 1, 0, -1.
        SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(last.left + 3, (last.top + last.bottom) / 2));
        SendMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(first.left + 3, (first.top + first.bottom) / 2));
        ASSERT_EQ(3, chain->nCount);
        EXPECT_EQ(1, PlugInChain_GetAt(chain, 0)->nGraphIndex);
        EXPECT_EQ(0, PlugInChain_GetAt(chain, 1)->nGraphIndex);
        EXPECT_EQ(-1, PlugInChain_GetAt(chain, 2)->nGraphIndex);
        Post(chooser, IDC_CHOOSER_OK);
    };
    int32_t selection = 0;
    ASSERT_EQ(NK_S_OK, FxChainWnd_RunChooser(&selection));
    ASSERT_EQ(3, TrackFx_GetCount(Track()));
    EXPECT_EQ(CLSID_NkDelayPlugIn, TrackFx_GetAt(Track(), 2)->clsid);
    // The envelope belonged to the plug-in at 1, which the last drag has put first, so its index
    // becomes 0.
    EXPECT_EQ(0, EnvelopeSet_Find(&Track()->envelopes, ENVKIND_PLUGIN_FIRST)->nEffectId)
        << "the envelope stays with its plug-in, now first";
}

TEST_F(ChainWindowTest, ThePlugInManagersItemsDropOntoTheChainWindowAndOntoFolders)
{
    TwoGainsTheSecondAutomated();
    ASSERT_FALSE(HasFatalFailure());
    // The two windows are placed apart, the chain window from 20 to 440 and the manager from 700
    // to 1200 across, so the manager does not cover the point of the drop.
    SetWindowPos(FxChainWnd_GetWindow(), nullptr, 20, 20, 420, 300, SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_EQ(1, PlugInManager_Toggle(nullptr, 0));
    HWND manager = PlugInManager_GetWindow();
    SetWindowPos(manager, nullptr, 700, 20, 500, 600, SWP_NOZORDER | SWP_NOACTIVATE);
    HWND tv = GetDlgItem(manager, IDC_CHOOSER_EXPLORER);
    Pump();

    // Onto the chain window, before its second plug-in: one undo step, the envelope moves along.
    ASSERT_TRUE(DragItemTo(manager, tv, FindItem(tv, TreeView_GetRoot(tv), L"Tovin Delay"), TabPoint(Tabs(), 1)));
    // Gain, gain becomes gain, delay, gain. The second gain moves from 1 to 2, and the envelope
    // bound to it follows.
    ASSERT_EQ(3, TrackFx_GetCount(Track()));
    EXPECT_EQ(CLSID_NkDelayPlugIn, TrackFx_GetAt(Track(), 1)->clsid);
    EXPECT_EQ(2, EnvelopeSet_Find(&Track()->envelopes, ENVKIND_PLUGIN_FIRST)->nEffectId);
    EXPECT_EQ(3, TabCtrl_GetItemCount(Tabs()));
    EXPECT_EQ(1, FxChainWnd_GetSelection()) << "the dropped plug-in is shown";
    // Putting in the plug-in and shifting the envelope are one record, so the single undo below
    // takes back both.
    EXPECT_EQ(1u, UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_))));
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_EQ(2, TrackFx_GetCount(Track()));
    EXPECT_EQ(1, EnvelopeSet_Find(&Track()->envelopes, ENVKIND_PLUGIN_FIRST)->nEffectId);

    // Onto a folder of the manager's own tree (beside the plug-in: folders of one family only take
    // their own plug-ins): moved there, and saved when the manager closes.
    Pick(tv, L"Tovin Gain");
    // With a plug-in selected, the new folder is made in the folder that holds it. It then is the
    // selection, which gives the target for the drop.
    SendMessageW(manager, WM_COMMAND, IDC_MANAGER_NEWFOLDER, 0);
    HTREEITEM folder = TreeView_GetSelection(tv);
    RECT r{};
    // TRUE asks for the rectangle of the text alone, so its middle is on the folder's name. The
    // point is in the tree's client coordinates and is turned into screen coordinates below.
    TreeView_GetItemRect(tv, folder, &r, TRUE);
    POINT onFolder = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(tv, &onFolder);
    ASSERT_TRUE(DragItemTo(manager, tv, FindItem(tv, TreeView_GetRoot(tv), L"Tovin Gain"), onFolder));
    EXPECT_TRUE(g_Boxes.empty());
    EXPECT_EQ(1, PlugInManager_Toggle(nullptr, 1));
    tPLUGINNODE* root = CreatePlugInTree(0);
    tPLUGINNODE* made = PlugInTree_FindNodeByName(root, L"New Folder", 0);
    ASSERT_NE(nullptr, made);
    // One child, the gain, shows that the drop filed the plug-in in the folder. It is read from a
    // newly built tree after the manager has closed.
    ASSERT_EQ(1, PlugInTree_GetChildCount(made));
    EXPECT_STREQ(L"Tovin Gain", PlugInTree_GetChild(made, 0)->info.szName);
    PlugInTree_Free(root);
}

TEST_F(ChainWindowTest, PlugInsDroppedOnAFullChainAreCountedAndTheRestReported)
{
    // The chain is filled up to two places below its limit, so that of the three plug-ins dropped
    // later two fit and one does not.
    for (int i = 0; i < TRACKFX_MAX - 2; ++i)
        ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(Track(), CLSID_NkGainPlugIn));
    ASSERT_EQ(NK_S_OK, FxChainTarget_OpenTrack(nullptr, Track(), nullptr, nullptr, 0, 1, 1, -1));
    tPLUGINNODE* root = CreatePlugInTree(0);
    tPLUGINNODE* delay = PlugInTree_FindNodeByGuid(root, CLSID_NkDelayPlugIn);
    ASSERT_NE(nullptr, delay);
    // The same node three times stands for three plug-ins. The list is made from nodes of the
    // tree, so it is freed before the tree.
    tPLUGINNODE* nodes[] = {delay, delay, delay};
    tNKLIST* list = PlugInDrag_CreateList(nodes, 3);
    ASSERT_NE(nullptr, list);
    RECT wr{};
    GetWindowRect(FxChainWnd_GetWindow(), &wr);
    // A point in the middle, ten pixels above the lower edge of the window: inside it, but away
    // from the tabs at the upper part.
    const POINT inside = {(wr.left + wr.right) / 2, wr.bottom - 10};
    // The over call asks whether a drop would be taken and changes nothing. It says yes although
    // not all three plug-ins fit, since there is still room for some.
    EXPECT_EQ(PLUGINDROP_YES, FxChainWnd_OnDrop(list, inside, PLUGINDROP_OVER));
    // The answer 1 means that the drop was dealt with and not that something was added, so the
    // count of the track is checked separately.
    EXPECT_EQ(1, FxChainWnd_OnDrop(list, inside, PLUGINDROP_DROPRIGHT));
    EXPECT_EQ(TRACKFX_MAX - 2, TrackFx_GetCount(Track())) << "a right-button drop does nothing";
    EXPECT_EQ(1, FxChainWnd_OnDrop(list, inside, PLUGINDROP_DROP));
    EXPECT_EQ(TRACKFX_MAX, TrackFx_GetCount(Track()));
    // The plug-in that did not fit is reported in one box together with the number of those added,
    // instead of one box for each.
    ASSERT_EQ(1u, g_Boxes.size());
    EXPECT_NE(std::wstring::npos, g_Boxes[0].find(L"the track can take no more plug-ins")) << g_Boxes[0].c_str();
    EXPECT_NE(std::wstring::npos, g_Boxes[0].find(L"2 plug-in(s) were successfully added")) << g_Boxes[0].c_str();
    EXPECT_EQ(PLUGINDROP_NO, FxChainWnd_OnDrop(list, inside, PLUGINDROP_OVER)) << "full now";
    PlugInDrag_FreeList(list);
    PlugInTree_Free(root);
}

// Returns the texts in the order the list shows them, so a test can check the sorting too.
std::vector<std::wstring> ComboItems(HWND combo)
{
    std::vector<std::wstring> out;
    for (int i = 0, n = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0)); i < n; ++i) {
        // CB_GETLBTEXT takes no buffer size, so the texts have to stay below 260 characters.
        wchar_t text[260] = {};
        SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        out.push_back(text);
    }
    return out;
}

// Compares whole texts with their case. The -1 for a missing text is also what CB_SETCURSEL takes
// to clear the selection, so a wrong name does not pick another item.
int ComboFind(HWND combo, const wchar_t* text)
{
    const std::vector<std::wstring> items = ComboItems(combo);
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == text)
            return static_cast<int>(i);
    return -1;
}

// With nothing selected CB_GETCURSEL gives a negative index, and the result is an empty string.
std::wstring ComboSelection(HWND combo)
{
    const int at = static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
    const std::vector<std::wstring> items = ComboItems(combo);
    return at >= 0 && at < static_cast<int>(items.size()) ? items[at] : L"";
}

// Presets are kept for the user in the registry, below this key in one sub-key per plug-in named
// by its class id. The preset's name is the value's name and its data is binary.
const wchar_t kPresetKey[] = L"Software\\Tovin\\Plug-In Presets";

TEST_F(ChainWindowTest, PresetsAreListedChosenAsOneStepSavedAndDeleted)
{
    // The registry outlives the run, so presets left by an earlier one are removed first, and
    // those made here are removed at the end. Otherwise the exact list checked below would not
    // match.
    RegDeleteTreeW(HKEY_CURRENT_USER, kPresetKey);
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(Track(), CLSID_NkGainPlugIn));
    ASSERT_EQ(NK_S_OK, FxChainTarget_OpenTrack(nullptr, Track(), nullptr, nullptr, 0, 1, 1, -1));
    HWND wnd = FxChainWnd_GetWindow();
    HWND combo = GetDlgItem(wnd, IDC_FXWND_PRESET);
    ASSERT_NE(nullptr, combo);
    // Sends the notification a control would send, with the id in the low word and the code in the
    // high word. The default is a button's click; the combo box needs its own code.
    auto command = [&](int id, int code = BN_CLICKED) {
        SendMessageW(wnd, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(wnd, id)));
    };
    // The gain is set on the plug-in directly, which makes no undo record, and the name typed into
    // the combo box is the one the preset is saved under.
    auto saveAs = [&](const wchar_t* name, float gain) {
        TrackFx_GetAt(Track(), 0)->pPlugIn->SetParamValue(0, gain);
        SetWindowTextW(combo, name);
        command(IDC_FXWND_SAVEPRESET);
    };
    EXPECT_EQ(L"(Default)", ComboSelection(combo));
    saveAs(L"Gamma", 0.25f);
    saveAs(L"beta", 0.75f);
    // Silence belongs to the plug-in and stands after the two saved presets, so both kinds are
    // sorted together. Case is ignored, as beta comes before Gamma.
    EXPECT_EQ((std::vector<std::wstring>{L"(Default)", L"+6 dB", L"-6 dB", L"beta", L"Gamma", L"Silence"}),
              ComboItems(combo))
        << "the plug-in's first preset first, the rest by name";
    EXPECT_EQ(L"beta", ComboSelection(combo));

    // Choosing a preset: its values, shown on the page, as one undo step.
    SendMessageW(combo, CB_SETCURSEL, ComboFind(combo, L"-6 dB"), 0);
    command(IDC_FXWND_PRESET, CBN_SELCHANGE);
    EXPECT_FLOAT_EQ(0.5f, GainOf(TrackFx_GetAt(Track(), 0)));
    HWND slider = GetDlgItem(GetDlgItem(wnd, IDC_FXWND_PAGE), IDC_FXWND_PARAM0);
    // The gain of 0.5 stands at position 125, by the same 250 positions for a gain of 1 as in the
    // slider drag.
    EXPECT_EQ(125, SendMessageW(slider, TBM_GETPOS, 0, 0));
    // One record in all: saving the two presets has made none, and choosing one has made this one.
    EXPECT_EQ(1u, UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_))));
    ASSERT_EQ(NK_S_OK, Undo());
    // The undo returns to 0.75, the gain set when beta was saved, which is the value before the
    // preset was chosen.
    EXPECT_FLOAT_EQ(0.75f, GainOf(TrackFx_GetAt(Track(), 0)));

    // The plug-in's own presets are neither replaced nor deleted.
    SetWindowTextW(combo, L"-6 dB");
    command(IDC_FXWND_SAVEPRESET);
    SetWindowTextW(combo, L"(Default)");
    command(IDC_FXWND_DELETEPRESET);
    // One box for the refused save and one for the refused delete. The indexes of the boxes below
    // follow from this order.
    ASSERT_EQ(2u, g_Boxes.size());
    EXPECT_NE(std::wstring::npos, g_Boxes[0].find(L"'-6 dB' is part of the plug-in and cannot be saved")) << g_Boxes[0].c_str();
    EXPECT_NE(std::wstring::npos, g_Boxes[1].find(L"'(Default)' is part of the plug-in and cannot be deleted"));
    EXPECT_FLOAT_EQ(0.75f, GainOf(TrackFx_GetAt(Track(), 0)));

    SetWindowTextW(combo, L"beta");
    command(IDC_FXWND_DELETEPRESET);
    EXPECT_EQ(-1, ComboFind(combo, L"beta"));
    EXPECT_NE(-1, ComboFind(combo, L"Gamma"));

    // A damaged preset is refused with a message and changes nothing.
    HKEY key = nullptr;
    wchar_t id[40];
    StringFromGUID2(CLSID_NkGainPlugIn, id, 40);
    // The value is written straight into the plug-in's sub-key, past the window's own save, as
    // that would store what the plug-in holds and not a damaged preset.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, (std::wstring(kPresetKey) + L"\\" + id).c_str(), 0,
                                             nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
    const float tooLoud = 99.0f;
    RegSetValueExW(key, L"Broken", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&tooLoud), sizeof(tooLoud));
    RegCloseKey(key);
    // Selecting the plug-in again makes the window read the presets once more. The new value would
    // otherwise not be in the combo box to be chosen.
    FxChainWnd_SelectPlugIn(0);
    // The count is taken just before the choice, so the check at the end needs no knowledge of how
    // many records the steps above have left.
    const size_t records = UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_)));
    SendMessageW(combo, CB_SETCURSEL, ComboFind(combo, L"Broken"), 0);
    command(IDC_FXWND_PRESET, CBN_SELCHANGE);
    // The two boxes from before are still in the list, so the message about the damaged preset is
    // the third.
    ASSERT_EQ(3u, g_Boxes.size());
    EXPECT_NE(std::wstring::npos, g_Boxes[2].find(L"'Broken' is damaged"));
    EXPECT_FLOAT_EQ(0.75f, GainOf(TrackFx_GetAt(Track(), 0)));
    EXPECT_EQ(records, UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_))));
    RegDeleteTreeW(HKEY_CURRENT_USER, kPresetKey);
}

TEST_F(ChainWindowTest, EachKindOfExplorerShowsTheFolderItShowedLast)
{
    ASSERT_EQ(1, PlugInManager_Toggle(nullptr, 0));
    HWND tv = GetDlgItem(PlugInManager_GetWindow(), IDC_CHOOSER_EXPLORER);
    Pick(tv, L"All");
    EXPECT_EQ(1, PlugInManager_Toggle(nullptr, 1));
    uint8_t block[1568];
    // The manager's state is saved when it closes, so the slot is read after that. The call gives
    // the number of bytes, and anything but the full block fails here before its contents are
    // used.
    ASSERT_EQ(1568, NkGetMetricBinary(store_, 4, block, sizeof(block))) << "the manager's slot";
    // The path is a terminated wide string inside the block. It begins with the name of the root,
    // so just its end is compared.
    const std::wstring path(reinterpret_cast<const wchar_t*>(block + 512));
    EXPECT_TRUE(path.size() >= 3 && path.compare(path.size() - 3, 3, L"All") == 0) << "the folder's path";

    ASSERT_EQ(1, PlugInManager_Toggle(nullptr, 0));
    tv = GetDlgItem(PlugInManager_GetWindow(), IDC_CHOOSER_EXPLORER);
    EXPECT_EQ(L"All", ItemText(tv, TreeView_GetSelection(tv)));
    EXPECT_EQ(1, PlugInManager_Toggle(nullptr, 1));

    // A chooser of another kind keeps its own.
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(Track(), CLSID_NkGainPlugIn));
    ASSERT_EQ(NK_S_OK, FxChainTarget_OpenTrack(nullptr, Track(), nullptr, nullptr, 0, 1, 1, -1));
    std::wstring shown = L"?";
    // The steps refer to locals of the test. That works because the chooser is modal: RunChooser
    // returns after the steps have run.
    script_.run = [&](HWND chooser, HWND explorer) {
        HTREEITEM item = TreeView_GetSelection(explorer);
        shown = item ? ItemText(explorer, item) : L"";
        Post(chooser, IDC_CHOOSER_CANCEL);
    };
    int32_t selection = 0;
    // The answer 1 is the one for a cancelled chooser, which other tests here write as NK_S_FALSE.
    EXPECT_EQ(1, FxChainWnd_RunChooser(&selection));
    // The manager was left on All. A chooser that shared its slot would open there too, so a
    // different item proves that the kinds are kept apart.
    EXPECT_NE(L"All", shown);
}

// Carries the choice into the popup hook and the menu's contents out of it. The command id goes
// first; the text is used when the id is 0. With neither, nothing is picked.
struct tMENUCHOICE {
    UINT command = 0;           // what the user picks (0: by the name below)
    std::wstring pick;          // the item of that text
    std::vector<std::wstring> items;
    std::vector<UINT> states;
};

// Takes the place of the popup menu: it notes what the menu offers and returns the command to run,
// or 0 as when the user dismisses the menu.
UINT ChooseFromMenu(HMENU menu, void* context)
{
    auto* c = static_cast<tMENUCHOICE*>(context);
    c->items.clear();
    c->states.clear();
    UINT picked = c->command;
    for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i) {
        wchar_t text[128] = {};
        GetMenuStringW(menu, i, text, 128, MF_BYPOSITION);
        // Separators are noted too, as empty texts, so the index in items and states is the
        // position in the menu. Tests can then name an entry's state by that position.
        c->items.push_back(text);
        c->states.push_back(GetMenuState(menu, i, MF_BYPOSITION));
        if (!picked && !c->pick.empty() && c->pick == text)
            picked = GetMenuItemID(menu, i);
    }
    return picked;
}

// Right-clicks the plug-in button at the index and picks from its menu.
void RightClickTab(HWND tabs, int index)
{
    // The middle of the tab is worked out in the tab control's own coordinates and turned into
    // screen coordinates, as WM_CONTEXTMENU carries those. The message goes to the parent with the
    // tab control as the window that was clicked.
    RECT r{};
    TabCtrl_GetItemRect(tabs, index, &r);
    POINT pt = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(tabs, &pt);
    SendMessageW(GetParent(tabs), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(tabs), MAKELPARAM(pt.x, pt.y));
}

TEST_F(ChainWindowTest, APlugInsMenuBypassesMovesRemovesAndSelectsEachAsOneStep)
{
    // Three different classes, so the order after a move can be read from the class ids.
    for (const GUID* clsid : {&CLSID_NkGainPlugIn, &CLSID_NkEqPlugIn, &CLSID_NkDelayPlugIn})
        ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(Track(), *clsid));
    const float range[3] = {0.0f, 4.0f, 1.0f};
    {
        CProjectLock lock(project_, 1);
        // The envelope belongs to the plug-in at 2, the delay, which is the one moved and removed
        // below.
        ASSERT_EQ(NK_S_OK, EnvelopeSet_AddFxParamEnvelope(project_, &Track()->envelopes, ENVKIND_PLUGIN_FIRST, 0, range,
                                                          2, CLSID_NkDelayPlugIn, 1.0f));
    }
    ASSERT_EQ(NK_S_OK, FxChainTarget_OpenTrack(nullptr, Track(), nullptr, nullptr, 0, 1, 1, -1));
    tMENUCHOICE choice;
    // The hook is given the address of a local, so it is taken out again at the end of the test.
    FxChainWnd_SetPopupHook(ChooseFromMenu, &choice);
    auto steps = [&] { return UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_))); };

    // The last plug-in: it cannot move right; its item carries the check.
    choice.pick = L"Move Left";
    // Moving the last one left turns gain, EQ, delay into gain, delay, EQ, and the envelope's
    // index goes from 2 to 1.
    RightClickTab(Tabs(), 2);
    ASSERT_EQ((std::vector<std::wstring>{L"Bypass", L"Move Left", L"Move Right", L"", L"Remove", L"", L"Tovin Gain",
                                         L"Tovin 3-Band EQ", L"Tovin Delay"}),
              choice.items);
    // The states were noted when the menu opened, before the move ran, so they describe the delay
    // in its old place at the end.
    EXPECT_TRUE(choice.states[2] & MF_GRAYED) << "Move Right at the end";
    EXPECT_FALSE(choice.states[1] & MF_GRAYED);
    EXPECT_TRUE(choice.states[8] & MF_CHECKED) << "the clicked plug-in's item";
    ASSERT_EQ(3, TrackFx_GetCount(Track()));
    EXPECT_EQ(CLSID_NkDelayPlugIn, TrackFx_GetAt(Track(), 1)->clsid);
    EXPECT_EQ(1, EnvelopeSet_Find(&Track()->envelopes, ENVKIND_PLUGIN_FIRST)->nEffectId) << "its envelope follows";
    EXPECT_EQ(1, FxChainWnd_GetSelection());
    EXPECT_EQ(1u, steps());

    // Bypass from the menu of the first plug-in.
    choice.pick = L"Bypass";
    RightClickTab(Tabs(), 0);
    EXPECT_TRUE(TrackFx_IsBypassed(Track(), 0));
    EXPECT_EQ(2u, steps());

    // Removing the plug-in with an envelope asks; its envelope goes, the later one's index drops.
    choice.pick = L"Remove";
    // The delay is at 1 since the move, so this is the plug-in with the envelope and the question
    // is asked. The hook answers Yes.
    RightClickTab(Tabs(), 1);
    ASSERT_EQ(1u, g_Boxes.size());
    EXPECT_NE(std::wstring::npos, g_Boxes[0].find(L"automatable FX envelopes"));
    ASSERT_EQ(2, TrackFx_GetCount(Track()));
    EXPECT_EQ(nullptr, EnvelopeSet_Find(&Track()->envelopes, ENVKIND_PLUGIN_FIRST));
    EXPECT_EQ(3u, steps());
    // The undo takes back the removal alone: three plug-ins again, with the delay and its envelope
    // at 1 as they were after the move.
    ASSERT_EQ(NK_S_OK, Undo());
    ASSERT_EQ(3, TrackFx_GetCount(Track()));
    EXPECT_EQ(1, EnvelopeSet_Find(&Track()->envelopes, ENVKIND_PLUGIN_FIRST)->nEffectId);
    // The tabs still show the two plug-ins from before the undo. They have to be brought up to
    // date before the third one can be clicked.
    FxChainWnd_OnChanges(0, 0);

    // A plug-in's item selects it.
    choice.pick = L"Tovin Gain";
    // The click is on the tab at 2, but the item chosen names the gain, so the selection must go
    // to 0: the item decides and not the tab.
    RightClickTab(Tabs(), 2);
    EXPECT_EQ(0, FxChainWnd_GetSelection());
    FxChainWnd_SetPopupHook(nullptr, nullptr);
}

// Another program's window in front of the chain window, active, as when the user went elsewhere.
class COtherWindow {
public:
    // Static is a class Windows provides, so none has to be registered. The window has no owner
    // and is visible, which lets it take its own place in the order of top-level windows.
    COtherWindow()
    {
        hwnd_ = CreateWindowExW(0, L"Static", L"Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 900, 700, nullptr,
                                nullptr, nullptr, nullptr);
    }
    ~COtherWindow() { DestroyWindow(hwnd_); }
    HWND hwnd() const { return hwnd_; }
    // Brings it in front of everything, active; true once it is.
    bool ComeForward()
    {
        SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetForegroundWindow(hwnd_);
        // Windows may carry out the activation later or not at all, so the result is read from the
        // foreground window until it fits or the time is up.
        return WaitFor([&] { return GetForegroundWindow() == hwnd_; });
    }
    // Handles messages while it waits, because the windows of this thread take part in an
    // activation through their messages. A plain sleep would hold up the very thing waited for.
    static bool WaitFor(const std::function<bool()>& ready)
    {
        // The difference of two unsigned tick counts stays right when the counter wraps: from
        // 0xFFFFFFF0 to 0x10 it gives 32 ms. The wait ends after 10 seconds.
        for (DWORD start = GetTickCount(); GetTickCount() - start < 10000;) {
            if (ready())
                return true;
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            // Wakes for a new message or after 20 ms, so the condition is also tested again when
            // no message comes.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
        // The condition may have come true in the last round, after it was tested, so it is asked
        // once more.
        return ready();
    }

private:
    HWND hwnd_ = nullptr;
};

// Whether the first top-level window lies above the second.
bool Above(HWND upper, HWND lower)
{
    // Goes down the order of windows from the one below the first. If the second comes up, it lies
    // lower. The same window given twice, or a second that lies higher, gives false.
    for (HWND w = GetWindow(upper, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT))
        if (w == lower)
            return true;
    return false;
}

// Order and activation belong to top-level windows, so a window that may be a child is first
// replaced by the one at its root.
HWND TopOf(HWND hwnd)
{
    return GetAncestor(hwnd, GA_ROOT);
}

TEST_F(ChainWindowTest, OpeningOrRetargetingTheOpenWindowBringsItForward)
{
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(Track(), CLSID_NkGainPlugIn));
    // The second track gets its plug-in before its chain is opened, so the window can change over
    // to it without going through the chooser.
    tTRACK* other = AddTrack(project_, TRACKTYPE_AUDIO, L"Drums");
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(other, CLSID_NkDelayPlugIn));
    ASSERT_EQ(NK_S_OK, FxChainTarget_OpenTrack(nullptr, Track(), nullptr, nullptr, 0, 1, 1, -1));
    HWND wnd = TopOf(FxChainWnd_GetWindow());
    ASSERT_NE(nullptr, wnd);
    COtherWindow front;
    struct tCASE {
        const char* what;
        std::function<void()> open;
    } cases[] = {
        {"the same track again", [&] { (void)FxChainTarget_OpenTrack(nullptr, Track(), nullptr, nullptr, 0, 1, 1, -1); }},
        {"another track", [&] { (void)FxChainTarget_OpenTrack(nullptr, other, nullptr, nullptr, 0, 1, 1, -1); }},
        {"the view command from a key", [&] { FxChainWnd_Toggle(nullptr, 0); }},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.what);
        // The other window is brought forward again for each case. Without that, the chain window
        // would still be on top from the case before and the checks would pass without any effect
        // of the call.
        ASSERT_TRUE(front.ComeForward());
        ASSERT_TRUE(Above(front.hwnd(), wnd));
        c.open();
        // The handle must stay the same: the open window is pointed at the track and not closed
        // and replaced.
        EXPECT_EQ(wnd, TopOf(FxChainWnd_GetWindow())) << "the same window";
        EXPECT_TRUE(COtherWindow::WaitFor([&] { return GetForegroundWindow() == wnd; })) << "it is active";
        EXPECT_TRUE(Above(wnd, front.hwnd())) << "it is on top";
    }
    // Opened without activation it stays where it is.
    ASSERT_TRUE(front.ComeForward());
    // This call differs from the others by the 0 in the place before the last two arguments, which
    // leaves the window where it is.
    ASSERT_EQ(NK_S_OK, FxChainTarget_OpenTrack(nullptr, Track(), nullptr, nullptr, 0, 0, 1, -1));
    EXPECT_EQ(front.hwnd(), GetForegroundWindow());
}

TEST_F(ChainWindowTest, AfterItsFxAutomationChooserClosesTheWindowIsOnTopAgain)
{
    TwoGainsTheSecondAutomated();
    HWND wnd = FxChainWnd_GetWindow();
    ASSERT_NE(nullptr, wnd);
    COtherWindow behind;   // the frame's stand-in, behind the chain window
    // The other window is put directly below the chain window without being activated. If the
    // chain window fell back when the dialog closes, this one would be above it.
    SetWindowPos(behind.hwnd(), TopOf(wnd), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetForegroundWindow(TopOf(wnd));
    HWND owner = nullptr;
    // The callback is armed before the command, because the send further down returns only when
    // the modal dialog has closed. It gets the dialog's handle and has to close it.
    const UINT_PTR timer = modaldrv::Arm([&](HWND dialog) {
        // The owner is read while the dialog exists and compared later, as the handle is of no use
        // once the dialog is closed.
        owner = GetWindow(dialog, GW_OWNER);
        // The user goes to the other window and back to the chooser before closing it.
        SetForegroundWindow(behind.hwnd());
        SetForegroundWindow(dialog);
        // Cancel is posted, not sent, so the dialog ends from its own message loop after this
        // callback has returned.
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_FXPC_CANCEL, BN_CLICKED), 0);
        return true;
    });
    SendMessageW(wnd, WM_COMMAND, MAKEWPARAM(IDC_FXWND_AUTOMATION, BN_CLICKED), 0);
    modaldrv::Disarm(timer);
    EXPECT_EQ(TopOf(wnd), owner) << "the chooser is the chain window's own dialog";
    EXPECT_TRUE(COtherWindow::WaitFor([&] { return GetForegroundWindow() == TopOf(wnd); }));
    EXPECT_TRUE(Above(TopOf(wnd), behind.hwnd()));
}

TEST_F(ChainWindowTest, TheToolbarsBandIsPaintedNotLeftBlack)
{
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(Track(), CLSID_NkGainPlugIn));
    ASSERT_EQ(NK_S_OK, FxChainTarget_OpenTrack(nullptr, Track(), nullptr, nullptr, 0, 1, 1, -1));
    HWND toolbar = GetDlgItem(FxChainWnd_GetWindow(), IDC_FXWND_TOOLBAR);
    ASSERT_NE(nullptr, toolbar);
    RECT r;
    GetClientRect(toolbar, &r);
    ASSERT_GT(r.right, 0);
    ASSERT_GT(r.bottom, 0);
    HDC screen = GetDC(toolbar);
    HDC mem = CreateCompatibleDC(screen);
    // The bitmap is made to fit the window's context and not the memory one. A new memory context
    // holds a monochrome bitmap, and one made to fit that would have no colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, r.right, r.bottom);
    HGDIOBJ old = SelectObject(mem, bitmap);
    // The bitmap starts all black, so whatever the toolbar leaves unpainted stays black and is
    // counted.
    PatBlt(mem, 0, 0, r.right, r.bottom, BLACKNESS);
    // The toolbar paints into the bitmap itself, so windows lying over it on the screen do not
    // matter. The client area alone is asked for, as the bitmap has its size.
    ASSERT_TRUE(PrintWindow(toolbar, mem, PW_CLIENTONLY));
    int black = 0;
    for (int y = 0; y < r.bottom; ++y)
        for (int x = 0; x < r.right; ++x)
            black += GetPixel(mem, x, y) == RGB(0, 0, 0);
    // The old bitmap is selected back first, since GDI does not delete a bitmap that is still
    // selected into a context.
    SelectObject(mem, old);
    DeleteObject(bitmap);
    DeleteDC(mem);
    ReleaseDC(toolbar, screen);
    // Up to a tenth may be black, which leaves room for dark lines in the icons: of 400 by 30
    // pixels, fewer than 1200. An unpainted band would be far above that.
    EXPECT_LT(black, r.right * r.bottom / 10) << black << " of " << r.right * r.bottom << " pixels are black";
}

// The preset toolbar's automation button of the selected plug-in: shown for an automatable one,
// enabled while it has an envelope, checked while that is bypassed.
struct tAUTOBUTTON {
    bool shown, enabled, checked;
    // Lets a test compare the three states in one check against an expected set.
    bool operator==(const tAUTOBUTTON&) const = default;
};
tAUTOBUTTON AutomationButton(HWND wnd)
{
    HWND bar = GetDlgItem(wnd, IDC_FXWND_PRESETBAR);
    // TB_GETSTATE gives -1 when the bar has no such button. Each of the three states tests for
    // that first, because -1 has all its bits set and would otherwise read as enabled and checked.
    const LRESULT state = SendMessageW(bar, TB_GETSTATE, IDC_FXWND_AUTOBYPASS, 0);
    return {state >= 0 && !(state & TBSTATE_HIDDEN), state >= 0 && (state & TBSTATE_ENABLED) != 0,
            state >= 0 && (state & TBSTATE_CHECKED) != 0};
}

TEST_F(ChainWindowTest, BypassFxAutomationTogglesThePlugInsEnvelopesAsOneUndoStep)
{
    TwoGainsTheSecondAutomated();
    HWND wnd = FxChainWnd_GetWindow();
    ASSERT_NE(nullptr, wnd);
    // The bypass is kept as a flag on the envelope, ENVF_HIDDEN. The envelope is looked up at each
    // call, since undo and redo replace the objects, and a missing one counts as not bypassed.
    auto bypassed = [&] {
        const tENVELOPE* e = EnvelopeSet_Find(&Track()->envelopes, ENVKIND_PLUGIN_FIRST);
        return e && (e->dwFlags & ENVF_HIDDEN) != 0;
    };
    auto steps = [&] { return UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_))); };
    FxChainWnd_SelectPlugIn(0);
    EXPECT_EQ((tAUTOBUTTON{true, false, false}), AutomationButton(wnd)) << "automatable, but no envelope";
    FxChainWnd_SelectPlugIn(1);
    EXPECT_EQ((tAUTOBUTTON{true, true, false}), AutomationButton(wnd));

    // The count from before the command is kept, so the test asks for one record more and not for
    // a fixed number.
    const size_t before = steps();
    SendMessageW(wnd, WM_COMMAND, MAKEWPARAM(IDC_FXWND_AUTOBYPASS, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(wnd, IDC_FXWND_PRESETBAR)));
    EXPECT_TRUE(bypassed());
    EXPECT_EQ((tAUTOBUTTON{true, true, true}), AutomationButton(wnd));
    EXPECT_EQ(before + 1, steps()) << "one undo step";
    ASSERT_EQ(NK_S_OK, Undo());
    EXPECT_FALSE(bypassed()) << "undo restores the automation";
    ASSERT_EQ(NK_S_OK, Redo());
    EXPECT_TRUE(bypassed());
    // After the redo the window is told of the change and the plug-in is selected again, so the
    // button is read in the state it takes from the envelope and not from the last click.
    FxChainWnd_OnChanges(0, 0);
    FxChainWnd_SelectPlugIn(1);
    EXPECT_EQ((tAUTOBUTTON{true, true, true}), AutomationButton(wnd));
    // This time the command comes without a control's handle, as from a key or a menu, and must
    // work the same.
    SendMessageW(wnd, WM_COMMAND, MAKEWPARAM(IDC_FXWND_AUTOBYPASS, BN_CLICKED), 0);
    EXPECT_FALSE(bypassed()) << "pressed again it restores";

    // The plug-in without envelopes: the command changes nothing and makes no step.
    FxChainWnd_SelectPlugIn(0);
    const size_t now = steps();
    SendMessageW(wnd, WM_COMMAND, MAKEWPARAM(IDC_FXWND_AUTOBYPASS, BN_CLICKED), 0);
    EXPECT_EQ(now, steps());
}

TEST_F(ChainWindowTest, PlugInHelpSaysSoWhenThePlugInHasNone)
{
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(Track(), CLSID_NkGainPlugIn));
    ASSERT_EQ(NK_S_OK, FxChainTarget_OpenTrack(nullptr, Track(), nullptr, nullptr, 0, 1, 1, -1));
    HWND wnd = FxChainWnd_GetWindow();
    // Boxes from opening the window would shift the index, so the list starts empty before the
    // command.
    g_Boxes.clear();
    SendMessageW(wnd, WM_COMMAND, MAKEWPARAM(IDC_FXWND_HELP, BN_CLICKED), 0);
    ASSERT_EQ(1u, g_Boxes.size());
    EXPECT_NE(std::wstring::npos, g_Boxes[0].find(L"plug-in does not include help information.")) << g_Boxes[0].c_str();
    EXPECT_NE(std::wstring::npos, g_Boxes[0].find(L"Gain")) << "it names the plug-in: " << g_Boxes[0].c_str();
    // The buffer is filled beforehand, so the last check shows that a failed search empties it and
    // does not just leave it alone.
    wchar_t folder[MAX_PATH] = L"x";
    EXPECT_EQ(0, PlugInHelp_FindHelpDir(GUID{0x1234, 0x5678, 0x9abc, {1, 2, 3, 4, 5, 6, 7, 8}}, folder, MAX_PATH))
        << "a class nobody registered has no folder";
    EXPECT_EQ(L"", std::wstring(folder));
}

TEST_F(ChainWindowTest, TheRemoveButtonEmptiesTheWindowAndUndoBringsThePlugInBack)
{
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(Track(), CLSID_NkGainPlugIn));
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(Track(), CLSID_NkDelayPlugIn));
    ASSERT_EQ(NK_S_OK, FxChainTarget_OpenTrack(nullptr, Track(), nullptr, nullptr, 0, 1, 1, -1));
    // The last plug-in is removed first, so there is none behind it to take the selection, which
    // must fall back to the one before.
    FxChainWnd_SelectPlugIn(1);
    HWND wnd = FxChainWnd_GetWindow();
    SendMessageW(wnd, WM_COMMAND, MAKEWPARAM(IDC_FXWND_REMOVE, BN_CLICKED), 0);
    ASSERT_EQ(1, TrackFx_GetCount(Track()));
    EXPECT_EQ(0, FxChainWnd_GetSelection());
    SendMessageW(wnd, WM_COMMAND, MAKEWPARAM(IDC_FXWND_REMOVE, BN_CLICKED), 0);
    EXPECT_EQ(0, TrackFx_GetCount(Track()));
    // The window stays open when its last plug-in goes. It keeps its target, which lets the undo
    // below fill it again.
    EXPECT_EQ(FXCHAINWND_EMPTY, FxChainWnd_GetKind());
    ASSERT_EQ(NK_S_OK, Undo());
    FxChainWnd_OnChanges(0, 0);
    EXPECT_EQ(FXCHAINWND_TRACK, FxChainWnd_GetKind()) << "the kept target brings the chain back";
    // One tab: each removal was a step of its own, so the first undo brings back just the gain.
    EXPECT_EQ(1, TabCtrl_GetItemCount(Tabs()));

    // The window opens on the plug-in shown last.
    ASSERT_EQ(NK_S_OK, Undo());
    // The second undo has brought back the delay, so there is a plug-in at index 1 again to be
    // selected and remembered.
    FxChainWnd_OnChanges(0, 0);
    FxChainWnd_SelectPlugIn(1);
    FxChainWnd_Close();
    // The last argument of -1 names no plug-in to show, so the window falls back on the one that
    // was selected when it closed.
    ASSERT_EQ(NK_S_OK, FxChainTarget_OpenTrack(nullptr, Track(), nullptr, nullptr, 0, 1, 1, -1));
    EXPECT_EQ(1, FxChainWnd_GetSelection());
}

// A chain target finds its owner only while the project it was made for is current: after another
// project became current it answers "not found", when the first comes back it finds the track
// again, and a project of another identity at the same address is never taken for it.
TEST_F(ChainWindowTest, AChainTargetFindsItsOwnerOnlyInTheProjectItWasMadeFor)
{
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(Track(), CLSID_NkGainPlugIn));
    // The targets are made while the first project is current. They are asked in turn under three
    // conditions, and no new ones are made in between.
    CFxChainTarget* track = FxChainTarget_CreateForTrack(Track(), nullptr);
    ASSERT_NE(nullptr, track);
    tMIXERSTRIP strip = {STRIPKIND_BUS, 1, nullptr, nullptr};
    CFxChainTarget* bus = FxChainTarget_CreateForStrip(project_, &strip);
    ASSERT_NE(nullptr, bus);
    int32_t count = 0, muted = 0;
    EXPECT_EQ(Track(), track->FindTrack());
    EXPECT_EQ(1, track->HasPlugIns());
    EXPECT_EQ(NK_S_OK, track->GetChangeCount(&count));

    // Another project current (with a track of the same id).
    tPROJECT* other = persisttest::NewEmptyProject();
    ASSERT_NE(nullptr, other);
    tTRACK* twin = AddTrack(other, TRACKTYPE_AUDIO, L"Twin");
    ASSERT_NE(nullptr, twin);
    // The other project's track gets the same id, so a search by id alone would find it. The
    // target must notice that the project is not its own.
    twin->dwId = Track()->dwId;
    g_CurrentProject = other;
    EXPECT_EQ(nullptr, track->FindTrack());
    EXPECT_EQ(0, track->HasPlugIns());
    // Questions about an owner that cannot be found are answered with a failure, so a caller
    // cannot take them for a count or a mute state of zero.
    EXPECT_EQ(static_cast<NKRESULT>(0x8000FFFF), track->GetChangeCount(&count));
    EXPECT_EQ(static_cast<NKRESULT>(0x8000FFFF), track->IsMuted(&muted));
    EXPECT_EQ(nullptr, bus->FindStrip());

    // The first one current again: found again.
    g_CurrentProject = project_;
    EXPECT_EQ(Track(), track->FindTrack());
    EXPECT_EQ(1, track->HasPlugIns());

    // A project made later where the first one was (the same address, another identity).
    const uint64_t serial = Project_GetSerial(project_);
    // The object and its address stay, and its serial alone is changed. This gives the state of a
    // new project that was put where an old one had been, without depending on the allocator.
    project_->nSerial = Project_GetSerial(other) + 1;
    EXPECT_EQ(nullptr, track->FindTrack()) << "another project at the same address";
    EXPECT_EQ(0, track->HasPlugIns());
    // The serial is put back so that the project is itself again for the rest of the test and for
    // TearDown.
    project_->nSerial = serial;
    EXPECT_NE(Project_GetSerial(project_), Project_GetSerial(other));

    // The targets are released by the test that made them. The second project is destroyed last,
    // when it is no longer the current one.
    track->Release();
    bus->Release();
    Project_Destroy(other);
}

} // namespace

namespace {

// The fields other than the name and the flags stay zero, so the nodes made from this differ in
// just these two, and the sorting and the icons must come from them.
tPLUGININFO NodeInfo(const wchar_t* name, uint32_t flags)
{
    tPLUGININFO info{};
    wcsncpy(info.szName, name, 259);
    info.dwFlags = flags;
    return info;
}

std::vector<std::wstring> Names(const std::vector<tEXPLORERITEM*>& items)
{
    std::vector<std::wstring> out;
    for (const tEXPLORERITEM* e : items)
        out.push_back(e->szName);
    return out;
}

TEST_F(ChainWindowTest, TheExplorerListsFoldersFirstThenNamesWithLegacyPlugInsLast)
{
    tPLUGINICONS icons{};
    // Fills in the image list and the index of the icon for each kind. The list belongs to the
    // caller and is destroyed at the end.
    ASSERT_EQ(NK_S_OK, PlugInProvider_BuildImages(&icons));
    ASSERT_NE(nullptr, icons.images);
    EXPECT_GE(icons.folder, 0);
    // The indexes of two of the icons are compared with the number of images, so a list built too
    // short is caught here and not as a blank icon in the tree.
    EXPECT_LT(icons.audio, ImageList_GetImageCount(icons.images)) << "all 18 strip icons are in the list";
    EXPECT_LT(icons.missingPackage, ImageList_GetImageCount(icons.images));

    tPLUGINNODE* root = CreatePlugInTree(0);
    ASSERT_NE(nullptr, root);
    // The folder is organisable, so it can take children of all kinds. It is put into the test's
    // own copy of the tree.
    tPLUGININFO sorting = NodeInfo(L"Sorting", PIF_FOLDER | PIF_ORGANISABLE);
    tPLUGINNODE* folder = PlugInTree_AddNode(PlugInTree_FindAudioFolder(root), &sorting, 0);
    ASSERT_NE(nullptr, folder);
    struct {
        const wchar_t* name;
        uint32_t flags;
    } children[] = {
        {L"(Legacy Plug-In) Aardvark", PIF_VIDEO}, {L"zeta", 0}, {L"Beta", PIF_AUTOMATABLE},
        {L"Zulu Folder", PIF_FOLDER | PIF_ORGANISABLE}, {L"alpha", PIF_MISSING}, {L"Alpha Folder", PIF_FOLDER},
        {L"Pack", PIF_PACKAGE},
    };
    for (const auto& c : children) {
        tPLUGININFO info = NodeInfo(c.name, c.flags);
        ASSERT_NE(nullptr, PlugInTree_AddNode(folder, &info, 0));
    }
    std::vector<tEXPLORERITEM*> items;
    ASSERT_EQ(NK_S_OK, PlugInProvider_ListChildren(&icons, root, folder, &items));
    // The children were added out of order. Folders come first, then the names with case ignored:
    // alpha, Beta, Pack, zeta. The legacy plug-in comes last, although its bracket would sort
    // before the letters.
    EXPECT_EQ((std::vector<std::wstring>{L"Alpha Folder", L"Zulu Folder", L"alpha", L"Beta", L"Pack", L"zeta",
                                         L"(Legacy Plug-In) Aardvark"}),
              Names(items));
    // Icons and permissions by kind.
    struct {
        size_t index;
        int32_t icon;
        uint32_t set, clear;
    } expect[] = {
        {0, icons.folder, EXPLORERITEM_FOLDER | EXPLORERITEM_NONEWFOLDER, EXPLORERITEM_NODELETE},
        {1, icons.folder, EXPLORERITEM_FOLDER, EXPLORERITEM_NONEWFOLDER | EXPLORERITEM_NORENAME},
        {2, icons.missingAudio, 0, EXPLORERITEM_NODELETE},
        {3, icons.automatable, EXPLORERITEM_NODELETE, 0},
        {4, icons.package, 0, EXPLORERITEM_NODELETE},
        {5, icons.audio, EXPLORERITEM_NODELETE, 0},
        {6, icons.video, EXPLORERITEM_NODELETE, 0},
    };
    // The index is a place in the sorted list above, not in the table of children. The bits in set
    // must all be there and those in clear all absent; bits in neither are left open.
    for (const auto& e : expect) {
        EXPECT_EQ(e.icon, items[e.index]->nIcon) << Names(items)[e.index].c_str();
        EXPECT_EQ(e.set, items[e.index]->dwFlags & e.set) << e.index;
        EXPECT_EQ(0u, items[e.index]->dwFlags & e.clear) << e.index;
    }
    // A folder has a second icon for its open state. A plug-in cannot be opened, so both of its
    // icons are the same.
    EXPECT_EQ(icons.openFolder, items[0]->nOpenIcon);
    EXPECT_EQ(icons.audio, items[5]->nOpenIcon);
    PlugInProvider_FreeList(&items);

    // A folder holding a folder says so; a fixed one may be neither renamed nor deleted.
    tPLUGINNODE* audio = PlugInTree_FindAudioFolder(root);
    tEXPLORERITEM* item = PlugInProvider_MakeItem(&icons, audio);
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(EXPLORERITEM_SUBFOLDERS | EXPLORERITEM_NORENAME | EXPLORERITEM_NODELETE,
              item->dwFlags & (EXPLORERITEM_SUBFOLDERS | EXPLORERITEM_NORENAME | EXPLORERITEM_NODELETE));
    // The length includes the closing zero: Audio, with five letters, gives 6.
    EXPECT_EQ(static_cast<int16_t>(wcslen(audio->info.szName) + 1), item->nNameLength);
    PlugInProvider_FreeItem(item);

    // The Audio folder's folders come in the reverse of the tree's order.
    ASSERT_EQ(NK_S_OK, PlugInProvider_ListChildren(&icons, root, audio, &items));
    ASSERT_EQ(static_cast<size_t>(PlugInTree_GetChildCount(audio)), items.size());
    // Item i stands for child n - 1 - i. With four children, item 0 is child 3 and item 3 is child
    // 0.
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(PlugInTree_GetChild(audio, static_cast<int32_t>(items.size() - 1 - i)), items[i]->pNode);
    PlugInProvider_FreeList(&items);
    // Without a folder the list is the root alone.
    ASSERT_EQ(NK_S_OK, PlugInProvider_ListChildren(&icons, root, nullptr, &items));
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ(root, items[0]->pNode);
    PlugInProvider_FreeList(&items);
    PlugInTree_Free(root);
    ImageList_Destroy(icons.images);
}

TEST_F(ChainWindowTest, ExplorerPathsNameNodesFromTheRootAndFindThemAgain)
{
    tPLUGINNODE* root = CreatePlugInTree(0);
    ASSERT_NE(nullptr, root);
    tPLUGINNODE* all = PlugInTree_FindAllFolder(root);
    ASSERT_NE(nullptr, all);
    tPLUGINNODE* gain = PlugInTree_FindNodeByName(all, L"Tovin Gain", 0);
    ASSERT_NE(nullptr, gain);
    wchar_t path[260];
    ASSERT_EQ(NK_S_OK, PlugInChooser_GetNodePath(root, gain, path, 260));
    EXPECT_EQ(std::wstring(root->info.szName) + L"\\Audio\\All\\Tovin Gain", path);
    // Eight characters are too few whatever the root is called, as the part below it alone has 21.
    // The call must fail and not hand out a shortened path, which would name another node.
    wchar_t small[8];
    EXPECT_EQ(NK_E_OUTOFMEMORY, PlugInChooser_GetNodePath(root, gain, small, 8));

    tPLUGINNODE* found = nullptr;
    ASSERT_EQ(NK_S_OK, PlugInChooser_FindNodeByPath(path, root, &found));
    EXPECT_EQ(gain, found);
    // The root's name keeps its case here and the names below it change theirs, so the test covers
    // the lower levels and leaves the root open.
    std::wstring lower = std::wstring(root->info.szName) + L"\\audio\\ALL\\tovin gain";
    ASSERT_EQ(NK_S_OK, PlugInChooser_FindNodeByPath(lower.c_str(), root, &found)) << "below the root, case is ignored";
    EXPECT_EQ(gain, found);
    // The first path fails at the root, the second at its last name. A path that is right for part
    // of the way must not give the node reached so far.
    const std::wstring bad[] = {L"Nowhere\\Audio", std::wstring(root->info.szName) + L"\\Audio\\Nothing"};
    for (const std::wstring& p : bad)
        EXPECT_EQ(NK_E_INVALIDARG, PlugInChooser_FindNodeByPath(p.c_str(), root, &found));
    PlugInTree_Free(root);
}

TEST_F(ChainWindowTest, TheChoosersExplorerShowsTheSortedItemsWithTheirIconsAndAddsTheChosenOne)
{
    // Filled in while the chooser is open and checked after it has closed, when the tree view can
    // no longer be asked.
    struct tSEEN {
        bool images = false;
        std::vector<std::wstring> all;
        int folderIcon = -1, plugInIcon = -1;
    } seen;
    tSCRIPT script;
    script.run = [&seen](HWND chooser, HWND explorer) {
        seen.images = TreeView_GetImageList(explorer, TVSIL_NORMAL) != nullptr;
        HTREEITEM all = FindItem(explorer, TreeView_GetRoot(explorer), L"All");
        ASSERT_NE(nullptr, all);
        TreeView_Expand(explorer, all, TVE_EXPAND);
        TVITEMW tvi{};
        tvi.mask = TVIF_IMAGE;
        tvi.hItem = all;
        TreeView_GetItem(explorer, &tvi);
        seen.folderIcon = tvi.iImage;
        for (HTREEITEM i = TreeView_GetChild(explorer, all); i; i = TreeView_GetNextSibling(explorer, i))
            seen.all.push_back(ItemText(explorer, i));
        HTREEITEM gain = FindItem(explorer, TreeView_GetChild(explorer, all), L"Tovin Gain");
        ASSERT_NE(nullptr, gain);
        tvi.hItem = gain;
        TreeView_GetItem(explorer, &tvi);
        seen.plugInIcon = tvi.iImage;
        TreeView_SelectItem(explorer, gain);
        Post(chooser, IDC_CHOOSER_ADD);
        Post(chooser, IDC_CHOOSER_OK);
    };
    // This test has a script of its own and puts it in place of the fixture's. The hook is cleared
    // after the run, before the local script goes out of scope.
    PlugInChooser_SetOpenedHook(OnOpened, &script);
    // Here the chooser runs without a track or a chain window: it edits this empty chain, and on
    // OK the picked plug-in is in it.
    tPLUGINCHAIN* chain = PlugInChain_Create(TRACKFX_MAX);
    ASSERT_NE(nullptr, chain);
    tPLUGINCHOOSERREQUEST* request =
        PlugInChooser_CreateRequest(nullptr, L"Sorted", PLUGINCHOOSER_AUDIO, nullptr, 0, 0, 0, nullptr, nullptr, 0);
    NKRESULT hr = PlugInChooser_Run(request, chain);
    PlugInChooser_FreeRequest(request);
    PlugInChooser_SetOpenedHook(nullptr, nullptr);
    EXPECT_EQ(1, script.opened);
    EXPECT_EQ(NK_S_OK, hr);
    ASSERT_EQ(1, chain->nCount);
    EXPECT_EQ(CLSID_NkGainPlugIn, PlugInChain_GetAt(chain, 0)->clsid);
    PlugInChain_Free(chain, 1);

    EXPECT_TRUE(seen.images);
    EXPECT_NE(seen.folderIcon, seen.plugInIcon);
    ASSERT_GE(seen.all.size(), 2u);
    // Neighbours are compared, which is enough for the whole list. Equal names are allowed.
    for (size_t i = 1; i < seen.all.size(); ++i)
        EXPECT_LE(_wcsicmp(seen.all[i - 1].c_str(), seen.all[i].c_str()), 0) << "sorted by name, case ignored";
}

} // namespace

namespace {

// What the explorer's popup offered, and the command the user picks from it.
struct tPOPUP {
    // The command the hook returns for the next menus. It stays set until it is changed, so tests
    // put it back to 0 to have later menus recorded and dismissed.
    UINT pick = 0;
    int shown = 0;
    std::vector<UINT> ids;
    std::vector<UINT> states;
    // An id that the menu did not have is reported as a failure and not just answered with false.
    // Otherwise a check that an item is not greyed would pass for an item that is missing.
    bool Has(UINT id, UINT state) const
    {
        for (size_t i = 0; i < ids.size(); ++i)
            if (ids[i] == id)
                return (states[i] & state) != 0;
        ADD_FAILURE() << "no item " << id;
        return false;
    }
    bool Greyed(UINT id) const { return Has(id, MF_GRAYED); }
    bool Checked(UINT id) const { return Has(id, MF_CHECKED); }
};

UINT RecordPopup(HMENU menu, void* context)
{
    auto* p = static_cast<tPOPUP*>(context);
    ++p->shown;
    p->ids.clear();
    p->states.clear();
    for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i) {
        const UINT id = GetMenuItemID(menu, i);
        // GetMenuItemID gives 0 for a separator and -1 for an item with a submenu. Both are left
        // out, so ids and states hold the commands alone and stay in step.
        if (id == 0 || id == static_cast<UINT>(-1))
            continue;
        p->ids.push_back(id);
        p->states.push_back(GetMenuState(menu, i, MF_BYPOSITION));
    }
    const bool offered = std::find(p->ids.begin(), p->ids.end(), p->pick) != p->ids.end();
    EXPECT_TRUE(!p->pick || offered) << "the menu has no item " << p->pick;
    // A command that the menu does not offer is not run, since a user could not have picked it.
    // The test has already been marked as failed by then.
    return offered ? p->pick : 0;
}

// Runs what the window posted itself (the command picked from a menu).
void Settle()
{
    MSG msg;
    // Bounded like Pump, but with more room, since a rebuilt tree brings more messages.
    for (int i = 0; i < 200 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// A right-click on the explorer: on the item, or (null) below its last item; then what it picked.
void RightClick(HWND tv, HTREEITEM item)
{
    RECT r{};
    POINT pt{};
    if (item) {
        // The text's rectangle can be had for an item that is on view. Callers that may have
        // scrolled it away bring it into view first.
        TreeView_GetItemRect(tv, item, &r, TRUE);
        pt = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    } else {
        GetClientRect(tv, &r);
        pt = {r.right / 2, r.bottom - 4};
        // Makes sure that the point is empty and would not give an item's menu. The hit test wants
        // client coordinates, so it comes before the change to screen coordinates.
        TVHITTESTINFO hit{};
        hit.pt = pt;
        EXPECT_EQ(nullptr, TreeView_HitTest(tv, &hit)) << "no empty space left below the items";
    }
    ClientToScreen(tv, &pt);
    SendMessageW(tv, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(tv), MAKELPARAM(pt.x, pt.y));
    // The window posts the command picked from its menu to itself, so its effect is there after
    // these messages have been handled and not right after the click.
    Settle();
}

// A key pressed on the explorer, and what it led to.
void Key(HWND tv, WPARAM key)
{
    SendMessageW(tv, WM_KEYDOWN, key, 0);
    Settle();
}

// A right-click on the window beside its explorer (its client area's corner).
void ClickAround(HWND window)
{
    RECT r{};
    GetClientRect(window, &r);
    // One pixel inside the lower left corner of the client area, a place the explorer does not
    // cover.
    POINT pt = {1, r.bottom - 1};
    ClientToScreen(window, &pt);
    SendMessageW(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window), MAKELPARAM(pt.x, pt.y));
    Settle();
}

// The menu key on the explorer.
void MenuKey(HWND tv)
{
    // A position of -1, -1 is how Windows marks a context menu asked for by key. The window then
    // has to find the place and the item by itself.
    SendMessageW(tv, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(tv), MAKELPARAM(-1, -1));
    Settle();
}

void CollapseAll(HWND tv)
{
    // Closes the top-level items alone. That hides everything below them and leaves empty space
    // under the last one, which a click beside the items needs.
    for (HTREEITEM i = TreeView_GetRoot(tv); i; i = TreeView_GetNextSibling(tv, i))
        TreeView_Expand(tv, i, TVE_COLLAPSE);
}

std::vector<std::wstring> Texts(HWND tv, HTREEITEM first)
{
    std::vector<std::wstring> out;
    for (HTREEITEM i = first; i; i = TreeView_GetNextSibling(tv, i))
        out.push_back(ItemText(tv, i));
    return out;
}

// Renames through the item's menu: Rename opens the item's edit, the new text ends it. The edit
// ends by itself when another program takes the focus: tried again until the text went in.
bool RenameFromMenu(HWND tv, const wchar_t* name, const wchar_t* to, tPOPUP* popup)
{
    // Up to 20 attempts. The item is looked up by its name in each, so a handle from a tree that
    // has been rebuilt is not used.
    for (int attempt = 0; attempt < 20; ++attempt) {
        HTREEITEM item = FindItem(tv, TreeView_GetRoot(tv), name);
        if (!item)
            return false;
        popup->pick = ID_EXPLORER_RENAME;
        RightClick(tv, item);
        // The pick is reset at once, or the next menu opened by a test would start another rename.
        popup->pick = 0;
        HWND edit = TreeView_GetEditControl(tv);
        if (!edit)
            continue;
        SetWindowTextW(edit, to);
        // The edit must still be the same one after the text was set. If it ended in between, the
        // text did not go in and the next round starts over.
        if (IsWindow(edit) && TreeView_GetEditControl(tv) == edit) {
            // FALSE ends the edit and keeps the text; TRUE would drop it.
            TreeView_EndEditLabelNow(tv, FALSE);
            Settle();
            return true;
        }
    }
    return false;
}

class ExplorerMenuTest : public ChainWindowTest {
protected:
    void SetUp() override
    {
        ChainWindowTest::SetUp();
        // The popup hook is set after the base class has built everything, and removed before the
        // base class takes it down.
        PlugInChooser_SetPopupHook(RecordPopup, &popup_);
    }
    void TearDown() override
    {
        PlugInChooser_SetPopupHook(nullptr, nullptr);
        ChainWindowTest::TearDown();
    }
    // Runs the modal audio chooser on an empty chain with the steps; they end by closing it.
    NKRESULT RunChooser(std::function<void(HWND chooser, HWND explorer)> steps)
    {
        script_.run = std::move(steps);
        tPLUGINCHAIN* chain = PlugInChain_Create(TRACKFX_MAX);
        tPLUGINCHOOSERREQUEST* request =
            PlugInChooser_CreateRequest(nullptr, L"Menus", PLUGINCHOOSER_AUDIO, nullptr, 0, 0, 0, nullptr, nullptr, 0);
        // Waits until the steps have closed the chooser. A cancelled run gives NK_S_FALSE, which
        // is what most of the callers here expect.
        const NKRESULT hr = PlugInChooser_Run(request, chain);
        PlugInChooser_FreeRequest(request);
        PlugInChain_Free(chain, 1);
        // The steps refer to locals of the calling test, so they are dropped before this returns.
        script_.run = nullptr;
        return hr;
    }
    tPOPUP popup_;
};

TEST_F(ExplorerMenuTest, EachMenuGreysWhatItsItemsDoNotAllow)
{
    ASSERT_EQ(1, PlugInManager_Toggle(nullptr, 0));
    HWND manager = PlugInManager_GetWindow();
    HWND tv = GetDlgItem(manager, IDC_CHOOSER_EXPLORER);
    Pick(tv, L"Automatable");
    SendMessageW(manager, WM_COMMAND, IDC_MANAGER_NEWFOLDER, 0);
    ASSERT_EQ(L"New Folder", ItemText(tv, TreeView_GetSelection(tv)));
    // The new folder has opened the tree, and a long list would leave no empty space below it for
    // the clicks that follow.
    CollapseAll(tv);

    // A tree item's menu is that item's, whatever is selected.
    const struct {
        const wchar_t* item;
        bool deleteGreyed, renameGreyed;
    } items[] = {
        {L"All", true, true},          // a fixed folder
        {L"Tovin Gain", true, false},  // a plug-in: renamed, never deleted
        {L"New Folder", false, false}, // the user's own folder
    };
    for (const auto& c : items) {
        SCOPED_TRACE(std::string(c.item, c.item + wcslen(c.item)));
        // Another item is selected first. The menu of the clicked item would otherwise be the same
        // as that of the selected one, and the test could not tell them apart.
        Pick(tv, L"Video");
        HTREEITEM item = FindItem(tv, TreeView_GetRoot(tv), c.item);
        ASSERT_NE(nullptr, item);
        // An item that is scrolled out of view has no rectangle to click on.
        TreeView_EnsureVisible(tv, item);
        // The count from before shows that the click has opened a menu now, and that the ids read
        // below are not those of the menu before.
        const int shown = popup_.shown;
        RightClick(tv, item);
        ASSERT_EQ(shown + 1, popup_.shown);
        EXPECT_EQ((std::vector<UINT>{ID_EXPLORER_DELETE, ID_EXPLORER_RENAME}), popup_.ids);
        EXPECT_EQ(c.deleteGreyed, popup_.Greyed(ID_EXPLORER_DELETE));
        EXPECT_EQ(c.renameGreyed, popup_.Greyed(ID_EXPLORER_RENAME));
        EXPECT_EQ(L"Video", ItemText(tv, TreeView_GetSelection(tv))) << "the selection stays";
    }

    // The menu key gives the selected item's menu.
    Pick(tv, L"New Folder");
    MenuKey(tv);
    EXPECT_EQ((std::vector<UINT>{ID_EXPLORER_DELETE, ID_EXPLORER_RENAME}), popup_.ids);
    EXPECT_FALSE(popup_.Greyed(ID_EXPLORER_DELETE));

    // Empty space: New Folder only where the current folder takes folders.
    const struct {
        const wchar_t* current;
        bool newFolderGreyed;
    } folders[] = {{L"Automatable", false}, {L"Tovin Gain", false}, {L"Audio", true}, {L"Video", true}};
    for (const auto& c : folders) {
        SCOPED_TRACE(std::string(c.current, c.current + wcslen(c.current)));
        // Picking an item opens its parents, so the tree is closed again before each click on
        // empty space.
        CollapseAll(tv);
        Pick(tv, c.current);
        RightClick(tv, nullptr);
        EXPECT_EQ((std::vector<UINT>{ID_EXPLORER_TREE_VIEW, ID_EXPLORER_REFRESH, ID_EXPLORER_NEW_FOLDER}), popup_.ids);
        EXPECT_TRUE(popup_.Checked(ID_EXPLORER_TREE_VIEW));
        EXPECT_FALSE(popup_.Greyed(ID_EXPLORER_REFRESH));
        // With the plug-in selected, the folder that holds it is the current one, so New Folder is
        // allowed there. Audio and Video themselves take no folders.
        EXPECT_EQ(c.newFolderGreyed, popup_.Greyed(ID_EXPLORER_NEW_FOLDER));
    }

    // Around the explorer: the view menu.
    ClickAround(manager);
    EXPECT_EQ((std::vector<UINT>{ID_EXPLORER_TREE_VIEW}), popup_.ids);
    EXPECT_FALSE(popup_.Greyed(ID_EXPLORER_TREE_VIEW));
    EXPECT_EQ(1, PlugInManager_Toggle(nullptr, 1));
}

TEST_F(ExplorerMenuTest, TheChoosersMenusMakeRenameAndDeleteFoldersAndTheRenameIsKept)
{
    bool made = false, renamed = false, gone = false, refused = false;
    EXPECT_EQ(NK_S_FALSE, RunChooser([&](HWND chooser, HWND tv) {
        Pick(tv, L"Automatable");
        popup_.pick = ID_EXPLORER_NEW_FOLDER;
        RightClick(tv, nullptr);
        // The folder must stand in the right place and not merely exist: the selection has moved
        // to it and its parent is the folder that was current.
        made = ItemText(tv, TreeView_GetSelection(tv)) == L"New Folder" &&
               ItemText(tv, TreeView_GetParent(tv, TreeView_GetSelection(tv))) == L"Automatable";
        renamed = RenameFromMenu(tv, L"New Folder", L"Keepers", &popup_) &&
                  FindItem(tv, TreeView_GetRoot(tv), L"Keepers") != nullptr;
        // A second folder, deleted from its menu; a fixed folder's Delete does nothing.
        Pick(tv, L"Automatable");
        popup_.pick = ID_EXPLORER_NEW_FOLDER;
        RightClick(tv, nullptr);
        popup_.pick = ID_EXPLORER_DELETE;
        RightClick(tv, FindItem(tv, TreeView_GetRoot(tv), L"New Folder"));
        gone = FindItem(tv, TreeView_GetRoot(tv), L"New Folder") == nullptr;
        SendMessageW(chooser, WM_COMMAND, ID_EXPLORER_DELETE, 0);
        Pick(tv, L"All");
        // Sent directly to the chooser, past the menu where the item would be greyed, so the
        // command itself must refuse a fixed folder.
        SendMessageW(chooser, WM_COMMAND, ID_EXPLORER_DELETE, 0);
        refused = FindItem(tv, TreeView_GetRoot(tv), L"All") != nullptr;
        popup_.pick = 0;
        Post(chooser, IDC_CHOOSER_CANCEL);
    }));
    EXPECT_TRUE(made);
    EXPECT_TRUE(renamed);
    EXPECT_TRUE(gone);
    EXPECT_TRUE(refused);
    // The chooser's edits outlive it: the next tree has them.
    tPLUGINNODE* root = CreatePlugInTree(0);
    tPLUGINNODE* keepers = PlugInTree_FindNodeByName(root, L"Keepers", 0);
    ASSERT_NE(nullptr, keepers);
    EXPECT_EQ(PlugInTree_FindFolder(root, PLUGINFOLDER_AUTOMATABLE), PlugInTree_FindParent(root, keepers));
    EXPECT_EQ(nullptr, PlugInTree_FindNodeByName(root, L"New Folder", 0));
    PlugInTree_Free(root);
}

TEST_F(ExplorerMenuTest, RefreshAndTheFolderViewKeepTheSelectedItemAndTheCurrentFolder)
{
    // Collected while the chooser runs and checked after it. The fields are named for the step
    // that filled them.
    struct {
        std::wstring afterRefresh, treeView, refreshed;
        bool allOpen = false, unchecked = false;
        std::vector<std::wstring> listed, audioListed, upListed, shown;
        NKRESULT outside = NK_S_OK;
    } seen;
    EXPECT_EQ(NK_S_FALSE, RunChooser([&](HWND chooser, HWND tv) {
        CollapseAll(tv);
        Pick(tv, L"Automatable");
        TreeView_Expand(tv, TreeView_GetSelection(tv), TVE_EXPAND);
        HTREEITEM zarn = FindItem(tv, TreeView_GetRoot(tv), L"Zarn");
        ASSERT_NE(nullptr, zarn);
        // The gain is filed in more than one folder, so it is searched below Zarn. The parent's
        // name is noted after the refresh to show that the same entry is selected, and not its
        // namesake elsewhere.
        HTREEITEM gain = FindItem(tv, TreeView_GetChild(tv, zarn), L"Tovin Gain");
        ASSERT_NE(nullptr, gain);
        TreeView_SelectItem(tv, gain);
        popup_.pick = ID_EXPLORER_REFRESH;
        RightClick(tv, nullptr);
        // A refresh may rebuild the items, so the handles from before are not used again; the
        // selection and the folder are asked for anew.
        HTREEITEM now = TreeView_GetSelection(tv);
        seen.afterRefresh = ItemText(tv, now) + L" in " + ItemText(tv, TreeView_GetParent(tv, now));
        HTREEITEM automatable = FindItem(tv, TreeView_GetRoot(tv), L"Automatable");
        seen.allOpen = automatable && (TreeView_GetItemState(tv, automatable, TVIS_EXPANDED) & TVIS_EXPANDED);

        // The tree view off: the current folder's items alone, the selected one still selected.
        popup_.pick = ID_EXPLORER_TREE_VIEW;
        // The same command switches the view on and off. The chooser starts with the tree, so this
        // turns it into the list of the current folder, Zarn.
        RightClick(tv, nullptr);
        popup_.pick = 0;
        seen.listed = Texts(tv, TreeView_GetRoot(tv));
        seen.treeView = ItemText(tv, TreeView_GetSelection(tv));
        // The pick is 0 here, so the menu is opened just to read the mark on its view item.
        ClickAround(chooser);
        seen.unchecked = !popup_.Checked(ID_EXPLORER_TREE_VIEW);
        // Backspace goes up a level; Enter on a folder opens it.
        Key(tv, VK_BACK);
        seen.audioListed = Texts(tv, TreeView_GetRoot(tv));
        // This node belongs to the chooser's own tree, which is what ShowFolder needs further
        // down.
        tPLUGINNODE* audio = PlugInChooser_GetCurrentFolder(chooser);
        Pick(tv, L"Zarn");
        Key(tv, VK_RETURN);
        seen.upListed = Texts(tv, TreeView_GetRoot(tv));
        // Shown by path from the root; a folder of another tree is refused.
        tPLUGINNODE* root = CreatePlugInTree(0);
        // The folder is taken from a second tree. It has the same name as one in the chooser, but
        // is another object, so the call must refuse it and not go by the name.
        seen.outside = PlugInChooser_ShowFolder(chooser, PlugInTree_FindFolder(root, PLUGINFOLDER_ALL));
        PlugInTree_Free(root);
        ASSERT_EQ(NK_S_OK, PlugInChooser_ShowFolder(chooser, audio));
        seen.shown = Texts(tv, TreeView_GetRoot(tv));
        Pick(tv, L"Zarn");
        Key(tv, VK_RETURN);
        ASSERT_EQ(NK_S_OK, PlugInChooser_ReshowCurrentFolder(chooser));
        // The folder's name is read after the list has been built again, which shows that the
        // refresh stays in Zarn and does not go back to the root.
        seen.refreshed = PlugInChooser_GetCurrentFolder(chooser)->info.szName;
        Post(chooser, IDC_CHOOSER_CANCEL);
    }));
    EXPECT_EQ(L"Tovin Gain in Zarn", seen.afterRefresh);
    EXPECT_TRUE(seen.allOpen) << "the opened folders stay open";
    EXPECT_EQ(L"Tovin Gain", seen.treeView);
    EXPECT_NE(seen.listed.end(), std::find(seen.listed.begin(), seen.listed.end(), L"Tovin Gain"));
    EXPECT_EQ(seen.listed.end(), std::find(seen.listed.begin(), seen.listed.end(), L"All")) << "only Zarn's items";
    EXPECT_TRUE(seen.unchecked);
    EXPECT_EQ(NK_E_INVALIDARG, seen.outside);
    EXPECT_NE(seen.audioListed.end(), std::find(seen.audioListed.begin(), seen.audioListed.end(), L"Zarn"));
    EXPECT_NE(seen.upListed.end(), std::find(seen.upListed.begin(), seen.upListed.end(), L"Tovin Gain"));
    EXPECT_EQ(seen.audioListed, seen.shown);
    EXPECT_EQ(L"Zarn", seen.refreshed);

    // The chooser opens again in the view it had, on the folder it showed.
    std::vector<std::wstring> reopened;
    EXPECT_EQ(NK_S_FALSE, RunChooser([&](HWND chooser, HWND tv) {
        reopened = Texts(tv, TreeView_GetRoot(tv));
        Post(chooser, IDC_CHOOSER_CANCEL);
    }));
    // The gain is there and Audio is not, so the second chooser shows the contents of Zarn as a
    // list. Opened as a tree it would show Audio.
    EXPECT_NE(reopened.end(), std::find(reopened.begin(), reopened.end(), L"Tovin Gain"));
    EXPECT_EQ(reopened.end(), std::find(reopened.begin(), reopened.end(), L"Audio"));
}

TEST_F(ExplorerMenuTest, APlugInFoundToPlay51WhileTheChooserIsOpenIsListedThereAndTheSelectionStays)
{
    // The stored tree may already have the gain among the 5.1 plug-ins, so it is taken out first.
    // Adding it is then a real change.
    PlugInTree_Update51Folder(CLSID_NkGainPlugIn, false);
    std::vector<std::wstring> filed, unfiled;
    std::wstring keptAdding, keptRemoving, afterSelectedLeft;
    EXPECT_EQ(NK_S_FALSE, RunChooser([&](HWND chooser, HWND tv) {
        Pick(tv, L"Automatable");
        HTREEITEM all = FindItem(tv, TreeView_GetRoot(tv), L"All");
        ASSERT_NE(nullptr, all);
        // The entry in All is selected, not the one in another folder, so the check on the
        // parent's name can tell whether the selection has jumped.
        TreeView_SelectItem(tv, FindItem(tv, TreeView_GetChild(tv, all), L"Tovin Gain"));
        PlugInTree_Update51Folder(CLSID_NkGainPlugIn, true);
        // The folder is looked up again after every update, as the explorer may have replaced its
        // items.
        HTREEITEM surround = FindItem(tv, TreeView_GetRoot(tv), L"5.1 FX");
        ASSERT_NE(nullptr, surround);
        filed = Texts(tv, TreeView_GetChild(tv, surround));
        HTREEITEM s = TreeView_GetSelection(tv);
        keptAdding = ItemText(tv, s) + L" in " + ItemText(tv, TreeView_GetParent(tv, s));
        // The entry in 5.1 FX selected, then unfiled: its folder is selected.
        surround = FindItem(tv, TreeView_GetRoot(tv), L"5.1 FX");
        // This time the entry that is about to vanish is itself selected, so the selection cannot
        // stay and has to fall back to the folder around it.
        TreeView_SelectItem(tv, FindItem(tv, TreeView_GetChild(tv, surround), L"Tovin Gain"));
        PlugInTree_Update51Folder(CLSID_NkGainPlugIn, false);
        surround = FindItem(tv, TreeView_GetRoot(tv), L"5.1 FX");
        unfiled = Texts(tv, TreeView_GetChild(tv, surround));
        afterSelectedLeft = ItemText(tv, TreeView_GetSelection(tv));
        Post(chooser, IDC_CHOOSER_CANCEL);
    }));
    EXPECT_NE(filed.end(), std::find(filed.begin(), filed.end(), L"Tovin Gain"));
    EXPECT_EQ(L"Tovin Gain in All", keptAdding);
    EXPECT_EQ(unfiled.end(), std::find(unfiled.begin(), unfiled.end(), L"Tovin Gain"));
    EXPECT_EQ(L"5.1 FX", afterSelectedLeft);
    // The stored tree followed both.
    tPLUGINNODE* root = CreatePlugInTree(0);
    // The search is limited to the surround folder, since the gain is still filed elsewhere in the
    // tree.
    EXPECT_EQ(nullptr, PlugInTree_FindNodeByGuid(PlugInTree_FindFolder(root, PLUGINFOLDER_SURROUND), CLSID_NkGainPlugIn));
    PlugInTree_Free(root);
}

} // namespace

namespace {

// The last menu item the owner window was told of. It is a global because the window procedure
// gets no context of its own.
UINT g_OwnerMenuItem = 0;

// Stands for the frame with its status bar: it notes the item's id, which WM_MENUSELECT carries in
// the low word, and leaves the rest to Windows.
LRESULT CALLBACK StatusOwnerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_MENUSELECT)
        g_OwnerMenuItem = LOWORD(wp);
    return DefWindowProcW(hwnd, msg, wp, lp);
}

TEST_F(ExplorerMenuTest, TheMenusItemsTellTheOwnersStatusBarWhatTheyDo)
{
    const struct {
        UINT id;
        const wchar_t* text;
    } texts[] = {
        {ID_EXPLORER_DELETE, L"Deletes the selected items."},
        {ID_EXPLORER_RENAME, L"Renames the selected item."},
        {ID_EXPLORER_TREE_VIEW, L"Toggles display of the tree view."},
        {ID_EXPLORER_REFRESH, L"Refreshes the current view."},
        {ID_EXPLORER_NEW_FOLDER, L"Creates a new folder."},
    };
    for (const auto& t : texts) {
        wchar_t text[128] = L"";
        // The help text of a command is stored as a string under the command's own id.
        Model_LoadString(t.id, text, 128);
        EXPECT_STREQ(t.text, text);
    }
    WNDCLASSW wc{};
    wc.lpfnWndProc = StatusOwnerProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"Tovin.Test.StatusOwner";
    RegisterClassW(&wc);
    // The owner is never shown. It has to exist so that the chooser has a window to pass its menu
    // messages to.
    HWND owner = CreateWindowExW(0, wc.lpszClassName, L"Owner", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                 wc.hInstance, nullptr);
    ASSERT_NE(nullptr, owner);
    g_OwnerMenuItem = 0;
    script_.run = [](HWND chooser, HWND) {
        // The message Windows sends when a menu item is highlighted, given to the chooser without
        // opening a menu. The owner sees it only if the chooser passes it on.
        SendMessageW(chooser, WM_MENUSELECT, MAKEWPARAM(ID_EXPLORER_REFRESH, MF_HILITE), 0);
        Post(chooser, IDC_CHOOSER_CANCEL);
    };
    // The fixture's helper opens the chooser without an owner, so the run is written out here with
    // the owner in the request.
    tPLUGINCHAIN* chain = PlugInChain_Create(TRACKFX_MAX);
    tPLUGINCHOOSERREQUEST* request =
        PlugInChooser_CreateRequest(owner, L"Status", PLUGINCHOOSER_AUDIO, nullptr, 0, 0, 0, nullptr, nullptr, 0);
    EXPECT_EQ(NK_S_FALSE, PlugInChooser_Run(request, chain));
    PlugInChooser_FreeRequest(request);
    PlugInChain_Free(chain, 1);
    script_.run = nullptr;
    // The chooser has closed by now, so the owner can go. The id it was told is in the global and
    // is checked afterwards.
    DestroyWindow(owner);
    EXPECT_EQ(static_cast<UINT>(ID_EXPLORER_REFRESH), g_OwnerMenuItem);
}

} // namespace
