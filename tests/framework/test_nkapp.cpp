/*
 * Runs application objects and their message loop against real window classes and windows in the
 * test process. One environment object is attached before the first test and detached after the
 * last, and g_NkApp names the application in force. Constructing another object replaces that
 * pointer, so the tests that do so put the saved one back. The loop tests post messages to a
 * hidden counting window and run the loop with a callback that logs its phases and decides whether
 * to go on. They then compare the log with what reached the window. The thread's message queue is
 * shared by all tests, so leftovers are drained between them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/nkapp.h"
#include "framework/nkwnd.h"
#include "resources/resource.h"

namespace {

// Goes both into the descriptions and into the deletion of the metric stores; the two must agree,
// or clean-up would name a different store.
const uint32_t kVersion = 0x5000086;

// The caller owns the result. Class names and metric stores are derived from the short name, so a
// test that needs its own must pass a name no other live application uses.
CNkAppInfo* MakeInfo(const wchar_t* shortName)
{
    auto* info = new CNkAppInfo;
    info->m_strShortName = shortName;
    info->m_strVersion = L"Version 5.0a (Build 134)";
    info->m_strMaker = L"Zarn";
    info->m_dwVersion = kVersion;
    info->m_strFullName = L"Zarn Tovin";
    return info;
}

// The application object every framework test runs under, attached as the shell attaches it.
class CFrameworkEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        m_info = MakeInfo(L"TovinTest");
        m_app = new CNkApp;
        // A fatal failure in an environment's SetUp makes googletest skip the tests, so none of
        // them runs against an unattached application.
        ASSERT_EQ(NK_S_OK, CNkApp_Attach(m_app, GetModuleHandleW(nullptr), nullptr, m_info));
    }
    void TearDown() override
    {
        // Detaching comes first, while the object and its description both exist. It also gives up
        // the metric handle, so the store is deleted only after that.
        CNkApp_Detach(m_app);
        delete m_info;
        delete m_app;
        NkMetric_DeleteStore(L"TovinTest", kVersion, nullptr);
    }

private:
    CNkApp* m_app = nullptr;
    CNkAppInfo* m_info = nullptr;
};

// Registered during static initialisation, before RUN_ALL_TESTS can run. Googletest takes
// ownership of the environment, so nothing here may delete it.
testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new CFrameworkEnvironment);

// Runs a second application object for one test and puts the environment's back afterwards.
struct NkAppTest : testing::Test {
    CNkApp* saved = nullptr;
    std::vector<std::wstring> stores;
    void SetUp() override { saved = g_NkApp; }
    void TearDown() override
    {
        // Destroying a second application leaves g_NkApp null, and the loop tests use that pointer
        // directly.
        g_NkApp = saved;
        for (const std::wstring& s : stores)
            NkMetric_DeleteStore(s.c_str(), kVersion, nullptr);
    }
    // An attached object with its description; the caller detaches and deletes both.
    std::pair<CNkApp*, CNkAppInfo*> Attach(const wchar_t* shortName, HNKLANG lang, NKRESULT expect = NK_S_OK)
    {
        // Recorded before the attach, so the store is deleted even if attaching fails. A name may
        // be recorded twice, as TestGamma is.
        stores.push_back(shortName);
        CNkAppInfo* info = MakeInfo(shortName);
        auto* app = new CNkApp;
        // EXPECT rather than ASSERT, because the fatal form can only be used in functions
        // returning void. A caller therefore gets both objects even when the attach gave another
        // result.
        EXPECT_EQ(expect, CNkApp_Attach(app, GetModuleHandleW(nullptr), lang, info));
        return {app, info};
    }
};

// Looks in the executable's own module, the same instance the tests attach with. The output is
// written even when the class is not found, so check the result before reading it.
bool ClassRegistered(const wchar_t* name, WNDCLASSEXW* out = nullptr)
{
    WNDCLASSEXW wc = {sizeof wc};
    bool found = GetClassInfoExW(GetModuleHandleW(nullptr), name, &wc) != 0;
    if (out)
        *out = wc;
    return found;
}

TEST_F(NkAppTest, ConstructionClearsAndBecomesTheApplication)
{
    auto* app = new CNkApp;
    // Construction alone makes the object current; no attach is needed.
    EXPECT_EQ(app, g_NkApp);
    for (const CNkString& name : app->m_astrNames)
        EXPECT_TRUE(CNkString_IsSharedEmpty(&name));
    EXPECT_EQ(nullptr, app->m_hLang);
    EXPECT_EQ(nullptr, app->m_hPopupWnd);
    EXPECT_EQ(0, app->m_Theme.active);
    EXPECT_EQ(reinterpret_cast<void*>(1), app->m_Theme.entry[46]);
    EXPECT_NE(0u, app->m_dwLastIdleTime);
    delete app;
    EXPECT_EQ(nullptr, g_NkApp);  // no dangling application after destruction
}

TEST_F(NkAppTest, AttachFillsNamesAndClassesFromTheDescription)
{
    auto [app, info] = Attach(L"TestAlpha", nullptr);
    // Only the short form 5.0 appears in names 1 and 3, while name 6 keeps the whole version text.
    // Names 1 to 3 join maker and short name; the full name from the description appears nowhere.
    const wchar_t* expect[NKAPP_NAME_COUNT] = {
        L"TestAlpha", L"Zarn TestAlpha 5.0", L"Zarn TestAlpha", L"Zarn TestAlpha 5.0", L"Zarn", L"",
        L"Version 5.0a (Build 134)", L"2003", L"", L"", L"", L""};
    for (int i = 0; i < NKAPP_NAME_COUNT; ++i)
        EXPECT_STREQ(expect[i], app->m_astrNames[i]) << "name " << i;
    EXPECT_EQ(GetCurrentThreadId(), app->m_dwThreadId);
    EXPECT_EQ(GetModuleHandleW(nullptr), app->m_hInstance);
    EXPECT_NE(nullptr, app->m_hMetric);
    EXPECT_EQ(0, app->m_bWin95);
    EXPECT_EQ(0, app->m_bReset);

    EXPECT_STREQ(L"TestAlpha.Static.Class", app->m_astrClassNames[0]);
    EXPECT_STREQ(L"TestAlpha.StaticHV.Class", app->m_astrClassNames[1]);
    WNDCLASSEXW wc;
    ASSERT_TRUE(ClassRegistered(L"TestAlpha.Static.Class", &wc));
    EXPECT_EQ(static_cast<UINT>(CS_DBLCLKS), wc.style);
    // Windows accepts a system colour index plus one in place of a brush handle, so 16 means
    // colour index 15.
    EXPECT_EQ(reinterpret_cast<HBRUSH>(16), wc.hbrBackground);
    EXPECT_EQ(reinterpret_cast<WNDPROC>(CNkWnd_WndProcThunk), wc.lpfnWndProc);
    ASSERT_TRUE(ClassRegistered(L"TestAlpha.StaticHV.Class", &wc));
    EXPECT_EQ(static_cast<UINT>(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW), wc.style);

    // The framework's classes bind their objects like any other registered class.
    CNkWnd obj;
    ASSERT_EQ(NK_S_OK,
              CNkWnd_Create(&obj, 0, L"TestAlpha.StaticHV.Class", L"x", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr));
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(&obj), GetWindowLongPtrW(obj.m_hWnd, GWLP_USERDATA));
    // Must come before the detach: Windows refuses to unregister a class while a window of it
    // still exists.
    obj.DestroyWindow();

    EXPECT_EQ(NK_S_OK, CNkApp_Detach(app));
    EXPECT_FALSE(ClassRegistered(L"TestAlpha.Static.Class"));
    EXPECT_FALSE(ClassRegistered(L"TestAlpha.StaticHV.Class"));
    EXPECT_TRUE(app->m_astrClassNames[0].IsEmpty());
    EXPECT_EQ(nullptr, app->m_hMetric);
    delete info;
    delete app;

    // Another short name gives other class names.
    auto [beta, betaInfo] = Attach(L"TestBeta", nullptr);
    EXPECT_STREQ(L"TestBeta.Static.Class", beta->m_astrClassNames[0]);
    EXPECT_TRUE(ClassRegistered(L"TestBeta.StaticHV.Class"));
    CNkApp_Detach(beta);
    delete betaInfo;
    delete beta;
}

TEST_F(NkAppTest, LanguageModuleIsClosedOnlyWhenOwned)
{
    // A module handed in stays the caller's: the ownership flag is 0, detaching leaves the module
    // open, and the test closes it itself.
    HNKLANG lang = nullptr;
    ASSERT_EQ(NK_S_OK, NkLang_Open(&lang, GetModuleHandleW(nullptr), 0, 0));
    auto [app, info] = Attach(L"TestGamma", lang);
    EXPECT_EQ(lang, app->m_hLang);
    EXPECT_EQ(0, app->m_bOwnsLang);
    CNkApp_Detach(app);
    EXPECT_STREQ(L"Tovin", NkGetString(lang, IDS_APP_NAME));  // still open
    delete info;
    delete app;
    NkLang_Close(lang);

    // With no module given, the application opens one and sets the flag to 1. Detaching must clear
    // both handle and flag.
    auto [own, ownInfo] = Attach(L"TestGamma", nullptr);
    EXPECT_NE(nullptr, own->m_hLang);
    EXPECT_EQ(1, own->m_bOwnsLang);
    EXPECT_STREQ(L"Tovin", NkGetString(own->m_hLang, IDS_APP_NAME));
    CNkApp_Detach(own);
    EXPECT_EQ(nullptr, own->m_hLang);
    EXPECT_EQ(0, own->m_bOwnsLang);
    delete ownInfo;
    delete own;
}

TEST_F(NkAppTest, ClassRegistrationFailures)
{
    WNDCLASSEXW wc = {sizeof wc};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);

    // The second class cannot register: the attach fails and undoes everything.
    wc.lpszClassName = L"TestDelta.StaticHV.Class";
    // Windows allows a class name only once per module, so taking the name beforehand forces the
    // registration in the attach to fail.
    ASSERT_NE(0, RegisterClassExW(&wc));
    auto [app, info] = Attach(L"TestDelta", nullptr, NK_E_OUTOFMEMORY);
    EXPECT_FALSE(ClassRegistered(L"TestDelta.Static.Class"));
    EXPECT_TRUE(app->m_astrClassNames[0].IsEmpty());
    EXPECT_EQ(nullptr, app->m_hLang);
    EXPECT_EQ(nullptr, app->m_hMetric);
    // No detach is needed after a failed attach, since it has already cleared the names and
    // handles.
    delete info;
    delete app;
    UnregisterClassW(wc.lpszClassName, wc.hInstance);

    // The first cannot: the attach goes on without keeping its name.
    wc.lpszClassName = L"TestEpsilon.Static.Class";
    ASSERT_NE(0, RegisterClassExW(&wc));
    auto [app2, info2] = Attach(L"TestEpsilon", nullptr, NK_S_OK);
    EXPECT_TRUE(app2->m_astrClassNames[0].IsEmpty());
    EXPECT_STREQ(L"TestEpsilon.StaticHV.Class", app2->m_astrClassNames[1]);
    CNkApp_Detach(app2);
    EXPECT_TRUE(ClassRegistered(L"TestEpsilon.Static.Class"));  // not ours: left alone
    UnregisterClassW(wc.lpszClassName, wc.hInstance);
    delete info2;
    delete app2;
}

TEST_F(NkAppTest, OperationsInTheirDefaultForm)
{
    // Never attached, so these operations must work on a freshly constructed object. It is current
    // until the end of the test; the fixture then restores the pointer.
    CNkApp app;
    CNkMsgFilter filter;
    // Not a real window. The handle is only stored and compared here.
    HWND wnd = reinterpret_cast<HWND>(0x1234);
    app.SetCaptureFilter(&filter, wnd);
    EXPECT_EQ(&filter, app.GetCaptureFilter());
    EXPECT_EQ(wnd, filter.m_hWnd);
    app.ClearCaptureFilter();
    EXPECT_EQ(nullptr, app.GetCaptureFilter());
    EXPECT_EQ(nullptr, app.GetImageList());
    EXPECT_EQ(0, app.QueryReserved());
    EXPECT_EQ(NK_E_NOTIMPL, app.GetAboutInfo(nullptr));
    EXPECT_EQ(NK_S_OK, app.InitInstance());
    EXPECT_EQ(NK_S_OK, app.ExitInstance());
    MSG msg = {};
    EXPECT_FALSE(app.PreTranslateMessage(&msg));
    // Construction already sets a nonzero time, so it is zeroed to show that OnIdle itself updates
    // it.
    app.m_dwLastIdleTime = 0;
    EXPECT_FALSE(app.OnIdle(0));
    EXPECT_NE(0u, app.m_dwLastIdleTime);

    app.m_hMainWnd = wnd;
    EXPECT_EQ(wnd, CNkApp_GetMainWindow(&app));
    CNkWnd frame;
    frame.m_hWnd = reinterpret_cast<HWND>(0x5678);
    app.m_pFrame = &frame;
    // With both set, the frame's window wins over m_hMainWnd.
    EXPECT_EQ(frame.m_hWnd, CNkApp_GetMainWindow(&app));
    // Cleared so that the frame is not destroyed while holding a handle that belongs to no window.
    frame.m_hWnd = nullptr;
}

// ---- The loop ----

// A hidden window that counts what is dispatched to it.
class CCountingWnd : public CNkWnd {
public:
    std::vector<UINT> dispatched;
    LRESULT WindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        // Creation, sizing and similar messages are left out, so the tests can compare the list
        // exactly.
        if (msg >= WM_APP || msg == WM_MOUSEMOVE || msg == WM_NCMOUSEMOVE || msg == 0x118 || msg == WM_PAINT)
            dispatched.push_back(msg);
        if (msg == 0x118)
            return 0;
        return CNkWnd::WindowProc(wnd, msg, wParam, lParam);
    }
};

struct NkLoopTest : testing::Test {
    CCountingWnd wnd;
    void SetUp() override
    {
        // Uses a class registered by the environment's attach, so that application must be current
        // and attached.
        ASSERT_EQ(NK_S_OK, CNkWnd_Create(&wnd, 0, g_NkApp->m_astrClassNames[1], L"loop", WS_POPUP, 0, 0, 50, 50,
                                         nullptr, nullptr));
        // Creation may leave messages queued. They are dispatched first and the log cleared after,
        // so each test starts from nothing.
        Drain();
        wnd.dispatched.clear();
    }
    void TearDown() override
    {
        wnd.DestroyWindow();
        Drain();
        // The application outlives the test, so a popup handle left here would affect the next
        // loop.
        g_NkApp->m_hPopupWnd = nullptr;
    }
    // Without a filter PeekMessage also returns WM_QUIT, so this takes out a pending quit request
    // too.
    static void Drain()
    {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&m);
    }
};

struct tLOOPLOG {
    std::vector<std::pair<int, UINT>> calls;  // phase, message (0 for none)
    // In the phases used here, 0 ends the loop and any other answer lets it go on.
    std::function<int(MSG*, int)> decide;
};

// The data pointer must be a tLOOPLOG. The call is logged before the decision, so the phase that
// ended the loop is the last entry.
int NKLOOP_TestCallback(MSG* msg, int phase, void* data)
{
    auto* log = static_cast<tLOOPLOG*>(data);
    log->calls.push_back({phase, msg ? msg->message : 0});
    return log->decide(msg, phase);
}

TEST_F(NkLoopTest, PhasesOfAMessageThenTheEmptyQueue)
{
    PostMessageW(wnd.m_hWnd, WM_APP + 1, 0, 0);
    tLOOPLOG log;
    // Ends at the empty queue; otherwise the loop would go on to wait with nothing left to arrive.
    log.decide = [](MSG*, int phase) { return phase == NKLOOP_EMPTY ? 0 : 1; };
    EXPECT_EQ(0, CNkApp_RunMessageLoop(g_NkApp, NKLOOP_TestCallback, &log, NKLOOP_NOACCELERATORS));
    std::vector<std::pair<int, UINT>> expect = {
        {NKLOOP_WAITING, WM_APP + 1}, {NKLOOP_DISPATCH, WM_APP + 1}, {NKLOOP_EMPTY, 0}};
    EXPECT_EQ(expect, log.calls);
    EXPECT_EQ(std::vector<UINT>{WM_APP + 1}, wnd.dispatched);
}

TEST_F(NkLoopTest, EndingBeforeRemovalOrBeforeDispatch)
{
    // Phase 6 answering 0 leaves the message in the queue.
    PostMessageW(wnd.m_hWnd, WM_APP + 2, 0, 0);
    tLOOPLOG log;
    log.decide = [](MSG*, int phase) { return phase == NKLOOP_WAITING ? 0 : 1; };
    CNkApp_RunMessageLoop(g_NkApp, NKLOOP_TestCallback, &log, 0);
    MSG m;
    // Finding the message proves it was left, and removing it keeps it out of the second half.
    ASSERT_TRUE(PeekMessageW(&m, wnd.m_hWnd, 0, 0, PM_REMOVE));
    EXPECT_EQ(static_cast<UINT>(WM_APP + 2), m.message);

    // Phase 4 answering 0 removes it without dispatching.
    PostMessageW(wnd.m_hWnd, WM_APP + 3, 0, 0);
    log.calls.clear();
    log.decide = [](MSG*, int phase) { return phase == NKLOOP_DISPATCH ? 0 : 1; };
    CNkApp_RunMessageLoop(g_NkApp, NKLOOP_TestCallback, &log, 0);
    EXPECT_TRUE(wnd.dispatched.empty());
    EXPECT_FALSE(PeekMessageW(&m, wnd.m_hWnd, WM_APP + 3, WM_APP + 3, PM_NOREMOVE));
}

TEST_F(NkLoopTest, QuitEndsTheLoopAndReachesTheLoopAroundIt)
{
    PostMessageW(wnd.m_hWnd, WM_APP + 4, 0, 0);
    // Windows delivers a quit request only after the posted messages, so WM_APP + 4 is dispatched
    // first. The callback never answers 0, leaving the quit request as the only way out.
    PostQuitMessage(17);
    tLOOPLOG log;
    log.decide = [](MSG*, int) { return 1; };
    EXPECT_EQ(0, CNkApp_RunMessageLoop(g_NkApp, NKLOOP_TestCallback, &log, 0));
    EXPECT_EQ(std::vector<UINT>{WM_APP + 4}, wnd.dispatched);
    // The callback sees the quit request waiting, but it is never dispatched.
    EXPECT_EQ((std::pair<int, UINT>{NKLOOP_WAITING, WM_QUIT}), log.calls.back());
    for (const auto& call : log.calls)
        EXPECT_FALSE(call.first == NKLOOP_DISPATCH && call.second == WM_QUIT);
    // The quit request is posted again, so the main loop ends as well.
    MSG m;
    // Removed here, since a quit request left in the queue would end the next loop run on this
    // thread.
    ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(17u, m.wParam);
}

TEST_F(NkLoopTest, CurrentPopupGetsDialogNavigation)
{
    CNkDialog popup;
    // A minimal in-memory dialog with one edit control.
    struct alignas(4) {
        // The system reads this as raw memory and wants each item on a 4-byte boundary. The
        // 18-byte header and three words make 24, so the item needs no padding. Zero in those
        // words means no menu, the default class and no title.
        DLGTEMPLATE t;
        WORD menu, cls, title;
        DLGITEMTEMPLATE item;
        WORD itemClass[2], itemTitle, extra;
    } tmpl = {};
    tmpl.t.style = WS_POPUP;
    tmpl.t.cdit = 1;
    tmpl.t.cx = 50;
    tmpl.t.cy = 20;
    tmpl.item.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    tmpl.item.cx = 40;
    tmpl.item.cy = 12;
    tmpl.item.id = 10;
    // 0xFFFF says that the next word is the number of a predefined class and not the start of a
    // class name.
    tmpl.itemClass[0] = 0xFFFF;
    tmpl.itemClass[1] = 0x0081;  // edit
    ASSERT_EQ(NK_S_OK, CNkDialog_CreateIndirect(&popup, &tmpl.t, nullptr, 0));
    HWND edit = GetDlgItem(popup.m_hWnd, 10);
    ASSERT_NE(nullptr, edit);
    Drain();
    g_NkApp->m_hPopupWnd = popup.m_hWnd;

    tLOOPLOG log;
    // Ending at the empty queue as well means that missing navigation fails the check below
    // instead of hanging the test.
    log.decide = [](MSG*, int phase) { return phase == NKLOOP_POPUPNAVIGATED || phase == NKLOOP_EMPTY ? 0 : 1; };
    PostMessageW(edit, WM_KEYDOWN, VK_TAB, 0);
    CNkApp_RunMessageLoop(g_NkApp, NKLOOP_TestCallback, &log, NKLOOP_NOACCELERATORS);
    ASSERT_FALSE(log.calls.empty());
    EXPECT_EQ((std::pair<int, UINT>{NKLOOP_POPUPNAVIGATED, WM_KEYDOWN}), log.calls.back());

    // A disabled popup gets nothing; system keys never go to it.
    for (bool disabled : {true, false}) {
        // The first pass sends an ordinary key to a disabled popup, the second a system key to an
        // enabled one, so each condition is tested alone.
        EnableWindow(popup.m_hWnd, !disabled);
        log.calls.clear();
        PostMessageW(edit, disabled ? WM_KEYDOWN : WM_SYSKEYDOWN, VK_TAB, 0);
        CNkApp_RunMessageLoop(g_NkApp, NKLOOP_TestCallback, &log, NKLOOP_NOACCELERATORS);
        for (const auto& call : log.calls)
            EXPECT_NE(NKLOOP_POPUPNAVIGATED, call.first);
    }
    // Cleared before the window is destroyed, so the application never holds the handle of a dead
    // popup.
    g_NkApp->m_hPopupWnd = nullptr;
    popup.DestroyWindow();
}

// An application object whose idle operation wants one further pass after the first.
class CIdleApp : public CNkApp {
public:
    std::vector<int32_t> passes;
    std::function<void()> onIdleDone;
    // Pass 0 asks for another by returning 1; pass 1 runs the hook and returns 0. One full round
    // of idle work therefore logs 0, 1.
    BOOL OnIdle(int32_t count) override
    {
        passes.push_back(count);
        if (count < 1)
            return 1;
        if (onIdleDone)
            onIdleDone();
        return 0;
    }
};

TEST_F(NkLoopTest, NeutralMessagesDoNotRestartIdle)
{
    CNkApp* env = g_NkApp;
    CIdleApp app;  // unattached: only its loop and idle operation are used
    // Constructing the idle application made it current. The environment's is put back because
    // TearDown clears the popup through g_NkApp.
    g_NkApp = env;
    HWND hwnd = wnd.m_hWnd;
    int rounds = 0;
    app.onIdleDone = [&] {
        // First time: feed the neutral messages; second time: finish.
        if (++rounds == 1)
            PostMessageW(hwnd, WM_MOUSEMOVE, 0, 0);
        else
            PostMessageW(hwnd, WM_APP + 9, 0, 0);
    };
    tLOOPLOG log;
    log.decide = [&](MSG* msg, int phase) {
        // Ends the loop while the message is still waiting, so WM_APP + 9 is never dispatched and
        // stays queued until the final Drain.
        if (phase == NKLOOP_WAITING && msg->message == WM_APP + 9)
            return 0;
        if (phase != NKLOOP_DISPATCH)
            return 1;
        // Each neutral message brings the next one; the last brings an ordinary message.
        switch (msg->message) {
        case WM_MOUSEMOVE:
            PostMessageW(hwnd, WM_NCMOUSEMOVE, 0, 0);
            break;
        case WM_NCMOUSEMOVE:
            PostMessageW(hwnd, 0x118, 0, 0);
            break;
        case 0x118:
            PostMessageW(hwnd, WM_PAINT, 0, 0);  // the window is hidden: no paint of its own
            break;
        case WM_PAINT:
            EXPECT_EQ((std::vector<int32_t>{0, 1}), app.passes) << "a neutral message restarted idle";
            PostMessageW(hwnd, WM_APP + 5, 0, 0);
            break;
        }
        return 1;
    };
    CNkApp_RunMessageLoop(&app, NKLOOP_TestCallback, &log, 0);
    // The first 0, 1 comes from the empty queue at the start. The four neutral messages add
    // nothing; WM_APP + 5 starts the count again and gives the second 0, 1, whose hook posts
    // WM_APP + 9.
    EXPECT_EQ((std::vector<int32_t>{0, 1, 0, 1}), app.passes);
    std::vector<UINT> expect = {WM_MOUSEMOVE, WM_NCMOUSEMOVE, 0x118, WM_PAINT, WM_APP + 5};
    EXPECT_EQ(expect, wnd.dispatched);
    Drain();
}

// A capture filter that swallows one message and, when the queue runs dry, posts the next.
class CTestFilter : public CNkMsgFilter {
public:
    std::vector<UINT> seen;
    int emptyCalls = 0;
    HWND target = nullptr;
    // A null message means the queue is empty, and 1 then tells the loop to look again without
    // waiting. For a real message 1 means swallowed and 0 passes it on.
    int Filter(MSG* msg) override
    {
        if (!msg) {
            if (++emptyCalls == 1)
                PostMessageW(target, WM_APP + 7, 0, 0);
            return 1;  // do not wait
        }
        seen.push_back(msg->message);
        return msg->message == WM_APP + 6;
    }
};

TEST_F(NkLoopTest, CaptureFilterSeesMessagesFirst)
{
    CTestFilter filter;
    filter.target = wnd.m_hWnd;
    g_NkApp->SetCaptureFilter(&filter, wnd.m_hWnd);
    PostMessageW(wnd.m_hWnd, WM_APP + 6, 0, 0);
    tLOOPLOG log;
    // Traced: WM_APP + 6 is swallowed, the empty queue makes the filter post WM_APP + 7, and that
    // message passes the filter and ends the loop at its dispatch phase.
    log.decide = [&](MSG* msg, int phase) { return !(phase == NKLOOP_DISPATCH && msg->message == WM_APP + 7); };
    CNkApp_RunMessageLoop(g_NkApp, NKLOOP_TestCallback, &log, 0);
    // The filter lives on this stack frame and the application does not, so the pointer must be
    // dropped before the test returns.
    g_NkApp->ClearCaptureFilter();
    EXPECT_EQ((std::vector<UINT>{WM_APP + 6, WM_APP + 7}), filter.seen);
    EXPECT_EQ(1, filter.emptyCalls);
    EXPECT_TRUE(wnd.dispatched.empty());  // one swallowed, the other ended the loop undispatched
}

TEST_F(NkLoopTest, ActivationIsRelayed)
{
    App_RelayActivateApp(wnd.m_hWnd, WM_ACTIVATEAPP, 0, 1234);
    // Only WM_ACTIVATEAPP is relayed, with its parameters unchanged. The last peek shows that
    // WM_ACTIVATE posted nothing.
    App_RelayActivateApp(wnd.m_hWnd, WM_ACTIVATE, 1, 0);
    MSG m;
    ASSERT_TRUE(PeekMessageW(&m, wnd.m_hWnd, 0, 0, PM_REMOVE));
    EXPECT_EQ(static_cast<UINT>(NKWM_ACTIVATERELAY), m.message);
    EXPECT_EQ(0u, m.wParam);
    EXPECT_EQ(1234, m.lParam);
    EXPECT_FALSE(PeekMessageW(&m, wnd.m_hWnd, 0, 0, PM_REMOVE));
}

} // namespace
