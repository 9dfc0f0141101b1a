// Zip archives read from their central directory. Names are checked once, when the directory is
// read, so that every caller sees the same refusal; extraction goes through a temporary file that
// replaces the target only after the CRC check.
#include "nkzip.h"

#include <string.h>
#include <wchar.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "nk_inflate.h"
#include "result.h"

// One central directory entry in decoded form. Entries that cannot be extracted are kept too, with
// the reason in refusal, so one bad member does not make the rest of the archive unreachable.
struct tNKZIPMEMBER {
    std::wstring name;   // backslashes, no trailing separator
    uint32_t crc;
    // Bytes as stored in the archive; size is the length after unpacking. Both come from the
    // central directory, and Unpack holds the data to them.
    uint32_t packed;
    uint32_t size;
    uint32_t localOffset;
    uint16_t method;
    uint16_t dosTime;
    uint16_t dosDate;
    bool folder;
    int32_t refusal;     // 0 when it can be extracted
};

struct tNKZIP {
    // Owned, but the struct has no destructor that closes it: NkZip_Close does, or NkZip_Open when
    // it fails. All reads share this handle's file position, so extract one member at a time per
    // archive.
    HANDLE file = INVALID_HANDLE_VALUE;
    uint64_t directoryAt = 0;   // member data lie before it
    std::vector<tNKZIPMEMBER> members;
};

// A cursor into the member list. It borrows the archive, which must stay open for as long as the
// walk is used.
struct tNKZIPENUM {
    tNKZIP* archive;
    size_t next;
};

namespace {

// Signatures as Get32 yields them from little-endian bytes: 50 4B 05 06 in the file becomes
// 0x06054B50.
constexpr uint32_t kEndSig = 0x06054B50u;
constexpr uint32_t kEntrySig = 0x02014B50u;
constexpr uint32_t kLocalSig = 0x04034B50u;
constexpr uint32_t kZip64LocatorSig = 0x07064B50u;
// A directory larger than this is not believed (65,535 entries of long names fit in it).
constexpr uint32_t kMaxDirectory = 64u << 20;
constexpr uint32_t kChunk = 64u << 10;

// Built byte by byte because zip fields fall on odd offsets, where a direct 16-bit load would be
// misaligned.
uint16_t Get16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Get32(const uint8_t* p)
{
    // The top byte is widened to unsigned before the shift; as an int, a value of 0x80 or more
    // would run into the sign bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool ReadAt(HANDLE file, uint64_t offset, void* buffer, uint32_t size)
{
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    DWORD got = 0;
    // ReadFile succeeds with fewer bytes at the end of a file, so the count must be compared as
    // well. Callers can then rely on a full buffer.
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && ReadFile(file, buffer, size, &got, nullptr) &&
           got == size;
}

bool IsDeviceName(const std::wstring& part)
{
    // The system opens a device for these whatever the folder or extension.
    std::wstring base = part.substr(0, part.find(L'.'));
    // Spaces before the extension do not count either: "nul.txt" is tested as "nul" and "COM1
    // .log" as "COM1".
    while (!base.empty() && base.back() == L' ')
        base.pop_back();
    static const wchar_t* const kPlain[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t* d : kPlain)
        if (_wcsicmp(base.c_str(), d) == 0)
            return true;
    // Exactly one digit from 1 to 9 must follow, so "COM1" matches while "COM0" and "COM10" do
    // not.
    return base.size() == 4 && (_wcsnicmp(base.c_str(), L"COM", 3) == 0 || _wcsnicmp(base.c_str(), L"LPT", 3) == 0) &&
           base[3] >= L'1' && base[3] <= L'9';
}

// Whether a member name stays inside the folder it is extracted to.
bool IsSafeName(const std::wstring& name)
{
    // Expects backslashes only, with a folder's trailing one already removed; ReadDirectory does
    // both first. A leading backslash would make the path start at a root.
    if (name.empty() || name[0] == L'\\')
        return false;
    size_t start = 0;
    // The bound includes name.size() so that a trailing backslash yields one more, empty part,
    // which is refused. A doubled backslash inside the name fails the same way.
    while (start <= name.size()) {
        size_t end = name.find(L'\\', start);
        if (end == std::wstring::npos)
            end = name.size();
        std::wstring part = name.substr(start, end - start);
        // Refusing the colon rules out drive letters and alternate data streams as well as plainly
        // invalid names.
        for (wchar_t c : part)
            if (c < 32 || c == L':' || c == L'*' || c == L'?' || c == L'"' || c == L'<' || c == L'>' || c == L'|')
                return false;
        // The system drops trailing dots and spaces: ". ." and "..." are "..", or nothing.
        std::wstring trimmed = part;
        while (!trimmed.empty() && (trimmed.back() == L'.' || trimmed.back() == L' '))
            trimmed.pop_back();
        // For "docs\..\x" the second part trims to nothing and the name is refused, whereas
        // "notes." trims to "notes" and passes.
        if (trimmed.empty() || IsDeviceName(part))
            return false;
        start = end + 1;
    }
    return true;
}

bool DecodeName(const uint8_t* bytes, uint16_t length, bool utf8, std::wstring& out)
{
    out.clear();
    // An empty name decodes without error here, since MultiByteToWideChar fails on a length of 0;
    // IsSafeName refuses it afterwards.
    if (!length)
        return true;
    // Names without the UTF-8 flag are taken as code page 437, the zip format's traditional set.
    const UINT page = utf8 ? CP_UTF8 : 437;
    // The first call only measures. The flag makes malformed bytes an error instead of turning
    // them into replacement characters, which could make different names look alike.
    int n = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(bytes), length, nullptr, 0);
    if (n <= 0)
        return false;
    out.resize(static_cast<size_t>(n));
    MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(bytes), length, &out[0], n);
    return true;
}

