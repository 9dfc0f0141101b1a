// The maker's product-information page, opened from the Help menu and from Get Media from the Web.
#include "shell/dispatch_unbuilt.h"

#include <string>
#include <wchar.h>

#include "render/render.h"
#include "shell/brand.h"

namespace {

constexpr int kVersionMajor = 5;
constexpr int kVersionMinor = 0;
const wchar_t kVersionLetter[] = L"a";
constexpr int kBuild = 134;

// A query value with everything but the unreserved characters written as %XX of its UTF-8 bytes.
void AppendQueryValue(std::wstring& out, const wchar_t* value)
{
    char bytes[4 * 128];
    const int n = WideCharToMultiByte(CP_UTF8, 0, value, -1, bytes, sizeof bytes, nullptr, nullptr);
    for (int i = 0; i + 1 < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += static_cast<wchar_t>(c);
        } else {
            wchar_t hex[4];
            _snwprintf(hex, 4, L"%%%02X", c);
            out.append(hex, 3);
        }
    }
}

void AppendKey(std::wstring& out, const wchar_t* key, const wchar_t* value)
{
    out += out.find(L'?') == std::wstring::npos ? L'?' : L'&';
    out += key;
    out += L'=';
    AppendQueryValue(out, value);
}

} // namespace

std::wstring App_GetProductPageAddress(const wchar_t* place)
{
    std::wstring address = Internet_GetMakerSite();
    address += L"/productinfo.asp";
    AppendKey(address, L"Product", Brand_GetName(BRAND_PRODUCTID));
    AppendKey(address, L"Place", place ? place : L"");
    // The media page is the same page for every version.
    if (!place || wcscmp(place, L"Media") != 0) {
        wchar_t version[16];
        _snwprintf(version, 16, L"%d.%d%s", kVersionMajor, kVersionMinor, kVersionLetter);
        AppendKey(address, L"Version", version);
        AppendKey(address, L"Build", std::to_wstring(kBuild).c_str());
    }
    return address;
}

NKRESULT App_OpenProductPage(HWND owner, const wchar_t* place)
{
    return Internet_BrowseWebPage(owner, App_GetProductPageAddress(place).c_str());
}
