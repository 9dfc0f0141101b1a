// The preference store over the registry.
#include "nkmetric.h"
#include "result.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <initializer_list>
#include <map>
#include <new>
#include <string>
#include <vector>

namespace {
// One registry value as raw bytes and type. The NKMETRIC kinds are passed to the registry as its
// types, so type is compared with a kind directly.
struct tMETRICVALUE {
    DWORD type;
    std::vector<BYTE> data;
};

// What a store holds as of the key's last write time: while the key says it was written at that
// time still, nobody has written it since, and the copy answers for it.
struct tMETRICMIRROR {
    std::map<std::wstring, tMETRICVALUE> values;
    FILETIME stamp = {};
    // False means values must not be relied on. True with an empty map is a real answer: the key
    // holds no values.
    bool filled = false;
    // Guards values, stamp and filled. It is taken exclusively even to check the mirror, because
    // MirrorCurrent may empty it.
    SRWLOCK lock = SRWLOCK_INIT;
};
}

// Either a live store (key set, values null) or a snapshot (key null, values set); the code tells
// them apart by values. The store owns all three members and NkMetric_Close frees them. The order
// of the members matters, as OpenKey and NkMetric_OpenSnapshot fill them by position.
struct tNKMETRICSTORE {
    HKEY key;
    // A snapshot's copy of every value of its store (no key): one pass over the registry instead
    // of a round trip for each value asked, present or not.
    std::map<std::wstring, tMETRICVALUE>* values = nullptr;
    // A live store's copy kept across snapshots and its own writes (NkMetric_KeepMirror).
    tMETRICMIRROR* mirror = nullptr;
};

namespace {

constexpr DWORD kAccess = KEY_READ | KEY_WRITE;

// The kind goes into the name, so number 7 can hold "7", "7.txt" and "7.bin" side by side. The
// longest name, "-2147483648.txt", takes 16 characters with its terminator and fits the 24.
void ValueName(wchar_t (&name)[24], int32_t n, int32_t kind)
{
    switch (kind) {
    case NKMETRIC_TEXT: std::swprintf(name, 24, L"%d.txt", n); break;
    case NKMETRIC_BINARY: std::swprintf(name, 24, L"%d.bin", n); break;
    default: std::swprintf(name, 24, L"%d", n); break;
    }
}

// Calls visit (kind, value name) for each kind a call selects: one kind, or every kind for NKMETRIC_ANY.
// Stops at, and answers, the first true result.
template <typename VISIT>
bool ForEachKind(int32_t n, int32_t kind, VISIT visit)
{
    for (int32_t k : {NKMETRIC_NUMBER, NKMETRIC_TEXT, NKMETRIC_BINARY}) {
        if (kind != NKMETRIC_ANY && kind != k)
            continue;
        wchar_t name[24];
        ValueName(name, n, k);
        if (visit(k, name))
            return true;
    }
    return false;
}

NKRESULT FromError(LONG err)
{
    if (err == ERROR_SUCCESS)
        return NK_S_OK;
    // A missing key and a missing value give the same answer; other errors keep their Win32 code
    // inside the result.
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND)
        return NK_E_NOTFOUND;
    return static_cast<NKRESULT>(HRESULT_FROM_WIN32(static_cast<DWORD>(err)));
}

// A path of key names that cannot climb out of the store or name nothing.
bool IsSafeKeyPath(const wchar_t* path)
{
    // Single backslashes inside are allowed, so "a\b" names a nested key; a leading, trailing or
    // doubled one is refused.
    if (!path || !path[0] || path[0] == L'\\')
        return false;
    size_t n = wcslen(path);
    return n < 255 && path[n - 1] != L'\\' && !wcsstr(path, L"\\\\");
}

