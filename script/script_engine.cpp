#include "script/script_engine.h"

#include "script/script_host.h"
#include "nksync.h"

#include <activscp.h>
#include <objbase.h>

#include <stdio.h>

#include <atomic>
#include <mutex>

namespace {

// mingw's import libraries lack these identifiers.
const CLSID kClsidJScript = {0xf414c260, 0x6ac0, 0x11cf, {0xb6, 0xd1, 0x00, 0xaa, 0x00, 0xbb, 0xbb, 0x58}};
const CLSID kClsidVBScript = {0xb54f3741, 0x5b07, 0x11cf, {0xa4, 0xb0, 0x00, 0xaa, 0x00, 0x4a, 0x55, 0xe8}};
const IID kIidActiveScript = {0xbb1a2ae1, 0xa4f9, 0x11cf, {0x8f, 0x20, 0x00, 0x80, 0x5f, 0x2c, 0xd0, 0x64}};
const IID kIidActiveScriptParse32 = {0xbb1a2ae2, 0xa4f9, 0x11cf, {0x8f, 0x20, 0x00, 0x80, 0x5f, 0x2c, 0xd0, 0x64}};
const IID kIidActiveScriptSite = {0xdb01a1e3, 0xa42b, 0x11cf, {0x8f, 0x20, 0x00, 0x80, 0x5f, 0x2c, 0xd0, 0x64}};
const IID kIidSiteInterruptPoll = {0x539698a0, 0xcdca, 0x11cf, {0xa5, 0xeb, 0x00, 0xaa, 0x00, 0x47, 0xa0, 0x63}};

// How long a stopped script may take to come back before its thread is ended.
constexpr DWORD kStopGraceMs = 1500;

struct tRUN {
    int32_t language = SCRIPTLANG_JSCRIPT;
    const wchar_t* text = nullptr;
    IStream* marshalled = nullptr;     // the application object for the script's apartment
    tSCRIPTERROR* error = nullptr;
    HRESULT result = S_OK;
    bool reported = false;
    // The last error raised in a call back into the script, which the script may still catch.
    tSCRIPTERROR raisedInCallback;
    bool hasRaisedInCallback = false;
};

// The run under way: its engine (for the interrupt, which any thread may ask) and the stop mark.
CSrwLock s_EngineLock;
IActiveScript* s_Engine;
tRUN* s_Run;   // under s_EngineLock
std::atomic<bool> s_Running;
std::atomic<bool> s_StopRequested;
// Calls of the host into a script's own objects under way (the script's thread reads it while the
// host's thread waits in such a call).
std::atomic<int> s_Callbacks;

void ReadError(IActiveScriptError* e, tSCRIPTERROR* out)
{
    EXCEPINFO info = {};
    if (SUCCEEDED(e->GetExceptionInfo(&info))) {
        if (info.pfnDeferredFillIn)
            info.pfnDeferredFillIn(&info);
        out->code = info.scode ? info.scode : static_cast<HRESULT>(info.wCode);
        if (info.bstrDescription && info.bstrDescription[0]) {
            out->text = info.bstrDescription;
        } else {
            wchar_t text[48];
            _snwprintf(text, 47, L"Script error 0x%08lX", static_cast<unsigned long>(out->code));
            text[47] = 0;
            out->text = text;
        }
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
        SysFreeString(info.bstrHelpFile);
    }
    DWORD context = 0;
    ULONG line = 0;
    LONG column = 0;
    if (SUCCEEDED(e->GetSourcePosition(&context, &line, &column))) {
        // The engines count from 0; people count from 1.
        out->line = line + 1;
        out->column = column + 1;
    }
    BSTR source = nullptr;
    if (SUCCEEDED(e->GetSourceLineText(&source)) && source)
        out->source = source;
    SysFreeString(source);
}

class CSite final : public IActiveScriptSite, public IActiveScriptSiteInterruptPoll {
public:
    CSite(tRUN* run, IDispatch* app) : m_run(run), m_app(app) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == kIidActiveScriptSite)
            *out = static_cast<IActiveScriptSite*>(this);
        else if (iid == kIidSiteInterruptPoll)
            *out = static_cast<IActiveScriptSiteInterruptPoll*>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    // The site lives on the run's stack and outlives the engine.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE GetLCID(LCID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown** unknown, ITypeInfo** info) override
    {
        if (info)
            *info = nullptr;
        if (unknown)
            *unknown = nullptr;
        if (!name || lstrcmpiW(name, SCRIPT_APP_NAME) != 0)
            return TYPE_E_ELEMENTNOTFOUND;
        if (mask & SCRIPTINFO_IUNKNOWN) {
            if (!unknown)
                return E_POINTER;
            m_app->AddRef();
            *unknown = m_app;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDocVersionString(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnScriptTerminate(const VARIANT*, const EXCEPINFO*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnStateChange(SCRIPTSTATE) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnScriptError(IActiveScriptError* e) override
    {
        if (!e || m_run->reported)
            return S_OK;
        tSCRIPTERROR got;
        ReadError(e, &got);
        if (s_Callbacks > 0) {
            // Not handled here: the engine hands the error to the host's call, which fails with it,
            // and the script may catch that failure and go on.
            std::lock_guard<CSrwLock> guard(s_EngineLock);
            m_run->raisedInCallback = got;
            m_run->hasRaisedInCallback = true;
            return E_FAIL;
        }
        m_run->reported = true;
        // The failure a callback's error caused is shown where the error was raised.
        std::lock_guard<CSrwLock> guard(s_EngineLock);
        if (m_run->hasRaisedInCallback && m_run->raisedInCallback.text == got.text)
            got = m_run->raisedInCallback;
        *m_run->error = got;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnEnterScript() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnLeaveScript() override { return S_OK; }
    // Engines that poll stop at the next poll after a stop was asked.
    HRESULT STDMETHODCALLTYPE QueryContinue() override { return s_StopRequested ? S_FALSE : S_OK; }

private:
    tRUN* m_run;
    IDispatch* m_app;
};

void PublishEngine(IActiveScript* engine)
{
    std::lock_guard<CSrwLock> guard(s_EngineLock);
    s_Engine = engine;
}

DWORD WINAPI RunThread(void* param)
{
    tRUN* run = static_cast<tRUN*>(param);
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(hr)) {
        run->result = hr;
        return 0;
    }
    IDispatch* app = nullptr;
    hr = CoGetInterfaceAndReleaseStream(run->marshalled, IID_IDispatch, reinterpret_cast<void**>(&app));
    run->marshalled = nullptr;
    IActiveScript* engine = nullptr;
    IActiveScriptParse* parse = nullptr;
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(run->language == SCRIPTLANG_VBSCRIPT ? kClsidVBScript : kClsidJScript, nullptr,
                              CLSCTX_INPROC_SERVER, kIidActiveScript, reinterpret_cast<void**>(&engine));
    if (SUCCEEDED(hr))
        hr = engine->QueryInterface(kIidActiveScriptParse32, reinterpret_cast<void**>(&parse));
    CSite site(run, app);
    if (SUCCEEDED(hr))
        hr = engine->SetScriptSite(&site);
    if (SUCCEEDED(hr))
        hr = parse->InitNew();
    if (SUCCEEDED(hr))
        hr = engine->AddNamedItem(SCRIPT_APP_NAME, SCRIPTITEM_ISVISIBLE);
    if (SUCCEEDED(hr)) {
        PublishEngine(engine);
        EXCEPINFO info = {};
        hr = parse->ParseScriptText(run->text, nullptr, nullptr, nullptr, 0, 0, SCRIPTTEXT_ISVISIBLE, nullptr, &info);
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
        SysFreeString(info.bstrHelpFile);
        if (SUCCEEDED(hr) && !run->reported && !s_StopRequested)
            hr = engine->SetScriptState(SCRIPTSTATE_STARTED);
        PublishEngine(nullptr);
    }
    if (run->reported)
        hr = SCRIPT_E_SCRIPT;
    run->result = hr;
    if (engine)
        engine->Close();
    if (parse)
        parse->Release();
    if (engine)
        engine->Release();
    if (app)
        app->Release();
    CoUninitialize();
    return 0;
}

// Turns away every call of the script into our objects once a stop was asked, so that a script
// that goes on cannot change anything more.
class CStopFilter final : public IMessageFilter {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IMessageFilter) {
            *out = static_cast<IMessageFilter*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD type, HTASK task, DWORD tick, LPINTERFACEINFO info) override
    {
        if (s_StopRequested)
            return SERVERCALL_REJECTED;
        return m_previous ? m_previous->HandleInComingCall(type, task, tick, info) : static_cast<DWORD>(SERVERCALL_ISHANDLED);
    }
    DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK task, DWORD tick, DWORD reject) override
    {
        return m_previous ? m_previous->RetryRejectedCall(task, tick, reject) : static_cast<DWORD>(-1);
    }
    DWORD STDMETHODCALLTYPE MessagePending(HTASK task, DWORD tick, DWORD type) override
    {
        return m_previous ? m_previous->MessagePending(task, tick, type) : static_cast<DWORD>(PENDINGMSG_WAITDEFPROCESS);
    }
    IMessageFilter* m_previous = nullptr;
};

DWORD WINAPI ProbeHeap(void*)
{
    HANDLE heap = GetProcessHeap();
    if (HeapLock(heap))
        HeapUnlock(heap);
    return 0;
}

// Ends a script thread that did not come back after a stop (engines that ignore the interrupt and
// do not poll). It is ended only while it holds the process heap's lock not, so the program's other
// threads can go on allocating.
void EndStuckThread(HANDLE thread)
{
    // Out of the way of the rest of the program meanwhile.
    SetThreadPriority(thread, THREAD_PRIORITY_IDLE);
    for (int attempt = 0; attempt < 40; ++attempt) {
        if (WaitForSingleObject(thread, 0) == WAIT_OBJECT_0)
            return;
        if (SuspendThread(thread) == static_cast<DWORD>(-1))
            return;
        // A busy machine may take a while to run the probe: a wait that runs out means "held".
        HANDLE probe = CreateThread(nullptr, 0, ProbeHeap, nullptr, 0, nullptr);
        bool free = probe && WaitForSingleObject(probe, 1000) == WAIT_OBJECT_0;
        if (free) {
            TerminateThread(thread, 1);
            CloseHandle(probe);
            return;
        }
        ResumeThread(thread);
        if (probe) {
            WaitForSingleObject(probe, INFINITE);
            CloseHandle(probe);
        }
        Sleep(10);
    }
}

void AskStop()
{
    s_StopRequested = true;
    std::lock_guard<CSrwLock> guard(s_EngineLock);
    if (s_Engine) {
        EXCEPINFO info = {};
        info.scode = SCRIPT_E_STOPPED;
        s_Engine->InterruptScriptThread(SCRIPTTHREADID_ALL, &info, 0);
    }
}

// Dispatches the caller's messages until the thread ends; Esc, WM_CANCELMODE and WM_QUIT stop the run.
void WaitForRun(HANDLE thread)
{
    bool quit = false;
    int quitCode = 0;
    DWORD stopTick = 0;
    for (;;) {
        // A stop asked from another thread sets a mark only: look at it now and then.
        DWORD w = MsgWaitForMultipleObjects(1, &thread, FALSE, 50, QS_ALLINPUT);
        if (w == WAIT_OBJECT_0)
            break;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quit = true;
                quitCode = static_cast<int>(msg.wParam);
                AskStop();
                continue;
            }
            if ((msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) || msg.message == WM_CANCELMODE) {
                AskStop();
                if (msg.message == WM_KEYDOWN)
                    continue;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (s_StopRequested) {
            if (!stopTick)
                stopTick = GetTickCount();
            else if (GetTickCount() - stopTick > kStopGraceMs) {
                EndStuckThread(thread);
                if (WaitForSingleObject(thread, 0) == WAIT_OBJECT_0)
                    break;
            }
        }
    }
    if (quit)
        PostQuitMessage(quitCode);
}

} // namespace

HRESULT ScriptEngine_Run(int32_t language, const wchar_t* text, IDispatch* app, tSCRIPTERROR* error)
{
    if (!text || !app || !error)
        return E_POINTER;
    if (s_Running.exchange(true))
        return E_UNEXPECTED;
    s_StopRequested = false;
    tRUN run;
    run.language = language;
    run.text = text;
    run.error = error;
    {
        std::lock_guard<CSrwLock> guard(s_EngineLock);
        s_Run = &run;
    }
    HRESULT hr = CoMarshalInterThreadInterfaceInStream(IID_IDispatch, app, &run.marshalled);
    if (FAILED(hr)) {
        s_Running = false;
        return hr;
    }
    CStopFilter filter;
    bool filtered = SUCCEEDED(CoRegisterMessageFilter(&filter, &filter.m_previous));
    HANDLE thread = CreateThread(nullptr, 0, RunThread, &run, 0, nullptr);
    bool ended = true;
    if (!thread) {
        hr = HRESULT_FROM_WIN32(GetLastError());
        run.marshalled->Release();
        run.marshalled = nullptr;
    } else {
        WaitForRun(thread);
        DWORD code = 0;
        ended = GetExitCodeThread(thread, &code) && code == 0;
        CloseHandle(thread);
        hr = run.result;
    }
    if (filtered) {
        IMessageFilter* ours = nullptr;
        CoRegisterMessageFilter(filter.m_previous, &ours);
    }
    // An ended thread never let go of what it held of our objects: cut those links, so that nothing
    // is left calling into the object when it goes.
    if (!ended)
        CoDisconnectObject(app, 0);
    if (s_StopRequested || !ended)
        hr = SCRIPT_E_STOPPED;
    PublishEngine(nullptr);
    {
        std::lock_guard<CSrwLock> guard(s_EngineLock);
        s_Run = nullptr;
    }
    s_StopRequested = false;
    s_Running = false;
    return hr;
}

void ScriptEngine_BeginCallback()
{
    std::lock_guard<CSrwLock> guard(s_EngineLock);
    if (s_Run && s_Callbacks == 0)
        s_Run->hasRaisedInCallback = false;
    ++s_Callbacks;
}

void ScriptEngine_EndCallback()
{
    --s_Callbacks;
}

bool ScriptEngine_GetCallbackError(std::wstring* text)
{
    std::lock_guard<CSrwLock> guard(s_EngineLock);
    if (!s_Run || !s_Run->hasRaisedInCallback)
        return false;
    if (text)
        *text = s_Run->raisedInCallback.text;
    return true;
}

bool ScriptEngine_Stop()
{
    if (!s_Running)
        return false;
    AskStop();
    return true;
}

bool ScriptEngine_IsRunning()
{
    return s_Running;
}
