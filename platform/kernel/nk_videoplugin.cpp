// The video plug-in host: the plug-in folder of non-shared mode, the enumeration of the plug-in
// modules found there, and the COM-style host object the application keeps for its whole run.
#include "nkvideo.h"
#include "nkrefcount.h"
#include "result.h"
#include "../plugins/nk_builtins.h"
#include "nksync.h"

#include <shlwapi.h>

#include <algorithm>
#include <cwchar>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

// The mode shared by the whole module: SetToNonSharedMode writes it, and the host objects and the
// exported functions read it through CurrentFolder. Touch the fields only with the lock held.
struct tMODE {
    CSrwLock lock;
    std::wstring folder;     // empty: shared mode
    HNKMETRIC store = nullptr;
};

tMODE& Mode()
{
    // A function-local static is built on the first call, under the language's own guard, so use
    // does not depend on the order in which global objects are constructed.
    static tMODE mode;
    return mode;
}

// Returns a copy made under the lock. Enumeration then loads modules with the lock free, and a
// change of mode halfway cannot alter the folder it is working on.
std::wstring CurrentFolder()
{
    tMODE& m = Mode();
    std::lock_guard<CSrwLock> guard(m.lock);
    return m.folder;
}

// Cuts the text to fit, terminates it and returns the characters copied without the terminator:
// "abcdef" with a capacity of 4 gives "abc" and 3. A null buffer or a capacity below 1 writes
// nothing and gives 0.
int32_t CopyText(const std::wstring& text, wchar_t* buffer, int32_t capacity)
{
    if (!buffer || capacity <= 0)
        return 0;
    int32_t n = static_cast<int32_t>(std::min<size_t>(text.size(), static_cast<size_t>(capacity - 1)));
    wmemcpy(buffer, text.data(), static_cast<size_t>(n));
    buffer[n] = 0;
    return n;
}

// Case-sensitive test of the first four characters only, so a longer word that starts the same way
// passes too.
bool IsBranded(const wchar_t* name)
{
    return wcsncmp(name, L"Zarn", 4) == 0;
}

// The module files of a folder, in file-name order (case-insensitive), at most the module limit.
std::vector<std::wstring> ModuleFiles(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    std::wstring pattern = folder;
    // Both separators are accepted at the end: "C:\Plug" and "C:\Plug\" give the same base. An
    // empty folder would search the current directory, but Enumerate does not call with one.
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/')
        pattern += L'\\';
    std::wstring base = pattern;
    pattern += L"*.dll";
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(pattern.c_str(), &data);
    // A missing folder and a folder without matches both end here and count as no modules, not as
    // an error.
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        // In a do-while loop, continue goes to the condition at the bottom, so a skipped entry
        // still advances the search.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        // The pattern also matches "x.dllold" under the short-name rules: take only real ".dll" files.
        const wchar_t* ext = PathFindExtensionW(data.cFileName);
        if (lstrcmpiW(ext, L".dll") != 0)
            continue;
        // Gathers up to four times the module limit before sorting, so the cut below is made in
        // name order rather than in the order the file system reports.
        names.push_back(data.cFileName);
    } while (FindNextFileW(find, &data) && names.size() < 4 * NKVIDEOPLUGIN_MAXMODULES);
    FindClose(find);
    // The order decides more than display: when two modules describe the same class, AddModule
    // keeps the one met first.
    std::sort(names.begin(), names.end(),
              [](const std::wstring& a, const std::wstring& b) { return lstrcmpiW(a.c_str(), b.c_str()) < 0; });
    if (names.size() > NKVIDEOPLUGIN_MAXMODULES)
        names.resize(NKVIDEOPLUGIN_MAXMODULES);
    for (std::wstring& name : names)
        name = base + name;
    return names;
}

// Linear search of the plug-ins accepted so far; it is what keeps a class from being listed twice.
bool HasClass(const tNKLIST* list, const CLSID& clsid)
{
    auto* items = static_cast<const tNKVIDEOPLUGININFO*>(list->pItems);
    for (int32_t i = 0; i < list->nCount; ++i)
        if (IsEqualCLSID(items[i].clsid, clsid))
            return true;
    return false;
}

// Adds the plug-ins one module describes; a module that is no plug-in module adds nothing.
NKRESULT AddModule(tNKLIST* list, const std::wstring& path, int32_t zarnOnly)
{
    // A damaged file must not bring up the system's error box in the middle of start-up.
    DWORD oldMode = 0;
    // The error mode is changed for this thread only and put back straight after the load, so the
    // module's describe function runs under the caller's setting.
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &oldMode);
    // The altered search path makes the system look for the module's own dependencies beside the
    // module instead of beside the application.
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    SetThreadErrorMode(oldMode, nullptr);
    if (!module)
        return NK_S_FALSE;
    NKRESULT hr = NK_S_OK;
    auto describe = reinterpret_cast<PFNNKVIDEOPLUGINDESCRIBE>(GetProcAddress(module, NKVIDEOPLUGIN_DESCRIBE_EXPORT));
    // Indexes run from 0 until the module returns non-zero or the per-module limit is reached.
    // Without the export, describe is null, the loop does not start and the module adds nothing.
    for (int32_t index = 0; describe && index < NKVIDEOPLUGIN_MAXPERMODULE; ++index) {
        tNKVIDEOPLUGININFO info = {};
        if (describe(index, &info) != 0)
            break;
        // The module's text is not trusted to be terminated, nor its flags to be ours.
        info.szName[259] = 0;
        info.dwFlags &= NKVPF_NAMECHANGED;
        CopyText(path, info.szModule, 260);
        // Entries without a class, unbranded ones when zarnOnly is set, and duplicates are passed
        // over, and the next index is tried. A filtered entry is not inserted, so it does not
        // block a later branded plug-in with the same class.
        if (IsEqualCLSID(info.clsid, CLSID_NULL) || (zarnOnly && !IsBranded(info.szName)) || HasClass(list, info.clsid))
            continue;
        hr = NkList_InsertList(list, -1, &info, 1);
        if (NK_FAILED(hr))
            break;
    }
    // Reached on every path after a successful load, including a failed insert, so each load is
    // paired with one release.
    FreeLibrary(module);
    return hr;
}