// Finds the end record, checks what it says about the directory, then decodes the entries in
// order. A structural fault fails the whole archive, while a fault of one member is only noted in
// its refusal.
int32_t ReadDirectory(tNKZIP* z)
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(z->file, &size) || size.QuadPart < 22)
        return NKZIP_E_DAMAGED;
    const uint64_t fileSize = static_cast<uint64_t>(size.QuadPart);
    // The end record is 22 bytes plus a comment of at most 65,535, so the last 65,557 bytes are
    // enough to find it.
    const uint32_t tailSize = static_cast<uint32_t>(fileSize < 65535 + 22 ? fileSize : 65535 + 22);
    std::vector<uint8_t> tail(tailSize);
    const uint64_t tailAt = fileSize - tailSize;
    if (!ReadAt(z->file, tailAt, tail.data(), tailSize))
        return NKZIP_E_DAMAGED;
    // The end record is the last one whose comment reaches to the end of the file.
    int64_t at = -1;
    // Searches backwards from the last possible place; without a comment, the first step already
    // hits. The length test skips a signature whose claimed comment would run past the end of the
    // file.
    for (int64_t p = static_cast<int64_t>(tailSize) - 22; p >= 0; --p) {
        const uint8_t* e = &tail[static_cast<size_t>(p)];
        if (Get32(e) == kEndSig && p + 22 + Get16(e + 20) <= static_cast<int64_t>(tailSize)) {
            at = p;
            break;
        }
    }
    if (at < 0)
        return NKZIP_E_DAMAGED;
    const uint8_t* e = &tail[static_cast<size_t>(at)];
    const uint16_t disk = Get16(e + 4), directoryDisk = Get16(e + 6);
    const uint16_t onDisk = Get16(e + 8), entries = Get16(e + 10);
    const uint32_t directorySize = Get32(e + 12), directoryAt = Get32(e + 16);
    // The Zip64 locator is 20 bytes long and stands directly before the end record. The test on at
    // keeps the index inside the tail buffer.
    if (at >= 20 && Get32(&tail[static_cast<size_t>(at - 20)]) == kZip64LocatorSig)
        return NKZIP_E_ZIP64;
    // All-ones values mean that the real number is in a Zip64 record, so they must not be used as
    // sizes or offsets.
    if (entries == 0xFFFF || directorySize == 0xFFFFFFFFu || directoryAt == 0xFFFFFFFFu)
        return NKZIP_E_ZIP64;
    if (disk != 0 || directoryDisk != 0 || onDisk != entries)
        return NKZIP_E_SPANNED;
    const uint64_t endAt = tailAt + static_cast<uint64_t>(at);
    // Added in 64 bits, as a 32-bit sum could wrap: 0xFFFFFFF0 + 0x20 would become 0x10 and pass.
    // The check also comes before the buffer is allocated from a size read out of the file.
    if (static_cast<uint64_t>(directoryAt) + directorySize > endAt || directorySize > kMaxDirectory)
        return NKZIP_E_DAMAGED;
    z->directoryAt = directoryAt;
    std::vector<uint8_t> dir(directorySize);
    if (directorySize && !ReadAt(z->file, directoryAt, dir.data(), directorySize))
        return NKZIP_E_DAMAGED;
    size_t p = 0;
    for (uint32_t i = 0; i < entries; ++i) {
        // An entry has 46 fixed bytes followed by name, extra field and comment. The fixed part is
        // checked before its lengths are read, and the full length before the name is.
        if (p + 46 > dir.size() || Get32(&dir[p]) != kEntrySig)
            return NKZIP_E_DAMAGED;
        const uint8_t* r = &dir[p];
        const uint16_t flags = Get16(r + 8);
        const uint16_t nameLength = Get16(r + 28), extraLength = Get16(r + 30), commentLength = Get16(r + 32);
        if (p + 46 + nameLength + extraLength + commentLength > dir.size())
            return NKZIP_E_DAMAGED;
        tNKZIPMEMBER m;
        m.method = Get16(r + 10);
        m.dosTime = Get16(r + 12);
        m.dosDate = Get16(r + 14);
        m.crc = Get32(r + 16);
        m.packed = Get32(r + 20);
        m.size = Get32(r + 24);
        m.localOffset = Get32(r + 42);
        m.refusal = 0;
        // After a failed decode the name is empty and the member stays listed as refused.
        if (!DecodeName(r + 46, nameLength, (flags & 0x0800) != 0, m.name))
            m.refusal = NKZIP_E_UNSAFENAME;
        for (wchar_t& c : m.name)
            if (c == L'/')
                c = L'\\';
        // A trailing separator is the only mark of a folder used here: "docs/" becomes the folder
        // "docs".
        m.folder = !m.name.empty() && m.name.back() == L'\\';
        if (m.folder)
            m.name.pop_back();
        // The first reason found is kept, so an encrypted member with a bad name reports the name.
        // Folders skip the method check because no data are unpacked for them.
        if (m.refusal == 0 && !IsSafeName(m.name))
            m.refusal = NKZIP_E_UNSAFENAME;
        else if (m.refusal == 0 && (m.packed == 0xFFFFFFFFu || m.size == 0xFFFFFFFFu || m.localOffset == 0xFFFFFFFFu))
            m.refusal = NKZIP_E_ZIP64;
        else if (m.refusal == 0 && (flags & 0x0041))
            m.refusal = NKZIP_E_ENCRYPTED;
        else if (m.refusal == 0 && !m.folder && m.method != 0 && m.method != 8)
            m.refusal = NKZIP_E_METHOD;
        z->members.push_back(std::move(m));
        // With a 9-character name and no extra field or comment, the next entry starts 55 bytes
        // further on.
        p += 46u + nameLength + extraLength + commentLength;
    }
    return 0;
}

