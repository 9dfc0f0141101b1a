// The file-I/O manager: one per application; finds the reader for a file by its first bytes.
#include "nksync.h"
#include "platform/fileio/fio_handle.h"
#include "platform/fileio/fio_internal.h"
#include "platform/fileio/fio_write.h"

#include <stdio.h>
#include <string.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace fio {

namespace {

// The readers, in the order in which they are asked. A new format is one more file and one
// more line here.
const tFIOREADERDESC* const g_Readers[] = {
    &g_WavReaderDesc,
    &g_Wave64ReaderDesc,
    &g_BmpReaderDesc,
    &g_AviReaderDesc,
    &g_PngReaderDesc,
    &g_JpegReaderDesc,
};
const int32_t g_ReaderCount = static_cast<int32_t>(sizeof(g_Readers) / sizeof(g_Readers[0]));

const uint32_t kSniffBytes = 64;

int32_t Sniff(const CFileHead& head)
{
    if (!head.Ok())
        return -1;
    uint32_t n = head.Count() < kSniffBytes ? head.Count() : kSniffBytes;
    for (int32_t i = 0; i < g_ReaderCount; ++i) {
        if (g_Readers[i]->pfnSniff(head.Bytes(), n))
            return i;
    }
    return -1;
}

// At most this many modules are listed: the open dialog shows at most 200 rows in all.
const size_t kMaxPlugIns = 64;
const size_t kMaxPlugInsListed = 2 * kMaxPlugIns;

// A file-format plug-in module the manager loaded, with its type's texts as it gave them. A module
// known from the plug-in cache is listed with the cached texts and loaded when first needed.
struct tLOADEDPLUGIN {
    HMODULE module = nullptr;
    INkFileFormatPlugIn* plugIn = nullptr;
    CLSID clsid = {};
    wchar_t name[128] = {};
    wchar_t extensions[256] = {};
    wchar_t path[MAX_PATH] = {};
    bool unusable = false;   // a cached module that did not load after all
};

// The settings the manager itself reads.
const int32_t kSettingAllHives = 10010;     // plug-ins listed for the machine too
const int32_t kSettingRefreshCache = 10015; // the plug-in cache rebuilt at the next listing
const int32_t kSettingIgnoreFact = 10022;   // compressed WAV files as long as their data, not their "fact" chunk

// A plug-in cache entry: the module as it was when its texts were taken, and the texts.
struct tCACHEDPLUGIN {
    uint64_t size;
    FILETIME written;
    CLSID clsid;
    wchar_t name[128];
    wchar_t extensions[256];
};

bool ModuleStamp(const wchar_t* path, uint64_t* size, FILETIME* written)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data) || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    *size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    *written = data.ftLastWriteTime;
    return true;
}

// The module paths listed under a hive's plug-in key, appended to paths (a path listed before is
// left out, in any case).
void ListPlugInPaths(HKEY hive, const std::wstring& key, std::vector<std::wstring>& paths)
{
    HKEY list = nullptr;
    if (RegOpenKeyExW(hive, (key + L"\\Plug-Ins").c_str(), 0, KEY_QUERY_VALUE, &list) != ERROR_SUCCESS)
        return;
    for (DWORD i = 0; paths.size() < kMaxPlugInsListed; ++i) {
        wchar_t valueName[256];
        wchar_t path[MAX_PATH + 1] = {};
        DWORD nameChars = 256, type = 0, bytes = sizeof(path) - sizeof(wchar_t);
        const LONG err = RegEnumValueW(list, i, valueName, &nameChars, nullptr, &type, reinterpret_cast<BYTE*>(path), &bytes);
        if (err == ERROR_NO_MORE_ITEMS)
            break;
        if (err != ERROR_SUCCESS || type != REG_SZ)
            continue;
        path[MAX_PATH - 1] = 0;
        if (!path[0])
            continue;
        bool listed = false;
        for (const std::wstring& p : paths)
            listed = listed || _wcsicmp(p.c_str(), path) == 0;
        if (!listed)
            paths.emplace_back(path);
    }
    RegCloseKey(list);
}

