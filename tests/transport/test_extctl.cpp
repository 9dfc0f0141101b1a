// External control: the driver host loading the drivers of the test module beside the program, the
// requests of a driver (faders, mutes, transport, commands) reaching the project on the
// user-interface thread, the project's changes reaching the drivers, and the generic MIDI surface
// driven through the kernel's loopback MIDI pairs.
#include <windows.h>
#include <objbase.h>
#include <medparam.h>

#include <math.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "extctl_test_driver.h"
#include "include/prefs.h"
#include "include/track.h"
#include "model/app_state.h"
#include "model/bus_routing.h"
#include "model/bus_strips.h"
#include "model/bus_track_row.h"
#include "model/keyframe_lanes.h"
#include "model/strip_data.h"
#include "model/param_set.h"
#include "model/project.h"
#include "model/track.h"
#include "model/track_fx.h"
#include "model/output_fx.h"
#include "model/video_fx.h"
#include "nkvideofx.h"
#include "nkplugin.h"
#include "nkengine.h"
#include "nkmetric.h"
#include "nkmidi.h"
#include "persist/undo_buffer.h"
#include "result.h"
#include "transport/extctl.h"
#include "transport/extctl_fx.h"
#include "transport/midi_sync.h"
#include "transport/transport.h"
#include "transport_fixture.h"

using transporttest::TransportTest;

namespace {

// Times are in units of 100 nanoseconds, ten million to a second, so a range given as 60 *
// kSecondUnits is 600000000, one minute of playing time.
constexpr int64_t kSecondUnits = 10000000;
// This is seven ninths rounded to a float. GenericSurfaceMap compares it with EXPECT_EQ against
// the position of controller value 99, so the digits must round to the very float the map returns;
// a shorter literal would fail there.
constexpr float kUnityFader = 0.7777778f;   // 0 dB
// Operations the view hook was asked to run, oldest first. The hook is a plain function pointer,
// so its lambda can capture nothing and has to write to a variable at namespace scope. It outlives
// a test, which is why SetUp and several tests clear it before they look at it.
std::vector<int32_t> g_ViewOps;

// Writes a class id into a preference slot as registry-style text, or empties the slot when there
// is no id. The text of a GUID takes 38 characters and its terminator, so the field must hold at
// least the 40 that are passed as its size.
void SlotPref(wchar_t* field, const CLSID* id)
{
    if (!id) {
        field[0] = 0;
        return;
    }
    StringFromGUID2(*id, field, 40);
}

// Common ground of the tests that need the host: SetUp prepares hooks, preferences, loopback MIDI
// and the driver module, but starts no control. A test calls Start with the drivers it wants, acts
// through the module's exports or the host's interfaces, and reads what the drivers saw with
// Stats. TearDown shuts control down itself, so a test need not.
class ExtCtlTest : public TransportTest {
protected:
    void SetUp() override
    {
        TransportTest::SetUp();
        // Other test programs start the program's control beside this one: the surfaces here are held
        // under a mark of their own.
        ExtCtl_SetHoldName(L"Zarn.External.Control.TovinTestExtCtl");
        g_ViewOps.clear();
        // The structure is zeroed first, so each hook that is not set here is null. Fixtures
        // further down add to this set by reading it back with ExtCtl_GetHooks and setting it
        // again.
        tEXTCTLHOOKS h = {};
        h.pfnViewTransport = [](int32_t op) -> NKRESULT {
            g_ViewOps.push_back(op);
            return 0;
        };
        ExtCtl_SetHooks(&h);
        // The whole preference block is copied, because Start overwrites the driver slots and
        // their limit, and single tests change the speed bounds. TearDown puts it back, so no
        // setting leaks into the next test.
        saved = g_Prefs;
        // Two loopback pairs are opened by name. "Surface In" carries what a surface sends to the
        // program: the test writes to its output end. "Surface Out" carries what the program sends
        // back: the test reads its input end.
        engine = transporttest::OpenLoopbackEngine({L"Surface In", L"Surface Out"});
        ASSERT_NE(nullptr, engine);
        Transport_ApplyMidiPorts();
        wchar_t path[MAX_PATH];
        ExtCtl_GetDriverFolder(path, MAX_PATH);
        wcscat(path, L"\\extctl_test_driver.dll");
        // Windows keeps one copy of a module per path in a process, so this handle and the one the
        // host loads from the same folder share their globals. That is how the exports below reach
        // the drivers that the host created. The handle also keeps the module mapped after the
        // host lets go of it, so TearDown can still ask for the counts.
        module = LoadLibraryW(path);
        ASSERT_NE(nullptr, module) << "the test drivers lie beside the program";
        stats = reinterpret_cast<PFNTESTDRIVERSTATS>(GetProcAddress(module, "TestDriver_Stats"));
        move = reinterpret_cast<PFNTESTDRIVERMOVE>(GetProcAddress(module, "TestDriver_MoveFader"));
        mute = reinterpret_cast<PFNTESTDRIVERMUTE>(GetProcAddress(module, "TestDriver_SetMute"));
        command = reinterpret_cast<PFNTESTDRIVERCOMMAND>(GetProcAddress(module, "TestDriver_RunCommand"));
        transportReq = reinterpret_cast<PFNTESTDRIVERTRANSPORT>(GetProcAddress(module, "TestDriver_RequestTransport"));
        reset = reinterpret_cast<void(WINAPI*)()>(GetProcAddress(module, "TestDriver_Reset"));
        // A missing export stops the test here with a plain failure instead of a call through a
        // null pointer later on.
        ASSERT_TRUE(stats && move && mute && command && transportReq && reset);
        reset();
    }
    void TearDown() override
    {
        // Shutdown comes before the count and before FreeLibrary: the drivers have to be released
        // for nLive to reach 0, and their code must stay loaded until then.
        ExtCtl_Shutdown();
        ExtCtl_SetHooks(nullptr);
        // Google Test runs TearDown after a failed SetUp as well, so the module may be null here
        // and its statistics cannot be asked for.
        if (module) {
            tTESTDRIVERSTATS s = {};
            stats(&s);
            EXPECT_EQ(0, s.nLive) << "every driver object is released at shutdown";
            FreeLibrary(module);
        }
        g_Prefs = saved;
        // The engine is taken off the mixer and the mixer's callbacks are cleared before the
        // engine is released, so playback has no way left to call into an object that is gone.
        if (MidiSync_Get())
            MidiSync_Get()->DetachFromMixer();
        Mixer_SetMidiCallbacks(nullptr, nullptr, nullptr);
        MidiSync_Release();
        NkMidi_CloseLoopbacks();
        ExtCtl_SetHoldName(nullptr);
        TransportTest::TearDown();
    }
    // Control started with the given drivers in slots 1 to 4, and enabled.
    void Start(std::initializer_list<const CLSID*> slots)
    {
        // The order of the list is the order of the slots. There are six fields and the fill loop
        // does not check its index, so a caller may pass at most six drivers.
        wchar_t* fields[] = {g_Prefs.controlPlugIn1, g_Prefs.controlPlugIn2, g_Prefs.controlPlugIn3,
                             g_Prefs.controlPlugIn4, g_Prefs.controlPlugIn5, g_Prefs.controlPlugIn6};
        // Each slot is emptied first. Otherwise a driver from the user's own preferences, or from
        // an earlier Start in the same test, would load beside the ones asked for.
        for (wchar_t* f : fields)
            SlotPref(f, nullptr);
        int i = 0;
        for (const CLSID* id : slots)
            SlotPref(fields[i++], id);
        // The limit is raised to the number of slots, so none of the filled ones is passed over
        // whatever the preferences held before.
        g_Prefs.numberOfControlPlugInsAllowed = 6;
        ExtCtl_Init();
        ExtCtl_Enable(1);
    }
    // Takes a copy of the module's counters at this moment. The copy does not follow later events,
    // so a wait has to call this again on each turn of its PumpUntil condition.
    tTESTDRIVERSTATS Stats()
    {
        tTESTDRIVERSTATS s = {};
        stats(&s);
        return s;
    }
    // The fader the header shows (a track without its automation shown).
    static float Volume(tTRACK* t) { return t->pParamSet->GetValue(PARAM_VOLUME_STATIC, 0); }
    // Undo puts tracks back as new objects: they are found again by place.
    tTRACK* TrackAt(int32_t i)
    {
        // The place counts from 0. A place past the end, or a project without a track list, gives
        // null; a negative place is not caught, so callers pass 0 or more.
        tNKLIST* l = Project_GetTracks(project);
        return l && i < l->nCount ? static_cast<tTRACK**>(l->pItems)[i] : nullptr;
    }

    tPREFS saved;
    CMidiSyncEngine* engine = nullptr;
    HMODULE module = nullptr;
    // These pointers lead into the test driver module and are good only while it is loaded, from
    // SetUp to the FreeLibrary in TearDown.
    PFNTESTDRIVERSTATS stats = nullptr;
    PFNTESTDRIVERMOVE move = nullptr;
    PFNTESTDRIVERMUTE mute = nullptr;
    PFNTESTDRIVERCOMMAND command = nullptr;
    PFNTESTDRIVERTRANSPORT transportReq = nullptr;
    void(WINAPI* reset)() = nullptr;
};

// Checks the law between gain and fader position at known marks in both directions, then that the
// two functions undo each other in between. The second argument is the gain at the top of the
// travel in decibels: with 6, position 1.0 is 10^(6/20) = 1.9952623.
TEST(ExtCtlFaderLaw, PositionsAndGainsMeetAtTheMarks)
{
    // In decibels the rows are 0, silence, -10, -30 and +6. The positions of -10 dB (0.5333333)
    // and 0 dB (0.7777778) come back in many tests below, where a driver sends the position and
    // the project is expected to hold the gain.
    struct {
        float gain, position;
    } const marks[] = {{1.0f, 0.7777778f}, {0.0f, 0.0f}, {0.31622777f, 0.5333333f}, {0.031622775f, 0.3f},
                       {1.9952623f, 1.0f}};
    for (const auto& m : marks) {
        EXPECT_NEAR(m.position, ExtCtl_GainToFader(m.gain, 6.0f), 1e-5) << m.gain;
        EXPECT_NEAR(m.gain, ExtCtl_FaderToGain(m.position, 6.0f), 1e-4) << m.position;
    }
    // Steps through the travel between the ends. The ends themselves are marks above, so silence,
    // which has no finite value in decibels, is not part of this loop.
    for (float p = 0.05f; p < 1.0f; p += 0.05f)
        EXPECT_NEAR(p, ExtCtl_GainToFader(ExtCtl_FaderToGain(p, 6.0f), 6.0f), 1e-4) << "round trip at " << p;
}

TEST_F(ExtCtlTest, TheHostLoadsTheFoldersDriversAndDisablesOneThatCannotStartWithOneMessage)
{
    // The failing driver stands between two that start, so the checks can show that the slots
    // after it are still served and that the list of devices closes up: the slow driver is in slot
    // 3 but is device 1.
    Start({&CLSID_TestDriverGood, &CLSID_TestDriverFailing, &CLSID_TestDriverSlow});
    // The folder's four and our own surface are known.
    EXPECT_EQ(5, ExtCtl_GetDriverCount());
    // Driver numbers and device numbers are different lists. The drivers are the kinds that could
    // be started, with the built-in surface first; the devices are those that did start.
    EXPECT_EQ(CLSID_GenericMidiSurface, ExtCtl_GetDriver(0)->clsid);
    ASSERT_EQ(2, ExtCtl_GetDeviceCount()) << "the failing driver has no slot";
    EXPECT_EQ(CLSID_TestDriverGood, ExtCtl_GetDevice(0)->desc.clsid);
    EXPECT_EQ(CLSID_TestDriverSlow, ExtCtl_GetDevice(1)->desc.clsid);
    // The base fixture collects message boxes in boxes instead of showing them, so their number
    // can be checked and nothing waits for a click.
    EXPECT_EQ(1u, boxes.size()) << "one message for the driver that could not start";
    const tTESTDRIVERSTATS s = Stats();
    EXPECT_GE(s.nStarts, 1);
    EXPECT_EQ(1, s.bEnabled);
    // The two calls say yes in different ways, -1 here and 1 from ExtCtl_CanControl, so a caller
    // that compares one with the other's value gets the wrong answer.
    EXPECT_EQ(-1, ExtCtl_IsActive());
    EXPECT_EQ(1, ExtCtl_CanControl());
    // The menu command switches control off and on; the flag follows.
    EXPECT_EQ(1, ExtCtl_OnMenuCommand(44540));
    EXPECT_EQ(0u, ExtCtl_GetFlags() & EXTCTLF_ENABLED);
    EXPECT_EQ(0, Stats().bEnabled);
    EXPECT_EQ(1, ExtCtl_OnMenuCommand(44540));
    EXPECT_NE(0u, ExtCtl_GetFlags() & EXTCTLF_ENABLED);
}

// What a watcher thread saw of the "Configure" dialog and did to it.
struct tCONFIGWATCH {
    const wchar_t* caption;
    int presses;                   // OK presses (the last one after the page takes its values)
    bool escape;                   // Escape instead
    PFNTESTDRIVERSTATS stats;
    // Sets the result that the test page gives when it is asked to apply its values. The watcher
    // uses it to turn a refusing page into an accepting one between two presses of OK.
    void(WINAPI* setApply)(HRESULT);
    // The watcher thread writes these and the rectangles below without a lock. The test reads them
    // only after it has waited for the thread, which is what orders the two.
    bool seen = false, stayedOpen = false;
    // All three are in client coordinates of the dialog, so they do not depend on where it opened
    // and can be compared with the page's own rectangle.
    RECT client = {}, ok = {}, line = {};
};

// Runs on a thread of its own because ExtCtl_ConfigureDriver does not return until the dialog
// closes, so the test thread cannot press the buttons itself. It returns 1 when no dialog came up,
// but the tests look at seen instead of the exit code.
DWORD WINAPI WatchConfigure(void* p)
{
    auto* w = static_cast<tCONFIGWATCH*>(p);
    HWND dialog = nullptr;
    // Two thousand turns with 10 ms of sleep give the dialog at least 20 seconds to appear. The
    // test waits 30 seconds for this thread, so the thread normally gives up first and reports
    // through seen.
    for (int i = 0; i < 2000 && !dialog; ++i) {
        // The name #32770 is the window class Windows gives to dialog boxes. With the exact
        // caption it picks out this dialog among the other top-level windows.
        dialog = FindWindowW(L"#32770", w->caption);
        tTESTDRIVERSTATS st = {};
        w->stats(&st);
        // Until it shows, the page may not be in it yet, nor the dialog in its place.
        if (dialog && (st.nPageActivates == 0 || !IsWindowVisible(dialog)))
            dialog = nullptr;
        if (!dialog)
            Sleep(10);
    }
    if (!dialog)
        return 1;
    w->seen = true;
    GetClientRect(dialog, &w->client);
    // Passing 2 makes MapWindowPoints treat the rectangle as its two corner points. The null
    // source window means that the points are in screen coordinates, which is what GetWindowRect
    // returns.
    auto childRect = [&](int id, RECT* r) {
        GetWindowRect(GetDlgItem(dialog, id), r);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(r), 2);
    };
    childRect(IDOK, &w->ok);
    // Control 1684 is the line between the page and the buttons; the layout checks of the test
    // measure its distance from both.
    childRect(1684, &w->line);
    // Sent, so each press has been handled when the call returns.
    auto press = [&](WPARAM id) {
        DWORD_PTR result = 0;
        // The time limit keeps a dialog that has stopped answering from holding this thread for
        // good: after 20 seconds the call returns and the checks in the test fail instead of
        // hanging.
        SendMessageTimeoutW(dialog, WM_COMMAND, id, 0, SMTO_NORMAL, 20000, &result);
    };
    if (w->escape) {
        press(IDCANCEL);
        return 0;
    }
    // Presses are counted from 1 so that n equals the number of applies the page should have seen.
    // With two presses, the first meets the refusal the test has set, and stayedOpen needs one
    // apply and no deactivation; before the second the page is told to accept, and that press
    // closes the dialog.
    for (int n = 1; n <= w->presses; ++n) {
        if (n == w->presses)
            w->setApply(S_OK);
        press(IDOK);
        if (n < w->presses) {
            tTESTDRIVERSTATS st = {};
            w->stats(&st);
            // The state is taken after the refused press has been handled. IsWindow alone would
            // not do: the page could have been deactivated with the window still there, which the
            // deactivation count shows. With more refusals the last one decides.
            w->stayedOpen = IsWindow(dialog) && st.nPageApplies == n && st.nPageDeactivates == 0;
        }
    }
    return 0;
}

// A device's settings open in the "Configure" dialog round the first page its driver offers: OK
// closes it only once the page takes its values, Escape closes it without them, and a driver
// without pages gets no dialog.
TEST_F(ExtCtlTest, ADevicesPageOpensInTheConfigureDialogAndOkAppliesIt)
{
    Start({&CLSID_TestDriverGood, &CLSID_TestDriverSlow});
    ASSERT_EQ(2, ExtCtl_GetDeviceCount());
    auto setApply = reinterpret_cast<PFNTESTDRIVERPAGEAPPLY>(GetProcAddress(module, "TestDriver_SetPageApply"));
    ASSERT_NE(nullptr, setApply);
    // The page refuses its values until the watcher changes this just before its last press.
    setApply(E_FAIL);

    // The values are the caption, two presses of OK, no Escape, and the two exports the thread
    // needs. The results behind them start at their defaults.
    tCONFIGWATCH w = {L"Configure Test Surface", 2, false, stats, setApply};
    // The watcher must run before the dialog is opened, because the next call blocks this thread
    // until the watcher has closed the dialog again.
    HANDLE watcher = CreateThread(nullptr, 0, WatchConfigure, &w, 0, nullptr);
    EXPECT_EQ(S_OK, ExtCtl_ConfigureDriver(nullptr, 0));
    WaitForSingleObject(watcher, 30000);
    CloseHandle(watcher);
    ASSERT_TRUE(w.seen);
    EXPECT_TRUE(w.stayedOpen) << "a page that refuses its values keeps the dialog up";
    tTESTDRIVERSTATS s = Stats();
    // Two presses make two applies, one refused and one taken. The refusal must not close and open
    // the page again, so there is one activation and one deactivation.
    EXPECT_EQ(2, s.nPageApplies);
    EXPECT_EQ(1, s.nPageActivates);
    EXPECT_EQ(1, s.nPageDeactivates);
    EXPECT_EQ(0, s.nPagesLive) << "the page is released with the dialog";
    EXPECT_EQ(nullptr, s.pPageObject) << "the page lets go of the driver";
    // The page at the origin at its own size; the line 8 below it, inset 8; OK 8 below the line.
    EXPECT_EQ(0, s.pageRect.left);
    EXPECT_EQ(0, s.pageRect.top);
    EXPECT_EQ(240, s.pageRect.right);
    EXPECT_EQ(90, s.pageRect.bottom);
    // With a page of 240 by 90 the numbers follow: the line runs from 0 + 8 to 240 - 8 = 232 and
    // starts at 90 + 8 = 98, and the client area is as wide as the page, 240.
    EXPECT_EQ(8, w.line.left);
    EXPECT_EQ(232, w.line.right);
    EXPECT_EQ(98, w.line.top);
    EXPECT_EQ(w.line.bottom + 8, w.ok.top);
    EXPECT_EQ(232, w.ok.right);
    EXPECT_EQ(240, w.client.right);
    EXPECT_EQ(w.ok.bottom + 8, w.client.bottom);

    // Escape: closed without applying.
    reset();
    // The reset just before is needed by the watcher as well as by the counts: it takes the dialog
    // as ready once a page has been activated, and an activation left over from the first dialog
    // would satisfy that too early.
    tCONFIGWATCH esc = {L"Configure Test Surface", 0, true, stats, setApply};
    watcher = CreateThread(nullptr, 0, WatchConfigure, &esc, 0, nullptr);
    // The result is S_OK for Escape as it was for OK. It says that the dialog was shown, not that
    // the values were taken; the number of applies tells the two apart.
    EXPECT_EQ(S_OK, ExtCtl_ConfigureDriver(nullptr, 0));
    WaitForSingleObject(watcher, 30000);
    CloseHandle(watcher);
    EXPECT_TRUE(esc.seen);
    EXPECT_EQ(0, Stats().nPageApplies);

    // No page, no device: nothing to show.
    reset();
    // Device 1 is the slow driver, which offers no page, and there is no device 5. Both give 1 and
    // return at once, so no watcher is needed here.
    EXPECT_EQ(1, ExtCtl_ConfigureDriver(nullptr, 1));
    EXPECT_EQ(1, ExtCtl_ConfigureDriver(nullptr, 5));
    EXPECT_EQ(0, Stats().nPageActivates);
}