// On success the caller owns the list and must destroy it. In shared mode the folder is empty and
// the result is an empty list, not an error. On failure the partial list is destroyed and *out
// stays null.
NKRESULT Enumerate(const std::wstring& folder, tNKLIST** out, int32_t zarnOnly)
{
    if (!out)
        return NK_E_POINTER;
    *out = nullptr;
    tNKLIST* list = nullptr;
    NKRESULT hr = NkList_CreateExZ(&list, sizeof(tNKVIDEOPLUGININFO), 16, 16, 0, 0, nullptr, nullptr);
    if (NK_FAILED(hr))
        return hr;
    if (!folder.empty()) {
        for (const std::wstring& path : ModuleFiles(folder)) {
            hr = AddModule(list, path, zarnOnly);
            if (NK_FAILED(hr)) {
                NkList_Destroy(list);
                return hr;
            }
        }
    }
    *out = list;
    return NK_S_OK;
}

// Keeps no folder or list of its own: each call reads the current mode, so all hosts agree and a
// change of folder shows at the next call.
class CVideoPluginHost final : public INkVideoPluginHost {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_INkVideoPluginHost)) {
            *out = static_cast<INkVideoPluginHost*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(m_refs.AddRef()); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is kept in a local because the object, and m_refs with it, may be gone by the
        // return.
        LONG refs = m_refs.Release();
        if (refs == 0)
            delete this;
        return static_cast<ULONG>(refs);
    }
    // The result is the number of characters copied, not a status code.
    HRESULT STDMETHODCALLTYPE GetFolder(wchar_t* buffer, int32_t capacity) override
    {
        return CopyText(CurrentFolder(), buffer, capacity);
    }
    HRESULT STDMETHODCALLTYPE EnumeratePlugins(tNKLIST** list, int32_t zarnOnly) override
    {
        return Enumerate(CurrentFolder(), list, zarnOnly);
    }
    // Enumerates the whole folder afresh, loading its modules, so it is costly to call in a loop.
    // A null info just asks whether the class is present.
    HRESULT STDMETHODCALLTYPE FindPlugin(REFCLSID clsid, tNKVIDEOPLUGININFO* info) override
    {
        tNKLIST* list = nullptr;
        NKRESULT hr = Enumerate(CurrentFolder(), &list, 0);
        if (NK_FAILED(hr))
            return hr;
        hr = NK_E_NOTFOUND;
        auto* items = static_cast<const tNKVIDEOPLUGININFO*>(list->pItems);
        for (int32_t i = 0; i < list->nCount; ++i) {
            if (IsEqualCLSID(items[i].clsid, clsid)) {
                // The entry must be copied out before the list is destroyed below, since items
                // points into it.
                if (info)
                    *info = items[i];
                hr = NK_S_OK;
                break;
            }
        }
        NkList_Destroy(list);
        return hr;
    }

private:
    CNkRefCount m_refs;
};

}  // namespace

// Null or empty text returns to shared mode and drops the store. A path of 260 characters or more
// is refused before anything changes, so the former mode stays in force.
NKAPI int32_t NKCALL NkVideoPlugin_SetToNonSharedMode(const wchar_t* folder, HNKMETRIC store, uint32_t, void*)
{
    size_t length = folder ? wcslen(folder) : 0;
    if (length >= MAX_PATH)
        return NK_E_INVALIDARG;
    tMODE& m = Mode();
    {
        std::lock_guard<CSrwLock> guard(m.lock);
        m.folder.assign(folder ? folder : L"", length);
        m.store = length ? store : nullptr;
    }
    // Outside the mode's lock: the list takes it while it reads the folder.
    NkPlugIn_ForgetVideoList();
    return NK_S_OK;
}

NKAPI int32_t NKCALL NkVideoPlugin_GetFolder(wchar_t* buffer, int32_t capacity)
{
    return CopyText(CurrentFolder(), buffer, capacity);
}

// No reference is added here: the caller gets the one the new object starts with and gives it back
// through Release.
NKAPI int32_t NKCALL NkVideoPlugin_CreateInstance(void** host)
{
    if (!host)
        return NK_E_POINTER;
    *host = new (std::nothrow) CVideoPluginHost();
    return *host ? NK_S_OK : NK_E_OUTOFMEMORY;
}

NKAPI int32_t NKCALL NkVideoPlugin_EnumeratePlugins(tNKLIST** list, int32_t zarnOnly)
{
    return Enumerate(CurrentFolder(), list, zarnOnly);
}

NKAPI int32_t NKCALL NkVideoPlugin_GetInterface(IUnknown* plugin, REFIID iid, void** out)
{
    if (!out)
        return NK_E_POINTER;
    *out = nullptr;
    // *out is already null at this point, so a caller that ignores the result does not pick up a
    // stale pointer.
    if (!plugin)
        return NK_E_POINTER;
    return plugin->QueryInterface(iid, out);
}
