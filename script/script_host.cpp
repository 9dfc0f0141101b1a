#include "script/script_host.h"

#include "framework/helpers.h"
#include "nkerror.h"
#include "nkfilewrite.h"
#include "media/media.h"
#include "model/project.h"
#include "script/script_app.h"
#include "script/script_engine.h"
#include "script/script_notices.h"
#include "script/script_xml.h"

#include <ole2.h>
#include <shlwapi.h>
#include <string.h>
#include <wchar.h>

#include <deque>
#include <new>
#include <string>
#include <vector>

namespace {

tSCRIPTHOOKS s_Hooks;

// The host record: the runtime's module and the first answer of loading it, and the application
// object once made.
struct tSCRIPTHOST {
    HMODULE runtime = nullptr;
    bool com = false;          // COM was initialised here, on the user-interface thread
    NKRESULT loadStatus = 1;   // 1: not tried yet
    CScriptApp* app = nullptr;
};

tSCRIPTHOST* s_Host;

// Script runs that XML messages asked for, run by message 1555.
std::deque<std::wstring> s_Pending;
constexpr size_t kMaxPending = 16;
// Renders that network-render requests asked this program, as a render node, to make.
std::deque<tSCRIPTNETRENDER> s_PendingRenders;

// The last run's error, for the caller and the tests.
tSCRIPTERROR s_LastError;

// Scripts larger than this are not read.
constexpr LONGLONG kMaxScriptBytes = 16 * 1024 * 1024;

const tNKERRORENTRY kErrorTable[] = {
    {SCRIPT_E_BADFILE, L"The script file cannot be run."},
    {SCRIPT_E_SCRIPT, L"The script reported an error; it changed nothing."},
    {SCRIPT_E_STOPPED, L"The script was stopped; it changed nothing."},
    {SCRIPT_E_PATHTOOLONG, L"The path is longer than 259 characters."},
};

void Detail(NKRESULT hr, const wchar_t* text)
{
    NkErrorHandler_DetailsAddString(hr, L"%s", text);
}

HWND FrameWindow()
{
    return s_Hooks.pfnFrameWindow ? s_Hooks.pfnFrameWindow() : nullptr;
}

class CWaitCursor {
public:
    CWaitCursor() : m_previous(SetCursor(Wnd_SystemCursor(IDC_WAIT))) {}
    ~CWaitCursor() { SetCursor(m_previous); }

private:
    HCURSOR m_previous;
};

bool EndsWith(const wchar_t* path, const wchar_t* ext)
{
    const wchar_t* dot = PathFindExtensionW(path);
    return dot && lstrcmpiW(dot, ext) == 0;
}

// Reads the script as text: UTF-16 with its byte-order mark, else UTF-8 (with or without its mark),
// else the system's code page. A file with zero bytes or other control characters is not text.
NKRESULT ReadScript(const wchar_t* path, std::wstring* text)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME) {
            Detail(SCRIPT_E_NOTFOUND, L"The script file does not exist.");
            return SCRIPT_E_NOTFOUND;
        }
        NKRESULT hr = HRESULT_FROM_WIN32(error);
        Detail(hr, L"The script file cannot be opened.");
        return hr;
    }
    LARGE_INTEGER size = {};
    GetFileSizeEx(file, &size);
    if ((GetFileAttributesW(path) & FILE_ATTRIBUTE_DIRECTORY) || size.QuadPart > kMaxScriptBytes) {
        CloseHandle(file);
        Detail(SCRIPT_E_BADFILE, L"The script file is not a text file.");
        return SCRIPT_E_BADFILE;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    BOOL ok = bytes.empty() || ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    if (!ok || read != bytes.size()) {
        Detail(NK_E_FAIL, L"The script file cannot be read.");
        return NK_E_FAIL;
    }
    text->clear();
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        text->assign(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    } else {
        size_t start = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
        const char* p = reinterpret_cast<const char*>(bytes.data() + start);
        int n = static_cast<int>(bytes.size() - start);
        if (n > 0) {
            UINT page = CP_UTF8;
            int chars = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, p, n, nullptr, 0);
            if (chars <= 0) {
                page = CP_ACP;
                chars = MultiByteToWideChar(page, 0, p, n, nullptr, 0);
            }
            if (chars > 0) {
                text->resize(static_cast<size_t>(chars));
                MultiByteToWideChar(page, page == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0, p, n, text->data(), chars);
            }
        }
    }
    bool blank = true;
    for (wchar_t c : *text) {
        if (c < 0x20 && c != L'\t' && c != L'\r' && c != L'\n' && c != L'\f' && c != L'\v') {
            Detail(SCRIPT_E_BADFILE, L"The script file is not a text file.");
            return SCRIPT_E_BADFILE;
        }
        if (!iswspace(c) && c != 0xFEFF)
            blank = false;
    }
    if (blank) {
        Detail(SCRIPT_E_BADFILE, L"The script file is empty.");
        return SCRIPT_E_BADFILE;
    }
    return NK_S_OK;
}

