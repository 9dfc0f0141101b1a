#include "script/script_app.h"

#include "include/prefs.h"
#include "model/app_state.h"
#include "nkerror.h"
#include "persist/undo_buffer.h"
#include "script/dispatch.h"
#include "script/scope.h"
#include "script/script_objects.h"
#include "script/script_engine.h"
#include "script/script_host.h"
#include "script/script_ids.h"
#include "script/script_notices.h"
#include "transport/transport.h"

#include <float.h>
#include <objbase.h>
#include <dispex.h>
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
    APPOP_BEGINSCRIPT = 3,
    APPOP_ENDSCRIPT = 4,
    APPOP_BEGINMODAL = 5,
    APPOP_ENDMODAL = 6,
    APPOP_NOTECHANGES = 7,
    APPOP_VERSION = 8,
    APPOP_TEMPFOLDER = 9,
    APPOP_GETCURSOR = 10,
    APPOP_SETCURSOR = 11,
    APPOP_GETLOOPREGION = 12,
    APPOP_SETLOOPREGION = 13,
    APPOP_GETLOOPON = 14,
    APPOP_SETLOOPON = 15,
    APPOP_GETBYPASSAUDIOFX = 16,
    APPOP_SETBYPASSAUDIOFX = 17,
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
    APPOP_RENDERARGS = 1024,
    APPOP_NEXTNOTICE = 1035,
    // The properties scripts of this house have used, beside the operations of the same meaning.
    APPOP_VERSIONPROPERTY = 1040,
    APPOP_TEMPFOLDERPROPERTY = 1041,
    APPOP_CURSORPROPERTY = 1042,
    APPOP_LOOPONPROPERTY = 1043,
    APPOP_BYPASSAUDIOFXPROPERTY = 1044,
    APPOP_NEWPROJECTALIAS = 1045,
    APPOP_APPPATHPROPERTY = 1046,
    APPOP_NOTIFYWINDOWPROPERTY = 1047,
};

const IID kIidDispatchEx = {0xa6ef9860, 0xc720, 0x11d0, {0x93, 0x37, 0x00, 0xa0, 0xc9, 0x0d, 0xca, 0xa9}};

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
        if (kinds & SCRIPTNOTE_SAVED)
            m_savedInRun = true;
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
    bool m_savedInRun = false;    // the run saved its project since its transaction opened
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