// The pointer refers into the archive's list, which does not change after opening, and holds until
// the archive is closed. Slashes and trailing separators are normalised as in ReadDirectory, so
// "docs/" finds "docs".
const tNKZIPMEMBER* FindMember(const tNKZIP* z, const wchar_t* name)
{
    if (!z || !name)
        return nullptr;
    std::wstring wanted(name);
    for (wchar_t& c : wanted)
        if (c == L'/')
            c = L'\\';
    while (!wanted.empty() && wanted.back() == L'\\')
        wanted.pop_back();
    // An exact match goes first, so an archive holding both "Readme" and "README" returns the one
    // asked for. Among duplicates the earliest directory entry wins.
    for (const tNKZIPMEMBER& m : z->members)
        if (m.name == wanted)
            return &m;
    for (const tNKZIPMEMBER& m : z->members)
        if (_wcsicmp(m.name.c_str(), wanted.c_str()) == 0)
            return &m;
    return nullptr;
}

// Makes a folder and the folders above it that are missing.
bool MakeFolders(const std::wstring& folder)
{
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    // A file that already has this name counts as failure, because nothing can be created below
    // it.
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const size_t slash = folder.find_last_of(L'\\');
    // Recursion stops below a drive root: "C:\a\b" first makes "C:\a", whose parent ends in a
    // colon and is not attempted.
    if (slash != std::wstring::npos && slash > 0 && folder[slash - 1] != L':' && !MakeFolders(folder.substr(0, slash)))
        return false;
    // Another process may create the folder between the attribute test and this call; that counts
    // as success.
    return CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// Writes one member's data to out, checking length and CRC on the way. Bytes may already have been
// written when it fails, so the caller must discard the output on any non-zero result.
int32_t Unpack(tNKZIP* z, const tNKZIPMEMBER& m, HANDLE out)
{
    uint8_t local[30];
    if (!ReadAt(z->file, m.localOffset, local, 30) || Get32(local) != kLocalSig)
        return NK_E_BADDATA;
    // The name and extra lengths are taken from the local header, since its extra field may differ
    // from the directory's copy. With the header at 0, a 9-byte name and no extra field, the data
    // start at 39.
    const uint64_t dataAt = static_cast<uint64_t>(m.localOffset) + 30 + Get16(local + 26) + Get16(local + 28);
    if (dataAt + m.packed > z->directoryAt)
        return NK_E_BADDATA;
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(dataAt);
    // The reader below goes on from this position without seeking, so nothing else may move the
    // file pointer until it is done.
    if (!SetFilePointerEx(z->file, at, nullptr, FILE_BEGIN))
        return NK_E_BADDATA;
    std::vector<uint8_t> chunk(kChunk);
    uint32_t unread = m.packed;
    bool readFailed = false;
    // Hands out at most kChunk bytes at a time and stops after m.packed bytes, so it does not run
    // into the next member. The buffer is reused, so data hold only until the next call. False
    // means either end or failure; readFailed tells which.
    const tINFLATEREAD read = [&](const uint8_t** data, size_t* size) {
        if (!unread)
            return false;
        const DWORD want = unread < kChunk ? unread : kChunk;
        DWORD got = 0;
        if (!ReadFile(z->file, chunk.data(), want, &got, nullptr) || got != want) {
            readFailed = true;
            return false;
        }
        unread -= got;
        *data = chunk.data();
        *size = got;
        return true;
    };
    uint32_t crc = 0;
    uint64_t written = 0;
    bool writeFailed = false, tooLong = false;
    const tINFLATEWRITE write = [&](const uint8_t* data, size_t size) {
        // Checked before writing, so the output cannot grow past the size the directory declares,
        // however much the data expand.
        if (written + size > m.size) {
            tooLong = true;
            return false;
        }
        DWORD put = 0;
        if (!WriteFile(out, data, static_cast<DWORD>(size), &put, nullptr) || put != size) {
            writeFailed = true;
            return false;
        }
        crc = NkInflate_Crc32(crc, data, size);
        written += size;
        return true;
    };
    bool ok = true;
    // Method 0 is stored data, copied through the same two callbacks so that the length and CRC
    // checks apply equally. An empty member skips the loop with a CRC of 0.
    if (m.method == 0) {
        const uint8_t* data = nullptr;
        size_t size = 0;
        while (ok && read(&data, &size))
            ok = write(data, size);
        ok = ok && !readFailed;
    } else {
        ok = NkInflate_Raw(read, write);
    }
    // A callback that returns false just stops the unpacking, so the flags are looked at first to
    // report the real cause. For a declared size of 100, both 99 and 101 bytes end as NKZIP_E_CRC.
    if (writeFailed)
        return NK_E_WRITEFAILED;
    if (readFailed)
        return NK_E_BADDATA;
    if (tooLong || (ok && (written != m.size || crc != m.crc)))
        return NKZIP_E_CRC;
    return ok ? 0 : NK_E_BADDATA;
}

} // namespace

