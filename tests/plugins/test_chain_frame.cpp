// The audio FX chain window in a real frame: a tool window of the frame's slot that View > Audio
// Plug-In opens and closes, floating or docked, its record the dock item's data; its title bar names
// the chain's kind only while docked; an open window is brought forward. After its own FX
// Automation Chooser closes it is the active window over the frame again, and choosing a plug-in
// sets its parameters from their envelopes at the main timeline's cursor.
#include "../frame/bus_rows_fixture.h"
#include "../frame/modal_driver.h"

#include <commctrl.h>

#include <atomic>
#include <string>
#include <thread>

#include "framework/mem.h"
#include "resources/command_ids.h"
#include "shell/mainframe.h"
#include "shell/mainframe_dock.h"
#include "shell/mainframe_glue.h"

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

// The pointer moved to a screen point (waiting until it is there), then a button message.
void SendMouse(DWORD flags, POINT at)
{
    INPUT in[2] = {};
    in[0].type = INPUT_MOUSE;
    in[0].mi.dx = MulDiv(at.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
    in[0].mi.dy = MulDiv(at.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
    in[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    in[1].type = INPUT_MOUSE;
    in[1].mi.dwFlags = flags;
    SendInput(1, &in[0], sizeof(INPUT));
    for (DWORD began = GetTickCount(); GetTickCount() - began < 5000;) {
        POINT p;
        if (GetCursorPos(&p) && p.x == at.x && p.y == at.y)
            break;
        Sleep(1);
    }
    if (flags)
        SendInput(1, &in[1], sizeof(INPUT));
}

void ClickAt(POINT at)
{
    SendMouse(MOUSEEVENTF_LEFTDOWN, at);
    SendMouse(MOUSEEVENTF_LEFTUP, at);
}

// A hand on its own thread that clicks a menu of the frame's menu bar open, then the item of the
// command in the menu that drops down, as a user picks it.
class CMenuBarHand {
public:
    CMenuBarHand(POINT title, UINT command)
    {
        thread_ = std::thread([=, this] {
            ClickAt(title);
            HWND popup = nullptr;
            for (DWORD began = GetTickCount(); GetTickCount() - began < 10000 && !popup; Sleep(5)) {
                HWND h = FindWindowW(L"#32768", nullptr);
                if (h && IsWindowVisible(h))
                    popup = h;
            }
            HMENU menu = popup ? reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0)) : nullptr;
            int index = -1;
            for (int i = 0; menu && i < GetMenuItemCount(menu); ++i)
                if (GetMenuItemID(menu, i) == command)
                    index = i;
            RECT r = {};
            if (index >= 0 && GetMenuItemRect(nullptr, menu, static_cast<UINT>(index), &r)) {
                const POINT at = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
                SendMouse(0, at);
                // The menu takes the click on the item it has highlighted under the pointer.
                for (DWORD began = GetTickCount(); GetTickCount() - began < 5000; Sleep(5))
                    if (GetMenuState(menu, static_cast<UINT>(index), MF_BYPOSITION) & MF_HILITE)
                        break;
                ClickAt(at);
                found_ = true;
            } else if (popup) {
                PostMessageW(popup, WM_KEYDOWN, VK_ESCAPE, 0);
            }
            done_ = true;
        });
    }
    ~CMenuBarHand()
    {
        if (thread_.joinable())
            thread_.join();
    }
    bool Done() const { return done_; }
    bool Found() const { return found_; }

private:
    std::thread thread_;
    std::atomic<bool> done_{false}, found_{false};
};

class ChainWindowInFrame : public BusRowsFrame {
protected:
    void SetUp() override
    {
        BusRowsFrame::SetUp();
        CoInitialize(nullptr);
        // As on a first start: the window's slot remembers no place or dock from a test before.
        g_MainFrame->layout.slots[SLOT_AUDIOPLUGIN] = tLAYOUTSLOT{};
        (void)Frame_StoreMetricBlock(kChainPlacement, nullptr, 0);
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
    // View > Audio Plug-In picked with the mouse; false when the menu or its item was not found.
    bool PickViewAudioPlugIn()
    {
        SetForegroundWindow(frame_);
        PumpUntil([&] { return GetForegroundWindow() == frame_; }, 5000);
        HMENU bar = GetMenu(frame_);
        int view = -1;
        for (int i = 0; bar && i < GetMenuItemCount(bar); ++i)
            if (HMENU sub = GetSubMenu(bar, i))
                for (int j = 0; j < GetMenuItemCount(sub); ++j)
                    if (GetMenuItemID(sub, j) == ID_VIEW_AUDIO_PLUGINS)
                        view = i;
        RECT r = {};
        if (view < 0 || !GetMenuItemRect(frame_, bar, static_cast<UINT>(view), &r))
            return false;
        CMenuBarHand hand({(r.left + r.right) / 2, (r.top + r.bottom) / 2}, ID_VIEW_AUDIO_PLUGINS);
        PumpUntil([&] { return hand.Done(); }, 20000);
        Pump(100);
        return hand.Found();
    }
    static tDOCKITEM* Item() { return g_MainFrame ? g_MainFrame->slots[SLOT_AUDIOPLUGIN] : nullptr; }
    static std::wstring Title()
    {
        wchar_t text[400] = {};
        FxChainWnd_GetTitle(text, 400);
        return text;
    }
    static bool Docked(HWND host) { return (GetWindowLongW(host, GWL_STYLE) & WS_CHILD) != 0; }
    static RECT WindowRect()
    {
        RECT r = {};
        if (Item())
            GetWindowRect(Item()->hwnd, &r);
        return r;
    }
    static SIZE ClientSize()
    {
        RECT r = {};
        if (Item())
            GetClientRect(Item()->hwnd, &r);
        return {r.right, r.bottom};
    }
    void CloseWindow()
    {
        FxChainWnd_Close();
        Pump();
        ASSERT_EQ(nullptr, Item());
    }
    // Where the window on a chain opens when nothing of its own is stored.
    RECT FreshRect()
    {
        (void)Frame_StoreMetricBlock(kChainPlacement, nullptr, 0);
        Open(0);
        const RECT r = WindowRect();
        CloseWindow();
        (void)Frame_StoreMetricBlock(kChainPlacement, nullptr, 0);
        return r;
    }
    static constexpr int kChainPlacement = 2000;
    tTRACK* track_ = nullptr;
};

std::string Text(const RECT& r)
{
    return "{" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + "}";
}

::testing::AssertionResult SameRect(const RECT& a, const RECT& b)
{
    if (EqualRect(&a, &b))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Text(b) << " where " << Text(a) << " was expected";
}

// Every control of the page lies inside it, and the page inside the window's client area.
::testing::AssertionResult PageFits(HWND chain)
{
    HWND page = GetDlgItem(chain, IDC_FXWND_PAGE);
    if (!page || !IsWindowVisible(page))
        return ::testing::AssertionFailure() << "no page shown";
    RECT client, at;
    GetClientRect(chain, &client);
    GetWindowRect(page, &at);
    MapWindowPoints(nullptr, chain, reinterpret_cast<POINT*>(&at), 2);
    if (at.right > client.right || at.bottom > client.bottom)
        return ::testing::AssertionFailure() << "the page " << Text(at) << " runs out of the window " << Text(client);
    RECT inside;
    GetClientRect(page, &inside);
    for (HWND c = GetWindow(page, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        RECT r;
        GetWindowRect(c, &r);
        MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
        if (r.right > inside.right || r.bottom > inside.bottom || r.left < 0 || r.top < 0)
            return ::testing::AssertionFailure() << "a control " << Text(r) << " runs out of the page " << Text(inside);
    }
    return ::testing::AssertionSuccess();
}

// Whether the first top-level window lies above the second.
bool Above(HWND upper, HWND lower)
{
    for (HWND w = GetWindow(upper, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT))
        if (w == lower)
            return true;
    return false;
}

TEST_F(ChainWindowInFrame, TheViewMenuOpensAndClosesTheToolWindowFloatingAndDocked)
{
    ASSERT_TRUE(PickViewAudioPlugIn());
    HWND chain = FxChainWnd_GetWindow();
    ASSERT_NE(nullptr, chain);
    tDOCKITEM* item = Item();
    ASSERT_NE(nullptr, item) << "the window is the dock item of its slot";
    HWND host = GetParent(chain);
    EXPECT_EQ(item->hwnd, host);
    ASSERT_NE(nullptr, item->data);
    EXPECT_EQ(item->data, reinterpret_cast<void*>(GetWindowLongPtrW(chain, GWLP_USERDATA)))
        << "the item's data is the window's record";
    EXPECT_FALSE(Docked(host));
    EXPECT_EQ(frame_, GetWindow(host, GW_OWNER));
    wchar_t text[64] = {};
    GetWindowTextW(host, text, 64);
    EXPECT_STREQ(L"Audio Plug-In", text);
    EXPECT_EQ(FXCHAINWND_EMPTY, FxChainWnd_GetKind());
    ASSERT_TRUE(PickViewAudioPlugIn());
    EXPECT_EQ(nullptr, FxChainWnd_GetWindow()) << "the menu closes the open window";
    EXPECT_EQ(nullptr, Item());
    EXPECT_FALSE(IsWindow(host));
    // Open and closed again, the window leaves nothing behind.
    const int32_t live = Mem_GetLiveCount();
    ASSERT_TRUE(PickViewAudioPlugIn());
    ASSERT_NE(nullptr, Item());
    ASSERT_TRUE(PickViewAudioPlugIn());
    EXPECT_EQ(nullptr, Item());
    EXPECT_EQ(live, Mem_GetLiveCount()) << "the item and what the window held are freed";

    // Docked: the window moves into the dock with its controls, and the menu closes it there too.
    ASSERT_TRUE(PickViewAudioPlugIn());
    chain = FxChainWnd_GetWindow();
    ASSERT_NE(nullptr, chain);
    HWND tabs = GetDlgItem(chain, IDC_FXWND_STRIP);
    SendMessageW(Item()->hwnd, WM_SYSCOMMAND, DOCKCMD_FLOAT, 0);
    Pump();
    ASSERT_EQ(DOCKSTATE_DOCKED, DockItem_GetState(Item()));
    host = Item()->hwnd;
    EXPECT_TRUE(Docked(host));
    EXPECT_EQ(host, GetParent(chain)) << "the same controls in the new window";
    EXPECT_EQ(tabs, GetDlgItem(chain, IDC_FXWND_STRIP));
    GetWindowTextW(host, text, 64);
    EXPECT_STREQ(L"Audio Plug-In", text);
    ASSERT_TRUE(PickViewAudioPlugIn());
    EXPECT_EQ(nullptr, FxChainWnd_GetWindow());
    EXPECT_EQ(nullptr, Item());
    // Opened again it comes back docked.
    ASSERT_TRUE(PickViewAudioPlugIn());
    ASSERT_NE(nullptr, Item());
    EXPECT_EQ(DOCKSTATE_DOCKED, DockItem_GetState(Item()));
    FxChainWnd_Close();
    Pump();
    EXPECT_EQ(nullptr, Item());
    EXPECT_TRUE(s_Boxes.empty());
}

TEST_F(ChainWindowInFrame, TheTitleBarNamesTheChainsKindOnlyWhileDocked)
{
    Open(0);
    EXPECT_EQ(FXCHAINWND_TRACK, FxChainWnd_GetKind());
    ASSERT_NE(nullptr, Item());
    EXPECT_FALSE(Docked(Item()->hwnd));
    EXPECT_EQ(L"Voice", Title()) << "floating: the name alone under the frame's title";
    SendMessageW(Item()->hwnd, WM_SYSCOMMAND, DOCKCMD_FLOAT, 0);
    Pump();
    ASSERT_TRUE(Docked(Item()->hwnd));
    EXPECT_EQ(L"Audio Track FX: Voice", Title());
    // Undocked again: the name alone.
    SendMessageW(Item()->hwnd, WM_SYSCOMMAND, DOCKCMD_FLOAT, 0);
    Pump();
    ASSERT_FALSE(Docked(Item()->hwnd));
    EXPECT_EQ(L"Voice", Title());
}

TEST_F(ChainWindowInFrame, AnOpenWindowIsBroughtForward)
{
    Open(0);
    HWND host = Item()->hwnd;
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == host; }, 10000));
    // Another window over it: the key's command (not the menu's) brings the open window forward.
    HWND other = CreateWindowExW(WS_EX_TOOLWINDOW, L"Static", L"Over", WS_POPUP | WS_VISIBLE, 0, 0, 1200, 900, frame_,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, other);
    SetForegroundWindow(other);
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == other; }, 10000));
    SendMessageW(frame_, WM_COMMAND, MAKEWPARAM(ID_VIEW_AUDIO_PLUGINS, 1), 0);
    EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == host; }, 10000));
    EXPECT_TRUE(Above(host, other));
    EXPECT_EQ(host, Item()->hwnd) << "the same window, not a new one";
    // Opening it on the track again brings it forward the same way.
    SetForegroundWindow(other);
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == other; }, 10000));
    ASSERT_EQ(NK_S_OK, FxChainTarget_OpenTrack(View(), track_, nullptr, nullptr, 0, 1, 1, 1));
    EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == host; }, 10000));
    EXPECT_EQ(1, FxChainWnd_GetSelection());
    DestroyWindow(other);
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