TEST_F(ExtCtlTest, ADriverThatFaultsIsDisabledWithOneMessageAndTheOthersGoOn)
{
    // The faulting driver comes first on purpose: the events reach the drivers in turn, and the
    // good one behind it shows that the fault does not end the round.
    Start({&CLSID_TestDriverFaulting, &CLSID_TestDriverGood});
    ASSERT_EQ(2, ExtCtl_GetDeviceCount());
    // Messages from the start are dropped, so what is counted below comes from the events that
    // follow, beginning with the new track.
    boxes.clear();
    tTRACK* t = AddTrack();
    ASSERT_NE(nullptr, t);
    // Three changes give a faulting driver three chances to fault. A driver that was still being
    // called after its first fault would leave more than one message.
    for (float v : {0.5f, 0.25f, 0.125f})
        t->pParamSet->SetValue(PARAM_VOLUME_STATIC, 0, 0, v);
    EXPECT_EQ(1u, boxes.size()) << "one message, not one a change";
    const tTESTDRIVERSTATS s = Stats();
    // The count is a lower bound because adding the track may itself have sent events; the three
    // fader moves are the least the good driver must have heard.
    EXPECT_GE(s.nObjectEvents, 3) << "the driver after the faulting one still hears every change";
    EXPECT_EQ(t, s.pLastObject);
}

TEST_F(ExtCtlTest, ADriverMovesAFaderAndAMuteAndEachIsAnUndoStep)
{
    Start({&CLSID_TestDriverGood});
    tTRACK* a = AddTrack();
    tTRACK* b = AddTrack();
    ASSERT_TRUE(a && b);
    // From the driver's own thread the change waits for the user-interface thread.
    ASSERT_EQ(S_OK, move(1, 0.5333333f, 1));
    // The export takes the track's place, the position and the number of moves. It has returned,
    // but no message has been pumped since, so the request is still waiting and the fader stands
    // at its default.
    EXPECT_EQ(1.0f, Volume(b)) << "nothing changes on the driver's thread";
    ASSERT_TRUE(PumpUntil([&] { return fabsf(Volume(b) - 0.31622777f) < 1e-4f; }, 10000));
    EXPECT_EQ(1.0f, Volume(a)) << "only the addressed track moved";
    ASSERT_EQ(S_OK, mute(0, 1));
    ASSERT_TRUE(PumpUntil([&] { return (a->dwFlags & TRKF_MUTE) != 0; }, 10000));
    // The fader is an undo step; the mute is a switch outside undo, as the header's button is.
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
    // Undo has made the track objects again, so the old pointers must not be used any more. The
    // mute came after the fader, yet one undo took back the fader: that is what shows the mute
    // made no step of its own.
    a = TrackAt(0);
    b = TrackAt(1);
    EXPECT_EQ(1.0f, Volume(b));
    EXPECT_NE(0u, a->dwFlags & TRKF_MUTE);
    ASSERT_EQ(NK_S_OK, mute(0, 0));
    ASSERT_TRUE(PumpUntil([&] { return (a->dwFlags & TRKF_MUTE) == 0; }, 10000));
    // A track that is not there is refused.
    EXPECT_EQ(static_cast<HRESULT>(EXTCTL_E_NOOBJECT), move(5, 0.5f, 1));
}

TEST_F(ExtCtlTest, ABurstOfFaderMovesFromADriverRunsOnceWithTheLastValue)
{
    Start({&CLSID_TestDriverGood});
    tTRACK* t = AddTrack();
    ASSERT_NE(nullptr, t);
    // Setting the value straight on the parameter set makes no undo step. It gives the undo below
    // a value to return to that is neither the default nor any end of the burst.
    t->pParamSet->SetValue(PARAM_VOLUME_STATIC, 0, 0, 0.5f);
    // Thirty moves up to the unity mark, sent faster than the user-interface thread runs them.
    ASSERT_EQ(S_OK, move(0, 0.7777778f, 30));
    // No messages are pumped between the thirty requests and this line, so they all still stand in
    // the queue. They are merged when they are run, not when they are posted.
    EXPECT_EQ(30, ExtCtlState_PendingCount());
    ASSERT_TRUE(PumpUntil([&] { return ExtCtlState_PendingCount() == 0; }, 10000));
    EXPECT_NEAR(1.0f, Volume(t), 1e-4) << "the last of the thirty";
    // A single undo has to reach 0.5. If the moves had been recorded one by one, it would stop at
    // the twenty-ninth position instead.
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
    EXPECT_NEAR(0.5f, Volume(TrackAt(0)), 1e-4) << "one undo step for the burst";
}

TEST_F(ExtCtlTest, TheProjectsChangesMoveTheDriverBack)
{
    Start({&CLSID_TestDriverGood});
    tTRACK* t = AddTrack();
    ASSERT_NE(nullptr, t);
    t->pParamSet->SetValue(PARAM_VOLUME_STATIC, 0, 0, 0.5f);
    // The statistics are read straight after the change without pumping: the host tells the
    // drivers within the call that changes the project.
    tTESTDRIVERSTATS s = Stats();
    EXPECT_EQ(t, s.pLastObject);
    // Drivers are given positions on a scale whose top is +12 dB, so the expected value is worked
    // out with 12, not with the 6 of the law's own test.
    EXPECT_NEAR(ExtCtl_GainToFader(0.5f, 12.0f), s.fLastVolume, 1e-5);
    ASSERT_EQ(NK_S_OK, Track_SetFlags(t, TRKF_MUTE, TRKF_MUTE));
    EXPECT_EQ(static_cast<uint32_t>(EXTCTLS_MUTE), Stats().dwLastState & EXTCTLS_MUTE);
    // While control is off the driver hears no changes, and none is replayed when it comes back on.
    ExtCtl_Enable(0);
    // The count is taken after switching off and compared after switching on, so it covers both
    // the change that is made meanwhile and any replay at the moment control returns.
    const int32_t before = Stats().nObjectEvents;
    t->pParamSet->SetValue(PARAM_VOLUME_STATIC, 0, 0, 0.25f);
    ExtCtl_Enable(1);
    EXPECT_EQ(before, Stats().nObjectEvents);
}

TEST_F(ExtCtlTest, TheTransportsPollTicksReachTheDriversWhilePlayingAndSuspendedControlHearsNoChanges)
{
    Start({&CLSID_TestDriverGood});
    ASSERT_EQ(NK_S_OK, Transport_Play(project, 0, 60 * kSecondUnits, -1, -1, 0, 1.0));
    // The count starts after playback has begun, so ticks from the start itself do not matter;
    // three more show that they keep coming.
    const int32_t before = Stats().nPollTicks;
    ASSERT_TRUE(PumpUntil([&] { return Stats().nPollTicks >= before + 3; }, 20000));
    ASSERT_EQ(NK_S_OK, Transport_StopPlayback(project, -1, -1));
    // A project switch suspends control: the changes made meanwhile are not sent.
    tTRACK* t = AddTrack();
    ASSERT_NE(nullptr, t);
    // Taken after the track was added, because that may have sent events of its own. Unlike in the
    // test before, control stays enabled here and is only suspended.
    const int32_t events = Stats().nObjectEvents;
    ExtCtl_SetSuspended(1);
    EXPECT_NE(0u, ExtCtl_GetFlags() & EXTCTLF_SUSPENDED);
    t->pParamSet->SetValue(PARAM_VOLUME_STATIC, 0, 0, 0.5f);
    ExtCtl_SetSuspended(0);
    EXPECT_EQ(events, Stats().nObjectEvents);
    t->pParamSet->SetValue(PARAM_VOLUME_STATIC, 0, 0, 0.25f);
    // One change of the fader is exactly one event. A total of one more than before therefore also
    // shows that the change made under suspension was dropped and not kept for later.
    EXPECT_EQ(events + 1, Stats().nObjectEvents);
}

TEST_F(ExtCtlTest, DriversRunTransportAndCommandsOnTheUserInterfaceThread)
{
    Start({&CLSID_TestDriverGood});
    // Each row holds the command's name, the answer the driver gets and the operation the view
    // should be asked for. An operation of 0 marks a name that is not known, for which nothing is
    // posted.
    struct {
        const wchar_t* name;
        HRESULT result;
        int32_t op;
    } const rows[] = {
        {L"Transport.Play", S_OK, EXTCTLVIEW_PLAY},
        {L"Transport.ToggleLoop", S_OK, EXTCTLVIEW_TOGGLELOOP},
        {L"Transport.Rec", S_OK, EXTCTLVIEW_RECORD},
        {L"Transport.NoSuchCommand", S_FALSE, 0},
    };
    for (const auto& r : rows) {
        g_ViewOps.clear();
        EXPECT_EQ(r.result, command(r.name)) << r.name;
        // For an unknown name there is nothing to wait for, and waiting would run into the full
        // ten seconds.
        if (!r.op)
            continue;
        EXPECT_TRUE(g_ViewOps.empty()) << "not on the driver's thread";
        ASSERT_TRUE(PumpUntil([&] { return !g_ViewOps.empty(); }, 10000)) << r.name;
        EXPECT_EQ(r.op, g_ViewOps[0]) << r.name;
    }
    g_ViewOps.clear();
    ASSERT_EQ(S_OK, transportReq(EXTCTLT_PLAY));
    ASSERT_TRUE(PumpUntil([&] { return !g_ViewOps.empty(); }, 10000));
    EXPECT_EQ(EXTCTLVIEW_PLAY, g_ViewOps[0]);
    // After shutdown a late request is dropped.
    ASSERT_EQ(S_OK, command(L"Transport.Stop"));
    // The command was accepted with S_OK but has not run, since nothing was pumped after it.
    // Shutting down at this point leaves a request with no host to serve it.
    ExtCtl_Shutdown();
    g_ViewOps.clear();
    // Fifty milliseconds of pumping give a message that was still posted the chance to be
    // delivered; without them the empty list would prove nothing.
    PumpFor(50);
    EXPECT_TRUE(g_ViewOps.empty());
}

TEST_F(ExtCtlTest, TheCommandTableWalksItsGroupsAndRefusesCursorsOutside)
{
    // Control is started without drivers. The host and its command table are there all the same,
    // and no driver can add requests of its own.
    Start({});
    IExtControlCommands* c = nullptr;
    ASSERT_EQ(S_OK, ExtCtl_GetHost()->QueryInterface(IID_IExtControlCommands, reinterpret_cast<void**>(&c)));
    tEXTCTLCMDCURSOR cur = {};
    tEXTCTLCMDINFO info = {};
    int32_t next = 0, groups = 0;
    // The number 1 asks for whole groups, where 2 asks for single commands. The cursor is filled
    // in by the call and carries the place from one call to the next.
    HRESULT hr = c->GetFirst(&cur, 1, &info, &next, 1);
    EXPECT_EQ(3, info.nId);
    EXPECT_STREQ(L"Project", info.pszName);
    while (hr == S_OK) {
        ++groups;
        // The name was allocated for the caller with the COM task allocator, so it is freed here.
        // The structure is then cleared before it is used again, so no freed pointer stays in it.
        CoTaskMemFree(info.pszName);
        info = {};
        // The last group still returns S_OK, with next at 0. The walk therefore ends on next,
        // after the group has been counted.
        if (!next)
            break;
        hr = c->GetNext(&cur, 1, &info, &next, 1);
    }
    EXPECT_EQ(12, groups);
    // Groups and commands both count from 1. With twelve groups, 0 and 13 lie just outside; inside
    // group 1 the commands 0 and 10 do. Each must be refused before anything runs.
    tEXTCTLCMDCURSOR bad[] = {{0, 1}, {13, 1}, {1, 0}, {1, 10}};
    for (const tEXTCTLCMDCURSOR& b : bad)
        EXPECT_EQ(static_cast<HRESULT>(EXTCTL_E_NOOBJECT), c->Execute(&b, 0)) << b.nGroup << "," << b.nCommand;
    // The lookup by name fills the cursor, and asking for the full name at that cursor must lead
    // back to the same text, which ties the two directions of the table together.
    ASSERT_TRUE(ExtCtlCmd_Find(L"Options.Metronome", &cur));
    ASSERT_EQ(S_OK, c->GetInfo(&cur, 2, &info, 1));
    EXPECT_STREQ(L"Options.Metronome", info.pszName);
    CoTaskMemFree(info.pszName);
    c->Release();
}

// The state object as a driver on the user-interface thread sees it, over a project with buses.
class ExtCtlStripTest : public ExtCtlTest {
protected:
    void SetUp() override
    {
        ExtCtlTest::SetUp();
        // The counts are set before the switch because the bus strips are made from them. Control
        // starts last, so the drivers find the finished strips: a master, two buses and one effect
        // strip.
        project->audio.nBusCount = 2;
        project->audio.nFxCount = 1;
        ASSERT_TRUE(NK_SUCCEEDED(BusModel_SwitchProject(project, nullptr)));
        Start({&CLSID_TestDriverGood});
        // The call hands over a counted reference, kept for the whole test and given back in
        // TearDown before control is shut down.
        ASSERT_EQ(S_OK, ExtCtl_GetHost()->QueryService(IID_IExtControlState, reinterpret_cast<void**>(&state)));
    }
    void TearDown() override
    {
        if (state)
            state->Release();
        ExtCtlTest::TearDown();
    }
    // Every object of the walk with the flags: its class word and name.
    std::vector<std::pair<uint32_t, std::wstring>> WalkAll(uint32_t flags)
    {
        std::vector<std::pair<uint32_t, std::wstring>> out;
        tEXTCTLOBJREF cur = {};
        tEXTCTLSTRIPINFO info = {};
        void* next = nullptr;
        // First fills the cursor with the object it describes and puts the one after it into next.
        // The name bit is added here, so callers pass just the classes they want.
        HRESULT hr = state->First(&cur, 1, &info, &next, flags | EXTCTLA_NAME);
        while (hr == S_OK && cur.pObject) {
            // The name is copied before it is freed. An object without a name gives an empty
            // string instead of a null pointer that std::wstring could not take.
            out.push_back({info.dwClass, info.pszName ? info.pszName : L""});
            CoTaskMemFree(info.pszName);
            // Clearing the structure keeps the pointer that was just freed from being taken for a
            // new name if the next object has none.
            info = {};
            if (!next)
                break;
            hr = state->Next(&cur, 1, &info, &next, flags | EXTCTLA_NAME);
        }
        return out;
    }
    // Whether the driver heard an object event of that kind, mask and sub-code for the object (and
    // the item, when given), waiting for the driver's thread.
    bool Heard(int32_t kind, uint32_t mask, uint32_t subCode, const void* object, const void* item = nullptr)
    {
        // Looks through the notices kept since the last reset, not just those after this call, so
        // a matching notice from earlier in the test satisfies it too. Use a sub-code and object
        // that the test has not caused before when the moment matters.
        return PumpUntil([&] {
            const tTESTDRIVERSTATS s = Stats();
            // The counter may run past the 32 entries that are looked at here, so the loop is
            // bounded by both.
            for (int32_t i = 0; i < s.nNotices && i < 32; ++i) {
                const auto& n = s.notices[i];
                if (n.nKind == kind && n.dwMask == mask && n.dwSubCode == subCode && n.pObject == object &&
                    (!item || n.pItem == item))
                    return true;
            }
            return false;
        }, 10000);
    }
    // The project's first video track: undo makes tracks anew.
    tTRACK* VideoTrack()
    {
        // The list is searched afresh at each call. A pointer from before an undo leads to an
        // object that is no longer in the project.
        tNKLIST* l = Project_GetTracks(project);
        for (int32_t i = 0; l && i < l->nCount; ++i)
            if (static_cast<tTRACK**>(l->pItems)[i]->nType == TRACKTYPE_VIDEO)
                return static_cast<tTRACK**>(l->pItems)[i];
        return nullptr;
    }
    // A failed ASSERT leaves only this helper; the calling test goes on, with the failure
    // recorded.
    void Undo() { ASSERT_EQ(NK_S_OK, UndoHistory_Run(project, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr)); }
    // The automation words set the object's state and writing mode and read back (off keeps the
    // mode); the set ends in write state, touch mode.
    void ExpectAutomationWords(void* object, CParamSet* set)
    {
        tEXTCTLOBJREF cur = {object, nullptr, 0, nullptr};
        // The order of the rows matters. The second sets latch mode, and the third switches
        // automation off and still expects latch, which shows that off leaves the mode alone. The
        // last row leaves the object in write state and touch mode, which the touch checks of the
        // callers depend on.
        struct {
            uint32_t word;
            int32_t state, mode;
            uint32_t back;
        } const modes[] = {{0x1, AUTOSTATE_READ, AUTOWRITE_TOUCH, 1}, {0x8, AUTOSTATE_WRITE, AUTOWRITE_LATCH, 8},
                           {0x0, AUTOSTATE_OFF, AUTOWRITE_LATCH, 0}, {0x4, AUTOSTATE_WRITE, AUTOWRITE_TOUCH, 4}};
        for (const auto& m : modes) {
            tEXTCTLSTRIPINFO info = {};
            info.dwAutomation = m.word;
            EXPECT_EQ(S_OK, state->Set(&cur, 1, &info, EXTCTLA_AUTOMATION)) << m.word;
            EXPECT_EQ(m.state, set->m_nAutomationState) << m.word;
            EXPECT_EQ(m.mode, set->m_nWriteMode) << m.word;
            tEXTCTLSTRIPINFO back = {};
            ASSERT_EQ(S_OK, state->Get(&cur, 1, &back, EXTCTLA_AUTOMATION));
            EXPECT_EQ(m.back, back.dwAutomation) << m.word;
        }
        // The last row has already set the word 0x4, so giving it again must be answered with "no
        // change" instead of a plain success.
        tEXTCTLSTRIPINFO same = {};
        same.dwAutomation = 0x4;
        EXPECT_EQ(static_cast<HRESULT>(EXTCTL_S_NOCHANGE), state->Set(&cur, 1, &same, EXTCTLA_AUTOMATION));
    }
    // Reads the gain of the channel with bit 1, the strip's first. A reading of -1 cannot be a
    // gain, so it shows a call that wrote nothing.
    static double Level(tMIXERSTRIP* s)
    {
        double level = -1.0;
        s->pEngine->GetLevel(1, &level);
        return level;
    }
    IExtControlState* state = nullptr;
};

