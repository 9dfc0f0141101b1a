// Set-up of the object-model tests: a current project, an application object made of the object
// model's member tables (plus a save for the build test) that records the run's change notices,
// and calls through IDispatch::Invoke or a script engine.
#pragma once

#include <gtest/gtest.h>

#include "include/prefs.h"
#include "include/track.h"
#include "media/media.h"
#include "model/app_state.h"
#include "model/project.h"
#include "model/project_lock.h"
#include "persist/persist.h"
#include "script/dispatch.h"
#include "script/scope.h"
#include "script/script_objects.h"
#include "script_test_site.h"

#include <string>
#include <vector>

namespace scripttest {

class CTestApp : public CDispatchObject, public IScriptOwner {
public:
    static const tDISPCLASS kClass;
    CTestApp() : CDispatchObject(&kClass, this) {}
    HRESULT NoteChanges(uint32_t kind) override
    {
        notes |= kind;
        return S_OK;
    }
    void PumpMessages() override
    {
        pumps++;
        // Waiting for jobs while holding the lock would stall every worker that reads the project.
        if (g_CurrentProject && Project_HoldsLock(g_CurrentProject, 1))
            pumpedLocked++;
    }
    uint32_t notes = 0;
    int pumps = 0;
    int pumpedLocked = 0;
};

inline HRESULT TestSave(CDispatchObject*, tDISPCALL& c)
{
    std::wstring path;
    HRESULT hr = c.Text(0, &path, 259);
    if (FAILED(hr))
        return hr;
    ScriptScope_FlushLength();
    return Project_WriteFile(g_CurrentProject, path.c_str());
}

inline const tDISPMEMBER kTestAppMembers[] = {
    {L"SaveProject", 1, TestSave, nullptr},
    {nullptr, 0, nullptr, nullptr},
};
inline const tDISPMEMBER* const kTestAppTables[] = {
    kTestAppMembers, ScriptApp_ProjectMembers, ScriptApp_TrackMembers, ScriptApp_EventMembers,
    ScriptApp_MediaMembers, ScriptApp_BusMembers, ScriptApp_CollectionMembers, ScriptApp_PlugInMembers, ScriptApp_FormatMembers, ScriptApp_BinMembers, ScriptApp_ChildMembers, nullptr,
};
inline const tDISPCLASS CTestApp::kClass = {L"Tovin", kTestAppTables};

// A path as a JScript string literal holds it.
inline std::wstring JsPath(const std::wstring& path)
{
    std::wstring out;
    for (wchar_t ch : path) {
        out += ch;
        if (ch == L'\\')
            out += L'\\';
    }
    return out;
}

inline tTRACK* TrackAt(tPROJECT* project, int32_t index)
{
    return static_cast<tTRACK**>(Project_GetTracks(project)->pItems)[index];
}

// VARIANT makers for calls from C++.
inline VARIANT I4(int32_t v)
{
    VARIANT x;
    V_VT(&x) = VT_I4;
    V_I4(&x) = v;
    return x;
}
inline VARIANT R8(double v)
{
    VARIANT x;
    V_VT(&x) = VT_R8;
    V_R8(&x) = v;
    return x;
}
// The caller frees the string with the VARIANT.
inline VARIANT Text(const wchar_t* s)
{
    VARIANT x;
    V_VT(&x) = VT_BSTR;
    V_BSTR(&x) = SysAllocString(s);
    return x;
}

// The outcome of one call: the result (success) or the failure code the script would see.
struct tOUTCOME {
    HRESULT hr = S_OK;   // the member's own code (EXCEPINFO's) when it failed
    VARIANT value;
    std::wstring error;
    tOUTCOME() { VariantInit(&value); }
    tOUTCOME(const tOUTCOME&) = delete;
    tOUTCOME(tOUTCOME&& o) noexcept : hr(o.hr), value(o.value), error(std::move(o.error)) { VariantInit(&o.value); }
    ~tOUTCOME() { VariantClear(&value); }
    double Number() const
    {
        VARIANT v;
        VariantInit(&v);
        VariantChangeType(&v, const_cast<VARIANT*>(&value), 0, VT_R8);
        return V_R8(&v);
    }
    // A record's field.
    double Field(const wchar_t* name) const;
};

inline tOUTCOME Invoke(IDispatch* d, const wchar_t* name, std::vector<VARIANT> args)
{
    tOUTCOME out;
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR n = const_cast<LPOLESTR>(name);
    if (FAILED(d->GetIDsOfNames(IID_NULL, &n, 1, 0, &id))) {
        out.hr = DISP_E_UNKNOWNNAME;
        return out;
    }
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS p = {reversed.data(), nullptr, (UINT)reversed.size(), 0};
    EXCEPINFO info = {};
    UINT argError = 0;
    HRESULT hr = d->Invoke(id, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &p, &out.value, &info, &argError);
    out.hr = hr == DISP_E_EXCEPTION ? info.scode : hr;
    if (info.bstrDescription)
        out.error = info.bstrDescription;
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    for (VARIANT& v : args)
        VariantClear(&v);
    return out;
}

inline double tOUTCOME::Field(const wchar_t* name) const
{
    if (V_VT(&value) != VT_DISPATCH || !V_DISPATCH(&value))
        return -12345;
    tOUTCOME f = Invoke(V_DISPATCH(&value), name, {});
    return f.Number();
}

class ScriptModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        g_Prefs = g_DefaultPrefs;
        g_PendingChanges = 0;
        g_UIThreadId = GetCurrentThreadId();
        MediaPool_GetAppPool();
        Persist_RegisterRecords();
        project = Project_Create();
        ASSERT_NE(nullptr, project);
        g_CurrentProject = project;
        app = new CTestApp();
    }
    void TearDown() override
    {
        app->Release();
        g_CurrentProject = nullptr;
        EXPECT_FALSE(Project_HoldsLock(project, 1)) << "a script operation left the project locked";
        Project_Destroy(project);
        g_Prefs = g_DefaultPrefs;
        CoUninitialize();
    }

    tOUTCOME Call(const wchar_t* name, std::vector<VARIANT> args = {}) { return Invoke(app, name, std::move(args)); }

    // Runs a script with the application object visible as "Tovin"; fails the test with the
    // script's error text when it does not run to its end.
    void Run(const wchar_t* language, const std::wstring& text)
    {
        CTestSite site;
        site.items[L"Tovin"] = app;
        HRESULT hr = RunScript(language, text, site);
        EXPECT_EQ(S_OK, hr) << "line " << site.errorLine + 1 << ": " << std::string(site.error.begin(), site.error.end());
    }

    tPROJECT* project = nullptr;
    CTestApp* app = nullptr;
};

}  // namespace scripttest