NKAPI int32_t NKCALL NkZip_Open(const wchar_t* path, uint32_t mode, tNKZIP** archive)
{
    if (!archive)
        return NK_E_POINTER;
    *archive = nullptr;
    if (!path)
        return NK_E_POINTER;
    if (mode != NKZIP_OPEN_READ)
        return NK_E_INVALIDARG;
    std::unique_ptr<tNKZIP> z(new (std::nothrow) tNKZIP);
    if (!z)
        return NK_E_OUTOFMEMORY;
    // Others may read the archive while it is open but not write to it, so the offsets read now
    // stay valid for later extraction.
    z->file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                          nullptr);
    if (z->file == INVALID_HANDLE_VALUE)
        return NK_E_OPENFAILED;
    int32_t hr;
    // Lengths from the file decide how much is allocated; running out of memory becomes an error
    // code instead of an exception leaving the exported function.
    try {
        hr = ReadDirectory(z.get());
    } catch (const std::bad_alloc&) {
        hr = NK_E_OUTOFMEMORY;
    }
    if (hr < 0) {
        // The unique_ptr frees only the struct, so the handle has to be closed by hand on this
        // path.
        CloseHandle(z->file);
        return hr;
    }
    *archive = z.release();
    return 0;
}

// Null is accepted. Walks created on this archive hold a pointer to it and must not be advanced
// afterwards.
NKAPI void NKCALL NkZip_Close(tNKZIP* archive)
{
    if (!archive)
        return;
    CloseHandle(archive->file);
    delete archive;
}