void AddErrorDetails(const tSCRIPTERROR& e)
{
    wchar_t line[600];
    if (e.line)
        _snwprintf(line, 599, L"Line %u, column %d: %ls", e.line, e.column, e.text.empty() ? L"error" : e.text.c_str());
    else
        _snwprintf(line, 599, L"%ls", e.text.empty() ? L"The script failed." : e.text.c_str());
    line[599] = 0;
    Detail(SCRIPT_E_SCRIPT, line);
    if (!e.source.empty()) {
        _snwprintf(line, 599, L"    %ls", e.source.c_str());
        line[599] = 0;
        Detail(SCRIPT_E_SCRIPT, line);
    }
}

// The engines and the parser are COM objects: the user-interface thread joins a single-threaded
// apartment at the first use, for as long as the host lives.
void EnsureCom()
{
    if (!s_Host || s_Host->com)
        return;
    HRESULT hr = OleInitialize(nullptr);
    s_Host->com = SUCCEEDED(hr);
}

} // namespace

void ScriptHost_SetHooks(const tSCRIPTHOOKS* hooks)
{
    s_Hooks = hooks ? *hooks : tSCRIPTHOOKS{};
}

const tSCRIPTHOOKS* ScriptHost_GetHooks()
{
    return &s_Hooks;
}

NKRESULT ScriptHost_Create()
{
    NkErrorHandler_AddErrorTable(kErrorTable, static_cast<int32_t>(sizeof kErrorTable / sizeof kErrorTable[0]));
    if (s_Host)
        return NK_S_OK;
    s_Host = new (std::nothrow) tSCRIPTHOST;
    return s_Host ? NK_S_OK : NK_E_OUTOFMEMORY;
}

NKRESULT ScriptHost_Destroy()
{
    ScriptEngine_Stop();
    s_Pending.clear();
    s_PendingRenders.clear();
    if (!s_Host)
        return NK_S_OK;
    if (s_Host->app)
        ScriptApp_Release(s_Host->app);
    if (s_Host->runtime)
        FreeLibrary(s_Host->runtime);
    if (s_Host->com)
        OleUninitialize();
    delete s_Host;
    s_Host = nullptr;
    return NK_S_OK;
}

NKRESULT ScriptHost_LoadRuntime()
{
    if (!s_Host)
        return SCRIPT_E_NORUNTIME;
    if (s_Host->loadStatus != 1)
        return s_Host->loadStatus;
    static const wchar_t kNoRuntime[] = L"Failed to initialize the common language runtime engine.  Please install "
                                        L"the .NET Framework (download is available from Windows Update).";
    s_Host->runtime = LoadLibraryW(L"mscoree.dll");
    if (!s_Host->runtime || !GetProcAddress(s_Host->runtime, "CorBindToRuntimeEx")) {
        s_Host->loadStatus = SCRIPT_E_NORUNTIME;
    } else {
        // The runtime is there, but nothing of ours runs on it: the scripts it would run cannot.
        s_Host->loadStatus = static_cast<NKRESULT>(0x80131700);
    }
    Detail(s_Host->loadStatus, kNoRuntime);
    return s_Host->loadStatus;
}