// Loads the module of a path and makes its plug-in; false (and nothing kept) for a module that is
// missing, has no export, refuses or names no type.
bool LoadPlugIn(const wchar_t* path, tLOADEDPLUGIN* out)
{
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    SetErrorMode(oldMode);
    if (!module)
        return false;
    auto create = reinterpret_cast<PFNNKFILEFORMATCREATE>(GetProcAddress(module, NKFIO_PLUGIN_EXPORT));
    IUnknown* object = nullptr;
    INkFileFormatPlugIn* plugIn = nullptr;
    if (create && SUCCEEDED(create(NKFIO_HOST_VERSION, &object)) && object) {
        if (FAILED(object->QueryInterface(IID_INkFileFormatPlugIn, reinterpret_cast<void**>(&plugIn))))
            plugIn = nullptr;
        object->Release();
    }
    if (plugIn) {
        out->clsid = CLSID{};
        out->name[0] = out->extensions[0] = 0;
        const HRESULT hr = plugIn->GetFileTypeInfo(&out->clsid, out->name, 128, out->extensions, 256);
        out->name[127] = out->extensions[255] = 0;
        if (SUCCEEDED(hr) && out->name[0] && out->extensions[0]) {
            out->module = module;
            out->plugIn = plugIn;
            return true;
        }
        plugIn->Release();
    }
    FreeLibrary(module);
    return false;
}

