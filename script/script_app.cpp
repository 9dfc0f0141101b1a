#include "script/script_app.h"

#include "include/prefs.h"
#include "model/app_state.h"
#include "nkerror.h"
#include "persist/undo_buffer.h"
#include "script/dispatch.h"
#include "script/scope.h"
#include "script/script_objects.h"
#include "script/script_host.h"
#include "script/script_ids.h"
#include "transport/transport.h"

#include <float.h>
#include <objbase.h>
#include <wchar.h>

#include <new>
#include <vector>

namespace {

const tSCRIPTHOOKS& Hooks()
{
    return *ScriptHost_GetHooks();
}

// The operation numbers of the application object's own members (their DISPIDs).
enum : DISPID {
    APPOP_BEGINMODAL = 5,
    APPOP_ENDMODAL = 6,
    APPOP_NOTECHANGES = 7,
    APPOP_VERSION = 8,
    APPOP_TEMPFOLDER = 9,
    APPOP_CURSOR = 10,
    APPOP_GETLOOPREGION = 12,
    APPOP_SETLOOPREGION = 13,
    APPOP_LOOPON = 14,
    APPOP_BYPASSAUDIOFX = 16,
    APPOP_NEWPROJECT = 18,
    APPOP_SAVEPROJECT = 19,
    APPOP_SAVEPROJECTQUEUED = 20,
    APPOP_SAVEWITHMEDIA = 21,
    APPOP_OPENFILE = 22,
    APPOP_OPENFILEQUEUED = 23,
    APPOP_RENDER = 24,
    APPOP_MEMORYSTREAM = 25,
    APPOP_SAVEFRAMEIMAGE = 26,
    APPOP_REFRESHVIEWS = 27,
    APPOP_QUIT = 28,
    APPOP_STUBTEXT = 29,
    APPOP_STUBPAIR = 30,
    APPOP_DOCKWINDOW = 31,
    APPOP_APPPATH = 32,
    APPOP_RESETFPU = 33,
    APPOP_JOBSDONENOTICE = 34,
    APPOP_CANCELJOB = 35,
    APPOP_NOTIFYWINDOW = 38,
    APPOP_ADDERRORDETAIL = 39,
    // Members of our own, after the fixed positions.
    APPOP_JOBSDONEPENDING = 1034,
};

// Statuses of a render.
enum : int32_t {
    RENDERSTATUS_QUEUED = 2,
    RENDERSTATUS_DONE = 4,
    RENDERSTATUS_CANCELLED = 5,
    RENDERSTATUS_FAILED = 6,
    RENDERSTATUS_QUIT = 7,
};

// The message the preview's renderer posts when it has saved or copied a frame.
constexpr UINT kFrameImageDone = 1637;
// How long a frame image may take before the wait gives up (a frame the preview never draws).
constexpr UINT kFrameImageTimeoutMs = 15000;

// The command that closes the frame.
constexpr WPARAM kExitCommand = 32142;

} // namespace

class CScriptApp final : public CDispatchObject, public IScriptOwner {
public:
    CScriptApp();

    HRESULT NoteChanges(uint32_t kinds) override
    {
        if (!m_runActive)
            return S_OK;
        m_pending |= kinds;
        if (kinds != SCRIPTNOTE_SAVED)
            m_pending &= ~SCRIPTNOTE_SAVED;
        return S_OK;
    }
    void PumpMessages() override
    {
        if (Hooks().pfnPumpMessages)
            Hooks().pfnPumpMessages();
    }

    void BeginScript();
    void EndScript(bool keep);
    uint32_t Pending() const { return m_pending; }

    // The run's transaction over the current project: closed before an operation replaces the
    // project, opened again on the project current afterwards.
    void OpenTransaction();
    void CloseTransaction(bool keep);

    bool m_runActive = false;
    uint32_t m_pending = 0;
    int32_t m_modalLevels = 0;    // modal covers the script began and has not ended
    int32_t m_noticesQueued = 0;  // jobs-done notices queued and not yet arrived
    tPROJECT* m_txProject = nullptr;
};