// The value a setter takes: the one written to its property, or the first argument of its Set
// operation.
int ValueIndex(const tDISPCALL& call)
{
    return call.IsPut() ? DISPARG_VALUE : 0;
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
// on their way) or takes them with NextNotice to learn that its renders, saves and opens are done.
template <int32_t Kind>
void DoneNoticeArrived(void* context)
{
    CScriptApp* app = static_cast<CScriptApp*>(context);
    if (app->m_noticesQueued > 0)
        --app->m_noticesQueued;
    tSCRIPTNOTICE notice;
    notice.kind = Kind;
    ScriptNotice_Post(notice);
    static_cast<IDispatch*>(app)->Release();
}

NKRESULT QueueDoneNotice(CScriptApp* app, int32_t kind = SCRIPTNOTICE_JOBSDONE)
{
    if (!Hooks().pfnQueueReportJob)
        return NK_E_UNEXPECTED;
    // The queued notice holds the object until it arrives.
    static_cast<IDispatch*>(app)->AddRef();
    ++app->m_noticesQueued;
    void (*arrived)(void*) = kind == SCRIPTNOTICE_OPENDONE   ? DoneNoticeArrived<SCRIPTNOTICE_OPENDONE>
                             : kind == SCRIPTNOTICE_SAVEDONE ? DoneNoticeArrived<SCRIPTNOTICE_SAVEDONE>
                                                             : DoneNoticeArrived<SCRIPTNOTICE_JOBSDONE>;
    const NKRESULT hr = Hooks().pfnQueueReportJob(arrived, app);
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
    bool saved = wait ? SaveEndedWell(app) : NK_SUCCEEDED(QueueDoneNotice(app, SCRIPTNOTICE_SAVEDONE));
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
        opened = NK_SUCCEEDED(QueueDoneNotice(app, SCRIPTNOTICE_OPENDONE));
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

// The host brackets every run itself, from before the script's first line to after its last: a
// script that brackets its own work as well finds its run begun and leaves its end to the host.
HRESULT RunBracket(CDispatchObject*, tDISPCALL& call)
{
    return call.ReturnEmpty();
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
    HRESULT hr = call.Int64(ValueIndex(call), &time);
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
    HRESULT hr = call.Bool(ValueIndex(call), &on);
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
    HRESULT hr = call.Bool(ValueIndex(call), &on);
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
// The properties of a render arguments object, in the order they are read (a missing one takes its
// default): the output path, the file format's class id (none: the path's extension names it), the
// template index (-1: the template whose values TemplateData holds, or the remembered one), the
// template data, the loop region only, the project's markers into the file, stretched video, the
// range, and whether to wait for the render.
const wchar_t* const kRenderArgNames[] = {
    L"OutputPath", L"RendererClassId", L"TemplateIndex", L"TemplateData", L"LoopRegionOnly",
    L"SaveMarkers", L"StretchVideo", L"Start", L"Length", L"Wait",
};
enum { RA_PATH, RA_RENDERER, RA_TEMPLATE, RA_DATA, RA_LOOP, RA_MARKERS, RA_STRETCH, RA_START, RA_LENGTH, RA_WAIT,
       RA_COUNT };

// The DISPID of a name of a script's own object. VBScript's class objects answer names only through
// IDispatchEx.
bool FindName(IDispatch* object, const wchar_t* name, DISPID* id)
{
    LPOLESTR text = const_cast<LPOLESTR>(name);
    if (SUCCEEDED(object->GetIDsOfNames(IID_NULL, &text, 1, LOCALE_USER_DEFAULT, id)))
        return true;
    IDispatchEx* ex = nullptr;
    if (FAILED(object->QueryInterface(kIidDispatchEx, reinterpret_cast<void**>(&ex))) || !ex)
        return false;
    BSTR b = SysAllocString(name);
    const bool found = b && SUCCEEDED(ex->GetDispID(b, fdexNameCaseInsensitive, id));
    SysFreeString(b);
    ex->Release();
    return found;
}

// The values of a render arguments object (one of ours from CreateRenderArgs, or a script's own
// object), readable as the arguments of a call; null and undefined count as missing.
struct tRENDERARGS {
    VARIANT values[RA_COUNT];
    VARIANT reversed[RA_COUNT];
    DISPPARAMS params = {};
    tDISPCALL call;
    tRENDERARGS()
    {
        for (VARIANT& v : values)
            VariantInit(&v);
    }
    ~tRENDERARGS()
    {
        for (VARIANT& v : values)
            VariantClear(&v);
    }
    // The script's own failure while its object was read (a getter of its own that raised), or S_OK.
    HRESULT scriptError = S_OK;
    std::wstring scriptText;

    HRESULT Read(IDispatch* args)
    {
        for (int i = 0; i < RA_COUNT && SUCCEEDED(scriptError); i++) {
            DISPID id = DISPID_UNKNOWN;
            if (!FindName(args, kRenderArgNames[i], &id))
                continue;
            DISPPARAMS none = {};
            EXCEPINFO info = {};
            HRESULT hr = args->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &values[i],
                                      &info, nullptr);
            if (hr == DISP_E_EXCEPTION && info.pfnDeferredFillIn)
                info.pfnDeferredFillIn(&info);
            // A member the object has that fails is the script's error, not a missing argument.
            if (FAILED(hr) && hr != DISP_E_MEMBERNOTFOUND && hr != DISP_E_UNKNOWNNAME) {
                scriptError = hr == DISP_E_EXCEPTION ? (info.scode ? info.scode : E_FAIL) : hr;
                if (info.bstrDescription)
                    scriptText = info.bstrDescription;
            }
            SysFreeString(info.bstrSource);
            SysFreeString(info.bstrDescription);
            SysFreeString(info.bstrHelpFile);
            if (FAILED(hr) || V_VT(&values[i]) == VT_NULL)
                VariantClear(&values[i]);
        }
        for (int i = 0; i < RA_COUNT; i++)
            reversed[i] = values[RA_COUNT - 1 - i];   // shallow: the values own their contents
        params.rgvarg = reversed;
        params.cArgs = RA_COUNT;
        call.flags = DISPATCH_METHOD;
        call.params = &params;
        return S_OK;
    }
};

// Render (arguments object) or Render (path, type, start, length, wait): the status 2 queued, 4
// done, 5 cancelled, 6 failed.
HRESULT Render(CDispatchObject* self, tDISPCALL& call)
{
    CScriptApp* app = App(self);
    std::wstring path, type;
    tSCRIPTRENDER order;
    bool wait = true;
    HRESULT hr = S_OK;
    const VARIANT* first = call.Arg(0);
    if (first && (V_VT(first) == VT_DISPATCH || V_VT(first) == VT_UNKNOWN || V_VT(first) == VT_NULL)) {
        IDispatch* object = nullptr;
        if (V_VT(first) != VT_NULL && V_UNKNOWN(first))
            V_UNKNOWN(first)->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&object));
        if (!object)
            return call.Fail(E_POINTER, L"Render takes an object of render arguments (CreateRenderArgs).");
        tRENDERARGS args;
        ScriptEngine_BeginCallback();
        args.Read(object);
        ScriptEngine_EndCallback();
        object->Release();
        if (FAILED(args.scriptError)) {
            // The engine may have kept the text for itself, to show where it was raised.
            if (args.scriptText.empty())
                ScriptEngine_GetCallbackError(&args.scriptText);
            call.ReturnInt32(RENDERSTATUS_FAILED);
            return call.Fail(args.scriptError, args.scriptText.empty() ? nullptr : args.scriptText.c_str());
        }
        tDISPCALL& a = args.call;
        GUID clsid = {};
        int32_t templateIndex = -1;
        int64_t start = 0, length = -1;
        IStream* data = nullptr;
        if (SUCCEEDED(hr = NeedProject(call)) && !a.Has(RA_PATH))
            hr = call.Fail(E_INVALIDARG, L"The render arguments name no OutputPath.");
        if (SUCCEEDED(hr))
            hr = a.Text(RA_PATH, &path, MAX_PATH);
        if (SUCCEEDED(hr) && a.Has(RA_RENDERER))
            hr = a.ClassId(RA_RENDERER, &clsid);
        if (SUCCEEDED(hr))
            hr = a.Int32(RA_TEMPLATE, &templateIndex, -1);
        if (SUCCEEDED(hr) && a.Has(RA_DATA)) {
            const VARIANT* d = a.Arg(RA_DATA);
            if (V_VT(d) != VT_UNKNOWN && V_VT(d) != VT_DISPATCH)
                hr = DISP_E_TYPEMISMATCH;
            else if (!V_UNKNOWN(d) || FAILED(V_UNKNOWN(d)->QueryInterface(IID_IStream, reinterpret_cast<void**>(&data))))
                hr = call.Fail(E_INVALIDARG, L"TemplateData is the Stream that GetTemplateData gives.");
        }
        bool loop = false, markers = false, stretch = false;
        if (SUCCEEDED(hr))
            hr = a.Bool(RA_LOOP, &loop, false);
        if (SUCCEEDED(hr))
            hr = a.Bool(RA_MARKERS, &markers, false);
        if (SUCCEEDED(hr))
            hr = a.Bool(RA_STRETCH, &stretch, false);
        if (SUCCEEDED(hr))
            hr = a.Int64(RA_START, &start, 0);
        if (SUCCEEDED(hr))
            hr = a.Int64(RA_LENGTH, &length, -1);
        if (SUCCEEDED(hr))
            hr = a.Bool(RA_WAIT, &wait, true);
        if (SUCCEEDED(hr) && !a.error.empty())
            hr = call.Fail(hr, a.error.c_str());
        if (SUCCEEDED(hr) && (path.empty() || path.size() >= MAX_PATH))
            hr = call.Fail(E_INVALIDARG, L"The render's path is empty or longer than 259 characters.");
        if (SUCCEEDED(hr))
            hr = ScriptFormats_RenderType(call, a.Has(RA_RENDERER) ? &clsid : nullptr, templateIndex, data, &type);
        if (data)
            data->Release();
        if (FAILED(hr)) {
            if (!a.error.empty() && call.error.empty())
                call.Fail(hr, a.error.c_str());
            call.ReturnInt32(RENDERSTATUS_FAILED);
            return hr;
        }
        // Without a positive length no range is given: the loop region when asked, else the project.
        order.loopOnly = loop;
        order.start = length > 0 ? (start > 0 ? start : 0) : 0;
        order.length = length > 0 ? length : -1;
        order.markers = markers;
        order.stretch = stretch;
    } else {
        hr = call.Text(0, &path, MAX_PATH);
        if (SUCCEEDED(hr) && call.Has(1))
            hr = call.Text(1, &type);
        if (SUCCEEDED(hr))
            hr = call.Int64(2, &order.start, 0);
        if (SUCCEEDED(hr))
            hr = call.Int64(3, &order.length, -1);
        if (SUCCEEDED(hr))
            hr = call.Bool(4, &wait, true);
        if (FAILED(hr) || FAILED(hr = NeedProject(call)))
            return hr;
        if (path.empty() || path.size() >= MAX_PATH) {
            call.ReturnInt32(RENDERSTATUS_FAILED);
            return call.Fail(E_INVALIDARG, L"The render's path is empty or longer than 259 characters.");
        }
        if (order.length < 0)
            order.length = -1;
    }
    if (!Hooks().pfnRender)
        return call.ReturnInt32(RENDERSTATUS_FAILED);
    ScriptScope_FlushLength();
    if (Hooks().pfnFlushChanges)
        Hooks().pfnFlushChanges(1);
    Transport_StopAll(1, 1);
    order.path = path.c_str();
    order.type = type.empty() ? nullptr : type.c_str();
    hr = Hooks().pfnRender(&order);
    if (NK_FAILED(hr))
        return call.ReturnInt32(RENDERSTATUS_FAILED);
    if (!wait)
        return call.ReturnInt32(RENDERSTATUS_QUEUED);
    app->PumpMessages();
    int code = Hooks().pfnGetJobExitCode ? Hooks().pfnGetJobExitCode() : 0;
    return call.ReturnInt32(code == 0 ? RENDERSTATUS_DONE : code == 1 ? RENDERSTATUS_CANCELLED : RENDERSTATUS_FAILED);
}