NKRESULT ScriptHost_EnsureStarted()
{
    if (!s_Host)
        return SCRIPT_E_NORUNTIME;
    if (s_Host->app)
        return NK_S_FALSE;
    s_Host->app = ScriptApp_Create();
    return s_Host->app ? NK_S_OK : NK_E_OUTOFMEMORY;
}

NKRESULT ScriptHost_RunScript(HWND owner, const wchar_t* path)
{
    s_LastError = tSCRIPTERROR{};
    CWaitCursor cursor;
    if (owner) {
        InvalidateRect(owner, nullptr, FALSE);
        UpdateWindow(owner);
    }
    if (!path || !path[0]) {
        Detail(SCRIPT_E_NOTFOUND, L"No script file was named.");
        return SCRIPT_E_NOTFOUND;
    }
    // A longer path is refused: cut short it would name another file.
    if (wcsnlen(path, MAX_PATH) >= MAX_PATH) {
        Detail(SCRIPT_E_PATHTOOLONG, L"The script's path is longer than 259 characters.");
        return SCRIPT_E_PATHTOOLONG;
    }
    int32_t language;
    if (EndsWith(path, L".js")) {
        language = SCRIPTLANG_JSCRIPT;
    } else if (EndsWith(path, L".vbs") || EndsWith(path, L".vb")) {
        language = SCRIPTLANG_VBSCRIPT;
    } else if (EndsWith(path, L".cs")) {
        NKRESULT hr = ScriptHost_LoadRuntime();
        Detail(hr, L"C# scripts (.cs) need the .NET runtime, which this system does not have: "
                   L"write the script in JScript (.js) or VBScript (.vbs).");
        return hr;
    } else {
        Detail(SCRIPT_E_BADFILE, L"Scripts are files ending in .js (JScript), .vbs or .vb (VBScript).");
        return SCRIPT_E_BADFILE;
    }
    std::wstring text;
    NKRESULT hr = ReadScript(path, &text);
    if (NK_FAILED(hr))
        return hr;
    if (ScriptEngine_IsRunning()) {
        Detail(NK_E_FAIL, L"Another script is running.");
        return NK_E_FAIL;
    }
    EnsureCom();
    hr = ScriptHost_EnsureStarted();
    if (NK_FAILED(hr))
        return hr;
    CScriptApp* app = s_Host->app;
    ScriptApp_BeginScript(app);
    tSCRIPTERROR error;
    ScriptNotice_Open(true);
    hr = ScriptEngine_Run(language, text.c_str(), ScriptApp_GetDispatch(app), &error);
    ScriptNotice_Open(false);
    ScriptApp_EndScript(app, NK_SUCCEEDED(hr));
    s_LastError = error;
    // Runs that XML messages asked for meanwhile come next.
    if (!s_Pending.empty() && FrameWindow())
        PostMessageW(FrameWindow(), WM_SCRIPT_PENDING, 0, 0);
    if (hr == SCRIPT_E_SCRIPT)
        AddErrorDetails(error);
    else if (NK_FAILED(hr) && hr != SCRIPT_E_STOPPED)
        Detail(hr, L"The script engine could not be started.");
    return NK_FAILED(hr) ? hr : NK_S_OK;
}

bool ScriptHost_StopScript()
{
    return ScriptEngine_Stop();
}

bool ScriptHost_IsRunning()
{
    return ScriptEngine_IsRunning();
}

void ScriptHost_GetLastError(uint32_t* line, int32_t* column, wchar_t* text, int capacity)
{
    if (line)
        *line = s_LastError.line;
    if (column)
        *column = s_LastError.column;
    if (text && capacity > 0) {
        wcsncpy(text, s_LastError.text.c_str(), static_cast<size_t>(capacity) - 1);
        text[capacity - 1] = 0;
    }
}

// ---- network render --------------------------------------------------------------------------

