// The audio FX chain window in a real frame: after its own FX Automation Chooser closes it is the
// active window over the frame again, and choosing a plug-in sets its parameters from their
// envelopes at the main timeline's cursor.
#include "../frame/bus_rows_fixture.h"
#include "../frame/modal_driver.h"

#include <commctrl.h>

#include "include/envelope.h"
#include "model/envelope.h"
#include "model/envelope_set.h"
#include "model/project_lock.h"
#include "model/track.h"
#include "model/track_fx.h"
#include "nkplugin.h"
#include "persist/undo_buffer.h"
#include "plugins/fxchain/fx_chain.h"
#include "resources/tracks_res.h"
#include "timeline/timeline.h"

namespace {

float GainOf(const tFXCHAINENTRY* e)
{
    float v = -1;
    if (e && e->pPlugIn)
        e->pPlugIn->GetParamValue(0, &v);
    return v;
}

class ChainWindowInFrame : public BusRowsFrame {
protected:
    void SetUp() override
    {
        BusRowsFrame::SetUp();
        CoInitialize(nullptr);
        ASSERT_EQ(NK_S_OK, Track_Create(&track_, project_, TRACKTYPE_AUDIO, -1, L"Voice"));
        ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(track_, CLSID_NkGainPlugIn));
        ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(track_, CLSID_NkGainPlugIn));
        // The second gain follows an envelope that rises from 1 to 3 at 1 s.
        CProjectLock lock(project_, 1);
        const float range[3] = {0.0f, 4.0f, 1.0f};
        ASSERT_EQ(NK_S_OK, EnvelopeSet_AddFxParamEnvelope(project_, &track_->envelopes, ENVKIND_PLUGIN_FIRST, 0, range,
                                                          1, CLSID_NkGainPlugIn, 1.0f));
        tENVELOPE* e = EnvelopeSet_Find(&track_->envelopes, ENVKIND_PLUGIN_FIRST);
        ASSERT_NE(nullptr, e);
        Envelope_InsertPoint(&track_->envelopes, e, 10000000, 3.0f, 0);
    }
    void TearDown() override
    {
        FxChainWnd_Close();
        Flush();
        BusRowsFrame::TearDown();
        CoUninitialize();
    }
    void Open(int32_t selection)
    {
        ASSERT_EQ(NK_S_OK, FxChainTarget_OpenTrack(View(), track_, nullptr, nullptr, 0, 1, 1, selection));
        ASSERT_NE(nullptr, FxChainWnd_GetWindow());
    }
    tTRACK* track_ = nullptr;
};

// Whether the first top-level window lies above the second.
bool Above(HWND upper, HWND lower)
{
    for (HWND w = GetWindow(upper, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT))
        if (w == lower)
            return true;
    return false;
}

TEST_F(ChainWindowInFrame, AfterItsFxAutomationChooserClosesTheWindowIsActiveOverTheFrame)
{
    Open(1);
    HWND wnd = FxChainWnd_GetWindow();
    HWND top = GetAncestor(wnd, GA_ROOT);
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == top; }, 10000));
    HWND owner = nullptr;
    const UINT_PTR timer = modaldrv::Arm([&](HWND dialog) {
        owner = GetWindow(dialog, GW_OWNER);
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_FXPC_CANCEL, BN_CLICKED), 0);
        return true;
    });
    SendMessageW(wnd, WM_COMMAND, MAKEWPARAM(IDC_FXWND_AUTOMATION, BN_CLICKED), 0);
    modaldrv::Disarm(timer);
    EXPECT_EQ(top, owner) << "the chooser belongs to the chain window, not the frame";
    EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == top; }, 10000)) << "the frame took it back";
    EXPECT_TRUE(Above(top, frame_));
}

TEST_F(ChainWindowInFrame, ChoosingAPlugInSetsItsParametersFromTheEnvelopeAtTheCursorWithoutAStep)
{
    ASSERT_EQ(NK_S_OK, TrackView_SetCursor(View(), 10000000, 0));
    Open(0);
    EXPECT_FLOAT_EQ(1.0f, GainOf(TrackFx_GetAt(track_, 1)));
    const uint32_t steps = UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_)));
    FxChainWnd_SelectPlugIn(1);
    EXPECT_NEAR(3.0f, GainOf(TrackFx_GetAt(track_, 1)), 1e-5) << "the envelope's value at the cursor";
    EXPECT_EQ(steps, UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_))));

    // Bypassed automation pushes nothing; restored, the value at the cursor comes back.
    HWND wnd = FxChainWnd_GetWindow();
    SendMessageW(wnd, WM_COMMAND, MAKEWPARAM(IDC_FXWND_AUTOBYPASS, BN_CLICKED), 0);
    TrackFx_GetAt(track_, 1)->pPlugIn->SetParamValue(0, 2.0f);
    FxChainWnd_SelectPlugIn(1);
    EXPECT_FLOAT_EQ(2.0f, GainOf(TrackFx_GetAt(track_, 1)));
    SendMessageW(wnd, WM_COMMAND, MAKEWPARAM(IDC_FXWND_AUTOBYPASS, BN_CLICKED), 0);
    EXPECT_NEAR(3.0f, GainOf(TrackFx_GetAt(track_, 1)), 1e-5) << "409 syncs the parameters";
}

} // namespace
