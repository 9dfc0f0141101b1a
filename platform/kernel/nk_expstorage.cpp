// The explorer's storage object: it keeps the favourites (a name and a folder each) for every
// explorer control of the process, which reads and writes them through its message operation.
#include "nkexplorer.h"

#include <wchar.h>

#include <new>
#include <string>
#include <vector>

#include "nklist.h"

namespace {

struct tFAVOURITE {
    std::wstring name, path;
};

bool IsFolder(const wchar_t* path)
{
    // A null path counts as missing, so GetFileAttributesW is never called with one.
    const DWORD a = path ? GetFileAttributesW(path) : INVALID_FILE_ATTRIBUTES;
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring WithoutSlash(std::wstring path)
{
    // The length limit keeps the slash of a drive root: "C:\" has three characters and stays,
    // while "C:\Music\" becomes "C:\Music".
    while (path.size() > 3 && path.back() == L'\\')
        path.pop_back();
    return path;
}

class CExpStorage final : public INkExpStorage {
public:
    // The texts are copied, so the caller's strings need not outlive the call. A null init leaves
    // all eight empty, and a null entry becomes an empty string.
    explicit CExpStorage(const tNKEXPSTORAGEINIT* init)
    {
        if (init)
            for (int i = 0; i < 8; ++i)
                m_texts[i] = init->texts[i] ? init->texts[i] : L"";
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown) {
            *out = static_cast<IUnknown*>(this);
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
        if (!n)
            delete this;
        // The count comes from the local n because the object may already be deleted here.
        return static_cast<ULONG>(n);
    }
    LRESULT STDMETHODCALLTYPE Message(tNKEXPMSG* msg) override
    {
        if (!msg)
            return 0;
        switch (msg->message) {
        case NKEXPSM_GETFAVOURITES: return Get(reinterpret_cast<tNKLIST*>(msg->words[0]));
        case NKEXPSM_SETFAVOURITES: return Set(reinterpret_cast<const tNKLIST*>(msg->words[0]));
        // words[2] carries the path in and the answer out. The return value 1 only says that the
        // message was handled.
        case NKEXPSM_MAYADD:
            msg->words[2] = MayAdd(static_cast<uint32_t>(msg->words[1]), reinterpret_cast<const wchar_t*>(msg->words[2]));
            return 1;
        // The pointer refers to the object's own string, which only the constructor writes, so it
        // holds as long as the object does.
        case NKEXPSM_GETTEXT:
            return msg->words[0] < 8 ? reinterpret_cast<LRESULT>(m_texts[msg->words[0]].c_str()) : 0;
        default:
            return 0;
        }
    }

private:
    LRESULT Get(tNKLIST* list) const
    {
        if (!list)
            return 0;
        for (const tFAVOURITE& f : m_favourites) {
            // Starting from zeroes keeps a terminator behind a name or path that wcsncpy cuts at
            // MAX_PATH - 1 characters.
            tNKEXPFAVOURITE item = {};
            wcsncpy(item.name, f.name.c_str(), MAX_PATH - 1);
            wcsncpy(item.path, f.path.c_str(), MAX_PATH - 1);
            // Both counts include the terminator: "Jazz" gives 5.
            item.nameChars = static_cast<uint16_t>(wcslen(item.name) + 1);
            item.pathChars = static_cast<uint16_t>(wcslen(item.path) + 1);
            // A failed insertion ends the copy with 0, and favourites already inserted stay in the
            // caller's list.
            if (NkList_InsertList(list, -1, &item, 1) < 0)
                return 0;
        }
        return 1;
    }
    LRESULT Set(const tNKLIST* list)
    {
        if (!list)
            return 0;
        // The new list is built apart and moved in at the end, so an exception while copying
        // leaves the old favourites whole.
        std::vector<tFAVOURITE> taken;
        for (int32_t i = 0; i < static_cast<int32_t>(list->nCount); ++i) {
            const auto* item = static_cast<const tNKEXPFAVOURITE*>(NkList_GetItemAddress(list, i));
            tFAVOURITE f{std::wstring(item->name, wcsnlen(item->name, MAX_PATH)),
                         std::wstring(item->path, wcsnlen(item->path, MAX_PATH))};
            if (f.name.empty() || f.path.empty())
                break;   // an incomplete favourite ends the list
            taken.push_back(std::move(f));
        }
        m_favourites = std::move(taken);
        return 1;
    }
    // A folder of the disks that is not one already.
    uintptr_t MayAdd(uint32_t flags, const wchar_t* path) const
    {
        // IsFolder also turns away a null path, which WithoutSlash could not make a string from.
        if (!(flags & NKEXPF_FOLDER) || !IsFolder(path))
            return 0;
        const std::wstring p = WithoutSlash(path);
        // Case and trailing slashes do not count: a stored "D:\Music\" refuses "d:\music".
        for (const tFAVOURITE& f : m_favourites)
            if (!_wcsicmp(WithoutSlash(f.path).c_str(), p.c_str()))
                return 0;
        return 1;
    }

    // The first reference belongs to the creator; GetCExpStorageFS passes it to its caller, who
    // must release it.
    LONG m_refs = 1;
    std::wstring m_texts[8];
    std::vector<tFAVOURITE> m_favourites;
};

} // namespace

NKAPI int32_t NKCALL GetCExpStorageFS(void*, uint32_t, const tNKEXPSTORAGEINIT* init, INkExpStorage** out)
{
    if (!out)
        return static_cast<int32_t>(E_POINTER);
    *out = new (std::nothrow) CExpStorage(init);
    return *out ? 0 : static_cast<int32_t>(E_OUTOFMEMORY);
}