namespace {

// The identifier of the file format of a class id ("wav"), which the render road names types by.
NKRESULT FormatIdentifier(const GUID& clsid, std::wstring* identifier)
{
    INkFileIOManager* manager = Media_GetFileIOManager();
    INkFileIORender* types = nullptr;
    if (!manager || FAILED(manager->QueryInterface(IID_INkFileIORender, reinterpret_cast<void**>(&types))) || !types)
        return NK_E_UNEXPECTED;
    INkWriteFileClass* cls = nullptr;
    HRESULT hr = types->FindClass(clsid, &cls);
    wchar_t text[64] = {};
    if (SUCCEEDED(hr) && cls)
        hr = cls->GetIdentifier(text, 64);
    if (cls)
        cls->Release();
    types->Release();
    if (FAILED(hr))
        return hr;
    text[63] = 0;
    *identifier = text;
    return NK_S_OK;
}

// A render asked of this program as a render node: queued through the render road, waited for.
NKRESULT RenderForNode(const tSCRIPTNETRENDER& render)
{
    std::wstring type;
    NKRESULT hr = FormatIdentifier(render.renderer, &type);
    if (NK_FAILED(hr))
        return hr;
    if (!s_Hooks.pfnRender)
        return NK_E_UNEXPECTED;
    tSCRIPTRENDER order;
    order.path = render.output.c_str();
    order.type = type.c_str();
    order.start = render.start;
    order.length = render.length > 0 ? render.length : -1;
    order.markers = render.markers;
    hr = s_Hooks.pfnRender(&order);
    if (NK_FAILED(hr))
        return hr;
    ScriptHost_WaitForJobs();
    const int code = s_Hooks.pfnGetJobExitCode ? s_Hooks.pfnGetJobExitCode() : 0;
    return code == 0 ? NK_S_OK : code == 1 ? SCRIPT_E_STOPPED : NK_E_FAIL;
}

} // namespace

NKRESULT ScriptHost_RequestNetRender(tPROJECT* project, const tSCRIPTNETRENDER* target, bool loopOnly)
{
    if (!project || !target)
        return NK_E_POINTER;
    if (!s_Hooks.pfnHasTimeline || !s_Hooks.pfnHasTimeline())
        return NK_E_UNEXPECTED;
    std::wstring type;
    NKRESULT hr = FormatIdentifier(target->renderer, &type);
    if (NK_FAILED(hr))
        return hr;
    if (target->output.empty() || target->output.size() >= MAX_PATH)
        return SCRIPT_E_PATHTOOLONG;
    // The loop region when asked for; without one (or not asked) the project from the region's start.
    tSCRIPTNETRENDER request = *target;
    request.start = 0;
    request.length = 0;
    if (loopOnly && s_Hooks.pfnGetLoopRegion)
        s_Hooks.pfnGetLoopRegion(&request.start, &request.length);
    if (!loopOnly || request.length <= 0)
        request.length = Project_GetLength(project);
    std::wstring text;
    ScriptXml_BuildNetRender(request, &text);
    if (!s_Hooks.pfnNetRender)
        return NK_E_NOTIMPL;
    return s_Hooks.pfnNetRender(text.c_str());
}

// ---- XML messages ----------------------------------------------------------------------------

LRESULT ScriptHost_HandleXmlMessage(const COPYDATASTRUCT* data)
{
    if (!data || !data->lpData || data->cbData == 0 || (data->cbData & 1))
        return 0;
    // The text is bounded by the record: it ends at its terminator or at the record's end.
    const wchar_t* chars = static_cast<const wchar_t*>(data->lpData);
    size_t length = wcsnlen(chars, data->cbData / sizeof(wchar_t));
    if (length == 0 || length > SCRIPT_XML_MAXCHARS)
        return 0;
    std::wstring text(chars, length);
    EnsureCom();
    tSCRIPTXMLREQUEST request;
    if (NK_FAILED(ScriptXml_Parse(text.c_str(), &request)))
        return 0;
    if (!s_Host || s_Pending.size() + request.scripts.size() > kMaxPending ||
        s_PendingRenders.size() + request.renders.size() > kMaxPending)
        return 0;
    for (const std::wstring& path : request.scripts)
        s_Pending.push_back(path);
    for (const tSCRIPTNETRENDER& render : request.renders)
        s_PendingRenders.push_back(render);
    HWND frame = FrameWindow();
    if (frame)
        PostMessageW(frame, WM_SCRIPT_PENDING, 0, 0);
    return 1;
}

