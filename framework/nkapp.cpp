#include "framework/nkapp.h"

#include <commctrl.h>
#include <cstring>

#include "framework/helpers.h"
#include "framework/nkwnd.h"
#include "nkcolorpick.h"
#include "nkspinner.h"
#include "nktrackbar.h"

CNkApp* g_NkApp;

namespace {

// The common-control classes the framework's windows use.
constexpr DWORD kCommonControlClasses = 0x16FF;

// Messages that do not count as input: they never start idle passes again.
bool IsIdleNeutral(UINT msg)
{
    return msg == WM_PAINT || msg == WM_MOUSEMOVE || msg == WM_NCMOUSEMOVE || msg == 0x118 /* system timer */;
}

NKRESULT RegisterFrameworkClass(CNkApp* app, int slot, const wchar_t* suffix, UINT style)
{
    CNkString name;
    NKRESULT hr = CNkString_Format(&name, 260, L"%s.%s.Class", app->m_astrNames[NKAPP_NAME_SHORT].c_str(), suffix);
    if (NK_FAILED(hr))
        return hr;
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.style = style;
    wc.hInstance = app->m_hInstance;
    wc.hCursor = Wnd_SystemCursor(IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = name;
    hr = CNkWnd_RegisterClass(&wc);
    if (NK_SUCCEEDED(hr))
        app->m_astrClassNames[slot] = name;
    return hr;
}

// Translates and dispatches one message; false when the callback ends the loop.
bool TranslateAndDispatch(CNkApp* app, MSG* msg, PFNNKLOOPCALLBACK callback, void* data, uint32_t flags)
{
    if (app->PreTranslateMessage(msg))
        return true;
    // Accelerators belong to a framework frame object and its holder, which this system has not.
    if (msg->message != WM_SYSKEYDOWN && msg->message != WM_SYSCHAR) {
        HWND popup = app->m_hPopupWnd;
        if (popup && IsWindow(popup) && IsWindowEnabled(popup) && IsDialogMessageW(popup, msg))
            return !callback || callback(msg, NKLOOP_POPUPNAVIGATED, data) != 0;
    }
    if (callback && !callback(msg, NKLOOP_DISPATCH, data))
        return false;
    TranslateMessage(msg);
    DispatchMessageW(msg);
    return true;
}

} // namespace

// ---- CNkAppInfo, CNkEdgeDrawer ----

CNkAppInfo::CNkAppInfo() : m_dwVersion(0), m_dwReserved(0), m_bNoCommonControls(FALSE) {}

CNkAppInfo::~CNkAppInfo() = default;

CNkEdgeDrawer::~CNkEdgeDrawer() = default;

BOOL CNkEdgeDrawer::DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags)
{
    return ::DrawEdge(dc, rect, edge, flags);
}

// ---- CNkApp ----

CNkApp::CNkApp()
    : m_pInfo(nullptr), m_hInstance(nullptr), m_dwThreadId(0), m_hLang(nullptr), m_hMetric(nullptr), m_bWin95(0),
      m_bOwnsLang(0), m_bReset(0), m_pEdgeDrawer(nullptr), m_pDrawDibCache(nullptr), m_pFrame(nullptr),
      m_hMainWnd(nullptr), m_pCaptureFilter(nullptr), m_hPopupWnd(nullptr), m_pAccelHolder(nullptr),
      m_pPrefGroup(nullptr), m_bRestart(0), m_bHighColor(0), m_dwLastIdleTime(GetTickCount()),
      m_uCloseHidingMsg(0), m_hSplashWnd(nullptr)
{
    std::memset(&m_Theme, 0, sizeof m_Theme);
    m_Theme.entry[46] = reinterpret_cast<void*>(1);  // the record's last word
    g_NkApp = this;
}

CNkApp::~CNkApp()
{
    // The embedded record is never initialised in this system; released only if it were the default.
    ThemeParts_ReleaseEmbedded(&m_Theme);
    CNkApp_Teardown(this);
    if (g_NkApp == this)
        g_NkApp = nullptr;
}

void CNkApp::Reserved() {}

CNkMsgFilter* CNkApp::GetCaptureFilter()
{
    return m_pCaptureFilter;
}

void CNkApp::SetCaptureFilter(CNkMsgFilter* filter, HWND wnd)
{
    m_pCaptureFilter = filter;
    if (filter)
        filter->m_hWnd = wnd;
}

void CNkApp::ClearCaptureFilter()
{
    SetCaptureFilter(nullptr, nullptr);
}

void* CNkApp::GetImageList()
{
    return nullptr;
}

int32_t CNkApp::QueryReserved()
{
    return 0;
}

NKRESULT CNkApp::GetAboutInfo(void*)
{
    return NK_E_NOTIMPL;
}

NKRESULT CNkApp::ParseCommandLine(const wchar_t*)
{
    return NK_S_OK;
}

NKRESULT CNkApp::InitInstance()
{
    return NK_S_OK;
}

NKRESULT CNkApp::ExitInstance()
{
    return NK_S_OK;
}

BOOL CNkApp::PreTranslateMessage(MSG*)
{
    return 0;
}

BOOL CNkApp::OnIdle(int32_t count)
{
    if (count == 0)
        m_dwLastIdleTime = GetTickCount();
    // An accelerator holder would update its command states here and ask for another pass; this
    // system has none.
    return 0;
}

// ---- Attach and detach ----

NKRESULT CNkApp_Attach(CNkApp* app, HINSTANCE instance, HNKLANG lang, CNkAppInfo* info)
{
    app->m_hInstance = instance;
    app->m_hLang = lang;
    app->m_pInfo = info;
    CNkApp_InitNames(app);
    return CNkApp_InitCore(app);
}

