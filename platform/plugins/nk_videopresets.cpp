// The user's presets of the video plug-ins: under one registry key per plug-in class, each a
// binary value named after the preset holding the state the plug-in's IPersistStream saved.
#include <windows.h>
#include <objidl.h>

#include "nkvideofx.h"
#include "nksync.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <mutex>
#include <string>
#include <vector>

namespace {

const wchar_t kRoot[] = L"Software\\Tovin\\Video FX Presets";
constexpr size_t kNameChars = 259;
// One mebibyte, checked both on saving and on loading, so a larger value put in the registry by
// others is not read into memory.
constexpr DWORD kMaxState = 1u << 20;
constexpr HRESULT kPastEnd = static_cast<HRESULT>(0x8004E00A);
constexpr HRESULT kNotFound = static_cast<HRESULT>(0x80070002);

// The plug-in's IPersistStream, and its class.
IPersistStream* PersistOf(IUnknown* object, CLSID* clsid)
{
    // The caller owns the reference returned and must release it. With null there is nothing to
    // release, and the class is not to be used.
    IPersistStream* persist = nullptr;
    if (!object || FAILED(object->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist))) || !persist)
        return nullptr;
    if (FAILED(persist->GetClassID(clsid))) {
        persist->Release();
        return nullptr;
    }
    return persist;
}

HKEY OpenClassKey(const CLSID& clsid, bool create)
{
    wchar_t id[40] = {};
    StringFromGUID2(clsid, id, 40);
    // Room enough: the root has 31 characters, the separator 1 and the GUID in braces 38, so 70
    // and the terminator.
    wchar_t path[128];
    std::swprintf(path, 128, L"%ls\\%ls", kRoot, id);
    HKEY key = nullptr;
    // Only saving creates the key. Reading a class without presets finds no key and leaves none
    // behind.
    const LONG r = create ? RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key,
                                            nullptr)
                          : RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ | KEY_WRITE, &key);
    return r == ERROR_SUCCESS ? key : nullptr;
}

bool NameLess(const std::wstring& a, const std::wstring& b)
{
    return _wcsicmp(a.c_str(), b.c_str()) < 0;
}

std::vector<std::wstring> ReadNames(HKEY key)
{
    std::vector<std::wstring> names;
    for (DWORD i = 0;; ++i) {
        wchar_t name[kNameChars + 2];
        DWORD chars = kNameChars + 2;
        DWORD type = 0;
        if (RegEnumValueW(key, i, name, &chars, nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        // The key's unnamed default value has no characters and is passed over, as are values of
        // other types, which are not presets.
        if (type == REG_BINARY && chars > 0 && chars <= kNameChars)
            names.emplace_back(name, chars);
    }
    // The registry promises no order, so sorting gives the indices a meaning. Case is ignored, as
    // the registry itself does with value names.
    std::sort(names.begin(), names.end(), NameLess);
    return names;
}

// The sorted names of a class's key, read again only when the key changed (its last write time or
// its number of values): a browser asks for each of hundreds of presets by its index.
struct tNAMECACHE {
    CLSID clsid;
    FILETIME written;
    DWORD values;
    std::vector<std::wstring> names;
};
CSrwLock g_CacheLock;
std::vector<tNAMECACHE> g_Cache;
constexpr size_t kCachedClasses = 16;

// Returns a copy, so the caller can use the names without the lock while another thread changes
// the cache.
std::vector<std::wstring> Names(HKEY key, const CLSID& clsid)
{
    FILETIME written = {};
    DWORD values = 0;
    // Read before the names: if a preset is added in between, the entry holds the new names under
    // the old time and count, fails the next comparison and is read again. The other way round,
    // stale names could pass as current.
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                         &written) != ERROR_SUCCESS)
        return ReadNames(key);
    std::lock_guard<CSrwLock> hold(g_CacheLock);
    for (const tNAMECACHE& c : g_Cache)
        if (IsEqualCLSID(c.clsid, clsid) && c.values == values && CompareFileTime(&c.written, &written) == 0)
            return c.names;
    tNAMECACHE fresh = {clsid, written, values, ReadNames(key)};
    // The class's outdated entry goes first, so a class has one entry at most. The new one goes to
    // the end, which makes the front the entry read longest ago.
    g_Cache.erase(std::remove_if(g_Cache.begin(), g_Cache.end(), [&](const tNAMECACHE& c) { return IsEqualCLSID(c.clsid, clsid); }),
                  g_Cache.end());
    if (g_Cache.size() >= kCachedClasses)
        g_Cache.erase(g_Cache.begin());
    g_Cache.push_back(fresh);
    return fresh.names;
}