NKAPI int32_t NKCALL NkZip_GetCount(const tNKZIP* archive)
{
    // Counts every directory entry, folders and refused members included, so it can exceed the
    // number of names a walk returns.
    return archive ? static_cast<int32_t>(archive->members.size()) : 0;
}

NKAPI int32_t NKCALL NkZip_CheckMember(const tNKZIP* archive, const wchar_t* name)
{
    // Gives the same answer NkZip_ExtractFile would give before touching the disk: 0, the stored
    // refusal, or not found, which also covers a null archive.
    const tNKZIPMEMBER* m = FindMember(archive, name);
    return m ? m->refusal : NK_E_NOTFOUND;
}

// The target is the full path of the result; the member's name is not appended to it. For a folder
// member the target itself is created as a folder.
NKAPI int32_t NKCALL NkZip_ExtractFile(tNKZIP* archive, const wchar_t* name, const wchar_t* target, uint32_t flags,
                                       void* reserved)
{
    if (!archive || !name || !target || !*target)
        return NK_E_POINTER;
    // Both parameters must be zero for now, so a caller passing something gets an error rather
    // than being ignored.
    if (flags || reserved)
        return NK_E_INVALIDARG;
    const tNKZIPMEMBER* m = FindMember(archive, name);
    if (!m)
        return NK_E_NOTFOUND;
    if (m->refusal)
        return m->refusal;
    try {
        const std::wstring path(target);
        if (m->folder)
            return MakeFolders(path) ? 0 : NK_E_WRITEFAILED;
        const size_t slash = path.find_last_of(L'\\');
        // A bare file name has no folder part, so the temporary file goes to the current
        // directory, where the target will be too.
        const std::wstring folder = slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash);
        if (slash != std::wstring::npos && !MakeFolders(folder))
            return NK_E_WRITEFAILED;
        wchar_t temp[MAX_PATH];
        // Being in the target's own folder, the temporary file can normally be renamed into place.
        // With 0 as the number, the call also creates the file, which is why even a failed open
        // below has to delete it.
        if (!GetTempFileNameW(folder.c_str(), L"nkz", 0, temp))
            return NK_E_WRITEFAILED;
        HANDLE out = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (out == INVALID_HANDLE_VALUE) {
            DeleteFileW(temp);
            return NK_E_WRITEFAILED;
        }
        int32_t hr = Unpack(archive, *m, out);
        FILETIME local, utc;
        // Dos times are local time, while SetFileTime wants UTC. A date that cannot be converted
        // is passed over and does not fail the extraction.
        if (hr == 0 && DosDateTimeToFileTime(m->dosDate, m->dosTime, &local) && LocalFileTimeToFileTime(&local, &utc))
            SetFileTime(out, nullptr, nullptr, &utc);
        // The file was opened without sharing, so it must be closed before it can be moved or
        // deleted.
        CloseHandle(out);
        if (hr == 0 && !MoveFileExW(temp, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED))
            hr = NK_E_WRITEFAILED;
        // Covers a failed unpack and a failed move alike; an existing target keeps its old content
        // after a failed unpack.
        if (hr != 0)
            DeleteFileW(temp);
        return hr;
    } catch (const std::bad_alloc&) {
        return NK_E_OUTOFMEMORY;
    }
}

