// The framework application object: the framework's view of the program (instance, language module,
// preference store, product names, its two window classes, the main window, the capture filter, the
// current popup window, a theme record) and the framework's modal message loop that popups run.
// One per process, reached through g_NkApp; user-interface thread only.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "framework/msgfilter.h"
#include "framework/nkobject.h"
#include "framework/nkstring.h"
#include "framework/xptheme.h"
#include "nklang.h"
#include "nkmetric.h"
#include "result.h"

class CNkWnd;

// Posted to the frame on WM_ACTIVATEAPP with its wParam and lParam (App_RelayActivateApp).
#define NKWM_ACTIVATERELAY 1947

// The product description the shell hands to CNkApp_Attach (and owns).
class CNkAppInfo : public CNkHeapObject {
public:
    CNkAppInfo();
    virtual ~CNkAppInfo();

    CNkString m_strShortName;  // "Tovin"
    CNkString m_strVersion;    // "Version 5.0a (Build 134)"
    CNkString m_strMaker;      // "Zarn"
    uint32_t m_dwVersion;      // 0x5000086: major in the top byte, minor in the next
    CNkString m_strFullName;   // "Zarn Tovin"
    uint32_t m_dwReserved;
    // Set by a run that makes none of the framework's windows: the common controls are not
    // initialised (their library is not even loaded).
    BOOL m_bNoCommonControls;
};

// Draws the framework's 3-D edges; the shell installs a derived drawer.
class CNkEdgeDrawer : public CNkHeapObject {
public:
    virtual ~CNkEdgeDrawer();
    // DrawEdge by default.
    virtual BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags);
};

// The twelve name texts.
enum {
    NKAPP_NAME_SHORT = 0,         // "Tovin"
    NKAPP_NAME_PRODUCTVERSION = 1, // "Zarn Tovin 5.0"
    NKAPP_NAME_PRODUCT = 2,       // "Zarn Tovin"
    NKAPP_NAME_TITLE = 3,         // as NKAPP_NAME_PRODUCTVERSION
    NKAPP_NAME_MAKER = 4,         // "Zarn"
    NKAPP_NAME_VERSION = 6,       // the version text
    NKAPP_NAME_YEAR = 7,          // "2003"
    NKAPP_NAME_COUNT = 12,
};

// Phases in which the framework loop calls its callback; a callback answering 0 ends the loop.
enum {
    NKLOOP_ACCELERATOR = 0,    // an accelerator was translated
    NKLOOP_MDIACCELERATOR = 1, // an MDI system accelerator was translated
    NKLOOP_POPUPNAVIGATED = 2, // the current popup window's dialog navigation took the message
    NKLOOP_DISPATCH = 4,       // about to be translated and dispatched (0: not dispatched)
    NKLOOP_EMPTY = 5,          // the queue is empty (the message argument is null)
    NKLOOP_WAITING = 6,        // a message is waiting, not yet removed (0: it stays in the queue)
};
// CNkApp_RunMessageLoop flags.
#define NKLOOP_NOACCELERATORS 0x1

typedef int (*PFNNKLOOPCALLBACK)(MSG* msg, int phase, void* data);

class CNkApp : public CNkHeapObject {
public:
    // Clears everything, makes g_NkApp this object, records now as the last idle time.
    CNkApp();
    // 1. destructor. Tears down what is still attached and clears g_NkApp when it is this object.
    virtual ~CNkApp();
    // 2. an empty operation.
    virtual void Reserved();
    // 3-5. the capture filter.
    virtual CNkMsgFilter* GetCaptureFilter();
    virtual void SetCaptureFilter(CNkMsgFilter* filter, HWND wnd);
    virtual void ClearCaptureFilter();
    // 6. image list query: null.
    virtual void* GetImageList();
    // 7. a second query: 0.
    virtual int32_t QueryReserved();
    // 8. about-box information: 0x80004001.
    virtual NKRESULT GetAboutInfo(void* info);
    // 9. command-line parsing of the framework's own start-up, which this system does not use.
    virtual NKRESULT ParseCommandLine(const wchar_t* commandLine);
    // 10, 11. instance initialisation and exit: 0.
    virtual NKRESULT InitInstance();
    virtual NKRESULT ExitInstance();
    // 12. pre-translate hook: non-zero swallows the message. 0.
    virtual BOOL PreTranslateMessage(MSG* msg);
    // 13. idle pass (the pass count since the last input): non-zero wants another pass at once. The
    //     shell's derived object waits here for its periodic callback.
    virtual BOOL OnIdle(int32_t count);

    CNkAppInfo* m_pInfo;             // the product description (the shell's)
    HINSTANCE m_hInstance;
    DWORD m_dwThreadId;              // the thread that attached
    HNKLANG m_hLang;                 // the language module
    HNKMETRIC m_hMetric;             // the framework's preference store
    CNkString m_astrNames[NKAPP_NAME_COUNT];
    CNkString m_astrClassNames[2];   // "<short>.Static.Class", "<short>.StaticHV.Class" when registered
    BOOL m_bWin95;
    BOOL m_bOwnsLang;                // the attach call opened the language module
    BOOL m_bReset;                   // preference groups skip their stored values (0 here)
    CNkEdgeDrawer* m_pEdgeDrawer;
    void* m_pDrawDibCache;           // not used in this system
    CNkWnd* m_pFrame;                // a framework frame object (null in this system)
    HWND m_hMainWnd;                 // the frame window, stored by the shell
    CNkMsgFilter* m_pCaptureFilter;
    HWND m_hPopupWnd;                // the current popup window
    void* m_pAccelHolder;            // null in this system
    void* m_pPrefGroup;              // null in this system
    BOOL m_bRestart;
    BOOL m_bHighColor;
    DWORD m_dwLastIdleTime;          // ms
    UINT m_uCloseHidingMsg;          // 0 in this system
    HWND m_hSplashWnd;               // null in this system
    tXPTHEME m_Theme;                // zero-filled, never initialised in this system
};

extern CNkApp* g_NkApp;

// Stores instance, language module (null: one is opened and owned) and description, fills the names
// and opens the core (preference store, common controls, the two classes). 0 or the first failure,
// everything done before it undone.
NKRESULT CNkApp_Attach(CNkApp* app, HINSTANCE instance, HNKLANG lang, CNkAppInfo* info);
// Undoes the attach; 0.
NKRESULT CNkApp_Detach(CNkApp* app);
void CNkApp_InitNames(CNkApp* app);
NKRESULT CNkApp_InitCore(CNkApp* app);
void CNkApp_Teardown(CNkApp* app);
// The framework frame object's window when there is one, else the main window.
HWND CNkApp_GetMainWindow(CNkApp* app);
// The framework's message loop; answers 0. The callback (or null) sees the phases above.
int CNkApp_RunMessageLoop(CNkApp* app, PFNNKLOOPCALLBACK callback, void* data, uint32_t flags);
// For WM_ACTIVATEAPP: posts NKWM_ACTIVATERELAY with the same parameters to the window.
void App_RelayActivateApp(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The instance the framework registers classes and creates windows for: the application object's,
// or the program's own before one is attached.
HINSTANCE NkApp_GetInstance();
// The language module dialogs and pages come from (null before an application object is attached).
HNKLANG NkApp_GetLanguage();