// A change made here is seen at once, even within the key's write-time resolution.
void Forget(const CLSID& clsid)
{
    // Must be called after the registry was changed. Done before, another thread could cache the
    // old names again in between. Deleting one preset and saving another leaves the count equal,
    // so the time alone might not show it.
    std::lock_guard<CSrwLock> hold(g_CacheLock);
    g_Cache.erase(std::remove_if(g_Cache.begin(), g_Cache.end(), [&](const tNAMECACHE& c) { return IsEqualCLSID(c.clsid, clsid); }),
                  g_Cache.end());
}

bool ValidName(const wchar_t* name)
{
    return name && *name && std::wcslen(name) <= kNameChars;
}

// The plug-in's IPersistStream and class for a preset of that name, or null with the failure.
IPersistStream* PersistForName(IUnknown* object, const wchar_t* name, CLSID* clsid, HRESULT* hr)
{
    *hr = ValidName(name) ? E_NOINTERFACE : E_INVALIDARG;
    // The failure is set in either case and means something only when null comes back:
    // E_INVALIDARG for a bad name, E_NOINTERFACE for an object that cannot save its state.
    return ValidName(name) ? PersistOf(object, clsid) : nullptr;
}

} // namespace

NKAPI int32_t NKCALL NkDSFilter_GetPresetCount(IUnknown* object, int32_t* count, int32_t)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    CLSID clsid;
    IPersistStream* persist = PersistOf(object, &clsid);
    if (!persist)
        return E_NOINTERFACE;
    persist->Release();
    // A class without a key has no presets yet, which is a count of 0 and a success.
    if (HKEY key = OpenClassKey(clsid, false)) {
        *count = static_cast<int32_t>(Names(key, clsid).size());
        RegCloseKey(key);
    }
    return S_OK;
}

NKAPI int32_t NKCALL NkDSFilter_GetPresetName(IUnknown* object, int32_t index, wchar_t* name, int32_t* length, int32_t)
{
    CLSID clsid;
    IPersistStream* persist = PersistOf(object, &clsid);
    if (!persist)
        return E_NOINTERFACE;
    persist->Release();
    HKEY key = OpenClassKey(clsid, false);
    std::vector<std::wstring> names;
    if (key) {
        names = Names(key, clsid);
        RegCloseKey(key);
    }
    // The sign is tested before the cast, which would turn -1 into a huge index. A missing key
    // leaves the list empty, so any index is past the end.
    if (index < 0 || static_cast<size_t>(index) >= names.size())
        return kPastEnd;
    const std::wstring& n = names[static_cast<size_t>(index)];
    if (name && length && *length > 0) {
        // The length comes in as the room including the terminator and goes out as the characters
        // copied without it. With 5 and a preset named Sunset, the caller gets Suns and 4; a cut
        // name is still a success.
        const size_t room = static_cast<size_t>(*length) - 1;
        const size_t copied = n.size() < room ? n.size() : room;
        std::wmemcpy(name, n.c_str(), copied);
        name[copied] = 0;
        *length = static_cast<int32_t>(copied);
    } else if (length) {
        *length = 0;
    }
    return S_OK;
}

NKAPI int32_t NKCALL NkDSFilter_EnumPresetNames(IUnknown* object, PFNNKPRESETNAME callback, void* context, int32_t)
{
    if (!callback)
        return E_POINTER;
    CLSID clsid;
    IPersistStream* persist = PersistOf(object, &clsid);
    if (!persist)
        return E_NOINTERFACE;
    persist->Release();
    std::vector<std::wstring> names;
    if (HKEY key = OpenClassKey(clsid, false)) {
        names = Names(key, clsid);
        RegCloseKey(key);
    }
    // The key is closed and the lock is free by now, and the list is a copy. The callback may save
    // or delete presets without disturbing the walk; a zero from it ends the walk, still with
    // S_OK.
    for (size_t i = 0; i < names.size(); ++i)
        if (!callback(context, static_cast<int32_t>(i), names[i].c_str()))
            break;
    return S_OK;
}