NKRESULT OpenKey(HKEY parent, const wchar_t* path, HNKMETRIC* out)
{
    HKEY key = nullptr;
    // Creates the key when it is absent, so opening a store is enough to make it exist.
    LONG err = RegCreateKeyExW(parent, path, 0, nullptr, 0, kAccess, nullptr, &key, nullptr);
    if (err != ERROR_SUCCESS) {
        // A store we may not write is still worth reading.
        if (RegOpenKeyExW(parent, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return FromError(err);
    }
    auto* store = new (std::nothrow) tNKMETRICSTORE{key};
    if (!store) {
        // No store exists yet to own the key, so it is closed here.
        RegCloseKey(key);
        return NK_E_OUTOFMEMORY;
    }
    *out = store;
    return NK_S_OK;
}

bool StorePath(wchar_t (&path)[512], const wchar_t* root, uint32_t version, const wchar_t* subPath)
{
    // The root must be a single key name, since NkMetric_DeleteStore later removes Software\root
    // itself.
    if (!IsSafeKeyPath(root) || wcschr(root, L'\\'))
        return false;
    if (subPath && subPath[0] && !IsSafeKeyPath(subPath))
        return false;
    // Only the two upper bytes of the version count: root "App" with 0x02050000 gives
    // Software\App\2.5, and so does 0x02050001.
    int n = std::swprintf(path, 512, L"Software\\%ls\\%u.%u", root, (version >> 24) & 0xFF, (version >> 16) & 0xFF);
    if (n < 0)
        return false;
    if (subPath && subPath[0])
        n = std::swprintf(path + n, 512 - n, L"\\%ls", subPath);
    // Two names of 254 characters would overrun the 512; swprintf then answers a negative number
    // and the path is refused instead of cut short.
    return n >= 0;
}

// RegQueryValueExW over the store's key, or over a snapshot's copy with the same answers.
LONG QueryValue(HNKMETRIC store, const wchar_t* name, DWORD* type, BYTE* data, DWORD* bytes)
{
    // A mirror is not consulted here: single reads of a live store go to the registry, and the
    // mirror serves snapshots, writes and deletes.
    if (!store->values)
        return RegQueryValueExW(store->key, name, nullptr, type, data, bytes);
    auto it = store->values->find(name);
    if (it == store->values->end())
        return ERROR_FILE_NOT_FOUND;
    const tMETRICVALUE& v = it->second;
    if (type)
        *type = v.type;
    // Without a size, data has no known room, so only a call that asks for presence and type can
    // succeed.
    if (!bytes)
        return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    DWORD size = static_cast<DWORD>(v.data.size());
    LONG err = ERROR_SUCCESS;
    // When the room is too small nothing is copied, yet the size needed is still handed back
    // below, which Query and its callers build on.
    if (data) {
        if (*bytes < size)
            err = ERROR_MORE_DATA;
        else if (size)
            memcpy(data, v.data.data(), size);
    }
    *bytes = size;
    return err;
}

// Every value of a key, read by enumeration; stamp, when asked, takes the key's last write time
// from before the reading.
bool ReadAllValues(HKEY key, std::map<std::wstring, tMETRICVALUE>* values, FILETIME* stamp = nullptr)
{
    DWORD count = 0, nameMax = 0, dataMax = 0;
    // The time has to come before the values. A write during the enumeration then leaves the key
    // with a later time than the stamp, and the mirror is found out of date at the next check;
    // taken afterwards, the stamp would cover values never read.
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &nameMax, &dataMax,
                         nullptr, stamp) != ERROR_SUCCESS)
        return false;
    // The longest name is reported without its terminator, so the spare room is needed; it also
    // keeps both buffers from being empty for a key without values.
    std::vector<wchar_t> name(nameMax + 2);
    std::vector<BYTE> data(dataMax + 2);
    for (DWORD i = 0;; ++i) {
        DWORD nameLen = static_cast<DWORD>(name.size()), dataLen = static_cast<DWORD>(data.size()), type = 0;
        LONG err = RegEnumValueW(key, i, name.data(), &nameLen, nullptr, &type, data.data(), &dataLen);
        if (err == ERROR_NO_MORE_ITEMS)
            return true;
        if (err == ERROR_MORE_DATA) {
            // Written to meanwhile: make room and ask for this index again.
            if (nameLen >= name.size())
                name.resize(name.size() * 2 + 64);
            data.resize(std::max<size_t>(data.size() * 2, dataLen + 2));
            // Cancels the ++i of the loop. At index 0 the unsigned i wraps round and the increment
            // brings it back to 0.
            --i;
            continue;
        }
        // The map may be partly filled at this point, so a caller must drop it when the answer is
        // false.
        if (err != ERROR_SUCCESS)
            return false;
        (*values)[std::wstring(name.data(), nameLen)] = tMETRICVALUE{type, std::vector<BYTE>(data.data(), data.data() + dataLen)};
    }
}

