// A file-format plug-in for the Open dialog's tests: the type "Tovin Test Format" (*.tvx), files
// that begin with "TVXF", a settings box and an about box. What it does is chosen by the
// environment variable TOVIN_FORMAT_PLUGIN_MODE when the host makes it: nothing set offers both
// boxes; "noabout" has no about box; "fail" refuses to be made; "slow" takes a second first.
// Choosing OK in the settings box writes "saved" under HKCU\Software\TovinTest, value FormatSettings.
#include <windows.h>

#include <atomic>

#include "nkfileio.h"

namespace {

const CLSID kClass = {0x2C5E8A41, 0x7B3D, 0x4E19, {0x8F, 0x62, 0xA0, 0x3D, 0x9C, 0x51, 0xE7, 0x84}};

bool Mode(const wchar_t* wanted)
{
    wchar_t mode[16] = L"";
    GetEnvironmentVariableW(L"TOVIN_FORMAT_PLUGIN_MODE", mode, 16);
    return lstrcmpW(mode, wanted) == 0;
}

HRESULT Copy(wchar_t* out, int32_t capacity, const wchar_t* text)
{
    if (!out || capacity < 1)
        return S_OK;
    lstrcpynW(out, text, capacity);
    return lstrlenW(text) < capacity ? S_OK : S_FALSE;
}

class CTestFormat final : public INkFileFormatPlugIn, public INkFileTypeTemplate {
public:
    explicit CTestFormat(bool about) : m_about(about) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_INkFileFormatPlugIn))
            *out = static_cast<INkFileFormatPlugIn*>(this);
        else if (IsEqualIID(iid, IID_INkFileTypeTemplate))
            *out = static_cast<INkFileTypeTemplate*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_refs); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const long n = --m_refs;
        if (n == 0)
            delete this;
        return static_cast<ULONG>(n);
    }

    HRESULT STDMETHODCALLTYPE GetFileTypeInfo(CLSID* clsid, wchar_t* name, int32_t nameCapacity, wchar_t* extensions,
                                              int32_t extCapacity) override
    {
        if (clsid)
            *clsid = kClass;
        const HRESULT a = Copy(name, nameCapacity, L"Tovin Test Format");
        const HRESULT b = Copy(extensions, extCapacity, L"*.tvx");
        return a == S_OK && b == S_OK ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Sniff(const uint8_t* bytes, uint32_t count) override
    {
        return bytes && count >= 4 && bytes[0] == 'T' && bytes[1] == 'V' && bytes[2] == 'X' && bytes[3] == 'F' ? S_OK
                                                                                                               : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE OpenReader(HANDLE file, const wchar_t*, INkFileReader** out) override
    {
        // The test type has no streams to read: the file is let go and the open refused.
        if (out)
            *out = nullptr;
        if (file && file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        return NKFIO_E_BADDATA;
    }

    HRESULT STDMETHODCALLTYPE HasAbout() override { return m_about ? S_OK : S_FALSE; }
    HRESULT STDMETHODCALLTYPE ShowAbout(HWND owner) override
    {
        MessageBoxW(owner, L"Tovin Test Format 1.0", L"About Tovin Test Format", MB_OK);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE HasCustom() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ShowCustom(HWND owner) override
    {
        if (MessageBoxW(owner, L"Keep these settings?", L"Tovin Test Format Settings", MB_OKCANCEL) != IDOK)
            return S_FALSE;
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\TovinTest", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                            nullptr) != ERROR_SUCCESS)
            return E_ACCESSDENIED;
        const wchar_t saved[] = L"saved";
        RegSetValueExW(key, L"FormatSettings", 0, REG_SZ, reinterpret_cast<const BYTE*>(saved), sizeof(saved));
        RegCloseKey(key);
        return S_OK;
    }

private:
    std::atomic<long> m_refs{1};
    bool m_about;
};

} // namespace

extern "C" __declspec(dllexport) HRESULT __stdcall NkFileFormat_CreatePlugIn(uint32_t, IUnknown** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (Mode(L"fail"))
        return E_FAIL;
    if (Mode(L"slow"))
        Sleep(1000);
    *out = static_cast<INkFileFormatPlugIn*>(new CTestFormat(!Mode(L"noabout")));
    return S_OK;
}