TEST_F(ExtCtlStripTest, TheWalkGivesTracksThenTheMasterBusesEffectsPortsAndTheVideoOutput)
{
    tTRACK* t = AddTrack();
    ASSERT_NE(nullptr, t);
    const auto walk = WalkAll(EXTCTLC_AUDIOTRACK | EXTCTLC_STRIPS | EXTCTLC_VIDEOOUT);
    // Six is the least the walk can hold: one track, the master, two buses, one effect strip and
    // the video output. Output ports depend on the machine, so they may add to it.
    ASSERT_GE(walk.size(), 6u);
    EXPECT_EQ(uint32_t(EXTCTLC_AUDIOTRACK), walk[0].first);
    EXPECT_EQ(std::wstring(t->pszName ? t->pszName : L"Aud1"), walk[0].second);
    const std::pair<uint32_t, std::wstring> strips[] = {
        {EXTCTLC_MASTER, L"Master"}, {EXTCTLC_BUS, L"Bus A"}, {EXTCTLC_BUS, L"Bus B"}, {EXTCTLC_FX, L"FX 1"}};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(strips[i], walk[i + 1]) << i;
    // What stands between the fixed strips and the last entry must be output ports. On a machine
    // with none, the walk has six entries and this loop has nothing to check.
    for (size_t i = 5; i + 1 < walk.size(); ++i)
        EXPECT_EQ(uint32_t(EXTCTLC_OUTPUTPORT), walk[i].first) << i;
    EXPECT_EQ(uint32_t(EXTCTLC_VIDEOOUT), walk.back().first);
    EXPECT_EQ(L"Vid Bus", walk.back().second);
    // Classes not asked for are skipped.
    EXPECT_EQ(uint32_t(EXTCTLC_MASTER), WalkAll(EXTCTLC_STRIPS)[0].first);
    EXPECT_TRUE(WalkAll(EXTCTLC_VIDEOTRACK).empty());
}

TEST_F(ExtCtlStripTest, ABusFaderMuteAndSoloMoveFromTheSurfaceAndTheFaderIsAnUndoStep)
{
    // Strips of a kind are numbered from 1, so this is Bus A. A track's sends are counted from 0,
    // which is why bus 2 is send 1 in the next test.
    tMIXERSTRIP* bus = BusModel_FindStrip(project, STRIPKIND_BUS, 1);
    ASSERT_TRUE(bus && bus->pEngine);
    tEXTCTLOBJREF cur = {bus, nullptr, 0, nullptr};
    tEXTCTLSTRIPINFO info = {};
    info.fVolume = 0.5333333f;   // -10 dB
    ASSERT_EQ(S_OK, state->Set(&cur, 1, &info, EXTCTLA_VOLUME));
    EXPECT_NEAR(0.31622777, Level(bus), 1e-4);
    EXPECT_EQ(static_cast<HRESULT>(EXTCTL_S_NOCHANGE), state->Set(&cur, 1, &info, EXTCTLA_VOLUME))
        << "the same position again changes nothing";
    info.dwState = EXTCTLS_MUTE | EXTCTLS_SOLO | EXTCTLS_POSTFADERFX;
    ASSERT_EQ(S_OK, state->Set(&cur, 1, &info, EXTCTLA_STATE));
    EXPECT_EQ(S_OK, bus->pEngine->IsMuted());
    EXPECT_EQ(S_OK, bus->pEngine->IsSolo());
    tEXTCTLSTRIPINFO back = {};
    ASSERT_EQ(S_OK, state->Get(&cur, 1, &back, EXTCTLA_STATE | EXTCTLA_VOLUME | EXTCTLA_TEXTS | EXTCTLA_OUTPUT));
    // Just the two bits that matter are compared, as the strip may report others of its own.
    EXPECT_EQ(uint32_t(EXTCTLS_MUTE | EXTCTLS_SOLO), back.dwState & (EXTCTLS_MUTE | EXTCTLS_SOLO));
    EXPECT_NEAR(0.5333333f, back.fVolume, 1e-4);
    ASSERT_NE(nullptr, back.pszText);
    // The text is the level in decibels with one decimal: position 0.5333333 is gain 0.3162, and
    // 20 * log10 of that is -10.0.
    EXPECT_STREQ(L"-10.0", back.pszText);
    CoTaskMemFree(back.pszText);
    EXPECT_EQ(static_cast<void*>(BusModel_GetMasterStrip(project)), back.pOutput) << "a bus feeds the master";
    // One undo brings the fader back although the mute and solo were set after it, so those
    // switches made no step on the undo stack.
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
    EXPECT_NEAR(1.0, Level(BusModel_FindStrip(project, STRIPKIND_BUS, 1)), 1e-6);
    // A reset brings the fader home and clears the switches.
    bus = BusModel_FindStrip(project, STRIPKIND_BUS, 1);
    // The strip is looked up again after the undo, and the cursor has to follow, since it holds
    // the strip's address.
    cur.pObject = bus;
    info = {};
    info.fVolume = 0.3f;
    ASSERT_EQ(S_OK, state->Set(&cur, 1, &info, EXTCTLA_VOLUME));
    info.dwState = EXTCTLS_RESET;
    ASSERT_EQ(S_OK, state->Set(&cur, 1, &info, EXTCTLA_STATE));
    EXPECT_NEAR(1.0, Level(bus), 1e-6);
    EXPECT_NE(S_OK, bus->pEngine->IsMuted());
}

TEST_F(ExtCtlStripTest, ATrackSendsToABusAndItsAutomationModeFollowsTheSurface)
{
    tTRACK* t = AddTrack();
    ASSERT_NE(nullptr, t);
    tMIXERSTRIP* bus = BusModel_FindStrip(project, STRIPKIND_BUS, 2);
    tEXTCTLOBJREF cur = {t, nullptr, 0, nullptr};
    tEXTCTLSTRIPINFO info = {};
    // A send is set through the track's own strip record: the target names the bus, and
    // dwSendFlags says which part of the send is meant, here its level.
    info.pSendTarget = bus;
    info.dwSendFlags = EXTCTLA_VOLUME;
    info.fSendLevel = 0.5333333f;
    info.dwSendState = 0x1000;   // off
    ASSERT_EQ(S_OK, state->Set(&cur, 1, &info, EXTCTLA_SEND | EXTCTLA_STATIC));
    EXPECT_NEAR(0.31622777f, t->pParamSet->GetValue(PARAM_BUSSEND_STATIC, 1), 1e-4) << "bus B's send";
    EXPECT_EQ(0u, t->block.audio.aBusSends[1].dwState & 1);
    tEXTCTLSTRIPINFO back = {};
    back.pSendTarget = bus;
    ASSERT_EQ(S_OK, state->Get(&cur, 1, &back, EXTCTLA_SEND | EXTCTLA_STATIC | EXTCTLA_NAME));
    EXPECT_EQ(4u | 1024u, back.dwSendKind);
    EXPECT_EQ(0x1000u, back.dwSendState);
    // The position is taken to a gain and back with the +12 dB scale, so the check covers the
    // level a driver reads and the law it would apply to it.
    EXPECT_NEAR(0.5333333f, ExtCtl_GainToFader(ExtCtl_FaderToGain(back.fSendLevel, 12.0f), 12.0f), 1e-4);
    ASSERT_NE(nullptr, back.pszSendName);
    EXPECT_STREQ(L"Bus B", back.pszSendName);
    CoTaskMemFree(back.pszSendName);
    CoTaskMemFree(back.pszName);
    info.dwSendFlags = 0;
    info.dwSendState = 0;
    ASSERT_EQ(S_OK, state->Set(&cur, 1, &info, EXTCTLA_SEND | EXTCTLA_STATIC));
    EXPECT_EQ(1u, t->block.audio.aBusSends[1].dwState & 1) << "switched on";
    // A send to what is not a bus or an effect is refused.
    info.pSendTarget = t;
    // The track itself is offered as a target. It is an object of the project but neither a bus
    // nor an effect strip, so the answer is "no change" and not the "no object" of an unknown
    // address.
    EXPECT_EQ(static_cast<HRESULT>(EXTCTL_S_NOCHANGE), state->Set(&cur, 1, &info, EXTCTLA_SEND));
    // This also leaves the track in write state with touch mode, and the touches below are made in
    // that state.
    ExpectAutomationWords(t, t->pParamSet);
    // With the fader or the pan the automation bit touches that control and moves nothing.
    const float volume = t->pParamSet->GetValue(PARAM_VOLUME, 0);
    for (const auto& [control, type] : {std::pair{EXTCTLA_VOLUME, PARAM_VOLUME}, std::pair{EXTCTLA_PAN, PARAM_PAN}}) {
        info = {};
        // A position is given on purpose although only the touch is meant. If the touch bit did
        // not take precedence, the fader would move to 0.1 and the comparison after the loop would
        // fail.
        info.fVolume = 0.1f;
        // The top bit is the touch. Together with a control's flag it says "held", and the same
        // call with the bit clear says "let go"; without a control's flag the word sets the
        // automation state instead.
        info.dwAutomation = 0x80000000u;
        ASSERT_EQ(S_OK, state->Set(&cur, 1, &info, EXTCTLA_AUTOMATION | control)) << type;
        EXPECT_TRUE(ParamSet_IsTouched(t->pParamSet, type, 0)) << type;
        EXPECT_TRUE(Heard(1, EXTCTL_CHANGED, control == EXTCTLA_VOLUME ? 0xA0000u : 0x120000u, t)) << type;
        info.dwAutomation = 0;
        ASSERT_EQ(S_OK, state->Set(&cur, 1, &info, EXTCTLA_AUTOMATION | control)) << type;
        EXPECT_FALSE(ParamSet_IsTouched(t->pParamSet, type, 0)) << type;
    }
    EXPECT_FLOAT_EQ(volume, t->pParamSet->GetValue(PARAM_VOLUME, 0));
}

TEST_F(ExtCtlStripTest, ADriverAddsAndRemovesBusesWithUndoAndTheVideoOutputIsReadOnly)
{
    tEXTCTLOBJREF cur = {};
    tEXTCTLSTRIPINFO info = {};
    info.dwClass = EXTCTLC_BUS;
    ASSERT_EQ(S_OK, state->Add(&cur, 1, &info));
    EXPECT_EQ(3, BusModel_GetBusCount(project));
    // The project now has three buses, and the first is removed rather than the new one, so the
    // undo has to bring back a bus that was there before this test added any.
    cur.pObject = BusModel_FindStrip(project, STRIPKIND_BUS, 1);
    ASSERT_EQ(S_OK, state->Remove(1, &cur));
    EXPECT_EQ(2, BusModel_GetBusCount(project));
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
    // The undo returns to three, not two: adding and removing were separate steps, and just the
    // removal is taken back.
    EXPECT_EQ(3, BusModel_GetBusCount(project));
    // The master stays, and an object the project does not hold is refused.
    cur.pObject = BusModel_GetMasterStrip(project);
    EXPECT_EQ(static_cast<HRESULT>(EXTCTL_S_NOCHANGE), state->Remove(1, &cur));
    // The address of a local variable is not null but belongs to nothing in the project. The calls
    // have to find the object in the project's lists first and answer from that alone.
    int dummy = 0;
    cur.pObject = &dummy;
    EXPECT_EQ(static_cast<HRESULT>(EXTCTL_E_NOOBJECT), state->Remove(1, &cur));
    EXPECT_EQ(static_cast<HRESULT>(EXTCTL_E_NOOBJECT), state->Get(&cur, 1, &info, EXTCTLA_STATE));
    // The video output answers and takes nothing.
    void* next = nullptr;
    info = {};
    ASSERT_EQ(S_OK, state->First(&cur, 1, &info, &next, EXTCTLC_VIDEOOUT));
    EXPECT_EQ(uint32_t(EXTCTLC_VIDEOOUT), info.dwClass);
    EXPECT_EQ(1, info.nIdentity);
    info.dwState = EXTCTLS_MUTE;
    // Setting the video output succeeds and is ignored, unlike the refusals elsewhere that answer
    // "no change". The read after it shows that the mute was not kept.
    EXPECT_EQ(S_OK, state->Set(&cur, 1, &info, EXTCTLA_STATE));
    info = {};
    ASSERT_EQ(S_OK, state->Get(&cur, 1, &info, EXTCTLA_STATE));
    EXPECT_EQ(0u, info.dwState);
}

// A bus's and the master's own controls take the automation word, and with a control its touch
// bit: in write state a touch starts a write pass into the control's envelope and a release ends
// it, as a track's does; the static fader's touch holds both first trims in one step; no value
// moves; the centre is read, never touched.
TEST_F(ExtCtlStripTest, ABussAndTheMastersFaderAndPanAreTouchedAndReleasedForAutomation)
{
    // Counts the records on the undo stack, so the test can tell how many steps a touch has made
    // without undoing anything.
    auto steps = [&] { return UndoStack_GetRecordCount(UndoBuffer_GetUndoStack(Project_GetUndoManager(project))); };
    for (tMIXERSTRIP* s : {BusModel_FindStrip(project, STRIPKIND_BUS, 1), BusModel_GetMasterStrip(project)}) {
        ASSERT_NE(nullptr, s);
        // The strip itself holds no automation. Its track row owns the parameter set in which the
        // touches, the envelopes and the automation state are kept.
        CBusTrackRow* row = BusTrackRow_Get(s);
        ASSERT_NE(nullptr, row);
        CParamSet* set = row->GetParamSet();
        const int kind = s->nKind;
        tEXTCTLOBJREF cur = {s, nullptr, 0, nullptr};
        tEXTCTLSTRIPINFO info = {}, back = {};
        // Write state and touch mode, in which this ends, are what make a touch start a write pass
        // below; with automation off there would be no pass to check.
        ExpectAutomationWords(s, set);

        // Level and pan are noted before the touches and compared at the end, since each touch
        // below carries a fader position that must not be applied.
        const double level = Level(s);
        tNKPAN pan = {};
        s->pEngine->GetPan(&pan);
        // The pan mask chooses the axis: 0x3 means the left-right pan, 0x30 the front-back one,
        // and the fader needs no mask. Rows whose envelope is false simply skip that check; they
        // do not claim that no envelope is made.
        const struct {
            uint32_t control, mask;
            int32_t type;
            uint32_t notice;
            bool envelope;
        } controls[] = {{EXTCTLA_VOLUME, 0, PARAM_VOLUME, 0xA0000, true},
                        {EXTCTLA_PAN, 0x3, PARAM_PAN, 0x120000, true},
                        {EXTCTLA_PAN, 0x30, PARAM_SURROUNDY, 0x120000, false}};
        for (const auto& c : controls) {
            info = {};
            info.fVolume = 0.1f;
            info.dwPanMask = c.mask;
            info.dwAutomation = 0x80000000u;
            ASSERT_EQ(S_OK, state->Set(&cur, 1, &info, EXTCTLA_AUTOMATION | c.control)) << kind << " " << c.type;
            EXPECT_TRUE(ParamSet_IsTouched(set, c.type, 0)) << kind << " " << c.type;
            // The mode shows the pass: it is WRITING while the control is held and falls back to
            // WRITE on release, which is checked further down. The automation state itself does
            // not change between the two.
            EXPECT_EQ(PARAMMODE_WRITING, ParamSet_GetParamMode(set, c.type, 0)) << kind << " " << c.type;
            if (c.envelope) {
                EXPECT_NE(nullptr, ParamSet_FindEnvelope(set, c.type, 0)) << kind << " " << c.type;
            }
            EXPECT_TRUE(Heard(1, EXTCTL_CHANGED, c.notice, s)) << kind << " " << c.type;
            back = {};
            // The mask is an input of the read as well. It says which of the pan controls the
            // touch bit is asked about.
            back.dwPanMask = c.mask;
            ASSERT_EQ(S_OK, state->Get(&cur, 1, &back, EXTCTLA_AUTOMATION | c.control));
            // Compared whole, not masked: when a control is named, the word of a strip holds the
            // touch bit alone and not the automation state, which is 0x4 at this point.
            EXPECT_EQ(0x80000000u, back.dwAutomation) << kind << " " << c.type;
            info.dwAutomation = 0;
            ASSERT_EQ(S_OK, state->Set(&cur, 1, &info, EXTCTLA_AUTOMATION | c.control)) << kind << " " << c.type;
            EXPECT_FALSE(ParamSet_IsTouched(set, c.type, 0)) << kind << " " << c.type;
            EXPECT_EQ(PARAMMODE_WRITE, ParamSet_GetParamMode(set, c.type, 0)) << "the pass ended";
            // A second release finds nothing held. It must be told apart from the first, because a
            // release ends a pass and a repeated one may not end anything again.
            EXPECT_EQ(static_cast<HRESULT>(EXTCTL_S_NOCHANGE),
                      state->Set(&cur, 1, &info, EXTCTLA_AUTOMATION | c.control)) << "already let go";
            back = {};
            back.dwPanMask = c.mask;
            ASSERT_EQ(S_OK, state->Get(&cur, 1, &back, EXTCTLA_AUTOMATION | c.control));
            EXPECT_EQ(0u, back.dwAutomation);
        }
        info = {};
        // Mask 0x4 is the centre channel. Its value can be read, but there is nothing to hold, so
        // the touch is turned down.
        info.dwPanMask = 0x4;
        info.dwAutomation = 0x80000000u;
        EXPECT_EQ(static_cast<HRESULT>(EXTCTL_S_NOCHANGE), state->Set(&cur, 1, &info, EXTCTLA_AUTOMATION | EXTCTLA_PAN))
            << "the centre is not touched";
        EXPECT_FALSE(ParamSet_IsTouched(set, PARAM_CENTER, 0));

        // The count is taken only now, so the steps of the automatable controls above do not enter
        // into it.
        const uint32_t before = steps();
        info = {};
        info.dwAutomation = 0x80000000u;
        const uint32_t touchStatic = EXTCTLA_AUTOMATION | EXTCTLA_VOLUME | EXTCTLA_STATIC;
        ASSERT_EQ(S_OK, state->Set(&cur, 1, &info, touchStatic));
        EXPECT_TRUE(ParamSet_IsTouched(set, PARAM_VOLUME_STATIC, 0) && ParamSet_IsTouched(set, PARAM_VOLUME_STATIC, 1));
        EXPECT_FALSE(ParamSet_IsTouched(set, PARAM_VOLUME, 0));
        // The static fader stands for two trims, one for each channel, and both are held. They
        // have to share one step, or a single move of the fader would need two undos.
        EXPECT_EQ(before + 1, steps()) << "both trims in one step";
        info.dwAutomation = 0;
        ASSERT_EQ(S_OK, state->Set(&cur, 1, &info, touchStatic));
        EXPECT_FALSE(ParamSet_IsTouched(set, PARAM_VOLUME_STATIC, 0) || ParamSet_IsTouched(set, PARAM_VOLUME_STATIC, 1));

        EXPECT_DOUBLE_EQ(level, Level(s)) << "a touch moves nothing";
        tNKPAN after = {};
        s->pEngine->GetPan(&after);
        EXPECT_DOUBLE_EQ(pan.x, after.x);
        // A word of 0 without a control switches automation off, so the strip is not left in write
        // state.
        info = {};
        ASSERT_EQ(S_OK, state->Set(&cur, 1, &info, EXTCTLA_AUTOMATION));
        EXPECT_EQ(AUTOSTATE_OFF, set->m_nAutomationState);
    }
    // Output ports have no automation.
    tEXTCTLOBJREF port = {BusModel_GetOutputPort(project, 0), nullptr, 0, nullptr};
    // The port may be missing, as on a machine without an audio output. In that case there is
    // nothing to refuse and the check is left out.
    if (port.pObject) {
        tEXTCTLSTRIPINFO info = {};
        info.dwAutomation = 0x80000000u;
        EXPECT_EQ(static_cast<HRESULT>(EXTCTL_S_NOCHANGE), state->Set(&port, 1, &info, EXTCTLA_AUTOMATION | EXTCTLA_VOLUME));
    }
}

