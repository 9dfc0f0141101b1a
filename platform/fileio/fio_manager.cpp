// The file-I/O manager: one per application; finds the reader for a file by its first bytes.
#include "platform/fileio/fio_handle.h"
#include "platform/fileio/fio_internal.h"
#include "platform/fileio/fio_write.h"

#include <stdio.h>
#include <string.h>

#include <map>
#include <mutex>
#include <string>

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

// Finds the reader of an open file's type and opens it over the handle, which it then owns;
// without a reader the handle is closed. The reader's own reads of the header are answered
// from the bytes the type was told from.
HRESULT SniffAndOpen(HANDLE h, const wchar_t* path, INkFileReader** out)
{
    CFileHead head(h);
    int32_t i = Sniff(head);
    if (i < 0) {
        CloseHandle(h);
        return NKFIO_E_NOREADER;
    }
    return g_Readers[i]->pfnOpen(h, path, out);
}

class CFileIOManager final : public CUnknownImpl<INkFileIOManager>, public INkFileReaderOnHandle,
                             public INkFileIOSettings {
public:
    explicit CFileIOManager(const wchar_t* settingsKey) : m_key(settingsKey ? settingsKey : L"") {}
    ~CFileIOManager() override
    {
        if (m_render)
            m_render->Release();
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (out && IsEqualIID(iid, IID_INkFileReaderOnHandle)) {
            *out = static_cast<INkFileReaderOnHandle*>(this);
            AddRef();
            return S_OK;
        }
        if (out && IsEqualIID(iid, IID_INkFileIORender)) {
            // The render side keeps its own state (selected templates, project formats) for the
            // manager's life.
            std::lock_guard<std::mutex> lock(m_lock);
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
    HRESULT STDMETHODCALLTYPE GetFileTypeCount(int32_t* count) override { return NkFio_Put(count, g_ReaderCount); }
    HRESULT STDMETHODCALLTYPE GetFileTypeInfo(int32_t index, CLSID* clsid, wchar_t* name, int32_t nameCapacity,
                                              wchar_t* extensions, int32_t extCapacity) override
    {
        if (index < 0 || index >= g_ReaderCount)
            return E_INVALIDARG;
        const tFIOREADERDESC* d = g_Readers[index];
        if (clsid)
            *clsid = d->clsid;
        HRESULT hr = S_OK;
        if (name && Text_Copy(name, nameCapacity, d->pszName) == S_FALSE)
            hr = S_FALSE;
        if (extensions && Text_Copy(extensions, extCapacity, d->pszExtensions) == S_FALSE)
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
            i = Sniff(head);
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
    HRESULT STDMETHODCALLTYPE GetPlugIn(int32_t, IUnknown** out) override { return NkFio_NotOffered(out); }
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
        return SniffAndOpen(h, path, out);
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
        return SniffAndOpen(file, path, out);
    }
    HRESULT STDMETHODCALLTYPE GetSetting(int32_t number, int32_t defaultValue, int32_t* value) override
    {
        if (!value)
            return E_POINTER;
        std::lock_guard<std::mutex> lock(m_lock);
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
        std::lock_guard<std::mutex> lock(m_lock);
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
    std::mutex m_lock;
    std::map<int32_t, int32_t> m_settings;
    INkFileIORender* m_render = nullptr;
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