namespace {

TEST_F(ChainWindowInFrame, WhileActiveItTakesTheDialogKeysAndEscClosesIt)
{
    Open(0);
    HWND wnd = FxChainWnd_GetWindow();
    ASSERT_NE(nullptr, wnd);
    HWND host = Item()->hwnd;
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == host; }, 10000));
    EXPECT_TRUE(PumpUntil([&] { return g_ModelessDialog == wnd; }, 10000)) << "active, it has the dialog keys";
    // Esc on one of its controls, through the main loop's own message handling.
    HWND strip = GetDlgItem(wnd, IDC_FXWND_STRIP);
    SetFocus(strip);
    MSG key = {strip, WM_KEYDOWN, VK_ESCAPE, 0x00010001, GetTickCount(), {}};
    App_ProcessMessage(&key);
    EXPECT_TRUE(PumpUntil([&] { return FxChainWnd_GetWindow() == nullptr; }, 10000)) << "Esc closes the window";
    EXPECT_EQ(nullptr, Item());
    EXPECT_NE(wnd, g_ModelessDialog) << "no registration outlives the window";
}

TEST_F(ChainWindowInFrame, DockedAClickIntoItGivesItTheDialogKeysAndClosingEndsThat)
{
    Open(0);
    SendMessageW(Item()->hwnd, WM_SYSCOMMAND, DOCKCMD_FLOAT, 0);
    Pump();
    ASSERT_TRUE(Docked(Item()->hwnd));
    HWND wnd = FxChainWnd_GetWindow();
    App_SetModelessDialog(nullptr);
    SendMessageW(Item()->hwnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(frame_), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
    EXPECT_EQ(wnd, g_ModelessDialog);
    FxChainWnd_Close();
    Pump();
    EXPECT_EQ(nullptr, Item());
    EXPECT_EQ(nullptr, g_ModelessDialog);
}

} // namespace