// The touch bits of the 5.1 master's pairs: a pair's static fader touches both its channels' levels;
// the automatable fader's touch is the front pair's alone; the values stay.
TEST_F(ExtCtlStripTest, TheSurroundMastersPairsTouchAndReleaseTheirFaders)
{
    // Mode 2 with six channels is 5.1. The change is finished by messages, not within the call, so
    // the test pumps until the mode has changed and a master strip is there again.
    ASSERT_TRUE(NK_SUCCEEDED(BusModel_SetMasterMode(project, 2, 6)));
    ASSERT_TRUE(PumpUntil([&] { return BusModel_GetMasterMode(project) == 2 && BusModel_GetMasterStrip(project); },
                          10000));
    tEXTCTLOBJREF cur = {};
    tEXTCTLSTRIPINFO info = {};
    void* next = nullptr;
    ASSERT_EQ(S_OK, state->First(&cur, 1, &info, &next, EXTCTLC_STRIPS));
    void* pairs[2] = {};
    // First has returned the master itself. The next two objects of the walk are its front and
    // rear pairs, and filling through a reference stores them in that order.
    for (void*& pair : pairs) {
        ASSERT_EQ(S_OK, state->Next(&cur, 1, &info, &next, EXTCTLC_STRIPS));
        pair = cur.pObject;
    }
    CBusTrackRow* row = BusTrackRow_Get(BusModel_GetMasterStrip(project));
    ASSERT_NE(nullptr, row);
    CParamSet* set = row->GetParamSet();
    auto touched = [&](int32_t type, int32_t index) { return ParamSet_IsTouched(set, type, index); };
    // Tells whether the static or the automatable fader of a pair is reported as held, depending
    // on whether the static flag is passed. It reads through the driver's interface, whereas
    // touched looks into the parameter set.
    auto bit = [&](void* pair, uint32_t flags) {
        tEXTCTLOBJREF ref = {pair, nullptr, 0, nullptr};
        tEXTCTLSTRIPINFO r = {};
        EXPECT_EQ(S_OK, state->Get(&ref, 1, &r, EXTCTLA_AUTOMATION | EXTCTLA_VOLUME | flags));
        return (r.dwAutomation & 0x80000000u) != 0;
    };
    double level = 0.0;
    BusModel_GetMasterStrip(project)->pEngine->GetLevel(0x10, &level);
    // Both pairs are written through cursors of their own, while the parameter set they touch is
    // the one of the master they belong to.
    tEXTCTLOBJREF front = {pairs[0], nullptr, 0, nullptr}, rear = {pairs[1], nullptr, 0, nullptr};
    info = {};
    info.fVolume = 0.1f;
    info.dwAutomation = 0x80000000u;
    const uint32_t touchStatic = EXTCTLA_AUTOMATION | EXTCTLA_VOLUME | EXTCTLA_STATIC;
    ASSERT_EQ(S_OK, state->Set(&rear, 1, &info, touchStatic));
    // The trims are numbered by channel: the front pair has 0 and 1, the rear pair 2 and 3. So the
    // rear touch must hold 2 and 3 and leave 0 alone.
    EXPECT_TRUE(touched(PARAM_VOLUME_STATIC, 2) && touched(PARAM_VOLUME_STATIC, 3)) << "both rear channels";
    EXPECT_FALSE(touched(PARAM_VOLUME_STATIC, 0));
    EXPECT_TRUE(bit(pairs[1], EXTCTLA_STATIC));
    EXPECT_FALSE(bit(pairs[0], EXTCTLA_STATIC));
    double after = 0.0;
    BusModel_GetMasterStrip(project)->pEngine->GetLevel(0x10, &after);
    EXPECT_DOUBLE_EQ(level, after) << "a touch moves nothing";
    // The same record is sent without the static flag. The touch bit is still set in it, so the
    // refusal comes from the control and not from the value.
    EXPECT_EQ(static_cast<HRESULT>(EXTCTL_S_NOCHANGE), state->Set(&rear, 1, &info, EXTCTLA_AUTOMATION | EXTCTLA_VOLUME))
        << "the rear pair has no automatable fader";
    ASSERT_EQ(S_OK, state->Set(&front, 1, &info, EXTCTLA_AUTOMATION | EXTCTLA_VOLUME));
    EXPECT_TRUE(touched(PARAM_VOLUME, 0));
    EXPECT_TRUE(bit(pairs[0], 0));
    // The rear pair still has its static fader held here. That must not show when the automatable
    // one is asked about.
    EXPECT_FALSE(bit(pairs[1], 0));

    info.dwAutomation = 0;
    ASSERT_EQ(S_OK, state->Set(&rear, 1, &info, touchStatic));
    ASSERT_EQ(S_OK, state->Set(&front, 1, &info, EXTCTLA_AUTOMATION | EXTCTLA_VOLUME));
    EXPECT_FALSE(touched(PARAM_VOLUME_STATIC, 2) || touched(PARAM_VOLUME_STATIC, 3) || touched(PARAM_VOLUME, 0));
    EXPECT_EQ(static_cast<HRESULT>(EXTCTL_S_NOCHANGE), state->Set(&rear, 1, &info, touchStatic)) << "already let go";
    // The master goes back to stereo by the same route, and the test waits for it, because the
    // mixer is kept from one test to the next.
    ASSERT_TRUE(NK_SUCCEEDED(BusModel_SetMasterMode(project, 1, 2)));
    ASSERT_TRUE(PumpUntil([&] { return BusModel_GetMasterMode(project) == 1; }, 10000));
}

// In 5.1 the master is followed by its four channel pairs, each a fader of its own channels with one
// undo step a move; the master's changes reach the pairs they touch.
TEST_F(ExtCtlStripTest, TheSurroundMastersChannelPairsAreWalkedAndMoveTheirOwnChannels)
{
    // Right after the master the stereo walk comes to the first bus. In 5.1 four pairs stand
    // between the two, which the table below spells out.
    ASSERT_EQ(uint32_t(EXTCTLC_BUS), WalkAll(EXTCTLC_STRIPS)[1].first) << "stereo: no pairs";
    ASSERT_TRUE(NK_SUCCEEDED(BusModel_SetMasterMode(project, 2, 6)));
    ASSERT_TRUE(PumpUntil([&] { return BusModel_GetMasterMode(project) == 2 && BusModel_GetMasterStrip(project); },
                          10000));
    const auto walk = WalkAll(EXTCTLC_STRIPS);
    ASSERT_GE(walk.size(), 6u);
    const std::pair<uint32_t, std::wstring> head[] = {{EXTCTLC_MASTER51, L"Master"}, {EXTCTLC_MASTER, L"Front"},
                                                      {EXTCTLC_MASTER, L"Rear"},     {EXTCTLC_MASTER, L"Center"},
                                                      {EXTCTLC_MASTER, L"LFE"},      {EXTCTLC_BUS, L"Bus A"}};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(head[i], walk[i]) << i;

    // The pairs as a driver holds them: their channel masks, and Previous back to the master.
    tMIXERSTRIP* master = BusModel_GetMasterStrip(project);
    tEXTCTLOBJREF cur = {};
    tEXTCTLSTRIPINFO info = {};
    void* next = nullptr;
    ASSERT_EQ(S_OK, state->First(&cur, 1, &info, &next, EXTCTLC_STRIPS));
    // The master's mask is the sum of its pairs' masks: 0x3 + 0x30 + 0x4 + 0x8 = 63, one bit for
    // each of the six channels.
    EXPECT_EQ(63u, info.dwPanMask) << "six channels";
    void* pairs[4] = {};
    // In the order of the walk: front, rear, centre, LFE. The centre and the LFE have a single
    // channel each but are offered in the same way as the true pairs.
    const uint32_t masks[] = {0x3, 0x30, 0x4, 0x8};
    for (int i = 0; i < 4; ++i) {
        info = {};
        ASSERT_EQ(S_OK, state->Next(&cur, 1, &info, &next, EXTCTLC_STRIPS));
        pairs[i] = cur.pObject;
        EXPECT_EQ(masks[i], info.dwPanMask) << i;
        // The number of channels is that of the whole master, six, even for a pair that covers two
        // of them or one; the mask tells which ones.
        EXPECT_EQ(6, info.nChannels);
    }
    info = {};
    // For Previous, next goes in as the object to describe and comes out as the one before it.
    // Starting at the front pair it must give the master.
    next = pairs[0];
    ASSERT_EQ(S_OK, state->Previous(&cur, 1, &info, &next, EXTCTLC_STRIPS));
    EXPECT_EQ(static_cast<void*>(master), next);

    // The rear pair's static fader moves both rear channels, once, and is one undo step.
    const int32_t before = Stats().nObjectEvents;
    tEXTCTLOBJREF rear = {pairs[1], nullptr, 0, nullptr};
    info = {};
    info.fVolume = 0.5333333f;   // -10 dB
    ASSERT_EQ(S_OK, state->Set(&rear, 1, &info, EXTCTLA_VOLUME | EXTCTLA_STATIC));
    // The master strip is fetched on each call instead of being captured, because the undo below
    // may make it anew.
    auto level = [&](uint32_t channel) {
        double v = -1.0;
        BusModel_GetMasterStrip(project)->pEngine->GetLevel(channel, &v);
        return v;
    };
    EXPECT_NEAR(0.31622777, level(0x10), 1e-4);
    EXPECT_NEAR(0.31622777, level(0x20), 1e-4);
    EXPECT_NEAR(1.0, level(0x1), 1e-6) << "the front pair stays";
    EXPECT_EQ(pairs[1], Stats().pLastObject) << "the driver hears of the pair it moved";
    EXPECT_GT(Stats().nObjectEvents, before);
    tEXTCTLSTRIPINFO back = {};
    ASSERT_EQ(S_OK, state->Get(&rear, 1, &back, EXTCTLA_VOLUME | EXTCTLA_STATIC | EXTCTLA_TEXTS));
    EXPECT_NEAR(0.5333333f, back.fVolume, 1e-4);
    // The second volume is the pair's other channel. Both read the same, as the one fader has
    // moved both.
    EXPECT_NEAR(0.5333333f, back.fVolume2, 1e-4);
    ASSERT_NE(nullptr, back.pszText);
    EXPECT_STREQ(L"-10.0", back.pszText);
    CoTaskMemFree(back.pszText);
    // The automatable fader is the front pair's alone; pairs take no pan.
    EXPECT_EQ(static_cast<HRESULT>(EXTCTL_S_NOCHANGE), state->Set(&rear, 1, &info, EXTCTLA_VOLUME));
    EXPECT_EQ(static_cast<HRESULT>(EXTCTL_S_NOCHANGE), state->Set(&rear, 1, &info, EXTCTLA_PAN));
    // One undo has to bring back both rear channels. The two refused calls just before changed
    // nothing and so must not have left a step in between.
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
    EXPECT_NEAR(1.0, level(0x10), 1e-6);
    EXPECT_NEAR(1.0, level(0x20), 1e-6);
    tEXTCTLOBJREF front = {pairs[0], nullptr, 0, nullptr};
    // The record still holds the position of -10 dB from the rear pair's move; here it goes to the
    // automatable fader through the front pair.
    ASSERT_EQ(S_OK, state->Set(&front, 1, &info, EXTCTLA_VOLUME));
    EXPECT_NEAR(0.31622777, level(0x2), 1e-4);
    EXPECT_NEAR(1.0, level(0x4), 1e-6) << "the centre stays";

    // A solo of the master (every channel) reaches the master and all four pairs.
    const int32_t solo = Stats().nObjectEvents;
    info = {};
    info.dwState = EXTCTLS_SOLO;
    tEXTCTLOBJREF centre = {pairs[2], nullptr, 0, nullptr};
    ASSERT_EQ(S_OK, state->Set(&centre, 1, &info, EXTCTLA_STATE));
    EXPECT_EQ(S_OK, BusModel_GetMasterStrip(project)->pEngine->IsSolo());
    // Five events are the least: one for the master and one for each of its four pairs. The order
    // is fixed too, with the last pair heard last, as the next line checks.
    EXPECT_GE(Stats().nObjectEvents, solo + 5);
    EXPECT_EQ(pairs[3], Stats().pLastObject) << "the last pair hears of it last";
    // Each pair names the output port it feeds.
    back = {};
    ASSERT_EQ(S_OK, state->Get(&rear, 1, &back, EXTCTLA_OUTPUT));
    // The master may have no port assigned for the rear channels. The lookup then gives a negative
    // number, and the pair has to report a null output instead.
    const int32_t port = BusModel_GetMasterOutputByMask(project, 0x30);
    EXPECT_EQ(port >= 0 ? static_cast<void*>(BusModel_GetOutputPort(project, port)) : nullptr, back.pOutput);

    // The mixer outlives the test: its master goes back as it was.
    info = {};
    // A cleared record means no solo, and it is sent through the same centre pair that switched
    // the solo on.
    ASSERT_EQ(S_OK, state->Set(&centre, 1, &info, EXTCTLA_STATE));
    info.fVolume = kUnityFader;
    ASSERT_EQ(S_OK, state->Set(&front, 1, &info, EXTCTLA_VOLUME));
    EXPECT_NEAR(1.0, level(0x1), 1e-6);
    // Back in stereo the pairs are gone: a driver's old pair is no object.
    ASSERT_TRUE(NK_SUCCEEDED(BusModel_SetMasterMode(project, 1, 2)));
    ASSERT_TRUE(PumpUntil([&] { return BusModel_GetMasterMode(project) == 1; }, 10000));
    // The driver still holds the address of a pair that no longer exists. It has to be refused on
    // the address alone, as the object behind it is gone.
    EXPECT_EQ(static_cast<HRESULT>(EXTCTL_E_NOOBJECT), state->Get(&rear, 1, &back, EXTCTLA_VOLUME));
}

// Ports and modes the record-input hook was given. Like g_ViewOps these stand outside the test,
// since the hooks are plain function pointers that cannot capture.
std::vector<std::pair<int32_t, int32_t>> g_RecordInputs;
std::vector<int32_t> g_MonitorModes;

// Input ports are offered as three strips each (both channels, first, second), and a track records
// from the one a driver routes it to.
TEST_F(ExtCtlStripTest, InputPortsAreStripsATracksRecordInputIsRoutedFrom)
{
    g_RecordInputs.clear();
    g_MonitorModes.clear();
    // The hooks in force are read first and added to, so the view hook set by the base fixture is
    // kept.
    tEXTCTLHOOKS h = ExtCtl_GetHooks();
    // Besides noting the call, the hook writes port and mode into the track. The read further down
    // finds the new input through these fields.
    h.pfnSetRecordInput = [](tTRACK* t, int32_t port, int32_t mode) -> NKRESULT {
        g_RecordInputs.push_back({port, mode});
        t->block.audio.nRecordPort = port;
        t->block.audio.nRecordChannel = mode;
        return NK_S_OK;
    };
    h.pfnSetInputMonitorMode = [](tTRACK*, int32_t mode) -> NKRESULT {
        g_MonitorModes.push_back(mode);
        return NK_S_OK;
    };
    ExtCtl_SetHooks(&h);
    for (int32_t port : {3, 5})
        ASSERT_EQ(S_OK, NkRecordPort_OpenTone(port, 48000, 2, 440.0, 0.25));
    // The strips were built before the two tone ports existed, so they are loaded again; without
    // this the model would have no input ports to offer.
    ASSERT_TRUE(NK_SUCCEEDED(BusModel_LoadStrips(project, STRIPLOAD_REBUILT)));
    ASSERT_EQ(2, BusModel_GetInputPortCount(project));
    const auto walk = WalkAll(EXTCTLC_PORTSTRIPS);
    // Two ports with three strips each make six. Strip i belongs to port i / 3, and i % 3 is the
    // record mode: 0 for both channels, 1 for the first, 2 for the second.
    ASSERT_EQ(6u, walk.size());
    wchar_t name[64] = {};
    BusModel_GetInputPort(project, 0)->GetName(name, 64);
    const std::wstring stereo = name;
    const std::pair<uint32_t, std::wstring> first[] = {
        {EXTCTLC_PORTSTRIP, stereo}, {EXTCTLC_PORTSTRIP, stereo + L" Left"}, {EXTCTLC_PORTSTRIP, stereo + L" Right"}};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(first[i], walk[i]) << i;
    std::vector<void*> strips;
    tEXTCTLOBJREF cur = {};
    tEXTCTLSTRIPINFO info = {};
    void* next = nullptr;
    ASSERT_EQ(S_OK, state->First(&cur, 1, &info, &next, EXTCTLC_PORTSTRIPS));
    strips.push_back(cur.pObject);
    // The identity is the port's own number, 3 here, and not its place in the list. The mask 3 is
    // both channels together.
    EXPECT_EQ(3, info.nIdentity);
    EXPECT_EQ(3u, info.dwPanMask);
    while (next) {
        info = {};
        ASSERT_EQ(S_OK, state->Next(&cur, 1, &info, &next, EXTCTLC_PORTSTRIPS));
        strips.push_back(cur.pObject);
    }
    ASSERT_EQ(6u, strips.size());
    EXPECT_EQ(5, info.nIdentity);
    EXPECT_EQ(2u, info.dwPanMask) << "the last: port 5's second channel";
    tEXTCTLOBJREF port = {strips[0], nullptr, 0, nullptr};
    EXPECT_EQ(static_cast<HRESULT>(EXTCTL_S_NOCHANGE), state->Set(&port, 1, &info, EXTCTLA_VOLUME));

    // The track's record input is the strip of its port and channels.
    tTRACK* t = AddTrack();
    ASSERT_NE(nullptr, t);
    t->block.audio.nRecordPort = 5;
    t->block.audio.nRecordChannel = 1;
    tEXTCTLOBJREF track = {t, nullptr, 0, nullptr};
    info = {};
    ASSERT_EQ(S_OK, state->Get(&track, 1, &info, EXTCTLA_INPUT | EXTCTLA_TEXTS));
    // Port 5 is the second port and channel 1 its first channel, so the strip is 1 * 3 + 1 = 4,
    // and the mask is that one channel.
    EXPECT_EQ(strips[4], info.pInput);
    EXPECT_EQ(1u, info.dwPanMask);
    EXPECT_EQ(3, info.nMonitorModes);
    EXPECT_EQ(0x1008u, info.dwInputClasses);
    ASSERT_NE(nullptr, info.pszMonitor);
    CoTaskMemFree(info.pszMonitor);
    // Routed to port 3's both channels, and monitored.
    info = {};
    info.pInput = strips[0];
    info.nMonitorMode = 1;
    ASSERT_EQ(S_OK, state->Set(&track, 1, &info, EXTCTLA_INPUT));
    // Mode 0 in the track stands for both channels, but a driver is told the mask 3 for them, as
    // the read below shows. The two numberings agree for single channels and differ here.
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{3, 0}}), g_RecordInputs);
    // The monitor mode is passed on only when the user's preference for input monitoring is on.
    // The test takes whichever setting it finds and expects a call or none accordingly.
    EXPECT_EQ(g_Prefs.recordInputMonitoring ? std::vector<int32_t>{1} : std::vector<int32_t>{}, g_MonitorModes);
    info = {};
    ASSERT_EQ(S_OK, state->Get(&track, 1, &info, EXTCTLA_INPUT));
    EXPECT_EQ(strips[0], info.pInput);
    EXPECT_EQ(3u, info.dwPanMask) << "both channels are reported as 3";
    // What is not a port strip routes nothing.
    info.pInput = t;
    info.nMonitorMode = 0x7fff;
    EXPECT_EQ(static_cast<HRESULT>(EXTCTL_S_NOCHANGE), state->Set(&track, 1, &info, EXTCTLA_INPUT));
    // The count is still the one from the routing before, so the refused call did not reach the
    // hook.
    EXPECT_EQ(1u, g_RecordInputs.size());

    // A routing rebuild makes the strips again and tells the driver the old ones went.
    NkRecordPort_Close(5);
    ASSERT_TRUE(NK_SUCCEEDED(BusModel_LoadStrips(project, STRIPLOAD_REBUILT)));
    ExtCtl_RefreshStrips();
    // Port 5 is closed, so the three strips of port 3 remain.
    EXPECT_EQ(3u, WalkAll(EXTCTLC_PORTSTRIPS).size());
    // The tone port is closed by hand, as it was opened by hand; it is not part of what TearDown
    // takes down.
    NkRecordPort_Close(3);
}

