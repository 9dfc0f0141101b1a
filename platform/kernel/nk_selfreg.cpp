// Self-registering modules: the export table of a PE file is read from the file itself, so that
// telling whether a dropped DLL registers itself never runs any of its code.
#include "nkkernel.h"
#include "nkguard.h"
#include "result.h"

#include <cstring>
#include <vector>

namespace {

class CFileReader {
public:
    explicit CFileReader(HANDLE file) : m_file(file)
    {
        LARGE_INTEGER size{};
        m_size = GetFileSizeEx(file, &size) ? static_cast<uint64_t>(size.QuadPart) : 0;
    }
    bool Read(uint64_t offset, void* buffer, uint32_t bytes) const
    {
        if (offset > m_size || bytes > m_size - offset)
            return false;
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(offset);
        DWORD got = 0;
        return SetFilePointerEx(m_file, at, nullptr, FILE_BEGIN) && ReadFile(m_file, buffer, bytes, &got, nullptr) &&
               got == bytes;
    }

private:
    HANDLE m_file;
    uint64_t m_size;
};

struct tSECTION {
    uint32_t rva;
    uint32_t size;
    uint32_t fileOffset;
    uint32_t fileSize;
};

// File offset of an address of the image, or false when no section holds it.
bool RvaToOffset(const std::vector<tSECTION>& sections, uint32_t rva, uint32_t* offset)
{
    for (const tSECTION& s : sections) {
        uint32_t extent = s.size > s.fileSize ? s.size : s.fileSize;
        if (rva >= s.rva && rva - s.rva < extent && rva - s.rva < s.fileSize) {
            *offset = s.fileOffset + (rva - s.rva);
            return true;
        }
    }
    return false;
}

constexpr uint32_t kMaxNames = 65536;
const char kRegisterExport[] = "DllRegisterServer";

NKRESULT ExportsRegister(const CFileReader& f)
{
    IMAGE_DOS_HEADER dos{};
    if (!f.Read(0, &dos, sizeof dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew <= 0)
        return NK_E_NOTIMPL;
    uint64_t nt = static_cast<uint32_t>(dos.e_lfanew);
    DWORD signature = 0;
    IMAGE_FILE_HEADER header{};
    if (!f.Read(nt, &signature, 4) || signature != IMAGE_NT_SIGNATURE || !f.Read(nt + 4, &header, sizeof header))
        return NK_E_NOTIMPL;
    uint64_t optional = nt + 4 + sizeof header;
    WORD magic = 0;
    if (!f.Read(optional, &magic, 2))
        return NK_E_NOTIMPL;
    IMAGE_DATA_DIRECTORY exports{};
    uint32_t directoryAt = 0;
    uint32_t directoryCount = 0;
    if (magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
        directoryAt = offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory);
        IMAGE_OPTIONAL_HEADER32 h{};
        if (header.SizeOfOptionalHeader < directoryAt || !f.Read(optional, &h, directoryAt))
            return NK_E_NOTIMPL;
        directoryCount = h.NumberOfRvaAndSizes;
    } else if (magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
        directoryAt = offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory);
        IMAGE_OPTIONAL_HEADER64 h{};
        if (header.SizeOfOptionalHeader < directoryAt || !f.Read(optional, &h, directoryAt))
            return NK_E_NOTIMPL;
        directoryCount = h.NumberOfRvaAndSizes;
    } else {
        return NK_E_NOTIMPL;
    }
    if (directoryCount <= IMAGE_DIRECTORY_ENTRY_EXPORT ||
        header.SizeOfOptionalHeader < directoryAt + sizeof(IMAGE_DATA_DIRECTORY) ||
        !f.Read(optional + directoryAt, &exports, sizeof exports) || !exports.VirtualAddress)
        return NK_E_NOTIMPL;

    std::vector<tSECTION> sections;
    uint64_t table = optional + header.SizeOfOptionalHeader;
    for (WORD i = 0; i < header.NumberOfSections; ++i) {
        IMAGE_SECTION_HEADER s{};
        if (!f.Read(table + static_cast<uint64_t>(i) * sizeof s, &s, sizeof s))
            return NK_E_NOTIMPL;
        sections.push_back({s.VirtualAddress, s.Misc.VirtualSize, s.PointerToRawData, s.SizeOfRawData});
    }
    uint32_t at = 0;
    IMAGE_EXPORT_DIRECTORY directory{};
    if (!RvaToOffset(sections, exports.VirtualAddress, &at) || !f.Read(at, &directory, sizeof directory))
        return NK_E_NOTIMPL;
    uint32_t count = directory.NumberOfNames < kMaxNames ? directory.NumberOfNames : kMaxNames;
    uint32_t names = 0;
    if (count && !RvaToOffset(sections, directory.AddressOfNames, &names))
        return NK_E_NOTIMPL;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t nameRva = 0;
        uint32_t nameAt = 0;
        char name[sizeof kRegisterExport] = {};
        if (!f.Read(names + static_cast<uint64_t>(i) * 4, &nameRva, 4))
            return NK_E_NOTIMPL;
        // The name and its terminator; a shorter name at the end of the file simply does not match.
        if (RvaToOffset(sections, nameRva, &nameAt) && f.Read(nameAt, name, sizeof name) &&
            std::memcmp(name, kRegisterExport, sizeof name) == 0)
            return NK_S_OK;
    }
    return NK_E_NOTIMPL;
}

}  // namespace

NKAPI int32_t NKCALL NkSelfRegister_IsSupported(const wchar_t* path)
{
    if (!path || !path[0])
        return NK_E_INVALIDARG;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD err = GetLastError();
        return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ? NK_E_NOTFOUND : NK_E_OPENFAILED;
    }
    NKRESULT hr = ExportsRegister(CFileReader(file));
    CloseHandle(file);
    return hr;
}

namespace {

struct tREGCALL {
    HRESULT(STDAPICALLTYPE* entry)();
};

int32_t NKCALL CallEntry(void* context)
{
    return static_cast<int32_t>(static_cast<tREGCALL*>(context)->entry());
}

}  // namespace

NKAPI int32_t NKCALL NkSelfRegister_Register(const wchar_t* path, int32_t unregister)
{
    if (!path || !path[0])
        return NK_E_INVALIDARG;
    HMODULE module = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module)
        return NK_E_OPENFAILED;
    tREGCALL call = {reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
        reinterpret_cast<void*>(GetProcAddress(module, unregister ? "DllUnregisterServer" : "DllRegisterServer")))};
    int32_t result = NK_E_NOTIMPL;
    if (call.entry && NkGuard_Call(CallEntry, &call, &result) != 0)
        result = NK_E_EXCEPTION;
    FreeLibrary(module);
    return result;
}