NKAPI int32_t NKCALL NkDSFilter_LoadPreset(IUnknown* object, const wchar_t* name, int32_t)
{
    CLSID clsid;
    HRESULT failure;
    IPersistStream* persist = PersistForName(object, name, &clsid, &failure);
    if (!persist)
        return failure;
    // Stays the answer when the key, the value or its type does not fit, and also when the value
    // grew between the two queries and no longer fits the buffer.
    HRESULT hr = kNotFound;
    if (HKEY key = OpenClassKey(clsid, false)) {
        DWORD type = 0, size = 0;
        if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_BINARY &&
            size <= kMaxState) {
            // An empty value still gets one byte, so there is a real buffer to pass; the same goes
            // for the block below.
            std::vector<BYTE> state(size ? size : 1);
            if (RegQueryValueExW(key, name, nullptr, &type, state.data(), &size) == ERROR_SUCCESS) {
                IStream* stream = nullptr;
                HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
                if (block) {
                    std::memcpy(GlobalLock(block), state.data(), size);
                    GlobalUnlock(block);
                }
                // With TRUE the stream owns the block and frees it on its last Release. Only when
                // no stream was made does the block have to be freed here.
                hr = block ? CreateStreamOnHGlobal(block, TRUE, &stream) : E_OUTOFMEMORY;
                if (SUCCEEDED(hr)) {
                    // The plug-in checks the state; one it refuses leaves it as it was.
                    hr = persist->Load(stream);
                    stream->Release();
                } else if (block) {
                    GlobalFree(block);
                }
            }
        }
        RegCloseKey(key);
    }
    persist->Release();
    return hr;
}

NKAPI int32_t NKCALL NkDSFilter_SavePreset(IUnknown* object, const wchar_t* name, int32_t)
{
    CLSID clsid;
    HRESULT failure;
    IPersistStream* persist = PersistForName(object, name, &clsid, &failure);
    if (!persist)
        return failure;
    IStream* stream = nullptr;
    HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    // FALSE leaves the plug-in's dirty mark set: a preset is a copy, and the plug-in's own state
    // is still unsaved.
    if (SUCCEEDED(hr))
        hr = persist->Save(stream, FALSE);
    persist->Release();
    if (SUCCEEDED(hr)) {
        HGLOBAL block = nullptr;
        STATSTG stat = {};
        GetHGlobalFromStream(stream, &block);
        stream->Stat(&stat, STATFLAG_NONAME);
        // Taken from the stream, because the memory block behind it may be larger than what was
        // written.
        const DWORD size = static_cast<DWORD>(stat.cbSize.QuadPart);
        // The size is checked first, so a state that is too large does not leave an empty key
        // behind.
        HKEY key = size <= kMaxState ? OpenClassKey(clsid, true) : nullptr;
        if (!key) {
            hr = E_FAIL;
        } else {
            const BYTE* bytes = static_cast<const BYTE*>(GlobalLock(block));
            // Replaces a preset of the same name without asking; names that differ only in case
            // are the same value to the registry.
            hr = RegSetValueExW(key, name, 0, REG_BINARY, bytes, size) == ERROR_SUCCESS ? S_OK : E_FAIL;
            Forget(clsid);
            GlobalUnlock(block);
            RegCloseKey(key);
        }
    }
    // Released last, as the stream owns the block whose bytes were just written.
    if (stream)
        stream->Release();
    return hr;
}

NKAPI int32_t NKCALL NkDSFilter_DeletePreset(IUnknown* object, const wchar_t* name, int32_t)
{
    CLSID clsid;
    HRESULT failure;
    IPersistStream* persist = PersistForName(object, name, &clsid, &failure);
    if (!persist)
        return failure;
    // Only the class was needed from the object; its state plays no part in deleting.
    persist->Release();
    HKEY key = OpenClassKey(clsid, false);
    if (!key)
        return kNotFound;
    const LONG r = RegDeleteValueW(key, name);
    RegCloseKey(key);
    // Done even when nothing was deleted, which costs no more than reading the names once again.
    Forget(clsid);
    return r == ERROR_SUCCESS ? S_OK : kNotFound;
}