TEST(ExtCtlFxText, NamesScalesAndValueTextsAreThoseASurfaceShows)
{
    struct {
        const wchar_t* name;
        int32_t position;
        const wchar_t* shown;
    } const names[] = {
        {L"Zarn Chorus (Internal)", 0, L"Chorus"},
        {L"Didevevi Didevevi Flange", 0, L"Didevevi Flange"},
        {L"Quorvane Gate", 1, L"Gate"},
        {nullptr, 2, L"Insert 3"},
    };
    for (const auto& n : names) {
        wchar_t out[64];
        // The position is used only when there is no name. It counts from 0 while the text counts
        // from 1, so position 2 reads "Insert 3".
        ExtCtlFx_CleanName(n.name, n.position, out, 64);
        EXPECT_STREQ(n.shown, out);
    }
    // The smaller the value, the larger the factor, so what is shown stays in a handy range:
    // 0.0005 becomes 5, 0.05 and 0.5 and 5 become 50, 1500 becomes 150 and 20000 becomes 200.
    struct {
        float x, scale;
    } const scales[] = {{20000.0f, 0.01f}, {1500.0f, 0.1f}, {0.0005f, 10000.0f}, {0.05f, 1000.0f},
                        {0.5f, 100.0f},    {5.0f, 10.0f},   {50.0f, 1.0f}};
    for (const auto& c : scales)
        EXPECT_EQ(c.scale, ExtCtlFx_DisplayScale(c.x)) << c.x;
    // Type 2 is a fraction and loses decimals as it grows: three below 0.1, two from 0.1, one at
    // 10. Type 1 is a whole number and is cut, not rounded, so 3.7 gives 3. Type 3 is a switch,
    // and type 0 has no text.
    struct {
        uint32_t type;
        float x;
        const wchar_t* text;
    } const texts[] = {{2, 0.05f, L"0.050"}, {2, 0.1f, L"0.10"}, {2, 10.0f, L"10.0"}, {1, 3.7f, L"3"},
                       {3, 1.0f, L"True"},   {3, 0.0f, L"False"}, {0, 1.0f, L""}};
    for (const auto& c : texts) {
        wchar_t out[32];
        ExtCtlFx_ValueText(c.type, c.x, out, 32);
        EXPECT_STREQ(c.text, out) << c.type << " " << c.x;
    }
}

TEST_F(ExtCtlStripTest, ASurfaceWalksATracksEffectsAndMovesTheirParameters)
{
    tTRACK* t = AddTrack();
    ASSERT_NE(nullptr, t);
    // The order of the two calls is the order of the chain, so the gain is effect 0 and the
    // equaliser effect 1 in the checks below.
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(t, CLSID_NkGainPlugIn));
    ASSERT_EQ(NK_S_OK, TrackFx_AddByClsid(t, CLSID_NkEqPlugIn));
    tEXTCTLOBJREF cur = {t, nullptr, 0, nullptr};
    tEXTCTLFXINFO fx = {};
    void* next = nullptr;
    // The same interface serves three levels: 1 for strips, 2 for the effects of the strip in the
    // cursor, 3 for the parameters of the effect in the cursor. The call fills in pEffect.
    ASSERT_EQ(S_OK, state->First(&cur, 2, &fx, &next, EXTCTLFX_NAME));
    EXPECT_EQ(2u, fx.dwKind);
    EXPECT_EQ(0, fx.nIndex);
    EXPECT_EQ(CLSID_NkGainPlugIn, fx.clsid);
    ASSERT_NE(nullptr, fx.pszName);
    EXPECT_EQ(nullptr, wcsstr(fx.pszName, L" (Internal)"));
    CoTaskMemFree(fx.pszName);
    tFXCHAINENTRY* gain = static_cast<tFXCHAINENTRY*>(cur.pEffect);
    // What next holds is the chain entry itself, so a driver can keep it as an address. The entry
    // kept in gain is used for the parameters below.
    ASSERT_EQ(TrackFx_GetAt(t, 1), next);
    fx = {};
    ASSERT_EQ(S_OK, state->Next(&cur, 2, &fx, &next, 0));
    EXPECT_EQ(1, fx.nIndex);
    EXPECT_EQ(nullptr, next) << "the end of the chain";
    // The gain's parameter, shown in display units: 1.0 of 0..4 is 100 of 0..400, the neutral value.
    cur.pEffect = gain;
    tEXTCTLPARAMINFO param = {};
    ASSERT_EQ(S_OK, state->First(&cur, 3, &param, &next, EXTCTLFX_PLUGIN | EXTCTLFX_VALUETEXT));
    EXPECT_EQ(2u, param.dwType);
    // Drivers count parameters from 1, while the plug-in's own GetParam counts from 0. Parameter 1
    // here and GetParam(0) below are the same one.
    EXPECT_EQ(1, cur.nParam);
    EXPECT_FLOAT_EQ(100.0f, param.fValue);
    EXPECT_FLOAT_EQ(400.0f, param.fMax);
    // The two bits are 2 for a value in display units and 1 for a value at its default.
    EXPECT_EQ(3u, param.dwValueFlags);
    ASSERT_NE(nullptr, param.pszValue);
    // The text is in the plug-in's own units, 1.00, although the number beside it is 100 in
    // display units.
    EXPECT_STREQ(L"1.00", param.pszValue);
    CoTaskMemFree(param.pszValue);
    // Set back in the same units: 50 of 400 is 0.5.
    param.fValue = 50.0f;
    param.dwValueFlags = 2;
    ASSERT_EQ(S_OK, state->Set(&cur, 3, &param, EXTCTLFX_PLUGIN));
    MP_DATA v = 0;
    // The value is read from the plug-in itself, so the test does not rely on the host's reading
    // back what the host has set.
    gain->pMediaParams->GetParam(0, &v);
    EXPECT_FLOAT_EQ(0.5f, v);
    // A fraction of the range, and a value past the range held at its end.
    param.dwValueFlags = 4;
    // With flag 4 the value is a share of the range: 0.25 of 0..4 is 1.0.
    param.fValue = 0.25f;
    ASSERT_EQ(S_OK, state->Set(&cur, 3, &param, EXTCTLFX_PLUGIN));
    gain->pMediaParams->GetParam(0, &v);
    EXPECT_FLOAT_EQ(1.0f, v);
    param.dwValueFlags = 0;
    // Without flags the value is in the plug-in's own units, so 99 lies far past the maximum and
    // is held at 4.
    param.fValue = 99.0f;
    ASSERT_EQ(S_OK, state->Set(&cur, 3, &param, EXTCTLFX_PLUGIN));
    gain->pMediaParams->GetParam(0, &v);
    EXPECT_FLOAT_EQ(4.0f, v);
    // Removing an effect is an undo step; a cursor on a removed effect is refused.
    ASSERT_EQ(S_OK, state->Remove(2, &cur));
    EXPECT_EQ(1, TrackFx_GetCount(t));
    // The cursor still carries the removed entry. It has to be found missing from the track's
    // chain before it is looked into.
    EXPECT_EQ(static_cast<HRESULT>(EXTCTL_E_NOOBJECT), state->Get(&cur, 2, &fx, 0));
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(2, TrackFx_GetCount(TrackAt(0)));
    // Adding by class id appends; a class the lists do not hold is refused.
    cur = {TrackAt(0), nullptr, 0, nullptr};
    fx = {};
    fx.clsid = CLSID_NkGainPlugIn;
    ASSERT_EQ(S_OK, state->Add(&cur, 2, &fx));
    EXPECT_EQ(3, TrackFx_GetCount(TrackAt(0)));
    // A made-up class id that no plug-in has. The add answers "no change" and the chain keeps its
    // three effects.
    fx.clsid = GUID{0x12345678, 0x1, 0x2, {3, 3, 4, 4, 5, 5, 6, 6}};
    EXPECT_EQ(static_cast<HRESULT>(EXTCTL_S_NOCHANGE), state->Add(&cur, 2, &fx));
    EXPECT_EQ(3, TrackFx_GetCount(TrackAt(0)));
}

// A bus's effects as a surface sees them: walked with names and bypass, presets, parameters in
// display units, insert, replace and remove, each change on the bus's own chain with undo.
TEST_F(ExtCtlStripTest, ASurfaceWalksABussEffectsAndMovesTheirParameters)
{
    // This goes through the same steps as the track's test, but a bus keeps its effects in another
    // chain with other entries, so the walk, the units and the refusals are checked again.
    tMIXERSTRIP* bus = BusModel_FindStrip(project, STRIPKIND_BUS, 1);
    ASSERT_TRUE(bus && bus->pEngine);
    tEXTCTLOBJREF cur = {bus, nullptr, 0, nullptr};
    tEXTCTLFXINFO fx = {};
    void* next = nullptr;
    EXPECT_EQ(1, state->First(&cur, 2, &fx, &next, 0)) << "an empty chain";
    // The place -1 appends, so the gain is effect 0 and the equaliser 1. The latter is then
    // bypassed, and bit 0x200 of the state has to tell the two apart.
    ASSERT_EQ(NK_S_OK, BusFx_Insert(project, bus, CLSID_NkGainPlugIn, -1, 0, 0));
    ASSERT_EQ(NK_S_OK, BusFx_Insert(project, bus, CLSID_NkEqPlugIn, -1, 0, 0));
    ASSERT_EQ(NK_S_OK, BusFx_SetBypass(project, bus, 1, 1, 0));
    ASSERT_EQ(S_OK, state->First(&cur, 2, &fx, &next, EXTCTLFX_NAME | EXTCTLFX_PRESETS));
    EXPECT_EQ(2u, fx.dwKind);
    EXPECT_EQ(0, fx.nIndex);
    EXPECT_EQ(CLSID_NkGainPlugIn, fx.clsid);
    EXPECT_EQ(0u, fx.dwState & 0x200u);
    ASSERT_NE(nullptr, fx.pszName);
    EXPECT_EQ(nullptr, wcsstr(fx.pszName, L" (Internal)"));
    CoTaskMemFree(fx.pszName);
    // Kept as a plain address and never looked into. For a bus the test makes no assumption about
    // what a driver's effect pointer leads to.
    void* gain = cur.pEffect;
    ASSERT_NE(nullptr, next);
    fx = {};
    ASSERT_EQ(S_OK, state->Next(&cur, 2, &fx, &next, 0));
    EXPECT_EQ(1, fx.nIndex);
    EXPECT_EQ(CLSID_NkEqPlugIn, fx.clsid);
    EXPECT_EQ(0x200u, fx.dwState & 0x200u) << "bypassed";
    EXPECT_EQ(nullptr, next);
    // Back from the equaliser: it is described and the gain comes before it.
    fx = {};
    // Previous takes the object to describe in next, as it does for strips: the equaliser goes in,
    // its description comes back, and next is left on the gain.
    next = cur.pEffect;
    ASSERT_EQ(S_OK, state->Previous(&cur, 2, &fx, &next, EXTCTLC_BUS));
    EXPECT_EQ(1, fx.nIndex);
    EXPECT_EQ(gain, next);

    // The gain's parameter in display units, set back in them and as a fraction.
    cur.pEffect = gain;
    tEXTCTLPARAMINFO param = {};
    ASSERT_EQ(S_OK, state->First(&cur, 3, &param, &next, EXTCTLFX_PLUGIN | EXTCTLFX_VALUETEXT));
    EXPECT_EQ(2u, param.dwType);
    EXPECT_FLOAT_EQ(100.0f, param.fValue);
    ASSERT_NE(nullptr, param.pszValue);
    EXPECT_STREQ(L"1.00", param.pszValue);
    CoTaskMemFree(param.pszValue);
    // Reads the gain from the plug-in through its media-parameter interface. Both references, the
    // one from BusFx_GetAt and the one from QueryInterface, are released here. If the plug-in
    // cannot be reached the result is -1, which lies outside the gain's range of 0..4.
    auto gainValue = [&] {
        IMediaParams* mp = nullptr;
        MP_DATA v = -1;
        static const GUID iid = {0x6D6CBB61, 0xA223, 0x44AA, {0x84, 0x2F, 0xA2, 0xF0, 0x67, 0x50, 0xBE, 0x6E}};
        IUnknown* u = BusFx_GetAt(bus, 0);
        if (u && SUCCEEDED(u->QueryInterface(iid, reinterpret_cast<void**>(&mp))) && mp) {
            mp->GetParam(0, &v);
            mp->Release();
        }
        if (u)
            u->Release();
        return v;
    };
    param.fValue = 50.0f;
    param.dwValueFlags = 2;
    ASSERT_EQ(S_OK, state->Set(&cur, 3, &param, EXTCTLFX_PLUGIN));
    EXPECT_FLOAT_EQ(0.5f, gainValue());
    param.dwValueFlags = 0;
    param.fValue = 99.0f;
    ASSERT_EQ(S_OK, state->Set(&cur, 3, &param, EXTCTLFX_PLUGIN));
    EXPECT_FLOAT_EQ(4.0f, gainValue()) << "held to the range";

    // Remove (one undo step), add by class id, and a class the lists do not hold refused.
    ASSERT_EQ(S_OK, state->Remove(2, &cur));
    EXPECT_EQ(1, BusFx_GetCount(bus));
    EXPECT_EQ(static_cast<HRESULT>(EXTCTL_E_NOOBJECT), state->Get(&cur, 2, &fx, 0));
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
    // Undo may have made the strip again, so it is looked up before its chain is counted and the
    // cursor is built anew.
    bus = BusModel_FindStrip(project, STRIPKIND_BUS, 1);
    EXPECT_EQ(2, BusFx_GetCount(bus));
    cur = {bus, nullptr, 0, nullptr};
    fx = {};
    fx.clsid = CLSID_NkGainPlugIn;
    ASSERT_EQ(S_OK, state->Add(&cur, 2, &fx));
    EXPECT_EQ(3, BusFx_GetCount(bus));
    fx.clsid = GUID{0x12345678, 0x1, 0x2, {3, 3, 4, 4, 5, 5, 6, 6}};
    EXPECT_EQ(static_cast<HRESULT>(EXTCTL_S_NOCHANGE), state->Add(&cur, 2, &fx));
    EXPECT_EQ(3, BusFx_GetCount(bus));
    // The master's chain is walked the same way.
    tEXTCTLOBJREF master = {BusModel_GetMasterStrip(project), nullptr, 0, nullptr};
    // No effect was put on the master, so the walk gives 1 at once, as it did for the bus before
    // its first insert.
    EXPECT_EQ(1, state->First(&master, 2, &fx, &next, 0));
}

// Replacing a video effect puts a fresh plug-in of the chosen class in its place, one undo step,
// and drivers hear of the change; a class the video lists do not hold changes nothing.
TEST_F(ExtCtlStripTest, ASurfaceReplacesAVideoEffectInOneUndoStep)
{
    tTRACK* t = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&t, project, TRACKTYPE_VIDEO, -1, L"Picture"));
    ASSERT_EQ(NK_S_OK, VideoFx_AppendToTrack(t, CLSID_NkBrightnessFx));
    ASSERT_EQ(NK_S_OK, VideoFx_AppendToTrack(t, CLSID_NkBrightnessFx));
    // Goes from the project to the track to the chain at each call, so it also works after an
    // undo, when the track and its chain are new objects.
    auto cacheAt = [&](int32_t i) { return NkVideoPlugin_GetCache(VideoTrack()->block.video.pFxChain, i); };
    auto value = [&](int32_t i) {
        float v = -99.0f;
        // The starting value of -99 would show a plug-in that did not answer, since it is no
        // brightness.
        reinterpret_cast<INkVideoPlugIn*>(cacheAt(i)->pPlugin)->GetParamValue(0, &v);
        return v;
    };
    tNKVIDEOFILTERCACHE* first = cacheAt(0);
    tNKVIDEOFILTERCACHE* old = cacheAt(1);
    // The flag and the value below mark the old effect. Afterwards the flag must be found on its
    // replacement, since it belongs to the place in the chain, but the value must not, since it
    // belonged to the plug-in.
    old->dwFlags |= NKVFC_POST;
    ASSERT_EQ(S_OK, reinterpret_cast<INkVideoPlugIn*>(old->pPlugin)->SetParamValue(0, 0.5f));

    tEXTCTLOBJREF cur = {t, old, 0, nullptr};
    tEXTCTLFXINFO fx = {};
    // The audio gain is a real plug-in, but it is not in the video lists. The refusal must leave
    // the old effect in place, which the address check confirms.
    fx.clsid = CLSID_NkGainPlugIn;
    EXPECT_EQ(static_cast<HRESULT>(EXTCTL_S_NOCHANGE), state->Set(&cur, 2, &fx, EXTCTLFX_PLUGIN)) << "an audio plug-in";
    EXPECT_EQ(old, cacheAt(1));
    fx.clsid = CLSID_NkBrightnessFx;
    ASSERT_EQ(S_OK, state->Set(&cur, 2, &fx, EXTCTLFX_PLUGIN));
    ASSERT_EQ(2, VideoFx_GetCount(t->block.video.pFxChain));
    tNKVIDEOFILTERCACHE* fresh = cacheAt(1);
    EXPECT_NE(old, fresh);
    EXPECT_EQ(first, cacheAt(0)) << "the others stay";
    // The call writes the new effect into the cursor. The old address would be refused from here
    // on, so a driver goes on with the cursor as it was returned.
    EXPECT_EQ(fresh, cur.pEffect) << "the cursor holds the new effect";
    EXPECT_FLOAT_EQ(0.0f, value(1)) << "a fresh plug-in";
    EXPECT_NE(0u, fresh->dwFlags & NKVFC_POST) << "in the old one's place at the end";
    EXPECT_TRUE(Heard(2, 0x200000, 8, t, fresh));
    Undo();
    ASSERT_EQ(2, VideoFx_GetCount(VideoTrack()->block.video.pFxChain));
    // The old value is back after a single undo, so removing the old effect and adding the new one
    // were recorded together, with the old plug-in's parameters.
    EXPECT_FLOAT_EQ(0.5f, value(1)) << "the replacement was one step";
}