NKRESULT ScriptHost_PostXmlMessage(const wchar_t* text)
{
    COPYDATASTRUCT data = {};
    data.dwData = SCRIPT_XMLMESSAGE_ID;
    data.cbData = text ? static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)) : 0;
    data.lpData = const_cast<wchar_t*>(text);
    return ScriptHost_HandleXmlMessage(&data) ? NK_S_OK : NK_E_INVALIDARG;
}

LRESULT ScriptHost_ProcessPending()
{
    LRESULT answer = 0;
    while (!s_PendingRenders.empty() && !ScriptEngine_IsRunning()) {
        tSCRIPTNETRENDER render = s_PendingRenders.front();
        s_PendingRenders.pop_front();
        const NKRESULT hr = RenderForNode(render);
        std::wstring reply;
        ScriptXml_BuildNetRenderReply(render.output.c_str(), hr, &reply);
        if (s_Hooks.pfnForwardToNotifyWindow)
            s_Hooks.pfnForwardToNotifyWindow(reply.c_str());
        if (NK_FAILED(hr) && s_Hooks.pfnErrorBox)
            s_Hooks.pfnErrorBox(FrameWindow(), MB_ICONEXCLAMATION, SCRIPTCTX_XMLMESSAGE, hr, render.output.c_str(), 1);
        ++answer;
    }
    while (!s_Pending.empty() && !ScriptEngine_IsRunning()) {
        std::wstring path = s_Pending.front();
        s_Pending.pop_front();
        HWND frame = FrameWindow();
        NKRESULT hr = ScriptHost_RunScript(frame, path.c_str());
        std::wstring reply;
        ScriptXml_BuildRunReply(path.c_str(), hr, &reply);
        if (s_Hooks.pfnForwardToNotifyWindow)
            s_Hooks.pfnForwardToNotifyWindow(reply.c_str());
        if (NK_FAILED(hr) && s_Hooks.pfnErrorBox)
            s_Hooks.pfnErrorBox(frame, MB_ICONEXCLAMATION, SCRIPTCTX_XMLMESSAGE, hr, path.c_str(), 1);
        ++answer;
    }
    return answer;
}

// ---- notices and waits -----------------------------------------------------------------------

void ScriptHost_NotifyBusyBegin()
{
    tSCRIPTNOTICE notice;
    notice.kind = SCRIPTNOTICE_BUSYBEGIN;
    ScriptNotice_Post(notice);
}

void ScriptHost_NotifyProgress(int percent)
{
    tSCRIPTNOTICE notice;
    notice.kind = SCRIPTNOTICE_PROGRESS;
    notice.value = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    ScriptNotice_Post(notice);
}

void ScriptHost_NotifyBusyEnd(NKRESULT code)
{
    tSCRIPTNOTICE notice;
    notice.kind = SCRIPTNOTICE_BUSYEND;
    notice.code = code;
    // Cancelled by the user, done (exactly 0), or failed (any other code, successes that need
    // attention included).
    notice.value = code == NK_E_CANCELLED ? 5 : code == 0 ? 4 : 6;
    if (notice.value != 4) {
        wchar_t text[260] = L"";
        NkErrorHandler_GetHresultString(code, text, 259);
        text[258] = 0;
        notice.text = text;
    }
    ScriptNotice_Post(notice);
}
void ScriptHost_SendChanges(uint32_t, uint32_t) {}
void ScriptHost_FlagChange(int) {}

UINT ScriptHost_WaitForMessage(UINT id, WPARAM* wParam, LPARAM* lParam)
{
    bool cancel = false;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                return 18;
            }
            if ((msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) || msg.message == WM_CANCELMODE)
                cancel = true;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            if (msg.message == id) {
                if (cancel)
                    return 31;
                if (wParam)
                    *wParam = msg.wParam;
                if (lParam)
                    *lParam = msg.lParam;
                return id;
            }
        }
        WaitMessage();
    }
}

void ScriptHost_WaitForJobs()
{
    if (s_Hooks.pfnPumpMessages)
        s_Hooks.pfnPumpMessages();
}
