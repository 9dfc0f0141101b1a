// Web pages opened in the system's browser: the maker's pages of the Help menu and the media page.
#include "render/render.h"

#include <shellapi.h>
#include <string.h>
#include <wininet.h>
#include <wchar.h>

#include "nkerror.h"

namespace {

const wchar_t kMakerSite[] = L"https://www.zarn.example";

// When set, this takes the shell's place, and it still sees only addresses that passed
// IsWebAddress.
NKRESULT (*g_BrowseHook)(HWND, const wchar_t*) = nullptr;

bool IsWebAddress(const wchar_t* address)
{
    return address && (_wcsnicmp(address, L"https://", 8) == 0 || _wcsnicmp(address, L"http://", 7) == 0) &&
           !wcspbrk(address, L" \t\r\n\"<>");
}

} // namespace

const wchar_t* Internet_GetMakerSite()
{
    return kMakerSite;
}

void Internet_SetBrowseHook(NKRESULT (*hook)(HWND owner, const wchar_t* address))
{
    g_BrowseHook = hook;
}

NKRESULT Internet_BrowseWebPage(HWND owner, const wchar_t* address)
{
    // The shell would run a program or open a file named here as readily as a page.
    if (!IsWebAddress(address)) {
        NkErrorHandler_SetLastError(NK_E_INVALIDARG);
        return NK_E_INVALIDARG;
    }
    if (g_BrowseHook)
        return g_BrowseHook(owner, address);
    const INT_PTR r = reinterpret_cast<INT_PTR>(ShellExecuteW(owner, L"open", address, nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW answers with a number above 32 on success and an error code of 32 or less on
    // failure.
    if (r > 32)
        return NK_S_OK;
    NkErrorHandler_SetLastError(NK_E_FAIL);
    return NK_E_FAIL;
}

NKRESULT Internet_BrowseWebPage(HWND owner, int place)
{
    wchar_t address[128];
    switch (place) {
    case INTERNET_PAGE_MAKER_HOME:
        _snwprintf(address, 128, L"%s/", kMakerSite);
        address[127] = 0;
        // The built address goes through the text overload, so it meets the same check, hook and
        // error reporting.
        return Internet_BrowseWebPage(owner, address);
    default:
        NkErrorHandler_SetLastError(NK_E_INVALIDARG);
        return NK_E_INVALIDARG;
    }
}

// ---- the exported Internet session ----

static_assert(sizeof(inetsession_tag) == 1052, "laid out for callers in other modules");

int32_t __cdecl INet_Create(inetsession_tag* session, const wchar_t* agent)
{
    if (!session)
        return NK_E_POINTER;
    if (InternetAttemptConnect(0) != ERROR_SUCCESS)
        return NK_E_NOINTERNET;
    // Cleared after the connection check, so a failure there leaves the caller's record as it was.
    // The zeros also end an agent text that wcsncpy cuts without a terminator.
    memset(session, 0, sizeof(*session));
    // A longer agent text is cut to the record's room.
    if (agent)
        wcsncpy(session->szAgent, agent, 259);
    session->hSession = InternetOpenW(session->szAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    return session->hSession ? NK_S_OK : NK_E_NOINTERNET;
}

int32_t __cdecl INet_Destroy(inetsession_tag* session)
{
    if (session && session->hSession) {
        InternetCloseHandle(static_cast<HINTERNET>(session->hSession));
        // Nulled so that a second destroy does nothing and INet_OpenURL refuses the closed
        // session.
        session->hSession = nullptr;
    }
    return NK_S_OK;
}

int32_t __cdecl INet_OpenURL(inetsession_tag* session, void** url, const wchar_t* address, uint32_t flags)
{
    if (!url)
        return NK_E_POINTER;
    *url = nullptr;
    // The caller's handle is already null here, so every failure from this point on leaves it
    // null.
    if (!session || !session->hSession || !address)
        return NK_E_URLNOTOPENED;
    *url = InternetOpenUrlW(static_cast<HINTERNET>(session->hSession), address, nullptr, 0, flags, 0);
    return *url ? NK_S_OK : NK_E_URLNOTOPENED;
}

int32_t __cdecl INet_CloseURL(void* url)
{
    if (url)
        InternetCloseHandle(static_cast<HINTERNET>(url));
    return NK_S_OK;
}

int32_t __cdecl INet_CloseHandle(void* handle)
{
    // WinINet closes sessions and opened addresses through one call, so both exports share it.
    return INet_CloseURL(handle);
}