// A video track's fade to colour, compositing mode and switch 5: read, each set one undo step with
// its notice; with the automation bit a control is touched and released rather than moved.
TEST_F(ExtCtlStripTest, ASurfaceReadsAndSetsAVideoTracksFadeCompositingAndSwitch5)
{
    tTRACK* t = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&t, project, TRACKTYPE_VIDEO, -1, L"Picture"));
    tEXTCTLOBJREF cur = {t, nullptr, 0, nullptr};
    tEXTCTLSTRIPINFO info = {};
    ASSERT_EQ(S_OK, state->Get(&cur, 1, &info, EXTCTLA_PAN | EXTCTLA_OUTPUT | EXTCTLA_INPUT));
    // The project keeps the fade from -1 to 1 and a driver sees it from 0 to 1, hence the shift
    // and halving. No fade, 0, reads as 0.5.
    const float fade = (t->pParamSet->GetValue(PARAM_FADETOCOLOR, 0) + 1.0f) * 0.5f;
    EXPECT_FLOAT_EQ(fade, info.fFade);
    EXPECT_EQ(Track_GetCompositeModeCount(t, 0), info.nPanModes);
    ASSERT_GT(info.nPanModes, 1);
    const int32_t mode = info.nPanMode;
    // Called without a buffer, the function copies no name and gives just the number of the
    // current mode.
    EXPECT_EQ(Track_GetCompositeModeName(t, 0, nullptr, 0), mode);
    ASSERT_NE(nullptr, info.pszPanMode);
    EXPECT_NE(L'\0', info.pszPanMode[0]);
    CoTaskMemFree(info.pszPanMode);
    EXPECT_EQ(0, info.nSwitch5);

    info = {};
    info.fFade = 0.75f;
    ASSERT_EQ(S_OK, state->Set(&cur, 1, &info, EXTCTLA_PAN));
    // The same scale the other way: 0.75 * 2 - 1 = 0.5.
    EXPECT_FLOAT_EQ(0.5f, t->pParamSet->GetValue(PARAM_FADETOCOLOR, 0));
    EXPECT_EQ(static_cast<HRESULT>(EXTCTL_S_NOCHANGE), state->Set(&cur, 1, &info, EXTCTLA_PAN)) << "the same fade";
    info.fFade = 0.25f;
    EXPECT_EQ(static_cast<HRESULT>(EXTCTL_S_NOCHANGE), state->Set(&cur, 1, &info, EXTCTLA_PAN | EXTCTLA_STATIC))
        << "the fade has no static partner";
    Undo();
    t = VideoTrack();
    cur.pObject = t;
    EXPECT_FLOAT_EQ(fade * 2.0f - 1.0f, t->pParamSet->GetValue(PARAM_FADETOCOLOR, 0)) << "the fade was one step";

    // Chooses a mode that is surely different from the current one, so the set is a change and
    // leaves a step; more than one mode was asserted above.
    info.nPanMode = mode == 0 ? 1 : 0;
    ASSERT_EQ(S_OK, state->Set(&cur, 1, &info, EXTCTLA_OUTPUT));
    EXPECT_EQ(info.nPanMode, Track_GetCompositeModeName(t, 0, nullptr, 0));
    EXPECT_TRUE(Heard(1, EXTCTL_CHANGED, EXTCTLA_OUTPUT, t));
    // The switch is a number to the driver: 0 is off, and the largest positive value is on and
    // reads back as such.
    info.nSwitch5 = 0x7fffffff;
    ASSERT_EQ(S_OK, state->Set(&cur, 1, &info, EXTCTLA_INPUT));
    EXPECT_NE(0u, t->block.video.dwSwitches & VTRKSW_COMPOSITECHILD);
    EXPECT_TRUE(Heard(1, EXTCTL_CHANGED, EXTCTLA_INPUT, t));
    tEXTCTLSTRIPINFO back = {};
    ASSERT_EQ(S_OK, state->Get(&cur, 1, &back, EXTCTLA_INPUT));
    EXPECT_EQ(0x7fffffff, back.nSwitch5);
    // Each was a step of its own: undone in turn.
    Undo();
    EXPECT_EQ(0u, VideoTrack()->block.video.dwSwitches & VTRKSW_COMPOSITECHILD);
    // After one undo just the switch is back; the compositing mode must still be the new one until
    // the next undo.
    EXPECT_EQ(info.nPanMode, Track_GetCompositeModeName(VideoTrack(), 0, nullptr, 0));
    Undo();
    EXPECT_EQ(mode, Track_GetCompositeModeName(VideoTrack(), 0, nullptr, 0));

    // Touch: the fade and the level are held and let go; their values stay.
    t = VideoTrack();
    cur.pObject = t;
    const float before = t->pParamSet->GetValue(PARAM_FADETOCOLOR, 0);
    const struct {
        uint32_t control;
        int32_t type;
    } touches[] = {{EXTCTLA_PAN, PARAM_FADETOCOLOR}, {EXTCTLA_VOLUME, PARAM_COMPOSITE}};
    for (const auto& c : touches) {
        info = {};
        // A full fade is sent along with the touch. It must be ignored, which the comparison after
        // the loop makes sure of.
        info.fFade = 1.0f;
        info.dwAutomation = 0x80000000u;
        ASSERT_EQ(S_OK, state->Set(&cur, 1, &info, EXTCTLA_AUTOMATION | c.control)) << c.type;
        EXPECT_TRUE(ParamSet_IsTouched(t->pParamSet, c.type, 0)) << c.type;
        back = {};
        ASSERT_EQ(S_OK, state->Get(&cur, 1, &back, EXTCTLA_AUTOMATION | c.control));
        // Masked, in contrast to the bus strips' check, so that other bits of a track's automation
        // word do not matter here.
        EXPECT_EQ(0x80000000u, back.dwAutomation & 0x80000000u) << c.type;
        info.dwAutomation = 0;
        ASSERT_EQ(S_OK, state->Set(&cur, 1, &info, EXTCTLA_AUTOMATION | c.control));
        EXPECT_FALSE(ParamSet_IsTouched(t->pParamSet, c.type, 0)) << c.type;
        EXPECT_EQ(static_cast<HRESULT>(EXTCTL_S_NOCHANGE), state->Set(&cur, 1, &info, EXTCTLA_AUTOMATION | c.control));
    }
    EXPECT_FLOAT_EQ(before, t->pParamSet->GetValue(PARAM_FADETOCOLOR, 0));
}

// A video track's level and fade texts are the header's: the level in tenths of a percent, the fade
// as a percent to the top or bottom colour; with both asked for the fade's stands.
TEST_F(ExtCtlStripTest, AVideoTracksLevelAndFadeTextsAreTheHeaders)
{
    tTRACK* t = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&t, project, TRACKTYPE_VIDEO, -1, L"Picture"));
    tEXTCTLOBJREF cur = {t, nullptr, 0, nullptr};
    // Gives the text for the controls asked for and frees it. A missing text becomes "(null)", so
    // it can be compared like any other and is not mistaken for an empty one.
    auto text = [&](uint32_t flags) {
        tEXTCTLSTRIPINFO info = {};
        EXPECT_EQ(S_OK, state->Get(&cur, 1, &info, flags | EXTCTLA_TEXTS));
        std::wstring out = info.pszText ? info.pszText : L"(null)";
        CoTaskMemFree(info.pszText);
        return out;
    };
    // The last rows try the rounding: 0.0004 is 0.04 percent and shows 0.0, a fade of 0.004 rounds
    // to 0 percent and so reads "None", and 0.3336 is 33.36 percent and shows 33.4. The sign of
    // the fade chooses T or B.
    const struct {
        float level, fade;
        const wchar_t *levelText, *fadeText;
    } cases[] = {{1.0f, 0.0f, L"100.0 %", L"None"},
                 {0.625f, 0.5f, L"62.5 %", L"50 % T"},
                 {0.0f, -0.25f, L"0.0 %", L"25 % B"},
                 {0.0004f, 0.004f, L"0.0 %", L"None"},
                 {0.3336f, -1.0f, L"33.4 %", L"100 % B"}};
    for (const auto& c : cases) {
        // The static level is the one in use here, because the track does not show its automation.
        // Once the flag is set below, the same request reads the automatable level.
        t->pParamSet->SetValue(PARAM_COMPOSITE_STATIC, 0, 0, c.level);
        t->pParamSet->SetValue(PARAM_FADETOCOLOR, 0, 0, c.fade);
        EXPECT_EQ(c.levelText, text(EXTCTLA_VOLUME)) << c.level;
        EXPECT_EQ(c.fadeText, text(EXTCTLA_PAN)) << c.fade;
        EXPECT_EQ(c.fadeText, text(EXTCTLA_VOLUME | EXTCTLA_PAN)) << "the last control's text";
    }
    // The automatable level has its text too; the fade has no static partner and no text there.
    t->dwFlags |= TRKF_AUTOMATIONUI;
    t->pParamSet->SetValue(PARAM_COMPOSITE, 0, 0, 0.75f);
    EXPECT_EQ(L"75.0 %", text(EXTCTLA_VOLUME));
    // With the static flag the level is still the 0.3336 that the last case left, next to the
    // automatable 0.75 read just above.
    EXPECT_EQ(L"33.4 %", text(EXTCTLA_VOLUME | EXTCTLA_STATIC));
    EXPECT_EQ(L"(null)", text(EXTCTLA_PAN | EXTCTLA_STATIC));
    tEXTCTLSTRIPINFO plain = {};
    ASSERT_EQ(S_OK, state->Get(&cur, 1, &plain, EXTCTLA_VOLUME | EXTCTLA_PAN));
    EXPECT_EQ(nullptr, plain.pszText) << "texts only when asked for";
}

// A video track's fade and automatable level that no envelope holds are part of the track's undo
// image: undoing and redoing a later step of the track keeps them, undoing their own steps puts
// the defaults back.
TEST_F(ExtCtlStripTest, AVideoTracksFadeAndLevelOutliveUndoAndRedoOfALaterStep)
{
    tTRACK* t = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&t, project, TRACKTYPE_VIDEO, -1, L"Picture"));
    t->dwFlags |= TRKF_AUTOMATIONUI;   // the surface moves the automatable level
    tEXTCTLOBJREF cur = {t, nullptr, 0, nullptr};
    tEXTCTLSTRIPINFO info = {};
    info.fFade = 0.75f;
    info.fVolume = 0.25f;
    ASSERT_EQ(S_OK, state->Set(&cur, 1, &info, EXTCTLA_PAN));
    ASSERT_EQ(S_OK, state->Set(&cur, 1, &info, EXTCTLA_VOLUME));
    info.nSwitch5 = 0x7fffffff;
    ASSERT_EQ(S_OK, state->Set(&cur, 1, &info, EXTCTLA_INPUT));
    // Compares three things after each run of the history: the fade, the level and the switch. The
    // text says which stage failed, as the same helper serves all of them.
    auto expect = [&](float fade, float level, bool child, const char* when) {
        tTRACK* v = VideoTrack();
        ASSERT_NE(nullptr, v) << when;
        EXPECT_FLOAT_EQ(fade, v->pParamSet->GetValue(PARAM_FADETOCOLOR, 0)) << when;
        EXPECT_FLOAT_EQ(level, v->pParamSet->GetValue(PARAM_COMPOSITE, 0)) << when;
        EXPECT_EQ(child, (v->block.video.dwSwitches & VTRKSW_COMPOSITECHILD) != 0) << when;
    };
    auto run = [&](uint32_t command, int32_t steps) {
        ASSERT_EQ(NK_S_OK, UndoHistory_Run(project, command, steps, nullptr, nullptr, nullptr, nullptr));
    };
    expect(0.5f, 0.25f, true, "set");
    run(UNDOCMD_UNDO, 1);
    expect(0.5f, 0.25f, false, "switch 5 undone");
    run(UNDOCMD_REDO, 1);
    expect(0.5f, 0.25f, true, "switch 5 redone");
    // Three steps go back in reverse order: the switch, the level, the fade. What is left are the
    // defaults, no fade and full level.
    run(UNDOCMD_UNDO, 3);
    expect(0.0f, 1.0f, false, "all undone");
    // Two of the three are redone, the fade and the level, so the switch has to stay off.
    run(UNDOCMD_REDO, 2);
    expect(0.5f, 0.25f, false, "fade and level redone");
}

// So are an audio track's automatable fader and pan.
TEST_F(ExtCtlStripTest, AnAudioTracksFaderOutlivesUndoAndRedoOfALaterStep)
{
    tTRACK* t = AddTrack();
    ASSERT_NE(nullptr, t);
    t->dwFlags |= TRKF_AUTOMATIONUI;
    tEXTCTLOBJREF cur = {t, nullptr, 0, nullptr};
    tEXTCTLSTRIPINFO info = {};
    info.fVolume = 0.5333333f;   // -10 dB
    // Pan runs from 0 to 1 for a driver and from -1 to 1 in the project, so 0.25 becomes 0.25 * 2
    // - 1 = -0.5.
    info.fPan = 0.25f;
    ASSERT_EQ(S_OK, state->Set(&cur, 1, &info, EXTCTLA_VOLUME));
    ASSERT_EQ(S_OK, state->Set(&cur, 1, &info, EXTCTLA_PAN));
    // Finds the first audio track anew each time, since each undo and redo below may replace the
    // object.
    auto audio = [&] {
        tNKLIST* l = Project_GetTracks(project);
        for (int32_t i = 0; l && i < l->nCount; ++i)
            if (static_cast<tTRACK**>(l->pItems)[i]->nType == TRACKTYPE_AUDIO)
                return static_cast<tTRACK**>(l->pItems)[i];
        return static_cast<tTRACK*>(nullptr);
    };
    // The value that was really stored is kept and compared later, so the rounding of the fader
    // law does not enter into the comparisons after undo.
    const float volume = t->pParamSet->GetValue(PARAM_VOLUME, 0);
    EXPECT_NEAR(0.31622777f, volume, 1e-4);
    auto run = [&](uint32_t command) {
        ASSERT_EQ(NK_S_OK, UndoHistory_Run(project, command, 1, nullptr, nullptr, nullptr, nullptr));
    };
    run(UNDOCMD_UNDO);
    ASSERT_NE(nullptr, audio());
    EXPECT_FLOAT_EQ(volume, audio()->pParamSet->GetValue(PARAM_VOLUME, 0)) << "the pan undone";
    EXPECT_FLOAT_EQ(0.0f, audio()->pParamSet->GetValue(PARAM_PAN, 0));
    run(UNDOCMD_REDO);
    EXPECT_FLOAT_EQ(volume, audio()->pParamSet->GetValue(PARAM_VOLUME, 0)) << "the pan redone";
    EXPECT_FLOAT_EQ(-0.5f, audio()->pParamSet->GetValue(PARAM_PAN, 0));
    // The redo above has brought both steps back, so two undos are needed to take off first the
    // pan and then the fader.
    run(UNDOCMD_UNDO);
    run(UNDOCMD_UNDO);
    EXPECT_FLOAT_EQ(1.0f, audio()->pParamSet->GetValue(PARAM_VOLUME, 0)) << "both undone";
}

// A video track's effects and the video output's: appended from the video catalog and removed as one
// undo step each, walked with names and presets, their parameters in display units, a set one undo
// step that the plug-in keeps.
TEST_F(ExtCtlStripTest, ASurfaceInsertsRemovesAndMovesTheVideoEffectsOfTracksAndTheOutput)
{
    tTRACK* t = nullptr;
    ASSERT_EQ(NK_S_OK, Track_Create(&t, project, TRACKTYPE_VIDEO, -1, L"Picture"));
    auto chainOf = [&](tTRACK* track) { return track->block.video.pFxChain; };
    auto videoTrack = [&] { return VideoTrack(); };
    tEXTCTLOBJREF cur = {t, nullptr, 0, nullptr};
    tEXTCTLFXINFO fx = {};
    void* next = nullptr;
    EXPECT_EQ(1, state->First(&cur, 2, &fx, &next, 0)) << "an empty chain";
    fx.clsid = CLSID_NkBrightnessFx;
    ASSERT_EQ(S_OK, state->Add(&cur, 2, &fx));
    ASSERT_EQ(1, VideoFx_GetCount(chainOf(t)));
    // The append is undone at once to show that it was one step, and then made again for the rest
    // of the test on the new track object.
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
    t = videoTrack();
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(0, VideoFx_GetCount(chainOf(t))) << "the append was one step";
    cur.pObject = t;
    ASSERT_EQ(S_OK, state->Add(&cur, 2, &fx));
    fx.clsid = CLSID_NkGainPlugIn;
    EXPECT_EQ(static_cast<HRESULT>(EXTCTL_S_NOCHANGE), state->Add(&cur, 2, &fx)) << "an audio plug-in";
    ASSERT_EQ(1, VideoFx_GetCount(chainOf(t)));

    fx = {};
    ASSERT_EQ(S_OK, state->First(&cur, 2, &fx, &next, EXTCTLFX_NAME | EXTCTLFX_PRESETS | EXTCTLFX_PRESETNAME));
    // The kind is 8 for a video effect, where the audio chains gave 2. The catalog test passes the
    // same two numbers to choose a list.
    EXPECT_EQ(8u, fx.dwKind);
    EXPECT_EQ(0u, fx.dwState) << "it has parameters and runs";
    EXPECT_EQ(CLSID_NkBrightnessFx, fx.clsid);
    EXPECT_EQ(3, fx.nPresets);
    EXPECT_EQ(nullptr, next);
    ASSERT_NE(nullptr, fx.pszName);
    EXPECT_EQ(nullptr, wcsstr(fx.pszName, L"Zarn "));
    ASSERT_NE(nullptr, fx.pszPresetName);
    EXPECT_STREQ(L"Neutral", fx.pszPresetName);
    CoTaskMemFree(fx.pszName);
    CoTaskMemFree(fx.pszPresetName);
    auto* cache = static_cast<tNKVIDEOFILTERCACHE*>(cur.pEffect);
    ASSERT_EQ(NkVideoPlugin_GetCache(chainOf(t), 0), cache);

    // Parameters in display units: brightness 0 of -1..1, contrast 1 of 0..2.
    tEXTCTLPARAMINFO param = {};
    ASSERT_EQ(S_OK, state->First(&cur, 3, &param, &next, EXTCTLFX_PLUGIN | EXTCTLFX_NAME | EXTCTLFX_VALUETEXT));
    EXPECT_EQ(2u, param.dwType);
    EXPECT_EQ(3u, param.dwValueFlags) << "scaled, and the default";
    // The factor differs from one parameter to the next: brightness, standing at 0, shows its
    // minimum -1 as -10000, a factor of 10000, while contrast, standing at 1, shows its maximum 2
    // as 200, a factor of 100.
    EXPECT_FLOAT_EQ(-10000.0f, param.fMin);
    ASSERT_NE(nullptr, param.pszLabel);
    EXPECT_STREQ(L"Brightness", param.pszLabel);
    EXPECT_STREQ(L"0.000", param.pszValue);
    CoTaskMemFree(param.pszLabel);
    CoTaskMemFree(param.pszValue);
    // For parameters next is not an address but the number of the parameter, counted from 1 and
    // carried in a pointer. Null still means the end.
    EXPECT_EQ(reinterpret_cast<void*>(2), next);
    param = {};
    ASSERT_EQ(S_OK, state->Next(&cur, 3, &param, &next, EXTCTLFX_PLUGIN));
    EXPECT_FLOAT_EQ(100.0f, param.fValue);
    EXPECT_FLOAT_EQ(200.0f, param.fMax);
    EXPECT_EQ(nullptr, next);
    // A quarter of the range is 0.5; the plug-in keeps it and the move is one undo step.
    cur.nParam = 1;
    param = {};
    param.dwValueFlags = 4;
    param.fValue = 0.25f;
    ASSERT_EQ(S_OK, state->Set(&cur, 3, &param, EXTCTLFX_PLUGIN));
    auto value = [&](tTRACK* track, DWORD i) {
        float v = -99.0f;
        tNKVIDEOFILTERCACHE* c = NkVideoPlugin_GetCache(chainOf(track), 0);
        if (c && c->pPlugin)
            reinterpret_cast<INkVideoPlugIn*>(c->pPlugin)->GetParamValue(i, &v);
        return v;
    };
    EXPECT_FLOAT_EQ(0.5f, value(t, 0));
    EXPECT_EQ(static_cast<HRESULT>(EXTCTL_S_NOCHANGE), state->Set(&cur, 3, &param, EXTCTLFX_PLUGIN))
        << "the same value again";
    param.dwValueFlags = 2;
    param.fValue = 150.0f;   // in the units of 0..200
    // The shown maximum goes along with the value: 150 where the top is shown as 200 is three
    // quarters of the way from 0 to 2, so 1.5.
    param.fMax = 200.0f;
    cur.nParam = 2;
    ASSERT_EQ(S_OK, state->Set(&cur, 3, &param, EXTCTLFX_PLUGIN));
    EXPECT_FLOAT_EQ(1.5f, value(t, 1));
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
    t = videoTrack();
    // Just the last move is undone. The brightness was a step of its own before it, and the
    // refused repetition in between left none.
    EXPECT_FLOAT_EQ(1.0f, value(t, 1)) << "the contrast move undone";
    EXPECT_FLOAT_EQ(0.5f, value(t, 0)) << "the brightness move stays";

    // A preset is one step too; removing is one step.
    cur = {t, NkVideoPlugin_GetCache(chainOf(t), 0), 0, nullptr};
    fx = {};
    fx.nPreset = 1;   // "Brighten"
    ASSERT_EQ(S_OK, state->Set(&cur, 2, &fx, EXTCTLFX_PRESETS));
    EXPECT_FLOAT_EQ(0.25f, value(t, 0));
    ASSERT_EQ(S_OK, state->Remove(2, &cur));
    EXPECT_EQ(0, VideoFx_GetCount(chainOf(t)));
    EXPECT_EQ(static_cast<HRESULT>(EXTCTL_E_NOOBJECT), state->Get(&cur, 2, &fx, 0));
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
    t = videoTrack();
    EXPECT_EQ(1, VideoFx_GetCount(chainOf(t)));

    // The video output's chain, reached through its object.
    tEXTCTLOBJREF out = {};
    tEXTCTLSTRIPINFO strip = {};
    ASSERT_EQ(S_OK, state->First(&out, 1, &strip, &next, EXTCTLC_VIDEOOUT));
    // The walk over strips has put the video output into the cursor. With that object in place the
    // same cursor serves for its effects.
    EXPECT_EQ(1, state->First(&out, 2, &fx, &next, 0));
    fx = {};
    fx.clsid = CLSID_NkBrightnessFx;
    ASSERT_EQ(S_OK, state->Add(&out, 2, &fx));
    ASSERT_EQ(1, VideoFx_GetCount(Project_GetOutputFx(project)));
    fx = {};
    ASSERT_EQ(S_OK, state->First(&out, 2, &fx, &next, 0));
    EXPECT_EQ(8u, fx.dwKind);
    ASSERT_EQ(S_OK, state->Remove(2, &out));
    EXPECT_EQ(0, VideoFx_GetCount(Project_GetOutputFx(project)));
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(1, VideoFx_GetCount(Project_GetOutputFx(project)));
    // Its strip: the fade reads "None", the level full; nothing moves them.
    strip = {};
    ASSERT_EQ(S_OK, state->Get(&out, 1, &strip, EXTCTLA_PAN | EXTCTLA_TEXTS));
    ASSERT_NE(nullptr, strip.pszText);
    EXPECT_STREQ(L"None", strip.pszText);
    CoTaskMemFree(strip.pszText);
    strip = {};
    ASSERT_EQ(S_OK, state->Get(&out, 1, &strip, EXTCTLA_SEND | EXTCTLA_TEXTS));
    // The output has no fader, so its level is always read as full, and its text is a plain "1.00"
    // rather than the percentage of a video track.
    EXPECT_FLOAT_EQ(1.0f, strip.fVolume);
    ASSERT_NE(nullptr, strip.pszText);
    EXPECT_STREQ(L"1.00", strip.pszText);
    CoTaskMemFree(strip.pszText);
}