// Reads a value of one registry type; size in bytes in and out. False when absent or of another type.
bool Query(HNKMETRIC store, int32_t n, int32_t kind, void* data, DWORD* size, DWORD* actual = nullptr)
{
    if (!store)
        return false;
    wchar_t name[24];
    ValueName(name, n, kind);
    DWORD type = 0;
    DWORD bytes = size ? *size : 0;
    LONG err = QueryValue(store, name, &type, static_cast<BYTE*>(data), data ? &bytes : nullptr);
    // Either the room was too small or the caller passed no data to ask for the size. Both answer
    // false, with the size in actual: a 20-byte value read into 8 bytes gives false and actual =
    // 20. The type is not compared on this path, so a later read has to do it.
    if (err == ERROR_MORE_DATA || (!data && err == ERROR_SUCCESS)) {
        DWORD need = 0;
        if (QueryValue(store, name, &type, nullptr, &need) != ERROR_SUCCESS)
            return false;
        if (actual)
            *actual = need;
        return false;
    }
    // The name alone is not enough: a "5.txt" stored under another registry type counts as absent.
    if (err != ERROR_SUCCESS || type != static_cast<DWORD>(kind))
        return false;
    if (size)
        *size = bytes;
    if (actual)
        *actual = bytes;
    return true;
}

bool ReadStamp(HKEY key, FILETIME* stamp)
{
    return RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, stamp) == ERROR_SUCCESS;
}

