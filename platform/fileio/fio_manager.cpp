// The file-I/O manager: one per application; finds the reader for a file by its first bytes.
#include "fio_internal.h"

#include <string.h>

namespace fio {

namespace {

// The readers, in the order in which they are asked. A new format is one more file and one
// more line here.
const tFIOREADERDESC* const g_Readers[] = {
    &g_WavReaderDesc,
    &g_Wave64ReaderDesc,
    &g_BmpReaderDesc,
};
const int32_t g_ReaderCount = static_cast<int32_t>(sizeof(g_Readers) / sizeof(g_Readers[0]));

const uint32_t kSniffBytes = 64;

HRESULT OpenForReading(const wchar_t* path, HANDLE* out)
{
    *out = INVALID_HANDLE_VALUE;
    if (!path || !*path)
        return E_INVALIDARG;
    UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr);
    DWORD err = GetLastError();
    SetErrorMode(oldMode);
    if (h == INVALID_HANDLE_VALUE) {
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND || err == ERROR_INVALID_NAME ||
            err == ERROR_BAD_NETPATH || err == ERROR_INVALID_DRIVE)
            return NKFIO_E_NOTFOUND;
        return NKFIO_E_OPENFAILED;
    }
    *out = h;
    return S_OK;
}

int32_t Sniff(HANDLE h)
{
    uint8_t head[kSniffBytes] = {};
    uint64_t size = File_GetSize(h);
    uint32_t n = size < kSniffBytes ? static_cast<uint32_t>(size) : kSniffBytes;
    if (n && !File_ReadAt(h, 0, head, n))
        return -1;
    for (int32_t i = 0; i < g_ReaderCount; ++i) {
        if (g_Readers[i]->pfnSniff(head, n))
            return i;
    }
    return -1;
}

// Opens a file and finds the reader of its type; the handle stays open only on success.
HRESULT OpenAndSniff(const wchar_t* path, HANDLE* h, int32_t* reader)
{
    HRESULT hr = OpenForReading(path, h);
    if (FAILED(hr))
        return hr;
    *reader = Sniff(*h);
    if (*reader >= 0)
        return S_OK;
    CloseHandle(*h);
    *h = INVALID_HANDLE_VALUE;
    return NKFIO_E_NOREADER;
}

class CFileIOManager final : public CUnknownImpl<INkFileIOManager> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        static const IID* const ids[] = {&IID_INkFileIOManager};
        return AnswerQuery(iid, out, ids, 1);
    }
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
        int32_t i;
        HRESULT hr = OpenAndSniff(path, &h, &i);
        if (FAILED(hr))
            return hr;
        CloseHandle(h);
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
        int32_t i;
        HRESULT hr = OpenAndSniff(path, &h, &i);
        if (FAILED(hr))
            return hr;
        // The reader owns the handle from here on, also when it fails.
        return g_Readers[i]->pfnOpen(h, path, out);
    }
};

} // namespace

HRESULT FileIOManager_Create(INkFileIOManager** out)
{
    if (!out)
        return E_POINTER;
    *out = new (std::nothrow) CFileIOManager();
    return *out ? S_OK : E_OUTOFMEMORY;
}

} // namespace fio