// The catalogs a surface inserts from: every audio plug-in of the lists with its cleaned name, the
// video effects, an effect in a chain naming its entry, and an insert by entry.
TEST_F(ExtCtlStripTest, TheCatalogsListThePlugInsASurfaceMayInsert)
{
    tTRACK* t = AddTrack();
    ASSERT_NE(nullptr, t);
    tEXTCTLOBJREF cur = {t, nullptr, 0, nullptr};
    std::vector<tEXTCTLFXINFO> audio;
    tEXTCTLFXINFO fx = {};
    void* next = nullptr;
    // The bit 0x1000 asks for the catalog instead of the chain of the track in the cursor, and 0x2
    // chooses the audio plug-ins.
    HRESULT hr = state->First(&cur, 2, &fx, &next, 0x1000 | 0x2 | EXTCTLFX_NAME);
    ASSERT_EQ(S_OK, hr);
    for (;;) {
        // The copy in the list takes over the name, so fx is cleared without freeing it. The names
        // are freed in the loop that checks them.
        audio.push_back(fx);
        if (!next)
            break;
        fx = {};
        ASSERT_EQ(S_OK, state->Next(&cur, 2, &fx, &next, 0x1000 | 0x2 | EXTCTLFX_NAME));
    }
    EXPECT_EQ(NkPlugIn_GetCount(NKPLUGINLIST_AUDIO), static_cast<int32_t>(audio.size()));
    // Remembers where the gain stands in the catalog, as its place depends on what is installed.
    // The insert below goes by this entry.
    int gainAt = -1;
    for (size_t i = 0; i < audio.size(); ++i) {
        EXPECT_EQ(static_cast<int32_t>(i), audio[i].nIndex);
        EXPECT_EQ(static_cast<int32_t>(i), audio[i].nCatalogIndex);
        ASSERT_NE(nullptr, audio[i].pszName);
        EXPECT_EQ(nullptr, wcsstr(audio[i].pszName, L" (Internal)"));
        EXPECT_LT(wcslen(audio[i].pszName), 64u);
        if (audio[i].clsid == CLSID_NkGainPlugIn)
            gainAt = static_cast<int>(i);
        CoTaskMemFree(audio[i].pszName);
    }
    ASSERT_GE(gainAt, 0);

    // Video effects are a catalog of their own.
    fx = {};
    hr = state->First(&cur, 2, &fx, &next, 0x1000 | 0x8);
    // An empty video list is accepted, with a result of 1. Only when there is an entry is it
    // looked up in the plug-in list by its class id.
    EXPECT_TRUE(hr == S_OK || hr == 1);
    if (hr == S_OK) {
        tNKPLUGINNODE node = {};
        ASSERT_EQ(0, NkPlugIn_FindNode(NKPLUGINLIST_VIDEO, &fx.clsid, &node));
    }

    // Insert by catalog entry; the chain's effect then names the same entry.
    fx = {};
    // The class id stays zero, so the entry alone has to name the plug-in.
    fx.pCatalogEntry = audio[static_cast<size_t>(gainAt)].pCatalogEntry;
    cur = {t, nullptr, 0, nullptr};
    ASSERT_EQ(S_OK, state->Add(&cur, 2, &fx));
    ASSERT_EQ(1, TrackFx_GetCount(t));
    EXPECT_EQ(CLSID_NkGainPlugIn, TrackFx_GetAt(t, 0)->clsid);
    fx = {};
    ASSERT_EQ(S_OK, state->First(&cur, 2, &fx, &next, EXTCTLFX_PLUGIN));
    // The chain's effect refers back to the catalog by number and by entry, which lets a surface
    // show which item of its list is in use.
    EXPECT_EQ(gainAt, fx.nCatalogIndex);
    EXPECT_EQ(audio[static_cast<size_t>(gainAt)].pCatalogEntry, fx.pCatalogEntry);
}

// Numbers of the timeline commands the view was asked to run, in order, written by a hook that
// cannot capture.
std::vector<int32_t> g_TrackViewIds;

// Commands with a value, run as a driver runs them: posted and handled on the user-interface thread.
class ExtCtlCommandTest : public ExtCtlTest {
protected:
    void SetUp() override
    {
        ExtCtlTest::SetUp();
        g_TrackViewIds.clear();
        tEXTCTLHOOKS h = ExtCtl_GetHooks();
        h.pfnTrackView = [](int32_t id) -> NKRESULT {
            g_TrackViewIds.push_back(id);
            return 0;
        };
        ExtCtl_SetHooks(&h);
        Start({});
        ASSERT_EQ(S_OK, ExtCtl_GetHost()->QueryInterface(IID_IExtControlCommands, reinterpret_cast<void**>(&table)));
    }
    void TearDown() override
    {
        if (table)
            table->Release();
        ExtCtlTest::TearDown();
    }
    // Looks a command up by its full name and runs it. Success means that it was accepted; the
    // effect comes once messages are pumped, so a test has to wait for it. A failed ASSERT here
    // leaves the helper and not the test.
    void Run(const wchar_t* name, uint32_t value = 0)
    {
        tEXTCTLCMDCURSOR cur = {};
        ASSERT_TRUE(ExtCtlCmd_Find(name, &cur)) << name;
        ASSERT_EQ(S_OK, table->Execute(&cur, value)) << name;
    }
    // A command's value is a 32-bit word, and for some commands it holds the bits of a float: 0.5
    // travels as 0x3F000000. The bits are copied, as a cast would turn 0.5 into 0.
    static uint32_t Float(float x)
    {
        uint32_t v;
        memcpy(&v, &x, 4);
        return v;
    }
    IExtControlCommands* table = nullptr;
};

TEST_F(ExtCtlCommandTest, TheMixerCommandsSwitchTheMasterBetweenStereoAndSurround)
{
    ASSERT_EQ(1, BusModel_GetMasterMode(project));
    Run(L"Mixer.ToggleSurround");
    ASSERT_TRUE(PumpUntil([&] { return BusModel_GetMasterMode(project) == 2; }, 10000));
    EXPECT_EQ(6u, BusModel_GetMasterChannels(project));
    Run(L"Mixer.Surround");   // already: nothing changes
    // Both commands are posted before any message is pumped. The one that changes nothing runs
    // first and must not disturb the one behind it.
    Run(L"Mixer.Stereo");
    ASSERT_TRUE(PumpUntil([&] { return BusModel_GetMasterMode(project) == 1; }, 10000));
    EXPECT_EQ(2u, BusModel_GetMasterChannels(project));
}

TEST_F(ExtCtlCommandTest, TheShuttleRingSetsRatesWithinTheBoundsAndEndsOnZero)
{
    // The bounds are set by the test, because the expected rates follow from them: half travel
    // towards an upper bound of 4.0 is 2.0.
    g_Prefs.audioPlaybackSpeedUpperBound = 4.0f;
    g_Prefs.audioPlaybackSpeedLowerBound = -4.0f;
    // Stopped, the ring's centre enters shuttle; half travel is twice the normal rate.
    Run(L"Transport.Shuttle", Float(0.0f));
    ASSERT_TRUE(PumpUntil([] { return Transport_IsShuttling(); }, 10000));
    Run(L"Transport.Shuttle", Float(0.5f));
    ASSERT_TRUE(PumpUntil([] { return fabs(Transport_GetPlayRate() - 2.0) < 1e-9; }, 10000));
    // Steps of a tenth stop at the upper bound.
    ASSERT_EQ(NK_S_OK, Transport_SetPlayRate(3.95, 0));
    Run(L"Transport.ShuttleFwd");
    ASSERT_TRUE(PumpUntil([] { return fabs(Transport_GetPlayRate() - 4.0) < 1e-9; }, 10000));
    Run(L"Transport.ShuttleFwd");
    Run(L"Transport.ShuttleRew");
    ASSERT_TRUE(PumpUntil([] { return fabs(Transport_GetPlayRate() - 3.9) < 1e-9; }, 10000))
        << "the step at the bound did nothing, the one back took a tenth";
    // The same word, a ring at its centre, started shuttling when the transport was stopped. Now
    // that it is shuttling, it ends it and stops.
    Run(L"Transport.Shuttle", Float(0.0f));
    ASSERT_TRUE(PumpUntil([] { return !Transport_IsShuttling() && Transport_IsStopped(); }, 10000));
}

TEST_F(ExtCtlCommandTest, JogRecordsScrubAndTheJogStateReadsBack)
{
    IExtControlHost* host = ExtCtl_GetHost();
    // The record is laid out as six 32-bit words, 24 bytes, with its own size in the first. The
    // local type has to keep this layout, as it is handed over as raw bytes.
    struct {
        uint32_t size;
        int32_t mode, action, unused;
        int32_t steps, pad;
    } jog = {24, 1, 1, 0, 0, 0};
    EXPECT_EQ(E_INVALIDARG, host->SetProperty(EXTCTLSET_JOG, 0, 0, 8, &jog)) << "a short record";
    ASSERT_EQ(S_OK, host->SetProperty(EXTCTLSET_JOG, 0, 0, 24, &jog));
    ASSERT_TRUE(PumpUntil([] { return Transport_IsScrubbing(); }, 10000));
    int32_t state[6] = {};
    // The state comes back in the same layout, so word 1 is the mode: 1 while scrubbing and 0
    // after it has ended.
    ASSERT_EQ(S_OK, host->GetProperty(EXTCTLSET_JOG, 0, 0, 0, 24, state));
    EXPECT_EQ(1, state[1]) << "scrubbing";
    const int64_t before = Transport_GetPosEx(0);
    jog.action = 2;
    jog.steps = 3;
    ASSERT_EQ(S_OK, host->SetProperty(EXTCTLSET_JOG, 0, 0, 24, &jog));
    // Action 2 moves by steps, each at least 1024 position units here. The position is compared
    // with a lower bound because it may have gone on by the time it is read.
    ASSERT_TRUE(PumpUntil([&] { return Transport_GetPosEx(0) >= before + 3 * 1024; }, 10000));
    jog.mode = 0;
    ASSERT_EQ(S_OK, host->SetProperty(EXTCTLSET_JOG, 0, 0, 24, &jog));
    ASSERT_TRUE(PumpUntil([] { return !Transport_IsScrubbing(); }, 10000));
    ASSERT_EQ(S_OK, host->GetProperty(EXTCTLSET_JOG, 0, 0, 0, 24, state));
    EXPECT_EQ(0, state[1]);
}

TEST_F(ExtCtlCommandTest, TheTrackViewGroupRunsItsCommandsOnTheTimelineByIdAndSomeDoNothing)
{
    tEXTCTLCMDCURSOR cur = {};
    ASSERT_TRUE(ExtCtlCmd_Find(L"TrackView.Zoom.In", &cur));
    tEXTCTLCMDINFO info = {};
    // Asked at level 1, the cursor of a single command describes its whole group, and the count is
    // the number of commands in it.
    ASSERT_EQ(S_OK, table->GetInfo(&cur, 1, &info, 0));
    EXPECT_EQ(106, info.nCount);
    for (const wchar_t* name : {L"TrackView.Zoom.In", L"TrackView.Zoom.Normal", L"TrackView.CursorTo.MarkerN",
                                L"TrackView.CursorTo.Marker16", L"TrackView.EventTrimMode.TrimRightByFrame"})
        Run(name);
    // Handlers run in posting order: once the last has run, every one before it has.
    ASSERT_TRUE(PumpUntil([] { return !g_TrackViewIds.empty() && g_TrackViewIds.back() == 98; }, 10000));
    // Five commands were run and three reached the view. The two without a number are accepted
    // like the others, since Run asserts their success.
    EXPECT_EQ((std::vector<int32_t>{1, 72, 98}), g_TrackViewIds) << "Zoom.Normal and MarkerN run nothing";
}

class GenericSurfaceTest : public ExtCtlTest {
protected:
    // The messages the surface sent back, heard from the queue of the loopback's input.
    std::vector<uint32_t> Heard()
    {
        // Takes the messages out of the queue, so each call gives only what has come since the
        // last one. A call whose result is thrown away therefore empties the queue before a new
        // check.
        std::vector<uint32_t> out;
        for (int32_t i = 0; i < engine->GetInputCount(); ++i) {
            INkMidiInPort* p = engine->GetInput(i);
            wchar_t name[64] = {};
            p->GetName(name, 64);
            if (wcscmp(name, L"Surface Out"))
                continue;
            INkMidiEventQueue* q = nullptr;
            if (p->GetEventQueue(&q) != S_OK || !q)
                continue;
            uint8_t rec[64];
            uint32_t bytes = 0;
            // MIDI events are found by their size of 32 bytes, with the message word at offset 20.
            // Records of another size are taken out and skipped.
            while (q->Take(rec, sizeof(rec), &bytes) == S_OK)
                if (bytes == 32) {
                    uint32_t w;
                    memcpy(&w, rec + 20, 4);
                    out.push_back(w);
                }
            q->Release();
        }
        return out;
    }
    // Plays the part of the hardware: the word goes into the sending end of the pair the surface
    // listens to. It holds the status byte lowest, then the two data bytes, so 0xB1 | 7 << 8 | 127
    // << 16 is controller 7 on channel 2 at 127.
    void Send(uint32_t word) { ASSERT_EQ(S_OK, engine->FindOutput(L"Surface In")->SendShort(word)); }
};

TEST_F(GenericSurfaceTest, ControllersAndNotesMoveFadersMutesAndTheTransportAndChangesGoBack)
{
    tEXTCTLMIDISETUP setup;
    ExtCtlMidi_DefaultSetup(&setup);
    wcscpy(setup.szInput, L"Surface In");
    wcscpy(setup.szOutput, L"Surface Out");
    ASSERT_EQ(S_OK, ExtCtlMidi_SetSetup(&setup));
    Start({&CLSID_GenericMidiSurface});
    ASSERT_EQ(1, ExtCtl_GetDeviceCount());
    tTRACK* a = AddTrack();
    tTRACK* b = AddTrack();
    ASSERT_TRUE(a && b);
    (void)Heard();
    // Controller 7 of channel 2 is track 2's fader; 127 is its top, +12 dB.
    Send(0xB1 | 7 << 8 | 127 << 16);
    // The top of the fader is +12 dB, a gain of 10^(12/20) = 3.98, so a limit of 3.9 tells it from
    // any lower controller value without fixing the last digits.
    ASSERT_TRUE(PumpUntil([&] { return Volume(b) > 3.9f; }, 10000));
    EXPECT_EQ(1.0f, Volume(a));
    // Note 0 toggles track 1's mute; its release does nothing.
    Send(0x90 | 0 << 8 | 100 << 16);
    Send(0x80 | 0 << 8 | 0 << 16);
    ASSERT_TRUE(PumpUntil([&] { return (a->dwFlags & TRKF_MUTE) != 0; }, 10000));
    Send(0x90 | 94 << 8 | 100 << 16);   // Transport.Play
    ASSERT_TRUE(PumpUntil([&] { return !g_ViewOps.empty(); }, 10000));
    // The notes are handled in order, so once the play command has come through, the release sent
    // before it has been handled too, and the mute can be checked without a wait.
    EXPECT_EQ(EXTCTLVIEW_PLAY, g_ViewOps[0]);
    EXPECT_NE(0u, a->dwFlags & TRKF_MUTE) << "the note's release left the mute on";
    // The fader's move is an undo step.
    ASSERT_EQ(NK_S_OK, UndoHistory_Run(project, UNDOCMD_UNDO, 1, nullptr, nullptr, nullptr, nullptr));
    a = TrackAt(0);
    b = TrackAt(1);
    EXPECT_EQ(1.0f, Volume(b));
    // A fader moved in the program sends its controller back.
    (void)Heard();
    a->pParamSet->SetValue(PARAM_VOLUME_STATIC, 0, 0, 1.0f / 3.1622777f);
    // The expected message is controller 7 on channel 1 with the value for -10 dB. The gain set
    // above, 1 / 3.1622777, stands at position 0.5333333.
    const uint32_t want = 0xB0 | 7 << 8 | static_cast<uint32_t>(ExtCtlMidi_PositionToValue(EXTCTLMAP_VOLUME, 0.5333333f)) << 16;
    // Each call to Heard empties the queue, so the messages are gathered over the turns of the
    // wait; other messages may come before the one that is looked for.
    std::vector<uint32_t> heard;
    ASSERT_TRUE(PumpUntil([&] {
        for (uint32_t w : Heard())
            heard.push_back(w);
        return std::find(heard.begin(), heard.end(), want) != heard.end();
    }, 10000));
    // Garbage and messages nobody mapped change nothing.
    const float before = Volume(b);
    // In turn: controller 7 on channel 6, where there is no track, a pitch bend on channel 1, a
    // MIDI clock byte, and controller 8 on channel 2, which the map does not hold.
    for (uint32_t w : {0xB5u | 7 << 8 | 3 << 16, 0xE0u | 0x7F7F00u, 0xF8u, 0xB1u | 8 << 8 | 3 << 16})
        Send(w);
    // The surface takes its messages in order: once note 0 has turned the mute off again, the
    // garbage before it has been handled.
    Send(0x90 | 0 << 8 | 100 << 16);
    ASSERT_TRUE(PumpUntil([&] { return (a->dwFlags & TRKF_MUTE) == 0; }, 10000));
    EXPECT_EQ(before, Volume(b));
}

