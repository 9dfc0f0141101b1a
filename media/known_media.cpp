// The media the program knew: a closed record of each file a record read whole, kept when the
// record goes and in a file of the user's between runs. Opening a file costs the system a round
// trip or two under Wine where asking a folder's listing costs none, so a project read takes a
// known record for each file its folder still lists as the same one.
#include "media/known_media.h"

#include "framework/mem.h"
#include "nksync.h"

#include <shlobj.h>
#include <wctype.h>

#include <algorithm>
#include <new>
#include <unordered_map>

namespace {

constexpr uint32_t kMagic = 0x4D4B5654;   // "TVKM"
constexpr uint32_t kVersion = 1;
constexpr uint32_t kHeadBytes = 5 * sizeof(uint32_t);
// What the store holds at most, in a 32-bit address space: records of media last used longest
// ago go first, down to three quarters of it.
constexpr size_t kMaxBytes = 8u << 20;
// A file larger than the store can hold is not its.
constexpr DWORD kMaxFileBytes = 16u << 20;
// Records read from the file rank below every one noted in this run.
constexpr uint64_t kNotedFrom = 1ull << 40;

struct tKNOWN {
    uint64_t used = 0;   // when last noted or taken
    tCLOSEDFILE file = {};
    std::vector<uint8_t> bytes;
};

struct tSTORE {
    CSrwLock lock;
    bool read = false;      // the file was read (or there is none)
    bool changed = false;   // noted since the file was read or written
    bool chosen = false;    // a file other than the user's own was chosen
    std::wstring chosenFile;
    std::unordered_map<std::wstring, tKNOWN> byKey;
    size_t bytes = 0;
    uint64_t clock = kNotedFrom;
};

tSTORE& Store()
{
    static tSTORE store;
    return store;
}

uint32_t Checksum(const uint8_t* p, size_t n)
{
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * 16777619u;
    return h;
}

uint32_t Get32(const uint8_t* p)
{
    uint32_t v;
    memcpy(&v, p, sizeof(v));
    return v;
}

void Put32(std::vector<uint8_t>* out, uint32_t v)
{
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&v);
    out->insert(out->end(), b, b + sizeof(v));
}

std::wstring FilePath(const tSTORE& s)
{
    if (s.chosen)
        return s.chosenFile;
    // A run of the whole program under test keeps its own.
    wchar_t data[MAX_PATH] = L"";
    const DWORD n = GetEnvironmentVariableW(L"TOVIN_TEST_KNOWNMEDIA", data, MAX_PATH);
    if (n > 0 && n < MAX_PATH)
        return data;
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, data)) || !data[0])
        return std::wstring();
    return std::wstring(data) + L"\\Tovin\\Known Media.dat";
}

void Drop(tSTORE& s, std::unordered_map<std::wstring, tKNOWN>::iterator it)
{
    s.bytes -= it->second.bytes.size();
    s.byKey.erase(it);
}

// Lets the records used longest ago go while the store holds more than it may.
void Trim(tSTORE& s)
{
    if (s.bytes <= kMaxBytes)
        return;
    std::vector<std::pair<uint64_t, std::wstring>> order;
    order.reserve(s.byKey.size());
    for (const auto& [key, known] : s.byKey)
        order.emplace_back(known.used, key);
    std::sort(order.begin(), order.end());
    for (const auto& [used, key] : order) {
        if (s.bytes <= kMaxBytes / 4 * 3)
            break;
        Drop(s, s.byKey.find(key));
    }
}

// The file's records join those noted in this run (a record noted since stays the newer). A file
// that is not whole is passed by: what it knew is opened again.
void ReadFileOnce(tSTORE& s)
{
    if (s.read)
        return;
    s.read = true;
    const std::wstring path = FilePath(s);
    if (path.empty())
        return;
    DWORD oldMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &oldMode);
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    SetThreadErrorMode(oldMode, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    std::vector<uint8_t> data;
    LARGE_INTEGER size = {};
    DWORD got = 0;
    bool ok = GetFileSizeEx(h, &size) && size.QuadPart >= kHeadBytes && size.QuadPart <= kMaxFileBytes;
    if (ok) {
        data.resize(static_cast<size_t>(size.QuadPart));
        ok = ReadFile(h, data.data(), static_cast<DWORD>(data.size()), &got, nullptr) && got == data.size();
    }
    CloseHandle(h);
    if (!ok || Get32(&data[0]) != kMagic || Get32(&data[4]) != kVersion)
        return;
    const uint32_t count = Get32(&data[8]);
    const uint32_t payload = Get32(&data[12]);
    if (payload != data.size() - kHeadBytes || Checksum(&data[kHeadBytes], payload) != Get32(&data[16]))
        return;
    size_t at = kHeadBytes;
    std::wstring path2;
    for (uint32_t i = 0; i < count; ++i) {
        if (data.size() - at < sizeof(uint32_t))
            return;
        const uint32_t n = Get32(&data[at]);
        at += sizeof(uint32_t);
        if (n > data.size() - at)
            return;
        tKNOWN known;
        if (Media_PeekClosed(&data[at], n, &path2, &known.file)) {
            std::wstring key = KnownMedia_Key(path2.c_str());
            if (!s.byKey.count(key)) {
                known.used = i;
                known.bytes.assign(data.begin() + at, data.begin() + at + n);
                s.bytes += n;
                s.byKey.emplace(std::move(key), std::move(known));
            }
        }
        at += n;
    }
    Trim(s);
}

} // namespace