namespace {

CScriptApp* App(CDispatchObject* self)
{
    return static_cast<CScriptApp*>(self);
}

// Saves everything a script may change, in the order in which an undo can put it back: the media
// first (restored last), then the settings, markers and tracks, then the event groups.
void SaveWholeProject(tPROJECT* p)
{
    EditTx_SaveMedia(p, UNDOSAVE_MEDIAPOOL, nullptr);
    for (int32_t kind : {UNDOSAVE_SETTINGS, UNDOSAVE_VIDEOSETTINGS, UNDOSAVE_SUMMARY, UNDOSAVE_AUDIOPROPS, UNDOSAVE_MEDIABINS})
        EditTx_SaveProjectPart(p, nullptr, kind, 0);
    for (int32_t kind : {UNDOSAVE_MARKERS, UNDOSAVE_REGIONS, UNDOSAVE_COMMANDMARKERS, UNDOSAVE_CDTRACKS})
        EditTx_SaveMarkers(p, -1, kind);
    EditTx_SaveTrackOrder(p, UNDOSAVE_ALLTRACKS);
    EditTx_SaveEventGroups(p);
}

HRESULT NeedTimeline(tDISPCALL& call)
{
    if (!Hooks().pfnHasTimeline || !Hooks().pfnHasTimeline())
        return call.Fail(E_UNEXPECTED, L"There is no main timeline.");
    return S_OK;
}

HRESULT NeedFrame(tDISPCALL& call)
{
    if (!Hooks().pfnFrameWindow || !Hooks().pfnFrameWindow())
        return call.Fail(E_UNEXPECTED, L"There is no main window.");
    return S_OK;
}

HRESULT NeedProject(tDISPCALL& call)
{
    if (!g_CurrentProject)
        return call.Fail(E_FAIL, L"No project is open.");
    return S_OK;
}

// The path argument of the save and open operations: at most 259 characters; a longer one is refused.
HRESULT PathArg(tDISPCALL& call, int index, std::wstring* path)
{
    HRESULT hr = call.Text(index, path, MAX_PATH);
    if (FAILED(hr)) {
        if (hr == DISP_E_PARAMNOTFOUND) {
            path->clear();
            return S_OK;
        }
        return hr;
    }
    if (path->size() >= MAX_PATH)
        return call.Fail(E_INVALIDARG, L"The path is longer than 259 characters.");
    return S_OK;
}

// Done notices arrive after every background job queued before them has finished: the jobs-done
// notice, and those a queued save or open sends. A script reads JobsDonePending (the notices still
// on their way) to learn that its renders, saves and opens are done.
void DoneNoticeArrived(void* context)
{
    CScriptApp* app = static_cast<CScriptApp*>(context);
    if (app->m_noticesQueued > 0)
        --app->m_noticesQueued;
    static_cast<IDispatch*>(app)->Release();
}

NKRESULT QueueDoneNotice(CScriptApp* app)
{
    if (!Hooks().pfnQueueReportJob)
        return NK_E_UNEXPECTED;
    // The queued notice holds the object until it arrives.
    static_cast<IDispatch*>(app)->AddRef();
    ++app->m_noticesQueued;
    const NKRESULT hr = Hooks().pfnQueueReportJob(DoneNoticeArrived, app);
    if (NK_FAILED(hr)) {
        --app->m_noticesQueued;
        static_cast<IDispatch*>(app)->Release();
    }
    return hr;
}

HRESULT QueueJobsDoneNotice(CDispatchObject* self, tDISPCALL& call)
{
    const NKRESULT hr = QueueDoneNotice(App(self));
    if (NK_FAILED(hr))
        return call.Fail(hr == NK_E_UNEXPECTED ? E_UNEXPECTED : hr, L"The notice could not be queued.");
    return call.ReturnEmpty();
}

// A save that was started has finished when the jobs are done: only a save job that ended well
// counts as saved.
bool SaveEndedWell(CScriptApp* app)
{
    app->PumpMessages();
    return !Hooks().pfnGetJobExitCode || Hooks().pfnGetJobExitCode() == 0;
}

HRESULT DoSave(CDispatchObject* self, tDISPCALL& call, bool wait, bool withMedia)
{
    CScriptApp* app = App(self);
    std::wstring path;
    HRESULT hr = PathArg(call, 0, &path);
    if (FAILED(hr))
        return hr;
    if (withMedia && path.empty())
        return call.Fail(E_FAIL, L"Saving with the media needs a path.");
    if (FAILED(hr = NeedProject(call)))
        return hr;
    if (!Hooks().pfnSaveProject)
        return call.ReturnBool(false);
    ScriptScope_FlushLength();
    hr = Hooks().pfnSaveProject(g_CurrentProject, path.c_str(), withMedia ? 1 : 0, withMedia ? 1 : 0);
    if (NK_FAILED(hr) || hr == NK_S_FALSE)
        return call.ReturnBool(false);
    // A queued save is reported by its done notice; one that cannot be queued counts as not saved.
    bool saved = wait ? SaveEndedWell(app) : NK_SUCCEEDED(QueueDoneNotice(app));
    if (saved)
        app->NoteChanges(SCRIPTNOTE_SAVED);
    return call.ReturnBool(saved);
}

HRESULT DoOpen(CDispatchObject* self, tDISPCALL& call, bool wait)
{
    CScriptApp* app = App(self);
    std::wstring path;
    HRESULT hr = PathArg(call, 0, &path);
    if (FAILED(hr) || FAILED(hr = NeedFrame(call)))
        return hr;
    if (!Hooks().pfnOpenFile)
        return call.ReturnBool(false);
    if (wait)
        app->CloseTransaction(true);
    hr = Hooks().pfnOpenFile(path.c_str());
    bool opened = NK_SUCCEEDED(hr) && hr != NK_S_FALSE;
    if (opened && wait)
        app->PumpMessages();
    if (wait)
        app->OpenTransaction();
    else if (opened)
        opened = NK_SUCCEEDED(QueueDoneNotice(app));
    return call.ReturnBool(opened);
}

HRESULT GetVersion(CDispatchObject*, tDISPCALL& call)
{
    return call.ReturnText(Hooks().pfnVersionText ? Hooks().pfnVersionText() : L"");
}

HRESULT GetTempFolder(CDispatchObject*, tDISPCALL& call)
{
    return call.ReturnText(g_Prefs.tempFolder);
}

HRESULT GetAppPath(CDispatchObject*, tDISPCALL& call)
{
    wchar_t path[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return call.ReturnText(path, MAX_PATH);
}

HRESULT BeginModal(CDispatchObject* self, tDISPCALL& call)
{
    HRESULT hr = NeedFrame(call);
    if (FAILED(hr))
        return hr;
    Hooks().pfnBeginModalCover();
    ++App(self)->m_modalLevels;
    return call.ReturnEmpty();
}

HRESULT EndModal(CDispatchObject* self, tDISPCALL& call)
{
    HRESULT hr = NeedFrame(call);
    if (FAILED(hr))
        return hr;
    // Only covers this script began: the run's own cover stays up until the run ends.
    if (App(self)->m_modalLevels > 0) {
        Hooks().pfnEndModalCover();
        --App(self)->m_modalLevels;
    }
    return call.ReturnEmpty();
}

HRESULT NoteChangesMember(CDispatchObject* self, tDISPCALL& call)
{
    uint32_t kinds = 0;
    HRESULT hr = call.UInt32(0, &kinds);
    if (FAILED(hr))
        return hr;
    App(self)->NoteChanges(kinds);
    return call.ReturnEmpty();
}

HRESULT GetCursor(CDispatchObject*, tDISPCALL& call)
{
    HRESULT hr = NeedTimeline(call);
    return FAILED(hr) ? hr : call.ReturnInt64(Hooks().pfnGetCursor());
}

HRESULT PutCursor(CDispatchObject*, tDISPCALL& call)
{
    int64_t time = 0;
    HRESULT hr = call.Int64(DISPARG_VALUE, &time);
    if (FAILED(hr) || FAILED(hr = NeedTimeline(call)))
        return hr;
    Hooks().pfnSetCursor(time, 64);
    return call.ReturnEmpty();
}

HRESULT GetLoopRegion(CDispatchObject* self, tDISPCALL& call)
{
    HRESULT hr = NeedTimeline(call);
    if (FAILED(hr))
        return hr;
    int64_t start = 0, length = 0;
    Hooks().pfnGetLoopRegion(&start, &length);
    auto* record = new (std::nothrow) CDispatchRecord(self->Owner());
    if (!record)
        return E_OUTOFMEMORY;
    record->AddInt64(L"Start", start);
    record->AddInt64(L"Length", length);
    return call.ReturnObject(record);
}

HRESULT SetLoopRegion(CDispatchObject*, tDISPCALL& call)
{
    int64_t start = 0, length = 0;
    HRESULT hr = call.Int64(0, &start);
    if (SUCCEEDED(hr))
        hr = call.Int64(1, &length);
    if (FAILED(hr) || FAILED(hr = NeedTimeline(call)))
        return hr;
    if (start < 0 || length < 0)
        return call.Fail(E_FAIL, L"The loop region cannot start or last less than 0.");
    Hooks().pfnSetLoopRegion(start, length);
    return call.ReturnEmpty();
}

HRESULT GetLoopOn(CDispatchObject*, tDISPCALL& call)
{
    HRESULT hr = NeedTimeline(call);
    return FAILED(hr) ? hr : call.ReturnBool(Hooks().pfnIsLoopOn());
}

// Any true value turns the loop on (not only -1), any false one off.
HRESULT PutLoopOn(CDispatchObject*, tDISPCALL& call)
{
    bool on = false;
    HRESULT hr = call.Bool(DISPARG_VALUE, &on);
    if (FAILED(hr) || FAILED(hr = NeedTimeline(call)))
        return hr;
    if (Hooks().pfnIsLoopOn() != on)
        Hooks().pfnToggleLoop();
    return call.ReturnEmpty();
}

HRESULT GetBypassAudioFx(CDispatchObject*, tDISPCALL& call)
{
    HRESULT hr = NeedProject(call);
    if (FAILED(hr))
        return hr;
    return call.ReturnBool(Hooks().pfnIsAudioFxBypassed && Hooks().pfnIsAudioFxBypassed());
}

HRESULT PutBypassAudioFx(CDispatchObject*, tDISPCALL& call)
{
    bool on = false;
    HRESULT hr = call.Bool(DISPARG_VALUE, &on);
    if (FAILED(hr) || FAILED(hr = NeedProject(call)))
        return hr;
    if (Hooks().pfnIsAudioFxBypassed && Hooks().pfnToggleAudioFxBypass && Hooks().pfnIsAudioFxBypassed() != on)
        Hooks().pfnToggleAudioFxBypass();
    return call.ReturnEmpty();
}

HRESULT NewProjectMember(CDispatchObject* self, tDISPCALL& call)
{
    CScriptApp* app = App(self);
    bool ask = false, dialog = false;
    HRESULT hr = call.Bool(0, &ask, false);
    if (SUCCEEDED(hr))
        hr = call.Bool(1, &dialog, false);
    if (FAILED(hr))
        return hr;
    if (!Hooks().pfnNewProject)
        return call.Fail(E_UNEXPECTED, L"There is no main window.");
    app->PumpMessages();
    app->CloseTransaction(true);
    hr = Hooks().pfnNewProject(ask ? 1 : 0, dialog ? 1 : 0);
    app->OpenTransaction();
    if (NK_FAILED(hr))
        return call.Fail(E_FAIL, L"No new project could be made.");
    if (Hooks().pfnFlushChanges)
        Hooks().pfnFlushChanges(1);
    return call.ReturnBool(hr != NK_S_FALSE);
}

HRESULT SaveProject(CDispatchObject* self, tDISPCALL& call)
{
    return DoSave(self, call, true, false);
}

HRESULT SaveProjectQueued(CDispatchObject* self, tDISPCALL& call)
{
    return DoSave(self, call, false, false);
}

HRESULT SaveProjectWithMedia(CDispatchObject* self, tDISPCALL& call)
{
    return DoSave(self, call, true, true);
}

HRESULT OpenFile(CDispatchObject* self, tDISPCALL& call)
{
    return DoOpen(self, call, true);
}

HRESULT OpenFileQueued(CDispatchObject* self, tDISPCALL& call)
{
    return DoOpen(self, call, false);
}

// Render (path, type, start, length, wait): the type text may be empty (the path's extension names
// it); length -1 renders the whole project. The status: 2 queued, 4 done, 5 cancelled, 6 failed.
HRESULT Render(CDispatchObject* self, tDISPCALL& call)
{
    CScriptApp* app = App(self);
    std::wstring path, type;
    int64_t start = 0, length = -1;
    bool wait = true;
    HRESULT hr = call.Text(0, &path, MAX_PATH);
    if (SUCCEEDED(hr) && call.Has(1))
        hr = call.Text(1, &type);
    if (SUCCEEDED(hr))
        hr = call.Int64(2, &start, 0);
    if (SUCCEEDED(hr))
        hr = call.Int64(3, &length, -1);
    if (SUCCEEDED(hr))
        hr = call.Bool(4, &wait, true);
    if (FAILED(hr) || FAILED(hr = NeedProject(call)))
        return hr;
    if (path.empty() || path.size() >= MAX_PATH) {
        call.ReturnInt32(RENDERSTATUS_FAILED);
        return call.Fail(E_INVALIDARG, L"The render's path is empty or longer than 259 characters.");
    }
    if (!Hooks().pfnRender)
        return call.ReturnInt32(RENDERSTATUS_FAILED);
    ScriptScope_FlushLength();
    if (Hooks().pfnFlushChanges)
        Hooks().pfnFlushChanges(1);
    Transport_StopAll(1, 1);
    hr = Hooks().pfnRender(path.c_str(), type.empty() ? nullptr : type.c_str(), start, length < 0 ? -1 : length);
    if (NK_FAILED(hr))
        return call.ReturnInt32(RENDERSTATUS_FAILED);
    if (!wait)
        return call.ReturnInt32(RENDERSTATUS_QUEUED);
    app->PumpMessages();
    int code = Hooks().pfnGetJobExitCode ? Hooks().pfnGetJobExitCode() : 0;
    return call.ReturnInt32(code == 0 ? RENDERSTATUS_DONE : code == 1 ? RENDERSTATUS_CANCELLED : RENDERSTATUS_FAILED);
}

HRESULT CreateMemoryStream(CDispatchObject*, tDISPCALL& call)
{
    IStream* stream = nullptr;
    HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    if (FAILED(hr))
        return hr;
    if (call.result) {
        VariantInit(call.result);
        V_VT(call.result) = VT_UNKNOWN;
        V_UNKNOWN(call.result) = stream;
    } else {
        stream->Release();
    }
    return S_OK;
}

void CALLBACK FrameImageTimedOut(HWND, UINT, UINT_PTR, DWORD)
{
    PostThreadMessageW(GetCurrentThreadId(), kFrameImageDone, 0, 0);
}

// SaveFrameImage (path, format, time): the frame at a time saved as an image (format 1 PNG, 2 JPEG,
// other the preview's choice) or, with an empty path, copied to the clipboard. The status: 4 done,
// 5 cancelled (Esc), 6 failed, 7 the program is closing.
HRESULT SaveFrameImage(CDispatchObject*, tDISPCALL& call)
{
    std::wstring path;
    int32_t format = 0;
    int64_t time = 0;
    HRESULT hr = PathArg(call, 0, &path);
    if (SUCCEEDED(hr))
        hr = call.Int32(1, &format, 0);
    if (SUCCEEDED(hr))
        hr = call.Int64(2, &time, -1);
    if (FAILED(hr) || FAILED(hr = NeedTimeline(call)))
        return hr;
    if (time < 0)
        time = Hooks().pfnGetCursor();
    if (!Hooks().pfnBeginFrameImage || !Hooks().pfnEndFrameImage)
        return call.ReturnInt32(RENDERSTATUS_FAILED);
    ScriptScope_FlushLength();
    Hooks().pfnSetCursor(time, 64);
    if (NK_FAILED(Hooks().pfnBeginFrameImage(path.c_str(), format, time)))
        return call.ReturnInt32(RENDERSTATUS_FAILED);
    // A frame the preview never draws would leave the wait without an end: a timer ends it as failed.
    const UINT_PTR timer = SetTimer(nullptr, 0, kFrameImageTimeoutMs, FrameImageTimedOut);
    WPARAM done = 0;
    const UINT got = ScriptHost_WaitForMessage(kFrameImageDone, &done, nullptr);
    if (timer)
        KillTimer(nullptr, timer);
    Hooks().pfnEndFrameImage();
    const int32_t status = got == kFrameImageDone ? (done == 1 ? RENDERSTATUS_DONE : RENDERSTATUS_FAILED)
                         : got == 18 ? RENDERSTATUS_QUIT
                         : got == 31 ? RENDERSTATUS_CANCELLED
                                     : -1;
    return call.ReturnInt32(status);
}

// CreateDockWindow (window, ignored, caption): the script's window hosted in a tool window of the
// frame; the tool window's client window.
HRESULT CreateDockWindow(CDispatchObject*, tDISPCALL& call)
{
    int64_t handle = 0;
    std::wstring caption;
    HRESULT hr = call.Int64(0, &handle);
    if (SUCCEEDED(hr) && call.Has(2))
        hr = call.Text(2, &caption);
    if (FAILED(hr) || FAILED(hr = NeedFrame(call)))
        return hr == E_UNEXPECTED ? call.Fail(E_FAIL, L"There is no main window.") : hr;
    HWND hosted = reinterpret_cast<HWND>(static_cast<intptr_t>(handle));
    if (!hosted || !IsWindow(hosted))
        return call.Fail(E_FAIL, L"The window to host is not a window.");
    HWND client = Hooks().pfnCreateDockWindow ? Hooks().pfnCreateDockWindow(hosted, caption.c_str()) : nullptr;
    if (!client)
        return call.Fail(E_FAIL, L"The tool window could not be made.");
    return call.ReturnInt64(static_cast<int64_t>(reinterpret_cast<intptr_t>(client)));
}

HRESULT RefreshViews(CDispatchObject*, tDISPCALL& call)
{
    if (Hooks().pfnHasTimeline && Hooks().pfnHasTimeline()) {
        if (Hooks().pfnFlushChanges)
            Hooks().pfnFlushChanges(1);
        HWND frame = Hooks().pfnFrameWindow ? Hooks().pfnFrameWindow() : nullptr;
        if (frame) {
            InvalidateRect(frame, nullptr, FALSE);
            UpdateWindow(frame);
        }
    }
    return call.ReturnEmpty();
}

HRESULT Quit(CDispatchObject*, tDISPCALL& call)
{
    HWND frame = Hooks().pfnFrameWindow ? Hooks().pfnFrameWindow() : nullptr;
    if (frame)
        PostMessageW(frame, WM_COMMAND, kExitCommand, 0);
    return call.ReturnEmpty();
}

// Two operations that take their arguments and do nothing; kept so that scripts calling them run.
HRESULT Stub(CDispatchObject*, tDISPCALL& call)
{
    return call.ReturnEmpty();
}

HRESULT ResetFpu(CDispatchObject*, tDISPCALL& call)
{
    _fpreset();
    return call.ReturnEmpty();
}

HRESULT GetJobsDonePending(CDispatchObject* self, tDISPCALL& call)
{
    return call.ReturnInt32(App(self)->m_noticesQueued);
}

HRESULT CancelJob(CDispatchObject*, tDISPCALL& call)
{
    if (Hooks().pfnCancelJob)
        Hooks().pfnCancelJob();
    return call.ReturnEmpty();
}

HRESULT GetNotifyWindow(CDispatchObject*, tDISPCALL& call)
{
    HWND w = Hooks().pfnNotifyWindow ? Hooks().pfnNotifyWindow() : nullptr;
    return call.ReturnInt64(static_cast<int64_t>(reinterpret_cast<intptr_t>(w)));
}

HRESULT AddErrorDetail(CDispatchObject*, tDISPCALL& call)
{
    std::wstring text;
    HRESULT hr = call.Text(0, &text);
    if (FAILED(hr))
        return hr;
    NkErrorHandler_DetailsAddString(static_cast<int32_t>(0x8004E017), L"%s", text.c_str());
    return call.ReturnEmpty();
}

const tDISPMEMBER kAppMembers[] = {
    {L"BeginModal", APPOP_BEGINMODAL, BeginModal, nullptr},
    {L"EndModal", APPOP_ENDMODAL, EndModal, nullptr},
    {L"NoteChanges", APPOP_NOTECHANGES, NoteChangesMember, nullptr},
    {L"Version", APPOP_VERSION, GetVersion, nullptr},
    {L"TempFolder", APPOP_TEMPFOLDER, GetTempFolder, nullptr},
    {L"Cursor", APPOP_CURSOR, GetCursor, PutCursor},
    {L"GetLoopRegion", APPOP_GETLOOPREGION, GetLoopRegion, nullptr},
    {L"SetLoopRegion", APPOP_SETLOOPREGION, SetLoopRegion, nullptr},
    {L"LoopOn", APPOP_LOOPON, GetLoopOn, PutLoopOn},
    {L"BypassAudioFx", APPOP_BYPASSAUDIOFX, GetBypassAudioFx, PutBypassAudioFx},
    {L"NewProject", APPOP_NEWPROJECT, NewProjectMember, nullptr},
    {L"SaveProject", APPOP_SAVEPROJECT, SaveProject, nullptr},
    {L"SaveProjectQueued", APPOP_SAVEPROJECTQUEUED, SaveProjectQueued, nullptr},
    {L"SaveProjectWithMedia", APPOP_SAVEWITHMEDIA, SaveProjectWithMedia, nullptr},
    {L"OpenFile", APPOP_OPENFILE, OpenFile, nullptr},
    {L"OpenFileQueued", APPOP_OPENFILEQUEUED, OpenFileQueued, nullptr},
    {L"Render", APPOP_RENDER, Render, nullptr},
    {L"CreateMemoryStream", APPOP_MEMORYSTREAM, CreateMemoryStream, nullptr},
    {L"SaveFrameImage", APPOP_SAVEFRAMEIMAGE, SaveFrameImage, nullptr},
    {L"RefreshViews", APPOP_REFRESHVIEWS, RefreshViews, nullptr},
    {L"Quit", APPOP_QUIT, Quit, nullptr},
    {L"StubText", APPOP_STUBTEXT, Stub, nullptr},
    {L"StubPair", APPOP_STUBPAIR, Stub, nullptr},
    {L"CreateDockWindow", APPOP_DOCKWINDOW, CreateDockWindow, nullptr},
    {L"AppPath", APPOP_APPPATH, GetAppPath, nullptr},
    {L"ResetFpu", APPOP_RESETFPU, ResetFpu, nullptr},
    {L"QueueJobsDoneNotice", APPOP_JOBSDONENOTICE, QueueJobsDoneNotice, nullptr},
    {L"JobsDonePending", APPOP_JOBSDONEPENDING, GetJobsDonePending, nullptr},
    {L"CancelJob", APPOP_CANCELJOB, CancelJob, nullptr},
    {L"NotifyWindow", APPOP_NOTIFYWINDOW, GetNotifyWindow, nullptr},
    {L"AddErrorDetail", APPOP_ADDERRORDETAIL, AddErrorDetail, nullptr},
    {nullptr},
};

// Its own members, then those of the project, tracks, events and media.
const tDISPCLASS* AppClass()
{
    static std::vector<const tDISPMEMBER*> tables;
    static tDISPCLASS cls = {L"Tovin", nullptr};
    if (!cls.tables) {
        tables.push_back(kAppMembers);
        for (const tDISPMEMBER* const* t = ScriptApp_ObjectModelTables; *t; ++t)
            tables.push_back(*t);
        tables.push_back(nullptr);
        cls.tables = tables.data();
    }
    return &cls;
}

} // namespace

CScriptApp::CScriptApp() : CDispatchObject(AppClass(), this) {}

void CScriptApp::OpenTransaction()
{
    if (!m_runActive || !g_CurrentProject || m_txProject)
        return;
    m_txProject = g_CurrentProject;
    EditTx_Begin(m_txProject, EDITKIND_RUNSCRIPT, nullptr);
    SaveWholeProject(m_txProject);
    g_AppFlags |= UNDOAPP_SCRIPTBATCH;
    ScriptScope_DeferLength(true);
    m_pending = 0;
}

void CScriptApp::CloseTransaction(bool keep)
{
    if (!m_runActive)
        return;
    tPROJECT* p = m_txProject;
    if (p)
        ScriptScope_DeferLength(false);
    g_AppFlags &= ~UNDOAPP_SCRIPTBATCH;
    m_txProject = nullptr;
    if (p && p == g_CurrentProject) {
        const uint32_t changes = m_pending;
        if (changes != 0 && changes != SCRIPTNOTE_SAVED) {
            if ((changes & SCRIPTNOTE_BINS) && Hooks().pfnRebuildBinTree)
                Hooks().pfnRebuildBinTree();
            EditTx_MarkDirty(p);
            // A failed run is rolled back whole: the images saved when it began are put back.
            EditTx_End(p, keep ? 0 : 1);
            if (keep && (changes & SCRIPTNOTE_SAVED))
                Project_SetModified(p, 0);
        } else {
            EditTx_End(p, 1);
        }
    }
    m_pending = 0;
}

void CScriptApp::BeginScript()
{
    m_runActive = true;
    m_modalLevels = 0;
    PumpMessages();
    if (Hooks().pfnTransportStop)
        Hooks().pfnTransportStop();
    if (Hooks().pfnBeginModalCover)
        Hooks().pfnBeginModalCover();
    OpenTransaction();
}

void CScriptApp::EndScript(bool keep)
{
    CloseTransaction(keep);
    for (; m_modalLevels > 0; --m_modalLevels)
        if (Hooks().pfnEndModalCover)
            Hooks().pfnEndModalCover();
    if (Hooks().pfnEndModalCover)
        Hooks().pfnEndModalCover();
    if (Hooks().pfnFlushChanges)
        Hooks().pfnFlushChanges(0);
    m_runActive = false;
}

CScriptApp* ScriptApp_Create()
{
    return new (std::nothrow) CScriptApp;
}

IDispatch* ScriptApp_GetDispatch(CScriptApp* app)
{
    return app;
}

void ScriptApp_Release(CScriptApp* app)
{
    if (app)
        static_cast<IDispatch*>(app)->Release();
}

void ScriptApp_BeginScript(CScriptApp* app)
{
    if (app)
        app->BeginScript();
}

void ScriptApp_EndScript(CScriptApp* app, bool keep)
{
    if (app)
        app->EndScript(keep);
}

uint32_t ScriptApp_GetPendingChanges(const CScriptApp* app)
{
    return app ? app->Pending() : 0;
}
