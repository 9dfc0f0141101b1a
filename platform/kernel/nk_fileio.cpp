// The kernel's entry to the file-format layer (platform/fileio).
#include "nkfileio.h"

#include "platform/fileio/fio_internal.h"

// Makes a file I/O manager for the given key in the file-format layer; the caller's pointer is
// nulled first and set only on success.
NKAPI HRESULT NKCALL NkFileIO_CreateFileIOManagerKeyedEx2(void** manager, const wchar_t* key, int32_t kind,
                                                          uint32_t flags)
{
    if (!manager)
        return E_POINTER;
    *manager = nullptr;
    INkFileIOManager* m = nullptr;
    HRESULT hr = fio::FileIOManager_Create(&m, key);
    if (SUCCEEDED(hr))
        *manager = m;
    return hr;
}