bool SameStamp(const FILETIME& a, const FILETIME& b)
{
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// Whether the mirror (its lock held) still answers for the key: one registry visit. A mirror that
// does not is emptied.
bool MirrorCurrent(HKEY key, tMETRICMIRROR* m)
{
    if (!m->filled)
        return false;
    FILETIME now;
    // When the time cannot be read the mirror counts as out of date, so doubt costs a new reading
    // rather than a stale answer.
    if (ReadStamp(key, &now) && SameStamp(now, m->stamp))
        return true;
    m->values.clear();
    m->filled = false;
    return false;
}

// After a change of the store's own (the mirror's lock held, the mirror current before it): the
// mirror takes the change and the key's new time, or is emptied when either cannot be had.
void MirrorChanged(HKEY key, tMETRICMIRROR* m, const wchar_t* name, const tMETRICVALUE* value)
{
    try {
        if (value)
            m->values[name] = *value;
        else
            m->values.erase(name);
        // The store's own change moves the key's time as well. Without taking the new time, the
        // next MirrorCurrent would throw the mirror away after each write.
        if (ReadStamp(key, &m->stamp))
            return;
    } catch (const std::bad_alloc&) {
    }
    m->values.clear();
    m->filled = false;
}

bool MirrorHolds(const tMETRICMIRROR* m, const wchar_t* name, DWORD type, const void* data, DWORD bytes)
{
    auto it = m->values.find(name);
    // Type, size and bytes must all agree. With no bytes memcmp is skipped, since data may then be
    // null.
    return it != m->values.end() && it->second.type == type && it->second.data.size() == bytes &&
           (!bytes || memcmp(it->second.data.data(), data, bytes) == 0);
}

NKRESULT Write(HNKMETRIC store, int32_t n, int32_t kind, const void* data, DWORD bytes)
{
    if (!store)
        return NK_E_POINTER;
    if (store->values)
        return NK_E_INVALIDARG;  // a snapshot is read-only
    wchar_t name[24];
    ValueName(name, n, kind);
    tMETRICMIRROR* m = store->mirror;
    // Without a mirror there is nothing to compare or lock, and the value is written each time.
    if (!m)
        return FromError(RegSetValueExW(store->key, name, 0, static_cast<DWORD>(kind), static_cast<const BYTE*>(data), bytes));
    AcquireSRWLockExclusive(&m->lock);
    // Asked before the write and remembered, because the write itself changes the key's time. When
    // the answer is no, the value is written but the mirror stays empty until the next snapshot
    // fills it.
    const bool current = MirrorCurrent(store->key, m);
    LONG err = ERROR_SUCCESS;
    // What the store holds already is not written again.
    if (!current || !MirrorHolds(m, name, static_cast<DWORD>(kind), data, bytes)) {
        err = RegSetValueExW(store->key, name, 0, static_cast<DWORD>(kind), static_cast<const BYTE*>(data), bytes);
        if (current) {
            if (err == ERROR_SUCCESS) {
                const BYTE* p = static_cast<const BYTE*>(data);
                tMETRICVALUE value{static_cast<DWORD>(kind), {}};
                try {
                    // A null data pointer gives an empty range here, matching a binary value of no
                    // bytes.
                    value.data.assign(p, p + (p ? bytes : 0));
                    MirrorChanged(store->key, m, name, &value);
                } catch (const std::bad_alloc&) {
                    m->values.clear();
                    m->filled = false;
                }
            } else {
                // After a failed write the mirror is dropped rather than trusted, and the next
                // snapshot reads the key afresh.
                m->values.clear();
                m->filled = false;
            }
        }
    }
    ReleaseSRWLockExclusive(&m->lock);
    return FromError(err);
}

bool ReadNumber(HNKMETRIC store, int32_t n, int32_t* value)
{
    DWORD v = 0, size = sizeof v;
    // A value of the right type but not four bytes long is refused. The bits are kept as they are,
    // so 0xFFFFFFFF reads as -1.
    if (!Query(store, n, NKMETRIC_NUMBER, &v, &size) || size != sizeof v)
        return false;
    *value = static_cast<int32_t>(v);
    return true;
}

// Cuts the text to capacity - 1 characters and ends it with a zero; a null text gives an empty
// string.
void CopyText(wchar_t* buffer, int32_t capacity, const wchar_t* text)
{
    if (!buffer || capacity <= 0)
        return;
    int32_t i = 0;
    if (text)
        for (; i < capacity - 1 && text[i]; ++i)
            buffer[i] = text[i];
    buffer[i] = 0;
}

}  // namespace

NKAPI int32_t NKCALL NkMetric_Open(HNKMETRIC* store, const wchar_t* root, uint32_t version, const wchar_t* subPath)
{
    if (!store)
        return NK_E_POINTER;
    *store = nullptr;
    wchar_t path[512];
    if (!StorePath(path, root, version, subPath))
        return NK_E_INVALIDARG;
    // The caller owns the store and ends it with NkMetric_Close; on failure *store stays null.
    return OpenKey(HKEY_CURRENT_USER, path, store);
}

NKAPI int32_t NKCALL NkMetric_OpenSubKey(HNKMETRIC* store, HNKMETRIC parent, const wchar_t* name)
{
    if (!store)
        return NK_E_POINTER;
    *store = nullptr;
    if (!parent)
        return NK_E_POINTER;
    // A snapshot has no key to open anything under. The new store has a key of its own and does
    // not take over the parent's mirror.
    if (!IsSafeKeyPath(name) || parent->values)
        return NK_E_INVALIDARG;
    return OpenKey(parent->key, name, store);
}

