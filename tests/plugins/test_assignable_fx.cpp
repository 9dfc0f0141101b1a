// Tools > Audio > Remove Assignable FX in a real frame: the list dialog names each strip with its
// plug-ins, and the strips picked in it go from the highest down.
#include "../frame/frame_fixture.h"

#include <functional>
#include <string>
#include <vector>

#include "audio/audio_engine.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/bus_strips.h"
#include "model/project.h"
#include "model/strip_data.h"
#include "nkengine.h"
#include "framework/nkapp.h"
#include "nklang.h"
#include "nkmetric.h"
#include "nkplugin.h"
#include "persist/undo_buffer.h"
#include "resources/command_ids.h"
#include "resources/framework_res.h"
#include "shell/app_loop.h"
#include "shell/current_project.h"

namespace {

// A step run on the list dialog of the title once it shows, from a thread timer inside its loop.
struct tDIALOGSCRIPT {
    // Compared with the whole caption by FindWindowW, so it must match the dialog's title exactly.
    const wchar_t* title;
    // Moved out before it is called, so it runs once at most. An empty function means the step was
    // already taken.
    std::function<void(HWND)> run;
    // Counts the ticks on which the step did not run, whether the dialog was not there yet or
    // stayed open after the step.
    int ticks = 0;
};
// A timer procedure gets no user pointer, so the script reaches DialogTick through this global.
// RemoveWith sets it for the length of one command, and null makes a tick do nothing.
tDIALOGSCRIPT* g_DialogScript = nullptr;

// The timer belongs to the thread and not to a window, so the modal loop of the dialog dispatches
// it while the command that opened the dialog is still blocked.
void CALLBACK DialogTick(HWND, UINT, UINT_PTR, DWORD)
{
    tDIALOGSCRIPT* s = g_DialogScript;
    if (!s)
        return;
    HWND dialog = FindWindowW(L"#32770", s->title);
    if (dialog && IsWindowVisible(dialog) && s->run) {
        // The member is emptied before the call because the step sends messages to the dialog. A
        // tick that arrived during it would find no function and could not run the step twice.
        auto run = std::move(s->run);
        s->run = nullptr;
        run(dialog);
    } else if (++s->ticks > 1500 && dialog) {
        // At 20 ms a tick, 1500 ticks are about 30 seconds. Cancel then closes a dialog that never
        // became visible or that the step failed to close, and the test fails on its checks
        // instead of hanging.
        PostMessageW(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);   // never wait for ever
    }
}

std::vector<std::wstring> ListRows(HWND list)
{
    std::vector<std::wstring> rows;
    for (LRESULT i = 0, n = SendMessageW(list, LB_GETCOUNT, 0, 0); i < n; ++i) {
        wchar_t text[512] = {};
        SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
        rows.push_back(text);
    }
    return rows;
}

// Reads parameter 0 through the track interface. The -1 remains when the pointer is null or the
// interface is missing, and no gain set in this fixture has that value. The caller keeps its own
// reference.
float GainOf(IUnknown* plugIn)
{
    float v = -1;
    INkTrackPlugIn* run = nullptr;
    if (plugIn && SUCCEEDED(plugIn->QueryInterface(IID_INkTrackPlugIn, reinterpret_cast<void**>(&run))) && run) {
        run->GetParamValue(0, &v);
        run->Release();
    }
    return v;
}

class AssignableFxTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        CoInitialize(nullptr);
        // The dialogs come from the language module, which start-up opens on the program.
        ASSERT_EQ(0, NkLang_Open(&lang_, GetModuleHandleW(nullptr), 0, 0));
        // With no application object yet, the fixture makes its own and keeps it in app_.
        // Otherwise it only lends its language module to the existing one. TearDown tells the two
        // cases apart by app_ being null.
        if (!g_NkApp) {
            info_ = new CNkAppInfo;
            info_->m_strShortName = L"TovinAssignableFxTest";
            info_->m_dwVersion = 0x5000086;
            app_ = new CNkApp;
            ASSERT_EQ(NK_S_OK, CNkApp_Attach(app_, GetModuleHandleW(nullptr), lang_, info_));
        } else {
            savedLang_ = g_NkApp->m_hLang;
            g_NkApp->m_hLang = lang_;
        }
        project_ = Project_Create();
        ASSERT_NE(nullptr, project_);
        ASSERT_EQ(S_OK, Mixer_QueryAudioInterface(IID_INKMixer, reinterpret_cast<void**>(&mixer_)));
        mixer_->SetBusCount(0, 4);
        ASSERT_EQ(NK_S_OK, AudioEngine_Init());
        // Set only after the engine started, since a failed ASSERT leaves SetUp early and TearDown
        // still runs.
        engine_ = true;
        project_->audio.nBusCount = 0;
        project_->audio.nFxCount = 4;
        previous_ = App_SetCurrentProject(project_);
        App_FlushChangesForced();
        for (int32_t i = 0; i < 4; ++i) {
            tMIXERSTRIP* s = BusModel_GetFxStrip(project_, i);
            ASSERT_NE(nullptr, s);
            // The strip at index 3 stays empty, which gives the list a row with a name and no
            // plug-ins.
            if (i == 3)
                continue;   // the last one without plug-ins
            ASSERT_EQ(NK_S_OK, BusFx_Insert(project_, s, CLSID_NkGainPlugIn, -1, 0, 0));
            IUnknown* p = BusFx_GetAt(s, 0);
            INkTrackPlugIn* run = nullptr;
            ASSERT_EQ(S_OK, p->QueryInterface(IID_INkTrackPlugIn, reinterpret_cast<void**>(&run)));
            // The gains 1, 2 and 3 mark the strips at index 0, 1 and 2, so a test can tell which
            // ones are left after others were deleted.
            run->SetParamValue(0, 1.0f + i);
            run->Release();
            p->Release();
        }
        // The third strip gets a second plug-in, so its row has to join two names and its count of
        // 2 identifies it after it moves.
        ASSERT_EQ(NK_S_OK, BusFx_Insert(project_, BusModel_GetFxStrip(project_, 2), CLSID_NkDelayPlugIn, -1, 0, 0));
        Project_SetModified(project_, 0);
        Pump();
    }
    void TearDown() override
    {
        g_DialogScript = nullptr;
        // The project made here stops being the current one before it is destroyed, so the
        // messages pumped in between do not reach it as the current project.
        App_SetCurrentProject(previous_);
        Pump();
        Project_Destroy(project_);
        if (engine_)
            AudioEngine_Shutdown();
        if (app_) {
            CNkApp_Detach(app_);
            delete app_;
            delete info_;
            g_NkApp = nullptr;
            NkMetric_DeleteStore(L"TovinAssignableFxTest", 0x5000086, nullptr);
        } else if (g_NkApp) {
            g_NkApp->m_hLang = savedLang_;
        }
        if (lang_)
            NkLang_Close(lang_);
        if (mixer_) {
            mixer_->SetBusCount(0, 0);
            mixer_->Release();
        }
        CoUninitialize();
        FrameTest::TearDown();
    }
    // The command as the Tools menu sends it, the dialog driven by the script.
    void RemoveWith(tDIALOGSCRIPT* script)
    {
        g_DialogScript = script;
        // The timer has to run before the command is sent, because SendMessageW returns only when
        // the dialog has closed.
        const UINT_PTR timer = SetTimer(nullptr, 0, 20, DialogTick);
        SendMessageW(frame_, WM_COMMAND, MAKEWPARAM(ID_TOOLS_AUDIO_REMOVE_FX, 0), 0);
        KillTimer(nullptr, timer);
        g_DialogScript = nullptr;
        Pump();
    }
    // BusFx_GetAt hands out a reference that is released here. An empty strip gives -1 by way of
    // GainOf.
    float FirstGain(int32_t index)
    {
        IUnknown* p = BusFx_GetAt(BusModel_GetFxStrip(project_, index), 0);
        const float v = GainOf(p);
        if (p)
            p->Release();
        return v;
    }
    uint32_t Steps() { return UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(project_))); }

    tPROJECT* project_ = nullptr;
    tPROJECT* previous_ = nullptr;
    INKMixer* mixer_ = nullptr;
    bool engine_ = false;
    HNKLANG lang_ = nullptr;
    HNKLANG savedLang_ = nullptr;
    CNkApp* app_ = nullptr;
    CNkAppInfo* info_ = nullptr;
};