std::wstring KnownMedia_Key(const wchar_t* path)
{
    std::wstring key;
    KnownMedia_KeyInto(path, &key);
    return key;
}

void KnownMedia_KeyInto(const wchar_t* path, std::wstring* key)
{
    key->assign(path);
    KnownMedia_LowerInPlace(key);
}

void KnownMedia_LowerInPlace(std::wstring* key)
{
    // Plain letters here: the runtime's call for each character was a fifth of a big media list's walk.
    for (wchar_t& c : *key)
        c = c < 0x80 ? (c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c) : static_cast<wchar_t>(towlower(c));
}

void KnownMedia_Note(const tMEDIA* media)
{
    if (!Media_IsShareable(media))
        return;
    try {
        tKNOWN known;
        if (NK_FAILED(Media_SaveClosed(media, &known.bytes)))
            return;
        known.file.id = (static_cast<uint64_t>(media->dwFileIndexHigh) << 32) | media->dwFileIndexLow;
        known.file.size = media->nFileSize;
        known.file.written = media->ftFile;
        std::wstring key = KnownMedia_Key(media->szPath);
        tSTORE& s = Store();
        std::lock_guard<CSrwLock> lock(s.lock);
        known.used = ++s.clock;
        auto it = s.byKey.find(key);
        if (it != s.byKey.end()) {
            if (it->second.bytes == known.bytes) {
                it->second.used = known.used;
                return;
            }
            Drop(s, it);
        }
        s.bytes += known.bytes.size();
        s.byKey.emplace(std::move(key), std::move(known));
        s.changed = true;
        Trim(s);
    } catch (const std::bad_alloc&) {
        // Not kept: the file is opened again next time.
    }
}

bool KnownMedia_Find(const std::wstring& key, tCLOSEDFILE* file)
{
    tSTORE& s = Store();
    std::lock_guard<CSrwLock> lock(s.lock);
    try {
        ReadFileOnce(s);
    } catch (const std::bad_alloc&) {
    }
    auto it = s.byKey.find(key);
    if (it == s.byKey.end())
        return false;
    if (file)
        *file = it->second.file;
    return true;
}

NKRESULT KnownMedia_Take(const std::wstring& key, tMEDIA** media)
{
    if (!media)
        return NK_E_POINTER;
    *media = nullptr;
    tSTORE& s = Store();
    std::lock_guard<CSrwLock> lock(s.lock);
    auto it = s.byKey.find(key);
    if (it == s.byKey.end())
        return NK_E_NOTFOUND;
    NKRESULT hr = Media_LoadClosed(it->second.bytes.data(), it->second.bytes.size(), media);
    if (hr == NK_E_BADDATA) {
        // Bytes no reader could have made are not offered again.
        Drop(s, it);
        s.changed = true;
        return hr;
    }
    if (NK_SUCCEEDED(hr))
        it->second.used = ++s.clock;
    return hr;
}

NKRESULT KnownMedia_Save()
{
    tSTORE& s = Store();
    std::lock_guard<CSrwLock> lock(s.lock);
    if (!s.changed)
        return NK_S_FALSE;
    try {
        ReadFileOnce(s);
        const std::wstring path = FilePath(s);
        if (path.empty())
            return NK_S_FALSE;
        std::vector<const std::pair<const std::wstring, tKNOWN>*> order;
        order.reserve(s.byKey.size());
        for (const auto& entry : s.byKey)
            order.push_back(&entry);
        // Oldest first: a read ranks them again in the order it meets them.
        std::sort(order.begin(), order.end(), [](const auto* a, const auto* b) { return a->second.used < b->second.used; });
        std::vector<uint8_t> data(kHeadBytes);
        data.reserve(s.bytes + order.size() * sizeof(uint32_t) + kHeadBytes);
        for (const auto* entry : order) {
            Put32(&data, static_cast<uint32_t>(entry->second.bytes.size()));
            data.insert(data.end(), entry->second.bytes.begin(), entry->second.bytes.end());
        }
        const uint32_t head[5] = {kMagic, kVersion, static_cast<uint32_t>(order.size()),
                                  static_cast<uint32_t>(data.size() - kHeadBytes),
                                  Checksum(data.data() + kHeadBytes, data.size() - kHeadBytes)};
        memcpy(data.data(), head, sizeof(head));
        const size_t slash = path.find_last_of(L'\\');
        if (slash != std::wstring::npos)
            CreateDirectoryW(path.substr(0, slash).c_str(), nullptr);
        const std::wstring beside = path + L".new";
        HANDLE h = CreateFileW(beside.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return NK_E_OPENFAILED;
        DWORD wrote = 0;
        const bool ok = WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &wrote, nullptr) && wrote == data.size();
        CloseHandle(h);
        if (!ok || !MoveFileExW(beside.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            DeleteFileW(beside.c_str());
            return NK_E_FAIL;
        }
        s.changed = false;
        return NK_S_OK;
    } catch (const std::bad_alloc&) {
        return NK_E_OUTOFMEMORY;
    }
}

void KnownMedia_UseFile(const wchar_t* path)
{
    tSTORE& s = Store();
    std::lock_guard<CSrwLock> lock(s.lock);
    s.byKey.clear();
    s.bytes = 0;
    s.read = false;
    s.changed = false;
    s.chosen = path != nullptr;
    s.chosenFile = path ? path : L"";
}

int32_t KnownMedia_Count()
{
    tSTORE& s = Store();
    std::lock_guard<CSrwLock> lock(s.lock);
    return static_cast<int32_t>(s.byKey.size());
}