NKRESULT CNkApp_Detach(CNkApp* app)
{
    CNkApp_Teardown(app);
    return NK_S_OK;
}

void CNkApp_InitNames(CNkApp* app)
{
    const CNkAppInfo* info = app->m_pInfo;
    if (!info)
        return;
    CNkString* names = app->m_astrNames;
    names[NKAPP_NAME_VERSION] = info->m_strVersion;
    names[NKAPP_NAME_YEAR] = L"2003";
    CNkString_Format(&names[NKAPP_NAME_PRODUCT], 260, L"%s %s", info->m_strMaker.c_str(),
                     info->m_strShortName.c_str());
    names[NKAPP_NAME_MAKER] = info->m_strMaker;
    CNkString_Format(&names[NKAPP_NAME_PRODUCTVERSION], 260, L"%s %d.%d", names[NKAPP_NAME_PRODUCT].c_str(),
                     static_cast<int>(info->m_dwVersion >> 24), static_cast<int>((info->m_dwVersion >> 16) & 0xFF));
    names[NKAPP_NAME_TITLE] = names[NKAPP_NAME_PRODUCTVERSION];
    names[NKAPP_NAME_SHORT] = info->m_strShortName;
}

NKRESULT CNkApp_InitCore(CNkApp* app)
{
    app->m_dwThreadId = GetCurrentThreadId();
    // Every system this program runs on is of the NT family.
    app->m_bWin95 = 0;

    NKRESULT hr = NK_S_OK;
    if (!app->m_hLang) {
        hr = NkLang_Open(&app->m_hLang, app->m_hInstance, 0, 0);
        if (NK_FAILED(hr)) {
            app->m_hLang = nullptr;
            CNkApp_Teardown(app);
            return hr;
        }
        app->m_bOwnsLang = 1;
    }

    uint32_t version = app->m_pInfo ? app->m_pInfo->m_dwVersion : 0;
    hr = NkMetric_Open(&app->m_hMetric, app->m_astrNames[NKAPP_NAME_SHORT], version, nullptr);
    if (NK_FAILED(hr)) {
        app->m_hMetric = nullptr;
        CNkApp_Teardown(app);
        return hr;
    }

    INITCOMMONCONTROLSEX icc = {sizeof icc, kCommonControlClasses};
    if (!(app->m_pInfo && app->m_pInfo->m_bNoCommonControls) && !InitCommonControlsEx(&icc)) {
        CNkApp_Teardown(app);
        return NK_E_COMMCTRL;
    }
    // The kernel's controls that the framework's dialogs name in their templates.
    (void)NkSpinner_RegisterClass();
    (void)NkTrackbar_RegisterClass();
    (void)NkColorPick_RegisterClass();

    // The first class is a convenience: when it does not register its name is simply not kept.
    RegisterFrameworkClass(app, 0, L"Static", CS_DBLCLKS);
    hr = RegisterFrameworkClass(app, 1, L"StaticHV", CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW);
    if (NK_FAILED(hr)) {
        CNkApp_Teardown(app);
        return hr;
    }
    return NK_S_OK;
}

void CNkApp_Teardown(CNkApp* app)
{
    for (CNkString& name : app->m_astrClassNames) {
        if (!name.IsEmpty())
            UnregisterClassW(name, app->m_hInstance);
        name.Empty();
    }
    if (app->m_bOwnsLang && app->m_hLang) {
        NkLang_Close(app->m_hLang);
        app->m_hLang = nullptr;
    }
    app->m_bOwnsLang = 0;
    if (app->m_hMetric) {
        NkMetric_Close(app->m_hMetric);
        app->m_hMetric = nullptr;
    }
}

HWND CNkApp_GetMainWindow(CNkApp* app)
{
    if (app->m_pFrame)
        return app->m_pFrame->m_hWnd;
    return app->m_hMainWnd;
}

// ---- The loop ----

int CNkApp_RunMessageLoop(CNkApp* app, PFNNKLOOPCALLBACK callback, void* data, uint32_t flags)
{
    int32_t idleCount = 0;
    bool idle = true;
    MSG msg;
    for (;;) {
        if (CNkMsgFilter* filter = app->m_pCaptureFilter) {
            // A capture filter sees every message first and decides when the loop may wait.
            if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_QUIT)
                    break;
                if (!filter->Filter(&msg) && !TranslateAndDispatch(app, &msg, callback, data, flags))
                    return 0;
            } else if (!filter->Filter(nullptr)) {
                WaitMessage();
            }
            continue;
        }
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (callback && !callback(&msg, NKLOOP_WAITING, data))
                return 0;
            if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                continue;
            if (msg.message == WM_QUIT)
                break;
            if (!IsIdleNeutral(msg.message)) {
                idle = true;
                idleCount = 0;
            }
            if (!TranslateAndDispatch(app, &msg, callback, data, flags))
                return 0;
            continue;
        }
        if (callback && !callback(nullptr, NKLOOP_EMPTY, data))
            return 0;
        if (idle) {
            if (app->OnIdle(idleCount)) {
                ++idleCount;
                continue;
            }
            idle = false;
        }
        WaitMessage();
    }
    // The quit request ends this loop and, posted again, every loop around it as well.
    PostQuitMessage(static_cast<int>(msg.wParam));
    return 0;
}

void App_RelayActivateApp(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_ACTIVATEAPP)
        PostMessageW(wnd, NKWM_ACTIVATERELAY, wParam, lParam);
}

HINSTANCE NkApp_GetInstance()
{
    if (g_NkApp && g_NkApp->m_hInstance)
        return g_NkApp->m_hInstance;
    return GetModuleHandleW(nullptr);
}

HNKLANG NkApp_GetLanguage()
{
    return g_NkApp ? g_NkApp->m_hLang : nullptr;
}