TEST_F(AssignableFxTest, RemoveDeletesThePickedStripsFromTheTopDownOneStepEach)
{
    std::vector<std::wstring> rows;
    tDIALOGSCRIPT script = {L"Remove Assignable FX", [&](HWND d) {
                                HWND list = GetDlgItem(d, IDC_SELECTONE_LIST);
                                rows = ListRows(list);
                                // Indexes 1 and 3 are FX 2 and FX 4. Deleting from the highest
                                // down keeps index 1 valid after 3 has gone; in the other order
                                // only three strips would be left and index 3 would point past
                                // them.
                                SendMessageW(list, LB_SETSEL, TRUE, 1);
                                SendMessageW(list, LB_SETSEL, TRUE, 3);
                                // Posted, so that the script returns to the timer before the
                                // dialog starts to close.
                                PostMessageW(GetDlgItem(d, IDOK), BM_CLICK, 0, 0);
                            }};
    const uint32_t steps = Steps();
    RemoveWith(&script);
    EXPECT_EQ((std::vector<std::wstring>{L"FX 1:  Tovin Gain", L"FX 2:  Tovin Gain", L"FX 3:  Tovin Gain, Tovin Delay",
                                         L"FX 4"}),
              rows)
        << "a strip without plug-ins shows its name alone";
    ASSERT_EQ(2, BusModel_GetFxCount(project_));
    EXPECT_FLOAT_EQ(1.0f, FirstGain(0));
    // The third strip was given 1.0 + 2 = 3 in SetUp, and it moves from index 2 to 1 when FX 2
    // goes.
    EXPECT_FLOAT_EQ(3.0f, FirstGain(1)) << "the former third strip is the second now";
    EXPECT_EQ(2, BusFx_GetCount(BusModel_GetFxStrip(project_, 1)));
    EXPECT_EQ(steps + 2, Steps()) << "one step for each strip";
    EXPECT_TRUE(s_Boxes.empty());
}

TEST_F(AssignableFxTest, RemoveCancelledDeletesNothing)
{
    tDIALOGSCRIPT script = {L"Remove Assignable FX", [](HWND d) {
                                // A strip is picked first, so Cancel has a selection to throw away
                                // and the test does not pass merely because nothing was chosen.
                                SendMessageW(GetDlgItem(d, IDC_SELECTONE_LIST), LB_SETSEL, TRUE, 0);
                                PostMessageW(GetDlgItem(d, IDCANCEL), BM_CLICK, 0, 0);
                            }};
    const uint32_t steps = Steps();
    RemoveWith(&script);
    EXPECT_EQ(4, BusModel_GetFxCount(project_));
    EXPECT_EQ(steps, Steps());
}

} // namespace