namespace {

TEST_F(ChainWindowInFrame, ItOpensOnAChainWhereItWasClosedAndWithNothingStoredBesideTheFrame)
{
    const RECT fresh = FreshRect();
    ASSERT_GT(fresh.right - fresh.left, 0);
    wchar_t probe[16];
    EXPECT_EQ(0, Frame_ReadMetricBlock(kChainPlacement, probe, sizeof probe));
    Open(0);
    EXPECT_TRUE(SameRect(fresh, WindowRect())) << "nothing stored: the same place again";
    // The user moves and enlarges the floating window, closes it and opens it on the chain again.
    const RECT moved = {fresh.left + 37, fresh.top + 21, fresh.right + 37 + 140, fresh.bottom + 21 + 90};
    SetWindowPos(Item()->hwnd, nullptr, moved.left, moved.top, moved.right - moved.left, moved.bottom - moved.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    Pump();
    ASSERT_TRUE(SameRect(moved, WindowRect()));
    ASSERT_NO_FATAL_FAILURE(CloseWindow());
    uint8_t stored[64];
    EXPECT_EQ(40, Frame_ReadMetricBlock(kChainPlacement, stored, sizeof stored)) << "saved at the close";
    Open(1);
    EXPECT_TRUE(SameRect(moved, WindowRect()));
    EXPECT_FALSE(Docked(Item()->hwnd));
    ASSERT_NO_FATAL_FAILURE(CloseWindow());
    // Docked when closed, it opens docked.
    Open(0);
    SendMessageW(Item()->hwnd, WM_SYSCOMMAND, DOCKCMD_FLOAT, 0);
    Pump();
    ASSERT_TRUE(Docked(Item()->hwnd));
    ASSERT_NO_FATAL_FAILURE(CloseWindow());
    Open(0);
    EXPECT_TRUE(Docked(Item()->hwnd));
}

TEST_F(ChainWindowInFrame, ADamagedStoredPlaceOpensTheWindowWhereNothingStoredWould)
{
    const RECT fresh = FreshRect();
    struct tCASE {
        const char* what;
        int bytes;
        RECT normal;
    } const cases[] = {
        {"short", 20, {300, 200, 900, 700}},
        {"long", 44, {300, 200, 900, 700}},
        {"no width", 40, {900, 200, 300, 700}},
    };
    for (const tCASE& c : cases) {
        SCOPED_TRACE(c.what);
        // The stored form: a mark, floating and dockable, bar position, cell, floating width and
        // height, the rectangle.
        int32_t block[11] = {-1, 1, 0, 0, 600, 500, c.normal.left, c.normal.top, c.normal.right, c.normal.bottom, 0};
        ASSERT_EQ(NK_S_OK, Frame_StoreMetricBlock(kChainPlacement, block, c.bytes));
        Open(0);
        EXPECT_FALSE(Docked(Item()->hwnd));
        EXPECT_TRUE(SameRect(fresh, WindowRect()));
        ASSERT_NO_FATAL_FAILURE(CloseWindow());
    }
}

TEST_F(ChainWindowInFrame, DoubleClickingTheFloatingCaptionFitsTheWindowToItsPage)
{
    Open(0);
    HWND host = Item()->hwnd;
    HWND chain = FxChainWnd_GetWindow();
    ASSERT_FALSE(Docked(host));
    EXPECT_TRUE(PageFits(chain)) << "opened on a chain, the window is sized to its page";
    // Too small for the page: the double-click on the caption makes it fit.
    SetWindowPos(host, nullptr, 0, 0, 150, 90, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Pump();
    ASSERT_FALSE(PageFits(chain));
    RECT r;
    GetWindowRect(host, &r);
    const POINT caption = {r.left + 20, r.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYSMCAPTION) / 2};
    ASSERT_EQ(HTCAPTION, SendMessageW(host, WM_NCHITTEST, 0, MAKELPARAM(caption.x, caption.y)));
    SendMessageW(host, WM_NCLBUTTONDBLCLK, HTCAPTION, MAKELPARAM(caption.x, caption.y));
    Pump();
    EXPECT_TRUE(PageFits(chain));
    const SIZE fitted = ClientSize();
    // Far larger than the page: asked for, the fit shrinks it to the same size.
    SetWindowPos(host, nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Pump();
    SendMessageW(host, WM_NCLBUTTONDBLCLK, HTCAPTION, MAKELPARAM(caption.x, caption.y));
    Pump();
    EXPECT_EQ(fitted.cx, ClientSize().cx);
    EXPECT_EQ(fitted.cy, ClientSize().cy);
    // Choosing another plug-in leaves a window larger than its page as it is.
    SetWindowPos(host, nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Pump();
    const SIZE large = ClientSize();
    FxChainWnd_SelectPlugIn(1);
    Pump();
    EXPECT_EQ(large.cx, ClientSize().cx);
    EXPECT_EQ(large.cy, ClientSize().cy);
}

} // namespace