// An object of render arguments with their defaults, for Render; scripts set what they need.
HRESULT CreateRenderArgs(CDispatchObject* self, tDISPCALL& call)
{
    auto* args = new (std::nothrow) CDispatchRecord(self->Owner());
    if (!args)
        return E_OUTOFMEMORY;
    VARIANT none;
    VariantInit(&none);
    args->AddText(kRenderArgNames[RA_PATH], L"");
    args->Add(kRenderArgNames[RA_RENDERER], none);
    args->AddInt32(kRenderArgNames[RA_TEMPLATE], -1);
    args->Add(kRenderArgNames[RA_DATA], none);
    args->AddBool(kRenderArgNames[RA_LOOP], false);
    args->AddBool(kRenderArgNames[RA_MARKERS], false);
    args->AddBool(kRenderArgNames[RA_STRETCH], false);
    args->AddDouble(kRenderArgNames[RA_START], 0);
    args->AddDouble(kRenderArgNames[RA_LENGTH], -1);
    args->AddBool(kRenderArgNames[RA_WAIT], true);
    args->SetWritable(true);
    return call.ReturnObject(args);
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

// NextNotice (wait ms: 0 none, negative until one comes): the oldest notice of the run as a record
// {Kind, Percent, Status, Code, Text}, or null when none came in time. Kinds: "BusyBegin",
// "Progress" (Percent 0..100), "BusyEnd" (Status 4 done, 5 cancelled, 6 failed; Code and its Text),
// "JobsDone", "OpenDone", "SaveDone". Esc while waiting stops the script.
HRESULT NextNotice(CDispatchObject* self, tDISPCALL& call)
{
    int32_t wait = 0;
    HRESULT hr = call.Int32(0, &wait, 0);
    if (FAILED(hr))
        return hr;
    const DWORD began = GetTickCount();
    tSCRIPTNOTICE notice;
    while (!ScriptNotice_Take(&notice)) {
        const DWORD waited = GetTickCount() - began;
        if (wait >= 0 && waited >= static_cast<DWORD>(wait))
            return call.ReturnObject(nullptr);
        HANDLE posted = ScriptNotice_Event();
        const DWORD left = wait < 0 ? INFINITE : static_cast<DWORD>(wait) - waited;
        if (MsgWaitForMultipleObjects(1, &posted, FALSE, left, QS_ALLINPUT) != WAIT_OBJECT_0 + 1)
            continue;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                return call.Fail(SCRIPT_E_STOPPED, L"The program is closing.");
            }
            if ((msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) || msg.message == WM_CANCELMODE) {
                ScriptHost_StopScript();
                return call.Fail(SCRIPT_E_STOPPED, L"The script was stopped.");
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    static const wchar_t* const kinds[] = {L"", L"BusyBegin", L"Progress", L"BusyEnd", L"JobsDone", L"OpenDone", L"SaveDone"};
    auto* record = new (std::nothrow) CDispatchRecord(self->Owner());
    if (!record)
        return E_OUTOFMEMORY;
    record->AddText(L"Kind", notice.kind > 0 && notice.kind <= SCRIPTNOTICE_SAVEDONE ? kinds[notice.kind] : L"");
    record->AddInt32(L"Percent", notice.kind == SCRIPTNOTICE_PROGRESS ? notice.value : 0);
    record->AddInt32(L"Status", notice.kind == SCRIPTNOTICE_BUSYEND ? notice.value : 0);
    record->AddInt32(L"Code", static_cast<int32_t>(notice.code));
    record->AddText(L"Text", notice.text.c_str());
    return call.ReturnObject(record);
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
    {L"BeginScript", APPOP_BEGINSCRIPT, RunBracket, nullptr},
    {L"EndScript", APPOP_ENDSCRIPT, RunBracket, nullptr},
    {L"BeginModal", APPOP_BEGINMODAL, BeginModal, nullptr},
    {L"EndModal", APPOP_ENDMODAL, EndModal, nullptr},
    {L"NoteChanges", APPOP_NOTECHANGES, NoteChangesMember, nullptr},
    {L"GetVersionText", APPOP_VERSION, GetVersion, nullptr},
    {L"GetTempFolder", APPOP_TEMPFOLDER, GetTempFolder, nullptr},
    {L"GetEditCursor", APPOP_GETCURSOR, GetCursor, nullptr},
    {L"SetEditCursor", APPOP_SETCURSOR, PutCursor, nullptr},
    {L"GetLoopRegion", APPOP_GETLOOPREGION, GetLoopRegion, nullptr},
    {L"SetLoopRegion", APPOP_SETLOOPREGION, SetLoopRegion, nullptr},
    {L"GetLoopOn", APPOP_GETLOOPON, GetLoopOn, nullptr},
    {L"SetLoopOn", APPOP_SETLOOPON, PutLoopOn, nullptr},
    {L"GetBypassAudioFx", APPOP_GETBYPASSAUDIOFX, GetBypassAudioFx, nullptr},
    {L"SetBypassAudioFx", APPOP_SETBYPASSAUDIOFX, PutBypassAudioFx, nullptr},
    {L"CreateNewProject", APPOP_NEWPROJECT, NewProjectMember, nullptr},
    {L"Version", APPOP_VERSIONPROPERTY, GetVersion, nullptr},
    {L"TempFolder", APPOP_TEMPFOLDERPROPERTY, GetTempFolder, nullptr},
    {L"Cursor", APPOP_CURSORPROPERTY, GetCursor, PutCursor},
    {L"LoopOn", APPOP_LOOPONPROPERTY, GetLoopOn, PutLoopOn},
    {L"BypassAudioFx", APPOP_BYPASSAUDIOFXPROPERTY, GetBypassAudioFx, PutBypassAudioFx},
    {L"NewProject", APPOP_NEWPROJECTALIAS, NewProjectMember, nullptr},
    {L"SaveProject", APPOP_SAVEPROJECT, SaveProject, nullptr},
    {L"SaveProjectQueued", APPOP_SAVEPROJECTQUEUED, SaveProjectQueued, nullptr},
    {L"SaveProjectWithMedia", APPOP_SAVEWITHMEDIA, SaveProjectWithMedia, nullptr},
    {L"OpenFile", APPOP_OPENFILE, OpenFile, nullptr},
    {L"OpenFileQueued", APPOP_OPENFILEQUEUED, OpenFileQueued, nullptr},
    {L"Render", APPOP_RENDER, Render, nullptr},
    {L"CreateRenderArgs", APPOP_RENDERARGS, CreateRenderArgs, nullptr},
    {L"CreateMemoryStream", APPOP_MEMORYSTREAM, CreateMemoryStream, nullptr},
    {L"SaveFrameImage", APPOP_SAVEFRAMEIMAGE, SaveFrameImage, nullptr},
    {L"RefreshViews", APPOP_REFRESHVIEWS, RefreshViews, nullptr},
    {L"Quit", APPOP_QUIT, Quit, nullptr},
    {L"StubText", APPOP_STUBTEXT, Stub, nullptr},
    {L"StubPair", APPOP_STUBPAIR, Stub, nullptr},
    {L"CreateDockWindow", APPOP_DOCKWINDOW, CreateDockWindow, nullptr},
    {L"GetAppPath", APPOP_APPPATH, GetAppPath, nullptr},
    {L"AppPath", APPOP_APPPATHPROPERTY, GetAppPath, nullptr},
    {L"ResetFpu", APPOP_RESETFPU, ResetFpu, nullptr},
    {L"QueueJobsDoneNotice", APPOP_JOBSDONENOTICE, QueueJobsDoneNotice, nullptr},
    {L"JobsDonePending", APPOP_JOBSDONEPENDING, GetJobsDonePending, nullptr},
    {L"NextNotice", APPOP_NEXTNOTICE, NextNotice, nullptr},
    {L"CancelJob", APPOP_CANCELJOB, CancelJob, nullptr},
    {L"GetNotifyWindow", APPOP_NOTIFYWINDOW, GetNotifyWindow, nullptr},
    {L"NotifyWindow", APPOP_NOTIFYWINDOWPROPERTY, GetNotifyWindow, nullptr},
    {L"AddErrorDetail", APPOP_ADDERRORDETAIL, AddErrorDetail, nullptr},
    {nullptr},
};

// Its own members, then those of the project, tracks, events and media.
const tDISPCLASS* AppClass()
{
    static std::vector<const tDISPMEMBER*> tables;
    static tDISPCLASS cls = {L"Tovin", nullptr, &IID_IScriptApp};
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
    (void)EditTx_Begin(m_txProject, EDITKIND_RUNSCRIPT, nullptr);
    SaveWholeProject(m_txProject);
    g_AppFlags |= UNDOAPP_SCRIPTBATCH;
    ScriptScope_DeferLength(true);
    m_pending = 0;
    m_savedInRun = false;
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
            (void)EditTx_End(p, keep ? 0 : 1);
            if (keep && (changes & SCRIPTNOTE_SAVED))
                Project_SetModified(p, 0);
            // Put back after the run saved, the project is no longer what its file holds.
            else if (!keep && m_savedInRun)
                Project_SetModified(p, 1);
        } else {
            (void)EditTx_End(p, 1);
        }
    }
    m_pending = 0;
    m_savedInRun = false;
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
