// A small Active Scripting site for the tests: runs a JScript or VBScript text with named objects
// visible to it and reports the script's error (text, line) when it fails.
#pragma once

#include <windows.h>
#include <activscp.h>

#include <map>
#include <string>

namespace scripttest {

// The engine's parse interface (the import libraries lack the identifier).
inline const GUID kIID_ActiveScriptParse = {0xbb1a2ae2, 0xa4f9, 0x11cf, {0x8f, 0x20, 0x00, 0x80, 0x5f, 0x2c, 0xd0, 0x64}};
inline const GUID kIID_ActiveScript = {0xbb1a2ae1, 0xa4f9, 0x11cf, {0x8f, 0x20, 0x00, 0x80, 0x5f, 0x2c, 0xd0, 0x64}};
inline const GUID kIID_ActiveScriptSite = {0xdb01a1e3, 0xa42b, 0x11cf, {0x8f, 0x20, 0x00, 0x80, 0x5f, 0x2c, 0xd0, 0x64}};

class CTestSite final : public IActiveScriptSite {
public:
    std::map<std::wstring, IDispatch*> items;
    std::wstring error;
    ULONG errorLine = 0;
    HRESULT errorCode = S_OK;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, kIID_ActiveScriptSite)) {
            *out = static_cast<IActiveScriptSite*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetLCID(LCID* lcid) override
    {
        *lcid = LOCALE_USER_DEFAULT;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown** unknown, ITypeInfo** info) override
    {
        if (info)
            *info = nullptr;
        auto it = items.find(name);
        if (it == items.end())
            return TYPE_E_ELEMENTNOTFOUND;
        if ((mask & SCRIPTINFO_IUNKNOWN) && unknown) {
            *unknown = it->second;
            it->second->AddRef();
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDocVersionString(BSTR* version) override
    {
        *version = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE OnScriptTerminate(const VARIANT*, const EXCEPINFO*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnStateChange(SCRIPTSTATE) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnScriptError(IActiveScriptError* e) override
    {
        EXCEPINFO info = {};
        e->GetExceptionInfo(&info);
        if (info.pfnDeferredFillIn)
            info.pfnDeferredFillIn(&info);
        DWORD context = 0;
        LONG column = 0;
        e->GetSourcePosition(&context, &errorLine, &column);
        errorCode = info.scode;
        error = info.bstrDescription ? info.bstrDescription : L"(no description)";
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
        SysFreeString(info.bstrHelpFile);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnEnterScript() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnLeaveScript() override { return S_OK; }
};

// Runs the text with the language ("JScript" or "VBScript"); the objects are visible by their names.
// Returns S_OK when the script ran to its end; the site holds the error otherwise. An expression's
// value comes back in value when asked (a JScript expression text).
inline HRESULT RunScript(const wchar_t* language, const std::wstring& text, CTestSite& site,
                         VARIANT* value = nullptr)
{
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(language, &clsid);
    if (FAILED(hr))
        return hr;
    IActiveScript* engine = nullptr;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, kIID_ActiveScript, (void**)&engine);
    if (FAILED(hr))
        return hr;
    IActiveScriptParse* parse = nullptr;
    hr = engine->QueryInterface(kIID_ActiveScriptParse, (void**)&parse);
    if (SUCCEEDED(hr))
        hr = engine->SetScriptSite(&site);
    if (SUCCEEDED(hr))
        hr = parse->InitNew();
    for (auto& item : site.items)
        if (SUCCEEDED(hr))
            hr = engine->AddNamedItem(item.first.c_str(), SCRIPTITEM_ISVISIBLE | SCRIPTITEM_ISSOURCE);
    if (SUCCEEDED(hr))
        hr = engine->SetScriptState(SCRIPTSTATE_STARTED);
    EXCEPINFO info = {};
    if (SUCCEEDED(hr))
        hr = parse->ParseScriptText(text.c_str(), nullptr, nullptr, nullptr, 0, 0,
                                    value ? SCRIPTTEXT_ISEXPRESSION : 0, value, &info);
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    if (parse)
        parse->Release();
    engine->Close();
    engine->Release();
    if (SUCCEEDED(hr) && !site.error.empty())
        hr = E_FAIL;
    return hr;
}

}  // namespace scripttest
