// 10,000 events added through the script object model: the time of one call across IDispatch,
// from C++ (Invoke alone) and from a JScript loop (the engine's call on top), beside the model's own
// Event_CreateEmpty for the same events.
#include "bench/bench_clock.h"
#include <windows.h>

#include "include/prefs.h"
#include "include/track.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/event.h"
#include "model/project.h"
#include "model/track.h"
#include "nklist.h"
#include "script/dispatch.h"
#include "script/scope.h"
#include "script/script_objects.h"
#include "../tests/script/script_test_site.h"

#include <cstdio>
#include <string>

namespace {

constexpr int kEvents = 10000;

// The object is its own owner: it accepts every change notice and pumps no messages, so neither
// adds work to the timed calls.
class CBenchApp : public CDispatchObject, public IScriptOwner {
public:
    static const tDISPCLASS kClass;
    CBenchApp() : CDispatchObject(&kClass, this) {}
    HRESULT NoteChanges(uint32_t) override { return S_OK; }
    void PumpMessages() override {}
};
const tDISPCLASS CBenchApp::kClass = {L"Tovin", ScriptApp_ObjectModelTables};

// Returns DISPID_UNKNOWN when the name is not found. The cast is there because GetIDsOfNames takes
// non-const strings, though it only reads them.
DISPID IdOf(IDispatch* d, const wchar_t* name)
{
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR n = const_cast<LPOLESTR>(name);
    d->GetIDsOfNames(IID_NULL, &n, 1, 0, &id);
    return id;
}

// The script calls pass no project, so the new one is also made the current project. Callers set
// g_CurrentProject back to null before they destroy it, or the global would point at freed memory.
tPROJECT* NewProject()
{
    tPROJECT* p = Project_Create();
    g_CurrentProject = p;
    return p;
}

}  // namespace

int main()
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    g_Prefs = g_DefaultPrefs;
    g_UIThreadId = GetCurrentThreadId();
    MediaPool_GetAppPool();
    CBenchApp* app = new CBenchApp();
    const int64_t second = 10000000;

    // The model alone.
    tPROJECT* p = NewProject();
    tTRACK* track = nullptr;
    Track_Create(&track, p, TRACKTYPE_AUDIO, -1, nullptr);
    double t0 = Now();
    // Event i starts at i seconds and lasts one, so the events lie end to end without overlapping.
    // The two other ways of adding them use the same times, which keeps the figures comparable.
    for (int i = 0; i < kEvents; i++) {
        tEVENT* e = nullptr;
        Event_CreateEmpty(&e, p, track, i * second, second);
    }
    double model = Now() - t0;
    int modelCount = Track_GetEventCount(track);
    g_CurrentProject = nullptr;
    Project_Destroy(p);

    // Invoke from C++, one AddEvent at a time.
    p = NewProject();
    track = nullptr;
    Track_Create(&track, p, TRACKTYPE_AUDIO, -1, nullptr);
    // Looked up once, outside the timed part, so the loop measures Invoke without the name lookup.
    DISPID add = IdOf(app, L"AddEvent");
    ScriptScope_DeferLength(true);
    VARIANT args[3], result;
    t0 = Now();
    for (int i = 0; i < kEvents; i++) {
        // rgvarg holds the arguments last first: length, start, track.
        V_VT(&args[0]) = VT_R8;
        V_R8(&args[0]) = (double)second;
        V_VT(&args[1]) = VT_R8;
        // Times go as doubles because they outgrow a 32-bit integer from event 215 on
        // (2,150,000,000). The last start, 99,990,000,000, is still far below 2^53, so a double
        // holds it exactly.
        V_R8(&args[1]) = (double)(i * second);
        V_VT(&args[2]) = VT_I4;
        V_I4(&args[2]) = (int32_t)track->dwId;
        // Three positional arguments and no named ones.
        DISPPARAMS dp = {args, nullptr, 3, 0};
        VariantInit(&result);
        // The result code is not looked at here; a call that adds no event shows up in
        // invokeCount.
        app->Invoke(add, IID_NULL, 0, DISPATCH_METHOD, &dp, &result, nullptr, nullptr);
    }
    // Switched off before the clock is read, so work put off until now counts in the time.
    ScriptScope_DeferLength(false);
    double invoke = Now() - t0;
    int invokeCount = Track_GetEventCount(track);
    g_CurrentProject = nullptr;
    Project_Destroy(p);

    // A JScript loop: with the length brought up to date after every event (a change outside a
    // run) and once at the end (as a script run defers it).
    double script[2] = {};
    HRESULT hr = S_OK;
    int scriptCount[2] = {};
    // Each pass gets a new project, so the second does not start with the first one's events.
    for (int deferred = 0; deferred < 2; deferred++) {
        p = NewProject();
        scripttest::CTestSite site;
        site.items[L"Tovin"] = app;
        std::wstring text = L"var t = Tovin.AddTrack(2); for (var i = 0; i < " + std::to_wstring(kEvents) +
                            L"; i++) Tovin.AddEvent(t, i * 10000000, 10000000);";
        t0 = Now();
        if (deferred)
            ScriptScope_DeferLength(true);
        // The time spans the whole of RunScript, so whatever it does besides the loop is spread
        // over the 10,000 calls.
        HRESULT one = scripttest::RunScript(L"JScript", text, site);
        if (deferred)
            ScriptScope_DeferLength(false);
        script[deferred] = Now() - t0;
        if (FAILED(one))
            hr = one;
        tNKLIST* tracks = Project_GetTracks(p);
        // Null when the script failed before it added its track.
        tTRACK* scripted = tracks && tracks->nCount ? static_cast<tTRACK**>(tracks->pItems)[0] : nullptr;
        // A project whose length is not exactly 10,000 seconds counts as 0 events, so a wrong
        // length fails the run just as missing events do.
        scriptCount[deferred] = scripted && Project_GetLength(p) == kEvents * second ? Track_GetEventCount(scripted) : 0;
        g_CurrentProject = nullptr;
        Project_Destroy(p);
    }
    app->Release();

    // Checked before any figure is printed, because a run that added too few events would look
    // fast.
    if (modelCount != kEvents || invokeCount != kEvents || FAILED(hr) || scriptCount[0] != kEvents ||
        scriptCount[1] != kEvents) {
        printf("bench_script: failed (model %d, invoke %d, script %d/%d events; script 0x%08lX)\n", modelCount,
               invokeCount, scriptCount[0], scriptCount[1], (unsigned long)hr);
        return 1;
    }
    printf("bench_script: %d events added to one track\n", kEvents);
    printf("  model Event_CreateEmpty            %8.2f us per event\n", model * 1e6 / kEvents);
    printf("  Invoke from C++, length deferred   %8.2f us per call  (%.1fx the model)\n", invoke * 1e6 / kEvents,
           invoke / model);
    printf("  JScript, length after every event  %8.2f us per call  (%.1fx the model)\n", script[0] * 1e6 / kEvents,
           script[0] / model);
    printf("  JScript, length once at the end    %8.2f us per call  (%.1fx the model)\n", script[1] * 1e6 / kEvents,
           script[1] / model);
    CoUninitialize();
    return 0;
}