// Copies all values from the cheapest source at hand: another snapshot, a mirror that is still
// current, or the registry. The copy is apart from its source, so later writes do not show in it,
// and it needs its own NkMetric_Close.
NKAPI int32_t NKCALL NkMetric_OpenSnapshot(HNKMETRIC* snapshot, HNKMETRIC store)
{
    if (!snapshot)
        return NK_E_POINTER;
    *snapshot = nullptr;
    if (!store)
        return NK_E_POINTER;
    auto* values = new (std::nothrow) std::map<std::wstring, tMETRICVALUE>;
    auto* copy = values ? new (std::nothrow) tNKMETRICSTORE{nullptr, values} : nullptr;
    if (!copy) {
        delete values;
        return NK_E_OUTOFMEMORY;
    }
    bool read = false;
    try {
        if (store->values) {
            *values = *store->values;
            read = true;
        } else if (tMETRICMIRROR* m = store->mirror) {
            AcquireSRWLockExclusive(&m->lock);
            try {
                if (MirrorCurrent(store->key, m)) {
                    *values = m->values;
                    read = true;
                } else if (ReadAllValues(store->key, values, &m->stamp)) {
                    read = true;
                    m->values = *values;
                    m->filled = true;
                }
            } catch (const std::bad_alloc&) {
                m->values.clear();
                m->filled = false;
                read = false;
            }
            ReleaseSRWLockExclusive(&m->lock);
        } else {
            read = ReadAllValues(store->key, values);
        }
    } catch (const std::bad_alloc&) {
        read = false;
    }
    if (!read) {
        // The store struct has no destructor, so its map is freed separately.
        delete values;
        delete copy;
        return NK_E_FAIL;
    }
    *snapshot = copy;
    return NK_S_OK;
}

