// The FX package store: one registry key per package under the user's key, named by the
// package's class id, holding its name, kind, compatibility, data extension and data.
#include <windows.h>
#include <objidl.h>

#include "nkfxpackage.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// Stores effect packages in the current user's registry and hands them back as raw data, as
// descriptions or as a sorted list. The exported functions take a class id, turn it into a key
// path and open that key just for the length of the call, so nothing is cached between calls.
// Saving, renaming and deleting act on the registry directly, while the enumerator walks a copy
// taken when it was made and does not see later changes.
const wchar_t kRoot[] = L"Software\\Tovin\\FX Packages";
// 32 MiB (33554432 bytes), checked on saving and again on loading, since the registry value may
// have been written by something else.
constexpr DWORD kMaxData = 32u << 20;
constexpr size_t kNameChars = 259;

bool IsZero(const GUID& g)
{
    static const GUID zero = {};
    return std::memcmp(&g, &zero, sizeof(GUID)) == 0;
}

// The braced text form of a class id takes 38 characters and a terminator, so 40 are enough. Save,
// load, rename and delete all get their path here and so agree on the key.
std::wstring KeyPath(const GUID& clsid)
{
    wchar_t id[40] = {};
    StringFromGUID2(clsid, id, 40);
    return std::wstring(kRoot) + L"\\" + id;
}

// With create set, an existing key is opened and a missing one is made; without it, a missing key
// gives null. The caller closes the key it gets.
HKEY OpenPackage(const GUID& clsid, bool create)
{
    const std::wstring path = KeyPath(clsid);
    HKEY key = nullptr;
    const LONG r = create ? RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE,
                                            nullptr, &key, nullptr)
                          : RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ | KEY_WRITE, &key);
    return r == ERROR_SUCCESS ? key : nullptr;
}

// A missing value and one of another type both read as 0, so a caller cannot tell them from a
// stored 0.
DWORD ReadNumber(HKEY key, const wchar_t* name)
{
    DWORD value = 0, type = 0, size = sizeof(value);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        return 0;
    return value;
}

void WriteNumber(HKEY key, const wchar_t* name, DWORD value)
{
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

// The registry counts bytes and wants the terminator included: "Echo" is stored as (4 + 1) * 2 =
// 10 bytes.
LONG WriteText(HKEY key, const wchar_t* name, const wchar_t* text)
{
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>((std::wcslen(text) + 1) * sizeof(wchar_t)));
}