// Every controller value moves a fader to a gain that the surface sends back as the same value, and
// one value is exactly 0 dB: the program's echo never moves the fader.
TEST_F(GenericSurfaceTest, EveryControllerValueComesBackAsItselfAndOneIsExactlyUnity)
{
    tEXTCTLMIDISETUP setup;
    ExtCtlMidi_DefaultSetup(&setup);
    wcscpy(setup.szInput, L"Surface In");
    wcscpy(setup.szOutput, L"Surface Out");
    ASSERT_EQ(S_OK, ExtCtlMidi_SetSetup(&setup));
    Start({&CLSID_GenericMidiSurface});
    tTRACK* a = AddTrack();
    tTRACK* b = AddTrack();
    ASSERT_TRUE(a && b);
    // The gains track 2's controller (channel 2) sets, value by value upwards.
    float gains[128];
    float last = Volume(b);
    // The wait after each value lets it take effect before the next one is sent; without it the
    // values would be merged as a burst and most gains never seen. Each value must give a gain
    // unlike the one before, or the wait runs out.
    for (uint32_t v = 0; v < 128; ++v) {
        Send(0xB1 | 7 << 8 | v << 16);
        ASSERT_TRUE(PumpUntil([&] { return Volume(b) != last; }, 10000)) << v;
        gains[v] = last = Volume(b);
    }
    int unity = 0;
    // A comparison counts as 1 when true, so this is the number of values that give exactly 1.0.
    for (float g : gains)
        unity += g == 1.0f;
    EXPECT_EQ(1, unity);
    EXPECT_EQ(1.0f, gains[99]) << "value 99 is 0 dB";
    // Each gain set on track 1 in the program goes to the device as the value that set it.
    (void)Heard();
    for (uint32_t v = 0; v < 128; ++v) {
        a->pParamSet->SetValue(PARAM_VOLUME_STATIC, 0, 0, gains[v]);
        // Zero stands for "nothing heard yet", which no matching message can be, as its status
        // byte is set. The low 16 bits are compared, status and controller, and the value is read
        // from the third byte.
        uint32_t echo = 0;
        ASSERT_TRUE(PumpUntil([&] {
            for (uint32_t w : Heard())
                if ((w & 0xFFFF) == (0xB0 | 7 << 8))
                    echo = w;
            return echo != 0;
        }, 10000)) << v;
        EXPECT_EQ(v, (echo >> 16) & 0x7F) << "the gain of value " << v;
    }
}

// The map changes on the user-interface thread while the MIDI thread reads it: a message is matched
// against one whole map, never against rows of one and the count of another.
TEST_F(GenericSurfaceTest, AMapReplacedWhileMessagesArriveIsReadWhole)
{
    // Both maps move track 1's fader by controller 20 of channel 1 only in rows they do not count.
    tEXTCTLMIDISETUP many = {}, one = {};
    for (tEXTCTLMIDISETUP* s : {&many, &one})
        wcscpy(s->szInput, L"Surface In");
    // The first map counts 64 rows, and none of them deals with a controller. The second counts
    // one row but has controller 20 on the fader in the rows behind it. So the fader moves only if
    // the rows of the second are read with the count of the first.
    many.nRows = 64;
    for (tEXTCTLMAPROW& r : many.aRows)
        r = {EXTCTLMAP_NOTE, 0, 20, EXTCTLMAP_MUTE, 0, {}};
    one.nRows = 1;
    for (tEXTCTLMAPROW& r : one.aRows)
        r = {EXTCTLMAP_CONTROLLER, 0, 20, EXTCTLMAP_VOLUME, 0, {}};
    // The one row that counts answers to controller 21, which is never sent, so this map read
    // correctly does nothing either.
    one.aRows[0] = {EXTCTLMAP_CONTROLLER, 0, 21, EXTCTLMAP_SOLO, 0, {}};
    ASSERT_EQ(S_OK, ExtCtlMidi_SetSetup(&many));
    Start({&CLSID_GenericMidiSurface});
    tTRACK* a = AddTrack();
    ASSERT_NE(nullptr, a);
    // A thread swaps the maps as fast as it can while controller 20 arrives, then the last map's
    // note shows that everything sent before it was read.
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop.load())
            for (const tEXTCTLMIDISETUP* s : {&one, &many})
                (void)ExtCtlMidi_SetSetup(s);
    });
    for (int i = 0; i < 4000; ++i) {
        Send(0xB0 | 20 << 8 | 127 << 16);
        // The queue is served now and then, so requests from a wrongly matched message would be
        // run and show on the fader.
        if (i % 100 == 99)
            PumpFor(1);
    }
    stop.store(true);
    // The writer has to be finished before the last map is set, or it could put one of its own
    // over it and the closing note would find no row.
    writer.join();
    tEXTCTLMIDISETUP last = one;
    // The row behind the counted one is replaced and the count raised to two, so note 1 on channel
    // 1 is mapped. Its solo shows that the messages sent before it have been read.
    last.aRows[1] = {EXTCTLMAP_NOTE, 0, 1, EXTCTLMAP_SOLO, 0, {}};
    last.nRows = 2;
    ASSERT_EQ(S_OK, ExtCtlMidi_SetSetup(&last));
    Send(0x90 | 1 << 8 | 100 << 16);
    ASSERT_TRUE(PumpUntil([&] { return (a->dwFlags & TRKF_SOLO) != 0; }, 20000));
    EXPECT_EQ(1.0f, Volume(a)) << "a row neither map counted moved the fader";
}

// The store the preference hook hands out. It is global for the same reason as the lists above:
// the hook is a function pointer without a capture.
HNKMETRIC g_TestStore = nullptr;

// The devices' state and the drivers' settings in a store of the test's own.
class ExtCtlStoreTest : public GenericSurfaceTest {
protected:
    void SetUp() override
    {
        GenericSurfaceTest::SetUp();
        // Removes what an interrupted run may have left behind, so each test starts with an empty
        // store.
        NkMetric_DeleteStore(kRoot, kVersion, nullptr);
        ASSERT_EQ(0, NkMetric_Open(&g_TestStore, kRoot, kVersion, nullptr));
        tEXTCTLHOOKS h = ExtCtl_GetHooks();
        h.pfnPrefStore = [] { return g_TestStore; };
        ExtCtl_SetHooks(&h);
        // The set-up of the surface lives outside the fixture and would carry over from an earlier
        // test, so the defaults are kept here, set before the test and set again after it.
        ExtCtlMidi_DefaultSetup(&defaults);
        ASSERT_EQ(S_OK, ExtCtlMidi_SetSetup(&defaults));
    }
    void TearDown() override
    {
        // Control is shut down first, while the store is still open, because the surface writes
        // its set-up to it at shutdown. The store is closed after that and deleted last.
        GenericSurfaceTest::TearDown();
        (void)ExtCtlMidi_SetSetup(&defaults);
        NkMetric_Close(g_TestStore);
        g_TestStore = nullptr;
        NkMetric_DeleteStore(kRoot, kVersion, nullptr);
    }
    static tEXTCTLMIDISETUP Current()
    {
        tEXTCTLMIDISETUP s;
        ExtCtlMidi_GetSetup(&s);
        return s;
    }
    static constexpr const wchar_t* kRoot = L"TovinTestExtCtl";
    static constexpr uint32_t kVersion = 0x5000086;
    tEXTCTLMIDISETUP defaults;
};

TEST_F(ExtCtlStoreTest, TheSurfacesSetUpLastsFromOneSessionToTheNextAndADamagedOneIsRefused)
{
    Start({&CLSID_GenericMidiSurface});
    tEXTCTLMIDISETUP mine = {};
    wcscpy(mine.szInput, L"Surface In");
    mine.nRows = 1;
    // The line counts the track from 1 and the row from 0, so "pan 2" is stored as track 1, as the
    // check below expects.
    ASSERT_TRUE(ExtCtlMidi_ParseRow(L"cc 3 21 pan 2", &mine.aRows[0]));
    ASSERT_EQ(S_OK, ExtCtlMidi_SetSetup(&mine));
    ExtCtl_Shutdown();
    // The defaults are put back between the two sessions. Otherwise the set-up would still be in
    // memory, and finding it would not show that it came from the store.
    ASSERT_EQ(S_OK, ExtCtlMidi_SetSetup(&defaults));
    Start({&CLSID_GenericMidiSurface});
    tEXTCTLMIDISETUP back = Current();
    ASSERT_EQ(1, back.nRows) << "the saved set-up came back";
    EXPECT_STREQ(L"Surface In", back.szInput);
    EXPECT_EQ(EXTCTLMAP_PAN, back.aRows[0].nTarget);
    EXPECT_EQ(1, back.aRows[0].nTrack);
    ExtCtl_Shutdown();
    // A damaged record (a row outside the channels) is not loaded: the set-up in use stays.
    HNKMETRIC key = nullptr;
    ASSERT_EQ(0, NkMetric_OpenSubKey(&key, g_TestStore, L"External Control"));
    // One number holds the size of the saved record and another the record itself, so the size is
    // read first to make the buffer.
    const int32_t bytes = NkGetMetric(key, 2200);
    ASSERT_GT(bytes, 8);
    std::vector<uint8_t> data(bytes);
    ASSERT_EQ(bytes, NkGetMetricBinary(key, 2300, data.data(), bytes));
    // The set-up follows a leading 4 bytes in the record. The change is made in the saved copy,
    // past the checks that ExtCtlMidi_SetSetup would apply.
    tEXTCTLMIDISETUP* saved = reinterpret_cast<tEXTCTLMIDISETUP*>(data.data() + 4);
    saved->aRows[0].nChannel = 99;
    ASSERT_EQ(0, NkSetMetricBinary(key, 2300, data.data(), bytes));
    // A size the store does not hold reads nothing.
    ASSERT_EQ(0, NkSetMetric(key, 2201, 0x7fffffff));
    NkMetric_Close(key);
    ASSERT_EQ(S_OK, ExtCtlMidi_SetSetup(&defaults));
    Start({&CLSID_GenericMidiSurface});
    // Loading happens within Start, so the count shows the set-up right after the refusal: the
    // defaults set just before, not the single row of the damaged record.
    EXPECT_EQ(defaults.nRows, Current().nRows);
}

TEST_F(ExtCtlStoreTest, DriversKeepSettingsOfTheirOwnInTheStore)
{
    Start({&CLSID_TestDriverGood});
    IExtControlHost* host = ExtCtl_GetHost();
    // Kind 3 is a number, 4 a text and 1 a block of bytes. The key separates one driver's settings
    // from another's, and the number after it picks the setting.
    tEXTCTLSETTING s = {sizeof(tEXTCTLSETTING), 3, 0, L"Test Surface", nullptr, 7, 1234, 0};
    ASSERT_EQ(S_OK, host->SetProperty(EXTCTLSET_SETTINGS, 0, 0, sizeof(s), &s));
    // The value is cleared so that the 1234 below can only have come from the store.
    s.value = 0;
    ASSERT_EQ(S_OK, host->GetProperty(EXTCTLSET_SETTINGS, 0, 0, 0, sizeof(s), &s));
    EXPECT_EQ(1234u, s.value);
    // For a text the value field carries a pointer. On the way back it is a new string that the
    // caller owns and frees with CoTaskMemFree.
    tEXTCTLSETTING text = {sizeof(tEXTCTLSETTING), 4, 0, L"Test Surface", nullptr, 8,
                           reinterpret_cast<DWORD_PTR>(L"Bank 2"), 0};
    ASSERT_EQ(S_OK, host->SetProperty(EXTCTLSET_SETTINGS, 0, 0, sizeof(text), &text));
    text.value = 0;
    ASSERT_EQ(S_OK, host->GetProperty(EXTCTLSET_SETTINGS, 0, 0, 0, sizeof(text), &text));
    ASSERT_NE(0u, text.value);
    EXPECT_STREQ(L"Bank 2", reinterpret_cast<wchar_t*>(text.value));
    CoTaskMemFree(reinterpret_cast<void*>(text.value));
    uint8_t blob[5] = {1, 2, 3, 4, 5}, got[8] = {};
    tEXTCTLSETTING bin = {sizeof(tEXTCTLSETTING), 1, 0, L"Test Surface", nullptr, 9, reinterpret_cast<DWORD_PTR>(blob), 5};
    ASSERT_EQ(S_OK, host->SetProperty(EXTCTLSET_SETTINGS, 0, 0, sizeof(bin), &bin));
    bin.value = reinterpret_cast<DWORD_PTR>(got);
    // On the way in this is the room in the buffer, 8 bytes; on the way out it is the size of the
    // stored block, 5.
    bin.nBytes = 8;
    ASSERT_EQ(S_OK, host->GetProperty(EXTCTLSET_SETTINGS, 0, 0, 0, sizeof(bin), &bin));
    EXPECT_EQ(5, bin.nBytes);
    EXPECT_EQ(0, memcmp(blob, got, 5));
    // A missing text, a missing key and an unknown kind are refused.
    text.nMetric = 55;
    // A text that was never stored is an error, because there is no default to give. A number
    // behaves differently, as the end of the test shows.
    EXPECT_EQ(E_INVALIDARG, host->GetProperty(EXTCTLSET_SETTINGS, 0, 0, 0, sizeof(text), &text));
    s.pszKey = nullptr;
    EXPECT_EQ(E_UNEXPECTED, host->SetProperty(EXTCTLSET_SETTINGS, 0, 0, sizeof(s), &s));
    s.pszKey = L"Test Surface";
    s.kind = 9;
    EXPECT_EQ(E_INVALIDARG, host->SetProperty(EXTCTLSET_SETTINGS, 0, 0, sizeof(s), &s));
    // Deleting gives the default back.
    s.kind = 3;
    s.bDelete = 1;
    ASSERT_EQ(S_OK, host->SetProperty(EXTCTLSET_SETTINGS, 0, 0, sizeof(s), &s));
    // For a number the value passed in serves as the default. The setting is gone, so the 42 comes
    // back untouched instead of the 1234 stored before.
    s.value = 42;
    ASSERT_EQ(S_OK, host->GetProperty(EXTCTLSET_SETTINGS, 0, 0, 0, sizeof(s), &s));
    EXPECT_EQ(42u, s.value);
}

// Fader and pan rows: each value's position reads back as that value, through the fader law too,
// and the marks (0 dB, the centre) are exact.
TEST(GenericSurfaceMap, ValuesAndPositionsRoundTripAndTheMarksAreExact)
{
    for (int32_t target : {EXTCTLMAP_VOLUME, EXTCTLMAP_PAN}) {
        // Starts below any position, so value 0 with its position 0.0 passes the check that
        // positions strictly rise. Rising without repeats is what lets each position lead back to
        // one value.
        float before = -1.0f;
        for (int32_t v = 0; v < 128; ++v) {
            const float p = ExtCtlMidi_ValueToPosition(target, v);
            EXPECT_GT(p, before) << target << " " << v;
            before = p;
            EXPECT_EQ(v, ExtCtlMidi_PositionToValue(target, p)) << target << " " << v;
            if (target != EXTCTLMAP_VOLUME)
                continue;
            // The two tops give different gains for the same position, and the way through gain
            // and back must end on the same value for both.
            for (float top : {6.0f, 12.0f})
                EXPECT_EQ(v, ExtCtlMidi_PositionToValue(target, ExtCtl_GainToFader(ExtCtl_FaderToGain(p, top), top)))
                    << v << " with a top of " << top;
        }
        EXPECT_EQ(0.0f, ExtCtlMidi_ValueToPosition(target, 0));
        EXPECT_EQ(1.0f, ExtCtlMidi_ValueToPosition(target, 127));
    }
    // A plain division would miss the marks: 99 / 127 is 0.7795, not 0.7778, and 64 / 127 is
    // 0.5039, not 0.5. The map therefore has to place these two values exactly, so that a
    // controller can reach 0 dB and the centre.
    EXPECT_EQ(kUnityFader, ExtCtlMidi_ValueToPosition(EXTCTLMAP_VOLUME, 99));
    EXPECT_EQ(1.0f, ExtCtl_FaderToGain(ExtCtlMidi_ValueToPosition(EXTCTLMAP_VOLUME, 99), 12.0f));
    EXPECT_EQ(99, ExtCtlMidi_PositionToValue(EXTCTLMAP_VOLUME, ExtCtl_GainToFader(1.0f, 12.0f)));
    EXPECT_EQ(0.5f, ExtCtlMidi_ValueToPosition(EXTCTLMAP_PAN, 64));
    EXPECT_EQ(64, ExtCtlMidi_PositionToValue(EXTCTLMAP_PAN, 0.5f));
}

TEST(GenericSurfaceMap, LinesParseAndFormatBackAndBadLinesAreRefused)
{
    // The refused lines each break one rule: channels run from 1 to 16, controller numbers end at
    // 127, a note cannot move a fader, a command must exist, the first word must be known, and the
    // track must be a number.
    struct {
        const wchar_t* text;
        bool ok;
    } const rows[] = {
        {L"cc 1 7 volume 1", true},        {L"note 2 60 mute 3", true},
        {L"note 1 94 command Transport.Play", true}, {L"cc 16 10 pan 8", true},
        {L"cc 17 7 volume 1", false},      {L"cc 1 128 volume 1", false},
        {L"note 1 60 volume 1", false},    {L"note 1 94 command No.Such", false},
        {L"knob 1 7 volume 1", false},     {L"cc 1 7 volume x", false},
        {L"", false},
    };
    for (const auto& r : rows) {
        tEXTCTLMAPROW row = {};
        EXPECT_EQ(r.ok, ExtCtlMidi_ParseRow(r.text, &row)) << r.text;
        if (!r.ok)
            continue;
        wchar_t back[128];
        ExtCtlMidi_FormatRow(&row, back, 128);
        // The formatted row has to match the line letter for letter, so the accepted lines above
        // are written in the form the formatter uses.
        EXPECT_STREQ(r.text, back);
    }
}

} // namespace