// Answers how many distinct numbers there are, even when that is more than capacity; with numbers
// null it only counts. The numbers come out in ascending order.
NKAPI int32_t NKCALL NkMetric_ListNumbers(HNKMETRIC store, int32_t kind, int32_t* numbers, int32_t capacity)
{
    if (!store)
        return 0;
    std::vector<int32_t> found;
    try {
        std::map<std::wstring, tMETRICVALUE> read;
        const std::map<std::wstring, tMETRICVALUE>* values = store->values;
        if (!values) {
            if (!ReadAllValues(store->key, &read))
                return 0;
            values = &read;
        }
        for (const auto& [name, value] : *values) {
            wchar_t* end = nullptr;
            const long n = std::wcstol(name.c_str(), &end, 10);
            if (end == name.c_str())
                continue;
            // Only the names the store writes: "<n>", "<n>.txt", "<n>.bin", each of its own type.
            const int32_t k = !*end ? NKMETRIC_NUMBER : !std::wcscmp(end, L".txt") ? NKMETRIC_TEXT
                              : !std::wcscmp(end, L".bin") ? NKMETRIC_BINARY : -1;
            if (k < 0 || static_cast<DWORD>(k) != value.type || (kind != NKMETRIC_ANY && kind != k))
                continue;
            wchar_t again[24];
            ValueName(again, static_cast<int32_t>(n), k);
            // The name must be exactly what ValueName would write. "007" parses as 7 but would be
            // written "7", so it is skipped, and so is a number too large for wcstol, which comes
            // back as the largest long.
            if (name == again)
                found.push_back(static_cast<int32_t>(n));
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    std::sort(found.begin(), found.end());
    // With NKMETRIC_ANY "5" and "5.txt" both yield 5, and it is listed once. unique needs the sort
    // before it.
    found.erase(std::unique(found.begin(), found.end()), found.end());
    for (int32_t i = 0; numbers && i < capacity && i < static_cast<int32_t>(found.size()); ++i)
        numbers[i] = found[static_cast<size_t>(i)];
    return static_cast<int32_t>(found.size());
}

// The lock goes with the mirror, so no other call may still be using the store.
NKAPI int32_t NKCALL NkMetric_Close(HNKMETRIC store)
{
    if (!store)
        return NK_S_FALSE;
    if (store->key)
        RegCloseKey(store->key);
    delete store->values;
    delete store->mirror;
    delete store;
    return NK_S_OK;
}

NKAPI int32_t NKCALL NkMetric_KeepMirror(HNKMETRIC store)
{
    if (!store)
        return NK_E_POINTER;
    if (store->values)
        return NK_E_INVALIDARG;
    if (store->mirror)
        return NK_S_OK;
    // The mirror starts unfilled and the first snapshot fills it. The pointer is set without a
    // lock, so this belongs before the store is shared between threads.
    store->mirror = new (std::nothrow) tMETRICMIRROR;
    return store->mirror ? NK_S_OK : NK_E_OUTOFMEMORY;
}

// Compares exact bytes, so for text the count must include the terminator that NkSetMetricString
// stores.
NKAPI int32_t NKCALL NkMetric_Holds(HNKMETRIC store, int32_t n, int32_t kind, const void* data, int32_t bytes)
{
    if (!store)
        return NK_E_POINTER;
    if (bytes < 0 || (!data && bytes > 0) || (kind != NKMETRIC_NUMBER && kind != NKMETRIC_TEXT && kind != NKMETRIC_BINARY))
        return NK_E_INVALIDARG;
    wchar_t name[24];
    ValueName(name, n, kind);
    DWORD type = 0, size = 0;
    if (QueryValue(store, name, &type, nullptr, &size) != ERROR_SUCCESS || type != static_cast<DWORD>(kind) ||
        size != static_cast<DWORD>(bytes))
        return NK_S_FALSE;
    if (!size)
        return NK_S_OK;
    std::vector<BYTE> held(size);
    // The size is checked again because a live value may change between the two queries.
    if (QueryValue(store, name, &type, held.data(), &size) != ERROR_SUCCESS || size != static_cast<DWORD>(bytes))
        return NK_S_FALSE;
    return memcmp(held.data(), data, size) == 0 ? NK_S_OK : NK_S_FALSE;
}

NKAPI int32_t NKCALL NkMetric_DeleteSubKey(HNKMETRIC parent, const wchar_t* name)
{
    if (!parent)
        return NK_E_POINTER;
    if (!IsSafeKeyPath(name) || parent->values)
        return NK_E_INVALIDARG;
    LONG err = RegDeleteTreeW(parent->key, name);
    // If the tree call has already taken the key itself, this one finds nothing, which below
    // counts as success, as does a key that was never there.
    if (err == ERROR_SUCCESS)
        err = RegDeleteKeyW(parent->key, name);
    return err == ERROR_FILE_NOT_FOUND ? NK_S_OK : FromError(err);
}

NKAPI int32_t NKCALL NkMetric_DeleteStore(const wchar_t* root, uint32_t version, const wchar_t* subPath)
{
    wchar_t path[512];
    if (!StorePath(path, root, version, subPath))
        return NK_E_INVALIDARG;
    LONG err = RegDeleteTreeW(HKEY_CURRENT_USER, path);
    if (err == ERROR_SUCCESS)
        err = RegDeleteKeyW(HKEY_CURRENT_USER, path);
    if (err == ERROR_FILE_NOT_FOUND)
        err = ERROR_SUCCESS;
    // Reached only with a null subPath; an empty string deletes the same version key but leaves
    // the root alone.
    if (err == ERROR_SUCCESS && !subPath) {
        // The root key goes too once no version of the product is left under it.
        wchar_t rootPath[300];
        std::swprintf(rootPath, 300, L"Software\\%ls", root);
        // RegDeleteKeyW refuses a key that has subkeys, and that is what protects the other
        // versions.
        RegDeleteKeyW(HKEY_CURRENT_USER, rootPath);  // fails, harmlessly, while other versions remain
    }
    return FromError(err);
}

NKAPI int32_t NKCALL NkDoesMetricExist(HNKMETRIC store, int32_t n, int32_t kind)
{
    if (!store)
        return NK_E_POINTER;
    // With NKMETRIC_ANY the first kind found under its own name and type ends the search.
    bool found = ForEachKind(n, kind, [store](int32_t k, const wchar_t* name) {
        DWORD type = 0;
        return QueryValue(store, name, &type, nullptr, nullptr) == ERROR_SUCCESS &&
               type == static_cast<DWORD>(k);
    });
    return found ? NK_S_OK : NK_E_NOTFOUND;
}

NKAPI int32_t NKCALL NkGetMetric(HNKMETRIC store, int32_t n)
{
    int32_t v = 0;
    // An absent number and a stored 0 look the same here; NkDoesMetricExist tells them apart.
    return ReadNumber(store, n, &v) ? v : 0;
}

NKAPI int32_t NKCALL NkGetMetricEx(HNKMETRIC store, int32_t n, int32_t lowest, int32_t highest, int32_t def)
{
    int32_t v = 0;
    // A number out of range is replaced, not clamped: with limits 1 and 10 and def 5, a stored 12
    // gives 5. The default itself is not checked against the limits.
    if (!ReadNumber(store, n, &v) || v < lowest || v > highest)
        return def;
    return v;
}

NKAPI BOOL NKCALL NkGetMetricBool(HNKMETRIC store, int32_t n, BOOL def)
{
    int32_t v = 0;
    // Only 0 and 1 count as stored answers, so a 2 gives the default.
    if (!ReadNumber(store, n, &v) || (v != 0 && v != 1))
        return def;
    return v;
}

NKAPI int32_t NKCALL NkSetMetric(HNKMETRIC store, int32_t n, int32_t value)
{
    DWORD v = static_cast<DWORD>(value);
    return Write(store, n, NKMETRIC_NUMBER, &v, sizeof v);
}

NKAPI int32_t NKCALL NkSetMetricEx(HNKMETRIC store, int32_t n, int32_t value, int32_t def)
{
    // The default is stored as absence, so a reader has to pass the same default to get the value
    // back.
    if (value == def)
        return NkDeleteMetric(store, n, NKMETRIC_NUMBER);
    return NkSetMetric(store, n, value);
}

NKAPI int32_t NKCALL NkSetMetricBool(HNKMETRIC store, int32_t n, BOOL value)
{
    // Any non-zero value becomes 1, which NkGetMetricBool insists on.
    return NkSetMetric(store, n, value ? 1 : 0);
}

// Answers the bytes read. Absent, of another type, too large for the buffer and stored empty all
// give 0; NkGetMetricBinaryEx tells more.
NKAPI int32_t NKCALL NkGetMetricBinary(HNKMETRIC store, int32_t n, void* buffer, int32_t bytes)
{
    if (!buffer || bytes <= 0)
        return 0;
    DWORD size = static_cast<DWORD>(bytes);
    if (!Query(store, n, NKMETRIC_BINARY, buffer, &size))
        return 0;
    return static_cast<int32_t>(size);
}

NKAPI int32_t NKCALL NkGetMetricBinaryEx(HNKMETRIC store, int32_t n, void* buffer, int32_t bytes, int32_t* size)
{
    if (size)
        *size = 0;
    if (!store)
        return NK_E_POINTER;
    if (NkDoesMetricExist(store, n, NKMETRIC_BINARY) != NK_S_OK)
        return NK_E_NOTFOUND;
    DWORD actual = 0;
    DWORD got = buffer && bytes > 0 ? static_cast<DWORD>(bytes) : 0;
    bool ok = buffer && bytes > 0 && Query(store, n, NKMETRIC_BINARY, buffer, &got, &actual);
    // With no buffer the first Query was never made, so the size is asked for here. A 20-byte
    // value thus sets *size to 20 and answers NK_E_METRICBUFFER, and the caller can come back with
    // enough room.
    if (!ok && !actual)
        Query(store, n, NKMETRIC_BINARY, nullptr, nullptr, &actual);
    if (size)
        *size = static_cast<int32_t>(ok ? got : actual);
    return ok ? NK_S_OK : NK_E_METRICBUFFER;
}

NKAPI int32_t NKCALL NkSetMetricBinary(HNKMETRIC store, int32_t n, const void* data, int32_t bytes)
{
    if (bytes < 0 || (!data && bytes > 0))
        return NK_E_INVALIDARG;
    return Write(store, n, NKMETRIC_BINARY, data, static_cast<DWORD>(bytes));
}

// Answers the length without the terminator when the stored text is used. A text that does not fit
// is not cut: the default takes its place, and only the default may be shortened.
NKAPI int32_t NKCALL NkGetMetricStringEx(HNKMETRIC store, int32_t n, wchar_t* buffer, int32_t capacity,
                                         const wchar_t* def, uint32_t flags)
{
    if (!buffer || capacity <= 0)
        return NK_E_INVALIDARG;
    buffer[0] = 0;
    if (store) {
        DWORD actual = 0;
        Query(store, n, NKMETRIC_TEXT, nullptr, nullptr, &actual);
        // The registry does not promise a terminator or an even size: read into our own room.
        if (actual > 0 && actual <= static_cast<DWORD>(capacity + 1) * sizeof(wchar_t)) {
            // The extra zeroed character covers an odd size: 7 bytes get room for 4 characters,
            // and wcsnlen looks at only the first 3, dropping the stray byte.
            std::vector<wchar_t> text(actual / sizeof(wchar_t) + 1, L'\0');
            DWORD size = actual;
            if (Query(store, n, NKMETRIC_TEXT, text.data(), &size)) {
                size_t len = wcsnlen(text.data(), size / sizeof(wchar_t));
                if (len < static_cast<size_t>(capacity)) {
                    wmemcpy(buffer, text.data(), len);
                    buffer[len] = 0;
                    return static_cast<int32_t>(len);
                }
            }
        }
    }
    CopyText(buffer, capacity, def);
    return (flags & NKMETRIC_ABSENTOK) ? NK_S_OK : NK_E_NOTFOUND;
}

NKAPI int32_t NKCALL NkGetMetricString(HNKMETRIC store, int32_t n, wchar_t* buffer, int32_t capacity)
{
    return NkGetMetricStringEx(store, n, buffer, capacity, nullptr, NKMETRIC_ABSENTOK);
}

NKAPI int32_t NKCALL NkSetMetricString(HNKMETRIC store, int32_t n, const wchar_t* text)
{
    if (!text)
        text = L"";
    size_t len = wcslen(text);
    // Keeps the byte count well inside a DWORD: the longest text takes 0x100000 bytes with its
    // terminator.
    if (len > 0x7FFFF)
        return NK_E_INVALIDARG;
    return Write(store, n, NKMETRIC_TEXT, text, static_cast<DWORD>((len + 1) * sizeof(wchar_t)));
}

NKAPI int32_t NKCALL NkDeleteMetric(HNKMETRIC store, int32_t n, int32_t kind)
{
    if (!store)
        return NK_E_POINTER;
    if (store->values)
        return NK_E_INVALIDARG;
    NKRESULT hr = NK_S_OK;
    tMETRICMIRROR* m = store->mirror;
    if (m) {
        AcquireSRWLockExclusive(&m->lock);
        // Called for its effect: a mirror that is out of date is emptied, and filled then tells
        // the visits below whether it can be used.
        MirrorCurrent(store->key, m);
    }
    ForEachKind(n, kind, [store, m, &hr](int32_t, const wchar_t* name) {
        // Read afresh for each kind, since an earlier visit may have emptied the mirror.
        const bool known = m && m->filled;
        // What the store does not hold needs no deleting.
        if (known && !m->values.count(name))
            return false;
        LONG err = RegDeleteValueW(store->key, name);
        // A value that was not there counts as deleted. With several kinds a failure does not stop
        // the rest, and the last failure is the one answered.
        if (err != ERROR_SUCCESS && err != ERROR_FILE_NOT_FOUND)
            hr = FromError(err);
        if (known) {
            if (err == ERROR_SUCCESS || err == ERROR_FILE_NOT_FOUND)
                MirrorChanged(store->key, m, name, nullptr);
            else {
                m->values.clear();
                m->filled = false;
            }
        }
        // Answering false keeps ForEachKind going, so NKMETRIC_ANY removes all three kinds.
        return false;
    });
    if (m)
        ReleaseSRWLockExclusive(&m->lock);
    return hr;
}