// The walk starts at the first directory entry and is freed with NkZipEnum_Destroy; it does not
// take over the archive.
NKAPI int32_t NKCALL NkZipEnum_Create(tNKZIP* archive, tNKZIPENUM** walk)
{
    if (!walk)
        return NK_E_POINTER;
    *walk = nullptr;
    if (!archive)
        return NK_E_POINTER;
    *walk = new (std::nothrow) tNKZIPENUM{archive, 0};
    return *walk ? 0 : NK_E_OUTOFMEMORY;
}

NKAPI int32_t NKCALL NkZipEnum_NextSafe(tNKZIPENUM* walk, wchar_t* name, int32_t capacity)
{
    if (!walk || !name || capacity < 1)
        return NK_E_POINTER;
    const std::vector<tNKZIPMEMBER>& members = walk->archive->members;
    // Only folders that could be extracted are skipped. A refused folder is still reported, so the
    // caller learns of every refusal.
    while (walk->next < members.size() && members[walk->next].folder && !members[walk->next].refusal)
        ++walk->next;
    // 1 marks the end, distinct from 0 for a usable member, and further calls keep returning it.
    if (walk->next >= members.size())
        return 1;
    const tNKZIPMEMBER& m = members[walk->next];
    // The cursor stays put, so the same member can be asked for again with a larger buffer:
    // "a.txt" needs a capacity of 6.
    if (m.name.size() + 1 > static_cast<size_t>(capacity))
        return static_cast<int32_t>(0x8004E03C);
    wmemcpy(name, m.name.c_str(), m.name.size() + 1);
    ++walk->next;
    // The name is filled in for a refused member as well, so look at the result before using it as
    // a path. The cursor has moved on, and the walk can continue after a refusal.
    return m.refusal;
}

NKAPI void NKCALL NkZipEnum_Destroy(tNKZIPENUM* walk)
{
    // Frees the cursor only; the archive stays open. Deleting null does nothing.
    delete walk;
}