class CFileIOManager final : public CUnknownImpl<INkFileIOManager>, public INkFileReaderOnHandle,
                             public INkFileReaderBuiltIn, public INkFileIOSettings {
public:
    explicit CFileIOManager(const wchar_t* settingsKey) : m_key(settingsKey ? settingsKey : L"") {}
    ~CFileIOManager() override
    {
        if (m_render)
            m_render->Release();
        for (tLOADEDPLUGIN& p : m_plugIns) {
            if (p.plugIn)
                p.plugIn->Release();
            if (p.module)
                FreeLibrary(p.module);
        }
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (out && IsEqualIID(iid, IID_INkFileReaderOnHandle)) {
            *out = static_cast<INkFileReaderOnHandle*>(this);
            AddRef();
            return S_OK;
        }
        if (out && IsEqualIID(iid, IID_INkFileReaderBuiltIn)) {
            *out = static_cast<INkFileReaderBuiltIn*>(this);
            AddRef();
            return S_OK;
        }
        if (out && IsEqualIID(iid, IID_INkFileIORender)) {
            // The render side keeps its own state (selected templates, project formats) for the
            // manager's life.
            std::lock_guard<CSrwLock> lock(m_lock);
            if (!m_render && FAILED(RenderTypes_Create(&m_render)))
                return E_OUTOFMEMORY;
            *out = m_render;
            m_render->AddRef();
            return S_OK;
        }
        if (out && IsEqualIID(iid, IID_INkFileTypeList)) {
            INkFileIORender* render = nullptr;
            HRESULT hr = QueryInterface(IID_INkFileIORender, reinterpret_cast<void**>(&render));
            if (FAILED(hr))
                return hr;
            hr = TypeList_Create(render, reinterpret_cast<INkFileTypeList**>(out));
            render->Release();
            return hr;
        }
        if (out && IsEqualIID(iid, IID_INkFileIOSettings)) {
            *out = static_cast<INkFileIOSettings*>(this);
            AddRef();
            return S_OK;
        }
        static const IID* const ids[] = {&IID_INkFileIOManager};
        return AnswerQuery(iid, out, ids, 1);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return CUnknownImpl<INkFileIOManager>::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return CUnknownImpl<INkFileIOManager>::Release(); }
    HRESULT STDMETHODCALLTYPE GetVersion(uint32_t* version) override { return NkFio_Put(version, 0x00010000); }
    HRESULT STDMETHODCALLTYPE GetFileTypeCount(int32_t* count) override
    {
        return NkFio_Put(count, g_ReaderCount + static_cast<int32_t>(PlugIns().size()));
    }
    HRESULT STDMETHODCALLTYPE GetFileTypeInfo(int32_t index, CLSID* clsid, wchar_t* name, int32_t nameCapacity,
                                              wchar_t* extensions, int32_t extCapacity) override
    {
        const std::vector<tLOADEDPLUGIN>& plugIns = PlugIns();
        if (index < 0 || index >= g_ReaderCount + static_cast<int32_t>(plugIns.size()))
            return E_INVALIDARG;
        const tLOADEDPLUGIN* p = index >= g_ReaderCount ? &plugIns[static_cast<size_t>(index - g_ReaderCount)] : nullptr;
        const tFIOREADERDESC* d = p ? nullptr : g_Readers[index];
        if (clsid)
            *clsid = p ? p->clsid : d->clsid;
        HRESULT hr = S_OK;
        if (name && Text_Copy(name, nameCapacity, p ? p->name : d->pszName) == S_FALSE)
            hr = S_FALSE;
        if (extensions && Text_Copy(extensions, extCapacity, p ? p->extensions : d->pszExtensions) == S_FALSE)
            hr = S_FALSE;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE FindReaderForPath(const wchar_t* path, int32_t* index) override
    {
        if (!index)
            return E_POINTER;
        *index = -1;
        HANDLE h;
        HRESULT hr = File_OpenForReading(path, &h);
        if (FAILED(hr))
            return hr;
        int32_t i;
        {
            CFileHead head(h);
            i = SniffAll(head);
        }
        CloseHandle(h);
        if (i < 0)
            return NKFIO_E_NOREADER;
        *index = i;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reserved7() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved8() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved9() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved10() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved11() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPlugIn(int32_t index, IUnknown** out) override
    {
        const std::vector<tLOADEDPLUGIN>& plugIns = PlugIns();
        if (!out || index < g_ReaderCount || index >= g_ReaderCount + static_cast<int32_t>(plugIns.size()))
            return NkFio_NotOffered(out);
        INkFileFormatPlugIn* plugIn = PlugInAt(static_cast<size_t>(index - g_ReaderCount));
        if (!plugIn)
            return NkFio_NotOffered(out);
        *out = plugIn;
        (*out)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPlugInByClass(REFCLSID, IUnknown** out) override { return NkFio_NotOffered(out); }
    HRESULT STDMETHODCALLTYPE Reserved14() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateWriter(REFCLSID, IUnknown** out) override { return NkFio_NotOffered(out); }
    HRESULT STDMETHODCALLTYPE Reserved16() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved17() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved18() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved19() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved20() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved21() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OpenReader(const wchar_t* path, INkFileReader** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        HANDLE h;
        HRESULT hr = File_OpenForReading(path, &h);
        if (FAILED(hr))
            return hr;
        // The reader owns the handle from here on, also when it fails.
        return Open(h, path, out);
    }
    HRESULT STDMETHODCALLTYPE OpenReaderOnFile(HANDLE file, const wchar_t* path, INkFileReader** out) override
    {
        if (out)
            *out = nullptr;
        if (!out || file == INVALID_HANDLE_VALUE || !file || !path || !*path) {
            if (file != INVALID_HANDLE_VALUE && file)
                CloseHandle(file);
            return out ? E_INVALIDARG : E_POINTER;
        }
        return Open(file, path, out);
    }
    HRESULT STDMETHODCALLTYPE OpenBuiltInReader(HANDLE file, const wchar_t* path, INkFileReader** out) override
    {
        if (out)
            *out = nullptr;
        if (!out || !file || !path || !*path) {
            if (file != INVALID_HANDLE_VALUE && file)
                CloseHandle(file);
            return out ? E_INVALIDARG : E_POINTER;
        }
        if (file == INVALID_HANDLE_VALUE) {
            HRESULT hr = File_OpenForReading(path, &file);
            if (FAILED(hr))
                return hr;
        }
        return Open(file, path, out, true);
    }
    HRESULT STDMETHODCALLTYPE GetSetting(int32_t number, int32_t defaultValue, int32_t* value) override
    {
        if (!value)
            return E_POINTER;
        std::lock_guard<CSrwLock> lock(m_lock);
        auto it = m_settings.find(number);
        if (it == m_settings.end()) {
            int32_t stored = defaultValue;
            if (ReadStored(number, &stored))
                it = m_settings.emplace(number, stored).first;
            else
                return NkFio_Put(value, defaultValue);
        }
        return NkFio_Put(value, it->second);
    }
    HRESULT STDMETHODCALLTYPE SetSetting(int32_t number, int32_t value) override
    {
        std::lock_guard<CSrwLock> lock(m_lock);
        m_settings[number] = value;
        if (m_key.empty())
            return S_OK;
        HKEY key;
        LONG err = RegCreateKeyExW(HKEY_CURRENT_USER, m_key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
        if (err == ERROR_SUCCESS) {
            wchar_t name[16];
            swprintf(name, 16, L"%d", number);
            DWORD data = static_cast<DWORD>(value);
            err = RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data));
            RegCloseKey(key);
        }
        return HRESULT_FROM_WIN32(err);
    }

private:
    // The plug-ins named under the key (and the machine's, with "all hives" on), listed at the first
    // question that needs them: from the cache when their module is unchanged, else loaded and
    // cached. A refresh ignores the cache, rebuilds it and turns itself off.
    const std::vector<tLOADEDPLUGIN>& PlugIns()
    {
        std::lock_guard<CSrwLock> lock(m_plugInLock);
        if (m_plugInsLoaded)
            return m_plugIns;
        m_plugInsLoaded = true;
        if (m_key.empty())
            return m_plugIns;
        std::vector<std::wstring> paths;
        ListPlugInPaths(HKEY_CURRENT_USER, m_key, paths);
        if (Setting(kSettingAllHives, 0))
            ListPlugInPaths(HKEY_LOCAL_MACHINE, m_key, paths);
        const bool refresh = Setting(kSettingRefreshCache, 0) != 0;
        const std::wstring cacheKey = m_key + L"\\Plug-In Cache";
        HKEY cache = nullptr;
        if (!refresh)
            RegOpenKeyExW(HKEY_CURRENT_USER, cacheKey.c_str(), 0, KEY_QUERY_VALUE, &cache);
        std::vector<std::pair<std::wstring, tCACHEDPLUGIN>> fresh;
        for (const std::wstring& path : paths) {
            if (m_plugIns.size() >= kMaxPlugIns)
                break;
            tLOADEDPLUGIN entry;
            tCACHEDPLUGIN stamp = {};
            if (path.size() >= MAX_PATH || !ModuleStamp(path.c_str(), &stamp.size, &stamp.written))
                continue;
            wcscpy(entry.path, path.c_str());
            tCACHEDPLUGIN cached = {};
            DWORD bytes = sizeof(cached), type = 0;
            if (cache && RegQueryValueExW(cache, path.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&cached), &bytes) ==
                             ERROR_SUCCESS &&
                type == REG_BINARY && bytes == sizeof(cached) && cached.size == stamp.size &&
                CompareFileTime(&cached.written, &stamp.written) == 0 && cached.name[0] && cached.extensions[0]) {
                cached.name[127] = cached.extensions[255] = 0;
                entry.clsid = cached.clsid;
                wcscpy(entry.name, cached.name);
                wcscpy(entry.extensions, cached.extensions);
            } else if (!LoadPlugIn(path.c_str(), &entry)) {
                continue;
            }
            stamp.clsid = entry.clsid;
            wcscpy(stamp.name, entry.name);
            wcscpy(stamp.extensions, entry.extensions);
            fresh.emplace_back(path, stamp);
            m_plugIns.push_back(entry);
        }
        const bool hadCache = cache != nullptr;
        if (cache)
            RegCloseKey(cache);
        // The cache holds what is listed now, nothing of modules gone (and is not made for none).
        if (hadCache || refresh)
            RegDeleteTreeW(HKEY_CURRENT_USER, cacheKey.c_str());
        if (!fresh.empty() && RegCreateKeyExW(HKEY_CURRENT_USER, cacheKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                              &cache, nullptr) == ERROR_SUCCESS) {
            for (const auto& f : fresh)
                RegSetValueExW(cache, f.first.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(&f.second),
                               sizeof(f.second));
            RegCloseKey(cache);
        }
        if (refresh)
            (void)SetSetting(kSettingRefreshCache, 0);
        return m_plugIns;
    }
    // The plug-in of a listed module, loaded now when it came from the cache; null when it does not
    // load after all.
    INkFileFormatPlugIn* PlugInAt(size_t index)
    {
        const std::vector<tLOADEDPLUGIN>& plugIns = PlugIns();
        std::lock_guard<CSrwLock> lock(m_plugInLock);
        if (index >= plugIns.size())
            return nullptr;
        tLOADEDPLUGIN& p = m_plugIns[index];
        if (!p.plugIn && !p.unusable) {
            tLOADEDPLUGIN loaded;
            if (LoadPlugIn(p.path, &loaded)) {
                p.module = loaded.module;
                p.plugIn = loaded.plugIn;
            } else {
                p.unusable = true;
            }
        }
        return p.plugIn;
    }
    tFIOOPENOPTIONS OpenOptions()
    {
        tFIOOPENOPTIONS options;
        options.ignoreFactChunk = Setting(kSettingIgnoreFact, 1) != 0;
        return options;
    }
    int32_t Setting(int32_t number, int32_t defaultValue)
    {
        int32_t value = defaultValue;
        return SUCCEEDED(GetSetting(number, defaultValue, &value)) ? value : defaultValue;
    }
    // The manager's own readers first, then the plug-ins: the type index, -1 none.
    int32_t SniffAll(const CFileHead& head)
    {
        const int32_t own = Sniff(head);
        if (own >= 0 || !head.Ok())
            return own;
        const std::vector<tLOADEDPLUGIN>& plugIns = PlugIns();
        const uint32_t n = head.Count() < kSniffBytes ? head.Count() : kSniffBytes;
        for (size_t i = 0; i < plugIns.size(); ++i) {
            INkFileFormatPlugIn* plugIn = PlugInAt(i);
            if (plugIn && plugIn->Sniff(head.Bytes(), n) == S_OK)
                return g_ReaderCount + static_cast<int32_t>(i);
        }
        return -1;
    }
    // ownOnly: S_FALSE (the handle closed) where a plug-in would be asked.
    HRESULT Open(HANDLE h, const wchar_t* path, INkFileReader** out, bool ownOnly = false)
    {
        int32_t i;
        {
            CFileHead head(h);
            i = ownOnly ? Sniff(head) : SniffAll(head);
            if (i >= 0 && i < g_ReaderCount)
                return g_Readers[i]->pfnOpen(h, path, OpenOptions(), out);
            if (ownOnly && head.Ok()) {
                CloseHandle(h);
                return S_FALSE;
            }
        }
        if (i < 0) {
            CloseHandle(h);
            return NKFIO_E_NOREADER;
        }
        // The file goes to the plug-in at its start, as it came.
        LARGE_INTEGER zero = {};
        SetFilePointerEx(h, zero, nullptr, FILE_BEGIN);
        INkFileFormatPlugIn* plugIn = PlugInAt(static_cast<size_t>(i - g_ReaderCount));
        if (!plugIn) {
            CloseHandle(h);
            return NKFIO_E_NOREADER;
        }
        return plugIn->OpenReader(h, path, out);
    }

    bool ReadStored(int32_t number, int32_t* value)
    {
        if (m_key.empty())
            return false;
        wchar_t name[16];
        swprintf(name, 16, L"%d", number);
        DWORD data = 0, type = 0, size = sizeof(data);
        if (RegGetValueW(HKEY_CURRENT_USER, m_key.c_str(), name, RRF_RT_REG_DWORD, &type, &data, &size) != ERROR_SUCCESS)
            return false;
        *value = static_cast<int32_t>(data);
        return true;
    }

    std::wstring m_key;
    CSrwLock m_lock;
    std::map<int32_t, int32_t> m_settings;
    INkFileIORender* m_render = nullptr;
    CSrwLock m_plugInLock;
    bool m_plugInsLoaded = false;
    std::vector<tLOADEDPLUGIN> m_plugIns;
};

} // namespace

HRESULT FileIOManager_Create(INkFileIOManager** out, const wchar_t* settingsKey)
{
    if (!out)
        return E_POINTER;
    *out = new (std::nothrow) CFileIOManager(settingsKey);
    return *out ? S_OK : E_OUTOFMEMORY;
}

} // namespace fio
