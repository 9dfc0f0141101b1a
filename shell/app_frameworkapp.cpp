// The framework application object with the shell's two overrides and its edge drawer.
#include "shell/app.h"

#include "framework/nkapp.h"
#include "framework/skin.h"
#include "shell/app_loop.h"
#include "shell/cmdline.h"
#include "shell/mainframe.h"

namespace {

// The framework's idle pass waits for the periodic callback, so periodic work goes on in its loops.
class CTovinApp : public CNkApp {
public:
    ~CTovinApp() override {}
    BOOL OnIdle(int32_t) override { return App_FrameworkIdleWait(); }
};

// DrawEdge-style edges whose middle is painted with the skin when one is loaded.
class CEdgeDrawer : public CNkEdgeDrawer {
public:
    BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags) override { return Skin_DrawEdge(dc, rect, edge, flags); }
};

CTovinApp* g_FrameworkApp;
CNkAppInfo* g_FrameworkAppInfo;

} // namespace

NKRESULT App_CreateFrameworkApp(HINSTANCE instance)
{
    if (g_FrameworkApp)
        return NK_S_OK;
    auto* app = new CTovinApp;
    if (!app)
        return NK_E_OUTOFMEMORY;
    app->m_hMainWnd = g_hFrame;
    g_FrameworkApp = app;
    auto* info = new CNkAppInfo;
    NKRESULT hr = NK_E_OUTOFMEMORY;
    if (info) {
        info->m_strFullName = L"Zarn Tovin";
        info->m_strShortName = L"Tovin";
        info->m_strMaker = L"Zarn";
        info->m_strVersion = L"Version 5.0a (Build 134)";
        info->m_dwVersion = 0x5000086;
        info->m_bNoCommonControls = CmdLine_RunsNothing() ? TRUE : FALSE;
        hr = CNkApp_Attach(app, instance, g_hLang, info);
        if (NK_SUCCEEDED(hr)) {
            app->m_pEdgeDrawer = new CEdgeDrawer;
            if (!app->m_pEdgeDrawer) {
                CNkApp_Detach(app);
                hr = NK_E_OUTOFMEMORY;
            }
        }
    }
    if (NK_FAILED(hr)) {
        NkObject_Destroy(info, NKOBJ_FREE);
        NkObject_Destroy(app, NKOBJ_FREE);
        g_FrameworkApp = nullptr;
        return hr;
    }
    g_FrameworkAppInfo = info;
    return NK_S_OK;
}

void App_DestroyFrameworkApp()
{
    if (!g_FrameworkApp)
        return;
    CNkEdgeDrawer* drawer = g_FrameworkApp->m_pEdgeDrawer;
    g_FrameworkApp->m_pEdgeDrawer = nullptr;
    NkObject_Destroy(drawer, NKOBJ_FREE);
    CNkApp_Detach(g_FrameworkApp);
    NkObject_Destroy(g_FrameworkAppInfo, NKOBJ_FREE);
    NkObject_Destroy(g_FrameworkApp, NKOBJ_FREE);
    g_FrameworkAppInfo = nullptr;
    g_FrameworkApp = nullptr;
}
