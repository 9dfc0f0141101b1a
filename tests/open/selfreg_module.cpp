// A module that registers itself, for the open list's tests. What it does is chosen by the
// environment variable TOVIN_SELFREG_MODE: nothing set registers ("registered" or "unregistered"
// under HKCU\Software\TovinTest, value SelfReg); "fail" answers E_FAIL; "crash" faults; "slow"
// takes a second first.
#include <windows.h>

namespace {

HRESULT Run(const wchar_t* state)
{
    wchar_t mode[16] = L"";
    GetEnvironmentVariableW(L"TOVIN_SELFREG_MODE", mode, 16);
    if (lstrcmpW(mode, L"fail") == 0)
        return E_FAIL;
    if (lstrcmpW(mode, L"crash") == 0) {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    }
    if (lstrcmpW(mode, L"slow") == 0)
        Sleep(1000);
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\TovinTest", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return E_ACCESSDENIED;
    RegSetValueExW(key, L"SelfReg", 0, REG_SZ, reinterpret_cast<const BYTE*>(state),
                   static_cast<DWORD>((lstrlenW(state) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return S_OK;
}

} // namespace

extern "C" __declspec(dllexport) HRESULT __stdcall DllRegisterServer()
{
    return Run(L"registered");
}

extern "C" __declspec(dllexport) HRESULT __stdcall DllUnregisterServer()
{
    return Run(L"unregistered");
}