// The description of an open package key; false when it is not one.
bool ReadInfo(HKEY key, const GUID& clsid, tFXPACKAGEINFO* info)
{
    tFXPACKAGEINFO out = {};
    out.clsid = clsid;
    DWORD type = 0, size = sizeof(out.szName) - sizeof(wchar_t);
    if (RegQueryValueExW(key, L"Name", nullptr, &type, reinterpret_cast<BYTE*>(out.szName), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    out.szName[kNameChars] = 0;
    // Only the name is required; a key without these numbers still counts as a package, with 0 for
    // both.
    out.nKind = static_cast<int32_t>(ReadNumber(key, L"Kind"));
    out.nCompatibility = static_cast<int32_t>(ReadNumber(key, L"Compatibility"));
    *info = out;
    return true;
}

bool ValidName(const wchar_t* name)
{
    if (!name)
        return false;
    const size_t n = std::wcslen(name);
    return n > 0 && n <= kNameChars;
}

// A missing root key means that nothing was saved yet and gives an empty list, not an error.
// Subkeys that are not named by a class id, cannot be opened or have no readable name are skipped.
std::vector<tFXPACKAGEINFO> ReadAll()
{
    std::vector<tFXPACKAGEINFO> all;
    HKEY root = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRoot, 0, KEY_READ, &root) != ERROR_SUCCESS)
        return all;
    for (DWORD i = 0;; ++i) {
        wchar_t sub[64];
        DWORD chars = 64;
        if (RegEnumKeyExW(root, i, sub, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        GUID clsid;
        if (FAILED(CLSIDFromString(sub, &clsid)))
            continue;
        HKEY key = nullptr;
        if (RegOpenKeyExW(root, sub, 0, KEY_READ, &key) != ERROR_SUCCESS)
            continue;
        tFXPACKAGEINFO info;
        if (ReadInfo(key, clsid, &info))
            all.push_back(info);
        RegCloseKey(key);
    }
    RegCloseKey(root);
    // Sorted by name without regard to case; packages of the same name keep the order in which the
    // registry listed them.
    std::stable_sort(all.begin(), all.end(), [](const tFXPACKAGEINFO& a, const tFXPACKAGEINFO& b) {
        return _wcsicmp(a.szName, b.szName) < 0;
    });
    return all;
}

// A COM enumerator over its own copy of the descriptions, so it needs no open registry key while a
// caller holds it.
class CPackageEnum final : public INkFXPackageEnum {
public:
    explicit CPackageEnum(std::vector<tFXPACKAGEINFO> items) : m_items(std::move(items)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_INkFXPackageEnum) {
            *out = static_cast<INkFXPackageEnum*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG n = InterlockedDecrement(&m_refs);
        if (n == 0)
            delete this;
        return static_cast<ULONG>(n);
    }
    // Copies up to count items and moves on. With five packages, Next(3) gives three and S_OK, the
    // next Next(3) gives two and S_FALSE, and later calls give none and S_FALSE. fetched may be
    // null only when count is at most 1, where the result alone tells whether an item came.
    HRESULT STDMETHODCALLTYPE Next(ULONG count, tFXPACKAGEINFO* items, ULONG* fetched) override
    {
        if (!items || (count > 1 && !fetched))
            return E_POINTER;
        ULONG done = 0;
        while (done < count && m_next < m_items.size())
            items[done++] = m_items[m_next++];
        if (fetched)
            *fetched = done;
        return done == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override
    {
        m_next = 0;
        return S_OK;
    }

private:
    // Starts at one: the reference belongs to whoever created the object, who must release it.
    LONG m_refs = 1;
    std::vector<tFXPACKAGEINFO> m_items;
    size_t m_next = 0;
};

} // namespace

NKAPI int32_t NKCALL FXPackage_SavePackageData(const void* bytes, uint32_t size, tFXPACKAGEINFO* info,
                                               const wchar_t* extension)
{
    if (!info || (!bytes && size))
        return E_POINTER;
    // The arguments are checked before the key is opened, so a refused save neither creates nor
    // changes a package.
    if (!ValidName(info->szName))
        return E_INVALIDARG;
    if (size > kMaxData)
        return NKFXPKG_E_TOOLARGE;
    // An all-zero class id asks for a new package under a generated id; any other id overwrites
    // the package of that id, or creates it if there is none.
    const bool fresh = IsZero(info->clsid);
    GUID clsid = info->clsid;
    if (fresh && FAILED(CoCreateGuid(&clsid)))
        return E_FAIL;
    HKEY key = OpenPackage(clsid, true);
    if (!key)
        return E_ACCESSDENIED;
    LONG r = RegSetValueExW(key, L"Data", 0, REG_BINARY, static_cast<const BYTE*>(bytes), size);
    if (r == ERROR_SUCCESS)
        r = WriteText(key, L"Name", info->szName);
    if (r == ERROR_SUCCESS) {
        // When saving under a given id, kind 0 means "leave it as it is": a package stored with
        // kind 2 and saved again with kind 0 stays at 2. Compatibility has no such rule and is
        // overwritten each time.
        if (info->nKind != 0 || fresh)
            WriteNumber(key, L"Kind", static_cast<DWORD>(info->nKind));
        WriteNumber(key, L"Compatibility", static_cast<DWORD>(info->nCompatibility));
        r = WriteText(key, L"Extension", extension ? extension : L"");
    }
    RegCloseKey(key);
    if (r != ERROR_SUCCESS) {
        // A new package that could not be written whole is not left half there.
        if (fresh)
            RegDeleteKeyW(HKEY_CURRENT_USER, KeyPath(clsid).c_str());
        return HRESULT_FROM_WIN32(r);
    }
    // The new id is handed back only after success, so after a failed first save the caller's
    // record still asks for a new package.
    info->clsid = clsid;
    return S_OK;
}

// Writes the package's data at the stream's current position, without rewinding it before or
// after. Empty data succeeds and leaves the stream untouched.
NKAPI int32_t NKCALL FXPackage_LoadPackageData(IStream* stream, const tFXPACKAGEINFO* info)
{
    if (!stream || !info)
        return E_POINTER;
    HKEY key = OpenPackage(info->clsid, false);
    if (!key)
        return NKFXPKG_E_NOTFOUND;
    DWORD type = 0, size = 0;
    HRESULT hr = NKFXPKG_E_NOTFOUND;
    // The first query asks for type and size only, so that the limit is checked before memory is
    // taken.
    if (RegQueryValueExW(key, L"Data", nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_BINARY) {
        if (size > kMaxData) {
            hr = NKFXPKG_E_TOOLARGE;
        } else {
            std::vector<BYTE> data(size ? size : 1);
            // This query sets size again to what was really read. If the value grew since the
            // first query, the call fails and the result stays "not found".
            if (RegQueryValueExW(key, L"Data", nullptr, &type, data.data(), &size) == ERROR_SUCCESS) {
                ULONG written = 0;
                hr = size ? stream->Write(data.data(), size, &written) : S_OK;
                // A stream may report success for a short write; that counts as a failure here.
                if (SUCCEEDED(hr) && written != size)
                    hr = STG_E_MEDIUMFULL;
            }
        }
    }
    RegCloseKey(key);
    return hr;
}

NKAPI int32_t NKCALL FXPackage_GetPackageInfo(uint32_t id0, uint32_t id1, uint32_t id2, uint32_t id3,
                                              tFXPACKAGEINFO* info)
{
    if (!info)
        return E_POINTER;
    // The four words are the class id's 16 bytes as they lie in memory, not its printed fields:
    // {11223344-5566-7788-99AA-BBCCDDEEFF00} comes as 0x11223344, 0x77885566, 0xCCBBAA99,
    // 0x00FFEEDD.
    const uint32_t words[4] = {id0, id1, id2, id3};
    GUID clsid;
    std::memcpy(&clsid, words, sizeof(GUID));
    HKEY key = OpenPackage(clsid, false);
    if (!key)
        return NKFXPKG_E_NOTFOUND;
    const bool ok = ReadInfo(key, clsid, info);
    RegCloseKey(key);
    return ok ? S_OK : NKFXPKG_E_NOTFOUND;
}

// With no packages stored this still succeeds and gives an enumerator whose first Next finds
// nothing.
NKAPI int32_t NKCALL FXPackage_CreateEnumerator(INkFXPackageEnum** out)
{
    if (!out)
        return E_POINTER;
    *out = new (std::nothrow) CPackageEnum(ReadAll());
    return *out ? S_OK : E_OUTOFMEMORY;
}

NKAPI int32_t NKCALL FXPackage_RenamePackage(const GUID* clsid, const wchar_t* name)
{
    if (!clsid)
        return E_POINTER;
    if (!ValidName(name))
        return E_INVALIDARG;
    // Opened without creating, so renaming an unknown id fails instead of leaving a key that holds
    // only a name.
    HKEY key = OpenPackage(*clsid, false);
    if (!key)
        return NKFXPKG_E_NOTFOUND;
    const LONG r = WriteText(key, L"Name", name);
    RegCloseKey(key);
    return r == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(r);
}

NKAPI int32_t NKCALL FXPackage_DeletePackage(const GUID* clsid)
{
    if (!clsid)
        return E_POINTER;
    // RegDeleteKeyW removes a key with its values but refuses one that has subkeys; packages are
    // therefore stored as values only.
    const LONG r = RegDeleteKeyW(HKEY_CURRENT_USER, KeyPath(*clsid).c_str());
    if (r == ERROR_FILE_NOT_FOUND)
        return NKFXPKG_E_NOTFOUND;
    return r == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(r);
}
